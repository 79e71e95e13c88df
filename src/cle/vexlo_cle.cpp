// The container engine facade's life cycle and run: the engine threads of one stage, their
// preparation, start and wait, and the interrupt.
#include "cle/vexlo_cle.hpp"

#include <chrono>
#include <exception>
#include <stdexcept>

#include "cle/check_thread_func.hpp"
#include "cle/opt.hpp"
#include "cle/sol.hpp"
#include "engine/thread_func.hpp"
#include "engine/vexlo_echo.hpp"
#include "engine/vexlo_results.hpp"
#include "cle/vexlo_cle_threads.hpp"
#include "engine/vexlo_run.hpp"
#include "foundation/helpers.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/thread_sync.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "model/static_data.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

TVexlo_CLE::TVexlo_CLE() = default;

// The release is announced while the threads still exist; only then are they freed.
TVexlo_CLE::~TVexlo_CLE() {
    BeginRelease();
    FreeThreads();
}

TOpt& TVexlo_CLE::Thread(int32_t t) const { return EngineThreadAt(opt, t); }

// The result only points into the thread's own objects, so it must not be used after FreeThreads.
TThreadModel TVexlo_CLE::Model(int32_t t) const {
    TOpt& th = Thread(t);
    return TThreadModel{
        {&th.GapData(), &th.Containers(), &th.Boxes(), &th.Options(), &th.Progress(), th.logger.get()},
        &th.sol->singleUnitRemoval};
}

TEngineModel TVexlo_CLE::EngineModel(int32_t t) const { return Model(t); }

// Sets the flag of thread t alone, and each call decides it anew: either marker turns it off, and
// a code with neither turns it on.
void TVexlo_CLE::ApplyFeatureCode(int32_t t, const std::string& FeatureCode) {
    *Model(t).singleUnitRemoval =
        !ContainsText(FeatureCode, "VOSKELTL") && !ContainsText(FeatureCode, "VOSKENONLTL");
}

std::vector<const void*> TVexlo_CLE::GetOptList() const { return EngineThreadList(opt); }

// The order matters. Both shared objects must exist before the threads, because MakeThread
// captures their raw pointers, and the check object receives the address of the list that
// MakeEngineThreads is about to fill. Only thread 0 gets the caller's logging level; the others
// get 0.
int32_t TVexlo_CLE::InitData(TJob& aJob, int32_t LoggingOn, const std::string& logDir) {
    BeginInitData();
    combinedPtLs = false;
    numProductsToLoad = 0;
    Job = &aJob;
    StaticData = GetStaticData();
    threadFunc = std::make_unique<TThreadFunc>();
    checkThreadFunc = std::make_unique<TCheckThreadFunc>(&FOptView);
    MakeEngineThreads(
        aJob.getNumThreads(), opt, FOptView,
        [&](int32_t i) { return MakeThread(aJob, i, i == 0 ? LoggingOn : 0, logDir); },
        [this](TOpt& th) { RegisterStopFlag(&th.Progress()); });
    FBarrier = StartJobBarrier(aJob.getId(), GetThreadCount());
    version = std::string(kVexloVersion);
    return GetThreadCount();
}

// Can run again after a first call or before InitData, as the destructor may require. The job is
// only forgotten, not deleted, because it belongs to the caller.
void TVexlo_CLE::FreeThreads() noexcept {
    FreeEngineThreads(opt, FOptView, [](TOpt& th) { return th.logger.get(); });
    threadFunc.reset();
    checkThreadFunc.reset();
    FBarrier.reset();
    Job = nullptr;
}

void TVexlo_CLE::Optimize(const std::string& /*datestr*/, IBufferedLogger* /*Logger*/) {
    BeginOptimize();
    numProductsToLoad = 0;
    // Every model is prepared before any thread runs, so a preparation that raises leaves nothing
    // running behind it.
    std::vector<TOpt*> toStart;
    for (int32_t t = 0; t < GetThreadCount(); ++t) {
        const TThreadModel m = Model(t);
        // A thread without containers or without boxes has nothing to load and is not started.
        if (m.cData->containers.empty() || m.bData->boxes.empty()) continue;
        AddFeatureModes(*m.optInfo);
        TStopPoll stop = PreparationStop(Thread(t).Progress().quitting);
        // A stop during one thread's preparation cancels the whole run: the threads already
        // prepared are dropped from the list too.
        if (!PrepareThreadModel(*m.cData, *m.bData, &stop)) {
            LogPreparationStopped(t);
            toStart.clear();
            break;
        }
        toStart.push_back(&Thread(t));
    }
    // The job's status is polled while the threads run: an interrupted job stops them once.
    bool interrupted = false;
    RunEngineThreads(toStart, opt.empty() ? nullptr : opt.front().get(), EchoLog(), [&] {
        // The status is a set of bits, so the interrupt is tested by mask and found even when
        // other bits are set.
        if (!interrupted && Job != nullptr && (Job->Status.load() & jsInterrupted) != 0) {
            InterruptRun();
            interrupted = true;
        }
    });
}

// The thread reaches the shared fill record and the thread check only through these four
// callbacks. They hold raw pointers and own nothing. The second one returns its three values
// through its reference parameters.
std::unique_ptr<TOpt> TVexlo_CLE::MakeThread(TJob& job, int32_t index, int32_t logging, const std::string& logDir) {
    // Both shared objects outlive the threads: FreeThreads frees the threads first.
    TThreadFunc* fill = threadFunc.get();
    TCheckThreadFunc* meet = checkThreadFunc.get();
    return std::make_unique<TOpt>(
        &job, logging, logDir, [fill](double v, double h, bool allin) { fill->SetFillVolume(v, h, allin); },
        [fill](double& v, double& h, bool& allin) { fill->GetFillVolume(v, h, allin); },
        [meet](TThreadIx t, TFinalLoad& curLC) { return meet->CheckThreads(t, curLC); },
        [meet](TThreadIx notThis, TThreadIx specific) { meet->SetFlagInOtherThreads(notThis, specific); },
        static_cast<TThreadIx>(index));
}

// Refused until the run has finished. Without a check object, as after FreeThreads, the answer is
// 0.
TThreadIx TVexlo_CLE::BestThreadIndex() {
    RequireFinished("BestThreadIndex");
    return checkThreadFunc ? checkThreadFunc->FindBestThreadIndex() : 0;
}

int32_t ResultCount(const TOpt& thread) noexcept { return thread.resultLoads.Count(); }

TFinalLoad& ResultAt(const TOpt& thread, int32_t ix) { return ResultLoadAt(thread, ix); }

// References obtained from ResultAt must not be used after this.
void ClearResults(TOpt& thread) { thread.resultLoads.ClearWithFree(); }

// The thread takes over ownership, and the load becomes its last result.
void AppendResult(TOpt& thread, std::unique_ptr<TFinalLoad> load) { thread.resultLoads.Add(std::move(load)); }

TObjList<TDrop>& DropsOf(TOpt& thread) { return thread.drops; }

// Puts back the factory that is in place from the start, so it matters only after that one was
// replaced or removed.
void InstallContainerEngine() { SetContainerEngineFactory(DefaultContainerEngineFactory()); }

// Runs while the shared factory object is still being initialised, so it must not call the setters
// or create an engine itself. The returned factory makes a new engine on each call.
TVexloFactory DefaultContainerEngineFactory() {
    return []() -> std::shared_ptr<IVexlo> { return std::make_shared<TVexlo_CLE>(); };
}

}  // namespace trv::cle
