// Master-data store: loading 100,000 products with 1,000,000 configurations, lookups of 4 hot
// and of 100,000 random products from one and from eight threads, the facade calls that walk a
// product's or container's entries, the same through a job's own facade (a job that gives nothing,
// one that gives the products it reads), a job's facade made and given a product, and the
// whole-word feature-code test.
//
// Every benchmark counts the allocations of its loop ("allocs" per operation): reads should
// make none.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <vector>

#include "model/job_master_data.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"

namespace {

// Kept per thread, so a benchmark thread counts its own allocations without an atomic and sees
// nothing of what the other threads allocate.
thread_local uint64_t tAllocations = 0;

}  // namespace

// Counts every allocation of the calling thread (the pair below replaces the global one, so
// malloc and free match).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
    // Counted before malloc is tried, and the standard array form of new forwards here, so arrays
    // add to the count too.
    ++tAllocations;
    // malloc(0) may return null, which would be taken for a failure here, so a request of 0 bytes
    // asks for 1.
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
// Freeing leaves the counter alone: it tells how many allocations were made, not how many blocks
// are live.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace trv;

constexpr int kProducts = 100000;
constexpr int kConfigsPerProduct = 10;
constexpr int kContainers = 8;
constexpr int kZonesPerContainer = 6;
constexpr int kStackCodes = 30;
// Also the modulus for picking containers in ContainerLoop, so it must not exceed kContainers; and
// kProducts / 2 + kHot must stay within kProducts, as the hot products are read from the middle of
// the id list.
constexpr int kHot = 4;

// Adding 1000000 keeps the ids equally long: PRD-1000000 for the first product, PRD-1099999 for
// the last.
std::string ProductId(int i) { return "PRD-" + std::to_string(1000000 + i); }
std::string ContainerId(int i) { return "CNT-" + std::to_string(100 + i); }

// Fills a store through the given facade under one Lock/Unlock pair. The values are computed from
// the loop counters, so each run loads the same records, and the benchmarks further down rely on
// the ranges used here.
void Load(IListHandler& lh) {
    lh.Lock();
    for (int i = 0; i < kProducts; ++i) {
        auto p = std::make_unique<TXMLProduct>();
        p->productid = ProductId(i);
        // 500 categories, so 200 products share each one.
        p->category = "CAT" + std::to_string(i % 500);
        p->useconfigs = true;
        p->weight = 12;
        p->stackheight = 2;
        p->attribute4 = "ooo2ppp3";
        // The product is moved away on the next line, but its configurations still need the id,
        // hence the copy.
        const std::string id = p->productid;
        lh.addProduct(std::move(p));
        for (int c = 1; c <= kConfigsPerProduct; ++c) {
            auto cfg = std::make_unique<TXMLConfig>();
            cfg->productid = id;
            cfg->configindex = c;
            // Units run 6, 12, ... 60. A quantity of 40 thus falls between configuration 6 (36
            // units) and configuration 7 (42 units).
            cfg->numunits = c * 6;
            cfg->length = 120;
            cfg->width = 80;
            cfg->height = 10.0 * c;
            cfg->weight = 50.0 * c;
            // The even indexes are palletized, so a product's smallest palletized configuration is
            // number 2, with 12 units.
            cfg->palletized = c % 2 == 0;
            // Just the tenth configuration is pass-through; a walk in index order meets it last.
            cfg->passthroughonly = c == kConfigsPerProduct;
            lh.addConfig(std::move(cfg));
        }
    }
    for (int i = 0; i < kContainers; ++i) {
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = ContainerId(i);
        lh.addContainer(std::move(c));
        // Stored out of order, as documents list them.
        for (int z = kZonesPerContainer; z >= 1; --z) {
            auto zone = std::make_unique<TXMLZone>();
            zone->containerid = ContainerId(i);
            zone->sequence = z;
            lh.addZone(std::move(zone));
        }
    }
    for (int i = 1; i <= kStackCodes; ++i) {
        auto sc = std::make_unique<TXMLStackCode>();
        // Sequences start at 1 and have no gaps; BM_FacadeExtractStackCodeBySeq asks for exactly 1
        // to kStackCodes.
        sc->seq = i;
        sc->code = "SC" + std::to_string(i);
        lh.addStackCode(std::move(sc));
    }
    lh.Unlock();
}

// One loaded store shared by the lookup benchmarks.
struct TLoaded {
    // The resets come before the two getters, so the members hold what the getters return
    // afterwards. As shared pointers they keep those objects alive even when a later benchmark
    // resets the static data again.
    TLoaded() {
        ResetListHandlerForTesting();
        ResetStaticDataForTesting();
        store = GetStaticData();
        lh = GetListHandler();
        Load(*lh);
        // Ids are built once up front: making the strings inside a timed loop would add their cost
        // and their allocations to the lookup's figures.
        for (int i = 0; i < kProducts; ++i) ids.push_back(ProductId(i));
        for (int i = 0; i < kContainers; ++i) containers.push_back(ContainerId(i));
    }
    std::shared_ptr<IStaticData> store;
    std::shared_ptr<IListHandler> lh;
    std::vector<std::string> ids;
    std::vector<std::string> containers;
};

// Built on the first call, with other threads waiting until the load is done, as the language
// guarantees for a local static. Callers fetch it before their loop, so loading is not timed, and
// a run filtered to benchmarks that don't call this never pays for it.
TLoaded& Loaded() {
    static TLoaded loaded;
    return loaded;
}

// A linear congruential step that relies on unsigned wrap at 32 bits. The low bits of such a
// generator repeat quickly, so the lowest 8 are dropped before the modulo. From state 0 the new
// state is 1013904223, shifted 3960563, giving index 60563. The caller owns the state, so threads
// share nothing.
uint32_t NextIndex(uint32_t& state) {
    state = state * 1664525u + 1013904223u;
    return (state >> 8) % kProducts;
}

// Allocations per operation of the benchmark's loop, as a counter.
struct TAllocCount {
    // Taken when the object is made, so declare it after the setup and right before the loop, and
    // call Report on the same thread: the counter it is compared with is the thread's own.
    uint64_t start = tAllocations;
    void Report(benchmark::State& state) const {
        // A loop that never ran has 0 iterations; dividing by 1 instead avoids a division by zero.
        const double ops = state.iterations() > 0 ? double(state.iterations()) : 1.0;
        // Threads' counters are added up and divided by the thread count: eight threads with 2
        // allocations per operation each show 2, not 16.
        state.counters["allocs"] = benchmark::Counter(double(tAllocations - start) / ops,
                                                      benchmark::Counter::kAvgThreads);
    }
};

// Clears the store that GetStaticData() returns, the same source Loaded() draws on. Benchmarks run
// in the order they are registered, so moving this one below those that read Loaded() could empty
// the records they look up.
void BM_LoadProductsAndConfigs(benchmark::State& state) {
    for (auto _ : state) {
        auto store = GetStaticData();
        auto lh = CreateListHandler(store);
        store->Clear(false);
        Load(*lh);
        // Clearing the full store is kept off the clock, so that the figure is about loading.
        state.PauseTiming();
        store->Clear(false);
        state.ResumeTiming();
    }
    // 100,000 * 11 = 1,100,000 records; the few containers, zones and stack codes are not in this
    // number.
    state.counters["records"] = kProducts * (1 + kConfigsPerProduct);
}
// A fixed count, as the library would otherwise choose the number of these long iterations itself.
BENCHMARK(BM_LoadProductsAndConfigs)->Iterations(2)->Unit(benchmark::kMillisecond);

// ---- product lookups: 100,000 random products (cache misses) and 4 hot ones (contention) ----

void BM_ProductLookup(benchmark::State& state) {
    auto& loaded = Loaded();
    // A different seed per thread (12345, 20264, ...) keeps the threads from reading the same
    // products in step.
    uint32_t seed = 12345u + static_cast<uint32_t>(state.thread_index()) * 7919u;
    TRecordRef<TXMLProduct> p;
    const TAllocCount allocs;
    for (auto _ : state) {
        const bool found = loaded.lh->extractPackage(loaded.ids[NextIndex(seed)], p);
        benchmark::DoNotOptimize(found);
    }
    allocs.Report(state);
    state.SetItemsProcessed(state.iterations());
}
// Wall-clock time, so that time a thread spends waiting on a lock counts as well; CPU time would
// hide it.
BENCHMARK(BM_ProductLookup)->Threads(1)->Threads(8)->UseRealTime();

// Every thread reads the same 4 products.
template <class Read>
void HotLoop(benchmark::State& state, Read&& read) {
    auto& loaded = Loaded();
    // The hot products are PRD-1050000 to PRD-1050003.
    const std::string* hot = &loaded.ids[kProducts / 2];
    // Threads start on different products of the four and then go round. Wrapping at 32 bits does
    // not disturb the round, since 4 divides 2^32.
    uint32_t i = static_cast<uint32_t>(state.thread_index());
    const TAllocCount allocs;
    for (auto _ : state) benchmark::DoNotOptimize(read(loaded, hot[i++ % kHot]));
    allocs.Report(state);
    state.SetItemsProcessed(state.iterations());
}

void BM_HotExtractPackage(benchmark::State& state) {
    // The library calls this function once in each thread, so the reference captured by the lambda
    // is never shared between threads.
    TRecordRef<TXMLProduct> p;
    HotLoop(state, [&](TLoaded& l, const std::string& id) { return l.lh->extractPackage(id, p); });
}
BENCHMARK(BM_HotExtractPackage)->Threads(1)->Threads(8)->UseRealTime();

void BM_HotPackageExists(benchmark::State& state) {
    HotLoop(state, [](TLoaded& l, const std::string& id) { return l.lh->PackageExists(id); });
}
BENCHMARK(BM_HotPackageExists)->Threads(1)->Threads(8)->UseRealTime();

void BM_HotProductListFind(benchmark::State& state) {
    // Goes to the store's product list without the facade, as a figure to set beside
    // BM_HotPackageExists.
    HotLoop(state, [](TLoaded& l, const std::string& id) { return l.store->ProductList().Find(id) != nullptr; });
}
BENCHMARK(BM_HotProductListFind)->Threads(1)->Threads(8)->UseRealTime();

void BM_ConfigLookup(benchmark::State& state) {
    auto& loaded = Loaded();
    uint32_t seed = 777u + static_cast<uint32_t>(state.thread_index()) * 104729u;
    const TAllocCount allocs;
    for (auto _ : state) {
        const uint32_t i = NextIndex(seed);
        // The configuration follows from the product's index: product 54321 is always asked for
        // number 2. The result stays within 1 to 10, the indexes Load stores.
        auto c = loaded.lh->FindConfig(loaded.ids[i], static_cast<int32_t>(1 + i % kConfigsPerProduct));
        benchmark::DoNotOptimize(c);
    }
    allocs.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_ConfigLookup)->Threads(1)->Threads(8)->UseRealTime();

// The largest configuration for a quantity walks all ten of a product's configurations.
void BM_LargestConfigForQuantity(benchmark::State& state) {
    auto& loaded = Loaded();
    uint32_t seed = 99u + static_cast<uint32_t>(state.thread_index()) * 31u;
    TRecordRef<TXMLConfig> c;
    const TAllocCount allocs;
    for (auto _ : state) {
        const bool found = loaded.lh->GetLargestConfigForQuantity(loaded.ids[NextIndex(seed)], 40, false, c);
        benchmark::DoNotOptimize(found);
    }
    allocs.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_LargestConfigForQuantity)->Threads(1)->Threads(8)->UseRealTime();

// ---- facade calls that walk a product's configurations or a container's zones, on hot keys ----

void BM_FacadeExtractConfigByQuantity(benchmark::State& state) {
    TRecordRef<TXMLConfig> c;
    HotLoop(state, [&](TLoaded& l, const std::string& id) { return l.lh->extractConfig(id, 40, false, c); });
}
BENCHMARK(BM_FacadeExtractConfigByQuantity)->Threads(1)->Threads(8)->UseRealTime();

void BM_FacadeSmallestConfigs(benchmark::State& state) {
    TRecordRef<TXMLConfig> a, b;
    HotLoop(state, [&](TLoaded& l, const std::string& id) {
        // One operation is two lookups; the second runs only when the first succeeds.
        return l.lh->extractSmallestConfig(id, a) && l.lh->extractSmallestPalletizedConfig(id, b);
    });
}
BENCHMARK(BM_FacadeSmallestConfigs)->Threads(1)->Threads(8)->UseRealTime();

void BM_FacadeProductHasPassThroughConfig(benchmark::State& state) {
    HotLoop(state, [](TLoaded& l, const std::string& id) { return l.lh->ProductHasPassThroughConfig(id); });
}
BENCHMARK(BM_FacadeProductHasPassThroughConfig)->Threads(1)->Threads(8)->UseRealTime();

void BM_FacadeTotalProductVolume(benchmark::State& state) {
    HotLoop(state, [](TLoaded& l, const std::string& id) {
        double volume = 0, weight = 0;
        // 131 is no multiple of 6, so whole configurations cannot add up to it: 60 + 60 + 6 makes
        // 126 and leaves 5 units.
        l.lh->TotalProductVolume(id, 131, volume, weight);
        // Both outputs go into the returned value, so the compiler cannot drop the work behind
        // either of them.
        return volume + weight;
    });
}
BENCHMARK(BM_FacadeTotalProductVolume)->Threads(1)->Threads(8)->UseRealTime();

void BM_FacadeTotalContainersNeeded(benchmark::State& state) {
    HotLoop(state, [](TLoaded& l, const std::string& id) { return l.lh->TotalContainersNeeded(id, 131); });
}
BENCHMARK(BM_FacadeTotalContainersNeeded)->Threads(1)->Threads(8)->UseRealTime();

// Zone walks on the containers (every thread on the same few).
template <class Read>
void ContainerLoop(benchmark::State& state, Read&& read) {
    auto& loaded = Loaded();
    uint32_t i = static_cast<uint32_t>(state.thread_index());
    const TAllocCount allocs;
    for (auto _ : state) {
        ++i;
        benchmark::DoNotOptimize(read(loaded, loaded.containers[i % kHot], i));
    }
    allocs.Report(state);
    state.SetItemsProcessed(state.iterations());
}

void BM_FacadeGetLoadSpace(benchmark::State& state) {
    TRecordRef<TXMLZone> z;
    ContainerLoop(state, [&](TLoaded& l, const std::string& id, uint32_t i) {
        // Passes 0 to 5, whereas BM_FacadeExtractZone passes 1 to 6, the sequence numbers Load
        // stores.
        return l.lh->GetLoadSpace(id, static_cast<int32_t>(i % kZonesPerContainer), z);
    });
}
BENCHMARK(BM_FacadeGetLoadSpace)->Threads(1)->Threads(8)->UseRealTime();

void BM_FacadeGetFirstLoadSpace(benchmark::State& state) {
    TRecordRef<TXMLZone> z;
    ContainerLoop(state, [&](TLoaded& l, const std::string& id, uint32_t) { return l.lh->GetFirstLoadSpace(id, z); });
}
BENCHMARK(BM_FacadeGetFirstLoadSpace)->Threads(1)->Threads(8)->UseRealTime();

void BM_FacadeExtractZone(benchmark::State& state) {
    TRecordRef<TXMLZone> z;
    ContainerLoop(state, [&](TLoaded& l, const std::string& id, uint32_t i) {
        return l.lh->ExtractZone(id, static_cast<int32_t>(1 + i % kZonesPerContainer), z);
    });
}
BENCHMARK(BM_FacadeExtractZone)->Threads(1)->Threads(8)->UseRealTime();

void BM_FacadeCountStackCodes(benchmark::State& state) {
    // The container id plays no part here; the loop is borrowed for its counting and reporting.
    ContainerLoop(state, [](TLoaded& l, const std::string&, uint32_t) { return l.lh->CountStackCodes(); });
}
BENCHMARK(BM_FacadeCountStackCodes)->Threads(1)->Threads(8)->UseRealTime();

void BM_FacadeExtractStackCodeBySeq(benchmark::State& state) {
    TRecordRef<TXMLStackCode> sc;
    ContainerLoop(state, [&](TLoaded& l, const std::string&, uint32_t i) {
        return l.lh->ExtractStackCodeBySeq(static_cast<int32_t>(1 + i % kStackCodes), sc);
    });
}
BENCHMARK(BM_FacadeExtractStackCodeBySeq)->Threads(1)->Threads(8)->UseRealTime();

// ---- a job's own facade: each thread a job of its own ----

// The 4 hot products through a job's facade; with own, the job gives them itself (its records
// over the stored ones, their configurations taken over).
template <class Read>
void JobHotLoop(benchmark::State& state, bool own, Read&& read) {
    auto& loaded = Loaded();
    const std::shared_ptr<IListHandler> job = CreateJobListHandler(loaded.lh, loaded.store);
    const std::string* hot = &loaded.ids[kProducts / 2];
    if (own)
        for (int k = 0; k < kHot; ++k) {
            auto p = std::make_unique<TXMLProduct>();
            p->productid = hot[k];
            // Set as in Load, like the weight below; the remaining fields keep their defaults.
            p->useconfigs = true;
            p->weight = 12;
            job->addProduct(std::move(p));
        }
    uint32_t i = static_cast<uint32_t>(state.thread_index());
    const TAllocCount allocs;
    for (auto _ : state) benchmark::DoNotOptimize(read(*job, hot[i++ % kHot]));
    allocs.Report(state);
    state.SetItemsProcessed(state.iterations());
}

void BM_JobHotExtractPackage(benchmark::State& state, bool own) {
    TRecordRef<TXMLProduct> p;
    JobHotLoop(state, own, [&](IListHandler& job, const std::string& id) { return job.extractPackage(id, p); });
}
// The second argument becomes part of the reported name, so the two cases show up as /stored and
// /own.
BENCHMARK_CAPTURE(BM_JobHotExtractPackage, stored, false)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_JobHotExtractPackage, own, true)->Threads(1)->Threads(8)->UseRealTime();

void BM_JobLargestConfigForQuantity(benchmark::State& state, bool own) {
    TRecordRef<TXMLConfig> c;
    JobHotLoop(state, own, [&](IListHandler& job, const std::string& id) {
        // 37 lies in the same gap between 36 and 42 units as the 40 used on the shared facade
        // above.
        return job.GetLargestConfigForQuantity(id, 37, false, c);
    });
}
BENCHMARK_CAPTURE(BM_JobLargestConfigForQuantity, stored, false)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK_CAPTURE(BM_JobLargestConfigForQuantity, own, true)->Threads(1)->Threads(8)->UseRealTime();

// What a job's own master data costs to set up and drop: its facade, one product of its own over a
// stored one (whose 10 configurations it takes over), a container with two zones and a stack code.
void BM_JobFacadeMadeAndDropped(benchmark::State& state) {
    auto& loaded = Loaded();
    uint32_t seed = 4242u + static_cast<uint32_t>(state.thread_index()) * 31u;
    const TAllocCount allocs;
    for (auto _ : state) {
        // Declared inside the loop, so dropping the facade at the end of each iteration is timed
        // too.
        const std::shared_ptr<IListHandler> job = CreateJobListHandler(loaded.lh, loaded.store);
        auto p = std::make_unique<TXMLProduct>();
        // The id comes from the loaded list, so the job's product always has a stored counterpart.
        p->productid = loaded.ids[NextIndex(seed)];
        job->addProduct(std::move(p));
        auto c = std::make_unique<TXMLContainer>();
        // No loaded container has this id, since those start with CNT-; the zones below must
        // repeat it to belong to this container.
        c->containerid = "JOB-C";
        job->addContainer(std::move(c));
        for (int z = 1; z <= 2; ++z) {
            auto zone = std::make_unique<TXMLZone>();
            zone->containerid = "JOB-C";
            zone->sequence = z;
            job->addZone(std::move(zone));
        }
        auto sc = std::make_unique<TXMLStackCode>();
        sc->seq = 1;
        sc->code = "JOB";
        job->addStackCode(std::move(sc));
        // Ends with one read through the new facade, nearly always of a product the job did not
        // add itself.
        benchmark::DoNotOptimize(job->CountConfigs(loaded.ids[0]));
    }
    allocs.Report(state);
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_JobFacadeMadeAndDropped)->Threads(1)->Threads(8)->UseRealTime();

// ---- feature codes ----

const char* const kThirtyCodes =
    "SQLServer,BRENN,BrennMasterId,HZV,USE_MASTERID,MPE,Locus,VoicePick,D&Q,NoGraphics,"
    "CSVExport,PickZones,Morquell,TressunCars,RobotLoad,MCSGripper,SplitStages,KeepSequence,"
    "NoRebalance,FixedPallets,LayerPicking,AxleLoads,ZoneLoading,CustomOutput,JsonReply,"
    "SaveResults,WebStatus,TopLoad,DoorwayPallets,ManualLoads";

// Resets the global static data and sets its own code list before the loop. It is registered
// without Threads() and should stay so, because several threads would reset and refill the same
// global state at once.
void BM_IsFeatureCode(benchmark::State& state, const char* code) {
    ResetStaticDataForTesting();
    auto store = GetStaticData();
    store->SetFeatureCode(kThirtyCodes);
    const TAllocCount allocs;
    for (auto _ : state) benchmark::DoNotOptimize(store->IsFeatureCode(code));
    allocs.Report(state);
}
// Differs from the listed SQLServer in case.
BENCHMARK_CAPTURE(BM_IsFeatureCode, first_code, "sqlserver");
// The last of the thirty codes, with 29 others ahead of it.
BENCHMARK_CAPTURE(BM_IsFeatureCode, last_code, "ManualLoads");
BENCHMARK_CAPTURE(BM_IsFeatureCode, prefix_only, "Brenn");  // BRENN is there, found after one try
BENCHMARK_CAPTURE(BM_IsFeatureCode, absent, "Rendix");
// Begins SQLServer, SplitStages and SaveResults but is no code by itself, so a whole-word test has
// several partial matches to turn down.
BENCHMARK_CAPTURE(BM_IsFeatureCode, absent_prefix_of_many, "S");
// A code with a character in it that is neither letter, digit nor underscore.
BENCHMARK_CAPTURE(BM_IsFeatureCode, ampersand_code, "D&Q");

void BM_IsFeatureCodeOverride(benchmark::State& state) {
    ResetStaticDataForTesting();
    auto store = GetStaticData();
    store->SetFeatureCode(kThirtyCodes);
    const TAllocCount allocs;
    // STAGEONLY is not among the thirty codes; it occurs only in the list passed as second
    // argument, in second place and in another case.
    for (auto _ : state) benchmark::DoNotOptimize(store->IsFeatureCode("STAGEONLY", "Mixed,StageOnly"));
    allocs.Report(state);
}
BENCHMARK(BM_IsFeatureCodeOverride);

}  // namespace

// Supplies main, which takes the library's own options, such as --benchmark_filter to run a
// selection.
BENCHMARK_MAIN();
