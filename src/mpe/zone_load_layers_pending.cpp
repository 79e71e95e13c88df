// Stand-in for the zone load's measure that the layer copies read, until the measures land with
// the zone load's life cycle; it goes then.
#include "mpe/zone_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

bool tZoneLoad::LastZoneUniform() const noexcept {
    const TXMLPallet& P = container->pallet;
    if (!P.mixedlayers && !P.palletstackingwithinlayersok) return true;
    if (blocks.Count() == 0 || bdat->boxTypeCount <= 1) return true;
    const tBlockInfo& last = *blocks.Last();
    for (const auto& b : blocks) {
        if (b.get() == &last || b->zoneix != last.zoneix) continue;
        if (b->box != last.box) return false;
        if (P.palletstackingwithinlayersok && !TolEqual(b->bottom(), last.bottom())) return false;
    }
    return true;
}

}  // namespace trv::mpe
