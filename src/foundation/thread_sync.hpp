// Threading helpers: the polling lock used for nearly every shared object, and the mapping between
// a search thread's number and its slot in a job's thread mask.
#pragma once

#include <atomic>
#include <cstdint>
#include <thread>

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

// Bit position of the worker-th set bit of mask (worker counted from 0). With fewer set bits, the
// position of the first power of two not below mask; a mask of 0 or less gives 0.
int32_t SlotOfWorker(int32_t mask, int8_t worker);

// Number of the thread that runs slot under mask: set bits among bits 0..slot minus one, looking at
// bits 0..2 only; a slot of 3 or more (or a negative one) counts bits 0..2 plus itself.
// Exact for masks of at most four bits.
int32_t WorkerOfSlot(int32_t mask, int32_t slot);

}  // namespace trv
