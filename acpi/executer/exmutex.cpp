// AML mutexes: sync levels, ownership, the per-thread held list and release
// order; the global lock; the public mutex calls.
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

// Serialises AML and host code through mutex objects that carry an owner, a recursion depth and a
// sync level, with an OS semaphore underneath. The AML path checks sync levels, calls the shared
// acquire or release routine, then updates the thread's level and its held list, whose head is the
// newest mutex. Field accesses enter at the shared routine and leave list and levels alone, while
// the public calls go straight to the semaphore. The global lock is one such mutex with extra
// flags, and its spinlock is used only after its handler has been set up.
ACPI_MODULE("exmutex", ACPI_EXECUTER);

// Turned on only by AcpiEvInitGlobalLockHandler, once the spinlock exists. While it is false, the
// global lock consists of its semaphore and the acquired flag alone.
bool AcpiGbl_GlobalLockPresent = false;
// Lets AcpiEvReleaseGlobalLock refuse a release that has no matching acquisition. It becomes true
// only after the semaphore has been obtained.
bool AcpiGbl_GlobalLockAcquired = false;
bool AcpiGbl_GlobalLockPending = false;
// Null until AcpiEvInitGlobalLockHandler has created it, and null again once
// AcpiEvRemoveGlobalLockHandler has deleted it.
AcpiSpinlock AcpiGbl_GlobalLockPendingLock = nullptr;
uint16_t AcpiGbl_GlobalLockHandle = 0;

namespace {

// Bit 4 of a field's flags: take the global lock around each access.
constexpr uint32_t kFieldLockRule = 0x10;

const char* NodeNameOf(const AcpiOperandObject* obj_desc)
{
    return AcpiUtGetNodeName(obj_desc->mutex.node);
}

// Puts a freshly acquired mutex at the head of the owner's held list.
void LinkMutex(AcpiOperandObject* obj_desc, AcpiThreadState* thread)
{
    // The list runs from newest to oldest: next leads to an earlier acquisition, prev to a later
    // one. Unlinking and force-release both depend on this order.
    AcpiOperandObject* head = thread->acquired_mutex_list;
    obj_desc->mutex.prev = nullptr;
    obj_desc->mutex.next = head;
    if (head) {
        head->mutex.prev = obj_desc;
    }
    thread->acquired_mutex_list = obj_desc;
}

// Gives the underlying lock back: the global lock or the mutex's semaphore.
void SignalMutex(AcpiOperandObject* obj_desc)
{
    // The global lock needs its own release routine so that the acquired flag is cleared along
    // with the signal.
    if (obj_desc == AcpiGbl_GlobalLockMutex) {
        (void)AcpiEvReleaseGlobalLock();  // warns by itself if the lock was not held
        return;
    }
    (void)AcpiOsSignalSemaphore(obj_desc->mutex.os_mutex, 1);  // cannot fail for a live semaphore
}

}  // namespace

// Takes the mutex out of its owner's list wherever it stands, since mutexes of one sync level may
// be released out of order. owner_thread must still be set on entry, otherwise nothing happens.
// Clearing that field and restoring the thread's level are left to the caller.
void AcpiExUnlinkMutex(AcpiOperandObject* obj_desc)
{
    auto* thread = static_cast<AcpiThreadState*>(obj_desc->mutex.owner_thread);
    if (!thread) {
        return;
    }
    AcpiOperandObject* prev = obj_desc->mutex.prev;
    AcpiOperandObject* next = obj_desc->mutex.next;
    if (next) {
        next->mutex.prev = prev;
    }
    if (prev) {
        prev->mutex.next = next;
        // The predecessor was acquired later; it must return to the level this one came from.
        prev->mutex.original_sync_level = obj_desc->mutex.original_sync_level;
    } else {
        // The head was the newest acquisition, so no later mutex holds a saved level that needs
        // correcting.
        thread->acquired_mutex_list = next;
    }
    obj_desc->mutex.prev = nullptr;
    obj_desc->mutex.next = nullptr;
}

// Shared by AML Acquire and by field locking. The first acquisition leaves owner_thread null and
// the saved level 0, and AcpiExAcquireMutex fills both in afterwards. The ownership fields are
// written only after the wait has succeeded, so a time-out leaves the holder's data intact.
AcpiStatus AcpiExAcquireMutexObject(uint16_t timeout, AcpiOperandObject* obj_desc, AcpiThreadId thread_id)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});
    if (!obj_desc) {
        return trace.Status(AE_BAD_PARAMETER);
    }

    // Recursive acquisition by the owner never blocks.
    if (obj_desc->mutex.thread_id == thread_id && obj_desc->mutex.acquisition_depth > 0) {
        // Each nested acquisition needs its own release; the lock goes back only when the depth
        // returns to 0.
        obj_desc->mutex.acquisition_depth++;
        return trace.Status(AE_OK);
    }

    AcpiStatus status;
    if (obj_desc == AcpiGbl_GlobalLockMutex) {
        status = AcpiEvAcquireGlobalLock(timeout);
    } else {
        status = AcpiExSystemWaitMutex(obj_desc->mutex.os_mutex, timeout);
    }
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    obj_desc->mutex.thread_id = thread_id;
    obj_desc->mutex.acquisition_depth = 1;
    obj_desc->mutex.original_sync_level = 0;
    obj_desc->mutex.owner_thread = nullptr;
    return trace.Status(AE_OK);
}

// Enforces the nesting order before it waits, so a refused acquisition does not touch the
// semaphore. A null time operand means waiting without limit. The thread's level and held list
// change only on success at depth 1.
AcpiStatus AcpiExAcquireMutex(AcpiOperandObject* time_desc, AcpiOperandObject* obj_desc, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});
    if (!obj_desc) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    AcpiThreadState* thread = walk_state ? walk_state->thread : nullptr;
    if (!thread) {
        AcpiError(ACPI_HERE, "Cannot acquire Mutex [%4.4s], null thread info", NodeNameOf(obj_desc));
        return trace.Status(AE_AML_INTERNAL);
    }

    // An equal level is allowed: a thread at level 3 may take mutexes of level 3 and up, but one
    // of level 2 is refused. The test applies even to a mutex the thread already holds.
    if (thread->current_sync_level > obj_desc->mutex.sync_level) {
        AcpiError(ACPI_HERE, "Cannot acquire Mutex [%4.4s], current SyncLevel is too large (%u)", NodeNameOf(obj_desc),
                  thread->current_sync_level);
        return trace.Status(AE_AML_MUTEX_ORDER);
    }

    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Acquiring: Mutex SyncLevel %u, Thread SyncLevel %u, Depth %u TID %p\n",
                     obj_desc->mutex.sync_level, thread->current_sync_level, obj_desc->mutex.acquisition_depth,
                     static_cast<void*>(thread));

    // Time-outs above 0xFFFF cannot be expressed; the operand is a WordData in valid AML.
    const uint64_t requested = time_desc ? time_desc->integer.value : ACPI_WAIT_FOREVER;
    // The cap must come before the narrowing cast: 0x10000 would otherwise be cut to 0 and not
    // wait at all.
    const auto timeout = static_cast<uint16_t>(requested > ACPI_WAIT_FOREVER ? ACPI_WAIT_FOREVER : requested);
    const AcpiStatus status = AcpiExAcquireMutexObject(timeout, obj_desc, thread->thread_id);
    // At depth 2 or more the mutex is already linked. Linking it again could tie the list into a
    // loop, and saving the level again would lose the one to return to.
    if (AcpiSuccess(status) && obj_desc->mutex.acquisition_depth == 1) {
        obj_desc->mutex.owner_thread = thread;
        // Has to be saved before the next line overwrites it. Taking a level 4 mutex from level 1
        // saves 1 and moves the thread to 4.
        obj_desc->mutex.original_sync_level = thread->current_sync_level;
        thread->current_sync_level = obj_desc->mutex.sync_level;
        LinkMutex(obj_desc, thread);
    }

    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Acquired: Mutex SyncLevel %u, Thread SyncLevel %u, Depth %u\n",
                     obj_desc->mutex.sync_level, thread->current_sync_level, obj_desc->mutex.acquisition_depth);
    return trace.Status(status);
}

// Undoes one acquisition without checking the caller or the sync level; AcpiExReleaseMutex does
// that for AML. Only the step from depth 1 to 0 unlinks the mutex and gives the lock back. A null
// object is reported as not acquired.
AcpiStatus AcpiExReleaseMutexObject(AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{obj_desc});
    if (!obj_desc || obj_desc->mutex.acquisition_depth == 0) {
        return trace.Status(AE_NOT_ACQUIRED);
    }

    obj_desc->mutex.acquisition_depth--;
    if (obj_desc->mutex.acquisition_depth != 0) {
        return trace.Status(AE_OK);
    }

    // Set only for mutexes taken through AcpiExAcquireMutex; a global lock taken for a field
    // access is on no list. The unlink reads this field, so it is cleared afterwards.
    if (obj_desc->mutex.owner_thread) {
        AcpiExUnlinkMutex(obj_desc);
        obj_desc->mutex.owner_thread = nullptr;
    }
    // Clear the owner first: a waiter woken by the signal sets its own.
    obj_desc->mutex.thread_id = 0;
    SignalMutex(obj_desc);
    return trace.Status(AE_OK);
}

// The level check and the repair afterwards use the owner's thread state, not the caller's,
// because the two can differ for the global lock and the held list belongs to the owner.
AcpiStatus AcpiExReleaseMutex(AcpiOperandObject* obj_desc, AcpiWalkState* walk_state)
{
    AcpiTraceScope trace(kThisModule);
    if (!obj_desc) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    auto* owner = static_cast<AcpiThreadState*>(obj_desc->mutex.owner_thread);
    if (!owner) {
        AcpiError(ACPI_HERE, "Cannot release Mutex [%4.4s], not acquired", NodeNameOf(obj_desc));
        return trace.Status(AE_AML_MUTEX_NOT_ACQUIRED);
    }
    AcpiThreadState* thread = walk_state ? walk_state->thread : nullptr;
    if (!thread) {
        AcpiError(ACPI_HERE, "Cannot release Mutex [%4.4s], null thread info", NodeNameOf(obj_desc));
        return trace.Status(AE_AML_INTERNAL);
    }

    // Any thread may release the global lock; every other mutex only its owner.
    if (owner->thread_id != thread->thread_id && obj_desc != AcpiGbl_GlobalLockMutex) {
        AcpiError(ACPI_HERE, "Thread %u cannot release Mutex [%4.4s] acquired by thread %u",
                  static_cast<uint32_t>(thread->thread_id), NodeNameOf(obj_desc),
                  static_cast<uint32_t>(owner->thread_id));
        return trace.Status(AE_AML_NOT_OWNER);
    }

    // Only a mutex at the owner's current level may go: with level 2 and then level 5 held, the
    // level 2 mutex is refused until the level 5 one has been released.
    if (obj_desc->mutex.sync_level != owner->current_sync_level) {
        AcpiError(ACPI_HERE, "Cannot release Mutex [%4.4s], SyncLevel mismatch: mutex %u current %u",
                  NodeNameOf(obj_desc), obj_desc->mutex.sync_level, owner->current_sync_level);
        return trace.Status(AE_AML_MUTEX_ORDER);
    }

    // Read before the release, which changes the list. Take A and then B, both of level 2, from
    // level 0: A saves 0 and B saves 2. Releasing A first reads 2 from B, so the thread stays at
    // 2, and the unlink hands A's 0 to B. Releasing B then brings the thread back to 0.
    const uint8_t previous_sync_level =
        owner->acquired_mutex_list ? owner->acquired_mutex_list->mutex.original_sync_level : 0;
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC,
                     "Releasing: Object SyncLevel %u, Thread SyncLevel %u, Prev SyncLevel %u, Depth %u TID %p\n",
                     obj_desc->mutex.sync_level, thread->current_sync_level, previous_sync_level,
                     obj_desc->mutex.acquisition_depth, static_cast<void*>(thread));

    const AcpiStatus status = AcpiExReleaseMutexObject(obj_desc);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (obj_desc->mutex.acquisition_depth == 0) {
        owner->current_sync_level = previous_sync_level;
    }

    ACPI_DEBUG_PRINT(ACPI_LV_EXEC,
                     "Released: Object SyncLevel %u, Thread SyncLevel, %u, Prev SyncLevel %u, Depth %u\n",
                     obj_desc->mutex.sync_level, thread->current_sync_level, previous_sync_level,
                     obj_desc->mutex.acquisition_depth);
    return trace.Status(AE_OK);
}

// Frees what the thread still holds on its list, whatever the depth. Going from newest to oldest
// ends with the level saved by the oldest mutex: with levels 2 and 5 taken from 0, the thread goes
// from 5 to 2 to 0.
void AcpiExReleaseAllMutexes(AcpiThreadState* thread)
{
    AcpiTraceScope trace(kThisModule);
    if (!thread) {
        return;
    }
    while (AcpiOperandObject* obj_desc = thread->acquired_mutex_list) {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Mutex [%4.4s] force-release, SyncLevel %u Depth %u\n", NodeNameOf(obj_desc),
                         obj_desc->mutex.sync_level, obj_desc->mutex.acquisition_depth);

        // The head has no newer neighbour whose saved level would need correcting, so it is simply
        // popped.
        thread->acquired_mutex_list = obj_desc->mutex.next;
        if (thread->acquired_mutex_list) {
            thread->acquired_mutex_list->mutex.prev = nullptr;
        }
        thread->current_sync_level = obj_desc->mutex.original_sync_level;

        obj_desc->mutex.prev = nullptr;
        obj_desc->mutex.next = nullptr;
        obj_desc->mutex.acquisition_depth = 0;
        obj_desc->mutex.owner_thread = nullptr;
        obj_desc->mutex.thread_id = 0;
        SignalMutex(obj_desc);
    }
}

// Obtains the semaphore first and only then records the acquisition. Nesting is handled by
// AcpiExAcquireMutexObject, not here. Without a global lock mutex object the call fails with
// AE_NOT_EXIST.
AcpiStatus AcpiEvAcquireGlobalLock(uint16_t timeout)
{
    AcpiTraceScope trace(kThisModule);
    if (!AcpiGbl_GlobalLockMutex) {
        return trace.Status(AE_NOT_EXIST);
    }
    const AcpiStatus status = AcpiExSystemWaitMutex(AcpiGbl_GlobalLockMutex->mutex.os_mutex, timeout);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    AcpiGbl_GlobalLockHandle++;
    // After 65535 the counter wraps to 0 and is moved on to 1, so 0 is never left as the handle of
    // an acquisition.
    if (AcpiGbl_GlobalLockHandle == 0) {
        AcpiGbl_GlobalLockHandle = 1;
    }

    // Without the installed handler there may be no spinlock to take, so the flag is set directly.
    if (!AcpiGbl_GlobalLockPresent) {
        AcpiGbl_GlobalLockAcquired = true;
        return trace.Status(AE_OK);
    }

    // The platform half of the lock (the FACS bits) is always granted on this host.
    const AcpiCpuFlags flags = AcpiOsAcquireLock(AcpiGbl_GlobalLockPendingLock);
    AcpiGbl_GlobalLockAcquired = true;
    ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Acquired hardware Global Lock\n");
    AcpiGbl_GlobalLockPending = false;
    AcpiOsReleaseLock(AcpiGbl_GlobalLockPendingLock, flags);
    return trace.Status(AE_OK);
}

AcpiStatus AcpiEvReleaseGlobalLock()
{
    AcpiTraceScope trace(kThisModule);
    // Stopping here keeps the semaphore from gaining a unit that nobody took.
    if (!AcpiGbl_GlobalLockAcquired) {
        AcpiWarning(ACPI_HERE, "Cannot release the ACPI Global Lock, it has not been acquired");
        return trace.Status(AE_NOT_ACQUIRED);
    }
    if (AcpiGbl_GlobalLockPresent) {
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "Released hardware Global Lock\n");
    }
    // Cleared before the signal: a waiter woken by it sets the flag to true, and clearing it
    // afterwards would wipe that out.
    AcpiGbl_GlobalLockAcquired = false;
    return trace.Status(AcpiOsSignalSemaphore(AcpiGbl_GlobalLockMutex->mutex.os_mutex, 1));
}

// Tests and clears the pending flag under the spinlock, so one pending mark gives at most one
// signal. The mark is cleared even when the signal fails, and the interrupt is reported as handled
// either way.
uint32_t AcpiEvGlobalLockHandler(void*)
{
    const AcpiCpuFlags flags = AcpiOsAcquireLock(AcpiGbl_GlobalLockPendingLock);
    if (AcpiGbl_GlobalLockPending) {
        if (AcpiFailure(AcpiOsSignalSemaphore(AcpiGbl_GlobalLockSemaphore, 1))) {
            AcpiError(ACPI_HERE, "Could not signal Global Lock semaphore");
        }
        AcpiGbl_GlobalLockPending = false;
    }
    AcpiOsReleaseLock(AcpiGbl_GlobalLockPendingLock, flags);
    return ACPI_INTERRUPT_HANDLED;
}

// Reduced hardware and a lock that does not respond both count as success without turning
// AcpiGbl_GlobalLockPresent on; the mutex then works through its semaphore alone. Other failures
// are passed on.
AcpiStatus AcpiEvInitGlobalLockHandler()
{
    AcpiTraceScope trace(kThisModule);
    if (AcpiGbl_ReducedHardware) {
        return trace.Status(AE_OK);
    }
    AcpiStatus status = AcpiInstallFixedEventHandler(ACPI_EVENT_GLOBAL, AcpiEvGlobalLockHandler, nullptr);
    if (status == AE_NO_HARDWARE_RESPONSE) {
        AcpiError(ACPI_HERE, "No response from Global Lock hardware, disabling lock");
        AcpiGbl_GlobalLockPresent = false;
        return trace.Status(AE_OK);
    }
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    status = AcpiOsCreateLock(&AcpiGbl_GlobalLockPendingLock);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiGbl_GlobalLockPending = false;
    // Set last, since it sends AcpiEvAcquireGlobalLock to the spinlock created above.
    AcpiGbl_GlobalLockPresent = true;
    return trace.Status(AE_OK);
}

AcpiStatus AcpiEvRemoveGlobalLockHandler()
{
    AcpiTraceScope trace(kThisModule);
    // Cleared first so that later acquisitions skip the spinlock. The handler slot is likewise
    // emptied before the lock that the handler uses is deleted.
    AcpiGbl_GlobalLockPresent = false;
    // There is no removal call for fixed-event handlers; an empty slot is the same thing.
    AcpiGbl_FixedEventHandlers[ACPI_EVENT_GLOBAL] = AcpiFixedEventHandler{nullptr, nullptr};
    // The null test lets this run after an incomplete initialisation, or twice in a row.
    if (AcpiGbl_GlobalLockPendingLock) {
        AcpiOsDeleteLock(AcpiGbl_GlobalLockPendingLock);
        AcpiGbl_GlobalLockPendingLock = nullptr;
    }
    return trace.Status(AE_OK);
}

// Going through the mutex object lets a thread that already holds the global lock add to the depth
// instead of blocking on itself. No sync level is checked, and a failure is logged but not
// returned, so the caller cannot tell.
void AcpiExAcquireGlobalLock(uint32_t field_flags)
{
    AcpiTraceScope trace(kThisModule);
    if (!(field_flags & kFieldLockRule)) {
        return;
    }
    const AcpiStatus status = AcpiExAcquireMutexObject(ACPI_WAIT_FOREVER, AcpiGbl_GlobalLockMutex, AcpiOsGetThreadId());
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not acquire Global Lock");
    }
}

// Needs the same flags as the matching AcpiExAcquireGlobalLock call, or the depth no longer
// balances.
void AcpiExReleaseGlobalLock(uint32_t field_flags)
{
    AcpiTraceScope trace(kThisModule);
    if (!(field_flags & kFieldLockRule)) {
        return;
    }
    const AcpiStatus status = AcpiExReleaseMutexObject(AcpiGbl_GlobalLockMutex);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not release Global Lock");
    }
}

namespace {

// The Mutex object named by handle and optional path, for the public calls.
ACPI_MUST_CHECK AcpiStatus GetMutexObject(AcpiHandle handle, const char* pathname, AcpiOperandObject** ret_obj)
{
    if (!handle && !pathname) {
        return AE_BAD_PARAMETER;
    }
    AcpiHandle target = handle;
    // A path takes precedence over the handle, which then serves only as an argument of the
    // lookup.
    if (pathname) {
        const AcpiStatus status = AcpiGetHandle(handle, pathname, &target);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    AcpiNsNode* node = AcpiNsValidateHandle(target);
    if (!node) {
        return AE_BAD_PARAMETER;
    }
    if (node->type != ACPI_TYPE_MUTEX) {
        return AE_TYPE;
    }
    // The object is handed out without an added reference, so the caller merely borrows it.
    auto* obj_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    if (!obj_desc) {
        return AE_NULL_OBJECT;
    }
    *ret_obj = obj_desc;
    return AE_OK;
}

}  // namespace

// Waits on the semaphore directly and records no owner, depth or sync level. Host callers
// therefore get no nesting, and force-release does not see a mutex taken here.
AcpiStatus AcpiAcquireMutex(AcpiHandle handle, const char* pathname, uint16_t timeout)
{
    AcpiTraceScope trace(kThisModule);
    AcpiOperandObject* obj_desc = nullptr;
    const AcpiStatus status = GetMutexObject(handle, pathname, &obj_desc);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    return trace.Status(AcpiOsWaitSemaphore(obj_desc->mutex.os_mutex, 1, timeout));
}

// Signals without checking ownership, so each call must pair with a successful AcpiAcquireMutex.
AcpiStatus AcpiReleaseMutex(AcpiHandle handle, const char* pathname)
{
    AcpiTraceScope trace(kThisModule);
    AcpiOperandObject* obj_desc = nullptr;
    const AcpiStatus status = GetMutexObject(handle, pathname, &obj_desc);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    return trace.Status(AcpiOsSignalSemaphore(obj_desc->mutex.os_mutex, 1));
}
