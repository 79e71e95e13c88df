// Robot rounds and the zone loop of the per-container search.
#include <algorithm>
#include <exception>
#include <vector>

#include "cle/overlap_check.hpp"
#include "cle/sol.hpp"
#include "cle/sol_state.hpp"
#include "cle/block_adapter.hpp"
#include "engine/layer_box_rule.hpp"
#include "engine/same_code_floor.hpp"
#include "engine/stop_order.hpp"
#include "engine/unit_loads.hpp"
#include "foundation/stop_poll.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/capacity_estimates.hpp"
#include "packing/container_info.hpp"
#include "packing/load_targets.hpp"
#include "packing/package_generation.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

uint32_t tSol::NowTick() noexcept { return static_cast<uint32_t>(TXMLOptInfo::TickCountMs()); }

int64_t tSol::WorkDeadline(int64_t nowMs, uint32_t searchStart, uint32_t zoneStart, uint32_t zoneSlice,
                           uint32_t limit, const TXMLOptInfo& run) noexcept {
    // The ticks are the low 32 bits of the same clock: back to 64 bits through the time since.
    const auto now32 = static_cast<uint32_t>(nowMs);
    const int64_t searchStarted = nowMs - static_cast<int64_t>(static_cast<uint32_t>(now32 - searchStart));
    const int64_t zoneStarted = nowMs - static_cast<int64_t>(static_cast<uint32_t>(now32 - zoneStart));
    // A limit already over when the zone began does not count: the zone gets what the stop rules
    // give it (its slice, or the one iteration they let run when nothing is left).
    int64_t deadline = TStopPoll::kNoDeadline;
    if (zoneSlice > 0) deadline = zoneStarted + zoneSlice;
    if (searchStarted + limit > zoneStarted) deadline = std::min(deadline, searchStarted + int64_t{limit});
    // The run limit is over one millisecond past it, as WithinTimeLimit reads it. It counts only
    // when time was left at the zone's start: at its last millisecond (or under a limit of 0)
    // nothing is left, and the zone's one iteration runs whole; cut at once, the first zone
    // answered a job that fits with nothing.
    int64_t runEnd = 0;
    if (run.WithinTimeLimitAt(zoneStarted) && !__builtin_add_overflow(run.starttick, run.maxoverallruntime, &runEnd) &&
        zoneStarted < runEnd && runEnd < TStopPoll::kNoDeadline - 1)
        deadline = std::min(deadline, runEnd + 1);
    return deadline;
}

int64_t tSol::WorkDeadline(const tSearchState& s) const noexcept {
    return WorkDeadline(TStopPoll::NowMs(), s.searchStart, s.zoneStartTick, zoneTimeSlice, TimeLimit(), *optInfo);
}

void tSol::Search() {
    tSearchState s;
    try {
        SearchRounds(s);
    } catch (...) {
        FreeWorkingLoads(s);
        throw;
    }
    FreeWorkingLoads(s);
}

void tSol::FreeWorkingLoads(tSearchState& s) noexcept {
    if (cur != nullptr) cur->SetOverlapCheck(nullptr);
    s.overlap.reset();
    cur.reset();
    best.reset();
    s.zoneStart.reset();
    s.preBuild.reset();
    s.priorBest.reset();
    scratch.reset();
    s.startLoads.Clear();
}

void tSol::SearchRounds(tSearchState& s) {
    TContainerInfo& K = *container;
    PrepareThreadVariant();
    if (Has(ftrBazzick) && K.weightCapacity > K.savedWeightCapacity && K.weightCapacity < bData->maxUnitWeight &&
        !(bData->maxUnitWeight - K.weightCapacity >= 3))
        K.weightCapacity = bData->maxUnitWeight + 0.01;
    remainingVolume = TotalRemainingVolume(*bData);
    remainingWeight = TotalRemainingWeight(*bData);
    if (onSetFill) onSetFill(0, 0, false);
    ComputeMaxPerContainer(*bData, *cData);
    s.searchStart = NowTick();
    progress->quitIsCurLC = false;

    cur = NewLoad();
    scratch = NewLoad();
    s.overlap = std::make_unique<tOverlapCheck>(*cur);
    cur->SetOverlapCheck(s.overlap.get());
    if (K.zones.size() > 1) Logf(false, "# zones: %d", static_cast<int32_t>(K.zones.size()));
    best = NewLoad();
    s.preBuild = NewLoad();
    LinkLoad(*s.preBuild);
    s.preBuild->ResetLoad();
    cur->layerHeightLimit = K.pallet.maxLayerHeightCoordFactor * K.origHeight;
    bData->UseContainerStackRules(K.settings.stacksamecodeonly, K.settings.stacksamesequenceonly);

    s.robotRound = 0;
    s.robotRoundsAllowed = Has(ftrHZV) ? kRobotRoundsHZV : kRobotRounds;
    s.separatorLength = 0;
    bData->ResetRemovedCounts();
    while (true) {
        targetsFrozen = false;
        if (s.robotRound >= 1) {
            s.startLoads.Clear();
            cur->ResetLoad();
            if (s.robotRound >= s.robotRoundsAllowed / 2 + 1) {
                const double fac = (s.robotRoundsAllowed - s.robotRound) / 10.0;
                Logf(false, "robot fac == %d ==== %.2f", s.robotRound, fac);
                if (Has(ftrHZV))
                    K.height *= s.robotRound == 3 ? 0.9 : s.robotRound == 4 ? 0.75 : 0.6;
                else
                    K.height *= fac;
            }
            if (!TolGreater(K.height, bData->maxHeight)) {
                K.height = std::min(K.origHeight, bData->maxHeight);
                s.robotRound = s.robotRoundsAllowed + 1;
            }
        }
        s.roundHeight = K.height;
        if (containersAvailable > 1 || optInfo->groupsplittingrule == 4) {
            double effective = 0;
            double volume = 0;
            EstimateEffectiveVolumes(*bData, K, effective, volume);
        }
        PrepareRoundTargets(s);
        LinkLoad(*cur);
        LinkLoad(*best);
        lastZone = false;
        s.compactionSwitched = false;
        s.acceptedRestartIndex = -1;
        cur->poorFill = false;
        s.itersBeforeZone = 0;
        s.bestCountBeforeZone = 0;
        s.addLayerZone = false;
        s.layersGivenUp = false;
        zoneIndex = 0;
        ZoneLoop(s);

        s.ok = FinishRound(s);
        s.robotRound += 1;
        DropSearchZones();
        K.RestoreOriginal();
        bool done = s.robotRound > s.robotRoundsAllowed || s.ok ||
                    (s.robotRound > 1 && progress->quitIsCurLC.load());
        if (s.robotRound <= s.robotRoundsAllowed && done && K.settings.neversplitboxes) {
            const int32_t n = best->numUnits;
            done = !best->TrimBoxTargets();
            if (!done) {
                if (bData->partialPicks) {
                    done = true;
                    Logf(false, "######DONE######## == Split boxes removed: %d - robot loop %d", n - best->numUnits,
                         s.robotRound);
                } else {
                    Logf(false, "################## == Split boxes removed: %d - robot loop %d", n - best->numUnits,
                         s.robotRound);
                }
            }
        }
        if (IterationStopRequested("robot") || done) break;
    }

    if (Has(ftrVantric)) {
        best->CloseZoneGaps();
        // Blocks moved back to close a gap: the used extents follow them.
        best->RecomputeUsedExtents();
    }
    if (groupSplitAllowed) best->currentGroup = best->SplitLastGroup();
    if (DebugCase() && K.gripperLoaded) best->MirrorLoad(true);
    if (onSetFill) onSetFill(best->loadedVolume, best->usedHeight, best->allIn);
    Logf(true, "################## == thread %d set fill %.2f ###", static_cast<int32_t>(optInfo->threadindex),
         best->loadedVolume);
    best->SplitMergedBoxes();
    if (finalLoad != nullptr) finalLoad->CopyFromZoneLoad(*best);
}

void tSol::DropSearchZones() {
    auto& zones = container->zones;
    zones.erase(std::remove_if(zones.begin(), zones.end(),
                               [](const tZoneInfo& z) { return z.generated && z.kind == kSearchZoneKind; }),
                zones.end());
}

bool tSol::ZonesGenerated() const noexcept { return container->hasLayerZones || Has(ftrWallLoading); }

bool tSol::ReachBack() const noexcept { return container->settings.maxreach < kUnlimitedValue; }

void tSol::ZonePostFlags(const tZoneInfo& zone, tSearchState& s) const noexcept {
    s.centreInLength = zone.startMode5;
    s.spreadInLength = zone.startMode6;
    s.floorRowToEnd = zone.startMode7;
}

void tSol::BuildCandidate(tZoneLoad& load, int32_t value) { load.Build(value); }

bool tSol::DebugCase() const noexcept { return debugIter >= 0 && debugIter <= iterationCount && lcIndex == debugLC; }

void tSol::PrepareRoundTargets(tSearchState& s) {
    TContainerInfo& K = *container;
    tZoneLoad& C = *cur;
    if (!replaceTest) {
        SetLoadTargets(*bData, C.boxTarget, K, s.forceMax, containerIndex);
        C.MergeSimilarBoxTargets();
        best->boxTarget = C.boxTarget;
    } else {
        s.forceMax = false;
        std::fill(C.boxTarget.begin(), C.boxTarget.end(), 0);
        if (finalLoad != nullptr)
            for (std::size_t i = 0; i < C.boxTarget.size() && i < finalLoad->boxcounts.size(); ++i)
                C.boxTarget[i] = finalLoad->boxcounts[i];
    }
    C.UpdateRollsPending();
    SumBatchGroupTotals(*bData, C.boxTarget);
    s.firstSequence = -1;
    C.searchValue = OptionalBudget();
    for (const auto& bp : bData->boxes) {
        tBoxInfo& b = *bp;
        const std::size_t i = static_cast<std::size_t>(b.index);
        if (i >= C.boxTarget.size()) continue;
        if (b.optional) {
            // An optional box without a volume takes none of the budget.
            C.boxTarget[i] = std::min<int64_t>(b.remaining, Trunc64(SafeDiv(C.searchValue, b.unitVolume, 0)));
        } else if (!optInfo->sequencemixok && s.firstSequence == -1 && C.boxTarget[i] > 0) {
            s.firstSequence = b.sequence;
        }
    }
    C.boxRemaining = C.boxTarget;
    best->boxRemaining = C.boxRemaining;
    C.SaveBoxTargets();
    if (C.DiffBoxTargetActive()) {
        C.targetNumDiffBoxes = K.settings.targetnumdiffboxes;
        TargetDiffBoxes(*bData, C.targetNumDiffBoxes, C.boxTarget, K, containerIndex);
    }
}

void tSol::UnspreadAndMirrorTowersWithinLimits(tZoneLoad& load) {
    // The step moves blocks neither the rest rule nor the load network saw move: it is undone where
    // it leaves a unit short of its rest or carrying more than it may, or puts a stop's units above
    // or ahead of a later stop's.
    if (scratch == nullptr) scratch = NewLoad();
    const bool limits = bData->heavyStackRisk;
    const int32_t before = limits ? ColumnsOverSupportedWeight(load.blocks, *load.container, unitLoads) : 0;
    const tStopDoor door = StopDoorOf(*load.container);
    const bool stops = bData->numBatches > 1 && StopOrderKept(load.blocks, optInfo->maxseqlookahead, door);
    if (!UnspreadAndMirrorTowersKeepingSupport(load, *scratch)) return;
    if ((limits && ColumnsOverSupportedWeight(load.blocks, *load.container, unitLoads) > before) ||
        (stops && !StopOrderKept(load.blocks, optInfo->maxseqlookahead, door)))
        scratch->CopyTo(load, true);
}

void tSol::CenterLoadBlocksWithinMargins(tZoneLoad& load) {
    const TContainerInfo& K = *load.container;
    if (!(K.cogLengthLimited || K.cogWidthLimited)) {
        CenterLoadBlocks(load);
        return;
    }
    // The blocks move one at a time toward the middle, which need not be the margins'.
    if (scratch == nullptr) scratch = NewLoad();
    load.CopyTo(*scratch, true);
    const bool before = load.ShapeState().weightOk;
    CenterLoadBlocks(load);
    if (before && !load.ShapeState().weightOk) scratch->CopyTo(load, true);
}

bool tSol::FinishRound(tSearchState& /*s*/) {
    TContainerInfo& K = *container;
    tZoneLoad& B = *best;
    if (debugIter == -1 && !optInfo->checkfeasibilityonly && K.isPallet && !K.LostSpaceOverlaps(B.space))
        UnspreadAndMirrorTowersWithinLimits(B);
    const bool keepCopy = lcIndex == debugLC && debugIter != -1 && !Has(ftrNisprel);
    if (keepCopy) B.CopyTo(*cur, true);
    bool ok;
    if (DebugCase() || B.numUnits == 0) {
        ok = true;
    } else if (K.robotLoaded) {
        B.SwapAndMergeBlocks(4, kUnlimitedValue);
        B.SwapStackedBlocks();
        if (Has(ftrZuberai)) {
            ok = true;
        } else {
            B.SplitBlocks(false, false, false);
            B.SwapStackedBlocks();
            ok = B.HasContent() && RobotSequenceOk(B);
            if (ok && (Has(ftrTepso) || Has(ftrHZV) || Has(ftrLomberk)) && K.pallet.centerload) CenterLoadBlocks(B);
        }
    } else if (Has(ftrNisprel)) {
        const bool robot = K.robotLoaded;
        K.robotLoaded = true;
        B.SplitBlocks(false, false, false);
        B.SortLoadingSequence(4, false, false);
        ok = RobotSequenceOk(B);
        K.robotLoaded = robot;
    } else if (Has(ftrCorrith)) {
        SwapLoadBlocksByFrequency(B);
        ok = true;
    } else {
        ok = true;
        if (Has(ftrNupri2) || Has(ftrVashtol)) B.SwapAndMergeBlocks(4, kUnlimitedValue);
        if (!optInfo->checkfeasibilityonly && !K.LostSpaceOverlaps(B.space)) {
            if (K.isPallet && !BlockMovesForbidden(*bData) && K.pallet.centerload)
                CenterLoadBlocksWithinMargins(B);
            else
                B.SwapStackedBlocks();
        }
    }
    if (keepCopy) cur->CopyTo(B, true);
    if (debugIter < 0 && !ok) B.ResetLoad();
    return ok;
}

void tSol::ZoneLoop(tSearchState& s) {
    TContainerInfo& K = *container;
    int32_t z = 0;
    while (true) {
        s.zoneStartTick = NowTick();
        const uint32_t elapsed = s.zoneStartTick - s.searchStart;
        zoneIndex = z;
        bData->ResetPlacedCounts();
        cur->firstZone = z == 0;
        const auto Z = static_cast<int32_t>(K.zones.size());
        if (!lastZone) lastZone = Z == 0 || (!ZonesGenerated() && z == Z - 1);
        zoneTimeSlice = ZoneTimeSlice(TimeLimit(), elapsed, Z, z, lastZone, K.pallet.loadinlayers);
        if (z == 0) {
            cur->ResetLoad();
            InitBuildArgument(s.buildArg);
        } else {
            cur->ApplySavedBoxTargets();
            if (s.priorBest == nullptr) {
                s.priorBest = NewLoad();
                LinkLoad(*s.priorBest);
            }
            best->CopyTo(*s.priorBest, true);
        }
        s.judged = false;
        s.cutBeforeCandidate = false;
        best->ResetLoad();
        firstCandidate = true;
        best->ResetZoneCounters();
        if (s.startLoads.IsEmpty()) {
            std::unique_ptr<tZoneLoad> st = NewLoad();
            LinkLoad(*st);
            st->ResetLoad();
            cur->CopyTo(*st, false);
            s.startLoads.Add(std::move(st));
            if (s.zoneStart == nullptr) {
                s.zoneStart = NewLoad();
                LinkLoad(*s.zoneStart);
                s.zoneStart->ResetLoad();
                cur->CopyTo(*s.zoneStart, false);
            }
        }
        s.lastProgressStep = 0;
        zoneIter = 0;
        lastCompactionIter = -1;
        cur->searchCount2 = 0;
        lastImprovementIter = 0;
        compactFactor = -1.0;
        accepted = false;
        if (s.forceMax) {
            K.height = 10 * K.height;
            K.highestPlaceCoord = K.height;
            K.weightCapacity = 100 * K.weightCapacity;
        }
        cur->zoneIndex = z;
        best->zoneIndex = z;
        if (Z == 0) {
            cur->space.SetFromContainer(K, s.forceMax);
            s.centreInLength = s.spreadInLength = s.floorRowToEnd = false;
        } else {
            const tZoneInfo& zone = K.zones[static_cast<std::size_t>(z)];
            cur->space.SetFromZone(K, zone, s.forceMax);
            // The setter copies the zone's layer mark into zoneFlag1, which this engine's space
            // reads as the stable tier's continuation flag: a zone start clears it (the tier
            // planning below sets it again), else a layer zone admits only units as high as itself.
            cur->space.zoneFlag1 = false;
            ZonePostFlags(zone, s);
        }
        if (Has(ftrHZV) && !bData->configsKeepBoxHeight && optInfo->ThreadVariant() == 0) {
            zoneIter = K.settings.maxnonimproveiters - 1;
            cur->searchCount2 = zoneIter;
        }
        if (Has(ftrStablePallet)) PlanStableTier(s.firstSequence);
        tSpaceData& sp = cur->space;
        if (Has(ftrVantric) && z % 2 == 1) {
            sp.length = K.length - s.separatorLength - K.settings.minlengthgap;
            sp.crd.lcoord = K.length - sp.length;
        }
        // Turned and mirrored below at the size they are placed with; the zone's end puts them back
        // at the job's place, whatever size the zone leaves them at.
        AssignFixedBoxZones(*bData, K);
        s.fixedPlaces.clear();
        for (const auto& f : bData->fixedBoxes) s.fixedPlaces.push_back(f->crd);
        SizeFixedBoxes(*bData, K);
        const int32_t turns = sp.startCorner % 4;
        for (int32_t t = 0; t < turns; ++t) QuarterTurn(s.startLoads);
        const bool mirror = !K.zones.empty() && sp.fromRight;
        if (mirror) {
            cur->MirrorLoad(true);
            best->MirrorLoad(true);
            for (int32_t i = 0; i < s.startLoads.Count(); ++i) s.startLoads[i]->MirrorLoad(true);
            MirrorContainerInWidth();
        }
        if (Z > 1) {
            if (K.pallet.loadinlayers)
                Logf(false, "=== pallet layer zone %d === #%d - layers ", z, iterationCount + 1);
            else
                Logf(false, "=== zone loop zone %d === #%d ", z, iterationCount + 1);
        }
        cur->zoneLength = sp.length;
        cur->zoneWidth = sp.width;
        cur->zoneHeight = sp.height;
        cur->zoneStartLength = sp.back();
        cur->zoneStartWidth = sp.left();
        int32_t packageCount = 0;
        // A stop during the package set-up leaves a partial list: no construction may use it, so
        // the zone ends unsearched (a quit then ends the loop below).
        const bool packaged =
            CreatePackages(*bData, cur->boxTarget, K, sp, optInfo->loadfullstacksonly, false,
                           cur->singleTypePattern, packageCount, &progress->quitting, WorkDeadline(s));
        PrepareFixedBoxes();
        if (!packaged) s.cutBeforeCandidate = true;

        bool skipZone = !packaged;
        // Layers that may not mix take one type each: once no type has the units left to cover
        // the floor, a layer zone would hold a part layer of one type and send the rest to
        // further pallets, so the rest of the pallet is loaded freely. So too where the goods left
        // fit the pallet and each layer left would take the floor of goods that may not stand on it
        // (where the codes stack only on their own, goods filling the pallet to the brim count as
        // fitting, else 4 + 4 such cartons got one layer of one code; so too under straight stacks,
        // where a unit stands only on its own footprint).
        const auto left = [this](const tBoxInfo& b) { return tBuildLoad::PerBox(best->boxRemaining, b); };
        const bool straight = K.settings.straightstackonly;
        // Codes that stand only on their own: same-code stacking, or a stack matrix that keeps a
        // code of the goods left on itself (the floor rule's test).
        thread_local std::vector<int32_t> ownKeys;
        const bool ownCode = bData->stackSameCodeOnly || OwnCodeColumnKeys(*bData, left, ownKeys).Any();
        const bool goodsFit = RemainingFits(*cur) || ((ownCode || straight) && RemainingFitsToTheBrim(*cur));
        const bool noWholeLayer = !K.pallet.mixedlayers && !optInfo->HasPalletMode(pmLayersFirst) &&
                                  (!AnyTypeCoversFloor(*bData, left, K.FootPrint()) ||
                                   (goodsFit && !AnyTypeMakesALayer(*bData, left, K.FootPrint(), straight)));
        // Full layers only: past the layer area check the layers go on, and what no whole layer
        // takes stays off the pallet.
        if (packaged && !Has(ftrHZV) && K.isPallet && K.pallet.loadinlayers &&
            ((RemainingFits(*cur) && !cur->LayerAreaAvailable()) ||
             (!K.pallet.fulllayersonly && (noWholeLayer || s.layersGivenUp)))) {
            K.pallet.loadinlayers = false;
            sp.layerLoading = false;
            if (optInfo->HasPalletMode(pmLayersFirst)) {
                skipZone = true;
            } else {
                LayersOffForSpace(false);
                Logf(false, "Layers off for stack restrictions : %d %.2f%%", iterationCount,
                     SafeDiv(best->curLayer.area, K.length * K.width, 0) * 100);
                // Made for layers, the packages are one unit high: the free build gets the stacks
                // its space takes.
                bData->ClearPackages();
                packageCount = 0;
                if (!CreatePackages(*bData, cur->boxTarget, K, sp, optInfo->loadfullstacksonly, false,
                                    cur->singleTypePattern, packageCount, &progress->quitting, WorkDeadline(s))) {
                    s.cutBeforeCandidate = true;
                    skipZone = true;
                }
            }
        }
        bool debugStop = false;
        if (!skipZone) {
            ZoneIterations(s);
            debugStop = ZoneEnd(s, mirror, turns);
        } else {
            ZoneEnd(s, mirror, turns);
        }
        // Cut before its first candidate, a zone leaves the earlier zones' fill as it found it.
        if (s.cutBeforeCandidate && !s.judged && z > 0 && s.priorBest != nullptr) s.priorBest->CopyTo(*best, true);
        if (debugStop) break;
        if (!skipZone) {
            GenerateZones(s, z);
            HandOver(s);
        }
        z += 1;
        if (ZoneLoopStopRequested() || best->FullEnough()) break;
        if (Has(ftrStablePallet) && cur->space.zoneFlag1) continue;
        if (lastZone) break;
        if (static_cast<int32_t>(K.zones.size()) <= z) break;
    }
}

uint32_t tSol::ZoneTimeSlice(uint32_t limit, uint32_t elapsed, int32_t Z, int32_t z, bool last,
                             bool layers) noexcept {
    if (last) return limit;
    if (z == Z + 1 || limit <= elapsed) return 5000;
    // Twice what is left, in unsigned 32 bits as the tick counter runs.
    const uint32_t twice = 2u * (limit - elapsed);
    const int32_t parts = (layers ? std::max(Z, 5) : Z) - z + 1;
    // No zones left to share it: the whole rest goes to this one.
    if (parts <= 0) return twice;
    return static_cast<uint32_t>(RoundUp(static_cast<double>(twice) / parts));
}

void tSol::QuarterTurn(TObjList<tZoneLoad>& others) {
    cur->SwapLengthWidth(false);
    best->SwapLengthWidth(false);
    for (int32_t i = 0; i < others.Count(); ++i) others[i]->SwapLengthWidth(false);
    bData->Rotate90(*container);
    container->Rotate90();
}

bool tSol::ZoneEnd(tSearchState& s, bool mirror, int32_t turns) {
    TContainerInfo& K = *container;
    K.RestoreDims();
    K.height = s.roundHeight;
    if (mirror) {
        cur->MirrorLoad(true);
        best->MirrorLoad(true);
        for (int32_t i = 0; i < pool.Count(); ++i) pool[i]->MirrorLoad(true);
        MirrorContainerInWidth();
    }
    for (int32_t t = 0; t < (4 - turns) % 4; ++t) QuarterTurn(pool);
    if (s.fixedPlaces.size() == bData->fixedBoxes.size())
        for (std::size_t i = 0; i < s.fixedPlaces.size(); ++i) bData->fixedBoxes[i]->crd = s.fixedPlaces[i];
    best->ApplySavedBoxTargets();
    for (int32_t i = 0; i < pool.Count(); ++i) pool[i]->ApplySavedBoxTargets();
    if (Has(ftrWallLoading) || optInfo->eachseqmustbefinished) {
        best->ClearFootprintPieces();
        for (int32_t i = 0; i < pool.Count(); ++i) pool[i]->ClearFootprintPieces();
    }
    return DebugCase();
}

void tSol::GenerateZones(tSearchState& s, int32_t z) {
    TContainerInfo& K = *container;
    tZoneLoad& B = *best;
    if (B.allIn || !ZonesGenerated() || ZoneLoopStopRequested()) return;
    if (B.numUnits == 0) K.pallet.loadinlayers = false;
    const auto count = static_cast<int32_t>(K.zones.size());
    if (Has(ftrWallLoading)) {
        if (B.numUnits <= s.bestCountBeforeZone) return;
        tZoneInfo zone(T3DCoord{B.usedLength, 0, 0}, bData->minLength, K.width, K.height);
        zone.generated = true;
        zone.kind = kSearchZoneKind;
        zone.sequence = count;
        zone.zoneIndex = count + 1;
        zone.weightLimit = K.weightCapacity;
        zone.zoneFlag3 = true;
        if (Has(ftrTrabolen)) {
            zone.matching = TByteSet{};
            zone.matching.Include(K.length - bData->maxLength > B.usedLength ? 1 : 2);
        } else {
            zone.matching = K.matching;
        }
        K.zones.push_back(zone);
        return;
    }
    if (!(K.pallet.loadinlayers || s.addLayerZone)) return;
    // A layer zone that took nothing over the layers below (no type left takes a layer that stands
    // there: its units short of support or of what the layer under them carries) leaves the room
    // above them to one free zone, rather than end the pallet with units left that fit.
    const bool gained = s.addLayerZone || B.numUnits > s.bestCountBeforeZone;
    const bool giveUp = !gained && K.pallet.loadinlayers && B.numUnits > 0 && !s.layersGivenUp;
    if (!gained && !giveUp) return;
    if (TolGreater(B.usedHeight + bData->minHeight, K.height) && !s.forceMax) return;
    if (count >= K.settings.overallmaxstack) return;
    K.pallet.loadinlayers = true;
    const double bottom = std::max(0.0, std::max(0.0, B.usedHeight) - 1.1 * K.pallet.maxlayerheightdiffattop);
    for (std::size_t i = static_cast<std::size_t>(z) + 1; i < K.zones.size(); ++i) {
        tZoneInfo& later = K.zones[i];
        if (later.crd.hcoord <= bottom) {
            later.crd.hcoord = bottom;
            later.height = std::min(later.height, K.height - bottom);
        }
    }
    tZoneInfo zone(T3DCoord{0, 0, bottom}, K.length, K.width, K.height - bottom);
    zone.generated = true;
    zone.kind = kSearchZoneKind;
    zone.sequence = count;
    zone.zoneIndex = count + 1;
    zone.weightLimit = K.weightCapacity;
    bool layer;
    if (Has(ftrHZV))
        layer = true;
    else if (K.pallet.minutilforlayers <= 0.01 + 0.00001)
        layer = true;
    else
        layer = TolGreater(K.height - B.usedHeight - 2 * bData->avgBaseHeight, 0);
    // The zone's start turns its layers off, as its layer check does.
    if (giveUp) s.layersGivenUp = true;
    zone.zoneFlag1 = layer;
    // A layer zone is loaded in layers through its temporary mark, which also has the round's
    // end delete it; the other zones the search made are deleted by their kind.
    zone.temporary = layer;
    K.pallet.loadinlayers = K.savedLayers && layer;
    zone.zoneFlag4 = !layer;
    zone.matching = K.matching;
    K.zones.insert(K.zones.begin() + z + 1, zone);
    if (!layer) K.pallet.loadinlayers = false;
    s.addLayerZone = false;
}

void tSol::HandOver(tSearchState& s) {
    s.bestCountBeforeZone = best->numUnits;
    s.startLoads.Clear();
    for (int32_t i = 0; i < pool.Count(); ++i) {
        std::unique_ptr<tZoneLoad> st = NewLoad();
        pool[i]->CopyTo(*st, true);
        s.startLoads.Add(std::move(st));
    }
    pool.Clear();
    if (Has(ftrVantric)) s.separatorLength = best->zoneUsedLength;
}

}  // namespace trv::cle
