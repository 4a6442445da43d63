// Table installation: verification, the host's chance to replace a table,
// the new list entry and the install event; and uninstallation.
#include <cstring>

#include "acpi/include/osl.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("tbinstal", ACPI_TABLES);

namespace {

uint32_t High32(AcpiPhysicalAddress address)
{
    return static_cast<uint32_t>(address >> 32);
}

uint32_t Low32(AcpiPhysicalAddress address)
{
    return static_cast<uint32_t>(address);
}

AcpiPhysicalAddress AddressOf(const void* table)
{
    return static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(table));
}

}  // namespace

// Installs the table at an address unless an identical one is listed already.
// A list that cannot grow leaves the table out and the index untouched.
AcpiStatus AcpiTbInstallStandardTable(AcpiPhysicalAddress address, uint8_t flags, bool /*reload*/, bool override,
                                      uint32_t* table_index)
{
    AcpiTraceScope trace(kThisModule);

    AcpiTableDesc candidate{};
    AcpiStatus status = AcpiTbAcquireTempTable(&candidate, address, flags);
    if (AcpiFailure(status)) {
        AcpiError(ACPI_HERE, "Could not acquire table length at %8.8X%8.8X", High32(address), Low32(address));
        return trace.Status(AE_NO_MEMORY);
    }

    MutexGuard lock(ACPI_MTX_Tables);
    if (AcpiFailure(lock.Status())) {
        AcpiTbReleaseTempTable(&candidate);
        return trace.Status(lock.Status());
    }

    uint32_t existing_index = 0;
    status = AcpiTbVerifyTempTable(&candidate, &existing_index);
    if (status == AE_CTRL_TERMINATE) {
        AcpiTbUninstallTable(&candidate);
        *table_index = existing_index;
        return trace.Status(AE_OK);
    }
    if (AcpiFailure(status)) {
        lock.Release();
        AcpiTbReleaseTempTable(&candidate);
        return trace.Status(status);
    }

    AcpiTbInstallTableWithOverride(&candidate, override, table_index);

    // The handler may call back into the table manager.
    lock.Release();
    AcpiTbNotifyTable(ACPI_TABLE_EVENT_INSTALL, candidate.pointer);
    AcpiTbReleaseTempTable(&candidate);
    return trace.Status(AE_OK);
}

// Puts a verified candidate into the next free entry.  The caller holds
// ACPI_MTX_Tables.
void AcpiTbInstallTableWithOverride(AcpiTableDesc* new_table_desc, bool override, uint32_t* table_index)
{
    AcpiTraceScope trace(kThisModule);
    uint32_t index = 0;
    AcpiTableDesc* descriptor = nullptr;
    if (AcpiFailure(AcpiTbGetNextTableDescriptor(&index, &descriptor))) {
        return;
    }
    if (override) {
        AcpiTbOverrideTable(new_table_desc);
    }

    AcpiTbInitTableDescriptor(descriptor, new_table_desc->address, new_table_desc->flags, new_table_desc->pointer);
    AcpiTbPrintTableHeader(new_table_desc->address, new_table_desc->pointer);

    // An image made here is now the list's to free, and AML may name it by
    // its address (a DataTableRegion over it); the OS layer must know it.
    // Unregistered, the table still loads, but no region reaches into it.
    if ((descriptor->flags & ACPI_TABLE_ORIGIN_MASK) == ACPI_TABLE_ORIGIN_INTERNAL_VIRTUAL) {
        const void* table = reinterpret_cast<const void*>(static_cast<uintptr_t>(descriptor->address));
        const AcpiStatus status = AcpiOsRegisterTableMemory(table, descriptor->length);
        if (AcpiFailure(status)) {
            AcpiException(ACPI_HERE, status, "%4.4s 0x%8.8X%8.8X Could not register the table's memory",
                          descriptor->signature, High32(descriptor->address), Low32(descriptor->address));
        }
    }

    // The DSDT's installer passes &AcpiGbl_DsdtIndex, so the index matches here.
    *table_index = index;
    if (index == AcpiGbl_DsdtIndex) {
        AcpiUtSetIntegerWidth(new_table_desc->pointer->revision);
    }
}

// Lets the OS layer hand in a replacement for a table about to be installed.
void AcpiTbOverrideTable(AcpiTableDesc* old_table_desc)
{
    AcpiTraceScope trace(kThisModule);

    AcpiTableDesc new_table_desc{};
    const char* kind = nullptr;
    AcpiTableHeader* table = nullptr;
    AcpiPhysicalAddress address = 0;
    uint32_t length = 0;
    AcpiStatus status = AE_OK;
    if (AcpiSuccess(AcpiOsTableOverride(old_table_desc->pointer, &table)) && table) {
        kind = "Logical";
        status = AcpiTbAcquireTempTable(&new_table_desc, AddressOf(table), ACPI_TABLE_ORIGIN_EXTERNAL_VIRTUAL);
    } else if (AcpiSuccess(AcpiOsPhysicalTableOverride(old_table_desc->pointer, &address, &length)) && address &&
               length) {
        kind = "Physical";
        status = AcpiTbAcquireTempTable(&new_table_desc, address, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL);
    } else {
        return;
    }
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "%4.4s 0x%8.8X%8.8X Table override failed", old_table_desc->signature,
                      High32(old_table_desc->address), Low32(old_table_desc->address));
        return;
    }

    // A replacement is the host's own choice: it is checked, not compared.
    if (new_table_desc.length < sizeof(AcpiTableHeader) || AcpiFailure(AcpiTbValidateTable(&new_table_desc))) {
        AcpiTbReleaseTempTable(&new_table_desc);
        AcpiError(ACPI_HERE, "%4.4s 0x%8.8X%8.8X Table override failed", old_table_desc->signature,
                  High32(old_table_desc->address), Low32(old_table_desc->address));
        return;
    }
    (void)AcpiTbVerifyChecksum(new_table_desc.pointer, new_table_desc.length);  // warned about; the table is kept
    new_table_desc.flags |= ACPI_TABLE_IS_VERIFIED;

    AcpiInfo("%4.4s 0x%8.8X%8.8X %s table override, new table: 0x%8.8X%8.8X", old_table_desc->signature,
             High32(old_table_desc->address), Low32(old_table_desc->address), kind,
             High32(new_table_desc.address), Low32(new_table_desc.address));
    AcpiTbUninstallTable(old_table_desc);
    *old_table_desc = new_table_desc;
}

// Forgets a table; memory the interpreter allocated for it is freed.
void AcpiTbUninstallTable(AcpiTableDesc* table_desc)
{
    AcpiTraceScope trace(kThisModule);
    if (!table_desc->address) {
        return;
    }
    AcpiTbInvalidateTable(table_desc);
    if ((table_desc->flags & ACPI_TABLE_ORIGIN_MASK) == ACPI_TABLE_ORIGIN_INTERNAL_VIRTUAL) {
        void* table = reinterpret_cast<void*>(static_cast<uintptr_t>(table_desc->address));
        AcpiOsUnregisterTableMemory(table);
        AcpiOsFree(table);
    }
    table_desc->address = 0;
}
