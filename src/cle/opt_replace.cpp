// Whether a load just searched could travel in a better container type: a lower sequence, a lower
// cost, a smaller volume, weight capacity or value limit.
#include <array>
#include <utility>

#include "cle/opt.hpp"
#include "cle/opt_text.hpp"
#include "cle/sol.hpp"
#include "foundation/engine_geometry.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"

namespace trv::cle {

namespace {

// Each axis is compared with the tolerance of TolLessEqual, so a load that exactly fills the
// container still fits.
bool FitsExtents(double l, double w, double h, const TContainerInfo& k) {
    return TolLessEqual(l, k.length) && TolLessEqual(w, k.width) && TolLessEqual(h, k.height);
}

// The five other assignments of the used extents to the container's length, width and height.
bool FitsTurned(const TFinalLoad& load, const TContainerInfo& k) {
    // The unturned assignment is left out because TryReplaceContainer tries it first. A hit here
    // is no proof of a fit: it only leads to a new search through TestReplace, since the blocks
    // stand as the old container had them.
    const double L = load.usedLength, W = load.usedWidth, H = load.usedHeight;
    const std::array<std::array<double, 3>, 5> turns = {{{L, H, W}, {W, L, H}, {W, H, L}, {H, W, L}, {H, L, W}}};
    for (const auto& t : turns)
        if (FitsExtents(t[0], t[1], t[2], k)) return true;
    return false;
}

}  // namespace

bool TOpt::CheaperThanCurrent(const TContainerInfo& current, const TContainerInfo& candidate) const {
    // Cost counts only under selection rules 3 and 8, and a saving of 1e-5 or less is no saving.
    const uint8_t rule = Options().containerselectionrule;
    return (rule == 3 || rule == 8) && current.cost - candidate.cost > 1e-5;
}

// Walks all container types once, holding the best one accepted so far in cur and other. A type
// that takes the load as it stands changes only other; one that needed a trial has already
// switched sol and the load in TestReplace. On false, other equals current.
bool TOpt::TryReplaceContainer(int32_t current, int32_t& other) {
    TXMLOptInfo& opts = Options();
    TCData& cd = Containers();
    tBData& bd = Boxes();
    tSol& s = *sol;
    TFinalLoad& load = *s.finalLoad;
    const int32_t nk = static_cast<int32_t>(cd.containers.size());
    const uint8_t rule = opts.containerselectionrule;
    const TContainerInfo* cur = &cd.containers[static_cast<std::size_t>(current)];
    // This reference stays on the container the search used, while cur moves on with every type
    // taken.
    const TContainerInfo& built = *cur;
    if (nk <= 1 || (!cur->IsPlainBox() && !opts.isTavendor) || (opts.isNisprel && rule == 2)) return false;

    const TBigSet allowed = load.ContainersForAllBoxes();
    bool ok = false;
    TByteSet codes;
    load.MatchingCodesUnion(codes);
    double refVolume = cur->usableVolume;
    double refWeight = cur->weightCapacity;
    double refValue = cur->valueMax;
    other = current;

    // Moves the yardstick along, so later types must beat the last one taken. From volume 60, a
    // type of 50 is taken, and a following one of 55 is then no longer better.
    auto take = [&](int32_t k) {
        ok = true;
        other = k;
        cur = &cd.containers[static_cast<std::size_t>(k)];
        refVolume = cur->usableVolume;
        refWeight = cur->weightCapacity;
        refValue = cur->valueMax;
    };

    for (int32_t k = 0; k < nk; ++k) {
        if (k == current) continue;
        const TContainerInfo& c = cd.containers[static_cast<std::size_t>(k)];
        if (!allowed.Contains(k) || c.availableCount == 0) continue;
        if (!c.IsPlainBox() && !opts.isTavendor) continue;
        if (cur->preferred && !c.preferred) continue;
        // Every matching code in the load must be accepted by the candidate, not just one of them.
        if ((codes & c.matching) != codes) continue;
        // The load was stacked under the searched container's rules.
        if (!SameStackRules(c, built)) continue;
        // This comes before the ranking, so a dearer type is out even with a lower sequence.
        if ((rule == 3 || rule == 8) && c.cost - cur->cost > 1e-5) continue;
        if (!TolLessEqual(load.loadedVolume, c.cappedVolume) || !TolLessEqual(load.loadedCost, c.valueMax)) continue;
        const bool sameSeq = c.sequence == cur->sequence;
        const bool sameVolume = TolEqual(c.usableVolume, refVolume);
        const bool sameWeight = TolEqual(c.weightCapacity, refWeight);
        // Sequence ranks first; the other criteria need an equal sequence. With equal volumes, a
        // weight capacity of 20000 beats 24000, as the smaller sufficient type is wanted.
        const bool better = c.sequence < cur->sequence || (sameSeq && CheaperThanCurrent(*cur, c)) ||
                            (sameSeq && refVolume - c.usableVolume > 1e-5) ||
                            (sameSeq && sameVolume && refWeight - c.weightCapacity > 1e-5) ||
                            (sameSeq && sameVolume && sameWeight && refValue - c.valueMax > 1e-5);
        if (!better || !TolLessEqual(load.loadedWeight, c.weightCapacity)) continue;

        if (FitsExtents(load.usedLength, load.usedWidth, load.usedHeight, c)) {
            take(k);
            continue;
        }
        bool test = FitsTurned(load, c);
        const bool gorvath = RunHasFeature(opts, ftrGorvath);
        if (!test && !gorvath) {
            // A heavy but loosely filled load is worth a trial: with weight capacity 1000 and
            // capped volume 80, that means at least 900 loaded in at most 60 of volume.
            test = load.loadedWeight >= 0.9 * cur->weightCapacity - 1e-5 &&
                   load.loadedVolume <= 0.75 * cur->cappedVolume + 1e-5;
            if (!test && !load.blocks.IsEmpty() && load.SingleBoxType()) {
                tBoxInfo& box = *load.blocks[0]->box;
                // Must run before maxPerContainer is read below. For a single box type, a unit
                // count that could fit is reason enough for a trial.
                ComputeMaxPerContainer(bd, cd);
                test = load.numUnits <= box.maxPerContainer ||
                       box.MaxFitInContainer(c, 999999, opts.configsequenceisstrict) >= load.numUnits;
            }
        }
        if (!test && gorvath)
            test = s.container->settings.neversplitboxes && load.loadedVolume <= 0.65 * s.container->cappedVolume + 1e-5;
        // Passing other as the origin makes a failed trial fall back to the last type taken, not
        // to the first container.
        if (test && TestReplace(other, k)) take(k);
    }
    return ok;
}

// Repeats the search in container to and accepts it only if the unit count is unchanged. On
// failure the old container and load are put back.
bool TOpt::TestReplace(int32_t from, int32_t to) {
    TCData& cd = Containers();
    tSol& s = *sol;
    TFinalLoad& load = *s.finalLoad;
    s.Log(OptFmt("=== LC %d == test replace %d with %d", s.lcIndex, from, to), false);
    load.CountBoxes();
    // SearchContainer works on this same load object, so the copy is both the yardstick and the
    // way back.
    const std::unique_ptr<TFinalLoad> saved = load.Clone();
    s.containerIndex = to;
    s.container = &cd.containers[static_cast<std::size_t>(to)];
    load.container = s.container;
    s.replaceTest = true;
    SearchContainer();
    const bool success = load.numUnits == saved->numUnits;
    if (!success) {
        s.containerIndex = from;
        s.container = &cd.containers[static_cast<std::size_t>(from)];
        // Copies into the existing object instead of swapping it, because TryReplaceContainer
        // holds a reference to it across calls.
        saved->CopyTo(load, false);
    }
    return success;
}

}  // namespace trv::cle
