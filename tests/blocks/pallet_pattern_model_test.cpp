/*
 * Checks the data the pallet planner works on: the sort orders of its pallet list, the search for
 * the pallet above or below another, the stacks and the copying of pallets. List order carries
 * meaning here, since neighbours are found both in placement order and in stack order, and
 * lwhsorted tells whether the latter holds. Stacks come either from PlaceStacks, which lays an
 * empty grid, or from IdentifyStacks, which fits them to the pallets as they stand. A test that
 * adds a pallet after sorting must clear lwhsorted itself.
 */
#include <gtest/gtest.h>

#include <set>

#include "pallet_fixture.hpp"

namespace trv {
namespace {

using namespace palletfix;

TEST(PalletOrders, StackOrderTakesBacksWithinToleranceAsEqual) {
    auto opt = MakePlanner();
    tPalletData& right = PutPallet(*opt, 0.0, 0.8, 0);
    tPalletData& left = PutPallet(*opt, 0.000005, 0.0, 0);
    // It lies at the origin by default, ahead of the pallet at left 0.8 by coordinates, so only
    // its missing placed flag puts it last.
    tPalletData& loose = AddPallet(*opt);
    // The backs differ by 0.000005, which counts as equal, so the left side decides and the pallet
    // at 0.0 comes first. An exact comparison would turn the two round.
    opt->SortPallets(TPalletOrder::Stack);
    EXPECT_TRUE(opt->lwhsorted);
    EXPECT_EQ(&opt->Pallet(0), &left);
    EXPECT_EQ(&opt->Pallet(1), &right);
    EXPECT_EQ(&opt->Pallet(2), &loose);  // unplaced last
}

TEST(PalletOrders, FloorFirstAndStackOrderDifferOnAStackedPallet) {
    auto opt = MakePlanner();
    tPalletData& stacked = PutPallet(*opt, 0, 0.0, 1.5);
    tPalletData& floor = PutPallet(*opt, 0, 1.2, 0);
    opt->SortPallets(TPalletOrder::FloorFirst);
    EXPECT_FALSE(opt->lwhsorted);
    EXPECT_EQ(&opt->Pallet(0), &floor);
    // Stack order compares the left side before the height, so the raised pallet at left 0
    // precedes the floor pallet at 1.2. The batch sort that follows must clear the flag again.
    opt->SortPallets(TPalletOrder::Stack);
    EXPECT_EQ(&opt->Pallet(0), &stacked);
    opt->SortPallets(TPalletOrder::Batch);
    EXPECT_FALSE(opt->lwhsorted);
}

// A row of three in placement order with two pallets stacked on its first two.
struct TPlacedRow : ::testing::Test {
    std::unique_ptr<TPalletOpt> opt = MakePlanner();
    tPalletData* f[3] = {};
    tPalletData* s[2] = {};
    void SetUp() override {
        // The floor row goes into the list before the upper pallets, giving f0, f1, f2, s0, s1. A
        // pallet and the one above it are thus three entries apart.
        for (int i = 0; i < 3; ++i) f[i] = &PutPallet(*opt, 0, 0.8 * i, 0, 400 + 100 * i);
        for (int i = 0; i < 2; ++i) s[i] = &PutPallet(*opt, 0, 0.8 * i, 1.0, 200);
    }
};

TEST_F(TPlacedRow, PalletAboveInPlacementOrderStopsAtTheRowEnd) {
    EXPECT_EQ(opt->PalletAbove(*f[0]), s[0]);
    EXPECT_EQ(opt->PalletAbove(*f[1]), s[1]);
    EXPECT_EQ(opt->PalletAbove(*f[2]), nullptr);  // placed pallets of its row follow it
    EXPECT_EQ(opt->PalletBelow(*s[1]), f[1]);
    EXPECT_EQ(opt->PalletBelow(*f[0]), nullptr);
    EXPECT_DOUBLE_EQ(opt->StackTop(*f[0]), 2.0);
    // The weight is that of the whole stack, even when asked from its upper pallet: 500 + 200.
    EXPECT_DOUBLE_EQ(opt->StackWeight(*s[1]), 700);
    EXPECT_DOUBLE_EQ(opt->StackWeight(*f[2]), 600);

    // Now the list reads f0, s0, f1, s1, f2, with each upper pallet right behind its carrier, and
    // the answers must stay the same.
    opt->SortPallets(TPalletOrder::Stack);
    EXPECT_EQ(opt->PalletAbove(*f[0]), s[0]);
    EXPECT_EQ(opt->PalletAbove(*f[2]), nullptr);
    EXPECT_EQ(opt->PalletBelow(*s[0]), f[0]);
}

TEST(PalletNeighbours, SortedRowsOfOnePlaceAreNotStacks) {
    // Pallets as wide as the trailer: each row holds one, and the next row's pallet follows in
    // stack order at the same left.
    auto opt = MakePlanner({.width = 1.0});
    tPalletData& first = PutPallet(*opt, 0, 0, 0);
    tPalletData& second = PutPallet(*opt, 1.2, 0, 0);
    opt->SortPallets(TPalletOrder::Stack);
    // The left sides agree, so only the different backs keep the two from being taken for one
    // stack.
    EXPECT_EQ(opt->PalletAbove(first), nullptr);
    EXPECT_EQ(opt->PalletBelow(second), nullptr);
}

TEST(PalletNeighbours, PalletBelowPositionLooksOneRowBack) {
    auto opt = MakePlanner();
    for (int i = 0; i < 3; ++i) PutPallet(*opt, 0, 0.8 * i, 0);
    opt->blocklength = 1.2;  // three places across 2.45 lengthwise, two crosswise
    opt->blockwidth = 0.8;
    EXPECT_EQ(opt->PalletBelowPosition(T3DCoord{0, 0, 0}), nullptr);
    // The answer comes from counting back one row from numloaded: 3 - 3 gives entry 0, and
    // crosswise 3 - 2 gives entry 1, although that pallet stands at left 0.8. With one pallet
    // loaded, 1 - 3 falls before the list.
    EXPECT_EQ(opt->PalletBelowPosition(T3DCoord{0, 0, 1.0}), &opt->Pallet(0));
    opt->turning = true;  // a crosswise row holds one fewer
    EXPECT_EQ(opt->PalletBelowPosition(T3DCoord{0, 0, 1.0}), &opt->Pallet(1));
    opt->numloaded = 1;
    opt->turning = false;
    EXPECT_EQ(opt->PalletBelowPosition(T3DCoord{0, 0, 1.0}), nullptr);  // before the list start
}

TEST(PalletStacks, GridFollowsTheTrailerWidth) {
    struct TCase {
        double width;
        size_t perRow;
    };
    for (const TCase c : {TCase{2.45, 3}, TCase{2.4, 2}}) {
        SCOPED_TRACE(c.width);
        auto opt = MakePlanner({.width = c.width});
        // Forty pallets are more than the 33 places of the larger grid, so their number cannot be
        // what limits it. Along the length, 13.6 holds eleven rows of 1.2.
        AddPallets(*opt, 40);
        opt->stackFootLength = 1.2;
        opt->stackFootWidth = 0.8;
        opt->PlaceStacks(true);
        ASSERT_EQ(opt->stackList.size(), 11 * c.perRow);
        for (size_t k = 0; k < opt->stackList.size(); ++k) {
            const tStack& s = *opt->stackList[k];
            // Stacks run across the width first. With three a row, k = 4 is row 1, place 1, so it
            // lies at 1.2 and 0.8 with stack 1 behind it.
            EXPECT_NEAR(s.crd.lcoord, 1.2 * double(k / c.perRow), 1e-9);
            EXPECT_NEAR(s.crd.wcoord, 0.8 * double(k % c.perRow), 1e-9);
            EXPECT_DOUBLE_EQ(s.length, 1.2);
            EXPECT_EQ(s.backStack, k < c.perRow ? nullptr : opt->stackList[k - c.perRow].get());
        }
        EXPECT_EQ(opt->stackList[0]->frontStack, opt->stackList[c.perRow].get());
    }
}

TEST(PalletStacks, GridIsEmptyForAPalletWithoutFootprint) {
    auto opt = MakePlanner();
    // A length of 0 gives no finite number of rows, so there must be no grid at all.
    AddPallet(*opt, 500, 1000, 1, 0.0, 0.8);
    opt->PlaceStacks(true);
    EXPECT_TRUE(opt->stackList.empty());
}

TEST(PalletStacks, BraceHeightsOfATrailerInMillimetres) {
    auto opt = MakePlanner({.length = 13600, .width = 2450, .height = 3000, .backHeight = 3000});
    PutPallet(*opt, 0, 0, 0, 500, 1000, 1, 1200, 800, 1500);
    PutPallet(*opt, 1200, 0, 0, 500, 1000, 1, 1200, 800, 1500);
    opt->IdentifyStacks();
    // The brace height is 500 below the top of the stack in both checks: 1500 gives 1000, and 3000
    // gives 2500 once the second pallet is on.
    EXPECT_DOUBLE_EQ(opt->stackList[0]->minbraceheight, 1000);
    PutPallet(*opt, 0, 0, 1500, 500, 1000, 1, 1200, 800, 1500);
    // PutPallet appends at the end and leaves the flag alone, so the list may no longer be in the
    // stack order that the flag promises.
    opt->lwhsorted = false;
    opt->IdentifyStacks();
    EXPECT_TRUE(opt->stacksinplace);
    EXPECT_DOUBLE_EQ(opt->stackList[0]->minbraceheight, 2500);
    EXPECT_DOUBLE_EQ(opt->stackList[0]->height, 3000);
    EXPECT_DOUBLE_EQ(opt->stackList[0]->weight, 1000);
    EXPECT_EQ(opt->stackList[1]->backStack, opt->stackList[0].get());
}

TEST(PalletStacks, IdentifyStacksGivesEveryPlaceAStack) {
    // Three pallets fit a row of a trailer exactly 2.4 wide while its grid has two places a
    // row; a load moved forward no longer starts on the grid.
    for (const double shift : {0.0, 0.5}) {
        SCOPED_TRACE(shift);
        auto opt = MakePlanner({.width = 2.4});
        for (int row = 0; row < 4; ++row)
            for (int k = 0; k < 3; ++k) PutPallet(*opt, shift + 1.2 * row, 0.8 * k, 0);
        PutPallet(*opt, shift, 0, 1.0);
        AddPallet(*opt);
        // The grid laid first has two places a row where the pallets need three, so IdentifyStacks
        // cannot just reuse its positions.
        opt->stackFootLength = 1.2;
        opt->stackFootWidth = 0.8;
        opt->PlaceStacks(true);
        opt->IdentifyStacks();
        std::set<const tStack*> used;
        for (int32_t i = 0; i < opt->PalletCount(); ++i) {
            const tPalletData& p = opt->Pallet(i);
            if (!p.placed) {
                EXPECT_EQ(p.stack, nullptr);
                continue;
            }
            ASSERT_NE(p.stack, nullptr);
            EXPECT_NEAR(p.stack->crd.lcoord, p.crd.lcoord, 1e-9);
            EXPECT_NEAR(p.stack->crd.wcoord, p.crd.wcoord, 1e-9);
            used.insert(p.stack);
        }
        // Thirteen pallets are placed, but the raised one shares its stack with the pallet below,
        // which leaves four rows of three.
        EXPECT_EQ(used.size(), 12u);
        EXPECT_EQ(opt->stackList[0]->pallets.size(), 2u);  // the first pallet opens the first stack
        // Index 3 starts the second row only if the stacks follow the pallets' three a row and not
        // the grid's two.
        EXPECT_EQ(opt->stackList[3]->backStack, opt->stackList[0].get());
    }
}

TEST(PalletData, DuplicateIntoKeepsPlacementAndLeavesTheStack) {
    auto opt = MakePlanner();
    tPalletData& p = PutPallet(*opt, 1.2, 0.8, 0, 640, 333, 7);
    p.box = 42;
    opt->stackFootLength = 1.2;
    opt->stackFootWidth = 0.8;
    opt->IdentifyStacks();
    ASSERT_NE(p.stack, nullptr);

    std::unique_ptr<tPalletData> copy;
    p.DuplicateInto(copy);
    ASSERT_TRUE(copy);
    EXPECT_TRUE(copy->placed);
    EXPECT_DOUBLE_EQ(copy->msw, 333);
    // The stack's own list does not contain the copy, so a link to it would hold in one direction
    // only.
    EXPECT_EQ(copy->stack, nullptr);
    EXPECT_EQ(copy->box, 42);
    EXPECT_EQ(copy->batch, 7);
    EXPECT_DOUBLE_EQ(copy->crd.lcoord, 1.2);

    // The block's own copy, called on a pallet, copies the block fields only.
    tPalletData other(1, 1, 1, T3DCoord{});
    // The cast selects the block's overload, so placed and msw, which belong to the pallet, keep
    // the values they had in the target.
    static_cast<const TBlockData&>(p).DuplicateInto(other);
    EXPECT_EQ(other.box, 42);
    EXPECT_DOUBLE_EQ(other.weight, 640);
    EXPECT_FALSE(other.placed);
    EXPECT_DOUBLE_EQ(other.msw, 0);

    TBlockDataList target;
    target.push_back(std::make_unique<tPalletData>(1, 1, 1, T3DCoord{}));
    // The target already has one entry; it has to be replaced, not added to, and the pallet's own
    // fields such as msw must come along.
    TPalletOpt::CopyPalletList(target, opt->blockList);
    ASSERT_EQ(target.size(), 1u);
    EXPECT_DOUBLE_EQ(static_cast<tPalletData&>(*target[0]).msw, 333);
}

TEST(PalletData, StackBookkeeping) {
    tStack s(2.4, 0.8, 1.2, 0.8);
    tPalletData a(1.2, 0.8, 1.0, 2.4, 0.8, 0, 300, 1000);
    tPalletData b(1.2, 0.8, 0.9, 2.5, 0.8, 1.0, 200, 1000);
    EXPECT_FALSE(s.AddPallet(a));
    // The result tells whether the stack moved: b stands at 2.5, so the stack leaves 2.4. The
    // pallet already in it stays behind until AlignPallets brings it over.
    EXPECT_TRUE(s.AddPallet(b));  // stands elsewhere: the stack follows it
    EXPECT_DOUBLE_EQ(s.crd.lcoord, 2.5);
    EXPECT_DOUBLE_EQ(s.height, 1.9);
    EXPECT_DOUBLE_EQ(s.weight, 500);
    EXPECT_EQ(s.TopPallet(), &b);
    s.AlignPallets();
    EXPECT_DOUBLE_EQ(a.crd.lcoord, 2.5);
    s.TurnPallets();
    EXPECT_DOUBLE_EQ(a.length, 0.8);
    s.RemovePallet(a);
    EXPECT_EQ(a.stack, nullptr);
    EXPECT_DOUBLE_EQ(s.weight, 200);
    // Removing a pallet twice must not take its 300 off the weight a second time.
    s.RemovePallet(a);  // not in it any more
    EXPECT_DOUBLE_EQ(s.weight, 200);
    s.Clear();
    EXPECT_TRUE(s.pallets.empty());
    EXPECT_DOUBLE_EQ(s.height, 0);
}

}  // namespace
}  // namespace trv
