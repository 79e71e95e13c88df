// The construction state's work in every search iteration of a 1360 x 245 x 270 truck: copying and
// resetting a load of 300 blocks and 600 footprint pieces, adding, merging and reloading spots at
// 50 and 200 spots, and choosing the lead box among 5 box types of 10,000 units. Each reports heap
// allocations per call next to the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>

#include "cle/build_load.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "alloc_count.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

using bench::Lcg;
using bench::Measure;

constexpr int kBoxTypes = 5;

// One engine thread's truck, five box types of 52 x 60 x 50 and its construction states.
struct Model : bench::TruckThread {
    explicit Model(double lengthStep = 0) {
        c->usableVolume = 1360.0 * 245 * 270;
        for (int i = 0; i < kBoxTypes; ++i) {
            auto box = std::make_unique<tBoxInfo>();
            const double l = 52 + lengthStep * i;
            box->SetDims(l, 60, 50);
            box->index = i;
            box->id = std::string(1, static_cast<char>('A' + i));
            box->remaining = 10000;
            box->configs.push_back(std::make_unique<tConfigInfo>(box.get(), l, 60, 50, false));
            tConfigInfo& cfg = *box->configs.back();
            cfg.volume = l * 60 * 50;
            cfg.weight = cfg.stackWeight = 1 + i;
            cfg.maxStack = 999999;
            cfg.maxSupportedWeight = 9999999;
            bd.activeBoxes.push_back(box.get());
            bd.boxes.push_back(std::move(box));
        }
        bd.numBoxTypes = kBoxTypes;
        bd.counts.assign(kBoxTypes, 10000);
        bd.minLength = 52;
        bd.minWidth = 60;
        bd.minHeight = 50;
        bd.maxLength = 52 + lengthStep * (kBoxTypes - 1);
        bd.maxWidth = 60;
    }

    std::unique_ptr<tBuildLoad> NewLoad() {
        auto b = std::make_unique<tBuildLoad>(0, c, tRunSettings(), &options, &gap, &cdata, &bd);
        b->space.SetFromContainer(*c, false);
        return b;
    }

    // 300 blocks, 26 along the length, 4 across, 3 high; each with an outline piece and a part
    // piece of it, the outlines resting on the one below.
    void FillLoad(tBuildLoad& b) {
        std::vector<tOverlapInfo*> below(26 * 4, nullptr);
        for (int i = 0; i < 300; ++i) {
            const int lvl = i / 104, cell = i % 104, row = cell / 4, across = cell % 4;
            tBoxInfo& box = *bd.boxes[static_cast<std::size_t>(row % kBoxTypes)];
            const tConfigInfo& cfg = *box.configs[0];
            const T3DCoord at{row * 52.0, across * 60.0, lvl * 50.0};
            auto blk = b.blocks.NewBlock(at, 52, 60, 50);
            blk->box = &box;
            blk->config = &cfg;
            blk->numdeep = blk->numwide = blk->numhigh = 1;
            blk->weight = cfg.weight;
            b.blocks.Add(std::move(blk));
            ++b.numUnits;
            b.loadedWeight += cfg.weight;
            tOverlapInfo& outline = b.AddFootprintPiece(at, 0, kNotRound, 52, 60, 50);
            outline.outline = true;
            outline.config = &cfg;
            tOverlapInfo& part = b.AddFootprintPiece(at, 0, kNotRound, 10, 60, 50);
            part.parentPiece = &outline;
            if (tOverlapInfo* under = below[static_cast<std::size_t>(cell)]) {
                outline.supportsBelow.emplace_back(under, 52.0 * 60);
                under->piecesAbove.push_back(&outline);
            }
            below[static_cast<std::size_t>(cell)] = &outline;
        }
    }
};

void BM_CopyStateTo(benchmark::State& state) {
    Model m;
    auto src = m.NewLoad();
    auto dst = m.NewLoad();
    m.FillLoad(*src);
    src->CopyStateTo(*dst, true);
    bench::MeasureLoop(state, [&] { src->CopyStateTo(*dst, true); });
    state.counters["pieces"] = static_cast<double>(dst->footprintPieces.Count());
}
BENCHMARK(BM_CopyStateTo)->Unit(benchmark::kMicrosecond);

void BM_ResetLoad(benchmark::State& state) {
    Model m;
    auto src = m.NewLoad();
    auto dst = m.NewLoad();
    m.FillLoad(*src);
    Measure(state, [&] { src->CopyStateTo(*dst, true); }, [&] { dst->ResetLoad(); });
}
BENCHMARK(BM_ResetLoad)->Unit(benchmark::kMicrosecond);

// n spots at pseudo-random corners on the floor and on the tops of a few blocks; the same every run.
void PutSpots(tBuildLoad& b, int n) {
    b.ResetLoad();
    Lcg rnd(99);
    while (b.spots.Count() < n) {
        const T3DCoord at{52.0 * rnd.Range(0, 25), 60.0 * rnd.Range(0, 3), 50.0 * rnd.Range(0, 2)};
        b.AddSpot(at, true, 52.0 * rnd.Range(1, 4), 60.0 * rnd.Range(1, 3), 270 - at.hcoord, nullptr, false, 0);
    }
}

void BM_AddSpot(benchmark::State& state) {
    Model m;
    auto b = m.NewLoad();
    const int n = static_cast<int>(state.range(0));
    PutSpots(*b, n);
    Lcg rnd(7);
    bench::MeasureLoop(state, [&] {
        // A new corner at floor level, taken out again so that the list keeps its size.
        const T3DCoord at{1.0 + rnd.Range(0, 1200), 1.0 + rnd.Range(0, 180), 0};
        tSpotInfo* s = b->AddSpot(at, false, 52, 60, 270, nullptr, false, 0);
        if (s != nullptr) b->RemoveSpot(s, true, false);
    });
}
BENCHMARK(BM_AddSpot)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_MergeSpots(benchmark::State& state) {
    Model m;
    auto b = m.NewLoad();
    const int n = static_cast<int>(state.range(0));
    Measure(state, [&] { PutSpots(*b, n); }, [&] { b->MergeSpots(); });
    state.counters["spots after"] = static_cast<double>(b->spots.Count());
}
BENCHMARK(BM_MergeSpots)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

void BM_ReloadSpots(benchmark::State& state) {
    Model m;
    auto b = m.NewLoad();
    const int n = static_cast<int>(state.range(0));
    Measure(state, [&] { PutSpots(*b, n); }, [&] { b->ReloadSpots(true); });
    state.counters["spots after"] = static_cast<double>(b->spots.Count());
}
BENCHMARK(BM_ReloadSpots)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// Argument 0: lengths within 5 % of each other, the width fills at once; 1: lengths 10 % apart and
// units too heavy for the truck, so every box type is walked and none fills.
void BM_PickLeadBox(benchmark::State& state) {
    const bool heavy = state.range(0) == 1;
    Model m(heavy ? 6.0 : 0.5);
    if (heavy)
        for (const auto& box : m.bd.boxes) box->configs[0]->weight = 30000;
    auto b = m.NewLoad();
    b->boxRemaining.assign(kBoxTypes, 10000);
    bench::MeasureLoop(state, [&] { benchmark::DoNotOptimize(b->PickLeadBox()); });
}
BENCHMARK(BM_PickLeadBox)->Arg(0)->Arg(1);

}  // namespace

BENCHMARK_MAIN();
