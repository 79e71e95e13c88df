// The SQL Server job source on a scratch PostgreSQL server (started and stopped here through
// tests/sql/pg_scratch.sh): the master-data load of 100,000 products, and the product converter
// on one row.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>

#include "foundation/buffered_logger.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "server/sql_server.hpp"
#include "sql/odbc.hpp"
#include "sql/query_to_internal.hpp"

namespace {

using namespace trv;

constexpr int kProducts = 100000;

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
    bool ok = false;

    TBenchDb() {
        dir = std::filesystem::temp_directory_path() / ("trv_sql_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        const std::string script = std::string(TRV_SOURCE_DIR) + "/tests/sql/pg_scratch.sh";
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
        login.database = "postgres";
        Exec("CREATE DATABASE trv_bench TEMPLATE " + kv["PGTEMPLATE"]);
        login.database = "trv_bench";
        Exec("INSERT INTO Products (productid, length, width, height, weight, turnable, flatok, maxinlayer, color, "
             "description, attribute1, stackcode, cost, netweight, productType) SELECT 'P' || g, 10 + g % 90, "
             "20 + g % 50, 5 + g % 40, 1.5 + g % 7, true, g % 2 = 0, g % 5, g % 16777216, 'product number ' || g, "
             "'A' || (g % 13), 'S' || (g % 4), 2.25, 1.0, 'Box' FROM generate_series(1, " +
             std::to_string(kProducts) + ") g");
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
        std::filesystem::remove_all(dir, ec);
    }
    void Exec(const std::string& sql) const {
        TSqlConnection c;
        c.Open(login);
        TSqlQuery q(c);
        q.Prepare(sql);
        q.Execute();
    }
};

TBenchDb& Db() {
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
        GetStaticData()->Clear(false);
        DrainLog();
        const long before = RssKb();
        state.ResumeTiming();
        source.LoadStaticData(true);
        state.PauseTiming();
        grown = std::max(grown, RssKb() - before);  // the first load, into an empty store, counts
        DrainLog();
        state.ResumeTiming();
    }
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
    if (!q.Next()) {
        state.SkipWithError("no row");
        return;
    }
    TQueryToInternal converter;
    for (auto _ : state) benchmark::DoNotOptimize(converter.ToProduct(q));
}
BENCHMARK(BM_ToProductPerRow);

}  // namespace

BENCHMARK_MAIN();
