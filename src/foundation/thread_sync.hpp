// Threading helpers: the polling lock used for nearly every shared object, the per-job barrier at
// which an engine's search threads meet after every container, and the mapping between a search
// thread's number and its slot in a job's thread mask.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace trv {

// Re-entrant lock taken by polling (one yield, then 1 ms sleeps); a waiter never sleeps in the
// kernel's lock queue. Meant for short critical regions. Also satisfies Lockable, so
// std::lock_guard / std::unique_lock work with it.
class TOpportunisticMutex {
public:
    TOpportunisticMutex() = default;
    TOpportunisticMutex(const TOpportunisticMutex&) = delete;
    TOpportunisticMutex& operator=(const TOpportunisticMutex&) = delete;

    void Acquire();
    // Leaves one level of the owner's hold. A call from a thread that does not hold the lock
    // (including on a free lock) is refused and returns false: it must never free another
    // thread's hold.
    bool Release();
    bool TryAcquire();

    void lock() { Acquire(); }
    void unlock() { Release(); }
    bool try_lock() { return TryAcquire(); }

private:
    std::atomic<std::thread::id> FOwner{};
    int32_t FDepth = 0;  // touched only by the owner
};

// Barrier of one job's search threads. Each thread i signals its arrival (Signal(i)), may work, then
// waits on its go-on event (GetEventId(i).Wait()); once started, the barrier releases every thread
// when all have arrived, cycle after cycle. Arrivals are flags: a thread that signals twice within
// one cycle counts once, and a go-on that a thread has not consumed yet stays set.
// Ending (SignalDone, Interrupt) wakes every waiter and makes every later Signal and wait pass at
// once, so no thread can be left waiting on a barrier that is gone. A thread that stops taking part
// (its search ended, normally or not) leaves for good (Leave), and the others no longer wait for it.
// Always held by shared_ptr: the registry, the engine and every waiter share it.
class TThreadSync : public std::enable_shared_from_this<TThreadSync> {
public:
    // Go-on event of one search thread; empty (false) when there is nothing to wait for: no events
    // yet, an index outside the barrier, or a barrier that has ended.
    class TGoOnEvent {
    public:
        TGoOnEvent() = default;
        explicit operator bool() const { return FSync != nullptr; }
        // Blocks until the barrier releases this thread (true) or ends (false). An empty event returns
        // false at once.
        bool Wait() const;

    private:
        friend class TThreadSync;
        TGoOnEvent(std::shared_ptr<TThreadSync> sync, int32_t index) : FSync(std::move(sync)), FIndex(index) {}
        std::shared_ptr<TThreadSync> FSync;
        int32_t FIndex = -1;
    };

    // A barrier not yet started and without events.
    static std::shared_ptr<TThreadSync> Create(std::string id);

    // (Re)creates the arrival and go-on events of n threads, all unset; every thread takes part.
    void SetNumThreads(int32_t n);
    // Begins releasing cycles; only the first call counts. Started without events the barrier has
    // nothing to wait for and ends at once.
    void Start();
    // Arrival of thread ThreadIx; nothing without events, for an index outside them, or once ended.
    void Signal(int32_t ThreadIx);
    // Arrival of every thread: completes the current cycle at once.
    void SignalAll();
    // Thread ThreadIx stops taking part for good: an arrival of it in the current cycle is taken
    // back, and a cycle that now has every remaining thread arrived is released. Its later arrivals
    // are ignored and it has nothing to wait for. Nothing for an index outside the barrier or a
    // thread that has left already.
    void Leave(int32_t ThreadIx);
    TGoOnEvent GetEventId(int32_t ThreadIx);
    // Logs the interruption and ends the barrier.
    void Interrupt();
    // Ends the barrier.
    void SignalDone();

    const std::string& Id() const { return FId; }
    int32_t NumThreads() const;
    // Threads still taking part (NumThreads less those that have left).
    int32_t Participants() const;
    bool AllDone() const;
    bool Interrupted() const;
    // Cycles released so far.
    uint64_t ReleaseCount() const;

private:
    explicit TThreadSync(std::string id) : FId(std::move(id)) {}
    bool WaitFor(int32_t ThreadIx);
    void ReleaseLocked();
    void ReleaseIfCompleteLocked();
    void EndLocked();

    const std::string FId;
    mutable std::mutex FLock;
    std::condition_variable FChanged;
    // Everything below is guarded by FLock.
    std::vector<uint8_t> FArrived;  // arrival events
    std::vector<uint8_t> FGoOn;     // go-on events
    std::vector<uint8_t> FLeft;     // 1: the thread has left for good
    int32_t FArrivedCount = 0;
    int32_t FParticipants = 0;      // threads that have not left
    bool FStarted = false;
    bool FAllDone = false;
    bool FInterrupted = false;
    uint64_t FReleases = 0;
};

// The barrier registered under the job id, created (not started) and registered on first use.
std::shared_ptr<TThreadSync> GetThreadSync(const std::string& id);
// Ends the barrier registered under id, if any, and removes it from the registry.
void ReleaseThreadSync(const std::string& id);

// Bit position of the worker-th set bit of mask (worker counted from 0). With fewer set bits, the
// position of the first power of two not below mask; a mask of 0 or less gives 0.
int32_t SlotOfWorker(int32_t mask, int8_t worker);

// Number of the thread that runs slot under mask: set bits among bits 0..slot minus one, looking at
// bits 0..2 only; a slot of 3 or more (or a negative one) counts bits 0..2 plus itself.
// Exact for masks of at most four bits.
int32_t WorkerOfSlot(int32_t mask, int32_t slot);

}  // namespace trv
