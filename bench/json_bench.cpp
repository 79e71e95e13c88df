// JSON documents: a parse plus every collection a caller reads, on generated master data and
// jobs, and the result writer on a generated stage (20 loaded containers, 5,000 blocks). Peak
// RSS is the process's high-water mark so far: run one benchmark per process
// (--benchmark_filter) to read it per document.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <unistd.h>
#include <optional>
#include <string>

#include "numbered_id.hpp"
#include "formats/json_handler.hpp"
#include "formats/json_new_parser.hpp"
#include "formats/json_parser.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"

namespace {

using namespace trv;

// Builds the master data by plain concatenation. The generated lists put the comma in front of
// each element but the first, so a count of 0 still gives valid JSON with empty arrays. Product
// ids count up from 100000; JobDocument, the encoder benchmark and the merge benchmark rely on the
// same numbering, so a change here has to be made there too.
std::string MasterDocument(int products) {
    std::string s = "{\"vexlo\":{\"parameters\":{\"parameter\":[{\"maxnumdecimals\":2}]},\n";
    s += "\"settings\":{\"setting\":[{\"settingsid\":\"S1\",\"maxruntime\":30,\"minsupportrequired\":0.8}]},\n";
    s += "\"containers\":{\"container\":[\n";
    for (int c = 0; c < 5; ++c)
        s += std::string(c > 0 ? "," : "") + "{\"containerid\":\"C" + std::to_string(c) +
             "\",\"type\":\"Truck\",\"settingsid\":\"S1\",\"depth\":1360,\"width\":245,\"height\":270,\"maxweight\":24000}\n";
    s += "]},\n\"zones\":{\"zone\":[{\"containerid\":\"C0\",\"sequence\":1,\"depth\":680,\"width\":245,\"height\":270}]},\n";
    s += "\"products\":{\"product\":[\n";
    // The attributes cycle with different periods, so neighbouring products differ. For p = 85 the
    // length is 25.5 (20 + 5, with the .5 appended as text), the width 45, the height 10, the
    // stack code S1 and the category K7.
    for (int p = 0; p < products; ++p) {
        const std::string id = std::to_string(100000 + p);
        s += std::string(p > 0 ? "," : "") + "{\"productid\":\"P" + id + "\",\"description\":\"Carton " + id +
             "\",\"prdtype\":\"Box\",\"length\":" + std::to_string(20 + p % 80) + ".5,\"width\":" +
             std::to_string(10 + p % 50) + ",\"height\":" + std::to_string(5 + p % 40) +
             ",\"weight\":12.25,\"netweight\":11,\"cost\":3.5,\"turnable\":true,\"flatok\":true,\"sideupok\":false,"
             "\"endupok\":false,\"maxstack\":6,\"color\":\"#" + std::to_string(p % 256) +
             "#128#64\",\"stackcode\":\"S" + std::to_string(p % 7) + "\",\"maxsupportedweight\":500,\"category\":\"K" +
             std::to_string(p % 13) + "\",\"attribute1\":\"A\",\"attribute5\":\"ppp2\",\"picklocation\":\"L" + id +
             "\"}\n";
    }
    s += "]},\n\"configs\":{\"config\":[\n";
    // The loop steps through product numbers, not config numbers, so the configs name P100000,
    // P100010 and so on: 10,000 products give 1,000 configs.
    for (int p = 0; p < products; p += 10)
        s += std::string(p > 0 ? "," : "") + "{\"productid\":\"P" + std::to_string(100000 + p) +
             "\",\"configindex\":1,\"numunits\":12,\"length\":120,\"width\":80,\"height\":100}\n";
    s += "]},\n\"stackcodes\":{\"stackcode\":[{\"seq\":1,\"code\":\"S0\"}]}}}\n";
    return s;
}

// Builds a job of one load, L1, with one stage. The container ids C0 to C2 are among the five that
// MasterDocument writes, so the two documents fit together.
std::string JobDocument(int lines) {
    std::string s = "{\"vexlo\":{\"loads\":{\"load\":[{\"loadid\":\"L1\",\"numstages\":1,\"date\":\"2024-05-01\"}]},\n";
    s += "\"stages\":{\"stage\":[{\"loadid\":\"L1\",\"stage\":1}]},\n\"containerstoload\":{\"containertoload\":[\n";
    for (int c = 0; c < 3; ++c)
        s += std::string(c > 0 ? "," : "") + "{\"loadid\":\"L1\",\"containerid\":\"C" + std::to_string(c) +
             "\",\"containernum\":10}\n";
    s += "]},\n\"productstoload\":{\"producttoload\":[\n";
    for (int l = 0; l < lines; ++l) {
        const std::string n = std::to_string(l);
        s += std::string(l > 0 ? "," : "") + "{\"loadid\":\"L1\",\"stage\":1,\"productid\":\"P" +
             std::to_string(100000 + l % 5000) + "\",\"quantity\":" + std::to_string(1 + l % 40) +
             ",\"batch\":" + std::to_string(1 + l % 9) + ",\"ponumber\":\"PO" + n + "\",\"descr\":\"Line " + n +
             "\",\"puserstring1\":\"K" + std::to_string(l % 300) + "\",\"orientations\":\"12\",\"cntnrmatchingcode\":\"M1\"}\n";
    }
    s += "]},\n\"loadedcontainers\":{\"loadedcontainer\":[{\"loadid\":\"L1\",\"seqno\":1,\"containerid\":\"C0\"}]},\n";
    s += "\"blocks\":{\"block\":[\n";
    // Integer division gives one block for ten lines: 2,000 lines make 200 blocks, and fewer than
    // 10 leave the array empty. Every block stands in container 1, the only loaded container
    // written above.
    for (int b = 0; b < lines / 10; ++b)
        s += std::string(b > 0 ? "," : "") + "{\"loadid\":\"L1\",\"containerseqno\":1,\"block\":" +
             std::to_string(b + 1) + ",\"productid\":\"P100000\",\"quantity\":4,\"length\":120,\"width\":80,\"height\":100}\n";
    s += "]}}}\n";
    return s;
}

// Must run after the timing loop, when the iteration count is final. The byte total is formed in
// 64 bits because it soon outgrows 32: 10,000 passes over a text of 3 MB are about 30 billion
// bytes.
void ReportMemory(benchmark::State& state, size_t bytes) {
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(bytes));
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    // Linux gives ru_maxrss in kilobytes, so one division yields megabytes, while the document
    // size is in bytes and needs two.
    state.counters["peak_rss_MB"] = static_cast<double>(usage.ru_maxrss) / 1024.0;
    state.counters["doc_MB"] = static_cast<double>(bytes) / (1024.0 * 1024.0);
}

// Calls one getter through a member pointer and returns the number of elements, or 0 when the
// optional holds no list. T is deduced from the getter's signature, so adding a collection needs
// no template argument, but a getter with further parameters does not fit and has to be called
// directly.
template <class T>
size_t Take(TJsonParser& parser, const TJsonDocument* doc,
            bool (TJsonParser::*get)(const TJsonDocument*, std::optional<TJsonList<T>>&, std::string&)) {
    // The list dies with this call, so freeing its elements is part of the time the caller
    // measures. The status text is dropped; the caller sees nothing but the count.
    std::optional<TJsonList<T>> list;
    std::string status;
    (parser.*get)(doc, list, status);
    return list ? list->size() : 0;
}

// The text is built once before the loop. The parsed document and the lists are locals of the loop
// body, so each iteration pays for the parse, the reads and the release of everything.
void BM_JsonMasterDataAllCollections(benchmark::State& state) {
    const std::string text = MasterDocument(static_cast<int>(state.range(0)));
    TJsonParser parser;
    using P = TJsonParser;
    for (auto _ : state) {
        const auto doc = TJsonDocument::Parse(text);
        std::string status;
        std::unique_ptr<TXMLParameters> parameters;
        parser.GetParameters(doc.get(), parameters, status);
        std::optional<TJsonList<TXMLProduct>> products;
        std::optional<TJsonList<TXMLOrientation>> derived;
        // This getter takes two output lists, and the orientation getter below takes an extra
        // flag, so neither can go through Take.
        parser.GetProducts(doc.get(), products, derived, status);
        std::optional<TJsonList<TXMLOrientation>> orientations;
        parser.GetOrientations(doc.get(), false, orientations, status);
        // The sum depends on the result of each Take call and on the product list, and handing it
        // to DoNotOptimize keeps the compiler from treating the counts as unused.
        size_t n = Take(parser, doc.get(), &P::GetSettings) + Take(parser, doc.get(), &P::GetContainers) +
                   Take(parser, doc.get(), &P::GetLostSpaces) + Take(parser, doc.get(), &P::GetCombineCodes) +
                   Take(parser, doc.get(), &P::GetCombinations) + Take(parser, doc.get(), &P::GetStackCodes) +
                   Take(parser, doc.get(), &P::GetStackMatrix) + Take(parser, doc.get(), &P::GetConfigs) +
                   Take(parser, doc.get(), &P::GetZones) + (products ? products->size() : 0);
        benchmark::DoNotOptimize(n);
    }
    ReportMemory(state, text.size());
}
BENCHMARK(BM_JsonMasterDataAllCollections)->Arg(10000)->Unit(benchmark::kMillisecond);

void BM_JsonJobCollections(benchmark::State& state) {
    const std::string text = JobDocument(static_cast<int>(state.range(0)));
    TJsonParser parser;
    using P = TJsonParser;
    // The document is parsed anew in each iteration, so the time covers the parse as well as the
    // seven collections read from it.
    for (auto _ : state) {
        const auto doc = TJsonDocument::Parse(text);
        size_t n = Take(parser, doc.get(), &P::GetLoads) + Take(parser, doc.get(), &P::GetStages) +
                   Take(parser, doc.get(), &P::GetContainersToLoad) + Take(parser, doc.get(), &P::GetProductsToLoad) +
                   Take(parser, doc.get(), &P::GetFixedBoxes) + Take(parser, doc.get(), &P::GetLoadedContainers) +
                   Take(parser, doc.get(), &P::GetBlocks);
        benchmark::DoNotOptimize(n);
    }
    ReportMemory(state, text.size());
}
BENCHMARK(BM_JsonJobCollections)->Arg(2000)->Arg(10000)->Unit(benchmark::kMillisecond);

constexpr int kContainers = 20;
constexpr int kBlocks = 5000;

// Builds the whole stage before the loop, so the time is that of EncodeOptimizedLoad and the
// release of its string. The container list and the drop list stay empty.
void BM_JsonEncodeOptimizedLoad(benchmark::State& state) {
    const std::shared_ptr<IListHandler> lh = GetListHandler();
    for (int c = 0; c < 3; ++c) {
        auto container = std::make_unique<TXMLContainer>();
        container->containerid = "C" + std::to_string(c);
        container->containertype = "Truck";
        container->typeindex = 3;
        container->depth = 1360;
        container->width = 245;
        container->height = 270;
        lh->addContainer(std::move(container));
    }
    for (int p = 0; p < 200; ++p) {
        auto product = std::make_unique<TXMLProduct>();
        product->productid = trv::bench::NumberedId('P', 100000 + p);
        product->length = 20 + p % 80;
        lh->addProduct(std::move(product));
    }
    TXMLLoad load;
    load.loadid = "L1";
    TJsonList<TXMLStage> stages;
    stages.push_back(std::make_unique<TXMLStage>());
    TJsonList<TXMLCtL> ctls;
    TJsonList<TXMLPtL> lines;
    // One line for each of the 200 products added above, with the same ids; autoid starts at 1.
    for (int p = 0; p < 200; ++p) {
        auto line = std::make_unique<TXMLPtL>();
        line->loadid = "L1";
        line->productid = trv::bench::NumberedId('P', 100000 + p);
        line->autoid = p + 1;
        line->quantity = 1 + p % 3;  // every line open, so every line is written
        lines.push_back(std::move(line));
    }
    TJsonList<TXMLLoadedContainer> lcs;
    for (int c = 0; c < kContainers; ++c) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->loadid = "L1";
        lc->stage = 1;
        lc->seqno = c + 1;
        lc->containerid = "C" + std::to_string(c % 3);
        lc->overalllength = 1200.5;
        lcs.push_back(std::move(lc));
    }
    TJsonList<TXMLBlock> blocks;
    for (int b = 0; b < kBlocks; ++b) {
        auto block = std::make_unique<TXMLBlock>();
        block->loadid = "L1";
        block->stage = 1;
        // The multiplication has to come first, since kContainers / kBlocks is 0 in integers.
        // Blocks 0 to 249 get container 1, block 250 gets 1 + 5000 / 5000 = 2, and block 4999 gets
        // 20, so each container holds 250 blocks and no number exceeds the last seqno.
        block->containerseqno = 1 + b * kContainers / kBlocks;
        block->block = b + 1;
        block->productid = trv::bench::NumberedId('P', 100000 + b % 200);
        block->quantity = 4;
        block->length = 120.5;
        block->width = 80;
        block->height = 100;
        // Positions repeat in 11 steps of one block length, from 0 to 1205, and in three layers at
        // 0, 100 and 200.
        block->depthcoord = (b % 11) * 120.5;
        block->heightcoord = (b % 3) * 100;
        blocks.push_back(std::move(block));
    }
    TJsonList<TXMLDrop> drops;
    TJsonParser parser;
    size_t bytes = 0;
    for (auto _ : state) {
        const std::string text = parser.EncodeOptimizedLoad("JOB-1", "", 0, &load, stages, ctls, lines, lcs, blocks, drops);
        // The size of the output is known only after encoding, so it is kept from the last
        // iteration for the throughput and doc_MB figures.
        bytes = text.size();
        benchmark::DoNotOptimize(text.data());
    }
    ReportMemory(state, bytes);
}
BENCHMARK(BM_JsonEncodeOptimizedLoad)->Unit(benchmark::kMillisecond);

// The JSON job handler: a job of N lines parsed into a job state (master data of 5,000 products
// stored first, so the lines name stored products).
void BM_JsonHandlerParseVolatileData(benchmark::State& state) {
    // Both resets come before the getters below, so that the handler and the job states work on
    // what is fetched after the reset.
    ResetListHandlerForTesting();
    ResetStaticDataForTesting();
    auto logger = std::make_shared<TBufferedLogger>();
    auto store = GetStaticData();
    auto lh = GetListHandler();
    TJsonHandler handler(logger, lh, store, nullptr);
    // The count of 5,000 matches the remainder in JobDocument; a smaller one could leave lines
    // that name no stored product. The temporary document lives until the end of this statement,
    // which is as long as the call needs it.
    handler.ParseStaticData(*TJsonDocument::Parse(MasterDocument(5000)), false);
    const std::string text = JobDocument(static_cast<int>(state.range(0)));
    for (auto _ : state) {
        // A new job state for each iteration keeps one parse from adding to the lists of the one
        // before. Its construction and destruction are timed as well.
        TVolatileData vd(logger, lh, store);
        benchmark::DoNotOptimize(handler.ParseVolatileData(text, vd));
        // Emptying the logger in each iteration stops its messages from piling up and inflating
        // the peak memory.
        while (logger->Dequeue()) {
        }
    }
    ReportMemory(state, text.size());
}
BENCHMARK(BM_JsonHandlerParseVolatileData)->Arg(2000)->Unit(benchmark::kMillisecond);

// A master-data file of N products loaded into a fresh store.
void BM_JsonHandlerStaticFile(benchmark::State& state) {
    // The process id in the name keeps benchmarks running side by side from overwriting each
    // other's file.
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("trv_json_bench_" + std::to_string(::getpid()) + ".json")).string();
    const std::string text = MasterDocument(static_cast<int>(state.range(0)));
    // The temporary stream is closed at the end of this statement, so the file is complete before
    // the first read. Binary mode keeps its size equal to text.size().
    std::ofstream(path, std::ios::binary) << text;
    auto logger = std::make_shared<TBufferedLogger>();
    for (auto _ : state) {
        // Resetting the stores and building the handler are left out of the time; the handler must
        // be built after the resets to receive the fresh stores.
        state.PauseTiming();
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        TJsonHandler handler(logger, GetListHandler(), GetStaticData(), nullptr);
        state.ResumeTiming();
        handler.GetStaticJsonFromFile(path);
        while (logger->Dequeue()) {
        }
    }
    std::remove(path.c_str());
    ReportMemory(state, text.size());
}
BENCHMARK(BM_JsonHandlerStaticFile)->Arg(10000)->Unit(benchmark::kMillisecond);

// N product updates (each changing sizes and one pallet type) merged into a document of 10,000.
void BM_JsonMergeProducts(benchmark::State& state) {
    const std::string full = MasterDocument(10000);
    std::string update = "{\"vexlo\":{\"products\":{\"product\":[";
    // As 7 and 10,000 share no factor, up to 10,000 updates name different products, spread over
    // the document: u = 999 gives P106993, and u = 1500 wraps round to P100500.
    for (int u = 0; u < state.range(0); ++u)
        update += std::string(u > 0 ? "," : "") + "{\"productid\":\"P" + std::to_string(100000 + (u * 7) % 10000) +
                  "\",\"length\":33,\"palleteq_types\":[{\"palletmaterial\":\"75000039\",\"casesperlayer\":4}]}";
    update += "]}}}";
    TJsonNewParser reader;
    // Each iteration merges into the same unchanged document, so the work does not shrink after
    // the first. Only the size of the full document, not of the update, enters the throughput.
    for (auto _ : state) {
        std::string result, status;
        reader.MergeJson(update, full, result, status);
        benchmark::DoNotOptimize(result.size());
    }
    ReportMemory(state, full.size());
}
BENCHMARK(BM_JsonMergeProducts)->Arg(1000)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
