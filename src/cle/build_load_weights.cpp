// Supported-weight bookkeeping: every placed package charges its weight to the pieces it stands
// on and on down the stacks; new pieces are linked to the pieces below them, and the budgets and
// load-ratio caps are recomputed upward from the lowest piece touched.
#include "cle/build_load.hpp"
#include "engine/load_network.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

void tBuildLoad::DistributePackageWeight(const tPackageInfo& package, const T3DCoord& position) {
    pieceRefs.clear();
    if (!boxData->heavyStackRisk || AtFloorLevel(position.hcoord)) return;
    const double mhd = container->MaxHeightDiffAt(false, position.hcoord);
    tLoadNetwork network(footprintPieces, pieceRefs);
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack s = package.Slot(i);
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

void tBuildLoad::PassWeightDown(tOverlapInfo& piece, double weight) {
    tLoadNetwork(footprintPieces, pieceRefs).PassWeightDown(piece, weight);
}

void tBuildLoad::PassPendingWeights() { tLoadNetwork(footprintPieces, pieceRefs).PassPendingWeights(); }

void tBuildLoad::PropagateSupportLimits() { tLoadNetwork(footprintPieces, pieceRefs).LinkNewPieces(*container); }

}  // namespace trv::cle
