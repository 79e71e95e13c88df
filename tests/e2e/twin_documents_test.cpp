// An XML job and its JSON twin are one job: once the twin states the few keys whose defaults the two
// formats set apart (the README's table), both plan the same, block for block, in either engine.
// Jobs of several kinds: one product, mixed boxes, pallets in layers with stacking rules, groups
// with stops, line orientations, a fixed box, axles and a ceiling step. Bound by iterations.
#include <sstream>

#include "json_twin.hpp"
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

// The XML defaults written into the job wherever it leaves them out, so the twin carries them too.
std::string WithXmlDefaultsStated(const std::string& xml) {
    pugi::xml_document doc;
    if (!doc.load_string(xml.c_str())) return {};
    const pugi::xml_node root = doc.document_element();
    for (pugi::xml_node s : root.child("settings").children("setting")) {
        if (!s.attribute("maxnumpospercontainer")) s.append_attribute("maxnumpospercontainer") = 1;
        s.attribute("maxruntime") ? s.attribute("maxruntime").set_value(100000) : s.append_attribute("maxruntime").set_value(100000);
    }
    for (pugi::xml_node c : root.child("containers").children("container"))
        if (!c.attribute("partialloadonfloor")) c.append_attribute("partialloadonfloor") = true;
    std::ostringstream text;
    root.print(text, "", pugi::format_raw);
    return text.str();
}

class TwinDocuments : public PlanFixtures {
protected:
    void Answer(const std::string& job, TCheckResult& result) {
        std::string block, error;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + job, block, kFixtureAnswerBound)) << "no answer";
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << error << "\n" << block;
    }

    void JudgeTwins() {
        for (const char* file : {"twins-30-cartons.xml", "block-weight-same-size.xml", "layered-pallet-stacking-rules.xml",
                                 "groups-never-split-with-stops.xml", "line-orientations-two-lines.xml",
                                 "fixed-box-with-two-stops.xml", "axles-with-cog-margins.xml", "ceiling-step-two-points.xml"}) {
            SCOPED_TRACE(file);
            std::string xml = WithXmlDefaultsStated(ReadFixture(file));
            ASSERT_FALSE(xml.empty()) << "missing fixture";
            const std::string json = test::JsonTwinOfXmlJob(xml);
            TCheckResult fromXml, fromJson;
            Answer(xml, fromXml);
            Answer(json, fromJson);
            ASSERT_FALSE(fromXml.blocks.empty());
            ASSERT_EQ(fromXml.blocks.size(), fromJson.blocks.size());
            for (std::size_t i = 0; i < fromXml.blocks.size(); ++i) {
                const TCheckBlock& x = fromXml.blocks[i];
                const TCheckBlock& y = fromJson.blocks[i];
                SCOPED_TRACE(testing::Message() << "block " << i);
                EXPECT_EQ(x.productid, y.productid);
                EXPECT_EQ(x.quantity, y.quantity);
                EXPECT_EQ(x.containerseqno, y.containerseqno);
                EXPECT_EQ(x.depthcoord, y.depthcoord);
                EXPECT_EQ(x.widthcoord, y.widthcoord);
                EXPECT_EQ(x.heightcoord, y.heightcoord);
                EXPECT_EQ(x.unitlength, y.unitlength);
                EXPECT_EQ(x.unitwidth, y.unitwidth);
                EXPECT_EQ(x.unitheight, y.unitheight);
            }
            EXPECT_EQ(UnitsUnloaded(fromXml), UnitsUnloaded(fromJson));
        }
    }
};

TEST_F(TwinDocuments, ContainerEngine) {
    Start("");
    JudgeTwins();
}

TEST_F(TwinDocuments, PalletEngine) {
    Start("MPE");
    JudgeTwins();
}

}  // namespace
}  // namespace trv::plan_fixtures
