// Loading and unloading a table of many SystemIO operation regions: each
// region's address range joins a list as it is declared and leaves it with
// its region, so both should cost the same per region at any count.
//
//     OperationRegion (Rxyz, SystemIO, 4 * n, 4)   for n = 0 .. count - 1
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "bench/interpreter.h"

namespace {

using namespace zgtest::aml;
using Clock = std::chrono::steady_clock;

// Times the load and the unload of generated tables at three sizes, each four times the one
// before, so that a cost growing with the number of regions shows up as a rising time per region.
// Each pass builds an image, installs it, loads it below the root, deletes its nodes by owner and
// gives back the owner id and the memory registration. One interpreter serves all passes, so each
// must clean up before the next begins.
constexpr uint32_t kCounts[] = {2048, 8192, 32768};

std::string RegionName(uint32_t index)
{
    constexpr char kDigits[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ";
    // The index is written in base 36 with three digits, 1296 being 36 * 36: 32767 gives "RPA7".
    // Names stay unique for indexes below 46,656.
    return {'R', kDigits[index / 1296 % 36], kDigits[index / 36 % 36], kDigits[index % 36]};
}

Aml RegionTable(uint32_t count)
{
    std::vector<Aml> terms;
    terms.reserve(count);
    for (uint32_t index = 0; index < count; index++) {
        // Region n covers addresses 4n to 4n + 3, so neighbours touch but never overlap.
        terms.push_back(OperationRegion(RegionName(index), ACPI_ADR_SPACE_SYSTEM_IO, Integer(4 * index), Integer(4)));
    }
    return Dsdt(terms);
}

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

}  // namespace

int main()
{
    zgbench::Interpreter interpreter;
    if (!interpreter.Ready()) {
        std::fprintf(stderr, "region_bench: the interpreter did not start\n");
        return 1;
    }
    AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
    std::printf("%10s %12s %14s %14s\n", "regions", "table bytes", "load us/region", "unload us/region");
    for (const uint32_t count : kCounts) {
        // The image must outlive the loaded table, so its registration is removed before the
        // string goes out of scope at the end of the pass.
        const std::string image = AsString(RegionTable(count));
        uint32_t index = 0;
        if (!zgbench::Interpreter::InstallTable(image, &index)) {
            std::fprintf(stderr, "region_bench: table of %u regions not installed\n", count);
            return 1;
        }
        Clock::time_point start = Clock::now();
        const AcpiStatus status = AcpiNsLoadTable(index, AcpiGbl_RootNode);
        const double load = SecondsSince(start);
        if (AcpiFailure(status)) {
            std::fprintf(stderr, "region_bench: load failed (%s)\n", AcpiFormatException(status));
            return 1;
        }
        start = Clock::now();
        AcpiNsDeleteNamespaceByOwner(AcpiGbl_RootTableList.descriptors[index].owner_id);
        const double unload = SecondsSince(start);
        // Released only after the deletion, which finds its nodes by this id, and after the clock
        // has been read.
        AcpiUtReleaseOwnerId(&AcpiGbl_RootTableList.descriptors[index].owner_id);
        AcpiOsUnregisterTableMemory(image.data());
        // Seconds become microseconds per region: 0.08192 s for 8192 regions prints as 10.00.
        std::printf("%10u %12zu %14.2f %14.2f\n", count, image.size(), 1e6 * load / count, 1e6 * unload / count);
    }
    return 0;
}
