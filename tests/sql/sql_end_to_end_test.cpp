// The real program with the "SQLServer" feature code on a test database: a load submitted in the
// tables comes back as result rows; pointed at a closed port it runs without the source.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "model/io_fixture.hpp"
#include "pg_fixture.hpp"
#include "server/tcp_fixture.hpp"
#include "sql_seed.hpp"

extern char** environ;

namespace trv::test {
namespace {

using namespace std::chrono_literals;

std::string ReadAll(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

// The program on settings in scratch folders; killed if a test leaves it running.
class TSqlServerProcess {
public:
    explicit TSqlServerProcess(const std::string& settings) : port(FreeLoopbackPort()) {
        folders = std::make_unique<TServerFolders>(settings + "\n[Options]\nNumberOfThreads=1\nFeatureCode=SQLServer\n"
                                                              "LogFolder=" + folders_log() + "\n[TCP]\nAddress=127.0.0.1\n"
                                                              "Port=" + std::to_string(port) + "\nControlHosts=127.0.0.1\n");
        std::filesystem::create_directories(folders_log());
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string console = folders->Path("console.txt");
        posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string exe = TRV_TREVALO_EXE, ini = folders->Ini(), sw = "-ini";
        char* argv[] = {exe.data(), sw.data(), ini.data(), nullptr};
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, environ) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
    }
    ~TSqlServerProcess() {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        std::error_code ec;
        std::filesystem::remove_all(folders_log(), ec);
    }
    std::string folders_log() const {
        return (std::filesystem::temp_directory_path() /
                ("trv_sql_logs_" + std::to_string(::getpid()) + "_" + std::to_string(port)))
            .string();
    }
    std::string Log() const {
        std::string all;
        std::error_code ec;
        for (const auto& e : std::filesystem::directory_iterator(folders_log(), ec)) all += ReadAll(e.path());
        return all;
    }
    void Die() {
        {
            TClient client(port);
            ASSERT_TRUE(client.SendLine("DIE"));
            EXPECT_EQ(client.ReadLine(), "200 <trevalo reply=\"OK\"/>\r\n");
        }
        int status = 0;
        ASSERT_TRUE(WaitUntil([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 120s));
        exited = true;
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }

    uint16_t port;
    std::unique_ptr<TServerFolders> folders;
    pid_t pid = -1;
    bool exited = false;
};

TEST(SqlEndToEnd, ASubmittedLoadComesBackAsResultRows) {
    TRV_REQUIRE_PG();
    TPgDatabase db;
    SeedMasterData(db);
    TSqlServerProcess server(db.IniSection());
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Log().find("SQLServer thread started") != std::string::npos; }, 120s))
        << server.Log() << server.folders->Read("console.txt");
    SubmitLoad(db, "E2E-1", 20, 3);
    ASSERT_TRUE(WaitUntil([&] { return ControlState(db, "E2E-1").find("|True|100") != std::string::npos; }, 300s))
        << ControlState(db, "E2E-1") << "\n" << server.Log();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM LoadedContainers WHERE LoadId='E2E-1'"), "1");
    EXPECT_EQ(db.Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='E2E-1' AND productid='BOX'"), "20");
    EXPECT_EQ(db.Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='E2E-1' AND productid='CRATE'"), "3");
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM Blocks WHERE loadid='E2E-1' AND (depthcoord < 0 OR widthcoord < 0 OR "
                        "heightcoord < 0 OR depthcoord + length > 600.00001 OR widthcoord + width > 240.00001 OR "
                        "heightcoord + height > 260.00001)"),
              "0");
    server.Die();
    const std::string log = server.Log();
    EXPECT_NE(log.find("Password=********"), std::string::npos);
    EXPECT_EQ(log.find(PgEnv().password), std::string::npos) << "the password reached the log";
}

TEST(SqlEndToEnd, AClosedPortLeavesTheServerRunningWithoutTheSource) {
    TRV_REQUIRE_PG();
    const uint16_t closed = FreeLoopbackPort();
    const std::string examples = TRV_SOURCE_DIR "/examples";
    TSqlServerProcess server("StaticDataFile=" + examples + "/data/master.xml\n[SQLServer]\nDriver=" + PgEnv().driver +
                             "\nServer=127.0.0.1\nPort=" + std::to_string(closed) +
                             "\nDatabase=nothing\nUsername=trevalo\nPassword=secret-never-logged\n");
    ASSERT_GT(server.pid, 0);
    ASSERT_TRUE(WaitUntil([&] { return server.Log().find("All Optimizers unlocked") != std::string::npos; }, 120s))
        << server.Log();
    EXPECT_NE(server.Log().find("Error condition when connecting to SQLServer: 1. Please check log"), std::string::npos);
    std::string job = ReadAll(examples + "/jobs/small_job.xml");
    std::erase(job, '\r');
    std::replace(job.begin(), job.end(), '\n', ' ');
    {
        TClient client(server.port);
        client.SetTimeout(600);  // a real plan on a busy machine can take minutes
        ASSERT_TRUE(client.SendLine("OPTIMIZE " + job));
        const std::string reply = client.ReadBlock();
        EXPECT_NE(reply.find("<loadedcontainer"), std::string::npos) << reply;
    }
    server.Die();
    EXPECT_EQ(server.Log().find("secret-never-logged"), std::string::npos);
}

}  // namespace
}  // namespace trv::test
