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

// Whether initialization made the library mutexes and the object caches.  Ones
// that already existed belong to whoever made them (a test's environment, which
// checks for leaks after termination), so termination leaves them.
bool InitializationMadeMutexes = false;
bool InitializationMadeCaches = false;

// Gives back the owner IDs of the listed tables, so that they are free for the next load.
void ReleaseTableOwnerIds()
{
    for (uint32_t index = 0; index < AcpiGbl_RootTableList.count; index++) {
        AcpiOwnerId& owner_id = AcpiGbl_RootTableList.descriptors[index].owner_id;
        if (owner_id) {
            AcpiUtReleaseOwnerId(&owner_id);
        }
    }
}

}  // namespace

AcpiStatus AcpiInitializeSubsystem()
{
    AcpiTraceScope trace(kThisModule);
    AcpiGbl_StartupFlags = ACPI_SUBSYSTEM_INITIALIZE;
    AcpiUtInitStackPtrTrace();
    InitializationMadeMutexes = InitializationMadeMutexes || AcpiGbl_MutexInfo[ACPI_MTX_Interpreter].mutex == nullptr;
    InitializationMadeCaches = InitializationMadeCaches || AcpiGbl_OperandCache == nullptr;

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

// Undoes what initialization and loading built, in the reverse order, so that
// a later AcpiInitializeSubsystem starts from nothing.  The program itself
// never calls it: it frees nothing on exit.
AcpiStatus AcpiTerminate()
{
    AcpiTraceScope trace(kThisModule);

    // Notify handlers queued by AML may still be running methods in this namespace.
    AcpiOsWaitEventsComplete();
    // GPE blocks look at their devices' objects when they go, so before the namespace.
    AcpiEvTerminate();
    ReleaseTableOwnerIds();
    AcpiNsTerminate();
    // _GL_'s mutex takes the semaphore with it; this is for a _GL_ object that outlived its node.
    if (AcpiGbl_GlobalLockSemaphore) {
        (void)AcpiOsDeleteSemaphore(AcpiGbl_GlobalLockSemaphore);  // a live semaphore always goes
        AcpiGbl_GlobalLockSemaphore = nullptr;
    }
    AcpiGbl_GlobalLockMutex = nullptr;
    AcpiGbl_FadtGpeDevice = nullptr;
    AcpiTbTerminate();

    // Every step runs; the first failure is the one returned.
    AcpiStatus status = AE_OK;
    auto keep_first_failure = [&status](AcpiStatus step_status) {
        if (AcpiSuccess(status)) {
            status = step_status;
        }
    };
    keep_first_failure(AcpiUtInterfaceTerminate());
    AcpiGbl_InterfaceHandler = nullptr;
    AcpiGbl_OsiData = 0;
    AcpiGbl_InitHandler = nullptr;
    // A new start hands out owner IDs from the first one again.
    AcpiGbl_LastOwnerIdIndex = 0;
    AcpiGbl_NextOwnerIdOffset = 0;
    AcpiGbl_NamespaceInitialized = false;
    AcpiGbl_EarlyInitialization = true;

    // The caches report any tracked block still live as they go.
    if (InitializationMadeCaches) {
        keep_first_failure(AcpiUtDeleteCaches());
        InitializationMadeCaches = false;
    }
    if (InitializationMadeMutexes) {
        AcpiUtMutexTerminate();
        InitializationMadeMutexes = false;
    }
    if (AcpiGbl_StartupFlags & ACPI_SUBSYSTEM_INITIALIZE) {
        keep_first_failure(AcpiOsTerminate());
    }
    AcpiGbl_StartupFlags = 0;
    return trace.Status(status);
}
