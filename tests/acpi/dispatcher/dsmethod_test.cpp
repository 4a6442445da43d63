// Method entry and exit: deep call chains and recursion without native
// recursion, return values of every kind, serialization across threads and
// sync levels, the exception handler and the "Aborting method" report.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/acpi/dispatcher/method_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// Builds a four-character name segment, the length of an ACPI name: 'M' and 7 give "M007". The
// number must stay below 1000 to keep that length.
std::string SegmentName(char letter, uint32_t number)
{
    char name[8];
    std::snprintf(name, sizeof(name), "%c%03u", letter, number);
    return name;
}

// Built-in method that answers how many walks the calling thread carries.
AcpiStatus CountWalks(AcpiWalkState* walk_state)
{
    uint64_t walks = 0;
    for (AcpiWalkState* walk = walk_state->thread->walk_state_list; walk; walk = walk->next) {
        walks++;
    }
    // The count travels back as the method's return value. Each Return in the calling chain then
    // hands it one level up.
    walk_state->return_desc = AcpiUtCreateIntegerObject(walks);
    return walk_state->return_desc ? AE_OK : AE_NO_MEMORY;
}

// Builds the chain M000, M001 and so on up to M199, whose callee is the built-in DPTH. The
// innermost call counts the walks while the whole chain is still active, so the result shows how
// deep the list really was.
TEST_F(MethodTest, TwoHundredNestedCallsReturnThroughEveryLevelOnOneWalkList)
{
    constexpr uint32_t kDepth = 200;
    BuiltIn("\\DPTH", CountWalks);
    for (uint32_t i = 0; i < kDepth; i++) {
        // With a depth of 200, i = 198 calls M199, and i = 199 has no next method and calls DPTH.
        const std::string callee = i + 1 < kDepth ? SegmentName('M', i + 1) : "DPTH";
        Install("\\" + SegmentName('M', i), 0, {Return(MethodCall(callee))});
    }

    const uint32_t methods_before = AcpiGbl_MethodCount;
    AcpiOperandObject* value = nullptr;
    ASSERT_EQ(Run("\\M000", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Text();
    ASSERT_NE(value, nullptr);
    ASSERT_EQ(value->common.type, ACPI_TYPE_INTEGER);
    // Every method's walk sat on the one thread list, plus the built-in's own.
    EXPECT_EQ(value->integer.value, kDepth + 1);
    // The counter is global and may already hold earlier calls, so only the difference counts: 200
    // methods and the built-in make 201.
    EXPECT_EQ(AcpiGbl_MethodCount - methods_before, kDepth + 1);

    // All invocations are over: no thread counts or owner IDs left behind.
    for (uint32_t i = 0; i < kDepth; i++) {
        const std::string path = "\\" + SegmentName('M', i);
        AcpiOperandObject* method = MethodOf(path.c_str());
        ASSERT_NE(method, nullptr);
        // A thread count or owner ID left behind would show that some level was not terminated on
        // the way back.
        EXPECT_EQ(method->method.thread_count, 0) << path;
        EXPECT_EQ(method->method.owner_id, 0) << path;
    }
}

// Built-in method that turns prints on, as if the user did so while it ran.
AcpiStatus TurnPrintsOn(AcpiWalkState* walk_state)
{
    AcpiGbl_DisablePrints = 0;
    walk_state->return_desc = AcpiUtCreateIntegerObject(1);
    return walk_state->return_desc ? AE_OK : AE_NO_MEMORY;
}

TEST_F(MethodTest, NestedCallsAreTracedByPathOnEntryAndExit)
{
    Install("\\_SB.INNR", 0, {Return(One())});
    Install("\\OUTR", 0, {Return(MethodCall("\\_SB.INNR"))});
    BuiltIn("\\PRON", TurnPrintsOn);
    Install("\\QUIE", 0, {Return(MethodCall("PRON"))});
    // The entry and exit lines are evaluation traces and appear only while this debug level is on.
    AcpiDbgLevel = ACPI_LV_EVALUATION;

    ASSERT_EQ(Run("\\OUTR"), AE_CTRL_RETURN_VALUE);
    // Taking the text also empties the capture, so the counts for the second run start from
    // nothing.
    std::string output = capture_.Take();
    EXPECT_EQ(CountOf(output, "   Nested method call     :     _SB.INNR\n"), 1u) << output;
    EXPECT_EQ(CountOf(output, "   Exit nested method     :        _SB.INNR\n"), 1u) << output;

    // Entered with prints off, left with them on: the exit still names the method.
    AcpiGbl_DisablePrints = 1;
    ASSERT_EQ(Run("\\QUIE"), AE_CTRL_RETURN_VALUE);
    output = capture_.Take();
    EXPECT_EQ(CountOf(output, "Nested method call"), 0u) << output;
    EXPECT_EQ(CountOf(output, "   Exit nested method     :        PRON\n"), 1u) << output;
}

// RECU calls itself without any condition, so only the reentrancy limit ends it. The limit is
// reported once, by the refused call, while the abort line appears once for each level that is
// unwound.
TEST_F(MethodTest, RecursionStopsAtTheReentrancyLimitAndAbortsEveryLevel)
{
    Install("\\RECU", 0, {Return(MethodCall("RECU"))});

    EXPECT_EQ(Run("\\RECU"), AE_AML_METHOD_LIMIT);
    const std::string output = capture_.Text();
    EXPECT_EQ(CountOf(output, "Method reached maximum reentrancy limit (255)"), 1u);
    // 255 invocations ran; the 256th was refused, and each running one aborts.
    EXPECT_EQ(CountOf(output, "Aborting method \\RECU due to previous error (AE_AML_METHOD_LIMIT)"), 255u);
    AcpiOperandObject* method = MethodOf("\\RECU");
    // The count went up to 255, so zero here means that each aborted level gave its own entry
    // back.
    EXPECT_EQ(method->method.thread_count, 0);
    EXPECT_EQ(method->method.owner_id, 0);
}

// OUTR hands its argument to PASS, which returns it, so a value crosses two method boundaries in
// and two out. The second half checks values that the callee creates itself and that must outlive
// the callee's walk.
TEST_F(MethodTest, ACalleeReturnsEachKindOfValueToItsCaller)
{
    Install("\\PASS", 1, {Return(Arg(0))});
    Install("\\OUTR", 1, {Return(MethodCall("PASS", {Arg(0)}))});
    Install("\\INTV", 0, {Return(Integer(0x12345678))});
    Install("\\STRL", 0, {Return(String("text"))});
    Install("\\CINT", 0, {Return(MethodCall("INTV"))});
    Install("\\CSTR", 0, {Return(MethodCall("STRL"))});

    // Objects handed in come back as the same object: arguments and return
    // values are passed by reference.
    AcpiOperandObject* package = Hold(AcpiUtCreatePackageObject(2));
    package->common.flags |= AOPOBJ_DATA_VALID;
    AcpiOperandObject* buffer = Hold(AcpiUtCreateBufferObject(3));
    // Marks the contents as already evaluated, because an object built here has no AML from which
    // they could be evaluated later.
    buffer->common.flags |= AOPOBJ_DATA_VALID;
    AcpiOperandObject* parameters[] = {Hold(AcpiUtCreateIntegerObject(7)), Hold(NewString("abc")), buffer, package};
    for (AcpiOperandObject* parameter : parameters) {
        SCOPED_TRACE(AcpiUtGetObjectTypeName(parameter));
        AcpiOperandObject* value = nullptr;
        ASSERT_EQ(Run("\\OUTR", {parameter}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
        // Compares pointers, not contents: a copy anywhere along the way would fail here.
        EXPECT_EQ(value, parameter);
        EXPECT_EQ(parameter->common.reference_count, 2);  // ours and the returned one
    }

    // Values made by the callee's AML.
    AcpiOperandObject* value = nullptr;
    ASSERT_EQ(Run("\\CINT", {}, &value), AE_CTRL_RETURN_VALUE);
    ASSERT_EQ(value->common.type, ACPI_TYPE_INTEGER);
    EXPECT_EQ(value->integer.value, 0x12345678u);
    ASSERT_EQ(Run("\\CSTR", {}, &value), AE_CTRL_RETURN_VALUE);
    ASSERT_EQ(value->common.type, ACPI_TYPE_STRING);
    EXPECT_EQ(std::string(value->string.pointer, value->string.length), "text");
}

// The status tells whether there is a value: AE_OK means the method ended without one,
// AE_CTRL_RETURN_VALUE that one was handed back. A caller may use a method without a value as a
// plain statement and carry on.
TEST_F(MethodTest, AMethodWithoutReturnGivesNoValue)
{
    Install("\\NORT", 0, {Noop()});
    Install("\\CALL", 0, {MethodCall("NORT"), Return(One())});
    AcpiOperandObject* value = nullptr;
    EXPECT_EQ(Run("\\NORT", {}, &value), AE_OK);
    EXPECT_EQ(value, nullptr);
    ASSERT_EQ(Run("\\CALL", {}, &value), AE_CTRL_RETURN_VALUE);
    EXPECT_EQ(value->integer.value, 1u);
}

// MIDL is installed with no arguments, so its Arg1 is empty. The read fails while MIDL is still
// collecting the argument for LOWR, and the error then ends MIDL and its caller TOPL in turn.
TEST_F(MethodTest, AFailureInACalleeAbortsTheWholeChain)
{
    Install("\\LOWR", 1, {Return(Arg(0))});
    Install("\\MIDL", 0, {Return(MethodCall("LOWR", {Arg(1)}))});
    Install("\\TOPL", 0, {Return(MethodCall("MIDL"))});

    EXPECT_EQ(Run("\\TOPL"), AE_AML_UNINITIALIZED_ARG);
    const std::string output = capture_.Text();
    EXPECT_NE(output.find("Uninitialized Arg[1] at node"), std::string::npos) << output;
    EXPECT_EQ(CountOf(output, "Aborting method \\MIDL due to previous error (AE_AML_UNINITIALIZED_ARG)"), 1u);
    EXPECT_EQ(CountOf(output, "Aborting method \\TOPL due to previous error (AE_AML_UNINITIALIZED_ARG)"), 1u);
    // LOWR never started: its argument could not be read.
    EXPECT_EQ(CountOf(output, "Aborting method \\LOWR"), 0u);
}

// One call of the exception handler as it arrived, without the last two parameters, which the
// tests do not look at.
struct HandlerCall {
    AcpiStatus status;
    AcpiName name;
    uint16_t opcode;
};
// The handler is a plain function that captures nothing, so its record and its answer are kept in
// globals. The test sets both before each run.
std::vector<HandlerCall> g_handler_calls;
AcpiStatus g_handler_answer = AE_OK;

AcpiStatus RecordingHandler(AcpiStatus status, AcpiName name, uint16_t opcode, uint32_t, void*)
{
    g_handler_calls.push_back({status, name, opcode});
    return g_handler_answer;
}

// Whatever the handler returns takes the place of the original error. Answering AE_OK ends the
// method quietly, and answering with the error itself keeps it and brings the abort report.
TEST_F(MethodTest, TheExceptionHandlerSeesTheFailureAndMayForgiveIt)
{
    Install("\\ARG1", 0, {Return(Arg(1))});
    AcpiGbl_ExceptionHandler = RecordingHandler;

    struct Case {
        AcpiStatus answer;
        AcpiStatus result;
        bool aborted;
    };
    for (const Case& c : {Case{AE_OK, AE_OK, false}, Case{AE_AML_UNINITIALIZED_ARG, AE_AML_UNINITIALIZED_ARG, true}}) {
        SCOPED_TRACE(AcpiFormatException(c.answer));
        g_handler_calls.clear();
        g_handler_answer = c.answer;
        AcpiOperandObject* value = nullptr;
        EXPECT_EQ(Run("\\ARG1", {}, &value), c.result);
        // Forgiving the error does not produce a value: the operand of Return could not be read,
        // so the forgiven run gives AE_OK and not AE_CTRL_RETURN_VALUE.
        EXPECT_EQ(value, nullptr);
        ASSERT_EQ(g_handler_calls.size(), 1u);
        EXPECT_EQ(g_handler_calls[0].status, AE_AML_UNINITIALIZED_ARG);
        EXPECT_EQ(g_handler_calls[0].name, NameOf("ARG1"));
        // The opcode is that of the Return whose operand failed, not that of the Arg inside it.
        EXPECT_EQ(g_handler_calls[0].opcode, AML_RETURN_OP);
        EXPECT_EQ(capture_.Take().find("Aborting method") != std::string::npos, c.aborted);
    }
}

// A thread may enter a serialized method only if its current sync level is not above the method's.
// From level 5, CLHI may call HIG7 at level 7, but CLLO may not call LOW3 at level 3.
TEST_F(MethodTest, SerializedMethodsRespectSyncLevels)
{
    Install("\\LOW3", 0, {Return(One())}, true, 3);
    Install("\\HIG7", 0, {Return(One())}, true, 7);
    Install("\\CLLO", 0, {Return(MethodCall("LOW3"))}, true, 5);
    Install("\\CLHI", 0, {Return(MethodCall("HIG7"))}, true, 5);

    AcpiOperandObject* value = nullptr;
    EXPECT_EQ(Run("\\CLHI", {}, &value), AE_CTRL_RETURN_VALUE);
    EXPECT_EQ(Run("\\CLLO"), AE_AML_MUTEX_ORDER);
    EXPECT_NE(capture_.Text().find("Cannot acquire Mutex for method [LOW3], current SyncLevel is too large (5)"),
              std::string::npos)
        << capture_.Text();
    // The refused entry left nothing held: both methods run again.
    for (const char* path : {"\\LOW3", "\\CLLO"}) {
        AcpiOperandObject* method = MethodOf(path);
        EXPECT_EQ(method->method.thread_count, 0) << path;
        EXPECT_EQ(method->method.mutex->mutex.acquisition_depth, 0) << path;
    }
    // Called directly, LOW3 is entered with no higher level held, so the same method that was just
    // refused now runs.
    EXPECT_EQ(Run("\\LOW3", {}, &value), AE_CTRL_RETURN_VALUE);
}

// The thread that already holds the method's mutex may enter again instead of waiting for itself.
// Starting from 0, the calls carry 1, 2 and 3. The last one fails the test for less than 3 and
// returns 3, which passes up through the other levels.
TEST_F(MethodTest, ASerializedMethodMayCallItself)
{
    Install("\\SREC", 1,
            {If(Op(AML_LOGICAL_LESS_OP, {Arg(0), Integer(3)}),
                {Return(MethodCall("SREC", {Op(AML_ADD_OP, {Arg(0), One(), NullName()})}))}),
             Return(Arg(0))},
            true, 4);
    AcpiOperandObject* value = nullptr;
    ASSERT_EQ(Run("\\SREC", {Hold(AcpiUtCreateIntegerObject(0))}, &value), AE_CTRL_RETURN_VALUE)
        << capture_.Text();
    EXPECT_EQ(value->integer.value, 3u);
    // Each of the four nested entries must be matched by an exit, or the mutex would stay held
    // after the run.
    EXPECT_EQ(MethodOf("\\SREC")->method.mutex->mutex.acquisition_depth, 0);
}

TEST_F(MethodTest, NamesAMethodCreatesGoWhenItReturns)
{
    // One at the method's own scope, one elsewhere in the namespace.
    Install("\\MKNM", 0, {Name("LOCN", Integer(5)), Name("\\GLBN", Integer(6)), Return(NameString("LOCN"))});
    AcpiOperandObject* value = nullptr;
    ASSERT_EQ(Run("\\MKNM", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Text();
    // The returned object is still usable although the node LOCN is already deleted.
    EXPECT_EQ(value->integer.value, 5u);

    AcpiNsNode* node = nullptr;
    // Without an upward search, the lookup accepts only this exact path, so a node of the same
    // name in a parent scope could not answer for it.
    EXPECT_EQ(AcpiNsGetNode(nullptr, "\\MKNM.LOCN", ACPI_NS_NO_UPSEARCH, &node), AE_NOT_FOUND);
    EXPECT_EQ(AcpiNsGetNode(nullptr, "\\GLBN", ACPI_NS_NO_UPSEARCH, &node), AE_NOT_FOUND);
    AcpiOperandObject* method = MethodOf("\\MKNM");
    // The flag belongs to a single run and must be clear again once the method has ended.
    EXPECT_EQ(method->method.info_flags & ACPI_METHOD_MODIFIED_NAMESPACE, 0);
    // A second run creates them afresh.
    ASSERT_EQ(Run("\\MKNM", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Text();
}

// With argument 1, the first invocation creates ABCD and calls itself with 0. The second stops at
// once on the same name, before it reaches its If. The method is then marked as serialized, so
// that later calls from other threads wait for each other.
TEST_F(MethodTest, ADuplicateNameInARecursiveCallSerializesTheMethod)
{
    Install("\\DUPN", 1, {Name("ABCD", One()), If(Arg(0), {Return(MethodCall("DUPN", {Zero()}))}), Return(One())});
    EXPECT_EQ(Run("\\DUPN", {Hold(AcpiUtCreateIntegerObject(1))}), AE_ALREADY_EXISTS);
    AcpiOperandObject* method = MethodOf("\\DUPN");
    // The pending flag is part of the mask but not of the expected value, so this also checks that
    // the pending mark is cleared once the method really is serialized.
    EXPECT_EQ(method->method.info_flags & (ACPI_METHOD_SERIALIZED | ACPI_METHOD_IGNORE_SYNC_LEVEL |
                                           ACPI_METHOD_SERIALIZED_PENDING),
              ACPI_METHOD_SERIALIZED | ACPI_METHOD_IGNORE_SYNC_LEVEL);
    EXPECT_NE(capture_.Text().find("Marking method DUPN as Serialized because of AE_ALREADY_EXISTS error"),
              std::string::npos)
        << capture_.Text();
}

// The scan looks at a method's AML without running it, and has to look inside the If to find the
// Name in DECL. PLAN declares nothing, so the flags and sync level 9 it was installed with stay as
// they are.
TEST_F(MethodTest, TheSerializationScanMarksMethodsThatDeclareNames)
{
    Install("\\DECL", 0, {Noop(), If(One(), {Name("ABCD", One())}), Return(One())}, false, 0);
    Install("\\PLAN", 0, {Noop(), If(One(), {Return(Integer(2))}), Return(One())}, true, 9);
    for (const char* path : {"\\DECL", "\\PLAN"}) {
        AcpiOperandObject* method = MethodOf(path);
        ASSERT_EQ(AcpiDsAutoSerializeMethod(Node(path), method), AE_OK) << path;
    }
    AcpiOperandObject* declaring = MethodOf("\\DECL");
    EXPECT_EQ(declaring->method.info_flags, ACPI_METHOD_SERIALIZED | ACPI_METHOD_IGNORE_SYNC_LEVEL);
    EXPECT_EQ(declaring->method.sync_level, 0);
    AcpiOperandObject* plain = MethodOf("\\PLAN");
    EXPECT_EQ(plain->method.info_flags, ACPI_METHOD_SERIALIZED);
    EXPECT_EQ(plain->method.sync_level, 9);
}

// What the built-in PAUS saw, in order, across threads.
struct PauseLog {
    // Guards events and entered, which both method threads write and the test thread reads while
    // it waits.
    std::mutex lock;
    std::condition_variable changed;
    std::vector<std::string> events;
    uint32_t entered = 0;
};
// Pause gets no context pointer, so it finds the log here. The log is a local of the test, and the
// pointer is cleared only after both threads have been joined.
PauseLog* g_pause_log = nullptr;
// Each thread sets its own copy before it runs the method, so an event carries the name of the
// thread that executes Pause.
thread_local const char* t_thread_name = "";

// Built-in method that stays inside its caller for a while, outside the
// interpreter lock as a blocking AML operator would.
AcpiStatus Pause(AcpiWalkState*)
{
    {
        // The inner block releases the lock before the sleep. If it were held that long, another
        // thread entering in the meantime could not log it, and the order would look right by
        // accident.
        std::lock_guard<std::mutex> guard(g_pause_log->lock);
        g_pause_log->events.push_back(std::string("enter ") + t_thread_name);
        g_pause_log->entered++;
    }
    g_pause_log->changed.notify_all();
    // Lets the other thread into the interpreter during the pause. If this lock stayed held, it
    // would keep the threads apart by itself and the test would show nothing about the method's
    // mutex.
    AcpiExExitInterpreter();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    AcpiExEnterInterpreter();
    std::lock_guard<std::mutex> guard(g_pause_log->lock);
    g_pause_log->events.push_back(std::string("leave ") + t_thread_name);
    return AE_OK;
}

// The first thread stays inside SERI for 300 ms while the second one tries to enter. The order of
// the logged events shows whether the second thread waited.
TEST_F(MethodTest, ASecondThreadWaitsForASerializedMethod)
{
    PauseLog log;
    g_pause_log = &log;
    BuiltIn("\\PAUS", Pause);
    Install("\\SERI", 0, {MethodCall("PAUS"), Return(One())}, true, 0);

    AcpiStatus first_status = AE_ERROR;
    AcpiStatus second_status = AE_ERROR;
    std::thread first([&] {
        t_thread_name = "first";
        first_status = Run("\\SERI");
    });
    {
        std::unique_lock<std::mutex> guard(log.lock);
        // The second thread starts only once the first is known to be inside Pause, which fixes
        // who comes first. The time limit keeps a failed first run from blocking the test for
        // good.
        ASSERT_TRUE(log.changed.wait_for(guard, std::chrono::seconds(10), [&] { return log.entered == 1; }));
    }
    std::thread second([&] {
        t_thread_name = "second";
        second_status = Run("\\SERI");
    });
    // After both joins no thread writes the statuses or the log any more, so they are read below
    // without the lock.
    first.join();
    second.join();
    g_pause_log = nullptr;

    EXPECT_EQ(first_status, AE_CTRL_RETURN_VALUE);
    EXPECT_EQ(second_status, AE_CTRL_RETURN_VALUE);
    // Without serialization, "enter second" would come before "leave first", since the second
    // thread would get in during the pause.
    const std::vector<std::string> expected = {"enter first", "leave first", "enter second", "leave second"};
    EXPECT_EQ(log.events, expected);
    EXPECT_EQ(MethodOf("\\SERI")->method.thread_count, 0);
}

}  // namespace
}  // namespace zgtest
