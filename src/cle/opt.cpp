#include "cle/opt.hpp"

#include <cstdarg>
#include <exception>
#include <filesystem>
#include <limits>

#include "cle/opt_text.hpp"
#include "cle/pick_zones.hpp"
#include "cle/sol.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/thread_sync.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

namespace {

// The folder part of a path as the log takes it: everything before the last separator.
std::string FolderOf(const std::string& logDir) { return std::filesystem::path(logDir).parent_path().string(); }

}  // namespace

TOpt::TOpt(TJob* Job, int32_t logToFile, const std::string& logDir, tSetFillFn SetFillVolume,
           tGetFillFn GetFillVolume, TCheckThreads CheckThreads, TSetFlagInOtherThreads SetFlagInOtherThreads,
           TThreadIx threadIx)
    : job_(Job), threadIx_(threadIx) {
    bestTotals.containers = 999999;
    bestTotals.containerVolume = std::numeric_limits<double>::max();
    bestTotals.units = 999999;
    bestTotals.shippingCost = 9999999.0;
    startTick = TXMLOptInfo::TickCountMs();
    // A log that cannot be created throws here, before anything runs.
    if (logToFile != 0)
        logger = std::make_unique<TCLELogger>(logToFile, FolderOf(logDir),
                                              (Job != nullptr ? Job->getSolutionId() : std::string()) + "_" +
                                                  std::to_string(static_cast<int>(threadIx)));
    trace = GetMyCodesite();
    sol = std::make_unique<tSol>(threadIx, logger.get(), Job);
    sol->onSetFill = std::move(SetFillVolume);
    sol->onGetFill = std::move(GetFillVolume);
    checkThreads = std::move(CheckThreads);
    setFlagInOtherThreads = std::move(SetFlagInOtherThreads);
    zones = std::make_unique<tZoneThing>(&Boxes(), &Containers(), &GapData(), &Options(), true);
}

TOpt::~TOpt() {
    if (thread_.joinable()) {
        // The facade ends the barrier before it frees a thread that may still be waiting there.
        if (sol) Progress().quitting = true;
        thread_.join();
    }
}

TXMLOptInfo& TOpt::Options() const { return *sol->optInfo; }
TCData& TOpt::Containers() const { return *sol->cData; }
tBData& TOpt::Boxes() const { return *sol->bData; }
tGData& TOpt::GapData() const { return *sol->gData; }
TProgress& TOpt::Progress() const { return *sol->progress; }

// ---- life cycle ----------------------------------------------------------------------------

bool TOpt::Start() {
    if (started_.exchange(true, std::memory_order_acq_rel)) return false;
    try {
        thread_ = std::thread([this] { Run(); });
    } catch (...) {
        // No body will run: nobody may wait for this thread, at the barrier or for its end.
        if (checkThreads) GetThreadSync(Options().jobId)->Leave(Options().threadindex);
        {
            std::lock_guard guard(doneLock_);
            failure_ = "the thread could not be started";
            done_ = true;
        }
        doneChanged_.notify_all();
        throw;
    }
    return true;
}

bool TOpt::Finished() const noexcept {
    std::lock_guard guard(doneLock_);
    return done_;
}

void TOpt::WaitFor() const {
    if (!Started()) return;
    std::unique_lock guard(doneLock_);
    doneChanged_.wait(guard, [this] { return done_; });
}

bool TOpt::WaitFor(std::chrono::milliseconds timeout) const {
    if (!Started()) return true;
    std::unique_lock guard(doneLock_);
    return doneChanged_.wait_for(guard, timeout, [this] { return done_; });
}

void TOpt::Run() noexcept {
    std::string failure;
    try {
        Execute();
    } catch (const std::exception& e) {
        failure = e.what();
        if (failure.empty()) failure = "unknown failure";
    } catch (...) {
        failure = "unknown failure";
    }
    if (!failure.empty()) {
        // What was appended to the results stays; the facade reads it like any other result.
        try {
            Log("Exception found in Execute: " + failure);
            GetBufferedLogger()->Log(OptFmt("Optimizer thread %d of job %s failed: %s", static_cast<int>(threadIx_),
                                            Options().jobId.c_str(), failure.c_str()),
                                     0, LL_ERROR);
        } catch (...) {
        }
    }
    // Leaving for good: the other threads must not wait for this one at any later rendezvous.
    try {
        if (checkThreads) GetThreadSync(Options().jobId)->Leave(Options().threadindex);
    } catch (...) {
    }
    {
        std::lock_guard guard(doneLock_);
        failure_ = std::move(failure);
        done_ = true;
    }
    doneChanged_.notify_all();
}

// ---- logging -------------------------------------------------------------------------------

void TOpt::Log(std::string_view s) {
    if (logger) logger->log(s);
}

void TOpt::LogFmt(const char* format, ...) {
    if (!logger) return;
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n >= 0) logger->log(std::string_view(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1)));
}

// ---- run bookkeeping -----------------------------------------------------------------------

void TOpt::KeepAsBest() {
    bestTotals = runTotals;
    if (Options().isFandrel) bestMatchingScore = zones->resources.score;
    bestLoads.ClearWithFree();
    for (int32_t i = 0; i < currentLoads.Count(); ++i) bestLoads.Add(currentLoads[i]->Clone());
}

void TOpt::AppendBestToResults() {
    resultCount += bestTotals.containers;
    for (int32_t i = 0; i < bestLoads.Count(); ++i) resultLoads.Add(bestLoads[i]->Clone());
}

void TOpt::AppendFirstToResults() {
    resultCount += runTotals.containers;
    if (!currentLoads.IsEmpty()) resultLoads.Add(currentLoads.First()->Clone());
}

void TOpt::SubtractFromTotals(tRunTotals& totals, const TFinalLoad& load) {
    const int32_t n = load.frequency;
    const TContainerInfo& c = *load.container;
    totals.containers -= n;
    totals.containerVolume -= n * c.usableVolume;
    totals.loadedVolume -= n * load.loadedVolume;
    totals.units -= n * load.TotalBoxes();
    totals.shippingCost -= n * c.cost;
    totals.usedSpace -= n * c.length * c.width * load.usedHeight;
}

void TOpt::ResetRunState() {
    runContainerCount = 0;
    runUnitCount = 0;
    tBData& bd = Boxes();
    bd.hasOptionalBoxes = false;
    for (auto& b : bd.boxes) {
        b->remaining = b->roundQuantity;
        b->numOwnBoxes = b->numOwnBoxesAlt;
        if (b->roundQuantity != 0) {
            if (b->containerSetSaved) b->containerSet = b->containerSetSaved;
            b->optional = b->optionalAlt;
            if (b->optional) bd.hasOptionalBoxes = true;
        } else {
            if (b->containerSet) b->containerSet->Clear();
            b->optional = false;
        }
    }
    for (auto& c : Containers().containers) c.availableCount = c.inputAvailability;
}

}  // namespace trv::cle
