/*
 * Checks what a box's configurations report about themselves: placed sizes, the shape and support
 * of their top, what they can carry, how they rank and compare, and how often they fit a space.
 * Most tests build a box, set its top or stacking fields and add configurations to it; a
 * configuration reads those fields through its box, so a later change to the box shows in it.
 * Configurations built with a null box cover checks that need no box data. Table tests rebuild or
 * copy whatever a case modifies, so no case affects the next.
 */
#include <gtest/gtest.h>

#include <climits>

#include "box_fixture.hpp"
#include "foundation/sort.hpp"
#include "packing/config_info.hpp"
#include "packing/container_info.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;
using boxfix::MakeBox;

// Codes 1 to 6 are the six ways to permute the three sizes. Code 3 puts the given height 30 along
// the length, so the roll axis becomes 0. Codes outside that range, here 0 and 9, keep the given
// sizes and report kNotRound.
TEST(ConfigOrientation, PlacedDimensionsAndRollAxisPerCode) {
    struct Case {
        int32_t code;
        double l, w, h;
        uint8_t rollAxis;
    };
    // Given L = 10, W = 20, H = 30; a roll's axis is its given height.
    const Case cases[] = {
        {1, 10, 20, 30, 2}, {2, 20, 10, 30, 2}, {3, 30, 20, 10, 0}, {4, 20, 30, 10, 1},
        {5, 10, 30, 20, 1}, {6, 30, 10, 20, 0}, {0, 10, 20, 30, kNotRound}, {9, 10, 20, 30, kNotRound},
    };
    for (const Case& c : cases) {
        // The three sizes all differ, so swapping any two of them in the result fails at least two
        // of the checks below.
        const TPlacedDims d = PlacedDims(c.code, 10, 20, 30);
        EXPECT_EQ(d.length, c.l) << "code " << c.code;
        EXPECT_EQ(d.width, c.w) << "code " << c.code;
        EXPECT_EQ(d.height, c.h) << "code " << c.code;
        EXPECT_EQ(RollAxisForCode(c.code), c.rollAxis) << "code " << c.code;
    }
}

TEST(ConfigOrientation, CreationDefaults) {
    // A null box is accepted here: the sizes, the volume 2 * 3 * 4 = 24 and the defaults below do
    // not depend on one.
    tConfigInfo c(nullptr, 2, 3, 4, true);
    EXPECT_TRUE(c.fromConfig);
    EXPECT_EQ(c.volume, 24);
    EXPECT_EQ(c.effVolume, 24);
    EXPECT_EQ(c.origLength, 2);
    EXPECT_EQ(c.origHeight, 4);
    EXPECT_EQ(c.cfIndex, -1);
    // -1 means no stack code. Zero is a real code, as the "no code on a coded lower" case of
    // CanCarry shows.
    EXPECT_EQ(c.stackCode, -1);
    EXPECT_EQ(c.stackId, -1);
    EXPECT_EQ(c.rollAxis, kNotRound);
    EXPECT_EQ(c.rowLengthLimit, kUnlimitedValue);
    EXPECT_DOUBLE_EQ(c.minSupportFactor, 0.01);
    EXPECT_TRUE(c.matching.IsEmpty());
}

TEST(ConfigPredicates, SupportedWeightLimitAndStackCode) {
    tConfigInfo c(nullptr, 1, 1, 1, false);
    // This value stands for "no limit", so the predicate must answer false; the smaller 99999
    // below is an ordinary limit.
    c.maxSupportedWeight = 9999999.0;
    EXPECT_FALSE(c.HasMaxSupportedWeight());
    c.maxSupportedWeight = 99999;
    EXPECT_TRUE(c.HasMaxSupportedWeight());
    c.stackCode = 3;
    EXPECT_TRUE(c.HasStackCode());
    c.stackQty = 2;  // a pre-built stack does not count as carrying the code
    EXPECT_FALSE(c.HasStackCode());
}

// The top type belongs to the box, but each configuration reports it as it appears in its own
// placement. Turning the box by code 2 makes length bars run across, so they are reported as width
// bars.
TEST(ConfigTopShape, TopTypeShowsOnlyOnUprightSingleUnits) {
    auto box = MakeBox(100, 80, 50);
    box->topType = ttLengthBars;
    box->lengthEdgeThickness = 3;
    box->widthEdgeThickness = 2;
    // The box holds its configurations through pointers, so these references stay valid while
    // further ones are added.
    tConfigInfo& up = AddConfig(*box, 100, 80, 50, 1);
    tConfigInfo& turned = AddConfig(*box, 80, 100, 50, 2);
    // Standing on its end, the box shows a side face on top, so its bars do not count: the type is
    // ttFull and the edge thickness 0.
    tConfigInfo& onEnd = AddConfig(*box, 50, 80, 100, 3);
    // Two units make the height 100. Orientation code 1 is upright, yet more than one unit is
    // enough to report a full top.
    tConfigInfo& pair = AddConfig(*box, 100, 80, 100, 1, 2);
    EXPECT_EQ(up.TopType(), ttLengthBars);
    EXPECT_EQ(turned.TopType(), ttWidthBars);
    EXPECT_EQ(onEnd.TopType(), ttFull);
    EXPECT_EQ(pair.TopType(), ttFull);
    // Bars along the length narrow the width; turned, the thicknesses swap sides.
    EXPECT_EQ(up.EdgeAcrossWidth(), 3);
    EXPECT_EQ(up.EdgeAcrossLength(), 2);
    EXPECT_EQ(turned.EdgeAcrossWidth(), 2);
    EXPECT_EQ(onEnd.EdgeAcrossWidth(), 0);
    // Only the width between the two bars counts: 80 minus 3 on either side leaves 74.
    EXPECT_EQ(up.TopSupportSize(), 80 - 2 * 3);
}

// The support size depends on which edges the top has. For the table below the results are 0 for a
// full top, 10 for tapered, 70 for perimeter, 70 for length bars, 92 for width bars and 92 + 70 =
// 162 for corners, which add both gaps instead of taking the smaller.
TEST(ConfigTopShape, TopSupportSizePerTopType) {
    struct Case {
        uint8_t topType;
        double expected;
    };
    // 100 x 80 upright, top 90 x 60 (Tapered only), bars 5 along the length, 4 across.
    const Case cases[] = {
        {ttFull, 0},
        {ttTapered, std::min(100.0 - 90, 80.0 - 60)},
        {ttPerimeter, std::min(100.0 - 2 * 4, 80.0 - 2 * 5)},
        {ttLengthBars, 80.0 - 2 * 5},
        {ttWidthBars, 100.0 - 2 * 4},
        {ttCorners, (100.0 - 2 * 4) + (80.0 - 2 * 5)},
    };
    for (const Case& c : cases) {
        auto box = MakeBox(100, 80, 50);
        box->topType = c.topType;
        // The top size is set for every type, which also shows that the types other than ttTapered
        // ignore it.
        box->topLength = 90;
        box->topWidth = 60;
        box->lengthEdgeThickness = 5;
        box->widthEdgeThickness = 4;
        tConfigInfo& cfg = AddConfig(*box, 100, 80, 50, 1);
        EXPECT_DOUBLE_EQ(cfg.TopSupportSize(), c.expected) << "top type " << int(c.topType);
    }
    auto tapered = MakeBox(100, 80, 50);
    tapered->topType = ttTapered;
    tapered->topLength = 90;
    tapered->topWidth = 60;
    tConfigInfo& t = AddConfig(*tapered, 100, 80, 50, 1);
    // The insets are per side, half of the difference: (100 - 90) / 2 = 5 and (80 - 60) / 2 = 10.
    EXPECT_DOUBLE_EQ(t.TaperInsetLength(), 5);
    EXPECT_DOUBLE_EQ(t.TaperInsetWidth(), 10);
    EXPECT_DOUBLE_EQ(t.TopArea(), 90 * 60);
}

// A perimeter top accepts an upper that bridges either direction, corners need both, and bars need
// only the direction across them. So 92 x 10 rests on a perimeter but not on corners. The
// tolerance lets 69.999995 pass for 70 and still refuses 69.99.
TEST(ConfigStacking, TopTypeAcceptsBySpans) {
    struct Case {
        uint8_t topType;
        double upperL, upperW;
        bool accepted;
    };
    // Lower 100 x 80 upright with bars of 5 (along the length) and 4 (across): spans need
    // length >= 100 - 8 = 92 and width >= 80 - 10 = 70, each within the tolerance.
    const Case cases[] = {
        {ttFull, 10, 10, true},          {ttTapered, 10, 10, true},
        {ttPerimeter, 92, 10, true},     {ttPerimeter, 10, 70, true},        {ttPerimeter, 91, 69, false},
        {ttLengthBars, 10, 70, true},    {ttLengthBars, 100, 69.99, false},  {ttWidthBars, 92, 10, true},
        {ttWidthBars, 91.9, 80, false},  {ttCorners, 92, 70, true},          {ttCorners, 92, 69, false},
        {ttCorners, 91.999995, 69.999995, true},
    };
    for (const Case& c : cases) {
        auto box = MakeBox(100, 80, 50);
        box->topType = c.topType;
        box->lengthEdgeThickness = 5;
        box->widthEdgeThickness = 4;
        tConfigInfo& lower = AddConfig(*box, 100, 80, 50, 1);
        // The upper has no box, so the answer has to come from its length and width and from the
        // lower's top.
        tConfigInfo upper(nullptr, c.upperL, c.upperW, 10, false);
        EXPECT_EQ(lower.TopTypeAccepts(upper), c.accepted)
            << "top type " << int(c.topType) << " upper " << c.upperL << " x " << c.upperW;
    }
}

// Each refused case breaks one rule and leaves the others satisfied, so a failure points to a
// single step. An equal stack id overrides both the bottom-only and the top-only bit, as the last
// row shows with id 7 on both sides.
TEST(ConfigStacking, CanCarryStepsInOrder) {
    struct Case {
        const char* what;
        int32_t upperCode, lowerCode;
        double upperStackWeight, lowerMaxSupported;
        int32_t upperStackId, lowerStackId;
        uint8_t upperBits, lowerBits;
        bool expected;
    };
    const Case cases[] = {
        {"plain", -1, -1, 10, 100, -1, -1, 0, 0, true},
        {"higher stack code on top", 3, 2, 10, 100, -1, -1, 0, 0, false},
        {"lower code on top", 2, 3, 10, 100, -1, -1, 0, 0, true},
        {"no code on a coded lower", -1, 0, 10, 100, -1, -1, 0, 0, true},
        {"too heavy", -1, -1, 100.00002, 100, -1, -1, 0, 0, false},
        {"heavy within tolerance", -1, -1, 100.000005, 100, -1, -1, 0, 0, true},
        {"bottom-only upper, other stack", -1, -1, 10, 100, 1, 2, kBottomOnlyBit, 0, false},
        {"top-only lower, other stack", -1, -1, 10, 100, 1, 2, 0, kTopOnlyBit, false},
        {"bottom-only upper, same stack", -1, -1, 10, 100, 7, 7, kBottomOnlyBit, kTopOnlyBit, true},
    };
    for (const Case& c : cases) {
        // Without a box there is no top type to refuse the upper, so the table tests only the
        // steps before that one.
        tConfigInfo lower(nullptr, 100, 80, 50, false);
        tConfigInfo upper(nullptr, 100, 80, 50, false);
        upper.stackCode = c.upperCode;
        lower.stackCode = c.lowerCode;
        // The weight compared is the upper's stackWeight, not its own weight. Against a limit of
        // 100, an excess of 0.000005 passes and one of 0.00002 does not.
        upper.stackWeight = c.upperStackWeight;
        lower.maxSupportedWeight = c.lowerMaxSupported;
        upper.stackId = c.upperStackId;
        lower.stackId = c.lowerStackId;
        upper.bottomTopOnly = c.upperBits;
        lower.bottomTopOnly = c.lowerBits;
        EXPECT_EQ(lower.CanCarry(upper), c.expected) << c.what;
    }
    // Last step: the lower's top must accept the upper.
    auto box = MakeBox(100, 80, 50);
    box->topType = ttCorners;
    // Corners of 5 on each side need spans of 100 - 10 = 90 and 80 - 10 = 70, and the 50 x 50
    // upper reaches neither.
    box->lengthEdgeThickness = box->widthEdgeThickness = 5;
    tConfigInfo& lower = AddConfig(*box, 100, 80, 50, 1);
    lower.maxSupportedWeight = 1000;
    tConfigInfo small(nullptr, 50, 50, 10, false);
    EXPECT_FALSE(lower.CanCarry(small));
}

// Both a over b and b over a can hold at once, so PreferredOver must not be handed to std::sort,
// which requires a strict weak ordering.
TEST(ConfigPreference, PreferredOverIsNotAStrictOrder) {
    // Top support sizes 100 and 98.5 lie within 2 %; Perimeter tops give those sizes.
    auto boxA = MakeBox(120, 100, 50);
    auto boxB = MakeBox(120, 98.5, 50);
    for (auto* b : {boxA.get(), boxB.get()}) {
        b->topType = ttLengthBars;
        // With bars of zero thickness the support size equals the full width, which gives exactly
        // 100 and 98.5.
        b->lengthEdgeThickness = 0;
    }
    tConfigInfo& a = AddConfig(*boxA, 120, 100, 50, 1);
    tConfigInfo& b = AddConfig(*boxB, 120, 98.5, 50, 1);
    ASSERT_DOUBLE_EQ(a.TopSupportSize(), 100);
    ASSERT_DOUBLE_EQ(b.TopSupportSize(), 98.5);

    a.maxSupportedWeight = 500;
    // 496 lies above 495, which is 99 % of 500, so the weight of 20 against 10 can still decide
    // for b. The 480 set further down lies below that mark.
    b.maxSupportedWeight = 496;
    a.weight = 10;
    b.weight = 20;
    EXPECT_TRUE(a.PreferredOver(b));  // carries clearly more
    EXPECT_TRUE(b.PreferredOver(a));  // within 1 %: the heavier one wins
    b.maxSupportedWeight = 480;
    EXPECT_FALSE(b.PreferredOver(a));  // carries clearly less, heavier or not

    // Outside 2 % the support size alone decides.
    tConfigInfo& c = AddConfig(*boxA, 120, 90, 50, 1);
    // The support size 90 is 10 % below 100, so even this far higher supported weight cannot make
    // c win.
    c.maxSupportedWeight = 99999;
    EXPECT_TRUE(a.PreferredOver(c));
    EXPECT_FALSE(c.PreferredOver(a));

    // The safe sort takes such a comparison and gives the same order every time.
    std::vector<const tConfigInfo*> order1 = {&c, &b, &a};
    // Both lists start in the same sequence, so the comparison checks that sorting is repeatable,
    // not which order is right.
    std::vector<const tConfigInfo*> order2 = order1;
    auto pref = [](const tConfigInfo* x, const tConfigInfo* y) { return x->PreferredOver(*y); };
    SafeSort(order1, pref);
    SafeSort(order2, pref);
    EXPECT_EQ(order1, order2);
}

// Each row changes one field of a copy. Lengths get a tiny absolute tolerance, weights a relative
// one of 3 %: 97.5 against 100 is the same, 96 is not. Counts, codes and matching must be equal.
TEST(ConfigEquality, SameAsComparesEveryListedField) {
    auto box = MakeBox(100, 80, 50);
    tConfigInfo& base = AddConfig(*box, 100, 80, 50);
    base.weight = 100;
    base.maxSupportedWeight = 1000;
    struct Case {
        const char* what;
        void (*change)(tConfigInfo&);
        bool same;
    };
    const Case cases[] = {
        {"identical", [](tConfigInfo&) {}, true},
        {"length within tolerance", [](tConfigInfo& c) { c.length += 0.000005; }, true},
        {"length off", [](tConfigInfo& c) { c.length += 0.001; }, false},
        {"weight within 3 %", [](tConfigInfo& c) { c.weight = 97.5; }, true},
        {"weight off by 4 %", [](tConfigInfo& c) { c.weight = 96; }, false},
        {"units", [](tConfigInfo& c) { c.units = 2; }, false},
        {"matching", [](tConfigInfo& c) { c.matching.Include(5); }, false},
        {"priority", [](tConfigInfo& c) { c.priority = 2; }, false},
        {"orientation of a box", [](tConfigInfo& c) { c.orientation = 2; }, true},
        {"supported weight within 3 %", [](tConfigInfo& c) { c.maxSupportedWeight = 975; }, true},
        {"supported weight off", [](tConfigInfo& c) { c.maxSupportedWeight = 900; }, false},
        {"stack quantity", [](tConfigInfo& c) { c.stackQty = 2; }, false},
        {"stack code", [](tConfigInfo& c) { c.stackCode = 4; }, false},
        {"bottom only", [](tConfigInfo& c) { c.bottomTopOnly = kBottomOnlyBit; }, false},
        {"max stack", [](tConfigInfo& c) { c.maxStack = 3; }, false},
        {"roll axis", [](tConfigInfo& c) { c.rollAxis = diLeftRight; }, false},
    };
    for (const Case& c : cases) {
        // Working on a copy keeps base unchanged for the next row.
        tConfigInfo other = base;
        c.change(other);
        EXPECT_EQ(base.SameAs(other), c.same) << c.what;
    }
    // Sofas and complex products also need the same orientation.
    box->productType = ptSofa;
    tConfigInfo other = base;
    // The same change counted as equal in the table above; only the product type of the shared box
    // differs now.
    other.orientation = 2;
    EXPECT_FALSE(base.SameAs(other));
}

// A roll 40 x 40 with diameter 40 has one size on every axis: lying along the length, lying across
// and standing are three configurations, and finding the equivalent of one never hands out another.
TEST(ConfigEquality, CubeRollsOfOtherAxesAreNotTheSame) {
    auto box = MakeBox(40, 40, 40);
    const uint8_t axes[] = {diBackFront, diLeftRight, diBottomTop};
    // All sizes are equal, so the roll axis is the only thing that tells the three configurations
    // apart.
    for (const uint8_t axis : axes) AddConfig(*box, 40, 40, 40).rollAxis = axis;
    for (std::size_t i = 0; i < box->configs.size(); ++i) {
        const tConfigInfo* c = box->configs[i].get();
        // If SameAs ignored the axis, the search could return an earlier configuration instead of
        // c itself.
        EXPECT_EQ(box->FindEquivalentConfig(c), c) << "axis " << int{axes[i]};
        for (std::size_t j = 0; j < box->configs.size(); ++j)
            EXPECT_EQ(c->SameAs(*box->configs[j]), i == j) << int{axes[i]} << " against " << int{axes[j]};
    }
}

// Without nesting the count is the whole number of unit heights: 160 / 50 gives 3. With nesting
// the first unit takes its full height and each further one only stackHeight: 71 leaves 21 above
// the first unit, room for 4 more, so 5. The cap maxStack applies last. The height gets no
// tolerance, so 49.999995 holds no unit of 50.
TEST(ConfigCounts, StackCount) {
    struct Case {
        const char* what;
        double unitHeight;
        double stackHeight;  // 0: no nesting
        int32_t maxStack;
        double h;
        int32_t expected;
    };
    const Case cases[] = {
        {"taller than the space", 50, 0, kUnlimitedCount, 49.9, 0},
        {"taller than the space, nesting", 50, 5, kUnlimitedCount, 49.9, 0},
        {"plain levels", 50, 0, kUnlimitedCount, 160, 3},
        {"capped", 50, 0, 2, 160, 2},
        {"height within tolerance", 50, 0, kUnlimitedCount, 49.999995, 0},
        {"nested unit in its own height", 50, 5, kUnlimitedCount, 50, 1},
        {"nested units", 50, 5, kUnlimitedCount, 71, 5},
        {"nested, capped", 50, 5, 3, 71, 3},
    };
    for (const Case& c : cases) {
        auto box = MakeBox(100, 80, c.unitHeight);
        box->hasStackHeight = c.stackHeight > 0;
        box->stackHeight = c.stackHeight > 0 ? c.stackHeight : kUnlimitedValue;
        tConfigInfo& cfg = AddConfig(*box, 100, 80, c.unitHeight);
        cfg.maxStack = c.maxStack;
        EXPECT_EQ(cfg.StackCount(c.h), c.expected) << c.what;
    }
}

TEST(ConfigCounts, CountInSpaceSaturates) {
    auto box = MakeBox(1, 1, 1);
    tConfigInfo& cfg = AddConfig(*box, 4, 4, 4);
    // Two units of 4 fit into 10 on each axis, so 2 * 2 * 2 = 8, below the requested 100. The next
    // line shows the first argument acting as the cap.
    EXPECT_EQ(cfg.CountInSpace(100, 10, 10, 10), 8);
    EXPECT_EQ(cfg.CountInSpace(1, 10, 10, 10), 1);
    tConfigInfo& tiny = AddConfig(*box, 0.001, 0.001, 0.001);
    // Ten million units per axis give a product of about 1e21, far beyond 32 bits, so the count
    // must be limited and not wrap around.
    EXPECT_EQ(tiny.CountInSpace(INT32_MAX, 10000, 10000, 10000), INT32_MAX);
    tConfigInfo& flat = AddConfig(*box, 0, 0, 0);  // no size: no crash, saturated or zero
    EXPECT_GE(flat.CountInSpace(5, 10, 10, 10), 0);
}

TEST(ConfigContainer, DoorAndSupportFactors) {
    TXMLOptInfo options;
    // The container refers to these options and does not copy them, which is why the switches set
    // further down take effect without building it again.
    TContainerInfo container(options);
    container.doorLength = 200;
    container.doorWidth = 100;
    container.doorHeight = 40;
    container.minSupportFactor = 0.5;

    auto box = MakeBox(150, 90, 60);
    box->minSupportFactor = 0.3;
    tConfigInfo& cfg = AddConfig(*box, 150, 90, 60);
    cfg.minSupportFactor = 0.7;
    EXPECT_FALSE(cfg.FitsThroughDoor(container));  // 60 high, the door 40
    // The door check reads the original sizes, so changing origHeight alone changes the answer.
    // The excess of 0.000005 is within the tolerance.
    cfg.origHeight = 40.000005;
    EXPECT_TRUE(cfg.FitsThroughDoor(container));
    cfg.origHeight = 60;
    options.isVantric = true;  // door height not checked
    EXPECT_TRUE(cfg.FitsThroughDoor(container));
    // The width is still checked when the height is not: 100.1 exceeds the door width of 100.
    cfg.origWidth = 100.1;
    EXPECT_FALSE(cfg.FitsThroughDoor(container));

    // The configuration's 0.7 counts here. With isVashtol set, the box's 0.3 replaces it, and the
    // container's 0.5 does not raise it.
    EXPECT_DOUBLE_EQ(cfg.SupportFactorOwn(container), 0.7);
    EXPECT_DOUBLE_EQ(cfg.SupportFactor(container), 0.7);
    options.isVashtol = true;
    EXPECT_DOUBLE_EQ(cfg.SupportFactorOwn(container), 0.3);
    EXPECT_DOUBLE_EQ(cfg.SupportFactor(container), 0.3);
    cfg.rollAxis = diBottomTop;  // a standing roll needs less
    EXPECT_DOUBLE_EQ(cfg.SupportFactor(container), 0.3 * 0.9);
}

}  // namespace
}  // namespace trv
