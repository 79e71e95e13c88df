/*
 * Tests how the search of one container is set up, bounded and cleaned up, first through small
 * decision functions and then through whole BuildContainer runs. The decision tests go through
 * tables of cases, and where they need a model they build a fresh one per case, so no setting
 * leaks from one case to the next. The whole runs need LoadedContainer to point to a live
 * TFinalLoad beforehand, and they are bounded by iteration counts so that timing can't change a
 * result. tPalletSearch wires such a run together: its trace gives the number of height passes,
 * and its fake thread hooks count and steer the exchange of fill volumes.
 */
#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/job_builder.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "mpe/final_load.hpp"
#include "mpe/sol.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"
#include "sol_fixture.hpp"

namespace trv::mpe {
namespace {

using test::MpeSolModel;

// The thread of a four-thread run that runs variant v.
void SetVariant(MpeSolModel& m, int v) {
    // 0xF sets four bits, one for each thread of the run, and the variant number is used directly
    // as the thread index, so v has to stay within 0 to 3.
    m.sol.Options->threadmask = 0xF;
    m.sol.Options->threadindex = static_cast<TThreadIx>(v);
}

// Each case starts from the same known values and compares them after PrepareThreadVariant.
// Settings a variant should leave alone are listed with their start value, so a change made under
// the wrong feature or variant fails too.
TEST(MpeSolContainer, ThreadVariantSettings) {
    struct Case {
        const char* name;
        std::vector<TFeature> features;
        int v;
        // An input, unlike the fields after it. Permission alone doesn't switch the second group
        // on: quarters v0 has it and still expects false, while marnovi v0 expects true.
        bool secondGroupAllowed;
        bool secondGroup, secondSpot;
        double minSupport;  // setting after; the kept factor is 0.8, the setting starts at 0.7
        // Only quarters v1 and v3 move to 0.12; the other cases keep the working value 0.05.
        double flexVariation;  // input 0.1, working value starts at 0.05
        // Halved to 20 only for yes-no layers with pruvel in variant 0; variant 3 with the same
        // features keeps 40.
        int32_t nonImprove;    // starts at 40
        bool layersOn;         // pallet and kept layer switches after
        bool layersFirst, specialLayers;
        // Separate from layersOn because the two differ: yes-no layers v0 clears the switches but
        // keeps the zone marks, while hzv v3 clears both.
        bool firstZoneLayer;   // the first zone's layer marks after
    };
    // Comes to 0.75. It is built on the kept factor 0.8; scaling the current setting 0.7 instead
    // would give 0.65625 and fail.
    const double kept = 0.9375 * 0.8;
    const Case cases[] = {
        {"marnovi v0", {ftrMarnovi}, 0, true, true, false, 0.7, 0.05, 40, true, false, false, true},
        {"marnovi v2", {ftrMarnovi}, 2, false, false, true, kept, 0.05, 40, true, false, false, true},
        // Nothing else under ftrMarnovi, even with the layer features.
        {"marnovi with yes-no layers", {ftrMarnovi, ftrYesNoLayers, ftrHZV}, 3, false, false, true, kept, 0.05, 40,
         true, false, false, true},
        {"quarters v0", {ftrQuarters}, 0, true, false, false, 0.7, 0.05, 40, true, false, false, true},
        {"quarters v1", {ftrQuarters}, 1, true, false, true, 0.7, 0.12, 40, true, false, false, true},
        {"quarters v2", {ftrQuarters}, 2, true, false, true, kept, 0.05, 40, true, false, false, true},
        {"quarters v3", {ftrQuarters}, 3, true, false, true, kept, 0.12, 40, true, false, false, true},
        {"yes-no layers v0", {ftrYesNoLayers}, 0, false, false, false, 0.7, 0.05, 40, false, false, false, true},
        {"yes-no layers v0 pruvel", {ftrYesNoLayers, ftrPruvel}, 0, false, false, false, 0.7, 0.05, 20, false, false,
         false, true},
        {"yes-no layers v1", {ftrYesNoLayers}, 1, false, false, false, 0.7, 0.05, 40, true, true, true, true},
        {"yes-no layers v3 pruvel", {ftrYesNoLayers, ftrPruvel}, 3, false, false, false, 0.7, 0.05, 40, true, true,
         true, true},
        {"hzv v2", {ftrHZV}, 2, false, false, false, 0.7, 0.05, 40, true, false, false, true},
        {"hzv v3", {ftrHZV}, 3, false, false, false, 0.7, 0.05, 40, false, false, false, false},
        {"plain v3", {}, 3, true, false, false, 0.7, 0.05, 40, true, false, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MpeSolModel m;
        for (TFeature f : k.features) m.SetFeature(f);
        SetVariant(m, k.v);
        m.sol.Options->secondgroupallowed = k.secondGroupAllowed;
        TContainerInfo& c = *m.c;
        // The kept or input value and the working value differ in each pair, 0.8 against 0.7 and
        // 0.1 against 0.05, so the result shows which one a variant started from.
        c.minSupportFactor = 0.8;
        c.settings.minsupportrequired = 0.7;
        c.inputFlexZoneVariation = 0.1;
        c.flexZoneVariation = 0.05;
        c.settings.maxnonimproveiters = 40;
        c.pallet.loadinlayers = c.pallet.mixedlayers = c.pallet.spreadblocks = c.pallet.fliplayers = true;
        c.pallet.fulllayersonly = true;
        c.pallet.minutilforlayers = 70;
        c.savedLayers = c.savedMixedLayers = true;
        // The checks below index zones[0], so one zone has to exist before the call.
        c.zones.emplace_back(T3DCoord{}, 120, 80, 160);
        c.zones[0].zoneFlag1 = c.zones[0].zoneFlag4 = true;

        m.sol.PrepareThreadVariant();

        EXPECT_EQ(m.sol.BuildOpts.SecondGroupSwitch, k.secondGroup);
        EXPECT_EQ(m.sol.BuildOpts.SecondSpotSwitch, k.secondSpot);
        EXPECT_DOUBLE_EQ(c.settings.minsupportrequired, k.minSupport);
        EXPECT_DOUBLE_EQ(c.flexZoneVariation, k.flexVariation);
        EXPECT_EQ(c.settings.maxnonimproveiters, k.nonImprove);
        // These seven switches have to move together; a variant that clears only some of them
        // fails here.
        for (bool on : {c.pallet.loadinlayers, c.pallet.mixedlayers, c.pallet.spreadblocks, c.pallet.fliplayers,
                        c.pallet.fulllayersonly, c.savedLayers, c.savedMixedLayers})
            EXPECT_EQ(on, k.layersOn);
        // The utilisation threshold goes with the switches: 70 stays when they are on, and 0 is
        // expected when they are cleared.
        EXPECT_DOUBLE_EQ(c.pallet.minutilforlayers, k.layersOn ? 70 : 0);
        EXPECT_EQ(m.sol.Options->HasPalletMode(pmLayersFirst), k.layersFirst);
        EXPECT_EQ(m.sol.Options->HasPalletMode(pmSpecialLayers), k.specialLayers);
        EXPECT_EQ(c.zones[0].zoneFlag1, k.firstZoneLayer);
        EXPECT_EQ(c.zones[0].zoneFlag4, k.firstZoneLayer);
    }
}

// Same features and variant as the table case that goes from 40 to 20. Integer halving of 1 would
// give 0, so a lower bound of 1 has to hold.
TEST(MpeSolContainer, HalvedIterationBudgetStaysPositive) {
    MpeSolModel m;
    m.SetFeature(ftrYesNoLayers);
    m.SetFeature(ftrPruvel);
    SetVariant(m, 0);
    m.c->settings.maxnonimproveiters = 1;
    m.sol.PrepareThreadVariant();
    EXPECT_EQ(m.c->settings.maxnonimproveiters, 1);
}

// The turn needs three things at once: the special layers mode, a length strictly below the width,
// and a variant other than 1. Each refused case breaks exactly one of them.
TEST(MpeSolContainer, ContainerTurnsOnlyForSpecialLayersOnANarrowPallet) {
    struct Case {
        const char* name;
        bool specialLayers;
        int v;
        double length, width;
        bool turned;
    };
    const Case cases[] = {
        {"narrow", true, 0, 80, 120, true},
        {"narrow, variant 2", true, 2, 80, 120, true},
        {"variant 1 keeps it", true, 1, 80, 120, false},
        {"square", true, 0, 100, 100, false},
        {"long", true, 0, 120, 80, false},
        {"no special layers", false, 0, 80, 120, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MpeSolModel m;
        SetVariant(m, k.v);
        if (k.specialLayers) m.sol.Options->palletmodes.Include(pmSpecialLayers);
        // The sizes go into the original dimensions only, so the decision has to be made from
        // those and not from the working length and width.
        m.c->origLength = k.length;
        m.c->origWidth = k.width;
        EXPECT_EQ(m.sol.ShouldTurnContainer(), k.turned);
    }
}

// The larger limit needs a remaining volume strictly above the cap: 240,000 against 239,999 gives
// 1.5 * 160 = 240. At or below the cap the limit is the nominal height plus one, 161.
TEST(MpeSolContainer, FlatTopLimitFollowsTheRemainingVolume) {
    // Pallet 120 x 80, nominal height 160; 10 boxes of 40 x 30 x 20 make 240,000.
    struct Case {
        const char* name;
        double cap;
        double limit;
    };
    const Case cases[] = {
        {"more than the cap", 239999, 1.5 * 160},
        {"exactly the cap", 240000, 161},
        {"below the cap", 500000, 161},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MpeSolModel m;
        m.Box(40, 30, 20, 10);
        m.c->cappedVolume = k.cap;
        m.c->pallet.maxLayerHeightCoordFactor = 1.5;
        // A pass may have lowered the working height; the limit reads the nominal one.
        m.c->height = 100;
        // SetFlatTopLimit writes its result into Candidate, so a load has to be there first.
        m.sol.Candidate = m.sol.NewZoneLoad();
        m.sol.SetFlatTopLimit();
        // Had the lowered height of 100 been used, the results would be 150 and 101 instead of 240
        // and 161.
        EXPECT_DOUBLE_EQ(m.sol.Candidate->HeightLimit, k.limit);
    }
}

// The table fits a factor of (steps - k) / 10 once k is above steps / 2 in integer division. With
// 20 steps, step 10 leaves 100 alone and step 11 gives 90; with 5 steps, step 2 changes nothing
// and step 3 gives 20.
TEST(MpeSolContainer, RobotStepScalesTheHeightFromTheMiddleStepOn) {
    struct Case {
        const char* name;
        int32_t steps;
        std::vector<int32_t> ks;  // applied one after the other to 100
        double height;
    };
    const Case cases[] = {
        {"before the middle", 20, {0, 1, 10}, 100},
        {"first scaled step", 20, {11}, 90},
        {"scaled again", 20, {11, 12}, 100 * 0.9 * 0.8},
        {"last step", 20, {19}, 10},
        {"hzv before the middle", 5, {2}, 100},
        {"hzv first scaled step", 5, {3}, 20},
        {"hzv scaled again", 5, {3, 4}, 100 * 0.2 * 0.1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        double h = 100;
        // Each result is the next input, so the factors multiply: 100 becomes 90 at step 11 and 72
        // at step 12, not 80.
        for (int32_t step : k.ks) h = tSol::RobotStepHeight(h, step, k.steps);
        EXPECT_DOUBLE_EQ(h, k.height);
    }
}

// The start is remaining / usable / 0.8 * height, raised to twice the largest configuration and
// then capped at the container height. With 0.1 of the volume it would be 20, which two
// configurations of 30 raise to 60. The cap comes last: two configurations of 100 would need 200,
// yet the result is 160.
TEST(MpeSolContainer, HeightSearchStartsFromTheRemainingVolume) {
    struct Case {
        const char* name;
        // With usable at 0 the volume share can't be computed, and twice the largest
        // configuration, 2 * 20 = 40, is expected.
        double remaining, usable, height, largest;
        double bottom;
    };
    const Case cases[] = {
        // 0.4 of the volume at 80 % fill needs half the height.
        {"half", 0.4 * 1000, 1000, 160, 20, 80},
        {"at least two configurations high", 0.1 * 1000, 1000, 160, 30, 60},
        {"at most the container", 5000, 1000, 160, 20, 160},
        {"configurations above half the height", 100, 1000, 160, 100, 160},
        // No usable volume: the configuration height alone decides.
        {"no usable volume", 5000, 0, 160, 20, 40},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_DOUBLE_EQ(tSol::StartHeightBottom(k.remaining, k.usable, k.height, k.largest), k.bottom);
    }
}

// Iteration-bound: no time rule decides.
void IterationBound(MpeSolModel& m, int32_t nonImprove) {
    m.c->settings.maxruntime = 999000;
    m.c->settings.maxnonimproveiters = nonImprove;
    // The saved limit is set along with the working one, so the bound is the same whichever of the
    // two a run reads.
    m.c->savedMaxNonImproveIters = nonImprove;
}

// The search gets only a raw pointer through LoadedContainer. The caller owns the load and has to
// keep the returned pointer alive for as long as the search may use it.
std::unique_ptr<TFinalLoad> FinalLoadOf(MpeSolModel& m) {
    auto f = std::make_unique<TFinalLoad>(m.sol.BData.get(), false, m.c, m.sol.Options.get(), m.sol.GData.get(),
                                          m.sol.CData.get());
    m.sol.LoadedContainer = f.get();
    return f;
}

// Holds after a normal run, an empty one and one left by an exception. LoadedContainer isn't
// checked because it belongs to the caller.
void ExpectWorkingLoadsFreed(const tSol& s) {
    EXPECT_EQ(s.Candidate, nullptr);
    EXPECT_EQ(s.Best, nullptr);
    EXPECT_EQ(s.HeightBest, nullptr);
    EXPECT_EQ(s.MergeScratch, nullptr);
    EXPECT_EQ(s.SavedCandidate, nullptr);
    EXPECT_EQ(s.ZoneStart, nullptr);
    EXPECT_EQ(s.LayerRef, nullptr);
    EXPECT_EQ(s.StartLoad, nullptr);
    EXPECT_TRUE(s.ZoneStarts.IsEmpty());
}

// An exception thrown by a hook in the middle of the search has to reach the caller and still
// leave no working load behind.
TEST(MpeSolContainer, WorkingLoadsAreFreedAfterAThrow) {
    MpeSolModel m;
    m.Box(40, 30, 20, 10);
    IterationBound(m, 5);
    auto f = FinalLoadOf(m);
    bool sawLoads = false;
    m.sol.OnGetFillVolume = [&](double&, double&, bool&) {
        // Recorded before the throw to show that loads really existed at that moment; otherwise
        // the null checks afterwards could pass without anything having been freed.
        sawLoads = m.sol.Candidate != nullptr && m.sol.HeightBest != nullptr && m.sol.LayerRef != nullptr;
        throw std::runtime_error("shared fill lost");
    };
    EXPECT_THROW(m.sol.BuildContainer(), std::runtime_error);
    EXPECT_TRUE(sawLoads);
    ExpectWorkingLoadsFreed(m.sol);
    // The search runs again on the same object.
    m.sol.OnGetFillVolume = nullptr;
    m.sol.BuildContainer();
    ExpectWorkingLoadsFreed(m.sol);
}

TEST(MpeSolContainer, EmptyBestGivesAnEmptyFinishedLoad) {
    MpeSolModel m;
    // Larger than the pallet: nothing is ever placed.
    m.Box(200, 200, 200, 3);
    IterationBound(m, 5);
    // Under this feature the passes normally go on after the first, so a single set call shows
    // that it was the empty best that ended them.
    m.SetFeature(ftrQuarters);
    auto f = FinalLoadOf(m);
    // Stale values that can't be right for an empty load, so the zeros below prove that the run
    // resets the result itself.
    f->numboxes = 7;
    f->volume = 1;
    int32_t sets = 0;
    m.sol.OnSetFillVolume = [&](double, double, bool) { ++sets; };
    m.sol.BuildContainer();
    EXPECT_EQ(f->numboxes, 0);
    EXPECT_DOUBLE_EQ(f->volume, 0);
    EXPECT_TRUE(f->blocks.IsEmpty());
    // Only the reset at the start: an empty best shares nothing and ends the passes.
    EXPECT_EQ(sets, 1);
    ExpectWorkingLoadsFreed(m.sol);
}

// The hooks of the thread coordination, counted; the fake's answer stands for another thread's.
struct tFakeThreads {
    int32_t gets = 0;
    int32_t sets = 0;
    // At the default of 0 no other thread has filled anything, so a search that places boxes isn't
    // cut short by the answer.
    double volume = 0;
    bool allIn = false;
    void Attach(tSol& s) {
        // The hook captures this, so the object has to stay at the same address while the search
        // runs. The second volume argument is left as the caller set it.
        s.OnGetFillVolume = [this](double& v, double&, bool& a) {
            ++gets;
            v = volume;
            a = allIn;
        };
        s.OnSetFillVolume = [this](double, double, bool) { ++sets; };
    }
};

// A search over its own thread model: one pallet 120 x 80 x 100 prepared as a thread prepares it,
// bound by iterations.
struct tPalletSearch {
    // Declared before loaded, which holds raw pointers into its data. Members are destroyed in
    // reverse order, so loaded goes first, while those objects still exist.
    tSol sol{0, nullptr, nullptr};
    std::shared_ptr<fixture::TraceLines> trace = std::make_shared<fixture::TraceLines>();
    std::unique_ptr<TFinalLoad> loaded;
    tFakeThreads threads;

    // The order matters: options and features first, then the container and the boxes, then
    // PrepareThreadModel over both, and only then the final load and the hooks.
    explicit tPalletSearch(std::vector<trv::test::tJobLine> lines, int32_t maxNonImprove,
                           const std::vector<TFeature>& features = {}, bool neverSplit = false, double L = 120,
                           double W = 80) {
        sol.Options->maxoverallruntime = 999999000;
        sol.Options->StartTimer();
        for (TFeature f : features) sol.Options->featureset.Include(f);
        // Runs after the loop so that it sees the complete feature set.
        sol.Options->FeatureSetToFlags();
        TXMLContainer x;
        // The depth of the input container is what the model later calls length, so L goes here
        // and not into width.
        x.depth = L;
        x.width = W;
        x.height = 100;
        x.typeindex = 4;
        x.containertype = "Pallet";
        x.numavailable = 1;
        x.maxweight = 100000;
        x.pmatching.Include(0);
        TXMLSettings settings;
        settings.maxruntime = 999999;  // far above every rule that reads time
        settings.maxnonimproveiters = maxNonImprove;
        settings.neversplitboxes = neverSplit;
        sol.CData->containers.emplace_back(*sol.Options);
        TContainerInfo& k = sol.CData->containers.back();
        k.PutContainer(0, x);
        k.PutContainerSettings(0, settings);
        trv::test::PutBoxLines(*sol.BData, lines);
        PrepareThreadModel(*sol.CData, *sol.BData);
        // Set once the model is prepared. There is just one container, so the front is the one
        // filled above.
        sol.Container = &sol.CData->containers.front();
        sol.ContainersAvailable = 1;
        // The trace is shared with the search, which lets Passes read the lines after a run.
        sol.Trace = trace;
        loaded = std::make_unique<TFinalLoad>(sol.BData.get(), false, sol.Container, sol.Options.get(),
                                              sol.GData.get(), sol.CData.get());
        sol.LoadedContainer = loaded.get();
        threads.Attach(sol);
    }

    // Height passes: the forced line each pass starts with.
    int32_t Passes() const {
        int32_t n = 0;
        // With start position 0, rfind can match only at the beginning of the line, so this is a
        // prefix test.
        for (const std::string& l : trace->lines)
            if (l.rfind("#### th ", 0) == 0) ++n;
        return n;
    }
};

TEST(MpeSolContainer, PlainPalletMakesOneHeightPassOfOneRobotStep) {
    tPalletSearch m({{"A", 10, 40, 30, 20, 5}}, 5);
    m.sol.BuildContainer();
    EXPECT_EQ(m.Passes(), 1);
    // One at the pass's start, one after its only robot step.
    EXPECT_EQ(m.threads.gets, 2);
    // The reset at the start and the pass's best.
    EXPECT_EQ(m.threads.sets, 2);
    // Ten boxes of 24,000 fill 240,000 of the pallet's 960,000, so one pass is enough to place
    // them all.
    EXPECT_EQ(m.loaded->numboxes, 10);
    EXPECT_GT(m.sol.IterationsInContainer, 0);
    ExpectWorkingLoadsFreed(m.sol);
}

TEST(MpeSolContainer, LargerFillOfAnotherThreadEndsThePasses) {
    // Under ftrQuarters the passes go on after the first; another thread's larger fill ends them.
    int32_t passes[2] = {};
    for (int other = 0; other < 2; ++other) {
        SCOPED_TRACE(other);
        tPalletSearch m({{"A", 30, 40, 30, 20, 5}}, 5, {ftrQuarters});
        // Ten times the pallet's volume, 9,600,000, which no load of this search can reach. The
        // all-in flag stays false, so the larger fill counts.
        if (other == 1) m.threads.volume = 10 * 120 * 80 * 100.0;
        m.sol.BuildContainer();
        passes[other] = m.Passes();
        EXPECT_GT(m.loaded->numboxes, 0);
    }
    // The run without a competitor is the control: it shows that the single pass of the second run
    // is due to the other thread's fill and not to the job.
    EXPECT_GT(passes[0], 1);
    EXPECT_EQ(passes[1], 1);
}

// The steps end when the search is done or stopped, when k is above the step count, or when the
// shared fill is larger than this thread's best and not all is in. Step 20 of 20 still runs, and
// 21 ends.
TEST(MpeSolContainer, RobotStepsEndOnALargerFillElsewhereOrWhenDone) {
    struct Case {
        const char* name;
        bool done, allIn;
        // The comparison has a tolerance: a shared fill of 10 + 1e-7 counts as equal to 10 and
        // doesn't end the steps.
        double best, shared;
        bool stop;
        int32_t k;
        bool ends;
    };
    const Case cases[] = {
        {"another thread filled more", false, false, 10, 20, false, 1, true},
        {"equal fill goes on", false, false, 10, 10 + 1e-7, false, 1, false},
        {"this thread filled more", false, false, 20, 10, false, 1, false},
        {"all in goes on", false, true, 10, 20, false, 1, false},
        {"done", true, false, 20, 10, false, 1, true},
        {"stop", false, false, 20, 10, true, 1, true},
        {"last step", false, false, 20, 10, false, 20, false},
        {"steps used up", false, false, 20, 10, false, 21, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(tSol::RobotStepsEnd(k.done, k.allIn, k.best, k.shared, k.stop, k.k, 20), k.ends);
    }
}

// Whatever a branch does to the pallet during the search, its rotation, size and overhangs have to
// be back afterwards, and the blocks have to fit the pallet in its original orientation.
TEST(MpeSolContainer, CustomerBranchesLeaveThePalletAsTheyFoundIt) {
    struct Case {
        const char* name;
        std::vector<TFeature> features;
        bool specialLayers;
        double L, W;
        int32_t passes;  // -1: more than one
        // Only the hzv case differs, with 5 steps instead of 20.
        int32_t robotSteps = 20;
    };
    const Case cases[] = {
        {"plain", {}, false, 120, 80, 1},
        // Another thread's fill is read after every pass: the passes end there.
        {"pruvel", {ftrPruvel}, false, 120, 80, 1},
        {"quarters", {ftrQuarters}, false, 120, 80, -1},
        // Searched on the turned pallet, handed over on the pallet as it stands.
        {"special layers, narrow pallet", {}, true, 80, 120, -1},
        {"marnovi towers", {ftrMarnovi}, false, 120, 80, 1},
        {"hzv", {ftrHZV}, false, 120, 80, 1, 5},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        tPalletSearch m({{"A", 30, 40, 30, 20, 5}}, 4, k.features, false, k.L, k.W);
        if (k.specialLayers) m.sol.Options->palletmodes.Include(pmSpecialLayers);
        TContainerInfo& c = *m.sol.Container;
        // Length and width overhang get different values, so a pair left swapped after a search on
        // the turned pallet would show.
        c.pallet.maxlengthoverhang = 3;
        c.savedLengthOverhang = 3;
        c.pallet.maxwidthoverhang = 2;
        m.sol.BuildContainer();
        if (k.passes > 0)
            EXPECT_EQ(m.Passes(), k.passes);
        else
            EXPECT_GT(m.Passes(), 1);
        EXPECT_EQ(m.sol.RobotSteps, k.robotSteps);
        EXPECT_EQ(c.rotation, 0);
        EXPECT_DOUBLE_EQ(c.length, k.L);
        EXPECT_DOUBLE_EQ(c.width, k.W);
        EXPECT_DOUBLE_EQ(c.pallet.maxlengthoverhang, 3);
        EXPECT_DOUBLE_EQ(c.pallet.maxwidthoverhang, 2);
        const TFinalLoad& f = *m.loaded;
        EXPECT_GT(f.numboxes, 0);
        int32_t units = 0;
        for (const auto& b : f.blocks) {
            // The box count is kept apart from the blocks, so the units are summed here to check
            // that both describe the same load.
            units += b->NumUnits();
            EXPECT_GE(b->crd.lcoord, -1e-6);
            EXPECT_GE(b->crd.wcoord, -1e-6);
            // On the narrow pallet this catches blocks left in turned coordinates: there a block
            // could reach 120 along a length of only 80. The 1e-6 allows for rounding.
            EXPECT_LE(b->crd.lcoord + b->length, k.L + 1e-6);
            EXPECT_LE(b->crd.wcoord + b->width, k.W + 1e-6);
        }
        EXPECT_EQ(units, f.numboxes);
        ExpectWorkingLoadsFreed(m.sol);
    }
}

// Three runs share one final load. The second takes its target from what the first left there, so
// the order of the runs is part of the test.
TEST(MpeSolContainer, ReplacementSearchesTheLoadedContainersContents) {
    tPalletSearch m({{"A", 30, 40, 30, 20, 5}}, 4);
    m.sol.BuildContainer();
    // Stops the test at once on failure, because both later comparisons rest on exactly 30 loaded
    // boxes.
    ASSERT_EQ(m.loaded->numboxes, 30);
    // More of the box type is left than the loaded container took; a replacement type is tested
    // with what that container holds.
    tBoxInfo& a = *m.sol.BData->boxes[0];
    // 36 boxes still fit: eight of 40 x 30 cover a layer of 120 x 80, and five layers of 20 hold
    // 40. A result of 30 therefore comes from the target and not from lack of room.
    a.remaining = a.quantity = 36;
    m.sol.ReplaceTest = true;
    m.sol.BuildContainer();
    EXPECT_EQ(m.loaded->numboxes, 30);
    // The next ordinary search aims at everything that is left.
    m.sol.ReplaceTest = false;
    m.sol.BuildContainer();
    // Asks only for more than before, not for all 36, so the check doesn't depend on how well the
    // short search packs.
    EXPECT_GT(m.loaded->numboxes, 30);
}

}  // namespace
}  // namespace trv::mpe
