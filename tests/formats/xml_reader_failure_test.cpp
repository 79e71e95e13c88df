// Bad input: texts that are not read leave no section at all and say why, text behind the closed
// root too; deep nesting is no danger.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "formats/xml_reader.hpp"
#include "model/io_fixture.hpp"
#include "xml_test_util.hpp"

namespace trv {
namespace {

using testing_xml::DataPath;
using testing_xml::DumpOf;
using testing_xml::ReadFile;

void ExpectNothingRead(TOXMLParser& parser, const std::string& why) {
    EXPECT_FALSE(parser.LastParseStatus().ok) << why;
    EXPECT_FALSE(parser.LastParseStatus().description.empty()) << why;
    std::optional<TXMLOwnedList<TXMLLoad>> loads;
    EXPECT_FALSE(parser.GetLoads(loads)) << why;
    EXPECT_FALSE(loads.has_value()) << why;
    EXPECT_EQ(parser.GetNumLoads(), 0) << why;
    EXPECT_EQ(parser.GetNumStages(), 0) << why;
    EXPECT_EQ(parser.GetNumLoadedContainers(), 0) << why;
    EXPECT_EQ(parser.GetNumFixedBoxes(), 0) << why;
    EXPECT_EQ(DumpXMLSections(parser), "") << why;
}

TEST(XmlReaderFailure, TextsThatAreNotReadYieldNoSection) {
    const std::string job = ReadFile(DataPath("job_new.xml"));
    const size_t cut = job.find("<productstoload>") + 40;
    struct Case {
        std::string text;
        std::string why;
        std::ptrdiff_t offsetAtLeast;
    };
    const Case cases[] = {
        {"", "empty text", 0},
        {"loads: none", "not XML", 0},
        {job.substr(0, cut), "a job cut inside its products to load", static_cast<std::ptrdiff_t>(cut) - 40},
        {"<r><loads><load loadid=\"1\"/></loads>", "root not closed", 30},
        {"<r><loads><load loadid=\"1\" loadid=\"2\"/></loads></r>", "an attribute twice", 11},
        {"<r a=\"1\" a=\"1\"><loads><load/></loads></r>", "an attribute twice on the root", 1},
        {"<r><loads><load loadid=\"1\"/></load></r>", "end tag without start", 10},
        {"<r><loads><load loadid=1/></loads></r>", "attribute value without quotes", 10},
    };
    for (const Case& c : cases) {
        TOXMLParser parser;
        // A document read before must not shine through a failed parse.
        parser.Parse(R"(<r><loads><load loadid="before"/></loads></r>)", 2504);
        ASSERT_EQ(parser.GetNumLoads(), 1);
        parser.Parse(c.text, 2504);
        ExpectNothingRead(parser, c.why);
        EXPECT_GE(parser.LastParseStatus().offset, c.offsetAtLeast) << c.why;
    }
}

TEST(XmlReaderFailure, DuplicateAttributeIsNamed) {
    TOXMLParser parser;
    parser.Parse(R"(<r><products><product productid="A" length="1" productid="B"/></products></r>)", 2504);
    EXPECT_FALSE(parser.LastParseStatus().ok);
    EXPECT_EQ(parser.LastParseStatus().description, "Duplicate attribute productid");
    EXPECT_EQ(parser.LastParseStatus().offset, 14);  // the element's name

    // Elements with many attributes take another path through the check.
    std::string many = "<r><loads><load";
    for (int i = 0; i < 100; ++i) many += " a" + std::to_string(i) + "=\"1\"";
    parser.Parse(many + "/></loads></r>", 2504);
    EXPECT_TRUE(parser.LastParseStatus().ok);
    EXPECT_EQ(parser.GetNumLoads(), 1);
    parser.Parse(many + " a57=\"2\"/></loads></r>", 2504);
    EXPECT_EQ(parser.LastParseStatus().description, "Duplicate attribute a57");
    EXPECT_EQ(parser.GetNumLoads(), 0);
}

// A text is one document: a second root, or any text behind the first but comments and processing
// instructions, makes it no document at all. Before, the first root was read and the rest dropped
// without a word.
TEST(XmlReaderFailure, TextBehindTheClosedRootMakesItNoDocument) {
    const std::string root = R"(<a><loads><load loadid="1"/></loads></a>)";
    const std::string refused[] = {
        root + R"(<b><loads><load loadid="2"/></loads></b>)",  // a second root, well-formed
        root + R"(<a><loads><load loadid="2"/></loads></a>)",  // one of the same name
        root + R"(<b><loads><load loadid="2"/>)",              // a second root cut short
        root + " trailing words < & ",
        root + " trailing words",
        root + "<!-- open comment",
        root + R"(<b x="1" x="2"/>)",
        R"(<?xml version="1.0"?><!DOCTYPE a [<!ENTITY e "]>">]><!-- c --><a><![CDATA[</a>]]><loads><load loadid="1"/></loads></a></b>)",
    };
    for (const std::string& text : refused) {
        TOXMLParser parser;
        parser.Parse(text, 2504);
        EXPECT_FALSE(parser.LastParseStatus().ok) << text;
        EXPECT_EQ(parser.GetNumLoads(), 0) << text;
    }
    TOXMLParser parser;
    parser.Parse(root + "<b/>", 2504);
    EXPECT_EQ(parser.LastParseStatus().description, "Text after the document element");
    EXPECT_EQ(parser.LastParseStatus().offset, static_cast<std::ptrdiff_t>(root.size()));
    // What XML allows behind its root is read as before.
    const std::string read[] = {
        root,
        root + " \r\n",
        root + "<!-- c --> <?pi x?>\n",
        R"(<?xml version="1.0"?><!DOCTYPE a [<!ENTITY e "]>">]><!-- c --><a><![CDATA[</a>]]><loads><load loadid="1"/></loads></a>)",
        R"(<a><loads><load loadid="1"/></loads></a >)",
    };
    for (const std::string& text : read) {
        parser.Parse(text, 2504);
        EXPECT_TRUE(parser.LastParseStatus().ok) << text << ": " << parser.LastParseStatus().description;
        std::optional<TXMLOwnedList<TXMLLoad>> loads;
        ASSERT_TRUE(parser.GetLoads(loads)) << text;
        ASSERT_EQ(loads->size(), 1u) << text;
        EXPECT_EQ((*loads)[0]->loadid, "1") << text;
    }
}

TEST(XmlReaderFailure, UnknownRootNameIsRead) {
    EXPECT_NE(DumpOf(R"(<anything><stages><stage stage="2"/></stages></anything>)").find("stages[0].stage=2"),
              std::string::npos);
}

// Quantities and sizes that are not of their kind are never read as a default: a line stays,
// refused (it counts nothing and is listed unloaded with its reason), a product is left out, and
// a warning names each. Every form a count or a number was read from before reads the same.
TEST(XmlReaderFailure, LinesAndProductsWhoseValuesDoNotConvertAreRefusedWithAWarning) {
    struct TLine {
        const char* attributes;
        int32_t quantity;
        const char* refused;  // the warning's reason, nullptr: read
        const char* diagnostics;
    };
    const TLine lines[] = {
        {R"(quantity="12")", 12, nullptr, ""},
        {R"(quantity=" 12 ")", 12, nullptr, ""},
        {R"(quantity="+12")", 12, nullptr, ""},
        {R"(quantity="12.00")", 12, nullptr, ""},
        {R"(quantity="0")", 0, nullptr, ""},
        {R"(quantity="x")", 0, R"("quantity" is "x", not a whole number of zero or more)", "bad_quantity "},
        {R"(quantity="")", 0, R"("quantity" is "", not a whole number of zero or more)", "bad_quantity "},
        {R"(quantity="1e3")", 0, R"("quantity" is "1e3", not)", "bad_quantity "},
        {R"(quantity="99999999999")", 0, R"("quantity" is "99999999999", not)", "bad_quantity "},
        {R"(quantity="1.5")", 0, R"("quantity" is "1.5", not)", "bad_quantity "},
        {R"(quantity="0x10")", 0, R"("quantity" is "0x10", not)", "bad_quantity "},
        {R"(quantity="-3")", 0, R"("quantity" is "-3", not a whole number of zero or more)", "bad_quantity "},
        {R"(quantity="2" overridewidth="2.5")", 2, nullptr, ""},
        {R"(quantity="2" overridelength="NaN")", 0, R"("overridelength" is "NaN", not a number)", "bad_overridelength "},
        {R"(quantity="2" height="Infinity")", 0, R"("height" is "Infinity", not a number)", "bad_overrideheight "},
        {R"(quantity="2" overrideweight="1e400")", 0, R"("overrideweight" is "1e400", not a number)",
         "bad_overrideweight "},
    };
    struct TProduct {
        const char* attributes;
        const char* refused;
    };
    const TProduct products[] = {
        {R"(length="10" width=" 2.5" height="1e2")", nullptr},
        {R"(length="NaN")", R"("length" is "NaN", not a number)"},
        {R"(width="Infinity")", R"("width" is "Infinity", not a number)"},
        {R"(height="1e400")", R"("height" is "1e400", not a number)"},
        {R"(length="x")", R"("length" is "x", not a number)"},
        {R"(weight="x")", R"("weight" is "x", not a number)"},
        {R"(weight="NaN")", R"("weight" is "NaN", not a number)"},
        {R"(weight="0")", nullptr},  // a number: whether it can be planned is the stage's to say
    };
    std::string xml = "<vexlo><productstoload>";
    for (const TLine& l : lines) xml += std::string(R"(<producttoload productid="P" )") + l.attributes + "/>";
    xml += "</productstoload><products>";
    for (const TProduct& p : products) xml += std::string(R"(<product productid="P" )") + p.attributes + "/>";
    xml += "</products></vexlo>";

    test::TLogCapture log;
    TOXMLParser parser;
    parser.Parse(xml, 2504);
    std::optional<TXMLOwnedList<TXMLPtL>> ptls;
    ASSERT_TRUE(parser.GetProductsToLoad(ptls, false));
    std::optional<TXMLOwnedList<TXMLProduct>> prods;
    ASSERT_TRUE(parser.GetProducts(prods));
    const std::vector<std::string> warnings = log.Texts();
    const auto warningOf = [&](const std::string& named) {
        return std::find_if(warnings.begin(), warnings.end(), [&](const std::string& w) { return w.rfind(named, 0) == 0; });
    };

    ASSERT_EQ(ptls->size(), std::size(lines));  // every line stays
    for (size_t i = 0; i < std::size(lines); ++i) {
        const TLine& c = lines[i];
        const TXMLPtL& line = *(*ptls)[i];
        EXPECT_EQ(line.quantity, c.quantity) << c.attributes;
        EXPECT_EQ(line.savedquantity, c.quantity) << c.attributes;
        EXPECT_EQ(line.refused, c.refused != nullptr) << c.attributes;
        EXPECT_EQ(line.diagnostics, c.diagnostics) << c.attributes;
        EXPECT_EQ(line.ListedUnloaded(), c.refused != nullptr || c.quantity > 0) << c.attributes;
        const auto w = warningOf("XML producttoload #" + std::to_string(i + 1) + " (productid \"P\"");
        if (c.refused == nullptr) {
            EXPECT_EQ(w, warnings.end()) << c.attributes;
        } else {
            ASSERT_NE(w, warnings.end()) << c.attributes;
            EXPECT_NE(w->find(std::string(" refused: ") + c.refused), std::string::npos) << *w;
        }
    }
    size_t kept = 0;
    for (size_t i = 0; i < std::size(products); ++i) {
        const auto w = warningOf("XML product #" + std::to_string(i + 1) + " (productid \"P\")");
        if (products[i].refused == nullptr) {
            EXPECT_EQ(w, warnings.end()) << products[i].attributes;
            ++kept;
        } else {
            ASSERT_NE(w, warnings.end()) << products[i].attributes;
            EXPECT_NE(w->find(std::string(" refused: ") + products[i].refused), std::string::npos) << *w;
        }
    }
    ASSERT_EQ(prods->size(), kept);
    EXPECT_EQ(prods->front()->width, 2.5);
    EXPECT_EQ(prods->back()->weight, 0);
}

// Neither parsing, indexing, reading nor freeing a deep tree may recurse on the stack.
TEST(XmlReaderFailure, DeepNesting) {
    constexpr int kDepth = 100000;
    std::string deep = "<r><loads>";
    for (int i = 0; i < kDepth; ++i) deep += "<x>";
    deep += R"(<load loadid="deep"/>)";
    for (int i = 0; i < kDepth; ++i) deep += "</x>";
    deep += "</loads></r>";
    {
        TOXMLParser parser;
        parser.Parse(deep, 2504);
        ASSERT_TRUE(parser.LastParseStatus().ok);
        std::optional<TXMLOwnedList<TXMLLoad>> loads;
        ASSERT_TRUE(parser.GetLoads(loads));
        EXPECT_EQ((*loads)[0]->loadid, "deep");
        EXPECT_FALSE(DumpXMLSections(parser).empty());
    }
    {
        TOXMLParser parser;
        parser.Parse(deep.substr(0, deep.size() - 100), 2504);  // cut inside the nesting
        ExpectNothingRead(parser, "deep and cut");
    }
}

}  // namespace
}  // namespace trv
