// Pallet layer switches that a thread variant turns off, shared by both engines' searches.
#pragma once

namespace trv {

class TContainerInfo;

// The pallet's layer settings off (layers, spread, mixed layers, full layers only, alternating
// layers, minimum layer use 0); the container's kept copies of layers and mixed layers follow, so
// that restoring the container does not bring them back.
void PalletLayersOff(TContainerInfo& c) noexcept;

// PalletLayersOff, and the first zone is no longer a layer zone nor marked with it.
void PalletLayersAndFirstLayerZoneOff(TContainerInfo& c) noexcept;

}  // namespace trv
