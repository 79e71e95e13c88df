/*
 * Decides how many units of each box type one load should aim for, and measures how well the load
 * and its current zone are filled. SelectBoxesForVolume turns a target volume into TargetCount and
 * Remaining; MergeSimilarBoxTargets then pools equivalent box types under one representative, and
 * SplitMergedBoxes hands the finished blocks back to the real types. The per-type vectors are
 * indexed by the box type's index and sized once from the box data. Group and type counts are
 * written into that box data, so they are shared with whatever else uses it. The fill measures
 * read the zone counters and used extents, which must be current.
 */
#include "mpe/zone_load.hpp"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>

#include "engine/zone_targets.hpp"
#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/load_targets.hpp"

namespace trv::mpe {

namespace {

// Relies on a box type's index being its position in bdat->boxes: the loops below mix this value
// with plain positions.
std::size_t Ix(const tBoxInfo& b) noexcept { return static_cast<std::size_t>(b.index); }

// Folds two cases into null: a box type with no group, and one whose group entry does not count as
// a group. Callers can then compare the result directly.
tGroupInfo* RealGroup(const tBoxInfo& b) noexcept {
    return b.group != nullptr && b.group->IsGroup() ? b.group : nullptr;
}

bool IsSetGroup(const tGroupInfo* g) noexcept { return g != nullptr && g->IsGroup() && g->treatAsSet; }

// Widening of the target volume by the share f of the volume capacity it takes.
double Widening(double f) noexcept {
    // The 1e-5 margin lets a share that falls just short of a step through rounding count as
    // having reached it: 0.599995 gives 0.05, not 0.1. The fuller the target, the less it is
    // widened.
    if (f < 0.6 - 1e-5) return 0.1;
    if (f < 0.7 - 1e-5) return 0.05;
    if (f < 0.8 - 1e-5) return 0.02;
    if (f < 0.85 - 1e-5) return 0.01;
    return 0.005;
}

// Compares by pointer, not by content, and gives -1 when the configuration is null or belongs to
// another box type.
int32_t ConfigIndexOf(const tBoxInfo& box, const tConfigInfo* config) noexcept {
    for (std::size_t i = 0; i < box.configs.size(); ++i)
        if (box.configs[i].get() == config) return static_cast<int32_t>(i);
    return -1;
}

}  // namespace

tZoneLoad::tZoneLoad(int32_t aThreadIx, TContainerInfo* aContainer, const BuildOptions& options,
                     TXMLOptInfo* aOptinfo, tGData* aGdat, TCData* aCdat, tBData* aBdat)
    : tBuildLoad(aThreadIx, aContainer, options, aOptinfo, aGdat, aCdat, aBdat) {
    // Without box data all per-type vectors stay empty. Types added to the box data later would
    // have no entry here.
    const std::size_t n = bdat != nullptr ? bdat->boxes.size() : 0;
    representative.assign(n, nullptr);
    savedtargets.assign(n, 0);
    marked_.assign(n, 0);
    counts_.reserve(n);
}

tZoneLoad::~tZoneLoad() = default;

// ---- life cycle ----

tZoneLoad::tCopyStats& tZoneLoad::CopyStats() noexcept {
    // One tally per thread, so counting needs no lock; a caller sees only the copies made on its
    // own thread.
    thread_local tCopyStats stats;
    return stats;
}

void tZoneLoad::CopyTo(tZoneLoad& target, bool withspace) const {
    const auto start = std::chrono::steady_clock::now();
    CopyFigures(target, withspace);
    tCopyStats& stats = CopyStats();
    ++stats.count;
    stats.nanoseconds += std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - start).count();
}

void tZoneLoad::CopyFigures(tZoneLoad& target, bool withspace) const {
    // The base part is copied first, then the zone load's own. The scratch vectors marked_ and
    // counts_ are left out, since their users refill them before reading.
    tBuildLoad::CopyTo(target, withspace);
    // Same box data, same lengths: the copies reuse the target's storage.
    target.representative = representative;
    target.savedtargets = savedtargets;
    target.quarterturns = quarterturns;
    target.mirrorlength = mirrorlength;
    target.mirrorwidth = mirrorwidth;
    target.targetssaved = targetssaved;
}

// Clears the figures of the current zone only. UsedLength, UsedWidth and UsedHeight belong to the
// zone, while the lower-case usedlength, usedwidth and usedheight belong to the whole load and
// stay.
void tZoneLoad::ResetZoneCounters() noexcept {
    ZoneVolume = 0;
    ZoneWeight = 0;
    CogSum = 0;
    UsedLength = 0;
    UsedWidth = 0;
    UsedHeight = 0;
    ZoneUnits = 0;
    SingleSpaceBox = nullptr;
}

// ---- box targets ----

bool tZoneLoad::SetOfGroup(const tGroupInfo* g, int32_t& t, double& u) const noexcept {
    // t becomes the number of equal sets the remaining units can form and u the volume of one set.
    // Box types with nothing remaining are left out of both; if none is left the result is false
    // with t and u at 0, so callers must not divide by t then.
    t = 0;
    u = 0;
    for (const auto& c : bdat->boxes)
        if (c->group == g && c->remaining > 0) t = GCD(t, c->remaining);
    if (t <= 0) return false;
    // One set over the final divisor: summing while t still shrinks would undercount the set
    // (quantities 4 and 6 would give u1 + 3 u2 instead of 2 u1 + 3 u2).
    for (const auto& c : bdat->boxes)
        if (c->group == g && c->remaining > 0) u += (c->remaining / t) * c->UnitVolume();
    return true;
}

void tZoneLoad::SelectBoxesForVolume(double v) {
    if (optinfo == nullptr || !optinfo->treatgroupsassets || bdat == nullptr) return;
    const double rem = TotalRemainingVolume(*bdat);
    // A volume that covers everything remaining needs no selection, and the targets stay as they
    // are. This also keeps rem above 0 for the division in SelectBatches.
    if (TolGreaterEqual(v, rem) || TolEqual(rem, 0)) return;
    const double capacity = container->VolumeCapacity();
    // A volume of 0 asks for an automatic target. Each such call shrinks filltargetfactor by a
    // tenth, so repeated calls aim lower: a factor of 1 becomes 0.9, then 0.81.
    if (TolEqual(v, 0)) {
        v = std::min(filltargetfactor * capacity, rem);
        filltargetfactor *= 0.9;
    }
    // Without a volume capacity the target counts as a small share of it.
    const double w = Widening(SafeDiv(v, capacity, 0));
    const TXMLSettings& st = container->settings;
    if (st.keepitemsinonecontainer || st.loadproducttogether || st.onesetpercontainer)
        SelectKeepTogether(v, w);
    else
        SelectBatches(v, rem, w);
    // Done last, because SelectKeepTogether still reads the old Remaining as the upper limit of
    // what it may take.
    std::copy(TargetCount.begin(), TargetCount.end(), Remaining.begin());
}

// Gives each set group of a batch a share of its sets in proportion to T over the remaining
// volume, batch by batch. Rounding can leave the sum s at or below v, so the whole selection is
// repeated with T half a percent larger until s exceeds v, for at most kTargetPasses + 1 passes.
void tZoneLoad::SelectBatches(double v, double rem, double w) {
    const uint8_t rule = optinfo->groupsplittingrule;
    double T = 0;
    for (int32_t pass = 1;; ++pass) {
        curgroup = nullptr;
        T = pass == 1 ? std::min(RandomBetween(1.0, 1.0 + w) * v, container->cappedVolume) : T * 1.005;
        double s = 0;
        for (const auto& batch : bdat->batches) {
            for (const auto& gp : bdat->groups) {
                tGroupInfo* g = gp.get();
                if (g->sequence > batch->sequence) {
                    // Once a group has been cut, or in the last pass, groups of later batches met
                    // here get target 0, so that no later batch is started beside a split earlier
                    // one.
                    if (curgroup != nullptr || TolGreater(s, v) || pass > kTargetPasses)
                        for (const auto& c : bdat->boxes)
                            if (c->group == g) TargetCount[Ix(*c)] = 0;
                    continue;
                }
                if (g->sequence != batch->sequence || !IsSetGroup(g)) continue;
                int32_t t = 0;
                double u = 0;
                if (!SetOfGroup(g, t, u)) continue;
                int32_t k = 0;
                // Under rule 4 a group whose whole remaining volume, t sets of u, exceeds the
                // capped volume gets no sets. Otherwise t = 10, T = 30 and rem = 50 give 6 sets.
                if (!(rule == 4 && TolGreater(t * u, container->cappedVolume)))
                    k = std::min(RoundHalfEven32(t * T / rem), t);
                g->setCount = k;
                g->setVolume = k * u;
                s += k * u;
                for (const auto& c : bdat->boxes) {
                    if (c->group != g) continue;
                    // The division is exact because t divides every remaining count of the group.
                    // With 4 and 6 units left, t is 2, and one set gives targets 2 and 3.
                    const int32_t target = c->remaining / t * k;
                    TargetCount[Ix(*c)] = target;
                    if (target < c->remaining) curgroup = g;
                }
                if (TolGreater(s, v)) break;
            }
            // A cut group ends the selection only after its batch is through, so the other set
            // groups of that batch still get their share, unless the volume was exceeded first.
            if (TolGreater(s, v) || curgroup != nullptr) break;
        }
        if (TolGreater(s, v) || pass > kTargetPasses) return;
    }
}

// Takes whole groups or box types one after another until the volume T is used up, instead of a
// share of each. In marked_, 0 means still open and 1 closed; open counts the zeros, or is capped
// at 1 when only one set is allowed.
void tZoneLoad::SelectKeepTogether(double v, double w) {
    curgroup = nullptr;
    double T = std::min(RandomBetween(1.0, 1.0 + w) * v, container->cappedVolume);
    const bool oneSet = container->settings.onesetpercontainer;
    const auto count = static_cast<int32_t>(bdat->boxes.size());
    int32_t open = 0;
    for (const auto& b : bdat->boxes) {
        const std::size_t i = Ix(*b);
        marked_[i] = 1;
        if (oneSet && RealGroup(*b) == nullptr) continue;  // takes no part, keeps its target
        if (Remaining[i] <= 0) continue;
        marked_[i] = 0;
        TargetCount[i] = 0;
        ++open;
    }
    // With the cap at 1, closing the first group brings open to 0 or below, which ends the loop
    // after that group.
    if (oneSet) open = std::min(open, 1);
    // Does nothing for a type already closed, so that no type is taken off open twice.
    const auto close = [&](std::size_t i) {
        if (marked_[i] != 0) return;
        marked_[i] = 1;
        --open;
    };
    // Sets the targets of the whole group to k of its t sets and closes all its types together;
    // with t = 0 the targets become 0.
    const auto closeGroup = [&](const tGroupInfo* g, int32_t t, int32_t k) {
        for (const auto& c : bdat->boxes) {
            if (c->group != g) continue;
            TargetCount[Ix(*c)] = t > 0 ? c->remaining / t * k : 0;
            close(Ix(*c));
        }
    };
    const double halfGap = gdat != nullptr ? gdat->gap / 2 : 0;
    while (open > 0 && T > halfGap) {
        tBoxInfo* pick = nullptr;
        // First choice is the first open type whose real group is NextGroup. While NextGroup is
        // null, this means types without a real group, in list order; only when none of them is
        // open is one drawn at random.
        for (const auto& b : bdat->boxes)
            if (marked_[Ix(*b)] == 0 && RealGroup(*b) == NextGroup) {
                pick = b.get();
                break;
            }
        if (pick == nullptr) {
            NextGroup = nullptr;
            const int32_t k = DrawOpenBox(
                count, [&] { return RandomInt(count - 1); },
                [&](int32_t i) { return marked_[static_cast<std::size_t>(i)] == 0; }, openDrawLimitLogged_,
                [&](const std::string& text) { Log(text, true); });
            if (k < 0) break;  // the count saw an open box type that is gone
            pick = bdat->boxes[static_cast<std::size_t>(k)].get();
        }
        tGroupInfo* g = RealGroup(*pick);
        if (IsSetGroup(g)) {
            int32_t t = 0;
            double u = 0;
            if (!SetOfGroup(g, t, u)) {
                // Nothing of the group is left: no sets, and its box types close.
                g->setCount = 0;
                closeGroup(g, 0, 0);
                continue;
            }
            // Sets without volume: all of them.
            const int32_t k = u > 0 ? static_cast<int32_t>(std::min<int64_t>(RoundUp64(T / u), t)) : t;
            // A group that does not fit whole is passed over under rule 4: its targets become 0
            // and T stays unspent for the next pick.
            if (k < t && optinfo->groupsplittingrule == 4) {
                g->setCount = 0;
                closeGroup(g, t, 0);
                continue;
            }
            if (k < t) {
                curgroup = g;
                g->setVolume = k * u;
            }
            g->setCount = k;
            // Sets are rounded up, so the last one may go past the volume: T = 25 and u = 10 give
            // 3 sets if the group has that many. A group cut this way sets T to 0 and thereby ends
            // the loop.
            T = k < t ? 0 : T - k * u;
            closeGroup(g, t, k);
        } else {
            // Box types outside a set group are taken on their own. With T = 25, a unit volume of
            // 10 and 8 units remaining, the target is 3 and T drops to -5, which ends the loop.
            const std::size_t i = Ix(*pick);
            const double uv = pick->UnitVolume();
            // A box type without volume takes all it may.
            const int32_t target =
                uv > 0 ? static_cast<int32_t>(std::min<int64_t>(RoundUp64(T / uv), Remaining[i])) : Remaining[i];
            TargetCount[i] = target;
            close(i);
            // A type of a real group that is not treated as a set still marks its group as the cut
            // one when part of it stays behind.
            if (g != nullptr && target < pick->remaining) curgroup = g;
            T -= uv * target;
        }
    }
}

// Stores the counts only. The flag targetssaved, without which ApplySavedBoxTargets does nothing,
// is not touched here.
void tZoneLoad::SaveTargets() { savedtargets = TargetCount; }

void tZoneLoad::ApplySavedBoxTargets() noexcept {
    if (!targetssaved) return;
    const std::size_t n = std::min({TargetCount.size(), Remaining.size(), savedtargets.size()});
    for (std::size_t i = 0; i < n; ++i) {
        // Shifts Remaining by the change of the target, so that units already placed stay counted.
        // Target 10 with 4 remaining means 6 placed; a saved target of 8 then leaves 2. It has to
        // run before TargetCount is overwritten.
        Remaining[i] = Remaining[i] - TargetCount[i] + savedtargets[i];
        TargetCount[i] = savedtargets[i];
    }
}

// Clears the old pairing before the early returns, so a load that may not merge ends with no
// representatives and the full type count. Each merged type then lowers boxTypeCount by one.
void tZoneLoad::MergeSimilarBoxTargets() {
    std::fill(representative.begin(), representative.end(), nullptr);
    const auto n = std::min(bdat->boxes.size(), representative.size());
    bdat->boxTypeCount = static_cast<int32_t>(bdat->boxes.size());
    const TXMLSettings& st = container->settings;
    if (st.neversplitboxes || optinfo->treatgroupsassets || DiffBoxTargetActive()) return;
    const bool pruvel = RunHasFeature(*optinfo, ftrPruvel);
    const bool relaxed =
        pruvel || st.loadproducttogether || st.keepitemsinonecontainer || st.loadproductsconsecutively;
    // The pairing marks: own boxes, optional, nesting, fixed boxes and pick quantities exclude a
    // box type; merged pick lines too, but under ftrPruvel.
    const auto pairable = [&](const tBoxInfo& b) {
        return !b.loadableInOwnBox && !b.optional && !b.hasStackHeight && !b.hasFixedBox && b.pickQuantity <= 1 &&
               (!b.mergedLines || pruvel) && !HasMaxPerContainer(*bdat, b);
    };
    const auto open = [&](const tBoxInfo& b) { return b.loadedCount < TargetCount[Ix(b)]; };
    const auto bigGroup = [](const tBoxInfo& b) { return b.group != nullptr && b.group->sequence > 1; };
    for (std::size_t ai = 0; ai + 1 < n; ++ai) {
        tBoxInfo& a = *bdat->boxes[ai];
        if (representative[ai] != nullptr || !pairable(a) || !open(a)) continue;
        for (std::size_t bi = ai + 1; bi < n; ++bi) {
            tBoxInfo& b = *bdat->boxes[bi];
            // A box type with nothing open would lower a's target.
            if (!pairable(b) || !open(b)) continue;
            // The strict comparison is asked for only under the relaxed settings, and then only if
            // one of the two types is in a group with a sequence above 1. Under ftrPruvel an equal
            // id is enough even when Equivalent says no.
            const bool strict = relaxed && (bigGroup(a) || bigGroup(b));
            if (!b.Equivalent(a, strict, 0.03) && !(pruvel && b.id == a.id)) continue;
            --bdat->boxTypeCount;
            // Moves b's open units to a: with a's target 10 and b's target 6, of which 2 are
            // loaded, a gets 14 and b keeps 2. As b then has nothing open, the inner loop skips it
            // for later candidates without checking its representative.
            TargetCount[ai] += TargetCount[bi] - b.loadedCount;
            TargetCount[bi] = b.loadedCount;
            representative[ai] = &a;
            representative[bi] = &a;
        }
    }
}

// Undoes the merge on the built blocks: each block of a representative is given to one of the
// types it stands for. counts_ tracks the units per type and is raised as blocks are handed out; a
// type with counts_ at or above its remaining count gets no more.
void tZoneLoad::SplitMergedBoxes() {
    bdat->boxTypeCount = static_cast<int32_t>(bdat->boxes.size());
    SplitBlocks(false, false, false);
    if (!container->robotLoaded) SortLoadingSequence(4, false);
    bdat->CopyRemaining(counts_);
    const auto rep = [&](const tBoxInfo& b) {
        return Ix(b) < representative.size() ? representative[Ix(b)] : nullptr;
    };
    tBoxInfo* previous = nullptr;
    for (auto& blk : blocks) {
        tBoxInfo* own = blk->box;
        if (own == nullptr || rep(*own) != own) continue;
        tBoxInfo* chosen = nullptr;
        // Stays with the type of the previously assigned block while it can take more, which keeps
        // the blocks of one type together in the sequence. Otherwise the type with the largest
        // remaining count wins, the first one on a tie.
        if (previous != nullptr && rep(*previous) == own && counts_[Ix(*previous)] < previous->remaining) {
            chosen = previous;
        } else {
            for (const auto& c : bdat->boxes) {
                if (rep(*c) != own || counts_[Ix(*c)] >= c->remaining) continue;
                if (chosen == nullptr || c->remaining > chosen->remaining) chosen = c.get();
            }
        }
        if (chosen == nullptr) continue;  // every represented box type already has its units
        // The configuration is looked up in the chosen type before the block's box changes, and
        // configix must be an index into that type's list; it is -1 if the configuration is not in
        // it.
        blk->config = chosen->FindEquivalentConfig(blk->config);
        blk->configix = ConfigIndexOf(*chosen, blk->config);
        blk->box = chosen;
        // Equivalent types may differ in unit weight, so the block's weight is computed again once
        // box and configuration are the new ones.
        if (chosen != own) blk->weight = UnitsWeight(*blk);
        counts_[Ix(*chosen)] += blk->NumBoxes();
        previous = chosen;
    }
}

bool tZoneLoad::DropSplitBoxTargets() {
    const TXMLSettings& st = container->settings;
    if (!st.neversplitboxes && !st.keepitemsinonecontainer) return false;
    // The removal has to come first: it can raise workCounterA, which the loop below compares
    // with.
    const bool removed = RemovePartialBoxBlocks(false);
    for (const auto& x : bdat->boxes) {
        const std::size_t i = Ix(*x);
        if (i >= TargetCount.size() || i >= Remaining.size()) continue;
        // Tests types that are loaded in part. With target 10 and 3 remaining, 7 are loaded; a
        // minimum of 8 then sets the target to 0. The return value tells only of removed blocks,
        // not of targets cleared here.
        const int32_t r = Remaining[i];
        const int32_t t = TargetCount[i];
        // workCounterA: the box type's minimum partial quantity, raised by the removal above.
        if (r >= 1 && r < t && t - r < x->workCounterA) TargetCount[i] = 0;
    }
    return removed;
}

bool tZoneLoad::GroupsComplete() const noexcept { return FlaggedGroupsComplete(*bdat, Remaining); }

// The first and last blocks are what the group search starts from, so an empty load has no
// incomplete group.
tGroupInfo* tZoneLoad::IncompleteGroup() const noexcept {
    if (blocks.IsEmpty()) return nullptr;
    return SplitLastGroup(*bdat, blocks[0]->box, blocks.Last()->box, TargetCount, Remaining,
                          optinfo->groupsplittingrule);
}

void tZoneLoad::RemoveIncompleteGroup() {
    // Runs from the end because RemoveBlock shortens the list; going forward would skip the block
    // after each removed one. Callers rebuild the footprint pieces afterwards.
    const auto removeGroup = [this](const tGroupInfo* g) {
        for (int32_t i = blocks.Count() - 1; i >= 0; --i)
            if (blocks[i]->box != nullptr && blocks[i]->box->group == g) RemoveBlock(blocks[i]);
    };
    if (optinfo->groupsplittingrule == 4) {
        // Never split: a group held in part goes whichever block is last. Kept, such a load beat
        // loads of whole groups only to be dropped with its group after the run.
        if (blocks.IsEmpty()) return;
        bool removed = false;
        for (const auto& gp : bdat->groups) {
            tGroupInfo* g = gp.get();
            if (!g->IsGroup() || !GroupHeldInPart(*bdat, g, TargetCount, Remaining)) continue;
            // Marks the group in the shared box data as cut off, not just in this load. The
            // footprint pieces are rebuilt once, after the last group is gone.
            g->cutOff = true;
            removeGroup(g);
            removed = true;
        }
        if (removed) RebuildFootprintPieces(false);
        return;
    }
    tGroupInfo* g = IncompleteGroup();
    if (g == nullptr) return;
    removeGroup(g);
    RebuildFootprintPieces(false);
}

// Computes both sets of extents from the blocks in one go: the lower-case fields for the whole
// load, the capitalised ones for blocks whose zone is ZoneIndex. Needed after blocks were removed
// or moved, since FillRatio and FlexVolume read these fields.
void tZoneLoad::RecomputeUsedExtents() noexcept {
    tUsedExtents all;
    tUsedExtents zone;
    ComputeUsedExtents(
        blocks, [this](const tBlockInfo& b) { return b.zoneix == ZoneIndex; }, LoadSpace, all, zone);
    usedlength = all.length;
    usedwidth = all.width;
    usedheight = all.height;
    UsedLength = zone.length;
    UsedWidth = zone.width;
    UsedHeight = zone.height;
}

// ---- fill and shape measures ----

bool tZoneLoad::FullEnough() const noexcept {
    // The threshold is a percentage, lowered by a thousandth so that rounding does not fail a load
    // right at the limit: 90 becomes 89.91.
    const double P = container->settings.LCFullEnoughPercentage * 0.999;
    if (allloaded) return optinfo->checkfeasibilityonly || P < FillOfUsedHeight() * 100;
    // When FinalContainer is set, a load that leaves units behind is not full enough, whatever its
    // volume.
    if (FinalContainer != 0) return false;
    return VolumePercentage() > P;
}

bool tZoneLoad::HasContent() const noexcept {
    // The trv:: prefix is needed: without it the name would resolve to this member function and
    // not to the shared rule.
    return trv::HasContent(AllBoxesIn != 0, numboxes, !bdat->fixedBoxes.empty(), usedheight, container->origHeight,
                           FillOfUsedHeight());
}

// True when the pallet allows neither mixed layers nor stacking within layers, or when at most one
// box type is left after merging. Otherwise the last block's zone must hold a single box type and,
// if stacking within layers is allowed, blocks of one bottom height.
bool tZoneLoad::LastZoneUniform() const noexcept {
    const TXMLPallet& P = container->pallet;
    if (!P.mixedlayers && !P.palletstackingwithinlayersok) return true;
    if (blocks.IsEmpty() || bdat->boxTypeCount <= 1) return true;
    const tBlockInfo& last = *blocks.Last();
    for (const auto& b : blocks) {
        if (b.get() == &last || b->zoneix != last.zoneix) continue;
        if (b->box != last.box) return false;
        if (P.palletstackingwithinlayersok && b->bottom() != last.bottom()) return false;
    }
    return true;
}

bool tZoneLoad::LayersStackable() const noexcept { return LayerAreaAvailable(*container, *bdat, TargetCount); }

double tZoneLoad::MixedFillEffective(double a) const noexcept { return MixedFillFraction(a, weight, PlacedEffVolume); }

double tZoneLoad::MixedFillEffectiveRequired(double a) const noexcept {
    return MixedFillFraction(a, weight - OptionalWeight, PlacedEffVolume - OptionalVolume);
}

// Measures the whole load when the container has flexZoneChain and only the current zone
// otherwise; units, volume and extents must all come from the same side. Layered loads divide an
// area by length and width, the others a volume by height as well.
double tZoneLoad::FillRatio() const noexcept {
    const bool c = container->flexZoneChain;
    if (c ? numboxes == 0 : ZoneUnits == 0) return 0;
    const tSpaceData& S = LoadSpace;
    double r = layered ? 0.99 * CurLayer.FreeTopArea + 0.01 * CurLayer.NetFootprint : (c ? volume : ZoneVolume);
    // A growing length counts with at least three quarters of the space, so a zone that has barely
    // started does not look full: 100 long with 40 used counts as 75. Under pmSpecialLayers the
    // full length counts.
    double l = S.length;
    if (S.growLength)
        l = c ? usedlength
              : optinfo->HasPalletMode(pmSpecialLayers) ? S.length : std::max(0.75 * S.length, UsedLength);
    const double wd = !S.growWidth ? S.width : c ? usedwidth : std::max(0.75 * S.width, UsedWidth);
    // An extent of 0 leaves nothing to fill: the ratio is 0.
    r = SafeDiv(r, l, 0);
    r = SafeDiv(r, wd, 0);
    if (layered) return r;
    double h = S.height;
    if (S.growHeight) {
        if (c) {
            h = usedheight;
        } else {
            // The trailing run of the last block's zone at the end of the list.
            double lowest = 0;
            bool found = false;
            if (!blocks.IsEmpty()) {
                const int32_t z = blocks.Last()->zoneix;
                // Walks back from the last block and stops at the first one of another zone, so
                // earlier blocks with the same zone index further up the list are not considered.
                for (int32_t i = blocks.Count() - 1; i >= 0 && blocks[i]->zoneix == z; --i) {
                    lowest = found ? std::min(lowest, blocks[i]->bottom()) : blocks[i]->bottom();
                    found = true;
                }
            }
            // Takes off the height below the zone: with UsedHeight 60, the lowest block at 30 and
            // the space's bottom at 10, the zone is 40 high.
            h = UsedHeight - (found ? lowest - S.bottom() : 0);
        }
    }
    return SafeDiv(r, h, 0);
}

bool tZoneLoad::FillTargetReached() const noexcept {
    // The second test lets a load with every unit placed count as done even if its ratio stays
    // below the minimum.
    return TolGreaterEqual(FillRatio(), LoadSpace.minFill) || numboxes == bdat->totalUnits;
}

double tZoneLoad::FillOfUsedHeight() const noexcept {
    // Nothing stands in the container: no used height to fill.
    return SafeDiv(volume, container->length * container->width * usedheight, 0);
}

double tZoneLoad::LayerWeightRatio() const noexcept {
    // A zone without extent carries no layer weight per area.
    return SafeDiv(CurLayer.Weight, UsedLength * UsedWidth, 0);
}

// Each extent counts with at least its minimum dimension: 80 x 60 x 100 used with minimums of 100
// x 50 x 50 gives 100 x 60 x 100.
double tZoneLoad::FlexVolume() const noexcept {
    const TXMLFlexidims& f = container->flexiDims;
    return std::max(UsedLength, f.minlength) * std::max(UsedWidth, f.minwidth) * std::max(UsedHeight, f.minheight);
}

// Finds the first-layer block nearest to each container corner and compares the configuration
// lengths of those blocks. The pattern is 1 when all agree, 2 when one diagonal pair differs, 4
// when both do, and 3 when each diagonal agrees but the two back corners differ.
void tZoneLoad::ClassifyFirstLayerCorners() noexcept {
    cornerpattern = 0;
    const tBlockInfo* corner[4] = {nullptr, nullptr, nullptr, nullptr};  // BL, BR, FL, FR
    double best[4] = {0, 0, 0, 0};
    const double cb = container->back();
    const double cl = container->left();
    const double cf = container->front();
    const double cr = container->right();
    for (const auto& b : blocks) {
        if (b->layerix != 1) continue;
        // Distance is the gap along the length plus the gap along the width, from the block's own
        // corner to the container's. On a tie the earlier block stays, and one block can serve
        // several corners.
        const double d[4] = {(b->back() - cb) + (b->left() - cl), (b->back() - cb) + (cr - b->right()),
                             (cf - b->front()) + (b->left() - cl), (cf - b->front()) + (cr - b->right())};
        for (int k = 0; k < 4; ++k)
            if (corner[k] == nullptr || TolLess(d[k], best[k])) {
                corner[k] = b.get();
                best[k] = d[k];
            }
    }
    // No first layer (or a corner block without configuration): no pattern to tell.
    for (const tBlockInfo* b : corner)
        if (b == nullptr || b->config == nullptr) return;
    const auto differ = [](const tBlockInfo* x, const tBlockInfo* y) {
        return TolGreater(std::abs(x->config->length - y->config->length), 0);
    };
    // With BL and FR at 40 and BR and FL at 30 both diagonals agree, which leads to 3; with BL and
    // FL at 40 and BR and FR at 30 both differ, which leads to 4.
    const bool diag1 = differ(corner[3], corner[0]);  // FR against BL
    const bool diag2 = differ(corner[2], corner[1]);  // FL against BR
    if (diag1 && diag2)
        cornerpattern = 4;
    else if (diag1 || diag2)
        cornerpattern = 2;
    else
        cornerpattern = differ(corner[0], corner[1]) ? 3 : 1;
}

}  // namespace trv::mpe
