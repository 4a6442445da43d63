// The interpreter lock, waits that give it up, Event, Sleep and Stall,
// Notify queued to a new thread, and Fatal.
#include <vector>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/walkstate.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Gives AML its waiting, timing and notification services on top of the host's OS layer. A
// contended semaphore wait or a Sleep gives up the interpreter lock while it blocks and takes it
// back before returning, so callers must hold that lock. Events and AML mutexes share the same
// semaphore wait. A Notify is split in two: one half checks the node and queues a request that
// holds it, the other runs later, calls the handlers and releases both.
ACPI_MODULE("exsystem", ACPI_EXECUTER);

namespace {

// Longest Sleep honoured; firmware asking for more gets this.
constexpr uint64_t kMaxSleepMilliseconds = 2000;
// Longest Stall: a busy wait must stay short.
constexpr uint32_t kMaxStallMicroseconds = 255;
// Event semaphores count every Signal.
constexpr uint32_t kNoUnitLimit = ACPI_UINT32_MAX;

// A missing time object means wait without limit. Larger requests are capped before the cast
// because the result has 16 bits: 0x10005 would otherwise be cut to a wait of 5.
uint16_t TimeoutOf(const AcpiOperandObject* time_desc)
{
    if (!time_desc) {
        return ACPI_WAIT_FOREVER;
    }
    const uint64_t requested = time_desc->integer.value;
    return static_cast<uint16_t>(requested > ACPI_WAIT_FOREVER ? ACPI_WAIT_FOREVER : requested);
}

}  // namespace

// The interpreter mutex comes first and the namespace mutex second. Code that needs both must keep
// this order, since two threads taking them in opposite orders could each wait for the other.
void AcpiExEnterInterpreter()
{
    AcpiTraceScope trace(kThisModule);
    AcpiStatus status = AcpiUtAcquireMutex(ACPI_MTX_Interpreter);
    if (AcpiFailure(status)) {
        AcpiError(ACPI_HERE, "Could not acquire AML Interpreter mutex");
    }
    status = AcpiUtAcquireMutex(ACPI_MTX_Namespace);
    if (AcpiFailure(status)) {
        AcpiError(ACPI_HERE, "Could not acquire AML Namespace mutex");
    }
}

void AcpiExExitInterpreter()
{
    AcpiTraceScope trace(kThisModule);
    AcpiStatus status = AcpiUtReleaseMutex(ACPI_MTX_Namespace);
    if (AcpiFailure(status)) {
        AcpiError(ACPI_HERE, "Could not release AML Namespace mutex");
    }
    status = AcpiUtReleaseMutex(ACPI_MTX_Interpreter);
    if (AcpiFailure(status)) {
        AcpiError(ACPI_HERE, "Could not release AML Interpreter mutex");
    }
}

AcpiStatus AcpiExSystemWaitSemaphore(AcpiSemaphore semaphore, uint16_t timeout)
{
    AcpiTraceScope trace(kThisModule);
    // The first try doesn't block, so a free semaphore is taken without giving up the lock. Only
    // AE_TIME, meaning no unit was available, leads to the blocking wait; success and other errors
    // return at once.
    AcpiStatus status = AcpiOsWaitSemaphore(semaphore, 1, ACPI_DO_NOT_WAIT);
    if (status != AE_TIME) {
        return trace.Status(status);
    }
    // Blocking: let other threads run AML meanwhile.
    {
        // Lasts to the end of this block. Other threads may change the namespace meanwhile, so a
        // caller must not rely on what it looked up before the call.
        InterpreterUnlock unlocked;
        status = AcpiOsWaitSemaphore(semaphore, 1, timeout);
        ACPI_DEBUG_PRINT(ACPI_LV_EXEC, "*** Thread awake after blocking, %s\n", AcpiFormatException(status));
    }
    return trace.Status(status);
}

AcpiStatus AcpiExSystemWaitMutex(AcpiMutex mutex, uint16_t timeout)
{
    // AML mutexes are semaphores of one unit on this host.
    return AcpiExSystemWaitSemaphore(mutex, timeout);
}

AcpiStatus AcpiExSystemDoStall(uint32_t microseconds)
{
    AcpiTraceScope trace(kThisModule);
    // The limit itself is allowed: 255 stalls, 256 is refused. Unlike a long Sleep, a long Stall
    // fails instead of being shortened, and the interpreter lock is kept throughout.
    if (microseconds > kMaxStallMicroseconds) {
        AcpiError(ACPI_HERE, "Time parameter is too large (%u)", microseconds);
        return trace.Status(AE_AML_OPERAND_VALUE);
    }
    AcpiOsStall(microseconds);
    return trace.Status(AE_OK);
}

AcpiStatus AcpiExSystemDoSleep(uint64_t milliseconds)
{
    AcpiTraceScope trace(kThisModule);
    {
        InterpreterUnlock unlocked;
        AcpiOsSleep(milliseconds > kMaxSleepMilliseconds ? kMaxSleepMilliseconds : milliseconds);
    }
    return trace.Status(AE_OK);
}

AcpiStatus AcpiExSystemSignalEvent(AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule);
    if (!obj_desc) {
        return trace.Status(AE_OK);
    }
    return trace.Status(AcpiOsSignalSemaphore(obj_desc->event.os_semaphore, 1));
}

AcpiStatus AcpiExSystemWaitEvent(AcpiOperandObject* time_desc, AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule);
    if (!obj_desc) {
        return trace.Status(AE_OK);
    }
    return trace.Status(AcpiExSystemWaitSemaphore(obj_desc->event.os_semaphore, TimeoutOf(time_desc)));
}

AcpiStatus AcpiExSystemResetEvent(AcpiOperandObject* obj_desc)
{
    AcpiTraceScope trace(kThisModule);
    if (!obj_desc) {
        return trace.Status(AE_OK);
    }
    // A fresh semaphore drops every pending signal; keep the old one if that fails.
    AcpiSemaphore semaphore = nullptr;
    // Created with no units, so after a reset with three signals pending the next Wait blocks
    // until a new Signal.
    const AcpiStatus status = AcpiOsCreateSemaphore(kNoUnitLimit, 0, &semaphore);
    if (AcpiSuccess(status)) {
        (void)AcpiOsDeleteSemaphore(obj_desc->event.os_semaphore);  // a live semaphore always goes
        obj_desc->event.os_semaphore = semaphore;
    }
    return trace.Status(status);
}

bool AcpiEvIsNotifyObject(AcpiNsNode* node)
{
    switch (node->type) {
    case ACPI_TYPE_DEVICE:
    case ACPI_TYPE_PROCESSOR:
    case ACPI_TYPE_THERMAL:
        return true;
    default:
        return false;
    }
}

// Owns the request built by AcpiEvQueueNotifyRequest and the hold on its node. Both are released
// at the end even when the lock can't be taken or the node is gone; the call list is then just
// empty.
void AcpiEvNotifyDispatch(void* context)
{
    auto* info = static_cast<AcpiGenericState*>(context);
    AcpiNotifyInfo& notify = info->notify;
    AcpiNsNode* const node = notify.node;
    const uint32_t value = notify.value;
    const uint32_t list = notify.handler_list_id;

    // The handlers are taken as they are now, and only if AML has not
    // deleted the node (or its object, which carries them) since the queueing.
    struct Call {
        AcpiNotifyHandler handler;
        void* context;
    };
    std::vector<Call> calls;
    {
        MutexGuard lock(ACPI_MTX_Namespace);
        if (AcpiSuccess(lock.Status()) && !AcpiNsHeldNodeGone(node)) {
            // The request points to the global slot, not to a copy of it, so a handler removed
            // since the queueing is skipped. It runs ahead of the object's own handlers.
            if (auto* global = static_cast<AcpiGlobalNotifyHandler*>(notify.global); global && global->handler) {
                calls.push_back({global->handler, global->context});
            }
            if (auto* obj_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node))) {
                for (AcpiOperandObject* handler = obj_desc->common_notify.notify_list[list]; handler;
                     handler = handler->notify.next[list]) {
                    calls.push_back({handler->notify.handler, handler->notify.context});
                }
            }
        }
    }
    // Called after the namespace mutex is released, so a handler can take that mutex itself, for
    // example to evaluate a method, without deadlocking.
    for (const Call& call : calls) {
        call.handler(node, value, call.context);
    }
    AcpiNsReleaseNode(node);
    AcpiUtDeleteGenericState(info);
}

AcpiStatus AcpiEvQueueNotifyRequest(AcpiNsNode* node, uint32_t notify_value)
{
    AcpiTraceScope trace(kThisModule);
    if (!AcpiEvIsNotifyObject(node)) {
        return trace.Status(AE_TYPE);
    }

    // Values up to 0x7F use list 0, and 0x80 upwards list 1. The same index picks the global slot,
    // the object's list and the link between its handlers.
    const uint32_t list = notify_value <= 0x7F ? 0 : 1;
    AcpiGlobalNotifyHandler* global = &AcpiGbl_GlobalNotify[list];
    if (!global->handler) {
        global = nullptr;
    }
    AcpiOperandObject* handler_head = nullptr;
    if (auto* obj_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node))) {
        handler_head = obj_desc->common_notify.notify_list[list];
    }
    if (!global && !handler_head) {
        ACPI_DEBUG_PRINT(ACPI_LV_INFO, "No notify handler for Notify, ignoring (%4.4s, %X) node %p\n",
                         AcpiUtGetNodeName(node), notify_value, static_cast<void*>(node));
        return trace.Status(AE_OK);
    }
    // A method's own node is deleted when the method returns, before the
    // notify thread could look at it.
    if (node->flags & ANOBJ_TEMPORARY) {
        ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Notify on a method's temporary node, ignoring (%4.4s, %X) node %p\n",
                         AcpiUtGetNodeName(node), notify_value, static_cast<void*>(node));
        return trace.Status(AE_OK);
    }

    AcpiGenericState* info = AcpiUtCreateGenericState();
    if (!info) {
        return trace.Status(AE_NO_MEMORY);
    }
    info->common.descriptor_type = ACPI_DESC_TYPE_STATE_NOTIFY;
    info->notify.node = node;
    info->notify.value = static_cast<uint16_t>(notify_value);
    info->notify.handler_list_id = static_cast<uint8_t>(list);
    info->notify.global = global;

    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Dispatching Notify on [%4.4s] (%s) Value 0x%2.2X (%s) Node %p\n",
                     AcpiUtGetNodeName(node), AcpiUtGetTypeName(node->type), notify_value,
                     AcpiUtGetNotifyName(notify_value, ACPI_TYPE_ANY), static_cast<void*>(node));

    // Must come before queueing, because the new thread may run and drop the hold before
    // AcpiOsExecute returns. After a successful call, info belongs to that thread and must not be
    // touched here.
    AcpiNsHoldNode(node);
    const AcpiStatus status = AcpiOsExecute(OSL_NOTIFY_HANDLER, AcpiEvNotifyDispatch, info);
    if (AcpiFailure(status)) {
        AcpiNsReleaseNode(node);
        AcpiUtDeleteGenericState(info);
    }
    return trace.Status(status);
}

AcpiStatus AcpiExFatal(uint32_t type, uint32_t code, uint32_t argument)
{
    AcpiTraceScope trace(kThisModule);
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "FatalOp: Type %X Code %X Arg %X <<<<<<<<<<<<<<<<<<<<<<<<<<<<<<<\n", type, code,
                     argument);
    auto* fatal = static_cast<AcpiSignalFatalInfo*>(ACPI_ALLOCATE(sizeof(AcpiSignalFatalInfo)));
    if (fatal) {
        fatal->type = type;
        fatal->code = code;
        fatal->argument = argument;
    }
    // The signal is sent even when the allocation failed, with a null pointer for the details. The
    // block is freed right after, so a host that needs them later must copy them.
    const AcpiStatus status = AcpiOsSignal(ACPI_SIGNAL_FATAL, fatal);
    if (fatal) {
        ACPI_FREE(fatal);
    }
    return trace.Status(status);
}
