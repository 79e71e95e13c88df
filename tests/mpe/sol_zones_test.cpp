// The zone level of the pallet engine's per-container search: time slices, stop rules, the
// mirror of the container's zone frame, and whole zone searches on a small pallet bound by
// iterations (the time limit is far above what any test runs).
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <memory>
#include <vector>

#include "engine/job_builder.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "mpe/build_fixture.hpp"
#include "mpe/overlap_check.hpp"
#include "mpe/sol.hpp"
#include "mpe/zone_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/model_pipeline.hpp"
#include "foundation/thread_sync.hpp"

namespace trv::mpe::test {
namespace {

// ---- time slices ----

struct tSliceCase {
    const char* name;
    int32_t limit;
    int64_t elapsed;
    int32_t zone, zoneCount;
    bool last, batches;
    double height, avgUnitHeight;
    int32_t expected;
};

TEST(MpeZones, ZoneTimeSlices) {
    const tSliceCase cases[] = {
        {"first of four zones with batches: twice the time over five", 10000, 0, 0, 4, false, true, 160, 20, 4000},
        {"the last zone takes the whole limit", 10000, 3000, 3, 4, true, true, 160, 20, 10000},
        {"limit spent, not last", 10000, 10000, 1, 4, false, true, 160, 20, 5000},
        {"limit overrun, not last", 10000, 12000, 1, 4, false, false, 160, 20, 5000},
        {"one past the zone after the last", 10000, 0, 5, 4, false, true, 160, 20, 5000},
        {"without batches the layers the height holds count", 10000, 0, 0, 4, false, false, 100, 10, 1539},
        {"without batches at least the zone count", 10000, 0, 0, 4, false, false, 10, 10, 4000},
        {"no average unit height: all time left", 10000, 2000, 0, 4, false, false, 100, 0, 8000},
        {"no zone left to share with: all time left", 10000, 2000, 7, 4, false, true, 100, 10, 8000},
    };
    for (const tSliceCase& k : cases)
        EXPECT_EQ(tSol::ZoneSliceMs(k.limit, k.elapsed, k.zone, k.zoneCount, k.last, k.batches, k.height,
                                    k.avgUnitHeight),
                  k.expected)
            << k.name;
}

// ---- stop rules ----

// Every rule from `from` on holds; the earlier ones do not.
tSol::tZoneStopFigures RulesFrom(int32_t from) {
    tSol::tZoneStopFigures f;
    f.stopRequested = from <= 1;
    f.fullEnough = from <= 2;
    f.sliceMs = 1000;
    f.inZoneMs = from <= 3 ? 1000 : 999;
    f.limitMs = 5000;
    f.elapsedMs = from <= 4 ? 5000 : 4999;
    f.lastImprovedIter = 10;
    f.maxNonImproveIters = from <= 5 ? 40 : std::numeric_limits<int32_t>::max();
    f.iteration = from <= 6 ? tSol::kZoneIterationCap : 50;
    return f;
}

TEST(MpeZones, StopRulesFireInTheirOrder) {
    for (int32_t from = 1; from <= 6; ++from) EXPECT_EQ(tSol::ZoneStopRule(RulesFrom(from)), from) << from;
    EXPECT_EQ(tSol::ZoneStopRule(RulesFrom(7)), 0);
}

TEST(MpeZones, IterationCapEndsAZoneWhateverElseHolds) {
    tSol::tZoneStopFigures f;
    f.sliceMs = std::numeric_limits<int32_t>::max();
    f.limitMs = std::numeric_limits<int32_t>::max();
    f.lastImprovedIter = tSol::kZoneIterationCap - 1;  // still improving
    f.maxNonImproveIters = std::numeric_limits<int32_t>::max();  // and no sum overflows
    f.iteration = tSol::kZoneIterationCap - 1;
    EXPECT_EQ(tSol::ZoneStopRule(f), 0);
    f.iteration = tSol::kZoneIterationCap;
    EXPECT_EQ(tSol::ZoneStopRule(f), 6);
}

// ---- whole zones on a small pallet ----

// A pallet-engine search over its own thread model: one pallet with the given box lines (and an
// optional given zone), prepared as a thread prepares it, and the working loads made as the
// container search makes them, with the targets of the container set.
struct tZoneSearch {
    tSol sol{0, nullptr, nullptr};
    std::unique_ptr<tOverlapCheck> check;
    std::vector<int32_t> targets;

    TContainerInfo& K() { return *sol.Container; }

    tZoneSearch(std::vector<trv::test::tJobLine> lines, int32_t maxNonImprove, const TXMLZone* zone = nullptr,
                bool layers = false) {
        sol.Options->maxoverallruntime = 999999000;
        sol.Options->StartTimer();
        TXMLContainer x;
        x.depth = 120;
        x.width = 80;
        x.height = 100;
        x.typeindex = 4;
        x.containertype = "Pallet";
        x.numavailable = 1;
        x.maxweight = 100000;
        x.pmatching.Include(0);
        x.pallet.loadinlayers = layers;
        TXMLSettings settings;
        settings.maxruntime = 999999;  // seconds: far above every rule that reads time
        settings.maxnonimproveiters = maxNonImprove;
        // Limits the loads keep, one-sided so that a mirror shows in them.
        settings.widthcogleftmargin = 5;
        settings.widthcogrightmargin = 98;
        sol.CData->containers.emplace_back(*sol.Options);
        TContainerInfo& k = sol.CData->containers.back();
        k.PutContainer(0, x);
        k.PutContainerSettings(0, settings);
        if (zone != nullptr) k.PutLoadSpace(*zone);
        trv::test::PutBoxLines(*sol.BData, lines);
        PrepareThreadModel(*sol.CData, *sol.BData);
        sol.Container = &sol.CData->containers.front();
        sol.ContainersAvailable = 1;

        sol.Candidate = sol.NewZoneLoad();
        check = std::make_unique<tOverlapCheck>(*sol.Candidate);
        sol.Candidate->SetOverlapCheck(check.get());
        sol.Best = sol.NewZoneLoad();
        sol.SavedCandidate = sol.NewZoneLoad();
        sol.SavedCandidate->ResetLoad();
        sol.MergeScratch = sol.NewZoneLoad();
        sol.LayerRef = std::make_unique<T3DBaseSpace>();
        sol.StartTick = tSol::NowMs();
        sol.HeightTop = K().height;
        sol.Candidate->ResetLoad();
        sol.Best->ResetLoad();
        bool limited = false;
        SetLoadTargets(*sol.BData, sol.Candidate->TargetCount, K(), limited, 0);
        sol.BData->loadTargetsLimited = limited;
        sol.Best->TargetCount = sol.Candidate->TargetCount;
        targets = sol.Candidate->TargetCount;
        // As the zone loop sets them before its first zone.
        sol.Candidate->Remaining = targets;
        for (int32_t t : targets) sol.BData->loadTargetValue += t;
        sol.Candidate->SaveTargets();
    }
    ~tZoneSearch() {
        if (sol.Candidate != nullptr) sol.Candidate->SetOverlapCheck(nullptr);
    }
};

std::vector<trv::test::tJobLine> TwoBoxTypes() {
    return {{"A", 12, 40, 30, 25, 5}, {"B", 10, 30, 20, 20, 3}};
}

TEST(MpeZones, ZoneSearchEndsWithASoundBest) {
    tZoneSearch m(TwoBoxTypes(), 6);
    ASSERT_TRUE(m.K().isPallet);
    m.sol.BuildZones();
    const tZoneLoad& B = *m.sol.Best;
    EXPECT_GT(B.numboxes, 0);
    EXPECT_EQ(LoadFaults(B, m.targets, nullptr), std::vector<std::string>{});
    // Bound by iterations: the last improvement plus the budget, never the clock.
    EXPECT_GE(m.sol.IterationsInContainer, 6);
    EXPECT_LT(m.sol.IterationsInContainer, tSol::kZoneIterationCap);
}

TEST(MpeZones, AFullEnoughBestEndsTheZoneAndStopsTheOtherThreads) {
    tZoneSearch m(TwoBoxTypes(), 50);
    m.K().settings.LCFullEnoughPercentage = 0;  // everything loaded is full enough
    m.sol.Options->threadmask = 0b1011;
    std::vector<std::pair<int32_t, int32_t>> calls;
    m.sol.OnSetFlagInOtherThreads = [&calls](TThreadIx notThis, TThreadIx thread) { calls.emplace_back(notThis, thread); };
    m.sol.BuildZones();
    ASSERT_TRUE(m.sol.Best->allloaded);
    // Ended by the best, long before the 50 iterations without improvement.
    EXPECT_LT(m.sol.IterationsInContainer, 50);
    // Once, for every worker slot: no thread excepted, each slot's worker named.
    ASSERT_EQ(calls.size(), 5u);
    for (int32_t slot = 0; slot < 5; ++slot) {
        EXPECT_EQ(calls[static_cast<std::size_t>(slot)].first, -1) << slot;
        EXPECT_EQ(calls[static_cast<std::size_t>(slot)].second, WorkerOfSlot(0b1011, slot)) << slot;
    }
}

// A zone over the whole 120 x 80 pallet that starts from the right after one quarter turn.
TXMLZone QuarterTurnedZone() {
    TXMLZone zone;
    zone.depth = 120;
    zone.width = 80;
    zone.height = 100;
    zone.loadstart = -2;
    zone.weightlimit = 100000;
    zone.pmatching.Include(0);
    zone.maxnumunits = 9999999;
    return zone;
}

TEST(MpeZones, TurnAndMirrorOfAZoneAreUndoneAtItsEnd) {
    const TXMLZone zone = QuarterTurnedZone();
    tZoneSearch m(TwoBoxTypes(), 6, &zone);
    TContainerInfo& K = m.K();
    ASSERT_EQ(K.zones.size(), 1u);
    const double L = K.length, W = K.width, H = K.height;
    const double left = K.settings.widthcogleftmargin, right = K.settings.widthcogrightmargin;
    ASSERT_NE(left, right);
    std::vector<std::pair<double, double>> configs;
    for (const auto& b : m.sol.BData->boxes) configs.emplace_back(b->configs[0]->length, b->configs[0]->width);

    m.sol.SetupZoneLoad(*m.sol.Candidate);
    m.sol.SetupZoneLoad(*m.sol.Best);
    m.sol.SavedHeight = H;
    m.sol.LastZone = true;
    m.sol.ZoneTimeSlice = m.sol.TimeLimit();
    bool skipped = true;
    m.sol.SearchZones(0, skipped);
    EXPECT_FALSE(skipped);

    EXPECT_EQ(K.rotation, 0);
    EXPECT_DOUBLE_EQ(K.length, L);
    EXPECT_DOUBLE_EQ(K.width, W);
    EXPECT_DOUBLE_EQ(K.height, H);
    EXPECT_NEAR(K.settings.widthcogleftmargin, left, 1e-12);
    EXPECT_NEAR(K.settings.widthcogrightmargin, right, 1e-12);
    EXPECT_TRUE(TolEqual(K.zones[0].back(), 0) && TolEqual(K.zones[0].left(), 0));
    for (std::size_t i = 0; i < configs.size(); ++i) {
        EXPECT_DOUBLE_EQ(m.sol.BData->boxes[i]->configs[0]->length, configs[i].first) << i;
        EXPECT_DOUBLE_EQ(m.sol.BData->boxes[i]->configs[0]->width, configs[i].second) << i;
    }
    // C and B, and the pool entries carried into the next zone's start points, stand in the
    // container as it is again (a load left turned would stick out of the 80 wide pallet).
    const tZoneLoad& B = *m.sol.Best;
    EXPECT_GT(B.numboxes, 0);
    EXPECT_EQ(LoadFaults(B, m.targets, nullptr), std::vector<std::string>{});
    EXPECT_EQ(LoadFaults(*m.sol.Candidate, m.targets, nullptr), std::vector<std::string>{});
    EXPECT_TRUE(m.sol.Pool.IsEmpty());
    ASSERT_GT(m.sol.ZoneStarts.Count(), 0);
    EXPECT_TRUE(m.sol.BData->packages.empty());
    for (int32_t i = 0; i < m.sol.ZoneStarts.Count(); ++i)
        EXPECT_EQ(LoadFaults(*m.sol.ZoneStarts[i], m.targets, nullptr), std::vector<std::string>{}) << i;
}

TEST(MpeZones, LayersOffUnderLayersFirstSkipsTheZoneAndUndoesItsFrame) {
    const TXMLZone zone = QuarterTurnedZone();
    // Two units of a layer box type cannot make a layer of the pallet: its layers do not stack.
    tZoneSearch m({{"A", 2, 40, 30, 25, 5}}, 6, &zone, true);
    TContainerInfo& K = m.K();
    m.sol.BData->boxes[0]->workFlag = true;
    m.sol.Options->palletmodes.Include(pmLayersFirst);
    // The preparation switches layers off for a single box type; the zone sees them on.
    K.pallet.loadinlayers = K.savedLayers = true;
    K.pallet.minutilforlayers = 75;
    const double L = K.length, W = K.width;
    const double left = K.settings.widthcogleftmargin;

    m.sol.SetupZoneLoad(*m.sol.Candidate);
    m.sol.SetupZoneLoad(*m.sol.Best);
    m.sol.SavedHeight = K.height;
    m.sol.LastZone = true;
    m.sol.ZoneTimeSlice = m.sol.TimeLimit();
    bool skipped = false;
    m.sol.SearchZones(0, skipped);
    EXPECT_TRUE(skipped);
    EXPECT_EQ(m.sol.Iteration, 0);
    EXPECT_EQ(m.sol.IterationsInContainer, 0);
    EXPECT_FALSE(K.pallet.loadinlayers);
    EXPECT_TRUE(m.sol.BData->packages.empty());
    // The frame of the zone is undone although nothing was built in it.
    EXPECT_EQ(K.rotation, 0);
    EXPECT_DOUBLE_EQ(K.length, L);
    EXPECT_DOUBLE_EQ(K.width, W);
    EXPECT_NEAR(K.settings.widthcogleftmargin, left, 1e-12);
    // The candidate's space, set from the zone before the turn, is back along the length.
    EXPECT_DOUBLE_EQ(m.sol.Candidate->LoadSpace.length, L);
    EXPECT_DOUBLE_EQ(m.sol.Candidate->LoadSpace.width, K.WidthLessMargin());
}

// ---- the zone frame's mirror ----

TEST(MpeZones, MirrorAcrossWidthMovesZonesAndFixedBoxesAndKeepsTheLimits) {
    tZoneSearch m(TwoBoxTypes(), 6);
    TContainerInfo& K = m.K();
    K.zones.emplace_back(T3DCoord{10, 5, 0}, 50, 30, 100);
    auto fixed = std::make_unique<tFixedboxInfo>();
    fixed->SetDims(40, 30, 25);
    fixed->crd = T3DCoord{0, 10, 0};
    m.sol.BData->fixedBoxes.push_back(std::move(fixed));
    const double left = K.settings.widthcogleftmargin, right = K.settings.widthcogrightmargin;

    m.sol.MirrorAcrossWidth();
    EXPECT_DOUBLE_EQ(K.zones[0].left(), K.width - 35);
    EXPECT_DOUBLE_EQ(K.zones[0].back(), 10);
    EXPECT_DOUBLE_EQ(m.sol.BData->fixedBoxes[0]->left(), K.width - 40);
    // The margins stay the container's own: their tests read the centre back to its frame.
    EXPECT_DOUBLE_EQ(K.settings.widthcogleftmargin, left);
    EXPECT_DOUBLE_EQ(K.settings.widthcogrightmargin, right);

    m.sol.MirrorAcrossWidth();
    EXPECT_DOUBLE_EQ(K.zones[0].left(), 5);
    EXPECT_DOUBLE_EQ(m.sol.BData->fixedBoxes[0]->left(), 10);
    EXPECT_NEAR(K.settings.widthcogleftmargin, left, 1e-12);
    EXPECT_NEAR(K.settings.widthcogrightmargin, right, 1e-12);
}

}  // namespace
}  // namespace trv::mpe::test
