// Debug output: the masks, debug lines, function tracing, buffer dumps,
// escaped strings and the small text and number helpers.
#include <cctype>
#include <cstdarg>
#include <cstring>

#include "acpi/executer/executer.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Prints debug text to the OS layer's console and supplies the string, hex and byte-order helpers
// used around it. A message passes a level and component filter first, then gets a prefix built
// from the module, line, thread and nesting depth, then its own text. Entry and exit tracers feed
// that same path and move a nesting counter shared by all threads, so each entry needs exactly one
// matching exit. Buffer dumps and escaped strings are written straight to the console, unfiltered
// unless the caller goes through the filtering wrapper.
ACPI_MODULE("utdebug", ACPI_UTILITIES);

// Bit masks, read at run time for each message, so changing them takes effect from the next line
// printed.
uint32_t AcpiDbgLevel = 0x0008000B;
uint32_t AcpiDbgLayer = 0x0001FFFF;
std::atomic<uint32_t> AcpiGbl_NestingLevel{0};
// Starts at a placeholder ID, so the first enabled line from a thread with another ID is handled
// as a thread switch and resets the nesting level.
std::atomic<AcpiThreadId> AcpiGbl_PreviousThreadId{0xFFFFFFFF};
AcpiSize AcpiGbl_EntryStackPointer = 0;
// Starts at the largest address, so that any real stack address compares lower.
std::atomic<AcpiSize> AcpiGbl_LowestStackPointer{~AcpiSize{0}};
std::atomic<uint32_t> AcpiGbl_DeepestNesting{0};

const char AcpiGbl_HexToAscii[] = "0123456789ABCDEF";

namespace {

constexpr const char* kEntryTag = "----Entry";
constexpr const char* kExitTag = "----Exit-";

// The column at which the text of a shallow debug line starts.
constexpr int kFunctionNameColumn = 48;

// Drops the component-independent prefix so that lines show "ExStore", not "AcpiExStore".
const char* TrimFunctionName(const char* function)
{
    if (strncmp(function, "Acpi", 4) == 0) {
        return function + 4;
    }
    if (strncmp(function, "acpi", 4) == 0) {
        return function + 5;
    }
    return function;
}

// Fixed ASCII range, blank to tilde, so the result does not depend on the locale as isprint would.
// Bytes from 0x7F up count as unprintable.
bool IsPrintable(uint8_t byte)
{
    return byte >= 0x20 && byte <= 0x7E;
}

// Builds the value byte by byte, so neither the alignment of the buffer nor the byte order of the
// host matters. With the bytes 34 12, available 2 and width 4, the result is 0x00001234. The width
// must not exceed 4, or the shift would leave the 32-bit range.
uint32_t ReadLittleEndian(const uint8_t* bytes, uint32_t available, uint32_t width)
{
    // A unit cut off by the end of the buffer is read zero-padded, never past the end.
    uint32_t value = 0;
    for (uint32_t i = 0; i < width && i < available; i++) {
        value |= static_cast<uint32_t>(bytes[i]) << (8 * i);
    }
    return value;
}

}  // namespace

// Filters again even though the tracers below have already done so, because it can also be called
// directly.
void AcpiDebugPrint(uint32_t level, uint32_t line, const char* function, const char* module, uint32_t component,
                    const char* format, ...)
{
    if (!AcpiUtDebugEnabled(level, component)) {
        return;
    }

    const AcpiThreadId thread_id = AcpiOsGetThreadId();
    const AcpiThreadId previous_thread_id = AcpiGbl_PreviousThreadId.load(std::memory_order_relaxed);
    // One nesting counter serves all threads, so the depth left by the previous thread means
    // nothing to this one. The reset comes before the counter is read for the indentation below,
    // which makes the first line after a switch start at depth 0.
    if (thread_id != previous_thread_id) {
        if (AcpiDbgLevel & ACPI_LV_THREADS) {
            AcpiOsPrintf("\n**** Context Switch from TID %llu to TID %llu ****\n\n",
                         static_cast<unsigned long long>(previous_thread_id),
                         static_cast<unsigned long long>(thread_id));
        }
        AcpiGbl_PreviousThreadId.store(thread_id, std::memory_order_relaxed);
        AcpiGbl_NestingLevel.store(0, std::memory_order_relaxed);
    }

    AcpiOsPrintf("%9s-%04ld ", module, static_cast<long>(line));
    if (AcpiDbgLevel & ACPI_LV_THREADS) {
        AcpiOsPrintf("[%llu] ", static_cast<unsigned long long>(thread_id));
    }

    const char* name = TrimFunctionName(function);
    const int nesting = static_cast<int>(AcpiGbl_NestingLevel.load(std::memory_order_relaxed));
    // The depth is shown as a number and also as nesting + 1 blanks of indentation.
    AcpiOsPrintf("[%02ld] %*s", static_cast<long>(nesting), nesting + 1, " ");
    // The padding shrinks as the indentation and the name grow, which keeps the message column
    // fixed. At depth 3, "ExStore" gets 48 - 3 - 7 = 38 blanks, so 4 + 7 + 38 = 49 characters
    // precede the colon, as at any other depth. Once the padding is held at 1, deeper or
    // longer-named lines push the column to the right.
    int fill = kFunctionNameColumn - nesting - static_cast<int>(strlen(name));
    if (fill < 1) {
        fill = 1;
    }
    AcpiOsPrintf("%s%*s: ", name, fill, " ");

    va_list args;
    va_start(args, format);
    AcpiOsVprintf(format, args);
    va_end(args);
}

// Applies the same filter but writes no prefix and leaves the thread and nesting state alone,
// which suits continuing a line already begun. The unnamed parameters keep the argument list
// identical to that of AcpiDebugPrint.
void AcpiDebugPrintRaw(uint32_t level, uint32_t /*line*/, const char* /*function*/, const char* /*module*/,
                       uint32_t component, const char* format, ...)
{
    if (!AcpiUtDebugEnabled(level, component)) {
        return;
    }
    va_list args;
    va_start(args, format);
    AcpiOsVprintf(format, args);
    va_end(args);
}

void AcpiUtInitStackPtrTrace()
{
    // Records the frame address of the running function as the base for stack measurements, so the
    // call belongs near the outermost point to be measured.
    AcpiGbl_EntryStackPointer = reinterpret_cast<AcpiSize>(__builtin_frame_address(0));
}

void AcpiUtTrace(uint32_t line, const char* function, const char* module, uint32_t component)
{
    // Nesting and stack tracking stay outside the filter. The exit functions also lower the level
    // unconditionally, so the count stays balanced even if the masks change between entry and
    // exit.
    AcpiUtRaiseNesting();
    AcpiUtTrackStackPtr();
    if (AcpiUtDebugEnabled(ACPI_LV_FUNCTIONS, component)) {
        AcpiDebugPrint(ACPI_LV_FUNCTIONS, line, function, module, component, "%s\n", kEntryTag);
    }
}

void AcpiUtTracePtr(uint32_t line, const char* function, const char* module, uint32_t component,
                    const void* pointer)
{
    AcpiUtRaiseNesting();
    AcpiUtTrackStackPtr();
    if (AcpiUtDebugEnabled(ACPI_LV_FUNCTIONS, component)) {
        AcpiDebugPrint(ACPI_LV_FUNCTIONS, line, function, module, component, "%s %p\n", kEntryTag, pointer);
    }
}

void AcpiUtTraceStr(uint32_t line, const char* function, const char* module, uint32_t component,
                    const char* string)
{
    AcpiUtRaiseNesting();
    AcpiUtTrackStackPtr();
    if (AcpiUtDebugEnabled(ACPI_LV_FUNCTIONS, component)) {
        AcpiDebugPrint(ACPI_LV_FUNCTIONS, line, function, module, component, "%s %s\n", kEntryTag,
                       string != nullptr ? string : "(null)");
    }
}

void AcpiUtTraceU32(uint32_t line, const char* function, const char* module, uint32_t component,
                    uint32_t value)
{
    AcpiUtRaiseNesting();
    AcpiUtTrackStackPtr();
    if (AcpiUtDebugEnabled(ACPI_LV_FUNCTIONS, component)) {
        AcpiDebugPrint(ACPI_LV_FUNCTIONS, line, function, module, component, "%s %08X\n", kEntryTag, value);
    }
}

void AcpiUtExit(uint32_t line, const char* function, const char* module, uint32_t component)
{
    if (AcpiUtDebugEnabled(ACPI_LV_FUNCTIONS, component)) {
        AcpiDebugPrint(ACPI_LV_FUNCTIONS, line, function, module, component, "%s\n", kExitTag);
    }
    // Lowered only after printing, so that the exit line is indented like its entry line.
    AcpiUtLowerNesting();
}

void AcpiUtStatusExit(uint32_t line, const char* function, const char* module, uint32_t component,
                      AcpiStatus status)
{
    // Checking here spares the status name lookup when function tracing is off.
    if (AcpiUtDebugEnabled(ACPI_LV_FUNCTIONS, component)) {
        if (AcpiSuccess(status)) {
            AcpiDebugPrint(ACPI_LV_FUNCTIONS, line, function, module, component, "%s %s\n", kExitTag,
                           AcpiFormatException(status));
        } else {
            AcpiDebugPrint(ACPI_LV_FUNCTIONS, line, function, module, component, "%s ****Exception****: %s\n",
                           kExitTag, AcpiFormatException(status));
        }
    }
    AcpiUtLowerNesting();
}

void AcpiUtValueExit(uint32_t line, const char* function, const char* module, uint32_t component,
                     uint64_t value)
{
    if (AcpiUtDebugEnabled(ACPI_LV_FUNCTIONS, component)) {
        // Printed as two 32-bit halves, high half first, which avoids a 64-bit format modifier.
        // The value 0x100000002 appears as 0000000100000002.
        AcpiDebugPrint(ACPI_LV_FUNCTIONS, line, function, module, component, "%s %8.8X%8.8X\n", kExitTag,
                       static_cast<uint32_t>(value >> 32), static_cast<uint32_t>(value));
    }
    AcpiUtLowerNesting();
}

void AcpiUtPtrExit(uint32_t line, const char* function, const char* module, uint32_t component,
                   const void* pointer)
{
    if (AcpiUtDebugEnabled(ACPI_LV_FUNCTIONS, component)) {
        AcpiDebugPrint(ACPI_LV_FUNCTIONS, line, function, module, component, "%s %p\n", kExitTag, pointer);
    }
    AcpiUtLowerNesting();
}

void AcpiUtStrExit(uint32_t line, const char* function, const char* module, uint32_t component,
                   const char* string)
{
    if (AcpiUtDebugEnabled(ACPI_LV_FUNCTIONS, component)) {
        AcpiDebugPrint(ACPI_LV_FUNCTIONS, line, function, module, component, "%s %s\n", kExitTag,
                       string != nullptr ? string : "(null)");
    }
    AcpiUtLowerNesting();
}

void AcpiTraceScope::PrintExit() const
{
    const char* module = module_.name;
    const uint32_t component = module_.component;
    // The kind decides which member of exit_ is read. Each typed case returns straight after its
    // call, so just one exit function runs and the nesting level drops once; a plain exit falls
    // out of the switch to the call at the end.
    switch (exit_kind_) {
    case ExitKind::kStatus:
        AcpiUtStatusExit(line_, function_, module, component, exit_.status);
        return;
    case ExitKind::kValue:
        AcpiUtValueExit(line_, function_, module, component, exit_.value);
        return;
    case ExitKind::kPointer:
        AcpiUtPtrExit(line_, function_, module, component, exit_.pointer);
        return;
    case ExitKind::kString:
        AcpiUtStrExit(line_, function_, module, component, exit_.string);
        return;
    case ExitKind::kPlain:
        break;
    }
    AcpiUtExit(line_, function_, module, component);
}

void AcpiTracePoint(uint32_t type, bool begin, const uint8_t* aml, const char* pathname)
{
    AcpiUtTrackStackPtr();
    AcpiExTracePoint(type, begin, aml, pathname);
}

void AcpiUtDumpBuffer(const uint8_t* buffer, uint32_t count, uint32_t display, uint32_t base_offset)
{
    if (buffer == nullptr) {
        AcpiOsPrintf("Null Buffer Pointer in DumpBuffer!\n");
        return;
    }
    // Short or odd-sized buffers are shown as bytes, so a 7-byte buffer asked for in dwords still
    // prints as seven separate bytes.
    if (count < 4 || (count & 1) != 0) {
        display = DB_BYTE_DISPLAY;
    }
    // The display value is also the step of the column loop below. An unknown value is replaced
    // here, since a step of 0 would never end that loop.
    if (display != DB_WORD_DISPLAY && display != DB_DWORD_DISPLAY && display != DB_QWORD_DISPLAY) {
        display = DB_BYTE_DISPLAY;
    }

    for (uint32_t line_start = 0; line_start < count; line_start += 16) {
        AcpiOsPrintf("%8.4X: ", base_offset + line_start);

        for (uint32_t j = 0; j < 16; j += display) {
            const uint32_t offset = line_start + j;
            // Blanks stand in for missing units, two per byte plus the separator, so the text
            // column of a short last line stays aligned.
            if (offset >= count) {
                AcpiOsPrintf("%*s", static_cast<int>(display * 2 + 1), " ");
                continue;
            }
            const uint8_t* unit = buffer + offset;
            const uint32_t available = count - offset;
            switch (display) {
            case DB_WORD_DISPLAY:
                AcpiOsPrintf("%04X ", ReadLittleEndian(unit, available, 2));
                break;
            case DB_DWORD_DISPLAY:
                AcpiOsPrintf("%08X ", ReadLittleEndian(unit, available, 4));
                break;
            case DB_QWORD_DISPLAY:
                // Printed as two dwords in memory order, each decoded as little-endian. The bytes
                // 01 to 08 give 0403020108070605, and a unit with only four bytes left gets eight
                // zeros as its second half.
                AcpiOsPrintf("%08X", ReadLittleEndian(unit, available, 4));
                AcpiOsPrintf("%08X ", available > 4 ? ReadLittleEndian(unit + 4, available - 4, 4) : 0);
                break;
            default:
                AcpiOsPrintf("%02X ", unit[0]);
                break;
            }
        }

        AcpiOsPrintf(" // ");
        for (uint32_t j = 0; j < 16; j++) {
            // A partly filled last line ends here. When the count is a multiple of 16, the outer
            // loop ends the dump instead, and a count of 0 prints nothing.
            if (line_start + j >= count) {
                AcpiOsPrintf("\n");
                return;
            }
            const uint8_t byte = buffer[line_start + j];
            AcpiOsPrintf("%c", IsPrintable(byte) ? byte : '.');
        }
        AcpiOsPrintf("\n");
    }
}

void AcpiUtDebugDumpBuffer(const uint8_t* buffer, uint32_t count, uint32_t display, uint32_t component)
{
    if (!AcpiUtDebugEnabled(ACPI_LV_BUFFERS, component)) {
        return;
    }
    AcpiUtDumpBuffer(buffer, count, display, 0);
}

void AcpiUtDisplayInitPathname(AcpiObjectType type, AcpiNsNode* node, const char* path_suffix)
{
    // Tested first so that no pathname is built when these messages are off.
    if (!(AcpiDbgLevel & ACPI_LV_INIT_NAMES) || !node) {
        return;
    }
    // The pathname is owned by this function and must reach ACPI_FREE below. If none can be
    // produced, the message is silently dropped.
    char* path = AcpiNsGetNormalizedPathname(node, true);
    if (!path) {
        return;
    }
    AcpiOsPrintf("%s", type == ACPI_TYPE_METHOD ? "Executing    " : "Initializing ");
    AcpiOsPrintf("%-12s  %s", AcpiUtGetTypeName(type), path);
    if (path_suffix) {
        AcpiOsPrintf(".%s", path_suffix);
    }
    AcpiOsPrintf("\n");
    ACPI_FREE(path);
}

void AcpiUtPrintString(const char* string, uint16_t max_length)
{
    if (string == nullptr) {
        AcpiOsPrintf("<\"NULL STRING PTR\">");
        return;
    }

    AcpiOsPrintf("\"");
    // Wider than max_length, so the counter cannot wrap even at a limit of 65535.
    uint32_t i = 0;
    for (; i < max_length && string[i] != '\0'; i++) {
        // The unsigned conversion keeps high bytes from being sign-extended, so 0xE9 prints as
        // \xE9 and not as \xFFFFFFE9.
        const uint8_t byte = static_cast<uint8_t>(string[i]);
        switch (byte) {
        case 0x07:
            AcpiOsPrintf("\\a");
            break;
        case 0x08:
            AcpiOsPrintf("\\b");
            break;
        case 0x09:
            AcpiOsPrintf("\\t");
            break;
        case 0x0A:
            AcpiOsPrintf("\\n");
            break;
        case 0x0B:
            AcpiOsPrintf("\\v");
            break;
        case 0x0C:
            AcpiOsPrintf("\\f");
            break;
        case 0x0D:
            AcpiOsPrintf("\\r");
            break;
        case '\'':
        case '"':
        case '\\':
            AcpiOsPrintf("\\%c", byte);
            break;
        default:
            if (IsPrintable(byte)) {
                AcpiOsPrintf("%c", byte);
            } else {
                AcpiOsPrintf("\\x%2.2X", byte);
            }
            break;
        }
    }
    AcpiOsPrintf("\"");

    // string[max_length] is in bounds here: every character before it was non-zero.
    if (i == max_length && string[i] != '\0') {
        AcpiOsPrintf("...");
    }
}

// The position is a bit offset, not a digit index, and must be below 64. For 0x1A5, position 4
// gives 'A' and position 0 gives '5'.
char AcpiUtHexToAsciiChar(uint64_t integer, uint32_t position)
{
    return AcpiGbl_HexToAscii[(integer >> position) & 0xF];
}

// The comparisons rely on the ASCII order of digits, then capitals, then small letters, so they
// must stay in this sequence. 'f' passes both tests and yields 102 - 97 + 10 = 15.
uint8_t AcpiUtAsciiCharToHex(int hex_char)
{
    // The caller has checked that this is a hexadecimal digit.
    if (hex_char <= '9') {
        return static_cast<uint8_t>(hex_char - '0');
    }
    if (hex_char <= 'F') {
        return static_cast<uint8_t>(hex_char - 'A' + 10);
    }
    return static_cast<uint8_t>(hex_char - 'a' + 10);
}

// Converts two digits, high one first, so "3F" gives 0x3F. On failure the output byte is left
// unwritten.
AcpiStatus AcpiUtAsciiToHexByte(const char* two_ascii_chars, uint8_t* return_byte)
{
    const unsigned char high = static_cast<unsigned char>(two_ascii_chars[0]);
    // Checking the first character before reading the second means an empty string is rejected at
    // its terminator, with nothing read beyond it.
    if (!isxdigit(high)) {
        return AE_BAD_HEX_CONSTANT;
    }
    const unsigned char low = static_cast<unsigned char>(two_ascii_chars[1]);
    if (!isxdigit(low)) {
        return AE_BAD_HEX_CONSTANT;
    }
    *return_byte = static_cast<uint8_t>((AcpiUtAsciiCharToHex(high) << 4) | AcpiUtAsciiCharToHex(low));
    return AE_OK;
}

// Changes the string in place. The cast matters because toupper is undefined for negative values
// other than EOF, which a signed char could produce.
void AcpiUtStrupr(char* string)
{
    for (; *string != '\0'; string++) {
        *string = static_cast<char>(toupper(static_cast<unsigned char>(*string)));
    }
}

void AcpiUtStrlwr(char* string)
{
    for (; *string != '\0'; string++) {
        *string = static_cast<char>(tolower(static_cast<unsigned char>(*string)));
    }
}

int AcpiUtStricmp(const char* string1, const char* string2)
{
    for (;; string1++, string2++) {
        const int c1 = tolower(static_cast<unsigned char>(*string1));
        const int c2 = tolower(static_cast<unsigned char>(*string2));
        // Equal characters end the loop only at the terminator. A string that is a prefix of the
        // other compares lower: "abc" against "ABCD" returns 0 - 100.
        if (c1 != c2 || c1 == '\0') {
            return c1 - c2;
        }
    }
}

// Returns true when the copy does not fit, in which case the destination is untouched. The
// terminator needs a byte too, so a size of 5 accepts "ABCD" but refuses "ABCDE".
bool AcpiUtSafeStrcpy(char* dest, AcpiSize dest_size, const char* source)
{
    const AcpiSize length = strlen(source);
    if (length >= dest_size) {
        return true;
    }
    memcpy(dest, source, length + 1);
    return false;
}

// The destination must already be terminated, and its size counts the whole buffer, not the space
// left. As with the copy above, true means that nothing was appended.
bool AcpiUtSafeStrcat(char* dest, AcpiSize dest_size, const char* source)
{
    const AcpiSize dest_length = strlen(dest);
    const AcpiSize source_length = strlen(source);
    if (dest_length + source_length >= dest_size) {
        return true;
    }
    memcpy(dest + dest_length, source, source_length + 1);
    return false;
}

bool AcpiUtSafeStrncat(char* dest, AcpiSize dest_size, const char* source, AcpiSize max_transfer_length)
{
    const AcpiSize dest_length = strlen(dest);
    // Reads at most max_transfer_length characters, so the source needs no terminator within that
    // limit. That is why the terminator is written separately below instead of being copied.
    const AcpiSize transfer = strnlen(source, max_transfer_length);
    if (dest_length + transfer >= dest_size) {
        return true;
    }
    memcpy(dest + dest_length, source, transfer);
    dest[dest_length + transfer] = '\0';
    return false;
}

void AcpiUtSafeStrncpy(char* dest, const char* source, AcpiSize dest_size)
{
    // Without this return, dest_size - 1 below would wrap around and write far outside the buffer.
    if (dest_size == 0) {
        return;
    }
    // Like strncpy, the rest of the destination is zero-filled.
    AcpiSize i = 0;
    for (; i < dest_size && source[i] != '\0'; i++) {
        dest[i] = source[i];
    }
    for (; i < dest_size; i++) {
        dest[i] = '\0';
    }
    // Cuts off a source that filled the buffer: with a size of 4, "ABCDEF" becomes "ABC".
    // Truncation is not reported to the caller.
    dest[dest_size - 1] = '\0';
}

// Reverses the four bytes whatever the host byte order, so 0x12345678 becomes 0x78563412.
uint32_t AcpiUtDwordByteSwap(uint32_t value)
{
    return __builtin_bswap32(value);
}
