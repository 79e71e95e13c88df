/*
 * Checks two estimates that run over the box data: how much box volume one container can take
 * against the volume still to pack, and what a unit effectively costs in space once rows and
 * levels leave gaps. Each test builds a Model, adds boxes, adjusts limits, features or zones, and
 * only then runs the estimate. Results come back in two ways, through output arguments and as
 * effective volumes written into the boxes and configurations, so many tests check both. Every
 * case starts from a fresh Model, because the estimates leave their values behind in the box data.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "box_data_model.hpp"
#include "box_fixture.hpp"
#include "fixture.hpp"
#include "packing/box_data.hpp"
#include "packing/capacity_estimates.hpp"
#include "packing/container_info.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;
using boxfix::MakeBox;

// One engine thread's options, a cube container 100 x 100 x 100 (type 0) and the box data.
struct Model : boxfix::BoxDataModel {
    // Weight and value capacities are set so high that geometry alone decides how many units fit,
    // unless a case lowers one of them.
    explicit Model(double L = 100, double W = 100, double H = 100) : BoxDataModel(L, W, H) {
        c->weightCapacity = 1e9;
        c->valueMax = 1e12;
    }

    // A box l x w x h with one upright configuration, allowed in the container types given.
    tBoxInfo& AddBox(double l, double w, double h, int32_t remaining, std::initializer_list<int32_t> types = {0}) {
        // The box and its single configuration share the same dimensions. Their weight of 1 lets a
        // weight capacity be read directly as a number of units.
        tBoxInfo& b = AppendBox(l, w, h, remaining);
        b.weight = 1;
        // The set has to be created before types can be added to it. A box whose set lacks the
        // estimated container's type counts in the overall total but not in that container's
        // volume.
        b.containerSet.emplace(4);
        b.containerSet->Add(types);
        tConfigInfo& cfg = AddConfig(b, l, w, h);
        cfg.weight = 1;
        return b;
    }

    // The first pair is what one container can take and the second what remains to be packed; the
    // special values count only part of the boxes.
    struct Volumes {
        double forContainer = 0, specialForContainer = 0, total = 0, specialTotal = 0;
    };
    // All four outputs start at zero. The default ix of 0 matches the container type that AddBox
    // allows by default.
    Volumes Estimate(bool lastOnly = false, int32_t ix = 0) {
        Volumes v;
        EstimateContainerVolumes(bd, *c, ix, v.forContainer, v.specialForContainer, v.total, v.specialTotal,
                                 lastOnly);
        return v;
    }
};

// ---- EstimateContainerVolumes -----------------------------------------------------------------------

TEST(EstimateContainerVolumes, OneBoxTypeCountsPlainUnitVolume) {
    // Two units fit along each side of the cube, so 2 x 2 x 2 = 8 go into one container, while the
    // total counts all 20 remaining.
    Model m;
    m.c->usableVolume = 5e5;  // would give a share below the unit volume with several box types
    tBoxInfo& b = m.AddBox(50, 50, 50, 20);
    const auto v = m.Estimate();
    EXPECT_EQ(v.forContainer, 8 * 125000.0);
    EXPECT_EQ(v.total, 20 * 125000.0);
    EXPECT_EQ(v.specialForContainer, 8 * 125000.0);  // one container type: special
    EXPECT_EQ(v.specialTotal, 20 * 125000.0);
    EXPECT_EQ(b.effUnitVolume, 125000);
}

// Each case changes one condition on a 50 x 50 x 50 unit of which 8 fit by geometry and 20 remain.
// Fractional limits round down to whole units: a weight of 3.5 gives 3, a value of 55 at cost 10
// gives 5, and a volume of 6.5 units gives 6.
TEST(EstimateContainerVolumes, LimitsOnUnitsPerContainer) {
    struct Case {
        std::string name;
        std::function<void(Model&, tBoxInfo&)> setup;
        // Given in units; the check multiplies it by the unit volume of 125000.
        double forContainer;
    };
    const std::vector<Case> cases = {
        {"no limit", [](Model&, tBoxInfo&) {}, 8},
        {"qvalue 0.25", [](Model&, tBoxInfo& b) { b.qValue = 0.25; }, 4},
        {"weight", [](Model& m, tBoxInfo&) { m.c->weightCapacity = 3.5; }, 3},
        {"value", [](Model& m, tBoxInfo& b) { b.cost = 10; m.c->valueMax = 55; }, 5},
        {"capped volume", [](Model& m, tBoxInfo&) { m.c->cappedVolume = 6.5 * 125000; }, 6},
        {"max per container", [](Model&, tBoxInfo& b) { b.maxNumPerContainer = 2; b.remaining = 2; }, 2},
        {"given zones", [](Model& m, tBoxInfo&) {
             // Capacity is counted per zone and added up: the first zone takes 1 x 2 x 2 = 4 units
             // and the second takes 1, so 5 in all.
             m.c->zones.emplace_back(T3DCoord{0, 0, 0}, 50, 100, 100);
             m.c->zones.emplace_back(T3DCoord{50, 0, 0}, 50, 50, 50);
         }, 5},
        {"automatic zones do not limit", [](Model& m, tBoxInfo&) {
             // This zone alone would hold a single unit, so the expected 8 shows that the whole
             // container is counted once autoZoned is set.
             m.c->zones.emplace_back(T3DCoord{0, 0, 0}, 50, 50, 50);
             m.c->autoZoned = true;
         }, 8},
        {"never split: below the largest per container", [](Model& m, tBoxInfo& b) {
             // Only 8 units fit where 9 belong together, so the box contributes nothing rather
             // than a partial 8.
             m.c->settings.neversplitboxes = true;
             b.maxPerContainer = 9;
         }, 0},
        // A unit without weight or volume (not above the tolerance) sets no limit of that kind,
        // even against a capacity of 0.
        {"weightless unit", [](Model& m, tBoxInfo& b) { b.configs[0]->weight = 0; m.c->weightCapacity = 0; }, 8},
        {"unit without volume", [](Model& m, tBoxInfo& b) { b.configs[0]->volume = 1e-6; m.c->cappedVolume = 0; }, 8},
    };
    for (const Case& k : cases) {
        Model m;
        tBoxInfo& b = m.AddBox(50, 50, 50, 20);
        // The setup runs after the box is added, so it can override both the container's limits
        // and the values AddBox assigned.
        k.setup(m, b);
        EXPECT_EQ(m.Estimate().forContainer, k.forContainer * 125000) << k.name;
    }
}

// A box type with more units left than its maximum per container (25 against 10) pushes the other
// types out of the total, and itself counts with 10 units only. With ftrCallomere set, every type
// counts with all its remaining units instead.
TEST(EstimateContainerVolumes, BoxFillingItsLimitIsAllThatCounts) {
    for (bool callomere : {false, true}) {
        Model m;
        if (callomere) m.fx.SetFeature(ftrCallomere);
        m.AddBox(10, 10, 10, 30);
        tBoxInfo& limited = m.AddBox(50, 50, 50, 25);
        limited.maxNumPerContainer = 10;
        m.AddBox(20, 20, 20, 30);
        const auto v = m.Estimate(true);
        if (callomere) {
            EXPECT_EQ(v.total, 30 * 1000.0 + 25 * 125000.0 + 30 * 8000.0);
        } else {
            EXPECT_EQ(v.total, 10 * 125000.0);
            EXPECT_EQ(v.forContainer, 8 * 125000.0);  // the container's own limit still applies
        }
    }
}

// The two boxes have the same three dimensions in a different order, so they merge into one type
// of 10 + 5 units. With neversplitboxes they stay apart, which makes two types and brings the
// weighting back.
TEST(EstimateContainerVolumes, SameSizeBoxTypesMerge) {
    for (bool neverSplit : {false, true}) {
        Model m;
        m.c->settings.neversplitboxes = neverSplit;
        // In whole rows 30 units fit, so the share is about 1e5 / 30 = 3333 against a unit volume
        // of 24000.
        m.c->usableVolume = 1e5;  // shares far below the unit volume when the estimate weighs them
        tBoxInfo& a = m.AddBox(40, 30, 20, 10);
        tBoxInfo& b = m.AddBox(30, 20, 40, 5);
        const auto v = m.Estimate();
        if (!neverSplit) {
            // One box type of 15 units: no weighting.
            EXPECT_EQ(v.total, 15 * 24000.0);
            EXPECT_EQ(a.effUnitVolume, 24000);
            EXPECT_EQ(b.effUnitVolume, 24000);
        } else {
            EXPECT_LT(a.effUnitVolume, 24000);
            EXPECT_LT(v.total, 15 * 24000.0);
        }
    }
}

// The share is the usable volume divided by the units that fit. Below the unit volume it is used
// as it is; above, it is blended 80 to 20 with the unit volume. In the capped case the share is
// 1250000 and the blend 1025000, so the cap of 156250 decides.
TEST(EstimateContainerVolumes, EffectiveUnitVolumeShare) {
    struct Case {
        std::string name;
        double usable;
        TFeature feature;
        bool withFeature;
        int variant;
        double effA;
    };
    // Box A 50^3 takes 8 units: share = usable / 8.
    const Case cases[] = {
        {"share below the unit volume", 5e5, ftrZZZ, false, 0, 62500},
        {"share above it is blended", 2e6, ftrZZZ, false, 0, 0.8 * 250000 + 0.2 * 125000},
        {"capped at 1.25 units", 1e7, ftrBelsingar, true, 0, 1.25 * 125000},
        {"not on variant 0", 5e5, ftrVemmacor, true, 0, 125000},
        {"on variant 1", 5e5, ftrQXW, true, 1, 62500},
    };
    for (const Case& k : cases) {
        Model m;
        // The feature column is read only when withFeature is true, so ftrZZZ has no effect in the
        // first two cases.
        if (k.withFeature) m.fx.SetFeature(k.feature);
        m.fx.SetThreadVariant(k.variant);
        m.c->usableVolume = k.usable;
        tBoxInfo& a = m.AddBox(50, 50, 50, 20);
        // A second box type is needed here, because a single type keeps its plain unit volume and
        // no share would be computed.
        m.AddBox(100, 100, 10, 20);
        m.Estimate();
        EXPECT_DOUBLE_EQ(a.effUnitVolume, k.effA) << k.name;
    }
}

// Two candidate box types: A (50^3, 8 per container) and B (100 x 100 x 10, 20 units, 10 per container).
TEST(EstimateContainerVolumes, RemainingVolumeRules) {
    struct Case {
        std::string name;
        double usable;
        int32_t nA;
        bool callomere, lastOnly;
        double total;
    };
    // The total uses the effective volume per unit, with two exceptions: a type with a single unit
    // left counts its plain volume when the effective one is larger, and lastOnly counts plain
    // volumes throughout. With ftrCallomere a larger effective volume is blended again, giving
    // 185000 for A and 148000 for B.
    const Case cases[] = {
        // A: share 62500 below its unit volume; B: share 50000 below its own.
        {"effective below the unit", 5e5, 20, false, false, 20 * 62500.0 + 20 * 50000.0},
        // A: 0.8 x 250000 + 0.2 x 125000 = 225000; B: 0.8 x 200000 + 0.2 x 100000 = 180000.
        {"effective above, one unit", 2e6, 1, false, false, 125000.0 + 20 * 180000.0},
        {"effective above, several", 2e6, 20, false, false, 20 * 225000.0 + 20 * 180000.0},
        {"effective above, blended", 2e6, 20, true, false,
         20 * (0.6 * 225000 + 0.4 * 125000) + 20 * (0.6 * 180000 + 0.4 * 100000)},
        {"last only counts units", 5e5, 20, false, true, 20 * 125000.0 + 20 * 100000.0},
    };
    for (const Case& k : cases) {
        Model m;
        if (k.callomere) m.fx.SetFeature(ftrCallomere);
        m.c->usableVolume = k.usable;
        m.AddBox(50, 50, 50, k.nA);
        m.AddBox(100, 100, 10, 20);
        EXPECT_DOUBLE_EQ(m.Estimate(k.lastOnly).total, k.total) << k.name;
    }
}

// In each type fewer units remain than would fit, so the remaining counts decide. The sum for the
// container is 1003000, more than the cube's 1000000, because the types are added up without
// clipping to the container.
TEST(EstimateContainerVolumes, CandidatesAndSpecialBoxes) {
    Model m;
    m.c->usableVolume = 1e6;
    // Allowed in two container types this box still counts as special, while the next one with
    // three does not.
    tBoxInfo& special = m.AddBox(50, 50, 50, 4, {0, 1});
    tBoxInfo& general = m.AddBox(100, 100, 10, 5, {0, 1, 2});
    // Not allowed in type 0, so its 7 units appear only in the overall total.
    tBoxInfo& elsewhere = m.AddBox(10, 10, 10, 7, {1});
    tBoxInfo& perc = m.AddBox(10, 10, 10, 3, {0});
    // This flag keeps the box out of the special volume for the container, though it still counts
    // in the special total.
    perc.configUnitIsPerc = true;
    const auto v = m.Estimate(true);
    EXPECT_EQ(v.forContainer, 4 * 125000.0 + 5 * 100000.0 + 3 * 1000.0);
    EXPECT_EQ(v.specialForContainer, 4 * 125000.0);
    EXPECT_EQ(v.total, 4 * 125000.0 + 5 * 100000.0 + 7 * 1000.0 + 3 * 1000.0);
    EXPECT_EQ(v.specialTotal, 4 * 125000.0 + 3 * 1000.0);
    (void)special;
    (void)general;
    (void)elsewhere;
}

// Four units turned around each other can beat plain rows when the container's sides are just long
// enough for the mix. One unit less of length, 79 instead of 80, already rules the pattern out.
TEST(EstimateContainerVolumes, PinwheelPatterns) {
    struct Case {
        double L, W;
        double best;
    };
    // A 50 x 30 x 50 unit with a linked configuration, two stack levels in 100 of height.
    const Case cases[] = {
        {80, 80, 8},     // 50 + 30 fits: 4 per level, where plain rows give 3
        {110, 110, 16},  // 50 + 2 x 30 fits: 8 per level, where plain rows give 6
        {79, 80, 6},     // neither pattern: the plain capacity
    };
    for (const Case& k : cases) {
        Model m(k.L, k.W, 100);
        tBoxInfo& b = m.AddBox(50, 30, 50, 40);
        tConfigInfo& turned = AddConfig(b, 30, 50, 50, 2);
        // The link runs one way, from the first configuration to its turned counterpart. With 40
        // units left, the remaining count does not limit any case.
        b.configs[0]->linkedConfig = &turned;
        const auto v = m.Estimate(true);
        EXPECT_EQ(v.forContainer, k.best * 75000) << k.L << " x " << k.W;
    }
}

// ---- EstimateEffectiveVolumes -----------------------------------------------------------------------

// The loss factors are computed in single precision.
double EffFactor(double L, double len) {
    // Cutting to an integer gives the whole units that fit. L must be at least len, or n becomes 0
    // and the next division has no finite result.
    const auto n = static_cast<double>(static_cast<int64_t>(L / len));
    // The narrowing to float is deliberate: several tests compare for exact equality, and a double
    // here would differ in the last digits. For 100 and 30 the value is 3.333 / 3 = 1.111.
    const float f = static_cast<float>(L / len / n);
    const double p = f;
    // With p = 1.111 this gives 0.1 + 1 = 1.1; an exact fit has p = 1 and gives 1, so no loss.
    return (1 - 1 / p) + p / p;
}

TEST(EstimateEffectiveVolumes, WholeRowsLoseSpace) {
    // Only the 30 long side fails to divide its extent, leaving 10 of 100 unused; 60 / 20 and 40 /
    // 20 are whole. The 10 x 10 x 10 box divides all three extents and keeps its volume of 1000.
    Model m(100, 60, 40);
    m.c->cappedVolume = 1;  // the boxes do not fit one container: effective values stay
    tBoxInfo& a = m.AddBox(30, 20, 20, 10);
    tBoxInfo& b = m.AddBox(10, 10, 10, 5);
    double effective = 0;
    double volume = 0;
    EstimateEffectiveVolumes(m.bd, *m.c, effective, volume);
    const double factor = EffFactor(100, 30);
    EXPECT_NEAR(factor, 1.1, 1e-6);
    EXPECT_NE(factor, (1 - 0.9) + 1.0);  // not the double-precision value
    EXPECT_EQ(a.configs[0]->effVolume, 12000 * factor);
    EXPECT_EQ(a.effUnitVolume, 12000 * factor);
    EXPECT_EQ(b.effUnitVolume, 1000);
    EXPECT_EQ(effective, 10 * 12000 * factor + 5 * 1000);
    EXPECT_EQ(volume, effective);
}

// The 50 x 50 base fills the floor exactly, so any loss comes from the height. It applies only
// where units can be stacked on their own kind.
TEST(EstimateEffectiveVolumes, HeightFactorAndStacking) {
    struct Case {
        std::string name;
        int32_t maxStack;
        bool ownCodeStacks;
        double expectedFactor;
    };
    // 100 x 100 x 100, unit 50 x 50 x 30: three levels, f_h = (100 / 30) / 3.
    const Case cases[] = {
        {"stackable", 999999, true, EffFactor(100, 30)},
        {"max stack 1", 1, true, 1.0},
        {"may not stand on itself", 999999, false, 1.0},
        {"max stack 0 loses nothing in height", 0, true, 1.0},
    };
    for (const Case& k : cases) {
        Model m;
        m.c->cappedVolume = 1;
        tBoxInfo& a = m.AddBox(50, 50, 30, 10);
        m.AddBox(10, 10, 10, 5);
        tConfigInfo& c = *a.configs[0];
        c.maxStack = k.maxStack;
        if (!k.ownCodeStacks) {
            // Stack codes are switched on for this case alone, so the other cases are judged by
            // maxStack only.
            c.stackCode = 2;
            m.bd.stackCodesUsed = true;  // no rule lets code 2 stand on itself
            m.bd.InitStacks(3);
        }
        double effective = 0;
        double volume = 0;
        EstimateEffectiveVolumes(m.bd, *m.c, effective, volume);
        EXPECT_DOUBLE_EQ(c.effVolume, 75000 * k.expectedFactor) << k.name;
    }
}

TEST(EstimateEffectiveVolumes, SecondPass) {
    Model m(100, 60, 40);
    m.c->cappedVolume = 1;
    tBoxInfo& a = m.AddBox(30, 20, 20, 10);
    tConfigInfo& tall = AddConfig(a, 20, 20, 50);  // taller than the container
    tConfigInfo& pair = AddConfig(a, 50, 20, 20, 1, 2);  // 2 units, 50 long: 2 per 100, no loss
    tConfigInfo& single = *a.configs[0];
    // A shared cfIndex puts both configurations in one family. On its own the single unit would
    // get 12000 x 1.1 = 13200, but the pair loses nothing and costs 24000 / 2 = 12000 per unit.
    single.cfIndex = 7;
    pair.cfIndex = 7;
    // Set to the volume of two single units, since the outline of 50 x 20 x 20 would give only
    // 20000.
    pair.volume = 24000;
    m.AddBox(10, 10, 10, 5);
    double effective = 0;
    double volume = 0;
    EstimateEffectiveVolumes(m.bd, *m.c, effective, volume);
    EXPECT_EQ(tall.effVolume, tall.volume);  // not fitting in the first pass, its volume back after
    EXPECT_EQ(pair.effVolume, 24000);
    // The single unit of the same family takes the pair's lower value per unit.
    EXPECT_EQ(single.effVolume, 12000);
    EXPECT_EQ(a.effUnitVolume, 12000);
}

TEST(EstimateEffectiveVolumes, OneBoxTypeKeepsPlainVolumes) {
    Model m(100, 60, 40);
    // The boxes do not fit this capacity, so the plain volumes here come from there being only one
    // box type, not from the reset.
    m.c->cappedVolume = 1;
    tBoxInfo& a = m.AddBox(30, 20, 20, 10);
    double effective = 0;
    double volume = 0;
    EstimateEffectiveVolumes(m.bd, *m.c, effective, volume);
    EXPECT_EQ(a.configs[0]->effVolume, 12000);
    EXPECT_EQ(effective, 120000);
}

// When the plain volume of 10 x 12000 + 5 x 1000 = 125000 fits one container, the boxes go back to
// plain unit volumes and volume reports 125000. Splitting rule 4 or three length-split zones
// prevent this, and ftrVemmacor on variant 0 forces it even when the boxes do not fit.
TEST(EstimateEffectiveVolumes, ResetWhenTheBoxesFitOneContainer) {
    struct Case {
        std::string name;
        double capped;
        int zones;
        bool lengthSplit;
        uint8_t splittingRule;
        bool vemmacor;
        bool reset;
    };
    const Case cases[] = {
        {"fits by volume", 1e6, 0, false, 1, false, true},
        {"does not fit", 1, 0, false, 1, false, false},
        {"does not fit, variant 0 rule", 1, 0, false, 1, true, true},
        {"group splitting rule 4", 1e6, 0, false, 4, false, false},
        {"length-split zones, three", 1e6, 3, true, 1, false, false},
        {"length-split zones, two", 1e6, 2, true, 1, false, true},
    };
    for (const Case& k : cases) {
        Model m(100, 60, 40);
        if (k.vemmacor) m.fx.SetFeature(ftrVemmacor);
        m.fx.SetThreadVariant(0);
        m.fx.options.groupsplittingrule = k.splittingRule;
        m.c->cappedVolume = k.capped;
        m.c->lengthSplitZones = k.lengthSplit;
        for (int z = 0; z < k.zones; ++z) m.c->zones.emplace_back(T3DCoord{z * 30.0, 0, 0}, 30, 60, 40);
        tBoxInfo& a = m.AddBox(30, 20, 20, 10);
        m.AddBox(10, 10, 10, 5);
        double effective = 0;
        double volume = 0;
        EstimateEffectiveVolumes(m.bd, *m.c, effective, volume);
        const double eff = 12000 * EffFactor(100, 30);
        // The effective total keeps the row losses in every case; the reset touches only volume
        // and the values stored in the boxes.
        EXPECT_EQ(effective, 10 * eff + 5000) << k.name;
        EXPECT_EQ(volume, k.reset ? 125000 : effective) << k.name;
        EXPECT_EQ(a.effUnitVolume, k.reset ? 12000 : eff) << k.name;
        EXPECT_EQ(a.configs[0]->effVolume, k.reset ? 12000 : eff) << k.name;
    }
}

}  // namespace
}  // namespace trv
