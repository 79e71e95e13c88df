// The real program meets careless input: folder settings left empty, ids and repeated texts past
// the cap from every source (an escaped key too), a large XML job in the log, and values that
// are not of their kind in XML and JSON jobs. Each is answered soundly, with a trace.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/io_fixture.hpp"
#include "foundation/one_line.hpp"
#include "server_process.hpp"
#include "tcp_fixture.hpp"


// The bound on the server's peak growth while it refuses an oversized job. The thread checker's
// shadow memory multiplies what the server holds, so its builds get a wider bound.
#if defined(__SANITIZE_THREAD__)
constexpr long kPeakGrowthKb = 256 * 1024;
#else
constexpr long kPeakGrowthKb = 64 * 1024;
#endif
namespace trv::test {
namespace {

using namespace std::chrono_literals;

// One server on scratch folders and a log folder of its own, the example master data loaded.
class TCarelessServer {
  public:
    explicit TCarelessServer(const std::string& extraIni = {}) : port(FreeLoopbackPort()) {
        const std::string examples = TRV_EXAMPLES_DIR;
        folders = std::make_unique<TServerFolders>(
            "StaticDataFile=" + examples +
            "/data/master.xml\n[Options]\nNumberOfThreads=1\nLogFolder=" + Logs() +
            "\n[TCP]\nAddress=127.0.0.1\nPort=" + std::to_string(port) + "\nSendTimeout=600\n" + extraIni);
        std::filesystem::create_directories(Logs());
    }
    ~TCarelessServer() {
        KillAndReap(pid);
        std::error_code ec;
        std::filesystem::remove_all(Logs(), ec);
    }
    bool Start() {
        pid = SpawnTrevalo(folders->Ini(), folders->Path("console.txt"));
        return pid > 0 &&
               WaitUntil([&] { return Log().find("TCP listener bound to") != std::string::npos; }, 60s);
    }
    std::string Logs() const {
        return (std::filesystem::temp_directory_path() /
                ("trv_careless_logs_" + std::to_string(::getpid()) + "_" + std::to_string(port)))
            .string();
    }
    std::string Log() const {
        std::string all;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Logs(), ec)) all += ReadFile(e.path());
        return all;
    }
    bool Logged(const std::string& part) const {
        return WaitUntil([&] { return Log().find(part) != std::string::npos; }, 60s);
    }
    std::string Send(const std::string& line) const {
        TClient client(port);
        client.SetTimeout(600);  // a real plan on a busy machine can take minutes
        client.SendLine(line);
        return client.ReadBlock();
    }
    // The peak resident size of the server so far, in kB.
    long PeakKb() const {
        const std::string status = ReadFile("/proc/" + std::to_string(pid) + "/status");
        const std::size_t at = status.find("VmHWM:");
        return at == std::string::npos ? -1 : std::stol(status.substr(at + 6));
    }

    uint16_t port;
    std::unique_ptr<TServerFolders> folders;
    pid_t pid = -1;
};

std::string ExampleJob(const char* name) {
    return OneLine(ReadFile(std::string(TRV_EXAMPLES_DIR) + "/jobs/" + name));
}

std::string Replaced(std::string text, const std::string& what, const std::string& with) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + with.size()))
        text.replace(at, what.size(), with);
    return text;
}

// The value of an attribute of the first element that holds marker, "" when there is none.
std::string AttributeNear(const std::string& text, const std::string& marker, const std::string& attribute) {
    const std::size_t at = text.find(marker);
    if (at == std::string::npos) return {};
    const std::size_t start = text.rfind('<', at);
    const std::size_t end = text.find('>', at);
    const std::string element = text.substr(start, end - start);
    const std::size_t a = element.find(" " + attribute + "=\"");
    if (a == std::string::npos) return {};
    const std::size_t from = a + attribute.size() + 3;
    return element.substr(from, element.find('"', from) - from);
}

TEST(CarelessInputProcess, EmptyFolderSettingsAreTheirDefaultsNeverTheRoot) {
    // Every folder left empty: the defaults, each relative to the working folder or to the one
    // it follows, never "/".
    TServerFolders scratch;
    scratch.Write("empty.ini",
                  "[Data]\nInputFolder=\nOriginalDataFolder=\nOutputFolder=\n[Options]\nLogFolder=\n"
                  "[Graphics]\nImageFolder=\nSecondaryImageFolder=\n");
    const pid_t printer = SpawnProgram(
        {TRV_TREVALO_EXE, "-ini", scratch.Path("empty.ini"), "--print-settings"}, scratch.Path("out.txt"));
    bool ended = false;
    EXPECT_EQ(WaitForExitOf(printer, 120s, ended), 0);
    if (!ended) KillAndReap(printer);
    const std::string out = scratch.Read("out.txt");
    for (const char* line : {"InputFolder=Input/\n", "OriginalDataFolder=Input/\n", "OutputFolder=Output/\n",
                             "LogFolder=Input/\n", "Graphics.ImageFolder=Output/\n"})
        EXPECT_NE(out.find(line), std::string::npos) << line << out;

    // An empty image folder of a running server: pictures go to the output folder.
    TCarelessServer server("[Graphics]\nImageFolder=\nCreateLoadImage=1\n");
    ASSERT_TRUE(server.Start()) << server.folders->Read("console.txt");
    const std::string loadId = "FOLDERS-" + std::to_string(::getpid());
    const std::string answer =
        server.Send("OPTIMIZE " + Replaced(ExampleJob("small_job.xml"), "EXAMPLE-1", loadId));
    const std::string jobId = AttributeNear(answer, "<systeminformation", "jobid").substr(0, 24);
    ASSERT_EQ(jobId.size(), 24u) << answer.substr(0, 300);
    const std::string picture = jobId + "_" + loadId + "_default_001.jpg";
    EXPECT_TRUE(WaitUntil([&] { return server.folders->Exists("out/" + picture); }, 60s)) << picture;
    EXPECT_FALSE(std::filesystem::exists("/" + picture));
    EXPECT_TRUE(server.Logged("Setting [Graphics] ImageFolder is empty: the default " +
                              server.folders->Dir("out") + " is used"));
}

TEST(CarelessInputProcess, IdsAndRepeatedTextsPastTheCapAreRefusedFromEverySource) {
    TCarelessServer server;
    ASSERT_TRUE(server.Start()) << server.folders->Read("console.txt");
    const std::string xml = ExampleJob("small_job.xml");
    const std::string json = ExampleJob("small_job.json");
    const std::string mega(1 << 20, 'M');
    const std::string refusedId =
        "<trevalo><status result=\"refused\" reason=\"id longer than 1024 bytes: loadid\"/>"
        "</trevalo>\r\n.\r\n";

    // A key written with an escape is the key it stands for.
    const std::string escaped = Replaced(Replaced(json, "\"loadid\"", "\"load\\u0069d\""), "EXAMPLE-1", mega);
    const long before = server.PeakKb();
    EXPECT_EQ(server.Send("OPTIMIZE " + escaped), refusedId);

    // A text the answer repeats into every block: its line's ponumber. The bound this test
    // states: the answer is the refusal, and the server's peak grows by less than 64 MB (a
    // 1 MB ponumber in 100 containers made a 105 MB answer and a 678 MB peak).
    const std::string line = "productid=\"CARTON-S\"";
    const std::string poAnswer =
        server.Send("OPTIMIZE " + Replaced(xml, line, line + " ponumber=\"" + mega + "\""));
    EXPECT_EQ(poAnswer,
              "<trevalo><status result=\"refused\" reason=\"text longer than 1024 bytes: ponumber\"/>"
              "</trevalo>\r\n.\r\n");
    EXPECT_LT(server.PeakKb() - before, kPeakGrowthKb) << before;
    // At the cap the job is planned and every block carries it.
    const std::string atCap(1024, 'P');
    const std::string planned =
        server.Send("OPTIMIZE " + Replaced(xml, line, line + " ponumber=\"" + atCap + "\""));
    EXPECT_EQ(AttributeNear(planned, "<block id=\"CARTON-S\"", "ponumber"), atCap) << planned.substr(0, 300);

    // A job file of the input folder: answered as refused, in a small result file of its own.
    server.folders->Write("input/big.json", Replaced(json, "EXAMPLE-1", mega));
    std::string resultName;
    ASSERT_TRUE(WaitUntil(
        [&] {
            for (const auto& e : std::filesystem::directory_iterator(server.folders->Path("out")))
                if (e.path().filename().string().rfind("big_", 0) == 0)
                    resultName = e.path().filename().string();
            return !resultName.empty();
        },
        120s));
    const std::string result = server.folders->Read("out/" + resultName);
    EXPECT_NE(result.find("refused: id longer than 1024 bytes: loadid"), std::string::npos)
        << result.substr(0, 300);
    EXPECT_LT(result.size(), 1024u);
    EXPECT_TRUE(server.Logged("refused: id longer than 1024 bytes: loadid"));
}

TEST(CarelessInputProcess, AnXmlJobIsLoggedAsAnExcerpt) {
    TCarelessServer server;
    ASSERT_TRUE(server.Start()) << server.folders->Read("console.txt");
    // Notes are no capped text: 200 kB of them are planned, and logged as a JSON job is.
    const std::string notes(200 * 1024, 'N');
    const std::string job =
        Replaced(ExampleJob("small_job.xml"), "numstages=", "notes=\"" + notes + "\" numstages=");
    const std::size_t logBefore = server.Log().size();
    EXPECT_NE(server.Send("OPTIMIZE " + job).find("<loadedcontainer"), std::string::npos);
    EXPECT_TRUE(server.Logged("... (" + std::to_string(job.size()) + " bytes)"));
    const std::string log = server.Log();
    EXPECT_EQ(log.find(std::string(2048, 'N')), std::string::npos);
    EXPECT_LT(log.size() - logBefore, 64u * 1024);
}

TEST(CarelessInputProcess, ValuesThatAreNotOfTheirKindAreRefusedListedAndNeverCounted) {
    TCarelessServer server;
    ASSERT_TRUE(server.Start()) << server.folders->Read("console.txt");
    const std::string last =
        "<producttoload loadid=\"EXAMPLE-1\" stage=\"1\" autoid=\"4\" productid=\"GIRDER-15M\" "
        "quantity=\"1\"/>";
    std::string xml = ExampleJob("small_job.xml");
    ASSERT_NE(xml.find(last), std::string::npos);
    const auto line = [](int autoid, const char* product, const char* quantity) {
        return "<producttoload loadid=\"EXAMPLE-1\" stage=\"1\" autoid=\"" + std::to_string(autoid) +
               "\" productid=\"" + product + "\" quantity=\"" + quantity + "\"/>";
    };
    xml = Replaced(xml, last,
                   last + line(5, "CARTON-S", "-3") + line(6, "CARTON-S", "x") + line(7, "CARTON-L", "1.5") +
                       line(8, "ODD", "2"));
    xml = Replaced(xml, "</vexlo>",
                   "<products><product productid=\"ODD\" length=\"NaN\" width=\"40\" "
                   "height=\"30\"/></products></vexlo>");
    const std::string answer = server.Send("OPTIMIZE " + xml);
    // The 39 units of the example; no refused line counts, none below 0.
    EXPECT_EQ(AttributeNear(answer, "<stage ", "totalunits"), "39") << answer.substr(0, 400);
    EXPECT_LE(std::stoi("0" + AttributeNear(answer, "<stage ", "loadedunits")), 39);
    // Each refused line listed unloaded with no units and its reason.
    const std::pair<const char*, const char*> refused[] = {
        {"CARTON-S", "5"}, {"CARTON-S", "6"}, {"CARTON-L", "7"}};
    for (const auto& [product, autoid] : refused) {
        const std::string marker =
            std::string("<unloadedproduct id=\"") + product + "\" autoid=\"" + autoid + "\"";
        EXPECT_EQ(AttributeNear(answer, marker, "quantity"), "0") << marker;
        EXPECT_EQ(AttributeNear(answer, marker, "diagnostics"), "bad_quantity ") << marker;
    }
    // The line of a product refused for its length goes with it, for that key.
    EXPECT_EQ(AttributeNear(answer, "<unloadedproduct id=\"ODD\"", "quantity"), "0");
    EXPECT_EQ(AttributeNear(answer, "<unloadedproduct id=\"ODD\"", "diagnostics"), "bad_length ");
    for (const std::string warning :
         {"XML producttoload #5 (productid \"CARTON-S\", autoid 5) refused: \"quantity\" is \"-3\", not a "
          "whole number "
          "of zero or more",
          "XML producttoload #6 (productid \"CARTON-S\", autoid 6) refused: \"quantity\" is \"x\"",
          "XML producttoload #7 (productid \"CARTON-L\", autoid 7) refused: \"quantity\" is \"1.5\"",
          "XML product #1 (productid \"ODD\") refused: \"length\" is \"NaN\", not a number"})
        EXPECT_TRUE(server.Logged(warning)) << warning;

    // JSON, with diagnostics: a line of a product nobody knows is listed, not dropped, and -3
    // is refused as in XML.
    const std::string jsonLast = "\"autoid\":4,\"productid\":\"GIRDER-15M\",\"quantity\":1}";
    std::string json = ExampleJob("small_job.json");
    ASSERT_NE(json.find(jsonLast), std::string::npos);
    json = Replaced(
        json, jsonLast,
        jsonLast +
            ",{\"loadid\":\"EXAMPLE-1\",\"stage\":1,\"autoid\":5,\"productid\":\"CARTON-S\",\"quantity\":-3}"
            ",{\"loadid\":\"EXAMPLE-1\",\"stage\":1,\"autoid\":6,\"productid\":\"NOBODY\",\"quantity\":2}");
    json = Replaced(json, "\"threadmask\":1", "\"threadmask\":1,\"diagnostics\":true");
    const std::string jsonAnswer = server.Send("OPTIMIZE " + json);
    EXPECT_NE(jsonAnswer.find(
                  "{\"loadid\": \"EXAMPLE-1\",\"autoid\": 5,\"quantity\": 0,\"productid\": \"CARTON-S\""),
              std::string::npos)
        << jsonAnswer.substr(0, 400);
    EXPECT_NE(jsonAnswer.find("\"diagnostics\": \"bad_quantity \""), std::string::npos);
    EXPECT_NE(
        jsonAnswer.find("{\"loadid\": \"EXAMPLE-1\",\"autoid\": 6,\"quantity\": 2,\"productid\": \"NOBODY\","
                        "\"ponumber\": \"\",\"diagnostics\": \"bad_product \"}"),
        std::string::npos);
    EXPECT_NE(jsonAnswer.find("\"totalunits\": 41"), std::string::npos);
    EXPECT_TRUE(server.Logged(
        "JSON producttoload #5 (productid \"CARTON-S\", autoid 5) refused: \"quantity\" is -3"));
}

// A product whose size or weight cannot be planned (0 or below, or not a number at all) refuses
// its own lines with the key to mend; every good line of the stage is planned and counted. One
// rule for XML and JSON jobs.
TEST(CarelessInputProcess, AProductThatCannotBePlannedRefusesOnlyItsLines) {
    TCarelessServer server;
    ASSERT_TRUE(server.Start()) << server.folders->Read("console.txt");
    struct Case {
        const char* xml;  // the sizes of product P
        const char* json;
        const char* key;
    };
    const Case cases[] = {
        {R"(length="60" width="40" height="40" weight="0")", R"("length":60,"width":40,"height":40,"weight":0)",
         "weight"},
        {R"(length="60" width="40" height="40" weight="-2")", R"("length":60,"width":40,"height":40,"weight":-2)",
         "weight"},
        {R"(length="0" width="40" height="40" weight="12")", R"("length":0,"width":40,"height":40,"weight":12)",
         "length"},
        {R"(length="60" width="-40" height="40" weight="12")", R"("length":60,"width":-40,"height":40,"weight":12)",
         "width"},
        {R"(length="60" width="40" height="40" weight="x")", R"("length":60,"width":40,"height":40,"weight":"x")",
         "weight"},
        {R"(length="60" width="40" height="NaN" weight="12")", R"("length":60,"width":40,"height":"NaN","weight":12)",
         "height"},
    };
    for (const Case& c : cases) {
        for (const bool json : {false, true}) {
            SCOPED_TRACE(json ? c.json : c.xml);
            std::string job;
            if (json) {
                job = std::string(R"({"vexlo":{"settings":{"setting":[{"settingsid":"S","maxnonimproveiters":5}]},)") +
                      R"("containers":{"container":[{"containerid":"C","type":"Truck","settingsid":"S","depth":720,"width":245,"height":250,"maxweight":9000}]},)" +
                      R"("products":{"product":[{"productid":"P",)" + c.json +
                      R"(},{"productid":"G","length":50,"width":50,"height":50,"weight":10}]},)" +
                      R"("loads":{"load":[{"loadid":"J","numstages":1,"threadmask":1}]},)" +
                      R"("containerstoload":{"containertoload":[{"loadid":"J","stage":1,"containerid":"C","containernum":1,"sequence":1}]},)" +
                      R"("productstoload":{"producttoload":[{"loadid":"J","stage":1,"autoid":1,"productid":"P","quantity":5},)" +
                      R"({"loadid":"J","stage":1,"autoid":2,"productid":"G","quantity":2}]}}})";
            } else {
                job = std::string(R"(<vexlo><settings><setting settingsid="S" maxnonimproveiters="5"/></settings>)") +
                      R"(<containers><container containerid="C" type="Truck" settingsid="S" depth="720" width="245" height="250" maxweight="9000"/></containers>)" +
                      R"(<products><product productid="P" )" + c.xml +
                      R"(/><product productid="G" length="50" width="50" height="50" weight="10"/></products>)" +
                      R"(<loads><load loadid="J" numstages="1" threadmask="1"/></loads>)" +
                      R"(<containerstoload><containertoload loadid="J" stage="1" containerid="C" containernum="1" sequence="1"/></containerstoload>)" +
                      R"(<productstoload><producttoload loadid="J" stage="1" autoid="1" productid="P" quantity="5"/>)" +
                      R"(<producttoload loadid="J" stage="1" autoid="2" productid="G" quantity="2"/></productstoload></vexlo>)";
            }
            const std::string answer = server.Send("OPTIMIZE " + job);
            const std::string reason = std::string("bad_") + c.key + " ";
            if (json) {
                EXPECT_NE(answer.find("\"loadedunits\": 2"), std::string::npos) << answer.substr(0, 600);
                EXPECT_NE(answer.find("\"totalunits\": 2"), std::string::npos);
                EXPECT_NE(answer.find(R"({"loadid": "J","autoid": 1,"quantity": 0,"productid": "P")"), std::string::npos)
                    << answer;
                EXPECT_NE(answer.find("\"diagnostics\": \"" + reason + "\""), std::string::npos);
            } else {
                EXPECT_EQ(AttributeNear(answer, "<stage ", "loadedunits"), "2") << answer.substr(0, 600) << "\n" << job;
                EXPECT_EQ(AttributeNear(answer, "<stage ", "totalunits"), "2");
                EXPECT_EQ(AttributeNear(answer, "<unloadedproduct id=\"P\"", "quantity"), "0") << answer;
                EXPECT_EQ(AttributeNear(answer, "<unloadedproduct id=\"P\"", "diagnostics"), reason);
            }
        }
    }
    EXPECT_TRUE(server.Logged("Product P has invalid dimensions or weight"));
    EXPECT_TRUE(server.Logged("Product-to-load line autoid 1 (product P) refused: bad_weight"));
}

// A load of no stages is refused with its reason; a thread mask with no bit set is planned with
// the default mask and the answer says so; a container with a payload that is no number is not
// used. XML and JSON alike.
TEST(CarelessInputProcess, LoadsAndContainersReadWronglyAreAnsweredSoundly) {
    TCarelessServer server;
    ASSERT_TRUE(server.Start()) << server.folders->Read("console.txt");
    const auto xmlJob = [](const std::string& load) {
        return std::string(R"(<vexlo><settings><setting settingsid="S" maxnonimproveiters="5"/></settings>)") +
               R"(<containers><container containerid="C" type="Truck" settingsid="S" depth="720" width="245" height="250" maxweight="9000"/></containers>)" +
               R"(<products><product productid="G" length="50" width="50" height="50" weight="10"/></products>)" +
               R"(<loads><load loadid="J" )" + load + R"(/></loads>)" +
               R"(<containerstoload><containertoload loadid="J" stage="1" containerid="C" containernum="1" sequence="1"/></containerstoload>)" +
               R"(<productstoload><producttoload loadid="J" stage="1" autoid="1" productid="G" quantity="4"/></productstoload></vexlo>)";
    };
    const auto jsonJob = [](const std::string& load) {
        return std::string(R"({"vexlo":{"settings":{"setting":[{"settingsid":"S","maxnonimproveiters":5}]},)") +
               R"("containers":{"container":[{"containerid":"C","type":"Truck","settingsid":"S","depth":720,"width":245,"height":250,"maxweight":9000}]},)" +
               R"("products":{"product":[{"productid":"G","length":50,"width":50,"height":50,"weight":10}]},)" +
               R"("loads":{"load":[{"loadid":"J",)" + load + R"(}]},)" +
               R"("containerstoload":{"containertoload":[{"loadid":"J","stage":1,"containerid":"C","containernum":1,"sequence":1}]},)" +
               R"("productstoload":{"producttoload":[{"loadid":"J","stage":1,"autoid":1,"productid":"G","quantity":4}]}}})";
    };
    const std::string noStages = "the load has numstages 0: a load has at least one stage";
    for (const std::string& job : {xmlJob(R"(numstages="0" threadmask="1")"), jsonJob(R"("numstages":0,"threadmask":1)")}) {
        const std::string answer = server.Send("OPTIMIZE " + job);
        EXPECT_NE(answer.find("result=\"refused\""), std::string::npos) << answer;
        EXPECT_NE(answer.find(noStages), std::string::npos) << answer;
    }
    EXPECT_TRUE(server.Logged(noStages));
    const std::string noThreads = "the load's threadmask 0 selects no search thread: planned with threadmask 1";
    const std::string xml = server.Send("OPTIMIZE " + xmlJob(R"(numstages="1" threadmask="0")"));
    EXPECT_EQ(AttributeNear(xml, "<stage ", "loadedunits"), "4") << xml.substr(0, 600);
    EXPECT_NE(xml.find(noThreads), std::string::npos) << xml;
    const std::string json = server.Send("OPTIMIZE " + jsonJob(R"("numstages":1,"threadmask":0)"));
    EXPECT_NE(json.find("\"loadedunits\": 4"), std::string::npos) << json.substr(0, 600);
    EXPECT_NE(json.find(noThreads), std::string::npos) << json;
    EXPECT_FALSE(server.Logged("Serious error"));

    // A container whose payload is no number is not used (never read as "no limit"), and the
    // answer says so.
    const std::string load = R"(numstages="1" threadmask="1")";
    const std::string badXml =
        server.Send("OPTIMIZE " + Replaced(xmlJob(load), R"(maxweight="9000")", R"(maxweight="x")"));
    EXPECT_EQ(AttributeNear(badXml, "<stage ", "loadedunits"), "0") << badXml.substr(0, 600);
    EXPECT_NE(badXml.find("container C refused: "), std::string::npos) << badXml;
    EXPECT_NE(badXml.find("; it is not used"), std::string::npos);
    const std::string badJson = server.Send(
        "OPTIMIZE " + Replaced(jsonJob(R"("numstages":1,"threadmask":1)"), R"("maxweight":9000)", R"("maxweight":"x")"));
    EXPECT_NE(badJson.find("\"loadedunits\": 0"), std::string::npos) << badJson.substr(0, 600);
    EXPECT_NE(badJson.find("container C refused: "), std::string::npos) << badJson;
    EXPECT_TRUE(server.Logged("XML container #1 (containerid \"C\") refused: \"maxweight\" is \"x\", not a number"));

    // A load key that is no whole number is planned with its default, and the answer says so; a
    // container line whose containernum is none offers no container, as one of 0, with why.
    struct TCase {
        const char* name;
        std::string job;
        const char* loadedunits;
        std::vector<std::string> said;  // each in the answer's warnings, as the text reads
    };
    const std::string ctlXml = R"(containernum="1")", ctlJson = R"("containernum":1)";
    const TCase cases[] = {
        {"xml load keys", xmlJob(R"(numstages="1e400" threadmask="x" maxoverallruntime="x9")"), "4",
         {R"(the load's numstages "1e400" is not a whole number: planned with numstages 1)",
          R"(the load's threadmask "x" is not a whole number: planned with threadmask 1)",
          R"(the load's maxoverallruntime "x9" is not a whole number: planned with maxoverallruntime 2147483647)"}},
        {"json load keys", jsonJob(R"("numstages":1e400,"threadmask":"x","maxoverallruntime":true)"), "4",
         {R"(the load's numstages 1e400 is not a whole number: planned with numstages 1)",
          R"(the load's threadmask "x" is not a whole number: planned with threadmask 1)",
          R"(the load's maxoverallruntime true is not a whole number: planned with maxoverallruntime 2147483647)"}},
        {"xml containernum", Replaced(xmlJob(load), ctlXml, R"(containernum="x")"), "0",
         {R"(container line 1 (C) refused: "containernum" is "x", not a whole number: no container of it is used)"}},
        {"xml quantity", Replaced(xmlJob(load), ctlXml, R"(quantity="1e400")"), "0",
         {R"(container line 1 (C) refused: "quantity" is "1e400", not a whole number: no container of it is used)"}},
        {"json containernum", Replaced(jsonJob(R"("numstages":1)"), ctlJson, R"("containernum":1e400)"), "0",
         {R"(container line 1 (C) refused: "containernum" is 1e400, not a whole number: no container of it is used)"}},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string answer = server.Send("OPTIMIZE " + c.job);
        const bool json = answer.starts_with("{");
        if (json)
            EXPECT_NE(answer.find(std::string("\"loadedunits\": ") + c.loadedunits), std::string::npos) << answer;
        else
            EXPECT_EQ(AttributeNear(answer, "<stage ", "loadedunits"), c.loadedunits) << answer;
        for (const std::string& said : c.said)
            EXPECT_NE(answer.find(Replaced(said, "\"", json ? "\\\"" : "&quot;")), std::string::npos) << said << "\n" << answer;
    }
}

}  // namespace
}  // namespace trv::test
