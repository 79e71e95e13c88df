/*
 * Tests how packages, blocks of units placed together, are built from box configurations for one
 * container. The tests set up a model with a container, box data and options, add boxes and
 * configurations, call a single function and then read the package list or the dimensions it
 * changed. TryAddPackage is checked for what it refuses and for what it stores, while AddPackage
 * followed by SetPackageBox builds packages slot by slot, in that order, since the latter works on
 * the last package in the list. The remaining tests cover the diagonal fit, unit spacing and the
 * counts and stacking checks. State lives in the model, so a case that needs a clean start builds
 * its own.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "box_data_model.hpp"
#include "box_fixture.hpp"
#include "fixture.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/package_creation.hpp"
#include "packing/package_info.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;
using boxfix::MakeBox;

// One engine thread's options, a truck 1000 x 240 x 260 and the box data over them.
struct CreationModel : boxfix::BoxDataModel {
    // The size fractions are set to 1 so that they limit nothing by themselves; a case that tests
    // one lowers it to 0.5 in its setup.
    explicit CreationModel(double L = 1000, double W = 240, double H = 260) : BoxDataModel(L, W, H) {
        bd.sizeFracA = 1;
        bd.sizeFracW = 1;
        bd.sizeFracB = 1;
    }

    // Tests hold the returned reference while adding further boxes, so AppendBox must not move
    // boxes it handed out earlier. The default stock of 100 lies well above the largest block
    // tried here, 12 units.
    tBoxInfo& AddBox(double l, double w, double h, int32_t remaining = 100, TProdType type = ptBox) {
        return AppendBox(l, w, h, remaining, type);
    }
};

// ---- TryAddPackage: each refusal at its boundary ------------------------------------------------

struct BlockCase {
    // Printed when the expectation fails, as the loop gives no other hint of which case it was.
    std::string name;
    // Runs once box and configuration exist and before the call under test, so it can change the
    // container, the box or the configuration, or add a second configuration.
    std::function<void(CreationModel&, tBoxInfo&, tConfigInfo&)> setup;
    // Units along the length, across the width and in height; their product is the number of units
    // in the block.
    int32_t nl, nw, nh;
    // Passed on to TryAddPackage: with it set, a block may extend along the length or across the
    // width but not both, so 3x1x4 and 1x3x4 pass and 2x2x1 does not.
    bool rowsOnly;
    bool accepted;
};

// A refusal leaves no trace but an unchanged package list, so the cases differ from an accepted
// block in as little as possible to show which limit was hit.
TEST(TryAddPackage, RefusesAtEachLimit) {
    // The base unit of 100 x 80 x 50 fits the 1000 x 240 x 260 truck exactly 10 times along and 3
    // times across, and 5 times in height (250; a sixth needs 300). Because three columns use up
    // the full 240, a clamp space of 2 or a loading margin of 1 is enough to refuse them. Limits
    // are inclusive: a qvalue sum of 2 x 0.5 = 1 passes, 1.5 does not.
    const std::vector<BlockCase> cases = {
        {"single unit skips value tests", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { b.qValue = 2; }, 1, 1, 1, false, true},
        {"qvalue 2 x 0.5 = 1", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { b.qValue = 0.5; }, 2, 1, 1, false, true},
        {"qvalue 3 x 0.5", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { b.qValue = 0.5; }, 3, 1, 1, false, false},
        {"value max 2 x 20 <= 50", [](CreationModel& m, tBoxInfo& b, tConfigInfo&) { b.cost = 20; m.c->valueMax = 50; }, 2, 1, 1, false, true},
        {"value max 3 x 20 > 50", [](CreationModel& m, tBoxInfo& b, tConfigInfo&) { b.cost = 20; m.c->valueMax = 50; }, 3, 1, 1, false, false},
        {"value max single unit", [](CreationModel& m, tBoxInfo& b, tConfigInfo&) { b.cost = 100; m.c->valueMax = 50; }, 1, 1, 1, false, true},
        {"max per container 0 = none", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { b.maxNumPerContainer = 0; }, 4, 1, 1, false, true},
        {"max per container 3, block 3", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { b.maxNumPerContainer = 3; }, 3, 1, 1, false, true},
        {"max per container 3, block 4", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { b.maxNumPerContainer = 3; }, 2, 2, 1, false, false},
        {"bottom-only stack 2", [](CreationModel&, tBoxInfo&, tConfigInfo& c) { c.bottomTopOnly = 2; c.maxStack = 2; }, 1, 1, 2, false, true},
        {"bottom-only stack 3", [](CreationModel&, tBoxInfo&, tConfigInfo& c) { c.bottomTopOnly = 2; c.maxStack = 2; }, 1, 1, 3, false, false},
        {"rows only 3x1x4", [](CreationModel&, tBoxInfo&, tConfigInfo&) {}, 3, 1, 4, true, true},
        {"rows only 1x3x4", [](CreationModel&, tBoxInfo&, tConfigInfo&) {}, 1, 3, 4, true, true},
        {"rows only 2x2x1", [](CreationModel&, tBoxInfo&, tConfigInfo&) {}, 2, 2, 1, true, false},
        {"pick quantity 4, block 4", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { b.pickQuantity = 4; }, 4, 1, 1, false, true},
        {"pick quantity 4, block 5", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { b.pickQuantity = 4; }, 5, 1, 1, false, false},
        {"load on outside, 2 across", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { b.loadOnOutside = true; }, 1, 2, 1, false, false},
        {"load on outside, 3 along", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { b.loadOnOutside = true; }, 3, 1, 1, false, true},
        {"same code only, a row", [](CreationModel& m, tBoxInfo&, tConfigInfo&) { m.c->settings.stacksamecodeonly = true; }, 2, 1, 1, false, false},
        {"same code only, a stacked row", [](CreationModel& m, tBoxInfo&, tConfigInfo&) { m.c->settings.stacksamecodeonly = true; }, 2, 1, 2, false, true},
        {"length exactly at the limit", [](CreationModel&, tBoxInfo&, tConfigInfo&) {}, 10, 1, 1, false, true},
        {"length 2e-5 beyond", [](CreationModel&, tBoxInfo&, tConfigInfo& c) { c.length = 100.000002; }, 10, 1, 1, false, false},
        {"length padding widens the limit", [](CreationModel&, tBoxInfo&, tConfigInfo& c) { c.length = 100.000002; c.lengthPadding = 1; }, 10, 1, 1, false, true},
        {"width 3 x 80 = 240", [](CreationModel&, tBoxInfo&, tConfigInfo&) {}, 1, 3, 1, false, true},
        {"width with clamp space", [](CreationModel&, tBoxInfo&, tConfigInfo& c) { c.clampSpace = 2; }, 1, 3, 1, false, false},
        {"width less loading margin", [](CreationModel& m, tBoxInfo&, tConfigInfo&) { m.c->settings.loadingmargin = 1; }, 1, 3, 1, false, false},
        {"height 5 x 50 in 260", [](CreationModel&, tBoxInfo&, tConfigInfo&) {}, 1, 1, 5, false, true},
        {"height 6 x 50 in 260", [](CreationModel&, tBoxInfo&, tConfigInfo&) {}, 1, 1, 6, false, false},
        {"size fraction A: 5 of 10 rows", [](CreationModel& m, tBoxInfo&, tConfigInfo&) { m.bd.sizeFracA = 0.5f; }, 5, 1, 1, false, true},
        {"size fraction A: 6 of 10 rows", [](CreationModel& m, tBoxInfo&, tConfigInfo&) { m.bd.sizeFracA = 0.5f; }, 6, 1, 1, false, false},
        {"size fraction A not on a pallet", [](CreationModel& m, tBoxInfo&, tConfigInfo&) { m.bd.sizeFracA = 0.5f; m.c->isPallet = true; }, 6, 1, 1, false, true},
        {"size fraction W across", [](CreationModel& m, tBoxInfo&, tConfigInfo&) { m.bd.sizeFracW = 0.5f; }, 1, 2, 1, false, false},
        {"size fraction B in height", [](CreationModel& m, tBoxInfo&, tConfigInfo&) { m.bd.sizeFracB = 0.5f; }, 1, 1, 3, false, false},
        {"size fraction B, top-only", [](CreationModel& m, tBoxInfo&, tConfigInfo& c) { m.bd.sizeFracB = 0.5f; c.bottomTopOnly = 1; }, 1, 1, 3, false, true},
        {"batch share of mixed sequences", [](CreationModel& m, tBoxInfo& b, tConfigInfo&) {
             m.bd.mixedSequences = true;
             // The box data owns the batch and the box keeps a plain pointer to it, so the batch
             // has to stay in the list until the call is done.
             m.bd.batches.push_back(std::make_unique<tBatchInfo>());
             // On the 1000 long truck that is 440, and the 5 rows of this case need 500.
             m.bd.batches.back()->volumeTotal = 0.4 * m.c->usableVolume;  // 1.1 x 0.4 = 44 % of the length
             b.batch = m.bd.batches.back().get();
         }, 5, 1, 1, false, false},
        {"group share", [](CreationModel& m, tBoxInfo& b, tConfigInfo&) {
             m.bd.groups.push_back(std::make_unique<tGroupInfo>());
             // The index marks this as a real group; the case after next leaves it at its default
             // and the share is then not applied.
             m.bd.groups.back()->index = 1;
             // Four rows take 400 of 1000, just the 0.4 the group asks for, so the block is
             // accepted.
             m.bd.groups.back()->volumeTarget = 0.4 * m.c->usableVolume;
             b.group = m.bd.groups.back().get();
         }, 4, 1, 1, false, true},
        {"not a group: no share", [](CreationModel& m, tBoxInfo& b, tConfigInfo&) {
             m.bd.groups.push_back(std::make_unique<tGroupInfo>());
             // The same target as in the group case, yet 5 rows or 500 pass, because without an
             // index the target volume does not count.
             m.bd.groups.back()->volumeTarget = 0.4 * m.c->usableVolume;
             b.group = m.bd.groups.back().get();
         }, 5, 1, 1, false, true},
        {"three units of a predefined unit load", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { AddConfig(b, 300, 80, 50, 1, 3); }, 3, 1, 1, false, false},
        {"two units of it", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { AddConfig(b, 300, 80, 50, 1, 3); }, 2, 1, 1, false, true},
        {"a predefined layer does not suppress", [](CreationModel&, tBoxInfo& b, tConfigInfo&) { AddConfig(b, 300, 80, 50, 1, 3).isPredefinedLayer = true; }, 3, 1, 1, false, true},
    };
    for (const BlockCase& k : cases) {
        // A new model per case, because setups change container settings, features and box data,
        // and the size check below counts packages from zero.
        CreationModel m;
        tBoxInfo& b = m.AddBox(100, 80, 50);
        tConfigInfo& c = AddConfig(b, 100, 80, 50);
        // Setup may add another configuration to the box while c is still held, so configurations
        // must keep their address as the list grows.
        k.setup(m, b, c);
        // The last argument is the rotation stored with the package; it plays no part in these
        // cases.
        TryAddPackage(m.bd, b, c, k.nl, k.nw, k.nh, *m.c, k.rowsOnly, 0);
        // One call adds at most one package, so the list size tells accepted from refused.
        EXPECT_EQ(m.bd.packages.size(), k.accepted ? 1u : 0u) << k.name;
    }
}

// Checks shape rules that depend on the product type, on the container being a pallet or on a
// feature, not on room: the blocks would fit the truck by their measures.
TEST(TryAddPackage, RollsPalletsAndFeatures) {
    struct Case {
        std::string name;
        TProdType type;
        double l, w, h;
        // Turns the model's container into a pallet without changing its size, so a different
        // result comes from the flag alone.
        bool pallet;
        // Read only when withFeature is set; the other rows carry a filler value here.
        TFeature feature;
        bool withFeature;
        int32_t nl, nw, nh;
        bool accepted;
    };
    // With the feature, the height in relation to the 40 footprint decides how high units go: 70 /
    // 40 = 1.75 is refused at two high, 50 / 40 = 1.25 passes at two and fails at three, and 20 /
    // 40 = 0.5 still passes at three. A standing roll, 60 x 60 and 100 high, may only be stacked,
    // while the lying one may form a row.
    const Case cases[] = {
        {"standing roll stacked", ptRoll, 60, 60, 100, false, ftrZZZ, false, 1, 1, 2, true},
        {"standing roll in a row", ptRoll, 60, 60, 100, false, ftrZZZ, false, 2, 1, 1, false},
        {"standing roll across", ptRoll, 60, 60, 100, false, ftrZZZ, false, 1, 2, 1, false},
        {"lying roll in a row", ptRoll, 100, 60, 60, false, ftrZZZ, false, 2, 1, 1, true},
        {"tall unit stacked on a pallet", ptBox, 40, 40, 90, true, ftrZZZ, false, 1, 1, 2, false},
        {"tall unit alone on a pallet", ptBox, 40, 40, 90, true, ftrZZZ, false, 2, 1, 1, true},
        {"tall unit stacked in a truck", ptBox, 40, 40, 90, false, ftrZZZ, false, 1, 1, 2, true},
        {"somewhat tall, stacked", ptBox, 40, 40, 70, false, ftrMarnovi, true, 1, 1, 2, false},
        {"compact, two high", ptBox, 40, 40, 50, false, ftrMarnovi, true, 1, 1, 2, true},
        {"compact, three high", ptBox, 40, 40, 50, false, ftrMarnovi, true, 1, 1, 3, false},
        {"flat, three high", ptBox, 40, 40, 20, false, ftrMarnovi, true, 1, 1, 3, true},
    };
    for (const Case& k : cases) {
        CreationModel m;
        // Without this guard the filler feature would be switched on for the plain cases too.
        if (k.withFeature) m.fx.SetFeature(k.feature);
        m.c->isPallet = k.pallet;
        tBoxInfo& b = m.AddBox(k.l, k.w, k.h, 100, k.type);
        tConfigInfo& c = AddConfig(b, k.l, k.w, k.h);
        TryAddPackage(m.bd, b, c, k.nl, k.nw, k.nh, *m.c, false, 0);
        EXPECT_EQ(m.bd.packages.size(), k.accepted ? 1u : 0u) << k.name;
    }
    {
        CreationModel m;
        m.fx.SetFeature(ftrMarnovi);
        tBoxInfo& b = m.AddBox(40, 40, 20);
        // The same flat unit went three high in the table above; the tapered top alone makes two
        // high a refusal.
        b.topType = ttTapered;
        tConfigInfo& c = AddConfig(b, 40, 40, 20);
        TryAddPackage(m.bd, b, c, 1, 1, 2, *m.c, false, 0);
        EXPECT_TRUE(m.bd.packages.empty()) << "tapered top";
    }
}

// A stack higher than the container passes the height test through the padding; the partial-load
// rule still refuses it unless an exception applies.
TEST(TryAddPackage, CompactInHeight) {
    struct Case {
        std::string name;
        std::function<void(CreationModel&, tBoxInfo&, tConfigInfo&)> setup;
        bool accepted;
    };
    // The first row is the plain refusal; the others lift it one exception at a time, so a lost
    // exception shows up under its own name.
    const std::vector<Case> cases = {
        {"refused", [](CreationModel&, tBoxInfo&, tConfigInfo&) {}, false},
        {"not compact in height", [](CreationModel& m, tBoxInfo&, tConfigInfo&) { m.c->compactInHeight = false; }, true},
        {"bottom-only", [](CreationModel&, tBoxInfo&, tConfigInfo& c) { c.bottomTopOnly = 2; }, true},
        {"single plain box type", [](CreationModel& m, tBoxInfo&, tConfigInfo&) { m.bd.singlePlainBoxType = true; }, true},
        {"feature Vantric", [](CreationModel& m, tBoxInfo&, tConfigInfo&) { m.fx.SetFeature(ftrVantric); }, true},
    };
    for (const Case& k : cases) {
        CreationModel m;
        // Set before the setup runs, since one case switches it off again.
        m.c->compactInHeight = true;
        tBoxInfo& b = m.AddBox(100, 80, 100);
        tConfigInfo& c = AddConfig(b, 100, 80, 100);
        // Three units of 100 reach 300, which is 40 more than the container's 260 but less than
        // this padding, so only the partial-load rule is left to refuse the stack.
        c.heightPadding = 50;
        k.setup(m, b, c);
        TryAddPackage(m.bd, b, c, 1, 1, 3, *m.c, false, 0);
        EXPECT_EQ(m.bd.packages.size(), k.accepted ? 1u : 0u) << k.name;
    }
}

// Builds a 2 x 2 x 3 block in both loading directions. Sizes and sums must be the same in both;
// only the order in which the slots are numbered changes.
TEST(TryAddPackage, BlockSlotsAndSums) {
    for (bool bottomToTop : {false, true}) {
        CreationModel m;
        m.c->loadBottomToTop = bottomToTop;
        tBoxInfo& b = m.AddBox(100, 80, 50);
        b.cost = 2;
        // Kept small on purpose: 12 x 0.01 = 0.12 stays under the qvalue limit of 1, which would
        // otherwise refuse the block.
        b.qValue = 0.01;
        b.sequence = 7;
        tConfigInfo& c = AddConfig(b, 100, 80, 50);
        c.stackWeight = 10;
        c.maxSupportedWeight = 100;
        c.stackCode = 3;
        c.matching.Include(5);
        // The rotation of 1 is only recorded in the package here; the block is still measured with
        // the configuration's own length and width, 2 x 100 by 2 x 80.
        TryAddPackage(m.bd, b, c, 2, 2, 3, *m.c, false, 1);
        ASSERT_EQ(m.bd.packages.size(), 1u);
        const tPackageInfo& p = *m.bd.packages[0];
        EXPECT_EQ(p.length, 200);
        EXPECT_EQ(p.width, 160);
        EXPECT_EQ(p.height, 150);
        EXPECT_EQ(p.slotCount, 12);
        EXPECT_EQ(p.units, 12);
        // The lowest unit already carries the two above it, 2 x 10, so 80 of its 100 is left for
        // whatever is put on top of the block.
        EXPECT_EQ(p.supportedWeight, 100 - 2 * 10);
        EXPECT_EQ(p.origSupportedWeight, p.supportedWeight);
        EXPECT_EQ(p.weight, 120);
        EXPECT_EQ(p.volume, 12 * 100 * 80 * 50.0);
        EXPECT_EQ(p.cost, 24);
        EXPECT_NEAR(p.qvalue, 0.12, 1e-12);
        EXPECT_EQ(p.sequence, 7);
        EXPECT_EQ(p.topStackCode, 3);
        EXPECT_EQ(p.bottomStackCode, 3);
        EXPECT_EQ(p.kind, kBlockKind);
        EXPECT_TRUE(p.singleBox);
        EXPECT_EQ(p.rotation, 1);
        // The third layer rests on two layers of 50.
        EXPECT_EQ(p.topLayerBottom, 100);
        EXPECT_TRUE(p.matching.Contains(5));
        // Besides adding the package, the call keeps running maxima: the block size on the box and
        // the stack height in the box data.
        EXPECT_EQ(b.largestBlock, 12);
        EXPECT_EQ(m.bd.maxStackCount, 3);
        // Slot 1 is the next along the length (bottom to top) or across the width (otherwise).
        const tBoxinpack s1 = p.Slot(1);
        if (bottomToTop) {
            // Numbering runs along the length first, then across, then up, so slot 1 is the second
            // row and slot 2 the second column.
            EXPECT_EQ(s1.offL, 100);
            EXPECT_EQ(s1.offW, 0);
            EXPECT_EQ(p.Slot(2).offW, 80);
        } else {
            EXPECT_EQ(s1.offL, 0);
            // Here numbering runs across first, then up, then along: one row holds 2 x 3 = 6
            // units, which is why slot 6 is the first one at length 100.
            EXPECT_EQ(s1.offW, 80);
            EXPECT_EQ(p.Slot(2).offH, 50);
            EXPECT_EQ(p.Slot(6).offL, 100);
        }
        int firstInRow = 0;
        int atBottom = 0;
        for (int32_t i = 0; i < p.slotCount; ++i) {
            const tBoxinpack s = p.Slot(i);
            firstInRow += s.firstInRow ? 1 : 0;
            atBottom += s.atBottom ? 1 : 0;
            // The index counts rows, not distance, so it stays valid when the block is stretched
            // further down.
            EXPECT_EQ(s.indexL, s.offL == 0 ? 0 : 1);
        }
        // One for each of the 2 columns in each of the 3 layers.
        EXPECT_EQ(firstInRow, 6);
        // The lowest layer holds 2 x 2 units.
        EXPECT_EQ(atBottom, 4);
        // Stretched by the builders, the block shares the free room out between its rows and
        // columns, unit by unit as kept in its slots.
        tPackageInfo stretched = p;
        // The stretched package is a copy, so the stored one keeps its size. Length 230 leaves 30
        // over the two rows, which moves the second row from 100 to 130; width 170 leaves 10,
        // which moves the second column from 80 to 90.
        stretched.length = 230;
        stretched.width = 170;
        for (int32_t i = 0; i < p.slotCount; ++i) {
            EXPECT_EQ(stretched.BoxOffsetL(i), p.Slot(i).indexL == 0 ? 0 : 130);
            EXPECT_EQ(stretched.BoxOffsetW(i), p.Slot(i).indexW == 0 ? 0 : 90);
        }
    }
}

// Nested units sink into each other, so a further unit adds only the stack height and a volume
// step in place of its full height and volume.
TEST(TryAddPackage, NestedStack) {
    CreationModel m;
    tBoxInfo& b = m.AddBox(50, 50, 40);
    b.hasStackHeight = true;
    b.stackHeight = 5;
    b.nestedVolumeStep = 10000;
    tConfigInfo& c = AddConfig(b, 50, 50, 40);
    c.heightPadding = 1;
    // Makes the effective volume differ from the geometric one, so that a sum using the wrong one
    // of the two is noticed.
    c.effVolume = c.volume / 2;
    TryAddPackage(m.bd, b, c, 1, 1, 2, *m.c, false, 0);
    ASSERT_EQ(m.bd.packages.size(), 1u);
    const tPackageInfo& p = *m.bd.packages[0];
    EXPECT_EQ(p.height, 40 + 5 + 1);  // not twice the height
    // The second unit starts one step up, stack height 5 plus padding 1, not on top of the first
    // unit's 40.
    EXPECT_EQ(p.Slot(1).offH, 6);
    EXPECT_EQ(p.volume, c.volume + 10000);
    // The nested step is scaled to the effective volume. With a configuration volume of 50 x 50 x
    // 40 = 100000 and half of it effective, this is 50000 + 0.1 x 50000 = 55000.
    EXPECT_DOUBLE_EQ(p.origVolume, c.effVolume + 10000 / c.volume * c.effVolume);
    // The gross figure ignores nesting and counts both units in full.
    EXPECT_EQ(p.grossOrigVolume, 2 * c.effVolume);
}

TEST(TryAddPackage, DiagonalConfiguration) {
    for (bool feature : {false, true}) {
        // The unit of 130 is longer than both sides of this floor, 120 and 70, so it can only lie
        // at an angle.
        CreationModel m(120, 70, 100);
        if (feature) m.fx.SetFeature(ftrDiagonallyOk);
        tBoxInfo& b = m.AddBox(130, 10, 10);
        tConfigInfo& c = AddConfig(b, 130, 10, 10);
        TryAddPackage(m.bd, b, c, 1, 1, 1, *m.c, false, 0);
        ASSERT_EQ(m.bd.packages.size(), feature ? 1u : 0u);
        if (feature) {
            // The block claims nearly the whole floor, 118.8 x 69.3, and not the unit's own 130 x
            // 10, so nothing is planned beside it as if it lay straight.
            EXPECT_DOUBLE_EQ(m.bd.packages[0]->length, 0.99 * 120);
            EXPECT_DOUBLE_EQ(m.bd.packages[0]->width, 0.99 * 70);
        }
    }
    // Longer than the container by less than the tolerance is longer all the same: the unit lies
    // across, and the block takes the diagonal's size.
    CreationModel m(120, 70, 100);
    m.fx.SetFeature(ftrDiagonallyOk);
    // Only 0.000005 longer than the 120 container.
    tBoxInfo& b = m.AddBox(120.000005, 10, 10);
    tConfigInfo& c = AddConfig(b, 120.000005, 10, 10);
    TryAddPackage(m.bd, b, c, 1, 1, 1, *m.c, false, 0);
    ASSERT_EQ(m.bd.packages.size(), 1u);
    EXPECT_DOUBLE_EQ(m.bd.packages[0]->length, 0.99 * 120);
}

// ---- AddPackage and SetPackageBox for combinations -------------------------------------------------

TEST(SetPackageBox, CombinationSumsAndMatching) {
    // A combination of two different boxes, b at the bottom and a on top, filled slot by slot to
    // follow how the package's values change with each call.
    CreationModel m;
    tBoxInfo& a = m.AddBox(100, 80, 50);
    a.sequence = 4;
    a.cost = 3;
    tBoxInfo& b = m.AddBox(100, 80, 40);
    b.sequence = 2;
    b.cost = 5;
    tConfigInfo& ca = AddConfig(a, 100, 80, 50);
    tConfigInfo& cb = AddConfig(b, 100, 80, 40);
    ca.matching.Clear();  // empty on the first slot
    // Only b's configuration contains a code, so the package has a non-empty set after slot 0 that
    // the next slot can reduce.
    cb.matching.Include(3);
    ca.stackId = 1;
    cb.stackId = 2;
    cb.notOnFloor = true;
    // The first flag is false because the package mixes boxes. Its height of 90 is the sum of the
    // two units, 40 + 50; AddPackage is given the sizes and does not work them out from the slots.
    AddPackage(m.bd, false, ptBox, 1, 1, 2, 0, 100, 80, 90, 500, 1, 2, 0, false, false, false, kBlockKind);
    const tPackageInfo& p = *m.bd.packages.back();
    EXPECT_EQ(p.StoredSlots().size(), 2u);
    EXPECT_EQ(p.rollAxis, kNotRound);
    // Starts at the package height and is lowered as slots are filled; it ends at 40 below.
    EXPECT_EQ(p.minUnitHeight, 90);
    EXPECT_EQ(p.origLength, 100);
    // The lower slot goes first. The package takes over its notOnFloor flag and its matching set.
    SetPackageBox(m.bd, 0, b, 0, cb, 0, 0, 0, true, *m.c);
    EXPECT_TRUE(p.notOnFloor);
    EXPECT_TRUE(p.matching.Contains(3));
    // Placed at height 40, on top of b, so it is not at the bottom.
    SetPackageBox(m.bd, 1, a, 0, ca, 0, 0, 40, true, *m.c);
    EXPECT_TRUE(p.matching.IsEmpty());  // intersected with an empty set
    EXPECT_FALSE(p.spreadAllowed);
    // The value of b, which is the lower of 4 and 2.
    EXPECT_EQ(p.sequence, 2);
    EXPECT_EQ(p.units, 2);
    // The costs of both boxes add up, 5 + 3.
    EXPECT_EQ(p.cost, 8);
    // The smallest unit height so far: 90 at the start, then 40 from b, which the 50 of a does not
    // raise.
    EXPECT_EQ(p.minUnitHeight, 40);
    EXPECT_EQ(p.box, &b);
    EXPECT_TRUE(p.Slot(0).atBottom);
    EXPECT_FALSE(p.Slot(1).atBottom);
    // Out of range or without a package: nothing happens.
    SetPackageBox(m.bd, 2, a, 0, ca, 0, 0, 0, true, *m.c);
    // Unit count 2 afterwards shows that neither the index past the end nor the negative one was
    // added to the sums.
    SetPackageBox(m.bd, -1, a, 0, ca, 0, 0, 0, true, *m.c);
    EXPECT_EQ(p.units, 2);
    tBData empty(&m.fx.options, &m.gap);
    // There is no last package to work on here. Nothing is expected explicitly; the call just has
    // to return without touching the empty list.
    SetPackageBox(empty, 0, a, 0, ca, 0, 0, 0, true, *m.c);

    m.fx.SetFeature(ftrDolmeth);
    AddPackage(m.bd, true, ptBox, 2, 1, 1, 0, 200, 80, 50, 0, 1, 1, 0, false, false, false, kBlockKind);
    SetPackageBox(m.bd, 0, a, 0, ca, 0, 0, 0, true, *m.c);
    // Changed between the two calls, so slot 0 was filled with the former unit count and slot 1
    // with 3.
    ca.units = 3;
    SetPackageBox(m.bd, 1, a, 0, ca, 100, 0, 0, false, *m.c);
    // Two slots at a cost of 3 each; multiplying by the units would add 9 for the second slot. The
    // new package is read through back() because p still refers to the first.
    EXPECT_EQ(m.bd.packages.back()->cost, 6);  // the box's cost per slot, whatever its units
}

// Everything a package holds, its slots included; references as box index and presence.
std::string PackageText(const tPackageInfo& p) {
    // std::to_string writes six decimals, so differences below that do not show in the comparison.
    auto d = [](double v) { return std::to_string(v) + " "; };
    auto i = [](int64_t v) { return std::to_string(v) + " "; };
    // A field added to the package has to be added here as well, or a leftover value in it goes
    // unnoticed by the reuse test. Pointers are reduced to presence or box index, because
    // addresses differ between two models.
    std::string s = d(p.length) + d(p.width) + d(p.height) + i(p.slotCount) + i(p.units) + i(p.nl) +
                    i(p.nw) + i(p.nh) + i(p.singleBox) + i(p.spreadAllowed) + i(p.productType) + i(p.rollAxis) +
                    i(p.box != nullptr ? p.box->index : -1) + i(p.rotation) + i(p.config != nullptr) + i(p.sequence) +
                    i(p.batch != nullptr) + i(p.group != nullptr) + i(p.bottomTopOnly) + i(p.origBottomTopOnly) +
                    i(p.notOnFloor) + d(p.supportStartL) + d(p.supportStartW) + d(p.sofaPartA.lcoord) +
                    d(p.sofaPartB.wcoord) + d(p.sofaPartC.hcoord) + d(p.volume) + d(p.origVolume) +
                    d(p.grossOrigVolume) + d(p.weight) + d(p.factor) + d(p.supportedWeight) +
                    d(p.origSupportedWeight) + i(p.topStackCode) + i(p.bottomStackCode) + i(p.combiCode) + i(p.kind) +
                    i(p.noOverhangOnTop) + i(p.loadOnOutside) + i(p.optional) + d(p.cost) + d(p.qvalue) +
                    d(p.costFactor) + i(p.sofaFacing) + d(p.origLength) + d(p.origWidth) + d(p.origHeight) +
                    d(p.minUnitHeight) + d(p.topLayerBottom);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and never end the loop.
    for (int b = 0; b < 256; ++b) {
        if (p.matching.Contains(static_cast<uint8_t>(b))) s += "m" + i(b);
    }
    // The number of stored slots is written separately from slotCount, so a slot list left over at
    // another length is visible too.
    s += "slots " + i(static_cast<int64_t>(p.StoredSlots().size()));
    for (int32_t k = 0; k < p.slotCount; ++k) {
        const tBoxinpack b = p.Slot(k);
        // A slot that was never filled may have no box, which is written as -1.
        s += "| " + i(b.box != nullptr ? b.box->index : -1) + i(b.rotation) + i(b.config != nullptr) + d(b.offL) +
             d(b.offW) + d(b.offH) + i(b.indexL) + i(b.indexW) + i(b.firstInRow) + i(b.atBottom) +
             d(b.supportStartL) + d(b.supportStartW) + d(b.supportEndL) + d(b.supportEndW);
    }
    return s;
}

// Builds the same small package once on reused storage and once in a fresh model, then compares
// the two as text.
TEST(AddPackage, APackageOfAnEarlierListStartsAsNew) {
    // The package list keeps cleared packages for the next generation: one handed out again
    // must carry nothing of its earlier use.
    auto make = [](CreationModel& m) {
        tBoxInfo& b = m.AddBox(60, 40, 30);
        tConfigInfo& c = AddConfig(b, 60, 40, 30);
        c.matching.Include(2);
        AddPackage(m.bd, false, ptBox, 1, 1, 2, 0, 60, 40, 60, 300, 1, 1, 0, false, false, false, kBlockKind);
        // Slot 1 is left alone so that old contents in it would show up in the text; filling it
        // would hide them.
        SetPackageBox(m.bd, 0, b, 0, c, 0, 0, 0, true, *m.c);  // slot 1 stays empty
        return PackageText(*m.bd.packages.back());
    };

    CreationModel m;
    tBoxInfo& a = m.AddBox(100, 80, 50);
    a.cost = 4;
    tConfigInfo& ca = AddConfig(a, 100, 80, 50);
    ca.matching.Include(7);
    ca.notOnFloor = true;
    // Chosen to differ from the later package in as much as possible: other type, 8 slots where
    // that one has 2, flags set and another kind.
    AddPackage(m.bd, true, ptSofa, 2, 2, 2, 3, 200, 160, 100, 900, 5, 6, 7, true, true, true, 2);
    for (int32_t k = 0; k < 8; ++k) {
        // The bits of k give the position: bit 0 along, bit 1 across, bit 2 up. For k = 5 that is
        // length 100, width 0, height 50.
        SetPackageBox(m.bd, k, a, 1, ca, (k & 1) * 100.0, (k >> 1 & 1) * 80.0, (k >> 2) * 50.0, k == 0, *m.c);
    }
    // Kept beyond ClearPackages only to compare addresses.
    tPackageInfo* old = m.bd.packages.back();
    // What the generation and the builders change afterwards.
    old->costFactor = 3;
    old->sequence = 12;
    old->sofaPartA = {1, 2, 3};
    old->sofaPartB = {1, 2, 3};
    old->sofaPartC = {1, 2, 3};
    old->sofaFacing = true;
    old->factor = 0.5;
    // Locals that outlive the old package's use; a new package still pointing to them would be
    // written as having a batch and a group.
    tBatchInfo batch;
    tGroupInfo group;
    old->batch = &batch;
    old->group = &group;
    m.bd.ClearPackages();
    EXPECT_TRUE(m.bd.packages.empty());

    const std::string reused = make(m);
    EXPECT_EQ(m.bd.packages.size(), 1u);
    // Without this the comparison below would prove little, since a newly allocated package starts
    // empty anyway.
    EXPECT_EQ(m.bd.packages.back(), old);  // the storage was reused

    CreationModel fresh;
    // Added only so that the box created in make gets the same index as in the first model; the
    // index is part of the text.
    fresh.AddBox(100, 80, 50);
    EXPECT_EQ(reused, make(fresh));
}

TEST(SetPackageBox, SupportZone) {
    CreationModel m;
    m.c->minSupportFactor = 0.2;
    tBoxInfo& b = m.AddBox(100, 50, 40);
    tConfigInfo& c = AddConfig(b, 100, 50, 40);
    AddPackage(m.bd, true, ptBox, 1, 2, 1, 0, 100, 100, 40, 0, 1, 1, 0, false, false, false, kBlockKind);
    SetPackageBox(m.bd, 0, b, 0, c, 0, 0, 0, true, *m.c);
    // Turned, the unit takes 50 along the length and 100 across, so the margins of the support
    // zone swap as well.
    SetPackageBox(m.bd, 1, b, 1, c, 0, 50, 0, true, *m.c);  // odd rotation: width along the length
    const tPackageInfo& p = *m.bd.packages.back();
    // The zone leaves out the support factor's share at both ends: 0.2 x 100 = 20, so it runs from
    // 20 to 80. Across, 0.2 x 50 = 10.
    EXPECT_DOUBLE_EQ(p.Slot(0).supportStartL, 20);
    EXPECT_DOUBLE_EQ(p.Slot(0).supportEndL, 80);
    EXPECT_DOUBLE_EQ(p.Slot(0).supportStartW, 10);
    EXPECT_DOUBLE_EQ(p.Slot(1).supportStartL, 10);
    // Counted from the package's edge: the slot's offset of 50 plus 0.2 x 100.
    EXPECT_DOUBLE_EQ(p.Slot(1).supportStartW, 50 + 20);
    // The package takes the larger start of its slots in each direction: 20 from slot 0 along the
    // length, 70 from slot 1 across.
    EXPECT_DOUBLE_EQ(p.supportStartL, 20);
    EXPECT_DOUBLE_EQ(p.supportStartW, 70);

    // The absolute overhang limit takes over when it leaves less overhang.
    m.c->settings.absmaxunitoverhang = 5;
    AddPackage(m.bd, true, ptBox, 1, 1, 1, 0, 100, 50, 40, 0, 1, 1, 0, false, false, false, kBlockKind);
    SetPackageBox(m.bd, 0, b, 0, c, 0, 0, 0, true, *m.c);
    // The factor alone would start the zone at 20 and allow 80 of overhang; the absolute limit
    // allows 5, so support has to reach 100 - 5.
    EXPECT_DOUBLE_EQ(m.bd.packages.back()->Slot(0).supportStartL, 95);
}

// ---- FitsDiagonally ---------------------------------------------------------------------------------

TEST(FitsDiagonally, Table) {
    struct Case {
        // The rectangle uses only length and width; its height is left at 0.
        T3DBaseObject obj, rect;
        bool fits;
    };
    // The width needed is that of the turned unit. The 130 x 60 x 10 unit fits since it may be
    // laid so that its 10 counts instead of its 60. In the last two rows the unit fits lengthwise,
    // so the smallest side decides: 60 is over 50, while 50 just fits.
    const Case cases[] = {
        {{130, 10, 10}, {120, 50, 0}, false},  // needs about 68.7
        {{130, 10, 10}, {120, 70, 0}, true},
        {{10, 130, 10}, {50, 120, 0}, false},  // orientation of either does not matter
        {{10, 130, 10}, {70, 120, 0}, true},
        {{130, 60, 10}, {120, 70, 0}, true},   // the height may lie across
        {{100, 60, 60}, {120, 50, 0}, false},  // fits lengthwise but not its smallest side
        {{100, 60, 50}, {120, 50, 0}, true},
    };
    for (const Case& k : cases) {
        EXPECT_EQ(FitsDiagonally(k.obj, k.rect), k.fits) << k.obj.length << "x" << k.obj.width << "x"
                                                          << k.obj.height << " in " << k.rect.length << "x"
                                                          << k.rect.width;
    }
}

// ---- ApplyUnitSpacing -----------------------------------------------------------------------------

TEST(ApplyUnitSpacing, ConfigurationsFromUnspacedDimensions) {
    // A box and a roll with different margins and paddings in each direction, so that a margin
    // applied to the wrong side gives a wrong sum.
    CreationModel m;
    m.c->settings.unitlengthmargin = 2;
    m.c->settings.unitwidthmargin = 1;
    m.c->settings.unitheightmargin = 0.5;
    tBoxInfo& b = m.AddBox(100, 80, 50);
    tConfigInfo& c = AddConfig(b, 100, 80, 50);
    c.lengthPadding = 10;
    c.widthPadding = 20;
    c.heightPadding = 30;
    tBoxInfo& r = m.AddBox(60, 60, 100, 5, ptRoll);
    tConfigInfo& rc = AddConfig(r, 60, 60, 100);
    rc.lengthPadding = 3;
    rc.widthPadding = 7;
    // The second pass must give the same sizes as the first. Adding to the already spaced length
    // would give 124 in place of 112.
    for (int i = 0; i < 2; ++i) {
        ApplyUnitSpacing(m.bd, *m.c);
        // Unit size plus margin plus padding: 100 + 2 + 10, and below 80 + 1 + 20 and 50 + 0.5 +
        // 30.
        EXPECT_EQ(c.length, 112);
        EXPECT_EQ(c.width, 101);
        EXPECT_EQ(c.height, 80.5);
        // A roll is round, so both sides take the length values, 60 + 2 + 3; the width margin 1
        // and width padding 7 are not used.
        EXPECT_EQ(rc.width, 65);  // length margin and padding all round
        EXPECT_EQ(rc.length, 65);
    }
    // The extremes in the box data are renewed from the spaced sizes: lengths 112 and 65, heights
    // 80.5 and 100.5.
    EXPECT_EQ(m.bd.minLength, 65);
    EXPECT_EQ(m.bd.minLengthAtPrep, 65);
    EXPECT_EQ(m.bd.maxUnitLength, 112);
    EXPECT_EQ(m.bd.minUnitHeight, 80.5);
    EXPECT_EQ(m.bd.maxUnitHeight, 100.5);
    EXPECT_EQ(m.bd.minFootprintSide, 65);
}

// Pre-placed boxes carry the spacing once, however often the package generation runs.
TEST(ApplyUnitSpacing, FixedBoxesDoNotGrowOnRepeatedCalls) {
    CreationModel m;
    m.c->settings.unitlengthmargin = 2;
    m.c->settings.unitwidthmargin = 1;
    m.c->settings.unitheightmargin = 3;
    tBoxInfo& roll = m.AddBox(60, 60, 100, 5, ptRoll);
    m.bd.fixedBoxes.push_back(std::make_unique<tFixedboxInfo>());
    m.bd.fixedBoxes.push_back(std::make_unique<tFixedboxInfo>());
    tFixedboxInfo& f = *m.bd.fixedBoxes[0];
    tFixedboxInfo& g = *m.bd.fixedBoxes[1];
    // SetDims gives the unspaced size, from which the spacing is derived again on later calls.
    f.SetDims(100, 80, 50);
    g.SetDims(60, 60, 100);
    // Only the link to its box tells that this fixed box is a roll; f has none and is treated as a
    // plain box.
    g.box = &roll;
    for (int i = 0; i < 3; ++i) {
        ApplyUnitSpacing(m.bd, *m.c);
        EXPECT_EQ(f.length, 102);
        EXPECT_EQ(f.width, 81);
        EXPECT_EQ(f.height, 53);
        // 60 + 2, where the width margin would give 61.
        EXPECT_EQ(g.width, 62);  // a roll takes the length margin across
    }
    // A changed spacing is derived from the unspaced dimensions, not added.
    m.c->settings.unitlengthmargin = 0;
    ApplyUnitSpacing(m.bd, *m.c);
    // Taking off the margin gives back 100; a version that only adds would stay at 102.
    EXPECT_EQ(f.length, 100);

    // A quarter turn of box data and container keeps the spacing where the turn takes it.
    m.c->settings.unitlengthmargin = 2;
    ApplyUnitSpacing(m.bd, *m.c);
    m.bd.Rotate90(*m.c);
    // The margins belong to directions of the container, so they have to turn with it. Without the
    // swap the next call would give 80 + 2 by 100 + 1 instead of 81 x 102.
    std::swap(m.c->settings.unitlengthmargin, m.c->settings.unitwidthmargin);
    // Checked before the next spacing call: the turn itself already has to carry the spaced sizes
    // along.
    EXPECT_EQ(f.length, 81);
    EXPECT_EQ(f.width, 102);
    ApplyUnitSpacing(m.bd, *m.c);
    EXPECT_EQ(f.length, 81);
    EXPECT_EQ(f.width, 102);
    // Turning back, with the margins swapped back too, must lead to the starting sizes again, 102
    // x 81.
    m.bd.Rotate90(*m.c);
    std::swap(m.c->settings.unitlengthmargin, m.c->settings.unitwidthmargin);
    ApplyUnitSpacing(m.bd, *m.c);
    EXPECT_EQ(f.length, 102);
    EXPECT_EQ(f.width, 81);

    // Dimensions set anew are the new unspaced ones.
    f.SetDims(40, 30, 20);
    ApplyUnitSpacing(m.bd, *m.c);
    EXPECT_EQ(f.length, 42);
    EXPECT_EQ(f.width, 31);
    EXPECT_EQ(f.height, 23);
}

// ---- NoBoxMustGoBelow, MaxFitAnyContainer, MinContainersNeeded -------------------------------------

TEST(NoBoxMustGoBelow, AnotherBoxMustStandUnder) {
    CreationModel m;
    tBoxInfo& a = m.AddBox(100, 80, 50);
    tConfigInfo& ca = AddConfig(a, 100, 80, 50);
    ca.stackCode = 2;
    tBoxInfo& b = m.AddBox(100, 80, 50);
    // A layer of 4 units, so its stack code counts only while at least 4 units of b are left.
    tConfigInfo& cb = AddConfig(b, 100, 80, 50, 1, 4);
    cb.isPredefinedLayer = true;
    cb.stackCode = 5;  // code 2 may stand on 5, 5 not on 2
    // Units left per box, looked up by box index: a first, then b.
    std::vector<int32_t> counts = {10, 10};
    EXPECT_TRUE(NoBoxMustGoBelow(m.bd, ca, counts));  // always without the feature
    m.fx.SetFeature(ftrHZV);
    // Box b has 10 units left, enough for its layer, and its code 5 has to be under code 2.
    EXPECT_FALSE(NoBoxMustGoBelow(m.bd, ca, counts));
    counts[1] = 3;  // too few for the layer: no stack code for the count
    EXPECT_TRUE(NoBoxMustGoBelow(m.bd, ca, counts));
    EXPECT_TRUE(NoBoxMustGoBelow(m.bd, ca, std::vector<int32_t>{10}));  // short array counts 0
    counts[1] = 10;
    // Asked for b's own configuration: a has code 2, which need not go under 5, so nothing is in
    // the way.
    EXPECT_TRUE(NoBoxMustGoBelow(m.bd, cb, counts));  // the own box does not count
}

TEST(MaxFitAnyContainer, LargestOverContainerTypes) {
    CreationModel m(100, 100, 100);
    m.c->usableVolume = 1e6;
    // The second type is twice as long, so it holds 16 cubes of 50 where the first holds 8.
    const int32_t big = m.fx.AddContainer(fixture::MakeContainer(200, 100, 100));
    m.fx.Container(big).usableVolume = 2e6;
    tBoxInfo& b = m.AddBox(50, 50, 50, 100);
    AddConfig(b, 50, 50, 50);
    // Both the volume bound, 2000000 / 125000 = 16, and the room allow 16; the stock of 100 is no
    // limit.
    EXPECT_EQ(MaxFitAnyContainer(m.bd, b, m.fx.cdata), 16);
    // A container whose volume bound is not above the best so far is not estimated.
    m.fx.Container(big).usableVolume = 1e6;  // bound 8 < 8 from the first: skipped
    EXPECT_EQ(MaxFitAnyContainer(m.bd, b, m.fx.cdata), 8);
    m.fx.Container(big).usableVolume = 2e6;
    // A unit without volume sets no bound; the capacity still answers.
    b.unitVolume = 0;
    EXPECT_EQ(MaxFitAnyContainer(m.bd, b, m.fx.cdata), 16);
}

TEST(MinContainersNeeded, OnePerContainerUnits) {
    CreationModel m;
    tBoxInfo& a = m.AddBox(1, 1, 1, 7);
    tBoxInfo& b = m.AddBox(1, 1, 1, 9);
    tBoxInfo& c = m.AddBox(1, 1, 1, 20);
    a.maxNumPerContainer = 1;
    b.maxNumPerContainer = 1;
    // Must not count, as it allows two per container: 20 / 2 = 10 would otherwise exceed the
    // expected 9.
    c.maxNumPerContainer = 2;
    // Without the feature the function gives no lower bound.
    EXPECT_EQ(MinContainersNeeded(m.bd), 0);
    m.fx.SetFeature(ftrCallomere);
    // The larger of 7 and 9, not their sum: units of different boxes may share a container, units
    // of the same box may not.
    EXPECT_EQ(MinContainersNeeded(m.bd), 9);
}

}  // namespace
}  // namespace trv
