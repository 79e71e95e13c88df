#include <gtest/gtest.h>

#include "block_fixture.hpp"
#include "blocks/layers_functions.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;

// Reaches the free limits.
class TLayersProbe : public tLayersFunctions {
public:
    using tLayersFunctions::BackLimit;
    using tLayersFunctions::FrontLimit;
    using tLayersFunctions::LeftLimit;
    using tLayersFunctions::PalletFrontLine;
    using tLayersFunctions::PalletRightLine;
    using tLayersFunctions::RightLimit;
    using tLayersFunctions::tLayersFunctions;
};

// A deck of length x width at the origin whose spread space is the whole load space.
struct SpreadDeck {
    T3DBaseSpace space;
    TLayersProbe lst{space};

    SpreadDeck(double length, double width, double maxSpread = 9999999.0) {
        space = T3DBaseSpace(length, width, 1000, 0, 0, 0);
        lst.fullLength = length;
        lst.fullWidth = width;
        lst.fullHeight = 1000;
        lst.maxSpread = maxSpread;
    }

    // A layer-1 block of numdeep x numwide units.
    TBlockData& Units(double back, double left, int32_t deep, int32_t wide, double ul, double uw,
                      double bottom = 0) {
        TBlockData& b = AddBlock(lst, back, left, bottom, deep * ul, wide * uw, 10);
        b.numdeep = deep;
        b.numwide = wide;
        b.unitlength = ul;
        b.unitwidth = uw;
        return b;
    }
};

TEST(FreeLimits, NearestBlockOrTheDeckLine) {
    SpreadDeck d(100, 50);
    d.lst.fullCrd = T3DCoord{5, 2, 0};
    d.lst.pallet.maxlengthoverhang = 3;
    d.lst.pallet.maxwidthoverhang = 1;
    d.space = T3DBaseSpace(110, 60, 1000, 0, 0, 0);
    EXPECT_EQ(d.lst.PalletFrontLine(), 102);  // the origin counts for the front and right lines
    EXPECT_EQ(d.lst.PalletRightLine(), 51);

    TBlockData& x = d.Units(40, 20, 1, 1, 10, 10);
    EXPECT_EQ(d.lst.BackLimit(x), 3);  // from the overhang, not from the origin
    EXPECT_EQ(d.lst.LeftLimit(x), 1);
    EXPECT_EQ(d.lst.FrontLimit(x), 102);
    EXPECT_EQ(d.lst.RightLimit(x), 51);

    d.Units(10, 20, 1, 1, 15, 10);     // behind, front 25
    d.Units(70, 25, 1, 1, 10, 10);     // in front
    d.Units(40, 5, 1, 1, 10, 8);       // left, right side 13
    d.Units(40, 45, 1, 1, 10, 5);      // right
    d.Units(55, 0, 1, 1, 10, 50, 20);  // in front but higher up: no limit
    EXPECT_EQ(d.lst.BackLimit(x), 25);
    EXPECT_EQ(d.lst.FrontLimit(x), 70);
    EXPECT_EQ(d.lst.LeftLimit(x), 13);
    EXPECT_EQ(d.lst.RightLimit(x), 45);

    x.SetBack(2);  // already in the overhang: its own edge
    EXPECT_EQ(d.lst.BackLimit(x), 2);
}

TEST(SpreadLayer, RunAsLongAsTheBlockIsUntouched) {
    SpreadDeck d(100, 40);
    TBlockData& a = d.Units(0, 0, 3, 1, 20, 40);
    TBlockData& b = d.Units(60, 0, 2, 1, 20, 40);
    d.lst.SpreadTheLayer(1, true);
    EXPECT_EQ(a.back(), 0);
    EXPECT_EQ(a.length, 60);
    EXPECT_EQ(b.back(), 60);
    EXPECT_EQ(b.length, 40);
}

// One unit deep with the run reaching the deck's front line: maxSpread from the block behind it,
// or as far as the run allows. The block behind stays against the back line.
TEST(SpreadLayer, SingleDeepBlockKeepsTheSpreadGap) {
    struct Case {
        double deck;
        double maxSpread;
        double back;
    };
    for (const Case c : {Case{100, 3, 23}, Case{62, 3, 22}, Case{100, 0, 20}, Case{100, 50, 41}}) {
        SpreadDeck d(c.deck, 30, c.maxSpread);
        TBlockData& a = d.Units(0, 0, 1, 1, 20, 30);
        TBlockData& b = d.Units(20, 0, 1, 1, 40, 30);
        d.lst.SpreadTheLayer(1, false);
        EXPECT_EQ(a.back(), 0) << c.deck << " " << c.maxSpread;
        // 0.7 of the smaller unit side caps the gap: 21 here.
        EXPECT_DOUBLE_EQ(b.back(), c.back) << c.deck << " " << c.maxSpread;
        EXPECT_EQ(b.length, 40);
    }
}

// Three units of 40 on a deck of 130: the two inner gaps take 5 each, then the block is centred
// on the deck; without a spread gap the units stay closed and the block is centred.
TEST(SpreadLayer, UnitsOpenUpAndCentre) {
    struct Case {
        double deck;
        double maxSpread;
        double length;
        double back;
    };
    for (const Case c :
         {Case{130, 5, 130, 0}, Case{140, 5, 130, 5}, Case{130, 0, 120, 5}, Case{130, 50, 130, 0}}) {
        SpreadDeck d(c.deck, 40, c.maxSpread);
        TBlockData& b = d.Units(0, 0, 3, 1, 40, 40);
        d.lst.SpreadTheLayer(1, false);
        EXPECT_DOUBLE_EQ(b.length, c.length) << c.deck << " " << c.maxSpread;
        EXPECT_DOUBLE_EQ(b.back(), c.back) << c.deck << " " << c.maxSpread;
        EXPECT_EQ(b.width, 40);
    }
}

// A spread that breaks support is halved; if the half breaks it too, the block ends where it was.
TEST(SpreadLayer, HalvedThenUndone) {
    struct Case {
        double supportLength;
        double back;
    };
    for (const Case c : {Case{50, 14}, Case{42, 0}}) {
        SpreadDeck d(100, 40, 28);
        TBlockData& s = d.Units(0, 0, 1, 1, c.supportLength, 40);
        s.layerix = 0;
        TBlockData& b = d.Units(0, 0, 1, 1, 40, 40, 10);
        d.lst.SpreadTheLayer(1, false);
        EXPECT_DOUBLE_EQ(b.back(), c.back) << c.supportLength;
        EXPECT_EQ(b.length, 40);
        EXPECT_TRUE(d.lst.SupportedOk2(b, 0, 0));
    }
}

TEST(SpreadLayer, FixedBlocksStayButLimitTheirNeighbours) {
    SpreadDeck d(100, 40);
    TBlockData& b = d.Units(0, 0, 2, 1, 20, 40);
    TBlockData& f = d.Units(50, 0, 2, 1, 20, 40);
    f.fixed = true;
    f.ChangeLength(50);  // opened up earlier: the reset leaves it so
    d.lst.SpreadTheLayer(1, false);
    EXPECT_EQ(f.back(), 50);
    EXPECT_EQ(f.length, 50);
    EXPECT_DOUBLE_EQ(b.length, 45);  // two gaps share the 10 of free run, the inner one is opened
    EXPECT_EQ(b.back(), 0);
}

// The same run along the length and across the width: where the spread space reaches into the
// overhang, the width side neither snaps the block to the deck's side line nor moves it off
// the run's start; the length side snaps it to the deck's back line.
TEST(SpreadLayer, WidthSideDiffersAtTheOverhang) {
    for (const bool across : {false, true}) {
        SpreadDeck d(100, 100);
        TBlockData* b;
        if (across) {
            d.lst.pallet.maxwidthoverhang = 10;
            b = &d.Units(0, 5, 1, 2, 100, 20);
            d.Units(0, 80, 1, 1, 100, 20).fixed = true;
        } else {
            d.lst.pallet.maxlengthoverhang = 10;
            b = &d.Units(5, 0, 2, 1, 20, 100);
            d.Units(80, 0, 1, 1, 20, 100).fixed = true;
        }
        d.lst.SpreadTheLayer(1, false);
        const TDirection axis = across ? diLeftRight : diBackFront;
        EXPECT_DOUBLE_EQ(b->Extent(axis), 54) << across;  // one inner gap of 14 = 0.7 x 20
        EXPECT_DOUBLE_EQ(b->MinExtent(axis), across ? 5 : 10) << across;
    }
}

}  // namespace
}  // namespace trv
