// The pallet engine's zone load: copies, box targets (sets, keep-together, saved and paired
// targets), groups left split, used extents and the fill and shape measures.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "engine/zone_targets.hpp"
#include "model/opt_info.hpp"
#include "mpe_fixture.hpp"
#include "packing/random_table.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

// ---- copies ----

TEST(MpeZoneLoad, CopyToCopiesItsOwnFieldsAndTheSpaceOnlyWhenAsked) {
    // Both passes build the same source and destination, so the length checked at the end can
    // differ through withspace alone.
    for (const bool withspace : {false, true}) {
        SCOPED_TRACE(withspace);
        MpeModel m;
        tBoxInfo& b = m.AddBox(10, 10, 10);
        m.AddBox(10, 10, 10);
        tZoneLoad& src = m.MakeZone();
        // The destination shares the container, options and box data with src. The box pointer
        // that representative carries across therefore means the same box type in both loads.
        auto made = std::make_unique<tZoneLoad>(0, m.c, BuildOptions(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
        tZoneLoad& dst = *made;
        dst.LoadSpace.SetFromContainer(*m.c, false);
        // The block goes to src although dst already exists, so the one block counted in dst
        // further down can only have come through CopyTo.
        m.AddBlock(b, m.AddConfig(b), T3DCoord{});
        src.representative[1] = &b;
        src.savedtargets = {3, 4};
        src.quarterturns = 2;
        src.mirrorlength = 1;
        src.mirrorwidth = 1;
        src.targetssaved = true;
        // 50 differs from the 120 that dst took from the container, which lets the length tell
        // whether the space was copied.
        src.LoadSpace.ChangeLength(50);
        // Fields that stay with the object that holds them.
        src.filltargetfactor = 0.1;
        src.tlcount = 2;
        src.backside = true;
        src.drawlength = 77;
        src.maxlayerstart = 5;
        // These two get values of their own in dst, so a copy that reset them would fail as surely
        // as one that overwrote them. The other fields of this group keep their starting zero or
        // false in dst.
        dst.filltargetfactor = 0.25;
        dst.drawlength = 11;

        src.CopyTo(dst, withspace);
        EXPECT_EQ(dst.blocks.Count(), 1);
        EXPECT_EQ(dst.representative[1], &b);
        EXPECT_EQ(dst.savedtargets, (std::vector<int32_t>{3, 4}));
        EXPECT_EQ(dst.quarterturns, 2);
        EXPECT_EQ(dst.mirrorlength, 1);
        EXPECT_EQ(dst.mirrorwidth, 1);
        EXPECT_TRUE(dst.targetssaved);
        EXPECT_DOUBLE_EQ(dst.LoadSpace.length, withspace ? 50 : 120);
        EXPECT_DOUBLE_EQ(dst.filltargetfactor, 0.25);
        EXPECT_DOUBLE_EQ(dst.drawlength, 11);
        EXPECT_EQ(dst.tlcount, 0);
        EXPECT_FALSE(dst.backside);
        EXPECT_DOUBLE_EQ(dst.maxlayerstart, 0);
    }
}

// The self-copy has to be refused before the first field is written. The value 3 shows that the
// load was not cleared or half copied on the way to the exception.
TEST(MpeZoneLoad, CopyToOntoItselfThrowsAndChangesNothing) {
    MpeModel m;
    m.AddBox(10, 10, 10);
    tZoneLoad& z = m.MakeZone();
    z.quarterturns = 3;
    EXPECT_THROW(z.CopyTo(z, true), std::logic_error);
    EXPECT_EQ(z.quarterturns, 3);
}

TEST(MpeZoneLoad, SavedTargetsComeBackOnlyWhenMarkedSaved) {
    MpeModel m;
    m.AddBox(10, 10, 10);
    m.AddBox(10, 10, 10);
    tZoneLoad& z = m.MakeZone();
    z.TargetCount = {5, 2};
    // With targets 5 and 2 and remaining counts 3 and 2, two units of the first type count as
    // placed. That count must not reach savedtargets, which takes the targets alone.
    z.Remaining = {3, 2};
    z.SaveTargets();
    EXPECT_EQ(z.savedtargets, (std::vector<int32_t>{5, 2}));
    z.TargetCount = {1, 1};
    // These counts mean that nothing of the first type is placed and one unit of the second is.
    z.Remaining = {1, 0};
    // The flag is still false here, so the call must leave the targets at 1 and 1 even though
    // saved values exist.
    z.ApplySavedBoxTargets();
    EXPECT_EQ(z.TargetCount, (std::vector<int32_t>{1, 1}));
    z.targetssaved = true;
    z.ApplySavedBoxTargets();
    EXPECT_EQ(z.TargetCount, (std::vector<int32_t>{5, 2}));
    // Applying saved targets keeps the units placed at that moment: 5 - 0 = 5 and 2 - 1 = 1.
    // Copying the old remaining counts back would give 3 and 2 instead.
    EXPECT_EQ(z.Remaining, (std::vector<int32_t>{5, 1}));
}

TEST(MpeZoneLoad, ResetZoneCountersClearsTheZoneTotals) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tZoneLoad& z = m.MakeZone();
    // Names that differ only in case are separate fields: UsedLength belongs to the zone and is
    // cleared, while usedlength belongs to the whole load.
    z.ZoneVolume = z.ZoneWeight = z.CogSum = z.UsedLength = z.UsedWidth = z.UsedHeight = 4;
    z.ZoneUnits = 3;
    z.SingleSpaceBox = &b;
    z.usedlength = 9;
    z.ResetZoneCounters();
    EXPECT_EQ(z.ZoneVolume + z.ZoneWeight + z.CogSum + z.UsedLength + z.UsedWidth + z.UsedHeight, 0);
    EXPECT_EQ(z.ZoneUnits, 0);
    EXPECT_EQ(z.SingleSpaceBox, nullptr);
    EXPECT_DOUBLE_EQ(z.usedlength, 9);  // the load's own extents stay
}

// ---- box targets ----

// A 100 x 100 x 100 container (capacity 1e6) with groups treated as sets.
struct TargetModel : MpeModel {
    TargetModel() : MpeModel(100, 100, 100) { fx.options.treatgroupsassets = true; }
    // Adds a cube, so a side of 10 gives a unit volume of 1000. The quantity reaches the load's
    // targets later, through TargetsFromBoxes, once the zone load exists.
    tBoxInfo& Box(double side, int32_t quantity) {
        tBoxInfo& b = AddBox(side, side, side);
        AddConfig(b);
        b.remaining = quantity;
        return b;
    }
    // The draw the choice widens its target by.
    static double NextDraw(const tZoneLoad& z) {
        // The draw is made on a copy, which leaves the load's own walk where it was. A test must
        // call this before SelectBoxesForVolume, since the choice moves the walk on.
        TRandomWalk w = z.RandomWalk;
        return w.NextRandom();
    }
};

// A target of zero makes the choice take filltargetfactor times the container volume, then
// multiply the factor by 0.9 for the next call. With 2e6 on offer, the remaining goods do not
// limit the result.
TEST(MpeZoneTargets, AZeroTargetTakesAFallingShareOfTheVolumeCapacity) {
    TargetModel m;
    m.c->settings.keepitemsinonecontainer = true;
    m.Box(10, 2000);  // 2e6 to load
    m.ActivateAll();
    tZoneLoad& z = m.MakeZone();
    struct Case {
        double factor;
        double after;
    };
    // The order of the cases matters: the load lives across both, and the second starts from the
    // 0.36 that the first leaves behind.
    for (const Case c : {Case{0.4, 0.36}, Case{0.36, 0.324}}) {
        SCOPED_TRACE(c.factor);
        // Sets the targets back to the box quantities, since the previous choice lowered them. The
        // fill factor is not touched by this and carries over.
        m.TargetsFromBoxes();
        EXPECT_DOUBLE_EQ(z.filltargetfactor, c.factor);
        const double r = TargetModel::NextDraw(z);
        z.SelectBoxesForVolume(0);
        // With a draw of 0.5 and a factor of 0.4, T is 1.05 x 0.4 x 1e6 = 420000, or 420 units.
        // The sum (1.0 + 0.1) - 1.0 is not exactly 0.1 in floating point, and the rounding up
        // below could turn that small difference into a whole unit.
        const double T = (1.0 + r * ((1.0 + 0.1) - 1.0)) * c.factor * 1e6;  // a share below 0.6 widens by 10 %
        EXPECT_EQ(z.TargetCount[0], static_cast<int32_t>(std::ceil(T / 1000)));
        EXPECT_EQ(z.Remaining[0], z.TargetCount[0]);
        EXPECT_DOUBLE_EQ(z.filltargetfactor, c.after);
    }
}

TEST(MpeZoneTargets, AZeroTargetIsCappedByTheRemainingVolume) {
    TargetModel m;
    m.c->settings.keepitemsinonecontainer = true;
    m.Box(10, 300);  // 3e5 to load, below 0.4 x 1e6
    m.Box(10, 0);
    m.ActivateAll();
    tZoneLoad& z = m.MakeZone();
    m.TargetsFromBoxes();
    // The share would be at least 4e5, but 300 units of 1000 are all there is, so the target ends
    // at the full quantity. The factor falls to 0.36 even though the cap decided the result.
    z.SelectBoxesForVolume(0);
    EXPECT_EQ(z.TargetCount[0], 300);
    EXPECT_EQ(z.TargetCount[1], 0);
    EXPECT_DOUBLE_EQ(z.filltargetfactor, 0.36);
}

TEST(MpeZoneTargets, NothingChangesWithoutSetsOrWhenTheTargetTakesAll) {
    TargetModel m;
    m.Box(10, 10);
    m.ActivateAll();
    tZoneLoad& z = m.MakeZone();
    m.TargetsFromBoxes();
    // The three calls share one load and are checked together at the end, so a change made by one
    // of them would show in the target or in the factor.
    z.SelectBoxesForVolume(10 * 1000);  // all of it
    // A target slightly above the total volume counts as taking everything, just like the exact
    // total.
    z.SelectBoxesForVolume(10 * 1000 + 5e-6);
    // With sets switched off, even a zero target must do nothing. With them on, it would lower the
    // factor to 0.36.
    m.fx.options.treatgroupsassets = false;
    z.SelectBoxesForVolume(0);
    EXPECT_EQ(z.TargetCount[0], 10);
    EXPECT_DOUBLE_EQ(z.filltargetfactor, 0.4);
}

// A set of quantities 4 and 6 holds 2 of the first and 3 of the second: its volume is
// 2 u1 + 3 u2, whichever mode takes one set of it.
TEST(MpeZoneTargets, ASetOfFourAndSixIsTwoAndThree) {
    struct Case {
        const char* name;
        bool keepTogether;
        double share;  // of one set's volume
        uint8_t rule;
        int32_t a, b;  // targets
        bool split;
    };
    // One set has a volume of 26000, so the shares ask for 24700 and 13000. Both are less than a
    // whole set, yet one set is taken, except under rule 4, which leaves the group out.
    const Case cases[] = {
        {"batches", false, 0.95, 1, 2, 3, true},
        {"keep together", true, 0.5, 1, 2, 3, true},
        {"keep together, rule 4 takes no part set", true, 0.5, 4, 0, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TargetModel m;
        m.c->settings.keepitemsinonecontainer = c.keepTogether;
        m.fx.options.groupsplittingrule = c.rule;
        m.AddBatch(1);
        tGroupInfo& g = m.AddGroup(1, 1, true);
        tBoxInfo& a = m.Box(10, 4);    // u1 = 1000
        tBoxInfo& b = m.Box(20, 6);    // u2 = 8000
        m.Box(10, 0);                  // nothing more to load
        MpeModel::Join(a, g);
        MpeModel::Join(b, g);
        m.ActivateAll();
        tZoneLoad& z = m.MakeZone();
        // The targets start at 4, 6 and 0. The set of 2 and 3 comes from dividing both quantities
        // by their common factor 2.
        m.TargetsFromBoxes();
        const double set = 2 * 1000 + 3 * 8000;
        z.SelectBoxesForVolume(c.share * set);
        EXPECT_EQ(z.TargetCount[0], c.a);
        EXPECT_EQ(z.TargetCount[1], c.b);
        EXPECT_EQ(z.Remaining[0], c.a);
        // One set leaves 2 of 4 and 3 of 6 units behind, so the group is recorded as split. Where
        // no set was taken there is nothing to record.
        EXPECT_EQ(z.curgroup, c.split ? &g : nullptr);
        if (c.split) {
            EXPECT_EQ(g.setCount, 1);
            EXPECT_DOUBLE_EQ(g.setVolume, set);
        } else {
            EXPECT_EQ(g.setCount, 0);
        }
    }
}

// A set of 1000 units of volume 1 among 1e8 of other goods, aimed at a volume of 1: one set
// takes round(1000 T / rem), which reaches 2 only when the widening has grown T beyond what
// 2000 passes give (1.005^2000 is about 21500): the choice ends with no set.
TEST(MpeZoneTargets, BatchPassesStopAfterTwoThousandWidenings) {
    TargetModel m;
    m.AddBatch(1);
    m.AddBatch(2);
    tGroupInfo& g1 = m.AddGroup(1, 1, true);
    tGroupInfo& g2 = m.AddGroup(2, 2, true);
    tBoxInfo& a = m.Box(1, 1000);
    tBoxInfo& b = m.Box(1, 1000);
    m.Box(10, 100000);
    MpeModel::Join(a, g1);
    MpeModel::Join(b, g2);
    m.ActivateAll();
    tZoneLoad& z = m.MakeZone();
    m.TargetsFromBoxes();
    // Keeps the walk's position before the choice, so that the number of draws can be counted
    // afterwards by replaying them on a copy.
    const TRandomWalk before = z.RandomWalk;
    // With T at about 21500 and about 1e8 remaining, the share is 1000 x 21500 / 1e8 = 0.215,
    // which rounds to 0. The limit on passes is what ends the search.
    z.SelectBoxesForVolume(1);
    EXPECT_EQ(z.TargetCount[0], 0);
    EXPECT_EQ(z.TargetCount[1], 0);  // a later batch behind a group left split
    // The third box type is in no group and keeps its full quantity. Its 1e8 of volume is what
    // holds the share of the set so low.
    EXPECT_EQ(z.TargetCount[2], 100000);
    EXPECT_EQ(z.curgroup, &g1);
    TRandomWalk once = before;
    once.NextRandom();
    EXPECT_EQ(z.RandomWalk.randomIndex, once.randomIndex);  // one draw, in the first pass only
}

TEST(MpeZoneTargets, KeepTogetherTakesTheNextGroupFirstAndFillsTheVolume) {
    TargetModel m;
    m.c->settings.loadproducttogether = true;
    tGroupInfo& g = m.AddGroup(1, 1, false);
    m.Box(10, 50);
    tBoxInfo& b = m.Box(10, 50);
    MpeModel::Join(b, g);
    m.ActivateAll();
    tZoneLoad& z = m.MakeZone();
    m.TargetsFromBoxes();
    // Box 0 stands first in the list and has the same size and quantity, so list order alone would
    // not explain why b is filled before it.
    z.NextGroup = &g;
    const double r = TargetModel::NextDraw(z);
    z.SelectBoxesForVolume(30000);
    // With a draw of 0.5, T is 31500, and 31.5 units round up to 32. That is below the 50 on hand,
    // so the group counts as split.
    const double T = (1.0 + r * ((1.0 + 0.1) - 1.0)) * 30000;
    EXPECT_EQ(z.TargetCount[1], static_cast<int32_t>(std::ceil(T / 1000)));
    EXPECT_EQ(z.curgroup, &g);  // below its quantity
    EXPECT_EQ(z.TargetCount[0], 0);  // the group took the whole volume
}

TEST(MpeZoneTargets, TheOpenBoxDrawIsBounded) {
    int32_t logs = 0;
    bool logged = false;
    const auto log = [&](const std::string&) { ++logs; };
    // This draw gives index 0 each time, and the open test below accepts index 2 alone, so drawing
    // can never succeed with this pair.
    const auto closed = [] { return 0; };
    const auto open = [](int32_t i) { return i == 2; };
    int64_t draws = 0;
    // The draws run out without a hit and the function still returns 2, so it must find the open
    // index by another way than drawing. The counter shows that it gives up exactly at the limit.
    EXPECT_EQ(DrawOpenBox(3, [&] { ++draws; return 0; }, open, logged, log), 2);
    EXPECT_EQ(draws, kOpenBoxDrawLimit);
    EXPECT_EQ(DrawOpenBox(3, closed, open, logged, log), 2);
    // Two calls have reached the limit by now. The second finds logged already set by the first
    // and stays quiet, so the caller has to keep that flag alive between calls.
    EXPECT_EQ(logs, 1);  // once per load
    // With nothing open the result is -1, which a caller must test before using it as an index.
    EXPECT_EQ(DrawOpenBox(3, closed, [](int32_t) { return false; }, logged, log), -1);
    EXPECT_EQ(DrawOpenBox(3, [] { return 2; }, open, logged, log), 2);
}

// ---- paired box types ----

struct PairModel : MpeModel {
    // All box types made here have one size and a quantity of 5, so weight, id and whatever a case
    // changes are left to decide whether two of them pair.
    tBoxInfo& Box(double weight, const std::string& id) {
        tBoxInfo& b = AddBox(10, 10, 10);
        AddConfig(b);
        b.unitVolume = 1000;
        b.weight = weight;
        b.id = id;
        b.remaining = 5;
        return b;
    }
};

TEST(MpeZoneTargets, SimilarBoxTypesPairUnderTheFirst) {
    struct Case {
        const char* name;
        double weightB;
        std::string idB;
        void (*tweak)(PairModel&, tBoxInfo&);
        bool pruvel;
        bool paired;
    };
    const auto none = [](PairModel&, tBoxInfo&) {};
    // The cases start from an equal pair and vary it. A weight of 10.2 against 10 still pairs and
    // 10.5 does not, while ftrPruvel lets even 14 against 10 pair when the ids match, and also
    // lifts the bar on merged lines.
    const Case cases[] = {
        {"equal", 10, "P1", none, false, true},
        {"2 % heavier", 10.2, "P1", none, false, true},
        {"5 % heavier", 10.5, "P1", none, false, false},
        {"optional", 10, "P1", [](PairModel&, tBoxInfo& b) { b.optional = true; }, false, false},
        {"fixed boxes", 10, "P1", [](PairModel&, tBoxInfo& b) { b.hasFixedBox = true; }, false, false},
        {"nests", 10, "P1", [](PairModel&, tBoxInfo& b) { b.hasStackHeight = true; }, false, false},
        {"merged lines", 10, "P1", [](PairModel&, tBoxInfo& b) { b.mergedLines = true; }, false, false},
        {"merged lines, ftrPruvel", 10, "P1", [](PairModel&, tBoxInfo& b) { b.mergedLines = true; }, true, true},
        {"same id under ftrPruvel", 14, "P0", none, true, true},
        {"nothing open", 10, "P1", [](PairModel&, tBoxInfo& b) { b.loadedCount = 5; }, false, false},
        {"never split", 10, "P1", [](PairModel& m, tBoxInfo&) { m.c->settings.neversplitboxes = true; }, false,
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PairModel m;
        tBoxInfo& a = m.Box(10, "P0");
        tBoxInfo& b = m.Box(c.weightB, c.idB);
        c.tweak(m, b);
        if (c.pruvel) m.fx.options.featureset.Include(ftrPruvel);
        tZoneLoad& z = m.MakeZone();
        m.TargetsFromBoxes();
        // Gives b the same target in each case whatever its flags are. In the case with nothing
        // open, all 5 of these units are already loaded, so there is nothing to hand over.
        z.TargetCount[1] = 5;
        // Read before the merge, because the expected targets depend on how much of b was loaded
        // at that point.
        const int32_t bLoaded = b.loadedCount;
        z.MergeSimilarBoxTargets();
        if (c.paired) {
            // The open units of b move to a, and b keeps what is loaded. With nothing loaded, this
            // gives 5 + 5 = 10 for a and 0 for b.
            EXPECT_EQ(z.TargetCount[0], 10 - bLoaded);
            EXPECT_EQ(z.TargetCount[1], bLoaded);
            EXPECT_EQ(z.representative[0], &a);
            // Both entries point at a, itself included, and the count of box types drops by one.
            // An unpaired type keeps a null entry.
            EXPECT_EQ(z.representative[1], &a);
            EXPECT_EQ(m.bd.boxTypeCount, 1);
        } else {
            EXPECT_EQ(z.TargetCount[0], 5);
            EXPECT_EQ(z.representative[1], nullptr);
            EXPECT_EQ(m.bd.boxTypeCount, 2);
        }
    }
}

TEST(MpeZoneTargets, SplitGivesTheBlocksOfAPairBackToTheirBoxTypes) {
    PairModel m;
    tBoxInfo& a = m.Box(10, "P0");
    tBoxInfo& b = m.Box(10, "P1");
    // Where weight binds nowhere the model counts units by weight and pairs boxes of one size; the
    // real weights stay with the stacks: a block handed to b weighs b's units.
    b.configs[0]->stackWeight = 50;
    a.remaining = 2;
    b.remaining = 3;
    m.bd.counts.assign(2, 0);
    tZoneLoad& z = m.MakeZone();
    // Sets up the pairing by hand in the form MergeSimilarBoxTargets leaves it, with both types
    // represented by a.
    z.representative = {&a, &a};
    // All five units stand as blocks of a, as they would after loading a merged pair. The
    // quantities 2 and 3 say how many belong to each type.
    for (int32_t i = 0; i < 5; ++i) m.AddBlock(a, *a.configs[0], T3DCoord{10.0 * i, 0, 0});
    z.SplitMergedBoxes();
    int32_t ofA = 0, ofB = 0;
    for (const auto& blk : z.blocks) {
        ASSERT_TRUE(blk->box == &a || blk->box == &b);
        (blk->box == &a ? ofA : ofB)++;
        // A block handed to b must also point at b's own configuration. Keeping the one from a
        // would leave it with the wrong stack weight.
        EXPECT_EQ(blk->config, blk->box->configs[0].get());
        EXPECT_EQ(blk->configix, 0);
        EXPECT_DOUBLE_EQ(blk->weight, blk->box == &a ? 10 : 50);
    }
    EXPECT_EQ(ofA, 2);
    EXPECT_EQ(ofB, 3);  // the larger quantity first
}

// One set per container: only box types of real groups take part, the others keep their
// targets, and one group is taken.
TEST(MpeZoneTargets, OneSetPerContainerTakesOneGroupAndLeavesTheRest) {
    TargetModel m;
    m.c->settings.onesetpercontainer = true;
    tGroupInfo& g = m.AddGroup(1, 1, true);
    tGroupInfo& h = m.AddGroup(2, 1, true);
    m.Box(10, 7);
    tBoxInfo& a = m.Box(10, 4);
    tBoxInfo& b = m.Box(10, 6);
    tBoxInfo& c = m.Box(10, 3);
    MpeModel::Join(a, g);
    MpeModel::Join(b, g);
    MpeModel::Join(c, h);
    m.ActivateAll();
    tZoneLoad& z = m.MakeZone();
    m.TargetsFromBoxes();
    // Names the group to take, since g and h both qualify and one container gets one of them.
    z.NextGroup = &g;
    // The whole of g fills 10000 and leaves 5000, which would hold all three units of h. The
    // target of h still goes to 0, because a second group is not allowed in.
    z.SelectBoxesForVolume(15000);  // more than the whole of g
    EXPECT_EQ(z.TargetCount, (std::vector<int32_t>{7, 4, 6, 0}));
    EXPECT_EQ(z.Remaining, z.TargetCount);
    // Quantities 4 and 6 make two sets of 2 and 3. Both are taken, so nothing is left split and
    // curgroup stays null.
    EXPECT_EQ(g.setCount, 2);
    EXPECT_EQ(z.curgroup, nullptr);
}

TEST(MpeZoneTargets, BoxTypesLoadedInPartBelowTheirMinimumLoseTheirTarget) {
    for (const bool keep : {false, true}) {
        SCOPED_TRACE(keep);
        MpeModel m;
        m.c->settings.keepitemsinonecontainer = keep;
        struct Box {
            int32_t target, remaining, minPartial;
            int32_t after;  // target afterwards, with the setting
        };
        // The loaded quantity is target minus remaining. In the first row it is 5 - 3 = 2, which
        // is under the minimum of 4, so the target drops to 0. Rows with nothing or everything
        // loaded keep theirs, however high the minimum.
        const Box boxes[] = {
            {5, 3, 4, 0},  // 2 loaded, below 4
            {5, 3, 2, 5},  // 2 loaded, not below 2
            {5, 0, 9, 5},  // all loaded
            {5, 5, 9, 5},  // nothing loaded
        };
        for (const Box& b : boxes) {
            tBoxInfo& x = m.AddBox(10, 10, 10);
            m.AddConfig(x);
            // In this check workCounterA holds the smallest quantity a box type may be loaded with
            // in part.
            x.workCounterA = b.minPartial;
        }
        tZoneLoad& z = m.MakeZone();
        // No blocks are placed, so the counts of box types are set by hand, as are the targets and
        // remaining units below.
        m.bd.boxTypeCount = 4;
        z.DiffBoxesUsed = 2;
        for (std::size_t i = 0; i < 4; ++i) {
            z.TargetCount[i] = boxes[i].target;
            z.Remaining[i] = boxes[i].remaining;
        }
        EXPECT_FALSE(z.DropSplitBoxTargets());  // no block of a box type loaded in part to remove
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(z.TargetCount[i], keep ? boxes[i].after : 5) << i;
    }
}

// ---- groups ----

struct GroupModel : MpeModel {
    tGroupInfo* g = nullptr;
    tBoxInfo* a = nullptr;
    tBoxInfo* b = nullptr;
    tBoxInfo* other = nullptr;
    // Types a and b form one group and other stands outside it. With two units each, the group is
    // complete at four units.
    GroupModel() {
        g = &AddGroup(1, 1, true);
        a = &AddBox(10, 10, 10);
        b = &AddBox(10, 10, 10);
        other = &AddBox(10, 10, 10);
        for (tBoxInfo* x : {a, b, other}) {
            AddConfig(*x);
            x->remaining = 2;
        }
        Join(*a, *g);
        Join(*b, *g);
    }
};

TEST(MpeZoneGroups, AGroupLeftSplitIsFoundAndRemoved) {
    struct Case {
        const char* name;
        bool firstOfGroup;
        uint8_t rule;
        int32_t bLoaded;  // units of b placed
        bool split;
    };
    const Case cases[] = {
        {"part of the group", false, 1, 1, true},
        {"all of the group", false, 1, 2, false},
        {"rule 3 keeps a group that starts the load", true, 3, 1, false},
        {"rule 1 does not", true, 1, 1, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        GroupModel m;
        m.fx.options.groupsplittingrule = c.rule;
        tZoneLoad& z = m.MakeZone();
        m.TargetsFromBoxes();
        // Which block comes first matters, since rule 3 spares a group that starts the load.
        // Either a begins with one of its two units, or other begins and a follows in full.
        tBoxInfo& first = c.firstOfGroup ? *m.a : *m.other;
        m.AddBlock(first, *first.configs[0], T3DCoord{});
        // The remaining counts are lowered by hand along with the blocks, so that both tell the
        // same story when the group is tested.
        z.Remaining[static_cast<std::size_t>(first.index)] -= 1;
        if (!c.firstOfGroup) {
            m.AddBlock(*m.a, *m.a->configs[0], T3DCoord{10, 0, 0}, 2);
            z.Remaining[0] -= 2;
        }
        m.AddBlock(*m.b, *m.b->configs[0], T3DCoord{30, 0, 0}, c.bLoaded);
        z.Remaining[1] -= c.bLoaded;
        EXPECT_EQ(z.IncompleteGroup(), c.split ? m.g : nullptr);
        // The answer of GroupsComplete matters here only for a split case. Under rule 3 a group
        // can be spared while units of it are still missing, so no answer is demanded there.
        EXPECT_FALSE(z.GroupsComplete() && c.split);
        const int32_t before = z.blocks.Count();
        z.RemoveIncompleteGroup();
        if (c.split) {
            for (const auto& blk : z.blocks) EXPECT_NE(blk->box->group, m.g);
            // Removing the blocks must also return their units to the remaining count, which goes
            // from 1 back to 2 for b.
            EXPECT_EQ(z.Remaining[1], 2);  // the units came back
        } else {
            EXPECT_EQ(z.blocks.Count(), before);
        }
    }
}

TEST(MpeZoneGroups, SetsAreCompleteWhenNothingOfThemRemains) {
    GroupModel m;
    tZoneLoad& z = m.MakeZone();
    // The four units still open belong to the type outside the group and do not count against it.
    // No blocks are needed, as the answer follows from the remaining counts.
    z.Remaining = {0, 0, 4};
    EXPECT_TRUE(z.GroupsComplete());
    z.Remaining = {0, 1, 0};
    EXPECT_FALSE(z.GroupsComplete());
    // Once the group is no longer treated as a set, its missing unit stops mattering.
    m.g->treatAsSet = false;
    EXPECT_TRUE(z.GroupsComplete());
}

// ---- extents and measures ----

TEST(MpeZoneMeasures, UsedExtentsOfTheLoadAndOfItsZone) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tConfigInfo& c = m.AddConfig(b);
    tZoneLoad& z = m.MakeZone();
    // Zone extents are measured from this corner. The second block ends at 60, 20 and 30, which
    // gives 60 - 40 = 20, 20 - 0 = 20 and 30 - 20 = 10.
    z.LoadSpace.MoveToCoord(T3DCoord{40, 0, 20});
    z.ZoneIndex = 1;
    // This block covers 30 x 50 x 40 from the origin. It sets the load's width and height, while
    // its zone number keeps it out of the zone extents.
    m.AddBlock(b, c, T3DCoord{0, 0, 0}, 3, 5, 4).zoneix = 0;
    m.AddBlock(b, c, T3DCoord{40, 10, 20}, 2, 1, 1).zoneix = 1;
    z.RecomputeUsedExtents();
    EXPECT_DOUBLE_EQ(z.usedlength, 60);
    EXPECT_DOUBLE_EQ(z.usedwidth, 50);
    EXPECT_DOUBLE_EQ(z.usedheight, 40);
    EXPECT_DOUBLE_EQ(z.UsedLength, 20);
    EXPECT_DOUBLE_EQ(z.UsedWidth, 20);
    EXPECT_DOUBLE_EQ(z.UsedHeight, 10);
}

TEST(MpeZoneMeasures, FullEnoughAtTheThresholdAndWithoutTheWeightTest) {
    struct Case {
        const char* name;
        bool allloaded;
        double fill;  // fraction of the container volume
        double usedheight;
        bool feasibility;
        bool final;
        double weight;
        bool expected;
    };
    // Container 100 x 100 x 100, LCFullEnoughPercentage 80: the bar is 79.92 %.
    const Case cases[] = {
        {"all in, 79.91 % of the used height", true, 0.7991, 100, false, false, 0, false},
        {"all in, 79.93 % of the used height", true, 0.7993, 100, false, false, 0, true},
        {"all in, low but half the height used", true, 0.45, 50, false, false, 0, true},
        {"all in, feasibility only", true, 0.1, 100, true, false, 0, true},
        {"all in, nothing stands", true, 0.0, 0, false, false, 0, false},
        {"79.93 % of the volume", false, 0.7993, 100, false, false, 0, true},
        {"the last container", false, 0.95, 100, false, true, 0, false},
        {"heavy, little volume", false, 0.3, 100, false, false, 2000, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m(100, 100, 100);
        m.c->settings.LCFullEnoughPercentage = 80;
        m.fx.options.checkfeasibilityonly = c.feasibility;
        m.AddBox(10, 10, 10);
        tZoneLoad& z = m.MakeZone();
        z.allloaded = c.allloaded;
        z.volume = c.fill * 1e6;
        z.usedheight = c.usedheight;
        z.FinalContainer = c.final ? 1 : 0;
        z.weight = c.weight;
        EXPECT_EQ(z.FullEnough(), c.expected);
    }
}

TEST(MpeZoneMeasures, RatiosOfNoExtentAreZero) {
    MpeModel m(100, 100, 100);
    m.AddBox(10, 10, 10);
    tZoneLoad& z = m.MakeZone();
    // Volume, units and layer weight are all above zero, so a ratio of 0 must come from the
    // missing extent and not from an empty numerator.
    z.volume = 5000;
    z.ZoneVolume = 5000;
    z.ZoneUnits = 5;
    z.CurLayer.Weight = 50;
    // No extents.
    z.usedheight = 0;
    z.LoadSpace.growLength = true;
    z.LoadSpace.ChangeLength(0);
    EXPECT_EQ(z.FillOfUsedHeight(), 0);
    EXPECT_EQ(z.LayerWeightRatio(), 0);
    EXPECT_EQ(z.FillRatio(), 0);
    z.LoadSpace.growLength = false;
    z.LoadSpace.ChangeLength(100);
    // Now the length is sound and the growing height is the one without extent, so this reaches
    // the other way FillRatio can meet a zero.
    z.LoadSpace.growHeight = true;  // UsedHeight 0, no blocks
    EXPECT_EQ(z.FillRatio(), 0);
    // The same with extents.
    z.usedheight = 10;
    // The layer ratio becomes 50 / (10 x 5) = 1, and the fill 5000 / (100 x 100 x 10) = 0.05.
    z.UsedLength = 10;
    z.UsedWidth = 5;
    EXPECT_DOUBLE_EQ(z.FillOfUsedHeight(), 0.05);
    EXPECT_DOUBLE_EQ(z.LayerWeightRatio(), 1.0);
}

TEST(MpeZoneMeasures, FillRatioOfAZoneThatGrows) {
    MpeModel m(100, 100, 100);
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tConfigInfo& c = m.AddConfig(b);
    tZoneLoad& z = m.MakeZone();
    EXPECT_EQ(z.FillRatio(), 0);  // no units in the zone
    z.ZoneIndex = 1;
    m.AddBlock(b, c, T3DCoord{0, 0, 0}).zoneix = 0;
    m.AddBlock(b, c, T3DCoord{0, 0, 30}, 4, 2, 2).zoneix = 1;
    m.AddBlock(b, c, T3DCoord{0, 20, 40}, 2, 1, 1).zoneix = 1;
    // The two blocks of zone 1 hold 4 x 2 x 2 = 16 and 2 units. The zone totals are entered by
    // hand and leave out the block of zone 0.
    z.ZoneUnits = 18;
    z.ZoneVolume = 18000;
    z.LoadSpace.growLength = true;
    z.LoadSpace.growHeight = true;
    z.RecomputeUsedExtents();  // zone used: 40 x 30 x 50
    // Length max(75, 40), width 100 (not growing), height 50 - (30 - 0).
    EXPECT_DOUBLE_EQ(z.FillRatio(), 18000.0 / 75 / 100 / 20);
    // With this mode the length counts as the full 100 instead of 75, so the same volume gives a
    // lower ratio.
    m.fx.options.palletmodes.Include(pmSpecialLayers);
    EXPECT_DOUBLE_EQ(z.FillRatio(), 18000.0 / 100 / 100 / 20);
    // For a layered zone the ratio follows the current layer's areas and no longer the volume:
    // (990 + 20) / 10000 = 0.101.
    z.layered = true;
    z.CurLayer.FreeTopArea = 1000;
    z.CurLayer.NetFootprint = 2000;
    EXPECT_DOUBLE_EQ(z.FillRatio(), (0.99 * 1000 + 0.01 * 2000) / 100 / 100);
}

TEST(MpeZoneMeasures, HasContent) {
    struct Case {
        const char* name;
        bool allIn;
        int32_t boxes;
        bool fixed;
        double usedheight;
        double volume;
        bool expected;
    };
    // Having all boxes in is enough by itself. Otherwise a low load counts as content, at 10 even
    // with zero volume if fixed boxes are there, while a load up to 90 of 100 also needs volume.
    const Case cases[] = {
        {"all in", true, 0, false, 0, 0, true},
        {"empty", false, 0, false, 0, 0, false},
        {"only fixed boxes, low", false, 0, true, 10, 0, true},
        {"low", false, 3, false, 69, 1, true},
        {"high and filled", false, 3, false, 90, 1, true},
        {"high and empty", false, 3, false, 90, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m(100, 100, 100);
        m.c->origHeight = 100;
        m.AddBox(10, 10, 10);
        if (c.fixed) m.bd.fixedBoxes.push_back(std::make_unique<tFixedboxInfo>());
        tZoneLoad& z = m.MakeZone();
        z.AllBoxesIn = c.allIn ? 1 : 0;
        z.numboxes = c.boxes;
        z.usedheight = c.usedheight;
        z.volume = c.volume;
        EXPECT_EQ(z.HasContent(), c.expected);
    }
}

// A flagged box type with a target must find enough area of like height; the answer follows
// the sums, not the flag alone.
TEST(MpeZoneMeasures, LayersStackableFollowsTheAreaOfLikeHeights) {
    struct Case {
        const char* name;
        int32_t targetA, targetB;
        double heightB;
        bool expected;
    };
    // Pallet 100 x 100, minutilforlayers 75: 7500 needed; each unit 50 x 50 = 2500.
    const Case cases[] = {
        {"three of the flagged type", 3, 0, 20, true},
        {"two, with two of like height", 2, 2, 20, true},
        {"two, the others far taller", 2, 2, 80, false},
        {"no target for the flagged type", 0, 1, 80, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m(100, 100, 200);
        m.c->pallet.minutilforlayers = 75;
        tBoxInfo& a = m.AddBox(50, 50, 20);
        tBoxInfo& b = m.AddBox(50, 50, c.heightB);
        m.AddConfig(a);
        m.AddConfig(b);
        a.workFlag = true;
        tZoneLoad& z = m.MakeZone();
        z.TargetCount = {c.targetA, c.targetB};
        EXPECT_EQ(z.LayersStackable(), c.expected);
    }
}

TEST(MpeZoneMeasures, LastZoneUniform) {
    MpeModel m;
    tBoxInfo& a = m.AddBox(10, 10, 10);
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tConfigInfo& ca = m.AddConfig(a);
    tConfigInfo& cb = m.AddConfig(b);
    tZoneLoad& z = m.MakeZone();
    m.bd.boxTypeCount = 2;
    m.c->pallet.mixedlayers = true;
    m.AddBlock(b, cb, T3DCoord{}).zoneix = 0;  // another zone
    m.AddBlock(a, ca, T3DCoord{0, 0, 10}).zoneix = 1;
    // The same box type stands at heights 10 and 20. That is uniform by type but not by bottom
    // height, which the next setting brings into play.
    m.AddBlock(a, ca, T3DCoord{10, 0, 20}).zoneix = 1;
    EXPECT_TRUE(z.LastZoneUniform());
    m.c->pallet.palletstackingwithinlayersok = true;
    EXPECT_FALSE(z.LastZoneUniform());  // another bottom
    m.c->pallet.palletstackingwithinlayersok = false;
    m.AddBlock(b, cb, T3DCoord{20, 0, 20}).zoneix = 1;
    EXPECT_FALSE(z.LastZoneUniform());
    // Without mixed layers the answer is true even though two box types now share the zone.
    m.c->pallet.mixedlayers = false;
    EXPECT_TRUE(z.LastZoneUniform());
}

TEST(MpeZoneMeasures, FirstLayerCornerPatterns) {
    struct Case {
        const char* name;
        double bl, br, fl, fr;  // unit lengths at the four corners
        uint8_t pattern;
    };
    // The diagonals are back left with front right, and back right with front left. In the last
    // row they compare 20 with 30 and 30 with 20, so both differ.
    const Case cases[] = {
        {"all alike", 20, 20, 20, 20, 1},
        {"diagonals alike, sides not", 20, 30, 30, 20, 3},
        {"one diagonal differs", 20, 20, 20, 30, 2},
        {"both diagonals differ", 20, 30, 20, 30, 4},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m(100, 100, 100);
        const double len[4] = {c.bl, c.br, c.fl, c.fr};
        tZoneLoad& z = m.MakeZone();
        EXPECT_EQ(z.cornerpattern, 0);
        for (int k = 0; k < 4; ++k) {
            tBoxInfo& b = m.AddBox(len[k], 20, 10);
            tConfigInfo& cfg = m.AddConfig(b);
            // Index k runs in the order of len: 2 and 3 are the front corners, and odd values are
            // the right side. The blocks end flush with the walls, so a front block 30 long starts
            // at 70.
            const T3DCoord at{k >= 2 ? 100 - len[k] : 0, k % 2 == 1 ? 80.0 : 0.0, 0};
            m.AddBlock(b, cfg, at).layerix = 1;
        }
        // A block of the second layer at a corner counts for nothing.
        tBoxInfo& top = m.AddBox(55, 20, 10);
        // Its length of 55 matches none of the corner blocks, so it would change the pattern if
        // layers were not told apart.
        m.AddBlock(top, m.AddConfig(top), T3DCoord{0, 0, 10}).layerix = 2;
        z.ClassifyFirstLayerCorners();
        EXPECT_EQ(z.cornerpattern, c.pattern);
    }
}

TEST(MpeZoneMeasures, FlexVolumeAndMixedFills) {
    MpeModel m(100, 100, 100);
    m.c->flexiDims.minlength = 50;
    m.c->flexiDims.minwidth = 10;
    m.c->flexiDims.minheight = 0;
    m.AddBox(10, 10, 10);
    tZoneLoad& z = m.MakeZone();
    z.UsedLength = 20;
    z.UsedWidth = 30;
    z.UsedHeight = 40;
    // Each extent is raised to its flexible minimum where it falls short: 20 becomes 50, while 30
    // and 40 already exceed theirs.
    EXPECT_DOUBLE_EQ(z.FlexVolume(), 50 * 30 * 40);
    z.weight = 1000;
    z.PlacedEffVolume = 500000;
    // Everything placed is marked optional by weight and by volume, so nothing is left for the
    // required goods and their fill is 0.
    z.OptionalWeight = 1000;
    z.OptionalVolume = 500000;
    // An argument of 1 counts volume alone, 500000 of 1e6, and 0 counts weight alone.
    EXPECT_DOUBLE_EQ(z.MixedFillEffective(1), 0.5);
    EXPECT_DOUBLE_EQ(z.MixedFillEffective(0), 0.5);  // 1000 of 2000
    EXPECT_DOUBLE_EQ(z.MixedFillEffectiveRequired(0.5), 0);
}

}  // namespace
}  // namespace trv::mpe
