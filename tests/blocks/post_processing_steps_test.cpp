// The steps an engine's block adapter runs on a finished load, one fresh post-processor per step,
// filled from the load and read back, as the engine does it.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "block_fixture.hpp"
#include "blocks/layers_functions.hpp"
#include "blocks/robot_functions.hpp"

namespace trv {
namespace {

using blockfix::AddBlock;

constexpr double kL = 1200, kW = 800, kH = 1500;

void Settings(TBlockListFunctions& lst) {
    lst.fullLength = kL;
    lst.fullWidth = kW;
    lst.fullHeight = kH;
    lst.maxSpread = 30;
    lst.maxHcoordDiff = kH;
    lst.smallestldim = 250;
    lst.smallestwdim = 380;
}

// The engine's load keeps no support areas: block-in builds them, here one over each flat top as
// the block now stands.
void FreshTops(TBlockListFunctions& lst) {
    for (const auto& b : lst.blockList) {
        b->blockboxes.clear();
        b->blockboxes.push_back(std::make_unique<tSupportBox>(b->length, b->width, b->height, b->crd));
    }
}

// Block-in: a fresh step object gets the load's blocks and settings.
void BlockIn(TBlockListFunctions& step, const TBlockListFunctions& load) {
    Settings(step);
    TBlockListFunctions::CopyBlockList(step.blockList, load.blockList);
    FreshTops(step);
}

// Block-out: the load takes the step's positions, sizes and order.
void BlockOut(TBlockListFunctions& load, const TBlockListFunctions& step) {
    TBlockListFunctions::CopyBlockList(load.blockList, step.blockList);
    FreshTops(load);
}

::testing::AssertionResult Sound(const TBlockListFunctions& lst) {
    const T3DBaseSpace space(kL, kW, kH, 0, 0, 0);
    for (size_t i = 0; i < lst.blockList.size(); ++i) {
        const TBlockData& b = *lst.blockList[i];
        if (!space.FullyContains(b)) return ::testing::AssertionFailure() << "block " << i << " outside";
        if (!lst.SupportedOk2(b, 0, 0))
            return ::testing::AssertionFailure() << "block " << i << " unsupported";
        for (size_t j = i + 1; j < lst.blockList.size(); ++j)
            if (b.Overlaps3DSpace(*lst.blockList[j]))
                return ::testing::AssertionFailure() << "blocks " << i << " and " << j << " overlap";
    }
    return ::testing::AssertionSuccess();
}

// Two layers of four blocks of 2 x 1 units of 250 x 380 x 200 with gaps between them, five blocks
// of product A and three of B.
class AdapterSteps : public ::testing::Test {
protected:
    AdapterSteps() {
        Settings(load);
        const char* ids = "BABAAABA";
        int k = 0;
        for (int layer = 0; layer < 2; ++layer)
            for (double back : {0.0, 550.0})
                for (double left : {0.0, 400.0}) {
                    TBlockData& b = AddBlock(load, back, left, 200.0 * layer, 500, 380, 200);
                    b.numdeep = 2;
                    b.unitlength = 250;
                    b.layerix = layer;
                    b.id = std::string(1, ids[k++]);
                }
    }
    TBlockMoveFunctions load;  // stands in for the engine's load
};

TEST_F(AdapterSteps, RunOnAHandBuiltLoad) {
    ASSERT_TRUE(Sound(load));
    {
        TBlockMoveFunctions step;
        BlockIn(step, load);
        step.CompactBlocks(false, false, true);
        BlockOut(load, step);
        EXPECT_TRUE(Sound(load));
        EXPECT_LT(load.blockList[1]->left(), 400);  // the gaps are closed
    }
    {
        tRobotFunctions step;
        BlockIn(step, load);
        EXPECT_TRUE(step.SequenceOneRobotOk(-1));
        for (const auto& b : step.blockList) EXPECT_TRUE(step.RobotSeqStillOk(*b, 0, 0));
        BlockOut(load, step);
    }
    {
        TBlockMoveFunctions step;
        BlockIn(step, load);
        EXPECT_GT(step.SwapBlocksByFrequency(), 0);
        BlockOut(load, step);
        EXPECT_TRUE(Sound(load));
        for (const auto& a : load.blockList)
            for (const auto& b : load.blockList)
                if (a->id == "A" && b->id == "B") {
                    EXPECT_LE(a->bottom(), b->bottom());
                }
    }
    T3DBaseSpace container(kL, kW, kH, 0, 0, 0);
    {
        tLayersFunctions step(container);
        BlockIn(step, load);
        step.SpreadTheLayer(1, false);
        BlockOut(load, step);
        EXPECT_TRUE(Sound(load));
        double opened = 0;
        for (const auto& b : load.blockList) opened += b->TotalLengthSpread() + b->TotalWidthSpread();
        EXPECT_GT(opened, 0);
        for (TSide side : {siBack, siRight, siFront, siLeft}) {
            tLayersFunctions improve(container);
            BlockIn(improve, load);
            improve.ImproveLayer(1, side);
            BlockOut(load, improve);
            EXPECT_TRUE(Sound(load)) << int(side);
        }
    }
    {
        tLayersFunctions step(container);
        BlockIn(step, load);
        step.UnspreadTopBlocks();
        step.FindMirrorTowers();
        BlockOut(load, step);
        EXPECT_TRUE(Sound(load));
        for (const auto& b : load.blockList) EXPECT_EQ(b->length, 500);  // closed up again
    }
}

}  // namespace
}  // namespace trv
