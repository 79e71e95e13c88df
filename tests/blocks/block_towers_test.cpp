#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../engine/random_packing.hpp"
#include "block_fixture.hpp"
#include "blocks/layers_functions.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;

class TTowersProbe : public tLayersFunctions {
public:
    using tLayersFunctions::CutVisiblePlatform;
    using tLayersFunctions::tLayersFunctions;
};

struct Load {
    T3DBaseSpace space;
    TTowersProbe lst{space};

    Load(double length, double width, double height = 100) {
        space = T3DBaseSpace(length, width, height, 0, 0, 0);
        lst.fullLength = length;
        lst.fullWidth = width;
        lst.fullHeight = height;
    }
    TBlockData& Block(double back, double left, double bottom, double l, double w, double h = 10,
                      int32_t layer = 0) {
        TBlockData& b = AddBlock(lst, back, left, bottom, l, w, h);
        b.layerix = layer;
        return b;
    }
};

// Three units of 40 spread to 130 shrink toward the middle of a load of length 300: from the back
// in the back half, about their middle across the middle line, from the front beyond it.
TEST(UnspreadTopBlocks, ShrinkTowardTheMiddle) {
    struct Case {
        double back;
        double newBack;
    };
    for (const Case c : {Case{0, 10}, Case{50, 55}, Case{160, 160}}) {
        Load d(300, 100);
        TBlockData& b = d.Block(c.back, 0, 0, 130, 30);
        b.numdeep = 3;
        b.unitlength = 40;
        d.lst.UnspreadTopBlocks();
        EXPECT_EQ(b.length, 120) << c.back;
        EXPECT_EQ(b.back(), c.newBack) << c.back;
        EXPECT_TRUE(b.done);
    }
}

TEST(UnspreadTopBlocks, OnlyOpenedTopBlocksWithoutUnitMargins) {
    Load d(300, 100);
    TBlockData& covered = d.Block(0, 0, 0, 130, 30);
    covered.numdeep = 3;
    covered.unitlength = 40;
    TBlockData& top = d.Block(0, 0, 10, 130, 60);  // on it, two units across with a gap of 10
    top.numdeep = 3;
    top.unitlength = 40;
    top.numwide = 2;
    top.unitwidth = 25;
    TBlockData& single = d.Block(200, 0, 0, 50, 30);
    single.unitlength = 40;  // one unit: left alone, however long

    d.lst.setting.unitwidthmargin = 2;
    d.lst.UnspreadTopBlocks();
    EXPECT_EQ(top.length, 130);

    d.lst.setting.unitwidthmargin = 0;
    d.lst.UnspreadTopBlocks();
    EXPECT_EQ(covered.length, 130);
    EXPECT_FALSE(covered.done);
    EXPECT_EQ(top.length, 120);
    EXPECT_EQ(top.width, 50);
    EXPECT_EQ(top.left(), 10);  // in the near half across the width: shrinks from the left
    EXPECT_EQ(single.length, 50);
}

// A load of 100 x 40; at the back half a block Q, at the front half the base P, both of layer 1
// and of half-pallet shape, so that P's free column is the front half.
struct TowerLoad : Load {
    TBlockData& q;
    TBlockData& p;
    TowerLoad(double baseWidth = 40, int32_t baseLayer = 1)
        : Load(100, 40), q(Block(0, 0, 0, 50, 40, 10, 1)), p(Block(50, 0, 0, 50, baseWidth, 10, baseLayer)) {}
};

TEST(FindMirrorTowers, TowerWeightMovesTowardTheMiddle) {
    TowerLoad d;
    TBlockData& t = d.Block(80, 0, 10, 20, 40);  // near the front edge of P
    d.lst.pallet.maxlengthoverhang = 3;
    d.lst.pallet.maxwidthoverhang = 2;
    d.lst.FindMirrorTowers();
    EXPECT_EQ(t.back(), 50);  // mirrored within the footprint of P
    EXPECT_EQ(t.left(), 0);
    EXPECT_EQ(d.p.back(), 50);  // the base never moves
    EXPECT_EQ(d.lst.pallet.maxlengthoverhang, 3);
    EXPECT_EQ(d.lst.pallet.maxwidthoverhang, 2);
}

TEST(FindMirrorTowers, NothingForABlockFromOutsideTheColumn) {
    TowerLoad d;
    TBlockData& t = d.Block(80, 0, 10, 20, 40);
    d.Block(40, 0, 10, 20, 40);  // straddles Q and P
    d.lst.FindMirrorTowers();
    EXPECT_EQ(t.back(), 80);
}

// Above the floor only a base of half-pallet shape carries a tower: 0.9 of the width is not.
TEST(FindMirrorTowers, OnlyHalfPalletBasesAboveTheFloor) {
    struct Case {
        int32_t layer;
        double baseWidth;
        bool mirrored;
    };
    for (const Case c : {Case{1, 36, false}, Case{0, 36, true}, Case{1, 38, true}}) {
        TowerLoad d(c.baseWidth, c.layer);
        TBlockData& t = d.Block(80, 0, 10, 20, 36);
        d.lst.FindMirrorTowers();
        EXPECT_EQ(t.back(), c.mirrored ? 50 : 80) << c.layer << " " << c.baseWidth;
    }
}

// On a long list the limits, the columns and the blocks above are read from a grid: the same blocks
// close up and the same towers mirror as when every block is read for every block. Fields of towers
// (bases with a smaller block or two off their middle, some spread) and tiers of blocks standing
// column on column or straddling, from fixed seeds.
TEST(FindMirrorTowers, LongListsMirrorAsReadingEveryBlockDoes) {
    struct tPlaced {
        double back, left, bottom, l, w, h;
        int32_t nl, nw;
        double ul, uw;
    };
    const auto draw = [](uint64_t seed) {
        std::vector<tPlaced> v;
        test::tPackingRandom r(seed);
        if (seed % 2 == 0) {
            for (double b = 0; b + 28 <= 240; b += 30)
                for (double a = 0; a + 18 <= 160; a += 20) {
                    const double h = 5 + r.Int(0, 3);
                    v.push_back({b, a, 0, 28, 18, h, 1, 1, 28, 18});
                    double z = h;
                    for (int32_t t = r.Int(0, 2); t > 0; --t) {
                        const double l = 8 + r.Int(0, 2) * 4, w = 6 + r.Int(0, 2) * 3, th = 4 + r.Int(0, 2);
                        const int32_t nl = r.Int(1, 2);
                        // Spread units: the block longer than its units laid side by side.
                        const double ul = r.Chance(40) ? l / nl - 1 : l / nl;
                        v.push_back({b + r.Int(0, static_cast<int32_t>(28 - l)), a + r.Int(0, static_cast<int32_t>(18 - w)),
                                     z, l, w, th, nl, 1, ul, w});
                        z += th;
                    }
                }
        } else {
            test::tPackingDraw d;
            d.L = 240;
            d.W = 160;
            d.H = 160;
            d.scale = 0.25;
            d.tiers = 6;
            d.keys = false;
            d.chain = seed % 5 == 0;
            for (const auto& k : test::RandomPacking(seed, d))
                v.push_back({k.back, k.left, k.bottom, k.length, k.width, k.height, k.nl, k.nw,
                             k.length / k.nl - (r.Chance(20) ? 0.5 : 0), k.width / k.nw});
        }
        return v;
    };
    int32_t moved = 0, closed = 0;
    for (uint64_t seed = 1; seed <= 16; ++seed) {
        const std::vector<tPlaced> v = draw(seed);
        Load grid(240, 160, 160), plain(240, 160, 160);
        plain.lst.plainOnly = true;
        for (Load* d : {&grid, &plain})
            for (const tPlaced& p : v) {
                TBlockData& b = d->Block(p.back, p.left, p.bottom, p.l, p.w, p.h);
                b.numdeep = p.nl;
                b.numwide = p.nw;
                b.unitlength = p.ul;
                b.unitwidth = p.uw;
            }
        ASSERT_GE(grid.lst.blockList.size(), 64u) << seed;
        for (Load* d : {&grid, &plain}) {
            d->lst.UnspreadTopBlocks();
            d->lst.FindMirrorTowers();
        }
        for (std::size_t i = 0; i < v.size(); ++i) {
            const TBlockData& a = *grid.lst.blockList[i];
            const TBlockData& b = *plain.lst.blockList[i];
            SCOPED_TRACE("seed " + std::to_string(seed) + " block " + std::to_string(i));
            EXPECT_EQ(a.back(), b.back());
            EXPECT_EQ(a.left(), b.left());
            EXPECT_EQ(a.bottom(), b.bottom());
            EXPECT_EQ(a.length, b.length);
            EXPECT_EQ(a.width, b.width);
            EXPECT_EQ(a.done, b.done);
            moved += a.back() != v[i].back || a.left() != v[i].left;
            closed += a.length != v[i].l;
        }
    }
    EXPECT_GT(moved, 20);
    EXPECT_GT(closed, 10);
}

// A turnable top block of 40 x 60 turns onto a lower platform of 60 x 40; 50 x 50 fits neither way.
TEST(PlaceBlocksLower, TurnsOntoAFreePlatform) {
    struct Case {
        double l, w;
        bool turnable;
        bool moved;
    };
    for (const Case c : {Case{40, 60, true, true}, Case{40, 60, false, false}, Case{50, 50, true, false},
                         Case{60, 40, true, true}}) {
        Load d(300, 100);
        TBlockData& s = d.Block(0, 0, 0, 60, 40);
        d.Block(100, 0, 0, 60, 60, 20);  // pedestal
        TBlockData& t = d.Block(100, 0, 20, c.l, c.w);
        t.turnable = c.turnable;
        EXPECT_EQ(d.lst.PlaceBlocksLower(), c.moved) << c.l << " " << c.w << " " << c.turnable;
        if (!c.moved) {
            EXPECT_EQ(t.bottom(), 20);
            continue;
        }
        EXPECT_EQ(t.bottom(), s.top());
        EXPECT_EQ(t.length, 60);
        EXPECT_EQ(t.width, 40);
        EXPECT_EQ(t.back(), 0);
        EXPECT_EQ(t.left(), 0);
        EXPECT_EQ(t.turned, c.l != 60);
    }
}

// The covered part is cut off the platform, keeping the larger free rectangle; a top block that
// fits the rest, turned, is centred on it.
TEST(PlaceBlocksLower, OntoTheUncoveredRest) {
    Load d(300, 100);
    TBlockData& s = d.Block(0, 0, 0, 60, 40);
    d.Block(0, 0, 10, 60, 20);  // covers the left half of s
    d.Block(100, 0, 0, 60, 60, 20);
    TBlockData& t = d.Block(100, 0, 20, 20, 50);
    t.turnable = true;
    EXPECT_TRUE(d.lst.PlaceBlocksLower());
    EXPECT_EQ(t.bottom(), 10);
    EXPECT_EQ(t.back(), 5);
    EXPECT_EQ(t.left(), 20);
    // Both blocks on s now leave a strip of 5 at its front.
    EXPECT_EQ(s.visibleplatform.back, 55);
    EXPECT_EQ(s.visibleplatform.length, 5);
    EXPECT_EQ(s.visibleplatform.width, 20);
}

TEST(CutVisiblePlatform, CoveredWholeBecomesZero) {
    Load d(300, 100);
    TBlockData& s = d.Block(0, 0, 0, 60, 40);
    d.Block(0, 0, 10, 60, 40);
    s.visibleplatform = TVisiblePlatform{0, 60, 0, 40, 60, 40};
    d.lst.CutVisiblePlatform(s);
    EXPECT_EQ(s.visibleplatform.length, 0);
    EXPECT_EQ(s.visibleplatform.right, 0);
}

TEST(TopIsFlat, EightyPerCentOfTheFloor) {
    struct Case {
        double highLength;  // of 100, the rest lies 5 lower
        double allowedStep;
        bool flat;
    };
    for (const Case c : {Case{85, 0, true}, Case{75, 0, false}, Case{75, 5, true}}) {
        Load d(100, 100);
        d.lst.pallet.minutilforlayers = 100;
        d.lst.setting.maxsupportheightdiffattop = c.allowedStep;
        d.Block(0, 0, 0, c.highLength, 100);
        d.Block(c.highLength, 0, 0, 100 - c.highLength, 100, 5);
        EXPECT_EQ(d.lst.TopIsFlat(), c.flat) << c.highLength << " " << c.allowedStep;
    }
}

// Towers of three blocks on the floor: bottom b, middle m, top u, each 10 high.
struct Tower : Load {
    TBlockData& b;
    TBlockData& m;
    TBlockData& u;
    Tower(bool bt, bool mt, bool ut, double baseSize = 40)
        : Load(100, 100),
          b(Block(0, 0, 0, baseSize, baseSize)),
          m(Block(0, 0, 10, 40, 40)),
          u(Block(0, 0, 20, 40, 40)) {
        b.istapered = bt;
        m.istapered = mt;
        u.istapered = ut;
    }
};

TEST(MarnoviTowers, TaperedAndFlatTopsAlternate) {
    struct Case {
        bool bt, mt, ut;
        double baseSize;
        bool changed;
        double bBottom, mBottom, uBottom;
    };
    const Case cases[] = {
        {false, false, false, 40, false, 0, 10, 20},  // flat tower: nothing
        {true, true, false, 40, true, 0, 20, 10},     // b, u, m
        {true, false, false, 40, true, 10, 0, 20},    // m, b, u
        {true, false, false, 20, false, 0, 10, 20},   // b too small to carry u
    };
    for (const Case& c : cases) {
        Tower d(c.bt, c.mt, c.ut, c.baseSize);
        EXPECT_EQ(d.lst.MarnoviTowers(), c.changed) << c.bt << c.mt << c.ut << c.baseSize;
        EXPECT_EQ(d.b.bottom(), c.bBottom);
        EXPECT_EQ(d.m.bottom(), c.mBottom);
        EXPECT_EQ(d.u.bottom(), c.uBottom);
    }
}

TEST(MarnoviTowers, MiddleOutsideTheColumnChangesNothing) {
    Tower d(true, false, false);
    d.Block(0, 40, 0, 40, 40);  // beside the base: the column ends at 40 across
    d.m.ChangeWidth(50);
    EXPECT_FALSE(d.lst.MarnoviTowers());
    EXPECT_EQ(d.b.bottom(), 0);
    EXPECT_EQ(d.m.bottom(), 10);
}

}  // namespace
}  // namespace trv
