// The pick-zone matching of container-selection rule 10: MatchBoxZones over 5, 20 and 60 zones,
// 3 and 10 container types (trucks and trailers of 20 to 90 m3 usable room) and 5 box types taken
// from several zones, in cubic centimetres. Reports per call the evaluated allocations, the
// whole-zone assignment steps, the steps of the whole matching (budget: whether its budget ended
// it) and the matchings kept.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>

#include "cle/pick_zones.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

// Holds the whole input of one matching. cdata and bd are built from the address or reference of
// options and gap, so those members must stay declared before their users, and the job should not
// be copied or moved.
struct ZoneJob {
    TXMLOptInfo options;
    TCData cdata{options};
    tGData gap;
    tBData bd{&options, &gap};

    ZoneJob(int32_t zones, int32_t containerTypes, int32_t multiZoneTypes) {
        for (int32_t k = 0; k < containerTypes; ++k) {
            // Spreads the lengths evenly from 600 to 2000: three types get 600, 1300 and 2000. The
            // max keeps a single type from dividing by zero; it gets 600.
            const double l = 600 + 1400.0 * k / std::max(1, containerTypes - 1);
            bench::PutClosedContainer(options, cdata, l, 245, 270, 24000);
            TContainerInfo& c = cdata.containers.back();
            c.index = k;
            // This constructor does not call cdata.Prepare(), so the volumes are put in by hand as
            // the full inner room: 600 x 245 x 270 is 39.7 m3, and the longest type has 132.3 m3.
            c.usableVolume = c.cappedVolume = l * 245 * 270;
            c.availability = 9;
        }
        // The seed depends on the zone count alone, so the cases with 3 and 10 container types
        // match the very same boxes.
        bench::Lcg rnd(7u + static_cast<uint32_t>(zones));
        // Appends a box type with one configuration; its index is its position in bd.boxes. The
        // returned reference stays valid while the vector grows, because each box is a heap object
        // of its own that bd.boxes owns.
        auto add = [&](double l, double w, double h, int32_t qty) -> tBoxInfo& {
            auto box = std::make_unique<tBoxInfo>();
            box->SetDims(l, w, h);
            box->index = static_cast<int32_t>(bd.boxes.size());
            box->id = std::to_string(box->index);
            box->quantity = box->roundQuantity = box->remaining = qty;
            box->configs.push_back(std::make_unique<tConfigInfo>(box.get(), l, w, h, false));
            box->configs.back()->weight = 5;
            // The raw pointer has to be taken before the move below, which leaves box null.
            bd.activeBoxes.push_back(box.get());
            bd.boxes.push_back(std::move(box));
            return *bd.boxes.back();
        };
        // Enters the zone in the box's set and its list, and counts it in bd once however many
        // boxes use it. The list stores bytes, so z must stay within 0 to 255; order and
        // duplicates are left to the caller.
        auto inZone = [&](tBoxInfo& b, int32_t z) {
            b.extraCodes.Include(z);
            b.pickZoneList[static_cast<std::size_t>(b.pickZoneCount++)] = static_cast<uint8_t>(z);
            if (!bd.pickZones.Contains(z)) {
                bd.pickZones.Include(z);
                ++bd.numPickZones;
            }
        };
        // Two single-zone box types per zone, zone volumes between 2 and 12 m3.
        for (int32_t z = 0; z < zones; ++z) {
            for (int i = 0; i < 2; ++i) {
                tBoxInfo& b = add(rnd.Range(30, 80), rnd.Range(20, 60), rnd.Range(20, 50), rnd.Range(20, 120));
                inZone(b, z);
            }
        }
        for (int32_t i = 0; i < multiZoneTypes; ++i) {
            tBoxInfo& b = add(60, 40, 40, rnd.Range(20, 60));
            const int32_t first = rnd.Range(0, zones - 1);
            // Steps through the zones with wrap-around: with 5 zones the step is 2, so first = 4
            // gives 4, 1, 3, which is why the list is sorted afterwards.
            for (int32_t k = 0; k < 3; ++k) inZone(b, (first + k * (zones / 3 + 1)) % zones);
            // The list is ascending, as the preprocessing builds it.
            std::sort(b.pickZoneList.begin(), b.pickZoneList.begin() + b.pickZoneCount);
            // With 1, 2 or 4 zones the wrap-around meets a zone twice (4 zones: 0, 2, 0), so
            // repeats are dropped and the count shortened. Entries beyond pickZoneCount are
            // leftovers.
            b.pickZoneCount = static_cast<int32_t>(std::unique(b.pickZoneList.begin(), b.pickZoneList.begin() + b.pickZoneCount) -
                                                   b.pickZoneList.begin());
        }
        bd.numBoxTypes = static_cast<int32_t>(bd.boxes.size());
    }
};

// One tZoneThing is matched again in every iteration, and its figures are added up after each call
// for the averages. It points into job, so job must outlive it.
void BM_MatchBoxZones(benchmark::State& state) {
    ZoneJob job(static_cast<int32_t>(state.range(0)), static_cast<int32_t>(state.range(1)), 5);
    tZoneThing zt(&job.bd, &job.cdata, &job.gap, &job.options, false);
    zt.utilizationestimate = 0.75;
    double evaluations = 0, steps = 0, kept = 0, limited = 0;
    for (auto _ : state) {
        zt.MatchBoxZones();
        evaluations += static_cast<double>(zt.stats.evaluations);
        steps += static_cast<double>(zt.stats.assignSteps);
        kept += static_cast<double>(zt.zoneMatchList.size());
        limited += zt.stats.stepLimitReached ? 1 : 0;
        benchmark::DoNotOptimize(zt.zoneMatchList.data());
    }
    const double n = static_cast<double>(state.iterations());
    state.counters["evaluations"] = evaluations / n;
    state.counters["assignSteps"] = steps / n;
    state.counters["kept"] = kept / n;
    // The share of calls that reached the step limit, from 0 to 1.
    state.counters["stepLimit"] = limited / n;
    // This and the next two counters are not averaged: they show what zt holds after the last
    // call.
    state.counters["enumerations"] = zt.numCntnrEnumerations;
    state.counters["steps"] = static_cast<double>(zt.stats.steps);
    state.counters["budget"] = zt.stats.budgetReached ? 1 : 0;
}
// Six cases; with two box types per zone and the five multi-zone ones they match 15, 45 or 125 box
// types.
BENCHMARK(BM_MatchBoxZones)
    ->ArgsProduct({{5, 20, 60}, {3, 10}})
    ->ArgNames({"zones", "cntnrTypes"})
    ->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
