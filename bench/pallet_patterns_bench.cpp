// Cost of the truck pallet patterns: the pattern search of one trailer with its final moves, and
// the whole driver on a job of three container lines of two trailers each.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>

#include "blocks/pallet_pattern_model.hpp"
#include "blocks/pattern_if.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;

// 1.2 x 0.8 pallets of 250 to 450 and 0.9 to 1.3 high, two batches, some carrying little.
void FillPallets(TPalletOpt& opt, int n) {
    // The fixed seed gives the same pallets for the same n, so every iteration and every run
    // searches the same input.
    bench::Lcg r(4711);
    for (int i = 0; i < n; ++i) {
        const double weight = r.Range(250, 450);
        const double height = 0.9 + 0.1 * r.Range(0, 4);
        // About one draw in ten gives 200, which is below the lightest weight drawn here (250);
        // the other pallets get 1000.
        const double msw = r.Range(0, 9) == 0 ? 200 : 1000;
        auto p = std::make_unique<tPalletData>(1.2, 0.8, height, 0, 0, 0, weight, msw);
        // Every fifth pallet, starting with the first, goes to batch 2: for n = 33 these are i =
        // 0, 5, ... 30, so 7 pallets against 26 in batch 1.
        p->batch = 1 + (i % 5 == 0 ? 1 : 0);
        opt.blockList.push_back(std::move(p));
    }
}

// The search leaves its results in the model it works on, so each iteration builds and fills a new
// one while the timer is paused. The two counters are overwritten each time and report the last
// iteration.
void BM_PalletsDalmorQuisten(benchmark::State& state) {
    const int n = static_cast<int>(state.range(0));
    int32_t passes = 0;
    int32_t placed = 0;
    for (auto _ : state) {
        state.PauseTiming();
        TPalletOpt opt(13.6, 2.45, 2.7, 24000, 7000, 0, 1200, 2.7);
        FillPallets(opt, n);
        state.ResumeTiming();
        opt.PalletsDalmorQuisten();
        benchmark::DoNotOptimize(opt.bestloadedweight);
        state.PauseTiming();
        passes = opt.mainloopcnt;
        placed = 0;
        for (int32_t i = 0; i < opt.PalletCount(); ++i) placed += opt.Pallet(i).placed ? 1 : 0;
        state.ResumeTiming();
    }
    state.counters["passes"] = passes;
    state.counters["placed"] = placed;
}
// One pallet covers 0.96 of the 13.6 x 2.45 = 33.32 floor. 33 pallets need 31.68, which is still
// within one layer's area; 40 need 38.4, so from there on they can only all be placed by stacking.
BENCHMARK(BM_PalletsDalmorQuisten)->Arg(33)->Arg(40)->Arg(52)->Arg(66)->Unit(benchmark::kMicrosecond);

// A job of three container lines, two trailers each, and three product lines that fill them.
struct TPatternJobBench {
    // Logger, store and list handler are made once and serve all iterations; only vd is rebuilt,
    // by Reset.
    std::shared_ptr<TBufferedLogger> logger = std::make_shared<TBufferedLogger>();
    std::shared_ptr<IStaticData> store;
    std::shared_ptr<IListHandler> lh;
    std::unique_ptr<TVolatileData> vd;

    TPatternJobBench() {
        // The benchmark library may call a benchmark function several times in one process, so
        // this constructor can run again; the reset has to come before the store is fetched.
        ResetStaticDataForTesting();
        store = GetStaticData();
        store->SetFeatureCode("D&Q");
        lh = CreateListHandler(store);
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = "TRAILER";
        c->depth = 13.6;
        c->width = 2.45;
        c->height = 2.7;
        c->maxweight = 24000;
        c->tareweight = 7000;
        lh->addContainer(std::move(c));
        for (double at : {1.5, 11.0}) {
            auto a = std::make_unique<TXMLAxle>();
            a->containerid = "TRAILER";
            a->depthcrd = at;
            a->maxweight = 20000;
            lh->addAxle(std::move(a));
        }
        // Heights 1.0, 1.1 and 1.2 with weights 300, 350 and 400. The ids PAL0 to PAL2 must match
        // those of the product lines in Reset.
        for (int k = 0; k < 3; ++k) {
            auto p = std::make_unique<TXMLProduct>();
            p->productid = "PAL" + std::to_string(k);
            p->length = 1.2;
            p->width = 0.8;
            p->height = 1.0 + 0.1 * k;
            p->weight = 300 + 50 * k;
            p->maxsupportedweight = 1000;
            lh->addProduct(std::move(p));
        }
    }

    // Call before every PlacePallets: vd is null after construction, and a used one still holds
    // the loaded lists of the run before. The container and product lines refer to the master data
    // by id.
    void Reset() {
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        vd->Solution = std::make_unique<TXMLLoad>();
        vd->Solution->loadid = "BENCH";
        vd->StageList.push_back(std::make_unique<TXMLStage>());
        for (int k = 0; k < 3; ++k) {
            auto c = std::make_unique<TXMLCtL>();
            c->containerid = "TRAILER";
            c->containernum = 2;
            c->sequence = k;
            vd->containersToLoadList.push_back(std::move(c));
            auto l = std::make_unique<TXMLPtL>();
            l->autoid = k + 1;
            l->productid = "PAL" + std::to_string(k);
            // Three lines of 120 are 360 pallets, or 60 for each of the six trailers. They weigh
            // 120 x (300 + 350 + 400) = 126,000, within the 6 x 24,000 = 144,000 the trailers may
            // carry.
            l->quantity = 120;
            l->batch = 1;
            vd->productsToLoadList.push_back(std::move(l));
        }
    }
};

void BM_PlacePallets(benchmark::State& state) {
    TPatternJobBench job;
    size_t trailers = 0;
    size_t blocks = 0;
    for (auto _ : state) {
        state.PauseTiming();
        job.Reset();
        state.ResumeTiming();
        // The driver object is a temporary, so its construction and destruction are timed too. Its
        // results stay in job.vd, from which the counts are read.
        TPatternIF(*job.vd).PlacePallets();
        state.PauseTiming();
        trailers = job.vd->loadedContainersList.size();
        blocks = job.vd->loadedPackagesList.size();
        // The logger outlives the iteration, so its messages are drained here, untimed, and do not
        // pile up from one run to the next.
        while (job.logger->Dequeue()) {
        }
        state.ResumeTiming();
    }
    state.counters["trailers"] = static_cast<double>(trailers);
    state.counters["pallets"] = static_cast<double>(blocks);
}
BENCHMARK(BM_PlacePallets)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
