// Cost of the block post-processing core: centring a finished load, the support check of a shifted
// block, and copying a gripper plan into a loaded container.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>

#include "blocks/block_move_functions.hpp"
#include "blocks/gripper_functions.hpp"

namespace {

using namespace trv;

// Repeatable pseudo-random numbers.
struct Lcg {
    uint64_t s = 424242;
    double Next(double lo, double hi) {
        s = s * 6364136223846793005ull + 1442695040888963407ull;
        return lo + (hi - lo) * double(s >> 11) / double(1ull << 53);
    }
};

void AddFlatBlock(TBlockListFunctions& lst, double back, double left, double bottom, double l, double w, double h) {
    auto b = std::make_unique<TBlockData>(l, w, h, back, left, bottom);
    b->blockboxes.push_back(std::make_unique<tSupportBox>(l, w, h, T3DCoord{back, left, bottom}));
    b->layerix = 0;
    b->id.assign(1, char('A' + lst.blockList.size() % 7));  // a few products
    lst.blockList.push_back(std::move(b));
}

// A grid of nl x nw columns, nh high, over a deck of fullLength x fullWidth, each block a little
// short of its cell and placed at a random spot in it, so the centring finds room to move. Columns
// stand straight, so every block is carried.
void FillGrid(TBlockListFunctions& lst, int nl, int nw, int nh, double height) {
    Lcg r;
    const double cellL = lst.fullLength / nl;
    const double cellW = lst.fullWidth / nw;
    const double l = cellL * 0.94;
    const double w = cellW * 0.94;
    for (int i = 0; i < nl; ++i)
        for (int j = 0; j < nw; ++j) {
            const double back = i * cellL + r.Next(0, cellL - l);
            const double left = j * cellW + r.Next(0, cellW - w);
            for (int k = 0; k < nh; ++k) AddFlatBlock(lst, back, left, k * height, l, w, height);
        }
}

struct TLoadShape {
    int nl, nw, nh;
};

// 40, 120 and 300 blocks.
constexpr TLoadShape kPallet[] = {{4, 2, 5}, {6, 4, 5}, {10, 6, 5}};
constexpr TLoadShape kContainer[] = {{10, 2, 2}, {20, 3, 2}, {25, 4, 3}};

void BM_CenterBlocks(benchmark::State& state, bool container) {
    const TLoadShape shape = (container ? kContainer : kPallet)[state.range(0)];
    TBlockMoveFunctions model;
    if (container) {
        model.fullLength = 12000;
        model.fullWidth = 2400;
        model.fullHeight = 2600;
    } else {
        model.fullLength = 1200;
        model.fullWidth = 800;
        model.fullHeight = 1500;
    }
    FillGrid(model, shape.nl, shape.nw, shape.nh, container ? 1200 : 250);
    TBlockMoveFunctions work;
    work.fullLength = model.fullLength;
    work.fullWidth = model.fullWidth;
    work.fullHeight = model.fullHeight;
    int64_t passes = 0;
    int64_t moved = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TBlockListFunctions::CopyBlockList(work.blockList, model.blockList);
        state.ResumeTiming();
        passes += work.CenterBlocks(false, false, false);
        state.PauseTiming();
        for (const auto& b : work.blockList) moved += (b->movedfront || b->movedback || b->movedleft || b->movedright);
        state.ResumeTiming();
    }
    state.counters["blocks"] = double(model.blockList.size());
    state.counters["passes"] = benchmark::Counter(double(passes), benchmark::Counter::kAvgIterations);
    state.counters["moved"] = benchmark::Counter(double(moved), benchmark::Counter::kAvgIterations);
}
BENCHMARK_CAPTURE(BM_CenterBlocks, pallet, false)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_CenterBlocks, container, true)->DenseRange(0, 2)->Unit(benchmark::kMillisecond);

// A block of 4 x 3 units on six supporters (2 x 3), shifted a little.
void BM_SupportedOk2(benchmark::State& state) {
    TBlockListFunctions lst;
    lst.fullLength = 1200;
    lst.fullWidth = 800;
    lst.fullHeight = 1500;
    for (int i = 0; i < 2; ++i)
        for (int j = 0; j < 3; ++j) AddFlatBlock(lst, i * 600.0, j * 800.0 / 3, 0, 600, 800.0 / 3, 200);
    AddFlatBlock(lst, 0, 0, 200, 1200, 800, 200);
    TBlockData& block = *lst.blockList.back();
    block.numdeep = 4;
    block.numwide = 3;
    block.unitlength = 300;
    block.unitwidth = 800.0 / 3;
    bool ok = false;
    for (auto _ : state) {
        ok = lst.SupportedOk2(block, 5, -5);
        benchmark::DoNotOptimize(ok);
    }
    state.counters["supported"] = ok ? 1 : 0;
}
BENCHMARK(BM_SupportedOk2);

// A plan of n blocks in p pickups, each with one drop and four forks.
void BM_GripperAssign(benchmark::State& state) {
    const auto n = size_t(state.range(0));
    const auto p = size_t(state.range(1));
    tGripperFunctions src;
    src.gripper.numForks = 4;
    src.fullLength = 1200;
    for (size_t i = 0; i < n; ++i) AddFlatBlock(src, 100.0 * (i % 12), 100.0 * ((i / 12) % 8), 100.0 * (i / 96), 90, 90, 100);
    for (size_t k = 0; k < p; ++k) {
        auto pu = std::make_unique<TPickupInfo>(&src.gripper);
        auto d = std::make_unique<TDropInfo>(&src.gripper);
        // Blocks go round-robin, so every pickup holds at least one.
        for (size_t i = k % n; i < std::max(n, p); i += p) d->blocks.push_back(src.blockList[i % n].get());
        for (size_t f = 0; f < d->forks.size() && f < d->blocks.size(); ++f) {
            d->forks[f].block = d->blocks[f];
            pu->forks[f].block = d->blocks[f];
        }
        pu->drops.push_back(std::move(d));
        src.pickupList.push_back(std::move(pu));
    }
    tGripperFunctions copy;
    for (auto _ : state) {
        copy.Assign(src);
        benchmark::DoNotOptimize(copy.pickupList.data());
    }
}
BENCHMARK(BM_GripperAssign)->ArgsProduct({{50, 300}, {20, 100}})->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
