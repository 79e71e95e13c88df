// The pallet engine's per-container search on generated pallets 1200 x 800 x 1600 mm: one box type
// loaded in layers, or 10 or 50 mixed box types, with quantities that make 1.2 to 1.5 times the
// pallet's volume, five fixed-seed pallets each. One thread searches each pallet with a time limit
// of 1, 2 or 10 s and a non-improvement limit that never fires. Reported per run: iterations per
// second of wall time and of the thread's CPU time (the limit is wall time, so a loaded machine
// gives fewer iterations), the fill reached, the share of the search's wall time spent in zone-load
// copies (every copy counted and timed) and the copies per iteration, the heap allocations per
// iteration, and how far past its limit a search ran at the most.
#include "alloc_count.hpp"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <vector>

#include "mpe/build_fixture.hpp"
#include "mpe/final_load.hpp"
#include "mpe/sol.hpp"
#include "mpe/sol_job.hpp"
#include "mpe/zone_load.hpp"
#include "search_instances.hpp"

namespace {

using namespace trv;
using namespace trv::mpe;

constexpr double kL = 1200, kW = 800, kH = 1600;

// CPU time of the calling thread: the wall clock also counts what other processes took.
double ThreadCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// types box types "P0", "P1", ... of 5 kg with sides of 100 to 500 mm, round robin one unit at a
// time up to 1.2 to 1.5 times the pallet's volume. types = 1: one box type loaded in layers, whose
// footprint divides the pallet's (a layer of random sides mostly covers less than the 75 % a layer
// must cover, and the pallet stays empty).
mpe::test::tSpaceCase Generate(int32_t types, uint64_t seed) {
    bench::search::Lcg r{seed};
    mpe::test::tSpaceCase k{"pallet", kL, kW, kH, true, types == 1, 0, {}};
    for (int32_t i = 0; i < types; ++i) {
        double l = r.Between(100, 500), w = r.Between(100, 500);
        const double h = r.Between(100, 500);
        if (types == 1) {
            l = std::floor(kL / r.Between(3, 6));
            w = std::floor(kW / r.Between(2, 5));
        }
        std::string id = "P";
        id += std::to_string(i);
        k.lines.push_back({id, 0, l, w, h, 5});
    }
    const double target = (1.2 + 0.3 * (r.Next() % 1000) / 999.0) * kL * kW * kH;
    double volume = 0;
    for (std::size_t i = 0; volume < target; i = (i + 1) % k.lines.size()) {
        k.lines[i].quantity += 1;
        volume += k.lines[i].length * k.lines[i].width * k.lines[i].height;
    }
    return k;
}

void BM_Search(benchmark::State& state) {
    const auto types = static_cast<int32_t>(state.range(0));
    const auto ms = static_cast<int32_t>(state.range(1));
    double iterations = 0, seconds = 0, cpuSeconds = 0, fill = 0, copySeconds = 0, copies = 0, over = 0;
    double allocations = 0;
    int32_t runs = 0;
    for (auto _ : state) {
        for (uint64_t seed = 1; seed <= 5; ++seed) {
            tSol sol(0, nullptr, nullptr);
            const std::unique_ptr<TFinalLoad> result = mpe::test::PrepareSearchJob(
                sol, Generate(types, seed * 7919 + static_cast<uint64_t>(types)), mpe::test::tSearchLimits{ms, 1000000});
            const tZoneLoad::tCopyStats before = tZoneLoad::CopyStats();
            const uint64_t allocs0 = bench::Allocations();
            const auto t0 = std::chrono::steady_clock::now();
            const double c0 = ThreadCpuSeconds();
            sol.BuildContainer();
            const double s = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            cpuSeconds += ThreadCpuSeconds() - c0;
            allocations += static_cast<double>(bench::Allocations() - allocs0);
            const tZoneLoad::tCopyStats& after = tZoneLoad::CopyStats();
            copies += static_cast<double>(after.count - before.count);
            copySeconds += 1e-9 * static_cast<double>(after.nanoseconds - before.nanoseconds);
            iterations += sol.IterationsInContainer;
            seconds += s;
            over = std::max(over, s - ms / 1000.0);
            fill += result->VolumeFraction();
            ++runs;
        }
    }
    state.counters["iter_per_s"] = seconds > 0 ? iterations / seconds : 0;
    state.counters["iter_per_cpu_s"] = cpuSeconds > 0 ? iterations / cpuSeconds : 0;
    state.counters["fill_pct"] = runs > 0 ? 100 * fill / runs : 0;
    state.counters["copy_share_pct"] = seconds > 0 ? 100 * copySeconds / seconds : 0;
    state.counters["copies_per_iter"] = iterations > 0 ? copies / iterations : 0;
    state.counters["allocs_per_iter"] = iterations > 0 ? allocations / iterations : 0;
    // The longest any search ran past its limit: the iteration under way when time ran out.
    state.counters["max_over_ms"] = 1000 * over;
}

BENCHMARK(BM_Search)
    ->ArgsProduct({{1, 10, 50}, {1000, 2000, 10000}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
