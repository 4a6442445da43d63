// AML mutexes: sync-level order, ownership, recursion, release order,
// contention between threads with time-outs, and the global lock.
#include <atomic>
#include <chrono>
#include <thread>

#include "acpi/include/osl.h"
#include "tests/acpi/executer/executor_fixture.h"

namespace zgtest {
namespace {

// The thread record and a walk of one OS thread that runs AML.
class AmlThread {
public:
    // The walk is created without a thread and linked in the body, because calls such as Acquire
    // pass just the walk and the interpreter finds the acting thread through it.
    AmlThread() : thread_(AcpiUtCreateThreadState()), walk_(AcpiDsCreateWalkState(0, nullptr, nullptr, nullptr))
    {
        walk_->thread = thread_;
    }
    ~AmlThread()
    {
        // The link is cleared first, so the walk is deleted without a pointer to the thread
        // record, which is freed separately afterwards.
        walk_->thread = nullptr;
        AcpiDsDeleteWalkState(walk_);
        AcpiUtDeleteGenericState(reinterpret_cast<AcpiGenericState*>(thread_));
    }
    // Both members are owning raw pointers freed in the destructor, so a copy would free them a
    // second time.
    AmlThread(const AmlThread&) = delete;
    AmlThread& operator=(const AmlThread&) = delete;

    AcpiThreadState* thread() const { return thread_; }
    AcpiWalkState* walk() const { return walk_; }

private:
    AcpiThreadState* thread_;
    AcpiWalkState* walk_;
};

class MutexTest : public ExecutorTest {
protected:
    // Thread records come from the generic-state cache.
    MutexTest() { EXPECT_EQ(AcpiPsInitializeCaches(), AE_OK); }

    // A Mutex declared with this sync level, attached to a fresh node.
    AcpiOperandObject* NewMutex(const char* name, uint8_t sync_level)
    {
        // The node starts untyped and without an object. AcpiExCreateMutex reads the node from
        // operand 0 and the sync level from operand 1, and attaches the new mutex to the node.
        AcpiNsNode* node = Node(name, ACPI_TYPE_ANY);
        walk_->operands[0] = AsObject(node);
        walk_->operands[1] = Integer(sync_level);
        EXPECT_EQ(AcpiExCreateMutex(walk_), AE_OK);
        // Just the Integer is released, since operand 0 is a namespace node behind a cast. Both
        // slots are then cleared so that the shared walk_ keeps no stale pointers.
        AcpiUtRemoveReference(walk_->operands[1]);
        walk_->operands[0] = walk_->operands[1] = nullptr;
        // The mutex stays attached to its node and callers do not release the pointer they get.
        return static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    }

    // Wraps the time-out in an AML Integer, as the interpreter expects it, and drops that Integer
    // whatever the status. The walk of aml decides which thread becomes the owner.
    AcpiStatus Acquire(AcpiOperandObject* mutex, AmlThread& aml, uint64_t timeout)
    {
        AcpiOperandObject* time_desc = Integer(timeout);
        const AcpiStatus status = AcpiExAcquireMutex(time_desc, mutex, aml.walk());
        AcpiUtRemoveReference(time_desc);
        return status;
    }
};

// A thread may take a mutex at its current level or above, but not below. After level 5, another 5
// is granted and 3 is refused.
TEST_F(MutexTest, SyncLevelsMustNotDecrease)
{
    AcpiOperandObject* level5 = NewMutex("MT5A", 5);
    AcpiOperandObject* other5 = NewMutex("MT5B", 5);
    AcpiOperandObject* level3 = NewMutex("MT3_", 3);
    AmlThread aml;

    ASSERT_EQ(Acquire(level5, aml, ACPI_WAIT_FOREVER), AE_OK);
    EXPECT_EQ(aml.thread()->current_sync_level, 5);
    EXPECT_EQ(Acquire(level3, aml, ACPI_WAIT_FOREVER), AE_AML_MUTEX_ORDER);
    EXPECT_NE(capture_.Take().find("Cannot acquire Mutex [MT3_], current SyncLevel is too large (5)"),
              std::string::npos);
    // A depth of 0 shows that the refusal came before any ownership was recorded, so there is
    // nothing to release for MT3_.
    EXPECT_EQ(level3->mutex.acquisition_depth, 0);

    ASSERT_EQ(Acquire(other5, aml, ACPI_WAIT_FOREVER), AE_OK);
    // Releasing out of order: MT5A is not the most recent.
    EXPECT_EQ(AcpiExReleaseMutex(other5, aml.walk()), AE_OK);
    // MT5B was taken last and has gone first. With MT5A released too, the thread falls back to its
    // starting level of 0 and its list is empty.
    EXPECT_EQ(AcpiExReleaseMutex(level5, aml.walk()), AE_OK);
    EXPECT_EQ(aml.thread()->current_sync_level, 0);
    EXPECT_EQ(aml.thread()->acquired_mutex_list, nullptr);
}

TEST_F(MutexTest, ReleaseMustMatchTheCurrentLevel)
{
    AcpiOperandObject* low = NewMutex("LOW_", 1);
    AcpiOperandObject* high = NewMutex("HIGH", 7);
    AmlThread aml;

    ASSERT_EQ(Acquire(low, aml, ACPI_WAIT_FOREVER), AE_OK);
    ASSERT_EQ(Acquire(high, aml, ACPI_WAIT_FOREVER), AE_OK);
    // Taking HIGH raised the thread from 1 to 7, so LOW_ no longer matches the current level.
    // Releasing HIGH restores 1, and then LOW_ can go.
    EXPECT_EQ(AcpiExReleaseMutex(low, aml.walk()), AE_AML_MUTEX_ORDER);
    EXPECT_NE(capture_.Take().find("SyncLevel mismatch: mutex 1 current 7"), std::string::npos);

    EXPECT_EQ(AcpiExReleaseMutex(high, aml.walk()), AE_OK);
    EXPECT_EQ(aml.thread()->current_sync_level, 1);
    EXPECT_EQ(AcpiExReleaseMutex(low, aml.walk()), AE_OK);
    EXPECT_EQ(aml.thread()->current_sync_level, 0);
    EXPECT_EQ(AcpiExReleaseMutex(low, aml.walk()), AE_AML_MUTEX_NOT_ACQUIRED);
}

TEST_F(MutexTest, RecursiveAcquisitionKeepsTheLevelUntilTheLastRelease)
{
    AcpiOperandObject* mutex = NewMutex("RECU", 4);
    AmlThread aml;

    ASSERT_EQ(Acquire(mutex, aml, ACPI_DO_NOT_WAIT), AE_OK);
    // With no waiting allowed, a second wait on the semaphore would end in AE_TIME. AE_OK shows
    // that the owner's repeat just raises the depth from 1 to 2.
    ASSERT_EQ(Acquire(mutex, aml, ACPI_DO_NOT_WAIT), AE_OK);
    EXPECT_EQ(mutex->mutex.acquisition_depth, 2);

    EXPECT_EQ(AcpiExReleaseMutex(mutex, aml.walk()), AE_OK);
    EXPECT_EQ(aml.thread()->current_sync_level, 4);
    EXPECT_EQ(mutex->mutex.owner_thread, aml.thread());

    EXPECT_EQ(AcpiExReleaseMutex(mutex, aml.walk()), AE_OK);
    EXPECT_EQ(aml.thread()->current_sync_level, 0);
    EXPECT_EQ(mutex->mutex.owner_thread, nullptr);
    // Free again: the semaphore was given back.
    EXPECT_EQ(AcpiOsWaitSemaphore(mutex->mutex.os_mutex, 1, ACPI_DO_NOT_WAIT), AE_OK);
    // The probe above took the unit, so it is given back to leave the semaphore as it was found.
    EXPECT_EQ(AcpiOsSignalSemaphore(mutex->mutex.os_mutex, 1), AE_OK);
}

TEST_F(MutexTest, MissingMutexOrThreadIsRefused)
{
    AcpiOperandObject* mutex = NewMutex("NOTH", 0);
    EXPECT_EQ(AcpiExAcquireMutex(nullptr, nullptr, walk_), AE_BAD_PARAMETER);
    // The time operand may be null in both calls because the refusals come before it is needed.
    // Here the fixture's walk_ has no thread record to become the owner.
    EXPECT_EQ(AcpiExAcquireMutex(nullptr, mutex, walk_), AE_AML_INTERNAL);
    EXPECT_NE(capture_.Take().find("Cannot acquire Mutex [NOTH], null thread info"), std::string::npos);
}

TEST_F(MutexTest, ForceReleaseOnMethodExitRestoresTheLevel)
{
    AcpiOperandObject* first = NewMutex("FRST", 2);
    AcpiOperandObject* second = NewMutex("SCND", 6);
    AmlThread aml;
    // A starting level other than 0 separates restoring from resetting: the levels run 1, 2, 6 and
    // must end at 1.
    aml.thread()->current_sync_level = 1;

    ASSERT_EQ(Acquire(first, aml, ACPI_WAIT_FOREVER), AE_OK);
    ASSERT_EQ(Acquire(second, aml, ACPI_WAIT_FOREVER), AE_OK);
    // SCND is held twice, so the forced release has to clear the whole depth and not just one step
    // of it.
    ASSERT_EQ(Acquire(second, aml, ACPI_WAIT_FOREVER), AE_OK);

    AcpiExReleaseAllMutexes(aml.thread());
    EXPECT_EQ(aml.thread()->current_sync_level, 1);
    EXPECT_EQ(aml.thread()->acquired_mutex_list, nullptr);
    for (AcpiOperandObject* mutex : {first, second}) {
        EXPECT_EQ(mutex->mutex.acquisition_depth, 0);
        EXPECT_EQ(mutex->mutex.owner_thread, nullptr);
        EXPECT_EQ(AcpiOsWaitSemaphore(mutex->mutex.os_mutex, 1, ACPI_DO_NOT_WAIT), AE_OK);
        EXPECT_EQ(AcpiOsSignalSemaphore(mutex->mutex.os_mutex, 1), AE_OK);
    }
}

TEST_F(MutexTest, ContendingThreadsTimeOutOrWaitForTheOwner)
{
    AcpiOperandObject* mutex = NewMutex("CONT", 0);
    AmlThread owner;
    {
        // The interpreter lock is held just for the acquisition. Leaving the block lets the
        // contender enter the interpreter while the mutex stays owned.
        InterpreterLock locked;
        ASSERT_EQ(Acquire(mutex, owner, ACPI_WAIT_FOREVER), AE_OK);
    }

    std::atomic<bool> waiting_forever{false};
    // The results start at values that the final checks reject, so a step that did not run cannot
    // pass.
    AcpiStatus no_wait = AE_OK;
    AcpiStatus short_wait = AE_OK;
    AcpiStatus forever = AE_ERROR;
    AcpiStatus not_owner = AE_OK;
    std::chrono::duration<double> short_wait_time{};

    std::thread contender([&] {
        AmlThread aml;
        InterpreterLock locked;
        no_wait = Acquire(mutex, aml, 0);
        const auto start = std::chrono::steady_clock::now();
        short_wait = Acquire(mutex, aml, 100);
        short_wait_time = std::chrono::steady_clock::now() - start;
        // The mutex belongs to the other thread record, so this is refused and the owner keeps it.
        not_owner = AcpiExReleaseMutex(mutex, aml.walk());
        // Set before the blocking call, since nothing can be set during it. The main thread
        // therefore sleeps a little longer after seeing the flag.
        waiting_forever = true;
        forever = Acquire(mutex, aml, ACPI_WAIT_FOREVER);
        if (AcpiSuccess(forever)) {
            EXPECT_EQ(mutex->mutex.owner_thread, aml.thread());
            EXPECT_EQ(AcpiExReleaseMutex(mutex, aml.walk()), AE_OK);
        }
    });

    while (!waiting_forever) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    {
        // The contender took the interpreter lock before its endless wait. If it kept the lock
        // while waiting, this line would deadlock.
        InterpreterLock locked;
        // Still ours while the other thread waits without holding the interpreter.
        EXPECT_EQ(mutex->mutex.owner_thread, owner.thread());
        EXPECT_EQ(AcpiExReleaseMutex(mutex, owner.walk()), AE_OK);
    }
    // The join must follow the block above, because the contender needs the interpreter lock to
    // finish. It also makes the plain result variables readable without a race.
    contender.join();

    EXPECT_EQ(no_wait, AE_TIME);
    EXPECT_EQ(short_wait, AE_TIME);
    // The lower bound allows 10 ms of timer slack on the 100 ms time-out; the upper one tolerates
    // a busy machine.
    EXPECT_GE(short_wait_time.count(), 0.09);
    EXPECT_LE(short_wait_time.count(), 2.0);
    EXPECT_EQ(not_owner, AE_AML_NOT_OWNER);
    EXPECT_NE(capture_.Text().find("cannot release Mutex [CONT] acquired by thread"), std::string::npos);
    EXPECT_EQ(forever, AE_OK);
    EXPECT_EQ(mutex->mutex.acquisition_depth, 0);
}

class GlobalLockTest : public MutexTest {
protected:
    void SetUp() override
    {
        MutexTest::SetUp();
        global_ = NewMutex("_GL_", 0);
        // The interpreter recognises the global lock by this pointer, so the mutex then takes the
        // global lock path instead of the ordinary one.
        AcpiGbl_GlobalLockMutex = global_;
    }
    void TearDown() override
    {
        // The globals outlive the fixture, so they are reset before the base teardown, even when a
        // test stopped with the lock held.
        AcpiGbl_GlobalLockMutex = nullptr;
        AcpiGbl_GlobalLockAcquired = false;
        MutexTest::TearDown();
    }
    AcpiOperandObject* global_ = nullptr;
};

TEST_F(GlobalLockTest, AnyThreadMayReleaseIt)
{
    AmlThread owner;
    const uint16_t handle_before = AcpiGbl_GlobalLockHandle;
    ASSERT_EQ(Acquire(global_, owner, ACPI_WAIT_FOREVER), AE_OK);
    EXPECT_TRUE(AcpiGbl_GlobalLockAcquired);
    EXPECT_NE(AcpiGbl_GlobalLockHandle, handle_before);
    EXPECT_NE(AcpiGbl_GlobalLockHandle, 0);

    AcpiStatus released = AE_ERROR;
    std::thread other([&] {
        AmlThread aml;
        // This thread record acquired nothing. For an ordinary mutex the same call gives
        // AE_AML_NOT_OWNER, as the contention test shows.
        released = AcpiExReleaseMutex(global_, aml.walk());
    });
    other.join();
    EXPECT_EQ(released, AE_OK);
    EXPECT_FALSE(AcpiGbl_GlobalLockAcquired);
    EXPECT_EQ(AcpiEvReleaseGlobalLock(), AE_NOT_ACQUIRED);
    EXPECT_NE(capture_.Take().find("Cannot release the ACPI Global Lock, it has not been acquired"),
              std::string::npos);
}

TEST_F(GlobalLockTest, FieldLockRuleTakesTheLockOnlyWhenAsked)
{
    AcpiExAcquireGlobalLock(0x00);
    EXPECT_FALSE(AcpiGbl_GlobalLockAcquired);
    // Bit 4 of the field flags is the lock rule. With it clear, the call above leaves the lock
    // untouched.
    AcpiExAcquireGlobalLock(0x10);
    EXPECT_TRUE(AcpiGbl_GlobalLockAcquired);
    // No AmlThread is involved on this path, so the owner is identified by its OS thread id.
    EXPECT_EQ(global_->mutex.thread_id, AcpiOsGetThreadId());
    AcpiExReleaseGlobalLock(0x10);
    EXPECT_FALSE(AcpiGbl_GlobalLockAcquired);
    EXPECT_EQ(global_->mutex.acquisition_depth, 0);
}

TEST_F(MutexTest, PublicCallsWaitAndSignalWithoutBookkeeping)
{
    AcpiOperandObject* mutex = NewMutex("PUBL", 9);
    AcpiNsNode* node = mutex->mutex.node;
    EXPECT_EQ(AcpiAcquireMutex(nullptr, nullptr, 0), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiAcquireMutex(node, nullptr, 0), AE_OK);
    // The first call took the semaphore without recording an owner, so the same thread is not seen
    // as recursive and runs into the time-out.
    EXPECT_EQ(AcpiAcquireMutex(node, nullptr, 0), AE_TIME);
    EXPECT_EQ(mutex->mutex.acquisition_depth, 0);
    EXPECT_EQ(AcpiReleaseMutex(node, nullptr), AE_OK);
    EXPECT_EQ(AcpiAcquireMutex(Node("NOTM", ACPI_TYPE_INTEGER, Integer(1)), nullptr, 0), AE_TYPE);
    // A node of the wrong type gives AE_TYPE, while a Mutex node with no object attached passes
    // the type check and gives AE_NULL_OBJECT.
    EXPECT_EQ(AcpiAcquireMutex(Node("EMPT", ACPI_TYPE_MUTEX), nullptr, 0), AE_NULL_OBJECT);
}

}  // namespace
}  // namespace zgtest
