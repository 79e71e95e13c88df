// Each job plans with its own master data and the server's, never with another job's: the carried
// fixtures sent in order to one server in both engines, a job giving every kind of master data
// followed by one naming master data only (XML and JSON), and jobs defining one id each their own
// way side by side on several workers.
#include <fstream>
#include <thread>
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class CarriedFixtures : public PlanFixtures {
protected:
    // A server reading masterXml as its master-data file.
    void StartWithMasterData(const std::string& featureCode, const std::string& masterXml, int32_t workers) {
        const std::string file = (scratch.root / "master.xml").string();
        std::ofstream(file, std::ios::binary) << masterXml;
        TServerStart start{TRV_TREVALO_EXE, scratch.root.string(), workers};
        start.featureCode = featureCode;
        start.staticDataFile = file;
        std::string error;
        ASSERT_TRUE(server.Start(start, error)) << error;
        client = std::make_unique<TLineClient>(server.Port());
        ASSERT_TRUE(client->Connected());
    }

    // The answer to a job as it is sent (XML or JSON), read into the checker's records.
    void Send(const std::string& job, TCheckResult& result, std::string* block = nullptr) {
        std::string answer;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + job, answer, kFixtureAnswerBound)) << "no answer";
        const std::string doc = ResultDocument(answer);
        std::string error;
        ASSERT_TRUE(ReadCheckResult(doc, result, error)) << error << "\n" << answer;
        if (block != nullptr) *block = answer;
    }
};

// The same plan, block for block, and the same units left.
void ExpectSamePlan(const TCheckResult& after, const TCheckResult& alone) {
    ASSERT_EQ(after.containers.size(), alone.containers.size());
    for (std::size_t i = 0; i < after.containers.size(); ++i)
        EXPECT_EQ(after.containers[i].containerid, alone.containers[i].containerid);
    ASSERT_EQ(after.blocks.size(), alone.blocks.size());
    for (std::size_t i = 0; i < after.blocks.size(); ++i) {
        const TCheckBlock& x = after.blocks[i];
        const TCheckBlock& y = alone.blocks[i];
        SCOPED_TRACE(testing::Message() << "block " << i);
        EXPECT_EQ(x.productid, y.productid);
        EXPECT_EQ(x.quantity, y.quantity);
        EXPECT_EQ(x.containerseqno, y.containerseqno);
        EXPECT_EQ(x.depthcoord, y.depthcoord);
        EXPECT_EQ(x.widthcoord, y.widthcoord);
        EXPECT_EQ(x.heightcoord, y.heightcoord);
        EXPECT_EQ(x.unitlength, y.unitlength);
        EXPECT_EQ(x.unitwidth, y.unitwidth);
        EXPECT_EQ(x.unitheight, y.unitheight);
    }
    EXPECT_EQ(UnitsUnloaded(after), UnitsUnloaded(alone));
}

// Combination rules, a stack matrix, stack codes without a matrix: the second job of each pair
// alone, after the first, and the first after the second, each judged by its own rules and the
// second planned as when it came first.
TEST_F(CarriedFixtures, EachJobPlansWithItsOwnCodesMatrixAndCombinations) {
    struct TPair {
        TFixtureRow first, second;
    };
    const TPair pairs[] = {
        // K1 and K2 together (two trucks), then apart: A loaded, B left.
        {{"carried-combinations-1-allows.xml", 0, 1, 50, true}, {"carried-combinations-2-forbids.xml", 10, 1, 50, true}},
        // A column of four: HEAVY on LIGHT only, then LIGHT on HEAVY only (2 of 4).
        {{"carried-stack-matrix-1.xml", 0, 1, 50, true}, {"carried-stack-matrix-2.xml", 2, 1, 50, true}},
        // Codes X and Y and no matrix: nothing stands on anything (1 of 2); then a matrix of the
        // job's own codes by their numbers: B on A.
        {{"carried-stack-codes-1.xml", 1, 1, 50, true}, {"carried-stack-codes-2-matrix.xml", 0, 1, 50, true}},
    };
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        for (const TPair& pair : pairs) {
            SCOPED_TRACE(pair.second.file);
            std::string block;
            TCheckResult alone, after;
            Answer(pair.second.file, block, alone);
            Judge(pair.second);
            Judge(pair.first);
            Judge(pair.second);
            Answer(pair.second.file, block, after);
            ExpectSamePlan(after, alone);
            Judge(pair.first);
        }
        TearDown();
    }
}

// Master data the server reads: truck T, products A and B whose stack and combine codes no
// master data defines (so nothing limits them).
constexpr const char* kMaster =
    R"(<masterdata><settings><setting settingsid="S" maxruntime="100000" maxnonimproveiters="30"/></settings>)"
    R"(<containers><container containerid="T" type="Truck" settingsid="S" depth="300" width="120" height="120" maxweight="5000"/></containers>)"
    R"(<products><product productid="A" length="60" width="40" height="40" weight="10" stackcode="HX" combinecode="K1"/>)"
    R"(<product productid="B" length="50" width="30" height="30" weight="8" stackcode="LX" combinecode="K2"/></products></masterdata>)";

// A job naming only master data.
constexpr const char* kNamesOnlyXml =
    R"(<vexlo><loads><load loadid="N" numstages="1" threadmask="1"/></loads>)"
    R"(<containerstoload><containertoload loadid="N" stage="1" containerid="T" containernum="1" sequence="1"/></containerstoload>)"
    R"(<productstoload><producttoload loadid="N" stage="1" autoid="1" productid="A" quantity="6"/>)"
    R"(<producttoload loadid="N" stage="1" autoid="2" productid="B" quantity="6"/></productstoload></vexlo>)";
constexpr const char* kNamesOnlyJson =
    R"({"vexlo":{"loads":{"load":[{"loadid":"N","numstages":1,"threadmask":1}]},)"
    R"("containerstoload":{"containertoload":[{"loadid":"N","stage":1,"containerid":"T","containernum":1,"sequence":1}]},)"
    R"("productstoload":{"producttoload":[{"loadid":"N","stage":1,"autoid":1,"productid":"A","quantity":6},)"
    R"({"loadid":"N","stage":1,"autoid":2,"productid":"B","quantity":6}]}}})";

// A job giving every kind of master data, each one that would change the plan above: the
// parameters, settings S, truck T smaller with axles, zones, a lost space, ceiling and floor
// points and drawing boxes, products A and B of other sizes with a configuration, orientations and
// drawing elements, the stack codes with a matrix that lets only LX stand on HX, and the combine
// codes with no combination of the two (A and B never share a truck).
constexpr const char* kEverythingXml =
    R"(<vexlo><parameters><parameter maxnumdecimals="3" userfloat1="5"/></parameters>)"
    R"(<settings><setting settingsid="S" maxruntime="100000" maxnonimproveiters="30" minsupportrequired="1"/></settings>)"
    R"(<containers><container containerid="T" type="Truck" settingsid="S" depth="200" width="100" height="100" maxweight="900"/></containers>)"
    R"(<axles><axle containerid="T" depthcrd="20" maxweight="300"/><axle containerid="T" depthcrd="180" maxweight="600"/></axles>)"
    R"(<zones><zone containerid="T" sequence="1" depth="100" width="100" height="100" pckmatchingcode="Z"/></zones>)"
    R"(<lostspaces><lostspace containerid="T" length="20" width="20" height="20" depthcrd="180" widthcrd="80"/></lostspaces>)"
    R"(<ceilingheights><ceilingheight containerid="T" coord="0" height="100"/><ceilingheight containerid="T" coord="150" height="100"/>)"
    R"(<ceilingheight containerid="T" coord="151" height="80"/></ceilingheights>)"
    R"(<floorheights><floorheight containerid="T" coord="0" height="0"/><floorheight containerid="T" coord="150" height="0"/>)"
    R"(<floorheight containerid="T" coord="151" height="5"/></floorheights>)"
    R"(<cdrawboxes><cdrawbox containerid="T" length="10" width="10" height="10"/></cdrawboxes>)"
    R"(<products><product productid="A" length="70" width="45" height="35" weight="12" stackcode="HX" combinecode="K1" useconfigs="false"/>)"
    R"(<product productid="B" length="55" width="35" height="25" weight="9" stackcode="LX" combinecode="K2"/></products>)"
    R"(<configs><config productid="A" configindex="1" numunits="2" length="70" width="45" height="70" weight="24"/></configs>)"
    R"(<orientations><orientation productid="B" orientationnum="1" allowed="true" length="55" width="35" height="25"/></orientations>)"
    R"(<pdrawboxes><pdrawbox productid="A" configindex="1" length="5" width="5" height="5"/></pdrawboxes>)"
    R"(<stackcodes><stackcode seq="1" code="HX"/><stackcode seq="2" code="LX"/></stackcodes>)"
    R"(<stackmatrix><stack topcode="LX" bottomcode="HX"/></stackmatrix>)"
    R"(<combinecodes><combinecode seq="1" code="K1"/><combinecode seq="2" code="K2"/></combinecodes>)"
    R"(<combinations><combination firstcode="K1" secondcode="K1"/></combinations>)"
    R"(<loads><load loadid="G" numstages="1" threadmask="1"/></loads>)"
    R"(<containerstoload><containertoload loadid="G" stage="1" containerid="T" containernum="1" sequence="1"/></containerstoload>)"
    R"(<productstoload><producttoload loadid="G" stage="1" autoid="1" productid="A" quantity="3"/>)"
    R"(<producttoload loadid="G" stage="1" autoid="2" productid="B" quantity="3"/></productstoload></vexlo>)";
// Its JSON twin, with what a JSON job can give.
constexpr const char* kEverythingJson =
    R"({"vexlo":{"parameters":{"parameter":[{"maxnumdecimals":3,"userfloat1":5}]},)"
    R"("settings":{"setting":[{"settingsid":"S","maxruntime":100000,"maxnonimproveiters":30,"minsupportrequired":1}]},)"
    R"("containers":{"container":[{"containerid":"T","type":"Truck","settingsid":"S","depth":200,"width":100,"height":100,"maxweight":900}]},)"
    R"("zones":{"zone":[{"containerid":"T","sequence":1,"depth":100,"width":100,"height":100,"pckmatchingcode":"Z"}]},)"
    R"("lostspaces":{"lostspace":[{"containerid":"T","length":20,"width":20,"height":20,"depthcrd":180,"widthcrd":80}]},)"
    R"("cdrawboxes":{"cdrawbox":[{"containerid":"T","length":10,"width":10,"height":10}]},)"
    R"("products":{"product":[{"productid":"A","length":70,"width":45,"height":35,"weight":12,"stackcode":"HX","combinecode":"K1"},)"
    R"({"productid":"B","length":55,"width":35,"height":25,"weight":9,"stackcode":"LX","combinecode":"K2"}]},)"
    R"("configs":{"config":[{"productid":"A","configindex":1,"numunits":2,"length":70,"width":45,"height":70,"weight":24}]},)"
    R"("orientations":{"orientation":[{"productid":"B","orientationnum":1,"allowed":true,"length":55,"width":35,"height":25}]},)"
    R"("stackcodes":{"stackcode":[{"seq":1,"code":"HX"},{"seq":2,"code":"LX"}]},)"
    R"("stackmatrix":{"stack":[{"topcode":"LX","bottomcode":"HX"}]},)"
    R"("combinecodes":{"combinecode":[{"seq":1,"code":"K1"},{"seq":2,"code":"K2"}]},)"
    R"("combinations":{"combination":[{"firstcode":"K1","secondcode":"K1"}]},)"
    R"("loads":{"load":[{"loadid":"G","numstages":1,"threadmask":1}]},)"
    R"("containerstoload":{"containertoload":[{"loadid":"G","stage":1,"containerid":"T","containernum":1,"sequence":1}]},)"
    R"("productstoload":{"producttoload":[{"loadid":"G","stage":1,"autoid":1,"productid":"A","quantity":3},)"
    R"({"loadid":"G","stage":1,"autoid":2,"productid":"B","quantity":3}]}}})";

// After a job that gave every kind of master data (XML, then JSON), a job naming master data only
// is planned as on a fresh server, in either form and either engine; the giving job itself is
// planned by its own definitions.
TEST_F(CarriedFixtures, AJobGivingNothingAfterOneGivingEverythingIsPlannedAsOnAFreshServer) {
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        StartWithMasterData(engine, kMaster, 1);
        TCheckResult freshXml, freshJson;
        Send(kNamesOnlyXml, freshXml);
        Send(kNamesOnlyJson, freshJson);
        // A and B share the truck and stand on each other, as nothing forbids it.
        EXPECT_EQ(UnitsUnloaded(freshXml), 0);
        for (const char* everything : {kEverythingXml, kEverythingJson}) {
            SCOPED_TRACE(everything[0] == '{' ? "JSON job gave it" : "XML job gave it");
            TCheckResult given;
            Send(everything, given);
            TCheckJob job;
            std::string error;
            const std::string doc = std::string(everything);
            ASSERT_TRUE(ReadCheckJob(doc, job, error)) << error;
            for (const TViolation& v : CheckPlan(job, given).violations)
                ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
            // K1 and K2 may not share the truck: three units are left.
            EXPECT_EQ(UnitsUnloaded(given), 3);
            TCheckResult xml, json;
            Send(kNamesOnlyXml, xml);
            Send(kNamesOnlyJson, json);
            ExpectSamePlan(xml, freshXml);
            ExpectSamePlan(json, freshJson);
        }
        TearDown();
    }
}

// Client k's job: 16 of its BOXA on its pallets PAL (two by two, two high: 8 a pallet), then the
// two pallets end to end into its truck LT-C. BOXA, PAL and LT-C are the client's own sizes, and
// BOXA its own weight: a plan made with another client's leaves units out, places units of
// another size, reaches past the truck or weighs its units wrongly. The second stage is prepared
// after the first has run, while other jobs are read beside it.
std::string SideBySideJob(int32_t k, int32_t send) {
    const int32_t l = 40 + 3 * k, w = 30 + 2 * k, h = 20 + k;
    const int32_t pl = 2 * l + 1, pw = 2 * w + 1, ph = 2 * h + 1;
    const auto n = [](int32_t v) { return std::to_string(v); };
    const std::string id = "C" + n(k) + "-" + n(send);
    return R"(<vexlo><settings><setting settingsid="S" maxruntime="100000" maxnonimproveiters="50"/></settings>)"
           R"(<containers><container containerid="PAL" type="Pallet" settingsid="S" depth=")" + n(pl) + R"(" width=")" +
           n(pw) + R"(" height=")" + n(ph) + R"(" maxweight="9000"/><container containerid="LT-C" type="Truck" settingsid="S" depth=")" +
           n(2 * pl + 1) + R"(" width=")" + n(pw + 1) + R"(" height=")" + n(ph + 1) +
           R"(" maxweight="9000"/></containers><products><product productid="BOXA" length=")" + n(l) + R"(" width=")" +
           n(w) + R"(" height=")" + n(h) + R"(" weight=")" + n(5 + k) +
           R"(" turnable="false" sideupok="false" endupok="false"/></products><loads><load loadid=")" + id +
           R"(" numstages="2" threadmask="1"/></loads><stages><stage loadid=")" + id + R"(" stage="1"/><stage loadid=")" +
           id + R"(" stage="2"/></stages><containerstoload><containertoload loadid=")" + id +
           R"(" stage="1" containerid="PAL" containernum="5" sequence="1"/><containertoload loadid=")" + id +
           R"(" stage="2" containerid="LT-C" containernum="1" sequence="1"/></containerstoload><productstoload>)"
           R"(<producttoload loadid=")" + id + R"(" stage="1" autoid="1" productid="BOXA" quantity="16"/></productstoload></vexlo>)";
}

// Four clients send jobs that define BOXA, PAL and LT-C each its own way to four workers at once;
// every answer is judged by the job that asked for it (both stages), whatever ran beside it.
TEST_F(CarriedFixtures, JobsSideBySideEachPlanWithTheirOwnDefinitions) {
    constexpr int32_t kClients = 4, kSends = 6;
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        TServerStart start{TRV_TREVALO_EXE, scratch.root.string(), kClients};
        start.featureCode = engine;
        std::string error;
        ASSERT_TRUE(server.Start(start, error)) << error;
        std::vector<std::vector<std::string>> faults(kClients);
        std::vector<std::thread> clients;
        for (int32_t k = 0; k < kClients; ++k) {
            clients.emplace_back([&, k] {
                TLineClient line(server.Port());
                for (int32_t send = 0; send < kSends; ++send) {
                    const std::string xml = SideBySideJob(k, send);
                    const std::string where = "client " + std::to_string(k) + ", send " + std::to_string(send) + ": ";
                    std::string block, err;
                    TCheckJob job;
                    TCheckResult result;
                    if (!line.Ask("OPTIMIZE " + xml, block, kFixtureAnswerBound)) {
                        faults[k].push_back(where + "no answer");
                        continue;
                    }
                    if (!ReadCheckJob(xml, job, err) || !ReadCheckResult(ResultDocument(block), result, err)) {
                        faults[k].push_back(where + err);
                        continue;
                    }
                    for (const TViolation& v : CheckPlan(job, result).violations)
                        faults[k].push_back(where + ViolationKindName(v.kind) + ": " + v.text);
                    if (UnitsUnloaded(result) != 0)
                        faults[k].push_back(where + std::to_string(UnitsUnloaded(result)) + " units unloaded");
                    // Every pallet of the first stage rides in the truck of the second.
                    int64_t pallets = 0, carried = 0;
                    for (const TCheckLoadedContainer& c : result.containers)
                        if (c.stage == 1) pallets += c.frequency;
                    for (const TCheckBlock& b : result.blocks)
                        if (b.stage == 2) carried += int64_t{b.numdeep} * b.numwide * b.numhigh;
                    if (pallets != 2 || carried != pallets)
                        faults[k].push_back(where + std::to_string(pallets) + " pallets, " + std::to_string(carried) +
                                            " carried in the truck");
                }
            });
        }
        for (std::thread& t : clients) t.join();
        for (const auto& list : faults)
            for (const std::string& f : list) ADD_FAILURE() << f;
        TearDown();
    }
}

}  // namespace
}  // namespace trv::plan_fixtures
