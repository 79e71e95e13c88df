// The pallet engine's score of a block at a spot: the weighted distances, the chain of factors and
// penalties, its two draws and its guards.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "engine/score_cap.hpp"
#include "mpe_fixture.hpp"
#include "packing/package_info.hpp"
#include "walk_compare.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;
using test::ScriptDraws;

// A load over a 120 x 80 x 200 truck with one box type of 20 x 20 x 10 units (10 kg, 50 to load)
// and a spot at (40, 0, 0).
struct ScoreModel : MpeModel {
    tBoxInfo& box;
    tConfigInfo& cfg;
    tBuildLoad& L;
    std::unique_ptr<tPackageInfo> pkg;
    tSpotInfo spot{T3DCoord{40, 0, 0}, 20, 20, 10};
    tGroupInfo group;

    explicit ScoreModel(int32_t nl = 1, int32_t nw = 1, int32_t nh = 1)
        : MpeModel(120, 80, 200), box(AddBox(20, 20, 10)), cfg(AddConfig(box)), L(Make()) {
        box.remaining = 50;
        L.Remaining = {50};
        L.TargetCount = {50};
        L.PosWeight1 = L.PosWeight2 = L.PosWeight3 = 1.0;
        L.PosWeight4 = 3.0;
        bd.maxLength = bd.maxWidth = bd.maxHeight = bd.maxUnitHeight = 200;
        Repack(nl, nw, nh);
    }

    void Repack(int32_t nl, int32_t nw, int32_t nh) {
        pkg = boxfix::MakeBlock(box, cfg, nl, nw, nh);
        pkg->volume = pkg->origVolume = pkg->DimsVolume();
        pkg->weight = 10.0 * pkg->units;
        pkg->sequence = 0;
    }

    // The package standing at the spot's corner moved by (dl, dw, dh).
    t3DSpace At(double dl = 0, double dw = 0, double dh = 0) const {
        return t3DSpace(pkg->length, pkg->width, pkg->height,
                        T3DCoord{spot.crd.lcoord + dl, spot.crd.wcoord + dw, spot.crd.hcoord + dh});
    }
    double Score(const t3DSpace& k) { return L.Score(*pkg, spot, k); }
};

using test::SameWalk;

TEST(MpeScore, ExactCornerFitScoresZeroAndMisfitsAreWeighedByTheBuildsSwitches) {
    ScoreModel m;
    EXPECT_EQ(m.Score(m.At()), 0);

    // A spot 30 x 25 x 14 and the block 2 behind its corner: D = 2, E = 10, F = 5, H = 4.
    struct Case {
        std::string name;
        std::function<void(ScoreModel&)> set;
        double score;
    };
    const std::vector<Case> cases = {
        {"plain: E and F ordered", [](ScoreModel&) {}, 6 * 3 * 2 + 4 * 5 + 2 * 10 + 2 * 4},
        {"plain, other weights", [](ScoreModel& m) { m.L.AltScoreWeights = 1; }, 5 * 3 * 2 + 5 * 5 + 6 * 10 + 6 * 4},
        {"HZV orders all three", [](ScoreModel& m) { m.fx.SetFeature(ftrHZV); }, 36 + 4 * 4 + 2 * 5 + 2 * 10},
        {"layered: no height term", [](ScoreModel& m) { m.L.layered = true; }, 36 + 4 * 5 + 2 * 10},
        {"complex build: no height term", [](ScoreModel& m) { m.L.ComplexBuild = 1; }, 36 + 4 * 5 + 2 * 10},
        {"sorted distances: the largest goes to the height", [](ScoreModel& m) { m.L.SortDistances = 1; },
         36 + 4 * 4 + 2 * 5},
        {"shrinking space", [](ScoreModel& m) { m.L.LoadSpace.compacting = true; }, 5 * 2 + 10 + 3 * 5 + 3 * 4},
        {"shrinking space, compact in height",
         [](ScoreModel& m) {
             m.L.LoadSpace.compacting = true;
             m.c->compactInHeight = true;
         },
         5 * 2 + 3 * 10 + 3 * 5 + 4},
        {"single batch: a third of the height misfit", [](ScoreModel& m) { m.bd.numBatches = 1; },
         36 + 4 * 5 + 2 * 10 + 2 * 4.0 / 3},
        {"height misfit within the allowed difference",
         [](ScoreModel& m) { m.c->settings.maxsupportheightdiff = 4; }, 36 + 4 * 5 + 2 * 10},
    };
    for (const Case& k : cases) {
        ScoreModel s;
        s.spot.SetDims(30, 25, 14);
        k.set(s);
        EXPECT_DOUBLE_EQ(s.Score(s.At(2)), k.score) << k.name;
    }
}

TEST(MpeScore, SpecialLayersPreferLongRowsOutsideLayeredLoads) {
    struct Case {
        int32_t nl, nw;
        std::function<void(ScoreModel&)> set;
        double factor;
    };
    const std::vector<Case> cases = {
        {4, 1, [](ScoreModel&) {}, 0.5},
        {1, 4, [](ScoreModel&) {}, 0.5},
        {3, 1, [](ScoreModel&) {}, 0.75},
        {2, 2, [](ScoreModel&) {}, 1.0},
        {4, 1, [](ScoreModel& m) { m.L.layered = true; }, 1.0},
        {4, 1, [](ScoreModel& m) { m.fx.SetFeature(ftrMarnovi); }, 1.0},
        {4, 1, [](ScoreModel& m) { m.fx.SetFeature(ftrPruvel); }, 1.0},
    };
    for (const Case& k : cases) {
        ScoreModel plain(k.nl, k.nw, 1);
        k.set(plain);
        const double base = plain.Score(plain.At(2));
        ScoreModel special(k.nl, k.nw, 1);
        k.set(special);
        special.fx.SetPalletMode(pmSpecialLayers);
        const double s = special.Score(special.At(2));
        ASSERT_GT(base, 0);
        EXPECT_DOUBLE_EQ(s, base * k.factor) << k.nl << " x " << k.nw;
    }
}

TEST(MpeScore, PreferencesAndPenaltiesApplyInTheirOrder) {
    // Each case against the same placement without it (base 36 + 20 + 20 + 8 = 84); shape, when
    // given, is applied to both.
    struct Case {
        std::string name;
        std::function<void(ScoreModel&)> set;
        double factor;
        double add;
        std::function<void(ScoreModel&)> shape = {};
    };
    const std::vector<Case> cases = {
        {"on the configuration below", [](ScoreModel& m) { m.spot.baseConfig = &m.cfg; }, 0.8, 0},
        {"behind the same configuration", [](ScoreModel& m) { m.spot.backConfig = &m.cfg; }, 0.8, 0},
        {"beside it", [](ScoreModel& m) { m.spot.sideConfig = &m.cfg; }, 0.9, 0},
        {"below and beside: one preference", [](ScoreModel& m) {
             m.spot.baseConfig = &m.cfg;
             m.spot.sideConfig = &m.cfg;
         }, 0.8, 0},
        {"weak top high up", [](ScoreModel& m) {
             m.box.weakTop = true;
             m.spot.crd.hcoord = 160;
         }, 0.75, 0},
        {"earlier sequence", [](ScoreModel& m) { m.L.CurSeq = 1; }, 0.75, 0},
        {"combination code", [](ScoreModel& m) { m.box.combiCode = 2; }, 0.9, 0},
        {"not spread", [](ScoreModel& m) { m.pkg->spreadAllowed = false; }, 1.1, 0},
        {"bottom-only on the floor", [](ScoreModel& m) { m.pkg->bottomTopOnly = kBottomOnlyBit; }, 0.7, 0},
        {"bottom-only on the floor, floor tight", [](ScoreModel& m) {
             m.pkg->bottomTopOnly = kBottomOnlyBit;
             m.L.FloorAreaTight = 1;
         }, 0.2, 0},
        {"stack limit 1 for a flat configuration", [](ScoreModel& m) { m.L.LoadSpace.stackLimit = 1; }, 2, 0},
        {"brace at the back, nothing may stand on it", [](ScoreModel& m) {
             m.c->settings.braceunitsatback = true;
             m.box.countLimit = 0;
         }, 2, 0},
        {"value factor", [](ScoreModel& m) {
             m.fx.options.optimizeonvalue = true;
             m.pkg->costFactor = 1.5;
         }, 1.5, 0},
        {"effective volume counts squared", [](ScoreModel& m) { m.pkg->origVolume = m.pkg->volume / 2; }, 4, 0},
        {"sequence within the current group", [](ScoreModel& m) {
             m.fx.options.usesequencewithingroups = true;
             m.pkg->group = m.L.curgroup = &m.group;
         }, 1, 1999999.8},
        {"one set per container at the corner", [](ScoreModel& m) {
             m.c->settings.onesetpercontainer = true;
             m.spot.crd.lcoord = -2;  // the block at the corner of the floor
         }, 1, 1999999.8},
        // 20 left above the block: the height misfit gains twice the room (weighed 2), and the
        // room is added once more at the end.
        {"room above less than the lowest unit", [](ScoreModel& m) {
             m.bd.minHeight = 30;
             m.spot.crd.hcoord = 170;
         }, 1, 2 * (2 * 20) + 2 * 20},
        {"above the highest place coordinate", [](ScoreModel& m) { m.c->highestPlaceCoord = 5; }, 1, 4 * 190},
        {"single sofa unit of two configurations on the floor", [](ScoreModel& m) {
             m.box.productType = ptSofa;
             boxfix::AddConfig(m.box, 20, 10, 20);
         }, 1, 2999999.7},
        {"row longer than the row limit along the side", [](ScoreModel& m) { m.cfg.rowLengthLimit = 10; }, 1,
         2999999.7},
        {"row limit under Marnovi",
         [](ScoreModel& m) { m.cfg.rowLengthLimit = 10; }, 1, 0, [](ScoreModel& m) { m.fx.SetFeature(ftrMarnovi); }},
        {"Ketterow: two along beyond three quarters", [](ScoreModel& m) { m.fx.SetFeature(ftrKetterow); }, 1,
         2999999.7, [](ScoreModel& m) {
             m.Repack(2, 1, 1);
             m.spot.crd.lcoord = 70;
         }},
        {"Ketterow in another thread variant", [](ScoreModel& m) {
             m.fx.SetFeature(ftrKetterow);
             m.fx.SetThreadVariant(1);
         }, 1, 0, [](ScoreModel& m) {
             m.Repack(2, 1, 1);
             m.spot.crd.lcoord = 70;
         }},
    };
    for (const Case& k : cases) {
        ScoreModel base;
        base.spot.SetDims(30, 25, 14);
        ScoreModel s;
        s.spot.SetDims(30, 25, 14);
        if (k.shape) {
            k.shape(base);
            k.shape(s);
        }
        k.set(s);
        // The same geometry without the preference.
        base.spot.crd = s.spot.crd;
        const double b = base.Score(base.At(2));
        EXPECT_DOUBLE_EQ(s.Score(s.At(2)), b * k.factor + k.add) << k.name;
    }
}

TEST(MpeScore, TopOnlyPackagesPayForTheRoomLeftAbove) {
    ScoreModel m;
    m.pkg->bottomTopOnly = kTopOnlyBit;
    m.spot.crd.hcoord = 190;  // the block's top is the space's top
    EXPECT_EQ(m.Score(m.At()), 0);
    m.spot.crd.hcoord = 100;  // 90 left above
    EXPECT_DOUBLE_EQ(m.Score(m.At()), 2 * 90);
    // With a tight top area a top-only package is halved where a unit no longer fits above.
    m.L.TopAreaTight = 1;
    m.spot.SetDims(30, 20, 10);
    m.spot.crd.hcoord = 185;  // 5 left, less than the 10 of the lowest unit
    // Length misfit 10 and height misfit twice the 5 left above, weighed 2 each after ordering.
    const double misfits = 2 * 10 + 2 * 10;
    EXPECT_DOUBLE_EQ(m.Score(m.At()), misfits * 0.5 + 2 * 5 + 2 * 5);
    // Any other package gets the top tier there instead (capped).
    m.pkg->bottomTopOnly = 0;
    EXPECT_DOUBLE_EQ(m.Score(m.At()), misfits + 2999999.7 + 2 * 5);
}

TEST(MpeScore, CappedStepsStayBelowTheRejectedValue) {
    ScoreModel m(1, 1, 2);
    m.fx.SetFeature(ftrHZV);
    m.spot.SetDims(20, 20, 20);
    m.spot.crd.hcoord = 175;  // 5 left above the two-high block: no room for one more unit
    EXPECT_EQ(m.Score(m.At()), kScoreCap);
}

TEST(MpeScore, ABoxForOneContainerTypeOnlyCanScoreBelowZeroAndWin) {
    ScoreModel m;
    const double exact = m.Score(m.At());
    EXPECT_EQ(exact, 0);
    m.fx.cdata.containers.emplace_back(m.fx.options);  // a second container type
    m.c = &m.fx.Container(0);
    m.L.container = m.c;
    m.fx.cdata.allTypes = TBigSet(2);
    m.fx.cdata.allTypes.Add(0);
    m.fx.cdata.allTypes.Add(1);
    m.box.containerSet = TBigSet(2);
    m.box.containerSet->Add(1);
    m.spot.SetDims(30, 25, 14);
    const double s = m.Score(m.At(2));
    EXPECT_DOUBLE_EQ(s, 84 - 3333333.0);
    EXPECT_LT(s, exact);  // a poor fit of such a box ranks before a perfect one
    m.box.containerSet->Add(0);  // both types: no bonus
    EXPECT_DOUBLE_EQ(m.Score(m.At(2)), 84);
}

TEST(MpeScore, DrawsOnlyForNestingAndTheFirstBlockOfTheLastBoxType) {
    {
        ScoreModel m;
        m.spot.SetDims(30, 25, 14);
        const TRandomWalk before = m.L.RandomWalk;
        m.Score(m.At(2));
        EXPECT_TRUE(SameWalk(before, m.L.RandomWalk));
    }
    // Nesting: one draw; below 0.4 the score is divided by the units up the height.
    for (const bool below : {true, false}) {
        ScoreModel m(1, 1, 2);
        m.box.hasStackHeight = true;
        m.box.stackHeight = 5;
        m.spot.SetDims(20, 20, 20);
        ScriptDraws(m.L.RandomWalk, {below}, 0.4);
        const int32_t at = m.L.RandomWalk.randomIndex;
        const double s = m.Score(m.At(2));
        EXPECT_EQ(m.L.RandomWalk.randomIndex, at + 1);
        const double beforeDraw = 36 * 0.9;  // the two-high nesting block's own preference
        EXPECT_DOUBLE_EQ(s, below ? beforeDraw / 2 : beforeDraw);
    }
    // The first block of the last box type: three draws, each may penalise its axis when the
    // block holds more than half the space along it plus one (5 > 4 along, 5 > 3 across).
    struct Case {
        bool r1, r2, r3;
        int32_t tiers;
    };
    const Case cases[] = {
        {true, false, true, 1},
        {false, true, false, 1},
        {true, true, true, 2},  // the height count 1 stays below 11
        {false, false, false, 0},
    };
    for (const Case& k : cases) {
        ScoreModel m(5, 5, 1);
        m.bd.currentBox = &m.box;
        m.spot.SetDims(100, 100, 10);
        ScriptDraws(m.L.RandomWalk, {k.r1, k.r2, k.r3}, 0.4);
        const int32_t at = m.L.RandomWalk.randomIndex;
        const double s = m.Score(m.At());
        EXPECT_EQ(m.L.RandomWalk.randomIndex, at + 3);
        EXPECT_DOUBLE_EQ(s, k.tiers * 2999999.7) << k.r1 << k.r2 << k.r3;
    }
    // Once a block stands, no draw.
    ScoreModel m(5, 5, 1);
    m.bd.currentBox = &m.box;
    m.AddBlock(m.box, m.cfg, T3DCoord{0, 60, 0});
    const TRandomWalk before = m.L.RandomWalk;
    m.Score(m.At());
    EXPECT_TRUE(SameWalk(before, m.L.RandomWalk));
}

TEST(MpeScore, EmptySpacesAndWeightlessGoodsLeaveTheScoreFinite) {
    // Keep-together share of the zone: an empty load space has no share (factor 1).
    {
        ScoreModel on;
        ScoreModel off;
        for (ScoreModel* m : {&on, &off}) {
            m->L.LoadSpace.SetDims(0, 0, 0);
            m->L.ZoneVolume = 4000;
            m->L.Remaining[0] = 49;  // the box is started
            m->spot.SetDims(30, 25, 14);
        }
        on.c->settings.keepitemsinonecontainer = true;
        const double s = on.Score(on.At(2));
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_DOUBLE_EQ(s, off.Score(off.At(2)));
        // With a space, the zone's share lowers it: 4000 of 1920000, half weighted.
        ScoreModel full;
        full.c->settings.keepitemsinonecontainer = true;
        full.L.ZoneVolume = 4000;
        full.L.Remaining[0] = 49;
        full.spot.SetDims(30, 25, 14);
        EXPECT_DOUBLE_EQ(full.Score(full.At(2)), 84 * (1 - 4000.0 / 1920000 * 0.5));
    }
    // Centre of gravity along the length: the unit weight against the average, clamped to
    // 0.8 .. 1.2; weightless goods and a weightless average leave the factor at 1.
    struct Case {
        double packageWeight;
        double average;
        double back;
        double factor;
    };
    const Case cases[] = {
        {10, 5, 2, 1.2},     // heavy at the back: 2, clamped
        {10, 5, 50, 0.8},    // heavy in the middle: 0.5, clamped
        {10, 11, 2, 10.0 / 11},
        {0, 5, 2, 1.0},
        {0, 5, 50, 1.0},
        {10, 0, 50, 1.0},
    };
    for (const Case& k : cases) {
        ScoreModel m;
        m.c->cogLengthLimited = true;
        m.bd.avgUnitWeight = k.average;
        m.pkg->weight = k.packageWeight;
        m.spot.SetDims(30, 25, 14);
        m.spot.crd.lcoord = k.back - 2;
        const double s = m.Score(m.At(2));
        EXPECT_TRUE(std::isfinite(s));
        EXPECT_DOUBLE_EQ(s, 84 * k.factor) << k.packageWeight << " " << k.average << " " << k.back;
    }
}

TEST(MpeScore, CountBlocksBelowStopsAtTwo) {
    ScoreModel m;
    const t3DSpace above(40, 40, 10, T3DCoord{0, 0, 10});
    EXPECT_EQ(m.L.CountBlocksBelow(above), 0);
    m.AddBlock(m.box, m.cfg, T3DCoord{0, 0, 0});
    m.AddBlock(m.box, m.cfg, T3DCoord{60, 0, 0});  // beside, not below
    EXPECT_EQ(m.L.CountBlocksBelow(above), 1);
    m.AddBlock(m.box, m.cfg, T3DCoord{20, 0, 0});
    m.AddBlock(m.box, m.cfg, T3DCoord{0, 20, 0});
    EXPECT_EQ(m.L.CountBlocksBelow(above), 2);
    // A generated zone prefers a block standing on two or more.
    ScoreModel z;
    z.L.LoadSpace.notGenerated = false;
    z.AddBlock(z.box, z.cfg, T3DCoord{40, 0, 0});
    z.AddBlock(z.box, z.cfg, T3DCoord{40, 10, 0});
    z.spot.SetDims(30, 25, 14);
    z.spot.crd.hcoord = 10;
    const double two = z.Score(z.At(2));
    ScoreModel one;
    one.L.LoadSpace.notGenerated = false;
    one.AddBlock(one.box, one.cfg, T3DCoord{40, 0, 0});
    one.spot.SetDims(30, 25, 14);
    one.spot.crd.hcoord = 10;
    EXPECT_DOUBLE_EQ(two, one.Score(one.At(2)) * 0.8);
}

}  // namespace
}  // namespace trv::mpe
