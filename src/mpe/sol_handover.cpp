// Between loaded containers: which of two finished loads is kept, and what the next container
// takes over from the one just finished.
#include "engine/loaded_container_rule.hpp"
#include "foundation/features.hpp"
#include "mpe/final_load.hpp"
#include "mpe/sol.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

namespace {

// Reduces a load to the figures the shared comparison rule works on. Only the mixed fill depends
// on drawWeight, so two loads are comparable only when both are given the same weight.
tLoadedContainerFigures FiguresOf(const TFinalLoad& x, double drawWeight) {
    tLoadedContainerFigures f;
    f.container = x.container;
    f.allIn = x.allloaded;
    f.minimumsReached = x.MinimumsReached();
    f.volume = x.volume;
    f.effVolume = x.effvolume;
    f.value = x.value;
    f.qValue = x.qvalue;
    f.usedLength = x.usedlength;
    f.usedHeight = x.usedheight;
    f.density = x.FillDensity();
    f.mixedFill = x.MixedFill(drawWeight);
    return f;
}

}  // namespace

bool tSol::IsBetterLoadedContainer(const TFinalLoad& a, const TFinalLoad& b) const {
    // Without a container there is nothing to weigh: the kept load stays.
    if (a.container == nullptr || b.container == nullptr) return false;
    // With no current container, the container of a supplies the search settings for both loads.
    const TContainerInfo& search = Container != nullptr ? *Container : *a.container;
    return trv::IsBetterLoadedContainer(FiguresOf(a, DrawWeight), FiguresOf(b, DrawWeight), search, *Options, *CData,
                                        *GData);
}

// Overwrites SplitBox and OpenGroup on each call, so a load that leaves nothing open also clears
// what an earlier one left.
tGroupInfo* tSol::RememberOpenGroup(const TFinalLoad& load, const TContainerInfo& container) {
    SplitBox = nullptr;
    if (container.settings.loadproductsconsecutively && !RunHasFeature(*Options, ftrPruvel)) {
        for (const auto& b : load.blocks) {
            tBoxInfo* box = b->box;
            if (box == nullptr) continue;
            // A negative index turns into a huge unsigned value, fails the bounds test below and
            // counts as zero loaded.
            const auto ix = static_cast<std::size_t>(box->index);
            const int32_t loaded = ix < load.boxCounts.size() ? load.boxCounts[ix] : 0;
            // Split means begun but not finished: with 10 remaining, 4 loaded qualifies, while 0
            // or 10 does not. The first such box in block order wins.
            if (loaded > 0 && loaded < box->remaining) {
                SplitBox = box;
                break;
            }
        }
    }
    OpenGroup = load.curgroup;
    return OpenGroup;
}

void tSol::ResetActiveBoxes() { BData->ResetActiveBoxes(); }

}  // namespace trv::mpe
