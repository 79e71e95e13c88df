#include "mpe/zone_load.hpp"

#include "packing/box_data.hpp"

namespace trv::mpe {

tZoneLoad::tZoneLoad(int32_t aThreadIx, TContainerInfo* aContainer, const BuildOptions& options,
                     TXMLOptInfo* aOptinfo, tGData* aGdat, TCData* aCdat, tBData* aBdat)
    : tBuildLoad(aThreadIx, aContainer, options, aOptinfo, aGdat, aCdat, aBdat) {
    const std::size_t n = bdat != nullptr ? bdat->boxes.size() : 0;
    representative.assign(n, nullptr);
    savedtargets.assign(n, 0);
}

tZoneLoad::~tZoneLoad() = default;

}  // namespace trv::mpe
