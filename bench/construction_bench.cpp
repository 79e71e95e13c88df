// One construction of a candidate load, as every search iteration runs it: Build(-1) on the
// 1360 x 245 x 270 truck, with jobs of 3 to 1,000 box types drawn by the package benchmark's
// fixed-seed generator (about two truckloads of units in all), packages from CreatePackages, for
// thread variants 0 to 3. The reset before each build (new packages, first spots) is timed apart.
// Counters: builds and placements (packages placed, one block each) per second of the process's
// CPU time, the mean and lowest volume utilisation over the draw states the iterations walk
// through, and the checks the pre-test saved per check run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cle/build_load.hpp"
#include "cle/job_builder.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

// One engine thread's job on the truck, put in as the engine interface puts it.
struct TruckJob : cle::test::tThreadJob {
    TruckJob(int32_t boxTypes, int32_t variant) {
        options.threadmask = 15;
        options.threadindex = static_cast<TThreadIx>(variant);
        bench::PutTruck(options, cdata);
        // The package benchmark's draws, in its order.
        bench::Lcg rnd(12345);
        std::vector<trv::test::tJobLine> lines;
        for (int32_t i = 0; i < boxTypes; ++i) {
            const double l = rnd.Range(20, 120);
            const double w = rnd.Range(20, 100);
            const double h = rnd.Range(15, 110);
            rnd.Range(0, 3);  // cost
            const double weight = rnd.Range(1, 40);
            const int32_t count = rnd.Range(1, std::max(2, 1200 / boxTypes));
            const int32_t nconfigs = rnd.Range(2, 6);
            for (int32_t k = 0; k < nconfigs; ++k) rnd.Range(2, 12);  // per-configuration stack limits
            std::string id = "P";
            id += std::to_string(i);
            lines.push_back({id, count, l, w, h, weight});
        }
        trv::test::PutBoxLines(bd, lines);
        Prepare();
        Reset();
    }
};

void BM_Build(benchmark::State& state) {
    const auto types = static_cast<int32_t>(state.range(0));
    const auto variant = static_cast<int32_t>(state.range(1));
    TruckJob job(types, variant);
    tBuildLoad& b = *job.load;
    int64_t placements = 0;
    int64_t builds = 0;
    double sum = 0;
    double lowest = 100;
    b.checksRun = 0;
    b.checksSaved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        job.Reset();
        state.ResumeTiming();
        b.Build(-1);
        state.PauseTiming();
        // Every package placed is one block (the jobs have no shaped products); the load's own
        // placement counter counts product runs only.
        placements += b.blocks.Count();
        ++builds;
        const double v = b.VolumePercentage();
        sum += v;
        lowest = std::min(lowest, v);
        // Each search iteration works from a later draw state: the walk is never restarted.
        state.ResumeTiming();
    }
    // Rates per CPU second (MeasureProcessCPUTime): other processes on the machine do not count.
    state.counters["builds/s"] = benchmark::Counter(static_cast<double>(builds), benchmark::Counter::kIsRate);
    state.counters["placements/s"] =
        benchmark::Counter(static_cast<double>(placements), benchmark::Counter::kIsRate);
    state.counters["placements"] = builds > 0 ? static_cast<double>(placements) / builds : 0;
    state.counters["vol%mean"] = builds > 0 ? sum / builds : 0;
    state.counters["vol%low"] = lowest;
    state.counters["saved/check"] = b.checksRun > 0 ? static_cast<double>(b.checksSaved) / b.checksRun : 0;
}

void BM_ResetBeforeBuild(benchmark::State& state) {
    TruckJob job(static_cast<int32_t>(state.range(0)), 0);
    for (auto _ : state) job.Reset();
}

// Utilisation over 100 draw states per job size: 25 builds of each thread variant, each from the
// draw state the one before left.
void BM_Utilisation100(benchmark::State& state) {
    const auto types = static_cast<int32_t>(state.range(0));
    double sum = 0;
    double lowest = 100;
    int64_t saved = 0;
    int64_t run = 0;
    for (auto _ : state) {
        sum = 0;
        lowest = 100;
        saved = 0;
        run = 0;
        for (int32_t variant = 0; variant < 4; ++variant) {
            TruckJob job(types, variant);
            tBuildLoad& b = *job.load;
            for (int32_t k = 0; k < 25; ++k) {
                job.Reset();
                b.Build(-1);
                const double v = b.VolumePercentage();
                sum += v;
                lowest = std::min(lowest, v);
            }
            saved += b.checksSaved;
            run += b.checksRun;
        }
    }
    state.counters["vol%mean"] = sum / 100;
    state.counters["vol%low"] = lowest;
    state.counters["checks"] = static_cast<double>(run);
    state.counters["saved"] = static_cast<double>(saved);
}

}  // namespace

BENCHMARK(BM_Build)
    ->ArgsProduct({{3, 10, 50}, {0, 1, 2, 3}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);
// Many box types: a build takes from a tenth of a second to minutes.
BENCHMARK(BM_Build)
    ->ArgsProduct({{100, 300}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Build)->Args({1000, 0})->MeasureProcessCPUTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ResetBeforeBuild)->Arg(3)->Arg(10)->Arg(50)->Arg(100)->Arg(300)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Utilisation100)->Arg(3)->Arg(10)->Arg(50)->Iterations(1)->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
