// The text a value stored to the Debug object prints: header, element
// indexes, every value kind and reference class, the settings that switch
// it on, and the bound on self-referencing packages.
#include <cstdio>
#include <string>
#include <vector>

#include "acpi/include/osl.h"
#include "acpi/tables/tables.h"
#include "tests/acpi/dispatcher/method_fixture.h"
#include "tests/acpi/executer/executor_fixture.h"
#include "tests/support/aml_builder.h"

namespace zgtest {
namespace {

// "%p" as the OS print service renders it.
std::string Ptr(const void* pointer)
{
    // Addresses change from run to run, so expected texts are built with the same format. 32
    // characters hold a 64-bit address, its 0x prefix and the terminator.
    char text[32];
    std::snprintf(text, sizeof(text), "%p", pointer);
    return text;
}

// Calls the Debug-object printer directly and compares the captured text. Printed is the way in;
// ByteIndex and Pointing build references for it to show. SetUp narrows the debug level, and
// TearDown switches off the two output settings, which are globals and would otherwise carry over
// into the next test.
class DebugObjectTest : public ExecutorTest {
protected:
    void SetUp() override
    {
        ExecutorTest::SetUp();
        // Only the Debug-object bit: no other debug line mixes into the capture.
        AcpiDbgLevel = ACPI_LV_DEBUG_OBJECT;
    }

    void TearDown() override
    {
        AcpiGbl_EnableAmlDebugObject = false;
        AcpiGbl_DisplayDebugTimer = false;
        ExecutorTest::TearDown();
    }

    // Text left from earlier steps is thrown away first, so the result is the output of this one
    // call. Level 0 and index 0 mark the outermost value, whose line carries no element index.
    std::string Printed(AcpiOperandObject* object)
    {
        capture_.Take();
        AcpiExDoDebugObject(object, 0, 0);
        return capture_.Take();
    }

    // Index(target, index) for a Buffer or String: the reference owns one count of the target.
    static AcpiOperandObject* ByteIndex(AcpiOperandObject* target, uint32_t index)
    {
        AcpiOperandObject* reference = Reference(ACPI_REFCLASS_INDEX);
        reference->reference.target_type = ACPI_TYPE_BUFFER_FIELD;
        // Counted because releasing the reference also gives back one count of its target; without
        // this, the target could be freed while still held elsewhere.
        AcpiUtAddReference(target);
        reference->reference.object = target;
        // The index is not checked, so it has to lie inside the target. The target has to be a
        // String or a Buffer, as any other type would be read as a Buffer.
        reference->reference.index_pointer = target->common.type == ACPI_TYPE_STRING
                                                 ? reinterpret_cast<uint8_t*>(target->string.pointer) + index
                                                 : target->buffer.pointer + index;
        reference->reference.value = index;
        return reference;
    }

    // A reference of `reference_class` whose Node or Object Desc is `target`; it holds no count.
    static AcpiOperandObject* Pointing(uint8_t reference_class, AcpiNsNode* node, void* object = nullptr)
    {
        AcpiOperandObject* reference = Reference(reference_class);
        reference->reference.node = node;
        reference->reference.object = object;
        return reference;
    }
};

TEST_F(DebugObjectTest, PrintsEachKindOfValue)
{
    struct Case {
        const char* what;
        AcpiOperandObject* object;
        std::string expected;
        uint8_t width_revision = 2;  // 1: 32-bit integers
    };
    const std::string header = "ACPI Debug:  ";

    AcpiNsNode* integer_node = Node("INTN", ACPI_TYPE_INTEGER, Integer(5));
    AcpiNsNode* device = Node("DEV_", ACPI_TYPE_DEVICE);
    AcpiNsNode* thermal = Node("TZ0_", ACPI_TYPE_THERMAL);
    AcpiNsNode* empty = Node("EMPT", ACPI_TYPE_ANY);
    // Gives the Local row something to show: the reference to Local 2 prints as the node
    // &walk_->local_variables[2], with the type of the value stored here.
    SetLocal(2, Integer(9));

    AcpiOperandObject* package = Hold(Package({Integer(7), String("x"), nullptr}));
    AcpiOperandObject* buffer = Hold(Buffer({0x10, 0x20, 0x30}));
    AcpiOperandObject* string = Hold(String("ABC"));
    AcpiOperandObject* integer = Hold(Integer(1));
    AcpiOperandObject* method = Hold(Object(ACPI_TYPE_METHOD));
    // An operand object that a row below passes off as a node. The printer has to notice this and
    // show just the address and a notice.
    AcpiOperandObject* not_a_node = Hold(Integer(3));

    AcpiOperandObject* table_handle = Hold(Reference(ACPI_REFCLASS_TABLE));
    table_handle->reference.value = 3;
    // Built by hand, as ByteIndex would treat the Integer as a Buffer. The added count is the one
    // this reference owns, and the 1 in "object type 1" is the Integer's type number.
    AcpiOperandObject* index_of_integer = Hold(Reference(ACPI_REFCLASS_INDEX));
    AcpiUtAddReference(integer);
    index_of_integer->reference.object = integer;
    index_of_integer->reference.value = 4;

    // A dump line has 16 columns of three characters, so 5 bytes leave 11 * 3 spaces; bytes
    // outside printable ASCII become dots. The 32-bit rows keep the full value in the object and
    // show its low half: 0x123456789ABCDEF0 prints as 0x9ABCDEF0. The walk state row casts a
    // record that is no operand object, which yields the header without even a newline.
    const std::vector<Case> cases = {
        {"Integer, 64-bit", Hold(Integer(0x123456789ABCDEF0)), header + "0x123456789ABCDEF0\n"},
        {"Integer, 32-bit: the low half", Hold(Integer(0x123456789ABCDEF0)), header + "0x9ABCDEF0\n", 1},
        {"String", Hold(String("hi")), header + "\"hi\"\n"},
        {"a lone line feed: an empty line, no header", Hold(String("\n")), "\n"},
        {"two line feeds print as any String", Hold(String("\n\n")), header + "\"\n\n\"\n"},
        {"empty String", Hold(String("")), header + "\"\"\n"},
        {"Buffer and its dump",
         Hold(Buffer({0x41, 0x42, 0x00, 0xFF, 0x7E})),
         header + "Buffer  [0x05]\n" + "    0000: 41 42 00 FF 7E " + std::string(11 * 3, ' ') + " // AB..~\n"},
        {"Buffer of 4 bytes is dumped in bytes, not words",
         Hold(Buffer({0x01, 0x02, 0x03, 0x04})),
         header + "Buffer  [0x04]\n" + "    0000: 01 02 03 04 " + std::string(12 * 3, ' ') + " // ....\n"},
        {"empty Buffer", Hold(Buffer({})), header + "Buffer  [0x00]\n"},
        {"nested Package with element indexes",
         Hold(Package({Integer(1), Package({String("a"), Integer(2)}), nullptr})),
         header + "Package  (Contains 0x03 Elements):\n"
                  "ACPI Debug:     (00) 0x0000000000000001\n"
                  "ACPI Debug:     (01) Package  (Contains 0x02 Elements):\n"
                  "ACPI Debug:         (00) \"a\"\n"
                  "ACPI Debug:         (01) 0x0000000000000002\n"
                  "ACPI Debug:     (02) [Null Object]\n"},
        {"empty Package", Hold(Package({})), header + "Package  (Contains 0x00 Elements):\n"},
        {"Package elements follow the integer width", Hold(Package({Integer(0x100000001)})),
         header + "Package  (Contains 0x01 Elements):\nACPI Debug:     (00) 0x00000001\n", 1},
        {"namespace node", AsObject(integer_node), header + "Integer  (Node " + Ptr(integer_node) + ")\n"},
        {"Device node", AsObject(device), header + "Device  (Node " + Ptr(device) + ")\n"},
        {"null object", nullptr, header + "[Null Object]\n"},
        {"another object type", method, header + "Method  (Descriptor " + Ptr(method) + ")\n"},
        {"a library record that is no value: the header alone", reinterpret_cast<AcpiOperandObject*>(walk_),
         header},
        {"RefOf a named object", Hold(Pointing(ACPI_REFCLASS_REFOF, nullptr, integer_node)),
         header + "Reference  [RefOf]   Integer  (Node " + Ptr(integer_node) + ")\n"},
        {"Named Object: the node, then its value", Hold(Pointing(ACPI_REFCLASS_NAME, integer_node)),
         header + "Reference  [Named Object]   Node " + Ptr(integer_node) + " [INTN] 0x0000000000000005\n"},
        {"Named Object of a Device", Hold(Pointing(ACPI_REFCLASS_NAME, device)),
         header + "Reference  [Named Object]   Node " + Ptr(device) + " [DEV_] Device\n"},
        {"Named Object of a Thermal Zone", Hold(Pointing(ACPI_REFCLASS_NAME, thermal)),
         header + "Reference  [Named Object]   Node " + Ptr(thermal) + " [TZ0_] Thermal Zone\n"},
        {"Named Object of a node without a value", Hold(Pointing(ACPI_REFCLASS_NAME, empty)),
         header + "Reference  [Named Object]   Node " + Ptr(empty) + " [EMPT] [Null Object]\n"},
        {"a Node that is not a node",
         Hold(Pointing(ACPI_REFCLASS_NAME, reinterpret_cast<AcpiNsNode*>(not_a_node))),
         header + "Reference  [Named Object]    " + Ptr(not_a_node) + " - Not a valid namespace node\n"},
        {"Local: its slot", Hold(SlotReference(ACPI_REFCLASS_LOCAL, 2)),
         header + "Reference  [Local]   Integer  (Node " + Ptr(&walk_->local_variables[2]) + ")\n"},
        {"Index into a Package", Hold(PackageIndex(package, 1)),
         header + "Reference  [Index] 0x1\n  Package[1] = \"x\"\n"},
        {"Index to an empty package element", Hold(PackageIndex(package, 2)),
         header + "Reference  [Index] 0x2\n  Package[2] = [Uninitialized Package Element]\n"},
        {"Index into a Buffer", Hold(ByteIndex(buffer, 2)), header + "Reference  [Index] 0x2\n  Buffer[2] = 0x30\n"},
        {"Index into a String", Hold(ByteIndex(string, 1)),
         header + "Reference  [Index] 0x1\n  String[1] = \"B\" (0x42)\n"},
        {"Index into something else", index_of_integer,
         header + "Reference  [Index] 0x4\n  Unknown Reference object type 1\n"},
        // Debug refers to nothing, so nothing ends the line.
        {"Debug", Hold(Reference(ACPI_REFCLASS_DEBUG)), header + "Reference  [Debug]   "},
        {"DdbHandle", table_handle, header + "Reference  [DdbHandle] Table Index 0x3\n"},
    };
    for (const Case& c : cases) {
        // The width is global state, so each row sets it; otherwise a 32-bit row would cut the
        // integers of the rows after it. The last row uses revision 2, which leaves 64 bits in
        // force.
        AcpiUtSetIntegerWidth(c.width_revision);
        EXPECT_EQ(Printed(c.object), c.expected) << c.what;
    }
}

TEST_F(DebugObjectTest, LongBufferShowsItsLengthAndOnlyTheFirst256Bytes)
{
    // 300 is 0x12C, the length in the header. Values wrap after 0xFF, so the last 44 bytes repeat
    // 0x00 to 0x2B; the dump must end before them, with the line at offset 0x00F0.
    std::vector<uint8_t> bytes(300);
    for (size_t i = 0; i < bytes.size(); i++) {
        bytes[i] = static_cast<uint8_t>(i);
    }
    const std::string text = Printed(Hold(Buffer(bytes)));

    EXPECT_EQ(text.rfind("ACPI Debug:  Buffer  [0x12C]\n    0000: 00 01 02 ", 0), 0u) << text;
    const std::string last_line = "    00F0: F0 F1 F2 F3 F4 F5 F6 F7 F8 F9 FA FB FC FD FE FF  // ................\n";
    ASSERT_GE(text.size(), last_line.size());
    EXPECT_EQ(text.substr(text.size() - last_line.size()), last_line) << text;
    // One header line plus 256 / 16 = 16 dump lines.
    EXPECT_EQ(CountOf(text, "\n"), 1u + 16u);
}

TEST_F(DebugObjectTest, SilentUnlessTheSettingOrTheDebugLevelAsksForIt)
{
    // The line feed String sits inside a Package to show that it loses its header and element
    // index there too, leaving a bare newline as the third line.
    AcpiOperandObject* value = Hold(Package({Integer(1), String("\n")}));
    const std::string expected = "ACPI Debug:  Package  (Contains 0x02 Elements):\n"
                                 "ACPI Debug:     (00) 0x0000000000000001\n"
                                 "\n";
    struct Case {
        bool setting;
        uint32_t level;
        bool prints;
    };
    // Either switch is enough by itself, as the third and fourth rows show. With neither, nothing
    // is printed even when the other level bits are set.
    const Case cases[] = {
        {false, 0, false},
        // Every bit but the Debug-object one.
        {false, ~ACPI_LV_DEBUG_OBJECT, false},
        {true, 0, true},
        {false, ACPI_LV_DEBUG_OBJECT, true},
        // The level the program runs with.
        {false, 0x0B, true},
    };
    for (const Case& c : cases) {
        AcpiGbl_EnableAmlDebugObject = c.setting;
        AcpiDbgLevel = c.level;
        AcpiDbgLayer = 0;  // the component mask does not matter here, only for debug prints
        const std::string text = Printed(value);
        AcpiDbgLevel = ACPI_LV_DEBUG_OBJECT;
        EXPECT_EQ(text, c.prints ? expected : "") << "setting " << c.setting << ", level 0x" << std::hex << c.level;
    }
}

TEST_F(DebugObjectTest, TimerSettingAddsTheMicrosecondsToEveryHeader)
{
    AcpiGbl_DisplayDebugTimer = true;
    const std::string text = Printed(Hold(Package({Integer(1)})));

    // 26 bits of microseconds: at most 0x03FFFFFF, in eight upper-case digits.
    const auto timer_shape = [](const std::string& line, const std::string& rest) {
        const std::string prefix = "ACPI Debug: T=0x";
        if (line.size() != prefix.size() + 8 + rest.size() || line.rfind(prefix, 0) != 0 ||
            line.substr(prefix.size() + 8) != rest) {
            return false;
        }
        const std::string digits = line.substr(prefix.size(), 8);
        // 26 bits fill six hex digits and two bits of a seventh, so of the eight digits the first
        // is 0 and the second at most 3.
        return digits.find_first_not_of("0123456789ABCDEF") == std::string::npos && digits[0] == '0' &&
               digits[1] <= '3';
    };
    const size_t first_end = text.find('\n');
    ASSERT_NE(first_end, std::string::npos) << text;
    EXPECT_TRUE(timer_shape(text.substr(0, first_end), "  Package  (Contains 0x01 Elements):")) << text;
    // The second line starts after the first newline; the length size - first_end - 2 leaves out
    // the closing newline, which is checked separately below.
    EXPECT_TRUE(timer_shape(text.substr(first_end + 1, text.size() - first_end - 2), "     (00) 0x0000000000000001"))
        << text;
    EXPECT_EQ(text.back(), '\n');
}

TEST_F(DebugObjectTest, PackageThatNamesItselfStopsAtTheNestingLimit)
{
    // Name (SELF, Package () {SELF}): the element refers back to the node.
    AcpiOperandObject* package = Package({nullptr});
    // Package and node refer to each other, so the package starts with a null element that is
    // filled once the node exists. A counted reference there would form a cycle that keeps the
    // package alive.
    AcpiNsNode* node = Node("SELF", ACPI_TYPE_PACKAGE, package);
    package->package.elements[0] = Pointing(ACPI_REFCLASS_NAME, node);

    const std::string text = Printed(package);

    const std::string first = "ACPI Debug:  Package  (Contains 0x01 Elements):\n"
                              "ACPI Debug:     (00) Reference  [Named Object]   Node " +
                              Ptr(node) + " [SELF] Package  (Contains 0x01 Elements):\n";
    EXPECT_EQ(text.rfind(first, 0), 0u) << text.substr(0, 400);
    const std::string marker = "(00) [Nesting too deep, not shown]\n";
    ASSERT_GE(text.size(), marker.size());
    EXPECT_EQ(text.substr(text.size() - marker.size()), marker);
    // Each level has one element, so the chain never branches: the limit is reached once, and
    // nothing is printed after the notice.
    EXPECT_EQ(CountOf(text, "[Nesting too deep"), 1u);
    // Asks for more than 8 printed levels without fixing the exact limit, so a limit too low for
    // ordinary nesting is caught.
    EXPECT_GT(CountOf(text, "(Contains 0x01 Elements)"), 8u);
}

TEST_F(DebugObjectTest, PackageThatNamesItselfManyTimesPrintsABoundedAmount)
{
    // Name (SELF, Package () {SELF, SELF, SELF, SELF}): every level fans out
    // four ways, so following the nesting limit alone would print 4^32 lines.
    AcpiOperandObject* package = Package({nullptr, nullptr, nullptr, nullptr});
    AcpiNsNode* node = Node("SELF", ACPI_TYPE_PACKAGE, package);
    for (uint32_t i = 0; i < 4; i++) {
        package->package.elements[i] = Pointing(ACPI_REFCLASS_NAME, node);
    }

    const std::string text = Printed(package);

    // Once the object budget is spent, the notice appears a single time, not again at each level
    // still open. The ceiling of 20000 lines is loose but far below 4^32, about 1.8e19.
    EXPECT_EQ(CountOf(text, "[Too many objects, the rest not shown]\n"), 1u) << text.substr(text.size() - 400);
    EXPECT_LT(CountOf(text, "\n"), 20000u);
    EXPECT_EQ(text.rfind("ACPI Debug:  Package  (Contains 0x04 Elements):\n", 0), 0u);

    // The budget is per store: the next value prints in full.
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(5);
    EXPECT_EQ(Printed(integer), "ACPI Debug:  0x0000000000000005\n");
    AcpiUtRemoveReference(integer);
}

// Runs AML through the interpreter, so it also covers the path from a Store operator to the
// printer, which the direct calls above bypass.
class DebugObjectMethod : public MethodTest {};

TEST_F(DebugObjectMethod, StoreToDebugPrintsTheValue)
{
    using namespace aml;
    Install("\\DBG_", 0,
            {Store(String("hi"), Debug()), Store(String("\n"), Debug()), Store(Integer(0x2A), Debug())});
    // This fixture lacks the SetUp of DebugObjectTest, so the level is set here. The Take below
    // discards what was captured before the method runs.
    AcpiDbgLevel = ACPI_LV_DEBUG_OBJECT;
    AcpiDbgLayer = 0;  // keeps the store engine's own debug line out of the capture
    capture_.Take();

    ASSERT_EQ(Run("\\DBG_"), AE_OK) << capture_.Text();
    // Three stores give three lines: the middle one is a bare newline, and 0x2A is padded to
    // sixteen digits because integers are 64 bits wide here.
    EXPECT_EQ(capture_.Take(), "ACPI Debug:  \"hi\"\n"
                               "\n"
                               "ACPI Debug:  0x000000000000002A\n");
}

}  // namespace
}  // namespace zgtest
