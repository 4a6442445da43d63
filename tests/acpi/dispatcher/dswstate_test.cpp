// Walk states: the operand and result stacks, control records, the thread's
// walk list, walk initialization and deletion.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "tests/acpi/parser/walk_fixture.h"

namespace zgtest {
namespace {

// Exercises walk states: their operand and result stacks, control records, place in a thread's
// list, and set-up for a pass or a method. WalkStateTest hands each test a bare walk state, while
// the WalkInitTest tests make and delete their own, because initialization is what they check.
// Objects made by NewInteger start with one reference owned by the test. Who must release it
// depends on the stack: pop-and-delete on the operand stack does it for the test, but the result
// stack leaves it to the test.
AcpiOperandObject* NewInteger(uint64_t value)
{
    return AcpiUtCreateIntegerObject(value);
}

class WalkStateTest : public WalkTest {
protected:
    void SetUp() override
    {
        walk_state_ = AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr);
        ASSERT_NE(walk_state_, nullptr);
    }
    void TearDown() override
    {
        // The walk state goes first, since the base class then checks the state cache and would
        // count records that still hang on it.
        AcpiDsDeleteWalkState(walk_state_);
        WalkTest::TearDown();
    }

    AcpiWalkState* walk_state_ = nullptr;
};

TEST_F(WalkStateTest, OperandStackHoldsEightAndReportsOverflowAndUnderflow)
{
    std::vector<AcpiOperandObject*> objects;
    for (uint64_t i = 0; i < ACPI_OBJ_NUM_OPERANDS; i++) {
        objects.push_back(NewInteger(i));
        ASSERT_EQ(AcpiDsObjStackPush(objects.back(), walk_state_), AE_OK);
    }
    // The refused push does not take this object over, so the test still owns it and releases it
    // at the end.
    AcpiOperandObject* ninth = NewInteger(9);
    EXPECT_EQ(AcpiDsObjStackPush(ninth, walk_state_), AE_STACK_OVERFLOW);
    EXPECT_NE(capture_.Take().find("Object stack overflow!"), std::string::npos);
    EXPECT_EQ(walk_state_->num_operands, ACPI_OBJ_NUM_OPERANDS);
    // Slot 8, the first one past the limit, must stay empty after the refusal.
    EXPECT_EQ(walk_state_->operands[ACPI_OBJ_NUM_OPERANDS], nullptr);

    // Popping does not release; the three top objects are ours again.
    ASSERT_EQ(AcpiDsObjStackPop(3, walk_state_), AE_OK);
    // Eight less three leaves five, in slots 0 to 4; slot 5 must be cleared and not merely left
    // out of the count.
    EXPECT_EQ(walk_state_->num_operands, 5u);
    EXPECT_EQ(walk_state_->operands[5], nullptr);
    for (size_t i = 5; i < objects.size(); i++) {
        AcpiUtRemoveReference(objects[i]);
    }
    // Pop and delete releases from the highest given slot down.
    AcpiDsObjStackPopAndDelete(5, walk_state_);
    EXPECT_EQ(walk_state_->num_operands, 0u);
    for (uint32_t i = 0; i < 5; i++) {
        EXPECT_EQ(walk_state_->operands[i], nullptr);
    }
    // The stack is empty here, so popping even one operand has to fail and be reported.
    EXPECT_EQ(AcpiDsObjStackPop(1, walk_state_), AE_STACK_UNDERFLOW);
    EXPECT_NE(capture_.Take().find("Object stack underflow!"), std::string::npos);
    AcpiUtRemoveReference(ninth);
}

// After a pop, a push goes right above the operands still on the stack.
TEST_F(WalkStateTest, PushAfterPopLandsOnTopOfTheLiveOperands)
{
    AcpiOperandObject* objects[3] = {NewInteger(0), NewInteger(1), NewInteger(2)};
    for (AcpiOperandObject* object : objects) {
        ASSERT_EQ(AcpiDsObjStackPush(object, walk_state_), AE_OK);
    }
    // Pop does not release: the top two are ours again.
    ASSERT_EQ(AcpiDsObjStackPop(2, walk_state_), AE_OK);
    // The popped objects are released by hand; objects[0] is still on the stack and is released by
    // the pop-and-delete further down.
    AcpiUtRemoveReference(objects[1]);
    AcpiUtRemoveReference(objects[2]);
    AcpiOperandObject* second = NewInteger(7);
    ASSERT_EQ(AcpiDsObjStackPush(second, walk_state_), AE_OK);
    EXPECT_EQ(walk_state_->num_operands, 2u);
    // The push must neither overwrite the operand that stayed in slot 0 nor leave a gap: one live
    // operand puts the new one in slot 1.
    EXPECT_EQ(walk_state_->operands[0], objects[0]);
    EXPECT_EQ(walk_state_->operands[1], second);
    // Slot 2 held objects[2] before the pop, so a null here shows that the pop cleared it.
    EXPECT_EQ(walk_state_->operands[2], nullptr);

    // Emptied by pop and delete, the stack starts again at the bottom.
    AcpiDsObjStackPopAndDelete(2, walk_state_);
    AcpiOperandObject* first = NewInteger(8);
    ASSERT_EQ(AcpiDsObjStackPush(first, walk_state_), AE_OK);
    EXPECT_EQ(walk_state_->num_operands, 1u);
    EXPECT_EQ(walk_state_->operands[0], first);
    EXPECT_EQ(walk_state_->operands[1], nullptr);
    AcpiDsObjStackPopAndDelete(1, walk_state_);
}

TEST_F(WalkStateTest, ResultStackGrowsAndShrinksByFramesOfEight)
{
    std::vector<AcpiOperandObject*> objects;
    for (uint64_t i = 0; i < 9; i++) {
        objects.push_back(NewInteger(i));
        ASSERT_EQ(AcpiDsResultPush(objects.back(), walk_state_), AE_OK);
        // result_size is the room in the frames, not the number of results: pushes 1 to 8 fit in
        // one frame of 8, and the ninth adds a second, which makes 16.
        EXPECT_EQ(walk_state_->result_size, i < 8 ? 8u : 16u);
    }
    // Taken while both frames exist, so that the first pop can be seen to give exactly one record
    // back.
    const uint32_t states_with_two_frames = CacheInUse(AcpiGbl_StateCache);

    // Results 8 and 9 sit in different frames; popping back to 8 frees the second.
    AcpiOperandObject* popped = nullptr;
    ASSERT_EQ(AcpiDsResultPop(&popped, walk_state_), AE_OK);
    EXPECT_EQ(popped, objects[8]);
    EXPECT_EQ(walk_state_->result_size, 8u);
    EXPECT_EQ(CacheInUse(AcpiGbl_StateCache), states_with_two_frames - 1);
    // The other eight come back last in, first out, from objects[7] down to objects[0].
    for (int i = 7; i >= 0; i--) {
        ASSERT_EQ(AcpiDsResultPop(&popped, walk_state_), AE_OK);
        EXPECT_EQ(popped, objects[static_cast<size_t>(i)]);
    }
    EXPECT_EQ(walk_state_->result_size, 0u);
    // With the last result gone the first frame is freed as well, so an empty stack holds no
    // record.
    EXPECT_EQ(walk_state_->results, nullptr);

    EXPECT_EQ(AcpiDsResultPop(&popped, walk_state_), AE_AML_NO_RETURN_VALUE);
    EXPECT_NE(capture_.Take().find("Result stack is empty!"), std::string::npos);
    EXPECT_EQ(AcpiDsResultPush(nullptr, walk_state_), AE_BAD_PARAMETER);
    // Neither push nor pop touched the reference counts, so each object still has the one
    // reference it was made with.
    for (AcpiOperandObject* object : objects) {
        AcpiUtRemoveReference(object);
    }
}

TEST_F(WalkStateTest, ResultStackRefusesThe249thResult)
{
    // One object can fill the whole stack because a push takes no reference; the single release at
    // the end matches the single creation.
    AcpiOperandObject* object = NewInteger(1);
    // 248 results are 31 full frames of 8, so the next push would need a 32nd frame.
    for (int i = 0; i < 248; i++) {
        ASSERT_EQ(AcpiDsResultPush(object, walk_state_), AE_OK) << i;
    }
    EXPECT_EQ(walk_state_->result_size, 248u);
    EXPECT_EQ(AcpiDsResultPush(object, walk_state_), AE_STACK_OVERFLOW);
    const std::string output = capture_.Take();
    EXPECT_NE(output.find("Result stack overflow"), std::string::npos);
    EXPECT_NE(output.find("Failed to extend the result stack"), std::string::npos);
    // The failed push must leave the count as it was.
    EXPECT_EQ(walk_state_->result_count, 248u);
    AcpiUtRemoveReference(object);  // the frames still on the stack go with the walk state
}

TEST_F(WalkStateTest, ControlRecordsStartConditionalAndGoWithTheWalkState)
{
    AcpiGenericState* outer = AcpiUtCreateControlState();
    AcpiGenericState* inner = AcpiUtCreateControlState();
    ASSERT_NE(outer, nullptr);
    ASSERT_NE(inner, nullptr);
    EXPECT_EQ(outer->common.descriptor_type, ACPI_DESC_TYPE_STATE_CONTROL);
    EXPECT_EQ(outer->common.state, ACPI_CONTROL_CONDITIONAL_EXECUTING);
    AcpiUtPushGenericState(&walk_state_->control_state, outer);
    AcpiUtPushGenericState(&walk_state_->control_state, inner);
    // The last record pushed comes off first. It then belongs to the test, which deletes it, while
    // outer stays linked to the walk state.
    EXPECT_EQ(AcpiUtPopGenericState(&walk_state_->control_state), inner);
    AcpiUtDeleteGenericState(inner);
    EXPECT_EQ(walk_state_->control_state, outer);
    // `outer` is freed with the walk state; the state-cache check in TearDown proves it.
}

TEST_F(WalkStateTest, ThreadListKeepsTheNewestWalkInFront)
{
    AcpiThreadState* thread = AcpiUtCreateThreadState();
    ASSERT_NE(thread, nullptr);
    EXPECT_NE(thread->thread_id, 0u);
    // A new thread state has no walk yet; both asking for the current walk and popping one answer
    // null instead of failing.
    EXPECT_EQ(AcpiDsGetCurrentWalkState(thread), nullptr);
    EXPECT_EQ(AcpiDsPopWalkState(thread), nullptr);

    AcpiWalkState* callee = AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr);
    AcpiDsPushWalkState(walk_state_, thread);
    AcpiDsPushWalkState(callee, thread);
    EXPECT_EQ(AcpiDsGetCurrentWalkState(thread), callee);
    // The list runs through the walk states' own next fields, so the callee points at the walk it
    // interrupted.
    EXPECT_EQ(callee->next, walk_state_);
    EXPECT_EQ(AcpiDsPopWalkState(thread), callee);
    EXPECT_EQ(AcpiDsGetCurrentWalkState(thread), walk_state_);
    EXPECT_EQ(AcpiDsPopWalkState(thread), walk_state_);
    EXPECT_EQ(AcpiDsPopWalkState(thread), nullptr);

    // Popping only unlinks a walk state. The callee is therefore deleted here, and walk_state_ is
    // left for TearDown.
    AcpiDsDeleteWalkState(callee);
    // The thread state is given back through the generic state call, hence the cast.
    AcpiUtDeleteGenericState(reinterpret_cast<AcpiGenericState*>(thread));
}

TEST_F(WalkStateTest, DeletingSomethingElseIsRefused)
{
    AcpiGenericState* state = AcpiUtCreateGenericState();
    // The descriptor type tells the two kinds apart, so a plain state passed off as a walk state
    // is reported and left alone.
    AcpiDsDeleteWalkState(reinterpret_cast<AcpiWalkState*>(state));
    EXPECT_NE(capture_.Take().find("is not a valid walk state"), std::string::npos);
    // Not freed: it is still a generic state and can be given back as one.
    EXPECT_EQ(state->common.descriptor_type, ACPI_DESC_TYPE_STATE);
    AcpiUtDeleteGenericState(state);
    // Null has to be accepted; the call only needs to return.
    AcpiDsDeleteWalkState(nullptr);
}

TEST_F(WalkStateTest, SlotNodesAreNamedAndMarked)
{
    // The last character of the name is the slot number, so argument 3 is __A3 and local 7 is
    // __L7.
    EXPECT_EQ(std::string(walk_state_->arguments[3].name.ascii, 4), "__A3");
    EXPECT_EQ(walk_state_->arguments[3].flags, ANOBJ_METHOD_ARG);
    EXPECT_EQ(std::string(walk_state_->local_variables[7].name.ascii, 4), "__L7");
    EXPECT_EQ(walk_state_->local_variables[7].flags, ANOBJ_METHOD_LOCAL);
    EXPECT_EQ(walk_state_->local_variables[0].descriptor_type, ACPI_DESC_TYPE_NAMED);
}

TEST_F(WalkStateTest, CallbacksAndFlagsFollowThePass)
{
    struct Case {
        uint32_t pass;
        uint32_t flags_before;
        AcpiStatus status;
        uint32_t flags_after;
    };
    // Each row starts from 0x0400. The first two passes replace it, so that bit is gone from
    // 0x0211 and 0x0011. Execution keeps it: 0x0400 with 0x0031 added gives 0x0431. The refused
    // pass must not change the flags at all.
    const Case cases[] = {
        {ACPI_IMODE_PARSE_ONLY, 0x0400, AE_OK, 0x0211},
        {ACPI_IMODE_LOAD_PASS1, 0x0400, AE_OK, 0x0011},
        {ACPI_IMODE_EXECUTE, 0x0400, AE_OK, 0x0431},  // added to what is set
        {ACPI_IMODE_LOAD_PASS2, 0x0400, AE_BAD_PARAMETER, 0x0400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pass);
        // All rows share one walk state, so the flags are set afresh to hide what the previous row
        // left.
        walk_state_->parse_flags = c.flags_before;
        EXPECT_EQ(AcpiDsInitCallbacks(walk_state_, c.pass), c.status);
        EXPECT_EQ(walk_state_->parse_flags, c.flags_after);
    }
}

// Where a walk's first namespace scope comes from.
class WalkInitTest : public WalkTest {
protected:
    static AcpiNsNode MakeNode(const char* name, AcpiObjectType type)
    {
        AcpiNsNode node{};
        node.descriptor_type = ACPI_DESC_TYPE_NAMED;
        node.type = static_cast<uint8_t>(type);
        // Copies exactly four characters without a terminator, so name must have at least four.
        std::memcpy(node.name.ascii, name, 4);
        return node;
    }

    // The node of the walk's first scope, or null for none, after initialization.
    AcpiNsNode* FirstScope(AcpiParseObject* root_op, AcpiNsNode* method_node)
    {
        // Static, so the bytes outlive the walk whose parser state points into them.
        static const uint8_t kAml[] = {AML_NOOP_OP};
        AcpiWalkState* walk_state = AcpiDsCreateWalkState(0, root_op, nullptr, nullptr);
        EXPECT_EQ(AcpiDsInitAmlWalk(walk_state, root_op, method_node, kAml, sizeof(kAml), nullptr,
                                    ACPI_IMODE_PARSE_ONLY),
                  AE_OK);
        // Read before the deletion below, because the scope record goes with the walk state; the
        // node itself belongs to the caller.
        AcpiNsNode* node = walk_state->scope_info ? walk_state->scope_info->scope.node : nullptr;
        // The parser has to start its name lookups at the same node as the first scope, including
        // null when there is none.
        EXPECT_EQ(walk_state->parser_state.start_node, node);
        EXPECT_EQ(walk_state->parser_state.aml_end, kAml + sizeof(kAml));
        EXPECT_EQ(walk_state->walk_type, method_node ? ACPI_WALK_METHOD : ACPI_WALK_NON_METHOD);
        // The parser's scopes are cleaned up in a step of their own, while the walk state still
        // exists.
        AcpiPsCleanupScope(&walk_state->parser_state);
        AcpiDsDeleteWalkState(walk_state);
        return node;
    }
};

TEST_F(WalkInitTest, FirstScopeIsTheMethodOrTheNearestNodeAboveTheRootOp)
{
    AcpiNsNode method = MakeNode("MTH0", ACPI_TYPE_METHOD);
    AcpiNsNode device = MakeNode("DEV0", ACPI_TYPE_DEVICE);

    AcpiParseObject* scope_op = AcpiPsAllocOp(AML_DEVICE_OP, nullptr);
    AcpiParseObject* deferred_op = AcpiPsAllocOp(AML_NAME_OP, nullptr);
    // Makes scope_op the parent of deferred_op; the search for a node climbs along this link.
    AcpiPsAppendArg(scope_op, deferred_op);

    EXPECT_EQ(FirstScope(deferred_op, &method), &method);  // a method walk
    EXPECT_EQ(FirstScope(deferred_op, nullptr), nullptr);  // no node anywhere above
    // The same tree now gives another answer, because only the parent has been given a node.
    scope_op->common.node = &device;
    EXPECT_EQ(FirstScope(deferred_op, nullptr), &device);  // the parent's node
    // Deletes the whole tree, so deferred_op needs no call of its own.
    AcpiPsDeleteParseTree(scope_op);
}

TEST_F(WalkInitTest, AnEvaluationRequestGivesParametersAndTheReturnSlot)
{
    AcpiNsNode method = MakeNode("MTH0", ACPI_TYPE_METHOD);
    // The null entry ends the list; the count is not passed separately.
    AcpiOperandObject* parameters[] = {NewInteger(1), NewInteger(2), nullptr};
    AcpiEvaluateInfo info{};
    info.parameters = parameters;
    static const uint8_t kAml[] = {AML_NOOP_OP};
    AcpiWalkState* walk_state = AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr);
    ASSERT_EQ(AcpiDsInitAmlWalk(walk_state, nullptr, &method, kAml, 1, &info, ACPI_IMODE_EXECUTE), AE_OK);
    // The walk state points into info, so info must live as long as the walk does.
    EXPECT_EQ(walk_state->caller_return_desc, &info.return_object);
    EXPECT_EQ(walk_state->arguments[0].object, parameters[0]);
    EXPECT_EQ(walk_state->arguments[1].object, parameters[1]);
    EXPECT_EQ(walk_state->arguments[2].object, nullptr);
    // One reference is the test's and the other the argument slot's.
    EXPECT_EQ(parameters[0]->common.reference_count, 2);  // passed by reference
    // Gives up both references for each parameter and empties the slot, so that nothing releases
    // the object a second time.
    for (uint32_t i = 0; i < 2; i++) {
        AcpiUtRemoveReference(walk_state->arguments[i].object);
        walk_state->arguments[i].object = nullptr;
        AcpiUtRemoveReference(parameters[i]);
    }
    // A method walk begins with the method's node as its scope, which is removed before the walk
    // state goes.
    AcpiDsScopeStackClear(walk_state);
    AcpiPsCleanupScope(&walk_state->parser_state);
    AcpiDsDeleteWalkState(walk_state);
}

}  // namespace
}  // namespace zgtest
