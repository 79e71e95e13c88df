// Automatic load zones: which layout each container gets, and the zones of each layout.
#include "packing/auto_zones.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

#include "fixture.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"

namespace trv {
namespace {

using fixture::PackingFixture;

// The defaults give 1360 * 245 * 270 = 89964000 of volume, and the expected lengths and positions
// below are worked out from them. Changing a default means recalculating those tests. Group 0 goes
// into pmatching so that the container starts with a non-empty set.
TXMLContainer Truck(double l = 1360, double w = 245, double h = 270) {
    TXMLContainer c = fixture::MakeContainer(l, w, h);
    c.pmatching.Include(0);
    return c;
}

// Differs from Truck by the kPallet argument, besides the dimensions. Some tests rely on these
// proportions: 1.5 times the width of 80 is exactly the length of 120.
TXMLContainer Pallet(double l = 120, double w = 80, double h = 200) {
    TXMLContainer c = fixture::MakeContainer(l, w, h, fixture::kPallet);
    c.pmatching.Include(0);
    return c;
}

// A run with several box types of plain units, one batch.
tAutoZoneStats Stats() {
    // The fields are plain inputs and are not derived from each other. Here they agree, as 100
    // units of 50000 make 5000000, but a test that overrides totalVolume or totalUnits leaves
    // avgUnitVolume at 50000.
    tAutoZoneStats s;
    s.numBoxTypes = 10;
    s.totalUnits = 100;
    s.minUnitLength = 40;
    s.maxUnitLength = 100;
    s.minUnitHeight = 20;
    s.maxUnitHeight = 30;
    s.minFootprintSide = 40;
    s.totalVolume = 5000000;
    s.avgUnitVolume = 50000;
    s.numBatches = 1;
    return s;
}

// The parts of a zone that fix its place: size, position of its origin, starting corner and side.
// Growth flags, sequence and fill limits are left out, so tests that care about them check them
// separately.
struct ZoneShape {
    double l, w, h, at_l, at_w, at_h;
    int32_t corner;
    bool fromRight;

    // Compares the doubles exactly, without tolerance. Expected values must therefore equal the
    // calculated ones to the last bit, unlike the EXPECT_DOUBLE_EQ checks elsewhere.
    bool operator==(const ZoneShape&) const = default;
};

// Keeps the order of k.zones, so a comparison with an expected list also pins the order in which
// the zones were created.
std::vector<ZoneShape> Shapes(const TContainerInfo& k) {
    std::vector<ZoneShape> out;
    for (const tZoneInfo& z : k.zones) {
        out.push_back({z.length, z.width, z.height, z.crd.lcoord, z.crd.wcoord, z.crd.hcoord, z.startCorner,
                       z.fromRight});
    }
    return out;
}

std::vector<double> Lengths(const TContainerInfo& k) {
    std::vector<double> out;
    for (const tZoneInfo& z : k.zones) out.push_back(z.length);
    return out;
}

// The left pair starts at width 0 and the right pair at 245 - 65 = 180. Along the length, the
// first zone of a pair covers 0 to 600 and the second 560 to 1360, so they overlap by 40 and
// together span the truck. The right pair mirrors the left one by swapping fromRight.
TEST(AutoZones, VantricCornerZonesAroundAMiddleGap) {
    PackingFixture f;
    f.SetFeature(ftrVantric);
    f.AddContainer(Truck());
    f.Prepare();
    CreateAutoZones(f.cdata, Stats());
    const TContainerInfo& k = f.Container(0);
    EXPECT_TRUE(k.autoZoned);
    EXPECT_EQ(Shapes(k), (std::vector<ZoneShape>{{600, 65, 270, 0, 0, 0, 0, false},
                                                 {800, 65, 270, 560, 0, 0, 2, true},
                                                 {600, 65, 270, 0, 180, 0, 0, true},
                                                 {800, 65, 270, 560, 180, 0, 2, false}}));
    // Must be an ASSERT, because the next lines dereference the optional and would be undefined
    // behaviour on an empty one.
    ASSERT_TRUE(k.middleGap.has_value());
    EXPECT_DOUBLE_EQ(k.middleGap->crd.lcoord, 600);
    // The gap starts where the front zones end, at 600, and is 145 long. It therefore lies wholly
    // inside the length range of the back zones.
    EXPECT_DOUBLE_EQ(k.middleGap->crd.lcoord + k.middleGap->length, 745);
}

TEST(AutoZones, SteppedFlexibleZonesCountAsInputZones) {
    struct Case {
        double length;
        std::size_t zones;
    };
    // Lengths run 30, 35, 40 and so on while they fit. A truck of 100 gives (100 - 30) / 5 + 1 =
    // 15 zones, 35 is just reached and gives two, and 32 stops after the first. The zone of 30 is
    // made even for a truck of 20.
    for (const Case& k : {Case{100, 15}, Case{20, 1}, Case{32, 1}, Case{35, 2}}) {
        PackingFixture f;
        f.SetFeature(ftrFlexiDimsSequenced);
        f.AddContainer(Truck(k.length, 245, 270));
        f.Prepare();
        CreateAutoZones(f.cdata, Stats());
        const TContainerInfo& c = f.Container(0);
        // Stops the case on a wrong count, since the loop below derives each expected length from
        // the zone's index.
        ASSERT_EQ(c.zones.size(), k.zones) << k.length;
        for (std::size_t i = 0; i < c.zones.size(); ++i) {
            EXPECT_DOUBLE_EQ(c.zones[i].length, 30 + 5.0 * static_cast<double>(i));
            EXPECT_TRUE(c.zones[i].flexible);
            EXPECT_FALSE(c.zones[i].generated);
            EXPECT_DOUBLE_EQ(c.zones[i].crd.lcoord, 0);
        }
        // The zones are not marked as generated and the container is not marked as auto-zoned, yet
        // the variation for flexible zones is still set.
        EXPECT_FALSE(c.autoZoned);
        EXPECT_DOUBLE_EQ(c.flexZoneVariation, 0.05);
    }
}

TEST(AutoZones, StablePalletNestsHeights) {
    PackingFixture f;
    f.SetFeature(ftrStablePallet);
    f.AddContainer(Pallet(120, 80, 160));
    f.Prepare();
    CreateAutoZones(f.cdata, Stats());
    std::vector<double> heights;
    for (const tZoneInfo& z : f.Container(0).zones) heights.push_back(z.height);
    // Steps of 20 run up to 100, and the last zone then takes the full 160. There is no 120 or 140
    // in between, so the steps do not simply continue to the top.
    EXPECT_EQ(heights, (std::vector<double>{20, 40, 60, 80, 100, 160}));
}

TEST(AutoZones, LongTruckIsSplitAlongItsLength) {
    PackingFixture f;
    f.AddContainer(Truck());
    f.Prepare();
    // Ten box types, units at most 100 long, 1799 average units in the truck.
    CreateAutoZones(f.cdata, Stats());
    const TContainerInfo& k = f.Container(0);
    // The truck is cut into quarters of 1360 / 4 = 340, and the last quarter is halved into two
    // zones of 170. The sum is again 1360, so the zones cover the whole length.
    EXPECT_EQ(Lengths(k), (std::vector<double>{340, 340, 340, 170, 170}));
    std::vector<double> starts;
    std::vector<bool> grows;
    for (const tZoneInfo& z : k.zones) {
        starts.push_back(z.crd.lcoord);
        grows.push_back(z.growLength);
    }
    // Each zone starts where the previous one ends. The last one runs from 1190 to 1360, which is
    // the end of the truck, and it is the only one that may not grow in length.
    EXPECT_EQ(starts, (std::vector<double>{0, 340, 680, 1020, 1190}));
    EXPECT_EQ(grows, (std::vector<bool>{true, true, true, true, false}));
    EXPECT_TRUE(k.autoZoned && k.lengthSplitZones && k.flexZoneChain);
    EXPECT_DOUBLE_EQ(k.flexZoneVariation, 0.05);
}

TEST(AutoZones, LengthSplitVariants) {
    struct Case {
        const char* what;
        int32_t boxTypes;
        double totalVolume;
        int32_t totalUnits;
        double minFootprintSide;
        std::vector<double> lengths;
    };
    // With three box types the split gives two zones, the second as long as the truck. The first
    // is 0.45 * 1360 = 612 when the load of 60000000 fills about two thirds of the truck, and 0.75
    // * 1360 = 1020 otherwise. With the small load, 40 units are still too few and 41 are enough.
    const std::vector<Case> cases = {
        {"full truck, small units", 3, 60000000, 100, 40, {612, 1360}},
        {"footprint too wide", 3, 60000000, 100, 90.7, {1020, 1360}},
        {"few units", 3, 1000000, 40, 40, {}},
        {"many units", 3, 1000000, 41, 40, {1020, 1360}},
    };
    for (const Case& k : cases) {
        PackingFixture f;
        f.AddContainer(Truck());
        f.Prepare();
        tAutoZoneStats s = Stats();
        s.numBoxTypes = k.boxTypes;
        s.totalVolume = k.totalVolume;
        s.totalUnits = k.totalUnits;
        s.minFootprintSide = k.minFootprintSide;
        CreateAutoZones(f.cdata, s);
        // An empty expected list means no zones at all, so this one comparison covers both the
        // split and the refused cases.
        EXPECT_EQ(Lengths(f.Container(0)), k.lengths) << k.what;
        // The split marks the truck even when it gives no zones.
        EXPECT_TRUE(f.Container(0).lengthSplitZones) << k.what;
    }
}

// Each case changes one thing from the setup that yields five zones in
// LongTruckIsSplitAlongItsLength, so an empty result can be put down to that change.
TEST(AutoZones, LengthSplitNeedsALongTruckAndOneBatchOfPlainBoxes) {
    struct Case {
        const char* what;
        TXMLContainer container;
        tAutoZoneStats stats;
        TFeature feature;
        int variant;
    };
    tAutoZoneStats rolls = Stats();
    rolls.hasRolls = true;
    tAutoZoneStats heavy = Stats();
    heavy.heavyStackRisk = true;
    tAutoZoneStats one = Stats();
    one.numBoxTypes = 1;
    tAutoZoneStats longUnits = Stats();
    longUnits.maxUnitLength = 272;  // a fifth of the truck
    TXMLContainer bottomUp = Truck();
    bottomUp.bottomtotoploading = true;
    // The short truck of 540 is still longer than twice its width, 490, and the longest unit of
    // 100 is below a fifth of it, 108. It is refused for its own length and not through the
    // long-units rule.
    const std::vector<Case> cases = {
        {"rolls", Truck(), rolls, ftrZZZ, 0},
        {"heavy stacks", Truck(), heavy, ftrZZZ, 0},
        {"one box type", Truck(), one, ftrZZZ, 0},
        {"long units", Truck(), longUnits, ftrZZZ, 0},
        {"short truck", Truck(540, 245, 270), Stats(), ftrZZZ, 0},
        {"bottom to top", bottomUp, Stats(), ftrZZZ, 0},
        {"two threads, variant 1", Truck(), Stats(), ftrTryTwoThreads, 1},
    };
    for (const Case& k : cases) {
        PackingFixture f;
        // ftrZZZ serves as the marker for no extra feature in this table and is not passed to the
        // fixture.
        if (k.feature != ftrZZZ) f.SetFeature(k.feature);
        f.SetThreadVariant(k.variant);
        f.AddContainer(k.container);
        f.Prepare();
        CreateAutoZones(f.cdata, k.stats);
        EXPECT_TRUE(f.Container(0).zones.empty()) << k.what;
        EXPECT_FALSE(f.Container(0).autoZoned) << k.what;
    }

    // Needs its own fixture because the switch sits in the container's settings, which the case
    // table does not carry.
    PackingFixture braced;
    TXMLSettings s;
    s.braceunitsatback = true;
    braced.AddContainer(Truck(), s);
    braced.Prepare();
    CreateAutoZones(braced.cdata, Stats());
    EXPECT_TRUE(braced.Container(0).zones.empty());
}

TEST(AutoZones, OneFullZonePerBatchWhenSequencesMayMix) {
    struct Case {
        int32_t batches;
        double separator;
        double length;
        std::size_t zones;
    };
    // The width is 245, so the limit for the length is 490 and a truck of 480 falls below it. Two
    // batches get a zone each without separators, while six get theirs only with a separator
    // thickness above zero. The five zones of the last case equal the length split of the same
    // truck and statistics.
    const std::vector<Case> cases = {
        {2, 0, 1360, 2}, {6, 0, 1360, 0},  // too many batches, and the length split needs one batch
        {6, 5, 1360, 6},                   // separators between the batches
        {2, 0, 480, 0},                    // not longer than twice its width
        {1, 5, 1360, 5},                   // one batch: the length split decides instead
    };
    for (const Case& k : cases) {
        PackingFixture f;
        TXMLSettings s;
        s.seqseparatorthickness = k.separator;
        f.AddContainer(Truck(k.length, 245, 270), s);
        f.Prepare();
        tAutoZoneStats st = Stats();
        st.numBatches = k.batches;
        CreateAutoZones(f.cdata, st);
        const TContainerInfo& c = f.Container(0);
        ASSERT_EQ(c.zones.size(), k.zones) << k.batches << " " << k.separator;
        // The single-batch case is skipped here because its zones come from the length split and
        // are shorter than the truck. The case without zones has nothing to compare.
        if (k.batches > 1 && k.zones > 0) {
            for (const tZoneInfo& z : c.zones) EXPECT_DOUBLE_EQ(z.length, k.length);
            EXPECT_EQ(c.separatorZones, k.separator > 0);
        }
    }

    // Same truck and two batches as the first case of the table, which gives two zones. Only
    // sequencemixok differs.
    PackingFixture mixNotOk;
    mixNotOk.options.sequencemixok = false;
    mixNotOk.AddContainer(Truck());
    mixNotOk.Prepare();
    tAutoZoneStats st = Stats();
    st.numBatches = 2;
    CreateAutoZones(mixNotOk.cdata, st);
    EXPECT_TRUE(mixNotOk.Container(0).zones.empty());
}

TEST(AutoZones, ContainersWithTheirOwnShapeOrZonesAreLeftAlone) {
    // The feature gives an untouched truck four corner zones and a middle gap, as the first test
    // shows. An unchanged zone count and a missing gap therefore show that the layout was not
    // applied.
    for (int what = 0; what < 5; ++what) {
        PackingFixture f;
        f.SetFeature(ftrVantric);
        f.AddContainer(Truck());
        // These additions refer to container 0 by index, so they come after AddContainer. They
        // also come before Prepare, so that it sees the finished container.
        switch (what) {
            case 0:
                f.PutLostSpace(0, fixture::MakeLostSpace(T3DCoord{0, 0, 0}, 50, 50, 50));
                break;
            case 1:
                f.PutAxleLimit(0, fixture::MakeAxle(300, 8000));
                break;
            case 2:
                f.PutHeightPoint(0, 0, 0, 270);
                f.PutHeightPoint(0, 1000, 0, 200);
                break;
            case 3:
                f.PutFloorPoint(0, 0, 0, 0);
                f.PutFloorPoint(0, 500, 0, 10);
                break;
            default:
                f.PutLoadSpace(0, fixture::MakeZone(T3DCoord{0, 0, 0}, 500, 245, 270, 1));
                break;
        }
        f.Prepare();
        // Read after Prepare instead of assuming zero, because the last case brings a load space
        // of its own.
        const std::size_t before = f.Container(0).zones.size();
        CreateAutoZones(f.cdata, Stats());
        EXPECT_EQ(f.Container(0).zones.size(), before) << what;
        EXPECT_FALSE(f.Container(0).middleGap.has_value()) << what;
    }
}

TEST(AutoZones, RunsThatRuleOutAutomaticZones) {
    for (int what = 0; what < 5; ++what) {
        PackingFixture f;
        // Set in each case, so that the truck would otherwise get the corner layout. The last two
        // cases add a second feature that has to win over it.
        f.SetFeature(ftrVantric);
        tAutoZoneStats s = Stats();
        switch (what) {
            case 0:
                f.options.treatgroupsassets = true;
                break;
            case 1:
                s.hasFixedBoxes = true;
                break;
            case 2:
                s.hasOptionalBoxes = true;
                break;
            case 3:
                f.SetFeature(ftrVemmacor);
                break;
            default:
                f.SetFeature(ftrQXW);
                break;
        }
        f.AddContainer(Truck());
        f.Prepare();
        CreateAutoZones(f.cdata, s);
        EXPECT_TRUE(f.Container(0).zones.empty()) << what;
    }
}

// Quarter and half zones of a 120 x 80 pallet; the run fills a quarter of its volume, so zones
// reach half its height.
class Quarters : public ::testing::Test {
  protected:
    PackingFixture f;

    // Takes the pallet through the whole setup: features, modes and variant first, then the
    // container, Prepare and the zones. Call it once per test, as each call adds another pallet
    // while K() keeps reading the first. GoogleTest builds a new fixture object for every test, so
    // nothing carries over.
    void Run(int variant, std::initializer_list<TFeature> features = {}, bool exact = false) {
        f.SetFeature(ftrQuarters);
        for (TFeature x : features) f.SetFeature(x);
        f.SetPalletMode(pmLayersFirst);
        if (exact) f.SetPalletMode(pmExactQuartersOnly);
        f.SetThreadVariant(variant);
        f.AddContainer(Pallet(120, 80, 200));
        f.Prepare();
        tAutoZoneStats s = Stats();
        // A quarter of 1920000 is 480000. The partial zones come out at 100, which is half the
        // height of 200.
        s.totalVolume = 120 * 80 * 200 / 4.0;
        s.zoneLengthNeed = 60;
        // Half the width would be 40, too little for a need of 50. That is why the zones split
        // across the width below are 50 wide, while the length need of 60 is exactly half of 120.
        s.zoneWidthNeed = 50;  // one box side needs more than half the width
        CreateAutoZones(f.cdata, s);
    }
    // Valid only once a container has been added, by Run or by the test itself.
    const TContainerInfo& K() { return f.Container(0); }
};

TEST_F(Quarters, VariantZeroHalvesTheLongerSide) {
    Run(0);
    // Compares the full text dump, so it also pins defaults and flags that no other test looks at.
    // A change to the dump's format or to a printed field breaks it too. The order to keep is the
    // full layer zone, the half zone of 60, the full base at half height and the full pallet.
    EXPECT_EQ(
        DumpContainer(K()),
        "container 0: 120 x 80 x 200 available 1 weightCapacity 9999999 savedWeightCapacity 9999999 valueMax "
        "9999999 cappedVolume 1920000 flexZoneVariation 0.05 flags pallet autoZoned layerZones\n"
        "  settings: overallmaxstack 999999 maxreach 9999999 maxnonimproveiters 100 seqseparatorthickness 0 "
        "flags -\n"
        "  pallet: maxlengthoverhang 0 maxwidthoverhang 0 flags loadinlayers spreadblocks\n"
        "  zone 0: 120 x 80 x 200 at (0, 0, 0) seq 1 corner 0 kind 1 minFill 0.7 maxUnits 9999999 maxStack "
        "999999 matching {0} flags generated growH flag1\n"
        "  zone 1: 60 x 80 x 100 at (0, 0, 0) seq 2 corner 2 kind 0 minFill 0 maxUnits 9999999 maxStack "
        "999999 matching {0} flags fromRight generated growL flag2\n"
        "  zone 2: 120 x 80 x 100 at (0, 0, 0) seq 3 corner 0 kind 0 minFill 0 maxUnits 9999999 maxStack "
        "999999 matching {0} flags generated flag2\n"
        "  zone 3: 120 x 80 x 200 at (0, 0, 0) seq 4 corner 0 kind 0 minFill 0 maxUnits 9999999 maxStack "
        "999999 matching {0} flags generated flag2\n");
    EXPECT_TRUE(f.options.isQuarters);
}

TEST_F(Quarters, VariantOneHalvesTheShorterSide) {
    Run(1);
    ASSERT_EQ(K().zones.size(), 4u);
    const tZoneInfo& half = K().zones[1];
    // The split side is the width of 80, but the zone gets 50 and not 40, because it has to hold
    // the width need.
    EXPECT_EQ((std::vector<double>{half.length, half.width, half.height}),
              (std::vector<double>{120, 50, 100}));
    EXPECT_TRUE(half.growWidth);
    EXPECT_TRUE(half.fromRight);  // corner 1
    // The zone after the half one is again as wide as the pallet, so what does not fit the half
    // still has a place.
    EXPECT_DOUBLE_EQ(K().zones[2].width, 80);
}

TEST_F(Quarters, VariantTwoAddsFourCornerZones) {
    Run(2);
    // Full layer zone, length half, its full zone, four corners, final full zone.
    ASSERT_EQ(K().zones.size(), 8u);
    const std::vector<ZoneShape> all = Shapes(K());
    // The end iterator is exclusive, so this takes zones 3 to 6, the four corners.
    const std::vector<ZoneShape> corners(all.begin() + 3, all.begin() + 7);
    // The far corners start at 120 - 72 = 48 and overlap the near ones, which end at 60, by 12.
    // The right corners start at 80 - 50 = 30 and overlap the left ones by 20.
    EXPECT_EQ(corners, (std::vector<ZoneShape>{{60, 50, 100, 0, 0, 0, 2, false},
                                               {72, 50, 100, 48, 0, 0, 0, true},
                                               {60, 50, 100, 0, 30, 0, 2, true},
                                               {72, 50, 100, 48, 30, 0, 0, false}}));
    EXPECT_TRUE(K().zones[3].growLength && K().zones[3].growWidth);
    // The zone at 48 already reaches the end of the pallet, 48 + 72 = 120, so it may grow in width
    // only.
    EXPECT_TRUE(K().zones[4].growWidth && !K().zones[4].growLength);
}

TEST_F(Quarters, VariantThreeDropsQuartersForTheRestOfTheRun) {
    Run(3);
    EXPECT_EQ(K().zones.size(), 2u);  // the layer zone and the final full zone
    EXPECT_FALSE(f.options.isQuarters);
    // The change is in the options of the run, not just in this container: both the flag and the
    // feature are gone once Run returns.
    EXPECT_FALSE(f.options.featureset.Contains(ftrQuarters));
    EXPECT_TRUE(K().compactInHeight);
}

TEST_F(Quarters, MarnoviHalvesTheLengthInEveryVariantAndKeepsQuarters) {
    // Variant 3 alone would drop the quarters. With ftrMarnovi the pallet gets the same halved
    // length of 60 as in variant 0, and the options stay as they were.
    Run(3, {ftrMarnovi, ftrChimney});
    // No final full zone under the chimney feature.
    EXPECT_EQ(Lengths(K()), (std::vector<double>{120, 60, 120}));
    EXPECT_TRUE(f.options.isQuarters);
    EXPECT_FALSE(K().compactInHeight);
}

TEST_F(Quarters, ExactQuartersMakeTwoHalvesFromBothEnds) {
    Run(0, {ftrDRoK}, true);
    ASSERT_EQ(K().zones.size(), 4u);
    // The two halves cover 0 to 60 and 60 to 120, so they meet in the middle without overlapping.
    // In variant 0 without the exact mode, the second of these places holds a zone over the full
    // base instead.
    EXPECT_EQ(Shapes(K())[1], (ZoneShape{60, 80, 100, 0, 0, 0, 2, true}));
    EXPECT_EQ(Shapes(K())[2], (ZoneShape{60, 80, 100, 60, 0, 0, 0, true}));
}

TEST_F(Quarters, QuartersSwitchedOffByThePreprocessingLeaveThePalletToLaterRules) {
    f.options.isQuarters = false;  // preprocessing found the load too small for quarters
    f.SetPalletMode(pmLayersFirst);
    f.AddContainer(Pallet(120, 80, 200));
    f.Prepare();
    // Added straight to the set after Prepare, so Prepare runs without it. CreateAutoZones then
    // meets the feature while isQuarters is off, which is the combination under test.
    f.options.featureset.Include(ftrQuarters);
    CreateAutoZones(f.cdata, Stats());
    EXPECT_TRUE(K().zones.empty());
}

TEST(AutoZones, PalletLayerZoneForHzvAndLomberk) {
    struct Case {
        TFeature feature;
        int variant;
        double length;
        bool zone;
        bool spread;
    };
    // Blocks are spread only when 1.5 times the width exceeds the length: 120 against 110 does,
    // 120 against 120 does not. Variants 0 and 2 get the layer zone and variant 3 gets none.
    const std::vector<Case> cases = {
        {ftrHZV, 0, 120, true, false},  // 1.5 x 80 does not exceed 120
        {ftrLomberk, 2, 110, true, true},
        {ftrHZV, 3, 120, false, false},
    };
    for (const Case& k : cases) {
        PackingFixture f;
        f.SetFeature(k.feature);
        f.SetPalletMode(pmLayersFirst);
        f.SetThreadVariant(k.variant);
        f.AddContainer(Pallet(k.length, 80, 200));
        f.Prepare();
        CreateAutoZones(f.cdata, Stats());
        const TContainerInfo& c = f.Container(0);
        ASSERT_EQ(c.zones.size(), k.zone ? 1u : 0u) << int(k.feature) << k.variant;
        if (!k.zone) continue;
        EXPECT_EQ(c.zones[0].kind, 1);
        EXPECT_DOUBLE_EQ(c.zones[0].minFill, 0.2);
        // The test does not set loadinlayers on the pallet itself, so a true value here comes from
        // the run.
        EXPECT_TRUE(c.pallet.loadinlayers);
        EXPECT_EQ(c.pallet.spreadblocks, k.spread);
        EXPECT_TRUE(c.savedLayers);
    }
}

TEST(AutoZones, ChimneyZonesStackUpToTheRoof) {
    PackingFixture f;
    f.SetFeature(ftrChimney);
    f.AddContainer(Truck(1360, 245, 100));
    f.Prepare();
    CreateAutoZones(f.cdata, Stats());  // units 20 to 30 high
    const TContainerInfo& k = f.Container(0);
    // The heights go from 50 to 80, a step of 30 like the tallest unit. Another step would give
    // 110, past the roof at 100, so the last zone takes the full height.
    EXPECT_EQ(Shapes(k), (std::vector<ZoneShape>{{1360, 245, 50, 0, 0, 0, 0, false},
                                                 {1360, 245, 80, 0, 0, 1, 0, false},
                                                 {1360, 245, 100, 0, 0, 30, 0, false}}));
    EXPECT_TRUE(k.zones[0].growHeight && k.zones[0].zoneFlag2 && !k.zones[0].flexible);
    EXPECT_TRUE(k.autoZoned && k.hasLayerZones);

    PackingFixture flat;  // units without height: one zone and the final one, no endless loop
    flat.SetFeature(ftrChimney);
    flat.AddContainer(Truck(1360, 245, 100));
    flat.Prepare();
    tAutoZoneStats s = Stats();
    s.minUnitHeight = s.maxUnitHeight = 0;
    CreateAutoZones(flat.cdata, s);
    EXPECT_EQ(flat.Container(0).zones.size(), 2u);
}

TEST(AutoZones, PalletLoadingInLayers) {
    for (bool yesNo : {false, true}) {
        PackingFixture f;
        if (yesNo) f.SetFeature(ftrYesNoLayers);
        f.SetThreadVariant(0);
        TXMLContainer c = Pallet();
        // Layers are requested on the container itself here, not through a pallet mode as in the
        // Quarters tests. ftrYesNoLayers alone decides whether that leads to zones.
        c.pallet.loadinlayers = true;
        f.AddContainer(c);
        f.Prepare();
        CreateAutoZones(f.cdata, Stats());
        const TContainerInfo& k = f.Container(0);
        if (yesNo) {
            EXPECT_TRUE(k.zones.empty());
            continue;
        }
        ASSERT_EQ(k.zones.size(), 2u);
        EXPECT_EQ(k.zones[0].kind, 1);
        EXPECT_TRUE(k.zones[0].growHeight);
        EXPECT_TRUE(k.zones[1].zoneFlag2);
        // Twice the 0.05 that the length split and the Quarters layout set.
        EXPECT_DOUBLE_EQ(k.flexZoneVariation, 0.1);
    }
}

// Under a ceiling profile only a layered pallet gets zones, its layer zones, and only in the
// container engine (the pallet engine turns a band's frame without the profile); a floor profile,
// a layout of the run's features first, or a pallet not in layers keep none.
TEST(AutoZones, LayeredPalletUnderACeilingProfile) {
    struct Case {
        const char* name;
        bool ceiling;
        bool layers;
        std::optional<TFeature> feature;
        bool zoned;
    };
    // The first case is the one that gets zones, and each of the others differs from it in one
    // respect only.
    const Case cases[] = {
        {"ceiling step, layers", true, true, std::nullopt, true},
        {"ceiling step, layers, pallet engine", true, true, ftrMPE, false},
        {"ceiling step, layers, chimney", true, true, ftrChimney, false},
        {"ceiling step, no layers", true, false, std::nullopt, false},
        {"floor step, layers", false, true, std::nullopt, false},
    };
    for (const Case& c : cases) {
        PackingFixture f;
        if (c.feature) f.SetFeature(*c.feature);
        f.SetThreadVariant(0);
        TXMLContainer p = Pallet(120, 80, 100);
        p.pallet.loadinlayers = c.layers;
        f.AddContainer(p);
        if (c.ceiling) {
            // Two points at the same length of 60 make a vertical step: the ceiling is at 100 over
            // the first half and at 75 over the second. The floor points below raise the second
            // half by 10 in the same way.
            f.PutHeightPoint(0, 0, 0, 100);
            f.PutHeightPoint(0, 60, 0, 100);
            f.PutHeightPoint(0, 60, 0, 75);
            f.PutHeightPoint(0, 120, 0, 75);
        } else {
            f.PutFloorPoint(0, 0, 0, 0);
            f.PutFloorPoint(0, 60, 0, 0);
            f.PutFloorPoint(0, 60, 0, 10);
            f.PutFloorPoint(0, 120, 0, 10);
        }
        f.Prepare();
        CreateAutoZones(f.cdata, Stats());
        const TContainerInfo& k = f.Container(0);
        if (!c.zoned) {
            EXPECT_TRUE(k.zones.empty()) << c.name;
            continue;
        }
        ASSERT_EQ(k.zones.size(), 2u) << c.name;
        EXPECT_EQ(k.zones[0].kind, 1) << c.name;
        EXPECT_TRUE(k.zones[1].zoneFlag2) << c.name;
    }
}

TEST(AutoZones, GrowingLengthStepsNumberTheirZones) {
    PackingFixture f;
    f.SetFeature(ftrTressunCarsProg);
    f.AddContainer(Truck(1000, 245, 270));
    f.Prepare();
    tAutoZoneStats s = Stats();
    s.maxUnitLength = 300;
    CreateAutoZones(f.cdata, s);
    const TContainerInfo& k = f.Container(0);
    // The first zone is two longest units, 2 * 300 = 600, and the next adds one more for 900. A
    // further step would give 1200, beyond the truck, so the closing zone takes the full 1000.
    EXPECT_EQ(Lengths(k), (std::vector<double>{600, 900, 1000}));
    EXPECT_EQ(k.zones[0].sequence, 0);
    EXPECT_EQ(k.zones[1].sequence, 1);
    // The closing zone has number 3, not 2, so the sequence numbers are not consecutive and cannot
    // be used as indexes.
    EXPECT_EQ(k.zones[2].sequence, 3);
    EXPECT_TRUE(k.zones[1].flexible && k.zones[1].growLength);
    EXPECT_FALSE(k.autoZoned);

    PackingFixture none;  // units without length never reach the door: the steps stop at once
    none.SetFeature(ftrTressunCarsProg);
    none.AddContainer(Truck(1000, 245, 270));
    none.Prepare();
    s.maxUnitLength = 0;
    CreateAutoZones(none.cdata, s);
    EXPECT_EQ(none.Container(0).zones.size(), 2u);
}

TEST(AutoZones, WallZoneAtTheBack) {
    PackingFixture f;
    f.SetFeature(ftrWallLoading);
    f.SetFeature(ftrTrabolen);
    f.SetFeature(ftrQJW);
    f.AddContainer(Truck(1000, 245, 270));
    f.Prepare();
    CreateAutoZones(f.cdata, Stats());
    const TContainerInfo& k = f.Container(0);
    ASSERT_EQ(k.zones.size(), 1u);
    EXPECT_EQ(Shapes(k)[0], (ZoneShape{40, 245, 270, 0, 0, 0, 0, false}));
    TByteSet one;
    one.Include(1);
    // The zone's matching set is {1}, while the truck was built with group 0, so it does not
    // simply repeat the container's set.
    EXPECT_EQ(k.zones[0].matching, one);
    EXPECT_TRUE(k.zones[0].oneProductOnly && k.zones[0].growLength);
    // The longest unit plus a quarter, 125, as a share of the truck's length of 1000, which is
    // 0.125.
    EXPECT_DOUBLE_EQ(k.flexZoneVariation, 100 * 1.25 / 1000);
    EXPECT_TRUE(k.autoZoned && k.hasLayerZones);
}

TEST(AutoZones, SingleUnitLayersOnTheSecondPallet) {
    PackingFixture f;
    f.SetFeature(ftrSingleUnitLayers);
    // A height of 3.5 holds three whole layers of height 1, at 0, 1 and 2. The remaining 0.5 gets
    // no zone.
    TXMLContainer first = Pallet(120, 80, 3.5);
    first.sequence = 1;
    TXMLContainer second = Pallet(120, 80, 3.5);
    second.sequence = 2;
    f.AddContainer(first);
    f.AddContainer(second);
    f.Prepare();
    CreateAutoZones(f.cdata, Stats());
    EXPECT_TRUE(f.Container(0).zones.empty());
    const TContainerInfo& k = f.Container(1);
    ASSERT_EQ(k.zones.size(), 3u);
    for (std::size_t i = 0; i < 3; ++i) {
        const tZoneInfo& z = k.zones[i];
        // Zone indexes count from 1, while the sequence of the first layer is already 2, so the
        // two stay one apart.
        EXPECT_EQ(z.zoneIndex, static_cast<int32_t>(i) + 1);
        EXPECT_EQ(z.sequence, static_cast<int32_t>(i) + 2);
        EXPECT_DOUBLE_EQ(z.crd.hcoord, static_cast<double>(i));
        EXPECT_DOUBLE_EQ(z.height, 1);
        EXPECT_EQ(z.maxUnits, 1);
        EXPECT_TRUE(z.oneProductOnly);
        EXPECT_EQ(z.kind, 1);
    }
    EXPECT_FALSE(k.autoZoned);
}

TEST(AutoZones, CompactTruckIsLeftAloneAfterTheFirstRules) {
    PackingFixture f;
    f.SetFeature(ftrStablePallet);
    TXMLContainer c = Truck();
    c.irregularinfrontview = false;
    f.AddContainer(c);
    f.Container(0).compactInHeight = true;
    f.Prepare();
    // Set again after Prepare, so that CreateAutoZones sees the flag whatever Prepare does with
    // it. A plain truck of this size gets five zones from the same statistics, so the empty result
    // depends on this setup.
    f.Container(0).compactInHeight = true;
    CreateAutoZones(f.cdata, Stats());
    EXPECT_TRUE(f.Container(0).zones.empty());
}

}  // namespace
}  // namespace trv
