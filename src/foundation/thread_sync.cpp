#include "foundation/thread_sync.hpp"

#include <chrono>

namespace trv {

bool TOpportunisticMutex::TryAcquire() {
    const std::thread::id me = std::this_thread::get_id();
    if (FOwner.load(std::memory_order_relaxed) == me) {
        ++FDepth;
        return true;
    }
    std::thread::id none{};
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
    if (--FDepth == 0) FOwner.store(std::thread::id{}, std::memory_order_release);
    return true;
}

int32_t SlotOfWorker(int32_t mask, int8_t worker) {
    if (mask <= 0) return 0;
    int32_t pos = 0;
    int32_t seen = 0;
    for (int64_t c = 1; c < mask; c <<= 1, ++pos) {
        if ((mask & c) == 0) continue;
        if (seen == worker) return pos;
        ++seen;
    }
    return pos;
}

int32_t WorkerOfSlot(int32_t mask, int32_t slot) {
    int32_t n = -1;
    for (int32_t b = 0; b <= 2; ++b) {
        if (mask & (1 << b)) ++n;
        if (slot == b) return n;
    }
    return n + 1;
}

}  // namespace trv
