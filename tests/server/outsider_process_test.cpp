// The real program as an outsider and a careless client meet it on loopback: a peer outside
// TCP.ControlHosts (127.0.0.2) gets no other job's pictures, whatever id it sends, and cannot
// change or reload the master data; an image archive costs the server little memory; overlong ids
// and JSON values that do not convert are refused with a trace; a JSON job is what it starts as.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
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

constexpr char kOutsider[] = "127.0.0.2";

class TOutsiderServer {
public:
    TOutsiderServer() : port(FreeLoopbackPort()) {
        const std::string examples = TRV_EXAMPLES_DIR;
        folders = std::make_unique<TServerFolders>("StaticDataFile=" + examples + "/data/master.xml\n[Options]\nNumberOfThreads=1\nLogFolder=" +
                                                   Logs() + "\n[TCP]\nAddress=127.0.0.1\nPort=" + std::to_string(port) +
                                                   "\nControlHosts=127.0.0.1\nSendTimeout=600\n");
        std::filesystem::create_directories(Logs());
    }
    ~TOutsiderServer() {
        KillAndReap(pid);
        std::error_code ec;
        std::filesystem::remove_all(Logs(), ec);
    }
    bool Start() {
        pid = SpawnTrevalo(folders->Ini(), folders->Path("console.txt"));
        return pid > 0 && WaitUntil([&] { return Log().find("TCP listener bound to") != std::string::npos; }, 60s);
    }
    std::string Logs() const {
        return (std::filesystem::temp_directory_path() /
                ("trv_outsider_logs_" + std::to_string(::getpid()) + "_" + std::to_string(port)))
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
    // The exchange of one line from the given address until the server closes or the block ends.
    std::string Send(const std::string& line, const char* from = nullptr) const {
        TClient client(port, from);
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

std::vector<std::string> ArchiveNames(const std::string& block) {
    std::vector<std::string> names;
    for (const auto& [name, data] : Unzip(DecodeBase64(BlockLine(block)))) names.push_back(name);
    return names;
}

TEST(OutsiderProcess, ImagesOfOtherJobsAreNeverSentAndAnArchiveCostsLittleMemory) {
    TOutsiderServer server;
    const std::string a = "202601021030000000000001";
    const std::string b = "202601021030000000000002";
    // 32 MB of pictures the deflater cannot shrink, a report, a result document, another job's picture.
    std::string noise(8 << 20, '\0');
    uint32_t x = 7;
    for (char& ch : noise) {
        x = x * 1103515245u + 12345u;
        ch = static_cast<char>(x >> 24);
    }
    for (int i = 1; i <= 4; ++i) server.folders->Write("img/" + a + "_EX_default_00" + std::to_string(i) + ".jpg", noise);
    server.folders->Write("img/" + a + "_EX-LP.pdf", "%PDF report");
    server.folders->Write("img/EX.xml", "<vexlo/>");
    server.folders->Write("img/" + a + "_EX.xml", "<vexlo/>");
    server.folders->Write("img/" + b + "_EY_default_001.jpg", "picture of another job");
    ASSERT_TRUE(server.Start()) << server.folders->Read("console.txt");

    for (const std::string& id : {std::string(), std::string("2"), a.substr(0, 12), std::string("EX"), a + "*"}) {
        const std::string block = server.Send("IMAGES " + id, kOutsider);
        EXPECT_EQ(ArchiveNames(block), std::vector<std::string>{}) << "IMAGES " << id;
        EXPECT_LT(block.size(), 100u) << "IMAGES " << id;
    }
    EXPECT_EQ(ArchiveNames(server.Send("ONEIMAGE  " + b + " 001", kOutsider)), std::vector<std::string>{});
    // The job's own id, bare or long as ASYNCOPTIMIZE answers it, gives its pictures and reports.
    EXPECT_EQ(ArchiveNames(server.Send("IMAGES " + b + "-127.0.0.1-" + std::to_string(100000 + server.port).substr(1))),
              std::vector<std::string>{b + "_EY_default_001.jpg"});

    const long before = server.PeakKb();
    ASSERT_GT(before, 0);
    const std::string block = server.Send("IMAGES " + a);
    const long after = server.PeakKb();
    const auto entries = Unzip(DecodeBase64(BlockLine(block)));
    ASSERT_EQ(entries.size(), 5u);
    EXPECT_TRUE(entries.at(a + "_EX_default_004.jpg") == noise);
    EXPECT_EQ(entries.at(a + "_EX-LP.pdf"), "%PDF report");
    // The bound this test states: an archive of 32 MB of pictures (43 MB of Base64) raises the
    // server's peak by less than 16 MB, since it is read, deflated and sent a piece at a time.
    EXPECT_LT(after - before, 16 * 1024) << before << " kB before, " << after << " kB after";
}

TEST(OutsiderProcess, MasterDataIsClosedToOutsidersAndBadInputIsRefusedWithATrace) {
    TOutsiderServer server;
    ASSERT_TRUE(server.Start()) << server.folders->Read("console.txt");
    const std::string examples = TRV_EXAMPLES_DIR;

    // UPDATE and RELOAD from an outsider: unknown to it, and logged.
    const std::string update = "UPDATE {\"vexlo\":{\"products\":{\"product\":[{\"productid\":\"CARTON-S\",\"length\":1}]}}}";
    TClient outsider(server.port, kOutsider);
    ASSERT_TRUE(outsider.SendLine(update));
    EXPECT_EQ(outsider.ReadLine(), "400-Unknown Command\r\n");
    EXPECT_EQ(outsider.ReadLine(), "400 " + update + "\r\n");
    ASSERT_TRUE(outsider.SendLine("RELOAD"));
    EXPECT_EQ(outsider.ReadLine(), "400-Unknown Command\r\n");
    EXPECT_EQ(outsider.ReadLine(), "400 RELOAD\r\n");
    EXPECT_TRUE(server.Logged("Master-data command UPDATE refused from 127.0.0.2 (not in TCP.UpdateHosts)"));
    EXPECT_TRUE(server.Logged("Master-data command RELOAD refused from 127.0.0.2 (not in TCP.UpdateHosts)"));
    EXPECT_EQ(server.Send("RELOAD"), "<trevalo reply=\"OK\"/>\r\n.\r\n");

    // A load id over 1 KB: refused before it is queued, with the reason.
    std::string xml = OneLine(ReadFile(examples + "/jobs/small_job.xml"));
    const std::string longId = std::string(1025, 'L');
    std::string overlong = xml;
    for (std::size_t at = overlong.find("EXAMPLE-1"); at != std::string::npos; at = overlong.find("EXAMPLE-1", at))
        overlong.replace(at, 9, longId);
    EXPECT_EQ(server.Send("OPTIMIZE " + overlong, kOutsider),
              "<trevalo><status result=\"refused\" reason=\"id longer than 1024 bytes: loadid\"/></trevalo>\r\n.\r\n");

    // A JSON job: a line whose quantity is no whole number is left out with a warning naming it;
    // the others are planned.
    std::string json = OneLine(ReadFile(examples + "/jobs/small_job.json"));
    const std::string lastLine = "\"autoid\":4,\"productid\":\"GIRDER-15M\",\"quantity\":1}";
    const std::size_t at = json.find(lastLine);
    ASSERT_NE(at, std::string::npos);
    std::string bad = json;
    bad.insert(at + lastLine.size(), ",{\"loadid\":\"EXAMPLE-1\",\"stage\":1,\"autoid\":9,\"productid\":\"CARTON-S\",\"quantity\":2.9}");
    const std::string planned = server.Send("OPTIMIZE " + bad, kOutsider);
    EXPECT_EQ(planned.rfind("{", 0), 0u) << planned.substr(0, 200);
    EXPECT_NE(planned.find("\"CARTON-L\""), std::string::npos);
    EXPECT_TRUE(server.Logged("JSON producttoload #5 (productid \"CARTON-S\", autoid 9) refused: \"quantity\" is 2.9, "
                              "not a whole number"));

    // A JSON job is what its first character says, and a root array is a job over TCP as it is in
    // the input folder; text behind the document is refused.
    std::string withXmlNotes = json;
    withXmlNotes.insert(json.find("\"numstages\""), "\"notes\":\"" + std::string("<vexlo><loads><load loadid='X'/></loads></vexlo>") + "\",");
    for (const std::string& doc : {withXmlNotes, "[" + json + "]"}) {
        const std::string answer = server.Send("OPTIMIZE " + doc, kOutsider);
        EXPECT_EQ(answer.rfind("{", 0), 0u) << answer.substr(0, 200);
        EXPECT_NE(answer.find("EXAMPLE-1"), std::string::npos) << answer.substr(0, 200);
    }
    EXPECT_NE(server.Send("OPTIMIZE " + json + " tail", kOutsider).find("reason=\"badly-formed payload: "),
              std::string::npos);
}

}  // namespace
}  // namespace trv::test
