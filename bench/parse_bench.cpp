// The parse-only walk over the example machine's DSDT: time per walk and ops per second.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "acpi/include/osl.h"
#include "acpi/parser/parser.h"
#include "acpi/utilities/utilities.h"
#include "tests/acpi/parser/parse_only_walk.h"

namespace {

// Reads a DSDT from the source tree, strips its table header and times the parser's walk over the
// AML that remains. The file is read once before the loop, so only parsing is measured. Library
// start-up and teardown both happen inside the benchmark function, which lets it be called more
// than once.
std::vector<uint8_t> DsdtBody()
{
    std::ifstream file(std::string(ZONEGEN_SOURCE_DIR) + "/examples/x380-yoga/DSDT", std::ios::binary);
    std::vector<uint8_t> image((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    constexpr size_t kHeaderSize = 36;
    // A file that cannot be opened reads as zero bytes, so this test also covers a missing table,
    // and the caller sees an empty body in both cases.
    if (image.size() <= kHeaderSize) {
        return {};
    }
    return std::vector<uint8_t>(image.begin() + kHeaderSize, image.end());
}

void BM_ParseOnlyWalkX380Dsdt(benchmark::State& state)
{
    AcpiGbl_DisablePrints = 1;
    if (AcpiFailure(AcpiUtMutexInitialize()) || AcpiFailure(AcpiUtCreateCaches()) ||
        AcpiFailure(AcpiPsInitializeCaches())) {
        state.SkipWithError("library start-up failed");
        return;
    }
    const std::vector<uint8_t> body = DsdtBody();
    if (body.empty()) {
        state.SkipWithError("examples/x380-yoga/DSDT not readable");
        return;
    }
    uint64_t ops = 0;
    for (auto _ : state) {
        zgtest::ParseOnlyCounts counts;
        const AcpiStatus status = zgtest::RunParseOnlyWalk(body, &counts);
        if (AcpiFailure(status)) {
            state.SkipWithError("the walk failed");
            break;
        }
        // Added only after a successful walk, so a failed one contributes nothing to the rate.
        ops += counts.completed;
    }
    state.counters["ops_per_second"] = benchmark::Counter(static_cast<double>(ops), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * body.size()));
    (void)AcpiUtDeleteCaches();  // always AE_OK
    // A failed walk breaks out of the loop and still gets here. The mutexes go last, after the
    // caches that were created following them.
    AcpiUtMutexTerminate();
}
BENCHMARK(BM_ParseOnlyWalkX380Dsdt)->Unit(benchmark::kMillisecond);

}  // namespace
