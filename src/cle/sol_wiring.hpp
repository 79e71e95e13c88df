// Stand-ins for operations of the block post-processing adapter and the construction that the
// search calls, until their own definitions are wired in. Private to the search's files.
#pragma once

#include <cstdint>

#include "cle/zone_load.hpp"

namespace trv::cle::wiring {

// not built yet: each leaves the load as it is.
inline void SpreadAndImproveLayer(tZoneLoad& /*load*/) {}
inline void DuplicateLayers(tZoneLoad& /*load*/, double /*limit*/) {}
inline void CenterLoadBlocks(tZoneLoad& /*load*/) {}
inline bool RobotSequenceOk(tZoneLoad& /*load*/) { return true; }
inline void UnspreadAndMirrorTowers(tZoneLoad& /*load*/) {}
inline void SwapLoadBlocksByFrequency(tZoneLoad& /*load*/) {}

}  // namespace trv::cle::wiring
