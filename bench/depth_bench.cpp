// Depth and width: a Package nested 10,000 and 40,000 levels deep, and one
// of 10,000 and 40,000 elements (as a hostile PSVT could be), loaded and then
// evaluated into an external object the way the tool reads PSVT; the cost
// per level or element should not grow with the depth or the width.
// `--table` prints key value lines for scripts/bench.sh.
//
//     Name (PSVT, Package () { Package () { ... Package () {} ... } })
//     Name (PSVT, VarPackage (40000) { Package () { 0x11 }, Package () { 0x11 }, ... })
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acpi/evaluate/evaluate.h"
#include "bench/interpreter.h"

namespace {

using namespace zgtest::aml;
using Clock = std::chrono::steady_clock;

constexpr uint32_t kSizes[] = {10'000, 40'000};

// Appends the package length of `contents` bytes, reversed.
void AppendPkgLengthReversed(std::vector<uint8_t>* reversed, size_t contents)
{
    Aml length;
    for (uint32_t width = 1; width <= 4; width++) {
        const size_t total = contents + width;
        const size_t limit = width == 1 ? 0x40 : size_t{1} << (4 + 8 * (width - 1));
        if (total < limit) {
            length = EncodePkgLength(static_cast<uint32_t>(total), width);
            break;
        }
    }
    reversed->insert(reversed->end(), length.rbegin(), length.rend());
}

// Built from the inside out, back to front, so each level costs the same.
Aml NestedPackage(uint32_t depth)
{
    std::vector<uint8_t> reversed = {0x00, 0x02, AML_PACKAGE_OP};  // Package () {}
    for (uint32_t level = 1; level < depth; level++) {
        const size_t inner = reversed.size();
        reversed.push_back(0x01);  // one element
        AppendPkgLengthReversed(&reversed, inner + 1);
        reversed.push_back(AML_PACKAGE_OP);
    }
    return Aml(reversed.rbegin(), reversed.rend());
}

Aml WidePackage(uint32_t width)
{
    return VarPackage(Integer(width), std::vector<Aml>(width, Package({Integer(0x11)})));
}

struct DepthCost {
    double load_us_per_level = 0;
    double evaluate_us_per_level = 0;
};

// `depth` counts the levels or the elements of `package`.
bool Measure(const Aml& package, uint32_t depth, DepthCost* cost)
{
    const std::string image = AsString(Dsdt({Name("PSVT", package)}));
    uint32_t index = 0;
    if (!zgbench::Interpreter::InstallTable(image, &index)) {
        return false;
    }
    Clock::time_point start = Clock::now();
    AcpiStatus status = AcpiNsLoadTable(index, AcpiGbl_RootNode);
    const double load = std::chrono::duration<double>(Clock::now() - start).count();
    if (AcpiFailure(status)) {
        std::fprintf(stderr, "depth_bench: load at depth %u failed (%s)\n", depth, AcpiFormatException(status));
        return false;
    }
    AcpiBuffer result{ACPI_ALLOCATE_BUFFER, nullptr};
    start = Clock::now();
    status = AcpiEvaluateObject(nullptr, "\\PSVT", nullptr, &result);
    const double evaluate = std::chrono::duration<double>(Clock::now() - start).count();
    AcpiOsFree(result.pointer);
    zgbench::Interpreter::UnloadTable(index, image);
    if (AcpiFailure(status)) {
        std::fprintf(stderr, "depth_bench: evaluation at depth %u failed (%s)\n", depth,
                     AcpiFormatException(status));
        return false;
    }
    cost->load_us_per_level = 1e6 * load / depth;
    cost->evaluate_us_per_level = 1e6 * evaluate / depth;
    return true;
}

}  // namespace

int main(int argc, char** argv)
{
    const bool table = argc > 1 && std::strcmp(argv[1], "--table") == 0;
    zgbench::Interpreter interpreter;
    if (!interpreter.Ready()) {
        std::fprintf(stderr, "depth_bench: the interpreter did not start\n");
        return 1;
    }
    AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
    struct Shape {
        const char* name;
        Aml (*build)(uint32_t);
        const char* key;
    };
    constexpr Shape kShapes[] = {{"depth", NestedPackage, "depth_per_level_ratio"},
                                 {"width", WidePackage, "width_per_element_ratio"}};
    for (const Shape& shape : kShapes) {
        DepthCost costs[std::size(kSizes)];
        for (size_t index = 0; index < std::size(kSizes); index++) {
            if (!Measure(shape.build(kSizes[index]), kSizes[index], &costs[index])) {
                return 1;
            }
            if (!table) {
                std::printf("%s %6u: load %7.2f us per level, evaluation %7.2f us per level\n", shape.name,
                            kSizes[index], costs[index].load_us_per_level, costs[index].evaluate_us_per_level);
            }
        }
        const double small = costs[0].load_us_per_level + costs[0].evaluate_us_per_level;
        const double large = costs[1].load_us_per_level + costs[1].evaluate_us_per_level;
        if (table) {
            std::printf("%s %.2f\n", shape.key, large / small);
        }
    }
    return 0;
}
