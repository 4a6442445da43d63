/*
 * Tests copying of ACPI objects between the internal operand form and the external form, a single
 * block with pointers into itself, and from one internal object to another. ToExternal goes
 * through the size, buffer and copy steps, SameValue compares internal trees, and InsideBlock
 * checks the pointers of an external one. Further tests fail every allocation of a copy in turn
 * and run a package nested 100,000 levels deep on a small stack. Objects are reference counted, so
 * each test releases what it builds.
 */
#include <pthread.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "acpi/include/external.h"
#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"
#include "tests/support/leak_check.h"

ACPI_MODULE("utcopy_test", ACPI_UTILITIES);

namespace {

// Members are built in this order and destroyed in reverse, so leaks_ starts once the environment
// exists and ends before the environment goes.
class ObjectCopies : public ::testing::Test {
protected:
    zgtest::CapturedOutput capture_;
    zgtest::ObjectEnvironment environment_;
    zgtest::LeakCheck leaks_;
};

// Copies the characters only; the terminator has to come from AcpiUtCreateStringObject, and
// SameValue compares it too. Like the other Make helpers it expects creation to succeed, so call
// it while no allocation failure is armed.
AcpiOperandObject* MakeString(const char* text)
{
    AcpiOperandObject* object = AcpiUtCreateStringObject(std::strlen(text));
    std::memcpy(object->string.pointer, text, std::strlen(text));
    return object;
}

// Byte i holds 0xA0 + i, so every position in a short buffer has its own value; byte 8 of a 9-byte
// buffer is 0xA8. With length 0 the data pointer is not touched.
AcpiOperandObject* MakeBuffer(uint32_t length)
{
    AcpiOperandObject* object = AcpiUtCreateBufferObject(length);
    for (uint32_t i = 0; i < length; i++) {
        object->buffer.pointer[i] = static_cast<uint8_t>(0xA0 + i);
    }
    return object;
}

// The package takes over the caller's reference to each element, so removing the package releases
// them too. A null argument leaves that element empty.
AcpiOperandObject* MakePackage(std::initializer_list<AcpiOperandObject*> elements)
{
    AcpiOperandObject* package = AcpiUtCreatePackageObject(static_cast<uint32_t>(elements.size()));
    uint32_t i = 0;
    for (AcpiOperandObject* element : elements) {
        package->package.elements[i++] = element;
    }
    return package;
}

// The nodes are static, so every call returns the same address and tests can compare handles with
// TestNode(). Nothing has to be released.
AcpiNsNode* TestNode()
{
    static AcpiNsNode root{};
    static AcpiNsNode node{};
    root.descriptor_type = ACPI_DESC_TYPE_NAMED;
    node.descriptor_type = ACPI_DESC_TYPE_NAMED;
    node.type = ACPI_TYPE_THERMAL;
    std::memcpy(node.name.ascii, "TZ00", 4);
    node.parent = &root;
    return &node;
}

// Size, buffer and copy, the way the evaluation interface returns a result.
AcpiStatus ToExternal(AcpiOperandObject* object, AcpiBuffer* buffer)
{
    // The order is fixed: the buffer can be checked or allocated only once the size is known, and
    // a buffer that does not fit ends the sequence before anything is copied.
    AcpiSize size = 0;
    AcpiStatus status = AcpiUtGetObjectSize(object, &size);
    if (AcpiFailure(status)) {
        return status;
    }
    status = AcpiUtInitializeBuffer(buffer, size);
    if (AcpiFailure(status)) {
        return status;
    }
    return AcpiUtCopyIobjectToEobject(object, buffer);
}

// Internal objects that carry the same value; the test's own recursion is fine.
::testing::AssertionResult SameValue(const AcpiOperandObject* left, const AcpiOperandObject* right)
{
    // Two empty package elements are equal; an empty one against an object is a difference.
    if (!left || !right) {
        if (left == right) {
            return ::testing::AssertionSuccess();
        }
        return ::testing::AssertionFailure() << "one side is empty";
    }
    if (left->common.type != right->common.type) {
        return ::testing::AssertionFailure() << "type " << int(left->common.type) << " vs " << int(right->common.type);
    }
    switch (left->common.type) {
    case ACPI_TYPE_INTEGER:
        if (left->integer.value != right->integer.value) {
            return ::testing::AssertionFailure() << "integer value";
        }
        break;
    case ACPI_TYPE_STRING:
        // Comparing length + 1 bytes includes the terminator, so a copy that lost it is noticed.
        if (left->string.length != right->string.length ||
            std::memcmp(left->string.pointer, right->string.pointer, left->string.length + 1) != 0) {
            return ::testing::AssertionFailure() << "string text";
        }
        break;
    case ACPI_TYPE_BUFFER:
        // An empty buffer may have a null data pointer, so memcmp is called only when there are
        // bytes to compare.
        if (left->buffer.length != right->buffer.length ||
            (left->buffer.length &&
             std::memcmp(left->buffer.pointer, right->buffer.pointer, left->buffer.length) != 0)) {
            return ::testing::AssertionFailure() << "buffer data";
        }
        break;
    case ACPI_TYPE_PACKAGE:
        if (left->package.count != right->package.count) {
            return ::testing::AssertionFailure() << "package count";
        }
        for (uint32_t i = 0; i < left->package.count; i++) {
            ::testing::AssertionResult element = SameValue(left->package.elements[i], right->package.elements[i]);
            if (!element) {
                return element << " at element " << i;
            }
        }
        break;
    // Other types are equal once their type matches. References in particular are not followed, so
    // tests that care about a target check it themselves.
    default:
        break;
    }
    return ::testing::AssertionSuccess();
}

// Every pointer of an external tree lies inside [block, block + length).
::testing::AssertionResult InsideBlock(const AcpiBuffer& buffer)
{
    // Walks the tree with a list of pending objects. Each object is checked to lie inside the
    // block before its type or pointers are read, so a bad element pointer is reported and not
    // followed.
    const auto* begin = static_cast<const uint8_t*>(buffer.pointer);
    const uint8_t* end = begin + buffer.length;
    auto inside = [&](const void* pointer, size_t size) {
        const auto* at = static_cast<const uint8_t*>(pointer);
        return at >= begin && at + size <= end;
    };
    std::vector<const AcpiObject*> pending{static_cast<const AcpiObject*>(buffer.pointer)};
    while (!pending.empty()) {
        const AcpiObject* object = pending.back();
        pending.pop_back();
        if (!inside(object, sizeof(AcpiObject))) {
            return ::testing::AssertionFailure() << "object outside the block";
        }
        // The terminator must fit in the block as well, hence length + 1.
        if (object->type == ACPI_TYPE_STRING && !inside(object->string.pointer, object->string.length + 1)) {
            return ::testing::AssertionFailure() << "text outside the block";
        }
        // Empty buffers are left out because no data belongs to their pointer.
        if (object->type == ACPI_TYPE_BUFFER && object->buffer.length &&
            !inside(object->buffer.pointer, object->buffer.length)) {
            return ::testing::AssertionFailure() << "data outside the block";
        }
        if (object->type == ACPI_TYPE_PACKAGE) {
            for (uint32_t i = 0; i < object->package.count; i++) {
                pending.push_back(&object->package.elements[i]);
            }
        }
    }
    return ::testing::AssertionSuccess();
}

// One case for the loop below. Each build call makes a new object that the loop owns and releases.
struct RoundTrip {
    const char* name;
    std::function<AcpiOperandObject*()> build;
    std::function<void(const AcpiObject&)> check_external;
    AcpiStatus back_status;  // of the conversion back to an operand object
};

TEST_F(ObjectCopies, RoundTripsThroughTheExternalForm)
{
    // Processor and power resource objects can be reported outward but not converted back, so
    // their last step is expected to give AE_SUPPORT. In the mixed package the null element shows
    // up outside as an entry of type ACPI_TYPE_ANY.
    const RoundTrip cases[] = {
        {"integer", [] { return AcpiUtCreateIntegerObject(0xDEADBEEFCAFEF00D); },
         [](const AcpiObject& e) {
             EXPECT_EQ(e.type, ACPI_TYPE_INTEGER);
             EXPECT_EQ(e.integer.value, 0xDEADBEEFCAFEF00Du);
         },
         AE_OK},
        {"string", [] { return MakeString("thermal"); },
         [](const AcpiObject& e) {
             EXPECT_EQ(e.type, ACPI_TYPE_STRING);
             EXPECT_EQ(e.string.length, 7u);
             EXPECT_STREQ(e.string.pointer, "thermal");
         },
         AE_OK},
        {"empty string", [] { return MakeString(""); },
         [](const AcpiObject& e) {
             EXPECT_EQ(e.string.length, 0u);
             EXPECT_STREQ(e.string.pointer, "");
         },
         AE_OK},
        {"buffer", [] { return MakeBuffer(9); },
         [](const AcpiObject& e) {
             EXPECT_EQ(e.type, ACPI_TYPE_BUFFER);
             ASSERT_EQ(e.buffer.length, 9u);
             EXPECT_EQ(e.buffer.pointer[8], 0xA8);
         },
         AE_OK},
        {"empty buffer", [] { return MakeBuffer(0); },
         [](const AcpiObject& e) { EXPECT_EQ(e.buffer.length, 0u); }, AE_OK},
        {"empty package", [] { return MakePackage({}); },
         [](const AcpiObject& e) {
             EXPECT_EQ(e.type, ACPI_TYPE_PACKAGE);
             EXPECT_EQ(e.package.count, 0u);
         },
         AE_OK},
        {"mixed package",
         [] {
             return MakePackage({AcpiUtCreateIntegerObject(1), MakeString("ab"), nullptr, MakeBuffer(3),
                                 MakePackage({MakeString("inner"), AcpiUtCreateIntegerObject(2)})});
         },
         [](const AcpiObject& e) {
             ASSERT_EQ(e.package.count, 5u);
             EXPECT_EQ(e.package.elements[2].type, ACPI_TYPE_ANY);
             EXPECT_STREQ(e.package.elements[4].package.elements[0].string.pointer, "inner");
         },
         AE_OK},
        {"named reference",
         [] {
             AcpiOperandObject* reference = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
             reference->reference.reference_class = ACPI_REFCLASS_NAME;
             reference->reference.node = TestNode();
             return reference;
         },
         [](const AcpiObject& e) {
             EXPECT_EQ(e.type, ACPI_TYPE_LOCAL_REFERENCE);
             EXPECT_EQ(e.reference.actual_type, ACPI_TYPE_THERMAL);
             EXPECT_EQ(e.reference.handle, TestNode());
         },
         AE_OK},
        {"processor",
         [] {
             AcpiOperandObject* processor = AcpiUtCreateInternalObject(ACPI_TYPE_PROCESSOR);
             processor->processor.proc_id = 3;
             processor->processor.address = 0x410;
             processor->processor.length = 6;
             return processor;
         },
         [](const AcpiObject& e) {
             EXPECT_EQ(e.processor.proc_id, 3u);
             EXPECT_EQ(e.processor.pblk_address, 0x410u);
             EXPECT_EQ(e.processor.pblk_length, 6u);
         },
         AE_SUPPORT},
        {"power resource",
         [] {
             AcpiOperandObject* power = AcpiUtCreateInternalObject(ACPI_TYPE_POWER);
             power->power_resource.system_level = 5;
             power->power_resource.resource_order = 9;
             return power;
         },
         [](const AcpiObject& e) {
             EXPECT_EQ(e.power_resource.system_level, 5u);
             EXPECT_EQ(e.power_resource.resource_order, 9u);
         },
         AE_SUPPORT},
    };

    for (const RoundTrip& test : cases) {
        SCOPED_TRACE(test.name);
        AcpiOperandObject* original = test.build();
        // This length value asks for a tracked block, which must go back through ACPI_FREE.
        AcpiBuffer buffer{ACPI_ALLOCATE_LOCAL_BUFFER, nullptr};
        ASSERT_EQ(ToExternal(original, &buffer), AE_OK);
        EXPECT_TRUE(InsideBlock(buffer));
        const AcpiObject& external = *static_cast<AcpiObject*>(buffer.pointer);
        test.check_external(external);

        AcpiOperandObject* back = nullptr;
        EXPECT_EQ(AcpiUtCopyEobjectToIobject(&external, &back), test.back_status);
        if (test.back_status == AE_OK) {
            // A reference does not come back as it left: the class changes from NAME to REFOF and
            // the node moves to reference.object. SameValue would look at the type alone, so the
            // fields are checked here.
            if (original->common.type == ACPI_TYPE_LOCAL_REFERENCE) {
                ASSERT_NE(back, nullptr);
                EXPECT_EQ(back->reference.reference_class, ACPI_REFCLASS_REFOF);
                EXPECT_EQ(back->reference.object, TestNode());
            } else {
                EXPECT_TRUE(SameValue(original, back));
            }
            EXPECT_EQ(back->common.reference_count, 1);
        }
        ACPI_FREE(buffer.pointer);
        // After a conversion that gave AE_SUPPORT back can still be null, and it is passed on as
        // it is.
        AcpiUtRemoveReference(back);
        AcpiUtRemoveReference(original);
    }
}

TEST_F(ObjectCopies, ExternalBlockLayout)
{
    uint8_t block[256];
    AcpiBuffer buffer{sizeof(block), block};
    // A view of the start of the block, where the top object is always written; it shows whichever
    // object was copied last.
    auto* base = reinterpret_cast<AcpiObject*>(block);

    AcpiOperandObject* text = MakeString("abc");
    ASSERT_EQ(ToExternal(text, &buffer), AE_OK);
    // The top object takes 24 bytes, and the 4 bytes of "abc" with its terminator are rounded up
    // to 8: 24 + 8 = 32.
    EXPECT_EQ(buffer.length, 32u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(base->string.pointer), block + 24);
    EXPECT_EQ(std::memcmp(block + 24, "abc\0", 4), 0);
    AcpiUtRemoveReference(text);

    // ToExternal replaces the length with the size it used, so the full capacity has to be set
    // again before each copy.
    buffer = {sizeof(block), block};
    AcpiOperandObject* data = MakeBuffer(9);
    ASSERT_EQ(ToExternal(data, &buffer), AE_OK);
    // Nine data bytes are rounded up to 16.
    EXPECT_EQ(buffer.length, 24u + 16u);
    AcpiUtRemoveReference(data);

    buffer = {sizeof(block), block};
    AcpiOperandObject* package = MakePackage({AcpiUtCreateIntegerObject(1), AcpiUtCreateIntegerObject(2), MakeString("z")});
    ASSERT_EQ(ToExternal(package, &buffer), AE_OK);
    // The package object, three element slots and the rounded text: 24 + 3 * 24 + 8 = 104.
    EXPECT_EQ(buffer.length, 104u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(base->package.elements), block + 24);
    // Texts follow the whole element array, which ends at 24 + 72 = 96.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(base->package.elements[2].string.pointer), block + 96);
    EXPECT_EQ(base->package.elements[1].integer.value, 2u);
    AcpiUtRemoveReference(package);

    buffer = {sizeof(block), block};
    AcpiOperandObject* nested = MakePackage({MakePackage({AcpiUtCreateIntegerObject(7)})});
    ASSERT_EQ(ToExternal(nested, &buffer), AE_OK);
    // The outer object, its one slot holding the inner package object, and the inner package's
    // slot: 3 * 24 = 72.
    EXPECT_EQ(buffer.length, 72u);
    const AcpiObject& slot = base->package.elements[0];
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(&slot), block + 24);
    EXPECT_EQ(slot.type, ACPI_TYPE_PACKAGE);
    EXPECT_EQ(slot.package.count, 1u);
    // The inner element array starts right behind the outer one, at 24 + 24.
    EXPECT_EQ(reinterpret_cast<uint8_t*>(slot.package.elements), block + 48);
    EXPECT_EQ(slot.package.elements[0].integer.value, 7u);
    AcpiUtRemoveReference(nested);
}

TEST_F(ObjectCopies, SizeMatchesTheBlockWritten)
{
    // Data areas in depth-first order: strings and buffers of every rounding case, empty nested packages.
    AcpiOperandObject* tree = MakePackage(
        {MakeString("1234567"), MakeString("12345678"), MakeBuffer(0), MakeBuffer(1), MakeBuffer(8),
         MakePackage({}), MakePackage({MakeBuffer(17), nullptr, MakePackage({MakeString("deep")})}),
         AcpiUtCreateIntegerObject(3)});
    // The tree hits the edges of rounding: "1234567" with its terminator fills 8 bytes exactly,
    // while "12345678" needs 9 and takes 16.
    AcpiSize size = 0;
    ASSERT_EQ(AcpiUtGetObjectSize(tree, &size), AE_OK);
    // One byte of room more than needed, filled with a guard pattern.
    std::vector<uint8_t> block(size + 64, 0xEE);
    // The buffer admits only size bytes. The 64 behind them are there to show an overrun, and must
    // still read 0xEE afterwards.
    AcpiBuffer buffer{size, block.data()};
    ASSERT_EQ(AcpiUtInitializeBuffer(&buffer, size), AE_OK);
    ASSERT_EQ(AcpiUtCopyIobjectToEobject(tree, &buffer), AE_OK);
    // The empty nested package reserves its slot but writes no element.
    EXPECT_EQ(buffer.length, size - 24);
    EXPECT_TRUE(InsideBlock(buffer));
    for (size_t i = size; i < block.size(); i++) {
        ASSERT_EQ(block[i], 0xEE) << "written past the computed size at " << i;
    }
    AcpiOperandObject* back = nullptr;
    // Reading the block back proves that its contents are right as well as its length.
    ASSERT_EQ(AcpiUtCopyEobjectToIobject(static_cast<AcpiObject*>(buffer.pointer), &back), AE_OK);
    EXPECT_TRUE(SameValue(tree, back));
    AcpiUtRemoveReference(back);
    AcpiUtRemoveReference(tree);
}

TEST_F(ObjectCopies, CallerBufferModes)
{
    AcpiOperandObject* package = MakePackage({MakeString("mode"), AcpiUtCreateIntegerObject(4)});
    AcpiSize needed = 0;
    // 24 for the package, 48 for two slots and 8 for "mode" with its terminator make 80 bytes.
    ASSERT_EQ(AcpiUtGetObjectSize(package, &needed), AE_OK);

    // No buffer: only the length comes back.
    AcpiBuffer buffer{ACPI_NO_BUFFER, nullptr};
    EXPECT_EQ(ToExternal(package, &buffer), AE_BUFFER_OVERFLOW);
    EXPECT_EQ(buffer.length, needed);

    // Too small: the same, and the caller's memory is left alone.
    std::vector<uint8_t> memory(needed, 0x77);
    // One byte short is the closest a buffer can come to fitting and still be refused.
    buffer = {needed - 1, memory.data()};
    EXPECT_EQ(ToExternal(package, &buffer), AE_BUFFER_OVERFLOW);
    EXPECT_EQ(buffer.length, needed);
    EXPECT_EQ(memory[0], 0x77);

    // The caller's memory of the length learned above.
    buffer = {needed, memory.data()};
    ASSERT_EQ(ToExternal(package, &buffer), AE_OK);
    EXPECT_STREQ(static_cast<AcpiObject*>(buffer.pointer)->package.elements[0].string.pointer, "mode");

    // A caller's null pointer with a usable length.
    buffer = {needed, nullptr};
    // A sufficient length does not help when there is no memory behind it, so the pointer must be
    // checked too.
    EXPECT_EQ(AcpiUtInitializeBuffer(&buffer, needed), AE_NO_MEMORY);

    // Allocated for the caller: untracked, freed with AcpiOsFree.
    buffer = {ACPI_ALLOCATE_BUFFER, nullptr};
    {
        // Limited to this scope to watch the one call: a block handed to an outside caller must
        // not be counted as the library's own.
        zgtest::LeakCheck untracked;
        ASSERT_EQ(ToExternal(package, &buffer), AE_OK);
    }
    EXPECT_EQ(static_cast<AcpiObject*>(buffer.pointer)->package.elements[1].integer.value, 4u);
    AcpiOsFree(buffer.pointer);

    // Allocated locally: a tracked block.
    buffer = {ACPI_ALLOCATE_LOCAL_BUFFER, nullptr};
    {
        zgtest::LeakCheck tracked;
        ASSERT_EQ(ToExternal(package, &buffer), AE_OK);
        // The whole result is a single block whatever the number of objects in it, so exactly one
        // entry is outstanding until ACPI_FREE.
        EXPECT_EQ(tracked.Leaks().size(), 1u);
        ACPI_FREE(buffer.pointer);
    }
    AcpiUtRemoveReference(package);
}

TEST_F(ObjectCopies, ReferencesOtherThanNamedHaveNoExternalForm)
{
    // These calls skip ToExternal and go straight to the copy, so that its own type check is
    // tested and not the size calculation before it.
    uint8_t block[48] = {};
    AcpiOperandObject* reference = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
    reference->reference.reference_class = ACPI_REFCLASS_DEBUG;
    AcpiBuffer buffer{sizeof(block), block};
    EXPECT_EQ(AcpiUtCopyIobjectToEobject(reference, &buffer), AE_TYPE);
    AcpiOperandObject* mutex = AcpiUtCreateInternalObject(ACPI_TYPE_MUTEX);
    buffer = {sizeof(block), block};
    // The two refusals differ: a reference of the wrong class gives AE_TYPE, a type with no
    // external form at all gives AE_SUPPORT and an error message.
    EXPECT_EQ(AcpiUtCopyIobjectToEobject(mutex, &buffer), AE_SUPPORT);
    EXPECT_NE(capture_.Take().find("Unsupported object type, cannot convert to external object: Mutex"),
              std::string::npos);
    AcpiUtRemoveReference(reference);
    AcpiUtRemoveReference(mutex);
}

TEST_F(ObjectCopies, ExternalArgumentsAreCopiedNotReferenced)
{
    // A caller's text without a terminator: only its length is read.
    char text[3] = {'a', 'b', 'c'};
    uint8_t bytes[2] = {1, 2};
    AcpiObject elements[4] = {};
    elements[0].string = {ACPI_TYPE_STRING, 3, text};
    elements[1].buffer = {ACPI_TYPE_BUFFER, 2, bytes};
    elements[2].type = ACPI_TYPE_ANY;
    elements[3].integer = {ACPI_TYPE_INTEGER, 9};
    AcpiObject package{};
    package.package = {ACPI_TYPE_PACKAGE, 4, elements};

    AcpiOperandObject* internal = nullptr;
    ASSERT_EQ(AcpiUtCopyEobjectToIobject(&package, &internal), AE_OK);
    // Only objects marked as valid count as evaluated, so the conversion has to set the flag on
    // the package and on the buffer inside it.
    EXPECT_TRUE(internal->common.flags & AOPOBJ_DATA_VALID);
    AcpiOperandObject* string = internal->package.elements[0];
    EXPECT_EQ(string->string.length, 3u);
    EXPECT_STREQ(string->string.pointer, "abc");
    // The internal object needs its own storage because the caller's array may go away as soon as
    // the call returns.
    EXPECT_NE(string->string.pointer, text);
    AcpiOperandObject* buffer = internal->package.elements[1];
    EXPECT_NE(buffer->buffer.pointer, bytes);
    EXPECT_TRUE(buffer->common.flags & AOPOBJ_DATA_VALID);
    // The reverse of the outward rule: an entry of type ACPI_TYPE_ANY becomes an empty element.
    EXPECT_EQ(internal->package.elements[2], nullptr);
    EXPECT_EQ(internal->package.elements[3]->integer.value, 9u);
    // Released before the failing call, as the leak check at the end would otherwise report this
    // package.
    AcpiUtRemoveReference(internal);

    // An element without an internal form fails the whole package and leaves nothing.
    elements[2].type = ACPI_TYPE_EVENT;
    // Reset so that a null afterwards shows the failing call published no partial result.
    internal = nullptr;
    // The string and the buffer convert and the event does not, so whatever was built for the
    // first two must be released again.
    EXPECT_EQ(AcpiUtCopyEobjectToIobject(&package, &internal), AE_SUPPORT);
    EXPECT_EQ(internal, nullptr);
    EXPECT_NE(capture_.Take().find("Unsupported object type, cannot convert to internal object: Event"),
              std::string::npos);
    EXPECT_TRUE(leaks_.Leaks().empty());
}

TEST_F(ObjectCopies, DeepCopyOwnsItsData)
{
    // Created with a reference count of 1, the base for the counts checked below.
    AcpiOperandObject* target = MakeBuffer(4);
    AcpiOperandObject* index = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
    index->reference.reference_class = ACPI_REFCLASS_INDEX;
    index->reference.target_type = ACPI_TYPE_BUFFER_FIELD;
    index->reference.object = target;  // the hold taken at creation is the test's own
    AcpiOperandObject* constant_text = AcpiUtCreateInternalObject(ACPI_TYPE_STRING);
    static char table_text[] = "IN TABLE";
    constant_text->string.pointer = table_text;
    constant_text->string.length = 8;
    // This flag says that the object does not own its text, so deleting the object must not free
    // table_text.
    constant_text->common.flags = AOPOBJ_STATIC_POINTER;
    AcpiOperandObject* source = MakePackage({MakeString("abc"), nullptr, MakeBuffer(0), index, constant_text});
    // Set to this single flag so that the copy's flags can be compared exactly.
    source->common.flags = AOPOBJ_DATA_VALID;

    AcpiOperandObject* copy = nullptr;
    ASSERT_EQ(AcpiUtCopyIobjectToIobject(source, &copy, nullptr), AE_OK);
    EXPECT_TRUE(SameValue(source, copy));
    EXPECT_EQ(copy->common.reference_count, 1);
    EXPECT_EQ(copy->common.flags, AOPOBJ_DATA_VALID);
    // Equal text at a different address is what separates a deep copy from a shared element.
    EXPECT_NE(copy->package.elements[0]->string.pointer, source->package.elements[0]->string.pointer);
    EXPECT_EQ(copy->package.elements[1], nullptr);
    // An empty buffer is copied without allocating storage for it.
    EXPECT_EQ(copy->package.elements[2]->buffer.pointer, nullptr);
    EXPECT_EQ(target->common.reference_count, 2);  // the copied Index holds it too
    // Text that pointed into a table is owned by the copy.
    AcpiOperandObject* owned_text = copy->package.elements[4];
    EXPECT_NE(owned_text->string.pointer, table_text);
    // If the copy kept the flag, its own text would never be freed.
    EXPECT_EQ(owned_text->common.flags & AOPOBJ_STATIC_POINTER, 0);
    EXPECT_STREQ(owned_text->string.pointer, "IN TABLE");

    // Deleting the copy must also give back the hold its Index took on the target.
    AcpiUtRemoveReference(copy);
    EXPECT_EQ(target->common.reference_count, 1);
    AcpiUtRemoveReference(source);
    AcpiUtRemoveReference(target);
}

TEST_F(ObjectCopies, DeepCopyOfSynchronizationObjectsMakesNewSemaphores)
{
    AcpiOperandObject* mutex = AcpiUtCreateInternalObject(ACPI_TYPE_MUTEX);
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 1, &mutex->mutex.os_mutex), AE_OK);
    mutex->mutex.sync_level = 7;
    AcpiOperandObject* copy = nullptr;
    ASSERT_EQ(AcpiUtCopyIobjectToIobject(mutex, &copy, nullptr), AE_OK);
    // Plain fields are carried over unchanged; only the operating system object is made anew.
    EXPECT_EQ(copy->mutex.sync_level, 7);
    ASSERT_NE(copy->mutex.os_mutex, nullptr);
    // A shared semaphore would be destroyed with whichever mutex object is deleted first, while
    // the other still points to it.
    EXPECT_NE(copy->mutex.os_mutex, mutex->mutex.os_mutex);
    AcpiUtRemoveReference(copy);
    AcpiUtRemoveReference(mutex);
}

// Every allocation of a copy fails in turn; each failure must leave nothing
// behind.  The copy disarms the hook before it cleans up after itself.
template <typename Copy>
void FailEachAllocation(const char* what, Copy copy)
{
    SCOPED_TRACE(what);
    // Counts up until the failure lies beyond the last allocation the copy makes. A copy with 7
    // allocations fails for nth 1 to 7 and succeeds at 8, which ends the loop.
    for (uint32_t nth = 1;; nth++) {
        ASSERT_LT(nth, 500u) << "the copy never succeeded";
        // With the cache empty, every object comes from the allocator and can fail.
        ASSERT_EQ(AcpiOsPurgeCache(AcpiGbl_OperandCache), AE_OK);
        // Taken after the purge, because the purge itself releases tracked blocks and would shift
        // the baseline.
        zgtest::LeakCheck leaks;
        AcpiOsTestFailAllocation(nth);
        const AcpiStatus status = copy();
        // Disarms the hook again in case the callback returned without doing so; the checks below
        // must not run into a failure.
        AcpiOsTestFailAllocation(0);
        if (status == AE_OK) {
            break;
        }
        EXPECT_EQ(status, AE_NO_MEMORY) << nth;
        EXPECT_TRUE(leaks.Leaks().empty()) << "after failing allocation " << nth;
    }
}

TEST_F(ObjectCopies, AllocationFailureAnywhereLeavesNothingBehind)
{
    AcpiOperandObject* target = MakeBuffer(3);
    AcpiOperandObject* index = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_REFERENCE);
    index->reference.reference_class = ACPI_REFCLASS_INDEX;
    index->reference.object = target;
    // Mixes strings, buffers, an empty element, two levels of nesting and an Index, so that
    // failures strike at different stages of a half-built tree.
    AcpiOperandObject* source = MakePackage(
        {MakeString("abc"), MakeBuffer(5), MakePackage({MakeString("x"), nullptr, MakePackage({MakeBuffer(2)})}),
         index, AcpiUtCreateIntegerObject(2)});

    FailEachAllocation("internal copy", [&] {
        AcpiOperandObject* copy = nullptr;
        const AcpiStatus status = AcpiUtCopyIobjectToIobject(source, &copy, nullptr);
        // Disarmed before the comparison and the release, so that the armed failure can hit the
        // copy alone.
        AcpiOsTestFailAllocation(0);
        if (status == AE_OK) {
            EXPECT_TRUE(SameValue(source, copy));
            AcpiUtRemoveReference(copy);
        }
        return status;
    });
    // Each failed attempt may already have taken a hold on the shared target; a count still at 1
    // shows that all of them were returned.
    EXPECT_EQ(target->common.reference_count, 1);
    EXPECT_EQ(source->common.reference_count, 1);
    EXPECT_EQ(source->package.elements[2]->common.reference_count, 1);

    // The external form keeps only data types.
    source->package.elements[3] = nullptr;
    // Cleared first so that deleting the Index leaves the target alone; its one reference is
    // released at the end of the test.
    index->reference.object = nullptr;
    AcpiUtRemoveReference(index);
    FailEachAllocation("external copy", [&] {
        AcpiBuffer buffer{ACPI_ALLOCATE_LOCAL_BUFFER, nullptr};
        const AcpiStatus status = ToExternal(source, &buffer);
        AcpiOsTestFailAllocation(0);
        // The pointer decides, not the status, so a block is freed here whenever one was handed
        // out.
        if (buffer.pointer) {
            ACPI_FREE(buffer.pointer);
        }
        return status;
    });

    // Made once with no failure armed, so only the way back is exercised below.
    AcpiBuffer external{ACPI_ALLOCATE_LOCAL_BUFFER, nullptr};
    ASSERT_EQ(ToExternal(source, &external), AE_OK);
    FailEachAllocation("copy back", [&] {
        AcpiOperandObject* back = nullptr;
        const AcpiStatus status = AcpiUtCopyEobjectToIobject(static_cast<AcpiObject*>(external.pointer), &back);
        AcpiOsTestFailAllocation(0);
        if (status == AE_OK) {
            EXPECT_TRUE(SameValue(source, back));
            AcpiUtRemoveReference(back);
        } else {
            // A failed conversion must not leave the caller a pointer to a partly built tree.
            EXPECT_EQ(back, nullptr);
        }
        return status;
    });
    ACPI_FREE(external.pointer);
    AcpiUtRemoveReference(source);
    AcpiUtRemoveReference(target);
}

// Everything a 100,000-deep package goes through, run on a thread whose
// stack would overflow at the first recursion per level.
struct DeepRun {
    // Every status starts as AE_ERROR, so a step the thread did not reach shows up as a failure.
    // The thread only records its results, and the test checks them after joining it.
    AcpiStatus create = AE_ERROR;
    AcpiStatus size = AE_ERROR;
    AcpiStatus external = AE_ERROR;
    AcpiStatus internal_copy = AE_ERROR;
    AcpiStatus back = AE_ERROR;
    AcpiSize external_size = 0;
    AcpiSize written = 0;
    uint64_t innermost_value = 0;
    bool copies_agree = false;
};

// On the 256 KiB stack set below this leaves about 2.6 bytes per level (262144 / 100000), far less
// than any stack frame.
constexpr uint32_t kDepth = 100000;

// Follows element 0 in a loop to stay within the small stack. Every package on the way needs a
// first element, and the chain must end in an integer.
uint64_t InnermostValue(const AcpiOperandObject* package)
{
    while (package->common.type == ACPI_TYPE_PACKAGE) {
        package = package->package.elements[0];
    }
    return package->integer.value;
}

void* RunDeepPackage(void* argument)
{
    auto* run = static_cast<DeepRun*>(argument);
    AcpiOperandObject* package = AcpiUtCreateIntegerObject(42);
    // Builds from the inside out, which needs no recursion: each new package takes over the
    // reference to the one made before it.
    for (uint32_t level = 0; level < kDepth && package; level++) {
        AcpiOperandObject* outer = AcpiUtCreatePackageObject(1);
        // Giving up releases the levels built so far and leaves create at AE_ERROR, which the test
        // reports first.
        if (!outer) {
            AcpiUtRemoveReference(package);
            return nullptr;
        }
        outer->package.elements[0] = package;
        package = outer;
    }
    run->create = AE_OK;
    run->size = AcpiUtGetObjectSize(package, &run->external_size);

    AcpiBuffer buffer{ACPI_ALLOCATE_LOCAL_BUFFER, nullptr};
    run->external = ToExternal(package, &buffer);
    run->written = buffer.length;

    AcpiOperandObject* copy = nullptr;
    run->internal_copy = AcpiUtCopyIobjectToIobject(package, &copy, nullptr);
    AcpiOperandObject* back = nullptr;
    // Without a finished external block there is nothing to convert, and back keeps its AE_ERROR.
    if (AcpiSuccess(run->external)) {
        run->back = AcpiUtCopyEobjectToIobject(static_cast<AcpiObject*>(buffer.pointer), &back);
    }
    // Both copies are needed to look inside them; otherwise the defaults 0 and false make the test
    // fail.
    if (copy && back) {
        run->innermost_value = InnermostValue(back);
        run->copies_agree = InnermostValue(copy) == 42;
    }
    // The pair cancels out, so the package survives it. It puts raising and lowering the count of
    // the deep tree through the small stack before the last release deletes it.
    AcpiUtAddReference(package);
    AcpiUtRemoveReference(package);
    AcpiUtRemoveReference(back);
    AcpiUtRemoveReference(copy);
    AcpiUtRemoveReference(package);
    if (buffer.pointer) {
        ACPI_FREE(buffer.pointer);
    }
    return nullptr;
}

TEST_F(ObjectCopies, DeepNestingNeedsNoNativeStack)
{
    DeepRun run;
    pthread_attr_t attributes;
    ASSERT_EQ(pthread_attr_init(&attributes), 0);
    ASSERT_EQ(pthread_attr_setstacksize(&attributes, 256 * 1024), 0);
    pthread_t thread;
    ASSERT_EQ(pthread_create(&thread, &attributes, RunDeepPackage, &run), 0);
    // The results live on this function's stack, and the thread writes to them until it ends, so
    // nothing may be read before the join.
    ASSERT_EQ(pthread_join(thread, nullptr), 0);
    pthread_attr_destroy(&attributes);

    ASSERT_EQ(run.create, AE_OK);
    EXPECT_EQ(run.size, AE_OK);
    // The top object, one slot per level and the integer's slot.
    EXPECT_EQ(run.external_size, 24u * (kDepth + 1));
    EXPECT_EQ(run.external, AE_OK);
    // Size calculation and copy must agree at this depth as well: 24 * 100001 = 2400024 bytes.
    EXPECT_EQ(run.written, run.external_size);
    EXPECT_EQ(run.internal_copy, AE_OK);
    EXPECT_EQ(run.back, AE_OK);
    EXPECT_EQ(run.innermost_value, 42u);
    EXPECT_TRUE(run.copies_agree);
}

}  // namespace
