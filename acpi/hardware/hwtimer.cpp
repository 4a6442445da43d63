// The PM timer of the FADT: resolution, current count and elapsed time.
#include "acpi/hardware/hardware.h"
#include "acpi/utilities/utilities.h"

// Reads the free-running PM timer and turns two readings into elapsed time. A caller takes two
// counts with AcpiGetTimer and passes them to AcpiGetTimerDuration, which allows for the counter
// wrapping at 24 or 32 bits. All three public calls return AE_SUPPORT if the FADT gives no timer
// address.
ACPI_MODULE("hwtimer", ACPI_HARDWARE);

namespace {

bool HasTimer()
{
    return AcpiGbl_FADT.x_pm_timer_block.address != 0;
}

}  // namespace

uint32_t AcpiHwGetTimerBits()
{
    return (AcpiGbl_FADT.flags & ACPI_FADT_32BIT_TIMER) ? 32 : 24;
}

AcpiStatus AcpiGetTimerResolution(uint32_t* resolution)
{
    AcpiTraceScope trace(kThisModule);
    if (resolution == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (!HasTimer()) {
        return trace.Status(AE_SUPPORT);
    }
    *resolution = AcpiHwGetTimerBits();
    return trace.Status(AE_OK);
}

AcpiStatus AcpiGetTimer(uint32_t* ticks)
{
    AcpiTraceScope trace(kThisModule);
    if (ticks == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (!HasTimer()) {
        return trace.Status(AE_SUPPORT);
    }
    uint64_t value = 0;
    const AcpiStatus status = AcpiHwRead(&value, &AcpiGbl_FADT.x_pm_timer_block);
    if (AcpiSuccess(status)) {
        *ticks = static_cast<uint32_t>(value) & (AcpiHwGetTimerBits() == 32 ? 0xFFFFFFFFu : 0x00FFFFFFu);
    }
    return trace.Status(status);
}

AcpiStatus AcpiGetTimerDuration(uint32_t start_ticks, uint32_t end_ticks, uint32_t* time_elapsed)
{
    AcpiTraceScope trace(kThisModule);
    if (time_elapsed == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    if (!HasTimer()) {
        return trace.Status(AE_SUPPORT);
    }
    const uint64_t modulus = uint64_t{1} << AcpiHwGetTimerBits();
    const uint64_t start = start_ticks % modulus;
    const uint64_t end = end_ticks % modulus;
    // Handles a single wrap: with 24 bits, start 0xFFFFF0 and end 0x10 give 0x20 ticks. Further
    // full turns cannot be seen, so the interval must be shorter than one period of the counter.
    const uint64_t delta = end >= start ? end - start : modulus - start + end;
    *time_elapsed = static_cast<uint32_t>(delta * 1000000 / ACPI_PM_TIMER_FREQUENCY);
    return trace.Status(AE_OK);
}
