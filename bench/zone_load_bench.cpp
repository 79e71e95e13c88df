// The search's per-iteration work on its candidate loads and finished containers: copying a zone
// load of 1,000 units in the 1360 x 245 x 270 truck (four copies per call), choosing targets for 50
// box types in set groups, the worst case of the flexible-dimension draw (every one of its tries
// fails), and the stability index of a 300-unit pallet. Each reports heap allocations per call.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "cle/final_load.hpp"
#include "cle/zone_load.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "alloc_count.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

struct Model : bench::TruckThread {
    explicit Model(int32_t boxTypes) {
        c->usableVolume = 1360.0 * 245 * 270;
        for (int32_t i = 0; i < boxTypes; ++i) {
            auto box = std::make_unique<tBoxInfo>();
            box->SetDims(40, 30, 25);
            box->index = i;
            box->id = std::to_string(i);
            box->remaining = 12 + 6 * (i % 3);
            box->unitVolume = 40.0 * 30 * 25;
            box->configs.push_back(std::make_unique<tConfigInfo>(box.get(), 40, 30, 25, false));
            tConfigInfo& cfg = *box->configs.back();
            cfg.volume = cfg.effVolume = 40.0 * 30 * 25;
            cfg.weight = 2;
            bd.activeBoxes.push_back(box.get());
            bd.boxes.push_back(std::move(box));
        }
        bd.numBoxTypes = boxTypes;
        bd.counts.assign(static_cast<std::size_t>(boxTypes), 0);
    }
    std::unique_ptr<tZoneLoad> NewLoad() {
        auto z = std::make_unique<tZoneLoad>(0, c, tRunSettings(), &options, &gap, &cdata, &bd);
        z->space.SetFromContainer(*c, false);
        return z;
    }
};

// 200 blocks of 5 units (5 deep), 34 x 8 cells on the floor.
void FillTruck(Model& m, tZoneLoad& z) {
    for (int i = 0; i < 200; ++i) {
        tBoxInfo& box = *m.bd.boxes[static_cast<std::size_t>(i % m.bd.boxes.size())];
        const T3DCoord at{(i / 8) * 40.0 * 5 / 5, (i % 8) * 30.0, 0};
        auto blk = z.blocks.NewBlock(at, 40, 30, 125);
        blk->box = &box;
        blk->config = box.configs[0].get();
        blk->numdeep = 1;
        blk->numwide = 1;
        blk->numhigh = 5;
        blk->weight = 10;
        z.blocks.Add(std::move(blk));
        z.numUnits += 5;
    }
}

void BM_ZoneLoadCopyTo(benchmark::State& state) {
    Model m(5);
    auto src = m.NewLoad();
    std::unique_ptr<tZoneLoad> dst[4] = {m.NewLoad(), m.NewLoad(), m.NewLoad(), m.NewLoad()};
    FillTruck(m, *src);
    for (auto& d : dst) src->CopyTo(*d, true);  // the targets' lists grow once
    bench::MeasureLoop(state, [&] {
        for (auto& d : dst) src->CopyTo(*d, true);
    });
    state.counters["units"] = src->numUnits;
}
BENCHMARK(BM_ZoneLoadCopyTo)->Unit(benchmark::kMicrosecond);

// 50 box types in 10 set groups of 5, one batch per group.
void BM_SelectBoxesForVolume(benchmark::State& state) {
    Model m(50);
    m.options.treatgroupsassets = true;
    for (int32_t g = 0; g < 10; ++g) {
        m.bd.groups.push_back(std::make_unique<tGroupInfo>());
        m.bd.groups.back()->index = g + 1;
        m.bd.groups.back()->sequence = g + 1;
        m.bd.groups.back()->treatAsSet = true;
        m.bd.batches.push_back(std::make_unique<tBatchInfo>());
        m.bd.batches.back()->sequence = g + 1;
    }
    for (int32_t i = 0; i < 50; ++i) m.bd.boxes[static_cast<std::size_t>(i)]->group = m.bd.groups[static_cast<std::size_t>(i / 5)].get();
    auto z = m.NewLoad();
    const bool keepTogether = state.range(0) != 0;
    m.c->settings.keepitemsinonecontainer = keepTogether;
    bench::MeasureLoop(state, [&] {
        for (std::size_t i = 0; i < 50; ++i) z->boxTarget[i] = z->boxRemaining[i] = m.bd.boxes[i]->remaining;
        z->SelectBoxesForVolume(0.3e6);
    });
}
BENCHMARK(BM_SelectBoxesForVolume)->Arg(0)->Arg(1)->ArgNames({"keepTogether"})->Unit(benchmark::kMicrosecond);

void BM_DrawFlexibleDimsWorstCase(benchmark::State& state) {
    Model m(5);
    TXMLFlexidims& fd = m.c->flexiDims;
    fd.flexibledims = true;
    fd.minlength = fd.minwidth = fd.minheight = 100;
    fd.maxlength = 1200;
    fd.maxwidth = 800;
    fd.maxheight = 900;
    auto z = m.NewLoad();
    auto best = m.NewLoad();
    best->loadedVolume = 1.0e12;  // no draw reaches it: all 50,001 tries run
    z->searchCount1 = 50;
    bench::MeasureLoop(state, [&] { z->DrawFlexibleDims(*best); });
}
BENCHMARK(BM_DrawFlexibleDimsWorstCase)->Unit(benchmark::kMicrosecond);

// 300 single units on a 1200 x 800 pallet: 5 layers of 10 x 6.
void BM_ComputeStabilityIndex(benchmark::State& state) {
    Model m(1);
    m.c->isPallet = true;
    m.c->SetDims(1200, 800, 1500);
    tBoxInfo& box = *m.bd.boxes[0];
    tConfigInfo& cfg = *box.configs[0];
    cfg.SetDims(120, 133.3, 150);
    TFinalLoad fl(&m.bd, false, m.c, &m.options, &m.gap, &m.cdata);
    for (int i = 0; i < 300; ++i) {
        const int lvl = i / 60, cell = i % 60;
        auto blk = fl.blocks.NewBlock(T3DCoord{(cell / 6) * 120.0, (cell % 6) * 133.3, lvl * 150.0}, 120, 133.3, 150);
        blk->box = &box;
        blk->config = &cfg;
        blk->numdeep = blk->numwide = blk->numhigh = 1;
        fl.blocks.Add(std::move(blk));
    }
    bench::MeasureLoop(state, [&] { fl.ComputeStabilityIndex(); });
    state.counters["index"] = fl.stabilityindex;
}
BENCHMARK(BM_ComputeStabilityIndex)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
