// Public utility calls: the interpreter's statistics.
#include <cstring>

#include "acpi/dispatcher/dispatcher.h"
#include "acpi/events/events.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("utxface", ACPI_UTILITIES);

static_assert(ACPI_STATISTICS_FIXED_EVENTS == ACPI_NUM_FIXED_EVENTS);

// Only the counters kept today; the fuller information calls (tables,
// memory, namespace) come later.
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
