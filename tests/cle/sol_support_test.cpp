/*
 * Checks single decisions of the search: time slices, stop requests, volume weighting, the
 * optional-box budget, compaction steps, fixed boxes and stable tiers. Apart from the static
 * ZoneTimeSlice, each is called directly on a SolModel instead of running a whole search. The
 * iteration counters, settings and best or current loads are therefore inputs, and a test has to
 * set them before the call that reads them. Expected values are mostly written as the arithmetic
 * that yields them, so a changed constant in the search shows up as a changed factor here.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "cle/sol_fixture.hpp"
#include "packing/package_creation.hpp"

namespace trv::cle {
namespace {

using test::SolModel;

TEST(SolSupport, ZoneTimeSlices) {
    struct SliceCase {
        const char* name;
        uint32_t limit, elapsed;
        int32_t Z, z;
        bool last, layers;
        uint32_t slice;
    };
    // Limit and elapsed are unsigned, so with the time used up a bare 20000 - 25000 would wrap to
    // a huge slice; 5000 is expected instead. The 6667 pins the rounding: cutting off 6666.67
    // would give 6666.
    const SliceCase cases[] = {
        {"second of three zones", 20000, 10000, 3, 1, false, false, 6667},
        {"layered pallet counts five zones", 20000, 10000, 3, 1, false, true, 4000},
        {"time used up", 20000, 25000, 3, 1, false, false, 5000},
        {"last zone takes the limit", 20000, 10000, 3, 2, true, false, 20000},
        {"generated zone past the count", 20000, 10000, 1, 2, false, false, 5000},
        {"no zones left to share", 20000, 10000, 1, 1, false, false, 20000},
    };
    for (const SliceCase& tc : cases)
        EXPECT_EQ(tSol::ZoneTimeSlice(tc.limit, tc.elapsed, tc.Z, tc.z, tc.last, tc.layers), tc.slice) << tc.name;
}

TEST(SolSupport, ZoneCountStopNeedsAPositiveLookahead) {
    // A lookahead of 0 cannot serve as a divisor and -1 is no usable count, so neither may request
    // a stop.
    for (const int32_t lookahead : {0, -1, 2}) {
        SolModel m;
        m.sol.optInfo->eachseqmustbefinished = true;
        m.sol.optInfo->maxseqlookahead = lookahead;
        // No zones: 0 is a multiple of any positive lookahead.
        EXPECT_EQ(m.sol.IterationStopRequested("iter"), lookahead > 0) << lookahead;
    }
    // Quitting has to stop the iteration without any sequence setting being made.
    SolModel m;
    m.sol.progress->quitting = true;
    EXPECT_TRUE(m.sol.IterationStopRequested("iter"));
}

TEST(SolSupport, AdaptVolumeWeightFollowsTheExpectedWeightFill) {
    struct WeightCase {
        double remWeightPerContainer;  // x the weight capacity of the needed containers
        double weight;
    };
    // The closer the remaining weight comes to filling the needed containers, the less volume
    // counts: 0.4 at full weight, 0.99 at half.
    const WeightCase cases[] = {{1.0, 0.4}, {0.98, 0.6}, {0.95, 0.9}, {0.5, 0.99}};
    for (const WeightCase& tc : cases) {
        SolModel m;
        m.sol.bestFillFraction = 0.5;
        // With an expected fill of 0.5, one container's worth of remaining volume is half its
        // usable volume, so twice that needs two containers.
        const double remVol = 2 * 0.5 * m.c->usableVolume;  // n = 2 containers
        m.sol.AdaptVolumeWeight(remVol, tc.remWeightPerContainer * 2 * m.c->weightCapacity);
        EXPECT_DOUBLE_EQ(m.sol.volumeWeight, tc.weight) << tc.remWeightPerContainer;
    }
    SolModel m;
    m.c->weightCapacity = 0;  // weight cannot decide
    m.sol.bestFillFraction = 0.5;
    m.sol.AdaptVolumeWeight(1e6, 1e6);
    EXPECT_DOUBLE_EQ(m.sol.volumeWeight, 1.0);
    // Only the best fill changes between the two calls, so the drop from 1.0 to 0.6 comes from it.
    // The second call must also replace the weight left by the first.
    m.sol.bestFillFraction = 0.2;
    m.sol.AdaptVolumeWeight(1e6, 1e6);
    EXPECT_DOUBLE_EQ(m.sol.volumeWeight, 0.6);
}

TEST(SolSupport, OptionalBudgetShrinksWithNonImprovingIterations) {
    SolModel m(100, 100, 100);
    m.Box(10, 10, 10, 5);
    tBoxInfo& opt = m.Box(10, 10, 10, 3);
    opt.optional = true;
    m.sol.bData->hasOptionalBoxes = true;
    m.Start();
    m.c->settings.maxnonimproveiters = 100;
    // best empty: f < 0.8, x = 1000 / 1e6 clamps to 0.05
    m.sol.zoneIter = 0;
    m.sol.lastImprovementIter = 0;
    // Only the five mandatory units count as required; the three optional ones do not. The first
    // budget is 50000 - 5000 = 45000.
    const double required = 5 * 1000.0;
    EXPECT_DOUBLE_EQ(m.sol.OptionalBudget(), std::max(0.0, -required + 0.05 * 1e6));
    // The allowance shrinks to 0.1 x 50000 = 5000, which the required 5000 uses up, so the budget
    // is 0 up to rounding.
    m.sol.zoneIter = 100;  // m non-improving iterations: 0.1 x r
    EXPECT_NEAR(m.sol.OptionalBudget(), std::max(0.0, -required + 0.1 * 0.05 * 1e6), 1e-6);
    // A limit of 0 leaves no range to measure the non-improving iterations against; the budget
    // must then be 0.
    m.c->settings.maxnonimproveiters = 0;
    EXPECT_DOUBLE_EQ(m.sol.OptionalBudget(), 0.0);
}

TEST(SolSupport, FirstCompactionStepAtIterationTwentyThenThreeApart) {
    SolModel m(100, 100, 100);
    tBoxInfo& b = m.Box(10, 10, 10, 4);
    m.Start();
    m.c->settings.maxnonimproveiters = 100;
    // A limit this large keeps the run time from bringing compaction forward, so the iteration
    // counts decide.
    m.c->settings.maxruntime = 999999000;
    SolModel::Target(*m.sol.best, b, 4);
    for (int32_t i = 0; i < 4; ++i) SolModel::Place(*m.sol.best, b, T3DCoord{10.0 * i, 0, 0});
    m.sol.best->allIn = true;
    m.sol.best->ComputeUsedExtents();
    m.sol.cur->nothingPlaced = false;
    // The 101 in the expectation below is this iteration plus the limit of 100.
    m.sol.lastImprovementIter = 1;
    m.sol.lastAcceptIter = 1;
    int32_t first = -1;
    std::vector<int32_t> steps;
    // The loop counts in the member itself because CompactionStep takes the iteration from there.
    for (m.sol.zoneIter = 1; m.sol.zoneIter <= 30; ++m.sol.zoneIter)
        if (m.sol.CompactionStep(1000)) steps.push_back(m.sol.zoneIter);
    ASSERT_FALSE(steps.empty());
    first = steps.front();
    EXPECT_EQ(first, 20);  // n = 101, n div 5 = 20
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_GE(steps[i] - steps[i - 1], 3);
    EXPECT_NEAR(m.sol.cur->space.length, 0.999 * 40, 1e-9);  // 39.2, then up by 1 % to the cap
}

TEST(SolSupport, CompactionWithoutIterationsSkipsTheTimeBound) {
    SolModel m(100, 100, 100);
    tBoxInfo& b = m.Box(10, 10, 10, 4);
    m.SetFeature(ftrFlexiZonesSeparated);
    m.Start();
    m.c->settings.maxruntime = 1000;  // the time bound would divide by the zone's iterations
    SolModel::Place(*m.sol.best, b, T3DCoord{0, 0, 0});
    m.sol.best->space.compacting = true;
    m.sol.best->ComputeUsedExtents();
    m.sol.zoneIter = 0;
    m.sol.lastImprovementIter = 0;
    m.sol.lastAcceptIter = 1;
    EXPECT_TRUE(m.sol.CompactionStep(0));
    // The single placed box gives a used length of 10, so the first step asks for 9.8.
    EXPECT_DOUBLE_EQ(m.sol.cur->space.length, 0.98 * 10);
}

TEST(SolSupport, FixedBoxesKeepSizeAndQuantityOverZonesAndRounds) {
    SolModel m(100, 100, 100);
    tBoxInfo& b = m.Box(10, 10, 10, 1);
    b.lengthPadding = 1;
    m.c->settings.unitlengthmargin = 2;
    for (int32_t i = 0; i < 2; ++i) {
        auto f = std::make_unique<tFixedboxInfo>();
        f->SetDims(10, 10, 10);
        f->box = &b;
        // The list owns the box from here on, so the test reads its length back through
        // fixedBoxes.
        m.sol.bData->fixedBoxes.push_back(std::move(f));
    }
    m.sol.bData->hasFixedBoxes = true;
    const int32_t units = m.sol.bData->totalUnits;
    ApplyUnitSpacing(*m.sol.bData, *m.c);
    m.sol.PrepareFixedBoxes();
    const double length = m.sol.bData->fixedBoxes[0]->length;
    EXPECT_DOUBLE_EQ(length, 10 + 2 + 2 + 1);  // spacing by the unit spacing, then once more with padding
    // Two fixed boxes of a type with quantity 1 raise it to 2, and the total by the one missing
    // unit.
    EXPECT_EQ(b.quantity, 2);
    EXPECT_EQ(m.sol.bData->totalUnits, units + 1);
    // Six more passes stand for two zones in three rounds. If each added its 5 again, the length
    // would grow from 15 to 45.
    for (int32_t round = 0; round < 3; ++round) {
        for (int32_t zone = 0; zone < 2; ++zone) {
            ApplyUnitSpacing(*m.sol.bData, *m.c);
            m.sol.PrepareFixedBoxes();
        }
    }
    EXPECT_DOUBLE_EQ(m.sol.bData->fixedBoxes[0]->length, length);
    EXPECT_EQ(b.quantity, 2);
    EXPECT_EQ(b.remaining, 2);
    EXPECT_EQ(m.sol.bData->totalUnits, units + 1);
}

TEST(SolSupport, StableTierHeightFromEvenTiers) {
    // First container, four containers needed: f = 0.6, so a previous zone above 0.6 x the height
    // ends the tiers.
    SolModel m(100, 100, 100, fixture::kPallet);
    tBoxInfo& b = m.Box(10, 10, 20, 4000);  // 4e6 volume: n = 4
    m.Start();
    SolModel::Target(*m.sol.cur, b, 4000);
    m.c->zones.emplace_back(T3DCoord{0, 0, 0}, 100.0, 100.0, 61.0);
    m.c->zones.emplace_back(T3DCoord{0, 0, 61}, 100.0, 100.0, 39.0);
    // Makes zones[0] the previous zone, whose height is compared with the limit of 60: 61 ends the
    // tiers, 59 allows one.
    m.sol.zoneIndex = 1;
    m.sol.PlanStableTier(-1);
    EXPECT_FALSE(m.sol.cur->space.zoneFlag1);
    EXPECT_DOUBLE_EQ(m.sol.cur->space.height, 100);
    m.c->zones[0].height = 59;  // below 0.6 x 100: a tier of the box height on top
    // Starts the second case from the container's full space rather than from what the first call
    // left.
    m.sol.cur->space.SetFromContainer(*m.c, false);
    m.sol.PlanStableTier(-1);
    EXPECT_TRUE(m.sol.cur->space.zoneFlag1);
    EXPECT_DOUBLE_EQ(m.sol.cur->space.initialHeight, 20);
    // The tier sits on the previous zone's height, 59 + 20 = 79; the second zone's own start is
    // still at 61 and does not count.
    EXPECT_DOUBLE_EQ(m.sol.cur->space.height, 59 + 20);
}

}  // namespace
}  // namespace trv::cle
