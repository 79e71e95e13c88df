// Value syntax, generation choice and the integrity of the section tables.
#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

#include "formats/xml_reader.hpp"
#include "formats/xml_vocabulary.hpp"

namespace trv {
namespace {

// Each text goes through XMLIntValue with -5 as the default. No text here spells -5, so getting it
// back always means the value did not read.
TEST(XmlValueSyntax, Integers) {
    struct Case {
        // The name under which a value stands decides how it is read: "12.7" is cut to "12" under
        // the main name, while the alternative name passes it whole and the integer read refuses
        // it. ".5" is cut to nothing and so gives the default.
        const char* text;
        bool mainName;
        int32_t expected;
    };
    const Case cases[] = {
        {"12", true, 12},
        {"12.7", true, 12},      // cut before the "." under the main name
        {"12.7", false, -5},     // read uncut under the alternative name
        {"12.5", true, 12},
        {"12.5", false, -5},
        {".5", true, -5},        // nothing before the "."
        {"-12.9", true, -12},
        {"-0", true, 0},
        {" 12 ", true, 12},
        {"$1F", true, 31},       // hexadecimal as numbers are written in settings
        {"1e3", true, -5},
        {"nan", true, -5},
        {"inf", true, -5},
        {"2147483647", true, 2147483647},
        {"2147483648", true, -5},  // out of 32-bit range
        {"1e999", true, -5},
        {"", true, -5},
        {"12abc", true, -5},
    };
    // The quotes around the text keep blanks and the empty text visible in a failure message.
    for (const Case& c : cases)
        EXPECT_EQ(XMLIntValue(c.text, c.mainName, -5), c.expected) << '"' << c.text << '"' << (c.mainName ? " main" : " alt");
}

TEST(XmlValueSyntax, Numbers) {
    struct Case {
        const char* text;
        double expected;
    };
    // Unlike the integers, these values take an exponent, so "1.5e2" is 150, but refuse the "$"
    // form. Infinity, not-a-number and overflowing values give the default instead of reaching the
    // caller.
    const Case cases[] = {
        {"12.5", 12.5}, {"1.5e2", 150}, {" 12 ", 12}, {"-0", 0},      {"nan", -5},   {"NaN", -5},
        {"inf", -5},    {"-inf", -5},   {"infinity", -5}, {"1e999", -5}, {"-1e999", -5}, {"$1F", -5},
        {"1,5", -5},    {"", -5},       {"12.5 m", -5},
    };
    // Comparison treats -0 and 0 as equal, so this loop cannot show that the sign of "-0" is kept;
    // the signbit check below does, with a positive default.
    for (const Case& c : cases) EXPECT_EQ(XMLNumberValue(c.text, -5), c.expected) << '"' << c.text << '"';
    EXPECT_TRUE(std::signbit(XMLNumberValue("-0", 7)));  // a number, not the default
}

TEST(XmlValueSyntax, Booleans) {
    // This is no test for a nonzero number: "10" is true but "2" is false. A leading blank makes "
    // true" false, although the number readers accept blanks around a value.
    for (const char* t : {"t", "True", "TRUE", "y", "Yes", "yes", "1", "10"}) EXPECT_TRUE(XMLBoolValue(t)) << t;
    for (const char* t : {"", "0", "f", "false", "no", "N", " true", "2"}) EXPECT_FALSE(XMLBoolValue(t)) << t;
}

// The attribute operations look at the main name first: a main value that does not read gives
// the default, it does not fall back to the alternative.
TEST(XmlValueSyntax, AttributeOperationsPreferTheMainName) {
    TOXMLParser parser;
    parser.Parse(R"(<r><l><i a="12.7" b="x" c="Yes" d="" e="4.5"/></l></r>)", 0);
    // The span and the pugi nodes in it own nothing, so the parser has to outlive them.
    std::span<const pugi::xml_node> items;
    // A failed lookup must end the test here, because front() on an empty span is undefined.
    ASSERT_TRUE(parser.GetItemNodes("l", "i", items));
    const pugi::xml_node i = items.front();
    EXPECT_EQ(TOXMLParser::GetIntAttr(i, "a", -1), 12);
    EXPECT_EQ(TOXMLParser::GetIntAttr(i, "missing", -1, "a"), -1);  // 12.7 uncut is no integer
    EXPECT_EQ(TOXMLParser::GetIntAttr(i, "b", -1, "a"), -1);
    EXPECT_EQ(TOXMLParser::GetIntAttr(i, "missing", 3), 3);
    EXPECT_EQ(TOXMLParser::GetFloatAttr(i, "missing", 1, "e"), 4.5);
    // "e" would read as 4.5, so the 1 shows that the unreadable "x" of the main name ends the
    // search.
    EXPECT_EQ(TOXMLParser::GetFloatAttr(i, "b", 1, "e"), 1);
    EXPECT_TRUE(TOXMLParser::GetBoolAttr(i, "c", false));
    // Both the default and "c" would give true, so false can only come from the empty "d".
    EXPECT_FALSE(TOXMLParser::GetBoolAttr(i, "d", true, "c"));  // present and empty: false
    EXPECT_TRUE(TOXMLParser::GetBoolAttr(i, "missing", true));
    EXPECT_EQ(TOXMLParser::GetStrAttr(i, "d", "def", "b"), "");  // present and empty wins
    EXPECT_EQ(TOXMLParser::GetStrAttr(i, "missing", "def", "b"), "x");
    EXPECT_EQ(TOXMLParser::GetStrAttr(i, "missing", "def"), "def");
    EXPECT_EQ(TOXMLParser::FirstNonEmpty({"", "", "STD"}), "STD");
    EXPECT_EQ(TOXMLParser::FirstNonEmpty({"", ""}), "");
}

TEST(XmlVocabulary, GenerationFollowsTheRawText) {
    struct Case {
        const char* text;
        TXMLGeneration expected;
    };
    // Only the text is searched, so a marker counts inside a comment or in input that is not XML.
    // "<solutions" also matches, since it begins with "<solution".
    const Case cases[] = {
        {"<r><packages></packages></r>", TXMLGeneration::xgNew},
        {"<r><packages><package id=\"1\"/></packages></r>", TXMLGeneration::xgOld},
        {"<r><packages><package/></packages></r>", TXMLGeneration::xgNew},  // no blank after the name
        {"<r><!-- <solution --></r>", TXMLGeneration::xgOld},
        {"<r><solutions/></r>", TXMLGeneration::xgOld},
        {"<r><containersettings/></r>", TXMLGeneration::xgOld},
        {"<r><Solution/></r>", TXMLGeneration::xgNew},  // case-sensitive
        {"not xml <solution", TXMLGeneration::xgOld},
        {"", TXMLGeneration::xgNew},
    };
    for (const Case& c : cases) EXPECT_EQ(DetectXMLGeneration(c.text), c.expected) << c.text;

    // The word "settings" names the parameters in the old generation and the settings in the new
    // one, so a section name means nothing until the generation is known.
    const TXMLVocabulary& oldNames = XMLVocabulary(TXMLGeneration::xgOld);
    EXPECT_EQ(oldNames.xParametersName, "settings");
    EXPECT_EQ(oldNames.xSettingsName, "containersettings");
    EXPECT_EQ(oldNames.xLoadIdName, "solutionid");
    EXPECT_EQ(XMLVocabulary(TXMLGeneration::xgNew).xSettingsName, "settings");
}

// Every table must be readable as written: unique main names, defaults taken only from earlier
// rows of the same kind, and fields whose type holds the kind read.
template <class T>
void CheckTable(const char* name) {
    SCOPED_TRACE(name);
    const TXMLSectionTable<T>& table = XMLTable<T>();
    // A failed ASSERT returns from this function only, so the tables after this one are still
    // checked.
    ASSERT_FALSE(table.attrs.empty());
    std::set<std::string_view> names;
    for (size_t r = 0; r < table.attrs.size(); ++r) {
        const TXMLAttr<T>& row = table.attrs[r];
        SCOPED_TRACE(std::string(row.name));
        EXPECT_TRUE(names.insert(row.name).second) << "main name twice";
        EXPECT_NE(row.alt, row.name);
        if (!row.defFrom.empty()) {
            // A negative index has to stop here: cast to size_t it would become huge and read past
            // the end of the table.
            const int from = XMLRowIndex(table, row.defFrom);
            ASSERT_GE(from, 0);
            // Strictly smaller also refuses a row that names itself. Row 3 may take its default
            // from rows 0 to 2, and row 0 can have no such default.
            EXPECT_LT(static_cast<size_t>(from), r);
            EXPECT_EQ(table.attrs[static_cast<size_t>(from)].kind, row.kind);
        }
        using S = typename TXMLField<T>::TStorage;
        const S s = row.field.storage;
        // An integer also fits a number field, but a number may not go into an integer field,
        // where its fraction would be lost.
        switch (row.kind) {
            case TXMLKind::xkInteger:
                EXPECT_TRUE(s == S::fsInteger || s == S::fsByte || s == S::fsNumber);
                break;
            case TXMLKind::xkNumber: EXPECT_EQ(s, S::fsNumber); break;
            case TXMLKind::xkBoolean: EXPECT_EQ(s, S::fsBoolean); break;
            // Text is the one kind that may be read without a field to store it.
            case TXMLKind::xkText: EXPECT_TRUE(s == S::fsText || s == S::fsNone); break;
        }
        // This condition looks at the field itself, so it also rules out the text rows without
        // storage that the switch lets through.
        if (row.when == TXMLWhen::xwFieldEmpty) {
            EXPECT_EQ(s, S::fsText);
        }
    }
    // Derived rows are held to less: they need a field to write to, while their names and kinds
    // are not compared.
    for (const TXMLAttr<T>& row : table.derived) EXPECT_NE(row.field.storage, TXMLField<T>::fsNone) << row.name;
}

TEST(XmlVocabulary, TablesAreConsistent) {
    // The template argument selects the table and the string only labels failures. A new section
    // type needs its own line here to be checked.
    CheckTable<TXMLParameters>("parameters");
    CheckTable<TXMLSettings>("settings");
    CheckTable<TXMLContainer>("containers");
    CheckTable<TXMLAxle>("axles");
    CheckTable<TXMLCDraw>("cdraws");
    CheckTable<TXMLCeilingFloor>("ceiling and floor");
    CheckTable<TXMLLostSpace>("lost spaces");
    CheckTable<TXMLZone>("zones");
    CheckTable<TXMLProduct>("products");
    CheckTable<TXMLConfig>("configs");
    CheckTable<TXMLOrientation>("orientations");
    CheckTable<TXMLPDraw>("pdraws");
    CheckTable<TXMLItem>("items");
    CheckTable<TXMLProductModel>("product models");
    CheckTable<TXMLCustomer>("customers");
    CheckTable<TXMLCombiCode>("combine codes");
    CheckTable<TXMLCombination>("combinations");
    CheckTable<TXMLStackCode>("stack codes");
    CheckTable<TXMLStacking>("stack rules");
    CheckTable<TXMLLoad>("loads");
    CheckTable<TXMLStage>("stages");
    CheckTable<TXMLCtL>("containers to load");
    CheckTable<TXMLPtL>("products to load");
    CheckTable<TXMLFixedBox>("fixed boxes");
    CheckTable<TXMLLoadedContainer>("loaded containers");
    CheckTable<TXMLBlock>("blocks");
    CheckTable<TXMLBrennTypeException>("type exceptions");
    CheckTable<TXMLBrennMaterialException>("material exceptions");
    CheckTable<TXMLBrennRouteException>("route exceptions");
}

}  // namespace
}  // namespace trv
