#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <algorithm>
#include <filesystem>
#include <map>

#include "model/static_data.hpp"
#include "server/image_owners.hpp"
#include "server/tcp_fixture.hpp"
#include "server/zip_reply.hpp"

namespace trv {
namespace {

using test::DecodeBase64;
using test::Transcript;
using test::Unzip;
using test::TTcpServer;

// The response block's one line.
std::string Line(const std::string& transcript) {
    EXPECT_GE(transcript.size(), 5u);
    EXPECT_EQ(transcript.substr(transcript.size() < 5 ? 0 : transcript.size() - 5), "\r\n.\r\n");
    return transcript.substr(0, transcript.size() < 5 ? 0 : transcript.size() - 5);
}

std::vector<std::string> Names(const std::map<std::string, std::string>& entries) {
    std::vector<std::string> names;
    for (const auto& [name, data] : entries) names.push_back(name);
    return names;
}

TEST(TcpFiles, ImagesOfOneWholeJobIdOnly) {
    TTcpServer s;
    const std::string a = "202601021030000000000001";  // job ids as the server makes them
    const std::string b = "202601021030000000000002";
    const std::string longA = a + "-127.0.0.1-10101";  // as the job commands answer it
    for (const std::string& name :
         {a + "_S1_default_001.jpg", a + "_S1_default_002.jpg", a + "_S1-LP.pdf", a + "_S1_top_003.PNG",
          a + "_S1.xml", a + "_S1.json", a + "_notes.txt", b + "_S2_default_001.jpg", std::string("S1.xml"), a + "x_S1_001.jpg",
          std::string("S1-Pick.pdf"), std::string("S1-LD.pdf"), std::string("S1-2-Pick.pdf")})
        s.folders.Write("img/" + name, "image " + name);
    std::filesystem::create_directories(s.folders.Path("img/" + a + "_folder.jpg"));
    std::filesystem::create_symlink(s.folders.Path("img/" + b + "_S2_default_001.jpg"),
                                    s.folders.Path("img/" + a + "_link_001.jpg"));
    s.folders.Write(a + "_outside.jpg", "not an image of the folder");

    struct TCase {
        std::string line;
        std::vector<std::string> names;
    };
    const std::vector<std::string> allOfA = {a + "_S1-LP.pdf", a + "_S1_default_001.jpg", a + "_S1_default_002.jpg",
                                             a + "_S1_top_003.PNG"};
    const TCase cases[] = {
        // The job's pictures and reports; never its result documents, never another job's files.
        {"IMAGES " + a, allOfA},
        {"IMAGES  " + longA + " ", allOfA},
        {"IMAGES " + b, {b + "_S2_default_001.jpg"}},
        {"ONEIMAGE " + a + " 001", {a + "_S1_default_001.jpg"}},
        {"ONEIMAGE " + longA + " 003", {a + "_S1_top_003.PNG"}},
        {"ONEIMAGE " + a + " 004", {}},
        // An empty, one-character or partial id names no job.
        {"IMAGES", {}},
        {"IMAGES ", {}},
        {"IMAGES 2", {}},
        {"IMAGES 2026", {}},
        {"IMAGES " + a.substr(0, 23), {}},
        // The "Brenn" sheets carry the load id alone, and are served for that whole id.
        {"IMAGES S1", {"S1-LD.pdf", "S1-Pick.pdf"}},
        {"IMAGES S1-2", {"S1-2-Pick.pdf"}},
        {"IMAGES S", {}},
        {"ONEIMAGE  " + a + " 001", {}},  // two blanks: the job id is empty
        {"IMAGES ../" + a, {}},
        {"IMAGES ..", {}},
        {"IMAGES /tmp/" + a, {}},
        {"ONEIMAGE " + a + " ../001", {}},
        {"ONEIMAGE C:" + a + " 001", {}},
    };
    for (const TCase& c : cases) {
        const std::string zipped = DecodeBase64(Line(Transcript(s.Port(), {c.line})));
        EXPECT_EQ(zipped.substr(zipped.size() < 22 ? 0 : zipped.size() - 22, 4), std::string("PK\x05\x06")) << c.line;
        const auto entries = Unzip(zipped);
        EXPECT_EQ(Names(entries), c.names) << c.line;
        for (const auto& [name, data] : entries) EXPECT_EQ(data, "image " + name) << c.line;
    }
    EXPECT_EQ(Transcript(s.Port(), {"ONEIMAGE " + a}), "Missing Job Id and/or Container number\r\n.\r\n");
}

// The pictures of a job go to the address that sent it, known by the job while it is listed and
// afterwards by the note beside its pictures, and to the control hosts; a job with a handle only by
// that handle; pictures without an owner (another source's job) to the control hosts only. The
// "Brenn" sheets named by a load id stay open.
TEST(TcpFiles, ImagesOfAJobGoToItsOwnAddressOnly) {
    TTcpServer s("[TCP]\nControlHosts=127.0.0.1\n");
    test::TFakeWorker worker;
    worker.Pause(true);
    const std::string noted = "202601021030000000000001";
    const std::string unowned = "202601021030000000000002";
    for (const std::string& name : {noted + "_S1_default_001.jpg", noted + "_S1-LP.pdf", unowned + "_S2_default_001.jpg",
                                    std::string("S1-Pick.pdf")})
        s.folders.Write("img/" + name, "image " + name);
    s.folders.Write("img/" + noted + ".owner", "127.0.0.2\n");
    // A job still queued, of 127.0.0.3, with a picture already there.
    test::TClient asker(s.Port(), "127.0.0.3");
    asker.SendLine("ASYNCOPTIMIZE <vexlo><load/></vexlo>");
    const std::string reply = asker.ReadBlock();
    const std::string handle = reply.substr(reply.find("jobid=\"") + 7, reply.rfind('"') - reply.find("jobid=\"") - 7);
    const std::string listed = handle.substr(0, 24);
    s.folders.Write("img/" + listed + "_S3_default_001.jpg", "image " + listed + "_S3_default_001.jpg");
    // An asynchronous job of 127.0.0.4 that was fetched: only the note says whose it is.
    const std::string fetched = "202601021030000000000004";
    const std::string ticket = "0123456789abcdef0123456789abcdef";
    s.folders.Write("img/" + fetched + "_S4_default_001.jpg", "image");
    s.folders.Write("img/" + fetched + ".owner", "127.0.0.4\n" + TicketDigest(ticket) + "\n");

    struct TCase {
        const char* from;
        std::string line;
        std::vector<std::string> names;
    };
    const TCase cases[] = {
        {"127.0.0.2", "IMAGES " + noted, {noted + "_S1-LP.pdf", noted + "_S1_default_001.jpg"}},
        {"127.0.0.2", "ONEIMAGE " + noted + "-127.0.0.1-10101 001", {noted + "_S1_default_001.jpg"}},
        {"127.0.0.3", "IMAGES " + noted, {}},
        {"127.0.0.3", "ONEIMAGE " + noted + " 001", {}},
        {"127.0.0.1", "IMAGES " + noted, {noted + "_S1-LP.pdf", noted + "_S1_default_001.jpg"}},
        {"127.0.0.2", "IMAGES " + unowned, {}},
        {"127.0.0.1", "IMAGES " + unowned, {unowned + "_S2_default_001.jpg"}},
        {"127.0.0.3", "IMAGES " + handle, {listed + "_S3_default_001.jpg"}},
        {"127.0.0.3", "IMAGES " + listed, {}},
        {"127.0.0.3", "ONEIMAGE " + handle.substr(0, handle.rfind('-')) + " 001", {}},
        {"127.0.0.1", "IMAGES " + listed, {listed + "_S3_default_001.jpg"}},
        {"127.0.0.2", "IMAGES " + handle, {}},
        // A fetched job's note keeps its ticket's digest: its handle alone still names it.
        {"127.0.0.4", "IMAGES " + fetched + "-127.0.0.1-10101-" + ticket, {fetched + "_S4_default_001.jpg"}},
        {"127.0.0.4", "ONEIMAGE " + fetched + "-127.0.0.1-10101-" + ticket + " 001", {fetched + "_S4_default_001.jpg"}},
        {"127.0.0.4", "IMAGES " + fetched + "-127.0.0.1-10101", {}},
        {"127.0.0.4", "IMAGES " + fetched, {}},
        {"127.0.0.4", "IMAGES " + fetched + "-" + ticket, {}},
        {"127.0.0.4", "IMAGES " + fetched + "-127.0.0.1-10101-" + std::string(32, 'a'), {}},
        {"127.0.0.3", "IMAGES " + fetched + "-127.0.0.1-10101-" + ticket, {}},
        {"127.0.0.1", "IMAGES " + fetched, {fetched + "_S4_default_001.jpg"}},
        {"127.0.0.3", "IMAGES S1", {"S1-Pick.pdf"}},
    };
    for (const TCase& c : cases) {
        test::TClient client(s.Port(), c.from);
        client.SendLine(c.line);
        client.ShutdownSend();
        EXPECT_EQ(Names(Unzip(DecodeBase64(Line(client.ReadToEnd())))), c.names) << c.from << " " << c.line;
    }
    const auto lines = s.log.Texts();
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
        return l.find("Images of Job " + noted + " not sent to 127.0.0.3: the job is not its own (2 files)") !=
               std::string::npos;
    }));
    GetStaticData()->IncomingLoadList().LockList()->clear();
    GetStaticData()->ASyncLoadList().LockList()->clear();
}

TEST(TcpFiles, ImageArchivesAreMadeWhileSentOneAtATime) {
    TTcpServer s("", [] {
        TTCPIPOptions o = test::FastOptions();
        o.ImagesWait = std::chrono::milliseconds(0);
        return o;
    }());
    const std::string a = "202601021030000000000001";
    // Files the deflater cannot shrink, larger than the socket buffers: a peer that does not read
    // holds its answer half sent.
    std::string noise(12 << 20, '\0');
    uint32_t x = 12345;
    for (char& ch : noise) {
        x = x * 1103515245u + 12345u;
        ch = static_cast<char>(x >> 24);
    }
    s.folders.Write("img/" + a + "_S1_default_001.jpg", noise);
    s.folders.Write("img/" + a + "_S1_default_002.jpg", noise.substr(0, 1000));
    s.folders.Write("img/" + a + "_S1-DD1.pdf", "");

    test::TClient slow(s.Port());
    slow.SendLine("IMAGES " + a);
    ASSERT_TRUE(test::WaitUntil([&] {
        const auto lines = s.log.Texts();
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find("Images of Job " + a + ": 3 files") != std::string::npos;
        });
    }));
    // Another answer is refused while this one is under way, in the open with code lines.
    EXPECT_EQ(Transcript(s.Port(), {"IMAGES " + a}), "");
    EXPECT_TRUE(test::WaitUntil([&] {
        const auto lines = s.log.Texts();
        return std::any_of(lines.begin(), lines.end(), [](const std::string& l) {
            return l.find("refused: another image archive is being sent") != std::string::npos;
        });
    }));

    slow.SetTimeout(60);
    const auto entries = Unzip(DecodeBase64(test::BlockLine(slow.ReadBlock())));
    ASSERT_EQ(Names(entries), (std::vector<std::string>{a + "_S1-DD1.pdf", a + "_S1_default_001.jpg", a + "_S1_default_002.jpg"}));
    EXPECT_TRUE(entries.at(a + "_S1_default_001.jpg") == noise);
    EXPECT_EQ(entries.at(a + "_S1_default_002.jpg"), noise.substr(0, 1000));
    EXPECT_EQ(entries.at(a + "_S1-DD1.pdf"), "");
    // Once sent, the next one is served.
    EXPECT_EQ(Names(Unzip(DecodeBase64(Line(Transcript(s.Port(), {"ONEIMAGE " + a + " 002"}))))),
              (std::vector<std::string>{a + "_S1_default_002.jpg"}));
}

TEST(TcpFiles, LogJsonKeepsTheSelectedLevelsAsValidJson) {
    TTcpServer s;
    s.folders.Write("done/Trevalo_20240102.log",
                    "2024-01-02 10:00:00:000-I-Job \"A\" accepted\r\n"
                    "2024-01-02 10:00:01:000-W-path C:\\temp\\x\n"
                    "2024-01-02 10:00:02:000-E-tab\there\n"
                    "2024-01-02 10:00:03:000-F-stop\n");
    const std::vector<std::string> all = {"2024-01-02 10:00:00:000-I-Job \"A\" accepted",
                                          "2024-01-02 10:00:01:000-W-path C:\\temp\\x",
                                          "2024-01-02 10:00:02:000-E-tab\there", "2024-01-02 10:00:03:000-F-stop"};
    struct TCase {
        std::string line;
        std::vector<std::string> kept;
    };
    const TCase cases[] = {
        {"LOGJSON 20240102 IWEF", all},
        {"LOGJSON 20240102 W", {all[1]}},
        {"logjson 20240102 E F", {all[2], all[3]}},
        {"LOGJSON  20240102W", {all[1]}},
    };
    for (const TCase& c : cases) {
        const std::string text = Line(Transcript(s.Port(), {c.line}));
        EXPECT_EQ(text.rfind("{ \"trevlo\":{ \"log\": [", 0), 0u) << text;
        const nlohmann::json parsed = nlohmann::json::parse(text);
        std::vector<std::string> lines = parsed.at("trevlo").at("log").get<std::vector<std::string>>();
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "EOF");
        lines.pop_back();
        EXPECT_EQ(lines, c.kept) << c.line;
    }
    // No letters, or one that names no level, would be an empty log: refused with the letters.
    EXPECT_EQ(Line(Transcript(s.Port(), {"LOGJSON 20240102"})),
              "{ \"trevlo\":{ \"log\": [\"EOF\" ], \"error\": \"no level letters after the date: give one or more of I "
              "(information), W (warning), E (error), F (fatal), as in LOGJSON 20240102WE\" } }");
    EXPECT_EQ(Line(Transcript(s.Port(), {"LOGJSON 20240102 WX"})),
              "{ \"trevlo\":{ \"log\": [\"EOF\" ], \"error\": \"unknown level letter \\\"X\\\": the levels are I "
              "(information), W (warning), E (error), F (fatal)\" } }");
    // A day without a log is still a JSON answer, naming the file without the server's folders.
    EXPECT_EQ(Line(Transcript(s.Port(), {"LOGJSON 20240103 I"})),
              "{ \"trevlo\":{ \"log\": [\"EOF\" ], \"error\": \"Trevalo_20240103.log not found: no log for that day\" } }");
    EXPECT_EQ(Line(Transcript(s.Port(), {"LOGJSON ../../x I"})),
              "{ \"trevlo\":{ \"log\": [\"EOF\" ], \"error\": \"the date is not eight digits (LOGJSON YYYYMMDD "
              "followed by one or more of I, W, E, F)\" } }");
}

}  // namespace
}  // namespace trv
