// The meeting point of one job stage's optimizer threads: after every loaded container each thread
// offers what it built, the best offer wins and every thread goes on from a copy of it. Also the
// flags one thread sets in the others, and the choice of the thread whose result the driver returns.
//
// One object per stage, created by the engine facade before the threads and shared by them all;
// `opt` is the facade's list of the stage's threads, complete before any thread starts and not
// changed while they run.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cle/final_load.hpp"
#include "foundation/features.hpp"
#include "foundation/thread_sync.hpp"

namespace trv {
class IBufferedLogger;
}

namespace trv::cle {

class TOpt;

class TCheckThreadFunc {
public:
    explicit TCheckThreadFunc(const std::vector<TOpt*>* aOpt = nullptr);
    ~TCheckThreadFunc();
    TCheckThreadFunc(const TCheckThreadFunc&) = delete;
    TCheckThreadFunc& operator=(const TCheckThreadFunc&) = delete;

    std::shared_ptr<IBufferedLogger> Logger;  // the process-wide log queue; not written here
    TOpportunisticMutex lock;                 // guards bestCurLC, LCCopyCnt, weightplaysarole, rendezvousOffered
    int32_t LCCopyCnt = 0;                    // threads that have left the current rendezvous's copy step
    const std::vector<TOpt*>* opt = nullptr;  // the stage's threads, index = thread index; not owned
    std::unique_ptr<TFinalLoad> bestCurLC;    // best offer of the current rendezvous; no container: none yet
    bool weightplaysarole = false;            // set for good once an offer was weight-limited

    // The rendezvous of thread threadIx (the index stored in curLC's options) with the offer curLC.
    // Every thread taking part arrives here once per loaded container, also with nothing to offer:
    // an offer with a container type competes (an empty one too); one without takes no part and
    // leaves as it came. On return curLC holds a copy of the best offer, re-bound to curLC's own
    // model. True when some thread offered a container type; false when none did or the barrier
    // has ended (an interrupt), in which case curLC is left as it came.
    bool CheckThreads(TThreadIx threadIx, TFinalLoad& curLC);
    // notthisthread in range: with ftrHZV in its options every other thread's robot-found flag is
    // set. Otherwise specificthread in range: its quit flag is set, aimed at the current loaded
    // container unless it runs ftrSelvorn.
    void SetFlagInOtherThreads(TThreadIx notthisthread, TThreadIx specificthread);
    // After the run: the thread whose result the driver returns.
    TThreadIx FindBestThreadIndex();
    // Gathers the first loaded container of every thread into thread 0 in the single-container
    // thread modes. Kept for the interface; the facade has its own.
    void CombineThreadResults();

    // The comparison of an offer against the best so far; a is the weighting of the mixed fill
    // (0.66666 once weight plays a role, else 1.0) and t the offering thread's index.
    static bool OfferIsBetter(const TFinalLoad& cur, TThreadIx t, const TFinalLoad& best, double a);
    // An offer that is weight-limited: 75 % of the weight capacity and of the volume cap, and a
    // volume fraction below its weight fraction.
    static bool WeightLimited(const TFinalLoad& load);

private:
    // Empties bestCurLC whole for the next rendezvous.
    void ResetBest();
    int32_t NumThreads() const noexcept { return opt != nullptr ? static_cast<int32_t>(opt->size()) : 0; }
    // Thread i of the list; nullptr outside it.
    TOpt* Thread(int32_t i) const noexcept {
        return i >= 0 && i < NumThreads() ? (*opt)[static_cast<std::size_t>(i)] : nullptr;
    }
};

}  // namespace trv::cle
