// Where the stop order finds the door: at the far end of the frame a load is built in (a zone's
// quarter turns and width mirror turn it with the zone, which is loaded from the side opposite its
// start corner), but at the job's far end where the normalisation mirrored the truck in length.
#include <gtest/gtest.h>

#include "engine/container_mirror.hpp"
#include "engine/stop_order.hpp"
#include "fixture.hpp"
#include "packing/box_data.hpp"

namespace trv {
namespace {

using fixture::MakeContainer;
using fixture::MakeZone;
using fixture::PackingFixture;

tStopPlace PlaceOf(const t3DSpace& s) {
    return {s.back(), s.front(), s.left(), s.right(), s.bottom(), s.top()};
}

// Over a truck 1360 x 245: a unit at the far end, one at the near end in its lane, one beside that
// lane and one on top of the unit at the near end.
struct tUnits {
    t3DSpace farEnd{120, 100, 100, T3DCoord{1100, 20, 0}};
    t3DSpace nearEnd{120, 100, 100, T3DCoord{100, 20, 0}};
    t3DSpace beside{120, 100, 100, T3DCoord{100, 130, 0}};
    t3DSpace above{120, 100, 100, T3DCoord{100, 20, 100}};
};

// With the door at `door` (far or near end of the job's length), an earlier stop nearer it in the
// later unit's lane, or on top of it, blocks its way out; behind it or beside its lane it does not.
void ExpectDoorAt(const t3DSpace& door, const t3DSpace& inside, const tUnits& u, const tStopDoor& d) {
    EXPECT_TRUE(BlocksWayOut(PlaceOf(door), PlaceOf(inside), d));
    EXPECT_FALSE(BlocksWayOut(PlaceOf(inside), PlaceOf(door), d));
    EXPECT_FALSE(BlocksWayOut(PlaceOf(door), PlaceOf(u.beside), d));
    EXPECT_TRUE(BlocksWayOut(PlaceOf(u.above), PlaceOf(u.nearEnd), d));
    EXPECT_FALSE(BlocksWayOut(PlaceOf(u.nearEnd), PlaceOf(u.above), d));
}

// A ceiling low at the back: the truck is built mirrored in its length and read back after, so
// the door is at the frame's near end.
TEST(StopDoor, ATruckMirroredInLengthKeepsTheJobsDoor) {
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(1360, 245, 270));
    f.PutHeightPoint(cix, 0, 0, 150);
    f.PutHeightPoint(cix, 0, 245, 150);
    f.PutHeightPoint(cix, 1360, 0, 270);
    f.PutHeightPoint(cix, 1360, 245, 270);
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    ASSERT_TRUE(ci.mirroredInLength);
    tUnits u;
    for (t3DSpace* s : {&u.farEnd, &u.nearEnd, &u.beside, &u.above}) ci.MirrorSpaceInside(*s, diBackFront);
    // In the frame the job's far end is the near end.
    ExpectDoorAt(u.farEnd, u.nearEnd, u, StopDoorOf(ci));
}

// A zone turned and mirrored to be built from the frame's back-left corner is loaded from the
// frame's far end, where its door is (a guard: so it was before).
TEST(StopDoor, AZonesFrameHasItsDoorAtTheFarEnd) {
    for (int32_t turns = 0; turns < 4; ++turns)
        for (const bool mirrored : {false, true}) {
            SCOPED_TRACE(testing::Message() << turns << " turns, mirrored " << mirrored);
            PackingFixture f;
            const int32_t cix = f.AddContainer(MakeContainer(1360, 245, 270));
            f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 1360, 245, 270, 1));
            f.Prepare();
            TContainerInfo& ci = f.Container(cix);
            tBData bd(&f.options, nullptr);
            for (int32_t t = 0; t < turns; ++t) ci.Rotate90();
            if (mirrored) MirrorContainerInWidth(ci, bd);
            const tStopDoor door = StopDoorOf(ci);
            EXPECT_TRUE(door.through);
            EXPECT_FALSE(door.reversed);
            tUnits u;
            ExpectDoorAt(u.farEnd, u.nearEnd, u, door);
        }
}

// On a pallet units are lifted off from above: only an earlier stop on top blocks.
TEST(StopDoor, APalletHasNoDoor) {
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(120, 80, 200, fixture::kPallet));
    f.Prepare();
    const tStopDoor door = StopDoorOf(f.Container(cix));
    EXPECT_FALSE(door.through);
    const t3DSpace low(40, 40, 40, T3DCoord{0, 0, 0});
    const t3DSpace ahead(40, 40, 40, T3DCoord{60, 0, 0});
    const t3DSpace on(40, 40, 40, T3DCoord{0, 0, 40});
    EXPECT_FALSE(BlocksWayOut(PlaceOf(ahead), PlaceOf(low), door));
    EXPECT_TRUE(BlocksWayOut(PlaceOf(on), PlaceOf(low), door));
}

}  // namespace
}  // namespace trv
