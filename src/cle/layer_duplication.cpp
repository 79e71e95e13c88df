#include "cle/zone_load.hpp"

namespace trv::cle {

// not built yet
void tZoneLoad::DuplicateLayers(double) {}
// not built yet
bool tZoneLoad::LastZoneUniform() const noexcept { return true; }
// not built yet
void tZoneLoad::MirrorLayer(int32_t, int32_t) {}

}  // namespace trv::cle
