// The per-container search on generated single-container jobs: a 587 x 233 x 220 container and 3,
// 10 or 50 box types with sides of 25 to 115 whose quantities make 1.2 to 1.5 times the container
// volume, five fixed-seed instances per size. One thread searches with a time limit of 1, 2 or 10 s
// and a non-improvement limit that never fires. Reported per run: iterations per second of wall
// time and of the thread's CPU time (the limit is wall time, so a loaded machine gives fewer
// iterations), the share of a core the search got, the volume utilisation reached, the share of the
// search's CPU time spent copying whole loads (estimated from timed copies of the candidate after
// its construction, three per iteration), and how far past its limit a search ran at the most.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "cle/final_load.hpp"
#include "cle/sol.hpp"
#include "cle/zone_load.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"
#include "cle/sol_job.hpp"
#include "search_instances.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

// CPU time of the calling thread: the wall clock also counts what other processes took.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Run {
    tSol sol{0, nullptr, nullptr};
    std::unique_ptr<TFinalLoad> final;

    Run(const std::vector<trv::test::tJobLine>& lines, int32_t ms) {
        final = cle::test::PrepareSearchJob(sol, bench::search::kL, bench::search::kW, bench::search::kH, lines, ms,
                                       1000000000);
    }
};

void BM_Search(benchmark::State& state) {
    const auto types = static_cast<int32_t>(state.range(0));
    const auto ms = static_cast<int32_t>(state.range(1));
    double iterations = 0, seconds = 0, cpuSeconds = 0, utilisation = 0, copySeconds = 0, over = 0;
    int32_t runs = 0;
    for (auto _ : state) {
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            Run run(bench::search::Generate(types, seed * 7919 + static_cast<uint64_t>(types)), ms);
            std::unique_ptr<tZoneLoad> copy;
            int64_t builds = 0;
            double copyTime = 0;
            int64_t copies = 0;
            run.sol.construct = [&](tZoneLoad& load, int32_t value) {
                load.Build(value);
                if (++builds % 64 != 1) return;
                if (copy == nullptr)
                    copy = std::make_unique<tZoneLoad>(0, load.container, load.runSettings, load.options, load.gapData,
                                                       load.containerSet, load.boxData);
                const double t0 = ThreadCpuSeconds();
                load.CopyTo(*copy, true);
                copyTime += ThreadCpuSeconds() - t0;
                ++copies;
            };
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = ThreadCpuSeconds();
            run.sol.Search();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            cpuSeconds += ThreadCpuSeconds() - c0;
            copy.reset();
            iterations += run.sol.iterationCount;
            seconds += s;
            over = std::max(over, s - ms / 1000.0);
            utilisation += run.final->VolumeFraction();
            if (copies > 0) copySeconds += 3 * copyTime / copies * run.sol.iterationCount;
            ++runs;
        }
    }
    state.counters["iter_per_s"] = seconds > 0 ? iterations / seconds : 0;
    state.counters["utilisation_pct"] = runs > 0 ? 100 * utilisation / runs : 0;
    state.counters["iter_per_cpu_s"] = cpuSeconds > 0 ? iterations / cpuSeconds : 0;
    state.counters["core_pct"] = seconds > 0 ? 100 * cpuSeconds / seconds : 0;
    state.counters["copy_share_pct"] = cpuSeconds > 0 ? 100 * copySeconds / cpuSeconds : 0;
    // The longest any search ran past its limit: the iteration under way when time ran out.
    state.counters["max_over_ms"] = 1000 * over;
}

BENCHMARK(BM_Search)
    ->ArgsProduct({{3, 10, 50}, {1000, 2000, 10000}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
