// The pallet engine's side of the threads' meeting point (the protocol itself is the shared one of
// engine/check_thread_func.hpp): its offer comparison, the log lines of every rendezvous, the robot
// flag on ftrDRoK, its best-thread rules and its own merge of the threads' results.
//
// Bound to the engine's optimizer thread type TThread, which offers (all read only after the
// threads have started, apart from the progress flags):
//   sol          pointer-like to the thread's tSol, empty while it has no search object
//   resultLoads  TObjList<TFinalLoad>, the thread's finished loaded containers
//   bestRun      the totals of its best run: units, ownBoxUnits, containers, ownBoxCount,
//                containerVolume, shippingCost
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/check_thread_func.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "mpe/final_load.hpp"
#include "mpe/sol.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {

// The offer rule of the rendezvous: cur (from thread t) beats best. a weights the mixed fill
// (0.66666 once weight plays a role, else 1.0). An empty best (no container, or volume 0) loses.
bool OfferIsBetter(const TFinalLoad& cur, TThreadIx t, const TFinalLoad& best, double a);
// A weight-bound offer: 75 % of the weight capacity and of the volume cap, and a volume fraction
// below its weight fraction. Once one was offered, later rendezvous count weight in.
bool WeightBound(const TFinalLoad& load);

// What the choice of the best thread reads of one finished thread: its last loaded container and
// its best-run totals.
struct tThreadResult {
    int32_t threadIndex = 0;
    bool hasGripperPlan = false;
    int32_t pickups = 999;          // of the gripper plan; 999 without one
    double volume = 0;
    double height = 0;              // used height
    double cog = 0;                 // height of the centre of gravity
    bool multiLayer = false;        // more than one layer
    int32_t variant = 0;            // thread variant of the load's options
    bool hzv = false;               // the load's options have ftrHZV
    bool gripperLoaded = false;     // the load's container is loaded by the gripper robot
    bool costsInUse = false;        // the load's container set has container costs
    bool withheld = false;          // the box data withheld a box type
    int32_t units = 0;              // units + units left out into own boxes
    int32_t lcs = 0;                // loaded containers + own-box shipments
    double containerVolume = 0;
    double cost = 0;
    int32_t requested = 0;          // units requested of the thread
    int32_t loadable = 0;           // units the thread could load
};
// The best thread so far, as the walk keeps it.
struct tBestThread {
    int32_t pickups = 999;  // kept from an earlier best when the new one has no gripper plan
    double volume = 0, height = 0, cog = 0, containerVolume = 0, cost = 0;
    int32_t units = 0, lcs = 0, variant = 0;
    bool allIn = false, multiLayer = false;
};
// c becomes the best: its figures into best.
void TakeBestThread(const tThreadResult& c, tBestThread& best);
// c's result is better than the best's. Writes a trace line into last once it gets past the unit
// and container counts.
bool BeatsBestThread(const tThreadResult& c, const tBestThread& best, const TFinalLoad& last);
// The figures of a thread from its last loaded container (its centre of gravity computed afresh)
// and totals.
tThreadResult ThreadResultOf(TFinalLoad& last, int32_t units, int32_t lcs, double containerVolume, double cost,
                             const tBData* boxes);
// The lines of the rendezvous in the server's log; empty for a step without one.
std::string RendezvousLine(TRendezvousStep step, TThreadIx t, const std::string& jobId, int32_t lcNumber);
// The trace lines of the rendezvous in the load's trace; empty for a step without one.
std::string RendezvousTrace(TRendezvousStep step, TThreadIx t, const TFinalLoad& cur);

template <class TThread>
class TCheckThreadFunc : public TCheckThreadFuncBase<TCheckThreadFunc<TThread>, TFinalLoad, TThread> {
    using TBase = TCheckThreadFuncBase<TCheckThreadFunc<TThread>, TFinalLoad, TThread>;

public:
    explicit TCheckThreadFunc(const std::vector<TThread*>* aOpt = nullptr) : TBase(aOpt) {}

    using TBase::Thread;
    using TBase::NumThreads;

    // Gathers the threads' results into thread 0: every loaded container of the others in thread
    // order; under ftrDRoK only first loaded containers, and once some thread loaded everything,
    // only those that did (thread 0's own first one leaves when it did not).
    void CombineThreadResults();

    // ---- the protocol's hooks ----
    static std::unique_ptr<TFinalLoad> EmptyOffer() {
        return std::make_unique<TFinalLoad>(nullptr, false, nullptr, nullptr, nullptr, nullptr);
    }
    static bool Competes(const TFinalLoad& x) noexcept { return x.container != nullptr; }
    static TThreadIx OfferThread(const TFinalLoad& x, TThreadIx fallback) noexcept {
        return x.optinfo != nullptr ? x.optinfo->threadindex : fallback;
    }
    static std::string JobIdOf(const TFinalLoad& x) { return x.optinfo != nullptr ? x.optinfo->jobId : ""; }
    static bool WeightLimited(const TFinalLoad& x) { return WeightBound(x); }

    void Consider(TThreadIx t, TFinalLoad& cur, double a) {
        // A failure must not stop this thread short of the barrier: the others wait there.
        try {
            if (!OfferIsBetter(cur, t, *this->bestCurLC, a)) return;
            cur.BuildWarnings();
            this->bestCurLC = cur.Clone();
        } catch (const std::exception& e) {
            cur.Log(std::string("##ABCD offer not taken: ") + e.what(), true);
        }
    }
    void CopyOffer(TThreadIx /*t*/, TFinalLoad& cur) {
        try {
            this->bestCurLC->CopyTo(cur, true);
        } catch (const std::exception& e) {
            // A copy that cannot be made into this thread's model leaves it without a load.
            cur.ClearLoad();
            cur.Log(std::string("##ABCD copy failed: ") + e.what(), true);
        }
    }
    void Note(TRendezvousStep step, TThreadIx t, const TFinalLoad& cur);
    // Measurement only (the stage benchmark reads it); nothing decides by it.
    void OnWaited(TThreadIx /*t*/, int64_t ns) { FWaitedNs.fetch_add(ns, std::memory_order_relaxed); }
    // Time all threads of the stage spent waiting at the rendezvous, summed, in ns.
    int64_t WaitedNs() const noexcept { return FWaitedNs.load(std::memory_order_relaxed); }
    TProgress* ProgressOf(int32_t i) {
        tSol* s = Sol(i);
        return s != nullptr ? s->Progress.get() : nullptr;
    }
    bool RaisesRobotFlag(int32_t i) {
        tSol* s = Sol(i);
        return s != nullptr && s->Options != nullptr && s->Options->isDRoK;
    }
    bool QuitsWholeRun(int32_t i) {
        tSol* s = Sol(i);
        return s != nullptr && s->Options != nullptr && RunHasFeature(*s->Options, ftrSelvorn);
    }

    using TBestFigures = tBestThread;
    bool HasResult(int32_t i) {
        TThread* o = Thread(i);
        if (o == nullptr || o->resultLoads.IsEmpty() || Sol(i) == nullptr) return false;
        return !Result(i).withheld;
    }
    void Take(int32_t i, TBestFigures& best) { TakeBestThread(Result(i), best); }
    bool Beats(int32_t i, const TBestFigures& best) {
        return BeatsBestThread(Result(i), best, *Thread(i)->resultLoads.Last());
    }

private:
    std::atomic<int64_t> FWaitedNs{0};

    tSol* Sol(int32_t i) const {
        TThread* o = Thread(i);
        return o != nullptr && o->sol ? &*o->sol : nullptr;
    }
    tThreadResult Result(int32_t i) {
        TThread& o = *Thread(i);
        return ThreadResultOf(*o.resultLoads.Last(), o.bestRun.units + o.bestRun.ownBoxUnits,
                              o.bestRun.containers + o.bestRun.ownBoxCount, o.bestRun.containerVolume,
                              o.bestRun.shippingCost, Sol(i)->BData.get());
    }
    // A clone of load re-bound to thread 0's model.
    std::unique_ptr<TFinalLoad> CloneIntoFirst(const TFinalLoad& load);
};

template <class TThread>
void TCheckThreadFunc<TThread>::Note(TRendezvousStep step, TThreadIx t, const TFinalLoad& cur) {
    if (cur.Logging()) {
        const std::string trace = RendezvousTrace(step, t, cur);
        if (!trace.empty()) cur.Log(trace);
    }
    tSol* s = Sol(t);
    const std::string line = RendezvousLine(step, t, JobIdOf(cur), s != nullptr ? s->LCIndex : 0);
    if (!line.empty() && this->Logger) this->Logger->Log(line, 4, LL_INFO);
}

template <class TThread>
std::unique_ptr<TFinalLoad> TCheckThreadFunc<TThread>::CloneIntoFirst(const TFinalLoad& load) {
    tSol& first = *Sol(0);
    std::unique_ptr<TFinalLoad> clone = load.Clone();
    clone->bdat = first.BData.get();
    clone->cdat = first.CData.get();
    clone->gdat = first.GData.get();
    clone->optinfo = first.Options.get();
    clone->RebindToOwnData();
    return clone;
}

template <class TThread>
void TCheckThreadFunc<TThread>::CombineThreadResults() {
    const int32_t n = NumThreads();
    if (n <= 1 || Sol(0) == nullptr) return;
    TObjList<TFinalLoad>& firstList = Thread(0)->resultLoads;
    if (!Sol(0)->Options->isDRoK) {
        for (int32_t i = 1; i < n; ++i) {
            TThread* o = Thread(i);
            if (o == nullptr) continue;
            for (const auto& load : o->resultLoads) firstList.Add(CloneIntoFirst(*load));
        }
        for (int32_t i = n - 1; i >= 1; --i)
            if (Thread(i) != nullptr) Thread(i)->resultLoads.ClearWithFree();
        return;
    }
    bool anyAll = false;
    for (int32_t i = 0; i < n; ++i) {
        TThread* o = Thread(i);
        if (o != nullptr && !o->resultLoads.IsEmpty() && o->resultLoads.First()->allloaded) anyAll = true;
    }
    for (int32_t i = 1; i < n; ++i) {
        TThread* o = Thread(i);
        if (o == nullptr || o->resultLoads.IsEmpty()) continue;
        if (anyAll && !o->resultLoads.First()->allloaded) continue;
        std::unique_ptr<TFinalLoad> clone = CloneIntoFirst(*o->resultLoads.First());
        o->resultLoads.ClearWithFree();
        firstList.Add(std::move(clone));
    }
    if (anyAll && !firstList.IsEmpty() && !firstList.First()->allloaded) firstList.Delete(0);
}

}  // namespace trv::mpe
