// The job source on a real database: claiming, queueing and completing loads, master-data loads,
// the start-up checks and a database that goes away while the source runs.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <thread>

#include "model/job.hpp"
#include "pg_fixture.hpp"
#include "server/sql_server.hpp"
#include "server/worker_fixture.hpp"
#include "sql_seed.hpp"

namespace trv {
namespace {

using namespace std::chrono_literals;
using test::ControlState;
using test::SubmitLoad;
using test::WaitUntil;

TSQLServerOptions FastRetry() {
    TSQLServerOptions o;
    o.idlePause = 20ms;
    o.firstRetry = 50ms;
    o.maxRetry = 400ms;
    return o;
}

class SqlSourceTest : public ::testing::Test {
protected:
    void SetUp() override {
        TRV_REQUIRE_PG();
        db = std::make_unique<test::TPgDatabase>();
        test::SeedMasterData(*db);
    }
    void Start(const std::string& sqlSection, const std::string& features = "SQLServer") {
        env = std::make_unique<test::TWorkerEnv>(sqlSection, features);
    }
    // Claims not renewed for five seconds are taken back.
    void Start() { Start(db->IniSection() + "ClaimTimeout=5\n"); }
    TJobList& Async() { return GetStaticData()->ASyncLoadList(); }
    TJobList& Incoming() { return GetStaticData()->IncomingLoadList(); }
    std::vector<std::string> Log() { return env->log.Texts(); }
    // Whether a Control row's state is "<locked>|<JobId>|<rest>" with a JobId of the claim: a time
    // stamp of 17 digits and the job's suffix.
    static bool ClaimedAs(const std::string& state, const std::string& locked, const std::string& suffix,
                          const std::string& rest) {
        if (state.size() != locked.size() + 1 + 32 + rest.size() + 1) return false;
        const std::string stamp = state.substr(locked.size() + 1, 17);
        return state.rfind(locked + "|", 0) == 0 && stamp.find_first_not_of("0123456789") == std::string::npos &&
               state.substr(locked.size() + 1 + 17, 15) == suffix && state.substr(locked.size() + 1 + 32) == "|" + rest;
    }
    static std::size_t Starting(const std::vector<std::string>& lines, const std::string& prefix) {
        return std::size_t(std::count_if(lines.begin(), lines.end(),
                                         [&](const std::string& l) { return l.rfind(prefix, 0) == 0; }));
    }

    std::unique_ptr<test::TPgDatabase> db;
    std::unique_ptr<test::TWorkerEnv> env;
};

// submitted -> claimed in one step, the row naming the job, this server and the database's time
// -> complete. A claim no server renews (here: one claimed with no job behind it, as a crash leaves
// it) is named at the start and taken back once it has not been renewed for the timeout.
TEST_F(SqlSourceTest, ControlRowPassesThroughItsStates) {
    Start();
    SubmitLoad(*db, "L1");
    TSQLServer source(Async(), Incoming(), FastRetry());
    ASSERT_EQ(source.getErrorCondition(), 0);
    std::string id, jobId;
    ASSERT_TRUE(source.NewLoadAvailable(id, jobId));
    EXPECT_EQ(id, "L1");
    const std::string suffix = source.ClaimSuffix(jobId);
    EXPECT_EQ(suffix, jobId.substr(17, 7) + "|" + source.ServerTag());
    const std::string claimed = ControlState(*db, "L1");
    EXPECT_TRUE(ClaimedAs(claimed, "True", suffix, "-|-")) << claimed;
    // The stamp is the database's time in UTC.
    EXPECT_EQ(claimed.substr(5, 8), db->Scalar("SELECT to_char(CURRENT_TIMESTAMP AT TIME ZONE 'UTC', 'YYYYMMDD')"));
    EXPECT_FALSE(source.NewLoadAvailable(id)) << "a claimed row is not claimed again";

    SubmitLoad(*db, "L2");
    source.Start();
    ASSERT_TRUE(WaitUntil([&] { return Incoming().Count() == 2; }, 60s));
    const std::vector<std::string> lines = Log();
    EXPECT_TRUE(test::StartsWithAny(lines, "Load L1 is claimed by " + claimed.substr(5, 32) + " (refreshed "));
    EXPECT_TRUE(test::StartsWithAny(lines, "Load L1 was claimed by " + claimed.substr(5, 32) + " (refreshed "));
    std::vector<std::shared_ptr<TJob>> jobs;
    while (auto job = Incoming().TakeFirst()) jobs.push_back(job);
    std::vector<std::string> suffixes;
    for (const auto& job : jobs) {
        EXPECT_EQ(job->getCaller(), CALLER_SQLSERVER);
        EXPECT_EQ(job->getIdStr(JIF_LONG).size(), 40u);
        suffixes.push_back(source.ClaimSuffix(job->getIdStr(JIF_SHORT)));
        EXPECT_TRUE(ClaimedAs(ControlState(*db, job->getSolutionId()), "True", suffixes.back(), "-|-"));
        EXPECT_NE(suffixes.back(), suffix);
    }
    EXPECT_TRUE(source.isBusy());

    for (const auto& job : jobs) job->putStatus(jsCompleted);
    for (std::size_t i = 0; i < jobs.size(); ++i)
        ASSERT_TRUE(WaitUntil([&] { return ClaimedAs(ControlState(*db, jobs[i]->getSolutionId()), "False", suffixes[i],
                                                     "True|100"); },
                              60s));
    ASSERT_TRUE(WaitUntil([&] { return !source.isBusy(); }, 60s));
    EXPECT_EQ(Async().Count(), 0u);
}

// Two sources with one tag (two servers of one host name, address and port, each in a network of
// its own): the second's start leaves the first's running claim alone while the first renews it,
// and takes it back only once the first has ended without giving it back.
TEST_F(SqlSourceTest, AClaimIsTakenBackOnlyOnceNoServerRenewsIt) {
    Start();
    SubmitLoad(*db, "L1");
    auto first = std::make_unique<TSQLServer>(Async(), Incoming(), FastRetry());
    first->Start();
    ASSERT_TRUE(WaitUntil([&] { return Incoming().Count() == 1; }, 60s));
    // A worker has the job: the first's stop does not give it back (its end is never noted).
    const std::shared_ptr<TJob> running = Incoming().TakeFirst();
    TSQLServer second(Async(), Incoming(), FastRetry());
    ASSERT_EQ(second.ServerTag(), first->ServerTag());
    second.Start();
    std::vector<std::string> lines;
    const auto logged = [&](const std::string& prefix) {
        for (std::string& l : Log()) lines.push_back(std::move(l));
        return test::StartsWithAny(lines, prefix);
    };
    // While the first renews its claim for longer than the timeout (three renewals a timeout
    // apart), the second leaves it.
    ASSERT_TRUE(WaitUntil([&] { return logged("Load L1 is claimed by "); }, 60s));
    const auto stamp = [&] { return ControlState(*db, "L1").substr(5, 17); };
    const auto seconds = [&] {
        return std::stoll(db->Scalar("SELECT extract(epoch FROM to_timestamp('" + stamp() +
                                     "', 'YYYYMMDDHH24MISSMS'))::bigint"));
    };
    const long long from = seconds();
    ASSERT_TRUE(WaitUntil([&] { return seconds() >= from + 6; }, 120s));
    EXPECT_EQ(Incoming().Count(), 0u);
    EXPECT_FALSE(logged("Load L1 was claimed by "));
    // The first ends as a crash ends it: its claim stays, no longer renewed.
    Async().Remove(running.get());
    first.reset();
    EXPECT_TRUE(ControlState(*db, "L1").rfind("True|", 0) == 0);
    ASSERT_TRUE(WaitUntil([&] { return Incoming().Count() == 1; }, 120s));
    EXPECT_TRUE(logged("Load L1 was claimed by "));
    EXPECT_NE(Incoming().LockList()->front()->getIdStr(JIF_LONG), running->getIdStr(JIF_LONG));
}

TEST_F(SqlSourceTest, NoClaimWhileThirtyTwoJobsAreListed) {
    Start();
    std::vector<std::shared_ptr<TJob>> others;
    for (int i = 0; i < 32; ++i) {
        others.push_back(std::make_shared<TJob>(CALLER_TCP, JIF_SHORT));
        Async().Add(others.back());
    }
    SubmitLoad(*db, "L1");
    TSQLServer source(Async(), Incoming(), FastRetry());
    source.Start();
    // The first pass that finds nothing to do clears Busy.
    ASSERT_TRUE(WaitUntil([&] { return !source.isBusy(); }, 60s));
    EXPECT_EQ(ControlState(*db, "L1"), "-|-|-|-");
    Async().Remove(others.back().get());
    ASSERT_TRUE(WaitUntil([&] { return Incoming().Count() == 1; }, 60s));
    EXPECT_EQ(ControlState(*db, "L1").substr(0, 5), "True|");
}

TEST_F(SqlSourceTest, TwoServersOnOneDatabaseClaimEachRowOnce) {
    Start();
    for (int i = 0; i < 20; ++i) db->Exec("INSERT INTO Control (LoadId, BeginOptimization) VALUES ('R" + std::to_string(i) + "', 'True')");
    TSQLServer a(Async(), Incoming()), b(Async(), Incoming());
    std::vector<std::string> gotA, gotB;
    const auto claimAll = [&](TSQLServer& s, std::vector<std::string>& got) {
        for (int pass = 0; pass < 10000; ++pass) {
            std::string id;
            if (s.NewLoadAvailable(id))
                got.push_back(id);
            else if (db->Scalar("SELECT count(*) FROM Control WHERE Locked IS NULL") == "0")
                return;
        }
    };
    std::thread ta([&] { claimAll(a, gotA); });
    std::thread tb([&] { claimAll(b, gotB); });
    ta.join();
    tb.join();
    std::set<std::string> all(gotA.begin(), gotA.end());
    for (const std::string& id : gotB) EXPECT_TRUE(all.insert(id).second) << id << " claimed twice";
    EXPECT_EQ(all.size(), 20u);
}

TEST_F(SqlSourceTest, CompletesItsOwnJobsAndLeavesOtherCallersAlone) {
    Start();
    auto tcpJob = std::make_shared<TJob>(CALLER_TCP, JIF_SHORT);
    tcpJob->putStatus(jsCompleted);
    Async().Add(tcpJob);
    SubmitLoad(*db, "L1");
    SubmitLoad(*db, "L2");
    TSQLServer source(Async(), Incoming(), FastRetry());
    source.Start();
    ASSERT_TRUE(WaitUntil([&] { return Incoming().Count() == 2; }, 60s));
    while (auto job = Incoming().TakeFirst()) job->putStatus(jsCompleted);
    ASSERT_TRUE(WaitUntil([&] { return ControlState(*db, "L1").find("|True|100") != std::string::npos &&
                                       ControlState(*db, "L2").find("|True|100") != std::string::npos; },
                          60s));
    ASSERT_TRUE(WaitUntil([&] { return !source.isBusy(); }, 60s));
    EXPECT_EQ(Async().Count(), 1u);
    EXPECT_TRUE(Async().Remove(tcpJob.get()));
}

// A job that failed is not marked complete: its row is taken off the submitted loads, with the
// reason in its Notes.
TEST_F(SqlSourceTest, AFailedJobIsTakenOffTheSubmittedLoads) {
    Start();
    SubmitLoad(*db, "L1");
    TSQLServer source(Async(), Incoming(), FastRetry());
    source.Start();
    ASSERT_TRUE(WaitUntil([&] { return Incoming().Count() == 1; }, 60s));
    const auto job = Incoming().TakeFirst();
    job->hasError = true;
    job->putStatus(jsCompleted);
    ASSERT_TRUE(WaitUntil([&] { return !source.isBusy(); }, 60s));
    ASSERT_TRUE(WaitUntil([&] { return db->Scalar("SELECT BeginOptimization FROM Control WHERE LoadId='L1'") == "False"; },
                          60s));
    EXPECT_TRUE(ClaimedAs(ControlState(*db, "L1"), "False", source.ClaimSuffix(job->getIdStr(JIF_SHORT)), "-|-"));
    EXPECT_NE(db->Scalar("SELECT Notes FROM Loads WHERE LoadId='L1'").find(": its job " + job->getIdStr(JIF_LONG) + " failed"),
              std::string::npos);
    EXPECT_EQ(Async().Count(), 0u);
}

// A load that could not be read because the database refused the worker is submitted again and
// claimed anew; a claimed load no worker took is given back when the source stops.
TEST_F(SqlSourceTest, ClaimsThatEndUnrunAreGivenBack) {
    Start();
    SubmitLoad(*db, "L1");
    auto source = std::make_unique<TSQLServer>(Async(), Incoming(), FastRetry());
    source->Start();
    ASSERT_TRUE(WaitUntil([&] { return Incoming().Count() == 1; }, 60s));
    const auto job = Incoming().TakeFirst();
    test::PgExec("postgres", "ALTER DATABASE " + db->Name() + " WITH ALLOW_CONNECTIONS false");
    TVolatileData vd;
    EXPECT_FALSE(source->LoadVolatileData("L1", "", vd));
    test::PgExec("postgres", "ALTER DATABASE " + db->Name() + " WITH ALLOW_CONNECTIONS true");
    job->hasError = true;
    job->putStatus(jsCompleted);
    ASSERT_TRUE(WaitUntil([&] { return Incoming().Count() == 1; }, 120s));
    const std::shared_ptr<TJob> again = Incoming().LockList()->front();
    EXPECT_NE(again->getIdStr(JIF_LONG), job->getIdStr(JIF_LONG));
    EXPECT_TRUE(ClaimedAs(ControlState(*db, "L1"), "True", source->ClaimSuffix(again->getIdStr(JIF_SHORT)), "-|-"));
    EXPECT_TRUE(test::StartsWithAny(Log(), "Load L1 could not be read while the database was away: submitted again"));

    source.reset();
    EXPECT_EQ(ControlState(*db, "L1"), "False|-|-|-");
    EXPECT_EQ(Incoming().Count(), 0u);
}

TEST_F(SqlSourceTest, MasterDataLoadsAllThenOnlyChangedProducts) {
    Start();
    db->Exec("INSERT INTO Orientations (productid, OrientationNum, Allowed) VALUES ('BOX', 1, true)");
    TSQLServer source(Async(), Incoming());
    ASSERT_TRUE(source.LoadStaticData(true));
    auto lines = Log();
    for (const char* l : {"Loaded 1 Settings", "Loaded 1 Containers", "Loaded 0 Zones", "Loaded 2 Products",
                          "Loaded 1 Orientations"})
        EXPECT_EQ(test::CountOf(lines, l), 1u) << l;
    EXPECT_TRUE(GetListHandler()->PackageExists("CRATE"));
    EXPECT_FALSE(source.isStaticDataChanged());

    // Nothing changed: no product query, but orientations, configurations, containers and zones.
    ASSERT_TRUE(source.LoadStaticData(false));
    lines = Log();
    EXPECT_EQ(Starting(lines, "Loaded 1 Containers"), 1u);
    EXPECT_EQ(Starting(lines, "Loaded 1 Orientations"), 1u);
    EXPECT_EQ(test::CountOf(lines, "Loaded 1 Settings"), 0u);
    EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                            [](const std::string& l) { return l.find("Products") != std::string::npos; }),
              0);

    // A row changed after the last load (by the database's own clock) is found and read.
    db->Exec("INSERT INTO Products (productid, length, Last_Updt_Tstamp) VALUES ('NEW', 33, LOCALTIMESTAMP + interval '1 second')");
    EXPECT_TRUE(source.isStaticDataChanged());
    ASSERT_TRUE(source.LoadStaticData(false));
    EXPECT_EQ(test::CountOf(Log(), "Loaded 1 Products"), 1u);
    ASSERT_TRUE(GetListHandler()->PackageExists("NEW"));
    EXPECT_EQ(GetStaticData()->ProductList().Find("NEW")->length, 33);
}

TEST_F(SqlSourceTest, AMissingTableGivesItsLineAndCondition3) {
    Start();
    db->Exec("DROP TABLE Blocks");
    TSQLServer source(Async(), Incoming());
    EXPECT_EQ(source.getErrorCondition(), 3);
    const auto lines = Log();
    EXPECT_EQ(test::CountOf(lines, "Table [Blocks] missing from database"), 1u);
    EXPECT_EQ(Starting(lines, "Table ["), 1u);
}

TEST_F(SqlSourceTest, AWrongPasswordGivesCondition1AndNoLineHoldsIt) {
    const std::string secret = "Wrong-Secret-4711";
    test::TPgEnv e = test::PgEnv();
    Start("[SQLServer]\nDriver=" + e.driver + "\nServer=127.0.0.1\nPort=" + e.port + "\nDatabase=" + db->Name() +
          "\nUsername=" + e.user + "\nPassword=" + secret + "\n");
    TSQLServer source(Async(), Incoming());
    EXPECT_EQ(source.getErrorCondition(), 1);
    const auto lines = Log();
    EXPECT_TRUE(test::StartsWithAny(lines, "Error connecting to SQLServer: "));
    EXPECT_EQ(test::CountOf(lines, "Server=127.0.0.1, Port=" + e.port + ", Database=" + db->Name() +
                                       ", Username=" + e.user + ", Password=********"),
              1u);
    for (const std::string& l : lines) EXPECT_EQ(l.find(secret), std::string::npos) << l;
}

TEST_F(SqlSourceTest, ReconnectsAfterItsConnectionsAreEndedAndClaimsTheNextLoad) {
    Start();
    SubmitLoad(*db, "L1");
    TSQLServer source(Async(), Incoming(), FastRetry());
    source.Start();
    ASSERT_TRUE(WaitUntil([&] { return Incoming().Count() == 1; }, 60s));
    test::PgExec("postgres", "SELECT pg_terminate_backend(pid) FROM pg_stat_activity WHERE datname = '" + db->Name() +
                                 "' AND pid <> pg_backend_pid()");
    SubmitLoad(*db, "L2");
    const bool claimed = WaitUntil([&] { return Incoming().Count() == 2; }, 120s);
    const auto lines = Log();
    ASSERT_TRUE(claimed) << [&] {
        std::string all;
        for (const auto& l : lines) all += l + "\n";
        return all;
    }();
    EXPECT_EQ(ControlState(*db, "L2").substr(0, 5), "True|");
    EXPECT_EQ(Starting(lines, "SQLServer connection lost ("), 1u);
    EXPECT_EQ(test::CountOf(lines, "SQLServer connection restored"), 1u);
    EXPECT_EQ(Starting(lines, "Error during table scan"), 0u);
}

}  // namespace
}  // namespace trv
