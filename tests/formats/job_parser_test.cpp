// The job parser's reading side: master data into the store, a job into the job state, the side
// files, and the answers to bad documents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <unistd.h>

#include "job_parser_fixture.hpp"
#include "model/io.hpp"
#include "model/io_fixture.hpp"
#include "xml_test_util.hpp"

namespace trv {
namespace {

using testing_job::JobParserTest;
using testing_job::JobXml;
using testing_xml::DataPath;

// A scratch file removed afterwards.
class TScratchFile {
public:
    // The process id keeps test processes running side by side apart, and the counter keeps the
    // files of one process apart. Two scratch files alive in the same test therefore get different
    // paths.
    explicit TScratchFile(const std::string& text) {
        static int counter = 0;
        FPath = (std::filesystem::temp_directory_path() /
                 ("trv_jobparser_" + std::to_string(::getpid()) + "_" + std::to_string(counter++) + ".xml"))
                    .string();
        // The stream is a temporary, so the text is flushed and the file closed when this
        // statement ends, and a parser can open it straight after construction. Binary mode keeps
        // the byte-order marks and CR LF pairs that the reading tests depend on.
        std::ofstream(FPath, std::ios::binary) << text;
    }
    ~TScratchFile() {
        // The error-code overload reports a failure instead of throwing, which matters in a
        // destructor: an exception leaving it would end the test program.
        std::error_code ec;
        std::filesystem::remove(FPath, ec);
    }
    const std::string& Path() const { return FPath; }

private:
    std::string FPath;
};

// One document with a row for each kind of master data, all hanging on C1, P1, SC and CC. Two
// tests count these rows (1 axle, 3 ceiling and 3 floor points, 1 lost space, 1 zone), so adding
// or removing a part here changes their expected numbers.
const char* const kEverySection = R"(<masterdata>
  <parameters><parameter userfloat1="7.5"/></parameters>
  <settings><setting settingsid="S1"/></settings>
  <containers><container containerid="C1" depth="100" width="50" height="50"/></containers>
  <axles><axle containerid="C1" depthcrd="10" maxweight="900"/></axles>
  <ceilingheights><ceilingheight containerid="C1" coord="0" height="40"/><ceilingheight containerid="C1" coord="5" height="40"/><ceilingheight containerid="C1" coord="9" height="40"/></ceilingheights>
  <floorheights><floorheight containerid="C1" coord="0" height="1"/><floorheight containerid="C1" coord="5" height="1"/><floorheight containerid="C1" coord="9" height="1"/></floorheights>
  <lostspaces><lostspace containerid="C1" length="5" width="5" height="5"/></lostspaces>
  <zones><zone containerid="C1" sequence="1"/></zones>
  <products><product productid="P1" length="10"/></products>
  <configs><config productid="P1" configindex="1" numunits="4"/></configs>
  <orientations><orientation productid="P1" orientationnum="1" allowed="true"/></orientations>
  <pdrawboxes><pdrawbox productid="P1" length="2"/></pdrawboxes>
  <stackcodes><stackcode seq="3" code="SC"/></stackcodes>
  <stackmatrix><stack topcode="SC" bottomcode="SC"/></stackmatrix>
  <combinecodes><combinecode seq="4" code="CC"/></combinecodes>
  <combinations><combination firstcode="CC" secondcode="CC"/></combinations>
</masterdata>)";

TEST_F(JobParserTest, EverySectionOfAMasterDocumentReachesTheStore) {
    for (const bool brenn : {false, true}) {
        SCOPED_TRACE(brenn ? "Brenn" : "plain");
        // A new store for each pass, otherwise the second would find the rows of the first. The
        // feature code is set before the document is read because it decides which sections are
        // taken; the drain then leaves only the messages of the reading itself.
        NewParser(nullptr, brenn ? "Brenn" : "");
        Drain();
        Master(kEverySection);
        EXPECT_EQ(store->Parameters()->userfloat1, 7.5);
        // The Brenn feed keeps its own containers and settings; those passed over are said to be.
        EXPECT_EQ(store->ContainerSettingsList().Contains("S1"), !brenn);
        // Count looks for the text inside the message, so the numbers are part of the check: the
        // document has exactly one container and one setting to pass over.
        EXPECT_EQ(Count(Drain(),
                        "Feature code Brenn: 1 container(s) and 1 container setting(s) of this master-data document "
                        "are not read",
                        LL_WARNING),
                  brenn ? 1 : 0);
        EXPECT_EQ(lh->PackageExists("P1"), true);
        TRecordRef<TXMLContainer> c;
        // Under Brenn the container record is missing, yet the counts below are the same in both
        // passes: axles, points, lost spaces and zones are kept by container id and do not need
        // the container itself.
        EXPECT_EQ(lh->GetContainer("C1", c), !brenn);
        EXPECT_EQ(lh->CountAxles("C1"), 1);
        EXPECT_EQ(lh->CountHighPoints("C1"), 3);
        EXPECT_EQ(lh->CountLowPoints("C1"), 3);
        EXPECT_EQ(lh->CountLostSpaces("C1"), 1);
        EXPECT_EQ(lh->CountZones("C1"), 1);
        EXPECT_EQ(lh->CountConfigs("P1"), 1);
        EXPECT_EQ(lh->CountOrientations("P1"), 1);
        EXPECT_EQ(lh->CountPDraws("P1"), 1);
        EXPECT_EQ(lh->CountStackCodes(), 3);  // the highest sequence
        EXPECT_EQ(lh->CountStackRules(), 1);
        // The only combine code has seq 4 and still counts as 1, so this count does not follow the
        // sequence as the one for stack codes does (one code with seq 3 gives 3).
        EXPECT_EQ(lh->CountCombiCodes(), 1);
        EXPECT_EQ(lh->CountCombinations(), 1);
    }
}

// A job's product stands for its id in that job alone (unless stored data has precedence); the
// store keeps the master data's.
TEST_F(JobParserTest, AJobsProductsReplaceStoredOnesUnlessStoredDataHasPrecedence) {
    // Three lengths tell the sources apart: 10 from the first master document, 99 from the job, 55
    // from the later master document.
    const std::string job = JobXml("", "", "", R"(<products><product productid="P1" length="99"/></products>)");
    for (const bool precedence : {false, true}) {
        SCOPED_TRACE(precedence);
        // The setting reaches the parser through the TIO built on this ini file. The parser made
        // in SetUp has no IO object, so each pass needs a new one.
        test::TServerFolders folders(std::string("StaticDataHasPrecedence=") + (precedence ? "1" : "0"));
        NewParser(std::make_shared<TIO>(folders.Ini()));
        Master(R"(<m><products><product productid="P1" length="10"/></products></m>)");
        auto run = Parse(job);
        TRecordRef<TXMLProduct> p;
        // Looked up twice: first through the job's state, where the job's 99 wins unless
        // precedence is on, then through the fixture's handler on the shared store, where 10 must
        // stand either way.
        ASSERT_TRUE(run.vd->lh->extractPackage("P1", p));
        EXPECT_EQ(p->length, precedence ? 10 : 99);
        ASSERT_TRUE(lh->extractPackage("P1", p));
        EXPECT_EQ(p->length, 10);
        // A master-data file always replaces.
        Master(R"(<m><products><product productid="P1" length="55"/></products></m>)");
        // 55 is expected in both passes: precedence holds back a job's products, not those of a
        // master document.
        ASSERT_TRUE(lh->extractPackage("P1", p));
        EXPECT_EQ(p->length, 55);
    }
}

// A job's containers carry what the job gives them: the stored parts of a container the job
// defines are dropped, a part the job gives replaces the stored one, and other containers keep
// theirs. The store starts from the master document (C1: 1 axle, 3 + 3 points, 1 lost space, 1
// zone) and keeps it whatever the jobs give.
TEST_F(JobParserTest, AJobsContainerPartsReplaceTheStoredOnes) {
    const std::string c1 = R"(<containers><container containerid="C1" depth="100" width="50" height="50"/></containers>)";
    const std::string twoAxles =
        R"(<axles><axle containerid="C1" depthcrd="20" maxweight="1"/><axle containerid="C1" depthcrd="80" maxweight="2"/></axles>)";
    // What one job sends in its extra sections, and how many parts of C1 that job must then see,
    // in the order axles, ceiling points, floor points, lost spaces, zones.
    struct TRow {
        const char* name;
        std::string sections;
        int32_t axles, ceiling, floor, lost, zones;
    };
    // The second row redefines C1, so the stored points and lost space are gone (0, 0, 0) and only
    // its 2 axles and 1 zone count. The third gives axles without redefining C1: the axles go from
    // 1 to 2 and the stored 3, 3, 1, 1 stay.
    const TRow rows[] = {
        {"defines C1 with no parts", c1, 0, 0, 0, 0, 0},
        {"defines C1 with its own axles and zone", c1 + twoAxles + R"(<zones><zone containerid="C1" sequence="2"/></zones>)",
         2, 0, 0, 0, 1},
        {"gives axles for the stored C1", twoAxles, 2, 3, 3, 1, 1},
        {"defines another container",
         R"(<containers><container containerid="C2" depth="100" width="50" height="50"/></containers>)", 1, 3, 3, 1, 1},
    };
    // Takes the view as a parameter so that the same five counts can be checked on the job's data
    // and on the shared store.
    const auto expect = [](IListHandler& view, int32_t axles, int32_t ceiling, int32_t floor, int32_t lost, int32_t zones) {
        EXPECT_EQ(view.CountAxles("C1"), axles);
        EXPECT_EQ(view.CountHighPoints("C1"), ceiling);
        EXPECT_EQ(view.CountLowPoints("C1"), floor);
        EXPECT_EQ(view.CountLostSpaces("C1"), lost);
        EXPECT_EQ(view.CountZones("C1"), zones);
    };
    for (const TRow& row : rows) {
        SCOPED_TRACE(row.name);
        NewParser(nullptr);
        Master(kEverySection);
        // The same job goes twice through one parser and one store. Parts that leaked from the
        // first send into the store would show as wrong counts here or in the store check at the
        // end of the loop.
        for (int send = 0; send < 2; ++send) {
            auto run = Parse(JobXml("", testing_job::Ctl("C1"), "", row.sections));
            ASSERT_TRUE(run.parsed);
            expect(*run.vd->lh, row.axles, row.ceiling, row.floor, row.lost, row.zones);
            // True for the second row alone, as the other rows with one zone also keep the lost
            // space. The count cannot tell the job's zone from the stored one, since both give 1,
            // but the sequence can: the job's is 2, the stored one's is 1.
            if (row.zones == 1 && row.lost == 0) {
                TRecordRef<TXMLZone> z;
                ASSERT_TRUE(run.vd->lh->GetLoadSpace("C1", 0, z));
                EXPECT_EQ(z->sequence, 2);
            }
            expect(*lh, 1, 3, 3, 1, 1);
        }
    }
    // A master document still adds to what is stored.
    NewParser(nullptr);
    // The store starts afresh, so the sum is plain: one axle at 10 from this document and one at
    // 50 from the next make 2.
    Master(kEverySection);
    Master(R"(<m><axles><axle containerid="C1" depthcrd="50" maxweight="9"/></axles></m>)");
    EXPECT_EQ(lh->CountAxles("C1"), 2);
}

TEST_F(JobParserTest, JobSectionsGoIntoTheJobState) {
    // The document holds more than the state should keep: a second load, a line for stage 0, a
    // numloaded value, two fixed boxes at the same corner, and results in loadedcontainers and
    // blocks.
    const std::string doc = R"(<vexlo>
      <products><product productid="P1"/></products>
      <loads><load loadid="L1" numstages="2" userstring2="Plan"/><load loadid="L2"/></loads>
      <stages><stage loadid="L1" stage="1"/><stage loadid="L1" stage="2"/></stages>
      <containerstoload><containertoload containerid="C1"/></containerstoload>
      <productstoload>
        <producttoload productid="P1" quantity="4" numloaded="3"/>
        <producttoload productid="P1" stage="0" quantity="1"/>
      </productstoload>
      <fixedboxes>
        <fixedbox productid="P1" containerseqno="1" index="5" lcoord="1"/>
        <fixedbox productid="P1" containerseqno="1" index="6" lcoord="1"/>
        <fixedbox productid="P1" containerseqno="1" index="7" lcoord="2"/>
      </fixedboxes>
      <loadedcontainers><loadedcontainer containerid="C1"/></loadedcontainers>
      <blocks><block productid="P1"/></blocks>
    </vexlo>)";
    auto run = Parse(doc);
    ASSERT_TRUE(run.parsed);
    TVolatileData& vd = *run.vd;
    EXPECT_EQ(vd.Solution->loadid, "L1");  // the first load only
    EXPECT_EQ(vd.StageList.size(), 2u);
    ASSERT_EQ(vd.containersToLoadList.size(), 1u);
    // Results are cleared, and with them the lines of "stage 0"; numloaded is not read.
    ASSERT_EQ(vd.productsToLoadList.size(), 1u);
    EXPECT_EQ(vd.productsToLoadList[0]->numloaded, 0);
    EXPECT_EQ(vd.productsToLoadList[0]->quantity, 4);
    // The document does carry one loaded container and one block. They are dropped because this
    // load is not a manual plan under Brenn; the next test has the case that keeps them.
    EXPECT_TRUE(vd.loadedContainersList.empty());
    EXPECT_TRUE(vd.loadedPackagesList.empty());
    // A later fixed box with the same product, container and corner replaces the earlier.
    ASSERT_EQ(vd.fixedBoxList.size(), 2u);
    // The key is product, container number and corner, with corner values left out of the document
    // read as 0. Indexes 5 and 6 share corner 1, 0, 0, so 6 remains; index 7 at corner 2 is the
    // second entry.
    EXPECT_EQ(vd.fixedBoxList.at(FixedBoxKey("P1", 1, 1, 0, 0))->index, 6);

    // Without stages the job gets one.
    auto bare = Parse(JobXml("", "", ""));
    ASSERT_TRUE(bare.parsed);
    ASSERT_EQ(bare.vd->StageList.size(), 1u);
    // The stage made up for the job is number 1 and takes the id of the load, so later steps can
    // treat it like one from the document.
    EXPECT_EQ(bare.vd->StageList[0]->stage, 1);
    EXPECT_EQ(bare.vd->StageList[0]->loadid, "L1");
}

TEST_F(JobParserTest, AManualBrennPlanCarriesItsResults) {
    // The document is the same in both passes and only the feature code changes: userstring2
    // "Manual" alone does not keep the results, it takes Brenn as well.
    const std::string doc = JobXml(R"(userstring2="Manual")", "",
                                   R"(<producttoload productid="P1" quantity="4" numloaded="3"/>)",
                                   R"(<loadedcontainers><loadedcontainer containerid="C1"/></loadedcontainers>
                                      <blocks><block productid="P1"/></blocks>)");
    for (const bool brenn : {false, true}) {
        SCOPED_TRACE(brenn);
        // Only the store's feature code changes here, not the parser, so the code must be looked
        // up at each parse and not remembered from construction.
        Features(brenn ? "Brenn" : "");
        auto run = Parse(doc);
        ASSERT_TRUE(run.parsed);
        // The line itself survives in both passes; without Brenn only its loaded count goes back
        // to 0. The block in the document becomes the one entry of loadedPackagesList.
        EXPECT_EQ(run.vd->productsToLoadList[0]->numloaded, brenn ? 3 : 0);
        EXPECT_EQ(run.vd->loadedContainersList.size(), brenn ? 1u : 0u);
        EXPECT_EQ(run.vd->loadedPackagesList.size(), brenn ? 1u : 0u);
    }
}

TEST_F(JobParserTest, ContainerLinesOf023AndBrenn) {
    // The ids are given in descending order, so a list sorted by id can be told from one in
    // document order.
    Master(R"(<m><containers><container containerid="X2"/><container containerid="X1"/></containers></m>)");
    const std::string withLines = JobXml("", R"(<containertoload containerid="OWN"/>)", "");
    const std::string withoutLines = "<vexlo><loads><load loadid=\"L1\"/></loads></vexlo>";
    struct Case {
        const char* features;
        const std::string* doc;
        std::vector<std::string> ids;
    };
    // The document's own line comes first and the six pallet lines follow in this fixed order.
    const std::vector<std::string> brennIds = {"OWN",      "75000043", "75000039", "75000860",
                                               "75001479", "75001490", "75000038"};
    // The expected order is read from the store itself, so the test asks only that the 023 lines
    // follow the store's order, whatever that is.
    std::vector<std::string> storeOrder;
    for (const auto& c : store->ContainerList().Values()) storeOrder.push_back(c->containerid);
    const Case cases[] = {
        {"", &withLines, {"OWN"}},
        {"023", &withLines, storeOrder},  // the document's lines are ignored
        {"023", &withoutLines, storeOrder},
        {"Brenn", &withLines, brennIds},
        {"Brenn", &withoutLines, {}},  // the pallet lines come only with a containers section
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.features);
        Features(c.features);
        auto run = Parse(*c.doc);
        ASSERT_TRUE(run.parsed);
        std::vector<std::string> ids;
        for (const auto& l : run.vd->containersToLoadList) {
            ids.push_back(l->containerid);
            // The document's line keeps its own values. The fields below are checked on the
            // generated lines, which must have the load id, stage 1 and the number 99999 filled in
            // for them.
            if (l->containerid == "OWN") continue;
            EXPECT_EQ(l->loadid, "L1");
            EXPECT_EQ(l->stage, 1);
            EXPECT_EQ(l->containernum, 99999);
            EXPECT_EQ(l->sequence, 1);
        }
        // Comparing whole vectors checks the order and catches surplus or doubled lines as well as
        // missing ones.
        EXPECT_EQ(ids, c.ids);
    }
}

TEST_F(JobParserTest, BrennShipDateFromTheLoadId) {
    const std::string today = TodayDateText();
    struct Case {
        const char* loadid;
        const char* expected;  // nullptr: today
    };
    // Ten characters are skipped, then come two each for year, month and day: in ABCDEFGHIJ240315X
    // they are 24, 03 and 15, giving 2024-03-15. In the last row the Ö takes two bytes, so
    // skipping ten bytes instead of ten characters would start at the dash and miss the date.
    const Case cases[] = {
        {"ABCDEFGHIJ240315X", "2024-03-15"},
        {"ABCDEFGHIJ24031", "2024-03-01"},   // 15 characters: the last one is the day
        {"ABCDEFGHIJ2403", "2000-01-01"},    // shorter: the day part is empty, nothing changes
        {"SHORT", "2000-01-01"},
        {"ABCDEFGHIJ230230", nullptr},       // 30 February: today
        {"ABCDEFGHIJ241301", nullptr},       // month 13: today
        {"ABCDEFGHIJ24AB01", "2000-01-01"},  // a part that is no number changes nothing
        {"ABCDEFGHIJ240229", "2024-02-29"},
        {"R\xC3\x96UTE0001-240315-7", "2024-03-15"},  // characters, not bytes
    };
    Features("Brenn");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.loadid);
        // Every document gives 2000-01-01 as its ship date, a value that neither the load ids nor
        // today can produce, so a date left alone is told apart from one set to today.
        auto run = Parse("<vexlo><loads><load loadid=\"" + std::string(c.loadid) +
                         "\" shipdate=\"2000-01-01\"/></loads></vexlo>");
        ASSERT_TRUE(run.parsed);
        EXPECT_EQ(run.vd->Solution->shipdate, c.expected ? std::string(c.expected) : today);
    }
    // Without the feature code the load keeps its date.
    Features("");
    // Under Brenn this id would give 2024-03-15.
    auto run = Parse(R"(<vexlo><loads><load loadid="ABCDEFGHIJ240315" shipdate="2000-01-01"/></loads></vexlo>)");
    EXPECT_EQ(run.vd->Solution->shipdate, "2000-01-01");
}

TEST_F(JobParserTest, BrennDepotNotesAndCustomerNumbers) {
    Features("Brenn");
    auto depot = std::make_unique<TXMLBrennDepot>();
    depot->depotid = "SP1";
    depot->description = "North depot";
    // The handler takes over the depot, so its fields are filled in first; the local pointer is
    // null after the move.
    lh->addBrennDepot(std::move(depot));
    // Longer than the 255 characters that the customer number may hold after the exchange, to show
    // that the text is cut and not refused.
    const std::string longNumber(300, 'n');
    const std::string doc = R"(<vexlo><loads><load loadid="L1" ShippingPoint="SP1"/></loads><productstoload>
        <producttoload productid="P" CustomerNumber="K1" puserstring1="U1"/>
        <producttoload productid="P" puserstring1="U2"/>
        <producttoload productid="P" CustomerNumber="K3" puserstring1=")" +
                            longNumber + R"("/></productstoload></vexlo>)";
    auto run = Parse(doc);
    ASSERT_TRUE(run.parsed);
    // The load's ShippingPoint is looked up as a depot id and the depot's description becomes the
    // notes.
    EXPECT_EQ(run.vd->Solution->notes, "North depot");
    const auto& lines = run.vd->productsToLoadList;
    // Stops the test here if lines are missing, because the indexing below would read past the end
    // of the list.
    ASSERT_EQ(lines.size(), 3u);
    // With a customer number the two fields change places: K1 moves to puserstring1 and U1 to
    // CustomerNumber. The second line has no customer number and is left as it came, so U2 is not
    // lost to an empty value.
    EXPECT_EQ(lines[0]->puserstring1, "K1");
    EXPECT_EQ(lines[0]->CustomerNumber, "U1");
    EXPECT_EQ(lines[1]->puserstring1, "U2");
    EXPECT_EQ(lines[1]->CustomerNumber, "");
    EXPECT_EQ(lines[2]->puserstring1, "K3");
    EXPECT_EQ(lines[2]->CustomerNumber, longNumber.substr(0, 255));
}

TEST_F(JobParserTest, TheDocumentIsLoggedExceptABrennPlanningDocument) {
    const std::string doc = JobXml(R"(userstring1="Route_Planning")", "", "");
    for (const bool brenn : {false, true}) {
        Features(brenn ? "Brenn" : "");
        Drain();
        Parse(doc);
        // The searched text stands in the document itself, so finding it in an info message means
        // the document was logged. The drain before the parse removes what the previous pass left.
        EXPECT_EQ(Count(Drain(), "Route_Planning", LL_INFO), brenn ? 0 : 1);
    }
}

// The answers to bad documents: no load means false, and nothing of the job enters the state.
TEST_F(JobParserTest, DocumentsWithoutALoad) {
    // storesMasterData speaks of the job's own data, not of the shared store, which must stay
    // without P1 in every case.
    struct Case {
        const char* name;
        std::string doc;
        bool storesMasterData;
        bool logsParseError;
    };
    // A complete job with a load; cut in half it gives the truncated case.
    const std::string good = JobXml("", "", R"(<producttoload productid="P1" quantity="1"/>)",
                                    R"(<products><product productid="P1"/></products>)");
    const Case cases[] = {
        {"empty", "", false, true},
        {"truncated", good.substr(0, good.size() / 2), false, true},
        {"not well-formed", "<vexlo><products><product productid=\"P1\"></vexlo>", false, true},
        {"no loads", R"(<vexlo><products><product productid="P1"/></products>
                        <productstoload><producttoload productid="P1" quantity="1"/></productstoload></vexlo>)",
         true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        NewParser(nullptr);
        Drain();
        auto run = Parse(c.doc);
        EXPECT_FALSE(run.parsed);
        // A refused document leaves Solution null, so the result of the parse has to be checked
        // before the load is used.
        EXPECT_EQ(run.vd->Solution, nullptr);
        EXPECT_TRUE(run.vd->StageList.empty());
        EXPECT_TRUE(run.vd->productsToLoadList.empty());
        // The document without loads is well-formed, so its products are still read into the job's
        // data although the parse answers false and its product line is left out.
        EXPECT_EQ(run.vd->lh->PackageExists("P1"), c.storesMasterData);
        EXPECT_FALSE(lh->PackageExists("P1"));  // never the shared store's
        // Kept in a variable because draining empties the logger: a second drain would find
        // nothing for the second count.
        const auto log = Drain();
        EXPECT_EQ(Count(log, "Job document is not well-formed XML", LL_ERROR), c.logsParseError ? 1 : 0);
        // Where reading stopped, as an editor counts it.
        EXPECT_EQ(Count(log, ", column ", LL_ERROR), c.logsParseError ? 1 : 0);
        // Preparing such a state is an error, never a crash.
        EXPECT_FALSE(Prepare(run));
        EXPECT_EQ(Count(Drain(), "Error in load: ", LL_ERROR), 1);
    }
}

// The answers the worker builds on: what a prepared stage holds for each kind of bad job.
TEST_F(JobParserTest, BadJobsGiveAClearPreparation) {
    // P1 has no size attributes and Z an explicit length of 0. The cases below show the
    // difference: P1 still gives a box, Z is turned down as invalid.
    Master(R"(<m><containers><container containerid="C1" depth="10" width="10" height="10"/></containers>
      <products><product productid="P1"/><product productid="Z" length="0"/></products></m>)");
    const std::string c1 = R"(<containertoload containerid="C1"/>)";
    // boxes counts the entries in cleBoxes, not pieces: a line with quantity 2 gives one entry.
    struct Case {
        const char* name;
        std::string doc;
        bool ok;
        size_t boxes;
        const char* logged;  // empty: nothing to look for
    };
    // Preparation succeeds in every row. A product that is unknown, has no size or has unreadable
    // numbers gives no box, while a missing or unknown container leaves the box of P1 in place.
    const Case cases[] = {
        {"no lines", JobXml("", "", ""), true, 0, ""},
        {"no container lines", JobXml("", "", R"(<producttoload productid="P1" quantity="2"/>)"), true, 1, ""},
        {"no product lines", JobXml("", c1, ""), true, 0, ""},
        {"unknown container", JobXml("", R"(<containertoload containerid="NOPE"/>)",
                                     R"(<producttoload productid="P1" quantity="2"/>)"),
         true, 1, "Unknown container: NOPE"},
        {"unknown product", JobXml("", c1, R"(<producttoload productid="NOPE" quantity="2"/>)"), true, 0, ""},
        {"zero size", JobXml("", c1, R"(<producttoload productid="Z" quantity="2"/>)"), true, 0,
         "Product Z has invalid dimensions or weight"},
        {"unreadable numbers", JobXml("", c1, R"(<producttoload productid="P1" quantity="x2" length="1e999"/>)"),
         true, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto run = Parse(c.doc);
        ASSERT_TRUE(run.parsed);
        // Messages of the parse are thrown away, so the text looked for below must come from the
        // preparation.
        Drain();
        EXPECT_EQ(Prepare(run), c.ok);
        EXPECT_EQ(run.cle->cleBoxes.size(), c.boxes);
        if (*c.logged != '\0') {
            const auto log = Drain();
            // The two levels are added up, so the message may be an error or a warning but must
            // appear exactly once.
            EXPECT_EQ(Count(log, c.logged, LL_ERROR) + Count(log, c.logged, LL_WARNING), 1);
        }
    }
}

TEST_F(JobParserTest, FilesAreReadAsJoinedLines) {
    // A value split over two lines joins without a space; the byte-order mark and CR go.
    const TScratchFile file(
        "\xEF\xBB\xBF<masterdata>\r\n  <products>\r\n    <product productid=\"P-\r\n1\" description=\"two\n words\"/>\n"
        "  </products>\n</masterdata>\n");
    parser->GetStaticXMLFromFile(file.Path());
    TRecordRef<TXMLProduct> p;
    // The id was split as P-, CR LF, 1. With the line end gone the parts meet as P-1, whereas the
    // break in the description is followed by a space of its own, which stays.
    ASSERT_TRUE(lh->extractPackage("P-1", p));
    EXPECT_EQ(p->description, "two words");
    std::string text;
    std::string error;
    ASSERT_TRUE(ReadJoinedLines(file.Path(), text, error));
    // The 24 characters are the 12 of the first tag, the two spaces of indent and the 10 of the
    // second tag, so a mark left at the front or a CR left between them would show.
    EXPECT_EQ(text.substr(0, 24), "<masterdata>  <products>");
}

TEST_F(JobParserTest, Utf16FilesAreReadAsText) {
    const std::string master = "<masterdata>\r\n<products><product productid=\"P-\xC3\xBC\" description=\"two\"/>"
                               "</products>\r\n</masterdata>\r\n";
    for (const bool little : {true, false}) {
        SCOPED_TRACE(little ? "little-endian" : "big-endian");
        // "ü" is U+00FC: one UTF-16 unit.
        std::string utf16 = little ? "\xFF\xFE" : "\xFE\xFF";
        // Each character becomes a pair of bytes, the low one first for little-endian and the zero
        // byte first for big-endian. The ü is two bytes in the source text but one unit here,
        // hence the extra step of i. This works because no character in the text is above U+00FF.
        for (std::size_t i = 0; i < master.size(); ++i) {
            const char c = master.compare(i, 2, "\xC3\xBC") == 0 ? '\xFC' : master[i];
            if (c == '\xFC') ++i;
            utf16 += little ? c : '\0';
            utf16 += little ? '\0' : c;
        }
        const TScratchFile file(utf16);
        std::string text, error;
        ASSERT_TRUE(ReadJoinedLines(file.Path(), text, error));
        // Both byte orders must give the same UTF-8 text, with the ü back as two bytes and the
        // line ends removed.
        EXPECT_EQ(text, "<masterdata><products><product productid=\"P-\xC3\xBC\" description=\"two\"/></products></masterdata>");
        parser->GetStaticXMLFromFile(file.Path());
        EXPECT_TRUE(lh->PackageExists("P-\xC3\xBC"));
    }
}

// The lines of a master-data file are joined before it is read; where it does not read, the log
// names the place in the file as it stands, the place the start-up check and RELOAD name.
TEST_F(JobParserTest, AFileThatDoesNotReadIsPlacedAsTheFileStands) {
    const std::string text =
        "\xEF\xBB\xBF<masterdata>\r\n  <products>\r\n    <product productid=\"P1\">\n  </products>\n</masterdata>\n";
    // Gives the expected place by parsing the text with its line breaks still in. The breaks
    // before the fault are gone from the joined text, so an offset taken there has to be carried
    // back to the file.
    TOXMLParser whole;
    whole.Parse(text, 1);
    // If this text were well-formed there would be no offset to compare with, so the test stops
    // here.
    ASSERT_FALSE(whole.LastParseStatus().ok);
    const TScratchFile file(text);
    Drain();
    parser->GetStaticXMLFromFile(file.Path());
    const auto log = Drain();
    EXPECT_EQ(Count(log, " at offset " + std::to_string(whole.LastParseStatus().offset), LL_ERROR), 1)
        << whole.LastParseStatus().offset;
}

TEST_F(JobParserTest, FileFailuresAreLoggedWithTheFileName) {
    const TScratchFile broken("<masterdata><products><product productid=\"P1\"></masterdata>");
    // Built from the path of an existing scratch file, so the name is unique to this process and
    // no file is made for it.
    const std::string missing = broken.Path() + ".missing";
    using TLoad = void (TTRV5Parser::*)(const std::string&);
    // The three loaders share one signature, so a table of member pointers puts them all through
    // the same two failures.
    const std::pair<const char*, TLoad> operations[] = {{"static", &TTRV5Parser::GetStaticXMLFromFile},
                                                        {"pallets", &TTRV5Parser::GetBrennPlantPallets},
                                                        {"exceptions", &TTRV5Parser::GetBrennExceptions}};
    for (const auto& [name, load] : operations) {
        SCOPED_TRACE(name);
        Drain();
        ((*parser).*load)(broken.Path());
        auto log = Drain();
        EXPECT_EQ(Count(log, "File " + broken.Path() + " is not well-formed XML: ", LL_ERROR), 1);
        EXPECT_EQ(Count(log, " at offset ", LL_ERROR), 1);
        ((*parser).*load)(missing);
        log = Drain();
        EXPECT_EQ(Count(log, "Cannot open file " + missing, LL_ERROR), 1);
    }
    // The product's tag stands before the fault, yet nothing of a file that fails to read may
    // reach the store.
    EXPECT_FALSE(lh->PackageExists("P1"));
}

TEST_F(JobParserTest, BrennSideFiles) {
    // The pallet number is part of the element name: BrennBrenn75000043 with the text ABC means
    // that plant PL1 uses ABC in place of 75000043. PL2 names no pallet and must still be stored.
    const TScratchFile pallets(R"(<root>
      <xmlrecord><BrennBrennPlant>PL1</BrennBrennPlant><BrennBrenn75000043>ABC</BrennBrenn75000043></xmlrecord>
      <xmlrecord><BrennBrennPlant>PL2</BrennBrennPlant></xmlrecord>
    </root>)");
    parser->GetBrennPlantPallets(pallets.Path());
    EXPECT_EQ(lh->GetPalletReplacement("PL1", "75000043"), "ABC");
    EXPECT_TRUE(store->BrennPlantPalletList().Contains("PL2"));

    const TScratchFile exceptions(R"(<root>
      <brenntypeexception type="T" plant="PL1" pallet="X" config="Pallet" quantity="5"/>
      <brennmaterialexception material="M" plant="PL1" pallet="X" config="Pallet" quantity="7"/>
      <brennrouteexception routeid="R9"/>
    </root>)");
    parser->GetBrennExceptions(exceptions.Path());
    int32_t quantity = 0;
    // A quantity is found by all four values together: type or material, plant, pallet and config.
    // The result comes back through the last argument, so the second call has to overwrite the 5
    // with 7.
    EXPECT_TRUE(lh->GetBrennTypeException("T", "PL1", "X", "Pallet", quantity));
    EXPECT_EQ(quantity, 5);
    EXPECT_TRUE(lh->GetBrennMaterialException("M", "PL1", "X", "Pallet", quantity));
    EXPECT_EQ(quantity, 7);
    EXPECT_TRUE(lh->GetBrennRouteException("R9"));
}

TEST_F(JobParserTest, GravimorLogsAStaticFile) {
    // The searched text is part of the file, so one info message containing it means that the
    // file's text was logged.
    const TScratchFile file("<m><products><product productid=\"GRV\"/></products></m>");
    for (const bool gravimor : {false, true}) {
        Features(gravimor ? "Gravimor" : "");
        Drain();
        parser->GetStaticXMLFromFile(file.Path());
        EXPECT_EQ(Count(Drain(), "productid=\"GRV\"", LL_INFO), gravimor ? 1 : 0);
    }
}

TEST(JobParserInstance, OneInstanceForEveryCaller) {
    // Drops an instance left by earlier code, so that the four threads compete to create it.
    ResetJobParserForTesting();
    std::shared_ptr<ITRV5Parser> seen[4];
    std::thread threads[4];
    // The index is captured by value because the loop changes it while the threads run. Each
    // thread writes its own slot, and the slots are read only after the joins, so the array needs
    // no lock.
    for (int i = 0; i < 4; ++i) threads[i] = std::thread([&, i] { seen[i] = GetJobParser(); });
    for (auto& t : threads) t.join();
    for (const auto& p : seen) EXPECT_EQ(p.get(), seen[0].get());
    ResetJobParserForTesting();
    // The array still holds the old instance, so its memory cannot be reused for the new one and
    // different addresses do mean different objects.
    EXPECT_NE(GetJobParser().get(), seen[0].get());
    ResetJobParserForTesting();
}

}  // namespace
}  // namespace trv
