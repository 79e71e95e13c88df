// Container adaptation after box preprocessing.
#include <gtest/gtest.h>

#include <vector>

#include "preprocess_fixture.hpp"

namespace trv {
namespace {

using prepfix::Container;
using prepfix::PrepFixture;

// Switches on spreading and flipping together with loading in layers, so that a test can see
// whether the adaptation turns the first two off again.
TXMLContainer LayerPallet(double l = 120, double w = 80) {
    TXMLContainer c = Container(l, w, 200, fixture::kPallet);
    c.pallet.loadinlayers = true;
    c.pallet.spreadblocks = true;
    c.pallet.fliplayers = true;
    return c;
}

TEST(AdaptContainers, SpreadAndFlippedLayersOffForOneTaperedOrSameFootprintBoxType) {
    struct Case {
        const char* what;
        // Counts box types, not units: each one is added with a quantity of 5. That is why "one
        // tapered" loses the layer options although five pieces are loaded, and a second tapered
        // type keeps them.
        int boxes;
        uint8_t top;
        bool sameFootprint;
        bool kept;
    };
    const std::vector<Case> cases = {
        {"one tapered", 1, ttTapered, false, false},
        {"two tapered", 2, ttTapered, false, true},
        {"one full", 1, ttFull, false, true},
        {"one supporting its own footprint only", 1, ttFull, true, false},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.AddContainer(LayerPallet());
        for (int i = 0; i < k.boxes; ++i) {
            tBoxInfo& b = f.AddBox(40, 30, 20, 5);
            b.topType = k.top;
            b.supportsSameFootprintOnly = k.sameFootprint;
        }
        f.ProcessAndAdapt();
        // Both options are expected to share one fate in each case, and the case text names the
        // failing row.
        EXPECT_EQ(f.Container(0).pallet.spreadblocks, k.kept) << k.what;
        EXPECT_EQ(f.Container(0).pallet.fliplayers, k.kept) << k.what;
    }
}

TEST(AdaptContainers, KeepTogetherRulesAreOffForSingleUnits) {
    struct Case {
        std::vector<int32_t> quantities;
        bool kept;
    };
    // The rules survive only in the middle case, with two box types of which one has more than one
    // unit. A single box type switches them off even with 5 units, so the quantity alone does not
    // decide.
    for (const Case& k : {Case{{1, 1}, false}, Case{{1, 2}, true}, Case{{5}, false}}) {
        PrepFixture f;
        TXMLSettings s;
        s.loadproductsconsecutively = true;  // forces loadproducttogether
        s.neversplitboxes = true;
        f.AddContainer(Container(1360, 245, 270), s);
        // A second container with the same settings checks that the adaptation reaches every
        // container, not just the first.
        f.AddContainer(Container(1360, 245, 270), s);
        for (int32_t q : k.quantities) f.AddBox(40, 60, 30, q);
        f.ProcessAndAdapt();
        for (const TContainerInfo& c : f.cdata.containers) {
            // This setting was never set directly; it is on in the kept case only because loading
            // products consecutively forces it.
            EXPECT_EQ(c.settings.loadproducttogether, k.kept);
            EXPECT_EQ(c.settings.loadproductsconsecutively, k.kept);
            EXPECT_EQ(c.settings.neversplitboxes, k.kept);
            // The container set keeps items in one container wherever boxes are never split.
            EXPECT_EQ(c.settings.keepitemsinonecontainer, k.kept);
        }
    }
}

TEST(AdaptContainers, SeparatorsOnlyBetweenSequencesThatMayMix) {
    struct Case {
        std::vector<int32_t> sequences;
        bool mixOk;
        bool kept;
    };
    const std::vector<Case> cases = {
        {{1, 1}, true, false},  // all one sequence
        {{1, 2}, true, true},
        {{1, 2}, false, false},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        // Two different sequences are not enough: the last case has 1 and 2 but forbids mixing,
        // and its separators go.
        f.options.sequencemixok = k.mixOk;
        TXMLSettings s;
        s.seqseparatorthickness = 5;
        f.AddContainer(Container(1360, 245, 270), s);
        for (int32_t seq : k.sequences) f.AddBox(40, 60, 30, 5).sequence = seq;
        f.ProcessAndAdapt();
        // An unusable separator must lose its thickness as well as its flag, so 5 becomes 0 and no
        // room is reserved for it.
        EXPECT_DOUBLE_EQ(f.Container(0).settings.seqseparatorthickness, k.kept ? 5 : 0);
        EXPECT_EQ(f.Container(0).separatorsUsable, k.kept);
    }
}

TEST(AdaptContainers, StackingPointsMoveTheWeightLimitIntoTheValueLimit) {
    PrepFixture f;
    f.SetFeature(ftrQuorel);  // the mode's feature keeps the weights as they are
    TXMLContainer c = Container(1360, 245, 270);
    c.maxweight = 24000;
    f.AddContainer(c);
    f.AddBox(40, 60, 30, 5);
    // Processing and adapting are run apart so that the flag below can be set between them.
    f.Process();
    // Set by hand because this job would not raise it: five units of 40 x 60 cover 12000 of a
    // 333200 floor, far from the half that the mode asks for.
    f.bdata.unstackableFloorHeavy = true;
    AdaptContainers(f.bdata, f.cdata);
    EXPECT_DOUBLE_EQ(f.Container(0).valueMax, 24000);
    EXPECT_DOUBLE_EQ(f.Container(0).weightCapacity, 927);
    // The saved capacity has to move together with the live one, or the two would disagree about
    // the limit.
    EXPECT_DOUBLE_EQ(f.Container(0).savedWeightCapacity, 927);
}

// The two containers want different stacking rules, but the flags belong to the whole run, so one
// container's setting must not cancel what the other still needs.
TEST(AdaptContainers, ContainerStackingSettingsDecideTheRunFlags) {
    PrepFixture f;
    TXMLSettings straight;
    straight.straightstackonly = true;
    TXMLSettings sameCode;
    sameCode.stacksamecodeonly = true;
    f.AddContainer(Container(1360, 245, 270), straight);
    f.AddContainer(Container(1360, 245, 270), sameCode);
    f.bdata.InitStacks(2);
    f.bdata.PutStackRule(1, 1, "one on one");
    f.AddBox(40, 60, 30, 5).stackCode = 1;
    f.AddBox(40, 60, 30, 5).stackCode = 2;
    f.Process();
    // These two checks fix the state before the adaptation, so the footprint flag seen afterwards
    // can only come from AdaptContainers.
    ASSERT_TRUE(f.bdata.stackCodesUsed);
    ASSERT_FALSE(f.bdata.footprintRulesUsed);
    AdaptContainers(f.bdata, f.cdata);
    EXPECT_TRUE(f.bdata.footprintRulesUsed);
    // The codes stay for the container without the same-code rule; the other's search applies it.
    EXPECT_TRUE(f.bdata.stackCodesUsed);
}

// A pallet under the HZV rule grows to a predefined layer of 124 x 82 (two part spaces of 62 x 82)
// whose box has q units left.
struct Grown {
    // Plain copies of the pallet's measures, because the fixture that owns the pallet is gone once
    // GrowPallet returns.
    double length, width, cappedVolume, lengthOverhang, widthOverhang;
};

Grown GrowPallet(double palletLength, int32_t q, int32_t givenUnits, uint8_t mirroring = 0,
                 double layerWidth = 82) {
    PrepFixture f;
    f.SetFeature(ftrHZV);
    f.AddContainer(Container(palletLength, 80, 200, fixture::kPallet));
    tBoxInfo& b = f.AddBox(20, 20, 10, q);
    boxfix::AddConfig(b, 20, 20, 10);
    // The 1 x 1 size is deliberately wrong. A predefined layer is measured by its part spaces, so
    // the 124 must come from two spaces of 62 side by side.
    tConfigInfo& layer = boxfix::AddConfig(b, 1, 1, 10, 1, 1);
    layer.isPredefinedLayer = true;
    layer.givenUnits = givenUnits;
    layer.mirroring = mirroring;
    layer.partSpaces.emplace_back(62, layerWidth, 10, T3DCoord{0, 0, 0});
    layer.partSpaces.emplace_back(62, layerWidth, 10, T3DCoord{62, 0, 0});
    f.ProcessAndAdapt();
    const TContainerInfo& p = f.Container(0);
    EXPECT_DOUBLE_EQ(p.cappedVolumeIfFinal, p.cappedVolume);
    // The saved measures must grow along with the current ones, which is checked here for every
    // caller.
    EXPECT_DOUBLE_EQ(p.savedLength, p.length);
    EXPECT_DOUBLE_EQ(p.savedWidth, p.width);
    return {p.length, p.width, p.cappedVolume, p.pallet.maxlengthoverhang, p.pallet.maxwidthoverhang};
}

TEST(AdaptContainers, HzvPalletGrowsToItsLargestPredefinedLayer) {
    const Grown g = GrowPallet(120, 5, 10);
    EXPECT_DOUBLE_EQ(g.length, 124);
    EXPECT_DOUBLE_EQ(g.width, 82);
    // The growth is split over both sides: (124 - 120) / 2 = 2 along the length and (82 - 80) / 2
    // = 1 across.
    EXPECT_DOUBLE_EQ(g.lengthOverhang, 2);
    EXPECT_DOUBLE_EQ(g.widthOverhang, 1);
    // The volume scales with the footprint: 1920000 x 124/120 x 82/80 = 2033600, which equals 124
    // x 82 x 200.
    EXPECT_DOUBLE_EQ(g.cappedVolume, 120 * 80 * 200 * (124.0 / 120) * (82.0 / 80));

    // The layer is now 124 x 130 and counts in both positions, so each side of the pallet takes
    // the larger value, 130.
    const Grown turned = GrowPallet(120, 5, 10, 4, 130);  // may be turned: 124 also across
    EXPECT_DOUBLE_EQ(turned.length, 130);
    EXPECT_DOUBLE_EQ(turned.width, 130);
}

TEST(AdaptContainers, HzvLayerQualifiesByTheUnitsLeft) {
    struct Case {
        // The width stays 80, so a length of 40 is the boundary between the two quantity tests.
        double palletLength;
        int32_t q;
        bool grows;
    };
    const std::vector<Case> cases = {
        {120, 4, false},                  // half of 10 units needed on a pallet longer than half its width
        {120, 5, true},  {30, 9, false},  // all 10 needed on one shorter than half its width
        {30, 10, true},  {40, 1, true},   // exactly half its width long: no quantity test
    };
    for (const Case& k : cases) {
        const Grown g = GrowPallet(k.palletLength, k.q, 10);
        EXPECT_EQ(g.length, k.grows ? 124 : k.palletLength) << k.palletLength << " " << k.q;
        EXPECT_EQ(g.width, k.grows ? 82 : 80) << k.palletLength << " " << k.q;
    }
}

// The layer is again 124 x 82 on a 120 x 80 pallet, but the feature is not set, so the length must
// stay at 120.
TEST(AdaptContainers, PalletsStayWithoutTheHzvRule) {
    PrepFixture f;
    f.AddContainer(Container(120, 80, 200, fixture::kPallet));
    tBoxInfo& b = f.AddBox(31, 20, 10, 10);
    boxfix::AddConfig(b, 31, 20, 10);
    tConfigInfo& layer = boxfix::AddConfig(b, 124, 82, 10, 1, 1);
    layer.isPredefinedLayer = true;
    layer.partSpaces.emplace_back(124, 82, 10, T3DCoord{0, 0, 0});
    f.ProcessAndAdapt();
    EXPECT_DOUBLE_EQ(f.Container(0).length, 120);
}

}  // namespace
}  // namespace trv
