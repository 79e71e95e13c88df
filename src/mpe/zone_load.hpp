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
    // Stand-in until the measures land (zone_load_layers_pending.cpp): the last zone holds one box
    // type (and, with stacking within layers, one bottom height).
    bool LastZoneUniform() const noexcept;
    // Records the zone just built in the front or back layer stack and opens the next layer zone
    // in the container's zone list, or takes the last one or two zones back once both stacks are
    // closed, or ends layer loading. zonecount: the caller's zone index, lowered on a take-back.
    // repeat is always cleared.
    void NextLayerZone(bool force, int32_t& zonecount, bool& repeat);
    // Smallest back (largest front) of the layered blocks whose top lies strictly above h; the
    // container's front (back) when there is none.
    double LayerBlocksStartAbove(double h) const noexcept;
    double LayerBlocksEndAbove(double h) const noexcept;
    // Copies the top layer upward while height (up to limit), stacking rules and the load's limits
    // allow, every second copy mirrored inside the layer's extent. 0: ran; 1: no blocks; 2: full
    // layers only and the layer area is not reached; 3: limiting supported weights with several
    // box types; 4: the last zone mixes boxes; 5: the top configuration may not stand on itself.
    int32_t DuplicateLayers(double limit);
    // kind 1 mirrors layer in length, 2 in width, 3 in both, 4 turns it a quarter per turn already
    // made; the phases alternate, so every second call mirrors. Nothing when the layer's first
    // block has no linked configuration. The footprint pieces follow the blocks.
    void MirrorLayer(uint8_t kind, int32_t layer);
    // Draws the load space's length, width and height for a container of flexible dimensions so
    // that ref's load still fits; after 1001 draws without such a space the old size stays.
    void DrawFlexibleDims(const tZoneLoad& ref);
    // Draws the load space's extent along each direction in which it may grow.
    void DrawSpaceExtents();
    // Moves the back (or left) of the current zone's load space up to the blocks loaded before.
    void AdvanceSpacePastBlocks();

    // ---- repairs, moves and turns (zone_load_repairs.cpp, zone_load_transforms.cpp) ----
};

}  // namespace trv::mpe
