// The loading sequence the next construction pass may load up to, with lookahead and staging.
#include <algorithm>
#include <cstdio>

#include "cle/build_load.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {

namespace {

bool AllowedIn(const TCData* set, const tBoxInfo& box, int32_t containerIndex) {
    // A box without an allowed-container set may go anywhere.
    return set == nullptr || !box.containerSet.has_value() || set->ContainerAllowed(*box.containerSet, containerIndex);
}

int32_t BatchNumber(const tBoxInfo& box) noexcept { return box.batch != nullptr ? box.batch->sequence : -1; }

// Left out of this build: a batch left out, or a group drawn to be left out. Such goods do not
// hold their sequence open; a stop held by an excluded group's goods kept every later stop out.
bool LeftOutOfBuild(const tBoxInfo& box) noexcept {
    return box.InMarkedBatch() || (box.group != nullptr && box.group->excluded);
}

}  // namespace

int32_t tBuildLoad::NextSequence(tBuildCall& call, int32_t anchor) {
    const TXMLOptInfo& o = *options;
    const tBData& bd = *boxData;
    const bool inclusive = o.isTressunCarsResh || o.isTressunCarsProg;
    int32_t c = -1;
    int64_t d = 0;
    for (;;) {
        call.separatorStop = container->separatorZones && static_cast<int32_t>(bd.fixedBoxes.size()) < numUnits &&
                             zoneUnits > 0;
        const tBoxInfo* lastBox = blocks.IsEmpty() ? nullptr : blocks.Last()->box;
        const int32_t e = lastBox != nullptr ? lastBox->masterId : -1;
        int32_t h = kUnlimitedCount;
        int64_t f = 0;
        int32_t g = -1;
        for (const auto& bp : bd.boxes) {
            const tBoxInfo& b = *bp;
            const int32_t n = PerBox(boxRemaining, b);
            if (n < 0 && call.negativeTraces < 2) {
                ++call.negativeTraces;
                if (Logging()) {
                    char line[96];
                    std::snprintf(line, sizeof line, "################# < 0 - %d | %d - iter %d", threadIndex, b.index,
                                  searchCount1);
                    Log(line);
                }
            }
            if (n <= 0 || LeftOutOfBuild(b) || !AllowedIn(containerSet, b, call.containerIndex)) continue;
            if (!BoxHasConfigFor(b, n)) continue;
            if (o.isZamble && call.separatorStop) {
                if (b.masterId == e) call.separatorStop = false;
            } else if (b.sequence == anchor) {
                call.separatorStop = false;
            }
            const int32_t m = b.sequence;
            // A staging position takes at least one unit.
            const int32_t per = std::max(1, b.unitsPerStagingPosition);
            const int64_t u = RoundUp64(static_cast<double>(n) / per);
            const bool lowerOk = inclusive ? c <= m : c < m;
            const bool anchorOk = inclusive ? (o.maxseqlookahead >= 1 || m >= anchor)
                                            : (o.numstagingpositions > 0 || m >= anchor);
            if (lowerOk && m < h && anchorOk) {
                h = m;
                f = u;
                g = BatchNumber(b);
            } else if (m == h) {
                f += u;
            }
        }
        // Everything left is staged already: the sequence found so far stands.
        if (h == kUnlimitedCount) return c >= 0 ? c : kUnlimitedCount;
        int32_t current = h;
        if (o.maxseqlookahead > 0) {
            const int32_t L = o.isTressunCarsProg ? 0 : o.maxseqlookahead;
            for (const auto& bp : bd.boxes) {
                const tBoxInfo& b = *bp;
                if (PerBox(boxRemaining, b) <= 0 || LeftOutOfBuild(b) || b.sequence <= h) continue;
                if (BatchNumber(b) > g + L || !AllowedIn(containerSet, b, call.containerIndex)) continue;
                current = b.sequence;
            }
        }
        if (o.numstagingpositions < 1 || o.numstagingpositions < d + f) return current;
        // A pass that stages nothing would return the same sequence for ever.
        if (f <= 0) return current;
        c = current;
        d += f;
    }
}

}  // namespace trv::cle
