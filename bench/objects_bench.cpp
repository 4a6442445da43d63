// Operand objects: cache round trips, the copy of a large package into the
// external form and the reference walk over a large package.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

#include "acpi/include/external.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/utilities/utilities.h"

// Times operand objects at growing depth: a bare cache record, a single Integer, then whole
// packages that are copied out or have their references counted. BringUp prepares the shared
// operand cache once per process, and each benchmark calls it before touching an object. The
// package benchmarks build their input once before the loop, use it unchanged in every pass and
// drop the one reference they own at the end.
ACPI_MODULE("objectsbench", ACPI_UTILITIES);

namespace {

// The library as start-up leaves it: mutexes, caches, output off.
void BringUp()
{
    // The benchmark library may call a benchmark function several times while it settles on an
    // iteration count, so the set-up has to tolerate repeated calls.
    static bool ready = false;
    if (ready) {
        return;
    }
    AcpiGbl_DisablePrints = 1;
    AcpiDbgLevel = 0x0000000B;
    AcpiDbgLayer = 0xFFFFFFFF;
    if (AcpiFailure(AcpiUtMutexInitialize()) || AcpiFailure(AcpiUtCreateCaches())) {
        std::abort();
    }
    ready = true;
}

// Alternating Integers, four-character Strings and one-Integer Packages.
AcpiOperandObject* BuildPackage(uint32_t count)
{
    // The caller owns the returned package, and the package owns its elements, so one
    // AcpiUtRemoveReference on it releases everything. For a count of 1000 there are 334 Integers,
    // 333 Strings and 333 inner Packages, each of the latter holding one more Integer.
    AcpiOperandObject* package = AcpiUtCreatePackageObject(count);
    for (uint32_t i = 0; i < count; i++) {
        AcpiOperandObject* element = nullptr;
        switch (i % 3) {
        case 0:
            element = AcpiUtCreateIntegerObject(i);
            break;
        case 1:
            element = AcpiUtCreateStringObject(4);
            std::memcpy(element->string.pointer, "ABCD", 4);
            break;
        default:
            element = AcpiUtCreatePackageObject(1);
            element->package.elements[0] = AcpiUtCreateIntegerObject(i);
            break;
        }
        package->package.elements[i] = element;
    }
    return package;
}

void BM_AcquireReleaseWarmCache(benchmark::State& state)
{
    BringUp();
    // One round trip before timing leaves a record in the cache, so the first timed acquire need
    // not go to the allocator.
    if (AcpiFailure(AcpiOsReleaseObject(AcpiGbl_OperandCache, AcpiOsAcquireObject(AcpiGbl_OperandCache)))) {
        state.SkipWithError("the operand cache refused a record");
        return;
    }
    for (auto _ : state) {
        void* object = AcpiOsAcquireObject(AcpiGbl_OperandCache);
        benchmark::DoNotOptimize(object);
        if (AcpiFailure(AcpiOsReleaseObject(AcpiGbl_OperandCache, object))) {
            state.SkipWithError("the operand cache refused a record");
            break;
        }
    }
}
BENCHMARK(BM_AcquireReleaseWarmCache);

void BM_CreateRemoveInteger(benchmark::State& state)
{
    BringUp();
    for (auto _ : state) {
        AcpiOperandObject* object = AcpiUtCreateIntegerObject(1);
        benchmark::DoNotOptimize(object);
        // Drops the only reference, so each pass covers the object's full life from creation to
        // release.
        AcpiUtRemoveReference(object);
    }
}
BENCHMARK(BM_CreateRemoveInteger);

void BM_CopyPackageToExternal(benchmark::State& state)
{
    BringUp();
    const auto count = static_cast<uint32_t>(state.range(0));
    AcpiOperandObject* package = BuildPackage(count);
    AcpiSize size = 0;
    if (AcpiFailure(AcpiUtGetObjectSize(package, &size))) {
        state.SkipWithError("the package has no external size");
        AcpiUtRemoveReference(package);
        return;
    }
    // Allocated once from the size measured above, which keeps this allocation out of the timed
    // loop.
    std::vector<uint8_t> block(size);
    for (auto _ : state) {
        AcpiSize needed = 0;
        // The descriptor is rebuilt in each pass because AcpiUtInitializeBuffer receives it by
        // pointer and may change it. Sizing is repeated inside the loop so that it counts as part
        // of the conversion.
        AcpiBuffer buffer{block.size(), block.data()};
        if (AcpiFailure(AcpiUtGetObjectSize(package, &needed)) ||
            AcpiFailure(AcpiUtInitializeBuffer(&buffer, needed)) ||
            AcpiFailure(AcpiUtCopyIobjectToEobject(package, &buffer))) {
            state.SkipWithError("the copy to the external form failed");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations() * count);
    AcpiUtRemoveReference(package);
}
BENCHMARK(BM_CopyPackageToExternal)->Arg(1000)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

void BM_ReferenceWalk(benchmark::State& state)
{
    BringUp();
    const auto count = static_cast<uint32_t>(state.range(0));
    AcpiOperandObject* package = BuildPackage(count);
    for (auto _ : state) {
        // The pair leaves the count where it was, and the reference from BuildPackage keeps the
        // package alive between passes.
        AcpiUtAddReference(package);
        AcpiUtRemoveReference(package);
    }
    // Doubled because each pass makes two walks: 10,000 elements count as 20,000 items.
    state.SetItemsProcessed(state.iterations() * count * 2);
    AcpiUtRemoveReference(package);
}
BENCHMARK(BM_ReferenceWalk)->Arg(10000)->Arg(100000)->Unit(benchmark::kMicrosecond);

}  // namespace
