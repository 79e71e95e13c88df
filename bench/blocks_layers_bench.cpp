// Cost of the block post-processing steps on finished loads: complete compaction, spreading and
// improving a pallet layer, the robot loading order, and frequency swaps of like blocks.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <utility>

#include "blocks/layers_functions.hpp"
#include "blocks/robot_functions.hpp"

namespace {

using namespace trv;

// Repeatable pseudo-random numbers.
struct Lcg {
    // The fixed start state gives each new generator the same sequence, so a benchmark builds the
    // same model on every run.
    uint64_t s = 424242;
    uint64_t NextInt() {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        // Keeps the upper 53 of 64 bits. They fit a double exactly, and the low bits of such a
        // generator repeat with short periods.
        return s >> 11;
    }
    // NextInt stays below 2^53, so the fraction runs from 0 to just under 1 and is scaled onto lo
    // to hi.
    double Next(double lo, double hi) { return lo + (hi - lo) * double(NextInt()) / double(1ull << 53); }
};

// Takes the position before the size, while the TBlockData constructor takes the size first. The
// list owns the block through a unique_ptr, so the returned reference stays valid while the list
// grows, and callers use it to fill in further fields.
TBlockData& AddFlatBlock(TBlockListFunctions& lst, double back, double left, double bottom, double l,
                         double w, double h) {
    auto b = std::make_unique<TBlockData>(l, w, h, back, left, bottom);
    b->blockboxes.push_back(std::make_unique<tSupportBox>(l, w, h, T3DCoord{back, left, bottom}));
    lst.blockList.push_back(std::move(b));
    return *lst.blockList.back();
}

// Called for the model and for the work object, because CopyBlockList is given only the block
// lists and not these dimensions.
void Container(TBlockListFunctions& lst) {
    lst.fullLength = 12000;
    lst.fullWidth = 2400;
    lst.fullHeight = 2600;
}

// Two layers of 10 x 2 blocks of 1000 x 1100 with the given gap between neighbours along the
// length and across the width.
void BM_CompactCompletely(benchmark::State& state) {
    const double gap = double(state.range(0));
    TBlockMoveFunctions model;
    Container(model);
    // A gap also precedes the first block. With a gap of 50 the tenth block starts at 50 + 9 *
    // 1050 = 9500 and ends at 10500. The layers have no gap in height: the second rests at 1200.
    for (int layer = 0; layer < 2; ++layer)
        for (int i = 0; i < 10; ++i)
            for (int j = 0; j < 2; ++j)
                AddFlatBlock(model, gap + i * (1000 + gap), gap + j * (1100 + gap), layer * 1200.0, 1000,
                             1100, 1200)
                    .layerix = layer;
    TBlockMoveFunctions work;
    Container(work);
    int64_t passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Compaction moves the blocks, so each iteration restores the gapped model outside the
        // timed part; otherwise later iterations would start from a compacted list.
        TBlockListFunctions::CopyBlockList(work.blockList, model.blockList);
        state.ResumeTiming();
        passes += work.CompactBlocks(false, false, true);
    }
    state.counters["blocks"] = double(model.blockList.size());
    state.counters["passes"] = benchmark::Counter(double(passes), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_CompactCompletely)->Arg(50)->Arg(200)->Arg(500)->Unit(benchmark::kMillisecond);

// A second layer of nl x nw blocks of 2 x 2 units, closed up and a little short of their cells,
// on a base covering the deck; spread, then improved on all four sides.
void BM_SpreadAndImproveLayer(benchmark::State& state) {
    const int nl = int(state.range(0));
    const int nw = int(state.range(1));
    T3DBaseSpace deck(1200, 800, 1500, 0, 0, 0);
    const auto setUp = [](TBlockListFunctions& lst) {
        lst.fullLength = 1200;
        lst.fullWidth = 800;
        lst.fullHeight = 1500;
        lst.maxSpread = 25;
        lst.smallestldim = 40;
        lst.smallestwdim = 40;
    };
    tLayersFunctions model(deck);
    setUp(model);
    AddFlatBlock(model, 0, 0, 0, 1200, 800, 150).layerix = 0;
    Lcg r;
    // Two units take 84 % of a cell and leave 16 % to shift in. For 4 x 3 a cell is 300 long, a
    // unit 126, a block 252 and the slack 48.
    const double cellL = 1200.0 / nl;
    const double cellW = 800.0 / nw;
    const double ul = cellL * 0.42;
    const double uw = cellW * 0.42;
    for (int i = 0; i < nl; ++i)
        for (int j = 0; j < nw; ++j) {
            // The random offset never exceeds the slack, so a block stays inside its own cell and
            // can't overlap a neighbour.
            TBlockData& b = AddFlatBlock(model, i * cellL + r.Next(0, cellL - 2 * ul),
                                         j * cellW + r.Next(0, cellW - 2 * uw), 150, 2 * ul, 2 * uw, 150);
            b.layerix = 1;
            b.numdeep = 2;
            b.numwide = 2;
            b.unitlength = ul;
            b.unitwidth = uw;
        }
    tLayersFunctions work(deck);
    setUp(work);
    for (auto _ : state) {
        state.PauseTiming();
        TBlockListFunctions::CopyBlockList(work.blockList, model.blockList);
        state.ResumeTiming();
        work.SpreadTheLayer(1, false);
        // Improving starts from the positions the spread left, and each side from the result of
        // the side before, so the order of the sides is part of the measured work.
        for (TSide side : {siBack, siRight, siFront, siLeft}) work.ImproveLayer(1, side);
    }
    state.counters["layer"] = double(nl * nw);
}
BENCHMARK(BM_SpreadAndImproveLayer)->Args({4, 3})->Args({6, 5})->Unit(benchmark::kMicrosecond);

struct TLoadShape {
    int nl, nw, nh;
};
// 40, 120 and 300 blocks.
constexpr TLoadShape kRobotLoads[] = {{10, 2, 2}, {20, 3, 2}, {25, 4, 3}};

// Columns of equal blocks in a container, listed in a shuffled order the sequencing has to undo.
void BM_SequenceOneRobotOk(benchmark::State& state) {
    const TLoadShape shape = kRobotLoads[state.range(0)];
    tRobotFunctions model;
    Container(model);
    // The block size is derived from the counts, so the columns fill the container without gaps:
    // 20 x 3 x 2 gives blocks of 600 x 800 x 1300.
    const double l = 12000.0 / shape.nl;
    const double w = 2400.0 / shape.nw;
    const double h = 2600.0 / shape.nh;
    for (int i = 0; i < shape.nl; ++i)
        for (int j = 0; j < shape.nw; ++j)
            for (int k = 0; k < shape.nh; ++k) AddFlatBlock(model, i * l, j * w, k * h, l, w, h);
    Lcg r;
    // Fisher-Yates shuffle: the last open place swaps with a random place at or before it, then is
    // settled.
    for (size_t i = model.blockList.size(); i > 1; --i)
        std::swap(model.blockList[i - 1], model.blockList[r.NextInt() % i]);
    tRobotFunctions work;
    Container(work);
    work.maxHcoordDiff = 2600;
    int64_t ok = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBlockListFunctions::CopyBlockList(work.blockList, model.blockList);
        state.ResumeTiming();
        ok += work.SequenceOneRobotOk(-1) ? 1 : 0;
    }
    state.counters["blocks"] = double(model.blockList.size());
    state.counters["ok"] = benchmark::Counter(double(ok), benchmark::Counter::kAvgIterations);
}
// The argument is an index into kRobotLoads, so the range has to end at the last entry of that
// array.
BENCHMARK(BM_SequenceOneRobotOk)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// 120 equal blocks in columns of five, 70 of product A and 50 of B at random places.
void BM_SwapBlocksByFrequency(benchmark::State& state) {
    TBlockMoveFunctions model;
    Container(model);
    Lcg r;
    // Units of each product still to be placed; together they match the 12 * 2 * 5 = 120 places,
    // so both end at zero.
    int32_t a = 70;
    int32_t b = 50;
    for (int i = 0; i < 12; ++i)
        for (int j = 0; j < 2; ++j)
            for (int k = 0; k < 5; ++k) {
                TBlockData& x = AddFlatBlock(model, i * 1000.0, j * 1200.0, k * 500.0, 1000, 1200, 500);
                // Draws without replacement: A comes with chance a / (a + b), at first 70 in 120.
                // Once one product is used up the other is forced, which keeps the totals exact.
                const bool takeA = b == 0 || (a > 0 && r.NextInt() % uint64_t(a + b) < uint64_t(a));
                x.id.assign(1, takeA ? 'A' : 'B');
                --(takeA ? a : b);
            }
    TBlockMoveFunctions work;
    Container(work);
    int64_t exchanges = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBlockListFunctions::CopyBlockList(work.blockList, model.blockList);
        state.ResumeTiming();
        exchanges += work.SwapBlocksByFrequency();
    }
    state.counters["blocks"] = double(model.blockList.size());
    // The sum over all iterations is divided by their number, which reports exchanges per call.
    state.counters["exchanges"] = benchmark::Counter(double(exchanges), benchmark::Counter::kAvgIterations);
}
BENCHMARK(BM_SwapBlocksByFrequency)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
