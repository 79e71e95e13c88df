/*
 * Implements a polling re-entrant lock, a reusable barrier for numbered threads, a registry
 * sharing barriers by id, and the conversion between worker numbers and mask slots. A barrier
 * cycle runs from Signal through ReleaseIfCompleteLocked to ReleaseLocked, which sets go-on flags
 * that WaitFor consumes one by one. The flags and counters of a barrier change under its FLock,
 * and FChanged wakes waiters to look at them again. SetNumThreads belongs before Start, since
 * starting without events ends the barrier.
 */
#include "foundation/thread_sync.hpp"

#include <algorithm>

#include <chrono>
#include <shared_mutex>
#include <unordered_map>

#include "foundation/buffered_logger.hpp"

namespace trv {

bool TOpportunisticMutex::TryAcquire() {
    const std::thread::id me = std::this_thread::get_id();
    // Relaxed order is enough here: no other thread stores this thread's id, so a match proves
    // that the caller already holds the lock.
    if (FOwner.load(std::memory_order_relaxed) == me) {
        ++FDepth;
        return true;
    }
    std::thread::id none{};
    // Acquire order pairs with the release store in Release, so the new owner sees the writes of
    // the previous one, FDepth included.
    if (FOwner.compare_exchange_strong(none, me, std::memory_order_acquire, std::memory_order_relaxed)) {
        FDepth = 1;
        return true;
    }
    return false;
}

void TOpportunisticMutex::Acquire() {
    if (TryAcquire()) return;
    std::this_thread::yield();
    while (!TryAcquire()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

bool TOpportunisticMutex::Release() {
    if (FOwner.load(std::memory_order_relaxed) != std::this_thread::get_id()) return false;
    // FDepth must be finished with before the store, because another thread may take the lock and
    // set FDepth right after it.
    if (--FDepth == 0) FOwner.store(std::thread::id{}, std::memory_order_release);
    return true;
}

// ---- TThreadSync -----------------------------------------------------------------------------

std::shared_ptr<TThreadSync> TThreadSync::Create(std::string id) {
    return std::shared_ptr<TThreadSync>(new TThreadSync(std::move(id)));
}

void TThreadSync::SetNumThreads(int32_t n) {
    if (n < 0) n = 0;
    std::lock_guard lock(FLock);
    FArrived.assign(static_cast<size_t>(n), 0);
    FGoOn.assign(static_cast<size_t>(n), 0);
    FLeft.assign(static_cast<size_t>(n), 0);
    FArrivedCount = 0;
    FParticipants = n;
    // Waiters whose index no longer exists must not stay behind.
    FChanged.notify_all();
}

void TThreadSync::Start() {
    std::lock_guard lock(FLock);
    if (FStarted) return;
    FStarted = true;
    // Arrivals signalled before Start are kept, so a complete set of them releases the first cycle
    // here.
    if (FArrived.empty())
        EndLocked();
    else
        ReleaseIfCompleteLocked();
}

void TThreadSync::Signal(int32_t ThreadIx) {
    std::lock_guard lock(FLock);
    if (FAllDone || ThreadIx < 0 || static_cast<size_t>(ThreadIx) >= FArrived.size()) return;
    const size_t ix = static_cast<size_t>(ThreadIx);
    if (FLeft[ix] != 0) return;
    if (FArrived[ix] == 0) {
        FArrived[ix] = 1;
        ++FArrivedCount;
    }
    ReleaseIfCompleteLocked();
}

void TThreadSync::SignalAll() {
    std::lock_guard lock(FLock);
    if (FAllDone || FArrived.empty()) return;
    FArrivedCount = 0;
    for (size_t i = 0; i < FArrived.size(); ++i) {
        FArrived[i] = FLeft[i] == 0 ? 1 : 0;
        FArrivedCount += FArrived[i];
    }
    if (FStarted) ReleaseLocked();
}

void TThreadSync::Leave(int32_t ThreadIx) {
    std::lock_guard lock(FLock);
    if (ThreadIx < 0 || static_cast<size_t>(ThreadIx) >= FLeft.size()) return;
    const size_t ix = static_cast<size_t>(ThreadIx);
    if (FLeft[ix] != 0) return;
    FLeft[ix] = 1;
    --FParticipants;
    // Taking the arrival back keeps both counts comparable. With three participants and threads 0
    // and 1 arrived, thread 2 leaving gives 2 of 2 and releases the cycle.
    if (FArrived[ix] != 0) {
        FArrived[ix] = 0;
        --FArrivedCount;
    }
    FGoOn[ix] = 0;
    if (!FAllDone) ReleaseIfCompleteLocked();
    // A wait of the leaving thread itself (from another handle) must not stay behind.
    FChanged.notify_all();
}

void TThreadSync::ReleaseIfCompleteLocked() {
    // With nobody left there is no cycle to complete.
    if (FStarted && FParticipants > 0 && FArrivedCount == FParticipants) ReleaseLocked();
}

void TThreadSync::ReleaseLocked() {
    std::fill(FArrived.begin(), FArrived.end(), uint8_t{0});
    FArrivedCount = 0;
    for (size_t i = 0; i < FGoOn.size(); ++i) FGoOn[i] = FLeft[i] == 0 ? 1 : 0;
    ++FReleases;
    FChanged.notify_all();
}

void TThreadSync::EndLocked() {
    FAllDone = true;
    FChanged.notify_all();
}

TThreadSync::TGoOnEvent TThreadSync::GetEventId(int32_t ThreadIx) {
    std::lock_guard lock(FLock);
    if (FAllDone || ThreadIx < 0 || static_cast<size_t>(ThreadIx) >= FGoOn.size()) return {};
    if (FLeft[static_cast<size_t>(ThreadIx)] != 0) return {};
    return TGoOnEvent(shared_from_this(), ThreadIx);
}

bool TThreadSync::TGoOnEvent::Wait() const { return FSync ? FSync->WaitFor(FIndex) : false; }

bool TThreadSync::WaitFor(int32_t ThreadIx) {
    const size_t ix = static_cast<size_t>(ThreadIx);
    std::unique_lock lock(FLock);
    // A negative index becomes a huge size_t and so counts as outside the barrier instead of
    // blocking.
    FChanged.wait(lock, [&] { return FAllDone || ix >= FGoOn.size() || FGoOn[ix] != 0 || FLeft[ix] != 0; });
    // The go-on is tested before the end, so a release granted just before SignalDone still
    // returns true once.
    if (ix < FGoOn.size() && FGoOn[ix] != 0) {
        FGoOn[ix] = 0;
        return true;
    }
    return false;
}

void TThreadSync::Interrupt() {
    // Logged before FLock is taken, so the barrier is not held during logging.
    GetBufferedLogger()->Log("INTERRUPT ThreadSync for " + FId);
    std::lock_guard lock(FLock);
    FInterrupted = true;
    EndLocked();
}

void TThreadSync::SignalDone() {
    std::lock_guard lock(FLock);
    EndLocked();
}

int32_t TThreadSync::NumThreads() const {
    std::lock_guard lock(FLock);
    return static_cast<int32_t>(FArrived.size());
}

int32_t TThreadSync::Participants() const {
    std::lock_guard lock(FLock);
    return FParticipants;
}

bool TThreadSync::AllDone() const {
    std::lock_guard lock(FLock);
    return FAllDone;
}

bool TThreadSync::Interrupted() const {
    std::lock_guard lock(FLock);
    return FInterrupted;
}

uint64_t TThreadSync::ReleaseCount() const {
    std::lock_guard lock(FLock);
    return FReleases;
}

// ---- Barrier registry ------------------------------------------------------------------------

namespace {

// Lock order: the registry lock before a barrier's own lock.
std::shared_mutex& RegistryLock() {
    static std::shared_mutex m;
    return m;
}
std::unordered_map<std::string, std::shared_ptr<TThreadSync>>& Registry() {
    static std::unordered_map<std::string, std::shared_ptr<TThreadSync>> map;
    return map;
}

}  // namespace

std::shared_ptr<TThreadSync> GetThreadSync(const std::string& id) {
    {
        std::shared_lock lock(RegistryLock());
        const auto it = Registry().find(id);
        if (it != Registry().end()) return it->second;
    }
    std::unique_lock lock(RegistryLock());
    auto& slot = Registry()[id];
    // Another thread may have registered the id between the two locks, so the slot is tested again
    // under the exclusive one.
    if (!slot) slot = TThreadSync::Create(id);
    return slot;
}

void ReleaseThreadSync(const std::string& id) {
    std::unique_lock lock(RegistryLock());
    const auto it = Registry().find(id);
    if (it == Registry().end()) return;
    // Waiters wake with false. Their shared_ptr keeps the barrier alive after the erase.
    it->second->SignalDone();
    Registry().erase(it);
}

int32_t SlotOfWorker(int32_t mask, int8_t worker) {
    if (mask <= 0) return 0;
    int32_t pos = 0;
    int32_t seen = 0;
    // The 64-bit c can pass the top bit of a large mask without overflow. For mask 13 (bits 0, 2,
    // 3) and worker 1, bit 0 raises seen to 1, bit 1 is skipped, and bit 2 returns 2.
    for (int64_t c = 1; c < mask; c <<= 1, ++pos) {
        if ((mask & c) == 0) continue;
        if (seen == worker) return pos;
        ++seen;
    }
    return pos;
}

// For mask 13, slot 2 counts bits 0 and 2 and gives 1; slot 3 runs out of the loop and gives 1 + 1
// = 2.
int32_t WorkerOfSlot(int32_t mask, int32_t slot) {
    int32_t n = -1;
    for (int32_t b = 0; b <= 2; ++b) {
        if (mask & (1 << b)) ++n;
        if (slot == b) return n;
    }
    return n + 1;
}

}  // namespace trv
