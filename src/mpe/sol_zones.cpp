// The zone level of the pallet engine's per-container search: the zones (or layer zones) of the
// container one after the other with their time slices, each searched by repeated iterations until
// a stop rule fires, then the best's post-processing.
#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "engine/container_mirror.hpp"
#include "engine/layer_box_rule.hpp"
#include "engine/run_limit.hpp"
#include "engine/same_code_floor.hpp"
#include "engine/search_support.hpp"
#include "engine/load_measures.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "foundation/thread_sync.hpp"
#include "model/opt_info.hpp"
#include "mpe/block_adapter.hpp"
#include "mpe/sol.hpp"
#include "mpe/zone_load.hpp"
#include "packing/box_data.hpp"
#include "packing/capacity_estimates.hpp"
#include "packing/container_info.hpp"
#include "packing/load_targets.hpp"
#include "packing/package_generation.hpp"
#include "packing/progress.hpp"
#include "packing/space_data.hpp"

namespace trv::mpe {

namespace {

constexpr double kUnlimited = 9999999.0;

int32_t ClampMs(int64_t ms) noexcept {
    return static_cast<int32_t>(std::clamp<int64_t>(ms, std::numeric_limits<int32_t>::min(),
                                                    std::numeric_limits<int32_t>::max()));
}

}  // namespace

int64_t tSol::NowMs() noexcept { return TXMLOptInfo::TickCountMs(); }

int32_t tSol::ZoneSliceMs(int32_t limitMs, int64_t elapsedMs, int32_t zone, int32_t zoneCount, bool lastZone,
                          bool batches, double containerHeight, double avgUnitHeight) noexcept {
    if (lastZone) return limitMs;
    if (zone == zoneCount + 1 || elapsedMs >= limitMs) return 5000;
    const int64_t left = limitMs - elapsedMs;
    // Without an average unit height the height gives no layer count: all time left goes to this
    // zone.
    if (!batches && avgUnitHeight <= 0) return ClampMs(left);
    const int64_t n =
        batches ? zoneCount : std::max<int64_t>(zoneCount, RoundHalfEven(1.25 * containerHeight / avgUnitHeight));
    const int64_t parts = n - zone + 1;
    // No zone left to share the time with: all time left.
    if (parts <= 0) return ClampMs(left);
    return ClampMs(RoundUp64(static_cast<double>(left) * 2 / static_cast<double>(parts)));
}

int32_t tSol::ZoneStopRule(const tZoneStopFigures& f) noexcept {
    if (f.stopRequested) return 1;
    if (f.fullEnough) return 2;
    if (f.inZoneMs >= f.sliceMs) return 3;
    if (f.elapsedMs >= f.limitMs) return 4;
    if (static_cast<int64_t>(f.iteration) >= static_cast<int64_t>(f.lastImprovedIter) + f.maxNonImproveIters)
        return 5;
    if (f.iteration >= kZoneIterationCap) return 6;
    return 0;
}

void tSol::StopOtherThreads() {
    if (!OnSetFlagInOtherThreads) return;
    for (int32_t slot = 0; slot <= 4; ++slot)
        OnSetFlagInOtherThreads(static_cast<TThreadIx>(-1),
                                static_cast<TThreadIx>(WorkerOfSlot(Options->threadmask, slot)));
}

void tSol::MirrorAcrossWidth() {
    if (Container == nullptr) return;
    MirrorContainerInWidth(*Container, *BData);
}

bool tSol::SpaceFlexible(const tSpaceData& space) const noexcept {
    if (space.stateFlagA) return true;
    const auto& zones = Container->zones;
    return ZoneIndex >= 0 && static_cast<std::size_t>(ZoneIndex) < zones.size() &&
           zones[static_cast<std::size_t>(ZoneIndex)].flexible;
}

void tSol::TurnZoneFrame(TObjList<tZoneLoad>& loads) {
    Candidate->SwapLengthWidth(false);
    Best->SwapLengthWidth(false);
    for (int32_t i = 0; i < loads.Count(); ++i) loads[i]->SwapLengthWidth(false);
    BData->Rotate90(*Container);
    Container->Rotate90();
}

void tSol::MirrorZoneFrame(TObjList<tZoneLoad>& loads) {
    Candidate->MirrorLoad(true);
    Best->MirrorLoad(true);
    for (int32_t i = 0; i < loads.Count(); ++i) loads[i]->MirrorLoad(true);
    MirrorAcrossWidth();
}

void tSol::EndZoneFrame(int32_t turns, bool mirrored, TObjList<tZoneLoad>& loads) {
    TContainerInfo& K = *Container;
    K.RestoreDims();
    K.height = SavedHeight;
    if (mirrored) MirrorZoneFrame(loads);
    for (int32_t t = 0; t < (4 - turns) % 4; ++t) TurnZoneFrame(loads);
    Best->ApplySavedBoxTargets();
    for (int32_t i = 0; i < loads.Count(); ++i) loads[i]->ApplySavedBoxTargets();
}

bool tSol::BuildZones() {
    TContainerInfo& K = *Container;
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    tBData& bd = *BData;
    const bool special = Options->HasPalletMode(pmSpecialLayers);
    const int32_t T = TimeLimit();

    // 1.-2.
    SavedHeight = K.height;
    if (ContainersAvailable > 1) {
        double effective = 0;
        double volume = 0;
        EstimateEffectiveVolumes(bd, K, effective, volume);
    }
    if (RestoreTargets) {
        RestoreTargets = false;
        const std::size_t n = std::min({C.TargetCount.size(), B.TargetCount.size(), B.Remaining.size()});
        for (std::size_t i = 0; i < n; ++i) C.TargetCount[i] = B.TargetCount[i] - B.Remaining[i];
    }

    // 3.-4. the targets of the container, optional box types within the optional volume
    SumBatchGroupTotals(bd, C.TargetCount);
    FirstSeqGroup = -1;
    C.TargetVolume = MaxFillVolume();
    bd.loadTargetValue = 0;
    for (const auto& bp : bd.boxes) {
        const tBoxInfo& b = *bp;
        const auto i = static_cast<std::size_t>(b.index);
        if (b.index < 0 || i >= C.TargetCount.size() || i >= C.Remaining.size()) continue;
        if (b.optional) {
            // A unit without volume takes nothing of the limit: the quantity bounds it.
            const int64_t fit = b.unitVolume > 0 ? Trunc64(C.TargetVolume / b.unitVolume) : b.quantity;
            C.TargetCount[i] = static_cast<int32_t>(std::clamp<int64_t>(fit, 0, std::max(0, b.quantity)));
        } else if (!Options->sequencemixok && FirstSeqGroup == -1 && C.TargetCount[i] > 0) {
            FirstSeqGroup = b.sequence;
        }
        bd.loadTargetValue += C.TargetCount[i];
        C.Remaining[i] = C.TargetCount[i];
    }
    C.SaveTargets();

    // 5.-6.
    if (C.DiffBoxTargetActive()) {
        C.DiffBoxTarget = K.settings.targetnumdiffboxes;
        TargetDiffBoxes(bd, C.DiffBoxTarget, C.TargetCount, K, ContainerIx);
    }
    DiffBoxSteps = 0;
    SetupZoneLoad(C);
    SetupZoneLoad(B);
    LastZone = false;
    Compacting = false;
    bool repeat = false;
    RestartIndex = -1;
    C.LowFill = 0;
    ZoneIterTotal = 0;
    PrevBestBoxes = 0;
    FirstZone = true;

    // 7. the zone loop
    int32_t z = 0;
    while (true) {
        ZoneIndex = z;
        C.ZoneFlag = z == 0 ? 1 : 0;
        AssignFixedBoxZones(bd, K);
        const auto zoneCount = static_cast<int32_t>(K.zones.size());
        if (!LastZone) {
            if (zoneCount == 0)
                LastZone = true;
            else if (z < zoneCount - 1)
                LastZone = false;
            else
                LastZone = !K.autoZoned || special;
        }
        ElapsedMs = ClampMs(NowMs() - StartTick);
        ZoneTimeSlice = ZoneSliceMs(T, ElapsedMs, z, zoneCount, LastZone, !bd.batches.empty(), K.height,
                                    bd.avgBaseHeight);
        // The out flag of NextLayerZone is always clear, so the branch that would hand B's targets
        // to C and every start load before the zone is not built.
        bool skipped = false;
        SearchZones(z, skipped);
        if (skipped) {
            z += 1;
        } else {
            if (B.AllBoxesIn == 0 && K.autoZoned && !ZonesStopRequested(*Progress))
                B.NextLayerZone(C.multibatch, z, repeat);
            ZoneIterTotal += Iteration;
            if (special && B.usedheight > LowestTop) {
                HeightOverrun = true;
                break;
            }
            z += 1;
        }
        if (ZonesStopRequested(*Progress)) break;
        const bool another = RunHasFeature(*Options, ftrStablePallet) && C.LoadSpace.zoneFlag1;
        if (!(another || (!LastZone && z < static_cast<int32_t>(K.zones.size())))) break;
    }

    // 8.-10.
    Options->eachseqmustbefinished = EachSeqMustBeFinished;
    const bool chimney = RunHasFeature(*Options, ftrChimney);
    if (BuildOpts.DebugIter == -1 && !chimney) {
        if (MergeScratch == nullptr) MergeScratch = NewZoneLoad();
        UnspreadAndMirrorTowersKeepingSupport(B, *MergeScratch);
    }
    LowerBlocks(B);
    const bool debugCopy = LCIndex == BuildOpts.DebugLC && BuildOpts.DebugIter != -1;
    if (debugCopy) B.CopyTo(C, true);

    // 11. the result and the best's finish
    bool r;
    if ((BuildOpts.DebugIter >= 0 && BuildOpts.DebugIter <= IterationsInContainer && LCIndex == BuildOpts.DebugLC) ||
        B.numboxes == 0) {
        r = true;
    } else if (K.robotLoaded) {
        B.SwapAndMergeBlocks(4, kUnlimited);
        B.SwapStackedBlocks();
        B.SplitBlocks(false, false, false);
        B.SwapStackedBlocks();
        if (RunHasFeature(*Options, ftrHZV)) {
            B.SwapAndMergeBlocks(2, kUnlimited);
            B.MergeAlongAxis(4, kUnlimited);
        }
        r = B.HasContent() && CheckRobotSequence(B);
        if (r && (RunHasFeature(*Options, ftrTepso) || RunHasFeature(*Options, ftrHZV)) && !chimney &&
            K.pallet.centerload)
            CenterZoneLoad(B);
    } else {
        r = true;
        if (!bd.fixedBoxes.empty() || chimney) {
            B.SwapStackedBlocks();
        } else {
            if (RunHasFeature(*Options, ftrQuarters)) B.SwapStackedBlocks();
            B.SwapAndMergeBlocks(4, kUnlimited);
            if (K.pallet.centerload) CenterZoneLoad(B);
        }
    }

    // 12.-13.
    if (debugCopy) C.CopyTo(B, true);
    if (BuildOpts.DebugIter < 0 && !r) B.ResetLoad();
    K.RestoreOriginal();
    return r;
}

void tSol::SearchZones(int32_t zone, bool& skipped) {
    TContainerInfo& K = *Container;
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    tBData& bd = *BData;
    tSpaceData& S = C.LoadSpace;
    const int32_t z = zone;
    const bool quarters = RunHasFeature(*Options, ftrQuarters);
    const bool special = Options->HasPalletMode(pmSpecialLayers);
    const bool exactQuarters = Options->HasPalletMode(pmExactQuartersOnly);
    const int32_t T = TimeLimit();

    // 1.-5.
    const int64_t zoneStart = NowMs();
    skipped = false;
    bd.ResetPlacedCounts();
    B.CurLayer.Init();
    if (z == 0 && B.frontopen == B.backopen) {
        C.ResetLoad();
        BuildArg = -1;
    } else {
        C.ApplySavedBoxTargets();
    }
    ForceNext = true;
    B.AllBoxesIn = 0;
    B.ResetZoneCounters();
    if (ZoneStarts.IsEmpty()) {
        std::unique_ptr<tZoneLoad> start = NewZoneLoad();
        start->ResetLoad();
        C.CopyTo(*start, false);
        StartLoad = start.get();
        ZoneStarts.Add(std::move(start));
        if (ZoneStart == nullptr) ZoneStart = NewZoneLoad();
        SetupZoneLoad(*ZoneStart);
        ZoneStart->ResetLoad();
        C.CopyTo(*ZoneStart, false);
    }
    Iteration = 0;
    LastShrinkIter = -1;
    C.ZoneRound = 0;
    LastImprovedIter = 0;
    ShrinkFactor = -1.0;
    Accepted = false;

    // 6.-7.
    const bool limited = bd.loadTargetsLimited;
    if (limited) {
        K.height *= 10;
        K.highestPlaceCoord = K.height;
        K.weightCapacity *= 100;
    }
    C.ZoneIndex = ZoneIndex;
    B.ZoneIndex = ZoneIndex;

    // 8. the load space
    packageFlag_ = false;
    const bool zoned = K.HasZones() && ZoneIndex >= 0 && static_cast<std::size_t>(ZoneIndex) < K.zones.size();
    if (zoned) {
        const auto zi = static_cast<std::size_t>(ZoneIndex);
        tZoneInfo& Z = K.zones[zi];
        if (quarters && Z.flexible) {
            const auto mhd = [&K](double h) { return K.MaxHeightDiffAt(false, h); };
            Z.SetBottom(std::min(B.frontlayertop, B.backlayertop));
            if (TolEqual(Z.origCrd.lcoord, K.back()) && Z.length < K.length) {
                if (B.backlayerbase + mhd(B.backlayerbase) < B.frontlayertop) {
                    Z.length = exactQuarters ? K.length / 2 : B.LayerBlocksStartAbove(B.backlayertop);
                    Z.startCorner = 2;
                    Z.zoneFlag2 = false;
                    Z.SetBottom(B.backlayertop);
                } else if (B.frontlayerbase + mhd(B.frontlayerbase) < B.backlayertop) {
                    Z.SetBack(exactQuarters ? K.length / 2 : B.LayerBlocksEndAbove(B.frontlayertop));
                    if (zi + 1 < K.zones.size() && K.zones[zi + 1].flexible) K.zones[zi + 1].SetBack(K.back());
                    Z.length = K.length - Z.back();
                    Z.zoneFlag2 = false;
                    Z.SetBottom(B.frontlayertop);
                }
            }
            Z.height = K.height - Z.bottom();
        }
        S.SetFromZone(K, Z, limited);
        // A layer zone that grows in height carries the layer-zone mark but no fixed layer height:
        // read as one, it would hold every unit to the zone's whole height and admit none.
        if (S.growHeight) S.zoneFlag1 = false;
        if (S.layerLoading && K.settings.maxruntime < 998000)
            ZoneTimeSlice = std::min(ZoneTimeSlice, RoundHalfEven32(K.settings.maxruntime / 8.0));
        ZoneFlags = {Z.startMode5, Z.startMode6, Z.startMode7};
        if (quarters) {
            if (K.autoZoned && LastZone) {
                packageFlag_ = true;
                K.height = std::min(0.999 * LowestTop, K.origHeight);
                S.height = std::min(LowestTop, K.origHeight);
                if (!K.settings.loadproductsconsecutively) K.settings.loadproducttogether = false;
            } else {
                K.settings.loadproducttogether = K.loadProductTogether;
            }
        }
    } else {
        S.SetFromContainer(K, limited);
        ZoneFlags = {false, false, false};
    }
    S.height = std::min(S.height, K.height - S.bottom());
    if (SpaceFlexible(S) && FirstZone)
        Options->eachseqmustbefinished = false;
    else
        Options->eachseqmustbefinished = K.pallet.loadinlayers ? true : EachSeqMustBeFinished;
    FirstZone = false;
    if (S.layerLoading) C.CurLayer.MinConfigHeight = B.backside ? B.frontlayertop : B.backlayertop;
    if (quarters)
        K.settings.maxnonimproveiters = S.layerLoading ? K.maxNonImproveItersCopy : K.savedMaxNonImproveIters;

    // 9.-10.
    int32_t s = K.length * 0.95 > S.length ? K.settings.maxnonimproveiters : 0;
    if (RunHasFeature(*Options, ftrStablePallet)) PlanStablePalletZone();

    // 11.-12. the zone's frame: turned and mirrored
    const int32_t turns = ((S.startCorner % 4) + 4) % 4;
    for (int32_t t = 0; t < turns; ++t) TurnZoneFrame(ZoneStarts);
    const bool mirrored = K.HasZones() && S.fromRight;
    if (mirrored) MirrorZoneFrame(ZoneStarts);

    // 13. special layers: the lowest top any thread found bounds the height
    if (special && SpaceFlexible(S)) {
        const double shared = OnGetAndSetContainerHeight ? OnGetAndSetContainerHeight(kUnlimited, 0) : kUnlimited;
        LowestTop = std::min(LowestTop, shared);
        if (LowestTop < HeightTop) {
            HeightTop = LowestTop;
            if (HeightBottom > HeightTop) {
                HeightBottom = 0.96 * HeightTop;
                BottomRaised = false;
            }
            if (K.height > HeightTop) K.height = 0.995 * HeightTop;
            S.height = std::min(S.height, K.height - S.bottom());
        }
    }

    // 14.
    if (BuildOpts.DebugTrace) {
        char head[96];
        if (S.layerLoading)
            std::snprintf(head, sizeof head, B.backside ? "=== zone %d === #%d - layer F - " : "=== zone %d === #%d - layer B - ",
                          ZoneIndex, IterationsInContainer + 1);
        else
            std::snprintf(head, sizeof head, "=== zone %d === #%d (%d rtn)", ZoneIndex, IterationsInContainer + 1, turns);
        Log(SpaceExtentsText(S, head));
    }

    // 15. layers as saved, the drawn base, the packages
    K.pallet.loadinlayers = K.savedLayers && S.layerLoading;
    if (S.layerLoading && ZoneIndex > 0) BandAboveLayers = true;
    C.drawlength = S.length;
    C.drawwidth = S.width;
    C.drawheight = S.height;
    C.drawlstart = S.back();
    C.drawwstart = S.left();
    int32_t packageCount = 0;
    CreatePackages(bd, C.TargetCount, K, S, Options->loadfullstacksonly, packageFlag_, C.singleboxlayers, packageCount);
    PrepareFixedBoxes();

    // 16. layers off where the goods left fit and the layers cannot be stacked, or the codes stack
    // only on their own, stacks are straight or goods limit the weight on their top, and each
    // layer that does not mix would take the floor of goods that may not stand on it (top-only
    // goods alone find their
    // place by the candidate test below, free building lost them; goods filling the pallet to the
    // brim count as fitting, else 4 + 4 such cartons got one layer); and wherever
    // layers that do not mix meet goods of which no type covers the floor: each such layer takes
    // one type, so its first unit shut the other types off the floor they shared (3 of 6 cubes).
    const auto left = [&C](const tBoxInfo& b) { return C.RemainingOf(b); };
    const bool unmixed = !K.pallet.mixedlayers && !Options->HasPalletMode(pmLayersFirst);
    const bool straight = K.settings.straightstackonly;
    // Codes that stand only on their own: same-code stacking, or a stack matrix that keeps a code of
    // the goods left on itself (the floor rule's test).
    thread_local std::vector<int32_t> ownKeys;
    const bool ownCode = bd.stackSameCodeOnly || OwnCodeColumnKeys(bd, left, ownKeys).Any();
    const bool noLayerLeavesAPlace = (ownCode || bd.heavyStackRisk || straight) && unmixed &&
                                     AnyTypeCoversFloor(bd, left, K.length * K.width) &&
                                     !AnyTypeMakesALayer(bd, left, K.length * K.width, straight);
    const bool noWholeLayer = unmixed && !AnyTypeCoversFloor(bd, left, K.length * K.width);
    if (!RunHasFeature(*Options, ftrKettrival) && !RunHasFeature(*Options, ftrHZV) && !special && K.isPallet &&
        K.pallet.loadinlayers &&
        ((C.FinalContainer != 0 && !C.LayersStackable()) || (C.GoodsLeftFit() && noLayerLeavesAPlace) ||
         noWholeLayer)) {
        K.pallet.loadinlayers = false;
        S.layerLoading = false;
        if (Options->HasPalletMode(pmLayersFirst)) {
            // Nothing was built: the zone's frame is undone on the loads it was applied to.
            skipped = true;
            bd.ClearPackages();
            EndZoneFrame(turns, mirrored, ZoneStarts);
            return;
        }
        LastZone = z >= static_cast<int32_t>(K.zones.size()) - 1;
        S.growHeight = false;
        S.stateFlagA = true;
        S.height = C.drawheight;
        S.matching.Exclude(255);
        if (quarters) K.settings.maxnonimproveiters = K.maxNonImproveItersCopy;
        C.RecreateSpots(true);
        const double footprint = K.length * K.width;
        // A container without footprint has no layer share.
        Logf(false, "Layers off for stack restrictions : %d %.2f%%", IterationsInContainer,
             SafeDiv(100 * B.CurLayer.FreeTopArea, footprint, 0));
    }

    // 17. the iterations
    int64_t lastQuarter = -1;
    while (true) {
        Iteration += 1;
        C.ZoneRound += 1;
        IterationsInContainer += 1;
        IterationsRun += 1;
        C.IterNo += 1;
        Iterate();

        if (special && S.layerLoading && K.settings.maxnonimproveiters / 10 < Iteration - s) ShortenLayerZone(s);
        RaiseDrawWeight();
        if (!S.layerLoading && Options->containerselectionrule != 4 && TryShrinkLoadSpace(ClampMs(NowMs() - zoneStart))) {
            S.compacting = true;
            C.targetssaved = true;
        }
        if (!K.robotLoaded && S.compacting) K.loadBottomToTop = true;
        C.IsLastType = B.numboxes == bd.totalUnits ? 1 : 0;

        const int64_t now = NowMs();
        ElapsedMs = ClampMs(now - StartTick);
        const int32_t N = K.settings.maxnonimproveiters;
        const auto zones = LastZone ? z + 1 : std::max(1, static_cast<int32_t>(K.zones.size()));
        const auto progressUpdate = [&] {
            const int64_t expected =
                static_cast<int64_t>(ZoneIterTotal) + LastImprovedIter + static_cast<int64_t>(zones - z) * N;
            Progress->Update(ZoneIterTotal + Iteration, ClampMs(expected), ClampMs(RoundUp64(ElapsedMs / 1000.0)),
                             ClampMs(RoundUp64(T / 1000.0)), B.numboxes, B.VolumePercentage(), ProgressWeightPercent(K, B.blocks));
        };
        const int64_t quarter = ElapsedMs / 250;
        if (quarter != lastQuarter || Iteration % 5 == 0) {
            lastQuarter = quarter;
            progressUpdate();
        }

        if (C.DiffBoxTargetActive()) {
            DiffBoxSteps += 1;
            const TXMLSettings& st = K.settings;
            if (C.DiffBoxTarget < std::max(10, 2 * st.targetnumdiffboxes) &&
                (DiffBoxSteps >= 10 || ElapsedMs >= T / 2) && C.DiffBoxTarget <= static_cast<int32_t>(bd.boxes.size()) &&
                TolGreater(st.minutildiffboxtarget, 0.01) && TolGreater(st.minutildiffboxtarget, B.VolumePercentage())) {
                StartTick = NowMs();
                Iteration = 0;
                DiffBoxSteps = 0;
                C.DiffBoxTarget += 1;
                Logf(false, "============== MAXDIFFBOXES 1 UP - %d =============", C.DiffBoxTarget);
            }
        }
        if (IterationsInContainer == BuildOpts.DebugIter && LCIndex == BuildOpts.DebugLC) Progress->quitting = true;
        // A full best whose goods left the later pallets cannot carry searches on for one that
        // leaves them a carrier.
        const bool full = B.FullEnough() && LaterShortfall(B) == 0;
        if (full) StopOtherThreads();

        tZoneStopFigures f;
        f.stopRequested = ZoneStopRequested("iter");
        f.fullEnough = full;
        f.inZoneMs = NowMs() - zoneStart;
        f.sliceMs = ZoneTimeSlice;
        f.elapsedMs = ElapsedMs;
        f.limitMs = T;
        f.iteration = Iteration;
        f.lastImprovedIter = LastImprovedIter;
        f.maxNonImproveIters = K.settings.maxnonimproveiters;
        if (ZoneStopRule(f) != 0) break;
    }

    // 18. the zone's end
    if (quarters) B.SwapStackedBlocks();
    bd.ClearPackages();
    // A zone that took no candidate hands its own start points on: they are still the loads as
    // good as the best. Left without, the next zone started from whatever the last try of this one
    // was drawn from and built, which need not be the best (layers that reach above the best's,
    // where nothing more fits), and the best's own arrangement was never built on again.
    if (Pool.IsEmpty())
        while (!ZoneStarts.IsEmpty()) Pool.Add(ZoneStarts.DeleteButKeep(0));
    EndZoneFrame(turns, mirrored, Pool);

    // 19. the pool carried into the next zone
    if (BuildOpts.DebugIter >= 0 && IterationsInContainer >= BuildOpts.DebugIter && LCIndex == BuildOpts.DebugLC) {
        skipped = true;
        return;
    }
    PrevBestBoxes = B.numboxes;
    StartLoad = nullptr;
    ZoneStarts.Clear();
    for (int32_t i = 0; i < Pool.Count(); ++i) {
        std::unique_ptr<tZoneLoad> start = NewZoneLoad();
        start->container = Pool[i]->container;
        Pool[i]->CopyTo(*start, true);
        ZoneStarts.Add(std::move(start));
    }
    Pool.Clear();
    const int32_t N = K.settings.maxnonimproveiters;
    const auto zones = LastZone ? z + 1 : std::max(1, static_cast<int32_t>(K.zones.size()));
    const int64_t expected = static_cast<int64_t>(ZoneIterTotal) + LastImprovedIter + static_cast<int64_t>(zones - z) * N;
    ElapsedMs = ClampMs(NowMs() - StartTick);
    Progress->Update(ZoneIterTotal + Iteration, ClampMs(expected), ClampMs(RoundUp64(ElapsedMs / 1000.0)),
                     ClampMs(RoundUp64(T / 1000.0)), B.numboxes, B.VolumePercentage(), ProgressWeightPercent(K, B.blocks));
}

void tSol::ShortenLayerZone(int32_t& s) {
    TContainerInfo& K = *Container;
    tZoneLoad& C = *Candidate;
    tZoneLoad& B = *Best;
    tSpaceData& S = C.LoadSpace;
    const int32_t N = K.settings.maxnonimproveiters;
    const double share = std::max(1.0, K.pallet.minutilforlayers) / 100;
    const auto areaShort = [&](double reference) { return TolGreater(share * reference, B.CurLayer.FreeTopArea); };
    const auto drawnFollow = [&] {
        C.drawlength = S.length;
        C.drawwidth = S.width;
        C.drawheight = S.height;
        C.drawlstart = S.back();
        C.drawwstart = S.left();
    };
    // The layer reference lives with the container search; a zone searched on its own makes it.
    if (LayerRef == nullptr) LayerRef = std::make_unique<T3DBaseSpace>();
    if (Options->HasPalletMode(pmExactQuartersOnly)) {
        if (!(N * 2 / 5 < Iteration - s)) return;
        if (ForceNext || areaShort(LayerRef->FootPrint())) {
            if (s == 0) Log("shortening ####");
            s = Iteration;
            S.length = 0.5 * K.length;
            S.SetBack(0.5 * K.length);
            drawnFollow();
            BData->ResetPlacedCounts();
            S.growLength = false;
            Logf(false, "shorten %d - %d | %.2f long", Iteration, IterationsInContainer, S.length);
        } else {
            s = N;
        }
        return;
    }
    if (ForceNext) {
        LayerRef->CopyFrom(B.LoadSpace);
        if (B.LoadSpace.growLength) LayerRef->length = std::min(B.UsedLength, 0.75 * B.LoadSpace.length);
        if (areaShort(K.LoadFloorArea()) && K.front() - BData->minLength >= B.LoadSpace.back() + B.UsedLength)
            LayerRef->length = B.UsedLength;
    }
    if (!(N * 2 / 5 < Iteration - s)) return;
    if (ForceNext || areaShort(LayerRef->FootPrint())) {
        if (s == 0) Log("shortening ####");
        if (s > 0) {
            const double L = K.length;
            double len;
            if (RunHasFeature(*Options, ftrPruvel))
                len = 0.75 * C.drawlength;
            else if (0.95 * L >= C.drawlength)
                len = std::min(L / 3, C.drawlength - L / 16);
            else
                len = C.drawlength - std::max(L / 4, std::max(BData->maxLength, BData->maxWidth));
            // A drawn length shorter than the cut leaves no space rather than a negative one.
            len = std::max(0.0, len);
            S.length = len;
            S.SetBack(L - len);
            drawnFollow();
            BData->ResetPlacedCounts();
            S.growLength = true;
            Logf(false, "shorten %d - %d | %.2f long", Iteration, IterationsInContainer, S.length);
        }
        s = Iteration;
    } else {
        s = N;
    }
}

}  // namespace trv::mpe
