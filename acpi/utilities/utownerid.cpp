// Owner IDs: the 8-bit tags of table loads and method invocations, handed
// out round-robin from a 256-bit map.
#include "acpi/utilities/utilities.h"

ACPI_MODULE("utownerid", ACPI_UTILITIES);

namespace {

constexpr uint32_t kBitsPerMask = 32;

// The bit that would stand for ID 256 stays taken, so 255 IDs exist.
constexpr uint32_t kPermanentBit = 0x80000000;

}  // namespace

uint32_t AcpiGbl_OwnerIdMask[ACPI_NUM_OWNERID_MASKS] = {0, 0, 0, 0, 0, 0, 0, kPermanentBit};
uint8_t AcpiGbl_LastOwnerIdIndex = 0;
uint8_t AcpiGbl_NextOwnerIdOffset = 0;

AcpiStatus AcpiUtAllocateOwnerId(AcpiOwnerId* owner_id)
{
    AcpiTraceScope trace(kThisModule);

    if (*owner_id != 0) {
        AcpiError(ACPI_HERE, "Owner ID [0x%2.2X] already exists", *owner_id);
        return trace.Status(AE_ALREADY_EXISTS);
    }

    MutexGuard lock(ACPI_MTX_Caches);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }

    // Start where the last allocation stopped and visit the start word twice,
    // so that its bits below the saved offset are seen at the end.
    uint32_t word = AcpiGbl_LastOwnerIdIndex;
    for (uint32_t visit = 0; visit < ACPI_NUM_OWNERID_MASKS + 1; visit++) {
        const uint32_t first_bit = visit == 0 ? AcpiGbl_NextOwnerIdOffset : 0;
        const uint32_t mask = AcpiGbl_OwnerIdMask[word];
        if (mask != ACPI_UINT32_MAX) {
            for (uint32_t bit = first_bit; bit < kBitsPerMask; bit++) {
                if (mask & (uint32_t{1} << bit)) {
                    continue;
                }
                AcpiGbl_OwnerIdMask[word] = mask | (uint32_t{1} << bit);
                AcpiGbl_LastOwnerIdIndex = static_cast<uint8_t>(word);
                AcpiGbl_NextOwnerIdOffset = static_cast<uint8_t>(bit + 1);
                *owner_id = static_cast<AcpiOwnerId>(word * kBitsPerMask + bit + 1);
                ACPI_DEBUG_PRINT(ACPI_LV_VALUES, "Allocated OwnerId: %2.2X\n", *owner_id);
                return trace.Status(AE_OK);
            }
        }
        word = (word + 1) % ACPI_NUM_OWNERID_MASKS;
    }

    AcpiGbl_NextOwnerIdOffset = 0;
    AcpiError(ACPI_HERE, "Could not allocate new OwnerId (255 max), AE_OWNER_ID_LIMIT");
    return trace.Status(AE_OWNER_ID_LIMIT);
}

void AcpiUtReleaseOwnerId(AcpiOwnerId* owner_id)
{
    AcpiTraceScope trace(kThisModule, AcpiTraceValue32{*owner_id});

    const AcpiOwnerId released = *owner_id;
    *owner_id = 0;
    if (released == 0) {
        AcpiError(ACPI_HERE, "Invalid OwnerId: 0x%2.2X", released);
        return;
    }

    MutexGuard lock(ACPI_MTX_Caches);
    if (AcpiFailure(lock.Status())) {
        return;
    }

    // The cursors stay put: a freed ID comes back only after a full round.
    const uint32_t index = released - 1u;
    const uint32_t word = index / kBitsPerMask;
    const uint32_t bit = uint32_t{1} << (index % kBitsPerMask);
    if (AcpiGbl_OwnerIdMask[word] & bit) {
        AcpiGbl_OwnerIdMask[word] &= ~bit;
        return;
    }
    AcpiError(ACPI_HERE, "Release of non-allocated OwnerId: 0x%2.2X", released);
}
