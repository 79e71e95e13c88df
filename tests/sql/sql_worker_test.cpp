// A load submitted in the tables runs as a job on the workers with the container loading engine
// and comes back as result rows, while master data is reloaded from the same database.
#include <gtest/gtest.h>

#include <thread>

#include "model/static_data.hpp"
#include "pg_fixture.hpp"
#include "server/optimizer_thread.hpp"
#include "server/sql_server.hpp"
#include "server/worker_fixture.hpp"
#include "sql_seed.hpp"

namespace trv {
namespace {

using namespace std::chrono_literals;
using test::ControlState;
using test::WaitUntil;

// Runs the real path from end to end: a test puts rows into the tables, the source finds the load
// in Control, a worker computes it and the result is read back through db. The source and the
// workers have threads of their own, so the tests wait for a state in the database and do not
// expect it at once.
class SqlWorkerTest : public ::testing::Test {
protected:
    void SetUp() override {
        TRV_REQUIRE_PG();
        db = std::make_unique<test::TPgDatabase>();
        test::SeedMasterData(*db);
        env = std::make_unique<test::TWorkerEnv>(db->IniSection(), "SQLServer", 2);
        TSQLServerOptions o;
        o.idlePause = 20ms;
        source = std::make_unique<TSQLServer>(GetStaticData()->ASyncLoadList(), GetStaticData()->IncomingLoadList(), o);
        ASSERT_EQ(source->getErrorCondition(), 0);
        // Master data is read before a worker or the source's thread is started, so the first job
        // already finds its products and containers.
        ASSERT_TRUE(source->LoadStaticData(true));
    }
    // The workers go first, as each holds a plain pointer to source, and each is waited for before
    // source is dropped. gtest also calls this when SetUp stopped early, hence the check of
    // source.
    void TearDown() override {
        for (auto& w : workers) {
            w->Terminate();
            w->WaitFor();
        }
        workers.clear();
        if (source) {
            source->Terminate();
            source->WaitFor();
        }
        source.reset();
        env.reset();
    }
    void StartWorkers(int n) {
        for (int i = 0; i < n; ++i) {
            auto w = std::make_shared<TOptimizerThread>(i, false);
            // Handed over before Start, so the thread has its source from the beginning.
            w->putStructs(nullptr, nullptr, nullptr, source.get());
            w->Start();
            w->Park(false);
            workers.push_back(w);
        }
    }
    // Looks for the completion flag and a progress of 100 side by side, as completing a load sets
    // both.
    bool Complete(const std::string& id) { return ControlState(*db, id).find("|True|100") != std::string::npos; }

    std::unique_ptr<test::TPgDatabase> db;
    std::unique_ptr<test::TWorkerEnv> env;
    std::unique_ptr<TSQLServer> source;
    std::vector<std::shared_ptr<TOptimizerThread>> workers;
};

// Two workers on two loads, master data reloaded meanwhile: each load comes back complete with
// every unit in a block inside the trailer.
TEST_F(SqlWorkerTest, SubmittedLoadsComeBackAsResultRows) {
    test::SubmitLoad(*db, "L1", 12, 2);
    test::SubmitLoad(*db, "L2", 5);
    StartWorkers(2);
    source->Start();
    std::atomic<bool> done{false};
    // Reloads master data again and again while the workers compute, to bring out clashes between
    // the two.
    std::thread reloads([&] {
        while (!done.load()) {
            // A time one second ahead makes the row count as changed since the last reload, so
            // there is something new to load in round after round.
            db->Exec("UPDATE Products SET Last_Updt_Tstamp = LOCALTIMESTAMP + interval '1 second' WHERE productid='CRATE'");
            if (source->isStaticDataChanged()) source->LoadStaticData(false);
            std::this_thread::sleep_for(5ms);
        }
    });
    // The outcome is kept and asserted after the join. An ASSERT returns from the test at once,
    // and destroying a thread that was not joined would end the whole program.
    const bool finished = WaitUntil([&] { return Complete("L1") && Complete("L2"); }, 300s);
    done = true;
    reloads.join();
    ASSERT_TRUE(finished) << ControlState(*db, "L1") << " " << ControlState(*db, "L2");
    // L1 was submitted with 12 and 2 units, which makes 14, and L2 with 5.
    for (const auto& [id, units] : {std::pair<std::string, int>{"L1", 14}, {"L2", 5}}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(db->Scalar("SELECT count(*) FROM LoadedContainers WHERE LoadId='" + id + "' AND containerid='TRAILER'"),
                  "1");
        EXPECT_EQ(db->Scalar("SELECT sum(quantity) FROM Blocks WHERE loadid='" + id + "'"), std::to_string(units));
        // Counts the blocks that stick out of the 600 x 240 x 260 trailer. The extra 0.00001 lets
        // through a block that ends at a wall but for rounding.
        EXPECT_EQ(db->Scalar("SELECT count(*) FROM Blocks WHERE loadid='" + id + "' AND (depthcoord < 0 OR widthcoord < 0 "
                             "OR heightcoord < 0 OR depthcoord + length > 600.00001 OR widthcoord + width > 240.00001 OR "
                             "heightcoord + height > 260.00001)"),
                  "0");
        EXPECT_EQ(db->Scalar("SELECT Notes FROM Loads WHERE LoadId='" + id + "'").rfind("Optimized by Vex-Lo Trevalo: ", 0),
                  0u);
    }
    EXPECT_TRUE(WaitUntil([&] { return !source->isBusy(); }, 60s));
}

// A load whose rows cannot be read is not marked complete: it is taken off the submitted loads.
TEST_F(SqlWorkerTest, ALoadThatCannotBeReadIsNotMarkedComplete) {
    // Only the Control row is written, with no row in Loads, so the load is claimed and then
    // cannot be read.
    db->Exec("INSERT INTO Control (LoadId, BeginOptimization) VALUES ('GHOST', 'True')");
    StartWorkers(1);
    source->Start();
    // Waits for the submission to be withdrawn, since completion, the usual sign of the end, must
    // not come here.
    ASSERT_TRUE(WaitUntil([&] { return db->Scalar("SELECT BeginOptimization FROM Control WHERE LoadId='GHOST'") == "False"; },
                          120s));
    ASSERT_TRUE(WaitUntil([&] { return !source->isBusy(); }, 120s));
    EXPECT_EQ(ControlState(*db, "GHOST").substr(0, 6), "False|");
    EXPECT_EQ(ControlState(*db, "GHOST").find("|True|100"), std::string::npos);
    EXPECT_EQ(db->Scalar("SELECT count(*) FROM Blocks"), "0");
    EXPECT_TRUE(test::StartsWithAny(env->log.Texts(), "Load GHOST not optimized (it has no row in Loads)"));
}

}  // namespace
}  // namespace trv
