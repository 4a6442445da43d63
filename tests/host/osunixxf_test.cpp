// Tests of the OS services layer: output routing, semaphores, threads,
// clocks, hardware stubs, overrides and the terminal.
#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <stdlib.h>
#include <sys/single_threaded.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "acpi/include/osl.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"
#include "host/osunixxf_internal.h"
#include "tests/host/osl_fixture.h"
#include "tests/support/capture.h"
#include "tests/support/process.h"
#include "tests/support/tables.h"
#include "tests/support/tempdir.h"

namespace {

using osltest::CapturedStdout;
using osltest::Clock;
using osltest::DescriptorSwap;
using osltest::OutputCapture;
using osltest::ReadBack;
using osltest::SecondsSince;

// The attribute lets the compiler check arguments against the format as it does for printf. It
// sits on a separate declaration because GCC does not accept it in this position on a definition.
void CallVprintf(const char* format, ...) __attribute__((format(printf, 1, 2)));
// AcpiOsVprintf takes a va_list, which only a variadic function can build, hence this wrapper.
void CallVprintf(const char* format, ...)
{
    va_list args;
    va_start(args, format);
    AcpiOsVprintf(format, args);
    va_end(args);
}

// Output routing.

TEST(OslOutput, RoutesByFlagsAndDebugFile)
{
    struct Case {
        int disable_prints;
        uint8_t flags;
        bool debug_open;
        bool to_console;
        bool to_debug;
    };
    // The rows spell out one rule. Disabled prints go nowhere, and so does flag value 0. Bit 0x02
    // selects the console. Bit 0x01 selects the debug file, but falls back to the console when
    // none is open; with 0x03 and no debug file the line must still appear once, not twice.
    const Case cases[] = {
        {1, 0x03, true, false, false},  {1, 0x02, false, false, false}, {0, 0x00, true, false, false},
        {0, 0x00, false, false, false}, {0, 0x01, false, true, false},  {0, 0x01, true, false, true},
        {0, 0x02, false, true, false},  {0, 0x02, true, true, false},   {0, 0x03, false, true, false},
        {0, 0x03, true, true, true},
    };
    // Control-C's write(2) must land where a print would, prints off included.
    enum class Form { kPrintf, kVprintf, kSignal };
    for (const Case& c : cases) {
        for (Form form : {Form::kPrintf, Form::kVprintf, Form::kSignal}) {
            SCOPED_TRACE(::testing::Message() << "disable " << c.disable_prints << " flags " << int(c.flags)
                                              << " debug " << c.debug_open << " form " << int(form));
            // A fresh capture for each combination starts with two empty streams, and its
            // destructor puts the globals back before the next one changes them.
            OutputCapture capture;
            AcpiGbl_DisablePrints = c.disable_prints;
            AcpiGbl_DbOutputFlags = c.flags;
            AcpiGbl_DebugFile = c.debug_open ? capture.debug() : nullptr;
            switch (form) {
            case Form::kPrintf:
                AcpiOsPrintf("line %d\n", 7);
                break;
            case Form::kVprintf:
                CallVprintf("line %d\n", 7);
                break;
            case Form::kSignal:
                // The signal path works from a routing recorded beforehand, so the capture call
                // has to come after the three globals are set and before the print.
                AcpiOsCaptureSignalOutput();
                AcpiOsSignalPrint("line 7\n");
                break;
            }
            EXPECT_EQ(ReadBack(capture.console()), c.to_console ? "line 7\n" : "");
            EXPECT_EQ(ReadBack(capture.debug()), c.to_debug ? "line 7\n" : "");
        }
    }
    // Nothing may be written to the closed streams' descriptors later.
    AcpiGbl_DisablePrints = 1;
    // Recording while prints are disabled leaves the signal path with no destination, as in the
    // first two rows. Clearing the flag afterwards does not change that, because the routing is
    // not recorded again.
    AcpiOsCaptureSignalOutput();
    AcpiGbl_DisablePrints = 0;
}

// Of 600 characters the va_list form keeps the first 511 and drops the other 89 without splitting
// them into a second write. The variadic form must therefore not be built on the va_list one.
TEST(OslOutput, VprintfCutsAt511CharactersButPrintfDoesNot)
{
    const std::string long_text(600, 'x');
    OutputCapture capture;
    AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;

    CallVprintf("%s", long_text.c_str());
    EXPECT_EQ(ReadBack(capture.console()), std::string(511, 'x'));

    // This second capture nests inside the first and is destroyed before it, so the globals step
    // back through the first capture's console to their original values.
    OutputCapture second;
    AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;
    AcpiOsPrintf("%s", long_text.c_str());
    EXPECT_EQ(ReadBack(second.console()), long_text);
}

TEST(OslOutput, NullConsoleMeansStandardOutput)
{
    OutputCapture capture;
    AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;
    // The null redirect has to follow the OutputCapture constructor, which points the console at
    // its own temporary stream.
    AcpiOsRedirectOutput(nullptr);
    // The swap replaces descriptor 1 underneath stdout, not the FILE object, so whatever is
    // printed through stdout lands in the temporary file and can be read back in order.
    CapturedStdout out;
    AcpiOsPrintf("to %s\n", "stdout");
    CallVprintf("and %s\n", "again");
    EXPECT_EQ(out.Text(), "to stdout\nand again\n");
}

// Semaphores and locks.

TEST(OslSemaphore, NullHandlesAreRejected)
{
    // Each kind of wait gets a null handle of its own, since they may take different paths; the
    // endless one has to return an error rather than block.
    EXPECT_EQ(AcpiOsCreateSemaphore(1, 0, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsDeleteSemaphore(nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsWaitSemaphore(nullptr, 1, ACPI_DO_NOT_WAIT), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsWaitSemaphore(nullptr, 1, 100), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsWaitSemaphore(nullptr, 1, ACPI_WAIT_FOREVER), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsSignalSemaphore(nullptr, 1), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsCreateLock(nullptr), AE_BAD_PARAMETER);
}

TEST(OslSemaphore, UnitsAreAlwaysOneAtATime)
{
    AcpiSemaphore semaphore = nullptr;
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &semaphore), AE_OK);
    ASSERT_NE(semaphore, nullptr);

    // The time limit separates a wait that gives up at once from one that sleeps first and then
    // reports the same AE_TIME.
    const auto start = Clock::now();
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, ACPI_DO_NOT_WAIT), AE_TIME);
    EXPECT_LT(SecondsSince(start), 0.5);

    // Three units asked for, one posted; two asked for, one taken.
    EXPECT_EQ(AcpiOsSignalSemaphore(semaphore, 3), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 2, ACPI_DO_NOT_WAIT), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, ACPI_DO_NOT_WAIT), AE_TIME);

    // A unit is posted ahead of each wait, so the endless wait returns and the timed one succeeds
    // without running into its timeout.
    EXPECT_EQ(AcpiOsSignalSemaphore(semaphore, 1), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, ACPI_WAIT_FOREVER), AE_OK);
    EXPECT_EQ(AcpiOsSignalSemaphore(semaphore, 1), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, 100), AE_OK);
    EXPECT_EQ(AcpiOsDeleteSemaphore(semaphore), AE_OK);
}

// 1500 ms has a whole second and a fraction. Losing the second would end the wait near 0.5 s and
// losing the fraction near 1.0 s, both below the lower bound of 1.4 s.
TEST(OslSemaphore, TimedWaitOnEmptySemaphoreTimesOut)
{
    AcpiSemaphore semaphore = nullptr;
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &semaphore), AE_OK);
    const auto start = Clock::now();
    EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, 1500), AE_TIME);
    const double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 1.4);
    EXPECT_LE(elapsed, 3.0);
    EXPECT_EQ(AcpiOsDeleteSemaphore(semaphore), AE_OK);
}

TEST(OslSemaphore, PostFromAnotherThreadWakesWaiter)
{
    for (uint16_t timeout : {uint16_t{5000}, ACPI_WAIT_FOREVER}) {
        SCOPED_TRACE(timeout);
        AcpiSemaphore semaphore = nullptr;
        ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &semaphore), AE_OK);
        const auto start = Clock::now();
        // The delay gives the main thread time to fall asleep in its wait first. The lower bound
        // of 0.05 s then shows that it blocked, and the upper bound of 2.5 s, half the finite
        // timeout, shows that the post ended the wait.
        std::thread poster([semaphore] {
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
            EXPECT_EQ(AcpiOsSignalSemaphore(semaphore, 1), AE_OK);
        });
        EXPECT_EQ(AcpiOsWaitSemaphore(semaphore, 1, timeout), AE_OK);
        const double elapsed = SecondsSince(start);
        // The waiter can wake while the poster is still inside the signal call, so the thread is
        // joined before the semaphore is deleted.
        poster.join();
        EXPECT_GE(elapsed, 0.05);
        EXPECT_LT(elapsed, 2.5);
        EXPECT_EQ(AcpiOsDeleteSemaphore(semaphore), AE_OK);
    }
}

// The lock handle is passed straight to the semaphore calls, which exposes its count: 1 after
// creation, 0 while held, 1 after the release. The successful wait takes that unit again, so a
// second release gives it back before the lock is deleted.
TEST(OslSemaphore, LockHoldsOneUnitAndReturnsZeroFlags)
{
    AcpiSpinlock lock = nullptr;
    ASSERT_EQ(AcpiOsCreateLock(&lock), AE_OK);
    EXPECT_EQ(AcpiOsAcquireLock(lock), 0UL);
    EXPECT_EQ(AcpiOsWaitSemaphore(lock, 1, ACPI_DO_NOT_WAIT), AE_TIME);
    AcpiOsReleaseLock(lock, 0);
    EXPECT_EQ(AcpiOsWaitSemaphore(lock, 1, ACPI_DO_NOT_WAIT), AE_OK);
    AcpiOsReleaseLock(lock, 0);
    AcpiOsDeleteLock(lock);
}

// The same counts hold while the process has one thread, when no unit is
// taken with an atomic instruction, and once another thread has existed.
TEST(OslSemaphore, CountsAndTheirLimitsHoldWithAndWithoutOtherThreads)
{
    // glibc clears this flag when the first thread is created. The first pass of the loop must run
    // before that, so an earlier test that started a thread in this process makes the assertion
    // stop the test.
    ASSERT_TRUE(__libc_single_threaded) << "needs a process of its own, where no thread was started yet";
    for (const bool threaded : {false, true}) {
        SCOPED_TRACE(threaded ? "after a thread" : "single thread");
        if (threaded) {
            // The thread has nothing to do and is joined at once; its creation is what matters.
            // The flag has to stay false after the join for the second pass to test the other
            // path.
            std::thread([] {}).join();
            ASSERT_FALSE(__libc_single_threaded);
        }
        // The count starts at its maximum, so a post is refused with AE_LIMIT and must leave the
        // count alone. Taking one unit makes room for exactly one post, and the next is refused
        // again.
        AcpiSemaphore full = nullptr;
        ASSERT_EQ(AcpiOsCreateSemaphore(1, SEM_VALUE_MAX, &full), AE_OK);
        EXPECT_EQ(AcpiOsSignalSemaphore(full, 1), AE_LIMIT);
        EXPECT_EQ(AcpiOsWaitSemaphore(full, 1, ACPI_DO_NOT_WAIT), AE_OK);
        EXPECT_EQ(AcpiOsSignalSemaphore(full, 1), AE_OK);
        EXPECT_EQ(AcpiOsSignalSemaphore(full, 1), AE_LIMIT);
        EXPECT_EQ(AcpiOsDeleteSemaphore(full), AE_OK);

        // The count goes 0, 1, 2 with the two posts, and back to 0 through an endless and a timed
        // wait. The failed waits before them must not have taken it below zero, or the last two
        // successes would not happen.
        AcpiSemaphore empty = nullptr;
        ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &empty), AE_OK);
        EXPECT_EQ(AcpiOsWaitSemaphore(empty, 1, ACPI_DO_NOT_WAIT), AE_TIME);
        EXPECT_EQ(AcpiOsWaitSemaphore(empty, 1, 20), AE_TIME);
        EXPECT_EQ(AcpiOsSignalSemaphore(empty, 1), AE_OK);
        EXPECT_EQ(AcpiOsSignalSemaphore(empty, 1), AE_OK);
        EXPECT_EQ(AcpiOsWaitSemaphore(empty, 1, ACPI_WAIT_FOREVER), AE_OK);
        EXPECT_EQ(AcpiOsWaitSemaphore(empty, 1, 20), AE_OK);
        EXPECT_EQ(AcpiOsWaitSemaphore(empty, 1, ACPI_DO_NOT_WAIT), AE_TIME);
        EXPECT_EQ(AcpiOsDeleteSemaphore(empty), AE_OK);
    }
    // One unit more than the maximum is refused at creation, and the caller's handle stays null.
    AcpiSemaphore semaphore = nullptr;
    EXPECT_EQ(AcpiOsCreateSemaphore(1, static_cast<uint32_t>(SEM_VALUE_MAX) + 1, &semaphore), AE_BAD_PARAMETER);
    EXPECT_EQ(semaphore, nullptr);
}

// Threads taking a binary semaphore as a mutex, by every kind of wait, some
// of them asleep while others give it back: nothing is counted twice or lost.
TEST(OslSemaphore, ContendedUnitIsHeldByOneThreadAtATime)
{
    constexpr int kThreads = 4;
    constexpr int kRounds = 5000;
    AcpiSemaphore mutex = nullptr;
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 1, &mutex), AE_OK);
    // The finite timeout is long enough not to expire under normal contention, and turns a lost
    // wake-up into a failed assertion instead of a hang.
    constexpr uint16_t kTimeouts[] = {ACPI_WAIT_FOREVER, 5000, ACPI_DO_NOT_WAIT};
    int inside = 0;  // guarded by the semaphore alone
    long total = 0;
    std::atomic<bool> go{false};  // all start together, so that they do meet
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; t++) {
        // t is captured by value because the loop goes on changing it. The rest is captured by
        // reference, which holds because the threads are joined before these locals go away.
        threads.emplace_back([&, t] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int round = 0; round < kRounds; round++) {
                // Adding t shifts the rotation, so in one round the threads use different waits:
                // in round 0, threads 0 and 3 wait forever, thread 1 waits with a timeout and
                // thread 2 polls.
                const uint16_t timeout = kTimeouts[(round + t) % std::size(kTimeouts)];
                if (timeout == ACPI_DO_NOT_WAIT) {
                    // A poll that finds the unit taken is not an error here, so it yields and
                    // tries again until it gets the unit.
                    while (AcpiOsWaitSemaphore(mutex, 1, ACPI_DO_NOT_WAIT) != AE_OK) {
                        std::this_thread::yield();
                    }
                } else {
                    ASSERT_EQ(AcpiOsWaitSemaphore(mutex, 1, timeout), AE_OK);
                }
                // Neither counter is atomic. Two threads in here together could see inside at 2 or
                // lose an increment of total, which the checks on both would show.
                inside++;
                EXPECT_EQ(inside, 1);
                total++;
                inside--;
                ASSERT_EQ(AcpiOsSignalSemaphore(mutex, 1), AE_OK);
            }
        });
    }
    go = true;
    for (std::thread& thread : threads) {
        thread.join();
    }
    // Four threads of 5000 rounds make 20000.
    EXPECT_EQ(total, long{kThreads} * kRounds);
    // Exactly the one unit is left.
    EXPECT_EQ(AcpiOsWaitSemaphore(mutex, 1, ACPI_DO_NOT_WAIT), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(mutex, 1, ACPI_DO_NOT_WAIT), AE_TIME);
    EXPECT_EQ(AcpiOsDeleteSemaphore(mutex), AE_OK);
}

// tv_nsec must stay below 1000000000, so the sum of the fractions may have to hand one second on.
TEST(OslSemaphore, DeadlineCarriesNanosecondsIntoSeconds)
{
    struct Case {
        timespec now;
        uint16_t timeout_ms;
        timespec deadline;
    };
    // In the first row 1500 ms is 1 s and 500000000 ns. The fractions add up to 1100000000, so one
    // second is carried and 10 + 1 + 1 gives 12 s with 100000000 ns left. The second row adds up
    // to exactly one second, which must carry as well and leave 0. In the last, 65 s and 784000000
    // ns need no carry.
    const Case cases[] = {
        {{10, 600000000}, 1500, {12, 100000000}},
        {{10, 500000000}, 500, {11, 0}},
        {{10, 999999999}, 1, {11, 999999}},
        {{10, 0}, 999, {10, 999000000}},
        {{10, 250000000}, 65534, {75, 784000000}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.now.tv_sec << "." << c.now.tv_nsec << " + " << c.timeout_ms);
        const timespec deadline = OslDeadlineAfter(c.now, c.timeout_ms);
        EXPECT_EQ(deadline.tv_sec, c.deadline.tv_sec);
        EXPECT_EQ(deadline.tv_nsec, c.deadline.tv_nsec);
    }
}

// Threads and time.

struct ThreadProbe {
    // Posted by the new thread once thread_id is written; the test reads thread_id only after
    // taking this unit.
    AcpiSemaphore done = nullptr;
    AcpiThreadId thread_id = 0;
};

void RecordThread(void* context)
{
    auto* probe = static_cast<ThreadProbe*>(context);
    // The store has to precede the signal, which is what makes the value visible to the waiting
    // thread.
    probe->thread_id = AcpiOsGetThreadId();
    EXPECT_EQ(AcpiOsSignalSemaphore(probe->done, 1), AE_OK);
}

TEST(OslThreads, ExecuteRunsFunctionOnNewThread)
{
    EXPECT_EQ(AcpiOsGetThreadId(), static_cast<AcpiThreadId>(pthread_self()));

    ThreadProbe probe;
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &probe.done), AE_OK);
    ASSERT_EQ(AcpiOsExecute(OSL_NOTIFY_HANDLER, RecordThread, &probe), AE_OK);
    // ASSERT rather than EXPECT: after a timeout the thread might still be about to write to the
    // probe, so its value must not be examined.
    ASSERT_EQ(AcpiOsWaitSemaphore(probe.done, 1, 2000), AE_OK);
    EXPECT_NE(probe.thread_id, 0U);
    EXPECT_NE(probe.thread_id, AcpiOsGetThreadId());
    EXPECT_EQ(AcpiOsDeleteSemaphore(probe.done), AE_OK);
}

// Atomic because several job threads increment it. The test that uses it sets it back to 0 before
// starting its jobs.
std::atomic<int> SlowJobsFinished{0};

void SlowJob(void*)
{
    // The pause comes before the count, so a wait that returned too early would find fewer jobs
    // finished than were started.
    AcpiOsSleep(150);
    SlowJobsFinished++;
}

// Written by the probed thread and read by the test after its wait. ran is set last, after the
// pause, so finding it true shows that the wait lasted until the function's final statement.
struct SignalMaskProbe {
    std::atomic<bool> ran{false};
    std::atomic<bool> interrupt_blocked{false};
};

// Reports, after a pause, whether Control-C could land on this thread.
void ProbeSignalMask(void* context)
{
    auto* probe = static_cast<SignalMaskProbe*>(context);
    sigset_t mask;
    // With a null set the call changes nothing and ignores SIG_BLOCK; it just reports the calling
    // thread's present mask.
    pthread_sigmask(SIG_BLOCK, nullptr, &mask);
    probe->interrupt_blocked = sigismember(&mask, SIGINT) == 1;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    probe->ran = true;
}

// Control-C must land on the main thread, where it interrupts the sleep of
// the running method and where the copy of the output holds it back.
TEST(OslThreads, NoThreadStartedHereTakesControlCAndAJoinableOneIsWaitedFor)
{
    // A new thread inherits its creator's signal mask. Were SIGINT blocked here already, the
    // probes would find it blocked whatever the layer did, so the test insists on an open mask
    // first.
    sigset_t before;
    pthread_sigmask(SIG_BLOCK, nullptr, &before);
    ASSERT_EQ(sigismember(&before, SIGINT), 0) << "the test itself runs with SIGINT blocked";

    // The probe lives on this stack, so the thread must be waited for before the function returns.
    SignalMaskProbe joined;
    AcpiThread thread = nullptr;
    ASSERT_EQ(AcpiOsCreateThread(ProbeSignalMask, &joined, &thread), AE_OK);
    ASSERT_EQ(AcpiOsWaitThread(thread), AE_OK);
    EXPECT_TRUE(joined.ran) << "the wait returned before the thread had ended";
    EXPECT_TRUE(joined.interrupt_blocked);

    // AcpiOsExecute hands back no thread to wait for, so the end of this job is awaited through
    // the event count.
    SignalMaskProbe detached;
    ASSERT_EQ(AcpiOsExecute(OSL_NOTIFY_HANDLER, ProbeSignalMask, &detached), AE_OK);
    AcpiOsWaitEventsComplete();
    EXPECT_TRUE(detached.ran);
    EXPECT_TRUE(detached.interrupt_blocked);

    // Because masks are inherited, blocking SIGINT for a new thread can involve the starter's mask
    // for a moment. It must be open again afterwards, or Control-C would reach no thread at all.
    sigset_t after;
    pthread_sigmask(SIG_BLOCK, nullptr, &after);
    EXPECT_EQ(sigismember(&after, SIGINT), 0) << "the starter's own mask changed";
    EXPECT_EQ(AcpiOsCreateThread(nullptr, nullptr, &thread), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsWaitThread(nullptr), AE_BAD_PARAMETER);
}

TEST(OslThreads, WaitForEventsReturnsOnlyWhenEveryEventJobHasEnded)
{
    SlowJobsFinished = 0;
    // Notify and GPE jobs both count as events. Each sleeps 150 ms before it counts itself, so a
    // total of 3 straight after the wait means that none was left running.
    for (AcpiOsJobType type : {OSL_NOTIFY_HANDLER, OSL_GPE_HANDLER, OSL_NOTIFY_HANDLER}) {
        ASSERT_EQ(AcpiOsExecute(type, SlowJob, nullptr), AE_OK);
    }
    AcpiOsWaitEventsComplete();
    EXPECT_EQ(SlowJobsFinished, 3);
    // Nothing is pending now: the next wait returns at once.
    auto start = Clock::now();
    AcpiOsWaitEventsComplete();
    EXPECT_LT(SecondsSince(start), 0.1);
}

// go holds a job back until the test lets it finish, and done tells the test that it got there.
// The job that waits from inside an event uses done alone.
struct WaitingJob {
    AcpiSemaphore go = nullptr;
    AcpiSemaphore done = nullptr;
};

// A handler that removes handlers waits for events from inside one.
void WaitFromInsideAnEvent(void* context)
{
    // The calling job is itself a running event. If the wait counted it, the call could not return
    // and done would not be posted.
    AcpiOsWaitEventsComplete();
    EXPECT_EQ(AcpiOsSignalSemaphore(static_cast<WaitingJob*>(context)->done, 1), AE_OK);
}

void RunUntilToldToGo(void* context)
{
    auto* job = static_cast<WaitingJob*>(context);
    EXPECT_EQ(AcpiOsWaitSemaphore(job->go, 1, ACPI_WAIT_FOREVER), AE_OK);
    EXPECT_EQ(AcpiOsSignalSemaphore(job->done, 1), AE_OK);
}

TEST(OslThreads, WaitForEventsWaitsNeitherForItselfNorForOtherKindsOfThread)
{
    WaitingJob job;
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &job.go), AE_OK);
    ASSERT_EQ(AcpiOsCreateSemaphore(1, 0, &job.done), AE_OK);
    ASSERT_EQ(AcpiOsExecute(OSL_NOTIFY_HANDLER, WaitFromInsideAnEvent, &job), AE_OK);
    // The two-second limit turns a job stuck waiting for itself into a failure instead of a hang.
    EXPECT_EQ(AcpiOsWaitSemaphore(job.done, 1, 2000), AE_OK) << "the event job waited for itself";
    // done is posted from inside the job, which may still be on its way out. This wait lets it end
    // before the next part uses the same semaphores.
    AcpiOsWaitEventsComplete();

    // The debugger's threads are no events: they may run for the whole session.
    ASSERT_EQ(AcpiOsExecute(OSL_DEBUGGER_MAIN_THREAD, RunUntilToldToGo, &job), AE_OK);
    // The debugger job stays blocked on go, which is posted only after this measurement. A return
    // within 0.1 s therefore shows that the wait passed over a thread that was still running.
    auto start = Clock::now();
    AcpiOsWaitEventsComplete();
    EXPECT_LT(SecondsSince(start), 0.1);
    EXPECT_EQ(AcpiOsSignalSemaphore(job.go, 1), AE_OK);
    EXPECT_EQ(AcpiOsWaitSemaphore(job.done, 1, 2000), AE_OK);
    EXPECT_EQ(AcpiOsDeleteSemaphore(job.go), AE_OK);
    EXPECT_EQ(AcpiOsDeleteSemaphore(job.done), AE_OK);
}

TEST(OslTime, TimerCountsHundredsOfNanoseconds)
{
    // A second is 10000000 units and a microsecond is 10, so 12 s and 345 us give 120000000 + 3450
    // = 120003450.
    EXPECT_EQ(OslTimerUnits(12, 345), 120003450ULL);
    EXPECT_EQ(OslTimerUnits(0, 999999), 9999990ULL);
    // Well past what 32 bits hold.
    EXPECT_EQ(OslTimerUnits(1700000000, 999999), 17000000009999990ULL);

    // The reference time is read first, so the timer cannot be smaller unless the clock is set
    // back. The allowed difference of 10000000 units is one second.
    timeval before;
    gettimeofday(&before, nullptr);
    const uint64_t timer = AcpiOsGetTimer();
    const uint64_t expected = OslTimerUnits(before.tv_sec, before.tv_usec);
    EXPECT_GE(timer, expected);
    EXPECT_LT(timer - expected, 10000000ULL);
}

TEST(OslTime, SleepAndStallWaitAboutAsLongAsAsked)
{
    auto start = Clock::now();
    // The two calls differ in unit: sleep takes milliseconds, so this is 1.2 s, while the stall
    // below takes microseconds, so 150000 is 0.15 s.
    AcpiOsSleep(1200);
    double elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 1.15);
    EXPECT_LE(elapsed, 2.5);

    start = Clock::now();
    AcpiOsStall(150000);
    elapsed = SecondsSince(start);
    EXPECT_GE(elapsed, 0.14);
    EXPECT_LE(elapsed, 1.0);

    // A zero argument must return promptly from both calls and not be taken for an endless wait.
    start = Clock::now();
    AcpiOsStall(0);
    AcpiOsSleep(0);
    EXPECT_LT(SecondsSince(start), 0.1);
}

// Memory and simulated hardware.

TEST(OslMemory, RegisteredImageMapsAtItsOwnAddress)
{
    auto* block = static_cast<uint8_t*>(AcpiOsAllocate(32));
    ASSERT_NE(block, nullptr);
    // A marker in the last byte, read back through the mapping, shows that the mapping is the
    // block itself and reaches its full length.
    block[31] = 0x5A;
    const auto address = static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(block));
    EXPECT_EQ(AcpiOsMapMemory(address, 32), nullptr) << "not a table image yet";
    ASSERT_EQ(AcpiOsRegisterTableMemory(block, 32), AE_OK);
    void* mapped = AcpiOsMapMemory(address, 32);
    EXPECT_EQ(mapped, block);
    ASSERT_NE(mapped, nullptr);
    EXPECT_EQ(static_cast<uint8_t*>(mapped)[31], 0x5A);
    AcpiOsUnmapMemory(mapped, 32);
    EXPECT_TRUE(AcpiOsReadable(block, 32));
    EXPECT_TRUE(AcpiOsWritable(block, 32));
    // Unregistering comes before freeing; in the other order the registry would for a while still
    // map an address whose memory is gone.
    AcpiOsUnregisterTableMemory(block);
    AcpiOsFree(block);
}

AcpiPhysicalAddress AddressOf(const void* pointer)
{
    return static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(pointer));
}

// The inverse of AddressOf. It can name places where no object lives, such as the last bytes of
// the address space, so its result may be compared and passed on but is dereferenced only after a
// successful mapping.
void* PointerAt(AcpiPhysicalAddress address)
{
    return reinterpret_cast<void*>(static_cast<uintptr_t>(address));
}

// One heap image of 64 bytes registered as table memory for each test.
class OslTableMemory : public ::testing::Test {
protected:
    static constexpr AcpiSize kImageLength = 64;
    static constexpr uint8_t kImageByte = 0x5A;

    void SetUp() override
    {
        image_ = static_cast<uint8_t*>(AcpiOsAllocate(kImageLength));
        ASSERT_NE(image_, nullptr);
        // The uniform filling lets a test check a mapped byte without knowing at which offset the
        // mapping starts.
        memset(image_, kImageByte, kImageLength);
        ASSERT_EQ(AcpiOsRegisterTableMemory(image_, kImageLength), AE_OK);
    }
    // The range leaves the registry before the block goes back to the heap, so later tests cannot
    // map it or collide with it when the heap reuses the address.
    void TearDown() override
    {
        AcpiOsUnregisterTableMemory(image_);
        AcpiOsFree(image_);
    }

    // The image's address moved by offset bytes, computed without pointer arithmetic.
    AcpiPhysicalAddress At(int64_t offset) const { return AddressOf(image_) + static_cast<uint64_t>(offset); }

    // Owned by the fixture: allocated in SetUp, freed in TearDown. A test may unregister it but
    // must not free it.
    uint8_t* image_ = nullptr;
};

TEST_F(OslTableMemory, MapsOnlyRangesWhollyInsideARegisteredImage)
{
    // Memory this process really owns, holding a pattern, but no table image.
    volatile uint64_t stack_pattern = 0xA5A5A5A5A5A5A5A5;
    std::vector<uint8_t> heap_pattern(64, 0xA5);
    struct Case {
        const char* what;
        AcpiPhysicalAddress address;
        AcpiSize length;
        bool maps;
    };
    // The start itself has to lie inside the image, even for no bytes: offset 0 maps with length
    // 0, offset 64 does not. Ends must not be compared after a wrapping addition: offset 8 plus
    // SIZE_MAX wraps to offset 7, which would seem to be inside. The two live variables show that
    // being readable memory is not enough.
    const Case cases[] = {
        {"the whole image", At(0), kImageLength, true},
        {"an inner range", At(8), 16, true},
        {"the last byte", At(kImageLength - 1), 1, true},
        {"no bytes at its start", At(0), 0, true},
        {"no bytes just past its end", At(kImageLength), 0, false},
        {"one byte past its end", At(kImageLength), 1, false},
        {"a range straddling its end", At(kImageLength - 4), 8, false},
        {"a range starting one byte before it", At(-1), 2, false},
        {"a length that wraps from inside it", At(8), SIZE_MAX, false},
        {"address 0", 0, 16, false},
        {"a range wrapping past 2^64", UINT64_MAX - 7, 16, false},
        {"the last byte of the address space", UINT64_MAX, 1, false},
        {"a live stack variable", AddressOf(const_cast<uint64_t*>(&stack_pattern)), sizeof(stack_pattern), false},
        {"a live heap block", AddressOf(heap_pattern.data()), heap_pattern.size(), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        void* mapped = AcpiOsMapMemory(c.address, c.length);
        // Map, readable and writable must give one answer for a range, so all three are held
        // against the same expectation.
        EXPECT_EQ(mapped, c.maps ? PointerAt(c.address) : nullptr);
        EXPECT_EQ(AcpiOsReadable(PointerAt(c.address), c.length), c.maps);
        EXPECT_EQ(AcpiOsWritable(PointerAt(c.address), c.length), c.maps);
        if (mapped) {
            // Reading the first byte is valid for the zero-length row too, since that one starts
            // at the image's own first byte.
            EXPECT_EQ(*static_cast<uint8_t*>(mapped), kImageByte);
            AcpiOsUnmapMemory(mapped, c.length);
        }
    }
}

TEST_F(OslTableMemory, ForgottenImageNoLongerMaps)
{
    AcpiOsUnregisterTableMemory(image_);
    EXPECT_EQ(AcpiOsMapMemory(At(0), kImageLength), nullptr);
    EXPECT_EQ(AcpiOsMapMemory(At(8), 1), nullptr);
    EXPECT_FALSE(AcpiOsReadable(image_, 1));
    EXPECT_FALSE(AcpiOsWritable(image_, 1));

    // Only an image's own start forgets it.
    ASSERT_EQ(AcpiOsRegisterTableMemory(image_, kImageLength), AE_OK);
    // Offset 8 lies inside the image but is not its start, so this call must change nothing and
    // the whole image still maps afterwards.
    AcpiOsUnregisterTableMemory(PointerAt(At(8)));
    EXPECT_EQ(AcpiOsMapMemory(At(0), kImageLength), image_);
}

TEST_F(OslTableMemory, RegistrationRefusesEmptyWrappingAndOverlappingRanges)
{
    // A valid address for the row with no bytes, so that the length alone can be the cause of the
    // refusal.
    uint64_t elsewhere = 0;
    struct Case {
        const char* what;
        const void* start;
        AcpiSize length;
        AcpiStatus status;
    };
    // The overlap rows sit on the edges: 5 bytes from offset -4 share just byte 0 with the image,
    // and a start at offset 63 shares just the last byte. Registering the same start and length
    // again succeeds, while the same start with another length is refused.
    const Case cases[] = {
        {"a null start", nullptr, 16, AE_BAD_PARAMETER},
        {"no bytes", &elsewhere, 0, AE_BAD_PARAMETER},
        {"a range wrapping past the end of the address space", PointerAt(UINT64_MAX - 7), 16, AE_BAD_PARAMETER},
        {"a range inside the image", PointerAt(At(8)), 8, AE_ALREADY_EXISTS},
        {"a range over its first byte", PointerAt(At(-4)), 5, AE_ALREADY_EXISTS},
        {"a range over its last byte", PointerAt(At(kImageLength - 1)), 8, AE_ALREADY_EXISTS},
        {"a range holding the image", PointerAt(At(-8)), kImageLength + 16, AE_ALREADY_EXISTS},
        {"its start with another length", image_, kImageLength / 2, AE_ALREADY_EXISTS},
        {"the image itself again", image_, kImageLength, AE_OK},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(AcpiOsRegisterTableMemory(c.start, c.length), c.status);
    }
    // The refused ranges left nothing behind, and the image is whole.
    EXPECT_EQ(AcpiOsMapMemory(At(-4), 1), nullptr);
    // The byte after the image belonged to two refused ranges; had either been entered in part,
    // this would map.
    EXPECT_EQ(AcpiOsMapMemory(At(kImageLength), 1), nullptr);
    EXPECT_EQ(AcpiOsMapMemory(At(0), kImageLength), image_);
}

TEST(OslMemory, AdjacentImagesMapApartButNotAcrossTheirBorder)
{
    auto* block = static_cast<uint8_t*>(AcpiOsAllocate(128));
    ASSERT_NE(block, nullptr);
    // The upper half goes in first, so the lower one has to be placed in front of an existing
    // entry. Its end, offset 64, equals the other's start without sharing a byte.
    ASSERT_EQ(AcpiOsRegisterTableMemory(block + 64, 64), AE_OK);
    ASSERT_EQ(AcpiOsRegisterTableMemory(block, 64), AE_OK) << "touching is not overlapping";
    EXPECT_EQ(AcpiOsMapMemory(AddressOf(block), 64), block);
    EXPECT_EQ(AcpiOsMapMemory(AddressOf(block + 64), 64), block + 64);
    // Bytes 60 to 67 cross the border at 64.
    EXPECT_EQ(AcpiOsMapMemory(AddressOf(block + 60), 8), nullptr) << "every byte is registered, but not in one image";
    EXPECT_FALSE(AcpiOsReadable(block, 128));
    // Forgetting the lower image must not take its neighbour along, although the two touch.
    AcpiOsUnregisterTableMemory(block);
    EXPECT_EQ(AcpiOsMapMemory(AddressOf(block + 64), 64), block + 64);
    AcpiOsUnregisterTableMemory(block + 64);
    AcpiOsFree(block);
}

// A machine's worth of tables and more, registered and forgotten out of
// address order: every lookup must still find exactly its own image.
TEST(OslMemory, ManyImagesRegisteredInAnyOrderEachMapWhole)
{
    struct Image {
        uint8_t* start;
        AcpiSize length;
    };
    std::vector<Image> images;
    for (AcpiSize i = 0; i < 300; i++) {
        // Lengths run from 36 to 125 and vary from image to image: i = 1 gives 43, and i = 13
        // gives 36 + 91 % 90 = 37.
        const AcpiSize length = 36 + (i * 7) % 90;
        auto* start = static_cast<uint8_t*>(AcpiOsAllocate(length));
        ASSERT_NE(start, nullptr);
        images.push_back({start, length});
    }
    std::vector<Image> shuffled = images;
    // The fixed seed keeps the order the same from run to run with one standard library, so a
    // failure can be repeated.
    std::shuffle(shuffled.begin(), shuffled.end(), std::mt19937(20240611));
    for (const Image& image : shuffled) {
        ASSERT_EQ(AcpiOsRegisterTableMemory(image.start, image.length), AE_OK);
    }
    for (const Image& image : images) {
        EXPECT_EQ(AcpiOsMapMemory(AddressOf(image.start), image.length), image.start);
        // The last byte must map alone, and one byte more than the whole length must fail even if
        // the heap placed another registered image close behind.
        EXPECT_EQ(AcpiOsMapMemory(AddressOf(image.start + image.length - 1), 1), image.start + image.length - 1);
        EXPECT_EQ(AcpiOsMapMemory(AddressOf(image.start), image.length + 1), nullptr);
    }
    // Images at even places of the shuffled order are forgotten, which leaves gaps scattered
    // through the address order.
    for (size_t i = 0; i < shuffled.size(); i += 2) {
        AcpiOsUnregisterTableMemory(shuffled[i].start);
    }
    // Odd places must still map whole and even ones must not, so removing an entry may neither
    // keep it nor disturb the ones around it.
    for (size_t i = 0; i < shuffled.size(); i++) {
        const Image& image = shuffled[i];
        EXPECT_EQ(AcpiOsMapMemory(AddressOf(image.start), image.length), i % 2 ? image.start : nullptr) << i;
    }
    // Half of these were unregistered above, so for them the call meets an address that is no
    // longer registered.
    for (const Image& image : images) {
        AcpiOsUnregisterTableMemory(image.start);
        AcpiOsFree(image.start);
    }
}

// Notify and debugger threads look tables up while others come and go.
TEST(OslMemory, RegistryHoldsUpUnderConcurrentThreads)
{
    // Stays registered while the threads run, so a lookup that misses it has caught the registry
    // in the middle of a change.
    auto* shared = static_cast<uint8_t*>(AcpiOsAllocate(48));
    ASSERT_NE(shared, nullptr);
    ASSERT_EQ(AcpiOsRegisterTableMemory(shared, 48), AE_OK);
    // The threads count mismatches here, and the main thread checks the sum once after joining
    // them.
    std::atomic<uint32_t> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; t++) {
        threads.emplace_back([&wrong, shared] {
            for (int round = 0; round < 500; round++) {
                auto* own = static_cast<uint8_t*>(AcpiOsAllocate(40));
                if (!own || AcpiOsRegisterTableMemory(own, 40) != AE_OK ||
                    AcpiOsMapMemory(AddressOf(own), 40) != own || AcpiOsMapMemory(AddressOf(shared), 48) != shared) {
                    wrong++;
                }
                AcpiOsUnregisterTableMemory(own);
                // This check has to come before the free. Once the block is back on the heap,
                // another thread could be given the same address and register it, and the lookup
                // would rightly succeed.
                if (AcpiOsMapMemory(AddressOf(own), 40) != nullptr) {
                    wrong++;
                }
                AcpiOsFree(own);
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    EXPECT_EQ(wrong.load(), 0u);
    AcpiOsUnregisterTableMemory(shared);
    AcpiOsFree(shared);
}

// Tables on their way into the root table list: the host's set built from
// files, and copies the interpreter makes.  Each maps while it is held.
class OslInstalledTables : public zgtest::TableFileListTest {
protected:
    void TearDown() override
    {
        TableFileListTest::TearDown();
        // Back to the built-in set, so nothing names the images just freed.
        EXPECT_EQ(HsBuildLocalTables(nullptr), AE_OK);
    }

    zgtest::CapturedOutput output_;
};

TEST_F(OslInstalledTables, EveryTableOfABuiltSetMapsWholeUntilItsImageIsFreed)
{
    const std::string directory = zgtest::TestData("microvm");
    for (const std::string& name : zgtest::DirectoryEntries(directory)) {
        // Each call receives the same list, so the tables of the whole directory are gathered
        // before the set is built from them.
        ASSERT_EQ(AcGetAllTablesFromFile((directory + "/" + name).c_str(), false, &list_), AE_OK) << name;
    }
    ASSERT_NE(list_, nullptr);
    ASSERT_EQ(HsBuildLocalTables(list_), AE_OK);
    ASSERT_EQ(HsInstallTables(), AE_OK);

    // From here the test follows the chain as a reader of the tables would: root pointer to RSDP,
    // RSDP to XSDT, and then the installed descriptors.
    const AcpiPhysicalAddress rsdp_address = AcpiOsGetRootPointer();
    const auto* rsdp = static_cast<const AcpiTableRsdp*>(AcpiOsMapMemory(rsdp_address, sizeof(AcpiTableRsdp)));
    ASSERT_NE(rsdp, nullptr);
    // The XSDT's length is stored in its header, so the header is mapped on its own first and the
    // whole table after that.
    const auto* xsdt_header =
        static_cast<const AcpiTableHeader*>(AcpiOsMapMemory(rsdp->xsdt_physical_address, sizeof(AcpiTableHeader)));
    ASSERT_NE(xsdt_header, nullptr);
    EXPECT_NE(AcpiOsMapMemory(rsdp->xsdt_physical_address, xsdt_header->length), nullptr);

    std::vector<std::string> signatures;
    for (uint32_t i = 0; i < AcpiGbl_RootTableList.count; i++) {
        const AcpiTableDesc& descriptor = AcpiGbl_RootTableList.descriptors[i];
        // A signature is four bytes with no terminator, so the length is given explicitly.
        signatures.emplace_back(descriptor.signature, 4);
        SCOPED_TRACE(signatures.back());
        const auto* table = static_cast<const AcpiTableHeader*>(AcpiOsMapMemory(descriptor.address, descriptor.length));
        ASSERT_NE(table, nullptr);
        // The address in the descriptor must lead to the same memory as its pointer, not to a copy
        // with equal contents.
        EXPECT_EQ(table, descriptor.pointer);
        EXPECT_EQ(memcmp(table->signature, descriptor.signature, 4), 0);
    }
    // The list may hold further tables; these four are the ones the test insists on.
    for (const char* expected : {"FACP", "DSDT", "APIC", "MCFG"}) {
        EXPECT_NE(std::find(signatures.begin(), signatures.end(), expected), signatures.end()) << expected;
    }

    // Freeing the file images takes them out of reach at once.
    std::vector<AcpiPhysicalAddress> file_images;
    // The addresses are noted now because the list entries that hold them are freed below.
    for (const TableFileEntry* entry = list_; entry; entry = entry->Next) {
        file_images.push_back(AddressOf(entry->Table));
    }
    // The root table list goes first, while the file images its descriptors refer to still exist.
    AcpiTbTerminate();
    zgtest::FreeTableFileList(list_);
    // The entries are gone and TearDown still runs after this, so the member must not keep
    // pointing at them.
    list_ = nullptr;
    for (AcpiPhysicalAddress address : file_images) {
        EXPECT_EQ(AcpiOsMapMemory(address, 1), nullptr);
    }
}

TEST_F(OslInstalledTables, LowCopiesForAShortFadtMapUntilTheSetIsRebuilt)
{
    // At 116 bytes the table ends before the 64-bit address fields of later FADT revisions. The
    // DSDT and FACS can then be named only by 32-bit addresses, which calls for copies below 4
    // GiB.
    std::string fadt = zgtest::MakeTable("FACP", 116);
    fadt[offsetof(AcpiTableHeader, revision)] = 1;
    // Changing the revision byte upsets the table's checksum, so it is computed again before the
    // file is written.
    zgtest::FixChecksum(&fadt);
    const std::string dsdt = zgtest::MakeTable("DSDT", 64, 0x77);
    zgtest::TempDir directory;
    const std::string path = directory.File("tables.dat");
    // The FADT comes first in the file, and the code below relies on it being the first entry of
    // the list.
    ASSERT_TRUE(zgtest::WriteFile(path, fadt + dsdt));
    ASSERT_EQ(AcGetAllTablesFromFile(path.c_str(), false, &list_), AE_OK);
    ASSERT_EQ(HsBuildLocalTables(list_), AE_OK);

    uint32_t dsdt32 = 0;
    uint32_t facs32 = 0;
    // The fields are read from the loaded FADT image after the build, which stores the addresses
    // of the low copies there. memcpy avoids assumptions about the buffer's alignment.
    memcpy(&dsdt32, reinterpret_cast<const uint8_t*>(list_->Table) + offsetof(AcpiTableFadt, dsdt), 4);
    memcpy(&facs32, reinterpret_cast<const uint8_t*>(list_->Table) + offsetof(AcpiTableFadt, facs), 4);
    if (dsdt32 == 0) {
        GTEST_SKIP() << "no memory below 4 GiB: the built-in FADT was used";
    }
    ASSERT_EQ(HsInstallTables(), AE_OK);
    // Checked before use: the index has to refer to an installed entry before it can select a
    // descriptor.
    ASSERT_LT(AcpiGbl_DsdtIndex, AcpiGbl_RootTableList.count);
    EXPECT_EQ(AcpiGbl_RootTableList.descriptors[AcpiGbl_DsdtIndex].address, dsdt32);
    EXPECT_NE(AcpiOsMapMemory(dsdt32, dsdt.size()), nullptr);
    EXPECT_NE(AcpiOsMapMemory(facs32, sizeof(AcpiTableFacs)), nullptr);

    // The installed list names the low copies, so it is torn down before the rebuild releases
    // them.
    AcpiTbTerminate();
    ASSERT_EQ(HsBuildLocalTables(nullptr), AE_OK);
    EXPECT_EQ(AcpiOsMapMemory(dsdt32, 1), nullptr) << "the low block is unmapped and forgotten";
    EXPECT_EQ(AcpiOsMapMemory(facs32, 1), nullptr);
}

// A table the interpreter copied (as Load does) maps once the list holds it,
// and not before, nor after the list frees it.
TEST_F(OslInstalledTables, InterpreterCopiesMapOnlyWhileTheListHoldsThem)
{
    const std::string ssdt = zgtest::MakeTable("SSDT", 48, 0x3C);
    // Makes a fresh heap copy on each call. It then belongs either to the table list, which frees
    // it, or to the test, depending on whether the installation keeps it.
    auto copy = [&ssdt] {
        void* table = AcpiOsAllocate(ssdt.size());
        memcpy(table, ssdt.data(), ssdt.size());
        return table;
    };
    auto install = [](void* table, uint32_t* index) {
        return AcpiTbInstallStandardTable(AddressOf(table), ACPI_TABLE_ORIGIN_INTERNAL_VIRTUAL, true, false, index);
    };

    // A list that cannot take the table leaves it to the caller to free: it must not map.
    AcpiGbl_RootTableList = AcpiRootTableList{nullptr, 0, 0, 0};
    void* refused = copy();
    uint32_t index = ACPI_UINT32_MAX;
    // The list has no room and may not grow, yet the call answers AE_OK. Only the index, still at
    // the ACPI_UINT32_MAX set above, tells that the table was not taken and has to be freed here.
    ASSERT_EQ(install(refused, &index), AE_OK);
    EXPECT_EQ(index, ACPI_UINT32_MAX);
    EXPECT_EQ(AcpiOsMapMemory(AddressOf(refused), ssdt.size()), nullptr);
    AcpiOsFree(refused);
    // The same empty list, now allowed to grow, so the next installation becomes entry 0.
    AcpiGbl_RootTableList = AcpiRootTableList{nullptr, 0, 0, ACPI_ROOT_ALLOW_RESIZE};

    void* first = copy();
    ASSERT_EQ(install(first, &index), AE_OK);
    ASSERT_EQ(index, 0u);
    EXPECT_EQ(AcpiOsMapMemory(AddressOf(first), ssdt.size()), first);

    // An identical copy is freed in favour of the one listed; it never maps.
    void* repeat = copy();
    // Noted beforehand because the installation frees this copy; afterwards only the address is
    // used.
    const AcpiPhysicalAddress repeat_address = AddressOf(repeat);
    uint32_t repeat_index = ACPI_UINT32_MAX;
    ASSERT_EQ(install(repeat, &repeat_index), AE_OK);
    // The caller gets the index of the entry already listed, not a new one.
    EXPECT_EQ(repeat_index, 0u);
    EXPECT_EQ(AcpiOsMapMemory(repeat_address, 1), nullptr);

    // This also frees the first copy, which the list owns, so the test does not free it itself.
    AcpiTbTerminate();
    EXPECT_EQ(AcpiOsMapMemory(AddressOf(first), 1), nullptr) << "freed with its entry";
}

TEST(OslHardware, PortReadsAnswerAllOnesForValidWidths)
{
    struct Case {
        uint32_t width;
        AcpiStatus status;
        uint32_t value;
    };
    // A refused width must leave the caller's value as it was, which is why those rows expect the
    // starting pattern 0x12345678 back.
    const Case cases[] = {
        {8, AE_OK, 0xFF},
        {16, AE_OK, 0xFFFF},
        {32, AE_OK, 0xFFFFFFFF},
        {24, AE_BAD_PARAMETER, 0x12345678},
        {64, AE_BAD_PARAMETER, 0x12345678},
        {0, AE_BAD_PARAMETER, 0x12345678},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        uint32_t value = 0x12345678;
        EXPECT_EQ(AcpiOsReadPort(0x80, &value, c.width), c.status);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(AcpiOsWritePort(0x80, 0xAB, 8), AE_OK);
}

TEST(OslHardware, MemoryAndPciReadsAnswerZero)
{
    struct Case {
        uint32_t width;
        AcpiStatus status;
        uint64_t value;
    };
    const Case cases[] = {
        {8, AE_OK, 0},
        {16, AE_OK, 0},
        {32, AE_OK, 0},
        {64, AE_OK, 0},
        {24, AE_BAD_PARAMETER, ~0ULL},
        {128, AE_BAD_PARAMETER, ~0ULL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.width);
        // Starting from all ones makes the zeros visible. An 8-bit read must clear the full 64
        // bits as well, since the whole variable is compared.
        uint64_t value = ~0ULL;
        EXPECT_EQ(AcpiOsReadMemory(0xFED40000, &value, c.width), c.status);
        EXPECT_EQ(value, c.value);
    }
    EXPECT_EQ(AcpiOsWriteMemory(0xFED40000, 1, 32), AE_OK);

    AcpiPciId pci_id{0, 0, 0x1F, 0};
    // Unlike the memory read above, the PCI read accepts a width of 24.
    for (uint32_t width : {8u, 24u, 64u}) {
        uint64_t value = ~0ULL;
        EXPECT_EQ(AcpiOsReadPciConfiguration(&pci_id, 0x40, &value, width), AE_OK);
        EXPECT_EQ(value, 0U);
    }
    EXPECT_EQ(AcpiOsWritePciConfiguration(&pci_id, 0x40, 1, 32), AE_OK);
    EXPECT_EQ(AcpiOsInstallInterruptHandler(9, nullptr, nullptr), AE_OK);
    EXPECT_EQ(AcpiOsRemoveInterruptHandler(9, nullptr), AE_OK);
    EXPECT_EQ(AcpiOsEnterSleep(5, 0, 0), AE_OK);
    EXPECT_EQ(AcpiOsSignal(0, nullptr), AE_OK);
}

// Overrides.

TEST(OslOverride, NullPointersRejectedAndNoReplacementOffered)
{
    const AcpiPredefinedNames predefined{"_OS_", ACPI_TYPE_STRING, "Linux"};
    // A starting value that is not null tells two outcomes apart: a refused call leaves it alone,
    // while a successful one stores null to say that there is no replacement.
    const char* new_value = "unchanged";
    EXPECT_EQ(AcpiOsPredefinedOverride(nullptr, &new_value), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsPredefinedOverride(&predefined, nullptr), AE_BAD_PARAMETER);
    EXPECT_STREQ(new_value, "unchanged");
    EXPECT_EQ(AcpiOsPredefinedOverride(&predefined, &new_value), AE_OK);
    EXPECT_EQ(new_value, nullptr);

    AcpiTableHeader header{};
    memcpy(header.signature, "SSDT", 4);
    header.length = sizeof(header);
    // Points at a real header for the same reason, so that a null found later must have been
    // written by the call.
    AcpiTableHeader* new_table = &header;
    EXPECT_EQ(AcpiOsTableOverride(nullptr, &new_table), AE_BAD_PARAMETER);
    EXPECT_EQ(AcpiOsTableOverride(&header, nullptr), AE_BAD_PARAMETER);
    EXPECT_EQ(new_table, &header);
    EXPECT_EQ(AcpiOsTableOverride(&header, &new_table), AE_OK);
    EXPECT_EQ(new_table, nullptr);

    AcpiPhysicalAddress new_address = 0;
    uint32_t new_length = 0;
    // The physical form reports through its status instead: AE_SUPPORT, not AE_OK with an empty
    // answer.
    EXPECT_EQ(AcpiOsPhysicalTableOverride(&header, &new_address, &new_length), AE_SUPPORT);
}

// Start and end.

TEST(OslTerminal, InitializeSwitchesTerminalAndTerminateRestoresIt)
{
    // A pseudo-terminal gives the test real terminal settings without touching the ones it was
    // started from. O_NOCTTY keeps it from becoming the controlling terminal of the process.
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) {
        if (master >= 0) {
            close(master);
        }
        GTEST_SKIP() << "no pseudo-terminal available";
    }
    const int terminal = open(ptsname(master), O_RDWR | O_NOCTTY);
    ASSERT_GE(terminal, 0);

    // Start from settings that differ from the ones the layer chooses.
    termios original;
    ASSERT_EQ(tcgetattr(terminal, &original), 0);
    original.c_lflag |= ICANON | ECHO;
    original.c_cc[VMIN] = 4;
    original.c_cc[VTIME] = 5;
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &original), 0);

    // AcpiOsInitialize sets this global to stdout, so the old value is put back at the end for the
    // tests that follow.
    FILE* saved_output = AcpiGbl_OutputFile;
    {
        // The swap must precede AcpiOsInitialize, which changes the terminal behind standard
        // input. The block ends before the terminal is closed, so descriptor 0 has its old target
        // back by then.
        DescriptorSwap swap(STDIN_FILENO, terminal);
        EXPECT_EQ(AcpiOsInitialize(), AE_OK);
        EXPECT_EQ(AcpiGbl_OutputFile, stdout);

        termios raw;
        ASSERT_EQ(tcgetattr(terminal, &raw), 0);
        // Without ICANON, input arrives key by key instead of in lines, and without ECHO the line
        // editor alone decides what appears. VMIN 1 with VTIME 0 makes a read wait for one byte
        // with no time limit.
        EXPECT_EQ(raw.c_lflag & (ICANON | ECHO), 0U);
        EXPECT_EQ(raw.c_cc[VMIN], 1);
        EXPECT_EQ(raw.c_cc[VTIME], 0);

        EXPECT_EQ(AcpiOsTerminate(), AE_OK);
        termios restored;
        ASSERT_EQ(tcgetattr(terminal, &restored), 0);
        // These are the values set up above, 4 and 5 among them, so merely switching back to usual
        // defaults would not pass.
        EXPECT_EQ(restored.c_lflag, original.c_lflag);
        EXPECT_EQ(restored.c_cc[VMIN], original.c_cc[VMIN]);
        EXPECT_EQ(restored.c_cc[VTIME], original.c_cc[VTIME]);

        // A second terminate (Control-C after a normal exit) is harmless.
        EXPECT_EQ(AcpiOsTerminate(), AE_OK);
    }
    AcpiGbl_OutputFile = saved_output;
    close(terminal);
    close(master);
}

}  // namespace
