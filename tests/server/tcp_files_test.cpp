#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <map>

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

TEST(TcpFiles, ImagesOfAJobOrOneContainerZippedInMemory) {
    TTcpServer s;
    for (const char* name : {"JOB1_view_001.jpg", "JOB1_view_002.jpg", "JOB1.pdf", "JOB1x_003.png", "JOB2_view_001.jpg"})
        s.folders.Write(std::string("img/") + name, std::string("image ") + name);
    std::filesystem::create_directories(s.folders.Path("img/JOB1_folder"));
    s.folders.Write("JOB1_outside.jpg", "not an image of the folder");

    struct TCase {
        std::string line;
        std::vector<std::string> names;
    };
    const TCase cases[] = {
        {"IMAGES JOB1", {"JOB1.pdf", "JOB1_view_001.jpg", "JOB1_view_002.jpg", "JOB1x_003.png"}},
        {"IMAGES  JOB2 ", {"JOB2_view_001.jpg"}},
        {"ONEIMAGE JOB1 001", {"JOB1_view_001.jpg"}},
        {"ONEIMAGE JOB1 003", {"JOB1x_003.png"}},
        {"ONEIMAGE JOB1 004", {}},
        // Two blanks: the job id is empty and the container number is "JOB1".
        {"ONEIMAGE  JOB1 001", {"JOB1.pdf"}},
        {"IMAGES ../JOB1", {}},
        {"IMAGES ..", {}},
        {"IMAGES /tmp/JOB1", {}},
        {"ONEIMAGE JOB1 ../001", {}},
        {"ONEIMAGE C:JOB1 001", {}},
    };
    for (const TCase& c : cases) {
        const std::string zipped = DecodeBase64(Line(Transcript(s.Port(), {c.line})));
        const auto entries = Unzip(zipped);
        EXPECT_EQ(Names(entries), c.names) << c.line;
        for (const auto& [name, data] : entries) EXPECT_EQ(data, "image " + name) << c.line;
    }
    EXPECT_EQ(Transcript(s.Port(), {"ONEIMAGE JOB1"}), "Missing Job Id and/or Container number\r\n.\r\n");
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
        {"LOGJSON 20240102", {}},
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
    EXPECT_EQ(Line(Transcript(s.Port(), {"LOGJSON 20240102"})), "{ \"trevlo\":{ \"log\": [\"EOF\" ] } }");
    const std::string folder = s.folders.Dir("done");
    EXPECT_EQ(Line(Transcript(s.Port(), {"LOGJSON 20240103 I"})), folder + "Trevalo_20240103.log not found");
    EXPECT_EQ(Line(Transcript(s.Port(), {"LOGJSON ../../x I"})), folder + "Trevalo_../../x .log not found");
}

}  // namespace
}  // namespace trv
