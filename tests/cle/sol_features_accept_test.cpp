#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <vector>

#include "cle/sol_fixture.hpp"

namespace trv::cle {
namespace {

using test::SolModel;

// A candidate N (cur) against a best B in a 100 x 100 x 100 container of 10 x 10 x 10 boxes, with
// one customer's rules on.
struct FeatureCascade : SolModel {
    tBoxInfo* box = nullptr;

    explicit FeatureCascade(TFeature f) : SolModel(100, 100, 100) {
        box = &Box(10, 10, 10, 1000);
        Start();
        for (tZoneLoad* z : {sol.cur.get(), sol.best.get()}) Target(*z, *box, 1000);
        sol.lastZone = true;
        SetFeature(f);
        c->settings.maxlengthgap = 5;
    }
    tZoneLoad& N() { return *sol.cur; }
    tZoneLoad& B() { return *sol.best; }
    // Units at the given length coordinates of zone z, each on the floor at width 0.
    void At(tZoneLoad& load, std::initializer_list<double> backs, int32_t zone = 0) {
        for (const double l : backs) Place(load, *box, T3DCoord{l, 0, 0}, 1, 1, 1, zone);
        load.zoneUsedLength = load.usedLength;
    }
    // A column of n units at the back; parts: the stack count its block carries.
    void Column(tZoneLoad& load, int32_t n, int32_t parts = 0) {
        Place(load, *box, T3DCoord{0, 0, 0}, 1, 1, n).partTotal = parts;
        load.zoneUsedLength = load.usedLength;
    }
};

TEST(SolFeaturesAccept, SeparatedZonesPreferLoadsBelowTheDoorWithShortGapsAndShortZones) {
    struct Case {
        const char* name;
        std::function<void(FeatureCascade&)> setup;
        bool result;
        int32_t bestUnits;
    };
    const Case cases[] = {
        // Below the door height wins over more units, above it loses to fewer.
        {"below the door", [](FeatureCascade& c) { c.c->doorHeight = 25; c.Column(c.N(), 2); c.Column(c.B(), 3); },
         true, 2},
        {"above the door", [](FeatureCascade& c) { c.c->doorHeight = 25; c.Column(c.N(), 4); c.Column(c.B(), 2); },
         false, 2},
        // Odd zone: the gap between the far zone's front and the near zone's start.
        {"shorter gap than a gap too long",
         [](FeatureCascade& c) {
             c.sol.zoneIndex = 1;
             c.At(c.N(), {0}, 1);
             c.At(c.N(), {20}, 0);  // gap 10
             c.At(c.B(), {0}, 1);
             c.At(c.B(), {50, 60}, 0);  // gap 40
         },
         true, 2},
        {"gap too long",
         [](FeatureCascade& c) {
             c.sol.zoneIndex = 1;
             c.At(c.N(), {0}, 1);
             c.At(c.N(), {50, 60}, 0);  // gap 40
             c.At(c.B(), {0}, 1);
             c.At(c.B(), {13}, 0);  // gap 3
         },
         false, 2},
        // Even zone, equal volumes: the shorter zone wins.
        {"shorter zone", [](FeatureCascade& c) { c.Column(c.N(), 2); c.At(c.B(), {0, 10}); }, true, 2},
        {"longer zone", [](FeatureCascade& c) { c.At(c.N(), {0, 10}); c.Column(c.B(), 2); }, false, 2},
    };
    for (const Case& k : cases) {
        FeatureCascade c(ftrVantric);
        k.setup(c);
        const double nLength = c.N().usedLength;
        EXPECT_EQ(c.sol.CompareCandidate(), k.result) << k.name;
        EXPECT_EQ(c.B().numUnits, k.bestUnits) << k.name;
        if (k.result) {
            EXPECT_DOUBLE_EQ(c.B().usedLength, nLength) << k.name;
        }
    }
}

// Under the HZV rules a layered pallet prefers the candidate whose last block carries the smaller
// stack count, before any fill is weighed; blocks without a count leave it to the fill.
TEST(SolFeaturesAccept, HZVLayersPreferTheSmallerStackCount) {
    struct Case {
        const char* name;
        bool layers;
        int32_t nUnits, nParts, bUnits, bParts;
        bool result;
    };
    const Case cases[] = {
        {"smaller count, fewer units", true, 2, 2, 3, 3, true},
        {"larger count, more units", true, 4, 3, 2, 2, false},
        {"equal counts: the fill", true, 4, 2, 2, 2, true},
        {"no counts: the fill", true, 2, 0, 3, 3, false},
        {"not in layers: the fill", false, 2, 2, 3, 3, false},
    };
    for (const Case& k : cases) {
        FeatureCascade c(ftrHZV);
        c.c->pallet.loadinlayers = k.layers;
        c.Column(c.N(), k.nUnits, k.nParts);
        c.Column(c.B(), k.bUnits, k.bParts);
        EXPECT_EQ(c.sol.CompareCandidate(), k.result) << k.name;
        EXPECT_EQ(c.B().numUnits, k.result ? k.nUnits : k.bUnits) << k.name;
    }
}

}  // namespace
}  // namespace trv::cle
