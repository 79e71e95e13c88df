/*
 * Tests the data model under the gripper planner: the fork count rule, the view and direction
 * decisions, the block orders, and the copying and editing of a plan. A plan's pickups, drops and
 * forks refer by plain pointer to blocks owned by its blockList, so copying has to re-bind each
 * pointer to the block at the same position in the target's list. The GripperPlan fixture builds a
 * small plan of that kind on the heap, which lets tests free the source and then read the copy.
 */
#include <gtest/gtest.h>

#include <memory>

#include "block_fixture.hpp"
#include "blocks/gripper_functions.hpp"
#include "model/cle_data.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;
using blockfix::MakeBlock;

TEST(GripperModel, ForksNeeded) {
    tGripperFunctions g;
    g.gripper.singleForkMaxWeight = 17.5;
    g.gripper.singleForkMaxWidth = 350;
    struct Case {
        const char* name;
        bool use2forks;
        double weight, length, width;
        bool rowAlongWidth;
        int32_t expected;
    };
    // Both limits are inclusive: 17.5 and 350 still need one fork, 17.6 and 350.1 need two. Only
    // the side along the row is held against the width limit, so a block 500 wide on a length row
    // is judged by its length of 200. The use2forks mark wins over weight and size.
    const Case cases[] = {
        {"light and narrow", false, 10, 200, 300, true, 1},
        {"marked for two", true, 1, 10, 10, true, 2},
        {"exactly the weight limit", false, 17.5, 200, 300, true, 1},
        {"heavier", false, 17.6, 200, 300, true, 2},
        {"exactly the width limit", false, 10, 500, 350, true, 1},
        {"wider along a width row", false, 10, 200, 350.1, true, 2},
        {"the length counts along a length row", false, 10, 350.1, 200, false, 2},
        {"a wide block on a length row", false, 10, 200, 500, false, 1},
    };
    for (const Case& c : cases) {
        auto b = MakeBlock(0, 0, 0, c.length, c.width, 100);
        b->use2forks = c.use2forks;
        b->weight = c.weight;
        EXPECT_EQ(g.ForksNeeded(*b, c.rowAlongWidth), c.expected) << c.name;
    }
}

TEST(GripperModel, ViewAndConveyorDirection) {
    struct ViewCase {
        int32_t orient, approach;
        tGripperView expected;
    };
    // At orient 0 the approach makes no difference. At 90 an approach of 1 gives left-front, and
    // both -1 and 0 give left-back.
    for (const ViewCase& c : {ViewCase{0, -1, vwFrontLeft}, ViewCase{0, 1, vwFrontLeft}, ViewCase{90, 1, vwLeftFront},
                              ViewCase{90, -1, vwLeftBack}, ViewCase{90, 0, vwLeftBack}}) {
        TDropInfo d;
        d.orient = c.orient;
        d.approach = c.approach;
        EXPECT_EQ(d.View(), c.expected) << c.orient << " " << c.approach;
    }

    tGripperFunctions g;
    struct DirCase {
        uint8_t load, conveyor;  // -1 is stored as 255
        bool forward;
    };
    // Equal directions are not enough: 255 with 255 and 0 with 0 are both not forward. Of these
    // pairs only 1 with 1 is.
    for (const DirCase& c : {DirCase{1, 1, true}, DirCase{255, 255, false}, DirCase{1, 255, false},
                             DirCase{255, 1, false}, DirCase{0, 0, false}}) {
        g.gripper.frontLoadDirection = c.load;
        g.gripper.conveyorDirection = c.conveyor;
        EXPECT_EQ(g.ConveyorForward(), c.forward) << int(c.load) << " " << int(c.conveyor);
    }
}

TEST(GripperModel, BlocksConnectedAlongTheRow) {
    struct Case {
        const char* name;
        int32_t orient;
        double gap;
        bool expected;
    };
    // The tolerance lies between 0.00001 and 0.0001 and works both ways, so an overlap of 0.0001
    // breaks the connection just as a gap of that size does.
    const Case cases[] = {
        {"across the width, touching", 0, 0, true},
        {"across the width, 0.00001 apart", 0, 0.00001, true},
        {"across the width, 0.0001 apart", 0, 0.0001, false},
        {"along the length, 0.00001 apart", 90, 0.00001, true},
        {"along the length, 0.0001 apart", 90, 0.0001, false},
        {"along the length, overlapping 0.0001", 90, -0.0001, false},
    };
    for (const Case& c : cases) {
        // 10 long and wide from 10; the second 10 beyond plus the gap; the third touching the second.
        const bool across = c.orient == 0;
        auto a = MakeBlock(10, 10, 0, 10, 10, 40);
        auto b = across ? MakeBlock(10, 20 + c.gap, 0, 10, 10, 40) : MakeBlock(20 + c.gap, 10, 0, 10, 10, 40);
        // The third block starts at the second one's own edge, so the gap between the first two is
        // the only thing that can make the result false. Without the first block, the remaining
        // pair must be connected in each case.
        auto third = across ? MakeBlock(10, b->right(), 0, 10, 10, 40) : MakeBlock(b->front(), 10, 0, 10, 10, 40);
        TDropInfo d;
        d.orient = c.orient;
        // With no blocks or a single one there is no neighbour to compare, and the row counts as
        // connected.
        EXPECT_TRUE(d.BlocksConnected()) << "empty";
        d.blocks = {a.get()};
        EXPECT_TRUE(d.BlocksConnected()) << "one block";
        d.blocks = {a.get(), b.get(), third.get()};
        EXPECT_EQ(d.BlocksConnected(), c.expected) << c.name;
        d.blocks = {b.get(), third.get()};
        EXPECT_TRUE(d.BlocksConnected()) << c.name;
    }
}

TEST(GripperModel, BlockOrders) {
    TBlockDataList list;
    list.push_back(MakeBlock(100, 50, 0, 10, 10, 10));
    list.push_back(MakeBlock(100, 0, 40, 10, 10, 10));
    list.push_back(MakeBlock(300, 80, 0.000001, 10, 10, 10));  // level with the floor blocks
    list.push_back(MakeBlock(100.000001, 20, 0, 10, 10, 10));  // level with the first
    // Gives the blocks 3, 2, 1, 0 in list order, the reverse of how they were added.
    for (int32_t i = 0; i < 4; ++i) list[size_t(i)]->conveyorseq = 3 - i;
    // Sorts the shared list in place, so each call starts from the order the previous one left.
    // Blocks are recognised by their left coordinate, which is different for all four.
    auto order = [&list](auto less) {
        SortBlocksBy(list, less);
        std::vector<double> lefts;
        for (const auto& b : list) lefts.push_back(b->left());
        return lefts;
    };
    // The raised block comes first, then the one at back 300, then the two at about 100 with left
    // 20 ahead of 50.
    EXPECT_EQ(order(GripperSortBlocksOnTop), (std::vector<double>{0, 80, 20, 50}));
    EXPECT_EQ(order(CompareConveyorSeq), (std::vector<double>{20, 80, 0, 50}));
    EXPECT_EQ(order(CompareLeftAsc), (std::vector<double>{0, 20, 50, 80}));
    EXPECT_EQ(order(CompareLeftDesc), (std::vector<double>{80, 50, 20, 0}));
    // Three blocks share a back of about 100, and here and in the next check they come out as the
    // preceding sort left them: 50, 20, 0. Moving these lines can therefore change the expected
    // lists.
    EXPECT_EQ(order(CompareBackDesc), (std::vector<double>{80, 50, 20, 0}));
    EXPECT_EQ(order(CompareBackAsc), (std::vector<double>{50, 20, 0, 80}));

    // A drop's blocks are sorted the same way through their pointers.
    std::vector<TBlockData*> drop{list[3].get(), list[0].get()};
    // The last sort left the list as 50, 20, 0, 80, so the drop starts as 80, 50 and has to be
    // turned round.
    SortBlocksBy(drop, CompareLeftAsc);
    EXPECT_EQ(drop[0]->left(), 50);
}

// Two pickups over four blocks; the second pickup's fork and drop point at blocks 3 and 1.
class GripperPlan : public ::testing::Test {
protected:
    GripperPlan() {
        src->gripper.numForks = 4;
        src->gripper.maxSpread = 900;
        src->fullLength = 1200;
        src->fullWidth = 800;
        src->yshiftcnt = 2;
        for (int32_t i = 0; i < 4; ++i) {
            TBlockData& b = AddBlock(*src, 100.0 * i, 0, 0, 100, 80, 50);
            b.id = "B" + std::to_string(i);
            b.autoid = i;
        }
        for (int32_t p = 0; p < 2; ++p) {
            auto pu = std::make_unique<TPickupInfo>(&src->gripper);
            pu->xpos = 10.0 * p;
            auto d = std::make_unique<TDropInfo>(&src->gripper);
            d->orient = 90;
            d->approach = -1;
            d->robotCrd = TCoord3D{1, 2, 3};
            d->allconnected = true;
            // Pickup p works with blocks 2p and 2p + 1, so pickup 1 has B2 and B3. The drop lists
            // the second block before the first, which lets the copy test notice a change of
            // order. The drop's fork 0 holds the first block and the pickup's fork 1 the second.
            TBlockData* first = src->blockList[size_t(2 * p)].get();
            TBlockData* second = src->blockList[size_t(2 * p + 1)].get();
            d->blocks = {second, first};
            d->forks[0].block = first;
            d->forks[0].pos = TCoord3D{5, 6, 7};
            pu->forks[1].block = second;
            pu->drops.push_back(std::move(d));
            src->pickupList.push_back(std::move(pu));
        }
    }

    std::unique_ptr<tGripperFunctions> src = std::make_unique<tGripperFunctions>();
};

TEST_F(GripperPlan, AssignedCopyStandsAloneAfterTheSourceIsFreed) {
    tGripperFunctions copy;
    // Gives the target a block and a pickup of its own. The counts of 4 and 2 further down show
    // that Assign clears them instead of adding to them.
    AddBlock(copy, 0, 0, 0, 1, 1, 1);  // whatever it held goes
    copy.fullWidth = 33;
    copy.pickupList.push_back(std::make_unique<TPickupInfo>());
    copy.Assign(*src);
    // Freed before the checks, so a pointer still bound to the source's blocks would dangle. The
    // comparisons below demand the copy's own blocks at the same positions.
    src.reset();

    EXPECT_EQ(copy.gripper.numForks, 4);
    EXPECT_EQ(copy.gripper.maxSpread, 900);
    EXPECT_EQ(copy.fullLength, 1200);
    EXPECT_EQ(copy.fullWidth, 33);  // not copied
    EXPECT_EQ(copy.yshiftcnt, 2);
    ASSERT_EQ(copy.blockList.size(), 4u);
    ASSERT_EQ(copy.pickupList.size(), 2u);
    for (int32_t p = 0; p < 2; ++p) {
        const TPickupInfo& pu = *copy.pickupList[size_t(p)];
        TBlockData* first = copy.blockList[size_t(2 * p)].get();
        TBlockData* second = copy.blockList[size_t(2 * p + 1)].get();
        EXPECT_EQ(pu.xpos, 10.0 * p);
        ASSERT_EQ(pu.forks.size(), 4u);
        EXPECT_EQ(pu.forks[1].block, second);
        EXPECT_EQ(pu.forks[0].block, nullptr);
        ASSERT_EQ(pu.drops.size(), 1u);
        const TDropInfo& d = *pu.drops[0];
        EXPECT_EQ(d.View(), vwLeftBack);
        EXPECT_EQ(d.robotCrd.z, 3);
        EXPECT_TRUE(d.allconnected);
        ASSERT_EQ(d.blocks.size(), 2u);
        EXPECT_EQ(d.blocks[0], second);
        EXPECT_EQ(d.blocks[1], first);
        EXPECT_EQ(d.forks[0].block, first);
        EXPECT_EQ(d.forks[0].pos.y, 6);
        // Reading through the copy's pointers touches only live blocks.
        EXPECT_EQ(d.blocks[0]->id, "B" + std::to_string(2 * p + 1));
    }
}

// A plan block that is not in the source's own list, or whose position the target list does not
// reach, is dropped from the copy instead of read out of range.
TEST_F(GripperPlan, ForeignBlocksAreNotCarriedIntoTheCopy) {
    auto stranger = MakeBlock(0, 0, 0, 1, 1, 1);
    // The drop now lists three blocks, but the added one has no position in src's blockList. The
    // copy keeps the two it can match, and the fork that held the stranger ends up empty.
    src->pickupList[0]->drops[0]->blocks.push_back(stranger.get());
    src->pickupList[0]->forks[2].block = stranger.get();

    tGripperFunctions copy;
    copy.Assign(*src);
    const TPickupInfo& pu = *copy.pickupList[0];
    EXPECT_EQ(pu.drops[0]->blocks.size(), 2u);
    EXPECT_EQ(pu.forks[2].block, nullptr);
    EXPECT_EQ(pu.forks[1].block, copy.blockList[1].get());

    // Re-binding into a shorter list: block 3 has no counterpart.
    TBlockDataList shortList;
    shortList.push_back(MakeBlock(0, 0, 0, 1, 1, 1));
    shortList.push_back(MakeBlock(0, 0, 0, 1, 1, 1));
    TPickupInfo rebound;
    // The position is looked up in the source list and then used in the target list. This pickup
    // needs positions 2 and 3, while the short list has only 0 and 1, so the forks are emptied and
    // the drop loses its blocks.
    rebound.Assign(*src->pickupList[1], shortList, src->blockList);
    EXPECT_EQ(rebound.forks[1].block, nullptr);
    EXPECT_TRUE(rebound.drops[0]->blocks.empty());
    EXPECT_EQ(rebound.drops[0]->forks[0].block, nullptr);

    TForkInfo fork;
    // Block 1 does have a counterpart in the short list and is re-bound to it. AssignShallow below
    // does no lookup and keeps pointing at the source's block.
    fork.Assign(src->pickupList[0]->forks[1], shortList, src->blockList);
    EXPECT_EQ(fork.block, shortList[1].get());
    TForkInfo shallow;
    shallow.AssignShallow(src->pickupList[0]->forks[1]);
    EXPECT_EQ(shallow.block, src->blockList[1].get());
}

TEST_F(GripperPlan, RemovePickupGuardsItsIndexAndDrop) {
    TBlockData* released = src->blockList[3].get();
    // The plan has pickups 0 and 1, so -1 and 2 are the nearest indices outside it; both are
    // refused and nothing is removed.
    EXPECT_FALSE(src->RemovePickup(-1));
    EXPECT_FALSE(src->RemovePickup(2));
    ASSERT_EQ(src->pickupList.size(), 2u);

    auto empty = std::make_unique<TPickupInfo>(&src->gripper);
    src->pickupList.insert(src->pickupList.begin(), std::move(empty));
    EXPECT_FALSE(src->RemovePickup(0));  // no drop to release
    ASSERT_EQ(src->pickupList.size(), 3u);

    const TPickupInfo* kept = src->pickupList[1].get();
    // After the insertion the fixture's second pickup sits at index 2. Removing it leaves its
    // blocks in blockList, because the plan owns them and the pickup only refers to them.
    EXPECT_TRUE(src->RemovePickup(2));
    ASSERT_EQ(src->pickupList.size(), 2u);
    EXPECT_EQ(src->pickupList[1].get(), kept);
    EXPECT_EQ(src->blockList.size(), 4u);
    EXPECT_EQ(src->blockList[3].get(), released);
    EXPECT_EQ(released->id, "B3");
}

TEST_F(GripperPlan, RenameOneBlockRenamesTheFirstDroppedMatch) {
    src->blockList[0]->id = "SAME";
    src->blockList[2]->id = "SAME";
    src->blockList[3]->id = "LOOSE";
    src->pickupList[1]->drops[0]->blocks = {src->blockList[2].get()};
    src->pickupList[0]->drops[0]->blocks = {src->blockList[0].get()};
    // Two dropped blocks carry this id. The search goes through the drops in pickup order, so
    // block 0 in pickup 0 is found first; it gets the new id and autoid, and the search ends
    // before block 2.
    src->RenameOneBlock("SAME", "NEW", 42);
    EXPECT_EQ(src->blockList[0]->id, "NEW");
    EXPECT_EQ(src->blockList[0]->autoid, 42);
    EXPECT_EQ(src->blockList[2]->id, "SAME");

    src->RenameOneBlock("LOOSE", "NEW", 42);  // block 3 is in no drop
    EXPECT_EQ(src->blockList[3]->id, "LOOSE");
    src->RenameOneBlock("same", "NEW", 42);  // exact match only
    EXPECT_EQ(src->blockList[2]->id, "SAME");
}

// The loaded-container record keeps a plan as a shared copy.
TEST_F(GripperPlan, LoadedContainerKeepsACopy) {
    TCLELoading loading;
    loading.gripperSolution = std::make_shared<tGripperFunctions>();
    loading.gripperSolution->Assign(*src);
    // The loading must hold blocks of its own by now, since reading B0 below would otherwise touch
    // freed memory.
    src.reset();
    ASSERT_EQ(loading.gripperSolution->pickupList.size(), 2u);
    EXPECT_EQ(loading.gripperSolution->pickupList[0]->drops[0]->blocks[1]->id, "B0");
    // A weak pointer does not keep the plan alive. It expires with the reset only if nothing else,
    // the plan's own parts included, still shares ownership.
    std::weak_ptr<tGripperFunctions> watch = loading.gripperSolution;
    loading.gripperSolution.reset();
    EXPECT_TRUE(watch.expired());
}

}  // namespace
}  // namespace trv
