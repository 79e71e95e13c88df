/*
 * Sums the loaded containers of a run into totals, decides whether a run replaces the best one,
 * and sets the box and container quantities for the next run. Everything turns on two figures per
 * box type: roundQuantity, what a run may load, and remaining, what it has not loaded yet. The
 * group tests read their difference, so they belong after a run and before ResetBoxesForRun evens
 * the two out. Dropping a group or leaving a product out changes roundQuantity, and that reset
 * carries the change into remaining.
 */
#include "engine/run_totals.hpp"

#include <algorithm>

#include "foundation/features.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "model/opt_info.hpp"

namespace trv {

void tRunTotals::ClearLoaded() noexcept {
    containers = 0;
    loadedVolume = 0;
    containerVolume = 0;
    units = 0;
    shippingCost = 0;
    usedSpace = 0;
}

// Loaded volume stays 0, so a run that loads something wins on volume; one that loads nothing ties
// there and wins on the count, 0 containers against 999999.
tRunTotals tRunTotals::Unbeaten() noexcept {
    tRunTotals t;
    t.containers = 999999;
    t.containerVolume = 9999999.0;
    t.units = 999999;
    t.shippingCost = 9999999.0;
    return t;
}

// The container must not be null. Every figure is scaled by the repeat count: a load of 40 units
// with frequency 3 adds 3 containers and 120 units.
void AddToTotals(tRunTotals& totals, const tRunLoad& load) noexcept {
    const int32_t n = load.frequency;
    const TContainerInfo& c = *load.container;
    totals.containers += n;
    totals.containerVolume += n * c.usableVolume;
    totals.loadedVolume += n * load.loadedVolume;
    totals.units += n * load.units;
    totals.shippingCost += n * c.cost;
    totals.usedSpace += n * c.length * c.width * load.usedHeight;
}

// Adds the same load with its frequency negated, so a figure added to AddToTotals is taken back
// here without further change.
void SubtractFromTotals(tRunTotals& totals, const tRunLoad& load) noexcept {
    tRunLoad minus = load;
    minus.frequency = -load.frequency;
    AddToTotals(totals, minus);
}

// The first criterion that differs decides. A full tie gives false, so the earlier run stays the
// best.
bool RunIsBetter(const tRunTotals& cur, const tRunTotals& best, const tGData& g, bool flexiFit) noexcept {
    const double c = cur.loadedVolume + cur.ownBoxVolume;
    const double b = best.loadedVolume + best.ownBoxVolume;
    if (g.GreaterByHalfGap(c, b)) return true;
    if (g.LessByHalfGap(c, b)) return false;
    // An own-box shipment weighs as much as a container here: 4 containers and 1 shipment tie with
    // 5 containers, and the next test then prefers the 4.
    const int32_t cAll = cur.containers + cur.ownBoxCount;
    const int32_t bAll = best.containers + best.ownBoxCount;
    if (cAll != bAll) return cAll < bAll;
    if (cur.containers != best.containers) return cur.containers < best.containers;
    if (cur.containerVolume != best.containerVolume) return cur.containerVolume < best.containerVolume;
    if (flexiFit) return best.usedSpace - cur.usedSpace > 1e-5;
    return best.shippingCost - cur.shippingCost > 1e-5;
}

void ResetBoxesForRun(tBData& bd, TCData& cd) {
    bd.hasOptionalBoxes = false;
    for (auto& b : bd.boxes) {
        b->remaining = b->roundQuantity;
        b->numOwnBoxes = b->numOwnBoxesAlt;
        if (b->roundQuantity != 0) {
            if (b->containerSetSaved) b->containerSet = b->containerSetSaved;
            b->optional = b->optionalAlt;
            if (b->optional) bd.hasOptionalBoxes = true;
        } else {
            if (b->containerSet) b->containerSet->Clear();
            b->optional = false;
        }
    }
    for (auto& c : cd.containers) c.availableCount = c.inputAvailability;
    // A flag left from the previous run would make DropGroupsLeftOver pick groups by a cut that
    // this run never made.
    for (auto& g : bd.groups) g->cutOff = false;
}

namespace {

// True as soon as one member has loaded units, such as 10 in the round and 4 remaining; a fully
// loaded group passes too. "Partly" holds only because the callers first find a member with units
// left.
bool GroupPartlyLoaded(const tBData& bd, const tGroupInfo* g) noexcept {
    for (const auto& m : bd.boxes)
        if (m->group == g && m->roundQuantity - m->remaining > 0) return true;
    return false;
}

}  // namespace

bool RunSplitsAGroup(const tBData& bd) noexcept {
    for (const auto& b : bd.boxes) {
        if (b->remaining <= 0 || b->group == nullptr || !b->group->IsGroup()) continue;
        if (GroupPartlyLoaded(bd, b->group)) return true;
    }
    return false;
}

bool RunCutOffAGroup(const tBData& bd) noexcept {
    for (const auto& b : bd.boxes)
        if (b->remaining > 0 && b->group != nullptr && b->group->IsGroup() && b->group->cutOff) return true;
    return false;
}

bool DropGroupsLeftOver(tBData& bd, bool onlySplit) noexcept {
    // With neither a split nor a cut-off to narrow the choice, every group with units left is
    // dropped.
    const bool onlyCutOff = !onlySplit && RunCutOffAGroup(bd);
    bool dropped = false;
    for (const auto& b : bd.boxes) {
        if (b->origQuantity <= 0 || b->remaining <= 0 || b->group == nullptr || !b->group->IsGroup())
            continue;
        if (onlySplit && !GroupPartlyLoaded(bd, b->group)) continue;
        if (onlyCutOff && !b->group->cutOff) continue;
        const tGroupInfo* g = b->group;
        // Zeroing the round quantity also makes GroupPartlyLoaded false for this group, so its
        // other members do not trigger a second drop after a split.
        for (auto& m : bd.boxes)
            if (m->group == g) m->roundQuantity = 0;
        dropped = true;
    }
    return dropped;
}

void tLeaveOut::Start(const tBData& bd) {
    tested.assign(bd.boxes.size(), 0);
    // 0 marks a candidate: only types loadable in their own box start with it.
    for (std::size_t i = 0; i < bd.boxes.size(); ++i) tested[i] = bd.boxes[i]->loadableInOwnBox ? 0 : 1;
    testBox = -1;
}

// Undoes the booking of the last Choose, and does nothing but clear testBox when no choice is
// pending. The totals balance only if singleUnitRemoval and numOwnBoxes are as they were in
// Choose.
void tLeaveOut::Restore(tBData& bd, tRunTotals& totals) {
    if (testBox < 0 || static_cast<std::size_t>(testBox) >= bd.boxes.size()) {
        testBox = -1;
        return;
    }
    tBoxInfo& b = *bd.boxes[static_cast<std::size_t>(testBox)];
    if (tested.size() < bd.boxes.size()) tested.resize(bd.boxes.size(), 0);
    tested[static_cast<std::size_t>(testBox)] = 1;
    if (singleUnitRemoval) {
        b.roundQuantity += 1;
        totals.ownBoxCount -= 1;
        totals.ownBoxVolume -= b.UnitVolume();
        totals.ownBoxUnits -= 1;
    } else {
        b.roundQuantity = b.quantity;
        totals.ownBoxCount -= b.numOwnBoxes;
        totals.ownBoxVolume -= b.UnitVolume() * b.numOwnBoxes;
        totals.ownBoxUnits -= b.numOwnBoxes;
    }
    for (std::size_t i = 0; i < bd.boxes.size(); ++i)
        if (tested[i] == 0 && bd.boxes[i]->id == b.id) tested[i] = 1;
    testBox = -1;
}

bool tLeaveOut::Choose(tBData& bd, tRunTotals& totals) {
    // Types added here count as tested, so without a preceding Start nothing is chosen.
    if (tested.size() < bd.boxes.size()) tested.resize(bd.boxes.size(), 1);
    int32_t pick = -1;
    for (std::size_t i = 0; i < bd.boxes.size(); ++i) {
        const tBoxInfo& b = *bd.boxes[i];
        if (tested[i] != 0 || !b.loadableInOwnBox || b.roundQuantity <= 0) continue;
        // A later type must be larger by more than 1e-5, so the first of equals wins: volumes 2,
        // 3, 3 pick the second.
        if (pick < 0 || b.UnitVolume() - bd.boxes[static_cast<std::size_t>(pick)]->UnitVolume() > 1e-5)
            pick = static_cast<int32_t>(i);
    }
    if (pick < 0) return false;
    testBox = pick;
    tBoxInfo& b = *bd.boxes[static_cast<std::size_t>(pick)];
    if (singleUnitRemoval) {
        b.quantity -= 1;
        b.roundQuantity -= 1;
        totals.ownBoxCount += 1;
        totals.ownBoxVolume += b.UnitVolume();
        totals.ownBoxUnits += 1;
    } else {
        b.roundQuantity = 0;
        totals.ownBoxCount += b.numOwnBoxes;
        totals.ownBoxVolume += b.UnitVolume() * b.numOwnBoxes;
        totals.ownBoxUnits += b.numOwnBoxes;
    }
    // Taking single units, a product of 3 drops to 2 and stays a candidate until its quantity
    // reaches 0. A whole product keeps its quantity, and its round quantity of 0 keeps it from
    // being chosen again.
    tested[static_cast<std::size_t>(pick)] = b.quantity == 0 ? 1 : 0;
    b.remaining = b.quantity;
    return true;
}

// Only ever raises hasOptionalBoxes, so callers clear it before their loop over the boxes.
void RestoreBoxInput(tBData& bd, tBoxInfo& b) {
    if (b.containerSetSaved) b.containerSet = b.containerSetSaved;
    b.optional = b.optionalAlt;
    if (b.optional) bd.hasOptionalBoxes = true;
}

void PrepareSequencePiece(tBData& bd, TCData& cd, TXMLOptInfo& opts, int32_t seq) {
    bd.hasOptionalBoxes = false;
    for (auto& b : bd.boxes) {
        // Comes before the test below, since an earlier ResetBoxesForRun may have emptied the
        // allowed set of a type that had no quantity then.
        RestoreBoxInput(bd, *b);
        const bool take = b->sequence == seq && b->containerSet && !b->containerSet->IsEmpty();
        b->roundQuantity = b->remaining = take ? b->quantity : 0;
    }
    // Changes the caller's options, and the rule stays 3 after this piece.
    if (opts.containerselectionrule == 8) opts.containerselectionrule = 3;
    for (auto& c : cd.containers) {
        c.cappedVolume = c.cappedVolumeCopy;
        if (c.availability > 0) cd.allTypes.Add(c.index);
        // Starts from availability, which no piece overwrites. With 5 available, a container of
        // another sequence gets 0 under boxseqiscontainerseq, and otherwise onecontainerperseqno
        // leaves 1.
        int32_t n = c.availability;
        if (opts.boxseqiscontainerseq && c.sequence != seq)
            n = 0;
        else if (opts.onecontainerperseqno)
            n = std::min(n, 1);
        // The input figure too: every further run of the piece starts again from it.
        c.availableCount = c.inputAvailability = n;
    }
}

void PreparePOPiece(tBData& bd, TCData& cd, int32_t po) {
    bd.hasOptionalBoxes = false;
    for (auto& b : bd.boxes) {
        b->roundQuantity = b->remaining = b->po == po ? b->quantity : 0;
        // Types outside the piece lose their allowed containers and optional flag, so
        // hasOptionalBoxes reflects this piece's types alone, unlike in PrepareSequencePiece.
        if (b->remaining == 0) {
            if (b->containerSet) b->containerSet->Clear();
            b->optional = false;
        } else {
            RestoreBoxInput(bd, *b);
        }
    }
    for (auto& c : cd.containers) {
        c.cappedVolume = c.cappedVolumeCopy;
        if (c.availability > 0) cd.allTypes.Add(c.index);
        c.availableCount = c.availability;
    }
}

}  // namespace trv
