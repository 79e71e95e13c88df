// The area of a rectangle inside a footprint, as both engines' support tests use it.
#include <gtest/gtest.h>

#include "engine/piece_area.hpp"

namespace trv {
namespace {

struct AreaCase {
    const char* name;
    T3DCoord start;
    T3DCoord end;
    double area;
};

TEST(PieceOverlapArea, InsideTouchingAndApart) {
    const tPieceRect r{0, 100, 0, 80};
    const AreaCase cases[] = {
        {"partly inside", {50, 40, 0}, {150, 120, 0}, 50 * 40},
        {"covering it whole", {-10, -10, 0}, {110, 90, 0}, 100 * 80},
        {"touching at the front", {100, 0, 0}, {200, 80, 0}, 0},
        {"apart along length only", {150, 0, 0}, {250, 80, 0}, 0},
        {"apart along width only", {0, 120, 0}, {100, 200, 0}, 0},
        // Two negative sides must not multiply into an area.
        {"apart on both axes", {300, 200, 0}, {400, 300, 0}, 0},
        {"apart on both axes, behind and left", {-300, -200, 0}, {-100, -100, 0}, 0},
    };
    for (const AreaCase& c : cases)
        EXPECT_DOUBLE_EQ(PieceOverlapArea(r, c.start, c.end), c.area) << c.name;
}

}  // namespace
}  // namespace trv
