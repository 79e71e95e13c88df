#include <gtest/gtest.h>

#include "block_fixture.hpp"
#include "blocks/layers_functions.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;

struct Deck {
    T3DBaseSpace space{100, 100, 1000, 0, 0, 0};
    tLayersFunctions lst{space};

    Deck() {
        lst.fullLength = 100;
        lst.fullWidth = 100;
        lst.fullHeight = 1000;
        lst.pallet.palletmaxspreadgap = 0;
    }
};

// Strips across the whole width, one every 5 along the length: each window sees the same share.
TEST(CheckLayer, CoverOfEveryWindow) {
    struct Case {
        double strip;
        bool passes;
    };
    for (const Case c : {Case{4, true}, Case{3.5, false}}) {
        Deck d;
        for (int k = 0; k < 20; ++k) AddBlock(d.lst, 5.0 * k, 0, 0, c.strip, 100, 10);
        EXPECT_EQ(d.lst.CheckLayer(1), c.passes) << c.strip;
    }
}

TEST(CheckLayer, QuarterHole) {
    for (const bool hole : {false, true}) {
        Deck d;
        for (int i = 0; i < 2; ++i)
            for (int j = 0; j < 2; ++j)
                if (!(hole && i == 1 && j == 1)) AddBlock(d.lst, 50.0 * i, 50.0 * j, 0, 50, 50, 10);
        EXPECT_EQ(d.lst.CheckLayer(1), !hole);
    }
}

// Without a maximum spread gap the windows' needed cover is negative: every layer passes, even an
// empty one.
TEST(CheckLayer, NoSpreadGapLimitPassesAll) {
    Deck d;
    d.lst.pallet.palletmaxspreadgap = 9999999.0;
    EXPECT_TRUE(d.lst.CheckLayer(1));
    d.lst.pallet.palletmaxspreadgap = 0;
    EXPECT_FALSE(d.lst.CheckLayer(1));
}

// The caller's spread space rises to half-way up the layer's lowest block, call after call.
TEST(CheckLayer, RaisesTheSpreadSpace) {
    Deck d;
    AddBlock(d.lst, 0, 0, 0, 100, 100, 10);
    d.lst.CheckLayer(1);
    EXPECT_EQ(d.space.bottom(), 5);
    d.lst.CheckLayer(1);
    EXPECT_EQ(d.space.bottom(), 10);
}

// Blocks of a layer with their unit widths, so that width spread can be set.
TBlockData& Block(tLayersFunctions& lst, double back, double left, double l, double w, int32_t wide = 1,
                  double unitwidth = 0) {
    TBlockData& b = AddBlock(lst, back, left, 0, l, w, 10);
    b.numwide = wide;
    b.unitwidth = unitwidth > 0 ? unitwidth : w / wide;
    return b;
}

TEST(ImproveLayer, InnerNeighbourTakesTheEdge) {
    struct Case {
        double innerWidth;
        int32_t outerUnits;  // 3 units of 9 across the outer block's 30 leave gaps of 3 between them
        bool exchanged;
    };
    // 30 outside, 40 inside: exchange. 20 inside: no. Equal widths: the less opened-up block goes
    // outside, so an outer block with gaps between its units gives way and a closed one does not.
    for (const Case c : {Case{40, 1, true}, Case{20, 1, false}, Case{30, 3, true}, Case{30, 1, false}}) {
        Deck d;
        d.lst.smallestldim = 20;
        TBlockData& b = Block(d.lst, 0, 0, 10, 30, c.outerUnits, c.outerUnits == 3 ? 9 : 30);
        TBlockData& inner = Block(d.lst, 12, 0, 10, c.innerWidth, 3, c.innerWidth / 3);
        d.lst.ImproveLayer(1, siBack);
        EXPECT_EQ(b.back(), c.exchanged ? 12 : 0) << c.innerWidth << " " << c.outerUnits;
        EXPECT_EQ(inner.back(), c.exchanged ? 0 : 12) << c.innerWidth << " " << c.outerUnits;
    }
}

TEST(ImproveLayer, NothingElseInThePairsBox) {
    for (const bool between : {false, true}) {
        Deck d;
        d.lst.smallestldim = 20;
        TBlockData& b = Block(d.lst, 0, 0, 10, 30);
        Block(d.lst, 12, 0, 10, 40);
        if (between) Block(d.lst, 10, 10, 2, 5);  // in the gap between the two
        d.lst.ImproveLayer(1, siBack);
        EXPECT_EQ(b.back(), between ? 0 : 12);
    }
}

TEST(ImproveLayer, EverySideExchangesOnItsAxis) {
    struct Case {
        TSide side;
        // outer and inner block: back, left, length, width
        double ob, ol, olen, ow, ib, il, ilen, iw;
        // their positions on the normal axis afterwards
        double outerAfter, innerAfter;
    };
    const Case cases[] = {
        {siBack, 0, 0, 10, 30, 12, 0, 10, 40, 12, 0},
        {siFront, 90, 0, 10, 30, 78, 0, 10, 40, 78, 90},
        {siRight, 0, 90, 30, 10, 0, 78, 40, 10, 78, 90},
        {siLeft, 0, 0, 30, 10, 0, 12, 40, 10, 12, 0},
    };
    for (const Case& c : cases) {
        Deck d;
        d.lst.smallestldim = 20;
        d.lst.smallestwdim = 20;
        TBlockData& o = AddBlock(d.lst, c.ob, c.ol, 0, c.olen, c.ow, 10);
        TBlockData& i = AddBlock(d.lst, c.ib, c.il, 0, c.ilen, c.iw, 10);
        d.lst.ImproveLayer(1, c.side);
        const TDirection normal = c.side == siBack || c.side == siFront ? diBackFront : diLeftRight;
        EXPECT_EQ(o.MinExtent(normal), c.outerAfter) << int(c.side);
        EXPECT_EQ(i.MinExtent(normal), c.innerAfter) << int(c.side);
    }
}

// With the HZV rule the inner block may be at most maxSpread wider, and one nearly as wide must
// have the longer units.
TEST(ImproveLayer, HzvRule) {
    struct Case {
        TSide side;
        double innerSize;
        double innerUnit;
        bool exchanged;
    };
    const Case cases[] = {
        {siBack, 32, 10, false},  {siBack, 32, 12, true},  {siBack, 40, 12, false}, {siBack, 24, 10, true},
        {siRight, 25, 10, false}, {siRight, 25, 12, true}, {siRight, 27, 10, true}, {siRight, 36, 12, false},
    };
    for (const Case& c : cases) {
        Deck d;
        d.lst.features.Include(ftrHZV);
        d.lst.maxSpread = 5;
        d.lst.smallestldim = 20;
        d.lst.smallestwdim = 20;
        // The inner block first: once exchanged, the blocks are not visited again (under this
        // rule a pair of nearly equal lengths would change places right back).
        TBlockData* inner;
        TBlockData* outer;
        if (c.side == siBack) {
            inner = &AddBlock(d.lst, 12, 0, 0, 10, c.innerSize, 10);
            inner->unitlength = c.innerUnit;
            outer = &AddBlock(d.lst, 0, 0, 0, 10, 30, 10);
        } else {
            inner = &AddBlock(d.lst, 0, 78, 0, c.innerSize, 10, 10);
            inner->unitwidth = c.innerUnit;
            outer = &AddBlock(d.lst, 0, 90, 0, 30, 10, 10);
        }
        const TDirection normal = c.side == siBack ? diBackFront : diLeftRight;
        const double before = outer->MinExtent(normal);
        d.lst.ImproveLayer(1, c.side);
        EXPECT_EQ(outer->MinExtent(normal) != before, c.exchanged)
            << int(c.side) << " " << c.innerSize << " " << c.innerUnit;
    }
}

}  // namespace
}  // namespace trv
