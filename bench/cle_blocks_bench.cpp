// Block-list work the search does after every candidate load of a 1360 x 245 x 270 truck: the
// loading-order sort (directions 0 and 4) and the merge of a load's blocks on 50 and 300 blocks,
// splitting 300 two-unit blocks, and copying a 300-block list within a thread and into another
// thread's box data. Each reports heap allocations per call next to the time.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cle/base_load.hpp"
#include "foundation/engine_geometry.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "alloc_count.hpp"
#include "truck_model.hpp"

namespace {

using namespace trv;
using namespace trv::cle;

using bench::Lcg;
using bench::Measure;

constexpr int kBoxTypes = 5;

// One engine thread's truck and five box types of one size and different strength, so that the
// merge also exchanges box types.
struct Model : bench::TruckThread {
    std::unique_ptr<tBaseLoad> load;

    explicit Model(double unitHeight) {
        for (int i = 0; i < kBoxTypes; ++i) {
            auto box = std::make_unique<tBoxInfo>();
            box->SetDims(52, 60, unitHeight);
            box->index = i;
            box->id = std::string(1, static_cast<char>('A' + i));
            box->numItems = 1;
            box->configs.push_back(std::make_unique<tConfigInfo>(box.get(), 52, 60, unitHeight, false));
            tConfigInfo& cfg = *box->configs.back();
            cfg.volume = 52 * 60 * unitHeight;
            cfg.weight = 10 + 5 * i;
            cfg.maxStack = 999999;
            cfg.maxSupportedWeight = 100 + 50 * ((i * 3) % kBoxTypes);
            bd.boxes.push_back(std::move(box));
        }
        bd.numBoxTypes = kBoxTypes;
        bd.minLengthAtPrep = 52;
        bd.minWidthAtPrep = 60;
        load = std::make_unique<tBaseLoad>(0, false, c, &options, &gap, &cdata, &bd);
    }

    // n blocks in rows of 4 across and 3 levels from the back, one box type per row, each block
    // unitsHigh units high; the list order shuffled when asked.
    void Fill(tBlockList& list, int n, int unitsHigh, bool shuffle) {
        list.Clear();
        const tConfigInfo& probe = *bd.boxes[0]->configs[0];
        const double level = probe.height * unitsHigh;
        for (int i = 0; i < n; ++i) {
            const int row = i / 12, across = i % 4, lvl = (i / 4) % 3;
            tBoxInfo& box = *bd.boxes[static_cast<std::size_t>(row % kBoxTypes)];
            const tConfigInfo& cfg = *box.configs[0];
            auto b = list.NewBlock(T3DCoord{row * 52.0, across * 60.0, lvl * level}, 52, 60, level);
            b->box = &box;
            b->config = &cfg;
            b->numdeep = b->numwide = 1;
            b->numhigh = unitsHigh;
            b->weight = cfg.weight * unitsHigh;
            list.Add(std::move(b));
        }
        if (shuffle) {
            Lcg rnd(4711);
            for (int i = n - 1; i > 0; --i) list.Exchange(i, static_cast<int32_t>(rnd.Next() % uint32_t(i + 1)));
        }
    }
};

void BM_SortLoadingSequence(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    const auto direction = static_cast<uint8_t>(state.range(1));
    Model m(80);
    tBlockList shuffled;
    m.Fill(shuffled, n, 1, true);
    std::vector<tBlockInfo*> order;
    for (const auto& b : shuffled) order.push_back(b.get());
    tBlockList& blocks = m.load->blocks;
    blocks = std::move(shuffled);
    Measure(
        state,
        [&] {
            // Back to the shuffled order without a copy: the list's pointers are put back in place.
            for (auto& p : blocks.Items()) static_cast<void>(p.release());
            for (std::size_t i = 0; i < order.size(); ++i) blocks.Items()[i].reset(order[i]);
        },
        [&] { m.load->SortLoadingSequence(direction, false, false); });
}
BENCHMARK(BM_SortLoadingSequence)->Args({50, 0})->Args({50, 4})->Args({300, 0})->Args({300, 4})->Unit(benchmark::kMicrosecond);

void BM_MergeBlocks(benchmark::State& state) {
    const auto n = static_cast<int>(state.range(0));
    Model m(80);
    tBlockList templ;
    m.Fill(templ, n, 1, true);
    m.load->numUnits = n;
    Measure(
        state, [&] { tBaseLoad::CopyBlockList(m.load->blocks, templ, nullptr); },
        [&] { m.load->MergeBlocks(0, false); });
    state.counters["blocks after"] = static_cast<double>(m.load->blocks.Count());
}
BENCHMARK(BM_MergeBlocks)->Arg(50)->Arg(300)->Unit(benchmark::kMicrosecond);

void BM_SplitBlocks(benchmark::State& state) {
    Model m(40);
    tBlockList templ;
    m.Fill(templ, 300, 2, false);
    m.load->numUnits = 600;
    Measure(
        state, [&] { tBaseLoad::CopyBlockList(m.load->blocks, templ, nullptr); },
        [&] { m.load->SplitBlocks(false, false, false); });
    state.counters["blocks after"] = static_cast<double>(m.load->blocks.Count());
}
BENCHMARK(BM_SplitBlocks)->Unit(benchmark::kMicrosecond);

// Argument 0: within the thread; 1: into another thread's copy of the box data.
void BM_CopyBlockList(benchmark::State& state) {
    Model m(80);
    tBData other(m.bd);
    const tBData* target = state.range(0) == 1 ? &other : nullptr;
    tBlockList templ;
    m.Fill(templ, 300, 1, false);
    tBaseLoad::CopyBlockList(m.load->blocks, templ, target);
    bench::MeasureLoop(state, [&] {
        tBaseLoad::CopyBlockList(m.load->blocks, templ, target);
        benchmark::DoNotOptimize(m.load->blocks.Count());
    });
}
BENCHMARK(BM_CopyBlockList)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
