// The execution pass: operands from arguments, results that are used or
// dropped, method calls inside expressions, the 32-bit integer width, and
// operators whose executor routines are missing.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <vector>

#include "tests/acpi/dispatcher/method_fixture.h"

namespace zgtest {
namespace {

using namespace zgtest::aml;

// Runs small AML method bodies through the interpreter and checks the Integer they return, the
// status and message they abort with, or the state they leave in synchronization objects. Helper
// methods are installed by path, and tables of Returning and Failing cases are then fed to
// ExpectReturns and ExpectAborts. SystemOperatorTest adds a mutex, an event and a device to the
// namespace, with small builders for the AML terms that use them. A method that returns a value
// ends with AE_CTRL_RETURN_VALUE, which counts as success here.
Aml Add(const Aml& left, const Aml& right, const Aml& target) { return Op(AML_ADD_OP, {left, right, target}); }

// A method body that returns an Integer.
struct Returning {
    const char* what;
    std::vector<Aml> body;
    uint64_t expected;
};

// A method body that fails, and part of what the failure prints.
struct Failing {
    const char* what;
    std::vector<Aml> body;
    AcpiStatus status;
    const char* message;
};

TEST_F(MethodTest, ExpressionsComputeAndUnusedResultsAreDropped)
{
    Install("\\FIVE", 0, {Return(Integer(5))});
    // INCR overwrites its own Arg0 before returning it, which is what lets a case below show that
    // the caller's Local stays unchanged.
    Install("\\INCR", 1, {Add(Arg(0), One(), Arg(0)), Return(Arg(0))});
    // A NullName target stores the sum nowhere, so only the operator's result carries it on: (1 +
    // 2) + 4 gives 7. In the by-value case INCR computes 6 and that result is dropped, while
    // Local0 still reads 5.
    const Returning cases[] = {
        // The sum goes to Local1; nobody takes Add's own result at method level.
        {"Add stores into its target", {Add(Integer(2), Integer(3), Local(0)), Add(Local(0), One(), Local(1)),
                                        Return(Local(1))}, 6},
        {"nested expressions", {Return(Add(Add(Integer(1), Integer(2), NullName()), Integer(4), NullName()))}, 7},
        {"a method name as an operand is called", {Return(Add(MethodCall("FIVE"), One(), NullName()))}, 6},
        {"the result of a call used by another call", {Return(MethodCall("INCR", {MethodCall("FIVE")}))}, 6},
        // The callee changes its Arg; the caller's Local reached it as a value.
        {"Locals are passed by value",
         {Add(Integer(5), Zero(), Local(0)), MethodCall("INCR", {Local(0)}), Return(Local(0))}, 5},
        {"Store(Local2, Local2) of an empty Local is skipped",
         {Store(Local(2), Local(2)), Return(Integer(9))}, 9},
    };
    for (const Returning& c : cases) {
        SCOPED_TRACE(c.what);
        // A fatal assertion inside ExpectReturns leaves only that function, so this wrapper is
        // needed to stop the loop as well.
        ASSERT_NO_FATAL_FAILURE(ExpectReturns("\\EXPR", c.body, c.expected));
    }
}

TEST_F(MethodTest, ResultsAreCutToThirtyTwoBitsForOldTables)
{
    // 0xFFFFFFFF + 1 is 0x100000000, which needs 33 bits: revision 2 keeps it, while revision 1
    // cuts it to the low 32 bits, leaving 0.
    Install("\\WIDE", 0, {Add(Integer(0xFFFFFFFF), One(), Local(0)), Return(Local(0))});
    struct Case {
        uint8_t revision;
        uint64_t expected;
    };
    for (const Case& c : {Case{2, 0x100000000}, Case{1, 0}}) {
        SCOPED_TRACE(c.revision);
        AcpiUtSetIntegerWidth(c.revision);
        AcpiOperandObject* value = nullptr;
        ASSERT_EQ(Run("\\WIDE", {}, &value), AE_CTRL_RETURN_VALUE) << capture_.Take();
        EXPECT_EQ(value->integer.value, c.expected);
    }
}

TEST_F(MethodTest, FailingOperandsAbortTheMethod)
{
    Install("\\NORT", 0, {Noop()});
    // The bodies fail at different stages. NORT holds only a Noop, so the If gets no value to
    // test; a package of one element accepts index 0 but not 1; and the last body is a lone opcode
    // with no bytes left for its operands.
    const Failing cases[] = {
        {"an uninitialized Local", {Return(Add(Local(3), One(), NullName()))}, AE_AML_UNINITIALIZED_LOCAL,
         "While resolving operands for [Add]"},
        {"a name that does not exist", {Return(NameString("\\NONE"))}, AE_NOT_FOUND, "NONE"},
        // The first operand's value already waits on the result stack when the second fails.
        {"a missing name after an evaluated operand",
         {Return(Op(AML_BIT_AND_OP, {Add(Integer(2), Integer(3), NullName()), NameString("\\NONE"), NullName()}))},
         AE_NOT_FOUND, "Could not resolve symbol [\\NONE]"},
        {"a predicate whose method returns nothing", {If(MethodCall("NORT"), {Noop()}), Return(One())},
         AE_AML_NO_RETURN_VALUE, "Invoked method did not return a value"},
        {"a divisor of zero",
         {Return(Op(AML_DIVIDE_OP, {Integer(6), Zero(), NullName(), NullName()}))}, AE_AML_DIVIDE_BY_ZERO,
         "Divide by zero"},
        {"an Index past the end", {Return(Op(AML_INDEX_OP, {Package({One()}), Integer(1), NullName()}))},
         AE_AML_PACKAGE_LIMIT, "is beyond end of object (length 0x1)"},
        {"an operator cut off before its operands", {Aml{AML_BIT_NOR_OP}}, AE_AML_PACKAGE_LIMIT,
         "AE_AML_PACKAGE_LIMIT"},
    };
    for (const Failing& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectAborts("\\FAIL", c.body, c.status, c.message);
    }
}

}  // namespace
}  // namespace zgtest

namespace zgtest {
namespace {

using namespace zgtest::aml;

// The time, synchronization, Notify and Fatal operators reached from AML.
class SystemOperatorTest : public MethodTest {
protected:
    void SetUp() override
    {
        MethodTest::SetUp();
        AcpiOperandObject* mutex = AcpiUtCreateInternalObjectDbg("dswexec_test", 0, ACPI_DISPATCHER, ACPI_TYPE_MUTEX);
        // One unit out of a maximum of one: the mutex starts free.
        ASSERT_EQ(AcpiOsCreateSemaphore(1, 1, &mutex->mutex.os_mutex), AE_OK);
        mutex->mutex.sync_level = 3;
        mutex_ = mutex;
        // The mutex also points back to its node, which is where messages such as "Cannot release
        // Mutex [MTX0]" get the name.
        mutex->mutex.node = NamedObject("\\MTX0", mutex);
        AcpiOperandObject* event = AcpiUtCreateInternalObjectDbg("dswexec_test", 0, ACPI_DISPATCHER, ACPI_TYPE_EVENT);
        // The event starts with no units, so a Wait finds nothing until a Signal. The high maximum
        // lets several Signals accumulate, as the Reset case needs.
        ASSERT_EQ(AcpiOsCreateSemaphore(ACPI_UINT32_MAX, 0, &event->event.os_semaphore), AE_OK);
        NamedObject("\\EVT0", event);
        NamedObject("\\DEV0", AcpiUtCreateInternalObjectDbg("dswexec_test", 0, ACPI_DISPATCHER, ACPI_TYPE_DEVICE));
        Install("\\NORT", 0, {Noop()});
    }

    static Aml Acquire(uint16_t timeout)
    {
        // Acquire's timeout is a raw 16-bit word in the AML stream, low byte first, and not a term
        // like the timeout of Wait.
        return Op(AML_ACQUIRE_OP, {NameString("\\MTX0"), Aml{static_cast<uint8_t>(timeout), static_cast<uint8_t>(timeout >> 8)}});
    }
    static Aml Release() { return Op(AML_RELEASE_OP, {NameString("\\MTX0")}); }
    static Aml Wait(uint64_t timeout) { return Op(AML_WAIT_OP, {NameString("\\EVT0"), Integer(timeout)}); }
    static Aml Signal() { return Op(AML_SIGNAL_OP, {NameString("\\EVT0")}); }
    static Aml Reset() { return Op(AML_RESET_OP, {NameString("\\EVT0")}); }

    AcpiOperandObject* mutex_ = nullptr;  // owned by \MTX0
};

TEST_F(SystemOperatorTest, AcquireAndWaitAnswerTrueOnlyOnTimeOut)
{
    // True is all ones and means a time-out; 0 means the object was obtained. A second Acquire by
    // the same thread succeeds at once but raises the depth to 2, so it takes two Releases to free
    // the mutex. Three Signals leave three units, and Reset removes them all, so the Wait times
    // out. A Stall of 255 is the longest accepted; 256 is refused in the failing cases.
    const Returning cases[] = {
        // Add keeps the answer in a Local while the mutex is released.
        {"Acquire of a free mutex", {Add(Acquire(0xFFFF), Zero(), Local(0)), Release(), Return(Local(0))}, 0},
        {"Acquire twice, release twice", {Acquire(0), Add(Acquire(0), Zero(), Local(0)), Release(), Release(),
                                          Return(Local(0))}, 0},
        {"Wait for an event never signalled", {Return(Wait(0))}, ~uint64_t{0}},
        {"Wait after a Signal", {Signal(), Return(Wait(0))}, 0},
        {"Reset drops pending signals", {Signal(), Signal(), Signal(), Reset(), Return(Wait(0))}, ~uint64_t{0}},
        {"Stall and Sleep return normally", {Op(AML_STALL_OP, {Integer(255)}), Op(AML_SLEEP_OP, {One()}),
                                             Return(Integer(7))}, 7},
    };
    for (const Returning& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_NO_FATAL_FAILURE(ExpectReturns("\\SYNC", c.body, c.expected));
        // The cases share one mutex, so each has to leave it free for the next.
        EXPECT_EQ(mutex_->mutex.acquisition_depth, 0u);
        EXPECT_EQ(mutex_->mutex.owner_thread, nullptr);
    }
}

TEST_F(SystemOperatorTest, MutexStillHeldAtMethodExitIsReleased)
{
    // Two Acquires without a Release leave the depth at 2, so method exit has to undo the whole
    // nesting and not just one level.
    Install("\\HOLD", 0, {Acquire(0xFFFF), Acquire(0xFFFF), Return(One())});
    ASSERT_EQ(Run("\\HOLD"), AE_CTRL_RETURN_VALUE) << capture_.Take();
    EXPECT_EQ(mutex_->mutex.acquisition_depth, 0u);
    EXPECT_EQ(mutex_->mutex.thread_id, 0u);
    // The semaphore was given back: it can be taken once more.
    EXPECT_EQ(AcpiOsWaitSemaphore(mutex_->mutex.os_mutex, 1, ACPI_DO_NOT_WAIT), AE_OK);
    EXPECT_EQ(AcpiOsSignalSemaphore(mutex_->mutex.os_mutex, 1), AE_OK);
}

TEST_F(SystemOperatorTest, FailingSystemOperatorsAbortTheMethod)
{
    const Failing cases[] = {
        {"Stall of 256 microseconds", {Op(AML_STALL_OP, {Integer(256)})}, AE_AML_OPERAND_VALUE,
         "Time parameter is too large (256)"},
        {"Release of a mutex nobody holds", {Release()}, AE_AML_MUTEX_NOT_ACQUIRED,
         "Cannot release Mutex [MTX0], not acquired"},
        {"Notify on a mutex", {Op(AML_NOTIFY_OP, {NameString("\\MTX0"), Integer(0x80)})}, AE_AML_OPERAND_TYPE,
         "Unexpected notify object type [Mutex]"},
    };
    for (const Failing& c : cases) {
        SCOPED_TRACE(c.what);
        ExpectAborts("\\FAIL", c.body, c.status, c.message);
    }
}

struct NotifySeen {
    // Atomic because the handler runs on another thread. The two plain fields are read only after
    // the wait for outstanding events.
    std::atomic<int> calls{0};
    AcpiHandle device = nullptr;
    uint32_t value = 0;
};

void RecordNotify(AcpiHandle device, uint32_t value, void* context)
{
    auto* seen = static_cast<NotifySeen*>(context);
    seen->device = device;
    seen->value = value;
    // Counted last, so that whoever sees the new count also sees the device and value stored
    // before it.
    seen->calls++;
}

// Notify reaches the host's device-notify handler on its own thread; Fatal
// is handed to the host, which lets the method go on.
TEST_F(SystemOperatorTest, NotifyReachesTheHandlerAndFatalLetsTheMethodGoOn)
{
    NotifySeen seen;
    // Slot 1 is the device-notify handler; the value 0x80 used below is the first of the
    // device-specific range and so is routed there.
    AcpiGbl_GlobalNotify[1] = AcpiGlobalNotifyHandler{RecordNotify, &seen};
    // Fatal takes a raw type byte, a raw 32-bit code with the low byte first (here 0x3456), and
    // then an ordinary term as its argument.
    Install("\\NTFY", 0, {Op(AML_NOTIFY_OP, {NameString("\\DEV0"), Integer(0x80)}),
                          Op(AML_FATAL_OP, {Aml{0x12}, Aml{0x56, 0x34, 0x00, 0x00}, Integer(0x789)}),
                          Return(One())});
    AcpiOperandObject* value = nullptr;
    const AcpiStatus status = Run("\\NTFY", {}, &value);

    // The dispatch thread gives its record back once the handler has run.
    AcpiOsWaitEventsComplete();
    EXPECT_EQ(CacheInUse(AcpiGbl_StateCache), 0u);
    // The global entry points at a local variable, so it is cleared before the first ASSERT that
    // could leave the test, and after the wait, when no handler is still running.
    AcpiGbl_GlobalNotify[1] = AcpiGlobalNotifyHandler{nullptr, nullptr};
    ASSERT_EQ(status, AE_CTRL_RETURN_VALUE) << capture_.Take();
    EXPECT_EQ(value->integer.value, 1u);
    EXPECT_EQ(seen.calls, 1);
    EXPECT_EQ(seen.device, Node("\\DEV0"));
    EXPECT_EQ(seen.value, 0x80u);
}

}  // namespace
}  // namespace zgtest
