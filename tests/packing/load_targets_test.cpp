/*
 * Checks the functions that decide how many units of each box type one container should get, and
 * the totals and filters around them. Each test builds a small model with a single container type
 * at index 0, adds boxes in a fixed order, calls the function under test and compares the counts
 * or the changed box fields. The expected vectors follow the order in which the boxes were added,
 * so inserting a box shifts them. The functions write into shared box, batch and group records, so
 * a second call in the same test starts from what the first one left there.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "box_data_model.hpp"
#include "box_fixture.hpp"
#include "fixture.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;
using boxfix::MakeBox;

// One engine thread's options, one container type (index 0) of 1000 units of volume and weight
// capacity, and the box data over them.
struct TargetsModel : boxfix::BoxDataModel {
    // The sides give a volume of 1000 and the weight capacity is set to the same number. Since
    // AddBox makes weight equal to volume, both bounds bind together until a test changes one of
    // them.
    TargetsModel() : BoxDataModel(10, 10, 10) { c->weightCapacity = 1000; }

    // A box of unit volume and unit weight uv, allowed in container type 0.
    tBoxInfo& AddBox(int32_t remaining, double uv = 1, bool allowed = true) {
        // The height carries the whole unit volume: 1 x 1 x uv. These boxes are meant for
        // arithmetic on volume and weight; tests that need a real shape add a configuration.
        tBoxInfo& b = AppendBox(1, 1, uv, remaining);
        b.roundQuantity = remaining;
        b.origQuantity = remaining;
        b.weight = uv;
        // The set is created even when nothing is added to it, so a box with allowed = false is
        // restricted to no container at all rather than left unrestricted.
        b.containerSet.emplace(4);
        if (allowed) b.containerSet->Add(0);
        return b;
    }

    // Runs SetLoadTargets for container index 0. The counts start at -1 and the flag at true,
    // values no test expects from an untouched entry, so a target or a cleared flag that was not
    // written shows up as a mismatch.
    std::vector<int32_t> Targets(bool* limited = nullptr) {
        std::vector<int32_t> counts(bd.boxes.size(), -1);
        bool lim = true;
        SetLoadTargets(bd, counts, *c, lim, 0);
        if (limited != nullptr) *limited = lim;
        return counts;
    }
};

using Counts = std::vector<int32_t>;

// ---- SetLoadTargets ---------------------------------------------------------------------------------

TEST(SetLoadTargets, MaxPerContainerTakesTheContainer) {
    // All 23 units would fit in 1000, so the zeros for the first and third box come from the rule
    // and not from capacity: the box with a maximum gets its 5 and has the container to itself.
    // The feature changes nothing in the counts, only whether they are reported as limited.
    for (bool force : {false, true}) {
        TargetsModel m;
        if (force) m.fx.SetFeature(ftrForceMaxNum);
        m.AddBox(7);
        m.AddBox(12).maxNumPerContainer = 5;
        m.AddBox(4);
        bool limited = false;
        EXPECT_EQ(m.Targets(&limited), (Counts{0, 5, 0}));
        EXPECT_EQ(limited, force);
    }
    {
        TargetsModel m;
        m.fx.SetFeature(ftrForceMaxNum);
        // The feature stays on, yet this option wins: the box gets all 12 units despite its
        // maximum of 5, and the flag is cleared.
        m.fx.options.onecontainerperseqno = true;  // no per-container rule at all
        m.AddBox(12).maxNumPerContainer = 5;
        m.AddBox(4);
        bool limited = true;
        EXPECT_EQ(m.Targets(&limited), (Counts{12, 4}));
        EXPECT_FALSE(limited);
    }
    {
        // Not allowed in this container: the rule does not apply to it.
        TargetsModel m;
        // The disallowed box gets 0 itself and, just as important, does not push the next box out
        // of the container.
        m.AddBox(12, 1, false).maxNumPerContainer = 5;
        m.AddBox(4);
        EXPECT_EQ(m.Targets(), (Counts{0, 4}));
    }
}

TEST(SetLoadTargets, FewerThanTheMaximumLeft) {
    {
        TargetsModel m;  // not a pallet: skipped, the general rule applies
        m.AddBox(3).maxNumPerContainer = 5;
        m.AddBox(4);
        EXPECT_EQ(m.Targets(), (Counts{3, 4}));
    }
    {
        TargetsModel m;  // a pallet that the rest of the box overfills goes to that box alone
        m.c->isPallet = true;
        m.AddBox(4);
        // 3 units of 400 make 1200, more than the pallet's 1000 in both volume and weight. The
        // target is still 3, so it is not cut down to what fits.
        m.AddBox(3, 400).maxNumPerContainer = 5;
        EXPECT_EQ(m.Targets(), (Counts{0, 3}));
    }
    {
        TargetsModel m;  // the rest fits the pallet: general rule
        m.c->isPallet = true;
        m.AddBox(4);
        // 2 units of 400 make 800, and the other box's 4 bring it to 804, still below 1000.
        m.AddBox(2, 400).maxNumPerContainer = 5;
        EXPECT_EQ(m.Targets(), (Counts{4, 2}));
    }
}

TEST(SetLoadTargets, KeepFullPallets) {
    TargetsModel m;
    m.fx.SetFeature(ftrKeepFullPallets);
    m.c->isPallet = true;
    m.AddBox(10, 50);   // 500: not nearly full
    m.AddBox(9, 100);   // 900 = 90 %
    m.AddBox(20, 100);  // also, but later
    // The first box in list order that nearly fills the pallet takes it, even though the third has
    // more left. Off a pallet the same boxes get everything they have, 3400 in volume against
    // 1000, so these targets are no capacity check.
    EXPECT_EQ(m.Targets(), (Counts{0, 9, 0}));
    m.c->isPallet = false;
    EXPECT_EQ(m.Targets(), (Counts{10, 9, 20}));
}

// V = 9 x capped volume: N = 10 containers at 90 % use.
TEST(SetLoadTargets, BoxesWithoutSequenceSpreadOverContainers) {
    // The spread box gets its share per container, rounded up: 25 over 10 is 2.5 and gives 3. An
    // exact 20 over 10 also gives 3 by default and 2 with the feature, which also keeps a
    // remainder of 2 in one container.
    struct Case {
        std::string name;
        TFeature feature;
        bool withFeature;
        int32_t remaining;
        int32_t expected;
    };
    const Case cases[] = {
        {"25 over 10", ftrZZZ, false, 25, 3},
        {"20 over 10", ftrZZZ, false, 20, 3},
        {"Pendrow 20 over 10", ftrPendrowMfg, true, 20, 2},
        {"Pendrow 2 stay together", ftrPendrowMfg, true, 2, 2},
        {"1 over 10", ftrZZZ, false, 1, 1},
    };
    for (const Case& k : cases) {
        TargetsModel m;
        if (k.withFeature) m.fx.SetFeature(k.feature);
        // Weight equals volume here, so the capacity is raised out of reach and the number of
        // containers follows from the volume alone.
        m.c->weightCapacity = 1e9;
        // The big box tops the spread one up to exactly 9000, whatever the case's remaining is, so
        // every case has the same ten containers. It has no noSequence flag and keeps its single
        // unit.
        tBoxInfo& big = m.AddBox(1, 9000 - k.remaining);
        tBoxInfo& spread = m.AddBox(k.remaining);
        spread.noSequence = true;
        m.AddBox(30, 1, false);
        EXPECT_EQ(m.Targets(), (Counts{1, k.expected, 0})) << k.name;
        (void)big;
    }
    {
        // One container by volume but ten by weight.
        TargetsModel m;
        m.AddBox(25, 1).noSequence = true;
        // 25 units of 400 weigh 10000 against 1000, while their volume of 25 needs one container.
        // The larger number of containers decides, and 25 over 10 gives 3.
        m.bd.activeBoxes.front()->weight = 400;
        EXPECT_EQ(m.Targets(), (Counts{3}));
    }
}

// A container without volume or weight capacity sets no bound of that kind.
TEST(SetLoadTargets, ZeroCapacitiesDoNotBind) {
    TargetsModel m;
    m.c->cappedVolume = 0;
    m.c->weightCapacity = 0;
    m.AddBox(25).noSequence = true;
    m.AddBox(0, 0).noSequence = true;
    EXPECT_EQ(m.Targets(), (Counts{25, 0}));
    m.c->cappedVolume = 1000;
    // Taken literally, this capacity would call for 25 million containers and a target of 1. The
    // expected 25 shows that a capacity this small counts as none, like zero.
    m.c->weightCapacity = 1e-6;
    EXPECT_EQ(m.Targets(), (Counts{25, 0}));
}

// The feature bypasses both the maximum of 5 and the allowed set: even the box not allowed in this
// container gets its 4 units.
TEST(SetLoadTargets, VantricLoadsEverything) {
    TargetsModel m;
    m.fx.SetFeature(ftrVantric);
    m.AddBox(12).maxNumPerContainer = 5;
    m.AddBox(4, 1, false);
    bool limited = true;
    EXPECT_EQ(m.Targets(&limited), (Counts{12, 4}));
    EXPECT_FALSE(limited);
}

TEST(SetLoadTargets, OnePerContainerUnits) {
    for (bool dabromit : {false, true}) {
        TargetsModel m;
        m.fx.SetFeature(ftrCallomere);
        if (dabromit) m.fx.SetFeature(ftrDabromit);
        // The batches are stored in the order 3, 1, so the lower sequence is not the first entry.
        for (int32_t seq : {3, 1}) {
            m.bd.batches.push_back(std::make_unique<tBatchInfo>());
            m.bd.batches.back()->sequence = seq;
        }
        tBoxInfo& a = m.AddBox(6);
        a.maxNumPerContainer = 1;
        a.sequence = 3;
        // While every box is limited to one per container, the call also rewrites the box: it
        // moves from sequence 3 to 1 and to the batch of that sequence. With the second feature
        // the target is 0 instead.
        EXPECT_EQ(m.Targets(), (Counts{dabromit ? 0 : 1}));
        if (!dabromit) {
            EXPECT_EQ(a.sequence, 1);
            EXPECT_EQ(a.batch, m.bd.batches[1].get());
        }
        m.AddBox(4);  // not every box is one per container any more
        EXPECT_EQ(m.Targets(), (Counts{1, 4}));
    }
}

// ---- TargetDiffBoxes --------------------------------------------------------------------------------

TEST(TargetDiffBoxes, BoxTypesNeededForMinimumUtilisation) {
    // A count of n fills n x 10 percent. With 4, 3, 1, 1 the largest box gives 40 and the two
    // largest 70, so a minimum of 70 needs two types. A target of 1 is raised to that number,
    // while a larger target of 3 stays. If the boxes together stay below the minimum, the result
    // is 5 + 1 = 6, no limit.
    struct Case {
        std::string name;
        int32_t minUtil;
        Counts counts;
        int32_t target;
        int32_t expected;
    };
    // Four boxes of unit volume 100 in 1000 of usable volume; the fifth box is not allowed. No limit
    // is the number of active boxes + 1.
    const Case cases[] = {
        {"below 10 percent: unchanged", 9, {5, 5, 5, 5, 5}, 1, 1},
        {"one box reaches 40 %", 40, {4, 1, 1, 1, 9}, 1, 1},
        {"two needed, target 1", 70, {4, 3, 1, 1, 9}, 1, 2},
        {"four needed, target 1", 90, {3, 2, 2, 2, 9}, 1, 4},
        {"four needed, target 0: no limit", 90, {3, 2, 2, 2, 9}, 0, 6},
        {"never reached: no limit", 90, {1, 1, 1, 1, 9}, 3, 6},
        {"two needed, target 3 stays", 70, {4, 3, 1, 1, 9}, 3, 3},
    };
    for (const Case& k : cases) {
        TargetsModel m;
        m.c->settings.minutildiffboxtarget = k.minUtil;
        for (int i = 0; i < 4; ++i) m.AddBox(10, 100);
        // Its count of 9 would reach 90 percent alone, so the expected numbers hold only if the
        // disallowed box is left out of the sum.
        m.AddBox(10, 100, false);
        int32_t target = k.target;
        TargetDiffBoxes(m.bd, target, k.counts, *m.c, 0);
        EXPECT_EQ(target, k.expected) << k.name;
        // From 10 percent on the search runs and sets visited on the disallowed box as well as on
        // the boxes it picks; below that the flag is not checked.
        if (k.minUtil >= 10) {
            EXPECT_TRUE(m.bd.activeBoxes[4]->visited) << k.name;
        }
    }
}

TEST(TargetDiffBoxes, HardMinimumFillAndTies) {
    TargetsModel m;
    m.c->settings.minutildiffboxtarget = 10;
    m.c->minFillIsHard = true;
    // One box gives 30 percent, enough for the 10 set above but not for the hard 50; two give 60.
    // The stricter fill decides, and the target goes from 0 to 2 rather than to the no-limit value
    // 4.
    m.c->minFillFraction = 0.5;
    tBoxInfo& a = m.AddBox(10, 100);
    tBoxInfo& b = m.AddBox(10, 100);
    m.AddBox(10, 100);
    int32_t target = 0;
    TargetDiffBoxes(m.bd, target, Counts{3, 3, 3}, *m.c, 0);
    EXPECT_EQ(target, 2);  // 50 % needs two of the three
    EXPECT_TRUE(a.visited);  // ties keep the earlier boxes
    EXPECT_TRUE(b.visited);
    EXPECT_FALSE(m.bd.activeBoxes[2]->visited);
}

// ---- maximum per container ----------------------------------------------------------------------------

TEST(HasMaxPerContainer, Table) {
    struct Case {
        int32_t maxNum, remaining;
        bool callomere, expected;
    };
    // Without the feature, any maximum above 0 counts. With it, the maximum must be above 1 and
    // cover all that remains: 5 for 5 holds and 2 for 1 holds, but 5 for 12 and 1 for 1 do not.
    const Case cases[] = {
        {0, 5, false, false}, {1, 5, false, true},  {1, 5, true, false}, {1, 1, true, false},
        {5, 5, true, true},   {5, 12, true, false}, {5, 12, false, true}, {2, 1, true, true},
    };
    for (const Case& k : cases) {
        TargetsModel m;
        if (k.callomere) m.fx.SetFeature(ftrCallomere);
        tBoxInfo& b = m.AddBox(k.remaining);
        b.maxNumPerContainer = k.maxNum;
        EXPECT_EQ(HasMaxPerContainer(m.bd, b), k.expected) << k.maxNum << " " << k.remaining << " " << k.callomere;
    }
}

TEST(ComputeMaxPerContainer, LargestFitOverAllowedContainers) {
    TargetsModel m;
    m.c->settings.loadproducttogether = true;
    m.c->availableCount = 1;
    m.c->length = m.c->width = m.c->height = 100;
    m.c->cappedVolume = 1e6;
    m.c->weightCapacity = 1e6;
    // Adding a container can move the ones already in the set, so c is fetched again and big is
    // taken only after this call. The new index is 1, which the allowed sets below rely on.
    const int32_t k1 = m.fx.AddContainer(fixture::MakeContainer(200, 100, 100));
    m.c = &m.fx.Container(0);  // the set has grown
    TContainerInfo& big = m.fx.Container(k1);
    big.availableCount = 1;
    big.cappedVolume = 2e6;
    big.weightCapacity = 1e6;
    big.useOnlyIfRequired = true;
    // 125000 is the volume of a 50 cube, matching the configuration: 2 x 2 x 2 = 8 fit the first
    // container and 4 x 2 x 2 = 16 the long one.
    tBoxInfo& a = m.AddBox(50, 125000);
    AddConfig(a, 50, 50, 50);
    a.containerSet->Add(1);
    tBoxInfo& b = m.AddBox(5, 125000);
    AddConfig(b, 50, 50, 50);
    tBoxInfo& none = m.AddBox(0, 1);
    none.quantity = 0;
    // A leftover value that the call must overwrite with 0, because the quantity is 0.
    none.maxPerContainer = 9;

    ComputeMaxPerContainer(m.bd, m.fx.cdata);
    EXPECT_EQ(a.maxPerContainer, 8);  // the big one only when required
    EXPECT_EQ(b.maxPerContainer, 5);  // never above the quantity
    EXPECT_EQ(none.maxPerContainer, 0);

    a.containerSet.emplace(4);
    a.containerSet->Add(1);  // the big one is all it may use
    ComputeMaxPerContainer(m.bd, m.fx.cdata);
    EXPECT_EQ(a.maxPerContainer, 16);

    // Without one of the three settings nothing changes.
    m.c->settings.loadproducttogether = false;
    // The last call wrote 16, so a 1 that survives shows that the function left the field alone.
    a.maxPerContainer = 1;
    ComputeMaxPerContainer(m.bd, m.fx.cdata);
    EXPECT_EQ(a.maxPerContainer, 1);
}

// ---- totals -------------------------------------------------------------------------------------------

TEST(RemainingTotals, SumsOverActiveBoxes) {
    TargetsModel m;
    tBoxInfo& nested = m.AddBox(5, 10);
    nested.hasStackHeight = true;
    nested.nestedVolumeStep = 2;
    nested.qValue = 0.1;
    nested.cost = 3;
    tBoxInfo& plain = m.AddBox(4, 10);
    plain.weight = 7;
    plain.qValue = 0.25;
    plain.cost = 1;
    // Optional boxes count in the units, 5 + 4 + 100 = 109, but not in volume, weight or cost,
    // where these 100 would add 1000, 1000 and 500.
    tBoxInfo& opt = m.AddBox(100, 10);
    opt.optional = true;
    opt.cost = 5;
    EXPECT_EQ(TotalRemainingUnits(m.bd), 109);
    EXPECT_EQ(TotalRemainingVolume(m.bd), 18 + 40);  // one nested stack: 10 + 4 x 2, not 50
    EXPECT_EQ(TotalRemainingWeight(m.bd), 5 * 10 + 4 * 7);
    EXPECT_DOUBLE_EQ(TotalRemainingValue(m.bd), 0.5 + 1);
    EXPECT_EQ(TotalRemainingCost(m.bd), 15 + 4);
    // A nesting box with nothing left adds no volume.
    nested.remaining = 0;
    EXPECT_EQ(TotalRemainingVolume(m.bd), 40);
}

TEST(SumBatchGroupTotals, FromTheCounts) {
    TargetsModel m;
    for (int i = 0; i < 2; ++i) {
        m.bd.batches.push_back(std::make_unique<tBatchInfo>());
        m.bd.groups.push_back(std::make_unique<tGroupInfo>());
    }
    // Stale values from an earlier run: the sums must start from zero, also for a batch whose
    // boxes have no count this time.
    m.bd.batches[1]->volumeTotal = 99;
    m.bd.groups[1]->weightTarget = 99;
    tBoxInfo& a = m.AddBox(10, 2);
    tBoxInfo& b = m.AddBox(10, 3);
    tBoxInfo& c = m.AddBox(10, 5);
    a.sequence = 1;
    b.sequence = 1;
    c.sequence = 2;
    a.batch = b.batch = m.bd.batches[0].get();
    c.batch = m.bd.batches[1].get();
    a.group = c.group = m.bd.groups[0].get();
    b.group = m.bd.groups[1].get();
    // A weight different from the volume of 5 keeps the two sums apart: two units add 10 to the
    // batch volume but 2 to the group weight.
    c.weight = 1;

    // The first batch gets 4 x 2 + 1 x 3 = 11. Groups cut across batches: the first group holds a
    // and c, and only a has a count, so it gets 8.
    SumBatchGroupTotals(m.bd, Counts{4, 1, 0});
    EXPECT_FALSE(m.bd.mixedSequences);  // the other sequence has no count
    EXPECT_EQ(m.bd.batches[0]->volumeTotal, 11);
    EXPECT_EQ(m.bd.batches[0]->quantityTotal, 5);
    EXPECT_EQ(m.bd.batches[1]->volumeTotal, 0);
    EXPECT_EQ(m.bd.groups[0]->volumeTarget, 8);
    EXPECT_EQ(m.bd.groups[0]->weightTarget, 8);
    EXPECT_EQ(m.bd.groups[1]->weightTarget, 3);

    // Now b of sequence 1 and c of sequence 2 both have counts, which makes the sequences mixed.
    // The group weight of 2 replaces the earlier 8 instead of adding to it.
    SumBatchGroupTotals(m.bd, Counts{0, 1, 2});
    EXPECT_TRUE(m.bd.mixedSequences);
    EXPECT_EQ(m.bd.batches[1]->volumeTotal, 10);
    EXPECT_EQ(m.bd.groups[0]->weightTarget, 2);
}

TEST(DropIncompleteGroups, WholeGroupOrNothing) {
    TargetsModel m;
    m.bd.groups.push_back(std::make_unique<tGroupInfo>());
    m.bd.groups.push_back(std::make_unique<tGroupInfo>());
    m.bd.groups[0]->index = 1;  // a real group; the second is not
    tBoxInfo& a = m.AddBox(10);
    tBoxInfo& b = m.AddBox(10);
    tBoxInfo& c = m.AddBox(10);
    tBoxInfo& d = m.AddBox(10);
    a.group = b.group = m.bd.groups[0].get();
    c.group = d.group = m.bd.groups[1].get();
    DropIncompleteGroups(m.bd);
    EXPECT_EQ(a.remaining + b.remaining, 20);
    // A group is incomplete as soon as one member's roundQuantity is below its remaining, here 8
    // of 10. Box a could be loaded in full but is zeroed along with b. AddBox sets both numbers
    // equal, so the first call dropped nothing.
    b.roundQuantity = 8;  // cannot be loaded completely
    d.roundQuantity = 8;  // not a real group: stays
    DropIncompleteGroups(m.bd);
    EXPECT_EQ(a.remaining, 0);
    EXPECT_EQ(a.roundQuantity, 0);
    EXPECT_EQ(b.remaining, 0);
    EXPECT_EQ(c.remaining, 10);
    EXPECT_EQ(d.remaining, 10);
}

// ---- configurations against a container ------------------------------------------------------------

TEST(RemoveUnfitConfigs, KeepsWhatFits) {
    // A sofa may swap length and width to fit, a box may not. The limits have a small tolerance:
    // 130.000009 still passes for 130, while 100.0001 is too much for 100. The 140 long box
    // exceeds the length but fits the width of 230, which needs the feature.
    struct Case {
        std::string name;
        TProdType type;
        double l, w, h, stackWeight;
        bool diagonal;
        bool kept;
    };
    // Container 130 long, 230 wide, 100 high, weight capacity 1000.
    const Case cases[] = {
        {"sofa 120 x 220", ptSofa, 120, 220, 90, 0, false, true},
        {"sofa turned 220 x 120", ptSofa, 220, 120, 90, 0, false, true},
        {"box 220 x 120", ptBox, 220, 120, 90, 0, false, false},
        {"box at the limits", ptBox, 130.000009, 230, 100, 1000.000009, false, true},
        {"too high", ptBox, 100, 100, 100.0001, 0, false, false},
        {"too heavy", ptBox, 100, 100, 90, 1000.001, false, false},
        {"long, across with the feature", ptBox, 140, 10, 10, 0, true, true},
        {"long, without the feature", ptBox, 140, 10, 10, 0, false, false},
    };
    for (const Case& k : cases) {
        TargetsModel m;
        if (k.diagonal) m.fx.SetFeature(ftrDiagonallyOk);
        m.c->SetDims(130, 230, 100);
        tBoxInfo& b = m.AddBox(5);
        b.productType = k.type;
        // A small configuration that fits in every case, so the size of the list tells whether the
        // one under test was removed.
        AddConfig(b, 10, 10, 10);
        tConfigInfo& c = AddConfig(b, k.l, k.w, k.h);
        c.stackWeight = k.stackWeight;
        RemoveUnfitConfigs(m.bd, b, *m.c);
        ASSERT_GE(b.configs.size(), 1u) << k.name;
        EXPECT_EQ(b.configs.size(), k.kept ? 2u : 1u) << k.name;
    }
    TargetsModel m;
    // With part spaces in use, a configuration of 1000 a side stays although the container
    // measures 10.
    m.bd.partSpacesUsed = true;
    tBoxInfo& b = m.AddBox(5);
    AddConfig(b, 1000, 1000, 1000);
    RemoveUnfitConfigs(m.bd, b, *m.c);
    EXPECT_EQ(b.configs.size(), 1u);
}

TEST(OtherBoxBlocksPair, PredefinedLayerThatStandsOnNeither) {
    TargetsModel m;
    m.c->matching.Include(0);
    tBoxInfo& a = m.AddBox(10);
    tConfigInfo& ca = AddConfig(a, 10, 10, 10);
    ca.stackCode = 2;
    tBoxInfo& b = m.AddBox(10);
    tConfigInfo& cb = AddConfig(b, 10, 10, 10);
    cb.stackCode = 3;
    tBoxInfo& o = m.AddBox(10);
    // The last argument makes this a layer of 8 units, the number the quantity is compared with
    // below.
    tConfigInfo& layer = AddConfig(o, 10, 10, 10, 1, 8);
    layer.isPredefinedLayer = true;
    layer.stackCode = 4;  // 4 may stand on neither 2 nor 3 (a higher code carries a lower one)
    EXPECT_TRUE(OtherBoxBlocksPair(m.bd, ca, cb, *m.c));
    // Only quantity changes; remaining is still 10, so it is the quantity that must cover the
    // layer's 8 units.
    o.quantity = 7;  // fewer units than the layer
    EXPECT_FALSE(OtherBoxBlocksPair(m.bd, ca, cb, *m.c));
    o.quantity = 10;
    layer.stackCode = 3;  // may stand on 3
    EXPECT_FALSE(OtherBoxBlocksPair(m.bd, ca, cb, *m.c));
    layer.stackCode = 4;
    layer.matching.Clear();
    layer.matching.Include(9);  // does not match the container
    EXPECT_FALSE(OtherBoxBlocksPair(m.bd, ca, cb, *m.c));
    // Matching is restored so that the layer would count again; the false that follows then comes
    // from the layer being one of the pair.
    layer.matching.Include(0);
    EXPECT_FALSE(OtherBoxBlocksPair(m.bd, ca, layer, *m.c));  // its own box does not count
}

TEST(GridUnits, HalfToEven) {
    struct Case {
        double containerLength, x, expected;
    };
    // Above a length of 1000 the value is divided by 10 before rounding; at exactly 1000 it is
    // not. So 1225 becomes 122.5 and then 122, while 1235 becomes 123.5 and then 124: halves go to
    // the even neighbour, also below zero.
    const Case cases[] = {
        {1001, 1234.5, 123}, {1000, 1234.5, 1234}, {1000, 1235.5, 1236}, {1001, 1225, 122},
        {1001, 1235, 124},   {500, 12.5, 12},      {500, -2.5, -2},      {1000, 0.49, 0},
    };
    for (const Case& k : cases) {
        TargetsModel m;
        m.c->length = k.containerLength;
        EXPECT_EQ(GridUnits(*m.c, k.x), k.expected) << k.containerLength << " " << k.x;
    }
}

}  // namespace
}  // namespace trv
