// What the pallet engine's search does to a zone load between constructions, on a pallet of about
// 300 units (one box type, its first layer built, then copied to the top): the copy of the whole load into another zone
// load (CopyTo), and the copies of its first layer up to the top (DuplicateLayers); and the target
// choice of a zone (SelectBoxesForVolume) for 50 box types in ten sets; then what the loaded-container
// loop does to a finished pallet: its stability index over the same 300 units, and the gripper pick
// plan of 60 blocks. Time and heap allocations per call once the first call has grown the lists.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "alloc_count.hpp"
#include "blocks/gripper_functions.hpp"
#include "model/gripper_fixture.hpp"
#include "mpe/block_adapter.hpp"
#include "mpe/build_fixture.hpp"
#include "mpe/final_load.hpp"
#include "mpe/mpe_fixture.hpp"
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

// The whole pallet taken over by a finished load, as the search hands its best zone load on.
void BM_MpeComputeStabilityIndex(benchmark::State& state) {
    LayeredPallet p;
    TFinalLoad fl(&p.m.bd, false, p.m.c, &p.m.options, &p.m.gap, &p.m.cdata);
    fl.CopyFromZoneLoad(*p.full);
    bench::MeasureLoop(state, [&] { fl.ComputeStabilityIndex(); });
    state.SetLabel(p.Label() + ", index " + std::to_string(fl.stabilityIndex));
}
BENCHMARK(BM_MpeComputeStabilityIndex)->Unit(benchmark::kMicrosecond);

// A gripper pallet of five layers, each of twelve blocks of four box types; the plan moves and
// reorders the blocks, so each call starts from a copy of the pallet as built.
void BM_MpePlanGripperPicks(benchmark::State& state) {
    mpe::test::MpeModel m(1200, 800, 1500);
    m.fx.options.gripper = testgripper::SideFileGripper();
    m.fx.options.gripper.frontLoadDirection = 255;
    m.fx.options.gripper.conveyorDirection = 255;
    m.c->gripperLoaded = true;
    m.c->isPallet = true;
    m.c->pallet.palletloadingmode = "mcsgripper";
    TFinalLoad& built = m.MakeFinal();
    const double lengths[] = {400, 300};
    const double widths[] = {250, 150};
    tBoxInfo* boxes[2][2] = {};
    tConfigInfo* configs[2][2] = {};
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 2; ++j) {
            boxes[i][j] = &m.AddBox(lengths[i], widths[j], 200);
            configs[i][j] = &m.AddConfig(*boxes[i][j]);
        }
    m.bd.boxTypeCount = 4;
    // Per layer along the length 400, 300, 400 (1100) and across 250, 150, 250, 150 (800).
    for (int h = 0; h < 5; ++h) {
        double l = 0;
        for (int i = 0; i < 3; ++i) {
            const int li = i == 1 ? 1 : 0;
            double w = 0;
            for (int j = 0; j < 4; ++j) {
                const int wj = j % 2;
                m.AddBlockTo(built, *boxes[li][wj], *configs[li][wj], T3DCoord{l, w, h * 200.0});
                w += widths[wj];
            }
            l += lengths[li];
        }
    }
    TFinalLoad work(&m.bd, false, m.c, &m.fx.options, &m.gap, &m.fx.cdata);
    tGripperFunctions plan;
    bool ok = false;
    bench::Measure(
        state, [&] { built.CopyTo(work, false); }, [&] { PlanGripperPicks(work, plan, ok); });
    state.SetLabel(std::to_string(built.blocks.Count()) + " blocks, " + std::to_string(plan.pickupList.size()) +
                   " pickups, " + (ok ? "planned" : "not planned"));
}
BENCHMARK(BM_MpePlanGripperPicks)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
