// The JSON document grammar, the typed getters and the job collections.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <string>
#include <type_traits>

#include "formats/json_parser.hpp"
#include "formats/json_vocabulary.hpp"
#include "json_test_util.hpp"
#include "model/io_fixture.hpp"

namespace trv {
namespace {

using testing_json::Doc;

// Feeds literal JSON documents to the collection readers, the typed getters and the value layer,
// and checks what each hands back. A collection reader answers on several channels: its return
// value, an optional list, a status text that it only sets on certain failures, and EJsonTypeError
// for a broken structure. Values that do not convert take another path, ending as a captured log
// warning while the rest of the document is still read. Each test starts with the new store, list
// handler and parser built by the base fixture, so no test depends on another's state.
class JsonReaderTest : public testing_json::JsonParserTest {};

// Runs each document shape through GetLoads and compares return value, status, presence of the
// list and its size. The shapes fall into three groups: a list is found, the collection is null
// and reported by false alone, or a level is missing and the status names the first missing one.
// In the last row Parse yields a null document, which GetLoads must accept and report as invalid
// JSON.
TEST_F(JsonReaderTest, CollectionShapesAndStatusTexts) {
    struct Case {
        const char* name;
        const char* text;
        bool found;
        size_t loads;
        // Because the call starts from "keep", an untouched status can be told from one that was
        // reset to empty.
        const char* status;  // the status after the call, starting from "keep"
    };
    // Two rows carry more loads than they expect back. The root array's second element holds two
    // loads, yet the count is 1, so only the first element is read. Three loads in one array give
    // 2, so GetLoads stops there and still returns true without a status text.
    const Case cases[] = {
        {"plural object", R"({"vexlo":{"loads":{"load":[{"loadid":"A"}]}}})", true, 1, "keep"},
        {"plural array", R"({"vexlo":{"loads":[{"loadid":"A"}]}})", true, 1, "keep"},
        {"root array", R"([{"vexlo":{"loads":[{"loadid":"A"}]}},{"vexlo":{"loads":[{},{}]}}])", true, 1, "keep"},
        {"three loads read as two", R"({"vexlo":{"loads":[{"loadid":"A"},{},{}]}})", true, 2, "keep"},
        {"empty array", R"({"vexlo":{"loads":{"load":[]}}})", true, 0, "keep"},
        {"null collection", R"({"vexlo":{"loads":null}})", false, 0, "keep"},
        {"no plural", R"({"vexlo":{}})", false, 0, "{\"loads\"} element missing"},
        {"no singular", R"({"vexlo":{"loads":{}}})", false, 0, "{\"load\"} element missing"},
        {"no vexlo", R"({"other":{}})", false, 0, "{\"vexlo\"} element missing"},
        {"not JSON", R"({"vexlo":)", false, 0, "Invalid JSON string"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto doc = TJsonDocument::Parse(c.text);
        // Declared inside the loop so that every case starts without a list; otherwise a list from
        // an earlier row would hide a reader that failed to create one.
        std::optional<TJsonList<TXMLLoad>> loads;
        std::string status = "keep";
        EXPECT_EQ(parser->GetLoads(doc.get(), loads, status), c.found);
        EXPECT_EQ(status, c.status);
        EXPECT_EQ(loads.has_value(), c.found);
        if (loads) {
            // Has to be an ASSERT, because front() below needs a list that is not empty. The empty
            // array row is found with zero loads, which is why the id check is guarded as well.
            ASSERT_EQ(loads->size(), c.loads);
            if (c.loads > 0) {
                EXPECT_EQ(loads->front()->loadid, "A");
            }
        }
    }
}

// A status written by one call survives a later successful one: the missing stages text is still
// there after GetLoads returned true. A caller that shares one status over several reads therefore
// has to go by the return value to know whether the latest read worked.
TEST_F(JsonReaderTest, StatusIsNeverCleared) {
    const auto doc = Doc(R"({"vexlo":{"loads":[{"loadid":"A"}]}})");
    std::string status;
    std::optional<TJsonList<TXMLStage>> stages;
    EXPECT_FALSE(parser->GetStages(doc.get(), stages, status));
    EXPECT_EQ(status, "{\"stages\"} element missing");
    std::optional<TJsonList<TXMLLoad>> loads;
    EXPECT_TRUE(parser->GetLoads(doc.get(), loads, status));
    EXPECT_EQ(status, "{\"stages\"} element missing");
    // A reader that finds nothing leaves the caller's list alone.
    stages.emplace();
    stages->push_back(std::make_unique<TXMLStage>());
    EXPECT_FALSE(parser->GetStages(doc.get(), stages, status));
    ASSERT_TRUE(stages.has_value());
    EXPECT_EQ(stages->size(), 1u);
}

// The same shape, a bare object where the singular's array belongs, has two outcomes. GetLoads
// throws, while GetStages returns false and creates no list. Making the two readers share one rule
// would change what callers see for one of them.
TEST_F(JsonReaderTest, SingleObjectRaisesForLoadsButIsAbsentForStages) {
    const auto doc = Doc(R"({"vexlo":{"loads":{"load":{"loadid":"A"}},"stages":{"stage":{"stage":1}}}})");
    std::string status;
    std::optional<TJsonList<TXMLLoad>> loads;
    EXPECT_THROW(parser->GetLoads(doc.get(), loads, status), EJsonTypeError);
    std::optional<TJsonList<TXMLStage>> stages;
    EXPECT_FALSE(parser->GetStages(doc.get(), stages, status));
    EXPECT_FALSE(stages.has_value());
    // Neither the exception nor the absent stage left a text, so an empty status does not mean
    // that something was read.
    EXPECT_EQ(status, "");
    // An empty stage array: a list, but false.
    const auto empty = Doc(R"({"vexlo":{"stages":[]}})");
    // Unlike GetLoads, which returns true for an empty array, GetStages returns false here
    // although it creates the list. Testing has_value() is thus not the same as testing the
    // result.
    EXPECT_FALSE(parser->GetStages(empty.get(), stages, status));
    ASSERT_TRUE(stages.has_value());
    EXPECT_TRUE(stages->empty());
}

// Faults in the structure surface as EJsonTypeError, not as false with a status. The line between
// the two is fine: a null "vexlo" throws here, whereas a null "loads" inside a proper "vexlo"
// merely counts as absent in the shapes test.
TEST_F(JsonReaderTest, StructuralFaultsRaiseOneExceptionType) {
    const char* texts[] = {
        R"([])",                                             // root array without elements
        R"([5,{"vexlo":{}}])",                               // first element not an object
        R"("vexlo")",                                        // root neither object nor array
        R"({"vexlo":[]})",                                   // vexlo not an object
        R"({"vexlo":null})",
        R"({"vexlo":{"containerstoload":"x"}})",             // plural neither array, null nor object
        R"({"vexlo":{"containerstoload":[{"containerid":"C"},7]}})",  // an item not an object
        R"({"vexlo":{"containerstoload":{"containertoload":5}}})",
    };
    for (const char* text : texts) {
        SCOPED_TRACE(text);
        const auto doc = Doc(text);
        std::optional<TJsonList<TXMLCtL>> ctls;
        std::string status;
        EXPECT_THROW(parser->GetContainersToLoad(doc.get(), ctls, status), EJsonTypeError);
    }
    // The items before the fault are in the list.
    const auto doc = Doc(R"({"vexlo":{"containerstoload":[{"containerid":"C"},7]}})");
    std::optional<TJsonList<TXMLCtL>> ctls;
    std::string status;
    // Items are appended as they are read, so the throw at the 7 leaves a list holding container
    // "C". Code that catches the exception must not take a filled list for a complete one.
    EXPECT_THROW(parser->GetContainersToLoad(doc.get(), ctls, status), EJsonTypeError);
    ASSERT_TRUE(ctls.has_value());
    ASSERT_EQ(ctls->size(), 1u);
    EXPECT_EQ(ctls->front()->containerid, "C");
}

// Reads one member "k" through all four getter overloads and checks when the default applies. The
// defaults -9, "D" and both booleans are chosen so that a fallback can be told from a converted
// value.
TEST_F(JsonReaderTest, GettersByKind) {
    struct Case {
        const char* value;  // the JSON text of the member "k"; nullptr: absent
        int32_t i;          // integer with default -9
        double n;           // number with default -9
        int b;              // boolean: 1 true, 0 false, -1 the default (tested with both)
        const char* t;      // text with default "D"
    };
    // The integer getter goes by the form of the literal, not its value: 12.0 and 1e2 give the
    // default although both are whole. 4294967297 is 2^32 + 1 and must give -9, where plain
    // truncation to 32 bits would give 1. For text, only an absent member yields "D"; null,
    // objects and arrays yield an empty string. Booleans accept true and false in any of the
    // letter cases listed, and numbers by being zero or not, but "yes" falls back.
    const Case cases[] = {
        {"12", 12, 12, 1, "12"},
        {"12.5", -9, 12.5, 1, "12.5"},
        {"12.0", -9, 12, 1, "12.0"},
        {"1e2", -9, 100, 1, "1e2"},
        {"7.10", -9, 7.1, 1, "7.10"},
        {"4294967297", -9, 4294967297.0, 1, "4294967297"},
        {"-2147483648", -2147483648, -2147483648.0, 1, "-2147483648"},
        {"0", 0, 0, 0, "0"},
        {"2", 2, 2, 1, "2"},
        {"\"12\"", 12, 12, 1, "12"},
        {"\"+12\"", 12, 12, 1, "+12"},
        {"\"12.5\"", -9, 12.5, 1, "12.5"},
        {"\"0\"", 0, 0, 0, "0"},
        {"\"TRUE\"", -9, -9, 1, "TRUE"},
        {"\"False\"", -9, -9, 0, "False"},
        {"\"yes\"", -9, -9, -1, "yes"},
        {"\"nan\"", -9, -9, -1, "nan"},
        {"\"inf\"", -9, -9, -1, "inf"},
        {"\" 12\"", -9, -9, -1, " 12"},
        {"true", 1, 1, 1, "true"},
        {"false", 0, 0, 0, "false"},
        {"null", -9, -9, -1, ""},
        {"{}", -9, -9, -1, ""},
        {"[1]", -9, -9, -1, ""},
        {nullptr, -9, -9, -1, "D"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "absent" : c.value);
        // Builds {"k":12} from the value 12, and a bare {} for the absent member, so that null and
        // absent are tested as different inputs.
        const std::string text = c.value == nullptr ? "{}" : std::string("{\"k\":") + c.value + "}";
        const auto doc = Doc(text);
        const TJsonValue item = doc->Root();
        // The type of the default picks the overload, so the cast to int32_t and the decimal point
        // in -9.0 below decide which conversion is tested.
        EXPECT_EQ(TJsonParser::get("k", item, int32_t(-9)), c.i);
        EXPECT_EQ(TJsonParser::get("k", item, -9.0), c.n);
        EXPECT_EQ(TJsonParser::get("k", item, "D"), c.t);
        // A single call could not tell a real false from a returned default of false. With -1 the
        // result must follow both defaults; otherwise it must be the same under either.
        if (c.b < 0) {
            EXPECT_TRUE(TJsonParser::get("k", item, true));
            EXPECT_FALSE(TJsonParser::get("k", item, false));
        } else {
            EXPECT_EQ(TJsonParser::get("k", item, false), c.b == 1);
            EXPECT_EQ(TJsonParser::get("k", item, true), c.b == 1);
        }
    }
}

// The main name wins over the alternative even when the alternative is present, and of a repeated
// key the first occurrence wins: "a" gives 1, neither 2 from "alt" nor 9 from the later "a".
TEST_F(JsonReaderTest, AlternativeNamesAndRepeatedKeys) {
    const auto doc = Doc(R"({"a":1,"alt":2,"only":3,"a":9})");
    const TJsonValue item = doc->Root();
    EXPECT_EQ(TJsonParser::get("a", item, 0, "alt"), 1);     // main name first
    EXPECT_EQ(TJsonParser::get("x", item, 0, "only"), 3);    // else the alternative
    EXPECT_EQ(TJsonParser::get("x", item, 5, ""), 5);        // no alternative: the default
    // In a collection too the first occurrence of a key counts.
    const auto loads = Doc(R"({"vexlo":{"loads":[{"loadid":"first","loadid":"second","flowtype":4},
                                                  {"uservalue1":1,"flowtype":4}]}})");
    std::optional<TJsonList<TXMLLoad>> list;
    std::string status;
    ASSERT_TRUE(parser->GetLoads(loads.get(), list, status));
    ASSERT_EQ(list->size(), 2u);
    EXPECT_EQ((*list)[0]->loadid, "first");
    // The first load has no "uservalue1", so its "flowtype" of 4 fills the field. The second has
    // both, and its own "uservalue1" of 1 wins over the 4.
    EXPECT_EQ((*list)[0]->uservalue1, 4);
    EXPECT_EQ((*list)[1]->uservalue1, 1);
}

// The load names nothing but its id, so every value checked below comes from an absent key. These
// are the reader's own defaults, and changing one alters how sparse documents are read.
TEST_F(JsonReaderTest, LoadDefaultsReplaceTheConstructorsValues) {
    const auto doc = Doc(R"({"vexlo":{"loads":[{"loadid":"A"}]}})");
    std::optional<TJsonList<TXMLLoad>> loads;
    std::string status;
    ASSERT_TRUE(parser->GetLoads(doc.get(), loads, status));
    const TXMLLoad& l = *loads->front();
    EXPECT_EQ(l.notes, "");
    EXPECT_EQ(l.date, "");
    EXPECT_EQ(l.shipdate, "");
    // The largest 32-bit signed integer, so an absent limit reads as the highest value the type
    // can hold.
    EXPECT_EQ(l.maxoverallruntime, 2147483647);
    EXPECT_EQ(l.containerselectionrule, 3);
    EXPECT_EQ(l.threadmask, 1);
    EXPECT_EQ(l.numstages, 1);
}

// Checks fields whose JSON name, default or conversion differs from a plain copy. All four
// collections come from one document and share one status, which has to be still empty at the end.
TEST_F(JsonReaderTest, ProductLinesFixedBoxesAndResults) {
    const auto doc = Doc(R"({"vexlo":{
        "productstoload":{"producttoload":[
            {"productid":"P","quantity":4,"orientations":"61","cntnrmatchingcode":"M","PalletOverride":""},
            {"productid":"Q","orientations":"7","cntnrmatchingcode":"M","PalletOverride":"EUR","length":12},
            {"productid":"R","orientations":135}]},
        "fixedboxes":[{"lcoord":0,"depthcoord":250},{"lengthcoord":120},{"autoid":7,"length":5},{}],
        "loadedcontainers":[{"seqno":2,"locked":true,"containerid":"C"}],
        "blocks":[{"productid":"P","quantity":2.5}]}})");
    std::string status;
    std::optional<TJsonList<TXMLPtL>> ptls;
    ASSERT_TRUE(parser->GetProductsToLoad(doc.get(), ptls, status));
    ASSERT_EQ(ptls->size(), 3u);
    const TXMLPtL& p = *(*ptls)[0];
    // Orientations are read digit by digit: "61" means the set of 6 and 1, not the number
    // sixty-one. The third line gives 135 as a JSON number and yields 1, 3 and 5 in the same way.
    EXPECT_TRUE(p.orientations.Contains(1) && p.orientations.Contains(6));
    EXPECT_FALSE(p.orientations.Contains(2) || p.orientations.Contains(5));
    EXPECT_EQ(p.cntnrmatchingcode, "M");
    EXPECT_EQ(p.savedquantity, 4);
    EXPECT_EQ(p.autoid, -1);
    EXPECT_EQ(p.batch, 1);
    EXPECT_EQ(p.stage, 1);
    const TXMLPtL& q = *(*ptls)[1];
    // The digit 7 adds nothing to the set and raises no error, so the line is kept with an empty
    // set.
    EXPECT_TRUE(q.orientations.IsEmpty());
    // A filled "PalletOverride" replaces the matching code, "EUR" instead of "M". The first line's
    // empty override leaves its "M" in place.
    EXPECT_EQ(q.cntnrmatchingcode, "EUR");
    EXPECT_EQ(q.overridelength, 12);
    const TXMLPtL& r = *(*ptls)[2];
    EXPECT_TRUE(r.orientations.Contains(1) && r.orientations.Contains(3) && r.orientations.Contains(5));

    std::optional<TJsonList<TXMLFixedBox>> boxes;
    ASSERT_TRUE(parser->GetFixedBoxes(doc.get(), boxes, status));
    ASSERT_EQ(boxes->size(), 4u);
    // The depth position is taken from "depthcoord", and in the next box from "lengthcoord".
    // Likewise "autoid" lands in index and "length" in depth for the third box, and a box without
    // any key gets index -1.
    EXPECT_EQ((*boxes)[0]->depthcrd, 250);
    EXPECT_EQ((*boxes)[1]->depthcrd, 120);
    EXPECT_EQ((*boxes)[2]->index, 7);
    EXPECT_EQ((*boxes)[2]->depth, 5);
    EXPECT_EQ((*boxes)[3]->index, -1);

    std::optional<TJsonList<TXMLLoadedContainer>> lcs;
    ASSERT_TRUE(parser->GetLoadedContainers(doc.get(), lcs, status));
    EXPECT_EQ(lcs->front()->seqno, 2);
    EXPECT_TRUE(lcs->front()->locked);
    EXPECT_EQ(lcs->front()->frequency, 0);
    std::optional<TJsonList<TXMLBlock>> blocks;
    ASSERT_TRUE(parser->GetBlocks(doc.get(), blocks, status));
    // A block may hold a fractional quantity, while a product line with a quantity of 1.5 is
    // refused.
    EXPECT_EQ(blocks->front()->quantity, 2.5);
    EXPECT_EQ(blocks->front()->autoid, -1);
    EXPECT_FALSE(blocks->front()->fixed);
    EXPECT_EQ(status, "");
}

// Puts both tables into one document, reads it once per collection and matches each row with its
// warning by position. One bad row must not disturb its neighbours, which is why good and bad rows
// are mixed.
TEST_F(JsonReaderTest, LinesAndProductsWhoseValuesDoNotConvertAreRefusedWithAWarning) {
    struct Case {
        const char* item;     // members after the product id "P"
        const char* refused;  // what the warning says, nullptr: read
    };
    // Quantities follow a looser rule than the integer getter: 12.0 and " 12 " are taken here,
    // though that getter falls back to its default for both. Exponents are still refused, so 1e3
    // is no quantity. Expected texts are searched for as substrings, so "not a whole number" also
    // matches the longer "not a whole number of zero or more".
    const Case lines[] = {
        {R"("quantity":3)", nullptr},
        {R"("quantity":"3")", nullptr},
        {R"("quantity":"x")", R"("quantity" is "x", not a whole number)"},
        {R"("quantity":1.5)", R"("quantity" is 1.5, not a whole number)"},
        {R"("quantity":2.9)", R"("quantity" is 2.9, not a whole number)"},
        {R"("quantity":[])", R"("quantity" is [], not a whole number)"},
        {R"("quantity":{})", R"("quantity" is {}, not a whole number)"},
        {R"("quantity":null)", R"("quantity" is null, not a whole number)"},
        {R"("quantity":-3)", R"("quantity" is -3, not a whole number of zero or more)"},
        {R"("quantity":"-3")", R"("quantity" is "-3", not a whole number of zero or more)"},
        {R"("quantity":1,"length":"NaN")", R"("length" is "NaN", not a number)"},
        {R"("quantity":1,"overridelength":null)", nullptr},  // null: no override given
        {R"("quantity":1,"productid":["Q"])", nullptr},      // the first productid counts
        // Whole numbers in every form XML takes: 12 each.
        {R"("quantity":12.0)", nullptr},
        {R"("quantity":"12.0")", nullptr},
        {R"("quantity":" 12 ")", nullptr},
        {R"("quantity":"+12")", nullptr},
        {R"("quantity":1e3)", R"("quantity" is 1e3, not a whole number of zero or more)"},
        {R"("quantity":"0x10")", R"("quantity" is "0x10", not a whole number of zero or more)"},
        // A literal past a double's range is refused where it stands, not the whole document.
        {R"("quantity":1,"overrideweight":1e400)", R"("overrideweight" is 1e400, not a number)"},
        {R"("quantity":1e400)", R"("quantity" is 1e400, not a whole number of zero or more)"},
        // true and false are no numbers: never a quantity of 1 or an override of 0.
        {R"("quantity":true)", R"("quantity" is true, not a whole number of zero or more)"},
        {R"("quantity":1,"overridelength":false)", R"("overridelength" is false, not a number)"},
    };
    // A zero-based index into the table above, covering rows 13 to 16. Adding or removing a row
    // before them requires changing it.
    constexpr std::size_t kFirstTwelve = 13;  // the four lines of 12 start here
    // Null is refused for a product's own measures, although a line's null override passes as not
    // given. In the row with two extreme literals the warning has to name "weight", not the tiny
    // 1e-400 length.
    const Case products[] = {
        {R"("length":10,"width":"2.5","height":1e2)", nullptr},
        {R"("length":"NaN")", R"("length" is "NaN", not a number)"},
        {R"("width":"Infinity")", R"("width" is "Infinity", not a number)"},
        {R"("height":"1e400")", R"("height" is "1e400", not a number)"},
        {R"("height":1e400)", R"("height" is 1e400, not a number)"},
        {R"("weight":-1E+999,"length":1e-400)", R"("weight" is -1E+999, not a number)"},
        {R"("length":null)", R"("length" is null, not a number)"},
        {R"("weight":null)", R"("weight" is null, not a number)"},
        {R"("weight":"x")", R"("weight" is "x", not a number)"},
        {R"("weight":0)", nullptr},  // a number: whether it can be planned is the stage's to say
        {R"("length":true)", R"("length" is true, not a number)"},
    };
    // Must exist before the two reads below, since their warnings are what the checks search.
    test::TLogCapture log;
    std::string text = R"({"vexlo":{"productstoload":[)";
    // Each row becomes one array item, so row i is item number i + 1 in the warnings. The trailing
    // comma is valid because an extra item with a malformed product id closes each array; it is
    // also the one that the last argument of check describes.
    for (const Case& c : lines) text += std::string(R"({"productid":"P",)") + c.item + "},";
    text += R"({"productid":["P"],"quantity":2}],"products":[)";
    for (const Case& c : products) text += std::string(R"({"productid":"P",)") + c.item + "},";
    text += R"({"productid":{"id":"P"}}]}})";
    const auto doc = Doc(text);
    std::string status;
    std::optional<TJsonList<TXMLPtL>> ptls;
    ASSERT_TRUE(parser->GetProductsToLoad(doc.get(), ptls, status));
    std::optional<TJsonList<TXMLProduct>> prods;
    std::optional<TJsonList<TXMLOrientation>> orientations;
    ASSERT_TRUE(parser->GetProducts(doc.get(), prods, orientations, status));
    const std::vector<std::string> warnings = log.Texts();
    // A refused line stays, refused, to be listed unloaded; a refused product is left out.
    const auto check = [&](const char* singular, const auto& cases, const auto& read, const std::string& last) {
        // Tells the two lists apart at compile time. Within this generic lambda, if constexpr then
        // drops the line-only members refused and quantity when the list holds products.
        constexpr bool lineList = std::is_same_v<std::decay_t<decltype(*read.front())>, TXMLPtL>;
        size_t expected = 0;
        for (size_t i = 0; i < std::size(cases); ++i) {
            if constexpr (lineList) {
                // Guards the index below. A failing ASSERT only leaves the lambda, so the checks
                // after it still run. Indexing by row works for lines because refused ones keep
                // their place; products have no such match, as refused ones are missing.
                ASSERT_GT(read.size(), i);
                EXPECT_EQ(read[i]->refused, cases[i].refused != nullptr) << cases[i].item;
                if (cases[i].refused != nullptr) {
                    // Zero even where the row gave a valid quantity: an unreadable
                    // "overrideweight" next to a quantity of 1 still clears it.
                    EXPECT_EQ(read[i]->quantity, 0) << cases[i].item;
                }
            }
            // The match must be at the start of the warning, and the bracket after the number
            // keeps "#1" from also matching "#11".
            const std::string named = std::string("JSON ") + singular + " #" + std::to_string(i + 1) + " (productid \"P\"";
            const auto warning = std::find_if(warnings.begin(), warnings.end(),
                                              [&](const std::string& w) { return w.find(named) == 0; });
            if (cases[i].refused == nullptr) {
                EXPECT_EQ(warning, warnings.end()) << cases[i].item;
                ++expected;
            } else {
                ASSERT_NE(warning, warnings.end()) << cases[i].item;
                EXPECT_NE(warning->find(std::string(" refused: ") + cases[i].refused), std::string::npos) << *warning;
            }
        }
        const std::string lastNamed = std::string("JSON ") + singular + " #" + std::to_string(std::size(cases) + 1);
        EXPECT_TRUE(std::any_of(warnings.begin(), warnings.end(), [&](const std::string& w) {
            return w.find(lastNamed) == 0 && w.find(last) != std::string::npos;
        })) << lastNamed;
        // Lines keep all rows plus the extra item, 23 + 1 = 24. Products keep only the accepted
        // rows, here 2 of 11.
        EXPECT_EQ(read.size(), lineList ? std::size(cases) + 1 : expected) << singular;
    };
    check("producttoload", lines, *ptls, R"(refused: "productid" is ["P"], not a text)");
    check("product", products, *prods, R"(refused: "productid" is {"id":"P"}, not a text)");
    // The extra line has no usable id, so it stays in the list with an empty one and this mark.
    // The trailing space is part of the expected text.
    EXPECT_EQ(ptls->back()->diagnostics, "bad_productid ");
    EXPECT_EQ(ptls->back()->productid, "");
    EXPECT_EQ(ptls->front()->quantity, 3);
    for (std::size_t i = kFirstTwelve; i < kFirstTwelve + 4; ++i) EXPECT_EQ((*ptls)[i]->quantity, 12) << lines[i].item;
    EXPECT_EQ(prods->front()->width, 2.5);
}

TEST_F(JsonReaderTest, ValueLayerKeepsOrderLiteralsAndBoundsDepth) {
    // Key order and number literals survive a write back; escapes are re-made.
    const auto doc = Doc(R"({"z":7.10,"a":[1,-0.5e3,"x\"y\\z\n"],"m":{},"e":[],"t":true,"n":null})");
    EXPECT_EQ(doc->Root().Dump(), R"({"z":7.10,"a":[1,-0.5e3,"x\"y\\z\u000a"],"m":{},"e":[],"t":true,"n":null})");
    // A document nested 100,000 deep is no JSON here, and nothing overflows.
    const std::string deep = std::string(100000, '[') + std::string(100000, ']');
    // Passing an error string is optional; here it shows that the depth limit, not some other
    // fault, stopped the parse.
    std::string error;
    EXPECT_EQ(TJsonDocument::Parse(deep, &error), nullptr);
    EXPECT_NE(error.find("nesting"), std::string::npos);
    // Repeats the depth check with objects instead of arrays, wrapped in "vexlo" so that the
    // document would otherwise have the shape GetLoads looks for.
    const std::string objects = "{\"vexlo\":" + [] {
        std::string s;
        for (int i = 0; i < 100000; ++i) s += "{\"a\":";
        s += "1";
        s += std::string(100000, '}');
        return s;
    }() + "}";
    std::optional<TJsonList<TXMLLoad>> loads;
    std::string status;
    // The temporary document lives until the whole call ends, so passing its raw pointer would be
    // valid even if the parse had succeeded. Here it is null, and too deep a document gets the
    // same status as malformed text.
    EXPECT_FALSE(parser->GetLoads(TJsonDocument::Parse(objects).get(), loads, status));
    EXPECT_EQ(status, "Invalid JSON string");
    // Just inside the bound: read and written back whole.
    const int depth = kJsonMaxDepth;
    // Exactly kJsonMaxDepth nested arrays must still parse, so the limit itself is allowed.
    const std::string inside = std::string(depth, '[') + std::string(depth, ']');
    const auto ok = TJsonDocument::Parse(inside);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(ok->Root().Dump(), inside);
    // Text behind the value and invalid UTF-8 are not JSON.
    for (const char* bad : {"{} x", "\"\xff\"", ""}) EXPECT_EQ(TJsonDocument::Parse(bad), nullptr) << bad;
    // A number past a double's range is a number that no reader takes: its literal stays, the
    // numbers around it keep theirs, and a fault after it is placed where the text has it.
    const auto big = Doc(R"([1,1e400,-12345678901234567890e300,2.5,"1e400"])");
    ASSERT_NE(big, nullptr);
    EXPECT_EQ(big->Root().Dump(), R"([1,1e400,-12345678901234567890e300,2.5,"1e400"])");
    double value = 0;
    // Only 1 and 2.5 convert. Both oversized literals fail, and so does the string "1e400", while
    // the walk still reaches the elements after them.
    for (TJsonValue v = big->Root().FirstChild(); v; v = v.NextSibling())
        EXPECT_EQ(JsonNumberValue(v, value), v.Text() == "1" || v.Text() == "2.5") << v.Text();
    std::string where;
    // The two texts have the same length up to the stray x, but 1e000 fits a double and 1e400 does
    // not. Equal error texts show that handling the oversized literal does not shift the reported
    // position.
    EXPECT_EQ(TJsonDocument::Parse("[1e400,x]", &where), nullptr);
    std::string plain;
    EXPECT_EQ(TJsonDocument::Parse("[1e000,x]", &plain), nullptr);
    EXPECT_EQ(where, plain);
}

}  // namespace
}  // namespace trv
