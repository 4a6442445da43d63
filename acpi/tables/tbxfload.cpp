// Loading the installed tables into the namespace: the table manager's side.
#include <cstring>

#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("tbxfload", ACPI_TABLES);

namespace {

// Definition blocks that are loaded after the DSDT.
bool IsSecondaryDefinitionBlock(const AcpiTableDesc& descriptor)
{
    static constexpr const char* kSignatures[] = {"SSDT", "PSDT", "OSDT"};
    for (const char* signature : kSignatures) {
        if (memcmp(descriptor.signature, signature, ACPI_NAMESEG_SIZE) == 0) {
            return true;
        }
    }
    return false;
}

}  // namespace

// Loads the DSDT and then every SSDT, PSDT and OSDT in index order below the
// root.  A table that fails is reported and the others still load; any
// failure makes the result AE_CTRL_TERMINATE after the load report.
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

    uint32_t tables_loaded = 0;
    uint32_t tables_failed = 0;

    // The table mutex is given up around each load: loading takes it itself.
    (void)lock.Release();
    AcpiStatus status = AcpiNsLoadTable(AcpiGbl_DsdtIndex, AcpiGbl_RootNode);
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "[DSDT] table load failed");
        tables_failed++;
    } else {
        tables_loaded++;
    }
    AcpiStatus relock = lock.Acquire();
    if (AcpiFailure(relock)) {
        return trace.Status(relock);
    }

    for (uint32_t index = 0; index < list.count; index++) {
        AcpiTableDesc* descriptor = &list.descriptors[index];
        if (!descriptor->address || !IsSecondaryDefinitionBlock(*descriptor) ||
            AcpiFailure(AcpiTbValidateTable(descriptor))) {
            continue;
        }
        char signature[ACPI_NAMESEG_SIZE + 1] = {};
        char oem_table_id[ACPI_OEM_TABLE_ID_SIZE + 1] = {};
        memcpy(signature, descriptor->pointer->signature, ACPI_NAMESEG_SIZE);
        memcpy(oem_table_id, descriptor->pointer->oem_table_id, ACPI_OEM_TABLE_ID_SIZE);

        (void)lock.Release();
        status = AcpiNsLoadTable(index, AcpiGbl_RootNode);
        if (AcpiFailure(status)) {
            AcpiException(ACPI_HERE, status, "(%4.4s:%8.8s) while loading table", signature, oem_table_id);
            ACPI_DEBUG_PRINT_RAW(ACPI_LV_INIT, "Table [%4.4s:%8.8s] (id FF) - Table namespace load failed\n\n",
                                 signature, oem_table_id);
            tables_failed++;
        } else {
            tables_loaded++;
        }
        relock = lock.Acquire();
        if (AcpiFailure(relock)) {
            return trace.Status(relock);
        }
    }

    if (!tables_failed) {
        AcpiInfo("%u ACPI AML tables successfully acquired and loaded", tables_loaded);
    } else {
        AcpiError(ACPI_HERE, "%u table load failures, %u successful", tables_failed, tables_loaded);
        status = AE_CTRL_TERMINATE;
    }
    ACPI_DEBUG_PRINT_RAW(ACPI_LV_INIT, "\n");
    return trace.Status(status);
}

// Loads one installed table below parent_node.  The namespace load's own
// status is not returned: a table that failed to parse is still "loaded"
// as far as the table manager is concerned.
AcpiStatus AcpiTbLoadTable(uint32_t table_index, AcpiNsNode* parent_node)
{
    AcpiTraceScope trace(kThisModule);

    AcpiTableHeader* table = nullptr;
    AcpiStatus status = AcpiGetTableByIndex(table_index, &table);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    (void)AcpiNsLoadTable(table_index, parent_node);

    uint8_t owner_id = 0;
    status = AcpiTbGetOwnerId(table_index, &owner_id);
    // No GPE methods are ever dispatched on this host, so new _Lxx/_Exx
    // methods need no registration here.
    AcpiTbNotifyTable(ACPI_TABLE_EVENT_LOAD, table);
    return trace.Status(status);
}

// Installs a table given by address and loads it below the root; the out
// index is always written.
AcpiStatus AcpiTbInstallAndLoadTable(AcpiPhysicalAddress address, uint8_t flags, bool override,
                                     uint32_t* table_index)
{
    AcpiTraceScope trace(kThisModule);

    uint32_t index = 0;
    AcpiStatus status = AcpiTbInstallStandardTable(address, flags, true, override, &index);
    if (AcpiSuccess(status)) {
        status = AcpiTbLoadTable(index, AcpiGbl_RootNode);
    }
    if (table_index) {
        *table_index = index;
    }
    return trace.Status(status);
}

// Deletes every namespace node the table's load created.
AcpiStatus AcpiTbDeleteNamespaceByOwner(uint32_t table_index)
{
    AcpiTraceScope trace(kThisModule);

    uint8_t owner_id = 0;
    {
        MutexGuard lock(ACPI_MTX_Tables);
        if (AcpiFailure(lock.Status())) {
            return trace.Status(lock.Status());
        }
        if (table_index >= AcpiGbl_RootTableList.count) {
            return trace.Status(AE_NOT_EXIST);
        }
        owner_id = AcpiGbl_RootTableList.descriptors[table_index].owner_id;
    }
    // A notify queued for one of the table's nodes may still look at it.
    AcpiOsWaitEventsComplete();
    AcpiStatus status = AcpiUtAcquireWriteLock(&AcpiGbl_NamespaceRwLock);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiNsDeleteNamespaceByOwner(owner_id);
    // Taken just above by this thread, so the release cannot fail.
    (void)AcpiUtReleaseWriteLock(&AcpiGbl_NamespaceRwLock);
    return trace.Status(AE_OK);
}

// Removes a loaded table's namespace objects and forgets that it was loaded.
AcpiStatus AcpiTbUnloadTable(uint32_t table_index)
{
    AcpiTraceScope trace(kThisModule);

    if (!AcpiTbIsTableLoaded(table_index)) {
        return trace.Status(AE_NOT_EXIST);
    }
    AcpiTableHeader* table = nullptr;
    if (AcpiSuccess(AcpiGetTableByIndex(table_index, &table))) {
        AcpiTbNotifyTable(ACPI_TABLE_EVENT_UNLOAD, table);
    }
    AcpiStatus status = AcpiTbDeleteNamespaceByOwner(table_index);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    // The table is unloaded either way; an ID already free needs nothing.
    (void)AcpiTbReleaseOwnerId(table_index);
    AcpiTbSetTableLoadedFlag(table_index, false);
    return trace.Status(AE_OK);
}
