// The README's own command lines, pasted as a new user pastes them into bash, against the real
// program: the `trv` helper and the master-data update example.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <array>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "job_text.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"

namespace trv {
namespace {

const std::string kReadme = std::string(TRV_EXAMPLES) + "/../README.md";

// The README's indented command lines that start with `start` (the indent taken off).
std::vector<std::string> ReadmeLines(const std::string& start) {
    std::vector<std::string> out;
    std::ifstream in(kReadme);
    for (std::string line; std::getline(in, line);)
        if (line.rfind("    " + start, 0) == 0) out.push_back(line.substr(4));
    return out;
}

struct TShellRun {
    int status = -1;  // the exit code; 124 when the bound ended it
    std::string out;
};

// The helper and one command line in bash against the server on `port`. The bound only ends a
// helper that hangs; no answer depends on it.
TShellRun RunWithHelper(const std::string& helper, uint16_t port, const std::string& command) {
    const std::string script = helper + "\nexport PORT=" + std::to_string(port) + "\n" + command + "\n";
    const std::string file = testing::TempDir() + "readme_command.sh";
    std::ofstream(file, std::ios::binary) << script;
    TShellRun run;
    FILE* p = ::popen(("timeout 120 bash " + file + " 2>&1").c_str(), "r");
    if (p == nullptr) return run;
    std::array<char, 4096> buf{};
    for (std::size_t n; (n = std::fread(buf.data(), 1, buf.size(), p)) > 0;) run.out.append(buf.data(), n);
    const int st = ::pclose(p);
    run.status = WIFEXITED(st) ? WEXITSTATUS(st) : -1;
    return run;
}

class ReadmeCommands : public ::testing::Test {
protected:
    void SetUp() override {
        const std::vector<std::string> helpers = ReadmeLines("trv() {");
        ASSERT_FALSE(helpers.empty()) << "no trv helper in " << kReadme;
        helper = helpers.front();
        for (const std::string& h : helpers) EXPECT_EQ(h, helper) << "the README defines two helpers";
    }
    void TearDown() override {
        if (server.Running()) {
            EXPECT_EQ(server.Stop(std::chrono::seconds(120)), 0) << server.ConsoleText();
        }
    }

    test::TScratch scratch{"trv_e2e_readme_"};
    TQualityServer server;
    std::string helper;
};

// A line that is no command is answered by two "400" lines and no "."; the helper ends on them.
TEST_F(ReadmeCommands, HelperEndsOnEveryAnswer) {
    TServerStart start{TRV_TREVALO_EXE, scratch.root.string(), 1};
    std::string error;
    ASSERT_TRUE(server.Start(start, error)) << error;
    const struct {
        const char* command;
        const char* answer;
    } cases[] = {
        {"trv NOSUCHCOMMAND", "400-Unknown Command\r\n400 NOSUCHCOMMAND\r\n"},
        {"trv 'VALIDATE container NONE-1'", ".\r\n"},
        {"trv LISTJOBS", ".\r\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.command);
        const TShellRun run = RunWithHelper(helper, server.Port(), c.command);
        EXPECT_EQ(run.status, 0) << "the helper did not end:\n" << run.out;
        ASSERT_GE(run.out.size(), std::string(c.answer).size()) << run.out;
        EXPECT_EQ(run.out.substr(run.out.size() - std::string(c.answer).size()), c.answer) << run.out;
    }
}

// The update example as the README gives it, on a site set up as the README sets it up (no feature
// code): the update is merged and read, the bare shape refused, and OPTIMIZE still answers a plan.
TEST_F(ReadmeCommands, UpdateExampleIsMergedAndTheBareShapeRefused) {
    const std::vector<std::string> updates = ReadmeLines("trv 'UPDATE ");
    ASSERT_EQ(updates.size(), 2u) << "the README shows a working update and a refused one";
    const std::string products = (scratch.root / "products.json").string();
    std::ofstream(scratch.root / "containers.json") << R"({"vexlo":{"containers":{"container":[]}}})";
    std::ofstream(products) << R"({"vexlo":{"products":{"product":[]}}})";
    TServerStart start{TRV_TREVALO_EXE, scratch.root.string(), 1};
    start.dataSettings = "StaticContainerFile=" + (scratch.root / "containers.json").string() +
                         "\nStaticProductFile=" + products + "\n";
    std::string error;
    ASSERT_TRUE(server.Start(start, error)) << error;

    const TShellRun refused = RunWithHelper(helper, server.Port(), updates[1]);
    EXPECT_EQ(refused.status, 0) << refused.out;
    EXPECT_EQ(refused.out.find("\"OK\""), std::string::npos) << refused.out;

    const TShellRun merged = RunWithHelper(helper, server.Port(), updates[0]);
    EXPECT_EQ(merged.status, 0) << merged.out;
    EXPECT_EQ(merged.out, "{\"trevalo\":\"OK\"}\r\n\r\n.\r\n");
    // Written once the documents are read (10 s after the start) and the burst has settled.
    bool written = false;
    for (int i = 0; i < 600 && !written; ++i) {
        written = test::ReadText(products).find("\"CARTON-XL\"") != std::string::npos;
        if (!written) std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_TRUE(written) << test::ReadText(products) << "\n" << server.LogText();
    // The written file is read into the running server right after it is written: wait for that.
    TShellRun validated;
    for (int i = 0; i < 600; ++i) {
        validated = RunWithHelper(helper, server.Port(), "trv 'VALIDATE product CARTON-XL'");
        if (validated.out.find("status=\"OK\"") != std::string::npos) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    EXPECT_NE(validated.out.find("status=\"OK\""), std::string::npos) << validated.out;

    // The site still plans: a job comes back as a plan.
    const TShellRun planned = RunWithHelper(
        helper, server.Port(), "trv \"OPTIMIZE $(tr '\\n' ' ' < " + std::string(TRV_EXAMPLES) + "/jobs/truck_cartons.xml)\"");
    EXPECT_NE(planned.out.find("<loadedcontainer"), std::string::npos) << planned.out.substr(0, 2000);
}

}  // namespace
}  // namespace trv
