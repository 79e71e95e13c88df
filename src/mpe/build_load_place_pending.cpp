// Stand-ins for what the placement asks of the load's support check and overlap check until those
// land. Each answers the safe way: no move is accepted without a support check, no unit is seen
// free of the shapes.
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

}  // namespace trv::mpe
