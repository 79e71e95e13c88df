// The stacked-block swap of a finished pallet load: which pairs change places, that a full tie is
// swapped only once, the box-count limit, and that no swap leaves a block without support.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "foundation/features.hpp"
#include "mpe_fixture.hpp"

namespace trv::mpe::test {
namespace {

// The single block of box b after the swap (blocks may have been split and merged again).
const tBlockInfo& BlockOf(MpeModel& m, const tBoxInfo& b) {
    const tBlockInfo* found = nullptr;
    int32_t n = 0;
    for (const auto& blk : m.load->blocks) {
        if (blk->box == &b) {
            found = blk.get();
            ++n;
        }
    }
    if (n != 1) throw std::logic_error("box " + b.id + " has " + std::to_string(n) + " blocks");
    return *found;
}

struct OrderCase {
    const char* name;
    double lowerWeight, upperWeight;
    double lowerStrength, upperStrength;
    double lowerL, upperL;  // lengths; width 40 and height 20 unless taller
    double lowerH, upperH;
    bool swapped;
};

TEST(MpeSwap, HeavierStrongerLargerTallerGoesDown) {
    const OrderCase cases[] = {
        {"upper heavier", 5, 9, 100, 100, 40, 40, 20, 20, true},
        {"lower heavier", 9, 5, 100, 100, 40, 40, 20, 20, false},
        {"equal weight, upper stronger", 5, 5, 100, 300, 40, 40, 20, 20, true},
        {"equal weight, lower stronger", 5, 5, 300, 100, 40, 40, 20, 20, false},
        {"upper larger footprint", 5, 5, 100, 100, 40, 60, 20, 20, true},
        {"lower larger footprint", 5, 5, 100, 100, 60, 40, 20, 20, false},
        {"upper taller", 5, 5, 100, 100, 40, 40, 20, 30, true},
        {"lower taller", 5, 5, 100, 100, 40, 40, 30, 20, false},
        {"weights within 1e-5 fall to strength", 5, 5 + 5e-6, 300, 100, 40, 40, 20, 20, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        MpeModel m;
        tBoxInfo& lo = m.AddBox(k.lowerL, 40, k.lowerH);
        tConfigInfo& loC = m.AddConfig(lo, k.lowerWeight);
        loC.maxSupportedWeight = k.lowerStrength;
        tBoxInfo& up = m.AddBox(k.upperL, 40, k.upperH);
        tConfigInfo& upC = m.AddConfig(up, k.upperWeight);
        upC.maxSupportedWeight = k.upperStrength;
        lo.hasStackHeight = up.hasStackHeight = true;  // the final merge's box-type exchange stays out
        m.Make();
        tBlockInfo& b = m.AddBlock(lo, loC, T3DCoord{0, 0, 0});
        b.placeno = 1;
        b.zoneix = 0;
        tBlockInfo& u = m.AddBlock(up, upC, T3DCoord{0, 0, k.lowerH});
        u.placeno = 2;
        u.zoneix = 0;
        m.load->SwapStackedBlocks();
        const tBlockInfo& L = BlockOf(m, lo);
        const tBlockInfo& U = BlockOf(m, up);
        if (k.swapped) {
            EXPECT_DOUBLE_EQ(U.bottom(), 0);
            EXPECT_DOUBLE_EQ(L.bottom(), k.upperH);
            EXPECT_DOUBLE_EQ(L.toph, L.top());
            EXPECT_EQ(U.placeno, 1);  // the order numbers stay with the heights
            EXPECT_EQ(L.placeno, 2);
        } else {
            EXPECT_DOUBLE_EQ(L.bottom(), 0);
            EXPECT_DOUBLE_EQ(U.bottom(), k.lowerH);
            EXPECT_EQ(L.placeno, 1);
        }
    }
}

// With the top-area rule, a clearly larger top goes down before weight is asked.
TEST(MpeSwap, TopAreaRuleDecidesFirst) {
    struct Case {
        const char* name;
        double lowerW, upperW;  // widths of 40-long tops
        double lowerWeight, upperWeight;
        bool swapped;
    };
    const Case cases[] = {
        {"lower top over 1.1 times larger keeps a heavier upper above", 46, 40, 5, 9, false},
        {"upper top over 1.1 times larger goes down though lighter", 40, 46, 9, 5, true},
        {"tops within 1.1 fall to weight", 40, 43, 5, 9, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        MpeModel m;
        m.fx.options.isMarnovi = true;
        tBoxInfo& lo = m.AddBox(40, k.lowerW, 20);
        tConfigInfo& loC = m.AddConfig(lo, k.lowerWeight);
        tBoxInfo& up = m.AddBox(40, k.upperW, 20);
        tConfigInfo& upC = m.AddConfig(up, k.upperWeight);
        m.Make();
        m.AddBlock(lo, loC, T3DCoord{0, 0, 0});
        m.AddBlock(up, upC, T3DCoord{0, 0, 20});
        m.load->SwapStackedBlocks();
        EXPECT_DOUBLE_EQ(BlockOf(m, up).bottom(), k.swapped ? 0 : 20);
        EXPECT_DOUBLE_EQ(BlockOf(m, lo).bottom(), k.swapped ? 20 : 0);
    }
}

TEST(MpeSwap, PairsTheRulesExcludeStayAsTheyAre) {
    struct Case {
        const char* name;
        void (*setup)(MpeModel&, tBlockInfo& lower, tBlockInfo& upper);
    };
    const Case cases[] = {
        {"control: nothing in the way", nullptr},
        {"lower fixed", [](MpeModel&, tBlockInfo& b, tBlockInfo&) { b.fixed = true; }},
        {"upper fixed", [](MpeModel&, tBlockInfo&, tBlockInfo& u) { u.fixed = true; }},
        {"other batch", [](MpeModel&, tBlockInfo&, tBlockInfo& u) { u.batch = 1; }},
        {"other layer", [](MpeModel&, tBlockInfo&, tBlockInfo& u) { u.layerix = 1; }},
        {"upper top-only", [](MpeModel&, tBlockInfo&, tBlockInfo& u) {
             const_cast<tConfigInfo*>(u.config)->bottomTopOnly = 1;
         }},
        {"lower bottom-only", [](MpeModel&, tBlockInfo& b, tBlockInfo&) {
             const_cast<tConfigInfo*>(b.config)->bottomTopOnly = 2;
         }},
        {"upper not on floor", [](MpeModel&, tBlockInfo&, tBlockInfo& u) {
             const_cast<tConfigInfo*>(u.config)->notOnFloor = true;
         }},
        {"other group", [](MpeModel&, tBlockInfo&, tBlockInfo& u) { u.box->groupIndex = 3; }},
        {"lower sticks out of the upper's support", [](MpeModel&, tBlockInfo& b, tBlockInfo&) {
             b.MoveTo(30, diBackFront);  // 40 long, carried over 10 only once above
         }},
        {"a third block in the column", [](MpeModel& m, tBlockInfo&, tBlockInfo&) {
             tBoxInfo& x = m.AddBox(20, 20, 10);
             m.AddBlock(x, m.AddConfig(x, 1), T3DCoord{0, 60, 0});  // beside the narrow lower, under the upper
         }},
        {"layered load", [](MpeModel& m, tBlockInfo&, tBlockInfo&) { m.load->layered = true; }},
        {"products kept together", [](MpeModel& m, tBlockInfo&, tBlockInfo&) {
             m.c->settings.loadproducttogether = true;
         }},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        MpeModel m;
        m.c->minSupportFactor = 0.5;
        tBoxInfo& lo = m.AddBox(40, 60, 20);
        tConfigInfo& loC = m.AddConfig(lo, 5);
        tBoxInfo& up = m.AddBox(40, 80, 20);
        tConfigInfo& upC = m.AddConfig(up, 9);
        m.Make();
        tBlockInfo& b = m.AddBlock(lo, loC, T3DCoord{0, 0, 0});
        tBlockInfo& u = m.AddBlock(up, upC, T3DCoord{0, 0, 20});
        if (k.setup != nullptr) k.setup(m, b, u);
        const double lowerBottom = b.bottom();
        m.load->SwapStackedBlocks();
        const bool swapped = k.setup == nullptr;
        EXPECT_DOUBLE_EQ(BlockOf(m, lo).bottom(), swapped ? 20 : lowerBottom);
        EXPECT_DOUBLE_EQ(BlockOf(m, up).bottom(), swapped ? 0 : 20);
    }
}

// Two blocks alike in every preference: the higher box index goes down, and a second run (the
// tie-break never flips back) leaves it there.
TEST(MpeSwap, EqualBlocksAreSwappedOnce) {
    for (const bool platforms : {false, true}) {
        SCOPED_TRACE(platforms ? "platforms" : "ordinary");
        MpeModel m;
        if (platforms) m.fx.options.palletmodes = TPalletModeSet{pmPlatForms};
        tBoxInfo& first = m.AddBox(40, 40, 20);
        tConfigInfo& c0 = m.AddConfig(first, 5);
        tBoxInfo& second = m.AddBox(40, 40, 20);
        tConfigInfo& c1 = m.AddConfig(second, 5);
        first.hasStackHeight = second.hasStackHeight = true;  // the box-type exchange stays out
        m.Make();
        m.AddBlock(first, c0, T3DCoord{0, 0, 0});
        m.AddBlock(second, c1, T3DCoord{0, 0, 20});
        for (int32_t run = 0; run < 2; ++run) {
            m.load->SwapStackedBlocks();
            EXPECT_DOUBLE_EQ(BlockOf(m, second).bottom(), 0) << "run " << run;
            EXPECT_DOUBLE_EQ(BlockOf(m, first).bottom(), 20) << "run " << run;
        }
    }
}

// Outside the platform mode a load of more than 200 boxes is left exactly as it is.
TEST(MpeSwap, MoreThan200BoxesAreLeftAlone) {
    for (const int32_t boxes : {200, 201}) {
        SCOPED_TRACE(boxes);
        MpeModel m;
        tBoxInfo& lo = m.AddBox(20, 40, 20);
        tConfigInfo& loC = m.AddConfig(lo, 5);
        tBoxInfo& up = m.AddBox(20, 40, 20);
        tConfigInfo& upC = m.AddConfig(up, 9);
        tBoxInfo& fill = m.AddBox(5, 5, 5);
        tConfigInfo& fillC = m.AddConfig(fill, 1);
        lo.hasStackHeight = up.hasStackHeight = true;  // the final merge's box-type exchange stays out
        m.Make();
        m.AddBlock(lo, loC, T3DCoord{100, 0, 0});
        m.AddBlock(up, upC, T3DCoord{100, 0, 20});
        m.AddBlock(fill, fillC, T3DCoord{0, 0, 0}, 18, 11, 1);  // 198
        if (boxes == 201) m.AddBlock(fill, fillC, T3DCoord{0, 70, 0});
        ASSERT_EQ(m.load->numboxes, boxes);
        const int32_t count = m.load->blocks.Count();
        m.load->SwapStackedBlocks();
        EXPECT_EQ(BlockOf(m, up).bottom() == 0, boxes == 200);
        if (boxes == 201) {
            ASSERT_EQ(m.load->blocks.Count(), count);
            EXPECT_EQ(m.load->blocks[2]->numl, 18);  // not even split or merged
        }
    }
}

// A swap must not leave anything floating: the block moved down rests on what carried the other,
// and what stood on the upper block rests on the lower one afterwards.
TEST(MpeSwap, SwapsThatWouldLeaveABlockFloatingAreRefused) {
    struct Case {
        const char* name;
        double pedestalW;  // 0: the lower block stands on the floor
        double thirdW;     // where a light block stands on the upper one; < 0: none
        bool swapped;
        int32_t pedestalRoom = 10;  // units the pedestal may still carry (the blocks share one stack)
    };
    const Case cases[] = {
        {"upper moved down onto a pedestal half its width", 40, -1, false},
        {"upper moved down onto a pedestal as wide as it", 80, -1, true},
        {"upper moved down onto a pedestal of its stack with no room left", 80, -1, false, 0},
        {"block on the upper beyond the lower's footprint", 0, 40, false},
        {"block on the upper within the lower's footprint", 0, 0, true},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        MpeModel m;
        m.c->minSupportFactor = 0.7;
        tBoxInfo& lo = m.AddBox(40, 40, 20);
        tConfigInfo& loC = m.AddConfig(lo, 5);
        tBoxInfo& up = m.AddBox(40, 80, 20);
        tConfigInfo& upC = m.AddConfig(up, 9);
        tBoxInfo& ped = m.AddBox(40, k.pedestalW > 0 ? k.pedestalW : 10, 20);
        tConfigInfo& pedC = m.AddConfig(ped, 50);
        tBoxInfo& top = m.AddBox(40, 40, 10);
        tConfigInfo& topC = m.AddConfig(top, 1);
        m.Make();
        const double base = k.pedestalW > 0 ? 20 : 0;
        if (k.pedestalW > 0) {
            tBlockInfo& pedestal = m.AddBlock(ped, pedC, T3DCoord{0, 0, 0});
            pedestal.fixed = true;
            pedestal.stackroom = k.pedestalRoom;
        }
        m.AddBlock(lo, loC, T3DCoord{0, 0, base});
        m.AddBlock(up, upC, T3DCoord{0, 0, base + 20});
        if (k.thirdW >= 0) m.AddBlock(top, topC, T3DCoord{0, k.thirdW, base + 40});
        m.load->SwapStackedBlocks();
        EXPECT_DOUBLE_EQ(BlockOf(m, up).bottom(), k.swapped ? base : base + 20);
        EXPECT_DOUBLE_EQ(BlockOf(m, lo).bottom(), k.swapped ? base + 20 : base);
        if (k.thirdW >= 0) {
            EXPECT_DOUBLE_EQ(BlockOf(m, top).bottom(), base + 40);
        }
    }
}

// The lower block, 40 x 40, goes up onto the heavier upper one, upperSide square. The upper carries
// the lower by the factor along each axis either way (28 of 40 at 0.7), but at 32 x 32 only 64 %
// of the lower's base would rest on it.
TEST(MpeSwap, TheBlockGoingUpRestsOnItsShareOfTheOther) {
    for (const double upperSide : {32.0, 36.0}) {
        SCOPED_TRACE(upperSide);
        MpeModel m;
        m.c->minSupportFactor = 0.7;
        tBoxInfo& lo = m.AddBox(40, 40, 20);
        tConfigInfo& loC = m.AddConfig(lo, 5);
        tBoxInfo& up = m.AddBox(upperSide, upperSide, 20);
        tConfigInfo& upC = m.AddConfig(up, 9);
        lo.hasStackHeight = up.hasStackHeight = true;  // the final merge's box-type exchange stays out
        m.Make();
        m.AddBlock(lo, loC, T3DCoord{0, 0, 0});
        m.AddBlock(up, upC, T3DCoord{0, 0, 20});
        m.load->SwapStackedBlocks();
        const bool swapped = upperSide > 35;
        EXPECT_DOUBLE_EQ(BlockOf(m, up).bottom(), swapped ? 0 : 20);
        EXPECT_DOUBLE_EQ(BlockOf(m, lo).bottom(), swapped ? 20 : 0);
    }
}

// A shaped top on the lower block: nothing may stand on the upper one.
TEST(MpeSwap, ShapedLowerTopRefusesAThirdBlockOnTheUpper) {
    for (const bool third : {false, true}) {
        SCOPED_TRACE(third ? "a block on the upper" : "nothing on the upper");
        MpeModel m;
        tBoxInfo& lo = m.AddBox(40, 40, 20);
        tConfigInfo& loC = m.AddConfig(lo, 5);
        lo.topType = ttTapered;  // shaped, yet not structured
        lo.topLength = lo.topWidth = 36;
        tBoxInfo& up = m.AddBox(40, 40, 20);
        tConfigInfo& upC = m.AddConfig(up, 9);
        tBoxInfo& top = m.AddBox(40, 40, 10);
        tConfigInfo& topC = m.AddConfig(top, 1);
        lo.hasStackHeight = up.hasStackHeight = true;  // the final merge's box-type exchange stays out
        m.Make();
        m.AddBlock(lo, loC, T3DCoord{0, 0, 0});
        m.AddBlock(up, upC, T3DCoord{0, 0, 20});
        if (third) m.AddBlock(top, topC, T3DCoord{0, 0, 40});
        m.load->SwapStackedBlocks();
        EXPECT_DOUBLE_EQ(BlockOf(m, lo).bottom(), third ? 0 : 20);
        EXPECT_DOUBLE_EQ(BlockOf(m, up).bottom(), third ? 20 : 0);
    }
}

TEST(MpeSwap, SupportOfTheNewUpperNeedsItsFactorOnBothAxes) {
    struct Case {
        const char* name;
        double offL, offW;  // the lower block's corner; the upper stands at the origin
        bool tapered;       // the upper's top set in by 2 on every side
        bool ok;
    };
    // The lower is 40 x 40, the upper 40 x 40; factor 0.75 needs 30 of overlap on each axis.
    const Case cases[] = {
        {"full overlap", 0, 0, false, true},
        {"30 along the length", 10, 0, false, true},
        {"29 along the length", 11, 0, false, false},
        {"29 across the width", 0, 11, false, false},
        {"taper takes 2 off", 8, 0, true, true},
        {"taper takes 2 off, short", 9, 0, true, false},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        MpeModel m;
        m.c->minSupportFactor = 0.75;
        tBoxInfo& lo = m.AddBox(40, 40, 20);
        tConfigInfo& loC = m.AddConfig(lo, 5);
        tBoxInfo& up = m.AddBox(40, 40, 20);
        tConfigInfo& upC = m.AddConfig(up, 9);
        if (k.tapered) {
            up.topType = ttTapered;
            up.topLength = up.topWidth = 36;
        }
        m.Make();
        tBlockInfo& b = m.AddBlock(lo, loC, T3DCoord{k.offL, k.offW, 0});
        tBlockInfo& u = m.AddBlock(up, upC, T3DCoord{0, 0, 20});
        EXPECT_EQ(m.load->SwapSupportOk(u, b), k.ok);
    }
}

}  // namespace
}  // namespace trv::mpe::test
