// What the pallet engine's search does to a zone load between constructions, on a pallet of about
// 300 units (one box type, its first layer built, then copied to the top): the copy of the whole load into another zone
// load (CopyTo), and the copies of its first layer up to the top (DuplicateLayers); and the target
// choice of a zone (SelectBoxesForVolume) for 50 box types in ten sets. Time and heap allocations
// per call once the first call has grown the lists.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alloc_count.hpp"
#include "mpe/build_fixture.hpp"
#include "mpe/zone_load.hpp"

namespace {

using namespace trv;
using namespace trv::mpe;
using mpe::test::tJobLine;
using mpe::test::tSpaceCase;

// The pallet and three zone loads over it: the first layer as built, the whole pallet (that layer
// copied to the top), and a load to copy into.
struct LayeredPallet {
    mpe::test::tMpeThread m{tSpaceCase{"layers", 120, 80, 160, true, true, 0, {{"A", 312, 24, 16, 10, 5}}}};
    std::unique_ptr<tZoneLoad> layer = NewLoad(), full = NewLoad(), work = NewLoad();
    int32_t code = -1;  // DuplicateLayers' answer on the pallet

    LayeredPallet() {
        m.Reset();
        tZoneLoad& z = m.Zone();
        z.ZoneRound = 0;
        z.LoadSpace.height = 10;  // one layer
        z.Build(-1);
        z.CopyTo(*layer, true);
        z.CopyTo(*full, true);
        code = full->DuplicateLayers(9999999.0);
    }
    std::unique_ptr<tZoneLoad> NewLoad() {
        return std::make_unique<tZoneLoad>(0, m.c, BuildOptions(), &m.options, &m.gap, &m.cdata, &m.bd);
    }
    std::string Label() const {
        return std::to_string(layer->numboxes) + " in the layer, " + std::to_string(full->numboxes) + " units, " +
               std::to_string(full->blocks.Count()) + " blocks, code " + std::to_string(code);
    }
};

void BM_MpeZoneCopyTo(benchmark::State& state) {
    LayeredPallet p;
    bench::MeasureLoop(state, [&] { p.full->CopyTo(*p.work, true); });
    state.SetLabel(p.Label());
}
BENCHMARK(BM_MpeZoneCopyTo)->Unit(benchmark::kMicrosecond);

void BM_MpeDuplicateLayers(benchmark::State& state) {
    LayeredPallet p;
    int32_t code = 0;
    bench::Measure(
        state, [&] { p.layer->CopyTo(*p.work, true); }, [&] { code = p.work->DuplicateLayers(9999999.0); });
    benchmark::DoNotOptimize(code);
    state.SetLabel(p.Label());
}
BENCHMARK(BM_MpeDuplicateLayers)->Unit(benchmark::kMicrosecond);

// 50 box types in ten sets of five; quantities 4 and 6 in turn, so a set's divisor is found over
// its box types. Targets for a quarter of the goods' volume, from full targets every call.
void BM_MpeSelectBoxesForVolume(benchmark::State& state) {
    std::vector<tJobLine> lines;
    for (int32_t i = 0; i < 50; ++i) {
        std::string id = "S";
        id += std::to_string(i);
        lines.push_back({id, i % 2 == 0 ? 4 : 6, 20.0 + i % 7 * 4, 15.0 + i % 5 * 3, 10.0 + i % 3 * 5, 4, 1, i / 5 + 1});
    }
    mpe::test::tMpeThread m(tSpaceCase{"sets", 120, 80, 160, true, false, 0, lines});
    m.options.treatgroupsassets = true;
    m.Reset();
    tZoneLoad& z = m.Zone();
    double goods = 0;
    for (const auto& b : m.bd.boxes) goods += b->UnitVolume() * m.targets[static_cast<std::size_t>(b->index)];
    bench::Measure(
        state,
        [&] {
            z.TargetCount = m.targets;
            z.Remaining = m.targets;
        },
        [&] { z.SelectBoxesForVolume(0.25 * goods); });
    int32_t chosen = 0;
    for (const int32_t t : z.TargetCount) chosen += t;
    state.SetLabel(std::to_string(m.bd.groups.size()) + " sets, " + std::to_string(chosen) + " units chosen");
}
BENCHMARK(BM_MpeSelectBoxesForVolume)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
