// What the pallet engine's construction asks of the placed goods for every candidate, on seeded
// loads of 50, 200 and 800 footprint pieces in a 1203 x 235 x 239 container: plain boxes in
// columns, boxes with corner-post tops (an outline and four posts each) and lying rolls. The
// overlap check alone and the whole fit check, per call with the heap allocations per call.
#include <benchmark/benchmark.h>

#if __has_include("mpe_pieces_bench.hpp")
#include "mpe_pieces_bench.hpp"
#endif

#include <cstdint>
#include <memory>
#include <vector>

#include "model/opt_info.hpp"
#include "mpe/block_info.hpp"
#include "mpe/build_load.hpp"
#include "mpe/overlap_check.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/package_info.hpp"
#include "alloc_count.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;
using namespace trv::mpe;

using bench::AddCellBox;
using bench::Lcg;
using bench::MeasureLoop;

constexpr int kBoxTypes = 4;
constexpr double kCellL = 30;
// 235 / 8 is exact in binary, as are its multiples, so neighbouring columns share the same face
// coordinate and rounding creates no sliver of overlap between them.
constexpr double kCellW = 29.375;  // eight across 235
constexpr int kAcross = 8;
constexpr int kRows = 40;  // 1200 along the length
constexpr int kCells = kRows * kAcross;

// The values travel as plain integers through the benchmark arguments and also enter the random
// seed, so renumbering them changes the generated loads as well as the printed names.
enum Kind { kBoxes = 0, kPosts = 1, kRolls = 2 };

// One loaded container and the spots to query on it. Declaration order matters: bd and load are
// constructed from the addresses of members above them, and check from load, so reverse
// destruction ends check first, then load, then the data they were given. Keep the object in place
// for the same reason.
struct PalletLoad {
    TXMLOptInfo options;
    TCData cdata{options};
    tGData gap;
    tBData bd{&options, &gap};
    TContainerInfo* c = nullptr;
    std::vector<std::unique_ptr<tPackageInfo>> packages;
    std::unique_ptr<tBuildLoad> load;
    std::unique_ptr<tOverlapCheck> check;
    std::vector<T3DCoord> overlapping, free;

    PalletLoad(int pieces, Kind kind) {
        bench::PutClosedContainer(options, cdata, 1203, 235, 239, 26000);
        c = &cdata.containers.back();
        c->volumeCapacity = c->cappedVolume = 1203.0 * 235 * 239;
        // A lying roll is as high as it is wide, 29.375, so its cross-section is square and the
        // four types differ in no dimension; boxes are 20, 25, 30 and 35 high.
        const bool rolls = kind == kRolls;
        for (int i = 0; i < kBoxTypes; ++i) {
            const double h = rolls ? kCellW : 20 + 5 * i;
            AddCellBox(bd, packages, i, kCellL, kCellW, h, 20 + 5 * i, rolls);
            packages.back()->volume = kCellL * kCellW * h;
        }
        bd.numBoxTypes = kBoxTypes;
        bd.counts.assign(kBoxTypes, 1000);
        bd.onlyRolls = bd.hasRolls = rolls;
        bd.minLength = bd.minLengthAtPrep = kCellL;
        bd.minWidth = bd.minWidthAtPrep = kCellW;
        bd.minHeight = 20;
        load = std::make_unique<tBuildLoad>(0, c, BuildOptions(), &options, &gap, &cdata, &bd);
        load->LoadSpace.SetFromContainer(*c, false);
        load->LoadSpace.stackLimit = 999999;
        check = std::make_unique<tOverlapCheck>(*load);
        // Only a raw pointer is handed over; the unique_ptr in this struct stays the owner.
        load->SetOverlapCheck(check.get());

        // Columns filled level by level from the back; the box type of each unit is drawn.
        Lcg rng(20 + static_cast<uint32_t>(pieces) + 7 * static_cast<uint32_t>(kind));
        // Current height of each column, indexed by cell. It gives the next unit its base and
        // later the query spots their height.
        std::vector<double> top(kCells, 0.0);
        // A corner-post unit makes five pieces, so the piece count stays comparable between kinds:
        // 800 pieces are 160 such units, all on the floor, but 800 boxes, which fill two levels of
        // 320 cells and half of a third.
        const int perBlock = kind == kPosts ? 5 : 1;
        for (int i = 0; i < pieces / perBlock; ++i) {
            const int cell = i % kCells;
            // The integer division picks the row along the length, the remainder the place across:
            // cell 19 is row 2, place 3, so l = 60 and w = 88.125.
            const double l = (cell / kAcross) * kCellL, w = (cell % kAcross) * kCellW;
            const double h = top[static_cast<std::size_t>(cell)];
            const tConfigInfo& cfg = *bd.boxes[static_cast<std::size_t>(rng.Range(0, kBoxTypes - 1))]->configs[0];
            const uint8_t round = rolls ? static_cast<uint8_t>(diBackFront) : kNotRound;
            tOverlapInfo* whole = load->AddFootprintPiece(T3DCoord{l, w, h}, 0, round, kCellL, kCellW, cfg.height);
            whole->config = &cfg;
            whole->stackid = cfg.stackId;
            whole->weightBudget = 9999999.0;
            auto blk = std::make_unique<tBlockInfo>(T3DCoord{l, w, h}, kCellL, kCellW, cfg.height);
            blk->box = cfg.box;
            blk->config = &cfg;
            blk->numl = blk->numw = blk->numh = 1;
            blk->weight = cfg.weight;
            load->weight += cfg.weight;
            load->volume += kCellL * kCellW * cfg.height;
            load->blocks.Add(std::move(blk));
            if (kind == kPosts) {
                // An outline and its four corner posts, 5 x 5 and 2 high above the unit's body.
                whole->outline = true;
                // The posts sit flush with the unit's edges: for l = 0 they start at 0 and 25,
                // each 5 long, ending at 30.
                for (const double pl : {l, l + kCellL - 5})
                    for (const double pw : {w, w + kCellW - 5})
                        load->AddFootprintPiece(T3DCoord{pl, pw, h + cfg.height}, 0, kNotRound, 5, 5, 2)->partPiece = true;
            }
            // The 2 of the posts counts towards the column, so a further unit would start on top
            // of the posts, not on the body.
            top[static_cast<std::size_t>(cell)] += cfg.height + (kind == kPosts ? 2 : 0);
        }
        // These draws continue the generator that chose the box types, so an extra draw in the
        // loop above would move every spot.
        for (int k = 0; k < 64; ++k) {
            const int cell = rng.Range(0, kCells - 1);
            const double l = (cell / kAcross) * kCellL, w = (cell % kAcross) * kCellW;
            const double h = top[static_cast<std::size_t>(cell)];
            // The spot lies 10 along the length and 15 below the column's top; a single box 20
            // high gives h = 5. An empty column has height 0 and keeps it, since subtracting would
            // put the spot below the floor.
            overlapping.push_back(T3DCoord{l + 10, w, h > 0 ? h - 15 : 0});
            // A package here stands exactly on its column's cell, meeting the goods below and
            // beside it only at faces.
            free.push_back(T3DCoord{l, w, h});
        }
    }
};

// Arguments: footprint pieces; the kind of goods (0 boxes, 1 corner-post tops, 2 rolls).
void Args(benchmark::internal::Benchmark* b) {
    for (const int kind : {kBoxes, kPosts, kRolls})
        for (const int n : {50, 200, 800}) b->Args({n, kind});
}

// Builds the load once, outside the measured loop, then steps through the 64 spots in turn. All
// calls share that load. Because 64 is a multiple of the four box types, spot i is paired with
// package i % 4 on every round.
template <class Query>
void RunQuery(benchmark::State& state, Query query) {
    PalletLoad m(static_cast<int>(state.range(0)), static_cast<Kind>(state.range(1)));
    std::size_t k = 0;
    MeasureLoop(state, [&] {
        query(m, k % m.free.size());
        ++k;
    });
    state.SetItemsProcessed(state.iterations());
}

void BM_FindClearingShiftOverlapping(benchmark::State& state) {
    RunQuery(state, [](PalletLoad& m, std::size_t i) {
        double l, w, h;
        bool found;
        benchmark::DoNotOptimize(
            m.check->FindClearingShift(*m.packages[i % kBoxTypes], m.overlapping[i], l, w, h, found));
    });
}
BENCHMARK(BM_FindClearingShiftOverlapping)->Apply(Args);

void BM_FindClearingShiftFree(benchmark::State& state) {
    RunQuery(state, [](PalletLoad& m, std::size_t i) {
        double l, w, h;
        bool found;
        benchmark::DoNotOptimize(m.check->FindClearingShift(*m.packages[i % kBoxTypes], m.free[i], l, w, h, found));
    });
}
BENCHMARK(BM_FindClearingShiftFree)->Apply(Args);

void BM_PackageOverlaps(benchmark::State& state) {
    RunQuery(state, [](PalletLoad& m, std::size_t i) {
        benchmark::DoNotOptimize(m.check->PackageOverlaps(*m.packages[i % kBoxTypes], m.overlapping[i]));
    });
}
BENCHMARK(BM_PackageOverlaps)->Apply(Args);

// The whole fit check of one candidate at a spot, free on top of a column or overlapping one.
template <bool Overlapping>
void BM_FitCheck(benchmark::State& state) {
    PalletLoad m(static_cast<int>(state.range(0)), static_cast<Kind>(state.range(1)));
    // The spot records are made before measuring, so their allocations stay out of the per-call
    // figures.
    std::vector<std::unique_ptr<tSpotInfo>> spots;
    for (const T3DCoord& at : Overlapping ? m.overlapping : m.free)
        spots.push_back(std::make_unique<tSpotInfo>(at, 1203, 235, 239));
    // A reference to the load's own scratch space, not a copy: each call refills it with the
    // package's size at the spot before FitCheck receives it. That refill is part of the measured
    // time.
    t3DSpace& block = m.load->ScratchSpace4;
    std::size_t k = 0;
    MeasureLoop(state, [&] {
        const std::size_t i = k % spots.size();
        tPackageInfo& p = *m.packages[k % kBoxTypes];
        block = t3DSpace(p.length, p.width, p.height, spots[i]->crd);
        int32_t code = 0;
        benchmark::DoNotOptimize(m.load->FitCheck(p, *spots[i], code, block));
        ++k;
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FitCheck<false>)->Name("BM_FitCheckFree")->Apply(Args);
BENCHMARK(BM_FitCheck<true>)->Name("BM_FitCheckOverlapping")->Apply(Args);

}  // namespace

BENCHMARK_MAIN();
