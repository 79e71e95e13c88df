// One finished loaded container of the pallet engine: the blocks of the best zone load the
// per-container search found, plus what the loaded-container loop adds afterwards (repeat count,
// units per box type, layer numbers, gripper pick plan, stability index, warnings text). Result
// lists of the optimizer threads hold these; the thread rendezvous clones them between threads
// and re-binds the clones to the receiving thread's model.
//
// Owns its blocks (through tBaseLoad), its per-box counts and its gripper plan; observes the
// container, options, box data and container set of the thread that created it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "blocks/gripper_functions.hpp"
#include "mpe/base_load.hpp"

namespace trv::mpe {

class tZoneLoad;

class TFinalLoad : public tBaseLoad {
public:
    // Create: thread index 0, an empty load; frequency 1, stability 1.0, an empty gripper plan.
    TFinalLoad(tBData* aBdat, bool logging, TContainerInfo* aContainer, TXMLOptInfo* aOptinfo, tGData* aGdat,
               TCData* aCdat);
    ~TFinalLoad() override;

    int32_t frequency = 1;             // identical copies of this loaded container
    std::vector<int32_t> boxCounts;    // per box index: units in one copy
    int32_t numLayers = 0;
    std::string warnings;              // at most 255 characters
    double stabilityIndex = 1.0;
    std::unique_ptr<tGripperFunctions> gripper;  // the gripper pick plan; owned

    // ---- operations (final_load.cpp) ----
};

}  // namespace trv::mpe
