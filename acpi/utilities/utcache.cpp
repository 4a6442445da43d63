// Object caches: free lists of fixed-size records, so that the steady churn
// of AML execution reuses records instead of calling the allocator.
#include <cstring>

#include "acpi/include/node.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/include/parseop.h"
#include "acpi/include/walkstate.h"
#include "acpi/utilities/utilities.h"

// Recycles fixed-size records through singly linked free lists, so that an acquire calls the
// allocator only when its list is empty. A release pushes the record back until the list holds
// max_depth records; beyond that the record is freed. List heads, depths and counters of a cache
// in use change under ACPI_MTX_Caches, while an acquire clears or allocates its record after
// letting go of the mutex. The global cache pointers are null until AcpiUtCreateCaches has run and
// again after AcpiUtDeleteCaches, and an acquire or release with a null cache fails.
ACPI_MODULE("utcache", ACPI_UTILITIES);

AcpiObjectCache* AcpiGbl_NamespaceCache = nullptr;
AcpiObjectCache* AcpiGbl_StateCache = nullptr;
AcpiObjectCache* AcpiGbl_PsNodeCache = nullptr;
AcpiObjectCache* AcpiGbl_PsNodeExtCache = nullptr;
AcpiObjectCache* AcpiGbl_OperandCache = nullptr;

namespace {

// Overwrites a record as it enters the free list, so stale contents do not pass for live data. An
// acquire zeroes the record again, so this pattern does not reach the next user.
constexpr uint8_t kCachedFill = 0xCA;

// A free record is linked through its first word.
void*& NextFree(void* object)
{
    return *static_cast<void**>(object);
}

struct CacheSpec {
    const char* name;
    // Address of the global pointer, not its value: creation stores the new cache through it, and
    // a non-null value there means the cache already exists.
    AcpiObjectCache** cache;
    uint16_t object_size;
};

// ORDER: creation order.
const CacheSpec kCaches[] = {
    {"Acpi-Namespace", &AcpiGbl_NamespaceCache, sizeof(AcpiNsNode)},
    {"Acpi-State", &AcpiGbl_StateCache, sizeof(AcpiGenericState)},
    {"Acpi-Parse", &AcpiGbl_PsNodeCache, sizeof(AcpiParseObjCommon)},
    {"Acpi-ParseExt", &AcpiGbl_PsNodeExtCache, sizeof(AcpiParseObjNamed)},
    {"Acpi-Operand", &AcpiGbl_OperandCache, sizeof(AcpiOperandObject)},
};

void PrintList(const AcpiMemoryList* list)
{
    if (!list) {
        return;
    }
    AcpiOsPrintf("\n%-20s", list->list_name);
    // A non-zero object size selects the record-count layout. The global list is created with size
    // 0 and so prints byte totals instead, while the namespace node list prints in the same form
    // as a cache.
    if (list->object_size) {
        AcpiOsPrintf("    Object Size %5u  Depth %3u/%3u\n", list->object_size, list->current_depth,
                     list->max_depth);
        AcpiOsPrintf("    Requests %8u  Hits %8u  Allocated %8u  Freed %8u  Max Occupied %8u\n", list->requests,
                     list->hits, list->total_allocated, list->total_freed, list->max_occupied);
        return;
    }
    AcpiOsPrintf("    Allocated %8u  Freed %8u  Size %8u  Current %8u  Max %8u\n", list->total_allocated,
                 list->total_freed, list->total_size, list->current_total_size, list->max_occupied);
}

void FreeList(AcpiMemoryList** list)
{
    if (*list) {
        AcpiOsFree(*list);
        *list = nullptr;
    }
}

}  // namespace

// Creates an empty cache; no record is allocated until the first acquire. A record must be large
// enough for the link in its first word and for the descriptor header, since AcpiOsReleaseObject
// writes both.
AcpiStatus AcpiOsCreateCache(const char* cache_name, uint16_t object_size, uint16_t max_depth,
                             AcpiObjectCache** return_cache)
{
    AcpiTraceScope trace(kThisModule);

    if (!cache_name || !return_cache || object_size == 0) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    // The record itself is untracked so that the report at termination,
    // which runs after the caches are gone, does not count it.
    auto* cache = static_cast<AcpiObjectCache*>(AcpiOsAllocateZeroed(sizeof(AcpiObjectCache)));
    if (!cache) {
        return trace.Status(AE_NO_MEMORY);
    }
    // Only the pointer is kept, so the name must outlive the cache; the names in kCaches are
    // literals.
    cache->list_name = cache_name;
    cache->object_size = object_size;
    cache->max_depth = max_depth;
    *return_cache = cache;
    return trace.Status(AE_OK);
}

void* AcpiOsAcquireObject(AcpiObjectCache* cache)
{
    AcpiTraceScope trace(kThisModule);

    if (!cache) {
        return trace.Pointer<void>(nullptr);
    }
    MutexGuard lock(ACPI_MTX_Caches);
    if (AcpiFailure(lock.Status())) {
        return trace.Pointer<void>(nullptr);
    }
    cache->requests++;
    if (cache->list_head) {
        void* object = cache->list_head;
        // Takes the most recently released record. The link must be read before the record is
        // cleared, because it lies inside the record itself.
        cache->list_head = NextFree(object);
        cache->current_depth--;
        cache->hits++;
        ACPI_DEBUG_PRINT_RAW(ACPI_LV_EXEC, "%s: Object %p from %s cache\n", __func__, object,
                             cache->list_name);
        // Once unlinked, the record can no longer be reached through the list, so it can be
        // cleared without holding up other users of the caches.
        lock.Release();
        std::memset(object, 0, cache->object_size);
        return trace.Pointer(object);
    }

    cache->total_allocated++;
    // Records kept on the free list do not count as freed. With 10 allocated and 3 given back to
    // the allocator because the list was full, in_use is 7, and max_occupied rises only if it was
    // below that.
    const uint32_t in_use = cache->total_allocated - cache->total_freed;
    if (in_use > cache->max_occupied) {
        cache->max_occupied = in_use;
    }
    lock.Release();
    return trace.Pointer(ACPI_ALLOCATE_ZEROED(cache->object_size));
}

AcpiStatus AcpiOsReleaseObject(AcpiObjectCache* cache, void* object)
{
    AcpiTraceScope trace(kThisModule);

    if (!cache || !object) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    MutexGuard lock(ACPI_MTX_Caches);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    // With a max_depth of 2 and two idle records, a third release goes straight to the allocator.
    // A max_depth of 0 would turn off reuse altogether.
    if (cache->current_depth >= cache->max_depth) {
        cache->total_freed++;
        lock.Release();
        ACPI_FREE(object);
        return trace.Status(AE_OK);
    }
    // The fill covers the whole record, so it has to come before the cached mark and the link;
    // done later it would wipe out both.
    std::memset(object, kCachedFill, cache->object_size);
    static_cast<AcpiDescriptorHeader*>(object)->descriptor_type = ACPI_DESC_TYPE_CACHED;
    NextFree(object) = cache->list_head;
    cache->list_head = object;
    cache->current_depth++;
    return trace.Status(AE_OK);
}

// Frees the idle records only. Records still in use are untouched, and the cache itself stays
// usable with an empty list and a depth of 0.
AcpiStatus AcpiOsPurgeCache(AcpiObjectCache* cache)
{
    AcpiTraceScope trace(kThisModule);

    if (!cache) {
        return trace.Status(AE_BAD_PARAMETER);
    }
    MutexGuard lock(ACPI_MTX_Caches);
    if (AcpiFailure(lock.Status())) {
        return trace.Status(lock.Status());
    }
    while (cache->list_head) {
        void* object = cache->list_head;
        cache->list_head = NextFree(object);
        ACPI_FREE(object);
        cache->current_depth--;
    }
    return trace.Status(AE_OK);
}

AcpiStatus AcpiOsDeleteCache(AcpiObjectCache* cache)
{
    AcpiTraceScope trace(kThisModule);

    // The idle records are reachable only through the cache, so they must go first. If the purge
    // fails, the cache record is left allocated.
    const AcpiStatus status = AcpiOsPurgeCache(cache);
    if (AcpiFailure(status)) {
        return trace.Status(status);
    }
    AcpiOsFree(cache);
    return trace.Status(AE_OK);
}

AcpiStatus AcpiUtCreateList(const char* list_name, uint16_t object_size, AcpiMemoryList** return_list)
{
    AcpiTraceScope trace(kThisModule);

    auto* list = static_cast<AcpiMemoryList*>(AcpiOsAllocateZeroed(sizeof(AcpiMemoryList)));
    if (!list) {
        return trace.Status(AE_NO_MEMORY);
    }
    list->list_name = list_name;
    list->object_size = object_size;
    *return_list = list;
    return trace.Status(AE_OK);
}

AcpiStatus AcpiUtCreateCaches()
{
    AcpiTraceScope trace(kThisModule);

    for (const CacheSpec& spec : kCaches) {
        // Existing caches are kept, so a call after a partial failure creates just what is still
        // absent. A failure does not undo the caches made before it.
        if (*spec.cache) {
            continue;
        }
        const AcpiStatus status = AcpiOsCreateCache(spec.name, spec.object_size, ACPI_MAX_CACHE_DEPTH, spec.cache);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    if (!AcpiGbl_GlobalList) {
        const AcpiStatus status = AcpiUtCreateList("Acpi-Global", 0, &AcpiGbl_GlobalList);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    if (!AcpiGbl_NsNodeList) {
        const AcpiStatus status =
            AcpiUtCreateList("Acpi-Namespace", sizeof(AcpiNsNode), &AcpiGbl_NsNodeList);
        if (AcpiFailure(status)) {
            return trace.Status(status);
        }
    }
    return trace.Status(AE_OK);
}

AcpiStatus AcpiUtDeleteCaches()
{
    AcpiTraceScope trace(kThisModule);

    if (AcpiGbl_DisplayFinalMemStats) {
        AcpiUtDisplayMemoryStatistics();
    }
    // ORDER: Namespace, State, Operand, Parse, ParseExt.
    AcpiObjectCache** const caches[] = {&AcpiGbl_NamespaceCache, &AcpiGbl_StateCache, &AcpiGbl_OperandCache,
                                  &AcpiGbl_PsNodeCache, &AcpiGbl_PsNodeExtCache};
    for (AcpiObjectCache** cache : caches) {
        if (*cache) {
            // Fails only without the cache mutex; the cache is forgotten all the same.
            (void)AcpiOsDeleteCache(*cache);
            *cache = nullptr;
        }
    }
    // Runs after the purges, so idle records are no longer outstanding when allocations are
    // reported, and before the statistics lists are freed.
    AcpiUtDumpAllocations(ACPI_UINT32_MAX, nullptr);
    FreeList(&AcpiGbl_GlobalList);
    FreeList(&AcpiGbl_NsNodeList);
    return trace.Status(AE_OK);
}

void AcpiUtDisplayMemoryStatistics()
{
    AcpiOsPrintf("\n----Object Statistics---------\n");
    PrintList(AcpiGbl_GlobalList);
    PrintList(AcpiGbl_NsNodeList);
    AcpiObjectCache* const caches[] = {AcpiGbl_NamespaceCache, AcpiGbl_StateCache, AcpiGbl_PsNodeCache,
                                 AcpiGbl_PsNodeExtCache, AcpiGbl_OperandCache};
    for (AcpiObjectCache* cache : caches) {
        PrintList(cache);
    }
}
