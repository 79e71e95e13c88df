// The choice between two finished loads that both engines share.
#include <gtest/gtest.h>

#include <functional>

#include "engine/loaded_container_rule.hpp"
#include "foundation/features.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/fixture.hpp"

namespace trv {
namespace {

// Two container types: the search's (X) and another (Y), both available.
struct RuleModel {
    fixture::PackingFixture fx;
    tGData g;
    TContainerInfo* x = nullptr;
    TContainerInfo* y = nullptr;
    RuleModel() {
        const int32_t ix = fx.AddContainer(fixture::MakeContainer(100, 100, 100));
        const int32_t iy = fx.AddContainer(fixture::MakeContainer(100, 100, 100));
        // The pointers are taken only after both containers are added, because adding moves the
        // ones already stored and would leave x dangling.
        x = &fx.Container(ix);
        y = &fx.Container(iy);
        // Equal volumes make the comparison of container sizes a tie, so a case that leaves them
        // alone gets no answer from the size.
        for (TContainerInfo* c : {x, y}) {
            c->usableVolume = 1e6;
            c->availability = 1;
        }
        g.gap = 1e-6;
    }
    // The search's container stays x whichever load comes first: swapping a and b swaps the loads,
    // but not the limits read from the search, such as valueMax.
    bool Better(const tLoadedContainerFigures& a, const tLoadedContainerFigures& b) const {
        return IsBetterLoadedContainer(a, b, *x, fx.options, fx.cdata, g);
    }
};

// volume and effVolume start equal so that a case can raise just one of them and show which one a
// rule reads. The caller has to set the container before comparing.
tLoadedContainerFigures Load(double volume, double mixedFill = 0.5) {
    tLoadedContainerFigures f;
    f.volume = f.effVolume = volume;
    f.mixedFill = mixedFill;
    f.density = 0.5;
    f.usedLength = 50;
    f.usedHeight = 50;
    return f;
}

// Both answers are stored because they need not be opposites. Two false mean that neither load
// displaces the other; two true mean that each would displace the other, depending on which is
// asked about.
struct Case {
    const char* name;
    uint8_t rule;
    std::function<void(RuleModel&, tLoadedContainerFigures& a, tLoadedContainerFigures& b)> setup;
    bool aBetter;
    bool bBetter;
};

// The two loads start identical and the setup changes only what its case is about. Several cases
// also give b a mixed fill of 0.9 against 0.5, so a can win only if the rule under test comes
// before the mixed fill or replaces it.
TEST(LoadedContainerRule, EachRuleDecidesInItsOrder) {
    using F = tLoadedContainerFigures;
    const Case cases[] = {
        {"hard minimum first", 0,
         [](RuleModel& m, F& a, F& b) {
             m.x->minFillIsHard = m.y->minFillIsHard = true;
             a.minimumsReached = true;
             b.mixedFill = 0.9;
         },
         true, false},
        {"both miss the hard minimum: the rule decides", 0,
         [](RuleModel& m, F&, F& b) {
             // Neither setup line touches minimumsReached, so the flag cannot separate the loads
             // and the mixed fill of 0.9 against 0.5 decides for b.
             m.x->minFillIsHard = m.y->minFillIsHard = true;
             b.mixedFill = 0.9;
         },
         false, true},
        {"morquell: all in", 0,
         [](RuleModel& m, F& a, F& b) {
             // Each load beats the other here: a because it is all in, b because its volume is 900
             // against 500.
             m.fx.SetFeature(ftrMorquell);
             a.allIn = true;
             b.volume = 900;
         },
         true, true},
        {"morquell: more volume", 0,
         [](RuleModel& m, F&, F& b) {
             m.fx.SetFeature(ftrMorquell);
             b.volume = 600;
         },
         false, true},
        {"rule 9 reads the density", 9, [](RuleModel&, F& a, F& b) { a.density = 0.8, b.mixedFill = 0.9; }, true, false},
        {"rule 1 reads the volume", 1, [](RuleModel&, F& a, F& b) { a.volume = 600, b.mixedFill = 0.9; }, true, false},
        {"other rules read the mixed fill", 0, [](RuleModel&, F& a, F&) { a.mixedFill = 0.6; }, true, false},
        {"rule 8: volume per cost", 8, [](RuleModel& m, F&, F& b) { b.container = m.y, m.y->cost = 1e7; }, true, false},
        {"rule 8: all in wins", 8, [](RuleModel&, F& a, F& b) { a.allIn = true, b.volume = 5e5; }, true, true},
        {"rule 2: effective volume", 2, [](RuleModel&, F& a, F& b) { a.effVolume = 600, b.mixedFill = 0.9; }, true, false},
        {"rule 5: a later sequence never wins", 5,
         [](RuleModel& m, F& a, F& b) {
             // a has the better mixed fill but sits in the container with sequence 2, which bars
             // it. The earlier sequence alone does not make b the winner either, so both answers
             // are false.
             b.container = m.y;
             m.x->sequence = 2;
             a.mixedFill = 0.9;
         },
         false, false},
        {"rule 3: not all in never wins", 3, [](RuleModel&, F& a, F&) { a.volume = a.effVolume = 900; }, false, false},
        {"rule 3: the earlier sequence", 3,
         [](RuleModel& m, F& a, F& b) {
             a.allIn = b.allIn = true;
             b.container = m.y;
             m.y->sequence = 1;
         },
         true, false},
        {"value within the search's limit", 0,
         [](RuleModel& m, F& a, F& b) {
             // Only the value separates the loads: 50 is within the limit of 100, 150 is over it.
             m.x->valueMax = 100;
             a.value = 50;
             b.value = 150;
         },
         true, false},
        {"q value within its limit", 0, [](RuleModel&, F&, F& b) { b.qValue = 1.5; }, true, false},
        {"all in before the measure", 0, [](RuleModel&, F& a, F& b) { a.allIn = true, b.mixedFill = 0.9; }, true, false},
        {"smaller container", 0,
         [](RuleModel& m, F&, F& b) {
             b.container = m.y;
             m.y->usableVolume = 2e6;
         },
         true, false},
        {"more effective volume", 0, [](RuleModel&, F& a, F&) { a.effVolume = 600; }, true, false},
        {"fewer zones", 0,
         [](RuleModel& m, F&, F& b) {
             // Both usable volumes are still 1e6, so the size ties and the single zone in y counts
             // against b.
             b.container = m.y;
             m.y->zones.emplace_back(T3DCoord{}, 100, 100, 100);
         },
         true, false},
        {"shorter", 0, [](RuleModel&, F& a, F&) { a.usedLength = 40; }, true, false},
        {"lower when loaded bottom to top", 0,
         [](RuleModel& m, F& a, F& b) {
             // The lengths point the other way, 50 for a and 40 for b, which shows that the height
             // of 40 against 50 is read first in this loading direction.
             m.x->loadBottomToTop = m.y->loadBottomToTop = true;
             a.usedHeight = 40;
             b.usedLength = 40;
         },
         true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // A fresh model for each case, since the setups change containers, features and options
        // that would otherwise leak into the next one.
        RuleModel m;
        m.fx.options.containerselectionrule = k.rule;
        tLoadedContainerFigures a = Load(500);
        tLoadedContainerFigures b = Load(500);
        // Both loads start in x, so this has to come before the setup, which may move b to y.
        a.container = b.container = m.x;
        k.setup(m, a, b);
        EXPECT_EQ(m.Better(a, b), k.aBetter);
        EXPECT_EQ(m.Better(b, a), k.bBetter);
    }
}

TEST(LoadedContainerRule, EqualLoadsAreNeverBetterUnderAnyRule) {
    for (const uint8_t rule : {0, 1, 2, 3, 5, 8, 9}) {
        for (const bool allIn : {false, true}) {
            SCOPED_TRACE(testing::Message() << "rule " << int(rule) << (allIn ? " all in" : ""));
            RuleModel m;
            m.fx.options.containerselectionrule = rule;
            tLoadedContainerFigures a = Load(500);
            a.container = m.x;
            a.allIn = allIn;
            // Copied last, after the container and the all-in flag are set, so the two loads agree
            // in every figure.
            const tLoadedContainerFigures b = a;
            // Rule 8 takes an all-in load whatever the other.
            const bool expected = rule == 8 && allIn;
            EXPECT_EQ(m.Better(a, b), expected);
        }
    }
}

}  // namespace
}  // namespace trv
