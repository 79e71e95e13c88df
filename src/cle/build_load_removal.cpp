/*
 * Takes one placed block back out of the load: its boxes return to the remaining counts, its share
 * leaves the running totals, and the block is released before the used extents and the current box
 * are derived again from what is left.
 */
#include "cle/build_load.hpp"

namespace trv::cle {

void tBuildLoad::RemoveBlock(int32_t ix) {
    const tBlockInfo& b = *blocks[ix];
    allIn = false;
    const int32_t n = b.NumBoxes();
    const int32_t u = b.NumUnits();
    if (b.box != nullptr && b.box->index >= 0 && static_cast<std::size_t>(b.box->index) < boxRemaining.size())
        boxRemaining[static_cast<std::size_t>(b.box->index)] += n;
    numUnits -= n;
    const double x = b.config != nullptr ? u * b.config->volume : 0.0;
    const double ev = b.config != nullptr ? u * b.config->effVolume : 0.0;
    loadedVolume -= x;
    effectiveVolume -= ev;
    effectiveVolume2 -= ev;
    if (b.box != nullptr && b.box->optional) {
        optionalVolume -= x;
        optionalWeight -= b.weight;
        optionalVolumeAlt -= x;
    } else {
        requiredVolume -= x;
    }
    loadedWeight -= b.weight;
    if (b.zoneIndex == zoneIndex) {
        zoneVolume -= x;
        zoneWeight -= b.weight;
        zoneUnits -= n;
    }
    if (b.box != nullptr) {
        loadedCost -= n * b.box->cost;
        loadedQValue -= n * b.box->qValue;
    }
    // b refers to the block released here, so its figures have to be booked out before this call.
    blocks.FreeBlock(ix);
    RecomputeUsedExtents();
    currentBox = nullptr;
    if (!blocks.IsEmpty()) {
        tBoxInfo* last = blocks.Last()->box;
        // The last block's box becomes current again only while units of it remain and its
        // masterId is not -1; otherwise currentBox stays null.
        if (last != nullptr && PerBox(boxRemaining, *last) > 0 && last->masterId != -1) currentBox = last;
    }
}

}  // namespace trv::cle
