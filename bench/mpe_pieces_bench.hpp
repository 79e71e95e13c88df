// The pallet engine's supported-weight bookkeeping of one placement, DistributeWeight and then
// LinkNewPieces, on a load whose placed blocks leave 50, 200 or 800 footprint pieces (columns four
// one-piece blocks high on a square grid), with heap allocations per call. Included by
// a benchmark executable that provides the main (and so this header has no main of its own).
#pragma once

#include <benchmark/benchmark.h>

#include <cstdint>
#include <memory>
#include <vector>

#include "alloc_count.hpp"
#include "mpe/mpe_fixture.hpp"

namespace trv::mpe::bench_pieces {

constexpr int kLevels = 4;
constexpr double kCell = 100;
constexpr double kBoxHeight = 20;

// Cells along one side of a square grid holding the columns of the pieces.
inline int GridSide(int pieces) {
    const int cells = (pieces + kLevels - 1) / kLevels;
    int side = 1;
    while (side * side < cells) ++side;
    return side;
}

struct PalletOfPieces {
    int side;
    test::MpeModel m;
    std::vector<std::unique_ptr<tPackageInfo>> packages;
    std::vector<T3DCoord> tops;  // the top of every column
    tBuildLoad* load = nullptr;

    explicit PalletOfPieces(int pieces) : side(GridSide(pieces)), m(side * kCell, side * kCell, 400) {
        tBoxInfo& b = m.AddBox(kCell, kCell, kBoxHeight);
        tConfigInfo& cfg = m.AddConfig(b, 15);
        cfg.maxSupportedWeight = 1e6;
        load = &m.Make();
        m.bd.heavyStackRisk = true;
        for (int i = 0; i < pieces; ++i) {
            const int cell = i / kLevels;
            const T3DCoord at{(cell / side) * kCell, (cell % side) * kCell, (i % kLevels) * kBoxHeight};
            load->MakeBlockPieces(m.AddBlock(b, cfg, at));
            load->LinkNewPieces();
            if (i % kLevels == kLevels - 1 || i == pieces - 1)
                tops.push_back(T3DCoord{at.lcoord, at.wcoord, at.hcoord + kBoxHeight});
        }
        auto p = boxfix::MakeBlock(b, cfg, 1, 1, 1);
        for (tBoxinpack& s : p->StoredSlots()) s.atBottom = s.offH == 0;
        packages.push_back(std::move(p));
    }
};

// One unit placed on the top of a column, the columns taken in turn.
static void BM_MpeDistributeAndLink(benchmark::State& state) {
    PalletOfPieces m(static_cast<int>(state.range(0)));
    std::size_t k = 0;
    trv::bench::MeasureLoop(state, [&] {
        m.load->DistributeWeight(*m.packages[0], m.tops[k % m.tops.size()]);
        m.load->LinkNewPieces();
        ++k;
    });
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_MpeDistributeAndLink)->Arg(50)->Arg(200)->Arg(800);

}  // namespace trv::mpe::bench_pieces
