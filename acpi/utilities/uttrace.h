// Debug output of the interpreter: the debug-level bits, the filtered debug
// prints and the scope object that reports a function's entry and exit.
#pragma once

#include <atomic>
#include <cstdint>

#include "acpi/include/module.h"
#include "acpi/include/status.h"
#include "acpi/include/types.h"

// Debug level bits of AcpiDbgLevel.
constexpr uint32_t ACPI_LV_INIT = 0x00000001;
constexpr uint32_t ACPI_LV_DEBUG_OBJECT = 0x00000002;
constexpr uint32_t ACPI_LV_INFO = 0x00000004;
constexpr uint32_t ACPI_LV_REPAIR = 0x00000008;
constexpr uint32_t ACPI_LV_TRACE_POINT = 0x00000010;
constexpr uint32_t ACPI_LV_INIT_NAMES = 0x00000020;
constexpr uint32_t ACPI_LV_PARSE = 0x00000040;
constexpr uint32_t ACPI_LV_LOAD = 0x00000080;
constexpr uint32_t ACPI_LV_DISPATCH = 0x00000100;
constexpr uint32_t ACPI_LV_EXEC = 0x00000200;
constexpr uint32_t ACPI_LV_NAMES = 0x00000400;
constexpr uint32_t ACPI_LV_OPREGION = 0x00000800;
constexpr uint32_t ACPI_LV_BFIELD = 0x00001000;
constexpr uint32_t ACPI_LV_BUFFERS = 0x00002000;
constexpr uint32_t ACPI_LV_VALUES = 0x00004000;
constexpr uint32_t ACPI_LV_RESOURCES = 0x00010000;
constexpr uint32_t ACPI_LV_EVALUATION = 0x00080000;
constexpr uint32_t ACPI_LV_ALLOCATIONS = 0x00100000;
constexpr uint32_t ACPI_LV_FUNCTIONS = 0x00200000;
constexpr uint32_t ACPI_LV_PARSE_TREES = 0x00800000;
constexpr uint32_t ACPI_LV_MUTEX = 0x01000000;
constexpr uint32_t ACPI_LV_THREADS = 0x02000000;
constexpr uint32_t ACPI_LV_IO = 0x04000000;
constexpr uint32_t ACPI_LV_EVENTS = 0x08000000;

// Debug masks and trace state; process-wide and unguarded on purpose.  The
// trace state changes on every thread at every function entry, so it is kept
// in relaxed atomics read and written without read-modify-write: as cheap
// as plain variables, and threads may lose each other's counts (a context
// switch restarts the nesting anyway) but never race.
extern uint32_t AcpiDbgLevel;
extern uint32_t AcpiDbgLayer;
extern std::atomic<uint32_t> AcpiGbl_NestingLevel;
extern std::atomic<AcpiThreadId> AcpiGbl_PreviousThreadId;
// Stack positions are addresses, so they take the width of a pointer.
extern AcpiSize AcpiGbl_EntryStackPointer;
extern std::atomic<AcpiSize> AcpiGbl_LowestStackPointer;
extern std::atomic<uint32_t> AcpiGbl_DeepestNesting;

inline void AcpiUtRaiseNesting()
{
    AcpiGbl_NestingLevel.store(AcpiGbl_NestingLevel.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
}

// Never below zero: another thread's print may have restarted the count.
inline void AcpiUtLowerNesting()
{
    const uint32_t level = AcpiGbl_NestingLevel.load(std::memory_order_relaxed);
    if (level != 0) {
        AcpiGbl_NestingLevel.store(level - 1, std::memory_order_relaxed);
    }
}

// True when a message of this level from this component would print.
inline bool AcpiUtDebugEnabled(uint32_t level, uint32_t component)
{
    return (AcpiDbgLevel & level) && (AcpiDbgLayer & component);
}

// One debug line: header with module, line, nesting and function, then the text.
void AcpiDebugPrint(uint32_t level, uint32_t line, const char* function, const char* module, uint32_t component,
                    const char* format, ...) __attribute__((format(printf, 6, 7)));
// The same filter, the text alone.
void AcpiDebugPrintRaw(uint32_t level, uint32_t line, const char* function, const char* module,
                       uint32_t component, const char* format, ...) __attribute__((format(printf, 6, 7)));

// Debug prints from a module: neither the masks' test nor the call site
// evaluates the arguments unless the message would print.
#define ACPI_DEBUG_PRINT(level, ...)                                                                 \
    do {                                                                                             \
        if (AcpiUtDebugEnabled((level), kThisModule.component)) {                                    \
            AcpiDebugPrint((level), __LINE__, __func__, kThisModule.name, kThisModule.component,     \
                           __VA_ARGS__);                                                             \
        }                                                                                            \
    } while (0)

#define ACPI_DEBUG_PRINT_RAW(level, ...)                                                             \
    do {                                                                                             \
        if (AcpiUtDebugEnabled((level), kThisModule.component)) {                                    \
            AcpiDebugPrintRaw((level), __LINE__, __func__, kThisModule.name, kThisModule.component,  \
                              __VA_ARGS__);                                                          \
        }                                                                                            \
    } while (0)

// Records the current stack position when it is the deepest seen so far,
// with the nesting level reached there.
inline void AcpiUtTrackStackPtr()
{
    const AcpiSize position = reinterpret_cast<AcpiSize>(__builtin_frame_address(0));
    if (position < AcpiGbl_LowestStackPointer.load(std::memory_order_relaxed)) [[unlikely]] {
        AcpiGbl_LowestStackPointer.store(position, std::memory_order_relaxed);
        const uint32_t nesting = AcpiGbl_NestingLevel.load(std::memory_order_relaxed);
        if (nesting > AcpiGbl_DeepestNesting.load(std::memory_order_relaxed)) {
            AcpiGbl_DeepestNesting.store(nesting, std::memory_order_relaxed);
        }
    }
}
void AcpiUtInitStackPtrTrace();

// Entry operations: raise the nesting level, track the stack, print when the
// function-trace bit and the component allow it.
void AcpiUtTrace(uint32_t line, const char* function, const char* module, uint32_t component);
void AcpiUtTracePtr(uint32_t line, const char* function, const char* module, uint32_t component,
                    const void* pointer);
void AcpiUtTraceStr(uint32_t line, const char* function, const char* module, uint32_t component,
                    const char* string);
void AcpiUtTraceU32(uint32_t line, const char* function, const char* module, uint32_t component,
                    uint32_t value);

// Exit operations: print when allowed, then lower the nesting level unless it is 0.
void AcpiUtExit(uint32_t line, const char* function, const char* module, uint32_t component);
void AcpiUtStatusExit(uint32_t line, const char* function, const char* module, uint32_t component,
                      AcpiStatus status);
void AcpiUtValueExit(uint32_t line, const char* function, const char* module, uint32_t component,
                     uint64_t value);
void AcpiUtPtrExit(uint32_t line, const char* function, const char* module, uint32_t component,
                   const void* pointer);
void AcpiUtStrExit(uint32_t line, const char* function, const char* module, uint32_t component,
                   const char* string);

// Kinds of trace point of method tracing.
constexpr uint32_t ACPI_TRACE_AML_METHOD = 0;
constexpr uint32_t ACPI_TRACE_AML_OPCODE = 1;
constexpr uint32_t ACPI_TRACE_AML_REGION = 2;
void AcpiTracePoint(uint32_t type, bool begin, const uint8_t* aml, const char* pathname);

// Entry arguments of a trace scope, for the entry forms that print one.
struct AcpiTracePointer {
    const void* pointer;
};
struct AcpiTraceString {
    const char* string;
};
struct AcpiTraceValue32 {
    uint32_t value;
};

// Function trace for one function: entry on construction, exactly one exit on
// destruction, so no return path can miss it.  Put it first in the function:
//
//     AcpiTraceScope trace(kThisModule);
//     ...
//     return trace.Status(status);
//
// The exit prints the value handed to Status/Value/Pointer/String (the last
// one wins) and the line of that call; without one it is the plain exit.
// With the function-trace bit off an entry and its exit cost the nesting
// counter, one stack comparison and one mask test each way.
class AcpiTraceScope {
public:
    explicit AcpiTraceScope(const AcpiModule& module, const char* function = __builtin_FUNCTION(),
                            uint32_t line = __builtin_LINE()) noexcept
        : module_(module), function_(function), line_(line)
    {
        if (Tracing()) [[unlikely]] {
            AcpiUtTrace(line, function, module.name, module.component);
            return;
        }
        Enter();
    }
    AcpiTraceScope(const AcpiModule& module, AcpiTracePointer entry, const char* function = __builtin_FUNCTION(),
                   uint32_t line = __builtin_LINE()) noexcept
        : module_(module), function_(function), line_(line)
    {
        if (Tracing()) [[unlikely]] {
            AcpiUtTracePtr(line, function, module.name, module.component, entry.pointer);
            return;
        }
        Enter();
    }
    AcpiTraceScope(const AcpiModule& module, AcpiTraceString entry, const char* function = __builtin_FUNCTION(),
                   uint32_t line = __builtin_LINE()) noexcept
        : module_(module), function_(function), line_(line)
    {
        if (Tracing()) [[unlikely]] {
            AcpiUtTraceStr(line, function, module.name, module.component, entry.string);
            return;
        }
        Enter();
    }
    AcpiTraceScope(const AcpiModule& module, AcpiTraceValue32 entry, const char* function = __builtin_FUNCTION(),
                   uint32_t line = __builtin_LINE()) noexcept
        : module_(module), function_(function), line_(line)
    {
        if (Tracing()) [[unlikely]] {
            AcpiUtTraceU32(line, function, module.name, module.component, entry.value);
            return;
        }
        Enter();
    }

    ~AcpiTraceScope()
    {
        if (Tracing()) [[unlikely]] {
            PrintExit();
            return;
        }
        AcpiUtLowerNesting();
    }

    AcpiTraceScope(const AcpiTraceScope&) = delete;
    AcpiTraceScope& operator=(const AcpiTraceScope&) = delete;

    // Each returns its argument so that `return trace.Status(status);` reads naturally.
    [[nodiscard]] AcpiStatus Status(AcpiStatus status, uint32_t line = __builtin_LINE()) noexcept
    {
        exit_kind_ = ExitKind::kStatus;
        exit_.status = status;
        line_ = line;
        return status;
    }
    [[nodiscard]] uint64_t Value(uint64_t value, uint32_t line = __builtin_LINE()) noexcept
    {
        exit_kind_ = ExitKind::kValue;
        exit_.value = value;
        line_ = line;
        return value;
    }
    template <typename T>
    [[nodiscard]] T* Pointer(T* pointer, uint32_t line = __builtin_LINE()) noexcept
    {
        exit_kind_ = ExitKind::kPointer;
        exit_.pointer = pointer;
        line_ = line;
        return pointer;
    }
    [[nodiscard]] const char* String(const char* string, uint32_t line = __builtin_LINE()) noexcept
    {
        exit_kind_ = ExitKind::kString;
        exit_.string = string;
        line_ = line;
        return string;
    }

private:
    enum class ExitKind : uint8_t { kPlain, kStatus, kValue, kPointer, kString };

    bool Tracing() const { return (AcpiDbgLevel & ACPI_LV_FUNCTIONS) && (AcpiDbgLayer & module_.component); }
    static void Enter()
    {
        AcpiUtRaiseNesting();
        AcpiUtTrackStackPtr();
    }
    void PrintExit() const;  // out of line: only reached with the trace bit on

    const AcpiModule& module_;
    const char* function_;
    uint32_t line_;
    ExitKind exit_kind_ = ExitKind::kPlain;
    union {
        AcpiStatus status;
        uint64_t value;
        const void* pointer;
        const char* string;
    } exit_{};
};

// Buffer dumps: display units of 1, 2, 4 or 8 bytes.
constexpr uint32_t DB_BYTE_DISPLAY = 1;
constexpr uint32_t DB_WORD_DISPLAY = 2;
constexpr uint32_t DB_DWORD_DISPLAY = 4;
constexpr uint32_t DB_QWORD_DISPLAY = 8;
void AcpiUtDumpBuffer(const uint8_t* buffer, uint32_t count, uint32_t display, uint32_t base_offset);
void AcpiUtDebugDumpBuffer(const uint8_t* buffer, uint32_t count, uint32_t display, uint32_t component);

struct AcpiNsNode;
void AcpiUtDisplayInitPathname(AcpiObjectType type, AcpiNsNode* node, const char* path_suffix);

// Text and number helpers.
extern const char AcpiGbl_HexToAscii[];
void AcpiUtPrintString(const char* string, uint16_t max_length);
char AcpiUtHexToAsciiChar(uint64_t integer, uint32_t position);
uint8_t AcpiUtAsciiCharToHex(int hex_char);
ACPI_MUST_CHECK AcpiStatus AcpiUtAsciiToHexByte(const char* two_ascii_chars, uint8_t* return_byte);
void AcpiUtStrupr(char* string);
void AcpiUtStrlwr(char* string);
int AcpiUtStricmp(const char* string1, const char* string2);
bool AcpiUtSafeStrcpy(char* dest, AcpiSize dest_size, const char* source);
bool AcpiUtSafeStrcat(char* dest, AcpiSize dest_size, const char* source);
bool AcpiUtSafeStrncat(char* dest, AcpiSize dest_size, const char* source, AcpiSize max_transfer_length);
void AcpiUtSafeStrncpy(char* dest, const char* source, AcpiSize dest_size);
uint32_t AcpiUtDwordByteSwap(uint32_t value);
