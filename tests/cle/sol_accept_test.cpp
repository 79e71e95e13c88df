#include <gtest/gtest.h>

#include <functional>

#include "cle/sol_fixture.hpp"

namespace trv::cle {
namespace {

using test::SolModel;

// A search in progress over a 100 x 100 x 100 container and 10 x 10 x 10 boxes (1000 units of
// 1000 volume each), with a candidate N (cur) and a best B of a few blocks each.
struct Cascade : SolModel {
    tBoxInfo* box = nullptr;
    tBoxInfo* restricted = nullptr;

    explicit Cascade(int32_t type = fixture::kTruck) : SolModel(100, 100, 100, type) {
        box = &Box(10, 10, 10, 1000);
        restricted = &Box(10, 10, 10, 1000);
        restricted->cannotStandOnAll = true;
        Start();
        for (tZoneLoad* z : {sol.cur.get(), sol.best.get()}) {
            Target(*z, *box, 1000);
            Target(*z, *restricted, 1000);
        }
        sol.lastZone = true;
    }
    tZoneLoad& N() { return *sol.cur; }
    tZoneLoad& B() { return *sol.best; }
    // n units of the box type in a row along the length, from the back.
    void Row(tZoneLoad& z, tBoxInfo& b, int32_t n, double w = 0) {
        for (int32_t i = 0; i < n; ++i) Place(z, b, T3DCoord{10.0 * i, w, 0});
    }
    // A zone shorter than the container: the partial-space tests apply.
    void PartialSpace() {
        for (tZoneLoad* z : {&N(), &B()}) z->space.length = 50;
    }
};

struct AcceptCase {
    const char* name;
    std::function<void(Cascade&)> setup;
    bool result;
    int32_t bestUnits;  // units of the best afterwards
};

TEST(SolAccept, TheCascadeDecidesByStage) {
    const AcceptCase cases[] = {
        // Stage 0 and 1: such a candidate never becomes the best, even as the zone's first.
        {"zero units", [](Cascade& c) { c.sol.firstCandidate = true; c.Row(c.B(), *c.box, 2); }, false, 2},
        {"incomplete flagged group",
         [](Cascade& c) {
             c.sol.bData->groups.push_back(std::make_unique<tGroupInfo>());
             tGroupInfo& g = *c.sol.bData->groups.back();
             g.index = 1;
             g.treatAsSet = true;
             c.box->group = &g;
             c.sol.firstCandidate = true;
             c.Row(c.N(), *c.box, 5);
         },
         false, 0},
        {"fill target missed",
         [](Cascade& c) {
             c.N().space.minFill = 0.9;
             c.sol.firstCandidate = true;
             c.Row(c.N(), *c.box, 5);
         },
         false, 0},
        // Stage 2: the zone's first candidate is taken as it is.
        {"force replacement", [](Cascade& c) { c.sol.firstCandidate = true; c.Row(c.N(), *c.box, 3); c.Row(c.B(), *c.box, 9); }, true, 3},
        // Flexible containers decide by units first, whatever the flexible box.
        {"flex fewer units",
         [](Cascade& c) {
             c.c->flexiDims.flexibledims = true;
             c.Row(c.N(), *c.box, 3);
             c.Row(c.B(), *c.box, 4);
         },
         false, 4},
        {"flex more units",
         [](Cascade& c) {
             c.c->flexiDims.flexibledims = true;
             c.Row(c.N(), *c.box, 5);
             c.Row(c.B(), *c.box, 4);
         },
         true, 5},
        // Stage 4, a zone of a container that is not a pallet: more fill wins.
        {"zone better fill",
         [](Cascade& c) {
             c.PartialSpace();
             c.Row(c.N(), *c.box, 5);
             c.Row(c.B(), *c.box, 4);
         },
         true, 5},
        {"zone less fill",
         [](Cascade& c) {
             c.PartialSpace();
             c.Row(c.N(), *c.box, 3);
             c.Row(c.B(), *c.box, 4);
         },
         false, 4},
        // Stage 5, the whole container: the mixed fill decides, then the shorter load.
        {"container more fill", [](Cascade& c) { c.Row(c.N(), *c.box, 6); c.Row(c.B(), *c.box, 4); }, true, 6},
        {"container less fill", [](Cascade& c) { c.Row(c.N(), *c.box, 3); c.Row(c.B(), *c.box, 4); }, false, 4},
        {"DEWNA overwrites and says no",
         [](Cascade& c) {
             c.SetFeature(ftrDEWNA);
             c.Row(c.N(), *c.box, 1);
             c.Row(c.B(), *c.box, 4);
         },
         false, 1},
    };
    for (const AcceptCase& tc : cases) {
        Cascade c;
        tc.setup(c);
        EXPECT_EQ(c.sol.CompareCandidate(), tc.result) << tc.name;
        EXPECT_EQ(c.B().numUnits, tc.bestUnits) << tc.name;
    }
}

TEST(SolAccept, SingleLayerNeedsThreePercentMoreAreaOrMoreSpread) {
    struct LayerCase {
        const char* name;
        double ln, lb, ab;  // N's spread area is measured: each block of 10 x 10 gives 100
        bool result;
        int32_t nUnits = 3;  // B holds 3
    };
    const LayerCase cases[] = {
        {"4 % more area", 10400, 10000, 999, true},
        {"2 % more area, no more spread", 10200, 10000, 300, false},
        {"2 % more area, more spread", 10200, 10000, 200, true},
        {"less than 1/1.03 of the area", 9600, 10000, 0, false},
        // Of layers about as full, what the load holds decides (the layer copies count there).
        {"as full, more loaded, no more spread", 10000, 10000, 999, true, 4},
        {"as full, less loaded, more spread", 10000, 10000, 0, false, 2},
    };
    for (const LayerCase& tc : cases) {
        Cascade c(fixture::kPallet);
        c.c->pallet.minutilforlayers = 0;
        for (tZoneLoad* z : {&c.N(), &c.B()}) {
            z->space.layerLoading = true;
            z->layerMode = true;
            z->space.height = 10;  // one layer: a partial space
        }
        c.Row(c.N(), *c.box, tc.nUnits);
        c.Row(c.B(), *c.box, 3);
        c.B().curLayer.units = 3;
        c.N().curLayer.area = tc.ln;
        c.B().curLayer.area = tc.lb;
        c.B().curLayer.reserved = tc.ab;
        EXPECT_EQ(c.sol.CompareCandidate(), tc.result) << tc.name;
        EXPECT_DOUBLE_EQ(c.N().curLayer.reserved, 100.0 * tc.nUnits) << tc.name;
    }
}

// The search shrinks the candidate's space toward the best; a fill is a share of each load's own
// space, so fewer units in the smaller space show the higher fill. They never replace the best,
// in a truck or on a pallet (where a fill 0.05 higher was taken before anything else); the same
// units, or more volume, packed into the smaller space still do.
TEST(SolAccept, AShrunkSpaceNeverTradesUnitsForFill) {
    struct ShrinkCase {
        const char* name;
        int32_t type;
        int32_t smallUnits;  // N's 10 x 10 x 10 units; B holds 4 of them
        int32_t bigUnits;    // N's 20 x 20 x 20 units
        bool result;
    };
    const ShrinkCase cases[] = {
        {"truck, fewer units", fixture::kTruck, 3, 0, false},
        {"pallet, fewer units", fixture::kPallet, 3, 0, false},
        {"truck, as many units", fixture::kTruck, 4, 0, true},
        {"pallet, as many units", fixture::kPallet, 4, 0, true},
        {"truck, fewer but larger units", fixture::kTruck, 0, 1, true},
    };
    for (const ShrinkCase& tc : cases) {
        SolModel m(100, 100, 100, tc.type);
        tBoxInfo& small = m.Box(10, 10, 10, 100);
        tBoxInfo& big = m.Box(20, 20, 20, 10);
        m.Start();
        for (tZoneLoad* z : {m.sol.cur.get(), m.sol.best.get()}) {
            SolModel::Target(*z, small, 100);
            SolModel::Target(*z, big, 10);
        }
        tZoneLoad& N = *m.sol.cur;
        tZoneLoad& B = *m.sol.best;
        for (int32_t i = 0; i < 4; ++i) SolModel::Place(B, small, T3DCoord{10.0 * i, 0, 0});
        N.space.length = 40;  // B's space is the whole container
        for (int32_t i = 0; i < tc.smallUnits; ++i) SolModel::Place(N, small, T3DCoord{10.0 * i, 0, 0});
        for (int32_t i = 0; i < tc.bigUnits; ++i) SolModel::Place(N, big, T3DCoord{0, 20.0 * i, 0});
        B.ComputeUsedExtents();
        m.sol.bestFillRatio = B.CurrentFillRatio();
        EXPECT_EQ(m.sol.CompareCandidate(), tc.result) << tc.name;
        EXPECT_EQ(B.numUnits, tc.result ? tc.smallUnits + tc.bigUnits : 4) << tc.name;
    }
}

TEST(SolAccept, BetterFourStackKeepsThePoolOtherAcceptancesClearIt) {
    for (const bool stack : {true, false}) {
        Cascade c(fixture::kPallet);
        c.PartialSpace();
        c.sol.pool.Add(c.Load());
        c.sol.pool.Add(c.Load());
        c.Row(c.B(), *c.box, 4);
        if (stack)
            c.Row(c.N(), *c.restricted, 4);  // same fill, more stack-restricted units
        else
            c.Row(c.N(), *c.box, 5, 20);     // more fill, not above 0.05 more
        c.B().ComputeUsedExtents();
        c.sol.bestFillRatio = c.B().CurrentFillRatio();
        ASSERT_TRUE(c.sol.CompareCandidate()) << stack;
        EXPECT_EQ(c.sol.pool.Count(), stack ? 3 : 1) << stack;
    }
}

TEST(SolAccept, PoolDropsTheSmallestVolumeOrInSingleContainerModesTheOldest) {
    for (const bool single : {false, true}) {
        Cascade c;
        if (single) c.sol.optInfo->threadmodes.Include(thmBestSingleLC);
        for (int32_t i = 0; i < 10; ++i) {
            auto z = c.Load();
            z->loadedVolume = i == 4 ? 1 : 100 + i;  // entry 4 holds the least
            c.sol.pool.Add(std::move(z));
        }
        c.Row(c.N(), *c.box, 2);
        c.sol.StoreInPool(false);
        if (!single) {
            ASSERT_EQ(c.sol.pool.Count(), 10);
            for (int32_t i = 0; i < 9; ++i) EXPECT_NE(c.sol.pool[i]->loadedVolume, 1) << i;
        } else {
            ASSERT_EQ(c.sol.pool.Count(), 3);
            EXPECT_EQ(c.sol.pool[0]->loadedVolume, 108);  // the two newest stay
            EXPECT_EQ(c.sol.pool[1]->loadedVolume, 109);
        }
        EXPECT_EQ(c.sol.pool[c.sol.pool.Count() - 1]->numUnits, 2);
    }
}

TEST(SolAccept, AnEqualCandidateIsStoredOnceAndNeverWins) {
    Cascade c;
    c.sol.lastZone = false;
    c.Row(c.B(), *c.box, 4);
    c.Row(c.N(), *c.box, 4);
    c.B().loadSignature = 12345;  // B's own signature does not count, only the pool's
    EXPECT_FALSE(c.sol.CompareCandidate());
    EXPECT_EQ(c.sol.pool.Count(), 1);
    EXPECT_EQ(c.sol.pool[0]->loadSignature, c.sol.LoadSignature(c.N()));
    EXPECT_FALSE(c.sol.CompareCandidate());  // its twin is in the pool now
    EXPECT_EQ(c.sol.pool.Count(), 1);
}

TEST(SolAccept, LoadSignatureWrapsAtThirtyTwoBits) {
    Cascade c;
    // g = 10 grid units per box: 4 units give 400; 2^32 / 100 units would overflow a signed sum.
    c.Row(c.N(), *c.box, 4);
    EXPECT_EQ(c.sol.LoadSignature(c.N()), 400);
    tBlockInfo& big = c.Place(c.N(), *c.box, T3DCoord{0, 50, 0}, 10, 10, 10);
    big.numdeep = 2000000;  // 2e9 units x 100
    const uint32_t expect = 400u + 200000000u * 100u;  // wraps
    EXPECT_EQ(static_cast<uint32_t>(c.sol.LoadSignature(c.N())), expect);
}

}  // namespace
}  // namespace trv::cle
