// What every candidate of the construction asks of the placed goods, on seeded loads of 100, 200
// and 300 placed blocks in a 1203 x 235 x 239 (40-ft) container, and on one of 100 lying rolls:
// the overlap resolver on overlapping and free candidates, the supported extents, the load on the
// supports with weight limits on, and the weight bookkeeping of one placement. Each reports heap
// allocations per call next to the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "cle/build_load.hpp"
#include "cle/overlap_check.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/package_info.hpp"
#include "alloc_count.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

using bench::AddCellBox;
using bench::Lcg;
using bench::MeasureLoop;

constexpr int kBoxTypes = 4;
constexpr double kCellL = 60;
constexpr double kCellW = 58.75;  // four across 235
constexpr int kRows = 20;         // 1200 along the length

struct Container40 {
    TXMLOptInfo options;
    TCData cdata{options};
    tGData gap;
    tBData bd{&options, &gap};
    TContainerInfo* c = nullptr;
    std::vector<std::unique_ptr<tPackageInfo>> packages;
    std::unique_ptr<tBuildLoad> load;
    std::unique_ptr<tOverlapCheck> check;
    std::vector<T3DCoord> overlapping, free, onTop;

    Container40(int blocks, bool rolls) {
        bench::PutClosedContainer(options, cdata, 1203, 235, 239, 26000);
        c = &cdata.containers.back();
        c->volumeCapacity = c->cappedVolume = 1203.0 * 235 * 239;

        for (int i = 0; i < kBoxTypes; ++i) {
            const double h = rolls ? kCellW : 40 + 10 * i;
            tConfigInfo& cfg = AddCellBox(bd, packages, i, kCellL, kCellW, h, 20 + 5 * i, rolls);
            cfg.maxSupportedWeight = 400;
            packages.back()->supportedWeight = 400;
        }
        bd.numBoxTypes = kBoxTypes;
        bd.counts.assign(kBoxTypes, 1000);
        bd.heavyStackRisk = true;
        bd.onlyRolls = bd.hasRolls = rolls;
        load = std::make_unique<tBuildLoad>(0, c, tRunSettings(), &options, &gap, &cdata, &bd);
        load->space.SetFromContainer(*c, false);
        check = std::make_unique<tOverlapCheck>(*load);
        load->SetOverlapCheck(check.get());

        // Columns filled level by level from the back; the box type of each block is drawn.
        Lcg rng(20 + static_cast<uint32_t>(blocks));
        std::vector<double> top(kRows * 4, 0.0);
        for (int i = 0; i < blocks; ++i) {
            const int cell = i % (kRows * 4);
            const int row = cell / 4, across = cell % 4;
            tBoxInfo& box = *bd.boxes[static_cast<std::size_t>(rng.Range(0, kBoxTypes - 1))];
            const tConfigInfo& cfg = *box.configs[0];
            const T3DCoord at{row * kCellL, across * kCellW, top[static_cast<std::size_t>(cell)]};
            auto blk = load->blocks.NewBlock(at, kCellL, kCellW, cfg.height);
            blk->box = &box;
            blk->config = &cfg;
            blk->numdeep = blk->numwide = blk->numhigh = 1;
            blk->weight = cfg.weight;
            load->AddPiecesForBlock(*blk);
            load->blocks.Add(std::move(blk));
            top[static_cast<std::size_t>(cell)] += cfg.height;
        }
        load->PropagateSupportLimits();
        for (int k = 0; k < 64; ++k) {
            const int cell = rng.Range(0, kRows * 4 - 1);
            const double l = (cell / 4) * kCellL, w = (cell % 4) * kCellW, h = top[static_cast<std::size_t>(cell)];
            onTop.push_back(T3DCoord{l, w, h});
            overlapping.push_back(T3DCoord{l + 10, w, h > 0 ? h - 15 : 0});
            free.push_back(T3DCoord{l, w, h});
        }
    }
};

// Arguments: placed blocks; the load of rolls when the second is 1.
void Args(benchmark::internal::Benchmark* b) {
    b->Args({100, 0})->Args({200, 0})->Args({300, 0})->Args({100, 1});
}

template <class Query>
void RunQuery(benchmark::State& state, Query query) {
    Container40 m(static_cast<int>(state.range(0)), state.range(1) == 1);
    std::size_t k = 0;
    MeasureLoop(state, [&] {
        query(m, k % m.onTop.size());
        ++k;
    });
    state.SetItemsProcessed(state.iterations());
}

void BM_FindShiftOverlapping(benchmark::State& state) {
    RunQuery(state, [](Container40& m, std::size_t i) {
        tShift s;
        bool moved = false;
        benchmark::DoNotOptimize(m.check->FindShift(*m.packages[i % kBoxTypes], m.overlapping[i], s, moved));
    });
}
BENCHMARK(BM_FindShiftOverlapping)->Apply(Args);

void BM_FindShiftFree(benchmark::State& state) {
    RunQuery(state, [](Container40& m, std::size_t i) {
        tShift s;
        bool moved = false;
        benchmark::DoNotOptimize(m.check->FindShift(*m.packages[i % kBoxTypes], m.free[i], s, moved));
    });
}
BENCHMARK(BM_FindShiftFree)->Apply(Args);

void BM_SupportExtents(benchmark::State& state) {
    RunQuery(state, [](Container40& m, std::size_t i) {
        const T3DCoord& a = m.onTop[i];
        const T3DCoord end{a.lcoord + kCellL, a.wcoord + kCellW, a.hcoord + 50};
        benchmark::DoNotOptimize(m.load->SupportExtents(a, end, true, true, 0));
    });
}
BENCHMARK(BM_SupportExtents)->Apply(Args);

void BM_SupportWeightOk(benchmark::State& state) {
    RunQuery(state, [](Container40& m, std::size_t i) {
        benchmark::DoNotOptimize(m.load->SupportWeightOk(*m.packages[i % kBoxTypes], m.onTop[i]));
    });
}
BENCHMARK(BM_SupportWeightOk)->Apply(Args);

// The budgets only fall while this runs; the work per placement stays the same.
void BM_WeightBookkeeping(benchmark::State& state) {
    RunQuery(state, [](Container40& m, std::size_t i) {
        m.load->DistributePackageWeight(*m.packages[i % kBoxTypes], m.onTop[i]);
        m.load->PropagateSupportLimits();
    });
}
BENCHMARK(BM_WeightBookkeeping)->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
