// Public GPE calls: enabling, wake setup, device blocks and the GPE index.
#include "acpi/events/events.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Backs the public calls on GPEs: counted run-time enabling, wake marking, device-owned blocks and
// a flat index over the blocks. Calls that name one GPE look it up and change it under the GPE
// spin lock, mostly through WithGpe. Run-time use is counted, and the counted calls touch hardware
// just on the first enable and the last disable. Wake use is separate: AcpiSetupGpeForWake must
// mark a GPE before AcpiSetGpeWakeMask accepts it. Block creation and index lookup hold the events
// mutex instead.
ACPI_MODULE("evxfgpe", ACPI_EVENTS);

namespace {

// Counts the bit from the register's first GPE: number 0x1B in a register that starts at 0x18 is
// bit 3, mask 0x08. A difference of 8 would be cut to 0 by the cast, so a register must not span
// more than eight GPEs.
uint8_t GpeBit(const AcpiGpeEventInfo* gpe)
{
    return static_cast<uint8_t>(1u << (gpe->gpe_number - gpe->register_info->base_gpe_number));
}

// Sets or clears the GPE's bit in one of its register's enable masks.
void SetMaskBit(uint8_t& mask, const AcpiGpeEventInfo* gpe, bool set)
{
    mask = set ? static_cast<uint8_t>(mask | GpeBit(gpe)) : static_cast<uint8_t>(mask & ~GpeBit(gpe));
}

// Runs `action` on the GPE under the GPE lock; a GPE that does not exist is refused.
template <typename Action>
ACPI_MUST_CHECK AcpiStatus WithGpe(AcpiHandle gpe_device, uint32_t gpe_number, Action action)
{
    // The guard covers lookup and action alike, so the action runs with a spin lock held and must
    // not block.
    SpinLockGuard lock(AcpiGbl_GpeLock);
    AcpiGpeEventInfo* gpe = AcpiEvGetGpeEventInfo(gpe_device, gpe_number);
    if (gpe == nullptr) {
        return AE_BAD_PARAMETER;
    }
    return action(gpe);
}

// Takes one run-time reference; two enables need two disables before the GPE goes quiet.
ACPI_MUST_CHECK AcpiStatus EnableGpe(AcpiGpeEventInfo* gpe)
{
    // Enabling a GPE that nothing would serve only invites an interrupt storm.
    if ((gpe->flags & ACPI_GPE_DISPATCH_MASK) == ACPI_GPE_DISPATCH_NONE) {
        return AE_NO_HANDLER;
    }
    // Refused at 255, since a wrap to 0 would make the next enable treat a live GPE as unused.
    if (gpe->runtime_count == UINT8_MAX) {
        return AE_LIMIT;
    }
    if (gpe->runtime_count++ != 0) {
        return AE_OK;
    }
    SetMaskBit(gpe->register_info->enable_for_run, gpe, true);
    // Status left from while the GPE was off is cleared first, or it would fire as soon as the
    // enable goes in.
    AcpiStatus status = AcpiHwClearGpe(gpe);
    if (AcpiSuccess(status)) {
        status = AcpiHwLowSetGpe(gpe, ACPI_GPE_ENABLE);
    }
    // Count and mask go back together, so the next enable is a first one again and retries the
    // hardware.
    if (AcpiFailure(status)) {
        gpe->runtime_count--;
        SetMaskBit(gpe->register_info->enable_for_run, gpe, false);
    }
    return status;
}

// Gives back one reference and masks the GPE on the last. A count already at 0 is refused, which
// keeps it from wrapping; if the hardware write fails, the caller still holds its reference.
ACPI_MUST_CHECK AcpiStatus DisableGpe(AcpiGpeEventInfo* gpe)
{
    if (gpe->runtime_count == 0) {
        return AE_LIMIT;
    }
    if (--gpe->runtime_count != 0) {
        return AE_OK;
    }
    SetMaskBit(gpe->register_info->enable_for_run, gpe, false);
    const AcpiStatus status = AcpiHwLowSetGpe(gpe, ACPI_GPE_DISABLE);
    if (AcpiFailure(status)) {
        gpe->runtime_count++;
        SetMaskBit(gpe->register_info->enable_for_run, gpe, true);
    }
    return status;
}

// Changes just the register's wake mask in memory; this step writes no hardware and leaves the
// run-time count as it is.
ACPI_MUST_CHECK AcpiStatus SetWakeMask(AcpiGpeEventInfo* gpe, uint8_t action)
{
    if (!(gpe->flags & ACPI_GPE_CAN_WAKE)) {
        return AE_TYPE;
    }
    if (action != ACPI_GPE_ENABLE && action != ACPI_GPE_DISABLE) {
        return AE_BAD_PARAMETER;
    }
    SetMaskBit(gpe->register_info->enable_for_wake, gpe, action == ACPI_GPE_ENABLE);
    return AE_OK;
}

}  // namespace

AcpiStatus AcpiEnableGpe(AcpiHandle gpe_device, uint32_t gpe_number)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(WithGpe(gpe_device, gpe_number, EnableGpe));
}

AcpiStatus AcpiDisableGpe(AcpiHandle gpe_device, uint32_t gpe_number)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(WithGpe(gpe_device, gpe_number, DisableGpe));
}

// Bypasses the run-time count and mask. A GPE with count 1 that is turned off here stays off
// through the next AcpiEnableGpe, which merely raises the count to 2.
AcpiStatus AcpiSetGpe(AcpiHandle gpe_device, uint32_t gpe_number, uint8_t action)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(
        WithGpe(gpe_device, gpe_number, [action](AcpiGpeEventInfo* gpe) { return AcpiHwLowSetGpe(gpe, action); }));
}

AcpiStatus AcpiSetupGpeForWake(AcpiHandle wake_device, AcpiHandle gpe_device, uint32_t gpe_number)
{
    AcpiTraceScope trace(kThisModule);
    if (wake_device == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    AcpiNsNode* wake_node = AcpiNsValidateHandle(wake_device);
    if (wake_node == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    // Only a device can be told that it woke the machine; the root just marks the GPE.
    AcpiGpeNotifyInfo* notify = nullptr;
    if (wake_node != AcpiGbl_RootNode && wake_node->type == ACPI_TYPE_DEVICE) {
        // Allocated before the spin lock is taken, where blocking is allowed; it may turn out not
        // to be needed.
        notify = static_cast<AcpiGpeNotifyInfo*>(ACPI_ALLOCATE_ZEROED(sizeof(AcpiGpeNotifyInfo)));
        if (notify == nullptr) {
            return trace.Status(AE_NO_MEMORY);
        }
        notify->device_node = wake_node;
    }

    AcpiStatus status = AE_OK;
    {
        SpinLockGuard lock(AcpiGbl_GpeLock);
        AcpiGpeEventInfo* gpe = AcpiEvGetGpeEventInfo(gpe_device, gpe_number);
        if (gpe == nullptr) {
            status = AE_BAD_PARAMETER;
        } else {
            const uint8_t dispatch = gpe->flags & ACPI_GPE_DISPATCH_MASK;
            if (notify && dispatch == ACPI_GPE_DISPATCH_NONE) {
                gpe->dispatch.notify_list = notify;
                gpe->flags = static_cast<uint8_t>((gpe->flags & ~ACPI_GPE_DISPATCH_MASK) | ACPI_GPE_DISPATCH_NOTIFY);
                // The GPE owns the entry now; clearing the pointer keeps the cleanup below from
                // freeing it.
                notify = nullptr;
            } else if (notify && dispatch == ACPI_GPE_DISPATCH_NOTIFY) {
                bool listed = false;
                for (AcpiGpeNotifyInfo* entry = gpe->dispatch.notify_list; entry; entry = entry->next) {
                    listed = listed || entry->device_node == wake_node;
                }
                if (!listed) {
                    notify->next = gpe->dispatch.notify_list;
                    gpe->dispatch.notify_list = notify;
                    notify = nullptr;
                }
            }
            // GPEs served by a method or handler get here too: they keep their dispatch and gain
            // just the wake flag.
            gpe->flags |= ACPI_GPE_CAN_WAKE;
        }
    }
    if (notify) {
        ACPI_FREE(notify);
    }
    return trace.Status(status);
}

AcpiStatus AcpiSetGpeWakeMask(AcpiHandle gpe_device, uint32_t gpe_number, uint8_t action)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(
        WithGpe(gpe_device, gpe_number, [action](AcpiGpeEventInfo* gpe) { return SetWakeMask(gpe, action); }));
}

AcpiStatus AcpiGetGpeDevice(uint32_t index, AcpiHandle* gpe_device)
{
    AcpiTraceScope trace(kThisModule);
    if (gpe_device == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    MutexGuard lock(ACPI_MTX_Events);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    if (index >= AcpiCurrentGpeCount) {
        return trace.Status(AE_NOT_EXIST);
    }
    // With blocks of 16 and 32 GPEs, index 20 passes the first block, becomes 4 and lands in the
    // second.
    for (AcpiGpeBlockInfo* block = AcpiGbl_GpeBlockListHead; block; block = block->next) {
        if (index < block->gpe_count) {
            *gpe_device = block->node;
            return trace.Status(AE_OK);
        }
        index -= block->gpe_count;
    }
    return trace.Status(AE_NOT_EXIST);
}

AcpiStatus AcpiInstallGpeBlock(AcpiHandle gpe_device, const AcpiGenericAddress* gpe_block_address,
                               uint32_t register_count, uint32_t interrupt_number)
{
    AcpiTraceScope trace(kThisModule);
    if (gpe_device == nullptr || gpe_block_address == nullptr || register_count == 0) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    // Namespace before events: code that needs both mutexes must take them in this order to avoid
    // deadlock.
    MutexGuard namespace_lock(ACPI_MTX_Namespace);
    if (AcpiFailure(namespace_lock.Status())) {
        return trace.Status(namespace_lock.Status());
    }
    AcpiNsNode* node = AcpiNsValidateHandle(gpe_device);
    if (node == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (node->type != ACPI_TYPE_DEVICE) {
        return trace.Status(AE_TYPE);
    }
    auto* object = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
    if (object && object->device.gpe_block) {
        return trace.Status(AE_ALREADY_EXISTS);
    }
    if (object == nullptr) {
        object = AcpiUtCreateInternalObject(ACPI_TYPE_DEVICE);
        if (object == nullptr) {
            return trace.Status(AE_NO_MEMORY);
        }
        const AcpiStatus status = AcpiNsAttachObject(node, object, ACPI_TYPE_DEVICE);
        AcpiUtRemoveReference(object);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    MutexGuard events_lock(ACPI_MTX_Events);
    if (AcpiFailure(events_lock.Status())) {
        return trace.Status(events_lock.Status());
    }
    AcpiGpeBlockInfo* block = nullptr;
    const AcpiStatus status = AcpiEvCreateGpeBlock(node, gpe_block_address->address, gpe_block_address->space_id,
                                                   register_count, 0, interrupt_number, &block);
    // Recorded just on success, so a failed attempt does not leave the device looking as if it had
    // a block.
    if (AcpiSuccess(status)) {
        object->device.gpe_block = block;
    }
    return trace.Status(status);
}

AcpiStatus AcpiUpdateAllGpes()
{
    AcpiTraceScope trace(kThisModule);
    MutexGuard lock(ACPI_MTX_Events);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    // _Lxx/_Exx methods are not bound to their GPEs: no SCI reaches this
    // host, so no GPE ever dispatches and nothing would run them.
    AcpiGbl_AllGpesInitialized = true;
    return trace.Status(AE_OK);
}
