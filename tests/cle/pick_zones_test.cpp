#include "cle/pick_zones.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <initializer_list>
#include <vector>

#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"
#include "packing/container_info.hpp"
#include "packing/fixture.hpp"
#include "packing/progress.hpp"

namespace trv::cle {
namespace {

struct VolCase {
    double a, b;
    bool eq, lt, gt, le, ge;
};

// The matching's volume compares share one 5e-9 margin.
TEST(PickZoneVolumeCompare, MarginIsFiveNanoUnits) {
    const VolCase cases[] = {
        {1.0, 1.0, true, false, false, true, true},
        {1.0, 1.0 + 4e-9, true, false, false, true, true},
        {1.0, 1.0 + 6e-9, false, true, false, true, false},
        {1.0 + 6e-9, 1.0, false, false, true, false, true},
        {0.0, 1e-8, false, true, false, true, false},
    };
    for (const VolCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.a << " vs " << c.b);
        EXPECT_EQ(zonevol::eq(c.a, c.b), c.eq);
        EXPECT_EQ(zonevol::ne(c.a, c.b), !c.eq);
        EXPECT_EQ(zonevol::lt(c.a, c.b), c.lt);
        EXPECT_EQ(zonevol::gt(c.a, c.b), c.gt);
        EXPECT_EQ(zonevol::le(c.a, c.b), c.le);
        EXPECT_EQ(zonevol::ge(c.a, c.b), c.ge);
    }
}

}  // namespace
}  // namespace trv::cle
