#include "engine/cog_warnings.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace trv {
namespace {

// The bound blames the margins only where no placement of the units left could keep them: a unit
// another rule left off, which some place would balance, is never said to be left for the margins.
TEST(CogWarnings, MarginsReachableOnlyWhereNoPlacementKeepsThem) {
    const tCogAxis length{true, 0.4, 0.6, 1360};  // 544 to 816
    const tCogAxis width{true, 0.1, 0.2, 245};    // 24.5 to 49
    const tCogLoad fixedFront{2000, 1300, 1300, 1300};
    const tCogLoad none{};
    struct TRow {
        const char* what;
        tCogAxis axis;
        tCogLoad load;
        std::vector<tCogUnits> left;
        bool reachable;
    };
    const TRow rows[] = {
        // 200 kg at the back wall take the centre to 1184 at the most.
        {"light goods behind a fixed box", length, fixedFront, {{5, 40, 40}}, false},
        // 4,000 kg at the back bring it to 453: some placement keeps the margins.
        {"heavy goods behind a fixed box", length, fixedFront, {{100, 40, 40}}, true},
        // Together with other goods left: 5-kg cartons with 4,000 kg of others.
        {"light goods beside heavy ones left", length, fixedFront, {{5, 40, 40}, {100, 40, 40}}, true},
        // Alone in an empty container: a unit 100 wide centres at 50 at the least (20.4 %).
        {"a unit too wide for the margins", width, none, {{2000, 100, 1}}, false},
        {"a unit narrow enough", width, none, {{2000, 60, 1}}, true},
        // A load free to move (300 to 1060 within its room) reaches them with any unit.
        {"a movable load", length, {2000, 300, 300, 1060}, {{5, 40, 1}}, true},
        // Held at 300, 1 kg at the front wall cannot carry it to 544.
        {"a load held where it stands", length, {2000, 300, 300, 300}, {{1, 40, 1}}, false},
        // No margins on the axis: nothing is blamed on them.
        {"an axis without margins", {false, 0, 1, 1360}, fixedFront, {{5, 40, 40}}, true},
    };
    for (const TRow& row : rows) {
        EXPECT_EQ(MarginsReachable(row.axis, row.load, row.left, 0), row.reachable) << row.what;
    }
}

TEST(CogWarnings, CentreWithinMarginsToTheCheckersTolerance) {
    const tCogAxis length{true, 0.4, 0.6, 1000};
    EXPECT_TRUE(CentreWithinMargins(length, 400.0005));
    EXPECT_TRUE(CentreWithinMargins(length, 600));
    EXPECT_FALSE(CentreWithinMargins(length, 399.9));
    EXPECT_FALSE(CentreWithinMargins(length, 600.1));
    EXPECT_TRUE(CentreWithinMargins({false, 0.4, 0.6, 1000}, 10));
}

}  // namespace
}  // namespace trv
