#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "model/opt_info.hpp"
#include "mpe/final_load.hpp"
#include "mpe/sol.hpp"
#include "build_fixture.hpp"
#include "engine/start_pool.hpp"
#include "sol_fixture.hpp"

namespace trv::mpe {
namespace {

using test::MpeSolModel;

// A search with a candidate and a best on one box type (10 x 10 x 10, 100 to load), the run's
// target total far from both, so that neither counts as all in.
struct CompareModel : MpeSolModel {
    tBoxInfo* box = nullptr;
    CompareModel() {
        box = &Box(10, 10, 10, 100);
        sol.BData->loadTargetValue = 999;
        StartLoads();
    }
    tZoneLoad& C() { return *sol.Candidate; }
    tZoneLoad& B() { return *sol.Best; }
    // n units in a row along the width at length l, on the floor.
    void Row(tZoneLoad& z, int32_t n, double l = 0, tBoxInfo* b = nullptr) { Put(z, b != nullptr ? *b : *box, T3DCoord{l, 0, 0}, 1, n); }
    // Both loads in a partial space of the given length (a layer zone when layer).
    void Partial(double length, bool layer) {
        for (tZoneLoad* z : {&C(), &B()}) {
            z->LoadSpace.length = length;
            z->LoadSpace.layerLoading = layer;
        }
        c->pallet.minutilforlayers = 1;
    }
};

TEST(MpeCompare, EmptyOrOpenSetCandidateIsNeverTakenNotEvenFirst) {
    for (const bool openSet : {false, true}) {
        SCOPED_TRACE(openSet ? "open set" : "no boxes");
        CompareModel m;
        if (openSet) {
            auto& g = *m.sol.BData->groups.emplace_back(std::make_unique<tGroupInfo>());
            g.index = 1;
            g.treatAsSet = true;
            m.box->group = &g;
            m.Row(m.C(), 3);
            m.C().Remaining[0] = 97;  // of the set still to place
        }
        m.Row(m.B(), 1);
        m.sol.ForceNext = true;
        EXPECT_FALSE(m.sol.CompareCandidate());
        EXPECT_TRUE(m.sol.ForceNext);
        EXPECT_EQ(m.B().numboxes, 1);
        EXPECT_EQ(m.sol.Pool.Count(), 0);
        EXPECT_FALSE(m.sol.Accepted);
    }
}

TEST(MpeCompare, FirstCandidateOfAZoneReplacesABetterBest) {
    CompareModel m;
    m.Row(m.C(), 2);
    m.Row(m.B(), 8);
    m.sol.ForceNext = true;
    m.sol.BestFillRatio = 0.9;
    m.sol.Iteration = 7;
    EXPECT_TRUE(m.sol.CompareCandidate());
    EXPECT_FALSE(m.sol.ForceNext);
    EXPECT_EQ(m.B().numboxes, 2);
    EXPECT_DOUBLE_EQ(m.sol.BestFillRatio, m.C().FillRatio());
    EXPECT_TRUE(m.sol.Accepted);
    EXPECT_EQ(m.sol.LastAcceptIter, 7);
    EXPECT_EQ(m.sol.BestMergedBlocks, m.sol.MergedBlockCount(m.B()));
    ASSERT_EQ(m.sol.Pool.Count(), 1);
    EXPECT_EQ(m.sol.Pool[0]->numboxes, 2);
    EXPECT_TRUE(m.Traced("force replacement - 7 - ##0## 2 loaded"));
}

TEST(MpeCompare, FlexibleContainersDecideOnBoxesThenFlexibleVolume) {
    struct Case {
        const char* name;
        int32_t cUnits, bUnits;
        double cLength;  // where the candidate's row stands: its used length
        bool taken;
    };
    const Case cases[] = {
        {"more boxes", 3, 2, 50, true},
        {"fewer boxes", 2, 3, 0, false},
        {"same boxes, smaller volume", 2, 2, 0, true},
        {"same boxes, same volume", 2, 2, 10, false},
        {"same boxes, larger volume", 2, 2, 30, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CompareModel m;
        m.c->flexiDims.flexibledims = true;
        m.Row(m.C(), k.cUnits, k.cLength);
        m.Row(m.B(), k.bUnits, 10);
        // Later tests would take the candidate on value: only this one decides.
        m.B().value = 5;
        EXPECT_EQ(m.sol.CompareCandidate(), k.taken);
        EXPECT_EQ(m.B().numboxes, k.taken ? k.cUnits : k.bUnits);
        EXPECT_EQ(m.Traced("flex - better"), k.taken);
        EXPECT_FALSE(m.Traced("below value max"));
    }
}

TEST(MpeCompare, TakeThatGoesOnStaysWhenALaterTestRejects) {
    CompareModel m;
    m.SetFeature(ftrDRoK);
    tBoxInfo& heavy = m.Box(10, 10, 10, 100, 50);
    m.StartLoads();
    m.Partial(60, true);
    m.Row(m.C(), 4, 0, &heavy);
    m.Row(m.B(), 4);
    // The zone has seen a far better fill: the candidate's fill is out of reach.
    m.sol.BestFillRatio = 0.9;
    EXPECT_TRUE(m.sol.CompareCandidate());
    EXPECT_TRUE(m.Traced("heavier layer # 4 4 - "));
    EXPECT_FALSE(m.Traced("better+ fill"));
    // Not undone: the best and the pool hold the candidate.
    EXPECT_EQ(m.B().blocks[0]->box, &heavy);
    ASSERT_EQ(m.sol.Pool.Count(), 1);
    EXPECT_EQ(m.sol.Pool[0]->blocks[0]->box, &heavy);
}

TEST(MpeCompare, EachBranchTakesSlightlyMoreFillWithItsOwnReason) {
    enum Space { kLayer, kZone, kWhole };
    struct Case {
        const char* name;
        Space space;
        const char* reason;
    };
    const Case cases[] = {
        {"partial layer zone", kLayer, "more fill # 5 5 - "},
        {"partial zone", kZone, "better fill # 5 5 - "},
        {"whole container", kWhole, "newsol6 | iter"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CompareModel m;
        if (k.space != kWhole) m.Partial(60, k.space == kLayer);
        m.Row(m.C(), 5);
        m.Row(m.B(), 4);
        EXPECT_TRUE(m.sol.CompareCandidate());
        EXPECT_TRUE(m.Traced(k.reason));
        EXPECT_EQ(m.Traced("more fill"), k.space == kLayer);
        EXPECT_EQ(m.B().numboxes, 5);
        EXPECT_EQ(m.sol.Pool.Count(), 1);
    }
}

// A fill measured against a smaller (shrunk) space never lets fewer units replace the best, in the
// last zone (what the candidate leaves out stays out of the container) or before it; the same units
// in less room are taken (the compaction).
TEST(MpeCompare, FewerUnitsOnASmallerSpaceNeverReplaceTheBest) {
    struct Case {
        const char* name;
        bool lastZone;
        int32_t cUnits;
        bool taken;
    };
    const Case cases[] = {
        {"fewer units, last zone", true, 3, false},
        {"fewer units, zone before the last", false, 3, false},
        {"as many units", true, 4, true},
        {"more units", true, 5, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CompareModel m;
        m.Partial(60, false);
        m.C().LoadSpace.length = 30;  // the best's is 60 long
        m.Row(m.C(), k.cUnits);
        m.Row(m.B(), 4);
        m.sol.LastZone = k.lastZone;
        ASSERT_GT(m.C().FillRatio(), m.B().FillRatio());
        EXPECT_EQ(m.sol.CompareCandidate(), k.taken);
        EXPECT_EQ(m.B().numboxes, k.taken ? k.cUnits : 4);
    }
}

TEST(MpeCompare, MoreRestrictedUnitsKeepThePoolMoreFillClearsIt) {
    for (const bool restricted : {true, false}) {
        SCOPED_TRACE(restricted ? "better 4 stack" : "better fill");
        CompareModel m;
        tBoxInfo& r = m.Box(10, 10, 10, 100);
        r.cannotStandOnAll = restricted;
        m.StartLoads();
        m.Partial(60, false);
        m.Row(m.B(), 4);
        m.sol.StoreInPool(false);
        m.sol.StoreInPool(false);
        m.Row(m.C(), 4, 0, &r);
        m.Row(m.C(), 1, 10);
        EXPECT_TRUE(m.sol.CompareCandidate());
        EXPECT_TRUE(m.Traced(restricted ? "better 4 stack # 5 5 - " : "better fill # 5 5 - "));
        EXPECT_EQ(m.sol.Pool.Count(), restricted ? 3 : 1);
    }
}

TEST(MpeCompare, EqualFillInAnotherArrangementIsStoredAsAStartPoint) {
    struct Case {
        const char* name;
        int32_t poolBefore;
        bool lastZone;
        bool stored;
    };
    const Case cases[] = {
        {"stored", 0, false, true},
        {"pool full", 10, false, false},
        {"last zone", 0, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MpeSolModel m;
        tBoxInfo& a = m.Box(20, 10, 10, 100);
        tBoxInfo& b = m.Box(10, 20, 10, 100);
        m.sol.BData->loadTargetValue = 999;
        m.StartLoads();
        m.Put(*m.sol.Candidate, a, T3DCoord{0, 0, 0}, 1, 2);
        m.Put(*m.sol.Best, b, T3DCoord{0, 0, 0}, 2, 1);
        for (int32_t i = 0; i < k.poolBefore; ++i) m.sol.StoreInPool(false);
        m.sol.LastZone = k.lastZone;
        EXPECT_FALSE(m.sol.CompareCandidate());
        EXPECT_EQ(m.sol.Best->blocks[0]->box, &b);
        EXPECT_EQ(m.Traced("extra sol"), k.stored);
        EXPECT_EQ(m.sol.Pool.Count(), k.poolBefore + (k.stored ? 1 : 0));
        if (!k.stored) continue;
        // The same arrangement again is not stored twice.
        m.trace->lines.clear();
        EXPECT_FALSE(m.sol.CompareCandidate());
        EXPECT_FALSE(m.Traced("extra sol"));
        EXPECT_EQ(m.sol.Pool.Count(), 1);
    }
}

TEST(MpeCompare, PoolKeepsTenLargestOrThreeNewestInCooperativeModes) {
    struct Case {
        const char* name;
        bool cooperative;
        bool marnovi;
        int32_t kept;
        int32_t firstUnits;  // units of the first entry left
    };
    // Stores of 12 loads of 1 .. 12 units, each store with one unit more: the smallest goes first,
    // or in the cooperative modes the oldest.
    const Case cases[] = {
        {"plain", false, false, 10, 3},
        {"cooperative", true, false, 3, 10},
        {"cooperative with marnovi", true, true, 10, 3},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CompareModel m;
        if (k.cooperative) m.sol.Options->threadmodes.Include(thmBestSingleLC);
        if (k.marnovi) m.SetFeature(ftrMarnovi);
        for (int32_t i = 0; i < 12; ++i) {
            m.Row(m.C(), 1, 10.0 * i);
            m.sol.StoreInPool(false);
            EXPECT_LE(m.sol.Pool.Count(), k.kept);
        }
        ASSERT_EQ(m.sol.Pool.Count(), k.kept);
        EXPECT_EQ(m.sol.Pool[0]->numboxes, k.firstUnits);
        EXPECT_EQ(m.sol.Pool[k.kept - 1]->numboxes, 12);
    }
}

// What a start point hands on: its own figures, and what a zone start copied from it (with the
// load space) holds.
void ExpectSameStart(const tZoneLoad& got, const tZoneLoad& want) {
    EXPECT_TRUE(test::Keys(got) == test::Keys(want));
    EXPECT_EQ(got.numboxes, want.numboxes);
    EXPECT_DOUBLE_EQ(got.effvolume, want.effvolume);
    EXPECT_DOUBLE_EQ(got.weight, want.weight);
    EXPECT_EQ(got.FootprintPieces.Count(), want.FootprintPieces.Count());
    EXPECT_EQ(got.TargetCount, want.TargetCount);
    EXPECT_EQ(got.Remaining, want.Remaining);
    EXPECT_EQ(got.savedtargets, want.savedtargets);
    EXPECT_EQ(got.CompareCount, want.CompareCount);
    EXPECT_EQ(got.SeqFloor, want.SeqFloor);
    EXPECT_EQ(got.CurSeq, want.CurSeq);
    EXPECT_EQ(got.IterNo, want.IterNo);
    EXPECT_DOUBLE_EQ(got.maxstacktop, want.maxstacktop);
    const tSpaceData& a = got.LoadSpace;
    const tSpaceData& b = want.LoadSpace;
    EXPECT_DOUBLE_EQ(a.length, b.length);
    EXPECT_DOUBLE_EQ(a.width, b.width);
    EXPECT_DOUBLE_EQ(a.height, b.height);
    EXPECT_DOUBLE_EQ(a.crd.lcoord, b.crd.lcoord);
    EXPECT_DOUBLE_EQ(a.crd.wcoord, b.crd.wcoord);
    EXPECT_EQ(a.layerLoading, b.layerLoading);
    EXPECT_EQ(a.compacting, b.compacting);
}

// A store reuses an entry the pool lets go (evicted from a full pool, or cleared) and keeps
// nothing of it: the entry and the zone start later copied from it, load space included, are what
// a new load would have given, though the entry held more blocks and pieces, a moved load space
// and sequence marks, and another iteration's settings.
TEST(MpeCompare, PoolEntryLetGoIsStoredAgainWithNothingOfItsOwn) {
    for (const bool clearPool : {false, true}) {
        SCOPED_TRACE(clearPool ? "pool cleared" : "full pool evicts");
        CompareModel m;
        tBoxInfo& other = m.Box(20, 10, 10, 50);
        m.StartLoads();
        for (int32_t i = 0; i < kStartPoolLimit; ++i) {
            m.C().ResetLoad();
            m.Row(m.C(), 4 + i, 0);
            m.Row(m.C(), 2, 20, &other);
            m.C().AddFootprintPiece(T3DCoord{0, 0, 10}, 0, kNotRound, 10, 10, 0);
            m.C().AddFootprintPiece(T3DCoord{10, 0, 10}, 0, kNotRound, 10, 10, 0);
            m.sol.StoreInPool(false);
        }
        ASSERT_EQ(m.sol.Pool.Count(), kStartPoolLimit);
        std::vector<const tZoneLoad*> before;
        for (const auto& e : m.sol.Pool) before.push_back(e.get());
        // As a zone's frames and marks leave them.
        for (const auto& e : m.sol.Pool) {
            e->LoadSpace.length = 55;
            e->LoadSpace.crd.lcoord = 7;
            e->LoadSpace.layerLoading = true;
            e->LoadSpace.compacting = true;
            e->SeqFloor = 3;
            e->CurSeq = 4;
        }
        m.sol.IterationsInContainer = 12;
        m.sol.RemainingVolume = 5e6;
        // A smaller candidate of the other box type only.
        m.C().ResetLoad();
        m.Row(m.C(), 1, 0, &other);
        m.C().CompareCount = tSol::CompareCountOf(m.C());
        m.sol.StoreInPool(clearPool);

        ASSERT_EQ(m.sol.Pool.Count(), clearPool ? 1 : kStartPoolLimit);
        const tZoneLoad& stored = *m.sol.Pool[m.sol.Pool.Count() - 1];
        // Evicted: the smallest, the first; cleared: any of them.
        if (clearPool)
            EXPECT_NE(std::find(before.begin(), before.end(), &stored), before.end());
        else
            EXPECT_EQ(&stored, before[0]);
        const std::unique_ptr<tZoneLoad> fresh = m.sol.NewZoneLoad();
        fresh->ResetLoad();
        m.C().CopyTo(*fresh, false);
        ExpectSameStart(stored, *fresh);
        ASSERT_EQ(stored.blocks.Count(), 1);
        EXPECT_EQ(stored.blocks[0]->box, &other);
        // The zone start the pool is carried into.
        const std::unique_ptr<tZoneLoad> start = m.sol.NewZoneLoad();
        const std::unique_ptr<tZoneLoad> freshStart = m.sol.NewZoneLoad();
        stored.CopyTo(*start, true);
        fresh->CopyTo(*freshStart, true);
        ExpectSameStart(*start, *freshStart);
    }
}

// Loads made before the box types changed are not taken again: their per-box arrays would not fit.
TEST(MpeCompare, PoolEntriesOfOtherBoxTypesAreNotReused) {
    CompareModel m;
    m.Row(m.C(), 3);
    for (int32_t i = 0; i < 3; ++i) m.sol.StoreInPool(false);
    m.sol.StoreInPool(true);  // two let go
    m.Box(20, 10, 10, 50);
    m.StartLoads();
    m.Row(m.C(), 2);
    ASSERT_NO_THROW(m.sol.StoreInPool(true));
    ASSERT_EQ(m.sol.Pool.Count(), 1);
    EXPECT_EQ(m.sol.Pool[0]->TargetCount.size(), 2u);
    EXPECT_EQ(m.sol.Pool[0]->numboxes, 2);
}

TEST(MpeCompare, CompareCountFallsBackAndWrapsWithoutOverflow) {
    MpeSolModel m;
    // 120 long: a grid unit is a whole length unit; configurations 1000 long give g = 1000.
    tBoxInfo& big = m.Box(1000, 1, 1, 100000);
    tBoxInfo& other = m.Box(999, 1, 1, 100000);
    m.StartLoads();
    tZoneLoad& z = *m.sol.Candidate;
    m.Put(z, big, T3DCoord{}, 2000);  // 2000 x 1000 x 1000 = 2e9: still an integer
    EXPECT_EQ(tSol::CompareCountOf(z), 2000000000);
    m.Put(z, big, T3DCoord{}, 3000);  // 3e9 is not: 3000 x 1000 instead
    EXPECT_EQ(tSol::CompareCountOf(z), 2003000000);
    m.Put(z, big, T3DCoord{}, 2000);
    m.Put(z, big, T3DCoord{}, 2000);  // beyond 2^32: the sum wraps
    const uint64_t sum = 3ull * 2000000000ull + 3000000ull;
    EXPECT_EQ(tSol::CompareCountOf(z), static_cast<int32_t>(static_cast<uint32_t>(sum)));
    // Equal arrangements, equal counts; a different length, another count.
    auto y = m.sol.NewZoneLoad();
    y->ResetLoad();
    z.CopyTo(*y, false);
    EXPECT_EQ(tSol::CompareCountOf(*y), tSol::CompareCountOf(z));
    m.Put(*y, other, T3DCoord{}, 1);
    EXPECT_NE(tSol::CompareCountOf(*y), tSol::CompareCountOf(z));
}

TEST(MpeCompare, CustomerTestsBeforeTheBranches) {
    struct Case {
        const char* name;
        TFeature feature;
        int32_t cValue, bValue;  // HZV: the last blocks' stack counts; pruvel: the split counts of the best
        bool taken;
        const char* reason;
    };
    // The candidate holds one unit more than the best; pruvel's candidate has one split.
    const Case cases[] = {
        {"hzv: fewer stacks", ftrHZV, 2, 3, true, "stack cnt better - it"},
        {"hzv: more stacks", ftrHZV, 3, 2, false, nullptr},
        {"hzv: same stacks, more fill", ftrHZV, 2, 2, true, "newsol6"},
        {"pruvel: fewer splits", ftrPruvel, 0, 2, true, "lower split count - it"},
        {"pruvel: more splits", ftrPruvel, 0, 0, false, nullptr},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CompareModel m;
        m.SetFeature(k.feature);
        if (k.feature == ftrPruvel) m.Partial(60, true);
        m.Row(m.C(), 5);
        m.Row(m.B(), 4);
        m.C().blocks.Last()->partgroup = k.cValue;
        m.B().blocks.Last()->partgroup = k.bValue;
        m.B().AcceptCount = k.bValue;
        m.B().CurLayer.FreeTopArea = 400;  // the best's layer covers its area too
        // 5 of the candidate's 10 placed while the pallet takes them all: one split.
        m.C().TargetCount[0] = 10;
        m.C().Remaining[0] = 5;
        m.c->pallet.loadinlayers = true;
        EXPECT_EQ(m.sol.CompareCandidate(), k.taken);
        EXPECT_EQ(m.B().numboxes, k.taken ? 5 : 4);
        if (k.reason != nullptr) {
            EXPECT_TRUE(m.Traced(k.reason));
        }
    }
}

TEST(MpeHandOver, BoxLoadedInPartIsRememberedUnderConsecutiveLoading) {
    struct Case {
        const char* name;
        bool consecutive;
        bool pruvel;
        int32_t loaded;  // units of the second box type in the load (of 10 still to load)
        bool split;
    };
    const Case cases[] = {
        {"split", true, false, 4, true},
        {"all that was left", true, false, 10, false},
        {"not consecutive", false, false, 4, false},
        {"pruvel", true, true, 4, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MpeSolModel m;
        tBoxInfo& whole = m.Box(10, 10, 10, 3);
        tBoxInfo& part = m.Box(10, 10, 10, 10);
        m.c->settings.loadproductsconsecutively = k.consecutive;
        if (k.pruvel) m.SetFeature(ftrPruvel);
        TFinalLoad load(m.sol.BData.get(), false, m.c, m.sol.Options.get(), m.sol.GData.get(), m.sol.CData.get());
        for (tBoxInfo* b : {&whole, &part}) {
            auto blk = std::make_unique<tBlockInfo>(T3DCoord{}, 10, 10, 10);
            blk->box = b;
            load.blocks.Add(std::move(blk));
        }
        load.boxCounts = {3, k.loaded};
        tGroupInfo open;
        load.curgroup = &open;
        m.sol.SplitBox = &whole;  // the previous container's: replaced
        EXPECT_EQ(m.sol.RememberOpenGroup(load, *m.c), &open);
        EXPECT_EQ(m.sol.OpenGroup, &open);
        EXPECT_EQ(m.sol.SplitBox, k.split ? &part : nullptr);
    }
}

TEST(MpeHandOver, LoadedContainerChoiceReadsThisEnginesLoads) {
    struct Figures {
        double volume, weight, usedheight;
        bool allloaded;
    };
    struct Case {
        const char* name;
        uint8_t rule;
        double drawWeight;
        Figures a, b;
        bool aBetter, bBetter;
    };
    const Case cases[] = {
        {"equal loads", 0, 1, {1e5, 100, 100, false}, {1e5, 100, 100, false}, false, false},
        {"equal loads, rule 9", 9, 1, {1e5, 100, 100, true}, {1e5, 100, 100, true}, false, false},
        {"all loaded first", 0, 1, {1e5, 100, 100, true}, {2e5, 100, 100, false}, true, false},
        // The same volume standing lower is denser; the mixed fill sees no difference.
        {"rule 9: fill density", 9, 1, {1e5, 100, 100, false}, {1e5, 100, 150, false}, true, false},
        {"rule 0: no density", 0, 1, {1e5, 100, 100, false}, {1e5, 100, 150, false}, false, false},
        // The mixed fill at the search's draw weight: all weight.
        {"mixed fill by weight", 0, 0, {1e5, 500, 100, false}, {2e5, 100, 100, false}, true, false},
        {"rule 1: volume", 1, 0, {1e5, 500, 100, false}, {2e5, 100, 100, false}, false, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MpeSolModel m;
        m.sol.Options->containerselectionrule = k.rule;
        m.sol.DrawWeight = k.drawWeight;
        auto make = [&](const Figures& f) {
            auto x = std::make_unique<TFinalLoad>(m.sol.BData.get(), false, m.c, m.sol.Options.get(),
                                                  m.sol.GData.get(), m.sol.CData.get());
            x->volume = x->effvolume = f.volume;
            x->weight = f.weight;
            x->usedlength = 120;
            x->usedwidth = 80;
            x->usedheight = f.usedheight;
            x->allloaded = f.allloaded;
            return x;
        };
        auto a = make(k.a);
        auto b = make(k.b);
        EXPECT_EQ(m.sol.IsBetterLoadedContainer(*a, *b), k.aBetter);
        EXPECT_EQ(m.sol.IsBetterLoadedContainer(*b, *a), k.bBetter);
    }
}

}  // namespace
}  // namespace trv::mpe
