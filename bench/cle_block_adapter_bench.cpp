// The block adapter on the paths a layered search takes every iteration: spreading and improving
// the current layer, duplicating the last layer up to the pallet's height, and one block in /
// block out round trip with the conveyor sort at 500 blocks.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>

#include "blocks/block_move_functions.hpp"
#include "cle/block_adapter.hpp"
#include "cle/zone_load.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

// One engine thread's 120 x 80 pallet (height 200) and one box type whose units tile a layer in a
// grid of nl x nw.
struct PalletThread {
    TXMLOptInfo options;
    TCData cdata{options};
    tGData gap;
    tBData bd{&options, &gap};
    TContainerInfo* c = nullptr;
    tBoxInfo* box = nullptr;
    tConfigInfo* cfg = nullptr;
    int nl = 0;
    int nw = 0;

    explicit PalletThread(int perLayer) {
        TXMLContainer x;
        x.depth = 120;
        x.width = 80;
        x.height = 200;
        x.typeindex = 4;
        x.containertype = "Pallet";
        x.numavailable = 1;
        x.maxweight = 99999;
        cdata.containers.emplace_back(options);
        cdata.containers.back().PutContainer(0, x);
        cdata.containers.back().PutContainerSettings(0, TXMLSettings());
        c = &cdata.containers.back();
        c->isPallet = true;
        c->savedLength = 120;
        c->savedWidth = 80;
        c->savedHeight = 200;
        c->volumeCapacity = c->cappedVolume = 120.0 * 80 * 200;
        c->weightCapacity = 99999;
        c->pallet.spreadblocks = true;
        c->spreadGapL = c->spreadGapW = 5;
        c->robotMaxRelHeight = 9999999.0;
        // A grid as square as the count allows: 4 = 2 x 2, 10 = 5 x 2, 20 = 5 x 4, 40 = 10 x 4.
        nw = perLayer >= 20 ? 4 : 2;
        nl = perLayer / nw;
        const double l = 120.0 / nl - 2;
        const double w = 80.0 / nw - 2;
        auto b = std::make_unique<tBoxInfo>();
        b->SetDims(l, w, 10);
        b->index = 0;
        b->id.assign(1, 'A');  // not = "A": GCC 12 warns falsely (-Wrestrict) on the inlined copy
        b->numItems = 1;
        b->topLength = l;
        b->topWidth = w;
        b->remaining = 100000;
        b->configs.push_back(std::make_unique<tConfigInfo>(b.get(), l, w, 10, false));
        cfg = b->configs.back().get();
        cfg->volume = l * w * 10;
        cfg->weight = 1;
        cfg->maxStack = 999999;
        cfg->maxSupportedWeight = 99999;
        box = b.get();
        bd.boxes.push_back(std::move(b));
        bd.numBoxTypes = bd.boxTypeCount = 1;
        bd.minLengthAtPrep = l;
        bd.minWidthAtPrep = w;
    }

    // A zone load holding one layer of the grid, packed to the back-left corner.
    std::unique_ptr<tZoneLoad> LayerLoad() {
        auto z = std::make_unique<tZoneLoad>(0, c, tRunSettings(), &options, &gap, &cdata, &bd);
        z->layerMode = true;
        z->layerNo = 1;
        z->boxRemaining[0] = 100000;
        for (int i = 0; i < nl; ++i)
            for (int j = 0; j < nw; ++j) {
                auto b = z->blocks.NewBlock(T3DCoord{i * cfg->length, j * cfg->width, 0}, cfg->length, cfg->width, 10);
                b->box = box;
                b->config = cfg;
                b->numdeep = b->numwide = b->numhigh = 1;
                b->weight = 1;
                b->layer = 1;
                b->extraHigh = 999;
                z->loadedWeight += 1;
                z->loadedVolume += cfg->volume;
                ++z->numUnits;
                z->blocks.Add(std::move(b));
            }
        z->ComputeUsedExtents();
        return z;
    }
};

void BM_SpreadAndImproveLayer(benchmark::State& state) {
    PalletThread m(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        state.PauseTiming();
        auto load = m.LayerLoad();
        state.ResumeTiming();
        SpreadAndImproveLayer(*load);
        benchmark::DoNotOptimize(load->blocks.Count());
    }
}
BENCHMARK(BM_SpreadAndImproveLayer)->Arg(4)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

void BM_DuplicateLayers(benchmark::State& state) {
    PalletThread m(static_cast<int>(state.range(0)));
    int64_t layers = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto load = m.LayerLoad();
        state.ResumeTiming();
        load->DuplicateLayers(200);
        layers += load->layerNo;
        benchmark::DoNotOptimize(load->blocks.Count());
    }
    state.counters["layers"] = benchmark::Counter(static_cast<double>(layers) / static_cast<double>(state.iterations()));
}
BENCHMARK(BM_DuplicateLayers)->Arg(4)->Arg(10)->Arg(20)->Arg(40)->Unit(benchmark::kMicrosecond);

// 500 blocks in and out; reversed: the step handed the list back in the opposite order, so the
// conveyor sort has to move every block.
void BM_BlockRoundTrip500(benchmark::State& state) {
    const bool reversed = state.range(0) != 0;
    PalletThread m(40);
    auto load = m.LayerLoad();
    while (load->blocks.Count() < 500) {
        const tBlockInfo& src = *load->blocks[load->blocks.Count() % 40];
        auto b = load->blocks.NewBlock(src.crd, src.length, src.width, src.height);
        b->Assign(src);
        b->crd.hcoord = 10.0 * (load->blocks.Count() / 40);
        load->blocks.Add(std::move(b));
    }
    TBlockMoveFunctions list;
    for (auto _ : state) {
        LoadBlocksToBlockList(*load, list, false);
        if (reversed) std::reverse(list.blockList.begin(), list.blockList.end());
        BlockListToLoadBlocks(*load, list);
        benchmark::DoNotOptimize(load->blocks[0]);
    }
}
BENCHMARK(BM_BlockRoundTrip500)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
