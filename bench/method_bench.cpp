// Method execution: the cost of a call to an empty method, and the cheapest
// counting loop the wired operators allow, in AML ops per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "bench/interpreter.h"

namespace {

using namespace zgtest::aml;

using zgbench::Interpreter;

Aml CountedLoop(uint32_t count, const std::vector<Aml>& body)
{
    std::vector<Aml> loop_body = body;
    loop_body.push_back(Op(AML_ADD_OP, {Local(0), One(), Local(0)}));
    return Seq({Op(AML_ADD_OP, {Zero(), Zero(), Local(0)}),
                While(Op(AML_LOGICAL_LESS_OP, {Local(0), Integer(count)}), loop_body)});
}

void Measure(benchmark::State& state, const char* path, uint64_t calls_per_run)
{
    const uint64_t ops_before = Interpreter::OpsSoFar();
    for (auto _ : state) {
        if (AcpiFailure(Interpreter::Run(path))) {
            state.SkipWithError("the method failed");
            break;
        }
    }
    const auto ops = static_cast<double>(Interpreter::OpsSoFar() - ops_before);
    state.counters["aml_ops_per_second"] = benchmark::Counter(ops, benchmark::Counter::kIsRate);
    if (calls_per_run) {
        state.counters["calls_per_second"] = benchmark::Counter(
            static_cast<double>(calls_per_run * state.iterations()), benchmark::Counter::kIsRate);
    }
}

// 100,000 calls from AML to a method with an empty body.
void BM_EmptyMethodCalledHundredThousandTimes(benchmark::State& state)
{
    Interpreter interpreter;
    if (!interpreter.Ready() || !Interpreter::Install("\\EMPT", {}) ||
        !Interpreter::Install("\\CALR", {CountedLoop(100'000, {MethodCall("EMPT")})})) {
        state.SkipWithError("set-up failed");
        return;
    }
    Measure(state, "\\CALR", 100'000);
}
BENCHMARK(BM_EmptyMethodCalledHundredThousandTimes)->Unit(benchmark::kMillisecond);

// A loop of 1,000,000 iterations of compare, add and store to a Local.
void BM_CountingLoopOfOneMillion(benchmark::State& state)
{
    Interpreter interpreter;
    if (!interpreter.Ready() || !Interpreter::Install("\\LOOP", {CountedLoop(1'000'000, {})})) {
        state.SkipWithError("set-up failed");
        return;
    }
    Measure(state, "\\LOOP", 0);
}
BENCHMARK(BM_CountingLoopOfOneMillion)->Unit(benchmark::kMillisecond);

}  // namespace
