/*
 * Enforces the calling order of an engine stage as a small state machine and passes interrupts on
 * to registered stop targets. Require compares the current state with those an operation accepts
 * and throws on a mismatch, so a refused operation leaves the state unchanged. The stop targets
 * sit in two lists under one mutex, apart from the atomic state, so an interrupt works whatever
 * the state is.
 */
#include "engine/vexlo.hpp"

#include <stdexcept>

namespace trv {

std::string_view VexloStateName(TVexloState s) noexcept {
    switch (s) {
        case TVexloState::vsCreated: return "created";
        case TVexloState::vsPrepared: return "prepared";
        case TVexloState::vsLoaded: return "loaded";
        case TVexloState::vsFinished: return "finished";
        case TVexloState::vsReleased: return "released";
    }
    return "unknown";
}

void TVexloBase::Require(std::string_view op, std::initializer_list<TVexloState> allowed) const {
    // One read serves both the test and the message, so the error names the very state that was
    // refused.
    const TVexloState s = State();
    for (TVexloState a : allowed)
        if (a == s) return;
    throw std::logic_error(std::string(op) + " called while the engine is " + std::string(VexloStateName(s)));
}

void TVexloBase::BeginInitData() {
    Require("InitData", {TVexloState::vsCreated, TVexloState::vsReleased});
    FState.store(TVexloState::vsPrepared, std::memory_order_release);
}

void TVexloBase::BeginInput(std::string_view op) {
    Require(op, {TVexloState::vsPrepared, TVexloState::vsLoaded});
    FState.store(TVexloState::vsLoaded, std::memory_order_release);
}

// Finished is accepted neither here nor by BeginInput, so a second Optimize throws until a release
// and a new InitData.
void TVexloBase::BeginOptimize() {
    Require("Optimize", {TVexloState::vsPrepared, TVexloState::vsLoaded});
    FState.store(TVexloState::vsFinished, std::memory_order_release);
}

void TVexloBase::RequireFinished(std::string_view op) const { Require(op, {TVexloState::vsFinished}); }

void TVexloBase::RequireThreads(std::string_view op) const {
    Require(op, {TVexloState::vsPrepared, TVexloState::vsLoaded, TVexloState::vsFinished});
}

void TVexloBase::BeginRelease() noexcept {
    {
        // Waits out an interrupt still walking the lists; once this block ends, none can reach the
        // old targets.
        std::lock_guard lock(FStopLock);
        FStopFlags.clear();
        FStopRuns.clear();
    }
    FState.store(TVexloState::vsReleased, std::memory_order_release);
}

void TVexloBase::RegisterStopFlag(std::atomic<bool>* flag) {
    // InterruptRun dereferences entries unchecked, so null must not get in.
    if (flag == nullptr) return;
    std::lock_guard lock(FStopLock);
    FStopFlags.push_back(flag);
}

void TVexloBase::InterruptRun() noexcept {
    // The lock is held only for the stores, never while threads are freed, so an interrupt
    // neither waits for a release nor reaches a flag the release has dropped.
    std::lock_guard lock(FStopLock);
    for (std::atomic<bool>* flag : FStopFlags) flag->store(true, std::memory_order_relaxed);
    for (TProgress* progress : FStopRuns) progress->StopRun();
}

void TVexloBase::RegisterStopFlag(TProgress* progress) {
    if (progress == nullptr) return;
    std::lock_guard lock(FStopLock);
    FStopRuns.push_back(progress);
}

}  // namespace trv
