// Public table interface: creating the root table list from the root pointer,
// looking tables up by signature and index, and the table handler.
#include <cstring>

#include "acpi/include/osl.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("tbxface", ACPI_TABLES);

namespace {

// The instance-th descriptor with this signature, counting from 1 (0 acts as 1).
AcpiTableDesc* FindInstance(const char* signature, uint32_t instance)
{
    AcpiRootTableList& list = AcpiGbl_RootTableList;
    uint32_t seen = 0;
    for (uint32_t i = 0; i < list.count; i++) {
        AcpiTableDesc* descriptor = &list.descriptors[i];
        if (memcmp(descriptor->signature, signature, ACPI_NAMESEG_SIZE) != 0) {
            continue;
        }
        if (++seen >= instance) {
            return descriptor;
        }
    }
    return nullptr;
}

}  // namespace

// Creates the list (growable; it starts with room for a few tables whatever
// the count says) and installs what the root pointer leads to.
AcpiStatus AcpiInitializeTables(AcpiTableDesc* initial_table_array, uint32_t initial_table_count,
                                bool allow_resize)
{
    AcpiTraceScope trace(kThisModule);
    AcpiRootTableList& list = AcpiGbl_RootTableList;

    if (!initial_table_array) {
        list.flags = ACPI_ROOT_ALLOW_RESIZE;
        const AcpiStatus status = AcpiTbResizeRootTableList();
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    } else {
        memset(initial_table_array, 0, sizeof(AcpiTableDesc) * initial_table_count);
        list.descriptors = initial_table_array;
        list.count = 0;
        list.capacity = initial_table_count;
        list.flags = allow_resize ? ACPI_ROOT_ALLOW_RESIZE : 0;
    }

    const AcpiPhysicalAddress rsdp_address = AcpiOsGetRootPointer();
    if (!rsdp_address) {
        return trace.Status(AE_NOT_FOUND);
    }
    return trace.Status(AcpiTbParseRootTable(rsdp_address));
}

// Copies the header of a table without holding it.  Takes no lock.
AcpiStatus AcpiGetTableHeader(const char* signature, uint32_t instance, AcpiTableHeader* out_table_header)
{
    AcpiTraceScope trace(kThisModule);
    if (!signature || !out_table_header) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    const AcpiTableDesc* descriptor = FindInstance(signature, instance);
    if (!descriptor) {
        return trace.Status(AE_NOT_FOUND);
    }
    if (descriptor->pointer) {
        memcpy(out_table_header, descriptor->pointer, sizeof(AcpiTableHeader));
        return trace.Status(AE_OK);
    }
    if ((descriptor->flags & ACPI_TABLE_ORIGIN_MASK) != ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL) {
        return trace.Status(AE_NOT_FOUND);
    }
    auto* header = static_cast<AcpiTableHeader*>(AcpiOsMapMemory(descriptor->address, sizeof(AcpiTableHeader)));
    if (!header) {
        return trace.Status(AE_NO_MEMORY);
    }
    memcpy(out_table_header, header, sizeof(AcpiTableHeader));
    AcpiOsUnmapMemory(header, sizeof(AcpiTableHeader));
    return trace.Status(AE_OK);
}

// Returns the instance-th table with this signature as a counted holder.
AcpiStatus AcpiGetTable(const char* signature, uint32_t instance, AcpiTableHeader** out_table)
{
    AcpiTraceScope trace(kThisModule);
    if (!signature || !out_table) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    *out_table = nullptr;

    MutexGuard lock(ACPI_MTX_Tables);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    AcpiTableDesc* descriptor = FindInstance(signature, instance);
    if (!descriptor) {
        return trace.Status(AE_NOT_FOUND);
    }
    return trace.Status(AcpiTbGetTable(descriptor, out_table));
}

// Returns the table at a list index as a counted holder.
AcpiStatus AcpiGetTableByIndex(uint32_t table_index, AcpiTableHeader** out_table)
{
    AcpiTraceScope trace(kThisModule);
    if (!out_table) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    *out_table = nullptr;

    MutexGuard lock(ACPI_MTX_Tables);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    if (table_index >= AcpiGbl_RootTableList.count) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    return trace.Status(AcpiTbGetTable(&AcpiGbl_RootTableList.descriptors[table_index], out_table));
}

// Installs the one table handler: it hears of every install, load and unload.
AcpiStatus AcpiInstallTableHandler(AcpiTableHandler handler, void* context)
{
    AcpiTraceScope trace(kThisModule);
    if (!handler) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    MutexGuard lock(ACPI_MTX_Events);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    if (AcpiGbl_TableHandler) {
        return trace.Status(AE_ALREADY_EXISTS);
    }
    AcpiGbl_TableHandler = handler;
    AcpiGbl_TableHandlerContext = context;
    return trace.Status(AE_OK);
}
