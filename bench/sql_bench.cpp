// The SQL Server job source on a scratch PostgreSQL server (started and stopped here through
// tests/sql/pg_scratch.sh): the master-data load of 100,000 products, the product converter on one
// row, and loads through the source (claimed, read, result written, marked complete) with a
// stand-in worker in place of the engine.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <thread>

#include "foundation/buffered_logger.hpp"
#include "model/io.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "server/sql_server.hpp"
#include "sql/odbc.hpp"
#include "sql/query_to_internal.hpp"

namespace {

using namespace trv;

// Three benchmarks share one scratch database, which the first call of Db() creates and the end of
// the process removes; each skips itself when the server did not start. The first times filling
// the in-memory product store, the second converts one fetched row over and over. The third runs
// the whole path: the main thread inserts Control rows, the source hands jobs to a worker thread
// through the incoming list, and the main thread polls the table until all loads are complete. The
// constructor passes the settings file to GetIO before a benchmark creates its source.
constexpr int kProducts = 100000;

// Resident memory of this process in kB. The +6 skips "VmRSS:", and strtol passes over the blanks
// and stops at the unit, so "VmRSS:  20480 kB" gives 20480. Without such a line the result is 0.
long RssKb() {
    std::ifstream in("/proc/self/status");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("VmRSS:", 0) == 0) return std::strtol(line.c_str() + 6, nullptr, 10);
    return 0;
}

// The scratch server, its bench database of 100,000 products and the settings pointing at it.
struct TBenchDb {
    std::filesystem::path dir;
    TSqlLogin login;
    // Set as the constructor's last step, so it stays false when the start script fails.
    bool ok = false;

    TBenchDb() {
        dir = std::filesystem::temp_directory_path() / ("trv_sql_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string script = std::string(TRV_SOURCE_DIR) + "/tests/sql/pg_scratch.sh";
        // After a failed start the constructor still returns normally, so the destructor runs the
        // stop script and removes the folder in that case too.
        if (std::system((script + " start " + dir.string() + " " + TRV_SOURCE_DIR).c_str()) != 0) return;
        std::map<std::string, std::string> kv;
        std::ifstream in(dir / "pg.env");
        for (std::string line; std::getline(in, line);)
            if (auto eq = line.find('='); eq != std::string::npos) kv[line.substr(0, eq)] = line.substr(eq + 1);
        login.driver = kv["PGDRIVER"];
        login.server = "127.0.0.1";
        login.port = std::stoi(kv["PGPORT"]);
        login.username = kv["PGUSER"];
        login.password = kv["PGPASSWORD"];
        // The bench database does not exist yet, so it has to be created from a connection to
        // another one. Exec reads the login at each call, so the change below sends the next
        // statement to the new database.
        login.database = "postgres";
        Exec("CREATE DATABASE trv_bench TEMPLATE " + kv["PGTEMPLATE"]);
        login.database = "trv_bench";
        // Each column is computed from the row number g, so every run gets the same data. P4711,
        // for example, has length 10 + 31 = 41, width 20 + 11 = 31 and height 5 + 31 = 36.
        Exec("INSERT INTO Products (productid, length, width, height, weight, turnable, flatok, maxinlayer, color, "
             "description, attribute1, stackcode, cost, netweight, productType) SELECT 'P' || g, 10 + g % 90, "
             "20 + g % 50, 5 + g % 40, 1.5 + g % 7, true, g % 2 = 0, g % 5, g % 16777216, 'product number ' || g, "
             "'A' || (g % 13), 'S' || (g % 4), 2.25, 1.0, 'Box' FROM generate_series(1, " +
             std::to_string(kProducts) + ") g");
        // The unnamed stream is closed at the end of this statement, so the file is complete when
        // GetIO gets its path.
        std::ofstream(dir / "bench.ini") << "[SQLServer]\nDriver=" << login.driver << "\nServer=127.0.0.1\nPort="
                                         << login.port << "\nDatabase=trv_bench\nUsername=" << login.username
                                         << "\nPassword=" << login.password << "\n[Options]\nLoggingLevel=0\n";
        GetIO((dir / "bench.ini").string());
        ok = true;
    }
    ~TBenchDb() {
        const std::string script = std::string(TRV_SOURCE_DIR) + "/tests/sql/pg_scratch.sh";
        std::system((script + " stop " + dir.string()).c_str());
        std::error_code ec;
        // The overload with an error code is used because an exception leaving a destructor would
        // end the process.
        std::filesystem::remove_all(dir, ec);
    }
    // Opens a connection of its own for each statement, which suits the few setup calls; the timed
    // loads below reuse one connection instead.
    void Exec(const std::string& sql) const {
        TSqlConnection c;
        c.Open(login);
        TSqlQuery q(c);
        q.Prepare(sql);
        q.Execute();
    }
};

TBenchDb& Db() {
    // Built on the first call and kept until the process exits. A failed start is remembered
    // through ok, so later benchmarks do not try again.
    static TBenchDb db;
    return db;
}

// Logged lines are dropped as they come, so the queue does not count as the load's memory.
void DrainLog() {
    auto logger = GetBufferedLogger();
    while (logger->Dequeue()) {
    }
}

void BM_LoadStaticData100k(benchmark::State& state) {
    if (!Db().ok) {
        state.SkipWithError("no scratch PostgreSQL server");
        return;
    }
    TJobList async, incoming;
    TSQLServer source(async, incoming);
    long grown = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every pass loads into an emptied store; clearing it and reading the memory figure stay
        // outside the measured time.
        GetStaticData()->Clear(false);
        DrainLog();
        const long before = RssKb();
        state.ResumeTiming();
        source.LoadStaticData(true);
        state.PauseTiming();
        // Later loads can reuse memory the process already holds and so may show less growth; the
        // maximum keeps the largest figure.
        grown = std::max(grown, RssKb() - before);  // the first load, into an empty store, counts
        DrainLog();
        state.ResumeTiming();
    }
    // kIsRate divides by the measured time, so three passes count as 300,000 rows over their
    // total.
    state.counters["rows/s"] = benchmark::Counter(double(kProducts) * double(state.iterations()), benchmark::Counter::kIsRate);
    state.counters["store_products"] = double(GetStaticData()->ProductList().Count());
    state.counters["rss_growth_MB"] = double(grown) / 1024.0;
}
BENCHMARK(BM_LoadStaticData100k)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

void BM_ToProductPerRow(benchmark::State& state) {
    if (!Db().ok) {
        state.SkipWithError("no scratch PostgreSQL server");
        return;
    }
    TSqlConnection c;
    c.Open(Db().login);
    TSqlQuery q(c);
    q.Prepare("SELECT * FROM Products WHERE productid = 'P4711'");
    q.Execute();
    // The query is placed on its row once. The loop then converts that same row each time, so no
    // fetch is in the figure.
    if (!q.Next()) {
        state.SkipWithError("no row");
        return;
    }
    TQueryToInternal converter;
    for (auto _ : state) benchmark::DoNotOptimize(converter.ToProduct(q));
}
BENCHMARK(BM_ToProductPerRow);

// 100 two-stage loads (three lines in stage 1, two in stage 2, a trailer in each) submitted at once
// and taken through the source: claim, job, rows read by a stand-in worker, a one-container result
// with a block per line written, row marked complete. Items are loads.
void BM_LoadsThroughTheSource(benchmark::State& state) {
    if (!Db().ok) {
        state.SkipWithError("no scratch PostgreSQL server");
        return;
    }
    constexpr int kLoads = 100;
    // Static, so the container row is inserted once per process even if the library calls this
    // function again, as it does for repetitions.
    static bool seeded = false;
    if (!seeded) {
        Db().Exec("INSERT INTO Containers (containerid, type, depth, width, height, maxweight, settingsid) VALUES "
                  "('TRAILER', 'Truck', 600, 240, 260, 20000, 'Default')");
        seeded = true;
    }
    TJobList async, incoming;
    TSQLServerOptions options;
    options.idlePause = std::chrono::milliseconds(1);
    TSQLServer source(async, incoming, options);
    // Comes after the TRAILER insert, so the loaded master data can include that container, and
    // before the source and the worker start on jobs.
    source.LoadStaticData(true);
    DrainLog();
    std::atomic<bool> stop{false};
    // The stand-in worker: reads each load's rows and writes a result of one container.
    std::thread worker([&] {
        while (!stop.load()) {
            std::shared_ptr<TJob> job = incoming.TakeFirst();
            if (!job) {
                // A short sleep when the list is empty keeps the worker from taking a whole core
                // while it waits.
                std::this_thread::sleep_for(std::chrono::microseconds(200));
                continue;
            }
            TVolatileData vd;
            // When the rows cannot be read no result is written, yet the job is still marked
            // completed below.
            if (source.LoadVolatileData(job->getSolutionId(), "", vd)) {
                auto lc = std::make_unique<TXMLLoadedContainer>();
                lc->loadid = vd.Solution->loadid;
                lc->seqno = 1;
                lc->containerid = "TRAILER";
                vd.loadedContainersList.push_back(std::move(lc));
                int32_t n = 0;
                for (const auto& line : vd.productsToLoadList) {
                    auto b = std::make_unique<TXMLBlock>();
                    b->loadid = line->loadid;
                    b->productid = line->productid;
                    b->autoid = line->autoid;
                    // Numbers the blocks 1, 2, 3 and so on across all lines of the load; each
                    // refers to the one container through its seqno of 1.
                    b->block = ++n;
                    b->containerseqno = 1;
                    b->numdeep = b->numwide = b->numhigh = 1;
                    vd.loadedPackagesList.push_back(std::move(b));
                    // One unit of the line is now in a block: of the 4 ordered, 3 remain when the
                    // results are written.
                    line->quantity -= 1;
                }
                source.WriteResultsToTables(vd);
            }
            job->putStatus(jsCompleted);
        }
    });
    source.Start();
    TSqlConnection c;
    c.Open(Db().login);
    const auto exec = [&c](const std::string& sql) {
        TSqlQuery q(c);
        q.Prepare(sql);
        q.Execute();
    };
    // Counts finished loads. Control is emptied before each pass, so the count climbs from 0 to
    // kLoads.
    const auto completed = [&c] {
        TSqlQuery q(c);
        q.Prepare("SELECT count(*) AS cnt FROM Control WHERE OptimizationComplete='True'");
        q.Execute();
        return q.Next() ? q.Field("cnt")->i : 0;
    };
    for (auto _ : state) {
        state.PauseTiming();
        // Inputs and results of the previous pass both go, because the ids L1 to L100 are used
        // again and old completed rows would end the wait below at once.
        for (const char* t : {"Control", "Loads", "ContainersToLoad", "ProductsToLoad", "LoadedContainers", "Blocks",
                              "Unloaded"})
            exec(std::string("DELETE FROM ") + t);
        const std::string loads = "generate_series(1, " + std::to_string(kLoads) + ") g";
        exec("INSERT INTO Loads (LoadId, Stage, Notes) SELECT 'L' || g, s, 'new' FROM " + loads +
             ", generate_series(1, 2) s");
        exec("INSERT INTO ContainersToLoad (LoadId, ContainerId, ContainerNum, Stage, Sequence) SELECT 'L' || g, "
             "'TRAILER', 1, s, 1 FROM " + loads + ", generate_series(1, 2) s");
        exec("INSERT INTO ProductsToLoad (LoadId, autoid, stage, productid, quantity, batch) SELECT 'L' || g, i, "
             "CASE WHEN i <= 3 THEN 1 ELSE 2 END, 'P' || (g * 5 + i), 4, 1 FROM " + loads + ", generate_series(1, 5) i");
        DrainLog();
        state.ResumeTiming();
        // The Control rows come last, since they request the optimization and every other row of a
        // load must be there by then. Time runs from this insert until the poll sees all loads
        // complete, so the 2 ms sleep sets how finely the end is caught.
        exec("INSERT INTO Control (LoadId, BeginOptimization) SELECT 'L' || g, 'True' FROM " + loads);
        while (completed() < kLoads) std::this_thread::sleep_for(std::chrono::milliseconds(2));
        state.PauseTiming();
        DrainLog();
        state.ResumeTiming();
    }
    stop = true;
    // The worker uses source and incoming by reference, so it is joined before the source is
    // terminated and before either goes out of scope.
    worker.join();
    source.Terminate();
    source.WaitFor();
    // Five passes of 100 loads count as 500 items.
    state.SetItemsProcessed(state.iterations() * kLoads);
}
BENCHMARK(BM_LoadsThroughTheSource)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
