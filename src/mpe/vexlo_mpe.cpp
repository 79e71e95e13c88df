// The pallet engine facade's life cycle, run and results: the optimizer threads of one stage, their
// preparation, start and wait, the result getters and records, and the gathering into thread 0.
#include "mpe/vexlo_mpe.hpp"

#include <stdexcept>

#include "engine/thread_func.hpp"
#include "engine/vexlo_echo.hpp"
#include "engine/vexlo_results.hpp"
#include "engine/vexlo_run.hpp"
#include "foundation/helpers.hpp"
#include "foundation/thread_sync.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "model/static_data.hpp"
#include "mpe/block_info.hpp"
#include "mpe/check_thread_func.hpp"
#include "mpe/final_load.hpp"
#include "mpe/opt.hpp"
#include "mpe/sol.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {

// Defined here and not in the header because the header only forward-declares TOpt and the shared
// objects, and the unique_ptr members need their complete types.
TVexlo_MPE::TVexlo_MPE() = default;

// BeginRelease has to come before FreeThreads: the registered stop flags point into the threads'
// Progress objects and must be out of reach before those are freed.
TVexlo_MPE::~TVexlo_MPE() {
    BeginRelease();
    FreeThreads();
}

TOpt& TVexlo_MPE::Thread(int32_t t) const { return EngineThreadAt(opt, t); }

// Every pointer in the result is borrowed from thread t and dies with it, so a model must not be
// kept past FreeThreads. The logger may be null.
TEngineModel TVexlo_MPE::Model(int32_t t) const {
    TOpt& th = Thread(t);
    return TEngineModel{&th.GapData(), &th.Containers(), &th.Boxes(), &th.Options(), &th.Progress(), th.Logger.get()};
}

void TVexlo_MPE::ApplyFeatureCode(int32_t t, const std::string& FeatureCode) {
    BuildOptions& b = Thread(t).sol->BuildOpts;
    // Both names need their own test, since neither contains the other. The result goes into this
    // one thread's build options, so the code has to be applied to each thread in turn.
    b.FeatureCodeSwitch = !ContainsText(FeatureCode, "VOSKELTL") && !ContainsText(FeatureCode, "VOSKENONLTL");
    b.SecondGroupSwitch = false;
    b.SecondSpotSwitch = false;
}

std::vector<const void*> TVexlo_MPE::GetOptList() const { return EngineThreadList(opt); }

// The order matters: the two shared objects exist before the threads because MakeThread hands
// their raw pointers to each one, and the barrier comes last because it is sized by the number of
// threads made.
int32_t TVexlo_MPE::InitData(TJob& aJob, int32_t LoggingOn, const std::string& logDir) {
    BeginInitData();
    StaticData = GetStaticData();
    threadFunc = std::make_unique<TThreadFunc>();
    // Takes the address of FOptView while the list still has no threads of this stage;
    // MakeEngineThreads fills it afterwards, so the meeting object sees them through the same
    // vector.
    checkThreadFunc = std::make_unique<TCheckThreadFunc<TOpt>>(&FOptView);
    MakeEngineThreads(
        aJob.getNumThreads(), opt, FOptView,
        [&](int32_t i) { return MakeThread(aJob, i, i == 0 ? LoggingOn : 0, logDir); },
        [this](TOpt& th) { RegisterStopFlag(&th.Progress()); });
    FBarrier = StartJobBarrier(aJob.getId(), GetThreadCount());
    return GetThreadCount();
}

std::unique_ptr<TOpt> TVexlo_MPE::MakeThread(TJob& job, int32_t index, int32_t logging, const std::string& logDir) {
    // Both shared objects outlive the threads: FreeThreads frees the threads first.
    TThreadFunc* fill = threadFunc.get();
    TCheckThreadFunc<TOpt>* meet = checkThreadFunc.get();
    // The optimizer reaches the other threads only through these callbacks: two for the rendezvous
    // and its flags, three for the shared container height and fill volume. They capture raw
    // pointers, not the facade.
    return std::make_unique<TOpt>(
        &job, static_cast<TThreadIx>(index),
        [meet](TThreadIx notThis, TThreadIx specific) { meet->SetFlagInOtherThreads(notThis, specific); },
        [meet](TThreadIx t, TFinalLoad& curLC) { return meet->CheckThreads(t, curLC); },
        [fill](double h, double c) { return fill->GetAndSetContainerHeight(h, c); },
        [fill](double& v, double& h, bool& allin) { fill->GetFillVolume(v, h, allin); },
        [fill](double v, double h, bool allin) { fill->SetFillVolume(v, h, allin); }, logDir, logging);
}

void TVexlo_MPE::FreeThreads() noexcept {
    // The logger is looked up per thread while the thread still exists. The resets that follow do
    // nothing on pointers that are already null.
    FreeEngineThreads(opt, FOptView, [](TOpt& th) { return th.Logger.get(); });
    threadFunc.reset();
    checkThreadFunc.reset();
    FBarrier.reset();
}

int64_t TVexlo_MPE::RendezvousWaitNs() const noexcept {
    return checkThreadFunc ? checkThreadFunc->WaitedNs() : 0;
}

void TVexlo_MPE::Optimize(const std::string& /*datestr*/, IBufferedLogger* /*Logger*/) {
    BeginOptimize();
    // Every model is prepared before any thread runs, so a preparation that raises leaves nothing
    // running behind it.
    std::vector<TOpt*> toStart;
    for (int32_t t = 0; t < GetThreadCount(); ++t) {
        const TEngineModel m = Model(t);
        // A thread whose model has no containers or no boxes is neither prepared nor started, and
        // its absence does not stop the others.
        if (m.cData->containers.empty() || m.bData->boxes.empty()) continue;
        AddFeatureModes(*m.optInfo);
        // The poll watches this thread's own quitting flag, so an interrupt can also end a long
        // preparation before any thread runs.
        TStopPoll stop = PreparationStop(Thread(t).Progress().quitting);
        if (!PrepareThreadModel(*m.cData, *m.bData, &stop)) {
            LogPreparationStopped(t);
            // One stopped preparation cancels the whole run: threads prepared earlier are dropped
            // from the list too, and RunEngineThreads gets an empty one.
            toStart.clear();
            break;
        }
        toStart.push_back(&Thread(t));
    }
    // A run stops only through InterruptRun: the job's status is not polled here.
    RunEngineThreads(toStart, opt.empty() ? nullptr : opt.front().get(), EchoLog(), [] {});
}

TThreadIx TVexlo_MPE::BestThreadIndex() {
    RequireFinished("BestThreadIndex");
    return checkThreadFunc ? checkThreadFunc->FindBestThreadIndex() : 0;
}

void TVexlo_MPE::CombineThreadResults() {
    RequireFinished("CombineThreadResults");
    // Gathering needs at least two threads and ftrKettrival in thread 0's feature set; otherwise
    // each thread keeps its own results.
    if (GetThreadCount() <= 1 || !Model(0).optInfo->featureset.Contains(ftrKettrival)) return;
    TOpt& first = Thread(0);
    // Only loads with allloaded set qualify. They are cloned, so the source thread keeps its load
    // and thread 0 owns its copy.
    GatherFirstLoads(
        FOptView, [](const TFinalLoad& load) { return load.allloaded; },
        [&first](const TFinalLoad& load) {
            // The clone must not go on pointing into the model of the thread it came from. The
            // four pointers are replaced first, so that RebindToOwnData works against thread 0's
            // data.
            std::unique_ptr<TFinalLoad> clone = load.Clone();
            clone->bdat = &first.Boxes();
            clone->cdat = &first.Containers();
            clone->gdat = &first.GapData();
            clone->optinfo = &first.Options();
            clone->RebindToOwnData();
            return clone;
        });
}

int32_t TVexlo_MPE::ResultLoadCount(int32_t t) const { return Thread(t).resultLoads.Count(); }

TVexloFacade::TResultShape TVexlo_MPE::ResultLoadShape(int32_t t, int32_t ix) const {
    const TFinalLoad& load = ResultLoadAt(Thread(t), ix);
    return {load.blocks.Count(), load.container};
}

namespace {

// The weight is multiplied in double from the first factor on, so large counts cannot overflow an
// integer: 3 x 2 x 4 units of 5 give 120. A block without configuration weighs 0.
TResultBlockFigures FiguresOf(const tBlockInfo& b) {
    TResultBlockFigures f = CommonBlockFigures(b);
    f.numdeep = b.numl;
    f.numwide = b.numw;
    f.numhigh = b.numh;
    // The configuration's unit weight, not the block's running weight.
    f.weight = static_cast<double>(b.numl) * b.numw * b.numh * (b.config ? b.config->stackWeight : 0);
    f.zoneIndex = b.zoneix;
    f.layer = b.layerix;
    return f;
}

}  // namespace

void TVexlo_MPE::GetLoad(int32_t t, TVolatileData& /*VolatileData*/, TCLELoadingList& loadedcontainers) {
    RequireFinished("GetLoad");
    TOpt& th = Thread(t);
    // No drops: this engine has none.
    MakeResultRecords(
        th.resultLoads, th.Logger.get(), true, loadedcontainers,
        [](const TFinalLoad& load) {
            // A load without container reports index 0, no robot and no gripper. The gripper
            // pointer is borrowed from the load, so the figures must not outlive the thread's
            // results.
            TResultLoadFigures f;
            f.containerindex = load.container ? load.container->index : 0;
            f.units = load.numboxes;
            f.frequency = load.frequency;
            f.warnings = load.warnings;
            f.stability = load.stabilityIndex;
            if (load.container && load.container->gripperLoaded) f.gripper = load.gripper.get();
            f.robot = load.container && load.container->robotLoaded;
            return f;
        },
        [](const TFinalLoad&, const tBlockInfo& b) { return FiguresOf(b); });
}

// The new engine holds no threads until InitData is called.
std::shared_ptr<IVexlo> NewPalletEngine() { return std::make_shared<TVexlo_MPE>(); }

}  // namespace trv::mpe
