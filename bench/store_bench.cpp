// Master-data store: loading 100,000 products with 1,000,000 configurations, product and
// configuration lookups from several threads, and the whole-word feature-code test.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "model/list_handler.hpp"
#include "model/static_data.hpp"

namespace {

using namespace trv;

constexpr int kProducts = 100000;
constexpr int kConfigsPerProduct = 10;

std::string ProductId(int i) { return "PRD-" + std::to_string(1000000 + i); }

void Load(IListHandler& lh) {
    lh.Lock();
    for (int i = 0; i < kProducts; ++i) {
        auto p = std::make_unique<TXMLProduct>();
        p->productid = ProductId(i);
        p->category = "CAT" + std::to_string(i % 500);
        p->useconfigs = true;
        const std::string id = p->productid;
        lh.addProduct(std::move(p));
        for (int c = 1; c <= kConfigsPerProduct; ++c) {
            auto cfg = std::make_unique<TXMLConfig>();
            cfg->productid = id;
            cfg->configindex = c;
            cfg->numunits = c * 6;
            cfg->length = 120;
            cfg->width = 80;
            cfg->height = 10.0 * c;
            lh.addConfig(std::move(cfg));
        }
    }
    lh.Unlock();
}

// One loaded store shared by the lookup benchmarks.
struct TLoaded {
    TLoaded() {
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        lh = GetListHandler();
        Load(*lh);
        for (int i = 0; i < kProducts; ++i) ids.push_back(ProductId(i));
    }
    std::shared_ptr<IListHandler> lh;
    std::vector<std::string> ids;
};

TLoaded& Loaded() {
    static TLoaded loaded;
    return loaded;
}

uint32_t NextIndex(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % kProducts;
}

void BM_LoadProductsAndConfigs(benchmark::State& state) {
    for (auto _ : state) {
        auto store = GetStaticData();
        auto lh = CreateListHandler(store);
        store->Clear(false);
        Load(*lh);
        state.PauseTiming();
        store->Clear(false);
        state.ResumeTiming();
    }
    state.counters["records"] = kProducts * (1 + kConfigsPerProduct);
}
BENCHMARK(BM_LoadProductsAndConfigs)->Iterations(2)->Unit(benchmark::kMillisecond);

void BM_ProductLookup(benchmark::State& state) {
    auto& loaded = Loaded();
    uint32_t seed = 12345u + static_cast<uint32_t>(state.thread_index()) * 7919u;
    TRecordRef<TXMLProduct> p;
    for (auto _ : state) {
        const bool found = loaded.lh->extractPackage(loaded.ids[NextIndex(seed)], p);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ProductLookup)->Threads(1)->Threads(8)->UseRealTime();

void BM_ConfigLookup(benchmark::State& state) {
    auto& loaded = Loaded();
    uint32_t seed = 777u + static_cast<uint32_t>(state.thread_index()) * 104729u;
    for (auto _ : state) {
        const uint32_t i = NextIndex(seed);
        auto c = loaded.lh->FindConfig(loaded.ids[i], static_cast<int32_t>(1 + i % kConfigsPerProduct));
        benchmark::DoNotOptimize(c);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConfigLookup)->Threads(1)->Threads(8)->UseRealTime();

// The largest configuration for a quantity walks all ten of a product's configurations.
void BM_LargestConfigForQuantity(benchmark::State& state) {
    auto& loaded = Loaded();
    uint32_t seed = 99u + static_cast<uint32_t>(state.thread_index()) * 31u;
    TRecordRef<TXMLConfig> c;
    for (auto _ : state) {
        const bool found = loaded.lh->GetLargestConfigForQuantity(loaded.ids[NextIndex(seed)], 40, false, c);
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LargestConfigForQuantity)->Threads(1)->Threads(8)->UseRealTime();

const char* const kThirtyCodes =
    "SQLServer,BRENN,BrennMasterId,HZV,USE_MASTERID,MPE,Locus,VoicePick,D&Q,NoGraphics,"
    "CSVExport,PickZones,Morquell,TressunCars,RobotLoad,MCSGripper,SplitStages,KeepSequence,"
    "NoRebalance,FixedPallets,LayerPicking,AxleLoads,ZoneLoading,CustomOutput,JsonReply,"
    "SaveResults,WebStatus,TopLoad,DoorwayPallets,ManualLoads";

void BM_IsFeatureCode(benchmark::State& state, const char* code) {
    ResetStaticDataForTesting();
    auto store = GetStaticData();
    store->SetFeatureCode(kThirtyCodes);
    for (auto _ : state) benchmark::DoNotOptimize(store->IsFeatureCode(code));
}
BENCHMARK_CAPTURE(BM_IsFeatureCode, first_code, "sqlserver");
BENCHMARK_CAPTURE(BM_IsFeatureCode, last_code, "ManualLoads");
BENCHMARK_CAPTURE(BM_IsFeatureCode, prefix_only, "Brenn");  // BRENN is there, found after one try
BENCHMARK_CAPTURE(BM_IsFeatureCode, absent, "Rendix");
BENCHMARK_CAPTURE(BM_IsFeatureCode, absent_prefix_of_many, "S");

void BM_IsFeatureCodeOverride(benchmark::State& state) {
    ResetStaticDataForTesting();
    auto store = GetStaticData();
    store->SetFeatureCode(kThirtyCodes);
    for (auto _ : state) benchmark::DoNotOptimize(store->IsFeatureCode("STAGEONLY", "Mixed,StageOnly"));
}
BENCHMARK(BM_IsFeatureCodeOverride);

}  // namespace

BENCHMARK_MAIN();
