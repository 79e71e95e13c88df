// The acceptance rule both engines keep for a candidate measured in a smaller space than the best's.
#include <gtest/gtest.h>

#include "engine/space_fill_rule.hpp"

namespace trv {
namespace {

struct SpaceFillCase {
    const char* name;
    TSpaceFill candidate;
    bool refused;
};

TEST(FillOnlyFromSmallerSpace, RefusesALoadHoldingLessMeasuredInASmallerSpace) {
    // The best: 25 cartons, 588,000 cm3, measured in a whole pallet 120 x 80 x 160.
    const TSpaceFill best{25, 588000, 1536000};
    const SpaceFillCase cases[] = {
        {"fewer units, less volume", {24, 560000, 700000}, true},
        {"fewer units, the same volume", {24, 588000, 700000}, true},
        // A lighter mix of as many units: its fill of the smaller space is higher, the load less.
        {"as many units, less volume", {25, 560000, 700000}, true},
        {"as many units, the same volume: the same load packed closer", {25, 588000, 700000}, false},
        {"more units, less volume", {26, 572000, 700000}, false},
        {"fewer units, more volume", {24, 600000, 700000}, false},
        {"less, but measured in the same space", {24, 560000, 1536000}, false},
        {"less, measured in a larger space", {24, 560000, 2000000}, false},
    };
    for (const SpaceFillCase& c : cases) EXPECT_EQ(FillOnlyFromSmallerSpace(c.candidate, best), c.refused) << c.name;
}

}  // namespace
}  // namespace trv
