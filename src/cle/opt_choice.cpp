// Which container type the next attempt of a pass searches, under the run's container-selection
// rule.
#include <cmath>
#include <exception>
#include <limits>

#include "cle/opt.hpp"
#include "cle/opt_text.hpp"
#include "cle/pick_zones.hpp"
#include "cle/sol.hpp"
#include "engine/opt_pickers.hpp"
#include "foundation/engine_geometry.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/capacity_estimates.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/min_cost_select.hpp"

namespace trv::cle {

namespace {

// What one container of the type takes of the remaining boxes.
double OneContainerEstimate(tBData& bd, const TContainerInfo& c) {
    double vol = 0, special = 0, total = 0, specialTotal = 0;
    EstimateContainerVolumes(bd, c, c.index, vol, special, total, specialTotal, false);
    return vol;
}

}  // namespace

// Narrows the pass to one type: the run's rule picks an index among the open, allowed types, and a
// true return means containerIndex is usable. The early false returns leave containerIndex as the
// caller passed it; later on, kNoContainerIndex stands for no pick. fellBack can be true together
// with a true return, when a type was picked but the rule did not vouch for it. The call also sets
// loop.final, the zone filter and zoneSet, and may rewrite the run's rule for later calls.
bool TOpt::NextContainerFound(TBigSet& candidateSet, int32_t& containerIndex, bool& fellBack) {
    int32_t step = 1;
    try {
        TXMLOptInfo& opts = Options();
        tBData& bd = Boxes();
        TCData& cd = Containers();
        const tGData& g = GapData();
        const int32_t nk = static_cast<int32_t>(cd.containers.size());
        // New entries start at 0, which means open. The lambdas below index this vector without a
        // bounds check, so it must cover all types first.
        if (static_cast<int32_t>(loop.closed.size()) < nk) loop.closed.resize(static_cast<std::size_t>(nk), 0);
        auto open = [&](int32_t i) { return loop.closed[static_cast<std::size_t>(i)] == 0; };
        auto allowed = [&](int32_t i) { return cd.ContainerAllowed(candidateSet, i); };
        auto C = [&](int32_t i) -> TContainerInfo& { return cd.containers[static_cast<std::size_t>(i)]; };
        const tPickContext picks{cd, g, loop.closed, candidateSet};

        fellBack = false;
        bool any = false;
        for (int32_t i = 0; i < nk && !any; ++i) any = open(i) && allowed(i);
        if (!any) return false;

        step = 2;
        // A working copy: the switch to rule 2 in pick-zone mode lasts for this call only, whereas
        // assignments to opts.containerselectionrule further down persist.
        uint8_t rule = opts.containerselectionrule;
        const bool zoneMode = rule == 10;
        if (zoneMode) {
            // The matching's last container, and any beyond it, takes what is left as largest first;
            // the pre-pass offers its one container once.
            const int32_t resources = zones->resources.count;
            // With 3 resources, lcIndex 2 already goes to rule 2 outside the pre-pass, and lcIndex
            // 3 goes to rule 2 or, in the pre-pass, ends the search.
            if (sol->lcIndex >= resources) {
                if (prepassRunning) return false;
                rule = 2;
            } else if (!prepassRunning && sol->lcIndex >= resources - 1) {
                rule = 2;
            }
        }
        // Outside the pick-zone mode no box has a zone allocated: an active set would shut them all out.
        if (zoneMode)
            bd.zoneFilter = bd.pickZones;
        else
            bd.zoneFilter.Clear();
        zoneSet.Clear();
        bool retry = false;
        // Handed out as fellBack at the end. Rules that clear it before picking report no fallback
        // even when they find nothing; the others clear it only on success.
        bool notFound = true;
        bool found = false;
        int32_t ci = kNoContainerIndex;

        auto minCost = [&] {
            tMinCostSelect select(cd, bd, candidateSet);
            bool single = false;
            bool costFound = false;
            ci = select.SelectContainer(single, costFound);
            notFound = !costFound;
            retry = single;
            // Any index outside the container list becomes the single "none" value that the later
            // checks compare with.
            if (ci < 0 || ci >= nk) ci = kNoContainerIndex;
        };

        switch (rule) {
            case 255:  // -1
            case 9: {
                loop.final = false;
                notFound = false;
                ci = PickLargestCapacity(picks);
                break;
            }
            case 1: {
                // Under this feature odd tries use the minimum cost selection and even tries the
                // volume pick.
                if (RunHasFeature(opts, ftrSorplin) && loop.tries % 2 == 1) {
                    loop.final = true;
                    minCost();
                    break;
                }
                loop.final = false;
                notFound = false;
                ci = PickLargestVolumeCapacity(picks, loop.kept ? &loop.kept->loadedVolume : nullptr);
                // Applies only while the pass has kept no load. If the largest type has room for
                // 60 but one container would take only 40 of the remaining boxes, the choice is
                // made again under rule 8 or 2.
                if (!loop.kept && ci != kNoContainerIndex) {
                    const double e = OneContainerEstimate(bd, C(ci));
                    if (g.GreaterByHalfGap(C(ci).VolumeCapacity(), e)) retry = true;
                }
                break;
            }
            case 2:
            case 5: {
                // Rule 2 settles on its one type, while rule 5 leaves the pass free to try others.
                loop.final = rule == 2;
                notFound = false;
                const bool vantric = opts.isVantric;
                auto key = [&](const TContainerInfo& c) {
                    if (!vantric) return c.cappedVolume;
                    if (TolGreater(bd.maxHeight, c.doorHeight))
                        return bd.HasMixedSequences() ? 5 * c.doorHeight - c.width : 2000 - c.width;
                    // Among types with the same door height the narrower gets the larger key:
                    // widths 230 and 240 give 770 and 760 here.
                    return 1000 - c.width;
                };
                double bestWeight = 0;
                ci = PickLargestThenWeightOrCost(picks, key, bestWeight);
                if (ci != kNoContainerIndex && !vantric && !opts.isNisprel && sol->containersAvailable > 1)
                    SizeCheck(candidateSet, ci);
                break;
            }
            case 3:
                loop.final = true;
                minCost();
                break;
            case 4:
            case 11: {
                loop.final = false;
                ci = PickClosestCapacity(picks, loop.remainingVolume);
                if (ci != kNoContainerIndex) notFound = false;
                break;
            }
            case 6: {
                loop.final = false;
                notFound = false;
                ci = PickLowestSequence(picks);
                break;
            }
            case 8:
                loop.final = false;
                notFound = false;
                ci = PickCheapestHolding(picks, loop.remainingVolume);
                break;
            case 10: {
                loop.final = true;
                tResourceArray& res = zones->resources.source;
                std::size_t pick = res.size();
                for (std::size_t r = 0; r < res.size(); ++r) {
                    const int32_t k = res[r].cntnrix;
                    // A resource whose zones are empty has been used or has nothing to serve.
                    // Volumes within half a gap of each other keep the earlier resource.
                    if (res[r].zones.IsEmpty() || k < 0 || k >= nk) continue;
                    if (pick == res.size() || g.GreaterByHalfGap(C(k).cappedVolume, C(res[pick].cntnrix).cappedVolume))
                        pick = r;
                }
                if (pick < res.size()) {
                    tResource& chosen = res[pick];
                    ci = chosen.cntnrix;
                    bd.zoneFilter = chosen.zones;
                    zoneSet = chosen.priorityzones;
                    // Must follow the two assignments above, which still need the resource's sets.
                    // Clearing makes the next call skip this resource.
                    chosen.zones.Clear();  // used
                    notFound = false;
                }
                break;
            }
            default:  // 0, 7 and every value above 11
                loop.final = true;
                ci = PickSequenceThenLargest(picks);
                if (ci != kNoContainerIndex) notFound = false;
                break;
        }
        found = ci != kNoContainerIndex;
        containerIndex = ci;

        step = 999;
        // Rule 11 ends on the last type in the list, index 3 of 4, once that type is picked or
        // nothing else is. It is reopened with its full availability and becomes the only
        // candidate in the caller's set; later calls then run under rule 2.
        if (opts.containerselectionrule == 11 && (!found || ci == nk - 1)) {
            ci = nk - 1;
            TContainerInfo& last = C(ci);
            last.preferred = true;
            last.availableCount = last.availability;
            loop.closed[static_cast<std::size_t>(ci)] = 0;
            candidateSet.Clear();
            candidateSet.Add(ci);
            opts.containerselectionrule = 2;
            cd.hasPreferred = true;
            found = true;
            containerIndex = ci;
        }
        if (retry) {
            if (!found) {
                fellBack = true;
                return false;
            }
            // The new rule stays in the options. Neither rule 8 nor rule 2 asks for a retry, so
            // the call below recurses only once.
            opts.containerselectionrule = (opts.containerselectionrule == 3 || cd.costsInUse) ? 8 : 2;
            return NextContainerFound(candidateSet, containerIndex, fellBack);
        }
        fellBack = notFound;
        return found;
    } catch (const std::exception& e) {
        // A failure counts as no type found; whatever the call had already changed in the options,
        // loop or zone state stays changed.
        Log(OptFmt("Exception found in NextContainerFound: %d %s", step, e.what()));
        return false;
    }
}

// Expects ci to be a valid index and changes it only when a qualifying type turns up.
void TOpt::SizeCheck(const TBigSet& candidateSet, int32_t& ci) {
    tBData& bd = Boxes();
    TCData& cd = Containers();
    const tGData& g = GapData();
    const int32_t nk = static_cast<int32_t>(cd.containers.size());
    const TContainerInfo& chosen = cd.containers[static_cast<std::size_t>(ci)];
    const double e = OneContainerEstimate(bd, chosen);
    const double W = TotalRemainingWeight(bd);
    const bool nests = bd.nestingUsed;
    // A pallet is reconsidered when the estimate fills clearly less than 70 percent of it: at
    // volume 10, an estimate of 6 triggers the check and 8 does not. Other types need only spare
    // volume, plus the capacity for all remaining weight.
    const bool redo = nests || (chosen.isPallet && g.GreaterByHalfGap(0.7 * chosen.cappedVolume, e)) ||
                      (!chosen.isPallet && g.GreaterByHalfGap(chosen.cappedVolume, e) && chosen.weightCapacity >= W - 1e-5);
    if (!redo) return;
    // Cleared even if the scan below finds nothing, so the pass may go on to further types.
    loop.final = false;
    int32_t best = -1;
    for (int32_t i = 0; i < nk; ++i) {
        if (loop.closed[static_cast<std::size_t>(i)] != 0 || !cd.ContainerAllowed(candidateSet, i)) continue;
        const TContainerInfo& c = cd.containers[static_cast<std::size_t>(i)];
        // With nesting in use the volume and weight tests are skipped and every open, allowed type
        // competes.
        if (!nests && !(g.GreaterByHalfGap(c.cappedVolume, e) && c.weightCapacity >= W - 1e-5)) continue;
        if (best < 0) {
            best = i;
            continue;
        }
        const TContainerInfo& b = cd.containers[static_cast<std::size_t>(best)];
        const bool same = g.WithinHalfGap(c.cappedVolume, b.cappedVolume);
        // Smallest capped volume wins; within half a gap, fewer zones decide, then the higher
        // weight capacity.
        if (g.LessByHalfGap(c.cappedVolume, b.cappedVolume) || (same && b.zones.size() > c.zones.size()) ||
            (same && b.zones.size() == c.zones.size() && c.weightCapacity - b.weightCapacity > 1e-5))
            best = i;
    }
    // Nothing holds the estimate: the first choice stands.
    if (best >= 0) ci = best;
}

}  // namespace trv::cle
