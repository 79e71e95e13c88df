// Input conversions of container types: settings, pallet options, zones and lost spaces.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

#include "fixture.hpp"

namespace trv {
namespace {

using fixture::MakeContainer;
using fixture::MakeZone;
using fixture::PackingFixture;

// Run times are multiplied by 1000 only when the result fits 32 bits: 2147483 becomes 2147483000,
// while 2147484 would pass 2147483647 and stays as given. Support values above 1 are scaled down
// by 100 until they are a fraction, so 75 and 7500 both give 0.75, and exactly 1 already means
// full support.
TEST(ContainerInput, SettingsConversions) {
    struct Case {
        int32_t maxruntime;
        int32_t runtimeMs;
        double minsupport;
        double minsupportFraction;
    };
    const Case cases[] = {
        {60, 60000, 0.75, 0.75},
        {2147483, 2147483000, 75, 0.75},
        {2147484, 2147484, 7500, 0.75},
        {0, 0, 1, 1},
        {std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::min(), 100, 1},
    };
    for (const auto& c : cases) {
        PackingFixture f;
        TXMLSettings s;
        s.maxruntime = c.maxruntime;
        s.minsupportrequired = c.minsupport;
        const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250), s);
        const TContainerInfo& ci = f.Container(cix);
        EXPECT_EQ(ci.settings.maxruntime, c.runtimeMs) << c.maxruntime;
        EXPECT_DOUBLE_EQ(ci.settings.minsupportrequired, c.minsupportFraction) << c.minsupport;
        // The container keeps its own copy of the support fraction, which must agree with the
        // converted setting.
        EXPECT_DOUBLE_EQ(ci.minSupportFactor, c.minsupportFraction) << c.minsupport;
    }
}

TEST(ContainerInput, InfiniteSupportRequirementEndsAsFullSupport) {
    PackingFixture f;
    TXMLSettings s;
    // Dividing infinity by 100 leaves infinity, so scaling down until the value is at most 1 would
    // never end; the conversion has to finish and give 1.
    s.minsupportrequired = std::numeric_limits<double>::infinity();
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250), s);
    EXPECT_DOUBLE_EQ(f.Container(cix).minSupportFactor, 1.0);
}

TEST(ContainerInput, SupportDiffAndCentreOfGravityMargins) {
    PackingFixture f;
    TXMLSettings s;
    // The limit at the top may not be stricter than the general one, so 2 is raised to 5.
    s.maxsupportheightdiffattop = 2;
    s.maxsupportheightdiff = 5;
    // Margins arrive as percentages and are stored as fractions. The range 0 to 100 covers the
    // whole length and sets no limit, while 10 to 100 on the width excludes the first tenth and
    // therefore does.
    s.lengthcogbackmargin = 0;
    s.lengthcogfrontmargin = 100;
    s.widthcogleftmargin = 10;
    s.widthcogrightmargin = 100;
    s.settingsid = "S1";
    const TContainerInfo& ci = f.Container(f.AddContainer(MakeContainer(1000, 240, 250), s));
    EXPECT_DOUBLE_EQ(ci.settings.maxsupportheightdiffattop, 5);
    EXPECT_DOUBLE_EQ(ci.settings.lengthcogfrontmargin, 1.0);
    EXPECT_DOUBLE_EQ(ci.settings.widthcogleftmargin, 0.1);
    EXPECT_FALSE(ci.cogLengthLimited);
    EXPECT_TRUE(ci.cogWidthLimited);
}

// Loading consecutively implies loading together, and loading together switches off keeping items
// in one container. With the ftrVantric feature, the consecutive flag is replaced by together plus
// no cross stacking.
TEST(ContainerInput, LoadTogetherRules) {
    struct Case {
        bool vantric;
        bool consecutively;
        bool together;
        bool keepInOne;
        bool expTogether;
        bool expKeepInOne;
        bool expNoCross;
    };
    const Case cases[] = {
        {false, false, false, true, false, true, false},
        {false, true, false, true, true, false, false},
        {false, false, true, true, true, false, false},
        {true, true, false, true, true, false, true},
    };
    for (const auto& c : cases) {
        PackingFixture f;
        // The feature has to be set before AddContainer, because the settings are converted there.
        if (c.vantric) f.SetFeature(ftrVantric);
        TXMLSettings s;
        s.loadproductsconsecutively = c.consecutively;
        s.loadproducttogether = c.together;
        s.keepitemsinonecontainer = c.keepInOne;
        const TContainerInfo& ci = f.Container(f.AddContainer(MakeContainer(1000, 240, 250), s));
        EXPECT_EQ(ci.settings.loadproducttogether, c.expTogether);
        // The flag exists both in the settings and on the container, and the two must not drift
        // apart.
        EXPECT_EQ(ci.loadProductTogether, c.expTogether);
        EXPECT_EQ(ci.settings.keepitemsinonecontainer, c.expKeepInOne);
        EXPECT_EQ(ci.settings.nocrossstacking, c.expNoCross);
        // This checks something only in the row with the feature on, where the consecutive flag
        // must have been cleared.
        EXPECT_FALSE(c.vantric && ci.settings.loadproductsconsecutively);
    }
}

TEST(ContainerInput, ContainerFieldsAndPalletOptions) {
    PackingFixture f;
    TXMLContainer pal = MakeContainer(120, 80, 160, fixture::kPallet);
    // A negative overhang is split off: the pallet option becomes 0 and negLengthOverhang keeps
    // the -5. A positive one stays where it is and leaves the negative field at 0.
    pal.pallet.maxlengthoverhang = -5;
    pal.pallet.maxwidthoverhang = 3;
    pal.pallet.loadinlayers = true;
    pal.pallet.fliplayers = true;
    pal.pallet.spreadblocks = false;
    // The mixed case shows that the loading mode is matched without regard to upper and lower
    // case.
    pal.pallet.palletloadingmode = "RoBoT";
    // Both percentages are stored as fractions, 90 as 0.9 and 40 as 0.4.
    pal.volumecapperc = 90;
    pal.minfillpercentage = 40;
    const TContainerInfo& p = f.Container(f.AddContainer(pal));
    EXPECT_TRUE(p.isPallet);
    EXPECT_DOUBLE_EQ(p.pallet.maxlengthoverhang, 0);
    EXPECT_DOUBLE_EQ(p.negLengthOverhang, -5);
    EXPECT_DOUBLE_EQ(p.pallet.maxwidthoverhang, 3);
    EXPECT_DOUBLE_EQ(p.negWidthOverhang, 0);
    EXPECT_TRUE(p.pallet.loadinlayers);
    EXPECT_TRUE(p.pallet.spreadblocks);  // alternating layers are spread
    EXPECT_TRUE(p.savedLayers);
    EXPECT_TRUE(p.robotLoaded);
    EXPECT_FALSE(p.gripperLoaded);
    EXPECT_DOUBLE_EQ(p.volumeCapFraction, 0.9);
    EXPECT_DOUBLE_EQ(p.minFillFraction, 0.4);

    // A truck never loads in layers, whatever its pallet options say.
    TXMLContainer truck = MakeContainer(1360, 245, 270);
    // Every layer option is switched on so that the checks below prove each one is cleared. The
    // loading mode is not a layer option and still counts for a truck.
    truck.pallet.loadinlayers = true;
    truck.pallet.mixedlayers = true;
    truck.pallet.fliplayers = true;
    truck.pallet.minutilforlayers = 75;
    truck.pallet.palletloadingmode = "MCSGripper";
    const TContainerInfo& t = f.Container(f.AddContainer(truck));
    EXPECT_FALSE(t.pallet.loadinlayers);
    EXPECT_FALSE(t.pallet.mixedlayers);
    EXPECT_FALSE(t.pallet.fliplayers);
    EXPECT_DOUBLE_EQ(t.pallet.minutilforlayers, 0);
    EXPECT_FALSE(t.savedLayers);
    EXPECT_TRUE(t.gripperLoaded);
    EXPECT_FALSE(t.robotLoaded);  // until the normalisation
    // Indexes start at 0 in the order of adding, so the truck after the pallet has index 1.
    EXPECT_EQ(t.index, 1);

    TXMLContainer flex = MakeContainer(1000, 240, 250);
    // With flexible dimensions the container takes its maximum sizes at once, so 1000 x 240 x 250
    // becomes 1200 x 250 x 260.
    flex.flexiDims.flexibledims = true;
    flex.flexiDims.maxlength = 1200;
    flex.flexiDims.maxwidth = 250;
    flex.flexiDims.maxheight = 260;
    const TContainerInfo& fl = f.Container(f.AddContainer(flex));
    EXPECT_DOUBLE_EQ(fl.length, 1200);
    EXPECT_DOUBLE_EQ(fl.width, 250);
    EXPECT_DOUBLE_EQ(fl.height, 260);
}

// The sign of the code gives the side and its absolute value the rest. Values 2 to 4 select corner
// 1 to 3, and 5 to 7 set one start mode each and leave the corner at 0; -4 is corner 3 from the
// right. The smallest 32-bit value has no positive counterpart, so it must end with only fromRight
// set.
TEST(ContainerInput, ZoneStartCodes) {
    struct Case {
        int32_t loadstart;
        bool fromRight;
        int32_t corner;
        bool m5, m6, m7;
    };
    const Case cases[] = {
        {0, false, 0, false, false, false},  {2, false, 1, false, false, false},
        {3, false, 2, false, false, false},  {-3, true, 2, false, false, false},
        {4, false, 3, false, false, false},  {-4, true, 3, false, false, false},
        {5, false, 0, true, false, false},   {6, false, 0, false, true, false},
        {-7, true, 0, false, false, true},   {std::numeric_limits<int32_t>::min(), true, 0, false, false, false},
    };
    for (const auto& c : cases) {
        PackingFixture f;
        const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
        // The zone lies fully inside the container, so clipping cannot drop it and the start code
        // is all that varies.
        TXMLZone z = MakeZone({0, 0, 0}, 500, 240, 250, 1);
        z.loadstart = c.loadstart;
        f.PutLoadSpace(cix, z);
        // This has to be an ASSERT, since zones[0] is read next and an empty list would make that
        // access invalid.
        ASSERT_EQ(f.Container(cix).zones.size(), 1u);
        const tZoneInfo& zi = f.Container(cix).zones[0];
        EXPECT_EQ(zi.fromRight, c.fromRight) << c.loadstart;
        EXPECT_EQ(zi.startCorner, c.corner) << c.loadstart;
        EXPECT_EQ(zi.startMode5, c.m5) << c.loadstart;
        EXPECT_EQ(zi.startMode6, c.m6) << c.loadstart;
        EXPECT_EQ(zi.startMode7, c.m7) << c.loadstart;
    }
}

TEST(ContainerInput, ZoneLimits) {
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
    // The first zone has sequence 4 and the second 2, which shows that zones keep the order of
    // putting and are not sorted by sequence.
    TXMLZone a = MakeZone({0, 0, 0}, 500, 240, 250, 4);
    // Zero means no stacking limit and is stored as 999999; the 3 of the second zone is kept as it
    // is.
    a.maxstacknum = 0;
    a.minimumfillperc = 30;
    // A limit of exactly one product sets oneProductOnly, while 2 in the other zone does not.
    a.maxnumproducts = 1;
    a.pmatching.Include(7);
    TXMLZone b = MakeZone({500, 0, 0}, 500, 240, 250, 2);
    b.maxstacknum = 3;
    b.maxnumproducts = 2;
    f.PutLoadSpace(cix, a);
    f.PutLoadSpace(cix, b);
    const auto& zones = f.Container(cix).zones;
    ASSERT_EQ(zones.size(), 2u);
    EXPECT_EQ(zones[0].maxStack, 999999);
    EXPECT_DOUBLE_EQ(zones[0].minFill, 0.3);
    EXPECT_TRUE(zones[0].oneProductOnly);
    EXPECT_TRUE(zones[0].matching.Contains(7));
    EXPECT_EQ(zones[0].sequence, 4);
    EXPECT_EQ(zones[1].maxStack, 3);
    EXPECT_FALSE(zones[1].oneProductOnly);
    EXPECT_EQ(zones[1].zoneIndex, 1);
}

// Zones are clipped to the container as it stands; what has nothing left inside it is dropped.
TEST(ContainerInput, ZoneClipping) {
    struct Case {
        T3DCoord at;
        double l, w, h;
        bool kept;
        double expL, expW, expH;
    };
    // A zone that reaches past a wall is shortened to what is left: starting at 950 with length
    // 100, only 50 remain before 1000. In the same way a width of 100 from 200 becomes 40, and a
    // height of 300 from 100 becomes 150.
    const Case cases[] = {
        {{950, 0, 0}, 100, 240, 250, true, 50, 240, 250},
        {{0, 200, 0}, 100, 100, 250, true, 100, 40, 250},
        {{0, 0, 100}, 100, 240, 300, true, 100, 240, 150},
        {{0, 0, 0}, 1000, 240, 250, true, 1000, 240, 250},
        {{1000, 0, 0}, 100, 240, 250, false, 0, 0, 0},  // starts at the far end
        {{1100, 0, 0}, 100, 240, 250, false, 0, 0, 0},  // starts beyond it
        {{0, 250, 0}, 100, 100, 250, false, 0, 0, 0},
        {{0, 0, 260}, 100, 240, 50, false, 0, 0, 0},
        {{0, 0, 0}, 0, 240, 250, false, 0, 0, 0},       // no volume
    };
    for (const auto& c : cases) {
        PackingFixture f;
        const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
        f.PutLoadSpace(cix, MakeZone(c.at, c.l, c.w, c.h, 1));
        const auto& zones = f.Container(cix).zones;
        ASSERT_EQ(zones.size(), c.kept ? 1u : 0u) << c.at.lcoord << " " << c.at.wcoord << " " << c.at.hcoord;
        // A dropped zone leaves the list empty, so there are no sizes to compare.
        if (!c.kept) continue;
        EXPECT_DOUBLE_EQ(zones[0].length, c.expL);
        EXPECT_DOUBLE_EQ(zones[0].width, c.expW);
        EXPECT_DOUBLE_EQ(zones[0].height, c.expH);
    }
}

TEST(ContainerInput, DroppedZoneIsLoggedOnceAndLeavesNoGapInZoneIndexes) {
    fixture::LogCapture log;
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
    f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 500, 240, 250, 1));
    // This zone starts 200 beyond the far end and is dropped between two valid ones.
    f.PutLoadSpace(cix, MakeZone({1200, 0, 0}, 500, 240, 250, 2));
    f.PutLoadSpace(cix, MakeZone({500, 0, 0}, 500, 240, 250, 3));
    const auto& zones = f.Container(cix).zones;
    ASSERT_EQ(zones.size(), 2u);
    // The index counts kept zones only: the third zone put gets index 1 and keeps its sequence 3.
    EXPECT_EQ(zones[1].zoneIndex, 1);
    EXPECT_EQ(zones[1].sequence, 3);
    const auto warnings = log.Messages(LL_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    // The warning names the sequence, by which the dropped zone can be found in the input.
    EXPECT_NE(warnings[0].find("sequence 2"), std::string::npos) << warnings[0];

    // The other engine threads put the same zone without logging it again.
    PackingFixture other;
    other.SetThreadVariant(1);
    other.PutLoadSpace(other.AddContainer(MakeContainer(1000, 240, 250)), MakeZone({1200, 0, 0}, 500, 240, 250, 2));
    // The capture spans both fixtures, so the count stays at 1 only if the second one logged
    // nothing.
    EXPECT_EQ(log.Messages(LL_WARNING).size(), 1u);
}

TEST(ContainerInput, LostSpacesAxlesAndPoints) {
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
    TXMLLostSpace ls = fixture::MakeLostSpace({0, 0, 0}, 100, 50, 20);
    ls.nostacking = true;
    f.PutLostSpace(cix, ls);
    // A width of 0 gives this lost space no volume, so it is not stored and the list holds just
    // the first one.
    f.PutLostSpace(cix, fixture::MakeLostSpace({10, 0, 0}, 100, 0, 20));
    f.PutAxleLimit(cix, fixture::MakeAxle(300, 8000));
    // The farther point is put first, so sorting by position would be noticed in the last check.
    f.PutHeightPoint(cix, 600, 0, 200);
    f.PutHeightPoint(cix, 0, 0, 250);
    const TContainerInfo& ci = f.Container(cix);
    ASSERT_EQ(ci.lostSpaces.size(), 1u);
    EXPECT_TRUE(ci.lostSpaces[0].noStacking);
    ASSERT_EQ(ci.axleLimits.size(), 1u);
    EXPECT_DOUBLE_EQ(ci.axleLimits[0].position, 300);
    EXPECT_DOUBLE_EQ(ci.axleLimits[0].maxWeight, 8000);
    ASSERT_EQ(ci.heightPoints.size(), 2u);
    EXPECT_DOUBLE_EQ(ci.heightPoints[0].crd.lcoord, 600);  // kept in the order received
}

}  // namespace
}  // namespace trv
