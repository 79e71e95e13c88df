// Placing packages in the pallet engine's load: blocks per unit or per package, the pieces they
// leave, the totals, the reserves of keep-together boxes and the layer bookkeeping.
#include <gtest/gtest.h>

#include "mpe_fixture.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

// A package of nl x nw x nh units of cfg with its volume, weight and counts filled in.
std::unique_ptr<tPackageInfo> Package(tBoxInfo& b, tConfigInfo& cfg, int32_t nl, int32_t nw, int32_t nh) {
    auto p = boxfix::MakeBlock(b, cfg, nl, nw, nh);
    for (tBoxinpack& s : p->StoredSlots()) s.atBottom = s.offH == 0;
    const int32_t n = nl * nw * nh;
    p->volume = p->origVolume = p->grossOrigVolume = n * cfg.length * cfg.width * cfg.height;
    p->weight = n * cfg.weight;
    p->supportedWeight = 500;
    p->sequence = 3;
    return p;
}

// The load's totals must be the sums over its blocks, and its counts the targets less them.
void ExpectTotalsMatchBlocks(const tBuildLoad& L) {
    double vol = 0, wt = 0;
    int32_t boxes = 0;
    std::vector<int32_t> remaining = L.TargetCount;
    for (const auto& b : L.blocks) {
        vol += b->length * b->width * b->height;
        wt += b->weight;
        boxes += b->NumBoxes();
        remaining[static_cast<std::size_t>(b->box->index)] -= b->NumBoxes();
    }
    EXPECT_NEAR(L.volume, vol, 1e-6);
    EXPECT_NEAR(L.weight, wt, 1e-6);
    EXPECT_EQ(L.numboxes, boxes);
    EXPECT_EQ(L.Remaining, remaining);
    double zoneVolume = 0;
    for (const auto& b : L.blocks) zoneVolume += b->zoneix == L.ZoneIndex ? b->length * b->width * b->height : 0;
    EXPECT_NEAR(L.ZoneVolume, zoneVolume, 1e-6);
}

struct Placed {
    MpeModel m{120, 80, 200};
    tBoxInfo* a = nullptr;
    tConfigInfo* ca = nullptr;
    tBuildLoad* L = nullptr;

    Placed() {
        a = &m.AddBox(20, 10, 30);
        ca = &m.AddConfig(*a, 5);
        ca->maxStack = 4;
        a->masterId = -1;  // no product run: every placement counts
        L = &m.Make();
        L->ResetLoad();
        L->TargetCount = {40};
        L->Remaining = {40};
    }
    void Place(tPackageInfo& p, T3DCoord at) { L->PlacePackage(p, at, false, at); }
};

TEST(PlacePackage, ACombinationBecomesOneBlockPerUnit) {
    Placed t;
    auto p = Package(*t.a, *t.ca, 2, 1, 1);
    p->kind = 1;  // a combination: placed unit by unit
    const int32_t picked = t.L->PickedCount[0];
    t.Place(*p, T3DCoord{10, 5, 0});
    ASSERT_EQ(t.L->blocks.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        const tBlockInfo& b = t.m.Block(i);
        SCOPED_TRACE(i);
        EXPECT_EQ(b.numl * b.numw * b.numh, 1);
        EXPECT_EQ(b.config, t.ca);
        EXPECT_DOUBLE_EQ(b.crd.lcoord, 10 + 20 * i);
        EXPECT_DOUBLE_EQ(b.crd.wcoord, 5);
        EXPECT_DOUBLE_EQ(b.weight, 5);  // the unit's stacking weight
        EXPECT_EQ(b.stackroom, 3);      // maxstack 4 on the floor, less the unit
        EXPECT_EQ(b.placeno, 1);
    }
    EXPECT_EQ(t.L->FootprintPieces.Count(), 2);  // one piece per unit
    EXPECT_EQ(t.L->PickedCount[0], picked + 2);
    EXPECT_EQ(t.L->PlacementSteps, 1);
    ExpectTotalsMatchBlocks(*t.L);
    EXPECT_DOUBLE_EQ(t.L->usedlength, 50);
}

TEST(PlacePackage, APlainBlockIsOneBlockAndOnePiece) {
    Placed t;
    // Four units fill the space's height: no column pieces for the limited stack.
    t.L->LoadSpace.height = 120;
    auto p = Package(*t.a, *t.ca, 2, 3, 2);
    t.Place(*p, T3DCoord{0, 0, 0});
    ASSERT_EQ(t.L->blocks.Count(), 1);
    const tBlockInfo& b = t.m.Block(0);
    EXPECT_EQ(b.numl, 2);
    EXPECT_EQ(b.numw, 3);
    EXPECT_EQ(b.numh, 2);
    EXPECT_DOUBLE_EQ(b.weight, 60);
    EXPECT_EQ(b.stackroom, 2);  // maxstack 4 less the two levels
    ASSERT_EQ(t.L->FootprintPieces.Count(), 1);
    const tOverlapInfo& piece = *t.L->FootprintPieces[0];
    EXPECT_EQ(piece.unitsAlongL, 2);
    EXPECT_EQ(piece.unitsAcrossW, 3);
    EXPECT_DOUBLE_EQ(piece.weightBudget, 500);
    EXPECT_EQ(piece.sequence, 3);
    ExpectTotalsMatchBlocks(*t.L);

    // A second block on top takes the room left below it.
    auto q = Package(*t.a, *t.ca, 1, 1, 1);
    t.Place(*q, T3DCoord{0, 0, 60});
    EXPECT_EQ(t.m.Block(1).stackroom, 1);
    EXPECT_EQ(t.L->PlaceCount, 2);
    ExpectTotalsMatchBlocks(*t.L);
}

TEST(PlacePackage, SpreadColumnsCarryTheirOpenSides) {
    Placed t;
    t.ca->maxSupportedWeight = 100;  // a real limit: one piece per column
    t.ca->stackWeight = 5;
    auto p = Package(*t.a, *t.ca, 3, 2, 2);
    p->SetDims(70, 24, 60);  // spread: 5 between rows, 4 between columns
    t.Place(*p, T3DCoord{0, 0, 0});
    ASSERT_EQ(t.L->FootprintPieces.Count(), 6);
    int ix = 0;
    for (int32_t j = 1; j <= 3; ++j) {
        for (int32_t k = 1; k <= 2; ++k, ++ix) {
            SCOPED_TRACE(testing::Message() << "row " << j << " column " << k);
            const tOverlapInfo& q = *t.L->FootprintPieces[ix];
            EXPECT_DOUBLE_EQ(q.crd.lcoord, (j - 1) * 25.0);
            EXPECT_DOUBLE_EQ(q.crd.wcoord, (k - 1) * 14.0);
            EXPECT_DOUBLE_EQ(q.length, 20);
            EXPECT_DOUBLE_EQ(q.width, 10);
            EXPECT_DOUBLE_EQ(q.height, 60);
            EXPECT_EQ(q.openFront, j == 1);
            EXPECT_EQ(q.openBack, j == 3);
            EXPECT_EQ(q.openRight, k == 1);
            EXPECT_EQ(q.openLeft, k == 2);
                    EXPECT_DOUBLE_EQ(q.weightBudget, 95);  // the limit less one unit above in the column
        }
    }
    ASSERT_EQ(t.L->blocks.Count(), 1);
    EXPECT_DOUBLE_EQ(t.m.Block(0).length, 70);
}

TEST(PlacePackage, ASofaWithAnOddTurnLiesAcross) {
    MpeModel m{200, 200, 200};
    tBoxInfo& s = m.AddBox(60, 30, 40, ptSofa);
    tConfigInfo& cfg = m.AddConfig(s, 20);
    tBuildLoad& L = m.Make();
    L.ResetLoad();
    L.TargetCount = L.Remaining = {4};
    auto p = Package(s, cfg, 1, 2, 1);
    for (tBoxinpack& slot : p->StoredSlots()) slot.rotation = 1;
    T3DCoord at{0, 0, 0};
    L.PlacePackage(*p, at, false, at);
    ASSERT_EQ(L.blocks.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) {
        EXPECT_DOUBLE_EQ(m.Block(i).length, 30);
        EXPECT_DOUBLE_EQ(m.Block(i).width, 60);
        EXPECT_EQ(m.Block(i).rotation, 1);
    }
    ASSERT_EQ(L.FootprintPieces.Count(), 1);  // the whole sofa package
    EXPECT_DOUBLE_EQ(L.FootprintPieces[0]->length, 60);
    EXPECT_DOUBLE_EQ(L.FootprintPieces[0]->width, 60);
    EXPECT_EQ(L.Remaining[0], 2);
}

TEST(PlacePackage, KeepTogetherReservesWhatOneContainerTakes) {
    Placed t;
    t.m.c->settings.keepitemsinonecontainer = true;
    t.a->remaining = 40;
    const int32_t k = t.a->MaxFitInContainer(*t.m.c, 40, false);
    ASSERT_GT(k, 3);
    const double uv = t.a->UnitVolume();
    const double uw = t.a->UnitWeight();
    ASSERT_GT(uv, 0);
    ASSERT_GT(uw, 0);
    auto p = Package(*t.a, *t.ca, 3, 1, 1);
    t.Place(*p, T3DCoord{0, 0, 0});
    EXPECT_NEAR(t.L->ReservedVolume, uv * (k - 3), 1e-6);
    EXPECT_NEAR(t.L->ReservedWeight, uw * (k - 3), 1e-6);
    // Started now: a second package only releases its own share.
    auto q = Package(*t.a, *t.ca, 2, 1, 1);
    t.Place(*q, T3DCoord{60, 0, 0});
    EXPECT_NEAR(t.L->ReservedVolume, uv * (k - 5), 1e-6);
    EXPECT_EQ(t.L->blocks.Count(), 2);  // booked unit by unit, still one block each
    ExpectTotalsMatchBlocks(*t.L);
}

TEST(PlacePackage, LayerCounterRisesOncePerZoneAndMarnoviRaisesTheLayerTop) {
    Placed t;
    t.L->layered = true;
    t.L->CurLayer.Init();
    t.m.fx.options.isMarnovi = true;
    const int32_t before = t.a->placedCount;
    auto low = Package(*t.a, *t.ca, 1, 1, 1);
    t.Place(*low, T3DCoord{0, 0, 0});
    EXPECT_EQ(t.a->placedCount, before + 1);
    EXPECT_DOUBLE_EQ(t.m.Block(0).toph, 30);
    EXPECT_TRUE(t.m.Block(0).layertopset);
    auto tall = Package(*t.a, *t.ca, 1, 1, 2);
    t.Place(*tall, T3DCoord{20, 0, 0});
    EXPECT_EQ(t.a->placedCount, before + 1);
    EXPECT_DOUBLE_EQ(t.L->CurLayer.Height, 60);
    EXPECT_DOUBLE_EQ(t.m.Block(0).toph, 60);  // the layer's new top
    EXPECT_DOUBLE_EQ(t.m.Block(1).toph, 60);
    EXPECT_EQ(t.L->CurLayer.Units, 3);
    EXPECT_EQ(t.L->BlockMark1, 1);  // floor level marks the block count
}

TEST(PlacePackage, ZoneCentreOfGravityCountsOnlyTheZone) {
    Placed t;
    auto p = Package(*t.a, *t.ca, 1, 1, 1);
    t.Place(*p, T3DCoord{0, 0, 0});  // centre 10, weight 5
    t.L->ZoneIndex = 1;
    t.L->ZoneWeight = 0;
    auto q = Package(*t.a, *t.ca, 2, 1, 1);
    t.Place(*q, T3DCoord{40, 0, 0});  // a plain block: centre 60, weight 10
    EXPECT_DOUBLE_EQ(t.L->CogSum, 60);
    t.m.c->settings.unitlengthmargin = 2;
    t.L->ZoneCog();
    EXPECT_DOUBLE_EQ(t.L->CogSum, 59);
    t.L->ZoneWeight = 0;
    t.L->ZoneCog();
    EXPECT_DOUBLE_EQ(t.L->CogSum, 0);
}

TEST(PlacePackage, LayerAreaReachedByTheUtilisationPercentage) {
    struct Case {
        double percent;
        double area;
        bool reached;
    };
    // Load space 120 x 80 = 9600.
    const Case cases[] = {{50, 4800, true}, {50, 4799.9, false}, {0, 96, true}, {0, 95, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.percent << " % of " << c.area);
        Placed t;
        t.m.c->pallet.minutilforlayers = c.percent;
        t.L->CurLayer.FreeTopArea = c.area;
        EXPECT_EQ(t.L->LayerAreaReached(), c.reached);
    }
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

TEST(PlacePackage, AStackLimitBelowTheSpaceHeightGivesColumnPieces) {
    for (const double spaceHeight : {120.0, 150.0}) {
        SCOPED_TRACE(spaceHeight);
        Placed t;
        t.L->LoadSpace.height = spaceHeight;  // four units of 30 reach 120; five would reach 150
        auto p = Package(*t.a, *t.ca, 2, 3, 1);
        t.Place(*p, T3DCoord{0, 0, 0});
        EXPECT_EQ(t.L->FootprintPieces.Count(), spaceHeight > 120 ? 6 : 1);
    }
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

TEST(PlacePackage, LimitingSupportedWeightsLinkTheNewPiecesAndChargeTheOnesBelow) {
    Placed t;
    t.m.bd.heavyStackRisk = true;
    t.L->LoadSpace.height = 120;  // one piece per package
    auto low = Package(*t.a, *t.ca, 1, 1, 1);
    low->supportedWeight = 100;
    t.Place(*low, T3DCoord{0, 0, 0});
    auto high = Package(*t.a, *t.ca, 1, 1, 1);
    t.Place(*high, T3DCoord{0, 0, 30});
    ASSERT_EQ(t.L->FootprintPieces.Count(), 2);
    const tOverlapInfo& lower = *t.L->FootprintPieces[0];
    const tOverlapInfo& upper = *t.L->FootprintPieces[1];
    ASSERT_EQ(upper.supportsBelow.size(), 1u);
    EXPECT_EQ(upper.supportsBelow[0].piece, &lower);
    EXPECT_FALSE(upper.newPiece);
    EXPECT_LT(lower.weightBudget, 100);  // the upper unit's 5 kg went down
    ExpectTotalsMatchBlocks(*t.L);
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

TEST(PlacePackage, CountsEachNewBoxTypeAndPurchaseOrderOnce) {
    MpeModel m;
    tBoxInfo& a = m.AddBox(20, 10, 30);
    tBoxInfo& b = m.AddBox(20, 10, 30);
    m.AddBox(20, 10, 30);
    tConfigInfo& ca = m.AddConfig(a);
    tConfigInfo& cb = m.AddConfig(b);
    a.po = 0;
    b.po = 1;
    m.bd.highestComponent = 2;
    m.c->settings.targetnumdiffboxes = 2;
    m.c->settings.usetargetinfinalcontainer = true;
    m.c->settings.maxnumpospercontainer = 2;
    tBuildLoad& L = m.Make();
    L.ResetLoad();
    L.TargetCount = L.Remaining = {9, 9, 9};
    const struct {
        tBoxInfo* box;
        tConfigInfo* cfg;
        int32_t diff, pos;
    } steps[] = {{&a, &ca, 1, 1}, {&a, &ca, 1, 1}, {&b, &cb, 2, 2}, {&b, &cb, 2, 2}};
    double at = 0;
    for (const auto& s : steps) {
        auto p = Package(*s.box, *s.cfg, 1, 1, 1);
        T3DCoord X{at, 0, 0};
        L.PlacePackage(*p, X, false, X);
        at += 20;
        EXPECT_EQ(L.DiffBoxesUsed, s.diff);
        EXPECT_EQ(L.POsUsed, s.pos);
    }
    ExpectTotalsMatchBlocks(L);
}

}  // namespace
}  // namespace trv::mpe
