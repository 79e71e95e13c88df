// The stop test of a long loop: another thread's quit flag, read at every poll (one relaxed load),
// and a deadline on the steady clock, read every `clockEvery` polls and whenever a caller asks for
// it (a clock read costs some twenty nanoseconds, a poll in a hot loop a fraction of that). A stop
// once seen stays until the poll is armed again. Owned by the loop's owner; one thread polls it.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <limits>

namespace trv {

class TStopPoll {
public:
    static constexpr int64_t kNoDeadline = std::numeric_limits<int64_t>::max();

    // Milliseconds of the steady clock, the time base of the run options' start tick.
    static int64_t NowMs() noexcept {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    TStopPoll() = default;
    TStopPoll(const std::atomic<bool>* quit, int64_t deadlineMs, uint32_t clockEvery) noexcept {
        Arm(quit, deadlineMs, clockEvery);
    }

    // quit: none never stops; deadlineMs: ms of NowMs at which the time is over (kNoDeadline: none);
    // clockEvery: polls between two clock reads, at least 1.
    void Arm(const std::atomic<bool>* quit, int64_t deadlineMs, uint32_t clockEvery) noexcept {
        FQuit = quit;
        FDeadline = deadlineMs;
        FEvery = clockEvery == 0 ? 1 : clockEvery;
        FCount = 0;
        FStopped = false;
        FTimedOut = false;
    }

    // A new deadline for the polls to come; a stop already seen stays.
    void MoveDeadline(int64_t deadlineMs) noexcept { FDeadline = deadlineMs; }

    // readClock: read the clock now, whatever the count says.
    bool Stopped(bool readClock = false) noexcept {
        if (FStopped) return true;
        if (FQuit != nullptr && FQuit->load(std::memory_order_relaxed)) return FStopped = true;
        if (FDeadline == kNoDeadline) return false;
        if (!readClock && ++FCount < FEvery) return false;
        FCount = 0;
        if (NowMs() < FDeadline) return false;
        FTimedOut = true;
        return FStopped = true;
    }

    bool Seen() const noexcept { return FStopped; }        // a poll has seen a stop; reads nothing
    bool TimedOut() const noexcept { return FTimedOut; }  // the stop came from the deadline
    int64_t Deadline() const noexcept { return FDeadline; }

private:
    const std::atomic<bool>* FQuit = nullptr;  // not owned; may be null
    int64_t FDeadline = kNoDeadline;           // ms of NowMs
    uint32_t FEvery = 1;                       // polls per clock read
    uint32_t FCount = 0;                       // polls since the last clock read
    bool FStopped = false;
    bool FTimedOut = false;
};

}  // namespace trv
