// The customer rules of the reader: the Brenn load fields and side documents, ZOLTUP user strings.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "formats/xml_reader.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/static_data.hpp"

namespace trv {
namespace {

// Feature codes live in the process's store; each test starts from a fresh one.
class XmlReaderCustomer : public ::testing::Test {
protected:
    // Resetting on both sides also keeps codes set here from reaching tests of other suites in the
    // same process.
    void SetUp() override { ResetStaticDataForTesting(); }
    void TearDown() override { ResetStaticDataForTesting(); }
    static void SetFeatures(const std::string& codes) { GetStaticData()->SetFeatureCode(codes); }
};

// The first load carries both sets of attributes, so each row shows which set wins. The second has
// no ShippingPoint, which shows that the customer rule leaves the notes empty and does not fall
// back to "N".
TEST_F(XmlReaderCustomer, BrennTakesNotesAndLinkFromTheShippingPointAndRoute) {
    const std::string doc = R"(<r><loads>
        <load notes="N" ShippingPoint="SP" linkcode="L" RouteName="RN"/>
        <load notes="N" linkcode="L"/>
      </loads></r>)";
    struct Case {
        const char* features;
        const char* notes0;
        const char* link0;
        const char* notes1;
    };
    // The last row is the counter-example: "Brennan" contains the code but is a different word, so
    // the ordinary attributes are read.
    const Case cases[] = {
        {"", "N", "L", "N"},
        {"009 brenn", "SP", "RN", ""},  // whole word, any case; notes alone is not read
        {"Brennan", "N", "L", "N"},
    };
    for (const Case& c : cases) {
        SetFeatures(c.features);
        TOXMLParser parser;
        parser.Parse(doc, 2504);
        std::optional<TXMLOwnedList<TXMLLoad>> loads;
        ASSERT_TRUE(parser.GetLoads(loads));
        EXPECT_EQ((*loads)[0]->notes, c.notes0) << c.features;
        EXPECT_EQ((*loads)[0]->linkcode, c.link0) << c.features;
        EXPECT_EQ((*loads)[1]->notes, c.notes1) << c.features;
    }
}

// With the code set, site, deliverydate, route and store fill strings 1, 2, 3 and 6, and the
// line's own "U1" and "U3" are ignored.
TEST_F(XmlReaderCustomer, ZoltupReplacesTheUserStrings) {
    const std::string doc = R"(<r><productstoload>
        <producttoload puserstring1="U1" puserstring3="U3" site="S" deliverydate="D" route="R" store="ST"/>
      </productstoload></r>)";
    SetFeatures("ZOLTUP");
    TOXMLParser parser;
    parser.Parse(doc, 2504);
    std::optional<TXMLOwnedList<TXMLPtL>> lines;
    ASSERT_TRUE(parser.GetProductsToLoad(lines, false));
    const TXMLPtL& line = *(*lines)[0];
    EXPECT_EQ(line.puserstring1, "S");
    EXPECT_EQ(line.puserstring2, "D");
    EXPECT_EQ(line.puserstring3, "R");
    EXPECT_EQ(line.puserstring4, "");  // absent: stored empty, the delivery-date default is gone
    EXPECT_EQ(line.puserstring5, "");
    EXPECT_EQ(line.puserstring6, "ST");

    // The same parser reads the same text again, so the rule must follow the current feature codes
    // and not those present when the parser was built. The list is fetched into the same optional
    // and must start with the new line; the reference taken above belongs to the first list and is
    // not used again.
    SetFeatures("");
    parser.Parse(doc, 2504);
    ASSERT_TRUE(parser.GetProductsToLoad(lines, false));
    EXPECT_EQ((*lines)[0]->puserstring1, "U1");
    EXPECT_EQ((*lines)[0]->puserstring3, "U3");
    EXPECT_EQ((*lines)[0]->puserstring4, "2000-01-01");
}

// The two route elements sit at different depths yet land in one list, in document order. The call
// returns true when at least one kind occurs and false when none does.
TEST_F(XmlReaderCustomer, ExceptionTablesMakeOnlyTheListsThatOccur) {
    TOXMLParser parser;
    parser.Parse(R"(<table><a><brennrouteexception routeid="R1"/></a><brennrouteexception routeid="R2"/></table>)", 2504);
    std::optional<TXMLOwnedList<TXMLBrennTypeException>> types;
    std::optional<TXMLOwnedList<TXMLBrennMaterialException>> materials;
    std::optional<TXMLOwnedList<TXMLBrennRouteException>> routes;
    ASSERT_TRUE(parser.GetBrennExceptions(types, materials, routes));
    EXPECT_FALSE(types.has_value());
    EXPECT_FALSE(materials.has_value());
    ASSERT_TRUE(routes.has_value());
    ASSERT_EQ(routes->size(), 2u);
    EXPECT_EQ((*routes)[1]->routeid, "R2");

    parser.Parse(R"(<t>
        <brenntypeexception type="T" plant="P" pallet="X" quantity="12.9"/>
        <brennmaterialexception material="M" config="Layer"/>
      </t>)",
                 2504);
    // Still holds the two routes of the first document; emptied so that the check below shows what
    // this call does.
    routes.reset();
    ASSERT_TRUE(parser.GetBrennExceptions(types, materials, routes));
    EXPECT_FALSE(routes.has_value());
    // The element has no config attribute, so the default appears. The quantity "12.9" is cut to
    // 12, where rounding would give 13.
    EXPECT_EQ((*types)[0]->config, "Pallet");
    EXPECT_EQ((*types)[0]->quantity, 12);
    EXPECT_EQ((*materials)[0]->config, "Layer");

    parser.Parse("<t/>", 2504);
    types.reset();
    materials.reset();
    EXPECT_FALSE(parser.GetBrennExceptions(types, materials, routes));
    EXPECT_FALSE(types.has_value());
}

// A queue the test can read back.
class TRecordingLogger final : public IBufferedLogger {
public:
    // Hands nothing out; the test reads the lines member directly.
    std::optional<TLogMessage> Dequeue() override { return std::nullopt; }
    int32_t getSize() const override { return static_cast<int32_t>(lines.size()); }
    using IBufferedLogger::Log;
    // Keeps warnings only, so messages at other levels cannot disturb the count the test checks.
    // The using declaration above keeps the base class's other Log overloads visible, which this
    // override would otherwise hide.
    void Log(std::string s, int32_t, TLogLevel level) override {
        if (level == LL_WARNING) lines.push_back(std::move(s));
    }
    void LogEvent(uint32_t, std::string, std::string_view) override {}
    void ResetTime() override {}
    std::vector<std::string> lines;
};

TEST_F(XmlReaderCustomer, PlantPallets) {
    const auto logger = std::make_shared<TRecordingLogger>();
    // Installed before the parser is built, so that the parser's warnings reach this queue. The
    // local pointer keeps the logger alive after the previous one is put back, and its lines can
    // still be read.
    const auto previous = SetBufferedLoggerForTest(logger);
    TOXMLParser parser;
    parser.Parse(R"(<data>
        <xmlrecord><BrennBrennPlant>P1</BrennBrennPlant><BrennBrenn75000043></BrennBrenn75000043>
          <x><BrennBrenn75001490>PAL</BrennBrenn75001490></x></xmlrecord>
        <xmlrecord><BrennBrenn75000038>LOST</BrennBrenn75000038></xmlrecord>
        <xmlrecord><BrennBrennPlant>OLD</BrennBrennPlant><BrennBrennPlant>
            P3
          </BrennBrennPlant><BrennBrenn75000039>A</BrennBrenn75000039><BrennBrenn75000039>B</BrennBrenn75000039></xmlrecord>
      </data>)",
                 2504);
    std::optional<TXMLOwnedList<TXMLBrennPlantPallet>> pallets;
    ASSERT_TRUE(parser.GetBrennPlantPallets(pallets));
    SetBufferedLoggerForTest(previous);

    // The record without a plant neither adds an entry nor changes its neighbours.
    ASSERT_EQ(pallets->size(), 2u);
    // Comparing whole objects also proves that the codes not set here keep their default values.
    TXMLBrennPlantPallet first;
    first.plant = "P1";
    first.palletCode2 = "STD";  // 75000043 present and empty
    first.palletCode6 = "PAL";  // found at any depth
    EXPECT_EQ(*(*pallets)[0], first);
    TXMLBrennPlantPallet third;
    // The text in the document has line breaks and spaces around it, so this also checks trimming.
    third.plant = "P3";         // the last plant element counts
    third.palletCode3 = "B";    // and so does the last material element
    EXPECT_EQ(*(*pallets)[1], third);
    // Records are counted from 1 in the message: the one holding "LOST" is second and has no
    // plant.
    ASSERT_EQ(logger->lines.size(), 1u);
    EXPECT_NE(logger->lines[0].find("record 2"), std::string::npos) << logger->lines[0];

    parser.Parse("<data/>", 2504);
    pallets.reset();
    // Without any record the call returns false and leaves the optional empty, not holding an
    // empty list.
    EXPECT_FALSE(parser.GetBrennPlantPallets(pallets));
    EXPECT_FALSE(pallets.has_value());
}

}  // namespace
}  // namespace trv
