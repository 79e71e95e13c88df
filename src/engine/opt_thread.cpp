/*
 * Runs an engine's body on its own thread and makes sure that its end is seen. Start launches Run,
 * which calls Execute, reports a failure, leaves the barrier and then gives the completion signal,
 * in that order. The failure text and the done flag are written together under one lock, and
 * waiters sleep on its condition variable. The engine has to bind the model before anything uses
 * the accessors, which dereference the bound pointers unchecked.
 */
#include "engine/opt_thread.hpp"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <exception>
#include <utility>

#include "foundation/buffered_logger.hpp"
#include "foundation/thread_sync.hpp"
#include "model/opt_info.hpp"

namespace trv {

TEngineThread::~TEngineThread() { JoinThread(); }

void TEngineThread::JoinThread() {
    // A thread that joined itself would wait for its own end, so a call from the body's own thread
    // skips the join.
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool TEngineThread::Start() {
    // The exchange lets exactly one of several concurrent callers go on to create the thread.
    if (started_.exchange(true, std::memory_order_acq_rel)) return false;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        // No body will run: nobody may wait for this thread, at the barrier or for its end.
        LeaveRendezvous();
        SignalDone("the thread could not be started");
        throw;
    }
    return true;
}

bool TEngineThread::Finished() const noexcept {
    std::lock_guard guard(doneLock_);
    return done_;
}

void TEngineThread::WaitFor() const {
    if (!Started()) return;
    std::unique_lock guard(doneLock_);
    // The predicate covers both a signal given before the wait began and a spurious wake-up.
    doneChanged_.wait(guard, [this] { return done_; });
}

bool TEngineThread::WaitFor(std::chrono::milliseconds timeout) const {
    if (!Started()) return true;
    std::unique_lock guard(doneLock_);
    return doneChanged_.wait_for(guard, timeout, [this] { return done_; });
}

void TEngineThread::SignalDone(std::string failure) {
    {
        std::lock_guard guard(doneLock_);
        // The message is stored before done_ is set, under the same lock, so whoever has seen
        // done_ can read Failure() without locking.
        failure_ = std::move(failure);
        done_ = true;
    }
    doneChanged_.notify_all();
}

// An exception leaving a thread's function would end the whole process, so whatever Execute throws
// is turned into text here.
void TEngineThread::Run() noexcept {
    std::string failure;
    try {
        Execute();
    } catch (const std::exception& e) {
        failure = e.what();
        // An empty text stands for success, so a failure without a message gets one.
        if (failure.empty()) failure = "unknown failure";
    } catch (...) {
        failure = "unknown failure";
    }
    // What was appended to the results stays; the facade reads it like any other result.
    if (!failure.empty()) ReportFailure(failure);
    LeaveRendezvous();
    SignalDone(std::move(failure));
}

void TEngineThread::BindModel(TXMLOptInfo& options, TCData& containers, tBData& boxes, tGData& gaps,
                              TProgress& progress, TCLELogger* log) noexcept {
    options_ = &options;
    containers_ = &containers;
    boxes_ = &boxes;
    gaps_ = &gaps;
    progress_ = &progress;
    log_ = log;
}

void TEngineThread::Log(std::string_view s) {
    if (log_) log_->log(s);
}

void TEngineThread::LogFmt(const char* format, ...) {
    if (!log_) return;
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // vsnprintf returns the full length even when it cut the text: for 700 characters the view
    // must stop at 511. A negative result is a formatting error and logs nothing.
    if (n >= 0) log_->log(std::string_view(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1)));
}

void TEngineThread::LogThreadFailure(const char* who, int threadIx, const std::string& failure) noexcept {
    try {
        Log("Exception found in Execute: " + failure);
        const std::string job = options_ != nullptr ? options_->jobId : std::string();
        GetBufferedLogger()->Log(std::string(who) + " " + std::to_string(threadIx) + " of job " + job + " failed: " + failure,
                                 0, LL_ERROR);
    } catch (...) {
    }
}

void TEngineThread::LeaveJobBarrier() noexcept {
    try {
        if (options_ != nullptr) GetThreadSync(options_->jobId)->Leave(options_->threadindex);
    } catch (...) {
    }
}

}  // namespace trv
