// Allocation tracking: a header in front of every library block, the list of
// live blocks ordered by address, the statistics and the outstanding-block report.
#include <cstring>

#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/parseop.h"
#include "acpi/utilities/utilities.h"

ACPI_MODULE("uttrack", ACPI_UTILITIES);

AcpiMemoryList* AcpiGbl_GlobalList = nullptr;
AcpiMemoryList* AcpiGbl_NsNodeList = nullptr;
bool AcpiGbl_DisableMemTracking = false;
bool AcpiGbl_DisplayFinalMemStats = false;
bool AcpiGbl_VerboseLeakDump = false;

namespace {

constexpr uint8_t kFreedFill = 0xEA;

// Recently inserted blocks, one per stretch of memory the allocator is
// currently handing out; guarded by ACPI_MTX_Memory.  A new list starts
// empty, which is when fingers left from an earlier list are dropped.
constexpr size_t kFingerCount = 4;
AcpiDebugMemHeader* Fingers[kFingerCount] = {};

// Beyond this distance a block starts a finger of its own.
constexpr uintptr_t kFingerReach = 1 << 20;
size_t NextFinger = 0;

// A recently inserted block per 4 KiB stretch of addresses, the stretches
// taken modulo the table size; guarded by ACPI_MTX_Memory.  A search that
// starts at the hint of its own stretch, or of the nearest stretch that has
// one, walks only past blocks of that stretch, however the allocator reuses
// its holes.  A block is only ever the hint of its own slot, so unlinking
// it has one slot to look at; hints go with the fingers when a list starts.
constexpr size_t kHintCount = 4096;
constexpr unsigned kStretchShift = 12;
constexpr size_t kHintReach = 16;  // stretches looked at on either side
AcpiDebugMemHeader* Hints[kHintCount] = {};

size_t HintSlot(const AcpiDebugMemHeader* block)
{
    return (reinterpret_cast<uintptr_t>(block) >> kStretchShift) % kHintCount;
}

AcpiDebugMemHeader*& HintFor(const AcpiDebugMemHeader* block)
{
    return Hints[HintSlot(block)];
}

// The hint of block's stretch or of the nearest one within reach, or none.
// A slot is shared by stretches a table size apart; a hint of another such
// stretch would start the search far away, so it does not count.
AcpiDebugMemHeader* NearestHint(const AcpiDebugMemHeader* block)
{
    const uintptr_t stretch = reinterpret_cast<uintptr_t>(block) >> kStretchShift;
    const auto near = [stretch](const AcpiDebugMemHeader* hint, size_t distance) {
        const uintptr_t other = reinterpret_cast<uintptr_t>(hint) >> kStretchShift;
        return hint && (other > stretch ? other - stretch : stretch - other) <= distance;
    };
    const size_t slot = HintSlot(block);
    if (near(Hints[slot], 0)) {
        return Hints[slot];
    }
    // Unsigned wrap-around is the modulo: the table size divides 2^64.
    for (size_t distance = 1; distance <= kHintReach; distance++) {
        if (AcpiDebugMemHeader* below = Hints[(slot - distance) % kHintCount]; near(below, distance)) {
            return below;
        }
        if (AcpiDebugMemHeader* above = Hints[(slot + distance) % kHintCount]; near(above, distance)) {
            return above;
        }
    }
    return nullptr;
}

uintptr_t AddressDistance(const AcpiDebugMemHeader* left, const AcpiDebugMemHeader* right)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(left);
    const uintptr_t b = reinterpret_cast<uintptr_t>(right);
    return a > b ? a - b : b - a;
}

// The finger closest in address to block, or none.
AcpiDebugMemHeader** ClosestFinger(const AcpiDebugMemHeader* block)
{
    AcpiDebugMemHeader** closest = nullptr;
    for (AcpiDebugMemHeader*& finger : Fingers) {
        if (finger && (!closest || AddressDistance(finger, block) < AddressDistance(*closest, block))) {
            closest = &finger;
        }
    }
    return closest;
}

AcpiDebugMemHeader* HeaderOf(void* memory)
{
    return reinterpret_cast<AcpiDebugMemHeader*>(static_cast<uint8_t*>(memory) - sizeof(AcpiDebugMemHeader));
}

void* CallerPart(AcpiDebugMemHeader* header)
{
    return reinterpret_cast<uint8_t*>(header) + sizeof(AcpiDebugMemHeader);
}

// The global list also works before AcpiUtCreateCaches made its record: blocks
// are then counted nowhere but still carry a header.
AcpiDebugMemHeader* ListHead()
{
    return AcpiGbl_GlobalList ? static_cast<AcpiDebugMemHeader*>(AcpiGbl_GlobalList->list_head) : nullptr;
}

// The global list's statistics; blocks come and go on every thread, so the
// caller holds ACPI_MTX_Memory, as for the list itself.
void CountAllocation(AcpiSize size)
{
    AcpiMemoryList* list = AcpiGbl_GlobalList;
    list->total_allocated++;
    list->total_size += static_cast<uint32_t>(size);
    list->current_total_size += static_cast<uint32_t>(size);
    if (list->current_total_size > list->max_occupied) {
        list->max_occupied = list->current_total_size;
    }
}

void CountFree(uint32_t size)
{
    AcpiGbl_GlobalList->current_total_size -= size;
    AcpiGbl_GlobalList->total_freed++;
}

// Fills in the header, counts the block and links it so the list keeps
// decreasing addresses.
ACPI_MUST_CHECK AcpiStatus TrackAllocation(AcpiDebugMemHeader* block, AcpiSize size, uint8_t alloc_type, uint32_t component,
                           const char* module, uint32_t line)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{block});

    block->size = static_cast<uint32_t>(size);
    block->alloc_type = alloc_type;
    block->component = component;
    block->line = line;
    const char* name = module ? module : "";
    const size_t name_length = strnlen(name, sizeof(block->module) - 1);
    std::memcpy(block->module, name, name_length);
    block->module[name_length] = '\0';
    block->previous = nullptr;
    block->next = nullptr;
    if (!AcpiGbl_GlobalList) {
        return trace.Status(AE_OK);
    }

    MutexGuard lock(ACPI_MTX_Memory);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    CountAllocation(size);
    if (AcpiGbl_DisableMemTracking) {
        return trace.Status(AE_OK);
    }

    // The allocator hands out neighbouring blocks one after another, so the
    // search starts at a recent insertion of the same or a nearby stretch,
    // else at the nearest finger, rather than at the head.
    AcpiDebugMemHeader* previous = nullptr;
    AcpiDebugMemHeader* element = ListHead();
    if (!element) {
        for (AcpiDebugMemHeader*& finger : Fingers) {
            finger = nullptr;
        }
        for (AcpiDebugMemHeader*& hint : Hints) {
            hint = nullptr;
        }
    }
    AcpiDebugMemHeader** finger = ClosestFinger(block);
    if (AcpiDebugMemHeader* hint = NearestHint(block)) {
        element = hint;
        previous = element->previous;
    } else if (finger) {
        element = *finger;
        previous = element->previous;
    }
    if (element && element < block) {
        while (previous && previous <= block) {
            element = previous;
            previous = previous->previous;
        }
    }
    while (element && element > block) {
        previous = element;
        element = element->next;
    }
    if (element == block || previous == block) {
        AcpiError(ACPI_HERE, "UtTrackAllocation: Allocation (%p) already present in global list!", block);
        return trace.Status(AE_OK);
    }
    block->previous = previous;
    block->next = element;
    if (element) {
        element->previous = block;
    }
    if (previous) {
        previous->next = block;
    } else {
        AcpiGbl_GlobalList->list_head = block;
    }
    if (!finger || AddressDistance(*finger, block) > kFingerReach) {
        // A new stretch of memory gets a finger of its own.
        finger = &Fingers[NextFinger++ % kFingerCount];
    }
    *finger = block;
    HintFor(block) = block;
    return trace.Status(AE_OK);
}

// Counts a block out and unlinks it if it is on the list; false when it is
// listed and the mutex could not be taken.
bool UntrackAllocation(AcpiDebugMemHeader* block)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{block});

    MutexGuard lock(ACPI_MTX_Memory);
    if (AcpiFailure(lock.Status())) {
        AcpiException(ACPI_HERE, lock.Status(), "Could not free memory");
        return AcpiGbl_DisableMemTracking;
    }
    CountFree(block->size);
    if (AcpiGbl_DisableMemTracking) {
        return true;
    }
    if (!ListHead()) {
        AcpiError(ACPI_HERE, "Empty allocation list, nothing to free!");
        return true;
    }
    // A block that never made it onto the list keeps null links; unlinking it
    // must not cut the list.
    for (AcpiDebugMemHeader*& finger : Fingers) {
        if (finger == block) {
            finger = block->next ? block->next : block->previous;
        }
    }
    AcpiDebugMemHeader*& hint = HintFor(block);
    if (hint == block) {
        // A neighbour may take over only where it would be a hint itself.
        hint = nullptr;
        for (AcpiDebugMemHeader* neighbour : {block->next, block->previous}) {
            if (neighbour && &HintFor(neighbour) == &hint) {
                hint = neighbour;
                break;
            }
        }
    }
    if (block->previous || ListHead() == block) {
        if (block->previous) {
            block->previous->next = block->next;
        } else {
            AcpiGbl_GlobalList->list_head = block->next;
        }
        if (block->next) {
            block->next->previous = block->previous;
        }
    }
    block->previous = nullptr;
    block->next = nullptr;
    ACPI_DEBUG_PRINT(ACPI_LV_ALLOCATIONS, "Freeing %p, size 0%X\n", block, block->size);
    std::memset(CallerPart(block), kFreedFill, block->size);
    const AcpiStatus status = lock.Release();
    if (AcpiFailure(status)) {
        AcpiException(ACPI_HERE, status, "Could not free memory");
    }
    return true;
}

void* AllocateTracked(AcpiSize size, bool zeroed, uint32_t component, const char* module, uint32_t line)
{
    if (size == 0) {
        AcpiWarning(module, line, "Attempt to allocate zero bytes, allocating 1 byte");
        size = 1;
    }
    void* raw = zeroed ? AcpiOsAllocateZeroed(sizeof(AcpiDebugMemHeader) + size)
                       : AcpiOsAllocate(sizeof(AcpiDebugMemHeader) + size);
    if (!raw) {
        if (zeroed) {
            AcpiError(module, line, "Could not allocate size %u", static_cast<uint32_t>(size));
        } else {
            AcpiWarning(module, line, "Could not allocate size %u", static_cast<uint32_t>(size));
        }
        return nullptr;
    }
    auto* block = static_cast<AcpiDebugMemHeader*>(raw);
    if (AcpiFailure(TrackAllocation(block, size, zeroed ? ACPI_MEM_CALLOC : ACPI_MEM_MALLOC, component, module,
                                    line))) {
        AcpiOsFree(raw);
        return nullptr;
    }
    return CallerPart(block);
}

// What one outstanding block looks like in the report.
void DumpBlock(AcpiDebugMemHeader* block)
{
    void* memory = CallerPart(block);
    if (block->size < offsetof(AcpiDescriptorHeader, descriptor_type) + 1) {
        AcpiOsPrintf("%p Length 0x%04X %9.9s-%4.4u [Not a Descriptor - too small]\n", memory, block->size,
                     block->module, block->line);
        return;
    }
    const uint8_t descriptor_type = AcpiGetDescriptorType(memory);
    if (descriptor_type == ACPI_DESC_TYPE_CACHED) {
        return;
    }
    AcpiOsPrintf("%p Length 0x%04X %9.9s-%4.4u [%s] ", memory, block->size, block->module, block->line,
                 AcpiUtGetDescriptorName(memory));
    if (AcpiGbl_VerboseLeakDump) {
        AcpiOsPrintf("\n");
        AcpiUtDumpBuffer(static_cast<const uint8_t*>(memory), block->size, DB_BYTE_DISPLAY, 0);
    }
    if (descriptor_type == ACPI_DESC_TYPE_OPERAND && block->size == sizeof(AcpiOperandObject)) {
        const auto* object = static_cast<const AcpiOperandObject*>(memory);
        AcpiOsPrintf("%12.12s  RefCount 0x%04X\n", AcpiUtGetTypeName(object->common.type),
                     object->common.reference_count);
        return;
    }
    if (descriptor_type == ACPI_DESC_TYPE_NAMED && block->size == sizeof(AcpiNsNode)) {
        AcpiOsPrintf("%4.4s\n", AcpiUtGetNodeName(memory));
        return;
    }
    if (descriptor_type == ACPI_DESC_TYPE_PARSER && block->size == sizeof(AcpiParseObject)) {
        AcpiOsPrintf("AmlOpcode 0x%04hX\n", static_cast<const AcpiParseObject*>(memory)->common.aml_opcode);
        return;
    }
    AcpiOsPrintf("\n");
}

}  // namespace

void* AcpiOsAllocateZeroed(AcpiSize size)
{
    void* memory = AcpiOsAllocate(size);
    if (memory) {
        std::memset(memory, 0, size);
    }
    return memory;
}

void* AcpiUtAllocateAndTrack(AcpiSize size, uint32_t component, const char* module, uint32_t line)
{
    return AllocateTracked(size, false, component, module, line);
}

void* AcpiUtAllocateZeroedAndTrack(AcpiSize size, uint32_t component, const char* module, uint32_t line)
{
    return AllocateTracked(size, true, component, module, line);
}

void AcpiUtFreeAndTrack(void* memory, uint32_t /*component*/, const char* module, uint32_t line)
{
    AcpiTraceScope trace(kThisModule, AcpiTracePointer{memory});

    if (!memory) {
        AcpiError(module, line, "Attempt to delete a NULL address");
        return;
    }
    AcpiDebugMemHeader* block = HeaderOf(memory);
    if (AcpiGbl_GlobalList && !UntrackAllocation(block)) {
        // Still listed: giving it back now would leave a dangling list entry.
        return;
    }
    AcpiOsFree(block);
    ACPI_DEBUG_PRINT(ACPI_LV_ALLOCATIONS, "%p freed (block %p)\n", memory, block);
}

void AcpiUtDumpAllocations(uint32_t component, const char* module)
{
    AcpiTraceScope trace(kThisModule);

    if (AcpiGbl_DisableMemTracking) {
        return;
    }
    MutexGuard lock(ACPI_MTX_Memory);
    if (AcpiFailure(lock.Status())) {
        return;
    }
    uint32_t outstanding = 0;
    for (AcpiDebugMemHeader* block = ListHead(); block; block = block->next) {
        if (!(block->component & component)) {
            continue;
        }
        if (module && std::strcmp(block->module, module) != 0) {
            continue;
        }
        DumpBlock(block);
        outstanding++;
    }
    lock.Release();

    if (outstanding) {
        AcpiError(ACPI_HERE, "%u (0x%X) Outstanding cache allocations", outstanding, outstanding);
        return;
    }
    AcpiInfo("No outstanding allocations");
}
