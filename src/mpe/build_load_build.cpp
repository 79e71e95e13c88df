// The pallet engine's randomised construction: per cycle one or two spots, every candidate package
// scored and fit-checked there, the five best kept, one drawn and placed, the spots updated; the
// sequence, batch and group state decide which packages may be tried. Every draw comes from the
// load's random walk in a fixed order, so a build repeats exactly.
#include <algorithm>

#include "engine/choice_rules.hpp"
#include "engine/overlap_shared.hpp"
#include "engine/zone_targets.hpp"
#include "foundation/features.hpp"
#include "foundation/shape_overlap.hpp"
#include "model/opt_info.hpp"
#include "engine/layer_box_rule.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {

constexpr int32_t kNoSequence = 999999;
// Written over the score of a slot whose candidate has to give way. Lower scores are better, and
// this one lies far above the 9999999.0 that TryCandidate uses for "no fit".
constexpr double kBlockedScore = 19999998.0;

bool RealGroup(const tGroupInfo* g) noexcept { return g != nullptr && g->IsGroup(); }

}  // namespace

// Build ends a run with a fixed sequence when this reaches 0. Later sequences may still have goods
// then.
int64_t tBuildLoad::RemainingUpToSeq(int32_t seq) const noexcept {
    int64_t n = 0;
    for (const auto& b : bdat->boxes)
        if (b->sequence <= seq) n += RemainingOf(*b);
    return n;
}

// Slots refer to packages by position, so erasing one shifts those behind it: a slot naming 8 must
// name 7 after 5 is erased. Lowering every filled slot is right only because the candidate loop
// runs from the last package down, so filled slots lie above i.
void tBuildLoad::DeletePackage(int32_t i) noexcept {
    Packages.erase(Packages.begin() + i);
    for (tSlot& s : Slots)
        if (s.score < kEmptyChoiceScore) --s.pkg;
}

// Starts the volume account of a batch and recomputes statistics and priorities from what remains.
// A sequence without a batch gets a target of 0, which BatchAheadOfTarget reads as no target.
void tBuildLoad::StartBatch(int32_t seq) {
    const tBatchInfo* batch = bdat->FindBatch(seq);
    const double v = batch != nullptr ? batch->volumeTotal : 0.0;
    BuildValueB = 0;
    BuildValueA = v;
    StartEffVolume += v;
    bdat->ComputeDimensionStats(Remaining, &LoadSpace, false);
    AdvanceAllPriorities(true, optinfo->isHZV && !layered);
}

// Collects the pieces that can matter to this cycle's placements, by their overlap with the load
// space and their distance from the two spots. The list holds bare pointers into FootprintPieces
// and is made anew in each cycle after the spots are chosen.
void tBuildLoad::FindTopShapes() {
    TopShapes.clear();
    const TContainerInfo& C = *container;
    // For a lowered test the window moves down by 1.25 times the height tolerance. A tolerance of
    // 0.02 gives 0.025; one below 0.01 is taken as 0.01.
    const double lowered = C.LoweredTest ? 1.25 * std::max(C.MaxHeightDiffAt(false, LoadSpace.bottom()), 0.01) : 0.0;
    const double sBack = LoadSpace.back(), sFront = LoadSpace.front();
    const double sLeft = LoadSpace.left(), sRight = LoadSpace.right();
    const double sBottom = LoadSpace.bottom() - lowered, sTop = LoadSpace.top() - lowered;
    // The share of a package that may lack support. With 0.8 required the slack is 0.2, so a piece
    // counts as near if its front lies beyond the spot's back less a tenth of the greatest length.
    const double slack = 1 - C.settings.minsupportrequired;
    auto near = [&](const tOverlapInfo& piece, const tSpotInfo* s) {
        if (s == nullptr) return false;
        return TolGreater(piece.front(), s->back() - slack * 0.5 * bdat->maxLength) &&
               TolGreater(piece.right(), s->left() - slack * 0.5 * bdat->maxWidth) &&
               TolGreaterEqual(piece.top(), s->bottom() - C.MaxHeightDiffAt(false, s->bottom()));
    };
    const bool onLayersBelow = buildOptions.BandOnLayersBelow && LoadSpace.layerLoading;
    for (const auto& piece : FootprintPieces) {
        const tOverlapInfo& P = *piece;
        // Pieces that end exactly at the space's bottom are normally left out. When the band rests
        // on the layers below, they are the ones that carry it and must be included.
        const bool reaches = onLayersBelow ? TolGreaterEqual(P.top(), sBottom) : TolGreater(P.top(), sBottom);
        if (!(TolGreater(P.front(), sBack) && TolGreater(sFront, P.back()) && TolGreater(P.right(), sLeft) &&
              TolGreater(sRight, P.left()) && reaches && TolGreater(sTop, P.bottom())))
            continue;
        // Distance is judged only for angular goods; with rolls or round pieces every piece in the
        // window is kept.
        if (bdat->onlyRolls || RollsPending != 0 || IsRoundShape(P) || near(P, spot1) || near(P, spot2))
            TopShapes.push_back(piece.get());
    }
}

// Spots above the floor without a known carrier get the configuration of the first block whose top
// is level with them and whose footprint holds their corner.
void tBuildLoad::GiveSpotsBelowConfig() {
    for (tSpotInfo* s : {spot1, spot2}) {
        if (s == nullptr || s->baseConfig != nullptr) continue;
        if (!TolGreater(s->bottom(), container->FloorHeightAt(s->back(), s->left()))) continue;
        for (const auto& b : blocks) {
            if (!TolEqual(b->top(), s->bottom())) continue;
            // The back and left edges belong to the block, the front and right ones do not. A spot
            // on the seam between two blocks thus goes to the one that starts there.
            if (TolLessEqual(b->back(), s->back()) && TolGreater(b->front(), s->back()) &&
                TolLessEqual(b->left(), s->left()) && TolGreater(b->right(), s->left())) {
                s->baseConfig = b->config;
                break;
            }
        }
    }
}

// True leaves the package out for this cycle only; it stays in Packages and may come up again when
// the sequence or group moves on.
bool tBuildLoad::PackageSkipped(const tPackageInfo& p, int32_t fixedSeq) const noexcept {
    const TXMLOptInfo& O = *optinfo;
    // While GroupA is open, other groups wait. With the second-group switch they may enter until
    // GroupB is open too; from then on only those two are let in.
    if (RealGroup(GroupA) && p.group != GroupA) {
        if (!buildOptions.SecondGroupSwitch) return true;
        if (RealGroup(GroupB) && p.group != GroupB) return true;
    }
    if (O.usesequencewithingroups) return p.sequence > MinSeqInGroup;
    if (fixedSeq == -1) {
        // Without staging positions or look-ahead the sequence must match exactly. Otherwise a
        // whole range is open: SeqFloor 3 and CurSeq 5 admit 3, 4 and 5.
        if (O.numstagingpositions < 1 && O.maxseqlookahead < 1) return p.sequence != CurSeq;
        return p.sequence < SeqFloor || p.sequence > CurSeq;
    }
    return p.sequence > CurSeq;
}

// Scores the package at both spots, runs the costly fit check only where the score could still win
// a slot, keeps the better spot and enters the result in the slots. What it leaves in p's
// dimensions and supportCode belongs to the spot that won.
void tBuildLoad::TryCandidate(int32_t i, tCycleFlags& flags, bool& lastTaken) {
    tPackageInfo& p = *Packages[static_cast<std::size_t>(i)];
    const bool three = ThreeSlotsOnly(p);
    auto preTest = [&](const tSpotInfo* S, double s) {
        for (int32_t k = 0; k < kChoiceSlots && s < kEmptyChoiceScore; ++k) {
            // Packages limited to three slots compete for slots 0 to 2 only; the insertion below
            // keeps to the same limit.
            if (three && k > 2) break;
            if (CandidatePreTest(S, i, k, s)) return true;
        }
        return false;
    };
    tSpotInfo* at1 = spot1;
    const double s1 = Score(p, *at1, ScratchSpace4);
    bool e1 = preTest(curSpot, s1);
    bool e2 = false;
    if (spot2 != nullptr) {
        const double s2 = Score(p, *spot2, ScratchSpace5);
        e2 = preTest(spot2, s2);
    }
    FitChecksSaved += (e1 ? 0 : 1) + (spot2 != nullptr && !e2 ? 1 : 0);
    if (!e1 && !e2) return;
    // If only the second spot passes, it takes the role of the first, scratch space included, so
    // the code below needs a single path and checks no spot twice.
    if (e2 && !e1) {
        at1 = spot2;
        ScratchSpace4.CopyFrom(ScratchSpace5);
        e2 = false;
    }
    auto markFit = [&](const tSpotInfo* s) { (s == spot1 ? flags.fitAt1 : flags.fitElsewhere) = true; };

    int32_t code = -1;
    ++FitChecksRun;
    const bool fit1 = FitCheck(p, *at1, code, ScratchSpace4);
    // Saved because a second fit check would overwrite supportCode on the same package.
    const int32_t fitState = p.supportCode;
    double sc = 9999999.0;
    if (fit1) {
        markFit(at1);
        sc = Score(p, *at1, ScratchSpace4);
    }
    curSpot = at1;
    bool fit2 = false;
    if (spot2 != nullptr && spot2 != at1 && e2) {
        const double keptL = p.length, keptW = p.width;
        // The first check may have changed the package's footprint, so the second one starts from
        // the original sizes. The kept values go back if the first spot wins.
        p.length = p.origLength;
        p.width = p.origWidth;
        ++FitChecksRun;
        fit2 = FitCheck(p, *spot2, code, ScratchSpace5);
        if (fit2) {
            markFit(spot2);
            const double sc2 = Score(p, *spot2, ScratchSpace5);
            // Lower is better and a tie stays with the first spot. If the first check failed, sc
            // is still 9999999.0, so a real score at the second spot takes over.
            if (TolLessEqual(sc, sc2)) {
                p.length = keptL;
                p.width = keptW;
                p.supportCode = fitState;
            } else {
                curSpot = spot2;
                ScratchSpace4.CopyFrom(ScratchSpace5);
                sc = sc2;
            }
        } else {
            p.length = keptL;
            p.width = keptW;
        }
    }
    if (!fit1 && !fit2) return;

    // Within a group the lower sequence goes first. With sequence 2 in a slot, a candidate of
    // sequence 1 blocks that slot, while one of sequence 3 has its own score set to the no-fit
    // value.
    if (optinfo->usesequencewithingroups) {
        for (tSlot& s : Slots) {
            if (s.score >= kEmptyChoiceScore || s.pkg < 0 || s.pkg >= static_cast<int32_t>(Packages.size())) continue;
            const tPackageInfo& q = *Packages[static_cast<std::size_t>(s.pkg)];
            if (q.group != p.group) continue;
            if (p.sequence < q.sequence) s.score = kBlockedScore;
            if (p.sequence > q.sequence) sc = 9999999.0;
        }
    }
    // Such a package displaces every candidate entered so far, and lastTaken ends the loop, so
    // nothing after it can compete in this cycle.
    if (p.config != nullptr && p.config->singleStageUse) {
        lastTaken = true;
        for (tSlot& s : Slots) s.score = kBlockedScore;
    }
    // The candidate goes into the first slot that accepts it. Only then is entered set, which
    // tells Build that there is something to draw.
    for (int32_t k = 0; k < kChoiceSlots && sc < kEmptyChoiceScore; ++k) {
        if (three && k > 2) break;
        if (InsertCandidate(curSpot, i, k, sc, three)) {
            flags.entered = true;
            break;
        }
    }
}

// Brings the group state in line with what was just placed: it opens the package's group, moves on
// to the next sequence or group when the current one has run out, and notes whether several groups
// remain.
void tBuildLoad::AfterPlacementGroups(const tPackageInfo& p) {
    const TXMLOptInfo& O = *optinfo;
    if (SearchFlag == 0 && RealGroup(p.group)) {
        if (GroupA == nullptr && p.group != GroupB) {
            GroupA = p.group;
        } else if (buildOptions.SecondGroupSwitch && GroupB == nullptr && p.group != GroupA) {
            GroupB = p.group;
        }
        MinSeqInGroup = p.sequence;
        // Goods the space does not take (another zone's) do not hold the group open here; these two
        // features place goods whatever their codes.
        const bool any =
            GroupHasGoodsForSpace(*bdat, p.group, Remaining, LoadSpace, p.sequence, O.usesequencewithingroups,
                                  RunHasFeature(O, ftrKettrival) || RunHasFeature(O, ftrHZV));
        if (any) {
            if (O.usesequencewithingroups) {
                // Looks for units left at the sequence just placed. If the last unit of sequence 2
                // is gone and 4 and 7 remain, the group moves on to 4 and the spots are reloaded
                // for it.
                bool atMin = false;
                int32_t next = kNoSequence;
                for (const auto& b : bdat->boxes) {
                    if (b->group != p.group || RemainingOf(*b) <= 0) continue;
                    if (b->sequence == MinSeqInGroup) atMin = true;
                    if (b->sequence > MinSeqInGroup) next = std::min(next, b->sequence);
                }
                if (!atMin) {
                    CurBatch += 1;
                    MinSeqInGroup = next;
                    ReloadSpots();
                }
            }
        } else {
            CurBatch += 1;
            // The successor takes the place of the finished group, so the other open group is not
            // disturbed.
            ChooseNextGroup(p.group == GroupA ? GroupA : GroupB);
            ReloadSpots();
        }
    }
    const tGroupInfo* seen = nullptr;
    bool several = false;
    for (const auto& b : bdat->boxes) {
        if (RemainingOf(*b) <= 0) continue;
        if (seen == nullptr) {
            seen = b->group;
        } else if (b->group != seen) {
            several = true;
        }
    }
    // At 1 it makes Build set an unfit spot aside where it would otherwise delete it, since goods
    // of another group may still use the spot.
    GroupRestricted = several ? 1 : 0;
}

// Places the candidate of slot k, then updates switches, spots, groups and product state in that
// order. The later steps read counts and positions that the placement has already changed.
void tBuildLoad::PlaceChosen(int32_t k) {
    const TContainerInfo& C = *container;
    tSlot& slot = Slots[static_cast<std::size_t>(k)];
    tPackageInfo& p = *Packages[static_cast<std::size_t>(slot.pkg)];
    tSpotInfo* chosen = slot.spot;
    firstPlacement = false;
    // The spot is removed further down while its corner is still needed afterwards, so the corner
    // is copied first.
    const T3DCoord kept = chosen->crd;
    // Tells RefillSpots that something was placed since its last call, which earns the spots one
    // more reload.
    BuildSwitchH = 1;

    // Half the padding goes to each side: a padding of 20 moves the package 10 in, inside the
    // space widened by 20.
    const double pad = p.config != nullptr ? p.config->widthPadding / 2 : 0.0;
    T3DCoord X = slot.corner;
    X.wcoord += pad;
    const T3DCoord shifted = X;
    T3DCoord R = kept;
    R.wcoord = chosen->left() + pad;

    // The counts before placing serve as indexes afterwards: blocks[n] is the first new block and
    // FootprintPieces[m] the first new piece.
    const int32_t n = blocks.Count();
    const int32_t m = FootprintPieces.Count();
    PlacePackage(p, X, false, R);
    // The placement may end at another corner than planned, so the new spots start from the
    // block's real one. Sofas keep the planned corner.
    if (n < blocks.Count() && !(blocks[n]->box != nullptr && blocks[n]->box->productType == ptSofa)) X = blocks[n]->crd;
    if (RunQuitting()) return;

    // Marks the last block up to which the weight distribution held. While BuildSwitchD is set,
    // the mark moves on without the test being run.
    if (BuildSwitchD != 0 || WeightDistributionOk()) BlockMark2 = blocks.Count() - 1;
    if (RefLoad != nullptr && RefLoad->numboxes > 0) {
        // With a reference load, the switch is set again after each placement. After the second
        // zone round, a load below half the reference volume clears it at once; otherwise it is
        // set only for a well-filled load, for example 36 units placed of 40.
        BuildSwitchD = !(ZoneRound > 2 && RefLoad->volume / 2 > volume) ? 1 : 0;
        if (BuildSwitchD != 0) {
            const bool heavy = volume > 0.3 * C.volumeCapacity || weight > 0.5 * C.weightCapacity ||
                               volume > 0.75 * VolumeToLoad || weight > 0.75 * WeightToLoad ||
                               numboxes > UnitsToLoad - 5;
            BuildSwitchD = heavy ? 1 : 0;
        }
    }
    if (bdat->onlyRolls && BuildSwitchA == 0) {
        if (BuildSwitchC == 0) {
            BuildSwitchA = 1;
        } else if (IsFloorLevel(kept.wcoord)) {
            // Roughly one floor placement in ten sets the switch, which is not cleared in this
            // method. The draw happens only on this path, so adding or moving a draw here would
            // change the course of every later one.
            BuildSwitchA = NextRandom() < 0.1 - 1e-5 ? 1 : 0;
        }
    }

    // The order counts: the used spot goes first, the others are then split by the new block, and
    // only after that are new spots added, so the block does not split its own. The chosen pointer
    // must not be used from here on.
    RemoveSpotAt(Spots.IndexOf(chosen), true);
    RemoveSpotsAt(shifted);
    if (blocks.Count() > 0) SplitSpotsByBlock(*blocks[blocks.Count() - 1]);
    AddSpotsAroundPackage(p, X, kept, false, false);
    // On a pallet, a single new piece may start at another corner than the block. It then gets
    // spots of its own, at the block's height.
    if (C.isPallet && FootprintPieces.Count() == m + 1) {
        const T3DCoord& o = FootprintPieces[m]->crd;
        if (TolLess(o.lcoord, X.lcoord) || TolGreater(o.lcoord, X.lcoord) || TolLess(o.wcoord, X.wcoord) ||
            TolGreater(o.wcoord, X.wcoord)) {
            const T3DCoord c{o.lcoord, o.wcoord, X.hcoord};
            AddSpotsAroundPackage(p, c, c, false, true);
        }
    }

    AfterPlacementGroups(p);

    if (C.settings.loadproducttogether && LastBox != nullptr && (multibatch || !LoadSpace.finishEachSequence)) {
        const int32_t q = LastBox->unitsPerStagingPosition;
        const int32_t ix = LastBox->index;
        const int32_t picked =
            ix >= 0 && static_cast<std::size_t>(ix) < PickedCount.size() ? PickedCount[static_cast<std::size_t>(ix)] : 0;
        // Releases the product when it cannot go on or when full position quantities have been
        // picked: with 10 per position, 20 picked releases it and 15 does not. A quantity of 1 is
        // excluded, as every count would divide evenly.
        if (!LoadedPatternOk() || (q > 1 && picked % q == 0)) {
            if (LastBox->index >= 0 && static_cast<std::size_t>(LastBox->index) < PickedCount.size())
                PickedCount[static_cast<std::size_t>(LastBox->index)] = 0;
            LastBox = nullptr;
            ReloadSpots();
        }
    }
}

// Called when no spots are left. It tries, in order, a reload after a placement, the release of
// the held product, the next priority and the next sequence; false ends the build.
bool tBuildLoad::RefillSpots() {
    const TContainerInfo& C = *container;
    const TXMLOptInfo& O = *optinfo;
    // The picked count is cleared together with the product, so its next turn starts from zero.
    auto releaseLastBox = [&] {
        if (LastBox->index >= 0 && static_cast<std::size_t>(LastBox->index) < PickedCount.size())
            PickedCount[static_cast<std::size_t>(LastBox->index)] = 0;
        LastBox = nullptr;
    };
    const bool productTogether = C.settings.loadproducttogether && LastBox != nullptr;
    if (BuildSwitchH != 0) {
        if (productTogether && !LoadedPatternOk()) releaseLastBox();
        // Cleared so that a second call without a placement in between goes on to the later steps
        // instead of reloading the same spots without end.
        BuildSwitchH = 0;
        if (!O.usesequencewithingroups) ReloadSpots();
        return true;
    }
    const bool moreZones = C.AutoZoneLayout || ZoneIndex < static_cast<int32_t>(C.zones.size()) - 1;
    if (productTogether && !LoadedPatternOk() && (multibatch || !LoadSpace.finishEachSequence) &&
        !(moreZones && !layered)) {
        releaseLastBox();
        CurBatch += 1;
        ReloadSpots();
        return true;
    }
    if (AdvanceAllPriorities(false, O.isHZV && !layered)) {
        BuildSwitchH = 0;
        ReloadSpots();
        return true;
    }
    // Where each sequence has to be finished, goods left over bar the way to the next one.
    if (O.eachseqmustbefinished || LoadSpace.finishEachSequence) return false;
    auto allowed = [&](const tBoxInfo& b) {
        return cdat == nullptr || !b.containerSet.has_value() || cdat->ContainerAllowed(*b.containerSet, containerIx);
    };
    int32_t floor = kNoSequence;
    int32_t q = 0;
    for (const auto& b : bdat->boxes) {
        // Only sequences above PrevSeq2 qualify, and PrevSeq2 is set to the one found. Repeated
        // calls therefore move strictly upwards until none is left.
        if (RemainingOf(*b) <= 0 || b->sequence <= PrevSeq2 || b->sequence >= floor || !allowed(*b)) continue;
        floor = b->sequence;
        q = b->batch != nullptr ? b->batch->quantityTotal : 0;
    }
    if (floor == kNoSequence) return false;
    SeqFloor = floor;
    PrevSeq2 = CurSeq = SeqFloor;
    if (O.maxseqlookahead > 0) {
        for (const auto& b : bdat->boxes) {
            // The allowance grows with the size of the floor sequence's batch: a look-ahead of 5
            // and a batch of 10 admit later batches of up to 15 units.
            const int32_t bq = b->batch != nullptr ? b->batch->quantityTotal : 0;
            if (RemainingOf(*b) > 0 && b->sequence > CurSeq && bq <= O.maxseqlookahead + q && allowed(*b))
                CurSeq = b->sequence;
        }
    }
    StartBatch(SeqFloor);
    ReloadSpots();
    CurBatch = CurSeq;
    return true;
}

// Passing -1 lets the build choose its sequences as it goes; any other value holds CurSeq there
// and ends the build once nothing up to it remains, unless sequences run within groups. Packages
// is used up on the way and emptied at the end, so each build needs it filled anew.
void tBuildLoad::Build(int32_t fixedSeq) {
    SetupBuild();
    const TContainerInfo& C = *container;
    const TXMLOptInfo& O = *optinfo;
    tBData& bd = *bdat;

    while (Spots.Count() > 0 && !RunQuitting()) {
        // 1., 2. A customer's hook; the cycle's sort and sequence mode.
        if (O.featureset.Contains(ftrSelvorn) && OnEvent && OnEvent(*this)) break;
        // These cases make no draw, so the random walk advances here only in the other branch.
        if (LoadSpace.compacting || bd.DistanceSortOff) {
            SortDistances = 0;
        } else {
            SortDistances = NextRandom() > 0.5 + 1e-5 ? 1 : 0;
        }
        multibatch = MultipleSequences();

        // 3. The current sequence.
        if (O.usesequencewithingroups) {
            CurSeq = 1;
            int64_t left = 0;
            for (const int32_t r : Remaining) left += r;
            if (left == 0) break;
        } else if (fixedSeq != -1) {
            CurSeq = fixedSeq;
            if (RemainingUpToSeq(CurSeq) == 0) break;
        } else if (!LoadSpace.finishEachSequence || CurSeq == kNoSequence) {
            NextSequence(SeqFloor, CurSeq);
        }
        if (CurSeq == kNoSequence) break;

        // 4. A new batch.
        if (CurSeq != PrevSeq) {
            CurBatch += 1;
            PrevSeq = PrevSeq2 = CurSeq;
            StartBatch(CurSeq);
            // In a zone that already holds units, spots were deleted as unfit for the earlier
            // sequence, though the new goods might fit there. They are rebuilt from the load:
            // first all sources add theirs, then the blocks split them, and duplicates go last
            // because splitting can create some.
            if (ZoneUnits > 0) {
                ClearSpots(Spots);
                ClearSpots(SavedSpots);
                LoadSpace.layerLoading = false;
                RecreateSpots(false);
                // The container's shape gives spots no block gives (in front of a lost space, on
                // its top, at a floor step); without them a new batch never reaches that room.
                AddShapeSpots();
                SplitSpotsByAllBlocks();
                RemoveDuplicateSpots();
                if (Spots.Count() == 0) break;
            }
        }

        // 5. - 7. Slots, the lowest spot, the cycle's spots.
        ResetSlots();
        lowestBottom = C.crd.hcoord + C.height;
        for (const auto& s : Spots)
            if (TolLess(s->bottom(), lowestBottom)) lowestBottom = s->bottom();
        ChooseSpot();
        if (spot1 == nullptr) break;  // no spot in the band: nothing can be placed
        // A first spot of another kind is tried alone, and a second spot equal to the first would
        // only repeat its checks. TryCandidate reads null as "one spot".
        if (spot1->kind != 0 || spot2 == spot1) spot2 = nullptr;
        curSpot = spot1;

        // 8. - 10.
        if (layered || bd.boxTypeCount == 1) bd.ComputeRowLimits(C.length - spot1->back(), C.width - spot1->left());
        FindTopShapes();
        GiveSpotsBelowConfig();

        // 11. The layer's box type, drawn among the first by the stacking rules. Mixed layers take
        // any type but those the drawn type keeps out: the goods that carry little would take the
        // floor of what they cannot carry.
        if (layered && C.pallet.mixedlayers && ZoneUnits == 0) CurLayer.AboveOnly = 0;
        // The box type is open only until the first unit of the zone is placed; after that the
        // layer keeps what was drawn.
        if (layered && ZoneUnits == 0) {
            const bool onFloor = IsFloorLevel(LoadSpace.bottom());
            const double bottom = LoadSpace.bottom();
            const double tolerance = C.MaxHeightDiffAt(false, bottom);
            // Bottom-only goods have no place but the floor: too few to cover it, they still take the
            // first layer, else the others' layer covers the floor and leaves them none.
            const auto left = [this](const tBoxInfo& b) { return RemainingOf(b); };
            const auto rank = [&](const tBoxInfo& b) {
                if (b.bottomOnly && onFloor && RemainingOf(b) > 0) return 4;
                return LayerRankAt(bd, blocks, b, left, C.length * C.width, onFloor, LoadSpace.height, bottom,
                                   tolerance);
            };
            tLayerStack stack(bd, C.length * C.width, left, C.crd.hcoord + C.height - bottom, bd.minHeight, !onFloor);
            if (bd.heavyStackRisk && !onFloor)
                stack.spareBelow = SpareBelowPerArea(FootprintPieces, T3DCoord{C.back(), C.left(), bottom},
                                                     T3DCoord{C.front(), C.right(), C.top()}, tolerance);
            // Mixed layers take the first of the drawn order: no draw, so their random course stays.
            const bool mixed = C.pallet.mixedlayers;
            tBoxInfo* box =
                DrawLayerBox(bd.boxes, rank, stack, [this, mixed](int32_t n) { return mixed ? 0 : RandomInt(n - 1); });
            if (box != nullptr && !mixed) CurLayer.Box = box;
            if (box != nullptr && mixed) {
                // AboveOnly is a set of bits by box index: keeping out box 5 sets bit 5. The
                // bottom-only case below adds the other types with indexes 0 to 63.
                CurLayer.AboveOnly = KeptOutOfMixedLayer(bd.boxes, *box, stack) |
                                     KeptOutOfPartedLayer(bd.boxes, *box, stack, C.length, C.width);
                // A floor drawn for bottom-only goods is theirs: mixed in, the others' better scores
                // took it and left the bottom-only units no place.
                if (box->bottomOnly)
                    for (const auto& b : bd.boxes)
                        if (!b->bottomOnly && b->index >= 0 && b->index < 64) CurLayer.AboveOnly |= uint64_t{1} << b->index;
            }
        }
        // 12. The layer height of a single box type.
        if (numboxes == 0 && bd.boxTypeCount == 1) {
            tBoxInfo* only = nullptr;
            for (const auto& b : bd.boxes)
                if (RemainingOf(*b) > 0) only = b.get();
            if (only != nullptr && only->maxNumPerContainer > 0 && only->configs.size() == 6) {
                // Draws which edge of the box becomes the layer height. For a base of 60 by 40 by
                // 30, 0 gives 60, 1 gives 40 and 2 gives 30.
                const int32_t k = RandomInt(2);
                const tConfigInfo& base = only->baseConfig;
                const double h = k == 0 ? base.length : (k == 1 ? base.width : base.height);
                CurLayer.MinConfigHeight = CurLayer.Height = h;
            }
        }

        // 13. The candidate loop, from the last package.
        bool lastTaken = false;
        tCycleFlags flags;
        // The direction is required by DeletePackage: erasing at i must not move packages that
        // have yet to be visited, and filled slots have to lie above i.
        for (auto i = static_cast<int32_t>(Packages.size()) - 1; i >= 0; --i) {
            if (lastTaken || RunQuitting()) break;
            tPackageInfo& p = *Packages[static_cast<std::size_t>(i)];
            // A fit check in an earlier cycle may have left the package with changed sizes, so
            // each try starts from the originals.
            p.SetDims(p.origLength, p.origWidth, p.origHeight);
            if (C.settings.loadproducttogether && LastBox != nullptr && LoadedPatternOk() &&
                (p.box == nullptr || p.box->masterId != LastBox->masterId))
                continue;
            if (layered && !C.pallet.mixedlayers && CurLayer.Box != nullptr && p.box != CurLayer.Box) continue;
            if (layered && C.pallet.mixedlayers && p.box != nullptr && KeptOut(CurLayer.AboveOnly, *p.box)) continue;
            // Packages whose box has run out or that exceed the space are erased for the rest of
            // the build. The tests that merely continue are asked again in each cycle, as their
            // answer can change.
            if (p.box == nullptr || RemainingOf(*p.box) == 0 || !ObjectFitsSpace(p, LoadSpace)) {
                DeletePackage(i);
                continue;
            }
            // Comes before PackageUsedUp, so packages of a waiting sequence or group are not
            // tested against the limits until their turn.
            if (PackageSkipped(p, fixedSeq)) continue;
            if (PackageUsedUp(p)) {
                DeletePackage(i);
                continue;
            }
            if (p.box->InMarkedBatch() || (p.group != nullptr && p.group->excluded)) continue;
            if (SkipPackage(p, spot1->bottom()) || !PickQuantityOk(p) || !CombinesWithLoad(p)) continue;
            // A square construction stands every roll that may stand.
            if (SquareRollConstruction(IterNo) && LaidDownThoughItStands(p, C.height)) continue;
            if (OffConstructionRollAxis(p, C, IterNo)) continue;
            MinSeqInGroup = p.sequence;
            // TryCandidate scores the package in these scratch spaces, so they must be set for
            // this package and spot beforehand.
            PlaceScratchSpace(p, *spot1, ScratchSpace4);
            if (spot2 != nullptr) PlaceScratchSpace(p, *spot2, ScratchSpace5);
            TryCandidate(i, flags, lastTaken);
        }

        // The draw comes first here: it changes no spot, and a cycle whose slots are all unusable
        // places nothing, so its spots count as unfit (else the same cycle would come again).
        int32_t k = -1;
        if (flags.entered) {
            TrimSlots();
            k = DrawSlot();
            if (k < 0) flags = tCycleFlags{};
        }

        // 14. Spots where nothing fitted.
        auto unfit = [&](tSpotInfo* s) {
            // A spot may already have left the list, in which case there is nothing to do.
            const int32_t ix = Spots.IndexOf(s);
            if (ix < 0) return;
            if (O.isKettrival && LastBox == nullptr && GroupA == nullptr && GroupB == nullptr) {
                RemoveSpot(s, true);
            } else if (LastBox != nullptr || (multibatch && !O.eachseqmustbefinished) || GroupRestricted != 0 ||
                       bd.KeepSpotsSwitch) {
                // Held back instead of deleted, because goods that this cycle did not admit, of
                // another product, sequence or group, may fit there later.
                SetSpotAside(ix);
            } else {
                RemoveSpotAt(ix, false);
            }
        };
        // Done before placing, while spot1 and spot2 are still valid. The drawn candidate's spot
        // had a fit, so it is not among those removed here.
        if (!flags.fitAt1) unfit(spot1);
        if (spot2 != nullptr && !flags.fitElsewhere) unfit(spot2);

        // 15. Place the drawn candidate.
        if (k >= 0) {
            PlaceChosen(k);
            if (RunQuitting()) break;
        }

        // 16. The end of the spots.
        if (Spots.Count() == 0 && !RefillSpots()) break;
    }

    if (O.configsequenceisstrict && !LoadSpace.compacting) RecountRemaining();
    Packages.clear();
}

}  // namespace trv::mpe
