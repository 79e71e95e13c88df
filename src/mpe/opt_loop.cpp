// One run of the loaded-container loop: iteration after iteration, the container types that can
// be used now, the chosen types built one by one by the per-container search, the best load kept,
// the rendezvous with the other threads, and the stored load finished for its container kind and
// booked.
#include <algorithm>
#include <cmath>
#include <exception>
#include <string>

#include "engine/container_shape.hpp"
#include "engine/opt_loop_steps.hpp"
#include "engine/run_limit.hpp"
#include "engine/run_loads.hpp"
#include "engine/unit_rest.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/opt_info.hpp"
#include "mpe/block_adapter.hpp"
#include "mpe/opt.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/package_creation.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {

namespace {

// Counts as greater only by more than 1e-5, so rounding noise reads as equal: 2.000005 does not
// exceed 2.0, while 2.00002 does.
bool Exceeds(double a, double b) { return a - b > 1e-5; }

}  // namespace

// The callers pass alsoBoxes as false where no remaining box may use type i anyway, and as true
// where boxes may still name it.
void TOpt::ExcludeType(int32_t i, bool alsoBoxes) {
    ExcludeContainerType(Containers(), Boxes(), loop.excluded, i, alsoBoxes);
}

// built_ owns the load and s.LoadedContainer merely points at it, so whoever resets built_ must
// null that pointer too. s.Container has to be set first, because the new load takes it as its
// container type.
void TOpt::NewLoadedContainer() {
    tSol& s = *sol;
    built_ = std::make_unique<TFinalLoad>(&Boxes(), false, s.Container, &Options(), &GapData(), &Containers());
    built_->ClearLoad();
    s.LoadedContainer = built_.get();
}

// A set hook replaces the whole search. Either way the result has to end up in the current loaded
// container, since ChooseAndBuild reads its numboxes next.
void TOpt::SearchContainer() {
    tSol& s = *sol;
    if (searchHook_) {
        searchHook_(*this, *s.LoadedContainer);
        return;
    }
    s.BuildContainer();
}

void TOpt::OptimizeOnce() {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    TCData& cd = Containers();
    tSol& s = *sol;
    const int32_t nk = static_cast<int32_t>(cd.containers.size());

    curLCs.Clear();
    // Saved before rule 8 is turned into 3 further down and restored after the loop, so a repeated
    // run starts from the same rule.
    opts.SaveSelectionRule();
    curRun.ClearLoaded();

    loop = tLoopState{};
    loop.cand = TBigSet(nk);
    loop.excluded.assign(static_cast<std::size_t>(nk), 0);
    s.LCIndex = 0;
    s.ContainersAvailable = cd.TotalAvailable();
    cd.extraTypes.Clear();

    bd.totalQuantity = 0;
    bd.currentBox = nullptr;
    for (auto& b : bd.boxes) {
        if (b->remaining < 1) continue;
        // currentBox survives only when exactly one box type has units left. Quantities 4, 0, 0
        // leave the first box set; with 4, 0, 3 the third box finds totalQuantity at 4 and clears
        // it again.
        bd.currentBox = bd.totalQuantity == 0 ? b.get() : nullptr;
        bd.totalQuantity += b->remaining;
        // Optional boxes count in totalQuantity but not here, so the loop ends once the mandatory
        // units are gone, even with optional ones left.
        if (!b->optional) loop.remainingMandatory += b->remaining;
    }
    if (opts.containerselectionrule == 8) opts.containerselectionrule = 3;
    s.Log(std::string(70, '='), true);

    // An iteration that neither kept a load (newLC) nor set a type aside for another try (retry)
    // ends the loop, because repeating it would change nothing. The fresh loop state needs one of
    // the two set, or the first iteration would not run.
    while (loop.iterations < tLoopState::kMaxIterations && s.ContainersAvailable > 0 && loop.remainingMandatory > 0 &&
           !(s.BuildOpts.DebugIter >= 0 && s.LCIndex > s.BuildOpts.DebugLC) && (loop.newLC || loop.retry)) {
        if (!OneIteration()) break;
    }

    opts.RestoreSelectionRule();
    loop.stored.reset();
    s.Log("=== OptimizeOnce ready ==", true);
    s.Log("=== ", true);
    // Nobody may be left waiting for this thread at a rendezvous of this run: empty offers until
    // a rendezvous at which no thread offered a loaded container.
    if (CheckThreads && !opts.HasThreadMode(thmBestSingleLC) && !opts.HasThreadMode(thmAllLCs)) {
        // A fresh empty arrival each time: the rendezvous hands every arrival the best load.
        for (bool more = true; more;) {
            TFinalLoad nothing(&bd, false, nullptr, &opts, &GapData(), &cd);
            nothing.ClearLoad();
            more = CheckThreads(opts.threadindex, nothing);
        }
    }
}

// Returns false to end the run at once; true leaves the decision to the while condition in
// OptimizeOnce. The order matters: unusable types go first, then the candidates are formed from
// what is left, then the load is built, exchanged with the other threads, finished and booked, and
// last the stock of the types is put right.
bool TOpt::OneIteration() {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    TCData& cd = Containers();
    tSol& s = *sol;
    const int32_t nk = static_cast<int32_t>(cd.containers.size());
    const int32_t t = static_cast<int32_t>(opts.threadindex);

    ++loop.iterations;
    loop.newLC = false;
    loop.retry = false;
    loop.noMoreChoice = false;
    // Cleared so that BookKeepingOfTypes cannot take a type chosen in an earlier iteration out of
    // use when this one chooses none.
    chosenIx_ = kNoContainer;

    // Only a quit of the whole run ends it here: a stop aimed at the current loaded container ends
    // that container's search, and the thread still meets the others with what it has.
    if (RunQuitRequested(Progress())) {
        s.Logf(true, "THREAD %d === LC %d === QUIT", t, s.LCIndex);
        return false;
    }
    s.Logf(true, "WHILE THREAD %d === LC %d ===", t, s.LCIndex);
    LogFmt("opt - LC %d ==", s.LCIndex);
    bd.UpdateDimensionStats();
    s.IterationsInContainer = 0;

    // Types without use.
    for (int32_t i = 0; i < nk; ++i) {
        TContainerInfo& c = cd.containers[static_cast<std::size_t>(i)];
        auto& ex = loop.excluded[static_cast<std::size_t>(i)];
        // Worked out afresh from the stock, which lifts the flags ChooseAndBuild set on types it
        // tried in the previous iteration. A type that is still in stock can thus be chosen for
        // the next container.
        ex = c.availableCount == 0 ? 1 : 0;
        if (ex) {
            cd.allTypes.Remove(i);
            continue;
        }
        const bool wanted = std::any_of(bd.boxes.begin(), bd.boxes.end(),
                                        [i](const auto& b) { return b->remaining >= 1 && BoxAllowedIn(*b, i); });
        if (!wanted) {
            // Taken off the sum so that the zero test after this loop sees only types some
            // remaining box can use.
            s.ContainersAvailable -= c.availableCount;
            ExcludeType(i, false);
        }
    }
    if (nk >= 2 && cd.hasUseOnlyIfRequired) DropUseOnlyIfRequired();
    if (s.ContainersAvailable == 0) return false;

    // The candidate types: the allowed types of the most restricted box type.
    cd.CheckContainerSequences(cd.allTypes);
    loop.remainingVolume = 0;
    loop.remainingWeight = 0;
    tCandidatePick pick(loop.cand);
    for (auto& bp : bd.boxes) {
        tBoxInfo& b = *bp;
        if (b.remaining == 0) continue;
        loop.remainingVolume += b.UnitVolume() * b.remaining;
        loop.remainingWeight += b.UnitWeight() * b.remaining;
        if (!opts.configsequenceisstrict && !RunHasFeature(opts, ftrQuarters) && nk == 1)
            RemoveUnfitConfigs(bd, b, cd.containers.front());
        if (!b.containerSet || b.containerSet->IsEmpty()) {
            DropUnplaceable(bd, b, s.ReuseOpenGroup, loop.remainingMandatory);
            continue;
        }
        // What this box can use now: its own types, without those set aside after an empty load,
        // within the types still allowed. With own types 0, 1, 2, type 1 set aside and type 2 out
        // of stock, S becomes {0}.
        TBigSet S = b.containerSet->Subtract(cd.extraTypes).Intersection(cd.allTypes);
        for (int32_t i = 0; i < nk; ++i)
            if (cd.containers[static_cast<std::size_t>(i)].availableCount == 0) S.Remove(i);
        pick.Offer(bd, b, std::move(S));
    }
    if (loop.remainingMandatory == 0) return false;

    // Rule 0 ignores the most restricted box and lets all allowed types compete.
    if (opts.containerselectionrule == 0) loop.cand = cd.allTypes;
    for (int32_t i = 0; i < nk; ++i) {
        TContainerInfo& c = cd.containers[static_cast<std::size_t>(i)];
        // Once the remaining goods fit the final-container cap, that cap applies. With a final cap
        // of 30, a remaining volume of 28 switches cappedVolume to 30, while 31 leaves it as it
        // is.
        if (c.cappedVolumeIfFinal >= loop.remainingVolume - 1e-5) c.cappedVolume = c.cappedVolumeIfFinal;
        if (loop.excluded[static_cast<std::size_t>(i)] || !c.minFillIsHard) continue;
        // What remains can no longer reach a hard minimum, so building this type would be in vain.
        // With a usable volume of 60 and a minimum fill of 0.5 it needs 30, and a remaining volume
        // of 25 excludes it. The retry flag keeps the loop going even if this iteration stores
        // nothing.
        if (loop.remainingVolume < c.minFillFraction * c.usableVolume || loop.remainingVolume < c.minVolumeToLoad ||
            c.minWeightToLoad - loop.remainingWeight > 1e-5) {
            loop.retry = true;
            ExcludeType(i, true);
        }
    }
    // Has to follow the hard-minimum test, which may just have excluded types that are still among
    // the candidates.
    RemoveExcludedTypes(loop.cand, loop.excluded);
    if (loop.cand.IsEmpty()) {
        // Even without a candidate this thread meets the others, who may be waiting for it; it
        // has no container type to offer, but the load the meeting hands it is booked as theirs.
        s.Container = nullptr;
        Rendezvous();
        // No load came from the others either, so there is nothing to book. Of the loop's two
        // flags only a retry set above can still be on, and it decides whether another iteration
        // follows.
        if (loop.stored == nullptr) return true;
    } else {
        ChooseAndBuild();
        Rendezvous();
    }
    const bool storedOne = loop.stored != nullptr;
    bool booked = false;
    if (storedOne) {
        // BookStored empties loop.stored when it books the load. A load still held afterwards had
        // a repeat count below 1; it is freed and the types are treated as if nothing was stored.
        FinishStored();
        booked = loop.stored == nullptr;  // handed to curLCs (or merged)
        loop.stored.reset();
    }
    BookKeepingOfTypes(booked, chosenIx_);

    // Rule 4 stops after the first booked load, or when no choice is left.
    if (opts.containerselectionrule == 4 && (s.LCIndex > 0 || loop.noMoreChoice)) return false;
    if (opts.HasThreadMode(thmBestSingleLC) || opts.onecontainerperseqno) return false;
    return true;
}

// Takes away, one at a time, the least wanted of the types marked use only if required, and stops
// at the first that some box still depends on, even if milder ones remain. ExcludeType has to flag
// the dropped type in loop.excluded, or the endless loop would pick it again and again.
void TOpt::DropUseOnlyIfRequired() {
    tBData& bd = Boxes();
    TCData& cd = Containers();
    tSol& s = *sol;
    const int32_t nk = static_cast<int32_t>(cd.containers.size());
    for (;;) {
        int32_t drop = -1;
        double key = 0;
        for (int32_t i = 0; i < nk; ++i) {
            const TContainerInfo& c = cd.containers[static_cast<std::size_t>(i)];
            if (loop.excluded[static_cast<std::size_t>(i)] || !c.useOnlyIfRequired) continue;
            if (cd.costsInUse) {
                // A type without volume (or nothing left) has no cost per volume to compare.
                const double v = std::min(c.usableVolume, TotalRemainingVolume(bd));
                // Volume beyond the remaining goods earns nothing. With 30 left to load, cost 300
                // for a volume of 60 gives 300 / 30 = 10, and cost 200 for a volume of 25 gives 8,
                // so the first type is dropped first.
                const double k = v > 0 ? c.cost / v : 0;
                if (drop < 0 || k > key) {
                    drop = i;
                    key = k;
                }
            } else {
                const double k = std::max(c.length, c.width);
                // Without costs the type with the longest horizontal side goes first; among sides
                // equal within 1e-5 it is the one with more usable volume.
                const bool larger = drop >= 0 && std::fabs(k - key) <= 1e-5 &&
                                    Exceeds(c.usableVolume, cd.containers[static_cast<std::size_t>(drop)].usableVolume);
                if (drop < 0 || Exceeds(k, key) || larger) {
                    drop = i;
                    key = k;
                }
            }
        }
        if (drop < 0) return;
        // Needed means that a box with units left has no other type once the types set aside are
        // taken out of its set.
        const bool needed = std::any_of(bd.boxes.begin(), bd.boxes.end(), [&](const auto& b) {
            return b->remaining >= 1 && b->containerSet && b->containerSet->Subtract(cd.extraTypes).ContainsOnly(drop);
        });
        if (needed) return;
        s.ContainersAvailable -= cd.containers[static_cast<std::size_t>(drop)].availableCount;
        ExcludeType(drop, true);
    }
}

// Tells ChooseAndBuild whether to stop trying candidates. Rules 2, 8 and 0 are content with a load
// that holds everything, rules 5 and 6 with one that reaches its minimums. Under the other rules
// the candidates are worked through and the best load wins, unless acceptFirst is set.
bool TOpt::ChoosingEnds() const {
    if (loop.acceptFirst) return true;
    if (!loop.stored) return false;
    const uint8_t rule = Options().containerselectionrule;
    if (RuleIn(rule, {2, 8, 0}) && loop.stored->allloaded) return true;
    return RuleIn(rule, {5, 6}) && loop.stored->MinimumsReached();
}

// Builds the candidates in turn and leaves the best load in loop.stored, or null if none held a
// box. built_ holds just the load in progress. Rendezvous has to follow, whatever the outcome
// here.
void TOpt::ChooseAndBuild() {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    TCData& cd = Containers();
    tSol& s = *sol;
    const int32_t nk = static_cast<int32_t>(cd.containers.size());

    loop.stored.reset();
    built_.reset();
    s.LoadedContainer = nullptr;
    loop.storedVolume = 0;
    Progress().UpdateLoaded(numUnitsLoaded);
    try {
        bool ends = false;
        while (!ends && ChooseContainer(loop.cand, s.ContainerIx, loop.noMoreChoice)) {
            const int32_t ix = s.ContainerIx;
            chosenIx_ = ix;
            // Flagged before the search; KeepBuiltLoad may change the flags when another type
            // takes over the load.
            loop.excluded[static_cast<std::size_t>(ix)] = 1;
            s.Container = &cd.containers[static_cast<std::size_t>(ix)];
            if (nk >= 2) {
                s.Logf(true, "=== LC %d == container selected = %d === #%d iters", s.LCIndex, ix, s.IterationsInContainer);
                LogFmt("opt - container sel.: %d", ix);
            }
            Progress().UpdateCntnr(numLCsLoaded, ix);
            s.NextContainerHook();
            NewLoadedContainer();
            // By meaning: the search takes the weight first.
            s.SetDrawWeight(loop.remainingWeight, loop.remainingVolume);

            const uint8_t rule = opts.containerselectionrule;
            const TContainerInfo& c = *s.Container;
            bool skip = false;
            if (rule == 4) {
                const double big = bd.largestBoxDim, small = bd.largestMinBoxDim;
                // Spares a search that cannot succeed under rule 4. In a container of 6.0 x 2.4 x
                // 2.4, a largest dimension of 6.5 exceeds all three sides, and a largest minimum
                // dimension of 2.5 exceeds the width; either one skips the type.
                skip = (Exceeds(big, c.length) && Exceeds(big, c.width) && Exceeds(big, c.height)) ||
                       Exceeds(small, c.length) || Exceeds(small, c.width) || Exceeds(small, c.height);
            }
            // Under rule 1 a type capped at 35 is not searched once a volume of 40 is stored, as
            // it could not hold as much.
            if (rule == 1 && loop.stored && c.cappedVolume < loop.storedVolume) skip = true;
            if (skip) {
                // Makes the skipped type look like an empty load, so it leaves the candidates by
                // the same branch as a failed search.
                built_->allloaded = false;
                built_->numboxes = 0;
            } else {
                s.ReplaceTest = false;
                SearchContainer();
            }

            if (built_->numboxes != 0) {
                KeepBuiltLoad();
            } else {
                loop.cand.Remove(ix);
                if (!opts.onecontainerperseqno && !built_->multibatch) {
                    loop.retry = true;
                    // Sets the type aside while keeping its availability, from which
                    // BookKeepingOfTypes restores the count once a load is booked. The smaller set
                    // of usable types is the reason for the retry.
                    s.Container->availableCount = 0;
                    cd.extraTypes.Add(ix);
                }
            }
            // Can be freed even if it was the best, because KeepBuiltLoad stored a clone. The
            // borrowed pointer has to go with it.
            built_.reset();
            s.LoadedContainer = nullptr;
            ends = ChoosingEnds();
            if (!ends) s.Logf(true, "=== LC %d == th %d == cntnr done ================", s.LCIndex, static_cast<int>(opts.threadindex));
            s.ResetActiveBoxes();
        }
    } catch (const std::exception& e) {
        // The failure stays within this iteration: the best load so far is dropped too, and the
        // thread still reaches the rendezvous, with an empty offer, so the others are not left
        // waiting.
        Log(std::string("Exception found in AlgMain: ") + e.what());
        loop.stored.reset();
        built_.reset();
        s.LoadedContainer = nullptr;
    }
}

// First lets another type take over the load just built, then compares it with the best so far. A
// load that is not better leaves loop.stored and newLC untouched.
void TOpt::KeepBuiltLoad() {
    TXMLOptInfo& opts = Options();
    TCData& cd = Containers();
    tSol& s = *sol;
    const uint8_t rule = opts.containerselectionrule;
    if (cd.containers.size() >= 2 && RuleIn(rule, {2, 3, 5, 6, 8})) {
        int32_t newIx = s.ContainerIx;
        if (TryReplaceContainer(s.ContainerIx, newIx)) {
            // TestReplace may have rebuilt the load: read it again.
            TFinalLoad& R = *s.LoadedContainer;
            // Has to come before s.ContainerIx changes, since it frees the type the load was built
            // for, not its replacement.
            if (loop.acceptFirst) loop.excluded[static_cast<std::size_t>(s.ContainerIx)] = 0;
            s.ContainerIx = newIx;
            chosenIx_ = newIx;
            s.Container = &cd.containers[static_cast<std::size_t>(newIx)];
            R.container = s.Container;
            auto& ex = loop.excluded[static_cast<std::size_t>(newIx)];
            // With acceptFirst the new type is shut out only if the load took everything.
            // Otherwise a flag it already has stays, and a complete load sets one.
            ex = loop.acceptFirst ? (R.allloaded ? 1 : 0) : ((ex != 0 || R.allloaded) ? 1 : 0);
            s.Logf(true, "=== LC %d == container replaced by %d", s.LCIndex, newIx);
            LogFmt("opt - container replaced: %d", newIx);
        }
    }
    TFinalLoad& cur = *s.LoadedContainer;
    if (loop.stored && !s.IsBetterLoadedContainer(cur, *loop.stored)) return;
    loop.newLC = true;
    loop.stored = cur.Clone();
    s.BestVolumeFraction = loop.stored->VolumeFraction();
    loop.storedVolume = loop.stored->volume;
    // Choosing still ends here, since ChoosingEnds accepts a complete load under rule 2.
    if (rule == 2 && loop.stored->allloaded) loop.acceptFirst = false;
}

// Exchanges loop.stored with the other threads and leaves in it the load to book, or null. The two
// thread modes that work without a meeting return at once. A thread without a load offers an empty
// one and may receive another's in its place.
void TOpt::Rendezvous() {
    TXMLOptInfo& opts = Options();
    tSol& s = *sol;
    if (opts.HasThreadMode(thmBestSingleLC) || opts.HasThreadMode(thmAllLCs)) return;
    const bool own = loop.stored != nullptr;
    if (!own) {
        loop.stored = std::make_unique<TFinalLoad>(&Boxes(), false, s.Container, &opts, &GapData(), &Containers());
        loop.stored->ClearLoad();
    }
    if (CheckThreads) CheckThreads(opts.threadindex, *loop.stored);
    if (own) {
        // Only a copy that failed leaves an own load empty: nothing to book then.
        if (loop.stored->blocks.IsEmpty()) loop.stored.reset();
        return;
    }
    // FinishStored dereferences the load's container, so a load without one must not go on.
    if (loop.stored->blocks.IsEmpty() || loop.stored->container == nullptr) {
        loop.stored.reset();
        return;
    }
    // Counts as a new load although this thread built nothing, which keeps its loop going along
    // with the others.
    loop.newLC = true;
    ReopenRetriedType(Containers(), loop.cand, s.ContainerIx, loop.retry);
}

// Turns the chosen load into its final form, in an order that matters: it is spaced and
// positioned, finished for its container kind, mirrored into the job's frame, sequenced, counted
// for repeats and booked. After BookStored returns, L may be gone.
void TOpt::FinishStored() {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    tSol& s = *sol;
    TFinalLoad& L = *loop.stored;
    TContainerInfo& C = *L.container;
    // The load may come from another container searched since, or from another thread.
    bd.UseContainerStackRules(C.settings.stacksamecodeonly, C.settings.stacksamesequenceonly);

    if (SetFlagInOtherThreads && RunHasFeature(opts, ftrDRoK)) SetFlagInOtherThreads(opts.threadindex, -1);
    ApplyUnitSpacing(bd, C);
    L.RaiseBlocks(GapData().extraHeight);
    const bool debugStop = s.LCIndex == s.BuildOpts.DebugLC && s.BuildOpts.DebugIter >= 0;
    const bool chimney = RunHasFeature(opts, ftrChimney);
    if (!debugStop && !chimney) L.AdjustCentreOfGravity();
    L.SplitBlocks(false, false, false);
    L.UpdateBoxCounts();
    // A unit short of its rest (a step of the build that no guard held) makes the plan wrong: it is
    // taken off, to be planned again in a later container or listed unloaded.
    if (!debugStop && C.isPallet) L.TakeOffUnitsShortOfRest();
    if (!debugStop) FinishByContainerKind(L, C, debugStop);
    // Built and positioned in the container's own frame (where its profiles, lost spaces and axles
    // lie after the normalisation's mirror); the answer is in the job's.
    if (C.mirroredInWidth) L.MirrorLoad(true);
    if (C.mirroredInLength) L.MirrorLoad(false);
    if (C.mirroredInWidth || C.mirroredInLength) L.ComputeCentreOfGravity();

    if (C.settings.singleunitblocks) L.SplitBlocks(false, false, false);
    if (!C.robotLoaded && !C.gripperLoaded) {
        if (!C.pallet.loadinlayers && !C.loadBottomToTop)
            L.SortLoadingSequence(0, true);
        else
            L.SortLoadingSequence(4, true);
    }
    // Determined on the finished load, because BookStored multiplies all its figures by this
    // number.
    L.frequency = L.RepeatCount();
    if (L.frequency > 1) {
        s.Logf(true, "=== LC %d == %d times", s.LCIndex, L.frequency);
        LogFmt("opt - LC %d == %d times", s.LCIndex, L.frequency);
    }
    BookStored(L, C);
}

void TOpt::FinishByContainerKind(TFinalLoad& L, TContainerInfo& C, bool /*debugStop*/) {
    TXMLOptInfo& opts = Options();
    const bool layers = C.pallet.loadinlayers;
    const bool gripper = C.gripperLoaded;
    const bool singleUnit = C.settings.singleunitblocks;
    if (!layers && gripper) {
        // The pallet grows back by exactly what was taken, an underhang too.
        const tOverhangMargins taken = L.RemoveOverhangMargin();
        bool ok = false;
        PlanGripperPicks(L, *L.gripper, ok);
        L.GiveBackOverhangMargin(taken);
        // Without a plan for the picks the gripper cannot build the load, so it is emptied; the
        // later steps of FinishStored still run on it.
        if (!ok) L.ClearLoad();
    } else if (layers) {
        tOverhangMargins taken;
        if (gripper) taken = L.RemoveOverhangMargin();
        // Robot and gripper loads are left out of this merging and layer numbering.
        if (!C.robotLoaded && !gripper) {
            L.SwapAndMergeBlocks(2, 9999999.0);
            L.MergeAlongAxis(0, 9999999.0);
            L.SortLoadingSequence(4, false);
            L.NumberLayers(L.layered);
        }
        if (RunHasFeature(opts, ftrCompactPallet)) {
            // Compaction gets the blocks split up so that it can move the parts separately; the
            // two merges afterwards join what lines up again.
            L.SplitBlocks(false, false, false);
            // Compaction moves blocks without asking what carries the units above them.
            thread_local std::vector<tSavedPlace> saved;
            KeepingSupportInPlace(L, saved, [&] { CompactLoadBlocks(L, false); });
            L.MergeAlongAxis(0, 9999999.0);
            L.MergeAlongAxis(2, 9999999.0);
        }
        // The merges above may have joined units that this container wants kept single.
        if (singleUnit) L.SplitBlocks(false, false, false);
        if (!RunHasFeature(opts, ftrChimney)) L.AdjustCentreOfGravity();
        if (gripper) {
            bool ok = false;
            PlanGripperPicks(L, *L.gripper, ok);
            L.GiveBackOverhangMargin(taken);
        }
    } else if (C.isPallet) {
        if (!singleUnit) L.MergeBlocks(true, false);
        if (!C.robotLoaded) L.SortLoadingSequence(4, true);
    } else if (!singleUnit) {
        if (C.loadBottomToTop)
            L.MergeBlocks(false, true);
        else
            L.MergeBlocks(true, true);
    }
}

// Enters the load in the totals, takes its goods and containers off what is left, and hands it to
// the current run. L refers to *loop.stored and must not be used once that is reset near the end.
void TOpt::BookStored(TFinalLoad& L, TContainerInfo& C) {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    tSol& s = *sol;
    const int32_t f = L.frequency;

    numLCsLoaded += f;
    numUnitsLoaded += f * L.numboxes;
    L.ComputeStabilityIndex();
    tRunLoad figures = FiguresOf(L);
    figures.units = L.TotalBoxes();
    AddToTotals(curRun, figures);

    // A stop aimed at one container is used up with it; left standing, it would end the next
    // search as well.
    if (Progress().quitIsCurLC) Progress().EndCurLCStop();
    if (C.availableCount > 0) {
        C.availableCount -= f;
        // Lowered together with availableCount, since BookKeepingOfTypes later restores the count
        // from availability and would otherwise bring used containers back.
        C.availability -= f;
        LogFmt("opt - LC %d == %d - remaining %d (%d)", s.LCIndex, C.index, C.availableCount, C.availability);
    }
    if (RunHasFeature(opts, ftrPruvel)) ApplyPruvelSeqGroups(L);
    s.RememberOpenGroup(L, s.Container != nullptr ? *s.Container : C);

    bd.totalQuantity = 0;
    // Counted again from zero below. On a quit that count is skipped and the zero ends the loop in
    // OptimizeOnce.
    loop.remainingMandatory = 0;
    bd.hasOptionalBoxes = false;
    // Past the run's time limit the plan goes on (without search) with what is left; only a quit
    // ends it here.
    if (!RunQuitRequested(Progress())) {
        for (auto& b : bd.boxes) {
            const auto ix = static_cast<std::size_t>(b->index);
            // A box type beyond the end of boxCounts is taken as not loaded. With 50 remaining, 8
            // in the load and a frequency of 3, 50 - 8 * 3 = 26 remain.
            b->remaining -= (ix < L.boxCounts.size() ? L.boxCounts[ix] : 0) * f;
            bd.totalQuantity += b->remaining;
            b->optional = b->optionalAlt;
            if (b->optional)
                bd.hasOptionalBoxes = true;
            else
                loop.remainingMandatory += b->remaining;
        }
    }
    if (C.minFillIsHard && L.MinimumsReached()) UndoUnmetHardMinimums(loop.remainingMandatory);

    if (f < 1) return;  // nothing counts as stored; the caller frees it
    const bool together = C.settings.loadproducttogether;
    if (RunHasFeature(opts, ftrKeepTogetherSort)) {
        // Switched on just for this sort and put back below, because C is the shared container
        // type that later loads use too.
        C.settings.loadproducttogether = true;
        L.GroupSameLayerBoxes();
        L.SortLoadingSequence(0, true);
    }
    C.settings.loadproducttogether = together;
    AddLoadedContainer(loop.stored);
    loop.stored.reset();
    // Advances by one per booked load, not per copy: a frequency of 3 raises numLCsLoaded by 3 but
    // this index by 1.
    ++s.LCIndex;
}

// Prepares the stock for the next iteration. When choices ran out, the allowed candidates are used
// up; a booked load brings back the types set aside; and the sum is formed anew from the counts.
void TOpt::BookKeepingOfTypes(bool storedOne, int32_t chosenIx) {
    TCData& cd = Containers();
    tBData& bd = Boxes();
    tSol& s = *sol;
    const int32_t nk = static_cast<int32_t>(cd.containers.size());
    if (loop.noMoreChoice)
        for (int32_t i = 0; i < nk; ++i)
            if (cd.ContainerAllowed(loop.cand, i)) cd.containers[static_cast<std::size_t>(i)].availableCount = 0;

    const bool neverSplit = chosenIx >= 0 && chosenIx < nk &&
                            cd.containers[static_cast<std::size_t>(chosenIx)].settings.neversplitboxes;
    s.ContainersAvailable = 0;
    for (int32_t i = 0; i < nk; ++i) {
        TContainerInfo& c = cd.containers[static_cast<std::size_t>(i)];
        if (storedOne && cd.extraTypes.Contains(i)) {
            // The goods left have changed, so a type that failed before may work now: with an
            // availability of 4, its count goes from 0 back to 4.
            c.availableCount = c.availability;
            if (neverSplit) {
                loop.excluded[static_cast<std::size_t>(i)] = 0;
                cd.extraTypes.Remove(i);
            }
        }
        s.ContainersAvailable += c.availableCount;
    }
    if (storedOne) cd.extraTypes.Clear();
    // The chosen type led to no booked load and would fail again, so it is taken out of use. The
    // sum has to be lowered before the count is cleared: 7 in all with 3 of this type leaves 4.
    if (!storedOne && chosenIx >= 0 && chosenIx < nk && bd.batches.size() <= 1) {
        TContainerInfo& c = cd.containers[static_cast<std::size_t>(chosenIx)];
        s.ContainersAvailable -= c.availableCount;
        c.availableCount = 0;
    }
}

}  // namespace trv::mpe
