// The interpreter lock around blocking operations, Sleep and Stall, Event
// Wait/Signal/Reset, Notify queued to its own thread, and Fatal.
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>

#include "acpi/events/events.h"
#include "acpi/include/osl.h"
#include "tests/acpi/executer/executor_fixture.h"
#include "tests/acpi/parser/walk_fixture.h"
#include "tests/support/names.h"

namespace zgtest {
namespace {

using Clock = std::chrono::steady_clock;

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

class SystemTest : public ExecutorTest {
protected:
    SystemTest() { EXPECT_EQ(AcpiPsInitializeCaches(), AE_OK); }

    // Creates an event through the executer: the node goes in as operand 0, AcpiExCreateEvent
    // attaches the new object to it, and the object is read back from the node. Operand 0 is
    // cleared afterwards so the walk state does not keep pointing at the node.
    AcpiOperandObject* NewEvent(const char* name)
    {
        AcpiNsNode* node = Node(name, ACPI_TYPE_ANY);
        walk_->operands[0] = AsObject(node);
        EXPECT_EQ(AcpiExCreateEvent(walk_), AE_OK);
        walk_->operands[0] = nullptr;
        return static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    }

    // The timeout travels as an Integer object, the form the wait call takes, and its reference is
    // dropped once the wait is over. Callers hold the interpreter lock, just as a running method
    // would.
    AcpiStatus Wait(AcpiOperandObject* event, uint64_t timeout)
    {
        AcpiOperandObject* time_desc = Integer(timeout);
        const AcpiStatus status = AcpiExSystemWaitEvent(time_desc, event);
        AcpiUtRemoveReference(time_desc);
        return status;
    }
};

TEST_F(SystemTest, SleepGivesUpTheInterpreterLock)
{
    std::atomic<bool> other_waiting{false};
    std::atomic<bool> sleeper_done{false};
    std::atomic<bool> ran_while_sleeping{false};

    std::thread other;
    double slept = 0;
    {
        InterpreterLock locked;
        other = std::thread([&] {
            // Set before the lock is requested, because the sleeper already holds the lock and
            // setting it later would leave the loop below spinning forever.
            other_waiting = true;
            InterpreterLock other_locked;
            ran_while_sleeping = !sleeper_done;
        });
        while (!other_waiting) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        // Give the other thread time to block on the interpreter lock.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));

        const auto start = Clock::now();
        EXPECT_EQ(AcpiExSystemDoSleep(10), AE_OK);
        slept = SecondsSince(start);
        // Set while the lock is still held. If the sleep had kept the lock, the other thread could
        // enter only after this store and would record false, so a true result proves it ran
        // during the sleep.
        sleeper_done = true;
    }
    other.join();

    EXPECT_TRUE(ran_while_sleeping);
    EXPECT_GE(slept, 0.009);
    EXPECT_LE(slept, 2.0);
}

TEST_F(SystemTest, LongSleepIsCutToTwoSeconds)
{
    double slept = 0;
    {
        InterpreterLock locked;
        const auto start = Clock::now();
        EXPECT_EQ(AcpiExSystemDoSleep(5000), AE_OK);
        slept = SecondsSince(start);
    }
    // 5000 ms were asked for. The upper bound leaves room for a slow scheduler yet stays below 5
    // s, so an uncut sleep fails.
    EXPECT_GE(slept, 1.9);
    EXPECT_LE(slept, 4.0);
}

TEST_F(SystemTest, StallAcceptsAtMost255Microseconds)
{
    EXPECT_EQ(AcpiExSystemDoStall(255), AE_OK);
    EXPECT_EQ(AcpiExSystemDoStall(256), AE_AML_OPERAND_VALUE);
    EXPECT_NE(capture_.Take().find("Time parameter is too large (256)"), std::string::npos);
}

TEST_F(SystemTest, EventSignalsAreCountedAndResetDropsThem)
{
    AcpiOperandObject* event = NewEvent("EVT0");
    {
        InterpreterLock locked;
        // A timeout of 0 polls: with no signal pending it reports AE_TIME at once.
        EXPECT_EQ(Wait(event, 0), AE_TIME);

        // Two signals sent before any wait must satisfy exactly two waits, and the third times
        // out. An event that only remembered "signaled" would already fail the second.
        EXPECT_EQ(AcpiExSystemSignalEvent(event), AE_OK);
        EXPECT_EQ(AcpiExSystemSignalEvent(event), AE_OK);
        EXPECT_EQ(Wait(event, 0), AE_OK);
        EXPECT_EQ(Wait(event, 0), AE_OK);
        EXPECT_EQ(Wait(event, 0), AE_TIME);

        for (int i = 0; i < 3; i++) {
            EXPECT_EQ(AcpiExSystemSignalEvent(event), AE_OK);
        }
        EXPECT_EQ(AcpiExSystemResetEvent(event), AE_OK);
        const auto start = Clock::now();
        // All three pending signals must be gone, or this wait would succeed at once. The elapsed
        // time shows that it really waited; 15 ms leaves some tolerance below the 20 ms requested.
        EXPECT_EQ(Wait(event, 20), AE_TIME);
        EXPECT_GE(SecondsSince(start), 0.015);
    }

    // A null event is no error.
    EXPECT_EQ(AcpiExSystemSignalEvent(nullptr), AE_OK);
    EXPECT_EQ(AcpiExSystemResetEvent(nullptr), AE_OK);
}

TEST_F(SystemTest, WaitForEventFromAnotherThread)
{
    AcpiOperandObject* event = NewEvent("EVT1");
    // A plain variable is enough here: the waiter writes it and this thread reads it only after
    // join().
    AcpiStatus waited = AE_ERROR;
    std::thread waiter;
    {
        InterpreterLock locked;
        waiter = std::thread([&] {
            InterpreterLock waiter_locked;
            // The wait has to give up the interpreter lock while it blocks. Otherwise the
            // signaling thread below could never take the lock, and this endless wait would hang
            // the test.
            waited = Wait(event, ACPI_WAIT_FOREVER);
        });
    }
    // Gives the waiter time to block first. If it is late, the signal is counted and its wait
    // still succeeds, so the result does not depend on this delay.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    {
        InterpreterLock locked;
        EXPECT_EQ(AcpiExSystemSignalEvent(event), AE_OK);
    }
    waiter.join();
    EXPECT_EQ(waited, AE_OK);
}

// What a handler was called with. The fields are atomic because the dispatch thread writes them
// while the test thread may read them.
struct NotifySeen {
    std::atomic<int> calls{0};
    std::atomic<uint32_t> value{0};
    std::atomic<AcpiHandle> device{nullptr};
    std::atomic<AcpiThreadId> thread{0};
};

void RecordNotify(AcpiHandle device, uint32_t value, void* context)
{
    auto* seen = static_cast<NotifySeen*>(context);
    seen->device = device;
    seen->value = value;
    seen->thread = AcpiOsGetThreadId();
    // Counted last, so whoever sees the new count also sees the values stored before it.
    seen->calls++;
}

class NotifyTest : public SystemTest {
protected:
    void TearDown() override
    {
        // The handler contexts are locals of the test bodies and are gone by now, so a slot left
        // filled would hand a dangling pointer to the next notify.
        for (AcpiGlobalNotifyHandler& slot : AcpiGbl_GlobalNotify) {
            slot = AcpiGlobalNotifyHandler{nullptr, nullptr};
        }
        SystemTest::TearDown();
    }

    // The dispatch thread releases its record after the handlers ran; once
    // its job has ended, everything it did is visible here.
    static bool WaitForRecordRelease()
    {
        AcpiOsWaitEventsComplete();
        return CacheInUse(AcpiGbl_StateCache) == 0;
    }
};

TEST_F(NotifyTest, WithoutHandlerTheNotifyIsDropped)
{
    AcpiDbgLevel = ACPI_LV_INFO;
    AcpiDbgLayer = ACPI_EXECUTER;
    AcpiNsNode* device = Node("DEV_", ACPI_TYPE_DEVICE);
    // A notify nobody listens to still counts as success. Nothing is queued, so the State cache
    // can be checked below without waiting for a job.
    EXPECT_EQ(AcpiEvQueueNotifyRequest(device, 0x80), AE_OK);
    EXPECT_NE(capture_.Take().find("No notify handler for Notify, ignoring (DEV_, 80)"), std::string::npos);
    EXPECT_EQ(CacheInUse(AcpiGbl_StateCache), 0u);
}

TEST_F(NotifyTest, OnlyDevicesProcessorsAndThermalZonesAreNotified)
{
    EXPECT_FALSE(AcpiEvIsNotifyObject(Node("MTH_", ACPI_TYPE_METHOD)));
    EXPECT_EQ(AcpiEvQueueNotifyRequest(Node("MTH1", ACPI_TYPE_METHOD), 0x80), AE_TYPE);
    EXPECT_TRUE(AcpiEvIsNotifyObject(Node("CPU0", ACPI_TYPE_PROCESSOR)));
    EXPECT_TRUE(AcpiEvIsNotifyObject(Node("TZ00", ACPI_TYPE_THERMAL)));
}

TEST_F(NotifyTest, GlobalHandlerRunsOnItsOwnThreadForItsList)
{
    NotifySeen system_seen;
    NotifySeen device_seen;
    // Slot 0 gets the system values and slot 1 the device values: 0x81 below must reach only
    // device_seen, and 0x02 must reach system_seen.
    AcpiGbl_GlobalNotify[0] = AcpiGlobalNotifyHandler{RecordNotify, &system_seen};
    AcpiGbl_GlobalNotify[1] = AcpiGlobalNotifyHandler{RecordNotify, &device_seen};
    AcpiNsNode* device = Node("DEV1", ACPI_TYPE_DEVICE);

    ASSERT_EQ(AcpiEvQueueNotifyRequest(device, 0x81), AE_OK);
    ASSERT_TRUE(WaitForRecordRelease());
    EXPECT_EQ(device_seen.calls, 1);
    EXPECT_EQ(device_seen.value, 0x81u);
    EXPECT_EQ(device_seen.device, device);
    EXPECT_NE(device_seen.thread, AcpiOsGetThreadId());
    EXPECT_EQ(system_seen.calls, 0);

    ASSERT_EQ(AcpiEvQueueNotifyRequest(device, 0x02), AE_OK);
    ASSERT_TRUE(WaitForRecordRelease());
    EXPECT_EQ(system_seen.calls, 1);
    EXPECT_EQ(system_seen.value, 0x02u);
}

// AML may delete a notified device before or while its job runs on the
// other thread (a name taken over, a method's nodes going): the handlers
// must then not be called, or must find the node's memory still there.
AcpiNsNode* NamespaceDevice(const char* name)
{
    AcpiNsNode* node = AcpiNsCreateNode(NameOf(name));
    node->type = ACPI_TYPE_DEVICE;
    return node;
}

TEST_F(NotifyTest, ADeviceDeletedBeforeItsJobRunsGetsNoHandlerCall)
{
    NotifySeen seen;
    AcpiGbl_GlobalNotify[0] = AcpiGlobalNotifyHandler{RecordNotify, &seen};
    // Counted before the device is created, so an equal count at the end proves that its node was
    // released.
    const uint32_t nodes_before = CacheInUse(AcpiGbl_NamespaceCache);
    AcpiNsNode* device = NamespaceDevice("DEV3");
    {
        // The job waits for this lock before it looks at the node.
        MutexGuard lock(ACPI_MTX_Namespace);
        ASSERT_EQ(AcpiEvQueueNotifyRequest(device, 0x01), AE_OK);
        // Removed before the lock is released, so the job cannot look at the node until it is
        // already deleted.
        AcpiNsRemoveNode(device);
    }
    ASSERT_TRUE(WaitForRecordRelease());
    EXPECT_EQ(seen.calls, 0);
    EXPECT_EQ(CacheInUse(AcpiGbl_NamespaceCache), nodes_before);
}

struct BlockedHandler {
    std::atomic<bool> entered{false};
    std::atomic<bool> deleted{false};
    // One byte more than the four-character name and zeroed, so the copied name is terminated for
    // the string comparison.
    char name_after_deletion[5] = {};
};

void BlockUntilDeleted(AcpiHandle device, uint32_t /*value*/, void* context)
{
    auto* blocked = static_cast<BlockedHandler*>(context);
    blocked->entered = true;
    while (!blocked->deleted) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Reads the node after its removal, which works only if its memory outlives the deletion.
    memcpy(blocked->name_after_deletion, AcpiUtGetNodeName(device), 4);
}

TEST_F(NotifyTest, ADeviceDeletedWhileItsHandlerRunsIsFreedWhenTheHandlerReturns)
{
    BlockedHandler blocked;
    AcpiGbl_GlobalNotify[0] = AcpiGlobalNotifyHandler{BlockUntilDeleted, &blocked};
    const uint32_t nodes_before = CacheInUse(AcpiGbl_NamespaceCache);
    AcpiNsNode* device = NamespaceDevice("DEV4");
    ASSERT_EQ(AcpiEvQueueNotifyRequest(device, 0x01), AE_OK);
    // Without this wait the removal could come before the handler call, which is the case of the
    // previous test.
    while (!blocked.entered) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        // The handler is still blocked here and waits for a flag set only after this scope, so the
        // dispatcher must not hold the namespace lock while it calls handlers.
        MutexGuard lock(ACPI_MTX_Namespace);
        AcpiNsRemoveNode(device);
    }
    // The removed node still counts as in use because its handler has not returned. This must be
    // checked before the flag lets the handler finish.
    EXPECT_EQ(CacheInUse(AcpiGbl_NamespaceCache), nodes_before + 1);
    blocked.deleted = true;
    ASSERT_TRUE(WaitForRecordRelease());
    EXPECT_STREQ(blocked.name_after_deletion, "DEV4");
    EXPECT_EQ(CacheInUse(AcpiGbl_NamespaceCache), nodes_before);
}

TEST_F(SystemTest, FatalIsHandedToTheOsAndSucceeds)
{
    AcpiDbgLevel = ACPI_LV_INFO;
    AcpiDbgLayer = ACPI_EXECUTER;
    // The three values are printed in hexadecimal without a prefix, so 0x3456 appears as 3456.
    EXPECT_EQ(AcpiExFatal(0x12, 0x3456, 0x789), AE_OK);
    EXPECT_NE(capture_.Take().find("FatalOp: Type 12 Code 3456 Arg 789"), std::string::npos);
}

}  // namespace
}  // namespace zgtest
