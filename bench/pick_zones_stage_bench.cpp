// A stage whose cartons come from warehouse pick zones, planned by one optimizer thread with the
// real per-container search: under container-selection rule 10 (zones matched to containers, one
// run per matching) and, for comparison, the same stage under rule 3 (minimum cost). Two truck
// types (7.2 m and 4.8 m, 245 wide, 250 high), 6 zones of two or three carton types each and 3
// carton types taken from two zones, about 600 cartons (some 50 m3). Every container search ends
// after 50 ms or 50 iterations without improvement. Reported per stage: wall time, containers,
// volume utilisation of the containers used, units loaded and the matchings run.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cle/final_load.hpp"
#include "cle/job_builder.hpp"
#include "cle/opt.hpp"
#include "cle/pick_zones.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

struct tLine {
    std::string id;
    int32_t l, w, h, quantity;
    std::vector<int> zones;
};

std::vector<tLine> Generate() {
    bench::Lcg r(4242u);
    std::vector<tLine> lines;
    for (int z = 0; z < 6; ++z) {
        const int types = 2 + z % 2;
        for (int i = 0; i < types; ++i) {
            std::string id = "Z";
            id += std::to_string(z * 10 + i);
            lines.push_back({id, r.Range(30, 80), r.Range(25, 60), r.Range(20, 50), r.Range(20, 60), {z}});
        }
    }
    for (int i = 0; i < 3; ++i) {
        std::string id = "M";
        id += std::to_string(i);
        lines.push_back({id, 60, 40, 40, r.Range(15, 40), {i, i + 3}});
    }
    return lines;
}

void BuildModel(TOpt& o, const std::vector<tLine>& lines, uint8_t rule) {
    TXMLOptInfo& opts = o.Options();
    opts.jobId = "zone-stage-bench";
    opts.threadindex = 0;
    opts.threadmask = 1;
    opts.maxoverallruntime = 999999000;
    opts.containerselectionrule = rule;
    opts.isFandrel = true;
    opts.featureset.Include(ftrFandrel);
    TCData& cd = o.Containers();
    const double lengths[] = {720, 480};
    for (double length : lengths) {
        TXMLContainer k;
        k.depth = length;
        k.width = 245;
        k.height = 250;
        k.typeindex = 3;
        k.containertype = "Truck";
        k.numavailable = 6;
        k.maxweight = 24000;
        k.pmatching.Include(0);
        TXMLSettings st;
        st.maxruntime = 50;
        st.maxnonimproveiters = 50;
        const auto cix = static_cast<int32_t>(cd.containers.size());
        cd.containers.emplace_back(opts);
        cd.containers.back().PutContainer(cix, k);
        cd.containers.back().PutContainerSettings(cix, st);
    }
    std::vector<trv::test::tJobLine> boxes;
    for (const tLine& line : lines) boxes.push_back({line.id, line.quantity, double(line.l), double(line.w), double(line.h), 8});
    tBData& bd = o.Boxes();
    trv::test::PutBoxLines(bd, boxes);
    for (std::size_t i = 0; i < lines.size(); ++i)
        for (int z : lines[i].zones) bd.boxes[i]->extraCodes.Include(z);
    PrepareThreadModel(cd, bd);
    for (auto& b : bd.boxes) b->roundQuantity = b->remaining;
}

void BM_ZoneStage(benchmark::State& state) {
    const auto rule = static_cast<uint8_t>(state.range(0));
    const std::vector<tLine> lines = Generate();
    double containers = 0, loaded = 0, room = 0, units = 0, total = 0, matchings = 0;
    for (auto _ : state) {
        TOpt o(nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, 0);
        BuildModel(o, lines, rule);
        for (const auto& b : o.Boxes().boxes) total += b->quantity;
        o.Start();
        o.WaitFor();
        for (int32_t i = 0; i < o.resultLoads.Count(); ++i) {
            const TFinalLoad& l = *o.resultLoads[i];
            containers += l.frequency;
            loaded += l.frequency * l.loadedVolume;
            room += l.frequency * l.container->usableVolume;
            units += l.frequency * l.TotalBoxes();
        }
        matchings += static_cast<double>(o.zones->zoneMatchList.size());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["containers"] = containers / n;
    state.counters["utilisation_pct"] = room > 0 ? 100 * loaded / room : 0;
    state.counters["units_loaded_pct"] = total > 0 ? 100 * units / total : 0;
    state.counters["matchings"] = matchings / n;
}

BENCHMARK(BM_ZoneStage)->Arg(3)->Arg(10)->ArgName("rule")->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
