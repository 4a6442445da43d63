/*
 * Checks the life of operand objects: creation by type, failure halfway through creation,
 * recognition by descriptor type, and the size an object needs in its external form. The fixture
 * provides an object environment and a leak check around each test, so every test has to drop the
 * references it creates. For the sizes, a table of closures builds one object per case, which the
 * loop measures and then releases.
 */
#include <cstring>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/utilities/utilities.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"

// Supplies the module name that reports carry for objects created here; the creation failure test
// searches the output for it.
ACPI_MODULE("utobject_test", ACPI_UTILITIES);

namespace {

// Members are destroyed in reverse order, so leaks_ goes first, while the object environment and
// the capture still stand. Reordering them changes that.
class OperandObjects : public ::testing::Test {
protected:
    zgtest::CapturedOutput capture_;
    zgtest::ObjectEnvironment environment_;
    zgtest::LeakCheck leaks_;
};

TEST_F(OperandObjects, TypedCreatorsBuildCompleteObjects)
{
    AcpiOperandObject* integer = AcpiUtCreateIntegerObject(0x1122334455667788);
    ASSERT_NE(integer, nullptr);
    EXPECT_EQ(integer->common.descriptor_type, ACPI_DESC_TYPE_OPERAND);
    EXPECT_EQ(integer->common.type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(integer->common.reference_count, 1);
    EXPECT_EQ(integer->integer.value, 0x1122334455667788u);

    AcpiOperandObject* string = AcpiUtCreateStringObject(5);
    ASSERT_NE(string, nullptr);
    EXPECT_EQ(string->string.length, 5u);
    // The bound is inclusive: a string of length 5 has a sixth byte for the terminator, and all of
    // them start as zero.
    for (int i = 0; i <= 5; i++) {
        EXPECT_EQ(string->string.pointer[i], 0) << i;
    }

    AcpiOperandObject* empty_buffer = AcpiUtCreateBufferObject(0);
    ASSERT_NE(empty_buffer, nullptr);
    EXPECT_EQ(empty_buffer->buffer.pointer, nullptr);
    // An empty buffer has no storage, so the flag is what tells it apart from a buffer whose data
    // has not been set up.
    EXPECT_TRUE(empty_buffer->common.flags & AOPOBJ_DATA_VALID);
    AcpiOperandObject* buffer = AcpiUtCreateBufferObject(3);
    ASSERT_NE(buffer, nullptr);
    ASSERT_NE(buffer->buffer.pointer, nullptr);
    EXPECT_EQ(buffer->buffer.length, 3u);

    AcpiOperandObject* package = AcpiUtCreatePackageObject(2);
    ASSERT_NE(package, nullptr);
    EXPECT_EQ(package->package.count, 2u);
    // Inclusive again: a package of 2 has a third slot, which stays null and ends the list.
    for (int i = 0; i <= 2; i++) {
        EXPECT_EQ(package->package.elements[i], nullptr);
    }

    // Objects of these types come with a second object linked through next_object, which has its
    // own reference count. The test removes the main object alone, so that removal must take the
    // linked one along.
    for (AcpiObjectType type : {ACPI_TYPE_REGION, ACPI_TYPE_BUFFER_FIELD, ACPI_TYPE_LOCAL_BANK_FIELD}) {
        AcpiOperandObject* object = AcpiUtCreateInternalObject(type);
        ASSERT_NE(object, nullptr);
        ASSERT_NE(object->common.next_object, nullptr) << type;
        EXPECT_EQ(object->common.next_object->common.type, ACPI_TYPE_LOCAL_EXTRA);
        EXPECT_EQ(object->common.next_object->common.reference_count, 1);
        AcpiUtRemoveReference(object);
    }
    AcpiOperandObject* device = AcpiUtCreateInternalObject(ACPI_TYPE_DEVICE);
    ASSERT_NE(device, nullptr);
    EXPECT_EQ(device->common.next_object, nullptr);

    for (AcpiOperandObject* object : {integer, string, empty_buffer, buffer, package, device}) {
        AcpiUtRemoveReference(object);
    }
}

TEST_F(OperandObjects, CreationFailureReportsAndLeavesNothing)
{
    // The string's text is the second allocation: the object is given back.
    ASSERT_EQ(AcpiOsPurgeCache(AcpiGbl_OperandCache), AE_OK);
    // With the cache purged, the object itself is allocation 1 and its text allocation 2. A cached
    // object would need no allocation and shift the count.
    AcpiOsTestFailAllocation(2);
    EXPECT_EQ(AcpiUtCreateStringObject(10), nullptr);
    // The object given back by the failed call lies in the cache again, and the next creation
    // would be served from there without reaching the allocator.
    ASSERT_EQ(AcpiOsPurgeCache(AcpiGbl_OperandCache), AE_OK);
    AcpiOsTestFailAllocation(1);
    EXPECT_EQ(AcpiUtCreateInternalObject(ACPI_TYPE_INTEGER), nullptr);
    const std::string output = capture_.Take();
    // Ten characters plus the terminator make 11.
    EXPECT_NE(output.find("Could not allocate size 11"), std::string::npos) << output;
    EXPECT_NE(output.find("Could not allocate an object descriptor"), std::string::npos) << output;
    // The report names the caller of the creation.
    EXPECT_NE(output.find("utobject_test"), std::string::npos) << output;

    ASSERT_EQ(AcpiOsPurgeCache(AcpiGbl_OperandCache), AE_OK);
    // For a region the second allocation is the linked extra object, so the failure arrives when
    // the main object already exists and must be undone.
    AcpiOsTestFailAllocation(2);
    EXPECT_EQ(AcpiUtCreateInternalObject(ACPI_TYPE_REGION), nullptr);
    AcpiOsTestFailAllocation(0);
}

TEST_F(OperandObjects, DescriptorTestTellsObjectsFromNodesAndCachedRecords)
{
    AcpiNsNode node{};
    node.descriptor_type = ACPI_DESC_TYPE_NAMED;
    AcpiOperandObject* object = AcpiUtCreateIntegerObject(1);
    EXPECT_TRUE(AcpiUtValidInternalObject(object));
    EXPECT_FALSE(AcpiUtValidInternalObject(&node));
    EXPECT_FALSE(AcpiUtValidInternalObject(nullptr));
    AcpiUtRemoveReference(object);
    // Now it lies in the cache.
    EXPECT_FALSE(AcpiUtValidInternalObject(object));

    // The node is a local variable and must not end up in the object cache. The delete call checks
    // the descriptor type first and reports what it was given.
    AcpiUtDeleteObjectDesc(reinterpret_cast<AcpiOperandObject*>(&node));
    EXPECT_NE(capture_.Take().find("is not an ACPI Operand object [Namespace Node]"), std::string::npos);
}

// The object is built inside the loop, not when the table is made, so it exists for its own case
// alone. The size is compared for AE_OK cases and ignored otherwise.
struct SizeCase {
    const char* name;
    std::function<AcpiOperandObject*()> build;
    AcpiStatus status;
    AcpiSize size;
};

AcpiOperandObject* MakeString(const char* text)
{
    AcpiOperandObject* object = AcpiUtCreateStringObject(std::strlen(text));
    // Copies no terminator, because the creator has already left a zero after the text.
    std::memcpy(object->string.pointer, text, std::strlen(text));
    return object;
}

AcpiNsNode* TestNode()
{
    // \ABCD.EFGH: parent links up to a node without parent (the root).
    static AcpiNsNode root{};
    static AcpiNsNode parent{};
    static AcpiNsNode child{};
    for (AcpiNsNode* node : {&root, &parent, &child}) {
        node->descriptor_type = ACPI_DESC_TYPE_NAMED;
        node->type = ACPI_TYPE_DEVICE;
    }
    std::memcpy(parent.name.ascii, "ABCD", 4);
    std::memcpy(child.name.ascii, "EFGH", 4);
    parent.parent = &root;
    child.parent = &parent;
    return &child;
}

TEST_F(OperandObjects, ExternalSizeFollowsTheObject)
{
    // The fixed part takes 24 bytes and data is added in steps of 8. A string counts its
    // terminator: "1234567" needs 8 bytes and gives 32, while "12345678" needs 9, rounded to 16,
    // and gives 40. A buffer has no terminator, so its 9 bytes also give 40.
    const SizeCase cases[] = {
        {"none", [] { return nullptr; }, AE_OK, 24},
        {"integer", [] { return AcpiUtCreateIntegerObject(7); }, AE_OK, 24},
        {"string abc", [] { return MakeString("abc"); }, AE_OK, 32},
        {"string of 7", [] { return MakeString("1234567"); }, AE_OK, 32},
        {"string of 8", [] { return MakeString("12345678"); }, AE_OK, 40},
        {"buffer of 9", [] { return AcpiUtCreateBufferObject(9); }, AE_OK, 40},
        {"empty buffer", [] { return AcpiUtCreateBufferObject(0); }, AE_OK, 24},
        {"processor", [] { return AcpiUtCreateInternalObject(ACPI_TYPE_PROCESSOR); }, AE_OK, 24},
        {"empty package", [] { return AcpiUtCreatePackageObject(0); }, AE_OK, 48},
        {"two integers and a string",
         [] {
             // The package itself takes 24, the integers 24 each and "x" with its rounded text 32,
             // which makes 104.
             AcpiOperandObject* package = AcpiUtCreatePackageObject(3);
             package->package.elements[0] = AcpiUtCreateIntegerObject(1);
             package->package.elements[1] = AcpiUtCreateIntegerObject(2);
             package->package.elements[2] = MakeString("x");
             return package;
         },
         AE_OK, 104},
        {"package of a package of an integer",
         [] {
             // Each level adds its own 24 bytes: outer package, inner package and integer make 72.
             // Releasing the outer package is also what frees the inner one.
             AcpiOperandObject* inner = AcpiUtCreatePackageObject(1);
             inner->package.elements[0] = AcpiUtCreateIntegerObject(1);
             AcpiOperandObject* outer = AcpiUtCreatePackageObject(1);
             outer->package.elements[0] = inner;
             return outer;
         },
         AE_OK, 72},
        {"named reference",
         [] {
             AcpiOperandObject* reference = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
             reference->reference.reference_class = ACPI_REFCLASS_NAME;
             reference->reference.node = TestNode();
             return reference;
         },
         AE_OK, 24 + 16},  // "\ABCD.EFGH" and its terminator: 11 bytes
        {"local reference",
         [] {
             AcpiOperandObject* reference = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
             reference->reference.reference_class = ACPI_REFCLASS_LOCAL;
             return reference;
         },
         AE_TYPE, 0},
        {"event", [] { return AcpiUtCreateInternalObject(ACPI_TYPE_EVENT); }, AE_TYPE, 0},
        {"package holding an event",
         [] {
             // Element 0 stays null, which is allowed in a package, so the error has to come from
             // the event and pass up through the whole package.
             AcpiOperandObject* package = AcpiUtCreatePackageObject(2);
             package->package.elements[1] = AcpiUtCreateInternalObject(ACPI_TYPE_EVENT);
             return package;
         },
         AE_TYPE, 0},
    };
    for (const SizeCase& test : cases) {
        SCOPED_TRACE(test.name);
        AcpiOperandObject* object = test.build();
        AcpiSize size = 0;
        EXPECT_EQ(AcpiUtGetObjectSize(object, &size), test.status);
        if (test.status == AE_OK) {
            EXPECT_EQ(size, test.size);
        }
        // Runs for the failed cases too, since measuring does not consume the object. For the
        // "none" case the pointer is null.
        AcpiUtRemoveReference(object);
    }
    const std::string output = capture_.Take();
    EXPECT_NE(output.find("unsupported Reference Class [Local]"), std::string::npos) << output;
    EXPECT_NE(output.find("unsupported type [Event] 0x7"), std::string::npos) << output;
}

TEST_F(OperandObjects, ExternalSizeRefusesANode)
{
    // Nodes and operand objects share pointers in places, so the size call must check the
    // descriptor type before it reads object fields. The report uses the node's own four-character
    // name, not its full path.
    AcpiNsNode* node = TestNode();
    AcpiSize size = 0;
    EXPECT_EQ(AcpiUtGetObjectSize(reinterpret_cast<AcpiOperandObject*>(node), &size), AE_AML_INTERNAL);
    EXPECT_NE(capture_.Take().find("Received a namespace node [EFGH]"), std::string::npos);
}

}  // namespace
