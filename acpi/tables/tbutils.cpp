// Table utilities: checksums, counted access, the root-table walk, lookup
// by signature and OEM fields, and the header report.
#include <cctype>
#include <cstring>

#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("tbutils", ACPI_TABLES);

// Returns the 8-bit sum of a buffer; a valid table sums to 0.
uint8_t AcpiTbChecksum(const uint8_t* buffer, uint32_t length)
{
    uint8_t sum = 0;
    for (uint32_t i = 0; i < length; i++) {
        sum = static_cast<uint8_t>(sum + buffer[i]);
    }
    return sum;
}

// Warns about a table whose bytes do not sum to 0; never fails, because
// firmware with a stale checksum is common and otherwise usable.
AcpiStatus AcpiTbVerifyChecksum(const AcpiTableHeader* table, uint32_t length)
{
    if (memcmp(table->signature, "FACS", 4) == 0 || memcmp(table->signature, "S3PT", 4) == 0) {
        return AE_OK;
    }
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(table);
    uint8_t sum = AcpiTbChecksum(bytes, length);
    if (sum != 0) {
        uint8_t stored = table->checksum;
        AcpiBiosWarning(ACPI_HERE, "Incorrect checksum in table [%4.4s] - 0x%2.2X, should be 0x%2.2X",
                        table->signature, stored, static_cast<uint8_t>(stored - sum));
    }
    return AE_OK;
}

namespace {

uint32_t High32(AcpiPhysicalAddress address)
{
    return static_cast<uint32_t>(address >> 32);
}

uint32_t Low32(AcpiPhysicalAddress address)
{
    return static_cast<uint32_t>(address);
}

// Replaces unprintable characters of a header text field, up to its width
// or its first zero byte, so a corrupt header still prints as one line.
void AcpiTbFixString(char* string, size_t width)
{
    for (size_t i = 0; i < width && string[i]; i++) {
        if (!isprint(static_cast<unsigned char>(string[i]))) {
            string[i] = '?';
        }
    }
}

}  // namespace

// Counted access: the first holder maps the table.
AcpiStatus AcpiTbGetTable(AcpiTableDesc* descriptor, AcpiTableHeader** table)
{
    AcpiTraceScope trace(kThisModule);
    if (descriptor->use_count == 0) {
        const AcpiStatus status = AcpiTbValidateTable(descriptor);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    if (descriptor->use_count < ACPI_MAX_TABLE_VALIDATIONS) {
        descriptor->use_count++;
        if (descriptor->use_count == ACPI_MAX_TABLE_VALIDATIONS) {
            AcpiWarning(ACPI_HERE, "Table %p, Validation count overflows", static_cast<void*>(descriptor->pointer));
        }
    }
    *table = descriptor->pointer;
    return trace.Status(AE_OK);
}

// Gives back one holder; the last one unmaps the table.  A count that has
// reached the ceiling stays there, since holders are no longer known.
void AcpiTbPutTable(AcpiTableDesc* descriptor)
{
    AcpiTraceScope trace(kThisModule);
    if (descriptor->use_count == ACPI_MAX_TABLE_VALIDATIONS) {
        return;
    }
    if (descriptor->use_count == 0) {
        descriptor->use_count = ACPI_MAX_TABLE_VALIDATIONS;
        AcpiWarning(ACPI_HERE, "Table %p, Validation count underflows", static_cast<void*>(descriptor->pointer));
        return;
    }
    descriptor->use_count--;
    if (descriptor->use_count == 0) {
        AcpiTbInvalidateTable(descriptor);
    }
}

// Installs every table the XSDT (or RSDT) lists; the FADT is parsed as soon
// as it is in, so the DSDT and FACS follow it in the list.
AcpiStatus AcpiTbParseRootTable(AcpiPhysicalAddress rsdp_address)
{
    AcpiTraceScope trace(kThisModule);

    auto* rsdp = static_cast<AcpiTableRsdp*>(AcpiOsMapMemory(rsdp_address, sizeof(AcpiTableRsdp)));
    if (!rsdp) {
        return trace.Status(AE_NO_MEMORY);
    }
    AcpiTbPrintTableHeader(rsdp_address, reinterpret_cast<const AcpiTableHeader*>(rsdp));

    AcpiPhysicalAddress root_address = rsdp->rsdt_physical_address;
    uint32_t entry_size = sizeof(uint32_t);
    if (rsdp->revision > 1 && rsdp->xsdt_physical_address) {
        root_address = rsdp->xsdt_physical_address;
        entry_size = sizeof(uint64_t);
    }
    AcpiOsUnmapMemory(rsdp, sizeof(AcpiTableRsdp));

    auto* header = static_cast<AcpiTableHeader*>(AcpiOsMapMemory(root_address, sizeof(AcpiTableHeader)));
    if (!header) {
        return trace.Status(AE_NO_MEMORY);
    }
    AcpiTbPrintTableHeader(root_address, header);
    const uint32_t length = header->length;
    AcpiOsUnmapMemory(header, sizeof(AcpiTableHeader));

    if (length < sizeof(AcpiTableHeader) + entry_size) {
        AcpiBiosError(ACPI_HERE, "Invalid table length 0x%X in RSDT/XSDT", length);
        return trace.Status(AE_INVALID_TABLE_LENGTH);
    }

    auto* root = static_cast<AcpiTableHeader*>(AcpiOsMapMemory(root_address, length));
    if (!root) {
        return trace.Status(AE_NO_MEMORY);
    }
    (void)AcpiTbVerifyChecksum(root, length);  // a wrong checksum is warned about; the entries are used as read

    const uint8_t* entries = reinterpret_cast<const uint8_t*>(root) + sizeof(AcpiTableHeader);
    const uint32_t entry_count = (length - sizeof(AcpiTableHeader)) / entry_size;
    for (uint32_t i = 0; i < entry_count; i++) {
        AcpiPhysicalAddress address = 0;
        if (entry_size == sizeof(uint64_t)) {
            memcpy(&address, entries + i * entry_size, sizeof(uint64_t));
        } else {
            uint32_t address32 = 0;
            memcpy(&address32, entries + i * entry_size, sizeof(uint32_t));
            address = address32;
        }
        if (!address) {
            continue;
        }

        uint32_t table_index = ACPI_UINT32_MAX;
        const AcpiStatus status =
            AcpiTbInstallStandardTable(address, ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL, false, true, &table_index);
        if (AcpiFailure(status) || table_index >= AcpiGbl_RootTableList.count) {
            continue;
        }
        if (memcmp(AcpiGbl_RootTableList.descriptors[table_index].signature, "FACP", ACPI_NAMESEG_SIZE) == 0) {
            AcpiGbl_FadtIndex = table_index;
            AcpiTbParseFadt();
        }
    }

    AcpiOsUnmapMemory(root, length);
    return trace.Status(AE_OK);
}

// Finds the first table with this signature whose OEM fields match the ones
// given; an empty OEM argument matches anything.
AcpiStatus AcpiTbFindTable(const char* signature, const char* oem_id, const char* oem_table_id,
                           uint32_t* table_index)
{
    AcpiTraceScope trace(kThisModule);

    if (!AcpiUtValidNameseg(signature)) {
        return trace.Status(AE_BAD_SIGNATURE);
    }
    const size_t oem_id_length = strlen(oem_id);
    const size_t oem_table_id_length = strlen(oem_table_id);
    if (oem_id_length > ACPI_OEM_ID_SIZE || oem_table_id_length > ACPI_OEM_TABLE_ID_SIZE) {
        return trace.Status(AE_AML_STRING_LIMIT);
    }

    // Zero-padded, as the fields of a table header are.
    AcpiTableHeader wanted{};
    memcpy(wanted.signature, signature, ACPI_NAMESEG_SIZE);
    memcpy(wanted.oem_id, oem_id, oem_id_length);
    memcpy(wanted.oem_table_id, oem_table_id, oem_table_id_length);

    MutexGuard lock(ACPI_MTX_Tables);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    AcpiRootTableList& list = AcpiGbl_RootTableList;
    for (uint32_t i = 0; i < list.count; i++) {
        AcpiTableDesc* descriptor = &list.descriptors[i];
        if (memcmp(descriptor->signature, wanted.signature, ACPI_NAMESEG_SIZE) != 0) {
            continue;
        }
        if (!descriptor->pointer) {
            const AcpiStatus status = AcpiTbValidateTable(descriptor);
            if (AcpiFailure(status)) {
                return trace.Status(status);
            }
        }
        const AcpiTableHeader* table = descriptor->pointer;
        if (memcmp(table->signature, wanted.signature, ACPI_NAMESEG_SIZE) != 0) {
            continue;
        }
        if (wanted.oem_id[0] && memcmp(table->oem_id, wanted.oem_id, ACPI_OEM_ID_SIZE) != 0) {
            continue;
        }
        if (wanted.oem_table_id[0] && memcmp(table->oem_table_id, wanted.oem_table_id, ACPI_OEM_TABLE_ID_SIZE) != 0) {
            continue;
        }
        *table_index = i;
        return trace.Status(AE_OK);
    }
    return trace.Status(AE_NOT_FOUND);
}

// Prints the one-line summary of a table header as information.
void AcpiTbPrintTableHeader(AcpiPhysicalAddress address, const AcpiTableHeader* header)
{
    AcpiTableHeader local;
    memcpy(&local, header, sizeof(local));

    if (memcmp(local.signature, "FACS", ACPI_NAMESEG_SIZE) == 0) {
        // The FACS has no header fields beyond signature and length.
        AcpiInfo("%-4.4s 0x%8.8X%8.8X %06X", local.signature, High32(address), Low32(address), local.length);
        return;
    }

    if (memcmp(local.signature, "RSD PTR ", 8) == 0) {
        AcpiTableRsdp rsdp;
        memcpy(&rsdp, header, sizeof(rsdp));
        AcpiTbFixString(rsdp.oem_id, ACPI_OEM_ID_SIZE);
        // Revision 0 root pointers end before the length field.
        const uint32_t length = rsdp.revision > 0 ? rsdp.length : ACPI_RSDP_CHECKSUM_LENGTH;
        AcpiInfo("RSDP 0x%8.8X%8.8X %06X (v%.2d %-6.6s)", High32(address), Low32(address), length, rsdp.revision,
                 rsdp.oem_id);
        return;
    }

    AcpiTbFixString(local.signature, ACPI_NAMESEG_SIZE);
    AcpiTbFixString(local.oem_id, ACPI_OEM_ID_SIZE);
    AcpiTbFixString(local.oem_table_id, ACPI_OEM_TABLE_ID_SIZE);
    AcpiTbFixString(local.asl_compiler_id, ACPI_NAMESEG_SIZE);
    AcpiInfo("%-4.4s 0x%8.8X%8.8X %06X (v%.2d %-6.6s %-8.8s %08X %-4.4s %08X)", local.signature, High32(address),
             Low32(address), local.length, local.revision, local.oem_id, local.oem_table_id, local.oem_revision,
             local.asl_compiler_id, local.asl_compiler_revision);
}

// Reports, once per change, that the DSDT's length or checksum is no longer
// what it was when the namespace was loaded.
void AcpiTbCheckDsdtHeader()
{
    AcpiTraceScope trace(kThisModule);
    if (!AcpiGbl_DSDT) {
        return;
    }
    if (AcpiGbl_OriginalDsdtHeader.length == AcpiGbl_DSDT->length &&
        AcpiGbl_OriginalDsdtHeader.checksum == AcpiGbl_DSDT->checksum) {
        return;
    }
    AcpiBiosError(ACPI_HERE, "The DSDT has been corrupted or replaced - old, new headers below");
    AcpiTbPrintTableHeader(0, &AcpiGbl_OriginalDsdtHeader);
    AcpiTbPrintTableHeader(0, AcpiGbl_DSDT);
    AcpiGbl_OriginalDsdtHeader.length = AcpiGbl_DSDT->length;
    AcpiGbl_OriginalDsdtHeader.checksum = AcpiGbl_DSDT->checksum;
}
