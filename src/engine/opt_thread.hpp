// The thread shell of an optimizer thread, the same for both engines: created not started, started
// once, its body run behind a guard that turns any failure into a message, then the thread leaves
// the job's barrier for good and gives its completion signal, whatever happened. The facade waits
// for that signal, never for a thread to suspend itself, so a thread that fails outside its own
// guarded steps cannot hang the stage.
//
// The shell also gives both engines' threads the same reach into the thread's own packing model
// and engine log, which the engine's search object and the thread own: the engine binds them once
// in its constructor.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>

#include "foundation/cle_logger.hpp"

namespace trv {

class TCData;
class TProgress;
class tBData;
class tGData;
struct TXMLOptInfo;

class TEngineThread {
public:
    TEngineThread() = default;
    // A derived class joins the thread in its own destructor (JoinThread), before its members go.
    virtual ~TEngineThread();
    TEngineThread(const TEngineThread&) = delete;
    TEngineThread& operator=(const TEngineThread&) = delete;

    // Runs the body on a thread of its own; only the first call starts it (false afterwards). When
    // the thread cannot be created the barrier is left, the completion signal given, and the
    // failure rethrown.
    bool Start();
    bool Started() const noexcept { return started_.load(std::memory_order_acquire); }
    // The completion signal: set once the body has ended, normally or by a failure.
    bool Finished() const noexcept;
    // Blocks until the completion signal; at once when the thread was never started.
    void WaitFor() const;
    // The same with a bound; true when the thread finished (or never started) in time.
    bool WaitFor(std::chrono::milliseconds timeout) const;
    // The body's failure message when it ended by one; empty otherwise. Read after completion.
    const std::string& Failure() const noexcept { return failure_; }

    // The thread's model, as bound by the engine.
    TXMLOptInfo& Options() const { return *options_; }
    TCData& Containers() const { return *containers_; }
    tBData& Boxes() const { return *boxes_; }
    tGData& GapData() const { return *gaps_; }
    TProgress& Progress() const { return *progress_; }

    // ---- the engine log (nothing without one) ----
    void Log(std::string_view s);
    template <class T>
    void LogValue(std::string_view name, const T& value) {
        if (log_) log_->log(name, value);
    }
    // printf-style; at most 511 characters are written.
    [[gnu::format(printf, 2, 3)]] void LogFmt(const char* format, ...);

protected:
    // Binds the model and the engine log (null: none); they must outlive the thread object's use
    // of them, and are never replaced.
    void BindModel(TXMLOptInfo& options, TCData& containers, tBData& boxes, tGData& gaps, TProgress& progress,
                   TCLELogger* log) noexcept;
    // The failure of the body: "Exception found in Execute: " and the failure in the engine log,
    // "<who> <threadIx> of job <job id> failed: <failure>" in the server log.
    void LogThreadFailure(const char* who, int threadIx, const std::string& failure) noexcept;
    // Leaves the barrier of the bound options' job for good.
    void LeaveJobBarrier() noexcept;

    // The body.
    virtual void Execute() = 0;
    // The body failed with this message (never empty); lines for the logs.
    virtual void ReportFailure(const std::string& failure) noexcept = 0;
    // Leaves the job's barrier for good, so that nobody waits for this thread at a rendezvous.
    virtual void LeaveRendezvous() noexcept = 0;
    bool Joinable() const noexcept { return thread_.joinable(); }
    void JoinThread();

private:
    void Run() noexcept;
    void SignalDone(std::string failure);

    std::string failure_;
    std::thread thread_;
    std::atomic<bool> started_{false};
    mutable std::mutex doneLock_;
    mutable std::condition_variable doneChanged_;
    bool done_ = false;  // guarded by doneLock_
    TXMLOptInfo* options_ = nullptr;
    TCData* containers_ = nullptr;
    tBData* boxes_ = nullptr;
    tGData* gaps_ = nullptr;
    TProgress* progress_ = nullptr;
    TCLELogger* log_ = nullptr;
};

}  // namespace trv
