// Supported-weight bookkeeping: every placed package charges its weight to the pieces it stands
// on and on down the stacks; new pieces are linked to the pieces below them, and the budgets and
// load-ratio caps are recomputed upward from the lowest piece touched.
#include <algorithm>

#include "cle/build_load.hpp"
#include "engine/load_network.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

// Charges the package's weight to the pieces under its bottom units. The reference list is emptied
// before the early return, so a package on the floor, or a load without heavy-stack risk, leaves
// no references from the previous call.
void tBuildLoad::DistributePackageWeight(const tPackageInfo& package, const T3DCoord& position) {
    pieceRefs.clear();
    if (!boxData->heavyStackRisk || AtFloorLevel(position.hcoord)) return;
    const double mhd = container->MaxHeightDiffAt(false, position.hcoord);
    tLoadNetwork network(footprintPieces, pieceRefs);
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack s = package.Slot(i);
        // Upper units are skipped because their weight is already counted in the bottom unit's
        // charge, which is multiplied by nh: three high at 20 each charges 60 once.
        if (!s.atBottom || s.config == nullptr) continue;
        T3DCoord start;
        package.BoxCoord(start, position, i);
        const T3DCoord end{start.lcoord + s.config->length, start.wcoord + s.config->width,
                           start.hcoord + s.config->height};
        network.ShareUnitWeight(supportPieces, start, end, mhd, package.nh * s.config->stackWeight,
                                tShapedShare::RaiseToArea);
    }
    network.PassPendingWeights();
}

// Discards the footprint pieces and builds them again from the placed blocks, lowest first,
// charging each block to the pieces of those already handled.
void tBuildLoad::RebuildPiecesCarryingWeight() {
    ClearFootprintPieces();
    blockOrderScratch.clear();
    // Blocks without a configuration are left out, which lets the loop below dereference config
    // unchecked. Sorting these pointers leaves the order of blocks itself untouched.
    for (const auto& b : blocks)
        if (b->config != nullptr) blockOrderScratch.push_back(b.get());
    // What stands on a block is charged to it after the block has its pieces.
    std::stable_sort(blockOrderScratch.begin(), blockOrderScratch.end(),
                     [](const tBlockInfo* a, const tBlockInfo* b) { return a->bottom() < b->bottom(); });
    for (const tBlockInfo* bp : blockOrderScratch) {
        const tBlockInfo& b = *bp;
        const tConfigInfo& c = *b.config;
        const int32_t nl = std::max(1, b.numdeep);
        const int32_t nw = std::max(1, b.numwide);
        // Distance between column starts, including any gaps of a spread block. With length 1000,
        // units of 300 and three deep it is (1000 - 300) / 2 = 350, so columns start at 0, 350 and
        // 700 and the last ends flush at 1000.
        const double stepL = nl > 1 ? (b.length - c.length) / (nl - 1) : 0;
        const double stepW = nw > 1 ? (b.width - c.width) / (nw - 1) : 0;
        const auto forEachColumn = [&](auto&& f) {
            for (int32_t j = 0; j < nl; ++j)
                for (int32_t k = 0; k < nw; ++k) f(T3DCoord{b.back() + j * stepL, b.left() + k * stepW, b.bottom()});
        };
        pieceRefs.clear();
        if (!AtFloorLevel(b.bottom())) {
            const double mhd = container->MaxHeightDiffAt(false, b.bottom());
            tLoadNetwork network(footprintPieces, pieceRefs);
            forEachColumn([&](const T3DCoord& at) {
                const T3DCoord end{at.lcoord + c.length, at.wcoord + c.width, at.hcoord + c.height};
                network.ShareUnitWeight(supportPieces, at, end, mhd, b.numhigh * c.stackWeight,
                                        tShapedShare::RaiseToArea);
            });
            network.PassPendingWeights();
        }
        // Units beneath the top one in each column. Four high, with 20 per unit and a supported
        // maximum of 100, gives 3, leaving 100 - 60 = 40 for goods placed on top.
        const double below = b.numhigh > 1 ? b.numhigh - 1 : 0;
        forEachColumn([&](const T3DCoord& at) {
            const T3DBaseSpace column(c.length, c.width, b.height, at);
            AddFootprintPieces(column, c, below * c.height, false, b.zoneIndex, at, b.topOnly, b.batch,
                               c.maxSupportedWeight - below * c.stackWeight, b.box, b.stackid, b.packageKey);
        });
        // Must run before the next block, whose weight may land on these pieces.
        PropagateSupportLimits();
    }
}

void tBuildLoad::PassWeightDown(tOverlapInfo& piece, double weight) {
    tLoadNetwork(footprintPieces, pieceRefs).PassWeightDown(piece, weight);
}

void tBuildLoad::PassPendingWeights() { tLoadNetwork(footprintPieces, pieceRefs).PassPendingWeights(); }

void tBuildLoad::PropagateSupportLimits() { tLoadNetwork(footprintPieces, pieceRefs).LinkNewPieces(*container); }

}  // namespace trv::cle
