/*
 * Checks the figures a box type derives from itself and its configurations: priority levels, unit
 * volume and weight, capacities, container limits and equality between box types. The tests fill a
 * box by MakeBox and AddConfig, set by hand the fields a method reads and compare the result with
 * an expected number. Some steps rely on state left by the checks before them in the same test,
 * such as priorityLevel, mainConfig or remaining, so their order matters.
 */
#include <gtest/gtest.h>

#include "box_fixture.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;
using boxfix::MakeBox;

// NextPriority raises the level to the lowest priority that is not below it. The two-unit
// configuration has priority 1, but once the level is 3 it no longer counts, so the level does not
// step back.
TEST(BoxMeasures, PriorityLevelsStepUp) {
    auto box = MakeBox(100, 80, 50);
    AddConfig(*box, 100, 80, 50).priority = 3;
    AddConfig(*box, 200, 80, 50, 1, 2).priority = 1;
    AddConfig(*box, 100, 80, 50, 2).priority = 5;
    box->NextPriority(1);  // one-unit configurations only: 3 is the lowest
    EXPECT_EQ(box->priorityLevel, 3);
    box->NextPriority(2);  // the lowest at least 3 among up to two units
    EXPECT_EQ(box->priorityLevel, 3);
    box->NextPriority(0);
    EXPECT_EQ(box->priorityLevel, 3);
    // Calling again at level 3 would give 3 again. The caller has to raise the level past 3 first,
    // and from 4 the next one is 5.
    box->priorityLevel = 4;
    box->NextPriority(1);
    EXPECT_EQ(box->priorityLevel, 5);
    box->priorityLevel = 6;
    box->NextPriority(1);  // none left: the no-limit level
    EXPECT_EQ(box->priorityLevel, kUnlimitedCount);
}

TEST(BoxMeasures, UnitVolumeAndWeight) {
    auto box = MakeBox(100, 80, 50);
    box->unitVolume = 400000;
    box->weight = 12;
    EXPECT_EQ(box->UnitVolume(), 400000);
    EXPECT_EQ(box->UnitWeight(), 12);
    tConfigInfo& layer = AddConfig(*box, 200, 160, 50, 1, 4);
    layer.weight = 48;
    // Without a main configuration the first one counts: 200 x 160 x 50 = 1600000 over 4 units
    // gives 400000.
    EXPECT_EQ(box->UnitVolume(), 200.0 * 160 * 50 / 4);
    EXPECT_EQ(box->UnitWeight(), 12);
    tConfigInfo& unit = AddConfig(*box, 100, 80, 50);
    unit.weight = 11;
    box->mainConfig = &unit;
    EXPECT_EQ(box->UnitVolume(), 400000);
    EXPECT_EQ(box->UnitWeight(), 11);
    box->mainConfig = nullptr;
    layer.units = 0;  // nothing per unit in a configuration of no units
    EXPECT_EQ(box->UnitVolume(), 0);

    box->quantity = 5;
    box->nestedVolumeStep = 100;
    // Only one unit takes its full 400000 and the other four add 100 each, 400400 in all. The full
    // volume is not taken from UnitVolume(), which is 0 at this point.
    EXPECT_EQ(box->NestedStackVolume(), 4 * 100 + 400000);
}

TEST(BoxMeasures, CountsOverConfigurations) {
    auto box = MakeBox(100, 80, 50);
    box->bundleQuantity = 3;
    AddConfig(*box, 100, 80, 50);
    AddConfig(*box, 100, 80, 40, 2);
    tConfigInfo& four = AddConfig(*box, 200, 160, 50, 1, 4);
    four.isPredefinedLayer = true;
    four.stackCode = 7;
    AddConfig(*box, 200, 160, 100, 1, 8);

    EXPECT_EQ(box->MaxConfigUnits(5, true), 4);
    EXPECT_EQ(box->MaxConfigUnits(100, true), 8);
    // Without predefined layers the 4 drops out, and 8 is above the limit of 5. The single units
    // do not count as a result, so it is 0 and not 1.
    EXPECT_EQ(box->MaxConfigUnits(5, false), 0);
    EXPECT_EQ(box->MaxConfigUnits(0, true), 0);
    EXPECT_EQ(box->MinHeightForUnits(1), 40);
    EXPECT_EQ(box->MinHeightForUnits(3), kUnlimitedValue);

    int32_t m = 0;
    EXPECT_TRUE(box->LargestBundleMultiple(13, m));
    EXPECT_EQ(m, 12);  // 3 x 4
    // The smallest bundle multiple is 3 x 1 = 3, more than 2. The call reports false and sets m to
    // 1 instead of leaving 12.
    EXPECT_FALSE(box->LargestBundleMultiple(2, m));
    EXPECT_EQ(m, 1);
    EXPECT_FALSE(box->LargestBundleMultiple(0, m));

    int32_t code = 0;
    EXPECT_TRUE(box->StackCodeForUnits(4, code));
    EXPECT_EQ(code, 7);
    EXPECT_FALSE(box->StackCodeForUnits(3, code));

    // The footprint matches either way round, but both sides must come from one configuration: 160
    // and 100 both occur as floor sides, but of different ones.
    EXPECT_TRUE(box->HasConfigWithFootprint(160, 200));
    EXPECT_FALSE(box->HasConfigWithFootprint(160, 100));
    // Here the pair is a side face, one floor side with the height, so 40 and 80 match while the
    // 100 x 80 floor does not.
    EXPECT_TRUE(box->HasConfigWithSide(40, 80));
    EXPECT_FALSE(box->HasConfigWithSide(100, 80));
}

TEST(BoxMeasures, RemovalKeepsContainerCount) {
    auto box = MakeBox(100, 80, 50);
    // 25 units at 10 each take 3 containers. Without 4 units, 21 still need 3; without 5, only 20
    // remain and 2 are enough.
    box->remaining = 25;
    box->maxPerContainer = 10;
    EXPECT_TRUE(box->RemovalKeepsContainerCount(4));   // 3 containers either way
    EXPECT_FALSE(box->RemovalKeepsContainerCount(5));  // 20 fits in 2
    EXPECT_TRUE(box->RemovalKeepsContainerCount(-5));  // more never needs fewer
    // A limit of 0 gives no container count to compare, so the answer is false even when nothing
    // is removed.
    box->maxPerContainer = 0;
    EXPECT_FALSE(box->RemovalKeepsContainerCount(0));
}

TEST(BoxCapacity, CapacityInSpaceCountsTheCoreAndTheStrips) {
    struct Case {
        const char* what;
        double l, w, h;
        int32_t expected;
    };
    // A 4 x 4 x 4 unit that stacks without limit.
    const Case cases[] = {
        {"only whole rows", 10, 10, 10, 8},
        {"exact fit", 12, 8, 4, 6},
        {"nothing fits", 3, 10, 10, 0},
    };
    for (const Case& c : cases) {
        auto box = MakeBox(4, 4, 4);
        AddConfig(*box, 4, 4, 4);
        EXPECT_EQ(box->CapacityInSpace(1000, false, c.l, c.w, c.h), c.expected) << c.what;
    }
    // The strip beside the core takes units of the other orientation.
    auto box = MakeBox(4, 2, 2);
    AddConfig(*box, 4, 2, 2);
    AddConfig(*box, 2, 4, 2, 2);
    // 4 x 5 x 2: either orientation makes a core of 2 and no strip holds a unit.
    EXPECT_EQ(box->CapacityInSpace(100, false, 4, 5, 2), 2);
    // 6 x 4 x 2: 4 x 2 core 1 x 2 (2 units) plus the 2 x 4 strip in front (1 turned unit).
    EXPECT_EQ(box->CapacityInSpace(100, false, 6, 4, 2), 3);
}

TEST(BoxCapacity, StrictUseCountsOnlyTheLargestUnitCount) {
    auto box = MakeBox(10, 10, 10);
    AddConfig(*box, 10, 10, 10);
    // The result counts units and not blocks: 2 x 2 blocks of 4 units in 40 x 40 also make 16. The
    // first argument limits the units per configuration, so 5 admits this block and 3 does not.
    AddConfig(*box, 20, 20, 10, 1, 4);
    // 40 x 40 x 10: 16 single units, or 4 blocks of 4 units.
    EXPECT_EQ(box->CapacityInStrip(5, false, 40, 40, 10), 16);
    EXPECT_EQ(box->CapacityInStrip(5, true, 40, 40, 10), 16);
    EXPECT_EQ(box->CapacityInStrip(5, true, 30, 30, 10), 4);  // one block only; singles not counted
    EXPECT_EQ(box->CapacityInStrip(3, true, 30, 30, 10), 9);  // blocks too large: singles again
    EXPECT_EQ(box->CapacityInSpace(5, true, 30, 30, 10), 4);
    EXPECT_EQ(box->CapacityInSpace(5, false, 30, 30, 10), 9);
}

// The result is the smallest of the geometric fit, the volume limit, the weight limit and the
// remaining quantity, but at least 1. The steps below tighten them in turn: 250000 / 1000 = 250 by
// volume, then 100 / 5 = 20 by weight.
TEST(BoxCapacity, MaxFitInContainerStaysBetweenOneAndRemaining) {
    TXMLOptInfo options;
    TContainerInfo container(options);
    container.SetDims(100, 100, 100);
    container.cappedVolume = 1000000;
    container.weightCapacity = 9999999;

    auto box = MakeBox(10, 10, 10);
    AddConfig(*box, 10, 10, 10).weight = 5;
    box->weight = 5;
    box->remaining = 5000;
    EXPECT_EQ(box->MaxFitInContainer(container, 5000, false), 1000);
    box->remaining = 300;
    EXPECT_EQ(box->MaxFitInContainer(container, 5000, false), 300);
    box->remaining = 5000;
    container.cappedVolume = 250000;  // volume allows 250
    EXPECT_EQ(box->MaxFitInContainer(container, 5000, false), 250);
    container.weightCapacity = 100;  // weight allows 20
    EXPECT_EQ(box->MaxFitInContainer(container, 5000, false), 20);
    container.weightCapacity = 1;  // less than one unit: still one
    EXPECT_EQ(box->MaxFitInContainer(container, 5000, false), 1);
    box->remaining = 1;
    EXPECT_EQ(box->MaxFitInContainer(container, 5000, false), 1);

    // A unit without volume or weight sets no such limit (and divides by nothing).
    auto weightless = MakeBox(10, 10, 10);
    tConfigInfo& c = AddConfig(*weightless, 10, 10, 10);
    // The container still has the limits from above, volume 250000 and weight 1. With no volume or
    // weight per unit neither applies, and the 10 x 10 x 10 units of geometry remain.
    c.volume = 0;
    weightless->remaining = 5000;
    EXPECT_EQ(weightless->MaxFitInContainer(container, 5000, false), 1000);
}

TEST(BoxMeasures, UnitsPerFootprint) {
    const T3DBaseObject area(1000, 1000, 1);
    auto box = MakeBox(400, 300, 100);
    EXPECT_EQ(box->UnitsPerFootprint(area), 7);  // 0.85e6 / 1.2e5 without a one-unit configuration
    AddConfig(*box, 600, 500, 100, 1, 2);
    AddConfig(*box, 400, 300, 100);
    AddConfig(*box, 300, 200, 100, 2);
    EXPECT_EQ(box->UnitsPerFootprint(area), 15);  // 0.9e6 / 6e4, the smallest single unit
    // A composed configuration takes over from the single units: its 600 x 500 goes 2 times into
    // 0.85e6, where 0.9e6 would give 3.
    box->configs[0]->composition.emplace();
    EXPECT_EQ(box->UnitsPerFootprint(area), 2);
    auto flat = MakeBox(0, 0, 0);
    EXPECT_EQ(flat->UnitsPerFootprint(area), 0);
}

TEST(BoxMeasures, EquivalentBoxTypes) {
    auto make = [] {
        auto b = MakeBox(100, 80, 50);
        b->unitVolume = 400000;
        b->weight = 10;
        b->cost = 5;
        b->remaining = 3;
        AddConfig(*b, 100, 80, 50).weight = 10;
        return b;
    };
    auto a = make();
    // A box is equivalent to itself even with the excluding flag set and no tolerance; the same
    // flag rules out an identical second box type further down.
    EXPECT_TRUE(a->Equivalent(*a, true, 0));
    struct Case {
        const char* what;
        void (*change)(tBoxInfo&);
        bool equivalent;
    };
    const Case cases[] = {
        {"identical", [](tBoxInfo&) {}, true},
        {"weight within tolerance", [](tBoxInfo& b) { b.weight = 9.6; }, true},
        {"weight off", [](tBoxInfo& b) { b.weight = 9; }, false},
        {"cost within 10 %", [](tBoxInfo& b) { b.cost = 4.6; }, true},
        {"cost off", [](tBoxInfo& b) { b.cost = 4; }, false},
        {"sequence", [](tBoxInfo& b) { b.sequence = 9; }, false},
        {"bottom-only configuration", [](tBoxInfo& b) { b.configs[0]->bottomTopOnly = kBottomOnlyBit; }, false},
        {"other configuration count", [](tBoxInfo& b) { AddConfig(b, 80, 100, 50, 2); }, false},
        {"stack height", [](tBoxInfo& b) { b.stackHeight = 3; }, false},
        {"combination code", [](tBoxInfo& b) { b.combiCode = 2; }, false},
    };
    for (const Case& c : cases) {
        auto b = make();
        // Only the second box is changed. The 0.05 below applies to weight, where 9.6 against 10
        // is 4 % off and 9 is 10 % off; cost has its own 10 %, so 4.6 against 5 passes at 8 %.
        c.change(*b);
        EXPECT_EQ(a->Equivalent(*b, false, 0.05), c.equivalent) << c.what;
    }
    // A stack limit between 1 and no limit keeps otherwise equal box types apart; a limit of 1 binds
    // within a stack id, so it keeps two stack ids apart (merged, neither could stand on the other).
    struct StackCase {
        int32_t maxStack;
        int32_t stackIdQ;  // p's is 0
        bool equivalent;
    };
    for (const StackCase& c : {StackCase{5, 0, false}, StackCase{1, 0, true}, StackCase{1, 1, false},
                               StackCase{kUnlimitedCount, 0, true}, StackCase{kUnlimitedCount, 1, true}}) {
        auto p = make();
        auto q = make();
        p->configs[0]->maxStack = q->configs[0]->maxStack = c.maxStack;
        p->configs[0]->stackId = 0;
        q->configs[0]->stackId = c.stackIdQ;
        EXPECT_EQ(p->Equivalent(*q, false, 0.05), c.equivalent)
            << "max stack " << c.maxStack << ", stack ids 0 and " << c.stackIdQ;
    }
    auto b = make();
    EXPECT_FALSE(a->Equivalent(*b, true, 0.05));  // excluded
    // Both become rolls, so the weight is the only difference: 0.0001 in 10 is far inside the 0.05
    // tolerance and still keeps them apart.
    b->productType = ptRoll;
    a->productType = ptRoll;
    b->weight = 10.0001;  // rolls need equal weights
    EXPECT_FALSE(a->Equivalent(*b, false, 0.05));
    // A predefined configuration of more units than both boxes hold together is no reason to
    // merge them.
    auto p = make();
    auto q = make();
    // Each box has 3 units remaining, 6 together. A predefined configuration of 6 can be filled
    // only by both, and the two stay apart; one of 7 is beyond them and does not matter.
    p->configs[0]->fromConfig = q->configs[0]->fromConfig = true;
    p->configs[0]->units = q->configs[0]->units = 6;
    EXPECT_FALSE(p->Equivalent(*q, false, 0.05));
    p->configs[0]->units = q->configs[0]->units = 7;
    EXPECT_TRUE(p->Equivalent(*q, false, 0.05));
}

TEST(BoxMeasures, SmallTests) {
    auto a = MakeBox(1, 1, 1);
    auto b = MakeBox(1, 1, 1);
    a->id = b->id = "X";
    EXPECT_TRUE(a->SameId(*b));
    b->optional = true;
    EXPECT_FALSE(a->SameId(*b));
    EXPECT_TRUE(b->SameId(*a));

    EXPECT_FALSE(a->InMarkedBatch());
    tBatchInfo batch;
    a->batch = &batch;
    EXPECT_FALSE(a->InMarkedBatch());
    batch.flagged = true;
    EXPECT_TRUE(a->InMarkedBatch());

    EXPECT_FALSE(a->FirstConfigIsStack());
    EXPECT_FALSE(a->HasStackCodeConfig());
    tConfigInfo& stack = AddConfig(*a, 1, 1, 3, 1, 3);
    stack.stackQty = 3;
    stack.stackCode = 2;
    EXPECT_TRUE(a->FirstConfigIsStack());
    EXPECT_FALSE(a->HasStackCodeConfig());  // a pre-built stack does not carry the code
    AddConfig(*a, 1, 1, 1).stackCode = 2;
    EXPECT_TRUE(a->HasStackCodeConfig());
    a->topType = ttTapered;
    EXPECT_FALSE(a->HasStructuredTop());
    a->topType = ttCorners;
    EXPECT_TRUE(a->HasStructuredTop());
}

TEST(BoxMeasures, OnPositionGrid) {
    auto box = MakeBox(1, 1, 1);
    struct Case {
        double a, b;
        bool onGrid;
    };
    // The steps here are 1 wide and the remainder is taken from the step below: 3.0004 is 0.0004
    // over and passes, 2.9995 is 0.9995 over and fails. Distance counts without its sign, so
    // -3.0004 passes as well.
    const Case cases[] = {{3.0, 0, true}, {3.0004, 0, true}, {2.9995, 0, false}, {-3.0004, 2, true}, {0, 2.5, false}};
    for (const Case& c : cases) {
        EXPECT_EQ(box->OnPositionGrid(0, c.a, 0, c.b), c.onGrid) << c.a << " " << c.b;
    }
    box->positionStep = 0.5;
    EXPECT_TRUE(box->OnPositionGrid(0, 2.5, 1, 2));
    box->positionStep = 0;
    EXPECT_TRUE(box->OnPositionGrid(0, 2.2, 0, 1.7));
}

TEST(BoxMeasures, RaiseMaxFitAndEquivalentConfig) {
    auto box = MakeBox(4, 4, 4);
    tConfigInfo& c = AddConfig(*box, 4, 4, 4);
    box->roundQuantity = 100;
    box->RaiseMaxFit(c, 3, 10, 10, 10);
    // The given 3 plus the 2 x 2 x 2 = 8 units that fit make 11. With 0 the sum is only 8, and a
    // lower value does not replace the stored one.
    EXPECT_EQ(box->maxPerContainer, 11);
    box->RaiseMaxFit(c, 0, 10, 10, 10);
    EXPECT_EQ(box->maxPerContainer, 11);

    auto other = MakeBox(4, 4, 4);
    tConfigInfo& same = AddConfig(*other, 4, 4, 4);
    tConfigInfo& odd = AddConfig(*other, 4, 4, 5);
    EXPECT_EQ(box->FindEquivalentConfig(&same), box->configs[0].get());
    // Without an equal configuration the argument itself comes back and not null, so a caller
    // needs OwnsConfig to tell whether the result belongs to this box.
    EXPECT_EQ(box->FindEquivalentConfig(&odd), &odd);
    EXPECT_TRUE(box->OwnsConfig(&c));
    EXPECT_FALSE(box->OwnsConfig(&same));
    EXPECT_FALSE(box->OwnsConfig(nullptr));
    box->mainConfig = &c;
    EXPECT_TRUE(box->ConfigsMatchMainHeight());
    AddConfig(*box, 4, 4, 8);
    EXPECT_FALSE(box->ConfigsMatchMainHeight());
}

}  // namespace
}  // namespace trv
