// Boxes the job fixes, through the real program with each engine: a box is held where the job fixes
// it, or refused with a warning that names it and says why, its unit loaded freely; never held in
// the air, on a place a bottom-only unit may not take, or as a unit of another line. The checker
// judges every answer, numfixed included.
#include <string>
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class FixedBoxFixtures : public PlanFixtures {
protected:
    // A job and its twin in the other format, both bound by 20 tries without a gain: the same
    // blocks in the same places.
    void ExpectSamePlan(const char* first, const char* second) {
        SCOPED_TRACE(testing::Message() << first << " and " << second);
        TCheckResult a, b;
        Send(first, a);
        Send(second, b);
        ASSERT_EQ(a.blocks.size(), b.blocks.size());
        for (std::size_t i = 0; i < a.blocks.size(); ++i) {
            const TCheckBlock& x = a.blocks[i];
            const TCheckBlock& y = b.blocks[i];
            EXPECT_EQ(x.productid, y.productid) << "block " << i;
            EXPECT_EQ(x.quantity, y.quantity) << "block " << i;
            EXPECT_NEAR(x.depthcoord, y.depthcoord, 0.01) << "block " << i;
            EXPECT_NEAR(x.widthcoord, y.widthcoord, 0.01) << "block " << i;
            EXPECT_NEAR(x.heightcoord, y.heightcoord, 0.01) << "block " << i;
        }
    }

    // Every row from XML and as its JSON twin, then the jobs kept as JSON.
    void JudgeEveryRow();

    // A JSON answer marks as fixed the box the job fixed, and no other block.
    void ExpectOnlyTheFixedBoxMarked() {
        const std::string doc = ReadFixture("fixed-box-with-two-stops.json");
        ASSERT_FALSE(doc.empty());
        std::string block;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + doc, block, kFixtureAnswerBound)) << "no answer";
        const nlohmann::json answer = nlohmann::json::parse(test::JsonDocument(block), nullptr, false);
        ASSERT_FALSE(answer.is_discarded()) << block;
        const nlohmann::json& blocks = answer["vexlo"]["blocks"]["block"];
        ASSERT_TRUE(blocks.is_array() && blocks.size() > 1) << block;
        int fixed = 0;
        for (const nlohmann::json& b : blocks) {
            if (!b.value("fixed", false)) continue;
            ++fixed;
            EXPECT_EQ(b.value("productid", ""), "B") << b;
            EXPECT_NEAR(b.value("depthcoord", -1.0) + b.value("widthcoord", -1.0) + b.value("heightcoord", -1.0), 0, 0.01)
                << b;
        }
        EXPECT_EQ(fixed, 1) << block;
    }

private:
    void Send(const char* file, TCheckResult& result) {
        const std::string doc = ReadFixture(file);
        ASSERT_FALSE(doc.empty()) << "missing fixture " << file;
        std::string block, error;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + doc, block, kFixtureAnswerBound)) << "no answer to " << file;
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << error << "\n" << block;
    }
};

// The answer's only warning names the fixed box of `product` and gives `reason`.
void ExpectRefusal(const TCheckResult& result, const std::string& product, const std::string& reason) {
    ASSERT_EQ(result.warnings.size(), 1u);
    const std::string& w = result.warnings.front();
    EXPECT_NE(w.find("fixed box of product " + product + " "), std::string::npos) << w;
    EXPECT_NE(w.find(reason), std::string::npos) << w;
}

void InTheAir(const TCheckResult& r) { ExpectRefusal(r, "A", "is not held: it stands in the air"); }
void BottomOnlyRaised(const TCheckResult& r) { ExpectRefusal(r, "A", "is not held: its product may stand only on the floor"); }
void OtherLine(const TCheckResult& r) { ExpectRefusal(r, "A", "is not held: its index names the line of product B"); }
void Outside(const TCheckResult& r) { ExpectRefusal(r, "A", "is not held: it lies outside the container"); }
void WrongZone(const TCheckResult& r) {
    ExpectRefusal(r, "B", "is not held: it stands in a zone that does not take its product");
}
void OtherContainer(const TCheckResult& r) { ExpectRefusal(r, "A", "is held in container 1, not in container 2"); }

// A box fixed on another (listed first) is held, as is the one under it.
void StackedHeld(const TCheckResult& r) {
    test::ExpectFixedPlaces(r, {{"A", 120, 40, 40, 60, 40, 40}, {"B", 120, 40, 0, 60, 40, 40}});
    for (const std::string& w : r.warnings) ADD_FAILURE() << "warning: " << w;
}

// The second stop's box fixed at the front wall, beside the lane the first stop fills: the rest of
// the second stop goes in front of it, in its own lane.
void SecondStopBoxHeld(const TCheckResult& r) {
    test::ExpectFixedPlaces(r, {{"B", 0, 0, 0, 60, 40, 40}});
    for (const std::string& w : r.warnings) ADD_FAILURE() << "warning: " << w;
}

void LinesWithoutAutoidHeld(const TCheckResult& r) {
    test::ExpectFixedPlaces(r, {{"DRY", 400, 100, 0, 60, 40, 40}});
    for (const std::string& w : r.warnings) ADD_FAILURE() << "warning: " << w;
}

const std::vector<TFixtureRow> kFixedRows = {
    {"fixed-box-in-the-air-refused.xml", 0, 1, 20, true, 0, InTheAir},
    {"fixed-box-bottom-only-raised-refused.xml", 0, 1, 20, true, 0, BottomOnlyRaised},
    {"fixed-box-index-names-other-line.xml", 0, 1, 20, true, 0, OtherLine},
    {"fixed-box-outside-container.xml", 0, 1, 20, true, 0, Outside},
    {"fixed-box-zone-not-taking-product.xml", 0, 1, 20, true, 0, WrongZone},
    {"fixed-box-container-two-named.xml", 0, 1, 20, true, 0, OtherContainer},
    {"fixed-box-on-fixed-box.xml", 0, 1, 20, true, 0, StackedHeld},
    {"fixed-box-with-two-stops.xml", 0, 1, 20, true, 0, SecondStopBoxHeld},
};

void FixedBoxFixtures::JudgeEveryRow() {
    for (const TFixtureRow& row : kFixedRows) {
        Judge(row);
        JudgeJsonTwin(row);
    }
    JudgeJson({"fixed-box-with-two-stops.json", 0, 1, 20, true, 0, SecondStopBoxHeld});
    // Lines without autoid: the JSON job holds its box and plans as its XML twin, which states the
    // JSON defaults where the formats' differ (compaction along the length, packages of two box
    // types, every orientation the sides allow).
    JudgeJson({"fixed-box-json-lines-without-autoid.json", 0, 1, 20, true, 0, LinesWithoutAutoidHeld});
    Judge({"fixed-box-json-lines-without-autoid-xml-twin.xml", 0, 1, 20, true, 0, LinesWithoutAutoidHeld});
    ExpectSamePlan("fixed-box-json-lines-without-autoid.json", "fixed-box-json-lines-without-autoid-xml-twin.xml");
}

TEST_F(FixedBoxFixtures, ContainerEngine) {
    Start("");
    JudgeEveryRow();
    ExpectOnlyTheFixedBoxMarked();
}

TEST_F(FixedBoxFixtures, PalletEngine) {
    Start("MPE");
    JudgeEveryRow();
    ExpectOnlyTheFixedBoxMarked();
}

}  // namespace
}  // namespace trv::plan_fixtures
