/*
 * Checks the options of a run and the gripper record held inside them: flags derived from the
 * feature set, defaults, copying, conflict resolution, modes, the time limit, and the gripper's
 * fork offsets and width test. A table of flags and ordinals drives the feature tests; Describe
 * turns a record into text so that two can be compared, and FillAll supplies one unlike the
 * defaults. For the gripper, CalcForkOffsets stores offsets from which CanPickWidth then walks, so
 * the tests either recalculate after changing a field or set the offset by hand. Tests that look
 * at warnings swap in a logger of their own.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "model/gripper_fixture.hpp"
#include "model/opt_info.hpp"

namespace trv {
namespace {

TFeatureSet SetOf(std::initializer_list<TFeature> members) { return TFeatureSet(members); }

// Adds the modes one by one because the test table below holds them in a vector, whose length is
// known only at run time.
TThreadModeSet ThreadModesOf(const std::vector<TThreadMode>& modes) {
    TThreadModeSet s;
    for (TThreadMode m : modes) s.Include(m);
    return s;
}

// The flag fields and the ordinal of the feature each one mirrors, written down independently
// of the implementation's own table.
struct FlagCase { bool TXMLOptInfo::*field; int ordinal; const char* name; };
// Built once and returned by reference, so the loops can call it freely. The tests below expect 55
// rows, and a new mirrored flag needs a row here and a new count in both places. Describe and
// FillAll walk the same table and pick the row up by themselves.
const std::vector<FlagCase>& FlagCases() {
    static const std::vector<FlagCase> cases = {
        {&TXMLOptInfo::isKrelliv, 46, "isKrelliv"}, {&TXMLOptInfo::isBramvel, 47, "isBramvel"},
        {&TXMLOptInfo::isNisprel, 68, "isNisprel"}, {&TXMLOptInfo::isCartonThreads, 4, "isCartonThreads"},
        {&TXMLOptInfo::isHZV, 48, "isHZV"}, {&TXMLOptInfo::isCentering, 5, "isCentering"},
        {&TXMLOptInfo::isBazzick, 31, "isBazzick"}, {&TXMLOptInfo::isChimney, 7, "isChimney"},
        {&TXMLOptInfo::isQJW, 8, "isQJW"}, {&TXMLOptInfo::isFandrel, 58, "isFandrel"},
        {&TXMLOptInfo::isZuberai, 49, "isZuberai"}, {&TXMLOptInfo::isTavendor, 11, "isTavendor"},
        {&TXMLOptInfo::isGlindor, 41, "isGlindor"},
        {&TXMLOptInfo::isFlexiDimsSequenced, 78, "isFlexiDimsSequenced"},
        {&TXMLOptInfo::isFlexiZonesSeparated, 79, "isFlexiZonesSeparated"},
        {&TXMLOptInfo::isForceMaxNum, 13, "isForceMaxNum"}, {&TXMLOptInfo::isVantric, 50, "isVantric"},
        {&TXMLOptInfo::isTepso, 61, "isTepso"}, {&TXMLOptInfo::isQXW, 14, "isQXW"},
        {&TXMLOptInfo::isYondal, 15, "isYondal"}, {&TXMLOptInfo::isTrasku, 77, "isTrasku"},
        {&TXMLOptInfo::isVashtol, 20, "isVashtol"}, {&TXMLOptInfo::isVashtol2, 21, "isVashtol2"},
        {&TXMLOptInfo::isMixOkWithMaxnumboxes, 24, "isMixOkWithMaxnumboxes"},
        {&TXMLOptInfo::isCruvelin, 22, "isCruvelin"}, {&TXMLOptInfo::isDolmeth, 23, "isDolmeth"},
        {&TXMLOptInfo::isQuorel, 59, "isQuorel"}, {&TXMLOptInfo::isTrabolen, 26, "isTrabolen"},
        {&TXMLOptInfo::isBelsingar, 66, "isBelsingar"}, {&TXMLOptInfo::isPlosk, 62, "isPlosk"},
        {&TXMLOptInfo::isOverSort, 60, "isOverSort"}, {&TXMLOptInfo::isJZN, 43, "isJZN"},
        {&TXMLOptInfo::isDabromit, 71, "isDabromit"}, {&TXMLOptInfo::isVemmacor, 70, "isVemmacor"},
        {&TXMLOptInfo::isQuarters, 51, "isQuarters"}, {&TXMLOptInfo::isCallomere, 76, "isCallomere"},
        {&TXMLOptInfo::isLomberk, 52, "isLomberk"}, {&TXMLOptInfo::isVortanPLC, 74, "isVortanPLC"},
        {&TXMLOptInfo::isDRoK, 54, "isDRoK"}, {&TXMLOptInfo::isSpreadTopLayer, 55, "isSpreadTopLayer"},
        {&TXMLOptInfo::isStablePallet, 53, "isStablePallet"}, {&TXMLOptInfo::isMarnovi, 56, "isMarnovi"},
        {&TXMLOptInfo::isCorrith, 80, "isCorrith"}, {&TXMLOptInfo::isCorrith2, 81, "isCorrith2"},
        {&TXMLOptInfo::isGorvath, 67, "isGorvath"}, {&TXMLOptInfo::isKetterow, 84, "isKetterow"},
        {&TXMLOptInfo::isKettrival, 57, "isKettrival"}, {&TXMLOptInfo::isDEWNA, 86, "isDEWNA"},
        {&TXMLOptInfo::isSombrin, 85, "isSombrin"},
        {&TXMLOptInfo::isTressunCarsProg, 87, "isTressunCarsProg"},
        {&TXMLOptInfo::isTressunCarsResh, 88, "isTressunCarsResh"},
        {&TXMLOptInfo::isWallLoading, 63, "isWallLoading"}, {&TXMLOptInfo::isPendrowMfg, 89, "isPendrowMfg"},
        {&TXMLOptInfo::isZamble, 64, "isZamble"}, {&TXMLOptInfo::isZZZ, 91, "isZZZ"},
    };
    return cases;
}

TEST(OptInfo, FeatureSetToFlagsSetsExactlyTheMirroredFlag) {
    // Stops the test if a row was lost or added, since the loops would otherwise pass while
    // covering fewer flags.
    ASSERT_EQ(FlagCases().size(), 55u);
    for (const auto& c : FlagCases()) {
        // For each feature in turn the set holds that feature alone while all flags start out
        // true. Comparing all 55 flags afterwards shows both that the right one is set and that
        // the other 54 were cleared.
        TXMLOptInfo o;
        for (const auto& other : FlagCases()) o.*other.field = true;  // stale flags must be cleared
        o.featureset = SetOf({TFeature(c.ordinal)});
        o.FeatureSetToFlags();
        for (const auto& other : FlagCases())
            EXPECT_EQ(o.*other.field, other.field == c.field) << "feature " << c.ordinal << ", flag " << other.name;
    }
}

TEST(OptInfo, FeaturesWithoutFlagSetNoFlag) {
    std::set<int> mirrored;
    for (const auto& c : FlagCases()) mirrored.insert(c.ordinal);
    // The ordinals went into a set, so a size of 55 also proves that no ordinal appears in two
    // rows.
    ASSERT_EQ(mirrored.size(), 55u);
    TXMLOptInfo o;
    // Ordinals run from 0 to 91, with isZZZ at the top. The 37 without a flag all go into one set,
    // and none of them may switch on a flag.
    for (int f = 0; f < 92; ++f)
        if (!mirrored.count(f)) o.featureset.Include(TFeature(f));
    o.FeatureSetToFlags();
    for (const auto& c : FlagCases()) EXPECT_FALSE(o.*c.field) << c.name;
}

TEST(OptInfo, Defaults) {
    TXMLOptInfo o;
    // The two lists are matched by position, so a new field has to go into the same place in both.
    // Doubles let one table hold integers, booleans and bytes; the values here are all small
    // enough to be represented exactly.
    const std::vector<std::pair<const char*, double>> expected = {
        {"threadmask", 15}, {"containerselectionrule", 3}, {"groupsplittingrule", 1},
        {"eachseqmustbefinished", 1}, {"sequencemixok", 1}, {"maxoverallruntime", 999999000},
        {"specialstackcodeseq", -1}, {"starttick", 999999}, {"maxUnitsForWeightLimits", 2147483647},
        {"threadindex", 0}, {"savedselectionrule", 0},
    };
    const std::vector<double> actual = {
        double(o.threadmask), double(o.containerselectionrule), double(o.groupsplittingrule),
        double(o.eachseqmustbefinished), double(o.sequencemixok), double(o.maxoverallruntime),
        double(o.specialstackcodeseq), double(o.starttick), double(o.maxUnitsForWeightLimits),
        double(o.threadindex), double(o.savedselectionrule),
    };
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(actual[i], expected[i].second) << expected[i].first;
    for (const auto& c : FlagCases()) EXPECT_FALSE(o.*c.field) << c.name;
    EXPECT_EQ(o.gripper.maxOverallRuntime, 999999);
    EXPECT_EQ(o.gripper.outputspecversion, 1);
    EXPECT_EQ(o.gripper.forkPitch, 0);
    EXPECT_TRUE(o.jobId.empty());
}

// Every field of the options except savedselectionrule, printed; two records with equal texts
// agree on everything Assign must copy.
std::string Describe(const TXMLOptInfo& o) {
    // Text makes a difference readable when a comparison fails. The default stream format keeps
    // six significant digits of a floating-point number, so values in FillAll must differ from the
    // defaults within those digits to be noticed.
    std::ostringstream s;
    for (const auto& c : FlagCases()) s << (o.*c.field ? '1' : '0');
    for (int f = 0; f < 92; ++f) s << (o.featureset.Contains(TFeature(f)) ? '1' : '0');
    // Eight is the number of modes that fit the single byte of the set.
    for (int m = 0; m < 8; ++m) s << o.HasPalletMode(m) << o.HasThreadMode(m);
    // The int() casts print small integer fields as numbers; a byte-sized type would otherwise
    // come out as a character. A field added to the options belongs in this list and in FillAll,
    // or a missing copy in Assign would go unseen.
    s << '|' << o.starttick << '|' << o.eachseqmustbefinished << o.maxseqlookahead << '|' << o.boxseqiscontainerseq
      << o.checkfeasibilityonly << o.configsequenceisstrict << int(o.containerselectionrule)
      << o.everythingmustbeloaded << o.groupnumberisprimarysequence << int(o.groupsplittingrule)
      << o.loadfullstacksonly << '|' << o.maxoverallruntime << '|' << o.maxUnitsForWeightLimits << '|'
      << o.neverexceedmaxvalue << o.numstagingpositions << '|' << o.onecontainerperseqno << o.optimizeonvalue
      << '|' << o.specialvalue << '|' << o.specialproductid << '|' << o.selectloadonvalue
      << o.sequencemeanspriority << o.sequencemixok << int(o.threadindex) << '|' << o.threadmask << '|'
      << o.treatgroupsassets << o.usesequencewithingroups << o.secondgroupallowed << '|' << o.specialstackcodeseq
      << '|' << o.jobId;
    const TXMLGripper& g = o.gripper;
    s << "|g|" << g.maxOverallRuntime << ',' << int(g.frontLoadDirection) << ',' << int(g.conveyorDirection) << ','
      << g.maxSpread << ',' << g.maxReach << ',' << g.distToStop << ',' << g.numForks << ',' << g.forkBaseWidth
      << ',' << g.forkWidth << ',' << g.forkPitch << ',' << g.forkVerticalStroke << ',' << g.forkMinPickupSideGap
      << ',' << g.forkMinPickupTipGap << ',' << g.forkMinDistance << ',' << g.dropDirections << ','
      << g.singleForkMaxWeight << ',' << g.singleForkMaxWidth << ',' << g.maxDropsPerPickup << ','
      << g.clampLength << ',' << g.minclamping << ',' << g.maxUnusedForksAtStart << ','
      << g.minPickUpBracingFactor << ',' << g.minBoxSupportFactor << ',' << g.frameClearance << ','
      << g.outputspecversion << ',' << g.palletxyorigin << ',' << g.test1 << g.test2 << g.test3 << g.test4
      << ',' << g.lowForkOffset << ',' << g.highForkOffset;
    return s.str();
}

// Sets every field to a value different from its default.
void FillAll(TXMLOptInfo& o) {
    for (const auto& c : FlagCases()) o.*c.field = true;
    o.featureset = SetOf({ftrMPE, ftrHZV, ftrZZZ, ftr1CPerP});
    o.palletmodes = TPalletModeSet{pmLayersFirst, pmFourCornerSupport};
    o.threadmodes = TThreadModeSet{thmAllLCs};
    o.starttick = 123456789012;
    // This and sequencemixok default to true, so here it is false that differs.
    o.eachseqmustbefinished = false;
    o.maxseqlookahead = 4;
    o.boxseqiscontainerseq = o.checkfeasibilityonly = o.configsequenceisstrict = true;
    o.containerselectionrule = 7;
    o.everythingmustbeloaded = o.groupnumberisprimarysequence = o.loadfullstacksonly = true;
    o.groupsplittingrule = 2;
    // The LL suffix makes the product 64 bits wide; in 32 bits it would overflow.
    o.maxoverallruntime = 2147483647LL * 1000;
    o.maxUnitsForWeightLimits = 77;
    o.neverexceedmaxvalue = o.onecontainerperseqno = o.optimizeonvalue = true;
    o.numstagingpositions = 5;
    // Describe leaves this field out. It is set all the same, so that the Assign test can tell the
    // source's 9 from the target's own 4.
    o.savedselectionrule = 9;
    o.specialvalue = 12.75;
    o.specialproductid = "P-17";
    o.selectloadonvalue = o.sequencemeanspriority = true;
    o.sequencemixok = false;
    o.threadindex = 3;
    o.threadmask = 10;
    o.treatgroupsassets = o.usesequencewithingroups = o.secondgroupallowed = true;
    o.specialstackcodeseq = 12;
    o.jobId = "20240101-000042";
    TXMLGripper& g = o.gripper;
    g.maxOverallRuntime = 5000; g.frontLoadDirection = 255; g.conveyorDirection = 1; g.maxSpread = 1250;
    g.maxReach = 600; g.distToStop = 625; g.numForks = 4; g.forkBaseWidth = 91; g.forkWidth = 90;
    g.forkPitch = 35; g.forkVerticalStroke = 200; g.forkMinPickupSideGap = 25; g.forkMinPickupTipGap = 30;
    g.forkMinDistance = 15; g.dropDirections = 2; g.singleForkMaxWeight = 17.5; g.singleForkMaxWidth = 350;
    g.maxDropsPerPickup = 1; g.clampLength = 200; g.minclamping = 40; g.maxUnusedForksAtStart = 3;
    g.minPickUpBracingFactor = 0.5; g.minBoxSupportFactor = 0.7; g.frameClearance = 3;
    g.outputspecversion = 2; g.palletxyorigin = "far-right"; g.test1 = g.test2 = g.test3 = g.test4 = true;
    g.lowForkOffset = 65; g.highForkOffset = 1185;
}

TEST(OptInfo, AssignCopiesEverythingButTheSavedSelectionRule) {
    TXMLOptInfo src;
    FillAll(src);
    TXMLOptInfo fresh;
    // If the filled record read the same as a fresh one, the comparisons below would prove
    // nothing.
    ASSERT_NE(Describe(src), Describe(fresh));

    TXMLOptInfo dst;
    dst.savedselectionrule = 4;
    dst.Assign(src);
    EXPECT_EQ(Describe(dst), Describe(src));
    EXPECT_EQ(dst.savedselectionrule, 4);

    // Back onto defaults: nothing of the filled record lingers.
    dst.Assign(fresh);
    EXPECT_EQ(Describe(dst), Describe(fresh));
    EXPECT_EQ(dst.savedselectionrule, 4);
}

TEST(OptInfo, SelectionRuleSaveAndRestore) {
    TXMLOptInfo o;
    o.containerselectionrule = 5;
    o.SaveSelectionRule();
    o.containerselectionrule = 1;
    o.RestoreSelectionRule();
    EXPECT_EQ(o.containerselectionrule, 5);

    // The saved rule belongs to this copy: a copied record does not bring its own.
    TXMLOptInfo other;
    other.savedselectionrule = 2;
    // Assign brings in the other record's selection rule, the default 3, but not its saved 2. The
    // restore therefore goes back to the 5 saved earlier in o itself.
    o.Assign(other);
    o.RestoreSelectionRule();
    EXPECT_EQ(o.containerselectionrule, 5);
}

// setup changes a record that starts with the defaults, ResolveConflicts runs on it, and check
// looks at the outcome. The name labels any failure through SCOPED_TRACE.
struct ConflictCase {
    const char* name;
    std::function<void(TXMLOptInfo&)> setup;
    std::function<void(const TXMLOptInfo&)> check;
};

// The rules act one after another on the same record, so one may remove the condition for the
// next. Several cases set conflicting options together to pin that order down.
TEST(OptInfo, ResolveConflicts) {
    const std::vector<ConflictCase> cases = {
        {"nothing to resolve",
         [](TXMLOptInfo&) {},
         [](const TXMLOptInfo& o) {
             TXMLOptInfo d;
             EXPECT_EQ(Describe(o), Describe(d));
         }},
        {"priority sequences need not finish",
         [](TXMLOptInfo& o) { o.sequencemeanspriority = true; },
         [](const TXMLOptInfo& o) {
             EXPECT_FALSE(o.eachseqmustbefinished);
             EXPECT_TRUE(o.sequencemeanspriority);
         }},
        {"Vantric in the set forces rule 2",
         [](TXMLOptInfo& o) { o.featureset = SetOf({ftrVantric}); },
         [](const TXMLOptInfo& o) { EXPECT_EQ(o.containerselectionrule, 2); }},
        {"the Vantric flag alone does not",
         [](TXMLOptInfo& o) { o.isVantric = true; },
         [](const TXMLOptInfo& o) { EXPECT_EQ(o.containerselectionrule, 3); }},
        {"box sequence is container sequence; staging then survives",
         [](TXMLOptInfo& o) {
             // The box sequence rule switches onecontainerperseqno off before that option can drop
             // the staging positions, so the 3 survive. The staging positions then clear the
             // look-ahead of 2.
             o.boxseqiscontainerseq = true;
             o.onecontainerperseqno = true;
             o.numstagingpositions = 3;
             o.maxseqlookahead = 2;
         },
         [](const TXMLOptInfo& o) {
             EXPECT_FALSE(o.onecontainerperseqno);
             EXPECT_FALSE(o.sequencemixok);
             EXPECT_EQ(o.numstagingpositions, 3);
             EXPECT_EQ(o.maxseqlookahead, 0);
             EXPECT_FALSE(o.eachseqmustbefinished);
         }},
        {"group number as primary sequence",
         [](TXMLOptInfo& o) { o.groupnumberisprimarysequence = true; },
         [](const TXMLOptInfo& o) { EXPECT_TRUE(o.usesequencewithingroups); }},
        {"one container per sequence drops staging, keeps look-ahead",
         [](TXMLOptInfo& o) {
             // Here staging goes to 0 first, so nothing is left to clear the look-ahead, which
             // keeps its 2. Compare the box sequence case, where staging stays and the look-ahead
             // goes.
             o.onecontainerperseqno = true;
             o.numstagingpositions = 3;
             o.maxseqlookahead = 2;
             o.sequencemeanspriority = true;
         },
         [](const TXMLOptInfo& o) {
             EXPECT_EQ(o.numstagingpositions, 0);
             EXPECT_EQ(o.maxseqlookahead, 2);
             EXPECT_FALSE(o.sequencemixok);
             EXPECT_FALSE(o.sequencemeanspriority);
             EXPECT_FALSE(o.eachseqmustbefinished);
         }},
        {"staging positions clear look-ahead and priority",
         [](TXMLOptInfo& o) {
             o.numstagingpositions = 2;
             o.maxseqlookahead = 3;
             o.sequencemeanspriority = true;
             // The flag makes a look-ahead demand finished sequences, as a later case shows.
             // Staging has already set the look-ahead to 0, so the flag has nothing to act on and
             // eachseqmustbefinished ends up false.
             o.isTressunCarsProg = true;
         },
         [](const TXMLOptInfo& o) {
             EXPECT_EQ(o.numstagingpositions, 2);
             EXPECT_EQ(o.maxseqlookahead, 0);
             EXPECT_FALSE(o.sequencemeanspriority);
             EXPECT_FALSE(o.eachseqmustbefinished);
         }},
        {"look-ahead without the TressunCarsProg flag",
         [](TXMLOptInfo& o) { o.maxseqlookahead = 2; },
         [](const TXMLOptInfo& o) { EXPECT_FALSE(o.eachseqmustbefinished); }},
        {"look-ahead with the TressunCarsProg flag, even after priority",
         [](TXMLOptInfo& o) {
             // Priority alone would leave eachseqmustbefinished false. The look-ahead with this
             // flag has the last word: it sets the option to true and withdraws the priority.
             o.maxseqlookahead = 2;
             o.sequencemeanspriority = true;
             o.isTressunCarsProg = true;
         },
         [](const TXMLOptInfo& o) {
             EXPECT_TRUE(o.eachseqmustbefinished);
             EXPECT_FALSE(o.sequencemeanspriority);
         }},
        {"the TressunCarsProg feature in the set is not the flag",
         [](TXMLOptInfo& o) {
             // For this option only the flag is read, and ResolveConflicts does not derive it from
             // the set. Vantric above is the other way round: there the set counts and the flag
             // does not.
             o.maxseqlookahead = 2;
             o.featureset = SetOf({ftrTressunCarsProg});
         },
         [](const TXMLOptInfo& o) { EXPECT_FALSE(o.eachseqmustbefinished); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLOptInfo o;
        c.setup(o);
        o.ResolveConflicts();
        c.check(o);
    }
}

TEST(OptInfo, ThreadVariant) {
    struct Case { int32_t mask; int index; int variant; };
    // The variant is the position of the index-th set bit of the mask, both counted from 0. A mask
    // of 10 is binary 1010 with bits 1 and 3 set, so index 0 gives 1 and index 1 gives 3; a mask
    // of 12 is 1100, where index 1 gives 3 again.
    const Case cases[] = {{15, 0, 0}, {15, 1, 1}, {15, 2, 2}, {15, 3, 3}, {10, 0, 1}, {10, 1, 3}, {12, 1, 3}};
    for (const auto& c : cases) {
        TXMLOptInfo o;
        o.threadmask = c.mask;
        o.threadindex = TThreadIx(c.index);
        EXPECT_EQ(o.ThreadVariant(), c.variant) << "mask " << c.mask << " index " << c.index;
    }
}

TEST(OptInfo, PalletAndThreadModes) {
    TXMLOptInfo o;
    o.palletmodes = TPalletModeSet{pmPlatForms, pmFourCornerSupport};
    EXPECT_TRUE(o.HasPalletMode(pmPlatForms));
    EXPECT_FALSE(o.HasPalletMode(pmLayersFirst));
    EXPECT_TRUE(o.HasPalletMode(pmFourCornerSupport));
    // A number outside the set's eight bits must answer false and not wrap round or read past the
    // byte, negative numbers included.
    for (int outside : {8, 9, 255, -1}) EXPECT_FALSE(o.HasPalletMode(outside)) << outside;
    // With all bits set, a mode 8 that wrapped round to bit 0 would answer true and be caught
    // below.
    o.palletmodes.bytes[0] = 0xFF;  // every bit of the set's byte
    EXPECT_TRUE(o.HasPalletMode(7));
    EXPECT_FALSE(o.HasPalletMode(8));

    struct Case { std::vector<TThreadMode> modes; bool single; };
    // One of the two single-container modes is enough to make the answer true, and having
    // thmAllLCs beside it does not take that away. An empty set answers false.
    const Case cases[] = {
        {{}, false},
        {{thmBestSingleLC}, true},
        {{thmOneLCAllThreads}, true},
        {{thmAllLCs}, false},
        {{thmAllLCs, thmOneLCAllThreads}, true},
    };
    for (const auto& c : cases) {
        TXMLOptInfo t;
        t.threadmodes = ThreadModesOf(c.modes);
        EXPECT_EQ(t.IsSingleLCMode(), c.single) << c.modes.size();
        for (TThreadMode m : c.modes) EXPECT_TRUE(t.HasThreadMode(m));
    }
}

TEST(OptInfo, TimeLimit) {
    struct Case { int64_t start; int64_t limit; int64_t now; bool within; };
    const int64_t longest = 2147483647LL * 1000;  // a load's default seconds in milliseconds
    // The elapsed time is now minus start and may equal the limit, except that a limit of 0 is
    // over at once. In the last row that difference does not fit into 64 bits; a wrapped result
    // could look small or negative, yet the answer has to be over the limit.
    const Case cases[] = {
        {1000, 500, 1000, true},
        {1000, 500, 1500, true},   // exactly at the limit
        {1000, 500, 1501, false},  // one millisecond later
        {1000, 0, 1000, false},    // a limit of 0 leaves not even the run's first millisecond
        {1000, 1, 1000, true},
        {1000, 500, 999, false},   // clock before the start: a timer that never started
        {0, longest, longest, true},
        {0, longest, longest + 1, false},
        {std::numeric_limits<int64_t>::min(), longest, std::numeric_limits<int64_t>::max(), false},
    };
    for (const auto& c : cases) {
        TXMLOptInfo o;
        o.starttick = c.start;
        o.maxoverallruntime = c.limit;
        EXPECT_EQ(o.WithinTimeLimitAt(c.now), c.within) << c.start << " " << c.limit << " " << c.now;
    }

    TXMLOptInfo o;
    const int64_t before = TXMLOptInfo::TickCountMs();
    o.StartTimer();
    // The exact start tick cannot be known, so it is bracketed by a clock reading taken before and
    // another taken after.
    EXPECT_GE(o.starttick, before);
    EXPECT_LE(o.starttick, TXMLOptInfo::TickCountMs());
    EXPECT_TRUE(o.WithinTimeLimit());
    // Moving the start back by the limit plus one millisecond makes the run overdue without
    // waiting.
    o.starttick -= o.maxoverallruntime + 1;
    EXPECT_FALSE(o.WithinTimeLimit());
    // Started this very moment, a run with a limit of 0 is already over: its search takes no step.
    o.maxoverallruntime = 0;
    o.StartTimer();
    EXPECT_FALSE(o.WithinTimeLimit());
}

TEST(OptInfo, TimerNeverStartedCountsAsOverTheLimit) {
    // The default start tick lies 999999 ms after the clock's origin: read by a machine up for less
    // than that, a clock that was never started lies in the future, which is over the limit. Every
    // run therefore starts its clock before its first stop test.
    const TXMLOptInfo o;
    // The last value is one millisecond short of the default start tick, the latest moment at
    // which the start still lies ahead.
    for (const int64_t now : {int64_t{0}, int64_t{60000}, int64_t{999998}}) EXPECT_FALSE(o.WithinTimeLimitAt(now)) << now;
}

using testgripper::SideFileGripper;

TEST(Gripper, ForkOffsets) {
    TXMLGripper g = SideFileGripper();
    // The offsets move away from the stop in whole pitches of 35. From 625, 16 pitches down give
    // 65 and 16 up give 1185; a 17th step down would end at 30.
    EXPECT_DOUBLE_EQ(g.lowForkOffset, 625 - 16 * 35);
    EXPECT_DOUBLE_EQ(g.highForkOffset, 625 + 16 * 35);

    // With false the range no longer centres on the stop: it starts at 0 and reaches as far as
    // whole pitches fit into the spread.
    g.CalcForkOffsets(false);
    EXPECT_DOUBLE_EQ(g.highForkOffset, 35 * 35);  // 1250 / 35 = 35.7, whole pitches only
    EXPECT_DOUBLE_EQ(g.lowForkOffset, 0);

    // A fork wider than twice the distance to the stop never steps.
    TXMLGripper narrow = SideFileGripper();
    narrow.distToStop = 40;
    // The offsets are stored values and do not follow a changed field, so they have to be
    // calculated again.
    narrow.CalcForkOffsets(true);
    EXPECT_DOUBLE_EQ(narrow.highForkOffset, 40);
    EXPECT_DOUBLE_EQ(narrow.lowForkOffset, 40);
}

// Collects what the gripper logs while a test runs.
class GripperLog : public ::testing::Test {
protected:
    // Setting a logger hands back the one it replaces. That one is kept and put back in TearDown;
    // otherwise later tests would go on logging into this test's queue.
    void SetUp() override { FPrevious = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>()); }
    void TearDown() override { SetBufferedLoggerForTest(FPrevious); }

    // Takes the messages out of the queue, so each call returns only what was logged since the
    // previous one.
    std::vector<TLogMessage> Drain() {
        std::vector<TLogMessage> out;
        while (auto m = GetBufferedLogger()->Dequeue()) out.push_back(std::move(*m));
        return out;
    }

private:
    std::shared_ptr<IBufferedLogger> FPrevious;
};

TEST_F(GripperLog, InvalidPitchFallsBackToTheDefaultPitch) {
    // Zero would never advance and a negative pitch would walk the wrong way, even one as small as
    // -0.0001. All three must give the same results as the gripper's regular pitch of 35.
    const double pitches[] = {0, -35, -0.0001};
    for (double pitch : pitches) {
        SCOPED_TRACE(pitch);
        TXMLGripper g = SideFileGripper();
        g.forkPitch = pitch;
        g.CalcForkOffsets(true);
        EXPECT_DOUBLE_EQ(g.lowForkOffset, 65);
        EXPECT_DOUBLE_EQ(g.highForkOffset, 1185);
        // The limits are those of the regular pitch: 170 for one fork, and 275 for the second fork
        // that a weight of 20 requires.
        EXPECT_TRUE(g.CanPickWidth(false, false, 170, 1));
        EXPECT_FALSE(g.CanPickWidth(false, false, 169, 1));
        EXPECT_TRUE(g.CanPickWidth(true, false, 275, 20));
        EXPECT_FALSE(g.CanPickWidth(true, false, 274, 20));
        g.CalcForkOffsets(false);
        EXPECT_DOUBLE_EQ(g.highForkOffset, 1225);
        EXPECT_EQ(g.forkPitch, pitch);  // the record keeps what it was given

        const auto logged = Drain();
        // The loop below would pass on an empty list, so at least one warning is required first.
        // How many there are is left open.
        ASSERT_FALSE(logged.empty());
        for (const auto& m : logged) {
            EXPECT_EQ(m.level, LL_WARNING);
            EXPECT_NE(m.msg.find("forkPitch"), std::string::npos) << m.msg;
        }
    }
}

TEST_F(GripperLog, UnreadSideFileGripperKeepsItsAnswers) {
    // Construction values: every walk is already at its end, so the zero pitch is never stepped by.
    TXMLGripper g;
    EXPECT_TRUE(g.CanPickWidth(false, false, 10, 5));
    EXPECT_TRUE(g.CanPickWidth(true, true, 10, 5));
    EXPECT_TRUE(g.CanPickWidth(true, false, 0, 0));
    // The pitch is 0 here as well, but as no step is taken it is never consulted, and no warning
    // appears.
    EXPECT_TRUE(Drain().empty());
}

TEST_F(GripperLog, TinyPitchStillEnds) {
    TXMLGripper g = SideFileGripper();
    // Next to a number like 625 a step of 1e-300 is lost in rounding: the sum is the same double
    // again. A loop that simply added the pitch until it passed a bound would run forever.
    g.forkPitch = 1e-300;
    g.CalcForkOffsets(true);  // must return
    // The box is wider than the 275 that two forks need at the regular pitch, yet the answer is
    // false, since steps this small do not bring the forks into place.
    EXPECT_FALSE(g.CanPickWidth(true, true, 300, 1));
    // The same trap from the other side: infinity minus 35 is still infinity, so walking towards a
    // bound gets no nearer with a valid pitch either.
    g.distToStop = std::numeric_limits<double>::infinity();
    g.forkPitch = 35;
    g.CalcForkOffsets(true);  // must return
    EXPECT_FALSE(Drain().empty());
}

TEST(Gripper, CanPickWidth) {
    // Side-file gripper: the first fork ends at 100 (65 steps once to clear the side gap), so one
    // fork needs a width of 25 + 100 + 45 = 170; a second fork sits 105 further on: 275.
    struct Case { bool twoForkMode; bool force; double width; double weight; bool can; const char* why; };
    // In two-fork mode one fork is enough only if it is not forced to two, the weight is at most
    // 17.5 and the box is not too wide for a single fork. Otherwise the width must reach 275. The
    // rows come in pairs on either side of a limit, such as 274.99 and 275.
    const Case cases[] = {
        {false, false, 170, 1, true, "one fork, just wide enough"},
        {false, false, 169.99, 1, false, "one fork, too narrow for the side gap"},
        {false, true, 200, 20, true, "outside two-fork mode one fork is enough"},
        {true, false, 200, 10, true, "light and narrow: one fork"},
        {true, false, 200, 17.5, true, "at the single-fork weight"},
        {true, false, 200, 20, false, "heavy box needs the second fork"},
        {true, false, 274.99, 20, false, "heavy box just short of two forks"},
        {true, false, 275, 20, true, "heavy box with room for two forks"},
        {true, true, 200, 10, false, "forced to two forks"},
        {true, false, 351, 1, true, "wider than one fork may take, room for two"},
    };
    const TXMLGripper g = SideFileGripper();
    for (const auto& c : cases)
        EXPECT_EQ(g.CanPickWidth(c.twoForkMode, c.force, c.width, c.weight), c.can) << c.why;
}

TEST(Gripper, CanPickWidthStepsOnlyWhenClearlyShort) {
    TXMLGripper g = SideFileGripper();
    // 5e-6 short of the side gap is within tolerance: no step.
    g.lowForkOffset = 70 - 5e-6;
    // The side gap of 25 and the 45 on the near side of the fork put the smallest offset at 70.
    // Without a step the width needed is 25 + 70 + 45 = 140.
    EXPECT_TRUE(g.CanPickWidth(false, false, 140, 1));
    // 2e-5 short is clearly short: one pitch further.
    g.lowForkOffset = 70 - 2e-5;
    // One pitch takes the offset from 70 to 105, which raises the width needed to 25 + 105 + 45 =
    // 175, so 140 no longer does.
    EXPECT_FALSE(g.CanPickWidth(false, false, 140, 1));
    EXPECT_TRUE(g.CanPickWidth(false, false, 175, 1));
    // Below the spread's reach (maxSpread / 2 - distToStop) the fork steps too.
    g.lowForkOffset = 70;
    // The spread now demands an offset of at least 1250 / 2 - 500 = 125. From 70 that takes two
    // steps, by way of 105 to 140, and the width needed becomes 210.
    g.distToStop = 500;  // reach starts at 125
    EXPECT_FALSE(g.CanPickWidth(false, false, 170, 1));
    EXPECT_TRUE(g.CanPickWidth(false, false, 25 + 140 + 45, 1));
}

}  // namespace
}  // namespace trv
