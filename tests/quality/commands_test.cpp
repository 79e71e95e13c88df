// The quality commands as a user runs them: trevalo-check's exit codes and lines, and the jobs
// trevalo-gen-jobs writes, which the server's own job parser must take as they stand.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "check_fixture.hpp"

namespace trv {
namespace {

namespace fs = std::filesystem;
using namespace testing_quality;

// The code stays -1 when the shell did not exit normally, a value no test takes for an exit code
// of 0, 1 or 2.
struct TRun {
    int code = -1;
    std::string out;  // stdout and stderr
};

// Gives each test a directory of its own, named by process id and test name, so tests running at
// the same time do not overwrite each other's files.
class QualityCommands : public ::testing::Test {
protected:
    void SetUp() override {
        dir = fs::temp_directory_path() / ("trv_quality_" + std::to_string(::getpid()) + "_" +
                                           ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // An earlier process with the same id may have left files here; a stale one would upset
        // tests that count files.
        fs::remove_all(dir);
        fs::create_directories(dir);
    }
    void TearDown() override {
        // With an error code the removal does not throw, so a directory that cannot be removed
        // does not fail the test.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }

    // The temporary stream closes at the end of its statement, so the file is complete before a
    // command gets its path. A second call with the same name replaces the file.
    std::string Write(const std::string& name, const std::string& text) const {
        const fs::path p = dir / name;
        std::ofstream(p, std::ios::binary) << text;
        return p.string();
    }

    // Keeps spaces and shell characters literal; s must hold no single quote, which would end the
    // quoting early.
    static std::string Quoted(const std::string& s) { return "'" + s + "'"; }

    // Takes a whole shell command line, so callers quote each path themselves. Every run
    // overwrites out.txt, which is read back before returning.
    TRun Run(const std::string& args) const {
        const std::string out = (dir / "out.txt").string();
        // The order matters: stdout goes to the file first, then stderr joins it. After "cd ... &&
        // command" the redirection covers the last command only.
        const int status = std::system((args + " > " + Quoted(out) + " 2>&1").c_str());
        TRun r;
        // The status is in wait form, not the exit code itself: on Linux an exit with 2 arrives as
        // 512.
        r.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        std::ifstream in(out);
        std::ostringstream s;
        s << in.rdbuf();
        r.out = s.str();
        return r;
    }

    // Hides the fixture header's Check inside these tests: this one runs the command on two files
    // instead of calling the checker in-process.
    TRun Check(const std::string& jobPath, const std::string& resultPath) const {
        return Run(Quoted(TRV_CHECK_COMMAND) + " " + Quoted(jobPath) + " " + Quoted(resultPath));
    }

    fs::path dir;
};

TEST_F(QualityCommands, CheckerExitCodes) {
    // Two cubes, one on top, a board and a carton make 5 units of 3 x 1000 + 1000 + 6000 = 10000,
    // which is 5 % of the container's 200000.
    TPlanSpec plan = SoundPlan();
    const std::string job = Write("job.xml", plan.JobXml());
    TRun r = Check(job, Write("sound.xml", plan.ResultXml()));
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("summary containers=1 blocks=4 units=5 utilisation=5 support_below_100=0 "
                         "support_below_minimum=0 unsupported=0 violations=0"),
              std::string::npos)
        << r.out;

    // The upper cube now spans 15 to 25 along the depth while the cubes below end at 20, so half
    // its bottom is carried, under the required 0.75. The board beside them is only 5 high and
    // does not reach it at 10.
    plan.blocks[1].x = 15;
    r = Run(Quoted(TRV_CHECK_COMMAND) + " -v " + Quoted(job) + " " + Quoted(Write("spoiled.xml", plan.ResultXml())));
    EXPECT_EQ(r.code, 1) << r.out;
    EXPECT_EQ(r.out.rfind("support: block 1 of container 1 (A): 50 % of its bottom supported", 0), 0u) << r.out;
    EXPECT_NE(r.out.find("\nsupported 50 %: block 1 of container 1 (A)\n"), std::string::npos) << r.out;
    EXPECT_NE(r.out.find("violations=1\n"), std::string::npos) << r.out;

    // Documents that cannot be read, and a wrong call, are not a verdict on a plan.
    struct TCase {
        const char* name;
        std::string args;
        const char* says;
    };
    // Building the table writes bad.xml, whose elements are never closed; none.xml is never
    // written.
    const TCase cases[] = {
        {"result not XML", Quoted(job) + " " + Quoted(Write("bad.xml", "<vexlo><blocks>")), "not well-formed XML"},
        {"missing file", Quoted(job) + " " + Quoted((dir / "none.xml").string()), "cannot read"},
        {"one file", Quoted(job), "usage:"},
        {"three files", Quoted(job) + " " + Quoted(job) + " " + Quoted(job), "usage:"},
        {"unknown switch", "-x " + Quoted(job) + " " + Quoted(job), "usage:"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.name);
        r = Run(Quoted(TRV_CHECK_COMMAND) + " " + c.args);
        EXPECT_EQ(r.code, 2) << r.out;
        EXPECT_NE(r.out.find(c.says), std::string::npos) << r.out;
    }
}

// Asked for, the usage is an answer (exit 0, on stdout); given unasked for a wrong call, exit 2.
TEST_F(QualityCommands, HelpIsAnAnswer) {
    for (const std::string command : {TRV_CHECK_COMMAND, TRV_GEN_JOBS_COMMAND, TRV_QUALITY_COMMAND}) {
        for (const char* ask : {"--help", "-h"}) {
            SCOPED_TRACE(command + " " + ask);
            const std::string out = (dir / "stdout.txt").string();
            // Run would merge the two streams; here stderr is dropped, so a usage text printed
            // there would leave the file empty and fail the check below.
            const int status = std::system((Quoted(command) + " " + ask + " > " + Quoted(out) + " 2>/dev/null").c_str());
            EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
            std::ifstream in(out);
            std::string first;
            std::getline(in, first);
            EXPECT_EQ(first.rfind("usage: ", 0), 0u) << first;
        }
    }
}

// The driver serves on the port it is told (one job, bounded by iterations), and refuses one that is
// no port.
TEST_F(QualityCommands, TheDriverServesOnThePortItIsTold) {
    // The port is left 0 for bind, so the system picks a free one, and getsockname then tells
    // which.
    const int listener = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof a;
    ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), len), 0);
    ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
    const std::string port = std::to_string(ntohs(a.sin_port));
    ::close(listener);  // free again; another process taking it meanwhile makes the run say so
    const std::string driver = Quoted(TRV_QUALITY_COMMAND) + " --server " + Quoted(TRV_APP_COMMAND) +
                               " --limits 3600 --non-improving 5 --classes 3 --instances 1 --timing-units 0";
    TRun r = Run(driver + " --port " + port);
    // Only exit 2 together with this message skips the test; any other failure still counts.
    if (r.code == 2 && r.out.find("taken") != std::string::npos) GTEST_SKIP() << "port taken by another process";
    EXPECT_EQ(r.code, 0) << r.out;
    EXPECT_NE(r.out.find("server listening on 127.0.0.1:" + port + ","), std::string::npos) << r.out;
    // The first two lie just outside the valid ports 1 to 65535, the last is no number.
    for (const char* bad : {"0", "65536", "x"}) {
        r = Run(driver + " --port " + bad);
        EXPECT_EQ(r.code, 2) << bad << ": " << r.out;
        EXPECT_NE(r.out.find("--port P"), std::string::npos) << r.out;
    }
}

TEST_F(QualityCommands, GeneratedJobsAreTakenByTheServer) {
    const fs::path jobs = dir / "jobs";
    TRun r = Run(Quoted(TRV_GEN_JOBS_COMMAND) + " --time-limit 1 " + Quoted(jobs.string()));
    ASSERT_EQ(r.code, 0) << r.out;
    EXPECT_EQ(r.out, "110 jobs in " + jobs.string() + "\n");
    int files = 0;
    for (const auto& e : fs::directory_iterator(jobs)) {
        ++files;
        std::ifstream in(e.path(), std::ios::binary);
        std::string line, rest;
        std::getline(in, line);
        EXPECT_EQ(line.rfind("<vexlo>", 0), 0u) << e.path();
        // A newline at the end of the job passes, since nothing follows it to read; any further
        // line, even an empty one, fails.
        EXPECT_FALSE(std::getline(in, rest)) << e.path() << " holds more than one line";
    }
    EXPECT_EQ(files, 110);

    // The server's own parser and stage preparation read them with every box (the engines'
    // input names the container and each product).
    for (const char* name : {"t003-01", "t015-07", "t100-10"}) {
        SCOPED_TRACE(name);
        const std::string path = (jobs / (std::string(name) + ".xml")).string();
        // Run from the test's directory, so files the server may write to its working directory go
        // away with it.
        r = Run("cd " + Quoted(dir.string()) + " && " + Quoted(TRV_APP_COMMAND) + " --prepare-job " + Quoted(path));
        EXPECT_EQ(r.code, 0) << r.out.substr(0, 2000);
        EXPECT_NE(r.out.find("container[0].depth=587\n"), std::string::npos);
        EXPECT_NE(r.out.find("options.threadmask=1\n"), std::string::npos);
        // The digits after the t give the number of the product looked for: "003" becomes 3, so
        // t003-01 must show t003-01-P3. The newline in the search keeps P10 from matching P100.
        const int types = std::stoi(std::string(name).substr(1, 3));
        EXPECT_NE(r.out.find(std::string(name) + "-P" + std::to_string(types) + "\n"), std::string::npos);
    }

    // A limit of zero is refused as a wrong call, with the same exit code 2 as the checker's.
    r = Run(Quoted(TRV_GEN_JOBS_COMMAND) + " --time-limit 0 " + Quoted(jobs.string()));
    EXPECT_EQ(r.code, 2) << r.out;
}

}  // namespace
}  // namespace trv
