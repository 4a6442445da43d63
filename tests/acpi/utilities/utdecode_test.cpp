/*
 * Checks the routines that turn ACPI numbers, descriptors and namespace names into printable text.
 * The number tests run tables of values through the decoders, choosing many of them at the edges
 * of a range. The object tests build nodes and operand objects on the stack with the Make helpers
 * and check that the descriptor type decides how the rest is read. The name tests cover fetching,
 * repairing and validating four-character segments; several also capture the printed output, since
 * a repair is reported there.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"

namespace {

// Taking the name as a reference to an array of ACPI_NAMESEG_SIZE + 1 characters makes the
// compiler reject a literal of another length, so the copy below cannot read past its end. The
// terminator is left behind, which is why names are compared through NameText.
AcpiNsNode MakeNode(const char (&name)[ACPI_NAMESEG_SIZE + 1], AcpiObjectType type = ACPI_TYPE_ANY)
{
    AcpiNsNode node{};
    node.descriptor_type = ACPI_DESC_TYPE_NAMED;
    node.type = static_cast<uint8_t>(type);
    std::memcpy(node.name.ascii, name, ACPI_NAMESEG_SIZE);
    return node;
}

// The result is a copy in the caller's frame, not an object from the operand cache. It can be
// handed to the decoders, but must not be released with AcpiUtRemoveReference, which would treat
// it as cache memory.
AcpiOperandObject MakeObject(AcpiObjectType type)
{
    AcpiOperandObject object;
    // Clearing all bytes first leaves every field that a test does not set, such as flags and
    // links, at zero.
    std::memset(&object, 0, sizeof(object));
    object.common.descriptor_type = ACPI_DESC_TYPE_OPERAND;
    object.common.type = static_cast<uint8_t>(type);
    object.common.reference_count = 1;
    return object;
}

// The class is stored unchecked, so the tests can also build references with classes that do not
// exist, such as 7 or 0xFF.
AcpiOperandObject MakeReference(uint8_t reference_class)
{
    AcpiOperandObject object = MakeObject(ACPI_TYPE_LOCAL_REFERENCE);
    object.reference.reference_class = reference_class;
    return object;
}

// The four characters of a node name, which are not terminated.
std::string NameText(const char* name)
{
    // The explicit length is needed: without it the constructor would read on past the fourth
    // character until it met a zero byte.
    return std::string(name, ACPI_NAMESEG_SIZE);
}

// Having a name and being valid are separate: ACPI_TYPE_INVALID decodes to "Invalid" yet fails the
// validity check. Numbers without a name of their own, such as 31 or 0xFFFFFFFF, must still give a
// printable text and not a null pointer.
TEST(DecodeNumbers, TypeNamesAndValidity)
{
    struct Case {
        AcpiObjectType type;
        const char* name;
        bool valid;
    };
    const Case cases[] = {
        {ACPI_TYPE_ANY, "Untyped", true},
        {ACPI_TYPE_THERMAL, "Thermal", true},
        {ACPI_TYPE_DEBUG_OBJECT, "DebugObject", true},
        {ACPI_TYPE_LOCAL_REGION_FIELD, "RegionField", true},
        {ACPI_TYPE_LOCAL_REFERENCE, "Reference", true},
        {ACPI_TYPE_LOCAL_DATA, "Data", true},
        {ACPI_TYPE_INVALID, "Invalid", false},
        {31, "UNDEFINED", false},
        {ACPI_TYPE_NOT_FOUND, "UNDEFINED", false},
        {0xFFFFFFFF, "UNDEFINED", false},
    };
    for (const Case& c : cases) {
        // All entries share the two checks below, so only this trace tells which one failed.
        SCOPED_TRACE(c.type);
        EXPECT_STREQ(AcpiUtGetTypeName(c.type), c.name);
        EXPECT_EQ(AcpiUtValidObjectType(c.type), c.valid);
    }
}

// The values sit on both sides of each change: 0x0A still has a name, 0x0B and 0x7D bound the
// invalid gap, 0x7E and 0x7F are named again, and from 0x80 up to 0xFF the space is user defined.
TEST(DecodeNumbers, RegionNames)
{
    struct Case {
        uint8_t space_id;
        const char* name;
    };
    const Case cases[] = {
        {0x00, "SystemMemory"},     {0x03, "EmbeddedControl"},   {0x0A, "PlatformCommChannel"},
        {0x0B, "InvalidSpaceId"},   {0x7D, "InvalidSpaceId"},    {0x7E, "DataTable"},
        {0x7F, "FunctionalFixedHW"}, {0x80, "UserDefinedRegion"}, {0xFF, "UserDefinedRegion"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.space_id);
        EXPECT_STREQ(AcpiUtGetRegionName(c.space_id), c.name);
    }
}

// The three decoders share one signature, so a single table can hold a function pointer beside
// each value. For each decoder the last named value is followed by the first one past it, for
// example event 4 and then 5, or argument type 19 and then 20. Argument type 0 is also unknown,
// unlike event 0 and mutex 0.
TEST(DecodeNumbers, EventMutexAndArgumentNames)
{
    struct Case {
        const char* (*decode)(uint32_t);
        uint32_t value;
        const char* name;
    };
    const Case cases[] = {
        {AcpiUtGetEventName, 0, "PM_Timer"},
        {AcpiUtGetEventName, 4, "RealTimeClock"},
        {AcpiUtGetEventName, 5, "InvalidEventID"},
        {AcpiUtGetEventName, 0xFFFFFFFF, "InvalidEventID"},
        {AcpiUtGetMutexName, 0, "ACPI_MTX_Interpreter"},
        {AcpiUtGetMutexName, 1, "ACPI_MTX_Namespace"},
        {AcpiUtGetMutexName, 5, "ACPI_MTX_Memory"},
        {AcpiUtGetMutexName, 6, "Invalid Mutex ID"},
        {AcpiUtGetArgumentTypeName, 0, "Unknown ARGP"},
        {AcpiUtGetArgumentTypeName, 9, "NameString"},
        {AcpiUtGetArgumentTypeName, 19, "NameOrRef"},
        {AcpiUtGetArgumentTypeName, 20, "Unknown ARGP"},
    };
    for (const Case& c : cases) {
        // The number alone would not identify a case, because 0 and 5 are used with more than one
        // decoder.
        SCOPED_TRACE(std::string(c.name) + " for " + std::to_string(c.value));
        EXPECT_STREQ(c.decode(c.value), c.name);
    }
}

// The object type matters only in the middle of the value range. The cases up to 0x0F have general
// names and 0x10 to 0x7F is reserved; 0x80 to 0x84 depend on the type; 0x85 to 0xBF is
// device-specific, and 0xC0 upwards hardware-specific. So 0x84 is "Reserved" on a device, "Minimum
// Excursion" on a processor and unsupported on a power resource, while 0xFF on a thermal zone
// ignores the type.
TEST(DecodeNumbers, NotifyNamesFollowValueRangeAndObjectType)
{
    struct Case {
        uint32_t value;
        AcpiObjectType type;
        const char* name;
    };
    const Case cases[] = {
        {0x00, ACPI_TYPE_ANY, "Bus Check"},
        {0x0C, ACPI_TYPE_ANY, "Reserved (was previously Shutdown Request)"},
        {0x0F, ACPI_TYPE_METHOD, "Error Disconnect Recover"},
        {0x10, ACPI_TYPE_ANY, "Reserved"},
        {0x7F, ACPI_TYPE_DEVICE, "Reserved"},
        {0x80, ACPI_TYPE_ANY, "Status Change"},
        {0x83, ACPI_TYPE_DEVICE, "Device-Specific Change"},
        {0x84, ACPI_TYPE_DEVICE, "Reserved"},
        {0x80, ACPI_TYPE_PROCESSOR, "Performance Capability Change"},
        {0x84, ACPI_TYPE_PROCESSOR, "Minimum Excursion"},
        {0x80, ACPI_TYPE_THERMAL, "Thermal Status Change"},
        {0x83, ACPI_TYPE_THERMAL, "Thermal Relationship Change"},
        {0x80, ACPI_TYPE_METHOD, "Target object type does not support notifies"},
        {0x84, ACPI_TYPE_POWER, "Target object type does not support notifies"},
        {0x85, ACPI_TYPE_DEVICE, "Device-Specific"},
        {0xBF, ACPI_TYPE_ANY, "Device-Specific"},
        {0xC0, ACPI_TYPE_ANY, "Hardware-Specific"},
        {0xFF, ACPI_TYPE_THERMAL, "Hardware-Specific"},
        {0x1000, ACPI_TYPE_ANY, "Hardware-Specific"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + " on type " + std::to_string(c.type));
        EXPECT_STREQ(AcpiUtGetNotifyName(c.value, c.type), c.name);
    }
}

TEST(DecodeObjects, DescriptorNames)
{
    struct Case {
        uint8_t descriptor_type;
        const char* name;
    };
    const Case cases[] = {
        {0x00, "Not a Descriptor"},  {ACPI_DESC_TYPE_CACHED, "Cached Object"},
        {ACPI_DESC_TYPE_STATE, "State-Generic"},  {ACPI_DESC_TYPE_STATE_THREAD, "State-Thread"},
        {ACPI_DESC_TYPE_WALK, "Tree Walk State"}, {ACPI_DESC_TYPE_OPERAND, "Operand Object"},
        {ACPI_DESC_TYPE_NAMED, "Namespace Node"}, {0x10, "Not a Descriptor"},
        {0xFF, "Not a Descriptor"},
    };
    // Null has its own text, different from the one for a header whose descriptor type is unknown.
    EXPECT_STREQ(AcpiUtGetDescriptorName(nullptr), "NULL OBJECT");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.descriptor_type);
        // A bare header is enough here, since the name depends on the descriptor type alone; the
        // object type byte stays 0 in each case.
        AcpiDescriptorHeader header{nullptr, c.descriptor_type, 0};
        EXPECT_STREQ(AcpiUtGetDescriptorName(&header), c.name);
    }
}

TEST(DecodeObjects, ObjectTypeNameClassifiesByDescriptor)
{
    zgtest::CapturedOutput output;  // keeps the debug lines of the bad cases out of the test log
    AcpiNsNode thermal_zone = MakeNode("TZ00", ACPI_TYPE_THERMAL);
    AcpiOperandObject reference = MakeReference(ACPI_REFCLASS_INDEX);
    // This header and the next carry a real object type on purpose. A decoder that read the type
    // byte without looking at the descriptor type first would name them as integers.
    AcpiDescriptorHeader walk_state{nullptr, ACPI_DESC_TYPE_WALK, ACPI_TYPE_INTEGER};
    AcpiDescriptorHeader cached{nullptr, ACPI_DESC_TYPE_CACHED, ACPI_TYPE_INTEGER};

    EXPECT_STREQ(AcpiUtGetObjectTypeName(nullptr), "[NULL Object Descriptor]");
    EXPECT_STREQ(AcpiUtGetObjectTypeName(&thermal_zone), "Thermal");
    EXPECT_STREQ(AcpiUtGetObjectTypeName(&reference), "Reference");
    // The type byte of anything but a node or a live operand object means nothing.
    EXPECT_STREQ(AcpiUtGetObjectTypeName(&walk_state), "Invalid object");
    EXPECT_STREQ(AcpiUtGetObjectTypeName(&cached), "Invalid object");
}

// Each rejected argument fails just one test. The node has the reference type but is no operand
// object, the cached object is a complete reference apart from its descriptor type, and the
// integer is a live operand object of another type.
TEST(DecodeObjects, ReferenceNames)
{
    AcpiNsNode node = MakeNode("REF0", ACPI_TYPE_LOCAL_REFERENCE);
    AcpiOperandObject integer = MakeObject(ACPI_TYPE_INTEGER);
    AcpiOperandObject cached = MakeReference(ACPI_REFCLASS_LOCAL);
    cached.common.descriptor_type = ACPI_DESC_TYPE_CACHED;

    EXPECT_STREQ(AcpiUtGetReferenceName(nullptr), "NULL Object");
    EXPECT_STREQ(AcpiUtGetReferenceName(reinterpret_cast<AcpiOperandObject*>(&node)), "Not an Operand object");
    EXPECT_STREQ(AcpiUtGetReferenceName(&cached), "Not an Operand object");
    EXPECT_STREQ(AcpiUtGetReferenceName(&integer), "Not a Reference object");

    struct Case {
        uint8_t reference_class;
        const char* name;
    };
    const Case cases[] = {
        {ACPI_REFCLASS_LOCAL, "Local"},  {ACPI_REFCLASS_ARG, "Argument"},
        {ACPI_REFCLASS_TABLE, "DdbHandle"}, {ACPI_REFCLASS_NAME, "Named Object"},
        {ACPI_REFCLASS_DEBUG, "Debug"},  {7, "Unknown Reference class"},
        {0xFF, "Unknown Reference class"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reference_class);
        AcpiOperandObject reference = MakeReference(c.reference_class);
        EXPECT_STREQ(AcpiUtGetReferenceName(&reference), c.name);
    }
}

TEST(NodeName, SpecialArgumentsHaveFixedTexts)
{
    AcpiNsNode root = MakeNode("\\___", ACPI_TYPE_DEVICE);
    AcpiNsNode* saved_root = AcpiGbl_RootNode;
    // The root is recognised by comparing with this global, so the local node has to take its
    // place. The old pointer must go back before the test returns, or the global would point into
    // a dead stack frame; the checks in between are EXPECTs, which do not leave the function
    // early.
    AcpiGbl_RootNode = &root;
    AcpiOperandObject integer = MakeObject(ACPI_TYPE_INTEGER);

    EXPECT_STREQ(AcpiUtGetNodeName(nullptr), "NULL");
    // The expected text is exactly four characters, a quote, a backslash, a quote and a space, so
    // NameText can read it like a node name. ACPI_ROOT_OBJECT must give the same text as the real
    // root node.
    EXPECT_EQ(NameText(AcpiUtGetNodeName(&root)), "\"\\\" ");
    EXPECT_EQ(NameText(AcpiUtGetNodeName(ACPI_ROOT_OBJECT)), "\"\\\" ");
    EXPECT_STREQ(AcpiUtGetNodeName(&integer), "####");
    AcpiGbl_RootNode = saved_root;
}

TEST(NodeName, ReturnsTheNodesOwnCharacters)
{
    zgtest::CapturedOutput output;
    AcpiNsNode node = MakeNode("_SB_", ACPI_TYPE_DEVICE);
    const char* name = AcpiUtGetNodeName(&node);
    // This compares addresses, not text: the caller gets a pointer into the node, so the name
    // lives only as long as the node and shows later changes to it.
    EXPECT_EQ(name, node.name.ascii);
    EXPECT_EQ(NameText(name), "_SB_");
    EXPECT_EQ(output.Text(), "");
}

TEST(NodeName, BadCharactersAreRepairedInPlaceWithAWarning)
{
    struct Case {
        const char* before;  // four characters
        const char* after;
        // The first character is the lowest byte: "x_Y!" is 78 5F 59 21 in memory and so reads as
        // 0x21595F78.
        uint32_t value;      // the name as one 32-bit integer before repair
    };
    const Case cases[] = {
        {"x_Y!", "*_Y!", 0x21595F78},   // lower case
        {"A!B!", "A*B!", 0x21422141},   // '!' is valid only last
        {"!ABC", "*ABC", 0x43424121},
        {"-.\x01 ", "****", 0x20012E2D},
        {"\\ABC", "*ABC", 0x4342415C},  // a backslash is allowed in the root's name only
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.before);
        // MakeNode cannot be used here, because it needs an array of known size and c.before is
        // only a pointer.
        AcpiNsNode node{};
        node.descriptor_type = ACPI_DESC_TYPE_NAMED;
        std::memcpy(node.name.ascii, c.before, ACPI_NAMESEG_SIZE);

        zgtest::CapturedOutput output;
        EXPECT_EQ(NameText(AcpiUtGetNodeName(&node)), c.after);
        EXPECT_EQ(NameText(node.name.ascii), c.after);
        // Eight hexadecimal digits and the terminator.
        char value[9];
        std::snprintf(value, sizeof(value), "%08X", c.value);
        const std::string warning = output.Text();
        const std::string expected_start = std::string("ACPI Warning: Invalid character(s) in name (0x") + value +
                                           "), repaired: [" + c.after + "] (20190703/nsutils-";
        // Searching backwards from position 0 can match only at the very start, so this is a
        // prefix test. The end of the line is left open.
        EXPECT_EQ(warning.rfind(expected_start, 0), 0u) << warning;
        EXPECT_EQ(std::count(warning.begin(), warning.end(), '\n'), 1) << warning;

        // Repair is stable: a second fetch keeps the same characters.
        EXPECT_EQ(NameText(AcpiUtGetNodeName(&node)), c.after);
    }
}

TEST(NodeName, RepairLeavesValidNamesAndTheRootNameAlone)
{
    zgtest::CapturedOutput output;
    for (const char* name : {"ABC!", "_T_0", "\\___", "9999"}) {
        SCOPED_TRACE(name);
        // Repair writes into its argument, so it gets a writable copy instead of the string
        // literal.
        char segment[ACPI_NAMESEG_SIZE];
        std::memcpy(segment, name, ACPI_NAMESEG_SIZE);
        AcpiUtRepairName(segment);
        EXPECT_EQ(NameText(segment), name);
    }
    EXPECT_EQ(output.Text(), "");
}

TEST(NodeName, SlackModeRepairsWithoutAWarning)
{
    const bool saved_slack = AcpiGbl_EnableInterpreterSlack;
    AcpiGbl_EnableInterpreterSlack = true;
    zgtest::CapturedOutput output;
    char segment[ACPI_NAMESEG_SIZE] = {'a', 'B', 'C', 'D'};
    AcpiUtRepairName(segment);
    EXPECT_EQ(NameText(segment), "*BCD");
    EXPECT_EQ(output.Text().find("ACPI Warning"), std::string::npos);

    // The same text goes to debug output, and only when its level is on.
    AcpiDbgLevel = 0;
    // A fresh segment is needed for each call, since a repaired one holds no bad character and
    // would print nothing at any level.
    char quiet[ACPI_NAMESEG_SIZE] = {'a', 'B', 'C', 'D'};
    AcpiUtRepairName(quiet);
    EXPECT_EQ(output.Text(), "");
    AcpiDbgLevel = ACPI_LV_INFO;
    AcpiDbgLayer = 0xFFFFFFFF;
    char logged[ACPI_NAMESEG_SIZE] = {'a', 'B', 'C', 'D'};
    AcpiUtRepairName(logged);
    EXPECT_NE(output.Text().find("Invalid character(s) in name (0x44434261), repaired: [*BCD]"), std::string::npos)
        << output.Text();
    AcpiGbl_EnableInterpreterSlack = saved_slack;
}

// "!" is accepted in the last place only, so "ABC!" passes and "AB!C" fails. The root name is
// rejected here although AcpiUtRepairName leaves it alone.
TEST(NameSegment, ValidityFollowsPosition)
{
    struct Case {
        const char* name;
        bool valid;
    };
    // The last literal is split after \xC1 because A, B and C are hexadecimal digits too and would
    // otherwise be read as part of the escape.
    const Case cases[] = {
        {"_SB_", true}, {"PCI0", true}, {"ABC!", true}, {"AB!C", false},
        {"abcd", false}, {"\\___", false}, {"A B_", false}, {"\xC1" "ABC", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(AcpiUtValidNameseg(c.name), c.valid);
    }
}

}  // namespace
