// CSV intake: a file of 10,000 rows in 1,000 loads (ten rows of seven fields each) turned into job
// documents, as text only and through the file intake thread (file dropped into the input folder,
// every document taken as the orchestrator takes them, the file retired). Items are documents.
// Master-data updates: 100 product updates queued at once into a product document of 30,000
// products, until the file is written. Items are updates.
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

// OrdersCsv writes this many loads per file, and the intake benchmark waits for exactly as many
// documents, so both sides must keep using the one constant.
constexpr int kLoads = 1000;
constexpr int kRowsPerLoad = 10;

// Rows of one load stand next to each other, and the text is the same on each call. The first row
// is LOAD00000,PRODUCT-000,1,120.5,80,40,10.25 and the tenth ends in 10,120.5,80,49,19.25, each
// closed by CR LF.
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

// The CSV text is built once before the loop, so only splitting it into loads and writing the
// documents is timed.
void BM_CSVRowsToDocuments(benchmark::State& state) {
    const std::string csv = OrdersCsv();
    // Declared outside the loop and only cleared for each load, so its storage can be reused
    // between documents.
    std::string xml;
    for (auto _ : state) {
        int64_t bytes = 0;
        ForEachCSVLoad(csv, [&](const std::vector<TCSVRow>& rows) {
            xml.clear();
            AppendCSVJob(rows, xml);
            bytes += int64_t(xml.size());
            return true;
        });
        // Using the byte total keeps the compiler from dropping the conversion as dead work.
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * kLoads);
}
BENCHMARK(BM_CSVRowsToDocuments)->Unit(benchmark::kMillisecond);

// Each iteration times the whole way of one file: writing it, renaming it into view, and taking
// its documents on this thread while the intake thread produces them.
void BM_CSVFileThroughTheIntakeThread(benchmark::State& state) {
    // The process id keeps the folders of benchmark processes running side by side apart.
    const fs::path root = fs::temp_directory_path() / ("trv_bench_csv_" + std::to_string(::getpid()));
    fs::create_directories(root / "input");
    fs::create_directories(root / "done");
    // The closing slash is needed because file names are appended to this string directly.
    const std::string input = (root / "input").string() + "/";
    const std::string ini = (root / "trevalo.ini").string();
    // The temporary stream is closed at the end of this statement, so the settings are on disk
    // before GetIO is given the path.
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
        // The counter runs on across iterations, so no file name is used twice.
        const std::string name = input + "orders" + std::to_string(file++) + ".csv";
        {
            // The inner scope closes the stream before the rename. The .csv name therefore appears
            // only with its full content behind it.
            std::ofstream out(name + ".tmp", std::ios::binary);
            out << csv;
        }
        fs::rename(name + ".tmp", name);
        // Ends only when 1,000 documents have been taken; there is no time limit, so each load
        // must yield its document.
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
    // The thread has to end before the shared state is reset and its folders are removed.
    thread.Terminate();
    thread.WaitFor();
    ResetIOForTests();
    ResetStaticDataForTesting();
    SetBufferedLoggerForTest(previousLogger);
    // With an error code, a failed removal does not throw.
    std::error_code ec;
    fs::remove_all(root, ec);
}
// Real time, since the intake runs on another thread, whose CPU time the default measure of the
// calling thread would leave out.
BENCHMARK(BM_CSVFileThroughTheIntakeThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_UpdatesIntoALargeProductDocument(benchmark::State& state) {
    constexpr int kProducts = 30000;
    constexpr int kUpdates = 100;
    const fs::path root = fs::temp_directory_path() / ("trv_bench_updates_" + std::to_string(::getpid()));
    fs::create_directories(root / "input");
    const std::string products = (root / "products.json").string();
    {
        std::ofstream out(products, std::ios::binary);
        out << "{\"vexlo\":{\"products\":{\"product\":[";
        // Lengths cycle through 10 to 99: product 95 gets 10 + 95 % 90 = 15.
        for (int i = 0; i < kProducts; ++i)
            out << (i ? "," : "") << "{\"productid\":\"P" << i << "\",\"length\":" << 10 + i % 90
                << ",\"width\":40,\"height\":30,\"weight\":2.5,\"description\":\"product number " << i << "\"}";
        out << "]}}}";
    }
    const std::string ini = (root / "trevalo.ini").string();
    std::ofstream(ini) << "[Data]\nInputFolder=" << (root / "input").string() << "/\nStaticProductFile=" << products
                       << "\n";
    const auto previousLogger = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>());
    ResetIOForTests();
    const std::shared_ptr<IIO> io = GetIO(ini);
    TFileThreadOptions options;
    options.idleScan = std::chrono::milliseconds(1);
    options.mergeSettle = std::chrono::milliseconds(1);
    TFileThread thread(options, io, std::make_shared<TFileLock>((root / "input").string() + "/"));
    thread.Start();
    // Goes into the product ids, N0-0 to N0-99 and then N1-0 onwards, so every update names a
    // product that neither the starting document nor an earlier round has.
    int round = 0;
    for (auto _ : state) {
        for (int u = 0; u < kUpdates; ++u)
            thread.putUpdate("{\"vexlo\":{\"products\":{\"product\":[{\"productid\":\"N" + std::to_string(round) +
                             "-" + std::to_string(u) + "\",\"length\":12}]}}}");
        ++round;
        while (thread.isMerging()) std::this_thread::sleep_for(std::chrono::microseconds(200));
        // Emptying the log is kept off the clock, and doing it each round stops entries from
        // piling up over the run.
        state.PauseTiming();
        auto logger = GetBufferedLogger();
        while (logger->Dequeue()) {
        }
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * kUpdates);
    thread.Terminate();
    thread.WaitFor();
    ResetIOForTests();
    SetBufferedLoggerForTest(previousLogger);
    std::error_code ec;
    fs::remove_all(root, ec);
}
// Real time counts the waiting too: the loop sleeps 200 microseconds between polls, which also
// limits how finely the end is seen.
BENCHMARK(BM_UpdatesIntoALargeProductDocument)->Unit(benchmark::kMillisecond)->Iterations(3)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
