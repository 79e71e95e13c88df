// Loading order and merging of the pallet engine's blocks.
#include <gtest/gtest.h>

#include "foundation/features.hpp"
#include "mpe_fixture.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

// Pins down how a build load orders its blocks and joins neighbouring ones, using small hand-made
// loads of 10-unit cubes and similar boxes. The order tests ask CompareLoadingSequence about a
// pair directly, then check that the sorts give the same answer as block positions. The merge
// tests lay out blocks along one axis, run a merge and count what is left. Box types and
// configurations go in before Make, which sizes the load's per-box arrays to them, and blocks
// follow because they are added to that load. The load owns its blocks through pointers, so
// references taken when adding a block still name it after a sort.
struct TwoBlocks : MpeModel {
    tBoxInfo* bx = nullptr;
    tConfigInfo* cf = nullptr;
    TwoBlocks() {
        bx = &AddBox(10, 10, 10);
        cf = &AddConfig(*bx);
        Make();
    }
    tBlockInfo& At(double l, double w, double h) { return AddBlock(*bx, *cf, T3DCoord{l, w, h}); }
};

// A tie has to come out as 0 in all five directions, and the sort must then leave the pair alone,
// so the block added first stays at index 0.
TEST(MpeLoadingSequence, EqualCornersCompareZeroAndKeepTheirOrder) {
    TwoBlocks m;
    tBlockInfo& a = m.At(0, 0, 0);
    tBlockInfo& x = m.At(0, 0, 0);
    for (uint8_t dir : {0, 1, 2, 3, 4}) EXPECT_EQ(m.load->CompareLoadingSequence(a, x, false, dir), 0);
    m.load->SortLoadingSequence(0, false);
    EXPECT_EQ(&m.Block(0), &a);
}

TEST(MpeLoadingSequence, DirectionsAndSideRules) {
    struct Case {
        const char* name;
        // Coordinates are back, left and bottom, in that order.
        T3DCoord a, b;
        uint8_t dir;
        // 1 means a is loaded after b, -1 before it. In the first case a has its back at 20 and b
        // at 0, so back to front puts b first and the answer is 1.
        int32_t expected;
    };
    // No block here rests on the other, so the direction alone decides. Where one is higher, its
    // bottom is at 20 while the lower cube ends at 10. All cubes are the same size, so equal backs
    // also mean equal fronts, and the case falls through to its second rule.
    const Case cases[] = {
        {"back to front", {20, 0, 0}, {0, 30, 0}, 0, 1},
        {"dir 0, equal back and bottom: smaller left first", {0, 10, 0}, {0, 30, 0}, 0, -1},
        {"dir 0, equal lefts: the later one first", {0, 30, 0}, {0, 30, 20}, 0, -1},
        {"dir 1: larger front first, then larger left", {0, 10, 0}, {0, 30, 0}, 1, 1},
        {"dir 2: left to right, then smaller back", {30, 0, 0}, {10, 0, 0}, 2, 1},
        {"dir 3: larger right first, then larger back", {10, 0, 0}, {30, 0, 0}, 3, 1},
        {"bottom up: lower first", {0, 0, 20}, {50, 50, 0}, 4, 1},
        {"bottom up: equal bottom and back, larger left later", {0, 30, 0}, {0, 10, 0}, 4, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        TwoBlocks m;
        tBlockInfo& a = m.At(k.a.lcoord, k.a.wcoord, k.a.hcoord);
        tBlockInfo& x = m.At(k.b.lcoord, k.b.wcoord, k.b.hcoord);
        EXPECT_EQ(m.load->CompareLoadingSequence(a, x, false, k.dir), k.expected);
    }
}

TEST(MpeLoadingSequence, SupportAndKeysComeBeforeDirections) {
    TwoBlocks m;
    tBlockInfo& low = m.At(0, 0, 0);
    tBlockInfo& high = m.At(5, 5, 10);  // stands on low
    // Asked both ways round, the answer must change sign, or a sort could exchange the same pair
    // back and forth.
    EXPECT_EQ(m.load->CompareLoadingSequence(high, low, false, 0), 1);
    EXPECT_EQ(m.load->CompareLoadingSequence(low, high, false, 0), -1);
    high.batch = 0;
    low.batch = 1;  // a later batch goes after whatever carries it
    // The same call gave -1 while the batches were equal. Low still carries high, so the batch key
    // outranks support.
    EXPECT_EQ(m.load->CompareLoadingSequence(low, high, false, 0), 1);
    // Different groups are never exchanged.
    tBoxInfo& other = m.AddBox(10, 10, 10);
    other.groupIndex = 3;
    // The group is read from the box type, which both blocks shared until now. High needs a type
    // of its own for the groups to differ.
    high.box = &other;
    EXPECT_EQ(m.load->CompareLoadingSequence(low, high, false, 0), 0);
}

TEST(MpeLoadingSequence, ZoneDirectionsOnlyForZonesInTheList) {
    TwoBlocks m;
    tZoneInfo zone(T3DCoord{}, 120, 80, 200);
    zone.startCorner = 0;
    zone.fromRight = true;  // side rule 3: larger left first
    m.c->zones.push_back(zone);
    m.c->autoZoned = false;
    tBlockInfo& a = m.At(0, 10, 0);
    tBlockInfo& x = m.At(0, 30, 0);
    // Lefts are 10 and 30. The zone's rule puts 30 first, giving 1, while the normal direction 0
    // puts 10 first, giving -1. The opposite signs show which rule was used.
    EXPECT_EQ(m.load->CompareLoadingSequence(a, x, true, 0), 1);
    EXPECT_EQ(m.load->CompareLoadingSequence(a, x, false, 0), -1);
    // A block outside the zone list uses the normal directions.
    a.zoneix = x.zoneix = 7;
    // The list holds one zone, so index 7 lies past its end and -1 before its start. Both must
    // fall back even though zone directions are asked for.
    EXPECT_EQ(m.load->CompareLoadingSequence(a, x, true, 0), -1);
    a.zoneix = x.zoneix = -1;
    EXPECT_EQ(m.load->CompareLoadingSequence(a, x, true, 0), -1);
}

TEST(MpeLoadingSequence, TwoBlocksInTheWrongOrderAreFixedInOnePass) {
    TwoBlocks m;
    tBlockInfo& front = m.At(50, 0, 0);
    tBlockInfo& back = m.At(0, 0, 0);
    m.load->SortLoadingSequence(0, false);
    EXPECT_EQ(&m.Block(0), &back);
    EXPECT_EQ(&m.Block(1), &front);
    EXPECT_TRUE(m.trace->lines.empty());
    m.load->SortBlocksBySupport();
    EXPECT_EQ(&m.Block(0), &back);
}

// Blocks are added with the carried one first and its carrier last, so the sort has to move base
// across side, which touches neither of them.
TEST(MpeLoadingSequence, SupportOrderPutsCarriersFirst) {
    TwoBlocks m;
    tBlockInfo& top = m.At(0, 0, 10);
    tBlockInfo& side = m.At(0, 50, 0);
    tBlockInfo& base = m.At(0, 0, 0);
    m.load->SortBlocksBySupport();
    EXPECT_EQ(&m.Block(0), &base);
    EXPECT_EQ(&m.Block(1), &side);
    EXPECT_EQ(&m.Block(2), &top);
}

struct MergeCase {
    const char* name;
    double gap;
    // Differs from gap, which is the free space between the two blocks.
    double spread;  // between the two units of each block
    int32_t items;
    TProdType type;
    uint8_t axis;
    int32_t blocksLeft;
};

// Two blocks of two units along the axis. A merged block spaces its units evenly, so a merge across
// a gap keeps every unit in place only when the gap is the blocks' own spacing.
TEST(MpeMerge, NeighboursMergeAcrossAllowedGapsOnly) {
    // With gap and spread both 5, units start at 0, 15, 30 and 45, already evenly spaced, so one
    // block can describe them. With gap 5 and spread 0 they start at 0, 10, 25 and 35; even
    // spacing over the same 45 would shift the middle two, so both blocks stay.
    const MergeCase cases[] = {
        {"touching along the length", 0, 0, 1, ptBox, kAxisLength, 1},
        {"gap closed for a single-item box spaced as its units", 5, 5, 1, ptBox, kAxisLength, 1},
        {"gap kept where spacing evenly would move units", 5, 0, 1, ptBox, kAxisLength, 2},
        // Split into their units first, which then stay four apart.
        {"gaps kept for a box of two items", 5, 5, 2, ptBox, kAxisLength, 4},
        {"gaps kept for a roll across the width", 5, 5, 1, ptRoll, kAxisWidth, 4},
        {"gaps beyond the spread gap", 8, 8, 1, ptBox, kAxisLength, 4},
        {"touching across the width", 0, 0, 2, ptBox, kAxisWidth, 1},
    };
    for (const MergeCase& k : cases) {
        SCOPED_TRACE(k.name);
        MpeModel m;
        // Lets the gap of 5 through and stops the gap of 8.
        m.c->pallet.palletmaxspreadgap = 6;
        m.bd.minLengthAtPrep = m.bd.minWidthAtPrep = 20;
        tBoxInfo& b = m.AddBox(10, 10, 10, k.type);
        b.numItems = k.items;
        tConfigInfo& c = m.AddConfig(b, 3);
        m.Make();
        const double extent = 2 * 10 + k.spread;
        const double step = extent + k.gap;
        const bool l = k.axis == kAxisLength;
        tBlockInfo& first = m.AddBlock(b, c, T3DCoord{0, 0, 0}, l ? 2 : 1, l ? 1 : 2, 1);
        tBlockInfo& second = m.AddBlock(b, c, l ? T3DCoord{step, 0, 0} : T3DCoord{0, step, 0}, l ? 2 : 1, l ? 1 : 2, 1);
        // AddBlock sizes a block for touching units, 20 for two of them. The spread has to be
        // added by hand, making it 25 for a spread of 5.
        for (tBlockInfo* x : {&first, &second}) x->SetDims(l ? extent : 10, l ? 10 : extent, 10);
        m.load->SwapAndMergeBlocks(k.axis, 9999999.0);
        ASSERT_EQ(m.load->blocks.Count(), k.blocksLeft);
        if (k.blocksLeft == 1) {
            const tBlockInfo& r = m.Block(0);
            // Two steps reach one gap past the end of the second block. For gap and spread 5 that
            // is 2 * 30 - 5 = 55.
            EXPECT_DOUBLE_EQ(l ? r.length : r.width, 2 * step - k.gap);
            EXPECT_EQ(l ? r.numl : r.numw, 4);
            // Four units of weight 3; the merged block must carry the weight of both.
            EXPECT_DOUBLE_EQ(r.weight, 12);
        }
    }
}

TEST(MpeMerge, HeightMergeOfALayeredLoadDoesNothing) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tConfigInfo& c = m.AddConfig(b);
    m.Make();
    m.AddBlock(b, c, T3DCoord{0, 0, 0});
    m.AddBlock(b, c, T3DCoord{0, 0, 10});
    m.load->layered = true;
    m.load->MergeAlongAxis(kAxisHeight, 9999999.0);
    EXPECT_EQ(m.load->blocks.Count(), 2);
    m.load->layered = false;
    // Same call on the same two blocks, so the layered switch alone accounts for the different
    // result.
    m.load->MergeAlongAxis(kAxisHeight, 9999999.0);
    EXPECT_EQ(m.load->blocks.Count(), 1);
    // MergeInHeight runs on a layered load and gives the switches back.
    MpeModel n;
    tBoxInfo& d = n.AddBox(10, 10, 10);
    tConfigInfo& e = n.AddConfig(d);
    n.Make();
    n.AddBlock(d, e, T3DCoord{0, 0, 0});
    n.AddBlock(d, e, T3DCoord{0, 0, 10});
    n.c->pallet.loadinlayers = true;
    n.load->layered = true;
    n.load->MergeInHeight();
    EXPECT_EQ(n.load->blocks.Count(), 1);
    EXPECT_TRUE(n.load->layered);
    EXPECT_TRUE(n.c->pallet.loadinlayers);
    // The stack is stacked on at its top: the spots on it stand there, not inside it.
    EXPECT_DOUBLE_EQ(n.load->blocks[0]->toph, 20);
}

TEST(MpeMerge, LimitLastKeepsStacksWithinTheBlockLength) {
    MpeModel m;
    m.c->settings.maxblocklengthinloadplans = 100;
    tBoxInfo& b = m.AddBox(10, 10, 30);
    tConfigInfo& c = m.AddConfig(b);
    m.Make();
    for (int32_t k = 0; k < 5; ++k) m.AddBlock(b, c, T3DCoord{0, 0, 30.0 * k});
    m.load->MergeBlocks(false, true);
    // Five boxes of 30 make a stack of 150 against a limit of 100. Three reach 90 and a fourth
    // would reach 120, so two blocks within the limit that keep all five units must hold three and
    // two.
    ASSERT_EQ(m.load->blocks.Count(), 2);
    for (int32_t i = 0; i < 2; ++i) EXPECT_LE(m.Block(i).height, 100 + 1e-9);
    EXPECT_EQ(m.Block(0).numh + m.Block(1).numh, 5);
}

TEST(MpeMerge, ExchangeGivesEqualBlocksTheLowerBoxIndexFirstButNotUnderPruvel) {
    for (const bool pruvel : {false, true}) {
        SCOPED_TRACE(pruvel);
        MpeModel m;
        tBoxInfo& first = m.AddBox(10, 10, 10);
        tBoxInfo& second = m.AddBox(10, 10, 10);
        tConfigInfo& c0 = m.AddConfig(first);
        tConfigInfo& c1 = m.AddConfig(second);
        if (pruvel) m.fx.SetFeature(ftrPruvel);
        m.Make();
        // The type with the higher index goes in first, so the exchange has something to change.
        // The two types have equal dimensions, and the blocks are stacked in height, so a merge
        // along the length has nothing to join.
        m.AddBlock(second, c1, T3DCoord{0, 0, 0});
        m.AddBlock(first, c0, T3DCoord{0, 0, 10});
        // AddBlock gave both blocks the same weight, 10, which would hide a weight left behind.
        // With 7 and 3, each weight can be followed to its box type.
        m.Block(0).weight = 7;  // the weights of the blocks' own units
        m.Block(1).weight = 3;
        m.load->numboxes = 1;
        m.load->SwapAndMergeBlocks(kAxisLength, 9999999.0);
        ASSERT_EQ(m.load->blocks.Count(), 2);
        for (int32_t i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(m.Block(i).weight, m.Block(i).box == &first ? 3 : 7);
        EXPECT_EQ(m.Block(0).box, pruvel ? &second : &first);
        // A configuration belongs to one box type, so it has to move together with the box.
        EXPECT_EQ(m.Block(0).config, pruvel ? &c1 : &c0);
        EXPECT_EQ(m.Block(1).box, pruvel ? &first : &second);
    }
}

}  // namespace
}  // namespace trv::mpe
