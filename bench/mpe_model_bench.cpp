// The pallet engine's construction records at the sizes a search meets: copying a load of 100 and
// 400 blocks with as many footprint pieces (each resting on the one before), merging 200 and 1,000
// single-unit blocks into few large ones, and rebuilding the spots of 200 blocks. Each reports heap
// allocations per call next to the time.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "alloc_count.hpp"
#include "mpe/mpe_fixture.hpp"

namespace {

using namespace trv;
using namespace trv::mpe;

using bench::Measure;

// Units of 10 x 10 x 10 on a 400 x 400 x 400 pallet, laid row by row, layer by layer.
struct Model : test::MpeModel {
    tBoxInfo* box;
    tConfigInfo* cfg;
    explicit Model(int32_t n) : MpeModel(400, 400, 400) {
        box = &AddBox(10, 10, 10);
        cfg = &AddConfig(*box, 2);
        box->numItems = 1;
        Make();
        load->LoadSpace.SetFromContainer(*c, false);
        load->LoadSpace.stackLimit = 999;
        for (int32_t i = 0; i < n; ++i) {
            const T3DCoord at{10.0 * (i % 20), 10.0 * ((i / 20) % 20), 10.0 * (i / 400)};
            AddBlock(*box, *cfg, at);
            tOverlapInfo* p = load->AddFootprintPiece(at, 0, kNotRound, 10, 10, 10);
            if (i > 0) {
                tOverlapInfo* q = load->FootprintPieces[i - 1];
                q->piecesAbove.push_back(p);
                p->supportsBelow.emplace_back(q, 100);
            }
        }
    }
};

void BM_CopyTo(benchmark::State& state) {
    Model src(static_cast<int32_t>(state.range(0)));
    Model dst(0);
    Measure(state, [] {}, [&] { src.load->CopyTo(*dst.load, true); });
}
BENCHMARK(BM_CopyTo)->Arg(100)->Arg(400)->Unit(benchmark::kMicrosecond);

void BM_MergeBlocks(benchmark::State& state) {
    Model src(static_cast<int32_t>(state.range(0)));
    Model work(0);
    Measure(state, [&] { src.load->CopyTo(*work.load, true); }, [&] { work.load->MergeBlocks(false, false); });
    state.counters["blocks after"] = static_cast<double>(work.load->blocks.Count());
}
BENCHMARK(BM_MergeBlocks)->Arg(200)->Arg(1000)->Unit(benchmark::kMicrosecond);

void BM_RecreateSpots(benchmark::State& state) {
    Model m(static_cast<int32_t>(state.range(0)));
    Measure(state, [&] {
        for (int32_t i = m.load->Spots.Count() - 1; i >= 0; --i) m.load->RemoveSpot(m.load->Spots[i], false);
    }, [&] { m.load->RecreateSpots(true); });
    state.counters["spots"] = static_cast<double>(m.load->Spots.Count());
}
BENCHMARK(BM_RecreateSpots)->Arg(200)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
