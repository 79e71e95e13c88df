// Tiers of stable pallets: each zone is one tier whose height comes from the box types that can
// form a full, even tier; the next tier starts at the corner where the previous one ended. The
// load space's single-layer flag (zoneFlag1) with its reference height (initialHeight) is the tier:
// while it is set the zone loop goes on and the construction keeps to packages of that height.
#include <cmath>

#include "cle/sol.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/numbers.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

bool Near(double a, double b) noexcept { return std::fabs(a - b) <= 0.00001; }

double FirstConfigHeight(const tBoxInfo& b) noexcept { return b.configs.empty() ? b.height : b.configs[0]->height; }
double FirstConfigFootprint(const tBoxInfo& b) noexcept {
    return b.configs.empty() ? b.length * b.width : b.configs[0]->length * b.configs[0]->width;
}

// The corner at which the last block of the zone ended, as a load start code: the two scans
// number the corners differently (front-right, back-right, front-left).
int32_t EndCorner(const tZoneLoad& load, const TContainerInfo& c, int32_t zone, int32_t frontRight, int32_t backRight,
                  int32_t frontLeft, int32_t none) noexcept {
    for (int32_t i = load.blocks.Count() - 1; i >= 0; --i) {
        const tBlockInfo& b = *load.blocks[i];
        if (b.zoneIndex != zone) continue;
        if (Near(b.front(), c.front()) && Near(b.right(), c.right())) return frontRight;
        if (Near(b.back(), c.back()) && Near(b.right(), c.right())) return backRight;
        if (Near(b.front(), c.front()) && Near(b.left(), c.left())) return frontLeft;
    }
    return none;
}

}  // namespace

void tSol::PlanStableTier(int32_t s) {
    tZoneLoad& L = *cur;
    TContainerInfo& C = *container;
    tSpaceData& sp = L.space;
    double total = 0;
    for (const tBoxInfo* b : bData->activeBoxes) total += b->unitVolume * b->remaining;
    // Without a usable volume one more container is all that is counted.
    int64_t n = C.usableVolume > 0 ? RoundUp64(total / C.usableVolume) : 1;
    const double f = (0.45 * static_cast<double>(lcIndex + n) > 0.6 * (lcIndex + 1) || n <= 2) ? 0.6 : 0.45;
    const auto z = static_cast<std::size_t>(zoneIndex);
    const bool hasZones = C.HasZones();
    if (zoneIndex > 0 && hasZones && z - 1 < C.zones.size() && TolGreater(C.zones[z - 1].height - f * C.height, 0)) {
        sp.zoneFlag1 = false;
        sp.height = C.height;
        C.zones[z - 1].height = C.height;
        if (C.pallet.fliplayers) sp.startCorner = EndCorner(L, C, zoneIndex - 1, 2, 3, 1, sp.startCorner);
        return;
    }
    const double half = C.settings.maxsupportheightdiff / 2;
    const double c = n > 2 ? 1.33 : 0.9;
    const double floor = sp.length * sp.width;
    double U = 0;
    double V = 0;
    int32_t bestUnits = 0;
    for (const tBoxInfo* b1 : bData->activeBoxes) {
        const int32_t left1 = tBuildLoad::PerBox(L.boxRemaining, *b1);
        if (left1 <= 0 || (s != -1 && b1->sequence != s)) continue;
        double area = 0;
        int32_t units = 0;
        for (const tBoxInfo* b2 : bData->activeBoxes) {
            const int32_t left2 = tBuildLoad::PerBox(L.boxRemaining, *b2);
            if (left2 <= 0 || b2->sequence != b1->sequence || b2->stackIx != b1->stackIx) continue;
            if (std::fabs(FirstConfigHeight(*b2) - FirstConfigHeight(*b1)) > half + 0.00001) continue;
            units += left2;
            area += left2 * FirstConfigFootprint(*b2);
        }
        const bool odd = zoneIndex % 2 == 1;
        if (TolGreater(area - c * floor, 0) && ((odd && units > bestUnits) || (!odd && TolGreater(area - U, 0)))) {
            U = area;
            V = FirstConfigHeight(*b1);
            bestUnits = units;
        }
    }
    if (TolGreater(U - c * floor, 0)) {
        sp.zoneFlag1 = true;
        sp.initialHeight = V;
        if (zoneIndex > 0 && hasZones && z - 1 < C.zones.size()) {
            V += C.zones[z - 1].height;
            if (C.pallet.fliplayers) sp.startCorner = EndCorner(L, C, zoneIndex - 1, 2, 1, 3, sp.startCorner);
        }
        V += half;
        sp.height = V;
        if (hasZones && z < C.zones.size()) C.zones[z].height = V;
    } else {
        sp.zoneFlag1 = false;
        sp.height = C.height;
        if (hasZones && z < C.zones.size()) C.zones[z].height = V;
    }
}

}  // namespace trv::cle
