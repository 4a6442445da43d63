// Growth with the firmware: DSDTs of 1, 4 and 16 MiB made of Devices as
// firmware writes them (a Name, an OperationRegion with its Field, a Method),
// 64 to a parent Device below \_SB; load time and resident memory per MiB at each size; and a
// name looked up in a scope of 100,000 children next to one of 10.
// `--table` prints key value lines for scripts/bench.sh.
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <unistd.h>
#include <vector>

#include "bench/interpreter.h"

namespace {

using namespace zgtest::aml;
using Clock = std::chrono::steady_clock;

// Builds AML tables in memory, loads them into the live namespace and compares cost per unit
// between small and large inputs. GrowthTable packs FirmwareDevice blocks into one image, which
// MeasureGrowth installs, loads and unloads while it takes time and resident memory.
// LookupNanoseconds loads one flat scope instead and times path lookups in it. Both work on the
// same global namespace and reuse the same names, so a successful run unloads its table before the
// next one loads. The Interpreter in main must be ready before either is called.
constexpr uint32_t kSizesMiB[] = {1, 4, 16};
// Checked between batches, not inside them: batches of 1, 2, 4 and so on add up to 1,048,575
// lookups before this limit stops the loop.
constexpr uint64_t kMaxLookups = 1'000'000;

// [A-Z][0-9A-Z]{3}: about 1.2 million distinct names.
std::string NameOf(uint32_t index)
{
    constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // Writes the index in base 36 with a letter in front, because an AML name cannot start with a
    // digit. Index 37 gives A011, 46656 gives B000 and 99,999 gives C55R. Names repeat from index
    // 1,213,056 (26 * 46656).
    return {static_cast<char>('A' + index / 46656 % 26), kDigits[index / 1296 % 36], kDigits[index / 36 % 36],
            kDigits[index % 36]};
}

Aml FirmwareDevice(uint32_t index)
{
    // Each region starts 16 bytes after the previous one and is 16 bytes long, so the regions of
    // different devices do not overlap. _STA is only defined by the load; nothing here runs it.
    return Device(NameOf(index),
                  {Name("_ADR", Integer(index)), OperationRegion("REGN", ACPI_ADR_SPACE_SYSTEM_MEMORY,
                                                                  Integer(0x10000000ull + 16ull * index), Integer(16)),
                   Field("REGN", FieldFlags(1, false, 0), {NamedField("STS0", 8), NamedField("CTL0", 8)}),
                   Method("_STA", 0, false, 0,
                          {If(Op(AML_LOGICAL_EQUAL_OP, {NameString("STS0"), Zero()}), {Return(Integer(0x0F))}),
                           Return(Zero())})});
}

constexpr uint32_t kDevicesPerParent = 64;

// Devices, 64 to a parent below \_SB, until the table reaches `bytes`.
std::string GrowthTable(size_t bytes)
{
    // One sample device sets the count. Parent Devices and the table header are not included, so
    // the image misses `bytes` by a little, and MeasureGrowth divides by the real image size.
    const size_t device_bytes = FirmwareDevice(0).size();
    const size_t devices = bytes / device_bytes;
    std::vector<Aml> parents;
    for (uint32_t first = 0; first < devices; first += kDevicesPerParent) {
        std::vector<Aml> children;
        // The second bound lets the last parent be short: 130 devices make groups of 64, 64 and 2.
        for (uint32_t index = first; index < devices && index < first + kDevicesPerParent; index++) {
            children.push_back(FirmwareDevice(index));
        }
        // The first parent and its first child are both A000, which is no clash because they sit
        // in different scopes.
        parents.push_back(Device(NameOf(first / kDevicesPerParent), children));
    }
    return AsString(Dsdt({Scope("\\_SB_", parents)}));
}

size_t ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    FILE* statm = std::fopen("/proc/self/statm", "r");
    if (!statm) {
        return 0;
    }
    // The second number in statm is the resident set in pages, hence the multiplication by the
    // page size below. An unreadable file or line counts as 0.
    if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2) {
        resident = 0;
    }
    std::fclose(statm);
    return static_cast<size_t>(resident) * static_cast<size_t>(sysconf(_SC_PAGESIZE));
}

struct Growth {
    double load_ms_per_mib = 0;
    double resident_per_mib = 0;  // bytes of memory the load kept, per MiB of table
};

bool MeasureGrowth(uint32_t mib, Growth* growth)
{
    const std::string image = GrowthTable(size_t{mib} << 20);
    uint32_t index = 0;
    if (!zgbench::Interpreter::InstallTable(image, &index)) {
        return false;
    }
    // Sampled after the image is built and installed, so the difference covers what the load adds
    // and not the image itself.
    const size_t resident_before = ResidentBytes();
    const Clock::time_point start = Clock::now();
    const AcpiStatus status = AcpiNsLoadTable(index, AcpiGbl_RootNode);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const size_t resident_after = ResidentBytes();
    if (AcpiFailure(status)) {
        std::fprintf(stderr, "growth_bench: %u MiB load failed (%s)\n", mib, AcpiFormatException(status));
        return false;
    }
    const double table_mib = static_cast<double>(image.size()) / (1 << 20);
    growth->load_ms_per_mib = 1e3 * seconds / table_mib;
    // The sizes are unsigned: if resident memory shrank, a plain subtraction would wrap to a huge
    // value, so that case counts as 0.
    growth->resident_per_mib =
        static_cast<double>(resident_after > resident_before ? resident_after - resident_before : 0) / table_mib;
    // Must run while image is still alive, since the table memory registered with the interpreter
    // points into it. It also frees names such as \_SB.A000 for the next size.
    zgbench::Interpreter::UnloadTable(index, image);
    return true;
}

// Nanoseconds per lookup of the last-declared child of a scope of `children` Names.
double LookupNanoseconds(uint32_t children)
{
    std::vector<Aml> names;
    names.reserve(children);
    for (uint32_t index = 0; index < children; index++) {
        names.push_back(Name(NameOf(index), Integer(index)));
    }
    // All the names hang directly below one Device, so the child count is the only thing that
    // differs between two calls.
    const std::string image = AsString(Dsdt({Scope("\\_SB_", {Device("WIDE", names)})}));
    uint32_t index = 0;
    if (!zgbench::Interpreter::InstallTable(image, &index) || AcpiFailure(AcpiNsLoadTable(index, AcpiGbl_RootNode))) {
        return -1;
    }
    const std::string path = "\\_SB_.WIDE." + NameOf(children - 1);
    AcpiNsNode* node = nullptr;
    // Rounds double until they take a tenth of a second, so a slow scope is timed in seconds, not hours.
    uint64_t rounds = 0;
    double seconds = 0;
    // The clock is read once around each batch, not around each lookup, so its own cost fades as
    // batches double. At least one batch runs, so rounds is not 0 in the division below.
    for (uint64_t batch = 1; seconds < 0.1 && rounds < kMaxLookups; batch *= 2) {
        const Clock::time_point start = Clock::now();
        for (uint64_t round = 0; round < batch; round++) {
            if (AcpiFailure(AcpiNsGetNode(nullptr, path.c_str(), ACPI_NS_NO_UPSEARCH, &node))) {
                return -1;
            }
        }
        seconds += std::chrono::duration<double>(Clock::now() - start).count();
        rounds += batch;
    }
    zgbench::Interpreter::UnloadTable(index, image);
    return 1e9 * seconds / static_cast<double>(rounds);
}

}  // namespace

int main(int argc, char** argv)
{
    const bool table = argc > 1 && std::strcmp(argv[1], "--table") == 0;
    // Line buffering shows each size's result as soon as it is measured, even when the output goes
    // to a pipe.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    zgbench::Interpreter interpreter;
    if (!interpreter.Ready()) {
        std::fprintf(stderr, "growth_bench: the interpreter did not start\n");
        return 1;
    }
    AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
    Growth growth[std::size(kSizesMiB)];
    for (size_t index = 0; index < std::size(kSizesMiB); index++) {
        if (!MeasureGrowth(kSizesMiB[index], &growth[index])) {
            return 1;
        }
        if (!table) {
            std::printf("%2u MiB DSDT: load %8.1f ms per MiB, %6.2f MiB resident per MiB of table\n",
                        kSizesMiB[index], growth[index].load_ms_per_mib, growth[index].resident_per_mib / (1 << 20));
        }
    }
    const double narrow = LookupNanoseconds(10);
    const double wide = LookupNanoseconds(100'000);
    // Catches the -1 that LookupNanoseconds returns on failure, and keeps a zero out of the
    // ratio's divisor.
    if (narrow <= 0 || wide <= 0) {
        std::fprintf(stderr, "growth_bench: lookup failed\n");
        return 1;
    }
    const Growth& first = growth[0];
    const Growth& last = growth[std::size(kSizesMiB) - 1];
    if (table) {
        std::printf("growth_load_ms_per_mib_1 %.1f\n", first.load_ms_per_mib);
        std::printf("growth_load_ms_per_mib_16 %.1f\n", last.load_ms_per_mib);
        // Both figures are already per MiB, so 1.00 means load time grows in step with table size;
        // 2.0 ms at 1 MiB and 3.0 ms at 16 MiB would print 1.50.
        std::printf("growth_load_ratio %.2f\n", last.load_ms_per_mib / first.load_ms_per_mib);
        std::printf("growth_lookup_ratio %.2f\n", wide / narrow);
        std::printf("growth_rss_ratio %.2f\n", last.resident_per_mib / first.resident_per_mib);
        return 0;
    }
    std::printf("lookup of the last child: %.0f ns in a scope of 10, %.0f ns in a scope of 100,000\n", narrow, wide);
    return 0;
}
