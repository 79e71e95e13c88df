// The edge take-up both engines' placements share, and the room both engines' layer copies keep.
#include <gtest/gtest.h>

#include <vector>

#include "engine/layer_copy_rules.hpp"
#include "engine/place_rules.hpp"

namespace trv {
namespace {

// Positions lie along one axis. The move is measured from front to palletEnd, as in 116 - 110 = 6,
// or to end once palletEnd lies behind front, as in 120 - 117 = 3.
struct GapCase {
    const char* name;
    bool single;
    double smallest, end, palletEnd, gap, front;
    double expected;
};

// The move is capped by gap: with front 100 and end 120, a smallest box of 30 cannot use the 20
// left, so the unit moves 10. A smallest box of 20 still fits exactly, so equality already gives
// 0.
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

// A layer of 6 boxes tops out at 25 under a limit of 100; the tallest configuration asks 40.
TEST(LayerCopyReserve, KeptUnlessTheCopiesToTheLimitTakeEveryBoxLeft) {
    // left has one count per box type; a count of zero or below means nothing of that type
    // remains.
    struct Case {
        const char* name;
        double reserve, limit;
        std::vector<int32_t> left;
        double expected;
    };
    // Above a top of 25, a limit of 100 leaves (100 - 25) / 25 = 3 copies, or 18 boxes. At 99.9
    // only 2 copies fit, 12 boxes, so 18 left keep the reserve.
    const Case cases[] = {
        {"three copies take the 18 left", 40, 100, {18}, 0},
        {"fewer left than the copies hold", 40, 100, {10}, 0},
        {"one box more than three copies hold", 40, 100, {19}, 40},
        {"another box type still to place", 40, 100, {18, 1}, 40},
        {"limit within the tolerance of the third copy", 40, 100.000001, {18}, 0},
        {"limit below the third copy", 40, 99.9, {18}, 40},
        {"nothing left to place", 40, 100, {0, -2}, 0},
        {"no reserve asked", 0, 100, {50}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_DOUBLE_EQ(LayerCopyReserve(c.reserve, 25, 25, c.limit, 6, c.left), c.expected);
    }
}

}  // namespace
}  // namespace trv
