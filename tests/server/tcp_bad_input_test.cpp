/*
 * Sends the TCP server oversized lines, random bytes, half-closed and vanished clients, many
 * connections at once and a stop in mid-wait, and checks the replies and that it keeps serving.
 * Tests that need a job to stay queued pause the fake worker first, wait until the job shows in
 * the incoming list, and only then close, release or stop something. That order makes the outcome
 * independent of thread timing.
 */
#include <gtest/gtest.h>

#include <random>

#include "server/tcp_fixture.hpp"
#include "server/tcp_reply.hpp"

namespace trv {
namespace {

using test::TClient;
using test::TFakeWorker;
using test::Transcript;
using test::TTcpServer;
using test::WaitUntil;

// The longest line accepted, line end not counted: this many bytes get an answer, one more ends
// the connection.
constexpr std::size_t kMaxLine = 8388608;

// Asks over a new connection, so it shows that the server still accepts clients after the misuse
// before it.
bool Serving(uint16_t port) { return Transcript(port, {"STATUS"}).rfind("<trevalo status=\"OK\"", 0) == 0; }

TEST(TcpBadInput, LineOverTheCapEndsTheConnectionWithoutReply) {
    TTcpServer s;
    {
        TClient client(s.Port());
        client.SetTimeout(300);
        // Sending runs on its own thread because the server may hang up midway, and the main
        // thread has to be reading by then.
        std::thread sender([&] { client.Send(std::string(kMaxLine + 1, 'A') + "\n"); });
        EXPECT_EQ(client.ReadToEnd(), "");
        sender.join();
    }
    EXPECT_TRUE(Serving(s.Port()));
    // A line at the cap is still a line.
    const std::string longest(kMaxLine, 'B');
    TClient client(s.Port());
    client.SetTimeout(300);
    std::thread sender([&] {
        client.SendLine(longest);
        client.ShutdownSend();
    });
    const std::string answer = client.ReadToEnd();
    sender.join();
    // The refused line comes back whole: 21 + 6 bytes of framing plus 8388608 give 8388635.
    EXPECT_EQ(answer.size(), std::string("400-Unknown Command\r\n400 \r\n").size() + kMaxLine);
    EXPECT_EQ(answer.rfind("400-Unknown Command\r\n400 BBB", 0), 0u);
}

TEST(TcpBadInput, RandomBytesAreAnsweredLineByLine) {
    TTcpServer s;
    // The fixed seed makes the noise the same in every run. At 1 MiB in total, no line in it can
    // reach the cap, so the connection must survive to the end.
    std::mt19937 draw(34);
    std::string noise(1 << 20, '\0');
    for (char& ch : noise) ch = char(draw() & 0xFF);
    TClient client(s.Port());
    // Replies start while noise is still being sent; if nobody read them, both sides could block
    // on full socket buffers.
    std::thread sender([&] {
        client.Send(noise);
        client.ShutdownSend();
    });
    const std::string answer = client.ReadToEnd();
    sender.join();
    EXPECT_NE(answer.find("400-Unknown Command\r\n"), std::string::npos);
    // UTF-8 only: every byte that started no character went out as U+FFFD.
    EXPECT_EQ(DecodeWireLine(answer), answer);
    EXPECT_TRUE(Serving(s.Port()));
}

TEST(TcpBadInput, HalfClosedClientStillGetsItsAnswer) {
    TTcpServer s;
    TFakeWorker worker;
    // Holds the job back, so the client's sending side is surely closed before the answer exists.
    worker.Pause(true);
    TClient client(s.Port());
    client.SendLine("OPTIMIZE <vexlo><load/></vexlo>");
    client.ShutdownSend();
    ASSERT_TRUE(WaitUntil([] { return GetStaticData()->IncomingLoadList().Count() == 1; }));
    worker.Pause(false);
    EXPECT_EQ(client.ReadToEnd(), "<vexlo>done</vexlo>\r\n.\r\n");
}

TEST(TcpBadInput, TwoHundredConnectionsAtOnceAreEachAnswered) {
    // The clients share one address, so the limit per address has to admit all 200.
    TTcpServer s("[TCP]\nMaxConnectionsPerAddress=200\n");
    std::vector<std::unique_ptr<TClient>> clients;
    for (int i = 0; i < 200; ++i) {
        clients.push_back(std::make_unique<TClient>(s.Port()));
        ASSERT_TRUE(clients.back()->Connected());
    }
    // All requests go out before the first reply is read, so the connections are really in use
    // together.
    for (auto& c : clients) c->SendLine("STATUS");
    for (auto& c : clients) EXPECT_EQ(c->ReadBlock().rfind("<trevalo status=\"OK\" usage=\"0\" uptime=\"", 0), 0u);
    EXPECT_EQ(s.server->ConnectionCount(), 200);
    clients.clear();
    // The server notices closed connections on its own threads, hence a wait and not a direct
    // check.
    EXPECT_TRUE(WaitUntil([&] { return s.server->ConnectionCount() == 0; }));
}

TEST(TcpBadInput, ClientGoneMidWaitHarmsNothing) {
    TTcpServer s;
    TFakeWorker worker;
    worker.Pause(true);
    {
        TClient client(s.Port());
        client.SendLine("OPTIMIZE <vexlo><load/></vexlo>");
        ASSERT_TRUE(WaitUntil([] { return GetStaticData()->IncomingLoadList().Count() == 1; }));
    }
    worker.Pause(false);
    // The job still runs to its end although its client has left, and the dead connection is given
    // up.
    EXPECT_TRUE(WaitUntil([&] { return worker.Completed() == 1 && s.server->ConnectionCount() == 0; }));
    EXPECT_TRUE(Serving(s.Port()));
}

// A job still queued when the server stops never ran: it is refused in its own format, saying why.
TEST(TcpBadInput, StoppingTheServerEndsEveryWaitAndConnection) {
    TTcpServer s;
    TFakeWorker worker;
    worker.Pause(true);
    TClient waiting(s.Port());
    waiting.SendLine("OPTIMIZE <vexlo><load/></vexlo>");
    TClient waitingJson(s.Port());
    waitingJson.SendLine("OPTIMIZE {\"vexlo\":{}}");
    TClient idle(s.Port());
    // Without this wait the stop could come before both jobs are queued or the idle client is
    // accepted.
    ASSERT_TRUE(WaitUntil([&] {
        return GetStaticData()->IncomingLoadList().Count() == 2 && s.server->ConnectionCount() == 3;
    }));
    // The worker is still paused, so neither job can have started. The replies are read only
    // afterwards, so they must have been sent before the server was gone.
    s.server.reset();
    EXPECT_EQ(waiting.ReadToEnd(),
              "<trevalo><status result=\"refused\" reason=\"not started: the server stopped\"/></trevalo>\r\n.\r\n");
    const std::string json = waitingJson.ReadToEnd();
    // The text between the two checked ends names the job and is left open.
    EXPECT_TRUE(json.starts_with("{ \"vexlo\": \"Error in Job ")) << json;
    EXPECT_TRUE(json.ends_with(": refused: not started: the server stopped\" }\r\n.\r\n")) << json;
    EXPECT_EQ(idle.ReadToEnd(), "");
}

}  // namespace
}  // namespace trv
