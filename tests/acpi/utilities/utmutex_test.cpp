/*
 * Checks the library's numbered mutexes, the scoped guard over them and the namespace
 * reader/writer lock. The fixture creates the locks before each test and deletes them afterwards,
 * and the tests read owner and use count straight from the global table. The central rule is
 * order: a thread takes mutexes by rising number and gives back the highest first. Refusals are
 * checked by status, by message and by the table being left as it was. The threaded tests add
 * contention, release from another thread, and the handover between readers and a writer.
 */
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/capture.h"

namespace {

using namespace std::chrono_literals;

class LibraryMutexes : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs on a table
    // without mutexes.
    void SetUp() override { ASSERT_EQ(AcpiUtMutexInitialize(), AE_OK); }
    // Two tests terminate the mutexes themselves, so this call is then the second in a row and has
    // to cope with entries that are already deleted.
    void TearDown() override { AcpiUtMutexTerminate(); }

    // Reads the table without a lock, so the answer holds still only while no other thread is
    // taking or releasing this mutex.
    static bool HeldByMe(uint32_t mutex_id)
    {
        return AcpiGbl_MutexInfo[mutex_id].thread_id == AcpiOsGetThreadId();
    }
    static bool Free(uint32_t mutex_id)
    {
        return AcpiGbl_MutexInfo[mutex_id].thread_id == ACPI_MUTEX_NOT_ACQUIRED;
    }

    // The messages print the thread id in decimal, so this text can be placed directly into the
    // expected strings.
    std::string Me() const { return std::to_string(AcpiOsGetThreadId()); }

    // Built before SetUp runs and kept for the whole test, so output from initialization would
    // also show up in a later check for silence.
    zgtest::CapturedOutput capture_;
};

TEST_F(LibraryMutexes, InitializationCreatesEveryLockFree)
{
    for (uint32_t i = 0; i < ACPI_NUM_MUTEX; i++) {
        EXPECT_NE(AcpiGbl_MutexInfo[i].mutex, nullptr) << i;
        EXPECT_TRUE(Free(i)) << i;
        EXPECT_EQ(AcpiGbl_MutexInfo[i].use_count, 0u) << i;
    }
    EXPECT_NE(AcpiGbl_GpeLock, nullptr);
    EXPECT_NE(AcpiGbl_HardwareLock, nullptr);
    EXPECT_NE(AcpiGbl_ReferenceCountLock, nullptr);
    EXPECT_NE(AcpiGbl_OsiMutex, nullptr);
    EXPECT_NE(AcpiGbl_NamespaceRwLock.reader_mutex, nullptr);
    EXPECT_NE(AcpiGbl_NamespaceRwLock.writer_mutex, nullptr);

    // A second initialization keeps the mutexes it finds, held or not.
    ASSERT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Tables), AE_OK);
    // The pointer is kept to show that the second initialization did not swap the mutex for a new
    // one, which would lose the hold this thread has on it.
    AcpiMutex tables_mutex = AcpiGbl_MutexInfo[ACPI_MTX_Tables].mutex;
    ASSERT_EQ(AcpiUtMutexInitialize(), AE_OK);
    EXPECT_EQ(AcpiGbl_MutexInfo[ACPI_MTX_Tables].mutex, tables_mutex);
    EXPECT_TRUE(HeldByMe(ACPI_MTX_Tables));
    EXPECT_EQ(AcpiGbl_MutexInfo[ACPI_MTX_Tables].use_count, 1u);
    EXPECT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Tables), AE_OK);

    // Termination deletes them and leaves every entry free.
    AcpiUtMutexTerminate();
    for (uint32_t i = 0; i < ACPI_NUM_MUTEX; i++) {
        EXPECT_EQ(AcpiGbl_MutexInfo[i].mutex, nullptr) << i;
        EXPECT_TRUE(Free(i)) << i;
    }
    EXPECT_EQ(AcpiGbl_OsiMutex, nullptr);
    EXPECT_EQ(AcpiGbl_ReferenceCountLock, nullptr);
}

TEST_F(LibraryMutexes, AcquiringBelowAHeldMutexIsRefusedWithoutBlocking)
{
    ASSERT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Caches), AE_OK);

    // Namespace is free at this point, so the refusal comes from the order check and not from
    // another holder. The check looks at what the thread already owns and needs no wait.
    EXPECT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Namespace), AE_ACQUIRE_DEADLOCK);
    // The expected text ends at "utmutex-" because the line number that follows depends on the
    // library source.
    const std::string message = capture_.Take();
    EXPECT_TRUE(message.starts_with("ACPI Error: Invalid acquire order: Thread " + Me() +
                                    " owns [ACPI_MTX_Caches], wants [ACPI_MTX_Namespace] (20190703/utmutex-"))
        << message;
    EXPECT_TRUE(Free(ACPI_MTX_Namespace));

    // Higher numbers are fine.
    EXPECT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Memory), AE_OK);
    EXPECT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Memory), AE_OK);
    EXPECT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Caches), AE_OK);

    // Once the higher one is gone the lower one can be taken.
    EXPECT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Namespace), AE_OK);
    EXPECT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Namespace), AE_OK);
    EXPECT_EQ(capture_.Take(), "");
    // Use counts grow on success alone: Namespace was requested twice but counts 1, as the refused
    // request left no trace.
    EXPECT_EQ(AcpiGbl_MutexInfo[ACPI_MTX_Caches].use_count, 1u);
    EXPECT_EQ(AcpiGbl_MutexInfo[ACPI_MTX_Namespace].use_count, 1u);
}

TEST_F(LibraryMutexes, AcquiringTwiceIsRefused)
{
    ASSERT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Tables), AE_OK);
    // The test for ownership has to come before the wait, since a thread waiting for itself could
    // not be woken. Taking the same number again has its own status, separate from the one for a
    // wrong order.
    EXPECT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Tables), AE_ALREADY_ACQUIRED);
    const std::string message = capture_.Take();
    EXPECT_TRUE(message.starts_with("ACPI Error: Mutex [ACPI_MTX_Tables] already acquired by this thread [" + Me() +
                                    "] (20190703/utmutex-"))
        << message;
    EXPECT_TRUE(HeldByMe(ACPI_MTX_Tables));
    EXPECT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Tables), AE_OK);
}

TEST_F(LibraryMutexes, ReleasingOutOfOrderKeepsBothHeld)
{
    ASSERT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Namespace), AE_OK);
    ASSERT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Caches), AE_OK);

    // Caches has the higher number and is still held, so Namespace may not go first. The refusal
    // changes nothing, which is why the same two releases succeed below in the right order.
    EXPECT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Namespace), AE_RELEASE_DEADLOCK);
    const std::string message = capture_.Take();
    EXPECT_TRUE(message.starts_with(
        "ACPI Error: Invalid release order: owns [ACPI_MTX_Caches], releasing [ACPI_MTX_Namespace] (20190703/utmutex-"))
        << message;
    EXPECT_TRUE(HeldByMe(ACPI_MTX_Namespace));
    EXPECT_TRUE(HeldByMe(ACPI_MTX_Caches));

    EXPECT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Caches), AE_OK);
    EXPECT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Namespace), AE_OK);
    EXPECT_TRUE(Free(ACPI_MTX_Namespace));
    EXPECT_TRUE(Free(ACPI_MTX_Caches));
}

TEST_F(LibraryMutexes, BadNumbersAndFreeMutexes)
{
    // The count of mutexes is one past the last valid number, so this is the smallest bad value.
    // It is turned down silently, whereas releasing a valid but free mutex below prints an error.
    EXPECT_EQ(AcpiUtAcquireMutex(ACPI_NUM_MUTEX), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiUtReleaseMutex(ACPI_NUM_MUTEX), AE_BAD_PARAMETER);
    EXPECT_EQ(capture_.Take(), "");

    EXPECT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Events), AE_NOT_ACQUIRED);
    const std::string message = capture_.Take();
    EXPECT_TRUE(message.starts_with(
        "ACPI Error: Mutex [ACPI_MTX_Events] (0x3) is not acquired, cannot release (20190703/utmutex-"))
        << message;
}

TEST_F(LibraryMutexes, AFailedWaitIsReportedWithItsStatus)
{
    AcpiUtMutexTerminate();  // no semaphore behind the entries now
    // The status equals the one for a bad number, but here it comes from the wait on a missing
    // semaphore and is reported. The entry stays free because an owner is recorded after a
    // successful wait.
    EXPECT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Namespace), AE_BAD_PARAMETER);
    const std::string message = capture_.Take();
    EXPECT_TRUE(message.starts_with("ACPI Error: AE_BAD_PARAMETER, Thread " + Me() +
                                    " could not acquire Mutex [ACPI_MTX_Namespace] (0x1) (20190703/utmutex-"))
        << message;
    EXPECT_TRUE(Free(ACPI_MTX_Namespace));
}

TEST_F(LibraryMutexes, AnotherThreadMayReleaseAHeldMutex)
{
    ASSERT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Events), AE_OK);
    AcpiStatus status = AE_ERROR;
    // Release asks whether the mutex is held, not by whom. The join makes it safe to read status
    // afterwards.
    std::thread other([&status] { status = AcpiUtReleaseMutex(ACPI_MTX_Events); });
    other.join();
    EXPECT_EQ(status, AE_OK);
    EXPECT_TRUE(Free(ACPI_MTX_Events));
    // Taking it again shows that the underlying mutex was really signalled, not just the owner
    // field cleared.
    EXPECT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Events), AE_OK);
    EXPECT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Events), AE_OK);
}

// Each thread is recorded as the owner under its own id, and the order
// checks of one thread never see another's mutexes as its own.
TEST_F(LibraryMutexes, ContendingThreadsOwnInTurnUnderTheirOwnIds)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 2000;
    long total = 0;  // guarded by ACPI_MTX_Caches alone
    std::atomic<bool> go{false};  // all start together, so that they do meet
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // A failed ASSERT inside this lambda returns from the lambda, so it ends the rounds of
        // this thread but not the test.
        threads.emplace_back([&total, &go] {
            const AcpiThreadId me = AcpiOsGetThreadId();
            while (!go) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; round++) {
                ASSERT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Caches), AE_OK);
                EXPECT_EQ(AcpiGbl_MutexInfo[ACPI_MTX_Caches].thread_id, me);
                // A plain increment on purpose: if two threads were ever inside together, updates
                // could be lost and the total would fall short of 4 * 2000 = 8000.
                total++;
                // Above Caches, so the order allows it whoever holds what elsewhere.
                ASSERT_EQ(AcpiUtAcquireMutex(ACPI_MTX_Memory), AE_OK);
                ASSERT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Memory), AE_OK);
                ASSERT_EQ(AcpiUtReleaseMutex(ACPI_MTX_Caches), AE_OK);
            }
        });
    }
    // Set once all threads exist; until then the early ones spin and yield.
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(total, long{kThreads} * kRounds);
    EXPECT_EQ(AcpiGbl_MutexInfo[ACPI_MTX_Caches].use_count, uint32_t{kThreads * kRounds});
    EXPECT_TRUE(Free(ACPI_MTX_Caches));
    EXPECT_TRUE(Free(ACPI_MTX_Memory));
    EXPECT_EQ(capture_.Take(), "");
}

TEST_F(LibraryMutexes, GuardReleasesOnlyWhatItTook)
{
    {
        MutexGuard memory(ACPI_MTX_Memory);
        ASSERT_EQ(memory.Status(), AE_OK);
        {
            // Caches lies below Memory, so this guard fails to acquire. Its destructor must
            // remember that and leave the mutex alone.
            MutexGuard caches(ACPI_MTX_Caches);
            EXPECT_EQ(caches.Status(), AE_ACQUIRE_DEADLOCK);
        }
        EXPECT_TRUE(HeldByMe(ACPI_MTX_Memory));
        EXPECT_TRUE(Free(ACPI_MTX_Caches));
        // Drops the report of the refused acquire, so that the check after the scope sees output
        // from the destructors alone.
        capture_.Take();
    }
    // Leaving the scopes released Memory and did not try to release Caches.
    EXPECT_TRUE(Free(ACPI_MTX_Memory));
    EXPECT_EQ(capture_.Take(), "");

    {
        MutexGuard namespace_lock(ACPI_MTX_Namespace);
        MutexGuard caches(ACPI_MTX_Caches);
        ASSERT_EQ(namespace_lock.Status(), AE_OK);
        ASSERT_EQ(caches.Status(), AE_OK);
        // Inner guards go first, so the order holds on the way out.
    }
    EXPECT_TRUE(Free(ACPI_MTX_Namespace));
    EXPECT_TRUE(Free(ACPI_MTX_Caches));
    EXPECT_EQ(capture_.Take(), "");

    {
        MutexGuard tables(ACPI_MTX_Tables);
        ASSERT_EQ(tables.Status(), AE_OK);
        EXPECT_EQ(tables.Release(), AE_OK);
        EXPECT_TRUE(Free(ACPI_MTX_Tables));
        // The guard knows that it holds nothing and answers by itself: there is no report, unlike
        // a direct AcpiUtReleaseMutex on a free mutex.
        EXPECT_EQ(tables.Release(), AE_NOT_ACQUIRED);
        // After this the guard owns the mutex again, so its destructor has to release it once
        // more.
        EXPECT_EQ(tables.Acquire(), AE_OK);
        EXPECT_TRUE(HeldByMe(ACPI_MTX_Tables));
    }
    EXPECT_TRUE(Free(ACPI_MTX_Tables));
    EXPECT_EQ(capture_.Take(), "");
}

TEST_F(LibraryMutexes, ReadersShareTheLockAndShutOutAWriter)
{
    AcpiRwLock* lock = &AcpiGbl_NamespaceRwLock;
    ASSERT_EQ(AcpiUtAcquireReadLock(lock), AE_OK);

    std::atomic<bool> writer_in{false};
    std::atomic<bool> writer_may_leave{false};
    // The writer blocks in the acquire until the read lock below is dropped, then stays inside
    // until told to leave, so the test can look at the lock while it is held for writing.
    std::thread writer([&] {
        EXPECT_EQ(AcpiUtAcquireWriteLock(lock), AE_OK);
        writer_in = true;
        while (!writer_may_leave) {
            std::this_thread::sleep_for(1ms);
        }
        EXPECT_EQ(AcpiUtReleaseWriteLock(lock), AE_OK);
    });

    // A waiting writer does not hold back another reader.
    std::atomic<bool> second_reader_in{false};
    std::thread reader([&] {
        EXPECT_EQ(AcpiUtAcquireReadLock(lock), AE_OK);
        second_reader_in = true;
        EXPECT_EQ(AcpiUtReleaseReadLock(lock), AE_OK);
    });
    reader.join();
    EXPECT_TRUE(second_reader_in);

    // Gives the writer time to get in if the lock would let it.
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(writer_in);
    // The second reader has left, so the one still counted is this thread.
    EXPECT_EQ(lock->num_readers, 1u);

    // The last reader lets the writer in.
    ASSERT_EQ(AcpiUtReleaseReadLock(lock), AE_OK);
    // Polls instead of sleeping for a fixed time, so the test goes on as soon as the writer is in
    // and waits at most five seconds.
    const auto deadline = std::chrono::steady_clock::now() + 5s;
    while (!writer_in && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(1ms);
    }
    EXPECT_TRUE(writer_in);

    // While the writer holds it, a reader waits.
    std::atomic<bool> late_reader_in{false};
    std::thread late_reader([&] {
        EXPECT_EQ(AcpiUtAcquireReadLock(lock), AE_OK);
        late_reader_in = true;
        EXPECT_EQ(AcpiUtReleaseReadLock(lock), AE_OK);
    });
    std::this_thread::sleep_for(100ms);
    EXPECT_FALSE(late_reader_in);
    // Has to come before the joins: the writer loops until it sees this flag, and the late reader
    // cannot enter until the writer has left.
    writer_may_leave = true;
    writer.join();
    late_reader.join();
    EXPECT_TRUE(late_reader_in);
    EXPECT_EQ(lock->num_readers, 0u);
}

}  // namespace
