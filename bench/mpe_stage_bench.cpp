// One pallet stage end to end through the pallet engine facade: 10 or 50 box types (fixed-seed
// sizes, quantities that make about two Euro pallets), three pallet types, engine threads by mask
// 1, 3 or 15. The search of each pallet is bound by a small non-improvement limit, under a 1 s
// limit per pallet.
//
// BM_Stage times apart: the feeding (InitData to the last box line), the run (Optimize), the
// result reading (combining the threads, then every loaded container of the best thread) and the
// release. Also: planned pallets of the best thread per second of run, the search iterations of
// all engine threads per second of run and per second of the process's CPU time during the run
// (the threads' iteration counts summed once Optimize has returned), and the share of the
// threads' run time spent waiting at the rendezvous.
// BM_Interrupt lets a second thread call InterruptRun 100 ms after the first engine thread started
// a run that would go on far longer, and times its way to the return of Optimize.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/thread_sync.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "model/volatile_data.hpp"
#include "mpe/final_load.hpp"
#include "mpe/opt.hpp"
#include "mpe/sol.hpp"
#include "mpe/vexlo_mpe.hpp"
#include "packing/box_data.hpp"

namespace {

using namespace trv;
using Clock = std::chrono::steady_clock;

double Ms(Clock::time_point a, Clock::time_point b) { return std::chrono::duration<double, std::milli>(b - a).count(); }

// CPU time of the whole process: the engine threads' work, which the wall clock mixes with what
// other processes took.
double ProcessCpuSeconds() {
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

struct Lcg {
    uint64_t s;
    uint32_t Next() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return static_cast<uint32_t>(s >> 33);
    }
    int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
};

struct TPalletType {
    const char* id;
    double depth, width, height;
};
constexpr TPalletType kPallets[] = {{"EUR", 120, 80, 160}, {"IND", 120, 100, 160}, {"HALF", 80, 60, 160}};

// One stage on its own engine and job.
struct TStage {
    TJob job{CALLER_TCP, JIF_LONG_NEW};
    mpe::TVexlo_MPE e;
    TXMLOptInfo options;
    std::vector<std::unique_ptr<TCLEBox>> boxes;
    int32_t threads = 0;

    ~TStage() {
        e.ReleaseData();
        job.ResetForNextStage();
    }

    // Feeds the stage: box types of 10 to 50 cm sides, quantities round robin up to twice the
    // Euro pallet's volume.
    // largeUnits > 0: one box type of 5 x 5 x 5 in that quantity instead.
    void Feed(int32_t types, int32_t mask, int32_t limitS, int32_t nonImprove, int32_t largeUnits = 0) {
        static std::atomic<int> n{0};
        job.putId("mpe-stage-bench-" + std::to_string(n++), "127.0.0.1", 1);
        job.putNumThreads(mask, 8);
        options.threadmask = mask;
        if (largeUnits > 0) options.maxoverallruntime = 10000;  // the job's limit, 10 s
        threads = e.InitData(job, 0, std::string());
        e.PutInterfaceSettings("L1", TXMLParameters{});
        e.PutGeneralSettings(options, "");
        e.InitContainers(static_cast<int32_t>(std::size(kPallets)));
        TXMLSettings settings;
        settings.maxruntime = limitS;
        settings.maxnonimproveiters = nonImprove;
        for (int32_t i = 0; i < static_cast<int32_t>(std::size(kPallets)); ++i) {
            TXMLContainer c;
            c.containerid = kPallets[i].id;
            c.typeindex = 4;
            c.depth = kPallets[i].depth;
            c.width = kPallets[i].width;
            c.height = kPallets[i].height;
            c.maxweight = 2000;
            c.numavailable = 10;
            c.pallet.palletloadingmode = "Manual";
            c.pmatching.Include(0);
            e.PutContainer(i, c, settings);
        }
        e.InitStacks(0);

        Lcg r{20261216u + static_cast<uint64_t>(types)};
        std::vector<int32_t> qty(static_cast<std::size_t>(types), 0);
        std::vector<double> l(qty.size()), w(qty.size()), h(qty.size());
        for (std::size_t i = 0; i < qty.size(); ++i) {
            l[i] = r.Range(10, 50);
            w[i] = r.Range(10, 50);
            h[i] = r.Range(10, 50);
        }
        double volume = 0;
        if (largeUnits > 0) {
            qty.assign(1, largeUnits);
            l.assign(1, 5);
            w.assign(1, 5);
            h.assign(1, 5);
        }
        for (std::size_t i = 0; largeUnits == 0 && volume < 2 * 120 * 80 * 160; i = (i + 1) % qty.size()) {
            ++qty[i];
            volume += l[i] * w[i] * h[i];
        }
        for (std::size_t i = 0; i < qty.size(); ++i) {
            auto& b = *boxes.emplace_back(std::make_unique<TCLEBox>());
            // Built in place: GCC 12 warns falsely (-Wrestrict) on assigning "P" + a number at -O2.
            b.productid = std::to_string(i);
            b.productid.insert(b.productid.begin(), 'P');
            b.length = l[i];
            b.width = w[i];
            b.height = h[i];
            b.weight = largeUnits > 0 ? 0.01 : 5;
            b.ptl.productid = b.productid;
            b.ptl.quantity = qty[i];
            b.masteridix = static_cast<int32_t>(i);
            b.stackcodeix = -1;
            b.cmatching.Include(0);
            int32_t ix = -1;
            if (!e.PutBox(ix, b, "")) continue;
            // Upright, and turned on the floor.
            for (int32_t k = 1; k <= 2; ++k) {
                TXMLOrientation o;
                o.orientationnum = k;
                o.length = k == 1 ? b.length : b.width;
                o.width = k == 1 ? b.width : b.length;
                o.height = b.height;
                o.allowed = true;
                e.PutOrientation(ix, o);
            }
        }
    }

    bool SearchStarted() const {
        for (int32_t t = 0; t < threads; ++t)
            if (e.Thread(t).Started()) return true;
        return false;
    }
};

constexpr int32_t kMasks[] = {0b1, 0b11, 0b1111};

void BM_Stage(benchmark::State& state) {
    const auto types = static_cast<int32_t>(state.range(0));
    const int32_t mask = kMasks[state.range(1)];
    double feed = 0, run = 0, read = 0, release = 0, palletsPerS = 0, waitShare = 0, lcs = 0, loaded = 0;
    double searchIterations = 0, runCpuS = 0;
    for (auto _ : state) {
        auto s = std::make_unique<TStage>();
        const auto t0 = Clock::now();
        s->Feed(types, mask, 1, 20);
        const auto t1 = Clock::now();
        const double cpu0 = ProcessCpuSeconds();
        s->e.Optimize("", nullptr);
        runCpuS += ProcessCpuSeconds() - cpu0;
        const auto t2 = Clock::now();
        const int64_t waitedNs = s->e.RendezvousWaitNs();
        // The threads have ended: their counts are read without a race.
        for (int32_t t = 0; t < s->threads; ++t)
            if (s->e.Thread(t).sol != nullptr) searchIterations += static_cast<double>(s->e.Thread(t).sol->IterationsRun);
        const auto t3 = Clock::now();
        s->e.CombineThreadResults();
        const TThreadIx best = s->e.BestThreadIndex();
        int32_t n = 0;
        s->e.GetNumContainers(best, n);
        TVolatileData vd;
        TCLELoadingList out;
        s->e.GetLoad(best, vd, out);
        const auto t4 = Clock::now();
        for (const auto& load : s->e.Thread(best).resultLoads) loaded += load->frequency * load->numboxes;
        s->e.ReleaseData();
        const auto t5 = Clock::now();
        s.reset();
        feed += Ms(t0, t1);
        run += Ms(t1, t2);
        read += Ms(t3, t4);
        release += Ms(t4, t5);
        const double runS = Ms(t1, t2) / 1000;
        palletsPerS += runS > 0 ? n / runS : 0;
        const int32_t threads = std::popcount(static_cast<uint32_t>(mask));
        waitShare += runS > 0 ? 100 * 1e-9 * static_cast<double>(waitedNs) / (runS * threads) : 0;
        lcs += n;
    }
    const auto avg = benchmark::Counter::kAvgIterations;
    state.counters["feed_ms"] = benchmark::Counter(feed, avg);
    state.counters["run_ms"] = benchmark::Counter(run, avg);
    state.counters["read_ms"] = benchmark::Counter(read, avg);
    state.counters["release_ms"] = benchmark::Counter(release, avg);
    state.counters["pallets_per_s"] = benchmark::Counter(palletsPerS, avg);
    state.counters["iter_per_s"] = run > 0 ? 1000 * searchIterations / run : 0;
    state.counters["iter_per_cpu_s"] = runCpuS > 0 ? searchIterations / runCpuS : 0;
    state.counters["iters"] = benchmark::Counter(searchIterations, avg);
    state.counters["wait_pct"] = benchmark::Counter(waitShare, avg);
    state.counters["pallets"] = benchmark::Counter(lcs, avg);
    state.counters["units"] = benchmark::Counter(loaded, avg);
}

void BM_Interrupt(benchmark::State& state) {
    const auto types = static_cast<int32_t>(state.range(0));
    const int32_t mask = kMasks[state.range(1)];
    double latency = 0, worst = 0;
    for (auto _ : state) {
        auto s = std::make_unique<TStage>();
        s->Feed(types, mask, 60, 1000000);
        std::atomic<bool> returned{false};
        Clock::time_point interruptedAt{};
        std::thread interrupter([&] {
            while (!returned.load() && !s->SearchStarted()) std::this_thread::sleep_for(std::chrono::microseconds(50));
            const auto deadline = Clock::now() + std::chrono::milliseconds(100);
            while (!returned.load() && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(1));
            interruptedAt = Clock::now();
            s->e.InterruptRun();
        });
        s->e.Optimize("", nullptr);
        const auto back = Clock::now();
        returned = true;
        interrupter.join();
        const double ms = Ms(interruptedAt, back);
        latency += ms;
        worst = std::max(worst, ms);
        s.reset();
    }
    state.counters["latency_ms"] = benchmark::Counter(latency, benchmark::Counter::kAvgIterations);
    state.counters["worst_ms"] = worst;
}

// A job of many units of one box type (10,000 to 100,000 of 5 x 5 x 5, some 12,000 to a pallet),
// one thread, 5 s per pallet and 10 s for the job: the time to answer (Optimize and the result reading) and the units
// planned. The search's own polls bound it; before the long lists were ordered and merged in
// n log n it ran for minutes.
void BM_LargeJob(benchmark::State& state) {
    const auto units = static_cast<int32_t>(state.range(0));
    double answer = 0, loaded = 0;
    for (auto _ : state) {
        auto s = std::make_unique<TStage>();
        s->Feed(1, 0b1, 5, 1000000, units);
        const auto t0 = Clock::now();
        s->e.Optimize("", nullptr);
        s->e.CombineThreadResults();
        const TThreadIx best = s->e.BestThreadIndex();
        TVolatileData vd;
        TCLELoadingList out;
        s->e.GetLoad(best, vd, out);
        answer += Ms(t0, Clock::now());
        for (const auto& load : s->e.Thread(best).resultLoads) loaded += load->frequency * load->numboxes;
        s.reset();
    }
    state.counters["answer_ms"] = benchmark::Counter(answer, benchmark::Counter::kAvgIterations);
    state.counters["units"] = benchmark::Counter(loaded, benchmark::Counter::kAvgIterations);
}

}  // namespace

BENCHMARK(BM_LargeJob)->Arg(10000)->Arg(50000)->Arg(100000)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
// Arguments: box types, thread mask (0: 1, 1: 3, 2: 15).
BENCHMARK(BM_Stage)->ArgsProduct({{10, 50}, {0, 1, 2}})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Interrupt)->ArgsProduct({{10, 50}, {0, 1, 2}})->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
