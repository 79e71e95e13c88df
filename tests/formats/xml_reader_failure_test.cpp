// Bad input: texts that are not read leave no section at all and say why; text behind the closed
// root is ignored; deep nesting is no danger.
#include <gtest/gtest.h>

#include <string>

#include "formats/xml_reader.hpp"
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

TEST(XmlReaderFailure, TextBehindTheClosedRootIsIgnored) {
    const std::string root = R"(<a><loads><load loadid="1"/></loads></a>)";
    const std::string cases[] = {
        root + R"(<b><loads><load loadid="2"/></loads></b>)",  // a second root, well-formed
        root + R"(<b><loads><load loadid="2"/>)",              // a second root cut short
        root + " trailing words < & ",
        root + "<!-- open comment",
        root + R"(<b x="1" x="2"/>)",
        R"(<?xml version="1.0"?><!DOCTYPE a [<!ENTITY e "]>">]><!-- c --><a><![CDATA[</a>]]><loads><load loadid="1"/></loads></a></b>)",
    };
    for (const std::string& text : cases) {
        TOXMLParser parser;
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
