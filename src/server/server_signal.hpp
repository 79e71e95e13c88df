// The one signal the server's control waits sleep on: the orchestrator's pauses (idle pass, a
// clear's retry, parking the workers) and a synchronous CLEAR's wait for idle workers. Whatever
// such a wait is for notifies it right after the change: a worker taking a job, going idle or
// parking, a control request written, the orchestrator or the TCP server stopping. Each waiter then
// looks again at its own condition; the waits keep their pauses as upper bounds, so the passes
// that run on a timer still run.
//
// Lock order: a waiter's condition reads atomics only and takes no other lock, so a thread may
// wait here while holding a job list's lock, and notifiers may hold any lock but this one's.
#pragma once

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

namespace trv {

class TServerSignal {
public:
    // What changed. Waiters that wait for a new event of a kind compare its count.
    enum TEvent : uint8_t { evRequest, evJobTaken, evWorkerIdle, evWorkerParked, evStop, evKinds };

    // Call after the change is visible (stored): a waiter between its look and its sleep cannot
    // miss it.
    void Notify(TEvent e);
    // Events of that kind notified so far.
    uint64_t Count(TEvent e) const { return FCounts[e].load(); }

    // Waits until done() holds or d has passed; what done() gave at the last look.
    template <class Done>
    bool WaitFor(std::chrono::steady_clock::duration d, Done done) {
        std::unique_lock lock(FLock);
        return FChanged.wait_for(lock, d, done);
    }

private:
    std::mutex FLock;
    std::condition_variable FChanged;
    std::array<std::atomic<uint64_t>, evKinds> FCounts{};
};

// The process-wide signal.
TServerSignal& ServerSignal();

}  // namespace trv
