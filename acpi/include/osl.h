// Services the host supplies to the interpreter: output, memory, semaphores,
// threads, time, simulated hardware, overrides and the debugger handshake.
// Every call the interpreter makes into the operating system goes through here.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <cstdio>

#include "acpi/include/status.h"
#include "acpi/include/table.h"
#include "acpi/include/types.h"

// Output routing flags of AcpiGbl_DbOutputFlags.
constexpr uint8_t ACPI_DB_REDIRECTABLE_OUTPUT = 0x01;
constexpr uint8_t ACPI_DB_CONSOLE_OUTPUT = 0x02;

// Bound of one AcpiOsVprintf line, terminator included.
constexpr size_t ACPI_OS_VPRINTF_BUFFER_SIZE = 512;

// Kinds of asynchronous job started with AcpiOsExecute.
enum AcpiOsJobType : uint32_t {
    OSL_GLOBAL_LOCK_HANDLER = 0,
    OSL_NOTIFY_HANDLER = 1,
    OSL_GPE_HANDLER = 2,
    OSL_DEBUGGER_MAIN_THREAD = 3,
    OSL_DEBUGGER_EXEC_THREAD = 4,
};

using AcpiOsdExecCallback = void (*)(void* context);
using AcpiOsdHandler = uint32_t (*)(void* context);

struct AcpiPciId {
    uint16_t segment;
    uint16_t bus;
    uint16_t device;
    uint16_t function;
};

struct AcpiPredefinedNames {
    const char* name;
    uint8_t type;
    const char* value;
};

extern int AcpiGbl_DisablePrints;
extern FILE* AcpiGbl_OutputFile;
extern FILE* AcpiGbl_DebugFile;
extern uint8_t AcpiGbl_DbOutputFlags;

extern AcpiSemaphore AcpiGbl_DbCommandReady;
extern AcpiSemaphore AcpiGbl_DbCommandComplete;
extern bool AcpiGbl_DbCommandSignalsInitialized;

// 1: the debugger runs its own command thread (multi-threaded); 0: line input.
constexpr uint8_t DEBUGGER_SINGLE_THREADED = 0;
constexpr uint8_t DEBUGGER_MULTI_THREADED = 1;
extern uint8_t AcpiGbl_DebuggerConfiguration;

// Start and end.
ACPI_MUST_CHECK AcpiStatus AcpiOsInitialize();
// Gives the terminal back as it was; async-signal-safe, so Control-C may call it.
ACPI_MUST_CHECK AcpiStatus AcpiOsTerminate();

// Output.
void AcpiOsPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
void AcpiOsVprintf(const char* format, va_list args) __attribute__((format(printf, 1, 0)));
void AcpiOsRedirectOutput(FILE* destination);

// Memory.
void* AcpiOsAllocate(AcpiSize size);
void AcpiOsFree(void* memory);
// A pointer only when the whole range lies in one registered table image, else null.
void* AcpiOsMapMemory(AcpiPhysicalAddress where, AcpiSize length);
void AcpiOsUnmapMemory(void* where, AcpiSize length);
bool AcpiOsReadable(void* pointer, AcpiSize length);
bool AcpiOsWritable(void* pointer, AcpiSize length);
// Makes [start, start + length) a table image that AcpiOsMapMemory, Readable and
// Writable honour; an overlap with another image is AE_ALREADY_EXISTS.
ACPI_MUST_CHECK AcpiStatus AcpiOsRegisterTableMemory(const void* start, AcpiSize length);
// Forgets the image registered at start; call it before that memory is freed.
void AcpiOsUnregisterTableMemory(const void* start);

// Semaphores and locks.
ACPI_MUST_CHECK AcpiStatus AcpiOsCreateSemaphore(uint32_t max_units, uint32_t initial_units, AcpiSemaphore* out_handle);
ACPI_MUST_CHECK AcpiStatus AcpiOsDeleteSemaphore(AcpiSemaphore handle);
ACPI_MUST_CHECK AcpiStatus AcpiOsWaitSemaphore(AcpiSemaphore handle, uint32_t units, uint16_t timeout_ms);
ACPI_MUST_CHECK AcpiStatus AcpiOsSignalSemaphore(AcpiSemaphore handle, uint32_t units);
ACPI_MUST_CHECK AcpiStatus AcpiOsCreateLock(AcpiSpinlock* out_handle);
void AcpiOsDeleteLock(AcpiSpinlock handle);
AcpiCpuFlags AcpiOsAcquireLock(AcpiSpinlock handle);
void AcpiOsReleaseLock(AcpiSpinlock handle, AcpiCpuFlags flags);

// Threads and time.  No thread started here takes SIGINT: Control-C is
// always handled on the main thread.
ACPI_MUST_CHECK AcpiStatus AcpiOsExecute(AcpiOsJobType type, AcpiOsdExecCallback function, void* context);
// A thread its starter waits for with AcpiOsWaitThread, which frees the handle.
using AcpiThread = void*;
ACPI_MUST_CHECK AcpiStatus AcpiOsCreateThread(AcpiOsdExecCallback function, void* context, AcpiThread* out_thread);
ACPI_MUST_CHECK AcpiStatus AcpiOsWaitThread(AcpiThread thread);
AcpiThreadId AcpiOsGetThreadId();
void AcpiOsWaitEventsComplete();
void AcpiOsSleep(uint64_t milliseconds);
void AcpiOsStall(uint32_t microseconds);
uint64_t AcpiOsGetTimer();

// Simulated hardware: nothing here ever reaches a device.
ACPI_MUST_CHECK AcpiStatus AcpiOsReadPort(AcpiIoAddress address, uint32_t* value, uint32_t width);
ACPI_MUST_CHECK AcpiStatus AcpiOsWritePort(AcpiIoAddress address, uint32_t value, uint32_t width);
ACPI_MUST_CHECK AcpiStatus AcpiOsReadMemory(AcpiPhysicalAddress address, uint64_t* value, uint32_t width);
ACPI_MUST_CHECK AcpiStatus AcpiOsWriteMemory(AcpiPhysicalAddress address, uint64_t value, uint32_t width);
ACPI_MUST_CHECK AcpiStatus AcpiOsReadPciConfiguration(AcpiPciId* pci_id, uint32_t reg, uint64_t* value, uint32_t width);
ACPI_MUST_CHECK AcpiStatus AcpiOsWritePciConfiguration(AcpiPciId* pci_id, uint32_t reg, uint64_t value, uint32_t width);
ACPI_MUST_CHECK AcpiStatus AcpiOsInstallInterruptHandler(uint32_t interrupt_number, AcpiOsdHandler handler, void* context);
ACPI_MUST_CHECK AcpiStatus AcpiOsRemoveInterruptHandler(uint32_t interrupt_number, AcpiOsdHandler handler);
ACPI_MUST_CHECK AcpiStatus AcpiOsEnterSleep(uint8_t sleep_state, uint32_t register_a_value, uint32_t register_b_value);
ACPI_MUST_CHECK AcpiStatus AcpiOsSignal(uint32_t function, void* info);

// Overrides.
ACPI_MUST_CHECK AcpiStatus AcpiOsPredefinedOverride(const AcpiPredefinedNames* init_value, const char** new_value);
ACPI_MUST_CHECK AcpiStatus AcpiOsTableOverride(AcpiTableHeader* existing_table, AcpiTableHeader** new_table);
ACPI_MUST_CHECK AcpiStatus AcpiOsPhysicalTableOverride(AcpiTableHeader* existing_table, AcpiPhysicalAddress* new_address,
                                       uint32_t* new_table_length);

// Debugger command handshake and line input.
ACPI_MUST_CHECK AcpiStatus AcpiOsInitializeDebugger();
void AcpiOsTerminateDebugger();
ACPI_MUST_CHECK AcpiStatus AcpiOsWaitCommandReady();
ACPI_MUST_CHECK AcpiStatus AcpiOsNotifyCommandComplete();
ACPI_MUST_CHECK AcpiStatus AcpiOsGetLine(char* buffer, uint32_t buffer_length, uint32_t* bytes_read);

// The command line that the single-threaded handshake reads for the debugger.
constexpr uint32_t ACPI_DB_LINE_BUFFER_SIZE = 512;
extern char AcpiGbl_DbLineBuf[ACPI_DB_LINE_BUFFER_SIZE];

// Control-C.  The handler runs at any point of the main thread, so it
// touches only these lock-free atomics and the async-signal-safe calls below.
static_assert(std::atomic<bool>::is_always_lock_free && std::atomic<uint32_t>::is_always_lock_free);
// Set by Control-C: the running control method stops before its next op.
extern std::atomic<bool> AcpiGbl_AbortMethod;
// Control-method walks in progress on every thread; non-zero while a method runs.
extern std::atomic<uint32_t> AcpiGbl_MethodsRunning;
// Notes where AcpiOsPrintf output goes now (nowhere while prints are off),
// for AcpiOsSignalPrint; call it again once that changes.
void AcpiOsCaptureSignalOutput();
// Writes text there with write(2).
void AcpiOsSignalPrint(const char* text);

// The root pointer (RSDP) the table manager starts from; 0 when there is none.
AcpiPhysicalAddress AcpiOsGetRootPointer();

// For tests: the nth AcpiOsAllocate from now returns null (1 = the next one); 0 disarms.
void AcpiOsTestFailAllocation(uint32_t nth);
