// Stage preparation: the run options, the stage's containers and the ordinary boxes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <thread>

#include "foundation/prod_type.hpp"
#include "job_parser_fixture.hpp"

namespace trv {
namespace {

using testing_job::JobParserTest;
using testing_job::Ctl;
using testing_job::JobXml;
using testing_job::Ptl;

// Base master data for the fixture below. The two containers differ in depth and maxweight, so a
// test can tell which one a slot was filled from. P1 and P2 are alike except for configunitisperc,
// which makes P2 count its quantity in hundredths.
const char* const kPrepMaster = R"(<m>
  <settings><setting settingsid="S1" maxnumpospercontainer="0"/></settings>
  <containers>
    <container containerid="C1" settingsid="S1" depth="1000" width="240" height="260" maxweight="100"/>
    <container containerid="C2" settingsid="S1" depth="500" width="240" height="260" maxweight="5000"/>
  </containers>
  <products>
    <product productid="P1" length="10" width="10" height="10" weight="1"/>
    <product productid="P2" length="10" width="10" height="10" weight="1" configunitisperc="Y"/>
  </products>
</m>)";

// Loads the base master data before each test. A test that calls Master again adds to it rather
// than replacing it: several go on using C1 or P1 although their own master data does not define
// them.
class StagePreparation : public JobParserTest {
protected:
    // The base set-up has to run first, since Master works on what that set-up creates.
    void SetUp() override {
        JobParserTest::SetUp();
        Master(kPrepMaster);
    }
};

// The job asks for mask 9 (binary 1001) and the feature codes may change it. TEPSO gives 3, which
// is a replacement and not an added bit, as 9 combined with 3 would be 11. The rows with two codes
// fix the precedence: TEPSO wins over HZV, MARNOVI over PARTIALLAYERS.
TEST_F(StagePreparation, ThreadMaskRules) {
    struct Case {
        const char* features;
        int32_t mask;
    };
    const Case cases[] = {
        {"", 9},       {"MARNOVI", 31}, {"PARTIALLAYERS", 15}, {"TEPSO", 3},
        {"HZV", 15},   {"DUVEK", 9},    {"HZV TEPSO", 3},      {"MARNOVI PARTIALLAYERS", 31},
    };
    const std::string job = JobXml(R"(threadmask="9")", Ctl("C1"), Ptl("P1", R"(quantity="1")"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features);
        Features(c.features);
        auto run = Parse(job);
        ASSERT_TRUE(Prepare(run));
        EXPECT_EQ(run.cle->optInfo.threadmask, c.mask);
        EXPECT_EQ(run.vd->Solution->threadmask, c.mask);  // written back into the load
    }
    // The pallet modes are only ever added to: a later stage of the worker keeps them.
    auto run = Parse(job);
    Features("PARTIALLAYERS");
    ASSERT_TRUE(Prepare(run));
    // The second preparation of the same run has no feature codes. The feature set is rebuilt and
    // comes out empty, but the pallet mode stays, and so does mask 15, which the first preparation
    // had already written into the load in place of 9.
    Features("");
    ASSERT_TRUE(Prepare(run));
    EXPECT_TRUE(run.cle->optInfo.featureset.IsEmpty());
    EXPECT_TRUE(run.cle->optInfo.palletmodes.Contains(pmSpecialLayers));
    EXPECT_EQ(run.cle->optInfo.threadmask, 15);
    // A mask without a set bit would start no search thread: the default, said in the answer.
    Features("");
    // -3 does have bits set in two's complement, yet it is handled like 0: a negative mask selects
    // no thread either.
    for (const char* mask : {"0", "-3"}) {
        SCOPED_TRACE(mask);
        auto none = Parse(JobXml(std::string("threadmask=\"") + mask + "\"", Ctl("C1"), Ptl("P1", R"(quantity="1")")));
        Drain();
        ASSERT_TRUE(Prepare(none));
        EXPECT_EQ(none.cle->optInfo.threadmask, 1);
        EXPECT_EQ(none.vd->Solution->threadmask, 1);
        ASSERT_EQ(none.vd->warningList.size(), 1u);
        EXPECT_EQ(none.vd->warningList[0],
                  "the load's threadmask " + std::string(mask) + " selects no search thread: planned with threadmask 1");
        // By now the load holds mask 1, written back by the first preparation, so there is nothing
        // left to warn about. Without that write-back the warning list would grow with each stage.
        ASSERT_TRUE(Prepare(none));  // a later stage: said once
        EXPECT_EQ(none.vd->warningList.size(), 1u);
    }
}

// Compares the feature set and the pallet modes as text. The names come out in a fixed order that
// does not depend on the order of the codes: "NUPRI Diagonal locus" still lists ftrDiagonallyOk
// first.
TEST_F(StagePreparation, FeatureCodesBecomeFeatures) {
    struct Case {
        const char* features;
        const char* set;
        const char* modes;
    };
    // One code can switch on several features and modes, as DUVEK does, and some codes, such as
    // 007, touch no pallet mode. "Diagonals" gives nothing because it merely contains a known
    // word.
    const Case cases[] = {
        {"007", "[ftrVantric]", "[]"},
        {"HZV", "[ftrHZV]", "[pmFourCornerSupport]"},
        {"DUVEK", "[ftrMPE,ftrQuarters,ftrDRoK]", "[pmLayersFirst,pmFourCornerSupport]"},
        {"TEPSO", "[ftrYesNoLayers,ftrTepso]", "[pmFourCornerSupport]"},
        {"MARNOVI", "[ftrMPE,ftrQuarters,ftrMarnovi]", "[pmLayersFirst,pmFourCornerSupport]"},
        {"PARTIALLAYERS", "[ftrQuarters]", "[pmLayersFirst,pmSpecialLayers,pmFourCornerSupport]"},
        {"NUPRI Diagonal locus", "[ftrDiagonallyOk,ftrNupri,ftrLocus]", "[]"},
        {"MPE Crandivel DEWNA", "[ftrMPE,ftrCrandivel,ftrDEWNA]", "[]"},
        {"diagonal", "[ftrDiagonallyOk]", "[]"},  // whole words, any case
        {"Diagonals", "[]", "[]"},
    };
    const std::string job = JobXml("", Ctl("C1"), Ptl("P1", R"(quantity="1")"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features);
        Features(c.features);
        // Each row needs a run of its own. Pallet modes are kept from one preparation to the next,
        // so a shared run would show the modes of earlier rows as well.
        auto run = Parse(job);
        ASSERT_TRUE(Prepare(run));
        EXPECT_EQ(FeatureSetToStr(run.cle->optInfo.featureset), c.set);
        EXPECT_EQ(PalletModeSetToStr(run.cle->optInfo.palletmodes), c.modes);
    }
    // "Diagonal" alone is also looked for in the stage's own codes; the flags follow the set.
    Features("");
    // The stage's own codes hold both HZV and Diagonal, while the general codes are empty. Only
    // Diagonal takes effect; ftrHZV must not appear in the set.
    auto run = Parse(JobXml("", Ctl("C1"), Ptl("P1", R"(quantity="1")"),
                            R"(<stages><stage stage="1" overridefeaturescode="HZV Diagonal"/></stages>)"));
    ASSERT_TRUE(Prepare(run));
    EXPECT_EQ(FeatureSetToStr(run.cle->optInfo.featureset), "[ftrDiagonallyOk]");
    Features("MARNOVI");
    ASSERT_TRUE(Prepare(run));
    // The single flags have to agree with the set of the latest preparation: MARNOVI brings
    // ftrMarnovi and ftrQuarters, which this run did not have a moment ago.
    EXPECT_TRUE(run.cle->optInfo.isMarnovi);
    EXPECT_TRUE(run.cle->optInfo.isQuarters);
}

// The rule comes from the load unless an option or a feature code decides otherwise. The rows pair
// the two sources to show which one wins, and also check the two sequence options that are set
// along with the rule.
TEST_F(StagePreparation, ContainerSelectionRule) {
    struct Case {
        const char* features;
        const char* load;
        int rule;
        bool onePerSeqNo;
        bool boxSeqIsContainerSeq;
    };
    // Some readings: VOSKENONLTL turns a requested -1 into 7, and onecontainerperseqno turns it
    // into 4. With 1CperP the load's rule does not count at all: both -1 and 5 end as 3. In that
    // mode sequenceiscontainertype still sets the first sequence option but no longer the second.
    const Case cases[] = {
        {"", R"(containerselectionrule="2")", 2, false, false},
        {"", R"(containerselectionrule="2" sequenceiscontainertype="Y")", 2, true, true},
        {"", R"(onecontainerperproduct="Y")", 3, true, false},
        {"020 locus", "", 4, false, false},
        {"locus 007", "", 1, false, false},
        {"007 VOSKELTL", "", 3, false, false},
        {"VOSKENONLTL", R"(containerselectionrule="-1")", 7, false, false},
        {"", R"(containerselectionrule="-1" onecontainerperseqno="Y")", 4, false, true},
        {"1CperP", R"(containerselectionrule="-1")", 3, false, false},  // untouched: the fresh value
        {"1CperP", R"(containerselectionrule="5" sequenceiscontainertype="Y")", 3, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " / " + c.load);
        Features(c.features);
        auto run = Parse(JobXml(c.load, Ctl("C1"), Ptl("P1", R"(quantity="1")")));
        Prepare(run);
        EXPECT_EQ(run.cle->optInfo.containerselectionrule, c.rule);
        // The names cross over here. The load's onecontainerperseqno="Y" does not set the option
        // of the same name but boxseqiscontainerseq; the option itself is set by
        // sequenceiscontainertype or onecontainerperproduct.
        EXPECT_EQ(run.cle->optInfo.onecontainerperseqno, c.onePerSeqNo);
        EXPECT_EQ(run.cle->optInfo.boxseqiscontainerseq, c.boxSeqIsContainerSeq);
    }
}

// With rule -1 the product lines are run through once per entry of the container list, and the
// pass number ties a box to its container: pass 3 makes boxes of batch 3, and the third container
// gets sequence 3. The batch 9 and the sequences 7 of the job are overwritten.
TEST_F(StagePreparation, RuleMinusOneRunsOnePassPerContainerLine) {
    auto run = Parse(JobXml(R"(containerselectionrule="-1")",
                            Ctl("C1", R"(sequence="7")") + Ctl("C2", R"(stage="2")") + Ctl("C2", R"(sequence="7")"),
                            Ptl("P1", R"(quantity="4" batch="9")") + Ptl("P1", R"(quantity="0")")));
    ASSERT_TRUE(Prepare(run));
    const auto& boxes = run.cle->cleBoxes;
    // Three passes over two product lines would give six boxes, but the line with quantity 0 gives
    // none in any pass.
    ASSERT_EQ(boxes.size(), 3u);  // three entries in the container list, whatever their stage
    for (int p = 0; p < 3; ++p) {
        // Every pass takes the full quantity of 4 again; the line is not shared out among the
        // containers.
        EXPECT_EQ(boxes[static_cast<size_t>(p)]->ptl.batch, p + 1);
        EXPECT_EQ(boxes[static_cast<size_t>(p)]->ptl.quantity, 4);
    }
    // Master keys count the lines made boxes over all passes.
    EXPECT_EQ(run.cle->masterIdList.Count(), 1);  // no master id: the stack key
    const auto& containers = *run.cle->cleContainers;
    EXPECT_EQ(containers[0]->sequence, 1);
    EXPECT_EQ(containers[1]->sequence, 0);  // another stage: a default slot
    EXPECT_EQ(containers[2]->sequence, 3);
    EXPECT_FALSE(run.cle->optInfo.sequencemixok);
}

// Each row's load starts with a look-ahead of 7. Where every sequence must be finished before the
// next, looking ahead makes no sense and the value is forced to 0, so the columns for the two
// options move together in all rows.
TEST_F(StagePreparation, SequencingOptions) {
    struct Case {
        const char* features;
        const char* load;
        const char* set;
        bool each;
        int lookahead;
        bool overContainers;
    };
    // For TressunCars, uservalue1 is rounded to a whole number first: 1 gives the Resh feature, 2
    // gives Prog with sequencing over containers, 4 and 7 give Prog alone, 0 and 8 give nothing.
    // Rounding halves to even matters at the edges: 2.5 becomes 2, 3.5 becomes 4, and 0.5 becomes
    // 0, where rounding up would have given 1 and so Resh.
    const Case cases[] = {
        {"", "", "[]", false, 7, false},
        {"", R"(usesequenceovercontainers="Y")", "[]", true, 0, true},
        {"TressunCars", R"(uservalue1="1")", "[ftrTressunCarsResh]", true, 0, false},
        {"TressunCars", R"(uservalue1="2.4")", "[ftrTressunCarsProg]", true, 0, true},
        {"TressunCars", R"(uservalue1="2.5")", "[ftrTressunCarsProg]", true, 0, true},  // halves to even
        {"TressunCars", R"(uservalue1="3.5")", "[ftrTressunCarsProg]", false, 7, false},
        {"TressunCars", R"(uservalue1="7")", "[ftrTressunCarsProg]", false, 7, false},
        {"TressunCars", R"(uservalue1="8")", "[]", false, 7, false},
        {"TressunCars", R"(uservalue1="0.5")", "[]", false, 7, false},
        {"Brenn", "", "[]", true, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " / " + c.load);
        Features(c.features);
        auto run = Parse(JobXml(std::string(R"(sequencemaxlookahead="7" )") + c.load, Ctl("C1"),
                                Ptl("P1", R"(quantity="1")")));
        ASSERT_TRUE(Prepare(run));
        EXPECT_EQ(FeatureSetToStr(run.cle->optInfo.featureset), c.set);
        EXPECT_EQ(run.cle->optInfo.eachseqmustbefinished, c.each);
        EXPECT_EQ(run.cle->optInfo.maxseqlookahead, c.lookahead);
        // This is read from the load, not from the options: the preparation writes the flag back
        // there, even for TressunCars rows whose job never mentioned it.
        EXPECT_EQ(run.vd->Solution->usesequenceovercontainers, c.overContainers);
    }
}

// The load may give the splitting rule as a digit or as a word in any case. The preparation puts
// the normalised word back into the load and the number into the options; text it does not know,
// and empty text, fall back to "allowed" and 1.
TEST_F(StagePreparation, GroupSplitting) {
    struct Case {
        const char* features;
        const char* value;
        const char* normalised;
        int rule;
    };
    // In the Brenn and locus rows the feature code forces rule 3 while the word in the load stays
    // what it was. Number and word can therefore disagree, and code that needs the rule in force
    // has to read the number.
    const Case cases[] = {
        {"", "2", "tosavecontainer", 2},      {"", "ToSaveContainer", "tosavecontainer", 2},
        {"", "3", "onlyiftoolarge", 3},       {"", "never", "never", 4},
        {"", "4", "never", 4},                {"", "whatever", "allowed", 1},
        {"", "", "allowed", 1},               {"Brenn", "never", "never", 3},
        {"locus", "tosavecontainer", "tosavecontainer", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " / " + c.value);
        Features(c.features);
        auto run = Parse(JobXml("groupsplitting=\"" + std::string(c.value) + "\"", Ctl("C1"),
                                Ptl("P1", R"(quantity="1")")));
        ASSERT_TRUE(Prepare(run));
        EXPECT_EQ(run.vd->Solution->groupsplitting, c.normalised);
        EXPECT_EQ(run.cle->optInfo.groupsplittingrule, c.rule);
    }
}

// Gathers options from three sources: attributes of the load, the parameters in the master data
// and the feature codes. A second preparation with another code then shows that options taken from
// codes are worked out anew and not kept.
TEST_F(StagePreparation, OptionsCopiedFromTheLoadAndTheParameters) {
    Master(R"(<m><parameters><parameter usesequencewithingroups="Y" groupnumberisprimarysequence="Y"/></parameters></m>)");
    Features("005 019 007");
    auto run = Parse(JobXml(
        R"(numstagingpositions="3" treatgroupsassets="Y" loadfullstacksonly="Y" optimizeloadedvalue="Y")",
        Ctl("C1"), Ptl("P1", R"(quantity="1")")));
    ASSERT_TRUE(Prepare(run));
    const TXMLOptInfo& o = run.cle->optInfo;
    EXPECT_EQ(o.numstagingpositions, 3);
    EXPECT_TRUE(o.treatgroupsassets);
    EXPECT_TRUE(o.loadfullstacksonly);
    // Set by the load attribute optimizeloadedvalue, in spite of the different name. The similar
    // selectloadonvalue is a separate option and stays off.
    EXPECT_TRUE(o.optimizeonvalue);
    EXPECT_TRUE(o.sequencemeanspriority);  // "007"
    EXPECT_TRUE(o.neverexceedmaxvalue);    // "005"
    EXPECT_TRUE(o.everythingmustbeloaded);  // "019"
    EXPECT_TRUE(o.usesequencewithingroups);
    EXPECT_TRUE(o.groupnumberisprimarysequence);
    EXPECT_FALSE(o.configsequenceisstrict);
    EXPECT_FALSE(o.selectloadonvalue);
    Features("Crandivel");
    ASSERT_TRUE(Prepare(run));
    EXPECT_TRUE(run.cle->optInfo.configsequenceisstrict);
    // Code 007 was dropped before the second preparation, so its option is back to false; unlike
    // the pallet modes, it does not survive.
    EXPECT_FALSE(run.cle->optInfo.sequencemeanspriority);
}

// Slot i belongs to container line i, so a line that is not used still keeps its place as a
// default slot. Leaving it out would shift the later slots away from their lines.
TEST_F(StagePreparation, ContainerSlotsFollowTheLines) {
    auto run = Parse(JobXml("",
                            Ctl("C1", R"(containernum="2" sequence="4" overrideheight="200" shippingcost="77")") +
                                Ctl("C1", R"(stage="2")") + Ctl("C1", R"(containernum="0")") + Ctl("NOPE"),
                            Ptl("P1", R"(quantity="1")")));
    Drain();
    EXPECT_TRUE(Prepare(run));  // an unknown container is no failure
    const auto& containers = *run.cle->cleContainers;
    ASSERT_EQ(containers.size(), 4u);
    const TXMLContainer& c1 = *containers[0];
    EXPECT_EQ(c1.containerid, "C1");
    EXPECT_EQ(c1.numavailable, 2);
    EXPECT_EQ(c1.sequence, 4);
    // The override of 200 is below the container's own 260 and therefore counts. The highest place
    // coordinate has to come down with it.
    EXPECT_EQ(c1.height, 200);
    EXPECT_EQ(c1.highestplacecoordinate, 200);
    EXPECT_EQ(c1.shippingcost, 77);
    EXPECT_EQ(c1.typeindex, 1);
    EXPECT_EQ(c1.weightperlength, 9999999);
    for (size_t i : {1u, 2u}) {
        EXPECT_EQ(containers[i]->containerid, "") << i;
        EXPECT_EQ(containers[i]->numavailable, 0) << i;
    }
    EXPECT_EQ(containers[3]->containerid, "");  // default, but in use
    EXPECT_EQ(containers[3]->numavailable, 1);
    const auto log = Drain();
    EXPECT_TRUE(HasEvent(log, 771));
    EXPECT_EQ(Count(log, "Unknown container: NOPE", LL_ERROR), 1);
    // The override height never raises the container.
    auto higher = Parse(JobXml("", Ctl("C1", R"(overrideheight="900")"), Ptl("P1", R"(quantity="1")")));
    ASSERT_TRUE(Prepare(higher));
    // The lower of the two heights is taken: 900 against 260 leaves 260.
    EXPECT_EQ((*higher.cle->cleContainers)[0]->height, 260);
}

// Tests both sides of the limit. With 50 container lines each container id also serves as a
// matching code, stored in lower case; with 51 this is dropped and the code list stays empty.
TEST_F(StagePreparation, ContainerIdsAreMatchingCodesUpToFiftyLines) {
    for (const int lines : {50, 51}) {
        SCOPED_TRACE(lines);
        std::string ctls;
        for (int i = 0; i < lines; ++i) ctls += Ctl(i == 0 ? "C1" : "C2");
        auto run = Parse(JobXml("", ctls, Ptl("P1", R"(quantity="1")")));
        ASSERT_TRUE(Prepare(run));
        const auto& containers = *run.cle->cleContainers;
        if (lines == 50) {
            ASSERT_EQ(run.cle->matchingList.Count(), 2);
            EXPECT_EQ(run.cle->matchingList[0], "c1");
            EXPECT_TRUE(containers[0]->pmatching.Contains(1));
            // Bit 0 stands for "no code", so the code at list position n has bit n + 1: "c1" at 0
            // has bit 1, and "c2" at 1 has bit 2. The 49 lines of C2 share that one entry.
            EXPECT_TRUE(containers[49]->pmatching.Contains(2));  // one code for one container id
        } else {
            EXPECT_EQ(run.cle->matchingList.Count(), 0);
            EXPECT_EQ(containers[0]->pmatching.Count(), 1);  // "no code" only
        }
        EXPECT_TRUE(containers[0]->pmatching.Contains(0));
    }
}

// Codes are split at the tilde, trimmed and put in lower case, so "Dry ~ Frozen" gives "dry" and
// "frozen". The box's "FROZEN" then finds the existing entry instead of adding a third.
TEST_F(StagePreparation, ContainerMatchingCodes) {
    Master(R"(<m><containers>
      <container containerid="M1" pckmatchingcode="Dry ~ Frozen" depth="10" width="10" height="10"/>
      <container containerid="M2" pckmatchingcode="Dry" treatblankasmatchingcode="Y" depth="10" width="10" height="10"/>
      <container containerid="Z1" pckmatchingcode="Zoned" depth="10" width="10" height="10"/>
    </containers><zones><zone containerid="Z1" sequence="1"/></zones></m>)");
    std::string ctls;
    // 51 lines, one more than the limit up to which container ids become codes themselves. With
    // fewer, the ids would be in the list too and the expected count of 2 would not hold.
    for (int i = 0; i < 51; ++i) ctls += Ctl(i == 0 ? "M1" : i == 1 ? "M2" : "Z1");
    auto run = Parse(JobXml("", ctls, Ptl("P1", R"(quantity="1" cntnrmatchingcode="FROZEN")")));
    ASSERT_TRUE(Prepare(run));
    const auto& containers = *run.cle->cleContainers;
    const TCodeList& list = run.cle->matchingList;
    ASSERT_EQ(list.Count(), 2);
    EXPECT_EQ(list[0], "dry");
    EXPECT_EQ(list[1], "frozen");
    EXPECT_TRUE(containers[0]->pmatching.Contains(0));
    EXPECT_TRUE(containers[0]->pmatching.Contains(1));
    EXPECT_TRUE(containers[0]->pmatching.Contains(2));
    EXPECT_FALSE(containers[1]->pmatching.Contains(0));  // a blank counts as a code of its own
    EXPECT_TRUE(containers[1]->pmatching.Contains(1));
    // The count of 1 is the "no code" bit. The code "Zoned" was not added to the list either,
    // which is why it holds just two entries.
    EXPECT_EQ(containers[2]->pmatching.Count(), 1);  // zones carry the codes of a zoned container
    EXPECT_TRUE(run.cle->cleBoxes[0]->cmatching.Contains(2));
    EXPECT_FALSE(run.cle->cleBoxes[0]->cmatching.Contains(0));
}

// One line without a code is followed by 257 different ones, so that box i carries code M(i-1)
// and, as long as there is one, bit i. The highest bit is 255, which belongs to M254.
TEST_F(StagePreparation, MatchingBitsOfBoxes) {
    std::string ptls = Ptl("P1", R"(quantity="1")");
    for (int i = 0; i < 257; ++i) ptls += Ptl("P1", "quantity=\"1\" cntnrmatchingcode=\"M" + std::to_string(i) + "\"");
    // No container lines here: their ids would take the first places in the list and move every
    // bit.
    auto run = Parse(JobXml("", "", ptls));
    Drain();
    ASSERT_TRUE(Prepare(run));
    const auto& boxes = run.cle->cleBoxes;
    ASSERT_EQ(boxes.size(), 258u);
    EXPECT_EQ(boxes[0]->cmatching.Count(), 1);
    EXPECT_TRUE(boxes[0]->cmatching.Contains(0));  // no code
    EXPECT_TRUE(boxes[1]->cmatching.Contains(1));  // the first code of an empty list
    EXPECT_FALSE(boxes[1]->cmatching.Contains(0));
    EXPECT_TRUE(boxes[255]->cmatching.Contains(255));
    EXPECT_TRUE(boxes[256]->cmatching.IsEmpty());  // the 256th code has no bit
    // The list itself has no such limit; M255 and M256 are entered although no bit can stand for
    // them.
    EXPECT_EQ(run.cle->matchingList.Count(), 257);
    // Each new code with two or more before it lists the codes.
    const auto log = Drain();
    // Of the 257 codes the first two, M0 and M1, find fewer than two entries before them, which
    // leaves 255 listings. Each of them starts with m0, so counting that text counts the listings.
    EXPECT_EQ(Count(log, "0=[m0]", LL_INFO), 255);
}

// In normal mode a line needs a known product, something to load, a batch other than 0 and at
// least one way of being packed that is not pass-through. LTL mode drops all of these but the
// known product.
TEST_F(StagePreparation, WhichLinesBecomeBoxes) {
    Master(R"(<m><products>
      <product productid="PT" passthroughonly="Y"/>
      <product productid="AP"/><product productid="SP"/>
    </products><configs>
      <config productid="AP" configindex="1" passthroughonly="Y"/><config productid="AP" configindex="2" passthroughonly="Y"/>
      <config productid="SP" configindex="1" passthroughonly="Y"/><config productid="SP" configindex="2"/>
    </configs></m>)");
    struct Case {
        const char* features;
        std::string line;
        bool box;
    };
    // Quantity 0 is enough for a box if maxquantity is above it, since there are still optional
    // units to load. SP gets a box because its second configuration does not pass through.
    const Case cases[] = {
        {"", Ptl("P1", R"(quantity="1")"), true},
        {"", Ptl("NOPE", R"(quantity="1")"), false},
        {"", Ptl("", R"(quantity="1")"), false},
        {"", Ptl("P1", R"(quantity="0")"), false},
        {"", Ptl("P1", R"(quantity="0" maxquantity="1")"), true},
        {"", Ptl("P1", R"(quantity="1" batch="0")"), false},
        {"", Ptl("PT", R"(quantity="1")"), false},
        {"", Ptl("AP", R"(quantity="1")"), false},  // every configuration passes through
        {"", Ptl("SP", R"(quantity="1")"), true},
        {"VOSKELTL", Ptl("P1", R"(quantity="0" batch="0")"), true},  // LTL takes every known product
        {"VOSKELTL", Ptl("PT", R"(quantity="1")"), true},
        {"VOSKELTL", Ptl("NOPE", R"(quantity="1")"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " " + c.line);
        Features(c.features);
        auto run = Parse(JobXml("", Ctl("C1"), c.line));
        // A line that gives no box, even one with an unknown product, does not make the
        // preparation fail in these rows.
        ASSERT_TRUE(Prepare(run));
        EXPECT_EQ(run.cle->cleBoxes.size(), c.box ? 1u : 0u);
    }
}

// Fixes how quantity and maxquantity become the box quantity, and when the box is optional. The
// value -1 in the table is a marker of the test for "no box" and is never compared with a box.
TEST_F(StagePreparation, BoxQuantities) {
    struct Case {
        const char* product;
        const char* line;
        int32_t quantity;  // -1: no box
        bool optional;
        bool warned;
    };
    // If maxquantity is the larger one, the box gets the difference: 5 - 2 = 3, and 5 - 0 = 5,
    // which is optional because nothing was required. Otherwise quantity stands. P2 multiplies by
    // 100, so 30000000 would become 3000000000, more than an int32_t holds, and is cut off at the
    // maximum instead of wrapping to a negative number.
    const Case cases[] = {
        {"P1", R"(quantity="2" maxquantity="5")", 3, false, false},
        {"P1", R"(quantity="0" maxquantity="5")", 5, true, false},
        {"P1", R"(quantity="5" maxquantity="2")", 5, false, false},
        {"P1", R"(quantity="7")", 7, false, false},
        // A negative quantity: the reader refuses the line, which is never a box.
        {"P1", R"(quantity="-5" maxquantity="0")", -1, false, false},
        {"P1", R"(quantity="-5" maxquantity="5")", -1, false, false},
        {"P1", R"(quantity="3" maxquantity="-2")", 3, false, true},
        {"P2", R"(quantity="3")", 300, false, false},  // per cent units
        {"P2", R"(quantity="30000000")", std::numeric_limits<int32_t>::max(), false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + c.line);
        auto run = Parse(JobXml("", Ctl("C1"), Ptl(c.product, c.line)));
        // Throws away what the reader wrote while parsing, so the count below concerns Prepare
        // alone.
        Drain();
        ASSERT_TRUE(Prepare(run));
        const auto& boxes = run.cle->cleBoxes;
        if (c.quantity < 0) {
            EXPECT_TRUE(boxes.empty());
        } else {
            ASSERT_EQ(boxes.size(), 1u);
            EXPECT_EQ(boxes[0]->ptl.quantity, c.quantity);
            EXPECT_EQ(boxes[0]->optional, c.optional);
        }
        const auto log = Drain();
        EXPECT_EQ(Count(log, "Product-to-load line 1 (autoid 2504, product " + std::string(c.product) + "): negative",
                        LL_WARNING),
                  c.warned ? 1 : 0);
    }
}

// A unit with no size or weight above zero refuses its own line, with the key to mend; the
// stage's other lines are planned as ever.
TEST_F(StagePreparation, InvalidSizesRefuseTheirLineOnly) {
    // Each product breaks one measure. CP has a length of 10, which is valid by itself, but with a
    // compressionlength of 100 it is refused for its length.
    Master(R"(<m><products>
      <product productid="L0" length="0"/><product productid="WN" weight="-1"/><product productid="W0" weight="0"/>
      <product productid="HN" height="-5"/><product productid="CP" length="10" compressionlength="100"/>
    </products></m>)");
    struct Case {
        const char* product;
        double overrideLength;
        const char* refused;  // the key named, empty when the line is planned
    };
    const double inf = std::numeric_limits<double>::infinity();
    const double huge = 1e200;
    // L0 appears twice: refused with its own length 0, planned once the line overrides it with 5.
    // An infinite length is refused, while 1e200 passes, since 1e200 x 10 x 10 = 1e202 is still
    // within the range of a double.
    const Case cases[] = {
        {"P1", 0, ""},         {"L0", 0, "length"}, {"L0", 5, ""},          {"WN", 0, "weight"},
        {"W0", 0, "weight"},   {"HN", 0, "height"}, {"CP", 0, "length"},    {"P1", inf, "length"},
        {"P1", huge, ""},  // finite sizes whose volume still is
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.product) + " " + std::to_string(c.overrideLength));
        auto run = Parse(JobXml("", Ctl("C1"), Ptl(c.product, R"(quantity="2")") + Ptl("P1", R"(quantity="3")")));
        // Set directly on the parsed line, so the value reaches the preparation without passing
        // through the reader.
        run.vd->productsToLoadList[0]->overridelength = c.overrideLength;
        Drain();
        EXPECT_TRUE(Prepare(run));
        const bool refused = *c.refused != '\0';
        ASSERT_EQ(run.cle->cleBoxes.size(), refused ? 1u : 2u);
        // The second line makes the last box whether or not the first was refused, so back() fits
        // both outcomes.
        EXPECT_EQ(run.cle->cleBoxes.back()->ptl.quantity, 3);  // the good line is planned
        const TXMLPtL& line = *run.vd->productsToLoadList[0];
        EXPECT_EQ(line.refused, refused);
        // A refused line has its quantity set to 0 and the reason added to its diagnostics, for
        // example "bad_length " with the trailing blank.
        EXPECT_EQ(line.quantity, refused ? 0 : 2);
        EXPECT_EQ(line.diagnostics, refused ? "bad_" + std::string(c.refused) + " " : "");
        const auto log = Drain();
        EXPECT_EQ(Count(log, "Product " + std::string(c.product) + " has invalid dimensions or weight", LL_WARNING),
                  refused ? 1 : 0);
        // For a planned line the refused key is empty and the text searched for is just "refused:
        // bad_", so the expected 0 rules out a refusal for any reason.
        EXPECT_EQ(Count(log, "refused: bad_" + std::string(c.refused), LL_WARNING), refused ? 1 : 0);
        // A second preparation (a later stage) leaves the refused line as it is.
        Drain();
        EXPECT_TRUE(Prepare(run));
        EXPECT_EQ(run.vd->productsToLoadList[0]->diagnostics, line.diagnostics);
    }
}

// Checks the code made from the top type together with the top sizes. The base is 10 x 10, and a
// top size that is not given comes out as the base size.
TEST_F(StagePreparation, TopTypes) {
    struct Case {
        const char* attrs;
        int code;
        double toplength;
        double topwidth;
    };
    // Full ignores its top sizes: 5 x 5 ends as 10 x 10. For other types a top smaller than the
    // base makes the code 1, as with Perimeter at 8 and WidthBars at 9.5. The -2 does not count as
    // smaller, so LengthBars keeps 3, yet the -2 itself is passed on to the box.
    const Case cases[] = {
        {R"(toptype="Full" toplength="5" topwidth="5")", 0, 10, 10},
        {R"(toptype="Tapered")", 1, 10, 10},  // equal top sizes keep the code
        {R"(toptype="Tapered" toplength="8")", 1, 8, 10},
        {R"(toptype="Perimeter")", 2, 10, 10},
        {R"(toptype="Perimeter" toplength="8")", 1, 8, 10},  // a smaller top
        {R"(toptype="LengthBars")", 3, 10, 10},
        {R"(toptype="WidthBars" topwidth="9.5")", 1, 10, 9.5},
        {R"(toptype="Corners")", 5, 10, 10},
        {R"(toptype="corners")", 0, 10, 10},  // the text is compared exactly
        {R"(toptype="LengthBars" toplength="-2")", 3, -2, 10},  // no top size below -1 counts
        {R"(toptype="Odd")", 0, 10, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.attrs);
        // The rows define the same product id T with different attributes, so each begins with a
        // new parser.
        NewParser(nullptr);
        Master(std::string(R"(<m><products><product productid="T" length="10" width="10" height="5" )") + c.attrs +
               R"( toplengthedgethickness="2"/></products></m>)");
        auto run = Parse(JobXml("", "", Ptl("T", R"(quantity="1")")));
        ASSERT_TRUE(Prepare(run));
        const TCLEBox& box = *run.cle->cleBoxes[0];
        EXPECT_EQ(box.toptypecode, c.code);
        EXPECT_EQ(box.toplength, c.toplength);
        EXPECT_EQ(box.topwidth, c.topwidth);
        EXPECT_EQ(box.toplengthedgethickness, 2);
        EXPECT_EQ(box.topwidthedgethickness, 1.0);  // read as -1: not above 0
    }
}

// The master data knows stack code A with seq 4 and combine code K with seq 2; "nope" and Q are
// not defined there. The rows show which of these numbers reach the box, and how configurations
// and feature codes change them.
TEST_F(StagePreparation, StackCodesCombineCodesAndConfigurations) {
    Master(R"(<m><settings><setting settingsid="S1" combinesamecodeonly="Y"/></settings>
      <products>
        <product productid="SC" stackcode="A" combinecode="K"/>
        <product productid="CF" useconfigs="Y" stackcode="A" combinecode="Q"/>
        <product productid="NS" stackcode="nope" combinecode="Q" bundlequantity="5"/>
      </products>
      <configs><config productid="CF" configindex="1"/><config productid="CF" configindex="2"/></configs>
      <stackcodes><stackcode seq="4" code="A"/></stackcodes>
      <combinecodes><combinecode seq="2" code="K"/></combinecodes></m>)");
    struct Case {
        const char* features;
        const char* product;
        int numconfigs;
        int stackcode;
        int combicode;
        int bundle;
    };
    // SC takes both seq numbers, 4 and 2. CF has configurations and loses its stack code (-1),
    // except under HZV. Q has no seq, so it gets list position 0 plus one, which is 1. NS keeps
    // its bundle of 5 without a stack code, but 007 lowers it to 1.
    const Case cases[] = {
        {"", "SC", 0, 4, 2, 1},
        {"", "CF", 2, -1, 1, 1},  // combinesamecodeonly: the code's place in the list, plus one
        {"HZV", "CF", 2, 4, 1, 1},
        {"", "NS", 0, -1, 1, 5},
        {"007", "NS", 0, -1, 1, 1},  // no stack code
        {"MORQUELL", "SC", 0, 4, 3, 1},  // a heavy load turns 2 into 3
        {"Brenn", "SC", 0, 4, 2, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " " + c.product);
        Features(c.features);
        // MORQUELL: heavy from 5 weight units on (uservalue2 not set).
        auto run = Parse(JobXml("", Ctl("C1"), Ptl(c.product, R"(quantity="6")")));
        Prepare(run);
        ASSERT_FALSE(run.cle->cleBoxes.empty());
        const TCLEBox& box = *run.cle->cleBoxes[0];
        EXPECT_EQ(box.numconfigs, c.numconfigs);
        EXPECT_EQ(box.stackcodeix, c.stackcode);
        EXPECT_EQ(box.combicode, c.combicode);
        EXPECT_EQ(box.bundlequantity, c.bundle);
    }
}

// A box gets its orientations from the product, unless the line brings a set of its own.
// Orientations that are not allowed are left out, and a product with useconfigs gets no list at
// all.
TEST_F(StagePreparation, OrientationsFromTheStoreAndFromTheLine) {
    Master(R"(<m><products><product productid="O" length="3" width="2" height="1" maxstack="3" maxsupportedweight="40"/>
      <product productid="OC" useconfigs="Y"/><product productid="O5" length="3" width="2" height="1"/></products>
      <orientations>
        <orientation productid="O" orientationnum="1" allowed="Y"/>
        <orientation productid="O" orientationnum="2"/>
        <orientation productid="O" orientationnum="3" allowed="Y"/>
        <orientation productid="OC" orientationnum="1" allowed="Y"/>
        <orientation productid="O5" orientationnum="5" allowed="Y"/>
      </orientations></m>)");
    auto run = Parse(JobXml("", "", Ptl("O", R"(quantity="1")") + Ptl("OC", R"(quantity="1")") +
                                        Ptl("O", R"(quantity="1")") + Ptl("O", R"(quantity="1")") +
                                        Ptl("O5", R"(quantity="1")")));
    auto& lines = run.vd->productsToLoadList;
    lines[2]->orientations.Include(1);
    lines[2]->orientations.Include(2);
    lines[3]->orientations.Include(2);
    lines[3]->orientations.Include(4);
    ASSERT_TRUE(Prepare(run));
    const auto& boxes = run.cle->cleBoxes;
    ASSERT_TRUE(boxes[0]->orientations.has_value());
    ASSERT_EQ(boxes[0]->orientations->size(), 2u);
    // Orientation 2 is stored but not allowed, so 3 moves up to index 1. Position in the list and
    // orientation number are not the same thing.
    EXPECT_EQ((*boxes[0]->orientations)[1]->orientationnum, 3);
    EXPECT_FALSE(boxes[1]->orientations.has_value());  // configurations, not orientations
    // A list that does not start at 1 is the product's list all the same.
    ASSERT_TRUE(boxes[4]->orientations.has_value());
    ASSERT_EQ(boxes[4]->orientations->size(), 1u);
    EXPECT_EQ((*boxes[4]->orientations)[0]->orientationnum, 5);
    struct Flags {
        bool turnable, mustturn, flatok, sideupok, endupok;
    };
    const auto flags = [](const TCLEBox& b) { return Flags{b.turnable, b.mustturn, b.flatok, b.sideupok, b.endupok}; };
    // A line's set: the flags it maps to, and one record per orientation it allows (the flags
    // cannot say "4 but not 3"), with the product's stacking rules.
    struct Record {
        int num;
        double l, w, h;
    };
    // The product measures 3 x 2 x 1. Orientation 2 swaps length and width (2 x 3 x 1), and
    // orientation 4 stands the box on end (2 x 1 x 3), so the former length becomes the height.
    const std::vector<Record> records[] = {{{1, 3, 2, 1}, {2, 2, 3, 1}}, {{2, 2, 3, 1}, {4, 2, 1, 3}}};
    for (const auto& [ix, want] : {std::pair{2, Flags{true, false, true, false, false}},
                                   std::pair{3, Flags{true, true, true, false, true}}}) {
        const TCLEBox& b = *boxes[static_cast<size_t>(ix)];
        ASSERT_TRUE(b.orientations.has_value()) << ix;
        const std::vector<Record>& expected = records[ix - 2];
        ASSERT_EQ(b.orientations->size(), expected.size()) << ix;
        for (size_t k = 0; k < expected.size(); ++k) {
            const TXMLOrientation& o = *(*b.orientations)[k];
            EXPECT_EQ(o.orientationnum, expected[k].num) << ix;
            EXPECT_EQ(o.length, expected[k].l) << ix;
            EXPECT_EQ(o.width, expected[k].w) << ix;
            EXPECT_EQ(o.height, expected[k].h) << ix;
            EXPECT_TRUE(o.allowed);
            EXPECT_EQ(o.maxstack, 3);
            EXPECT_TRUE(o.cntnrmatchingcode.empty());
        }
        const Flags got = flags(b);
        EXPECT_EQ(got.turnable, want.turnable) << ix;
        EXPECT_EQ(got.mustturn, want.mustturn) << ix;
        EXPECT_EQ(got.flatok, want.flatok) << ix;
        EXPECT_EQ(got.sideupok, want.sideupok) << ix;
        EXPECT_EQ(got.endupok, want.endupok) << ix;
        EXPECT_FALSE(b.upsidedown || b.onright || b.onfront);
        // The line chooses orientations; the product's stacking limits and code stay.
        EXPECT_EQ(b.maxstack, 3);
        EXPECT_DOUBLE_EQ(b.maxsupportedweight, 40);
        EXPECT_EQ(b.stackindex, boxes[0]->stackindex);
    }
}

// Follows single values from the line, the product and its configuration into the box, and shows
// which feature codes let them through.
TEST_F(StagePreparation, BoxFieldsFromTheLine) {
    Master(R"(<m><products>
      <product productid="Q" type="Cylinder" defaultBatch="6" defaultgroup="8" numitems="4" userboolean1="Y"
               loadableinownbox="Y"/>
      <product productid="SF" attribute3="straight"/><product productid="SG" attribute4="Straight"/>
      <product productid="BK" type="Bulk" length="2" width="3" height="4"/>
    </products><configs><config productid="Q" configindex="1" numunits="4"/></configs></m>)");
    struct Case {
        const char* features;
        int lineBatch;
        int batch;
        int numitems;
        bool userflag;
        bool ltl;
    };
    // The line's groupindex 0 is replaced by the default group 8, and a batch of 0 by the default
    // batch 6. The item count of 4 arrives under DUVEK HZV and Gravimor, the user flag under DUVEK
    // HZV alone. LTL mode turns off loading in own boxes, so numownboxes stays 1.
    const Case cases[] = {
        {"", 2, 2, 1, false, false},
        {"DUVEK HZV", 2, 2, 4, true, false},
        {"Gravimor", 2, 2, 4, false, false},
        {"VOSKELTL", 0, 6, 1, false, true},  // only LTL mode makes a box of batch 0
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features);
        Features(c.features);
        auto run = Parse(JobXml("", "", Ptl("Q", "quantity=\"10\" groupindex=\"0\" batch=\"" +
                                                     std::to_string(c.lineBatch) + "\"")));
        run.vd->productsToLoadList[0]->overridecost = 9;
        Prepare(run);
        ASSERT_EQ(run.cle->cleBoxes.size(), 1u);
        const TCLEBox& box = *run.cle->cleBoxes[0];
        EXPECT_EQ(box.ptl.batch, c.batch);
        EXPECT_EQ(box.ptl.groupindex, 8);
        EXPECT_EQ(box.numitems, c.numitems);
        EXPECT_EQ(box.userboolean1, c.userflag);
        EXPECT_EQ(box.loadableinownbox, !c.ltl);
        EXPECT_EQ(box.numownboxes, c.ltl ? 1 : lh->TotalContainersNeeded("Q", 10));
        EXPECT_EQ(box.cost, 9);
        EXPECT_EQ(box.boxtype, ptRoll);
    }
    // The same footprint on the same stack: HZV, a single item, "straight" exactly.
    for (const char* features : {"HZV", ""}) {
        Features(features);
        auto run = Parse(JobXml("", "", Ptl("SF", R"(quantity="1")") + Ptl("SG", R"(quantity="1")")));
        ASSERT_TRUE(Prepare(run));
        // SG differs in two ways, the attribute used and the capital S, and does not get the flag
        // even under HZV.
        EXPECT_EQ(run.cle->cleBoxes[0]->samefootprintifsamestack, std::string(features) == "HZV");
        EXPECT_FALSE(run.cle->cleBoxes[1]->samefootprintifsamestack);
    }
    // Loose goods: the volume goes into the loose volume, the sizes become tiny.
    Features("");
    auto run = Parse(JobXml("", "", Ptl("BK", R"(quantity="2")")));
    ASSERT_TRUE(Prepare(run));
    const TCLEBox& bulk = *run.cle->cleBoxes[0];
    // 2 x 3 x 4, the volume of one unit; the line's quantity of 2 is not multiplied in here.
    EXPECT_EQ(bulk.specialvolume, 24);
    EXPECT_EQ(bulk.length, 0.01);
    EXPECT_EQ(bulk.boxtype, ptBulk);
}

// Stages are counted from 1 and this job has one, so 0, 2 and -1 all lie outside. Each must end
// with false and a single error that names the stage, before the number is used as an index.
TEST_F(StagePreparation, StageIndexOutsideTheJobIsAnError) {
    auto run = Parse(JobXml("", Ctl("C1"), Ptl("P1", R"(quantity="1")")));
    for (const int32_t stage : {0, 2, -1}) {
        SCOPED_TRACE(stage);
        Drain();
        EXPECT_FALSE(Prepare(run, stage));
        EXPECT_EQ(Count(Drain(), "Error in load: stage " + std::to_string(stage) + " is not in the job", LL_ERROR), 1);
    }
}

TEST(StagePreparationLimits, FitsWithinLimits) {
    struct Case {
        double l, w, h;
        bool fits;
    };
    // The limits are 19, 14 and 12. The longer base side is held against 19, the larger of the
    // shorter base side and the height against 14, and the smallest of the three against 12. So 13
    // x 13 x 13 passes the first two and fails the last, while swapping length and width changes
    // nothing.
    const Case cases[] = {
        {19, 14, 12, true}, {14, 19, 12, true}, {20, 1, 1, false},
        {12, 14, 19, false},  // standing, the height counts against the upright limits
        {19, 15, 1, false},   // the larger of the short base side and the height
        {13, 13, 13, false},  // the smallest side
        {1, 1, 12, true},
    };
    for (const Case& c : cases)
        EXPECT_EQ(FitsWithinLimits(c.l, c.w, c.h, 19, 14, 12), c.fits) << c.l << " " << c.w << " " << c.h;
}

// The check needs every configuration from 1 up to their number to exist and pass through. G has
// two, numbered 1 and 3, so number 2 is missing and the answer is false although both stored ones
// pass through.
TEST_F(StagePreparation, AllConfigsPassThrough) {
    Master(R"(<m><products><product productid="A"/><product productid="G"/></products><configs>
      <config productid="A" configindex="1" passthroughonly="Y"/>
      <config productid="G" configindex="1" passthroughonly="Y"/><config productid="G" configindex="3" passthroughonly="Y"/>
    </configs></m>)");
    EXPECT_TRUE(AllConfigsPassThrough(*lh, "A"));
    EXPECT_FALSE(AllConfigsPassThrough(*lh, "P1"));  // no configurations
    EXPECT_FALSE(AllConfigsPassThrough(*lh, "G"));   // configuration 2 of 2 is not there
}

// Stage 1 succeeds and stage 5 is not in the job, so both the normal return and the early one are
// covered. A lock kept on either would block other users of the store.
TEST_F(StagePreparation, AStoreLockOfPFIsLetGoOnEveryPath) {
    Features("PF");
    auto run = Parse(JobXml("", Ctl("C1"), Ptl("P1", R"(quantity="1")")));
    for (const int32_t stage : {1, 5}) {
        SCOPED_TRACE(stage);
        EXPECT_EQ(Prepare(run, stage), stage == 1);
        bool taken = false;
        // The attempt is made from another thread, because the thread that ran Prepare might be
        // let in again by a lock it still holds. If the lock is taken it is given back at once, so
        // the next round starts with it free.
        std::thread other([&] {
            taken = store->TryLock();
            if (taken) store->Unlock();
        });
        // The join has to come before taken is read; until then the other thread may still be
        // writing it.
        other.join();
        EXPECT_TRUE(taken);
    }
}

}  // namespace
}  // namespace trv
