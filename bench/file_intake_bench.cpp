// CSV intake: a file of 10,000 rows in 1,000 loads (ten rows of seven fields each) turned into job
// documents, as text only and through the file intake thread (file dropped into the input folder,
// every document taken as the orchestrator takes them, the file retired). Items are documents.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "foundation/buffered_logger.hpp"
#include "model/file_lock.hpp"
#include "model/input_claim.hpp"
#include "model/io.hpp"
#include "model/static_data.hpp"
#include "server/file_thread.hpp"

namespace {

using namespace trv;
namespace fs = std::filesystem;

constexpr int kLoads = 1000;
constexpr int kRowsPerLoad = 10;

std::string OrdersCsv() {
    std::string csv;
    char line[128];
    for (int l = 0; l < kLoads; ++l) {
        for (int r = 0; r < kRowsPerLoad; ++r) {
            std::snprintf(line, sizeof line, "LOAD%05d,PRODUCT-%03d,%d,120.5,80,%d,%d.25\r\n", l, r, 1 + r, 40 + r, 10 + r);
            csv += line;
        }
    }
    return csv;
}

void BM_CSVRowsToDocuments(benchmark::State& state) {
    const std::string csv = OrdersCsv();
    std::string xml;
    for (auto _ : state) {
        int64_t bytes = 0;
        ForEachCSVLoad(csv, [&](const std::vector<TCSVRow>& rows) {
            xml.clear();
            AppendCSVJob(rows, xml);
            bytes += int64_t(xml.size());
            return true;
        });
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kLoads);
}
BENCHMARK(BM_CSVRowsToDocuments)->Unit(benchmark::kMillisecond);

void BM_CSVFileThroughTheIntakeThread(benchmark::State& state) {
    const fs::path root = fs::temp_directory_path() / ("trv_bench_csv_" + std::to_string(::getpid()));
    fs::create_directories(root / "input");
    fs::create_directories(root / "done");
    const std::string input = (root / "input").string() + "/";
    const std::string ini = (root / "trevalo.ini").string();
    std::ofstream(ini) << "[Data]\nInputFolder=" << input << "\nOriginalDataFolder=" << (root / "done").string()
                       << "/\n[Options]\nFeatureCode=SIMPLECSV\n";
    const auto previousLogger = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>());
    ResetIOForTests();
    const std::shared_ptr<IIO> io = GetIO(ini);
    GetStaticData()->SetFeatureCode("SIMPLECSV");
    const std::string csv = OrdersCsv();
    TFileThreadOptions options;
    options.idleScan = std::chrono::milliseconds(1);
    options.readyStep = std::chrono::milliseconds(1);
    options.queueFullStep = std::chrono::milliseconds(1);
    TFileThread thread(options, io, std::make_shared<TFileLock>(input));
    thread.Start();
    TCSVJob job;
    int file = 0;
    for (auto _ : state) {
        const std::string name = input + "orders" + std::to_string(file++) + ".csv";
        {
            std::ofstream out(name + ".tmp", std::ios::binary);
            out << csv;
        }
        fs::rename(name + ".tmp", name);
        for (int taken = 0; taken < kLoads;) {
            if (thread.getXML(job)) {
                // Delivered at once: its end is noted in its file's lock file, as a worker's is.
                if (job.claim) job.claim->Release();
                ++taken;
            }
            else
                std::this_thread::yield();
        }
    }
    state.SetItemsProcessed(state.iterations() * kLoads);
    thread.Terminate();
    thread.WaitFor();
    ResetIOForTests();
    ResetStaticDataForTesting();
    SetBufferedLoggerForTest(previousLogger);
    std::error_code ec;
    fs::remove_all(root, ec);
}
BENCHMARK(BM_CSVFileThroughTheIntakeThread)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
