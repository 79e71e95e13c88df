// The strategy a build draws at its start, and the layer-mode decision.
#include <algorithm>
#include <cmath>

#include "cle/build_load.hpp"
#include "engine/choice_rules.hpp"
#include "engine/zone_targets.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

void tBuildLoad::DecideLayerMode() noexcept {
    const TContainerInfo& C = *container;
    singleTypePattern = C.pallet.loadinlayers && boxData->boxTypeCount == 1;
    if (options->isHZV || options->isLomberk || !singleTypePattern) return;
    const tBoxInfo* box = nullptr;
    for (const auto& b : boxData->boxes) {
        if (PerBox(boxTarget, *b) > 0) {
            box = b.get();
            break;
        }
    }
    if (box == nullptr && !boxData->activeBoxes.empty()) box = boxData->activeBoxes.front();
    const tConfigInfo* base = box != nullptr ? box->mainConfig : nullptr;
    if (base == nullptr) {
        singleTypePattern = false;
        return;
    }
    const int32_t quantity = PerBox(boxTarget, *box);
    if (TolGreater(2 * C.LoadFloorArea(), base->FootPrint() * quantity)) {
        singleTypePattern = false;
    } else if (TolGreater(std::max(base->length, base->width), std::min(C.length, C.width) / 2)) {
        singleTypePattern = false;
    }
    if (singleTypePattern && !box->ConfigsMatchMainHeight()) singleTypePattern = false;
}

void tBuildLoad::DrawAlternateSwitch() noexcept {
    // A layer space keeps its choice; nothing else fixes it.
    drawSwitchA = !space.layerLoading && NextRandom() > 0.5 + 1e-5;
}

void tBuildLoad::DrawStrategy(tBuildCall& call) {
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *options;
    tBData& bd = *boxData;

    // 1. Volume cap factor; an empty load always may fill the whole cap.
    drawnRatio = 1.0;
    if (!C.settings.keepitemsinonecontainer && !gapData->WithinHalfGap(effectiveVolume, 0)) {
        drawnRatio = VolumeCapFactor(NextRandom());
    }
    // 2., 3. Roll switches.
    frontRowSwitch = true;
    if (bd.hasRolls && (!bd.fixedBoxes.empty() || searchCount1 == 0)) {
        drawPreferLow = true;
    } else if (!bd.hasRolls) {
        drawPreferLow = false;
    } else {
        drawPreferLow = TolGreater(std::min(bd.minLength, bd.minWidth), C.width / 2);
    }
    // 4. The cumulative target volume starts at what is loaded.
    savedEffectiveVolume = effectiveVolume;
    // 5. Alternate switch.
    if (space.layerLoading || layerMode) {
        drawSwitchA = false;
    } else {
        drawSwitchA = NextRandom() > 0.5 + 1e-5;
    }
    // 6. Score switch.
    drawSwitchB = NextRandom() < 0.5 - 1e-5;
    // 7. Corner switch: the box data's corner rule is never set in this port, so the draw is taken
    // and the switch ends false.
    {
        const double r = NextRandom();
        bool corner = r < 0.5 - 1e-5 ? !C.HasZones() : false;
        const bool cornerRule = false;
        corner = corner && cornerRule && C.HasNoProfile() && !C.loadBottomToTop && !layerMode;
        singleRowSwitch = corner;
    }
    // 8. Weight factors on a pallet layer space.
    if (C.isPallet && space.layerLoading) {
        scoreWeight1 *= 0.9 + 0.2 * NextRandom();
        scoreWeight2 *= 0.9 + 0.2 * NextRandom();
        scoreWeight3 *= 0.9 + 0.2 * NextRandom();
        scoreWeight4 *= 0.9 + 0.2 * NextRandom();
    }
    // 9. Wide first.
    call.wideFirst = NextRandom() > 0.5 + 1e-5;
    // 10. Near-round switch.
    if (o.isHZV || o.isLomberk) {
        steadyBuild = true;
    } else {
        steadyBuild = C.floorVaries || C.ceilingVaries || (C.loadBottomToTop && C.IsHighShape()) ||
                      ((bd.hasRolls || rollsPending) && !(bd.hasRolls && bd.allStandingRolls));
    }
    // 11. Block-index switch.
    feasibilitySwitch = searchCount1 > 2 ? NextRandom() > 0.75 + 1e-5 : true;
    // 12., 13. Overlap switch and allowance.
    drawSwitchC = NextRandom() > 0.5 + 1e-5;
    drawnWeight = 50 * NextRandom();
    // 14. Layer override.
    if ((o.isHZV || o.isLomberk) && bd.layerQuantityCut) {
        const int variant = o.ThreadVariant();
        if (variant == 2 || variant == 3) {
            layerOverride = false;
        } else if (variant == 0) {
            layerOverride = true;
        } else if (std::max(5, C.settings.maxnonimproveiters / 10) >= searchCount1) {
            layerOverride = true;
        } else {
            const tBuildLoad* best = dynamic_cast<const tBuildLoad*>(startLoad);
            layerOverride = layerOverride && best != nullptr && best->zoneUnits > 0;
        }
        container->pallet.minutilforlayers = layerOverride ? 20.0 : C.savedMinUtilForLayers;
    } else {
        layerOverride = false;
    }
    // 15. Group exclusion.
    tGroupInfo* slot = runSettings.seqGroup2Active ? seqGroup2 : seqGroup;
    seqGroup = slot;
    // A group carried from an earlier build whose goods this space does not take, or (one stop at a
    // time) none of whose goods are of the stop the build starts with, would let nothing be placed
    // here: another group is chosen. Such a group holds only another zone's goods, or a later
    // stop's while the first stop's goods are another group's.
    if (seqGroup != nullptr) {
        const bool oneStop = call.value == -1 && !o.usesequencewithingroups && o.numstagingpositions < 1 &&
                             o.maxseqlookahead < 1;
        const int32_t first = oneStop ? NextSequence(call, -1) : 0;
        if (!GroupHasGoodsForSpace(bd, seqGroup, boxRemaining, space, first, !oneStop, o.isHZV || o.isLomberk))
            seqGroup = nullptr;
    }
    if (seqGroup != nullptr) {
        SetNextSequence(seqGroup);
    } else {
        ChooseNextGroup(seqGroup);
    }
    seqGroup2 = nullptr;
    if (!o.isVantric && startLoad != nullptr && !startLoad->allIn && !o.groupnumberisprimarysequence &&
        !o.IsSingleLCMode() && bd.groups.size() > 1) {
        if (!runSettings.seqGroup2Active && !(NextRandom() > 0.33 + 1e-5)) {
            for (const auto& g : bd.groups) g->excluded = false;
        }
        if (seqGroup == nullptr && bd.numBatches < bd.numGroupParts && C.settings.maxnonimproveiters > 0 &&
            NextRandom() > 0.66 + 1e-5) {
            const int32_t n = static_cast<int32_t>(bd.groups.size());
            const int32_t ix = std::min(RandomInt(n - 1), n - 1);
            tGroupInfo& g = *bd.groups[static_cast<std::size_t>(ix)];
            if (g.IsGroup()) g.excluded = !(o.isTressunCarsResh || o.isTressunCarsProg);
        }
    }
    // 16., 17. Stacking base and factors.
    heightFractionCap = 1.0;
    if (C.isPallet) {
        for (const auto& b : bd.boxes) {
            if (PerBox(boxRemaining, *b) <= 0) continue;
            b->stackingFactor = static_cast<double>(RoundUp64((0.6 * NextRandom() + 0.4) * 10)) / 10;
        }
    } else if (C.HasNoProfile()) {
        double v = 0;
        double w = 0;
        for (const auto& b : bd.boxes) {
            const int32_t n = PerBox(boxRemaining, *b);
            if (n <= 0) continue;
            v += b->UnitVolume() * n;
            w += b->UnitWeight() * n;
            const double r = NextRandom();
            double lo = 0.2;
            double hi = 0.4;
            if (numUnits > 99) {
                lo = 0.5;
                hi = 0.8;
            } else if (r > 0.8 + 1e-5) {
                b->stackingFactor = 0.5;
                continue;
            } else if (r > 0.6 + 1e-5) {
                b->stackingFactor = 0.6;
                continue;
            }
            if (r > hi + 1e-5) {
                b->stackingFactor = 0.7;
            } else if (r > lo + 1e-5) {
                b->stackingFactor = 0.8;
            } else {
                b->stackingFactor = 1.0;  // no low-stack flag is kept: the unlowered factor
            }
        }
        // Without a volume capacity the base stays whole; without a weight capacity weight never
        // needs more containers than volume.
        const double vc = C.VolumeCapacity();
        if (vc > 0) {
            const int64_t nv = RoundUp64(v / vc);
            const int64_t nw = C.weightCapacity > 0 ? RoundUp64(w / C.weightCapacity) : 0;
            if (nv < nw) {
                heightFractionCap = v / static_cast<double>(std::max<int64_t>(1, nw)) / vc;
                if (bd.hasRolls) heightFractionCap *= 4 / M_PI;
            }
        }
    } else {
        for (const auto& b : bd.boxes) {
            if (PerBox(boxRemaining, *b) <= 0) continue;
            b->stackingFactor = NextRandom() >= 0.25 - 1e-5 ? 0.66 : 0.8;
        }
    }
    for (const auto& p : packages) {
        if (p->box != nullptr) p->factor = p->box->stackingFactor;
    }
}

double tBuildLoad::LayerTopArea() const noexcept {
    // Tops at or above the layer base, inside the load space's footprint.
    double a = 0;
    for (const auto& b : blocks) {
        if (!TolGreaterEqual(b->top(), space.bottom())) continue;
        const double l = std::min(b->front(), space.front()) - std::max(b->back(), space.back());
        const double w = std::min(b->right(), space.right()) - std::max(b->left(), space.left());
        if (l > 0 && w > 0) a += l * w;
    }
    return a;
}

}  // namespace trv::cle
