// The construction rules both engines share: the slot draw table, the volume-cap table and the
// in-line-behind test of spots.
#include <gtest/gtest.h>

#include <vector>

#include "engine/choice_rules.hpp"
#include "foundation/engine_geometry.hpp"

namespace trv::test {
namespace {

// Pads the given scores to a full slot array. A slot not given keeps a filler near 100 million,
// which the draw has to read as empty. The fillers differ by 1, so no two are equal. There is no
// bounds check, so a row may hold at most kChoiceSlots scores.
std::array<double, kChoiceSlots> Scores(const std::vector<double>& filled) {
    std::array<double, kChoiceSlots> s{99999990, 99999991, 99999992, 99999993, 99999994};
    for (std::size_t k = 0; k < filled.size(); ++k) s[k] = filled[k];
    return s;
}

// Low values of r pick the last filled slot and rising values move towards slot 0. Rows sit just
// under and on a threshold: with five slots, 0.0599 gives slot 4 and 0.06 gives slot 3, so a
// threshold belongs to the band above it.
TEST(ChoiceRules, DrawTableAtItsBoundaries) {
    struct tCase {
        std::vector<double> scores;
        // Selects other thresholds for five filled slots: slot 4 is drawn below 0.2 instead of
        // below 0.06.
        bool wide;
        double r;
        int32_t want;
    };
    const tCase cases[] = {
        {{5}, false, 0.0, 0},
        {{1, 2, 3, 4, 5}, false, 0.0599, 4},
        {{1, 2, 3, 4, 5}, false, 0.06, 3},
        {{1, 2, 3, 4, 5}, false, 0.1899, 3},
        {{1, 2, 3, 4, 5}, false, 0.3799, 2},
        {{1, 2, 3, 4, 5}, false, 0.6299, 1},
        {{1, 2, 3, 4, 5}, false, 0.63, 0},
        {{1, 2, 3, 4, 5}, true, 0.1999, 4},
        {{1, 2, 3, 4, 5}, true, 0.2, 3},
        {{1, 2, 3, 4, 5}, true, 0.5999, 2},
        {{1, 2, 3, 4, 5}, true, 0.79, 1},
        {{1, 2, 3, 4, 5}, true, 0.8, 0},
        {{1, 2, 3, 4}, false, 0.0999, 3},
        {{1, 2, 3, 4}, false, 0.2999, 2},
        {{1, 2, 3, 4}, false, 0.59, 1},
        {{1, 2, 3, 4}, false, 0.6, 0},
        {{1, 1, 1}, false, 0.3299, 2},
        {{1, 1, 1}, false, 0.65, 1},
        {{1, 1, 1}, false, 0.66, 0},
        {{1, 2, 2}, false, 0.2249, 2},
        {{1, 2, 2}, false, 0.3, 0},  // slot 1 is never drawn here
        {{1, 1, 2}, false, 0.1499, 2},
        {{1, 1, 2}, false, 0.5749, 1},
        {{1, 1, 2}, false, 0.575, 0},
        {{1, 2, 3}, false, 0.1499, 2},
        {{1, 2, 3}, false, 0.4499, 1},
        {{1, 2, 3}, false, 0.45, 0},
        // Two slots: an even chance on a tie, a third otherwise; the compares are strict.
        {{1, 1}, false, 0.4999, 1},
        {{1, 1}, false, 0.5, 0},
        {{1, 1.000005}, false, 0.4999, 1},
        {{1, 2}, false, 0.3299, 1},
        {{1, 2}, false, 0.33, 0},
        // An emptied slot below a filled one still counts the filled slots from the top.
        {{1, 9999999, 3}, false, 0.0, 2},
        {{1, 2, 19999998}, false, 0.0, 1},
    };
    for (const tCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.scores.size() << " slots, r " << c.r << (c.wide ? " wide" : ""));
        EXPECT_EQ(ChoiceIndex(Scores(c.scores), c.wide, c.r), c.want);
    }
}

// The factor climbs in steps from 0.5 to 1.0 as r grows. The steps lie 0.00001 under round values:
// 0.04998 still gives 0.5, while 0.04999 already gives 0.6.
TEST(ChoiceRules, VolumeCapTableAtItsThresholds) {
    struct tCase {
        double r, factor;
    };
    const tCase cases[] = {{0.0, 0.5},      {0.04998, 0.5},  {0.04999, 0.6},  {0.05, 0.6},     {0.11998, 0.6},
                           {0.11999, 0.7},  {0.21999, 0.75}, {0.35999, 0.8},  {0.51999, 0.85}, {0.67999, 0.9},
                           {0.83998, 0.9},  {0.83999, 0.95}, {0.91998, 0.95}, {0.91999, 1.0},  {0.99999, 1.0}};
    for (const tCase& c : cases) EXPECT_DOUBLE_EQ(VolumeCapFactor(c.r), c.factor) << c.r;
}

// A corner counts as behind when it coincides with the spot's or lies lower on one axis with the
// other two equal. Equality has a tolerance, but no coordinate may exceed the spot's even by
// 0.000001.
TEST(ChoiceRules, CornerBehindOnAxis) {
    struct Case {
        const char* name;
        T3DCoord other;  // the spot is at (100, 100, 100)
        bool behind;
    };
    const Case cases[] = {
        {"itself", {100, 100, 100}, true},
        {"behind on the length", {50, 100, 100}, true},
        {"below", {100, 100, 50}, true},
        {"to the left", {100, 50, 100}, true},
        {"equal within the tolerance", {100.000001, 100, 99.999999}, false},  // order tests are exact
        {"left equal within the tolerance", {99.999999, 99.999999, 100}, true},
        {"behind and to the left", {90, 90, 100}, false},
        {"ahead", {150, 100, 100}, false},
        {"above", {100, 100, 150}, false},
    };
    // Both sizes stay the same in every row, so only the corner's position changes the result.
    const t3DSpace spot(10, 10, 10, T3DCoord{100, 100, 100});
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        EXPECT_EQ(CornerBehindOnAxis(spot, t3DSpace(5, 5, 5, k.other)), k.behind);
    }
}

}  // namespace
}  // namespace trv::test
