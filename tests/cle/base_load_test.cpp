// The base load: its measures, reset, copies between threads, zone-pair gaps and block log.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <stdexcept>

#include "cle/base_load.hpp"
#include "load_fixture.hpp"

namespace trv::cle {
namespace {

using test::LoadModel;

// The centre is the weighted mean of the block centres, less half the unit margin in length and
// width. A 100 x 50 x 40 block at the origin is centred at (50, 25, 20); margins of 2 and 1 bring
// that to 49 and 24.5, and the height takes no margin.
TEST(BaseLoad, CentreOfGravity) {
    LoadModel m;
    m.c->settings.unitlengthmargin = 2;
    m.c->settings.unitwidthmargin = 1;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box);
    m.AddBlock(box, cfg, T3DCoord{}).weight = 10;
    m.load->loadedWeight = 10;
    m.load->ComputeCentreOfGravity();
    EXPECT_DOUBLE_EQ(m.load->cogLength, 49);
    EXPECT_DOUBLE_EQ(m.load->cogWidth, 24.5);
    EXPECT_DOUBLE_EQ(m.load->cogHeight, 20);

    // A second block of three times the weight pulls the centre toward it.
    tBlockInfo& b = m.AddBlock(box, cfg, T3DCoord{300, 0, 0});
    b.weight = 30;
    // Setting a block's weight does not touch the load's total, so the two are kept in step by
    // hand.
    m.load->loadedWeight = 40;
    m.load->ComputeCentreOfGravity();
    // The moments 50 x 10 + 350 x 30 = 11000 over 40 give 275, and half the length margin brings
    // it to 274.
    EXPECT_DOUBLE_EQ(m.load->cogLength, (50 * 10 + 350 * 30) / 40.0 - 1);

    // The blocks still weigh 40 together, but a loaded weight of zero must give a centre of 0
    // instead of a division by zero.
    m.load->loadedWeight = 0;
    m.load->ComputeCentreOfGravity();
    EXPECT_EQ(m.load->cogLength, 0);
    EXPECT_EQ(m.load->cogHeight, 0);
}

// Either fraction, volume or weight, may reach the fill minimum, while the absolute minimums of
// volume and weight must hold besides. In the second case the volume gives only 10 / 100 = 0.1,
// but the weight gives 10000 / 20000 = 0.5. In the last one 0.49999996 still counts as 0.5.
TEST(BaseLoad, MinimumsReached) {
    struct Case {
        const char* what;
        double minFill, minVolume, minWeight;
        double volume, weight;  // loaded
        bool reached;
    } cases[] = {
        {"no minimums, empty load", 0, 0, 0, 0, 0, true},
        {"weight alone reaches the fill", 0.5, 0, 0, 10, 10000, true},
        {"fill reached, volume below its minimum", 0.5, 20, 0, 10, 10000, false},
        {"fill reached, weight below its minimum", 0.5, 0, 12000, 10, 10000, false},
        {"neither fraction reaches the fill", 0.6, 0, 0, 10, 10000, false},
        {"volume at the fill within the tolerance", 0.5, 0, 0, 50 - 4e-6, 0, true},
    };
    for (const auto& c : cases) {
        LoadModel m(10, 10, 1);  // 100 volume, 20000 weight
        m.c->minFillFraction = c.minFill;
        m.c->minVolumeToLoad = c.minVolume;
        m.c->minWeightToLoad = c.minWeight;
        m.load->loadedVolume = c.volume;
        m.load->loadedWeight = c.weight;
        EXPECT_EQ(m.load->MinimumsReached(), c.reached) << c.what;
    }
}

TEST(BaseLoad, FractionsOfZeroCapacitiesAreZero) {
    LoadModel m;
    m.load->loadedVolume = 500;
    m.load->loadedWeight = 50;
    EXPECT_DOUBLE_EQ(m.load->VolumePercentage(), 500 / (1000.0 * 240 * 260) * 100);
    EXPECT_DOUBLE_EQ(m.load->WeightFraction(), 50 / 20000.0);
    // The argument is the share of the volume fraction; the weight fraction gets the remainder,
    // here 0.75.
    EXPECT_DOUBLE_EQ(m.load->MixedFill(0.25), 0.25 * 500 / (1000.0 * 240 * 260) + 0.75 * 50 / 20000.0);

    m.c->volumeCapacity = 0;
    m.c->weightCapacity = 0;
    EXPECT_EQ(m.load->VolumeFraction(), 0);
    EXPECT_EQ(m.load->WeightPercentage(), 0);
    EXPECT_EQ(m.load->MixedFill(0.5), 0);
    // Goods are loaded, but with both capacities at zero both fractions count as 0, so even a
    // minimum of 0.1 is out of reach.
    m.c->minFillFraction = 0.1;
    EXPECT_FALSE(m.load->MinimumsReached());
    EXPECT_TRUE(std::isfinite(m.load->MixedFillFraction(0.3, 10, 10)));
}

// Zones 0 and 1 form a pair, 2 and 3 the next, and either index of a pair gives the same answer.
// The gap runs from the furthest front in the first zone to the nearest back in the second: 350 -
// 200 = 150.
TEST(BaseLoad, GapInZonePair) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box);
    m.AddBlock(box, cfg, T3DCoord{0, 0, 0}).zoneIndex = 0;
    m.AddBlock(box, cfg, T3DCoord{100, 0, 0}).zoneIndex = 0;    // zone 0 ends at 200
    m.AddBlock(box, cfg, T3DCoord{500, 0, 0}).zoneIndex = 1;    // zone 1 starts at 350
    m.AddBlock(box, cfg, T3DCoord{350, 60, 0}).zoneIndex = 1;
    m.AddBlock(box, cfg, T3DCoord{900, 0, 0}).zoneIndex = 2;    // the next pair
    EXPECT_DOUBLE_EQ(m.load->GapInZonePair(0, false), 150);
    EXPECT_DOUBLE_EQ(m.load->GapInZonePair(1, false), 150);
    // With the flag set the zones swap roles. Zone 1's furthest front is 500 + 100 = 600 and zone
    // 0 starts at 0, hence a negative gap.
    EXPECT_DOUBLE_EQ(m.load->GapInZonePair(0, true), 0 - 600);  // zone 0's start less zone 1's front
    // Zone 3 has no blocks, so its start stays at the 9999999 the search begins with, less zone
    // 2's front at 900 + 100.
    EXPECT_DOUBLE_EQ(m.load->GapInZonePair(2, false), 9999999 - 1000);
    // With both zones empty the end stays at 0 and the start at 9999999.
    EXPECT_DOUBLE_EQ(m.load->GapInZonePair(4, false), 9999999);
}

TEST(BaseLoad, ResetKeepsDropsAndCentre) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box);
    m.AddBlock(box, cfg, T3DCoord{});
    m.load->drops.Add(std::make_unique<TDrop>(T3DCoord{}, 1, 1, 1));
    m.load->ComputeCentreOfGravity();
    m.load->mixedSequences = true;
    m.load->sequenceComplete = true;
    m.load->usedLength = 100;
    m.load->cornerPattern = 3;
    // Nonzero values beforehand, so that the zeros checked below can only come from the reset.
    m.load->loadedCost = m.load->loadedQValue = m.load->effectiveVolume = 1;
    m.load->Reset();
    EXPECT_EQ(m.load->blocks.Count(), 0);
    EXPECT_EQ(m.load->numUnits, 0);
    EXPECT_EQ(m.load->loadedVolume + m.load->loadedWeight + m.load->loadedCost + m.load->loadedQValue +
                  m.load->effectiveVolume + m.load->usedLength,
              0);
    EXPECT_EQ(m.load->cornerPattern, 0);
    EXPECT_FALSE(m.load->sequenceComplete);
    EXPECT_TRUE(m.load->mixedSequences);
    EXPECT_EQ(m.load->drops.Count(), 1);
    // Computed before the reset from the block that is now gone: half of its length of 100.
    EXPECT_DOUBLE_EQ(m.load->cogLength, 50);
    // A block made after the reset is a fresh one, whatever the freed one held.
    EXPECT_EQ(m.load->blocks.SpareCount(), 1u);
    // The list has one spare, so this call must clear what the earlier use left in it. The top is
    // the bottom plus the height, 1 + 2.
    auto b = m.load->blocks.NewBlock(T3DCoord{1, 1, 1}, 2, 2, 2);
    EXPECT_EQ(b->box, nullptr);
    EXPECT_EQ(b->zoneSlot, -1);
    EXPECT_DOUBLE_EQ(b->topHeight, 3);
}

TEST(BaseLoad, LogAllBlocks) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box, 12.5);
    tBlockInfo& low = m.AddBlock(box, cfg, T3DCoord{10, 20, 0});
    low.layer = 1;
    low.batch = 2;
    m.AddBlock(box, cfg, T3DCoord{10, 20, 40});
    m.load->LogAllBlocks("end", true, 0);
    EXPECT_TRUE(m.trace->lines.empty());  // logging off: nothing, not even the header

    m.load->runSettings.logging = true;
    m.load->LogAllBlocks("end", true, 0);
    ASSERT_EQ(m.trace->lines.size(), 3u);
    EXPECT_EQ(m.trace->lines[0], "==== all blocks 2 -- # = 2 + ==== end");
    EXPECT_EQ(m.trace->lines[1], "bl 0 - 12.50 - 10.00 20.00 0.00 | 100.00 50.00 40.00 | lay 1 bat 2 P0");
    m.trace->lines.clear();
    // The last argument is the lowest bottom height still logged, bound included: the block at 40
    // stays and the one at 0 drops out. The remaining block keeps its list index 1, and without
    // the flag its sizes are left out.
    m.load->LogAllBlocks("top", false, 40);
    ASSERT_EQ(m.trace->lines.size(), 2u);
    EXPECT_EQ(m.trace->lines[1], "bl 1 - 10.00 20.00 40.00 | lyr 0 bat 0 P0");
    m.trace->lines.clear();
    m.load->LogAllBlocks("none", false, 40.001);
    EXPECT_EQ(m.trace->lines.size(), 1u);  // the header only

    m.load->runSettings.logging = false;
    // The second argument writes the line even with logging off; the next call, without it, adds
    // nothing.
    m.load->Log("forced", true);
    m.load->Log("quiet");
    EXPECT_EQ(m.trace->lines.back(), "forced");
    EXPECT_EQ(m.trace->lines.size(), 2u);
}

// Two threads' box data with the same box types: a copy into the other thread's data points at
// that data's boxes and configurations only.
struct TwoThreads {
    LoadModel a;
    LoadModel b;
    tBoxInfo* boxA = nullptr;
    tBoxInfo* boxB = nullptr;

    // Both sides get the same two box types in the same order, the used one at index 1, each with
    // an upright and a turned configuration of its own. The source's first block uses configs[1]
    // and its second configs[0], so a copy that matched configurations by block order would show.
    TwoThreads() {
        for (LoadModel* m : {&a, &b}) {
            m->AddBox(10, 10, 10);
            tBoxInfo& box = m->AddBox(100, 50, 40);
            m->AddConfig(box);
            m->AddConfig(box, 10, 2).SetDims(50, 100, 40);
        }
        boxA = a.bd.boxes[1].get();
        boxB = b.bd.boxes[1].get();
        tBlockInfo& x = a.AddBlock(*boxA, *boxA->configs[1], T3DCoord{}, 2, 1, 1);
        // Values other than the defaults, so that the tests can tell a copied field from a fresh
        // one.
        x.conveyorseq = 5;
        x.zoneSlot = 3;
        a.AddBlock(*boxA, *boxA->configs[0], T3DCoord{200, 0, 0});
    }
};

// The target's existing blocks are overwritten in place and surplus ones become spares. Without
// box data the copy keeps the source's box pointers; with it, box and configuration are looked up
// in the data given.
TEST(BaseLoad, CopyBlockListWithinAndAcrossThreads) {
    TwoThreads t;
    tBlockList copy;
    copy.Add(std::make_unique<tBlockInfo>(T3DCoord{}, 1, 1, 1));
    copy.Add(std::make_unique<tBlockInfo>(T3DCoord{}, 1, 1, 1));
    copy.Add(std::make_unique<tBlockInfo>(T3DCoord{}, 1, 1, 1));
    // A leftover of the target's earlier use, which the copy must clear.
    copy[0]->percentPaired = true;
    tBlockInfo* reused = copy[0];
    tBaseLoad::CopyBlockList(copy, t.a.load->blocks, nullptr);
    ASSERT_EQ(copy.Count(), 2);
    EXPECT_EQ(copy[0], reused);
    EXPECT_NE(copy[0], t.a.load->blocks[0]);
    EXPECT_EQ(copy[0]->box, t.boxA);
    // Two turned units of 50 behind each other.
    EXPECT_DOUBLE_EQ(copy[0]->length, 100);
    EXPECT_EQ(copy[0]->NumUnits(), 2);
    EXPECT_EQ(copy[0]->conveyorseq, 0);  // as a new block: not copied
    EXPECT_FALSE(copy[0]->percentPaired);
    EXPECT_EQ(copy[0]->zoneSlot, -1);
    EXPECT_EQ(copy.SpareCount(), 1u);  // the third block is kept for the next copy

    tBaseLoad::CopyBlockList(t.b.load->blocks, t.a.load->blocks, &t.b.bd);
    ASSERT_EQ(t.b.load->blocks.Count(), 2);
    EXPECT_EQ(t.b.load->blocks[0]->box, t.boxB);
    EXPECT_EQ(t.b.load->blocks[0]->config, t.boxB->configs[1].get());
    EXPECT_EQ(t.b.load->blocks[1]->config, t.boxB->configs[0].get());

    // A part of a complex product in its box's base configuration takes the other box's base.
    t.a.AddBlock(*t.boxA, t.boxA->baseConfig, T3DCoord{400, 0, 0});
    tBaseLoad::CopyBlockList(t.b.load->blocks, t.a.load->blocks, &t.b.bd);
    // The base configuration is a member of the box and not an entry of configs, so it needs a
    // match of its own.
    EXPECT_EQ(t.b.load->blocks[2]->config, &t.boxB->baseConfig);
}

TEST(BaseLoad, CopyBlockListRefusesToLeaveForeignReferences) {
    {
        TwoThreads t;
        t.b.bd.boxes.pop_back();  // the other thread lacks the box type
        EXPECT_THROW(tBaseLoad::CopyBlockList(t.b.load->blocks, t.a.load->blocks, &t.b.bd), std::logic_error);
        // A failed copy leaves the target empty, with no block pointing at the other thread's
        // data.
        EXPECT_EQ(t.b.load->blocks.Count(), 0);
    }
    {
        TwoThreads t;
        // The source's first block uses the turned 50 x 100 x 40 configuration; at 60 x 100 x 40
        // its counterpart no longer matches, although the box type itself is found.
        t.boxB->configs[1]->SetDims(60, 100, 40);  // no configuration equivalent to the turned one
        EXPECT_THROW(tBaseLoad::CopyBlockList(t.b.load->blocks, t.a.load->blocks, &t.b.bd), std::logic_error);
        EXPECT_EQ(t.b.load->blocks.Count(), 0);
    }
}

// The target takes the source's count and order, growing from one drop to three and shrinking to
// none for an empty source. Box pointers are taken over unchanged, as no box data is passed to
// translate them.
TEST(BaseLoad, CopyDropList) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(10, 10, 10);
    TObjList<TDrop> src;
    for (int i = 0; i < 3; ++i) {
        auto d = std::make_unique<TDrop>(T3DCoord{double(i), 0, 0}, 5, 6, 7);
        d->box = &box;
        d->score = i;
        src.Add(std::move(d));
    }
    TObjList<TDrop> dst;
    dst.Add(std::make_unique<TDrop>(T3DCoord{}, 1, 1, 1));
    tBaseLoad::CopyDropList(dst, src);
    ASSERT_EQ(dst.Count(), 3);
    EXPECT_DOUBLE_EQ(dst[2]->crd.lcoord, 2);
    EXPECT_DOUBLE_EQ(dst[2]->score, 2);
    EXPECT_EQ(dst[1]->box, &box);
    tBaseLoad::CopyDropList(dst, TObjList<TDrop>());
    EXPECT_EQ(dst.Count(), 0);
}

}  // namespace
}  // namespace trv::cle
