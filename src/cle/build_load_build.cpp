// The construction main loop: one randomised greedy fill of the load space, placement by placement.
#include <algorithm>
#include <cstdio>

#include "cle/build_load.hpp"
#include "engine/layer_box_rule.hpp"
#include "engine/search_support.hpp"
#include "engine/unit_rest.hpp"
#include "engine/zone_targets.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {

namespace {

// Without a container set, or for a box that names none of its own, no container is ruled out.
bool AllowedIn(const TCData* set, const tBoxInfo& box, int32_t containerIndex) {
    return set == nullptr || !box.containerSet.has_value() || set->ContainerAllowed(*box.containerSet, containerIndex);
}

}  // namespace

// ---- small queries ----

bool tBuildLoad::SeveralGroupsRemain() const noexcept {
    // A null group is a value like any other here, which is why a separate flag marks the first
    // hit: goods without a group beside grouped goods count as two groups.
    const tGroupInfo* first = nullptr;
    bool any = false;
    for (const auto& b : boxData->boxes) {
        if (PerBox(boxRemaining, *b) <= 0) continue;
        if (!any) {
            any = true;
            first = b->group;
        } else if (b->group != first) {
            return true;
        }
    }
    return false;
}

// Passing kUnlimitedCount asks whether anything at all is left, whatever its sequence.
bool tBuildLoad::AnyUnitsLeft(int32_t maxSequence) const noexcept {
    for (const auto& b : boxData->boxes) {
        if (PerBox(boxRemaining, *b) > 0 && b->sequence <= maxSequence) return true;
    }
    return false;
}

void tBuildLoad::RefreshDimensionStats(bool useStrict) {
    boxData->ComputeDimensionStats(boxRemaining, &space, useStrict);
}

bool tBuildLoad::AdvanceAllPriorities(bool reset, bool skip) {
    // The counts are matched to activeBoxes by position, so they are rebuilt from the current
    // remainders right before the call. The list is a member to reuse its storage.
    activeCounts_.clear();
    for (const tBoxInfo* b : boxData->activeBoxes) activeCounts_.push_back(PerBox(boxRemaining, *b));
    return boxData->AdvancePriorities(space, activeCounts_, reset, skip);
}

// Must run after the counts have changed, since CurrentBoxCanContinue reads what is left of the
// product.
void tBuildLoad::EndProductIfDone() {
    if (currentBox != nullptr && !CurrentBoxCanContinue()) ForgetProductBox();
}

// ---- the build's packages ----

bool tBuildLoad::CopyPackagesFromBoxData() {
    // The list takes pointers to the box data's packages, not copies, so their build state is
    // reset here and Build restores their flags when it ends. A false return leaves the list half
    // filled; Build then empties it and stops.
    EmptyPackages();
    packages.reserve(boxData->packages.size());
    for (tPackageInfo* p : boxData->packages) {
        if (stepHook) stepHook(tBuildStep::copy);
        if (QuitRequested()) return false;
        p->ResetBuildState();
        packages.push_back(p);
    }
    return true;
}

// The marks refer to the list as it was before the erase, so they must go together with it; kept,
// they would hit other packages next time.
void tBuildLoad::DropMarkedPackages() {
    packages.EraseAt(droppedPackages_);
    droppedPackages_.clear();
}

void tBuildLoad::EmptyPackages() {
    droppedPackages_.clear();
    packages.clear();
}

// ---- spots ----

void tBuildLoad::PrepareSpotSupport(tSpotInfo& spot) const noexcept {
    // A known base is kept. A spot on the floor has none, and neither does one for which no block
    // below is found; in both cases baseConfig stays null.
    if (spot.baseConfig != nullptr) return;
    if (TolEqual(spot.bottom(), container->FloorHeightAt(spot.crd.lcoord, spot.crd.wcoord))) return;
    for (const auto& b : blocks) {
        if (!TolEqual(b->top(), spot.bottom())) continue;
        // The ranges are half open, so a corner on the seam of two blocks belongs to one of them:
        // at length 40, a block from 0 to 40 does not hold it and one from 40 to 80 does.
        if (TolLessEqual(b->back(), spot.crd.lcoord) && TolLess(spot.crd.lcoord, b->front()) &&
            TolLessEqual(b->left(), spot.crd.wcoord) && TolLess(spot.crd.wcoord, b->right())) {
            spot.baseConfig = b->config;
            return;
        }
    }
}

// A spot that nothing fits now is parked when other goods may still come to it: another product,
// sequence or group, or a wall build. Otherwise it is deleted. A spot that is null or no longer in
// the list is ignored.
void tBuildLoad::RetireSpot(tBuildCall& call, tSpotInfo* spot) {
    if (spot == nullptr) return;
    const int32_t ix = spots.IndexOf(spot);
    if (ix < 0) return;
    const TXMLOptInfo& o = *options;
    const bool park = (currentBox != nullptr) || (mixedSequences && !o.eachseqmustbefinished) || call.severalGroups ||
                      o.isWallLoading;
    if (park) {
        // The pass must forget the spot before it leaves the list, or later steps would work on a
        // parked one.
        if (call.current == spot) call.current = nullptr;
        if (call.second == spot) call.second = nullptr;
        ParkSpot(ix);
    } else {
        DeletePassSpot(call, ix, false);
    }
}

// Narrows the support pieces to those that matter for this pass and leaves them in pieceList4. It
// needs the pass's spots and the final size of the space, so Build calls it after both are
// settled.
void tBuildLoad::CollectNearRoundPieces(const tBuildCall& call) {
    const TContainerInfo& C = *container;
    const tBData& bd = *boxData;
    pieceList4.clear();
    // In layer loading the search starts a little below the space, so that tops slightly lower
    // than its bottom are still seen: a height tolerance of 2 gives 2.5, and the depth is never
    // under 0.01.
    const double lower = C.pallet.loadinlayers ? std::max(0.01, 1.25 * C.MaxHeightDiffAt(false, space.bottom())) : 0;
    const double bottom = space.bottom() - lower;
    // The share of a unit that may hang over on one side: a required support of 0.7 gives 0.15 of
    // the longest length or width.
    const double reach = (1 - C.settings.minsupportrequired) * 0.5;
    for (tOverlapInfo* piece : supportPieces) {
        const bool overlaps = TolGreater(std::min(piece->front(), space.front()), std::max(piece->back(), space.back())) &&
                              TolGreater(std::min(piece->right(), space.right()), std::max(piece->left(), space.left())) &&
                              TolGreater(std::min(piece->top(), space.top()), std::max(piece->bottom(), bottom));
        if (!overlaps) continue;
        // With rolls in the job, overlapping is enough; the tests for round shape and nearness
        // below are for jobs without them.
        if (bd.hasRolls || rollsPending) {
            pieceList4.push_back(piece);
            continue;
        }
        if (piece->roundAxis == kNotRound) continue;
        // A piece near either spot is kept, and the break stops it from being entered twice when
        // it is near both.
        for (const tSpotInfo* s : {call.current, call.second}) {
            if (s == nullptr) continue;
            if (TolGreater(piece->front(), s->back() - reach * bd.maxLength) &&
                TolGreater(piece->right(), s->left() - reach * bd.maxWidth) &&
                TolGreaterEqual(piece->top(), s->bottom() - C.MaxHeightDiffAt(false, s->bottom()))) {
                pieceList4.push_back(piece);
                break;
            }
        }
    }
}

// One box type is drawn for a new layer where mixing is not allowed. Once units stand in the zone
// the choice is left alone.
void tBuildLoad::ChooseLayerBox() {
    if (container->pallet.mixedlayers || zoneUnits != 0) return;
    DrawZoneLayer(false);
}

void tBuildLoad::KeepPartedLayerApart() {
    partedKeptOut = 0;
    if (!container->pallet.mixedlayers || layerMode || !space.layerLoading || zoneUnits != 0 ||
        spots.IsEmpty())
        return;
    // The search for the lowest spot starts at the container's top, and the height tolerance there
    // is added, so that partedFloor still takes in spots at nearly the same level.
    double lowest = container->top();
    for (const auto& s : spots) lowest = std::min(lowest, s->bottom());
    partedFloor = lowest + container->MaxHeightDiffAt(false, lowest);
    DrawZoneLayer(true);
}

// Both uses rank the types in the same way but leave different results: unmixed layers set
// curLayer.box by a random draw, mixed ones fill partedKeptOut with the types to keep off.
void tBuildLoad::DrawZoneLayer(bool mixed) {
    const TContainerInfo& C = *container;
    const tBData& bd = *boxData;
    // Several batches or groups bring their own order, so no layer type is chosen over it and the
    // earlier values stand.
    if (bd.numBatches != 1 || bd.groups.size() > 1) return;
    // Drawn among the first by the stacking rules.
    const bool onFloor = AtFloorLevel(space.bottom());
    const double tolerance = C.MaxHeightDiffAt(false, space.bottom());
    // The room up to the top, not the drawn height of a growing space: a top-only layer under a
    // space drawn short took the floor.
    const double room = C.top() - space.bottom();
    const auto left = [this](const tBoxInfo& b) { return PerBox(boxRemaining, b); };
    const auto rank = [&](const tBoxInfo& b) {
        return LayerRankAt(bd, blocks, b, left, C.FootPrint(), onFloor, room, space.bottom(), tolerance, true);
    };
    tLayerStack stack(bd, C.FootPrint(), left, room, bd.minHeight, !onFloor);
    if (bd.heavyStackRisk && !onFloor)
        stack.spareBelow = SpareBelowPerArea(supportPieces, T3DCoord{C.back(), C.left(), space.bottom()},
                                             T3DCoord{C.front(), C.right(), C.top()}, tolerance);
    if (!mixed) {
        // The min holds the draw within 0 to n - 1 should RandomInt return n itself.
        if (tBoxInfo* box = DrawLayerBox(bd.boxes, rank, stack,
                                         [this](int32_t n) { return std::min(RandomInt(n), n - 1); }))
            curLayer.box = box;
        return;
    }
    // Mixed layers take the first of the order, no draw: the free build keeps its random course.
    if (const tBoxInfo* box = DrawLayerBox(bd.boxes, rank, stack, [](int32_t) { return 0; }))
        partedKeptOut = KeptOutOfPartedLayer(bd.boxes, *box, stack, C.length, C.width);
}

void tBuildLoad::KeepSpendingTypesOff(const tBuildCall& call) {
    // Cleared before any early return, so that a mask from the previous pass cannot keep types off
    // the spots of this one.
    spentKeptOut = 0;
    const TContainerInfo& C = *container;
    const tBData& bd = *boxData;
    if (spentOff || call.current == nullptr || !C.pallet.mixedlayers || layerMode || !space.layerLoading ||
        !bd.heavyStackRisk || bd.numBatches != 1 || bd.groups.size() > 1)
        return;
    // The result is a bit mask. With two spots the masks are intersected: 0110 and 0011 leave
    // 0010, the one type that both keep off.
    spentKeptOut = SpendingTypesAt(*call.current);
    // A type goes on neither spot only where both keep it off.
    if (spentKeptOut != 0 && call.second != nullptr) spentKeptOut &= SpendingTypesAt(*call.second);
}

// Returns the types to keep off this spot because they would use up what the columns below can
// still carry; 0 means no restriction, as on the floor, where nothing below has to carry.
uint64_t tBuildLoad::SpendingTypesAt(const tSpotInfo& spot) const {
    const TContainerInfo& C = *container;
    const tBData& bd = *boxData;
    const double bottom = spot.bottom();
    if (AtFloorLevel(bottom)) return 0;
    const double tolerance = C.MaxHeightDiffAt(false, bottom);
    const double room = C.top() - bottom;
    const auto left = [this](const tBoxInfo& b) { return PerBox(boxRemaining, b); };
    const auto rank = [&](const tBoxInfo& b) {
        return LayerRankAt(bd, blocks, b, left, C.FootPrint(), false, room, bottom, tolerance, true);
    };
    tLayerStack stack(bd, C.FootPrint(), left, room, bd.minHeight, true);
    // The area looked at runs from the spot's corner to its own front and right and up to the
    // container's top, unlike the zone draw, which takes the whole footprint.
    stack.spareBelow = SpareBelowPerArea(supportPieces, T3DCoord{spot.back(), spot.left(), bottom},
                                         T3DCoord{spot.front(), spot.right(), C.top()}, tolerance);
    // The draw (whose order allocates) only where some type would use up what the columns carry.
    if (!(stack.spareBelow < kUnlimitedValue)) return 0;
    const bool anySpends = std::any_of(bd.boxes.begin(), bd.boxes.end(), [&](const auto& b) {
        return left(*b) > 0 && stack.BelowTier(*b) == 1;
    });
    if (!anySpends) return 0;
    // The chooser returns 0 and so takes the first of the order. No random number is used, and the
    // same state gives the same mask.
    const tBoxInfo* box = DrawLayerBox(bd.boxes, rank, stack, [](int32_t) { return 0; });
    return box != nullptr ? KeptOutBySpareBelow(bd.boxes, *box, stack) : 0;
}

// ---- set-up pieces ----

void tBuildLoad::StartSequence(tBuildCall& call, bool skip, bool newZoneSpots) {
    (void)call;
    // Blocks and spots carry the sequence they were placed in: the exchanges, stacking swaps and
    // loading-order sorts keep batches apart by it.
    currentBatch = currentSequence;
    // A sequence without a batch is allowed and simply counts with volume 0.
    const tBatchInfo* batch = boxData->FindBatch(currentSequence);
    batchVolumeLoaded = 0;
    batchVolume = batch != nullptr ? batch->volumeTotal : 0;
    // Adds up over the sequences begun, so this function must run once per change of sequence; a
    // second call would count the batch twice.
    savedEffectiveVolume += batchVolume;
    RefreshDimensionStats(false);
    EstimateLoadedFront();
    AdvanceAllPriorities(true, skip);
    // Live and parked spots are both thrown away before new ones are made, and the blocks already
    // placed then add theirs; no spot pointer from before this call may be used after it.
    if (newZoneSpots) {
        FreeAllSpots(spots);
        FreeAllSpots(parkedSpots);
        RecreateSpots(false);
        NewSpotsAfterAllBlocks();
    }
}

bool tBuildLoad::FixedPlaceFree(const tFixedboxInfo& fb, const tConfigInfo* config) const noexcept {
    return FixedPlaceHolds(*container, blocks, fb, config);
}

// Puts the job's fixed boxes at their given places before the free build starts. Each needs a
// package of one slot with the same box and size; the place must be free and what lies under it
// must bear the unit. A box that fails one of these tests is passed over, and the rest go on.
void tBuildLoad::PlaceFixedBoxes(tBuildCall& call) {
    (void)call;
    pieceList4.clear();
    tPackageInfo* pkg = nullptr;
    const tFixedboxInfo* prev = nullptr;
    auto matches = [](const tPackageInfo& p, const tFixedboxInfo& fb) {
        if (p.box != fb.box || p.slotCount != 1 || !TolEqual(p.length, fb.length) || !TolEqual(p.width, fb.width) ||
            !TolEqual(p.height, fb.height)) {
            return false;
        }
        // A sofa's shape depends on how it is turned, so equal dimensions are not enough and
        // orientation and rotation must agree too.
        return !p.IsSofa() || (p.config != nullptr && p.config->orientation == fb.orientation && p.rotation == fb.rotation);
    };
    const bool everyZone = layerMode || options->isDEWNA;
    for (const auto& fbp : boxData->fixedBoxes) {
        const tFixedboxInfo& fb = *fbp;
        if (!everyZone && fb.zone != zoneIndex) continue;
        // Consecutive fixed boxes are often alike, so the last package found is tried again before
        // the list is searched.
        if (pkg == nullptr || prev == nullptr || !matches(*pkg, fb)) {
            pkg = nullptr;
            for (tPackageInfo* p : packages) {
                if (matches(*p, fb)) {
                    pkg = p;
                    break;
                }
            }
        }
        prev = &fb;
        if (pkg == nullptr) continue;
        // A place outside the container, one the load already fills (this box placed by an
        // earlier build of the load, or another fixed box there), or one where the unit would not
        // rest is not taken: blocks never overlap, stand outside or float.
        if (!FixedPlaceFree(fb, pkg->config)) continue;
        // Nor is one the units under it may not carry: their stack count, stacking codes and
        // supported weight hold for a fixed unit as for any other.
        if (!StackCountAllowed(*pkg, fb) || !SupportWeightOk(*pkg, fb.crd)) continue;
        tSpotInfo* spot = nullptr;
        for (const auto& s : spots) {
            // A spot already at this corner is used up by the box; otherwise one is added for the
            // placement and removed again below.
            if (!CoordsDiffer(s->crd, fb.crd)) {
                spot = s.get();
                break;
            }
        }
        if (spot == nullptr) spot = AddSpot(fb.crd, true, fb.length, fb.width, fb.height, nullptr, false, 0);
        T3DCoord at = fb.crd;
        PlacePackage(*pkg, at, true, fb.crd);
        // The free build is to start without a current product, so a fixed box must not leave one
        // behind.
        ForgetProductBox();
        // AddSpot may have parked or merged the new spot; whatever stands at the corner goes.
        if (spot != nullptr) RemoveSpot(spot, true, false);
        AddSpotsAtPackage(*pkg, fb.crd, fb.crd, true, false);
    }
    // Blocks up to this index are the starting point for both markers; with no blocks at all they
    // become -1.
    savedLastBlock = blocks.Count() - 1;
    savedWeightBlock = blocks.Count() - 1;
}

// Places nothing. It tries the packages of the current sequence at the spots and records each
// position that passes the check as a scored drop. Build leaves its loop at once in this mode, so
// the drops are the result.
void tBuildLoad::RecordDrops(tBuildCall& call) {
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *options;
    drawSwitchA = false;
    mixedSequences = SeveralSequencesRemaining();
    currentSequence = NextSequence(call, seqLimit);
    if (currentSequence != kUnlimitedCount && currentSequence != minSeqA) {
        ++sequenceChanges;
        minSeqA = minSeqB = currentSequence;
        StartSequence(call, o.isHZV && !layerMode, zoneUnits > 0);
        if (zoneUnits > 0 && Logging()) {
            char line[48];
            std::snprintf(line, sizeof line, "###### new zone %d", zoneIndex);
            Log(line);
        }
    }
    // No pass has chosen spots here, so the list is not narrowed and takes all support pieces.
    pieceList4.assign(supportPieces.begin(), supportPieces.end());
    for (tPackageInfo* owned : packages) {
        tPackageInfo& p = *owned;
        if (p.sequence != currentSequence) continue;
        for (int32_t si = 0; si < spots.Count(); ++si) {
            tSpotInfo* s = spots[si];
            if (QuitRequested()) return;
            // The check at the previous spot may have changed the package's size, so each spot
            // starts from the original one. The same reset after the loop leaves the package as it
            // was.
            p.SetDims(p.origLength, p.origWidth, p.origHeight);
            t3DSpace& at = candidateSpace;
            PositionAtSpot(p, *s, at);
            bool shifted = false;
            int32_t reason = -1;
            if (!CheckCandidate(p, *s, at, shifted, reason)) continue;
            auto drop = std::make_unique<TDrop>(at.crd, p.length, p.width, p.height);
            drop->box = p.box;
            drop->score = ScoreCandidate(p, *s, at, shifted);
            const bool right = !space.fromRight;
            if (right) {
                drop->startside = 1;
            } else {
                // From the other side the width coordinate is mirrored to the package's far edge:
                // in a container 240 wide, a package 80 wide at 20 is recorded at 240 - (20 + 80)
                // = 140.
                drop->crd.wcoord = C.width - (at.crd.wcoord + p.width);
                drop->startside = 3;
            }
            if (Logging()) {
                char line[256];
                std::snprintf(line, sizeof line,
                              "drop ##  %d - %.2f %.2f %.2f | %.2f %.2f %.2f == %.2f %.2f %.2f | %.2f %s",
                              drops.Count() + 1, drop->length, drop->width, drop->height, s->crd.lcoord,
                              s->crd.wcoord, s->crd.hcoord, drop->crd.lcoord, drop->crd.wcoord, drop->crd.hcoord,
                              drop->score, right ? "right" : "left");
                Log(line);
            }
            drops.Add(std::move(drop));
        }
        p.SetDims(p.origLength, p.origWidth, p.origHeight);
    }
}

// ---- after a placement ----

void tBuildLoad::AfterPlacement(tBuildCall& call, const tCandidate& chosen) {
    // Brings the state of the build in line with a new placement: first the pass's pointers are
    // cleared, then the package is placed, then spots, groups and the current product follow. The
    // later steps read the blocks and counts that PlacePackage has changed, so the order is fixed.
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *options;
    tBData& bd = *boxData;
    tPackageInfo& p = *chosen.package;
    tSpotInfo* s = chosen.spot;
    // The pass's spots may go below: nothing of the pass may point at them afterwards.
    call.current = nullptr;
    call.second = nullptr;
    // These entries hold spot pointers too. The chosen one must therefore be a copy outside the
    // list, as Build passes it, or it would be emptied here.
    for (tCandidate& e : call.list) e = tCandidate();

    if (!C.isPallet && C.settings.loadproducttogether && currentBox == nullptr && p.box != nullptr) {
        pendingVolumeDone = 0;
        pendingVolume = p.box->NestedStackVolume();
    }
    // Tells SpotsExhausted that something has changed since the last reload, so the spots are
    // worth trying once more.
    placedSinceRespot = true;
    // The clamp needs free space on both sides: a gap of 4 moves the goods 2 to the right, and the
    // spot moves along so that the comparison of the two further down still holds.
    const double gap = p.config != nullptr ? p.config->clampSpace : 0;
    T3DCoord x = chosen.position;
    x.wcoord += gap / 2;
    s->crd.wcoord += gap / 2;
    // The counts before the placement are the only way to tell afterwards which blocks and
    // footprint pieces are new.
    const int32_t firstNew = blocks.Count();
    const int32_t piecesBefore = footprintPieces.Count();
    // The entry's own checked size: a spread package may have been stretched for it.
    p.length = chosen.length;
    p.width = chosen.width;
    p.supportCode = chosen.supportCode;
    PlacePackage(p, x, false, s->crd);
    // The package is shared by later passes, so the size stretched for this placement must not
    // stay on it.
    p.SetDims(p.origLength, p.origWidth, p.origHeight);

    if (startLoad != nullptr && startLoad->numUnits < 100 && p.config != nullptr && p.nl > 0 && p.nw > 0 && p.nh > 0) {
        const double ul = p.config->length / p.nl;
        const double uw = p.config->width / p.nw;
        const double uh = p.config->height / p.nh;
        // If the goods just placed had one of the smallest dimensions, that minimum may have left
        // with them, so the statistics are taken again.
        if (TolEqual(ul, bd.minLength) || TolEqual(uw, bd.minWidth) || TolEqual(uh, bd.minHeight)) {
            RefreshDimensionStats(o.configsequenceisstrict);
        }
    }
    T3DCoord actual = x;
    // The unit may not stand exactly where it was asked to. New spots go by the corner of the
    // first new block, except for shaped blocks, which keep the requested position.
    if (blocks.Count() > firstNew && !blocks[firstNew]->IsShaped()) actual = blocks[firstNew]->crd;
    if (QuitRequested()) return;
    if (o.isVantric) {
        x.wcoord -= gap / 2;
        s->crd.wcoord -= gap / 2;
    }
    // Remembers the last block up to which the weight distribution was acceptable, or not
    // demanded.
    if (feasibilitySwitch || WeightDistributionOk()) savedWeightBlock = blocks.Count() - 1;
    if (startLoad != nullptr && startLoad->numUnits > 0) {
        // After more than two searches the switch goes off while the load has less than half the
        // start load's volume: with 40 there and 15 here, 20 > 15 turns it off.
        feasibilitySwitch = !(searchCount1 > 2 && 0.5 * startLoad->loadedVolume > loadedVolume);
        // It also goes off early in a build, when volume, weight and unit count all show that
        // plenty is still to come. One of them past its bound is enough to leave it on.
        if (feasibilitySwitch && TolLessEqual(loadedVolume, 0.3 * C.cappedVolume) &&
            TolLessEqual(loadedWeight, 0.5 * C.weightCapacity) && TolLessEqual(loadedVolume, 0.75 * volumeToLoad) &&
            TolLessEqual(loadedWeight, 0.75 * weightToLoad) && numUnits <= unitsToLoad - 5) {
            feasibilitySwitch = false;
        }
    }
    if (bd.hasRolls && !drawPreferLow) {
        if (frontRowSwitch) {
            // The random number is drawn only for a placement on the space's floor, because the
            // level is tested first; swapping the two tests would shift the later draws.
            if (TolEqual(x.hcoord, space.bottom()) && NextRandom() < 0.1 - 1e-5) drawPreferLow = true;
        } else {
            drawPreferLow = true;
        }
    }
    // Copied now because the spot may be deleted a few lines below, while the new spots still need
    // its corner.
    const T3DCoord spotCorner = s->crd;
    // A spot is spent when the goods stand less than one smallest unit away from it in all three
    // directions, so nothing could fit between. With a smallest length of 30, goods 20 further on
    // use it up and goods 30 further on leave it. On a varying floor it always goes.
    const bool usedUp = C.floorVaries || (TolGreater(s->back() + bd.minLength, x.lcoord) &&
                                          TolGreater(s->left() + bd.minWidth, x.wcoord) &&
                                          TolGreater(s->bottom() + bd.minHeight, x.hcoord));
    if (usedUp) RemoveSpot(s, true, false);
    s = nullptr;
    RemoveSpotsAt(x);
    for (int32_t i = firstNew; i < blocks.Count(); ++i) NewSpotsAfterBlock(*blocks[i]);
    AddSpotsAtPackage(p, actual, spotCorner, false, false);
    // When the pallet gained exactly one footprint piece and its corner differs from the goods'
    // own, that corner offers a place as well.
    if (C.isPallet && footprintPieces.Count() == piecesBefore + 1) {
        const T3DCoord pc = footprintPieces.Last()->crd;
        if (!TolEqual(pc.lcoord, actual.lcoord) || !TolEqual(pc.wcoord, actual.wcoord)) {
            AddSpotsAtPackage(p, pc, spotCorner, false, true);
        }
    }

    tGroupInfo* g = p.group;
    // Without mixed groups, the first group loaded takes the first open place, and a second one
    // can be open beside it if the run settings allow it. A group stays open while it has goods
    // this space can take.
    if (!mixGroups && g != nullptr && g->IsGroup()) {
        if (seqGroup == nullptr && g != seqGroup2) {
            seqGroup = g;
        } else if (runSettings.seqGroup2Active && seqGroup2 == nullptr && g != seqGroup) {
            seqGroup2 = g;
        }
        nextSequence = p.sequence;
        // Goods the space does not take (another zone's) do not hold the group open here; these two
        // features place goods whatever their codes.
        const bool continues = GroupHasGoodsForSpace(bd, g, boxRemaining, space, p.sequence,
                                                     o.usesequencewithingroups, o.isHZV || o.isLomberk);
        if (continues && o.usesequencewithingroups) {
            bool atSequence = false;
            int32_t nextLarger = kUnlimitedCount;
            // Looks for goods of the group still at the current sequence. If there are none, the
            // next larger one follows: at 2 with goods left at 4 and 7, it becomes 4.
            for (const auto& b : bd.boxes) {
                if (b->group != g || PerBox(boxRemaining, *b) <= 0) continue;
                if (b->sequence == nextSequence) atSequence = true;
                if (b->sequence > nextSequence) nextLarger = std::min(nextLarger, b->sequence);
            }
            if (!atSequence) {
                ++sequenceChanges;
                nextSequence = nextLarger;
                ReloadSpots(true);
            }
        } else if (!continues) {
            // The finished group gives up its own place, first or second, and the other open group
            // is not touched. The spots are reloaded because parked ones may suit the next group.
            ++sequenceChanges;
            if (g == seqGroup2) {
                ChooseNextGroup(seqGroup2);
            } else {
                ChooseNextGroup(seqGroup);
            }
            if (!o.isWallLoading) ReloadSpots(true);
        }
    }
    call.severalGroups = SeveralGroupsRemain();
    // Walls of one product: the single-row reading of a wall (no row counter is kept).
    if (C.settings.loadproducttogether && currentBox != nullptr && (mixedSequences || !space.oneProductOnly)) {
        // The product stays current while it can go on; otherwise it is dropped and the spots are
        // opened again for other goods.
        if (CurrentBoxCanContinue()) {
            EstimateLoadedFront();
        } else {
            ForgetProductBox();
            ReloadSpots(true);
        }
    } else {
        EstimateLoadedFront();
    }
}

// ---- spots exhausted: true when the loop goes on ----

bool tBuildLoad::SpotsExhausted(tBuildCall& call) {
    // Tries the ways to go on from the mildest to the strongest: reload the spots, end the current
    // product, raise the config priorities, move to the next sequence. Returning true sends Build
    // into another pass; false ends the build.
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *options;
    const tBData& bd = *boxData;
    // The flag is cleared at once, so a reload that brings no placement leads on to the next stage
    // and not back here for ever.
    if (placedSinceRespot) {
        EndProductIfDone();
        placedSinceRespot = false;
        if (!o.usesequencewithingroups) ReloadSpots(true);
        return true;
    }
    const bool lastZone = C.zones.empty() || zoneIndex >= static_cast<int32_t>(C.zones.size()) - 1;
    // Lists the cases in which ending the product would open nothing new: there is none, it can
    // still go on, products need not stay together, or the space or zone rules already hold the
    // load to it.
    const bool nothingToFinish = currentBox == nullptr || CurrentBoxCanContinue() || !C.settings.loadproducttogether ||
                                 (space.oneProductOnly && !mixedSequences) ||
                                 (!layerMode && (C.autoZoned || !lastZone));
    if (!nothingToFinish) {
        EndProductIfDone();
        ++sequenceChanges;
        ReloadSpots(true);
        return true;
    }
    const bool skip = (o.isHZV || o.isLomberk) && !layerMode;
    // Lower config priorities get their turn before a new sequence is begun. While a level can
    // still advance, the build stays with the present goods.
    if (AdvanceAllPriorities(false, skip)) {
        placedSinceRespot = false;
        ReloadSpots(false);
        if (o.isVantric) prioritiesAdvanced = true;
        return true;
    }
    if (o.eachseqmustbefinished || space.oneProductOnly) return false;

    const tBlockInfo* last = blocks.IsEmpty() ? nullptr : blocks.Last();
    // Assumes a stop if more than the fixed boxes are loaded and the zone is in use. The loop
    // below takes it back when goods left over still belong with the last block. Build reads the
    // flag at the next change of sequence.
    call.separatorStop = numUnits > static_cast<int32_t>(bd.fixedBoxes.size()) && zoneUnits > 0;
    int32_t next = kUnlimitedCount;
    const tBoxInfo* nextBox = nullptr;
    for (const auto& b : bd.boxes) {
        if (PerBox(boxRemaining, *b) <= 0 || !AllowedIn(containerSet, *b, call.containerIndex)) continue;
        if (last != nullptr && last->box != nullptr &&
            (o.isZamble ? b->masterId == last->box->masterId : b->sequence == last->box->sequence)) {
            call.separatorStop = false;
        }
        // Finds the smallest sequence above the anchor: with 3 as the anchor and goods at 2, 5 and
        // 8, it is 5.
        if (b->sequence > minSeqB && b->sequence < next) {
            next = b->sequence;
            nextBox = b.get();
        }
    }
    // Nothing lies above the anchor, so there is no stage left and the build ends.
    if (nextBox == nullptr) return false;
    minSeqB = next;
    currentSequence = next;
    // The next pass takes its sequence from the anchor up: below it the sequence just left, whose
    // units no spot took, would come back and end the build with every later stop unloaded.
    seqLimit = next;
    if (o.maxseqlookahead > 0) {
        // The look-ahead counts batches from that of the next box: in batch 2 with a look-ahead of
        // 1, boxes up to batch 3 qualify. A box without a batch counts as -1.
        const int32_t g = nextBox->batch != nullptr ? nextBox->batch->sequence : -1;
        for (const auto& b : bd.boxes) {
            if (PerBox(boxRemaining, *b) <= 0 || !AllowedIn(containerSet, *b, call.containerIndex)) continue;
            const int32_t bn = b->batch != nullptr ? b->batch->sequence : -1;
            if (b->sequence > next && bn <= o.maxseqlookahead + g) currentSequence = b->sequence;
        }
    }
    StartSequence(call, false, false);
    ReloadSpots(false);
    sequenceChanges = currentSequence;
    return true;
}

// ---- the loop ----

void tBuildLoad::Build(int32_t value) {
    // Each pass of the loop settles the sequence, picks one or two spots, checks the packages
    // there and places at most one. Spots that took nothing are retired, and when none are left
    // SpotsExhausted decides whether to go on. A value of -1 lets the sequences follow one
    // another; any other value fixes the sequence for the whole build.
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *options;
    tBData& bd = *boxData;
    tBuildCall call;
    call.value = value;
    // Must come before the first QuitRequested, which CopyPackagesFromBoxData already asks for
    // each package.
    deadlinePoll_.Arm(nullptr, deadlineMs, kClockEveryPolls);

    CountBoxTypesToLoad();
    DecideLayerMode();
    call.containerIndex = 0;
    if (containerSet != nullptr) {
        // The container is recognised by its address within the set; index 0 stands when it is not
        // found or there is no set.
        for (std::size_t i = 0; i < containerSet->containers.size(); ++i) {
            if (&containerSet->containers[i] == container) call.containerIndex = static_cast<int32_t>(i);
        }
    }
    // A product carried over from the previous zone is dropped when none of it is left, or when
    // the settings do not ask for it to be continued.
    if (zoneUnits == 0 && currentBox != nullptr &&
        (PerBox(boxRemaining, *currentBox) == 0 ||
         (!C.settings.loadproductsconsecutively && (!C.autoZoned || C.isPallet)))) {
        ForgetProductBox();
    }
    RebuildFootprintPieces(false);
    // The box data's packages are the build's own while it runs; whatever way it ends, they are
    // left as they were made.
    struct tRestore {
        tBuildLoad& load;
        // A destructor does this because the function can leave in several places, among them the
        // early returns in set-up and at a separator.
        ~tRestore() { load.RestorePackageFlags(); }
    } const restore{*this};
    stoppedInSetUp = !CopyPackagesFromBoxData();
    if (stoppedInSetUp) {
        EmptyPackages();
        return;
    }
    if (!o.isDEWNA && !layerMode) MarkUnstackablePackages(packages.Items());
    DrawStrategy(call);
    RefreshDimensionStats(false);
    InitialSpots();
    // The job fixes these boxes in the container: they stand before anything else, each in the
    // builds of the zone that holds it (the first zone when none does), all at once in the layer
    // and drop modes.
    if (layerMode || o.isDEWNA || zoneIndex == 0 || FixedBoxesInZone(bd, zoneIndex)) PlaceFixedBoxes(call);
    seqLimit = -1;
    currentSequence = kUnlimitedCount;
    minSeqA = -1;
    minSeqB = -1;
    call.firstPlacement = true;
    placedSinceRespot = false;
    // Set to the start before the loop, since the packages may be offered only once their priority
    // level has come.
    AdvanceAllPriorities(true, (o.isHZV || o.isLomberk) && !layerMode);
    prioritiesAdvanced = false;
    KeepPartedLayerApart();
    spentOff = false;
    if (layerMode && zoneUnits == 0) {
        ++layerNo;
        curLayer.Init();
        // The area below is measured for the whole container, so it is taken only when the space
        // covers the full footprint.
        if (TolEqual(space.FootPrint(), C.FootPrint())) {
            curLayer.area = LayerTopArea();
            curLayer.grossArea = curLayer.area;
        }
    }
    if (o.isDEWNA) RecordDrops(call);
    const bool selvorn = o.featureset.Contains(ftrSelvorn);

    while (!spots.IsEmpty()) {
        // In the drop mode the loop ends before its first placement: RecordDrops has already done
        // the work.
        if (QuitRequested(true) || o.isDEWNA) break;
        if (selvorn && callback) {
            double v = 0;
            double h = 0;
            bool allLoaded = false;
            callback(v, h, allLoaded);
            if (allLoaded) break;
        }
        DrawAlternateSwitch();
        mixedSequences = SeveralSequencesRemaining();

        // Here the order is kept through the groups' own next sequence, so the overall one stays
        // at 1 and the loop just asks whether anything is left.
        if (o.usesequencewithingroups) {
            currentSequence = 1;
            if (!AnyUnitsLeft(kUnlimitedCount)) break;
        } else if (value == -1) {
            // A space for one product keeps the sequence it once got; otherwise it is asked for
            // again in each pass, from seqLimit on.
            if (!(space.oneProductOnly && currentSequence != kUnlimitedCount)) currentSequence = NextSequence(call, seqLimit);
        } else {
            currentSequence = value;
            if (!AnyUnitsLeft(value)) break;
        }
        // kUnlimitedCount means that no sequence is left to load.
        if (currentSequence == kUnlimitedCount) break;

        // The anchor starts at -1, so the first pass normally comes through here as well and
        // starts its sequence properly.
        if (currentSequence != minSeqA) {
            ++sequenceChanges;
            minSeqA = currentSequence;
            minSeqB = currentSequence;
            // The next goods belong behind a separator, so this zone's build ends here with what
            // it holds.
            if (C.separatorZones && call.separatorStop) {
                EmptyPackages();
                return;
            }
            const bool newZone = zoneUnits > 0 && !o.isWallLoading;
            StartSequence(call, (o.isHZV || o.isLomberk) && !layerMode, newZone);
            if (newZone) {
                // The spots were just made anew from all the blocks, so those that cannot be
                // reached are sorted out before one is chosen.
                DropUnreachableSpots();
                if (spots.IsEmpty()) break;
            }
        }

        call.minSpotHeight = C.top();
        for (const auto& s : spots) {
            if (TolLess(s->bottom(), call.minSpotHeight)) call.minSpotHeight = s->bottom();
        }
        ChooseSpot(call);
        // A spot list without an eligible spot cannot be worked on.
        if (call.current == nullptr) break;

        if ((layerMode || bd.boxTypeCount == 1) && C.pallet.loadinlayers) {
            // The free length first: the score holds a row's front to the length limit (handed the
            // width first, a 120 cm row of 40 cm cartons on a 120 x 80 pallet counted as too long).
            bd.ComputeRowLimits(C.length - call.current->back(), C.width - call.current->left());
        }
        if (o.isVantric && TolGreater(call.current->back(), 0.75 * space.length)) ForgetProductBox();
        if (o.isWallLoading && TolEqual(call.current->left(), 0) && TolEqual(call.current->bottom(), 0)) {
            // At the left floor corner a new wall begins, and its lead box sets how deep the space
            // is.
            currentBox = PickLeadBox();
            if (currentBox != nullptr) {
                double l = std::max(space.length, currentBox->length);
                // The wall must not pass the container's end: starting at 10 with a depth of 3 in
                // a length of 12, it is cut to 2.
                if (TolGreater(space.crd.lcoord + l, C.length)) l = C.length - space.crd.lcoord;
                space.SetDims(l, space.width, space.height);
            }
        }
        CollectNearRoundPieces(call);
        PrepareSpotSupport(*call.current);
        if (call.second != nullptr) PrepareSpotSupport(*call.second);
        if (layerMode) ChooseLayerBox();
        // Comes after the spots are chosen and before the packages are checked, because the mask
        // depends on the one and limits the other.
        KeepSpendingTypesOff(call);

        const bool changed = EvaluatePackages(call);
        // Nothing but the kept-off types goes on the spots: they may take them.
        if (!changed && spentKeptOut != 0) {
            // The spots are kept and tried again at once. With spentOff set, the mask stays 0 in
            // the next pass, and a placement there sets the flag back, so the rule returns for
            // later spots.
            spentOff = true;
            continue;
        }
        if (changed) spentOff = false;
        // Nothing of the parted type goes on the zone's floor: the kept-out types may take it.
        if (!changed && partedKeptOut != 0 && zoneUnits == 0) {
            // Nothing in the loop sets this mask again, so this extra pass happens once at most.
            partedKeptOut = 0;
            continue;
        }
        // Runs before the placement, which may delete spots by itself; afterwards these pointers
        // are no longer valid.
        if (!call.foundAtCurrent) RetireSpot(call, call.current);
        if (call.second != nullptr && !call.foundAtSecond) RetireSpot(call, call.second);
        if (changed) {
            int32_t ix = ChooseCandidate(call);
            // The thinning may leave a gap below a filled entry: never place an empty one.
            if (call.list[static_cast<std::size_t>(ix)].Empty()) ix = 0;
            // A copy, because AfterPlacement empties the list while it still works with the chosen
            // entry.
            const tCandidate chosen = call.list[static_cast<std::size_t>(ix)];
            if (chosen.Empty() || chosen.package == nullptr || chosen.spot == nullptr) {
                EstimateLoadedFront();
            } else {
                AfterPlacement(call, chosen);
                if (stepHook) stepHook(tBuildStep::place);
                if (QuitRequested()) break;
            }
        } else {
            EstimateLoadedFront();
        }
        // Asked only once the list is empty; as long as spots remain, the loop goes on with them.
        if (spots.IsEmpty() && !SpotsExhausted(call)) break;
    }

    if (o.configsequenceisstrict && !space.layerLoading) RecountRemaining();
    EmptyPackages();
}

}  // namespace trv::cle
