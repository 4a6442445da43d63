// Library locks: the six ordered mutexes, the spin locks, the _OSI semaphore
// and the namespace reader/writer lock.
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

// Sets up, hands out and tears down the library's global locks. A successful AcpiUtMutexInitialize
// has to come before the first acquire, and AcpiUtMutexTerminate puts the handles back to null so
// that a later initialize can build them again. A numbered mutex is a one-unit semaphore plus an
// owner id in a shared table, and acquire and release scan those ids to enforce the lock order
// before they touch the semaphore. The reader/writer lock combines two semaphores with a reader
// count and keeps no owner.
ACPI_MODULE("utmutex", ACPI_UTILITIES);

// Indexed by mutex number, which is also the mutex's rank in the lock order.
AcpiMutexInfo AcpiGbl_MutexInfo[ACPI_NUM_MUTEX] = {
    {nullptr, 0, ACPI_MUTEX_NOT_ACQUIRED}, {nullptr, 0, ACPI_MUTEX_NOT_ACQUIRED},
    {nullptr, 0, ACPI_MUTEX_NOT_ACQUIRED}, {nullptr, 0, ACPI_MUTEX_NOT_ACQUIRED},
    {nullptr, 0, ACPI_MUTEX_NOT_ACQUIRED}, {nullptr, 0, ACPI_MUTEX_NOT_ACQUIRED},
};
// Null means not yet created; initialize and terminate both test for it.
AcpiSpinlock AcpiGbl_GpeLock = nullptr;
AcpiSpinlock AcpiGbl_HardwareLock = nullptr;
AcpiSpinlock AcpiGbl_ReferenceCountLock = nullptr;
AcpiMutex AcpiGbl_OsiMutex = nullptr;
AcpiRwLock AcpiGbl_NamespaceRwLock = {nullptr, nullptr, 0};

namespace {

// Gives the id the type that %llu expects, so the messages do not depend on how AcpiThreadId is
// defined.
unsigned long long PrintableThread(AcpiThreadId thread_id)
{
    return static_cast<unsigned long long>(thread_id);
}

// The calling thread's id, asked of the OS layer once per thread: every
// acquire and release needs it.  No thread has id 0.
AcpiThreadId ThisThread()
{
    // Zero marks the cache as empty, and constinit guarantees that no run-time initialisation is
    // needed.
    static constinit thread_local AcpiThreadId cached = 0;
    if (cached == 0) [[unlikely]] {
        cached = AcpiOsGetThreadId();
    }
    return cached;
}

ACPI_MUST_CHECK AcpiStatus CreateMutex(uint32_t mutex_id)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{mutex_id});
    AcpiMutexInfo& info = AcpiGbl_MutexInfo[mutex_id];
    // An existing mutex keeps its owner and use count, so repeating the initialisation does not
    // disturb a lock in use.
    if (info.mutex != nullptr) {
        return trace.Status(AE_OK);
    }
    const AcpiStatus status = AcpiOsCreateSemaphore(1, 1, &info.mutex);
    info.thread_id.store(ACPI_MUTEX_NOT_ACQUIRED, std::memory_order_relaxed);
    info.use_count = 0;
    return trace.Status(status);
}

void DeleteMutex(uint32_t mutex_id)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{mutex_id});
    AcpiMutexInfo& info = AcpiGbl_MutexInfo[mutex_id];
    if (info.mutex != nullptr) {
        (void)AcpiOsDeleteSemaphore(info.mutex);  // a live semaphore always goes
    }
    info.mutex = nullptr;
    // With the owner cleared, a later release is refused with AE_NOT_ACQUIRED and never signals
    // the deleted semaphore.
    info.thread_id.store(ACPI_MUTEX_NOT_ACQUIRED, std::memory_order_relaxed);
}

// Takes the address of the handle so that it can null it, which makes a second call do nothing.
void DeleteLock(AcpiSpinlock* lock)
{
    if (*lock != nullptr) {
        AcpiOsDeleteLock(*lock);
        *lock = nullptr;
    }
}

}  // namespace

// Stops at the first failure and returns its status. Locks made up to that point stay in place for
// AcpiUtMutexTerminate to delete.
AcpiStatus AcpiUtMutexInitialize()
{
    AcpiTraceScope trace(kThisModule);

    for (uint32_t i = 0; i < ACPI_NUM_MUTEX; i++) {
        const AcpiStatus status = CreateMutex(i);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    // Like the mutexes, locks that already exist are kept rather than leaked.
    AcpiSpinlock* const spin_locks[] = {&AcpiGbl_GpeLock, &AcpiGbl_HardwareLock, &AcpiGbl_ReferenceCountLock};
    for (AcpiSpinlock* lock : spin_locks) {
        if (*lock != nullptr) {
            continue;
        }
        const AcpiStatus status = AcpiOsCreateLock(lock);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    if (AcpiGbl_OsiMutex == nullptr) {
        const AcpiStatus status = AcpiOsCreateSemaphore(1, 1, &AcpiGbl_OsiMutex);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    if (AcpiGbl_NamespaceRwLock.reader_mutex != nullptr) {
        return trace.Status(AE_OK);
    }
    return trace.Status(AcpiUtCreateRwLock(&AcpiGbl_NamespaceRwLock));
}

// Copes with a partly finished initialisation, since null handles are skipped. No thread may still
// hold or wait for one of these locks, because nothing here checks for that.
void AcpiUtMutexTerminate()
{
    AcpiTraceScope trace(kThisModule);

    for (uint32_t i = 0; i < ACPI_NUM_MUTEX; i++) {
        DeleteMutex(i);
    }
    if (AcpiGbl_OsiMutex != nullptr) {
        (void)AcpiOsDeleteSemaphore(AcpiGbl_OsiMutex);  // a live semaphore always goes
        AcpiGbl_OsiMutex = nullptr;
    }
    DeleteLock(&AcpiGbl_GpeLock);
    DeleteLock(&AcpiGbl_HardwareLock);
    DeleteLock(&AcpiGbl_ReferenceCountLock);
    AcpiUtDeleteRwLock(&AcpiGbl_NamespaceRwLock);
}

AcpiStatus AcpiUtAcquireMutex(uint32_t mutex_id)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{mutex_id});

    if (mutex_id > ACPI_MAX_MUTEX) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    // Refuse rather than wait: the order is increasing number, lower ones may be held.
    const AcpiThreadId this_thread = ThisThread();
    // Starting at the wanted number covers both refusals. A thread that owns 3 and asks for 1
    // passes 1 and 2, then meets its own id at 3 and gets AE_ACQUIRE_DEADLOCK; asking for 3 gives
    // AE_ALREADY_ACQUIRED; asking for 4 finds nothing and goes on to wait.
    for (uint32_t i = mutex_id; i < ACPI_NUM_MUTEX; i++) {
        // Relaxed order is enough to find the caller's own id, because no other thread ever stores
        // that value.
        if (AcpiGbl_MutexInfo[i].thread_id.load(std::memory_order_relaxed) != this_thread) {
            continue;
        }
        if (i == mutex_id) {
            AcpiError(ACPI_HERE, "Mutex [%s] already acquired by this thread [%llu]", AcpiUtGetMutexName(mutex_id),
                      PrintableThread(this_thread));
            return trace.Status(AE_ALREADY_ACQUIRED);
        }
        AcpiError(ACPI_HERE, "Invalid acquire order: Thread %llu owns [%s], wants [%s]", PrintableThread(this_thread),
                  AcpiUtGetMutexName(i), AcpiUtGetMutexName(mutex_id));
        return trace.Status(AE_ACQUIRE_DEADLOCK);
    }

    ACPI_DEBUG_PRINT(ACPI_LV_MUTEX, "Thread %llu attempting to acquire Mutex [%s]\n", PrintableThread(this_thread),
                     AcpiUtGetMutexName(mutex_id));

    AcpiMutexInfo& info = AcpiGbl_MutexInfo[mutex_id];
    // Waits without a time limit. On failure the owner is left alone, so the caller must not
    // release.
    const AcpiStatus status = AcpiOsWaitSemaphore(info.mutex, 1, ACPI_WAIT_FOREVER);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Thread %llu could not acquire Mutex [%s] (0x%X)",
                      PrintableThread(this_thread), AcpiUtGetMutexName(mutex_id), mutex_id);
        return trace.Status(status);
    }

    ACPI_DEBUG_PRINT(ACPI_LV_MUTEX, "Thread %llu acquired Mutex [%s]\n", PrintableThread(this_thread),
                     AcpiUtGetMutexName(mutex_id));
    // Updated only once the semaphore is held. The count records acquisitions since creation and
    // is not lowered on release.
    info.use_count++;
    info.thread_id.store(this_thread, std::memory_order_relaxed);
    return trace.Status(AE_OK);
}

AcpiStatus AcpiUtReleaseMutex(uint32_t mutex_id)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{mutex_id});

    const AcpiThreadId this_thread = ThisThread();
    ACPI_DEBUG_PRINT(ACPI_LV_MUTEX, "Thread %llu releasing Mutex [%s]\n", PrintableThread(this_thread),
                     AcpiUtGetMutexName(mutex_id));

    if (mutex_id > ACPI_MAX_MUTEX) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    // Any thread may release a held mutex; only a free one is refused.
    AcpiMutexInfo& info = AcpiGbl_MutexInfo[mutex_id];
    if (info.thread_id.load(std::memory_order_relaxed) == ACPI_MUTEX_NOT_ACQUIRED) {
        AcpiError(ACPI_HERE, "Mutex [%s] (0x%X) is not acquired, cannot release", AcpiUtGetMutexName(mutex_id),
                  mutex_id);
        return trace.Status(AE_NOT_ACQUIRED);
    }

    // Mutexes are given back highest first. A thread that owns 1 and 3 and releases 1 is stopped
    // at 3 with AE_RELEASE_DEADLOCK and still holds both.
    for (uint32_t i = mutex_id + 1; i < ACPI_NUM_MUTEX; i++) {
        if (AcpiGbl_MutexInfo[i].thread_id.load(std::memory_order_relaxed) == this_thread) {
            AcpiError(ACPI_HERE, "Invalid release order: owns [%s], releasing [%s]", AcpiUtGetMutexName(i),
                      AcpiUtGetMutexName(mutex_id));
            return trace.Status(AE_RELEASE_DEADLOCK);
        }
    }

    // The owner must be cleared before the signal. Afterwards a waiting thread may already have
    // stored its own id, and a late clear would erase it and make that thread's release fail.
    info.thread_id.store(ACPI_MUTEX_NOT_ACQUIRED, std::memory_order_relaxed);
    (void)AcpiOsSignalSemaphore(info.mutex, 1);  // cannot fail: the mutex was held, so its semaphore lives
    return trace.Status(AE_OK);
}

// Holds the lock for the guard's lifetime and keeps the flags returned by the acquire, which the
// release has to hand back.
SpinLockGuard::SpinLockGuard(AcpiSpinlock lock) noexcept : lock_(lock), flags_(AcpiOsAcquireLock(lock)) {}

SpinLockGuard::~SpinLockGuard()
{
    AcpiOsReleaseLock(lock_, flags_);
}

// reader_mutex protects num_readers, while writer_mutex is held either by one writer or by the
// readers as a group. If the second creation fails, the first semaphore remains for
// AcpiUtDeleteRwLock to free.
AcpiStatus AcpiUtCreateRwLock(AcpiRwLock* lock)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{lock});

    lock->num_readers = 0;
    AcpiStatus status = AcpiOsCreateSemaphore(1, 1, &lock->reader_mutex);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    status = AcpiOsCreateSemaphore(1, 1, &lock->writer_mutex);
    return trace.Status(status);
}

void AcpiUtDeleteRwLock(AcpiRwLock* lock)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{lock});

    // Live semaphores always go.
    if (lock->reader_mutex != nullptr) {
        (void)AcpiOsDeleteSemaphore(lock->reader_mutex);
    }
    if (lock->writer_mutex != nullptr) {
        (void)AcpiOsDeleteSemaphore(lock->writer_mutex);
    }
    lock->num_readers = 0;
    lock->reader_mutex = nullptr;
    lock->writer_mutex = nullptr;
}

AcpiStatus AcpiUtAcquireReadLock(AcpiRwLock* lock)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{lock});

    AcpiStatus status = AcpiOsWaitSemaphore(lock->reader_mutex, 1, ACPI_WAIT_FOREVER);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // The first reader shuts writers out.
    lock->num_readers++;
    // Going from 0 to 1 takes the writer semaphore; going from 1 to 2 does not. While the first
    // reader waits here for a writer it still holds reader_mutex, so later readers queue behind
    // it.
    if (lock->num_readers == 1) {
        status = AcpiOsWaitSemaphore(lock->writer_mutex, 1, ACPI_WAIT_FOREVER);
    }
    (void)AcpiOsSignalSemaphore(lock->reader_mutex, 1);  // cannot fail: it was just taken
    return trace.Status(status);
}

// Call once for each successful AcpiUtAcquireReadLock. The last reader out may be a different
// thread from the first one in, which works because a semaphore has no owner.
AcpiStatus AcpiUtReleaseReadLock(AcpiRwLock* lock)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{lock});

    const AcpiStatus status = AcpiOsWaitSemaphore(lock->reader_mutex, 1, ACPI_WAIT_FOREVER);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // The last reader lets writers in.
    lock->num_readers--;
    // Neither can fail: the first reader took the writer semaphore, this call the reader one.
    if (lock->num_readers == 0) {
        (void)AcpiOsSignalSemaphore(lock->writer_mutex, 1);
    }
    (void)AcpiOsSignalSemaphore(lock->reader_mutex, 1);
    return trace.Status(AE_OK);
}

// Leaves the reader count alone, since the one semaphore shuts out readers and other writers
// alike. A thread that already holds this lock, for reading or writing, would block itself here.
AcpiStatus AcpiUtAcquireWriteLock(AcpiRwLock* lock)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{lock});
    return trace.Status(AcpiOsWaitSemaphore(lock->writer_mutex, 1, ACPI_WAIT_FOREVER));
}

// Only for a caller whose AcpiUtAcquireWriteLock succeeded, as no owner is recorded to check
// against.
AcpiStatus AcpiUtReleaseWriteLock(AcpiRwLock* lock)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{lock});
    return trace.Status(AcpiOsSignalSemaphore(lock->writer_mutex, 1));
}
