// Address ranges of SystemMemory and SystemIO operation regions, and the
// check whether a range a host wants conflicts with them.
#include <unordered_map>

#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("utaddress", ACPI_UTILITIES);

AcpiAddressRange* AcpiGbl_AddressRangeList[ACPI_ADDRESS_RANGE_MAX] = {};

namespace {

constexpr uint64_t kLastAddress = ~uint64_t{0};

uint32_t High(uint64_t value)
{
    return static_cast<uint32_t>(value >> 32);
}

uint32_t Low(uint64_t value)
{
    return static_cast<uint32_t>(value);
}

// The inclusive end of a non-empty range; a range past the top of the space ends there.
uint64_t EndOf(uint64_t address, uint32_t length)
{
    const uint64_t end = address + (length - 1);
    return end < address ? kLastAddress : end;
}

// The region object a node holds, if it holds one.
const AcpiOperandObject* RegionAt(const AcpiNsNode* node)
{
    const AcpiOperandObject* object = node->object;
    if (AcpiIsOperandObject(object) && object->common.type == ACPI_TYPE_REGION) {
        return object;
    }
    return nullptr;
}

// Each region's range by its object, so that a region going away (a table
// of thousands unloading) does not scan the list.  A region evaluated twice
// has only its newest range here; the older ones are counted and looked
// for by a scan.
std::unordered_map<const AcpiOperandObject*, AcpiAddressRange*> RangeOfRegion;
uint32_t UnindexedRanges = 0;

void Unlink(uint8_t space_id, AcpiAddressRange* range)
{
    if (range->previous) {
        range->previous->next = range->next;
    } else {
        AcpiGbl_AddressRangeList[space_id] = range->next;
    }
    if (range->next) {
        range->next->previous = range->previous;
    }
}

// The first range of the list made for this node and region object.
AcpiAddressRange* FindRange(uint8_t space_id, const AcpiNsNode* region_node, const AcpiOperandObject* region)
{
    if (region) {
        if (const auto indexed = RangeOfRegion.find(region);
            indexed != RangeOfRegion.end() && indexed->second->region_node == region_node) {
            return indexed->second;
        }
        if (UnindexedRanges == 0) {
            return nullptr;
        }
    }
    for (AcpiAddressRange* range = AcpiGbl_AddressRangeList[space_id]; range; range = range->next) {
        if (range->region_node == region_node && (!region || range->region == region)) {
            return range;
        }
    }
    return nullptr;
}

}  // namespace

ACPI_MUST_CHECK AcpiStatus AcpiUtAddAddressRange(uint8_t space_id, AcpiPhysicalAddress address, uint32_t length,
                                 AcpiNsNode* region_node)
{
    AcpiTraceScope trace(kThisModule);

    // An empty region covers no address; its end would wrap below its start.
    if (space_id >= ACPI_ADDRESS_RANGE_MAX || length == 0 || !region_node) {
        return trace.Status(AE_OK);
    }
    auto* range = static_cast<AcpiAddressRange*>(ACPI_ALLOCATE(sizeof(AcpiAddressRange)));
    if (!range) {
        return trace.Status(AE_NO_MEMORY);
    }
    range->region_node = region_node;
    range->start_address = address;
    range->end_address = EndOf(address, length);
    range->region = RegionAt(region_node);
    range->previous = nullptr;
    range->next = AcpiGbl_AddressRangeList[space_id];
    if (range->next) {
        range->next->previous = range;
    }
    AcpiGbl_AddressRangeList[space_id] = range;
    if (range->region) {
        AcpiAddressRange*& indexed = RangeOfRegion[range->region];
        if (indexed) {
            UnindexedRanges++;
        }
        indexed = range;
    }

    ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "\nAdded [%4.4s] address range: 0x%8.8X%8.8X-0x%8.8X%8.8X\n",
                     AcpiUtGetNodeName(region_node), High(range->start_address), Low(range->start_address),
                     High(range->end_address), Low(range->end_address));
    return trace.Status(AE_OK);
}

// Only pointers are compared: a node or object given here may already be
// gone, while a recorded node is alive (its range leaves when it loses its region).
void AcpiUtRemoveAddressRange(uint8_t space_id, AcpiNsNode* region_node, const AcpiOperandObject* region)
{
    AcpiTraceScope trace(kThisModule);

    if (space_id >= ACPI_ADDRESS_RANGE_MAX) {
        return;
    }
    AcpiAddressRange* range = FindRange(space_id, region_node, region);
    if (!range) {
        return;
    }
    Unlink(space_id, range);
    if (range->region) {
        const auto indexed = RangeOfRegion.find(range->region);
        if (indexed != RangeOfRegion.end() && indexed->second == range) {
            RangeOfRegion.erase(indexed);
        } else {
            UnindexedRanges--;
        }
    }
    ACPI_DEBUG_PRINT(ACPI_LV_NAMES, "\nRemoved [%4.4s] address range: 0x%8.8X%8.8X-0x%8.8X%8.8X\n",
                     AcpiUtGetNodeName(range->region_node), High(range->start_address), Low(range->start_address),
                     High(range->end_address), Low(range->end_address));
    ACPI_FREE(range);
}

// One pass over the space's list for each check: the cost grows with the
// number of regions firmware declared in that space.
uint32_t AcpiUtCheckAddressRange(uint8_t space_id, AcpiPhysicalAddress address, uint32_t length, bool warn)
{
    AcpiTraceScope trace(kThisModule);

    if (space_id >= ACPI_ADDRESS_RANGE_MAX || length == 0) {
        return static_cast<uint32_t>(trace.Value(0));
    }
    const uint64_t end_address = EndOf(address, length);
    uint32_t overlap_count = 0;
    for (const AcpiAddressRange* range = AcpiGbl_AddressRangeList[space_id]; range; range = range->next) {
        if (range->end_address < address || end_address < range->start_address) {
            continue;
        }
        overlap_count++;
        if (!warn) {
            continue;
        }
        char* path = AcpiNsGetNormalizedPathname(range->region_node, true);
        AcpiWarning(ACPI_HERE,
                    "%s range 0x%8.8X%8.8X-0x%8.8X%8.8X conflicts with OpRegion 0x%8.8X%8.8X-0x%8.8X%8.8X (%s)",
                    AcpiUtGetRegionName(space_id), High(address), Low(address), High(end_address), Low(end_address),
                    High(range->start_address), Low(range->start_address), High(range->end_address),
                    Low(range->end_address), path ? path : "");
        if (path) {
            ACPI_FREE(path);
        }
    }
    return static_cast<uint32_t>(trace.Value(overlap_count));
}

void AcpiUtDeleteAddressLists()
{
    RangeOfRegion.clear();
    UnindexedRanges = 0;
    for (AcpiAddressRange*& list : AcpiGbl_AddressRangeList) {
        while (AcpiAddressRange* range = list) {
            list = range->next;
            ACPI_FREE(range);
        }
    }
}

uint32_t AcpiCheckAddressRange(uint8_t space_id, AcpiPhysicalAddress address, uint32_t length, bool warn)
{
    MutexGuard lock(ACPI_MTX_Namespace);
    if (AcpiFailure(lock.Status())) {
        return 0;
    }
    return AcpiUtCheckAddressRange(space_id, address, length, warn);
}
