// The pallet engine's whole construction, Build, on four spaces: a layered pallet of one box type,
// a mixed pallet of cartons, rolls in a box container, and a truck space of cartons, the last three
// at 10 and 50 box types. Per build: time (builds per second), fit checks made and spared by the
// pre-test of the five best, and heap allocations once the first build has grown the lists. Each
// build starts from the empty load the search would hand it; the draws go on from build to build,
// so the variants differ as a zone's iterations do.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "alloc_count.hpp"
#include "mpe/build_fixture.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;
using namespace trv::mpe;
using mpe::test::tJobLine;
using mpe::test::tSpaceCase;

enum Space { kLayered = 0, kMixed = 1, kRolls = 2, kTruck = 3 };

// Box lines of n types drawn from the given size ranges, quantities so that the goods fill about
// 1.3 times the space.
std::vector<tJobLine> Lines(int32_t n, uint32_t seed, int32_t lo, int32_t hi, int32_t hlo, int32_t hhi, double space) {
    bench::Lcg rng(seed);
    std::vector<tJobLine> lines;
    for (int32_t i = 0; i < n; ++i) {
        const double l = rng.Range(lo, hi), w = rng.Range(lo, hi), h = rng.Range(hlo, hhi);
        const int32_t q = std::max(1, static_cast<int32_t>(1.3 * space / n / (l * w * h)));
        std::string id = "T";
        id += std::to_string(i);
        lines.push_back({id, q, l, w, h, static_cast<double>(rng.Range(2, 30))});
    }
    return lines;
}

tSpaceCase MakeSpace(Space s, int32_t types) {
    switch (s) {
        case kLayered:
            return {"layered", 120, 80, 150, true, true, 0, {{"A", 40, 40, 30, 30, 5}}};
        case kMixed:
            return {"mixed", 120, 80, 160, true, false, 0, Lines(types, 11, 15, 45, 10, 35, 120.0 * 80 * 160)};
        case kRolls: {
            // Rolls of one diameter family: the same two diameters, heights drawn.
            std::vector<tJobLine> lines = Lines(types, 23, 25, 35, 40, 80, 240.0 * 120 * 120);
            for (std::size_t i = 0; i < lines.size(); ++i) lines[i].length = lines[i].width = i % 2 == 0 ? 30 : 40;
            return {"rolls", 240, 120, 120, false, false, 1, lines};
        }
        case kTruck:
            return {"truck", 600, 240, 260, false, false, 0, Lines(types, 37, 30, 90, 25, 80, 600.0 * 240 * 260)};
    }
    return {};
}

void BM_MpeBuild(benchmark::State& state) {
    const auto space = static_cast<Space>(state.range(0));
    const auto types = static_cast<int32_t>(state.range(1));
    mpe::test::tMpeThread m(MakeSpace(space, types));
    tBuildLoad& L = *m.load;
    int64_t builds = 0, blocks = 0;
    bench::Measure(
        state,
        [&] {
            m.Reset();
            L.ZoneRound = 1;  // a drawn slot, as after a zone's first iteration
        },
        [&] {
            L.Build(-1);
            ++builds;
            blocks += L.blocks.Count();
        });
    state.SetItemsProcessed(state.iterations());
    const auto per = [&](double x) { return x / static_cast<double>(builds); };
    state.counters["fitchecks/build"] = per(static_cast<double>(L.FitChecksRun));
    state.counters["spared/build"] = per(static_cast<double>(L.FitChecksSaved));
    state.counters["blocks/build"] = per(static_cast<double>(blocks));
    std::string label = MakeSpace(space, types).name;
    label += ", ";
    label += std::to_string(m.bd.boxes.size());
    label += " types";
    state.SetLabel(label);
}
BENCHMARK(BM_MpeBuild)
    ->ArgNames({"space", "types"})
    ->Args({kLayered, 1})
    ->Args({kMixed, 10})
    ->Args({kMixed, 50})
    ->Args({kRolls, 10})
    ->Args({kRolls, 50})
    ->Args({kTruck, 10})
    ->Args({kTruck, 50})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
