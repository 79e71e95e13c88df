// Stage preparation where the plain reading goes wrong: line splits that never end, gift boxes that
// grow every stage, fixed boxes re-pointed twice, negative and huge quantities.
#include <gtest/gtest.h>

#include <string>

#include "job_parser_fixture.hpp"

namespace trv {
namespace {

using testing_job::JobParserTest;
using testing_job::Ctl;
using testing_job::JobXml;
using testing_job::Ptl;

// Ten units of one product go through the preparation in every row, and the quantities of the
// resulting boxes are compared in order with the row's chunks. A chunk size of zero would never
// use up the line, so the rows press on weights where the division gives less than one or cannot
// be formed.
TEST_F(JobParserTest, SplitLinesAlwaysEnd) {
    Master(R"(<m><containers>
      <container containerid="C1" depth="1000" width="240" height="260" maxweight="100"/>
      <container containerid="C2" depth="500" width="240" height="260" maxweight="5000"/>
    </containers><products>
      <product productid="W30" length="10" width="10" height="10" weight="30" userboolean1="Y"/>
      <product productid="W150" length="10" width="10" height="10" weight="150"/>
      <product productid="W0" length="10" width="10" height="10" weight="0"/>
      <product productid="NEG" length="-1" width="10" height="10" weight="30"/>
      <product productid="BULK" type="Bulk" length="10" width="10" height="10" weight="30"/>
    </products></m>)");
    // C2 would carry 5000, but C1 in the same stage carries only 100, so the split has to go by
    // the weaker of the two.
    const std::string both = R"(<containertoload containerid="C1"/><containertoload containerid="C2"/>)";
    const std::string otherStage = R"(<containertoload containerid="C1" stage="2"/>)";
    struct Case {
        const char* features;
        const char* product;
        const std::string* ctls;
        std::vector<int> chunks;
        bool ok;
        const char* warning;  // empty: none about the split
    };
    // For W30 the size is 100 / 30, rounded down to 3, and 10 units become 3 + 3 + 3 + 1. For W150
    // the same division gives 0, which is raised to 1, hence ten boxes of one unit. With 1CperP
    // just the first chunk of 3 is made a box.
    const Case cases[] = {
        {"Hulvane", "W30", &both, {3, 3, 3, 1}, true, ""},  // the smallest maxweight (100) carries 3
        {"GORVATH", "W30", &both, {3, 3, 3, 1}, true, ""},
        {"Hulvane 1CperP", "W30", &both, {3}, true, ""},
        {"Hulvane", "W150", &both, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1}, true, "one unit weighs more"},
        // A unit that cannot be planned is never split: its line is refused first.
        {"Hulvane", "W0", &both, {}, true, "refused: bad_weight"},
        {"Hulvane", "NEG", &otherStage, {}, true, "refused: bad_length"},
        {"", "BULK", &both, {10}, true, ""},  // loose goods split by volume only: one box
        {"", "W30", &both, {10}, true, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " " + c.product);
        Features(c.features);
        auto run = Parse(JobXml("", *c.ctls, Ptl(c.product, R"(quantity="10")")));
        Drain();
        EXPECT_EQ(Prepare(run), c.ok);
        const auto& boxes = run.cle->cleBoxes;
        std::vector<int> chunks;
        for (const auto& b : boxes) chunks.push_back(b->ptl.quantity);
        EXPECT_EQ(chunks, c.chunks);
        const auto log = Drain();
        if (*c.warning != '\0') {
            EXPECT_GE(Count(log, c.warning, LL_WARNING), 1);
        }
        // Rows whose special volume is checked: either a splitting feature code is set or the
        // product is BULK, the one id here that begins with B. The plain W30 row is left out.
        const bool split = std::string(c.features).find("Hulvane") != std::string::npos ||
                           std::string(c.features).find("GORVATH") != std::string::npos || *c.product == 'B';
        if (split && !boxes.empty()) {
            TRecordRef<TXMLProduct> product;
            ASSERT_TRUE(lh->extractPackage(c.product, product));
            // The volume must follow the chunk, not the line: a box of 3 has three unit volumes,
            // the last box of 1 has one.
            for (const auto& b : boxes) EXPECT_DOUBLE_EQ(b->specialvolume, b->ptl.quantity * product->volume);
        }
    }
    // Later boxes of a split copy the first, but not its user flag nor its stack position.
    Features("Hulvane DUVEK");
    // W150 gives box 0 and the ten W30 give boxes 1 to 4 (3, 3, 3, 1), five in all. With W150 in
    // front, the first W30 box has a stack position other than 0, so a copied position would show.
    auto run = Parse(JobXml("", both, Ptl("W150", R"(quantity="1")") + Ptl("W30", R"(quantity="10")")));
    Prepare(run);
    const auto& boxes = run.cle->cleBoxes;
    ASSERT_EQ(boxes.size(), 5u);
    EXPECT_EQ(boxes[1]->stackix, 1);
    EXPECT_TRUE(boxes[1]->userboolean1);
    // Starts at 2, the second chunk of W30. While the flag and the stack position are reset, the
    // master id index has to stay equal to that of box 1.
    for (size_t i = 2; i < 5; ++i) {
        EXPECT_FALSE(boxes[i]->userboolean1) << i;
        EXPECT_EQ(boxes[i]->masteridix, boxes[1]->masteridix) << i;
        EXPECT_EQ(boxes[i]->stackix, 0) << i;
    }
}

// The same parsed load is prepared three times and must give the same heads each time. The sums
// are stored in the override fields that also serve as input, so adding to the last result would
// take head 0 from 19 to 28 in the second round.
TEST_F(JobParserTest, GiftBoxHeadsAreWorkedOutAgainFromTheirBase) {
    Master(R"(<m><products>
      <product productid="H" weight="10" cost="4"/><product productid="G" weight="3" cost="2"/>
    </products></m>)");
    Features("015");
    // Lines with a batch above 0 are the heads and lines with batch 0 their contents, tied
    // together by groupindex. Group 5 has two content lines, 2 + 1 units of G, which are summed.
    const std::string lines = Ptl("H", R"(quantity="1" batch="1" groupindex="5")") +
                              Ptl("G", R"(quantity="2" batch="0" groupindex="5")") +
                              Ptl("G", R"(quantity="1" batch="0" groupindex="5")") +
                              Ptl("G", R"(quantity="4" batch="0" groupindex="6")") +  // no head: ignored
                              Ptl("H", R"(quantity="1" batch="2" groupindex="7" overrideweight="50")") +
                              Ptl("G", R"(quantity="1" batch="0" groupindex="7")");
    auto run = Parse(JobXml("", "", lines));
    for (int round = 1; round <= 3; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Prepare(run));
        const auto& l = run.vd->productsToLoadList;
        // Product H brings weight 10 and cost 4; three G add 3 x 3 and 3 x 2, which gives 19 and
        // 10.
        EXPECT_EQ(l[0]->overrideweight, 10 + 3 * 3);
        EXPECT_EQ(l[0]->overridecost, 4 + 2 * 3);
        EXPECT_EQ(l[4]->overrideweight, 50 + 3);
        EXPECT_EQ(l[4]->overridecost, 0 + 2);  // a head's own weight keeps its own (zero) cost
        // Contents are no boxes; the heads weigh what they carry.
        ASSERT_EQ(run.cle->cleBoxes.size(), 2u);
        EXPECT_EQ(run.cle->cleBoxes[0]->weight, 19);
        EXPECT_EQ(run.cle->cleBoxes[1]->weight, 53);
    }
    // Without the feature code nothing is added.
    Features("");
    auto plain = Parse(JobXml("", "", lines));
    ASSERT_TRUE(Prepare(plain));
    EXPECT_EQ(plain.vd->productsToLoadList[0]->overrideweight, 0);
}

// With feature code 015 on, an unknown product in a group makes Prepare return false, whether it
// stands in the head or in a content line. Event 770 goes with an empty product id; an id that is
// filled but unknown is just named in the error.
TEST_F(JobParserTest, GiftBoxWithAnUnknownProductEndsThePreparation) {
    Master(R"(<m><products><product productid="H"/></products></m>)");
    Features("015");
    struct Case {
        std::string lines;
        const char* error;
        bool event;
    };
    const Case cases[] = {
        {Ptl("H", R"(quantity="1" batch="1" groupindex="5")") + Ptl("NOPE", R"(quantity="1" batch="0" groupindex="5")"),
         "Error in load: Unknown Product: NOPE", false},
        {Ptl("H", R"(quantity="1" batch="1" groupindex="5")") + Ptl("", R"(quantity="1" batch="0" groupindex="5")"),
         "Error in load: Unknown Product: ", true},
        {Ptl("", R"(quantity="1" batch="1" groupindex="5")") + Ptl("H", R"(quantity="1" batch="0" groupindex="5")"),
         "Error in load: Unknown Product: ", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.lines);
        auto run = Parse(JobXml("", "", c.lines));
        Drain();
        EXPECT_FALSE(Prepare(run));
        const auto log = Drain();
        EXPECT_EQ(Count(log, c.error, LL_ERROR), 1);
        EXPECT_EQ(HasEvent(log, 770), c.event);
    }
}

// A fixed box arrives with the autoid of a line in its index and leaves with that line's position
// in the list. Both are small integers, so nothing in the value tells them apart: index 2 of the
// second box, read as an autoid again in round two, would become 0.
TEST_F(JobParserTest, FixedBoxesAreRepointedOnce) {
    Master(R"(<m><products><product productid="P1"/></products></m>)");
    // Line autoids 2, 0, 1: read one after the other, the box at autoid 2 would move to 0, then to
    // 1, then to 2.
    const std::string doc = JobXml("", "",
                                   Ptl("P1", R"(autoid="2" quantity="1")") + Ptl("P1", R"(autoid="0" quantity="1")") +
                                       Ptl("P1", R"(autoid="1" quantity="1")") + Ptl("P1", R"(autoid="2" quantity="1")"),
                                   R"(<fixedboxes>
                                        <fixedbox productid="P1" containerseqno="1" index="2"/>
                                        <fixedbox productid="P1" containerseqno="1" index="1" lcoord="1"/>
                                        <fixedbox productid="P9" containerseqno="1" index="9" lcoord="2"/>
                                        <fixedbox productid="P1" containerseqno="1" index="9" lcoord="3"/>
                                      </fixedboxes>)");
    auto run = Parse(doc);
    const auto& boxes = run.vd->fixedBoxList;
    const std::string first = FixedBoxKey("P1", 1, 0, 0, 0);
    const std::string second = FixedBoxKey("P1", 1, 1, 0, 0);
    const std::string third = FixedBoxKey("P9", 1, 2, 0, 0);
    const std::string fourth = FixedBoxKey("P1", 1, 3, 0, 0);
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(Prepare(run));
        EXPECT_EQ(boxes.at(first)->index, 0);   // the first line with autoid 2
        EXPECT_EQ(boxes.at(second)->index, 2);  // autoid 1 is the third line
        EXPECT_EQ(boxes.at(third)->index, -1);  // no line: points at none, never at a position
        EXPECT_EQ(boxes.at(fourth)->index, 0);  // its autoid names no line: its product's first
    }
    // The boxes carry the list positions 0 to 3 as autoid, not the 2, 0, 1, 2 of the job.
    for (int i = 0; i < 4; ++i) EXPECT_EQ(run.cle->cleBoxes[static_cast<size_t>(i)]->ptl.autoid, i);
}

}  // namespace
}  // namespace trv
