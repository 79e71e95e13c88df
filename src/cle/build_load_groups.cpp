// Loading one group and one sequence at a time: the next group to load, the lowest sequence still
// open in it, and the box type a load starts with.
#include <cstddef>
#include <cstdint>

#include "cle/build_load.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

void tBuildLoad::SetNextSequence(const tGroupInfo* group) noexcept {
    nextSequence = kUnlimitedCount;
    if (group == nullptr) return;
    for (const tBoxInfo* b : boxData->activeBoxes)
        if (b->group == group && PerBox(boxRemaining, *b) > 0 && b->sequence < nextSequence) nextSequence = b->sequence;
}

void tBuildLoad::ChooseNextGroup(tGroupInfo*& group) noexcept {
    if (!options->groupnumberisprimarysequence || mixGroups) {
        const auto& groups = boxData->groups;
        if (options->isCorrith && groups.size() > 1) {
            // After 25 misses the last group drawn stays.
            const auto last = static_cast<int32_t>(groups.size()) - 1;
            for (int32_t k = 0; k < 25; ++k) {
                group = groups[static_cast<std::size_t>(RandomInt(last))].get();
                if (gapData->GreaterByHalfGap(group->volumeTarget, 0)) break;
            }
        } else {
            group = nullptr;
        }
    } else {
        const int32_t g = group != nullptr ? group->index : -1;
        group = nullptr;
        int32_t best = 0;
        for (tBoxInfo* b : boxData->activeBoxes) {
            if (PerBox(boxRemaining, *b) < 1 || b->groupIndex <= g) continue;
            if (group == nullptr || b->groupIndex < best) {
                group = b->group;
                best = b->groupIndex;
            }
        }
    }
    SetNextSequence(group);
}

tBoxInfo* tBuildLoad::PickLeadBox() const noexcept {
    tBoxInfo* best = nullptr;
    double bestLength = 0;
    const double free = container->weightCapacity - loadedWeight;
    const double fullWidth = container->width;
    auto inSequence = [this](const tBoxInfo& b) {
        return b.sequence == currentSequence && (seqGroup == nullptr || b.group == seqGroup);
    };
    for (tBoxInfo* X : boxData->activeBoxes) {
        if (PerBox(boxRemaining, *X) < 1 || !inSequence(*X)) continue;
        double usedWeight = 0;
        double filledWidth = 0;
        for (const tBoxInfo* Y : boxData->activeBoxes) {
            const int32_t n = PerBox(boxRemaining, *Y);
            if (n < 1 || Y->configs.empty()) continue;
            const tConfigInfo& C = *Y->configs.front();
            if (inSequence(*Y) && WithinFraction(X->length, Y->length, 0.05)) {
                for (int32_t u = 0; u < n; ++u) {
                    // Neither sum can change for this box type once a unit no longer fits, and once
                    // the width is filled the answer is X: the remaining units change nothing.
                    if (!TolLessEqual(usedWeight + C.weight, free) || filledWidth >= fullWidth) break;
                    usedWeight += C.weight;
                    filledWidth += C.width;
                }
            }
            if (filledWidth >= fullWidth) return X;
        }
        if (X->length > bestLength) {
            best = X;
            bestLength = X->length;
        }
    }
    return best;
}

}  // namespace trv::cle
