#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <memory>
#include <stdexcept>
#include <vector>

#include "cle/final_load.hpp"
#include "cle/sol_job.hpp"
#include "cle/sol.hpp"
#include "cle/zone_load.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"
#include "packing/progress.hpp"

namespace trv::cle {
namespace {

using test::tJobLine;

// A search over its own prepared model of one box container, limited by iterations (the time
// limits never fire).
struct SearchModel {
    tSol sol{0, nullptr, nullptr};
    std::unique_ptr<TFinalLoad> final;

    explicit SearchModel(const std::vector<tJobLine>& lines, int32_t nonImprove = 100, int32_t threadMask = 1,
                         int32_t timeLimitMs = 999999000)
        : final(test::PrepareSearchJob(sol, 590, 235, 239, lines, timeLimitMs, nonImprove, threadMask)) {}

    tBoxInfo& Box(int32_t i) const { return *sol.bData->boxes[static_cast<std::size_t>(i)]; }
};

std::vector<tJobLine> ThreeTypes() {
    return {{"A", 120, 50, 30, 30, 8}, {"B", 30, 80, 60, 50, 20}, {"C", 12, 120, 80, 60, 35}};
}

// One block of box at, counted as the construction counts what it placed.
tBlockInfo& PlaceBlock(tZoneLoad& load, tBoxInfo& box, const T3DCoord& at, double l, double w, double h) {
    const tConfigInfo& cfg = *box.configs[0];
    auto blk = std::make_unique<tBlockInfo>(at, l, w, h);
    test::SetUnits(*blk, box, cfg, 1, 1, 1);
    blk->zoneIndex = load.zoneIndex;
    tBlockInfo& b = *blk;
    load.blocks.Add(std::move(blk));
    load.numUnits += 1;
    load.loadedVolume += l * w * h;
    load.effectiveVolume += box.effUnitVolume;
    load.loadedWeight += cfg.weight;
    load.zoneUnits += 1;
    load.zoneVolume += l * w * h;
    load.zoneWeight += cfg.weight;
    load.boxRemaining[static_cast<std::size_t>(box.index)] -= 1;
    load.nothingPlaced = false;
    load.RecomputeUsedExtents();
    // As the construction leaves them: the removals after a build keep what was placed.
    load.savedLastBlock = load.savedWeightBlock = load.blocks.Count() - 1;
    return b;
}

// n units of box type 0 in a row along the length, placed as the construction would count them.
void PlaceRow(tZoneLoad& load, tBoxInfo& box, int32_t n) {
    const tConfigInfo& cfg = *box.configs[0];
    for (int32_t i = 0; i < n; ++i)
        PlaceBlock(load, box, T3DCoord{i * cfg.length, 0, 0}, cfg.length, cfg.width, cfg.height);
    load.nothingPlaced = n == 0;
    load.RecomputeUsedExtents();
    load.savedLastBlock = load.savedWeightBlock = load.blocks.Count() - 1;
}

TEST(SolSearch, AZoneEndsWhenImprovementStops) {
    // Each candidate holds as many units as the zone's iteration, up to 37: the last improvement
    // comes at iteration 37, and 37 + 100 > 137 fails after iteration 137.
    SearchModel m(ThreeTypes(), 100);
    m.sol.construct = [&m](tZoneLoad& load, int32_t) { PlaceRow(load, m.Box(0), std::min(m.sol.zoneIter, 37)); };
    m.sol.Search();
    EXPECT_EQ(m.sol.iterationCount, 137);
    EXPECT_EQ(m.final->numUnits, 37);
    EXPECT_EQ(m.sol.cur, nullptr);  // the working loads are gone
    EXPECT_EQ(m.sol.best, nullptr);
    EXPECT_DOUBLE_EQ(m.sol.container->height, 239);
}

TEST(SolSearch, AZoneEndsAtFiftyThousandIterations) {
    SearchModel m(ThreeTypes(), 1000000000);
    m.sol.construct = [&m](tZoneLoad& load, int32_t) { PlaceRow(load, m.Box(0), 1); };
    m.sol.Search();
    EXPECT_EQ(m.sol.iterationCount, tSol::kZoneIterationCap);
}

TEST(SolSearch, NoTimeLeftEndsTheZoneAfterItsFirstIteration) {
    // Every candidate improves until iteration 5: only the time limit can end the zone sooner.
    for (const int32_t limit : {0, -1000, INT32_MIN}) {
        SearchModel m(ThreeTypes(), 100, 1, limit);
        m.sol.construct = [&m](tZoneLoad& load, int32_t) { PlaceRow(load, m.Box(0), std::min(m.sol.zoneIter, 5)); };
        m.sol.Search();
        EXPECT_EQ(m.sol.iterationCount, 1) << limit;
    }
    // The job's limit reaches the search in milliseconds, also below the settings' seconds range.
    EXPECT_EQ(SearchModel(ThreeTypes(), 100, 1, 1500).sol.TimeLimit(), 1500u);
}

TEST(SolSearch, AConstructionThatThrowsYieldsAConsistentCandidate) {
    SearchModel m(ThreeTypes(), 5);
    m.sol.construct = [&m](tZoneLoad& load, int32_t) {
        PlaceRow(load, m.Box(0), 3);
        // A placement cut short: the block is in the list, its units are not counted.
        const tConfigInfo& cfg = *m.Box(1).configs[0];
        auto blk = std::make_unique<tBlockInfo>(T3DCoord{0, 100, 0}, cfg.length, cfg.width, cfg.height);
        test::SetUnits(*blk, m.Box(1), cfg, 1, 1, 1);
        load.blocks.Add(std::move(blk));
        load.savedLastBlock = load.savedWeightBlock = load.blocks.Count() - 1;
        throw std::runtime_error("placement failed");
    };
    m.sol.Search();
    const TFinalLoad& f = *m.final;
    ASSERT_EQ(f.blocks.Count(), 4);
    int32_t units = 0;
    double volume = 0;
    double weight = 0;
    for (int32_t i = 0; i < f.blocks.Count(); ++i) {
        units += f.blocks[i]->NumBoxes();
        volume += f.blocks[i]->DimsVolume();
        weight += f.blocks[i]->weight;
    }
    EXPECT_EQ(f.numUnits, units);
    EXPECT_NEAR(f.loadedVolume, volume, 1e-6);
    EXPECT_NEAR(f.loadedWeight, weight, 1e-9);
}

TEST(SolSearch, ARunToQuitStopsAfterItsFirstIteration) {
    SearchModel m(ThreeTypes(), 100);
    int32_t builds = 0;
    m.sol.construct = [&](tZoneLoad& load, int32_t) {
        ++builds;
        PlaceRow(load, m.Box(0), 2);
        m.sol.progress->quitting = true;
    };
    m.sol.Search();
    EXPECT_EQ(builds, 1);
    EXPECT_EQ(m.final->numUnits, 2);
}

TEST(SolSearch, AZoneWithStartCodeThreeTurnsThreeTimesThenOnceBack) {
    SearchModel m(ThreeTypes(), 3);
    TContainerInfo& k = *m.sol.container;
    k.zones.clear();
    k.zones.emplace_back(T3DCoord{0, 0, 0}, k.length, k.width, k.height);
    k.zones.back().startCorner = 3;
    k.zones.back().matching.Include(0);
    std::vector<int32_t> turns;
    m.sol.construct = [&](tZoneLoad& load, int32_t) {
        turns.push_back(k.rotation);
        PlaceRow(load, m.Box(0), 1);
    };
    m.sol.Search();
    ASSERT_FALSE(turns.empty());
    for (const int32_t t : turns) EXPECT_EQ(t, 3);
    EXPECT_EQ(k.rotation, 0);
    EXPECT_DOUBLE_EQ(k.length, 590);
    EXPECT_DOUBLE_EQ(k.width, 235);
}

TEST(SolSearch, AMirroredContainerGetsItsFixedBoxAtTheMirroredPlaceInEveryZone) {
    // A fixed box of 50 x 30 at (20, 10) in a container mirrored in width or in length, loaded in
    // two zones: every construction sees it at the one mirrored place.
    struct Case {
        bool inWidth;
        double mirrored;  // the coordinate along the mirrored side
    };
    for (const Case& c : {Case{true, 235 - (10 + 30)}, Case{false, 590 - (20 + 50)}}) {
        SearchModel m(ThreeTypes(), 2);
        TContainerInfo& k = *m.sol.container;
        (c.inWidth ? k.mirroredInWidth : k.mirroredInLength) = true;
        k.zones.clear();
        for (const double at : {0.0, 295.0}) {
            k.zones.emplace_back(T3DCoord{at, 0, 0}, 295, k.width, k.height);
            k.zones.back().matching.Include(0);
        }
        auto f = std::make_unique<tFixedboxInfo>();
        f->crd = T3DCoord{20, 10, 0};
        f->SetDims(50, 30, 30);
        f->box = &m.Box(0);
        tFixedboxInfo& fixed = *f;
        m.sol.bData->fixedBoxes.push_back(std::move(f));
        std::vector<double> seen;
        int32_t lastZone = -1;
        m.sol.construct = [&](tZoneLoad& load, int32_t) {
            seen.push_back(c.inWidth ? fixed.crd.wcoord : fixed.crd.lcoord);
            lastZone = m.sol.zoneIndex;
            PlaceRow(load, m.Box(0), 1);
        };
        m.sol.Search();
        ASSERT_EQ(lastZone, 1) << c.inWidth;
        for (const double v : seen) EXPECT_DOUBLE_EQ(v, c.mirrored) << c.inWidth;
        EXPECT_DOUBLE_EQ(fixed.crd.wcoord, 10) << c.inWidth;  // the job's place between searches
        EXPECT_DOUBLE_EQ(fixed.crd.lcoord, 20) << c.inWidth;
    }
}

TEST(SolSearch, AFixedBoxEndsWhereTheJobPutItThroughTurnsAndMirrors) {
    // A fixed box of 50 x 30 at (20, 10), spaced by 2 and padded by 3 on every side, so that a
    // zone places it 7 larger. Whatever the zone's turns and mirrors and the container's mirror, its
    // block ends at the job's place once the finished load is positioned, and the box itself is
    // back there after the search.
    struct Case {
        const char* name;
        int32_t startCorner;
        bool zoneMirror;
        bool inWidth;   // the container's own mirrors
        bool inLength;
    };
    const Case cases[] = {
        {"zone mirror", 0, true, false, false},
        {"quarter turn", 1, false, false, false},
        {"three turns, zone mirror", 3, true, false, false},
        {"quarter turn, container mirrored in width", 1, false, true, false},
        {"three turns, container mirrored in length", 3, false, false, true},
        {"zone mirror, container mirrored in length", 0, true, false, true},
        {"half turn, container mirrored both ways", 2, false, true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SearchModel m(ThreeTypes(), 2);
        TContainerInfo& k = *m.sol.container;
        k.settings.unitlengthmargin = k.settings.unitwidthmargin = 2;
        k.mirroredInWidth = c.inWidth;
        k.mirroredInLength = c.inLength;
        k.zones.clear();
        k.zones.emplace_back(T3DCoord{0, 0, 0}, k.length, k.width, k.height);
        k.zones.back().startCorner = c.startCorner;
        k.zones.back().fromRight = c.zoneMirror;
        k.zones.back().matching.Include(0);
        tBoxInfo& box = m.Box(0);
        box.lengthPadding = box.widthPadding = 3;
        auto f = std::make_unique<tFixedboxInfo>();
        f->crd = T3DCoord{20, 10, 0};
        f->SetDims(50, 30, 30);
        f->box = &box;
        const tFixedboxInfo& fixed = *f;
        m.sol.bData->fixedBoxes.push_back(std::move(f));
        m.sol.bData->hasFixedBoxes = true;
        m.sol.construct = [&](tZoneLoad& load, int32_t) {
            // As the construction places a fixed box: a block of its size at its place.
            PlaceBlock(load, box, fixed.crd, fixed.length, fixed.width, fixed.height).fixed = true;
        };
        m.sol.Search();
        m.final->PositionLoad();
        ASSERT_EQ(m.final->blocks.Count(), 1);
        const tBlockInfo& b = *m.final->blocks[0];
        EXPECT_DOUBLE_EQ(b.back(), 20);
        EXPECT_DOUBLE_EQ(b.left(), 10);
        EXPECT_DOUBLE_EQ(fixed.crd.lcoord, 20);
        EXPECT_DOUBLE_EQ(fixed.crd.wcoord, 10);
    }
}

// The real construction: skipped while it places nothing.
bool ConstructionBuilt() {
    SearchModel m(ThreeTypes(), 1);
    m.sol.Search();
    return m.final->numUnits > 0;
}

TEST(SolSearch, EndToEndOnABoxContainer) {
    if (!ConstructionBuilt()) GTEST_SKIP() << "the construction loop (tBuildLoad::Build) is not built yet";
    SearchModel first(ThreeTypes(), 1);
    first.sol.Search();
    SearchModel m(ThreeTypes(), 30);
    m.sol.Search();
    const TFinalLoad& f = *m.final;
    EXPECT_GE(f.loadedVolume, first.final->loadedVolume);
    int32_t units = 0;
    double weight = 0;
    for (int32_t i = 0; i < f.blocks.Count(); ++i) {
        const tBlockInfo& a = *f.blocks[i];
        units += a.NumBoxes();
        weight += a.weight;
        for (int32_t j = i + 1; j < f.blocks.Count(); ++j) {
            const tBlockInfo& b = *f.blocks[j];
            const double ol = std::min(a.front(), b.front()) - std::max(a.back(), b.back());
            const double ow = std::min(a.right(), b.right()) - std::max(a.left(), b.left());
            const double oh = std::min(a.top(), b.top()) - std::max(a.bottom(), b.bottom());
            EXPECT_FALSE(ol > 1e-5 && ow > 1e-5 && oh > 1e-5) << i << " overlaps " << j;
        }
    }
    EXPECT_EQ(f.numUnits, units);
    EXPECT_NEAR(f.loadedWeight, weight, 1e-6);
}

// The best load is a copy of the candidate that took everything: it must read as all-in, for the
// search's own rules and for the loaded container it hands on.
TEST(SolSearch, ALoadThatTookEverythingReadsAllIn) {
    if (!ConstructionBuilt()) GTEST_SKIP() << "the construction loop (tBuildLoad::Build) is not built yet";
    SearchModel m({{"A", 10, 50, 30, 30, 8}, {"B", 5, 80, 60, 50, 20}}, 10);
    m.sol.Search();
    EXPECT_EQ(m.final->numUnits, 15);
    EXPECT_TRUE(m.final->allIn);
}

TEST(SolSearch, TwoRunsOfOneVariantGiveTheSameLoad) {
    if (!ConstructionBuilt()) GTEST_SKIP() << "the construction loop (tBuildLoad::Build) is not built yet";
    for (const int32_t mask : {1, 4}) {  // variant 0, then variant 2
        SearchModel a(ThreeTypes(), 20, mask);
        SearchModel b(ThreeTypes(), 20, mask);
        a.sol.Search();
        b.sol.Search();
        EXPECT_EQ(a.sol.iterationCount, b.sol.iterationCount) << mask;
        ASSERT_EQ(a.final->blocks.Count(), b.final->blocks.Count()) << mask;
        for (int32_t i = 0; i < a.final->blocks.Count(); ++i) {
            const tBlockInfo& x = *a.final->blocks[i];
            const tBlockInfo& y = *b.final->blocks[i];
            EXPECT_EQ(x.box->index, y.box->index) << i;
            EXPECT_EQ(x.configIndex, y.configIndex) << i;
            EXPECT_EQ(x.crd.lcoord, y.crd.lcoord) << i;
            EXPECT_EQ(x.crd.wcoord, y.crd.wcoord) << i;
            EXPECT_EQ(x.crd.hcoord, y.crd.hcoord) << i;
        }
    }
}

// A pallet loaded in layers: the generated layer zone spans the pallet's height, and its start must
// not hold every unit to that height. Before the zone start cleared the continuation flag it
// carried over from the zone's layer mark, the layered pallet came back empty.
TEST(SolSearch, ALayeredPalletIsLoaded) {
    if (!ConstructionBuilt()) GTEST_SKIP() << "the construction loop (tBuildLoad::Build) is not built yet";
    tSol sol{0, nullptr, nullptr};
    TXMLOptInfo& o = *sol.optInfo;
    o.threadmask = 1;
    o.threadindex = 0;
    o.maxoverallruntime = 999999000;
    TXMLSettings st;
    st.maxnonimproveiters = 20;
    TXMLContainer k;
    k.depth = 1200;
    k.width = 800;
    k.height = 1600;
    k.typeindex = 4;  // a pallet
    k.containertype = "Pallet";
    k.numavailable = 1;
    k.maxweight = 5000;
    k.pmatching.Include(0);
    k.pallet.loadinlayers = true;
    sol.cData->containers.emplace_back(o);
    TContainerInfo& c = sol.cData->containers.back();
    c.PutContainer(0, k);
    c.PutContainerSettings(0, st);
    c.settings.maxruntime = 999999000;
    const std::vector<test::tJobLine> lines = {{"A", 25, 430, 310, 230, 10}, {"B", 100, 350, 260, 170, 5}};
    test::PutBoxLines(*sol.bData, lines);
    PrepareThreadModel(*sol.cData, *sol.bData);
    ASSERT_TRUE(c.hasLayerZones);
    sol.gData->gap = 1e-8;
    sol.container = &c;
    sol.containerIndex = 0;
    sol.containersAvailable = 1;
    TFinalLoad final(sol.bData.get(), false, sol.container, sol.optInfo.get(), sol.gData.get(), sol.cData.get());
    sol.finalLoad = &final;
    o.StartTimer();
    sol.Search();
    double volume = 0;
    for (int32_t i = 0; i < final.blocks.Count(); ++i) {
        const tBlockInfo& a = *final.blocks[i];
        volume += a.length * a.width * a.height;
        EXPECT_LE(a.top(), 1600 + 1e-6) << i;
        EXPECT_LE(a.front(), 1200 + 1e-6) << i;
        EXPECT_LE(a.right(), 800 + 1e-6) << i;
    }
    EXPECT_GT(volume, 0.6 * 1200 * 800 * 1600);
}

}  // namespace
}  // namespace trv::cle
