// Load spaces and the zone operations of a container.
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "packing/space_data.hpp"

namespace trv {
namespace {

using fixture::MakeContainer;
using fixture::MakeZone;
using fixture::PackingFixture;

// Covers the translation of a zone given in the job into a load space: limits are merged with the
// settings, percentages become fractions, and marks for generated or layered zones stay off.
TEST(SpaceData, FromZone) {
    PackingFixture f;
    TXMLSettings s;
    s.overallmaxstack = 4;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250), s);
    TXMLZone z = MakeZone({100, 20, 0}, 400, 200, 250, 1);
    z.maxstacknum = 9;
    z.loadstart = -4;
    z.minimumfillperc = 50;
    z.maxnumproducts = 1;
    z.weightlimit = 800;
    f.PutLoadSpace(cix, z);
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    tSpaceData sd;
    // Set to a value other than zero so that the check further down shows SetFromZone resetting
    // it.
    sd.auxValue = 7;
    sd.SetFromZone(ci, ci.zones[0], false);
    EXPECT_DOUBLE_EQ(sd.crd.lcoord, 100);
    EXPECT_DOUBLE_EQ(sd.crd.wcoord, 20);
    EXPECT_DOUBLE_EQ(sd.length, 400);
    // The end is a position, not a size: start 100 plus length 400.
    EXPECT_DOUBLE_EQ(sd.lengthEnd, 500);
    EXPECT_DOUBLE_EQ(sd.weightLimit, 800);
    // A load start of -4 comes out as corner 3 with fromRight set. The corner number stays odd
    // here, unlike in zones made by AddZone, which keep the even part only.
    EXPECT_EQ(sd.startCorner, 3);
    EXPECT_TRUE(sd.fromRight);
    EXPECT_TRUE(sd.oneProductOnly);
    EXPECT_DOUBLE_EQ(sd.minFill, 0.5);
    // The smaller limit counts: 4 from the settings against 9 from the zone.
    EXPECT_EQ(sd.stackLimit, 4);
    EXPECT_TRUE(sd.notGenerated);
    EXPECT_FALSE(sd.layerLoading);
    EXPECT_TRUE(sd.stateFlagB);
    EXPECT_FALSE(sd.stateFlagA);
    EXPECT_FALSE(sd.stateFlagC);
    EXPECT_DOUBLE_EQ(sd.auxValue, 0);
    EXPECT_FALSE(sd.CanGrow());
}

TEST(SpaceData, HeightOfAZoneAndOpenSpaces) {
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
    f.Prepare();
    TContainerInfo& ci = f.Container(cix);
    // A zone 300 high at height 100, as a builder may leave it.
    int32_t count = -1;
    // The zone would reach up to 400 in a container 250 high, so a load space made from it must be
    // cut to the 150 left above height 100.
    tZoneInfo& z = ci.AddZone(count, 0, T3DCoord{0, 0, 100}, 500, 240, 300, 0);
    tSpaceData sd;
    sd.SetFromZone(ci, z, false);
    EXPECT_DOUBLE_EQ(sd.height, 150);
    EXPECT_DOUBLE_EQ(sd.initialHeight, 150);
    // With the last argument true the container's ceiling no longer caps the space. The open
    // height is not the same for both sources: 12400 for this zone, 2500 for the container as a
    // whole.
    sd.SetFromZone(ci, z, true);
    EXPECT_DOUBLE_EQ(sd.height, 12400);
    EXPECT_DOUBLE_EQ(sd.initialHeight, 12400);

    sd.SetFromContainer(ci, true);
    EXPECT_DOUBLE_EQ(sd.height, 2500);
    sd.SetFromContainer(ci, false);
    EXPECT_DOUBLE_EQ(sd.height, 250);
}

TEST(SpaceData, FromContainer) {
    for (bool nisprel : {false, true}) {
        PackingFixture f;
        if (nisprel) f.SetFeature(ftrNisprel);
        TXMLSettings s;
        s.loadingmargin = 2;
        s.overallmaxstack = 6;
        TXMLContainer c = MakeContainer(1000, 240, 250);
        c.maxweight = 12000;
        c.pmatching.Include(3);
        const int32_t cix = f.AddContainer(c, s);
        f.Prepare();
        tSpaceData sd;
        sd.SetFromContainer(f.Container(cix), false);
        // The loading margin of 2 comes off the width in both runs, off the length only with
        // ftrNisprel set, and never off the height.
        EXPECT_DOUBLE_EQ(sd.length, nisprel ? 998 : 1000);
        EXPECT_DOUBLE_EQ(sd.width, 238);
        EXPECT_DOUBLE_EQ(sd.height, 250);
        EXPECT_DOUBLE_EQ(sd.weightLimit, 12000);
        EXPECT_TRUE(sd.matching.Contains(3));
        EXPECT_EQ(sd.maxUnits, 1000000);
        EXPECT_EQ(sd.stackLimit, 6);
        EXPECT_TRUE(sd.notGenerated);
        // The space starts at the back of the container, so its end equals its length and a margin
        // shortens both.
        EXPECT_DOUBLE_EQ(sd.lengthEnd, sd.length);
    }
}

TEST(SpaceData, GrowthOfFlexibleInputZones) {
    struct Case {
        const char* name;
        double variation;
        bool layers;
        double zoneWidth, zoneHeight;
        bool gl, gw, gh;
    };
    // A flexible zone may grow where it is smaller than its container, and only with a variation
    // factor above zero: width 200 against 240 grows, height 200 against 250 grows. The zones are
    // as long as their container, so length never does. The layered pallet is the exception,
    // growing in height although its zone already has the full 160.
    const Case cases[] = {
        {"narrower", 0.05, false, 200, 250, false, true, false},
        {"no variation", 0, false, 200, 250, false, false, false},
        {"lower", 0.05, false, 200, 200, false, false, true},
        {"layered pallet", 0.05, true, 80, 160, false, false, true},
    };
    for (const auto& c : cases) {
        PackingFixture f;
        TXMLContainer cont = c.layers ? MakeContainer(120, 80, 160, fixture::kPallet) : MakeContainer(1000, 240, 250);
        cont.flexzonevariationfactor = c.variation;
        const int32_t cix = f.AddContainer(cont);
        TXMLZone z = MakeZone({0, 0, 0}, cont.depth, c.zoneWidth, c.zoneHeight, 1);
        z.flexible = true;
        f.PutLoadSpace(cix, z);
        f.Prepare();
        TContainerInfo& ci = f.Container(cix);
        // This has to come before SetFromZone, which reads the layer settings from the container.
        if (c.layers) ci.SetPalletLayerDefaults();
        tSpaceData sd;
        sd.SetFromZone(ci, ci.zones[0], false);
        EXPECT_EQ(sd.growLength, c.gl) << c.name;
        EXPECT_EQ(sd.growWidth, c.gw) << c.name;
        EXPECT_EQ(sd.growHeight, c.gh) << c.name;
        EXPECT_EQ(sd.layerLoading, c.layers) << c.name;
    }
}

TEST(SpaceData, AddZone) {
    struct Case {
        int32_t corner;
        int32_t startCorner;
        bool fromRight;
    };
    // The corner number is split in two: the odd part becomes fromRight and the even part stays as
    // startCorner, so 3 gives 2 loaded from the right.
    const Case cases[] = {{0, 0, false}, {1, 0, true}, {2, 2, false}, {3, 2, true}};
    PackingFixture f;
    TXMLContainer c = MakeContainer(1000, 240, 250);
    c.maxweight = 5000;
    c.pmatching.Include(2);
    const int32_t cix = f.AddContainer(c);
    f.Prepare();
    TContainerInfo& ci = f.Container(cix);
    // Starting from -1, the four zones get the indexes 0 to 3 and the sequences 1 to 4.
    int32_t count = -1;
    for (const auto& k : cases) {
        const tZoneInfo& z = ci.AddZone(count, 0, T3DCoord{0, 0, 0}, 100, 100, 100, k.corner);
        EXPECT_EQ(z.startCorner, k.startCorner) << k.corner;
        EXPECT_EQ(z.fromRight, k.fromRight) << k.corner;
    }
    ASSERT_EQ(ci.zones.size(), 4u);
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(ci.zones[i].zoneIndex, i);
        EXPECT_EQ(ci.zones[i].sequence, i + 1);
        EXPECT_TRUE(ci.zones[i].generated);
        // AddZone takes no weight limit or matching set as arguments. The zones take both over
        // from the container.
        EXPECT_DOUBLE_EQ(ci.zones[i].weightLimit, 5000);
        EXPECT_TRUE(ci.zones[i].matching.Contains(2));
        EXPECT_FALSE(ci.zones[i].matching.Contains(0));
    }
    EXPECT_FALSE(ci.hasLayerZones);

    // A second argument of 1 makes this a layer zone. It marks the container too, which the four
    // plain zones above did not.
    const tZoneInfo& layer = ci.AddFullZone(count, 1, 0);
    EXPECT_TRUE(layer.zoneFlag1);
    EXPECT_TRUE(layer.growHeight);
    EXPECT_TRUE(ci.hasLayerZones);

    tSpaceData sd;
    sd.SetFromZone(ci, ci.zones.back(), false);
    // The mark is the reverse of the zone's generated flag, so it is false here and true for zones
    // that come from the job.
    EXPECT_FALSE(sd.notGenerated);
    EXPECT_TRUE(sd.zoneFlag1);
    EXPECT_TRUE(sd.growHeight);
    ci.zones.back().zoneFlag4 = true;
    sd.SetFromZone(ci, ci.zones.back(), false);
    EXPECT_FALSE(sd.zoneFlag1);  // the fourth mark overrides the layer mark
    EXPECT_TRUE(sd.zoneFlag4);
}

TEST(SpaceData, FullZoneLessMargin) {
    PackingFixture f;
    TXMLSettings s;
    s.loadingmargin = 3;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250), s);
    f.Prepare();
    int32_t count = -1;
    const tZoneInfo& z = f.Container(cix).AddFullZone(count, 0, 2);
    // A full zone loses the margin of 3 in all three directions, height included, while
    // SetFromContainer leaves the height whole.
    EXPECT_DOUBLE_EQ(z.length, 997);
    EXPECT_DOUBLE_EQ(z.width, 237);
    EXPECT_DOUBLE_EQ(z.height, 247);
    EXPECT_EQ(z.startCorner, 2);
}

TEST(SpaceData, MiddleGap) {
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(1360, 245, 270));
    f.Prepare();
    TContainerInfo& ci = f.Container(cix);
    ci.CreateMiddleGap();
    ASSERT_TRUE(ci.middleGap.has_value());
    // In a truck 1360 long the gap runs from 600 to 745, so it is 145 long, and it takes the full
    // width and height.
    EXPECT_DOUBLE_EQ(ci.middleGap->back(), 600);
    EXPECT_DOUBLE_EQ(ci.middleGap->front(), 745);
    EXPECT_DOUBLE_EQ(ci.middleGap->width, 245);
    EXPECT_DOUBLE_EQ(ci.middleGap->height, 270);
    ci.CreateMiddleGap();  // replaces the previous one
    EXPECT_DOUBLE_EQ(ci.middleGap->back(), 600);
}

TEST(SpaceData, LostSpaces) {
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
    f.PutLostSpace(cix, fixture::MakeLostSpace({100, 10, 0}, 50, 10, 40));  // 100..150 x 10..20
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);

    struct Range {
        double lFrom, lTo, wFrom, wTo;
        bool hit;
    };
    // A pair of two zeros leaves that direction out of the test, and with both left out nothing is
    // hit. Sharing only an edge does not count: a range ending at 100 misses the lost space that
    // starts there, one ending at 100.0001 hits it.
    const Range ranges[] = {
        {0, 0, 10, 20, true},        // widths only
        {0, 0, 20, 30, false},       // touching in width
        {0, 100, 0, 0, false},       // touching in length
        {0, 100.0001, 0, 0, true},
        {150, 300, 0, 0, false},
        {140, 300, 0, 0, true},
        {0, 0, 0, 0, false},
    };
    for (const auto& r : ranges)
        EXPECT_EQ(ci.LostSpaceInRange(r.lFrom, r.lTo, r.wFrom, r.wTo), r.hit)
            << r.lFrom << ".." << r.lTo << " x " << r.wFrom << ".." << r.wTo;

    tSpaceData sd;
    sd.SetFromContainer(ci, false);
    EXPECT_TRUE(ci.LostSpaceOverlaps(sd));
    // The lost space is 40 high from the floor, so a load space raised to 40 rests on top of it,
    // while one at 39.99 still cuts into it.
    sd.crd.hcoord = 40;  // standing on it: touching is no overlap
    EXPECT_FALSE(ci.LostSpaceOverlaps(sd));
    sd.crd.hcoord = 39.99;
    EXPECT_TRUE(ci.LostSpaceOverlaps(sd));
}

TEST(SpaceData, ZoneQueries) {
    PackingFixture f;
    const int32_t plain = f.AddContainer(MakeContainer(1000, 240, 250));
    const int32_t zoned = f.AddContainer(MakeContainer(1000, 240, 250));
    f.PutLoadSpace(zoned, MakeZone({0, 0, 0}, 400, 240, 250, 1));
    f.PutLoadSpace(zoned, MakeZone({400, 0, 0}, 600, 100, 250, 2));
    f.Prepare();
    const t3DObject wide(500, 200, 100);
    const t3DObject small(300, 200, 100);
    EXPECT_TRUE(f.Container(plain).FitsInSomeZone(wide));
    // The box would fit the container, but it is too long for the first zone (500 against 400) and
    // too wide for the second (200 against 100). A container with zones offers only those zones.
    EXPECT_FALSE(f.Container(zoned).FitsInSomeZone(wide));
    EXPECT_TRUE(f.Container(zoned).FitsInSomeZone(small));
    // Without zones the whole container counts as one.
    EXPECT_DOUBLE_EQ(f.Container(plain).ZonesVolume(), 1000.0 * 240 * 250);
    EXPECT_DOUBLE_EQ(f.Container(zoned).ZonesVolume(), 400.0 * 240 * 250 + 600.0 * 100 * 250);
    // The capacity follows the zones too: 24,000,000 plus 15,000,000 makes 39,000,000, where the
    // full box would have 60,000,000.
    EXPECT_DOUBLE_EQ(f.Container(zoned).volumeCapacity, 400.0 * 240 * 250 + 600.0 * 100 * 250);
    EXPECT_FALSE(f.Container(zoned).IsPlainBox());
    EXPECT_TRUE(f.Container(zoned).HasGivenZones());
}

TEST(SpaceData, CopyAndContainment) {
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
    f.Prepare();
    tSpaceData a;
    a.SetFromContainer(f.Container(cix), false);
    a.minUnits = 3;
    a.growWidth = true;
    a.stateFlagC = true;
    a.auxValue = 9;
    a.zoneFlag3 = true;
    tSpaceData b;
    // Set on the target before the copy to show that CopySpaceData leaves this field as it was.
    b.diagonal = true;
    b.CopySpaceData(a);
    EXPECT_DOUBLE_EQ(b.length, 1000);
    EXPECT_EQ(b.minUnits, 3);
    EXPECT_TRUE(b.growWidth);
    EXPECT_TRUE(b.CanGrow());
    EXPECT_TRUE(b.stateFlagC);
    EXPECT_TRUE(b.zoneFlag3);
    // The source holds 9, but the copy starts again at zero, as it does after SetFromZone.
    EXPECT_DOUBLE_EQ(b.auxValue, 0);
    EXPECT_TRUE(b.diagonal);

    struct Case {
        T3DCoord at;
        double l, w, h;
        bool within;
    };
    // Small rounding errors are tolerated: a space 0.000005 outside still counts as within, one
    // 0.0001 outside does not. In the fourth row the top lies at 10 + 240.000005, just over the
    // height of 250.
    const Case cases[] = {
        {{0, 0, 0}, 1000, 240, 250, true},
        {{-0.000005, 0, 0}, 1000, 240, 250, true},
        {{0, 0, 0}, 1000.0001, 240, 250, false},
        {{10, 10, 10}, 100, 100, 240.000005, true},
        {{10, -1, 0}, 100, 100, 100, false},
    };
    for (const auto& c : cases) {
        const t3DSpace s(c.l, c.w, c.h, c.at);
        EXPECT_EQ(SpaceWithinData(s, a), c.within) << c.at.lcoord << " " << c.l;
    }
}

}  // namespace
}  // namespace trv
