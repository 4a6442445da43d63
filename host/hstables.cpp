// The local table set: root pointer, XSDT, FADT, FACS and, when none was
// given, an empty DSDT, built around the file tables and installed.
#include <sys/mman.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "host/host.h"

ACPI_MODULE("hstables", ACPI_TOOLS);

bool AcpiGbl_HsLoadOnly = false;

namespace {

constexpr uint32_t kXsdtEntrySize = sizeof(uint64_t);
constexpr uint32_t kFacsGlobalLock = 0x11AA0011;
constexpr uint64_t k4GiB = uint64_t{1} << 32;

// The last byte of the legacy DSDT field; a FADT shorter than this cannot
// be pointed at a DSDT at all.
constexpr uint32_t kFadtDsdtFieldEnd = offsetof(AcpiTableFadt, dsdt) + sizeof(uint32_t);
// From here on the FADT holds both 64-bit table addresses.
constexpr uint32_t kFadtXDsdtFieldEnd = offsetof(AcpiTableFadt, x_dsdt) + sizeof(uint64_t);

AcpiTableRsdp LocalRsdp;
AcpiTableFadt LocalFadt;
alignas(64) AcpiTableFacs LocalFacs;
AcpiTableHeader LocalDsdt;

// What the current set was built from.
uint8_t* LocalXsdt = nullptr;
AcpiTableHeader* DsdtInUse = nullptr;
AcpiTableFacs* FacsInUse = nullptr;

// \_TI_._T97: one argument, serialized, sync level 0.  It stores a text and
// its argument to the Debug object and returns Zero.
constexpr uint8_t kMethodAml[] = {
    0x14, 0x2F,                                        // Method, package length 47
    0x5C, 0x2E, '_', 'T', 'I', '_', '_', 'T', '9', '7', // \_TI_._T97
    0x09,                                              // one argument, serialized
    0x70, 0x0D, 'E', 'x', 'a', 'm', 'p', 'l', 'e', ' ', 'i', 'n', 's', 't', 'a', 'l', 'l', 'e', 'd', ' ',
    'm', 'e', 't', 'h', 'o', 'd', 0x00, 0x5B, 0x31,    // Store ("Example installed method", Debug)
    0x70, 0x68, 0x5B, 0x31,                            // Store (Arg0, Debug)
    0xA4, 0x00,                                        // Return (Zero)
};
static_assert(sizeof(kMethodAml) == 1 + 0x2F);  // the opcode, then the package

// The method above behind a DSDT header, as AcpiInstallMethod takes it.
constexpr std::array<uint8_t, sizeof(AcpiTableHeader) + sizeof(kMethodAml)> BuildMethodCode()
{
    std::array<uint8_t, sizeof(AcpiTableHeader) + sizeof(kMethodAml)> image{};
    constexpr uint8_t kHeader[] = {'D', 'S', 'D', 'T', 0, 0, 0, 0, 2, 0, 'V', 'a', 'n', 't', 'a', 0,
                                   'M', 'T', 'H', 'D', 'T', 'E', 'S', 'T', 0x12, 0x05, 0x09, 0x20,
                                   'V', 'N', 'T', 'A', 0x22, 0x04, 0x09, 0x20};
    static_assert(sizeof(kHeader) == sizeof(AcpiTableHeader));
    for (size_t i = 0; i < sizeof(kHeader); i++) {
        image[i] = kHeader[i];
    }
    for (size_t i = 0; i < sizeof(kMethodAml); i++) {
        image[sizeof(kHeader) + i] = kMethodAml[i];
    }
    image[4] = static_cast<uint8_t>(image.size());
    return image;
}
constexpr auto MethodCode = BuildMethodCode();

void ReportUnexpected(AcpiStatus status, const char* operation, int line)
{
    AcpiOsPrintf("Unexpected %s from %s (%s-%d)\n", AcpiFormatException(status), operation, kThisModule.name, line);
}

// Copies of the DSDT and FACS below 4 GiB, for FADTs with only 32-bit fields.
void* LowBlock = nullptr;
size_t LowBlockSize = 0;

AcpiPhysicalAddress AddressOf(const void* table)
{
    return static_cast<AcpiPhysicalAddress>(reinterpret_cast<uintptr_t>(table));
}

bool SignatureIs(const AcpiTableHeader* table, const char* signature)
{
    return memcmp(table->signature, signature, ACPI_NAMESEG_SIZE) == 0;
}

void SetChecksum(void* table, uint32_t length)
{
    auto* header = static_cast<AcpiTableHeader*>(table);
    header->checksum = 0;
    header->checksum = static_cast<uint8_t>(-AcpiTbChecksum(static_cast<const uint8_t*>(table), length));
}

// Stores a value into a table field, or, for a field that the table's
// Length cuts short, clears the part that lies inside so no half of a
// firmware value is left behind.
void PatchField(uint8_t* table, uint32_t table_length, uint32_t offset, uint32_t width, uint64_t value)
{
    if (offset >= table_length) {
        return;
    }
    if (offset + width > table_length) {
        memset(table + offset, 0, table_length - offset);
        return;
    }
    memcpy(table + offset, &value, width);
}

// Common header of the tables built here; the checksum comes last.
void HsInitializeTableHeader(AcpiTableHeader* table, const char* signature, uint32_t length)
{
    memcpy(table->signature, signature, ACPI_NAMESEG_SIZE);
    table->length = length;
    memcpy(table->oem_id, "Vanta ", ACPI_OEM_ID_SIZE);
    memcpy(table->oem_table_id, "Amlhost ", ACPI_OEM_TABLE_ID_SIZE);
    table->oem_revision = 0x00001001;
    memcpy(table->asl_compiler_id, "VNTA", ACPI_NAMESEG_SIZE);
    table->asl_compiler_revision = 0x20190703;
    SetChecksum(table, length);
}

void FillFacs(AcpiTableFacs* facs)
{
    *facs = AcpiTableFacs{};
    memcpy(facs->signature, "FACS", ACPI_NAMESEG_SIZE);
    facs->length = sizeof(AcpiTableFacs);
    facs->global_lock = kFacsGlobalLock;
}

// A header-only DSDT of revision 2, so integers are 64-bit.
void FillEmptyDsdt(AcpiTableHeader* dsdt)
{
    *dsdt = AcpiTableHeader{};
    memcpy(dsdt->signature, "DSDT", ACPI_NAMESEG_SIZE);
    dsdt->length = sizeof(AcpiTableHeader);
    dsdt->revision = 2;
    memcpy(dsdt->oem_id, "Vanta", 5);
    memcpy(dsdt->oem_table_id, "Local", 5);
    dsdt->oem_revision = 1;
    memcpy(dsdt->asl_compiler_id, "VNTA", ACPI_NAMESEG_SIZE);
    dsdt->asl_compiler_revision = 0x20090730;
    SetChecksum(dsdt, dsdt->length);
}

// The built-in FADT: port-based register blocks that end in the port stubs.
void FillBuiltInFadt(AcpiTableFadt* fadt)
{
    fadt->header.revision = 5;
    fadt->pm1a_event_block = 0x1AAA;
    fadt->pm1b_event_block = 0x1BBB;
    fadt->pm1a_control_block = 0xB0;
    fadt->pm2_control_block = 0xC0;
    fadt->pm_timer_block = 0xA0;
    fadt->gpe0_block = 0x3210;
    fadt->gpe1_block = 0xBA98;
    fadt->pm1_event_length = 4;
    fadt->pm1_control_length = 2;
    fadt->pm2_control_length = 1;
    fadt->pm_timer_length = 4;
    fadt->gpe0_block_length = 32;
    fadt->gpe1_block_length = 32;
    fadt->gpe1_base = 128;
    fadt->x_facs = AddressOf(FacsInUse);
    fadt->x_dsdt = AddressOf(DsdtInUse);
    fadt->x_pm1b_event_block = AcpiGenericAddress{ACPI_ADR_SPACE_SYSTEM_IO, 32, 0, 0, 0x1BBB};
}

void ReleaseLowBlock()
{
    if (LowBlock) {
        AcpiOsUnregisterTableMemory(LowBlock);
        munmap(LowBlock, LowBlockSize);
    }
    LowBlock = nullptr;
    LowBlockSize = 0;
}

// Moves the DSDT in use and the FACS into one mapping below 4 GiB, so that
// 32-bit FADT fields can hold their addresses.  False when no such mapping
// can be had.
bool PlaceTablesBelow4GiB()
{
#ifdef MAP_32BIT
    ReleaseLowBlock();
    const size_t size = sizeof(AcpiTableFacs) + DsdtInUse->length;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_32BIT | MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (block == MAP_FAILED) {
        return false;
    }
    if (AddressOf(block) + size > k4GiB || AcpiFailure(AcpiOsRegisterTableMemory(block, size))) {
        munmap(block, size);
        return false;
    }
    LowBlock = block;
    LowBlockSize = size;

    // The FACS goes first: the mapping is page aligned, and a FACS must be 64-byte aligned.
    auto* facs = static_cast<AcpiTableFacs*>(block);
    *facs = *FacsInUse;
    auto* dsdt = reinterpret_cast<AcpiTableHeader*>(static_cast<uint8_t*>(block) + sizeof(AcpiTableFacs));
    memcpy(dsdt, DsdtInUse, DsdtInUse->length);
    FacsInUse = facs;
    DsdtInUse = dsdt;
    return true;
#else
    return false;
#endif
}

// Points the machine's FADT at the DSDT and FACS in use.  False when this
// FADT cannot carry them; the caller then uses the built-in FADT.
bool PatchExternalFadt(AcpiTableHeader* fadt)
{
    const uint32_t length = fadt->length;
    auto* bytes = reinterpret_cast<uint8_t*>(fadt);
    if (length < kFadtDsdtFieldEnd) {
        AcpiOsPrintf("Amlhost: FADT of %u bytes has no room for a DSDT address, using the built-in FADT\n", length);
        return false;
    }

    if (length >= kFadtXDsdtFieldEnd) {
        PatchField(bytes, length, offsetof(AcpiTableFadt, facs), sizeof(uint32_t), 0);
        PatchField(bytes, length, offsetof(AcpiTableFadt, dsdt), sizeof(uint32_t), 0);
        PatchField(bytes, length, offsetof(AcpiTableFadt, x_facs), sizeof(uint64_t), AddressOf(FacsInUse));
        PatchField(bytes, length, offsetof(AcpiTableFadt, x_dsdt), sizeof(uint64_t), AddressOf(DsdtInUse));
    } else {
        if (!PlaceTablesBelow4GiB()) {
            AcpiOsPrintf("Amlhost: No memory below 4 GiB for the DSDT and FACS of a %u-byte FADT, "
                         "using the built-in FADT\n",
                         length);
            return false;
        }
        PatchField(bytes, length, offsetof(AcpiTableFadt, facs), sizeof(uint32_t), AddressOf(FacsInUse));
        PatchField(bytes, length, offsetof(AcpiTableFadt, dsdt), sizeof(uint32_t), AddressOf(DsdtInUse));
        // The 64-bit fields, where present, would name the machine's own tables.
        PatchField(bytes, length, offsetof(AcpiTableFadt, x_facs), sizeof(uint64_t), 0);
        PatchField(bytes, length, offsetof(AcpiTableFadt, x_dsdt), sizeof(uint64_t), 0);
    }
    SetChecksum(fadt, length);
    return true;
}

// The fixed images of the set, so that the root tables may name them.
ACPI_MUST_CHECK AcpiStatus RegisterStaticTables()
{
    const std::array<std::pair<const void*, AcpiSize>, 4> images = {{
        {&LocalRsdp, sizeof(LocalRsdp)},
        {&LocalFadt, sizeof(LocalFadt)},
        {&LocalFacs, sizeof(LocalFacs)},
        {&LocalDsdt, sizeof(LocalDsdt)},
    }};
    for (const auto& [start, length] : images) {
        const AcpiStatus status = AcpiOsRegisterTableMemory(start, length);
        if (AcpiFailure(status)) {
            return status;
        }
    }
    return AE_OK;
}

}  // namespace

AcpiStatus HsBuildLocalTables(TableFileEntry* list_head)
{
    AcpiStatus status = RegisterStaticTables();
    if (AcpiFailure(status)) {
        return status;
    }

    uint32_t other_tables = 0;
    for (const TableFileEntry* entry = list_head; entry; entry = entry->Next) {
        if (!SignatureIs(entry->Table, "DSDT") && !SignatureIs(entry->Table, "FACP")) {
            other_tables++;
        }
    }

    // A rebuild replaces the previous set.
    ReleaseLowBlock();
    AcpiOsUnregisterTableMemory(LocalXsdt);
    AcpiOsFree(LocalXsdt);
    const uint32_t xsdt_length = sizeof(AcpiTableHeader) + kXsdtEntrySize * (other_tables + 2);
    LocalXsdt = static_cast<uint8_t*>(AcpiOsAllocate(xsdt_length));
    if (!LocalXsdt) {
        return AE_NO_MEMORY;
    }
    status = AcpiOsRegisterTableMemory(LocalXsdt, xsdt_length);
    if (AcpiFailure(status)) {
        AcpiOsFree(LocalXsdt);
        LocalXsdt = nullptr;
        return status;
    }
    memset(LocalXsdt, 0, xsdt_length);
    auto set_entry = [](uint32_t entry_index, const void* table) {
        const AcpiPhysicalAddress address = AddressOf(table);
        memcpy(LocalXsdt + sizeof(AcpiTableHeader) + entry_index * kXsdtEntrySize, &address, kXsdtEntrySize);
    };
    set_entry(0, &LocalFadt);

    DsdtInUse = nullptr;
    AcpiTableHeader* external_fadt = nullptr;
    uint32_t next_entry = 1;
    for (const TableFileEntry* entry = list_head; entry; entry = entry->Next) {
        if (SignatureIs(entry->Table, "DSDT")) {
            if (DsdtInUse) {
                printf("Already found a DSDT, only one allowed\n");
                return AE_ALREADY_EXISTS;
            }
            DsdtInUse = entry->Table;
        } else if (SignatureIs(entry->Table, "FACP")) {
            set_entry(0, entry->Table);
            external_fadt = entry->Table;
        } else {
            set_entry(next_entry++, entry->Table);
        }
    }

    LocalRsdp = AcpiTableRsdp{};
    memcpy(LocalRsdp.signature, "RSD PTR ", sizeof(LocalRsdp.signature));
    memcpy(LocalRsdp.oem_id, "Vanta", 5);
    LocalRsdp.revision = 2;
    LocalRsdp.length = sizeof(AcpiTableRsdp);
    LocalRsdp.xsdt_physical_address = AddressOf(LocalXsdt);
    HsInitializeTableHeader(reinterpret_cast<AcpiTableHeader*>(LocalXsdt), "XSDT", xsdt_length);
    LocalRsdp.checksum =
        static_cast<uint8_t>(-AcpiTbChecksum(reinterpret_cast<const uint8_t*>(&LocalRsdp), ACPI_RSDP_CHECKSUM_LENGTH));

    if (!DsdtInUse) {
        FillEmptyDsdt(&LocalDsdt);
        DsdtInUse = &LocalDsdt;
    }
    // The FACS is filled ahead of the FADT because a short FADT needs a copy of it.
    FillFacs(&LocalFacs);
    FacsInUse = &LocalFacs;

    LocalFadt = AcpiTableFadt{};
    if (external_fadt && !PatchExternalFadt(external_fadt)) {
        external_fadt = nullptr;
        set_entry(0, &LocalFadt);
        SetChecksum(LocalXsdt, xsdt_length);
    }
    if (!external_fadt) {
        FillBuiltInFadt(&LocalFadt);
    }
    HsInitializeTableHeader(reinterpret_cast<AcpiTableHeader*>(&LocalFadt), "FACP", sizeof(AcpiTableFadt));
    return AE_OK;
}

AcpiPhysicalAddress AcpiOsGetRootPointer()
{
    // Nothing to point at until the set is built.
    if (memcmp(LocalRsdp.signature, "RSD PTR ", sizeof(LocalRsdp.signature)) != 0) {
        return 0;
    }
    return AddressOf(&LocalRsdp);
}

AcpiStatus HsInstallTables()
{
    AcpiStatus status = AcpiInitializeTables(nullptr, 32, true);
    if (AcpiFailure(status)) {
        ReportUnexpected(status, "AcpiInitializeTables", __LINE__);
    }

    // One counted holder per table keeps every table mapped from now on.
    for (uint32_t table_index = 0;; table_index++) {
        AcpiTableHeader* table = nullptr;
        status = AcpiGetTableByIndex(table_index, &table);
        if (status == AE_BAD_PARAMETER || !table) {
            break;
        }
    }
    return AE_OK;
}

AcpiStatus HsLoadTables()
{
    AcpiStatus status = AcpiLoadTables();
    if (AcpiFailure(status)) {
        ReportUnexpected(status, "AcpiLoadTables", __LINE__);
    }
    // Installed twice: the second call must replace the method the first made.
    for (int pass = 0; pass < 2; pass++) {
        status = AcpiInstallMethod(MethodCode.data());
        if (AcpiFailure(status)) {
            ReportUnexpected(status, "AcpiInstallMethod", __LINE__);
        }
    }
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
