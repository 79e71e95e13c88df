// Cost of the package list that every container or zone search of every engine thread asks for:
// a 1360 x 245 x 270 truck with 10, 50 and 200 box types of 2 to 6 configurations each, about two
// truckloads of units in all (the load target of one truck rarely asks for more); one box type of
// 1 x 1 x 1 units ordered 10^3, 10^5 and 10^7 times, whose blocks can take the whole truck; what
// one engine thread does before its search starts, put boxes to first package list, for 1,000 box
// types; the first list of a new engine thread, made in a thread of its own, for 200 and 1,000 box
// types; and the cost-mode container choice among 30 types when units that go one per container
// need 100,000 containers.
//
// peakRSS is the process's peak so far: run one case alone (--benchmark_filter) to read its own.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "foundation/engine_geometry.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/min_cost_select.hpp"
#include "packing/model_pipeline.hpp"
#include "packing/package_generation.hpp"
#include "packing/space_data.hpp"
#include "truck_model.hpp"

// Every allocation of the process, so that the benchmarks can tell how many a call makes.
std::atomic<uint64_t> gAllocations{0};

// The replacements pair malloc with free; the compiler cannot see that new is ours.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
    gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace {

using namespace trv;

using bench::Lcg;
using bench::PutTruck;

struct Model {
    TXMLOptInfo options;
    TCData cdata{options};
    tGData gdata;
    tBData data{&options, &gdata};
    std::vector<int32_t> counts;
    tSpaceData space;

    explicit Model(int32_t boxTypes) {
        PutTruck(options, cdata);
        cdata.Prepare();
        space.SetFromContainer(cdata.containers.front(), false);

        // Orientation codes placing (L, W, H) as length, width, height.
        static const int32_t kOrder[6] = {1, 2, 5, 6, 3, 4};
        Lcg rnd(12345);
        for (int32_t i = 0; i < boxTypes; ++i) {
            auto box = std::make_unique<tBoxInfo>();
            const double l = rnd.Range(20, 120);
            const double w = rnd.Range(20, 100);
            const double h = rnd.Range(15, 110);
            box->SetDims(l, w, h);
            box->index = i;
            box->productType = ptBox;
            box->maxSupportedWeight = kUnlimitedValue;
            box->cost = rnd.Range(0, 3);
            box->weight = rnd.Range(1, 40);
            const int32_t count = rnd.Range(1, std::max(2, 1200 / boxTypes));
            box->quantity = box->remaining = count;
            box->unitVolume = l * w * h;
            const int32_t nconfigs = rnd.Range(2, 6);
            for (int32_t k = 0; k < nconfigs; ++k) {
                const TPlacedDims d = PlacedDims(kOrder[k], l, w, h);
                auto cfg = std::make_unique<tConfigInfo>(box.get(), d.length, d.width, d.height, false);
                cfg->orientation = static_cast<uint8_t>(kOrder[k]);
                cfg->maxStack = rnd.Range(2, 12);
                cfg->maxSupportedWeight = kUnlimitedValue;
                cfg->weight = cfg->stackWeight = box->weight;
                cfg->matching.Include(0);
                box->configs.push_back(std::move(cfg));
            }
            counts.push_back(count);
            data.counts.push_back(count);
            data.activeBoxes.push_back(box.get());
            data.boxes.push_back(std::move(box));
        }
    }
};

void BM_CreatePackages(benchmark::State& state) {
    Model m(static_cast<int32_t>(state.range(0)));
    int32_t pairBonus = 0;
    const TContainerInfo& truck = m.cdata.containers.front();
    CreatePackages(m.data, m.counts, truck, m.space, false, false, false, pairBonus);
    const uint64_t allocationsBefore = gAllocations.load();
    for (auto _ : state) {
        CreatePackages(m.data, m.counts, truck, m.space, false, false, false, pairBonus);
        benchmark::DoNotOptimize(m.data.packages.size());
    }
    state.counters["allocs/call"] =
        static_cast<double>(gAllocations.load() - allocationsBefore) / static_cast<double>(state.iterations());
    double slots = 0;
    for (const auto& p : m.data.packages) slots += p->slotCount;
    state.counters["packages"] = static_cast<double>(m.data.packages.size());
    state.counters["slots"] = slots;
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CreatePackages)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

// The first package list of a new engine thread: a fresh box data's first call, made in a thread
// of its own as the engine threads make it, so that the list's storage comes from a heap the
// thread has not grown before; then the list's release at the end of the thread's run.
void BM_CreatePackagesFirstCall(benchmark::State& state) {
    using Clock = std::chrono::steady_clock;
    const auto boxTypes = static_cast<int32_t>(state.range(0));
    double create = 0;
    double release = 0;
    std::size_t packages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto m = std::make_unique<Model>(boxTypes);
        state.ResumeTiming();
        std::thread thread([&] {
            int32_t pairBonus = 0;
            const auto t0 = Clock::now();
            CreatePackages(m->data, m->counts, m->cdata.containers.front(), m->space, false, false, false, pairBonus);
            const auto t1 = Clock::now();
            packages = m->data.packages.size();
            m.reset();
            const auto t2 = Clock::now();
            create += std::chrono::duration<double, std::milli>(t1 - t0).count();
            release += std::chrono::duration<double, std::milli>(t2 - t1).count();
        });
        thread.join();
    }
    state.counters["create_ms"] = benchmark::Counter(create, benchmark::Counter::kAvgIterations);
    state.counters["release_ms"] = benchmark::Counter(release, benchmark::Counter::kAvgIterations);
    state.counters["packages"] = static_cast<double>(packages);
}
BENCHMARK(BM_CreatePackagesFirstCall)->Arg(200)->Arg(1000)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

double PeakRssMb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return static_cast<double>(u.ru_maxrss) / 1024.0;
}

// One box type of 1 x 1 x 1 units: the truck holds 90 million of them, so the blocks grow with
// the count until the truck's share limits them.
void BM_CreatePackagesLargeCount(benchmark::State& state) {
    const auto count = static_cast<int32_t>(state.range(0));
    TXMLOptInfo options;
    TCData cdata(options);
    PutTruck(options, cdata);
    cdata.Prepare();
    tGData gdata;
    tBData data(&options, &gdata);
    auto box = std::make_unique<tBoxInfo>();
    box->SetDims(1, 1, 1);
    box->index = 0;
    box->productType = ptBox;
    box->maxSupportedWeight = kUnlimitedValue;
    box->weight = 0.001;
    box->quantity = box->remaining = count;
    box->unitVolume = 1;
    auto cfg = std::make_unique<tConfigInfo>(box.get(), 1, 1, 1, false);
    cfg->orientation = 1;
    cfg->maxStack = kUnlimitedCount;
    cfg->maxSupportedWeight = kUnlimitedValue;
    cfg->weight = cfg->stackWeight = box->weight;
    cfg->matching.Include(0);
    box->configs.push_back(std::move(cfg));
    data.activeBoxes.push_back(box.get());
    data.boxes.push_back(std::move(box));
    data.counts.push_back(count);
    const std::vector<int32_t> counts{count};
    tSpaceData space;
    const TContainerInfo& truck = cdata.containers.front();
    space.SetFromContainer(truck, false);

    int32_t pairBonus = 0;
    CreatePackages(data, counts, truck, space, false, false, false, pairBonus);
    const uint64_t allocationsBefore = gAllocations.load();
    for (auto _ : state) {
        CreatePackages(data, counts, truck, space, false, false, false, pairBonus);
        benchmark::DoNotOptimize(data.packages.size());
    }
    state.counters["allocs/call"] =
        static_cast<double>(gAllocations.load() - allocationsBefore) / static_cast<double>(state.iterations());
    double slots = 0;
    double kept = 0;
    for (const auto& p : data.packages) {
        slots += p->slotCount;
        kept += static_cast<double>(sizeof(tPackageInfo) + p->StoredSlots().size() * sizeof(tBoxinpack));
    }
    state.counters["packages"] = static_cast<double>(data.packages.size());
    state.counters["slots"] = slots;
    state.counters["listKB"] = kept / 1024.0;
    state.counters["peakRSS_MB"] = PeakRssMb();
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CreatePackagesLargeCount)->Arg(1000)->Arg(100000)->Arg(10000000)->Unit(benchmark::kMicrosecond);

// 30 container types with costs, 10 box types; the units limited to one per container ask for at
// least minCount containers, so every combination the search looks at is filled up to that count.
void BM_MinCostSelect(benchmark::State& state) {
    const auto minCount = static_cast<int32_t>(state.range(0));
    Model m(10);
    m.cdata.containers.clear();
    Lcg rnd(99);
    for (int32_t i = 0; i < 30; ++i) {
        TXMLContainer c;
        c.depth = rnd.Range(300, 1360);
        c.width = rnd.Range(200, 245);
        c.height = rnd.Range(200, 270);
        c.typeindex = 3;
        c.containertype = "Truck";
        c.numavailable = 3;
        c.maxweight = rnd.Range(5000, 24000);
        c.shippingcost = rnd.Range(200, 2000);
        c.pmatching.Include(0);
        m.cdata.containers.emplace_back(m.options);
        m.cdata.containers.back().PutContainer(i, c);
        m.cdata.containers.back().PutContainerSettings(i, TXMLSettings());
    }
    m.cdata.Prepare();
    TBigSet candidates(30);
    for (int32_t i = 0; i < 30; ++i) candidates.Add(i);
    for (auto& b : m.data.boxes) {
        b->containerSet = TBigSet(30);
        for (int32_t i = 0; i < 30; ++i) b->containerSet->Add(i);
    }
    int32_t answer = 0;
    for (auto _ : state) {
        tMinCostSelect sel(m.cdata, m.data, candidates);
        sel.minCount = minCount;
        bool last = false;
        bool found = false;
        answer = sel.SelectContainer(last, found);
        benchmark::DoNotOptimize(answer);
    }
    state.counters["answer"] = answer;
}
BENCHMARK(BM_MinCostSelect)->Arg(0)->Arg(100000)->Unit(benchmark::kMillisecond);

// One engine thread from the boxes put by the engine interface to its first package list: the
// thread's model preparation (container set, box preprocessing, container adaptation, automatic
// zones), the truck's load target, then the packages. Putting the lines is not timed.
void BM_PipelineThenPackages(benchmark::State& state) {
    const int32_t boxTypes = static_cast<int32_t>(state.range(0));
    std::size_t packages = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto options = std::make_unique<TXMLOptInfo>();
        auto cdata = std::make_unique<TCData>(*options);
        tGData gdata;
        auto data = std::make_unique<tBData>(options.get(), &gdata);
        PutTruck(*options, *cdata);
        Lcg rnd(777);
        for (int32_t i = 0; i < boxTypes; ++i) {
            TCLEBox b;
            b.productid = std::to_string(i);
            b.length = rnd.Range(20, 120);
            b.width = rnd.Range(20, 100);
            b.height = rnd.Range(15, 110);
            b.weight = rnd.Range(1, 40);
            b.stackcodeix = -1;
            b.stackindex = -1;
            b.cmatching.Include(0);
            // Upright only (two configurations), on the side as well (four), or any way (six).
            const int32_t ways = rnd.Range(0, 2);
            b.sideupok = ways >= 1;
            b.endupok = ways >= 2;
            b.ptl.productid = b.productid;
            b.ptl.quantity = rnd.Range(1, 6);
            b.ptl.batch = 1;
            data->PutBox(b, false);
        }
        state.ResumeTiming();

        PrepareThreadModel(*cdata, *data);
        const TContainerInfo& truck = cdata->containers.front();
        std::vector<int32_t> counts(data->boxes.size(), 0);
        bool limited = false;
        SetLoadTargets(*data, counts, truck, limited, 0);
        tSpaceData space;
        space.SetFromContainer(truck, false);
        int32_t pairBonus = 0;
        CreatePackages(*data, counts, truck, space, false, false, false, pairBonus);
        packages = data->packages.size();
        benchmark::DoNotOptimize(packages);

        state.PauseTiming();
        data.reset();
        cdata.reset();
        options.reset();
        state.ResumeTiming();
    }
    state.counters["packages"] = static_cast<double>(packages);
}
BENCHMARK(BM_PipelineThenPackages)->Arg(1000)->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
