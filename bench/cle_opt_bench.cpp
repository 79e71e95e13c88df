// A one-container job stage planned by 1, 2 or 4 optimizer threads with the real per-container
// search, on the generated instances of the search benchmark: a 587 x 233 x 220 container and 3, 10
// or 50 box types with sides of 25 to 115 whose quantities make 1.2 to 1.5 times the container
// volume. Each thread has its own model, as the engine facade gives it; they meet at the
// rendezvous after the container.
//
// BM_Stage (types, threads, search time limit in ms), per stage averaged over the instances:
//   utilisation_pct  volume utilisation of the best thread's container
//   stage_s          wall time from the start to every thread having ended
//   iter_per_s       search iterations per second of search time, summed over the threads
//   wait_pct         share of the threads' time spent waiting for each other at the rendezvous
//   rdv_pct          share spent inside the rendezvous (waits, offer, copy of the winner)
//   search_pct       share spent inside the per-container searches
//   searches         per-container searches per thread (rounds and runs of the thread)
// BM_Interrupt (types, threads): the stage runs with a 10 s limit and is interrupted after
// 500 ms as the facade does it (every thread's quit flag, the barrier ended); latency_ms is the
// time from the interrupt to every thread having ended.
//
// The number of instances per stage defaults to 3; TRV_OPT_BENCH_SEEDS overrides it.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "cle/check_thread_func.hpp"
#include "cle/final_load.hpp"
#include "cle/opt.hpp"
#include "foundation/thread_sync.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"
#include "packing/progress.hpp"
#include "search_instances.hpp"

namespace {

using namespace trv;
using namespace trv::cle;
using Clock = std::chrono::steady_clock;

using bench::search::Generate;
using Lines = std::vector<trv::test::tJobLine>;

int32_t Seeds() {
    const char* v = std::getenv("TRV_OPT_BENCH_SEEDS");
    const int32_t n = v != nullptr ? std::atoi(v) : 3;
    return std::clamp(n, 1, 5);
}

// One thread's model: the container (one available, the search's time limit) and the boxes.
void BuildModel(TOpt& o, const std::string& jobId, TThreadIx t, int32_t mask, const Lines& lines,
                int32_t ms) {
    TXMLOptInfo& opts = o.Options();
    opts.jobId = jobId;
    opts.threadindex = t;
    opts.threadmask = mask;
    opts.maxoverallruntime = 999999000;
    TXMLSettings st;
    st.maxruntime = ms / 1000;  // seconds here; the container keeps it in ms
    st.maxnonimproveiters = 1000000000;
    TCData& cd = o.Containers();
    trv::test::PutBoxContainer(opts, cd, bench::search::kL, bench::search::kW, bench::search::kH, 28000, st);
    tBData& bd = o.Boxes();
    trv::test::PutBoxLines(bd, lines);
    PrepareThreadModel(cd, bd);
    for (auto& b : bd.boxes) b->roundQuantity = b->remaining;
    o.GapData().gap = 1e-8;  // precision 0.0001
}

// The facade's part for one stage: threads, rendezvous, barrier.
struct Stage {
    std::string jobId;
    std::vector<TOpt*> list;
    std::unique_ptr<TCheckThreadFunc> check;
    std::vector<std::unique_ptr<TOpt>> threads;

    Stage(int32_t n, const Lines& lines, int32_t ms, int64_t serial)
        : jobId("opt-bench-" + std::to_string(serial)), check(std::make_unique<TCheckThreadFunc>(&list)) {
        GetThreadSync(jobId)->SetNumThreads(n);
        TCheckThreadFunc* cf = check.get();
        for (int32_t t = 0; t < n; ++t) {
            auto o = std::make_unique<TOpt>(
                nullptr, 0, "", nullptr, nullptr,
                [cf](TThreadIx ix, TFinalLoad& lc) { return cf->CheckThreads(ix, lc); },
                [cf](TThreadIx a, TThreadIx b) { cf->SetFlagInOtherThreads(a, b); }, static_cast<TThreadIx>(t));
            BuildModel(*o, jobId, static_cast<TThreadIx>(t), (1 << n) - 1, lines, ms);
            list.push_back(o.get());
            threads.push_back(std::move(o));
        }
    }
    ~Stage() {
        Interrupt();
        for (auto& o : threads) o->WaitFor();
        threads.clear();
        ReleaseThreadSync(jobId);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    void Start() {
        GetThreadSync(jobId)->Start();
        for (auto& o : threads) {
            o->Options().StartTimer();
            o->Start();
        }
    }
    void WaitAll() {
        for (auto& o : threads) o->WaitFor();
    }
    void Interrupt() {
        for (auto& o : threads) o->Progress().quitting = true;
        GetThreadSync(jobId)->Interrupt();
    }
    double Utilisation() {
        const TOpt& best = *threads[static_cast<std::size_t>(check->FindBestThreadIndex())];
        return best.resultLoads.IsEmpty() ? 0 : best.resultLoads.First()->VolumeFraction();
    }
};

int64_t serial = 0;

void BM_Stage(benchmark::State& state) {
    const auto types = static_cast<int32_t>(state.range(0));
    const auto n = static_cast<int32_t>(state.range(1));
    const auto ms = static_cast<int32_t>(state.range(2));
    const int32_t seeds = Seeds();
    double searches = 0, utilisation = 0, wall = 0, threadTime = 0, searchTime = 0, waitTime = 0, rdvTime = 0, iterations = 0;
    int32_t stages = 0;
    for (auto _ : state) {
        for (int32_t seed = 1; seed <= seeds; ++seed) {
            Stage stage(n, Generate(types, uint64_t(seed) * 7919 + uint64_t(types)), ms, ++serial);
            const auto t0 = Clock::now();
            stage.Start();
            stage.WaitAll();
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            wall += s;
            threadTime += s * n;
            for (auto& o : stage.threads) {
                iterations += double(o->figures.searchIterations);
                searches += double(o->figures.searches);
                searchTime += double(o->figures.searchNs) * 1e-9;
                waitTime += double(o->figures.rendezvousWaitNs) * 1e-9;
                rdvTime += double(o->figures.rendezvousNs) * 1e-9;
            }
            utilisation += stage.Utilisation();
            ++stages;
        }
    }
    state.counters["utilisation_pct"] = stages > 0 ? 100 * utilisation / stages : 0;
    state.counters["stage_s"] = stages > 0 ? wall / stages : 0;
    // Summed over the threads: each thread's iterations per second of its own search time.
    state.counters["iter_per_s"] = searchTime > 0 ? n * iterations / searchTime : 0;
    state.counters["wait_pct"] = threadTime > 0 ? 100 * waitTime / threadTime : 0;
    state.counters["rdv_pct"] = threadTime > 0 ? 100 * rdvTime / threadTime : 0;
    state.counters["searches"] = stages > 0 ? searches / (stages * n) : 0;
    state.counters["search_pct"] = threadTime > 0 ? 100 * searchTime / threadTime : 0;
}

void BM_Interrupt(benchmark::State& state) {
    const auto types = static_cast<int32_t>(state.range(0));
    const auto n = static_cast<int32_t>(state.range(1));
    const int32_t seeds = Seeds();
    double latency = 0, worst = 0;
    int32_t stages = 0;
    for (auto _ : state) {
        for (int32_t seed = 1; seed <= seeds; ++seed) {
            Stage stage(n, Generate(types, uint64_t(seed) * 7919 + uint64_t(types)), 10000, ++serial);
            stage.Start();
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            const auto t0 = Clock::now();
            stage.Interrupt();
            stage.WaitAll();
            const double s = std::chrono::duration<double>(Clock::now() - t0).count();
            latency += s;
            worst = std::max(worst, s);
            ++stages;
        }
    }
    state.counters["latency_ms"] = stages > 0 ? 1000 * latency / stages : 0;
    state.counters["worst_ms"] = 1000 * worst;
}

BENCHMARK(BM_Stage)
    ->ArgsProduct({{3, 10, 50}, {1, 2, 4}, {1000, 2000, 10000}})
    ->Iterations(1)
    ->Unit(benchmark::kSecond)
    ->UseRealTime();

BENCHMARK(BM_Interrupt)->ArgsProduct({{3, 10, 50}, {1, 2, 4}})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
