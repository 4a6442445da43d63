// Field access through AML: a million reads and a million writes of a
// DWordAcc 32-bit field in SystemMemory, served by the host's simulated
// region handler, next to the same loop without the access.
//
//     Field (RGN0, DWordAcc, NoLock, Preserve) { FLD0, 32 }
//     Method (RDLP, 1) { While (Arg0) { Local0 = FLD0  Arg0-- } }
//     Method (WRLP, 1) { While (Arg0) { FLD0 = Arg0  Arg0-- } }
//     Method (NOLP, 1) { While (Arg0) { Local0 = Arg0  Arg0-- } }
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "bench/interpreter.h"
#include "host/host.h"

namespace {

using namespace zgtest::aml;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kDefaultCount = 1'000'000;

Aml Loop(const char* name, const Aml& statement)
{
    return Method(name, 1, false, 0, {While(Arg(0), {statement, Op(AML_DECREMENT_OP, {Arg(0)})})});
}

Aml FieldTable()
{
    return Dsdt({OperationRegion("RGN0", ACPI_ADR_SPACE_SYSTEM_MEMORY, Integer(0x1000), Integer(0x10)),
                 Field("RGN0", FieldFlags(3, false, 0), {NamedField("FLD0", 32)}),
                 Loop("RDLP", Store(NameString("FLD0"), Local(0))),
                 Loop("WRLP", Store(Arg(0), NameString("FLD0"))),
                 Loop("NOLP", Store(Arg(0), Local(0)))});
}

// Seconds one loop method takes for count iterations; negative on failure.
double TimeLoop(const char* path, uint64_t count)
{
    AcpiOperandObject* argument = AcpiUtCreateIntegerObject(count);
    const Clock::time_point start = Clock::now();
    const AcpiStatus status = zgbench::Interpreter::Run(path, {argument});
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    AcpiUtRemoveReference(argument);
    if (AcpiFailure(status)) {
        std::fprintf(stderr, "field_bench: %s failed (%s)\n", path, AcpiFormatException(status));
        return -1;
    }
    return seconds;
}

}  // namespace

// An optional argument replaces the access count.
int main(int argc, char** argv)
{
    const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultCount;
    zgbench::Interpreter interpreter;
    AcpiGbl_RootTableList.flags = ACPI_ROOT_ALLOW_RESIZE;
    const Aml table = FieldTable();
    uint32_t index = 0;
    if (!interpreter.Ready() ||
        AcpiFailure(AcpiTbInstallStandardTable(reinterpret_cast<uintptr_t>(table.data()),
                                               ACPI_TABLE_ORIGIN_EXTERNAL_VIRTUAL, false, true, &index))) {
        std::fprintf(stderr, "field_bench: set-up failed\n");
        return 1;
    }
    HsOverrideRegionHandlers();
    if (AcpiFailure(AcpiNsLoadTable(index, AcpiGbl_RootNode))) {
        std::fprintf(stderr, "field_bench: the table did not load\n");
        return 1;
    }

    const double empty = TimeLoop("\\NOLP", count);
    const double reads = TimeLoop("\\RDLP", count);
    const double writes = TimeLoop("\\WRLP", count);
    if (empty < 0 || reads < 0 || writes < 0) {
        return 1;
    }
    const double per = 1e9 / static_cast<double>(count);
    std::printf("%llu iterations         %10s %12s %22s\n", static_cast<unsigned long long>(count), "seconds",
                "ns/iter", "ns/access (loop taken off)");
    std::printf("%-22s %10.3f %12.1f\n", "loop, no field", empty, empty * per);
    std::printf("%-22s %10.3f %12.1f %22.1f\n", "field read", reads, reads * per, (reads - empty) * per);
    std::printf("%-22s %10.3f %12.1f %22.1f\n", "field write", writes, writes * per, (writes - empty) * per);
    return 0;
}
