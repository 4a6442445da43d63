// Start-up stages of the subsystem: initialize, enable, initialize objects.
#include "acpi/include/osl.h"
#include "acpi/tables/tables.h"

uint32_t AcpiGbl_MaxLoopIterations = 30;

AcpiStatus AcpiInitializeSubsystem()
{
    // Placeholder until subsystem initialization lands: only the OS layer is brought up.
    return AcpiOsInitialize();
}

AcpiStatus AcpiEnableSubsystem(uint32_t /*flags*/)
{
    // Placeholder until events and hardware initialization land.
    return AE_OK;
}

AcpiStatus AcpiInitializeObjects(uint32_t /*flags*/)
{
    // Placeholder until namespace object initialization lands.
    return AE_OK;
}
