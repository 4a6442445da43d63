// Start-up stages of the subsystem: initialize, enable, initialize objects.
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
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
bool AcpiGbl_NamespaceInitialized = false;
bool AcpiGbl_EnableAmlDebugObject = false;
bool AcpiGbl_DisplayDebugTimer = false;
bool AcpiGbl_DisableAutoRepair = false;
bool AcpiGbl_DoNotUseXsdt = false;
bool AcpiGbl_CopyDsdtLocally = false;
bool AcpiGbl_DisableSsdtTableInstall = false;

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

// Loads the DSDT and the SSDTs into the namespace, then completes the
// objects whose arguments were deferred.  A failed table load is reported
// but does not stop object initialization.
AcpiStatus AcpiLoadTables()
{
    AcpiTraceScope trace(kThisModule);

    // A space the host already serves keeps the host's handler.
    AcpiStatus status = AcpiEvInstallRegionHandlers();
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "During Region initialization");
        return trace.Status(status);
    }

    status = AcpiTbLoadNamespace();
    if (AcpiFailure(status) && status != AE_CTRL_TERMINATE) {
        AcpiException(ACPI_HERE, status, "While loading namespace from ACPI tables");
    }

    status = AcpiNsInitializeObjects();
    if (AcpiSuccess(status)) {
        AcpiGbl_NamespaceInitialized = true;
    }
    return trace.Status(status);
}

// Runs device and region initialization as far as the flags allow, then
// gives the object caches' free records back (the namespace cache keeps its nodes).
AcpiStatus AcpiInitializeObjects(uint32_t flags)
{
    AcpiTraceScope trace(kThisModule);

    if (!(flags & (ACPI_NO_DEVICE_INIT | ACPI_NO_OBJECT_INIT))) {
        // _STA/_INI are not run by this program (start-up passes 0x72, which skips this step).
        const AcpiStatus status = AcpiEvInitializeOpRegions();
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }

    const AcpiStatus status = AcpiPurgeCachedObjects();
    AcpiGbl_StartupFlags |= ACPI_INITIALIZED_OK;
    return trace.Status(status);
}
