// The pallet engine's candidate filter: which packages a spot may try, in the filters' order.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "mpe_fixture.hpp"
#include "packing/package_info.hpp"
#include "walk_compare.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;
using test::ScriptDraws;

// A load over a 120 x 80 x 200 container with two box types A and B of 20 x 20 x 10 units (10 kg),
// 50 units of each to load and none placed; the package is a block of A.
struct CandModel : MpeModel {
    tBoxInfo& A;
    tConfigInfo& cfgA;
    tBoxInfo& B;
    tConfigInfo& cfgB;
    tBuildLoad& L;
    std::unique_ptr<tPackageInfo> pkg;

    CandModel()
        : MpeModel(120, 80, 200),
          A(AddBox(20, 20, 10)),
          cfgA(AddConfig(A)),
          B(AddBox(20, 20, 10)),
          cfgB(AddConfig(B)),
          L(Make()) {
        for (tBoxInfo* b : {&A, &B}) {
            b->remaining = 50;
            b->masterId = b->index;
            b->configs[0]->volume = 4000;
        }
        L.Remaining = {50, 50};
        L.TargetCount = {50, 50};
        L.PickedCount = {0, 0};
        L.LoadSpace.matching.Include(0);
        L.BuildRatio = 1;
        Repack(1, 1, 1);
    }

    void Repack(int32_t nl, int32_t nw, int32_t nh, tBoxInfo* box = nullptr) {
        tBoxInfo& b = box != nullptr ? *box : A;
        pkg = boxfix::MakeBlock(b, *b.configs[0], nl, nw, nh);
        pkg->matching = b.configs[0]->matching;
        pkg->weight = 10.0 * pkg->units;
        pkg->volume = 4000.0 * pkg->units;
    }

    // A two-unit combination of one unit of A and one of B side by side.
    void PackPair() {
        pkg = std::make_unique<tPackageInfo>(40, 20, 10);
        pkg->nl = 2;
        pkg->nw = pkg->nh = 1;
        pkg->slotCount = 2;
        pkg->kind = 1;
        pkg->box = &A;
        pkg->config = &cfgA;
        pkg->StoreSlots(2);
        pkg->StoredSlots()[0] = tBoxinpack{.box = &A, .config = &cfgA};
        pkg->StoredSlots()[1] = tBoxinpack{.box = &B, .config = &cfgB, .offL = 20};
        pkg->units = 2;
        pkg->matching = cfgA.matching;
        pkg->weight = 20;
        pkg->volume = 8000;
    }

    void Layered() {
        L.layered = true;
        L.ZoneUnits = 1;  // not the zone's first package
    }

    bool Skip(double h = 0) { return L.SkipPackage(*pkg, h); }
};

using test::SameWalk;

TEST(MpeSkipPackage, WeightLimitHoldsWithinTheToleranceAndUnitLimitExactly) {
    struct Case {
        double zoneWeight;
        int32_t zoneUnits;
        bool skip;
    };
    const Case cases[] = {
        {2000 - 10, 0, false},         // exactly at the weight limit
        {2000 - 10 + 2e-5, 0, true},   // 2e-5 over it
        {2000 - 10 + 0.5e-5, 0, false},
        {0, 999999, false},            // exactly the space's unit limit
        {0, 1000000, true},
    };
    for (const Case& k : cases) {
        CandModel m;
        m.L.ZoneWeight = k.zoneWeight;
        m.L.ZoneUnits = k.zoneUnits;
        m.L.LoadSpace.maxUnits = 1000000;
        EXPECT_EQ(m.Skip(), k.skip) << k.zoneWeight << " " << k.zoneUnits;
    }
}

TEST(MpeSkipPackage, EachFilterRefusesOnItsOwnCondition) {
    struct Case {
        std::string name;
        std::function<void(CandModel&)> set;
        bool skip;
    };
    const std::vector<Case> cases = {
        {"plain", [](CandModel&) {}, false},
        {"stack quantity 3, two high", [](CandModel& m) { m.cfgA.stackQty = 3; m.Repack(1, 1, 2); }, true},
        {"stack quantity 3, three high", [](CandModel& m) { m.cfgA.stackQty = 3; m.Repack(1, 1, 3); }, false},
        {"stack quantity 3 lying along the length: counted along the length",
         [](CandModel& m) { m.cfgA.stackQty = 3; m.cfgA.orientation = 3; m.Repack(3, 1, 1); }, false},
        {"stack quantity 3, only 3 left", [](CandModel& m) { m.cfgA.stackQty = 3; m.L.Remaining[0] = 3; m.Repack(1, 1, 2); },
         false},
        {"stack quantity 3, only 3 left, full stacks only",
         [](CandModel& m) {
             m.cfgA.stackQty = 3;
             m.L.Remaining[0] = 3;
             m.fx.options.loadfullstacksonly = true;
             m.Repack(1, 1, 2);
         },
         true},
        {"matching codes", [](CandModel& m) { m.pkg->matching = TByteSet{}; m.pkg->matching.Include(7); }, true},
        {"matching codes ignored under Kettrival",
         [](CandModel& m) {
             m.fx.SetFeature(ftrKettrival);
             m.pkg->matching = TByteSet{};
             m.pkg->matching.Include(7);
         },
         false},
        {"first box is another", [](CandModel& m) { m.L.FirstBox = &m.B; }, true},
        {"first box, once a block stands", [](CandModel& m) {
             m.L.FirstBox = &m.B;
             m.AddBlock(m.B, m.cfgB, T3DCoord{});
         }, false},
        {"predefined layer outside a layered load under HZV",
         [](CandModel& m) { m.fx.SetFeature(ftrHZV); m.cfgA.isPredefinedLayer = true; }, true},
        {"plain configuration of a layered pattern load under HZV",
         [](CandModel& m) {
             m.fx.SetFeature(ftrHZV);
             m.Layered();
             m.L.BuildSwitchF = 1;
         },
         true},
        {"predefined layer of a layered pattern load under HZV",
         [](CandModel& m) {
             m.fx.SetFeature(ftrHZV);
             m.Layered();
             m.L.BuildSwitchF = 1;
             m.cfgA.isPredefinedLayer = true;
         },
         false},
        {"low stack code under Pruvel in layers", [](CandModel& m) { m.fx.SetFeature(ftrPruvel); m.Layered(); m.cfgA.stackCode = 2; },
         true},
        {"stack code 3 under Pruvel in layers", [](CandModel& m) { m.fx.SetFeature(ftrPruvel); m.Layered(); m.cfgA.stackCode = 3; },
         false},
        {"first package of a zone two units high",
         [](CandModel& m) { m.Layered(); m.L.ZoneUnits = 0; m.L.BuildSwitchF = 1; m.Repack(1, 1, 2); }, true},
        {"first package of a zone one unit high",
         [](CandModel& m) { m.Layered(); m.L.ZoneUnits = 0; m.L.BuildSwitchF = 1; }, false},
        {"21 layers begun under special layers",
         [](CandModel& m) { m.Layered(); m.fx.SetPalletMode(pmSpecialLayers); m.A.layerStarts = 21; }, true},
        {"20 layers begun under special layers",
         [](CandModel& m) { m.Layered(); m.fx.SetPalletMode(pmSpecialLayers); m.A.layerStarts = 20; }, false},
        {"product together: another master",
         [](CandModel& m) { m.c->settings.loadproducttogether = true; m.L.LastBox = &m.B; }, true},
        {"product together: same master, pick quantity kept",
         [](CandModel& m) {
             m.c->settings.loadproducttogether = true;
             m.B.masterId = m.A.masterId;
             m.L.LastBox = &m.B;
             m.A.pickQuantity = 4;
             m.L.PickedCount[1] = 3;
         },
         false},
        {"product together: pick quantity broken",
         [](CandModel& m) {
             m.c->settings.loadproducttogether = true;
             m.B.masterId = m.A.masterId;
             m.L.LastBox = &m.B;
             m.A.pickQuantity = 4;
             m.L.PickedCount[1] = 4;
         },
         true},
        {"single-box space: a combination", [](CandModel& m) { m.L.LoadSpace.oneProductOnly = true; m.PackPair(); }, true},
        {"single-box space: the space's box", [](CandModel& m) { m.L.LoadSpace.oneProductOnly = true; m.L.SingleSpaceBox = &m.A; },
         false},
        {"single-box space: another box", [](CandModel& m) { m.L.LoadSpace.oneProductOnly = true; m.L.SingleSpaceBox = &m.B; },
         true},
        {"sofa pair, neither box at its last unit",
         [](CandModel& m) { m.A.productType = ptSofa; m.PackPair(); }, true},
        {"sofa pair, the second box at its last unit",
         [](CandModel& m) { m.A.productType = ptSofa; m.L.Remaining[1] = 1; m.PackPair(); }, false},
    };
    for (const Case& k : cases) {
        CandModel m;
        k.set(m);
        // The layered cases draw for the length rule: a draw at or above 0.5 leaves it out.
        ScriptDraws(m.L.RandomWalk, {false}, 0.5);
        EXPECT_EQ(m.Skip(), k.skip) << k.name;
    }
}

TEST(MpeSkipPackage, SmallestBlockRuleLooksAtWhatIsLeftOfTheBox) {
    struct Case {
        int32_t remaining;
        int32_t nl;
        bool skip;
    };
    // "minunitsperblock" 4 and a box whose largest package holds 6 boxes.
    const Case cases[] = {
        {5, 2, true},   // a block of 2 while 5 are left
        {3, 2, false},  // fewer left than a block must hold
        {5, 4, false},  // a block of 4
    };
    for (const Case& k : cases) {
        CandModel m;
        m.c->settings.minunitsperblock = 4;
        m.A.largestBlock = 6;
        m.L.Remaining[0] = k.remaining;
        m.Repack(k.nl, 1, 1);
        EXPECT_EQ(m.Skip(), k.skip) << k.remaining << " left, block of " << k.nl;
    }
    // A box whose packages are all smaller than the minimum is not held to it.
    CandModel m;
    m.c->settings.minunitsperblock = 4;
    m.A.largestBlock = 3;
    m.Repack(2, 1, 1);
    EXPECT_FALSE(m.Skip());
}

TEST(MpeSkipPackage, TheLengthRuleDrawsOnlyInLayeredLoadsThatReachIt) {
    // Six units along the 120 long space leave less than a unit's width in front.
    {
        CandModel m;
        m.Repack(6, 1, 1);
        const TRandomWalk before = m.L.RandomWalk;
        EXPECT_FALSE(m.Skip());
        EXPECT_TRUE(SameWalk(before, m.L.RandomWalk)) << "not layered: no draw";
    }
    for (const bool below : {true, false}) {
        CandModel m;
        m.Layered();
        m.Repack(6, 1, 1);
        ScriptDraws(m.L.RandomWalk, {below}, 0.5);
        const int32_t at = m.L.RandomWalk.randomIndex;
        EXPECT_EQ(m.Skip(), below);
        EXPECT_EQ(m.L.RandomWalk.randomIndex, at + 1) << "one draw";
    }
    // Three units leave 60, more than a unit's width: the draw is made and passes.
    {
        CandModel m;
        m.Layered();
        m.Repack(3, 1, 1);
        ScriptDraws(m.L.RandomWalk, {true}, 0.5);
        EXPECT_FALSE(m.Skip());
    }
    // Switched off by HZV, Pruvel and the second-group option: no draw at all.
    const std::vector<std::function<void(CandModel&)>> offs = {
        [](CandModel& m) { m.fx.SetFeature(ftrHZV); },
        [](CandModel& m) { m.fx.SetFeature(ftrPruvel); m.cfgA.stackCode = 3; },
        [](CandModel& m) { m.fx.options.secondgroupallowed = true; },
    };
    for (const auto& off : offs) {
        CandModel m;
        m.Layered();
        off(m);
        m.Repack(6, 1, 1);
        ScriptDraws(m.L.RandomWalk, {true}, 0.5);
        const TRandomWalk before = m.L.RandomWalk;
        EXPECT_FALSE(m.Skip());
        EXPECT_TRUE(SameWalk(before, m.L.RandomWalk));
    }
    // An earlier filter decides before the draw: the walk stays where it was.
    CandModel m;
    m.Layered();
    m.Repack(6, 1, 1);
    m.L.ZoneWeight = 1995;
    const TRandomWalk before = m.L.RandomWalk;
    EXPECT_TRUE(m.Skip());
    EXPECT_TRUE(SameWalk(before, m.L.RandomWalk));
}

TEST(MpeSkipPackage, DifferentBoxTypesAndOrdersStopAtTheirTargets) {
    // Target of 1 box type in use; A is placed.
    CandModel m;
    m.c->settings.targetnumdiffboxes = 1;
    m.L.DiffBoxTarget = 1;
    m.L.DiffBoxesUsed = 1;
    m.AddBlock(m.A, m.cfgA, T3DCoord{});
    EXPECT_FALSE(m.L.DiffBoxLimitReached(*m.pkg));
    m.Repack(1, 1, 1, &m.B);
    EXPECT_TRUE(m.L.DiffBoxLimitReached(*m.pkg));
    EXPECT_TRUE(m.Skip());
    m.PackPair();  // A placed, B new
    EXPECT_TRUE(m.L.DiffBoxLimitReached(*m.pkg));
    m.L.DiffBoxesUsed = 0;  // below the target
    EXPECT_FALSE(m.L.DiffBoxLimitReached(*m.pkg));
    m.L.DiffBoxesUsed = 1;
    m.c->settings.targetnumdiffboxes = 2;  // not below the number of box types: no target
    EXPECT_FALSE(m.L.DiffBoxLimitReached(*m.pkg));

    // One purchase order per container; A's order 0 is loaded, B's is 1.
    CandModel p;
    p.bd.highestComponent = 1;
    p.A.po = 0;
    p.B.po = 1;
    p.c->settings.maxnumpospercontainer = 1;
    p.L.POsUsed = 1;
    p.AddBlock(p.A, p.cfgA, T3DCoord{});
    EXPECT_FALSE(p.L.POLimitReached(*p.pkg));
    p.Repack(1, 1, 1, &p.B);
    EXPECT_TRUE(p.L.POLimitReached(*p.pkg));
    EXPECT_TRUE(p.Skip());
    p.L.POsUsed = 0;
    EXPECT_FALSE(p.L.POLimitReached(*p.pkg));
}

TEST(MpeSkipPackage, KeepTogetherHoldsRoomForTheRestOfABoxType) {
    // 50 units of 4000 fit one container: a package of A not yet started needs room for all 50
    // (200000) besides what is reserved for others; the container holds 1920000.
    struct Case {
        std::string name;
        std::function<void(CandModel&)> set;
        bool skip;
    };
    const std::vector<Case> cases = {
        {"room for the rest exactly", [](CandModel& m) { m.L.ReservedVolume = 1720000; }, false},
        {"one short", [](CandModel& m) { m.L.ReservedVolume = 1720001; }, true},
        {"weight short", [](CandModel& m) { m.L.ReservedWeight = 2000 - 499; }, true},
        {"box started: nothing to hold",
         [](CandModel& m) {
             m.L.ReservedVolume = 1900000;
             m.L.Remaining[0] = 49;
         },
         false},
        {"low fill waives the rule", [](CandModel& m) { m.L.ReservedVolume = 1900000; m.L.LowFill = 1; }, false},
        {"started box taken out too often when boxes never split",
         [](CandModel& m) {
             m.c->settings.neversplitboxes = true;
             m.A.removedCount = 10;
             m.L.Remaining[0] = 49;
         },
         true},
        {"a pair needs room for both box types",
         [](CandModel& m) {
             m.PackPair();
             m.L.ReservedVolume = 1920000 - 400000;
         },
         false},
        {"a pair one short", [](CandModel& m) { m.PackPair(); m.L.ReservedVolume = 1920000 - 399999; }, true},
        {"a pair with B started", [](CandModel& m) {
             m.PackPair();
             m.L.Remaining[1] = 49;
             m.L.ReservedVolume = 1920000 - 200000;
         }, false},
    };
    for (const Case& k : cases) {
        CandModel m;
        m.c->settings.keepitemsinonecontainer = true;
        k.set(m);
        EXPECT_EQ(m.Skip(), k.skip) << k.name;
    }
}

TEST(MpeSkipPackage, LayerCanBeFilledPassesOverHeightsFromTheLowest) {
    // A 100 x 100 layer space: 60 % less 10 asks for 5000 of footprint. All units 10 x 10; the
    // package's box P is 50 high with 10 left (1000). Heights may differ by 5.
    struct Case {
        bool keepHeights;
        int32_t sLeft;
        bool filled;
    };
    const Case cases[] = {
        // First pass from 48: 48, 50, 52 give 2500 (54 lies above 53). Second pass from 50:
        // 50, 52, 54 give 2000 + S.
        {true, 30, true},
        {true, 20, false},  // 4000; the lowest left is then the package's height
        // Without box heights kept: each box type's first configuration within 45..55, T's
        // second one among them (T's first is 40).
        {false, 20, true},
    };
    for (const Case& k : cases) {
        MpeModel m(100, 100, 200);
        const double heights[] = {50, 48, 52, 54};
        const int32_t left[] = {10, 5, 10, k.sLeft};
        for (int32_t i = 0; i < 4; ++i) {
            tBoxInfo& b = m.AddBox(10, 10, heights[i]);
            m.AddConfig(b);
        }
        tBoxInfo& T = m.AddBox(10, 10, 40);
        m.AddConfig(T);
        boxfix::AddConfig(T, 10, 10, 50);
        m.c->pallet.loadinlayers = m.c->pallet.mixedlayers = true;
        m.c->pallet.maxlayerheightdiff = m.c->pallet.maxlayerheightdiffattop = 5;
        m.c->pallet.minutilforlayers = 60;
        m.bd.configsKeepBoxHeight = k.keepHeights;
        tBuildLoad& L = m.Make();
        L.Remaining = {left[0], left[1], left[2], left[3], 100};
        const auto p = boxfix::MakeBlock(*m.bd.boxes[0], *m.bd.boxes[0]->configs[0], 1, 1, 1);
        EXPECT_EQ(L.LayerCanBeFilled(*p, 0), k.filled) << k.keepHeights << " " << k.sLeft;
        L.LoadSpace.oneProductOnly = true;
        EXPECT_FALSE(L.LayerCanBeFilled(*p, 0));
        L.Remaining[0] = 50;  // the package's own box fills the layer
        EXPECT_TRUE(L.LayerCanBeFilled(*p, 0));
        L.Remaining[0] = 0;
        L.ZoneUnits = 1;  // only a zone's first package is asked
        EXPECT_TRUE(L.LayerCanBeFilled(*p, 0));
    }
}

TEST(MpeSkipPackage, BoxStartedOnceSomeUnitsArePlaced) {
    CandModel m;
    EXPECT_FALSE(m.L.BoxStarted(m.A));
    m.L.Remaining[0] = 49;
    EXPECT_TRUE(m.L.BoxStarted(m.A));
    // A box outside the load's arrays counts as not started.
    tBoxInfo stray;
    stray.index = 7;
    EXPECT_FALSE(m.L.BoxStarted(stray));
}

}  // namespace
}  // namespace trv::mpe
