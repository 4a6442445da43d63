// Loading the installed tables into the namespace: the table manager's side.
#include <cstring>

#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("tbxfload", ACPI_TABLES);

// Finds and maps the DSDT and keeps a copy of its header for the DSDT check;
// AE_NO_ACPI_TABLES when the list holds no usable DSDT.
AcpiStatus AcpiTbLoadNamespace()
{
    AcpiTraceScope trace(kThisModule);

    MutexGuard lock(ACPI_MTX_Tables);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    AcpiRootTableList& list = AcpiGbl_RootTableList;
    if (!list.count || AcpiGbl_DsdtIndex >= list.count) {
        return trace.Status(AE_NO_ACPI_TABLES);
    }
    AcpiTableDesc* dsdt = &list.descriptors[AcpiGbl_DsdtIndex];
    if (memcmp(dsdt->signature, "DSDT", ACPI_NAMESEG_SIZE) != 0 || AcpiFailure(AcpiTbValidateTable(dsdt))) {
        return trace.Status(AE_NO_ACPI_TABLES);
    }
    AcpiGbl_DSDT = dsdt->pointer;
    memcpy(&AcpiGbl_OriginalDsdtHeader, AcpiGbl_DSDT, sizeof(AcpiTableHeader));

    // Placeholder until table loading lands: the DSDT and the SSDTs, PSDTs and
    // OSDTs are not parsed into the namespace yet, and no load report is made.
    return trace.Status(AE_OK);
}
