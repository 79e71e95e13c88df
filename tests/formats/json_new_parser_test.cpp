/*
 * Checks three pieces of code that work on raw JSON text: a reader that turns collections into
 * records, a merger that applies an update to a full document, and an importer for saved-search
 * results. The reader and the importer get the whole text with each call and refill lists owned by
 * the caller, reporting through a bool and, for the reader, a status string. Merged text is mostly
 * parsed again and walked value by value, so those checks do not depend on formatting. The session
 * test instead compares its text with that of a chain of single merges.
 */
#include "formats/json_new_parser.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "foundation/buffered_logger.hpp"
#include "json_test_util.hpp"

namespace trv {
namespace {

using testing_json::Doc;

// Six items go in and five come out. The three zones of A are numbered 1 to 3, B starts again at
// 1, the item with "x" is dropped without failing the call, and 7.9 is an explicit sequence that
// becomes 7.
TEST(JsonPathReader, ZonesAreNumberedPerContainerRunAndBadItemsLeftOut) {
    TJsonNewParser reader;
    TJsonList<TXMLZone> zones;
    std::string status;
    ASSERT_TRUE(reader.GetZones(R"({"vexlo":{"zones":{"zone":[
        {"containerid":"A","sequence":999},{"containerid":"A","sequence":999},{"containerid":"A","sequence":999},
        {"containerid":"B","sequence":999,"loadstart":-2,"depth":2.5,"weightlimit":null},
        {"containerid":"B","sequence":"x"},
        {"containerid":"B","sequence":7.9}]}}})",
                                zones, status));
    ASSERT_EQ(zones.size(), 5u);  // the item with an unreadable sequence is left out
    std::vector<int32_t> sequences;
    for (const auto& z : zones) sequences.push_back(z->sequence);
    EXPECT_EQ(sequences, (std::vector<int32_t>{1, 2, 3, 1, 7}));  // a decimal is cut toward zero
    EXPECT_EQ(zones[0]->loadstart, 1);
    EXPECT_EQ(zones[0]->weightlimit, 9999999);
    EXPECT_EQ(zones[0]->maxnumunits, 999999);
    EXPECT_EQ(zones[3]->loadstart, -2);
    EXPECT_EQ(zones[3]->depth, 2.5);
    EXPECT_EQ(zones[3]->weightlimit, 0);  // null is the empty value, not the default

    // A text without usable zones and the exact message expected for it.
    struct TCase {
        const char* text;
        const char* status;
    };
    // The messages differ in one capital: a missing or empty array gives "No zones", a single
    // object in its place "No Zones".
    for (const TCase& c : {TCase{R"({"vexlo":{}})", "No zones"}, TCase{R"({"vexlo":{"zones":{"zone":[]}}})", "No zones"},
                           TCase{R"({"vexlo":{"zones":{"zone":{"a":1}}}})", "No Zones"}}) {
        SCOPED_TRACE(c.text);
        // Emptied so that the message compared below must come from this call.
        status.clear();
        EXPECT_FALSE(reader.GetZones(c.text, zones, status));
        EXPECT_EQ(status, c.status);
    }
    // No object at all raises; a root array is read from its first element.
    EXPECT_THROW(reader.GetZones("[1]", zones, status), EJsonTypeError);
    EXPECT_THROW(reader.GetZones("nope", zones, status), EJsonTypeError);
    EXPECT_TRUE(reader.GetZones(R"([{"vexlo":{"zones":{"zone":[{"containerid":"A"}]}}}])", zones, status));
}

// The second box is left out because its width is an object and cannot be read as a number. In the
// first, length ends up in depth, and the text "2.5" is converted.
TEST(JsonPathReader, DrawingBoxes) {
    TJsonNewParser reader;
    TJsonList<TXMLCDraw> boxes;
    std::string status;
    ASSERT_TRUE(reader.GetCDraws(R"({"vexlo":{"cdrawboxes":{"cdrawbox":[{"containerid":"A","color":"#1","length":4,
        "heightcrd":"2.5"},{"containerid":"A","width":{}}]}}})", boxes, status));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0]->depth, 4);
    EXPECT_EQ(boxes[0]->heightcrd, 2.5);
    EXPECT_FALSE(reader.GetCDraws(R"({"vexlo":{}})", boxes, status));
    EXPECT_EQ(status, "No CDraws");
}

// The three products show the three sources of a field: P1 fills it from another member, P2 gives
// it directly and so overrides the substitute, and P3 leaves it out and gets the default.
TEST(JsonPathReader, ProductsTakeTheirOwnDefaultsAndDeriveOrientations) {
    TJsonNewParser reader;
    TJsonList<TXMLProduct> products;
    TJsonList<TXMLOrientation> orientations;
    std::string status;
    ASSERT_TRUE(reader.getProducts(R"({"vexlo":{"products":{"product":[
        {"productid":"P1","length":10,"width":20,"height":30,"orientations":125,"warehouse":"W1","prdtype":"Crate",
         "superbrand":"SB","maxsupportedweight":12.9},
        {"productid":"P2","orientations":0,"attribute4":"A4","warehouse":"W2","category":"C","color":null},
        {"productid":"P3"}]}}})",
                                   products, orientations, status));
    // On success this reader writes "Ok", so a status that is not empty does not mean failure
    // here.
    EXPECT_EQ(status, "Ok");
    ASSERT_EQ(products.size(), 3u);
    const TXMLProduct& p1 = *products[0];
    // The warehouse serves as attribute4 only when that member is missing: P2 has both and keeps
    // "A4". In the same way prdtype fills category for P1, while P2 keeps its own "C".
    EXPECT_EQ(p1.attribute4, "W1");
    EXPECT_EQ(p1.attribute2, "SB");
    EXPECT_EQ(p1.type, "Crate");
    EXPECT_EQ(p1.category, "Crate");
    // 12.9 is cut to a whole number, not rounded.
    EXPECT_EQ(p1.maxsupportedweight, 12);
    EXPECT_EQ(p1.toplength, 10);
    EXPECT_EQ(p1.topwidth, 20);
    EXPECT_TRUE(p1.useorientations);
    const TXMLProduct& p2 = *products[1];
    EXPECT_EQ(p2.attribute4, "A4");
    EXPECT_EQ(p2.category, "C");
    // The member is there but null, which reads as empty text; P3 has no color at all and gets
    // "255".
    EXPECT_EQ(p2.color, "");
    const TXMLProduct& p3 = *products[2];
    EXPECT_EQ(p3.maxsupportedweight, 999999);
    EXPECT_EQ(p3.maxstack, 999999);
    EXPECT_EQ(p3.defaultbatch, -1);
    EXPECT_EQ(p3.stackindex, -1);
    EXPECT_EQ(p3.toplengthedgethickness, -1);
    EXPECT_EQ(p3.color, "255");
    EXPECT_EQ(p3.type, "Box");
    EXPECT_EQ(p3.length, 1);
    EXPECT_TRUE(p3.turnable);
    EXPECT_FALSE(p3.sideupok);
    EXPECT_FALSE(p3.useorientations);
    // A default time_point is the clock's epoch, so this only shows that the field was set,
    // without tying the test to the time of the run.
    EXPECT_NE(p3.lastused, std::chrono::system_clock::time_point{});
    // 125 allows 1, 2 and 5; 0 gives six orientations, none allowed.
    ASSERT_EQ(orientations.size(), 12u);
    // Collects the flags as one string, six characters per product, so that a failure shows the
    // whole pattern at once. P3 has no orientations member and adds nothing.
    std::string allowed;
    for (const auto& o : orientations) allowed += o->allowed ? '1' : '0';
    EXPECT_EQ(allowed, "110010000000");
    EXPECT_EQ(orientations[2]->length, 30);  // orientation 3: (H, W, L)
    EXPECT_EQ(orientations[2]->height, 10);

    // The lists are still full from the call above; a number in place of the array must give false
    // and a message, not an exception.
    EXPECT_FALSE(reader.getProducts(R"({"vexlo":{"products":{"product":5}}})", products, orientations, status));
    EXPECT_EQ(status, "No Products");
}

// Only P1 is complete. P2 has a length of 1.0, P3 a null prdtype, P4 a weight of 0.001 and P5 no
// palleteq_types, and each of these is enough to lose even the product's "Unit" configuration.
TEST(JsonPathReader, BrennConfigsSkipIncompleteProductsAndUseThePalletFootprints) {
    TJsonNewParser reader;
    TJsonList<TXMLConfig> configs;
    std::string status;
    const std::string text = R"({"vexlo":{"products":{"product":[
        {"productid":"P1","prdtype":"T1","length":12,"width":10,"height":8,"weight":2,"palleteq_types":[
          {"palletmaterial":"75000860","casesperlayer":4,"layersperpallet":2,"fullpalletcases":8},
          {"palletmaterial":"X","casesperlayer":3,"layersperpallet":2,"fullpalletcases":6},
          {"palletmaterial":"75000039","casesperlayer":4}]},
        {"productid":"P2","prdtype":"T2","length":1.0,"width":10,"height":8,"weight":2,"palleteq_types":[]},
        {"productid":"P3","prdtype":null,"length":12,"width":10,"height":8,"weight":2,"palleteq_types":[]},
        {"productid":"P4","prdtype":"T4","length":12,"width":10,"height":8,"weight":0.001,"palleteq_types":[]},
        {"productid":"P5","prdtype":"T5","length":12,"width":10,"height":8,"weight":2}]}}})";
    // The flag changes which member identifies the product: productid in the old style, prdtype in
    // the new. All else checked here is the same for both.
    for (const bool newStyle : {false, true}) {
        SCOPED_TRACE(newStyle);
        ASSERT_TRUE(reader.getBrennConfigs(text, newStyle, configs, status));
        // One unit, plus a layer and a pallet for each of the two complete pallet types: 1 + 2 *
        // 2. The third type lacks layersperpallet and fullpalletcases and is skipped.
        ASSERT_EQ(configs.size(), 5u);
        EXPECT_EQ(configs[0]->productid, newStyle ? "T1" : "P1");
        EXPECT_EQ(configs[0]->name, "Unit");
        EXPECT_EQ(configs[0]->priority, 9);
        const TXMLConfig& layer = *configs[1];
        EXPECT_EQ(layer.configindex, 2);
        EXPECT_EQ(layer.name, "75000860-L");
        EXPECT_EQ(layer.numunits, 4);
        // Length and width of a layer come from a fixed footprint for the pallet material, not
        // from the case size of 12 x 10, while the height of 8 is that of one case.
        EXPECT_EQ(layer.length, 45.0);
        EXPECT_EQ(layer.width, 19.0);
        EXPECT_EQ(layer.height, 8);
        // casesperlayer times the case weight: 4 * 2. The full pallet below takes fullpalletcases
        // instead: 8 * 2 = 16.
        EXPECT_EQ(layer.weight, 8);
        EXPECT_FALSE(layer.turnable);
        const TXMLConfig& pallet = *configs[2];
        EXPECT_EQ(pallet.configindex, 3);
        // The pallet height is fixed per material too; two layers of 8 would give only 16.
        EXPECT_EQ(pallet.height, 46.5);
        EXPECT_EQ(pallet.maxstack, 1);
        EXPECT_TRUE(pallet.bottomonly && pallet.toponly);
        EXPECT_EQ(pallet.weight, 16);
        // Any other material: 37 x 37 x 65.
        EXPECT_EQ(configs[3]->configindex, 4);
        EXPECT_EQ(configs[4]->length, 37.0);
        EXPECT_EQ(configs[4]->height, 65.0);
    }
}

// The three getters treat a bad element differently: in material_plants it ends that product's
// list, while among the depots only the bad one is left out.
TEST(JsonPathReader, CustomersPlantsAndDepots) {
    TJsonNewParser reader;
    std::string status;
    TJsonList<TXMLBrennCustomer> customers;
    ASSERT_TRUE(reader.GetBrennCustomers(
        R"({"vexlo":{"brenncustomers":{"brenncustomer":[{"customernumber":7,"customername":"A","plant":"P"}]}}})",
        customers, status));
    EXPECT_EQ(customers[0]->customernumber, "7");  // a number read as text is its JSON text
    TJsonList<TXMLBrennPlant> plants;
    ASSERT_TRUE(reader.GetBrennPlants(R"({"vexlo":{"products":{"product":[
        {"productid":"P1","material_plants":[{"plants":"1000","warehouse":"W"},7,{"plants":"2000"}]},
        {"productid":"P2","material_plants":[{"plants":"3000","status":"A"}]},{"productid":"P3"}]}}})",
                                      plants, status));
    // The number 7 among P1's plants ends its list, so "2000" is lost although it is well formed.
    // P2 is not affected, and P3 has no plants to add.
    ASSERT_EQ(plants.size(), 2u);  // P1's entries end at the bad one
    EXPECT_EQ(plants[0]->warehouse, "W");
    EXPECT_EQ(plants[1]->productid, "P2");
    TJsonList<TXMLBrennDepot> depots;
    // Needed for the last check, which must see a message written by the depot call.
    status.clear();
    ASSERT_TRUE(reader.GetBrennDepots(R"({"vexlo":{"depots":{"depot":[{"description":"no id"},
        {"depotid":"D1","timezone":"CET"},{"depotid":"D2","plantid":{}},{"depotid":"D3"}]}}})",
                                      depots, status));
    // The first depot has no depotid and the third has an object as plantid; both are left out and
    // the call still returns true. A caller who wants to know about dropped items has to look at
    // the status as well.
    ASSERT_EQ(depots.size(), 2u);
    EXPECT_EQ(depots[0]->timezone, "CET");
    EXPECT_EQ(depots[1]->depotid, "D3");
    EXPECT_FALSE(status.empty());  // the failing item's message
}

TEST(JsonPathReader, WarehouseZonesGoToACsvInTheCurrentFolder) {
    // The process id keeps test processes that run at the same time out of each other's folder.
    const auto scratch = std::filesystem::temp_directory_path() / ("trv_zones_" + std::to_string(::getpid()));
    std::filesystem::create_directories(scratch);
    const auto before = std::filesystem::current_path();
    // The reader takes no path and writes to the current folder, so the test moves there first.
    // The current folder belongs to the whole process and is set back before the scratch folder is
    // deleted.
    std::filesystem::current_path(scratch);
    TJsonNewParser reader;
    reader.ExtractWarehouseZones(R"({"vexlo":{"products":{"product":[
        {"productid":"P1","material_plants":[{"plants":"1000","warehouse":"W1"},{"plants":"2000","warehouse":"W2"}]},
        {"productid":"P2"}]}}})",
                                 {"2000", "9999"});
    std::filesystem::current_path(before);
    // Only plants from the given list count, so W1 of plant 1000 is missing. The unknown "9999"
    // adds no column, and P2, which has no plants, still gets its line.
    EXPECT_EQ(testing_json::ReadFile((scratch / "zones.csv").string()), "P1,W2,\nP2,,\n");
    std::filesystem::remove_all(scratch);
}

// Unlike the static TJsonParser::DedupeJson, this one does not stop at a record without a number.
// It reads the number as empty, so that record is a duplicate of the later one with "" and goes,
// as does "A" before "a": two removed.
TEST(JsonPathReader, DedupeKeepsTheLastRecordAndReadsAMissingNumberAsEmpty) {
    TJsonNewParser reader;
    std::string result, status;
    EXPECT_EQ(reader.DedupeJson(R"({"vexlo":{"brenncustomers":{"brenncustomer":[{"customernumber":"A","n":1},
        {"n":2},{"customernumber":"a","n":3},{"customernumber":"","n":4}]}}})",
                                result, status),
              2);
    EXPECT_EQ(result, R"({"vexlo":{"brenncustomers":{"brenncustomer":[{"customernumber":"a","n":3},{"customernumber":"","n":4}]}}})");
    // The same text as for a single removal in the other parser's test, so it does not carry the
    // count.
    EXPECT_EQ(status, "k1");
    // Both outputs start with values that differ from the expected ones, so the checks show that
    // Validate writes them.
    int32_t code = 0;
    std::string msg = "x";
    EXPECT_TRUE(reader.Validate("anything", code, msg));
    EXPECT_EQ(code, 400);
    EXPECT_EQ(msg, "");
}

// ---- Merging ---------------------------------------------------------------------------------

std::string Merge(const std::string& update, const std::string& full, std::string& status) {
    // A new reader for each call, so nothing carries over from one merge to the next. The session
    // test relies on this when it takes a chain of such calls as its reference.
    TJsonNewParser reader;
    std::string result;
    reader.MergeJson(update, full, result, status);
    return result;
}

// Each entry of the status line gives the number of items after the merge and, in brackets, how
// many of them are new. The first merge adds C1 to an empty document, hence "1 (1)", and gives it
// the settingsid "Trailer", which the update does not contain.
TEST(JsonMerge, ANewContainerGetsItsSettingsAndBaysBecomeZones) {
    std::string status;
    std::string merged = Merge(R"({"vexlo":{"containers":{"container":[{"containerid":"C1","depth":5}]}}})",
                               R"({"vexlo":{}})", status);
    EXPECT_EQ(status,
              "after merge: 1 (1) containers, 0 (0) products, 0 (0) configs, 0 (0) customers, 0 (0) depots");
    auto doc = Doc(merged);
    const TJsonValue c = doc->Root().Member("vexlo").Member("containers").Member("container").FirstChild();
    EXPECT_EQ(c.Member("settingsid").Text(), "Trailer");

    // C1 already exists this time. Its height changes from 50 to 100, and its four bays are turned
    // into zones.
    merged = Merge(R"({"vexlo":{"containers":{"container":[{"containerid":"C1","height":100,"bays":[
        {"bayLength":10,"bayWidth":5,"bayHeight":90},{"bayLength":10,"bayWidth":5,"bayHeight":90},
        {"bayLength":10,"bayWidth":5,"bayHeight":90},{"bayLength":10,"bayWidth":5,"bayHeight":90}]}]}}})",
                   R"({"vexlo":{"containers":{"container":[{"containerid":"C1","depth":1,"height":50}]},
                       "zones":{"zone":[{"containerid":"C1","sequence":1},{"containerid":"C2","sequence":1}]}}})",
                   status);
    doc = Doc(merged);
    const TJsonValue vexlo = doc->Root().Member("vexlo");
    EXPECT_EQ(vexlo.Member("containers").Member("container").FirstChild().Member("height").Number(), 100);
    std::vector<double> depth, width, start;
    int zonesOfC1 = 0;
    for (TJsonValue z = vexlo.Member("zones").Member("zone").FirstChild(); z; z = z.NextSibling()) {
        // The document also has a zone for C2, which must not enter the comparison.
        if (z.Member("containerid").Text() != "C1") continue;
        ++zonesOfC1;
        depth.push_back(z.Member("depthcrd").Number());
        width.push_back(z.Member("widthcrd").Number());
        start.push_back(z.Member("loadstart").Number());
        // The container height of 100 less the bay height of 90.
        EXPECT_EQ(z.Member("heightcrd").Number(), 10);
    }
    // Four and not five: the zone C1 had before the merge is replaced by those made from its bays.
    EXPECT_EQ(zonesOfC1, 4);
    // The bays form two rows of two. Depth moves on by the bay length of 10 after each pair, width
    // alternates between 0 and the bay width of 5, and loadstart is -1 on the side at 0 and 1 on
    // the other.
    EXPECT_EQ(depth, (std::vector<double>{0, 0, 10, 10}));
    EXPECT_EQ(width, (std::vector<double>{0, 5, 0, 5}));
    EXPECT_EQ(start, (std::vector<double>{-1, 1, -1, 1}));
}

TEST(JsonMerge, ProductsConfigsAndFailures) {
    const std::string full = R"({"vexlo":{"products":{"product":[
        {"productid":"P1","length":1,"palleteq_types":[{"palletmaterial":"M","casesperlayer":1}],
         "material_plants":[{"plants":"1000","status":"old"}]}]},
        "configs":{"config":[{"productid":"P1","configindex":1,"n":"old"},{"productid":"P1","configindex":2}]}}})";
    std::string status;
    std::string merged = Merge(R"({"vexlo":{"products":{"product":[
        {"productid":"P1","length":2,"palleteq_types":[],"material_plants":[{"plants":"1000","status":"new"}]},
        {"productid":"P9"}]},
        "configs":{"config":[{"productid":"P1","configindex":1,"n":"new"}]}}})",
                               full, status);
    // P1 was there before and P9 is new, hence "2 (1)". The configuration is a replacement, so its
    // count stays at 2 with none added.
    EXPECT_EQ(status,
              "after merge: 0 (0) containers, 2 (1) products, 2 (0) configs, 0 (0) customers, 0 (0) depots");
    auto doc = Doc(merged);
    const TJsonValue vexlo = doc->Root().Member("vexlo");
    const TJsonValue p1 = vexlo.Member("products").Member("product").FirstChild();
    EXPECT_EQ(p1.Member("length").Number(), 2);
    // An empty list of pallet types ends the product's merge: its plants stay as they were.
    EXPECT_EQ(p1.Member("material_plants").FirstChild().Member("status").Text(), "old");
    // The empty list in the update does not clear the stored one.
    EXPECT_EQ(p1.Member("palleteq_types").Size(), 1u);
    // The replaced configuration moves to the end.
    const TJsonValue configs = vexlo.Member("configs").Member("config");
    // A configuration is identified by productid and configindex together. Index 1 is taken out
    // and appended again, which leaves index 2 in front, so code that relies on the order of
    // configurations will notice a merge.
    EXPECT_EQ(configs.FirstChild().Member("configindex").Number(), 2);
    EXPECT_EQ(configs.FirstChild().NextSibling().Member("n").Text(), "new");

    // Pallet types and plants merged by their keys.
    merged = Merge(R"({"vexlo":{"products":{"product":[{"productid":"P1","palleteq_types":[
        {"palletmaterial":"M","casesperlayer":5},{"palletmaterial":"N"}],
        "material_plants":[{"plants":"1000","status":"new"},{"plants":"2000"}]}]}}})",
                   full, status);
    doc = Doc(merged);
    const TJsonValue p = doc->Root().Member("vexlo").Member("products").Member("product").FirstChild();
    // M exists and is updated, N is added. The plants work the same way with "1000" and "2000",
    // and are reached this time because the list of pallet types is not empty.
    EXPECT_EQ(p.Member("palleteq_types").Size(), 2u);
    EXPECT_EQ(p.Member("palleteq_types").FirstChild().Member("casesperlayer").Number(), 5);
    EXPECT_EQ(p.Member("material_plants").FirstChild().Member("status").Text(), "new");
    EXPECT_EQ(p.Member("material_plants").Size(), 2u);

    // A failed collection keeps the counts line and adds its message; the others still merge.
    merged = Merge(R"({"vexlo":{"products":{"product":[7]},"depots":{"depot":[{"depotid":"D1"}]}}})", full, status);
    // A failed collection shows 0 items and -1 as its added count. Only the beginning is compared,
    // because the text of the error message follows it.
    EXPECT_TRUE(status.starts_with(
        "after merge: 0 (0) containers, 0 (-1) products, 2 (0) configs, 0 (0) customers, 1 (1) depots; "))
        << status;
    EXPECT_NE(Doc(merged), nullptr);
    // No JSON object: the whole call fails.
    EXPECT_THROW(Merge("[1]", full, status), std::exception);
    EXPECT_THROW(Merge("{}", "nope", status), std::exception);
}

// A burst of updates merged in one session gives what merging each in turn gives: products and
// containers edited and added (their indexes kept across the updates), configurations replaced by
// key, an update that is no document passed over and one with a failing collection merged in part.
TEST(JsonMerge, OneSessionForManyUpdatesGivesWhatEachInTurnGives) {
    const std::string full = R"({"vexlo":{"products":{"product":[{"productid":"P1","length":1}]},
        "containers":{"container":[{"containerid":"C1","depth":5}]},
        "configs":{"config":[{"productid":"P1","configindex":1}]}}})";
    const std::vector<std::string> updates = {
        R"({"vexlo":{"products":{"product":[{"productid":"P2","length":2}]}}})",
        R"({"vexlo":{"products":{"product":[{"productid":"P1","length":3},{"productid":"P2","width":4}]}}})",
        "not a document",
        R"({"vexlo":{"containers":{"container":[{"containerid":"C2"},{"containerid":"C1","depth":6}]}}})",
        R"({"vexlo":{"configs":{"config":[{"productid":"P1","configindex":1,"n":"x"}]},"depots":{"depot":[3]}}})",
        R"({"vexlo":{"products":{"product":[{"productid":"P2","height":9},{"productid":"P3"}]}}})",
    };
    // Starts from the same document as the session and is carried from one update to the next, so
    // each merge sees the results of those before it.
    std::string oneByOne = full, status;
    std::vector<std::string> statuses;
    for (const std::string& u : updates) {
        try {
            // When Merge throws, the assignment does not happen and oneByOne keeps the document as
            // it was, which is the outcome expected of the session for the third update.
            oneByOne = Merge(u, oneByOne, status);
            statuses.push_back(status);
        } catch (const std::exception&) {
            statuses.push_back("failed");
        }
    }
    // The session keeps the document between updates, and the text is asked for once, at the end.
    TJsonMergeSession session(full);
    for (std::size_t i = 0; i < updates.size(); ++i) {
        try {
            session.Merge(updates[i], status);
        } catch (const std::exception&) {
            // Puts the same marker as in the first loop in place of whatever the throwing call
            // left in status, so that failures compare equal.
            status = "failed";
        }
        EXPECT_EQ(status, statuses[i]) << i;
    }
    // An exact comparison of text: the order of members and items must agree as well, not just the
    // values.
    EXPECT_EQ(session.Text(), oneByOne);
    EXPECT_THROW(TJsonMergeSession("nope"), std::exception);
}

// ---- Saved search ----------------------------------------------------------------------------

std::string SalesRecord(const std::string& id, const std::string& location, const std::string& quantity) {
    // Some members are plain text and others an array of objects with a text member, and the
    // reader has to cope with both. The blanks around IT-1 and PO9 are there to be trimmed. The
    // failure test looks for otherrefnum in this text, so renaming it here breaks that test.
    return R"({"id":")" + id + R"(","values":{"location":[{"text":")" + location +
           R"("}],"item":[{"text":" IT-1 "}],"item.displayname":"Item one","custcol_custom_quantity":")" + quantity +
           R"(","formulatext_3":" PO9 ","formulatext_1":"F1","otherrefnum":"R7","custcol_custom_uom":[{"text":"EA"}],
           "formulatext":"A very long customer name","shipcity":"Town","shipzip":"123"}})";
}

TEST(TenwiskFeed, RecordsOfTheWantedLocationsBecomeLines) {
    TJsonParser parser;
    TJsonList<TXMLPtL> ptls;
    TJsonList<TXMLProduct> products;
    TJsonList<TXMLConfig> configs;
    TJsonList<TXMLLoad> orders;
    TJsonList<TXMLCustomer> customers;
    int32_t count = 0;
    const std::string text = R"({"results":[)" + SalesRecord("9", "WH12 - North", "12.9") + "," +
                             SalesRecord("10", "Main WH1", "3") + "]}";
    struct TCase {
        std::vector<std::string> locations;
        size_t lines;
    };
    // count is the number of records in the results and stays 2 whatever the filter; only the
    // number of lines depends on the locations. "All" lets every record through.
    for (const TCase& c : {TCase{{"All"}, 2}, TCase{{"WH1"}, 1}, TCase{{"X"}, 0}}) {
        ASSERT_TRUE(parser.GetTenwiskPayload(text, true, c.locations, ptls, products, configs, orders, customers, count));
        EXPECT_EQ(count, 2);
        ASSERT_EQ(ptls.size(), c.lines);
    }
    // The same text wrapped in an array: the reader goes on with the first element.
    parser.GetTenwiskPayload("[" + text + "]", true, {"WH1"}, ptls, products, configs, orders, customers, count);
    ASSERT_EQ(ptls.size(), 1u);
    // The one line left for "WH1" is record 9 at "WH12 - North", not record 10 at "Main WH1". A
    // location is matched by how it begins, so "WH1" also takes in "WH12".
    const TXMLPtL& l = *ptls[0];
    EXPECT_EQ(l.loadid, "Unassigned");
    EXPECT_EQ(l.productid, "IT-1");
    EXPECT_EQ(l.descr, "Item one");
    EXPECT_EQ(l.quantity, 12);
    EXPECT_EQ(l.ponumber, "PO9");
    EXPECT_EQ(l.puserstring1, "F1");
    EXPECT_EQ(l.puserstring2, "R7");
    EXPECT_EQ(l.puserstring3, "EA");
    // The customer name is cut to 16 characters and joined by slashes with the city and the zip.
    // The record has nothing for the part between those two, which leaves the double slash.
    EXPECT_EQ(l.puserstring4, "A very long cust/Town//123");
    EXPECT_EQ(l.puserstring5, "9");
    EXPECT_EQ(l.batch, 1);
    // All five lists are passed in, but only the lines are filled.
    EXPECT_TRUE(products.empty() && configs.empty() && orders.empty() && customers.empty());

    // Transfer orders: the unit decides the third user text.
    const std::string transfer = R"({"results":[{"id":"1","values":{"locationnohierarchy":[{"text":"WH1"}],
        "item":"X","item.displayname":"","quantity":"4","formulatext_3":"","formulatext":"F","unit":"Each",
        "toLocation.city":"C"}},{"id":"2","values":{"locationnohierarchy":[{"text":"WH1"}],
        "item":"Y","item.displayname":"","quantity":"","formulatext_3":"","formulatext":"F"}}]})";
    // With false as the second argument the reader expects other members: locationnohierarchy for
    // the location, quantity for the amount, and item as plain text.
    ASSERT_TRUE(parser.GetTenwiskPayload(transfer, false, {"All"}, ptls, products, configs, orders, customers, count));
    ASSERT_EQ(ptls.size(), 2u);
    // The unit "Each" gives this text; the second record has no unit at all and gets "PLT".
    EXPECT_EQ(ptls[0]->puserstring3, "CTN / BDL");
    EXPECT_EQ(ptls[0]->puserstring1, "F");
    EXPECT_EQ(ptls[0]->puserstring4, "F/C//");
    EXPECT_EQ(ptls[1]->puserstring3, "PLT");
    // An empty quantity reads as 0 and does not end the reading.
    EXPECT_EQ(ptls[1]->quantity, 0);
    EXPECT_EQ(parser.EncodeTenwiskPayload(nullptr, ptls, {}, {}, {}), "");
}

TEST(TenwiskFeed, AMissingMemberEndsTheReadingAndNamesTheRecord) {
    TJsonParser parser;
    TJsonList<TXMLPtL> ptls;
    TJsonList<TXMLProduct> products;
    TJsonList<TXMLConfig> configs;
    TJsonList<TXMLLoad> orders;
    TJsonList<TXMLCustomer> customers;
    int32_t count = 0;
    std::string second = SalesRecord("2", "WH1", "1");
    // 13 is the length of the searched name with both its quotes, so exactly the name is exchanged
    // and the value stays. The second record now lacks a member that the reader requires.
    second.replace(second.find("\"otherrefnum\""), 13, "\"other\"");
    const std::string text = R"({"results":[)" + SalesRecord("1", "WH1", "1") + "," + second + "]}";
    auto logger = GetBufferedLogger();
    // The logger is shared and may still hold messages from earlier tests; they are removed so
    // that the search below sees only what this call logs.
    while (logger->Dequeue()) {
    }
    EXPECT_FALSE(parser.GetTenwiskPayload(text, true, {"All"}, ptls, products, configs, orders, customers, count));
    EXPECT_EQ(ptls.size(), 1u);  // the first line stays
    bool named = false;
    // Goes on to the end of the queue even after a match, which leaves it empty. The record number
    // in the message counts from 0, so 1 is the second record.
    while (auto m = logger->Dequeue())
        named = named || (m->level == LL_ERROR && m->msg == "Processing NetSuite data failed: Processing record number 1");
    EXPECT_TRUE(named);
    // Text that is no JSON gives false here, where the reader above throws in GetZones.
    EXPECT_FALSE(parser.GetTenwiskPayload("nope", true, {"All"}, ptls, products, configs, orders, customers, count));
}

}  // namespace
}  // namespace trv
