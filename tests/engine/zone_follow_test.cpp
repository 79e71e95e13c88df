// Whether a zone continues the zone before it, along the length or across the width.
#include <gtest/gtest.h>

#include "engine/zone_follow.hpp"

namespace trv {
namespace {

// Each row sets a zone Z against the same zone P, which runs from 0 to 60 along the length and
// from 0 to 40 across the width. The answer depends on where Z starts and on which of its sizes
// equal those of P.
TEST(ZoneFollows, BehindBesideOrApart) {
    const t3DSpace P(60, 40, 100, T3DCoord{0, 0, 0});
    struct Case {
        const char* name;
        t3DSpace Z;
        tZoneFollow follow;
    };
    // Along the length, width and height must match but the length may differ, as the 30 long zone
    // shows; across the width, the length must match too. Differences of 0.000004 still count as
    // equal.
    const Case cases[] = {
        {"right behind", t3DSpace(60, 40, 100, T3DCoord{60, 0, 0}), tZoneFollow::AlongLength},
        {"same back, same cross-section", t3DSpace(30, 40, 100, T3DCoord{0, 0, 0}), tZoneFollow::AlongLength},
        {"right beside", t3DSpace(60, 40, 100, T3DCoord{0, 40, 0}), tZoneFollow::AcrossWidth},
        {"beside but shorter", t3DSpace(50, 40, 100, T3DCoord{0, 40, 0}), tZoneFollow::None},
        {"behind but narrower", t3DSpace(60, 30, 100, T3DCoord{60, 0, 0}), tZoneFollow::None},
        {"behind with a gap", t3DSpace(60, 40, 100, T3DCoord{70, 0, 0}), tZoneFollow::None},
        {"another height", t3DSpace(60, 40, 90, T3DCoord{60, 0, 0}), tZoneFollow::None},
        {"within the tolerance", t3DSpace(60, 40, 100.000004, T3DCoord{60.000004, 0, 0}), tZoneFollow::AlongLength},
    };
    for (const Case& c : cases) EXPECT_EQ(ZoneFollows(P, c.Z), c.follow) << c.name;
}

}  // namespace
}  // namespace trv
