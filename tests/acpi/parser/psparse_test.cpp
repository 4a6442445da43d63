// The parse loop steered by the statuses its callbacks return, module-level
// tolerance, and method-call recognition through the namespace.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "tests/acpi/dispatcher/method_fixture.h"
#include "tests/acpi/parser/parse_only_walk.h"
#include "tests/acpi/parser/walk_fixture.h"
#include "tests/support/aml_builder.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// One op as a callback saw it.
struct Seen {
    uint16_t opcode;
    // Distance in bytes from the start of the AML under test, so expectations can be written from
    // the sizes the AML builder returns.
    uint32_t offset;
    bool operator==(const Seen&) const = default;
};

// Callbacks that record every op and let a test answer with any status.
struct Hooks {
    // Must point at the first byte of the walked AML before any callback runs, because Offset
    // subtracts it. StartWalk sets it, and replacing the Hooks clears it again.
    const uint8_t* base = nullptr;
    // Called first; anything but AE_OK is returned without building the op.
    std::function<AcpiStatus(AcpiWalkState*, AcpiParseObject**)> on_begin;
    // Called after the op has been recorded; its answer becomes the status the parse loop sees.
    // Left empty, every op completes with AE_OK.
    std::function<AcpiStatus(AcpiWalkState*)> on_end;
    // Filled before on_begin is asked, so an op that the hook refuses is listed here too.
    std::vector<Seen> begun;
    // Filled before on_end is asked, so an op whose completion is answered with a failure still
    // counts as completed.
    std::vector<Seen> completed;

    uint32_t Offset(const uint8_t* position) const { return static_cast<uint32_t>(position - base); }
    size_t CompletedCount(uint16_t opcode) const
    {
        size_t count = 0;
        for (const Seen& seen : completed) {
            count += seen.opcode == opcode ? 1 : 0;
        }
        return count;
    }
};

// The parser callbacks are plain functions that get no test object, so they reach the running
// fixture's hooks through this pointer. It is valid from SetUp to TearDown.
thread_local Hooks* g_hooks = nullptr;

AcpiStatus HookedBegin(AcpiWalkState* walk_state, AcpiParseObject** out_op)
{
    // Opcode and position come from the walk state, not from an op, because the op may not be
    // built at this point.
    g_hooks->begun.push_back({walk_state->opcode, g_hooks->Offset(walk_state->aml)});
    if (g_hooks->on_begin) {
        const AcpiStatus status = g_hooks->on_begin(walk_state, out_op);
        if (status != AE_OK) {
            return status;
        }
    }
    return ParseOnlyBeginOp(walk_state, out_op);
}

AcpiStatus HookedEnd(AcpiWalkState* walk_state)
{
    // Here the op exists, so its own start address is recorded. An If whose predicate and body
    // come first in the list therefore still shows the offset of the If itself.
    g_hooks->completed.push_back({walk_state->op->common.aml_opcode, g_hooks->Offset(walk_state->op->common.aml)});
    return g_hooks->on_end ? g_hooks->on_end(walk_state) : AE_OK;
}

// Fixture that runs one AcpiPsParseLoop at a time over AML built by the test. StartWalk creates
// the walk and plugs in the recording callbacks, the test sets a hook that answers with the status
// under study, Loop runs the parser, and the lists in hooks_ show what it did. FinishWalk must
// come before another StartWalk, since the fixture holds one walk only; TearDown does it for a
// walk still open.
class SteeringTest : public WalkTest {
protected:
    void SetUp() override { g_hooks = &hooks_; }
    void TearDown() override
    {
        // Tests that loop over cases finish their own walks, which leaves walk_state_ null, so the
        // last one is not released twice.
        if (walk_state_) {
            FinishWalk();
        }
        g_hooks = nullptr;
        WalkTest::TearDown();
    }

    // A walk over `aml` with the recording callbacks and extra parse flags.
    void StartWalk(const Aml& aml, uint32_t extra_flags = 0, uint8_t pass_number = ACPI_IMODE_PARSE_ONLY)
    {
        // The walk and hooks_.base point into this copy, not into the argument, which is often a
        // temporary. aml_ must stay unchanged until FinishWalk.
        aml_ = aml;
        hooks_.base = aml_.data();
        walk_state_ = CreateParseOnlyWalk(aml_, &root_op_);
        ASSERT_NE(walk_state_, nullptr);
        // Replaces the callbacks after creation, while the flags below are added to those that
        // CreateParseOnlyWalk chose. HookedBegin still hands over to ParseOnlyBeginOp, so ops are
        // built as in a parse-only walk even when the pass number says otherwise.
        walk_state_->descending_callback = HookedBegin;
        walk_state_->ascending_callback = HookedEnd;
        walk_state_->parse_flags |= extra_flags;
        walk_state_->pass_number = pass_number;
    }

    // Calls the loop directly, so control statuses such as AE_CTRL_TRANSFER reach the test as
    // return values.
    AcpiStatus Loop() { return AcpiPsParseLoop(walk_state_); }
    bool AtEnd() const { return walk_state_->parser_state.aml == walk_state_->parser_state.aml_end; }
    const uint8_t* At(uint32_t offset) const { return aml_.data() + offset; }

    void FinishWalk()
    {
        // The parser state lives inside the walk state, so its scopes have to be released before
        // the walk state is deleted.
        AcpiPsCleanupScope(&walk_state_->parser_state);
        AcpiDsScopeStackClear(walk_state_);
        AcpiDsDeleteWalkState(walk_state_);
        AcpiPsDeleteParseTree(root_op_);
        // Marks the walk as finished for both TearDown methods, which test this pointer.
        walk_state_ = nullptr;
    }

    Hooks hooks_;
    Aml aml_;
    AcpiWalkState* walk_state_ = nullptr;
    AcpiParseObject* root_op_ = nullptr;
};

TEST_F(SteeringTest, TerminateEndsTheWalkAtTheAmlEnd)
{
    // The Device takes bytes 0 to 8: two of opcode, one of length, four of name and two Noops at 7
    // and 8. The last Noop is at 9.
    StartWalk(Seq({Device("DEV0", {Noop(), Noop()}), Noop()}));
    hooks_.on_end = [](AcpiWalkState*) { return AE_CTRL_TERMINATE; };
    EXPECT_EQ(Loop(), AE_OK);
    EXPECT_TRUE(AtEnd());
    EXPECT_EQ(hooks_.completed.size(), 1u);  // the first Noop; the Device is closed without its callback
    // The Device and its first Noop. The Noops at 8 and 9 are not even begun, although the
    // position has moved past them to the end.
    EXPECT_EQ(hooks_.begun.size(), 2u);
}

TEST_F(SteeringTest, FalsePredicateSkipsTheBodyAndClosesTheIf)
{
    const Aml if_op = If(One(), {Noop(), Noop()});
    StartWalk(Seq({if_op, Noop()}));
    // Only the predicate, the single One in this AML, is answered with false; the If and the
    // trailing Noop complete normally.
    hooks_.on_end = [](AcpiWalkState* walk_state) {
        return walk_state->op->common.aml_opcode == AML_ONE_OP ? AE_CTRL_FALSE : AE_OK;
    };
    EXPECT_EQ(Loop(), AE_OK);
    EXPECT_TRUE(AtEnd());
    // The If is five bytes: opcode, length, One at 2 and the body at 3 and 4. After One the walk
    // jumps over the body, completes the If that began at 0, and goes on with the Noop at 5.
    const std::vector<Seen> expected = {
        {AML_ONE_OP, 2}, {AML_IF_OP, 0}, {AML_NOOP_OP, static_cast<uint32_t>(if_op.size())}};
    EXPECT_EQ(hooks_.completed, expected);
}

TEST_F(SteeringTest, TrueAtElseSkipsTheElsePackage)
{
    StartWalk(Seq({If(One(), {Noop()}), Else({Noop(), Noop()}), Noop()}));
    // The answer comes from the begin callback, before ParseOnlyBeginOp is reached. That is why no
    // completion of an Else is expected below.
    hooks_.on_begin = [](AcpiWalkState* walk_state, AcpiParseObject**) {
        return walk_state->opcode == AML_ELSE_OP ? AE_CTRL_TRUE : AE_OK;
    };
    EXPECT_EQ(Loop(), AE_OK);
    EXPECT_TRUE(AtEnd());
    EXPECT_EQ(hooks_.CompletedCount(AML_NOOP_OP), 2u);  // the If's and the trailing one
    EXPECT_EQ(hooks_.CompletedCount(AML_ELSE_OP), 0u);
}

TEST_F(SteeringTest, PendingAtTheEndOfAWhileRunsItAgain)
{
    StartWalk(Seq({While(One(), {Noop()}), Noop()}));
    int iterations = 0;
    hooks_.on_end = [&](AcpiWalkState* walk_state) {
        // The order of the two tests matters: iterations goes up only when a While completes. The
        // first completion asks for another round and the second returns AE_OK; without that limit
        // the loop would repeat for ever.
        if (walk_state->op->common.aml_opcode != AML_WHILE_OP || ++iterations > 1) {
            return AE_OK;
        }
        // The parser resumes at aml_last_while when it gets AE_CTRL_PENDING, so the hook has to
        // set it before returning.
        walk_state->aml_last_while = walk_state->op->common.aml;  // the predicate start
        return AE_CTRL_PENDING;
    };
    EXPECT_EQ(Loop(), AE_OK);
    EXPECT_TRUE(AtEnd());
    EXPECT_EQ(hooks_.CompletedCount(AML_WHILE_OP), 2u);
    EXPECT_EQ(hooks_.CompletedCount(AML_NOOP_OP), 3u);  // the body twice, then the trailing one
}

TEST_F(SteeringTest, BreakLeavesTheWhileAndSkipsTheRestOfItsBody)
{
    // The loop is eight bytes: While at 0, its One at 2, the If at 3 with its One at 5, Break at 6
    // and the skipped Noop at 7. The trailing Noop is at loop_end, 8.
    const Aml loop = While(One(), {If(One(), {Break()}), Noop()});
    StartWalk(Seq({loop, Noop()}));
    const uint32_t loop_end = static_cast<uint32_t>(loop.size());
    hooks_.on_end = [&](AcpiWalkState* walk_state) {
        if (walk_state->op->common.aml_opcode != AML_BREAK_OP) {
            return AE_OK;
        }
        // For a break the field holds the place just after the loop, whereas for AE_CTRL_PENDING
        // it holds the place to run again. The hook plays the part of the code that would normally
        // supply it.
        walk_state->aml_last_while = At(loop_end);
        return AE_CTRL_BREAK;
    };
    EXPECT_EQ(Loop(), AE_OK);
    EXPECT_TRUE(AtEnd());
    // Break pops the If and the While; the While is closed once, the If never.
    EXPECT_EQ(hooks_.CompletedCount(AML_WHILE_OP), 1u);
    EXPECT_EQ(hooks_.CompletedCount(AML_IF_OP), 0u);
    // Five completions are expected in all: One at 2, One at 5, Break at 6, While at 0 and Noop at
    // 8. The last two show that the walk closed the loop and then went on right behind it.
    const std::vector<Seen> tail(hooks_.completed.end() - 2, hooks_.completed.end());
    const std::vector<Seen> expected = {{AML_WHILE_OP, 0}, {AML_NOOP_OP, loop_end}};
    EXPECT_EQ(tail, expected);
}

TEST_F(SteeringTest, ContinueGoesBackToThePredicateThroughTheWhile)
{
    const Aml loop = While(One(), {Noop(), Continue(), Break()});
    StartWalk(Seq({loop, Noop()}));
    const uint32_t loop_end = static_cast<uint32_t>(loop.size());
    int continues = 0;
    int whiles = 0;
    // First round: One, Noop, then Continue, which leaves the body before Break and completes the
    // While; the While answers with AE_CTRL_PENDING and starts the second round. There Continue
    // returns AE_OK, so Break is reached, and the second completion of the While ends the loop.
    hooks_.on_end = [&](AcpiWalkState* walk_state) {
        switch (walk_state->op->common.aml_opcode) {
        case AML_CONTINUE_OP:
            if (++continues > 1) {
                return AE_OK;
            }
            walk_state->aml_last_while = At(loop_end);
            return AE_CTRL_CONTINUE;
        case AML_WHILE_OP:
            if (++whiles > 1) {
                return AE_OK;
            }
            // Overwrites the loop end that the Continue case has just stored, because the walk
            // must now go back instead of on.
            walk_state->aml_last_while = walk_state->op->common.aml;
            return AE_CTRL_PENDING;
        default:
            return AE_OK;
        }
    };
    EXPECT_EQ(Loop(), AE_OK);
    EXPECT_TRUE(AtEnd());
    EXPECT_EQ(hooks_.CompletedCount(AML_NOOP_OP), 3u);   // twice in the body, once after it
    EXPECT_EQ(hooks_.CompletedCount(AML_BREAK_OP), 1u);  // reached in the second round only
    EXPECT_EQ(hooks_.CompletedCount(AML_WHILE_OP), 2u);
}

TEST_F(SteeringTest, BreakWithoutAWhileFails)
{
    StartWalk(Seq({Device("DEV0", {Noop()})}));
    // The Noop's break can only unwind through the Device, and no While is open around it, so the
    // walk has to fail instead of resuming anywhere.
    hooks_.on_end = [](AcpiWalkState*) { return AE_CTRL_BREAK; };
    walk_state_->aml_last_while = walk_state_->parser_state.aml_end;
    EXPECT_EQ(Loop(), AE_AML_NO_WHILE);
}

TEST_F(SteeringTest, TransferSuspendsTheWalkAndARestartResumesIt)
{
    StartWalk(Seq({Scope("\\_SB", {Noop(), Noop(), Noop()}), Noop()}));
    int noops = 0;
    hooks_.on_end = [&](AcpiWalkState* walk_state) {
        // Only Noops are counted, and only the second one suspends. After the restart the count
        // goes on to 3 and 4, so the walk is not suspended again.
        return walk_state->op->common.aml_opcode == AML_NOOP_OP && ++noops == 2 ? AE_CTRL_TRANSFER : AE_OK;
    };
    ASSERT_EQ(Loop(), AE_CTRL_TRANSFER);
    EXPECT_EQ(walk_state_->prev_op, nullptr);
    EXPECT_FALSE(AtEnd());
    EXPECT_EQ(hooks_.completed.size(), 2u);

    // Tells the next Loop to carry on with the suspended walk. The third Noop, the Scope and the
    // trailing Noop are then completed, which makes four Noops without a repeat and one Scope.
    walk_state_->walk_type |= ACPI_WALK_METHOD_RESTART;
    EXPECT_EQ(Loop(), AE_OK);
    EXPECT_TRUE(AtEnd());
    EXPECT_EQ(hooks_.CompletedCount(AML_NOOP_OP), 4u);
    EXPECT_EQ(hooks_.CompletedCount(AML_SCOPE_OP), 1u);
}

TEST_F(SteeringTest, OtherControlStatusesAreIgnored)
{
    StartWalk(Seq({Device("DEV0", {Noop()}), Noop()}));
    // Every op gets this answer, yet Noop, Device and Noop all complete, just as they would with
    // AE_OK.
    hooks_.on_end = [](AcpiWalkState*) { return AE_CTRL_DEPTH; };
    EXPECT_EQ(Loop(), AE_OK);
    EXPECT_TRUE(AtEnd());
    EXPECT_EQ(hooks_.completed.size(), 3u);
}

TEST_F(SteeringTest, FailuresAreStrictOutsideModuleLevelAndForgivenOrSkippedInside)
{
    struct Case {
        AcpiStatus failure;
        bool module_level;
        AcpiStatus expected;
        // 1 means the walk stopped at the failing op; 4 means that it went on with the next op
        // inside the Device, closed the Device and reached the end.
        size_t completions;  // of Noop(fails), Noop, Device, Noop
        bool ignored_message;
    };
    const Case cases[] = {
        {AE_AML_OPERAND_TYPE, false, AE_AML_OPERAND_TYPE, 1, false},
        {AE_NO_MEMORY, false, AE_NO_MEMORY, 1, false},
        // AML, table and programmer codes and the two name codes pass at module level...
        {AE_AML_OPERAND_TYPE, true, AE_OK, 4, false},
        {AE_BAD_PARAMETER, true, AE_OK, 4, false},
        {AE_NOT_FOUND, true, AE_OK, 4, false},
        // ...anything else is reported, and the load goes on after the failed op, in its scope.
        {AE_NO_MEMORY, true, AE_OK, 4, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(AcpiFormatException(c.failure) + std::string(c.module_level ? " module level" : ""));
        // Assigning in place drops the lists and hooks of the previous case but keeps the address,
        // so g_hooks stays valid. It has to come before StartWalk, which sets the base.
        hooks_ = Hooks{};
        StartWalk(Seq({Device("DEV0", {Noop(), Noop()}), Noop()}), c.module_level ? ACPI_PARSE_MODULE_LEVEL : 0);
        bool failed = false;
        hooks_.on_end = [&](AcpiWalkState*) {
            // Only the first completion, the Noop at the start of the Device, fails. Later ops
            // must succeed, or the count could not tell a continued load from repeated failures.
            if (failed) {
                return AE_OK;
            }
            failed = true;
            return c.failure;
        };
        // Discards earlier output, so the search below sees only what this walk printed.
        capture_.Take();
        EXPECT_EQ(Loop(), c.expected);
        EXPECT_EQ(hooks_.completed.size(), c.completions);
        EXPECT_EQ(capture_.Take().find("Ignoring error and continuing table load") != std::string::npos,
                  c.ignored_message);
        // Released here rather than in TearDown, because the check that follows would otherwise
        // still find the walk and its parse tree in use.
        FinishWalk();
        environment_.ExpectNothingInUse();
    }
}

TEST_F(SteeringTest, AFailedScopeDeclarationSkipsItsPackageAtModuleLevel)
{
    for (const bool module_level : {true, false}) {
        SCOPED_TRACE(module_level ? "module level" : "method level");
        hooks_ = Hooks{};
        StartWalk(Seq({Device("DEV0", {Noop(), Noop()}), Noop()}), module_level ? ACPI_PARSE_MODULE_LEVEL : 0);
        // The Device fails before its op is built, so there is no scope for its body to be parsed
        // in, unlike a failure at completion as in the previous test.
        hooks_.on_begin = [](AcpiWalkState* walk_state, AcpiParseObject**) {
            return walk_state->opcode == AML_DEVICE_OP ? AE_ALREADY_EXISTS : AE_OK;
        };
        capture_.Take();
        if (module_level) {
            EXPECT_EQ(Loop(), AE_OK);
            EXPECT_TRUE(AtEnd());
            // The AML is ten bytes, so the surviving Noop is at 9. The two inside the Device, at 7
            // and 8, must not appear: run on their own they would land in the wrong scope.
            const std::vector<Seen> expected = {{AML_NOOP_OP, static_cast<uint32_t>(aml_.size() - 1)}};
            EXPECT_EQ(hooks_.completed, expected);
            EXPECT_NE(capture_.Take().find("Skipping parse of AML opcode: Device (0x5B82)"), std::string::npos);
        } else {
            EXPECT_EQ(Loop(), AE_ALREADY_EXISTS);
            EXPECT_NE(capture_.Take().find("During name lookup/catalog"), std::string::npos);
        }
        FinishWalk();
    }
}

TEST_F(SteeringTest, NamedOpsCarryTheirNameAndKeptAml)
{
    const Aml region = OperationRegion("REG0", 0, Integer(0x1000), Integer(0x10));
    StartWalk(Seq({Name("NUM0", Integer(5)), region, Method("MTH0", 1, false, 0, {Noop()})}));
    std::vector<std::string> names;
    std::vector<uint32_t> lengths;
    hooks_.on_end = [&](AcpiWalkState* walk_state) {
        AcpiParseObject* op = walk_state->op;
        const AcpiOpcodeInfo* info = AcpiPsGetOpcodeInfo(op->common.aml_opcode);
        // Leaves out the operands and the Noop in the method body, which also complete and have no
        // name to read.
        if (info->flags & AML_NAMED) {
            const uint32_t name = AcpiPsGetName(op);
            // The name is four characters packed into an integer without a terminator, so the
            // length is given explicitly.
            names.emplace_back(reinterpret_cast<const char*>(&name), 4);
            lengths.push_back(op->named.length);
        }
        return AE_OK;
    };
    EXPECT_EQ(Loop(), AE_OK);
    EXPECT_EQ(names, (std::vector<std::string>{"NUM0", "REG0", "MTH0"}));
    // A Name keeps nothing; a region keeps its whole declaration; a method its body (one Noop).
    EXPECT_EQ(lengths, (std::vector<uint32_t>{0, static_cast<uint32_t>(region.size()), 1}));
}

// Walks that look names up in a namespace.
class NamespaceWalkTest : public SteeringTest {
protected:
    void SetUp() override
    {
        // The hooks come first, then the root node, which has to exist before AddMethod can
        // install anything below it.
        SteeringTest::SetUp();
        ASSERT_EQ(AcpiNsRootInitialize(), AE_OK);
    }
    void TearDown() override
    {
        // The walk has to go before the namespace whose nodes its ops may refer to. The base
        // TearDown then finds walk_state_ null and skips this step.
        if (walk_state_) {
            FinishWalk();
        }
        EXPECT_EQ(AcpiTerminate(), AE_OK);  // the mutexes and caches stay with the base fixture
        SteeringTest::TearDown();
    }

    // Puts a method without a body directly under the root. The parser needs only the argument
    // count, since AML does not encode how many arguments follow a method's name. The name must
    // have at least four characters, and the namespace owns the returned node.
    AcpiNsNode* AddMethod(const char* name, uint8_t param_count)
    {
        AcpiName segment;
        std::memcpy(&segment, name, sizeof(segment));
        AcpiNsNode* node = AcpiNsCreateNode(segment);
        AcpiNsInstallNode(nullptr, AcpiGbl_RootNode, node, ACPI_TYPE_METHOD);
        AcpiOperandObject* method = AcpiUtCreateInternalObjectDbg("test", __LINE__, ACPI_PARSER, ACPI_TYPE_METHOD);
        method->method.param_count = param_count;
        EXPECT_EQ(AcpiNsAttachObject(node, method, ACPI_TYPE_METHOD), AE_OK);
        // Gives up the reference from the creation; the attached node holds its own, so the object
        // lives as long as the node keeps it.
        AcpiUtRemoveReference(method);
        return node;
    }
};

TEST_F(NamespaceWalkTest, NamesOfMethodsBecomeCallsWithTheMethodsArgumentCount)
{
    AcpiNsNode* mth1 = AddMethod("MTH1", 2);
    AddMethod("MTH0", 0);
    StartWalk(Seq({
        Store(MethodCall("MTH1", {One(), Zero()}), Local(0)),
        Store(Local(0), NameString("MTH0")),  // a method as target is a call term
        Store(Local(0), NameString("UNDF")),  // unknown: only a name in a parse-only walk
    }));
    std::vector<AcpiNsNode*> called;
    hooks_.on_end = [&](AcpiWalkState* walk_state) {
        if (walk_state->op->common.aml_opcode == AML_INT_METHODCALL_OP) {
            // The first argument of a call op is the name that was resolved, and its node is the
            // method found in the namespace.
            called.push_back(walk_state->op->common.value.arg->common.node);
        }
        return AE_OK;
    };
    EXPECT_EQ(Loop(), AE_OK);
    EXPECT_TRUE(AtEnd());
    std::vector<uint16_t> opcodes;
    for (const Seen& seen : hooks_.completed) {
        opcodes.push_back(seen.opcode);
    }
    // The three stores give 5, 3 and 2 completions. In the first, the count of 2 makes One and
    // Zero arguments of the call, so they complete before it. In the last, UNDF leaves no entry of
    // its own, only Local0 and the Store.
    const std::vector<uint16_t> expected = {
        AML_ONE_OP, AML_ZERO_OP,  AML_INT_METHODCALL_OP, AML_LOCAL0, AML_STORE_OP,
        AML_LOCAL0, AML_INT_METHODCALL_OP, AML_STORE_OP, AML_LOCAL0, AML_STORE_OP};
    EXPECT_EQ(opcodes, expected);
    // Fatal on purpose, because the next line indexes the vector.
    ASSERT_EQ(called.size(), 2u);
    EXPECT_EQ(called[0], mth1);
}

TEST_F(NamespaceWalkTest, MissingNamesFailAnExecutionWalkExceptWhereForgiven)
{
    struct Case {
        const char* name;
        Aml aml;
        AcpiStatus expected;
    };
    const Case cases[] = {
        {"plain reference", Store(NameString("UNDF"), Local(0)), AE_NOT_FOUND},
        {"CondRefOf", Op(AML_COND_REF_OF_OP, {NameString("UNDF"), Local(0)}), AE_OK},
        {"package element", Package({NameString("UNDF")}), AE_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        hooks_ = Hooks{};
        // Both the parse flag and the pass number ask for execution. In the parse-only walk of the
        // previous test the same unknown name was accepted.
        StartWalk(c.aml, ACPI_PARSE_EXECUTE, ACPI_IMODE_EXECUTE);
        EXPECT_EQ(Loop(), c.expected);
        FinishWalk();
    }
}

TEST_F(NamespaceWalkTest, AFailedIfHeaderAtModuleLevelSkipsTheIfAndItsElse)
{
    StartWalk(Seq({If(NameString("\\UNDF"), {Noop()}), Else({Noop()}), Noop()}),
              ACPI_PARSE_EXECUTE | ACPI_PARSE_MODULE_LEVEL, ACPI_IMODE_EXECUTE);
    // The execution pass opens a control record for every If.
    hooks_.on_begin = [](AcpiWalkState* walk_state, AcpiParseObject** out_op) {
        if (walk_state->opcode == AML_IF_OP) {
            AcpiGenericState* control = AcpiUtCreateControlState();
            control->control.opcode = AML_IF_OP;
            // The hook runs ahead of ParseOnlyBeginOp, so it relies on the parser passing in an op
            // for an If already.
            control->control.aml_predicate_start = (*out_op)->common.aml;
            AcpiUtPushGenericState(&walk_state->control_state, control);
        }
        return AE_OK;
    };
    capture_.Take();
    EXPECT_EQ(Loop(), AE_OK);
    EXPECT_TRUE(AtEnd());
    // The If takes bytes 0 to 7, with a five-byte name, and the Else bytes 8 to 10. Only the Noop
    // at 11 is left, the last of twelve bytes.
    const std::vector<Seen> expected = {{AML_NOOP_OP, static_cast<uint32_t>(aml_.size() - 1)}};
    EXPECT_EQ(hooks_.completed, expected);
    // Skipping the If must also remove the control record pushed when it began; a record left
    // behind would be taken for an enclosing block.
    EXPECT_EQ(walk_state_->control_state, nullptr);
    const std::string output = capture_.Take();
    EXPECT_NE(output.find("Could not resolve symbol"), std::string::npos);
    EXPECT_NE(output.find("Skipping While/If block"), std::string::npos);
    EXPECT_NE(output.find("Skipping Else block"), std::string::npos);
}

// ---------------------------------------------------------------------------
// Control-C's abort request, as the signal handler leaves it

// What \PRES saw: the method walks counted while it ran.
uint32_t methods_running_at_press = 0;

// A built-in that presses Control-C while it runs: exactly what the handler
// does when it finds a method running.
AcpiStatus PressControlC(AcpiWalkState*)
{
    methods_running_at_press = AcpiGbl_MethodsRunning.load();
    AcpiGbl_AbortMethod = true;
    // The built-in itself succeeds. Any abort seen by the tests therefore comes from the flag, not
    // from this status.
    return AE_OK;
}

// Lines of the function trace for one function: its entries and its exits.
std::pair<size_t, size_t> TraceLinesOf(const std::string& output, const std::string& function)
{
    size_t entries = 0;
    size_t exits = 0;
    size_t start = 0;
    while (start < output.size()) {
        size_t end = output.find('\n', start);
        if (end == std::string::npos) {
            // The last line may lack a newline. It is still counted, and the step past end then
            // finishes the loop.
            end = output.size();
        }
        const std::string line = output.substr(start, end - start);
        // The spaces on both sides keep a function from matching a longer name that contains its
        // own.
        if (line.find(" " + function + " ") != std::string::npos) {
            entries += line.find("----Entry") != std::string::npos;
            exits += line.find("----Exit-") != std::string::npos;
        }
        start = end + 1;
    }
    return {entries, exits};
}

// The steering and appending of every op skip their trace scope only while
// functions are not traced: traced, each call shows its entry and its exit.
TEST_F(MethodTest, TracedParserFunctionsShowEveryCallOfTheOpsPath)
{
    Install("\\TRCE", 0, {Store(Op(AML_ADD_OP, {One(), One(), NullName()}), Local(0)), Return(Local(0))});
    AcpiDbgLayer = ACPI_PARSER;
    // The same method runs traced first and untraced second. Taking the output in each round keeps
    // the first trace out of the second check.
    for (const uint32_t level : {ACPI_LV_FUNCTIONS, uint32_t{0}}) {
        AcpiDbgLevel = level;
        AcpiOperandObject* value = nullptr;
        ASSERT_EQ(Run("\\TRCE", {}, &value), AE_CTRL_RETURN_VALUE);
        ASSERT_NE(value, nullptr);
        EXPECT_EQ(value->integer.value, 2u);
        const std::string output = capture_.Take();
        for (const char* function : {"PsNextParseState", "PsAppendArg"}) {
            SCOPED_TRACE(function);
            const auto [entries, exits] = TraceLinesOf(output, function);
            // A call that left by a path without its exit trace would make these two counts
            // differ.
            EXPECT_EQ(entries, exits);
            if (level == 0) {
                EXPECT_EQ(entries, 0u);
                continue;
            }
            // Store, Add, its three operands, Local0 twice and Return: one or more calls each.
            EXPECT_GE(entries, 5u) << output;
        }
        if (level == 0) {
            EXPECT_EQ(output, "");
        }
    }
}

class AbortRequest : public MethodTest {
protected:
    void SetUp() override
    {
        MethodTest::SetUp();
        // A global that outlives each test, so an old count must not pass for a new press.
        methods_running_at_press = 0;
        BuiltIn("\\PRES", PressControlC);
        Install("\\DONE", 0, {Store(One(), NameString("\\AFTR"))});
        // Starts at 0 so that After tells which store ran: 1 comes from DONE or MIDM, 2 from TOPM.
        NamedObject("\\AFTR", AcpiUtCreateIntegerObject(0));
    }
    void TearDown() override
    {
        EXPECT_FALSE(AcpiGbl_AbortMethod) << "a request outlived the methods it was meant for";
        EXPECT_EQ(AcpiGbl_MethodsRunning.load(), 0u);
        // Reset even after a failed check, so that a leftover request cannot abort methods in the
        // next test.
        AcpiGbl_AbortMethod = false;
        MethodTest::TearDown();
    }

    static uint64_t After()
    {
        // Looks the object up on each call, so the result holds whether a store replaced the
        // object or changed it in place.
        return static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(Node("\\AFTR")))->integer.value;
    }
};

TEST_F(AbortRequest, TheRunningMethodStopsBeforeItsNextOpAndEveryCallerWithIt)
{
    Install("\\MIDM", 0, {MethodCall("\\PRES"), Store(One(), NameString("\\AFTR"))});
    // TOPM calls MIDM, which calls the built-in. Each has a store after its call, so a caller that
    // carried on after the abort would leave 1 or 2 in AFTR.
    Install("\\TOPM", 0, {MethodCall("\\MIDM"), Store(Integer(2), NameString("\\AFTR"))});

    EXPECT_EQ(Run("\\TOPM"), AE_ABORT_METHOD);
    // The built-in runs inside both methods but does not add to the count itself.
    EXPECT_EQ(methods_running_at_press, 2u) << "TOPM and MIDM";
    EXPECT_EQ(After(), 0u) << "an op ran after the press";
    const std::string output = capture_.Take();
    EXPECT_EQ(CountOf(output, "Aborting method \\MIDM\n"), 1u) << output;
    EXPECT_EQ(CountOf(output, "Aborting method \\TOPM\n"), 1u) << output;
    EXPECT_EQ(CountOf(output, "due to previous error"), 0u) << "an abort is no AML error\n" << output;

    // The request was used up: the next method runs whole.
    EXPECT_EQ(Run("\\DONE"), AE_OK);
    EXPECT_EQ(After(), 1u);
}

TEST_F(AbortRequest, APressAsTheLastMethodEndsIsDroppedNotKeptForTheNext)
{
    // After the call nothing of LAST is left to run, so nothing is aborted.
    Install("\\LAST", 0, {MethodCall("\\PRES")});
    EXPECT_EQ(Run("\\LAST"), AE_OK) << capture_.Text();
    // Checked before DONE runs, since a request kept until then would abort DONE instead of the
    // method it was meant for.
    EXPECT_FALSE(AcpiGbl_AbortMethod);
    EXPECT_EQ(Run("\\DONE"), AE_OK) << capture_.Text();
    EXPECT_EQ(After(), 1u);
}

}  // namespace
}  // namespace zgtest
