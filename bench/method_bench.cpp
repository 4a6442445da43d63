// Method execution: the cost of a call to an empty method, and the cheapest
// counting loop the wired operators allow, in AML ops per second.
#include <benchmark/benchmark.h>

#include <vector>

#include "acpi/executer/executer.h"
#include "acpi/include/evalinfo.h"
#include "acpi/include/object.h"
#include "acpi/include/osl.h"
#include "acpi/namespace/namespace.h"
#include "acpi/parser/parser.h"
#include "acpi/tables/tables.h"
#include "acpi/utilities/utilities.h"
#include "tests/support/aml_builder.h"

namespace {

using namespace zgtest::aml;

// Library, caches and namespace for one benchmark run.
class Interpreter {
public:
    Interpreter()
    {
        AcpiGbl_DisablePrints = 1;
        AcpiGbl_MaxLoopIterations = 400;
        ready_ = AcpiSuccess(AcpiUtMutexInitialize()) && AcpiSuccess(AcpiUtCreateCaches()) &&
                 AcpiSuccess(AcpiPsInitializeCaches()) && AcpiSuccess(AcpiNsRootInitialize());
        AcpiUtSetIntegerWidth(2);
    }
    ~Interpreter()
    {
        AcpiNsTerminate();
        AcpiUtDeleteCaches();
        AcpiUtMutexTerminate();
    }
    bool Ready() const { return ready_; }

    static bool Install(std::string_view path, const std::vector<Aml>& body)
    {
        const Aml table = Dsdt({Method(path, 0, false, 0, body)});
        return AcpiSuccess(AcpiInstallMethod(table.data()));
    }

    // Runs a method the way the evaluation interface does; the return value is dropped.
    static AcpiStatus Run(const char* path)
    {
        AcpiNsNode* node = nullptr;
        AcpiStatus status = AcpiNsGetNode(nullptr, path, ACPI_NS_NO_UPSEARCH, &node);
        if (AcpiFailure(status)) {
            return status;
        }
        AcpiEvaluateInfo info{};
        info.node = node;
        info.obj_desc = static_cast<AcpiOperandObject*>(AcpiNsGetAttachedObject(node));
        AcpiExEnterInterpreter();
        status = AcpiPsExecuteMethod(&info);
        AcpiExExitInterpreter();
        if (info.return_object) {
            AcpiUtRemoveReference(info.return_object);
        }
        return status == AE_CTRL_RETURN_VALUE ? AE_OK : status;
    }

    // Parse ops handed out so far: each executed AML op takes one.
    static uint64_t OpsSoFar() { return uint64_t{AcpiGbl_PsNodeCache->requests} + AcpiGbl_PsNodeExtCache->requests; }

private:
    bool ready_ = false;
};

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
