// One iteration of the per-container search: a candidate from a start load, built, repaired and
// judged, then the stop rules. Draws come from cur's own walk, only where a rule names one.
#include <algorithm>
#include <exception>

#include "cle/block_adapter.hpp"
#include "cle/sol.hpp"
#include "cle/sol_state.hpp"
#include "engine/container_shape.hpp"
#include "engine/load_measures.hpp"
#include "engine/unit_loads.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/numbers.hpp"
#include "foundation/stop_poll.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/load_targets.hpp"
#include "packing/package_generation.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

void tSol::ZoneIterations(tSearchState& s) {
    while (Iteration(s)) {
    }
    ReportProgress(s);
    s.itersBeforeZone += zoneIter;
    bData->ClearPackages();
}

void tSol::ReportProgress(tSearchState& s) {
    const TContainerInfo& K = *container;
    const int32_t m = K.settings.maxnonimproveiters;
    const int64_t zoneMax = lastZone ? zoneIndex + 1 : std::max<int64_t>(1, static_cast<int64_t>(K.zones.size()));
    s.progressMax = (zoneMax - zoneIndex) * m + lastImprovementIter + s.itersBeforeZone;
    progress->Update(zoneIter + s.itersBeforeZone, static_cast<int32_t>(std::min<int64_t>(s.progressMax, INT32_MAX)),
                     static_cast<int32_t>(RoundUp64(s.elapsed / 1000.0)),
                     static_cast<int32_t>(RoundUp64(TimeLimit() / 1000.0)), best->numUnits, best->VolumePercentage(),
                     ProgressWeightPercent(K, best->blocks));
    s.lastProgressStep = s.elapsed / 250;
}

void tSol::ReconcileTotals(tZoneLoad& load) noexcept {
    load.numUnits = 0;
    load.loadedVolume = 0;
    load.effectiveVolume = 0;
    load.loadedWeight = 0;
    load.loadedCost = 0;
    load.loadedQValue = 0;
    load.zoneUnits = 0;
    load.zoneVolume = 0;
    load.zoneWeight = 0;
    for (int32_t i = 0; i < load.blocks.Count(); ++i) {
        const tBlockInfo& b = *load.blocks[i];
        const int32_t n = b.NumBoxes();
        load.numUnits += n;
        load.loadedVolume += b.DimsVolume();
        load.loadedWeight += b.weight;
        if (b.box != nullptr) {
            load.effectiveVolume += n * b.box->effUnitVolume;
            load.loadedCost += n * b.box->cost;
            load.loadedQValue += n * b.box->qValue;
        }
        if (b.zoneIndex == load.zoneIndex) {
            load.zoneUnits += n;
            load.zoneVolume += b.DimsVolume();
            load.zoneWeight += b.weight;
        }
    }
    load.RecountRemaining();
    load.RecomputeUsedExtents();
    load.allIn = false;
}

void tSol::RunConstruction(tSearchState& s) {
    tZoneLoad& C = *cur;
    try {
        if (construct)
            construct(C, s.buildArg);
        else
            BuildCandidate(C, s.buildArg);
    } catch (const std::exception& e) {
        Logf(false, "= CRASH = iter %d", iterationCount);
        Logf(false, "%s", e.what());
        // A placement cut short can leave totals the blocks do not add up to: the candidate is
        // judged by what it holds.
        ReconcileTotals(C);
    }
}

bool tSol::Iteration(tSearchState& s) {
    TContainerInfo& K = *container;
    tZoneLoad& C = *cur;
    tZoneLoad& B = *best;
    const TXMLSettings& S = K.settings;

    // 1. counters
    zoneIter += 1;
    C.searchCount2 += 1;
    iterationCount += 1;
    C.searchCount1 += 1;
    C.restartedFromZoneStart = false;

    // 2.-4. the load to start from
    if (C.space.compacting) {
        if (s.compactionSwitched && K.isPallet && !K.savedLayers && !SpacePartial(C.space) && C.NextRandom() < 0.1) {
            s.zoneStart->CopyTo(C, false);
            s.restartIndex = -1;
            C.restartedFromZoneStart = true;
        } else {
            if (!B.allIn)
                s.restartIndex = s.acceptedRestartIndex;
            else
                s.restartIndex = C.NextRandom() < 0.5 ? 0 : C.RandomInt(s.startLoads.Count() - 1);
            CopyStart(s, s.restartIndex);
        }
        C.useSavedTargets = true;
        if (!s.compactionSwitched && !optInfo->usesequencewithingroups && (!Has(ftrWexamor) || B.allIn)) {
            s.compactionSwitched = true;
            targetsFrozen = true;
            C.SaveBoxTargets();
            if (Has(ftrMixGroups)) C.mixGroups = true;
            tZoneLoad* into = s.acceptedRestartIndex == -1 || s.lastChosenStart < 0 ||
                                      s.lastChosenStart >= s.startLoads.Count()
                                  ? s.zoneStart.get()
                                  : s.startLoads[s.lastChosenStart];
            into->boxTarget = C.boxTarget;
            into->savedTargets = C.savedTargets;
            into->boxRemaining = C.boxRemaining;
        }
    } else {
        s.restartIndex = C.RandomInt(s.startLoads.Count() - 1);
        CopyStart(s, s.restartIndex);
    }

    // 5.-8. the load space. A layered space whose layers may not mix is built in the construction's
    // layer mode (one type a layer, drawn by the stacking rules); mixed layers are built freely in
    // their layer zones, since the layer mode's height bands left units of many types off.
    C.layerMode = C.space.layerLoading && !K.pallet.mixedlayers;
    C.nothingPlaced = true;
    if (Has(ftrVantric)) C.PlaceSeparatorBeforeZone(zoneIndex);
    if (K.flexiDims.flexibledims)
        C.DrawFlexibleDims(B);
    else if (ZonesInSequence() || K.zones.size() > 1)
        C.AdvanceSpacePastBlocks();
    if (!Has(ftrHZV) && !Has(ftrLomberk) && (K.zones.size() <= 1 || B.loadedVolume <= 0.8 * remainingVolume))
        C.DrawSpaceExtents();
    if (S.seqseparatorthickness > 0 && K.zones.empty() && K.lostSpaces.empty() && K.axleLimits.empty() &&
        C.usedLength - K.back() > 0.00001)
        C.space.ExtendBackTo(std::max(0.0, C.usedLength + S.seqseparatorthickness));
    else if (ReachBack())
        C.space.ExtendBackTo(std::max(0.0, C.usedLength - S.maxreach));
    C.ResetZoneCounters();
    if (!K.zones.empty() && lastZone)
        C.space.weightLimit =
            std::min(K.weightCapacity - C.loadedWeight, K.zones[static_cast<std::size_t>(zoneIndex)].weightLimit);

    // 9. group carried over
    C.currentGroup = nullptr;
    if (!C.blocks.IsEmpty() && C.blocks.Last()->box != nullptr) {
        const tBoxInfo& last = *C.blocks.Last()->box;
        tGroupInfo* g = last.group;
        if (g != nullptr && g->IsGroup()) {
            for (const tBoxInfo* b : bData->activeBoxes) {
                if (tBuildLoad::PerBox(C.boxRemaining, *b) <= 0 || b->group != g) continue;
                if (optInfo->usesequencewithingroups || b->sequence == last.sequence) {
                    C.currentGroup = g;
                    break;
                }
            }
        }
    }

    // 10.-11. optional budget and targets
    C.searchValue = OptionalBudget();
    if (!targetsFrozen) {
        C.SelectBoxesForVolume(B.loadedVolume);
        if (bData->hasOptionalBoxes) {
            bData->ClearPackages();
            for (const tBoxInfo* b : bData->activeBoxes) {
                if (!b->optional || b->remaining <= 0) continue;
                const auto i = static_cast<std::size_t>(b->index);
                C.boxTarget[i] = 0;
                C.boxRemaining[i] = 0;
            }
            if (B.AllRequiredBoxesLoaded()) {
                double vol = 0;
                bool more = true;
                while (gData->LessByHalfGap(vol, C.searchValue) && more) {
                    more = false;
                    for (const tBoxInfo* b : bData->activeBoxes) {
                        const auto i = static_cast<std::size_t>(b->index);
                        if (!b->optional || C.boxTarget[i] >= b->remaining) continue;
                        if (C.NextRandom() >= 0.5) {
                            more = true;
                            continue;
                        }
                        C.boxTarget[i] += 1;
                        C.boxRemaining[i] += 1;
                        vol += b->unitVolume;
                        if (vol > C.searchValue) break;
                        more = true;
                    }
                }
            }
            int32_t packageCount = 0;
            // Stopped part-way: the partial list must not be built from; the run ends as at a stop
            // between iterations.
            if (!CreatePackages(*bData, C.boxTarget, K, C.space, optInfo->loadfullstacksonly, false,
                                C.singleTypePattern, packageCount, &progress->quitting, WorkDeadline(s))) {
                s.cutBeforeCandidate = true;
                return false;
            }
        }
    }

    // 12. poor fill in the last zone
    if (lastZone && S.keepitemsinonecontainer &&
        (s.elapsed >= TimeLimit() / 3 || S.maxnonimproveiters / 3 + lastImprovementIter <= zoneIter) && !B.allIn) {
        const bool poor = B.VolumeFraction() <= 0.6;
        if (!C.poorFill && poor) B.splitCount = 999999;
        C.poorFill = C.poorFill || poor;
    }

    // 13. construction
    C.CopyTo(*s.preBuild, true);
    C.startLoad = &B;
    C.progress = progress.get();
    C.stoppedInSetUp = false;
    // Only the construction that meets the deadline is cut; what it placed is judged below.
    C.deadlineMs = WorkDeadline(s);
    RunConstruction(s);
    C.deadlineMs = TStopPoll::kNoDeadline;
    // Stopped before placing: the load is the start load, and the run ends as at a stop between
    // iterations.
    if (C.stoppedInSetUp) {
        s.preBuild->CopyTo(C, true);
        s.cutBeforeCandidate = true;
        return false;
    }

    // 14. an empty use-only-if-required container
    if (C.ApplyUseOnlyIfRequired() && B.numUnits == 0 && lastImprovementIter + S.maxnonimproveiters / 4 <= zoneIter)
        return false;

    // 15. repairs and post-processing; the steps that move or copy blocks keep the container's shape
    // and a load its axles and margins can still be kept for.
    C.RepairAfterBuild(false);
    C.LimitBlockCount();
    if (scratch == nullptr) scratch = NewLoad();
    const auto keepingShape = [&](auto&& step) {
        KeepingShape(C, *scratch, step, [](tZoneLoad& l) { return l.ShapeState(); });
    };
    // Without a shape or axles KeepingShape makes the step unjudged; margins in the container's own
    // frame are judged here (ShapeState).
    const auto keepingShapeAndMargins = [&](auto&& step) {
        if (K.HasShape() || K.hasAxleLimits || !(K.cogLengthLimited || K.cogWidthLimited)) {
            keepingShape(step);
            return;
        }
        C.CopyTo(*scratch, true);
        const bool before = C.ShapeState().weightOk;
        step(C);
        if (before && !C.ShapeState().weightOk) scratch->CopyTo(C, true);
    };
    if (C.space.layerLoading) {
        SpreadAndImproveLayerKeepingSupport(C, *scratch);
        keepingShapeAndMargins([&K](tZoneLoad& l) { l.DuplicateLayers(std::min(l.layerHeightLimit, K.height)); });
        // Spread, copied and turned layers move and add blocks past their pieces, which the next
        // layer stands on; where supported weights are kept the plain rebuild leaves them as they
        // were, so nothing could stand on a copy and a layer would be judged on unspread places.
        if (bData->heavyStackRisk) C.RebuildPiecesCarryingWeight();
    }
    if (lastZone) {
        C.RemoveBlocksAfterWeightMark();
        if (S.neversplitboxes || S.keepitemsinonecontainer) C.RemovePartialBoxBlocks();
        C.RemoveUnpairedPercentBlocks();
    }
    if (s.centreInLength) keepingShapeAndMargins([](tZoneLoad& l) { l.CenterZoneInLength(); });
    if (s.spreadInLength) keepingShapeAndMargins([](tZoneLoad& l) { l.SpreadZoneInLength(); });
    if (s.floorRowToEnd) keepingShapeAndMargins([](tZoneLoad& l) { l.MoveFloorRowToSpaceEnd(); });
    if (C.layerMode && C.space.layerLoading) C.ClassifyFirstLayerCorners();
    if (lastZone && !groupSplitAllowed) {
        C.currentGroup = nullptr;
        C.RemoveSplitLastGroup();
    }

    // 16. acceptance. Only the layer mode fills the layer record; a free build of mixed layers is
    // judged by what it loads, or every construction of its zone but the first was skipped.
    const bool skip = C.space.layerLoading && !C.layerMode && !K.pallet.mixedlayers &&
                      TolGreater(K.LoadFloorArea() * std::max(1.0, K.pallet.minutilforlayers) / 100, C.curLayer.area);
    // Nor one that left more units carrying over their supported weight, counted column by column,
    // than the load it started from: the load network can rate a unit's load lower than it is.
    const bool overWeight = bData->heavyStackRisk && ColumnsOverSupportedWeight(C.blocks, K, unitLoads) >
                                                         ColumnsOverSupportedWeight(s.preBuild->blocks, K, unitLoads);
    if ((!skip || firstCandidate) && !overWeight) {
        s.judged = true;
        mergeStop.Arm(&progress->quitting, WorkDeadline(s), kMergeClockEvery);
        if (CompareCandidate()) {
            if (K.zones.size() > 1 && B.loadedVolume > 0.8 * remainingVolume) C.space.CopyFrom(K);
            bestFillFraction = B.VolumeFraction();
            AdaptVolumeWeight(remainingVolume, remainingWeight);
            s.acceptedRestartIndex = s.restartIndex;
        }
    }

    // 17. back to the load before the construction
    s.preBuild->CopyTo(C, true);

    // 18. layers off. Mixed layers fill no layer record, which would always read short: after a
    // third of the tries they end only while the best leaves units out.
    s.elapsed = NowTick() - s.searchStart;
    if (K.pallet.loadinlayers && !K.pallet.fulllayersonly && !B.layerMode) {
        const double lim = std::min(C.layerHeightLimit, K.height);
        const bool tried = S.maxnonimproveiters / 3 < zoneIter || s.elapsed >= zoneTimeSlice / 3;
        const bool off = K.pallet.mixedlayers ? C.usedHeight > lim || (tried && !B.allIn)
                                              : (C.usedHeight > lim || tried) && !B.LayerAreaReached();
        if (off) {
            K.pallet.loadinlayers = false;
            C.space.layerLoading = false;
            zoneIter = 0;
            LayersOffForSpace(true);
            Logf(false, "Layers off %d %.2f%%", iterationCount, SafeDiv(B.curLayer.area, K.length * K.width, 0) * 100);
            // The zone's packages were made for layers, one unit high: the free build gets the
            // stacks its space takes. A stop while they are made ends the run as between tries.
            bData->ClearPackages();
            int32_t packageCount = 0;
            if (!CreatePackages(*bData, C.boxTarget, K, C.space, optInfo->loadfullstacksonly, false,
                                C.singleTypePattern, packageCount, &progress->quitting, WorkDeadline(s))) {
                s.cutBeforeCandidate = true;
                return false;
            }
        }
    }

    // 19. parameters
    RaiseVolumeWeight();
    s.zoneElapsed = NowTick() - s.zoneStartTick;
    if (!C.space.layerLoading && optInfo->containerselectionrule != 4 && optInfo->containerselectionrule != 11 &&
        CompactionStep(s.zoneElapsed)) {
        C.space.compacting = true;
        C.useSavedTargets = true;
    }
    if (!K.robotLoaded && K.isPallet && C.space.compacting) K.loadBottomToTop = true;

    // 20. progress
    C.bestHoldsAll = B.numUnits == bData->totalUnits;
    s.elapsed = NowTick() - s.searchStart;
    if (s.elapsed / 250 != s.lastProgressStep || zoneIter % 5 == 0) ReportProgress(s);

    // 21. one more box type allowed
    if (C.DiffBoxTargetActive()) {
        s.diffBoxIters += 1;
        if (C.targetNumDiffBoxes < std::max(10, 2 * S.targetnumdiffboxes) &&
            (s.diffBoxIters >= s.progressMax || s.elapsed >= TimeLimit() / 2) &&
            C.targetNumDiffBoxes <= bData->numBoxTypes && S.minutildiffboxtarget - 0.01 > 0.00001 &&
            B.numUnits >= 1 && S.minutildiffboxtarget - B.VolumePercentage() > 0.00001) {
            s.searchStart = NowTick();
            zoneIter = 0;
            s.diffBoxIters = 0;
            C.targetNumDiffBoxes += 1;
            Logf(false, "============== MAXDIFFBOXES 1 UP - %d =============", C.targetNumDiffBoxes);
        }
    }

    // 22. debug stop
    if (iterationCount == debugIter && lcIndex == debugLC) progress->quitting = true;

    // 23. stop rules
    if (IterationStopRequested("iter")) return false;
    // A full best whose goods left the later pallets cannot carry searches on for one that leaves
    // them a carrier.
    if (B.FullEnough() && LaterShortfall(B) == 0) return false;
    if (!(s.zoneElapsed < zoneTimeSlice)) return false;
    if (!(TimeLimit() > s.elapsed)) return false;
    if (!(static_cast<int64_t>(lastImprovementIter) + S.maxnonimproveiters > zoneIter)) return false;
    return zoneIter < kZoneIterationCap;
}

void tSol::CopyStart(tSearchState& s, int32_t index) {
    if (index < 0 || index >= s.startLoads.Count()) {
        s.zoneStart->CopyTo(*cur, false);
        return;
    }
    s.lastChosenStart = index;
    s.startLoads[index]->CopyTo(*cur, false);
}

void tSol::LayersOffForSpace(bool dropSplitGroup) {
    tSpaceData& sp = cur->space;
    lastZone = true;
    sp.growHeight = false;
    sp.stateFlagA = true;
    sp.height = cur->zoneHeight;
    sp.matching.Exclude(255);
    if (dropSplitGroup && !groupSplitAllowed) {
        firstCandidate = true;
        cur->currentGroup = nullptr;
        cur->RemoveSplitLastGroup();
    }
    cur->RecreateSpots(true);
}

}  // namespace trv::cle
