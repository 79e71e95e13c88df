// Box preprocessing of the loading order: stacking levels, feature sequences, batches, groups and
// the renumbering of the sequences.
#include <gtest/gtest.h>

#include <vector>

#include "preprocess_fixture.hpp"

namespace trv {
namespace {

using prepfix::Container;
using prepfix::PrepFixture;
using prepfix::Step;

// Runs the box preprocessing on small models built in code and checks the loading order it leaves
// behind. Each test sets features and options, adds containers and box types, and only then runs
// the steps, because these read what was filled in before. RunThrough stops after the step under
// test, so its raw result can be seen; Process goes on through the renumbering. The two helpers
// list one number per box type in the order of bdata.boxes: the sequence in use now, and the one
// kept from before the renumbering. Later steps build on earlier ones: levels and feature
// sequences decide the batches, these and the groups decide the new numbers.
std::vector<int32_t> Sequences(PrepFixture& f) {
    std::vector<int32_t> out;
    for (const auto& b : f.bdata.boxes) out.push_back(b->sequence);
    return out;
}

// The number a box type had just before the renumbering. Features may already have changed it by
// then, so it can differ from the sequence the test put in: with stacking levels, boxes added with
// sequence 1 show 3, 1, 3, 2 here.
std::vector<int32_t> OrigSequences(PrepFixture& f) {
    std::vector<int32_t> out;
    for (const auto& b : f.bdata.boxes) out.push_back(b->origSequence);
    return out;
}

// The feature turns stacking counts into sequences, and stopping after Step::Stacking shows these
// before later steps touch them.
TEST(PreprocessGroups, StackingCountsAndLevelsBecomeSequences) {
    PrepFixture f;
    f.SetFeature(ftrDRoK);
    f.AddContainer(Container(1360, 245, 270));
    // Without stack rules a code carries every code up to its own: 3 carries all three box
    // types, 1 and 2 only those with code 1.
    const std::vector<std::pair<const char*, int32_t>> idAndCode = {{"A", 3}, {"B", 1}, {"C", 1}};
    for (const auto& [id, code] : idAndCode) {
        tBoxInfo& b = f.AddBox(40, 60, 30, 5);
        b.stackCode = code;
        b.id = id;  // equal volumes: the box order goes by id
    }
    // The tapered top goes to C, whose code equals that of B, so whatever differs between the two
    // afterwards comes from the top alone.
    f.Box(2).topType = ttTapered;
    f.RunThrough(Step::Stacking);
    // A box type counts itself: A with code 3 carries A, B and C, while B and C with code 1 carry
    // B and C. The tapered top of C does not lower its count.
    EXPECT_EQ((std::vector<int32_t>{f.Box(0).countLimit, f.Box(1).countLimit, f.Box(2).countLimit}),
              (std::vector<int32_t>{3, 2, 2}));
    // The distinct counts in falling order give the levels: 3 becomes sequence 1, and 2 becomes
    // sequence 2, shared by B and C.
    EXPECT_EQ(Sequences(f), (std::vector<int32_t>{1, 2, 2}));
    EXPECT_TRUE(f.Box(0).cannotStandOnAll);  // 3 may not stand on 1
    EXPECT_FALSE(f.Box(1).cannotStandOnAll);
    EXPECT_TRUE(f.Box(2).cannotStandOnAll);  // not a full top
}

TEST(PreprocessGroups, LevelsPutTheMostCarryingBoxTypesFirst) {
    PrepFixture f;
    f.SetFeature(ftrDRoK);
    f.SetFeature(ftrHZV);  // the top type no longer decides
    f.AddContainer(Container(1360, 245, 270));
    // Code 3 carries all four box types, code 2 carries three (1, 1 and 2), and code 1 carries the
    // two with code 1.
    for (int32_t code : {1, 3, 1, 2}) {
        tBoxInfo& b = f.AddBox(40, 60, 30, 5);
        b.stackCode = code;
        b.topType = ttTapered;
    }
    f.Process();
    // Carried by 4, 3 and 2 box types: three levels.
    EXPECT_EQ(OrigSequences(f), (std::vector<int32_t>{3, 1, 3, 2}));
    // Code 1 is the lowest here, so it may stand on every other code. Its tapered top would set
    // the flag, as it does for C in the test above, were it not for the second feature.
    EXPECT_FALSE(f.Box(0).cannotStandOnAll);
    EXPECT_EQ(f.bdata.numSequences, 3);

    PrepFixture plain;  // without the feature the counts are kept but sequences stay
    plain.AddContainer(Container(1360, 245, 270));
    // AddBox gives both box types sequence 1. The counts 1 and 2 would make two levels if the
    // feature were set.
    for (int32_t code : {1, 3}) plain.AddBox(40, 60, 30, 5).stackCode = code;
    plain.RunThrough(Step::Stacking);
    EXPECT_EQ(Sequences(plain), (std::vector<int32_t>{1, 1}));
    EXPECT_EQ(plain.Box(0).countLimit, 1);
    EXPECT_EQ(plain.Box(1).countLimit, 2);
}

// In variant 0 the feature numbers the box types one by one, provided they all came with the same
// sequence.
TEST(PreprocessGroups, SelvornGivesEachBoxTypeItsOwnSequenceInVariantZero) {
    struct Case {
        int variant;
        std::vector<int32_t> given;
        std::vector<int32_t> expected;
    };
    const std::vector<Case> cases = {
        {0, {1, 1, 1}, {1, 2, 3}},
        {1, {1, 1, 1}, {1, 1, 1}},
        {0, {1, 2, 1}, {1, 2, 1}},  // mixed sequences are kept
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.SetFeature(ftrSelvorn);
        f.SetThreadVariant(k.variant);
        f.AddContainer(Container(1360, 245, 270));
        for (int32_t s : k.given) f.AddBox(40, 60, 30, 5).sequence = s;
        f.RunThrough(Step::FeatureSequences);
        // The second given number is 1 in the uniform row and 2 in the mixed one, so this picks
        // out the one row whose sequences the feature rewrites.
        if (k.variant == 0 && k.given[1] == 1) {
            // The step counts from 0; the later renumbering moves these to 1, 2 and 3.
            EXPECT_EQ(Sequences(f), (std::vector<int32_t>{0, 1, 2}));
        }
        // Continues on the same model without a new Prepare, so the remaining steps work on the
        // sequences just checked.
        f.RunSteps(Step::Batches, Step::StackCodes);
        EXPECT_EQ(Sequences(f), k.expected) << k.variant;
    }
}

TEST(PreprocessGroups, BelsingarPutsScarceBoxTypesFirstInVariantOne) {
    PrepFixture f;
    f.SetFeature(ftrBelsingar);
    f.SetThreadVariant(1);
    f.AddContainer(Container(100, 100, 100));
    // Two cubes of 60 need 120 in any direction and the container offers 100, so five units need
    // five containers. Of the cubes of 20 it holds 5 x 5 x 5 = 125, more than the 40 ordered.
    tBoxInfo& scarce = f.AddBox(60, 60, 60, 5);  // one per container
    scarce.sequence = 3;
    tBoxInfo& many = f.AddBox(20, 20, 20, 40);
    many.sequence = 3;
    f.Process();
    // Both came with sequence 3, which is split into 5 for the scarce box type and 6 for the
    // other, so the scarce one goes first. The renumbering then closes the gap and makes them 1
    // and 2.
    EXPECT_EQ(OrigSequences(f), (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(Sequences(f), (std::vector<int32_t>{1, 2}));
    // Cleared along with the split; the run in variant 2 below shows the option still set where
    // the feature does nothing.
    EXPECT_FALSE(f.options.eachseqmustbefinished);
    EXPECT_TRUE(f.bdata.mixedSequences);

    PrepFixture other;  // another variant leaves the sequences
    other.SetFeature(ftrBelsingar);
    other.SetThreadVariant(2);
    other.AddContainer(Container(100, 100, 100));
    other.AddBox(60, 60, 60, 5).sequence = 3;
    other.Process();
    EXPECT_EQ(OrigSequences(other), (std::vector<int32_t>{3}));
    EXPECT_TRUE(other.options.eachseqmustbefinished);
}

TEST(PreprocessGroups, BatchesBySequenceAndByGroupWithinIt) {
    struct Case {
        bool withinGroups;
        std::vector<int32_t> groups;
        std::size_t batches;
        bool optionAfter;
    };
    // The columns are: the option before, the group of each box type, the number of batches, and
    // the option after. All box types share sequence 1, so only groups can separate them.
    const std::vector<Case> cases = {
        {false, {1, 2}, 1, false},
        {true, {1, 2}, 2, false},     // no two batches in one group: the option is cleared
        {true, {1, 1, 2}, 2, false},  // one batch per group in one sequence
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.options.usesequencewithingroups = k.withinGroups;
        f.AddContainer(Container(1360, 245, 270));
        for (int32_t g : k.groups) f.AddBox(40, 60, 30, 5).groupIndex = g;
        f.RunThrough(Step::Batches);
        EXPECT_EQ(f.bdata.batches.size(), k.batches);
        EXPECT_EQ(f.bdata.numBatches, static_cast<int32_t>(k.batches));
        EXPECT_EQ(f.options.usesequencewithingroups, k.optionAfter);
        for (const auto& b : f.bdata.boxes) ASSERT_NE(b->batch, nullptr);
        // The last box type has a group to itself where groups count, so the first batch holds the
        // others: 5 units for groups 1, 2 and 10 for 1, 1, 2. Without groups both box types are in
        // one batch, 5 + 5 = 10.
        EXPECT_EQ(f.bdata.batches[0]->quantityTotal,
                  k.withinGroups ? 5 * static_cast<int32_t>(k.groups.size() - 1) : 10);
        // One unit of 40 x 60 x 30 takes 72000.
        EXPECT_DOUBLE_EQ(f.bdata.batches[0]->volumeTotal, 72000.0 * f.bdata.batches[0]->quantityTotal);
    }

    PrepFixture kept;  // two sequences in one group keep the option
    kept.options.usesequencewithingroups = true;
    kept.AddContainer(Container(1360, 245, 270));
    for (int32_t s : {1, 2}) {
        tBoxInfo& b = kept.AddBox(40, 60, 30, 5);
        b.groupIndex = 4;
        b.sequence = s;
    }
    kept.RunThrough(Step::Batches);
    EXPECT_TRUE(kept.options.usesequencewithingroups);
    EXPECT_EQ(kept.bdata.batches.size(), 2u);
}

TEST(PreprocessGroups, FinishingEachSequenceAndMixingSequences) {
    struct Case {
        std::vector<int32_t> sequences;
        bool mixOk;
        int32_t staging;
        bool finish;
        bool mixOkAfter;
    };
    const std::vector<Case> cases = {
        {{1, 2}, true, 0, true, true},                                    // as many batches as box types
        {{1, 1}, true, 0, false, true},  {{1, 2}, true, 2, false, true},  // staging positions
        {{1, 1}, false, 0, false, true},                                  // one batch: mixing cannot hurt
        {{1, 2}, false, 0, true, false},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.options.sequencemixok = k.mixOk;
        f.options.numstagingpositions = k.staging;
        f.AddContainer(Container(1360, 245, 270));
        for (int32_t s : k.sequences) f.AddBox(40, 60, 30, 5).sequence = s;
        f.RunThrough(Step::Batches);
        EXPECT_EQ(f.bdata.finishEachSequence, k.finish);
        EXPECT_EQ(f.options.sequencemixok, k.mixOkAfter);
    }
    // Two box types in one batch would leave the flag off, as in the second case above; the
    // feature sets it all the same.
    PrepFixture tressun;
    tressun.SetFeature(ftrTressunCarsProg);
    tressun.AddContainer(Container(1360, 245, 270));
    tressun.AddBox(40, 60, 30, 5);
    tressun.AddBox(40, 60, 30, 5);
    tressun.RunThrough(Step::Batches);
    EXPECT_TRUE(tressun.bdata.finishEachSequence);
}

TEST(PreprocessGroups, GroupsAndTheirAverageFootprint) {
    PrepFixture f;
    f.options.treatgroupsassets = true;
    f.AddContainer(Container(1360, 245, 270));
    // Group 1 averages over units, not box types: (5 x 2400 + 10 x 600) / 15 = 1200.
    f.AddBox(40, 60, 30, 5).groupIndex = 1;
    f.AddBox(20, 30, 30, 10).groupIndex = 1;
    f.AddBox(40, 60, 30, 5).groupIndex = 2;
    f.AddBox(40, 60, 300, 5).groupIndex = 3;  // fits no container: an empty group
    f.RunThrough(Step::Groups);
    ASSERT_EQ(f.bdata.groups.size(), 3u);
    // The group lines end the dump, so it is compared from the first of them on. The two leading
    // spaces in the search text matter: the batch lines also hold the word group, but after a
    // single space.
    EXPECT_EQ(DumpRun(f.bdata).substr(DumpRun(f.bdata).find("  group")),
              "  group 1 sequence 1 quantity 15 footprint 1200 flags set\n"
              "  group 2 sequence 1 quantity 5 footprint 2400 flags set\n"
              "  group 3 sequence 1 quantity 0 footprint 999999 flags set\n");
    EXPECT_TRUE(f.bdata.groupsAsSets);
    EXPECT_EQ(f.Box(1).group, f.bdata.groups[0].get());
    EXPECT_EQ(f.Box(1).groupAlt, f.bdata.groups[0].get());
    EXPECT_EQ(f.Box(3).origGroupIndex, 3);
}

// When all box types share one group its index becomes 0, in the group and in the boxes. Splitting
// rule 4 or groups treated as sets prevent this, and the index stays 7.
TEST(PreprocessGroups, ASingleGroupIsNoGroup) {
    struct Case {
        uint8_t splitting;
        bool asSets;
        int32_t index;
        uint8_t splittingAfter;
    };
    for (const Case& k :
         {Case{1, false, 0, 1}, Case{4, false, 7, 4}, Case{1, true, 7, 1}, Case{2, false, 0, 1}}) {
        PrepFixture f;
        f.options.groupsplittingrule = k.splitting;
        f.options.treatgroupsassets = k.asSets;
        f.AddContainer(Container(1360, 245, 270));
        f.AddBox(40, 60, 30, 5).groupIndex = 7;
        f.AddBox(40, 60, 30, 5).groupIndex = 7;
        f.RunThrough(Step::Groups);
        ASSERT_EQ(f.bdata.groups.size(), 1u);
        EXPECT_EQ(f.bdata.groups[0]->index, k.index);
        EXPECT_EQ(f.Box(0).groupIndex, k.index);
        // The number given in the input survives even where the group index was set to 0.
        EXPECT_EQ(f.Box(1).origGroupIndex, 7);
        EXPECT_EQ(f.options.groupsplittingrule, k.splittingAfter);
    }
}

TEST(PreprocessGroups, GroupZeroClearsSequencesWithinGroupsAndSetsNeedRealGroups) {
    PrepFixture f;
    f.options.usesequencewithingroups = true;
    f.options.treatgroupsassets = true;
    f.AddContainer(Container(1360, 245, 270));
    // No group index is set on these box types, and both options start switched on so that their
    // clearing shows.
    for (int32_t s : {1, 2}) {
        tBoxInfo& b = f.AddBox(40, 60, 30, 5);
        b.sequence = s;
    }
    f.RunThrough(Step::Groups);
    EXPECT_FALSE(f.options.usesequencewithingroups);
    EXPECT_FALSE(f.options.treatgroupsassets);
    // A group is found by index and sequence once sequences no longer apply within groups.
    EXPECT_EQ(f.bdata.groups.size(), 2u);
}

TEST(PreprocessGroups, SequencesAreRenumberedInTheOrderOfTheOldNumbers) {
    PrepFixture f;
    f.AddContainer(Container(1360, 245, 270));
    // The numbers have gaps and a duplicate: 5, 7 and 20 become 1, 2 and 3, and both box types
    // with 20 share 3.
    for (int32_t s : {5, 20, 20, 7}) f.AddBox(40, 60, 30, 5).sequence = s;
    f.Process();
    EXPECT_EQ(Sequences(f), (std::vector<int32_t>{1, 3, 3, 2}));
    EXPECT_EQ(OrigSequences(f), (std::vector<int32_t>{5, 20, 20, 7}));
    EXPECT_EQ(f.bdata.numSequences, 3);
    std::vector<int32_t> batchOrder;
    for (const auto& b : f.bdata.batches) batchOrder.push_back(b->sequence);
    EXPECT_EQ(batchOrder, (std::vector<int32_t>{1, 2, 3}));  // sorted by the numbers they were made with
    EXPECT_EQ(f.Box(3).batch->sequence, 2);
    // The batch keeps the old number beside the new one.
    EXPECT_EQ(f.Box(3).batch->sequenceAlt, 7);
}

TEST(PreprocessGroups, SequencesAreRenumberedWithinEachGroup) {
    PrepFixture f;
    f.options.usesequencewithingroups = true;
    f.AddContainer(Container(1360, 245, 270));
    const std::vector<std::pair<int32_t, int32_t>> groupAndSequence = {
        {1, 9}, {1, 4}, {2, 30}, {2, 30}, {2, 8}};
    for (const auto& [g, s] : groupAndSequence) {
        tBoxInfo& b = f.AddBox(40, 60, 30, 5);
        b.groupIndex = g;
        b.sequence = s;
    }
    f.Process();
    // Counting restarts in each group: 4 and 9 become 1 and 2 in group 1, 8 and 30 become 1 and 2
    // in group 2.
    EXPECT_EQ(Sequences(f), (std::vector<int32_t>{2, 1, 2, 2, 1}));
    // With numbers that restart per group there is no single count, and -1 marks this.
    EXPECT_EQ(f.bdata.numSequences, -1);
    ASSERT_EQ(f.bdata.groups.size(), 2u);
    // The average footprint 2400 once more divided by the 10 and 15 units of the groups.
    EXPECT_DOUBLE_EQ(f.bdata.groups[0]->footprintTotal, 240);
    EXPECT_DOUBLE_EQ(f.bdata.groups[1]->footprintTotal, 160);
}

TEST(PreprocessGroups, EmptyGroupKeepsItsFootprintWhenRenumberedWithinGroups) {
    PrepFixture f;
    f.options.usesequencewithingroups = true;
    f.options.groupsplittingrule = 4;  // keeps the single group a group
    f.AddContainer(Container(1360, 245, 270));
    for (int32_t s : {1, 2}) {
        tBoxInfo& b = f.AddBox(40, 60, 300, 5);  // higher than the truck
        b.groupIndex = 3;
        b.sequence = s;
    }
    f.Process();
    ASSERT_EQ(f.bdata.groups.size(), 1u);
    EXPECT_EQ(f.bdata.groups[0]->quantityTotal, 0);
    // With no units there is nothing to divide by, so the marker value for an empty group must
    // pass through the renumbering unchanged.
    EXPECT_DOUBLE_EQ(f.bdata.groups[0]->footprintTotal, 999999.0);
    // Box types without any units left are still renumbered.
    EXPECT_EQ(Sequences(f), (std::vector<int32_t>{1, 2}));
}

}  // namespace
}  // namespace trv
