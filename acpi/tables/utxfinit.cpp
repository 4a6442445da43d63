// Start-up stages of the subsystem: initialize, enable, initialize objects.
#include "acpi/events/events.h"
#include "acpi/hardware/hardware.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("utxfinit", ACPI_UTILITIES);

uint32_t AcpiGbl_MaxLoopIterations = 30;
uint32_t AcpiGbl_StartupFlags = 0;
bool AcpiGbl_EarlyInitialization = true;

namespace {

// One start-up step: a failure is reported with the step's text and ends the stage.
struct InitStep {
    AcpiStatus (*run)();
    const char* failure_text;
};

}  // namespace

AcpiStatus AcpiInitializeSubsystem()
{
    AcpiTraceScope trace(kThisModule);
    AcpiGbl_StartupFlags = ACPI_SUBSYSTEM_INITIALIZE;
    AcpiUtInitStackPtrTrace();

    // Placeholder: the remaining globals of the defaults table join the cache
    // creation step when the subsystems that own them land.
    static constexpr InitStep kSteps[] = {
        {AcpiOsInitialize, "During OSL initialization"},
        {AcpiUtCreateCaches, "During initialization of globals"},
        {AcpiPsInitializeCaches, "During initialization of globals"},
        {AcpiUtMutexInitialize, "During Global Mutex creation"},
        {AcpiNsRootInitialize, "During Namespace initialization"},
        {AcpiUtInitializeInterfaces, "During OSI interfaces initialization"},
    };
    for (const InitStep& step : kSteps) {
        AcpiStatus status = step.run();
        if (AcpiFailure(status)) {
            AcpiException(ACPI_HERE, status, "%s", step.failure_text);
            return trace.Status(status);
        }
    }
    return trace.Status(AE_OK);
}

AcpiStatus AcpiEnableSubsystem(uint32_t flags)
{
    AcpiTraceScope trace(kThisModule);
    AcpiGbl_EarlyInitialization = false;

    if (!(flags & ACPI_NO_ACPI_ENABLE)) {
        ACPI_DEBUG_PRINT(ACPI_LV_INIT, "[Init] Going into ACPI mode\n");
        AcpiGbl_OriginalMode = AcpiHwGetMode();
        AcpiStatus status = AcpiEnable();
        if (AcpiFailure(status)) {
            AcpiWarning(ACPI_HERE, "AcpiEnable failed");
            return trace.Status(status);
        }
    }
    if (!(flags & ACPI_NO_FACS_INIT)) {
        AcpiStatus status = AcpiTbInitializeFacs();
        if (AcpiFailure(status)) {
            AcpiWarning(ACPI_HERE, "Could not map the FACS table");
            return trace.Status(status);
        }
    }
    if (!(flags & ACPI_NO_EVENT_INIT)) {
        ACPI_DEBUG_PRINT(ACPI_LV_INIT, "[Init] Initializing ACPI events\n");
        AcpiStatus status = AcpiEvInitializeEvents();
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    if (!(flags & ACPI_NO_HANDLER_INIT)) {
        ACPI_DEBUG_PRINT(ACPI_LV_INIT, "[Init] Installing SCI/GL handlers\n");
        AcpiStatus status = AcpiEvInstallXruptHandlers();
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    return trace.Status(AE_OK);
}

AcpiStatus AcpiInitializeObjects(uint32_t /*flags*/)
{
    // Placeholder until namespace object initialization lands.
    return AE_OK;
}
