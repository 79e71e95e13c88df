#include "cle/final_load.hpp"

namespace trv::cle {

// not built yet
void TFinalLoad::NumberLayers(bool& flat, bool& mixed) {
    flat = false;
    mixed = false;
}
// not built yet
double TFinalLoad::LayerHeight(int32_t) const noexcept { return 0; }
// not built yet
double TFinalLoad::BackLimit(const tBlockInfo& block) const noexcept { return block.back(); }
// not built yet
double TFinalLoad::FrontLimit(const tBlockInfo& block) const noexcept { return block.front(); }
// not built yet
double TFinalLoad::LeftLimit(const tBlockInfo& block) const noexcept { return block.left(); }
// not built yet
double TFinalLoad::RightLimit(const tBlockInfo& block) const noexcept { return block.right(); }
// not built yet
void TFinalLoad::SpreadLayerBlocks(int32_t) {}
// not built yet
void TFinalLoad::CenterLayerInLength(int32_t) {}
// not built yet
void TFinalLoad::CenterLayerInWidth(int32_t) {}
// not built yet
void TFinalLoad::SpreadLayer(int32_t, bool& stop) { stop = false; }
// not built yet
void TFinalLoad::ClassifyLayerCorners(int32_t, int32_t&) const {}
// not built yet
void TFinalLoad::MirrorLayer(int32_t, bool) {}
// not built yet
void TFinalLoad::CorrithMirrorLayer(int32_t, int32_t, bool) {}

}  // namespace trv::cle
