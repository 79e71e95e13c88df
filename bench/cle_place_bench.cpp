// The builder's per-candidate and per-placement work on a 20-ft container holding 100, 200 and 300
// placed blocks: scoring a candidate, the two admission tests, placing a package with the spot
// repair (with and without supported-weight bookkeeping) and making the spots again; and the plain
// greedy fill of the container from empty. Each reports heap allocations per call next to the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "cle/fill_driver.hpp"
#include "alloc_count.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

using bench::Measure;
using bench::MeasureLoop;

// A 20-ft job whose first box type (50 x 30 x 30) fills the grid; n of its units placed.
std::vector<drive::tLine> GridJob() {
    return {{"A", 600, 50, 30, 30, 8}, {"B", 60, 80, 60, 50, 20}, {"C", 20, 120, 80, 60, 35}};
}

struct Seeded {
    drive::tFillJob job{GridJob()};
    tPackageInfo* other = nullptr;  // a unit of the second box type, tried and placed

    explicit Seeded(int32_t n) {
        job.SeedGrid(n);
        other = job.SingleUnit(1);
    }
};

void BM_ScoreCandidate(benchmark::State& state) {
    Seeded s(static_cast<int32_t>(state.range(0)));
    tBuildLoad& b = *s.job.load;
    int64_t calls = 0;
    MeasureLoop(state, [&] {
        for (int32_t i = 0; i < b.spots.Count(); ++i) {
            const tSpotInfo& spot = *b.spots[i];
            b.PositionAtSpot(*s.other, spot, b.candidateSpace);
            benchmark::DoNotOptimize(b.ScoreCandidate(*s.other, spot, b.candidateSpace, false));
            ++calls;
        }
    });
    state.SetItemsProcessed(calls);
    state.counters["spots"] = b.spots.Count();
}

void BM_Admission(benchmark::State& state) {
    Seeded s(static_cast<int32_t>(state.range(0)));
    tBuildLoad& b = *s.job.load;
    int64_t calls = 0;
    MeasureLoop(state, [&] {
        for (int32_t i = 0; i < b.spots.Count(); ++i) {
            benchmark::DoNotOptimize(b.PackageUnusable(*s.other));
            benchmark::DoNotOptimize(b.PackageRefused(*s.other, b.spots[i]->crd));
            ++calls;
        }
    });
    state.SetItemsProcessed(calls);
}

void BM_PlaceWithSpotRepair(benchmark::State& state) {
    Seeded s(static_cast<int32_t>(state.range(0)));
    s.job.bd.heavyStackRisk = state.range(1) != 0;
    tBuildLoad& seeded = *s.job.load;
    tBuildLoad b(0, s.job.c, tRunSettings(), &s.job.options, &s.job.gap, &s.job.cdata, &s.job.bd);
    tPackageInfo& p = *s.other;
    Measure(
        state,
        [&] {
            // A copy carries no spots: the load's own are made again.
            seeded.CopyStateTo(b, true);
            b.InitialSpots();
        },
        [&] {
            // Where the builder would put it: the last spot, at its corner.
            const int32_t ix = b.spots.Count() - 1;
            const T3DCoord corner = b.spots[ix]->crd;
            T3DCoord at = corner;
            b.PlacePackage(p, at, false, corner);
            b.DeleteSpot(ix, true);
            b.RemoveSpotsAt(corner);
            b.NewSpotsAfterBlock(*b.blocks.Last());
            b.AddSpotsAtPackage(p, at, corner, false, false);
        });
    state.SetItemsProcessed(state.iterations());
}

void BM_RecreateSpots(benchmark::State& state) {
    Seeded s(static_cast<int32_t>(state.range(0)));
    tBuildLoad& b = *s.job.load;
    Measure(
        state,
        [&] {
            while (b.spots.Count() > 0) b.DeleteSpot(b.spots.Count() - 1, true);
            while (b.parkedSpots.Count() > 0) b.RemoveSpot(b.parkedSpots.Last(), true, false);
        },
        [&] { b.RecreateSpots(false); });
    state.SetItemsProcessed(state.iterations());
    state.counters["spots"] = b.spots.Count();
}

// The greedy fill of the mixed 20-ft job from an empty load; rates per second of fill time.
void BM_DriverFill(benchmark::State& state) {
    // One job started again before each fill: a started job fills as it did the first time.
    const auto job = std::make_unique<drive::tFillJob>();
    drive::tFillJob::tFillStats last;
    Measure(state, [&] { job->Start(); }, [&] { last = job->Fill(); });
    // Every fill is the same (same walk), so the last one stands for each iteration.
    const auto n = static_cast<double>(state.iterations());
    state.counters["placements/s"] = benchmark::Counter(n * last.placements, benchmark::Counter::kIsRate);
    state.counters["checked/s"] = benchmark::Counter(n * static_cast<double>(last.checked), benchmark::Counter::kIsRate);
    state.counters["checked"] = static_cast<double>(last.checked);
    state.counters["placements"] = last.placements;
    state.counters["utilisation"] = job->load->loadedVolume / job->c->VolumeCapacity();
}

BENCHMARK(BM_ScoreCandidate)->Arg(100)->Arg(200)->Arg(300);
BENCHMARK(BM_Admission)->Arg(100)->Arg(200)->Arg(300);
BENCHMARK(BM_PlaceWithSpotRepair)->Args({100, 0})->Args({200, 0})->Args({300, 0})->Args({100, 1})->Args({200, 1})->Args({300, 1});
BENCHMARK(BM_RecreateSpots)->Arg(100)->Arg(200)->Arg(300);
BENCHMARK(BM_DriverFill);

}  // namespace

BENCHMARK_MAIN();
