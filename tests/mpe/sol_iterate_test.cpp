#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <span>
#include <stdexcept>
#include <vector>

#include "engine/job_builder.hpp"
#include "mpe/overlap_check.hpp"
#include "mpe/sol_fixture.hpp"
#include "packing/model_pipeline.hpp"
#include "packing/package_creation.hpp"
#include "packing/package_generation.hpp"

namespace trv::mpe {
namespace {

using test::MpeSolModel;

// A search over a prepared thread model, set up as the zone search leaves it before its
// iterations: candidate (with its overlap check) and best empty over the whole container, the
// targets every unit, the packages made, the zone start and one start point.
struct IterateModel {
    tSol sol{0, nullptr, nullptr};
    std::unique_ptr<tOverlapCheck> check;
    std::shared_ptr<fixture::TraceLines> trace = std::make_shared<fixture::TraceLines>();
    TContainerInfo* c = nullptr;

    // optionalUnits: a second box type of the same size whose units are optional.
    explicit IterateModel(bool pallet = true, int32_t units = 12, int32_t optionalUnits = 0) {
        sol.Options->maxoverallruntime = 999999000;
        sol.Options->StartTimer();
        TXMLContainer x;
        x.depth = 120;
        x.width = 80;
        x.height = 100;
        x.typeindex = pallet ? 4 : 3;
        x.containertype = pallet ? "Pallet" : "Truck";
        x.numavailable = 1;
        x.maxweight = 100000;
        x.pmatching.Include(0);
        sol.CData->containers.emplace_back(*sol.Options);
        TContainerInfo& k = sol.CData->containers.back();
        k.PutContainer(0, x);
        TXMLSettings s;
        s.maxnonimproveiters = 100;
        s.maxruntime = 999999000;
        k.PutContainerSettings(0, s);
        const trv::test::tJobLine lines[] = {{"A", units, 40, 40, 30, 5}, {"B", optionalUnits, 40, 40, 30, 5}};
        trv::test::PutBoxLines(*sol.BData, std::span(lines, optionalUnits > 0 ? 2 : 1));
        PrepareThreadModel(*sol.CData, *sol.BData);
        if (optionalUnits > 0) {
            sol.BData->boxes[1]->optional = true;
            sol.BData->hasOptionalBoxes = true;
        }
        c = &sol.CData->containers.front();
        sol.Container = c;
        sol.BuildOpts.DebugTrace = true;
        sol.Trace = trace;
        sol.Candidate = sol.NewZoneLoad();
        sol.Best = sol.NewZoneLoad();
        check = std::make_unique<tOverlapCheck>(*sol.Candidate);
        sol.Candidate->SetOverlapCheck(check.get());
        std::vector<int32_t> targets;
        for (const auto& b : sol.BData->boxes) targets.push_back(b->remaining);
        for (tZoneLoad* z : {sol.Candidate.get(), sol.Best.get()}) {
            z->ResetLoad();
            z->LoadSpace.SetFromContainer(*c, false);
            z->LoadSpace.matching.Include(0);
            z->TargetCount = targets;
            z->Remaining = targets;
        }
        sol.ZoneStart = sol.NewZoneLoad();
        sol.ZoneStart->ResetLoad();
        sol.Candidate->CopyTo(*sol.ZoneStart, false);
        auto start = sol.NewZoneLoad();
        start->ResetLoad();
        sol.Candidate->CopyTo(*start, false);
        sol.ZoneStarts.Add(std::move(start));
        int32_t n = 0;
        CreatePackages(*sol.BData, targets, *c, sol.Candidate->LoadSpace, false, false, false, n);
        sol.ForceNext = true;
        sol.LastZone = true;
    }

    // n iterations, counted as the zone search counts them; how many restarted from the zone start.
    int32_t Run(int32_t n) {
        int32_t restarts = 0;
        for (int32_t i = 0; i < n; ++i) {
            ++sol.Iteration;
            ++sol.IterationsInContainer;
            sol.Iterate();
            restarts += sol.Candidate->forcedrestart ? 1 : 0;
        }
        return restarts;
    }

    bool Traced(std::string_view text) const {
        for (const std::string& l : trace->lines)
            if (l.rfind(text, 0) == 0) return true;
        return false;
    }
};

TEST(SolIterate, ZoneStartRestartOnlyWhereAllowed) {
    struct Case {
        const char* name;
        bool pallet, savedLayers, partial, quarters, shrinking, compactionBlocked;
        bool restarts;
    };
    const Case cases[] = {
        {"plain pallet", true, false, false, false, false, false, true},
        {"box container", false, false, false, false, false, false, false},
        {"pallet loaded in layers", true, true, false, false, false, false, false},
        {"partial space", true, false, true, false, false, false, false},
        {"quarters", true, false, false, true, false, false, false},
        {"shrinking once compaction started", true, false, false, false, true, false, true},
        {"shrinking before compaction", true, false, false, false, true, true, false},
    };
    for (const Case& k : cases) {
        IterateModel m(k.pallet);
        m.c->savedLayers = k.savedLayers;
        if (k.quarters) {
            m.sol.Options->featureset.Include(ftrQuarters);
            m.sol.Options->FeatureSetToFlags();
        }
        if (k.partial) m.sol.Candidate->LoadSpace.length = 100;
        m.sol.Candidate->LoadSpace.compacting = k.shrinking;
        // Sequences within groups keep compaction from starting.
        m.sol.Options->usesequencewithingroups = k.compactionBlocked;
        const int32_t restarts = m.Run(60);
        EXPECT_EQ(restarts > 0, k.restarts) << k.name << ": " << restarts;
        if (k.shrinking) {
            EXPECT_EQ(m.sol.Compacting, !k.compactionBlocked) << k.name;
        }
    }
}

TEST(SolIterate, IterationsTakeAndKeepTheBest) {
    IterateModel m;
    m.Run(5);
    const tZoneLoad& B = *m.sol.Best;
    EXPECT_GT(B.numboxes, 0);
    EXPECT_TRUE(m.sol.Accepted);
    // Each iteration starts again from its start point: the candidate holds nothing afterwards.
    EXPECT_EQ(m.sol.Candidate->numboxes, 0);
    EXPECT_EQ(m.sol.Candidate->blocks.Count(), 0);
    EXPECT_DOUBLE_EQ(m.sol.BestVolumeFraction, B.VolumeFraction());
}

TEST(SolIterate, CrashedBuildIsJudgedByItsBlocks) {
    IterateModel m;
    m.sol.Options->featureset.Include(ftrSelvorn);
    m.sol.Options->FeatureSetToFlags();
    // After the first placement the build's totals go wrong and it throws.
    m.sol.Candidate->OnEvent = [](tBuildLoad& load) -> bool {
        if (load.blocks.Count() == 0) return false;
        load.numboxes += 1000;
        load.volume += 1e9;
        load.ZoneUnits += 1000;
        throw std::runtime_error("cut short");
    };
    m.Run(1);
    EXPECT_TRUE(m.Traced("= CRASH = iter 1"));
    const tZoneLoad& B = *m.sol.Best;
    ASSERT_GT(B.blocks.Count(), 0);
    int32_t boxes = 0;
    double volume = 0;
    for (const auto& b : B.blocks) {
        boxes += b->NumBoxes();
        volume += b->NumUnits() * b->config->volume;
    }
    EXPECT_EQ(B.numboxes, boxes);
    EXPECT_NEAR(B.volume, volume, 1e-6);
    EXPECT_EQ(B.ZoneUnits, boxes);
    const auto ix = static_cast<std::size_t>(m.sol.BData->boxes[0]->index);
    EXPECT_EQ(B.Remaining[ix], B.TargetCount[ix] - boxes);
}

TEST(SolIterate, OptionalUnitsStopBeyondTheBudget) {
    // The two required units and one and a half more as loaded in the best: the budget
    // adds the optional share of the usable volume; the passes stop at the first unit beyond it.
    IterateModel m(true, 2, 10);
    m.sol.KeepTargets = false;
    const double u = m.sol.BData->boxes[0]->unitVolume;
    m.sol.Best->volume = 3.5 * u;
    const double U = m.c->usableVolume;
    // The first iteration of the zone is one without improvement: 99 of 100 left.
    const double budget = 1.5 * u + (99 * 0.9 / 100 + 0.1) * std::clamp(u / U, 0.05, 0.2) * U;
    m.Run(1);
    const tZoneLoad& C = *m.sol.Candidate;
    EXPECT_NEAR(C.TargetVolume, budget, 1e-6);
    EXPECT_EQ(C.TargetCount[1], static_cast<int32_t>(std::floor(budget / u)) + 1);
    EXPECT_EQ(C.TargetCount[0], 2);
}

TEST(SolIterate, MaxFillVolumeBands) {
    // Usable volume 1e6; one required box type with 100 units of 1000 still to load (s = 1e5).
    struct Case {
        const char* name;
        double bestVolume;   // F = bestVolume / 1e6
        double optionalUnit;  // o / 1e6 is the optional share before clamping
        int32_t N, sinceImprovement;
        double d;  // the clamped share
    };
    const Case cases[] = {
        {"F < 0.8, share below the band", 5e5, 1000, 100, 0, 0.05},
        {"F < 0.8, share above the band", 5e5, 3e5, 100, 0, 0.2},
        {"F < 0.9", 8.5e5, 1000, 100, 0, 0.03},
        {"F < 0.95, share inside the band", 9.2e5, 4e4, 100, 0, 0.04},
        {"F >= 0.95", 9.6e5, 3e5, 100, 0, 0.01},
        {"half the non-improving budget spent", 5e5, 1000, 100, 50, 0.05 * (0.45 + 0.1)},
        {"no non-improving iterations: g = 0", 5e5, 1000, 0, 0, 0},
    };
    for (const Case& k : cases) {
        MpeSolModel m(100, 100, 100);
        m.Box(10, 10, 10, 100);
        tBoxInfo& opt = m.Box(k.optionalUnit, 1, 1, 3);
        opt.optional = true;
        m.StartLoads();
        m.c->settings.maxnonimproveiters = k.N;
        m.sol.Best->volume = k.bestVolume;
        m.sol.Iteration = 10 + k.sinceImprovement;
        m.sol.LastImprovedIter = 10;
        EXPECT_NEAR(m.sol.MaxFillVolume(), std::max(0.0, k.bestVolume - 1e5 + k.d * 1e6), 1e-6) << k.name;
    }
    // Without a usable volume the share is the lowest band of nothing: the best less the required.
    MpeSolModel m(100, 100, 100);
    m.Box(10, 10, 10, 100);
    m.StartLoads();
    m.c->usableVolume = 0;
    m.sol.Best->volume = 5e5;
    EXPECT_DOUBLE_EQ(m.sol.MaxFillVolume(), 4e5);
}

TEST(SolIterate, DrawWeightFollowsTheWeightStillToLoad) {
    // Usable volume 1.536e6 (120 x 80 x 160), weight capacity 2000.
    struct Case {
        const char* name;
        double fraction, remVolume, remWeight;
        bool hard;
        double weight;
    };
    const double U = 120.0 * 80 * 160;
    const double inf = std::numeric_limits<double>::infinity();
    const Case cases[] = {
        {"hard minimum fill above 0.8", 0.5, U, 1e9, true, 1.0},
        {"poor best", 0.2, U, 1e9, false, 0.6},
        {"weight fills every pallet", 0.5, U, 4000, false, 0.4},
        {"weight above 0.97", 0.5, U, 3900, false, 0.6},
        {"weight above 0.94", 0.5, U, 3800, false, 0.9},
        {"weight does not decide", 0.5, U, 1000, false, 0.99},
        {"a full best counts as 0.9", 1.0, 1.9 * U, 3999, false, 0.99},
        {"infinite remainder", 0.5, inf, 1000, false, 1.0},
    };
    for (const Case& k : cases) {
        MpeSolModel m;
        m.StartLoads();
        m.c->minFillIsHard = k.hard;
        m.c->minFillFraction = 0.85;
        m.sol.BestVolumeFraction = k.fraction;
        m.sol.SetDrawWeight(k.remWeight, k.remVolume);
        EXPECT_DOUBLE_EQ(m.sol.DrawWeight, k.weight) << k.name;
        EXPECT_DOUBLE_EQ(m.sol.BestVolumeFraction, k.fraction) << k.name;
    }
    // Without a weight capacity or a usable volume the weight does not decide.
    for (const bool noCapacity : {true, false}) {
        MpeSolModel m;
        m.StartLoads();
        (noCapacity ? m.c->weightCapacity : m.c->usableVolume) = 0;
        m.sol.BestVolumeFraction = 0.5;
        m.sol.SetDrawWeight(1e9, U);
        EXPECT_DOUBLE_EQ(m.sol.DrawWeight, 1.0) << noCapacity;
    }
    // A hard minimum the best misses raises the weight by 2 % up to 1.
    MpeSolModel m;
    m.StartLoads();
    m.c->minFillIsHard = true;
    m.c->minFillFraction = 0.5;
    m.sol.DrawWeight = 0.6;
    m.sol.RaiseDrawWeight();
    EXPECT_NEAR(m.sol.DrawWeight, 0.612, 1e-12);
    m.sol.DrawWeight = 0.99;
    m.sol.RaiseDrawWeight();
    EXPECT_DOUBLE_EQ(m.sol.DrawWeight, 1.0);
}

// A box container (no pallet shortcut) whose best holds all four boxes in a row of 40.
struct ShrinkModel : MpeSolModel {
    tBoxInfo* b = nullptr;
    ShrinkModel() : MpeSolModel(100, 100, 100, fixture::kTruck) {
        b = &Box(10, 10, 10, 4);
        StartLoads();
        c->settings.maxnonimproveiters = 100;
        c->settings.maxruntime = 999999000;
        for (int32_t i = 0; i < 4; ++i) Put(*sol.Best, *b, T3DCoord{10.0 * i, 0, 0});
        sol.Best->AllBoxesIn = 1;
        sol.Candidate->NoPlacementYet = 0;
        sol.LastImprovedIter = 1;
        sol.LastAcceptIter = 1;
        sol.Iteration = 1;
        sol.LastZone = true;  // a shrunk space is partial: before the last zone it shrinks no more
    }
};

TEST(SolIterate, ShrinkStepsFollowTheBudget) {
    ShrinkModel m;
    std::vector<int32_t> steps;
    for (m.sol.Iteration = 1; m.sol.Iteration <= 40; ++m.sol.Iteration)
        if (m.sol.TryShrinkLoadSpace(1000)) steps.push_back(m.sol.Iteration);
    ASSERT_GE(steps.size(), 2u);
    EXPECT_EQ(steps[0], 20);  // K = 101: all in at K div 5
    // A take before the first shrink: 0.98 of the used length; then up by 1 % while no take comes,
    // at most 0.999 of it, three iterations apart (K div 30).
    for (std::size_t i = 1; i < steps.size(); ++i) EXPECT_EQ(steps[i] - steps[i - 1], 3);
    EXPECT_NEAR(m.sol.Candidate->LoadSpace.length, 0.999 * 40, 1e-9);
    EXPECT_EQ(m.sol.LastShrinkIter, steps.back());
}

TEST(SolIterate, ShrinkNeverApplies) {
    struct Case {
        const char* name;
        void (*set)(ShrinkModel&);
    };
    const Case cases[] = {
        {"flexible dimensions", [](ShrinkModel& m) { m.c->flexiDims.flexibledims = true; }},
        {"replacement test", [](ShrinkModel& m) { m.sol.ReplaceTest = true; }},
        {"fixed boxes", [](ShrinkModel& m) { m.sol.BData->hasFixedBoxes = true; }},
        {"quarters before the last zone", [](ShrinkModel& m) {
             m.SetFeature(ftrQuarters);
             m.sol.LastZone = false;
         }},
        {"empty zone", [](ShrinkModel& m) { m.sol.Best->ZoneVolume = 0; }},
        {"sequences not strict", [](ShrinkModel& m) { m.sol.BData->prioritiesDiffer = true; }},
        {"partial space before the last zone", [](ShrinkModel& m) {
             m.sol.Candidate->LoadSpace.length = 50;
             m.sol.LastZone = false;
         }},
    };
    {
        ShrinkModel m;
        m.sol.LastZone = true;
        m.sol.Iteration = 30;
        EXPECT_TRUE(m.sol.TryShrinkLoadSpace(1000)) << "none of them";
    }
    for (const Case& k : cases) {
        ShrinkModel m;
        m.sol.LastZone = true;
        k.set(m);
        m.sol.Iteration = 30;
        EXPECT_FALSE(m.sol.TryShrinkLoadSpace(1000)) << k.name;
    }
    ShrinkModel m;
    m.sol.Iteration = 0;
    EXPECT_FALSE(m.sol.TryShrinkLoadSpace(1000));
}

TEST(SolIterate, ShrinkWithoutCapacitiesStaysFinite) {
    // No weight limit and no volume in the space: never weight-bound; no usable volume: the
    // height factor takes the load as filling the container.
    ShrinkModel m;
    m.sol.Best->AllBoxesIn = 0;
    m.sol.Best->LoadSpace.weightLimit = 0;
    m.sol.Best->LoadSpace.height = 0;
    m.c->compactInHeight = true;
    m.c->usableVolume = 0;
    m.sol.Iteration = 90;  // K = 101: 4K div 5 = 80
    ASSERT_TRUE(m.sol.TryShrinkLoadSpace(1000));
    EXPECT_DOUBLE_EQ(m.sol.ShrinkFactor, 1.0);
    EXPECT_DOUBLE_EQ(m.sol.Candidate->LoadSpace.height, 10);
}

TEST(SolIterate, StablePalletCornerCodes) {
    struct Case {
        const char* name;
        T3DCoord at;
        int32_t corner;
    };
    // Pallet 120 x 80; a 40 x 40 block at each corner of the previous zone.
    const Case cases[] = {
        {"ends front and right", {80, 40, 0}, 2},
        {"starts back, ends right", {0, 40, 0}, 3},
        {"ends front, starts left", {80, 0, 0}, 1},
        {"back and left: none", {0, 0, 0}, 0},
    };
    for (const Case& k : cases) {
        MpeSolModel m(120, 80, 100);
        tBoxInfo& b = m.Box(40, 40, 20, 6);
        m.StartLoads();
        m.c->pallet.fliplayers = true;
        m.c->zones.emplace_back(T3DCoord{0, 0, 0}, 120.0, 80.0, 30.0);
        m.c->zones.emplace_back(T3DCoord{0, 0, 30}, 120.0, 80.0, 70.0);
        m.sol.ZoneIndex = 0;
        m.Put(*m.sol.Candidate, b, k.at);
        m.sol.ZoneIndex = 1;
        // Five units cover 0.83 of the floor: no tier (f = 0.9), the rest is one zone.
        m.sol.Candidate->TargetCount.assign(1, 12);
        m.sol.Candidate->Remaining.assign(1, 5);
        m.sol.PlanStablePalletZone();
        EXPECT_EQ(m.sol.Candidate->LoadSpace.startCorner, 0) << k.name << ": no tier, no corner";
        EXPECT_DOUBLE_EQ(m.sol.Candidate->LoadSpace.height, 100) << k.name;
        EXPECT_DOUBLE_EQ(m.c->zones[1].height, 100) << k.name;
        // Enough units for a tier: the next tier starts at the corner the last one ended.
        m.sol.Candidate->Remaining.assign(1, 12);
        m.sol.PlanStablePalletZone();
        EXPECT_EQ(m.sol.Candidate->LoadSpace.startCorner, k.corner) << k.name;
        EXPECT_TRUE(m.sol.Candidate->LoadSpace.zoneFlag1) << k.name;
    }
}

TEST(SolIterate, StablePalletHeightClass) {
    MpeSolModel m(120, 80, 100);
    m.Box(40, 40, 20, 8);
    m.Box(40, 40, 21, 8);   // within half the support difference of the first: one class, 16 units
    m.Box(40, 60, 30, 12);  // a class of its own with the larger area, 12 units
    m.StartLoads();
    m.c->settings.maxsupportheightdiff = 4;
    m.c->zones.emplace_back(T3DCoord{0, 0, 0}, 120.0, 80.0, 30.0);
    m.c->zones.emplace_back(T3DCoord{0, 0, 30}, 120.0, 80.0, 70.0);
    m.sol.Candidate->Remaining = {8, 8, 12};
    tSpaceData& sp = m.sol.Candidate->LoadSpace;
    // Two pallets needed: f = 0.9. An even zone takes the largest area.
    m.sol.ZoneIndex = 0;
    m.sol.PlanStablePalletZone();
    EXPECT_TRUE(sp.zoneFlag1);
    EXPECT_DOUBLE_EQ(sp.initialHeight, 30);
    EXPECT_DOUBLE_EQ(sp.height, 32);
    EXPECT_DOUBLE_EQ(m.c->zones[0].height, 32);
    // An odd zone takes the most units, on top of the previous zone.
    m.c->zones[0].height = 30;
    m.sol.ZoneIndex = 1;
    m.sol.PlanStablePalletZone();
    EXPECT_TRUE(sp.zoneFlag1);
    EXPECT_DOUBLE_EQ(sp.initialHeight, 20);
    EXPECT_DOUBLE_EQ(sp.height, 52);
    EXPECT_DOUBLE_EQ(m.c->zones[1].height, 52);
    // A previous zone above 0.6 of the height ends the tiers.
    m.c->zones[0].height = 61;
    m.sol.PlanStablePalletZone();
    EXPECT_FALSE(sp.zoneFlag1);
    EXPECT_DOUBLE_EQ(sp.height, 100);
    EXPECT_DOUBLE_EQ(m.c->zones[0].height, 100);
    // Too little area for a tier: the rest of the pallet is one zone, the zone as high as it.
    m.c->zones[0].height = 30;
    m.sol.Candidate->Remaining = {2, 0, 0};
    m.sol.PlanStablePalletZone();
    EXPECT_FALSE(sp.zoneFlag1);
    EXPECT_DOUBLE_EQ(sp.height, 100);
    EXPECT_DOUBLE_EQ(m.c->zones[1].height, 100);
    // Without a usable volume one pallet is counted.
    m.c->usableVolume = 0;
    m.sol.Candidate->Remaining = {8, 8, 12};
    m.sol.PlanStablePalletZone();
    EXPECT_TRUE(sp.zoneFlag1);
}

TEST(SolIterate, FixedBoxesStayPutOverZonesAndPasses) {
    MpeSolModel m(120, 80, 100);
    tBoxInfo& b = m.Box(10, 10, 10, 1);
    b.lengthPadding = 1;
    m.c->settings.unitlengthmargin = 2;
    m.c->mirroredInWidth = true;
    for (int32_t i = 0; i < 2; ++i) {
        auto f = std::make_unique<tFixedboxInfo>();
        f->SetDims(10, 10, 10);
        f->crd = T3DCoord{10.0 * i, 5, 0};
        f->box = &b;
        m.sol.BData->fixedBoxes.push_back(std::move(f));
    }
    m.sol.BData->hasFixedBoxes = true;
    const int32_t units = m.sol.BData->totalUnits;
    const auto snapshot = [&] {
        std::vector<double> v;
        for (const auto& f : m.sol.BData->fixedBoxes) {
            v.insert(v.end(), {f->crd.lcoord, f->crd.wcoord, f->crd.hcoord, f->length, f->width, f->height});
        }
        return v;
    };
    ApplyUnitSpacing(*m.sol.BData, *m.c);
    m.sol.PrepareFixedBoxes();
    const std::vector<double> first = snapshot();
    const tFixedboxInfo& f0 = *m.sol.BData->fixedBoxes[0];
    EXPECT_DOUBLE_EQ(f0.length, 10 + 2 + 2 + 1);  // the unit spacing, then once more with padding
    EXPECT_DOUBLE_EQ(f0.crd.wcoord, 80 - (5 + 10));
    EXPECT_EQ(b.quantity, 2);
    EXPECT_EQ(b.remaining, 2);
    EXPECT_EQ(m.sol.BData->totalUnits, units + 1);
    // Two passes over two zones: nothing more is counted, grown or mirrored.
    for (int32_t pass = 0; pass < 2; ++pass) {
        for (int32_t zone = 0; zone < 2; ++zone) {
            ApplyUnitSpacing(*m.sol.BData, *m.c);
            m.sol.PrepareFixedBoxes();
        }
    }
    EXPECT_EQ(snapshot(), first);
    EXPECT_EQ(b.quantity, 2);
    EXPECT_EQ(b.remaining, 2);
    EXPECT_EQ(m.sol.BData->totalUnits, units + 1);
    // A container that asks for no mirror has the boxes back at their places.
    m.c->mirroredInWidth = false;
    m.sol.PrepareFixedBoxes();
    EXPECT_DOUBLE_EQ(m.sol.BData->fixedBoxes[0]->crd.wcoord, 5);
    EXPECT_DOUBLE_EQ(m.sol.BData->fixedBoxes[1]->crd.lcoord, 10);
}

}  // namespace
}  // namespace trv::mpe
