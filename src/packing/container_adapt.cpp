// Container adaptation after box preprocessing: container settings that the boxes of the run make
// pointless or harmful are switched off, the stacking-points mode moves the weight limit into the
// value limit, and under one customer rule a pallet grows to its largest predefined layer.
#include <algorithm>

#include "packing/box_preprocess.hpp"
#include "packing/box_preprocess_internal.hpp"

namespace trv {

using namespace boxprep::detail;

namespace {

// Longest and widest predefined layer that the remaining units can fill on this container.
void GrowToPredefinedLayers(const tBData& bd, TContainerInfo& k) {
    double E = k.length;
    double D = k.width;
    for (const auto& bp : bd.boxes) {
        const double q = bp->remaining;
        for (const auto& cp : bp->configs) {
            const tConfigInfo& c = *cp;
            if (!c.isPredefinedLayer || !c.MatchesContainer(k)) continue;
            const double u = c.givenUnits;
            const bool qualifies =
                (k.width / 2 >= k.length || q >= u / 2) && (k.width / 2 <= k.length || q >= u);
            if (!qualifies) continue;
            E = std::max(E, c.length);
            D = std::max(D, c.width);
            if (c.mirroring == 4) {  // the layer may also be turned
                D = std::max(D, c.length);
                E = std::max(E, c.width);
            }
        }
    }
    if (E > k.length) {
        k.pallet.maxlengthoverhang += (E - k.length) / 2;
        k.ChangeLength(E);
        // A container without a prepared length has no volume to scale.
        if (k.savedLength != 0) k.cappedVolume = k.cappedVolume / k.savedLength * E;
        k.cappedVolumeIfFinal = k.cappedVolume;
        k.savedLength = E;
    }
    if (D > k.width) {
        k.pallet.maxwidthoverhang += (D - k.width) / 2;
        k.ChangeWidth(D);
        if (k.savedWidth != 0) k.cappedVolume = k.cappedVolume / k.savedWidth * D;
        k.cappedVolumeIfFinal = k.cappedVolume;
        k.savedWidth = D;
    }
}

}  // namespace

void AdaptContainers(tBData& bd, TCData& cd) {
    if (bd.options == nullptr) return;
    const TXMLOptInfo& o = Opts(bd);
    const bool oneBoxType = bd.boxes.size() == 1;
    const bool singleUnits =
        std::all_of(bd.boxes.begin(), bd.boxes.end(), [](const auto& b) { return b->remaining == 1; });
    for (TContainerInfo& k : cd.containers) {
        if (k.isPallet && k.pallet.spreadblocks && oneBoxType &&
            (bd.boxes.front()->supportsSameFootprintOnly || bd.boxes.front()->topType == ttTapered)) {
            k.pallet.spreadblocks = false;
            k.pallet.fliplayers = false;
        }
        if (k.settings.straightstackonly) bd.footprintRulesUsed = true;
        if (bd.boxes.size() <= 1 || singleUnits) {
            k.settings.loadproducttogether = false;
            k.settings.loadproductsconsecutively = false;
            k.settings.keepitemsinonecontainer = false;
            k.settings.neversplitboxes = false;
        }
        if (!bd.mixedSequences || !o.sequencemixok) {
            k.settings.seqseparatorthickness = 0;
            k.separatorsUsable = false;
        }
        if (bd.unstackableFloorHeavy) {
            // The box weights are stacking points now; the real weight limit applies to the costs.
            k.valueMax = k.weightCapacity;
            k.weightCapacity = 927.0;
            k.savedWeightCapacity = 927.0;
        }
        if (Has(bd, ftrHZV)) GrowToPredefinedLayers(bd, k);
    }
}

}  // namespace trv
