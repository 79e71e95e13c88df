// Server services: one scan of an input folder whose 1,000 job files are all claimed already (the
// cost of every idle pass), and the statistics document with 64 worker rows while 8 threads write
// (and, for comparison, with none).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "model/file_lock.hpp"
#include "model/io.hpp"
#include "server/stats.hpp"

namespace {

using namespace trv;
namespace fs = std::filesystem;

constexpr int kJobFiles = 1000;

void BM_ScanOfClaimedFolder(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("trv_bench_scan_" + std::to_string(::getpid()));
    fs::create_directories(root / "input");
    const std::string input = (root / "input").string() + "/";
    for (int i = 0; i < kJobFiles; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, "job%04d", i);
        std::ofstream(input + name + ".xml") << "<vexlo/>";
        std::ofstream(input + name + "_xml.lock");
    }
    const std::string ini = (root / "trevalo.ini").string();
    std::ofstream(ini) << "[Data]\nInputFolder=" << input << "\n";
    // Nothing drains the log here; a fresh queue keeps the first pass's lines out of the way.
    const auto previousLogger = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>());
    ResetFileLockForTests(std::make_shared<TFileLock>(input));
    TIO io(ini);
    for (auto _ : state) benchmark::DoNotOptimize(io.NewXMLFileAvailable());
    state.SetItemsProcessed(state.iterations() * kJobFiles);
    ResetFileLockForTests();
    SetBufferedLoggerForTest(previousLogger);
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_ScanOfClaimedFolder)->Unit(benchmark::kMillisecond);

void BM_StatsDocumentUnderWriters(benchmark::State& state) {
    constexpr int kRows = 64;
    const int kWriters = int(state.range(0));
    TStats stats(kRows);
    std::atomic<bool> stop{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            for (int j = 0; !stop.load(std::memory_order_relaxed); ++j) {
                const int row = (w * 8 + j) % kRows;
                stats.PutThreadStatus(row, j % 2 ? "busy" : "waiting");
                stats.IncJobCount(row, 1);
                stats.PutOptimizationTime(row, (j % 100 + 1) / 86400.0);
                stats.UpdateOverviewStats(j % 10, w);
            }
        });
    }
    for (auto _ : state) benchmark::DoNotOptimize(stats.getStatsAsXML());
    stop = true;
    for (std::thread& t : writers) t.join();
}
BENCHMARK(BM_StatsDocumentUnderWriters)->Arg(8)->Arg(0)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
