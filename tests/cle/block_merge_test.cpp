// Splitting blocks into pre-built stacks, exchanging box types, and merging along each axis.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <vector>

#include "cle/base_load.hpp"
#include "foundation/stop_poll.hpp"
#include "load_fixture.hpp"

namespace trv::cle {
namespace {

using test::LoadModel;

struct Placed {
    double back, left, bottom, length, width, height;
    int32_t nl, nw, nh;
    double weight;
};

std::vector<Placed> Snapshot(const tBaseLoad& load) {
    std::vector<Placed> v;
    for (const auto& b : load.blocks)
        v.push_back({b->back(), b->left(), b->bottom(), b->length, b->width, b->height, b->numdeep, b->numwide,
                     b->numhigh, b->weight});
    return v;
}

TEST(SplitBlocks, PreBuiltStacksOfTheStackQuantity) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box);
    cfg.stackQty = 3;
    tBlockInfo& b = m.AddBlock(box, cfg, T3DCoord{0, 0, 0}, 2, 1, 6);
    b.length = 210;  // 10 free between the two rows
    b.weight = 120;
    b.zoneSlot = 4;
    m.load->SplitBlocks(false, false, false);
    const auto v = Snapshot(*m.load);
    ASSERT_EQ(v.size(), 4u);
    const double expect[4][2] = {{0, 0}, {0, 120}, {110, 0}, {110, 120}};  // back, bottom
    for (int i = 0; i < 4; ++i) {
        EXPECT_DOUBLE_EQ(v[i].back, expect[i][0]) << i;
        EXPECT_DOUBLE_EQ(v[i].bottom, expect[i][1]) << i;
        EXPECT_DOUBLE_EQ(v[i].length, 100);
        EXPECT_DOUBLE_EQ(v[i].height, 120);
        EXPECT_EQ(v[i].nh, 3);
        EXPECT_EQ(v[i].nl * v[i].nw, 1);
        EXPECT_DOUBLE_EQ(v[i].weight, 30);
        EXPECT_EQ(m.Block(i).zoneSlot, -1);
    }
}

TEST(SplitBlocks, WhatIsLeftAlone) {
    {
        // Every block one unit: the list stays as it is.
        LoadModel m;
        tBoxInfo& box = m.AddBox(100, 50, 40);
        tConfigInfo& cfg = m.AddConfig(box);
        m.AddBlock(box, cfg, T3DCoord{}).length = 120;
        m.AddBlock(box, cfg, T3DCoord{200, 0, 0});
        m.SetFeature(ftrVantric);
        m.load->SplitBlocks(false, false, false);
        EXPECT_EQ(m.load->blocks.Count(), 2);
        EXPECT_DOUBLE_EQ(m.Block(0).length, 120);
    }
    {
        // Within the stack quantity nothing splits; under ftrVantric every unit goes alone.
        LoadModel m;
        tBoxInfo& box = m.AddBox(100, 50, 40);
        tConfigInfo& cfg = m.AddConfig(box);
        cfg.stackQty = 3;
        m.AddBlock(box, cfg, T3DCoord{}, 1, 1, 2);
        m.AddBlock(box, cfg, T3DCoord{200, 0, 0});
        m.load->SplitBlocks(false, false, false);
        EXPECT_EQ(m.load->blocks.Count(), 2);
        m.SetFeature(ftrVantric);
        m.load->SplitBlocks(false, false, false);
        const auto v = Snapshot(*m.load);
        ASSERT_EQ(v.size(), 3u);
        EXPECT_DOUBLE_EQ(v[0].bottom, 0);
        EXPECT_DOUBLE_EQ(v[1].bottom, 40);
        EXPECT_EQ(v[1].nh, 1);
        EXPECT_DOUBLE_EQ(v[1].weight, 10);
    }
    {
        // A filter skips boxes without the property.
        LoadModel m;
        tBoxInfo& plain = m.AddBox(100, 50, 40);
        tBoxInfo& flat = m.AddBox(100, 50, 40);
        flat.noOverhangOnTop = true;
        m.AddBlock(plain, m.AddConfig(plain), T3DCoord{}, 1, 1, 2);
        m.AddBlock(flat, m.AddConfig(flat), T3DCoord{0, 100, 0}, 1, 1, 2);
        m.load->SplitBlocks(true, false, false);
        EXPECT_EQ(m.load->blocks.Count(), 3);
        EXPECT_EQ(m.Block(0).numhigh, 2);
    }
}

TEST(SplitBlocks, NestedUnitsStepByTheNestingStep) {
    LoadModel m;
    tBoxInfo& cup = m.AddBox(30, 30, 20);
    cup.hasStackHeight = true;
    cup.stackHeight = 5;
    tConfigInfo& cfg = m.AddConfig(cup, 1);
    cfg.stackQty = 2;
    tBlockInfo& b = m.AddBlock(cup, cfg, T3DCoord{}, 1, 1, 4);
    b.height = 35;
    m.load->SplitBlocks(false, false, false);
    ASSERT_EQ(m.load->blocks.Count(), 2);
    EXPECT_FALSE(m.Block(0).nested);
    EXPECT_DOUBLE_EQ(m.Block(1).bottom(), 10);
    EXPECT_TRUE(m.Block(1).nested);
}

// This engine compares the nesting step with the unit height within the tolerance: a step short of
// the height by less than 1e-5 is no nesting.
TEST(SplitBlocks, AStepWithinTheToleranceOfTheHeightDoesNotNest) {
    LoadModel m;
    tBoxInfo& cup = m.AddBox(30, 30, 20);
    cup.hasStackHeight = true;
    cup.stackHeight = 20 - 1e-6;
    tConfigInfo& cfg = m.AddConfig(cup, 1);
    cfg.stackQty = 2;
    m.AddBlock(cup, cfg, T3DCoord{}, 1, 1, 4);
    m.load->SplitBlocks(false, false, false);
    ASSERT_EQ(m.load->blocks.Count(), 2);
    EXPECT_FALSE(m.Block(1).nested);
}

// A sofa turned by an odd rotation lies across: its units are split with length and width exchanged.
TEST(SplitBlocks, ShapedBlocksTurnTheirUnits) {
    LoadModel m;
    tBoxInfo& sofa = m.AddBox(100, 50, 40, ptSofa);
    tConfigInfo& cfg = m.AddConfig(sofa);
    tBlockInfo& b = m.AddBlock(sofa, cfg, T3DCoord{}, 1, 2, 1);
    b.rotation = 1;
    b.length = 50;
    b.width = 200;
    m.load->SplitBlocks(false, false, false);
    const auto v = Snapshot(*m.load);
    ASSERT_EQ(v.size(), 2u);
    EXPECT_DOUBLE_EQ(v[1].left, 100);
    EXPECT_DOUBLE_EQ(v[1].length, 50);
    EXPECT_DOUBLE_EQ(v[1].width, 100);
}

// Two blocks side by side; which of them merge along the width or the length.
TEST(SwapAndMergeBlocks, GapsItemsAndRolls) {
    struct Case {
        const char* what;
        uint8_t axis;
        double gap;
        int32_t numItems;
        TProdType type;
        bool vantric;
        int expectCount;
        double extent;  // merged width or length
    } cases[] = {
        {"width, touching", kAxisWidth, 0, 2, ptBox, false, 1, 100},
        {"width, gap of one item", kAxisWidth, 0.5, 1, ptBox, false, 1, 100.5},
        {"width, gap of several items", kAxisWidth, 0.5, 2, ptBox, false, 2, 50},
        {"width, gap of rolls", kAxisWidth, 0.5, 1, ptRoll, false, 2, 50},
        {"width, touching rolls", kAxisWidth, 0, 1, ptRoll, false, 1, 100},
        {"width, gap beyond the smallest width", kAxisWidth, 9.95, 1, ptBox, false, 2, 50},
        {"length, gap of one item", kAxisLength, 0.5, 1, ptBox, false, 1, 200.5},
        {"length, gap under ftrVantric", kAxisLength, 0.5, 1, ptBox, true, 2, 100},
        {"length, touching under ftrVantric", kAxisLength, 0, 1, ptBox, true, 1, 200},
        {"length, touching rolls never", kAxisLength, 0, 1, ptRoll, false, 2, 100},
    };
    for (const auto& c : cases) {
        LoadModel m;
        if (c.vantric) m.SetFeature(ftrVantric);
        tBoxInfo& box = m.AddBox(100, 50, 40, c.type);
        box.numItems = c.numItems;
        tConfigInfo& cfg = m.AddConfig(box);
        m.AddBlock(box, cfg, T3DCoord{});
        const T3DCoord next = c.axis == kAxisWidth ? T3DCoord{0, 50 + c.gap, 0} : T3DCoord{100 + c.gap, 0, 0};
        m.AddBlock(box, cfg, next);
        m.load->SwapAndMergeBlocks(c.axis, kUnlimitedValue);
        ASSERT_EQ(m.load->blocks.Count(), c.expectCount) << c.what;
        const tBlockInfo& first = m.Block(0);
        EXPECT_DOUBLE_EQ(c.axis == kAxisWidth ? first.width : first.length, c.extent) << c.what;
        if (c.expectCount == 1) {
            EXPECT_DOUBLE_EQ(first.weight, 20) << c.what;
        }
    }
}

// Three single units in a row along the length, the second at secondAt, the third at thirdAt. A
// merged block spaces its units evenly: a merge across a gap keeps every unit in place only when the
// gap is the spacing its units already have.
TEST(SwapAndMergeBlocks, AMergeAcrossAGapKeepsEveryUnitInPlace) {
    struct Case {
        const char* what;
        double secondAt, thirdAt;
        int expectCount;
    } cases[] = {
        {"touching", 100, 200, 1},
        {"evenly apart", 100.5, 201, 1},
        {"touching, then a gap", 100, 200.5, 2},
        {"a gap, then touching", 100.5, 200.5, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        LoadModel m;
        tBoxInfo& box = m.AddBox(100, 50, 40);
        tConfigInfo& cfg = m.AddConfig(box);
        for (const double at : {0.0, c.secondAt, c.thirdAt}) m.AddBlock(box, cfg, T3DCoord{at, 0, 0});
        m.load->SwapAndMergeBlocks(kAxisLength, kUnlimitedValue);
        EXPECT_EQ(m.load->blocks.Count(), c.expectCount);
        // Wherever a block stands, its units stand evenly where they stood.
        for (const auto& b : m.load->blocks) {
            const double pitch = b->numdeep > 1 ? (b->length - 100) / (b->numdeep - 1) : 100;
            for (int32_t i = 0; i < b->numdeep; ++i) {
                const double unit = b->back() + i * pitch;
                const auto at = [unit](double x) { return std::fabs(unit - x) < 1e-9; };
                EXPECT_TRUE(at(0) || at(c.secondAt) || at(c.thirdAt)) << unit;
            }
        }
    }
}

TEST(MergeAlongAxis, HeightUpToTheMaximum) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box);
    m.AddBlock(box, cfg, T3DCoord{0, 0, 40});
    m.AddBlock(box, cfg, T3DCoord{});
    m.load->MergeAlongAxis(kAxisHeight, 79.9);
    EXPECT_EQ(m.load->blocks.Count(), 2);
    m.load->layerMode = true;
    m.load->MergeAlongAxis(kAxisHeight, 80);
    EXPECT_EQ(m.load->blocks.Count(), 2);
    m.load->layerMode = false;
    m.load->MergeAlongAxis(kAxisHeight, 80);
    ASSERT_EQ(m.load->blocks.Count(), 1);
    EXPECT_DOUBLE_EQ(m.Block(0).height, 80);
    EXPECT_DOUBLE_EQ(m.Block(0).bottom(), 0);
    EXPECT_EQ(m.Block(0).numhigh, 2);
}

// A row of two along the length and a stack of two in height, with the longest block in plans
// set to 70: which step the limit reaches.
TEST(MergeBlocks, WhichStepTheLimitReaches) {
    struct Case {
        uint8_t firstAxis;
        bool limitLast;
        int32_t rowBlocks, stackBlocks;
    } cases[] = {
        {kAxisLength, true, 1, 2},   // only the height step is limited
        {kAxisLength, false, 1, 1},
        {kAxisWidth, true, 2, 1},    // only the final length step is limited
        {kAxisWidth, false, 1, 1},
    };
    for (const auto& c : cases) {
        LoadModel m;
        m.c->settings.maxblocklengthinloadplans = 70;
        tBoxInfo& box = m.AddBox(100, 50, 40);
        tConfigInfo& cfg = m.AddConfig(box);
        m.AddBlock(box, cfg, T3DCoord{0, 0, 0});
        m.AddBlock(box, cfg, T3DCoord{100, 0, 0});
        m.AddBlock(box, cfg, T3DCoord{0, 100, 0});
        m.AddBlock(box, cfg, T3DCoord{0, 100, 40});
        m.load->MergeBlocks(c.firstAxis, c.limitLast);
        int32_t row = 0, stack = 0;
        for (const auto& b : m.load->blocks) (b->left() < 50 ? row : stack)++;
        EXPECT_EQ(row, c.rowBlocks) << int(c.firstAxis) << c.limitLast;
        EXPECT_EQ(stack, c.stackBlocks) << int(c.firstAxis) << c.limitLast;
    }
}

// Two box types of equal size: the exchange puts the box listed first at the block met first.
// ftrJZN exchanges in the list's own order; ftrZuberai sorts across groups.
TEST(SwapAndMergeBlocks, ExchangeOrderAndFeatureSwitches) {
    for (const bool jzn : {false, true}) {
        LoadModel m;
        if (jzn) m.SetFeature(ftrJZN);
        tBoxInfo& first = m.AddBox(100, 50, 40);
        tBoxInfo& second = m.AddBox(100, 50, 40);
        m.AddBlock(second, m.AddConfig(second), T3DCoord{100, 0, 0});
        m.AddBlock(first, m.AddConfig(first), T3DCoord{0, 0, 0});
        m.Block(0).weight = 7;  // the weights of the blocks' own units
        m.Block(1).weight = 3;
        m.load->SwapAndMergeBlocks(kAxisWidth, kUnlimitedValue);
        ASSERT_EQ(m.load->blocks.Count(), 2);
        for (int32_t i = 0; i < 2; ++i) EXPECT_DOUBLE_EQ(m.Block(i).weight, m.Block(i).box == &first ? 3 : 7);
        EXPECT_DOUBLE_EQ(m.Block(0).back(), 0);
        EXPECT_EQ(m.Block(0).box, jzn ? &second : &first) << jzn;
        EXPECT_EQ(m.Block(0).config, m.Block(0).box->configs[0].get());
    }
    for (const bool zuberai : {false, true}) {
        LoadModel m;
        if (zuberai) m.SetFeature(ftrZuberai);
        tBoxInfo& g0 = m.AddBox(100, 50, 40);
        tBoxInfo& g1 = m.AddBox(100, 50, 40);
        g1.groupIndex = 1;
        m.AddBlock(g0, m.AddConfig(g0), T3DCoord{300, 0, 0});
        m.AddBlock(g1, m.AddConfig(g1), T3DCoord{0, 0, 0});
        m.load->SwapAndMergeBlocks(kAxisWidth, kUnlimitedValue);
        EXPECT_DOUBLE_EQ(m.Block(0).back(), zuberai ? 0 : 300) << zuberai;
    }
}

// Under centre-of-gravity margins no boxes are exchanged: the merges come after the finished load
// was positioned for its margins, and an exchange moves weight where nothing judges the centre
// again. The heavier unit far from the middle and the lighter one there (linked, turned
// configurations, which once traded places back and forth until the passes were cut) stay as they
// are, under length margins and under width margins alike.
TEST(SwapAndMergeBlocks, NoExchangeUnderMargins) {
    for (const bool across : {false, true}) {
        LoadModel m;
        (across ? m.c->cogWidthLimited : m.c->cogLengthLimited) = true;
        tBoxInfo& x = m.AddBox(100, 50, 40);
        tBoxInfo& y = m.AddBox(100, 50, 40);
        tConfigInfo& a = m.AddConfig(x, 3);
        tConfigInfo& a2 = m.AddConfig(x, 0.5, 2);
        a2.SetDims(50, 100, 40);
        tConfigInfo& b = m.AddConfig(y, 2);
        tConfigInfo& b2 = m.AddConfig(y, 1, 2);
        b2.SetDims(50, 100, 40);
        a.linkedConfig = &a2;
        a2.linkedConfig = &a;
        b.linkedConfig = &b2;
        b2.linkedConfig = &b;
        m.AddBlock(x, a, T3DCoord{0, 0, 0});    // far from the middle, heavier
        m.AddBlock(y, b2, T3DCoord{475, 0, 0});  // at the middle
        m.load->SwapAndMergeBlocks(kAxisWidth, kUnlimitedValue);
        EXPECT_EQ(m.trace->Count("SWAP AND MERGE LOOP"), 0) << across;
        ASSERT_EQ(m.load->blocks.Count(), 2);
        for (const auto& blk : m.load->blocks) {
            EXPECT_EQ(blk->config, TolEqual(blk->back(), 0) ? &a : &b2) << across;
            EXPECT_DOUBLE_EQ(blk->weight, TolEqual(blk->back(), 0) ? 3 : 1) << across;
        }
    }
}


// The merges and the loading-order sort poll the load's stop: a stop seen (the quit flag, or a
// deadline already over) merges nothing and keeps the order; an armed poll that never fires
// changes nothing.
TEST(MergeBlocks, AStopEndsMergingAndSortingAndNoStopChangesNothing) {
    const auto run = [](TStopPoll* stop) {
        LoadModel m;
        tBoxInfo& box = m.AddBox(100, 50, 40);
        tConfigInfo& cfg = m.AddConfig(box);
        // Listed front to back, so the sort has work; all four merge into one row of two stacks.
        m.AddBlock(box, cfg, T3DCoord{100, 0, 40});
        m.AddBlock(box, cfg, T3DCoord{100, 0, 0});
        m.AddBlock(box, cfg, T3DCoord{0, 0, 40});
        m.AddBlock(box, cfg, T3DCoord{0, 0, 0});
        m.load->stopPoll = stop;
        m.load->MergeBlocks(kAxisLength, false);
        return Snapshot(*m.load);
    };
    const std::vector<Placed> plain = run(nullptr);
    ASSERT_EQ(plain.size(), 1u);

    std::atomic<bool> quit{false};
    TStopPoll never(&quit, TStopPoll::kNoDeadline, 1);
    const std::vector<Placed> armed = run(&never);
    ASSERT_EQ(armed.size(), plain.size());
    EXPECT_EQ(armed[0].nl * armed[0].nh, plain[0].nl * plain[0].nh);
    EXPECT_FALSE(never.Seen());

    struct Case {
        bool quitSet;
        int64_t deadlineMs;
    };
    for (const Case c : {Case{true, TStopPoll::kNoDeadline}, Case{false, 0}}) {
        std::atomic<bool> flag{c.quitSet};
        TStopPoll stop(&flag, c.deadlineMs, 1);
        const std::vector<Placed> v = run(&stop);
        ASSERT_EQ(v.size(), 4u) << c.quitSet;
        EXPECT_DOUBLE_EQ(v[0].back, 100) << c.quitSet;  // the order as listed
        EXPECT_DOUBLE_EQ(v[0].bottom, 40) << c.quitSet;
        EXPECT_TRUE(stop.Seen());
        EXPECT_EQ(stop.TimedOut(), !c.quitSet);
    }
}

}  // namespace
}  // namespace trv::cle
