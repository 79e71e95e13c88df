// The start of every build of the pallet engine: the load readied for the cycles (footprint
// pieces, the build's packages, spots, sequence and group state, the first layer) and the build's
// strategy drawn from the load's random walk, in a fixed order, so that successive builds differ
// and each repeats; in the container's first zone the run's fixed boxes are placed first.
#include <algorithm>

#include "engine/choice_rules.hpp"
#include "engine/search_support.hpp"
#include "engine/unit_rest.hpp"
#include "engine/zone_targets.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {

// A per-box count of box; 0 for a box outside the arrays.
int32_t CountOf(const std::vector<int32_t>& counts, const tBoxInfo* box) noexcept {
    if (box == nullptr || box->index < 0 || static_cast<std::size_t>(box->index) >= counts.size()) return 0;
    return counts[static_cast<std::size_t>(box->index)];
}

void ClearCount(std::vector<int32_t>& counts, const tBoxInfo* box) noexcept {
    if (box != nullptr && box->index >= 0 && static_cast<std::size_t>(box->index) < counts.size())
        counts[static_cast<std::size_t>(box->index)] = 0;
}

}  // namespace

bool tBuildLoad::AdvanceAllPriorities(bool reset, bool skip) {
    activeCounts_.clear();
    for (const tBoxInfo* b : bdat->activeBoxes) activeCounts_.push_back(CountOf(Remaining, b));
    return bdat->AdvancePriorities(LoadSpace, activeCounts_, reset, skip);
}

void tBuildLoad::SetupBuild() {
    TContainerInfo& C = *container;
    tBData& bd = *bdat;
    const TXMLOptInfo& O = *optinfo;

    // 1. What is to be loaded; where the container stands in the run's list.
    CountBoxTypesToLoad();
    SingleBoxLayersTest();
    containerIx = 0;
    if (cdat != nullptr) {
        for (std::size_t i = 0; i < cdat->containers.size(); ++i)
            if (&cdat->containers[i] == container) containerIx = static_cast<int32_t>(i);
    }

    // 2. The product-together box of an earlier build.
    if (ZoneUnits == 0 && LastBox != nullptr) {
        if (CountOf(Remaining, LastBox) == 0 ||
            (!C.settings.loadproductsconsecutively && (!C.autoZoned || C.isPallet))) {
            ClearCount(PickedCount, LastBox);
            LastBox = nullptr;
        }
    }

    // 3., 4. Footprint pieces, the build's packages and their classes.
    if (O.isKettrival) {
        KeepPiecesInSpace();
    } else {
        RebuildFootprintPieces(false);
    }
    Packages.assign(bd.packages.begin(), bd.packages.end());
    ResetPackageClasses();
    if (!layered) FlagTopPackages(Packages);

    // 5. Size ratio.
    if (C.settings.keepitemsinonecontainer || (gdat != nullptr && gdat->WithinHalfGap(effvolume, 0))) {
        BuildRatio = 1.0;
    } else {
        BuildRatio = VolumeCapFactor(NextRandom());
    }

    // 6. Roll rule switches.
    BuildSwitchC = 1;
    BuildSwitchA = 0;
    if (bd.onlyRolls) {
        if (!bd.fixedBoxes.empty() || ZoneRound == 0 || TolGreater(std::min(bd.minLength, bd.minWidth), C.width / 2))
            BuildSwitchA = 1;
    }
    StartEffVolume = effvolume;

    // 7. Score switches and weights.
    SortDistances = LoadSpace.compacting || layered ? 0 : (TolGreater(NextRandom(), 0.5) ? 1 : 0);
    AltScoreWeights = TolLess(NextRandom(), 0.5) ? 1 : 0;
    ComplexBuild = TolLess(NextRandom(), 0.5) && !C.HasZones() && bd.singlePlainBoxType && C.heightPoints.empty() &&
                           C.floorPoints.empty() && !C.loadBottomToTop && !layered
                       ? 1
                       : 0;
    if (C.isPallet && LoadSpace.compacting) {
        PosWeight1 *= RandomBetween(0.9, 1.1);
        PosWeight2 *= RandomBetween(0.9, 1.1);
        PosWeight3 *= RandomBetween(0.9, 1.1);
        PosWeight4 *= RandomBetween(0.9, 1.1);
    }

    // 8. Spot switches.
    wideSpotSwitch = TolGreater(NextRandom(), 0.5);
    if (O.isHZV) {
        BuildSwitchE = 1;
    } else {
        const bool standingRollsOnly = bd.onlyRolls && bd.allStandingRolls;
        BuildSwitchE = (C.loadBottomToTop && C.IsHighShape()) || ((bd.onlyRolls || RollsPending != 0) && !standingRollsOnly)
                           ? 1
                           : 0;
    }

    // 9. Centre-of-gravity switch, score switch, random scale.
    BuildSwitchD = ZoneRound <= 2 ? 1 : (TolGreater(NextRandom(), 0.75) ? 1 : 0);
    BuildSwitchG = TolGreater(NextRandom(), 0.5) ? 1 : 0;
    RandomScale = NextRandom() * 50;

    // 10. Layer-pattern switch.
    if (O.isHZV && bd.PatternSwitch) {
        const int variant = O.ThreadVariant();
        if (variant == 2 || variant == 3) {
            BuildSwitchF = 0;
        } else if (variant == 0) {
            BuildSwitchF = 1;
        } else if (ZoneRound <= std::max(5, C.settings.maxnonimproveiters / 10)) {
            BuildSwitchF = 1;
        } else if (RefLoad == nullptr || RefLoad->ZoneUnits <= 0) {
            BuildSwitchF = 0;
        }
        C.pallet.minutilforlayers = BuildSwitchF != 0 ? 20.0 : C.savedMinUtilForLayers;
    } else {
        BuildSwitchF = 0;
    }

    // 11. Groups.
    GroupA = ZoneFlag != 0 ? NextGroup : CurGroup;
    // A group carried from the start load (an earlier zone's) whose goods this space does not take
    // would let nothing be placed here: another group is chosen.
    if (GroupA != nullptr &&
        !GroupHasGoodsForSpace(bd, GroupA, Remaining, LoadSpace, 0, true,
                               RunHasFeature(O, ftrKettrival) || RunHasFeature(O, ftrHZV)))
        GroupA = nullptr;
    if (GroupA != nullptr) {
        GroupLowestSeq(GroupA);
    } else {
        ChooseNextGroup(GroupA);
    }
    GroupB = nullptr;

    // 12. A group and a batch left out of this build, drawn while the search still lacks units. A
    // batch left out of the last build is back in this one whatever is drawn: a stale mark kept a
    // stop out of every later build (of the next zone too), and the later stops, placed first,
    // then left it no place.
    for (auto& b : bd.batches) b->flagged = false;
    if (RefLoad != nullptr && !RefLoad->allloaded) {
        const auto groups = static_cast<int32_t>(bd.groups.size());
        const auto batches = static_cast<int32_t>(bd.batches.size());
        const int32_t patience = C.settings.maxnonimproveiters;
        if (!O.groupnumberisprimarysequence && !O.IsSingleLCMode() && groups > 1) {
            for (auto& g : bd.groups) g->excluded = false;
            if (GroupA == nullptr && batches < bd.numGroupParts && patience > 0 &&
                TolGreater(NextRandom(), 0.66)) {
                tGroupInfo& g = *bd.groups[static_cast<std::size_t>(RandomInt(groups - 1))];
                if (g.IsGroup()) g.excluded = true;
            }
        }
        if (!O.eachseqmustbefinished && O.maxseqlookahead == 0 && batches > 2) {
            // Only the last stop is left out: an earlier one left out found the later stops placed
            // where it had to go, in every build that started from such a load (a zone's whole
            // stop unloaded). The draw that chose the batch is still made, so the walk goes on as it did.
            if (patience > 0 && TolGreater(NextRandom(), 0.66)) {
                (void)RandomInt(batches - 1);
                int32_t last = 0;
                for (const auto& b : bd.batches) last = std::max(last, b->sequence);
                for (auto& b : bd.batches) b->flagged = b->sequence == last;
            }
        }
    }

    // 13., 14. Random size factors: one of 0.5 .. 1.0 per box type, 0.4 for a draw of exactly 0.
    BuildFactor = 1.0;
    for (const auto& b : bd.boxes) {
        if (CountOf(Remaining, b.get()) == 0) continue;
        b->stackingFactor = static_cast<double>(RoundUp64((0.6 * NextRandom() + 0.4) * 10)) / 10;
    }
    for (tPackageInfo* p : Packages)
        if (p->box != nullptr) p->factor = p->box->stackingFactor;

    // 15., 16. Dimension statistics, spots, fixed boxes.
    bd.ComputeDimensionStats(Remaining, &LoadSpace, false);
    InitSpots();
    // Each fixed box in the builds of the zone that holds it (the first zone when none does).
    if (ZoneFlag != 0 || FixedBoxesInZone(*bdat, ZoneIndex)) PlaceFixedBoxes();

    // 17. Sequence state and priorities.
    if (LoadSpace.oneProductOnly) DiffBoxesUsed = 0;
    SeqFloor = -1;
    CurSeq = 999999;
    PrevSeq = -1;
    PrevSeq2 = -1;
    firstPlacement = true;
    BuildSwitchH = 0;
    AdvanceAllPriorities(true, O.isHZV && !layered);

    // 18. The first layer of a layered load.
    if (layered && ZoneUnits == 0) {
        LayerNo += 1;
        CurLayer.Init();
        if (LoadSpace.CoveredAreaSwitch && TolEqual(LoadSpace.length, C.length) && TolEqual(LoadSpace.width, C.width)) {
            const double covered = CoveredBottomArea();
            CurLayer.FreeTopArea = covered;
            CurLayer.NetFootprint = covered;
        }
    }
}

void tBuildLoad::PlaceFixedBoxes() {
    TopShapes.clear();
    tPackageInfo* p = nullptr;
    for (const auto& fixed : bdat->fixedBoxes) {
        const tFixedboxInfo& F = *fixed;
        if (F.zone != ZoneIndex) continue;
        const bool keep = p != nullptr && p->box == F.box && TolEqual(p->length, F.length) && TolEqual(p->width, F.width) &&
                          TolEqual(p->height, F.height);
        if (!keep) {
            p = nullptr;
            for (tPackageInfo* q : Packages) {
                if (q->box != F.box || q->BoxCount() != 1) continue;
                if (!TolEqual(q->length, F.length) || !TolEqual(q->width, F.width) || !TolEqual(q->height, F.height))
                    continue;
                if (q->IsSofa() && (q->rotation != F.rotation || q->config == nullptr || q->config->orientation != F.orientation))
                    continue;
                p = q;
                break;
            }
        }
        if (p == nullptr) continue;  // no package of its kind: nothing placed for it
        // Outside the container, on a place the load already fills, or where the unit would not
        // rest: not placed, its unit loaded freely.
        if (!FixedPlaceHolds(*container, blocks, F, p->config)) continue;
        // Nor where the units under it may not carry it: their stack count, stacking codes and
        // supported weight hold for a fixed unit as for any other.
        if (!StackRoomOk(*p, F) || !SupportedWeightOk(*p, F.crd)) continue;

        tSpotInfo* spot = nullptr;
        for (const auto& s : Spots) {
            if (!CoordsDiffer(s->crd, F.crd)) {
                spot = s.get();
                break;
            }
        }
        if (spot == nullptr) spot = AddSpot(F.crd, true, F.length, F.width, F.height, nullptr, false, 0);
        T3DCoord at = F.crd;
        PlacePackage(*p, at, true, F.crd);
        if (LastBox != nullptr) ClearCount(PickedCount, LastBox);
        LastBox = nullptr;
        if (spot != nullptr) RemoveSpotAt(Spots.IndexOf(spot), true);
        AddSpotsAroundPackage(*p, F.crd, F.crd, true, false);
    }
    MarkBlockCount();
}

}  // namespace trv::mpe
