// The edge take-up both engines' placements share.
#include <gtest/gtest.h>

#include "engine/place_rules.hpp"

namespace trv {
namespace {

struct GapCase {
    const char* name;
    bool single;
    double smallest, end, palletEnd, gap, front;
    double expected;
};

TEST(EdgeTakeUpGap, MovesOnlyIntoAGapNoBoxCouldUse) {
    const GapCase cases[] = {
        {"up to the pallet edge", true, 30, 120, 116, 10, 110, 6},
        {"at most the spread gap", true, 30, 120, 125, 10, 100, 10},
        {"pallet edge behind: up to the container end", true, 30, 120, 100, 10, 117, 3},
        {"a smaller box still fits the gap", true, 10, 120, 125, 10, 100, 0},
        {"gap exactly the smallest box", true, 20, 120, 125, 10, 100, 0},
        {"several units do not move", false, 30, 120, 125, 10, 100, 0},
        {"already at the end", true, 30, 120, 100, 10, 120, 0},
    };
    for (const GapCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(EdgeTakeUpGap(c.single, c.smallest, c.end, c.palletEnd, c.gap, c.front), c.expected);
    }
}

}  // namespace
}  // namespace trv
