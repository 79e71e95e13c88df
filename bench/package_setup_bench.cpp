// The package set-up of a job of many small box types with one to three units each, in two sizes:
// second argument 0, as the timed stage test draws them (a 587 x 233 x 220 container, sides of 25
// to 115); 1, as the stage benchmark's time-limit case draws them (the 1360 x 245 x 270 truck,
// sides of 24 to 57: smaller, more alike boxes, more than twice the packages).
// BM_SetUp: CreatePackages again over a list that has been made before (process CPU time).
// BM_SetUpFirstCall: the first list of a fresh box data, made in a thread of its own as an engine
// thread makes it (its memory never touched before), then the release of the model.
// BM_ToFirstPlacement: a construction from its start until its first placement is made (all it
// does before, its package list included), then it is stopped; also 2,000 truck lines, whose peak
// RSS shows what a thread's packages cost.
// Counters: packages, the list's bytes (records and kept slots), the process's peak RSS (run one
// case alone to read its own).
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "numbered_id.hpp"
#include "cle/build_load.hpp"
#include "cle/job_builder.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;
using namespace trv::cle;
using Clock = std::chrono::steady_clock;

struct SmallBoxJob : cle::test::tThreadJob {
    SmallBoxJob(int32_t types, bool truck) {
        if (truck) {
            trv::test::PutBoxContainer(options, cdata, 1360, 245, 270, 24000);
        } else {
            trv::test::PutBoxContainer(options, cdata, 587, 233, 220, 28000);
        }
        const int32_t lo = truck ? 24 : 25;
        const int32_t hi = truck ? 57 : 115;
        bench::Lcg r(20261215u + static_cast<uint32_t>(types));
        std::vector<trv::test::tJobLine> lines;
        for (int32_t i = 0; i < types; ++i) {
            const double l = r.Range(lo, hi), w = r.Range(lo, hi), h = r.Range(lo, hi);
            lines.push_back(
                {trv::bench::NumberedId('P', i), r.Range(1, 3), l, w, h, static_cast<double>(r.Range(2, 30))});
        }
        trv::test::PutBoxLines(bd, lines);
        Prepare();
    }
    void SetUp() {
        int32_t pairBonus = 0;
        tBuildLoad& b = *load;
        b.space.SetFromContainer(*c, false);
        b.space.matching.Include(0);
        CreatePackages(bd, targets, *c, b.space, false, false, false, pairBonus);
    }
};

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

void ListCounters(benchmark::State& state, const tBData& bd) {
    double bytes = 0;
    for (const tPackageInfo* p : bd.packages) {
        bytes += static_cast<double>(sizeof(tPackageInfo) + p->StoredSlots().size() * sizeof(tBoxinpack));
    }
    state.counters["packages"] = static_cast<double>(bd.packages.size());
    state.counters["listMB"] = bytes / 1048576.0;
    state.counters["record_B"] = static_cast<double>(sizeof(tPackageInfo));
    state.counters["peakRSS_MB"] = PeakRssMb();
}

void BM_SetUp(benchmark::State& state) {
    SmallBoxJob job(static_cast<int32_t>(state.range(0)), state.range(1) != 0);
    job.SetUp();
    for (auto _ : state) {
        job.SetUp();
        benchmark::DoNotOptimize(job.bd.packages.size());
    }
    ListCounters(state, job.bd);
}
BENCHMARK(BM_SetUp)
    ->ArgsProduct({{100, 300, 1000}, {0, 1}})
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

void BM_SetUpFirstCall(benchmark::State& state) {
    const auto types = static_cast<int32_t>(state.range(0));
    double create = 0;
    double release = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto job = std::make_unique<SmallBoxJob>(types, state.range(1) != 0);
        state.ResumeTiming();
        std::thread thread([&] {
            const auto t0 = Clock::now();
            job->SetUp();
            const auto t1 = Clock::now();
            state.PauseTiming();
            ListCounters(state, job->bd);
            state.ResumeTiming();
            const auto t2 = Clock::now();
            job.reset();
            const auto t3 = Clock::now();
            create += std::chrono::duration<double, std::milli>(t1 - t0).count();
            release += std::chrono::duration<double, std::milli>(t3 - t2).count();
        });
        thread.join();
    }
    state.counters["create_ms"] = benchmark::Counter(create, benchmark::Counter::kAvgIterations);
    state.counters["release_ms"] = benchmark::Counter(release, benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SetUpFirstCall)
    ->ArgsProduct({{100, 300, 1000}, {0, 1}})
    ->Iterations(3)
    ->MeasureProcessCPUTime()
    ->Unit(benchmark::kMillisecond);

// First the construction's own first run (its memory first touched), then later ones.
void BM_ToFirstPlacement(benchmark::State& state) {
    SmallBoxJob job(static_cast<int32_t>(state.range(0)), state.range(1) != 0);
    tBuildLoad& b = *job.load;
    double first = 0;
    double later = 0;
    int64_t runs = 0;
    Clock::time_point t0;
    bool placed = false;
    b.stepHook = [&](tBuildStep step) {
        if (step != tBuildStep::place || placed) return;
        placed = true;
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
        (runs == 0 ? first : later) += ms;
        b.SetDeadline(0);  // long past: the construction ends at its next poll
    };
    for (auto _ : state) {
        state.PauseTiming();
        job.Reset();
        placed = false;
        state.ResumeTiming();
        t0 = Clock::now();
        b.deadlineMs = TStopPoll::kNoDeadline;
        b.Build(-1);
        ++runs;
    }
    state.counters["first_ms"] = first;
    state.counters["later_ms"] = runs > 1 ? later / static_cast<double>(runs - 1) : 0;
    ListCounters(state, job.bd);
}
BENCHMARK(BM_ToFirstPlacement)
    ->ArgsProduct({{100, 300, 1000}, {0, 1}})
    ->Args({2000, 1})
    ->Iterations(4)
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
