#include "cle/zone_load.hpp"

#include <gtest/gtest.h>

#include <cmath>

#include "cle/final_load.hpp"
#include "cle/load_fixture.hpp"
#include "model/opt_info.hpp"
#include "packing/random_table.hpp"

namespace trv::cle {
namespace {

using test::LoadModel;

// A zone load over the model; create it after the box types are added.
struct ZoneModel : LoadModel {
    tZoneLoad* zl = nullptr;

    explicit ZoneModel(double L = 1000, double W = 240, double H = 260) : LoadModel(L, W, H) {}

    tZoneLoad& MakeZoneLoad(const tRunSettings& settings = tRunSettings()) {
        auto z = std::make_unique<tZoneLoad>(0, c, settings, &fx.options, &gap, &fx.cdata, &bd);
        z->tracer = trace;
        zl = z.get();
        build = z.get();
        load = std::move(z);
        return *zl;
    }
    // A box type with one upright configuration, remaining quantity and target as given.
    tBoxInfo& Box(double l, double w, double h, int32_t remaining, double unitWeight = 10) {
        tBoxInfo& b = AddBox(l, w, h);
        tConfigInfo& cfg = AddConfig(b, unitWeight);
        cfg.volume = l * w * h;
        cfg.effVolume = l * w * h;
        b.unitVolume = l * w * h;
        b.weight = unitWeight;
        b.remaining = remaining;
        b.maxPerContainer = remaining;
        bd.activeBoxes.push_back(&b);
        return b;
    }
    // A block of the box's configuration that the load counts as placed.
    tBlockInfo& Place(tBoxInfo& b, const T3DCoord& at, int32_t nl = 1, int32_t nw = 1, int32_t nh = 1,
                      int32_t zone = 0) {
        tBlockInfo& blk = AddBlock(b, *b.configs[0], at, nl, nw, nh);
        blk.zoneIndex = zone;
        zl->effectiveVolume += blk.DimsVolume();
        zl->boxRemaining[static_cast<std::size_t>(b.index)] -= blk.NumBoxes();
        if (zone == zl->zoneIndex) {
            zl->zoneUnits += blk.NumBoxes();
            zl->zoneVolume += blk.DimsVolume();
            zl->zoneWeight += blk.weight;
        }
        zl->UpdateUsedExtents(blk);
        return blk;
    }
    void Target(const tBoxInfo& b, int32_t t) {
        zl->boxTarget[static_cast<std::size_t>(b.index)] = t;
        zl->boxRemaining[static_cast<std::size_t>(b.index)] = t;
    }
    tGroupInfo& Group(int32_t index, int32_t sequence, bool asSet) {
        bd.groups.push_back(std::make_unique<tGroupInfo>());
        tGroupInfo& g = *bd.groups.back();
        g.index = index;
        g.sequence = sequence;
        g.treatAsSet = asSet;
        return g;
    }
    int32_t T(const tBoxInfo& b) const { return zl->boxTarget[static_cast<std::size_t>(b.index)]; }
};

// ---- box targets ----

TEST(ZoneLoadTargets, ZeroTargetTakesAFallingShareOfTheUsableVolume) {
    ZoneModel m(1000, 100, 100);
    m.c->usableVolume = 1000.0 * 100 * 100;
    m.c->cappedVolume = m.c->usableVolume;
    m.fx.options.treatgroupsassets = true;
    m.c->settings.keepitemsinonecontainer = true;
    tBoxInfo& b = m.Box(10, 10, 10, 100000);
    tZoneLoad& z = m.MakeZoneLoad();
    double factor = 0.4;
    for (int call = 0; call < 3; ++call) {
        m.Target(b, 100000);
        z.SelectBoxesForVolume(0);
        const double x = factor * m.c->usableVolume;
        const double got = m.T(b) * 1000.0;
        // The share, widened by up to its band (10 % below 0.6 of the volume).
        EXPECT_GE(got, x) << call;
        EXPECT_LT(got, x * 1.1 + 1000) << call;
        EXPECT_EQ(z.boxRemaining[0], m.T(b));
        factor *= 0.9;
        EXPECT_NEAR(z.fillTargetFactor, factor, 1e-12);
    }
}

TEST(ZoneLoadTargets, TargetAtOrAboveTheRemainingVolumeChangesNothing) {
    for (const bool keepTogether : {true, false}) {
        ZoneModel m;
        m.fx.options.treatgroupsassets = true;
        m.c->settings.keepitemsinonecontainer = keepTogether;
        tBoxInfo& b = m.Box(10, 10, 10, 50);
        tZoneLoad& z = m.MakeZoneLoad();
        m.Target(b, 7);
        const TRandomWalk before = z.randomWalk;
        z.SelectBoxesForVolume(50 * 1000.0);
        EXPECT_EQ(m.T(b), 7);
        EXPECT_EQ(z.randomWalk.randomIndex, before.randomIndex);  // not even a draw
    }
}


TEST(ZoneLoadTargets, SplittingRule4LeavesAnUnfittingSetGroupOut) {
    for (const bool keepTogether : {true, false}) {
        ZoneModel m(1000, 100, 100);
        m.c->usableVolume = m.c->cappedVolume = 1000.0 * 100 * 100;
        m.fx.options.treatgroupsassets = true;
        m.fx.options.groupsplittingrule = 4;
        m.c->settings.keepitemsinonecontainer = keepTogether;
        tGroupInfo& big = m.Group(1, 1, true);
        tBoxInfo& a = m.Box(100, 100, 100, 12);  // 12 units of 1e6: more than the container holds
        tBoxInfo& b = m.Box(100, 100, 100, 6);
        a.group = b.group = &big;
        tBoxInfo& free = m.Box(10, 10, 10, 100000);
        m.bd.batches.push_back(std::make_unique<tBatchInfo>());
        m.bd.batches.back()->sequence = 1;
        tZoneLoad& z = m.MakeZoneLoad();
        for (const tBoxInfo* x : {&a, &b, &free}) m.Target(*x, x->remaining);
        z.searchGroup1 = &big;  // the construction was loading that group
        z.SelectBoxesForVolume(2.0e6);
        EXPECT_EQ(m.T(a), 0) << keepTogether;
        EXPECT_EQ(m.T(b), 0) << keepTogether;
        EXPECT_EQ(big.setCount, 0) << keepTogether;
        if (keepTogether) {
            EXPECT_GT(m.T(free), 0);  // the choice goes on with the others
        }
    }
}

TEST(ZoneLoadTargets, BatchModeStopsAfterTheFirstPassAndKeepsUnreachedTargets) {
    ZoneModel m(1000, 100, 100);
    m.c->usableVolume = m.c->cappedVolume = 1000.0 * 100 * 100;
    m.fx.options.treatgroupsassets = true;
    tGroupInfo& g1 = m.Group(1, 1, true);
    tGroupInfo& g2 = m.Group(2, 2, true);
    tBoxInfo& a = m.Box(100, 100, 100, 4);
    tBoxInfo& b = m.Box(100, 100, 100, 2);
    tBoxInfo& c = m.Box(100, 100, 100, 3);
    a.group = b.group = &g1;
    c.group = &g2;
    for (int32_t s : {1, 2}) {
        m.bd.batches.push_back(std::make_unique<tBatchInfo>());
        m.bd.batches.back()->sequence = s;
    }
    tZoneLoad& z = m.MakeZoneLoad();
    m.Target(a, 4);
    m.Target(b, 2);
    m.Target(c, 3);
    // g1: gcd 2, one set = 2 + 1 units = 3e6; asking for 2.5e6 of the 9e6 left rounds to 1 set, S = 3e6 > x.
    z.SelectBoxesForVolume(2.5e6);
    EXPECT_EQ(m.T(a), 2);
    EXPECT_EQ(m.T(b), 1);
    EXPECT_EQ(g1.setCount, 1);
    EXPECT_EQ(m.T(c), 3);  // the walk never reached the later batch's group
    EXPECT_EQ(z.boxRemaining[2], 3);
}

TEST(ZoneLoadTargets, KeepTogetherDrawsAreBounded) {
    ZoneModel m(1000, 100, 100);
    m.c->usableVolume = m.c->cappedVolume = 1000.0 * 100 * 100;
    m.fx.options.treatgroupsassets = true;
    m.c->settings.keepitemsinonecontainer = true;
    tGroupInfo& g = m.Group(1, 1, false);
    tBoxInfo& open = m.Box(10, 10, 10, 50);
    tBoxInfo& closed = m.Box(10, 10, 10, 50);
    open.group = closed.group = &g;
    tZoneLoad& z = m.MakeZoneLoad();
    m.Target(open, 50);
    m.Target(closed, 0);
    // A walk that keeps drawing the closed box type: a draw state that never moves on.
    int32_t ix = 0;
    while (RandomTable[ix] < 0.6) ++ix;
    z.randomWalk.randomIndex = ix;
    z.randomWalk.randomStep = 0;
    z.SelectBoxesForVolume(10000);
    EXPECT_EQ(m.T(open), 11);  // ceil(10000 x (1 + 0.1 r) / 1000) with 0.6 <= r < 1
    EXPECT_EQ(m.trace->Count("SelectBoxesForVolume: no open box type drawn"), 1);
}

TEST(ZoneLoadTargets, SavedTargetsAndSimilarBoxes) {
    ZoneModel m;
    tBoxInfo& a = m.Box(100, 100, 100, 10, 10.0);
    tBoxInfo& b = m.Box(100, 100, 100, 10, 10.2);  // 2 % heavier
    tBoxInfo& c = m.Box(100, 100, 100, 10, 20.0);
    tZoneLoad& z = m.MakeZoneLoad();
    for (const tBoxInfo* x : {&a, &b, &c}) m.Target(*x, 10);
    z.MergeSimilarBoxTargets();
    EXPECT_EQ(m.T(a), 20);
    EXPECT_EQ(m.T(b), 0);
    EXPECT_EQ(m.T(c), 10);
    EXPECT_EQ(z.representative[1], &a);
    EXPECT_EQ(m.bd.boxTypeCount, 2);

    m.SetFeature(ftrCorrith);
    for (const tBoxInfo* x : {&a, &b, &c}) m.Target(*x, 10);
    z.MergeSimilarBoxTargets();
    EXPECT_EQ(m.T(a), 10);
    EXPECT_EQ(z.representative[1], nullptr);

    z.SaveBoxTargets();
    m.Target(a, 4);
    z.boxRemaining[0] = 1;  // three of four placed
    z.ApplySavedBoxTargets();
    EXPECT_EQ(m.T(a), 4);  // only when asked
    z.useSavedTargets = true;
    z.ApplySavedBoxTargets();
    EXPECT_EQ(m.T(a), 10);
    EXPECT_EQ(z.boxRemaining[0], 7);
}

TEST(ZoneLoadTargets, SplitMergedBoxesHandsUnitsBack) {
    ZoneModel m;
    m.c->robotLoaded = true;  // keep the block order
    tBoxInfo& a = m.Box(100, 100, 100, 2);
    tBoxInfo& b = m.Box(100, 100, 100, 3);
    // Where weight binds nowhere the model counts units by weight and pairs boxes of one size; the
    // real weights stay with the stacks: a block handed to b weighs b's units.
    b.configs[0]->stackWeight = 50;
    tZoneLoad& z = m.MakeZoneLoad();
    m.Target(a, 2);
    m.Target(b, 3);
    z.MergeSimilarBoxTargets();
    ASSERT_EQ(z.representative[1], &a);
    for (int i = 0; i < 5; ++i) m.Place(a, T3DCoord{100.0 * i, 0, 0});
    z.SplitMergedBoxes();
    int32_t ofA = 0;
    for (const auto& blk : z.blocks) {
        ofA += blk->box == &a ? 1 : 0;
        EXPECT_DOUBLE_EQ(blk->weight, blk->box == &a ? 10 : 50) << "a block weighs its own units";
    }
    EXPECT_EQ(ofA, 2);
    EXPECT_EQ(z.blocks[0]->box, &b);  // the larger remaining quantity first
    EXPECT_EQ(z.blocks[0]->config, b.configs[0].get());
}

TEST(ZoneLoadCopy, CopiesExactlyTheSearchState) {
    ZoneModel m;
    m.Box(100, 100, 100, 5);
    tZoneLoad& src = m.MakeZoneLoad();
    tZoneLoad dst(0, m.c, tRunSettings(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
    src.fillTargetFactor = 0.1;
    src.restartedFromZoneStart = true;
    src.zoneLength = 5;
    src.quarterTurnCount = 3;
    src.mirrorWidthPhase = 1;
    src.useSavedTargets = true;
    src.savedTargets = {4};
    src.representative = {m.bd.boxes[0].get()};
    src.CopyTo(dst, true);
    EXPECT_EQ(dst.quarterTurnCount, 3);
    EXPECT_EQ(dst.mirrorWidthPhase, 1);
    EXPECT_TRUE(dst.useSavedTargets);
    EXPECT_EQ(dst.savedTargets, (std::vector<int32_t>{4}));
    EXPECT_EQ(dst.representative[0], m.bd.boxes[0].get());
    EXPECT_EQ(dst.fillTargetFactor, 0.4);
    EXPECT_FALSE(dst.restartedFromZoneStart);
    EXPECT_EQ(dst.zoneLength, 0.0);
}

// ---- measures ----

TEST(ZoneLoadMeasures, EmptyAndZeroDivisors) {
    ZoneModel m;
    m.Box(100, 100, 100, 5);
    tZoneLoad& z = m.MakeZoneLoad();
    EXPECT_EQ(z.CurrentFillRatio(), 0.0);
    EXPECT_EQ(z.FillOfUsedHeight(), 0.0);
    EXPECT_FALSE(z.HasContent());
    EXPECT_TRUE(z.FlaggedGroupsComplete());
    // Units in the zone, but a load space without length: a ratio of 0, not inf.
    m.Place(*m.bd.boxes[0], T3DCoord{0, 0, 0});
    z.space.SetDims(0, 240, 260);
    EXPECT_EQ(z.CurrentFillRatio(), 0.0);
    z.space.SetDims(1000, 240, 260);
    EXPECT_NEAR(z.CurrentFillRatio(), 1.0e6 / (1000.0 * 240 * 260), 1e-12);
    EXPECT_TRUE(z.HasContent());
}

TEST(ZoneLoadMeasures, FullEnough) {
    ZoneModel m(1000, 100, 100);
    m.c->volumeCapacity = m.c->cappedVolume = 1000.0 * 100 * 100;
    m.c->settings.LCFullEnoughPercentage = 50;
    tBoxInfo& b = m.Box(100, 100, 100, 10);
    tZoneLoad& z = m.MakeZoneLoad();
    for (int i = 0; i < 6; ++i) m.Place(b, T3DCoord{100.0 * i, 0, 0});
    z.lightLoad = true;
    EXPECT_FALSE(z.FullEnough());  // what is left would still fit
    z.lightLoad = false;
    EXPECT_TRUE(z.FullEnough());   // 60 % of the volume
    z.allIn = true;                // all in: the fill of the used height counts
    EXPECT_TRUE(z.FullEnough());
    m.c->settings.LCFullEnoughPercentage = 61;
    EXPECT_FALSE(z.FullEnough());
}

// ---- block removal and repairs ----

TEST(ZoneLoadRepairs, RemoveBlockTakesEverythingBack) {
    ZoneModel m;
    tBoxInfo& a = m.Box(100, 100, 100, 10);
    tBoxInfo& b = m.Box(100, 100, 100, 10);
    a.masterId = 1;
    b.masterId = -1;
    tZoneLoad& z = m.MakeZoneLoad();
    m.Target(a, 10);
    m.Target(b, 10);
    m.Place(a, T3DCoord{0, 0, 0}, 2, 1, 1);
    m.Place(b, T3DCoord{200, 0, 0}, 1, 1, 1, 1);  // another zone
    m.Place(a, T3DCoord{300, 0, 0});
    z.allIn = true;
    z.RemoveBlock(2);
    EXPECT_FALSE(z.allIn);
    EXPECT_EQ(z.boxRemaining[0], 8);
    EXPECT_EQ(z.numUnits, 3);
    EXPECT_EQ(z.zoneUnits, 2);
    EXPECT_DOUBLE_EQ(z.loadedVolume, 3.0e6);
    EXPECT_DOUBLE_EQ(z.zoneVolume, 2.0e6);
    EXPECT_EQ(z.usedLength, 300.0);
    EXPECT_EQ(z.currentBox, nullptr);  // the last block's box belongs to no product
    z.RemoveBlock(1);                   // another zone's block: the zone totals stay
    EXPECT_EQ(z.zoneUnits, 2);
    EXPECT_EQ(z.currentBox, &a);
    z.RemoveBlock(0);
    EXPECT_EQ(z.currentBox, nullptr);
    EXPECT_EQ(z.numUnits, 0);
    EXPECT_EQ(z.usedLength, 0.0);
}

// One small load per rule, in the order the search applies them.
TEST(ZoneLoadRepairs, OneCasePerRule) {
    {  // use only if required: a box type that no other container takes keeps the load
        for (const bool onlyHere : {true, false}) {
            ZoneModel m;
            m.fx.AddContainer(fixture::MakeContainer(500, 240, 260));
            m.c = &m.fx.Container(0);
            m.c->useOnlyIfRequired = true;
            m.fx.Prepare();
            tBoxInfo& a = m.Box(100, 100, 100, 5);
            a.containerSet = TBigSet(2);
            a.containerSet->Add(0);
            if (!onlyHere) a.containerSet->Add(1);
            tZoneLoad& z = m.MakeZoneLoad();
            m.Target(a, 5);
            m.Place(a, T3DCoord{0, 0, 0});
            EXPECT_EQ(z.ApplyUseOnlyIfRequired(), !onlyHere);
            EXPECT_EQ(z.blocks.Count(), onlyHere ? 1 : 0);
            if (!onlyHere) {
                EXPECT_EQ(z.boxRemaining[0], 5);
            }
        }
    }
    {  // full layers only: the blocks past the mark belong to an unfinished layer
        ZoneModel m;
        m.c->pallet.fulllayersonly = true;
        tBoxInfo& a = m.Box(100, 100, 100, 9);
        tZoneLoad& z = m.MakeZoneLoad();
        m.Target(a, 9);
        for (int i = 0; i < 3; ++i) m.Place(a, T3DCoord{100.0 * i, 0, 0});
        z.savedLastBlock = 0;
        z.RepairAfterBuild(false);
        EXPECT_EQ(z.blocks.Count(), 1);
        EXPECT_EQ(z.boxRemaining[0], 8);
    }
    {  // full layers only after a free build of a layered pallet: no layer mark, the layers read
       // from the bottoms. On 200 x 100 a column three high and one two high make two full layers
       // and a third of one unit, which goes.
        ZoneModel m(200, 100, 400);
        m.c->pallet.fulllayersonly = true;
        m.c->pallet.minutilforlayers = 90;
        m.c->savedLayers = true;
        tBoxInfo& a = m.Box(100, 100, 100, 9);
        tZoneLoad& z = m.MakeZoneLoad();
        m.Target(a, 9);
        m.Place(a, T3DCoord{0, 0, 0}, 1, 1, 3);
        m.Place(a, T3DCoord{100, 0, 0}, 1, 1, 2);
        z.savedLastBlock = -1;
        z.RepairAfterBuild(false);
        EXPECT_EQ(z.boxRemaining[0], 5);
        for (const auto& b : z.blocks) EXPECT_LE(b->top(), 200 + 1e-5);
    }
    {  // an underfilled zone is emptied; other zones stay
        ZoneModel m;
        tBoxInfo& a = m.Box(100, 100, 100, 9);
        tZoneLoad& z = m.MakeZoneLoad();
        m.Target(a, 9);
        m.Place(a, T3DCoord{0, 0, 0}, 1, 1, 1, 1);
        m.Place(a, T3DCoord{500, 0, 0}, 2, 1, 1, 0);
        z.space.minUnits = 3;
        z.RepairAfterBuild(false);
        ASSERT_EQ(z.blocks.Count(), 1);
        EXPECT_EQ(z.blocks[0]->zoneIndex, 1);
    }
    {  // a lone floor block that could have carried more
        ZoneModel m;
        m.SetFeature(ftrVantric);
        tBoxInfo& a = m.Box(100, 100, 100, 9);
        a.configs[0]->stackQty = 2;
        tZoneLoad& z = m.MakeZoneLoad();
        m.Target(a, 9);
        m.Place(a, T3DCoord{0, 0, 0});
        m.Place(a, T3DCoord{0, 0, 100});
        m.Place(a, T3DCoord{500, 0, 0});
        z.RemoveLoneFloorBlocks();
        ASSERT_EQ(z.blocks.Count(), 2);
        EXPECT_EQ(z.blocks[1]->crd.hcoord, 100.0);
    }
    {  // only single-per-container boxes
        ZoneModel m;
        m.SetFeature(ftrCallomere);
        tBoxInfo& a = m.Box(100, 100, 100, 9);
        a.maxNumPerContainer = 1;
        tZoneLoad& z = m.MakeZoneLoad();
        m.Target(a, 9);
        m.Place(a, T3DCoord{0, 0, 0});
        z.ClearIfOnlySingletonBoxes();
        EXPECT_TRUE(z.blocks.IsEmpty());
    }
    {  // two-high zone: a single-high floor block needs a block on it; a full stack stays
        ZoneModel m;
        m.fx.PutLoadSpace(0, fixture::MakeZone(T3DCoord{0, 0, 0}, 500, 240, 260, 0));
        m.fx.PutLoadSpace(0, fixture::MakeZone(T3DCoord{500, 0, 0}, 500, 240, 260, 1));
        m.c->zones[0].maxStack = 2;
        tBoxInfo& a = m.Box(100, 100, 100, 9);
        a.configs[0]->stackQty = 2;
        tZoneLoad& z = m.MakeZoneLoad();
        z.space.stackLimit = 2;
        m.Target(a, 9);
        m.Place(a, T3DCoord{0, 0, 0});             // removed
        m.Place(a, T3DCoord{200, 0, 0}, 1, 1, 2);  // stacked to the limit
        m.Place(a, T3DCoord{400, 0, 0});           // carries the next one
        m.Place(a, T3DCoord{400, 0, 100});
        z.RemoveUnsupportedZoneBlocks();
        ASSERT_EQ(z.blocks.Count(), 3);
        EXPECT_EQ(z.blocks[0]->crd.lcoord, 200.0);
    }
    {  // too many blocks: the fewest units go, among equals the higher; a limit below 0 empties
        for (const int32_t limit : {1, -3}) {
            ZoneModel m;
            m.c->settings.maxnumblocksperlc = limit;
            tBoxInfo& a = m.Box(100, 100, 100, 9);
            tBoxInfo& b = m.Box(90, 90, 90, 9);
            tZoneLoad& z = m.MakeZoneLoad();
            m.Target(a, 9);
            m.Target(b, 9);
            m.Place(a, T3DCoord{0, 0, 0});
            m.Place(b, T3DCoord{500, 0, 50});
            z.LimitBlockCount();
            ASSERT_EQ(z.blocks.Count(), limit < 0 ? 0 : 1);
            if (limit > 0) {
                EXPECT_EQ(z.blocks[0]->box, &a);
            }
        }
    }
    {  // never split boxes: a partly loaded box type goes unless something stands on it
        ZoneModel m;
        m.c->settings.neversplitboxes = true;
        tBoxInfo& a = m.Box(100, 100, 100, 10);
        tBoxInfo& b = m.Box(100, 100, 100, 10);
        tZoneLoad& z = m.MakeZoneLoad();
        m.Target(a, 4);
        m.Target(b, 2);
        m.Place(a, T3DCoord{0, 0, 0});
        m.Place(a, T3DCoord{500, 0, 0});
        m.Place(b, T3DCoord{500, 0, 100});
        m.Place(b, T3DCoord{800, 0, 0});
        EXPECT_TRUE(z.RemovePartialBoxBlocks());
        ASSERT_EQ(z.blocks.Count(), 3);
        EXPECT_EQ(z.blocks[0]->crd.lcoord, 500.0);
        EXPECT_EQ(a.workCounterB, 1);  // one partial load of a
        EXPECT_EQ(b.workCounterB, 0);
    }
    {  // percentage configurations pair up to 100
        ZoneModel m;
        tBoxInfo& a = m.Box(100, 100, 100, 10);
        a.configUnitIsPerc = true;
        m.bd.percentUnitsUsed = true;
        tConfigInfo& half = *a.configs[0];
        half.units = 50;
        tConfigInfo& forty = m.AddConfig(a);
        forty.units = 40;
        forty.volume = 1.0e6;
        tZoneLoad& z = m.MakeZoneLoad();
        m.Target(a, 10);
        m.Place(a, T3DCoord{0, 0, 0});
        m.AddBlock(a, forty, T3DCoord{200, 0, 0});
        m.Place(a, T3DCoord{400, 0, 0});
        z.RemoveUnpairedPercentBlocks();
        ASSERT_EQ(z.blocks.Count(), 2);
        EXPECT_EQ(z.blocks[1]->crd.lcoord, 400.0);
    }
    {  // a group split by the last block: removed, unless rule 3 and it is also the first block's group
        for (const uint8_t rule : {1, 3}) {
            ZoneModel m;
            m.fx.options.groupsplittingrule = rule;
            tGroupInfo& g1 = m.Group(1, 1, false);
            m.Group(2, 2, false);
            tBoxInfo& a = m.Box(100, 100, 100, 10);
            a.group = &g1;
            tZoneLoad& z = m.MakeZoneLoad();
            m.Target(a, 4);
            m.Place(a, T3DCoord{0, 0, 0});
            m.Place(a, T3DCoord{200, 0, 0});
            z.RemoveSplitLastGroup();
            EXPECT_EQ(z.blocks.Count(), rule == 3 ? 2 : 0) << int(rule);
            EXPECT_EQ(g1.split, rule != 3);
        }
    }
    {  // never split: a group held in part goes though the last block's group is whole
        for (const uint8_t rule : {1, 4}) {
            ZoneModel m;
            m.fx.options.groupsplittingrule = rule;
            tGroupInfo& g1 = m.Group(1, 1, false);
            tGroupInfo& g2 = m.Group(2, 1, false);
            tBoxInfo& a = m.Box(100, 100, 100, 10);
            tBoxInfo& b = m.Box(100, 100, 100, 10);
            a.group = &g1;
            b.group = &g2;
            tZoneLoad& z = m.MakeZoneLoad();
            m.Target(a, 4);
            m.Target(b, 1);
            m.Place(a, T3DCoord{0, 0, 0});
            m.Place(b, T3DCoord{200, 0, 0});
            z.RemoveSplitLastGroup();
            ASSERT_EQ(z.blocks.Count(), rule == 4 ? 1 : 2) << int(rule);
            EXPECT_EQ(z.blocks.Last()->box, &b);
        }
    }
}

TEST(ZoneLoadRepairs, TrimBoxTargets) {
    for (const int32_t debugIteration : {-1, 5}) {
        ZoneModel m;
        m.c->settings.neversplitboxes = true;
        tBoxInfo& a = m.Box(100, 100, 100, 10);
        tRunSettings rs;
        rs.debugIteration = debugIteration;
        tZoneLoad& z = m.MakeZoneLoad(rs);
        m.Target(a, 4);
        m.Place(a, T3DCoord{0, 0, 0});
        a.workCounterA = 3;  // an earlier container took 3 at once
        const bool result = z.TrimBoxTargets();
        if (debugIteration == -1) {
            EXPECT_TRUE(result);
            EXPECT_TRUE(z.blocks.IsEmpty());
            EXPECT_EQ(m.T(a), 4);  // nothing loaded after the removal
        } else {
            EXPECT_FALSE(result);
            EXPECT_EQ(z.blocks.Count(), 1);
            EXPECT_EQ(m.T(a), 4);
        }
    }
}

// ---- transforms ----

struct ZonePlaced {
    T3DCoord crd;
    double l, w;
    int32_t nl, nw;
};

TEST(ZoneLoadTransforms, QuarterTurns) {
    ZoneModel m(1000, 1000, 300);
    tBoxInfo& a = m.Box(300, 200, 100, 10);
    tZoneLoad& z = m.MakeZoneLoad();
    m.Target(a, 10);
    m.Place(a, T3DCoord{0, 0, 0}, 2, 1, 1);
    m.Place(a, T3DCoord{600, 400, 0}, 1, 3, 1);
    tOverlapInfo& p = z.AddFootprintPiece(T3DCoord{600, 400, 0}, 0, 4, 300, 600, 100);
    p.supportRect = tPieceRect{600, 900, 400, 1000};
    p.sideOpen[0] = true;
    p.sideOpen[1] = false;
    p.sideOpen[2] = false;
    p.sideOpen[3] = false;
    p.unitsAcrossW = 3;
    const auto snapshot = [&] {
        std::vector<double> v;
        for (const auto& b : z.blocks) v.insert(v.end(), {b->crd.lcoord, b->crd.wcoord, b->length, b->width,
                                                          double(b->numdeep), double(b->numwide)});
        v.insert(v.end(), {p.crd.lcoord, p.crd.wcoord, p.length, p.width, p.supportRect.back, p.supportRect.front,
                           p.supportRect.left, p.supportRect.right, double(p.unitsAlongL), double(p.unitsAcrossW)});
        for (bool f : p.sideOpen) v.push_back(f ? 1 : 0);
        return v;
    };
    const auto start = snapshot();
    z.SwapLengthWidth(false);
    // A quarter turn: the right side comes to the back.
    EXPECT_EQ(z.blocks[1]->crd.lcoord, 1000.0 - (400 + 600));
    EXPECT_EQ(z.blocks[1]->crd.wcoord, 600.0);
    EXPECT_EQ(z.blocks[1]->numdeep, 3);
    EXPECT_FALSE(p.sideOpen[0]);
    EXPECT_TRUE(p.sideOpen[3]);
    z.SwapLengthWidth(false);
    // Half turn: new start = W - old end on both axes.
    EXPECT_EQ(z.blocks[0]->crd.lcoord, 1000.0 - 600);
    EXPECT_EQ(z.blocks[0]->crd.wcoord, 1000.0 - 200);
    EXPECT_EQ(p.supportRect.back, 1000.0 - 900);
    z.SwapLengthWidth(false);
    z.SwapLengthWidth(false);
    EXPECT_EQ(snapshot(), start);
}

TEST(ZoneLoadTransforms, MirrorInLength) {
    ZoneModel m(1000, 240, 260);
    tBoxInfo& a = m.Box(100, 100, 100, 10);
    tZoneLoad& z = m.MakeZoneLoad();
    m.Target(a, 10);
    m.Place(a, T3DCoord{0, 0, 0}, 3, 1, 1);
    tOverlapInfo& p = z.AddFootprintPiece(T3DCoord{0, 0, 0}, 0, 4, 300, 100, 100);
    p.supportRect = tPieceRect{0, 300, 0, 100};
    p.sideOpen[0] = false;
    z.space.SetDims(400, 240, 260);
    z.MirrorLoad(false);
    EXPECT_EQ(z.blocks[0]->crd.lcoord, 700.0);
    EXPECT_EQ(p.crd.lcoord, 700.0);
    EXPECT_EQ(p.supportRect.back, 700.0);
    EXPECT_EQ(p.supportRect.front, 1000.0);
    EXPECT_TRUE(p.sideOpen[0]);
    EXPECT_FALSE(p.sideOpen[1]);
    EXPECT_EQ(z.usedLength, 1000.0);
    EXPECT_EQ(z.space.crd.lcoord, 600.0);
}

// Two one-unit blocks of the given length side by side from 1000, in a load space [1000, 3000] of
// a 4000 long container.
struct TwoBlockZone : ZoneModel {
    tZoneLoad* z = nullptr;
    explicit TwoBlockZone(double len) : ZoneModel(4000, 240, 260) {
        tBoxInfo& a = Box(len, 100, 100, 10);
        z = &MakeZoneLoad();
        Target(a, 10);
        z->space.MoveToCoord(1000, 0, 0);
        z->space.SetDims(2000, 240, 260);
        Place(a, T3DCoord{1000, 0, 0});
        Place(a, T3DCoord{1000 + len, 0, 0});
    }
};

TEST(ZoneLoadTransforms, CentreAndSpreadAlongTheLength) {
    {
        TwoBlockZone m(600);
        m.z->CenterZoneInLength();
        EXPECT_EQ(m.z->blocks[0]->back(), 1400.0);
        EXPECT_EQ(m.z->blocks[1]->front(), 2600.0);
    }
    {
        TwoBlockZone m(500);
        tZoneLoad& z = *m.z;
        z.SpreadZoneInLength();
        EXPECT_EQ(z.blocks[0]->back(), 1000.0);
        EXPECT_EQ(z.blocks[0]->front(), 1500.0);
        EXPECT_EQ(z.blocks[1]->back(), 2500.0);
        EXPECT_EQ(z.blocks[1]->front(), 3000.0);
        // One unit along the length: nothing to spread.
        z.RemoveBlock(1);
        z.SpreadZoneInLength();
        EXPECT_EQ(z.blocks[0]->back(), 1000.0);
    }
}

TEST(ZoneLoadTransforms, FirstLayerCorners) {
    ZoneModel m(1200, 800, 1000);
    tBoxInfo& a = m.Box(400, 300, 100, 10);
    tBoxInfo& b = m.Box(300, 400, 100, 10);
    tZoneLoad& z = m.MakeZoneLoad();
    z.ClassifyFirstLayerCorners();
    EXPECT_EQ(z.cornerPattern, 0);
    tBlockInfo& outside = m.Place(a, T3DCoord{0, 0, 0});
    outside.layer = 2;  // blocks, but none in the first layer
    z.ClassifyFirstLayerCorners();
    EXPECT_EQ(z.cornerPattern, 0);
    outside.layer = 1;
    z.ClassifyFirstLayerCorners();
    EXPECT_EQ(z.cornerPattern, 1);
    m.Place(a, T3DCoord{800, 0, 0}).layer = 1;    // front left: like back right
    m.Place(b, T3DCoord{900, 400, 0}).layer = 1;  // front right: unlike back left
    z.ClassifyFirstLayerCorners();
    EXPECT_EQ(z.cornerPattern, 2);
    m.Place(b, T3DCoord{800, 0, 100}).layer = 2;  // above the first layer: not counted
    z.ClassifyFirstLayerCorners();
    EXPECT_EQ(z.cornerPattern, 2);
}

// ---- flexible dimensions and load-space draws ----

TEST(ZoneLoadSpace, FlexibleDimensions) {
    ZoneModel m(3000, 3000, 3000);
    TXMLFlexidims& fd = m.c->flexiDims;
    fd.flexibledims = true;
    fd.minlength = fd.minwidth = fd.minheight = 100;
    fd.maxlength = 300;
    fd.maxwidth = 200;
    fd.maxheight = 150;
    tBoxInfo& a = m.Box(50, 50, 50, 10);
    m.bd.counts = {10};
    tZoneLoad& z = m.MakeZoneLoad();
    tZoneLoad best(0, m.c, tRunSettings(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
    (void)a;
    z.space.SetDims(111, 112, 113);
    z.searchCount1 = 1;
    z.DrawFlexibleDims(best);
    EXPECT_EQ(z.space.length, 300.0);
    EXPECT_EQ(z.space.width, 200.0);
    EXPECT_EQ(z.space.height, 150.0);

    // Nothing can reach the best load's volume: after every try the old size stays.
    z.searchCount1 = 50;
    z.space.SetDims(111, 112, 113);
    best.loadedVolume = 1.0e9;
    z.DrawFlexibleDims(best);
    EXPECT_EQ(z.space.length, 111.0);
    EXPECT_EQ(z.space.height, 113.0);

    // Read as three allowed sizes: the width's cap follows the length, the height's both.
    m.SetFeature(ftrFlexiDimsSequenced);
    best.loadedVolume = 0;
    for (int i = 0; i < 300; ++i) {
        z.DrawFlexibleDims(best);
        const double l = z.space.length, w = z.space.width, h = z.space.height;
        ASSERT_TRUE(l >= 100 && l <= 300 && w >= 100 && w <= 300 && h >= 100 && h <= 300) << l << " " << w << " " << h;
        if (l > 200) {
            EXPECT_LE(w, 200.0);
        }
        if (std::min(l, w) > 150) {
            EXPECT_LE(h, 150.0);
        } else if (std::max(l, w) > 200) {
            EXPECT_LE(h, 200.0);
        }
    }
}

TEST(ZoneLoadSpace, DrawnExtentsStayInsideTheContainer) {
    ZoneModel m(1000, 240, 260);
    m.c->settings.loadingmargin = 50;
    m.c->flexZoneVariation = 0.9;
    m.Box(50, 50, 50, 10);
    tZoneLoad& z = m.MakeZoneLoad();
    for (const bool zoneAtTheEnd : {true, false}) {
        z.zoneStartLength = zoneAtTheEnd ? 500 : 200;
        z.zoneLength = 500;
        for (int i = 0; i < 50; ++i) {
            z.space.MoveToCoord(z.zoneStartLength, 0, 0);
            z.space.SetDims(500, 240, 260);
            z.space.growLength = true;
            z.DrawSpaceExtents();
            EXPECT_LE(z.space.length, 950.0 + 1e-9);
            if (zoneAtTheEnd) {
                EXPECT_DOUBLE_EQ(z.space.front(), 1000.0);  // grows backwards
            }
        }
    }
}

TEST(ZoneLoadSpace, AdvanceSpacePastBlocks) {
    ZoneModel m(2000, 240, 260);
    m.fx.PutLoadSpace(0, fixture::MakeZone(T3DCoord{0, 0, 0}, 1000, 240, 260, 0));
    m.fx.PutLoadSpace(0, fixture::MakeZone(T3DCoord{1000, 0, 0}, 1000, 240, 200, 1));
    tBoxInfo& a = m.Box(100, 100, 100, 10);
    m.bd.maxLength = 100;
    tZoneLoad& z = m.MakeZoneLoad();
    m.Target(a, 10);
    m.Place(a, T3DCoord{0, 0, 0}, 7, 1, 1);
    z.space.MoveToCoord(1000, 0, 0);
    z.space.SetDims(1000, 240, 200);
    z.zoneIndex = 0;
    z.AdvanceSpacePastBlocks();  // zone 0: nothing
    EXPECT_EQ(z.space.back(), 1000.0);
    z.zoneIndex = 1;
    z.AdvanceSpacePastBlocks();  // heights differ: nothing
    EXPECT_EQ(z.space.back(), 1000.0);
    m.c->zones[1].height = 260;
    z.AdvanceSpacePastBlocks();  // zones the job gives keep their bounds
    EXPECT_EQ(z.space.back(), 1000.0);
    for (const bool chain : {false, true}) {  // engine-made zones, or a chain of flexible ones
        m.c->autoZoned = !chain;
        m.c->flexZoneChain = chain;
        z.space.MoveToCoord(1000, 0, 0);
        z.space.SetDims(1000, 240, 200);
        z.AdvanceSpacePastBlocks();
        EXPECT_EQ(z.space.back(), 600.0);  // the last block's end less the longest box
        EXPECT_EQ(z.space.front(), 2000.0);
    }
    // An engine-made zone that starts higher (a pallet layer) lies on the blocks, not behind them.
    m.c->autoZoned = true;
    m.c->flexZoneChain = false;
    m.c->zones[1].crd.hcoord = 100;
    z.space.MoveToCoord(1000, 0, 100);
    z.AdvanceSpacePastBlocks();
    EXPECT_EQ(z.space.back(), 1000.0);
}

// ---- a built load, repaired and finished ----

TEST(ZoneLoadToFinalLoad, CountsRepeatAndWarnings) {
    ZoneModel m(1000, 240, 260);
    m.fx.SetThreadVariant(1);
    m.c->availableCount = 10;
    m.c->settings.maxnumblocksperlc = 2;
    tBoxInfo& a = m.Box(100, 100, 100, 40);
    a.maxPerContainer = 4;
    tBoxInfo& b = m.Box(100, 120, 100, 40);
    b.maxPerContainer = 8;
    tZoneLoad& z = m.MakeZoneLoad();
    m.Target(a, 40);
    m.Target(b, 40);
    m.Place(a, T3DCoord{0, 0, 0}, 2, 2, 1);
    m.Place(b, T3DCoord{300, 0, 0}, 2, 2, 2);
    m.Place(a, T3DCoord{600, 0, 0});  // fewest units: removed by the block limit
    z.RepairAfterBuild(false);
    z.LimitBlockCount();
    ASSERT_EQ(z.blocks.Count(), 2);
    TFinalLoad fl(&m.bd, false, m.c, &m.fx.options, &m.gap, &m.fx.cdata);
    fl.CopyFromZoneLoad(z);
    fl.CountBoxes();
    EXPECT_EQ(fl.boxcounts, (std::vector<int32_t>{4, 8}));
    EXPECT_EQ(fl.remaining, (std::vector<int32_t>{36, 32}));
    EXPECT_EQ(fl.numUnits, 12);
    EXPECT_EQ(fl.RepeatCount(), 5);  // min(10, 40 div 4, 40 div 8)
    fl.BuildWarnings();
    EXPECT_EQ(fl.warnings, "Thread: 1");
}

TEST(ZoneLoadTransforms, SeparatorWallAndZoneGaps) {
    ZoneModel m(4000, 240, 260);
    m.SetFeature(ftrVantric);
    tBoxInfo& a = m.Box(500, 100, 100, 10);
    tZoneLoad& z = m.MakeZoneLoad();
    m.Target(a, 10);
    m.Place(a, T3DCoord{0, 0, 0}, 1, 1, 1, 0);     // zone 0 ends at 500
    m.Place(a, T3DCoord{1200, 0, 0}, 1, 1, 1, 1);  // zone 1 starts 700 behind it, before the middle
    m.Place(a, T3DCoord{3000, 0, 0}, 1, 1, 1, 1);  // past the middle: stays in zone 1
    z.PlaceSeparatorBeforeZone(0);
    ASSERT_TRUE(m.c->middleGap.has_value());
    EXPECT_EQ(m.c->middleGap->length, 145.0);
    EXPECT_EQ(m.c->middleGap->crd.lcoord, 4000.0 / 2 - 80);
    z.PlaceSeparatorBeforeZone(1);  // zone 0 starts at the back wall: the wall follows its blocks
    EXPECT_EQ(m.c->middleGap->length, 160.0);
    EXPECT_EQ(m.c->middleGap->crd.lcoord, 500.0);
    z.CloseZoneGaps();
    EXPECT_EQ(z.blocks[1]->crd.lcoord, 500.0);
    EXPECT_EQ(z.blocks[1]->zoneIndex, 0);
    EXPECT_EQ(z.blocks[2]->crd.lcoord, 3000.0);
    EXPECT_EQ(z.blocks[2]->zoneIndex, 1);
}

TEST(ZoneLoadTransforms, FloorRowToTheSpaceEnd) {
    ZoneModel m(3000, 240, 260);
    tBoxInfo& a = m.Box(500, 100, 100, 10);
    tZoneLoad& z = m.MakeZoneLoad();
    m.Target(a, 10);
    z.space.SetDims(2000, 240, 260);
    m.Place(a, T3DCoord{0, 0, 0});
    m.Place(a, T3DCoord{500, 0, 0});
    m.Place(a, T3DCoord{500, 0, 100});
    // The floor row is 1000 long: the half from 500 on moves to end at the space's end.
    z.MoveFloorRowToSpaceEnd();
    EXPECT_EQ(z.blocks[0]->crd.lcoord, 0.0);
    EXPECT_EQ(z.blocks[1]->crd.lcoord, 1500.0);
    EXPECT_EQ(z.blocks[2]->crd.lcoord, 1500.0);
}

}  // namespace
}  // namespace trv::cle
