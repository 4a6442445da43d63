/*
 * Checks the debug output and text helpers of the ACPI utilities by comparing captured text with
 * exact expected strings. Most tests set the global level and layer masks, run a print, trace
 * scope or dump, then take the captured text, which holds only what was printed since the previous
 * take. The masks, the nesting level and the previous thread id are process-wide globals, so the
 * main fixture resets them before each test. The text helper tests need no fixture because they
 * look only at return values and buffers. The last test builds a small namespace to check how node
 * paths are shown.
 */
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/acpi/namespace/namespace_fixture.h"
#include "tests/support/capture.h"

// Gives this code its module name and component. The print macros and the scopes built from
// kThisModule take both from here, so their lines start with "tracetest-" and pass the filter only
// when the layer mask includes ACPI_DISPATCHER.
ACPI_MODULE("tracetest", ACPI_DISPATCHER);

namespace {

// The header of one debug line, built from the layout rules: module in 9
// columns, line in 4 digits, nesting, padding to the text column.
std::string LineHeader(const char* module, uint32_t line, uint32_t nesting, const char* shown_name)
{
    // Indent, name and fill together take 49 columns, so the colon stays in place as nesting
    // grows: "DsInner" at nesting 2 gets 3 blanks before it and 48 - 2 - 7 = 39 after it. A name
    // too long for that would make the fill zero or negative, hence the floor of 1.
    char text[256];
    const int fill = std::max(1, 48 - static_cast<int>(nesting) - static_cast<int>(strlen(shown_name)));
    snprintf(text, sizeof(text), "%9s-%04u [%02u] %*s%s%*s: ", module, line, nesting, static_cast<int>(nesting) + 1,
             " ", shown_name, fill, " ");
    return text;
}

class DebugOutput : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Same thread as the previous print, so no print resets the nesting.
        AcpiGbl_PreviousThreadId = AcpiOsGetThreadId();
        AcpiGbl_NestingLevel = 0;
        AcpiDbgLevel = 0;
        AcpiDbgLayer = 0;
    }

    zgtest::CapturedOutput capture_;
};

TEST_F(DebugOutput, LineLayout)
{
    AcpiDbgLevel = ACPI_LV_INFO;
    AcpiDbgLayer = ACPI_EXECUTER;

    AcpiDebugPrint(ACPI_LV_INFO, 123, "AcpiExStore", "exfield", ACPI_EXECUTER, "value %d\n", 5);
    EXPECT_EQ(capture_.Take(), "  exfield-0123 [00]  ExStore" + std::string(41, ' ') + ": value 5\n");

    // Nesting 2 adds two blanks before the name and takes two from the padding: 48 - 2 - 8 = 38.
    // The five-digit line number shows that four digits is a minimum width, not a cut. Of the two
    // names, "AcpiExStore" loses its prefix without an underscore, "acpi_ex_store" with one.
    AcpiGbl_NestingLevel = 2;
    AcpiDebugPrint(ACPI_LV_INFO, 98765, "acpi_ex_store", "exfield", ACPI_EXECUTER, "v\n");
    EXPECT_EQ(capture_.Take(), "  exfield-98765 [02]    ex_store" + std::string(38, ' ') + ": v\n");

    // A long name still gets one blank before the colon; a name without the prefix is kept.
    const std::string long_name(60, 'N');
    // 48 - 60 is negative, so the padding falls back to a single blank. The 14-letter module name
    // likewise overflows its 9 columns without being cut.
    AcpiGbl_NestingLevel = 0;
    AcpiDebugPrint(ACPI_LV_INFO, 1, long_name.c_str(), "longmodulename", ACPI_EXECUTER, "t\n");
    EXPECT_EQ(capture_.Take(), "longmodulename-0001 [00]  " + long_name + " : t\n");

    // The raw form is the text alone.
    AcpiDebugPrintRaw(ACPI_LV_INFO, 123, "AcpiExStore", "exfield", ACPI_EXECUTER, "raw %s\n", "text");
    EXPECT_EQ(capture_.Take(), "raw text\n");
}

TEST_F(DebugOutput, BothMasksMustAllowAPrint)
{
    struct Case {
        uint32_t level_mask;
        uint32_t layer_mask;
        bool prints;
    };
    const Case cases[] = {
        {ACPI_LV_INFO, ACPI_DISPATCHER, true},
        {ACPI_LV_INFO | ACPI_LV_EXEC, 0xFFFFFFFF, true},
        {ACPI_LV_EXEC, ACPI_DISPATCHER, false},   // level bit missing
        {ACPI_LV_INFO, ACPI_EXECUTER, false},     // component bit missing
        {0, 0, false},
    };
    for (const Case& c : cases) {
        AcpiDbgLevel = c.level_mask;
        AcpiDbgLayer = c.layer_mask;
        // Counts how often the print arguments are evaluated. When both prints pass, the first
        // shows 1 and the second 2, which also proves their order and that neither macro evaluates
        // its argument twice.
        int evaluated = 0;
        auto counted = [&evaluated] { return ++evaluated; };
        ACPI_DEBUG_PRINT(ACPI_LV_INFO, "n=%d\n", counted());
        ACPI_DEBUG_PRINT_RAW(ACPI_LV_INFO, "raw=%d\n", counted());
        const std::string printed = capture_.Take();
        EXPECT_EQ(!printed.empty(), c.prints) << c.level_mask << "/" << c.layer_mask;
        // A filtered print does not even evaluate its arguments.
        EXPECT_EQ(evaluated, c.prints ? 2 : 0);
        if (c.prints) {
            EXPECT_NE(printed.find("tracetest-"), std::string::npos);
            EXPECT_NE(printed.find(": n=1\nraw=2\n"), std::string::npos) << printed;
        }
    }

    // The public operation filters by itself too.
    AcpiDbgLevel = ACPI_LV_INFO;
    AcpiDbgLayer = ACPI_EXECUTER;
    // The first call has an allowed level but the wrong component, the second the right component
    // but a level that is masked out.
    AcpiDebugPrint(ACPI_LV_INFO, 1, "f", "m", ACPI_DISPATCHER, "x\n");
    AcpiDebugPrintRaw(ACPI_LV_EXEC, 1, "f", "m", ACPI_EXECUTER, "x\n");
    EXPECT_EQ(capture_.Take(), "");
}

TEST_F(DebugOutput, AnotherThreadRestartsTheNesting)
{
    // ACPI_LV_THREADS adds the bracketed thread id to the line header, as the expected text shows
    // between the line number and the nesting.
    AcpiDbgLevel = ACPI_LV_INFO | ACPI_LV_THREADS;
    AcpiDbgLayer = ACPI_EXECUTER;
    // A nonzero start makes the reset visible: the other thread's line must show [00], not [03].
    AcpiGbl_NestingLevel = 3;
    const unsigned long long main_thread = AcpiOsGetThreadId();
    unsigned long long other_thread = 0;
    std::thread other([&other_thread] {
        other_thread = AcpiOsGetThreadId();
        AcpiDebugPrint(ACPI_LV_INFO, 5, "AcpiNsLookup", "nsaccess", ACPI_EXECUTER, "hi\n");
    });
    // The join must come before other_thread and the captured text are read; until then the other
    // thread may still be writing both.
    other.join();

    const std::string expected = "\n**** Context Switch from TID " + std::to_string(main_thread) + " to TID " +
                                 std::to_string(other_thread) + " ****\n\n" + " nsaccess-0005 [" +
                                 std::to_string(other_thread) + "] [00]  NsLookup" + std::string(40, ' ') + ": hi\n";
    EXPECT_EQ(capture_.Take(), expected);
    EXPECT_EQ(AcpiGbl_NestingLevel, 0u);
    EXPECT_EQ(AcpiGbl_PreviousThreadId, other_thread);
}

// Traced functions for the nesting tests.  Their names arrive through the scope's defaults.
uint32_t inner_entry_line = 0;
// These variables hold the source lines where the scopes open and close. They are set at run time
// so that the expected text follows the code when it moves.
uint32_t inner_exit_line = 0;
uint32_t outer_entry_line = 0;

AcpiStatus AcpiDsInner()
{
    // The + 1 means the scope must stay on the very next line. Even a comment or blank line
    // between the two would make the recorded number differ from the printed one.
    inner_entry_line = __LINE__ + 1;
    AcpiTraceScope trace(kThisModule);
    // Same adjacency rule as above, here for the return. Status reports its own line and hands the
    // status back to the caller, and only one exit line may appear for the scope.
    inner_exit_line = __LINE__ + 1;
    return trace.Status(AE_NOT_FOUND);
}

void AcpiDsOuter()
{
    // Keep the scope directly below this line as well. This function leaves without passing a
    // result to the scope, so its exit line has no value and repeats the line number of the entry.
    outer_entry_line = __LINE__ + 1;
    AcpiTraceScope trace(kThisModule);
    EXPECT_EQ(AcpiDsInner(), AE_NOT_FOUND);
}

TEST_F(DebugOutput, TraceNestsEntryAndExitLines)
{
    AcpiDbgLevel = ACPI_LV_FUNCTIONS;
    AcpiDbgLayer = ACPI_DISPATCHER;

    AcpiDsOuter();

    // Entry raises the nesting before it prints and exit prints before lowering it, so both lines
    // of a function show the same level: 1 for the outer, 2 for the inner. The failing status is
    // shown by name after an exception marker.
    const std::string expected =
        LineHeader("tracetest", outer_entry_line, 1, "DsOuter") + "----Entry\n" +
        LineHeader("tracetest", inner_entry_line, 2, "DsInner") + "----Entry\n" +
        LineHeader("tracetest", inner_exit_line, 2, "DsInner") + "----Exit- ****Exception****: AE_NOT_FOUND\n" +
        LineHeader("tracetest", outer_entry_line, 1, "DsOuter") + "----Exit-\n";
    EXPECT_EQ(capture_.Take(), expected);
    EXPECT_EQ(AcpiGbl_NestingLevel, 0u);
}

TEST_F(DebugOutput, TraceOffStillCountsNestingAndPrintsNothing)
{
    // Every level bit except function tracing is set, along with all components, so silence here
    // can only come from the missing trace bit. The nesting must still move, or it would be wrong
    // once tracing is switched on in the middle of a call chain.
    AcpiDbgLevel = ~ACPI_LV_FUNCTIONS;
    AcpiDbgLayer = 0xFFFFFFFF;
    {
        AcpiTraceScope outer(kThisModule);
        EXPECT_EQ(AcpiGbl_NestingLevel, 1u);
        {
            AcpiTraceScope inner(kThisModule, AcpiTraceValue32{7});
            EXPECT_EQ(AcpiGbl_NestingLevel, 2u);
        }
        EXPECT_EQ(AcpiGbl_NestingLevel, 1u);
    }
    EXPECT_EQ(AcpiGbl_NestingLevel, 0u);

    // The function-trace bit alone is not enough: the component must match too.
    AcpiDbgLevel = ACPI_LV_FUNCTIONS;
    AcpiDbgLayer = ACPI_EXECUTER;
    {
        AcpiTraceScope scope(kThisModule);
    }
    // One take covers both halves of the test, since nothing was taken after the first block.
    EXPECT_EQ(capture_.Take(), "");
}

TEST_F(DebugOutput, ExitAtNestingZeroStaysZero)
{
    // Runs once with tracing silent and once with it printing, because the lower limit on the
    // nesting must hold on both paths. The printed text itself is not compared here.
    for (uint32_t level : {uint32_t{0}, ACPI_LV_FUNCTIONS}) {
        AcpiDbgLevel = level;
        AcpiDbgLayer = 0xFFFFFFFF;
        AcpiGbl_NestingLevel = 0;
        AcpiUtExit(1, "AcpiDsX", "dsx", ACPI_DISPATCHER);
        EXPECT_EQ(AcpiGbl_NestingLevel, 0u);
        AcpiUtStatusExit(1, "AcpiDsX", "dsx", ACPI_DISPATCHER, AE_OK);
        EXPECT_EQ(AcpiGbl_NestingLevel, 0u);
        {
            // The scope raises the level to 1, and the assignment below drops it to 0 before the
            // scope closes. Its exit then has nothing left to lower.
            AcpiTraceScope scope(kThisModule);
            AcpiGbl_NestingLevel = 0;  // as after a print from another thread
        }
        EXPECT_EQ(AcpiGbl_NestingLevel, 0u);
    }
}

TEST_F(DebugOutput, EntryAndExitForms)
{
    AcpiDbgLevel = ACPI_LV_FUNCTIONS;
    AcpiDbgLayer = ACPI_DISPATCHER;
    int object = 0;
    char pointer_text[32];
    // The text of a pointer depends on the C library, so the expected form is produced with %p at
    // run time instead of being written out.
    snprintf(pointer_text, sizeof(pointer_text), "%p", static_cast<void*>(&object));

    struct Case {
        const char* label;
        // The lambdas differ in type and some capture the object, so std::function is what lets
        // them share one table.
        std::function<void()> traced;
        std::string entry;
        std::string exit;
    };
    const Case cases[] = {
        {"status AE_OK",
         [] {
             AcpiTraceScope trace(kThisModule);
             (void)trace.Status(AE_OK);
         },
         "----Entry", "----Exit- AE_OK"},
        {"pointer in, value out",
         [&object] {
             AcpiTraceScope trace(kThisModule, AcpiTracePointer{&object});
             (void)trace.Value(0x0000000100000002ull);
         },
         std::string("----Entry ") + pointer_text, "----Exit- 0000000100000002"},
        {"string in, pointer out",
         [&object] {
             AcpiTraceScope trace(kThisModule, AcpiTraceString{"\\_SB_"});
             (void)trace.Pointer(&object);
         },
         "----Entry \\_SB_", std::string("----Exit- ") + pointer_text},
        {"value in, string out",
         [] {
             AcpiTraceScope trace(kThisModule, AcpiTraceValue32{0xBEEF});
             (void)trace.String("Integer");
         },
         "----Entry 0000BEEF", "----Exit- Integer"},
    };
    for (const Case& c : cases) {
        c.traced();
        const std::string printed = capture_.Take();
        // The first newline separates the entry line from the exit line. Only the text from the
        // header's colon onward is compared, so these cases don't depend on line numbers. An extra
        // line after the exit would still fail, because the second part must end with the exit
        // text.
        const size_t split = printed.find('\n');
        ASSERT_NE(split, std::string::npos) << c.label;
        const std::string first = printed.substr(0, split);
        const std::string second = printed.substr(split + 1);
        EXPECT_TRUE(first.ends_with(": " + c.entry)) << c.label << ": " << first;
        EXPECT_TRUE(second.ends_with(": " + c.exit + "\n")) << c.label << ": " << second;
        EXPECT_EQ(AcpiGbl_NestingLevel, 0u);
    }
}

TEST_F(DebugOutput, EntryTracksTheDeepestStackPosition)
{
    // The all-ones value is above any real stack address, so the first scope entered must replace
    // it. Both masks are still 0 from SetUp, which means the tracking has to work while nothing is
    // printed.
    AcpiGbl_LowestStackPointer = ~AcpiSize{0};
    AcpiGbl_DeepestNesting = 0;
    {
        AcpiTraceScope outer(kThisModule);
        AcpiTraceScope inner(kThisModule);
    }
    // The frame address of this test is the reference point. On a stack that grows downward, a
    // position recorded while entering a scope cannot lie above it.
    const AcpiSize here = reinterpret_cast<AcpiSize>(__builtin_frame_address(0));
    EXPECT_NE(AcpiGbl_LowestStackPointer, ~AcpiSize{0});
    EXPECT_LE(AcpiGbl_LowestStackPointer, here);
    EXPECT_GE(AcpiGbl_DeepestNesting, 1u);
}

TEST_F(DebugOutput, BufferDumps)
{
    const uint8_t letters[] = "ABCDEFGHIJKLMNOPQRST";
    const uint8_t three[] = {0x41, 0x00, 0x7F};
    struct Case {
        const char* label;
        const uint8_t* bytes;
        uint32_t count;
        uint32_t unit;
        uint32_t base;
        std::string expected;
    };
    // A full line holds 16 bytes: 16 columns of 3, 8 of 5 or 4 of 9 characters for bytes, 16-bit
    // and 32-bit units. Missing units are padded, so 3 bytes leave 13 * 3 blanks and the text
    // column stays aligned. Units are read low byte first, so 41 42 43 44 prints as 44434241. In
    // the 6-byte case the array goes on with G and H, so reading past the count would print
    // 48474645 instead of 00004645.
    const Case cases[] = {
        {"short buffer falls back to bytes", three, 3, DB_DWORD_DISPLAY, 0,
         "    0000: 41 00 7F " + std::string(13 * 3, ' ') + " // A..\n"},
        {"odd count falls back to bytes", letters, 5, DB_WORD_DISPLAY, 0,
         "    0000: 41 42 43 44 45 " + std::string(11 * 3, ' ') + " // ABCDE\n"},
        {"32-bit units over two lines", letters, 20, DB_DWORD_DISPLAY, 0x100,
         "    0100: 44434241 48474645 4C4B4A49 504F4E4D  // ABCDEFGHIJKLMNOP\n"
         "    0110: 54535251 " +
             std::string(3 * 9, ' ') + " // QRST\n"},
        {"16-bit units", letters, 4, DB_WORD_DISPLAY, 0,
         "    0000: 4241 4443 " + std::string(6 * 5, ' ') + " // ABCD\n"},
        {"64-bit units print the lower word first", letters, 16, DB_QWORD_DISPLAY, 0,
         "    0000: 4443424148474645 4C4B4A49504F4E4D  // ABCDEFGHIJKLMNOP\n"},
        {"a unit cut off by the end is not read past it", letters, 6, DB_DWORD_DISPLAY, 0,
         "    0000: 44434241 00004645 " + std::string(2 * 9, ' ') + " // ABCDEF\n"},
        {"no buffer", nullptr, 4, DB_BYTE_DISPLAY, 0, "Null Buffer Pointer in DumpBuffer!\n"},
        {"nothing to dump", letters, 0, DB_BYTE_DISPLAY, 0, ""},
    };
    // Both masks are 0 at this point, so these dumps also show that the plain form ignores the
    // debug filter.
    for (const Case& c : cases) {
        AcpiUtDumpBuffer(c.bytes, c.count, c.unit, c.base);
        EXPECT_EQ(capture_.Take(), c.expected) << c.label;
    }

    // The debug form dumps only with the buffer bit and the component.
    AcpiDbgLevel = ACPI_LV_BUFFERS;
    AcpiDbgLayer = ACPI_PARSER;
    AcpiUtDebugDumpBuffer(three, 3, DB_BYTE_DISPLAY, ACPI_EXECUTER);
    EXPECT_EQ(capture_.Take(), "");
    AcpiUtDebugDumpBuffer(three, 3, DB_BYTE_DISPLAY, ACPI_PARSER);
    // The first case asked for 32-bit units but fell back to bytes at base 0, so its text is also
    // the right answer for this byte dump.
    EXPECT_EQ(capture_.Take(), cases[0].expected);
}

TEST_F(DebugOutput, EscapedStrings)
{
    struct Case {
        const char* string;
        uint16_t max_length;
        const char* expected;
    };
    // The dots appear only when characters were left out: a limit of 1 cuts "ab", while a limit of
    // 2 fits it exactly. The byte E9 checks that a value above 7F prints as two hex digits even
    // where char is signed.
    const Case cases[] = {
        {"ab", 1, "\"a\"..."},
        {"ab", 2, "\"ab\""},
        {"", 5, "\"\""},
        {"\a\b\t\n\v\f\r", 20, "\"\\a\\b\\t\\n\\v\\f\\r\""},
        {"q\"'\\", 20, "\"q\\\"\\'\\\\\""},
        {"\x01\x7F\xE9~", 20, "\"\\x01\\x7F\\xE9~\""},
        {nullptr, 20, "<\"NULL STRING PTR\">"},
    };
    for (const Case& c : cases) {
        AcpiUtPrintString(c.string, c.max_length);
        EXPECT_EQ(capture_.Take(), c.expected) << (c.string ? c.string : "null");
    }
}

TEST(TextHelpers, HexDigits)
{
    // The second argument is a bit position. Shifting 0xABCD up by 32 puts its top digit at bits
    // 44 to 47, so position 44 selects A.
    EXPECT_EQ(AcpiUtHexToAsciiChar(0xABCDull << 32, 44), 'A');
    EXPECT_EQ(AcpiUtHexToAsciiChar(0x5F, 0), 'F');
    EXPECT_EQ(AcpiUtAsciiCharToHex('7'), 7);
    EXPECT_EQ(AcpiUtAsciiCharToHex('C'), 12);
    EXPECT_EQ(AcpiUtAsciiCharToHex('e'), 14);

    uint8_t byte = 0x55;
    EXPECT_EQ(AcpiUtAsciiToHexByte("9f", &byte), AE_OK);
    EXPECT_EQ(byte, 0x9F);
    EXPECT_EQ(AcpiUtAsciiToHexByte("G0", &byte), AE_BAD_HEX_CONSTANT);
    // The first character is a valid digit and the second is not. The byte must still hold 9F
    // afterwards, so a failed conversion may not store half a result.
    EXPECT_EQ(AcpiUtAsciiToHexByte("0x", &byte), AE_BAD_HEX_CONSTANT);
    EXPECT_EQ(byte, 0x9F);

    EXPECT_EQ(AcpiUtDwordByteSwap(0x11223344), 0x44332211u);
}

TEST(TextHelpers, CaseConversionAndComparison)
{
    char text[] = "_SB_.pci0";
    AcpiUtStrupr(text);
    EXPECT_STREQ(text, "_SB_.PCI0");
    AcpiUtStrlwr(text);
    EXPECT_STREQ(text, "_sb_.pci0");

    EXPECT_EQ(AcpiUtStricmp("Max", "MAX"), 0);
    // The result is the difference of the first unequal characters after folding to lower case.
    // When one string ends first, its terminator counts as 0, giving 0 - 'c'; folding to upper
    // case would give -'C' instead.
    EXPECT_EQ(AcpiUtStricmp("MAX", "min"), 'a' - 'i');
    EXPECT_EQ(AcpiUtStricmp("ab", "abc"), -'c');
}

TEST(TextHelpers, BoundedCopiesChangeNothingWhenTheResultWouldNotFit)
{
    // Six bytes hold five characters and the terminator. These functions return true when the
    // result would not fit, so "abcdef", which needs seven bytes, is refused and "abcde" is
    // accepted.
    char dest[6] = "ab";
    EXPECT_TRUE(AcpiUtSafeStrcpy(dest, sizeof(dest), "abcdef"));
    EXPECT_STREQ(dest, "ab");
    EXPECT_FALSE(AcpiUtSafeStrcpy(dest, sizeof(dest), "abcde"));
    EXPECT_STREQ(dest, "abcde");

    char cat[6] = "abc";
    EXPECT_TRUE(AcpiUtSafeStrcat(cat, sizeof(cat), "def"));
    EXPECT_STREQ(cat, "abc");
    EXPECT_FALSE(AcpiUtSafeStrcat(cat, sizeof(cat), "de"));
    EXPECT_STREQ(cat, "abcde");

    char ncat[6] = "abc";
    // The room needed is counted from the limit, not from the whole source: 3 + 3 + 1 = 7 is too
    // much, while 3 + 2 + 1 = 6 fits although "defgh" has five letters.
    EXPECT_TRUE(AcpiUtSafeStrncat(ncat, sizeof(ncat), "defgh", 3));
    EXPECT_STREQ(ncat, "abc");
    EXPECT_FALSE(AcpiUtSafeStrncat(ncat, sizeof(ncat), "defgh", 2));
    EXPECT_STREQ(ncat, "abcde");

    char ncpy[4];
    // The x fill exposes bytes the copy leaves alone. Unlike the functions above, this one
    // shortens the source to fit and still ends it with a zero.
    memset(ncpy, 'x', sizeof(ncpy));
    AcpiUtSafeStrncpy(ncpy, "abcdef", sizeof(ncpy));
    EXPECT_STREQ(ncpy, "abc");
    memset(ncpy, 'x', sizeof(ncpy));
    AcpiUtSafeStrncpy(ncpy, "a", sizeof(ncpy));
    // Compares all four bytes, since a C string comparison would stop at the first zero and miss
    // leftover fill.
    EXPECT_EQ(std::string(ncpy, sizeof(ncpy)), std::string("a\0\0\0", 4));
}

}  // namespace

namespace {

TEST_F(DebugOutput, TracePointIsPrintedByTheExecutor)
{
    AcpiDbgLevel = ACPI_LV_TRACE_POINT;
    // The mask holds the executor's component rather than this module's ACPI_DISPATCHER, so the
    // line can only pass under the executor's own.
    AcpiDbgLayer = ACPI_EXECUTER;
    const uint8_t aml[1] = {0};
    char expected[128];

    // The address of the byte is what shows up in the line. The expected text is searched for
    // rather than matched whole because a line header comes before it.
    AcpiTracePoint(ACPI_TRACE_AML_METHOD, true, aml, "\\_SB.IETM.GDDV");
    snprintf(expected, sizeof(expected), "Method Begin [0x%p:\\_SB.IETM.GDDV] execution.\n",
             static_cast<const void*>(aml));
    EXPECT_NE(capture_.Take().find(expected), std::string::npos);

    // With no name, the colon and the path are both left out of the brackets.
    AcpiTracePoint(ACPI_TRACE_AML_OPCODE, false, aml, nullptr);
    snprintf(expected, sizeof(expected), "Opcode End [0x%p] execution.\n", static_cast<const void*>(aml));
    EXPECT_NE(capture_.Take().find(expected), std::string::npos);
}

}  // namespace

namespace zgtest {
namespace {

class InitPathname : public NamespaceTest {
protected:
    void TearDown() override
    {
        // Switched off before the base class takes the namespace down, so that work prints no
        // debug text and later tests don't inherit the level.
        AcpiDbgLevel = 0;
        NamespaceTest::TearDown();
    }
    CapturedOutput capture_;
};

TEST_F(InitPathname, PathWithoutTrailingUnderscoresAndTheVerbForTheType)
{
    AcpiNsNode* region = AddNode(AddNode(Root(), "EC__", ACPI_TYPE_DEVICE), "RG0_", ACPI_TYPE_REGION);
    // Drops anything printed while the nodes were being built, so the next take sees only the call
    // under test.
    capture_.Take();

    AcpiDbgLevel = 0;
    AcpiUtDisplayInitPathname(ACPI_TYPE_REGION, region, nullptr);
    EXPECT_EQ(capture_.Take(), "");

    AcpiDbgLevel = ACPI_LV_INIT_NAMES;
    AcpiUtDisplayInitPathname(ACPI_TYPE_REGION, region, nullptr);
    // The type name fills 12 columns, then two blanks.
    EXPECT_EQ(capture_.Take(), "Initializing Region" + std::string(8, ' ') + "\\EC.RG0\n");
    // The node is still a region, so the verb and the type name follow the type argument, not the
    // node. The extra name is appended after a dot and keeps its leading underscore; only trailing
    // ones are removed from the path segments.
    AcpiUtDisplayInitPathname(ACPI_TYPE_METHOD, region, "_REG");
    EXPECT_EQ(capture_.Take(), "Executing    Method" + std::string(8, ' ') + "\\EC.RG0._REG\n");
}

}  // namespace
}  // namespace zgtest
