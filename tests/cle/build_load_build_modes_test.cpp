// Build's sequence limits, drop mode, fixed boxes and the shared best fill, on the 20-ft job.
#include <gtest/gtest.h>

#include <memory>

#include "cle/build_load.hpp"
#include "engine/thread_func.hpp"
#include "fill_driver.hpp"
#include "foundation/features.hpp"

namespace trv::cle::test {
namespace {

// The mixed job with its box types in sequences 3, 1 and 2 (list order), packages made again.
struct tSequencedJob : drive::tFillJob {
    tSequencedJob() {
        const int32_t seq[] = {3, 1, 2};
        for (std::size_t i = 0; i < bd.boxes.size(); ++i) bd.boxes[i]->sequence = seq[i];
        Start();
    }
};

TEST(BuildModes, AGivenSequenceLoadsOnlyUpToIt) {
    struct tCase {
        int32_t value;
        int32_t maxSequence;  // -1: nothing placed
    };
    for (const tCase c : {tCase{0, -1}, tCase{1, 1}, tCase{2, 2}}) {
        SCOPED_TRACE(c.value);
        tSequencedJob job;
        job.options.eachseqmustbefinished = false;
        job.load->Build(c.value);
        const tBuildLoad& b = *job.load;
        if (c.maxSequence < 0) {
            EXPECT_EQ(b.blocks.Count(), 0);
            continue;
        }
        EXPECT_GT(b.blocks.Count(), 0);
        for (const auto& x : b.blocks) EXPECT_LE(x->box->sequence, c.maxSequence);
    }
}

TEST(BuildModes, SequencesLoadInOrderWithoutLookahead) {
    tSequencedJob job;
    job.load->Build(-1);
    const tBuildLoad& b = *job.load;
    // Every box fits: all three sequences are loaded, the lower ones first.
    EXPECT_EQ(b.numUnits, 162);
    int32_t highest = 0;
    for (const auto& x : b.blocks) {
        EXPECT_GE(x->box->sequence, highest);
        highest = std::max(highest, x->box->sequence);
    }
}

TEST(BuildModes, DropModeRecordsDropsAndPlacesNothing) {
    for (bool fromRight : {false, true}) {
        SCOPED_TRACE(fromRight ? "from the right" : "from the left");
        drive::tFillJob job;
        job.options.isDEWNA = true;
        job.load->space.fromRight = fromRight;
        job.load->Build(-1);
        const tBuildLoad& b = *job.load;
        EXPECT_EQ(b.blocks.Count(), 0);
        ASSERT_GT(b.drops.Count(), 0);
        for (const auto& d : b.drops) {
            EXPECT_EQ(d->startside, fromRight ? 3 : 1);
            EXPECT_TRUE(TolLessEqual(d->crd.wcoord + d->width, job.c->width));
            EXPECT_GE(d->crd.wcoord, -1e-5);
            EXPECT_EQ(d->box->sequence, b.currentSequence);
        }
    }
}

TEST(BuildModes, FixedBoxesGoFirstAtTheirOwnCorner) {
    drive::tFillJob job;
    job.options.isDEWNA = true;
    const tPackageInfo* unit = job.SingleUnit(0);
    ASSERT_NE(unit, nullptr);
    auto fb = std::make_unique<tFixedboxInfo>();
    fb->box = unit->box;
    fb->crd = T3DCoord{200, 0, 0};  // no spot stands there yet
    fb->SetDims(unit->length, unit->width, unit->height);
    job.bd.fixedBoxes.push_back(std::move(fb));
    job.load->Build(-1);
    const tBuildLoad& b = *job.load;
    ASSERT_EQ(b.blocks.Count(), 1);
    EXPECT_FALSE(CoordsDiffer(b.blocks[0]->crd, T3DCoord{200, 0, 0}));
    EXPECT_TRUE(b.blocks[0]->fixed);
    EXPECT_EQ(b.savedLastBlock, 0);
    EXPECT_EQ(b.savedWeightBlock, 0);
    // Spots opened around it: one at its front.
    bool front = false;
    for (const auto& s : b.spots) front = front || (TolEqual(s->back(), 200 + unit->length) && TolEqual(s->bottom(), 0));
    EXPECT_TRUE(front);
}

// In an ordinary container (no layers, no drops) the first zone's build places a fixed box at its
// corner, once however often the load is built, and never outside the container.
TEST(BuildModes, FixedBoxesHeldInTheFirstZoneOnceAndOnlyInsideTheContainer) {
    struct TCase {
        double lcoord;  // corner along the length
        int32_t fixedBlocks;
    };
    for (const TCase& c : {TCase{200, 1}, TCase{1e6, 0}}) {
        SCOPED_TRACE(c.lcoord);
        drive::tFillJob job;
        const tPackageInfo* unit = job.SingleUnit(0);
        ASSERT_NE(unit, nullptr);
        auto fb = std::make_unique<tFixedboxInfo>();
        fb->box = unit->box;
        fb->crd = T3DCoord{c.lcoord, 0, 0};
        fb->SetDims(unit->length, unit->width, unit->height);
        job.bd.fixedBoxes.push_back(std::move(fb));
        ASSERT_EQ(job.load->zoneIndex, 0);
        for (int build = 0; build < 2; ++build) {
            job.load->Build(-1);
            int32_t fixed = 0;
            for (const auto& b : job.load->blocks) {
                if (!b->fixed) continue;
                ++fixed;
                EXPECT_FALSE(CoordsDiffer(b->crd, T3DCoord{c.lcoord, 0, 0}));
            }
            EXPECT_EQ(fixed, c.fixedBlocks) << "build " << build;
        }
    }
}

TEST(BuildModes, AnAllLoadedReportOfAnotherThreadStopsTheBuild) {
    for (bool allIn : {false, true}) {
        SCOPED_TRACE(allIn);
        drive::tFillJob job;
        TThreadFunc shared;
        shared.SetFillVolume(5.0, 100, allIn);
        job.options.featureset.Include(ftrSelvorn);
        job.load->callback = [&shared](double& v, double& h, bool& a) { shared.GetFillVolume(v, h, a); };
        job.load->Build(-1);
        EXPECT_EQ(job.load->blocks.Count() == 0, allIn);
    }
}

}  // namespace
}  // namespace trv::cle::test
