// The result writer's document life, open quantities, escaping and failures.
#include <gtest/gtest.h>

#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "formats/xml_reader.hpp"
#include "formats/xml_writer.hpp"
#include "writer_fixture.hpp"

namespace trv {
namespace {

using testing_writer::Parsed;
using testing_writer::WriterTest;

class XMLWriter : public WriterTest {};

TEST_F(XMLWriter, StatusDocumentUntilTheFirstResult) {
    auto writer = Writer();
    const pugi::xml_document status = Parsed(writer->DocumentText());
    const pugi::xml_node info = status.select_node("/trevalo/systeminformation").node();
    EXPECT_STREQ(info.attribute("product").value(), "TrevaloTCP");
    EXPECT_STREQ(info.attribute("version").value(), "9.9.9");
    // Date and time of creation.
    EXPECT_EQ(std::string(info.attribute("date").value()).size(), 19u);
    EXPECT_EQ(writer->DocumentText().substr(writer->DocumentText().find("<status")),
              "<status action=\"waiting\" uptime=\"0\" total=\"0\"/></trevalo>");
    writer->CreateReply("busy");
    EXPECT_NE(writer->DocumentText().find("<status action=\"busy\" uptime=\"0\""), std::string::npos);

    writer->BuildCaseIntoXMLString(*vd, "J", 1);
    EXPECT_EQ(writer->DocumentText().rfind("<vexlo>", 0), 0u);
    writer->CreateReply("ignored");  // a result has no status element
    EXPECT_EQ(writer->DocumentText().find("ignored"), std::string::npos);
}

TEST_F(XMLWriter, SettingPrefixesTheResult) {
    UseSettings("[Options]\nOutputSOAPIncludeString=<?xml version=\"1.0\"?>\n");
    const std::string text = Build();
    EXPECT_EQ(text.rfind("<?xml version=\"1.0\"?><vexlo>", 0), 0u);
}

// Each block lowers its line by its units rounded up (a quarter-unit tolerance aside) times the
// frequency of its container, once, nested or not.
TEST_F(XMLWriter, BlocksLowerTheirLines) {
    struct TCase {
        const char* features;
        double blockQuantity;
        int32_t frequency;
        int32_t open;  // of a line of 10
    };
    const TCase cases[] = {
        {"", 3, 2, 4},
        {"EmbeddedBlocks", 3, 2, 4},
        {"noblocks", 3, 2, 4},
        {"", 2.2, 1, 7},
        {"", 2.0, 1, 8},
        {"", 2.00005, 1, 8},
        {"", 7, 3, 0},  // never below 0
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(std::string(c.features) + " " + std::to_string(c.blockQuantity));
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        FillJob(*vd);
        vd->loadedPackagesList.resize(1);
        vd->loadedPackagesList[0]->quantity = c.blockQuantity;
        vd->loadedContainersList[0]->frequency = c.frequency;
        Features(c.features);
        const pugi::xml_document doc = Parsed(Build());
        EXPECT_EQ(vd->productsToLoadList[0]->quantity, c.open);
        const pugi::xml_node unloaded = doc.select_node("//unloadedproduct").node();
        if (c.open > 0)
            EXPECT_EQ(unloaded.attribute("quantity").as_int(), c.open);
        else
            EXPECT_FALSE(unloaded);
    }
}

TEST_F(XMLWriter, BlockWithoutLineIsWrittenNowhereAndLowersNothing) {
    Features("EmbeddedBlocks manifest");
    vd->loadedPackagesList.push_back(Block("P2", 0, 4));   // no line of P2
    vd->loadedPackagesList.push_back(Block("P1", 99, 4));  // P1, but no line with autoid 99
    const pugi::xml_document doc = Parsed(Build());
    EXPECT_EQ(doc.select_nodes("//block").size(), 2u);
    EXPECT_EQ(doc.select_nodes("//block[@productid='P2']").size(), 0u);
    EXPECT_EQ(vd->productsToLoadList[0]->quantity, 5);
    // The manifest counts every block of the container.
    EXPECT_EQ(doc.select_node("//manifest[@productid='P2']").node().attribute("quantity").as_int(), 4);
}

// A block whose autoid is 0 takes the first line of its product, whatever that line's autoid.
TEST_F(XMLWriter, FirstMatchingLineTakesTheBlock) {
    vd->productsToLoadList.push_back(Line("P1", 2, 10));
    vd->productsToLoadList.push_back(Line("P1", 2, 10));
    vd->loadedPackagesList.push_back(Block("P1", 2, 4));
    vd->loadedPackagesList.push_back(Block("P1", 0, 1));
    Build();
    EXPECT_EQ(vd->productsToLoadList[0]->quantity, 4);  // 10 - 3 - 2 - 1
    EXPECT_EQ(vd->productsToLoadList[1]->quantity, 6);
    EXPECT_EQ(vd->productsToLoadList[2]->quantity, 10);
}

TEST_F(XMLWriter, LaterStagesSeeLinesLoweredBefore) {
    Build(1);
    EXPECT_EQ(vd->productsToLoadList[0]->quantity, 5);
    vd->loadedPackagesList.resize(1);
    Build(2);
    EXPECT_EQ(vd->productsToLoadList[0]->quantity, 2);
}

TEST_F(XMLWriter, SecondStageLinesAreNotOpenAtStageOne) {
    auto next = Line("P2", 5, 3);
    next->stage = 2;
    vd->productsToLoadList.push_back(std::move(next));
    EXPECT_EQ(Parsed(Build(1)).select_nodes("//unloadedproduct[@id='P2']").size(), 0u);
    EXPECT_EQ(Parsed(Build(2)).select_nodes("//unloadedproduct[@id='P2']").size(), 1u);
}

// Texts with markup characters are escaped and read back unchanged.
TEST_F(XMLWriter, MarkupInTextsReadsBackUnchanged) {
    const std::string load = "L&1<\"x\">'";
    const std::string product = "P&<\"2\">";
    const std::string container = "C<&\">";
    auto p = std::make_unique<TXMLProduct>();
    p->productid = product;
    lh->addProduct(std::move(p));
    vd->Solution->loadid = load;
    vd->productsToLoadList[0]->productid = product;
    vd->productsToLoadList[0]->loadid = load;
    for (auto& b : vd->loadedPackagesList) {
        b->productid = product;
        b->loadid = load;
        b->orderid = "a\tb\nc";
    }
    vd->loadedContainersList[0]->containerid = container;
    vd->loadedContainersList[0]->loadid = load;
    Features("002");
    const std::string text = Build();

    TOXMLParser parser(store);
    parser.Parse(text, 1);
    ASSERT_TRUE(parser.LastParseStatus().ok) << parser.LastParseStatus().description;
    std::optional<TXMLOwnedList<TXMLLoad>> loads;
    std::optional<TXMLOwnedList<TXMLLoadedContainer>> containers;
    std::optional<TXMLOwnedList<TXMLBlock>> blocks;
    std::optional<TXMLOwnedList<TXMLPtL>> lines;
    ASSERT_TRUE(parser.GetLoads(loads));
    ASSERT_TRUE(parser.GetLoadedContainers(containers));
    ASSERT_TRUE(parser.GetBlocks(blocks));
    ASSERT_TRUE(parser.GetProductsToLoad(lines, false));
    EXPECT_EQ((*loads)[0]->loadid, load);
    EXPECT_EQ((*containers)[0]->containerid, container);
    EXPECT_EQ((*containers)[0]->loadid, load);
    ASSERT_EQ(blocks->size(), 2u);
    EXPECT_EQ((*blocks)[0]->productid, product);
    EXPECT_EQ((*blocks)[0]->loadid, load);
    EXPECT_EQ((*blocks)[1]->quantity, 2);
    EXPECT_EQ((*lines)[0]->productid, product);
    EXPECT_EQ((*lines)[0]->loadid, load);
    // Line breaks and tabs in attribute values survive as character references.
    EXPECT_EQ(Parsed(text).select_node("//block").node().attribute("ponumber").value(), std::string("a\tb\nc"));
}

TEST_F(XMLWriter, NoLoadedContainerGivesTheReducedDocument) {
    vd->loadedContainersList.clear();
    vd->loadedPackagesList.clear();
    const std::string text = Build();
    const pugi::xml_document doc = Parsed(text);
    std::string names;
    for (pugi::xml_node c : doc.document_element().children()) names += std::string(c.name()) + " ";
    EXPECT_EQ(names, "systeminformation loads stages containerstoload productstoload unloadedproducts ");
    EXPECT_FALSE(doc.select_node("//load").node().attribute("status"));
    const auto log = DrainLog();
    EXPECT_EQ(CountLogged(log, "No Load created for: L1", LL_WARNING), 1);
    EXPECT_EQ(CountLogged(log, "Exporting unloaded product list", LL_INFO), 1);

    Features("XML3");
    const pugi::xml_document old = Parsed(Build());
    names.clear();
    for (pugi::xml_node c : old.document_element().children()) names += std::string(c.name()) + " ";
    EXPECT_EQ(names, "systeminformation solutions containerstoload productstoload unloadedproducts ");
}

TEST_F(XMLWriter, NoLoadAnswersInvalidData) {
    vd->Solution.reset();
    Features("Brenn");
    EXPECT_EQ(Build(2), kXMLInvalidDataResult);
    EXPECT_EQ(vd->productsToLoadList[0]->quantity, 10);
}

// A failure while building answers the invalid-data document; "Brenn" at stage 2 still carries
// its separator behind a failed result, but not behind a failed reduced document.
TEST_F(XMLWriter, FailureWhileBuildingAnswersInvalidData) {
    struct TCase {
        const char* name;
        bool loaded;
        int32_t stageIndex;
        const char* logLine;
        bool tail;
    };
    const TCase cases[] = {
        {"result", true, 1, "Error during Load export to TCP sol the job has no stage", false},
        {"result at stage 2", true, 2, "Error during Load export to TCP sol the job has no stage", true},
        {"reduced at stage 2", false, 2, "Error during Load export to TCP the job has no stage", false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        FillJob(*vd);
        vd->StageList.clear();  // the old names report the first stage
        if (!c.loaded) vd->loadedContainersList.clear();
        Features("XML3 Brenn");
        DrainLog();
        const std::string text = Build(c.stageIndex);
        const std::string expected =
            std::string(kXMLInvalidDataResult) + (c.tail ? std::string(kPartSeparator) : std::string());
        // The voice-picking message follows the separator.
        EXPECT_EQ(text.substr(0, expected.size()), expected);
        EXPECT_EQ(text.size() > expected.size(), c.tail) << text;
        const auto log = DrainLog();
        EXPECT_EQ(CountLogged(log, c.logLine, LL_ERROR), 1);
    }
}

// A message that cannot be built (an impossible date in the load id) leaves the result with the
// separator and an empty message, which is never posted, and an error line.
TEST_F(XMLWriter, AVoicePickMessageThatFailsLeavesItEmpty) {
    Features("Brenn");
    vd->Solution->loadid = "ROUTE00001301301";
    const std::string text = Build(2);
    ASSERT_GE(text.size(), kPartSeparator.size());
    EXPECT_EQ(text.substr(text.size() - kPartSeparator.size()), kPartSeparator);
    EXPECT_EQ(CountLogged(DrainLog(), "Error during VoicePick message Invalid route date 2030-13-1", LL_ERROR), 1);
}

// A pass-through-only configuration makes an open line pass through when it holds more units
// than are open; one without units holds nothing and never does.
TEST_F(XMLWriter, PassThroughOnlyOfUnloadedLines) {
    struct TCase {
        const char* name;
        bool productPassThrough;
        int32_t configUnits;  // 0: no configuration
        bool configPassThrough;
        const char* expected;
    };
    const TCase cases[] = {
        {"product", true, 0, false, "true"},
        {"config larger than open", false, 6, true, "true"},
        {"config not larger", false, 5, true, "false"},
        {"config not pass-through", false, 6, false, "false"},
        {"config without units", false, 0, true, "false"},
        {"config with negative units", false, -3, true, "false"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        auto p = std::make_unique<TXMLProduct>();
        const std::string id = std::string("PT-") + c.name;
        p->productid = id;
        p->passthroughonly = c.productPassThrough;
        lh->addProduct(std::move(p));
        if (c.configUnits != 0 || c.configPassThrough) {
            auto cfg = std::make_unique<TXMLConfig>();
            cfg->productid = id;
            cfg->configindex = 1;
            cfg->numunits = c.configUnits;
            cfg->passthroughonly = c.configPassThrough;
            lh->addConfig(std::move(cfg));
        }
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        FillJob(*vd);
        vd->productsToLoadList[0]->productid = id;
        vd->loadedPackagesList.clear();
        vd->productsToLoadList[0]->quantity = 5;
        const pugi::xml_document doc = Parsed(Build());
        EXPECT_STREQ(doc.select_node("//unloadedproduct").node().attribute("passthroughonly").value(), c.expected);
    }
}

TEST_F(XMLWriter, UnknownProductShortensItsUnloadedLine) {
    vd->productsToLoadList[0]->productid = "NOPE";
    vd->loadedPackagesList.clear();
    const pugi::xml_document doc = Parsed(Build());
    const pugi::xml_node u = doc.select_node("//unloadedproduct").node();
    std::string names;
    for (pugi::xml_attribute a : u.attributes()) names += std::string(a.name()) + " ";
    EXPECT_EQ(names, "id autoid loadid quantity ");
}

// A line the reader refused (its quantity "x", say) is listed unloaded with no units and its
// reason, whatever its product; other lines keep their attributes, also with reason words.
TEST_F(XMLWriter, ARefusedLineIsListedUnloadedWithItsReason) {
    vd->loadedPackagesList.clear();
    for (const char* product : {"P1", "NOPE"}) {
        auto refused = std::make_unique<TXMLPtL>(*vd->productsToLoadList[0]);
        refused->productid = product;
        refused->autoid = 70 + static_cast<int32_t>(vd->productsToLoadList.size());
        refused->Refuse("quantity");
        vd->productsToLoadList.push_back(std::move(refused));
    }
    vd->productsToLoadList[0]->diagnostics = "weight ";
    const pugi::xml_document doc = Parsed(Build());
    EXPECT_EQ(doc.select_nodes("//unloadedproduct").size(), 3u);
    EXPECT_FALSE(doc.select_node("//unloadedproduct[@id='P1'][@autoid!='71']").node().attribute("diagnostics"));
    // The one container of selection rule 4 is a rule of the job too.
    vd->productsToLoadList[0]->AddReason(kOneContainerReason);
    const pugi::xml_document rule4 = Parsed(Build());
    EXPECT_STREQ(rule4.select_node("//unloadedproduct[@id='P1'][@autoid!='71']").node().attribute("diagnostics").value(),
                 "weight onecontainer ");
    // So is a group never split that did not fit whole.
    vd->productsToLoadList[0]->diagnostics = "weight ";
    vd->productsToLoadList[0]->AddReason(kGroupNeverSplitReason);
    const pugi::xml_document never = Parsed(Build());
    EXPECT_STREQ(never.select_node("//unloadedproduct[@id='P1'][@autoid!='71']").node().attribute("diagnostics").value(),
                 "weight groupneversplit ");
    for (const char* refused : {"//unloadedproduct[@autoid='71']", "//unloadedproduct[@autoid='72']"}) {
        const pugi::xml_node u = doc.select_node(refused).node();
        ASSERT_TRUE(u) << refused;
        EXPECT_STREQ(u.attribute("quantity").value(), "0");
        EXPECT_STREQ(u.attribute("diagnostics").value(), "bad_quantity ");
    }
}

TEST_F(XMLWriter, NonFiniteNumbersAreWrittenAsZero) {
    constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
    constexpr double kInf = std::numeric_limits<double>::infinity();
    auto p = std::make_unique<TXMLProduct>();
    p->productid = "P1";
    p->cost = kInf;
    p->length = kNaN;
    lh->addProduct(std::move(p));
    vd->loadedContainersList[0]->loadedvolume = kNaN;
    vd->loadedContainersList[0]->volumeutilization = -kInf;
    vd->loadedPackagesList[0]->quantity = kNaN;  // lowers by nothing
    const pugi::xml_document doc = Parsed(Build());
    const pugi::xml_node lc = doc.select_node("//loadedcontainer").node();
    EXPECT_STREQ(lc.attribute("loadedvolume").value(), "0.00");
    EXPECT_STREQ(lc.attribute("volumeutilization").value(), "0.00");
    EXPECT_STREQ(doc.select_node("//block").node().attribute("quantity").value(), "0.00");
    const pugi::xml_node u = doc.select_node("//unloadedproduct").node();
    EXPECT_STREQ(u.attribute("cost").value(), "0");
    EXPECT_STREQ(u.attribute("length").value(), "0.00");
    EXPECT_STREQ(u.attribute("quantity").value(), "8");
}

// Quantities far outside the usual range neither wrap nor go below 0.
TEST_F(XMLWriter, QuantityArithmeticDoesNotWrap) {
    vd->loadedPackagesList.resize(1);
    vd->loadedPackagesList[0]->quantity = 3e9;
    vd->loadedContainersList[0]->frequency = std::numeric_limits<int32_t>::max();
    Build();
    EXPECT_EQ(vd->productsToLoadList[0]->quantity, 0);

    vd = std::make_unique<TVolatileData>(logger, lh, store);
    FillJob(*vd);
    vd->loadedPackagesList.resize(1);
    vd->loadedPackagesList[0]->quantity = -3e9;  // gives units back, up to the largest quantity
    Build();
    EXPECT_EQ(vd->productsToLoadList[0]->quantity, std::numeric_limits<int32_t>::max());

    // The load count sums the open quantities in 64 bits: two lines of 2e9 are not 1.
    vd = std::make_unique<TVolatileData>(logger, lh, store);
    FillJob(*vd);
    vd->productsToLoadList[0]->quantity = 2000000000;
    vd->productsToLoadList.push_back(Line("P2", 2, 2000000000));
    vd->loadedContainersList[0]->numproducts = static_cast<int32_t>(4000000000LL - (1LL << 32));
    Features("020");
    EXPECT_STREQ(Parsed(Build()).select_node("//load").node().attribute("status").value(), "rejected");
}

// Workers build at the same time, each with its own writer and job state, over one master-data
// store.
TEST_F(XMLWriter, WorkersBuildAtTheSameTime) {
    Features("002 manifest");
    const std::string expected = Build();
    std::vector<std::string> results(2);
    std::vector<std::thread> workers;
    for (size_t w = 0; w < results.size(); ++w)
        workers.emplace_back([&, w] {
            TXML writer(io, lh, logger, store);
            for (int i = 0; i < 10; ++i) {
                TVolatileData job(logger, lh, store);
                FillJob(job);
                writer.Lock();
                results[w] = writer.BuildCaseIntoXMLString(job, "JOB1", 1);
                writer.Unlock();
            }
        });
    for (auto& t : workers) t.join();
    for (const std::string& r : results) EXPECT_EQ(r, expected);
}

}  // namespace
}  // namespace trv
