// The driver's own reading: the response block over a connection that delivers it in pieces, the
// document inside a block, the time split from the server's log and the tables per class.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <sstream>
#include <thread>

#include "quality/quality_run.hpp"

namespace trv {
namespace {

// A one-connection server on a free loopback port that reads one line and answers with `reply`
// one byte at a time, so that the block's end arrives split over many reads.
class TTrickleServer {
public:
    explicit TTrickleServer(std::string reply) : FReply(std::move(reply)) {
        FListen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t len = sizeof a;
        ::bind(FListen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(FListen, 1);
        ::getsockname(FListen, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        FThread = std::thread([this] {
            const int c = ::accept(FListen, nullptr, nullptr);
            char ch = 0;
            while (::recv(c, &ch, 1, 0) == 1 && ch != '\n') received += ch;
            for (const char b : FReply) ::send(c, &b, 1, MSG_NOSIGNAL);
            ::close(c);
        });
    }
    ~TTrickleServer() {
        Received();
        ::close(FListen);
    }
    // The line it read, once its connection is done.
    const std::string& Received() {
        if (FThread.joinable()) FThread.join();
        return received;
    }
    uint16_t port = 0;

private:
    std::string received;

    std::string FReply;
    int FListen = -1;
    std::thread FThread;
};

TEST(QualityRun, ResponseBlockArrivingInPiecesEndsAtItsDotLine) {
    // A "." inside the document is no end; the line after the block is not part of it.
    const std::string doc = "<vexlo><a x=\".\"/>\r\n.<b/></vexlo>";
    std::string block;
    {
        TTrickleServer server(doc + "\r\n.\r\nNEXT\r\n");
        TLineClient client(server.port);
        ASSERT_TRUE(client.Ask("OPTIMIZE <vexlo/>", block, std::chrono::seconds(20)));
        EXPECT_EQ(block, doc + "\r\n");
    }
    EXPECT_EQ(ResultDocument(block), doc);
    {
        // A server that closes before the "." line gives no answer, not a partial one.
        TTrickleServer server(doc + "\r\n");
        TLineClient client(server.port);
        EXPECT_FALSE(client.Ask("OPTIMIZE <vexlo/>", block, std::chrono::seconds(20)));
        EXPECT_EQ(server.Received(), "OPTIMIZE <vexlo/>\r");
    }
}

TEST(QualityRun, ResultDocumentSkipsWhatSurroundsIt) {
    EXPECT_EQ(ResultDocument("200 OK\r\n<vexlo><r/></vexlo>\r\n"), "<vexlo><r/></vexlo>");
    EXPECT_EQ(ResultDocument("00000012<vexlo/>\r\n"), "<vexlo/>");
    EXPECT_EQ(ResultDocument("{\"status\":429}\r\n"), "");
    EXPECT_EQ(ResultDocument("00000020{\"vexlo\":{\"a\":\"<b>\"}}\r\n"), "{\"vexlo\":{\"a\":\"<b>\"}}");
}

TEST(QualityRun, PhaseSplitsFollowTheWorkersLines) {
    const std::string log =
        "2026-12-14 23:59:59:000-I-Launching optimizer for stray line before any job\n"
        "2026-12-14 23:59:59:100-I-Thread: 7: Job extracted from list: J1|127.0.0.1:5\n"
        "2026-12-14 23:59:59:103-I-Thread: 7: ...XML parsing completed for J1-127.0.0.1-5\n"
        "2026-12-14 23:59:59:104-I-Preparing data...\n"
        "2026-12-14 23:59:59:110-I-...data ready\n"
        "2026-12-14 23:59:59:111-I-Thread: 7: Launching optimizer for J1|127.0.0.1:5 Stage 1\n"
        "a continuation line without a time\n"
        "2026-12-15 00:00:01:111-I-Thread: 7: OPT Encoder lock\n"
        "2026-12-15 00:00:01:115-I-Thread: 7: ...Encoder unlock 2\n"
        "2026-12-15 00:00:02:000-I-Thread: 7: Job extracted from list: J2|127.0.0.1:5\n"
        "2026-12-15 00:00:02:001-I-Thread: 7: ...XML parsing completed for J2-127.0.0.1-5\n"
        "2026-12-15 00:00:02:002-I-Thread: 7: ...Encoder unlock 2\n";
    const std::map<std::string, TPhaseSplit> splits = ReadPhaseSplits(log);
    ASSERT_EQ(splits.size(), 2u);
    const TPhaseSplit& a = splits.at("J1|127.0.0.1:5");
    ASSERT_TRUE(a.Known());
    EXPECT_EQ(a.parse, 3);
    EXPECT_EQ(a.prepare, 6);
    EXPECT_EQ(a.engine, 2000);  // over midnight
    EXPECT_EQ(a.write, 4);
    // A job that never reached the engine has no split; its own parse time still counts.
    const TPhaseSplit& b = splits.at("J2|127.0.0.1:5");
    EXPECT_FALSE(b.Known());
    EXPECT_EQ(b.parse, 1);
    EXPECT_EQ(b.write, -1);
}

TEST(QualityRun, TablesGiveMeanAndWorstPerClassAndLimit) {
    const auto job = [](std::string name, int32_t types, int32_t limit, double util, int32_t violations) {
        TJobOutcome o;
        o.name = std::move(name);
        o.types = types;
        o.limit = limit;
        o.answered = o.readable = true;
        o.seconds = 1.5;
        o.utilisation = util;
        o.blocks = 10;
        o.belowFull = 2;
        o.violations.assign(std::size_t(violations), "overlap: x");
        return o;
    };
    const std::vector<TJobOutcome> outcomes = {job("t003-01", 3, 1, 80, 0), job("t003-02", 3, 1, 90, 2),
                                               job("t005-01", 5, 1, 70, 0), job("b500", 10, 1, 50, 0),
                                               job("t003-01", 3, 2, 95, 0)};
    std::ostringstream out;
    WriteQualityTables(out, outcomes);
    const std::string t = out.str();
    EXPECT_NE(t.find("time limit 1 s"), std::string::npos) << t;
    EXPECT_NE(t.find("time limit 2 s"), std::string::npos) << t;
    const auto row = [&](const std::string& label, std::size_t from) {
        const std::size_t at = t.find("\n" + label + " ", from);
        return at == std::string::npos ? std::string() : t.substr(at + 1, t.find('\n', at + 1) - at - 1);
    };
    std::istringstream r3(row("3 types", 0));
    std::string a, b;
    int jobs = 0, answered = 0, blocks = 0, below = 0, belowMin = 0, none = 0, viol = 0;
    double mean = 0, worst = 0, time = 0;
    r3 >> a >> b >> jobs >> answered >> mean >> worst >> time >> blocks >> below >> belowMin >> none >> viol;
    EXPECT_EQ(jobs, 2);
    EXPECT_DOUBLE_EQ(mean, 85);
    EXPECT_DOUBLE_EQ(worst, 80);
    EXPECT_DOUBLE_EQ(time, 1.5);
    EXPECT_EQ(blocks, 20);
    EXPECT_EQ(below, 4);
    EXPECT_EQ(viol, 2);
    // The timing job stands on its own row and stays out of the line over every class.
    EXPECT_NE(row("b500", 0).find(" 50.0 "), std::string::npos) << t;
    std::istringstream all(row("all types", 0));
    all >> a >> b >> jobs >> answered >> mean >> worst;
    EXPECT_EQ(jobs, 3);
    EXPECT_DOUBLE_EQ(worst, 70);
}

}  // namespace
}  // namespace trv
