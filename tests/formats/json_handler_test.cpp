/*
 * Runs TJsonHandler against a real store and list handler: master data, jobs in the ordinary and
 * the Locus form, the answers built from a finished state, and master-data files read from disk.
 * Master data lands in what the fixture's lh shows, while a job is read into a TVolatileData whose
 * own vd->lh lays the job's records over it. Several tests therefore ask both views the same
 * question, to see that a job's records do not reach the store. Settings and feature codes steer
 * the behaviour, so tests rebuild the handler through NewHandler or change the codes on the store
 * before they parse.
 */
#include "formats/json_handler.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>

#include "json_test_util.hpp"
#include "locus_state.hpp"
#include "model/io.hpp"
#include "model/io_fixture.hpp"

namespace trv {
namespace {

using testing_locus::FillLocusState;
using testing_locus::TBlockSpec;
using testing_locus::TTaskSpec;

class JsonHandlerTest : public ::testing::Test {
protected:
    void SetUp() override { NewHandler({}); }
    // The fixture gives up its own references before the shared list handler and static data are
    // reset, so it holds nothing of the old instances afterwards.
    void TearDown() override {
        handler.reset();
        lh.reset();
        store.reset();
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
    }
    // A fresh store and handler; extraIni goes into the settings' [Data] section.
    void NewHandler(const std::string& extraIni, const std::string& features = {}) {
        // Tests call this again halfway through to get other settings and an empty store. lh and
        // store are fetched only after both resets, otherwise they would still point at the
        // earlier instances. A TVolatileData made before the call keeps the old ones, so parse
        // again after it.
        handler.reset();
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        store = GetStaticData();
        lh = GetListHandler();
        folders = std::make_unique<test::TServerFolders>(extraIni);
        io = std::make_shared<TIO>(folders->Ini());
        store->SetFeatureCode(features);  // after the settings, which set the configured codes
        handler = std::make_unique<TJsonHandler>(logger, lh, store, io);
    }
    // The state is returned even when parsing fails, so a test can check what a refused job leaves
    // behind. It is built on the current lh and store, which ties it to the latest NewHandler.
    std::unique_ptr<TVolatileData> Parse(const std::string& text, bool* ok = nullptr) {
        auto vd = std::make_unique<TVolatileData>(logger, lh, store);
        const bool parsed = handler->ParseVolatileData(text, *vd);
        if (ok) *ok = parsed;
        return vd;
    }
    // The error lines logged so far, one per line.
    std::string Errors() {
        // Reading empties the queue: messages of other levels are thrown away, and a second call
        // returns only what was logged in between.
        std::string all;
        while (auto m = logger->Dequeue())
            if (m->level == LL_ERROR) all += m->msg + "\n";
        return all;
    }
    // Asks the store's view, not a job's. The -1 for an unknown product can't be mistaken for a
    // length used in these tests.
    double StoredLength(const std::string& id) {
        TRecordRef<TXMLProduct> p;
        return lh->extractPackage(id, p) ? p->length : -1;
    }

    // One logger serves the whole test and outlives NewHandler, so messages queued under an
    // earlier handler stay until a test drains them.
    std::shared_ptr<TBufferedLogger> logger = std::make_shared<TBufferedLogger>();
    std::unique_ptr<test::TServerFolders> folders;
    std::shared_ptr<IIO> io;
    std::shared_ptr<IStaticData> store;
    std::shared_ptr<IListHandler> lh;
    std::unique_ptr<TJsonHandler> handler;
};

// The two containers matter to the tests that expect one line per stored container. P1 comes
// without orientations, so any that show up later were brought by a job.
constexpr const char* kMaster = R"({"vexlo":{
  "containers":{"container":[{"containerid":"C1","depth":100,"width":50,"height":50},
                             {"containerid":"C2","depth":200,"width":50,"height":50}]},
  "products":{"product":[{"productid":"P1","length":10}]}}})";

TEST_F(JsonHandlerTest, AJobsMasterDataFollowsThePrecedenceRuleAndItsOrientationsAreAddedAlways) {
    const std::string job = R"({"vexlo":{"loads":{"load":[{"loadid":"L1"}]},
        "products":{"product":[{"productid":"P1","length":99,"orientations":12}]}}})";
    // The rule is a setting, so each pass needs a new handler. The stored length is 10 and the job
    // says 99: with precedence 0 the job sees 99, with precedence 1 it still sees 10.
    for (const bool precedence : {false, true}) {
        SCOPED_TRACE(precedence);
        NewHandler(std::string("StaticDataHasPrecedence=") + (precedence ? "1" : "0"));
        handler->ParseStaticData(*testing_json::Doc(kMaster), false);
        ASSERT_EQ(StoredLength("P1"), 10);
        bool ok = false;
        const auto vd = Parse(job, &ok);
        EXPECT_TRUE(ok);
        TRecordRef<TXMLProduct> p;
        ASSERT_TRUE(vd->lh->extractPackage("P1", p));
        EXPECT_EQ(p->length, precedence ? 10 : 99);
        // The count is the same in both passes: even where the stored product wins and the length
        // 99 is turned down, the job's orientations are taken.
        EXPECT_EQ(vd->lh->CountOrientations("P1"), 6);
        // The job's own stay in the job's view.
        EXPECT_EQ(StoredLength("P1"), 10);
        EXPECT_EQ(lh->CountOrientations("P1"), 0);
        // A master-data document always replaces.
        handler->ParseStaticData(*testing_json::Doc(kMaster), false);
        EXPECT_EQ(StoredLength("P1"), 10);
    }
}

TEST_F(JsonHandlerTest, JobSectionsGoIntoTheJobState) {
    handler->ParseStaticData(*testing_json::Doc(kMaster), false);
    const std::string job = R"({"vexlo":{"loads":{"load":[{"loadid":"L1"},{"loadid":"L2"}]},
        "containerstoload":{"containertoload":[{"containerid":"C1"}]},
        "productstoload":{"producttoload":[{"productid":"P1","quantity":4,"autoid":1}]},
        "fixedboxes":{"fixedbox":[{"productid":"P1","containerseqno":1,"lcoord":1,"index":5},
                                  {"productid":"P1","containerseqno":1,"lcoord":1,"index":6},
                                  {"productid":"P1","containerseqno":1,"lcoord":2,"index":7}]},
        "zones":{"zone":[{"containerid":"C1","sequence":1,"depth":50}]}}})";
    struct TCase {
        const char* features;
        size_t containerLines;
    };
    // Without a feature code the single containertoload line of the document counts. With "023"
    // the lines are made from the stored containers C1 and C2, hence two.
    for (const TCase& c : {TCase{"", 1}, TCase{"023", 2}}) {
        SCOPED_TRACE(c.features);
        // The code is changed on the live store, so the master data parsed above stays and no new
        // handler is needed.
        store->SetFeatureCode(c.features);
        bool ok = false;
        const auto vd = Parse(job, &ok);
        ASSERT_TRUE(ok);
        // The document lists L1 and L2; the first load becomes the solution, and the default stage
        // and container lines carry its id.
        EXPECT_EQ(vd->Solution->loadid, "L1");
        // Without stages: stage 1 of the load.
        ASSERT_EQ(vd->StageList.size(), 1u);
        EXPECT_EQ(vd->StageList[0]->loadid, "L1");
        EXPECT_EQ(vd->StageList[0]->stage, 1);
        ASSERT_EQ(vd->containersToLoadList.size(), c.containerLines);
        if (c.containerLines == 2) {
            // One line per stored container, the document's lines not read.
            EXPECT_EQ(vd->containersToLoadList[0]->containernum, 99999);
            EXPECT_EQ(vd->containersToLoadList[1]->loadid, "L1");
        }
        ASSERT_EQ(vd->productsToLoadList.size(), 1u);
        EXPECT_EQ(vd->productsToLoadList[0]->quantity, 4);
        // Two boxes share one key: the later one stays.
        ASSERT_EQ(vd->fixedBoxList.size(), 2u);
        // Boxes 5 and 6 differ only in their index, while box 7 has another lcoord. If 6 replaces
        // 5, the indexes left are 6 and 7 and the minimum is 6; had the first one stayed, it would
        // be 5. The start value 99 lies above all three.
        int32_t minIndex = 99;
        for (const auto& [key, box] : vd->fixedBoxList) minIndex = std::min(minIndex, box->index);
        EXPECT_EQ(minIndex, 6);
        EXPECT_EQ(vd->lh->CountZones("C1"), 1);
        EXPECT_EQ(lh->CountZones("C1"), 0);
    }
}

// A JSON job that defines a container drops the zones, lost spaces and drawing boxes the master
// data gave that container id; zones a job gives replace the stored ones. No job's parts reach the
// store or the next job.
TEST_F(JsonHandlerTest, AJobsContainerCarriesOnlyWhatTheJobGives) {
    // The store begins with one lost space and no zones or drawings for C1. Those are the counts
    // 0, 1 and 0 that lh must still show after each job.
    handler->ParseStaticData(*testing_json::Doc(R"({"vexlo":{
        "containers":{"container":[{"containerid":"C1","depth":100,"width":50,"height":50}]},
        "lostspaces":{"lostspace":[{"containerid":"C1","length":5,"width":5,"height":5}]}}})"),
                             false);
    const std::string withParts = R"({"vexlo":{"loads":{"load":[{"loadid":"L1"}]},
        "containers":{"container":[{"containerid":"C1","depth":100,"width":50,"height":50}]},
        "lostspaces":{"lostspace":[{"containerid":"C1","length":5,"width":5,"height":5},
                                   {"containerid":"C1","length":6,"width":5,"height":5}]},
        "zones":{"zone":[{"containerid":"C1","sequence":1},{"containerid":"C1","sequence":2}]},
        "cdrawboxes":{"cdrawbox":[{"containerid":"C1","length":3}]}}})";
    // This job doesn't define C1, so it still sees the lost space from the master data next to its
    // own zone.
    const std::string zoneOnly = R"({"vexlo":{"loads":{"load":[{"loadid":"L1"}]},
        "zones":{"zone":[{"containerid":"C1","sequence":7}]}}})";
    const std::string bare = R"({"vexlo":{"loads":{"load":[{"loadid":"L1"}]},
        "containers":{"container":[{"containerid":"C1","depth":100,"width":50,"height":50}]}}})";
    struct TRow {
        const std::string* job;
        int32_t zones, lost, drawings;
    };
    // The order is part of the test. withParts gives 2 lost spaces and not 3, as the stored one is
    // dropped; bare, coming after two jobs with zones, must see none. withParts runs again at the
    // end, where counts above the first ones would mean that something had piled up.
    for (const TRow& row : {TRow{&withParts, 2, 2, 1}, TRow{&zoneOnly, 1, 1, 0}, TRow{&bare, 0, 0, 0},
                            TRow{&withParts, 2, 2, 1}}) {
        bool ok = false;
        const auto vd = Parse(*row.job, &ok);
        // gtest evaluates the streamed Errors() only when the check fails, so a passing check
        // leaves the log queue untouched.
        ASSERT_TRUE(ok) << Errors();
        EXPECT_EQ(vd->lh->CountZones("C1"), row.zones);
        EXPECT_EQ(vd->lh->CountLostSpaces("C1"), row.lost);
        EXPECT_EQ(vd->lh->CountCDraws("C1"), row.drawings);
        EXPECT_EQ(lh->CountZones("C1"), 0);
        EXPECT_EQ(lh->CountLostSpaces("C1"), 1);
        EXPECT_EQ(lh->CountCDraws("C1"), 0);
    }
}

TEST_F(JsonHandlerTest, TextThatIsNoJobIsRefusedAndARootArrayIsRead) {
    // The four ways to be refused: text that isn't JSON, no loads section, an empty load array,
    // and loads given as an array where an object is needed.
    for (const char* text : {"not json", "{\"vexlo\":{}}", "{\"vexlo\":{\"loads\":{\"load\":[]}}}",
                             "{\"vexlo\":{\"loads\":[]}}"}) {
        SCOPED_TRACE(text);
        // Starts as true so that the false expected below must come from the parse. In the same
        // way a null Solution shows that no load was made.
        bool ok = true;
        const auto vd = Parse(text, &ok);
        EXPECT_FALSE(ok);
        EXPECT_EQ(vd->Solution, nullptr);
    }
    // The job readers take the first element of a root array; so do the zone and drawing readers.
    bool ok = false;
    const auto vd = Parse(R"([{"vexlo":{"loads":{"load":[{"loadid":"A1"}]},
        "zones":{"zone":[{"containerid":"C1","sequence":1}]}}}])", &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(vd->lh->CountZones("C1"), 1);
}

TEST_F(JsonHandlerTest, ALocusOrderJobBecomesAOneStageJobWithTemporaryProducts) {
    handler->ParseStaticData(*testing_json::Doc(kMaster), false);
    auto vd = std::make_unique<TVolatileData>(logger, lh, store);
    ASSERT_TRUE(handler->ParseVolatileDataLocus(R"({"OrderJob":{"JobId":"J9","JobTasks":{"OrderJobTask":[
        {"ItemNo":"A","custom10":"EA","TaskQty":3,"custom3":2,"custom4":"M","ItemDesc":"first",
         "ItemLength":4,"ItemWidth":5,"ItemHeight":6,"ItemWeight":7,"StackHeight":8},
        {"ItemNo":"B","TaskQty":5},{"ItemNo":"N","TaskQty":-3}]}}})",
                                                *vd));
    EXPECT_EQ(vd->Solution->loadid, "J9");
    ASSERT_EQ(vd->StageList.size(), 1u);
    // The order job names no containers, so the lines come from the store: kMaster holds C1 and
    // C2.
    ASSERT_EQ(vd->containersToLoadList.size(), 2u);  // one per stored container
    EXPECT_EQ(vd->containersToLoadList[1]->containerid, "C2");
    ASSERT_EQ(vd->productsToLoadList.size(), 3u);
    // A task of -3 units is refused: it never lowers a total, and is listed with its reason.
    const TXMLPtL& negative = *vd->productsToLoadList[2];
    EXPECT_TRUE(negative.refused);
    EXPECT_EQ(negative.quantity, 0);
    EXPECT_EQ(negative.savedquantity, 0);
    EXPECT_EQ(negative.diagnostics, "bad_TaskQty ");
    bool warned = false;
    // The message counts tasks from one, while autoid counts from zero: the third task is #3, yet
    // the second has autoid 1. The loop runs the queue dry and compares the whole text, so
    // rewording the message means changing it here too.
    while (auto m = logger->Dequeue())
        warned = warned || (m->level == LL_WARNING &&
                            m->msg == "Locus task #3 (productid \"N-UOM-\") refused: \"TaskQty\" is -3, not a whole "
                                      "number of zero or more");
    EXPECT_TRUE(warned);
    const TXMLPtL& first = *vd->productsToLoadList[0];
    // The product id is ItemNo, "-UOM-" and custom10. Task B has no custom10, so its id ends right
    // after the dash as "B-UOM-".
    EXPECT_EQ(first.productid, "A-UOM-EA");
    // autoid is the place of the task in the order job, from zero. custom3 of the task becomes the
    // batch.
    EXPECT_EQ(first.autoid, 0);
    EXPECT_EQ(first.batch, 2);
    EXPECT_EQ(first.descr, "first");
    EXPECT_EQ(first.quantity, 3);
    EXPECT_EQ(vd->productsToLoadList[1]->productid, "B-UOM-");
    EXPECT_EQ(vd->productsToLoadList[1]->autoid, 1);
    TRecordRef<TXMLProduct> p;
    EXPECT_FALSE(lh->PackageExists("A-UOM-EA"));  // the job's own, never the store's
    ASSERT_TRUE(vd->lh->extractPackage("A-UOM-EA", p));
    EXPECT_TRUE(p->deletewithload);
    // custom4 feeds both codes of the temporary product.
    EXPECT_EQ(p->cntnrmatchingcode, "M");
    EXPECT_EQ(p->combinecode, "M");
    EXPECT_EQ(p->length, 4);
    EXPECT_EQ(p->weight, 7);
    EXPECT_EQ(p->stackheight, 8);
    // The order job is kept with the state because the Locus answer is written from it later.
    ASSERT_NE(vd->orderJob, nullptr);
    // No order job: false.
    EXPECT_FALSE(handler->ParseVolatileDataLocus(R"({"x":1})", *vd));
    EXPECT_FALSE(handler->ParseVolatileDataLocus("nope", *vd));
}

TEST_F(JsonHandlerTest, BlocksLowerTheirLinesByUnitsTimesFrequency) {
    struct TCase {
        double block;
        int32_t expected;
    };
    // Units are rounded up per block before they are multiplied by the container's frequency of 2:
    // 2.3 becomes 3, times 2 is 6, leaving 4 of 10; rounding the product 4.6 would take only 5. A
    // block of 2.0 takes 4. A block of 9.0 would take 18, and the line stops at 0 instead of going
    // negative.
    for (const TCase c : {TCase{2.3, 10 - 6}, TCase{2.0, 10 - 4}, TCase{9.0, 0}}) {
        SCOPED_TRACE(c.block);
        // Each case needs a new state, because building the answer lowers the quantities of the
        // lines in place.
        TVolatileData vd(logger, lh, store);
        vd.Solution = std::make_unique<TXMLLoad>();
        for (int32_t autoid : {1, 2}) {
            auto line = std::make_unique<TXMLPtL>();
            line->productid = "P1";
            line->autoid = autoid;
            line->quantity = 10;
            vd.productsToLoadList.push_back(std::move(line));
        }
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->seqno = 1;
        lc->frequency = 2;
        vd.loadedContainersList.push_back(std::move(lc));
        // Only the first block matches a line. The second has the right product with an autoid of
        // no line, the third a known autoid with another product, so both productid and autoid
        // must agree.
        for (const auto& [product, autoid] : {std::pair<const char*, int32_t>{"P1", 1}, {"P1", 7}, {"P9", 1}}) {
            auto b = std::make_unique<TXMLBlock>();
            b->productid = product;
            // The autoid ties the block to its line, and containerseqno to the container whose
            // frequency multiplies it.
            b->autoid = autoid;
            b->containerseqno = 1;
            b->quantity = c.block;
            vd.loadedPackagesList.push_back(std::move(b));
        }
        TJob job(CALLER_TCP, JIF_LONG);
        const std::string text = handler->BuildCaseIntoJsonString(job, 0, vd, 1, "");
        EXPECT_EQ(vd.productsToLoadList[0]->quantity, c.expected);
        // Blocks of no line lower nothing: never the last line instead.
        EXPECT_EQ(vd.productsToLoadList[1]->quantity, 10);
        EXPECT_NE(testing_json::Doc(text), nullptr);
    }
}

TEST_F(JsonHandlerTest, LocusModeAnswersOneOrderJobPerLoadedContainer) {
    NewHandler("OutputFormat=locus");
    TVolatileData vd(logger, lh, store);
    // Each block is given as container, task index and units; here every one of the three
    // containers gets a single block.
    FillLocusState(vd, *lh, {{"A", "EA", "M"}, {"B", "CS", "M"}},
                   {{1, 0, 2.0}, {2, 1, 3.0}, {3, 0, 1.0}}, 3);
    TJob job(CALLER_TCP, JIF_LONG);
    const std::string text = handler->BuildCaseIntoJsonString(job, 0, vd, 1, "");
    size_t parts = 0;
    // Stepping one past the start of a match keeps find from returning the same place forever. The
    // separator also follows the last document, so the number of separators equals the number of
    // order jobs.
    for (size_t at = 0; (at = text.find(kLocusOrderJobSeparator, at)) != std::string::npos; at += 1) ++parts;
    EXPECT_EQ(parts, 3u);
    EXPECT_TRUE(text.ends_with(kLocusOrderJobSeparator));
    // The answer as a whole is no single JSON document; a reader has to cut it at the separators
    // first, as done here.
    const std::string first = text.substr(0, text.find(kLocusOrderJobSeparator));
    EXPECT_NE(testing_json::Doc(first), nullptr);
}

TEST_F(JsonHandlerTest, BrennProductFilesNeverGoThroughTheDocumentReaders) {
    // Settings in the file would be stored by the document readers.
    const std::string text = R"({"vexlo":{"settings":{"setting":[{"settingsid":"S9"}]},
        "products":{"product":[{"productid":"M1","prdtype":"T1","category":"T1","length":12,"width":10,
          "height":8,"weight":2,"palleteq_types":[{"palletmaterial":"75000039","casesperlayer":4,
          "layersperpallet":2,"fullpalletcases":8}]},
         {"productid":"M2","prdtype":"T1","category":"T1","length":12,"width":10,"height":12,"weight":2,
          "palleteq_types":[]}]}}})";
    for (const char* features : {"", "Brenn BrennMasterId"}) {
        SCOPED_TRACE(features);
        // The same file is read in both passes and only the feature codes differ. Neither pass may
        // store S9, and configurations appear only when the codes are set.
        NewHandler({}, features);
        const std::string file = folders->Write("BrennProducts.json", text);
        handler->GetStaticJsonFromFile(file);
        TRecordRef<TXMLSettings> s;
        // The id is compared as well, so a record returned for some other settings doesn't count
        // as S9 having been stored.
        EXPECT_FALSE(lh->extractContainerSettings("S9", s) && s && s->settingsid == "S9");
        const bool brenn = std::string(features).size() > 0;
        EXPECT_EQ(lh->CountConfigs("T1"), brenn ? 3 : 0) << Errors();
        if (!brenn) continue;
        // The type gets its product (a copy of one of its category), the products their master id.
        TRecordRef<TXMLProduct> p;
        // T1 is the category of M1 and M2 and no product in the file, so a product with that id
        // can only have been made while reading.
        ASSERT_TRUE(lh->extractPackage("T1", p));
        EXPECT_TRUE(p->useconfigs);
        ASSERT_TRUE(lh->extractPackage("M1", p));
        EXPECT_EQ(p->masterid, "T1");
        EXPECT_TRUE(p->useconfigs);
        // The unit configuration of both products, heights averaged.
        TRecordRef<TXMLConfig> unit;
        ASSERT_TRUE(lh->extractConfig("T1", 1, unit));
        // M1 is 8 high and M2 is 12, so the average is 10. M2 counts although its palleteq_types
        // is empty.
        EXPECT_DOUBLE_EQ(unit->height, 10.0);
    }
}

TEST_F(JsonHandlerTest, MasterDataFilesLoadZonesDrawingsAndBrennCustomers) {
    NewHandler({}, "Brenn");
    const std::string master = folders->Write("master.json", R"({"vexlo":{
        "containers":{"container":[{"containerid":"C1","depth":100,"width":50,"height":50}]},
        "zones":{"zone":[{"containerid":"C1","sequence":999},{"containerid":"C1","sequence":999}]},
        "cdrawboxes":{"cdrawbox":[{"containerid":"C1","length":3}]}}})");
    handler->GetStaticJsonFromFile(master);
    // Both zones have the same container and the same sequence, and both are kept: equal sequences
    // do not replace each other.
    EXPECT_EQ(lh->CountZones("C1"), 2);
    EXPECT_EQ(lh->CountCDraws("C1"), 1);
    const std::string customers = folders->Write("BrennCustomers.json", R"({"vexlo":{"brenncustomers":{
        "brenncustomer":[{"customernumber":"K1","customername":"Shop"}]}}})");
    handler->GetStaticJsonFromFile(customers);
    TRecordRef<TXMLBrennCustomer> k;
    ASSERT_TRUE(lh->GetBrennCustomer("K1", k)) << Errors();
    EXPECT_EQ(k->customername, "Shop");
    // A missing file does nothing; a broken one is logged.
    handler->GetStaticJsonFromFile(folders->Path("none.json"));
    const std::string broken = folders->Write("broken.json", "{\"vexlo\":");
    // Clears what earlier steps logged, so that the count below covers the broken file alone.
    while (logger->Dequeue()) {
    }
    handler->GetStaticJsonFromFile(broken);
    int errors = 0;
    while (auto m = logger->Dequeue())
        if (m->level == LL_ERROR) ++errors;
    EXPECT_EQ(errors, 1);
    // The file's lines are joined before it is read; the log names the place as the file stands.
    const std::string lines = "{\"vexlo\": {\r\n  \"containers\": {\"container\": [\n    {\"containerid\": \"C2\",,}]}}}\n";
    std::string error;
    ASSERT_FALSE(TJsonDocument::Parse(lines, &error));
    const std::size_t at = error.find("line ");
    ASSERT_NE(at, std::string::npos) << error;
    // Cuts from "line " up to the next colon; the log must show the same place followed by a
    // colon.
    const std::string place = error.substr(at, error.find(':', at) - at);  // "line 3, column 24"
    handler->GetStaticJsonFromFile(folders->Write("lines.json", lines));
    std::string logged;
    while (auto m = logger->Dequeue())
        if (m->level == LL_ERROR) logged += m->msg + "\n";
    EXPECT_NE(logged.find(place + ":"), std::string::npos) << place << "\n" << logged;
}

}  // namespace
}  // namespace trv
