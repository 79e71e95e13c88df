// Box preprocessing of the run profile, the container fit, the totals, the supported-weight limits
// and the container settings the boxes make pointless.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "foundation/stop_poll.hpp"
#include "preprocess_fixture.hpp"

namespace trv {
namespace {

using prepfix::Container;
using prepfix::PrepFixture;
using prepfix::Step;

// Checks what the preprocessing learns from the boxes and containers before it orders the load:
// the flags telling which rules occur, which container takes which box, totals, weight limits, and
// settings that cannot matter for these boxes. Most tests are tables: each row changes one thing
// in a plain model, runs through the step under test and looks at the fields it left. Data flows
// from box to configuration to container fit; a box that fits nowhere ends with quantity 0, and
// later totals leave its units out. Containers and boxes must be complete before the steps run.
// The last test covers ending the work early.
TEST(PreprocessProfile, ProfileFlagsTellWhichRulesOccur) {
    struct Case {
        const char* what;
        std::function<void(tBoxInfo&)> setUp;
        std::function<bool(const tBData&)> flag;
    };
    // Each row pairs a change to one box type with the flag it must raise. Some flags are read
    // negated, where the change must switch something off or leave it off.
    const std::vector<Case> cases = {
        {"optional", [](tBoxInfo& b) { b.optional = true; },
         [](const tBData& d) { return d.hasOptionalBoxes; }},
        {"stack code", [](tBoxInfo& b) { b.stackCode = 2; },
         [](const tBData& d) { return d.stackCodesUsed; }},
        {"combination code", [](tBoxInfo& b) { b.combiCode = 3; },
         [](const tBData& d) { return d.severalCombiCodes; }},
        {"per cent units", [](tBoxInfo& b) { b.configUnitIsPerc = true; },
         [](const tBData& d) { return d.percentUnitsUsed; }},
        {"sofa", [](tBoxInfo& b) { b.productType = ptSofa; }, [](const tBData& d) { return d.sofasUsed; }},
        {"tapered top", [](tBoxInfo& b) { b.topType = ttTapered; },
         [](const tBData& d) { return d.topTypesUsed && !d.structuredTopsUsed; }},
        {"perimeter top", [](tBoxInfo& b) { b.topType = ttPerimeter; },
         [](const tBData& d) { return d.topTypesUsed && d.structuredTopsUsed; }},
        {"structured top supporting its own footprint only becomes full",
         [](tBoxInfo& b) {
             // The box gives up its structured top because it supports nothing but its own
             // footprint; the footprint rule then says all there is to say, so no top type counts
             // as used.
             b.topType = ttPerimeter;
             b.supportsSameFootprintOnly = true;
         },
         [](const tBData& d) { return !d.topTypesUsed && d.footprintRulesUsed; }},
        {"merged lines", [](tBoxInfo& b) { b.mergedLines = true; },
         [](const tBData& d) { return d.mergedBoxes; }},
        {"partial picks", [](tBoxInfo& b) { b.pickQuantity = 2; },
         [](const tBData& d) { return d.partialPicks; }},
        {"pick whole quantity", [](tBoxInfo& b) { b.pickQuantity = 5; },
         [](const tBData& d) { return !d.partialPicks; }},
        {"bolted in place", [](tBoxInfo& b) { b.boltedInPlace = true; },
         [](const tBData& d) { return d.footprintRulesUsed; }},
        {"nesting", [](tBoxInfo& b) { b.hasStackHeight = true; },
         [](const tBData& d) { return d.nestingUsed; }},
        {"per container limit", [](tBoxInfo& b) { b.maxNumPerContainer = 3; },
         [](const tBData& d) { return d.perContainerLimits; }},
        {"predefined configuration", [](tBoxInfo& b) { boxfix::AddConfig(b, 40, 60, 30).fromConfig = true; },
         [](const tBData& d) { return d.fromConfigsUsed; }},
        {"predefined configuration with a stack code",
         [](tBoxInfo& b) {
             // The code sits on the configuration, not on the box, and must be noticed there too.
             tConfigInfo& c = boxfix::AddConfig(b, 40, 60, 30);
             c.fromConfig = true;
             c.stackCode = 2;
         },
         [](const tBData& d) { return d.stackCodesUsed; }},
        {"configuration lower than the box", [](tBoxInfo& b) { boxfix::AddConfig(b, 40, 60, 20); },
         [](const tBData& d) { return !d.configsKeepBoxHeight; }},
        {"priorities differ",
         [](tBoxInfo& b) {
             // The first configuration keeps its default priority, so a second one with priority 2
             // makes them differ.
             boxfix::AddConfig(b, 40, 60, 30);
             boxfix::AddConfig(b, 60, 40, 30, 2).priority = 2;
         },
         [](const tBData& d) { return d.prioritiesDiffer; }},
        {"bottom-only box",
         [](tBoxInfo& b) {
             b.bottomOnly = true;
             b.sideUpOk = true;  // every orientation is bottom-only
         },
         [](const tBData& d) { return d.bottomOnlyBox; }},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        // The first box type stays plain. So one box type among several is enough to raise a flag,
        // and a rule about differing values, such as several combination codes, has something to
        // differ from.
        f.AddBox(40, 60, 30, 5);
        tBoxInfo& b = f.AddBox(40, 60, 30, 5);
        k.setUp(b);
        f.RunThrough(Step::Profile);
        EXPECT_TRUE(k.flag(f.bdata)) << k.what;
    }

    PrepFixture plain;  // none of them for two plain boxes
    plain.AddContainer(Container(1360, 245, 270));
    plain.AddBox(40, 60, 30, 5);
    plain.AddBox(40, 60, 30, 5);
    plain.RunThrough(Step::Profile);
    const tBData& d = plain.bdata;
    EXPECT_FALSE(d.hasOptionalBoxes || d.stackCodesUsed || d.severalCombiCodes || d.percentUnitsUsed ||
                 d.sofasUsed || d.topTypesUsed || d.mergedBoxes || d.partialPicks || d.footprintRulesUsed ||
                 d.nestingUsed || d.perContainerLimits || d.fromConfigsUsed || d.prioritiesDiffer ||
                 d.bottomOnlyBox);
    // This flag works the other way round: it starts out true, and a configuration lower than its
    // box, 20 against 30 in the row above, clears it.
    EXPECT_TRUE(d.configsKeepBoxHeight);
    EXPECT_EQ(plain.Box(1).index, 1);
}

TEST(PreprocessProfile, ComponentsAndSequences) {
    struct Case {
        std::vector<int32_t> po;
        int32_t highest;
        std::vector<int32_t> poAfter;
    };
    // Where the highest number is 0 no components are in use, and every 0 becomes -1. With 0 and 2
    // the 0 is a real component and stays.
    for (const Case& k :
         {Case{{0, 0}, -1, {-1, -1}}, Case{{0, 2}, 2, {0, 2}}, Case{{-1, -1}, -1, {-1, -1}}}) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        for (int32_t po : k.po) f.AddBox(40, 60, 30, 5).po = po;
        f.Box(0).sequence = 0;  // a box without sequence goes into the first
        f.RunThrough(Step::Profile);
        EXPECT_EQ(f.bdata.highestComponent, k.highest);
        EXPECT_EQ((std::vector<int32_t>{f.Box(0).po, f.Box(1).po}), k.poAfter);
        EXPECT_EQ(f.Box(0).sequence, 1);
    }
}

// A box type limited to one unit per container is cut from 7 units to one and takes sequence 1;
// the other box type moves back to 2 although both were added with 1.
TEST(PreprocessProfile, CallomereLoadsSingleUnitBoxesFirst) {
    PrepFixture f;
    f.SetFeature(ftrCallomere);
    f.AddContainer(Container(1360, 245, 270));
    tBoxInfo& one = f.AddBox(40, 60, 30, 7);
    one.maxNumPerContainer = 1;
    one.noSequence = true;
    tBoxInfo& other = f.AddBox(40, 60, 30, 7);
    f.Process();
    // All three quantities must fall together, since remaining and rounded units are derived from
    // the quantity.
    EXPECT_EQ(one.quantity, 1);
    EXPECT_EQ(one.remaining, 1);
    EXPECT_EQ(one.roundQuantity, 1);
    // The box now has a sequence that counts, so its exemption from sequences is lifted.
    EXPECT_FALSE(one.noSequence);
    EXPECT_EQ(one.origSequence, 1);
    EXPECT_EQ(other.origSequence, 2);
    EXPECT_EQ(other.sequence, 2);
    EXPECT_TRUE(f.bdata.mixedSequences);
}

TEST(PreprocessProfile, WeakTopCarriesLessThanAQuarterOfTheAverage) {
    PrepFixture f;
    f.AddContainer(Container(1360, 245, 270));
    tBoxInfo& weak = f.AddBox(100, 100, 30, 5);
    // The limit is taken per unit of area: 100 over 100 x 100 gives 0.01. With 1 for the other box
    // the average is 0.505 and a quarter of it 0.126, so this one falls below and the other does
    // not.
    boxfix::AddConfig(weak, 100, 100, 30).maxSupportedWeight = 100;  // 0.01 per unit of area
    tBoxInfo& strong = f.AddBox(100, 100, 30, 5);
    boxfix::AddConfig(strong, 100, 100, 30).maxSupportedWeight = 10000;  // 1 per unit of area
    f.RunThrough(Step::Profile);
    EXPECT_TRUE(weak.weakTop);  // the average is 0.505
    EXPECT_FALSE(strong.weakTop);
}

TEST(PreprocessProfile, ContainerFitOfLongAndMisfittingConfigurations) {
    struct Case {
        const char* what;
        TFeature feature;
        double boxLength;
        int32_t quantity;
    };
    const std::vector<Case> cases = {
        {"longer than the truck", ftrZZZ, 120, 0},
        {"longer, may lie diagonally", ftrDiagonallyOk, 120, 5},
        {"fits", ftrZZZ, 90, 5},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        // Here ftrZZZ means no feature at all, so it is not set.
        if (k.feature != ftrZZZ) f.SetFeature(k.feature);
        f.AddContainer(Container(100, 80, 100));
        tBoxInfo& b = f.AddBox(k.boxLength, 50, 30, 5);
        f.Process();
        EXPECT_EQ(b.quantity, k.quantity) << k.what;
        // Containers are named by their index, and 0 is the one container added. Membership in the
        // set and a quantity above 0 must agree.
        EXPECT_EQ(b.containerSet->Contains(0), k.quantity > 0) << k.what;
        if (k.quantity > 0) {
            ASSERT_EQ(b.configs.size(), 1u) << k.what;  // the turned one is 50 wider than the truck
            EXPECT_EQ(b.configs[0]->orientation, 1) << k.what;
        }
    }
}

TEST(PreprocessProfile, ContainerFitTests) {
    struct Case {
        const char* what;
        std::function<void(TXMLContainer&, TXMLSettings&)> container;
        std::function<void(tBoxInfo&)> box;
        bool fits;
    };
    // These two change nothing, so each row differs from the plain one in the container or in the
    // box, not both.
    const auto none = [](TXMLContainer&, TXMLSettings&) {};
    const auto noBox = [](tBoxInfo&) {};
    // The truck holds 800000 and one unit takes 90 x 70 x 30 = 189000, more than even a tenth of
    // that. A unit weighs 10, just over the limit of 9 in the weight row.
    const std::vector<Case> cases = {
        {"plain", none, noBox, true},
        {"capped volume", [](TXMLContainer& c, TXMLSettings&) { c.volumecapperc = 0.1; }, noBox, false},
        {"weight", [](TXMLContainer& c, TXMLSettings&) { c.maxweight = 9; }, noBox, false},
        {"matching", [](TXMLContainer& c, TXMLSettings&) { c.pmatching = TByteSet{}; }, noBox, false},
        {"not available", [](TXMLContainer& c, TXMLSettings&) { c.numavailable = 0; }, noBox, false},
        {"sofa turned", none,
         [](tBoxInfo& b) {
             b.productType = ptSofa;
             // 90 across is too wide for the truck of 80, but turned it lies 90 along and 70
             // across. A sofa is tried that way; a plain box with this configuration, in the last
             // row, is not.
             boxfix::AddConfig(b, 70, 90, 30);  // wider than the truck, fits turned
         },
         true},
        {"box turned does not count", none, [](tBoxInfo& b) { boxfix::AddConfig(b, 70, 90, 30); }, false},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        TXMLContainer c = Container(100, 80, 100);
        TXMLSettings s;
        // Changes go into the records before they are handed to the fixture.
        k.container(c, s);
        f.AddContainer(c, s);
        tBoxInfo& b = f.AddBox(90, 70, 30, 5);
        k.box(b);
        f.RunThrough(Step::Fit);
        EXPECT_EQ(b.containerSet->Contains(0), k.fits) << k.what;
        // The saved copy of the set is taken after the fit, so it starts out equal to the set in
        // use.
        EXPECT_EQ(b.containerSetSaved->Contains(0), k.fits) << k.what;
        EXPECT_EQ(b.quantity, k.fits ? 5 : 0) << k.what;
    }
}

TEST(PreprocessProfile, BoxSequenceNamesTheContainerSequence) {
    for (int32_t seq : {1, 2, 3}) {
        PrepFixture f;
        f.options.boxseqiscontainerseq = true;
        // Both containers have the same size and differ in sequence alone, so size cannot explain
        // which one takes the box.
        TXMLContainer a = Container(1360, 245, 270);
        a.sequence = 1;
        TXMLContainer b = Container(1360, 245, 270);
        b.sequence = 3;
        f.AddContainer(a);
        f.AddContainer(b);
        tBoxInfo& box = f.AddBox(40, 60, 30, 5);
        box.sequence = seq;
        f.RunThrough(Step::Fit);
        // Sequence 2 names neither container, so the box loses its units. For 1 and 3 exactly one
        // container remains.
        EXPECT_EQ(box.quantity, seq == 2 ? 0 : 5) << seq;
        EXPECT_EQ(box.containerSet->Count(), seq == 2 ? 0 : 1) << seq;
    }
}

TEST(PreprocessProfile, GripperMustPickTheWidth) {
    // With these forks a box needs to be at least 140 wide.
    for (double len : {100.0, 150.0}) {
        PrepFixture f;
        TXMLGripper& g = f.options.gripper;
        g.forkWidth = 90;
        g.forkPitch = 35;
        g.forkMinPickupSideGap = 25;
        f.AddContainer(Container(1360, 245, 270));
        tBoxInfo& b = f.AddBox(len, 80, 30, 5);
        // Process would prepare and preprocess in one go. The two are called apart here, because
        // the gripper flag is set on the prepared container and must be there before the fit is
        // tested.
        f.Prepare();
        f.Container(0).gripperLoaded = true;
        ProcessBoxData(f.bdata, f.cdata);
        EXPECT_EQ(b.quantity, len > 140 ? 5 : 0) << len;
    }
}

TEST(PreprocessProfile, LocusFallsBackToThe99LongContainer) {
    for (bool has99 : {true, false}) {
        PrepFixture f;
        f.SetFeature(ftrLocus);
        // This container accepts codes 0 and 3, the second one just 4, so code 9 of the box
        // matches neither.
        TXMLContainer a = Container(120, 80, 100);
        a.pmatching.Include(3);
        f.AddContainer(a);
        TXMLContainer tote = Container(has99 ? 99 : 98, 80, 100);
        tote.pmatching = TByteSet{};
        tote.pmatching.Include(4);
        f.AddContainer(tote);
        tBoxInfo& b = f.AddBox(40, 30, 20, 5);
        b.matching = TByteSet{};
        b.matching.Include(9);  // matches nothing
        f.Process();
        if (has99) {
            EXPECT_EQ(b.quantity, 5);
            // Index 1 is the second container, the one that is 99 long.
            EXPECT_EQ(b.containerSet->GetElements(), (std::vector<int32_t>{1}));
            // The box takes over the codes of the container it falls back to, and its
            // configurations must follow, or the two would disagree about where the box may go.
            EXPECT_EQ(b.matching, tote.pmatching);
            for (const auto& c : b.configs) EXPECT_EQ(c->matching, tote.pmatching);
        } else {
            // Without a 99-long container type there is nothing to fall back to.
            EXPECT_EQ(b.quantity, 0);
            EXPECT_TRUE(b.containerSet->IsEmpty());
        }
    }
}

TEST(PreprocessProfile, PruningRemovesConfigurationsNoFittingContainerTakes) {
    for (bool hzv : {false, true}) {
        PrepFixture f;
        if (hzv) f.SetFeature(ftrHZV);
        f.AddContainer(Container(100, 80, 100));
        tBoxInfo& b = f.AddBox(90, 70, 30, 5);
        // This one fits the truck of 100 x 80 x 100 and has to survive in both runs.
        boxfix::AddConfig(b, 90, 70, 30);
        boxfix::AddConfig(b, 70, 90, 30, 2);   // too wide
        boxfix::AddConfig(b, 90, 70, 120, 1);  // too high
        f.RunThrough(Step::Fit);
        // Widths are enough to tell what was left: 90 is the too wide configuration, and a second
        // 70 would be the too high one.
        std::vector<double> widths;
        for (const auto& c : b.configs) widths.push_back(c->width);
        // The floor test prunes only without the pallet-layer customer rule; the height always.
        EXPECT_EQ(widths, hzv ? (std::vector<double>{70, 90}) : (std::vector<double>{70})) << hzv;
    }
}

TEST(PreprocessProfile, StackIsCappedByTheWeightItsLowestUnitCarries) {
    struct Case {
        double supported;
        double unitWeight;
        int32_t maxStack;
    };
    const std::vector<Case> cases = {
        {50, 20, 3},               // 50 / 20 = 2 units above the lowest
        {50, 10, 5},               // 6 would be no cap
        {kUnlimitedValue, 20, 5},  // no limit
        {50, 0, 5},                // a product sent without weight puts nothing on the lowest
    };
    // The cap is the number of units the lowest one carries plus itself: 50 / 20 gives 2, so 3 may
    // stack. With weight 10 this would be 5 + 1 = 6, above the given 5, which stays. A weight of 0
    // must not be divided by.
    for (const Case& k : cases) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        tBoxInfo& b = f.AddBox(40, 60, 30, 5);
        b.weight = k.unitWeight;
        tConfigInfo& c = boxfix::AddConfig(b, 40, 60, 30);
        c.maxSupportedWeight = k.supported;
        c.maxStack = 5;
        f.RunThrough(Step::Fit);
        EXPECT_EQ(c.maxStack, k.maxStack) << k.supported << " " << k.unitWeight;
    }
}

TEST(PreprocessProfile, DensityOfTheDensestConfigurationSkipsThoseWithoutVolume) {
    PrepFixture f;
    f.AddContainer(Container(1360, 245, 270));
    // Density is weight over volume, 10 / 1000 = 0.01. The second box type has volume 0 and would
    // need a division by zero, so it is passed over.
    tBoxInfo& b = f.AddBox(10, 10, 10, 5);
    boxfix::AddConfig(b, 10, 10, 10);  // 10 on 1000
    tBoxInfo& flat = f.AddBox(0, 0, 0, 5);
    boxfix::AddConfig(flat, 0, 0, 0);  // a product sent without size
    f.RunThrough(Step::Fit);
    EXPECT_DOUBLE_EQ(f.state.largestDensity, 0.01);

    PrepFixture only;
    only.AddContainer(Container(1360, 245, 270));
    // With no configuration that has a volume, the density rests at a small positive value.
    // Running through to the last step shows that the steps after the fit cope with a box without
    // size.
    boxfix::AddConfig(only.AddBox(0, 0, 0, 5), 0, 0, 0);
    only.RunThrough(Step::StackCodes);
    EXPECT_DOUBLE_EQ(only.state.largestDensity, 1e-6);
    EXPECT_FALSE(only.bdata.heavyStackRisk);
}

TEST(PreprocessProfile, StackCodesOnConfigurations) {
    PrepFixture f;
    f.AddContainer(Container(1360, 245, 270));
    // Once a rule table exists, codes may stand on each other as the table says. The single rule
    // put here links 1 and 3, so nothing allows 1 on 1.
    f.bdata.InitStacks(3);
    f.bdata.PutStackRule(1, 3, "one on three");
    tBoxInfo& b = f.AddBox(40, 60, 30, 5);
    b.stackCode = 3;
    // The configuration's pre-built stack of 4 comes from this bundle quantity.
    b.bundleQuantity = 4;
    tConfigInfo& own = boxfix::AddConfig(b, 40, 60, 30);
    own.stackCode = 0;  // takes the box's code
    tBoxInfo& c = f.AddBox(40, 60, 30, 5);
    tConfigInfo& bundle = boxfix::AddConfig(c, 40, 60, 30);
    bundle.weight = 40;
    bundle.stackCode = 1;
    bundle.stackQty = 4;  // code 1 may not stand on code 1: no pre-built stacks
    f.RunThrough(Step::Fit);
    EXPECT_EQ(own.stackCode, 3);
    // Its pre-built stacks were tested with the code it had before it took the box's.
    EXPECT_EQ(own.stackQty, 4);
    // A stack of 1 means single units: the box can still be loaded, just not in bundles.
    EXPECT_EQ(bundle.stackQty, 1);
}

TEST(PreprocessProfile, TotalsAndAverages) {
    PrepFixture f;
    // At 80 high the truck shuts out the box type of height 100, so the test can tell values taken
    // over all requested boxes from those taken over loadable ones.
    f.AddContainer(Container(1360, 245, 80));
    tBoxInfo& a = f.AddBox(40, 60, 30, 5);
    a.cost = 2;
    a.qValue = 3;
    tBoxInfo& tall = f.AddBox(100, 100, 100, 3);  // higher than the truck
    tall.weight = 12;
    f.Process();
    EXPECT_EQ(tall.quantity, 0);
    EXPECT_EQ(
        DumpRun(f.bdata),
        "run: boxTypes 2 requested 8 units 5 volume 360000 avgUnitVolume 72000 avgUnitWeight 10 sequences 1 "
        "batches 1 combiCodes 0 highestComponent -1 pickZones 0\n"
        "  dims: length 40..60 height 30..30 footprintSide 40\n"
        "  flags keepBoxHeight\n"
        "  batch sequence 1 group 0 quantity 5 volume 360000\n"
        "  group 0 sequence 1 quantity 0 footprint 0 flags -\n");
    const tBData& d = f.bdata;
    // Totals multiply by the units that can be loaded: cost 2 x 5 = 10 and value 3 x 5 = 15. The
    // three tall units add nothing.
    EXPECT_DOUBLE_EQ(d.totalCost, 10);
    EXPECT_DOUBLE_EQ(d.totalValue, 15);
    EXPECT_DOUBLE_EQ(d.volumeSum, 360000);
    EXPECT_EQ(d.totalQuantity, 5);
    // The average of 30 and 100: the box that fits nowhere still counts here. So it does in the
    // largest unit weight, which is its 12.
    EXPECT_DOUBLE_EQ(d.avgBaseHeight, 65);
    EXPECT_DOUBLE_EQ(d.avgUnitFootprint, 2400);
    // Five units of 40 x 60 = 2400 each.
    EXPECT_DOUBLE_EQ(d.loadableFootprint, 12000);
    EXPECT_DOUBLE_EQ(d.maxUnitWeight, 12);
    // Box dimensions come from the loadable box type alone. With the tall one included the largest
    // would be 100, not 60.
    EXPECT_DOUBLE_EQ(d.largestBoxDim, 60);
    EXPECT_DOUBLE_EQ(d.largestMinBoxDim, 30);
    EXPECT_DOUBLE_EQ(d.smallestMinBoxDim, 30);
    EXPECT_DOUBLE_EQ(d.minFootprintSide, 40);
    EXPECT_DOUBLE_EQ(d.minLengthAtPrep, 40);
    EXPECT_DOUBLE_EQ(d.minHeightAtPrep, 30);
    EXPECT_EQ(a.remaining, 5);
    EXPECT_EQ(a.roundQuantity, 5);
    EXPECT_EQ(a.priorityLevel, -1);
}

TEST(PreprocessProfile, SinglePlainBoxType) {
    struct Case {
        const char* what;
        std::function<void(PrepFixture&)> setUp;
        bool single;
    };
    // Each row after the first breaks one condition, and a single one is enough to lose the status
    // of a plain single box type.
    const std::vector<Case> cases = {
        {"plain", [](PrepFixture&) {}, true},
        {"second box type", [](PrepFixture& f) { f.AddBox(40, 60, 30, 5); }, false},
        {"roll",
         [](PrepFixture& f) {
             // A roll needs equal length and width for its round base, so the dimensions change in
             // the box and in its base configuration alike.
             tBoxInfo& r = f.Box(0);
             r.productType = ptRoll;
             r.SetDims(40, 40, 30);
             r.baseConfig.SetDims(40, 40, 30);
         },
         false},
        {"nesting", [](PrepFixture& f) { f.Box(0).hasStackHeight = true; }, false},
        {"bottom only", [](PrepFixture& f) { f.Box(0).bottomOnly = true; }, false},
        {"two heights", [](PrepFixture& f) { f.Box(0).sideUpOk = true; }, false},
        {"weight limit", [](PrepFixture& f) { f.Box(0).maxSupportedWeight = 500; }, false},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        // The master id links box types, which has no meaning with one box type. It is set to 7 so
        // that the reset to -1 shows, and the reset happens whether or not that box type is plain.
        f.AddBox(40, 60, 30, 5).masterId = 7;
        k.setUp(f);
        f.RunThrough(Step::Fit);
        EXPECT_EQ(f.bdata.singlePlainBoxType, k.single) << k.what;
        if (f.bdata.boxes.size() == 1) {
            EXPECT_EQ(f.Box(0).masterId, -1) << k.what;
        }
    }
}

TEST(PreprocessProfile, LyingRollsThatCannotTakeAPyramidAreBottomOnly) {
    struct Case {
        double containerHeight;
        int containers;
        uint8_t lying;
    };
    // Three rolls of diameter 100 in a pyramid need 186.6.
    for (const Case& k : {Case{180, 1, kBottomOnlyBit}, Case{190, 1, 0}, Case{180, 2, 0}}) {
        PrepFixture f;
        for (int i = 0; i < k.containers; ++i) f.AddContainer(Container(1360, 245, k.containerHeight));
        tBoxInfo& r = f.AddBox(100, 100, 50, 4, ptRoll);
        // Side up allows the roll to lie, which gives three configurations, one for each direction
        // of its axis.
        r.sideUpOk = true;
        f.RunThrough(Step::Fit);
        ASSERT_EQ(r.configs.size(), 3u);
        for (const auto& c : r.configs) {
            // The standing configuration stacks without a pyramid and stays unmarked in every
            // case.
            EXPECT_EQ(c->bottomTopOnly, c->rollAxis == diBottomTop ? 0 : k.lying)
                << k.containerHeight << " axis " << int(c->rollAxis);
        }
        EXPECT_FALSE(f.bdata.allStandingRolls);
    }
}

TEST(PreprocessProfile, MixedSequences) {
    struct Case {
        std::vector<int32_t> sequences;
        bool withinGroups;
        bool mixed;
    };
    // Sequences are mixed when the numbers differ and apply to the whole load. Used within groups
    // they do not count as mixed, and two box types with the same 3 do not either.
    for (const Case& k : {Case{{1, 2}, false, true}, Case{{1, 2}, true, false}, Case{{3, 3}, false, false}}) {
        PrepFixture f;
        f.options.usesequencewithingroups = k.withinGroups;
        f.AddContainer(Container(1360, 245, 270));
        for (int32_t s : k.sequences) f.AddBox(40, 60, 30, 5).sequence = s;
        f.RunThrough(Step::Fit);
        EXPECT_EQ(f.bdata.mixedSequences, k.mixed);
    }
}

TEST(PreprocessProfile, NearlyWeightlessLimitsBecomeTopOnly) {
    struct Case {
        uint8_t before;
        uint8_t after;
    };
    // The value is a set of bits: the top-only bit 1 is added and the rest stays, so 2 becomes 3
    // and a value that already has the bit does not change.
    for (const Case& k : {Case{0, 1}, Case{1, 1}, Case{2, 3}, Case{3, 3}}) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        tConfigInfo& c = boxfix::AddConfig(f.AddBox(40, 60, 30, 5), 40, 60, 30);
        // So small a limit means that nothing may stand on the box.
        c.maxSupportedWeight = 0.0005;
        c.bottomTopOnly = k.before;
        f.RunThrough(Step::WeightLimits);
        EXPECT_EQ(c.bottomTopOnly, k.after) << int(k.before);
        // The top-only mark now expresses the rule, so the weight limit is lifted and later steps
        // need not check both.
        EXPECT_DOUBLE_EQ(c.maxSupportedWeight, kUnlimitedValue);
    }
}

TEST(PreprocessProfile, SupportedWeightLimitsStayOnlyWhereTheyCanBind) {
    struct Case {
        int32_t units;
        double limit;
        bool kept;
    };
    // Units of 10 on 1000 of volume: a column of them up to the roof puts 260 on the lowest.
    const std::vector<Case> cases = {
        {200, 100, true},
        {201, 100, true},      // a large job keeps them: its plan may not break them either
        {250000, 100, true},
        {200, 300, false},  // the column cannot reach 300
        {5, 100, false},    // 50 units of weight in all cannot reach 100
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        tConfigInfo& c = boxfix::AddConfig(f.AddBox(10, 10, 10, k.units), 10, 10, 10);
        c.maxSupportedWeight = k.limit;
        f.RunThrough(Step::WeightLimits);
        EXPECT_DOUBLE_EQ(c.maxSupportedWeight, k.kept ? k.limit : kUnlimitedValue)
            << k.units << " " << k.limit;
        // The risk flag follows the limits: once the last limit that can bind is gone, it is off.
        EXPECT_EQ(f.bdata.heavyStackRisk, k.kept) << k.units << " " << k.limit;
    }
}

TEST(PreprocessProfile, ContainerSettingsTheBoxesMakePointless) {
    PrepFixture f;
    TXMLSettings s;
    // All of these options start switched on, so that a false afterwards proves that the step
    // cleared them.
    s.loadproducttogether = true;
    s.keepitemsinonecontainer = true;
    f.options.treatgroupsassets = true;
    f.AddContainer(Container(1360, 245, 270), s);
    // A load space of its own gives the container a zone, which is what later rules out groups as
    // sets.
    f.PutLoadSpace(0, fixture::MakeZone(T3DCoord{0, 0, 0}, 600, 245, 270, 1));
    tBoxInfo& b = f.AddBox(40, 60, 30, 5);
    b.bottomOnly = true;
    // With a maximum stack of 1 for the one box type, no container or zone can need a higher
    // stack.
    b.maxStack = 1;
    f.RunThrough(Step::Settings);
    const TContainerInfo& k = f.Container(0);
    EXPECT_EQ(k.settings.overallmaxstack, 1);  // nothing stacks
    ASSERT_EQ(k.zones.size(), 1u);
    // The zone carries its own limit and must be lowered with that of the container.
    EXPECT_EQ(k.zones[0].maxStack, 1);
    EXPECT_FALSE(k.settings.loadproducttogether);  // one box type
    EXPECT_FALSE(k.settings.keepitemsinonecontainer);
    EXPECT_FALSE(f.options.treatgroupsassets);  // the container has zones
}

TEST(PreprocessProfile, QuartersNeedsAndPalletLayerOptions) {
    struct Case {
        const char* what;
        bool layersFirst;
        bool sameFootprint;
        bool marnovi;
        double need;
        bool spread;
        bool quarters;
    };
    // The columns are: layers first, same footprint only, the second feature, the zone length
    // needed, whether blocks may be spread and layers flipped, and whether quarters stay on.
    const std::vector<Case> cases = {
        {"layers first", true, false, false, 70, true, true},
        {"same footprint only", false, true, false, 0, false, true},
        {"plain", false, false, false, 0, true, true},
        {"small load", false, false, true, 0, true, false},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        if (k.layersFirst) f.SetPalletMode(pmLayersFirst);
        f.SetFeature(ftrQuarters);
        if (k.marnovi) f.SetFeature(ftrMarnovi);
        TXMLContainer c = Container(120, 80, 200, fixture::kPallet);
        // The pallet options start switched on; a box type that supports just its own footprint
        // switches off spreading and flipping.
        c.pallet.loadinlayers = true;
        c.pallet.spreadblocks = true;
        c.pallet.fliplayers = true;
        f.AddContainer(c);
        tBoxInfo& b = f.AddBox(70, 30, 20, 5);
        b.supportsSameFootprintOnly = k.sameFootprint;
        // Taken out of the feature set again where layers do not come first. The quarters option
        // checked below stays on even so, except in the small load row.
        if (!k.layersFirst) f.options.featureset.Exclude(ftrQuarters);
        f.RunThrough(Step::Settings);
        const TContainerInfo& p = f.Container(0);
        if (k.layersFirst) {
            // The 70 equals the length of the box. The need is looked at in this row alone; the 0
            // in the other rows is not compared.
            EXPECT_DOUBLE_EQ(f.bdata.zoneLengthNeed, k.need) << k.what;
        }
        EXPECT_EQ(p.pallet.spreadblocks, k.spread) << k.what;
        EXPECT_EQ(p.pallet.fliplayers, k.spread) << k.what;
        EXPECT_EQ(f.options.isQuarters, k.quarters) << k.what;
    }
}

TEST(PreprocessProfile, RollsAmongTheBoxes) {
    struct Case {
        std::vector<TProdType> types;
        bool only, mixed, has;
    };
    // The flags read: nothing but rolls, rolls together with other types, and any rolls at all.
    const std::vector<Case> cases = {
        {{ptRoll, ptRoll}, true, false, true},
        {{ptRoll, ptBox}, false, true, true},
        {{ptBox, ptPallet}, false, false, false},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        for (TProdType t : k.types) f.AddBox(50, 50, 80, 5, t);
        // In the last row this is the one roll, so a flag that counted it would come out true
        // there. In the second row it makes no difference.
        f.AddBox(50, 50, 800, 5, ptRoll);  // fits no container: does not count
        f.Process();
        EXPECT_EQ(f.bdata.onlyRolls, k.only);
        EXPECT_EQ(f.bdata.rollsMixed, k.mixed);
        EXPECT_EQ(f.bdata.hasRolls, k.has);
    }
}

// The preprocessing polls the job's stop inside its steps whose work grows with the square of the
// box types: a stop flag already set or a deadline already over ends it (false, the model half
// made); a poll armed that never fires prepares the very model of a run without one.
TEST(PreprocessProfile, AStopEndsThePreprocessingAndNoStopChangesNothing) {
    // Builds a fresh model on every call, so that two runs differ in the stop poll alone. The
    // result of the preprocessing goes out through done, and the returned dump lets whole models
    // be compared as text.
    const auto prepare = [](TStopPoll* stop, bool& done) {
        PrepFixture f;
        f.SetFeature(ftrDRoK);  // stacking levels become sequences: the level loop runs too
        f.AddContainer(Container(1360, 245, 270));
        // Twelve box types with lengths from 30 to 85 and four different heights give the steps
        // that compare box types in pairs enough work to poll in.
        for (int i = 0; i < 12; ++i) f.AddBox(30 + 5 * i, 40, 20 + 3 * (i % 4), 5).stackIndex = -1;
        f.Prepare();
        done = ProcessBoxData(f.bdata, f.cdata, stop);
        return DumpPreparedModel(f.cdata, f.bdata);
    };
    bool done = false;
    const std::string plain = prepare(nullptr, done);
    // The comparison below rests on this run being complete, so the test ends here if it is not.
    ASSERT_TRUE(done);
    std::atomic<bool> quit{false};
    TStopPoll never(&quit, TStopPoll::kNoDeadline, 1);
    // Equal dumps show that polling itself leaves no trace in the model.
    EXPECT_EQ(prepare(&never, done), plain);
    EXPECT_TRUE(done);

    struct Case {
        bool quitSet;
        int64_t deadlineMs;
    };
    // The first case sets the stop flag before the run. The second leaves it clear and gives a
    // deadline of 0, which is over before the work begins.
    for (const Case c : {Case{true, TStopPoll::kNoDeadline}, Case{false, 0}}) {
        std::atomic<bool> flag{c.quitSet};
        TStopPoll stop(&flag, c.deadlineMs, 1);
        // The returned dump is dropped, since it describes a model that was left half made.
        prepare(&stop, done);
        EXPECT_FALSE(done) << c.quitSet;
        // The poll remembers which of the two ended the run, so a caller can tell a deadline from
        // a requested stop.
        EXPECT_EQ(stop.TimedOut(), !c.quitSet);
    }
}

}  // namespace
}  // namespace trv
