// The warehouse-robot and voice-picking answers of a finished job: the order jobs of 100 totes
// holding 5,000 blocks (each call walks the blocks once), and the VoicePick message of 60 pallets
// in 2 trucks.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "formats/json_parser.hpp"
#include "formats/locus_state.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"

namespace {

using namespace trv;

// Owns the stores and the job state of one benchmark run. The constructor resets the stores before
// fetching them, so nothing from an earlier benchmark is left in the job state's input. An
// instance has to outlive the writers and loops that use it.
struct TEnv {
    TEnv() {
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        lh = GetListHandler();
        store = GetStaticData();
        vd = std::make_unique<TVolatileData>(GetBufferedLogger(), lh, store);
    }
    ~TEnv() {
        // The job state goes first because it was built on both stores. The env's own shared
        // pointers to them are released only after this body has run.
        vd.reset();
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
    }
    std::shared_ptr<IListHandler> lh;
    std::shared_ptr<IStaticData> store;
    std::unique_ptr<TVolatileData> vd;
};

// kBlocks has to be a multiple of kTotes: FillLocus divides the two as integers, and a remainder
// would give tote numbers above kTotes.
constexpr int32_t kTotes = 100;
constexpr int32_t kBlocks = 5000;
constexpr int32_t kTasks = 1000;

// Every fifth task gets the code C, 200 of the 1,000, and the others get T.
void FillLocus(TEnv& env) {
    std::vector<testing_locus::TTaskSpec> tasks;
    for (int32_t t = 0; t < kTasks; ++t)
        tasks.push_back({"ITEM" + std::to_string(t), "EA", t % 5 == 0 ? "C" : "T"});
    std::vector<testing_locus::TBlockSpec> blocks;
    // Each tote takes 50 blocks in a row: blocks 0 to 49 go to tote 1 and block 4999 to tote 100.
    // Multiplying by 7 scatters the tasks, so block 143 gets task 1001 % 1000 = 1. As 7 and 1,000
    // share no factor, each task gets exactly 5 blocks and no tote meets a task twice.
    for (int32_t b = 0; b < kBlocks; ++b)
        blocks.push_back({1 + b / (kBlocks / kTotes), (b * 7) % kTasks, 1.0 + b % 3});
    testing_locus::FillLocusState(*env.vd, *env.lh, tasks, blocks, kTotes);
}

// The answer of the first tote (with the label total over all blocks).
void BM_LocusFirstTote(benchmark::State& state) {
    TEnv env;
    FillLocus(env);
    TJsonParser writer(env.lh, env.store);
    for (auto _ : state) benchmark::DoNotOptimize(writer.EncodeOptimizedLoadLocus("", 1, *env.vd));
}
BENCHMARK(BM_LocusFirstTote)->Unit(benchmark::kMillisecond);

// The whole job's answer: one order job per tote.
void BM_LocusAllTotes(benchmark::State& state) {
    TEnv env;
    FillLocus(env);
    TJsonParser writer(env.lh, env.store);
    size_t bytes = 0;
    for (auto _ : state) {
        // Tote numbers start at 1, as in FillLocus. Adding up the sizes gives every answer a use,
        // so none can be optimized away.
        for (int32_t lc = 1; lc <= kTotes; ++lc) bytes += writer.EncodeOptimizedLoadLocus("", lc, *env.vd).size();
    }
    benchmark::DoNotOptimize(bytes);
}
BENCHMARK(BM_LocusAllTotes)->Unit(benchmark::kMillisecond);

// 60 pallets of 10 blocks (stage 1) standing in 2 trucks (stage 2), every customer and plant known.
void BM_VoicePick60Pallets(benchmark::State& state) {
    TEnv env;
    TVolatileData& vd = *env.vd;
    constexpr int32_t kPallets = 60;
    constexpr int32_t kPerPallet = 10;
    vd.Solution = std::make_unique<TXMLLoad>();
    vd.Solution->loadid = "ROUTE0001_301231";
    // Each product gets a plant record under the same id, and the lines below draw their products
    // from these 40, so every lookup by product id has a match.
    for (int32_t s = 0; s < 40; ++s) {
        auto p = std::make_unique<TXMLProduct>();
        p->productid = "SKU" + std::to_string(s);
        p->description = "Product " + std::to_string(s);
        p->type = s % 2 ? "Box" : "Case";
        env.lh->addProduct(std::move(p));
        auto plant = std::make_unique<TXMLBrennPlant>();
        plant->productid = "SKU" + std::to_string(s);
        plant->plants = "PL1";
        plant->warehouse = "WH0001X";
        env.lh->addBrennPlant(std::move(plant));
    }
    for (int32_t c = 0; c < 20; ++c) {
        auto customer = std::make_unique<TXMLBrennCustomer>();
        // The 20 numbers are the ones that puserstring1 of the lines cycles through, so both
        // places must change together.
        customer->customernumber = "CUST" + std::to_string(100000000 + c);
        customer->plant = "PL1";
        env.lh->addBrennCustomer(std::move(customer));
    }
    int32_t autoid = 0;
    for (int32_t p = 1; p <= kPallets; ++p) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->stage = 1;
        lc->seqno = p;
        lc->containerid = "75000038";
        lc->numunits = 40;
        vd.loadedContainersList.push_back(std::move(lc));
        for (int32_t k = 0; k < kPerPallet; ++k) {
            auto line = std::make_unique<TXMLPtL>();
            line->stage = 1;
            line->autoid = ++autoid;
            line->productid = "SKU" + std::to_string(autoid % 40);
            line->ponumber = "PO" + std::to_string(autoid % 25);
            line->puserstring1 = "CUST" + std::to_string(100000000 + autoid % 20);
            // The day runs from 10 to 29, so it has two digits without padding and exists in the
            // month.
            line->puserstring4 = "2030-12-" + std::to_string(10 + autoid % 20);
            line->batch = autoid % 9;
            auto b = std::make_unique<TXMLBlock>();
            b->stage = 1;
            b->containerseqno = p;
            b->autoid = autoid;
            // The block copies the product id while line still owns its object; after the move
            // below the pointer is null.
            b->productid = line->productid;
            b->quantity = 4;
            vd.productsToLoadList.push_back(std::move(line));
            vd.loadedPackagesList.push_back(std::move(b));
        }
    }
    for (int32_t t = 0; t < 2; ++t) {
        auto lc = std::make_unique<TXMLLoadedContainer>();
        lc->stage = 2;
        // Truck numbers follow on from the pallets, 61 and 62, so a seqno stays unique over both
        // stages.
        lc->seqno = kPallets + 1 + t;
        lc->containerid = "TRUCK-" + std::to_string(t);
        vd.loadedContainersList.push_back(std::move(lc));
    }
    for (int32_t p = 1; p <= kPallets; ++p) {
        auto b = std::make_unique<TXMLBlock>();
        b->stage = 2;
        // Integer division puts pallets 1 to 30 into truck 61 and pallets 31 to 60 into truck 62.
        // In this stage autoid carries the pallet's seqno instead of a line number.
        b->containerseqno = kPallets + 1 + (p - 1) / 30;
        b->autoid = p;
        b->productid = "PALLET";
        b->quantity = 1;
        // The division is done in integers before the multiplication, so pallets stand in pairs: 1
        // and 2 at depth 0, 3 and 4 at 120.
        b->depthcoord = (p - 1) / 2 * 120.0;
        vd.loadedPackagesList.push_back(std::move(b));
    }
    for (auto _ : state) benchmark::DoNotOptimize(TJsonParser::EncodeOptimizedLoadBrennVoicePick("", vd));
}
BENCHMARK(BM_VoicePick60Pallets)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
