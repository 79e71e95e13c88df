// The thread body: the stage split into pieces (sequence numbers, purchase orders or the whole
// stage), each planned by the rounds and its best run appended to the results.
#include <algorithm>
#include <limits>

#include "cle/opt.hpp"
#include "cle/opt_text.hpp"
#include "cle/pick_zones.hpp"
#include "cle/sol.hpp"
#include "engine/run_limit.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

void TOpt::Execute() {
    TXMLOptInfo& opts = Options();
    tBData& bd = Boxes();
    TCData& cd = Containers();
    opts.StartTimer();
    opts.ResolveConflicts();

    if (opts.containerselectionrule == 10 && bd.numPickZones == 0) opts.containerselectionrule = 3;
    if (opts.containerselectionrule == 10) {
        DropUnneededZones();
        prepassRunning = true;
        SingleZonePrepass();
        prepassRunning = false;
        EstimateUtilization();
        // The matchings share out what the pre-pass left; its containers do not count against them.
        for (auto& b : bd.boxes) b->roundQuantity = b->remaining;
        for (auto& c : cd.containers) c.availability = c.inputAvailability;
        zones->MatchBoxZones();
        RunRounds();
        AppendBestToResults();
        return;
    }

    if (!opts.sequencemixok || opts.onecontainerperseqno) {
        int32_t previous = -1;
        const std::size_t passes = bd.batches.size();
        for (std::size_t pass = 0; pass < passes; ++pass) {
            int32_t next = std::numeric_limits<int32_t>::max();
            for (const auto& batch : bd.batches)
                if (batch->sequence > previous && batch->sequence < next) next = batch->sequence;
            if (next == std::numeric_limits<int32_t>::max()) break;  // fewer sequences than batches
            previous = next;
            sol->Log(OptFmt("== No seq mix - doing seq = %d", next), false);

            PrepareSequencePiece(bd, cd, opts, next);
            RunRounds();
            AppendBestToResults();
            if (RunQuitRequested(Progress())) break;  // the time limit leaves no piece unplanned
        }
        return;
    }

    if (bd.highestComponent == -1 && bd.severalCombiCodes && !RunHasFeature(opts, ftrMorquell)) bd.NumberComponents();
    const int32_t first = bd.highestComponent == -1 ? -1 : 0;
    if (!cd.containers.empty() && cd.containers.front().settings.maxnumpospercontainer <= 1 &&
        bd.highestComponent != -1) {
        for (int32_t p = first; p <= bd.highestComponent; ++p) {
            if (p != -1) sol->Log(OptFmt("POPOPOPOPOPOPOPOPOPOPOPOPOPOPOPOPOPO %d", p), false);
            PreparePOPiece(bd, cd, p);
            RunRounds();
            AppendBestToResults();
            if (RunQuitRequested(Progress())) break;
        }
        return;
    }

    RunRounds();
    AppendBestToResults();
}

}  // namespace trv::cle
