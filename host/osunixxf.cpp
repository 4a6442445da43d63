// OS services for a user-space Linux host: output routing, heap memory,
// semaphores and threads, clocks, simulated hardware and overrides.
// The debugger's command handshake and the line editor have files of their own.
#include <linux/futex.h>
#include <pthread.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <sys/time.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <bit>
#include <cerrno>
#include <climits>
#include <csignal>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <new>

#include "acpi/include/module.h"
#include "acpi/include/osl.h"
#include "host/host.h"
#include "host/osunixxf_internal.h"

ACPI_MODULE("osunixxf", ACPI_OS_SERVICES);

int AcpiGbl_DisablePrints = 0;
FILE* AcpiGbl_OutputFile = nullptr;
FILE* AcpiGbl_DebugFile = nullptr;
uint8_t AcpiGbl_DbOutputFlags = ACPI_DB_CONSOLE_OUTPUT;

std::atomic<bool> AcpiGbl_AbortMethod{false};
std::atomic<uint32_t> AcpiGbl_MethodsRunning{0};

namespace {

constexpr long kNanosecondsPerSecond = 1000000000L;
constexpr long kNanosecondsPerMillisecond = 1000000L;

struct termios OriginalTermAttributes;
// Read by Control-C's AcpiOsTerminate, hence atomic.
std::atomic<bool> TermAttributesWereSet{false};

// Where Control-C writes: AcpiOsPrintf's streams as descriptors, -1 for none.
std::atomic<int> SignalOutputFds[2] = {-1, -1};

// The one lock whose creation AcpiOsInitialize reports.
AcpiSpinlock InitializeLock = nullptr;

void RestoreTerminalAtExit()
{
    (void)AcpiOsTerminate();  // always AE_OK; nobody is left to tell at exit
}

// A signal that ends the process by default still ends it, with the terminal put back first.
void RestoreTerminalAndDie(int signal_number)
{
    (void)AcpiOsTerminate();  // always AE_OK; the process is ending anyway
    signal(signal_number, SIG_DFL);
    raise(signal_number);
}

// However the process ends, the terminal is put back: exit() from anywhere
// (a fatal write, an allocation failure) and the ending signals nobody else
// has taken.  Control-C has its own handler, which restores it too.
void GuardTerminal()
{
    static bool guarded = false;
    if (guarded) {
        return;
    }
    guarded = true;
    atexit(RestoreTerminalAtExit);
    for (const int signal_number : {SIGTERM, SIGHUP, SIGQUIT}) {
        struct sigaction current;
        if (sigaction(signal_number, nullptr, &current) == 0 && current.sa_handler == SIG_DFL) {
            signal(signal_number, RestoreTerminalAndDie);
        }
    }
}

// Switches a terminal on standard input to unechoed character-at-a-time
// input, remembering how it was.
void SetUpTerminal()
{
    if (!isatty(STDIN_FILENO)) {
        return;
    }
    if (tcgetattr(STDIN_FILENO, &OriginalTermAttributes) != 0) {
        fprintf(stderr, "Could not get terminal attributes!\n");
        return;
    }
    struct termios attributes = OriginalTermAttributes;
    attributes.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
    attributes.c_cc[VMIN] = 1;
    attributes.c_cc[VTIME] = 0;
    // Raised first: a Control-C between the two lines still restores the terminal.
    TermAttributesWereSet = true;
    GuardTerminal();
    if (tcsetattr(STDIN_FILENO, TCSANOW, &attributes) != 0) {
        TermAttributesWereSet = false;
        fprintf(stderr, "Could not set terminal attributes!\n");
    }
}

// Writes all of text to fd, riding out signals; for signal handlers too.
void WriteAll(int fd, const char* text, size_t length)
{
    while (length > 0) {
        const ssize_t written = write(fd, text, length);
        if (written < 0 && errno == EINTR) {
            continue;
        }
        if (written <= 0) {
            return;
        }
        text += written;
        length -= static_cast<size_t>(written);
    }
}

FILE* ConsoleStream()
{
    return AcpiGbl_OutputFile != nullptr ? AcpiGbl_OutputFile : stdout;
}

// The streams one call writes to, decided from the flags read once.
struct OutputTargets {
    FILE* first = nullptr;
    FILE* second = nullptr;
};

OutputTargets ChooseTargets()
{
    OutputTargets targets;
    const uint8_t flags = AcpiGbl_DbOutputFlags;
    FILE* debug_file = AcpiGbl_DebugFile;
    if (flags & ACPI_DB_REDIRECTABLE_OUTPUT) {
        if (debug_file == nullptr) {
            targets.first = ConsoleStream();
            return targets;
        }
        targets.first = debug_file;
        if (flags & ACPI_DB_CONSOLE_OUTPUT) {
            targets.second = ConsoleStream();
        }
        return targets;
    }
    if (flags & ACPI_DB_CONSOLE_OUTPUT) {
        targets.first = ConsoleStream();
    }
    return targets;
}

// A counting semaphore on a futex word.  Taking a free unit or giving one
// back is one atomic operation, and none at all while the process has a
// single thread: nobody can race with it then, and creating a thread orders
// everything done so far before the thread's first step.  The count and the
// number of sleepers share one word, so that a giver learns both in the
// operation that gives: the taker it lets go may delete the semaphore at
// once, and the giver touches the memory no more (the wake-up only names it).
struct OslSemaphore {
    std::atomic<uint64_t> word;  // units in the low half, the futex word; sleepers in the high half
};
static_assert(std::endian::native == std::endian::little, "the futex word is the low half of the word");
static_assert(sizeof(std::atomic<uint64_t>) == sizeof(uint64_t));

constexpr uint64_t kOneSleeper = uint64_t{1} << 32;
// The count a semaphore may reach, as for a POSIX semaphore.
constexpr uint32_t kMaxUnits = SEM_VALUE_MAX;

uint32_t UnitsOf(uint64_t word)
{
    return static_cast<uint32_t>(word);
}

OslSemaphore* AsSemaphore(AcpiSemaphore handle)
{
    return static_cast<OslSemaphore*>(handle);
}

// The count as the kernel sees it.
void* FutexWord(OslSemaphore* semaphore)
{
    return &semaphore->word;
}

bool SingleThreaded()
{
    return __libc_single_threaded != 0;
}

// Takes a unit if one is free.
bool TryTake(OslSemaphore* semaphore)
{
    uint64_t word = semaphore->word.load(std::memory_order_relaxed);
    if (SingleThreaded()) {
        if (UnitsOf(word) == 0) {
            return false;
        }
        semaphore->word.store(word - 1, std::memory_order_relaxed);
        return true;
    }
    while (UnitsOf(word) != 0) {
        if (semaphore->word.compare_exchange_weak(word, word - 1, std::memory_order_acquire,
                                                  std::memory_order_relaxed)) {
            return true;
        }
    }
    return false;
}

// Sleeps until a unit is taken or the absolute real-time deadline (none: no
// limit) passes, riding out signals and spurious wake-ups.
ACPI_MUST_CHECK AcpiStatus SleepForUnit(OslSemaphore* semaphore, const timespec* deadline)
{
    // Counted in before the count is looked at, so that a giver that finds
    // no sleeper has left its unit for this thread to see.
    uint64_t word = semaphore->word.fetch_add(kOneSleeper, std::memory_order_relaxed) + kOneSleeper;
    for (;;) {
        if (UnitsOf(word) != 0) {
            // The unit and the sleeper go in one step.
            if (semaphore->word.compare_exchange_weak(word, word - 1 - kOneSleeper, std::memory_order_acquire,
                                                      std::memory_order_relaxed)) {
                return AE_OK;
            }
            continue;
        }
        // Sleeps only while the count is still 0; a bitset wait takes an absolute deadline.
        const long result = syscall(SYS_futex, FutexWord(semaphore), FUTEX_WAIT_BITSET_PRIVATE | FUTEX_CLOCK_REALTIME,
                                    0U, deadline, nullptr, FUTEX_BITSET_MATCH_ANY);
        if (result != 0 && errno != EAGAIN && errno != EINTR) {
            if (errno != ETIMEDOUT) {
                perror("futex");
            }
            semaphore->word.fetch_sub(kOneSleeper, std::memory_order_relaxed);
            return AE_TIME;
        }
        word = semaphore->word.load(std::memory_order_relaxed);
    }
}

// The rest of a wait that found no free unit; out of line, so the common
// case pays for no stack frame.
[[gnu::noinline]] ACPI_MUST_CHECK AcpiStatus WaitForUnit(OslSemaphore* semaphore, uint16_t timeout_ms)
{
    if (timeout_ms == ACPI_DO_NOT_WAIT) {
        return AE_TIME;
    }
    if (timeout_ms == ACPI_WAIT_FOREVER) {
        return SleepForUnit(semaphore, nullptr);
    }
    timespec now;
    if (clock_gettime(CLOCK_REALTIME, &now) != 0) {
        perror("clock_gettime");
        return AE_TIME;
    }
    const timespec deadline = OslDeadlineAfter(now, timeout_ms);
    return SleepForUnit(semaphore, &deadline);
}

// Gives a unit back and wakes one sleeper, if any; AE_LIMIT when the count is full.
ACPI_MUST_CHECK AcpiStatus Give(OslSemaphore* semaphore)
{
    uint64_t word = semaphore->word.load(std::memory_order_relaxed);
    if (SingleThreaded()) {
        // The only thread is here, so nobody sleeps.
        if (UnitsOf(word) == kMaxUnits) {
            return AE_LIMIT;
        }
        semaphore->word.store(word + 1, std::memory_order_relaxed);
        return AE_OK;
    }
    do {
        if (UnitsOf(word) == kMaxUnits) {
            return AE_LIMIT;
        }
    } while (!semaphore->word.compare_exchange_weak(word, word + 1, std::memory_order_release,
                                                    std::memory_order_relaxed));
    if (word >= kOneSleeper) {
        syscall(SYS_futex, FutexWord(semaphore), FUTEX_WAKE_PRIVATE, 1, nullptr, nullptr, 0);
    }
    return AE_OK;
}

// Starts a thread with SIGINT blocked, so that Control-C always lands on
// the main thread (and interrupts its sleeps there); the mask is inherited,
// so there is no moment at which the new thread could take the signal.
int StartThread(pthread_t* thread, void* (*body)(void*), void* argument)
{
    sigset_t interrupt;
    sigemptyset(&interrupt);
    sigaddset(&interrupt, SIGINT);
    sigset_t saved;
    pthread_sigmask(SIG_BLOCK, &interrupt, &saved);
    const int result = pthread_create(thread, nullptr, body, argument);
    pthread_sigmask(SIG_SETMASK, &saved, nullptr);
    return result;
}

// What a new thread runs: the job and its context, freed before the call.
struct ThreadJob {
    AcpiOsdExecCallback function;
    void* context;
    bool event;
};

// Event jobs (notify, GPE and global-lock handlers) still queued or running.
// The condition variable is never destroyed: a job that outlives main may
// still signal it while the process exits.
std::mutex EventJobLock;
std::condition_variable& EventJobsDone = *new std::condition_variable;
uint32_t PendingEventJobs = 0;
thread_local bool InEventJob = false;

bool IsEventJob(AcpiOsJobType type)
{
    return type == OSL_NOTIFY_HANDLER || type == OSL_GPE_HANDLER || type == OSL_GLOBAL_LOCK_HANDLER;
}

void BeginEventJob()
{
    std::lock_guard<std::mutex> lock(EventJobLock);
    PendingEventJobs++;
}

void EndEventJob()
{
    std::lock_guard<std::mutex> lock(EventJobLock);
    PendingEventJobs--;
    if (PendingEventJobs == 0) {
        EventJobsDone.notify_all();
    }
}

void* RunThreadJob(void* argument)
{
    ThreadJob job = *static_cast<ThreadJob*>(argument);
    delete static_cast<ThreadJob*>(argument);
    InEventJob = job.event;
    job.function(job.context);
    if (job.event) {
        EndEventJob();
    }
    return nullptr;
}

}  // namespace

timespec OslDeadlineAfter(const timespec& now, uint16_t timeout_ms)
{
    timespec deadline = now;
    deadline.tv_sec += timeout_ms / 1000;
    deadline.tv_nsec += static_cast<long>(timeout_ms % 1000) * kNanosecondsPerMillisecond;
    if (deadline.tv_nsec >= kNanosecondsPerSecond) {
        deadline.tv_sec += deadline.tv_nsec / kNanosecondsPerSecond;
        deadline.tv_nsec %= kNanosecondsPerSecond;
    }
    return deadline;
}

uint64_t OslTimerUnits(uint64_t seconds, uint64_t microseconds)
{
    return seconds * 10000000ULL + microseconds * 10ULL;
}

// Start and end.

AcpiStatus AcpiOsInitialize()
{
    AcpiGbl_OutputFile = stdout;
    TermAttributesWereSet = false;

    SetUpTerminal();

    // A repeated initialization keeps the lock it already has.
    if (InitializeLock != nullptr) {
        return AE_OK;
    }
    return AcpiOsCreateLock(&InitializeLock);
}

AcpiStatus AcpiOsTerminate()
{
    const int saved_errno = errno;
    if (TermAttributesWereSet) {
        if (tcsetattr(STDIN_FILENO, TCSANOW, &OriginalTermAttributes) != 0) {
            constexpr char kMessage[] = "Could not restore terminal attributes!\n";
            WriteAll(STDERR_FILENO, kMessage, sizeof(kMessage) - 1);
        } else {
            TermAttributesWereSet = false;
        }
    }
    errno = saved_errno;
    return AE_OK;
}

// Output.

void AcpiOsPrintf(const char* format, ...)
{
    if (AcpiGbl_DisablePrints) {
        return;
    }
    const OutputTargets targets = ChooseTargets();
    va_list args;
    va_start(args, format);
    if (targets.first != nullptr) {
        va_list first_args;
        va_copy(first_args, args);
        vfprintf(targets.first, format, first_args);
        va_end(first_args);
    }
    if (targets.second != nullptr) {
        vfprintf(targets.second, format, args);
    }
    va_end(args);
}

void AcpiOsVprintf(const char* format, va_list args)
{
    if (AcpiGbl_DisablePrints) {
        return;
    }
    const OutputTargets targets = ChooseTargets();
    if (targets.first == nullptr) {
        return;
    }
    char text[ACPI_OS_VPRINTF_BUFFER_SIZE];
    va_list copy;
    va_copy(copy, args);
    const int length = vsnprintf(text, sizeof(text), format, copy);
    va_end(copy);
    if (length < 0) {
        return;
    }
    fputs(text, targets.first);
    if (targets.second != nullptr) {
        fputs(text, targets.second);
    }
}

void AcpiOsRedirectOutput(FILE* destination)
{
    AcpiGbl_OutputFile = destination;
}

void AcpiOsCaptureSignalOutput()
{
    const OutputTargets targets = AcpiGbl_DisablePrints ? OutputTargets{} : ChooseTargets();
    SignalOutputFds[0] = targets.first != nullptr ? fileno(targets.first) : -1;
    SignalOutputFds[1] = targets.second != nullptr ? fileno(targets.second) : -1;
}

void AcpiOsSignalPrint(const char* text)
{
    const int saved_errno = errno;
    const size_t length = strlen(text);
    for (const std::atomic<int>& fd : SignalOutputFds) {
        if (const int target = fd.load(); target >= 0) {
            WriteAll(target, text, length);
        }
    }
    errno = saved_errno;
}

// Memory.

namespace {
// Allocations left before the one that fails; 0: none fails.
std::atomic<uint32_t> AllocationsBeforeFailure{0};
}  // namespace

void AcpiOsTestFailAllocation(uint32_t nth)
{
    AllocationsBeforeFailure.store(nth);
}

void* AcpiOsAllocate(AcpiSize size)
{
    uint32_t left = AllocationsBeforeFailure.load(std::memory_order_relaxed);
    while (left != 0 && !AllocationsBeforeFailure.compare_exchange_weak(left, left - 1)) {
    }
    if (left == 1) {
        return nullptr;
    }
    return malloc(size);
}

void AcpiOsFree(void* memory)
{
    free(memory);
}

// The table memory registry.  A "physical" address is a pointer of this
// process, so it is honoured only inside a table image the process owns;
// anything else a firmware field or AML value names stays unreachable.

namespace {

// One registered image: [start, start + length), length at least 1.
struct TableMemoryRange {
    uintptr_t start;
    uintptr_t length;
};

// Sorted by start and never overlapping, so one binary search finds the only
// range that can hold an address.  Plain malloc storage: the registry is no
// interpreter allocation and must not shift the failure injection above.
std::mutex TableMemoryLock;
TableMemoryRange* TableMemoryRanges = nullptr;
size_t TableMemoryCount = 0;
size_t TableMemoryCapacity = 0;

// The number of ranges whose start is at or below address.  The caller holds the lock.
size_t RangesStartingAtOrBelow(uintptr_t address)
{
    size_t low = 0;
    size_t high = TableMemoryCount;
    while (low < high) {
        const size_t middle = low + (high - low) / 2;
        if (TableMemoryRanges[middle].start <= address) {
            low = middle + 1;
        } else {
            high = middle;
        }
    }
    return low;
}

// Whether [address, address + length) lies inside one registered range; a
// length of 0 still needs the address itself inside.  No sum is formed, so
// a range that would wrap past 2^64 simply fails.  The caller holds the lock.
bool RangeIsRegistered(uintptr_t address, uintptr_t length)
{
    const size_t at_or_below = RangesStartingAtOrBelow(address);
    if (at_or_below == 0) {
        return false;
    }
    const TableMemoryRange& range = TableMemoryRanges[at_or_below - 1];
    const uintptr_t offset = address - range.start;
    if (offset >= range.length) {
        return false;
    }
    const uintptr_t needed = length == 0 ? 1 : length;
    return needed <= range.length - offset;
}

bool InsideTableMemory(const void* pointer, AcpiSize length)
{
    if (!pointer) {
        return false;
    }
    std::lock_guard<std::mutex> lock(TableMemoryLock);
    return RangeIsRegistered(reinterpret_cast<uintptr_t>(pointer), length);
}

// Makes room for one more range.  The caller holds the lock.
ACPI_MUST_CHECK AcpiStatus ReserveOneMoreRange()
{
    if (TableMemoryCount < TableMemoryCapacity) {
        return AE_OK;
    }
    const size_t capacity = TableMemoryCapacity ? TableMemoryCapacity * 2 : 64;
    void* grown = realloc(TableMemoryRanges, capacity * sizeof(TableMemoryRange));
    if (!grown) {
        return AE_NO_MEMORY;
    }
    TableMemoryRanges = static_cast<TableMemoryRange*>(grown);
    TableMemoryCapacity = capacity;
    return AE_OK;
}

}  // namespace

AcpiStatus AcpiOsRegisterTableMemory(const void* start, AcpiSize length)
{
    if (!start || length == 0) {
        return AE_BAD_PARAMETER;
    }
    const auto begin = reinterpret_cast<uintptr_t>(start);
    if (length - 1 > UINTPTR_MAX - begin) {
        return AE_BAD_PARAMETER;
    }

    // Live images cannot overlap, so an overlap means a range outlived its
    // memory; only the two neighbours of the new range can touch it.
    std::lock_guard<std::mutex> lock(TableMemoryLock);
    const size_t at = RangesStartingAtOrBelow(begin);
    if (at > 0) {
        const TableMemoryRange& before = TableMemoryRanges[at - 1];
        // Registering an image again (a rebuilt set names the same statics) changes nothing.
        if (before.start == begin && before.length == length) {
            return AE_OK;
        }
        if (begin - before.start < before.length) {
            return AE_ALREADY_EXISTS;
        }
    }
    if (at < TableMemoryCount && TableMemoryRanges[at].start - begin < length) {
        return AE_ALREADY_EXISTS;
    }
    const AcpiStatus status = ReserveOneMoreRange();
    if (AcpiFailure(status)) {
        return status;
    }
    memmove(&TableMemoryRanges[at + 1], &TableMemoryRanges[at], (TableMemoryCount - at) * sizeof(TableMemoryRange));
    TableMemoryRanges[at] = TableMemoryRange{begin, length};
    TableMemoryCount++;
    return AE_OK;
}

void AcpiOsUnregisterTableMemory(const void* start)
{
    const auto begin = reinterpret_cast<uintptr_t>(start);
    std::lock_guard<std::mutex> lock(TableMemoryLock);
    const size_t at = RangesStartingAtOrBelow(begin);
    if (at == 0 || TableMemoryRanges[at - 1].start != begin) {
        return;
    }
    memmove(&TableMemoryRanges[at - 1], &TableMemoryRanges[at], (TableMemoryCount - at) * sizeof(TableMemoryRange));
    TableMemoryCount--;
}

void* AcpiOsMapMemory(AcpiPhysicalAddress where, AcpiSize length)
{
    const auto address = static_cast<uintptr_t>(where);
    if (address != where) {
        return nullptr;  // beyond what a pointer of this process can hold
    }
    void* pointer = reinterpret_cast<void*>(address);
    return InsideTableMemory(pointer, length) ? pointer : nullptr;
}

// Nothing was mapped, so nothing is undone.
void AcpiOsUnmapMemory(void*, AcpiSize) {}

bool AcpiOsReadable(void* pointer, AcpiSize length)
{
    return InsideTableMemory(pointer, length);
}

// Every table image is heap or private anonymous memory, so what is readable is writable.
bool AcpiOsWritable(void* pointer, AcpiSize length)
{
    return InsideTableMemory(pointer, length);
}

// Semaphores and locks.  Unit counts are always one; the maximum is not enforced.

AcpiStatus AcpiOsCreateSemaphore(uint32_t, uint32_t initial_units, AcpiSemaphore* out_handle)
{
    if (out_handle == nullptr || initial_units > kMaxUnits) {
        return AE_BAD_PARAMETER;
    }
    OslSemaphore* semaphore = new (std::nothrow) OslSemaphore{{initial_units}};
    if (semaphore == nullptr) {
        return AE_NO_MEMORY;
    }
    *out_handle = semaphore;
    return AE_OK;
}

AcpiStatus AcpiOsDeleteSemaphore(AcpiSemaphore handle)
{
    if (handle == nullptr) {
        return AE_BAD_PARAMETER;
    }
    delete AsSemaphore(handle);
    return AE_OK;
}

AcpiStatus AcpiOsWaitSemaphore(AcpiSemaphore handle, uint32_t, uint16_t timeout_ms)
{
    if (handle == nullptr) {
        return AE_BAD_PARAMETER;
    }
    OslSemaphore* semaphore = AsSemaphore(handle);

    // A free unit is taken without entering the blocking wait (the common case:
    // the library's mutexes are rarely contended).
    if (TryTake(semaphore)) [[likely]] {
        return AE_OK;
    }
    return WaitForUnit(semaphore, timeout_ms);
}

AcpiStatus AcpiOsSignalSemaphore(AcpiSemaphore handle, uint32_t)
{
    if (handle == nullptr) {
        return AE_BAD_PARAMETER;
    }
    return Give(AsSemaphore(handle));
}

AcpiStatus AcpiOsCreateLock(AcpiSpinlock* out_handle)
{
    return AcpiOsCreateSemaphore(1, 1, out_handle);
}

void AcpiOsDeleteLock(AcpiSpinlock handle)
{
    (void)AcpiOsDeleteSemaphore(handle);  // no status to give; only a bad handle fails
}

AcpiCpuFlags AcpiOsAcquireLock(AcpiSpinlock handle)
{
    (void)AcpiOsWaitSemaphore(handle, 1, ACPI_WAIT_FOREVER);  // waits forever: only a bad handle fails
    return 0;
}

void AcpiOsReleaseLock(AcpiSpinlock handle, AcpiCpuFlags)
{
    (void)AcpiOsSignalSemaphore(handle, 1);  // no status to give; a paired release cannot fail
}

// Threads and time.

// Every job gets a detached thread of its own; event jobs are counted from
// here, before the thread exists, so a wait cannot miss one just queued.
AcpiStatus AcpiOsExecute(AcpiOsJobType type, AcpiOsdExecCallback function, void* context)
{
    const bool event = IsEventJob(type);
    ThreadJob* job = new (std::nothrow) ThreadJob{function, context, event};
    if (job == nullptr) {
        AcpiOsPrintf("Create thread failed");
        return AE_ERROR;
    }
    if (event) {
        BeginEventJob();
    }
    pthread_t thread;
    if (StartThread(&thread, RunThreadJob, job) != 0) {
        delete job;
        if (event) {
            EndEventJob();
        }
        AcpiOsPrintf("Create thread failed");
        return AE_ERROR;
    }
    pthread_detach(thread);
    return AE_OK;
}

AcpiStatus AcpiOsCreateThread(AcpiOsdExecCallback function, void* context, AcpiThread* out_thread)
{
    if (function == nullptr || out_thread == nullptr) {
        return AE_BAD_PARAMETER;
    }
    pthread_t* thread = new (std::nothrow) pthread_t;
    ThreadJob* job = new (std::nothrow) ThreadJob{function, context, false};
    if (thread == nullptr || job == nullptr) {
        delete thread;
        delete job;
        return AE_NO_MEMORY;
    }
    if (StartThread(thread, RunThreadJob, job) != 0) {
        delete thread;
        delete job;
        AcpiOsPrintf("Create thread failed");
        return AE_ERROR;
    }
    *out_thread = thread;
    return AE_OK;
}

AcpiStatus AcpiOsWaitThread(AcpiThread handle)
{
    if (handle == nullptr) {
        return AE_BAD_PARAMETER;
    }
    pthread_t* thread = static_cast<pthread_t*>(handle);
    const int result = pthread_join(*thread, nullptr);
    delete thread;
    return result == 0 ? AE_OK : AE_ERROR;
}

AcpiThreadId AcpiOsGetThreadId()
{
    return static_cast<AcpiThreadId>(pthread_self());
}

// Blocks until no event job is queued or running.  Called from an event
// job (a handler removing handlers) it returns at once: it would wait for itself.
void AcpiOsWaitEventsComplete()
{
    if (InEventJob) {
        return;
    }
    std::unique_lock<std::mutex> lock(EventJobLock);
    EventJobsDone.wait(lock, [] { return PendingEventJobs == 0; });
}

void AcpiOsSleep(uint64_t milliseconds)
{
    sleep(static_cast<unsigned>(milliseconds / 1000));
    usleep(static_cast<useconds_t>((milliseconds % 1000) * 1000));
}

void AcpiOsStall(uint32_t microseconds)
{
    if (microseconds != 0) {
        usleep(microseconds);
    }
}

uint64_t AcpiOsGetTimer()
{
    timeval time_of_day;
    gettimeofday(&time_of_day, nullptr);
    return OslTimerUnits(static_cast<uint64_t>(time_of_day.tv_sec), static_cast<uint64_t>(time_of_day.tv_usec));
}

// Simulated hardware: reads answer fixed values, writes go nowhere.

AcpiStatus AcpiOsReadPort(AcpiIoAddress, uint32_t* value, uint32_t width)
{
    if (value == nullptr) {
        return AE_BAD_PARAMETER;
    }
    switch (width) {
    case 8:
        *value = 0xFF;
        return AE_OK;
    case 16:
        *value = 0xFFFF;
        return AE_OK;
    case 32:
        *value = 0xFFFFFFFF;
        return AE_OK;
    default:
        return AE_BAD_PARAMETER;
    }
}

AcpiStatus AcpiOsWritePort(AcpiIoAddress, uint32_t, uint32_t)
{
    return AE_OK;
}

AcpiStatus AcpiOsReadMemory(AcpiPhysicalAddress, uint64_t* value, uint32_t width)
{
    if (value == nullptr) {
        return AE_BAD_PARAMETER;
    }
    if (width != 8 && width != 16 && width != 32 && width != 64) {
        return AE_BAD_PARAMETER;
    }
    *value = 0;
    return AE_OK;
}

AcpiStatus AcpiOsWriteMemory(AcpiPhysicalAddress, uint64_t, uint32_t)
{
    return AE_OK;
}

AcpiStatus AcpiOsReadPciConfiguration(AcpiPciId*, uint32_t, uint64_t* value, uint32_t)
{
    if (value == nullptr) {
        return AE_BAD_PARAMETER;
    }
    *value = 0;
    return AE_OK;
}

AcpiStatus AcpiOsWritePciConfiguration(AcpiPciId*, uint32_t, uint64_t, uint32_t)
{
    return AE_OK;
}

// No interrupt is ever delivered, so nothing is installed.
AcpiStatus AcpiOsInstallInterruptHandler(uint32_t, AcpiOsdHandler, void*)
{
    return AE_OK;
}

AcpiStatus AcpiOsRemoveInterruptHandler(uint32_t, AcpiOsdHandler)
{
    return AE_OK;
}

AcpiStatus AcpiOsEnterSleep(uint8_t, uint32_t, uint32_t)
{
    return AE_OK;
}

// Fatal and BreakPoint signals from AML are ignored.
AcpiStatus AcpiOsSignal(uint32_t, void*)
{
    return AE_OK;
}

// Overrides.

AcpiStatus AcpiOsPredefinedOverride(const AcpiPredefinedNames* init_value, const char** new_value)
{
    if (init_value == nullptr || new_value == nullptr) {
        return AE_BAD_PARAMETER;
    }
    *new_value = nullptr;
    return AE_OK;
}

AcpiStatus AcpiOsTableOverride(AcpiTableHeader* existing_table, AcpiTableHeader** new_table)
{
    if (existing_table == nullptr || new_table == nullptr) {
        return AE_BAD_PARAMETER;
    }
    *new_table = nullptr;
    // The host's answer only fills in the replacement; its status is not ours.
    (void)HsTableOverride(existing_table, new_table);
    return AE_OK;
}

AcpiStatus AcpiOsPhysicalTableOverride(AcpiTableHeader*, AcpiPhysicalAddress*, uint32_t*)
{
    return AE_SUPPORT;
}
