/*
 * Clears layer settings directly in the container passed in; the wider function runs the narrower
 * one first, then drops two flags of the first zone.
 */
#include "engine/pallet_layers.hpp"

#include "packing/container_info.hpp"

namespace trv {

void PalletLayersOff(TContainerInfo& c) noexcept {
    c.pallet.loadinlayers = false;
    c.pallet.spreadblocks = false;
    c.pallet.mixedlayers = false;
    c.pallet.fliplayers = false;
    c.pallet.fulllayersonly = false;
    c.pallet.minutilforlayers = 0;
    c.savedLayers = false;
    c.savedMixedLayers = false;
}

void PalletLayersAndFirstLayerZoneOff(TContainerInfo& c) noexcept {
    PalletLayersOff(c);
    // Guards the index: zones[0] is touched only when the container reports zones.
    if (c.HasZones()) {
        c.zones[0].zoneFlag1 = false;
        c.zones[0].zoneFlag4 = false;
    }
}

}  // namespace trv
