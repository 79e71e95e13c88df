#include "cle/vexlo.hpp"
#include "cle/vexlo_cle.hpp"

#include <exception>
#include <stdexcept>

#include "foundation/buffered_logger.hpp"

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
        std::lock_guard lock(FStopLock);
        FStopFlags.clear();
    }
    FState.store(TVexloState::vsReleased, std::memory_order_release);
}

void TVexloBase::RegisterStopFlag(std::atomic<bool>* flag) {
    if (flag == nullptr) return;
    std::lock_guard lock(FStopLock);
    FStopFlags.push_back(flag);
}

void TVexloBase::InterruptRun() noexcept {
    // The lock is held only for the stores, never while threads are freed, so an interrupt
    // neither waits for a release nor reaches a flag the release has dropped.
    std::lock_guard lock(FStopLock);
    for (std::atomic<bool>* flag : FStopFlags) flag->store(true, std::memory_order_relaxed);
}

namespace {

struct TFactories {
    std::mutex lock;
    TVexloFactory container;  // guarded by lock
    TVexloFactory pallet;     // guarded by lock
};

// The container loading engine is installed from the start; the pallet engine's library installs
// its own factory.
TFactories& Factories() {
    static TFactories factories{{}, cle::DefaultContainerEngineFactory(), {}};
    return factories;
}

std::shared_ptr<IVexlo> Make(TVexloFactory TFactories::*which, const char* what) {
    TVexloFactory factory;
    {
        std::lock_guard lock(Factories().lock);
        factory = Factories().*which;
    }
    if (!factory) return nullptr;
    try {
        return factory();
    } catch (const std::exception& e) {
        GetBufferedLogger()->Log(std::string("Creating the ") + what + " failed: " + e.what(), 0, LL_ERROR);
    } catch (...) {
        GetBufferedLogger()->Log(std::string("Creating the ") + what + " failed", 0, LL_ERROR);
    }
    return nullptr;
}

}  // namespace

void SetContainerEngineFactory(TVexloFactory factory) {
    std::lock_guard lock(Factories().lock);
    Factories().container = std::move(factory);
}

void SetPalletEngineFactory(TVexloFactory factory) {
    std::lock_guard lock(Factories().lock);
    Factories().pallet = std::move(factory);
}

std::shared_ptr<IVexlo> CreateContainerEngine() { return Make(&TFactories::container, "container loading engine"); }

std::shared_ptr<IVexlo> CreatePalletEngine() { return Make(&TFactories::pallet, "pallet building engine"); }

}  // namespace trv
