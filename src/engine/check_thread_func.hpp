// The meeting point of one job stage's optimizer threads, shared by both engines: after every
// loaded container each thread offers what it built, the best offer wins and every thread goes on
// from a copy of it. Also the flags one thread sets in the others and the walk that picks the
// thread whose result the driver returns.
//
// The protocol is here once; each engine derives its own class from TCheckThreadFuncBase (the
// derived class passes itself as TEngine) and supplies what differs: the load and thread types,
// the comparison of offers and of finished threads, and its log lines. What TEngine provides:
//
//   static std::unique_ptr<TLoad> EmptyOffer();       a load without container, volume and weight 0
//   static bool Competes(const TLoad&);               the load has a container type
//   static TThreadIx OfferThread(const TLoad&, TThreadIx fallback);   index in the load's options
//   static std::string JobIdOf(const TLoad&);         the key of the job's barrier
//   static bool WeightLimited(const TLoad&);          the offer switches the ranking to mixed fill
//   void Consider(TThreadIx t, TLoad& cur, double a); under the lock: cur becomes bestCurLC when better
//   void CopyOffer(TThreadIx t, TLoad& cur);          under the lock: bestCurLC into cur
//   void Note(TRendezvousStep, TThreadIx t, const TLoad& cur);   log lines of the steps
//   void OnWaited(TThreadIx t, int64_t ns);           time spent waiting at the barrier
//   TProgress* ProgressOf(int32_t i);                 thread i's flags; nullptr without a search
//   bool RaisesRobotFlag(int32_t i);                  thread i's robot find counts for the others
//   bool QuitsWholeRun(int32_t i);                    a quit aimed at thread i ends its whole run
//   bool HasResult(int32_t i);                        thread i has a finished loaded container
//   TBestFigures (a type, default-constructed before the walk)
//   void Take(int32_t i, TBestFigures& best);         thread i becomes the best: its figures into best
//   bool Beats(int32_t i, const TBestFigures& best);  thread i's result is better than the best's
//
// One object per stage, created by the engine facade before the threads and shared by them all;
// `opt` is the facade's list of the stage's threads, complete before any thread starts and not
// changed while they run.
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/features.hpp"
#include "foundation/thread_sync.hpp"
#include "packing/progress.hpp"

namespace trv {

// What the ranking of two offers at a rendezvous reads of each, in the engine's own terms.
struct tOfferFigures {
    double mixedFill = 0;        // at the rendezvous's weight share
    double containerVolume = 0;  // usable volume of the container type
    double usedHeight = 0;
    bool gripper = false;        // the container type is loaded by a gripper
    int32_t pickups = 999;       // of the gripper plan; 999 without one
    double cogHeight = 0;        // height of the centre of gravity
    TThreadIx thread = 0;        // the offering thread
};

// An offer beats the best so far (which has a container type and volume): the higher mixed fill,
// then the smaller container, then for two gripper loads a height more than 10 % lower, fewer
// pickups, the lower height and the lower centre of gravity; otherwise the lower height, and on a
// tie the lower thread.
inline bool OfferRanksAbove(const tOfferFigures& cur, const tOfferFigures& best) noexcept {
    constexpr double kTol = 1e-5;
    auto exceeds = [](double a, double b) { return a - b > kTol; };
    if (exceeds(cur.mixedFill, best.mixedFill)) return true;
    if (exceeds(best.mixedFill, cur.mixedFill)) return false;
    if (exceeds(best.containerVolume, cur.containerVolume)) return true;
    if (exceeds(cur.containerVolume, best.containerVolume)) return false;
    const double hCur = cur.usedHeight;
    const double hBest = best.usedHeight;
    if (cur.gripper && best.gripper) {
        if (0.9 * hBest > hCur) return true;
        if (1.1 * hBest < hCur) return false;
        if (best.pickups > cur.pickups) return true;
        if (best.pickups < cur.pickups) return false;
        if (hCur < hBest) return true;
        if (hCur > hBest) return false;
        return cur.cogHeight < best.cogHeight;
    }
    if (exceeds(hBest, hCur)) return true;
    if (exceeds(hCur, hBest)) return false;
    return cur.thread < best.thread;
}

// The points of one rendezvous at which an engine may write its log lines.
enum class TRendezvousStep : uint8_t {
    rsEmpty,     // the arrival has no container type: it offers nothing, but still takes the best
    rsOffer,     // a competing arrival, under the lock, before its offer is compared
    rsArrives,   // before the first arrival at the barrier
    rsCopied,    // under the lock, after the best offer was copied into the thread's load
    rsUpdated,   // before the second arrival
    rsReleased,  // after the second release: on to the next loaded container
};

template <class TEngine, class TLoad, class TThread>
class TCheckThreadFuncBase {
public:
    TCheckThreadFuncBase(const TCheckThreadFuncBase&) = delete;
    TCheckThreadFuncBase& operator=(const TCheckThreadFuncBase&) = delete;

    std::shared_ptr<IBufferedLogger> Logger;  // the process-wide log queue
    TOpportunisticMutex lock;                 // guards bestCurLC, LCCopyCnt, weightplaysarole
    int32_t LCCopyCnt = 0;                    // threads that have left the current rendezvous's copy step
    const std::vector<TThread*>* opt = nullptr;  // the stage's threads, index = thread index; not owned
    std::unique_ptr<TLoad> bestCurLC;         // best offer of the current rendezvous; no container: none yet
    bool weightplaysarole = false;            // set for good once an offer was weight-limited

    // The rendezvous of thread threadIx (the index stored in curLC's options wins) with the offer
    // curLC. Every thread taking part arrives here once per loaded container, also with nothing to
    // offer: an offer with a container type competes (an empty one too); one without offers
    // nothing. Every arrival leaves with a copy of the best offer, whatever it brought, so all
    // threads go on from the same loaded container and no arrival order decides the answer. True
    // when some thread offered a container type; false when none did (curLC is then left as it
    // came) or the barrier has ended (an interrupt; curLC may then hold the best or its own).
    bool CheckThreads(TThreadIx threadIx, TLoad& curLC);
    // notthisthread in range: when that thread raises the robot flag, every other thread's
    // robot-found flag is set. Otherwise specificthread in range: its quit flag is set, aimed at
    // the current loaded container unless its quits end the whole run. Indexes outside: nothing.
    void SetFlagInOtherThreads(TThreadIx notthisthread, TThreadIx specificthread);
    // After the run: the thread whose result the driver returns; 0 with fewer than two threads or
    // no result at all. The first thread with a result starts; a later one replaces it only when
    // it beats it, so ties stay with the lower index.
    TThreadIx FindBestThreadIndex();

    int32_t NumThreads() const noexcept { return opt != nullptr ? static_cast<int32_t>(opt->size()) : 0; }
    // Thread i of the list; nullptr outside it.
    TThread* Thread(int32_t i) const noexcept {
        return i >= 0 && i < NumThreads() ? (*opt)[static_cast<std::size_t>(i)] : nullptr;
    }

protected:
    explicit TCheckThreadFuncBase(const std::vector<TThread*>* aOpt)
        : Logger(GetBufferedLogger()), opt(aOpt), bestCurLC(TEngine::EmptyOffer()) {}
    ~TCheckThreadFuncBase() = default;

private:
    TEngine& Engine() noexcept { return static_cast<TEngine&>(*this); }
    // Waits for this thread's release; false when the barrier has ended.
    bool WaitRelease(TThreadSync& sync, TThreadIx t);
};

template <class TEngine, class TLoad, class TThread>
bool TCheckThreadFuncBase<TEngine, TLoad, TThread>::WaitRelease(TThreadSync& sync, TThreadIx t) {
    const TThreadSync::TGoOnEvent ev = sync.GetEventId(t);
    const auto since = std::chrono::steady_clock::now();
    const bool released = ev && ev.Wait();
    Engine().OnWaited(t, std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - since)
                             .count());
    return released;
}

template <class TEngine, class TLoad, class TThread>
bool TCheckThreadFuncBase<TEngine, TLoad, TThread>::CheckThreads(TThreadIx threadIx, TLoad& curLC) {
    const TThreadIx t = TEngine::OfferThread(curLC, threadIx);
    const bool competes = TEngine::Competes(curLC);
    const std::shared_ptr<TThreadSync> sync = GetThreadSync(TEngine::JobIdOf(curLC));
    const bool weightLimited = competes && TEngine::WeightLimited(curLC);

    // An empty arrival still takes both steps: it must not leave the others waiting at the
    // barrier, and it must not go on without the load the others go on from.
    if (competes) {
        std::lock_guard guard(lock);
        Engine().Note(TRendezvousStep::rsOffer, t, curLC);
        Engine().Consider(t, curLC, weightplaysarole ? 0.66666 : 1.0);
    } else {
        Engine().Note(TRendezvousStep::rsEmpty, t, curLC);
    }

    Engine().Note(TRendezvousStep::rsArrives, t, curLC);
    sync->Signal(t);

    if (TProgress* mine = Engine().ProgressOf(t); mine != nullptr && mine->quitting.load()) {
        std::lock_guard guard(lock);
        const bool curOnly = !mine->QuittingNotJustCurLC();
        for (int32_t i = 0; i < NumThreads(); ++i) {
            TProgress* p = Engine().ProgressOf(i);
            if (p == nullptr) continue;
            if (curOnly)
                p->StopCurLC();
            else
                p->StopRun();
        }
    }

    // An ended barrier (an interrupt) has no best offer to hand out.
    if (!WaitRelease(*sync, t)) return false;

    bool offered = false;
    {
        std::lock_guard guard(lock);
        offered = TEngine::Competes(*bestCurLC);
        // Also into an arrival without a load of its own: a thread that kept its empty load while
        // the others took the best would plan the same units again, or answer without them.
        if (offered) {
            Engine().CopyOffer(t, curLC);
            Engine().Note(TRendezvousStep::rsCopied, t, curLC);
        }
        // Every offer has been compared by now (the release needs every arrival), so the switch
        // can only affect the next rendezvous.
        weightplaysarole = weightplaysarole || weightLimited;
        // The last thread to copy resets before anybody can be released into the next rendezvous:
        // the second wait below holds everyone until then.
        if (++LCCopyCnt >= sync->Participants()) {
            LCCopyCnt = 0;
            bestCurLC = TEngine::EmptyOffer();
        }
    }

    Engine().Note(TRendezvousStep::rsUpdated, t, curLC);
    sync->Signal(t);
    // Always the second wait, also when the run is being stopped: a thread that skipped it would
    // leave its release pending and run through the next rendezvous unsynchronised.
    if (!WaitRelease(*sync, t)) return false;
    Engine().Note(TRendezvousStep::rsReleased, t, curLC);
    return offered;
}

template <class TEngine, class TLoad, class TThread>
void TCheckThreadFuncBase<TEngine, TLoad, TThread>::SetFlagInOtherThreads(TThreadIx notthisthread,
                                                                          TThreadIx specificthread) {
    const int32_t n = NumThreads();
    if (notthisthread >= 0 && notthisthread < n) {
        if (!Engine().RaisesRobotFlag(notthisthread)) return;
        for (int32_t i = 0; i < n; ++i) {
            if (i == notthisthread) continue;
            if (TProgress* p = Engine().ProgressOf(i)) p->robotokfound.store(true);
        }
    } else if (specificthread >= 0 && specificthread < n) {
        TProgress* p = Engine().ProgressOf(specificthread);
        if (p == nullptr) return;
        // A current-container stop never turns a stop of the whole run (an interrupt) back into one.
        if (Engine().QuitsWholeRun(specificthread))
            p->StopRun();
        else
            p->StopCurLC();
    }
}

template <class TEngine, class TLoad, class TThread>
TThreadIx TCheckThreadFuncBase<TEngine, TLoad, TThread>::FindBestThreadIndex() {
    const int32_t n = NumThreads();
    if (n < 2) return 0;
    int32_t best = -1;
    for (int32_t i = 0; i < n && best < 0; ++i)
        if (Engine().HasResult(i)) best = i;
    if (best < 0) return 0;
    // Taken over in place: a figure the new best lacks (a gripper plan) keeps the old value.
    typename TEngine::TBestFigures figures{};
    Engine().Take(best, figures);
    for (int32_t j = best + 1; j < n; ++j) {
        if (!Engine().HasResult(j) || !Engine().Beats(j, figures)) continue;
        best = j;
        Engine().Take(j, figures);
    }
    return static_cast<TThreadIx>(best);
}

}  // namespace trv
