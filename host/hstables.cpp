// The local table set: root pointer, XSDT, FADT and FACS around the file tables.
#include "host/host.h"

bool AcpiGbl_HsLoadOnly = false;

AcpiStatus HsBuildLocalTables(TableFileEntry* /*list_head*/)
{
    // Placeholder until the local table set lands: builds nothing.
    return AE_OK;
}

AcpiStatus HsInstallTables()
{
    // Placeholder until the root table list lands: installs nothing.
    return AE_OK;
}

AcpiStatus HsLoadTables()
{
    // Placeholder until table loading lands: loads nothing.
    return AE_OK;
}

// This host never replaces a firmware table.
AcpiStatus HsTableOverride(AcpiTableHeader* /*existing_table*/, AcpiTableHeader** new_table)
{
    if (new_table) {
        *new_table = nullptr;
    }
    return AE_OK;
}
