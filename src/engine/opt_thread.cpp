#include "engine/opt_thread.hpp"

#include <exception>
#include <utility>

namespace trv {

TEngineThread::~TEngineThread() { JoinThread(); }

void TEngineThread::JoinThread() {
    if (thread_.joinable() && thread_.get_id() != std::this_thread::get_id()) thread_.join();
}

bool TEngineThread::Start() {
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
        failure_ = std::move(failure);
        done_ = true;
    }
    doneChanged_.notify_all();
}

void TEngineThread::Run() noexcept {
    std::string failure;
    try {
        Execute();
    } catch (const std::exception& e) {
        failure = e.what();
        if (failure.empty()) failure = "unknown failure";
    } catch (...) {
        failure = "unknown failure";
    }
    // What was appended to the results stays; the facade reads it like any other result.
    if (!failure.empty()) ReportFailure(failure);
    LeaveRendezvous();
    SignalDone(std::move(failure));
}

}  // namespace trv
