// What both engine facades share of the run control: the making of the engine threads, their
// start, the wait for each one's completion signal (never for a thread to suspend itself: a thread
// that fails gives the signal too, see engine/opt_thread.hpp) with the failures reported, and the
// release. TThread derives from TEngineThread and offers ThreadIndex().
#pragma once

#include <chrono>
#include <cstdint>
#include <exception>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "engine/vexlo_echo.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/cle_logger.hpp"
#include "foundation/stop_poll.hpp"
#include "foundation/thread_sync.hpp"
#include "model/opt_info.hpp"

namespace trv {

// Thread t of opt; std::out_of_range for a thread that does not exist.
template <class TThread>
TThread& EngineThreadAt(const std::vector<std::unique_ptr<TThread>>& opt, int32_t t) {
    const auto n = static_cast<int32_t>(opt.size());
    if (t < 0 || t >= n) throw std::out_of_range("engine thread " + std::to_string(t) + " outside 0.." + std::to_string(n - 1));
    return *opt[static_cast<std::size_t>(t)];
}

// The threads' addresses in thread order, as GetOptList hands them out.
template <class TThread>
std::vector<const void*> EngineThreadList(const std::vector<std::unique_ptr<TThread>>& opt) {
    std::vector<const void*> list;
    for (const auto& th : opt) list.push_back(th.get());
    return list;
}

// The stop of a thread's model preparation, which runs before the thread's own time limit starts:
// the thread's quit flag (an interrupt sets it) and, from prepStartMs (TStopPoll::NowMs), the
// run's overall time limit. The clock is read every 64 polls; the polled loops are long ones.
inline TStopPoll PreparationStop(const std::atomic<bool>& quit, const TXMLOptInfo& run, int64_t prepStartMs) noexcept {
    int64_t deadline = TStopPoll::kNoDeadline;
    if (run.maxoverallruntime >= 0 && __builtin_add_overflow(prepStartMs, run.maxoverallruntime, &deadline))
        deadline = TStopPoll::kNoDeadline;
    return TStopPoll(&quit, deadline, 64);
}

// A preparation the stop cut short: said once, and no thread of the stage searches (a thread left
// out would never meet the others at their rendezvous).
inline void LogPreparationStopped(int32_t thread, const TStopPoll& stop) {
    GetBufferedLogger()->Log("Box preprocessing of engine thread " + std::to_string(thread) + " stopped (" +
                                 (stop.TimedOut() ? "over the run's time limit" : "interrupted") +
                                 "): the stage is not searched",
                             0, LL_WARNING);
}

// Makes threads 0 .. wanted - 1 with make(index). A thread that cannot be made is logged and left
// out, so that the barrier and the run count only the threads that exist; made(thread) follows
// each one that was.
template <class TThread, class TMake, class TMade>
void MakeEngineThreads(int32_t wanted, std::vector<std::unique_ptr<TThread>>& opt, std::vector<TThread*>& view,
                       TMake make, TMade made) {
    opt.clear();
    view.clear();
    for (int32_t i = 0; i < wanted; ++i) {
        try {
            opt.push_back(make(i));
        } catch (const std::exception& e) {
            GetBufferedLogger()->Log("Creating engine thread " + std::to_string(i) + " failed: " + e.what(), 0, LL_ERROR);
            continue;
        }
        view.push_back(opt.back().get());
        made(*opt.back());
    }
}

// The job's barrier, sized to the threads that exist (a thread that could not be made never
// arrives) and started; the stage holds it until its threads are freed.
inline std::shared_ptr<TThreadSync> StartJobBarrier(const std::string& jobId, int32_t numThreads) {
    std::shared_ptr<TThreadSync> barrier = GetThreadSync(jobId);
    barrier->SetNumThreads(numThreads);
    barrier->Start();
    return barrier;
}

// Frees the threads in order, each after "Releasing data ..." in its engine log; a thread that
// fails to go does not keep the others. logOf(thread) gives its log or null.
template <class TThread, class TLogOf>
void FreeEngineThreads(std::vector<std::unique_ptr<TThread>>& opt, std::vector<TThread*>& view, TLogOf logOf) noexcept {
    for (auto& th : opt) {
        try {
            if (th) {
                if (TCLELogger* log = logOf(*th)) {
                    log->log("Releasing data ...");
                    log->log(kEchoRule);
                }
            }
        } catch (...) {
            // a log that cannot be written does not keep the thread alive
        }
        try {
            th.reset();
        } catch (...) {
            // one broken thread does not keep the others alive
        }
    }
    opt.clear();
    view.clear();
}

// Starts the threads in order ("Optimize started..." into log before first starts) and
// waits for each one's completion signal, calling poll() every 10 ms of waiting. A thread that
// cannot be started ends the starting; the ones started are still waited for and the failure is
// raised. A thread that failed left its part of the search undone: the failures are logged and
// the first is raised as std::runtime_error, so that the run does not look complete.
template <class TThread, class TPoll>
void RunEngineThreads(const std::vector<TThread*>& toStart, const TThread* first, TCLELogger* log, TPoll poll) {
    std::exception_ptr startFailure;
    std::vector<TThread*> started;
    for (TThread* th : toStart) {
        if (th == first) TEcho(log, "Optimize started...").End();
        try {
            th->Start();
        } catch (...) {
            startFailure = std::current_exception();
            break;
        }
        started.push_back(th);
    }
    for (TThread* th : started) {
        do {
            poll();
        } while (!th->WaitFor(std::chrono::milliseconds(10)));
    }
    if (startFailure) std::rethrow_exception(startFailure);
    std::string failed;
    for (TThread* th : started) {
        if (th->Failure().empty()) continue;
        const std::string line =
            "Engine thread " + std::to_string(th->ThreadIndex()) + " failed: " + th->Failure();
        GetBufferedLogger()->Log(line, 0, LL_ERROR);
        if (failed.empty()) failed = line;
    }
    if (!failed.empty()) throw std::runtime_error(failed);
}

}  // namespace trv
