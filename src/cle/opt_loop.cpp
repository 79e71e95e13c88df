// One run of the loaded-container loop: pass after pass, the container types that can be used
// now, the candidate types tried one by one with the per-container search, the best load kept,
// the rendezvous with the other threads, and the kept load finished and booked.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <exception>
#include <typeinfo>

#include "cle/opt.hpp"
#include "cle/opt_text.hpp"
#include "cle/sol.hpp"
#include "engine/opt_loop_steps.hpp"
#include "engine/run_limit.hpp"
#include "engine/run_loads.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/helpers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

namespace {

int64_t ElapsedNs(std::chrono::steady_clock::time_point since) {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since).count();
}

// Matches the text anywhere in the id. Boxes that match are passed over when candidate types are
// picked and when a type is tested for being required, so they never steer the container choice.
bool IsGelPack(const tBoxInfo& b) { return ContainsText(b.id, "GelPack"); }

}  // namespace

// Resets the totals and the loop state of the run, counts what is left to load, then calls OnePass
// until a pass returns false or the loop condition fails. The loads booked on the way end up in
// currentLoads.
void TOpt::OptimizeOnce() {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    TCData& cd = Containers();
    tSol& s = *sol;
    const int32_t nk = static_cast<int32_t>(cd.containers.size());

    currentLoads.ClearWithFree();
    // Saved before rule 8 is turned into rule 3 further down, and put back once the passes are
    // over. OnePass also reads the saved value, so a run that began under rule 11 is still
    // recognised after the active rule has changed.
    opts.SaveSelectionRule();
    runTotals.containers = 0;
    runTotals.loadedVolume = 0;
    runTotals.containerVolume = 0;
    runTotals.units = 0;
    runTotals.shippingCost = 0;
    runTotals.usedSpace = 0;

    loop = tLoopState{};
    loop.candidates = TBigSet(nk);
    loop.closed.assign(static_cast<std::size_t>(nk), 0);
    s.lcIndex = 0;
    s.containersAvailable = cd.TotalAvailable();
    cd.extraTypes.Clear();

    bd.totalQuantity = 0;
    bd.currentBox = nullptr;
    for (auto& b : bd.boxes) {
        if (b->remaining <= 0) continue;
        // Ends up set only when exactly one box type has something left. With quantities 5 and 3,
        // the first type sets the pointer while the total is 0, and the second finds a total of 5
        // and clears it again.
        bd.currentBox = bd.totalQuantity == 0 ? b.get() : nullptr;
        bd.totalQuantity += b->remaining;
        if (!b->optional) loop.nonOptionalRemaining += b->remaining;
        if (b->containerSet && b->containerSet->IsEmpty()) b->containerSet->Add(1);
    }
    if (opts.containerselectionrule == 8) opts.containerselectionrule = 3;
    s.Log(std::string(70, '='), false);

    // Lets the first pass start. After that, OnePass clears both made and restart, so another pass
    // follows only if the last one produced a load or asked for a retry.
    loop.made = true;
    while (loop.pass < tLoopState::kMaxPasses && s.containersAvailable > 0 && loop.nonOptionalRemaining > 0 &&
           (s.debugIter < 0 || s.lcIndex <= s.debugLC) && (loop.made || loop.restart)) {
        if (!OnePass()) break;
    }

    opts.RestoreSelectionRule();
    loop.kept.reset();
    s.Log("=== OptimizeOnce ready ==", false);
    s.Log("=== ", false);
    // Nobody may be left waiting for this thread at a rendezvous of this run.
    DrainRendezvous();
}

// Closes unusable types, builds the candidate set, searches it, meets the other threads, books the
// kept load and recounts the containers. False ends the run at once; true leaves the decision to
// the loop condition in OptimizeOnce.
bool TOpt::OnePass() {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    TCData& cd = Containers();
    tSol& s = *sol;
    const int32_t nk = static_cast<int32_t>(cd.containers.size());
    const int32_t t = static_cast<int32_t>(opts.threadindex);

    ++loop.pass;
    loop.made = false;
    loop.restart = false;
    loop.chosenIndex = kNoContainerIndex;
    loop.repeat = 0;
    loop.kept.reset();

    // Only a quit of the whole run ends it here: a stop aimed at the current loaded container ends
    // that container's search, and the thread still meets the others with what it has.
    if (RunQuitRequested(Progress())) {
        s.Log(OptFmt("THREAD %d === LC %d === QUIT", t, s.lcIndex), true);
        return false;
    }
    s.Log(OptFmt("WHILE THREAD %d === LC %d ===", t, s.lcIndex), true);
    LogFmt("opt - LC %d ==", s.lcIndex);
    bd.UpdateDimensionStats();
    s.iterationCount = 0;

    // Close what cannot be used now.
    const bool rule11 = opts.containerselectionrule == 11 || opts.savedselectionrule == 11;
    int32_t open = 0;
    for (int32_t i = 0; i < nk; ++i) {
        TContainerInfo& c = cd.containers[static_cast<std::size_t>(i)];
        auto& closed = loop.closed[static_cast<std::size_t>(i)];
        // Worked out afresh in each pass, which wipes the marks ContainerLoop left on the types it
        // tried. A type that still has containers can therefore be tried again for the next load.
        closed = c.availableCount == 0 ? 1 : 0;
        // Under rule 11 a type that cannot take the whole volume is closed, except the last one,
        // which stays as a way out. With a total of 50 and usable volumes 30, 60 and 40, type 0 is
        // closed while types 1 and 2 stay open.
        if (!closed && rule11 && bd.totalVolume > c.usableVolume && i != nk - 1) closed = 1;
        if (closed) {
            cd.allTypes.Remove(i);
            continue;
        }
        ++open;
        const bool wanted = std::any_of(bd.boxes.begin(), bd.boxes.end(), [i](const auto& b) {
            return b->remaining > 0 && BoxAllowedIn(*b, i);
        });
        // No box type with something left may go into this type, so its containers must not keep
        // the run going: they leave the count that is tested for zero below.
        if (!wanted) {
            s.containersAvailable -= c.availableCount;
            ExcludeContainerType(cd, bd, loop.closed, i, false);
        }
    }

    if (open > 1 && cd.hasUseOnlyIfRequired) ShutUseOnlyIfRequired();
    // This exit skips the rendezvous of the pass. Threads that wait are met by DrainRendezvous at
    // the end of OptimizeOnce.
    if (s.containersAvailable == 0) return false;
    cd.CheckContainerSequences(cd.allTypes);

    // The candidate set: the allowed types of the most restricted box type.
    tCandidatePick pick(loop.candidates);
    for (auto& bp : bd.boxes) {
        tBoxInfo& b = *bp;
        if (b.remaining == 0 || IsGelPack(b)) continue;
        if (!opts.configsequenceisstrict && nk == 1) RemoveUnfitConfigs(bd, b, cd.containers.front());
        // Tested after RemoveUnfitConfigs, so a set emptied just now is caught as well.
        // DropUnplaceable is handed the count of non-optional boxes, which is why that count is
        // tested for zero right after this loop.
        if (!b.containerSet || b.containerSet->IsEmpty()) {
            DropUnplaceable(bd, b, s.groupSplitAllowed, loop.nonOptionalRemaining);
            continue;
        }
        pick.Offer(bd, b, b.containerSet->Subtract(cd.extraTypes).Intersection(cd.allTypes));
    }
    if (loop.nonOptionalRemaining == 0) return false;
    // Rules 0 and 6 ignore the most restricted box type and compare all types still in allTypes.
    if (opts.containerselectionrule == 0 || opts.containerselectionrule == 6) loop.candidates = cd.allTypes;

    loop.remainingVolume = TotalRemainingVolume(bd);
    loop.remainingWeight = TotalRemainingWeight(bd);
    for (int32_t i = 0; i < nk; ++i) {
        TContainerInfo& c = cd.containers[static_cast<std::size_t>(i)];
        // Once everything left fits under the cap for a final container, that cap replaces the
        // normal one. With 20 left and a final cap of 25, cappedVolume becomes 25 for the search
        // that follows.
        if (loop.remainingVolume <= c.cappedVolumeIfFinal + 1e-5) c.cappedVolume = c.cappedVolumeIfFinal;
        if (loop.closed[static_cast<std::size_t>(i)] || !c.minFillIsHard) continue;
        const tGData& g = GapData();
        // A hard minimum that the remaining boxes cannot reach rules the type out before any
        // search. With a usable volume of 80 and a minimum fraction of 0.5, 40 is needed, so 30
        // left is too little.
        const bool tooLittle = g.LessByHalfGap(loop.remainingVolume, c.minFillFraction * c.usableVolume) ||
                               g.LessByHalfGap(loop.remainingVolume, c.minVolumeToLoad) ||
                               c.minWeightToLoad - loop.remainingWeight > 1e-5;
        if (tooLittle) {
            // Shutting a type changes the choice for the boxes, so another pass is allowed even if
            // this one makes no load.
            loop.restart = true;
            ExcludeContainerType(cd, bd, loop.closed, i, true);
        }
    }

    RemoveExcludedTypes(loop.candidates, loop.closed);
    if (loop.candidates.IsEmpty()) {
        // Even without a candidate this thread meets the others, who may be waiting for it; it
        // has no container type to offer, but the load the meeting hands it is booked as theirs.
        s.container = nullptr;
        loop.fellBack = false;  // no choice was made in this pass
        Rendezvous();
        if (loop.kept == nullptr) return true;
    } else {
        ContainerLoop();
        Rendezvous();
    }
    // Noted before booking, because BookKept hands loop.kept itself to MergeIdenticalLoads and the
    // pointer should not be tested for this afterwards.
    const bool hadKept = loop.kept != nullptr;
    if (hadKept) {
        FinishLoadedContainer(*loop.kept);
        BookKept();
    }
    // After a fallback choice the candidates are used up: their counts go to 0 before the recount
    // below, so they no longer hold the run open.
    if (loop.fellBack)
        for (int32_t i = 0; i < nk; ++i)
            if (cd.ContainerAllowed(loop.candidates, i)) cd.containers[static_cast<std::size_t>(i)].availableCount = 0;

    const bool keptOne = hadKept;
    // Rebuilt from the single types, since booking, failed tries and the fallback have all changed
    // their counts without touching this sum.
    s.containersAvailable = 0;
    for (int32_t i = 0; i < nk; ++i) {
        TContainerInfo& c = cd.containers[static_cast<std::size_t>(i)];
        // Types set aside after an empty search get another chance once a load has been booked.
        // Their availableCount was set to 0, but availability only goes down with bookings, so a
        // type with availability 4 goes from 0 back to 4.
        if (keptOne && cd.extraTypes.Contains(i)) {
            loop.candidates.Add(i);
            c.availableCount = c.availability;
            loop.closed[static_cast<std::size_t>(i)] = 0;
            if (loop.bookedNeverSplit) cd.extraTypes.Remove(i);
        }
        s.containersAvailable += c.availableCount;
    }
    if (keptOne) cd.extraTypes.Clear();

    // Here repeat is still 0 when nothing was booked. The type tried last is then used up, so the
    // run cannot pick it over and over; with several batches it stays available.
    if (loop.repeat == 0 && loop.chosenIndex != kNoContainerIndex && bd.batches.size() <= 1) {
        TContainerInfo& c = cd.containers[static_cast<std::size_t>(loop.chosenIndex)];
        s.containersAvailable -= c.availableCount;
        c.availableCount = 0;
    }
    // Rule 4 looks for a single container, so the run ends with the first booking, which raises
    // lcIndex above 0, or with a fallback.
    if (opts.containerselectionrule == 4 && (s.lcIndex > 0 || loop.fellBack)) return false;
    if (opts.HasThreadMode(thmBestSingleLC) || opts.onecontainerperseqno) return false;
    return true;
}

// Shuts the types marked for use only if required, the least attractive first, until one is
// reached that some box cannot do without. That one stays open, and so do the marked types not yet
// looked at.
void TOpt::ShutUseOnlyIfRequired() {
    tBData& bd = Boxes();
    TCData& cd = Containers();
    tSol& s = *sol;
    const int32_t nk = static_cast<int32_t>(cd.containers.size());
    auto isOpen = [&](int32_t i) { return loop.closed[static_cast<std::size_t>(i)] == 0; };

    bool allRequired = true;
    for (int32_t i = 0; i < nk; ++i)
        if (isOpen(i) && !cd.containers[static_cast<std::size_t>(i)].useOnlyIfRequired) allRequired = false;
    // With only marked types open the mark tells nothing apart, so it is dropped from every type,
    // and OnePass does not call this again while the flag stays false.
    if (allRequired) {
        cd.hasUseOnlyIfRequired = false;
        for (auto& c : cd.containers) c.useOnlyIfRequired = false;
        return;
    }
    for (;;) {
        int32_t worst = -1;
        double worstKey = 0;
        for (int32_t i = 0; i < nk; ++i) {
            const TContainerInfo& c = cd.containers[static_cast<std::size_t>(i)];
            if (!isOpen(i) || !c.useOnlyIfRequired) continue;
            if (cd.costsInUse) {
                // A type without volume (or nothing left) has no cost per volume to compare.
                const double v = std::min(c.usableVolume, loop.remainingVolume);
                // Cost is spread over the volume that can really be used. With 20 left and both
                // types larger than that, a cost of 300 gives 15 and a cost of 200 gives 10, so
                // the first is shut before the second.
                const double key = v > 0 ? c.cost / v : 0;
                if (worst < 0 || key > worstKey) {
                    worst = i;
                    worstKey = key;
                }
            } else {
                // Without costs the type with the longest floor side goes first, and among equal
                // sides the one with more usable volume. Two types of length 12 with volumes 60
                // and 70 are shut in the order 70, 60.
                const double key = std::max(c.length, c.width);
                // Matters only for the tie test. While worst is still -1 the first condition below
                // decides alone, so the volume of the front type is just a filler that avoids a
                // negative index.
                const double refVolume =
                    worst < 0 ? cd.containers.front().usableVolume : cd.containers[static_cast<std::size_t>(worst)].usableVolume;
                if (worst < 0 || key - worstKey > 1e-5 ||
                    (std::fabs(key - worstKey) <= 1e-5 && c.usableVolume - refVolume > 1e-5)) {
                    worst = i;
                    worstKey = key;
                }
            }
        }
        if (worst < 0) return;
        // Required means that a box type with something left has this type as its only choice once
        // the types set aside in extraTypes are taken out.
        const bool needed = std::any_of(bd.boxes.begin(), bd.boxes.end(), [&](const auto& b) {
            return b->remaining > 0 && !IsGelPack(*b) && b->containerSet &&
                   b->containerSet->Subtract(cd.extraTypes).ContainsOnly(worst);
        });
        if (needed) return;
        // The count has to be right on return, because OnePass tests it for zero straight after
        // this call, long before its own recount.
        s.containersAvailable -= cd.containers[static_cast<std::size_t>(worst)].availableCount;
        ExcludeContainerType(cd, bd, loop.closed, worst, true);
    }
}

// An installed hook replaces the search completely: it fills the load itself, and the search
// figures stay as they were.
void TOpt::SearchContainer() {
    if (searchHook_) {
        searchHook_(*this, *sol->finalLoad);
        return;
    }
    // The iteration counter is reset once per pass and runs on over several container types, so
    // only the difference belongs to this search.
    const int32_t before = sol->iterationCount;
    const auto t0 = std::chrono::steady_clock::now();
    sol->Search();
    figures.searchNs += ElapsedNs(t0);
    figures.searches += 1;
    figures.searchIterations += sol->iterationCount - before;
}

// Searches one candidate type after another, each with a fresh load, and leaves a copy of the best
// in loop.kept. An exception ends the loop and drops the kept load instead of leaving the thread,
// so the rendezvous still takes place.
void TOpt::ContainerLoop() {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    TCData& cd = Containers();
    tSol& s = *sol;
    const int32_t nk = static_cast<int32_t>(cd.containers.size());

    loop.final = false;
    loop.kept.reset();
    s.container = nullptr;
    loop.previousVolume = 0;
    Progress().UpdateLoaded(runUnitCount);
    loop.tries = 0;
    // Marks the stage reached within the loop; the failure messages print it to show where an
    // exception came from.
    loop.step = 0;
    // Declared outside the try block so that the object outlives a throw: sol holds a raw pointer
    // to it, which is cleared at the end of the method before this owner goes out of scope.
    std::unique_ptr<TFinalLoad> finalLoad;
    try {
        int32_t ci = kNoContainerIndex;
        bool done = false;
        while (!done && !loop.final && NextContainerFound(loop.candidates, ci, loop.fellBack)) {
            loop.step = 1;
            ++loop.tries;
            loop.chosenIndex = ci;
            loop.closed[static_cast<std::size_t>(ci)] = 1;
            s.containerIndex = ci;
            s.container = &cd.containers[static_cast<std::size_t>(ci)];
            loop.step = 2;
            if (nk > 1) {
                s.Log(OptFmt("=== LC %d == container selected = %d = %2f %2f %2f === #%d iters", s.lcIndex, ci,
                             s.container->length, s.container->width, s.container->height, s.iterationCount),
                      true);
                LogFmt("opt - container sel.: %d", ci);
            }
            loop.step = 3;
            Progress().UpdateCntnr(runContainerCount, ci);
            loop.step = 4;
            s.AfterContainerUpdate();
            loop.step = 5;
            finalLoad = std::make_unique<TFinalLoad>(&bd, false, s.container, &opts, &GapData(), &cd);
            finalLoad->tracer = trace;
            finalLoad->Prepare();
            s.finalLoad = finalLoad.get();
            s.AdaptVolumeWeight(loop.remainingVolume, loop.remainingWeight);
            loop.step = 6;
            const uint8_t rule = opts.containerselectionrule;
            const TContainerInfo& c = *s.container;
            // Under rule 4 the search is spared if the largest box dimension exceeds all three
            // sides, or the largest minimum dimension exceeds any one of them. A dimension of 130
            // rules out sides 120, 100, 100 but not 120, 100, 140.
            const bool tooSmall =
                rule == 4 && ((TolGreater(bd.largestBoxDim, c.length) && TolGreater(bd.largestBoxDim, c.width) &&
                               TolGreater(bd.largestBoxDim, c.height)) ||
                              TolGreater(bd.largestMinBoxDim, c.length) || TolGreater(bd.largestMinBoxDim, c.width) ||
                              TolGreater(bd.largestMinBoxDim, c.height));
            // Under rule 1 a type that can hold less than the kept load already has cannot win.
            // With 50 loaded, a cap of 45 is skipped and the load stays as Prepare left it.
            const bool belowPrevious = rule == 1 && c.cappedVolume < loop.previousVolume;
            if (!tooSmall && !belowPrevious) {
                s.replaceTest = false;
                SearchContainer();
                if (opts.isDEWNA) s.CopyDrops(drops);
            }
            loop.step = 7;
            // Must come before the test for an empty load: it sets numUnits to 0 when boxes were
            // left out, and that sends the load into the branch for failed types.
            if (rule == 4) CloseAfterRule4(*finalLoad, ci);
            loop.step = 9;
            if (finalLoad->numUnits == 0) {
                loop.candidates.Remove(ci);
                if (!opts.onecontainerperseqno && finalLoad->drops.IsEmpty()) {
                    // A type that took nothing at all would fail again with the same boxes. It is
                    // set aside in extraTypes with no containers available, and OnePass brings it
                    // back after a load has been booked.
                    loop.restart = true;
                    s.container->availableCount = 0;
                    cd.extraTypes.Add(ci);
                }
            } else {
                KeepSearchedLoad(finalLoad.get(), ci);
            }
            loop.step = 13;
            if (loop.final) {
                done = true;
            } else if (!loop.kept) {
                done = false;
            } else {
                // The listed rules stop at the first load that is good enough: one with everything
                // in it, or for 5 and 6 one that meets the minimums. Other rules go on comparing
                // until the candidates run out or loop.final is set.
                const uint8_t r = opts.containerselectionrule;
                done = (RuleIn(r, {11, 2, 8, 0}) && loop.kept->allIn) ||
                       (RuleIn(r, {5, 6}) && loop.kept->MinimumsReached());
            }
            loop.step = 15;
            if (!done)
                s.Log(OptFmt("=== LC %d == th %d == cntnr done ================", s.lcIndex,
                             static_cast<int>(opts.threadindex)),
                      false);
            loop.step = 999;
            // The raw pointer is cleared before the load it points to is destroyed. The kept load
            // is a separate copy and is not affected.
            s.finalLoad = nullptr;
            finalLoad.reset();
            bd.ResetActiveBoxes();
        }
    } catch (const std::exception& e) {
        LogFailure(e);
    } catch (...) {
        Log(OptFmt("Exception found in AlgMain: %d unknown failure", loop.step));
        loop.kept.reset();
    }
    s.finalLoad = nullptr;
}

// Logs the stage, the message and the dynamic type of the exception. Dropping the kept load makes
// this thread arrive empty at the rendezvous, where it can still take over the load of another
// thread.
void TOpt::LogFailure(const std::exception& e) {
    Log(OptFmt("Exception found in AlgMain: %d %s", loop.step, e.what()));
    // No stack trace is kept at run time; the failure's type stands in for it.
    Log(std::string("failure type: ") + typeid(e).name());
    loop.kept.reset();
}

// Narrows the types left to try after a search under rule 4. If a type with cap 50 took
// everything, caps 60 and 70 are closed and only smaller ones remain; if it did not, 60 stays as
// the next step up and 70 is closed.
void TOpt::CloseAfterRule4(TFinalLoad& load, int32_t ci) {
    TCData& cd = Containers();
    const int32_t nk = static_cast<int32_t>(cd.containers.size());
    const TContainerInfo& c = cd.containers[static_cast<std::size_t>(ci)];
    // Adds up the full quantities, not what remains, so only a load that holds the entire order
    // counts as a success.
    int32_t all = 0;
    for (const auto& b : Boxes().boxes) all += b->quantity;
    auto isOpen = [&](int32_t i) { return loop.closed[static_cast<std::size_t>(i)] == 0; };
    if (load.numUnits == all) {
        for (int32_t i = 0; i < nk; ++i)
            if (isOpen(i) && cd.containers[static_cast<std::size_t>(i)].cappedVolume >= c.cappedVolume - 1e-5)
                loop.closed[static_cast<std::size_t>(i)] = 1;
        return;
    }
    // A partial load is worthless under this rule. With no units it is treated as empty by
    // ContainerLoop and never becomes the kept one.
    load.numUnits = 0;
    int32_t next = -1;
    for (int32_t i = 0; i < nk; ++i) {
        const TContainerInfo& k = cd.containers[static_cast<std::size_t>(i)];
        if (!isOpen(i)) continue;
        // A type that is no larger in any of the three dimensions cannot take what this one could
        // not.
        if (TolLessEqual(k.length, c.length) && TolLessEqual(k.width, c.width) && TolLessEqual(k.height, c.height)) {
            loop.closed[static_cast<std::size_t>(i)] = 1;
            continue;
        }
        if (k.cappedVolume - c.cappedVolume > 1e-5) {
            const double excess = k.cappedVolume - c.cappedVolume;
            if (next < 0 || excess < cd.containers[static_cast<std::size_t>(next)].cappedVolume - c.cappedVolume - 1e-5)
                next = i;
        }
    }
    // Needs a second scan, since the nearest larger type is known only after all have been seen.
    for (int32_t i = 0; i < nk; ++i)
        if (i != next && isOpen(i) && cd.containers[static_cast<std::size_t>(i)].cappedVolume - c.cappedVolume > 1e-5)
            loop.closed[static_cast<std::size_t>(i)] = 1;
}

// Moves the searched load to a better suited type where the rule allows it, then keeps a copy if
// it beats the best so far. A replacement is written back through ci, so the caller goes on from
// the type really used.
void TOpt::KeepSearchedLoad(TFinalLoad* finalLoad, int32_t& ci) {
    TXMLOptInfo& opts = Options();
    TCData& cd = Containers();
    tSol& s = *sol;
    const uint8_t rule = opts.containerselectionrule;
    if (cd.containers.size() > 1 && RuleIn(rule, {2, 3, 5, 6, 8})) {
        int32_t other = ci;
        if (TryReplaceContainer(ci, other) && !s.container->preferred) {
            // In the final step the type first searched is opened again, as the load no longer
            // uses it.
            if (loop.final) loop.closed[static_cast<std::size_t>(ci)] = 0;
            ci = other;
            s.containerIndex = other;
            s.container = &cd.containers[static_cast<std::size_t>(other)];
            finalLoad->container = s.container;
            auto& closedOther = loop.closed[static_cast<std::size_t>(other)];
            // In the final step the new type is closed only if everything is in. Otherwise a
            // closed type stays closed, and an open one is closed when everything is in.
            closedOther = loop.final ? (finalLoad->allIn ? 1 : 0) : ((closedOther != 0 || finalLoad->allIn) ? 1 : 0);
            s.Log(OptFmt("=== LC %d == container replaced by %d", s.lcIndex, other), false);
            LogFmt("opt - container replaced: %d", other);
        }
    }
    loop.step = 10;
    if (RunHasFeature(opts, ftrMorquell) && !finalLoad->HasForbiddenCombination()) {
        // Only the container of the load changes here. The solver and ci still name the searched
        // type, while booking goes by the container of the load.
        const TContainerInfo* same = finalLoad->container;
        cd.FindSameSizeContainer(same);
        finalLoad->container = const_cast<TContainerInfo*>(same);
    }
    // The first load is kept without a comparison. It is cloned because ContainerLoop destroys its
    // own object at the end of each turn.
    if (!loop.kept || s.IsBetterLoadedContainer(*finalLoad, *loop.kept)) {
        loop.made = true;
        loop.kept = finalLoad->Clone();
        s.bestFillFraction = loop.kept->VolumeFraction();
        loop.previousVolume = loop.kept->loadedVolume;
        LogFmt("opt - solution found iters:%d, units:%d", s.iterationCount, loop.kept->numUnits);
        // Under rule 2 the loop still ends after this: with final cleared, the caller goes on to
        // its rule test, which stops on a kept load with everything in it.
        if (opts.containerselectionrule == 2 && loop.kept->allIn) loop.final = false;
    }
}

// Offers the load of this thread to the others and leaves in loop.kept what is to be booked. A
// thread without a load brings an empty one, because the callback needs an object it can fill; if
// that stays empty, it is discarded.
void TOpt::Rendezvous() {
    TXMLOptInfo& opts = Options();
    if (opts.HasThreadMode(thmBestSingleLC) || opts.HasThreadMode(thmAllLCs)) return;
    const bool own = loop.kept != nullptr;
    if (!own) {
        loop.kept = std::make_unique<TFinalLoad>(&Boxes(), false, sol->container, &opts, &GapData(), &Containers());
        loop.kept->tracer = trace;
        loop.kept->Prepare();
    }
    if (checkThreads) {
        const auto t0 = std::chrono::steady_clock::now();
        checkThreads(opts.threadindex, *loop.kept);
        figures.rendezvousNs += ElapsedNs(t0);
    }
    if (own) {
        // Only a copy that failed leaves an own load empty: nothing to book then.
        if (loop.kept->blocks.IsEmpty()) loop.kept.reset();
        return;
    }
    if (!loop.kept->blocks.IsEmpty()) {
        // The load came from another thread, so KeepSearchedLoad never set this flag here. Without
        // it the run could end after this pass although a load is being booked.
        loop.made = true;
        ReopenRetriedType(Containers(), loop.candidates, loop.chosenIndex, loop.restart);
    } else {
        loop.kept.reset();
    }
}

// Keeps arriving with an empty load until the callback reports that no further meeting is needed.
// The thread modes that skip Rendezvous are skipped here too, so both tests must stay alike.
void TOpt::DrainRendezvous() {
    TXMLOptInfo& opts = Options();
    if (!checkThreads || opts.HasThreadMode(thmBestSingleLC) || opts.HasThreadMode(thmAllLCs)) return;
    const auto t0 = std::chrono::steady_clock::now();
    // A fresh empty arrival each time: the rendezvous hands every arrival the best load.
    for (bool more = true; more;) {
        TFinalLoad nothing(&Boxes(), false, nullptr, &opts, &GapData(), &Containers());
        nothing.tracer = trace;
        more = checkThreads(opts.threadindex, nothing);
    }
    figures.rendezvousNs += ElapsedNs(t0);
}

// Enters the kept load into the run: totals, container counts, remaining boxes and the loading
// sequence. Needs a kept load with a container; the steps that read the load come before the
// merge, which receives it last.
void TOpt::BookKept() {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    tSol& s = *sol;
    TFinalLoad& kept = *loop.kept;
    TContainerInfo& c = *kept.container;
    const int32_t repeat = kept.frequency;
    loop.repeat = repeat;
    loop.bookedNeverSplit = c.settings.neversplitboxes;

    runContainerCount += repeat;
    // One load can stand for several identical containers. With a frequency of 3 and 20 units, the
    // run gains 3 containers and 60 units.
    runUnitCount += repeat * kept.numUnits;
    kept.BuildWarnings();
    kept.ComputeStabilityIndex();

    AddToTotals(runTotals, FiguresOf(kept));

    // A quit aimed at the current loaded container ends with it.
    if (Progress().quitIsCurLC) Progress().EndCurLCStop();

    if (c.availableCount > 0) {
        // Both counters go down together, so that restoring availableCount from availability in a
        // later pass does not bring booked containers back.
        c.availableCount -= repeat;
        c.availability -= repeat;
        LogFmt("opt - LC %d == %d - remaining %d (%d)", s.lcIndex, c.index, c.availableCount, c.availability);
    }
    s.PrepareCarryOver(kept, c);

    // The sums are rebuilt from zero. On a quit they stay zero and the boxes are left untouched,
    // which also ends the loop in OptimizeOnce, as no non-optional boxes are counted any more.
    bd.totalQuantity = 0;
    loop.nonOptionalRemaining = 0;
    bd.hasOptionalBoxes = false;
    // Past the run's time limit the plan goes on (without search) with what is left; only a quit
    // ends it here.
    if (!RunQuitRequested(Progress())) {
        const bool callomere = opts.isCallomere;
        for (auto& b : bd.boxes) {
            // The index is checked against the counts of the load, and a box type beyond their end
            // counts as not loaded. With 10 left, 3 per container and a repeat of 2, 4 remain.
            const std::size_t ix = static_cast<std::size_t>(b->index);
            if (callomere && b->maxNumPerContainer == 1)
                b->remaining = 1;
            else
                b->remaining -= (ix < kept.boxcounts.size() ? kept.boxcounts[ix] : 0) * repeat;
            bd.totalQuantity += b->remaining;
            // Has to be set before the counting below, which sorts the box type by the new value.
            b->optional = b->optionalAlt;
            if (!b->optional)
                loop.nonOptionalRemaining += b->remaining;
            else
                bd.hasOptionalBoxes = true;
        }
    }
    // Comes after the rebuild, because the count is passed by reference and any change made
    // earlier would be overwritten by the sums above.
    if (c.minFillIsHard && kept.MinimumsReached()) ReturnLoadsBelowHardMinimums(loop.nonOptionalRemaining);

    // The sort reads these settings from the container type, which later loads share. They are
    // changed for this one sort and put back afterwards.
    const bool bottomToTop = c.loadBottomToTop;
    const bool together = c.settings.loadproducttogether;
    if (RunHasFeature(opts, ftrSortBackFront)) {
        c.loadBottomToTop = false;
        kept.SortLoadingSequence(0, true, false);
    } else if (RunHasFeature(opts, ftrKeepTogetherSort)) {
        c.settings.loadproducttogether = true;
        NumberSequenceGroupsOf(kept);
        kept.SortLoadingSequence(0, true, false);
    }
    c.loadBottomToTop = bottomToTop;
    c.settings.loadproducttogether = together;

    MergeIdenticalLoads(loop.kept);
    // Counts bookings, not containers: a load with frequency 3 raises it by one. It comes after
    // the log lines and PrepareCarryOver, which still belong to the load just booked.
    ++s.lcIndex;
}

void TOpt::ReturnLoadsBelowHardMinimums(int32_t& nonOptionalRemaining) {
    trv::ReturnLoadsBelowHardMinimums(currentLoads, runTotals, Boxes(), nonOptionalRemaining, sol->containersAvailable);
}

}  // namespace trv::cle
