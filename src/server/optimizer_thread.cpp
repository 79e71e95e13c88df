// The worker's thread, its job run with parsing and stage rounds, the bad-data results and the
// clean-up of the job state. Stage finishing and delivery are in stage_finishing.cpp.
#include "server/optimizer_thread.hpp"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <ctime>
#include <exception>
#include <limits>
#include <shared_mutex>
#include <stdexcept>
#include <unordered_map>

#include "blocks/pattern_if.hpp"
#include "cle/optimizer.hpp"
#include "cle/vexlo.hpp"
#include "formats/document_fault.hpp"
#include "formats/job_caps.hpp"
#include "formats/job_parser.hpp"
#include "formats/job_reading.hpp"
#include "formats/json_parser.hpp"
#include "formats/json_value.hpp"
#include "foundation/date_time.hpp"
#include "foundation/payload.hpp"
#include "foundation/pcre_regex.hpp"
#include "foundation/text.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "packing/space_data.hpp"
#include "formats/csv_export.hpp"
#include "formats/xml_writer.hpp"
#include "server/pending_results.hpp"
#include "server/result_files.hpp"
#include "server/server_signal.hpp"
#include "server/stats.hpp"
#include "server/tcp_reply.hpp"
#include "server/tcp_server.hpp"

namespace trv {

namespace {

constexpr char kEmptyLoadResult[] =
    "<vexlo><status result=\"empty\" reason=\"no packages need to be loaded\"/></vexlo>";
// The longest part of a job document the log keeps; the rest is only counted.
constexpr std::size_t kLoggedPayload = kLoggedDocumentBytes;

// Holds the job parser's lock for a scope, so that every way out releases it.
class TParserLock {
public:
    explicit TParserLock(ITRV5Parser& p) : FParser(p) { FParser.Lock(); }
    ~TParserLock() { FParser.Unlock(); }
    TParserLock(const TParserLock&) = delete;
    TParserLock& operator=(const TParserLock&) = delete;

private:
    ITRV5Parser& FParser;
};

// The engine of a worker whose engine is not installed (its factory was removed): each stage ends
// with an error line, the job's error flag and nothing loaded, whichever engine the worker runs.
class TNoEngineDriver final : public IOptimizerDriver {
public:
    TNoEngineDriver(bool asMPE, std::shared_ptr<IBufferedLogger> logger) : FAsMPE(asMPE), FLogger(std::move(logger)) {}

    void InterruptOptimizer() override {}
    void Optimize(TJob& job, int32_t, int32_t stageIndex) override {
        FLogger->Log(std::string(FAsMPE ? "No pallet building engine" : "No container loading engine") +
                         " installed: stage " + std::to_string(stageIndex) + " of job " + job.getIdStr(JIF_LONG) +
                         " is not optimized",
                     0, LL_ERROR);
        job.hasError = true;
    }
    // Nothing was loaded: the stages keep what the parser gave them.
    void GetResults(TXMLLoad&, std::vector<std::unique_ptr<TXMLStage>>&, std::vector<std::shared_ptr<tGripperFunctions>>&,
                    int32_t) override {}
    void Finalize() override {}
    void CleanUpBadJob(TCLEData& CLEData) override { CLEData.FreeContainers(); }

private:
    const bool FAsMPE;
    const std::shared_ptr<IBufferedLogger> FLogger;
};

// The engine driver over the worker's own engine, per-job state and hand-over record.
class TEngineDriver final : public IOptimizerDriver {
public:
    TEngineDriver(std::shared_ptr<IVexlo> engine, bool asMPE, TVolatileData& VolatileData, TCLEData& CLEData)
        : FDriver(true) {
        FDriver.setStructs(std::move(engine), &VolatileData, &CLEData);
        FDriver.setEngineKind(asMPE ? "MPE" : "CLE");
    }

    void InterruptOptimizer() override { FDriver.InterruptOptimizer(); }
    void Optimize(TJob& job, int32_t tryCount, int32_t stageIndex) override {
        FDriver.Optimize(job, tryCount, stageIndex);
    }
    void GetResults(TXMLLoad& Solution, std::vector<std::unique_ptr<TXMLStage>>& StageList,
                    std::vector<std::shared_ptr<tGripperFunctions>>& gripperSolution, int32_t stageIndex) override {
        FDriver.GetResults(Solution, StageList, gripperSolution, stageIndex);
    }
    void Finalize() override { FDriver.Finalize(); }
    void CleanUpBadJob(TCLEData& CLEData) override { FDriver.CleanUpBadJob(CLEData); }

private:
    TOptimizer FDriver;
};

// The installed engine of the worker's kind behind the engine driver; without one, the stand-in
// that answers every stage with its error.
std::unique_ptr<IOptimizerDriver> MakeEngineDriver(bool asMPE, TVolatileData& VolatileData, TCLEData& CLEData,
                                                   std::shared_ptr<IBufferedLogger> logger) {
    std::shared_ptr<IVexlo> engine = asMPE ? CreatePalletEngine() : CreateContainerEngine();
    if (!engine) return std::make_unique<TNoEngineDriver>(asMPE, std::move(logger));
    return std::make_unique<TEngineDriver>(std::move(engine), asMPE, VolatileData, CLEData);
}

int32_t CurrentThreadId() { return static_cast<int32_t>(::syscall(SYS_gettid)); }

int32_t CurrentLocalHour() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    return local.tm_hour;
}

int32_t SaturatedAdd(int32_t a, int32_t b) {
    const int64_t s = int64_t(a) + int64_t(b);
    if (s > std::numeric_limits<int32_t>::max()) return std::numeric_limits<int32_t>::max();
    if (s < std::numeric_limits<int32_t>::min()) return std::numeric_limits<int32_t>::min();
    return static_cast<int32_t>(s);
}

// A stage no engine runs for (no line names a product it can load) still answers the units its
// lines order, none of them loaded.
void WriteStageTotalsUnloaded(TVolatileData& vd, int32_t stage) {
    if (stage < 1 || static_cast<std::size_t>(stage) > vd.StageList.size()) return;
    TXMLStage* record = vd.StageList[static_cast<std::size_t>(stage - 1)].get();
    if (record == nullptr) return;
    int32_t total = 0;
    {
        std::shared_lock lock(vd.PtLLock);
        for (const auto& line : vd.productsToLoadList)
            if (line->stage == stage) total = SaturatedAdd(total, std::max(line->savedquantity, 0));
    }
    if (vd.Solution) record->loadid = vd.Solution->loadid;
    record->totalunits = total;
    record->loadedunits = 0;
}

}  // namespace

std::string ExtractFirstGroup(std::string_view text, std::string_view pattern) {
    // Caseless, multi-line, dot matches line ends, blanks in the pattern ignored; the match
    // limit keeps a pattern with nested lazy repeats from running away on a large document.
    static constexpr uint32_t kMatchLimit = 10'000'000;
    const TPcreRegex re("(?imsx)" + std::string(pattern), TPcreRegex::TOptions{false, false, kMatchLimit});
    std::vector<TPcreRegex::TSpan> spans;
    if (!re.Search(text, &spans) || spans.size() < 2 || !spans[1].matched) return {};
    return std::string(text.substr(spans[1].start, spans[1].length));
}

bool WorkersIdle(const std::vector<std::shared_ptr<TOptimizerThread>>& workers) {
    for (const auto& w : workers)
        if (w && !w->GotoSleep.load()) return false;
    return true;
}

bool WorkersParked(const std::vector<std::shared_ptr<TOptimizerThread>>& workers) {
    for (const auto& w : workers)
        if (w && !w->nowWaiting.load()) return false;
    return true;
}

TOptimizerThread::TOptimizerThread(int32_t ThreadIndex, bool asMPE, TOptimizerThreadOptions options)
    : threadIndex(ThreadIndex), FAsMPE(asMPE), FOptions(options) {
    ExportCSV = GetCSVExporter();
    Parser5 = GetJobParser();
    IO = GetIO();
    listHandler = GetListHandler();
    Logger = GetBufferedLogger();
    StaticData = GetStaticData();
    Stats = GetStats();
    const TServerParts parts = GetServerParts();
    xmlEncoder = std::make_unique<TXML>();
    jsonHandler = parts.JsonHandler ? parts.JsonHandler() : TJsonHandler::Create();
    if (parts.TopView) TopView = parts.TopView();

    // The thread exists from here on, held at its start gate, so that its id is known now.
    FThread = std::thread([this] {
        {
            std::unique_lock lock(FGateLock);
            FThreadId = CurrentThreadId();
            FHasTid = true;
            FGate.notify_all();
            FGate.wait(lock, [this] { return FStarted; });
        }
        if (!FTerminated.load()) Execute();
        FEnded = true;
        ServerSignal().Notify(TServerSignal::evWorkerIdle);
    });
    {
        std::unique_lock lock(FGateLock);
        FGate.wait(lock, [this] { return FHasTid; });
    }
    Stats->PutThreadId(threadIndex, FThreadId.load());
    LogInfo("Thread Init 2");
    VolatileData = std::make_unique<TVolatileData>();
    LogInfo("Thread Init 3");
    CLEData = std::make_unique<TCLEData>();
    LogInfo("Thread Initialization complete");
}

TOptimizerThread::~TOptimizerThread() {
    Terminate();
    Start();  // a thread never started leaves at its gate
    WaitFor();
    LogInfo("Finalization");
    DisposeJobData();
    DisposeBoxes();
}

void TOptimizerThread::putStructs(IJsonHandler*, IGFX* gfxPtr, IReportHandler* rhPtr, ISQLServer* sqlPtr) {
    LogInfo("Thread Initialization started");
    Graphics = gfxPtr;
    ReportHandler = rhPtr;
    SQLServer = sqlPtr;
}

void TOptimizerThread::Start() {
    std::lock_guard lock(FGateLock);
    FStarted = true;
    FGate.notify_all();
}

void TOptimizerThread::Terminate() {
    {
        std::lock_guard lock(FGateLock);
        FTerminated = true;
        FGate.notify_all();
    }
    StaticData->IncomingLoadList().Wake();
}

void TOptimizerThread::Park(bool parked) {
    pleaseWait = parked;
    StaticData->IncomingLoadList().Wake();
}

void TOptimizerThread::InterruptRunningJob() {
    std::lock_guard lock(FCurrentLock);
    // The job's own interrupt reaches only a live run of this job, never the worker's next one.
    if (FCurrentJob) FCurrentJob->putInterrupt();
}

std::shared_ptr<TJob> TOptimizerThread::RunningJob() {
    std::lock_guard lock(FCurrentLock);
    return FCurrentJob;
}

void TOptimizerThread::WaitFor() {
    if (FThread.joinable()) FThread.join();
}

void TOptimizerThread::FreeOptimizer() { opt.reset(); }

void TOptimizerThread::LogMessage(const std::string& s, int32_t verbosity, TLogLevel level) {
    Logger->Log("Thread: " + std::to_string(FThreadId.load()) + ": " + s, verbosity, level);
}

void TOptimizerThread::WaitAtQueue(std::chrono::milliseconds d) {
    StaticData->IncomingLoadList().WaitFor(d, [this](const TJobList::TItems& queue) {
        if (Terminated()) return true;
        const bool parked = pleaseWait.load();
        if (parked != nowWaiting.load()) return true;
        return !parked && !queue.empty();
    });
}

void TOptimizerThread::Execute() {
    LogInfo("execution started");
    // The flags were set parked at creation: setting them here again could undo an unpark that
    // the orchestrator made before this thread ran.
    int rememberedHour = -1;
    const TServerParts parts = GetServerParts();
    if (parts.OptimizerDriver) opt = parts.OptimizerDriver(FAsMPE, *VolatileData, *CLEData);
    if (!opt) opt = MakeEngineDriver(FAsMPE, *VolatileData, *CLEData, Logger);

    while (!Terminated()) {
        if (!GotoSleep.exchange(true)) ServerSignal().Notify(TServerSignal::evWorkerIdle);
        HourlyLogin(rememberedHour);
        Stats->PutThreadStatus(threadIndex, "waiting");
        std::shared_ptr<TJob> job;
        if (nowWaiting.load() || pleaseWait.load()) {
            LogInfo("Thread waiting for RunUnit");
        } else {
            auto list = StaticData->IncomingLoadList().LockList();
            if (!list->empty()) {
                job = list->front();
                list->pop_front();
                // Under the queue's lock: a CLEAR that holds it sees either the job queued or
                // this worker busy.
                GotoSleep = false;
            }
        }
        if (job) {
            ServerSignal().Notify(TServerSignal::evJobTaken);
            {
                std::lock_guard lock(FCurrentLock);
                FCurrentJob = job;
            }
            RunJob(job);
            std::lock_guard lock(FCurrentLock);
            FCurrentJob.reset();
        }
        const bool parked = pleaseWait.load();
        if (nowWaiting.exchange(parked) != parked && parked) ServerSignal().Notify(TServerSignal::evWorkerParked);
        if (GotoSleep.load()) WaitAtQueue(FOptions.idlePause);
        if (nowWaiting.load()) WaitAtQueue(FOptions.parkedPause);
    }
}

void TOptimizerThread::HourlyLogin(int& rememberedHour) {
    const int hour = CurrentLocalHour();
    if (hour == rememberedHour) return;
    rememberedHour = hour;
    if (!StaticData->IsFeatureCode("locus")) return;
    for (const auto& [site, endpoint] : IO->GetProperties().LocusEndpoints()) {
        if (!endpoint) {
            LogInfo("Error - site info missing for " + site);
            continue;
        }
        std::string status;
        if (TCPIP::LocusLogin(site, status))
            LogInfo("New Locus token(s) obtained for " + site);
        else
            LogInfo("Error connecting to Locus endpoint: cannot login to " + site + "(" + status + ")");
    }
}

void TOptimizerThread::RunJob(const std::shared_ptr<TJob>& jobPtr) {
    TJob& job = *jobPtr;
    const std::string longId = job.getIdStr(JIF_LONG);
    LogInfo("Job extracted from list: " + longId);
    DisposeJobData();
    DisposeBoxes();
    // Taken out of the queue by an interrupt meanwhile: dropped, nothing else happens.
    if ((job.Status.load() & jsInterrupted) != 0) {
        ReleaseInputClaim(job);
        return;
    }

    std::string result;
    FReadFault.clear();
    const auto start = std::chrono::steady_clock::now();
    try {
        if (StaticData->IsFeatureCode("Brenn") && job.getPayloadIn().find("userstring2=\"Manual\"") != std::string::npos)
            PassThroughManualLoad(job, result);
        job.UpdateStatus(jsQueued, jsInProgress);
        job.putParentOptimizer(opt.get());
        Stats->PutThreadStatus(threadIndex, "parsing");

        // Read again after the parse only by this run, except under "Brenn", where the TCP reply
        // looks into it: a finished job waiting to be fetched no longer holds its document.
        FPayload = StaticData->IsFeatureCode("Brenn") ? job.getPayloadIn() : job.TakePayloadIn();
        bool usable = false;
        const bool sqlJob = job.getCaller() == CALLER_SQLSERVER;
        // An input file refused unread is only answered, as is a document with an id or a
        // repeated text over the cap (a TCP job's was checked when it came in, the database
        // source checks its own rows).
        std::string refusal = job.getRefusal();
        if (refusal.empty() && !sqlJob && job.getCaller() != CALLER_TCP)
            refusal = OverlongDocumentText(FPayload, job.getPayloadType());
        if (sqlJob) {
            usable = LoadSQLJob(job);
        } else if (!refusal.empty()) {
            RefusedResult(job, refusal, result);
        } else if ((job.Status.load() & jsManual) == 0) {
            usable = ParseJob(job);
            // The same cap on the job as read, whatever spelling or reader brought its texts; and
            // no plan counts more units than 32 bits hold.
            if (usable) refusal = OverlongJobText(*VolatileData);
            if (usable && refusal.empty()) refusal = UnitCountRefusal(*VolatileData);
            if (!refusal.empty()) {
                usable = false;
                RefusedResult(job, refusal, result);
            }
        }
        if (refusal.empty() && (job.Status.load() & (jsInterrupted | jsManual)) == 0) {
            try {
                if (usable) {
                    RunStageRounds(job, result);
                    // Written before the job is marked completed: the source marks the row
                    // complete as soon as it sees that.
                    if (sqlJob) WriteSQLResults(job);
                } else {
                    BadData(3, job, result);
                }
            } catch (const std::exception& e) {
                // The engine or the stage finishing failed: the job still gets an answer.
                LogMessage("Error while running job " + longId + ": " + e.what(), 0, LL_ERROR);
                if (sqlJob) job.hasError = true;  // nothing written: the load stays queued
                try {
                    opt->Finalize();
                } catch (...) {
                }
                BadData(3, job, result);
            }
        }
    } catch (const std::exception& e) {
        LogMessage("Error while running job " + longId + ": " + e.what(), 0, LL_ERROR);
        if (job.getCaller() == CALLER_SQLSERVER) job.hasError = true;
        // The caller still gets an answer; the writer's failure document when even that fails.
        try {
            if ((job.Status.load() & jsInterrupted) == 0) BadData(3, job, result);
        } catch (const std::exception&) {
            job.failed = true;
            result = kXMLInvalidDataResult;
        }
    }
    job.putParentOptimizer(nullptr);
    std::string().swap(FPayload);
    try {
        DeliverJob(jobPtr, result);
    } catch (const std::exception& e) {
        LogMessage("Error while delivering job " + longId + ": " + e.what(), 0, LL_ERROR);
    }
    Stats->IncJobCount(threadIndex, 1);
    Stats->PutThreadStatus(threadIndex, "waiting");
    const double days = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / 86400.0;
    Stats->PutOptimizationTime(threadIndex, days);
}

bool TOptimizerThread::LoadSQLJob(TJob& job) {
    const std::string loadId = job.getSolutionId();
    LogInfo("Reading load " + loadId + " of " + job.getIdStr(JIF_LONG) + " from SQLServer");
    bool usable = false;
    if (SQLServer == nullptr) {
        LogMessage("Job " + job.getIdStr(JIF_LONG) + ": no SQL Server job source to read load " + loadId + " from", 0,
                   LL_ERROR);
    } else {
        try {
            usable = SQLServer->LoadVolatileData(loadId, StaticData->GetFeatureCode(), *VolatileData) &&
                     VolatileData->Solution != nullptr;
        } catch (const std::exception& e) {
            LogMessage("Error reading load " + loadId + " from SQLServer: " + e.what(), 0, LL_ERROR);
            usable = false;
        }
    }
    // Not read: the row is not marked complete and the load stays queued.
    if (!usable) job.hasError = true;
    return usable;
}

void TOptimizerThread::WriteSQLResults(TJob& job) {
    if ((job.Status.load() & jsInterrupted) != 0) return;
    // The tables keep why lines stayed unloaded (the load's note): the reasons are always worked out.
    if (VolatileData->Solution && !VolatileData->Solution->diagnostics) MarkUnloadedReasons();
    // The lines then hold what was not loaded, as the answers list it.
    LowerLinesByLoadedBlocks(*VolatileData);
    if (SQLServer == nullptr || !SQLServer->WriteResultsToTables(*VolatileData)) job.hasError = true;
}

void TOptimizerThread::PassThroughManualLoad(TJob& job, std::string& result) {
    const std::string payload = job.getPayloadIn();
    {
        TParserLock lock(*Parser5);
        Parser5->ParseVolatileData(payload, *VolatileData);
    }
    // Without the voice-pick message the separator still marks where it would stand.
    result = payload;
    result += kPartSeparator;
    result += VoicePickMessage(job.getId(), *VolatileData, *Logger);
    job.putStatus(jsManual);
    job.manual = true;
    job.putSendToCustom(true);
}

bool TOptimizerThread::ParseJob(TJob& job) {
    const std::string longId = job.getIdStr(JIF_LONG);
    const std::string& payload = FPayload;
    bool usable = false;
    switch (job.getPayloadType()) {
        case JP_LOCUS: {
            LogInfo("OPT Locking Locus JSON parser...");
            LogInfo("Parsing data in " + longId);
            LogInfo(LogExcerpt(payload, kLoggedPayload));
            try {
                usable = jsonHandler->ParseVolatileDataLocus(payload, *VolatileData);
                const TLocusOrderJob* oj = VolatileData->orderJob.get();
                if (oj != nullptr && oj->JobTasks && !oj->JobTasks->orderJobTask.empty())
                    job.putSiteId(oj->JobTasks->orderJobTask.front().SiteId);
            } catch (const std::exception& e) {
                LogMessage(std::string("...Error - Locus JSON parser EXCEPTION: ") + e.what(), 0, LL_ERROR);
                FReadFault = e.what();
                usable = false;
            }
            if (std::string error; !usable && FReadFault.empty() && !TJsonDocument::Parse(payload, &error))
                FReadFault = JsonReadFault(error);
            LogInfo("...Locus JSON parsing completed for " + job.getIdStr(JIF_LONG_NEW));
            break;
        }
        case JP_JSON: {
            if ((job.Status.load() & jsInterrupted) != 0) break;
            LogInfo("OPT Locking JSON parser...");
            LogInfo("Parsing data in " + longId);
            LogInfo(LogExcerpt(payload, kLoggedPayload));
            try {
                usable = jsonHandler->ParseVolatileData(payload, *VolatileData, &FReadFault);
                if (usable && VolatileData->Solution) {
                    job.putSolutionId(VolatileData->Solution->loadid);
                    const TLocusOrderJob* oj = VolatileData->orderJob.get();
                    if (oj != nullptr && oj->JobTasks && !oj->JobTasks->orderJobTask.empty())
                        job.putSiteId(oj->JobTasks->orderJobTask.front().SiteId);
                }
                const auto params = VolatileData->lh->Parameters();
                job.putDebugInfo(params->debugiter, params->debuglc);
                LogInfo("...OPT unlock JSON parser");
            } catch (const std::exception& e) {
                LogInfo(std::string("...Error - JSON parser EXCEPTION: ") + e.what());
                FReadFault = e.what();
                usable = false;
            }
            LogInfo("...JSON parsing completed for " + job.getIdStr(JIF_LONG_NEW));
            break;
        }
        case JP_XML: {
            LogInfo("OPT Locking XML parser...");
            LogInfo("Parsing data in " + longId);
            try {
                TParserLock lock(*Parser5);
                usable = Parser5->ParseVolatileData(payload, *VolatileData, &FReadFault) &&
                         VolatileData->Solution != nullptr;
                if (usable) {
                    const TXMLLoad& load = *VolatileData->Solution;
                    const auto params = VolatileData->lh->Parameters();
                    job.putDebugInfo(params->debugiter, params->debuglc);
                    job.putSolutionId(load.loadid);
                    job.putSendToCustom(load.dispatch);
                    if (load.userint1 == 1 || load.dispatch)
                        job.putSaveToFile(true, job.getCaller() == CALLER_MAIN_THREAD);
                    if (load.dispatch) LogInfo("Route " + load.loadid + " is =Dispatch=");
                    if (load.userint1 == 1) LogInfo("Route " + load.loadid + " is =Review=");
                }
            } catch (const std::exception& e) {
                LogInfo(std::string("...Error - unlock XML parser EXCEPTION: ") + e.what());
                FReadFault = e.what();
                job.putStatus(jsInterrupted);
                usable = false;
            }
            LogInfo("...XML parsing completed for " + job.getIdStr(JIF_LONG_NEW));
            break;
        }
        case JP_UNKNOWN:
            FReadFault = UnknownDocumentFault(payload);
            break;
        case JP_CSV:
            break;
    }
    // A file of the input folder is read by its name's kind: a document that is no job at all gets
    // the reason a TCP command gets for it, not what a job of that kind lacks.
    if (!usable && (FReadFault == NoLoadFault(false) || FReadFault == NoLoadFault(true)))
        if (std::string foreign = ForeignRootFault(payload); !foreign.empty()) FReadFault = std::move(foreign);
    if (!usable && !FReadFault.empty())
        LogMessage("Job " + longId + " has no job to plan: " + FReadFault, 0, LL_ERROR);
    return usable;
}

void TOptimizerThread::RunStageRounds(TJob& job, std::string& result) {
    const std::string longId = job.getIdStr(JIF_LONG);
    const bool brenn = StaticData->IsFeatureCode("Brenn");
    const bool rebalance = brenn && StaticData->IsFeatureCode("Rebalance");
    const auto interrupted = [&job] { return (job.Status.load() & jsInterrupted) != 0; };
    const auto manualBrenn = [&] { return brenn && VolatileData->Solution->userstring2 == "Manual"; };
    int32_t round = 0;
    for (;;) {
        ++round;
        // Only the stages the job describes can be planned; one it asks for without describing it
        // is named in the answer, not dropped in silence.
        const int32_t asked = VolatileData->Solution->numstages;
        const int32_t described = static_cast<int32_t>(std::min<std::size_t>(VolatileData->StageList.size(), INT32_MAX));
        const int32_t numstages = std::min(asked, described);
        FStagesToRun = numstages;
        // A load of no stages asks for no plan at all: refused with the reason, never answered
        // as an empty result.
        if (round == 1 && asked <= 0) {
            RefusedResult(job,
                          "the load has numstages " + std::to_string(asked) + ": a load has at least one stage",
                          result);
            return;
        }
        if (round == 1 && asked > described) {
            const std::string missing =
                asked == described + 1 ? "stage " + std::to_string(asked)
                                       : "stages " + std::to_string(described + 1) + " to " + std::to_string(asked);
            const std::string text = "the load has numstages=\"" + std::to_string(asked) + "\" but the job describes " +
                                     std::to_string(described) + (described == 1 ? " stage" : " stages") + ": " +
                                     missing + " not planned (give each stage in <stages>)";
            VolatileData->warningList.push_back(text);
            LogMessage("Job " + longId + ": " + text, 0, LL_WARNING);
        }
        const int32_t unplannedUnits = MarkUnplannedStageLines(numstages);
        if (!interrupted() && numstages > 0) {
            for (int32_t stage = 1; stage <= numstages; ++stage) {
                bool usable = false;
                {
                    TParserLock lock(*Parser5);
                    if (manualBrenn()) {
                        usable = true;
                        job.putSendToCustom(true);
                    } else {
                        usable = Parser5->prepareData(*VolatileData, stage, *CLEData);
                        job.putNumThreads(VolatileData->Solution->threadmask, 1000);
                    }
                }
                if (!usable) {
                    opt->CleanUpBadJob(*CLEData);
                    LogInfo("...OPTD unlocking parser BAD DATA");
                    BadData(2, job, result);
                } else if (VolatileData->containersToLoadList.empty() || VolatileData->productsToLoadList.empty() ||
                           VolatileData->EverythingIsZero(
                               StaticData->IsFeatureCode(std::vector<std::string>{"Brenn", "VOSKELTL", "VOSKENONLTL"}))) {
                    // Lines refused for their values (or of a stage not planned) are the answer: listed
                    // unloaded with their reasons, in the job's own format, never "nothing to load".
                    const bool listed = CLEData->cleBoxes.empty() && !VolatileData->containersToLoadList.empty() &&
                                        HasListedLines(stage, numstages);
                    if (listed) {
                        WriteStageTotalsUnloaded(*VolatileData, stage);
                        if (stage == numstages && unplannedUnits > 0) {
                            TXMLStage* last = VolatileData->StageList[static_cast<std::size_t>(stage - 1)].get();
                            if (last != nullptr) last->totalunits = SaturatedAdd(last->totalunits, unplannedUnits);
                        }
                        if (job.getCaller() == CALLER_MAIN_THREAD || job.getCaller() == CALLER_TCP)
                            FinishStage(job, result, stage, false);
                    } else if (stage == 1 && (VolatileData->containersToLoadList.empty() ||
                                              VolatileData->productsToLoadList.empty())) {
                        // What the job lacks is the answer, in its own format, whatever the lines held.
                        BadData(1, job, result,
                                VolatileData->containersToLoadList.empty() ? "the job gives no container to load"
                                                                           : "the job gives no product to load");
                    } else if (CLEData->cleBoxes.empty() && (stage == 1 || result.empty())) {
                        // A later stage with nothing left to carry keeps the answer of the stages before it.
                        result = kEmptyLoadResult;
                    } else if (CLEData->cleBoxes.empty()) {
                        LogInfo("Stage " + std::to_string(stage) + " of " + longId + " has nothing to load");
                    } else {
                        BadData(1, job, result,
                                VolatileData->containersToLoadList.empty()
                                    ? "the job gives no container to load"
                                    : VolatileData->productsToLoadList.empty() ? "the job gives no product to load"
                                                                               : "every product line orders 0 units");
                    }
                } else {
                    RunEngine(job, round, stage, usable);
                    // Units no stage plans are counted by the last answer, which lists them.
                    if (stage == numstages && unplannedUnits > 0) {
                        TXMLStage* last = VolatileData->StageList[static_cast<std::size_t>(stage - 1)].get();
                        if (last != nullptr) last->totalunits = SaturatedAdd(last->totalunits, unplannedUnits);
                    }
                    if (!interrupted()) {
                        const bool secondRound = rebalance && VolatileData->Solution->dispatch &&
                                                 VolatileData->BrennRebalanceRequired(false) && round < 10;
                        if (!manualBrenn()) NormalizeProductsToLoad();
                        if (job.getCaller() == CALLER_MAIN_THREAD || job.getCaller() == CALLER_TCP)
                            FinishStage(job, result, stage, secondRound);
                    }
                }
                DisposeBoxes();
            }
        }
        if (interrupted() || !rebalance || manualBrenn() || !VolatileData->Solution->dispatch) return;
        if (round <= 9 && VolatileData->BrennRebalanceRequired(true)) {
            LogInfo("Brenn result check improvement found: do second round for " + longId);
            VolatileData->GetCoreDataReady(2, false);
            job.ResetForNextStage();
            continue;
        }
        LogInfo("Brenn result check passed: no changes nor second round for " + longId);
        return;
    }
}

int32_t TOptimizerThread::MarkUnplannedStageLines(int32_t numstages) {
    int32_t units = 0;
    std::unique_lock lock(VolatileData->PtLLock);
    for (const auto& line : VolatileData->productsToLoadList) {
        if (line->stage >= 1 && line->stage <= numstages) continue;
        const bool marked = line->HasReason(kStageNotPlannedReason);
        if (line->refused && !marked) continue;  // refused for a bad value: its own reason stands
        units = SaturatedAdd(units, std::max(line->savedquantity, 0));
        if (marked) continue;
        // Kept at its quantity (not refused as a bad value): the units are ordered, only not planned.
        line->AddReason(kStageNotPlannedReason);
        line->refused = true;
        // The stages planned, not the load's numstages: a load may ask for a stage it does not describe.
        const std::string planned = numstages <= 0   ? "no stage"
                                    : numstages == 1 ? "stage 1"
                                                     : "stages 1 to " + std::to_string(numstages);
        const std::string text = "product " + line->productid + " (line " + std::to_string(line->autoid) +
                                 ") is of stage " + std::to_string(line->stage) +
                                 ", which the load does not plan (it plans " + planned + "): not loaded";
        VolatileData->warningList.push_back(text);
        LogMessage("Job " + VolatileData->Solution->loadid + ": " + text, 0, LL_WARNING);
    }
    return units;
}

void TOptimizerThread::RunEngine(TJob& job, int32_t round, int32_t stage, bool& usable) {
    LogInfo("Launching optimizer for " + job.getIdStr(JIF_LONG) + " Stage " + std::to_string(stage));
    Stats->PutThreadStatus(threadIndex, "busy");
    if (!StaticData->IsFeatureCode("021") && CLEData->cleBoxes.empty()) {
        WriteStageTotalsUnloaded(*VolatileData, stage);
        return;
    }
    if (StaticData->IsFeatureCode(std::vector<std::string>{"D&Q", "D&QNEW"})) {
        {
            TPatternIF pattern(*VolatileData);
            pattern.PlacePallets(stage);
        }
        try {
            CLEData->FreeContainers();
        } catch (const std::exception&) {
            LogInfo("Error during free of containers");
        }
        // The stage's trailers become the next stage's units, as after an engine's run.
        if ((job.Status.load() & jsInterrupted) == 0) {
            try {
                NextStageStep(job, stage, FStagesToRun);
            } catch (const std::exception&) {
                usable = false;
            }
        }
        return;
    }
    if (StaticData->IsFeatureCode("Brenn") && VolatileData->Solution->userstring2 == "Manual") return;
    opt->Optimize(job, round, stage);
    // Finalize follows every run, also an interrupted one: it releases the engine's run data.
    if ((job.Status.load() & jsInterrupted) == 0 && !CLEData->cleBoxes.empty()) {
        try {
            opt->GetResults(*VolatileData->Solution, VolatileData->StageList, VolatileData->gripperSolutionList, stage);
            // The engine writes its counts as each container begins, so the last container is
            // never counted: the finished stage's own figures stand for the run.
            int32_t containers = 0, units = 0;
            for (const auto& lc : VolatileData->loadedContainersList) {
                if (lc->stage != stage) continue;
                ++containers;
                units = SaturatedAdd(units, lc->numunits);
            }
            job.Progress.containercnt.store(containers, std::memory_order_relaxed);
            job.Progress.numloaded.store(units, std::memory_order_relaxed);
            NoteFullContainers(job, stage);
            NextStageStep(job, stage, FStagesToRun);
        } catch (const std::exception&) {
            usable = false;
        }
    }
    try {
        opt->Finalize();
    } catch (const std::exception&) {
        usable = false;
        LogInfo("Error during finalization");
    }
}

std::vector<std::string> FullContainerWarnings(const TVolatileData& vd, int32_t stage) {
    std::vector<std::string> warnings;
    std::shared_lock lines(vd.PtLLock);
    const bool left = std::any_of(vd.productsToLoadList.begin(), vd.productsToLoadList.end(),
                                  [&](const auto& p) { return p->stage == stage && p->numloaded < p->quantity; });
    if (!left) return warnings;
    for (const auto& lc : vd.loadedContainersList) {
        if (lc->stage != stage || lc->numunits < kMaxUnitsPerContainer) continue;
        warnings.push_back("container " + lc->containerid + " #" + std::to_string(lc->seqno) + " of stage " +
                           std::to_string(stage) + " holds " + std::to_string(lc->numunits) +
                           " units, the most a container is planned with: the units left over are not loaded in it");
    }
    return warnings;
}

void TOptimizerThread::NoteFullContainers(TJob& job, int32_t stage) {
    for (std::string& text : FullContainerWarnings(*VolatileData, stage)) {
        LogMessage("Job " + job.getIdStr(JIF_LONG) + ": " + text, 0, LL_WARNING);
        VolatileData->warningList.push_back(std::move(text));
    }
}

void TOptimizerThread::NextStageStep(TJob& job, int32_t stage, int32_t numstages) {
    if (stage >= numstages) return;
    if (StaticData->IsFeatureCode("FFF")) {
        int32_t loaded = 0;
        for (const auto& lc : VolatileData->loadedContainersList)
            if (lc->stage == stage) ++loaded;
        if (VolatileData->EverythingGotLoaded(stage) && loaded <= 1) return;
    }
    VolatileData->CreateNextStage(stage);
    job.ResetForNextStage();
}

bool TOptimizerThread::ResultIsJson(const TJob& job) const {
    return trv::ResultIsJson(IO->GetProperties().OutputFormat(), job.getPayloadType());
}

std::string TOptimizerThread::StageOneResultDocument(TJob& job) {
    LogMessage("BAD XML Encoder lock", 4, LL_INFO);
    xmlEncoder->Lock();
    try {
        std::string text = xmlEncoder->BuildCaseIntoXMLString(*VolatileData, job.getIdStr(JIF_LONG), 1);
        xmlEncoder->Unlock();
        return text;
    } catch (...) {
        xmlEncoder->Unlock();
        throw;
    }
}

void TOptimizerThread::RefusedResult(TJob& job, const std::string& reason, std::string& result) {
    const std::string longId = job.getIdStr(JIF_LONG);
    LogMessage("Job " + longId + " refused: " + reason, 0, LL_ERROR);
    job.failed = true;
    if (job.getCaller() == CALLER_TCP) {
        // As the command itself answers a job it refuses; the error flag keeps a "locus" answer
        // from reading 200.
        job.hasError = true;
        result = JobRefusalDocument(reason);
        return;
    }
    // In the words of the system's other failure documents; the reason is the server's own text.
    result = ResultIsJson(job) ? JsonJobRefusalDocument(longId, reason)
                               : "<vexlo><status result=\"failed\" reason=\"refused: " + reason + "\"/></vexlo>";
}

namespace {

// A failure document for a job that gave no job, with the reason after its own words: the
// elements and keys stay those peers read, the text says what to mend.
std::string WithReadFault(const std::string& result, const std::string& fault) {
    if (result == kXMLInvalidDataResult) {
        return "<vexlo><status result=\"failed\" reason=\"invalid data: " + XmlAttributeText(fault) + "\"/></vexlo>";
    }
    for (const std::string_view failure : {kJsonParsingErrorResult, kLocusParsingErrorResult}) {
        if (result != failure) continue;
        const std::size_t close = failure.rfind('"');
        std::string text(failure.substr(0, close));
        text += ": ";
        AppendJsonEscaped(fault, text);
        text += failure.substr(close);
        return text;
    }
    return result;
}

}  // namespace

bool TOptimizerThread::HasListedLines(int32_t stage, int32_t numstages) {
    std::shared_lock lock(VolatileData->PtLLock);
    for (const auto& line : VolatileData->productsToLoadList) {
        if (!line || !line->refused) continue;
        if (line->stage == stage || (stage == numstages && line->HasReason(kStageNotPlannedReason))) return true;
    }
    return false;
}

void TOptimizerThread::BadData(int32_t which, TJob& job, std::string& result, const std::string& why) {
    const std::string longId = job.getIdStr(JIF_LONG);
    const TOutputFormat f = IO->GetProperties().OutputFormat();
    const TPayloadType t = job.getPayloadType();
    const bool jsonPayload = f == TOutputFormat::auto_ && t == JP_JSON;
    const bool json =
        which == 3 ? (f == TOutputFormat::json || jsonPayload) : (f == TOutputFormat::json || f == TOutputFormat::locus || jsonPayload);
    LogInfo("Bad data found in job (" + std::to_string(which) + ") " + longId);
    switch (which) {
        case 1:
            if (VolatileData->EverythingIsZero(false))
                LogInfo("This load contains packagetoload records all with zero quantities");
            LogInfo("Data follows: ");
            LogInfo(LogExcerpt(FPayload, kLoggedPayload));
            job.failed = true;
            result = json ? "{ \"vexlo\": \"Error in Job " + longId + ": invalid data\" }"
                          : std::string("<vexlo><status result=\"failed\" reason=\"invalid data\"/></vexlo>");
            if (!why.empty()) {
                LogMessage("Job " + longId + " has no job to plan: " + why, 0, LL_ERROR);
                if (json) {
                    result = "{ \"vexlo\": \"Error in Job " + longId + ": invalid data: ";
                    AppendJsonEscaped(why, result);
                    result += "\" }";
                } else {
                    result = "<vexlo><status result=\"failed\" reason=\"invalid data: " + XmlAttributeText(why) +
                             "\"/></vexlo>";
                }
            }
            return;
        case 2:
            LogInfo("Check product quantities - everything is zero");
            if (!json) {
                result = StageOneResultDocument(job);
            } else {
                const int32_t whatToEcho = (StaticData->IsFeatureCode("002") ? 1 : 0) + (StaticData->IsFeatureCode("003") ? 2 : 0);
                const std::string text = jsonHandler->BuildCaseIntoJsonString(job, whatToEcho, *VolatileData, 1, FPayload);
                if (whatToEcho <= 0) {
                    result = text;
                    return;
                }
                const std::string& payload = FPayload;
                result = "{\"vexlo\":{";
                for (const char* pattern : {R"(.*?("containers":.*?}\s*?\]))", R"(.*?("settings":.*?}\s*?\]))",
                                            R"(.*?("products":.*?}\s*?\]))"}) {
                    const std::string piece = ExtractFirstGroup(payload, pattern);
                    // Each piece is a whole member ending with its array: a comma joins the next.
                    if (!piece.empty()) result += piece + ",";
                }
                result += ExtractFirstGroup(text, R"(^\s*?{\s*?"vexlo"\s*?:\s*?{(.*))");
            }
            return;
        default:
            LogInfo("Check package weights and dimensions");
            if (!json)
                result = StageOneResultDocument(job);
            else
                result = jsonHandler->BuildCaseIntoJsonString(job, 0, *VolatileData, 1, FPayload);
            if (!FReadFault.empty() || result == kXMLInvalidDataResult || result == kJsonParsingErrorResult ||
                result == kLocusParsingErrorResult)
                job.failed = true;
            if (!FReadFault.empty()) {
                // A reader that stopped part way may have left a load behind: the job still gave
                // no job, so it gets the failure document, never a plan of the lines read so far.
                if (result != kXMLInvalidDataResult && result != kJsonParsingErrorResult &&
                    result != kLocusParsingErrorResult)
                    result = !json ? std::string(kXMLInvalidDataResult)
                                   : std::string(t == JP_LOCUS ? kLocusParsingErrorResult : kJsonParsingErrorResult);
                result = WithReadFault(result, FReadFault);
            }
            return;
    }
}

void TOptimizerThread::NormalizeProductsToLoad() {
    std::unique_lock lock(VolatileData->PtLLock);
    auto& lines = VolatileData->productsToLoadList;
    packageList.clear();
    packageList.reserve(lines.size());
    // Product id and auto id -> entry of packageList; one pass merges every repeat into the
    // first line of its kind, so a further pass would merge nothing.
    std::unordered_map<std::string, std::size_t> seen;
    seen.reserve(lines.size());
    bool merged = false;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TXMLPtL& line = *lines[i];
        // A refused line stays as it is, to be listed with its reason.
        if (line.refused) continue;
        std::string key = line.productid;
        key.push_back('\0');
        key += std::to_string(line.autoid);
        const auto [it, added] = seen.try_emplace(std::move(key), packageList.size());
        if (added) {
            packageList.push_back({line.productid, static_cast<int32_t>(i), line.autoid});
            continue;
        }
        TXMLPtL& first = *lines[std::size_t(packageList[it->second].index)];
        first.quantity = SaturatedAdd(first.quantity, line.quantity);
        lines[i].reset();
        merged = true;
    }
    if (merged) std::erase_if(lines, [](const auto& l) { return l == nullptr; });
    packageList.clear();
}

void TOptimizerThread::DisposeJobData() {
    VolatileData->StageList.clear();
    VolatileData->containersToLoadList.clear();
    {
        std::unique_lock lock(VolatileData->PtLLock);
        auto& lines = VolatileData->productsToLoadList;
        if (StaticData->IsFeatureCode("ZBD")) {
            std::vector<std::string> codes;
            for (auto& line : lines) {
                try {
                    TRecordRef<TXMLProduct> product, stored;
                    if (line && VolatileData->lh->extractPackage(line->productid, product) && product) {
                        if (!product->combinecode.empty()) codes.push_back(product->combinecode);
                        // A product of the job's own goes with the job; a stored one it used is marked.
                        if (!listHandler->extractPackage(line->productid, stored) || stored != product) continue;
                        // Stored records are shared and read-only: the marked copy replaces it.
                        auto marked = std::make_unique<TXMLProduct>(*product);
                        marked->deletewithload = true;
                        TFacadeLock facade(*listHandler);
                        listHandler->addProduct(std::move(marked));
                    }
                } catch (const std::exception& e) {
                    Logger->Log(std::string("Error during dispose - PTL - ") + e.what());
                }
            }
            lines.clear();
            TFacadeLock facade(*listHandler);
            for (const std::string& a : codes) {
                for (const std::string& b : codes) {
                    listHandler->DeleteCombination(a, b);
                    listHandler->DeleteCombiCode(a);
                    listHandler->DeleteCombiCode(b);
                }
            }
        } else {
            lines.clear();
        }
    }
    VolatileData->dropList.clear();
    VolatileData->fixedBoxList.clear();
    VolatileData->commentList.clear();
    VolatileData->warningList.clear();
    VolatileData->loadedContainersList.clear();
    VolatileData->loadedPackagesList.clear();
    VolatileData->orderJob.reset();
    // The load header goes too: a job without usable data must never be answered with the
    // previous job's load.
    VolatileData->Solution.reset();
    // And the master data the job gave: the next job never plans with it.
    VolatileData->DropJobMasterData();
}

void TOptimizerThread::DisposeBoxes() {
    try {
        CLEData->Clear();
    } catch (const std::exception& e) {
        Logger->Log(std::string("Exception in DisposeData: ") + e.what());
    }
}

}  // namespace trv
