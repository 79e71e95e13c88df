// Container level of the pallet engine's per-container search: the thread variant, the height
// passes with their robot steps around the zone loop, the fill shared with the other threads, and
// the hand-over of the best load to the finished load.
#include <algorithm>
#include <cstddef>

#include "engine/pallet_layers.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "mpe/block_adapter.hpp"
#include "mpe/final_load.hpp"
#include "mpe/overlap_check.hpp"
#include "mpe/sol.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/load_targets.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {

namespace {

// Stands for "no height known". It exceeds the heights compared with it here, so a less-than test
// against it leaves the current height alone, and the first real load top lowers LowestTop.
constexpr double kNoHeight = 9999999.0;

bool Feature(const TXMLOptInfo& o, TFeature f) noexcept { return RunHasFeature(o, f); }

}  // namespace

// Leaves the height alone for the first half of the steps, then scales it by (steps - k) / 10.
// With 8 steps, k = 0 to 4 return the full height, k = 5 returns 0.3 of it and k = 8 returns 0,
// which RobotLoop replaces with a usable height.
double tSol::RobotStepHeight(double height, int32_t k, int32_t steps) noexcept {
    if (k < steps / 2 + 1) return height;
    return static_cast<double>(steps - k) / 10 * height;
}

// Estimates how high the remaining volume would stack at 80 % filling, but gives at least two of
// the largest configurations and at most the container height. For volume 4 of 10 and height 2000
// the estimate is 0.4 / 0.8 * 2000 = 1000; a largest configuration of 300 leaves it at 1000, while
// one of 1200 asks for 2400 and is capped to 2000.
double tSol::StartHeightBottom(double remainingVolume, double usableVolume, double height,
                               double largestConfigHeight) noexcept {
    // Without a usable volume the remaining volume gives no height: the bound comes from the
    // largest configuration height alone.
    const double x = usableVolume > 0 ? remainingVolume / usableVolume / 0.8 * height : 0;
    return std::min(std::max(std::min(x, height), 2 * largestConfigHeight), height);
}

bool tSol::RobotStepsEnd(bool done, bool allIn, double bestVolume, double sharedVolume, bool stop, int32_t k,
                         int32_t steps) noexcept {
    // A thread that is behind the shared fill gives up its remaining steps, unless its own round
    // is done or the shared fill already has all boxes in.
    if (!done && !allIn && TolLess(bestVolume, sharedVolume)) return true;
    return stop || done || k > steps;
}

// Gives each thread variant its own settings, so that the threads search differently. The support
// and flex zone values are derived from the stored input values, not from the current settings, so
// a repeated call does not compound them; the halving of maxnonimproveiters does work on the
// current setting.
void tSol::PrepareThreadVariant() {
    if (Container == nullptr) return;
    TContainerInfo& K = *Container;
    TXMLOptInfo& O = *Options;
    const int v = O.ThreadVariant();
    if (Feature(O, ftrMarnovi)) {
        BuildOpts.SecondGroupSwitch = O.secondgroupallowed;
        BuildOpts.SecondSpotSwitch = v != 0;
        // The factor relaxes the support slightly: a minSupportFactor of 0.8 gives 0.75.
        if (v != 0) K.settings.minsupportrequired = 0.9375 * K.minSupportFactor;
        // The early return keeps the quarter, layer and zone variants below from changing a
        // Marnovi run.
        return;
    }
    if (Feature(O, ftrQuarters)) {
        BuildOpts.SecondGroupSwitch = false;
        BuildOpts.SecondSpotSwitch = false;
        // Variants 1 and 3 widen the flex zones, 2 and 3 lower the support, so variant 3 combines
        // both. Variant 0 keeps the input values and leaves the second spot off at this point.
        if (v == 1 || v == 3) K.flexZoneVariation = 1.2 * K.inputFlexZoneVariation;
        if (v == 2 || v == 3) K.settings.minsupportrequired = 0.9375 * K.minSupportFactor;
        if (v >= 1 && v <= 3) BuildOpts.SecondSpotSwitch = true;
    }
    if (Feature(O, ftrYesNoLayers)) {
        if (v == 0) {
            // The integer halving would turn 1 into 0, hence the lower limit of 1.
            if (Feature(O, ftrPruvel)) K.settings.maxnonimproveiters = std::max(1, K.settings.maxnonimproveiters / 2);
            PalletLayersOff(K);
        } else {
            O.palletmodes.Include(pmLayersFirst);
            O.palletmodes.Include(pmSpecialLayers);
        }
    }
    if (Feature(O, ftrHZV) && v == 3) PalletLayersAndFirstLayerZoneOff(K);
}

// Compares the original dimensions, which do not depend on how the container happens to be turned
// at the moment of the call.
bool tSol::ShouldTurnContainer() const {
    if (Container == nullptr) return false;
    return Options->HasPalletMode(pmSpecialLayers) && Options->ThreadVariant() != 1 &&
           Container->origLength < Container->origWidth;
}

// Sets the limit on Candidate, so it has an effect only once that load exists; before that it
// returns silently. While more volume remains than cappedVolume the limit is a share of the saved
// height, otherwise it lies one unit above it.
void tSol::SetFlatTopLimit() {
    if (Candidate == nullptr || Container == nullptr) return;
    const TContainerInfo& K = *Container;
    Candidate->HeightLimit = TotalRemainingVolume(*BData) > K.cappedVolume
                                 ? K.pallet.maxLayerHeightCoordFactor * K.savedHeight
                                 : K.savedHeight + 1;
}

// Sets the outputs before asking the callback, so without a callback the caller sees an empty fill
// with no height. That fill can neither lower a pass height nor end a search by being ahead.
void tSol::GetFill(double& volume, double& height, bool& allIn) const {
    volume = 0;
    height = kNoHeight;
    allIn = false;
    if (OnGetFillVolume) OnGetFillVolume(volume, height, allIn);
}

void tSol::FreeWorkingLoads() noexcept {
    LayerRef.reset();
    // Candidate was given only a plain pointer to the overlap check, so it is detached before the
    // check is released.
    if (Candidate != nullptr) Candidate->SetOverlapCheck(nullptr);
    overlapCheck_.reset();
    Candidate.reset();
    Best.reset();
    HeightBest.reset();
    ZoneStart.reset();
    SavedCandidate.reset();
    MergeScratch.reset();
    layerCheck_.reset();
    StartLoad = nullptr;
    ZoneStarts.Clear();
    spareLoads_.clear();
}

void tSol::BuildContainer() {
    // Nothing to search without a container.
    if (Container == nullptr) return;
    // The guard frees the working loads on a normal return and on an exception alike. The
    // hand-over at the end must therefore copy HeightBest, since that load is gone once this
    // method returns.
    struct tFreeOnExit {
        tSol& s;
        ~tFreeOnExit() { s.FreeWorkingLoads(); }
    } freeOnExit{*this};

    TContainerInfo& K = *Container;
    TXMLOptInfo& O = *Options;
    RobotSteps = Feature(O, ftrHZV) ? kRobotStepsHZV : kRobotSteps;

    // Set-up.
    PrepareThreadVariant();
    BData->UseContainerStackRules(K.settings.stacksamecodeonly, K.settings.stacksamesequenceonly);
    // Has to follow PrepareThreadVariant, which may just have switched the second spot off for
    // thread variant 0.
    if (Feature(O, ftrMarnovi) || Feature(O, ftrPruvel)) BuildOpts.SecondSpotSwitch = true;
    if (OnSetFillVolume) OnSetFillVolume(0, 0, false);
    RemainingVolume = TotalRemainingVolume(*BData);
    RemainingWeight = TotalRemainingWeight(*BData);
    ComputeMaxPerContainer(*BData, *CData);
    StartTick = NowMs();
    Progress->robotokfound = false;
    EachSeqMustBeFinished = O.eachseqmustbefinished;

    // The working loads.
    Candidate = NewZoneLoad();
    // The check is built on Candidate and Candidate points back to it, so the two are created and
    // released together.
    overlapCheck_ = std::make_shared<tOverlapCheck>(*Candidate);
    Candidate->SetOverlapCheck(overlapCheck_.get());
    if (Feature(O, ftrMarnovi)) Candidate->buildOptions.SecondSpotSwitch = true;
    Best = NewZoneLoad();
    HeightBest = NewZoneLoad();
    ZoneStarts.Clear();
    StartLoad = nullptr;
    ZoneStart.reset();
    MergeScratch = NewZoneLoad();
    SavedCandidate = NewZoneLoad();
    SavedCandidate->ResetLoad();
    SetFlatTopLimit();
    Progress->NextLCReset(0);
    LayerRef = std::make_unique<T3DBaseSpace>();

    // Bounds of the height search.
    LowestTop = kNoHeight;
    // Taken before the passes start changing K.height. HeightTop and HeightBottom then enclose the
    // height still worth trying, and PassEnds narrows them.
    HeightTop = K.height;
    BData->ComputeDimensionStats({}, nullptr, true);
    HeightBottom = StartHeightBottom(RemainingVolume, K.usableVolume, K.height, BData->maxHeight);
    BottomRaised = false;
    HeightOverrun = false;

    if (ReplaceTest) {
        // The replacement searches the other type with the loaded container's contents.
        BData->loadTargetsLimited = false;
        // The counts start from zero so that they hold just the contents of the loaded container.
        // Blocks without a box, or with an index outside the array, are left out.
        std::fill(Candidate->TargetCount.begin(), Candidate->TargetCount.end(), 0);
        if (LoadedContainer != nullptr) {
            for (const auto& b : LoadedContainer->blocks) {
                if (b->box == nullptr || b->box->index < 0) continue;
                const auto ix = static_cast<std::size_t>(b->box->index);
                // Targets count boxes, as the placements take them off.
                if (ix < Candidate->TargetCount.size()) Candidate->TargetCount[ix] += b->NumBoxes();
            }
        }
        // Makes PreparePassTargets leave these counts in place. RobotLoop clears the flag after
        // its first round, so it covers only the first preparation.
        KeepTargets = true;
    }

    HeightPasses();

    // Finish.
    HeightBest->SplitMergedBoxes();
    if (Feature(O, ftrMarnovi) && !HeightBest->blocks.IsEmpty()) {
        // The towers are built on the pallet's own footprint.
        const double lengthOverhang = K.pallet.maxlengthoverhang;
        const double widthOverhang = K.pallet.maxwidthoverhang;
        K.pallet.maxlengthoverhang = 0;
        K.pallet.maxwidthoverhang = 0;
        try {
            BuildMarnoviTowers(*HeightBest);
        } catch (...) {
            // The overhangs belong to the shared container settings, so they are put back before
            // the exception travels on.
            K.pallet.maxlengthoverhang = lengthOverhang;
            K.pallet.maxwidthoverhang = widthOverhang;
            throw;
        }
        K.pallet.maxlengthoverhang = lengthOverhang;
        K.pallet.maxwidthoverhang = widthOverhang;
    }
    if (LoadedContainer != nullptr) LoadedContainer->CopyFromZoneLoad(*HeightBest);
}

// Searches the container at one trial height per pass, normally halfway between HeightBottom and
// HeightTop, until PassEnds reports that another pass is not worthwhile.
void tSol::HeightPasses() {
    TContainerInfo& K = *Container;
    const TXMLOptInfo& O = *Options;
    const int32_t N = K.settings.maxnonimproveiters;
    int32_t passesLeft = 3;
    for (int32_t i = 1;; ++i) {
        // Integer division: a setting below 4 gives 0 here.
        K.maxNonImproveItersCopy = N / 4;
        // Only the first pass may keep the full height. It does so when boxes must not be split,
        // when the quarters feature is off, or when a Marnovi run has its lower bound above 90 %
        // of the height.
        const bool keepHeight =
            i == 1 && ((Feature(O, ftrMarnovi) && 0.9 * K.height < HeightBottom) ||
                       (K.settings.neversplitboxes || !Feature(O, ftrQuarters)));
        if (!keepHeight) {
            if (i == 1 && Feature(O, ftrPruvel) && 0.99 * K.height < HeightTop)
                K.height = 0.3 * HeightTop + 0.7 * HeightBottom;
            else
                K.height = 0.5 * HeightTop + 0.5 * HeightBottom;
        }
        double volume = 0;
        double height = 0;
        bool allIn = false;
        GetFill(volume, height, allIn);
        // Another thread may already have reported a lower load. Going just under its height makes
        // this pass look for something lower still.
        if (TolLess(height, K.height)) K.height = height - 0.001;
        Logf(true, "#### th %d #### %d cntnr height == %.2f == %.2f %.2f ==", static_cast<int32_t>(O.threadindex), i,
             K.height, HeightBottom, HeightTop);
        HeightOverrun = false;
        K.RotateBack();

        const bool turned = ShouldTurnContainer();
        if (turned) {
            // Three quarter turns here and the fourth in PassEnds bring the container and the box
            // data back to their starting direction. Changing one count without the other leaves
            // them turned.
            for (int32_t t = 0; t < 3; ++t) {
                Candidate->SwapLengthWidth(false);
                BData->Rotate90(K);
                K.Rotate90();
            }
        }
        PreparePassTargets();

        BandAboveLayers = false;
        // RobotLoop lowers K.height as it goes, so the height is kept for the second search.
        const double passHeight = K.height;
        RobotLoop();
        if (PassEnds(i, passesLeft, turned)) {
            // Where a band opens on the best's layers, the pieces at its bottom are its floor; yet
            // a band that builds there keeps the rest zone from loading freely over the pool's
            // starts, which often loads more. Both ways are searched, the second kept where it
            // holds more. Only the plain pass, which ends after one round, is searched twice.
            const bool plain = !Feature(O, ftrQuarters) && !O.HasPalletMode(pmSpecialLayers) &&
                               !Feature(O, ftrPruvel) && !Feature(O, ftrMarnovi);
            // In a plain pass PassEnds has just copied Best to HeightBest, so HeightBest holds the
            // first search's result for the comparison in LayerBandPass. The second search is
            // skipped if all boxes are in already, or if the time is used up.
            if (plain && BandAboveLayers && !ReplaceTest && K.savedLayers && !HeightBest->AllBoxesIn &&
                HeightBest->numboxes > 0 && NowMs() - StartTick < TimeLimit() && !StopRequested("VI") &&
                BuildOpts.DebugIter < 0)
                LayerBandPass(passHeight);
            return;
        }
    }
}

// Computes fresh targets unless the replacement has set its own. Similar boxes are merged before
// the copy, so Candidate and Best start from the same merged counts.
void tSol::PreparePassTargets() {
    if (!KeepTargets) {
        SetLoadTargets(*BData, Candidate->TargetCount, *Container, BData->loadTargetsLimited, ContainerIx);
        Candidate->MergeSimilarBoxTargets();
        Best->TargetCount = Candidate->TargetCount;
    } else {
        BData->loadTargetsLimited = false;
    }
    Candidate->UpdateRollsPending();
    BData->ResetRemovedCounts();
}

// Repeats the search at the height of the first one, with bands allowed to stand on the layers
// below. The flag is set for this one RobotLoop only.
void tSol::LayerBandPass(double height) {
    TContainerInfo& K = *Container;
    K.height = height;
    K.RotateBack();
    PreparePassTargets();
    Candidate->buildOptions.BandOnLayersBelow = true;
    RobotLoop();
    Candidate->buildOptions.BandOnLayersBelow = false;
    tZoneLoad& B = *Best;
    tZoneLoad& HB = *HeightBest;
    // The second load must hold at least as many boxes and also more volume; on equal volume the
    // first one stays.
    if (B.numboxes >= HB.numboxes && TolGreater(B.volume, HB.volume)) {
        B.CopyTo(HB, true);
        if (OnSetFillVolume) OnSetFillVolume(B.volume, B.usedheight, B.AllBoxesIn != 0);
    }
}

// Runs the zone search repeatedly for one pass, first at the pass height and then at falling
// heights, until a round is done, a stop is requested, the steps run out or another thread is
// ahead.
void tSol::RobotLoop() {
    TContainerInfo& K = *Container;
    const TXMLOptInfo& O = *Options;
    const auto thread = static_cast<int32_t>(ThreadIndex);
    int32_t k = 0;
    while (true) {
        ZoneStarts.Clear();
        StartLoad = nullptr;
        Candidate->ResetLoad();
        Best->frontlayertop = Best->backlayertop = Best->frontlayerbase = Best->backlayerbase = 0;
        if (k >= RobotSteps / 2 + 1) {
            Logf(false, "robot fac == %d ==== %.2f", k, static_cast<double>(RobotSteps - k) / 10);
            // The factor applies to the current K.height, not to the height the pass began with,
            // so reductions from successive rounds can multiply.
            K.height = RobotStepHeight(K.height, k, RobotSteps);
        }
        if (TolLessEqual(K.height, BData->maxHeight)) {
            // A height that does not exceed the tallest box is raised to that box's height, within
            // the saved height. Setting k past the last step makes this the final round, even if
            // it is the first.
            K.height = std::min(K.savedHeight, BData->maxHeight);
            k = RobotSteps + 1;
        }
        const bool r = BuildZones();
        KeepTargets = false;

        double volume = 0;
        double height = 0;
        bool allIn = false;
        GetFill(volume, height, allIn);
        if (allIn) {
            Logf(false, "######111######### == thread %d get fill robot %.2f (%.2f) ### ALLIN", thread, volume,
                 Best->volume);
            // Once a thread has all boxes in, the no-split and one-container rules are dropped for
            // the rest of this search. That also skips the removal of split boxes below.
            K.settings.neversplitboxes = false;
            K.settings.keepitemsinonecontainer = false;
        } else {
            Logf(false, "######222######### == thread %d get fill robot %.2f (%.2f) ###", thread, volume, Best->volume);
        }

        k += 1;
        // k is already incremented, so a success found by another thread counts from the second
        // round on; the first round relies on its own result.
        bool done = r || (k > 1 && Progress->robotokfound.load());
        if (done && K.settings.neversplitboxes) {
            const int32_t before = Best->numboxes;
            const bool dropped = Best->DropSplitBoxTargets();
            // Dropping targets means the load still held split boxes, so the round does not count
            // as done and another follows with the reduced targets. When each sequence must be
            // finished, the loop ends regardless.
            done = !dropped;
            if (dropped) {
                if (BData->finishEachSequence && O.numstagingpositions == 0 && O.maxseqlookahead == 0) {
                    done = true;
                    Logf(false, "######DONE######## == Split boxes removed: %d - robot loop %d",
                         before - Best->numboxes, k);
                } else {
                    Logf(false, "######333######### == Split boxes removed: %d - robot loop %d",
                         before - Best->numboxes, k);
                }
            }
            if (BData->finishEachSequence) done = true;
            if (!done) Candidate->TargetCount = Best->TargetCount;
        }
        if (RobotStepsEnd(done, allIn, Best->volume, volume, ZoneStopRequested("robot"), k, RobotSteps)) return;
    }
}

// Evaluates the pass's Best, keeps it in HeightBest where it is better, and narrows the height
// bounds. Returns true when no further pass should run; passesLeft counts down the passes without
// improvement.
bool tSol::PassEnds(int32_t pass, int32_t& passesLeft, bool turned) {
    TContainerInfo& K = *Container;
    const TXMLOptInfo& O = *Options;
    tZoneLoad& B = *Best;
    tZoneLoad& HB = *HeightBest;
    const auto thread = static_cast<int32_t>(ThreadIndex);
    const int32_t toLoad = TotalRemainingUnits(*BData);

    if (ReuseOpenGroup) B.curgroup = B.IncompleteGroup();
    if (BuildOpts.DebugIter >= 0 && BuildOpts.DebugIter <= IterationsInContainer && LCIndex == BuildOpts.DebugLC &&
        K.gripperLoaded)
        B.MirrorLoad(true);
    if (turned) {
        // The mirror runs in the frame the load lies in after its last quarter turn: mirrored
        // before the container turns, it would reach past the front of the narrow pallet.
        B.SwapLengthWidth(false);
        BData->Rotate90(K);
        K.Rotate90();
        B.MirrorLoad(false);
    }
    // An empty load ends the search before the shared fill or HeightBest is touched.
    if (TolEqual(B.volume, 0)) return true;

    if (B.AllBoxesIn && TolGreater(LowestTop, B.usedheight))
        Logf(false, "################## == thread %d == %d (+ %d) - # %d ### new top %.2f (%.2f) ### ", thread, toLoad,
             passesLeft, B.numboxes, B.usedheight, LowestTop);
    if (OnSetFillVolume) OnSetFillVolume(B.volume, B.usedheight, B.AllBoxesIn != 0);
    Logf(false, "################## == thread %d set fill %.2f ###", thread, B.volume);

    const bool quarters = Feature(O, ftrQuarters);
    const bool specialLayers = O.HasPalletMode(pmSpecialLayers);
    const bool debugStop = BuildOpts.DebugIter >= 1 && BuildOpts.DebugIter <= IterationsInContainer &&
                           LCIndex >= BuildOpts.DebugLC;
    if ((!quarters && !specialLayers) || debugStop) {
        // Without quarters or special layers there is just one pass, so its load is taken without
        // comparison.
        B.CopyTo(HB, true);
        return true;
    }
    const bool pruvel = Feature(O, ftrPruvel);
    if (pruvel) {
        // A Pruvel load is accepted at once above three quarters of the usable volume: with 2.0
        // usable it needs more than 1.5.
        if (TolGreater(B.volume, 0.75 * K.usableVolume)) {
            B.CopyTo(HB, true);
            return true;
        }
        if (!B.AllBoxesIn && HB.numboxes == 0) {
            // The first load counts as complete although boxes are left over, so from here on the
            // flag no longer says that all boxes are in.
            RestoreTargets = true;
            B.AllBoxesIn = 1;
        } else {
            B.AllBoxesIn = TolGreaterEqual(B.volume, HB.volume) ? 1 : 0;
        }
        if (B.AllBoxesIn && TolLess(B.usedheight, LowestTop)) LowestTop = B.usedheight;
    }

    // Keep the better of the pass's best and the best over the passes.
    if (HB.numboxes == 0 || (B.AllBoxesIn && !HB.AllBoxesIn) ||
        (B.usedheight < HB.usedheight && !TolLess(B.volume, HB.volume))) {
        // Taken if it is the first load, the first with all boxes in, or lower without losing
        // volume. Such progress restores the full three passes.
        B.CopyTo(HB, true);
        LowestTop = std::min(LowestTop, B.usedheight);
        passesLeft = 3;
    } else {
        passesLeft -= 1;
        // A complete load that is lower but holds less volume is not taken here, yet it shows that
        // lower heights work, so the count starts again.
        if (B.AllBoxesIn && TolLess(B.usedheight, HB.usedheight)) passesLeft = 3;
        const bool equalLower = TolEqual(B.volume, HB.volume) && TolLess(B.usedheight, HB.usedheight);
        if (B.volume > HB.volume || equalLower) {
            if (equalLower && !BuildOpts.DebugTrace)
                Logf(true, "== thread %d == %d (+ %d) - # %d fill %.2f top %.2f", thread, toLoad, passesLeft, B.numboxes,
                     B.VolumePercentage(), B.usedheight);
            // More volume at no lower height is still kept, but the pass remains counted as one
            // without improvement.
            B.CopyTo(HB, true);
        }
    }

    double volume = 0;
    double height = 0;
    bool allIn = false;
    GetFill(volume, height, allIn);
    if (allIn)
        Logf(false, "#######444######## == thread %d get fill %.2f lower ### ALLIN", thread, volume);
    else
        Logf(false, "#######555######## == thread %d get fill %.2f lower ###", thread, volume);
    // Ends the search when the shared fill is ahead of this thread's best. Pruvel also ends here,
    // so the bounds below are narrowed only for the other modes.
    if ((!allIn && TolGreater(volume, HB.volume)) || pruvel) return true;

    if (!B.AllBoxesIn) {
        // Boxes were left over, so the lower half is given up: bounds 1200 and 2000 become 1600
        // and 2000, and the next pass tries 1800.
        HeightBottom = (HeightBottom + HeightTop) / 2;
        if (!HeightOverrun) BottomRaised = true;
    } else {
        HeightTop = std::min(HeightTop, B.usedheight);
        // All boxes fit, so the top drops to the height used and the bottom follows closely. With
        // bottom 1200 and a load top of 1500 it becomes 1410, or 1470 once a failed pass has
        // raised the bottom.
        HeightBottom = std::max(HeightBottom, (BottomRaised ? 0.98 : 0.94) * HeightTop);
    }
    Logf(false, "== %d == rnd %d (+ %d) - # %d get fill %.2f top %.2f - bott %.2f", toLoad, pass, passesLeft,
         HB.numboxes, HB.VolumePercentage(), HB.usedheight, HeightBottom);

    if (StopRequested("VI") || HB.FullEnough() || passesLeft == 0) return true;
    // The bounds count as met when the bottom reaches 99 % of the top, but only after a failed
    // pass has raised it. With top 1500, a bottom of 1470 continues and 1490 ends the search.
    return BottomRaised && !(0.99 * HeightTop > HeightBottom);
}

}  // namespace trv::mpe
