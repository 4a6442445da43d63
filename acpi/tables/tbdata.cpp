// Table descriptors: acquiring and releasing table memory, candidate tables,
// duplicate detection, growth of the root table list and per-table state.
#include <cstring>

#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("tbdata", ACPI_TABLES);

AcpiRootTableList AcpiGbl_RootTableList = {nullptr, 0, 0, 0};
uint32_t AcpiGbl_DsdtIndex = ACPI_UINT32_MAX;
uint32_t AcpiGbl_FadtIndex = ACPI_UINT32_MAX;
uint32_t AcpiGbl_FacsIndex = ACPI_UINT32_MAX;
uint32_t AcpiGbl_XFacsIndex = ACPI_UINT32_MAX;
AcpiTableHeader* AcpiGbl_DSDT = nullptr;
AcpiTableHeader AcpiGbl_OriginalDsdtHeader = {};
bool AcpiGbl_EnableTableValidation = true;
AcpiTableHandler AcpiGbl_TableHandler = nullptr;
void* AcpiGbl_TableHandlerContext = nullptr;

namespace {

uint32_t High32(AcpiPhysicalAddress address)
{
    return static_cast<uint32_t>(address >> 32);
}

uint32_t Low32(AcpiPhysicalAddress address)
{
    return static_cast<uint32_t>(address);
}

// Looks for an identical table among the verified entries of the list.
// AE_CTRL_TERMINATE with its index means the caller may reuse that entry.
ACPI_MUST_CHECK AcpiStatus CheckDuplication(AcpiTableDesc* candidate, uint32_t* table_index)
{
    AcpiRootTableList& list = AcpiGbl_RootTableList;
    for (uint32_t i = 0; i < list.count; i++) {
        AcpiTableDesc* entry = &list.descriptors[i];
        if (!(entry->flags & ACPI_TABLE_IS_VERIFIED)) {
            continue;
        }
        AcpiTableHeader* table = nullptr;
        uint32_t length = 0;
        uint8_t flags = 0;
        if (AcpiFailure(AcpiTbAcquireTable(entry, &table, &length, &flags))) {
            continue;
        }
        const bool identical =
            length == candidate->length && memcmp(table, candidate->pointer, length) == 0;
        AcpiTbReleaseTable(table, length, flags);
        if (!identical) {
            continue;
        }

        if (entry->flags & ACPI_TABLE_IS_LOADED) {
            const char* name = AcpiUtValidNameseg(candidate->signature) ? candidate->signature : "????";
            AcpiException(ACPI_HERE, AE_ALREADY_EXISTS, "%4.4s 0x%8.8X%8.8X Table is already loaded", name,
                          High32(candidate->address), Low32(candidate->address));
            return AE_ALREADY_EXISTS;
        }
        *table_index = i;
        return AE_CTRL_TERMINATE;
    }
    return AE_OK;
}

// Runs `action` on the descriptor at table_index under the tables lock; an
// index past the end of the list is refused.
template <typename Action>
ACPI_MUST_CHECK AcpiStatus WithTableDescriptor(uint32_t table_index, Action action)
{
    MutexGuard lock(ACPI_MTX_Tables);
    if (AcpiFailure(lock.Status())) {
        return lock.Status();
    }
    if (table_index >= AcpiGbl_RootTableList.count) {
        return AE_BAD_PARAMETER;
    }
    return action(AcpiGbl_RootTableList.descriptors[table_index]);
}

}  // namespace

// Fills a descriptor from a table header; the table is not mapped yet.
void AcpiTbInitTableDescriptor(AcpiTableDesc* descriptor, AcpiPhysicalAddress address, uint8_t flags,
                               const AcpiTableHeader* table)
{
    *descriptor = AcpiTableDesc{};
    descriptor->address = address;
    descriptor->flags = flags;
    descriptor->length = table->length;
    memcpy(descriptor->signature, table->signature, ACPI_NAMESEG_SIZE);
}

// Makes a descriptor's table addressable: maps a physical one, takes the
// pointer of a virtual one.
AcpiStatus AcpiTbAcquireTable(AcpiTableDesc* descriptor, AcpiTableHeader** table, uint32_t* length,
                              uint8_t* flags)
{
    AcpiTraceScope trace(kThisModule);
    AcpiTableHeader* mapped = nullptr;
    switch (descriptor->flags & ACPI_TABLE_ORIGIN_MASK) {
    case ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL:
        mapped = static_cast<AcpiTableHeader*>(AcpiOsMapMemory(descriptor->address, descriptor->length));
        break;
    case ACPI_TABLE_ORIGIN_EXTERNAL_VIRTUAL:
    case ACPI_TABLE_ORIGIN_INTERNAL_VIRTUAL:
        mapped = reinterpret_cast<AcpiTableHeader*>(static_cast<uintptr_t>(descriptor->address));
        break;
    default:
        break;
    }
    if (!mapped) {
        return trace.Status(AE_NO_MEMORY);
    }
    *table = mapped;
    *length = descriptor->length;
    *flags = descriptor->flags;
    return trace.Status(AE_OK);
}

// Undoes AcpiTbAcquireTable; only a mapping needs undoing.
void AcpiTbReleaseTable(AcpiTableHeader* table, uint32_t length, uint8_t flags)
{
    if ((flags & ACPI_TABLE_ORIGIN_MASK) == ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL) {
        AcpiOsUnmapMemory(table, length);
    }
}

// Sets the descriptor's pointer if it has none yet.
AcpiStatus AcpiTbValidateTable(AcpiTableDesc* descriptor)
{
    AcpiTraceScope trace(kThisModule);
    if (descriptor->pointer) {
        return trace.Status(AE_OK);
    }
    AcpiTableHeader* table = nullptr;
    uint32_t length = 0;
    uint8_t flags = 0;
    const AcpiStatus status = AcpiTbAcquireTable(descriptor, &table, &length, &flags);
    if (AcpiFailure(status)) {
        return trace.Status(AE_NO_MEMORY);
    }
    descriptor->pointer = table;
    return trace.Status(AE_OK);
}

// Drops the descriptor's pointer, unmapping it when it was mapped.
void AcpiTbInvalidateTable(AcpiTableDesc* descriptor)
{
    AcpiTraceScope trace(kThisModule);
    if (!descriptor->pointer) {
        return;
    }
    AcpiTbReleaseTable(descriptor->pointer, descriptor->length, descriptor->flags);
    descriptor->pointer = nullptr;
}

// Fills a descriptor, outside the list, for a table that may be installed.
AcpiStatus AcpiTbAcquireTempTable(AcpiTableDesc* descriptor, AcpiPhysicalAddress address, uint8_t flags)
{
    AcpiTraceScope trace(kThisModule);
    switch (flags & ACPI_TABLE_ORIGIN_MASK) {
    case ACPI_TABLE_ORIGIN_INTERNAL_PHYSICAL: {
        // Only the header is needed to learn the length.
        auto* header = static_cast<AcpiTableHeader*>(AcpiOsMapMemory(address, sizeof(AcpiTableHeader)));
        if (!header) {
            return trace.Status(AE_NO_MEMORY);
        }
        AcpiTbInitTableDescriptor(descriptor, address, flags, header);
        AcpiOsUnmapMemory(header, sizeof(AcpiTableHeader));
        return trace.Status(AE_OK);
    }
    case ACPI_TABLE_ORIGIN_EXTERNAL_VIRTUAL:
    case ACPI_TABLE_ORIGIN_INTERNAL_VIRTUAL: {
        const auto* header = reinterpret_cast<const AcpiTableHeader*>(static_cast<uintptr_t>(address));
        if (!header) {
            return trace.Status(AE_NO_MEMORY);
        }
        AcpiTbInitTableDescriptor(descriptor, address, flags, header);
        return trace.Status(AE_OK);
    }
    default:
        return trace.Status(AE_NO_MEMORY);
    }
}

void AcpiTbReleaseTempTable(AcpiTableDesc* descriptor)
{
    AcpiTbInvalidateTable(descriptor);
}

// Maps a candidate whole, checks its checksum and whether the list already
// holds the same table.  The caller holds ACPI_MTX_Tables.
AcpiStatus AcpiTbVerifyTempTable(AcpiTableDesc* descriptor, uint32_t* table_index)
{
    AcpiTraceScope trace(kThisModule);

    // Everything after this reads the whole header, so a shorter table is refused.
    if (descriptor->length < sizeof(AcpiTableHeader)) {
        AcpiBiosError(ACPI_HERE, "Table [%4.4s] at 0x%8.8X%8.8X is shorter than its header (0x%X bytes)",
                      AcpiUtValidNameseg(descriptor->signature) ? descriptor->signature : "????",
                      High32(descriptor->address), Low32(descriptor->address), descriptor->length);
        return trace.Status(AE_INVALID_TABLE_LENGTH);
    }

    if (AcpiFailure(AcpiTbValidateTable(descriptor))) {
        return trace.Status(AE_NO_MEMORY);
    }

    if (AcpiGbl_EnableTableValidation) {
        (void)AcpiTbVerifyChecksum(descriptor->pointer, descriptor->length);  // warned about; the table is kept
        const AcpiStatus status = CheckDuplication(descriptor, table_index);
        if (AcpiFailure(status)) {
            AcpiTbInvalidateTable(descriptor);
            return trace.Status(status);
        }
        descriptor->flags |= ACPI_TABLE_IS_VERIFIED;
    }
    return trace.Status(AE_OK);
}

// Grows the list by a few entries; entries whose table was uninstalled are
// dropped on the way, so the indexes behind them move down.
AcpiStatus AcpiTbResizeRootTableList()
{
    AcpiTraceScope trace(kThisModule);
    AcpiRootTableList& list = AcpiGbl_RootTableList;

    if (!(list.flags & ACPI_ROOT_ALLOW_RESIZE)) {
        AcpiError(ACPI_HERE, "Resize of Root Table Array is not allowed");
        return trace.Status(AE_SUPPORT);
    }

    const uint32_t base = (list.flags & ACPI_ROOT_ORIGIN_ALLOCATED) ? list.capacity : list.count;
    const uint32_t capacity = base + ACPI_ROOT_TABLE_SIZE_INCREMENT;
    auto* descriptors = static_cast<AcpiTableDesc*>(AcpiOsAllocate(sizeof(AcpiTableDesc) * capacity));
    if (!descriptors) {
        AcpiError(ACPI_HERE, "Could not allocate new root table array");
        return trace.Status(AE_NO_MEMORY);
    }
    memset(descriptors, 0, sizeof(AcpiTableDesc) * capacity);

    uint32_t kept = 0;
    for (uint32_t i = 0; i < list.count; i++) {
        if (list.descriptors[i].address) {
            descriptors[kept++] = list.descriptors[i];
        }
    }
    if (list.flags & ACPI_ROOT_ORIGIN_ALLOCATED) {
        AcpiOsFree(list.descriptors);
    }
    list.descriptors = descriptors;
    list.count = kept;
    list.capacity = capacity;
    list.flags |= ACPI_ROOT_ORIGIN_ALLOCATED;
    return trace.Status(AE_OK);
}

// Hands out the next free entry, growing the list when it is full.
AcpiStatus AcpiTbGetNextTableDescriptor(uint32_t* table_index, AcpiTableDesc** descriptor)
{
    AcpiTraceScope trace(kThisModule);
    AcpiRootTableList& list = AcpiGbl_RootTableList;
    if (list.count >= list.capacity) {
        const AcpiStatus status = AcpiTbResizeRootTableList();
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    const uint32_t index = list.count++;
    if (table_index) {
        *table_index = index;
    }
    if (descriptor) {
        *descriptor = &list.descriptors[index];
    }
    return trace.Status(AE_OK);
}

AcpiStatus AcpiTbAllocateOwnerId(uint32_t table_index)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(WithTableDescriptor(
        table_index, [](AcpiTableDesc& descriptor) { return AcpiUtAllocateOwnerId(&descriptor.owner_id); }));
}

AcpiStatus AcpiTbReleaseOwnerId(uint32_t table_index)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(WithTableDescriptor(table_index, [](AcpiTableDesc& descriptor) {
        AcpiUtReleaseOwnerId(&descriptor.owner_id);
        return AE_OK;
    }));
}

AcpiStatus AcpiTbGetOwnerId(uint32_t table_index, uint8_t* owner_id)
{
    AcpiTraceScope trace(kThisModule);
    return trace.Status(WithTableDescriptor(table_index, [&](AcpiTableDesc& descriptor) {
        *owner_id = descriptor.owner_id;
        return AE_OK;
    }));
}

bool AcpiTbIsTableLoaded(uint32_t table_index)
{
    AcpiTraceScope trace(kThisModule);
    bool loaded = false;
    // An index past the list is simply not loaded.
    (void)WithTableDescriptor(table_index, [&](AcpiTableDesc& descriptor) {
        loaded = descriptor.flags & ACPI_TABLE_IS_LOADED;
        return AE_OK;
    });
    return loaded;
}

void AcpiTbSetTableLoadedFlag(uint32_t table_index, bool is_loaded)
{
    AcpiTraceScope trace(kThisModule);
    // An index past the list has no flag to set.
    (void)WithTableDescriptor(table_index, [&](AcpiTableDesc& descriptor) {
        uint8_t& flags = descriptor.flags;
        flags = is_loaded ? (flags | ACPI_TABLE_IS_LOADED) : (flags & ~ACPI_TABLE_IS_LOADED);
        return AE_OK;
    });
}

// Tells the host's table handler, if it installed one, what happened to a table.
void AcpiTbNotifyTable(uint32_t event, void* table)
{
    AcpiTraceScope trace(kThisModule);
    if (AcpiGbl_TableHandler) {
        AcpiGbl_TableHandler(event, table, AcpiGbl_TableHandlerContext);
    }
}

void AcpiTbTerminate()
{
    AcpiTraceScope trace(kThisModule);
    AcpiRootTableList& list = AcpiGbl_RootTableList;
    for (uint32_t i = 0; i < list.count; i++) {
        AcpiTbUninstallTable(&list.descriptors[i]);
    }
    if (list.flags & ACPI_ROOT_ORIGIN_ALLOCATED) {
        AcpiOsFree(list.descriptors);
    }
    list = AcpiRootTableList{nullptr, 0, 0, 0};

    AcpiGbl_DsdtIndex = ACPI_UINT32_MAX;
    AcpiGbl_FadtIndex = ACPI_UINT32_MAX;
    AcpiGbl_FacsIndex = ACPI_UINT32_MAX;
    AcpiGbl_XFacsIndex = ACPI_UINT32_MAX;
    AcpiGbl_DSDT = nullptr;
    AcpiGbl_OriginalDsdtHeader = AcpiTableHeader{};
    AcpiGbl_TableHandler = nullptr;
    AcpiGbl_TableHandlerContext = nullptr;

    AcpiGbl_FADT = AcpiTableFadt{};
    AcpiGbl_ReducedHardware = false;
    AcpiGbl_XPm1aStatus = AcpiGenericAddress{};
    AcpiGbl_XPm1aEnable = AcpiGenericAddress{};
    AcpiGbl_XPm1bStatus = AcpiGenericAddress{};
    AcpiGbl_XPm1bEnable = AcpiGenericAddress{};
    AcpiGbl_FACS = nullptr;
}
