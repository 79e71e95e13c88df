// Footprint pieces of the pallet engine's load: the lean tests and the piece look-ups.
#include "foundation/features.hpp"
#include "mpe/block_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

namespace {
constexpr double kEps = 1e-5;

// side: true tests the block behind (along the length), false the block on the left.
bool LeanBlockAt(const TObjList<tBlockInfo>& blocks, const T3DBaseSpace& space, double D, bool behind) noexcept {
    const double edge = behind ? space.back() : space.left();
    if (edge < kEps && edge > -kEps) return false;
    for (int32_t i = blocks.Count() - 1; i >= 0; --i) {
        const tBlockInfo& b = *blocks[i];
        const double bEdge = behind ? b.front() : b.right();
        if (bEdge < edge - D - kEps || bEdge > edge + kEps) continue;
        const bool across = behind ? (space.right() > b.left() && b.right() > space.left())
                                   : (space.front() > b.back() && b.front() > space.back());
        if (!across) continue;
        if (space.top() > b.bottom() && b.top() > space.bottom() + D) return true;
    }
    return false;
}
}  // namespace

int32_t tBuildLoad::PieceIndex(const tOverlapInfo* piece) const noexcept {
    for (int32_t i = 0; i < FootprintPieces.Count(); ++i)
        if (FootprintPieces[i] == piece) return i;
    return -1;
}

bool tBuildLoad::RobotSupportFeatures() const noexcept {
    if (optinfo == nullptr) return false;
    return RunHasFeature(*optinfo, ftrKettrival) || RunHasFeature(*optinfo, ftrMarnovi) ||
           RunHasFeature(*optinfo, ftrDRoK);
}

bool tBuildLoad::HasBlockBehindToLean(const T3DBaseSpace& space) const noexcept {
    return LeanBlockAt(blocks, space, container->settings.maxsupportheightdiffattop, true);
}

bool tBuildLoad::HasBlockLeftToLean(const T3DBaseSpace& space) const noexcept {
    return LeanBlockAt(blocks, space, container->settings.maxsupportheightdiffattop, false);
}

}  // namespace trv::mpe
