// Event initialization: the five fixed events, the FADT's GPE blocks and
// the SCI interrupt handler.
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
#include "acpi/hardware/hardware.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

// Silences the fixed events, gets the GPE blocks built, and connects the SCI to the host's
// handlers. AcpiEvInitializeEvents does the first two in that order and stops at the first
// failure, while AcpiEvInstallXruptHandlers hands SciDispatch to the OS layer and then sets up the
// Global Lock handler. AcpiEnableEvent turns on one fixed event later, when a host asks for it.
// The event number is the common index of AcpiGbl_FixedEventInfo and AcpiGbl_FixedEventHandlers.
ACPI_MODULE("evevent", ACPI_EVENTS);

// ORDER: ACPI_EVENT_* numbers.
const AcpiFixedEventInfo AcpiGbl_FixedEventInfo[ACPI_NUM_FIXED_EVENTS] = {
    {ACPI_BITREG_TIMER_STATUS, ACPI_BITREG_TIMER_ENABLE, 0x0001, 0x0001},                // PM_Timer
    {ACPI_BITREG_GLOBAL_LOCK_STATUS, ACPI_BITREG_GLOBAL_LOCK_ENABLE, 0x0020, 0x0020},    // GlobalLock
    {ACPI_BITREG_POWER_BUTTON_STATUS, ACPI_BITREG_POWER_BUTTON_ENABLE, 0x0100, 0x0100},  // PowerButton
    {ACPI_BITREG_SLEEP_BUTTON_STATUS, ACPI_BITREG_SLEEP_BUTTON_ENABLE, 0x0200, 0x0200},  // SleepButton
    {ACPI_BITREG_RT_CLOCK_STATUS, ACPI_BITREG_RT_CLOCK_ENABLE, 0x0400, 0x0400},          // RealTimeClock
};

AcpiFixedEventHandler AcpiGbl_FixedEventHandlers[ACPI_NUM_FIXED_EVENTS] = {};

namespace {

// Clears every fixed-event handler and disables every fixed event.
ACPI_MUST_CHECK AcpiStatus FixedEventInitialize()
{
    // Stops at the first register write that fails, so later events keep the handler and enable
    // bit they had.
    for (uint32_t event = 0; event < ACPI_NUM_FIXED_EVENTS; event++) {
        AcpiGbl_FixedEventHandlers[event] = AcpiFixedEventHandler{nullptr, nullptr};
        const AcpiStatus status = AcpiHwWriteBitRegister(AcpiGbl_FixedEventInfo[event].enable_register_id, 0);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AE_OK;
}

// The SCI as the OS layer would deliver it: every host SCI handler runs.
uint32_t SciDispatch(void*)
{
    // Counts every delivery, whether or not a handler claims it.
    AcpiSciCount++;
    uint32_t handled = ACPI_INTERRUPT_NOT_HANDLED;
    for (AcpiSciHandlerInfo* info = AcpiGbl_SciHandlerList; info; info = info->next) {
        // The answers are OR-ed, so one claim is enough to report the interrupt as handled, and
        // the handlers after it in the list still run.
        handled |= info->address(info->context);
    }
    return handled;
}

}  // namespace

AcpiStatus AcpiEvInitializeEvents()
{
    AcpiTraceScope trace(kThisModule);
    // Reduced hardware has no SCI, fixed events or GPE blocks, so having nothing to set up counts
    // as success here, whereas AcpiEnableEvent answers AE_SUPPORT.
    if (AcpiGbl_ReducedHardware) {
        return trace.Status(AE_OK);
    }
    AcpiStatus status = FixedEventInitialize();
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Unable to initialize fixed events");
        return trace.Status(status);
    }
    status = AcpiEvGpeInitialize();
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Unable to initialize general purpose events");
        return trace.Status(status);
    }
    return trace.Status(AE_OK);
}

AcpiStatus AcpiEvInstallXruptHandlers()
{
    AcpiTraceScope trace(kThisModule);
    if (AcpiGbl_ReducedHardware) {
        return trace.Status(AE_OK);
    }
    AcpiStatus status = AcpiOsInstallInterruptHandler(AcpiGbl_FADT.sci_interrupt, SciDispatch, nullptr);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Unable to install System Control Interrupt handler");
        return trace.Status(status);
    }
    status = AcpiEvInitGlobalLockHandler();
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Unable to initialize Global Lock handler");
        return trace.Status(status);
    }
    return trace.Status(AE_OK);
}

AcpiStatus AcpiEnableEvent(uint32_t event, uint32_t /*flags*/)
{
    AcpiTraceScope trace(kThisModule);
    if (AcpiGbl_ReducedHardware) {
        return trace.Status(AE_SUPPORT);
    }
    // ACPI_EVENT_MAX is itself a valid number, hence the strict comparison. The check has to stay
    // ahead of the table lookup, which uses event as an index.
    if (event > ACPI_EVENT_MAX) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    const uint8_t enable_id = AcpiGbl_FixedEventInfo[event].enable_register_id;
    AcpiStatus status = AcpiHwWriteBitRegister(enable_id, 1);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // A write that succeeds does not prove that the event is on, so the bit is read back and
    // anything but 1 is reported as hardware that did not respond.
    uint32_t value = 0;
    status = AcpiHwReadBitRegister(enable_id, &value);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    if (value != 1) {
        AcpiError(ACPI_HERE, "Could not enable %s event", AcpiUtGetEventName(event));
        return trace.Status(AE_NO_HARDWARE_RESPONSE);
    }
    return trace.Status(AE_OK);
}
