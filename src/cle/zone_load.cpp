/*
 * Chooses how many units of each box type a container load may take, and measures how full the
 * load has become. SelectBoxesForVolume turns a volume into per-type targets, either group by
 * group or batch by batch, and copies them to the remaining counts the load draws on.
 * MergeSimilarBoxTargets pools the targets of equivalent box types on one representative;
 * SplitMergedBoxes later hands the finished blocks back to the real types, so it relies on the
 * representatives the merge left. The measures read the blocks, the running totals and the extents
 * that ComputeUsedExtents stores, and so need those to be current. The per-type vectors share one
 * index, the box type's position in the box data.
 */
#include "cle/zone_load.hpp"

#include <algorithm>
#include <cmath>

#include "engine/zone_targets.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"

namespace trv::cle {

namespace {

// The per-type vectors are read both through this index and through list positions, so a box
// type's index must equal its position in boxData->boxes.
std::size_t Ix(const tBoxInfo& b) noexcept { return static_cast<std::size_t>(b.index); }

// The box's real group; nullptr for a box without one.
tGroupInfo* RealGroup(const tBoxInfo& b) noexcept {
    // A group pointer alone is not enough: an entry whose IsGroup is false counts as no group.
    return b.group != nullptr && b.group->IsGroup() ? b.group : nullptr;
}

bool IsSetGroup(const tGroupInfo* g) noexcept { return g != nullptr && g->IsGroup() && g->treatAsSet; }

// Band by which a target is widened, from the share e of the usable volume; the values are
// single precision as the system has always held them.
float WideningBand(double e) noexcept {
    // The first test that holds wins, so the order must stay descending. A share of 0.75 fails at
    // 0.85 and 0.8 and gives 0.02; a share of 0.3 falls through to 0.1. Small targets thus get the
    // wider band.
    if (0.85 - e <= 1e-5) return 0.005f;
    if (0.8 - e <= 1e-5) return 0.01f;
    if (0.7 - e <= 1e-5) return 0.02f;
    if (0.6 - e <= 1e-5) return 0.05f;
    return 0.1f;
}

}  // namespace

tZoneLoad::tZoneLoad(int32_t aThreadIndex, TContainerInfo* aContainer, const tRunSettings& aRunSettings,
                     TXMLOptInfo* aOptions, tGData* aGapData, TCData* aContainerSet, tBData* aBoxData)
    : tBuildLoad(aThreadIndex, aContainer, aRunSettings, aOptions, aGapData, aContainerSet, aBoxData) {
    // The vectors get their size here, from the box types present now; null box data leaves them
    // empty.
    const std::size_t n = aBoxData != nullptr ? aBoxData->boxes.size() : 0;
    representative.assign(n, nullptr);
    savedTargets.assign(n, 0);
    open_.assign(n, 0);
    marked_.assign(n, 0);
    counts_.reserve(n);
}

// Copies the base state and then this class's own fields one by one, so a new field that must
// survive a copy has to be added here. The scratch vector open_ is left out because
// SelectKeepTogether refills it before reading it.
void tZoneLoad::CopyTo(tZoneLoad& dest, bool withSpace) {
    CopyStateTo(dest, withSpace);
    dest.representative = representative;
    dest.savedTargets = savedTargets;
    dest.quarterTurnCount = quarterTurnCount;
    dest.mirrorLengthPhase = mirrorLengthPhase;
    dest.mirrorWidthPhase = mirrorWidthPhase;
    dest.useSavedTargets = useSavedTargets;
    dest.loadSignature = loadSignature;
    dest.splitCount = splitCount;
    dest.compacting = compacting;
    dest.poorFill = poorFill;
    dest.bestHoldsAll = bestHoldsAll;
    dest.firstZone = firstZone;
    dest.lcIndex = lcIndex;
    dest.layerHeightLimit = layerHeightLimit;
}

void tZoneLoad::ResetZoneCounters() {
    zoneVolume = 0;
    zoneWeight = 0;
    zoneCogLength = 0;
    zoneUsedLength = 0;
    zoneUsedWidth = 0;
    zoneUsedHeight = 0;
    zoneUnits = 0;
    firstBox = nullptr;
    // A look-ahead of zero sequences has the same effect as the explicit option: each sequence
    // must be finished.
    space.finishEachSequence = options->eachseqmustbefinished || options->maxseqlookahead == 0;
}

double tZoneLoad::UsableVolume() const noexcept { return container->usableVolume; }

// Works only when groups are treated as sets. A positive target is a volume to aim at; zero lets
// the load pick its own from the usable volume.
void tZoneLoad::SelectBoxesForVolume(double targetVolume) {
    if (!options->treatgroupsassets) return;
    const double A = TotalRemainingVolume(*boxData);
    double x = targetVolume;
    // When the target covers all that remains, the present targets stand. The test for A == 0 also
    // protects the division by A in SelectBatches.
    if (TolGreaterEqual(x, A) || A == 0) return;
    if (x == 0) {
        x = std::min(A, fillTargetFactor * UsableVolume());
        // The factor shrinks with every zero-target call, so repeated calls aim lower: from a
        // factor of 1 they try 1, 0.9 and 0.81 of the usable volume.
        fillTargetFactor *= 0.9;
    }
    // Without a usable volume every target is a small share of it.
    const float f = WideningBand(SafeDiv(x, UsableVolume(), 0));
    const TXMLSettings& st = container->settings;
    if (st.keepitemsinonecontainer || st.loadproducttogether || st.onesetpercontainer)
        SelectKeepTogether(x, f);
    else
        SelectBatches(x, A, f);
    // The load draws on boxRemaining, so it must start out equal to the new targets.
    std::copy(boxTarget.begin(), boxTarget.end(), boxRemaining.begin());
}

// Spends a volume budget v on one pick after another. open_ marks the box types still to be
// decided and n counts them; a set group is decided as a whole, any other box type alone. Types
// still open when the budget runs out keep a target of 0.
void tZoneLoad::SelectKeepTogether(double x, float f) {
    currentGroup = nullptr;
    // The random draw varies the budget within the band, capped by the container: x = 50 and f =
    // 0.02 with a draw of 0.5 give 50.5.
    double v = std::min(container->cappedVolume, x * (1 + f * NextRandom()));
    const auto count = static_cast<int32_t>(boxData->boxes.size());
    open_.assign(boxData->boxes.size(), 0);
    int32_t n = 0;
    const bool oneSet = container->settings.onesetpercontainer;
    for (const auto& b : boxData->boxes) {
        const std::size_t i = Ix(*b);
        if (oneSet && RealGroup(*b) == nullptr) continue;  // closed, keeps its target
        boxTarget[i] = 0;
        open_[i] = boxRemaining[i] > 0 ? 1 : 0;
        n += open_[i];
    }
    // From here n limits the passes instead of counting types. Closing a group lowers it once per
    // open member, so it can go below zero, which is why the loop tests n > 0.
    if (oneSet) n = std::min(n, 1);

    const auto closeGroup = [&](const tGroupInfo* g, int32_t sets, int32_t gcd) {
        for (const auto& c : boxData->boxes) {
            if (c->group != g) continue;
            const std::size_t ci = Ix(*c);
            // Every member gets the same number of sets: 12 and 8 remaining have gcd 4, so 3 sets
            // give 9 and 6. A gcd of 0 means nothing remains and must not be divided by.
            boxTarget[ci] = gcd > 0 ? c->remaining / gcd * sets : 0;
            if (open_[ci] != 0) --n;
            open_[ci] = 0;
        }
    };

    while (n > 0 && v > 0) {
        currentGroup = nullptr;
        tBoxInfo* pick = nullptr;
        // Box types of searchGroup1 go first, in list order. When it is null, the comparison
        // matches types without a real group, so those are taken before anything is drawn at
        // random.
        for (const auto& b : boxData->boxes) {
            if (open_[Ix(*b)] != 0 && RealGroup(*b) == searchGroup1) {
                pick = b.get();
                break;
            }
        }
        if (pick == nullptr) {
            searchGroup1 = nullptr;
            const int32_t k = DrawOpenBox(
                count, [&] { return std::min(count - 1, Trunc32(count * NextRandom())); },
                [&](int32_t i) { return open_[static_cast<std::size_t>(i)] != 0; }, openDrawLimitLogged_,
                [&](const std::string& text) { Log(text, true); });
            if (k >= 0) pick = boxData->boxes[static_cast<std::size_t>(k)].get();
            if (pick == nullptr) break;  // n counted an open box type that is gone
        }
        tGroupInfo* g = RealGroup(*pick);
        if (IsSetGroup(g)) {
            int32_t gcd = 0;
            for (const auto& c : boxData->boxes)
                if (c->group == g) gcd = GCD(gcd, c->remaining);
            // D is the volume of one set, the smallest mix that keeps the members' proportions.
            double D = 0;
            if (gcd > 0)
                for (const auto& c : boxData->boxes)
                    if (c->group == g) D += (c->remaining / gcd) * c->UnitVolume();
            if (gcd <= 0 || D <= 0) {
                // Nothing of the group is left to load: no sets, and its box types close.
                g->setCount = 0;
                closeGroup(g, 0, gcd);
                continue;
            }
            // Rounding up lets the last set pass the budget: v = 50 and D = 20 with gcd 4 give 3
            // sets of 60 in all, which splits the group because 3 < 4.
            const int32_t sets = std::min(gcd, Ceil32(v / D));
            const bool split = sets < gcd;
            // Under splitting rule 4 a group that would be split gets nothing. The budget stays
            // whole, so the loop goes on to other picks.
            if (split && options->groupsplittingrule == 4) {
                g->setCount = 0;
                closeGroup(g, 0, gcd);
                continue;
            }
            if (split) currentGroup = g;
            g->setCount = sets;
            if (split) g->setVolume = sets * D;
            closeGroup(g, sets, gcd);
            // A split group ends the selection, so at most one set group is left partly chosen.
            v = split ? 0 : v - D * sets;
        } else {
            const std::size_t i = Ix(*pick);
            const double uv = pick->UnitVolume();
            // A box type without volume takes all it may.
            const int32_t want = uv > 0 ? Ceil32(v / uv) : boxRemaining[i];
            // Rounded up and limited to what remains: v = 10 with units of 3 asks for 4, which
            // brings v to -2 and ends the loop.
            boxTarget[i] = std::min(want, boxRemaining[i]);
            open_[i] = 0;
            // A partly taken group is remembered as current even when it is not treated as a set.
            if (g != nullptr && boxTarget[i] < pick->remaining) currentGroup = g;
            --n;
            v -= uv * boxTarget[i];
        }
    }
}

// Gives each set group of a batch the same share of its sets, batch by batch. A pass ends the
// search after the first batch in which a group stays partial or the chosen volume S exceeds x; if
// no batch does so, the next pass repeats everything with a larger volume. A needs to be above
// zero, which the caller has checked.
void tZoneLoad::SelectBatches(double x, double A, float f) {
    constexpr int32_t kWideningPasses = 2500;
    double xw = 0;
    for (int32_t pass = 1; pass <= kWideningPasses + 1; ++pass) {
        currentGroup = nullptr;
        // Only the first pass draws and applies the cap; later ones grow by half a percent, as in
        // 100, 100.5, 101.0025.
        xw = pass == 1 ? std::min(container->cappedVolume, x * (1 + f * NextRandom())) : xw * 1.005;
        double S = 0;
        bool stopped = false;
        for (const auto& batch : boxData->batches) {
            for (const auto& gp : boxData->groups) {
                tGroupInfo* g = gp.get();
                if (g->sequence > batch->sequence) {
                    if (currentGroup != nullptr || TolGreater(S, x) || pass > kWideningPasses)
                        for (const auto& c : boxData->boxes)
                            if (c->group == g) boxTarget[Ix(*c)] = 0;
                    continue;
                }
                if (g->sequence < batch->sequence || !IsSetGroup(g)) continue;
                // Members with nothing remaining are left out of the gcd and of the set volume. If
                // no member has units, the group is skipped before any division.
                int32_t gcd = 0;
                for (const auto& c : boxData->boxes)
                    if (c->group == g && c->remaining > 0) gcd = GCD(gcd, c->remaining);
                if (gcd <= 0) continue;
                double D = 0;
                for (const auto& c : boxData->boxes)
                    if (c->group == g && c->remaining > 0) D += (c->remaining / gcd) * c->UnitVolume();
                int32_t sets = 0;
                // Under rule 4 a group whose full volume exceeds the container's cap gets no sets.
                // Otherwise the share applies: xw = 30 of A = 100 with gcd 10 gives 3 sets. Halves
                // round to the even number, so 2.5 becomes 2.
                if (!(options->groupsplittingrule == 4 && TolGreater(gcd * D, container->cappedVolume)))
                    sets = std::min(gcd, RoundHalfEven32(xw / A * gcd));
                g->setCount = sets;
                g->setVolume = sets * D;
                for (const auto& c : boxData->boxes) {
                    if (c->group != g) continue;
                    // The gcd divides the remaining units exactly, so dividing first loses
                    // nothing: 20 / 10 * 3 = 6.
                    const int32_t t = c->remaining / gcd * sets;
                    boxTarget[Ix(*c)] = t;
                    if (t < c->remaining) currentGroup = g;
                }
                S += sets * D;
                if (TolGreater(S, x)) break;
            }
            if (TolGreater(S, x) || currentGroup != nullptr) {
                stopped = true;
                break;
            }
        }
        if (stopped) return;
    }
}

void tZoneLoad::SaveBoxTargets() { savedTargets = boxTarget; }

// Puts the saved targets back while keeping what is already taken: with a target of 10, 4
// remaining and 8 saved, 6 units are used and 4 - 10 + 8 = 2 remain.
void tZoneLoad::ApplySavedBoxTargets() {
    if (!useSavedTargets) return;
    const std::size_t n = std::min({boxTarget.size(), boxRemaining.size(), savedTargets.size()});
    for (std::size_t i = 0; i < n; ++i) {
        boxRemaining[i] = boxRemaining[i] - boxTarget[i] + savedTargets[i];
        boxTarget[i] = savedTargets[i];
    }
}

// Pools the open units of equivalent box types on the first of them in the list. The
// representatives are cleared before the early return, so when merging is ruled out
// SplitMergedBoxes finds no block to reassign.
void tZoneLoad::MergeSimilarBoxTargets() {
    boxData->boxTypeCount = static_cast<int32_t>(boxData->boxes.size());
    std::fill(representative.begin(), representative.end(), nullptr);
    const TXMLSettings& st = container->settings;
    const int32_t diffTarget = st.targetnumdiffboxes;
    const bool diffActive = diffTarget > 0 && diffTarget < static_cast<int32_t>(boxData->boxes.size());
    if (st.neversplitboxes || options->treatgroupsassets || (!options->isDolmeth && diffActive)) return;
    // Box types with limits or handling of their own stay apart, and a type must still have units
    // beyond its loaded ones.
    const auto mergeable = [&](const tBoxInfo& b) {
        return !b.loadableInOwnBox && !b.hasFixedBox && !b.optional && !b.hasStackHeight && b.pickQuantity <= 1 &&
               !HasMaxPerContainer(*boxData, b) && b.loadedCount < boxTarget[Ix(b)];
    };
    const double tolerance = (options->isTressunCarsResh || options->isTressunCarsProg) ? 0.0001
                             : options->isCorrith                                         ? 0.001
                                                                                         : 0.03;
    const bool keepTogether = st.loadproducttogether || st.keepitemsinonecontainer || st.loadproductsconsecutively;
    const auto n = boxData->boxes.size();
    for (std::size_t bi = 0; bi + 1 < n; ++bi) {
        tBoxInfo& B = *boxData->boxes[bi];
        if (representative[bi] != nullptr || !mergeable(B)) continue;
        // C needs no check for an earlier merge: a merged type's target equals its loaded count,
        // so mergeable already rejects it.
        for (std::size_t ci = bi + 1; ci < n; ++ci) {
            tBoxInfo& C = *boxData->boxes[ci];
            if (!mergeable(C)) continue;
            // The strict comparison applies only when products must stay together and one of the
            // two groups has a sequence above 1.
            const bool strict = keepTogether && ((B.group != nullptr && B.group->sequence > 1) ||
                                                 (C.group != nullptr && C.group->sequence > 1));
            if (!C.Equivalent(B, strict, tolerance)) continue;
            if (options->isCorrith && C.id != B.id) continue;
            --boxData->boxTypeCount;
            // Only units not yet loaded move: with targets 10 and 6 and 2 of C loaded, B rises to
            // 14 and C keeps 2. The sum stays 16.
            boxTarget[bi] += boxTarget[ci] - C.loadedCount;
            boxTarget[ci] = C.loadedCount;
            representative[bi] = &B;
            representative[ci] = &B;
        }
    }
}

// Undoes the merge on the finished blocks: each block of a representative goes to one of the types
// it stands for, as long as that type has units left. Blocks are served in list order, so the
// splitting and sorting must come first.
void tZoneLoad::SplitMergedBoxes() {
    boxData->boxTypeCount = static_cast<int32_t>(boxData->boxes.size());
    SplitBlocks(false, false, false);
    if (!container->robotLoaded && !options->isNisprel && !options->isJZN) {
        if (container->loadBottomToTop || container->isPallet)
            SortLoadingSequence(4, false, false);
        else
            SortLoadingSequence(0, false, options->isZuberai);
    }
    boxData->CopyZeroCounts(counts_);
    tBoxInfo* previous = nullptr;
    for (auto& blk : blocks) {
        tBoxInfo* own = blk->box;
        if (own == nullptr || representative[Ix(*own)] != own) continue;
        tBoxInfo* chosen = nullptr;
        // Staying with the previous block's type while it has units left keeps successive blocks
        // on one type.
        if (previous != nullptr && representative[Ix(*previous)] == own &&
            counts_[Ix(*previous)] < previous->remaining) {
            chosen = previous;
        } else {
            for (const auto& c : boxData->boxes) {
                const std::size_t ci = Ix(*c);
                if (representative[ci] != own || counts_[ci] >= c->remaining) continue;
                // Otherwise the type with the most remaining units is taken; on a tie the first in
                // the list stays.
                if (chosen == nullptr || c->remaining > chosen->remaining) chosen = c.get();
            }
        }
        if (chosen == nullptr) continue;  // every represented box type already has its units
        // The configuration and the box must change together, since the old configuration came
        // from the merged type. The weight is recomputed only when the type really changes.
        blk->config = chosen->FindEquivalentConfig(blk->config);
        blk->box = chosen;
        if (chosen != own) blk->weight = UnitsWeight(*blk);
        counts_[Ix(*chosen)] += blk->NumBoxes();
        previous = chosen;
    }
}

// ---- tests and measures ----

bool tZoneLoad::FlaggedGroupsComplete() const noexcept { return trv::FlaggedGroupsComplete(*boxData, boxRemaining); }

// With no optional boxes in the data this returns true whatever remains, so true alone does not
// mean that everything is loaded.
bool tZoneLoad::AllRequiredBoxesLoaded() const noexcept {
    if (!boxData->hasOptionalBoxes) return true;
    for (const auto& b : boxData->boxes)
        if (!b->optional && boxRemaining[Ix(*b)] > 0) return false;
    return true;
}

// Looks at all box types sharing the first block's combination code; an empty load or a first
// block without a box counts as done.
bool tZoneLoad::FirstBlockCombiCodeDone() const noexcept {
    if (blocks.IsEmpty() || blocks[0]->box == nullptr) return true;
    const int32_t code = blocks[0]->box->combiCode;
    for (const auto& b : boxData->boxes)
        if (b->combiCode == code && boxRemaining[Ix(*b)] > 0) return false;
    return true;
}

// One run over the blocks yields the extents of the whole load and those of the current zone. The
// fill measures read these stored values, so call this after blocks change.
void tZoneLoad::ComputeUsedExtents() noexcept {
    tUsedExtents all;
    tUsedExtents zone;
    trv::ComputeUsedExtents(
        blocks, [this](const tBlockInfo& b) { return b.zoneIndex == zoneIndex; }, space, all, zone);
    usedLength = all.length;
    usedWidth = all.width;
    usedHeight = all.height;
    zoneUsedLength = zone.length;
    zoneUsedWidth = zone.width;
    zoneUsedHeight = zone.height;
}

// The first growing direction wins, length before width; height is the answer when neither grows.
double tZoneLoad::UsedExtentAlongGrowth() const noexcept {
    if (space.growLength) return zoneUsedLength;
    if (space.growWidth) return zoneUsedWidth;
    return zoneUsedHeight;
}

// Divides the loaded volume, or the layer's area in layer mode, by each extent in turn. A fixed
// direction counts in full, a growing one by what is used. With two or more zones the whole load
// is measured, otherwise the current zone.
double tZoneLoad::CurrentFillRatio() const noexcept {
    const bool M = container->zones.size() >= 2;
    if (M ? numUnits == 0 : zoneUnits == 0) return 0;
    double r = layerMode ? curLayer.area * 0.99 + curLayer.grossArea * 0.01 : (M ? effectiveVolume : zoneVolume);
    // For a single zone a growing extent counts as at least 75 percent of the space, so a load
    // just begun does not look full: 600 used of 1000 divides by 750.
    const double l = !space.growLength ? space.length : M ? usedLength : std::max(0.75 * space.length, zoneUsedLength);
    const double w = !space.growWidth ? space.width : M ? usedWidth : std::max(0.75 * space.width, zoneUsedWidth);
    // A zero extent leaves nothing to fill: the ratio is 0.
    r = SafeDiv(r, l, 0);
    r = SafeDiv(r, w, 0);
    if (layerMode) return r;
    double h = 0;
    if (!space.growHeight) {
        h = space.height;
    } else if (M) {
        h = usedHeight;
    } else {
        // The trailing blocks of the last block's zone: the run at the end of the list.
        double lowest = kUnlimitedValue;
        if (!blocks.IsEmpty()) {
            const int32_t z = blocks.Last()->zoneIndex;
            for (int32_t i = blocks.Count() - 1; i >= 0 && blocks[i]->zoneIndex == z; --i)
                lowest = std::min(lowest, blocks[i]->bottom());
        }
        // The height is measured from the lowest block of the trailing run: used height 900,
        // lowest bottom 300 and space bottom 100 give 700.
        h = zoneUsedHeight - (lowest == kUnlimitedValue ? 0 : lowest - space.bottom());
    }
    return SafeDiv(r, h, 0);
}

// Having every unit loaded also counts as reached, since the ratio may then never get to minFill.
bool tZoneLoad::FillTargetReached() const noexcept {
    return TolGreaterEqual(CurrentFillRatio(), space.minFill) || numUnits == boxData->totalUnits;
}

double tZoneLoad::FillOfUsedHeight() const noexcept {
    // Nothing stands in the container: there is no used height to fill.
    return SafeDiv(loadedVolume, container->length * container->width * usedHeight, 0);
}

bool tZoneLoad::FullEnough() const noexcept {
    // The factor leaves a little slack: a setting of 90 is tested as 89.91.
    const double P = container->settings.LCFullEnoughPercentage * 0.999;
    // Once everything is in, only the used height is judged, or nothing at all for a feasibility
    // check. With units left over, a light load is never full enough, and volume is tried before
    // weight.
    if (allIn) return options->checkfeasibilityonly || P < FillOfUsedHeight() * 100;
    if (lightLoad) return false;
    if (P < VolumePercentage()) return true;
    // Full by weight, the last container may still give way to a lighter mix that carries more
    // units: 4 + 2 cartons of 20 and 10 kg fill 100 kg, where 2 + 5 carry 7 in 90. Where another
    // container follows, it takes what this one leaves.
    const bool last = container->availableCount <= 1 && (containerSet == nullptr || containerSet->containers.size() == 1);
    return P < SafeDiv(loadedWeight, container->weightCapacity, 0) * 100 && !(last && LighterUnitLeft());
}

// Compares the heaviest unit in the load with the active box types that still have units. Without
// blocks the heaviest stays 0, so no unit counts as lighter.
bool tZoneLoad::LighterUnitLeft() const noexcept {
    double heaviest = 0;
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        if (const tBoxInfo* b = blocks[i]->box) heaviest = std::max(heaviest, b->UnitWeight());
    }
    for (const tBoxInfo* b : boxData->activeBoxes) {
        if (PerBox(boxRemaining, *b) > 0 && TolLess(b->UnitWeight(), heaviest)) return true;
    }
    return false;
}

bool tZoneLoad::HasContent() const noexcept {
    return trv::HasContent(allIn, numUnits, boxData->hasFixedBoxes, usedHeight, container->origHeight,
                           FillOfUsedHeight());
}

double tZoneLoad::MixedFillEffective(double a) const noexcept {
    return MixedFillFraction(a, loadedWeight, effectiveVolume);
}

// Same measure without the optional boxes' weight and volume, so they cannot make up for required
// ones.
double tZoneLoad::MixedFillEffectiveRequired(double a) const noexcept {
    return MixedFillFraction(a, loadedWeight - optionalWeight, effectiveVolume - optionalVolume);
}

bool tZoneLoad::LayerAreaAvailable() const noexcept {
    // The check works on the targets, not on the remaining counts, so it follows the selection and
    // merging done so far.
    return trv::LayerAreaAvailable(*container, *boxData, boxTarget);
}

}  // namespace trv::cle
