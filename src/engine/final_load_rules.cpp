/*
 * Works out how often a finished load may be repeated and how densely it fills its footprint, and
 * writes its short warning texts. The functions share no state and do not call each other, so
 * their order is free.
 */
#include "engine/final_load_rules.hpp"

#include <cstdio>

#include "model/opt_info.hpp"

namespace trv {

int32_t RepeatCountOf(bool hasBlocks, const std::vector<int32_t>& boxCounts, const TContainerInfo& container,
                      const TCData& containers, const tBData& boxData, const TXMLOptInfo& options) noexcept {
    int32_t n = 0;
    if (!hasBlocks) {
        n = 0;
    } else if (options.onecontainerperseqno || options.configsequenceisstrict ||
               container.settings.loadproductsconsecutively) {
        n = 1;
    } else {
        // Starts from the containers available, and the scarcest box type then lowers it: 20 boxes
        // left at 6 per load allow 3 loads.
        n = container.availableCount;
        for (const auto& b : boxData.boxes) {
            // A type index past the end of the counts reads as none loaded and sets no limit.
            const auto ix = static_cast<std::size_t>(b->index);
            const int32_t c = ix < boxCounts.size() ? boxCounts[ix] : 0;
            if (c < 1) continue;
            // A load never holds more than is left of a box type; should it, it still counts once.
            const int32_t d = c < b->maxPerContainer ? 1 : std::max(1, b->remaining / c);
            n = std::min(n, d);
        }
        if (containers.containers.size() > 1 && n > 1) --n;
    }
    // With several container types and several groups, 3 falls to 2 and then 1, never to 0.
    if (boxData.groups.size() > 1 && n > 1) --n;
    return n;
}

std::string PickupWarning(int32_t pickups, bool perPickup, int32_t units, int32_t variant) {
    char buf[64];
    if (perPickup && pickups > 0)
        std::snprintf(buf, sizeof buf, "%d - %.1f", pickups, static_cast<double>(units) / pickups);
    else
        std::snprintf(buf, sizeof buf, "Th %d | #Pck %d", variant & 0x7F, pickups);
    // The mask keeps the low seven bits, so variant 130 prints as 2.
    return buf;
}

std::string ThreadWarning(int32_t variant) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "Thread: %d", variant & 0x7F);
    return buf;
}

void CutWarnings(std::string& text) noexcept {
    // Only shrinks the text, so nothing is allocated that could throw.
    if (text.size() > kMaxWarningsLength) text.resize(kMaxWarningsLength);
}

double FootprintDensity(double volume, double usedLength, double usedWidth, double usedHeight,
                        const TContainerInfo& container) noexcept {
    // A load smaller than the pallet is measured over the whole pallet.
    const double l = std::max(usedLength, container.PalletLength());
    const double w = std::max(usedWidth, container.PalletWidth());
    const double h = usedHeight + 15;
    // An empty load on a container without a pallet base has no box to fill.
    if (l <= 0 || w <= 0 || h <= 0) return 0;
    return volume / l / w / h;
}

}  // namespace trv
