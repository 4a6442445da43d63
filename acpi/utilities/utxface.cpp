// Public information calls: subsystem status, system information,
// statistics, the initialization handler and the cache purge.
#include <cstring>
#include <initializer_list>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/events/events.h"
#include "acpi/hardware/hardware.h"
#include "acpi/include/external.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

// Fills caller-supplied structures from globals and counters kept elsewhere in the subsystem, and
// reports the outcome as an AcpiStatus. The two queries that fill a structure collect their values
// in locals first, so a failed step returns before the caller's data is written. The only state
// defined here is the initialization handler slot, which takes one handler.
ACPI_MODULE("utxface", ACPI_UTILITIES);

// AcpiGetStatistics copies the fixed event counters as one block sized by the destination, so both
// arrays need the same number of entries.
static_assert(ACPI_STATISTICS_FIXED_EVENTS == ACPI_NUM_FIXED_EVENTS);

// Null means no handler is installed. AcpiInstallInitializationHandler tests this before it stores
// one.
AcpiInitHandler AcpiGbl_InitHandler = nullptr;

namespace {

constexpr uint32_t kSystemInfoFlags = 1;  // fixed: nothing on this host changes it

}  // namespace

AcpiStatus AcpiSubsystemStatus()
{
    return (AcpiGbl_StartupFlags & ACPI_INITIALIZED_OK) ? AE_OK : AE_ERROR;
}

AcpiStatus AcpiGetSystemInfo(AcpiBuffer* out_buffer)
{
    AcpiTraceScope trace(kThisModule);

    AcpiStatus status = AcpiUtValidateBuffer(out_buffer);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // Has to succeed before the copy below, which writes sizeof(AcpiSystemInfo) bytes through
    // out_buffer->pointer.
    status = AcpiUtInitializeBuffer(out_buffer, sizeof(AcpiSystemInfo));
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    const AcpiSystemInfo info{
        .acpi_ca_version = ACPI_CA_VERSION,
        .flags = kSystemInfoFlags,
        .timer_resolution = AcpiHwGetTimerBits(),
        .reserved1 = 0,
        .reserved2 = 0,
        .debug_level = AcpiDbgLevel,
        .debug_layer = AcpiDbgLayer,
    };
    std::memcpy(out_buffer->pointer, &info, sizeof(info));
    return trace.Status(AE_OK);
}

AcpiStatus AcpiGetStatistics(AcpiStatistics* statistics)
{
    AcpiTraceScope trace(kThisModule);
    if (statistics == nullptr) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    AcpiEventStatistics events{};
    const AcpiStatus status = AcpiGetEventStatistics(&events);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    statistics->sci_count = events.sci_count;
    statistics->gpe_count = events.gpe_count;
    std::memcpy(statistics->fixed_event_count, events.fixed_event_count, sizeof(statistics->fixed_event_count));
    statistics->method_count = AcpiGbl_MethodCount;
    return trace.Status(AE_OK);
}

AcpiStatus AcpiInstallInitializationHandler(AcpiInitHandler handler)
{
    if (!handler) {
        return AE_BAD_PARAMETER;
    }
    // The first handler stays: a second install is refused, even with the same function.
    if (AcpiGbl_InitHandler) {
        return AE_ALREADY_EXISTS;
    }
    AcpiGbl_InitHandler = handler;
    return AE_OK;
}

AcpiStatus AcpiPurgeCachedObjects()
{
    AcpiTraceScope trace(kThisModule);
    // An absent cache has nothing to give back.
    for (AcpiObjectCache* cache : {AcpiGbl_StateCache, AcpiGbl_OperandCache, AcpiGbl_PsNodeCache,
                                   AcpiGbl_PsNodeExtCache}) {
        // Skipping null entries lets the purge run when only some of the caches exist; the result
        // is AE_OK either way.
        if (cache) {
            // Purging a live cache cannot fail.
            (void)AcpiOsPurgeCache(cache);
        }
    }
    return trace.Status(AE_OK);
}
