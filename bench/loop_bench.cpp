// The interpreter loop next to a bytecode interpreter's: ADDM(10,000,000)
// in AML and the same loop in python3, timed in one run, with their ratio.
//
//     Method (ADDM, 1) { Local0 = 0  While (Arg0) { Local0 += (Arg0 + Arg0)  Arg0-- } Return (Local0) }
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "bench/interpreter.h"

namespace {

using namespace zgtest::aml;
using Clock = std::chrono::steady_clock;

constexpr uint64_t kDefaultCount = 10'000'000;
// Operators executed per iteration: the While test, two Adds, the Decrement.
constexpr uint64_t kOperatorsPerIteration = 4;

std::vector<Aml> AddmBody()
{
    return {
        Store(Zero(), Local(0)),
        While(Arg(0), {Op(AML_ADD_OP, {Local(0), Op(AML_ADD_OP, {Arg(0), Arg(0), NullName()}), Local(0)}),
                       Op(AML_DECREMENT_OP, {Arg(0)})}),
        Return(Local(0)),
    };
}

// Seconds python3 takes for the same loop, timed inside python; negative when it cannot run.
double PythonSeconds(uint64_t count)
{
    char command[256];
    std::snprintf(command, sizeof(command),
                  "python3 -c 'import time\n"
                  "t = time.perf_counter()\n"
                  "x = 0; n = %llu\n"
                  "while n: x += n + n; n -= 1\n"
                  "print(time.perf_counter() - t, x)' 2>/dev/null",
                  static_cast<unsigned long long>(count));
    FILE* pipe = popen(command, "r");
    if (!pipe) {
        return -1;
    }
    double seconds = -1;
    unsigned long long sum = 0;
    if (std::fscanf(pipe, "%lf %llu", &seconds, &sum) != 2 || sum != count * (count + 1)) {
        seconds = -1;
    }
    pclose(pipe);
    return seconds;
}

}  // namespace

// An optional argument replaces the iteration count (for profiling).
int main(int argc, char** argv)
{
    const uint64_t count = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : kDefaultCount;
    zgbench::Interpreter interpreter;
    if (!interpreter.Ready() || !zgbench::Interpreter::Install("\\ADDM", AddmBody(), 1)) {
        std::fprintf(stderr, "loop_bench: set-up failed\n");
        return 1;
    }
    AcpiOperandObject* argument = AcpiUtCreateIntegerObject(count);
    uint64_t value = 0;
    const uint64_t ops_before = zgbench::Interpreter::OpsSoFar();
    const Clock::time_point start = Clock::now();
    const AcpiStatus status = zgbench::Interpreter::Run("\\ADDM", {argument}, &value);
    const double aml_seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const auto aml_ops = static_cast<double>(zgbench::Interpreter::OpsSoFar() - ops_before);
    AcpiUtRemoveReference(argument);
    if (AcpiFailure(status) || value != count * (count + 1)) {
        std::fprintf(stderr, "loop_bench: ADDM failed (%s) or returned %llu\n", AcpiFormatException(status),
                     static_cast<unsigned long long>(value));
        return 1;
    }

    const double python_seconds = PythonSeconds(count);
    const double operators = static_cast<double>(count * kOperatorsPerIteration);
    std::printf("loop of %llu iterations   %10s %14s\n", static_cast<unsigned long long>(count), "seconds",
                "operators/s");
    std::printf("%-28s %10.3f %14.0f\n", "AML ADDM", aml_seconds, operators / aml_seconds);
    std::printf("AML ops executed (terms, names, operators): %.0f, %.0f per second\n", aml_ops,
                aml_ops / aml_seconds);
    if (python_seconds <= 0) {
        std::printf("python3 loop: not available\n");
        return 0;
    }
    std::printf("%-28s %10.3f %14.0f\n", "python3", python_seconds, operators / python_seconds);
    std::printf("ratio AML/python3: %.2f (1.0 or less: the interpreter is at least as fast)\n",
                aml_seconds / python_seconds);
    return 0;
}
