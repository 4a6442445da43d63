// Method calls: 1,000,000 calls from AML of a method with two arguments that
// returns their sum, in calls per second.  `--table` prints key value lines
// for scripts/bench.sh; an optional count replaces 1,000,000.
//
//     Method (SUM2, 2) { Return (Arg0 + Arg1) }
//     Method (CALR, 1) { Local0 = 0  While (Local0 < Arg0) { Local1 = SUM2 (Local0, 1)  Local0++ } }
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "bench/interpreter.h"

namespace {

using namespace zgtest::aml;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kDefaultCalls = 1'000'000;

std::vector<Aml> CallerBody()
{
    return {
        Store(Zero(), Local(0)),
        While(Op(AML_LOGICAL_LESS_OP, {Local(0), Arg(0)}),
              {Store(MethodCall("SUM2", {Local(0), One()}), Local(1)), Op(AML_INCREMENT_OP, {Local(0)})}),
        Return(Local(1)),
    };
}

}  // namespace

int main(int argc, char** argv)
{
    bool table = false;
    uint64_t calls = kDefaultCalls;
    for (int index = 1; index < argc; index++) {
        if (std::strcmp(argv[index], "--table") == 0) {
            table = true;
        } else {
            calls = std::strtoull(argv[index], nullptr, 10);
        }
    }
    zgbench::Interpreter interpreter;
    if (calls == 0 || !interpreter.Ready() ||
        !zgbench::Interpreter::Install("\\SUM2", {Return(Op(AML_ADD_OP, {Arg(0), Arg(1), NullName()}))}, 2) ||
        !zgbench::Interpreter::Install("\\CALR", CallerBody(), 1)) {
        std::fprintf(stderr, "calls_bench: set-up failed\n");
        return 1;
    }
    AcpiOperandObject* argument = AcpiUtCreateIntegerObject(calls);
    uint64_t value = 0;
    const Clock::time_point start = Clock::now();
    const AcpiStatus status = zgbench::Interpreter::Run("\\CALR", {argument}, &value);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    AcpiUtRemoveReference(argument);
    if (AcpiFailure(status) || value != calls) {
        std::fprintf(stderr, "calls_bench: CALR failed (%s) or returned %llu\n", AcpiFormatException(status),
                     static_cast<unsigned long long>(value));
        return 1;
    }
    const double per_second = static_cast<double>(calls) / seconds;
    if (table) {
        std::printf("calls_millions_per_second %.2f\n", per_second / 1e6);
        return 0;
    }
    std::printf("%llu calls of SUM2 from AML: %.3f s, %.0f calls per second\n",
                static_cast<unsigned long long>(calls), seconds, per_second);
    return 0;
}
