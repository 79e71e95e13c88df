#include "mpe/final_load.hpp"

namespace trv::mpe {

TFinalLoad::TFinalLoad(tBData* aBdat, bool logging, TContainerInfo* aContainer, TXMLOptInfo* aOptinfo, tGData* aGdat,
                       TCData* aCdat)
    : tBaseLoad(0, aBdat, aCdat, aGdat, aOptinfo, aContainer, logging),
      gripper(std::make_unique<tGripperFunctions>()) {}

TFinalLoad::~TFinalLoad() = default;

}  // namespace trv::mpe
