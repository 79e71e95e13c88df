#include "cle/pick_zones.hpp"

#include <stdexcept>

#include "foundation/helpers.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {

tZoneThing::tZoneThing(tBData* bptr, TCData* cptr, tGData* gptr, TXMLOptInfo* opti, bool useCS)
    : cdat(cptr), bdat(bptr), gdat(gptr), CS(GetMyCodesite()), optinfo(opti) {
    if (CS) CS->SetOnOff(useCS);
}

tZoneThing::~tZoneThing() = default;

// not built yet
void tZoneThing::MatchBoxZones() {}

// not built yet
void tZoneThing::PrepareMatchingInfo(int32_t m) {
    if (m < 0 || static_cast<std::size_t>(m) >= zoneMatchList.size()) throw std::out_of_range("zone matching index");
}

// not built yet
void tZoneThing::CalcZoneMinMaxVolumes(tPickZoneVolumeArray& zonemustvol, tPickZoneVolumeArray& zonemayvol) const {
    zonemustvol.fill(0);
    zonemayvol.fill(0);
}

// not built yet
bool tZoneThing::ZoneExistsInList(uint8_t, int32_t& ix) const {
    ix = -1;
    return false;
}

void tZoneThing::DeallocateBoxZone(tBoxInfo& binfo) const noexcept { binfo.pickZone = -1; }

bool tZoneThing::BoxZoneAllocated(const tBoxInfo& binfo) const noexcept { return binfo.pickZone >= 0; }

// not built yet
int32_t tZoneThing::LargestContainer() const noexcept { return -1; }

// not built yet
double tZoneThing::UsableVolume(int32_t) const noexcept { return 0; }

// not built yet
void tZoneThing::EnumContainers() {}

// not built yet
bool tZoneThing::BoxFits(const tBoxInfo&, const TContainerInfo&) noexcept { return false; }

// not built yet
void tZoneThing::CalcZoneAllocatedVolumes(tPickZoneVolumeArray& zonevol) const { zonevol.fill(0); }

// not built yet
void tZoneThing::CreateLargestFirstMatching() {}

// not built yet
void tZoneThing::NoSplitMatchingFound(int32_t) {}

// not built yet
void tZoneThing::RemoveLastMatching() {}

// not built yet
void tZoneThing::RemoveWorstMatching(int32_t) {}

// not built yet
bool tZoneThing::ZoneCntnrFitComplete(uint8_t, int32_t) const { return false; }

// not built yet
double tZoneThing::MaxZoneCntnrVolume(uint8_t, int32_t, double) const { return 0; }

// not built yet
bool tZoneThing::SplitMatchingFound(int32_t, std::unique_ptr<tPickZoneMatching>&) { return false; }

}  // namespace trv::cle
