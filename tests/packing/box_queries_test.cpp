#include <gtest/gtest.h>

#include <vector>

#include "box_fixture.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/space_data.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;
using boxfix::MakeBox;

tBoxInfo& AddBox(tBData& data, double l, double w, double h, int32_t remaining = 10) {
    data.boxes.push_back(MakeBox(l, w, h));
    tBoxInfo& b = *data.boxes.back();
    b.index = static_cast<int32_t>(data.boxes.size() - 1);
    b.remaining = remaining;
    data.activeBoxes.push_back(&b);
    return b;
}

TEST(BoxQueries, ResetsAndLookups) {
    tBData data(nullptr, nullptr);
    tBoxInfo& a = AddBox(data, 1, 1, 1);
    tBoxInfo& b = AddBox(data, 1, 1, 1);
    data.activeBoxes = {&b};
    a.placedCount = b.placedCount = 3;
    a.removedCount = b.removedCount = 4;
    a.largestBlock = 9;
    data.ResetPlacedCounts();  // the active ones only
    EXPECT_EQ(a.placedCount, 3);
    EXPECT_EQ(b.placedCount, 0);
    data.ResetRemovedCounts();  // every box type
    EXPECT_EQ(a.removedCount, 0);
    EXPECT_EQ(b.removedCount, 0);
    data.ResetActiveBoxes();
    EXPECT_EQ(data.activeBoxes, (std::vector<tBoxInfo*>{&a, &b}));

    tConfigInfo& c = AddConfig(a, 1, 1, 1);
    data.packages.AddCopy(*boxfix::MakeBlock(a, c, 1, 1, 1));
    data.ClearPackages();
    EXPECT_TRUE(data.packages.empty());
    EXPECT_EQ(a.largestBlock, 0);

    EXPECT_EQ(data.FindBatch(1), nullptr);
    for (int32_t seq : {4, 2, 7}) {
        data.batches.push_back(std::make_unique<tBatchInfo>());
        data.batches.back()->sequence = seq;
    }
    EXPECT_EQ(data.FindBatch(2), data.batches[1].get());
    EXPECT_EQ(data.FindBatch(5), data.batches[2].get());  // none: the last

    std::vector<int32_t> out = {99};
    data.counts = {5};
    data.CopyRemaining(out);
    EXPECT_EQ(out, (std::vector<int32_t>{5, 0}));
}

TEST(BoxQueries, MixedSequences) {
    TXMLOptInfo options;
    tBData data(&options, nullptr);
    tBoxInfo& a = AddBox(data, 1, 1, 1);
    tBoxInfo& b = AddBox(data, 1, 1, 1);
    tBoxInfo& c = AddBox(data, 1, 1, 1);
    a.sequence = b.sequence = c.sequence = 1;
    EXPECT_TRUE(data.HasMixedSequences());  // always without the feature
    options.isVantric = true;
    EXPECT_FALSE(data.HasMixedSequences());
    c.sequence = 2;
    EXPECT_TRUE(data.HasMixedSequences());
    c.remaining = 0;
    EXPECT_FALSE(data.HasMixedSequences());
    c.remaining = 5;
    c.optional = true;
    EXPECT_FALSE(data.HasMixedSequences());
    a.optional = true;
    b.sequence = 3;
    EXPECT_FALSE(data.HasMixedSequences());  // the first counted box is b
}

TEST(FloorAreas, UnstackableFloorArea) {
    const t3DSpace space(1000, 240, 100, 0, 0, 0);
    struct Case {
        const char* what;
        void (*build)(tBoxInfo&);
        double area;
    };
    // remaining 10 of 100 x 50 units; minHeight of the run is 30.
    const Case cases[] = {
        {"bottom-only, one level", [](tBoxInfo& b) { AddConfig(b, 100, 50, 80).bottomTopOnly = kBottomOnlyBit; },
         10 * 100 * 50 / 1.0},
        {"max stack 1", [](tBoxInfo& b) { AddConfig(b, 100, 50, 20).maxStack = 1; }, 10 * 100 * 50 / 1.0},
        {"too tall to carry the lowest unit", [](tBoxInfo& b) { AddConfig(b, 100, 50, 75); }, 10 * 100 * 50 / 1.0},
        {"stackable", [](tBoxInfo& b) { AddConfig(b, 100, 50, 20); }, 0},
        {"bottom-only but stackable in another way",
         [](tBoxInfo& b) {
             AddConfig(b, 100, 50, 20).bottomTopOnly = kBottomOnlyBit;
             AddConfig(b, 50, 100, 20, 2);
         },
         0},
        {"best of two unstackable", [](tBoxInfo& b) {
             AddConfig(b, 100, 50, 80).maxStack = 1;
             tConfigInfo& pair = AddConfig(b, 100, 50, 40, 1, 2);
             pair.bottomTopOnly = kBottomOnlyBit;
             pair.maxStack = 2;
         },
         10 / 2.0 * 100 * 50 / 2},
        {"nothing fits", [](tBoxInfo& b) { AddConfig(b, 1100, 50, 20).maxStack = 1; }, 0},
        {"a standing roll needs more", [](tBoxInfo& b) {
             tConfigInfo& c = AddConfig(b, 100, 50, 80);
             c.maxStack = 1;
             c.rollAxis = diBottomTop;
         },
         10 * 100 * 50 * 1.25},
        // Fits only within the tolerance: no whole level in the space, so it does not fit.
        {"taller than the space within tolerance", [](tBoxInfo& b) { AddConfig(b, 100, 50, 100.000005).maxStack = 1; },
         0},
        {"no units", [](tBoxInfo& b) {
             tConfigInfo& c = AddConfig(b, 100, 50, 80);
             c.maxStack = 1;
             c.units = 0;
         },
         0},
    };
    for (const Case& c : cases) {
        tBData data(nullptr, nullptr);
        data.minHeight = 30;
        tBoxInfo& b = AddBox(data, 100, 50, 20);
        c.build(b);
        EXPECT_DOUBLE_EQ(data.UnstackableFloorArea(space), c.area) << c.what;
    }
    // Boxes add up; a box with nothing left adds nothing.
    tBData data(nullptr, nullptr);
    data.minHeight = 30;
    AddConfig(AddBox(data, 1, 1, 1, 4), 100, 50, 80).maxStack = 1;
    AddConfig(AddBox(data, 1, 1, 1, 2), 200, 50, 80).maxStack = 1;
    AddConfig(AddBox(data, 1, 1, 1, 0), 200, 50, 80).maxStack = 1;
    EXPECT_DOUBLE_EQ(data.UnstackableFloorArea(space), 4 * 5000 + 2 * 10000);
}

TEST(FloorAreas, TopOnlyArea) {
    const t3DSpace space(1000, 240, 100, 0, 0, 0);
    tBData data(nullptr, nullptr);
    tConfigInfo& top = AddConfig(AddBox(data, 1, 1, 1, 6), 100, 50, 20);
    top.bottomTopOnly = kTopOnlyBit;
    top.maxStack = 3;
    tBoxInfo& mixed = AddBox(data, 1, 1, 1, 6);
    AddConfig(mixed, 100, 50, 20).bottomTopOnly = kTopOnlyBit;
    AddConfig(mixed, 50, 100, 20);  // may also stand elsewhere
    tConfigInfo& none = AddConfig(AddBox(data, 1, 1, 1, 6), 100, 50, 20);
    none.bottomTopOnly = kTopOnlyBit;
    none.maxStack = 0;  // no level at all: left out rather than divided by
    EXPECT_DOUBLE_EQ(data.TopOnlyArea(space), 6 * 100 * 50 / 3.0);
}

TEST(RowLimits, DetailedAndSimpleModes) {
    TXMLOptInfo options;
    tBData data(&options, nullptr);
    tBoxInfo& b = AddBox(data, 120, 80, 100);
    tConfigInfo& c = AddConfig(b, 120, 80, 100);
    tConfigInfo& wide = AddConfig(b, 300, 250, 100);
    tConfigInfo& zero = AddConfig(b, 0, 80, 100);
    data.boxTypeCount = 1;
    data.ComputeRowLimits(1000, 240);
    // k = 1 already uses 120 + 11 x 80 = 1000; across, 3 x 80 = 240 beats 80 + 120 and 160.
    EXPECT_EQ(c.rowLengthLimit, 120);
    EXPECT_EQ(c.rowWidthLimit, 240);
    // Wider than the space: no crosswise mix, just whole rows.
    EXPECT_EQ(wide.rowLengthLimit, 900);
    EXPECT_EQ(wide.rowWidthLimit, 0);
    EXPECT_EQ(zero.rowLengthLimit, 1000);  // no footprint, no rows to limit
    EXPECT_EQ(zero.rowWidthLimit, 240);

    struct Case {
        bool trasku, marnovi;
        int32_t boxTypes;
        bool simple;
    };
    const Case cases[] = {
        {true, false, 1, true}, {false, false, 3, true}, {false, true, 3, false}, {false, false, 2, false},
    };
    for (const Case& m : cases) {
        options.isTrasku = m.trasku;
        options.isMarnovi = m.marnovi;
        data.boxTypeCount = m.boxTypes;
        data.ComputeRowLimits(1000, 240);
        EXPECT_EQ(c.rowLengthLimit, m.simple ? 1000 : 120) << m.trasku << m.marnovi << m.boxTypes;
        EXPECT_EQ(c.rowWidthLimit, 240);
    }
}

// Whole rows that fill the extent as well as any mix of turns are the limit; where a mix fills
// more, its fewest lengthwise rows are. Read literally, a tying mix limited whole rows to its
// fewest rows, a square unit's to a single unit (its turn is the same unit).
TEST(RowLimits, WholeRowsThatFillAsWellAsAMixAreTheLimit) {
    TXMLOptInfo options;
    tBData data(&options, nullptr);
    data.boxTypeCount = 1;
    struct Case {
        double a, b, l, w;
        double rowLength, rowWidth;
    };
    const Case cases[] = {
        {40, 40, 120, 80, 120, 80},  // square: every mix ties
        {40, 40, 100, 80, 80, 80},   // whole units only
        {40, 20, 120, 80, 120, 80},  // 40 + 4 x 20 ties 3 x 40
        {50, 25, 100, 100, 100, 100},
        {30, 20, 100, 80, 60, 80},   // 30 + 30 + 2 x 20 fills 100, whole rows 90
        {120, 80, 1000, 240, 120, 240},  // 120 + 11 x 80 fills 1000, whole rows 960
    };
    for (const Case& k : cases) {
        tBoxInfo& b = AddBox(data, k.a, k.b, 50);
        tConfigInfo& c = AddConfig(b, k.a, k.b, 50);
        data.ComputeRowLimits(k.l, k.w);
        EXPECT_DOUBLE_EQ(c.rowLengthLimit, k.rowLength) << k.a << "x" << k.b << " in " << k.l << "x" << k.w;
        EXPECT_DOUBLE_EQ(c.rowWidthLimit, k.rowWidth) << k.a << "x" << k.b << " in " << k.l << "x" << k.w;
    }
}

TEST(Priorities, AdvanceBoxPriority) {
    TXMLOptInfo options;
    tBData data(&options, nullptr);
    tBoxInfo& b = AddBox(data, 100, 80, 50);
    tSpaceData space;
    space.matching.Include(1);
    auto add = [&](int32_t units, int32_t prio, int code, bool layer = false) {
        tConfigInfo& c = AddConfig(b, 100, 80, 50, 1, units);
        c.priority = prio;
        c.matching.Clear();
        c.matching.Include(code);
        c.isPredefinedLayer = layer;
    };
    add(1, 1, 1);
    add(1, 2, 2);  // does not match the space
    add(4, 3, 1, true);
    add(1, 5, 1);
    b.maxPriority = 5;

    EXPECT_TRUE(data.AdvanceBoxPriority(b, space, true, false, 4));
    EXPECT_EQ(b.priorityLevel, 1);
    EXPECT_TRUE(data.AdvanceBoxPriority(b, space, false, false, 4));
    EXPECT_EQ(b.priorityLevel, 3);  // 2 does not match
    EXPECT_TRUE(data.AdvanceBoxPriority(b, space, false, false, 4));
    EXPECT_EQ(b.priorityLevel, 5);
    EXPECT_FALSE(data.AdvanceBoxPriority(b, space, false, false, 4));  // at the top already
    EXPECT_TRUE(data.AdvanceBoxPriority(b, space, true, true, 4));
    EXPECT_EQ(b.priorityLevel, 1);
    EXPECT_TRUE(data.AdvanceBoxPriority(b, space, false, true, 4));
    EXPECT_EQ(b.priorityLevel, 5);  // the layer is skipped
    b.priorityLevel = 1;
    EXPECT_TRUE(data.AdvanceBoxPriority(b, space, false, false, 1));
    EXPECT_EQ(b.priorityLevel, 5);  // four units are too many
    b.priorityLevel = 4;
    EXPECT_TRUE(data.AdvanceBoxPriority(b, space, false, false, 1));
    b.priorityLevel = 3;
    b.maxPriority = 9;
    EXPECT_FALSE(data.AdvanceBoxPriority(b, space, false, false, 0));
    EXPECT_EQ(b.priorityLevel, kUnlimitedCount);

    // Strict: the level stays while one of its configurations is usable; matching plays no part.
    options.configsequenceisstrict = true;
    b.maxPriority = 5;
    EXPECT_FALSE(data.AdvanceBoxPriority(b, space, true, false, 4));
    EXPECT_EQ(b.priorityLevel, 1);
    b.priorityLevel = 2;
    EXPECT_FALSE(data.AdvanceBoxPriority(b, space, false, false, 4));
    EXPECT_EQ(b.priorityLevel, 2);
    b.priorityLevel = 4;  // no configuration of level 4: next one up
    EXPECT_TRUE(data.AdvanceBoxPriority(b, space, false, false, 4));
    EXPECT_EQ(b.priorityLevel, 5);

    // Over all active boxes, with their counts by position.
    options.configsequenceisstrict = false;
    tBoxInfo& other = AddBox(data, 1, 1, 1);
    AddConfig(other, 1, 1, 1).matching.Include(1);
    other.configs[0]->priority = 2;
    other.maxPriority = 2;
    const std::vector<int32_t> counts = {4};
    EXPECT_TRUE(data.AdvancePriorities(space, counts, true, false));
    EXPECT_EQ(b.priorityLevel, 1);
    EXPECT_EQ(other.priorityLevel, kUnlimitedCount);  // no count given: nothing usable
}

TEST(DimensionStats, OverUsableConfigurations) {
    tBData data(nullptr, nullptr);
    tBoxInfo& a = AddBox(data, 1, 1, 1, 5);
    AddConfig(a, 100, 80, 50);
    AddConfig(a, 300, 200, 60, 1, 6);  // more units than left
    tBoxInfo& sofa = AddBox(data, 1, 1, 1, 1);
    sofa.productType = ptSofa;
    AddConfig(sofa, 200, 90, 80).matching.Include(3);
    tBoxInfo& done = AddBox(data, 1, 1, 1, 0);
    AddConfig(done, 10, 10, 10);

    data.UpdateDimensionStats();
    EXPECT_EQ(data.minLength, 90);  // the sofa counts turned as well
    EXPECT_EQ(data.maxLength, 200);
    EXPECT_EQ(data.minWidth, 80);
    EXPECT_EQ(data.maxWidth, 200);
    EXPECT_EQ(data.minHeight, 50);
    EXPECT_EQ(data.maxHeight, 80);

    tSpaceData space;
    space.matching.Include(3);
    const std::vector<int32_t> counts = {5, 1};  // the third box has no count
    data.ComputeDimensionStats(counts, &space, false);
    EXPECT_EQ(data.minLength, 90);
    EXPECT_EQ(data.maxHeight, 80);
    EXPECT_EQ(data.minHeight, 80);  // the first box matches code 0 only
}

TEST(WholeRun, QuarterDimsAndRotate90) {
    TXMLOptInfo options;
    TContainerInfo container(options);
    container.SetDims(1000, 240, 260);
    tBData data(&options, nullptr);
    tBoxInfo& a = AddBox(data, 1, 1, 1);
    AddConfig(a, 80, 600, 50, 2);
    AddConfig(AddBox(data, 1, 1, 1, 0), 900, 900, 50);  // nothing left
    data.QuarterDims(container);
    EXPECT_EQ(data.zoneLengthNeed, 600);
    EXPECT_EQ(data.zoneWidthNeed, 120);
    container.SetDims(200, 240, 260);  // wider than long: the short side goes along the length
    data.QuarterDims(container);
    EXPECT_EQ(data.zoneLengthNeed, 100);
    EXPECT_EQ(data.zoneWidthNeed, 600);

    container.SetDims(1000, 240, 260);
    data.minLength = 10;
    data.minWidth = 20;
    data.InitFixedBoxes(1);
    data.fixedBoxes[0]->SetDims(100, 50, 30);
    data.fixedBoxes[0]->crd = T3DCoord{10, 20, 0};
    data.shapes.emplace_back(5, 7, 9);
    data.Rotate90(container);
    EXPECT_EQ(a.configs[0]->length, 600);
    EXPECT_EQ(a.configs[0]->orientation, 1);
    EXPECT_EQ(data.boxes[1]->configs[0]->orientation, 2);  // every active box turns
    EXPECT_EQ(data.minLength, 20);
    EXPECT_EQ(data.minWidth, 10);
    EXPECT_EQ(data.fixedBoxes[0]->crd.lcoord, 170);
    EXPECT_EQ(data.fixedBoxes[0]->crd.wcoord, 10);
    EXPECT_EQ(data.fixedBoxes[0]->length, 50);
    EXPECT_EQ(data.shapes[0].length, 7);
    EXPECT_EQ(data.shapes[0].width, 5);
}

}  // namespace
}  // namespace trv
