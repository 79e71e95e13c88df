#include <gtest/gtest.h>

#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "block_fixture.hpp"
#include "blocks/bay_swap.hpp"
#include "blocks/block_move_functions.hpp"
#include "packing/fixture.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;

TEST(DetectOverlap, FirstOverlappingPair) {
    TBlockMoveFunctions lst;
    auto trace = std::make_shared<fixture::TraceLines>();
    lst.CS = trace;
    AddBlock(lst, 0, 0, 0, 10, 10, 10);
    AddBlock(lst, 20, 0, 0, 10, 10, 10);
    AddBlock(lst, 10, 0, 0, 10, 10, 10);  // touches both: no overlap
    int32_t ix = 7;
    lst.DetectOverlap(ix, -1);
    EXPECT_EQ(ix, -1);
    EXPECT_EQ(trace->Count("block overlap"), 0);

    AddBlock(lst, 25, 5, 5, 10, 10, 10);  // reaches into the second
    lst.DetectOverlap(ix, -1);
    EXPECT_EQ(ix, 1);
    EXPECT_EQ(trace->Count("block overlap"), 1);
    lst.DetectOverlap(ix, 3);
    EXPECT_EQ(ix, 3);
    lst.DetectOverlap(ix, 0);
    EXPECT_EQ(ix, -1);
}

TEST(FindGaps, BlocksCutTheGapsOfTheirSide) {
    TBlockMoveFunctions lst;
    lst.fullLength = 100;
    lst.fullWidth = 100;
    AddBlock(lst, 20, 0, 0, 10, 10, 10);   // inside the whole-length gap: splits it
    AddBlock(lst, 90, 0, 0, 10, 10, 10);   // at the end of [30, 100]: shortens it
    AddBlock(lst, 0, 0, 0, 25, 10, 10);    // covers [0, 20] whole: removes it
    AddBlock(lst, 25, 0, 0, 15, 10, 10);   // over the start of [30, 90]
    AddBlock(lst, 50, 60, 0, 10, 10, 10);  // the right side's
    std::vector<T3DBaseSpace> left;
    std::vector<T3DBaseSpace> right{T3DBaseSpace(100, 0, 0, 0, 0, 0)};
    lst.FindGaps(left, right);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0].back(), 40);
    EXPECT_EQ(left[0].front(), 90);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(right[0].back(), 60);
    EXPECT_EQ(right[0].front(), 100);
    EXPECT_EQ(right[1].back(), 0);
    EXPECT_EQ(right[1].front(), 50);
}

// Edges within the tolerance count as equal: a block touching the end of one gap cuts the gap it
// really lies in, and a block whose left edge is at the middle line belongs to the right side.
TEST(FindGaps, TouchingWithinTheToleranceIsNotOverlapping) {
    TBlockMoveFunctions lst;
    lst.fullLength = 100;
    lst.fullWidth = 100;
    AddBlock(lst, 50, 0, 0, 10, 10, 10);             // leaves [60, 100] and [0, 50]
    AddBlock(lst, 40, 0, 0, 20.000005, 10, 10);      // ends at 60.000005: cuts [0, 50] only
    AddBlock(lst, 10, 49.999995, 0, 10, 10, 10);     // at the middle line: the right side's
    std::vector<T3DBaseSpace> left;
    std::vector<T3DBaseSpace> right{T3DBaseSpace(100, 0, 0, 0, 0, 0)};
    lst.FindGaps(left, right);
    ASSERT_EQ(left.size(), 2u);
    EXPECT_EQ(left[0].back(), 60);
    EXPECT_EQ(left[0].front(), 100);
    EXPECT_EQ(left[1].back(), 0);
    EXPECT_EQ(left[1].front(), 40);
    ASSERT_EQ(right.size(), 2u);
    EXPECT_EQ(right[0].back(), 20);
    EXPECT_EQ(right[1].front(), 10);
}

TEST(MaxMove, RoomOnTheRightAndFreeSides) {
    TBlockMoveFunctions lst;
    TBlockData& x = AddBlock(lst, 20, 0, 0, 10, 10, 10);
    AddBlock(lst, 25, 25, 0, 10, 10, 10);
    AddBlock(lst, 22, 40, 0, 10, 10, 10);
    double left = 5, right = 0, front = 7, back = 9;
    lst.MaxMove(x, left, right, front, back);
    EXPECT_EQ(right, 15);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(front, 0);
    EXPECT_EQ(back, 0);

    AddBlock(lst, 40, 0, 0, 10, 10, 10);  // in front
    front = 7;
    lst.MaxMove(x, left, right, front, back);
    EXPECT_EQ(front, 7);

    lst.blockList.resize(1);
    lst.MaxMove(x, left, right, front, back);
    EXPECT_EQ(right, 0);
}

TEST(OutsideOf, ListsBlocksBeyondTheLoadSpace) {
    TBlockMoveFunctions lst;
    lst.fullLength = 100;
    lst.fullWidth = 50;
    lst.fullHeight = 50;
    AddBlock(lst, 0, 0, 0, 10, 10, 10).id = "IN";
    std::vector<std::string> bad;
    EXPECT_FALSE(lst.OutsideOf(bad));
    AddBlock(lst, 95, 0, 0, 10, 10, 10).id = "OUT";
    EXPECT_TRUE(lst.OutsideOf(bad));
    EXPECT_EQ(bad, std::vector<std::string>{"1 - OUT"});
}

TEST(PrintAllBlocks, OneLinePerBlock) {
    TBlockMoveFunctions lst;
    auto trace = std::make_shared<fixture::TraceLines>();
    lst.CS = trace;
    for (int k = 0; k < 3; ++k) AddBlock(lst, 10.0 * k, 0, 0, 10, 10, 10);
    lst.PrintAllBlocks();
    EXPECT_EQ(trace->Count("Block %d"), 3);
}

TEST(MakeChimney, MarksBlocksSurroundedOnFourSides) {
    for (const bool fixedMiddle : {false, true}) {
        TBlockMoveFunctions lst;
        for (int i = 0; i < 3; ++i)
            for (int j = 0; j < 3; ++j) AddBlock(lst, 10.0 * i, 10.0 * j, 0, 10, 10, 10);
        lst.blockList[4]->fixed = fixedMiddle;
        lst.MakeChimney();
        for (size_t k = 0; k < lst.blockList.size(); ++k)
            EXPECT_EQ(lst.blockList[k]->markedfordelete, k == 4 && !fixedMiddle) << k;
    }
}

// Pallets stand in bays on the two sides of a body; a group split over both sides is moved to one.
struct Body {
    TBlockMoveFunctions lst;
    std::vector<std::vector<TBay>> bays{2};

    void AddBay(size_t list, TBaySide side, double lcoord) {
        TBay bay;
        bay.side = side;
        bay.height = 100;
        bay.Coords = T3DCoord{lcoord, side == DriverSide ? 0.0 : 100.0, 0};
        bays[list].push_back(bay);
    }
    // A pallet block of box number box standing in bay.
    TBlockData& Pallet(int32_t box, const TBay& bay) {
        TBlockData& b = AddBlock(lst, bay.Coords.lcoord, bay.Coords.wcoord, 0, 50, 50, 80);
        b.box = box;
        b.zoneix = 0;
        return b;
    }
    // Every group on one side, judged by where its blocks stand.
    bool GroupsOnOneSide(const std::map<int32_t, int32_t>& groups) const {
        std::map<int32_t, double> sideOf;
        for (const auto& b : lst.blockList) {
            const auto [it, fresh] = sideOf.emplace(groups.at(b->box), b->left());
            if (!fresh && it->second != b->left()) return false;
        }
        return true;
    }
};

TEST(SwapBays, SplitGroupMovesToAFreeBay) {
    Body body;
    body.AddBay(0, DriverSide, 0);
    for (double l : {0.0, 60.0, 120.0}) body.AddBay(1, OffSide, l);
    // Bays are taken in the order of the box numbers: 1 -> driver side, 2 and 3 -> off side.
    body.Pallet(1, body.bays[0][0]);
    body.Pallet(2, body.bays[1][0]);
    TBlockData& p3 = body.Pallet(3, body.bays[1][1]);
    const std::map<int32_t, int32_t> groups{{1, 10}, {2, 20}, {3, 10}};
    body.lst.SwapBays(groups, body.bays);
    EXPECT_TRUE(body.GroupsOnOneSide(groups));
    EXPECT_EQ(p3.left(), 100);
    EXPECT_TRUE(body.bays[0][0].empty);
    EXPECT_FALSE(body.bays[1][2].empty);
    EXPECT_EQ(body.lst.blockList[0]->back(), 120);
}

TEST(SwapBays, FullBodyExchangesPallets) {
    Body body;
    body.AddBay(0, DriverSide, 0);
    body.AddBay(0, DriverSide, 60);
    body.AddBay(1, OffSide, 0);
    body.AddBay(1, OffSide, 60);
    body.Pallet(1, body.bays[0][0]);
    body.Pallet(2, body.bays[0][1]);
    body.Pallet(3, body.bays[1][0]);
    body.Pallet(4, body.bays[1][1]);
    TBlockData& stray = AddBlock(body.lst, 500, 0, 0, 50, 50, 80);  // a zone without bays: left out
    stray.box = 5;
    stray.zoneix = 3;
    const std::map<int32_t, int32_t> groups{{1, 10}, {2, 20}, {3, 10}, {4, 20}, {5, 30}};
    body.lst.SwapBays(groups, body.bays);
    EXPECT_EQ(stray.back(), 500);
    body.lst.blockList.pop_back();
    EXPECT_TRUE(body.GroupsOnOneSide(groups));
    for (const auto& list : body.bays)
        for (const TBay& bay : list) EXPECT_FALSE(bay.empty);
}

TEST(BaySolution, ScoreAndCopies) {
    std::vector<std::vector<TBay>> bays(2);
    bays[0].resize(2);
    bays[0][0].side = DriverSide;
    bays[0][1].side = OffSide;
    TSolution sol(bays);
    auto& group = sol.Groups[7];
    group = std::make_unique<TGroup>(7);
    for (int k = 0; k < 2; ++k) {
        auto p = std::make_unique<TPallet>();
        p->height = 40;
        p->groupid = 7;
        p->bay = &bays[0][static_cast<size_t>(k)];
        p->autoId = 3;
        group->pallets.push_back(p.get());
        sol.AllPallets.push_back(std::move(p));
    }
    sol.CalculateScore();
    EXPECT_EQ(sol.score, 40 + 40 - 1000);
    bays[0][1].side = DriverSide;
    sol.CalculateScore();
    EXPECT_EQ(sol.score, 40 + 40 + 10);
    EXPECT_EQ(sol.GetGroup(7), group.get());
    EXPECT_EQ(sol.GetGroup(8), nullptr);
    EXPECT_EQ(sol.FindRandomGroup(group.get()), nullptr);

    TGroup copy(9);
    copy.Assign(*group);
    ASSERT_EQ(copy.pallets.size(), 2u);
    EXPECT_NE(copy.pallets[0], group->pallets[0]);
    EXPECT_EQ(copy.pallets[0]->bay, group->pallets[0]->bay);
    EXPECT_EQ(copy.pallets[0]->autoId, 0);  // not part of the copy
}

}  // namespace
}  // namespace trv
