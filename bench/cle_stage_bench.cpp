// One job stage end to end through the engine driver and the container loading engine, as the
// worker runs it: 50 or 1,000 box lines (one product each, fixed-seed sizes and quantities that
// make about one and a half trucks of 1360 x 245 x 270), one or four engine threads, the search
// bound by its non-improvement limit (no time limit reached).
//
// BM_StageTimeLimit runs one truck under a time limit alone and times the answer against it (with
// a thousand lines the package set-up alone can outlast a short limit: the plan is then empty).
// BM_Stage times apart: the feeding (the driver's inputs until the engine's Optimize begins), the
// model preparation (until the first engine thread starts), the run (until Optimize returns), the
// result reading (GetResults) and the release (Finalize). BM_Interrupt lets a second thread call
// InterruptOptimizer 200 ms into a run that would go on for minutes, and times its way to the
// return of Optimize.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cle/opt.hpp"
#include "cle/optimizer.hpp"
#include "cle/vexlo_cle.hpp"
#include "truck_model.hpp"
#include "../tests/cle/driver_stage.hpp"

namespace {

using namespace trv;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

constexpr double kL = 1360, kW = 245, kH = 270;

// The stage: lines of one product each, sides and quantities drawn so that the units take about
// 1.5 trucks whatever the number of lines.
struct TStage : test::TDriverStage {
    std::shared_ptr<cle::TVexlo_CLE> engine = std::make_shared<cle::TVexlo_CLE>();
    std::unique_ptr<TOptimizer> driver;

    // limit: the settings' maxruntime in seconds (the default: the iteration bound ends the search).
    // largeUnits > 0: one line of that many units of 10 x 10 x 10 in place of the drawn lines.
    TStage(int32_t lines, int32_t threads, int32_t nonImproveIters, int32_t limit = 100000, int32_t trucks = 4,
           int32_t largeUnits = 0) {
        TXMLSettings s;
        s.maxnonimproveiters = nonImproveIters;
        s.maxruntime = limit;
        BeginStage(s);
        static int32_t seq = 0;
        job.putId("stage-bench-" + std::to_string(seq++), "127.0.0.1", 1);
        job.putNumThreads(threads == 1 ? 0b1 : 0b1111, 8);
        Container(1, "TRUCK", kL, kW, kH, trucks).maxweight = 24000;
        Master("TRUCK").maxweight = 24000;

        bench::Lcg r(20261215u + static_cast<uint32_t>(lines));
        // Average unit volume for the target: lines x mean quantity units in 1.5 trucks.
        const int32_t qLo = lines <= 50 ? 6 : 1, qHi = lines <= 50 ? 14 : 3;
        const double units = lines * (qLo + qHi) / 2.0;
        const double side = std::cbrt(1.5 * kL * kW * kH / units);
        const auto lo = static_cast<int32_t>(side * 0.6), hi = static_cast<int32_t>(side * 1.4);
        if (largeUnits > 0) Box(1, "P0", largeUnits, 10, 10, 10, 0.1);
        for (int32_t i = 0; largeUnits == 0 && i < lines; ++i) {
            const double l = r.Range(lo, hi), w = r.Range(lo, hi), h = r.Range(lo, hi);
            std::string id = "P";
            id += std::to_string(i);
            Box(1, id, r.Range(qLo, qHi), l, w, h, r.Range(2, 30));
        }
        driver = std::make_unique<TOptimizer>(true, TOptimizerServices{js.lh, js.logger, js.store, nullptr});
        driver->setStructs(engine, &js.vd, &cle);
    }

    // True once the first engine thread runs its search (every model is prepared before).
    bool SearchStarted() const {
        for (const void* t : engine->GetOptList())
            if (static_cast<const cle::TOpt*>(t)->Started()) return true;
        return false;
    }
};

// Watches a run from a second thread: when the engine's Optimize began (the feeding is done) and
// when its first thread started (the models are prepared).
class TRunWatch {
public:
    explicit TRunWatch(const TStage& s)
        : FThread([this, &s] {
              while (!FDone.load() && s.engine->State() != TVexloState::vsFinished) Pause();
              optimizeBegan = Clock::now();
              while (!FDone.load() && !s.SearchStarted()) Pause();
              searchStarted = Clock::now();
          }) {}
    ~TRunWatch() { Stop(); }
    void Stop() {
        FDone = true;
        if (FThread.joinable()) FThread.join();
    }
    Clock::time_point optimizeBegan, searchStarted;

private:
    static void Pause() { std::this_thread::sleep_for(std::chrono::microseconds(20)); }
    std::atomic<bool> FDone{false};
    std::thread FThread;
};

void BM_Stage(benchmark::State& state) {
    const auto lines = static_cast<int32_t>(state.range(0));
    const auto threads = static_cast<int32_t>(state.range(1));
    const auto iters = static_cast<int32_t>(state.range(2));
    double feed = 0, prep = 0, run = 0, read = 0, release = 0, loaded = 0, total = 0, containers = 0;
    std::vector<std::shared_ptr<tGripperFunctions>> gripper;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<TStage>(lines, threads, iters);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        TRunWatch watch(*s);
        s->driver->Optimize(s->job, 1, 1);
        const auto t3 = Clock::now();
        watch.Stop();
        gripper.clear();
        s->driver->GetResults(*s->js.vd.Solution, s->js.vd.StageList, gripper, 1);
        const auto t4 = Clock::now();
        s->driver->Finalize();
        const auto t5 = Clock::now();
        feed += Ms(t0, watch.optimizeBegan);
        prep += Ms(watch.optimizeBegan, watch.searchStarted);
        run += Ms(watch.searchStarted, t3);
        read += Ms(t3, t4);
        release += Ms(t4, t5);
        if (s->job.hasError) state.SkipWithError("the stage ended with an error");
        const TXMLStage& st = *s->js.vd.StageList[0];
        loaded += st.loadedunits;
        total += st.totalunits;
        containers += static_cast<double>(s->js.vd.loadedContainersList.size());
        state.PauseTiming();
        s->job.ResetForNextStage();
        s.reset();
        state.ResumeTiming();
    }
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["feed_ms"] = benchmark::Counter(feed, avg);
    state.counters["prep_ms"] = benchmark::Counter(prep, avg);
    state.counters["run_ms"] = benchmark::Counter(run, avg);
    state.counters["read_ms"] = benchmark::Counter(read, avg);
    state.counters["release_ms"] = benchmark::Counter(release, avg);
    state.counters["containers"] = benchmark::Counter(containers, avg);
    state.counters["loaded_pct"] = total > 0 ? 100 * loaded / total : 0;
}

// A stage of one truck with a time limit (seconds), bounded by it alone: the time from the call of
// Optimize to the end of the result reading, against the limit.
void BM_StageTimeLimit(benchmark::State& state) {
    const auto lines = static_cast<int32_t>(state.range(0));
    const auto limit = static_cast<int32_t>(state.range(1));
    double answer = 0, worst = 0, loaded = 0, total = 0;
    std::vector<std::shared_ptr<tGripperFunctions>> gripper;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<TStage>(lines, 1, 1000000, limit, 1);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        s->driver->Optimize(s->job, 1, 1);
        gripper.clear();
        s->driver->GetResults(*s->js.vd.Solution, s->js.vd.StageList, gripper, 1);
        const double ms = Ms(t0, Clock::now());
        answer += ms;
        worst = std::max(worst, ms);
        if (s->job.hasError) state.SkipWithError("the stage ended with an error");
        loaded += s->js.vd.StageList[0]->loadedunits;
        total += s->js.vd.StageList[0]->totalunits;
        state.PauseTiming();
        s->driver->Finalize();
        s->job.ResetForNextStage();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["answer_ms"] = benchmark::Counter(answer, benchmark::Counter::kAvgIterations);
    state.counters["worst_ms"] = worst;
    state.counters["over_ms"] = benchmark::Counter(answer - 1000.0 * limit * state.iterations(),
                                                   benchmark::Counter::kAvgIterations);
    state.counters["loaded_pct"] = total > 0 ? 100 * loaded / total : 0;
}

// A job of many units of one box type (10,000 to 100,000 of 10 x 10 x 10, some 90,000 to a truck),
// three trucks, one thread, 5 s per truck: the time to answer (Optimize and the result reading) and
// the units planned. Before the long lists were ordered and merged in n log n it ran for minutes.
void BM_LargeJob(benchmark::State& state) {
    const auto units = static_cast<int32_t>(state.range(0));
    double answer = 0, loaded = 0;
    std::vector<std::shared_ptr<tGripperFunctions>> gripper;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<TStage>(1, 1, 1000000, 5, 3, units);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        s->driver->Optimize(s->job, 1, 1);
        gripper.clear();
        s->driver->GetResults(*s->js.vd.Solution, s->js.vd.StageList, gripper, 1);
        answer += Ms(t0, Clock::now());
        if (s->job.hasError) state.SkipWithError("the stage ended with an error");
        loaded += s->js.vd.StageList[0]->loadedunits;
        state.PauseTiming();
        s->driver->Finalize();
        s->job.ResetForNextStage();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["answer_ms"] = benchmark::Counter(answer, benchmark::Counter::kAvgIterations);
    state.counters["units"] = benchmark::Counter(loaded, benchmark::Counter::kAvgIterations);
}

void BM_Interrupt(benchmark::State& state) {
    const auto lines = static_cast<int32_t>(state.range(0));
    const auto threads = static_cast<int32_t>(state.range(1));
    double latency = 0, worst = 0, feed = 0, prep = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<TStage>(lines, threads, 1000000);
        state.ResumeTiming();
        const auto t0 = Clock::now();
        TRunWatch watch(*s);
        std::atomic<bool> returned{false};
        Clock::time_point interruptedAt{};
        std::thread interrupter([&] {
            while (!returned.load() && !(s->engine->State() == TVexloState::vsFinished && s->SearchStarted()))
                std::this_thread::sleep_for(std::chrono::microseconds(50));
            const auto deadline = Clock::now() + std::chrono::milliseconds(200);
            while (!returned.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            interruptedAt = Clock::now();
            s->driver->InterruptOptimizer();
        });
        s->driver->Optimize(s->job, 1, 1);
        const auto back = Clock::now();
        returned = true;
        interrupter.join();
        watch.Stop();
        feed += Ms(t0, watch.optimizeBegan);
        prep += Ms(watch.optimizeBegan, watch.searchStarted);
        const double ms = Ms(interruptedAt, back);
        latency += ms;
        worst = std::max(worst, ms);
        state.PauseTiming();
        s->driver->Finalize();
        s->job.ResetForNextStage();
        s.reset();
        state.ResumeTiming();
    }
    state.counters["latency_ms"] = benchmark::Counter(latency, benchmark::Counter::kAvgIterations);
    state.counters["worst_ms"] = worst;
    state.counters["feed_ms"] = benchmark::Counter(feed, benchmark::Counter::kAvgIterations);
    state.counters["prep_ms"] = benchmark::Counter(prep, benchmark::Counter::kAvgIterations);
}

}  // namespace

// Arguments: box lines, engine threads, non-improvement limit of the search. A 1,000-line stage
// runs for minutes: one run each.
BENCHMARK(BM_Stage)
    ->Args({50, 1, 8})
    ->Args({50, 4, 8})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_Stage)
    ->Args({1000, 1, 2})
    ->Args({1000, 4, 2})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Arguments: box lines, time limit in s.
BENCHMARK(BM_StageTimeLimit)
    ->Args({100, 2})
    ->Args({300, 2})
    ->Args({1000, 2})
    ->Args({100, 5})
    ->Args({300, 5})
    ->Args({1000, 5})
    ->Iterations(2)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
// Argument: units.
BENCHMARK(BM_LargeJob)->Arg(10000)->Arg(50000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Interrupt)
    ->Args({50, 1})
    ->Args({50, 4})
    ->Args({1000, 1})
    ->Args({1000, 4})
    ->Iterations(3)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

BENCHMARK_MAIN();
