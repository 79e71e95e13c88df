// The JSON result document: a golden text for a hand-built stage, its variants by feature code,
// the mended faults, and a result read back as a job.
#include <gtest/gtest.h>

#include <cmath>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <limits>
#include <memory>
#include <string>

#include "formats/json_parser.hpp"
#include "json_test_util.hpp"

namespace trv {
namespace {

using testing_json::DataPath;
using testing_json::Doc;
using testing_json::ReadFile;

// Resumes one character after each hit, so overlapping matches count as well.
int Count(const std::string& text, std::string_view what) {
    int n = 0;
    for (size_t p = text.find(what); p != std::string::npos; p = text.find(what, p + 1)) ++n;
    return n;
}

// Holds one small load that each test changes before encoding: 12 units of P1 ordered, 10 placed
// in a truck as blocks of 6 and 4, and 2 left over. The lists belong to the fixture and Encode
// passes them all to the parser, while products and containers are looked up in the master data
// held by lh.
class JsonWriterTest : public testing_json::JsonParserTest {
protected:
    void SetUp() override {
        JsonParserTest::SetUp();
        // The image server's address comes from the settings.
        ini = std::filesystem::temp_directory_path() / ("trv_json_writer_" + std::to_string(::getpid()) + ".ini");
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before the parser is given its path.
        std::ofstream(ini) << "[Graphics]\nImageBaseURL=http://img.example/mirtalimages/\n";
        parser = std::make_unique<TJsonParser>(lh, store, std::make_shared<TIO>(ini.string()));
        auto truck = std::make_unique<TXMLContainer>();
        truck->containerid = "TRUCK";
        truck->containertype = "Truck";
        truck->typeindex = 3;
        truck->depth = 1200;
        truck->width = 240;
        truck->height = 260;
        // 74,880,000. Less the loadedvolume of 960,000 this gives the first unplannedcube of the
        // variant "zoltup and quandrell", 73,920,000. The second, 17,280,000, equals 1200 * 240 *
        // 60, where 60 is the truck's height of 260 less the overallheight of 200.
        truck->volume = 1200 * 240 * 260;
        truck->outsideextraheight = 15;
        lh->addContainer(std::move(truck));
        auto product = std::make_unique<TXMLProduct>();
        product->productid = "P1";
        product->length = 120;
        product->width = 80;
        product->height = 100;
        product->weight = 12.5;
        lh->addProduct(std::move(product));

        // Variants runs SetUp again on the same object, so the load and the lists must be emptied
        // first or each round would add to the last.
        load = TXMLLoad();
        stages.clear();
        ctls.clear();
        ptls.clear();
        lcs.clear();
        blocks.clear();
        drops.clear();
        load.loadid = "L1";
        load.date = "2030-01-02";
        load.shipdate = "2030-01-03";
        load.notes = "";
        load.customerid = "CU";
        auto stage = std::make_unique<TXMLStage>();
        stage->loadid = "L1";
        stage->stage = 1;
        stage->totalunits = 12;
        stage->loadedunits = 10;
        stage->totalvolume = 11.5;
        stage->groupsplitting = "alwaysallowed";
        stages.push_back(std::move(stage));
        auto ctl = std::make_unique<TXMLCtL>();
        ctl->loadid = "L1";
        ctl->stage = 1;
        ctl->containerid = "TRUCK";
        ctl->containernum = 2;
        ctls.push_back(std::move(ctl));
        auto line = std::make_unique<TXMLPtL>();
        line->loadid = "L1";
        line->stage = 1;
        line->autoid = 1;
        line->productid = "P1";
        // The line's quantity is what is still open, and this is what makes the line appear among
        // the unloaded products.
        line->quantity = 2;  // left over after the units placed
        line->savedquantity = 12;
        line->originalqty = 12;
        line->ponumber = "PO";
        ptls.push_back(std::move(line));
        lcs.push_back(Loaded(1, "TRUCK"));
        blocks.push_back(Block(1, 1, 0, 6));
        // Stands at height 100, on top of the first block, so only the first counts as a floor
        // block.
        blocks.push_back(Block(1, 2, 100, 4));
        auto drop = std::make_unique<TXMLDrop>();
        drop->loadid = "L1";
        drop->productid = "P1";
        drop->length = 120;
        drop->width = 80;
        drop->height = 100;
        drop->depthcoord = 240;
        drop->score = 0.25;
        drops.push_back(std::move(drop));
    }

    void TearDown() override {
        // The parser goes before the settings file it was given. The removal takes an error code,
        // so a file that is already gone does not throw.
        parser.reset();
        std::error_code ec;
        std::filesystem::remove(ini, ec);
        JsonParserTest::TearDown();
    }

    // Static, like Block below, because the setup functions of Variants are lambdas without
    // captures and have no fixture of their own to call it on.
    static std::unique_ptr<TXMLLoadedContainer> Loaded(int32_t seqno, const std::string& id) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->loadid = "L1";
        lc->stage = 1;
        lc->seqno = seqno;
        lc->frequency = 1;
        lc->containerid = id;
        lc->numunits = 10;
        lc->numblocks = 2;
        lc->numproducts = 1;
        lc->loadedvolume = 960000;
        lc->loadedweight = 125;
        // Has no finite decimal form, so the golden text also fixes how the writer rounds to four
        // places.
        lc->volumeutilization = 100.0 / 3;
        lc->overalllength = 240;
        lc->overallwidth = 80;
        lc->overallheight = 200;
        lc->warningcode = "0";
        return lc;
    }
    static std::unique_ptr<TXMLBlock> Block(int32_t seqno, int32_t number, double heightcoord, double quantity) {
        auto b = std::make_unique<TXMLBlock>();
        b->loadid = "L1";
        b->stage = 1;
        b->containerseqno = seqno;
        b->block = number;
        b->autoid = 1;
        b->productid = "P1";
        b->orientationindex = 1;
        b->rotation = 0;
        b->numdeep = 1;
        b->numwide = 1;
        b->numhigh = static_cast<int32_t>(quantity);
        b->quantity = quantity;
        b->length = 120;
        b->width = 80;
        b->height = 100;
        b->unitlength = 120;
        b->unitwidth = 80;
        b->unitheight = 100;
        b->heightcoord = heightcoord;
        // The two blocks of the fixture weigh 75 and 50, together the 125 that Loaded states as
        // loadedweight.
        b->weight = 12.5 * quantity;
        return b;
    }

    // The defaults echo nothing of the job. A whatToEcho of 1 writes the containers and products
    // to load again from the lists, and 2 copies sections from the payload text.
    std::string Encode(int32_t whatToEcho = 0, std::string_view payload = {}, std::string_view jobId = "JOB-1") {
        return parser->EncodeOptimizedLoad(jobId, payload, whatToEcho, &load, stages, ctls, ptls, lcs, blocks, drops);
    }

public:
    // Public because the setup functions of Variants reach these through a plain JsonWriterTest
    // reference, which the class derived by TEST_F could not do with protected members.
    std::filesystem::path ini;
    TXMLLoad load;
    TJsonList<TXMLStage> stages;
    TJsonList<TXMLCtL> ctls;
    TJsonList<TXMLPtL> ptls;
    TJsonList<TXMLLoadedContainer> lcs;
    TJsonList<TXMLBlock> blocks;
    TJsonList<TXMLDrop> drops;
};

TEST_F(JsonWriterTest, GoldenDocument) {
    const std::string text = Encode();
    const std::string goldenPath = DataPath("json_result.json");
    // With the variable set, the file is rewritten just before it is read, so the comparison below
    // then passes whatever the text is. The binary mode keeps line ends as written.
    if (std::getenv("TRV_UPDATE_GOLDEN") != nullptr) std::ofstream(goldenPath, std::ios::binary) << text;
    EXPECT_EQ(text, ReadFile(goldenPath));
    EXPECT_NE(TJsonDocument::Parse(text), nullptr);
}

TEST_F(JsonWriterTest, Variants) {
    struct Case {
        const char* name;
        const char* features;
        // A plain function pointer, so only lambdas without captures fit; whatever they change
        // must be reached through the argument.
        void (*setup)(JsonWriterTest&);
        int whatToEcho;
        const char* payload;
        const char* jobId;
        // Fragments that must occur in the text. Many include the punctuation around a member, so
        // they also fix where a section stands and how it is closed.
        std::vector<std::string> present;
        std::vector<std::string> absent;
    };
    const auto none = [](JsonWriterTest&) {};
    // In the echo cases a plain array is wrapped in its singular member, so "settings" becomes
    // {"setting":[...]}, while numbers keep their spelling: 7.10 stays 7.10. A section that is not
    // usable, such as "settings":5, is left out and the ones after it are still copied. A
    // container unknown to the master data loses the members derived from its size.
    const Case cases[] = {
        {"no drops", "", [](JsonWriterTest& t) { t.drops.clear(); }, 0, "", "J",
         {"\"blocks\": { \"block\": [ {"}, {"\"drops\""}},
        {"embedded blocks", "EmbeddedBlocks",
         [](JsonWriterTest& t) {
             // With a second container it shows that blocks are written inside the container they
             // belong to, and that no common list follows at the end.
             t.lcs.push_back(Loaded(2, "TRUCK"));
             t.blocks.push_back(Block(2, 1, 0, 1));
         },
         0, "", "J", {",\"blocks\": { \"block\": [ {\"loadid\": \"L1\",\"autoid\": 1,\"block\": 1,\"configindex\": -1,\"containerseqno\": 2"},
         {"] } ,\"blocks\""}},
        {"gravimor", "Gravimor",
         [](JsonWriterTest& t) {
             // Under this feature code only the first container and its blocks are written,
             // booleans become -1 and 0, and the unloaded products are left out although 2 units
             // are open.
             t.lcs.push_back(Loaded(2, "TRUCK"));
             t.blocks.push_back(Block(2, 1, 0, 1));
         },
         0, "", "J", {"\"locked\": 0", "\"fixed\": -1", "\"loadfullstacksonly\": 0"},
         {"\"seqno\": 2", "\"containerseqno\": 2", "unloadedproducts", "true", "false"}},
        {"echo of a plain settings array", "", none, 2,
         R"({"vexlo":{"settings":[{"settingsid":"S","x":7.10}],"containers":{"container":[{"containerid":"C"}]}}})", "J",
         {"] } ,\"settings\":{\"setting\":[{\"settingsid\":\"S\",\"x\":7.10}]},\"containers\":{\"container\":[{\"containerid\":\"C\"}]},\"loadedcontainers\": "},
         {"\"products\":{"}},
        {"echo of a damaged input", "", none, 2, R"({"vexlo":{"settings":5,"products":[{"productid":"P"}]}})", "J",
         {"] } ,\"products\":{\"product\":[{\"productid\":\"P\"}]},\"loadedcontainers\""}, {"\"settings\":{"}},
        {"lines re-encoded", "", none, 1, "", "J",
         {"] } ,\"containerstoload\": { \"containertoload\": [ {\"loadid\": \"L1\",\"accessorybox\": \"\"",
          "\"savedquantity\": 12,\"stage\": 1,\"totitems\": 0,\"totvolume\": 0.0000,\"totweight\": 0.0000 } ] },\"loadedcontainers\""},
         {}},
        {"zoltup and quandrell", "ZOLTUP Quandrell", none, 0, "", "J",
         {"\"unplannedcube\": 73920000.0000,\"unplannedcube\": 17280000.0000,\"loadeditems\""}, {}},
        {"images", "Mirtal",
         [](JsonWriterTest& t) {
             // Only the first container gets L7, while the load itself stays L1. The file names
             // start with 77_L7, so they use the job id up to its first hyphen and the load id of
             // the first container. The pictures are numbered 001 and 002, one for each container.
             t.lcs.front()->loadid = "L7";
             t.lcs.push_back(Loaded(2, "TRUCK"));
         },
         0, "", "77-5-A",
         {",\"images\":{\"dd\": \"http://img.example/mirtalimages/77_L7-DD1.pdf\","
          "\"lp\": \"http://img.example/mirtalimages/77_L7-LP.pdf\",\"lcs\":["
          "{ \"lc\":\"http://img.example/mirtalimages/77_L7_default_001.jpg\"},"
          "{ \"lc\":\"http://img.example/mirtalimages/77_L7_default_002.jpg\"}] } } }"},
         {}},
        {"block quantities to even", "",
         [](JsonWriterTest& t) {
             // Halves go to the even neighbour: 2.5 becomes 2 and 3.5 becomes 4. Rounding halves
             // upward would turn 2.5 into 3.
             t.blocks[0]->quantity = 2.5;
             t.blocks[1]->quantity = 3.5;
         },
         0, "", "J", {"\"quantity\": 2.0000", "\"quantity\": 4.0000"}, {"\"quantity\": 2.5000", "\"quantity\": 3.5000"}},
        {"loading metres of the floor blocks", "",
         [](JsonWriterTest& t) {
             // The two blocks at height 0 cover 120 * 80 + 120 * 100 = 21,600; divided by the
             // truck's width of 240 that is 90, or 0.9 metres. The third block, at 0.0001, is not
             // on the floor; counting it would give 1.3. The length share is 240 of 1200, 20
             // percent.
             t.blocks[1]->heightcoord = 0;
             t.blocks[1]->width = 100;
             t.blocks.push_back(Block(1, 3, 0.0001, 1));
         },
         0, "", "J", {"\"loadingmeters\": 0.9000,\"lengthutilization\": 20.0000,\"containerlength\": 1200.0000"}, {}},
        // A line of a product the master data does not know is listed without the product's
        // members, a refused line with its reason.
        {"open lines 0, 3 unknown, 2 and one refused", "",
         [](JsonWriterTest& t) {
             // Zeroed before the copies are made, so this line drops out of the list and the
             // refused copy also has quantity 0: it is listed for its refusal alone. The others
             // follow in list order, and the line with no diagnostics set here is expected to show
             // "OFF".
             t.ptls.front()->quantity = 0;
             auto unknown = std::make_unique<TXMLPtL>(*t.ptls.front());
             unknown->productid = "NOPE";
             unknown->quantity = 3;
             t.ptls.push_back(std::move(unknown));
             auto open = std::make_unique<TXMLPtL>(*t.ptls.front());
             open->quantity = 2;
             open->autoid = 9;
             open->diagnostics = "d";
             t.ptls.push_back(std::move(open));
             auto refused = std::make_unique<TXMLPtL>(*t.ptls.front());
             refused->autoid = 11;
             refused->Refuse("quantity");
             t.ptls.push_back(std::move(refused));
         },
         0, "", "J",
         {"\"unloadedproducts\": { \"unloadedproduct\": [ "
          "{\"loadid\": \"L1\",\"autoid\": 1,\"quantity\": 3,\"productid\": \"NOPE\",\"ponumber\": \"PO\",\"diagnostics\": \"OFF\"},"
          "{\"loadid\": \"L1\",\"autoid\": 9,\"quantity\": 2,\"productid\": \"P1\",\"ponumber\": \"PO\",\"length\": 120.0000,\"width\": 80.0000,\"height\": 100.0000,\"weight\": 12.5000,\"passthroughonly\": false,\"diagnostics\": \"d\"},"
          "{\"loadid\": \"L1\",\"autoid\": 11,\"quantity\": 0,\"productid\": \"P1\",\"ponumber\": \"PO\",\"length\": 120.0000,\"width\": 80.0000,\"height\": 100.0000,\"weight\": 12.5000,\"passthroughonly\": false,\"diagnostics\": \"bad_quantity \"} ] } } }"},
         {}},
        {"unknown container", "", [](JsonWriterTest& t) { t.lcs.front()->containerid = "GONE"; }, 0, "", "J",
         {"\"lengthgravitycentreperc\": 0.0000,\"loadeditems\": 0"}, {"containerlength", "loadingmeters", "skidheight"}},
        {"escaping", "",
         [](JsonWriterTest& t) {
             t.load.loadid = "a\"b\\c";
             t.load.notes = "line\nnext\x01";
         },
         0, "", "J", {"\"loadid\": \"a\\\"b\\\\c\"", "\"notes\": \"line\\u000anext\\u0001\""}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case starts from a fresh fixture, because the setups change the lists in place. The
        // feature code comes after SetUp and before the encode, and gtest's own TearDown then
        // closes the last round.
        TearDown();
        SetUp();
        store->SetFeatureCode(c.features);
        c.setup(*this);
        const std::string text = Encode(c.whatToEcho, c.payload, c.jobId);
        EXPECT_NE(TJsonDocument::Parse(text), nullptr) << text;
        for (const std::string& p : c.present) EXPECT_NE(text.find(p), std::string::npos) << p;
        for (const std::string& a : c.absent) EXPECT_EQ(text.find(a), std::string::npos) << a;
        // The fragments above only show that a text occurs or not; these cases also need the
        // number of times.
        const std::string_view name = c.name;
        if (name == "gravimor") {
            // The opening quote in the searched text keeps "containerseqno" from being counted.
            EXPECT_EQ(Count(text, "\"seqno\": "), 1);
        }
        if (name == "embedded blocks") {
            EXPECT_EQ(Count(text, "\"blocks\": "), 2);
        }
        if (name == "images") {
            EXPECT_EQ(Count(text, "77_L7_default_"), 2);
        }
    }
}

TEST_F(JsonWriterTest, MendedFaults) {
    // Without a load: a whole JSON document naming the error.
    const std::string error =
        parser->EncodeOptimizedLoad("J", "", 0, nullptr, stages, ctls, ptls, lcs, blocks, drops);
    // The text itself is fixed, not only its being JSON, so a caller can tell it from a result by
    // its "vexlo" member being a string.
    EXPECT_EQ(error, "{\"vexlo\":\"Error encountered during parsing of input\"}");
    EXPECT_NE(TJsonDocument::Parse(error), nullptr);
    // A master container 0 wide and 0 deep, and numbers that are not finite: 0.0000.
    auto flat = std::make_unique<TXMLContainer>();
    flat->containerid = "FLAT";
    flat->typeindex = 3;
    // The length share divides by the depth and the loading metres by the width, so a zero in
    // either would otherwise give a number that is not finite.
    flat->depth = 0;
    flat->width = 0;
    lh->addContainer(std::move(flat));
    lcs.front()->containerid = "FLAT";
    lcs.front()->loadedweight = std::numeric_limits<double>::quiet_NaN();
    load.uservalue1 = std::numeric_limits<double>::infinity();
    // Coordinates a float sum left just below zero: no "-0.0000", which readers take for a place.
    blocks[0]->widthcoord = -0.0;
    // Not zero, but it rounds to zero at four decimals, so the sign has to be judged on the
    // rounded value; testing the number against zero would miss it.
    blocks[1]->widthcoord = -0.00001;
    const std::string text = Encode();
    EXPECT_EQ(text.find("-0.0000"), std::string::npos) << text;
    EXPECT_NE(text.find("\"loadingmeters\": 0.0000,\"lengthutilization\": 0.0000"), std::string::npos) << text;
    EXPECT_NE(text.find("\"loadedweight\": 0.0000"), std::string::npos);
    EXPECT_NE(text.find("\"uservalue1\": 0.0000"), std::string::npos);
    // Searches the whole document, so a name or value in the fixture that contains these letters
    // would make the check fail too.
    EXPECT_EQ(text.find("inf"), std::string::npos);
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_NE(TJsonDocument::Parse(text), nullptr);
}

// A flexible crate that grew from 120 to 240 long is measured against the 240 it took, not the
// 120 the job gave (200 %); its given size is still stated.
TEST_F(JsonWriterTest, FlexibleCrateLengthShareIsOfTheLengthItTook) {
    auto crate = std::make_unique<TXMLContainer>();
    crate->containerid = "CRATE";
    crate->depth = 120;
    crate->width = 80;
    crate->height = 100;
    crate->flexiDims.flexibledims = true;
    // The crate must be marked flexible for its length to be allowed to differ from the given
    // depth of 120.
    crate->flexiDims.maxlength = 240;
    lh->addContainer(std::move(crate));
    lcs.front()->containerid = "CRATE";
    // Loaded sets overalllength to 240, so the share is 240 of 240, 100 percent.
    lcs.front()->maxlength = 240;
    const std::string text = Encode();
    EXPECT_NE(text.find("\"lengthutilization\": 100.0000,\"containerlength\": 120.0000"), std::string::npos) << text;
}

TEST_F(JsonWriterTest, MembersAndTypedLists) {
    EXPECT_EQ(TJsonParser::jstring("a", std::string_view("x\"y")), "\"a\": \"x\\\"y\"");
    // The type of the value picks the form: whole numbers are written plainly, doubles with four
    // decimals.
    EXPECT_EQ(TJsonParser::jstring("a", int32_t(-5)), "\"a\": -5");
    EXPECT_EQ(TJsonParser::jstring("a", -0.125), "\"a\": -0.1250");
    // The third argument chooses between the two forms of a boolean: -1 and 0 when true, the words
    // true and false when not.
    EXPECT_EQ(TJsonParser::jstring("a", true, true), "\"a\": -1");
    EXPECT_EQ(TJsonParser::jstring("a", false, true), "\"a\": 0");
    EXPECT_EQ(TJsonParser::jstring("a", true, false), "\"a\": true");
    store->SetFeatureCode("Gravimor");
    // A vector of values instead of a list of pointers. For the same line the two overloads write
    // different text: the list of pointers follows the feature code and writes 0, while the vector
    // writes false and ends with an extra space. For containers to load both give the same text.
    const std::vector<TXMLPtL> typed{*ptls.front()};
    const std::string plain = parser->EncodeProductsToLoad(ptls);
    const std::string typedText = parser->EncodeProductsToLoad(typed);
    EXPECT_NE(plain.find("\"frompreviousstage\": 0"), std::string::npos);
    EXPECT_NE(typedText.find("\"frompreviousstage\": false"), std::string::npos);
    EXPECT_TRUE(plain.ends_with(" } ] }"));
    EXPECT_TRUE(typedText.ends_with(" } ] } "));
    const std::vector<TXMLCtL> typedCtls{*ctls.front()};
    EXPECT_EQ(parser->EncodeContainersToLoad(typedCtls), parser->EncodeContainersToLoad(ctls));
    EXPECT_EQ(parser->EncodeImagePaths("J", {}), "");
}

TEST_F(JsonWriterTest, ResultReadsBackAsAJob) {
    lcs.push_back(Loaded(2, "TRUCK"));
    // The second container and its block show that blocks keep their containerseqno on the way
    // back; the changed flags and the pallet id below do the same for a boolean and a text.
    blocks.push_back(Block(2, 1, 0, 3));
    blocks[1]->fixed = false;
    blocks[0]->palletid = "PAL";
    lcs[1]->locked = true;
    // Echo mode 1 puts the containers and products to load into the result; the first two reads
    // below need those sections.
    const std::string text = Encode(1);
    const auto doc = Doc(text);
    std::string status;
    std::optional<TJsonList<TXMLCtL>> readCtls;
    std::optional<TJsonList<TXMLPtL>> readPtls;
    // Asserted, not just expected, because the optional lists are dereferenced further down.
    ASSERT_TRUE(parser->GetContainersToLoad(doc.get(), readCtls, status));
    ASSERT_TRUE(parser->GetProductsToLoad(doc.get(), readPtls, status));
    EXPECT_EQ(parser->EncodeContainersToLoad(*readCtls), parser->EncodeContainersToLoad(ctls));
    ASSERT_EQ(readPtls->size(), 1u);
    EXPECT_EQ(readPtls->front()->productid, "P1");
    // The open quantity is read back, not the 12 first ordered.
    EXPECT_EQ(readPtls->front()->quantity, 2);
    EXPECT_EQ(readPtls->front()->ponumber, "PO");
    std::optional<TJsonList<TXMLLoad>> loads;
    std::optional<TJsonList<TXMLStage>> readStages;
    std::optional<TJsonList<TXMLLoadedContainer>> readLcs;
    std::optional<TJsonList<TXMLBlock>> readBlocks;
    ASSERT_TRUE(parser->GetLoads(doc.get(), loads, status));
    ASSERT_TRUE(parser->GetStages(doc.get(), readStages, status));
    ASSERT_TRUE(parser->GetLoadedContainers(doc.get(), readLcs, status));
    ASSERT_TRUE(parser->GetBlocks(doc.get(), readBlocks, status));
    // One status string went through all six reads and must still be empty after the last.
    EXPECT_EQ(status, "");
    // Written again, every fragment is what the first result held.
    EXPECT_EQ(parser->EncodeLoad(*loads->front(), "JOB-1"), parser->EncodeLoad(load, "JOB-1"));
    EXPECT_EQ(parser->EncodeStages(*readStages), parser->EncodeStages(stages));
    EXPECT_EQ(parser->EncodeLoadedContainers(*readLcs, *readBlocks), parser->EncodeLoadedContainers(lcs, blocks));
    EXPECT_EQ(parser->EncodeBlocks(*readBlocks), parser->EncodeBlocks(blocks));
    ASSERT_EQ(readBlocks->size(), 3u);
    // Compares the whole object and not only its text, so a field that the encoder did not write
    // and the test had changed would show up here.
    EXPECT_EQ(*(*readBlocks)[2], *blocks[2]);
}

// What the job asked for and did not get goes at the end of the answer, escaped; an answer with
// nothing to say has no such member.
TEST_F(JsonWriterTest, WarningsCloseTheAnswer) {
    const std::vector<std::string> none;
    // An empty list and no list at all must give the same bytes.
    EXPECT_EQ(parser->EncodeOptimizedLoad("JOB-1", {}, 0, &load, stages, ctls, ptls, lcs, blocks, drops, &none), Encode());
    const std::vector<std::string> warnings = {"the load has numstages=\"2\" but the job describes 1 stage", "second"};
    const std::string text =
        parser->EncodeOptimizedLoad("JOB-1", {}, 0, &load, stages, ctls, ptls, lcs, blocks, drops, &warnings);
    EXPECT_NE(TJsonDocument::Parse(text), nullptr) << text;
    // The fragment runs to the closing braces of the document, which proves that the warnings are
    // its last member. The quotes around 2 must arrive escaped.
    EXPECT_NE(text.find(R"("warnings": { "warning": [ { "reason": "the load has numstages=\"2\" but the job describes 1 stage" }, { "reason": "second" } ] }} })"),
              std::string::npos)
        << text;
}

// A line refused as read (its quantity not a whole number) is listed unloaded with its reason even
// when every other line is loaded: the section is opened for it, as the XML answer lists it.
TEST_F(JsonWriterTest, ARefusedLineAloneOpensTheUnloadedSection) {
    ptls.front()->quantity = 0;  // all loaded
    // The counterpart of the check below: with nothing open and nothing refused, the section does
    // not exist.
    EXPECT_EQ(Encode().find("\"unloadedproducts\""), std::string::npos);
    auto refused = std::make_unique<TXMLPtL>();
    refused->loadid = "L1";
    refused->stage = 1;
    refused->autoid = 2;
    refused->productid = "P1";
    refused->Refuse("quantity");
    ptls.push_back(std::move(refused));
    const std::string text = Encode();
    EXPECT_NE(TJsonDocument::Parse(text), nullptr) << text;
    // The refused line must open the section once, not once for each reason to list a line.
    EXPECT_EQ(Count(text, "\"unloadedproducts\""), 1) << text;
    EXPECT_NE(text.find("\"diagnostics\": \"bad_quantity \""), std::string::npos) << text;
}

}  // namespace
}  // namespace trv
