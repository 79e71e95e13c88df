// Container normalisation, run through TCData::Prepare as the engines do.
#include <gtest/gtest.h>

#include <functional>
#include <utility>
#include <vector>

#include "fixture.hpp"

namespace trv {
namespace {

using fixture::MakeContainer;
using fixture::MakeZone;
using fixture::PackingFixture;

// Runs one box through the lowering by specialvalue and the growth by the unit margins. It also
// checks that the saved and original sizes are taken after both, so a later restore returns to the
// normalised size and not to the one given.
TEST(ContainerNormalise, HeightSpacingAndSavedValues) {
    struct Case {
        double height, special, hSpacing, expHeight;
    };
    // The lowering comes first and stops at zero, then the margin is added: 250 - 10 + 1 = 241,
    // and 250 - 300 becomes 0, plus 1 is 1. With the margin added first, the second row would end
    // at 0.
    const Case cases[] = {{250, 10, 1, 241}, {250, 300, 1, 1}, {250, 0, 0, 250}};
    for (const auto& c : cases) {
        PackingFixture f;
        f.options.specialvalue = c.special;
        TXMLSettings s;
        s.unitheightmargin = c.hSpacing;
        s.unitlengthmargin = 2;
        s.unitwidthmargin = 1;
        const int32_t cix = f.AddContainer(MakeContainer(1000, 240, c.height), s);
        f.Prepare();
        const TContainerInfo& ci = f.Container(cix);
        EXPECT_DOUBLE_EQ(ci.height, c.expHeight) << c.special;
        // Length and width grow by their own margins, 1000 + 2 and 240 + 1, whatever the lowering
        // does to the height.
        EXPECT_DOUBLE_EQ(ci.length, 1002);
        EXPECT_DOUBLE_EQ(ci.width, 241);
        EXPECT_DOUBLE_EQ(ci.savedHeight, c.expHeight);
        EXPECT_DOUBLE_EQ(ci.origLength, 1002);
        EXPECT_DOUBLE_EQ(ci.usableVolume, 1002 * 241 * c.expHeight);
    }
}

// Both containers have the same size and settings, so the differing results come from the pallet
// type alone. The truck loses the margin of 2 once per axis, giving 118 by 78, and the pallet
// keeps its full 120 by 80.
TEST(ContainerNormalise, PalletIgnoresLoadingMargin) {
    PackingFixture f;
    TXMLSettings s;
    s.loadingmargin = 2;
    const int32_t pal = f.AddContainer(MakeContainer(120, 80, 100, fixture::kPallet), s);
    const int32_t truck = f.AddContainer(MakeContainer(120, 80, 100), s);
    f.Prepare();
    EXPECT_DOUBLE_EQ(f.Container(pal).UsableLength(), 120);
    EXPECT_DOUBLE_EQ(f.Container(pal).WidthLessMargin(), 80);
    EXPECT_DOUBLE_EQ(f.Container(truck).UsableLength(), 118);
    EXPECT_DOUBLE_EQ(f.Container(truck).UsableFloorArea(), 118 * 78);
}

TEST(ContainerNormalise, SettingsDefaults) {
    struct Case {
        double lcFull, expLcFull;
    };
    // A percentage of 0 counts as not given and becomes 100. The compare with zero must be tight
    // enough to let 0.002 through unchanged, and 80 stays a percentage instead of being scaled to
    // 0.8.
    for (const Case c : {Case{0, 100}, Case{0.002, 0.002}, Case{80, 80}}) {
        PackingFixture f;
        TXMLSettings s;
        s.LCFullEnoughPercentage = c.lcFull;
        const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250), s);
        f.Prepare();
        EXPECT_DOUBLE_EQ(f.Container(cix).settings.LCFullEnoughPercentage, c.expLcFull);
    }
}

// In the special layers mode the given minimum fill moves to specialLayerMinFill as a fraction
// that is at least 0.75: 5 percent is raised to 0.75, while 80 percent passes as 0.8.
TEST(ContainerNormalise, SpecialLayersMinimumFill) {
    struct Case {
        double minfill, expSpecial;
    };
    for (const Case c : {Case{5, 0.75}, Case{80, 0.8}}) {
        PackingFixture f;
        // The mode is set before Prepare because the fill values checked below are derived during
        // that call.
        f.SetPalletMode(pmSpecialLayers);
        TXMLContainer pal = MakeContainer(120, 80, 160, fixture::kPallet);
        pal.minfillpercentage = c.minfill;
        const int32_t cix = f.AddContainer(pal);
        f.Prepare();
        EXPECT_DOUBLE_EQ(f.Container(cix).specialLayerMinFill, c.expSpecial);
        // The ordinary minimum fill ends at 0.01 for both rows, so the pallet's own percentage no
        // longer acts through it.
        EXPECT_DOUBLE_EQ(f.Container(cix).minFillFraction, 0.01);
    }
}

// Sequence separators and loading from bottom to top exclude each other here, and a zone decides
// which one survives. Without zones the separators win and the loading flag is cleared; with a
// zone the thickness becomes 0 and the flag stays.
TEST(ContainerNormalise, SeparatorsOnlyInPlainContainers) {
    PackingFixture f;
    TXMLSettings s;
    s.seqseparatorthickness = 2;
    TXMLContainer c = MakeContainer(1000, 240, 250);
    c.bottomtotoploading = true;
    const int32_t plain = f.AddContainer(c, s);
    // Added from the same container and settings as the plain one, so that the zone put in next is
    // the sole difference between them.
    const int32_t zoned = f.AddContainer(c, s);
    f.PutLoadSpace(zoned, MakeZone({0, 0, 0}, 500, 240, 250, 1));
    f.Prepare();
    EXPECT_TRUE(f.Container(plain).separatorsUsable);
    EXPECT_FALSE(f.Container(plain).loadBottomToTop);
    // The request is cleared in the working flag but kept in the saved one, so code that needs the
    // job's own wish has to read the saved value.
    EXPECT_TRUE(f.Container(plain).savedLoadBottomToTop);
    EXPECT_FALSE(f.Container(zoned).separatorsUsable);
    EXPECT_TRUE(f.Container(zoned).loadBottomToTop);
    EXPECT_DOUBLE_EQ(f.Container(zoned).settings.seqseparatorthickness, 0);
}

// Zones arrive out of order, each with one matching code, to show three steps of the
// normalisation: sorting by sequence, growing each zone by the unit margin, and narrowing the
// container's matching set to what its zones accept.
TEST(ContainerNormalise, ZonesSortedGrownAndMatchingUnited) {
    PackingFixture f;
    TXMLSettings s;
    s.unitlengthmargin = 1;
    TXMLContainer c = MakeContainer(900, 240, 250);
    // Codes 4 and 9 are allowed by the container but by none of its zones, so they must be gone
    // from the set afterwards.
    for (int code : {1, 2, 3, 4, 9}) c.pmatching.Include(code);
    const int32_t cix = f.AddContainer(c, s);
    for (int seq : {3, 1, 2}) {
        // The position follows from the sequence, so the zones are put at 600, 0 and 300 in that
        // order, and sorting by sequence also sorts them by depth.
        TXMLZone z = MakeZone({double(seq - 1) * 300, 0, 0}, 300, 240, 250, seq);
        z.pmatching.Include(seq);
        f.PutLoadSpace(cix, z);
    }
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    // The checks below index the zones, so a wrong count has to end the test here.
    ASSERT_EQ(ci.zones.size(), 3u);
    EXPECT_EQ(ci.zones[0].sequence, 1);
    EXPECT_EQ(ci.zones[1].sequence, 2);
    EXPECT_EQ(ci.zones[2].sequence, 3);
    EXPECT_DOUBLE_EQ(ci.zones[0].length, 301);
    TByteSet expected;
    for (int code : {1, 2, 3}) expected.Include(code);
    EXPECT_EQ(ci.matching, expected);
    // Each zone grows by the margin on its own, which makes the lengths sum to 3 * 301 = 903,
    // while the container grows only once, to 901. The capacity therefore has to be capped by the
    // container's own volume.
    EXPECT_DOUBLE_EQ(ci.ZonesVolume(), 3 * 301 * 240 * 250);
    EXPECT_DOUBLE_EQ(ci.volumeCapacity, 901 * 240 * 250);  // the capped volume is smaller
}

// A single zone is enough to switch layering off, even though it covers just half of the pallet's
// length. The saved flags are checked as well, since a saved value left true would still describe
// a layered pallet.
TEST(ContainerNormalise, LayeredPalletWithZonesStopsLayering) {
    PackingFixture f;
    TXMLContainer pal = MakeContainer(120, 80, 160, fixture::kPallet);
    pal.pallet.loadinlayers = true;
    pal.pallet.mixedlayers = true;
    const int32_t cix = f.AddContainer(pal);
    f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 60, 80, 160, 1));
    f.Prepare();
    EXPECT_FALSE(f.Container(cix).pallet.loadinlayers);
    EXPECT_FALSE(f.Container(cix).savedLayers);
    EXPECT_FALSE(f.Container(cix).savedMixedLayers);
}

// Two zones form a chain when both are flexible, the second begins exactly where the first ends,
// and their sizes differ. With the separated zones feature on, two zones of equal size chain too.
TEST(ContainerNormalise, FlexibleZoneChain) {
    struct Zone {
        T3DCoord at;
        double l;
        bool flexible;
    };
    struct Case {
        const char* name;
        Zone a, b;
        bool separated;
        bool chain;
    };
    // In the first row 0 + 400 meets the second zone's start at 400, and 400 differs from 600, so
    // they chain. In the "apart" row the first zone ends at 300 and the second starts at 500,
    // which leaves a gap of 200. The second and last rows share their geometry and differ in the
    // feature alone.
    const Case cases[] = {
        {"behind, different lengths", {{0, 0, 0}, 400, true}, {{400, 0, 0}, 600, true}, false, true},
        {"behind, same size", {{0, 0, 0}, 500, true}, {{500, 0, 0}, 500, true}, false, false},
        {"second not flexible", {{0, 0, 0}, 400, true}, {{400, 0, 0}, 600, false}, false, false},
        {"first not flexible", {{0, 0, 0}, 400, false}, {{400, 0, 0}, 600, true}, false, false},
        {"apart", {{0, 0, 0}, 300, true}, {{500, 0, 0}, 500, true}, false, false},
        {"separated zones", {{0, 0, 0}, 500, true}, {{500, 0, 0}, 500, true}, true, true},
    };
    for (const auto& c : cases) {
        PackingFixture f;
        // The feature has to be on before Prepare, which is where the chain flag is worked out.
        if (c.separated) f.SetFeature(ftrFlexiZonesSeparated);
        const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
        TXMLZone a = MakeZone(c.a.at, c.a.l, 240, 250, 1);
        a.flexible = c.a.flexible;
        TXMLZone b = MakeZone(c.b.at, c.b.l, 240, 250, 2);
        b.flexible = c.b.flexible;
        f.PutLoadSpace(cix, a);
        f.PutLoadSpace(cix, b);
        f.Prepare();
        EXPECT_EQ(f.Container(cix).flexZoneChain, c.chain) << c.name;
    }
}

// The chain rule is not tied to the length. The upper zone starts at height 100, where the lower
// one ends, and the right zone starts at width 100, where the left one ends; the sizes along those
// axes differ, 100 against 150 and 100 against 140.
TEST(ContainerNormalise, StackedAndSideBySideZonesChain) {
    PackingFixture f;
    const int32_t stacked = f.AddContainer(MakeContainer(1000, 240, 250));
    TXMLZone low = MakeZone({0, 0, 0}, 1000, 240, 100, 1);
    TXMLZone high = MakeZone({0, 0, 100}, 1000, 240, 150, 2);
    low.flexible = high.flexible = true;
    f.PutLoadSpace(stacked, low);
    f.PutLoadSpace(stacked, high);
    const int32_t beside = f.AddContainer(MakeContainer(1000, 240, 250));
    TXMLZone left = MakeZone({0, 0, 0}, 1000, 100, 250, 1);
    TXMLZone right = MakeZone({0, 100, 0}, 1000, 140, 250, 2);
    left.flexible = right.flexible = true;
    f.PutLoadSpace(beside, left);
    f.PutLoadSpace(beside, right);
    f.Prepare();
    EXPECT_TRUE(f.Container(stacked).flexZoneChain);
    EXPECT_TRUE(f.Container(beside).flexZoneChain);
}

// A divider index is turned into two zones, one on each side of the divider, with the divider's
// thickness kept free on both sides of its position. This happens only with the feature set; the
// last part of the test leaves it out.
TEST(ContainerNormalise, DividerZones) {
    struct Case {
        int32_t index;
        double firstLength, secondStart, secondLength;
    };
    // The divider stands at 600, 400, 300 and 900 of the 1200. For index 2 the first zone ends at
    // 400 - 5 = 395, the second starts at 400 + 5 = 405 and has 1200 - 405 = 795 left.
    const Case cases[] = {
        {1, 595, 605, 595},
        {2, 395, 405, 795},
        {3, 295, 305, 895},
        {7, 895, 905, 295},
    };
    for (const auto& c : cases) {
        PackingFixture f;
        f.SetFeature(ftrMorquell);
        TXMLContainer cont = MakeContainer(1200, 240, 250);
        cont.dividerindex = c.index;
        cont.dividerthickness = 5;
        const int32_t cix = f.AddContainer(cont);
        f.Prepare();
        const TContainerInfo& ci = f.Container(cix);
        // Both zones are indexed below, so the test stops here if the divider did not produce
        // exactly two.
        ASSERT_EQ(ci.zones.size(), 2u);
        EXPECT_NEAR(ci.zones[0].length, c.firstLength, 1e-9) << c.index;
        EXPECT_DOUBLE_EQ(ci.zones[0].crd.lcoord, 0);
        // The width also loses the thickness twice, 240 - 2 * 5 = 230, while the height is left
        // whole.
        EXPECT_DOUBLE_EQ(ci.zones[0].width, 230);
        EXPECT_DOUBLE_EQ(ci.zones[0].height, 250);
        EXPECT_NEAR(ci.zones[1].crd.lcoord, c.secondStart, 1e-9) << c.index;
        EXPECT_NEAR(ci.zones[1].length, c.secondLength, 1e-9) << c.index;
        EXPECT_EQ(ci.zones[1].sequence, 2);
        // Zones made from a divider count as given ones, just like those put in by a job.
        EXPECT_TRUE(ci.HasGivenZones());
        EXPECT_DOUBLE_EQ(ci.crd.lcoord, 0);  // the container itself stays at the origin
    }

    // The same container without the feature: the index must be reset to 0 as well as ignored, so
    // that later code reading dividerIndex does not act on it.
    PackingFixture without;
    TXMLContainer cont = MakeContainer(1200, 240, 250);
    cont.dividerindex = 2;
    const int32_t cix = without.AddContainer(cont);
    without.Prepare();
    EXPECT_TRUE(without.Container(cix).zones.empty());
    EXPECT_EQ(without.Container(cix).dividerIndex, 0);
}

// The floor is 20 high up to depth 300 and 0 beyond it. Such a floor varies, but it is flagged as
// uniformly raised and keeps its direction, so its first point must still lie at depth 0.
TEST(ContainerNormalise, UniformRaisedFloorIsNotMirrored) {
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
    f.PutFloorPoint(cix, 0, 0, 20);
    f.PutFloorPoint(cix, 0, 240, 20);
    f.PutFloorPoint(cix, 300, 0, 20);
    f.PutFloorPoint(cix, 300, 240, 20);
    // A second pair at depth 300 with another height makes a vertical step there. The order
    // matters: the raised pair comes first, since the points run along the length.
    f.PutFloorPoint(cix, 300, 0, 0);
    f.PutFloorPoint(cix, 300, 240, 0);
    f.PutFloorPoint(cix, 1000, 0, 0);
    f.PutFloorPoint(cix, 1000, 240, 0);
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    EXPECT_TRUE(ci.floorVaries);
    EXPECT_FALSE(ci.mirroredInLength);
    EXPECT_TRUE(ci.uniformRaisedFloor);
    EXPECT_DOUBLE_EQ(ci.floorPoints[0].crd.lcoord, 0);
}

// A ceiling of one height is the container's height where it is lower (a plain box that much
// lower, kept through every restore, its zones cut to it), and nothing where it is not; a profile
// that changes height nowhere is level.
TEST(ContainerNormalise, CeilingOfOneHeightIsTheContainersHeight) {
    struct Case {
        const char* name;
        std::vector<double> ceiling;  // heights of the points, at depths 0, 600, ...
        std::vector<double> floor;
        double height;  // after normalisation and a restore
        bool level;
    };
    // Expected heights include the margin of 1: a ceiling of 100 gives 101, and one of 300 leaves
    // 250 + 1 = 251. A sloping ceiling keeps 251 too, because its limit stays in the profile and
    // is not folded into the height.
    const Case cases[] = {
        {"lower throughout", {100, 100}, {}, 101, true},
        {"one point, lower", {120}, {}, 121, true},
        {"higher than the container", {300, 300}, {}, 251, true},
        {"sloping", {150, 130}, {}, 251, false},
        {"a floor raised by one height", {}, {50}, 251, true},
        {"a deck at the back", {}, {0, 0, 20}, 251, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackingFixture f;
        TXMLSettings s;
        s.unitheightmargin = 1;
        const int32_t cix = f.AddContainer(MakeContainer(600, 240, 250), s);
        f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 600, 240, 250, 1));
        for (std::size_t k = 0; k < c.ceiling.size(); ++k) {
            // Points go in pairs, one at each side wall. A row with a single height has points at
            // depth 0 only, and that height then holds over the whole length.
            f.PutHeightPoint(cix, 600.0 * k, 0, c.ceiling[k]);
            f.PutHeightPoint(cix, 600.0 * k, 240, c.ceiling[k]);
        }
        for (std::size_t k = 0; k < c.floor.size(); ++k) {
            f.PutFloorPoint(cix, 300.0 * k, 0, c.floor[k]);
            f.PutFloorPoint(cix, 300.0 * k, 240, c.floor[k]);
        }
        f.Prepare();
        TContainerInfo& ci = f.Container(cix);
        // Restoring before the checks shows that the lowered height reached the saved values; had
        // only the working height been cut, it would spring back to 251 here.
        ci.RestoreOriginal();
        EXPECT_DOUBLE_EQ(ci.height, c.height);
        EXPECT_EQ(ci.ProfileLevel(), c.level);
        // Only the sloping row expects a varying ceiling. The deck row is not level either, but it
        // has no ceiling points, so its variation belongs to the floor.
        EXPECT_EQ(ci.ceilingVaries, !c.level && !c.ceiling.empty());
        if (c.level && !c.ceiling.empty()) {
            // Once the ceiling has become the height, its points are dropped, and the height query
            // in the middle of the box has to answer from the plain height.
            EXPECT_TRUE(ci.heightPoints.empty());
            EXPECT_DOUBLE_EQ(ci.CeilingHeightAt(300, 120), ci.height);
            EXPECT_DOUBLE_EQ(ci.zones[0].top(), ci.height);
        }
    }
}

// A floor that steps up to the roof at one end is a wall: at the rear the container ends there, at
// the front the part before it is lost; a slope up to the roof or a step short of it stay profiles.
TEST(ContainerNormalise, AFloorSteppingUpToTheRoofIsAWall) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> floor;  // (depth, height) in the order given
        double length;                                 // after normalisation and a restore
        double offset;                                 // the wall cut off at the front
        bool profile;                                  // floor points left
    };
    // With points at 250 up to depth 200, the front row keeps 600 - 200 = 400 and an offset of
    // 200. With walls at both ends 100 is lost twice, leaving 400 with an offset of 100. The slope
    // rises over one unit of depth, from 300 to 301, so it is no step, and 240 stays below the
    // roof of 250.
    const Case cases[] = {
        {"the rear half", {{0, 0}, {300, 0}, {300, 250}, {600, 250}}, 300, 0, false},
        {"the rear half, above the roof", {{0, 0}, {300, 0}, {300, 400}}, 300, 0, false},
        {"the front half", {{0, 250}, {200, 250}, {200, 0}, {600, 0}}, 400, 200, false},
        {"the front, a deck behind it", {{0, 250}, {200, 250}, {200, 40}, {500, 40}, {500, 0}, {600, 0}}, 400, 200, true},
        {"both ends", {{0, 250}, {100, 250}, {100, 0}, {500, 0}, {500, 250}, {600, 250}}, 400, 100, false},
        {"the rear, a deck before it", {{0, 0}, {100, 0}, {100, 40}, {400, 40}, {400, 250}}, 400, 0, true},
        {"a slope up to the roof", {{0, 0}, {300, 0}, {301, 250}, {600, 250}}, 600, 0, true},
        {"a step short of the roof", {{0, 0}, {300, 0}, {300, 240}, {600, 240}}, 600, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackingFixture f;
        const int32_t cix = f.AddContainer(MakeContainer(600, 240, 250), TXMLSettings{});
        for (const auto& [depth, h] : c.floor) {
            // Points are given at one side wall only; the profile runs along the length, so one
            // height per depth describes it.
            f.PutFloorPoint(cix, depth, 0, h);
        }
        f.Prepare();
        TContainerInfo& ci = f.Container(cix);
        ci.RestoreOriginal();
        EXPECT_DOUBLE_EQ(ci.length, c.length);
        // The offset is what leads from the cut frame back to the job's: depth 0 after a front cut
        // of 200 is depth 200 in the job.
        EXPECT_DOUBLE_EQ(ci.lengthOffset, c.offset);
        // A wall that is cut off must not be recorded as a lost space as well, or the same room
        // would be taken away twice.
        EXPECT_TRUE(ci.lostSpaces.empty());
        EXPECT_EQ(!ci.floorPoints.empty(), c.profile);
        // Short of a wall the floor is what the job gives there, in the cut frame.
        if (!c.profile || c.length < 600) {
            // Probes one unit inside each end of the shortened container. The highest deck in
            // these rows is 40, so a larger answer would mean that the wall is still in the
            // profile or that the points were not shifted with the cut.
            EXPECT_LE(ci.FloorHeightAt(c.length - 1, 120), 40);
            EXPECT_LE(ci.FloorHeightAt(1, 120), 40);
        }
    }
    // A flexible container plans its own length: the wall at its front stays a lost space.
    PackingFixture f;
    // The same front wall as in the third row above, now with flexible dimensions whose maximum
    // equals the given size.
    TXMLContainer k = MakeContainer(600, 240, 250);
    k.flexiDims.flexibledims = true;
    k.flexiDims.maxlength = 600;
    k.flexiDims.maxwidth = 240;
    k.flexiDims.maxheight = 250;
    const int32_t cix = f.AddContainer(k, TXMLSettings{});
    for (const auto& [depth, h] : std::vector<std::pair<double, double>>{{0, 250}, {200, 250}, {200, 0}, {600, 0}})
        f.PutFloorPoint(cix, depth, 0, h);
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    // The origin stays where the job has it and the container stays flexible; the blocked part is
    // carried by one lost space instead of by a cut.
    EXPECT_DOUBLE_EQ(ci.lengthOffset, 0);
    EXPECT_TRUE(ci.flexiDims.flexibledims);
    EXPECT_EQ(ci.lostSpaces.size(), 1u);
}

// A lost space across the whole width and height at one end is the same wall; a lower one, or one
// that leaves a lane beside it, stays a lost space. Where the job places boxes itself the frame
// stays the job's and the wall at the front stays a lost space.
TEST(ContainerNormalise, ALostSpaceAcrossTheContainerIsAWall) {
    struct Case {
        const char* name;
        double back, length, width, height;  // the lost space, from the left wall and the floor
        bool fixedBoxes, flexible;
        double cutLength, offset;
        std::size_t lostSpaces;
    };
    // The front row moves the origin by 300, which fixed boxes forbid because their positions are
    // given in the job's frame. A cut at the rear leaves the origin alone, so it is made even with
    // fixed boxes. The lane row leaves 240 - 200 = 40 of width free, and the middle one, from 200
    // to 400, touches neither end.
    const Case cases[] = {
        {"the front half", 0, 300, 240, 250, false, false, 300, 300, 0},
        {"the rear half", 300, 300, 240, 250, false, false, 300, 0, 0},
        {"the front, boxes fixed", 0, 300, 240, 250, true, false, 600, 0, 1},
        {"the rear, boxes fixed", 300, 300, 240, 250, true, false, 300, 0, 0},
        {"a lane beside it", 0, 300, 200, 250, false, false, 600, 0, 1},
        {"short of the roof", 0, 300, 240, 200, false, false, 600, 0, 1},
        {"in the middle", 200, 200, 240, 250, false, false, 600, 0, 1},
        // A flexible container plans its own length up to its maximum: the space stays.
        {"the front, flexible", 0, 120, 240, 250, false, true, 600, 0, 1},
        {"the rear, flexible", 480, 120, 240, 250, false, true, 600, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackingFixture f;
        TXMLContainer k = MakeContainer(600, 240, 250);
        if (c.flexible) {
            k.flexiDims.flexibledims = true;
            k.flexiDims.maxlength = 600;
            k.flexiDims.maxwidth = 240;
            k.flexiDims.maxheight = 250;
        }
        const int32_t cix = f.AddContainer(k, TXMLSettings{});
        TXMLLostSpace s;
        s.depthcrd = c.back;
        s.depth = c.length;
        s.width = c.width;
        s.height = c.height;
        f.PutLostSpace(cix, s);
        // Calls Prepare on the data directly, because this test has to pass whether the job places
        // its boxes itself.
        f.cdata.Prepare(c.fixedBoxes);
        TContainerInfo& ci = f.Container(cix);
        // The cut has to be part of the saved dimensions too, so the length and offset are
        // compared after a restore.
        ci.RestoreOriginal();
        EXPECT_DOUBLE_EQ(ci.length, c.cutLength);
        EXPECT_DOUBLE_EQ(ci.lengthOffset, c.offset);
        EXPECT_EQ(ci.lostSpaces.size(), c.lostSpaces);
        EXPECT_EQ(ci.flexiDims.flexibledims, c.flexible);
    }
}

// A ceiling that is low at depth 0 makes the normalisation swap the two ends. Everything with a
// position along the length has to follow: the axles, lost spaces, height points and centre of
// gravity margins. This container also starts out flexible and must not stay so.
TEST(ContainerNormalise, LowCeilingAtTheBackMirrorsAlongTheLength) {
    PackingFixture f;
    TXMLSettings s;
    s.lengthcogbackmargin = 10;
    s.lengthcogfrontmargin = 80;
    TXMLContainer c = MakeContainer(600, 240, 250);
    c.flexiDims.flexibledims = true;
    c.flexiDims.maxlength = 600;
    c.flexiDims.maxwidth = 240;
    c.flexiDims.maxheight = 250;
    const int32_t cix = f.AddContainer(c, s);
    f.PutHeightPoint(cix, 0, 0, 200);
    f.PutHeightPoint(cix, 0, 240, 200);
    f.PutHeightPoint(cix, 600, 0, 250);
    f.PutHeightPoint(cix, 600, 240, 250);
    f.PutAxleLimit(cix, fixture::MakeAxle(100, 5000));
    f.PutLostSpace(cix, fixture::MakeLostSpace({0, 0, 0}, 50, 240, 10));
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    EXPECT_TRUE(ci.ceilingVaries);
    EXPECT_TRUE(ci.mirroredInLength);
    EXPECT_FALSE(ci.mirroredInWidth);
    EXPECT_FALSE(ci.flexiDims.flexibledims);
    // A position p becomes 600 - p, so the axle at 100 moves to 500. A space is turned by its far
    // end: the one from 0 to 50 then starts at 600 - 50 = 550.
    EXPECT_DOUBLE_EQ(ci.axleLimits[0].position, 500);
    // The mirror reverses the points too: they run along the length as before.
    EXPECT_DOUBLE_EQ(ci.heightPoints[0].crd.lcoord, 0);
    // Points come in pairs per depth, so index 2 is the first point of the second depth.
    EXPECT_DOUBLE_EQ(ci.heightPoints[2].crd.lcoord, 600);
    EXPECT_DOUBLE_EQ(ci.lostSpaces[0].crd.lcoord, 550);
    // The margins become fractions, swap ends and are measured from the other side: the new back
    // is 1 - 0.8 = 0.2 and the new front 1 - 0.1 = 0.9.
    EXPECT_NEAR(ci.settings.lengthcogbackmargin, 0.2, 1e-12);
    EXPECT_NEAR(ci.settings.lengthcogfrontmargin, 0.9, 1e-12);
    // After the mirror the full height lies at the back.
    EXPECT_TRUE(ci.InFullHeightRegion(0, 120));
    EXPECT_DOUBLE_EQ(ci.CeilingHeightAt(600, 120), 200);
    // The ceiling slopes evenly between 200 and 250, so the mean height is 225, whichever end is
    // the low one.
    EXPECT_DOUBLE_EQ(ci.usableVolume, 600 * 240 * 225);
}

// In front view the profile runs across the width, so a floor raised at the left wall is mirrored
// left to right and not along the length.
TEST(ContainerNormalise, FrontViewFloorMirrorsAcrossTheWidth) {
    PackingFixture f;
    TXMLContainer c = MakeContainer(1000, 240, 250);
    c.irregularinfrontview = true;
    const int32_t cix = f.AddContainer(c);
    // Raised at the left wall, flat from width 40.
    f.PutFloorPoint(cix, 0, 0, 30);
    f.PutFloorPoint(cix, 1000, 0, 30);
    f.PutFloorPoint(cix, 0, 40, 0);
    f.PutFloorPoint(cix, 1000, 40, 0);
    f.PutFloorPoint(cix, 0, 240, 0);
    f.PutFloorPoint(cix, 1000, 240, 0);
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    EXPECT_TRUE(ci.mirroredInWidth);
    EXPECT_DOUBLE_EQ(ci.floorPoints[0].crd.wcoord, 0);
    // The point at width 40 moves to 240 - 40 = 200, and the slope now climbs from there to 30 at
    // the right wall. Width 220 is halfway up, hence 15.
    EXPECT_DOUBLE_EQ(ci.floorPoints[2].crd.wcoord, 200);
    EXPECT_DOUBLE_EQ(ci.FloorHeightAt(500, 220), 15);
}

TEST(ContainerNormalise, FrontViewFloorStepStaysAStepAfterTheMirror) {
    PackingFixture f;
    TXMLContainer c = MakeContainer(600, 240, 240);
    c.irregularinfrontview = true;
    const int32_t cix = f.AddContainer(c);
    // Raised 30 over the left 40, a step at 40.
    for (const auto& [w, h] : {std::pair{0.0, 30.0}, {40.0, 30.0}, {40.0, 0.0}, {240.0, 0.0}}) {
        f.PutFloorPoint(cix, 0, w, h);
        f.PutFloorPoint(cix, 600, w, h);
    }
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    // The positions below hold in the mirrored frame only, where the step at 40 lies at 240 - 40 =
    // 200.
    ASSERT_TRUE(ci.mirroredInWidth);
    // Every reader meets the step at 200: 0 before it, 30 from it on, and a unit on the floor
    // beside it may reach it (read as a slope from 0, none could stand there).
    EXPECT_DOUBLE_EQ(ci.FloorHeightAt(500, 199), 0);
    EXPECT_DOUBLE_EQ(ci.FloorHeightAt(500, 201), 30);
    EXPECT_DOUBLE_EQ(ci.FloorWidthLimit(100, 0), 200);
    EXPECT_DOUBLE_EQ(ci.FloorHeightAtWidth(0, 100), 0);
}

// The ceiling is the one that is mirrored in the test with the low back, so the feature in one
// round and the zone in the other are what must prevent it. Each is tried alone to show that
// either suffices.
TEST(ContainerNormalise, NoMirrorUnderDewnaOrWithZones) {
    for (bool dewna : {true, false}) {
        PackingFixture f;
        if (dewna) f.SetFeature(ftrDEWNA);
        const int32_t cix = f.AddContainer(MakeContainer(600, 240, 250));
        if (!dewna) f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 600, 240, 250, 1));
        f.PutHeightPoint(cix, 0, 0, 200);
        f.PutHeightPoint(cix, 0, 240, 200);
        f.PutHeightPoint(cix, 600, 0, 250);
        f.PutHeightPoint(cix, 600, 240, 250);
        f.Prepare();
        EXPECT_FALSE(f.Container(cix).mirroredInLength) << dewna;
    }
}

// Lowering by 50 puts the top at 200. Zones reaching above it are cut to it, from 250 and 220
// alike, and the one starting at 210 has nothing left, so it is dropped with a single warning.
TEST(ContainerNormalise, LoweredTopCutsZonesAndDropsThoseAboveIt) {
    // Created before Prepare runs, since the warning counted at the end is written during that
    // call.
    fixture::LogCapture log;
    PackingFixture f;
    f.options.specialvalue = 50;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
    f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 500, 240, 250, 1));
    f.PutLoadSpace(cix, MakeZone({500, 0, 0}, 500, 240, 220, 2));
    f.PutLoadSpace(cix, MakeZone({0, 0, 210}, 500, 240, 40, 3));  // above the lowered top of 200
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    ASSERT_EQ(ci.zones.size(), 2u);
    EXPECT_DOUBLE_EQ(ci.zones[0].height, 200);
    EXPECT_DOUBLE_EQ(ci.zones[1].height, 200);
    EXPECT_GT(ci.volumeCapacity, 0);
    EXPECT_EQ(log.Messages(LL_WARNING).size(), 1u);
}

// A layer height difference larger than the pallet's height of 160 is replaced by the support
// difference of the settings, and the two limits are judged separately: 500 becomes 3, while 10 at
// the top is plausible and stays instead of becoming 4.
TEST(ContainerNormalise, LayerHeightDifferencesAboveTheContainer) {
    PackingFixture f;
    TXMLSettings s;
    s.maxsupportheightdiff = 3;
    s.maxsupportheightdiffattop = 4;
    TXMLContainer pal = MakeContainer(120, 80, 160, fixture::kPallet);
    pal.pallet.loadinlayers = true;
    pal.pallet.fulllayersonly = true;
    pal.pallet.maxlayerheightdiff = 500;
    pal.pallet.maxlayerheightdiffattop = 10;
    pal.pallet.maxlengthoverhang = 2;
    // Set to true so that the check below can show it being cleared for a pallet loaded in full
    // layers.
    s.neversplitboxes = true;
    const int32_t cix = f.AddContainer(pal, s);
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    EXPECT_DOUBLE_EQ(ci.pallet.maxlayerheightdiff, 3);
    EXPECT_DOUBLE_EQ(ci.pallet.maxlayerheightdiffattop, 10);
    EXPECT_FALSE(ci.settings.neversplitboxes);
    EXPECT_TRUE(ci.pallet.centerload);
    EXPECT_DOUBLE_EQ(ci.savedMinUtilForLayers, ci.pallet.minutilforlayers);
}

// Where no tolerance is named the compares are exact: values 5e-6 beyond a limit count as beyond.
TEST(ContainerNormalise, ComparesWithoutToleranceWhereNoneIsNamed) {
    // Each row adds its own points or zones through put and its own expectations through check.
    // The container and specialvalue have defaults, so a row names them only where they matter.
    struct Case {
        const char* name;
        std::function<void(PackingFixture&, int32_t)> put;  // after the container is added
        std::function<void(const TContainerInfo&)> check;
        TXMLContainer container = MakeContainer(600, 240, 250);
        double specialvalue = 0;
    };
    TXMLContainer layered = MakeContainer(120, 80, 160, fixture::kPallet);
    layered.pallet.loadinlayers = true;
    // Exceeds the height of 160 by 5e-6 and must be replaced, while the value at the top equals
    // the height exactly and must be kept. Together they pin the compare as strictly greater with
    // no tolerance.
    layered.pallet.maxlayerheightdiff = 160.000005;
    layered.pallet.maxlayerheightdiffattop = 160;
    // The zones are cut only when the lowering exceeds 0.01: at exactly 0.01 the zone keeps 250,
    // at 0.010005 it follows the container down. With 0.02 the top is 249.98, and a zone of
    // 249.980005 is still cut to it.
    const Case cases[] = {
        {"layer difference just above the height", [](PackingFixture&, int32_t) {},
         [](const TContainerInfo& ci) {
             EXPECT_DOUBLE_EQ(ci.pallet.maxlayerheightdiff, 0);  // the settings' support difference
             EXPECT_DOUBLE_EQ(ci.pallet.maxlayerheightdiffattop, 160);
         },
         layered},
        {"lowered by exactly 0.01: zones stay",
         [](PackingFixture& f, int32_t cix) { f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 600, 240, 250, 1)); },
         [](const TContainerInfo& ci) { EXPECT_DOUBLE_EQ(ci.zones[0].height, 250); }, MakeContainer(600, 240, 250),
         0.01},
        {"lowered by just over 0.01: zones are cut",
         [](PackingFixture& f, int32_t cix) { f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 600, 240, 250, 1)); },
         [](const TContainerInfo& ci) { EXPECT_DOUBLE_EQ(ci.zones[0].height, 250 - 0.010005); },
         MakeContainer(600, 240, 250), 0.010005},
        {"zone top just above the lowered top",
         [](PackingFixture& f, int32_t cix) { f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 600, 240, 249.980005, 1)); },
         [](const TContainerInfo& ci) { EXPECT_DOUBLE_EQ(ci.zones[0].height, ci.height); },
         MakeContainer(600, 240, 250), 0.02},
        // The ceiling differs by 5e-6 at the back: it varies, the container takes its highest
        // point, and the lower back mirrors it along the length.
        {"ceiling that differs a little",
         [](PackingFixture& f, int32_t cix) {
             f.PutHeightPoint(cix, 0, 0, 250);
             f.PutHeightPoint(cix, 0, 240, 250);
             f.PutHeightPoint(cix, 600, 0, 250.000005);
             f.PutHeightPoint(cix, 600, 240, 250.000005);
         },
         [](const TContainerInfo& ci) {
             EXPECT_TRUE(ci.ceilingVaries);
             EXPECT_DOUBLE_EQ(ci.height, 250.000005);
             EXPECT_TRUE(ci.mirroredInLength);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackingFixture f;
        f.options.specialvalue = c.specialvalue;
        TXMLSettings s;
        // The support difference is pinned to 0 so that a replaced layer difference shows up as
        // exactly 0 in the first row.
        s.maxsupportheightdiff = 0;
        const int32_t cix = f.AddContainer(c.container, s);
        // Runs between adding and preparing: it needs the container's index, and its zones or
        // points have to be there when Prepare reads them.
        c.put(f, cix);
        f.Prepare();
        c.check(f.Container(cix));
    }
}

}  // namespace
}  // namespace trv
