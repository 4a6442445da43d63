// Loading one definition block into the namespace.
#include "acpi/dispatcher/dispatcher.h"
#include "acpi/executer/executer.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("nsload", ACPI_NAMESPACE);

// Loads the table below node (the root at start-up): a fresh owner ID, the
// module-level pass, then the initialization of what the table created.  A
// pass that fails removes everything the table made.
AcpiStatus AcpiNsLoadTable(uint32_t table_index, AcpiNsNode* node)
{
    AcpiTraceScope trace(kThisModule);

    if (AcpiTbIsTableLoaded(table_index)) {
        return trace.Status(AE_ALREADY_EXISTS);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "**** Loading table into namespace ****\n");

    AcpiStatus status = AcpiTbAllocateOwnerId(table_index);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }

    status = AcpiNsParseTable(table_index, node);
    if (AcpiFailure(status)) {
        uint8_t owner_id = 0;
        if (AcpiSuccess(AcpiTbGetOwnerId(table_index, &owner_id))) {
            // A notify queued by the table's code may still look at its nodes.
            AcpiOsWaitEventsComplete();
            AcpiNsDeleteNamespaceByOwner(owner_id);
        }
        // The failed load is what the caller hears about; an ID already free needs nothing.
        (void)AcpiTbReleaseOwnerId(table_index);
        return trace.Status(status);
    }
    AcpiTbSetTableLoadedFlag(table_index, true);

    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "**** Begin Table Object Initialization\n");
    {
        InterpreterLock locked;
        status = AcpiDsInitializeObjects(table_index, node);
    }
    ACPI_DEBUG_PRINT(ACPI_LV_INFO, "**** Completed Table Object Initialization\n");
    return trace.Status(status);
}
