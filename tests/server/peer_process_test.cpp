// The real program between several peers on loopback (127.0.0.1 the control host, 127.0.0.2 to
// 127.0.0.4 others): a job answers only the address that sent it and, behind one address, only the
// client given its handle; an interrupted queued job says so, a peer that reads nothing gives up the
// image turn, one address leaves room to others on the command port and on the status page, a peer
// learns only its own, and a stop that has to cut a job says which and exits non-zero. Bounds on
// time are guards only.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "model/io_fixture.hpp"
#include "foundation/one_line.hpp"
#include "server_process.hpp"
#include "tcp_fixture.hpp"
#include "zip_reply.hpp"

namespace trv::test {
namespace {

using namespace std::chrono_literals;

const std::string kPeerExamples = TRV_EXAMPLES_DIR;
constexpr char kPeerControl[] = "127.0.0.1";
constexpr char kPeerOwner[] = "127.0.0.2";
constexpr char kPeerOther[] = "127.0.0.3";

// The program on scratch folders with one worker, a stop grace of 1 s, 127.0.0.1 as the only
// control host and the given lines after [TCP] (more sections after them, more lines in [Data] and
// [Options]); killed if a test leaves it running.
class TPeerServer {
public:
    explicit TPeerServer(const std::string& tcpIni, const std::string& moreIni = "",
                         const std::string& data = "StaticDataFile=" + kPeerExamples + "/data/master.xml",
                         const std::string& options = "")
        : port(FreeLoopbackPort()) {
        folders = std::make_unique<TServerFolders>(data + "\n[Options]\nNumberOfThreads=1\nStopGrace=1\nLogFolder=" +
                                                   Logs() + "\n" + options + "\n[TCP]\nAddress=127.0.0.1\nPort=" +
                                                   std::to_string(port) +
                                                   "\nControlHosts=127.0.0.1\n" + tcpIni + "\n" + moreIni);
        std::filesystem::create_directories(Logs());
        pid = SpawnTrevalo(folders->Ini(), folders->Path("console.txt"));
    }
    ~TPeerServer() {
        if (!exited) KillAndReap(pid);
        std::error_code ec;
        std::filesystem::remove_all(Logs(), ec);
    }
    std::string Logs() const {
        return (std::filesystem::temp_directory_path() /
                ("trv_peer_logs_" + std::to_string(::getpid()) + "_" + std::to_string(port)))
            .string();
    }
    std::string Log() const {
        std::string all;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(Logs(), ec)) all += ReadFile(e.path());
        return all;
    }
    bool Logged(const std::string& part, std::chrono::milliseconds bound = 120s) const {
        return WaitUntil([&] { return Log().find(part) != std::string::npos; }, bound);
    }
    bool Listening() const { return Logged("TCP listener bound to"); }
    // Whether `part` was logged by a command answered before this call. The log is written in the
    // order its lines come, so once a marker command's line is there an earlier line is there too,
    // or never was: a missing line fails at once rather than after a bound.
    bool LoggedEarlier(const std::string& part) {
        const std::string marker = "LOG-MARK-" + std::to_string(++marks);
        Ask(kPeerControl, "IMAGES " + marker);
        EXPECT_TRUE(Logged("Images request for Job " + marker)) << "the marker was never logged";
        return Log().find(part) != std::string::npos;
    }
    int WaitForExit(std::chrono::seconds bound) { return WaitForExitOf(pid, bound, exited); }
    // One command from the address, the whole answer.
    std::string Ask(const char* from, const std::string& line) const {
        TClient client(port, from);
        client.SendLine(line);
        client.ShutdownSend();
        return client.ReadToEnd();
    }
    void Die() {
        EXPECT_EQ(Ask(kPeerControl, "DIE"), "200 <trevalo reply=\"OK\"/>\r\n");
        EXPECT_EQ(WaitForExit(180s), 0) << Log();
    }

    uint16_t port;
    std::unique_ptr<TServerFolders> folders;
    pid_t pid = -1;
    bool exited = false;
    int marks = 0;
};

std::string PeerSmallJob() { return OneLine(ReadFile(kPeerExamples + "/jobs/small_job.xml")); }

// The id from <trevalo jobid="..."/> (the handle an asynchronous job's sender is given); empty
// when the answer holds none.
std::string PeerJobId(const std::string& answer) {
    const std::size_t at = answer.find("jobid=\"");
    if (at == std::string::npos) return {};
    const std::size_t start = at + 7;
    return answer.substr(start, answer.find('"', start) - start);
}

// A handle's long id: the handle without its secret part.
std::string PeerLongId(const std::string& handle) { return handle.substr(0, handle.rfind('-')); }

std::string PeerNotFound(const std::string& id) {
    return "<trevalo jobid=\"" + id + "\" status=\"Not Found\"/>\r\n.\r\n";
}

// The files of an image answer; a zip that names none is empty, as is an answer that is no zip.
std::map<std::string, std::string> PeerImages(const std::string& answer, std::size_t* bytes = nullptr) {
    const std::string zip = DecodeBase64(BlockLine(answer));
    if (bytes != nullptr) *bytes = zip.size();
    return Unzip(zip);
}

// A job that keeps the one worker busy until it is interrupted: forty box types for one trailer,
// ten minutes of search that never ends for want of improvement.
std::string PeerBusyJob() {
    std::string products, lines;
    for (int i = 1; i <= 40; ++i) {
        const std::string id = "BP" + std::to_string(i);
        products += "<product productid=\"" + id + "\" length=\"" + std::to_string(25 + (i * 37) % 90) + "\" width=\"" +
                    std::to_string(25 + (i * 53) % 90) + "\" height=\"" + std::to_string(25 + (i * 29) % 90) +
                    "\" weight=\"1\"/>";
        lines += "<producttoload loadid=\"BUSY\" stage=\"1\" autoid=\"" + std::to_string(i) + "\" productid=\"" + id +
                 "\" quantity=\"40\"/>";
    }
    return "<vexlo><settings><setting settingsid=\"B\" maxruntime=\"600\" maxnonimproveiters=\"100000000\"/>"
           "</settings><containers><container containerid=\"BC\" type=\"Truck\" settingsid=\"B\" depth=\"1360\" "
           "width=\"245\" height=\"270\" maxweight=\"100000\"/></containers><products>" +
           products +
           "</products><loads><load loadid=\"BUSY\" numstages=\"1\" threadmask=\"1\"/></loads><containerstoload>"
           "<containertoload loadid=\"BUSY\" stage=\"1\" containerid=\"BC\" containernum=\"1\"/></containerstoload>"
           "<productstoload>" +
           lines + "</productstoload></vexlo>";
}

// An asynchronous job belongs to the address that sent it, whatever port it comes from next: to
// another address it is "Not Found" for every command that takes a job id, LISTJOBS leaves it out
// and its pictures are not sent, also once it was fetched. The control host sees every job. A
// finished result that waits to be fetched no longer counts as queued for its peer's cap.
TEST(PeerProcess, AJobAnswersOnlyTheAddressThatSentIt) {
    TPeerServer server("MaxQueuedPerPeer=1\n", "[Graphics]\nCreateLoadImage=1\n");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");

    const std::string id = PeerJobId(server.Ask(kPeerOwner, "ASYNCOPTIMIZE " + PeerSmallJob()));
    ASSERT_FALSE(id.empty());
    const std::string bare = id.substr(0, 24);
    const std::string longId = PeerLongId(id);
    ASSERT_TRUE(WaitUntil([&] { return server.Ask(kPeerOwner, "PROGRESS " + id).find("status=\"Completed\"") !=
                                       std::string::npos; },
                          300s))
        << server.Log();
    // Its one queued job is done and waits to be fetched: the owner's next job is taken.
    const std::string next = PeerJobId(server.Ask(kPeerOwner, "ASYNCOPTIMIZE " + PeerSmallJob()));
    EXPECT_FALSE(next.empty());

    for (const std::string& given : {id, longId, bare}) {
        for (const char* command : {"PROGRESS ", "RESULTS ", "INTERRUPT ", "CLEARJOB "})
            EXPECT_EQ(server.Ask(kPeerOther, command + given), PeerNotFound(given)) << command << given;
        std::size_t bytes = 0;
        EXPECT_TRUE(PeerImages(server.Ask(kPeerOther, "IMAGES " + given), &bytes).empty());
        EXPECT_EQ(bytes, 22u);  // the empty archive
        EXPECT_TRUE(PeerImages(server.Ask(kPeerOther, "ONEIMAGE " + given + " 001")).empty());
    }
    EXPECT_EQ(server.Ask(kPeerOther, "LISTJOBS"), "<trevalo><jobs></jobs></trevalo>\r\n.\r\n");
    EXPECT_NE(server.Ask(kPeerControl, "LISTJOBS").find("<job id=\"" + longId + "\""), std::string::npos);
    EXPECT_NE(server.Ask(kPeerOwner, "LISTJOBS").find("<job id=\"" + longId + "\""), std::string::npos);
    EXPECT_TRUE(server.LoggedEarlier("of another peer: RESULTS refused to 127.0.0.3"));

    // The owner has it all, untouched by the other's commands.
    const auto pictures = PeerImages(server.Ask(kPeerOwner, "IMAGES " + id));
    EXPECT_FALSE(pictures.empty());
    const std::string result = server.Ask(kPeerOwner, "RESULTS " + id);
    EXPECT_NE(result.find("EXAMPLE-1"), std::string::npos) << result.substr(0, 300);
    EXPECT_EQ(server.Ask(kPeerOwner, "RESULTS " + id), PeerNotFound(id));
    // Fetched and forgotten, the job's pictures still go to its owner only, by its handle.
    const std::string note = server.folders->Read("img/" + bare + ".owner");
    EXPECT_EQ(note.substr(0, note.find('\n') + 1), std::string(kPeerOwner) + "\n");
    EXPECT_EQ(note.find(id.substr(id.rfind('-') + 1)), std::string::npos) << "the ticket itself is never kept";
    EXPECT_EQ(PeerImages(server.Ask(kPeerOwner, "IMAGES " + id)).size(), pictures.size());
    EXPECT_TRUE(PeerImages(server.Ask(kPeerOther, "IMAGES " + bare)).empty());
    EXPECT_EQ(PeerImages(server.Ask(kPeerControl, "IMAGES " + bare)).size(), pictures.size());
    EXPECT_TRUE(server.LoggedEarlier("not sent to 127.0.0.3: the job is not its own"));
    server.Die();
}

// INTERRUPT of a job that still waits in the queue: it never runs, reads "Interrupted" at once,
// RESULTS answers the empty block and forgets it. Before, it read "Queued" for good.
TEST(PeerProcess, AQueuedJobInterruptedIsInterruptedNotQueuedForGood) {
    TPeerServer server("");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");
    TClient busy(server.port, kPeerControl);  // holds the one worker
    ASSERT_TRUE(busy.SendLine("OPTIMIZE " + PeerBusyJob()));
    ASSERT_TRUE(server.Logged("Launching optimizer for")) << server.Log();

    const std::string id = PeerJobId(server.Ask(kPeerOwner, "ASYNCOPTIMIZE " + PeerSmallJob()));
    ASSERT_FALSE(id.empty());
    EXPECT_NE(server.Ask(kPeerOwner, "PROGRESS " + id).find("status=\"Queued\" position=\"1\""), std::string::npos);
    EXPECT_EQ(server.Ask(kPeerOwner, "INTERRUPT " + id), "<trevalo jobid=\"" + id + "\" status=\"Interrupted\" />\r\n.\r\n");
    const std::string listed = server.Ask(kPeerOwner, "LISTJOBS");
    EXPECT_NE(listed.find("<job id=\"" + PeerLongId(id) + "\" age=\""), std::string::npos) << listed;
    EXPECT_NE(listed.find("status=\"Interrupted\""), std::string::npos) << listed;
    EXPECT_EQ(listed.find("status=\"Queued\""), std::string::npos) << listed;
    EXPECT_NE(server.Ask(kPeerOwner, "PROGRESS " + id).find("status=\"Interrupted\" position=\"0\""), std::string::npos);
    EXPECT_EQ(server.Ask(kPeerOwner, "RESULTS " + id), "\r\n.\r\n");
    EXPECT_EQ(server.Ask(kPeerOwner, "RESULTS " + id), PeerNotFound(id));
    server.Die();
    // The busy job was interrupted by the stop and delivered with its best plan.
    busy.SetTimeout(120);
    EXPECT_NE(busy.ReadToEnd().find("<block "), std::string::npos);
    EXPECT_EQ(server.Log().find("Job extracted from list: " + id.substr(0, 24)), std::string::npos);
}

// A peer that asks for a large image archive and reads none of it holds the one-at-a-time turn
// only until another peer asks: its connection is closed and the other is served. Before, the
// other waited a minute and got "Images busy".
TEST(PeerProcess, APeerThatReadsNoImagesGivesUpTheTurn) {
    TPeerServer server("");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");
    // 8 MB that do not deflate: far more than the sockets between the two ends hold.
    const std::string big = "202601010000000000000001";
    {
        std::mt19937 draw(7);
        std::string bytes(8u << 20, '\0');
        for (char& b : bytes) b = static_cast<char>(draw());
        server.folders->Write("img/" + big + "_BIG_default_001.png", bytes);
    }
    // The control host may have every picture; a small receive buffer stalls its answer at once.
    TClient stalled(server.port, kPeerControl, 4096);
    ASSERT_TRUE(stalled.SendLine("IMAGES " + big));
    ASSERT_TRUE(server.Logged("Images of Job " + big + ": 1 files")) << server.Log();

    TClient other(server.port, kPeerOwner);
    other.SetTimeout(180);
    ASSERT_TRUE(other.SendLine("IMAGES 202601010000000000000002"));
    std::size_t bytes = 0;
    EXPECT_TRUE(PeerImages(other.ReadBlock(), &bytes).empty());
    EXPECT_EQ(bytes, 22u) << server.Log();
    EXPECT_TRUE(server.Logged("closed: its image archive was not taken within 10 s while another image request waited"));
    // The stalled peer's answer was cut: its connection ends before the archive does.
    const std::string got = stalled.ReadToEnd();
    EXPECT_LT(got.size(), (8u << 20) * 4 / 3);
    EXPECT_EQ(got.find("\r\n.\r\n"), std::string::npos);
    server.Die();
}

// Peers of one address that start a request and never finish it hold a few of the status page's
// threads, not all: once the program holds as many of that address's connections as it keeps (it
// says so as it turns the next away), every probe of another address is answered at once. Counted
// by what the program says, never by how fast a build accepts: a connection the listener's full
// queue turns away is made again. A body past the cap, sent in chunks, is refused unread.
TEST(PeerProcess, SlowPeersOfOneAddressLeaveTheStatusPageToOthers) {
    const uint16_t web = FreeLoopbackPort();
    TPeerServer server("", "[WebServer]\nEnabled=1\nPort=" + std::to_string(web) + "\n");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Logged("Web Server listening on port")) << server.folders->Read("console.txt");
    std::vector<std::unique_ptr<TClient>> slow;
    const std::string full = "Status page connection from 127.0.0.1 refused: 64 connections of that address open";
    for (int i = 0; server.Log().find(full) == std::string::npos; ++i) {
        ASSERT_LT(i, 3000) << server.Log();  // a guard only
        auto client = std::make_unique<TClient>(web, kPeerControl);
        if (client->Connected() && client->Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n"))  // and nothing more
            slow.push_back(std::move(client));
        // Past the 64 the address may hold, one more now and then until the program says so.
        if (slow.size() > 64) std::this_thread::sleep_for(100ms);
    }
    for (int probe = 0; probe < 10; ++probe) {
        TClient client(web, kPeerOwner);
        client.Send("GET / HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n");
        const std::string answer = client.ReadToEnd();
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK") << probe;
        EXPECT_NE(answer.find("TrevaloTCP Status"), std::string::npos) << probe;
    }
    {
        std::string body = "POST / HTTP/1.1\r\nHost: 127.0.0.1\r\nTransfer-Encoding: chunked\r\n\r\n";
        for (int i = 0; i < 64; ++i) body += "1000\r\n" + std::string(4096, 'c') + "\r\n";
        TClient client(web, kPeerOther);
        ASSERT_TRUE(client.Send(body));
        EXPECT_EQ(client.ReadLine().substr(0, 13), "HTTP/1.1 413 ");
    }
    slow.clear();
    server.Die();
}

// 300 idle connections of one outside address take its 64 places, not the server: another address
// and the control host are answered, so DIE still gets in. Each turned-away connection is closed
// unanswered, with one warning naming why.
TEST(PeerProcess, OneAddressNeverShutsOutTheOthers) {
    TPeerServer server("");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");
    std::vector<std::unique_ptr<TClient>> idle;
    for (int i = 0; i < 300; ++i) {
        idle.push_back(std::make_unique<TClient>(server.port, kPeerOwner));
        ASSERT_TRUE(idle.back()->Connected()) << i;
    }
    int served = 0;
    for (auto& client : idle) {
        client->SendLine("STATUS");
        served += client->ReadBlock().rfind("<trevalo status=\"OK\"", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(served, 64);
    for (const char* from : {kPeerOther, kPeerControl})
        EXPECT_EQ(server.Ask(from, "STATUS").rfind("<trevalo status=\"OK\"", 0), 0u) << from;
    EXPECT_TRUE(server.Logged("Connection from 127.0.0.2 refused: 64 connections of that address open "
                              "(TCP.MaxConnectionsPerAddress)"));
    idle.clear();
    server.Die();
}

// Two clients behind one outside address: B lists A's job by its long id and can do nothing with
// it, A fetches its result by the handle it was given. What a job defined (a product of its own)
// is confirmed by VALIDATE to nobody; STATS names the workers by number to a peer, by thread id to
// the control host; LOGJSON follows no link out of the log folder and keeps a line by its level,
// not by a "-E-" in its text.
TEST(PeerProcess, ClientsBehindOneAddressKeepTheirResultsAndLearnOnlyTheirOwn) {
    TPeerServer server("", "[Graphics]\nCreateLoadImage=1\n");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");
    constexpr char kBehind[] = "127.0.0.4";
    const std::string job = OneLine(R"(<vexlo><containers><container containerid="OWN-BOX" depth="100" width="100"
        height="100" maxweight="1000"/></containers><products><product productid="SECRET-A" length="10" width="10"
        height="10" weight="1"/></products><loads><load loadid="OWN-1" numstages="1" threadmask="1"/></loads>
        <containerstoload><containertoload loadid="OWN-1" stage="1" containerid="OWN-BOX" containernum="1"/>
        </containerstoload><productstoload><producttoload loadid="OWN-1" stage="1" autoid="1" productid="SECRET-A"
        quantity="3"/></productstoload></vexlo>)");
    const std::string handle = PeerJobId(server.Ask(kBehind, "ASYNCOPTIMIZE " + job));
    ASSERT_FALSE(handle.empty());
    const std::string longId = PeerLongId(handle);
    ASSERT_TRUE(WaitUntil([&] { return server.Ask(kBehind, "PROGRESS " + handle).find("status=\"Completed\"") !=
                                       std::string::npos; },
                          300s))
        << server.Log();
    // B, the other client behind the address.
    const std::string listed = server.Ask(kBehind, "LISTJOBS");
    EXPECT_NE(listed.find("<job id=\"" + longId + "\""), std::string::npos) << listed;
    EXPECT_EQ(listed.find(handle), std::string::npos) << listed;
    for (const std::string& id : {longId, longId.substr(0, 24)})
        EXPECT_EQ(server.Ask(kBehind, "RESULTS " + id), PeerNotFound(id)) << id;
    EXPECT_NE(server.Ask(kPeerControl, "RESULTS " + longId).find("status=\"Completed\"/>"), std::string::npos);
    // A's pictures are A's, while the job is listed and once it is fetched: B knows its ids only.
    const auto pictures = PeerImages(server.Ask(kBehind, "IMAGES " + handle));
    ASSERT_FALSE(pictures.empty()) << server.Log();
    const auto onlyByHandle = [&](const char* when) {
        for (const std::string& id : {longId, longId.substr(0, 24)}) {
            EXPECT_TRUE(PeerImages(server.Ask(kBehind, "IMAGES " + id)).empty()) << when << " " << id;
            EXPECT_TRUE(PeerImages(server.Ask(kBehind, "ONEIMAGE " + id + " 001")).empty()) << when << " " << id;
        }
        EXPECT_EQ(PeerImages(server.Ask(kBehind, "IMAGES " + handle)).size(), pictures.size()) << when;
        EXPECT_FALSE(PeerImages(server.Ask(kBehind, "ONEIMAGE " + handle + " 001")).empty()) << when;
        EXPECT_EQ(PeerImages(server.Ask(kPeerControl, "IMAGES " + longId.substr(0, 24))).size(), pictures.size())
            << when;
    };
    onlyByHandle("listed");
    // A's result is A's.
    EXPECT_NE(server.Ask(kBehind, "RESULTS " + handle).find("OWN-1"), std::string::npos);
    EXPECT_EQ(server.Ask(kBehind, "RESULTS " + handle), PeerNotFound(handle));
    onlyByHandle("fetched");

    const auto validate = [&](const char* from, const char* what) {
        return server.Ask(from, std::string("VALIDATE ") + what);
    };
    // What a job defined stays its own: VALIDATE answers from the master data, to everyone alike.
    for (const char* what : {"product SECRET-A", "container OWN-BOX"}) {
        for (const char* from : {kBehind, kPeerControl, kPeerOther})
            EXPECT_NE(validate(from, what).find("status=\"Not found\""), std::string::npos) << what << " " << from;
    }
    // Master data is everyone's.
    EXPECT_NE(validate(kPeerOther, "product CARTON-S").find("status=\"OK\""), std::string::npos);

    EXPECT_NE(server.Ask(kPeerOther, "STATS").find("<thread id=\"1\" "), std::string::npos);
    EXPECT_EQ(server.Ask(kPeerControl, "STATS").find("<thread id=\"1\" "), std::string::npos);

    // A link in the log folder to a file outside it is not read, and the answer says so.
    const std::string outside = server.folders->Write("outside.txt", "2020-01-01 00:00:00:000-E-secret\n");
    std::filesystem::create_symlink(outside, server.Logs() + "/Trevalo_20200101.log");
    const std::string linked = server.Ask(kPeerControl, "LOGJSON 20200101E");
    EXPECT_NE(linked.find("Trevalo_20200101.log is a link that leads out of the log folder: not read"),
              std::string::npos)
        << linked;
    EXPECT_EQ(linked.find("secret"), std::string::npos) << linked;
    // A line whose text holds "-E-" is not an error line.
    server.Ask(kPeerOther, "IMAGES not-E-an-error");
    ASSERT_TRUE(server.Logged("Images request for Job not-E-an-error"));
    char day[9];
    const std::time_t now = std::time(nullptr);
    std::tm tm{};
    localtime_r(&now, &tm);
    std::strftime(day, sizeof day, "%Y%m%d", &tm);
    const std::string errors = server.Ask(kPeerControl, std::string("LOGJSON ") + day + "E");
    EXPECT_EQ(errors.find("not-E-an-error"), std::string::npos) << errors.substr(0, 2000);
    EXPECT_NE(server.Ask(kPeerControl, std::string("LOGJSON ") + day + "I").find("not-E-an-error"), std::string::npos);
    server.Die();
}

// A job whose answer would pass its bound (tens of thousands of containers each repeating ids of a
// kilobyte) is planned but answered as refused, with the reason, before any answer is made: a
// 62-KB request no longer costs an answer of hundreds of megabytes.
TEST(PeerProcess, AnAnswerPastItsBoundIsRefusedWithTheReason) {
    TPeerServer server("");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");
    const auto k = [](char c) { return std::string(1024, c); };
    constexpr int kUnits = 20000;
    const std::string job =
        "<vexlo><settings><setting settingsid=\"S\" maxruntime=\"5\" maxnonimproveiters=\"5\"/></settings>"
        "<containers><container containerid=\"" + k('C') + "\" settingsid=\"S\" depth=\"10\" width=\"10\" height=\"10\" "
        "maxweight=\"100000\"/></containers><products><product productid=\"" + k('P') +
        "\" length=\"10\" width=\"10\" height=\"10\" weight=\"1\"/></products><loads><load loadid=\"" + k('L') +
        "\" numstages=\"1\" threadmask=\"1\"/></loads><containerstoload><containertoload loadid=\"" + k('L') +
        "\" stage=\"1\" containerid=\"" + k('C') + "\" containernum=\"" + std::to_string(kUnits) + "\"/>"
        "</containerstoload><productstoload><producttoload loadid=\"" + k('L') + "\" stage=\"1\" autoid=\"1\" "
        "productid=\"" + k('P') + "\" quantity=\"" + std::to_string(kUnits) + "\" ponumber=\"" + k('O') +
        "\" puserstring1=\"" + k('U') + "\"/></productstoload></vexlo>";
    TClient client(server.port, kPeerOwner);
    client.SetTimeout(600);
    ASSERT_TRUE(client.SendLine("OPTIMIZE " + job));
    const std::string answer = client.ReadBlock();
    EXPECT_EQ(answer.rfind("<trevalo><status result=\"refused\" reason=\"the answer would hold 20000 loaded "
                           "containers and 20000 blocks, about ",
                           0),
              0u)
        << answer.substr(0, 300);
    EXPECT_NE(answer.find(" MB, more than the 64 MB an answer may hold\"/></trevalo>"), std::string::npos)
        << answer.substr(0, 300);
    EXPECT_LT(answer.size(), 1000u);
    server.Die();
}

// What cannot be planned as sent is refused with its reason, in XML and JSON alike: an id holding a
// character XML cannot carry (a reference to U+0000 cut it silently), a second document behind the
// first, quantities summing past what a plan counts. Whole numbers in every form XML takes are read
// from JSON too, and a refused line alone still has its JSON section of unloaded products.
TEST(PeerProcess, WhatCannotBePlannedAsSentIsRefusedWithItsReason) {
    TPeerServer server("");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");
    const auto xmlJob = [](const std::string& productId, const std::string& lines) {
        return "<vexlo><containers><container containerid=\"BOX\" depth=\"100\" width=\"100\" height=\"100\" "
               "maxweight=\"100000\"/></containers><products><product productid=\"" + productId +
               "\" length=\"10\" width=\"10\" height=\"10\" weight=\"1\"/></products><loads><load loadid=\"R\" "
               "numstages=\"1\" threadmask=\"1\"/></loads><containerstoload><containertoload loadid=\"R\" stage=\"1\" "
               "containerid=\"BOX\" containernum=\"1\"/></containerstoload><productstoload>" + lines +
               "</productstoload></vexlo>";
    };
    const auto xmlLine = [](const std::string& productId, const std::string& quantity, int autoid) {
        return "<producttoload loadid=\"R\" stage=\"1\" autoid=\"" + std::to_string(autoid) + "\" productid=\"" +
               productId + "\" quantity=\"" + quantity + "\"/>";
    };
    const auto jsonJob = [](const std::string& productId, const std::string& lines) {
        return "{\"vexlo\":{\"containers\":{\"container\":[{\"containerid\":\"BOX\",\"depth\":100,\"width\":100,"
               "\"height\":100,\"maxweight\":100000}]},\"products\":{\"product\":[{\"productid\":\"" + productId +
               "\",\"length\":10,\"width\":10,\"height\":10,\"weight\":1}]},\"loads\":{\"load\":[{\"loadid\":\"R\","
               "\"numstages\":1,\"threadmask\":1}]},\"containerstoload\":{\"containertoload\":[{\"loadid\":\"R\","
               "\"stage\":1,\"containerid\":\"BOX\",\"containernum\":1}]},\"productstoload\":{\"producttoload\":[" +
               lines + "]}}}";
    };
    const auto jsonLine = [](const std::string& productId, const std::string& quantity, int autoid) {
        return "{\"loadid\":\"R\",\"stage\":1,\"autoid\":" + std::to_string(autoid) + ",\"productid\":\"" + productId +
               "\",\"quantity\":" + quantity + "}";
    };
    const std::string refused = "<trevalo><status result=\"refused\" reason=\"";
    struct TCase {
        const char* name;
        std::string job;
        std::string answer;  // its start
    };
    const TCase cases[] = {
        {"xml reference to U+0001", xmlJob("A&#1;B", xmlLine("A&#1;B", "2", 1)),
         refused + "id holds a character that XML cannot carry (U+0001): productid\"/>"},
        {"xml reference to U+0000", xmlJob("A&#0;B", xmlLine("A&#0;B", "2", 1)),
         refused + "id holds a character that XML cannot carry (U+0000): productid\"/>"},
        {"json escape of U+0001", jsonJob("A\\u0001B", jsonLine("A\\u0001B", "2", 1)),
         refused + "id holds a character that XML cannot carry (U+0001): productid\"/>"},
        {"xml second document", xmlJob("P", xmlLine("P", "2", 1)) + xmlJob("Q", xmlLine("Q", "2", 1)),
         "<trevalo><status result=\"empty\" reason=\"badly-formed payload: text after the &lt;vexlo&gt; element"},
        {"xml sum past 32 bits", xmlJob("P", xmlLine("P", "2147483647", 1) + xmlLine("P", "2", 2)),
         refused + "the quantities of the job's lines sum to 2147483649 units, more than the 2147483647 a plan counts"},
        {"json sum past 32 bits", jsonJob("P", jsonLine("P", "2147483647", 1) + "," + jsonLine("P", "2", 2)),
         refused + "the quantities of the job's lines sum to 2147483649 units, more than the 2147483647 a plan counts"},
    };
    for (const TCase& c : cases) {
        const std::string answer = server.Ask(kPeerOwner, "OPTIMIZE " + c.job);
        EXPECT_EQ(answer.rfind(c.answer, 0), 0u) << c.name << ": " << answer.substr(0, 300);
    }
    // JSON quantities as XML takes them: each line of 12 is loaded whole.
    const std::string twelves = server.Ask(
        kPeerOwner, "OPTIMIZE " + jsonJob("P", jsonLine("P", "12.0", 1) + "," + jsonLine("P", "\"12.0\"", 2) + "," +
                                                   jsonLine("P", "\" 12 \"", 3)));
    EXPECT_EQ(twelves.find("unloadedproduct"), std::string::npos) << twelves.substr(0, 500);
    EXPECT_NE(twelves.find("\"loadedunits\": 36"), std::string::npos) << twelves.substr(0, 2000);
    // The only unloaded line is one refused as read: the JSON answer lists it with its reason.
    const std::string alone =
        server.Ask(kPeerOwner, "OPTIMIZE " + jsonJob("P", jsonLine("P", "2", 1) + "," + jsonLine("P", "-3", 2)));
    EXPECT_NE(alone.find("\"unloadedproducts\""), std::string::npos) << alone.substr(0, 2000);
    EXPECT_NE(alone.find("\"diagnostics\": \"bad_quantity \""), std::string::npos) << alone.substr(0, 2000);
    server.Die();
}

// A listening socket of the test that never accepts: a peer that takes a request and never answers.
class TPeerSilentSite {
public:
    TPeerSilentSite() : FSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FSocket, 16);
        socklen_t len = sizeof a;
        ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
    }
    ~TPeerSilentSite() { ::close(FSocket); }
    uint16_t port = 0;

private:
    int FSocket;
};

// A worker held past the stop's bound (here in the post of a result to a Locus site that never
// answers) no longer ends the process with 0 as if every job were delivered: the log names the job
// cut and its sender, the client waiting for it hears 504, and the exit code says the stop cut jobs.
TEST(PeerProcess, AStopThatCutsAJobNamesItAndExitsNonZero) {
    TPeerSilentSite site;
    const std::string closed = "http://127.0.0.1:" + std::to_string(FreeLoopbackPort());
    TPeerServer server("",
                       "[LocusVORQ]\nLoginURL=" + closed + "/login\nPayloadURL=http://127.0.0.1:" +
                           std::to_string(site.port) + "/post\nUsername=u\nPassword=p\n",
                       "StaticDataFile=" + kPeerExamples + "/data/master.json\nOutputFormat=locus", "FeatureCode=locus");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");
    const std::string orderJob = OneLine(R"({"OrderJob":{"EventType":"NEW","JobId":"OJ-CUT","JobTasks":{"OrderJobTask":[
        {"JobTaskId":"T0","SiteId":"VORQ","TaskQty":10,"ItemNo":"SMALL","custom10":"CS","custom4":"TRAILER-1360",
         "ItemLength":40,"ItemWidth":30,"ItemHeight":25,"ItemWeight":2}]}}})");
    TClient client(server.port, kPeerControl);
    ASSERT_TRUE(client.SendLine("OPTIMIZE " + orderJob));
    ASSERT_TRUE(server.Logged("Return optimization result to Locus")) << server.Log();

    EXPECT_EQ(server.Ask(kPeerControl, "DIE"), "200 <trevalo reply=\"OK\"/>\r\n");
    // Grace 1 s, then 30 s of interrupts that cannot reach the post; the guard is generous.
    EXPECT_EQ(server.WaitForExit(300s), 3) << server.Log();
    client.SetTimeout(60);
    EXPECT_EQ(client.ReadToEnd(), "{\"status\":504}\r\n.\r\n");
    const std::string log = server.Log();
    EXPECT_NE(log.find("still busy 30 s after their jobs were interrupted: the process ends now with exit code 3"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" (TCP peer 127.0.0.1) cut: not delivered"), std::string::npos) << log;
}

}  // namespace
}  // namespace trv::test
