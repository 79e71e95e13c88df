// The set-up at the start of every build of the pallet engine: the order of its draws, the state it
// leaves for the cycles and the fixed boxes of the container's first zone.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/choice_rules.hpp"
#include "foundation/features.hpp"
#include "mpe_fixture.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

struct SetupModel : MpeModel {
    tBoxInfo* a;
    tConfigInfo* ca;
    tBoxInfo* b;
    tConfigInfo* cb;
    explicit SetupModel(double W = 80) : MpeModel(120, W, 200) {
        a = &AddBox(20, 20, 20);
        ca = &AddConfig(*a);
        b = &AddBox(30, 20, 20);
        cb = &AddConfig(*b);
        Make();
        L().TargetCount = {3, 0};
        L().Remaining = {3, 0};
        L().PickedCount = {0, 0};
    }
    tBuildLoad& L() { return *load; }
    tPackageInfo& Pkg(tBoxInfo& box, tConfigInfo& cfg, int32_t rotation = 0) {
        tPackageInfo& p = bd.packages.Add(cfg.length, cfg.width, cfg.height, 0);
        p.box = &box;
        p.config = &cfg;
        p.nl = p.nw = p.nh = 1;
        p.singleBox = true;
        p.rotation = rotation;
        return p;
    }
    void Fixed(tBoxInfo& box, const T3DCoord& at, int32_t rotation = 0) {
        bd.fixedBoxes.push_back(std::make_unique<tFixedboxInfo>());
        tFixedboxInfo& f = *bd.fixedBoxes.back();
        f.box = &box;
        f.crd = at;
        f.length = box.length;
        f.width = box.width;
        f.height = box.height;
        f.rotation = rotation;
    }
};

// The draws of a set-up on a truck, replayed on a copy of the walk. A load without effective
// volume (or one whose items stay in one container) skips the ratio draw, and every later draw
// takes the value one position earlier.
TEST(MpeSetup, DrawOrderAndTheSkippedRatioDraw) {
    struct tCase {
        const char* name;
        double effvolume;
        bool oneContainer;
        bool ratioDrawn;
    };
    const tCase cases[] = {
        {"loaded", 1.0e5, false, true},
        {"empty", 0, false, false},
        {"items in one container", 1.0e5, true, false},
    };
    for (const tCase& k : cases) {
        SCOPED_TRACE(k.name);
        SetupModel m;
        m.Pkg(*m.a, *m.ca);
        m.Pkg(*m.b, *m.cb);
        m.c->settings.keepitemsinonecontainer = k.oneContainer;
        tBuildLoad& l = m.L();
        l.effvolume = k.effvolume;
        l.ZoneRound = 1;
        TRandomWalk w = l.RandomWalk;
        l.SetupBuild();

        EXPECT_DOUBLE_EQ(l.BuildRatio, k.ratioDrawn ? VolumeCapFactor(w.NextRandom()) : 1.0);
        EXPECT_EQ(l.SortDistances, w.NextRandom() > 0.5 + 1e-5);
        EXPECT_EQ(l.AltScoreWeights, w.NextRandom() < 0.5 - 1e-5);
        w.NextRandom();  // complex build: drawn, off for several box types
        EXPECT_EQ(l.ComplexBuild, 0);
        EXPECT_EQ(l.wideSpotSwitch, w.NextRandom() > 0.5 + 1e-5);
        EXPECT_EQ(l.BuildSwitchD, 1) << "no draw in the first rounds";
        EXPECT_EQ(l.BuildSwitchG, w.NextRandom() > 0.5 + 1e-5);
        EXPECT_DOUBLE_EQ(l.RandomScale, w.NextRandom() * 50);
        // Only box types with units to load draw a size factor.
        const double factor = static_cast<double>(RoundUp64((0.6 * w.NextRandom() + 0.4) * 10)) / 10;
        EXPECT_DOUBLE_EQ(m.a->stackingFactor, factor);
        EXPECT_DOUBLE_EQ(m.b->stackingFactor, 1.0);
        EXPECT_EQ(l.NextRandom(), w.NextRandom()) << "no further draw";
        EXPECT_GE(factor, 0.5);
        EXPECT_LE(factor, 1.0);

        ASSERT_EQ(l.Packages.size(), 2u);
        EXPECT_EQ(l.Packages[0], m.bd.packages[0]);
        EXPECT_DOUBLE_EQ(l.Packages[0]->factor, factor);
        EXPECT_DOUBLE_EQ(l.Packages[1]->factor, 1.0);
        EXPECT_EQ(l.BuildSwitchC, 1);
        EXPECT_DOUBLE_EQ(l.StartEffVolume, k.effvolume);
        EXPECT_EQ(l.CurSeq, 999999);
        EXPECT_EQ(l.SeqFloor, -1);
        EXPECT_EQ(l.PrevSeq, -1);
        EXPECT_EQ(l.PrevSeq2, -1);
        EXPECT_TRUE(l.firstPlacement);
        EXPECT_EQ(l.Spots.Count(), 1);
    }
}

TEST(MpeSetup, RollAndSpotSwitches) {
    struct tCase {
        const char* name;
        bool rolls, standing, fixedBox, hzv;
        int32_t zoneRound;
        double containerWidth;
        uint8_t switchA, switchE;
    };
    const tCase cases[] = {
        {"boxes", false, false, false, false, 3, 80, 0, 0},
        {"lying rolls, first round", true, false, false, false, 0, 80, 1, 1},
        {"standing rolls, later round", true, true, false, false, 3, 80, 0, 0},
        {"rolls wider than half the container", true, true, false, false, 3, 30, 1, 0},
        {"rolls with a fixed box", true, true, true, false, 3, 80, 1, 0},
        {"the HZV rule", false, false, false, true, 3, 80, 0, 1},
    };
    for (const tCase& k : cases) {
        SCOPED_TRACE(k.name);
        SetupModel m(k.containerWidth);
        m.bd.onlyRolls = k.rolls;
        m.bd.allStandingRolls = k.standing;
        m.fx.options.isHZV = k.hzv;
        if (k.fixedBox) m.Fixed(*m.b, T3DCoord{0, 0, 0});
        m.bd.minLength = m.bd.minWidth = 20;  // the statistics the set-up finds (it refreshes them later)
        tBuildLoad& l = m.L();
        l.ZoneRound = k.zoneRound;
        l.SetupBuild();
        EXPECT_EQ(l.BuildSwitchA, k.switchA);
        EXPECT_EQ(l.BuildSwitchE, k.switchE);
    }
}

TEST(MpeSetup, CompactingPalletDrawsItsWeights) {
    SetupModel m;
    m.c->isPallet = true;
    tBuildLoad& l = m.L();
    l.LoadSpace.compacting = true;
    l.PosWeight1 = 1;
    l.PosWeight2 = 2;
    l.PosWeight3 = 3;
    l.PosWeight4 = 4;
    TRandomWalk w = l.RandomWalk;
    l.SetupBuild();
    EXPECT_EQ(l.SortDistances, 0);
    w.NextRandom();  // score weights switch
    w.NextRandom();  // complex build
    EXPECT_DOUBLE_EQ(l.PosWeight1, 1 * (0.9 + w.NextRandom() * 0.2));
    EXPECT_DOUBLE_EQ(l.PosWeight2, 2 * (0.9 + w.NextRandom() * 0.2));
    EXPECT_DOUBLE_EQ(l.PosWeight3, 3 * (0.9 + w.NextRandom() * 0.2));
    EXPECT_DOUBLE_EQ(l.PosWeight4, 4 * (0.9 + w.NextRandom() * 0.2));
    EXPECT_EQ(l.wideSpotSwitch, w.NextRandom() > 0.5 + 1e-5);
}

TEST(MpeSetup, LaterRoundsDrawTheCentreOfGravitySwitch) {
    SetupModel m;
    tBuildLoad& l = m.L();
    l.ZoneRound = 3;
    TRandomWalk w = l.RandomWalk;
    l.SetupBuild();
    for (int32_t i = 0; i < 4; ++i) w.NextRandom();  // sort, weights, complex build, wide spot (no ratio: empty)
    EXPECT_EQ(l.BuildSwitchD, w.NextRandom() > 0.75 + 1e-5);
    EXPECT_EQ(l.BuildSwitchG, w.NextRandom() > 0.5 + 1e-5);
}

TEST(MpeSetup, LayeredLoadOpensItsLayer) {
    SetupModel m;
    tBuildLoad& l = m.L();
    m.c->settings.maxsupportheightdiff = 1;
    m.AddBlock(*m.a, *m.ca, T3DCoord{0, 0, 0}, 2, 1, 1);  // 40 x 20 covered at the bottom
    l.layered = true;
    l.LoadSpace.CoveredAreaSwitch = true;
    l.LayerNo = 2;
    l.CurLayer.Height = 55;
    TRandomWalk w = l.RandomWalk;
    l.SetupBuild();
    EXPECT_EQ(l.SortDistances, 0);
    EXPECT_EQ(l.LayerNo, 3);
    EXPECT_DOUBLE_EQ(l.CurLayer.Height, 0);
    EXPECT_DOUBLE_EQ(l.CurLayer.FreeTopArea, 800);
    EXPECT_DOUBLE_EQ(l.CurLayer.NetFootprint, 800);
    // A layered load draws no distance sort: the walk is one draw behind a plain load's.
    EXPECT_EQ(l.AltScoreWeights, w.NextRandom() < 0.5 - 1e-5);
    // A zone space that is not the container's footprint starts its layer empty.
    SetupModel zone;
    zone.c->settings.maxsupportheightdiff = 1;
    zone.AddBlock(*zone.a, *zone.ca, T3DCoord{0, 0, 0});
    zone.L().layered = true;
    zone.L().LoadSpace.CoveredAreaSwitch = true;
    zone.L().LoadSpace.length = 60;
    zone.L().SetupBuild();
    EXPECT_DOUBLE_EQ(zone.L().CurLayer.FreeTopArea, 0);
}

TEST(MpeSetup, ProductTogetherBoxOfAnEarlierBuild) {
    struct tCase {
        const char* name;
        int32_t zoneUnits;
        int32_t remaining;
        bool consecutively;
        bool released;
    };
    const tCase cases[] = {
        {"used up", 0, 0, true, true},
        {"not loaded consecutively", 0, 2, false, true},
        {"loaded consecutively", 0, 2, true, false},
        {"the zone holds units", 3, 0, false, false},
    };
    for (const tCase& k : cases) {
        SCOPED_TRACE(k.name);
        SetupModel m;
        m.c->settings.loadproductsconsecutively = k.consecutively;
        tBuildLoad& l = m.L();
        l.ZoneUnits = k.zoneUnits;
        l.Remaining[0] = k.remaining;
        l.LastBox = m.a;
        l.PickedCount[0] = 4;
        l.SetupBuild();
        EXPECT_EQ(l.LastBox, k.released ? nullptr : m.a);
        EXPECT_EQ(l.PickedCount[0], k.released ? 0 : 4);
    }
}

TEST(MpeSetup, GroupAndBatchLeftOutOnlyWhileTheSearchLacksUnits) {
    int32_t groupsLeftOut = 0;
    int32_t batchesLeftOut = 0;
    for (int32_t round = 0; round < 24; ++round) {
        SCOPED_TRACE(round);
        SetupModel m;
        m.fx.options.eachseqmustbefinished = false;
        for (int32_t g = 0; g < 4; ++g) {
            m.bd.groups.push_back(std::make_unique<tGroupInfo>());
            m.bd.groups.back()->index = g;  // group 0 is no real group
            m.bd.groups.back()->excluded = true;
        }
        m.bd.numGroupParts = 4;  // one stop per group, as the job preparation counts them
        // Stops 3, 1, 2: the last stop is the first batch.
        for (int32_t i = 0; i < 3; ++i) {
            m.bd.batches.push_back(std::make_unique<tBatchInfo>());
            m.bd.batches.back()->sequence = i == 0 ? 3 : i;
            m.bd.batches.back()->flagged = true;
        }
        tBuildLoad& l = m.L();
        // Stands in for the search's best load so far.
        tBuildLoad ref(0, m.c, BuildOptions(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
        for (int32_t i = 0; i < round; ++i) l.NextRandom();
        l.RefLoad = &ref;
        l.RefLoad->allloaded = round % 6 == 5;
        TRandomWalk w = l.RandomWalk;
        l.SetupBuild();
        for (int32_t i = 0; i < 5; ++i) w.NextRandom();  // sort, weights, complex build, wide spot, switch G
        w.NextRandom();  // random scale
        if (l.RefLoad->allloaded) {
            for (const auto& g : m.bd.groups) EXPECT_TRUE(g->excluded);
            // A batch left out of an earlier build is back in.
            for (const auto& bt : m.bd.batches) EXPECT_FALSE(bt->flagged);
            continue;
        }
        int32_t group = -1;
        if (w.NextRandom() > 0.66 + 1e-5) group = w.RandomInt(3);
        // The draw is made as it always was; only the last stop is left out.
        int32_t batch = -1;
        if (w.NextRandom() > 0.66 + 1e-5) {
            w.RandomInt(2);
            batch = 0;
        }
        for (int32_t g = 0; g < 4; ++g) EXPECT_EQ(m.bd.groups[static_cast<std::size_t>(g)]->excluded, g == group && g != 0) << g;
        for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(m.bd.batches[static_cast<std::size_t>(i)]->flagged, i == batch) << i;
        groupsLeftOut += group > 0 ? 1 : 0;
        batchesLeftOut += batch >= 0 ? 1 : 0;
    }
    EXPECT_GT(groupsLeftOut, 0);
    EXPECT_GT(batchesLeftOut, 0);
}

TEST(MpeSetup, FixedBoxesReusedSkippedAndGivenASpot) {
    SetupModel m;
    m.a->productType = ptSofa;  // the search for a package also asks for the turn
    m.Pkg(*m.a, *m.ca, 0);
    m.Pkg(*m.a, *m.ca, 1);
    m.Fixed(*m.a, T3DCoord{0, 0, 0}, 0);
    m.Fixed(*m.a, T3DCoord{60, 40, 0}, 1);  // same box and size: the package goes on, turn or not
    m.Fixed(*m.b, T3DCoord{0, 40, 0});      // no package of box b: skipped
    m.Fixed(*m.a, T3DCoord{90, 0, 0}, 1);   // after a skip the package is looked up again
    tBuildLoad& l = m.L();
    l.TargetCount = {5, 1};
    l.Remaining = {5, 1};
    m.c->settings.loadproductsconsecutively = true;
    l.LastBox = m.b;
    l.PickedCount[1] = 2;
    l.ZoneFlag = 1;
    l.SetupBuild();
    struct tWant {
        T3DCoord at;
        int32_t rotation;
    };
    const tWant want[] = {{{0, 0, 0}, 0}, {{60, 40, 0}, 0}, {{90, 0, 0}, 1}};
    ASSERT_EQ(l.blocks.Count(), 3);
    for (int32_t i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const tBlockInfo& blk = *l.blocks[i];
        EXPECT_FALSE(CoordsDiffer(blk.crd, want[i].at));
        EXPECT_EQ(blk.box, m.a);
        EXPECT_EQ(blk.rotation, want[i].rotation);
        EXPECT_TRUE(blk.fixed);
    }
    EXPECT_EQ(l.BlockMark1, 2);
    // The spots at the fixed boxes' corners, found or made for them, are used up; spots around
    // the placed packages are added.
    for (const auto& s : l.Spots) {
        for (const tWant& w : want) EXPECT_TRUE(CoordsDiffer(s->crd, w.at));
    }
    EXPECT_GT(l.Spots.Count(), 1);
    // Fixed boxes start no product run: the box the placement made the product-together box is
    // let go again with its picks.
    EXPECT_EQ(l.LastBox, nullptr);
    EXPECT_EQ(l.PickedCount[0], 0);
    EXPECT_EQ(l.PickedCount[1], 2);

    // A build places the fixed boxes of its own zone only: none of zone 0 in zone 1's, zone 1's
    // there (a box fixed in the second zone was never placed).
    SetupModel later;
    later.Pkg(*later.a, *later.ca);
    later.Fixed(*later.a, T3DCoord{0, 0, 0});
    later.Fixed(*later.a, T3DCoord{60, 0, 0});
    later.bd.fixedBoxes.back()->zone = 1;
    later.L().ZoneIndex = 1;
    later.L().SetupBuild();
    ASSERT_EQ(later.L().blocks.Count(), 1);
    EXPECT_FALSE(CoordsDiffer(later.L().blocks[0]->crd, T3DCoord{60, 0, 0}));
}

}  // namespace
}  // namespace trv::mpe
