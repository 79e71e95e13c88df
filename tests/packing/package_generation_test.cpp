#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <string>
#include <vector>

#include "generation_fixture.hpp"
#include "packing/package_generation.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;
using genfix::GenFixture;
using Strings = std::vector<std::string>;

bool Has(const Strings& list, const std::string& s) { return std::find(list.begin(), list.end(), s) != list.end(); }

// ---- plain blocks ------------------------------------------------------------------------------

struct EnumCase {
    const char* name;
    double cl, cw, ch;      // container
    double bl, bw, bh;      // box and its one configuration
    int32_t count;
    int32_t stackQty;
    bool fullStacksOnly;
    Strings expected;
};

TEST(PackageBlocks, EnumerationOneByOneThenDoubling) {
    const std::vector<EnumCase> cases = {
        // nlMax 10, and 10 x 1 < 50 div 1: every length is tried.
        {"lengths one by one", 1000, 150, 150, 100, 100, 100, 10, 1, false,
         {"0.0 1x1x1", "0.0 2x1x1", "0.0 3x1x1", "0.0 4x1x1", "0.0 5x1x1", "0.0 6x1x1", "0.0 7x1x1", "0.0 8x1x1",
          "0.0 9x1x1", "0.0 10x1x1"}},
        // nhMax 20, nothing crowding: one by one to 4, then doubling, ending with the tallest.
        {"heights doubling", 15, 15, 200, 10, 10, 10, 20, 1, false,
         {"0.0 1x1x1", "0.0 1x1x2", "0.0 1x1x3", "0.0 1x1x4", "0.0 1x1x8", "0.0 1x1x16", "0.0 1x1x20"}},
        // Doubling lands on nhMax itself: the last block is that one again.
        {"doubling reaches the bound", 15, 15, 160, 10, 10, 10, 16, 1, false,
         {"0.0 1x1x1", "0.0 1x1x2", "0.0 1x1x3", "0.0 1x1x4", "0.0 1x1x8", "0.0 1x1x16", "0.0 1x1x16"}},
        // Two columns side by side have too few units for the tallest pair: the last is what the
        // units make (17), or nothing more when the doubling has reached that (16 with 33 units).
        {"count ends the double column", 25, 250, 200, 10, 150, 10, 35, 1, false,
         {"0.0 1x1x1", "0.0 1x1x2", "0.0 1x1x3", "0.0 1x1x4", "0.0 1x1x8", "0.0 1x1x16", "0.0 1x1x20",
          "0.0 2x1x1", "0.0 2x1x2", "0.0 2x1x3", "0.0 2x1x4", "0.0 2x1x8", "0.0 2x1x16", "0.0 2x1x17"}},
        {"count reached by the doubling", 25, 250, 200, 10, 150, 10, 33, 1, false,
         {"0.0 1x1x1", "0.0 1x1x2", "0.0 1x1x3", "0.0 1x1x4", "0.0 1x1x8", "0.0 1x1x16", "0.0 1x1x20",
          "0.0 2x1x1", "0.0 2x1x2", "0.0 2x1x3", "0.0 2x1x4", "0.0 2x1x8", "0.0 2x1x16"}},
        // Pre-built stacks of 4, 10 units: the 2 left over as one column, then whole stacks.
        {"stacks with leftover", 15, 15, 100, 10, 10, 10, 10, 4, false, {"0.0 1x1x2", "0.0 1x1x4", "0.0 1x1x8"}},
        {"full stacks only", 15, 15, 100, 10, 10, 10, 10, 4, true, {"0.0 1x1x4", "0.0 1x1x8"}},
    };
    for (const EnumCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        GenFixture f;
        f.Put(tc.cl, tc.cw, tc.ch);
        tBoxInfo& b = f.Box(tc.bl, tc.bw, tc.bh, tc.count);
        AddConfig(b, tc.bl, tc.bw, tc.bh).stackQty = tc.stackQty;
        f.Run(tc.fullStacksOnly);
        EXPECT_EQ(f.List(), tc.expected);
        EXPECT_EQ(f.pairBonus, 0);
    }
}

TEST(PackageBlocks, PalletOverhangTakesOffTheEndUnitWithTooLittleSupport) {
    // Three units of 40 on a 120 pallet, centred with the overhang o at each end: the end units
    // rest on (120 - 2 o - 40) / 80 of their length.
    for (double overhang : {5.0, 20.0}) {
        SCOPED_TRACE(overhang);
        GenFixture f;
        TXMLSettings s;
        s.minsupportrequired = 0.75;
        s.maxnumpospercontainer = 5;
        f.Put(120, 40, 100, fixture::kPallet, s);
        f.Ct().length = 120;
        f.Ct().pallet.maxlengthoverhang = overhang;
        f.space.SetFromContainer(f.Ct(), false);
        tBoxInfo& b = f.Box(40, 40, 100, 3);
        AddConfig(b, 40, 40, 100);
        f.Run();
        // 0.875 of the end unit supported with 5, 0.5 with 20.
        EXPECT_EQ(f.List().back(), overhang == 5.0 ? "0.0 3x1x1" : "0.0 2x1x1");
    }
}

TEST(PackageBlocks, NestedUnitsCountTheirStepNotTheirHeight) {
    GenFixture f;
    f.Put(15, 15, 100, fixture::kTruck);
    tBoxInfo& b = f.Box(10, 10, 50, 20);
    b.hasStackHeight = true;
    b.stackHeight = 5;
    AddConfig(b, 10, 10, 50);
    f.Run();
    // Eleven nest into 50 + 10 x 5 = 100.
    EXPECT_EQ(f.List(), (Strings{"0.0 1x1x1", "0.0 1x1x2", "0.0 1x1x3", "0.0 1x1x4", "0.0 1x1x8", "0.0 1x1x11"}));
}

TEST(PackageBlocks, SingleUnitsGiveOnePackagePerUsableConfiguration) {
    GenFixture f;
    f.Put(1000, 240, 250);
    tBoxInfo& b = f.Box(100, 80, 50, 3);
    AddConfig(b, 100, 80, 50, 1);
    AddConfig(b, 80, 100, 50, 2);
    AddConfig(b, 100, 50, 80, 5).units = 4;  // more units than the count
    f.Run(false, true);
    EXPECT_EQ(f.List(), (Strings{"0.0 1x1x1", "0.1 1x1x1"}));
}

TEST(PackageBlocks, QuarterLengthWhenTheCentreOfGravityIsLimited) {
    GenFixture f;
    f.Put(1000, 150, 150).cogLengthLimited = true;
    tBoxInfo& b = f.Box(100, 100, 100, 10);
    AddConfig(b, 100, 100, 100);
    f.Run();
    EXPECT_EQ(f.List(), (Strings{"0.0 1x1x1", "0.0 2x1x1"}));
    EXPECT_FLOAT_EQ(f.data.sizeFracA, 0.25f);
    EXPECT_FLOAT_EQ(f.data.sizeFracB, 1.0f);
}

// Under a floor profile blocks are cut to 80 % along the profile's axis (the length, or the width
// in a front view), so that they can follow it; across the axis the profile is one height and a
// block may fill the container, and in height a block may fill it too (each placement meets the
// room the profile leaves where it stands). Full-size blocks throughout where the box data asks
// for them (the pallet engine's fit check keeps each clear of the profile). A pallet in front view
// keeps its full width, as blocks on a pallet keep its full length.
TEST(PackageBlocks, CutUnderAProfileAlongItsAxis) {
    struct TCase {
        const char* name;
        bool frontView;
        bool full;
        bool pallet;
        int32_t longest, widest, highest;  // six of each fill the container; cut to 80 %, four
    };
    const TCase cases[] = {
        {"profile along the length", false, false, false, 4, 6, 6},
        {"profile across the width (front view)", true, false, false, 6, 4, 6},
        {"full-size blocks asked for", false, true, false, 6, 6, 6},
        {"a pallet in front view", true, false, true, 6, 6, 6},
    };
    for (const TCase& t : cases) {
        SCOPED_TRACE(t.name);
        GenFixture f;
        TContainerInfo& c = f.Put(240, 240, 240, t.pallet ? fixture::kPallet : fixture::kTruck);
        c.frontView = t.frontView;
        c.floorPoints.emplace_back(T3DCoord{0, 0, 0});
        c.floorPoints.emplace_back(t.frontView ? T3DCoord{0, 240, 10} : T3DCoord{240, 0, 10});
        tBoxInfo& b = f.Box(40, 40, 40, 216);
        AddConfig(b, 40, 40, 40);
        f.data.fullBlocksUnderProfile = t.full;
        f.Run();
        int32_t longest = 0;
        int32_t widest = 0;
        int32_t highest = 0;
        for (const std::string& p : f.List()) {
            int32_t l = 0;
            int32_t w = 0;
            int32_t h = 0;
            ASSERT_EQ(std::sscanf(p.c_str(), "0.0 %dx%dx%d", &l, &w, &h), 3) << p;
            longest = std::max(longest, l);
            widest = std::max(widest, w);
            highest = std::max(highest, h);
        }
        EXPECT_EQ(longest, t.longest);
        EXPECT_EQ(widest, t.widest);
        EXPECT_EQ(highest, t.highest);
    }
}

// On a pallet taller than long, a column holds as many units as the count needs spread over the
// whole floor: 4 units 60 x 40 x 75 cover a pallet 120 x 80 in one level. Under a ceiling that
// steps down over half the floor the parts hold different numbers of levels, so the column is
// bounded by the room: two high in that footprint, for the back half's 150.
TEST(PackageBlocks, PalletColumnsUnderAProfileAreBoundByTheRoom) {
    for (const bool step : {false, true}) {
        SCOPED_TRACE(step ? "ceiling step" : "no profile");
        GenFixture f;
        TContainerInfo& c = f.Put(120, 80, 150, fixture::kPallet);
        if (step) {
            c.heightPoints.emplace_back(T3DCoord{0, 0, 150});
            c.heightPoints.emplace_back(T3DCoord{60, 0, 150});
            c.heightPoints.emplace_back(T3DCoord{60, 0, 100});
            c.heightPoints.emplace_back(T3DCoord{120, 0, 100});
        }
        tBoxInfo& b = f.Box(60, 40, 75, 4);
        AddConfig(b, 60, 40, 75);
        f.Run();
        EXPECT_EQ(Has(f.List(), "0.0 1x2x2"), step);
        EXPECT_EQ(Has(f.List(), "0.0 1x1x2"), step);
        EXPECT_TRUE(Has(f.List(), "0.0 1x2x1"));
    }
}

TEST(PackageBlocks, StandingRollMakesColumnsOnly) {
    GenFixture f;
    f.Put(1000, 240, 300);
    tBoxInfo& b = f.Box(50, 50, 100, 10, ptRoll);
    AddConfig(b, 50, 50, 100).rollAxis = diBottomTop;
    f.Run();
    EXPECT_EQ(f.List(), (Strings{"0.0 1x1x1", "0.0 1x1x2", "0.0 1x1x3"}));
}

TEST(PackageBlocks, LayerSpaceTakesConfigurationsOfTheLayerHeightOneHigh) {
    GenFixture f;
    TXMLSettings s;
    s.maxsupportheightdiff = 4;
    f.Put(1000, 240, 250, fixture::kTruck, s);
    f.space.layerLoading = true;
    f.space.zoneFlag1 = true;  // a layer of fixed height
    f.space.height = f.space.initialHeight = 50;
    tBoxInfo& b = f.Box(100, 80, 50, 2);
    AddConfig(b, 100, 80, 50, 1);
    AddConfig(b, 100, 80, 51.9, 1);  // within half the allowed difference
    AddConfig(b, 100, 80, 52.5, 1);  // beyond it
    f.Run();
    EXPECT_EQ(f.List(), (Strings{"0.0 1x1x1", "0.0 1x2x1", "0.0 2x1x1", "0.1 1x1x1", "0.1 1x2x1", "0.1 2x1x1"}));
}

// A layered space open upwards (a layer zone as high as the pallet, no fixed layer height) takes
// every configuration, one level high: its height is not a layer height.
TEST(PackageBlocks, LayeredSpaceOpenUpwardsTakesEveryHeightOneHigh) {
    GenFixture f;
    TXMLSettings s;
    s.maxsupportheightdiff = 4;
    f.Put(1000, 240, 250, fixture::kTruck, s);
    f.space.layerLoading = true;
    f.space.zoneFlag1 = false;
    tBoxInfo& b = f.Box(100, 80, 50, 2);
    AddConfig(b, 100, 80, 50, 1);
    AddConfig(b, 100, 80, 120, 1);
    f.Run();
    EXPECT_EQ(f.List(), (Strings{"0.0 1x1x1", "0.0 1x2x1", "0.0 2x1x1", "0.1 1x1x1", "0.1 1x2x1", "0.1 2x1x1"}));
}

// Keeps the two-box step out, for tests of the plain blocks.
TXMLSettings NoPairs() {
    TXMLSettings s;
    s.maxnumpospercontainer = 5;
    return s;
}

TEST(PackageBlocks, ZoneFilterAndProductTypes) {
    GenFixture f;
    f.Put(1000, 240, 250, fixture::kTruck, NoPairs());
    f.data.zoneFilter.Include(3);
    const struct {
        int32_t pickZone;
        TProdType type;
    } boxes[] = {{3, ptBox}, {300, ptBox}, {-1, ptBox}, {3, ptVirtual}, {3, ptTrapezoid}, {3, ptBulk}};
    for (const auto& x : boxes) {
        tBoxInfo& b = f.Box(500, 200, 200, 1, x.type);
        b.pickZone = x.pickZone;
        AddConfig(b, 500, 200, 200);
    }
    f.Run();
    EXPECT_EQ(f.List(), (Strings{"0.0 1x1x1", "5.0 1x1x1"}));

    f.data.zoneFilter.Clear();  // an empty filter admits every box type
    f.Run();
    EXPECT_EQ(f.List(), (Strings{"0.0 1x1x1", "1.0 1x1x1", "2.0 1x1x1", "5.0 1x1x1"}));
}

TEST(PackageBlocks, CostFactorsCompareCostPerVolumeWithTheRemainingBoxes) {
    GenFixture f;
    f.Put(1000, 240, 250, fixture::kTruck, NoPairs());
    tBoxInfo& dear = f.Box(100, 100, 100, 1);
    dear.cost = 10;
    AddConfig(dear, 100, 100, 100);
    tBoxInfo& free = f.Box(100, 100, 100, 1);
    AddConfig(free, 100, 100, 100);
    f.Run();
    ASSERT_EQ(f.data.packages.size(), 2u);
    // Average 10 per 2e6; the dear unit costs 10 per 1e6: twice the average.
    EXPECT_DOUBLE_EQ(f.data.packages[0]->costFactor, 2.0);
    EXPECT_DOUBLE_EQ(f.data.packages[1]->costFactor, 1.0);

    dear.cost = 0;  // no remaining cost at all: nothing to compare with
    f.Run();
    EXPECT_DOUBLE_EQ(f.data.packages[0]->costFactor, 1.0);
}

TEST(PackageBlocks, NoCountsNoBlocks) {
    GenFixture f;
    f.Put(1000, 240, 250);
    tBoxInfo& b = f.Box(100, 80, 50, 5);
    AddConfig(b, 100, 80, 50);
    f.counts[0] = 0;
    f.Run();
    EXPECT_TRUE(f.data.packages.empty());
    f.counts.clear();  // a count array shorter than the box list counts 0 for the rest
    f.Run();
    EXPECT_TRUE(f.data.packages.empty());
}

// One box type of 1 x 1 x 1 units in a truck that holds 90 million of them: however many are
// ordered, the list keeps no record per unit of a block, and the number of blocks is bounded by
// the truck, not by the count.
TEST(PackageBlocks, ListSizeBoundedWhateverTheCount) {
    GenFixture f;
    f.Put(1360, 245, 270);
    tBoxInfo& b = f.Box(1, 1, 1, 10);
    AddConfig(b, 1, 1, 1);
    std::size_t packages = 0;
    for (int32_t count : {10, 1000, 100000, 10000000}) {
        SCOPED_TRACE(count);
        f.counts[0] = b.remaining = b.quantity = count;
        f.Run();
        int64_t units = 0;
        std::size_t kept = 0;
        for (const auto& p : f.data.packages) {
            units = std::max<int64_t>(units, p->slotCount);
            kept += p->StoredSlots().size();
        }
        EXPECT_EQ(kept, 0u);
        EXPECT_LT(f.data.packages.size(), 1500u);
        EXPECT_GE(f.data.packages.size(), packages);  // more units allow more blocks, up to the truck's
        packages = f.data.packages.size();
        if (count == 10000000) {
            EXPECT_GT(units, 1000000);
        }
    }
}

// ---- the same input gives the same list ------------------------------------------------------

void BuildMixed(GenFixture& f) {
    f.Put(1360, 245, 270);
    tBoxInfo& a = f.Box(120, 80, 100, 30);
    AddConfig(a, 120, 80, 100, 1).maxStack = 3;
    AddConfig(a, 80, 120, 100, 2).maxStack = 3;
    tBoxInfo& b = f.Box(118, 79, 100, 7);
    AddConfig(b, 118, 79, 100, 1).maxStack = 3;
    tBoxInfo& c = f.Box(60, 40, 30, 500);
    AddConfig(c, 60, 40, 30, 1);
    AddConfig(c, 40, 60, 30, 2);
    AddConfig(c, 60, 30, 40, 5);
    AddConfig(c, 30, 60, 40, 6);
}

Strings FullText(const GenFixture& f) {
    Strings out;
    for (const auto& p : f.data.packages) {
        out.push_back(GenFixture::Describe(*p) + " " + FormatGeneral(p->length) + "x" + FormatGeneral(p->width) + "x" +
                      FormatGeneral(p->height) + " " + FormatGeneral(p->costFactor));
    }
    return out;
}

TEST(PackageGeneration, SameInputSameList) {
    GenFixture f1;
    GenFixture f2;
    BuildMixed(f1);
    BuildMixed(f2);
    f1.Run();
    const Strings first = FullText(f1);
    f1.Run();  // again on the same data
    f2.Run();
    EXPECT_GT(first.size(), 20u);
    EXPECT_EQ(FullText(f1), first);
    EXPECT_EQ(FullText(f2), first);
}

TEST(PackageGeneration, ListAfterALargerOneIsTheFreshList) {
    // The second list reuses the packages of the first: it must read as if made from scratch.
    auto text = [](const GenFixture& f) {
        Strings out = FullText(f);
        for (std::size_t k = 0; k < out.size(); ++k) {
            const tPackageInfo& p = *f.data.packages[k];
            out[k] += " s" + std::to_string(p.slotCount) + " u" + std::to_string(p.units) + " q" +
                      std::to_string(p.sequence) + " v" + FormatGeneral(p.volume) + " w" + FormatGeneral(p.weight) +
                      " c" + FormatGeneral(p.cost) + " f" + std::to_string(p.spreadAllowed);
        }
        return out;
    };
    GenFixture reused;
    GenFixture fresh;
    BuildMixed(reused);
    BuildMixed(fresh);
    for (GenFixture* f : {&reused, &fresh}) {
        f->data.boxes[2]->cost = 5;  // cost factors other than 1 in the first list
        f->data.boxes[2]->remaining = 20;
    }
    reused.Run();
    const std::size_t first = reused.data.packages.size();
    for (GenFixture* f : {&reused, &fresh}) {
        f->counts = {2, 7, 3};
        f->data.boxes[2]->cost = 0;
    }
    reused.Run();
    fresh.Run();
    EXPECT_GT(first, reused.data.packages.size());
    EXPECT_EQ(text(reused), text(fresh));
}

// A quit flag that stays clear changes nothing; a set one ends the generation with nothing made,
// and the next generation on the same data reads as if the stopped one never ran.
TEST(PackageGeneration, AQuitFlagEndsTheListUnfinished) {
    GenFixture plain;
    GenFixture watched;
    BuildMixed(plain);
    BuildMixed(watched);
    plain.Run();
    const Strings whole = FullText(plain);
    ASSERT_GT(whole.size(), 20u);

    std::atomic<bool> quit{false};
    EXPECT_TRUE(CreatePackages(watched.data, watched.counts, watched.Ct(), watched.space, false, false, false,
                               watched.pairBonus, &quit));
    EXPECT_EQ(FullText(watched), whole);

    quit = true;
    EXPECT_FALSE(CreatePackages(watched.data, watched.counts, watched.Ct(), watched.space, false, false, false,
                                watched.pairBonus, &quit));
    EXPECT_TRUE(watched.data.packages.empty());

    watched.Run();
    EXPECT_EQ(FullText(watched), whole);

    // A deadline ahead changes nothing; one passed ends the generation as the flag does.
    quit = false;
    EXPECT_TRUE(CreatePackages(watched.data, watched.counts, watched.Ct(), watched.space, false, false, false,
                               watched.pairBonus, &quit, TStopPoll::NowMs() + 3600000));
    EXPECT_EQ(FullText(watched), whole);
    EXPECT_FALSE(CreatePackages(watched.data, watched.counts, watched.Ct(), watched.space, false, false, false,
                                watched.pairBonus, nullptr, TStopPoll::NowMs() - 1));
    EXPECT_TRUE(watched.data.packages.empty());
}

// ---- two-box packages ------------------------------------------------------------------------

struct PairCase {
    const char* name;
    double ol, ow, oh;  // the second box (the first is 100 x 80 x 100)
    double msw1, msw2;
    Strings expected;
};

TEST(TwoBoxPackages, StacksAndRows) {
    const std::vector<PairCase> cases = {
        {"within 5 percent",
         97, 78, 100, kUnlimitedValue, kUnlimitedValue,
         {"0.0 1x1x2 k4 0.0@0,0,0 1.0@1.5,1,100", "0.0 1x2x1 k4 0.0@0,0,0 1.0@0,80,0",
          "0.0 2x1x1 k4 0.0@0,0,0 1.0@100,0,0"}},
        {"six percent shorter: one behind the other only", 94, 80, 100, kUnlimitedValue, kUnlimitedValue,
         {"0.0 2x1x1 k4 0.0@0,0,0 1.0@100,0,0"}},
        // Each can carry the other: the preferred base goes below.
        {"preferred base at the bottom", 100, 80, 100, 500, 1000,
         {"1.0 1x1x2 k4 1.0@0,0,0 0.0@0,0,100", "0.0 1x2x1 k4 0.0@0,0,0 1.0@0,80,0",
          "0.0 2x1x1 k4 0.0@0,0,0 1.0@100,0,0"}},
    };
    for (const PairCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        GenFixture f;
        f.Put(1000, 240, 250);
        tBoxInfo& n = f.Box(100, 80, 100, 2);
        tConfigInfo& u = AddConfig(n, 100, 80, 100);
        u.maxStack = 3;
        u.maxSupportedWeight = tc.msw1;
        tBoxInfo& o = f.Box(tc.ol, tc.ow, tc.oh, 2);
        tConfigInfo& c = AddConfig(o, tc.ol, tc.ow, tc.oh);
        c.maxStack = 3;
        c.maxSupportedWeight = tc.msw2;
        f.Run();
        EXPECT_EQ(f.Combinations(), tc.expected);
    }
}

TEST(TwoBoxPackages, NoStackWhenEitherReachesTheHeightAlone) {
    for (bool marnovi : {false, true}) {
        SCOPED_TRACE(marnovi);
        GenFixture f;
        if (marnovi) f.SetFeature(ftrMarnovi);
        f.Put(1000, 240, 250);
        tBoxInfo& n = f.Box(100, 80, 100, 2);
        AddConfig(n, 100, 80, 100).maxStack = 2;  // two fill 250 as far as they can
        tBoxInfo& o = f.Box(100, 80, 100, 2);
        AddConfig(o, 100, 80, 100).maxStack = 3;
        f.Run();
        EXPECT_EQ(f.Combinations().empty(), !marnovi);
    }
}

TEST(TwoBoxPackages, DifferentHeightsSideBySide) {
    const struct {
        const char* name;
        int32_t stackLimit;
        uint8_t bottomTopOnly;
        bool rows;
    } cases[] = {
        {"stackable space", 999999, 0, false},
        {"stack limit 1", 1, 0, true},
        {"both top only", 999999, kTopOnlyBit, true},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        GenFixture f;
        TXMLSettings s;
        s.maxsupportheightdiff = 1;
        f.Put(1000, 240, 250, fixture::kTruck, s);
        f.space.stackLimit = tc.stackLimit;
        tBoxInfo& n = f.Box(100, 80, 50, 2);
        tConfigInfo& u = AddConfig(n, 100, 80, 50);
        tBoxInfo& o = f.Box(100, 80, 52, 2);
        tConfigInfo& c = AddConfig(o, 100, 80, 52);
        u.maxStack = c.maxStack = 6;
        u.bottomTopOnly = c.bottomTopOnly = tc.bottomTopOnly;
        f.Run();
        const Strings combos = f.Combinations();
        EXPECT_EQ(Has(combos, "0.0 1x2x1 k4 0.0@0,0,0 1.0@0,80,0"), tc.rows);
        EXPECT_EQ(Has(combos, "0.0 2x1x1 k4 0.0@0,0,0 1.0@100,0,0"), tc.rows);
    }
}

// A product with a structured top carrying another; the general two-box step is kept out.
struct TopCase {
    const char* name;
    uint8_t topType;
    int32_t count;      // of the box with the structured top
    double ol, ow;      // the other box's footprint (height 50), 0: no other box
    Strings expected;
};

TEST(StructuredTopStacks, WhatMayStandOnTheTop) {
    const std::vector<TopCase> cases = {
        {"three units: only with itself", ttPerimeter, 3, 100, 80, {"0.0 1x1x2 k4 0.0@0,0,0 0.0@0,0,50"}},
        {"one unit: with another box", ttPerimeter, 1, 100, 80, {"0.0 1x1x2 k4 0.0@0,0,0 1.0@0,0,50"}},
        {"one unit: never twice itself", ttPerimeter, 1, 0, 0, {}},
        {"perimeter: shorter upper refused", ttPerimeter, 1, 98, 80, {}},
        {"perimeter: narrower upper refused", ttPerimeter, 1, 100, 78, {}},
        {"perimeter: larger upper centred over it", ttPerimeter, 1, 104, 82, {"0.0 1x1x2 k4 0.0@2,1,0 1.0@0,0,50"}},
        {"width bars: 0.8 as wide", ttWidthBars, 1, 100, 64, {"0.0 1x1x2 k4 0.0@0,0,0 1.0@0,8,50"}},
        {"width bars: narrower still", ttWidthBars, 1, 100, 63, {}},
        {"width bars: shorter", ttWidthBars, 1, 99, 80, {}},
    };
    for (const TopCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        GenFixture f;
        TXMLSettings s;
        s.minsupportrequired = 0.8;
        s.maxnumpospercontainer = 5;
        f.Put(1000, 240, 250, fixture::kTruck, s);
        f.data.topTypesUsed = true;
        tBoxInfo& n = f.Box(100, 80, 50, tc.count);
        n.topType = tc.topType;
        AddConfig(n, 100, 80, 50);
        if (tc.ol > 0) {
            tBoxInfo& o = f.Box(tc.ol, tc.ow, 50, 4);
            AddConfig(o, tc.ol, tc.ow, 50);
        }
        f.Run();
        EXPECT_EQ(f.Combinations(), tc.expected);
    }
}

// ---- one-sequence-per-stack mode ---------------------------------------------------------------

TEST(SequenceStacks, OddPreBuiltStackTakesAUnitOnTop) {
    for (int32_t count : {3, 4}) {
        SCOPED_TRACE(count);
        GenFixture f;
        f.SetFeature(ftrVantric);
        f.Put(1000, 240, 250);
        f.data.numSequences = 2;
        tBoxInfo& n = f.Box(100, 80, 50, count);
        n.sequence = 2;
        tConfigInfo& u = AddConfig(n, 100, 80, 50);
        u.stackQty = 2;
        u.stackCode = 1;
        tBoxInfo& o = f.Box(100, 80, 40, 2);
        o.sequence = 2;
        AddConfig(o, 100, 80, 40).stackCode = 1;
        f.Run();
        if (count == 3) {
            EXPECT_EQ(f.Combinations(), (Strings{"1.0 1x1x2 k4 1.0@0,0,0 0.0@0,0,40"}));
            EXPECT_EQ(f.pairBonus, 50);
            // The odd pre-built stack alone gets the next sequence.
            EXPECT_EQ(f.List().front(), "0.0 1x1x1");
            EXPECT_EQ(f.data.packages.front()->sequence, 3);
            EXPECT_EQ(f.data.numSequences, 3);
        } else {
            // Whole stacks only: nothing to pair, nothing to tag.
            EXPECT_TRUE(f.Combinations().empty());
            EXPECT_EQ(f.pairBonus, 0);
            EXPECT_EQ(f.List().front(), "0.0 1x1x2");
            EXPECT_EQ(f.data.numSequences, 2);
        }
    }
}

TEST(SequenceStacks, SingleUnitStackOfAnEarlierSequenceIsDropped) {
    GenFixture f;
    f.SetFeature(ftrVantric);
    f.Put(1000, 240, 250);
    f.data.numSequences = 3;
    tBoxInfo& n = f.Box(100, 80, 50, 2);
    n.sequence = 2;  // lower than the run's sequences: its stack is cleaned up
    AddConfig(n, 100, 80, 50).stackCode = 1;
    tBoxInfo& o = f.Box(100, 80, 40, 2);
    o.sequence = 2;
    AddConfig(o, 100, 80, 40).stackCode = 1;
    f.Run();
    EXPECT_TRUE(f.Combinations().empty());
    n.sequence = o.sequence = 3;
    f.Run();
    EXPECT_EQ(f.Combinations(), (Strings{"1.0 1x1x2 k4 1.0@0,0,0 0.0@0,0,40"}));
}

// ---- pinwheels -------------------------------------------------------------------------------

TEST(Pinwheels, ShapeDecidesTheFlatPinwheel) {
    const struct {
        const char* name;
        double l, w;
        int32_t type;
        bool made;
    } cases[] = {
        {"square truck", 80, 80, fixture::kTruck, true},
        {"slim truck", 100, 60, fixture::kTruck, true},
        {"slim pallet", 100, 60, fixture::kPallet, false},
        {"squarer pallet", 100, 70, fixture::kPallet, true},
        {"too slim anywhere", 100, 45, fixture::kTruck, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        GenFixture f;
        f.Put(1200, 1000, 250, tc.type);
        tBoxInfo& b = f.Box(tc.l, tc.w, 50, 4);
        AddConfig(b, tc.l, tc.w, 50, 1);
        AddConfig(b, tc.w, tc.l, 50, 2);
        f.Run();
        const Strings combos = f.Combinations();
        ASSERT_EQ(combos.size(), tc.made ? 1u : 0u);
        if (!tc.made) continue;
        const tPackageInfo& p = *f.data.packages.back();
        EXPECT_EQ(p.kind, 2);
        EXPECT_TRUE(p.singleBox);
        EXPECT_DOUBLE_EQ(p.length, tc.l + tc.w);
        EXPECT_DOUBLE_EQ(p.width, tc.l + tc.w);
        // Slot 3 ends where slot 0 begins plus the size: no hole for a square unit.
        EXPECT_EQ(combos[0], "0.0 2x2x1 k2 0.0@0,0,0 0.1@0," + FormatGeneral(tc.w) + ",0 0.1@" + FormatGeneral(tc.l) +
                                 ",0,0 0.0@" + FormatGeneral(tc.w) + "," + FormatGeneral(tc.l) + ",0");
    }
}

TEST(Pinwheels, ThreeVariantsFromFourOrientations) {
    GenFixture f;
    f.Put(250, 240, 250);
    tBoxInfo& b = f.Box(100, 80, 60, 8);
    AddConfig(b, 100, 80, 60, 1);
    AddConfig(b, 80, 100, 60, 2);
    AddConfig(b, 100, 60, 80, 5);
    AddConfig(b, 60, 100, 80, 6);
    f.Run();
    EXPECT_EQ(f.Combinations(),
              (Strings{"0.0 2x2x1 k2 0.0@0,0,0 0.1@0,80,0 0.1@100,0,0 0.0@80,100,0",
                       "0.0 1x2x2 k0 0.0@0,0,0 0.2@0,80,0 0.2@0,0,60 0.0@0,60,80",
                       "0.1 2x1x2 k3 0.1@0,0,0 0.3@80,0,0 0.3@0,0,60 0.1@60,0,80"}));

    f.Ct().settings.pinwheelsnotallowed = true;
    f.Run();
    EXPECT_TRUE(f.Combinations().empty());
}

// The upright pinwheels stand each orientation on the other: a unit that may not carry its kind
// (stack count, stacking code, supported weight, the space's stack limit) leaves only the flat one.
// Where they are made, what stands on the pinwheel is carried by lower units bearing one already.
TEST(Pinwheels, UprightOnlyOfUnitsThatCarryTheirKind) {
    const struct {
        const char* name;
        int32_t maxStack1, maxStack5;  // of orientations 1 and 5
        int32_t code1, code5;          // stacking codes: a higher code takes a lower one on it
        double carries;                // supported weight of each orientation; the unit weighs 10
        int32_t spaceLimit;            // the space's stack limit; 0: the container's
        bool upright;
    } cases[] = {
        {"free", kUnlimitedCount, kUnlimitedCount, 0, 0, kUnlimitedValue, 0, true},
        {"maxstack 1 lying", kUnlimitedCount, 1, 0, 0, kUnlimitedValue, 0, false},
        {"maxstack 1 upright", 1, kUnlimitedCount, 0, 0, kUnlimitedValue, 0, false},
        {"codes one way only", kUnlimitedCount, kUnlimitedCount, 2, 1, kUnlimitedValue, 0, false},
        {"carries less than a unit", kUnlimitedCount, kUnlimitedCount, 0, 0, 9, 0, false},
        {"carries one unit", kUnlimitedCount, kUnlimitedCount, 0, 0, 25, 0, true},
        {"space of one level", kUnlimitedCount, kUnlimitedCount, 0, 0, kUnlimitedValue, 1, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        GenFixture f;
        f.Put(250, 240, 250);
        if (tc.spaceLimit > 0) f.space.stackLimit = tc.spaceLimit;
        tBoxInfo& b = f.Box(100, 80, 60, 8);
        tConfigInfo& a = AddConfig(b, 100, 80, 60, 1);
        tConfigInfo& c = AddConfig(b, 100, 60, 80, 5);
        a.maxStack = tc.maxStack1;
        c.maxStack = tc.maxStack5;
        a.stackCode = tc.code1;
        c.stackCode = tc.code5;
        for (tConfigInfo* k : {&a, &c}) {
            k->stackWeight = 10;
            k->maxSupportedWeight = tc.carries;
        }
        f.Run();
        const Strings combos = f.Combinations();
        EXPECT_EQ(combos.size(), tc.upright ? 1u : 0u) << testing::PrintToString(combos);
        for (const auto& p : f.data.packages) {
            if (p->kind != 0) continue;
            EXPECT_EQ(p->nh, 2);
            EXPECT_DOUBLE_EQ(p->supportedWeight, tc.carries < kUnlimitedValue ? tc.carries - 10 : kUnlimitedValue);
        }
    }
}

// ---- sofas -----------------------------------------------------------------------------------

// A sofa 200 long, 90 deep, 80 high, back 20 deep, seat 40 high, with its part shapes.
tBoxInfo& Sofa(GenFixture& f, int32_t count, double length = 200) {
    tBoxInfo& s = f.Box(length, 90, 80, count, ptSofa);
    s.backDepth = 20;
    s.seatHeight = 40;
    return s;
}

TEST(Sofas, HeadingsAlone) {
    const struct {
        uint8_t orientation;
        bool fixedBox;
        std::vector<int32_t> headings;
    } cases[] = {
        {1, false, {0, 1}}, {3, false, {0, 1}}, {4, false, {1}}, {2, false, {}}, {2, true, {0, 1, 2, 3}},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(int(tc.orientation));
        GenFixture f;
        f.Put(1000, 240, 250);
        tBoxInfo& s = Sofa(f, 1);
        s.hasFixedBox = tc.fixedBox;
        AddConfig(s, 200, 90, 80, tc.orientation);
        f.Run();
        std::vector<int32_t> headings;
        for (const auto& p : f.data.packages) headings.push_back(p->Slot(0).rotation);
        EXPECT_EQ(headings, tc.headings);
    }
}

TEST(Sofas, TooTallForTheSpaceGetsNothingAlone) {
    GenFixture f;
    f.Put(1000, 240, 250);
    f.space.height = 79;
    AddConfig(Sofa(f, 1), 200, 90, 80, 1);
    f.Run();
    EXPECT_TRUE(f.data.packages.empty());
}

TEST(Sofas, PartsOfASofaAlone) {
    GenFixture f;
    f.Put(1000, 240, 250);
    tBoxInfo& s = Sofa(f, 1);
    tConfigInfo& c = AddConfig(s, 200, 90, 80, 1);
    f.data.shapes.emplace_back(200, 20, 80);  // back
    f.data.shapes.emplace_back(200, 70, 40);  // seat
    c.shapeIndex = {0, 1, 0, 1, 1, 0, 1, 0};
    f.Run();
    ASSERT_EQ(f.data.packages.size(), 2u);
    const auto at = [](const T3DCoord& x) {
        return FormatGeneral(x.lcoord) + "," + FormatGeneral(x.wcoord) + "," + FormatGeneral(x.hcoord);
    };
    const tPackageInfo& straight = *f.data.packages[0];
    EXPECT_EQ(at(straight.sofaPartA), "0,0,0");
    EXPECT_EQ(at(straight.sofaPartB), "0,20,0");
    EXPECT_EQ(at(straight.sofaPartC), "0,20,40");
    const tPackageInfo& turned = *f.data.packages[1];
    EXPECT_DOUBLE_EQ(turned.length, 90);
    EXPECT_DOUBLE_EQ(turned.width, 200);
    EXPECT_EQ(at(turned.sofaPartA), "0,0,0");
    EXPECT_EQ(at(turned.sofaPartB), "20,0,0");
    EXPECT_EQ(at(turned.sofaPartC), "20,0,40");
}

TEST(SofaPairs, SeatsFacingNeedHeightsWithinATenth) {
    // Orientation 3 stands the sofa on its end: its length becomes the height.
    for (double other : {95.0, 89.0}) {
        SCOPED_TRACE(other);
        GenFixture f;
        f.Put(1000, 240, 250);
        AddConfig(Sofa(f, 1, 100), 80, 90, 100, 3);
        AddConfig(Sofa(f, 1, other), 80, 90, other, 3);
        f.Run();
        // Seats facing: the taller unit at the far end of a 120 long package.
        const bool facing = Has(f.Combinations(), "1.0 1x2x1 k4 1.0@0,0,0 0.0@40,0,0/2");
        EXPECT_EQ(facing, other == 95.0);
        EXPECT_FALSE(f.data.boxes[0]->sofaSelfPair);
    }
}

TEST(SofaPairs, NoTurnKeepsOnlyTheStraightBackToBackPair) {
    GenFixture f;
    f.SetFeature(ftrNoTurnL);
    f.Put(1000, 240, 250);
    AddConfig(Sofa(f, 1, 100), 80, 90, 100, 3);
    AddConfig(Sofa(f, 1, 95), 80, 90, 95, 3);
    f.Run();
    // Back to back: 80 long, 90 + 20 deep, the second sofa across.
    EXPECT_EQ(f.Combinations(), (Strings{"0.0 1x2x1 k4 0.0@0,0,0 1.0@0,20,0/2", "1.0 1x2x1 k4 1.0@0,0,0 0.0@0,20,0/2"}));
}

TEST(SofaPairs, OneUnitLeftIsNotPairedWithItself) {
    for (int32_t count : {1, 2}) {
        SCOPED_TRACE(count);
        GenFixture f;
        f.Put(1000, 240, 250);
        tBoxInfo& s = Sofa(f, count, 100);
        AddConfig(s, 80, 90, 100, 3);
        f.Run();
        EXPECT_EQ(f.Combinations().size() > 2, count == 2);  // the two alone are always there
        EXPECT_EQ(s.sofaSelfPair, count == 2);
    }
}

TEST(SofaPairs, TurnPairLayout) {
    tPairLayout lay;
    lay.length = 120;
    lay.width = 90;
    lay.height = 100;
    lay.second = {40, 0, 0};
    TurnPairLayout(lay, 80, 80);
    EXPECT_DOUBLE_EQ(lay.length, 90);
    EXPECT_DOUBLE_EQ(lay.width, 120);
    EXPECT_DOUBLE_EQ(lay.first.lcoord, 0);
    EXPECT_DOUBLE_EQ(lay.first.wcoord, 40);
    EXPECT_DOUBLE_EQ(lay.second.lcoord, 0);
    EXPECT_DOUBLE_EQ(lay.second.wcoord, 0);
}

}  // namespace
}  // namespace trv
