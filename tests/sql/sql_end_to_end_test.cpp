// The real program with the "SQLServer" feature code on a test database: a load submitted in the
// tables comes back as result rows, also when the database goes away during the job or is away at
// start; a claim left by a crash is taken back at the next start; a load that cannot run is not
// marked complete.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/format.hpp"
#include "server/sql_server.hpp"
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

// The program on settings in scratch folders; killed if a test leaves it running. It can be
// killed and started again on the same folders and port.
class TSqlServerProcess {
public:
    explicit TSqlServerProcess(const std::string& settings) : port(FreeLoopbackPort()) {
        folders = std::make_unique<TServerFolders>(settings + "\n[Options]\nNumberOfThreads=1\nFeatureCode=SQLServer\n"
                                                              "LogFolder=" + folders_log() + "\n[TCP]\nAddress=127.0.0.1\n"
                                                              "Port=" + std::to_string(port) + "\nControlHosts=127.0.0.1\n");
        std::filesystem::create_directories(folders_log());
        Spawn();
    }
    ~TSqlServerProcess() {
        Kill();
        std::error_code ec;
        std::filesystem::remove_all(folders_log(), ec);
    }
    void Spawn() {
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        const std::string console = folders->Path("console.txt");
        posix_spawn_file_actions_addopen(&actions, 1, console.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
        posix_spawn_file_actions_adddup2(&actions, 1, 2);
        std::string exe = TRV_TREVALO_EXE, ini = folders->Ini(), sw = "-ini";
        char* argv[] = {exe.data(), sw.data(), ini.data(), nullptr};
        // The leak checker is told what the database driver leaves behind.
        std::vector<std::string> env;
        std::string lsan = "LSAN_OPTIONS=suppressions=" TRV_SOURCE_DIR "/tests/sql/driver_leaks.supp";
        for (char** e = environ; *e != nullptr; ++e) {
            if (std::string_view(*e).rfind("LSAN_OPTIONS=", 0) == 0)
                lsan += ":" + std::string(*e + 13);
            else
                env.emplace_back(*e);
        }
        env.push_back(lsan);
        std::vector<char*> envp;
        for (std::string& e : env) envp.push_back(e.data());
        envp.push_back(nullptr);
        if (posix_spawn(&pid, exe.c_str(), &actions, nullptr, argv, envp.data()) != 0) pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        exited = pid <= 0;
    }
    // As a crash: nothing of the stop runs.
    void Kill() {
        if (pid > 0 && !exited) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        exited = true;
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
    std::size_t LogCount(const std::string& text) const {
        const std::string log = Log();
        std::size_t n = 0;
        for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++n;
        return n;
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
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << folders->Read("console.txt");
    }

    uint16_t port;
    std::unique_ptr<TServerFolders> folders;
    pid_t pid = -1;
    bool exited = true;
};

// Waits for a state of the tables or the log, looking every 50 ms (each look opens a connection).
bool Eventually(const std::function<bool()>& condition, std::chrono::seconds bound) {
    return WaitUntil(
        [&] {
            if (condition()) return true;
            std::this_thread::sleep_for(50ms);
            return false;
        },
        bound);
}

// Holds the table a result is first written to, so that a job waits between reading its load and
// writing its result for as long as the test wants.
class TResultTableHold {
public:
    explicit TResultTableHold(const TPgDatabase& db) : FDb(db) {
        FConn.Open(db.Login());
        FConn.BeginTransaction();
        FLock = std::make_unique<TSqlQuery>(FConn);
        FLock->Prepare("LOCK TABLE LoadedContainers IN ACCESS EXCLUSIVE MODE");
        FLock->Execute();
    }
    ~TResultTableHold() { Release(); }
    // True once a session of the database waits for the table.
    bool Waited() const {
        return FDb.Scalar("SELECT count(*) FROM pg_stat_activity WHERE datname = current_database() AND "
                          "wait_event_type = 'Lock'") != "0";
    }
    void Release() {
        FLock.reset();
        FConn.Rollback();
        FConn.Close();
    }

private:
    const TPgDatabase& FDb;
    TSqlConnection FConn;
    std::unique_ptr<TSqlQuery> FLock;
};

bool Complete(const TPgDatabase& db, const std::string& id) {
    return ControlState(db, id).find("|True|100") != std::string::npos;
}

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

// Jobs of other sources go on while the database is tried again.
TEST(SqlEndToEnd, AClosedPortLeavesTheServerServingWhileTheDatabaseIsTriedAgain) {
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
    EXPECT_NE(server.Log().find("SQLServer is tried again until it answers"), std::string::npos);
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

// The database stops while a job waits to write its result: the result is kept and written once
// the database is back, and only then is the row marked complete.
TEST(SqlEndToEnd, ADatabaseStoppedDuringAJobGetsTheResultOnceItIsBack) {
    TRV_REQUIRE_PG();
    TPgOwnServer pg;
    ASSERT_TRUE(pg.Ok());
    TPgDatabase db(pg.Env());
    SeedMasterData(db);
    TSqlServerProcess server(db.IniSection());
    ASSERT_TRUE(Eventually([&] { return server.LogCount("SQLServer thread started") == 1; }, 120s)) << server.Log();
    {
        TResultTableHold hold(db);
        SubmitLoad(db, "AWAY", 20, 3);
        ASSERT_TRUE(Eventually([&] { return hold.Waited(); }, 300s)) << ControlState(db, "AWAY") << "\n" << server.Log();
        ASSERT_TRUE(pg.Halt());
    }
    ASSERT_TRUE(Eventually([&] { return server.LogCount("Results of load AWAY kept (") == 1; }, 120s)) << server.Log();
    ASSERT_TRUE(pg.Resume());
    ASSERT_TRUE(Eventually([&] { return Complete(db, "AWAY"); }, 300s)) << ControlState(db, "AWAY") << "\n" << server.Log();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM LoadedContainers WHERE LoadId='AWAY'"), "1");
    EXPECT_EQ(db.Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='AWAY' AND productid='BOX'"), "20");
    EXPECT_EQ(db.Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='AWAY' AND productid='CRATE'"), "3");
    EXPECT_EQ(db.Scalar("SELECT Notes FROM Loads WHERE LoadId='AWAY'").rfind("Optimized by Vex-Lo Trevalo: ", 0), 0u);
    // The log is written behind the rows: wait for the line, then count it.
    const char* const written = "Results of load AWAY written now that the database is back";
    EXPECT_TRUE(Eventually([&] { return server.LogCount(written) > 0; }, 60s)) << server.Log();
    EXPECT_EQ(server.LogCount(written), 1u);
    server.Die();
    EXPECT_FALSE(std::filesystem::exists(server.folders->Path("input/TrevaloSQL_127.0.0.1_" +
                                                               FormatZeroPad(server.port, 5) + ".claims")));
}

// The database is away when the server starts: it is tried again, and once it answers its master
// data is loaded and its loads are run.
TEST(SqlEndToEnd, ADatabaseStartedAfterTheServerIsUsed) {
    TRV_REQUIRE_PG();
    TPgOwnServer pg;
    ASSERT_TRUE(pg.Ok());
    TPgDatabase db(pg.Env());
    SeedMasterData(db);
    SubmitLoad(db, "LATE", 10);
    ASSERT_TRUE(pg.Halt());
    TSqlServerProcess server(db.IniSection());
    ASSERT_TRUE(Eventually([&] { return server.LogCount("All Optimizers unlocked") == 1; }, 120s)) << server.Log();
    EXPECT_EQ(server.LogCount("Error condition when connecting to SQLServer: 1. Please check log"), 1u);
    EXPECT_EQ(server.LogCount("SQLServer is tried again until it answers"), 1u);
    ASSERT_TRUE(pg.Resume());
    ASSERT_TRUE(Eventually([&] { return Complete(db, "LATE"); }, 300s)) << ControlState(db, "LATE") << "\n" << server.Log();
    EXPECT_EQ(db.Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='LATE'"), "10");
    server.Die();
    EXPECT_EQ(server.LogCount("SQLServer connection restored"), 1u);
    EXPECT_EQ(server.LogCount("Loaded 2 Products"), 1u);
}

std::string HostName() {
    char name[256] = {};
    ::gethostname(name, sizeof name - 1);
    return name;
}

// A server killed while one load runs and a second waits behind it, just claimed, leaves both rows
// claimed under its tag, and no file is needed to find them: started again it names each claim
// with its age and gives both back once they have gone unrenewed for the claim timeout, and runs
// them. So does it with another server's claim left unrenewed; a claim an earlier version noted in
// its claims file is given back at once.
TEST(SqlEndToEnd, AClaimLeftByACrashIsTakenBackAtTheNextStart) {
    TRV_REQUIRE_PG();
    TPgDatabase db;
    SeedMasterData(db);
    TSqlServerProcess server(db.IniSection() + "ClaimTimeout=5\n");
    ASSERT_TRUE(Eventually([&] { return server.LogCount("SQLServer thread started") == 1; }, 120s)) << server.Log();
    const std::string tag = SqlServerTag(HostName(), "127.0.0.1", server.port);
    {
        TResultTableHold hold(db);
        SubmitLoad(db, "CRASH", 10);
        ASSERT_TRUE(Eventually([&] { return hold.Waited(); }, 300s)) << ControlState(db, "CRASH") << "\n" << server.Log();
        SubmitLoad(db, "QUEUED", 5);
        ASSERT_TRUE(Eventually([&] { return ControlState(db, "QUEUED").rfind("True|", 0) == 0; }, 120s))
            << ControlState(db, "QUEUED");
        server.Kill();
    }
    for (const char* id : {"CRASH", "QUEUED"}) {
        const std::string stale = ControlState(db, id);
        ASSERT_EQ(stale.size(), 5u + 32u + 4u) << stale;
        EXPECT_EQ(stale.substr(0, 5), "True|");
        EXPECT_EQ(stale.substr(5 + 24), "|" + tag + "|-|-") << stale;
    }
    for (const auto& e : std::filesystem::directory_iterator(server.folders->Path("input")))
        EXPECT_NE(e.path().extension(), ".claims") << e.path();

    SubmitLoad(db, "OTHER", 3);
    db.Exec("UPDATE Control SET Locked='True', JobId='202401010000000000000001|" +
            SqlServerTag(HostName(), "127.0.0.1", server.port + 1) + "' WHERE LoadId='OTHER'");
    SubmitLoad(db, "LEGACY", 4);
    db.Exec("UPDATE Control SET Locked='True', JobId='202401010000000000000002|127.0.0' WHERE LoadId='LEGACY'");
    const std::string legacy = "input/TrevaloSQL_127.0.0.1_" + FormatZeroPad(server.port, 5) + ".claims";
    server.folders->Write(legacy, "# Loads claimed by this server and not yet ended: load id, job\nLEGACY "
                                  "202401010000000000000002|127.0.0.1:" + FormatZeroPad(server.port, 5) + "\n");

    server.Spawn();
    for (const char* id : {"CRASH", "QUEUED", "OTHER", "LEGACY"})
        ASSERT_TRUE(Eventually([&] { return Complete(db, id); }, 300s)) << id << " " << ControlState(db, id) << "\n"
                                                                      << server.Log();
    EXPECT_EQ(db.Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='CRASH'"), "10");
    EXPECT_EQ(db.Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='QUEUED'"), "5");
    EXPECT_EQ(db.Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='OTHER'"), "3");
    EXPECT_FALSE(server.folders->Exists(legacy));
    server.Die();
    // Each given back once, named with its age ("refreshed N s ago").
    for (const char* id : {"CRASH", "QUEUED", "OTHER"})
        EXPECT_EQ(server.LogCount("Load " + std::string(id) + " was claimed by "), 1u) << id;
    EXPECT_EQ(server.LogCount(" s ago), not renewed for 5 s (SQLServer.ClaimTimeout): its server has ended"), 3u);
    EXPECT_EQ(server.LogCount("Load LEGACY was claimed by job "), 1u);
}

// Two servers on one database: the second leaves the first's running claim alone for as long as
// the first renews it (longer than the claim timeout), and takes the load over once the first has
// been killed; the load is then answered by the second, once.
TEST(SqlEndToEnd, AServerTakesBackTheClaimOfAKilledServerAndNeverOfALiveOne) {
    TRV_REQUIRE_PG();
    TPgDatabase db;
    SeedMasterData(db);
    TSqlServerProcess first(db.IniSection() + "ClaimTimeout=5\n");
    ASSERT_TRUE(Eventually([&] { return first.LogCount("SQLServer thread started") == 1; }, 120s)) << first.Log();
    std::unique_ptr<TSqlServerProcess> second;
    {
        TResultTableHold hold(db);
        SubmitLoad(db, "HELD", 10);
        ASSERT_TRUE(Eventually([&] { return hold.Waited(); }, 300s)) << ControlState(db, "HELD") << "\n" << first.Log();
        second = std::make_unique<TSqlServerProcess>(db.IniSection() + "ClaimTimeout=5\n");
        ASSERT_TRUE(Eventually([&] { return second->LogCount("Load HELD is claimed by ") == 1; }, 120s))
            << second->Log();
        // Renewed for longer than the timeout: the second leaves it.
        const auto seconds = [&] {
            return std::stoll(db.Scalar("SELECT extract(epoch FROM to_timestamp(substr(JobId, 1, 17), "
                                        "'YYYYMMDDHH24MISSMS'))::bigint FROM Control WHERE LoadId='HELD'"));
        };
        const long long from = seconds();
        ASSERT_TRUE(Eventually([&] { return seconds() >= from + 6; }, 120s)) << ControlState(db, "HELD");
        EXPECT_EQ(second->LogCount("Load HELD was claimed by "), 0u);
        EXPECT_EQ(second->LogCount("New SQLServer Job: "), 0u);
        first.Kill();
    }
    ASSERT_TRUE(Eventually([&] { return Complete(db, "HELD"); }, 300s)) << ControlState(db, "HELD") << "\n"
                                                                         << second->Log();
    EXPECT_EQ(db.Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='HELD'"), "10");
    second->Die();
    EXPECT_EQ(second->LogCount("Load HELD was claimed by "), 1u);
    EXPECT_EQ(second->LogCount("New SQLServer Job: "), 1u);
}

// A load of two stages as rows (boxes onto pallets, the pallets into a trailer) is planned in both
// stages; what cannot be loaded is written to Unloaded and named with its reason in the note.
TEST(SqlEndToEnd, ALoadOfTwoStagesIsPlannedInBothAndItsUnloadedLinesAreWritten) {
    TRV_REQUIRE_PG();
    TPgDatabase db;
    SeedMasterData(db);
    db.Exec("INSERT INTO Containers (containerid, type, depth, width, height, maxweight, settingsid) VALUES "
            "('PALLET', 'Pallet', 120, 80, 150, 1000, 'Default')");
    db.Exec("INSERT INTO Products (productid, length, width, height, weight, sideupok, endupok) VALUES "
            "('K50', 60, 40, 50, 20, false, false), ('GIANT', 1000, 1000, 1000, 5, true, true)");
    db.Exec("INSERT INTO Loads (LoadId, Stage, Notes) VALUES ('TWO', 1, 'new'), ('TWO', 2, 'new')");
    db.Exec("INSERT INTO ContainersToLoad (LoadId, ContainerId, ContainerNum, Stage, Sequence) VALUES "
            "('TWO', 'PALLET', 6, 1, 1), ('TWO', 'TRAILER', 1, 2, 1)");
    db.Exec("INSERT INTO ProductsToLoad (LoadId, autoid, stage, productid, quantity, batch) VALUES "
            "('TWO', 1, 1, 'K50', 48, 1), ('TWO', 2, 1, 'GIANT', 1, 1)");
    db.Exec("INSERT INTO Control (LoadId, BeginOptimization) VALUES ('TWO', 'True')");
    TSqlServerProcess server(db.IniSection());
    ASSERT_TRUE(Eventually([&] { return Complete(db, "TWO"); }, 300s)) << ControlState(db, "TWO") << "\n"
                                                                        << server.Log();
    EXPECT_EQ(db.Scalar("SELECT count(*) FROM LoadedContainers WHERE LoadId='TWO' AND containerid='TRAILER'"), "1");
    EXPECT_NE(db.Scalar("SELECT count(*) FROM LoadedContainers WHERE LoadId='TWO' AND containerid='PALLET'"), "0");
    EXPECT_EQ(db.Scalar("SELECT string_agg(productid || '/' || quantity, ',') FROM Unloaded WHERE LoadId='TWO'"),
              "GIANT/1");
    for (const char* stage : {"1", "2"}) {
        const std::string notes = db.Scalar("SELECT Notes FROM Loads WHERE LoadId='TWO' AND Stage=" + std::string(stage));
        EXPECT_EQ(notes.rfind("Optimized by Vex-Lo Trevalo: ", 0), 0u) << notes;
        EXPECT_NE(notes.find("unloaded: GIANT 1 (dims)"), std::string::npos) << notes;
    }
    server.Die();
}

// Loads that cannot run are taken off the submitted loads with the reason in their Notes; they are
// neither marked complete nor claimed again. A good load beside them completes.
TEST(SqlEndToEnd, ALoadThatCannotRunIsNotMarkedComplete) {
    TRV_REQUIRE_PG();
    TPgDatabase db;
    SeedMasterData(db);
    struct Case {
        std::string id;
        std::string reason;  // in Notes; empty: the load has no Loads row
    };
    const std::vector<Case> cases = {
        {"NOCONT", "it has no container to load"},
        {"GHOST", "unknown container: GHOSTTRUCK"},
        {"NOROWS", ""},
    };
    SubmitLoad(db, "GOOD", 5, 60);  // more crates than the trailer takes
    db.Exec("INSERT INTO Loads (LoadId, Stage, Notes) VALUES ('NOCONT', 1, 'new'), ('GHOST', 1, 'new')");
    db.Exec("INSERT INTO ProductsToLoad (LoadId, autoid, stage, productid, quantity, batch) VALUES "
            "('NOCONT', 1, 1, 'BOX', 5, 1), ('GHOST', 1, 1, 'BOX', 5, 1)");
    db.Exec("INSERT INTO ContainersToLoad (LoadId, ContainerId, ContainerNum, Stage, Sequence) VALUES "
            "('GHOST', 'GHOSTTRUCK', 1, 1, 1)");
    for (const Case& c : cases) db.Exec("INSERT INTO Control (LoadId, BeginOptimization) VALUES ('" + c.id + "', 'True')");
    const auto state = [&](const std::string& id) {
        return db.Scalar("SELECT BeginOptimization || '|' || coalesce(Locked,'-') || '|' || "
                         "coalesce(OptimizationComplete,'-') || '|' || coalesce(Progress::text,'-') FROM Control "
                         "WHERE LoadId='" + id + "'");
    };
    TSqlServerProcess server(db.IniSection());
    const auto ended = [&] {
        if (!Complete(db, "GOOD")) return false;
        for (const Case& c : cases)
            if (state(c.id) != "False|False|-|-") return false;
        return true;
    };
    ASSERT_TRUE(Eventually(ended, 300s)) << server.Log();
    server.Die();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(state(c.id), "False|False|-|-");
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM LoadedContainers WHERE LoadId='" + c.id + "'"), "0");
        EXPECT_EQ(db.Scalar("SELECT count(*) FROM Blocks WHERE loadid='" + c.id + "'"), "0");
        EXPECT_EQ(server.LogCount("Load " + c.id + " not optimized ("), 1u);
        if (!c.reason.empty()) {
            const std::string notes = db.Scalar("SELECT Notes FROM Loads WHERE LoadId='" + c.id + "'");
            EXPECT_EQ(notes.rfind("Not optimized by Vex-Lo Trevalo: ", 0), 0u) << notes;
            EXPECT_NE(notes.find(": " + c.reason), std::string::npos) << notes;
        }
    }
    // What was not loaded: the Unloaded rows, as the lines less their blocks give it.
    const std::string unloaded =
        "SELECT p.autoid, p.productid, p.quantity - coalesce(sum(b.quantity), 0) AS unloaded FROM ProductsToLoad p "
        "LEFT JOIN Blocks b ON b.loadid = p.LoadId AND b.autoid = p.autoid WHERE p.LoadId = 'GOOD' AND p.Stage = 1 "
        "GROUP BY p.autoid, p.productid, p.quantity HAVING p.quantity - coalesce(sum(b.quantity), 0) > 0";
    const auto loaded = [&](const std::string& product) {
        return std::stoi("0" + db.Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='GOOD' AND productid='" +
                                         product + "'"));
    };
    const int boxes = loaded("BOX"), crates = loaded("CRATE");
    EXPECT_GT(crates, 0);
    EXPECT_LT(crates, 60);
    const std::string expected =
        (boxes < 5 ? "BOX/" + std::to_string(5 - boxes) + "," : std::string()) + "CRATE/" + std::to_string(60 - crates);
    EXPECT_EQ(db.Scalar("SELECT string_agg(productid || '/' || unloaded, ',' ORDER BY productid) FROM (" + unloaded +
                        ") u"),
              expected);
    EXPECT_EQ(db.Scalar("SELECT string_agg(productid || '/' || quantity, ',' ORDER BY productid) FROM Unloaded "
                        "WHERE LoadId='GOOD'"),
              expected);
    // Each load was claimed once: none of them came round again.
    EXPECT_EQ(server.LogCount("New SQLServer Job: "), 4u);
}

}  // namespace
}  // namespace trv::test
