// Namespace speed: a lookup of an existing four-level path (which must not
// allocate), a walk over 100,000 nodes, and deletion by owner of 100,000 nodes.
#include <benchmark/benchmark.h>

#include <cstring>

#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/utilities/utilities.h"

// Builds namespace trees node by node, without any AML, and times three operations on them: a path
// lookup, a full walk and a deletion by owner. Each benchmark calls BringUp first, because the
// nodes, the namespace lock and the root all live in global state that is set up once per process.
// The trees come from Add, with NameOf turning a running number into a four-character name.
// Building is kept out of the measured time, either by doing it before the loop or by pausing the
// timer.
ACPI_MODULE("nsbench", ACPI_NAMESPACE);

namespace {

constexpr uint32_t kNodes = 100000;

// Gives one letter for index / 4096 and three hexadecimal digits for the rest: 998 is 0x3E6 and
// becomes "A3E6", and 0x18000 becomes "Y000". The first character stays a letter only while index
// is below 0x1A000.
AcpiName NameOf(uint32_t index)
{
    const char* digits = "0123456789ABCDEF";
    const char name[4] = {static_cast<char>('A' + index / 4096), digits[(index >> 8) & 0xF],
                          digits[(index >> 4) & 0xF], digits[index & 0xF]};
    AcpiName value;
    std::memcpy(&value, name, sizeof(value));
    return value;
}

// Makes no check for a sibling of the same name, so the caller has to pass names that are unique
// under the parent. The owner id is written by hand after the install, since the null first
// argument leaves no table load to take one from.
AcpiNsNode* Add(AcpiNsNode* parent, AcpiName name, AcpiObjectType type, uint8_t owner_id = 0)
{
    AcpiNsNode* node = AcpiNsCreateNode(name);
    AcpiNsInstallNode(nullptr, parent, node, type);
    node->owner_id = owner_id;
    return node;
}

// Mutexes, caches and the predefined namespace, once per process.
void BringUp()
{
    static bool done = false;
    if (done) {
        return;
    }
    done = true;
    AcpiDbgLevel = 0x0000000B;
    AcpiDbgLayer = 0xFFFFFFFF;
    AcpiGbl_DisablePrints = 1;
    // Blocks are still counted but not listed: the tracker's ordered list would
    // dominate the rebuilding of 100,000 nodes, and it is not what is measured here.
    AcpiGbl_DisableMemTracking = true;
    // The chain runs left to right and stops at the first failure. The root comes last because
    // building the predefined nodes relies on the mutexes and caches.
    if (AcpiFailure(AcpiUtMutexInitialize()) || AcpiFailure(AcpiUtCreateCaches()) ||
        AcpiFailure(AcpiNsRootInitialize())) {
        std::abort();
    }
}

// 100 devices of 999 integers each under one scope: 100,000 nodes with the scope.
AcpiNsNode* BuildWideTree(AcpiName scope_name, uint8_t owner_id)
{
    AcpiNsNode* scope = Add(AcpiGbl_RootNode, scope_name, ACPI_TYPE_DEVICE, owner_id);
    // The count starts at 1 for the scope itself, and both loops stop at kNodes. After 99 full
    // devices it stands at 99,001, so the hundredth device gets 998 children and the total is
    // exactly 100,000.
    uint32_t count = 1;
    for (uint32_t device = 0; count < kNodes; device++) {
        AcpiNsNode* parent = Add(scope, NameOf(device), ACPI_TYPE_DEVICE, owner_id);
        count++;
        for (uint32_t child = 0; child < 999 && count < kNodes; child++, count++) {
            Add(parent, NameOf(child), ACPI_TYPE_INTEGER, owner_id);
        }
    }
    return scope;
}

void BM_LookupFourLevelPath(benchmark::State& state)
{
    BringUp();
    // \_SB_.PCI0.LPCB.EC0_, each level with 16 siblings before the one sought.
    AcpiNsNode* parent = nullptr;
    if (AcpiFailure(AcpiNsGetNode(nullptr, "\\_SB_", 0, &parent))) {
        state.SkipWithError("no \\_SB_ in the predefined namespace");
        return;
    }
    const char* segments[] = {"PCI0", "LPCB", "EC0_"};
    for (const char* segment : segments) {
        for (uint32_t i = 0; i < 16; i++) {
            Add(parent, NameOf(i), ACPI_TYPE_DEVICE);
        }
        // A name is four raw characters without a terminator, so exactly sizeof(name) bytes are
        // copied. The siblings are named A000 to A00F and cannot clash with the segment sought.
        AcpiName name;
        std::memcpy(&name, segment, sizeof(name));
        parent = Add(parent, name, ACPI_TYPE_DEVICE);
    }
    char* path = nullptr;
    // Converted once, before the allocation count is read, because the conversion itself allocates
    // the path that is freed at the end.
    if (AcpiFailure(AcpiNsInternalizeName("\\_SB.PCI0.LPCB.EC0", &path))) {
        state.SkipWithError("the path does not internalize");
        return;
    }

    // Held across the whole loop, so the time per lookup contains no locking.
    MutexGuard lock(ACPI_MTX_Namespace);
    const uint32_t allocations_before = AcpiGbl_GlobalList->total_allocated;
    for (auto _ : state) {
        AcpiNsNode* node = nullptr;
        benchmark::DoNotOptimize(AcpiNsLookupFromNode(nullptr, path, ACPI_TYPE_ANY, ACPI_IMODE_EXECUTE,
                                                      ACPI_NS_DONT_OPEN_SCOPE, nullptr, &node));
        benchmark::DoNotOptimize(node);
    }
    state.counters["allocations"] = AcpiGbl_GlobalList->total_allocated - allocations_before;
    ACPI_FREE(path);
}
BENCHMARK(BM_LookupFourLevelPath);

void BM_Walk100kNodes(benchmark::State& state)
{
    BringUp();
    AcpiNsNode* scope = BuildWideTree(NameOf(0x18000), 0);
    uint32_t visited = 0;
    auto count = [](AcpiHandle, uint32_t, void* context, void**) -> AcpiStatus {
        (*static_cast<uint32_t*>(context))++;
        return AE_OK;
    };
    for (auto _ : state) {
        // Reset for each pass, so the "nodes" counter reports one walk and not the sum of them
        // all.
        visited = 0;
        if (AcpiFailure(AcpiWalkNamespace(ACPI_TYPE_ANY, scope, ACPI_UINT32_MAX, count, nullptr, &visited, nullptr))) {
            state.SkipWithError("the walk failed");
            break;
        }
        benchmark::DoNotOptimize(visited);
    }
    state.counters["nodes"] = visited;
    AcpiNsDeleteNamespaceSubtree(scope);
}
BENCHMARK(BM_Walk100kNodes)->Unit(benchmark::kMillisecond);

void BM_DeleteByOwner100kNodes(benchmark::State& state)
{
    BringUp();
    for (auto _ : state) {
        state.PauseTiming();
        // Each timed deletion destroys the tree, so it is rebuilt with the timer paused. Owner 9
        // marks just these nodes; the other benchmarks leave their nodes at owner 0.
        BuildWideTree(NameOf(0x19000), 9);
        state.ResumeTiming();
        AcpiNsDeleteNamespaceByOwner(9);
    }
}
// The fixed count bounds the untimed rebuilding, which comes to 2,000,000 nodes over 20 passes.
BENCHMARK(BM_DeleteByOwner100kNodes)->Unit(benchmark::kMillisecond)->Iterations(20);

}  // namespace
