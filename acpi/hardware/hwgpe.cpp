// GPE registers: one enable and one status register per eight GPEs.
#include "acpi/events/events.h"
#include "acpi/hardware/hardware.h"
#include "acpi/utilities/utilities.h"

// Enables, disables and clears general-purpose events by writing their eight-bit registers. Each
// register's enable_mask caches what was last written to the enable register, so changing one
// event starts from the cache and never reads the hardware. Status registers have no such cache:
// writing a one clears the event, and zeros leave the others alone.
ACPI_MODULE("hwgpe", ACPI_HARDWARE);

namespace {

// The GPE number must lie within the eight covered by its register. Number 0x13 in a register with
// base 0x10 gives 1 << 3 = 0x08.
uint8_t GpeBit(const AcpiGpeEventInfo* gpe_event_info)
{
    return static_cast<uint8_t>(1u << (gpe_event_info->gpe_number - gpe_event_info->register_info->base_gpe_number));
}

}  // namespace

AcpiStatus AcpiHwLowSetGpe(AcpiGpeEventInfo* gpe_event_info, uint8_t action)
{
    AcpiTraceScope trace(kThisModule);
    AcpiGpeRegisterInfo* gpe_register = gpe_event_info->register_info;
    if (gpe_register == nullptr) {
        return trace.Status(AE_NOT_EXIST);
    }
    uint8_t mask = gpe_register->enable_mask;
    switch (action) {
    case ACPI_GPE_ENABLE:
        mask |= GpeBit(gpe_event_info);
        break;
    case ACPI_GPE_DISABLE:
        mask &= static_cast<uint8_t>(~GpeBit(gpe_event_info));
        break;
    default:
        AcpiError(ACPI_HERE, "Invalid GPE Action, %u", action);
        return trace.Status(AE_BAD_PARAMETER);
    }
    const AcpiStatus status = AcpiHwWrite(mask, &gpe_register->enable_address);
    // The cache follows the hardware only after a successful write, so a failed one does not leave
    // enable_mask claiming a state that was never set.
    if (AcpiSuccess(status)) {
        gpe_register->enable_mask = mask;
    }
    return trace.Status(status);
}

AcpiStatus AcpiHwClearGpe(AcpiGpeEventInfo* gpe_event_info)
{
    AcpiTraceScope trace(kThisModule);
    AcpiGpeRegisterInfo* gpe_register = gpe_event_info->register_info;
    if (gpe_register == nullptr) {
        return trace.Status(AE_NOT_EXIST);
    }
    return trace.Status(AcpiHwWrite(GpeBit(gpe_event_info), &gpe_register->status_address));
}

AcpiStatus AcpiHwClearGpeBlock(AcpiGpeBlockInfo* gpe_block)
{
    AcpiTraceScope trace(kThisModule);
    for (uint32_t i = 0; i < gpe_block->register_count; i++) {
        AcpiGpeRegisterInfo& gpe_register = gpe_block->register_info[i];
        // Disabled before its status is cleared, so an event arriving in between cannot fire. The
        // first failure ends the loop and leaves the later registers untouched.
        AcpiStatus status = AcpiHwWrite(0x00, &gpe_register.enable_address);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
        gpe_register.enable_mask = 0;
        status = AcpiHwWrite(0xFF, &gpe_register.status_address);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    return trace.Status(AE_OK);
}
