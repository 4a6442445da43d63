// Cost of function tracing with the trace bit off: a traced empty function
// next to the same function without its trace scope.
#include <benchmark/benchmark.h>

#include "acpi/utilities/utilities.h"

ACPI_MODULE("tracebench", ACPI_UTILITIES);

namespace {

__attribute__((noinline)) AcpiStatus UntracedEmpty(uint32_t value)
{
    benchmark::DoNotOptimize(value);
    return AE_OK;
}

__attribute__((noinline)) AcpiStatus TracedEmpty(uint32_t value)
{
    AcpiTraceScope trace(kThisModule);
    benchmark::DoNotOptimize(value);
    return trace.Status(AE_OK);
}

// The start-up masks: everything but the function-trace bit.
void SetStartupMasks()
{
    AcpiDbgLevel = 0x0000000B;
    AcpiDbgLayer = 0xFFFFFFFF;
}

void BM_UntracedEmptyFunction(benchmark::State& state)
{
    SetStartupMasks();
    uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(UntracedEmpty(value++));
    }
}
BENCHMARK(BM_UntracedEmptyFunction);

void BM_TracedEmptyFunction(benchmark::State& state)
{
    SetStartupMasks();
    uint32_t value = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(TracedEmpty(value++));
    }
}
BENCHMARK(BM_TracedEmptyFunction);

}  // namespace
