// The optimizer thread's part in container-selection rule 10: zones no box must come from are
// dropped, zones that fill the largest container by themselves are loaded first (the single-zone
// pre-pass), and the two tests that decide whether a matching is run and whether its run wins.
#include <array>

#include "cle/opt.hpp"
#include "cle/pick_zones.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

namespace {

// One zone-dropping pass: the first zone, by code, that no box must come from but some box may
// come from leaves the zone set and every box type's zones; repeated until there is none.
void DropZonesNobodyNeeds(tZoneThing& zt, tBData& bd, const tGData& g) {
    tPickZoneVolumeArray must{}, may{};
    for (;;) {
        zt.CalcZoneMinMaxVolumes(must, may);
        int32_t drop = -1;
        for (int z = 0; z < kMaxPickZones && drop < 0; ++z) {
            if (!bd.pickZones.Contains(z)) continue;
            const auto zi = static_cast<std::size_t>(z);
            if (g.WithinHalfGap(must[zi], 0) && g.GreaterByHalfGap(may[zi], 0)) drop = z;
        }
        if (drop < 0) return;
        bd.matchedZones.Include(drop);
        for (const auto& bp : bd.boxes) {
            tBoxInfo& b = *bp;
            if (!b.extraCodes.Contains(drop)) continue;
            b.extraCodes.Exclude(drop);
            // The list's last entry takes the dropped zone's place.
            for (int32_t i = 0; i < b.pickZoneCount; ++i) {
                if (b.pickZoneList[static_cast<std::size_t>(i)] != drop) continue;
                b.pickZoneList[static_cast<std::size_t>(i)] = b.pickZoneList[static_cast<std::size_t>(b.pickZoneCount - 1)];
                --b.pickZoneCount;
                break;
            }
        }
        bd.pickZones.Exclude(drop);
    }
}

// Sum of the container-type volumes of a list of loaded containers (one per entry).
double ContainerVolumeOf(const TObjList<TFinalLoad>& loads) {
    double v = 0;
    for (int32_t i = 0; i < loads.Count(); ++i)
        if (const TContainerInfo* c = loads[i]->container) v += c->usableVolume;
    return v;
}

double EffectiveVolumeOf(const TObjList<TFinalLoad>& loads) {
    double v = 0;
    for (int32_t i = 0; i < loads.Count(); ++i) v += loads[i]->effectiveVolume;
    return v;
}

}  // namespace

void TOpt::DropUnneededZones() {
    // The first step of the pick-zone preparation: from here on an interrupt also ends the matching.
    zones->progress = &Progress();
    tBData& bd = Boxes();
    bd.matchedZones.Clear();
    DropZonesNobodyNeeds(*zones, bd, GapData());
}

void TOpt::SingleZonePrepass() {
    tBData& bd = Boxes();
    const tGData& g = GapData();
    tZoneThing& zt = *zones;
    const int32_t L = zt.LargestContainer();
    if (L < 0) return;
    const double V = Containers().containers[static_cast<std::size_t>(L)].cappedVolume;
    zt.resources.source.assign(1, tResource{L, TByteSet{}, TByteSet{}});
    zt.resources.count = 1;
    if (g.LessByHalfGap(TotalRemainingVolume(bd), V)) return;

    std::array<bool, kMaxPickZones> done{};
    tPickZoneVolumeArray must{}, may{};
    for (;;) {
        if (Progress().quitting.load(std::memory_order_relaxed)) break;
        zt.CalcZoneMinMaxVolumes(must, may);
        int32_t z = -1;
        for (int k = 0; k < kMaxPickZones; ++k) {
            const auto ki = static_cast<std::size_t>(k);
            if (done[ki] || !bd.pickZones.Contains(k)) continue;
            if (g.LessByHalfGap(may[ki], V)) {
                done[ki] = true;  // cannot fill a container by itself
                continue;
            }
            // A later zone wins a tie.
            if (z < 0 || g.GreaterThanMinusHalfGap(may[ki], may[static_cast<std::size_t>(z)])) z = k;
        }
        if (z < 0) break;
        zt.resources.source.assign(1, tResource{L, TByteSet{}, TByteSet{}});
        zt.resources.source[0].zones.Include(z);
        zt.resources.count = 1;
        for (const auto& bp : bd.boxes) {
            tBoxInfo& b = *bp;
            if (b.remaining <= 0) continue;
            if (b.extraCodes.Contains(z)) {
                b.pickZone = z;
                b.pickZoneMode = b.pickZoneCount == 1 ? 1 : 2;
            } else {
                zt.DeallocateBoxZone(b);
            }
        }
        OptimizeOnce();
        if (!currentLoads.IsEmpty() && currentLoads.First()->TotalBoxes() > 0)
            AppendFirstToResults();
        else
            done[static_cast<std::size_t>(z)] = true;
    }
    if (!g.LessByHalfGap(TotalRemainingVolume(bd), V)) DropZonesNobodyNeeds(zt, bd, g);
}

void TOpt::EstimateUtilization() { zones->utilizationestimate = 0.75; }

bool TOpt::MatchingMayBeBetter() {
    const tAvailableResources& r = zones->resources;
    if (bestLoads.Count() < r.count) return false;
    const auto& cs = Containers().containers;
    double resourceVolume = 0;
    for (const tResource& res : r.source)
        if (res.cntnrix >= 0 && static_cast<std::size_t>(res.cntnrix) < cs.size())
            resourceVolume += cs[static_cast<std::size_t>(res.cntnrix)].usableVolume;
    return GapData().LessThanPlusHalfGap(resourceVolume, ContainerVolumeOf(bestLoads));
}

bool TOpt::MatchingRunIsBetter() {
    if (currentLoads.Count() < bestLoads.Count()) return true;
    if (currentLoads.Count() > bestLoads.Count()) return false;
    const tGData& g = GapData();
    const double curE = EffectiveVolumeOf(currentLoads), bestE = EffectiveVolumeOf(bestLoads);
    const double curC = ContainerVolumeOf(currentLoads), bestC = ContainerVolumeOf(bestLoads);
    if (g.GreaterByHalfGap(curE, bestE)) return true;
    if (!g.WithinHalfGap(curE, bestE)) return false;
    if (g.LessByHalfGap(curC, bestC)) return true;
    if (!g.WithinHalfGap(curC, bestC)) return false;
    return TolGreater(bestMatchingScore, zones->resources.score);
}

}  // namespace trv::cle
