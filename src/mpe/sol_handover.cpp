// Between loaded containers: which of two finished loads is kept, and what the next container
// takes over from the one just finished.
#include "foundation/features.hpp"
#include "mpe/final_load.hpp"
#include "mpe/sol.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::mpe {

tGroupInfo* tSol::RememberOpenGroup(const TFinalLoad& load, const TContainerInfo& container) {
    SplitBox = nullptr;
    if (container.settings.loadproductsconsecutively && !RunHasFeature(*Options, ftrPruvel)) {
        for (const auto& b : load.blocks) {
            tBoxInfo* box = b->box;
            if (box == nullptr) continue;
            const auto ix = static_cast<std::size_t>(box->index);
            const int32_t loaded = ix < load.boxCounts.size() ? load.boxCounts[ix] : 0;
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
