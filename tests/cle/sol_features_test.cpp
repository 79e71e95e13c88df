#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <initializer_list>
#include <utility>
#include <memory>
#include <vector>

#include "cle/final_load.hpp"
#include "cle/sol.hpp"
#include "cle/sol_job.hpp"
#include "cle/zone_load.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::cle {
namespace {

using test::tJobLine;

struct FeatureSearch {
    tSol sol{0, nullptr, nullptr};
    std::unique_ptr<TFinalLoad> final;
    TContainerInfo& K;

    explicit FeatureSearch(const std::vector<tJobLine>& lines, int32_t nonImprove = 3, int32_t threadMask = 1,
                           double L = 590, double W = 235, double H = 239)
        : final(test::PrepareSearchJob(sol, L, W, H, lines, 999999000, nonImprove, threadMask)),
          K(*sol.container) {}

    tBoxInfo& Box(int32_t i) const { return *sol.bData->boxes[static_cast<std::size_t>(i)]; }
    void SetFeature(TFeature f) {
        sol.optInfo->featureset.Include(f);
        sol.optInfo->FeatureSetToFlags();
    }
};

// One unit of the box's first configuration at the given corner, counted as the construction
// counts a placement.
void PlaceUnit(tZoneLoad& load, tBoxInfo& box, const T3DCoord& at) {
    const tConfigInfo& cfg = *box.configs[0];
    auto blk = std::make_unique<tBlockInfo>(at, cfg.length, cfg.width, cfg.height);
    blk->box = &box;
    blk->config = &cfg;
    blk->numdeep = blk->numwide = blk->numhigh = 1;
    blk->weight = cfg.weight;
    blk->zoneIndex = load.zoneIndex;
    load.blocks.Add(std::move(blk));
    load.numUnits += 1;
    load.loadedVolume += cfg.length * cfg.width * cfg.height;
    load.effectiveVolume += box.effUnitVolume;
    load.loadedWeight += cfg.weight;
    load.zoneUnits += 1;
    load.zoneVolume += cfg.length * cfg.width * cfg.height;
    load.zoneWeight += cfg.weight;
    load.boxRemaining[static_cast<std::size_t>(box.index)] -= 1;
    load.nothingPlaced = false;
    load.RecomputeUsedExtents();
    load.savedLastBlock = load.savedWeightBlock = load.blocks.Count() - 1;
}

// A three-unit column whose middle unit belongs to a later sequence: a robot cannot place it in
// any mirror variant, and the swaps that could repair it are off (products loaded together).
struct ColumnSearch : FeatureSearch {
    std::vector<double> roundHeights;  // the container height at the first build of every zone
    int32_t lastZoneIter = 0;

    explicit ColumnSearch(double tallest)
        : FeatureSearch({{"A", 10, 50, 40, 60, 8}, {"B", 10, 50, 40, 60, 8}, {"T", 1, tallest, tallest, tallest, 8}},
                        1) {
        Box(0).sequence = 1;
        Box(1).sequence = 2;
        K.robotMaxRelHeight = 1000;
        K.settings.loadproducttogether = true;
        sol.construct = [this](tZoneLoad& load, int32_t) {
            if (roundHeights.empty() || sol.zoneIter <= lastZoneIter) roundHeights.push_back(K.height);
            lastZoneIter = sol.zoneIter;
            PlaceUnit(load, Box(0), T3DCoord{0, 0, 0});
            PlaceUnit(load, Box(1), T3DCoord{0, 0, 60});
            PlaceUnit(load, Box(0), T3DCoord{0, 0, 120});
        };
    }

    // Box indexes of the loaded container's blocks from the floor up.
    std::vector<int32_t> ColumnFromFloor() const {
        std::vector<std::pair<double, int32_t>> v;
        for (int32_t i = 0; i < final->blocks.Count(); ++i)
            v.emplace_back(final->blocks[i]->crd.hcoord, final->blocks[i]->box->index);
        std::sort(v.begin(), v.end());
        std::vector<int32_t> r;
        for (const auto& e : v) r.push_back(e.second);
        return r;
    }
};

std::vector<double> Heights(std::initializer_list<double> fractions, double H = 239) {
    std::vector<double> v;
    for (const double f : fractions) v.push_back(f * H);
    return v;
}

// Rounds whose finishing check fails search again at a lowered height; the round whose height
// would not exceed the tallest box loads at that box's height and is the last. When every round
// fails the loaded container stays empty.
TEST(SolFeatures, RobotRoundsLowerTheHeightUntilTheFinishingCheckPasses) {
    const std::vector<double> full20 = Heights({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3});
    struct Case {
        const char* name;
        bool robot;
        std::vector<TFeature> features;
        double tallest;
        std::vector<double> heights;
        int32_t units;
    };
    auto with = [](std::vector<double> v, double last) {
        v.push_back(last);
        return v;
    };
    const Case cases[] = {
        {"robot", true, {}, 30, with(full20, 60), 0},
        {"robot, tall box", true, {}, 230, with(Heights({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}), 230), 0},
        {"robot, HZV", true, {ftrHZV}, 30, Heights({1, 1, 1, 0.9, 0.75, 0.6}), 0},
        {"robot, HZV, tall box", true, {ftrHZV}, 150, with(Heights({1, 1, 1, 0.9, 0.75}), 150), 0},
        {"robot, check waived", true, {ftrZuberai}, 30, Heights({1}), 3},
        {"no robot", false, {}, 30, Heights({1}), 3},
        {"no robot, sequence checked", false, {ftrNisprel}, 30, with(full20, 60), 0},
        {"no robot, swaps by frequency", false, {ftrCorrith}, 30, Heights({1}), 3},
    };
    for (const Case& c : cases) {
        ColumnSearch m(c.tallest);
        m.K.robotLoaded = c.robot;
        for (const TFeature f : c.features) m.SetFeature(f);
        m.sol.Search();
        ASSERT_EQ(m.roundHeights.size(), c.heights.size()) << c.name;
        for (std::size_t i = 0; i < c.heights.size(); ++i)
            EXPECT_NEAR(m.roundHeights[i], c.heights[i], 1e-9) << c.name << " round " << i;
        EXPECT_EQ(m.final->numUnits, c.units) << c.name;
        EXPECT_DOUBLE_EQ(m.K.height, 239) << c.name;
        EXPECT_EQ(m.K.robotLoaded, c.robot) << c.name;
    }
}

// The finishing check of a load that passes: the plain one keeps the column as built; the
// frequency finish puts the product with more units lower.
TEST(SolFeatures, FrequencyFinishPutsTheCommonerProductLower) {
    for (const bool corrith : {false, true}) {
        ColumnSearch m(30);
        if (corrith) m.SetFeature(ftrCorrith);
        m.sol.Search();
        const std::vector<int32_t> expected = corrith ? std::vector<int32_t>{0, 0, 1} : std::vector<int32_t>{0, 1, 0};
        EXPECT_EQ(m.ColumnFromFloor(), expected) << corrith;
    }
}

}  // namespace
}  // namespace trv::cle
