// ACPI mode: reading the SCI_EN bit and the SMI command that switches the
// machine from legacy into ACPI mode.
#include "acpi/hardware/hardware.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

// Moves the machine from legacy into ACPI mode and reports which mode it is in. AcpiEnable asks
// AcpiHwGetMode first, has AcpiHwSetMode write the FADT's enable command to the SMI command port
// only when the answer is legacy, then polls AcpiHwGetMode until SCI_EN reads as set. The FADT
// must be loaded beforehand, since port and command values come from AcpiGbl_FADT. Reduced
// hardware counts as being in ACPI mode and gets no write.
ACPI_MODULE("hwacpi", ACPI_HARDWARE);

uint32_t AcpiGbl_OriginalMode = ACPI_SYS_MODE_UNKNOWN;

namespace {

// Polls of SCI_EN after the mode switch, one millisecond apart.
constexpr uint32_t kModeSwitchPolls = 3000;

}  // namespace

uint32_t AcpiHwGetMode()
{
    AcpiTraceScope trace(kThisModule);
    // Without an SMI command port the machine has only ACPI mode.
    if (AcpiGbl_ReducedHardware || AcpiGbl_FADT.smi_command == 0) {
        return static_cast<uint32_t>(trace.Value(ACPI_SYS_MODE_ACPI));
    }
    uint32_t sci_enabled = 0;
    if (AcpiFailure(AcpiHwReadBitRegister(ACPI_BITREG_SCI_ENABLE, &sci_enabled))) {
        // An unreadable SCI_EN counts as legacy, so AcpiEnable still attempts the switch and its
        // polling simply goes on.
        return static_cast<uint32_t>(trace.Value(ACPI_SYS_MODE_LEGACY));
    }
    return static_cast<uint32_t>(trace.Value(sci_enabled ? ACPI_SYS_MODE_ACPI : ACPI_SYS_MODE_LEGACY));
}

AcpiStatus AcpiHwSetMode(uint32_t mode)
{
    AcpiTraceScope trace(kThisModule);
    if (AcpiGbl_ReducedHardware) {
        return trace.Status(AE_OK);
    }
    const AcpiTableFadt& fadt = AcpiGbl_FADT;
    if (fadt.smi_command == 0) {
        AcpiError(ACPI_HERE, "No SMI_CMD in FADT, mode transition failed");
        return trace.Status(AE_NO_HARDWARE_RESPONSE);
    }
    const uint8_t command = mode == ACPI_SYS_MODE_ACPI ? fadt.acpi_enable : fadt.acpi_disable;
    if (command == 0) {
        AcpiError(ACPI_HERE, "No ACPI mode transition supported in this system (enable/disable both zero)");
        return trace.Status(AE_OK);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Attempting to switch to %s mode\n", mode == ACPI_SYS_MODE_ACPI ? "ACPI" : "legacy");
    const AcpiStatus status = AcpiHwWritePort(fadt.smi_command, command, 8);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not write ACPI mode change");
    }
    return trace.Status(status);
}

AcpiStatus AcpiEnable()
{
    AcpiTraceScope trace(kThisModule);
    // Must come before the mode checks: with no FADT, the smi_command they read would mean
    // nothing.
    if (AcpiGbl_FadtIndex == ACPI_UINT32_MAX) {
        return trace.Status(AE_NO_ACPI_TABLES);
    }
    if (AcpiGbl_ReducedHardware) {
        return trace.Status(AE_OK);
    }
    // Also true without an SMI command port, so that case never reaches the
    // AE_NO_HARDWARE_RESPONSE of AcpiHwSetMode.
    if (AcpiHwGetMode() == ACPI_SYS_MODE_ACPI) {
        ACPI_DEBUG_PRINT(ACPI_LV_INIT, "System is already in ACPI mode\n");
        return trace.Status(AE_OK);
    }
    const AcpiStatus status = AcpiHwSetMode(ACPI_SYS_MODE_ACPI);
    if (AcpiFailure(status)) {
        AcpiError(ACPI_HERE, "Could not transition to ACPI mode");
        return trace.Status(status);
    }
    // A successful port write only requests the switch; SCI_EN confirms it. 3000 polls with a 1000
    // microsecond stall wait about three seconds.
    for (uint32_t poll = 0; poll < kModeSwitchPolls; poll++) {
        if (AcpiHwGetMode() == ACPI_SYS_MODE_ACPI) {
            ACPI_DEBUG_PRINT(ACPI_LV_INIT, "Transition to ACPI mode successful\n");
            return trace.Status(AE_OK);
        }
        AcpiOsStall(1000);
    }
    AcpiError(ACPI_HERE, "Hardware did not enter ACPI mode");
    return trace.Status(AE_NO_HARDWARE_RESPONSE);
}
