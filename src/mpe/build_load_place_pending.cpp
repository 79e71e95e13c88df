// Stand-ins for what the placement asks of the load's support check, overlap check, piece makers
// and load network until those land. Each answers the safe way: no unit counts as started beyond
// its counts, no move is accepted without a support check, no unit is seen free of the shapes.
#include "mpe/build_load.hpp"

namespace trv::mpe {

bool tBuildLoad::BoxStarted(const tBoxInfo& box) const noexcept {
    const int32_t ix = box.index;
    if (ix < 0 || static_cast<std::size_t>(ix) >= Remaining.size() || static_cast<std::size_t>(ix) >= TargetCount.size())
        return false;
    return Remaining[static_cast<std::size_t>(ix)] < TargetCount[static_cast<std::size_t>(ix)];
}

bool tBuildLoad::SupportOk(tPackageInfo& /*p*/, const T3DCoord& /*at*/) { return false; }

double tBuildLoad::SupportFrontLimit(const T3DCoord& corner, const T3DCoord& /*far*/, bool alongLength,
                                     int32_t /*stackid*/) const {
    return alongLength ? corner.lcoord : corner.wcoord;
}

bool tBuildLoad::UnitOverlapsTopShapes(const tConfigInfo& /*config*/, const T3DCoord& /*crd*/) { return true; }

void tBuildLoad::MakeUnitPieces(const tPackageInfo& /*package*/, int32_t /*i*/, const T3DCoord& /*crd*/) {}

void tBuildLoad::DistributeWeight(const tPackageInfo& /*package*/, const T3DCoord& /*crd*/) {}

void tBuildLoad::LinkNewPieces() {}

void tBuildLoad::RebuildFootprintPieces(bool /*onlyInSpace*/) {}

}  // namespace trv::mpe
