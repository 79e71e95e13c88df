// Result writer and fixed CSV export on a generated job state: 20 loaded containers, 5,000 blocks
// over 1,000 product lines. Peak RSS is the process's high-water mark so far: run one benchmark
// per process (--benchmark_filter) to read it per case.
#include <benchmark/benchmark.h>
#include <sys/resource.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "formats/csv_export.hpp"
#include "formats/xml_writer.hpp"

namespace {

using namespace trv;

// Products, lines and blocks all get their ids here, which is what makes them refer to each other:
// 7 gives P100007 in each of the three lists.
std::string ProductId(int n) {
    std::string id = std::to_string(100000 + n);
    id.insert(id.begin(), 'P');
    return id;
}

constexpr int kContainers = 20;
// Spread evenly, this is 250 blocks for each container and 5 for each product line.
constexpr int kBlocks = 5000;
constexpr int kLines = 1000;

// The complete input of one benchmark run, held in memory apart from a small ini file in a
// temporary directory. vd is declared after the services it is built from, so it is destroyed
// before them.
struct TJobState {
    std::shared_ptr<IStaticData> store = GetStaticData();
    std::shared_ptr<IListHandler> lh = GetListHandler();
    std::shared_ptr<IBufferedLogger> logger = GetBufferedLogger();
    std::shared_ptr<IIO> io;
    std::unique_ptr<TVolatileData> vd;
    std::filesystem::path dir;

    TJobState() {
        // The process id keeps benchmarks running at the same time in separate processes out of
        // each other's directory.
        dir = std::filesystem::temp_directory_path() / ("trv_writer_bench_" + std::to_string(::getpid()));
        std::filesystem::create_directories(dir);
        // The temporary stream is closed at the end of this statement, so the file is complete
        // before TIO is given its path.
        std::ofstream(dir / "bench.ini") << "[Options]\nLoggingLevel=0\n";
        io = std::make_shared<TIO>((dir / "bench.ini").string());
        for (int p = 0; p < kLines; ++p) {
            auto product = std::make_unique<TXMLProduct>();
            product->productid = ProductId(p);
            product->length = 20 + p % 80;
            product->width = 10 + p % 50;
            product->height = 5 + p % 40;
            product->weight = 12.25;
            product->cost = 3.5;
            lh->addProduct(std::move(product));
        }
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        vd->Solution = std::make_unique<TXMLLoad>();
        vd->Solution->loadid = "L1";
        auto stage = std::make_unique<TXMLStage>();
        stage->stage = 1;
        vd->StageList.push_back(std::move(stage));
        for (int l = 0; l < kLines; ++l) {
            auto line = std::make_unique<TXMLPtL>();
            line->loadid = "L1";
            line->stage = 1;
            line->productid = ProductId(l);
            // autoid is the line's index plus 1. The blocks below compute it the same way, so the
            // two formulas must change together.
            line->autoid = l + 1;
            line->batch = 1 + l % 9;
            vd->productsToLoadList.push_back(std::move(line));
        }
        for (int c = 1; c <= kContainers; ++c) {
            auto lc = std::make_unique<TXMLLoadedContainer>();
            lc->loadid = "L1";
            lc->seqno = c;
            lc->frequency = 1;
            lc->containerid = "TRUCK";
            lc->loadedvolume = 61.234567 * c;
            lc->volumeutilization = 100.0 * c / 21.0;
            lc->maxlength = 1360;
            lc->maxwidth = 245;
            lc->maxheight = 270;
            vd->loadedContainersList.push_back(std::move(lc));
        }
        for (int b = 0; b < kBlocks; ++b) {
            auto block = std::make_unique<TXMLBlock>();
            const int l = b % kLines;
            block->loadid = "L1";
            block->productid = ProductId(l);
            block->autoid = l + 1;
            // Multiplying before dividing matters, as kContainers / kBlocks alone would be 0.
            // Block 249 gives 4980 / 5000 = 0 and goes to container 1, block 250 to container 2,
            // and block 4999 to container 20.
            block->containerseqno = 1 + b * kContainers / kBlocks;
            block->block = b + 1;
            // The figures agree with each other: 2 deep by 2 wide makes 4 units, 2 x 60.25 is the
            // length, 2 x 40.125 the width, and 4 x 12.25 the weight.
            block->quantity = 4;
            block->numdeep = 2;
            block->numwide = 2;
            block->length = 120.5;
            block->width = 80.25;
            block->height = 100;
            block->unitlength = 60.25;
            block->unitwidth = 40.125;
            block->unitheight = 100;
            // The largest coordinates keep a block inside the container: 10 x 120.5 + 120.5 =
            // 1325.5 of 1360 in depth, 240.75 of 245 in width and 200 of 270 in height. Positions
            // repeat every 66 blocks.
            block->depthcoord = (b % 11) * 120.5;
            block->widthcoord = (b % 3) * 80.25;
            block->heightcoord = (b % 2) * 100;
            block->weight = 49;
            vd->loadedPackagesList.push_back(std::move(block));
        }
        ResetQuantities();
    }
    ~TJobState() {
        std::error_code ec;
        // With an error code, a directory that cannot be removed does not raise a filesystem
        // exception from the destructor.
        std::filesystem::remove_all(dir, ec);
    }
    // Each line holds more than its blocks, so every run writes every line as open.
    void ResetQuantities() {
        // Five blocks of 4 units take 20 of the 30 set here.
        for (auto& line : vd->productsToLoadList) {
            line->quantity = 30;
            line->savedquantity = 30;
        }
    }
};

void Report(benchmark::State& state, size_t bytes) {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["output_bytes"] = static_cast<double>(bytes);
}

// Shared body of the two result benchmarks, which differ only in the feature code. The code is set
// before the writer is constructed and stays the same for all iterations.
void BuildResult(benchmark::State& state, const char* features) {
    TJobState job;
    job.store->SetFeatureCode(features);
    TXML writer(job.io, job.lh, job.logger, job.store);
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Restores the quantities with the clock stopped, so each build starts from the same state
        // and the reset is not measured.
        job.ResetQuantities();
        state.ResumeTiming();
        writer.Lock();
        const std::string text = writer.BuildCaseIntoXMLString(*job.vd, "JOB", 1);
        writer.Unlock();
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    // Empties the log queue once timing is over; the loop ends when Dequeue has nothing more to
    // return.
    while (job.logger->Dequeue()) {
    }
    Report(state, bytes);
}

void BM_BuildCaseIntoXMLString(benchmark::State& state) { BuildResult(state, ""); }
BENCHMARK(BM_BuildCaseIntoXMLString)->Unit(benchmark::kMillisecond);

void BM_BuildCaseIntoXMLStringEmbeddedBlocks(benchmark::State& state) { BuildResult(state, "EmbeddedBlocks"); }
BENCHMARK(BM_BuildCaseIntoXMLStringEmbeddedBlocks)->Unit(benchmark::kMillisecond);

void BM_ExportCaseAsCSVFREXO(benchmark::State& state) {
    TJobState job;
    TExportCSV exporter(job.io, job.lh, job.logger);
    const std::filesystem::path target = job.dir / "frexo.csv";
    exporter.putFilename(target.string());
    size_t bytes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Each export starts without a target file, and the deletion is not timed. On the first
        // iteration there is nothing to delete, which remove reports by its return value, not by
        // an exception.
        std::filesystem::remove(target);
        state.ResumeTiming();
        exporter.Lock();
        const bool ok = exporter.ExportCaseAsCSVFREXO(*job.vd);
        exporter.Unlock();
        benchmark::DoNotOptimize(ok);
    }
    // The size is that of the last iteration's file, since every earlier one was removed. It must
    // be read before job goes out of scope and deletes the directory.
    bytes = static_cast<size_t>(std::filesystem::file_size(target));
    while (job.logger->Dequeue()) {
    }
    Report(state, bytes);
}
BENCHMARK(BM_ExportCaseAsCSVFREXO)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
