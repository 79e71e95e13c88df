/*
 * Checks how two finished container loads are ranked against each other. Each case builds a fresh
 * model, sets the selection rule, costs, minimum fill or feature on it, fills two final loads with
 * plain figures and asks for the comparison in both orders. Asking twice matters because a "no"
 * one way does not mean a "yes" the other way: equal loads give two refusals, and one feature
 * gives two acceptances.
 */
#include <gtest/gtest.h>

#include "cle/sol_fixture.hpp"

namespace trv::cle {
namespace {

using test::SolModel;

// The figures of one load as a case lists them; a shorter initializer leaves the rest at these
// defaults, so most rows have weight 0.
struct Loaded {
    double volume = 0;
    double effective = -1;  // -1: the volume
    bool allIn = false;
    double length = 0;
    double height = 0;
    double weight = 0;
};

// Any negative effective volume is replaced by the loaded volume, while an explicit 0 stays 0. The
// container is left as it was, so a test may set it before or after this call.
void Fill(TFinalLoad& f, const Loaded& x) {
    f.loadedVolume = x.volume;
    f.effectiveVolume = x.effective < 0 ? x.volume : x.effective;
    f.allIn = x.allIn;
    f.usedLength = x.length;
    f.usedHeight = x.height;
    f.loadedWeight = x.weight;
}

// The two expected answers are independent: aBetter is for a asked against b, bBetter for b
// against a, and both false means neither replaces the other.
struct RuleCase {
    const char* name;
    uint8_t rule;
    Loaded a;
    Loaded b;
    bool aBetter;
    bool bBetter;
};

TEST(SolCompare, EachSelectionRuleRanksTwoLoadedContainers) {
    const RuleCase cases[] = {
        // Identical loads are never better than each other, under any rule.
        {"same rule 1", 1, {5e6, -1, false, 500, 200}, {5e6, -1, false, 500, 200}, false, false},
        {"same rule 2", 2, {5e6, -1, true, 500, 200}, {5e6, -1, true, 500, 200}, false, false},
        {"same rule 3", 3, {5e6, -1, true, 500, 200}, {5e6, -1, true, 500, 200}, false, false},
        {"same rule 5", 5, {5e6, -1, false, 500, 200}, {5e6, -1, false, 500, 200}, false, false},
        {"same rule 8", 8, {5e6, -1, false, 500, 200}, {5e6, -1, false, 500, 200}, false, false},
        {"same rule 9", 9, {5e6, -1, false, 500, 200}, {5e6, -1, false, 500, 200}, false, false},
        {"same rule 0", 0, {5e6, -1, false, 500, 200, 100}, {5e6, -1, false, 500, 200, 100}, false, false},
        // Rule 3: a container that is not all-in never replaces another.
        {"rule 3 not all in", 3, {9e6, -1, false, 500, 200}, {1e6, -1, false, 500, 200}, false, false},
        {"rule 3 all in", 3, {5e6, 6e6, true, 500, 200}, {5e6, -1, true, 500, 200}, true, false},
        // Rules 2 and 5 rank the effective volume first.
        {"rule 2 effective", 2, {4e6, 6e6, false, 500, 200}, {5e6, 5e6, false, 500, 200}, true, false},
        // Other rules: all-in first, then the selection value, then the shorter load.
        {"rule 1 all in first", 1, {1e6, -1, true, 500, 200}, {9e6, -1, false, 500, 200}, true, false},
        {"rule 1 more volume", 1, {6e6, -1, false, 500, 200}, {5e6, -1, false, 500, 200}, true, false},
        {"rule 1 shorter", 1, {5e6, -1, false, 400, 200}, {5e6, -1, false, 500, 200}, true, false},
    };
    for (const RuleCase& tc : cases) {
        SolModel m;
        m.sol.optInfo->containerselectionrule = tc.rule;
        auto a = m.Final();
        auto b = m.Final();
        Fill(*a, tc.a);
        Fill(*b, tc.b);
        EXPECT_EQ(m.sol.IsBetterLoadedContainer(*a, *b), tc.aBetter) << tc.name;
        EXPECT_EQ(m.sol.IsBetterLoadedContainer(*b, *a), tc.bBetter) << tc.name;
    }
}

// With 500 loaded in each, a gives 500 / 100 = 5 per cost unit and b only 500 / 5000 = 0.1, so
// cost alone separates them.
TEST(SolCompare, VolumePerCostPrefersTheCheaperContainerAtEqualVolume) {
    SolModel m(10, 10, 10);
    TContainerInfo& dear = m.AddContainer(10, 10, 10);
    dear.cost = 5000;
    m.c->cost = 100;
    m.sol.optInfo->containerselectionrule = 8;
    auto a = m.Final();
    auto b = m.Final();
    b->container = &dear;
    Fill(*a, {500, -1, false, 5, 5});
    Fill(*b, {500, -1, false, 5, 5});
    EXPECT_TRUE(m.sol.IsBetterLoadedContainer(*a, *b));
    EXPECT_FALSE(m.sol.IsBetterLoadedContainer(*b, *a));
}

TEST(SolCompare, HardMinimumFillAndFeatureRulesDecideFirst) {
    {
        // Load a reaches the required half with 0.6 of the capacity and b misses it with 0.4, so a
        // wins although b is all-in and shorter.
        SolModel m;
        m.c->minFillIsHard = true;
        m.c->minFillFraction = 0.5;
        auto a = m.Final();
        auto b = m.Final();
        Fill(*a, {0.6 * m.c->volumeCapacity, -1, false, 900, 200});
        Fill(*b, {0.4 * m.c->volumeCapacity, -1, true, 100, 200});
        EXPECT_TRUE(m.sol.IsBetterLoadedContainer(*a, *b));
        EXPECT_FALSE(m.sol.IsBetterLoadedContainer(*b, *a));
    }
    {
        SolModel m;
        m.SetFeature(ftrMorquell);
        auto a = m.Final();
        auto b = m.Final();
        Fill(*a, {1e6, -1, true, 900, 200});
        Fill(*b, {9e6, -1, false, 100, 200});
        EXPECT_TRUE(m.sol.IsBetterLoadedContainer(*a, *b));
        EXPECT_TRUE(m.sol.IsBetterLoadedContainer(*b, *a));  // more volume wins without all-in
    }
}

}  // namespace
}  // namespace trv::cle
