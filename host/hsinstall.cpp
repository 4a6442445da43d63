// Installation of the simulated region handler: over the library defaults
// at the root early, for the host-only spaces late, and on the embedded
// controllers and the first PCI Express root bridge.
#include <initializer_list>

#include "acpi/evaluate/evaluate.h"
#include "acpi/executer/executer.h"
#include "acpi/include/module.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"

ACPI_MODULE("hsinstall", ACPI_TOOLS);

namespace {

// Spaces the library has default handlers for; ours replace them.
constexpr uint8_t kDefaultSpaceIdList[] = {
    ACPI_ADR_SPACE_SYSTEM_MEMORY,
    ACPI_ADR_SPACE_SYSTEM_IO,
    ACPI_ADR_SPACE_PCI_CONFIG,
    ACPI_ADR_SPACE_EC,
};

// Spaces only the host serves, including one fixed-hardware and two user-defined ones.
constexpr uint8_t kSpaceIdList[] = {
    ACPI_ADR_SPACE_SMBUS,
    ACPI_ADR_SPACE_CMOS,
    ACPI_ADR_SPACE_PCI_BAR_TARGET,
    ACPI_ADR_SPACE_IPMI,
    ACPI_ADR_SPACE_GPIO,
    ACPI_ADR_SPACE_GSBUS,
    ACPI_ADR_SPACE_PLATFORM_COMM,
    ACPI_ADR_SPACE_FIXED_HARDWARE,
    0x80,
    0xE4,
};

constexpr const char kEcHardwareId[] = "PNP0C09";
constexpr const char kPciExpressHardwareId[] = "PNP0A08";

ACPI_MUST_CHECK AcpiStatus InstallHandler(AcpiHandle device, uint8_t space_id)
{
    return AcpiInstallAddressSpaceHandler(device, space_id, HsRegionHandler, HsRegionInit, &HsMyContext);
}

// Installs at the root; a failure is reported with the space's name.
ACPI_MUST_CHECK AcpiStatus InstallAtRoot(uint8_t space_id)
{
    const AcpiStatus status = InstallHandler(AcpiGbl_RootNode, space_id);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not install an OpRegion handler for %s space(%u)",
                      AcpiUtGetRegionName(space_id), space_id);
    }
    return status;
}

// Every embedded controller gets its own EmbeddedControl handler; the first failure ends the walk.
ACPI_MUST_CHECK AcpiStatus InstallEcHandler(AcpiHandle device, uint32_t /*nesting_level*/, void* /*context*/,
                            void** /*return_value*/)
{
    const AcpiStatus status = InstallHandler(device, ACPI_ADR_SPACE_EC);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not install an OpRegion handler for EC device (%p)", device);
        return AE_CTRL_TERMINATE;
    }
    return AE_OK;
}

// Only the first PCI Express root bridge gets SystemIO and SystemMemory handlers of its own.
ACPI_MUST_CHECK AcpiStatus InstallPciHandlers(AcpiHandle device, uint32_t /*nesting_level*/, void* /*context*/,
                              void** /*return_value*/)
{
    for (uint8_t space_id : {ACPI_ADR_SPACE_SYSTEM_IO, ACPI_ADR_SPACE_SYSTEM_MEMORY}) {
        const AcpiStatus status = InstallHandler(device, space_id);
        if (AcpiFailure(status)) {
            AcpiException(ACPI_HERE, status, "Could not install an OpRegion handler for PCI device (%p)", device);
        }
    }
    return AE_CTRL_TERMINATE;
}

void WalkDevices(const char* hardware_id, AcpiWalkCallback callback)
{
    const AcpiStatus status = AcpiGetDevices(hardware_id, callback, nullptr, nullptr);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not walk the %s devices", hardware_id);
    }
}

}  // namespace

// Early: takes over the spaces the library would serve itself; a failing space does not stop the others.
void HsOverrideRegionHandlers()
{
    for (uint8_t space_id : kDefaultSpaceIdList) {
        (void)InstallAtRoot(space_id);
    }
}

// Late: the host-only spaces, in list order, up to the first failure.
void HsInstallRegionHandlers()
{
    for (uint8_t space_id : kSpaceIdList) {
        if (AcpiFailure(InstallAtRoot(space_id))) {
            return;
        }
    }
}

// Device-scoped handlers, so regions below these devices never fall through to a library default.
void HsInstallDeviceHandlers()
{
    WalkDevices(kEcHardwareId, InstallEcHandler);
    WalkDevices(kPciExpressHardwareId, InstallPciHandlers);
}
