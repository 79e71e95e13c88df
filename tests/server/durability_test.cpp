// The real program against peers that cost memory, a RELOAD with nothing to reload, a stop during
// a long job and a large POST to the status page. Bounds on time are guards only: a slow machine
// makes no outcome different.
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
#include <pugixml.hpp>
#include <sstream>

#include "model/io_fixture.hpp"
#include "long_job.hpp"
#include "foundation/one_line.hpp"
#include "server_process.hpp"
#include "tcp_fixture.hpp"

extern char** environ;

namespace trv::test {
namespace {

using namespace std::chrono_literals;

// The program on the example master data in scratch folders, with two workers and the given
// settings lines after [TCP]; killed if a test leaves it running.
class TDurableServer {
public:
    explicit TDurableServer(const std::string& tcpIni, const std::string& moreIni = "",
                            std::vector<std::string> env = {})
        : port(FreeLoopbackPort()) {
        folders = std::make_unique<TServerFolders>(
            "StaticDataFile=" + std::string(TRV_EXAMPLES_DIR) + "/data/master.xml\n[Options]\nNumberOfThreads=2\n" +
            "LogFolder=" + folders_logs() + "\nStopGrace=3\n[TCP]\nAddress=127.0.0.1\nPort=" + std::to_string(port) +
            "\nControlHosts=127.0.0.1\n" + tcpIni + "\n" + moreIni);
        std::filesystem::create_directories(Logs());
        for (char** e = environ; *e != nullptr; ++e) {
            const std::string entry = *e;
            const bool replaced = std::any_of(env.begin(), env.end(), [&](const std::string& mine) {
                return entry.compare(0, mine.find('=') + 1, mine, 0, mine.find('=') + 1) == 0;
            });
            if (!replaced) env.push_back(entry);
        }
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        pid = SpawnTrevalo(folders->Ini(), folders->Path("console.txt"), false, envp.data());
    }
    ~TDurableServer() {
        if (!exited) KillAndReap(pid);
        std::error_code ec;
        std::filesystem::remove_all(Logs(), ec);
    }
    std::string Logs() const { return folders_logs(); }
    // The server's own log files (not a day's log a test put there to be asked for).
    std::string Log() const {
        std::string all;
        for (const auto& e : std::filesystem::directory_iterator(Logs())) {
            if (e.path().filename().string().find(kOldDay) == std::string::npos) all += ReadFile(e.path());
        }
        return all;
    }
    static constexpr char kOldDay[] = "20200101";
    bool Logged(const std::string& part, std::chrono::milliseconds bound = 60s) const {
        return WaitUntil([&] { return Log().find(part) != std::string::npos; }, bound);
    }
    bool Listening() const { return Logged("TCP listener bound to"); }
    // Waits (bounded) for the process to end; its exit status, or -1.
    int WaitForExit(std::chrono::seconds bound) { return WaitForExitOf(pid, bound, exited); }
    // A field of /proc/<pid>/status in kB (VmRSS, VmHWM).
    long StatusKb(const std::string& field) const {
        std::ifstream in("/proc/" + std::to_string(pid) + "/status");
        std::string line;
        while (std::getline(in, line)) {
            if (line.rfind(field + ":", 0) == 0) return std::stol(line.substr(field.size() + 1));
        }
        return -1;
    }

    uint16_t port;
    std::unique_ptr<TServerFolders> folders;
    pid_t pid = -1;
    bool exited = false;

private:
    std::string folders_logs() const {
        return (std::filesystem::temp_directory_path() /
                ("trv_durable_logs_" + std::to_string(::getpid()) + "_" + std::to_string(port)))
            .string();
    }
};

// A response block through its "." line, read across the client's own read time-outs.
std::string ReadBlockWithin(TClient& client, std::chrono::seconds bound) {
    std::string block;
    const auto until = std::chrono::steady_clock::now() + bound;
    while (std::chrono::steady_clock::now() < until) {
        block += client.ReadLine();
        if (block.size() >= 3 && block.compare(block.size() - 3, 3, ".\r\n") == 0 &&
            (block.size() == 3 || block[block.size() - 4] == '\n'))
            break;
    }
    return block;
}

// A result block's text without its end line.
std::string ResultOf(std::string block) {
    if (block.size() >= 3 && block.substr(block.size() - 3) == ".\r\n") block.resize(block.size() - 3);
    return block;
}

// Stalled peers (half lines, log answers nobody reads) are let go by their deadlines; 300 idle
// ones beside them cost threads, not memory. Before the deadlines a half line stayed for good and
// each LOGJSON was built whole in memory (several times the log's size per peer).
TEST(Durability, IdleAndStalledPeersStayWithinAMemoryBound) {
    // The sanitizer's quarantine keeps freed memory resident; that is not the server's.
    TDurableServer server("LineTimeout=2\nSendTimeout=2\n", "",
                          {"ASAN_OPTIONS=detect_leaks=0:quarantine_size_mb=1:thread_local_quarantine_size_kb=64"});
    ASSERT_GT(server.pid, 0);
    // A day's log of 64 MB to ask for.
    {
        std::ofstream log(server.Logs() + "/Trevalo_" + TDurableServer::kOldDay + ".log", std::ios::binary);
        const std::string line = "2020-01-01 10:00:00:000-I-" + std::string(400, 'z') + "\n";
        for (std::size_t written = 0; written < (64u << 20); written += line.size()) log << line;
    }
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");
    ASSERT_TRUE(Transcript(server.port, {"STATUS"}).find("status=\"OK\"") != std::string::npos);
    const long baseline = server.StatusKb("VmRSS");
    ASSERT_GT(baseline, 0);

    std::vector<std::unique_ptr<TClient>> stalled;
    for (int i = 0; i < 10; ++i) {
        stalled.push_back(std::make_unique<TClient>(server.port));
        ASSERT_TRUE(stalled.back()->Connected());
        if (i % 2 == 0)
            ASSERT_TRUE(stalled.back()->Send(std::string(4u << 20, 'x')));  // a half line of 4 MB
        else
            ASSERT_TRUE(stalled.back()->SendLine("LOGJSON 20200101 I"));  // never read
    }
    std::vector<std::unique_ptr<TClient>> idle;
    for (int i = 0; i < 300; ++i) idle.push_back(std::make_unique<TClient>(server.port));

    // Every stalled peer is let go (read only after that: reading would unstall it).
    const auto count = [&](const std::string& part) {
        const std::string log = server.Log();
        int n = 0;
        for (std::size_t at = log.find(part); at != std::string::npos; at = log.find(part, at + 1)) ++n;
        return n;
    };
    EXPECT_TRUE(WaitUntil([&] { return count("closed: no byte of a partial line for 2 s") == 5; }, 120s));
    EXPECT_TRUE(WaitUntil([&] { return count("closed: the answer was not taken for 2 s") == 5; }, 120s));
    // A half line is left unanswered, a log answer cut short.
    for (std::size_t i = 0; i < stalled.size(); ++i) {
        const std::string got = stalled[i]->ReadToEnd();
        if (i % 2 == 0)
            EXPECT_EQ(got, "") << i;
        else
            EXPECT_EQ(got.find("\"EOF\" ] } }"), std::string::npos) << i;
    }
    // The idle peers within the cap are still served.
    ASSERT_TRUE(idle[0]->SendLine("STATUS"));
    EXPECT_NE(idle[0]->ReadBlock().find("status=\"OK\""), std::string::npos);

    // Five half lines of 4 MB held at once, the log read a piece at a time, threads for the rest:
    // well under 160 MB. Each log answer built whole would have been over 100 MB.
    const long peak = server.StatusKb("VmHWM");
    std::printf("memory: baseline %ld kB, peak %ld kB\n", baseline, peak);
#if defined(__SANITIZE_THREAD__)
    // The thread sanitizer's shadow multiplies every byte: the figure is not the server's.
    return;
#endif
    EXPECT_LT(peak - baseline, 160 * 1024) << "baseline " << baseline << " kB, peak " << peak << " kB";
}

TEST(Durability, TheConnectionBeyondTheCapIsClosedUnanswered) {
    // One address (the control host) may take every place here: the cap in all is what is met.
    TDurableServer server("MaxConnectionsPerAddress=256\n");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");
    std::vector<std::unique_ptr<TClient>> held;
    for (int i = 0; i < 256; ++i) {
        held.push_back(std::make_unique<TClient>(server.port));
        ASSERT_TRUE(held.back()->Connected()) << i;
    }
    // Each of the 256 is served.
    for (auto& client : held) ASSERT_TRUE(client->SendLine("STATUS"));
    for (auto& client : held) ASSERT_NE(client->ReadBlock().find("status=\"OK\""), std::string::npos);
    // Another address (the control host past the cap would take a place kept for DIE).
    TClient beyond(server.port, "127.0.0.2");
    ASSERT_TRUE(beyond.Connected());
    beyond.SendLine("STATUS");
    EXPECT_EQ(beyond.ReadToEnd(), "");
    EXPECT_TRUE(server.Logged("refused: 256 connections open (TCP.MaxConnections)")) << server.Log().substr(server.Log().size() > 3000 ? server.Log().size() - 3000 : 0);
    held.clear();
    EXPECT_TRUE(WaitUntil(
        [&] { return Transcript(server.port, {"STATUS"}).find("status=\"OK\"") != std::string::npos; }, 60s));
}

// A RELOAD with no file changed parks no worker: a small job sent after it is answered while a
// long job still runs on the other worker. A RELOAD after DIE does not cancel the stop (and says it
// read nothing), and the stop ends the long job after the grace period with its best result delivered.
TEST(Durability, ReloadDelaysNoJobAndAStopEndsALongJobWithItsResult) {
    TDurableServer server("");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");

    TClient longClient(server.port);
    ASSERT_TRUE(longClient.SendLine("OPTIMIZE " + LongJob()));
    ASSERT_TRUE(server.Logged("Launching optimizer for", 120s));

    EXPECT_EQ(Transcript(server.port, {"RELOAD"}), "<trevalo reply=\"OK\"/>\r\n.\r\n");
    TClient smallClient(server.port);
    ASSERT_TRUE(smallClient.SendLine("OPTIMIZE " + OneLine(ReadFile(std::string(TRV_EXAMPLES_DIR) + "/jobs/small_job.xml"))));
    // Parked behind the long job this answer would take its ten minutes.
    const std::string small = ResultOf(ReadBlockWithin(smallClient, 300s));
    EXPECT_EQ(small.rfind("<", 0), 0u) << small;
    EXPECT_NE(small.find("EXAMPLE-1"), std::string::npos) << small;
    EXPECT_TRUE(server.Logged("nothing to reload"));
    EXPECT_EQ(server.Log().find("Lock all optimizers"), std::string::npos);

    TClient later(server.port);  // connected before the stop, used after it
    ASSERT_TRUE(later.Connected());
    EXPECT_EQ(Transcript(server.port, {"DIE"}), "200 <trevalo reply=\"OK\"/>\r\n");
    ASSERT_TRUE(later.SendLine("RELOAD"));
    EXPECT_EQ(later.ReadBlock(), "<trevalo reply=\"Failed\" reason=\"the server is stopping: the master data was not "
                                 "read again\"/>\r\n.\r\n");
    ASSERT_TRUE(later.SendLine("ASYNCOPTIMIZE <vexlo><load/></vexlo>"));
    EXPECT_EQ(later.ReadToEnd(), "");  // refused: the connection ends without a job id

    // Grace of 3 s, then the engine is interrupted; the guard is generous.
    EXPECT_EQ(server.WaitForExit(120s), 0);
    const std::string result = ResultOf(longClient.ReadToEnd());
    EXPECT_NE(result.find("<block "), std::string::npos) << result.substr(0, 300);
    EXPECT_EQ(result.find("{\"status\":504}"), std::string::npos);
    const std::string log = server.Log();
    EXPECT_NE(log.find("are interrupted and delivered with their best result"), std::string::npos);
    EXPECT_NE(log.find("TCP listener closed"), std::string::npos);
}

// A job of 40,000 box types, one unit each: the box preprocessing compares every type with every
// other, minutes under the sanitizers and far longer than the grace and the margin below in any
// build.
std::string ManyTypesJob() {
    std::string products, lines;
    for (int i = 1; i <= 40000; ++i) {
        const std::string id = "P" + std::to_string(i);
        products += "<product productid=\"" + id + "\" length=\"" + std::to_string(5 + i % 41) + "\" width=\"" +
                    std::to_string(5 + (i / 41) % 37) + "\" height=\"" + std::to_string(5 + (i / 1517) % 31) +
                    "\" weight=\"1\"/>";
        lines += "<producttoload loadid=\"MANY\" stage=\"1\" autoid=\"" + std::to_string(i) + "\" productid=\"" + id +
                 "\" quantity=\"1\"/>";
    }
    return "<vexlo><settings><setting settingsid=\"M\" maxruntime=\"600\"/></settings><containers>"
           "<container containerid=\"MC\" type=\"Truck\" settingsid=\"M\" depth=\"1360\" width=\"245\" "
           "height=\"270\" maxweight=\"100000000\"/></containers><products>" +
           products +
           "</products><loads><load loadid=\"MANY\" numstages=\"1\" threadmask=\"1\"/></loads><containerstoload>"
           "<containertoload loadid=\"MANY\" stage=\"1\" containerid=\"MC\" containernum=\"1\"/></containerstoload>"
           "<productstoload>" +
           lines + "</productstoload></vexlo>";
}

// DIE while the worker is in that preprocessing: after the grace (3 s) the interrupt reaches the
// step, the job is delivered and the process ends, within the grace and a margin for a loaded
// machine under the sanitizers; never by the forced end for a worker that does not answer. The
// answer (every one of the 40,000 units, megabytes) reaches its client whole: a stop cuts no
// answer under way while its peer takes it.
TEST(Durability, AStopEndsALongBoxPreprocessingAfterTheGrace) {
    TDurableServer server("");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Listening()) << server.folders->Read("console.txt");
    TClient client(server.port);
    ASSERT_TRUE(client.SendLine("OPTIMIZE " + ManyTypesJob()));
    ASSERT_TRUE(server.Logged("Entering CLE for Job", 600s));

    const auto asked = std::chrono::steady_clock::now();
    EXPECT_EQ(Transcript(server.port, {"DIE"}), "200 <trevalo reply=\"OK\"/>\r\n");
    client.SetTimeout(300);
    const std::string answer = client.ReadToEnd();
    EXPECT_EQ(server.WaitForExit(300s), 0);
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 3s + 90s);
    const std::string log = server.Log();
    EXPECT_NE(log.find("Box preprocessing of engine thread 0 stopped (interrupted)"), std::string::npos);
    EXPECT_EQ(log.find("still busy"), std::string::npos);
    ASSERT_GE(answer.size(), 5u);
    EXPECT_EQ(answer.substr(answer.size() - 5), "\r\n.\r\n");
    pugi::xml_document doc;
    ASSERT_TRUE(doc.load_string(ResultOf(answer).c_str())) << answer.substr(0, 300) << " ... "
                                                            << answer.substr(answer.size() - 300);
    int64_t units = 0;
    for (const pugi::xpath_node& n : doc.select_nodes("//block"))
        units += n.node().attribute("quantity").as_llong(0);
    for (const pugi::xpath_node& n : doc.select_nodes("//unloadedproduct"))
        units += n.node().attribute("quantity").as_llong(0);
    EXPECT_EQ(units, 40000) << answer.substr(0, 300);
}

// The status page takes no body beyond 64 KB: a 1 MB POST is refused before it is read; a small
// one gets the empty answer.
TEST(Durability, StatusPageRefusesALargePost) {
    const uint16_t web = FreeLoopbackPort();
    TDurableServer server("", "[WebServer]\nEnabled=1\nPort=" + std::to_string(web) + "\n");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(server.Logged("Web Server listening on port")) << server.folders->Read("console.txt");
    const auto post = [&](std::size_t size) {
        TClient client(web);
        std::string request = "POST /x HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nContent-Length: " +
                              std::to_string(size) + "\r\n\r\n";
        client.Send(request);
        client.Send(std::string(size, 'p'));
        // Not half-closed: the page's server takes that for a peer gone and answers nothing.
        const std::string answer = client.ReadToEnd();
        return answer.substr(0, answer.find("\r\n"));
    };
    EXPECT_EQ(post(1u << 20), "HTTP/1.1 413 Payload Too Large");
    EXPECT_EQ(post(100), "HTTP/1.1 200 OK");
    EXPECT_EQ(Transcript(server.port, {"DIE"}), "200 <trevalo reply=\"OK\"/>\r\n");
    EXPECT_EQ(server.WaitForExit(120s), 0);
}

}  // namespace
}  // namespace trv::test
