// The plan checker on dense, sound plans of 500 to 20,000 blocks: reading both documents, and the
// check alone. A 5,000-block result should take well under a second.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>

#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"
#include "quality/plan_fixture.hpp"

namespace {

using namespace trv;

// nx x ny x nz blocks: 500, 5,000, 20,000.
quality_fixture::TDensePlan PlanOf(int64_t blocks) {
    // A count between the sizes gets the next larger plan, so 501 gives 5,000 blocks, and whatever
    // exceeds 5,000 gives 20,000. The counters therefore report plan.blocks, not the argument.
    if (blocks <= 500) return quality_fixture::MakeDensePlan(10, 5, 10);
    if (blocks <= 5000) return quality_fixture::MakeDensePlan(25, 10, 20);
    return quality_fixture::MakeDensePlan(50, 20, 20);
}

void BM_ReadAndCheck(benchmark::State& state) {
    const auto plan = PlanOf(state.range(0));
    for (auto _ : state) {
        // Fresh objects in each pass, so every read starts from empty ones and their construction
        // is part of the time.
        TCheckJob job;
        TCheckResult result;
        std::string error;
        if (!ReadCheckJob(plan.job, job, error) || !ReadCheckResult(plan.result, result, error))
            throw std::runtime_error(error);
        const TCheckReport report = CheckPlan(job, result);
        // A violation ends the run: the figure is meant for sound plans only.
        if (!report.violations.empty()) throw std::runtime_error(report.violations.front().text);
        benchmark::DoNotOptimize(report.support.data());
    }
    state.counters["blocks"] = plan.blocks;
}
BENCHMARK(BM_ReadAndCheck)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

void BM_CheckOnly(benchmark::State& state) {
    const auto plan = PlanOf(state.range(0));
    TCheckJob job;
    TCheckResult result;
    std::string error;
    // Both documents are read once, outside the timed loop. At equal size, the difference from
    // BM_ReadAndCheck is roughly the cost of reading.
    if (!ReadCheckJob(plan.job, job, error) || !ReadCheckResult(plan.result, result, error))
        throw std::runtime_error(error);
    for (auto _ : state) {
        const TCheckReport report = CheckPlan(job, result);
        benchmark::DoNotOptimize(report.support.data());
    }
    state.counters["blocks"] = plan.blocks;
}
BENCHMARK(BM_CheckOnly)->Arg(500)->Arg(5000)->Arg(20000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
