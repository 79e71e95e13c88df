// Box preprocessing of configurations: generation, defaults, links, layers, order and pairing.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>
#include <vector>

#include "preprocess_fixture.hpp"

namespace trv {
namespace {

using prepfix::Container;
using prepfix::PrepFixture;

// The steps up to the configuration defaults, without the later steps that change weights.
void RunConfigSteps(PrepFixture& f) { f.RunThrough(prepfix::Step::Defaults); }

TEST(PreprocessConfigs, ConfigurationWithMoreUnitsThanTheQuantityIsNeverFilled) {
    struct Case {
        bool percent;
        int32_t units;
        double volume;
    };
    // A box of 3 units, a configuration of 4: cut unless units are per cent of a unit.
    for (const Case& k : {Case{false, boxprep::kNeverUnits, 50000}, Case{true, 4, 2000}}) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        tBoxInfo& b = f.AddBox(50, 50, 20, 3);
        b.configUnitIsPerc = k.percent;
        boxfix::AddConfig(b, 50, 50, 20, 1, 4);
        RunConfigSteps(f);
        EXPECT_EQ(f.Config(0, 0).units, k.units) << k.percent;
        EXPECT_DOUBLE_EQ(f.Config(0, 0).volume, k.volume) << k.percent;
    }
}

TEST(PreprocessConfigs, UnitVolumeByProductType) {
    struct Case {
        TProdType type;
        double l, w, h;
        double expected;
    };
    const std::vector<Case> cases = {
        {ptBox, 10, 20, 30, 6000},
        {ptPallet, 10, 20, 30, 6000},
        {ptRoll, 10, 10, 20, 10 * 10 * 20 * std::numbers::pi / 4},  // about 1570.8
        // A sofa 200 long, 90 deep, 80 high with back depth 20 and seat height 40.
        {ptSofa, 200, 90, 80, 880000},
        {ptTrapezoid, 200, 90, 80, 880000},
        {ptLiquid, 10, 20, 30, 777},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        tBoxInfo& b = f.AddBox(k.l, k.w, k.h, 2, k.type);
        b.backDepth = 20;
        b.seatHeight = 40;
        if (k.type == ptLiquid) b.bulkVolume = 777;
        RunConfigSteps(f);
        EXPECT_NEAR(b.unitVolume, k.expected, 1e-9) << int(k.type);
        EXPECT_DOUBLE_EQ(b.effUnitVolume, b.unitVolume);
    }
}

TEST(PreprocessConfigs, TurnedConfigurationsLinkAndTheUprightOneIsMain) {
    PrepFixture f;
    f.AddContainer(Container(1360, 245, 270));
    tBoxInfo& a = f.AddBox(40, 60, 30, 5);
    boxfix::AddConfig(a, 40, 60, 30, 1);
    boxfix::AddConfig(a, 60, 40, 30, 2);
    boxfix::AddConfig(a, 60, 40, 30, 2, 2);  // same footprint but two units: no partner
    tBoxInfo& sq = f.AddBox(50, 50, 20, 5);
    boxfix::AddConfig(sq, 50, 50, 20, 1);
    RunConfigSteps(f);
    EXPECT_EQ(
        f.Dump(0),
        "box 0 \"B0\": box 40 x 60 x 30 weight 10 cost 0 quantity 5 remaining 0 sequence 1 (was 0) group 0 "
        "combi 0 "
        "po -1 unitVolume 72000 step 1 minUnits 1 maxPriority 1 countLimit 999999 containers - flags -\n"
        "  config 0: 40 x 60 x 30 o1 units 1 weight 10 stackWeight 10 volume 72000 priority 1 maxStack "
        "999999 "
        "maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked 1 "
        "minSupport "
        "0.01 partners 0 flags main\n"
        "  config 1: 60 x 40 x 30 o2 units 1 weight 10 stackWeight 10 volume 72000 priority 1 maxStack "
        "999999 "
        "maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked 0 "
        "minSupport "
        "0.01 partners 0 flags -\n"
        "  config 2: 60 x 40 x 30 o2 units 2 weight 20 stackWeight 20 volume 72000 priority 1 maxStack "
        "999999 "
        "maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked -1 "
        "minSupport "
        "0.01 partners 0 flags -\n");
    EXPECT_EQ(f.Config(1, 0).linkedConfig, &f.Config(1, 0));  // a square footprint links to itself
}

TEST(PreprocessConfigs, SingleContainerTypeDropsConfigurationsItDoesNotMatch) {
    PrepFixture f;
    TXMLContainer c = Container(1360, 245, 270);
    c.pmatching.Include(5);
    f.AddContainer(c);
    tBoxInfo& kept = f.AddBox(40, 60, 30, 5);
    boxfix::AddConfig(kept, 40, 60, 30, 1).matching.Include(5);
    boxfix::AddConfig(kept, 60, 40, 30, 2).matching.Clear();
    kept.configs[1]->matching.Include(7);
    tBoxInfo& lost = f.AddBox(40, 60, 30, 5);
    boxfix::AddConfig(lost, 40, 60, 30, 1).matching.Clear();
    lost.configs[0]->matching.Include(9);
    f.Process();
    ASSERT_EQ(kept.configs.size(), 1u);
    EXPECT_EQ(kept.configs[0]->orientation, 1);
    EXPECT_EQ(kept.mainConfig, kept.configs[0].get());
    EXPECT_TRUE(lost.configs.empty());
    EXPECT_EQ(lost.quantity, 0);
    EXPECT_EQ(kept.quantity, 5);
}

TEST(PreprocessConfigs, PredefinedLayerIsMeasuredByItsPartSpacesAndStartsAtZero) {
    PrepFixture f;
    f.AddContainer(Container(120, 80, 200, fixture::kPallet));
    tBoxInfo& b = f.AddBox(30, 20, 10, 50);
    tConfigInfo& layer = boxfix::AddConfig(b, 999, 999, 10, 1, 4);
    layer.isPredefinedLayer = true;
    layer.fromConfig = true;
    layer.partSpaces.emplace_back(30, 20, 10, T3DCoord{40, 25, 0});
    layer.partSpaces.emplace_back(30, 20, 10, T3DCoord{10, 5, 0});
    // A diagonal space's corner is its far corner: this one spans 40..70 x 5..25.
    layer.partSpaces.emplace_back(30, 20, 10, T3DCoord{70, 25, 0});
    layer.partSpaces.back().diagonal = true;
    layer.partSpaces.emplace_back(30, 20, 10, T3DCoord{10, 25, 0});
    RunConfigSteps(f);
    EXPECT_EQ(
        DumpConfig(b, layer),
        "config 0: 60 x 40 x 10 o1 units 4 weight 40 stackWeight 40 volume 24000 priority 1 maxStack 999999 "
        "maxSupported 9999999 stackCode -1 stackQty 1 bottomTop 0 rollAxis 4 matching {0} linked -1 "
        "minSupport "
        "0.01 partners 0 flags fromConfig layer\n"
        // In order of their start along the length, then across; the diagonal one (its
        // corner is its far corner) starts at (30, 0).
        "    part 30 x 20 x 10 at (0, 0, 0)\n"
        "    part 30 x 20 x 10 at (0, 20, 0)\n"
        "    part 30 x 20 x 10 at (60, 20, 0)\n"
        "    part 30 x 20 x 10 at (30, 20, 0)\n");
    EXPECT_DOUBLE_EQ(layer.origLength, 60);
    EXPECT_DOUBLE_EQ(layer.origWidth, 40);
}

TEST(PreprocessConfigs, LayerWithoutPartSpacesAndLayersInLateHzvVariantsAreNeverFilled) {
    struct Case {
        bool hzv;
        int variant;
        bool keepsSpaces;
    };
    for (const Case& k :
         {Case{false, 2, true}, Case{true, 1, true}, Case{true, 2, false}, Case{true, 3, false}}) {
        PrepFixture f;
        if (k.hzv) f.SetFeature(ftrHZV);
        f.SetThreadVariant(k.variant);
        f.AddContainer(Container(120, 80, 200, fixture::kPallet));
        tBoxInfo& b = f.AddBox(30, 20, 10, 50);
        tConfigInfo& plain = boxfix::AddConfig(b, 60, 40, 10, 1, 4);
        plain.isPredefinedLayer = true;
        tConfigInfo& spaced = boxfix::AddConfig(b, 60, 40, 10, 1, 4);
        spaced.isPredefinedLayer = true;
        spaced.partSpaces.emplace_back(30, 20, 10, T3DCoord{0, 0, 0});
        RunConfigSteps(f);
        EXPECT_EQ(plain.units, boxprep::kNeverUnits);
        EXPECT_EQ(spaced.HasPartSpaces(), k.keepsSpaces) << k.hzv << k.variant;
        EXPECT_EQ(spaced.units, k.keepsSpaces ? 4 : boxprep::kNeverUnits) << k.hzv << k.variant;
    }
}

TEST(PreprocessConfigs, VantricVolumeCountsTheFootprint) {
    PrepFixture f;
    f.SetFeature(ftrVantric);
    f.AddContainer(Container(1360, 245, 270));
    tBoxInfo& b = f.AddBox(100, 80, 30, 5);
    boxfix::AddConfig(b, 100, 80, 30, 1).stackCode = 2;
    boxfix::AddConfig(b, 100, 80, 30, 1).stackCode = -1;
    RunConfigSteps(f);
    EXPECT_DOUBLE_EQ(f.Config(0, 0).volume, 400000);
    EXPECT_DOUBLE_EQ(f.Config(0, 1).volume, 800000);
    EXPECT_DOUBLE_EQ(f.Config(0, 1).effVolume, 800000);
}

TEST(PreprocessConfigs, BulkGoodsAreSplitByTheStrongestContainer) {
    struct Case {
        int32_t quantity;
        double unitWeight;
        std::vector<std::pair<int32_t, int32_t>> unitsAndPriority;
    };
    const std::vector<Case> cases = {
        {10, 5, {{10, 1}}},           // 50 fits the capacity of 100 whole
        {25, 10, {{10, 1}, {5, 9}}},  // 10 per container, the remainder 5 at priority 9
        {30, 10, {{10, 1}}},          // no remainder
    };
    for (const Case& k : cases) {
        PrepFixture f;
        TXMLContainer c = Container(1360, 245, 270);
        c.maxweight = 100;
        f.AddContainer(c);
        TXMLContainer weak = Container(1360, 245, 270);
        weak.maxweight = 40;
        weak.numavailable = 0;
        f.AddContainer(weak);
        tBoxInfo& b = f.AddBox(1, 1, 1, k.quantity, ptBulk);
        b.bulkVolume = 8;
        b.weight = k.unitWeight;
        RunConfigSteps(f);
        // One configuration per container type and call.
        ASSERT_EQ(b.configs.size(), 2 * k.unitsAndPriority.size()) << k.quantity;
        for (std::size_t i = 0; i < k.unitsAndPriority.size(); ++i) {
            const tConfigInfo& cfg = *b.configs[2 * i];
            EXPECT_EQ(cfg.units, k.unitsAndPriority[i].first);
            EXPECT_EQ(cfg.priority, k.unitsAndPriority[i].second);
            EXPECT_DOUBLE_EQ(cfg.length, 2);  // the cube root of the bulk volume
        }
    }
}

TEST(PreprocessConfigs, BulkUnitHeavierThanEveryContainerIsLeftUnloaded) {
    fixture::LogCapture log;
    PrepFixture f;
    TXMLContainer c = Container(1360, 245, 270);
    c.maxweight = 100;
    f.AddContainer(c);
    tBoxInfo& heavy = f.AddBox(1, 1, 1, 4, ptBulk);
    heavy.bulkVolume = 8;
    heavy.weight = 150;
    heavy.id = "SAND";
    tBoxInfo& light = f.AddBox(10, 10, 10, 2);
    f.Process();
    EXPECT_TRUE(heavy.configs.empty());
    EXPECT_EQ(heavy.quantity, 0);
    EXPECT_EQ(heavy.remaining, 0);
    EXPECT_EQ(light.quantity, 2);
    EXPECT_EQ(f.bdata.totalUnits, 2);
    EXPECT_EQ(f.bdata.requestedUnits, 6);
    const auto warnings = log.Messages(LL_WARNING);
    ASSERT_EQ(warnings.size(), 1u);
    EXPECT_NE(warnings[0].find("SAND"), std::string::npos);
}

TEST(PreprocessConfigs, BoxesWithoutConfigurationsGetThemByVolumeOrOrientation) {
    struct Case {
        double bulkVolume;
        TFeature feature;
        std::size_t configs;
        double length;
    };
    const std::vector<Case> cases = {
        {0, ftrZZZ, 2, 40},           // upright and turned orientations of the box itself
        {500, ftrZZZ, 1, 0.01},       // a volume configuration
        {24000, ftrBramvel, 2, 100},  // the container footprint with the height the volume gives
    };
    for (const Case& k : cases) {
        PrepFixture f;
        if (k.feature != ftrZZZ) f.SetFeature(k.feature);
        f.AddContainer(Container(100, 80, 270));
        tBoxInfo& b = f.AddBox(40, 60, 30, 5);
        b.bulkVolume = k.bulkVolume;
        RunConfigSteps(f);
        ASSERT_EQ(b.configs.size(), k.configs) << k.bulkVolume;
        EXPECT_DOUBLE_EQ(b.configs[0]->length, k.length) << k.bulkVolume;
    }
}

TEST(PreprocessConfigs, HulvaneAddsVolumeConfigurationsToSingleUnitOnes) {
    PrepFixture f;
    f.SetFeature(ftrHulvane);
    f.AddContainer(Container(100, 80, 270));
    tBoxInfo& b = f.AddBox(10, 10, 10, 6);
    b.bulkVolume = 16000;
    boxfix::AddConfig(b, 10, 10, 10);
    tBoxInfo& multi = f.AddBox(10, 10, 10, 6);
    multi.bulkVolume = 16000;
    boxfix::AddConfig(multi, 20, 10, 10, 1, 2);
    RunConfigSteps(f);
    ASSERT_EQ(b.configs.size(), 3u);            // the given one, then the container floor upright and turned
    EXPECT_DOUBLE_EQ(b.configs[1]->height, 2);  // 16000 over the 100 x 80 floor
    EXPECT_EQ(b.configs[1]->units, 6);
    EXPECT_EQ(multi.configs.size(), 1u);
}

TEST(PreprocessConfigs, PickZonesAreListedPerBoxAndCountedOncePerRun) {
    PrepFixture f;
    f.SetFeature(ftrFandrel);
    f.AddContainer(Container(1360, 245, 270));
    tBoxInfo& a = f.AddBox(40, 60, 30, 5);
    a.extraCodes.Include(7);
    a.extraCodes.Include(3);
    tBoxInfo& b = f.AddBox(40, 60, 30, 5);
    b.extraCodes.Include(7);
    b.extraCodes.Include(200);
    f.Process();
    ASSERT_EQ(a.pickZoneCount, 2);
    EXPECT_EQ(a.pickZoneList[0], 3);
    EXPECT_EQ(a.pickZoneList[1], 7);
    ASSERT_EQ(b.pickZoneCount, 2);
    EXPECT_EQ(b.pickZoneList[1], 200);
    EXPECT_EQ(f.bdata.numPickZones, 3);
    EXPECT_TRUE(f.bdata.pickZones.Contains(200));

    PrepFixture off;
    off.AddContainer(Container(1360, 245, 270));
    off.AddBox(40, 60, 30, 5).extraCodes.Include(7);
    off.Process();
    EXPECT_EQ(off.Box(0).pickZoneCount, 0);
    EXPECT_EQ(off.bdata.numPickZones, 0);
}

TEST(PreprocessConfigs, AllPickZonesOfTheJobAreKeptWithoutOverrunningTheList) {
    PrepFixture f;
    f.SetFeature(ftrFandrel);
    f.AddContainer(Container(1360, 245, 270));
    tBoxInfo& b = f.AddBox(40, 60, 30, 5);
    for (int z = 0; z <= 255; ++z) b.extraCodes.Include(z);
    f.Process();
    ASSERT_EQ(b.pickZoneCount, 256);  // the box's own list keeps every zone too
    for (int32_t i = 0; i < b.pickZoneCount; ++i) EXPECT_EQ(b.pickZoneList[static_cast<std::size_t>(i)], i);
    for (int z = 0; z <= 255; ++z) {
        EXPECT_TRUE(f.bdata.pickZones.Contains(z)) << z;
        EXPECT_TRUE(b.extraCodes.Contains(z)) << z;
    }
    EXPECT_EQ(f.bdata.numPickZones, 255);  // the byte counter stops short of wrapping to "none"
}

TEST(PreprocessConfigs, PositionGridStepIsTheRoundedRootOfTheAreaPerItemAndAtLeastOne) {
    struct Case {
        double l, w;
        int32_t items;
        double step;
    };
    const std::vector<Case> cases = {
        {40, 60, 6, 20},    // sqrt(400)
        {40, 60, 1, 1},     // a single item keeps the creation value
        {5, 5, 4, 2},       // sqrt(6.25) = 2.5 rounds to even
        {7, 5, 4, 3},       // sqrt(8.75) = 2.96
        {10, 10, 1000, 1},  // sqrt(0.1) rounds to 0: the grid would divide by it
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        tBoxInfo& b = f.AddBox(k.l, k.w, 10, 5);
        b.numItems = k.items;
        RunConfigSteps(f);
        EXPECT_DOUBLE_EQ(b.positionStep, k.step) << k.l << " " << k.w << " " << k.items;
        EXPECT_TRUE(b.OnPositionGrid(0, 3 * b.positionStep, 0, 0));
    }
}

TEST(PreprocessConfigs, SofaPartShapesAreIndexedByOrientation) {
    PrepFixture f;
    f.AddContainer(Container(1360, 245, 270));
    f.AddBox(10, 10, 10, 1);  // a plain box adds no shapes
    tBoxInfo& s = f.AddBox(200, 90, 80, 2, ptSofa);
    s.backDepth = 20;
    s.seatHeight = 40;
    boxfix::AddConfig(s, 200, 90, 80, 2);
    boxfix::AddConfig(s, 80, 90, 200, 3);
    boxfix::AddConfig(s, 200, 80, 90, 6);
    RunConfigSteps(f);
    ASSERT_EQ(f.bdata.shapes.size(), 12u);
    // Back 200 x 20 x 80 and seat 200 x 70 x 40, each in codes 1 to 6.
    const std::vector<std::vector<double>> expected = {
        {200, 20, 80}, {20, 200, 80}, {80, 20, 200}, {20, 80, 200}, {200, 80, 20}, {80, 200, 20},
        {200, 70, 40}, {70, 200, 40}, {40, 70, 200}, {70, 40, 200}, {200, 40, 70}, {40, 200, 70}};
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const t3DObject& o = f.bdata.shapes[i];
        EXPECT_EQ((std::vector<double>{o.length, o.width, o.height}), expected[i]) << i;
    }
    EXPECT_EQ(s.configs[0]->shapeIndex, (std::array<int32_t, 8>{0, 1, 0, 1, 6, 7, 6, 7}));
    EXPECT_EQ(s.configs[1]->shapeIndex, (std::array<int32_t, 8>{2, 3, 2, 3, 8, 9, 8, 9}));
    EXPECT_EQ(s.configs[2]->shapeIndex, (std::array<int32_t, 8>{4, 5, 4, 5, 10, 11, 10, 11}));
    // A sofa configuration takes the sofa's unit volume, not its box volume.
    EXPECT_DOUBLE_EQ(s.configs[1]->volume, 880000);
}

TEST(PreprocessConfigs, StackingPointsModeMovesWeightsIntoCosts) {
    PrepFixture f;
    f.SetFeature(ftrQuorel);
    TXMLContainer c = Container(200, 200, 100);
    c.maxweight = 24000;
    f.AddContainer(c);
    // Ten units that each need a 100 x 100 floor on two levels: more than half the floor.
    tBoxInfo& low = f.AddBox(100, 100, 50, 10);
    boxfix::AddConfig(low, 100, 100, 50);
    tBoxInfo& tall = f.AddBox(100, 100, 60, 10);
    boxfix::AddConfig(tall, 100, 100, 60);
    for (auto& b : f.bdata.boxes) {
        b->weight = 35;
        b->remaining = b->quantity;  // as the engine interface hands them over
    }
    f.ProcessAndAdapt();
    EXPECT_TRUE(f.bdata.unstackableFloorHeavy);
    EXPECT_DOUBLE_EQ(low.cost, 35);
    EXPECT_DOUBLE_EQ(tall.cost, 35);
    EXPECT_FALSE(low.bottomOnly);
    EXPECT_TRUE(tall.bottomOnly);  // taller than half the container
    EXPECT_EQ(tall.maxStack, 1);
    EXPECT_EQ(
        DumpContainer(f.Container(0)),
        "container 0: 200 x 200 x 100 available 1 weightCapacity 927 savedWeightCapacity 927 valueMax 24000 "
        "cappedVolume 4000000 flexZoneVariation 0 flags -\n"
        "  settings: overallmaxstack 999999 maxreach 9999999 maxnonimproveiters 100 seqseparatorthickness 0 "
        "flags -\n"
        "  pallet: maxlengthoverhang 0 maxwidthoverhang 0 flags -\n");
}

TEST(PreprocessConfigs, StackingPointsWeights) {
    PrepFixture f;
    f.SetFeature(ftrQuorel);
    f.AddContainer(Container(200, 200, 100));
    tBoxInfo& low = f.AddBox(100, 100, 50, 10);
    boxfix::AddConfig(low, 100, 100, 50);
    tBoxInfo& tall = f.AddBox(100, 100, 60, 10);
    boxfix::AddConfig(tall, 100, 100, 60);
    for (auto& b : f.bdata.boxes) b->remaining = b->quantity;
    RunConfigSteps(f);
    EXPECT_DOUBLE_EQ(low.weight, 1.0);
    EXPECT_DOUBLE_EQ(tall.weight, 100.0);
    EXPECT_DOUBLE_EQ(low.configs[0]->weight, 1.0);
    EXPECT_DOUBLE_EQ(tall.configs[0]->weight, 100.0);

    PrepFixture roomy;  // the same boxes on a floor four times as large: weights stay
    roomy.SetFeature(ftrQuorel);
    roomy.AddContainer(Container(400, 400, 100));
    boxfix::AddConfig(roomy.AddBox(100, 100, 50, 10), 100, 100, 50);
    roomy.Box(0).remaining = 10;
    RunConfigSteps(roomy);
    EXPECT_FALSE(roomy.bdata.unstackableFloorHeavy);
    EXPECT_DOUBLE_EQ(roomy.Box(0).weight, 10);
}

TEST(PreprocessConfigs, HzvCutsTheFirstBoxWithManyLayersOnASquarishPallet) {
    struct Case {
        double palletLength;
        int variant;
        int32_t quantity;
        bool cut;
    };
    const std::vector<Case> cases = {
        {110, 2, 10, true},                        // 1.5 x 80 exceeds 110; 2 x 4 + 1 = 9 < 10
        {110, 3, 10, true},  {110, 1, 10, false},  // other variants do not cut
        {110, 2, 9, false},                        // 9 is not below 9
        {120, 2, 10, false},                       // 1.5 x 80 = 120 does not exceed 120
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.SetFeature(ftrHZV);
        f.SetThreadVariant(k.variant);
        f.AddContainer(Container(k.palletLength, 80, 200, fixture::kPallet));
        for (int i = 0; i < 2; ++i) {
            tBoxInfo& b = f.AddBox(30, 20, 10, k.quantity);
            boxfix::AddConfig(b, 30, 20, 10);
            tConfigInfo& layer = boxfix::AddConfig(b, 60, 20, 10, 1, 4);
            layer.isPredefinedLayer = true;
            layer.partSpaces.emplace_back(60, 20, 10, T3DCoord{0, 0, 0});
        }
        RunConfigSteps(f);
        EXPECT_EQ(f.bdata.layerQuantityCut, k.cut);
        EXPECT_EQ(f.Box(0).quantity, k.cut ? 0 : k.quantity);
        EXPECT_EQ(f.Box(1).quantity, k.quantity);  // only the first box of a thread is cut
        // The preparation halves the iterations of the late variants already.
        EXPECT_EQ(f.Container(0).settings.maxnonimproveiters, k.cut ? 5 : k.variant >= 2 ? 50 : 100);
        EXPECT_EQ(f.Container(0).savedMaxNonImproveIters, k.cut ? 5 : 100);
    }
}

TEST(PreprocessConfigs, BramvelAndPloskOpenVolumeConfigurationsThatMatchNoContainer) {
    TByteSet zero, nine, zeroFour;
    zero.Include(0);
    nine.Include(9);
    zeroFour.Include(0);
    zeroFour.Include(4);
    for (TFeature feature : {ftrBramvel, ftrPlosk, ftrZZZ}) {
        PrepFixture f;
        f.SetFeature(feature);
        f.AddContainer(Container(100, 80, 270));
        f.AddContainer(Container(120, 80, 270));
        tBoxInfo& b = f.AddBox(10, 10, 10, 5);
        b.bulkVolume = 1000;
        boxfix::AddConfig(b, 10, 10, 10).matching = nine;
        boxfix::AddConfig(b, 10, 10, 10).matching = zeroFour;  // matches through code 0
        RunConfigSteps(f);
        EXPECT_EQ(b.configs[0]->matching, feature == ftrZZZ ? nine : zero) << int(feature);
        EXPECT_EQ(b.configs[1]->matching, zeroFour) << int(feature);
    }
}

TEST(PreprocessConfigs, BoxOrderByVolumeAndByStackCode) {
    struct Case {
        TFeature feature;
        std::vector<std::string> order;
    };
    const std::vector<Case> cases = {
        {ftrZZZ, {"M", "S", "L"}},
        {ftrVashtol, {"L", "M", "S"}},
        {ftrDRoK, {"L", "M", "S"}},
        {ftrNupri2, {"S", "L", "M"}},  // the highest stack code first, then by volume
    };
    for (const Case& k : cases) {
        PrepFixture f;
        if (k.feature != ftrZZZ) f.SetFeature(k.feature);
        f.AddContainer(Container(1360, 245, 270));
        f.AddBox(20, 20, 20, 5).id = "M";
        tBoxInfo& s = f.AddBox(10, 10, 10, 5);
        s.id = "S";
        s.stackIx = 3;
        f.AddBox(30, 30, 30, 5).id = "L";
        f.Process();
        std::vector<std::string> ids;
        for (std::size_t i = 0; i < f.bdata.boxes.size(); ++i) {
            ids.push_back(f.Box(i).id);
            EXPECT_EQ(f.Box(i).index, static_cast<int32_t>(i));
        }
        EXPECT_EQ(ids, k.order) << int(k.feature);
        // Only the stack-code order renews the active list; otherwise it keeps the order put.
        ASSERT_EQ(f.bdata.activeBoxes.size(), 3u);
        EXPECT_EQ(f.bdata.activeBoxes[0]->id, k.feature == ftrNupri2 ? "S" : "M");
    }
}

TEST(PreprocessConfigs, RollLoadingRuleThreeTreatsRollsAsBoxes) {
    PrepFixture f;
    TXMLSettings s;
    s.rollloadingrule = 3;
    f.AddContainer(Container(1360, 245, 270), s);
    tBoxInfo& r = f.AddBox(50, 50, 100, 3, ptRoll);
    f.Process();
    EXPECT_EQ(r.productType, ptBox);
    ASSERT_FALSE(r.configs.empty());
    for (const auto& c : r.configs) EXPECT_EQ(c->rollAxis, kNotRound);
    EXPECT_FALSE(f.bdata.hasRolls);
}

// A roll's length and width are its diameter: one whose length and width differ has no circle in
// any orientation and is loaded as a box, in every orientation a box of its size takes (one that
// fits only turned among them); its unit volume stays the cylinder's.
TEST(PreprocessConfigs, RollWhoseLengthAndWidthDifferIsLoadedAsABox) {
    struct Case {
        double l, w, h;
        bool round;
        size_t configs;  // upright and turned for a box, upright only for a roll (its turn repeats)
    };
    const Case cases[] = {
        {200, 50, 50, false, 2},
        {50, 200, 50, false, 2},
        {100, 40, 40, false, 2},
        {50, 50, 100, true, 1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.l << " x " << k.w << " x " << k.h);
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        tBoxInfo& r = f.AddBox(k.l, k.w, k.h, 3, ptRoll);
        f.Process();
        EXPECT_EQ(r.productType, k.round ? ptRoll : ptBox);
        EXPECT_EQ(f.bdata.hasRolls, k.round);
        EXPECT_NEAR(r.unitVolume, k.l * k.w * k.h * std::numbers::pi / 4, 1e-6);
        EXPECT_EQ(r.configs.size(), k.configs);
        bool turned = false;
        for (const auto& c : r.configs) {
            EXPECT_EQ(c->rollAxis == kNotRound, !k.round);
            if (TolEqual(c->length, std::min(k.l, k.w)) && TolEqual(c->width, std::max(k.l, k.w))) turned = true;
        }
        EXPECT_TRUE(turned || k.round);
    }
}

TEST(PreprocessConfigs, HzvPairsPredefinedLayersAcrossBoxTypes) {
    PrepFixture f;
    f.SetFeature(ftrHZV);
    f.AddContainer(Container(120, 80, 200, fixture::kPallet));
    // Without stack rules a code carries every code up to its own.
    const auto addLayerBox = [&](int32_t code, bool single, int32_t quantity) -> tConfigInfo& {
        tBoxInfo& b = f.AddBox(30, 20, 10, quantity);
        boxfix::AddConfig(b, 30, 20, 10);
        tConfigInfo& layer = boxfix::AddConfig(b, 60, 40, 10, 1, 4);
        layer.isPredefinedLayer = true;
        layer.stackCode = code;
        layer.singleStageUse = single;
        layer.partSpaces.emplace_back(30, 20, 10, T3DCoord{0, 0, 0});
        layer.partSpaces.emplace_back(30, 20, 10, T3DCoord{30, 20, 0});
        return layer;
    };
    tConfigInfo& a = addLayerBox(2, false, 8);
    tConfigInfo& b = addLayerBox(3, true, 8);
    tConfigInfo& c = addLayerBox(1, false, 8);
    tConfigInfo& e = addLayerBox(2, true, 8);
    tConfigInfo& few = addLayerBox(1, false, 2);  // too few units for its layer
    f.Process();
    // c and e may stand on a, and a may stand on the single-stage e as well.
    EXPECT_EQ(a.stackPartnerCount, 3);
    EXPECT_EQ(c.stackPartnerCount, 0);
    // c may stand on b, and neither a nor e blocks them: both may stand on b.
    EXPECT_EQ(b.units, 4);
    EXPECT_EQ(b.stackPartnerCount, 0);
    // a and c may stand on e, but b may stand on neither of the pair.
    EXPECT_EQ(e.units, boxprep::kNeverUnits);
    EXPECT_EQ(few.units, boxprep::kNeverUnits);
    EXPECT_TRUE(f.bdata.partSpacesUsed);
}

// The run profile marks part spaces in use before the pairing; a single-stage layer that finds no
// partner is no longer usable, and the mark must follow.
TEST(PreprocessConfigs, PartSpacesAreInUseOnlyWhileAUsableConfigurationHasThem) {
    for (const bool partner : {false, true}) {
        PrepFixture f;
        f.SetFeature(ftrHZV);
        f.AddContainer(Container(120, 80, 200, fixture::kPallet));
        const auto addLayerBox = [&](bool single) -> tConfigInfo& {
            tBoxInfo& b = f.AddBox(30, 20, 10, 8);
            boxfix::AddConfig(b, 30, 20, 10);
            tConfigInfo& layer = boxfix::AddConfig(b, 60, 40, 10, 1, 4);
            layer.isPredefinedLayer = true;
            layer.singleStageUse = single;
            layer.stackCode = 1;
            layer.partSpaces.emplace_back(30, 20, 10, T3DCoord{0, 0, 0});
            layer.partSpaces.emplace_back(30, 20, 10, T3DCoord{30, 20, 0});
            return layer;
        };
        tConfigInfo& single = addLayerBox(true);
        if (partner) addLayerBox(false);
        f.RunThrough(prepfix::Step::Profile);
        ASSERT_TRUE(f.bdata.partSpacesUsed);
        f.RunSteps(prepfix::Step::Pairs, prepfix::Step::Pairs);
        EXPECT_EQ(single.units, partner ? 4 : boxprep::kNeverUnits) << partner;
        EXPECT_EQ(f.bdata.partSpacesUsed, partner) << partner;
    }
}

TEST(PreprocessConfigs, ComposedConfigurationsTakeTheOverhangOfASingleUnit) {
    PrepFixture f;
    f.SetFeature(ftrHZV);
    f.AddContainer(Container(120, 80, 200, fixture::kPallet));
    tBoxInfo& b = f.AddBox(30, 20, 10, 8);
    boxfix::AddConfig(b, 30, 20, 10).minSupportFactor = 0.75;  // the main unit may overhang 5 of its 20
    tConfigInfo& composed = boxfix::AddConfig(b, 60, 40, 10, 1, 4);
    composed.partSpaces.emplace_back(60, 40, 10, T3DCoord{0, 0, 0});
    tConfigInfo& layer = boxfix::AddConfig(b, 60, 40, 10, 1, 4);
    layer.isPredefinedLayer = true;
    layer.partSpaces.emplace_back(60, 40, 10, T3DCoord{0, 0, 0});
    f.Process();
    EXPECT_DOUBLE_EQ(composed.minSupportFactor, 1 - 5.0 / 40);
    EXPECT_DOUBLE_EQ(layer.minSupportFactor, 0.01);
}

}  // namespace
}  // namespace trv
