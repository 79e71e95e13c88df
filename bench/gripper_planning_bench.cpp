// Cost of planning the picks of a multi-fork gripper: FindPickups on layered pallets of 50 and 150
// blocks, in the four mirrored variants the engines try, in both planning modes. Each row reports
// the pickups and y-shifts of its plan and the share of the time the fork placement takes.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "blocks/gripper_functions.hpp"

namespace {

using namespace trv;

constexpr double kLength = 1200;
constexpr double kWidth = 800;

TXMLGripper Gripper(bool forward) {
    TXMLGripper g;
    g.frontLoadDirection = forward ? 1 : 255;
    g.conveyorDirection = forward ? 1 : 255;
    g.maxSpread = 1250;
    g.maxReach = 600;
    g.distToStop = 625;
    g.numForks = 4;
    g.forkWidth = 90;
    g.forkBaseWidth = 90;
    g.forkPitch = 35;
    g.forkVerticalStroke = 200;
    g.forkMinPickupSideGap = 25;
    g.forkMinPickupTipGap = 30;
    g.forkMinDistance = 15;
    g.singleForkMaxWeight = 17.5;
    g.singleForkMaxWidth = 350;
    g.clampLength = 200;
    g.minclamping = 40;
    g.maxUnusedForksAtStart = 3;
    g.minPickUpBracingFactor = 0.5;
    g.palletxyorigin = "far-right";
    g.CalcForkOffsets(true);
    return g;
}

// Layers of ten blocks, 100 high, alternating five along by two across (240 x 400) with two along
// by five across (600 x 160); mirrored in width (bit 0) and in length (bit 1) as the engines do.
void FillPallet(tGripperFunctions& p, int blocks, int variant) {
    const int layers = blocks / 10;
    for (int layer = 0; layer < layers; ++layer) {
        const bool along = layer % 2 == 0;
        const int nl = along ? 5 : 2;
        const int nw = along ? 2 : 5;
        const double l = kLength / nl;
        const double w = kWidth / nw;
        for (int i = 0; i < nl; ++i)
            for (int j = 0; j < nw; ++j) {
                double back = i * l;
                double left = j * w;
                if (variant & 1) left = kWidth - left - w;
                if (variant & 2) back = kLength - back - l;
                auto b = std::make_unique<TBlockData>(l, w, 100.0, back, left, layer * 100.0);
                b->id = std::string(1, char('A' + (i + j + layer) % 5));
                b->weight = along ? 12 : 20;
                p.blockList.push_back(std::move(b));
            }
    }
}

void Prepare(tGripperFunctions& p, bool forward, int blocks, int variant) {
    p.gripper = Gripper(forward);
    p.fullLength = kLength;
    p.fullWidth = kWidth;
    p.fullHeight = 2000;
    FillPallet(p, blocks, variant);
}

// The fork placement alone, run again over a finished plan: the same pickups and blocks.
void PlaceAgain(tGripperFunctions& p, bool forward) {
    int32_t counter = 0;
    for (const auto& pu : p.pickupList) {
        if (forward)
            p.PlaceForksForward(*pu, counter);
        else
            p.PlaceForks(*pu);
    }
}

void BM_FindPickups(benchmark::State& state, bool forward) {
    const int blocks = int(state.range(0));
    const int variant = int(state.range(1));
    tGripperFunctions model;
    Prepare(model, forward, blocks, variant);
    bool success = false;
    size_t pickups = 0;
    int32_t yshift = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto p = std::make_unique<tGripperFunctions>();
        p->gripper = model.gripper;
        p->fullLength = kLength;
        p->fullWidth = kWidth;
        TBlockListFunctions::CopyBlockList(p->blockList, model.blockList);
        state.ResumeTiming();
        p->FindPickups(success);
        state.PauseTiming();
        pickups = p->pickupList.size();
        yshift = p->yshiftcnt;
        p.reset();
        state.ResumeTiming();
    }

    // Share of the fork placement, measured apart from the loop above.
    using Clock = std::chrono::steady_clock;
    constexpr int kReps = 20;
    Clock::duration planning{}, placing{};
    for (int r = 0; r < kReps; ++r) {
        tGripperFunctions p;
        Prepare(p, forward, blocks, variant);
        bool ok = false;
        auto t0 = Clock::now();
        p.FindPickups(ok);
        planning += Clock::now() - t0;
        t0 = Clock::now();
        PlaceAgain(p, forward);
        placing += Clock::now() - t0;
    }

    state.counters["blocks"] = blocks;
    state.counters["success"] = success ? 1 : 0;
    state.counters["pickups"] = double(pickups);
    state.counters["yshiftcnt"] = yshift;
    state.counters["placing_share"] = double(placing.count()) / double(planning.count());
}
BENCHMARK_CAPTURE(BM_FindPickups, reverse, false)
    ->ArgsProduct({{50, 150}, {0, 1, 2, 3}})
    ->ArgNames({"blocks", "variant"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_FindPickups, forward, true)
    ->ArgsProduct({{50, 150}, {0, 1, 2, 3}})
    ->ArgNames({"blocks", "variant"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
