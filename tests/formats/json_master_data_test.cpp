// The JSON master-data collections: their defaults, derived values and shapes.
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <string>

#include "formats/json_parser.hpp"
#include "json_test_util.hpp"

namespace trv {
namespace {

using testing_json::Doc;

// Builds small documents from inline text with Doc, hands each to one getter of the fixture's
// parser, and checks the records that come back. Getters take the parsed tree, fill an optional
// list, or a unique pointer for the parameters, and return whether they found anything. The
// optional lets a test tell an absent list from an empty one. Slots and status strings are reused
// between calls in a test, so some checks depend on what an earlier call left behind. The dedupe
// checks differ: they call a static function that goes from text to text.
class JsonMasterDataTest : public testing_json::JsonParserTest {};

// The type comes from containertype, then from type, then falls back to Rectangular. The first
// record carries both names and must end as Truck; the last shows that letter case does not
// matter.
TEST_F(JsonMasterDataTest, Containers) {
    const auto doc = Doc(R"({"vexlo":{"containers":{"container":[
        {"containerid":"T","containertype":"Truck","type":"Pallet","doorheight":0.5,"depth":100,"width":50,"height":200},
        {"containerid":"P","type":"Pallet","doorwidth":0,"doorlength":1},
        {"containerid":"R","flexibledims":true,"maxlength":700,"loadinlayers":true,"maxbracingdistance":3},
        {"containerid":"U","containertype":"tUbE","depth":100,"height":200}]}}})");
    std::optional<TJsonList<TXMLContainer>> list;
    std::string status;
    // ASSERT stops the test here on failure; the lines below dereference the optional and index
    // into it.
    ASSERT_TRUE(parser->GetContainers(doc.get(), list, status));
    ASSERT_EQ(list->size(), 4u);
    const TXMLContainer& t = *(*list)[0];
    EXPECT_EQ(t.containertype, "Truck");
    EXPECT_EQ(t.typeindex, 3);
    // A door size of 0.5 or 0, or none at all, becomes the "no limit" value 9999999, while the 1
    // given as doorlength further down is kept.
    EXPECT_EQ(t.doorheight, 9999999);
    EXPECT_EQ(t.doorwidth, 9999999);
    // Depth times width times height: 100 * 50 * 200.
    EXPECT_EQ(t.volume, 1000000);
    EXPECT_EQ(t.settingsid, "Default");
    EXPECT_EQ(t.color, "#FF0000");
    EXPECT_EQ(t.maxtotalcost, 9999999999.0);
    EXPECT_EQ(t.shippingcost, 1);
    EXPECT_FALSE(t.partialloadonfloor);
    EXPECT_FALSE(t.pallet.spreadblocks);  // JSON defaults, not the constructor's
    EXPECT_EQ(t.pallet.minutilforlayers, 0);
    EXPECT_EQ(t.outsidelength, 0);
    const TXMLContainer& p = *(*list)[1];
    EXPECT_EQ(p.containertype, "Pallet");
    EXPECT_EQ(p.typeindex, 4);
    EXPECT_EQ(p.doorwidth, 9999999);
    EXPECT_EQ(p.doorlength, 1);
    const TXMLContainer& r = *(*list)[2];
    EXPECT_EQ(r.containertype, "Rectangular");
    EXPECT_EQ(r.typeindex, 1);
    EXPECT_TRUE(r.flexiDims.flexibledims);
    EXPECT_EQ(r.flexiDims.maxlength, 700);
    EXPECT_EQ(r.flexiDims.maxwidth, 9999999);
    EXPECT_TRUE(r.pallet.loadinlayers);
    // Filled from the member maxbracingdistance; the JSON name and the field name differ.
    EXPECT_EQ(r.maxbulkheadaligndiff, 3);
    const TXMLContainer& u = *(*list)[3];
    // A tube's volume is that of a cylinder with depth as its diameter: radius 50, squared 2500,
    // times pi, times the height 200. The comparison allows for rounding in the last digits.
    EXPECT_DOUBLE_EQ(u.volume, 200 * std::numbers::pi * 2500);
    EXPECT_EQ(u.typeindex, 6);
}

// Covers both shapes of a collection: an array directly under its name, as with zones, and an
// array one level deeper, as with lostspaces.
TEST_F(JsonMasterDataTest, ZonesLostSpacesAndCodes) {
    const auto doc = Doc(R"({"vexlo":{
        "zones":[{"containerid":"A","sequence":999},{"containerid":"A","sequence":5},
                 {"containerid":"A","sequence":999,"loadstart":-2,"prdmatchingcode":"X"},
                 {"containerid":"B","sequence":999}],
        "lostspaces":{"lostspace":[]},
        "combinecodes":[{"seq":-3,"code":"C"},{"code":"D"},{"seq":4}],
        "stackcodes":[{"code":"S"}],
        "stackmatrix":{"stack":{"topcode":"a"}},
        "combinations":[{"firstcode":"C","secondcode":"D"}]}})");
    std::string status;
    std::optional<TJsonList<TXMLZone>> zones;
    ASSERT_TRUE(parser->GetZones(doc.get(), zones, status));
    ASSERT_EQ(zones->size(), 4u);
    // Sequence 999 asks for a number: the zone gets its position within its container's run. The
    // explicit 5 is kept but still counts as a position, so the third zone of A becomes 3 and not
    // 6, and B starts again at 1.
    EXPECT_EQ((*zones)[0]->sequence, 1);
    EXPECT_EQ((*zones)[1]->sequence, 5);
    EXPECT_EQ((*zones)[2]->sequence, 3);
    EXPECT_EQ((*zones)[3]->sequence, 1);
    EXPECT_EQ((*zones)[0]->maxstacknum, 999999);
    EXPECT_EQ((*zones)[0]->loadstart, 1);
    EXPECT_EQ((*zones)[2]->loadstart, -2);
    EXPECT_EQ((*zones)[2]->pckmatchingcode, "X");
    // A first zone with an empty container id is the second of the empty id.
    const auto empty = Doc(R"({"vexlo":{"zones":[{"sequence":999}]}})");
    ASSERT_TRUE(parser->GetZones(empty.get(), zones, status));
    EXPECT_EQ(zones->front()->sequence, 2);

    std::optional<TJsonList<TXMLLostSpace>> lost;
    // An empty array returns false yet leaves an empty list in the slot, unlike the single object
    // under stackmatrix below, which leaves no list at all.
    EXPECT_FALSE(parser->GetLostSpaces(doc.get(), lost, status));
    ASSERT_TRUE(lost.has_value());
    EXPECT_TRUE(lost->empty());

    std::optional<TJsonList<TXMLCombiCode>> combi;
    ASSERT_TRUE(parser->GetCombineCodes(doc.get(), combi, status));
    // Both a negative and a missing seq become 1 here, whereas a stack code without one gets -1.
    EXPECT_EQ((*combi)[0]->seq, 1);
    EXPECT_EQ((*combi)[1]->seq, 1);
    EXPECT_EQ((*combi)[2]->seq, 4);
    std::optional<TJsonList<TXMLStackCode>> stack;
    ASSERT_TRUE(parser->GetStackCodes(doc.get(), stack, status));
    EXPECT_EQ(stack->front()->seq, -1);
    std::optional<TJsonList<TXMLStacking>> matrix;
    EXPECT_FALSE(parser->GetStackMatrix(doc.get(), matrix, status));  // a single object
    EXPECT_FALSE(matrix.has_value());
    std::optional<TJsonList<TXMLCombination>> combinations;
    ASSERT_TRUE(parser->GetCombinations(doc.get(), combinations, status));
    EXPECT_EQ(combinations->front()->secondcode, "D");
    // The two getters that returned false left no message behind, so a caller must go by the
    // return value.
    EXPECT_EQ(status, "");
}

TEST_F(JsonMasterDataTest, ParametersAndSettings) {
    const auto doc = Doc(R"({"vexlo":{
        "parameters":[{"maxnumdecimals":4},{"maxnumdecimals":7}],
        "settings":{"setting":[{"settingsid":"S","minutildiffboxtarget":0,"maxwidthgap":0,"maxlengthgap":0,
                                "rollloadingrule":257,"maxsupportheightdiff":3,"estimatepercentage":"60"},{}]}}})");
    std::string status;
    std::unique_ptr<TXMLParameters> params;
    ASSERT_TRUE(parser->GetParameters(doc.get(), params, status));
    // Only one parameters object comes out, taken from the first element; the 7 in the second is
    // ignored.
    EXPECT_EQ(params->maxnumdecimals, 4);
    EXPECT_EQ(params->userfloat1, std::numeric_limits<double>::max());
    EXPECT_EQ(params->runtimeunit, "sec");
    std::optional<TJsonList<TXMLSettings>> settings;
    ASSERT_TRUE(parser->GetSettings(doc.get(), settings, status));
    ASSERT_EQ(settings->size(), 2u);
    const TXMLSettings& s = *(*settings)[0];
    // Zero is replaced by the default for some settings only: here and for maxwidthgap, but
    // maxlengthgap keeps its 0 and takes 9999999 only when the member is missing, as the second
    // record shows.
    EXPECT_EQ(s.minutildiffboxtarget, 70);
    EXPECT_EQ(s.maxwidthgap, 9999999);
    EXPECT_EQ(s.maxlengthgap, 0);
    // 257 comes back as 1, which is what remains in a single byte: 257 - 256.
    EXPECT_EQ(s.rollloadingrule, 1);
    EXPECT_EQ(s.maxsupportheightdiffattop, 3);
    // The document holds the text "60"; a number written as a string is converted.
    EXPECT_EQ(s.estimatepercentage, 60);
    const TXMLSettings& d = *(*settings)[1];
    EXPECT_EQ(d.maxruntime, 30);
    EXPECT_EQ(d.maxnumpospercontainer, 0);
    EXPECT_EQ(d.maxlengthgap, 9999999);
    EXPECT_EQ(d.maxpalletoverhang, 9999999);
    EXPECT_EQ(d.defaultclampspace, 8);
    // An empty parameter array: no object; a single object raises.
    const auto none = Doc(R"({"vexlo":{"parameters":[],"settings":{"setting":{}}}})");
    // Clears the object of the first call, so that the null check below cannot meet the old one.
    params.reset();
    EXPECT_FALSE(parser->GetParameters(none.get(), params, status));
    EXPECT_EQ(params, nullptr);
    // A single object where an array is expected gives false for settings, but an exception for
    // parameters, as the last check shows.
    EXPECT_FALSE(parser->GetSettings(none.get(), settings, status));
    const auto single = Doc(R"({"vexlo":{"parameters":{"parameter":{}}}})");
    EXPECT_THROW(parser->GetParameters(single.get(), params, status), EJsonTypeError);
}

// One call fills two lists: the products, and the orientations spelled out from each product's
// orientations member.
TEST_F(JsonMasterDataTest, ProductsWithDerivedOrientations) {
    const auto doc = Doc(R"({"vexlo":{"products":{"product":[
        {"productid":"A","length":10,"width":20,"height":30,"orientations":135,"maxstack":4,"toponly":true,
         "attribute5":"W1","prdtype":"Bag","stackindex":2},
        {"productid":"B","warehouse":"W2","type":"Roll","useorientations":true},
        {"productid":"C","orientations":0,"superbrand":"S","supportsonlysamefootprint":true}]}}})");
    std::string status;
    std::optional<TJsonList<TXMLProduct>> products;
    std::optional<TJsonList<TXMLOrientation>> orientations;
    ASSERT_TRUE(parser->GetProducts(doc.get(), products, orientations, status));
    ASSERT_EQ(products->size(), 3u);
    const TXMLProduct& a = *(*products)[0];
    EXPECT_TRUE(a.useorientations);
    // Without an attribute4 or a warehouse, attribute5 moves over to attribute4 and is emptied.
    // Product B takes its warehouse instead, and C, which has none of them, gets three spaces.
    EXPECT_EQ(a.attribute4, "W1");
    EXPECT_EQ(a.attribute5, "");
    EXPECT_EQ(a.type, "Bag");
    // The top measures were not given, so they follow the product's own length and width.
    EXPECT_EQ(a.toplength, 10);
    EXPECT_EQ(a.topwidth, 20);
    EXPECT_EQ(a.color, "255");
    EXPECT_EQ(a.netweight, 1);
    EXPECT_TRUE(a.upsidedown);
    const TXMLProduct& b = *(*products)[1];
    EXPECT_EQ(b.attribute4, "W2");
    EXPECT_EQ(b.type, "Roll");
    EXPECT_TRUE(b.useorientations);
    EXPECT_EQ(b.stackindex, -1);
    EXPECT_EQ(b.toplengthedgethickness, -1);
    const TXMLProduct& c = *(*products)[2];
    EXPECT_EQ(c.attribute4, "   ");
    EXPECT_EQ(c.attribute2, "S");
    EXPECT_TRUE(c.supportssamefootprintonly);
    EXPECT_EQ(c.type, "Box");

    // Six records each for A and C. B has no orientations member and adds none, even though its
    // useorientations is true.
    ASSERT_EQ(orientations->size(), 12u);
    // The digits of 135 name the allowed orientations: 1, 3 and 5.
    const bool allowedA[] = {true, false, true, false, true, false};
    for (int k = 0; k < 6; ++k) {
        const TXMLOrientation& o = *(*orientations)[static_cast<size_t>(k)];
        EXPECT_EQ(o.productid, "A");
        EXPECT_EQ(o.orientationnum, k + 1);
        EXPECT_EQ(o.allowed, allowedA[k]) << k + 1;
        EXPECT_TRUE(o.toponly);
        EXPECT_EQ(o.maxstack, 4);
        EXPECT_EQ(o.stackindex, 2);
        // The second half belongs to C, whose value 0 still produces six records but allows none.
        EXPECT_FALSE((*orientations)[static_cast<size_t>(k + 6)]->allowed);
    }
    // A measures 10 x 20 x 30, and orientation 4 turns that into width, height, length.
    const TXMLOrientation& four = *(*orientations)[3];
    EXPECT_EQ(four.length, 20);
    EXPECT_EQ(four.width, 30);
    EXPECT_EQ(four.height, 10);

    // A single product object counts as absent, and the product list is emptied even so.
    const auto single = Doc(R"({"vexlo":{"products":{"product":{"productid":"A"}}}})");
    EXPECT_FALSE(parser->GetProducts(single.get(), products, orientations, status));
    // The slot still held three products from the first call, so this shows that the failed call
    // cleared it.
    EXPECT_FALSE(products.has_value());
}

TEST_F(JsonMasterDataTest, ConfigsAndOrientations) {
    const auto doc = Doc(R"({"vexlo":{
        "configs":[{"productid":"A","topOnly":true,"toponly":false,"stackCode":"K","stackQty":3},{}],
        "orientations":{"orientation":[{"orientationnum":2,"length":10,"width":20},{"orientationnum":7},
                                       {"orientationnum":0},{"orientationnum":6,"length":1,"width":2}]}}})");
    std::string status;
    std::optional<TJsonList<TXMLConfig>> configs;
    ASSERT_TRUE(parser->GetConfigs(doc.get(), configs, status));
    // The record has both spellings with opposite values, and topOnly wins over toponly.
    EXPECT_TRUE((*configs)[0]->toponly);
    EXPECT_EQ((*configs)[0]->stackcode, "K");
    EXPECT_EQ((*configs)[0]->stackqty, 3);
    // An empty object is still a record and consists wholly of defaults.
    EXPECT_EQ((*configs)[1]->maxstack, 99999);
    EXPECT_EQ((*configs)[1]->configindex, 1);
    EXPECT_EQ((*configs)[1]->priority, 1);
    EXPECT_EQ((*configs)[1]->length, 0);
    // The flag makes the getter swap length and width of orientation 2, so 10 x 20 is read as 20 x
    // 10.
    for (const bool infer : {false, true}) {
        std::optional<TJsonList<TXMLOrientation>> orientations;
        ASSERT_TRUE(parser->GetOrientations(doc.get(), infer, orientations, status));
        // Orientation numbers run from 1 to 6; the records with 7 and 0 are dropped.
        ASSERT_EQ(orientations->size(), 2u);
        const TXMLOrientation& two = *(*orientations)[0];
        EXPECT_EQ(two.length, infer ? 20 : 10);
        EXPECT_EQ(two.width, infer ? 10 : 20);
        EXPECT_TRUE(two.allowed);
        EXPECT_EQ(two.maxsupportedweight, 9999999);
        EXPECT_EQ((*orientations)[1]->length, 1);  // only orientation 2 is turned
    }
}

TEST_F(JsonMasterDataTest, DedupeCustomerRecords) {
    const std::string text = R"({"vexlo":{"brenncustomers":{"brenncustomer":[
        {"customernumber":"A","n":1},{"customernumber":"B"},{"customernumber":"a","n":3}]},"x":1.50}})";
    std::string result;
    std::string status;
    // Numbers are compared without regard to case, so "A" and "a" are duplicates, and the later
    // record stays. The result is the number of records removed. The 1.50 outside the array must
    // keep its trailing zero.
    EXPECT_EQ(TJsonParser::DedupeJson(text, result, status), 1);
    EXPECT_EQ(status, "k1");
    EXPECT_EQ(result,
              R"({"vexlo":{"brenncustomers":{"brenncustomer":[{"customernumber":"B"},{"customernumber":"a","n":3}]},"x":1.50}})");
    // A record without a number stops the walk; what was removed stays removed.
    const std::string broken = R"({"vexlo":{"brenncustomers":{"brenncustomer":[{"x":1},{"customernumber":"A"},{"customernumber":"A"}]}}})";
    // The record without a number stands first, yet one "A" has gone by then: the walk runs from
    // the end of the array to its start.
    EXPECT_EQ(TJsonParser::DedupeJson(broken, result, status), 1);
    EXPECT_EQ(status, "Value 'customernumber' not found");
    EXPECT_EQ(result, R"({"vexlo":{"brenncustomers":{"brenncustomer":[{"x":1},{"customernumber":"A"}]}}})");
    // No such array: nothing removed, the document written back; not JSON: 0 and empty.
    status = "s";
    // The marker "s" shows whether the call wrote a status: it survives when there is nothing to
    // remove and is replaced when the text cannot be parsed.
    EXPECT_EQ(TJsonParser::DedupeJson(R"({"vexlo":{}})", result, status), 0);
    EXPECT_EQ(result, R"({"vexlo":{}})");
    EXPECT_EQ(status, "s");
    EXPECT_EQ(TJsonParser::DedupeJson("{", result, status), 0);
    EXPECT_EQ(result, "");
    EXPECT_NE(status, "s");
}

}  // namespace
}  // namespace trv
