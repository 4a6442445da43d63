/*
 * Runs the two reference resolvers of the interpreter over hand-built operands and checks the
 * status, the object that comes back, its reference count and the logged message. The value tests
 * put an operand in a slot that AcpiExResolveToValue rewrites in place, and then give up whatever
 * the slot ends with. The type tests pass an operand by value to AcpiExResolveMultiple and read
 * back a type and, on request, an object, so those operands stay with the fixture or a node. Both
 * kinds work on the fixture's walk state, whose Locals, Args and opcode are set before the call.
 */
#include <cstdint>
#include <string>

#include <gtest/gtest.h>

#include "tests/acpi/executer/executor_fixture.h"

namespace {

using zgtest::TextOf;

// The slot counts as one owner of its object, so the outcome decides the clean-up. A value that
// was resolved is dropped with AcpiUtRemoveReference, an operand that stayed is passed to
// KeepSlot, and a namespace node needs neither because nodes are not reference counted.
class ValueResolution : public zgtest::ExecutorTest {
protected:
    // Resolves a slot holding `operand`, which hands its reference to the slot.
    AcpiStatus Resolve(AcpiOperandObject* operand, AcpiOperandObject** result)
    {
        // Overwrites the slot without releasing what it held, so a test must have dropped or kept
        // the previous object before it resolves again.
        slot_ = operand;
        // The slot's address is passed because the resolver swaps the operand for its value in
        // place. The slot is copied out on failure too, which lets the tests check what was left
        // in it.
        const AcpiStatus status = AcpiExResolveToValue(&slot_, walk_);
        *result = slot_;
        return status;
    }

    // The slot's object after the test, released with the others.
    void KeepSlot() { Hold(slot_); }

    // Takes the captured text, so check a message once and directly after the call that logs it.
    bool Printed(const std::string& text) { return capture_.Take().find(text) != std::string::npos; }

    // Nothing in this class releases it by itself; it is a member so that KeepSlot can still reach
    // the object once Resolve has returned.
    AcpiOperandObject* slot_ = nullptr;
};

// Resolving consumes the reference that was in the slot and adds a count to the value, so only the
// value has to be removed afterwards.
TEST_F(ValueResolution, LocalAndArgGiveTheirValueAndDropTheReference)
{
    SetLocal(3, Integer(0x33));
    // Arg6 is the last argument AML has, so this also covers the top of the Arg range.
    SetArg(6, String("arg"));
    // Fetched before resolving, so that the pointer comparison shows the Local's own object coming
    // back and not a copy.
    AcpiOperandObject* local_value = walk_->local_variables[3].object;

    AcpiOperandObject* result = nullptr;
    ASSERT_EQ(Resolve(SlotReference(ACPI_REFCLASS_LOCAL, 3), &result), AE_OK);
    EXPECT_EQ(result, local_value);
    EXPECT_EQ(local_value->common.reference_count, 2);  // the Local and the slot
    // Gives back the slot's count, from 2 to 1, and leaves the Local as the only owner.
    AcpiUtRemoveReference(result);

    ASSERT_EQ(Resolve(SlotReference(ACPI_REFCLASS_ARG, 6), &result), AE_OK);
    EXPECT_EQ(TextOf(result), "arg");
    AcpiUtRemoveReference(result);
}

TEST_F(ValueResolution, EmptySlots)
{
    AcpiOperandObject* result = nullptr;

    // An empty Local fails without a message; an empty Arg says which one.
    ASSERT_EQ(Resolve(SlotReference(ACPI_REFCLASS_LOCAL, 0), &result), AE_AML_UNINITIALIZED_LOCAL);
    // Looks for the general error prefix and not for one message, so an error line of any wording
    // fails the check.
    EXPECT_EQ(capture_.Take().find("ACPI Error"), std::string::npos);
    EXPECT_EQ(result->common.type, ACPI_TYPE_LOCAL_REFERENCE);  // the slot keeps its operand
    KeepSlot();

    ASSERT_EQ(Resolve(SlotReference(ACPI_REFCLASS_ARG, 2), &result), AE_AML_UNINITIALIZED_ARG);
    EXPECT_TRUE(Printed("Uninitialized Arg[2] at node"));
    KeepSlot();

    // Slack reads an empty slot as a zero that stays in the slot.
    AcpiGbl_EnableInterpreterSlack = true;
    ASSERT_EQ(Resolve(SlotReference(ACPI_REFCLASS_LOCAL, 5), &result), AE_OK);
    ASSERT_EQ(result->common.type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(result->integer.value, 0u);
    // The same pointer in both places means the zero was stored in the Local and shared with the
    // slot. Removing the slot's count therefore leaves Local5 filled.
    EXPECT_EQ(walk_->local_variables[5].object, result);
    AcpiUtRemoveReference(result);
}

// AML has Local0 to Local7, so 8 is the first index past the end.
TEST_F(ValueResolution, SlotIndexOutOfRange)
{
    AcpiOperandObject* result = nullptr;
    // This first failure only puts a Local reference into the test's hands: Local0 is empty, so
    // the reference survives in the slot and KeepSlot can hold it.
    ASSERT_EQ(Resolve(SlotReference(ACPI_REFCLASS_LOCAL, 0), &result), AE_AML_UNINITIALIZED_LOCAL);
    KeepSlot();
    // The index is changed in a reference that is already held, so the second failure needs no
    // clean-up of its own.
    result->reference.value = 8;
    slot_ = result;
    EXPECT_EQ(AcpiExResolveToValue(&slot_, walk_), AE_AML_INVALID_INDEX);
    EXPECT_TRUE(Printed("Local index 8 is invalid (max 7)"));
}

TEST_F(ValueResolution, PackageIndex)
{
    // Hold keeps the package's first count, so the package outlives the Index references that are
    // made from it and consumed below.
    AcpiOperandObject* package = Hold(Package({Integer(10), nullptr}));
    AcpiOperandObject* element = package->package.elements[0];
    AcpiOperandObject* result = nullptr;

    ASSERT_EQ(Resolve(PackageIndex(package, 0), &result), AE_OK);
    EXPECT_EQ(result, element);
    // One count belongs to the package and one to the slot.
    EXPECT_EQ(element->common.reference_count, 2);
    EXPECT_EQ(package->common.reference_count, 1);  // the reference's count is gone
    AcpiUtRemoveReference(result);

    // Element 1 was built as null. The failed resolve leaves the Index reference in the slot, so
    // it is kept and not removed.
    ASSERT_EQ(Resolve(PackageIndex(package, 1), &result), AE_AML_UNINITIALIZED_ELEMENT);
    EXPECT_TRUE(Printed("Attempt to dereference an Index to NULL package element"));
    KeepSlot();

    // Method arguments and CopyObject take the reference itself.
    for (uint16_t opcode : {AML_INT_METHODCALL_OP, AML_COPY_OBJECT_OP}) {
        // Index 0 gave its Integer above and now comes back unresolved. The only difference is the
        // opcode in the walk state, which is where the resolver looks to make this choice.
        walk_->opcode = opcode;
        AcpiOperandObject* reference = PackageIndex(package, 0);
        ASSERT_EQ(Resolve(reference, &result), AE_OK);
        EXPECT_EQ(result, reference);
        KeepSlot();
    }
}

TEST_F(ValueResolution, ReferencesThatStayReferences)
{
    AcpiOperandObject* buffer = Hold(Buffer({1, 2, 3}));
    AcpiOperandObject* byte_index = Reference(ACPI_REFCLASS_INDEX);
    // The target type separates this from an index into a package, which would give way to its
    // element.
    byte_index->reference.target_type = ACPI_TYPE_BUFFER_FIELD;
    // The reference needs a count of its own on the buffer, next to the one given to Hold, because
    // deleting an Index reference drops a count on its object.
    AcpiUtAddReference(buffer);
    byte_index->reference.object = buffer;
    // Points at byte 1 of the buffer, which holds the value 2.
    byte_index->reference.index_pointer = buffer->buffer.pointer + 1;

    AcpiNsNode* target = Node("TGT0", ACPI_TYPE_INTEGER, Integer(1));
    AcpiOperandObject* ref_of = Reference(ACPI_REFCLASS_REFOF);
    // A node is not reference counted, so nothing is added here, unlike for the buffer above.
    ref_of->reference.object = target;
    ref_of->reference.node = target;

    for (AcpiOperandObject* reference :
         {byte_index, ref_of, Reference(ACPI_REFCLASS_DEBUG), Reference(ACPI_REFCLASS_TABLE)}) {
        SCOPED_TRACE(AcpiUtGetReferenceName(reference));
        AcpiOperandObject* result = nullptr;
        ASSERT_EQ(Resolve(reference, &result), AE_OK);
        EXPECT_EQ(result, reference);
        KeepSlot();
    }
}

TEST_F(ValueResolution, MalformedReferences)
{
    AcpiOperandObject* package = Hold(Package({Integer(1)}));
    AcpiOperandObject* bad_target = PackageIndex(package, 0);
    // Replaces the package target with a type that an Index cannot have. String is object type 2,
    // which is the 0x2 in the message.
    bad_target->reference.target_type = ACPI_TYPE_STRING;
    AcpiOperandObject* result = nullptr;
    EXPECT_EQ(Resolve(bad_target, &result), AE_AML_INTERNAL);
    EXPECT_TRUE(Printed("Unknown TargetType 0x2 in Index/Reference object"));
    KeepSlot();

    // The resolver knows no reference class 7. The reference is left in the slot, as with the bad
    // target above.
    EXPECT_EQ(Resolve(Reference(7), &result), AE_AML_INTERNAL);
    EXPECT_TRUE(Printed("Unknown Reference type 0x7"));
    KeepSlot();

    // Resolve always passes the address of slot_, so the empty slot and the missing slot have to
    // be tried by calling the resolver directly.
    AcpiOperandObject* empty = nullptr;
    EXPECT_EQ(AcpiExResolveToValue(&empty, walk_), AE_AML_NO_OPERAND);
    EXPECT_EQ(AcpiExResolveToValue(nullptr, walk_), AE_AML_NO_OPERAND);
}

TEST_F(ValueResolution, NamedReferenceGivesTheObjectOrTheDevice)
{
    AcpiNsNode* value_node = Node("VAL0", ACPI_TYPE_INTEGER, Integer(0x99));
    AcpiOperandObject* value = value_node->object;
    AcpiNsNode* device = Node("DEV0", ACPI_TYPE_DEVICE, Object(ACPI_TYPE_DEVICE));
    AcpiOperandObject* result = nullptr;

    ASSERT_EQ(Resolve(NameReference(value_node), &result), AE_OK);
    EXPECT_EQ(result, value);
    EXPECT_EQ(value->common.reference_count, 2);  // node and slot
    AcpiUtRemoveReference(result);

    ASSERT_EQ(Resolve(NameReference(device), &result), AE_OK);
    // A device has no value to read, so the slot ends up with the node itself. The attached object
    // keeps its count of 1, and there is nothing to remove.
    EXPECT_EQ(result, AsObject(device));
    EXPECT_EQ(device->object->common.reference_count, 1);
}

TEST_F(ValueResolution, NodesByType)
{
    AcpiNsNode* integer = Node("INT0", ACPI_TYPE_INTEGER, Integer(5));
    AcpiNsNode* mutex = Node("MUT0", ACPI_TYPE_MUTEX, Object(ACPI_TYPE_MUTEX));
    AcpiNsNode* package = Node("PKG0", ACPI_TYPE_PACKAGE, Package({Integer(1)}));
    // A reference object attached to a node is a valid value when its class is a table.
    // NodeFailures attaches one of class Local and is refused.
    AcpiOperandObject* table_handle = Reference(ACPI_REFCLASS_TABLE);
    AcpiNsNode* handle = Node("DDB0", ACPI_TYPE_LOCAL_REFERENCE, table_handle);
    AcpiNsNode* alias = Alias("ALI0", integer);

    struct Case {
        const char* name;
        AcpiNsNode* node;
        // The object the node must give way to. For the alias it is the object of the alias's
        // target.
        AcpiOperandObject* value;
    };
    const Case cases[] = {
        {"integer", integer, integer->object},
        {"mutex", mutex, mutex->object},
        {"package", package, package->object},
        {"table handle", handle, table_handle},
        {"alias", alias, integer->object},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Read anew in each round because the integer and alias rows share one object; the check
        // is then for one count more, whatever the count was before.
        const uint16_t count = c.value->common.reference_count;
        AcpiOperandObject* result = nullptr;
        ASSERT_EQ(Resolve(AsObject(c.node), &result), AE_OK);
        EXPECT_EQ(result, c.value);
        EXPECT_EQ(result->common.reference_count, count + 1);
        AcpiUtRemoveReference(result);
    }
}

TEST_F(ValueResolution, NodesThatStandForThemselves)
{
    AcpiNsNode* device = Node("DEV0", ACPI_TYPE_DEVICE, Object(ACPI_TYPE_DEVICE));
    AcpiNsNode* method = Node("MTH0", ACPI_TYPE_METHOD, Object(ACPI_TYPE_METHOD));
    AcpiNsNode* thermal = Node("TZ00", ACPI_TYPE_THERMAL, Object(ACPI_TYPE_THERMAL));
    AcpiNsNode* device_alias = Alias("ALI0", device);

    // The last two nodes come straight from the walk state and are empty, yet they resolve without
    // error. A reference to an empty Local, in contrast, fails in EmptySlots.
    for (AcpiNsNode* node : {device, method, thermal, &walk_->local_variables[1], &walk_->arguments[0]}) {
        SCOPED_TRACE(AcpiUtGetNodeName(node));
        AcpiOperandObject* result = nullptr;
        ASSERT_EQ(Resolve(AsObject(node), &result), AE_OK);
        EXPECT_EQ(result, AsObject(node));
    }
    // An alias gives way to its target.
    AcpiOperandObject* result = nullptr;
    ASSERT_EQ(Resolve(AsObject(device_alias), &result), AE_OK);
    EXPECT_EQ(result, AsObject(device));
}

TEST_F(ValueResolution, NodeFailures)
{
    // Class Local has the number 0, which the expected message prints as 0x0.
    AcpiOperandObject* local_reference = Reference(ACPI_REFCLASS_LOCAL);
    struct Case {
        const char* name;
        AcpiNsNode* node;
        AcpiStatus status;
        const char* message;
    };
    // The node's type picks the check. A String node that carries an Integer fails on the
    // mismatch, while the untyped and scope nodes fail on their own type although an Integer is
    // attached.
    const Case cases[] = {
        {"no object", Node("EMP0", ACPI_TYPE_INTEGER), AE_AML_UNINITIALIZED_NODE,
         "No object attached to node [EMP0]"},
        {"wrong object", Node("STR0", ACPI_TYPE_STRING, Integer(1)), AE_AML_OPERAND_TYPE,
         "Object not a String, type Integer"},
        {"local reference", Node("REF0", ACPI_TYPE_LOCAL_REFERENCE, local_reference), AE_AML_OPERAND_TYPE,
         "Unsupported Reference type 0x0"},
        {"untyped", Node("ANY0", ACPI_TYPE_ANY, Integer(1)), AE_AML_OPERAND_TYPE, "Untyped entry"},
        {"scope", Node("SCO0", ACPI_TYPE_LOCAL_SCOPE, Integer(1)), AE_AML_OPERAND_TYPE,
         "Unknown object type 0x1B"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Drops what earlier rows or the set-up logged, so that a message found below belongs to
        // this row.
        capture_.Take();
        AcpiOperandObject* result = nullptr;
        EXPECT_EQ(Resolve(AsObject(c.node), &result), c.status);
        EXPECT_TRUE(Printed(c.message));
        EXPECT_EQ(result, AsObject(c.node));
    }
}

// A Buffer or Package whose contents are still deferred is completed by the
// dispatcher's getters; without a node to evaluate from, they refuse.
TEST_F(ValueResolution, IncompleteBuffersAndPackagesAskForTheirDeferredArguments)
{
    struct Case {
        const char* name;
        AcpiObjectType type;
        // Chooses between a node that carries the object and the object itself as the operand.
        // Both routes must end in the same message.
        bool named;
        const char* message;
    };
    const Case cases[] = {
        {"buffer operand", ACPI_TYPE_BUFFER, false, "No pointer back to namespace node in buffer object"},
        {"package operand", ACPI_TYPE_PACKAGE, false, "No pointer back to namespace node in package"},
        {"named buffer", ACPI_TYPE_BUFFER, true, "No pointer back to namespace node in buffer object"},
        {"named package", ACPI_TYPE_PACKAGE, true, "No pointer back to namespace node in package"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        capture_.Take();
        // Nothing is filled in after creation, and that is what makes the object incomplete to the
        // resolver.
        AcpiOperandObject* incomplete = Object(c.type);
        AcpiOperandObject* operand = incomplete;
        if (c.named) {
            // The node takes over the object, and a node in the slot carries no count, so the
            // named rows need no clean-up.
            operand = AsObject(Node(c.type == ACPI_TYPE_BUFFER ? "BUF0" : "PKG0", c.type, incomplete));
        } else {
            Hold(incomplete);
            AcpiUtAddReference(incomplete);  // the slot's own reference
        }
        AcpiOperandObject* result = nullptr;
        EXPECT_EQ(Resolve(operand, &result), AE_AML_INTERNAL);
        EXPECT_TRUE(Printed(c.message));
        if (!c.named) {
            // The failure left the object in the slot, so this drops the slot's count, and the one
            // given to Hold remains for the fixture.
            AcpiUtRemoveReference(result);
        }
    }
}

// AcpiExResolveMultiple does not consume its operand, so references made for these tests are given
// to Hold or to a node.
class TypeResolution : public zgtest::ExecutorTest {
protected:
    // Expects success, so a test of a failing lookup has to call AcpiExResolveMultiple itself.
    AcpiObjectType TypeOf(AcpiOperandObject* operand, AcpiOperandObject** object = nullptr)
    {
        // Starts from a value that no test expects, so a call that succeeds without writing the
        // type is noticed.
        AcpiObjectType type = 0xEE;
        EXPECT_EQ(AcpiExResolveMultiple(walk_, operand, &type, object), AE_OK);
        return type;
    }
};

TEST_F(TypeResolution, TypesBehindReferences)
{
    AcpiNsNode* integer = Node("INT0", ACPI_TYPE_INTEGER, Integer(5));
    // The region field type is internal to the interpreter; the lookup is expected to report the
    // public field unit type instead.
    AcpiNsNode* field = Node("FLD0", ACPI_TYPE_LOCAL_REGION_FIELD, Object(ACPI_TYPE_LOCAL_REGION_FIELD));
    AcpiNsNode* device = Node("DEV0", ACPI_TYPE_DEVICE, Object(ACPI_TYPE_DEVICE));
    // Behind a RefOf, a node without an object answers with its own type, here Mutex. Passing such
    // a node directly fails, as the Failures test shows.
    AcpiNsNode* bare = Node("BAR0", ACPI_TYPE_MUTEX);
    AcpiNsNode* alias = Alias("ALI0", integer);
    AcpiOperandObject* package = Hold(Package({Buffer({1}), nullptr}));
    SetLocal(0, String("text"));

    AcpiOperandObject* ref_of_integer = Hold(Reference(ACPI_REFCLASS_REFOF));
    ref_of_integer->reference.object = integer;
    AcpiOperandObject* ref_of_bare = Hold(Reference(ACPI_REFCLASS_REFOF));
    ref_of_bare->reference.object = bare;
    AcpiOperandObject* byte_index = Hold(Reference(ACPI_REFCLASS_INDEX));
    // Neither the object nor the index pointer is set, because the target type alone gives the
    // answer.
    byte_index->reference.target_type = ACPI_TYPE_BUFFER_FIELD;

    struct Case {
        const char* name;
        AcpiOperandObject* operand;
        AcpiObjectType type;
    };
    // These lookups do not ask for the object, which is why the empty Local gives type Any and not
    // an error.
    const Case cases[] = {
        {"integer object", integer->object, ACPI_TYPE_INTEGER},
        {"integer node", AsObject(integer), ACPI_TYPE_INTEGER},
        {"alias node", AsObject(alias), ACPI_TYPE_INTEGER},
        {"region field", AsObject(field), ACPI_TYPE_FIELD_UNIT},
        {"device", AsObject(device), ACPI_TYPE_DEVICE},
        {"RefOf", ref_of_integer, ACPI_TYPE_INTEGER},
        {"RefOf a node without object", ref_of_bare, ACPI_TYPE_MUTEX},
        {"Index to an element", Hold(PackageIndex(package, 0)), ACPI_TYPE_BUFFER},
        {"Index to an empty element", Hold(PackageIndex(package, 1)), ACPI_TYPE_ANY},
        {"Index into a buffer", byte_index, ACPI_TYPE_BUFFER_FIELD},
        {"Local", Hold(SlotReference(ACPI_REFCLASS_LOCAL, 0)), ACPI_TYPE_STRING},
        {"empty Local", Hold(SlotReference(ACPI_REFCLASS_LOCAL, 1)), ACPI_TYPE_ANY},
        {"table handle", Hold(Reference(ACPI_REFCLASS_TABLE)), ACPI_TYPE_DDB_HANDLE},
        {"Debug", Hold(Reference(ACPI_REFCLASS_DEBUG)), ACPI_TYPE_DEBUG_OBJECT},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(TypeOf(c.operand), c.type);
    }
}

// The object is lent and not given: its count stays at 1, the Local's own, so the caller must not
// remove a reference.
TEST_F(TypeResolution, ObjectBehindALocalKeepsItsCount)
{
    SetLocal(2, Integer(8));
    AcpiOperandObject* value = walk_->local_variables[2].object;
    AcpiOperandObject* found = nullptr;
    EXPECT_EQ(TypeOf(Hold(SlotReference(ACPI_REFCLASS_LOCAL, 2)), &found), ACPI_TYPE_INTEGER);
    EXPECT_EQ(found, value);
    EXPECT_EQ(value->common.reference_count, 1);

    // Asking for the object reads the Local, so an empty one fails.
    AcpiObjectType type = 0;
    EXPECT_EQ(AcpiExResolveMultiple(walk_, Hold(SlotReference(ACPI_REFCLASS_LOCAL, 3)), &type, &found),
              AE_AML_UNINITIALIZED_LOCAL);
}

TEST_F(TypeResolution, Failures)
{
    AcpiObjectType type = 0;

    AcpiNsNode* empty = Node("EMP0", ACPI_TYPE_INTEGER);
    EXPECT_EQ(AcpiExResolveMultiple(walk_, AsObject(empty), &type, nullptr), AE_AML_UNINITIALIZED_NODE);

    // A node whose object refers back to the node.
    AcpiOperandObject* self = Reference(ACPI_REFCLASS_REFOF);
    AcpiNsNode* loop = Node("LOP0", ACPI_TYPE_LOCAL_REFERENCE, self);
    // Closes the ring: self leads to the node, and the node's object is self again. The lookup
    // must notice this and stop instead of following it forever. The node owns self, so self is
    // not held.
    self->reference.object = loop;
    EXPECT_EQ(AcpiExResolveMultiple(walk_, self, &type, nullptr), AE_AML_CIRCULAR_REFERENCE);

    AcpiOperandObject* not_a_node = Hold(Reference(ACPI_REFCLASS_REFOF));
    // A RefOf has to lead to a namespace node, so an operand object in its place is refused.
    not_a_node->reference.object = Hold(Integer(1));
    EXPECT_EQ(AcpiExResolveMultiple(walk_, not_a_node, &type, nullptr), AE_AML_INTERNAL);

    EXPECT_EQ(AcpiExResolveMultiple(walk_, Hold(Reference(9)), &type, nullptr), AE_AML_INTERNAL);
    // A walk state is neither a node nor an operand, so the cast exercises the check of the
    // descriptor type.
    EXPECT_EQ(AcpiExResolveMultiple(walk_, reinterpret_cast<AcpiOperandObject*>(walk_), &type, nullptr),
              AE_AML_OPERAND_TYPE);
}

}  // namespace
