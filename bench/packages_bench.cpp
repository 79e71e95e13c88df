// Cost of the package list that every container or zone search of every engine thread asks for:
// a 1360 x 245 x 270 truck with 10, 50 and 200 box types of 2 to 6 configurations each, about two
// truckloads of units in all (the load target of one truck rarely asks for more); and what one
// engine thread does before its search starts, put boxes to first package list, for 1,000 box types.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "foundation/engine_geometry.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/model_pipeline.hpp"
#include "packing/package_generation.hpp"
#include "packing/space_data.hpp"
#include "truck_model.hpp"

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
    for (auto _ : state) {
        CreatePackages(m.data, m.counts, truck, m.space, false, false, false, pairBonus);
        benchmark::DoNotOptimize(m.data.packages.size());
    }
    double slots = 0;
    for (const auto& p : m.data.packages) slots += p->slotCount;
    state.counters["packages"] = static_cast<double>(m.data.packages.size());
    state.counters["slots"] = slots;
    state.counters["calls/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_CreatePackages)->Arg(10)->Arg(50)->Arg(200)->Unit(benchmark::kMicrosecond);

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
