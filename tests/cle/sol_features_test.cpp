#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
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

// A search over its own prepared model of one box container; the candidates come from an injected
// construction, so every iteration loads what the test decides.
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
    load.zoneUsedLength = std::max(load.zoneUsedLength, at.lcoord + cfg.length - load.space.crd.lcoord);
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
// fails the loaded container stays empty, unless the job has a debug setting.
TEST(SolFeatures, RobotRoundsLowerTheHeightUntilTheFinishingCheckPasses) {
    const std::vector<double> full20 = Heights({1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0.9, 0.8, 0.7, 0.6, 0.5, 0.4, 0.3});
    struct Case {
        const char* name;
        bool robot;
        std::vector<TFeature> features;
        double tallest;
        std::vector<double> heights;
        int32_t units;
        bool debugSetting = false;  // the job names a debug iteration that is never reached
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
        // With a debug setting a failed round keeps its load.
        {"robot, debug setting", true, {}, 30, with(full20, 60), 3, true},
    };
    for (const Case& c : cases) {
        ColumnSearch m(c.tallest);
        m.K.robotLoaded = c.robot;
        for (const TFeature f : c.features) m.SetFeature(f);
        if (c.debugSetting) {
            m.sol.debugLC = 5;
            m.sol.debugIter = 1000000;
        }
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
// frequency finish puts the product with more units lower. In the job's debug container the
// finishing steps are undone, so the load stays as the iterations left it.
TEST(SolFeatures, FrequencyFinishPutsTheCommonerProductLower) {
    struct Case {
        const char* name;
        bool corrith;
        int32_t debugLC;  // -1: no debug setting
        std::vector<int32_t> column;
    };
    const Case cases[] = {
        {"plain", false, -1, {0, 1, 0}},
        {"frequency", true, -1, {0, 0, 1}},
        {"frequency, debug container", true, 0, {0, 1, 0}},
        {"frequency, another debug container", true, 1, {0, 0, 1}},
    };
    for (const Case& c : cases) {
        ColumnSearch m(30);
        if (c.corrith) m.SetFeature(ftrCorrith);
        if (c.debugLC >= 0) {
            m.sol.debugLC = c.debugLC;
            m.sol.debugIter = 1000000;  // never reached: no debug stop
        }
        m.sol.Search();
        EXPECT_EQ(m.ColumnFromFloor(), c.column) << c.name;
    }
}

// The zone the construction loaded, and whether its load space was loaded in layers.
struct tSeenZone {
    int32_t zone;
    double back, length, bottom, height;
    bool wall;
    bool layered;
    std::vector<int32_t> matching;  // codes 0..3 of the space's matching set
    int32_t zones;                  // zones of the container at the time
};

// A search that records the zone of every zone's first build and lets place(z, load) fill the
// candidates of zone z.
struct ZoneSearch : FeatureSearch {
    std::vector<tSeenZone> seen;
    int32_t lastZoneIter = 0;
    std::function<void(int32_t, tZoneLoad&)> place;

    explicit ZoneSearch(const std::vector<tJobLine>& lines, double H = 239)
        : FeatureSearch(lines, 1, 1, 590, 235, H) {
        sol.construct = [this](tZoneLoad& load, int32_t) {
            if (seen.empty() || sol.zoneIter <= lastZoneIter) {
                const tZoneInfo& zone = K.zones[static_cast<std::size_t>(sol.zoneIndex)];
                tSeenZone z{sol.zoneIndex, zone.crd.lcoord, zone.length, zone.crd.hcoord, zone.height, zone.zoneFlag3,
                            load.space.layerLoading, {}, static_cast<int32_t>(K.zones.size())};
                for (int32_t code = 0; code < 4; ++code)
                    if (zone.matching.Contains(code)) z.matching.push_back(code);
                seen.push_back(z);
            }
            lastZoneIter = sol.zoneIter;
            if (place) place(sol.zoneIndex, load);
        };
    }

    // The job's zones, each over the container's length and height from its back left corner, as
    // wide as given.
    void Zones(std::initializer_list<double> widths) {
        K.zones.clear();
        for (const double w : widths) {
            K.zones.emplace_back(T3DCoord{0, 0, 0}, K.length, w, K.height);
            K.zones.back().matching = K.matching;
        }
    }
};

// Wall loading appends a zone at the front of what the previous zone loaded, one smallest box long,
// as long as the previous zone added units; the generated zones are gone after the search.
TEST(SolFeatures, WallLoadingAppendsAZoneAtTheLoadFront) {
    struct Case {
        bool trabolen;
        int32_t firstRow;                  // units of 50 in a row in zone 0
        std::vector<int32_t> wallMatching;  // of the zone appended after zone 0
    };
    for (const Case& c : {Case{false, 2, {0}}, Case{true, 2, {1}}, Case{true, 10, {1}}, Case{true, 11, {2}}}) {
        ZoneSearch m({{"A", 20, 50, 40, 60, 8}, {"S", 20, 30, 40, 60, 8}});
        m.Zones({235});
        m.SetFeature(ftrWallLoading);
        if (c.trabolen) m.SetFeature(ftrTrabolen);
        // Zone 0 loads a row; zones 1 and 2 each add one unit at the front; zone 3 adds nothing.
        m.place = [&](int32_t z, tZoneLoad& load) {
            if (z == 0)
                for (int32_t i = 0; i < c.firstRow; ++i) PlaceUnit(load, m.Box(0), T3DCoord{50.0 * i, 0, 0});
            else if (z < 3)
                PlaceUnit(load, m.Box(0), T3DCoord{load.usedLength, 0, 0});
        };
        m.sol.Search();
        const std::string name = std::string(c.trabolen ? "trabolen " : "") + std::to_string(c.firstRow);
        ASSERT_EQ(m.seen.size(), 4u) << name;
        const double row = 50.0 * c.firstRow;
        for (int32_t z = 1; z < 4; ++z) {
            const tSeenZone& w = m.seen[static_cast<std::size_t>(z)];
            EXPECT_EQ(w.zone, z) << name;
            EXPECT_NEAR(w.back, row + 50.0 * (z - 1), 1e-9) << name << " zone " << z;
            EXPECT_NEAR(w.length, 30, 1e-9) << name << " zone " << z;  // the smallest box length
            EXPECT_NEAR(w.height, 239, 1e-9) << name;
            EXPECT_TRUE(w.wall) << name;
            EXPECT_EQ(w.zones, z + 1) << name;
        }
        EXPECT_EQ(m.seen[1].matching, c.wallMatching) << name;
        EXPECT_FALSE(m.seen[0].wall) << name;
        EXPECT_EQ(m.final->numUnits, c.firstRow + 2) << name;
        EXPECT_EQ(m.K.zones.size(), 1u) << name;
    }
}

// A load in layers adds a zone on top of what the previous zone loaded, reaching
// maxlayerheightdiffattop x 1.1 below its top, until the container holds overallmaxstack zones.
// The new zone is loaded in layers unless too little height is left above the load.
TEST(SolFeatures, LayerZonesStackOnTheLoadUntilTheZoneLimit) {
    struct Case {
        const char* name;
        bool hzv;
        double minUtil;
        std::vector<bool> layered;  // zones 1 and 2 loaded in layers
        int32_t units;              // loaded at the end
    };
    const Case cases[] = {
        {"any utilisation", false, 0, {true, true}, 3},
        // 239 - 60 - 2 x 60 leaves room for layers above zone 0, 239 - 120 - 2 x 60 not above zone 1;
        // built freely, zone 2's one unit is a part layer, which full layers only takes off.
        {"utilisation asked", false, 50, {true, false}, 2},
        {"HZV", true, 50, {true, true}, 3},
    };
    for (const Case& c : cases) {
        ZoneSearch m({{"A", 20, 50, 40, 60, 8}});
        m.Zones({235});
        if (c.hzv) m.SetFeature(ftrHZV);
        m.K.hasLayerZones = true;
        m.K.pallet.loadinlayers = m.K.savedLayers = true;
        m.K.pallet.fulllayersonly = true;
        m.K.pallet.maxlayerheightdiffattop = 10;
        m.K.pallet.minutilforlayers = c.minUtil;
        m.K.settings.overallmaxstack = 3;
        m.sol.bData->avgBaseHeight = 60;
        // Zone z adds one unit to the stack, its top at 60 x (z + 1).
        m.place = [&m](int32_t z, tZoneLoad& load) { PlaceUnit(load, m.Box(0), T3DCoord{0, 0, 60.0 * z}); };
        m.sol.Search();
        ASSERT_EQ(m.seen.size(), 3u) << c.name;
        for (int32_t z = 1; z < 3; ++z) {
            const tSeenZone& w = m.seen[static_cast<std::size_t>(z)];
            const double bottom = 60.0 * z - 11;
            EXPECT_NEAR(w.bottom, bottom, 1e-9) << c.name << " zone " << z;
            EXPECT_NEAR(w.height, 239 - bottom, 1e-9) << c.name << " zone " << z;
            EXPECT_NEAR(w.back, 0, 1e-9) << c.name;
            EXPECT_NEAR(w.length, 590, 1e-9) << c.name;
            EXPECT_EQ(w.layered, c.layered[static_cast<std::size_t>(z - 1)]) << c.name << " zone " << z;
        }
        EXPECT_EQ(m.final->numUnits, c.units) << c.name;
        ASSERT_EQ(m.K.zones.size(), 1u) << c.name;
        EXPECT_DOUBLE_EQ(m.K.zones[0].crd.hcoord, 0) << c.name;
        EXPECT_TRUE(m.K.pallet.loadinlayers) << c.name;
    }
}

// Odd zones of a separated load lie at the far end, behind the length the previous zone used plus
// the smallest gap; after the search the blocks of the far zone that stand in the first half move
// back to close the gap and count to the zone before, and the used length follows them.
TEST(SolFeatures, SeparatedZonesLieAtTheFarEndAndTheirGapsClose) {
    ZoneSearch m({{"A", 20, 50, 40, 60, 8}});
    m.SetFeature(ftrVantric);
    m.K.settings.minlengthgap = 20;
    m.K.settings.maxreach = 9999999.0;
    m.Zones({235, 200});
    std::vector<std::pair<double, double>> spaces;  // back and length at each zone's first build
    m.place = [&](int32_t z, tZoneLoad& load) {
        if (static_cast<int32_t>(spaces.size()) == z) spaces.emplace_back(load.space.crd.lcoord, load.space.length);
        if (z == 0) {
            PlaceUnit(load, m.Box(0), T3DCoord{0, 0, 0});
            PlaceUnit(load, m.Box(0), T3DCoord{50, 0, 0});
        } else {
            PlaceUnit(load, m.Box(0), T3DCoord{load.space.crd.lcoord, 0, 0});
        }
    };
    m.sol.Search();
    ASSERT_EQ(spaces.size(), 2u);
    EXPECT_NEAR(spaces[0].first, 0, 1e-9);
    EXPECT_NEAR(spaces[1].first, 120, 1e-9);  // 100 used + a gap of 20
    EXPECT_NEAR(spaces[1].second, 470, 1e-9);
    ASSERT_EQ(m.final->blocks.Count(), 3);
    std::vector<double> backs;
    for (int32_t i = 0; i < m.final->blocks.Count(); ++i) {
        backs.push_back(m.final->blocks[i]->crd.lcoord);
        EXPECT_EQ(m.final->blocks[i]->zoneIndex, 0) << i;
    }
    std::sort(backs.begin(), backs.end());
    EXPECT_EQ(backs, (std::vector<double>{0, 50, 100}));
    EXPECT_DOUBLE_EQ(m.final->usedLength, 150);
}

// Under the HZV rules the first thread variant gives each zone of a pallet a single iteration,
// unless the box preprocessing found configurations to keep; other variants search as usual. On a
// container that is not a pallet the accepted first candidate counts as an improvement, so the
// non-improvement limit runs from there.
TEST(SolFeatures, HZVFirstVariantTriesOneCandidatePerPalletZone) {
    struct Case {
        const char* name;
        bool hzv;
        int32_t threadMask;
        bool keepConfigs;
        bool pallet;
        int32_t iterations;
    };
    const Case cases[] = {
        {"plain", false, 1, false, true, 10},
        {"HZV variant 0", true, 1, false, true, 1},
        {"HZV variant 1", true, 2, false, true, 10},
        {"HZV, configurations kept", true, 1, true, true, 10},
        {"HZV, not a pallet", true, 1, false, false, 11},
    };
    for (const Case& c : cases) {
        FeatureSearch m({{"A", 20, 50, 40, 60, 8}}, 10, c.threadMask);
        if (c.hzv) m.SetFeature(ftrHZV);
        m.K.isPallet = c.pallet;
        m.sol.bData->configsKeepBoxHeight = c.keepConfigs;
        m.sol.construct = [&m](tZoneLoad& load, int32_t) { PlaceUnit(load, m.Box(0), T3DCoord{0, 0, 0}); };
        m.sol.Search();
        EXPECT_EQ(m.sol.iterationCount, c.iterations) << c.name;
        EXPECT_EQ(m.final->numUnits, 1) << c.name;
    }
}

// The thread variants: with YesNoLayers variant 0 loads without layers and the others try layers
// first; with the HZV rules variant 3 loads without layers, also in its first zone.
TEST(SolFeatures, ThreadVariantsSwitchLayersOffOrFirst) {
    struct Case {
        const char* name;
        std::vector<TFeature> features;
        int32_t variant;
        bool zones;
        bool layersOff;
        bool layersFirst;
    };
    const Case cases[] = {
        {"plain", {}, 0, true, false, false},
        {"yes-no variant 0", {ftrYesNoLayers}, 0, true, true, false},
        {"yes-no variant 1", {ftrYesNoLayers}, 1, true, false, true},
        {"yes-no variant 3", {ftrYesNoLayers}, 3, true, false, true},
        {"HZV variant 3", {ftrHZV}, 3, true, true, false},
        {"HZV variant 3 without zones", {ftrHZV}, 3, false, true, false},
        {"HZV variant 2", {ftrHZV}, 2, true, false, false},
        {"Lomberk variant 3", {ftrLomberk}, 3, true, true, false},
        {"yes-no and HZV variant 3", {ftrYesNoLayers, ftrHZV}, 3, true, true, true},
    };
    for (const Case& c : cases) {
        FeatureSearch m({{"A", 20, 50, 40, 60, 8}}, 10, 1 << c.variant);
        for (const TFeature f : c.features) m.SetFeature(f);
        TXMLPallet& p = m.K.pallet;
        p.loadinlayers = p.spreadblocks = p.mixedlayers = p.fliplayers = p.fulllayersonly = true;
        p.minutilforlayers = 60;
        m.K.savedLayers = m.K.savedMixedLayers = true;
        m.K.zones.clear();
        if (c.zones) {
            for (int32_t z = 0; z < 2; ++z) {
                m.K.zones.emplace_back(T3DCoord{0, 0, 0}, m.K.length, m.K.width, m.K.height);
                m.K.zones.back().zoneFlag1 = true;
            }
        }
        m.sol.PrepareThreadVariant();
        const bool on = !c.layersOff;
        EXPECT_EQ(p.loadinlayers, on) << c.name;
        EXPECT_EQ(p.spreadblocks, on) << c.name;
        EXPECT_EQ(p.mixedlayers, on) << c.name;
        EXPECT_EQ(p.fliplayers, on) << c.name;
        EXPECT_EQ(p.fulllayersonly, on) << c.name;
        EXPECT_DOUBLE_EQ(p.minutilforlayers, on ? 60 : 0) << c.name;
        EXPECT_EQ(m.K.savedLayers, on) << c.name;
        EXPECT_EQ(m.K.savedMixedLayers, on) << c.name;
        EXPECT_EQ(m.sol.optInfo->HasPalletMode(pmLayersFirst), c.layersFirst) << c.name;
        if (c.zones) {
            // Only variant 3 of the HZV rules touches the zones, and only the first.
            EXPECT_EQ(m.K.zones[0].zoneFlag1, !(c.layersOff && c.variant == 3)) << c.name;
            EXPECT_TRUE(m.K.zones[1].zoneFlag1) << c.name;
        }
    }
}

// A layer zone goes in right after the zone that made it; a later zone of the job that starts below
// the new layer's bottom is lifted to it for the search and is back in place afterwards.
TEST(SolFeatures, ALayerZoneLiftsTheLaterZonesBelowIt) {
    ZoneSearch m({{"A", 20, 50, 40, 60, 8}});
    m.K.hasLayerZones = true;
    m.K.pallet.loadinlayers = m.K.savedLayers = true;
    m.K.pallet.fulllayersonly = true;
    m.K.pallet.maxlayerheightdiffattop = 10;
    m.K.settings.overallmaxstack = 3;
    m.Zones({235, 200});
    m.place = [&m](int32_t z, tZoneLoad& load) { PlaceUnit(load, m.Box(0), T3DCoord{0, 0, 60.0 * z}); };
    m.sol.Search();
    ASSERT_EQ(m.seen.size(), 3u);
    EXPECT_NEAR(m.seen[1].bottom, 49, 1e-9);  // the new layer
    EXPECT_NEAR(m.seen[1].height, 190, 1e-9);
    EXPECT_EQ(m.seen[2].zones, 3);
    EXPECT_NEAR(m.seen[2].bottom, 49, 1e-9);  // the job's second zone, lifted
    EXPECT_NEAR(m.seen[2].height, 190, 1e-9);
    ASSERT_EQ(m.K.zones.size(), 2u);
    for (const tZoneInfo& z : m.K.zones) {
        EXPECT_DOUBLE_EQ(z.crd.hcoord, 0);
        EXPECT_DOUBLE_EQ(z.height, 239);
    }
    EXPECT_DOUBLE_EQ(m.K.zones[1].width, 200);
}

// A pallet to be loaded in layers whose boxes cannot cover the layer area asked for: trying layers
// first skips such a zone, otherwise the zone is loaded without layers and is the last one. The
// thread variant that loads without layers never asks, nor do the HZV rules.
TEST(SolFeatures, LayersFirstSkipsAZoneWithoutLayerArea) {
    struct Case {
        const char* name;
        int32_t threadMask;
        bool yesNo;
        std::vector<int32_t> zones;  // zones loaded
        std::vector<bool> layered;
        bool hzv = false;  // with layers first as a pallet mode of the run
    };
    const Case cases[] = {
        {"layers first", 2, true, {1}, {false}},
        {"layers off for the zone", 1, false, {0}, {false}},
        {"variant without layers", 1, true, {0, 1}, {false, false}},
        // The HZV rules load the zone in layers without asking.
        {"HZV", 2, false, {0, 1}, {true, true}, true},
    };
    for (const Case& c : cases) {
        ZoneSearch m({{"A", 20, 50, 40, 60, 8}});
        m.sol.optInfo->threadmask = c.threadMask;
        if (c.yesNo) m.SetFeature(ftrYesNoLayers);
        if (c.hzv) {
            m.SetFeature(ftrHZV);
            m.sol.optInfo->palletmodes.Include(pmLayersFirst);
        }
        m.K.isPallet = true;
        m.K.pallet.loadinlayers = m.K.savedLayers = true;
        m.K.pallet.minutilforlayers = 50;  // 20 boxes of 50 x 40 cover 40000 of 138650
        m.K.pallet.fulllayersonly = true;  // the iterations keep the layers
        m.Box(0).workFlag = true;
        m.Zones({235, 235});
        m.place = [&m](int32_t z, tZoneLoad& load) { PlaceUnit(load, m.Box(0), T3DCoord{60.0 * z, 0, 0}); };
        m.sol.Search();
        std::vector<int32_t> zones;
        std::vector<bool> layered;
        for (const tSeenZone& w : m.seen) {
            zones.push_back(w.zone);
            layered.push_back(w.layered);
        }
        EXPECT_EQ(zones, c.zones) << c.name;
        EXPECT_EQ(layered, c.layered) << c.name;
    }
}

}  // namespace
}  // namespace trv::cle
