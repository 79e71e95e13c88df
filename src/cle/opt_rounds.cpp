// One piece planned several times with different settings, the best complete run kept.
#include <cmath>
#include <string>
#include <vector>

#include "cle/opt.hpp"
#include "cle/opt_text.hpp"
#include "cle/pick_zones.hpp"
#include "cle/sol.hpp"
#include "engine/run_loads.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/thread_sync.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

namespace {

// A load stands for frequency equal containers: 20 units at frequency 3 count as 60.
int32_t UnitsOf(const TObjList<TFinalLoad>& loads) {
    int32_t n = 0;
    for (int32_t i = 0; i < loads.Count(); ++i) n += loads[i]->frequency * loads[i]->numUnits;
    return n;
}

bool AnyRemaining(const tBData& bd) {
    for (const auto& b : bd.boxes)
        if (b->remaining > 0) return true;
    return false;
}

}  // namespace

// Units booked as own boxes are added to those in the load lists, so both plans are compared
// whole. On a tie this and CurrentLoadsFewerUnits are both false, and the caller looks at the
// container count.
bool TOpt::CurrentLoadsMoreUnits() const {
    return runTotals.ownBoxUnits + UnitsOf(currentLoads) > bestTotals.ownBoxUnits + UnitsOf(bestLoads);
}

bool TOpt::CurrentLoadsFewerUnits() const {
    return runTotals.ownBoxUnits + UnitsOf(currentLoads) < bestTotals.ownBoxUnits + UnitsOf(bestLoads);
}

bool TOpt::CurrentUsesZonedContainer() const {
    for (int32_t i = 0; i < currentLoads.Count(); ++i)
        if (currentLoads[i]->container != nullptr && !currentLoads[i]->container->zones.empty()) return true;
    return false;
}

// Rebuilds the open quantities from origQuantity, not from the present remaining, so repeated
// calls give the same result. With 100 ordered and a block of 12 in a load of frequency 3, 64
// remain. roundQuantity and totalQuantity follow.
void TOpt::RecomputeRemaining(const TObjList<TFinalLoad>& loads) {
    tBData& bd = Boxes();
    std::vector<int32_t> loaded(bd.boxes.size(), 0);
    for (int32_t i = 0; i < loads.Count(); ++i)
        for (const auto& blk : loads[i]->blocks) {
            // Blocks whose box index lies beyond the box list are not counted.
            const std::size_t ix = static_cast<std::size_t>(blk->box->index);
            if (ix < loaded.size()) loaded[ix] += blk->NumBoxes() * loads[i]->frequency;
        }
    bd.totalQuantity = 0;
    for (auto& b : bd.boxes) {
        b->remaining = b->origQuantity - loaded[static_cast<std::size_t>(b->index)];
        b->roundQuantity = b->remaining;
        bd.totalQuantity += b->remaining;
    }
}

void TOpt::DropLoadsBelowHardMinimums() { trv::DropLoadsBelowHardMinimums(bestLoads, bestTotals); }

void TOpt::ExtractOwnBoxLoads(bool& extracted) { extracted = trv::ExtractOwnBoxLoads(currentLoads, runTotals); }

// Clears the best plan, then picks one strategy: selection rule 10 goes first, then the zone
// length rounds if feature and zones call for them, otherwise the container selection rounds.
void TOpt::RunRounds() {
    TCData& cd = Containers();
    TXMLOptInfo& opts = Options();

    bestLoads.ClearWithFree();
    bestTotals.containers = 0;
    bestTotals.loadedVolume = 0;
    bestTotals.containerVolume = 0;
    bestTotals.units = 0;
    bestTotals.shippingCost = 0;
    bestTotals.usedSpace = 0;
    if (!cd.containers.empty()) {
        // The first container gets its original height back before planning, in both the working
        // and the saved field.
        TContainerInfo& c0 = cd.containers.front();
        c0.height = c0.savedHeight = c0.origHeight;
    }

    if (opts.containerselectionrule == 10) {
        MatchingRuns();
        return;
    }
    if (!cd.containers.empty() && RunHasFeature(opts, ftrDorvaneMfg)) {
        const TContainerInfo& c0 = cd.containers.front();
        // Varying the first zone needs at least three zones and a stack limit from 2 to 998 on the
        // first.
        if (c0.zones.size() > 2 && c0.zones.front().maxStack >= 2 && c0.zones.front().maxStack <= 998) {
            ZoneLengthRounds();
            return;
        }
    }
    ContainerSelectionRounds();
}

// Plans the piece once per zone matching and keeps the best run. Boxes and container counts are
// put back before each matching, so the runs compete on equal terms.
void TOpt::MatchingRuns() {
    tBData& bd = Boxes();
    TCData& cd = Containers();
    tZoneThing& zt = *zones;
    sol->groupSplitAllowed = true;
    // Every matching starts from the containers the preparation left: what one run books is not
    // the next matching's loss.
    std::vector<int32_t> available;
    available.reserve(cd.containers.size());
    for (const TContainerInfo& c : cd.containers) available.push_back(c.availability);
    const auto n = static_cast<int32_t>(zt.zoneMatchList.size());
    for (int32_t m = 0; m < n; ++m) {
        for (auto& b : bd.boxes) b->remaining = b->roundQuantity;
        for (std::size_t i = 0; i < cd.containers.size(); ++i) {
            TContainerInfo& c = cd.containers[i];
            c.availability = c.inputAvailability = c.availableCount = available[i];
        }
        zt.PrepareMatchingInfo(m);
        // The estimate takes no argument, so it has to follow PrepareMatchingInfo for this
        // matching.
        if (m > 0 && !MatchingMayBeBetter()) continue;
        OptimizeOnce();
        // A run cut short by a stop is not judged: with fewer containers it would beat a whole plan.
        if (m > 0 && sol->StopRequested("zones")) break;
        // The first run is kept unjudged, even if a stop was requested, so there is a plan to
        // compare with and to return.
        if (m == 0 || MatchingRunIsBetter()) KeepAsBest();
        ResetRunState();
        if (sol->StopRequested("zones")) break;
    }
}

// Debug rounds: with a debug iteration set, only the debug round runs with it. False stops.
bool TOpt::DebugRound(int32_t savedDebugIter, int32_t round) {
    tSol& s = *sol;
    // With debugLC 2 and a saved iteration of 5, round 1 runs with -1, round 2 with 5, and round 3
    // is refused. Without a saved iteration every round runs.
    if (savedDebugIter == -1) return true;
    if (s.debugLC < round) return false;
    s.debugIter = s.debugLC == round ? savedDebugIter : -1;
    return true;
}

// Shortens the first container's first zone by a tenth of its length per round and keeps the
// fullest plan. Plans are compared by the volume of their first load only, and the first drop in
// it ends the rounds.
void TOpt::ZoneLengthRounds() {
    tSol& s = *sol;
    TCData& cd = Containers();
    TXMLOptInfo& opts = Options();
    TContainerInfo& c0 = cd.containers.front();
    tZoneInfo& Z = c0.zones.front();
    const double L0 = Z.length;
    const int32_t savedDebugIter = s.debugIter;
    auto line = [&](int32_t r, const TFinalLoad& x, const char* tail) {
        const double fill = c0.usableVolume > 0 ? 100 * x.loadedVolume / c0.usableVolume : 0;
        return OptFmt("== rnd %d - # %d fill %.2f - length %.2f %s%s", r, x.numUnits, fill, x.usedLength, tail,
                      roundLabel.c_str());
    };
    for (int32_t r = 0; r <= 10; ++r) {
        // Taken from the full length each time, so the cuts don't compound: length 5 gives 3.5 in
        // round 3 and 0 in round 10.
        Z.length = (10 - r) / 10.0 * L0;
        s.Log(OptFmt("========== %d %.2f", r, Z.length), false);
        if (!DebugRound(savedDebugIter, r)) break;
        OptimizeOnce();
        // An empty run ends the rounds before it can replace the best plan.
        if (std::fabs(runTotals.loadedVolume) <= 1e-5) break;
        if (s.debugIter >= 1) {
            KeepAsBest();
            break;
        }
        if (bestLoads.IsEmpty()) {
            KeepAsBest();
        } else if (!currentLoads.IsEmpty()) {
            const TFinalLoad& C = *currentLoads.First();
            s.Log(line(r, C, ""), false);
            // Losses up to 1e-5 pass as a tie; a larger one leaves the earlier, longer zone as the
            // best.
            if (bestLoads.First()->loadedVolume - C.loadedVolume > 1e-5) break;
            KeepAsBest();  // a tie goes to the shorter zone
        }
        const TFinalLoad& B = *bestLoads.First();
        s.Log(line(r, B, "== best "), false);
        if (s.StopRequested("VI2") || (opts.checkfeasibilityonly && B.allIn)) break;
        ResetRunState();
    }
    s.debugIter = savedDebugIter;
    s.Log("PPP " + std::string(72, '-'), false);
}

// Runs up to three rounds, each under its own selection rule, against one shared best plan. Round
// 2 needs rule 7, rule 9 or preferred containers; round 3 needs rule 9. Within a round the piece
// is planned again while a changed group rule, extracted own-box loads, dropped groups or a
// left-out box give reason to.
void TOpt::ContainerSelectionRounds() {
    tSol& s = *sol;
    tBData& bd = Boxes();
    TCData& cd = Containers();
    TXMLOptInfo& opts = Options();
    const tGData& g = GapData();
    const int32_t savedDebugIter = s.debugIter;
    const uint8_t savedRule = opts.containerselectionrule;
    flexiRound = savedRule == 9;
    const bool multi = savedRule == 7 || savedRule == 9 || cd.hasPreferred;
    // Rule 11 stays in force even when preferred containers bring in the second round.
    if (multi && savedRule != 11) opts.containerselectionrule = 3;
    cd.SetContainerCosts();

    tLeaveOut leaveOut;
    leaveOut.singleUnitRemoval = s.singleUnitRemoval;
    static const char* const kRoundNames[] = {"", "min cost", "largest 1st", "flexi fit"};

    for (int32_t round = 1; round <= 3; ++round) {
        if (!DebugRound(savedDebugIter, round)) break;
        if (round == 2) {
            if (!multi) break;
            bool allLoaded = false;
            if (cd.hasPreferred) {
                // Must come before the loop below, which sets remaining back to the full quantity
                // and would hide what the first round left over.
                RecomputeRemaining(currentLoads);
                allLoaded = !AnyRemaining(bd);
            }
            for (auto& b : bd.boxes) b->roundQuantity = b->remaining = b->quantity;
            // The round starts with the piece's containers, as the boxes start with all units.
            for (auto& c : cd.containers) c.availableCount = c.inputAvailability;
            cd.SetContainerCosts();
            // Largest first cannot use fewer than one container. With preferred containers this
            // holds only if that round loaded everything.
            if (bestLoads.Count() == 1 && (!cd.hasPreferred || allLoaded)) {
                opts.containerselectionrule = 7;
                s.Log(OptFmt("========== no round %d ===", 2), false);
                break;
            }
            opts.containerselectionrule = 2;
        } else if (round == 3) {
            if (!flexiRound) break;
            ResetRunState();
            opts.containerselectionrule = 9;
        }
        Progress().Reset();
        if (multi) s.Log(OptFmt("========== round %d === %s ===", round, kRoundNames[round]), false);
        leaveOut.Start(bd);
        // Rules 1 and 2 start with splitting allowed, 3 and 4 without; another rule leaves the
        // flag as it was. Rule 2 withdraws it later for a comparison run.
        if (opts.groupsplittingrule == 1 || opts.groupsplittingrule == 2) s.groupSplitAllowed = true;
        if (opts.groupsplittingrule == 3 || opts.groupsplittingrule == 4) s.groupSplitAllowed = false;
        if (opts.groupsplittingrule == 4) DropIncompleteGroups(bd);

        runTotals.ownBoxCount = 0;
        runTotals.ownBoxVolume = 0;
        runTotals.ownBoxUnits = 0;
        // Each run starts from this copy, so changes a run makes to allTypes don't carry over to
        // the next.
        TBigSet allowedCopy = cd.allTypes;
        bool first = true;
        if (round == 1 && cd.hasPreferred) cd.SelectPreferred(true, allowedCopy);
        if (round == 2 && cd.hasPreferred) cd.SelectPreferred(false, allowedCopy);

        for (;;) {
            cd.allTypes = allowedCopy;
            OptimizeOnce();
            if (opts.everythingmustbeloaded && CurrentUsesZonedContainer()) {
                RecomputeRemaining(currentLoads);
                // Leaves before the run is judged, so an incomplete plan in zoned containers is
                // not kept when everything must be loaded.
                if (AnyRemaining(bd)) break;
            }
            bool extracted = false;
            // Extraction precedes the judgement because the unit comparisons add ownBoxUnits to
            // the loads still listed.
            ExtractOwnBoxLoads(extracted);

            // Judge the run. One that split a group never split is not kept: the group is dropped
            // below and the run repeated.
            const bool splitRun = opts.groupsplittingrule == 4 && RunSplitsAGroup(bd);
            // An empty run that cut a group off is repeated without it.
            const bool cutRun = opts.groupsplittingrule == 4 && RunCutOffAGroup(bd);
            if (bestLoads.IsEmpty() && !splitRun) {
                KeepAsBest();
            } else if (opts.groupsplittingrule == 2 && !first && leaveOut.testBox == -1) {
                // This judges rule 2's run without splitting. More units win and fewer lose; on
                // equal units it wins with no more containers than the best. If 100 units took 3
                // containers, 100 in 3 is kept, while 99 in 2 is not, and splitting is allowed
                // again.
                if (CurrentLoadsMoreUnits())
                    KeepAsBest();
                else if (CurrentLoadsFewerUnits())
                    s.groupSplitAllowed = true;
                else if (runTotals.containers <= bestTotals.containers)
                    KeepAsBest();
                else
                    s.groupSplitAllowed = true;
            } else {
                if (!splitRun && RunIsBetter(g))
                    KeepAsBest();
                else if (leaveOut.testBox >= 0) {
                    // A leave-out trial that brought no gain is undone here, so the next choice
                    // starts from the boxes as they were.
                    leaveOut.singleUnitRemoval = s.singleUnitRemoval;
                    leaveOut.Restore(bd, runTotals);
                }
            }

            // Run again?
            bool again = false;
            // With no plan at all, repeating makes sense only if a group was split or cut off,
            // since dropping that group changes the input.
            if ((bestLoads.IsEmpty() && !splitRun && !cutRun) || s.StopRequested("doonemoreround") ||
                opts.onecontainerperseqno || opts.boxseqiscontainerseq || opts.isVantric || s.debugIter >= 1)
                break;
            if (opts.groupsplittingrule == 4) {
                again = DropGroupsLeftOver(bd, splitRun);
            } else if (extracted) {
                again = true;
            } else {
                // While own-box loads are being extracted, first stays true, so the comparison
                // without splitting waits for a run that extracts nothing.
                again = first && leaveOut.testBox == -1 && opts.groupsplittingrule == 2;
                if (again) s.groupSplitAllowed = false;
                first = false;
            }
            if (!again) {
                leaveOut.singleUnitRemoval = s.singleUnitRemoval;
                // Tried last, when nothing else calls for another run. The loop ends once Choose
                // finds no further box to leave out.
                again = leaveOut.Choose(bd, runTotals);
                if (again) s.Log(OptFmt("== test not in: %d", leaveOut.testBox), false);
            }
            if (!again) break;
            // Reached only if another run follows; after the last one currentLoads must survive,
            // as round 2 reads them to see what is left.
            ResetRunState();
        }

        DropLoadsBelowHardMinimums();
        if (RunHasFeature(opts, ftrSelvorn) && setFlagInOtherThreads) {
            // Picks the other one of slots 0 and 1: variant 0 addresses slot 1, any other variant
            // slot 0.
            const int32_t slot = opts.ThreadVariant() == 0 ? 1 : 0;
            setFlagInOtherThreads(-1, static_cast<TThreadIx>(WorkerOfSlot(opts.threadmask, slot)));
        }
        opts.containerselectionrule = savedRule;
    }
    s.debugIter = savedDebugIter;
}

bool TOpt::RunIsBetter(const tGData& g) const {
    // Here the latest run replaces the best without any comparison.
    if (Options().isNisprel) return true;
    return trv::RunIsBetter(runTotals, bestTotals, g, flexiRound);
}

}  // namespace trv::cle
