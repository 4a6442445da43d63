// Installing and removing the host's handlers: notify, exception, global
// event, SCI, fixed-event and GPE handlers.
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Registers and withdraws the callbacks a host gives to ACPI, and resets them at shutdown. Notify
// requests pass through WithNotifyDevice, which validates them and holds the namespace mutex, and
// then go to the global slots for the root or to per-object lists for a device. The single-slot,
// SCI, fixed-event and GPE handlers are guarded by ACPI_MTX_Events instead, and GPE records also
// by the AcpiGbl_GpeLock spinlock, taken inside that mutex. Removing a notify handler waits for
// pending events after the lock is dropped. The Global Lock calls pair through a handle, and
// AcpiEvTerminate empties what is left.
ACPI_MODULE("evxface", ACPI_EVENTS);

// Handlers installed on the root, one slot per notify kind. A null handler marks a free slot.
AcpiGlobalNotifyHandler AcpiGbl_GlobalNotify[ACPI_NUM_NOTIFY_TYPES] = {};
// Owned here: records are allocated on installation and freed on removal or at shutdown, while the
// SCI dispatcher walks the list.
AcpiSciHandlerInfo* AcpiGbl_SciHandlerList = nullptr;
AcpiGblEventHandler AcpiGbl_GlobalEventHandler = nullptr;
void* AcpiGbl_GlobalEventHandlerContext = nullptr;
AcpiExceptionHandler AcpiGbl_ExceptionHandler = nullptr;
uint32_t AcpiSciCount = 0;
uint32_t AcpiGpeCount = 0;
uint32_t AcpiFixedEventCount[ACPI_NUM_FIXED_EVENTS] = {};

namespace {

bool CanBeNotified(AcpiObjectType type)
{
    return type == ACPI_TYPE_DEVICE || type == ACPI_TYPE_PROCESSOR || type == ACPI_TYPE_THERMAL;
}

// Kind bit of list index i: 0 system, 1 device.
bool Requested(uint32_t handler_type, uint32_t list)
{
    // A type of 2 selects list 1 alone, and a type of 3 selects both lists.
    return handler_type & (1u << list);
}

AcpiOperandObject* FindNotifyHandler(AcpiOperandObject* object, uint32_t list, AcpiNotifyHandler handler)
{
    // Each list has its own next link inside the entry, so one notify object can sit on both
    // lists, and the walk has to follow the link of the list it started on.
    for (AcpiOperandObject* entry = object->common_notify.notify_list[list]; entry; entry = entry->notify.next[list]) {
        if (entry->notify.handler == handler) {
            return entry;
        }
    }
    return nullptr;
}

// The node's own object, made now if the declaration left it without one.
ACPI_MUST_CHECK AcpiStatus GetNotifyObject(AcpiNsNode* node, AcpiOperandObject** object)
{
    *object = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    if (*object) {
        // An object already attached may be of another type than the node suggests, so its own
        // type decides whether it has notify lists to use.
        return CanBeNotified((*object)->common.type) ? AE_OK : AE_TYPE;
    }
    AcpiOperandObject* created = AcpiUtCreateInternalObject(node->type);
    if (created == nullptr) {
        return AE_NO_MEMORY;
    }
    // The object is handed over to the node and the reference from its creation is then dropped.
    // If attaching fails, that same drop frees the object, so both outcomes share one path.
    const AcpiStatus status = AcpiNsAttachObject(node, created, node->type);
    AcpiUtRemoveReference(created);  // the node holds it now, or nobody does
    if (AcpiSuccess(status)) {
        *object = created;
    }
    return status;
}

bool ValidNotifyRequest(AcpiHandle device, uint32_t handler_type, AcpiNotifyHandler handler)
{
    // A null handler must not get through: GlobalListsHolding treats null as "slot is free", so
    // removing null would match empty slots and report success.
    return device != nullptr && handler != nullptr && handler_type >= ACPI_SYSTEM_NOTIFY &&
           handler_type <= ACPI_ALL_NOTIFY;
}

// The requested global lists whose handler is `handler`, as kind bits.
uint32_t GlobalListsHolding(uint32_t handler_type, AcpiNotifyHandler handler)
{
    // Asked for type 3 when only slot 1 has the handler, this returns 2. Callers compare the
    // result with the request, so a partial match is visible to them.
    uint32_t holding = 0;
    for (uint32_t list = 0; list < ACPI_NUM_NOTIFY_TYPES; list++) {
        if (Requested(handler_type, list) && AcpiGbl_GlobalNotify[list].handler == handler) {
            holding |= 1u << list;
        }
    }
    return holding;
}

// The requested lists of the object that hold `handler`, as kind bits.
uint32_t ListsHolding(AcpiOperandObject* object, uint32_t handler_type, AcpiNotifyHandler handler)
{
    // Built the same way as GlobalListsHolding, but a device list may hold several handlers, so
    // each requested list is searched.
    uint32_t holding = 0;
    for (uint32_t list = 0; list < ACPI_NUM_NOTIFY_TYPES; list++) {
        if (Requested(handler_type, list) && FindNotifyHandler(object, list, handler)) {
            holding |= 1u << list;
        }
    }
    return holding;
}

void SetGlobalLists(uint32_t handler_type, AcpiGlobalNotifyHandler entry)
{
    for (uint32_t list = 0; list < ACPI_NUM_NOTIFY_TYPES; list++) {
        if (Requested(handler_type, list)) {
            AcpiGbl_GlobalNotify[list] = entry;
        }
    }
}

// Checks a notify request and runs `action` on its device under the namespace lock.
template <typename Action>
ACPI_MUST_CHECK AcpiStatus WithNotifyDevice(AcpiHandle device, uint32_t handler_type, AcpiNotifyHandler handler, Action action)
{
    if (!ValidNotifyRequest(device, handler_type, handler)) {
        return AE_BAD_PARAMETER;
    }
    // The guard's own status is not tested here because the guard goes to
    // AcpiNsValidateHandleLocked, whose status covers the lookup.
    MutexGuard lock(ACPI_MTX_Namespace);
    AcpiNsNode* node = nullptr;
    const AcpiStatus status = AcpiNsValidateHandleLocked(lock, device, &node);
    if (AcpiFailure(status)) {
        return status;
    }
    // The lock is passed on so that a removal can release it early and wait; an installation
    // leaves it to the end of this scope.
    return action(lock, node);
}

// A handler on the root serves every device; one per list.
ACPI_MUST_CHECK AcpiStatus InstallGlobalNotify(uint32_t handler_type, AcpiNotifyHandler handler, void* context)
{
    // Searching for null asks which requested slots are free. With type 3 and slot 0 taken the
    // answer is 2, so the request is refused before either slot is written.
    if (GlobalListsHolding(handler_type, nullptr) != handler_type) {
        return AE_ALREADY_EXISTS;
    }
    SetGlobalLists(handler_type, AcpiGlobalNotifyHandler{handler, context});
    return AE_OK;
}

ACPI_MUST_CHECK AcpiStatus InstallDeviceNotify(AcpiNsNode* node, uint32_t handler_type, AcpiNotifyHandler handler, void* context)
{
    if (!CanBeNotified(node->type)) {
        return AE_TYPE;
    }
    AcpiOperandObject* object = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    // The same function once per list, whatever context it was given.
    if (object && ListsHolding(object, handler_type, handler) != 0) {
        return AE_ALREADY_EXISTS;
    }
    AcpiStatus status = GetNotifyObject(node, &object);
    if (AcpiFailure(status)) {
        return status;
    }

    // A single notify object serves all requested lists; handler_type records which ones it is on.
    AcpiOperandObject* notify = AcpiUtCreateInternalObject(ACPI_TYPE_LOCAL_NOTIFY);
    if (notify == nullptr) {
        return AE_NO_MEMORY;
    }
    notify->notify.node = node;
    notify->notify.handler_type = handler_type;
    notify->notify.handler = handler;
    notify->notify.context = context;
    bool first_list = true;
    for (uint32_t list = 0; list < ACPI_NUM_NOTIFY_TYPES; list++) {
        if (!Requested(handler_type, list)) {
            continue;
        }
        // One reference per list the handler is on.
        if (!first_list) {
            AcpiUtAddReference(notify);
        }
        first_list = false;
        // New entries go to the head, so the handler installed last comes first in the list.
        notify->notify.next[list] = object->common_notify.notify_list[list];
        object->common_notify.notify_list[list] = notify;
    }
    return AE_OK;
}

ACPI_MUST_CHECK AcpiStatus RemoveGlobalNotify(MutexGuard& lock, uint32_t handler_type, AcpiNotifyHandler handler)
{
    // All requested slots must hold this handler; otherwise none is cleared.
    if (GlobalListsHolding(handler_type, handler) != handler_type) {
        return AE_NOT_EXIST;
    }
    SetGlobalLists(handler_type, AcpiGlobalNotifyHandler{nullptr, nullptr});
    // Released before waiting, because an event still running could need the namespace mutex and
    // would then never complete.
    lock.Release();
    AcpiOsWaitEventsComplete();
    return AE_OK;
}

ACPI_MUST_CHECK AcpiStatus RemoveDeviceNotify(MutexGuard& lock, AcpiNsNode* node, uint32_t handler_type, AcpiNotifyHandler handler)
{
    if (!CanBeNotified(node->type)) {
        return AE_TYPE;
    }
    AcpiOperandObject* object = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    if (object == nullptr || !CanBeNotified(object->common.type)) {
        return AE_NOT_EXIST;
    }
    // Either every requested list gives it up or none does.
    if (ListsHolding(object, handler_type, handler) != handler_type) {
        return AE_NOT_EXIST;
    }
    // Remembers what was taken off each list until the wait is over. An entry that was on both
    // lists appears twice, once for each reference to be dropped.
    AcpiOperandObject* unlinked[ACPI_NUM_NOTIFY_TYPES] = {};
    for (uint32_t list = 0; list < ACPI_NUM_NOTIFY_TYPES; list++) {
        if (!Requested(handler_type, list)) {
            continue;
        }
        AcpiOperandObject** link = &object->common_notify.notify_list[list];
        // Needs no end-of-list test: ListsHolding has just found the handler on every requested
        // list, and the same lock is still held.
        while ((*link)->notify.handler != handler) {
            link = &(*link)->notify.next[list];
        }
        AcpiOperandObject* entry = *link;
        *link = entry->notify.next[list];
        entry->notify.next[list] = nullptr;
        // An entry installed for both kinds goes from 3 to 2 when it leaves list 0, and stays
        // installed on list 1 with its second reference.
        entry->notify.handler_type &= ~(1u << list);
        unlinked[list] = entry;
    }
    // The entries are already off the lists, so no new lookup finds them; the lock must go before
    // the wait, as in RemoveGlobalNotify.
    lock.Release();

    // A notify thread may still be calling it.
    AcpiOsWaitEventsComplete();
    // Only now can the references go, since a notify still in progress may have been using the
    // entry until the wait ended.
    for (AcpiOperandObject* entry : unlinked) {
        if (entry) {
            AcpiUtRemoveReference(entry);
        }
    }
    return AE_OK;
}

// Installs a handler of which there is only one, with its context if it takes one.
template <typename Handler>
ACPI_MUST_CHECK AcpiStatus InstallSingleHandler(Handler& slot, Handler handler, void** context_slot, void* context)
{
    if (handler == nullptr) {
        return AE_BAD_PARAMETER;
    }
    MutexGuard lock(ACPI_MTX_Events);
    if (AcpiFailure(lock.Status())) {
        return lock.Status();
    }
    // An occupied slot is never overwritten, not even by the same handler.
    if (slot) {
        return AE_ALREADY_EXISTS;
    }
    slot = handler;
    if (context_slot) {
        *context_slot = context;
    }
    return AE_OK;
}

}  // namespace

AcpiStatus AcpiInstallNotifyHandler(AcpiHandle device, uint32_t handler_type, AcpiNotifyHandler handler,
                                    void* context)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(WithNotifyDevice(device, handler_type, handler, [&](MutexGuard&, AcpiNsNode* node) {
        // The root node selects the global slots; any other node goes to the per-object lists.
        if (node == AcpiGbl_RootNode) {
            return InstallGlobalNotify(handler_type, handler, context);
        }
        return InstallDeviceNotify(node, handler_type, handler, context);
    }));
}

AcpiStatus AcpiRemoveNotifyHandler(AcpiHandle device, uint32_t handler_type, AcpiNotifyHandler handler)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(WithNotifyDevice(device, handler_type, handler, [&](MutexGuard& lock, AcpiNsNode* node) {
        // Must make the same choice as the installation, as a handler put on the root is in no
        // object's list.
        if (node == AcpiGbl_RootNode) {
            return RemoveGlobalNotify(lock, handler_type, handler);
        }
        return RemoveDeviceNotify(lock, node, handler_type, handler);
    }));
}

AcpiStatus AcpiInstallExceptionHandler(AcpiExceptionHandler handler)
{
    AcpiTraceScope trace(kThisModule);
    // This handler takes no context, so there is no context slot to fill.
    return trace.Status(InstallSingleHandler(AcpiGbl_ExceptionHandler, handler, nullptr, nullptr));
}

AcpiStatus AcpiInstallGlobalEventHandler(AcpiGblEventHandler handler, void* context)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(
        InstallSingleHandler(AcpiGbl_GlobalEventHandler, handler, &AcpiGbl_GlobalEventHandlerContext, context));
}

AcpiStatus AcpiInstallSciHandler(AcpiSciHandler address, void* context)
{
    AcpiTraceScope trace(kThisModule);
    if (AcpiGbl_ReducedHardware) {
        return trace.Status(AE_SUPPORT);
    }
    if (address == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    // The record is made before the mutex is taken, so each refusal from here on has to free it.
    auto* info = static_cast<AcpiSciHandlerInfo*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiSciHandlerInfo)));
    if (info == nullptr) {
        return trace.Status(AE_NO_MEMORY);
    }
    info->address = address;
    info->context = context;

    MutexGuard lock(ACPI_MTX_Events);
    if (AcpiFailure(lock.Status())) {
        ACPI_FREE(info);
        return trace.Status(lock.Status());
    }
    AcpiSciHandlerInfo** tail = &AcpiGbl_SciHandlerList;
    // One walk does two jobs: it looks for the same function and, if there is none, ends on the
    // null link where the record is appended. The context does not count, so a function can be
    // installed only once.
    for (; *tail; tail = &(*tail)->next) {
        if ((*tail)->address == address) {
            ACPI_FREE(info);
            return trace.Status(AE_ALREADY_EXISTS);
        }
    }
    *tail = info;
    return trace.Status(AE_OK);
}

AcpiStatus AcpiRemoveSciHandler(AcpiSciHandler address)
{
    AcpiTraceScope trace(kThisModule);
    if (AcpiGbl_ReducedHardware) {
        return trace.Status(AE_SUPPORT);
    }
    if (address == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    MutexGuard lock(ACPI_MTX_Events);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    // Keeps the address of the link so that the first entry is removed in the same way as the
    // others.
    for (AcpiSciHandlerInfo** link = &AcpiGbl_SciHandlerList; *link; link = &(*link)->next) {
        if ((*link)->address == address) {
            AcpiSciHandlerInfo* info = *link;
            *link = info->next;
            ACPI_FREE(info);
            return trace.Status(AE_OK);
        }
    }
    return trace.Status(AE_NOT_EXIST);
}

AcpiStatus AcpiInstallFixedEventHandler(uint32_t event, AcpiEventHandler handler, void* context)
{
    AcpiTraceScope trace(kThisModule);
    if (AcpiGbl_ReducedHardware) {
        return trace.Status(AE_SUPPORT);
    }
    if (event > ACPI_EVENT_MAX || handler == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    MutexGuard lock(ACPI_MTX_Events);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    AcpiFixedEventHandler& slot = AcpiGbl_FixedEventHandlers[event];
    if (slot.handler) {
        return trace.Status(AE_ALREADY_EXISTS);
    }
    // The slot is filled before the event is enabled, so an event that fires at once already finds
    // its handler.
    slot = AcpiFixedEventHandler{handler, context};
    const AcpiStatus status = AcpiEnableEvent(event, 0);
    if (AcpiFailure(status)) {
        AcpiWarning(ACPI_HERE, "Could not enable fixed event - %s (%u)", AcpiUtGetEventName(event), event);
        // Undoes the registration, so a later attempt is not refused with AE_ALREADY_EXISTS.
        slot = AcpiFixedEventHandler{nullptr, nullptr};
        return trace.Status(status);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_INIT, "Enabled fixed event %s (%X), Handler=%p\n", AcpiUtGetEventName(event), event,
                     reinterpret_cast<void*>(handler));
    return trace.Status(AE_OK);
}

AcpiStatus AcpiInstallGpeHandler(AcpiHandle gpe_device, uint32_t gpe_number, uint32_t type, AcpiGpeHandler address,
                                 void* context)
{
    AcpiTraceScope trace(kThisModule);
    // Only bits inside the trigger-type mask may be set, since type is OR-ed into the event's
    // flags further down and would otherwise change other bits there.
    if (address == nullptr || (type & ~uint32_t{ACPI_GPE_XRUPT_TYPE_MASK})) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    MutexGuard lock(ACPI_MTX_Events);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    // Allocated before the spinlock is taken, so that no allocation happens while it is held.
    auto* handler = static_cast<AcpiGpeHandlerInfo*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiGpeHandlerInfo)));
    if (handler == nullptr) {
        return trace.Status(AE_NO_MEMORY);
    }
    AcpiStatus status = AE_OK;
    {
        SpinLockGuard gpe_lock(AcpiGbl_GpeLock);
        // Looked up under the spinlock, so the state checked is the state that is then changed.
        AcpiGpeEventInfo* gpe = AcpiEvGetGpeEventInfo(gpe_device, gpe_number);
        if (gpe == nullptr) {
            status = AE_BAD_PARAMETER;
        } else if ((gpe->flags & ACPI_GPE_DISPATCH_MASK) == ACPI_GPE_DISPATCH_HANDLER) {
            status = AE_ALREADY_EXISTS;
        } else {
            handler->address = address;
            handler->context = context;
            // Keeps what the GPE did before, such as its notify list, which the handler covers but
            // does not destroy. AcpiRemoveGpeHandler puts it back, and deleting the block frees a
            // list saved here.
            handler->original_dispatch = gpe->dispatch;
            handler->original_flags = gpe->flags;
            gpe->dispatch.handler = handler;
            // Only the wake capability survives from the old flags; trigger type and dispatch kind
            // are replaced.
            gpe->flags = static_cast<uint8_t>((gpe->flags & ACPI_GPE_CAN_WAKE) | type | ACPI_GPE_DISPATCH_HANDLER);
            // The event owns the record now, and the null pointer keeps the code after the lock
            // from freeing it.
            handler = nullptr;
        }
    }
    // Only a refused installation leaves the record unused.
    if (handler) {
        ACPI_FREE(handler);
    }
    return trace.Status(status);
}

AcpiStatus AcpiRemoveGpeHandler(AcpiHandle gpe_device, uint32_t gpe_number, AcpiGpeHandler address)
{
    AcpiTraceScope trace(kThisModule);
    if (address == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    MutexGuard lock(ACPI_MTX_Events);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    AcpiGpeHandlerInfo* handler = nullptr;
    AcpiStatus status = AE_OK;
    {
        SpinLockGuard gpe_lock(AcpiGbl_GpeLock);
        AcpiGpeEventInfo* gpe = AcpiEvGetGpeEventInfo(gpe_device, gpe_number);
        if (gpe == nullptr) {
            status = AE_BAD_PARAMETER;
        } else if ((gpe->flags & ACPI_GPE_DISPATCH_MASK) != ACPI_GPE_DISPATCH_HANDLER) {
            // No handler at all gives AE_NOT_EXIST, whereas a different handler gives
            // AE_BAD_PARAMETER, so one host cannot remove another's by mistake.
            status = AE_NOT_EXIST;
        } else if (gpe->dispatch.handler->address != address) {
            status = AE_BAD_PARAMETER;
        } else {
            handler = gpe->dispatch.handler;
            gpe->dispatch = handler->original_dispatch;
            // The saved flags come back, but a wake capability gained while the handler was
            // installed is kept by OR-ing in the current bit.
            gpe->flags = static_cast<uint8_t>(handler->original_flags | (gpe->flags & ACPI_GPE_CAN_WAKE));
        }
    }
    // Only a removal that took place has a record to free.
    if (handler) {
        ACPI_FREE(handler);
    }
    return trace.Status(status);
}

AcpiStatus AcpiAcquireGlobalLock(uint16_t timeout, uint32_t* handle)
{
    AcpiTraceScope trace(kThisModule);
    if (handle == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    // The _GL_ mutex comes with the namespace; before it there is nothing to take.
    if (AcpiGbl_GlobalLockMutex == nullptr) {
        return trace.Status(AE_NOT_EXIST);
    }
    // A blocking wait gives the interpreter up and takes it back, so it must be held here.
    AcpiStatus status = AE_OK;
    {
        InterpreterLock locked;
        // The outcome is returned as it is, and the caller's handle is written only on success, so
        // after a timeout it still has its previous value.
        status = AcpiExAcquireMutexObject(timeout, AcpiGbl_GlobalLockMutex, AcpiOsGetThreadId());
        if (AcpiSuccess(status)) {
            // The owner acquiring again gets the handle it already holds.
            *handle = AcpiGbl_GlobalLockHandle;
        }
    }
    return trace.Status(status);
}

AcpiStatus AcpiReleaseGlobalLock(uint32_t handle)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{handle});
    // Handle 0 is never given out; a stale handle belongs to an earlier acquisition.
    if (handle == 0 || handle != AcpiGbl_GlobalLockHandle) {
        return trace.Status(AE_NOT_ACQUIRED);
    }
    return trace.Status(AcpiExReleaseMutexObject(AcpiGbl_GlobalLockMutex));
}

AcpiStatus AcpiGetEventStatistics(AcpiEventStatistics* statistics)
{
    if (statistics == nullptr) {
        return AE_BAD_PARAMETER;
    }
    // The running totals are copied and not reset, so subtracting two results gives the events
    // that came between the calls.
    statistics->sci_count = AcpiSciCount;
    statistics->gpe_count = AcpiGpeCount;
    for (uint32_t event = 0; event < ACPI_NUM_FIXED_EVENTS; event++) {
        statistics->fixed_event_count[event] = AcpiFixedEventCount[event];
    }
    return AE_OK;
}

void AcpiEvTerminate()
{
    // Shutting down: a handler that was never installed needs no removal.
    (void)AcpiEvRemoveGlobalLockHandler();
    // Each call unlinks the block it is given, so the head moves on until the list is empty.
    // Deletion also clears the FADT slots and any device object's reference.
    while (AcpiGbl_GpeBlockListHead) {
        (void)AcpiEvDeleteGpeBlock(AcpiGbl_GpeBlockListHead);  // refuses only a null block
    }
    while (AcpiGbl_SciHandlerList) {
        // The successor is saved first because the record holding the link is about to be freed.
        AcpiSciHandlerInfo* next = AcpiGbl_SciHandlerList->next;
        ACPI_FREE(AcpiGbl_SciHandlerList);
        AcpiGbl_SciHandlerList = next;
    }
    for (AcpiFixedEventHandler& slot : AcpiGbl_FixedEventHandlers) {
        slot = AcpiFixedEventHandler{nullptr, nullptr};
    }
    for (AcpiGlobalNotifyHandler& slot : AcpiGbl_GlobalNotify) {
        slot = AcpiGlobalNotifyHandler{nullptr, nullptr};
    }
    // Null slots let InstallSingleHandler accept new handlers if the subsystem is started again.
    AcpiGbl_GlobalEventHandler = nullptr;
    AcpiGbl_GlobalEventHandlerContext = nullptr;
    AcpiGbl_ExceptionHandler = nullptr;
    AcpiGbl_AllGpesInitialized = false;
    AcpiCurrentGpeCount = 0;
}
