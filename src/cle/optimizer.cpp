// The engine driver: its life cycle, the order of one stage's feeding and run, and the routines
// the other driver steps share.
#include "cle/optimizer.hpp"

#include <algorithm>
#include <exception>
#include <stdexcept>

#include "cle/vexlo.hpp"
#include "engine/run_limit.hpp"
#include "model/io.hpp"
#include "model/opt_info.hpp"

namespace trv {

namespace {

TOptimizerServices ProcessServices() {
    std::shared_ptr<IIO> io = GetIO();
    return TOptimizerServices{GetListHandler(), GetBufferedLogger(), GetStaticData(),
                              std::shared_ptr<const TTrevaloIniProperties>(io, &io->GetProperties())};
}

std::string Message(const std::exception& e) { return e.what(); }

}  // namespace

TOptimizer::TDriverCodes TOptimizer::TDriverCodes::Read(const IStaticData& store) {
    TDriverCodes c;
    c.Voske = store.IsFeatureCode("VOSKELTL") || store.IsFeatureCode("VOSKENONLTL");
    c.Brenn = store.IsFeatureCode("Brenn");
    c.BrennMasterId = store.IsFeatureCode("BrennMasterId");
    c.OneCperP = store.IsFeatureCode("1CperP");
    c.Gravimor = store.IsFeatureCode("Gravimor");
    c.Locus = store.IsFeatureCode("locus");
    c.Morquell = store.IsFeatureCode("MORQUELL");
    c.Corrith = store.IsFeatureCode("CORRITH");
    c.HZV = store.IsFeatureCode("HZV");
    c.Belkano = store.IsFeatureCode("BELKANO");
    c.Tumrak = store.IsFeatureCode("TUMRAK");
    c.NonCombinable = store.IsFeatureCode("NEGCOMB") || store.IsFeatureCode("DORVANEMFG");
    c.DEWNA = store.IsFeatureCode("DEWNA");
    c.c007 = store.IsFeatureCode("007");
    return c;
}

TOptimizer::TOptimizer(bool asThread) : TOptimizer(asThread, ProcessServices()) {}

TOptimizer::TOptimizer(bool asThread, TOptimizerServices services)
    : ListHandler(std::move(services.ListHandler)),
      IO(std::move(services.Settings)),
      Logger(std::move(services.Logger)),
      StaticData(std::move(services.StaticData)),
      threaded(asThread) {
    if (!ListHandler || !Logger || !StaticData) throw std::invalid_argument("TOptimizer: a service is missing");
    if (threaded) return;
    const bool pallet = StaticData->IsFeatureCode(std::vector<std::string>{"MPE", "PARTIALLAYERS"});
    FEngineKind = pallet ? "MPE" : "CLE";
    vxo = pallet ? CreatePalletEngine() : CreateContainerEngine();
}

TOptimizer::~TOptimizer() {
    try {
        Finalize();
    } catch (...) {
        // a release that fails while the driver goes away has nobody left to tell
    }
}

std::shared_ptr<IVexlo> TOptimizer::CurrentEngine() const {
    std::lock_guard lock(FVxoLock);
    return vxo;
}

std::vector<std::unique_ptr<TXMLContainer>>* TOptimizer::Containers() const {
    return CLEData ? CLEData->cleContainers : nullptr;
}

void TOptimizer::setStructs(std::shared_ptr<IVexlo> vxoPtr, TVolatileData* volaPtr, TCLEData* CLEPtr) {
    if (threaded) {
        std::lock_guard lock(FVxoLock);
        vxo = std::move(vxoPtr);
    }
    VolatileData = volaPtr;
    CLEData = CLEPtr;
    precision = 0.1;
    if (CLEData) {
        const auto params = MasterData().Parameters();
        const int32_t n = params ? params->maxnumdecimals : 0;
        // Below about 1e-323 the factor no longer changes anything.
        for (int32_t k = 0; k < n && precision > 0; ++k) precision *= 0.1;
    }
}

void TOptimizer::Optimize(TJob& Job, int32_t tryCount, int32_t stageIndex) {
    Logger->ResetTime();
    RunTime = TXMLOptInfo::TickCountMs();
    if (FStageHeld) {
        Logger->Log("Releasing the engine's previous stage before stage " + std::to_string(stageIndex), 0,
                    LL_WARNING);
        try {
            Finalize();
        } catch (const std::exception& e) {
            Logger->Log("Exception caught from engine release " + Message(e), 0, LL_ERROR);
        }
    }

    const std::shared_ptr<IVexlo> engine = CurrentEngine();
    if (!engine || !VolatileData || !CLEData) {
        std::string what = !engine ? (FEngineKind.empty() ? std::string("no engine was given")
                                                          : "no " + FEngineKind + " engine is installed")
                                   : std::string("no job state was given");
        Logger->Log("Cannot optimize Job " + Job.getIdStr(JIF_LONG_NEW) + " stage " + std::to_string(stageIndex) +
                        ": " + what,
                    0, LL_ERROR);
        Job.hasError = true;
        return;
    }
    FCodes = TDriverCodes::Read(*StaticData);
    FFeedFailed = false;

    // An interrupt reaches this run, and no other, while the link lasts.
    Job.putParentOptimizer(this);
    struct TUnlink {
        TJob& job;
        ~TUnlink() { job.putParentOptimizer(nullptr); }
    } unlink{Job};

    try {
        const int32_t loggingOn = IO && IO->LogOptimizer() ? stageIndex : 0;
        FStageHeld = true;  // whatever InitData gets done is released by Finalize
        engine->InitData(Job, loggingOn, IO ? IO->LogFolder() : std::string());
        const auto params = MasterData().Parameters();
        engine->PutInterfaceSettings(VolatileData->Solution ? VolatileData->Solution->loadid : std::string(),
                                     params ? *params : TXMLParameters{});
        {
            // The hand-over record keeps its own limit, which the next job starts from again.
            struct TKeepLimit {
                TXMLOptInfo& o;
                const int64_t kept = o.maxoverallruntime;
                ~TKeepLimit() { o.maxoverallruntime = kept; }
            } keep{CLEData->optInfo};
            CLEData->optInfo.maxoverallruntime = StageRunLimit(Job);
            engine->PutGeneralSettings(CLEData->optInfo, StaticData->GetFeatureCode());
        }
        TFeedState feed;
        PutContainers(tryCount, stageIndex, feed);
        PutStackRules();
        PutBoxes(stageIndex, feed);
        if (!feed.settingsFound) {
            // Containers the job preparation refused (with their reasons) leave none to take settings
            // from: nothing is loaded, and that is no fault of the server's own.
            const bool anyContainer =
                CLEData->cleContainers != nullptr &&
                std::any_of(CLEData->cleContainers->begin(), CLEData->cleContainers->end(),
                            [](const auto& c) { return c && c->numavailable > 0; });
            if (anyContainer)
                Logger->Log("Settings not found", 0, LL_FATAL);
            else
                Logger->Log("No container of the stage can be used: nothing is loaded", 0, LL_WARNING);
            FFeedFailed = true;
        } else {
            if (!feed.settings.combinesamecodeonly) PutCombiCodes();
            PutFixedBoxes();
        }
    } catch (const std::exception& e) {
        Logger->Log("Exception caught from CLE preparation " + Message(e), 0, LL_ERROR);
        FFeedFailed = true;
    }
    // The engine runs on what it got, but the job must not look as if it had all of it.
    if (FFeedFailed) Job.hasError = true;

    try {
        // Each engine names itself: the pallet building engine's jobs are not the container engine's.
        const std::string kind = FEngineKind.empty() ? std::string("CLE") : FEngineKind;
        Logger->Log("Entering " + kind + " for Job " + Job.getIdStr(JIF_LONG_NEW) + " " + Job.getSolutionId(), 4,
                    LL_INFO);
        engine->Optimize(CLEData->date, nullptr);
    } catch (const std::exception& e) {
        Logger->Log("Exception caught from optimizer " + Message(e), 0, LL_ERROR);
        Job.hasError = true;
    }
    Logger->Log("Optimization complete for " + Job.getIdStr(JIF_LONG_NEW) + " (age: " + std::to_string(Job.getAge()) +
                    ")",
                4, LL_INFO);
}

int64_t TOptimizer::StageRunLimit(const TJob& job) {
    // The load's limit is the whole job's: each stage gets what the earlier ones left of it.
    if (job.getId() != FJobRunId) {
        FJobRunId = job.getId();
        FJobRunStart = RunTime;
    }
    const int64_t own = CLEData->optInfo.maxoverallruntime;
    if (!VolatileData->Solution) return own;
    return StageRunLimitMs(own, VolatileData->Solution->maxoverallruntime, RunTime - FJobRunStart);
}

void TOptimizer::Finalize() {
    if (!FStageHeld) return;
    FStageHeld = false;
    if (const std::shared_ptr<IVexlo> engine = CurrentEngine()) engine->ReleaseData();
}

void TOptimizer::InterruptOptimizer() {
    // Held only while the engine sets its flags; setStructs waits for that, nothing else does.
    std::lock_guard lock(FVxoLock);
    if (vxo) vxo->InterruptRun();
}

void TOptimizer::CleanUpBadJob(TCLEData& data) { data.FreeContainers(); }

int32_t TOptimizer::IndexOfOrAdd(TCodeList& list, std::string_view str) { return list.IndexOfOrAdd(str); }

void TOptimizer::MatchingNamesToSet(std::string_view Value, bool blankIsCode, TByteSet& dst) {
    if (!CLEData) throw std::logic_error("MatchingNamesToSet: no stage data");
    dst.Clear();
    if (!blankIsCode) dst.Include(0);
    if (Value.empty()) return;  // no names at all, not one blank name
    std::lock_guard lock(CLEData->Critical);
    std::size_t from = 0;
    while (true) {
        const std::size_t tilde = Value.find('~', from);
        const std::string_view name = Value.substr(from, tilde == std::string_view::npos ? std::string_view::npos
                                                                                         : tilde - from);
        // Include ignores numbers above 255: the name still joins the list.
        dst.Include(IndexOfOrAdd(CLEData->matchingList, name) + 1);
        if (tilde == std::string_view::npos) break;
        from = tilde + 1;
    }
}

bool TOptimizer::StageTwoContainerHasZones() const {
    return VolatileData != nullptr && VolatileData->Stage2ContainerHasZones();
}

}  // namespace trv
