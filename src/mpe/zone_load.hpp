// The candidate load of one zone or layer that the pallet engine's per-container search builds,
// repairs, measures and compares in every iteration: the construction state plus what the search
// keeps between constructions (fill-target factor, saved targets, representative box types of
// paired boxes, layer stacks and mirroring phases, the drawn load-space base).
//
// Owned by the search (its start, best and working loads), copied between them with CopyTo. Owns
// what the construction state owns; observes the thread's model like it.
#pragma once

#include <cstdint>
#include <vector>

#include "mpe/build_load.hpp"

namespace trv::mpe {

class tZoneLoad : public tBuildLoad {
public:
    // Create: the construction state, then both per-box arrays sized to the box types.
    tZoneLoad(int32_t aThreadIx, TContainerInfo* aContainer, const BuildOptions& options, TXMLOptInfo* aOptinfo,
              tGData* aGdat, TCData* aCdat, tBData* aBdat);
    ~tZoneLoad() override;

    double filltargetfactor = 0.4;       // share of the volume capacity a zero target aims at; x 0.9 per use
    int32_t quarterturns = 0;            // 0..3, advanced by MirrorLayer
    int32_t mirrorlength = 0;            // 0 or 1
    int32_t mirrorwidth = 0;             // 0 or 1
    std::vector<tBoxInfo*> representative;  // per box index: the representative of its pair; nullptr: none
    int32_t tlcount = 0;                 // layer zones the last take-back removed (1 or 2)
    bool targetssaved = false;
    bool forcedrestart = false;
    double maxlayerstart = 0;            // a new layer zone opens only below this height
    double maxstacktop = 0;              // the layer stacks stay open while their top is at most this
    bool backside = false;
    bool frontopen = false;
    bool backopen = false;
    bool takeback = false;
    bool tlfront = false;
    bool tlback = false;
    std::vector<int32_t> savedtargets;   // per box index
    double drawlength = 0;               // the load-space base DrawSpaceExtents draws from
    double drawwidth = 0;
    double drawheight = 0;
    double drawlstart = 0;
    double drawwstart = 0;

    // ---- life cycle, box targets and measures (zone_load.cpp) ----

    // ---- layer zones, layer copies and drawn dimensions (zone_load_layers.cpp) ----

    // ---- repairs, moves and turns (zone_load_repairs.cpp, zone_load_transforms.cpp) ----
};

}  // namespace trv::mpe
