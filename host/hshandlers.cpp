// Host handlers: Control-C, and the handlers installed early and late in start-up.
#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "acpi/evaluate/evaluate.h"
#include "acpi/events/events.h"
#include "acpi/executer/executer.h"
#include "acpi/include/module.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"

ACPI_MODULE("hshandlers", ACPI_TOOLS);

namespace {
volatile sig_atomic_t SigintCount = 0;
}

// ORDER: ACPI_TABLE_EVENT_* numbers, then the name of every other number.
const char* const TableEvents[5] = {"LOAD", "UNLOAD", "INSTALL", "UNINSTALL", "UNKNOWN"};

namespace {

constexpr uint32_t kUnknownTableEvent = 4;
// Values up to this one are system notifies, the rest device notifies.
constexpr uint32_t kLastSystemNotify = 0x7F;

// Notify handler contexts: recognisable values, never dereferenced.
void* const kFirstContext = reinterpret_cast<void*>(uintptr_t{0x01234567});
void* const kSecondContext = reinterpret_cast<void*>(uintptr_t{0x89ABCDEF});
void* const kThirdContext = reinterpret_cast<void*>(uintptr_t{0x77777777});

void ReportUnexpected(AcpiStatus status, const char* operation, int line)
{
    AcpiOsPrintf("Unexpected %s from %s (%s-%d)\n", AcpiFormatException(status), operation, kThisModule.name, line);
}

void ReportIfFailed(AcpiStatus status, const char* operation, int line)
{
    if (AcpiFailure(status)) {
        ReportUnexpected(status, operation, line);
    }
}

// The meaning of the value for this kind of object (a thermal zone's 0x80 is not a device's).
const char* NotifyName(AcpiHandle device, uint32_t value)
{
    const AcpiNsNode* node = AcpiNsValidateHandle(device);
    return AcpiUtGetNotifyName(value, node ? node->type : ACPI_TYPE_ANY);
}

// Gives the firmware's _NOT under the notified object a chance to see the
// notify; most objects have none, and its result is not wanted.
void RunNotifyMethod(AcpiHandle device)
{
    (void)AcpiEvaluateObject(device, "_NOT", nullptr, nullptr);
}

void ReportGlobalNotify(const char* kind, AcpiHandle device, uint32_t value)
{
    AcpiOsPrintf("Amlhost: Global:    Received a %s Notify on [%4.4s] %p Value 0x%2.2X (%s)\n", kind,
                 AcpiUtGetNodeName(device), device, value, NotifyName(device, value));
    RunNotifyMethod(device);
}

// Handler 1 goes on and off the predefined \_SB for each kind of request,
// then handlers 1 and 2 stay there for system notifies for the whole run.
void ExerciseNotifyHandlersOnSb(AcpiHandle sb)
{
    AcpiStatus status = AcpiInstallNotifyHandler(sb, ACPI_SYSTEM_NOTIFY, HsNotifyHandler1, nullptr);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("Amlhost: Could not install a notify handler, %s\n", AcpiFormatException(status));
    }
    status = AcpiRemoveNotifyHandler(sb, ACPI_SYSTEM_NOTIFY, HsNotifyHandler1);
    if (AcpiFailure(status)) {
        printf("Could not remove a notify handler, %s\n", AcpiFormatException(status));
    }

    ReportIfFailed(AcpiInstallNotifyHandler(sb, ACPI_ALL_NOTIFY, HsNotifyHandler1, nullptr),
                   "AcpiInstallNotifyHandler", __LINE__);
    ReportIfFailed(AcpiRemoveNotifyHandler(sb, ACPI_ALL_NOTIFY, HsNotifyHandler1), "AcpiRemoveNotifyHandler",
                   __LINE__);

    // The third is refused (handler 1 is there already); 2 and 1 stay for the run.
    (void)AcpiInstallNotifyHandler(sb, ACPI_SYSTEM_NOTIFY, HsNotifyHandler1, kFirstContext);
    (void)AcpiInstallNotifyHandler(sb, ACPI_SYSTEM_NOTIFY, HsNotifyHandler2, kSecondContext);
    (void)AcpiInstallNotifyHandler(sb, ACPI_SYSTEM_NOTIFY, HsNotifyHandler1, kThirdContext);
}

// Data on \_SB that goes again at once, and data on the root and \_SB that
// stays until their nodes are deleted; each datum is its own node.
void AttachHostData(AcpiHandle sb)
{
    ReportIfFailed(AcpiAttachData(sb, HsAttachedDataHandler, sb), "AcpiAttachData", __LINE__);
    ReportIfFailed(AcpiDetachData(sb, HsAttachedDataHandler), "AcpiDetachData", __LINE__);

    ReportIfFailed(AcpiAttachData(AcpiGbl_RootNode, HsAttachedDataHandler, AcpiGbl_RootNode), "AcpiAttachData",
                   __LINE__);
    ReportIfFailed(AcpiAttachData(AcpiGbl_RootNode, HsAttachedDataHandler2, AcpiGbl_RootNode), "AcpiAttachData",
                   __LINE__);
    ReportIfFailed(AcpiAttachData(sb, HsAttachedDataHandler, sb), "AcpiAttachData", __LINE__);
    ReportIfFailed(AcpiAttachData(sb, HsAttachedDataHandler2, sb), "AcpiAttachData", __LINE__);
}

// The SCI handler goes on, off and on again; the fixed events get theirs.
void InstallSciAndFixedEventHandlers()
{
    AcpiStatus status = AcpiInstallSciHandler(HsSciHandler, &HsMyContext);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not install an SCI handler (1)");
    }
    status = AcpiRemoveSciHandler(HsSciHandler);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not remove an SCI handler");
    }
    status = AcpiInstallSciHandler(HsSciHandler, &HsMyContext);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not install an SCI handler (2)");
        ReportUnexpected(status, "HsInstallSciHandler", __LINE__);
    }

    for (uint32_t event : {ACPI_EVENT_GLOBAL, ACPI_EVENT_RTC}) {
        ReportIfFailed(AcpiInstallFixedEventHandler(event, HsEventHandler, nullptr), "AcpiInstallFixedEventHandler",
                       __LINE__);
    }
}

}  // namespace

void HsCommonNotifyHandler(AcpiHandle device, uint32_t value, uint32_t handler_id)
{
    const char* kind = value <= kLastSystemNotify ? "System" : "Device";
    AcpiOsPrintf("Amlhost: Handler %u: Received a %s Notify on [%4.4s] %p Value 0x%2.2X (%s)\n", handler_id, kind,
                 AcpiUtGetNodeName(device), device, value, NotifyName(device, value));
    RunNotifyMethod(device);
}

void HsSystemNotifyHandler(AcpiHandle device, uint32_t value, void* /*context*/)
{
    ReportGlobalNotify("System", device, value);
}

void HsDeviceNotifyHandler(AcpiHandle device, uint32_t value, void* /*context*/)
{
    ReportGlobalNotify("Device", device, value);
}

void HsNotifyHandler1(AcpiHandle device, uint32_t value, void* /*context*/)
{
    HsCommonNotifyHandler(device, value, 1);
}

void HsNotifyHandler2(AcpiHandle device, uint32_t value, void* /*context*/)
{
    HsCommonNotifyHandler(device, value, 2);
}

// A table came or went: the GPE state follows it, then the event is shown.
AcpiStatus HsTableHandler(uint32_t event, void* table, void* /*context*/)
{
    ReportIfFailed(AcpiUpdateAllGpes(), "AcpiUpdateAllGpes", __LINE__);
    const char* signature = table ? static_cast<const AcpiTableHeader*>(table)->signature : "NULL";
    AcpiOsPrintf("Amlhost: Table Event %s, [%4.4s] %p\n", TableEvents[std::min(event, kUnknownTableEvent)],
                 signature, table);
    return AE_OK;
}

// Every _OSI query passes here; the answer stays the interpreter's.
uint32_t HsInterfaceHandler(const char* interface_name, uint32_t supported)
{
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Received _OSI (\"%s\"), is %ssupported\n", interface_name,
                     supported ? "" : "not ");
    return supported;
}

void HsAttachedDataHandler(AcpiHandle /*object*/, void* data)
{
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Received an attached data deletion at handler 1 on %4.4s\n",
                     AcpiUtGetNodeName(data));
}

void HsAttachedDataHandler2(AcpiHandle /*object*/, void* data)
{
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "Received an attached data deletion at handler 2 on %4.4s\n",
                     AcpiUtGetNodeName(data));
}

uint32_t HsSciHandler(void* /*context*/)
{
    AcpiOsPrintf("Amlhost: Received an SCI at handler\n");
    return 0;
}

uint32_t HsEventHandler(void* /*context*/)
{
    return 0;
}

uint32_t HsGpeHandler(AcpiHandle gpe_device, uint32_t gpe_number, void* /*context*/)
{
    // The FADT's blocks belong to no device.
    const char* block = gpe_device ? AcpiUtGetNodeName(gpe_device) : "FADT";
    AcpiOsPrintf("Amlhost: GPE Handler received GPE %02X (GPE block %4.4s)\n", gpe_number, block);
    return ACPI_REENABLE_GPE;
}

void HsGlobalEventHandler(uint32_t event_type, AcpiHandle device, uint32_t event_number, void* /*context*/)
{
    const char* type_name = "UNKNOWN";
    if (event_type == ACPI_EVENT_TYPE_GPE) {
        type_name = "GPE";
    } else if (event_type == ACPI_EVENT_TYPE_FIXED) {
        type_name = "FixedEvent";
    }
    AcpiOsPrintf("Amlhost: Global Event Handler received: Type %s Number %.2X Dev %p\n", type_name, event_number,
                 device);
}

// The host keeps no initial field values: every field starts as the firmware declares it.
AcpiStatus HsLookupInitFileEntry(const char* /*pathname*/, AcpiOperandObject** /*value*/)
{
    return AE_NOT_FOUND;
}

// Before the tables are loaded: the callbacks, the global notify handlers,
// handlers and data on the predefined \_SB, then the region handlers.
// Every failure is reported and the next step still runs.
AcpiStatus HsInstallEarlyHandlers()
{
    AcpiStatus status = AcpiInstallInterfaceHandler(HsInterfaceHandler);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("Amlhost: Could not install interface handler, %s\n", AcpiFormatException(status));
    }
    status = AcpiInstallTableHandler(HsTableHandler, nullptr);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("Amlhost: Could not install table handler, %s\n", AcpiFormatException(status));
    }
    status = AcpiInstallExceptionHandler(HsExceptionHandler);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("Amlhost: Could not install exception handler, %s\n", AcpiFormatException(status));
    }

    status = AcpiInstallNotifyHandler(ACPI_ROOT_OBJECT, ACPI_SYSTEM_NOTIFY, HsSystemNotifyHandler, nullptr);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("Amlhost: Could not install a global system notify handler, %s\n",
                     AcpiFormatException(status));
    }
    status = AcpiInstallNotifyHandler(ACPI_ROOT_OBJECT, ACPI_DEVICE_NOTIFY, HsDeviceNotifyHandler, nullptr);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("Amlhost: Could not install a global notify handler, %s\n", AcpiFormatException(status));
    }

    AcpiHandle sb = nullptr;
    status = AcpiGetHandle(nullptr, "\\_SB", &sb);
    if (AcpiFailure(status)) {
        AcpiOsPrintf("Amlhost: No _SB_ found, %s\n", AcpiFormatException(status));
    } else {
        ExerciseNotifyHandlersOnSb(sb);
        AttachHostData(sb);
    }

    HsOverrideRegionHandlers();
    return AE_OK;
}

// After the tables are loaded: notify handlers on the thermal zone and the
// first processor when the firmware has them, the SCI and fixed-event
// handlers on full hardware, then the region handlers.
AcpiStatus HsInstallLateHandlers()
{
    AcpiHandle thermal_zone = nullptr;
    if (AcpiSuccess(AcpiGetHandle(nullptr, "\\_TZ.TZ1", &thermal_zone))) {
        (void)AcpiInstallNotifyHandler(thermal_zone, ACPI_ALL_NOTIFY, HsNotifyHandler1, kFirstContext);
        (void)AcpiInstallNotifyHandler(thermal_zone, ACPI_ALL_NOTIFY, HsNotifyHandler2, kSecondContext);
        (void)AcpiRemoveNotifyHandler(thermal_zone, ACPI_ALL_NOTIFY, HsNotifyHandler1);
        (void)AcpiRemoveNotifyHandler(thermal_zone, ACPI_ALL_NOTIFY, HsNotifyHandler2);
        // Reinstalled the other way round: handler 1 is called first now.
        (void)AcpiInstallNotifyHandler(thermal_zone, ACPI_ALL_NOTIFY, HsNotifyHandler2, kSecondContext);
        (void)AcpiInstallNotifyHandler(thermal_zone, ACPI_ALL_NOTIFY, HsNotifyHandler1, kFirstContext);
    }

    AcpiHandle processor = nullptr;
    if (AcpiSuccess(AcpiGetHandle(nullptr, "\\_PR.CPU0", &processor))) {
        (void)AcpiInstallNotifyHandler(processor, ACPI_ALL_NOTIFY, HsNotifyHandler1, kFirstContext);
        (void)AcpiInstallNotifyHandler(processor, ACPI_SYSTEM_NOTIFY, HsNotifyHandler2, kSecondContext);
    }

    if (!AcpiGbl_ReducedHardware) {
        InstallSciAndFixedEventHandlers();
    }

    HsMyContext.connection = nullptr;
    HsMyContext.access_length = 0xA5;
    HsInstallDeviceHandlers();
    HsInstallRegionHandlers();
    return AE_OK;
}

// Control-C: a running control method is aborted and the run goes on;
// otherwise the terminal is restored and the process leaves.  A fifth press
// leaves at once.  It may interrupt anything, stdio and the heap included,
// so it only writes with write(2), sets atomics and leaves with _Exit;
// standard output is line-buffered (main), so no finished line is lost.
void HsSignalHandler(int /*signal_number*/)
{
    AcpiOsSignalPrint("\nAmlhost: ");
    signal(SIGINT, SIG_IGN);
    AcpiOsSignalPrint("<Control-C>\n");
    SigintCount = SigintCount + 1;
    if (SigintCount > 4) {
        (void)AcpiOsTerminate();  // always AE_OK; the process leaves next
        _Exit(0);
    }
    if (AcpiGbl_MethodsRunning.load() != 0) {
        AcpiGbl_AbortMethod = true;
        AcpiOsSignalPrint("Amlhost: Control Method Call Stack:\n");
        signal(SIGINT, HsSignalHandler);
        return;
    }
    AcpiOsSignalPrint("Amlhost: Terminating\n");
    (void)AcpiOsTerminate();  // always AE_OK; the process leaves next
    _Exit(0);
}
