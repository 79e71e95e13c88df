#include "cle/final_load.hpp"

namespace trv::cle {

// not built yet
void TFinalLoad::RestorePalletBase() {}
// not built yet
void TFinalLoad::RaiseBy(double) {}
// not built yet
void TFinalLoad::PositionLoad() {}
// not built yet
void TFinalLoad::ToPalletCoordinates() {}
// not built yet
void TFinalLoad::PushRearHalfBack(bool) {}
// not built yet
void TFinalLoad::SortIntoQuarters() {}
// not built yet
void TFinalLoad::TurnBlocksIntoGaps() {}
// not built yet
void TFinalLoad::MakeInterlocks() {}
// not built yet
void TFinalLoad::NumberSequenceGroups() {}

}  // namespace trv::cle
