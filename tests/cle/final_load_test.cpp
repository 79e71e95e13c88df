/*
 * Checks a finished load from counting to handover: how often it repeats, which warning text it
 * carries, how steady it stands, what a repack or a support check removes, and how it is copied to
 * another model. Tests build a small model, add box types and configurations, make the finished
 * load over them, then place blocks by coordinate. Placing a block updates the unit and volume
 * totals but not the counts per box type, so a test that reads those runs the count first or sets
 * them by hand. Expected values are worked out from the block sizes used.
 */
#include "cle/final_load.hpp"

#include <gtest/gtest.h>

#include <stdexcept>

#include "cle/load_fixture.hpp"
#include "cle/zone_load.hpp"
#include "model/opt_info.hpp"

namespace trv::cle {
namespace {

// A finished load over the model's container and box data.
struct FinalModel : test::FinalLoadModel {
    // The load made here predates the boxes a test adds, which is why the tests that add boxes
    // call MakeFinal again before placing blocks.
    explicit FinalModel(double L = 1000, double W = 240, double H = 260) : FinalLoadModel(L, W, H) { MakeFinal(); }

    // A second container type; the vector may move, so the loads are pointed at it again.
    void AddSecondContainer() {
        // Three pointers name the current container: the fixture's, the working load's and the
        // finished load's. All three have to follow the move, or one would be left dangling.
        fx.AddContainer(fixture::MakeContainer(500, 240, 260));
        c = &fx.Container(0);
        load->container = c;
        fl->container = c;
    }
    // Blocks go into the finished load, counted in its units and volume.
    tBlockInfo& Put(tBoxInfo& b, const tConfigInfo& cfg, const T3DCoord& at, int32_t nl = 1, int32_t nw = 1,
                    int32_t nh = 1) {
        // The block's size is derived from the unit counts, so both agree: 5 x 2 x 2 units of 100
        // give 500 x 200 x 200.
        tBlockInfo& blk = PutBlock(b, cfg, at, nl * cfg.length, nw * cfg.width, nh * cfg.height, nl, nw, nh);
        // Index 0 matches a box's first configuration. A test that places another one must set the
        // index itself, since Rebind looks the configuration up by it.
        blk.configIndex = 0;
        fl->numUnits += blk.NumBoxes();
        fl->loadedVolume += blk.DimsVolume();
        return blk;
    }
};

// The base repeat count is the smaller of the containers available and the boxes remaining divided
// by the boxes loaded. A second container type and a second group each take one off, and a load
// below the estimate goes out once.
TEST(FinalLoad, RepeatCount) {
    struct Case {
        const char* name;
        bool twoTypes;
        bool twoGroups;
        int32_t loaded;
        int32_t estimate;
        bool perSeqNo;
        int32_t expected;
    };
    const Case cases[] = {
        {"one type: min(10, 100 div 20)", false, false, 20, 20, false, 5},
        {"two types: one less", true, false, 20, 20, false, 4},
        {"two types and two groups: two less", true, true, 20, 20, false, 3},
        {"below the estimate: 1, never reduced", true, true, 20, 21, false, 1},
        {"one container per sequence number", false, false, 20, 20, true, 1},
    };
    for (const Case& k : cases) {
        FinalModel m;
        tBoxInfo& b = m.AddBox(100, 100, 100);
        tConfigInfo& cfg = m.AddConfig(b);
        b.remaining = 100;
        b.maxPerContainer = k.estimate;
        m.c->availableCount = 10;
        if (k.twoTypes) m.AddSecondContainer();
        if (k.twoGroups) {
            m.bd.groups.push_back(std::make_unique<tGroupInfo>());
            m.bd.groups.push_back(std::make_unique<tGroupInfo>());
        }
        m.fx.options.onecontainerperseqno = k.perSeqNo;
        m.MakeFinal();
        // 5 x 2 x 2 = 20 units, so the estimate of 20 is just met and 21 is just missed.
        m.Put(b, cfg, T3DCoord{0, 0, 0}, 5, 2, 2);
        // Fills boxcounts, which Put leaves alone; the repeat count is checked on these fresh
        // numbers.
        m.fl->CountBoxes();
        EXPECT_EQ(m.fl->boxcounts[0], k.loaded) << k.name;
        EXPECT_EQ(m.fl->RepeatCount(), k.expected) << k.name;
    }
}

TEST(FinalLoad, EmptyLoad) {
    FinalModel m;
    m.AddBox(100, 100, 100);
    m.MakeFinal();
    m.fl->CountBoxes();
    EXPECT_EQ(m.fl->RepeatCount(), 0);
    EXPECT_TRUE(m.fl->SingleBoxType());
    EXPECT_EQ(m.fl->TotalBoxes(), 0);
    TByteSet codes;
    // A code set beforehand must be gone afterwards: the union replaces the caller's set instead
    // of adding to it.
    codes.Include(7);
    m.fl->MatchingCodesUnion(codes);
    EXPECT_TRUE(codes.IsEmpty());
    // Not a pallet and nothing loaded: no box to measure, no division by zero.
    EXPECT_EQ(m.fl->FootprintDensity(), 0.0);
    m.fl->ComputeStabilityIndex();
    // With no raised unit there is nothing to mark down, so the index keeps its full value.
    EXPECT_EQ(m.fl->stabilityindex, 1.0);
}

TEST(FinalLoad, BuildWarnings) {
    struct Case {
        const char* name;
        TFeature feature;
        int32_t pickups;
        double minWeight;
        double doorHeight;
        double maxGap;
        std::string expected;
    };
    const Case cases[] = {
        {"underweight", ftrVantric, 0, 500, 9999999, 9999999, "005;"},
        {"door and zone gap", ftrVantric, 0, 0, 50, 10, "001;003;"},
        {"within every limit", ftrVantric, 0, 0, 9999999, 9999999, ""},
        {"pickups per unit", ftrHZV, 12, 0, 9999999, 9999999, "12 - 2.5"},
        {"pickups by thread", ftrCorrith, 3, 0, 9999999, 9999999, "Th 2 | #Pck 3"},
        {"divider 4 written as 3", ftrMorquell, 0, 0, 9999999, 9999999, "3"},
        {"thread", ftrCorrith, 0, 0, 9999999, 9999999, "Thread: 2"},
    };
    for (const Case& k : cases) {
        FinalModel m;
        m.fx.SetThreadVariant(2);
        m.SetFeature(k.feature);
        tBoxInfo& b = m.AddBox(100, 100, 100);
        tConfigInfo& cfg = m.AddConfig(b, 1);
        m.MakeFinal();
        m.Put(b, cfg, T3DCoord{0, 0, 0}, 1, 1, 1).zoneIndex = 0;
        // The blocks span 0..100 and 300..400 in different zones, a gap of 200 that exceeds the
        // limit of 10. Their tops at 100 also exceed the door height of 50, so that case collects
        // two codes.
        m.Put(b, cfg, T3DCoord{300, 0, 0}, 1, 1, 1).zoneIndex = 1;
        // Overrides the 2 units counted by Put, so that 12 pickups give 30 / 12 = 2.5 units per
        // pickup.
        m.fl->numUnits = 30;
        m.c->minWeightToLoad = k.minWeight;
        m.c->doorHeight = k.doorHeight;
        m.c->settings.maxlengthgap = k.maxGap;
        // The divider and the thread variant are set in all cases, yet the case within every limit
        // expects an empty text: their output depends on the feature.
        m.c->dividerIndex = 4;
        for (int32_t i = 0; i < k.pickups; ++i) m.fl->gripperSolution->pickupList.push_back(std::make_unique<TPickupInfo>());
        m.fl->BuildWarnings();
        EXPECT_EQ(m.fl->warnings, k.expected) << k.name;
    }
}

TEST(FinalLoad, StabilityIndexOfPalletUnits) {
    FinalModel m(1200, 800, 1500);
    m.c->isPallet = true;
    tBoxInfo& b = m.AddBox(400, 400, 200);
    tConfigInfo& cfg = m.AddConfig(b);
    m.MakeFinal();
    m.Put(b, cfg, T3DCoord{0, 0, 0});
    m.Put(b, cfg, T3DCoord{400, 0, 0});
    m.fl->ComputeStabilityIndex();
    EXPECT_DOUBLE_EQ(m.fl->stabilityindex, 1.0);
    // One raised unit on one lower unit of equal footprint: (F - F / 2) / F / 0.75 = 2 / 3.
    m.Put(b, cfg, T3DCoord{0, 0, 200});
    m.fl->ComputeStabilityIndex();
    // The mean is taken over 1.0 and 2 / 3, giving 5 / 6. Counting both floor units separately
    // would give 8 / 9 instead.
    EXPECT_NEAR(m.fl->stabilityindex, (1.0 + 2.0 / 3.0) / 2.0, 1e-12);
    // A block does not carry its own upper units: the two-high block's upper unit counts 0.
    FinalModel t(1200, 800, 1500);
    t.c->isPallet = true;
    tBoxInfo& tb = t.AddBox(400, 400, 200);
    tConfigInfo& tcfg = t.AddConfig(tb);
    t.MakeFinal();
    t.Put(tb, tcfg, T3DCoord{0, 0, 200}, 1, 1, 2);
    t.fl->ComputeStabilityIndex();
    // The expected values fit a mean that starts with one 1.0 and adds a term per raised unit.
    // Here both units are raised with nothing carrying them: (1 + 0 + 0) / 3.
    EXPECT_NEAR(t.fl->stabilityindex, 1.0 / 3.0, 1e-12);
}

TEST(FinalLoad, CountBoxesSubstitutesOnlyWhenEnoughRemain) {
    for (const int32_t remainingOfRequired : {1, 5}) {
        FinalModel m;
        tBoxInfo& opt = m.AddBox(100, 100, 100);
        m.AddConfig(opt);
        tBoxInfo& req = m.AddBox(100, 100, 100);
        tConfigInfo& reqCfg = m.AddConfig(req);
        opt.optional = true;
        // The shared id is what pairs the optional type with the required one.
        opt.id = req.id = "SKU";
        m.bd.hasOptionalBoxes = true;
        m.MakeFinal();
        // One block of two units: its type changes for the whole block or not at all, so one
        // remaining required box is too few.
        m.Put(opt, *opt.configs[0], T3DCoord{0, 0, 0}, 2, 1, 1);
        m.fl->remaining = {0, remainingOfRequired};
        m.fl->CountBoxes();
        if (remainingOfRequired < 2) {
            EXPECT_EQ(m.fl->blocks[0]->box, &opt);
            EXPECT_EQ(m.fl->boxcounts, (std::vector<int32_t>{2, 0}));
        } else {
            EXPECT_EQ(m.fl->blocks[0]->box, &req);
            EXPECT_EQ(m.fl->blocks[0]->config, &reqCfg);
            EXPECT_EQ(m.fl->boxcounts, (std::vector<int32_t>{0, 2}));
            // The swap settles both types: the optional one gets its 2 back, 0 + 2, and the
            // required one gives 2 up, 5 - 2 = 3.
            EXPECT_EQ(m.fl->remaining, (std::vector<int32_t>{2, 3}));
        }
    }
}

// A finished pallet takes off what stands short of its rest, then what that left short; the units
// go back to the box counts, a fixed block stays where the job fixes it.
TEST(FinalLoad, APalletTakesOffWhatStandsShortOfItsRest) {
    FinalModel m(200, 80, 200);
    m.c->isPallet = true;
    // With no height difference allowed, a unit rests only on tops level with its bottom.
    m.c->settings.maxsupportheightdiff = m.c->settings.maxsupportheightdiffattop = 0;
    tBoxInfo& box = m.AddBox(40, 40, 20);
    tConfigInfo& cfg = m.AddConfig(box);
    m.MakeFinal();
    m.Put(box, cfg, T3DCoord{0, 0, 0}, 2);             // a row, 0..80
    m.Put(box, cfg, T3DCoord{60, 0, 20});              // half over its end
    m.Put(box, cfg, T3DCoord{60, 0, 40});              // on that one: nothing below once it goes
    m.Put(box, cfg, T3DCoord{0, 0, 20});               // on the row: stays
    m.Put(box, cfg, T3DCoord{150, 40, 20}).fixed = true;  // floats, but the job fixes it there
    // Put does not keep this count, so it is set by hand: two units in the row and four single
    // ones.
    m.fl->boxcounts.assign(1, 6);
    EXPECT_EQ(m.fl->TakeOffUnitsShortOfRest(), 2);
    EXPECT_EQ(m.fl->blocks.Count(), 3);
    EXPECT_EQ(m.fl->boxcounts[0], 4);
    EXPECT_EQ(m.fl->numUnits, 4);
    // Boxes have gone back to the job, so the load may no longer claim to hold everything.
    EXPECT_FALSE(m.fl->allIn);
    // Both removed blocks stood at 60, the second falling only because the first went; one pass
    // over the original stack would miss it.
    for (const auto& b : m.fl->blocks) EXPECT_FALSE(TolEqual(b->crd.lcoord, 60));
}

TEST(FinalLoad, CustomerRepackKeepsTheLastBlock) {
    FinalModel m;
    tBoxInfo& b = m.AddBox(100, 100, 100);
    tConfigInfo& cfg = m.AddConfig(b);
    m.MakeFinal();
    for (int32_t i = 0; i < 3; ++i) {
        tBlockInfo& blk = m.Put(b, cfg, T3DCoord{200.0 * i, 0, 0});
        blk.markedfordelete = true;
        blk.layer = i;  // pickup index
    }
    // A marked block under a higher one stays while that one stands.
    tBlockInfo& top = m.Put(b, cfg, T3DCoord{0, 0, 100});
    top.layer = 3;
    m.fl->CustomerRepack();
    ASSERT_EQ(m.fl->blocks.Count(), 2);
    EXPECT_EQ(m.fl->blocks[0]->crd.lcoord, 0.0);
    EXPECT_EQ(m.fl->blocks[1], &top);
    // Pickups 1 and 2 are gone, so 3 becomes 1 and the numbering stays without holes.
    EXPECT_EQ(top.layer, 1);  // renumbered past the two removed pickups
    EXPECT_EQ(m.fl->numUnits, 2);

    FinalModel one;
    tBoxInfo& ob = one.AddBox(100, 100, 100);
    tConfigInfo& ocfg = one.AddConfig(ob);
    one.MakeFinal();
    one.Put(ob, ocfg, T3DCoord{0, 0, 0}).markedfordelete = true;
    one.fl->CustomerRepack();
    // A marked block that is the last one stays, so a repack does not empty the load.
    EXPECT_EQ(one.fl->blocks.Count(), 1);
}

TEST(FinalLoad, CloneAndRebindIntoAnotherThreadsModel) {
    FinalModel a;
    FinalModel other;
    // Both models get the same box types and configurations in the same order, because rebinding
    // carries over positions in those lists, not identities.
    for (FinalModel* m : {&a, &other}) {
        tBoxInfo& b0 = m->AddBox(100, 100, 100);
        m->AddConfig(b0);
        tBoxInfo& b1 = m->AddBox(200, 100, 100);
        m->AddConfig(b1);
        m->AddConfig(b1, 10, 2);
        m->MakeFinal();
    }
    tBlockInfo& blk = a.Put(*a.bd.boxes[1], *a.bd.boxes[1]->configs[1], T3DCoord{0, 0, 0});
    // Must agree with the configuration placed above, or Rebind would pick the box's first one.
    blk.configIndex = 1;
    a.fl->frequency = 3;
    a.fl->warnings = "Thread: 1";
    std::unique_ptr<TFinalLoad> copy = a.fl->Clone();
    EXPECT_EQ(copy->frequency, 3);
    EXPECT_EQ(copy->warnings, "Thread: 1");
    // A clone still points into the source's model; it belongs to another one only after Rebind.
    EXPECT_EQ(copy->blocks[0]->box, a.bd.boxes[1].get());
    // Handed to the other thread: its own model objects by index.
    copy->boxData = &other.bd;
    copy->containerSet = &other.fx.cdata;
    // The new box data and container set have to be in place first, as the lookups go through
    // them.
    copy->Rebind();
    EXPECT_EQ(copy->container, other.c);
    EXPECT_EQ(copy->blocks[0]->box, other.bd.boxes[1].get());
    EXPECT_EQ(copy->blocks[0]->config, other.bd.boxes[1]->configs[1].get());

    // A model without that box type: a range error, never a read past the list.
    FinalModel small;
    // One box type, so the block's box at index 1 has no counterpart here.
    small.AddConfig(small.AddBox(100, 100, 100));
    std::unique_ptr<TFinalLoad> lost = a.fl->Clone();
    lost->boxData = &small.bd;
    lost->containerSet = &small.fx.cdata;
    EXPECT_THROW(lost->Rebind(), std::out_of_range);
    TFinalLoad dest(&small.bd, false, small.c, &small.fx.options, &small.gap, &small.fx.cdata);
    EXPECT_THROW(a.fl->CopyTo(dest, true), std::logic_error);
}

TEST(FinalLoad, MirrorAllTwiceRestores) {
    FinalModel m(1000, 240, 260);
    tBoxInfo& b = m.AddBox(100, 80, 100);
    tConfigInfo& cfg = m.AddConfig(b);
    m.MakeFinal();
    m.Put(b, cfg, T3DCoord{0, 0, 0});
    m.Put(b, cfg, T3DCoord{300, 80, 0});
    for (const bool inWidth : {true, false}) {
        m.fl->MirrorAll(inWidth);
        // Across the width the first block goes to 240 - 0 - 80 = 160. Along the length the second
        // goes to 1000 - 300 - 100 = 600. The other axis stays untouched.
        EXPECT_EQ(m.fl->blocks[0]->crd.wcoord, inWidth ? 160.0 : 0.0);
        EXPECT_EQ(m.fl->blocks[1]->crd.lcoord, inWidth ? 300.0 : 600.0);
        // The first block starts at the zero wall, so after mirroring it touches the far one and
        // the used size grows to the full container, from 160 to 240 and from 400 to 1000.
        EXPECT_EQ(inWidth ? m.fl->usedWidth : m.fl->usedLength, inWidth ? 240.0 : 1000.0);
        m.fl->MirrorAll(inWidth);
        EXPECT_EQ(m.fl->blocks[0]->crd.lcoord, 0.0);
        EXPECT_EQ(m.fl->blocks[1]->crd.wcoord, 80.0);
    }
}


TEST(FinalLoad, ContainerReplacementQueries) {
    FinalModel m;
    m.AddSecondContainer();
    m.fx.AddContainer(fixture::MakeContainer(400, 240, 260));
    // Adding the third container may move the vector again, so the pointers are fetched anew.
    m.c = &m.fx.Container(0);
    m.fl->container = m.c;
    // Container 1 is allowed for both boxes but has no stock; container 2 has stock but is not
    // allowed for b. That leaves 0 as the single common choice.
    for (int32_t i = 0; i < 3; ++i) m.fx.Container(i).availableCount = i == 1 ? 0 : 2;
    tBoxInfo& a = m.AddBox(100, 100, 100);
    tConfigInfo& ca = m.AddConfig(a);
    tBoxInfo& b = m.AddBox(100, 100, 100);
    tConfigInfo& cb = m.AddConfig(b);
    a.containerSet = TBigSet(3);
    a.containerSet->Add({0, 1, 2});
    b.containerSet = TBigSet(3);
    b.containerSet->Add({0, 1});
    a.combiCode = 1;
    b.combiCode = 2;
    a.matching.Include(3);
    b.matching.Include(5);
    m.MakeFinal();
    m.Put(a, ca, T3DCoord{0, 0, 0});
    m.Put(a, ca, T3DCoord{100, 0, 0});
    // Two blocks of one type still count as a single type; the test is on types, not on blocks.
    EXPECT_TRUE(m.fl->SingleBoxType());
    m.Put(b, cb, T3DCoord{200, 0, 0});
    EXPECT_FALSE(m.fl->SingleBoxType());
    const TBigSet set = m.fl->ContainersForAllBoxes();
    EXPECT_TRUE(set.Contains(0));
    EXPECT_FALSE(set.Contains(1));  // none available
    EXPECT_FALSE(set.Contains(2));  // b may not go there
    TByteSet codes;
    m.fl->MatchingCodesUnion(codes);
    EXPECT_TRUE(codes.Contains(3) && codes.Contains(5));
    m.bd.numCombiCodes = 2;
    m.bd.combineSameCodeOnly = true;
    EXPECT_FALSE(m.fl->HasForbiddenCombination());  // no divider
    m.c->dividerIndex = 1;
    // Codes 1 and 2 lie in one load under the same-code rule, which counts as forbidden once the
    // container has a divider.
    EXPECT_TRUE(m.fl->HasForbiddenCombination());
}

}  // namespace
}  // namespace trv::cle
