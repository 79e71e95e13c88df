#include <gtest/gtest.h>
#include <httplib.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "model/io.hpp"
#include "model/io_fixture.hpp"
#include "model/static_data.hpp"
#include "server/stats.hpp"
#include "server/tcp_fixture.hpp"
#include "server/trv_web_server.hpp"

namespace trv {
namespace {

constexpr double kSecondInDays = 1.0 / 86400.0;

// A loopback socket bound to a port the system picks; closed by the caller when the port is wanted.
class TPort {
public:
    TPort() : FSocket(::socket(AF_INET, SOCK_STREAM, 0)) {
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        if (::bind(FSocket, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0 &&
            ::getsockname(FSocket, reinterpret_cast<sockaddr*>(&a), &len) == 0)
            FPort = ntohs(a.sin_port);
    }
    ~TPort() { Release(); }
    void Release() {
        if (FSocket >= 0) ::close(FSocket);
        FSocket = -1;
    }
    void Listen() { ::listen(FSocket, 1); }
    int Number() const { return FPort; }

private:
    int FSocket;
    int FPort = 0;
};

// Settings, statistics with two workers and the version for one status server.
class TStatusServer {
public:
    explicit TStatusServer(int refresh, const std::string& address = "127.0.0.1") {
        FFolders = std::make_unique<test::TServerFolders>("[TCP]\nAddress=" + address + "\nPort=10123\n[WebServer]\nPort=" +
                                                          std::to_string(FPort.Number()) + "\nRefresh=" +
                                                          std::to_string(refresh));
        ResetIOForTests();
        GetIO(FFolders->Ini());
        ResetStaticDataForTesting();
        GetStaticData()->SetVersion("5.1.2");
        stats = std::make_shared<TStats>(2);
        ResetStatsForTests(stats);
        FPort.Release();
    }
    ~TStatusServer() {
        ResetStatsForTests();
        ResetStaticDataForTesting();
        ResetIOForTests();
    }
    int Port() const { return FPort.Number(); }
    std::vector<std::string> LogTexts() { return FLog.Texts(); }

    std::shared_ptr<TStats> stats;

private:
    test::TLogCapture FLog;
    TPort FPort;
    std::unique_ptr<test::TServerFolders> FFolders;
};

std::string WithoutPageUpTime(const std::string& page) {
    return test::WithoutValue(page, "System up time</td><td>", "</td>", "0 00:00:");
}

TEST(StatusPage, ShowsTheStatisticsOnEveryGet) {
    TStatusServer s(5);
    s.stats->PutThreadId(0, 101);
    s.stats->PutThreadId(1, 102);
    s.stats->PutThreadStatus(0, "busy");
    s.stats->IncJobCount(0, 3);
    s.stats->IncJobCount(1, 4);
    s.stats->PutOptimizationTime(0, 75 * kSecondInDays);
    s.stats->UpdateOverviewStats(3, 2);
    TTRVWebServer server;
    ASSERT_TRUE(server.Active());
    TOverviewStats o;
    s.stats->GetOverviewStats(o);

    const std::string expected =
        "<html><head><title>Trevalo Status - Ostrandi Optimization Inc.</title>"
        "<meta http-equiv=\"refresh\" content=\"5\" >"
        "<style TYPE=\"text/css\"><!--"
        "body { margin: 0ex 1ex; padding: 0px; font-family: sans-serif; font-size: 0.8em; }"
        "div.header { font-size: 1.2em; margin-top: 12px; padding: 5px 10px 5px 10px; text-align: center; "
        "background-color: #000000; color: white; }"
        "div.footer { font-size: 0.8em; margin-top: 12px; padding: 5px 10px 5px 10px; text-align: right; "
        "background-color: #000000; color: white; }"
        "table.fixed { table-layout:fixed; font-size: 1.0em; }table.fixed td { overflow: hidden; }"
        "table { empty-cells: show; }.help-center { text-align: center; }.help-left { text-align: left; }"
        "--></style></head><body>"
        "<div class=\"header\">TrevaloTCP Status (127.0.0.1:10123)</div>"
        "<table class=\"fixed\" border=\"0\"><col width=\"150px\"/><col with=\"250px\"/>"
        "<tr><td>System start time</td><td>" +
        o.getStartTime() +
        "</td></tr><tr><td>System up time</td><td>-</td><tr></table><br><br>"
        "<table class=\"fixed\" border=\"0\" ><col width=\"100px\"/><col width=\"150px\"/><col width=\"150px\"/>"
        "<col width=\"150px\"/><tr><th class=\"help-left\">Thread Id</th><th class=\"help-center\">Status</th>"
        "<th class=\"help-center\">Count</th><th class=\"help-center\">Ave. Response</th><tr>"
        // Workers by their number: the host's thread ids are not every address's to know.
        "<tr><td>1</td><td class=\"help-center\">busy</td><td class=\"help-center\">3</td>"
        "<td class=\"help-center\">0:01:15</td></tr>"
        "<tr><td>2</td><td class=\"help-center\">waiting</td><td class=\"help-center\">4</td>"
        "<td class=\"help-center\">0:00:00</td></tr>"
        "</table><br><br><table class=\"fixed\" border=\"0\" ><col width=\"150px\"/><col width=\"150px\"/>"
        "<tr><td>Total orders processed</td><td> <b>7</b></td></tr><tr><td>&nbsp;</td><td></td></tr>"
        "<tr><td>Current connections</td><td> <b>2</b></td></tr><tr><td>Peak</td><td> <b>2</b></td></tr>"
        "<tr><td>Average</td><td><b> 1</b></td></tr><tr><td>&nbsp;</td><td></td></tr>"
        "<tr><td>Queue length</td><td><b> 3</b></td></tr><tr><td>Peak</td><td><b> 3</b></td></tr>"
        "<tr><td>Average</td><td><b> 3</b></td></tr></table>"
        "<div class=\"footer\">TrevaloTCP 5.1.2</div></body></html>";

    httplib::Client client("127.0.0.1", s.Port());
    for (const char* path : {"/", "/x?y=1"}) {
        const httplib::Result res = client.Get(path);
        ASSERT_TRUE(res) << path;
        EXPECT_EQ(res->status, 200);
        EXPECT_EQ(WithoutPageUpTime(res->body), expected) << path;
    }
    const httplib::Result post = client.Post("/", "job", "text/plain");
    ASSERT_TRUE(post);
    EXPECT_EQ(post->status, 200);
    EXPECT_EQ(post->body, "");
}

TEST(StatusPage, NoRefreshWhenItIsOff) {
    TStatusServer s(0);
    TTRVWebServer server;
    httplib::Client client("127.0.0.1", s.Port());
    const httplib::Result res = client.Get("/");
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body.find("<meta"), std::string::npos);
    EXPECT_EQ(res->body.rfind("<html><head><title>Trevalo Status - Ostrandi Optimization Inc.</title><style", 0), 0u);
}

TEST(StatusPage, PortInUseIsReportedNotFatal) {
    TPort taken;
    taken.Listen();
    test::TLogCapture log;
    test::TServerFolders folders("[WebServer]\nPort=" + std::to_string(taken.Number()));
    ResetIOForTests();
    GetIO(folders.Ini());
    {
        TTRVWebServer server;
        EXPECT_FALSE(server.Active());
        // The system's reason, for the start's refusal to name.
        EXPECT_EQ(server.Failure(), "Address already in use");
    }
    EXPECT_EQ(test::CountOf(log.Texts(), "Web Server cannot listen on port " + std::to_string(taken.Number()) +
                                             ": Address already in use"),
              1u);
    ResetStatsForTests();
    ResetStaticDataForTesting();
    ResetIOForTests();
}

// Whether a connection from the client address to the port reaches a listener.
bool Reaches(const char* address, int port) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::inet_pton(AF_INET, address, &a.sin_addr);
    const bool reached = ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    ::close(fd);
    return reached;
}

TEST(StatusPage, ListensWhereTheCommandListenerDoes) {
    struct TCase {
        const char* address;  // TCP.Address
        bool other;           // reached at another local address
    };
    for (const TCase& c : {TCase{"127.0.0.1", false}, TCase{"", true}}) {
        TStatusServer s(5, c.address);
        TTRVWebServer server;
        ASSERT_TRUE(server.Active()) << c.address;
        EXPECT_TRUE(Reaches("127.0.0.1", s.Port())) << c.address;
        EXPECT_EQ(Reaches("127.0.0.2", s.Port()), c.other) << c.address;
    }
}

TEST(StatusPage, APeerSendingItsRequestSlowlyIsCutAndTheOthersAreServed) {
    TStatusServer s(5);
    TTRVWebServer server(std::chrono::milliseconds(300));
    // More slow peers than the page has threads; each sends a header line every few milliseconds, so
    // no single read waits long, and never ends its request.
    constexpr int kSlow = 12;
    std::atomic<bool> stop{false};
    std::atomic<int> cut{0};
    std::vector<std::thread> slow;
    for (int i = 0; i < kSlow; ++i) {
        slow.emplace_back([&] {
            const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(static_cast<uint16_t>(s.Port()));
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0) {
                const std::string start = "GET / HTTP/1.1\r\nHost: x\r\n";
                bool open = ::send(fd, start.data(), start.size(), MSG_NOSIGNAL) > 0;
                while (open && !stop) {
                    const std::string header = "X-Slow: 1\r\n";
                    open = ::send(fd, header.data(), header.size(), MSG_NOSIGNAL) > 0;
                    pollfd p{fd, POLLIN, 0};
                    char byte;
                    if (open && ::poll(&p, 1, 20) > 0 && ::recv(fd, &byte, 1, 0) <= 0) open = false;
                }
                if (!open) ++cut;
            }
            ::close(fd);
        });
    }
    httplib::Client client("127.0.0.1", s.Port());
    client.set_read_timeout(60, 0);
    client.set_connection_timeout(60, 0);
    // Its turn comes once slow ones are cut. The short deadline holds for this request too: a
    // loaded machine that keeps its reading or answering past it has it cut, and it is asked
    // again; only slow requests that are never cut keep it unanswered past the bound.
    bool served = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
    while (!served && std::chrono::steady_clock::now() < until) {
        const httplib::Result res = client.Get("/");
        served = res && res->status == 200;
    }
    EXPECT_TRUE(served);
    // Each slow request ends at its deadline, however steadily it trickles in.
    EXPECT_TRUE(test::WaitUntil([&] { return cut.load() == kSlow; }, std::chrono::seconds(60)));
    stop = true;
    for (std::thread& t : slow) t.join();
}

// One address has at most four of the page's threads and 64 connections open: a connection beyond
// them is closed unanswered, and another address is served at once however many of the first wait.
TEST(StatusPage, OneAddressHoldsAFewThreadsAndTheOthersAreServed) {
    TStatusServer s(5);
    // Long enough that no slow request ends while the test runs.
    auto server = std::make_unique<TTRVWebServer>(std::chrono::seconds(120));
    const uint16_t port = static_cast<uint16_t>(s.Port());
    std::vector<std::unique_ptr<test::TClient>> slow;
    for (int i = 0; i < 64; ++i) {
        slow.push_back(std::make_unique<test::TClient>(port, "127.0.0.1"));
        ASSERT_TRUE(slow.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n")) << i;  // never ended
    }
    const std::string get = "GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n";
    test::TClient beyond(port, "127.0.0.1");
    beyond.Send(get);
    EXPECT_EQ(beyond.ReadToEnd(), "");
    for (int probe = 0; probe < 3; ++probe) {
        test::TClient other(port, "127.0.0.2");
        other.Send(get);
        const std::string answer = other.ReadToEnd();
        EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK") << probe;
    }
    const auto lines = s.LogTexts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
        return l.find("Status page connection from 127.0.0.1 refused: 64 connections of that address open; 1 refused "
                      "since the last warning") != std::string::npos;
    }));
    // The waiting ones are closed at the stop, the served ones end with their peers.
    slow.clear();
    server.reset();
}

// The page takes no request body past 64 KB however it is sent: with its length given, in chunks,
// or as header lines without end. Each is answered 413 once the cap is passed, never read to its
// end; a small chunked body still gets the empty 200.
TEST(StatusPage, ABodyPastTheCapIsRefusedHoweverItIsSent) {
    TStatusServer s(5);
    TTRVWebServer server;
    const std::string big(200000, 'b');  // past the cap, far less than the socket buffers hold
    std::string chunked;
    for (std::size_t at = 0; at < big.size(); at += 4096) chunked += "1000\r\n" + big.substr(at, 4096) + "\r\n";
    std::string headers;
    while (headers.size() < big.size()) headers += "X-Endless: " + std::string(100, 'h') + "\r\n";
    struct TCase {
        const char* name;
        std::string request;
        const char* status;
    };
    const TCase cases[] = {
        {"length", "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 200000\r\n\r\n" + big, "HTTP/1.1 413 "},
        {"chunks", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n" + chunked, "HTTP/1.1 413 "},
        {"headers", "GET / HTTP/1.1\r\nHost: x\r\n" + headers, "HTTP/1.1 413 "},
        {"small chunks", "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n5\r\nhello\r\n0\r\n\r\n",
         "HTTP/1.1 200 "},
    };
    for (const TCase& c : cases) {
        test::TClient client(static_cast<uint16_t>(s.Port()), "127.0.0.2");
        ASSERT_TRUE(client.Send(c.request)) << c.name;
        const std::string answer = client.ReadLine();
        EXPECT_EQ(answer.substr(0, 13), c.status) << c.name << ": " << answer;
    }
    // The page goes on serving.
    httplib::Client client("127.0.0.1", s.Port());
    const httplib::Result res = client.Get("/");
    EXPECT_TRUE(res && res->status == 200);
}

// One address takes a second thread of the page only while more than four stay free: two addresses
// with four slow peers each hold five threads, not all eight, and a third address is answered at
// once. Before, they held every thread and the third waited for their deadlines.
TEST(StatusPage, SlowPeersOfTwoAddressesLeaveThreadsForAThird) {
    TStatusServer s(5);
    // Long enough that no slow request ends while the test runs.
    TTRVWebServer server(std::chrono::seconds(120));
    const uint16_t port = static_cast<uint16_t>(s.Port());
    std::vector<std::unique_ptr<test::TClient>> slow;
    const auto open = [&](const char* from) {
        for (int i = 0; i < 4; ++i) {
            slow.push_back(std::make_unique<test::TClient>(port, from));
            ASSERT_TRUE(slow.back()->Send("GET / HTTP/1.1\r\nHost: x\r\n"));  // never ended
        }
    };
    open("127.0.0.2");
    ASSERT_TRUE(test::WaitUntil([&] { return server.Serving() == 4; }));
    open("127.0.0.3");
    // The second address's first peer is served, its three others wait for a thread.
    ASSERT_TRUE(test::WaitUntil([&] { return server.Serving() == 5 && server.Waiting() == 3; }));
    test::TClient third(port, "127.0.0.4");
    third.Send("GET / HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    const std::string answer = third.ReadToEnd();
    EXPECT_EQ(answer.substr(0, answer.find("\r\n")), "HTTP/1.1 200 OK");
}

TEST(StatusPage, StatisticsWrittenAndReadFromManyThreads) {
    TStatusServer s(5);
    TTRVWebServer server;
    constexpr int kWriters = 8;
    constexpr int kJobs = 200;
    std::atomic<int> running{kWriters};
    std::vector<std::thread> threads;
    for (int w = 0; w < kWriters; ++w) {
        threads.emplace_back([&, w] {
            const int row = w % 2;
            for (int j = 0; j < kJobs; ++j) {
                s.stats->PutThreadStatus(row, j % 2 ? "busy" : "parsing");
                s.stats->IncJobCount(row, 1);
                s.stats->PutOptimizationTime(row, (j + 1) * kSecondInDays);
                s.stats->UpdateOverviewStats(j % 5, w);
                s.stats->PutThreadStatus(row, "waiting");
            }
            --running;
        });
    }
    for (int r = 0; r < 2; ++r) {
        threads.emplace_back([&] {
            httplib::Client client("127.0.0.1", s.Port());
            while (running > 0) {
                const std::string xml = s.stats->getStatsAsXML();
                EXPECT_EQ(xml.rfind("<trevalo><systemstatistics ", 0), 0u);
                EXPECT_EQ(s.stats->getAveOptimizationTime().size(), 8u);
                const httplib::Result res = client.Get("/");
                EXPECT_TRUE(res && res->status == 200);
            }
        });
    }
    for (std::thread& t : threads) t.join();
    httplib::Client client("127.0.0.1", s.Port());
    const httplib::Result res = client.Get("/");
    ASSERT_TRUE(res);
    EXPECT_NE(res->body.find("Total orders processed</td><td> <b>" + std::to_string(kWriters * kJobs) + "</b>"),
              std::string::npos);
}

}  // namespace
}  // namespace trv
