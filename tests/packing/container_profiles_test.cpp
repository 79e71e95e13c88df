// Profile, capacity and pallet queries; quarter turns and restore.
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "engine/cog_margins.hpp"
#include "engine/container_mirror.hpp"
#include "fixture.hpp"
#include "packing/box_data.hpp"

namespace trv {
namespace {

using fixture::MakeContainer;
using fixture::MakeZone;
using fixture::PackingFixture;

// The sloped ceiling of a 600 x 240 container: 250 at the back, 200 at the front.
int32_t AddSlopedCeiling(PackingFixture& f) {
    const int32_t cix = f.AddContainer(MakeContainer(600, 240, 250));
    f.PutHeightPoint(cix, 0, 0, 250);
    f.PutHeightPoint(cix, 0, 240, 250);
    f.PutHeightPoint(cix, 600, 0, 200);
    f.PutHeightPoint(cix, 600, 240, 200);
    return cix;
}

TEST(ContainerProfiles, SlopedCeiling) {
    PackingFixture f;
    f.SetFeature(ftrDEWNA);  // keep the profile where it was given
    const int32_t cix = AddSlopedCeiling(f);
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    EXPECT_DOUBLE_EQ(ci.ProfileVolume(true), 600.0 * 240 * 225);
    EXPECT_DOUBLE_EQ(ci.usableVolume, 600.0 * 240 * 225);

    struct Case {
        double l, w, h;
    };
    const Case heights[] = {{300, 100, 225}, {0, 100, 250}, {600, 100, 200}, {150, 0, 237.5}, {601, 100, 0}, {100, 241, 0}};
    for (const auto& c : heights) EXPECT_DOUBLE_EQ(ci.CeilingHeightAt(c.l, c.w), c.h) << c.l << " " << c.w;

    // The full-height region is the line l = 0.
    EXPECT_TRUE(ci.InFullHeightRegion(0, 100));
    EXPECT_TRUE(ci.InFullHeightRegion(0.000005, 240));
    EXPECT_FALSE(ci.InFullHeightRegion(1, 100));

}

TEST(ContainerProfiles, WhereARisingCeilingReachesAHeight) {
    PackingFixture f;
    f.SetFeature(ftrDEWNA);
    const int32_t along = f.AddContainer(MakeContainer(600, 240, 250));
    f.PutHeightPoint(along, 0, 0, 200);
    f.PutHeightPoint(along, 0, 240, 200);
    f.PutHeightPoint(along, 600, 0, 250);
    f.PutHeightPoint(along, 600, 240, 250);
    TXMLContainer c = MakeContainer(1000, 240, 250);
    c.irregularinfrontview = true;
    const int32_t across = f.AddContainer(c);
    f.PutHeightPoint(across, 0, 0, 200);
    f.PutHeightPoint(across, 1000, 0, 200);
    f.PutHeightPoint(across, 0, 240, 250);
    f.PutHeightPoint(across, 1000, 240, 250);
    f.Prepare();
    const TContainerInfo& a = f.Container(along);
    EXPECT_DOUBLE_EQ(a.CeilingLengthAt(600, 225), 300);
    EXPECT_DOUBLE_EQ(a.CeilingLengthAt(600, 260), 600);  // above the container: no limit
    EXPECT_DOUBLE_EQ(a.CeilingLengthAt(600, 190), -1);   // no point that low
    EXPECT_DOUBLE_EQ(a.CeilingLengthAt(600, 200), 0);
    const TContainerInfo& w = f.Container(across);
    EXPECT_DOUBLE_EQ(w.CeilingWidthAt(0, 225), 120);
    EXPECT_DOUBLE_EQ(w.CeilingWidthAt(0, 260), 240);
    EXPECT_DOUBLE_EQ(w.CeilingHeightAt(500, 60), 212.5);
    EXPECT_DOUBLE_EQ(w.usableVolume, 1000.0 * 240 * 225);
}

TEST(ContainerProfiles, PlainBox) {
    PackingFixture f;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    EXPECT_TRUE(ci.HasNoProfile());
    EXPECT_TRUE(ci.IsPlainBox());
    EXPECT_DOUBLE_EQ(ci.CeilingHeightAt(500, 100), 250);
    EXPECT_DOUBLE_EQ(ci.CeilingHeightAt(5000, 100), 250);
    EXPECT_DOUBLE_EQ(ci.FloorHeightAt(500, 100), 0);
    EXPECT_TRUE(ci.OnFloor(T3DCoord{500, 100, 0.000005}));
    EXPECT_FALSE(ci.OnFloor(T3DCoord{500, 100, 1}));
    EXPECT_DOUBLE_EQ(ci.UsableVolume(), 1000.0 * 240 * 250);
    EXPECT_DOUBLE_EQ(ci.WidthAtHeight(500, 100), 240);
    EXPECT_DOUBLE_EQ(ci.WidthAtHeight(500, 251), 0);
    EXPECT_DOUBLE_EQ(ci.FloorWidthLimit(100, 10), 240);
    EXPECT_DOUBLE_EQ(ci.FloorLengthBelow(10), 1001);
}

TEST(ContainerProfiles, SlopedFloorAcrossTheWidth) {
    PackingFixture f;
    f.SetFeature(ftrDEWNA);
    TXMLContainer c = MakeContainer(1000, 240, 250);
    c.irregularinfrontview = true;
    const int32_t cix = f.AddContainer(c);
    // Flat up to width 200, rising to 40 at the right wall.
    f.PutFloorPoint(cix, 0, 0, 0);
    f.PutFloorPoint(cix, 1000, 0, 0);
    f.PutFloorPoint(cix, 0, 200, 0);
    f.PutFloorPoint(cix, 1000, 200, 0);
    f.PutFloorPoint(cix, 0, 240, 40);
    f.PutFloorPoint(cix, 1000, 240, 40);
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    ASSERT_TRUE(ci.floorVaries);
    EXPECT_DOUBLE_EQ(ci.ProfileVolume(false), 1000.0 * 40 * 20);
    EXPECT_DOUBLE_EQ(ci.usableVolume, 1000.0 * 240 * 250 - 1000.0 * 40 * 20);
    EXPECT_DOUBLE_EQ(ci.FloorHeightAt(500, 220), 20);
    EXPECT_DOUBLE_EQ(ci.FloorHeightAt(500, 100), 0);
    EXPECT_DOUBLE_EQ(ci.FloorWidthLimit(230, 10), 210);   // at height 10 the floor rises at width 210
    EXPECT_DOUBLE_EQ(ci.FloorWidthLimit(100, 10), 200);   // on the flat part: the flat part's end
    EXPECT_DOUBLE_EQ(ci.FloorHeightAtWidth(40, 220), 20);
    EXPECT_DOUBLE_EQ(ci.WidthAtHeight(500, 20), 220);     // halfway up the slope
    EXPECT_DOUBLE_EQ(ci.WidthAtHeight(500, 40), 240);
    EXPECT_DOUBLE_EQ(ci.AvailableWidth(500, 0), 200);
    EXPECT_DOUBLE_EQ(ci.FloorLengthBelow(10), 0);
}

TEST(ContainerProfiles, FallingFloorAcrossTheWidth) {
    PackingFixture f;
    f.SetFeature(ftrDEWNA);
    TXMLContainer c = MakeContainer(1000, 240, 250);
    c.irregularinfrontview = true;
    const int32_t cix = f.AddContainer(c);
    f.PutFloorPoint(cix, 0, 0, 40);
    f.PutFloorPoint(cix, 1000, 0, 40);
    f.PutFloorPoint(cix, 0, 40, 0);
    f.PutFloorPoint(cix, 1000, 40, 0);
    f.Prepare();
    const TContainerInfo& ci = f.Container(cix);
    EXPECT_DOUBLE_EQ(ci.FloorWidthAtHeight(10, 20), 20);
    EXPECT_DOUBLE_EQ(ci.FloorWidthAtHeight(10, 40), 0);
    EXPECT_DOUBLE_EQ(ci.FloorWidthAtHeight(50, 50), -1);  // the floor is nowhere that high
}

TEST(ContainerProfiles, WidthAtHeightBelowAFloorThatIsWidestOnTheGround) {
    PackingFixture f;
    f.SetFeature(ftrDEWNA);
    const int32_t cix = f.AddContainer(MakeContainer(1000, 240, 250));
    f.PutFloorPoint(cix, 0, 240, 0);
    f.PutFloorPoint(cix, 0, 0, -10);
    f.Prepare();
    ASSERT_TRUE(f.Container(cix).floorVaries);
    // The widest floor point lies at height 0: no division by it, the full width answers.
    EXPECT_DOUBLE_EQ(f.Container(cix).WidthAtHeight(10, -5), 240);
}

TEST(ContainerProfiles, CapacitiesAndLimits) {
    PackingFixture f;
    TXMLContainer pal = MakeContainer(120, 80, 160, fixture::kPallet);
    pal.pallet.maxlengthoverhang = 5;
    pal.pallet.maxwidthoverhang = 2;
    pal.maxtotalcost = 9999999999.0;
    pal.volumecapperc = 50;
    const int32_t cix = f.AddContainer(pal);
    f.Prepare();
    TContainerInfo& ci = f.Container(cix);
    EXPECT_TRUE(ci.OverhangAllowed());
    EXPECT_DOUBLE_EQ(ci.LengthLessOverhang(), 115);
    EXPECT_DOUBLE_EQ(ci.PalletLength(), 110);
    EXPECT_DOUBLE_EQ(ci.WidthLessOverhang(), 78);
    EXPECT_DOUBLE_EQ(ci.PalletWidth(), 76);
    EXPECT_DOUBLE_EQ(ci.LoadFloorArea(), 110 * 76);
    EXPECT_DOUBLE_EQ(ci.VolumeCapacity(), 120.0 * 80 * 160 / 2);
    EXPECT_DOUBLE_EQ(ci.WeightLimitForLength(2), 2 * 9999999.0);

    struct Case {
        double valueMax, value;
        bool within;
    };
    const Case cases[] = {{9999999999.0, 1e12, true}, {5000, 5000.01, false}, {5000, 5000, true}};
    for (const auto& c : cases) {
        ci.valueMax = c.valueMax;
        EXPECT_EQ(ci.WithinValueMax(c.value), c.within) << c.valueMax << " " << c.value;
    }
}

TEST(ContainerProfiles, MaxHeightDiff) {
    PackingFixture f;
    TXMLSettings same;
    same.maxsupportheightdiff = 4;
    same.maxsupportheightdiffattop = 4;
    const int32_t plain = f.AddContainer(MakeContainer(1000, 200, 200), same);
    TXMLSettings grows;
    grows.maxsupportheightdiff = 2;
    grows.maxsupportheightdiffattop = 10;
    const int32_t growing = f.AddContainer(MakeContainer(1000, 200, 200), grows);
    f.options.specialvalue = 0;
    f.Prepare();
    for (double h : {0.0, 50.0, 200.0}) EXPECT_DOUBLE_EQ(f.Container(plain).MaxHeightDiffAt(false, h), 4) << h;
    EXPECT_DOUBLE_EQ(f.Container(growing).MaxHeightDiffAt(false, 0), 2);
    EXPECT_DOUBLE_EQ(f.Container(growing).MaxHeightDiffAt(false, 100), 6);
    EXPECT_DOUBLE_EQ(f.Container(growing).MaxHeightDiffAt(false, 200), 10);
    EXPECT_DOUBLE_EQ(f.Container(growing).MaxHeightDiffAt(true, 100), 6);  // the pallet values are 0
    const t3DSpace below(10, 10, 50, T3DCoord{0, 0, 0});
    const t3DSpace above(10, 10, 50, T3DCoord{0, 0, 150});
    EXPECT_DOUBLE_EQ(f.Container(growing).MaxHeightDiffBetween(below, above), 6);
}

TEST(ContainerProfiles, MaxHeightDiffOfAContainerWithoutHeight) {
    PackingFixture f;
    f.options.specialvalue = 500;  // lowers the container to nothing
    TXMLSettings s;
    s.maxsupportheightdiff = 2;
    s.maxsupportheightdiffattop = 10;
    const int32_t cix = f.AddContainer(MakeContainer(1000, 200, 200), s);
    f.Prepare();
    ASSERT_DOUBLE_EQ(f.Container(cix).savedHeight, 0);
    EXPECT_DOUBLE_EQ(f.Container(cix).MaxHeightDiffAt(false, 0), 2);
    EXPECT_DOUBLE_EQ(f.Container(cix).MaxHeightDiffAt(true, 0), 2);
}

TEST(ContainerProfiles, PalletLayerDefaults) {
    PackingFixture f;
    TXMLSettings s;
    s.maxsupportheightdiff = 3;
    s.maxsupportheightdiffattop = 5;
    TXMLContainer pal = MakeContainer(120, 80, 160, fixture::kPallet);
    pal.pallet.minutilforlayers = 60;
    const int32_t cix = f.AddContainer(pal, s);
    f.Prepare();
    TContainerInfo& ci = f.Container(cix);
    ci.SetPalletLayerDefaults();
    EXPECT_TRUE(ci.pallet.loadinlayers);
    EXPECT_TRUE(ci.pallet.centerload);
    EXPECT_FALSE(ci.pallet.fulllayersonly);
    EXPECT_DOUBLE_EQ(ci.pallet.maxlayerheightdiff, 3);
    EXPECT_DOUBLE_EQ(ci.pallet.maxlayerheightdiffattop, 5);
    EXPECT_DOUBLE_EQ(ci.flexZoneVariation, 0.1);
    EXPECT_DOUBLE_EQ(ci.MaxHeightDiffAt(false, 80), 4);  // layers now blend the pallet values
}

// Everything a quarter turn touches, to compare before and after.
std::vector<double> TurnState(const TContainerInfo& c) {
    std::vector<double> v = {double(c.rotation),       c.length,
                             c.width,                  c.height,
                             c.savedLength,            c.savedWidth,
                             c.fullHeightLMin,         c.fullHeightLMax,
                             c.fullHeightWMin,         c.fullHeightWMax,
                             c.doorLength,             c.doorWidth,
                             c.spreadGapL,             c.spreadGapW,
                             c.negLengthOverhang,      c.negWidthOverhang,
                             c.pallet.maxlengthoverhang, c.pallet.maxwidthoverhang,
                             c.settings.unitlengthmargin, c.settings.unitwidthmargin,
                             c.settings.lengthcogbackmargin, c.settings.lengthcogfrontmargin,
                             c.settings.widthcogleftmargin, c.settings.widthcogrightmargin};
    for (const auto& s : c.lostSpaces) v.insert(v.end(), {s.crd.lcoord, s.crd.wcoord, s.crd.hcoord, s.length, s.width, s.height});
    for (const auto& z : c.zones)
        v.insert(v.end(), {z.crd.lcoord, z.crd.wcoord, z.length, z.width, z.origCrd.lcoord, z.origCrd.wcoord,
                           z.origLength, z.origWidth, z.origHeight});
    if (c.middleGap) v.insert(v.end(), {c.middleGap->crd.lcoord, c.middleGap->crd.wcoord, c.middleGap->length});
    v.push_back(double(c.frontView));
    for (const auto* pts : {&c.heightPoints, &c.floorPoints})
        for (const auto& p : *pts) v.insert(v.end(), {p.crd.lcoord, p.crd.wcoord, p.crd.hcoord});
    return v;
}

void ExpectSameState(const std::vector<double>& got, const std::vector<double>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << "entry " << i;
}

TEST(ContainerProfiles, FourQuarterTurnsAreTheIdentity) {
    PackingFixture f;
    TXMLSettings s;
    s.unitlengthmargin = 2;
    s.unitwidthmargin = 1;
    s.lengthcogbackmargin = 10;
    s.lengthcogfrontmargin = 70;
    s.widthcogleftmargin = 20;
    s.widthcogrightmargin = 90;
    TXMLContainer c = MakeContainer(1360, 245, 270);
    c.doorlength = 100;
    c.doorwidth = 240;
    c.pallet.palletmaxspreadgap = 30;
    c.pallet.maxlengthoverhang = -4;
    const int32_t cix = f.AddContainer(c, s);
    f.PutLostSpace(cix, fixture::MakeLostSpace({10, 20, 0}, 100, 50, 30));
    f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 700, 120, 270, 1));
    f.PutHeightPoint(cix, 0, 0, 270);
    f.PutHeightPoint(cix, 0, 245, 270);
    f.Prepare();
    TContainerInfo& ci = f.Container(cix);
    ci.CreateMiddleGap();
    const std::vector<double> start = TurnState(ci);

    ci.Rotate90();
    EXPECT_EQ(ci.rotation, 1);
    EXPECT_DOUBLE_EQ(ci.length, 246);
    EXPECT_DOUBLE_EQ(ci.width, 1362);
    EXPECT_DOUBLE_EQ(ci.doorLength, 240);
    EXPECT_DOUBLE_EQ(ci.doorWidth, 100);
    EXPECT_DOUBLE_EQ(ci.negWidthOverhang, -4);
    EXPECT_DOUBLE_EQ(ci.settings.unitlengthmargin, 1);
    // The zone's right side comes to the back: W - (w + width) = 246 - 121.
    EXPECT_DOUBLE_EQ(ci.zones[0].crd.lcoord, 125);
    EXPECT_DOUBLE_EQ(ci.zones[0].crd.wcoord, 0);
    EXPECT_DOUBLE_EQ(ci.zones[0].length, 121);
    // The margins stay the container's own: their tests read the centre back to its frame.
    EXPECT_NEAR(ci.settings.lengthcogbackmargin, 0.1, 1e-12);
    EXPECT_NEAR(ci.settings.widthcogrightmargin, 0.9, 1e-12);

    for (int i = 0; i < 3; ++i) ci.Rotate90();
    ExpectSameState(TurnState(ci), start);

    ci.Rotate90();
    ci.Rotate90();
    ci.RotateBack();
    ExpectSameState(TurnState(ci), start);
}

// A footprint of the container's first frame carried into the frame after `turns` quarter turns
// and, with `mirrored`, the zone's mirror across the width (L x W: the first frame's size).
struct TFootprint {
    double back, front, left, right;
};
TFootprint IntoFrame(TFootprint r, double L, double W, int32_t turns, bool mirrored) {
    for (int32_t t = 0; t < turns; ++t) {
        r = {W - r.right, W - r.left, r.back, r.front};
        std::swap(L, W);
    }
    if (mirrored) r = {r.back, r.front, W - r.right, W - r.left};
    return r;
}

// A zone built from another corner or from the right turns and mirrors the container: its ceiling
// and floor must answer in that frame as they did in the first at the same place, either side of a
// step too, and come back as they were.
// A block turned and mirrored with the frame, as the zone searches move their loads, stays at its
// place along the container's own length, where the axles lie; only an unturned frame moves along
// that length.
TEST(ContainerProfiles, OwnLengthFollowsTheFrame) {
    for (int32_t turns = 0; turns < 4; ++turns)
        for (const bool mirrored : {false, true}) {
            SCOPED_TRACE(testing::Message() << turns << " turns, mirrored " << mirrored);
            PackingFixture f;
            TXMLSettings s;
            s.lengthcogbackmargin = 20;
            s.widthcogleftmargin = 55;
            s.widthcogrightmargin = 90;
            const int32_t cix = f.AddContainer(MakeContainer(1360, 245, 270), s);
            f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 1360, 245, 270, 1));
            f.Prepare();
            TContainerInfo& ci = f.Container(cix);
            tBData bd(&f.options, nullptr);
            t3DSpace block(120, 100, 100, T3DCoord{1100, 20, 0});
            const double own = block.lMid();
            const double ownW = block.wMid();
            for (int32_t t = 0; t < turns; ++t) {
                TransposeSpace(ci, block);
                ci.Rotate90();
            }
            if (mirrored) {
                ci.MirrorSpaceInside(block, diLeftRight);
                MirrorContainerInWidth(ci, bd);
            }
            EXPECT_NEAR(ci.OwnLengthAt(block.lMid(), block.wMid()), own, 1e-9);
            EXPECT_NEAR(OwnWidthAt(ci, block.lMid(), block.wMid()), ownW, 1e-9);
            EXPECT_EQ(ci.LengthAxisOwn(), turns == 0);
            EXPECT_EQ(FrameIsOwn(ci), turns == 0 && !mirrored);
            // A move along the frame's axis that each own axis runs on, the way it runs, is a move
            // along that own axis alone.
            for (const bool across : {false, true}) {
                bool reversed = false;
                const TDirection axis = OwnAxisInFrame(ci, across, reversed);
                double l = block.lMid();
                double w = block.wMid();
                (axis == diBackFront ? l : w) += reversed ? -5 : 5;
                EXPECT_NEAR(ci.OwnLengthAt(l, w), own + (across ? 0 : 5), 1e-9) << "across " << across;
                EXPECT_NEAR(OwnWidthAt(ci, l, w), ownW + (across ? 5 : 0), 1e-9) << "across " << across;
            }
            // The margins stay the container's own in every frame.
            EXPECT_NEAR(ci.settings.lengthcogbackmargin, 0.2, 1e-12);
            EXPECT_NEAR(ci.settings.lengthcogfrontmargin, 1, 1e-12);
            EXPECT_NEAR(ci.settings.widthcogleftmargin, 0.55, 1e-12);
            EXPECT_NEAR(ci.settings.widthcogrightmargin, 0.9, 1e-12);
            if (mirrored) MirrorContainerInWidth(ci, bd);
            ci.RotateBack();
            EXPECT_FALSE(ci.frameMirrored);
            EXPECT_DOUBLE_EQ(ci.OwnLengthAt(own, 70), own);
        }
}

TEST(ContainerProfiles, ProfilesTurnAndMirrorWithTheFrame) {
    struct Shape {
        const char* name;
        bool frontView;
        bool ceiling;
        bool zoned;  // a zone keeps the profile as given; without one a low near end is mirrored
    };
    const Shape shapes[] = {
        {"ceiling low at the back, mirrored by the normalisation", false, true, false},
        {"ceiling low at the back, as given", false, true, true},
        {"floor raised at the front", false, false, true},
        {"ceiling low on the right in front view", true, true, true},
        {"floor raised on the left in front view", true, false, true},
    };
    for (const Shape& shape : shapes) {
        SCOPED_TRACE(shape.name);
        PackingFixture f;
        TXMLContainer c = MakeContainer(120, 80, 100);
        c.irregularinfrontview = shape.frontView;
        const int32_t cix = f.AddContainer(c);
        // A step at half the profile's axis: 75 / 25 on the first half of it, 100 / 0 on the other
        // (the floor the other way round).
        const double half = shape.frontView ? 40 : 60;
        const double end = shape.frontView ? 80 : 120;
        const double across = shape.frontView ? 120 : 80;
        const auto put = [&](double q, double h) {
            const T3DCoord a = shape.frontView ? T3DCoord{0, q, h} : T3DCoord{q, 0, h};
            const T3DCoord b = shape.frontView ? T3DCoord{across, q, h} : T3DCoord{q, across, h};
            for (const T3DCoord& p : {a, b})
                shape.ceiling ? f.Container(cix).PutHeightPoint(p) : f.Container(cix).PutFloorPoint(p);
        };
        const double low = shape.ceiling ? 75 : 0;
        const double high = shape.ceiling ? 100 : 25;
        put(0, low);
        put(half, low);
        put(half, high);
        put(end, high);
        if (shape.zoned) f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 120, 80, 100, 1));
        f.Prepare();
        TContainerInfo& ci = f.Container(cix);
        tBData bd(&f.options, nullptr);

        // Strips either side of the step, one across it, and points on each side.
        std::vector<TFootprint> places;
        for (double a : {half - 10, half, half - 1, 5.0, end - 5})
            places.push_back(shape.frontView ? TFootprint{10, 30, a, a + (a == half - 1 ? 2 : 10)}
                                             : TFootprint{a, a + (a == half - 1 ? 2 : 10), 10, 30});
        std::vector<double> first;
        for (const TFootprint& r : places)
            first.insert(first.end(), {ci.CeilingOver(r.back, r.front, r.left, r.right),
                                       ci.FloorUnder(r.back, r.front, r.left, r.right)});
        // The step's two sides differ in the first frame.
        ASSERT_NE(first[0] + first[1], first[2] + first[3]);
        const std::vector<double> start = TurnState(ci);

        for (int32_t turns = 0; turns < 4; ++turns)
            for (bool mirrored : {false, true}) {
                SCOPED_TRACE(testing::Message() << turns << " turns" << (mirrored ? ", mirrored" : ""));
                for (int32_t t = 0; t < turns; ++t) ci.Rotate90();
                if (mirrored) MirrorContainerInWidth(ci, bd);
                for (std::size_t i = 0; i < places.size(); ++i) {
                    const TFootprint r = IntoFrame(places[i], 120, 80, turns, mirrored);
                    EXPECT_DOUBLE_EQ(ci.CeilingOver(r.back, r.front, r.left, r.right), first[2 * i]) << "place " << i;
                    EXPECT_DOUBLE_EQ(ci.FloorUnder(r.back, r.front, r.left, r.right), first[2 * i + 1]) << "place " << i;
                    const double l = (r.back + r.front) / 2;
                    const double w = (r.left + r.right) / 2;
                    if (i != 2) {
                        EXPECT_DOUBLE_EQ(ci.CeilingHeightAt(l, w), first[2 * i]) << "place " << i;
                        EXPECT_DOUBLE_EQ(ci.FloorHeightAt(l, w), first[2 * i + 1]) << "place " << i;
                    }
                }
                if (mirrored) MirrorContainerInWidth(ci, bd);
                ci.RotateBack();
                ExpectSameState(TurnState(ci), start);
            }
    }
}

TEST(ContainerProfiles, RestoreOriginal) {
    PackingFixture f;
    TXMLSettings s;
    s.unitlengthmargin = 1;
    TXMLContainer c = MakeContainer(1000, 240, 250);
    c.bottomtotoploading = true;
    const int32_t cix = f.AddContainer(c, s);
    f.PutLoadSpace(cix, MakeZone({0, 0, 0}, 400, 240, 250, 1));
    f.PutLoadSpace(cix, MakeZone({900, 0, 0}, 300, 240, 250, 2));  // clipped to 100
    f.Prepare();
    TContainerInfo& ci = f.Container(cix);

    int32_t count = 5;
    ci.AddZone(count, 0, T3DCoord{0, 0, 0}, 10, 10, 10, 0).temporary = true;
    ci.zones[0].length = 700;
    ci.zones[0].crd.lcoord = 50;
    ci.zones[0].zoneFlag4 = true;
    ci.height = 100;
    ci.weightCapacity = 1;
    ci.loadBottomToTop = false;
    ci.settings.maxnonimproveiters = 7;

    ci.RestoreOriginal();
    ASSERT_EQ(ci.zones.size(), 2u);
    EXPECT_DOUBLE_EQ(ci.zones[0].length, 401);
    EXPECT_DOUBLE_EQ(ci.zones[0].crd.lcoord, 0);
    EXPECT_FALSE(ci.zones[0].zoneFlag4);
    EXPECT_DOUBLE_EQ(ci.zones[1].length, 101);  // stays inside the container
    EXPECT_DOUBLE_EQ(ci.height, 250);
    EXPECT_DOUBLE_EQ(ci.weightCapacity, 9999999);
    EXPECT_TRUE(ci.loadBottomToTop);
    EXPECT_EQ(ci.settings.maxnonimproveiters, 7);  // only RestoreDims resets it

    ci.RestoreDims();
    EXPECT_EQ(ci.settings.maxnonimproveiters, 100);
}

// A profile along the length given as (depth, height) pairs at both side walls, in the order given.
int32_t AddProfile(PackingFixture& f, bool ceiling, const std::vector<std::pair<double, double>>& points,
                   double height = 240) {
    const int32_t cix = f.AddContainer(MakeContainer(600, 240, height));
    for (const auto& [l, h] : points) {
        if (ceiling) {
            f.PutHeightPoint(cix, l, 0, h);
            f.PutHeightPoint(cix, l, 240, h);
        } else {
            f.PutFloorPoint(cix, l, 0, h);
            f.PutFloorPoint(cix, l, 240, h);
        }
    }
    return cix;
}

// Two points at one depth are a step, the last given height holds to the wall, and points of one
// height still lower the ceiling (a plain container that high) or raise the floor; the footprint queries see steps and points
// inside a footprint. Each container is asked as given and, where it is mirrored, in the mirrored
// frame, whose depths run from the other end.
TEST(ContainerProfiles, StepsShortProfilesAndFootprints) {
    struct Ask {
        double back, front, ceiling, floor;  // over (under) the footprint back..front, full width
    };
    struct Case {
        const char* name;
        bool ceiling;
        std::vector<std::pair<double, double>> points;
        bool mirrored;      // the normalisation mirrors it along the length
        double volume;      // usable volume
        std::vector<Ask> asks;  // in the frame after the normalisation
        bool plain = false;     // no profile left: the container's height is the ceiling
    };
    const std::vector<Case> cases = {
        {"ceiling step at 300", true, {{0, 240}, {300, 240}, {300, 120}, {600, 120}}, false,
         240.0 * (300 * 240 + 300 * 120),
         {{240, 300, 240, 0}, {300, 360, 120, 0}, {280, 320, 120, 0}, {0, 600, 120, 0}}},
        {"ceiling points stop short of the wall", true, {{0, 160}, {120, 160}, {121, 240}}, true,
         240.0 * (120 * 160 + 1 * 200 + 479 * 240),
         {{0, 479, 240, 0}, {470, 490, 160, 0}, {480, 600, 160, 0}}},
        {"ceiling lower than the container throughout", true, {{0, 200}, {600, 200}}, false, 600.0 * 240 * 200,
         {{0, 600, 200, 0}}, true},
        {"floor step at 400", false, {{0, 0}, {400, 0}, {400, 40}, {600, 40}}, false,
         600.0 * 240 * 240 - 200.0 * 240 * 40,
         {{340, 400, 240, 0}, {360, 420, 240, 40}, {400, 460, 240, 40}}},
        {"floor points start late", false, {{400, 0}, {400, 40}}, false, 600.0 * 240 * 240 - 200.0 * 240 * 40,
         {{0, 400, 240, 0}, {399, 401, 240, 40}}},
        {"floor raised throughout", false, {{0, 20}, {600, 20}}, false, 600.0 * 240 * 220, {{0, 600, 240, 20}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PackingFixture f;
        const int32_t cix = AddProfile(f, c.ceiling, c.points);
        f.Prepare();
        const TContainerInfo& ci = f.Container(cix);
        EXPECT_EQ(c.ceiling ? ci.ceilingVaries : ci.floorVaries, !c.plain);
        EXPECT_EQ(ci.mirroredInLength, c.mirrored);
        EXPECT_DOUBLE_EQ(ci.usableVolume, c.volume);
        for (const Ask& a : c.asks) {
            SCOPED_TRACE(testing::Message() << a.back << " .. " << a.front);
            EXPECT_DOUBLE_EQ(ci.CeilingOver(a.back, a.front, 0, 240), a.ceiling);
            EXPECT_DOUBLE_EQ(ci.FloorUnder(a.back, a.front, 0, 240), a.floor);
            // A point query at the footprint's back answers for what lies ahead of it.
            if (c.ceiling && TolEqual(ci.CeilingOver(a.back, a.front, 0, 240), ci.CeilingOver(a.back, a.back + 1e-3, 0, 240))) {
                EXPECT_NEAR(ci.CeilingHeightAt(a.back, 100), a.ceiling, 1e-2);
            }
        }
    }
}

// A ceiling of one height is the container's height where it is lower, and nothing more: the
// container is the plain lower box (no profile paths), and restoring its dimensions does not lift
// its height above the ceiling again. One above the container's height changes nothing.
TEST(ContainerProfiles, ACeilingOfOneHeightIsTheHeightOfAPlainBox) {
    struct Case {
        double ceiling, height;  // the points' height; the container's height after preparing
    };
    for (const Case& c : {Case{200, 200}, Case{250, 240}, Case{240, 240}}) {
        SCOPED_TRACE(c.ceiling);
        PackingFixture f;
        const int32_t cix = AddProfile(f, true, {{0, c.ceiling}, {600, c.ceiling}});
        f.Prepare();
        TContainerInfo& ci = f.Container(cix);
        EXPECT_FALSE(ci.ceilingVaries);
        EXPECT_TRUE(ci.HasNoProfile());
        EXPECT_FALSE(ci.HasShape());
        EXPECT_DOUBLE_EQ(ci.height, c.height);
        EXPECT_DOUBLE_EQ(ci.usableVolume, 600.0 * 240 * c.height);
        EXPECT_DOUBLE_EQ(ci.CeilingOver(0, 600, 0, 240), c.height);
        ci.RestoreDims();
        EXPECT_DOUBLE_EQ(ci.height, c.height);
    }
}

// The shape a box must keep clear of: profiles over its whole footprint and every lost space.
TEST(ContainerProfiles, ShapeAdmitsOnlyBoxesClearOfProfilesAndLostSpaces) {
    PackingFixture f;
    f.SetFeature(ftrDEWNA);
    const int32_t step = f.AddContainer(MakeContainer(600, 240, 240));
    f.PutLostSpace(step, fixture::MakeLostSpace(T3DCoord{0, 0, 0}, 120, 240, 30));
    const int32_t low = AddProfile(f, true, {{0, 240}, {300, 240}, {300, 120}, {600, 120}});
    const int32_t deck = AddProfile(f, false, {{0, 0}, {399, 0}, {400, 40}, {600, 40}});
    const int32_t plain = f.AddContainer(MakeContainer(600, 240, 240));
    f.Prepare();
    struct Case {
        int32_t cix;
        T3DCoord at;
        double l, w, h;
        bool admitted;
    };
    const Case cases[] = {
        {step, {0, 0, 30}, 60, 40, 40, true},      // on the step
        {step, {0, 0, 0}, 60, 40, 40, false},      // in it
        {step, {100, 200, 20}, 60, 40, 40, false}, // its front corner
        {step, {120, 0, 0}, 60, 40, 40, true},     // in front of it
        {low, {240, 0, 0}, 60, 40, 240, true},
        {low, {280, 0, 0}, 40, 40, 130, false},    // across the step
        {low, {300, 0, 100}, 60, 40, 20, true},
        {deck, {360, 0, 0}, 60, 40, 40, false},    // onto the ramp
        {deck, {400, 0, 40}, 60, 40, 40, true},
        {deck, {300, 0, 0}, 60, 40, 40, true},
        {plain, {0, 0, 0}, 600, 240, 240, true},
    };
    for (const Case& c : cases) {
        const t3DSpace box(c.l, c.w, c.h, c.at);
        EXPECT_EQ(f.Container(c.cix).ShapeAdmits(box), c.admitted)
            << c.cix << " at " << c.at.lcoord << "/" << c.at.wcoord << "/" << c.at.hcoord;
    }
    EXPECT_TRUE(f.Container(step).HasShape());
    EXPECT_FALSE(f.Container(plain).HasShape());
}

}  // namespace
}  // namespace trv
