// The real program on the bundled example master data and job: a job sent over TCP and the same
// job dropped into the input folder, then an orderly shutdown.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <pugixml.hpp>
#include <sstream>

#include "formats/json_value.hpp"
#include "http_peer.hpp"
#include "model/io_fixture.hpp"
#include "foundation/one_line.hpp"
#include "server_process.hpp"
#include "tcp_fixture.hpp"

// Starts the server as a child process, talks to it over loopback TCP and through its input
// folder, and judges the answers by their content. A test builds a TServerProcess, waits until the
// log reports the TCP listener, sends work and compares what comes back with the job. CheckResult
// and CheckJsonResult do this for plans, by balancing units and testing box geometry. Where a
// remote endpoint is needed, a TPeer in the test stands in for it and its recorded requests are
// examined afterwards. The log folder is shared state: it is polled for progress and searched
// after shutdown, and it disappears with the TServerProcess, so it has to be read before that
// object goes.
extern char** environ;

namespace trv::test {
namespace {

using namespace std::chrono_literals;

// The program, started on settings in scratch folders; killed if a test leaves it running.
class TServerProcess {
public:
    // options: more [Options] lines; sections: more sections; data: more [Data] lines.
    explicit TServerProcess(const std::string& options = "", const std::string& sections = "",
                            const std::string& staticFile = "master.xml", const std::string& data = "")
        : port(FreeLoopbackPort()) {
        // The order of the pieces below matters because a settings line belongs to the section
        // header above it. The data text must therefore come before [Options], the options text
        // before [TCP], and the sections text last, bringing its own headers.
        const std::string examples = TRV_EXAMPLES_DIR;
        folders = std::make_unique<TServerFolders>(
            "StaticDataFile=" + examples + "/data/" + staticFile + "\n" + data + "\n[Options]\nNumberOfThreads=2\nLogFolder=" + Logs() +
            "\n" + options + "\n[TCP]\nAddress=127.0.0.1\nPort=" + std::to_string(port) +
            "\nControlHosts=127.0.0.1\n" + sections);
        // Must come before the first Log() call: the directory iterator there throws if the folder
        // does not exist yet.
        std::filesystem::create_directories(Logs());
        // The console output goes to a file in the scratch folders, so a test whose server never
        // starts listening can print it as its failure message.
        pid = SpawnTrevalo(folders->Ini(), folders->Path("console.txt"));
    }
    // Ends the process before deleting its logs, so nothing is still writing into the folder. A
    // test that leaves early through a failed ASSERT also passes here and leaves no server behind.
    ~TServerProcess() {
        if (!exited) KillAndReap(pid);
        // With an error_code, remove_all reports a failure here instead of throwing out of the
        // destructor.
        std::error_code ec;
        std::filesystem::remove_all(Logs(), ec);
    }
    // The test's process id and the server's port together keep apart the folders of test programs
    // running at once and of servers within one program. The constructor can call this because
    // port is set in its initializer list, before the body runs.
    std::string Logs() const {
        return (std::filesystem::temp_directory_path() /
                ("trv_e2e_logs_" + std::to_string(::getpid()) + "_" + std::to_string(port)))
            .string();
    }
    // Reads the files afresh on each call, which is what lets a WaitUntil condition see new lines.
    // The files are joined in directory order, which is unspecified, so positions in the text can
    // be compared only within one file.
    std::string Log() const {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(Logs())) all += ReadFile(e.path());
        return all;
    }
    // Waits (bounded) for the process to end; its exit status, or -1.
    int WaitForExit(std::chrono::seconds bound) { return WaitForExitOf(pid, bound, exited); }

    // Picked before the server starts, because it goes both into the settings and into the name of
    // the log folder.
    uint16_t port;
    std::unique_ptr<TServerFolders> folders;
    pid_t pid = -1;
    // Handed to WaitForExitOf by WaitForExit and read by the destructor: once it is true, the
    // process is not killed again.
    bool exited = false;
};

// Checks a result document against its job: every ordered unit is in a block or counted as
// unloaded, the blocks lie inside their container and no two of one container overlap.
void CheckResult(const std::string& xml, const std::string& jobXml, const pugi::xml_document& master) {
    // The ASSERT macros return from this function only, so a caller carries on after a failed
    // check. They also need a void function, which is why nothing is returned.
    pugi::xml_document doc, job;
    ASSERT_TRUE(doc.load_string(xml.c_str())) << xml;
    ASSERT_TRUE(job.load_string(jobXml.c_str()));
    const pugi::xml_node root = doc.child("vexlo");
    ASSERT_TRUE(root) << xml;
    std::map<std::string, double> ordered, placed;
    // Quantities are added up per product because a job may order one product on several lines:
    // lines of 4 and 2 units count as 6.
    for (auto p : job.child("vexlo").child("productstoload").children("producttoload"))
        ordered[p.attribute("productid").value()] += p.attribute("quantity").as_double();
    ASSERT_FALSE(ordered.empty());
    for (auto u : root.child("unloadedproducts").children("unloadedproduct"))
        placed[u.attribute("id").value()] += u.attribute("quantity").as_double();
    // Stands before the blocks are added, so at this point placed holds unloaded units only. A
    // girder that was put into a block would leave the value at 0 and fail here.
    EXPECT_GT(placed["GIRDER-15M"], 0) << "the girder is longer than the trailer";
    // Two opposite corners of a block: x runs along the container's depth, y along its width and z
    // along its height.
    struct TBox {
        double x0, y0, z0, x1, y1, z1;
    };
    std::map<int, std::vector<TBox>> boxes;
    std::map<int, std::string> containerOf;
    // Blocks name their container by sequence number, while the master data knows it by id. This
    // map joins the two, and two loaded containers of the same type keep separate numbers.
    for (auto lc : root.child("loadedcontainers").children("loadedcontainer"))
        containerOf[lc.attribute("seqno").as_int()] = lc.attribute("containerid").value();
    for (auto b : root.child("blocks").children("block")) {
        placed[b.attribute("productid").value()] += b.attribute("quantity").as_double();
        const TBox box{b.attribute("depthcoord").as_double(),
                       b.attribute("widthcoord").as_double(),
                       b.attribute("heightcoord").as_double(),
                       b.attribute("depthcoord").as_double() + b.attribute("length").as_double(),
                       b.attribute("widthcoord").as_double() + b.attribute("width").as_double(),
                       b.attribute("heightcoord").as_double() + b.attribute("height").as_double()};
        const int seq = b.attribute("containerseqno").as_int();
        const pugi::xml_node c =
            master.child("masterdata").child("containers").find_child_by_attribute("containerid",
                                                                                   containerOf[seq].c_str());
        ASSERT_TRUE(c) << "block in an unknown container " << seq;
        // Tolerance for rounding in the coordinates. A block may stick out of its container, or
        // reach into its neighbour, by up to this much without failing.
        const double eps = 1e-6;
        EXPECT_TRUE(box.x0 >= -eps && box.y0 >= -eps && box.z0 >= -eps &&
                    box.x1 <= c.attribute("depth").as_double() + eps &&
                    box.y1 <= c.attribute("width").as_double() + eps &&
                    box.z1 <= c.attribute("height").as_double() + eps);
        // Two boxes overlap only if they do so on all three axes, so touching faces pass: with x
        // ranges 0 to 400 and 400 to 800, 400 < 400 - eps is false.
        for (const TBox& o : boxes[seq])
            EXPECT_FALSE(box.x0 < o.x1 - eps && o.x0 < box.x1 - eps && box.y0 < o.y1 - eps && o.y0 < box.y1 - eps &&
                         box.z0 < o.z1 - eps && o.z0 < box.z1 - eps)
                << "two blocks overlap";
        // Added after the loop, so a block is not compared with itself and each pair is tested
        // once.
        boxes[seq].push_back(box);
    }
    // Equality of the whole maps works in both directions: a lost or doubled unit changes a sum,
    // and a product that was not ordered adds a key. Whole quantities add up exactly in a double,
    // so no tolerance is needed.
    EXPECT_EQ(placed, ordered);
}

TEST(EndToEnd, JobOverTcpAndFromTheInputFolderThenShutdown) {
    const std::string examples = TRV_EXAMPLES_DIR;
    pugi::xml_document master;
    ASSERT_TRUE(master.load_file((examples + "/data/master.xml").c_str()));
    const std::string job = ReadFile(examples + "/jobs/small_job.xml");

    TServerProcess server;
    ASSERT_GT(server.pid, 0);
    // Connecting before the listener is bound would be refused, so the log line serves as the
    // ready signal. Loading the master data falls into this time too, hence the generous bound.
    ASSERT_TRUE(WaitUntil([&] { return server.Log().find("TCP listener bound to") != std::string::npos; }, 60s))
        << server.folders->Read("console.txt");

    // A command is one line, so the job's line breaks have to go. Each becomes a space rather than
    // nothing, because a break may be all that separates two attributes. The unchanged job is
    // still what the result is checked against.
    std::string line = job;
    std::erase(line, '\r');
    std::replace(line.begin(), line.end(), '\n', ' ');
    {
        TClient client(server.port);
        client.SetTimeout(600);  // a real plan on a busy machine can take minutes
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.SendLine("OPTIMIZE " + line));
        std::string reply = client.ReadBlock();
        // Guards the next line: with fewer than three characters, size() - 3 would wrap around to
        // a huge position and substr would throw.
        ASSERT_GE(reply.size(), 3u) << reply;
        ASSERT_EQ(reply.substr(reply.size() - 3), ".\r\n") << reply;
        // Cuts off the end mark, then the line ends before it, so CheckResult gets the bare
        // document.
        reply.resize(reply.size() - 3);
        while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
        CheckResult(reply, job, master);
    }

    // The same job by the other route. The result appears as EXAMPLE-1.xml rather than under the
    // input file's name, so the two names differ on purpose here.
    server.folders->Write("input/small_job.xml", job);
    ASSERT_TRUE(WaitUntil([&] { return server.folders->Exists("out/EXAMPLE-1.xml"); }, 60s));
    const std::string saved = server.folders->Read("out/EXAMPLE-1.xml");
    ASSERT_GE(saved.size(), 2u);
    // A saved result ends with a plain line end, without the dot that closes a TCP reply.
    EXPECT_EQ(saved.substr(saved.size() - 2), "\r\n");
    CheckResult(saved.substr(0, saved.size() - 2), job, master);
    // Polled instead of checked at once, since the done file may appear a moment after the result.
    // Its name turns the dot of the extension into an underscore: small_job.xml gives
    // small_job_xml.done.
    EXPECT_TRUE(WaitUntil([&] { return server.folders->Exists("done/small_job_xml.done"); }));
    EXPECT_FALSE(server.folders->Exists("input/small_job.xml"));

    {
        TClient client(server.port);
        ASSERT_TRUE(client.SendLine("DIE"));
        // The reply is read before the connection closes, so the test knows the command was
        // accepted before it starts waiting for the exit.
        EXPECT_EQ(client.ReadLine(), "200 <trevalo reply=\"OK\"/>\r\n");
    }
    // Status 0 means the process ended by itself; a crash or a run past the bound gives another
    // value.
    EXPECT_EQ(server.WaitForExit(60s), 0);

    const std::string log = server.Log();
    std::size_t at = 0;
    // Each search starts where the previous step was found, so a step logged too early is not
    // found again and fails as out of order. The two numbered optimizer threads match
    // NumberOfThreads=2 in the settings.
    for (const char* step :
         {"Client requests shutdown", "Free: Internals thread", "Free: File scanner & handler", "Free: Optimizer threads",
          "Free: Optimizer thread #0", "Free: Optimizer thread #1", "Free: ReportHandler", "Free: Graphics",
          "Free: TCP/SOAP interface", "Free: Logger", "Closing down"}) {
        at = log.find(step, at);
        ASSERT_NE(at, std::string::npos) << "missing or out of order: " << step << "\n" << log;
    }
}

// A manual plan of the "Brenn" customer is not optimized: the caller gets it back as it came and
// the customer's VoicePick endpoint gets one message with a row per product of each pallet.
TEST(EndToEnd, AManualBrennLoadGoesBackAndToVoicePick) {
    const std::string secret = "e2e-Client-Secret-9";
    // Declared before the server, so it is destroyed after it and can take requests for as long as
    // the server runs.
    TPeer peer;
    peer.Answer(200, "", 200);
    TServerProcess server("FeatureCode=Brenn", "[VoicePick]\nEndPoint=http://127.0.0.1:" + std::to_string(peer.Port()) +
                                                   "/vp\nClientId=e2e-client\nClientSecret=" + secret + "\n");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Log().find("TCP listener bound to") != std::string::npos; }, 60s))
        << server.folders->Read("console.txt");

    const std::string load = "ROUTE0001_301231";
    // Stage 1 fills two pallets and stage 2 puts them into the truck. The iulcseqno of a stage 2
    // line is the seqno of a stage 1 container: autoid 4 has iulcseqno 2 and so means the pallet
    // with the 6 CARTON-S. The truck's blocks list autoid 4 before 3, the reverse of the pallet
    // order, so that the test can tell which order the message follows.
    const std::string job =
        "<vexlo><loads><load loadid=\"" + load + "\" numstages=\"2\" userstring2=\"Manual\"/></loads>"
        "<productstoload>"
        "<producttoload loadid=\"" + load + "\" stage=\"1\" autoid=\"1\" productid=\"CARTON-L\" quantity=\"4\" "
        "ponumber=\"PO1\" batch=\"2\" puserstring1=\"CUST00000001\"/>"
        "<producttoload loadid=\"" + load + "\" stage=\"1\" autoid=\"2\" productid=\"CARTON-S\" quantity=\"6\" "
        "ponumber=\"PO2\" batch=\"3\" puserstring1=\"CUST00000002\"/>"
        "<producttoload loadid=\"" + load + "\" stage=\"2\" autoid=\"3\" productid=\"PALLET-EU\" quantity=\"1\" iulcseqno=\"1\"/>"
        "<producttoload loadid=\"" + load + "\" stage=\"2\" autoid=\"4\" productid=\"PALLET-EU\" quantity=\"1\" iulcseqno=\"2\"/>"
        "</productstoload><loadedcontainers>"
        "<loadedcontainer loadid=\"" + load + "\" stage=\"1\" seqno=\"1\" containerid=\"PALLET-EU\" numunits=\"4\" cuserstring1=\"BAY-1\"/>"
        "<loadedcontainer loadid=\"" + load + "\" stage=\"1\" seqno=\"2\" containerid=\"PALLET-EU\" numunits=\"6\" cuserstring1=\"BAY-2\"/>"
        "<loadedcontainer loadid=\"" + load + "\" stage=\"2\" seqno=\"3\" containerid=\"TRUCK-720\" numunits=\"2\"/>"
        "</loadedcontainers><blocks>"
        "<block loadid=\"" + load + "\" stage=\"1\" containerseqno=\"1\" autoid=\"1\" productid=\"CARTON-L\" quantity=\"4\"/>"
        "<block loadid=\"" + load + "\" stage=\"1\" containerseqno=\"2\" autoid=\"2\" productid=\"CARTON-S\" quantity=\"6\"/>"
        "<block loadid=\"" + load + "\" stage=\"2\" containerseqno=\"3\" autoid=\"4\" productid=\"PALLET-EU\" quantity=\"1\"/>"
        "<block loadid=\"" + load + "\" stage=\"2\" containerseqno=\"3\" autoid=\"3\" productid=\"PALLET-EU\" quantity=\"1\"/>"
        "</blocks></vexlo>";
    {
        TClient client(server.port);
        client.SetTimeout(600);  // a real plan on a busy machine can take minutes
        ASSERT_TRUE(client.Connected());
        ASSERT_TRUE(client.SendLine("OPTIMIZE " + job));
        std::string reply = client.ReadBlock();
        // The reply is the plan itself, before the separator, and nothing of the message.
        ASSERT_GE(reply.size(), 3u) << reply;
        ASSERT_EQ(reply.substr(reply.size() - 3), ".\r\n") << reply;
        // Looks for the job text byte for byte. A plan that had been optimized, or merely parsed
        // and written again, would hardly match.
        EXPECT_NE(reply.find(job + "\r\n"), std::string::npos) << reply;
        EXPECT_EQ(reply.find("-==XYZZY==-"), std::string::npos) << reply;
        EXPECT_EQ(reply.find("routeAndLoadPlan"), std::string::npos) << reply;
    }

    {
        TClient client(server.port);
        ASSERT_TRUE(client.SendLine("DIE"));
        EXPECT_EQ(client.ReadLine(), "200 <trevalo reply=\"OK\"/>\r\n");
    }
    EXPECT_EQ(server.WaitForExit(60s), 0);
    const std::string log = server.Log();
    // Fetched after the process has ended, so a message sent at any time in the server's life is
    // counted.
    const std::vector<TRequest> requests = peer.Requests();
    // An ASSERT, because the lines below read requests[0]. It also fails if the message was sent
    // twice.
    ASSERT_EQ(requests.size(), 1u) << log;
    EXPECT_EQ(requests[0].path, "/vp");
    EXPECT_EQ(Header(requests[0].headers, "client_secret"), secret);
    const auto message = TJsonDocument::Parse(requests[0].body);
    ASSERT_NE(message, nullptr) << requests[0].body;
    EXPECT_EQ(message->Root().Member("context").Member("messageType").Text(), "routeAndLoadPlan");
    // Pallet 2 stands first in the truck; each row is the product of its pallet.
    std::vector<std::string> rows;
    // Joins the members of a row into one string, each followed by a space, which is why the
    // expected strings end with one. A difference then shows the whole row in the failure message.
    for (TJsonValue r = message->Root().Member("content").FirstChild(); r; r = r.NextSibling()) {
        std::string row;
        for (const char* m : {"bayNumber", "sku", "orderNumber", "quantity", "stopLocationId", "stopNumber",
                              "routeId", "routeEquipmentId", "deliveryDate"})
            row += std::string(r.Member(m).Text()) + " ";
        rows.push_back(row);
    }
    // Traced for the first row: truck block autoid 4 leads to pallet 2, whose cuserstring1 is
    // BAY-2. Its product line gives CARTON-S, PO2, 6 units, CUST00000002 and batch 3 as the stop
    // number. The digits 301231 at the end of the load id become the date 2030-12-31, and the
    // container TRUCK-720 appears cut to TRUCK-.
    EXPECT_EQ(rows, (std::vector<std::string>{
                        "BAY-2 CARTON-S PO2 6 CUST00000002 3 ROUTE0001_301231 TRUCK- 2030-12-31T00:00 ",
                        "BAY-1 CARTON-L PO1 4 CUST00000001 2 ROUTE0001_301231 TRUCK- 2030-12-31T00:00 "}))
        << log;

    EXPECT_NE(log.find("Optimization result sent to VoicePick via Mule"), std::string::npos) << log;
    // The secret did reach the peer in a header, as checked above, so this proves it was used and
    // still kept out of the log.
    EXPECT_EQ(log.find(secret), std::string::npos);
}

// Checks a JSON result against its JSON job in the same way: every ordered unit placed or
// unloaded, blocks inside their container (sizes from the master data), none overlapping.
void CheckJsonResult(const std::string& text, const std::string& jobText, const std::string& masterText) {
    const auto doc = TJsonDocument::Parse(text);
    ASSERT_NE(doc, nullptr) << text;
    const auto job = TJsonDocument::Parse(jobText);
    const auto master = TJsonDocument::Parse(masterText);
    // Parse gives null for text that is no JSON, so both inputs are checked before their roots are
    // read.
    ASSERT_TRUE(job && master);
    const TJsonValue root = doc->Root().Member("vexlo");
    ASSERT_TRUE(root.IsObject()) << text;
    // Lists are nested two deep in these documents, as in "blocks":{"block":[...]}; this steps
    // through both names to the array.
    const auto items = [](TJsonValue v, const char* plural, const char* singular) {
        return v.Member(plural).Member(singular);
    };
    std::map<std::string, double> ordered, placed;
    for (TJsonValue p = items(job->Root().Member("vexlo"), "productstoload", "producttoload").FirstChild(); p;
         p = p.NextSibling())
        ordered[std::string(p.Member("productid").Text())] += p.Member("quantity").Number();
    ASSERT_FALSE(ordered.empty());
    // Unloaded units carry their product under productid here, whereas the XML result uses id.
    for (TJsonValue u = items(root, "unloadedproducts", "unloadedproduct").FirstChild(); u; u = u.NextSibling())
        placed[std::string(u.Member("productid").Text())] += u.Member("quantity").Number();
    EXPECT_GT(placed["GIRDER-15M"], 0) << "the girder is longer than the trailer";
    std::map<std::string, TJsonValue> containers;
    // Indexes the master data once by container id. Its root is "vexlo", unlike the "masterdata"
    // root of the XML file.
    for (TJsonValue c = items(master->Root().Member("vexlo"), "containers", "container").FirstChild(); c;
         c = c.NextSibling())
        containers[std::string(c.Member("containerid").Text())] = c;
    std::map<int, std::string> containerOf;
    for (TJsonValue lc = items(root, "loadedcontainers", "loadedcontainer").FirstChild(); lc; lc = lc.NextSibling())
        containerOf[static_cast<int>(lc.Member("seqno").Number())] = std::string(lc.Member("containerid").Text());
    // Without this, a result that loads nothing and lists the whole job as unloaded would pass:
    // its units balance and there are no blocks to test.
    ASSERT_FALSE(containerOf.empty()) << text;
    struct TBox {
        double x0, y0, z0, x1, y1, z1;
    };
    std::map<int, std::vector<TBox>> boxes;
    for (TJsonValue b = items(root, "blocks", "block").FirstChild(); b; b = b.NextSibling()) {
        // Captures the loop's current b by reference, so it is created anew for each block.
        const auto num = [&](const char* key) { return b.Member(key).Number(); };
        placed[std::string(b.Member("productid").Text())] += num("quantity");
        const TBox box{num("depthcoord"), num("widthcoord"), num("heightcoord"),
                       num("depthcoord") + num("length"), num("widthcoord") + num("width"),
                       num("heightcoord") + num("height")};
        const int seq = static_cast<int>(num("containerseqno"));
        // Checked with count() first, because operator[] on the next line would quietly insert an
        // empty container for an unknown id.
        ASSERT_TRUE(containers.count(containerOf[seq])) << "block in an unknown container " << seq;
        const TJsonValue c = containers[containerOf[seq]];
        const double eps = 1e-6;
        EXPECT_TRUE(box.x0 >= -eps && box.y0 >= -eps && box.z0 >= -eps &&
                    box.x1 <= c.Member("depth").Number() + eps && box.y1 <= c.Member("width").Number() + eps &&
                    box.z1 <= c.Member("height").Number() + eps);
        // The same test as in CheckResult: an overlap needs all three axes, and shared faces are
        // allowed.
        for (const TBox& o : boxes[seq])
            EXPECT_FALSE(box.x0 < o.x1 - eps && o.x0 < box.x1 - eps && box.y0 < o.y1 - eps && o.y0 < box.y1 - eps &&
                         box.z0 < o.z1 - eps && o.z0 < box.z1 - eps)
                << "two blocks overlap";
        boxes[seq].push_back(box);
    }
    EXPECT_EQ(placed, ordered);
}

// The reply block of one OPTIMIZE without its end mark.
std::string Optimize(uint16_t port, const std::string& payload) {
    // Opens a connection of its own for each call and closes it on return, so calls do not share
    // any protocol state.
    TClient client(port);
    client.SetTimeout(600);  // a real plan on a busy machine can take minutes
    EXPECT_TRUE(client.Connected());
    EXPECT_TRUE(client.SendLine("OPTIMIZE " + OneLine(payload)));
    std::string reply = client.ReadBlock();
    EXPECT_GE(reply.size(), 3u) << reply;
    // ASSERT cannot be used in a function that returns a value, so a short reply is noted by the
    // EXPECT above and leaves here, before size() - 3 could wrap around.
    if (reply.size() < 3) return reply;
    EXPECT_EQ(reply.substr(reply.size() - 3), ".\r\n") << reply;
    reply.resize(reply.size() - 3);
    while (!reply.empty() && (reply.back() == '\n' || reply.back() == '\r')) reply.pop_back();
    return reply;
}

// Takes the server by reference so that the exit is recorded in the caller's object and its
// destructor has nothing left to kill. Once this has succeeded the log is complete, which is why
// the Locus tests call it before they search the log for what must not be there.
void Shutdown(TServerProcess& server) {
    {
        TClient client(server.port);
        ASSERT_TRUE(client.SendLine("DIE"));
        EXPECT_EQ(client.ReadLine(), "200 <trevalo reply=\"OK\"/>\r\n");
    }
    EXPECT_EQ(server.WaitForExit(60s), 0);
}

// CSV rows dropped into the input folder: one job per load, planned on the stored containers
// ("023"), each result saved under its load id; the file goes to the original-data folder.
TEST(EndToEnd, CSVRowsFromTheInputFolderArePlanned) {
    TServerProcess server("FeatureCode=SIMPLECSV,023");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Log().find("TCP listener bound to") != std::string::npos; }, 60s))
        << server.folders->Read("console.txt");
    // Load A comes back after B, so the rows form three jobs: A with 10 CARTON-S and 4 CARTON-L, B
    // with 6 CARTON-S, then A again with 2 CARTON-L.
    const std::string csv = "A,CARTON-S,10\r\nA,CARTON-L,4\r\nB,CARTON-S,6\r\nA,CARTON-L,2\r\n";
    server.folders->Write("input/orders.csv", csv);
    // Three jobs: A (two rows), B, A (one row); both A results go to A.xml, the later one stays.
    ASSERT_TRUE(WaitUntil(
        [&] {
            const std::string log = server.Log();
            std::size_t saved = 0;
            // Counts the occurrences of the phrase, moving on by one character after each hit so
            // that none is counted twice. Waiting for out/A.xml to exist would not do, as it is
            // there after the first of the two A jobs.
            for (std::size_t at = log.find(" saved to "); at != std::string::npos; at = log.find(" saved to ", at + 1))
                ++saved;
            return saved >= 3;
        },
        120s))
        << server.Log();
    // The file is moved and its lock dropped after the last job's result is saved, not before.
    EXPECT_TRUE(WaitUntil(
        [&] {
            // All three conditions must hold in the same poll: lock gone, input file gone and copy
            // present.
            return !server.folders->Exists("input/orders_csv.lock") && !server.folders->Exists("input/orders.csv") &&
                   server.folders->Exists("done/orders_csv.orig");
        },
        120s))
        << server.Log();
    // The copy must match to the byte, including the CR LF line ends.
    EXPECT_EQ(server.folders->Read("done/orders_csv.orig"), csv);
    // Which of the two A jobs ended last is open: A.xml holds all units of one of them.
    using TPlaced = std::map<std::string, double>;
    // Adds up the units in the blocks of a saved result. Unloaded units are not counted, so the
    // comparisons below also require that everything was loaded.
    const auto placed = [&](const char* file) {
        pugi::xml_document doc;
        EXPECT_TRUE(doc.load_string(server.folders->Read(file).c_str())) << file;
        TPlaced units;
        for (auto b : doc.child("vexlo").child("blocks").children("block"))
            units[b.attribute("productid").value()] += b.attribute("quantity").as_double();
        return units;
    };
    const TPlaced a = placed("out/A.xml");
    // Either complete job is accepted but no mixture: 6 CARTON-L would mean that the two A loads
    // had been merged into one.
    EXPECT_TRUE(a == (TPlaced{{"CARTON-S", 10}, {"CARTON-L", 4}}) || a == (TPlaced{{"CARTON-L", 2}}))
        << server.folders->Read("out/A.xml");
    EXPECT_EQ(placed("out/B.xml"), (TPlaced{{"CARTON-S", 6}})) << server.folders->Read("out/B.xml");
    Shutdown(server);
}

TEST(EndToEnd, JsonJobOverTcpAndFromTheInputFolder) {
    const std::string examples = TRV_EXAMPLES_DIR;
    const std::string master = ReadFile(examples + "/data/master.json");
    const std::string job = ReadFile(examples + "/jobs/small_job.json");
    // Differs from the default server only in its master file; the result is then expected as JSON
    // on both routes.
    TServerProcess server("", "", "master.json");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Log().find("TCP listener bound to") != std::string::npos; }, 60s))
        << server.folders->Read("console.txt");

    CheckJsonResult(Optimize(server.port, job), job, master);

    server.folders->Write("input/small_job.json", job);
    // The result takes its extension from the JSON job: EXAMPLE-1.json here, EXAMPLE-1.xml for the
    // XML job.
    ASSERT_TRUE(WaitUntil([&] { return server.folders->Exists("out/EXAMPLE-1.json"); }, 60s)) << server.Log();
    std::string saved = server.folders->Read("out/EXAMPLE-1.json");
    while (!saved.empty() && (saved.back() == '\n' || saved.back() == '\r')) saved.pop_back();
    CheckJsonResult(saved, job, master);
    Shutdown(server);
}

// The units per item of the order jobs posted to the Locus peer, and the posts' job ids in order.
std::map<std::string, double> PostedQuantities(TPeer& peer, std::vector<std::string>& jobIds) {
    std::map<std::string, double> quantities;
    for (const TRequest& r : peer.Requests()) {
        // The same peer also serves the login address, and those requests carry no order job.
        if (r.path != "/post") continue;
        const auto doc = TJsonDocument::Parse(r.body);
        EXPECT_NE(doc, nullptr) << r.body;
        // The EXPECT above has already recorded the failure; skipping the post avoids reading a
        // null document and lets the others be counted.
        if (doc == nullptr) continue;
        const TJsonValue oj = doc->Root().Member("OrderJob");
        // Appended without clearing first, so the caller has to pass an empty vector for the
        // positions to match the posts.
        jobIds.emplace_back(oj.Member("JobId").Text());
        for (TJsonValue t = oj.Member("JobTasks").Member("OrderJobTask").FirstChild(); t; t = t.NextSibling())
            quantities[std::string(t.Member("ItemNo").Text())] += t.Member("TaskQty").Number();
    }
    return quantities;
}

// A Locus order job: one post of the answer per loaded container, the caller gets the platform's
// status, and neither the password nor the token reaches the log.
TEST(EndToEnd, ALocusOrderJobIsPostedToItsSite) {
    const std::string password = "e2e-Locus-Pass-7";
    const std::string token = "e2e-Locus-Token-8";
    TPeer peer;
    peer.Answer(200, "{\"Token\":\"" + token + "\"}", 200);
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.Port());
    // The section name [LocusVORQ] ends with the SiteId of the tasks below, and both of its
    // addresses lead to the one peer.
    TServerProcess server("FeatureCode=locus",
                          "[LocusVORQ]\nLoginURL=" + base + "/login\nPayloadURL=" + base +
                              "/post\nUsername=user1\nPassword=" + password + "\n",
                          "master.json", "OutputFormat=locus");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Log().find("TCP listener bound to") != std::string::npos; }, 60s))
        << server.folders->Read("console.txt");

    // Enough cartons for more than one trailer; custom4 is the matching code (the trailer's id).
    const std::string orderJob = R"({"OrderJob":{"EventType":"NEW","JobId":"OJ-5","JobTasks":{"OrderJobTask":[
        {"JobTaskId":"T0","SiteId":"VORQ","TaskQty":700,"ItemNo":"BIG","custom10":"EA","custom4":"TRAILER-1360","ItemLength":80,
         "ItemWidth":60,"ItemHeight":50,"ItemWeight":10},
        {"JobTaskId":"T1","SiteId":"VORQ","TaskQty":30,"ItemNo":"SMALL","custom10":"CS","custom4":"TRAILER-1360","ItemLength":40,
         "ItemWidth":30,"ItemHeight":25,"ItemWeight":2}]}}})";
    EXPECT_EQ(Optimize(server.port, orderJob), "{\"status\":200}");
    Shutdown(server);

    std::vector<std::string> jobIds;
    const std::map<std::string, double> quantities = PostedQuantities(peer, jobIds);
    // At least two posts are needed, or the numbering and the sums below would say nothing about a
    // job split over containers.
    ASSERT_GE(jobIds.size(), 2u) << server.Log();
    for (size_t i = 0; i < jobIds.size(); ++i) {
        char tail[24];
        // The posts are numbered from 1 with at least three digits: index 0 gives "_001". The
        // buffer holds the underscore, the up to 20 digits of a 64-bit number and the closing
        // null.
        std::snprintf(tail, sizeof tail, "_%03zu", i + 1);
        EXPECT_TRUE(jobIds[i].ends_with(tail)) << jobIds[i];
    }
    // Summed over all posts: splitting the order among containers must neither lose nor repeat a
    // unit.
    EXPECT_EQ(quantities, (std::map<std::string, double>{{"BIG", 700}, {"SMALL", 30}}));
    const std::string log = server.Log();
    EXPECT_EQ(log.find(password), std::string::npos);
    EXPECT_EQ(log.find(token), std::string::npos);
}

// The Locus answer has no place for units that fit no container: the caller hears that some were
// not loaded, the posted order job carries those that were, and the log names the others and why.
TEST(EndToEnd, LocusUnitsThatFitNoContainerAreNamedAndTheCallerHears) {
    TPeer peer;
    peer.Answer(200, "{\"Token\":\"t-1\"}", 200);
    const std::string base = "http://127.0.0.1:" + std::to_string(peer.Port());
    TServerProcess server("FeatureCode=locus",
                          "[LocusVORQ]\nLoginURL=" + base + "/login\nPayloadURL=" + base +
                              "/post\nUsername=user1\nPassword=secret-9\n",
                          "master.json", "OutputFormat=locus");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Log().find("TCP listener bound to") != std::string::npos; }, 60s))
        << server.folders->Read("console.txt");
    const std::string orderJob = R"({"OrderJob":{"EventType":"NEW","JobId":"OJ-7","JobTasks":{"OrderJobTask":[
        {"JobTaskId":"T0","SiteId":"VORQ","TaskQty":60,"ItemNo":"FITS","custom10":"EA","custom4":"TRAILER-1360",
         "ItemLength":40,"ItemWidth":30,"ItemHeight":25,"ItemWeight":2},
        {"JobTaskId":"T1","SiteId":"VORQ","TaskQty":3,"ItemNo":"POLE","custom10":"EA","custom4":"TRAILER-1360",
         "ItemLength":2000,"ItemWidth":30,"ItemHeight":25,"ItemWeight":2}]}}})";
    // The peer is set up to answer as in the previous test, where the caller got 200, so 299 comes
    // from the units left behind and not from the post.
    EXPECT_EQ(Optimize(server.port, orderJob), "{\"status\":299}");
    Shutdown(server);

    std::vector<std::string> jobIds;
    // The maps must be equal, so a POLE entry of any quantity in a post would fail.
    EXPECT_EQ(PostedQuantities(peer, jobIds), (std::map<std::string, double>{{"FITS", 60}}));
    const std::string log = server.Log();
    EXPECT_NE(log.find("3 units of product POLE-UOM-EA (line 1) not loaded: reason dims"), std::string::npos) << log;
    EXPECT_EQ(log.find("of product FITS-UOM-EA"), std::string::npos);
}

}  // namespace
}  // namespace trv::test
