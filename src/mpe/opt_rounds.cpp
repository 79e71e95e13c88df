// The thread body and the rounds: the stage split into pieces (sequence numbers, purchase orders
// or the whole stage), each planned by rounds of complete runs, the best run of each appended.
#include <algorithm>
#include <limits>
#include <string>

#include "engine/run_limit.hpp"
#include "engine/run_loads.hpp"
#include "foundation/thread_sync.hpp"
#include "model/opt_info.hpp"
#include "mpe/opt.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {

// Picks one way to split the stage and returns after it: special layers as a whole, by sequence
// number, by component, or everything at once. RunRounds clears the best run when it starts, so
// AppendBestToResults has to follow it before the next piece.
void TOpt::Execute() {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    TCData& cd = Containers();
    tSol& s = *sol;
    opts.StartTimer();
    opts.ResolveConflicts();
    if (RunHasFeature(opts, ftrDRoK)) {
        opts.eachseqmustbefinished = true;
        opts.maxseqlookahead = 0;
    }

    if (opts.HasPalletMode(pmSpecialLayers) && !opts.HasThreadMode(thmBestSingleLC)) {
        Progress().quitting = false;
        RunRounds();
        AppendBestToResults();
        return;
    }

    if (!opts.sequencemixok || opts.onecontainerperseqno) {
        int32_t lastSeq = -1;
        const std::size_t pieces = bd.batches.size();
        // Each pass takes the lowest sequence number above the last one. Batches with 3, 1, 3 give
        // the pieces 1 and 3, and the third pass finds none. The two limits used here suit numbers
        // from 0 to 999998.
        for (std::size_t piece = 0; piece < pieces; ++piece) {
            int32_t seq = 999999;
            for (const auto& batch : bd.batches)
                if (batch->sequence > lastSeq && batch->sequence < seq) seq = batch->sequence;
            if (seq == 999999) break;  // fewer sequence numbers than batches
            lastSeq = seq;
            s.Logf(true, "== No seq mix - doing seq = %d", seq);

            PrepareSequencePiece(bd, cd, opts, seq);
            RunRounds();
            AppendBestToResults();
            if (RunQuitRequested(Progress())) break;  // the time limit leaves no piece unplanned
        }
        return;
    }

    // Numbered only if that has not been done yet; -1 stands for no components, and the split
    // below then does not apply.
    if (bd.highestComponent == -1 && bd.severalCombiCodes) bd.NumberComponents();
    if (!cd.containers.empty() && cd.containers.front().settings.maxnumpospercontainer <= 1 &&
        bd.highestComponent != -1) {
        for (int32_t po = 0; po <= bd.highestComponent; ++po) {
            s.Logf(true, "POPOPOPOPOPOPOPOPOPOPOPOPOPOPOPOPOPO %d", po);
            PreparePOPiece(bd, cd, po);
            RunRounds();
            AppendBestToResults();
            if (RunQuitRequested(Progress())) break;
        }
        return;
    }

    RunRounds();
    AppendBestToResults();
}

// Rule 7 runs a round with rule 3 and one with rule 2, rule 9 adds a third with rule 9, and other
// rules get one round as they are. The best run is cleared once up front, so the rounds compete
// for the same place.
void TOpt::RunRounds() {
    TXMLOptInfo& opts = Options();
    TCData& cd = Containers();
    tSol& s = *sol;

    bestLCs.Clear();
    bestRun.ClearLoaded();
    if (!cd.containers.empty()) {
        TContainerInfo& c0 = cd.containers.front();
        // A height changed while an earlier piece was planned must not carry over into this one.
        c0.height = c0.savedHeight;
    }
    const std::string features = "Features # " + FeatureSetToStr(opts.featureset);
    const std::string modes = "Pallet modes # " + PalletModeSetToStr(opts.palletmodes);
    Log(features);
    Log(modes);
    s.Log(features, true);
    s.Log(modes, true);

    const uint8_t savedRule = opts.containerselectionrule;
    flexiFitWanted = savedRule == 9;
    const bool twoRounds = savedRule == 7 || savedRule == 9;
    if (twoRounds) opts.containerselectionrule = 3;

    for (int32_t round = 1; round <= 3; ++round) {
        if (round == 2) {
            if (!twoRounds) break;
            // The previous round used up the quantities, so they are restored before the goods are
            // planned again.
            ResetBoxes();
            opts.containerselectionrule = 2;
        } else if (round == 3) {
            if (!flexiFitWanted) break;
            ResetBoxes();
            opts.containerselectionrule = 9;
        }
        OneRound(round, twoRounds);
    }
    // A later piece starts its rounds from the job's rule again.
    opts.containerselectionrule = savedRule;
}

// Repeats OptimizeOnce with small changes, such as a dropped group, reuse of the open group or a
// box type left out, and keeps the best run. The groupsplittingrule decides which changes are
// tried.
void TOpt::OneRound(int32_t round, bool twoRounds) {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    TCData& cd = Containers();
    tSol& s = *sol;
    static const char* const kRoundNames[] = {"", "min cost", "largest 1st", "flexi fit"};

    Progress().Reset();
    if (twoRounds) s.Logf(true, "========== round %d === %s ===", round, kRoundNames[round]);
    tLeaveOut leaveOut;
    leaveOut.Start(bd);
    const uint8_t gsr = opts.groupsplittingrule;
    if (gsr == 1) s.ReuseOpenGroup = true;
    if (gsr >= 2 && gsr <= 4) s.ReuseOpenGroup = false;
    if (gsr == 4) DropIncompleteGroups(bd);

    curRun.ownBoxCount = 0;
    curRun.ownBoxVolume = 0;
    curRun.ownBoxUnits = 0;
    bool groupDropped = false;
    const TBigSet saved = cd.allTypes;
    bool first = true;

    bool more = true;
    while (more) {
        // OptimizeOnce removes types from this set as their stock runs out, so each run starts
        // from the saved copy.
        cd.allTypes = saved;
        OptimizeOnce();
        more = false;
        TakeOutUnitLoads(more);

        // Keep or drop the run. One that split a group never split is not kept: the group is
        // dropped below and the run repeated.
        const bool splitRun = gsr == 4 && RunSplitsAGroup(bd);
        // An empty run that cut a group off is repeated without it.
        const bool cutRun = gsr == 4 && RunCutOffAGroup(bd);
        if (splitRun) {
            if (leaveOut.testBox >= 0) leaveOut.Restore(bd, curRun);
        } else if (bestLCs.IsEmpty() || groupDropped) {
            // After a group was dropped the run covers other goods than the best so far, so it
            // replaces that without a comparison.
            KeepAsBest();
        } else if (gsr != 2 || first || leaveOut.testBox >= 0) {
            if (RunIsBetter())
                KeepAsBest();
            else if (leaveOut.testBox >= 0)
                leaveOut.Restore(bd, curRun);
        } else if (MoreUnitsThanBest()) {
            KeepAsBest();
        } else if (FewerUnitsThanBest()) {
            // The repeat with the open group reused is judged by units first and by containers
            // when they are equal: 100 units in 4 containers beat 100 in 5. If it loses, reuse is
            // switched off again.
            s.ReuseOpenGroup = false;
        } else if (curRun.containers < bestRun.containers) {
            KeepAsBest();
        } else {
            s.ReuseOpenGroup = false;
        }

        // One more run?
        if ((bestLCs.IsEmpty() && !splitRun && !cutRun) || s.StopRequested("doonemoreround") ||
            opts.onecontainerperseqno ||
            opts.boxseqiscontainerseq || s.BuildOpts.DebugIter >= 1)
            break;
        if (gsr == 4) {
            if (DropGroupsLeftOver(bd, splitRun)) {
                groupDropped = true;
                more = true;
            }
        } else if (!more) {
            // Asks for one repeat with the open group reused, provided the best run has more than
            // one load.
            more = first && leaveOut.testBox < 0 && gsr == 2 && bestLCs.Count() > 1;
            if (more) s.ReuseOpenGroup = true;
            first = false;
        }
        if (!more) {
            // Leaving out a box type is tried last, when nothing else called for another run.
            more = leaveOut.Choose(bd, curRun);
            if (more) s.Logf(true, "== test not in: %d", leaveOut.testBox);
        }
        if (more) ResetBoxes();
    }

    DropBestBelowHardMinimums();
    if (RunHasFeature(opts, ftrSelvorn) && SetFlagInOtherThreads) {
        // Addresses the opposite slot: variant 0 signals the worker of slot 1, other variants that
        // of slot 0.
        const int32_t slot = opts.ThreadVariant() == 0 ? 1 : 0;
        SetFlagInOtherThreads(-1, static_cast<TThreadIx>(WorkerOfSlot(opts.threadmask, slot)));
    }
}

}  // namespace trv::mpe
