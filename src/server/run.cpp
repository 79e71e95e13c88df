#include "server/run.hpp"

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <exception>
#include <filesystem>
#include <stdexcept>

#include "formats/csv_export.hpp"
#include "formats/job_parser.hpp"
#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "graphics/report_handler.hpp"
#include "model/file_ops.hpp"
#include "model/input_claim.hpp"
#include "model/input_folder.hpp"
#include "model/io.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "server/pending_results.hpp"
#include "server/process_startup.hpp"
#include "server/result_files.hpp"
#include "server/server_signal.hpp"
#include "server/sql_server.hpp"
#include "server/stats.hpp"
#include "server/trv_web_server.hpp"

namespace trv {

namespace {

std::tm LocalNow() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    return local;
}

// Where the customer's side files are: beside the product file, or beside the settings file
// when no product file is set.
std::string SideFile(const TTrevaloIniProperties& p, const char* name) {
    const std::string& products = p.StaticProductFile();
    const std::filesystem::path folder = std::filesystem::path(products.empty() ? p.IniFileName() : products).parent_path();
    return (folder / name).string();
}

}  // namespace

TRun::TRun(TRunOptions options) : FOptions(std::move(options)) {
    if (FOptions.startLogThread) {
        LogThread = std::make_unique<TLogThread>();
        LogThread->Start();
    }
    Logger = GetBufferedLogger();
    Logger->Log("Creating internals thread", 0, LL_INFO);
    Logger->LogEvent(256, "", "");

    const TServerParts parts = GetServerParts();
    Logger->Log("Create File scanner & handler");
    if (parts.FileThread) FileThread = parts.FileThread();
    if (!FileThread) FileThread = std::make_unique<TFileThread>(FOptions.fileThread);

    Logger->Log("Create TCP/SOAP interface", 0, LL_INFO);
    TCP = std::make_unique<TCPIP>(FileThread.get(), FOptions.tcp);
    TCP->HoldMasterDataReaders();
    TCP->ReportReloads();
    if (std::string failure; !TCP->OpenConnection(&failure))
        FStartError = "the TCP command server cannot listen on " + failure;

    Logger->Log("Create CSV exporter");
    ExportCSV = GetCSVExporter();
    IO = GetIO();
    ListHandler = GetListHandler();
    StaticData = GetStaticData();

    if (parts.Graphics) Graphics = parts.Graphics();
    if (!Graphics) Graphics = std::make_unique<TGFX>();
    if (parts.ReportHandler) ReportHandler = parts.ReportHandler(*Graphics);
    if (!ReportHandler) ReportHandler = std::make_unique<TReportHandler>(*Graphics);

    if (!FStartError.empty()) {
        // The start has failed: no database is connected for a server that will not run.
    } else if (StaticData->IsFeatureCode("SQLServer")) {
        Logger->Log("SQL Server connection test...", 0, LL_INFO);
        if (parts.SQLServer)
            SQLServer = parts.SQLServer(StaticData->ASyncLoadList(), StaticData->IncomingLoadList());
        else
            SQLServer = std::make_unique<TSQLServer>(StaticData->ASyncLoadList(), StaticData->IncomingLoadList());
        const int32_t condition = SQLServer->getErrorCondition();
        if (condition > 0)
            Logger->Log("Error condition when connecting to SQLServer: " + std::to_string(condition) + ". Please check log",
                        0, LL_ERROR);
        if (condition == 1 && !StaticData->IsFeatureCode("Zolt")) {
            // A database that is away at start is tried again by the source's thread, which then
            // loads the master data.
            Logger->Log("SQLServer is tried again until it answers", 0, LL_WARNING);
        } else if (condition > 0) {
            SQLServer.reset();
        } else {
            Logger->Log("Loading StaticData from SQLServer...");
            try {
                SQLServer->LoadStaticData(true);
            } catch (const std::exception& e) {
                // The server starts all the same; the next change test or reload tries again.
                Logger->Log(std::string("Error loading StaticData from SQLServer: ") + e.what(), 0, LL_ERROR);
            }
        }
    } else {
        Logger->Log("No SQL Server connection", 0, LL_INFO);
    }

    const TTrevaloIniProperties& p = IO->GetProperties();
    const bool asMPE = StaticData->IsFeatureCode(std::vector<std::string>{"MPE", "MARNOVI", "GLINDOR"});
    for (int32_t i = 0; i < p.NumberOfThreads(); ++i) {
        Logger->Log("Create Optimizer thread #" + std::to_string(i));
        auto worker = std::make_shared<TOptimizerThread>(i, asMPE, FOptions.worker);
        worker->putStructs(nullptr, Graphics.get(), ReportHandler.get(), SQLServer.get());
        StaticData->OptimizerThreadList().push_back(worker);
        worker->Start();
    }
    Stats = GetStats();

    if (p.WebServerEnabled() && FStartError.empty()) {
        Logger->Log("Create Web Server");
        TRVWebServer = std::make_unique<TTRVWebServer>();
        if (TRVWebServer->Active())
            Logger->Log("Web Server listening on port " + std::to_string(p.WebServerPort()));
        else
            FStartError = "the status page cannot listen on port " + std::to_string(p.WebServerPort()) +
                          " (WebServer.Port): " + TRVWebServer->Failure();
    }
    if (!FStartError.empty()) {
        // Nothing is claimed or taken: the owner's Start reports the failure and the tear-down
        // undoes what was built.
        Logger->Log("The server cannot start: " + FStartError, 0, LL_ERROR);
        return;
    }
    FileThread->Start();
    FFileThreadStarted = true;
    if (SQLServer && !StaticData->IsFeatureCode("Zolt")) {
        SQLServer->Start();
        FSQLServerStarted = true;
    }
}

TRun::~TRun() {
    Terminate();
    WaitFor();
    ReturnUntakenInputJobs();
    Logger->Log("Free: Internals thread", 0, LL_INFO);
    if (TRVWebServer) {
        Logger->Log("Free: Web Server");
        TRVWebServer.reset();
    }
    Logger->Log("Free: File scanner & handler");
    if (FFileThreadStarted) {
        FileThread->Terminate();
        FileThread->WaitFor();
    }
    Logger->Log("Free: Optimizer threads", 0, LL_INFO);
    StopWorkersWithinGrace();
    TOptimizerThreadList& workers = StaticData->OptimizerThreadList();
    for (std::size_t i = 0; i < workers.size(); ++i) {
        const std::string n = std::to_string(i);
        Logger->Log("Stop: Optimizer thread #" + n);
        workers[i]->Terminate();
        workers[i]->WaitFor();
        Logger->Log("Free: Optimizer thread #" + n);
        workers[i]->FreeOptimizer();
    }
    LogDroppedQueuedJobs();
    SavePendingResultsAtStop();
    if (SQLServer && FSQLServerStarted) {
        Logger->Log("Free: SQLServer connection", 0, LL_INFO);
        SQLServer->Terminate();
        SQLServer->WaitFor();
    }
    SQLServer.reset();
    Logger->Log("Free: ReportHandler", 0, LL_INFO);
    ReportHandler.reset();
    Logger->Log("Free: Graphics", 0, LL_INFO);
    Graphics.reset();
    Logger->Log("Free: TCP/SOAP interface", 0, LL_INFO);
    TCP.reset();
    // The TCP server's connection threads read the worker list without a lock: the ended
    // workers leave it only once no connection is left.
    workers.clear();
    // The file intake feeds the TCP server's UPDATE: it goes after it.
    FileThread.reset();
    Logger->Log("Free: Logger", 0, LL_INFO);
    if (LogThread) {
        LogThread->Terminate();
        LogThread->WaitFor();
        LogThread.reset();
    }
}

void TRun::Start() {
    if (!FStartError.empty()) throw std::runtime_error(FStartError);
    if (!FThread.joinable()) FThread = std::thread([this] { Execute(); });
}

void TRun::Terminate() {
    FTerminated = true;
    StopTakingWork();
    ServerSignal().Notify(TServerSignal::evStop);
}

void TRun::StopTakingWork() {
    if (TCP) TCP->StopAccepting();
}

void TRun::StopNotice(const std::string& text) {
    // A start that failed ran no job: its reason is all there is to say.
    if (!FStartError.empty()) return;
    Logger->Log("Stop: " + text, 0, LL_WARNING);
    if (FOptions.stopNotice) FOptions.stopNotice("stopping: " + text);
}

void TRun::StopWorkersWithinGrace() {
    const TOptimizerThreadList& workers = StaticData->OptimizerThreadList();
    int64_t running = 0;
    for (const auto& w : workers)
        if (w && !w->Ended() && w->RunningJob()) ++running;
    for (const auto& w : workers) w->Terminate();
    const auto ended = [&workers] {
        return std::all_of(workers.begin(), workers.end(), [](const auto& w) { return !w || w->Ended(); });
    };
    const std::chrono::milliseconds grace = FOptions.stopGrace.count() >= 0
                                                ? FOptions.stopGrace
                                                : std::chrono::milliseconds(int64_t(IO->GetProperties().StopGrace()) * 1000);
    const std::string seconds = std::to_string(grace.count() / 1000) + " s (Options.StopGrace)";
    const std::string within = std::to_string(FOptions.stopInterruptBound.count() / 1000) + " s";
    if (running == 0)
        StopNotice("no job is running");
    else
        StopNotice("waiting up to " + seconds + " for " + std::to_string(running) +
                   " running job(s) to finish; then they are interrupted and deliver their best result within " +
                   within);
    if (ServerSignal().WaitFor(grace, ended)) return;
    StopNotice("jobs still running after " + seconds + " are interrupted and delivered with their best result (within " +
               within + ")");
    // Each interrupt ends one engine run; a job with more containers or stages starts the next, so
    // the interrupt is repeated until every worker has delivered and left, or the bound is over.
    const auto bound = std::chrono::steady_clock::now() + FOptions.stopInterruptBound;
    while (!ended()) {
        if (std::chrono::steady_clock::now() >= bound) {
            EndStuckStop();
            break;
        }
        for (const auto& w : workers) {
            if (w) w->InterruptRunningJob();
        }
        ServerSignal().WaitFor(std::chrono::milliseconds(100), ended);
    }
    // A stuck worker freed by a test's stuckStop still has to leave before the tear-down goes on.
    while (!ended()) ServerSignal().WaitFor(std::chrono::milliseconds(100), ended);
}

namespace {

// A job cut at the stop, named with where it came from, so that its sender can be told.
std::string CutJobText(const TJob& job) {
    std::string from;
    switch (job.getCaller()) {
        case CALLER_TCP:
            from = "TCP peer " + job.getOwner();
            break;
        case CALLER_MAIN_THREAD:
            from = "input file " + job.getInputFile();
            break;
        case CALLER_SQLSERVER:
            from = "SQL Server load " + job.getSolutionId();
            break;
    }
    return job.getIdStr(JIF_LONG_NEW) + " (" + from + ")";
}

}  // namespace

void TRun::EndStuckStop() {
    const TOptimizerThreadList& workers = StaticData->OptimizerThreadList();
    std::vector<std::string> cut;
    int64_t busy = 0;
    for (const auto& w : workers) {
        if (!w || w->Ended()) continue;
        ++busy;
        if (const std::shared_ptr<TJob> job = w->RunningJob()) cut.push_back(CutJobText(*job));
    }
    const std::string said = std::to_string(busy) + " worker(s) still busy " +
                             std::to_string(FOptions.stopInterruptBound.count() / 1000) +
                             " s after their jobs were interrupted: the process ends now with exit code " +
                             std::to_string(kExitStopCutJobs) +
                             "; their jobs are not delivered (a job of the input folder runs again at the next start)";
    Logger->Log("Stop: " + said, 0, LL_ERROR);
    if (FOptions.stopNotice) FOptions.stopNotice("stopping: " + said);
    for (const std::string& job : cut) Logger->Log("Stop: job " + job + " cut: not delivered", 0, LL_ERROR);
    if (FOptions.stuckStop) {
        FOptions.stuckStop();
        return;
    }
    // The answers under way still go out, and a client waiting for a cut job hears 504 rather
    // than a closed connection; the stuck workers reach no part of the TCP server.
    TCP.reset();
    if (LogThread) {
        LogThread->Terminate();
        LogThread->WaitFor();
    }
    std::_Exit(kExitStopCutJobs);
}

void TRun::WaitFor() {
    if (FThread.joinable()) FThread.join();
}

void TRun::Pause(std::chrono::steady_clock::duration d, const std::function<bool()>& done) {
    ServerSignal().WaitFor(d, [&] { return FTerminated.load() || (done && done()); });
}

bool TRun::NewRequest(uint64_t requestsSeen) const {
    return ServerSignal().Count(TServerSignal::evRequest) != requestsSeen;
}

bool TRun::Merging() const { return FileThread->isMerging(); }

void TRun::Execute() {
    int lastMinute = LocalNow().tm_min;
    try {
        ReloadStaticDataFiles();
    } catch (...) {
        // the workers are released all the same
    }
    TCP->MasterDataLoaded();
    try {
        PruneResultOwners(IO->GetProperties().OutputFolder());
    } catch (const std::exception& e) {
        Logger->Log(std::string("Error while looking at the result files' sources: ") + e.what(), 0, LL_ERROR);
    }
    try {
        QueueRecoveredInputJobs();
    } catch (const std::exception& e) {
        Logger->Log(std::string("Error while queueing the jobs of the last run: ") + e.what(), 0, LL_ERROR);
    }
    UnlockOptimizers();
    if (StaticData->IsFeatureCode("Brenn")) {
        try {
            LoadBrennSideFiles();
        } catch (const std::exception& e) {
            Logger->Log(std::string("Error loading the Brenn side files: ") + e.what(), 0, LL_ERROR);
        }
    }
    bool quit = false;
    bool rollOffPending = false;
    while (!IsTerminated()) Pass(quit, rollOffPending, lastMinute);
    Logger->Log("CoUninitialize", 0, LL_INFO);
    FFinished = true;
}

// One pass of the loop. Each step is caught on its own: a failing step is logged and the loop
// goes on with the next.
void TRun::Pass(bool& quit, bool& rollOffPending, int& lastMinute) {
    // Counted before the looks: what comes after them ends the pass's pause.
    const uint64_t takenSeen = ServerSignal().Count(TServerSignal::evJobTaken);
    const uint64_t requestsSeen = ServerSignal().Count(TServerSignal::evRequest);
    bool queued = false;
    FQueueFull = false;
    try {
        // A burst of updates has been written: the master data in memory follows at once. Judged
        // by the count of ended bursts, not by seeing one under way: a burst can begin and end
        // between two passes.
        const uint64_t bursts = FileThread->MergedBursts();
        if (bursts != FBurstsSeen && !Merging() && TCP->action.load() == S_NORMAL) {
            if (MasterDataFileChanged()) {
                Logger->Log("Static data updates written: reload NOW", 0, LL_WARNING);
                TCP->action = S_RELOAD;
            }
            FBurstsSeen = bursts;
        }
    } catch (const std::exception& e) {
        Logger->Log(std::string("Error while looking for written updates: ") + e.what(), 0, LL_ERROR);
    }
    try {
        // A claim no live process holds is taken over on every scan, not only at a start: a server
        // sharing the folder that ended leaves its jobs to the others.
        queued = QueueRecoveredInputJobs(false);
        if (StaticData->IsFeatureCode("SIMPLECSV")) {
            queued = QueueCSVJobs() || queued;
            ReportJobFilesLeftUnderCSV(true);
        } else {
            if (!queued) queued = QueueXMLFileJob();
            if (!queued) queued = QueueJsonFileJob();
            ReportJobFilesLeftUnderCSV(false);
        }
    } catch (const std::exception& e) {
        Logger->Log(std::string("Error while queueing input files: ") + e.what(), 0, LL_ERROR);
    }
    try {
        ActOnRequest(quit, requestsSeen);
    } catch (const std::exception& e) {
        Logger->Log(std::string("Error while acting on a request: ") + e.what(), 0, LL_ERROR);
    }
    try {
        if (rollOffPending && LocalNow().tm_sec % 5 == 0) {
            Logger->Log("Secondary rolloff...", 0, LL_INFO);
            rollOffPending = ListHandler->RollOffTempProducts();
        }
        if (!quit && LocalNow().tm_min != lastMinute) MinuteCheck(rollOffPending, lastMinute);
    } catch (const std::exception& e) {
        Logger->Log(std::string("Error in the minute check: ") + e.what(), 0, LL_ERROR);
    }
    if (quit) {
        Logger->Log("Quitting and Terminating", 0, LL_WARNING);
        Terminate();
    }
    if (!queued) IdlePause(requestsSeen, takenSeen);
}

// The timer stays for the input folder, the roll-off and the minute check; what the loop waits for
// otherwise ends the pause: a new request, the workers free for a pending clear, room in a full
// queue for the next input file.
void TRun::IdlePause(uint64_t requestsSeen, uint64_t takenSeen) {
    TServerSignal& signal = ServerSignal();
    const bool clearPending = TCP->action.load() == S_CLEAR;
    const TOptimizerThreadList& workers = StaticData->OptimizerThreadList();
    const auto wanted = [&] { return NewRequest(requestsSeen) || (clearPending && WorkersIdle(workers)); };
    // A job file passed over while it was still being written is looked at again when it is due,
    // also when the pass is longer than the pause between two looks.
    const auto now = std::chrono::steady_clock::now();
    const auto due = IO->NextLookDue();
    const auto until = due > now ? std::min(now + FOptions.idlePass, due) : now + FOptions.idlePass;
    for (;;) {
        Pause(until - std::chrono::steady_clock::now(),
              [&] { return wanted() || (FQueueFull && signal.Count(TServerSignal::evJobTaken) != takenSeen); });
        if (!FQueueFull || IsTerminated() || wanted() || std::chrono::steady_clock::now() >= until) return;
        // A job taken from the full queue: the pass runs early only once that left room, so that
        // a busy queue does not add passes.
        takenSeen = signal.Count(TServerSignal::evJobTaken);
        if (static_cast<int32_t>(StaticData->IncomingLoadList().Count()) < InputQueueLimit()) return;
    }
}

void TRun::ActOnRequest(bool& quit, uint64_t requestsSeen) {
    TWhatToDo request = TCP->action.load();
    // A RELOAD whose request a later one replaced (last writer wins) still waits for its answer.
    if (request == S_NORMAL && TCP->ReloadAwaited()) request = S_RELOAD;
    switch (request) {
        case S_CLEAR:
            ClearStaticData();
            if (TCP->action.load() != S_NORMAL) {
                TOptimizerThreadList& workers = StaticData->OptimizerThreadList();
                Pause(FOptions.clearRetryPause, [&] { return WorkersIdle(workers) || NewRequest(requestsSeen); });
            }
            break;
        case S_DIE: {
            TWhatToDo expected = S_DIE;
            TCP->action.compare_exchange_strong(expected, S_NORMAL);
            Logger->Log("Client requests shutdown", 0, LL_WARNING);
            StopTakingWork();
            TCP->ReloadEnded(TCP->ReloadsAsked(), "the server is stopping: the master data was not read again");
            quit = true;
            break;
        }
        case S_RELOAD: {
            // Also under "BrennFeed": the updates merged into the static-data files reach the
            // master data in memory only through a reload.
            if (Merging()) break;
            // The RELOAD requests asked before anything is read are answered with this reload's outcome.
            const uint64_t covered = TCP->ReloadsAsked();
            std::string failure = "the reload failed: the log says why";
            struct TAnswer {
                TRun* run;
                uint64_t covered;
                const std::string& failure;
                ~TAnswer() { run->TCP->ReloadEnded(covered, failure); }
            } answer{this, covered, failure};
            // After a CLEAR the files are read again whether they changed or not: RELOAD is the
            // way back, and the minute check (which reads only changed files) leaves a clear be.
            const bool cleared = TCP->reloadEverything.load();
            if (!cleared && !ReloadHasWork()) {
                // Parking the workers would hold every new job until the longest running one ends.
                Logger->Log("Reload: no master-data file changed since it was loaded - nothing to reload", 0,
                            LL_INFO);
                TWhatToDo expected = S_RELOAD;
                TCP->action.compare_exchange_strong(expected, S_NORMAL);
                failure.clear();
                break;
            }
            struct TUnlockAll {
                TRun* run;
                ~TUnlockAll() { run->UnlockOptimizers(); }
            } unlockAll{this};
            if (LockOptimizers()) {
                std::vector<std::string> problems;
                if (TCP->reloadEverything.exchange(false)) {
                    Logger->Log("Reload after a clear: every master-data file is read again", 0, LL_WARNING);
                    problems = ReloadStaticDataFiles(true);
                    if (SQLServer) {
                        FSQLReloadPending = false;
                        SQLServer->LoadStaticData(true);
                    }
                } else {
                    problems = ReloadStaticDataFiles();
                    // Only the rows changed since the last load; that load's time moves with it.
                    if (SQLServer && FSQLReloadPending.exchange(false)) SQLServer->LoadStaticData(false);
                }
                LoadBrennSideFiles();
                failure.clear();
                for (const std::string& p : problems) {
                    Logger->Log(p, 0, LL_ERROR);
                    failure += (failure.empty() ? "" : "; ") + p;
                }
            } else {
                failure = "jobs under way kept the workers from parking for " +
                          std::to_string(FOptions.lockChecks) +
                          " checks: no master-data file was read; the minute check reads changed files later";
            }
            // Only the request taken is reset: one written meanwhile (a DIE) stays.
            TWhatToDo expected = S_RELOAD;
            TCP->action.compare_exchange_strong(expected, S_NORMAL);
            break;
        }
        case S_SLEEP:
        case S_RESUME:
        case S_CLEAR_ALL_JOBS: {
            // Answered and logged by the command; nothing to do here. Taken, so that it holds back
            // neither the reload after merged updates nor a RELOAD it replaced.
            TWhatToDo expected = request;
            TCP->action.compare_exchange_strong(expected, S_NORMAL);
            break;
        }
        default:
            break;
    }
}

bool TRun::MasterDataFileChanged() const {
    const TTrevaloIniProperties& p = IO->GetProperties();
    return FileDateUtc(p.StaticDataFile()) > p.StaticDataFileDateTime() ||
           FileDateUtc(p.StaticContainerFile()) > p.StaticContainerFileDateTime() ||
           FileDateUtc(p.StaticCustomerFile()) > p.StaticCustomerFileDateTime() ||
           FileDateUtc(p.StaticProductFile()) > p.StaticProductFileDateTime();
}

bool TRun::ReloadHasWork() const {
    if (SQLServer && FSQLReloadPending.load()) return true;
    const TTrevaloIniProperties& p = IO->GetProperties();
    if (MasterDataFileChanged()) return true;
    // The side files carry no load time: one that exists is read again on every reload.
    std::error_code ec;
    return std::filesystem::exists(SideFile(p, "BrennPallets.xml"), ec) ||
           std::filesystem::exists(SideFile(p, "BrennExceptionTable.xml"), ec);
}

std::vector<std::string> TRun::ReloadStaticDataFiles(bool all) {
    TTrevaloIniProperties& p = IO->GetProperties();
    struct TFile {
        const char* setting;
        const std::string& name;
        TDateTime (TTrevaloIniProperties::*get)() const;
        void (TTrevaloIniProperties::*set)(TDateTime);
    };
    const TFile files[] = {
        {"Data.StaticDataFile", p.StaticDataFile(), &TTrevaloIniProperties::StaticDataFileDateTime,
         &TTrevaloIniProperties::SetStaticDataFileDateTime},
        {"Data.StaticContainerFile", p.StaticContainerFile(), &TTrevaloIniProperties::StaticContainerFileDateTime,
         &TTrevaloIniProperties::SetStaticContainerFileDateTime},
        {"Data.StaticCustomerFile", p.StaticCustomerFile(), &TTrevaloIniProperties::StaticCustomerFileDateTime,
         &TTrevaloIniProperties::SetStaticCustomerFileDateTime},
        {"Data.StaticProductFile", p.StaticProductFile(), &TTrevaloIniProperties::StaticProductFileDateTime,
         &TTrevaloIniProperties::SetStaticProductFileDateTime},
    };
    std::vector<std::string> problems;
    for (const TFile& f : files) {
        // all: every file there is, as if none had been loaded
        const TDateTime recorded = all && FileDateUtc(f.name) > 0 ? TDateTime(-1) : (p.*f.get)();
        if (FileDateUtc(f.name) <= recorded) continue;
        // A file read in vain is said: the RELOAD that asked for it names it.
        if (std::string problem = MasterDataFileProblem(f.setting, f.name); !problem.empty())
            problems.push_back(std::move(problem));
        if (ReloadStaticDataFile(f.name, recorded)) (p.*f.set)(FileDateUtc(f.name));
    }
    return problems;
}

bool TRun::ReloadStaticDataFile(const std::string& fileName, TDateTime recorded) {
    if (FileDateUtc(fileName) <= recorded) return false;
    Logger->Log("Queueing for reload of Static Data - waiting for lock", 0, LL_WARNING);
    IO->Lock(3);
    struct TRelease {
        TRun* run;
        ~TRelease() {
            run->Logger->Log("Reload of Static Data - lock release", 0, LL_WARNING);
            run->IO->Unlock(3);
            run->Logger->Log("Reload of Static Data - complete", 0, LL_WARNING);
        }
    } release{this};
    Logger->Log("Reload of Static Data - starting", 0, LL_WARNING);
    const std::string ext = LowerCase(std::filesystem::path(fileName).extension().string());
    if (ext == ".xml") {
        GetJobParser()->GetStaticXMLFromFile(fileName);
    } else if (ext == ".json") {
        const TServerParts parts = GetServerParts();
        std::unique_ptr<IJsonHandler> json = parts.JsonHandler ? parts.JsonHandler() : TJsonHandler::Create();
        json->GetStaticJsonFromFile(fileName);
    } else {
        Logger->Log("Static Data File: unrecognized filetype", 0, LL_ERROR);
    }
    return true;
}

void TRun::LoadBrennSideFiles() {
    const TTrevaloIniProperties& p = IO->GetProperties();
    const std::shared_ptr<ITRV5Parser> parser = GetJobParser();
    // The side files are optional: one that is not there is no error (a missing file never
    // changed the tables either).
    const auto present = [this](const std::string& file) {
        std::error_code ec;
        if (std::filesystem::exists(file, ec)) return true;
        Logger->Log("No side file " + file + ": nothing to read", 0, LL_INFO);
        return false;
    };
    if (const std::string pallets = SideFile(p, "BrennPallets.xml"); present(pallets)) {
        Logger->Log("Loading Brenn Pallets", 0, LL_INFO);
        parser->GetBrennPlantPallets(pallets);
    }
    if (const std::string exceptions = SideFile(p, "BrennExceptionTable.xml"); present(exceptions)) {
        Logger->Log("Loading Brenn Exception table", 0, LL_INFO);
        parser->GetBrennExceptions(exceptions);
    }
}

void TRun::UnlockOptimizers() {
    TOptimizerThreadList& workers = StaticData->OptimizerThreadList();
    for (auto it = workers.rbegin(); it != workers.rend(); ++it) (*it)->Park(false);
    Logger->Log("All Optimizers unlocked", 0, LL_INFO);
}

bool TRun::LockOptimizers() {
    Logger->Log("Lock all optimizers ...", 0, LL_INFO);
    try {
        TOptimizerThreadList& workers = StaticData->OptimizerThreadList();
        for (auto it = workers.rbegin(); it != workers.rend(); ++it) (*it)->Park(true);
        bool parked = false;
        for (int32_t check = 1;; ++check) {
            if ((parked = WorkersParked(workers))) break;
            if (check >= FOptions.lockChecks) break;
            // The last worker to park ends the pause.
            Pause(FOptions.lockCheckInterval, [&workers] { return WorkersParked(workers); });
        }
        Logger->Log(parked ? "All Optimizers LOCKED" : "All Optimizers NOT LOCKED - try again later", 0, LL_INFO);
        return parked;
    } catch (...) {
        return false;
    }
}

void TRun::ClearStaticData() {
    Logger->Log("Clear entire static database...");
    auto queue = StaticData->IncomingLoadList().LockList();
    if (WorkersIdle(StaticData->OptimizerThreadList())) {
        StaticData->Clear(false);
        TCP->reloadEverything = true;
        Logger->Log("...entire static data cleared");
        TWhatToDo expected = S_CLEAR;
        TCP->action.compare_exchange_strong(expected, S_NORMAL);
    } else {
        Logger->Log("...static data still in use");
    }
}

std::string TRun::QueueFileJob(const std::string& text, TPayloadType kind, bool callback,
                               std::shared_ptr<TInputClaim> claim, const std::string& inputFile,
                               const std::string& refusal, const std::string& source) {
    const TTrevaloIniProperties& p = IO->GetProperties();
    auto job = std::make_shared<TJob>(CALLER_MAIN_THREAD, JIF_SHORT);
    job->putId(TCP->NextJob(), p.Address(), p.Port());
    job->putStatus(jsQueued);
    job->putPayloadIn(text, kind);
    const std::string file = claim ? claim->JobPath() : inputFile;
    job->putInputFile(file);
    job->putRefusal(!refusal.empty() ? refusal : claim ? claim->Refusal() : std::string());
    // The input file owns the result: the same file sent again replaces its own result only.
    job->putResultSource(!source.empty() ? source : "file " + std::string(FileNamePartOf(file)));
    if (callback)
        job->putUseCallback(true);
    else
        job->putSaveToFile(true, true);
    job->putInputClaim(std::move(claim));
    // Listed as asynchronous before it can be taken: a worker that finishes it at once must
    // find it there to write its result file.
    StaticData->ASyncLoadList().Add(job);
    StaticData->IncomingLoadList().Add(job);
    return job->getIdStr(JIF_SHORT);
}

int32_t TRun::InputQueueLimit() const { return 2 * IO->GetProperties().NumberOfThreads(); }

bool TRun::RoomForInputJob() {
    const int32_t count = static_cast<int32_t>(StaticData->IncomingLoadList().Count());
    Stats->UpdateOverviewStats(count, 0);
    FQueueFull = count >= InputQueueLimit();
    return !FQueueFull;
}

bool TRun::QueueXMLFileJob() {
    TTrevaloIniProperties& p = IO->GetProperties();
    if (!RoomForInputJob() || !OutputTakesWrites()) return false;
    if (!(p.UseFlagFileOnInput() ? IO->NewFlagFileAvailable() : IO->NewXMLFileAvailable())) return false;
    const std::string file = p.currentFilename();
    Logger->Log("Reading Load from " + file);
    std::string text;
    IO->GetXMLFromFile(file, text);
    // Still being written: looked at again later.
    if (IO->LastReadDeferred()) return false;
    Logger->Log("Job " + QueueFileJob(text, JP_XML, false, IO->TakeInputClaim(), file) + " added to queue");
    return true;
}

bool TRun::QueueJsonFileJob() {
    TTrevaloIniProperties& p = IO->GetProperties();
    if (!RoomForInputJob() || !OutputTakesWrites()) return false;
    if (!(p.UseFlagFileOnInput() ? IO->NewFlagFileAvailable() : IO->NewJsonFileAvailable())) return false;
    const std::string file = p.currentFilename();
    Logger->Log("Reading Load from " + file);
    std::string text;
    IO->GetJsonFromFile(file, text);
    if (IO->LastReadDeferred()) return false;
    const bool locus = p.OutputFormat() == TOutputFormat::locus;
    Logger->Log("Job " + QueueFileJob(text, locus ? JP_LOCUS : JP_JSON, locus, IO->TakeInputClaim(), file) +
                " added to queue");
    return true;
}

void TRun::ReportJobFilesLeftUnderCSV(bool csvIntake) {
    const TTrevaloIniProperties& p = IO->GetProperties();
    std::set<std::string> now;
    const std::vector<std::string> extensions =
        csvIntake ? std::vector<std::string>{".xml", ".json"} : std::vector<std::string>{".csv"};
    for (const std::string& extension : extensions)
        for (const TFolderEntry& e : ListFolder(p.InputFolder(), extension))
            if (!IsStaticDataFile(p, e.name)) now.insert(e.name);
    // Each once while it stays: a file left without a word reads as one still to come.
    for (const std::string& name : now)
        if (FLeftUnderCSV.count(name) == 0)
            Logger->Log("Job file " + p.InputFolder() + name +
                            (csvIntake ? " is not taken: with the feature code \"SIMPLECSV\" the input folder takes CSV "
                                         "files only"
                                       : " is not taken: the input folder takes CSV files only with the feature code "
                                         "\"SIMPLECSV\""),
                        0, LL_WARNING);
    FLeftUnderCSV = std::move(now);
}

bool TRun::OutputTakesWrites() {
    const TTrevaloIniProperties& p = IO->GetProperties();
    // Locus jobs are posted back; only "022" writes them into the folder as well.
    if (p.OutputFormat() == TOutputFormat::locus && !StaticData->IsFeatureCode("022")) return true;
    std::string reason;
    if (FolderTakesWrites(p.OutputFolder(), reason)) {
        FOutputRefusedLogged = {};
        return true;
    }
    const auto now = std::chrono::steady_clock::now();
    if (FOutputRefusedLogged == std::chrono::steady_clock::time_point{} ||
        now - FOutputRefusedLogged >= std::chrono::minutes(1)) {
        FOutputRefusedLogged = now;
        Logger->Log("Output folder " + p.OutputFolder() + " does not take writes (" + reason +
                        "): no input file is taken until it does",
                    0, LL_ERROR);
    }
    return false;
}

bool TRun::QueueRecoveredInputJobs(bool atStart) {
    const TTrevaloIniProperties& p = IO->GetProperties();
    std::size_t room = static_cast<std::size_t>(-1);
    if (!atStart) {
        if (!RoomForInputJob() || !OutputTakesWrites()) return false;
        room = std::size_t(InputQueueLimit()) - std::min<std::size_t>(StaticData->IncomingLoadList().Count(),
                                                                      std::size_t(InputQueueLimit()));
    }
    bool queued = false;
    for (IIO::TRecoveredJob& r : IO->RecoverInputClaims(atStart, room)) {
        // As the scanners would have queued it: flag files and XML files as XML, JSON files as JSON.
        const bool json = !p.UseFlagFileOnInput() && EndsText(".json", r.claim->JobPath());
        const bool locus = json && p.OutputFormat() == TOutputFormat::locus;
        const std::string path = r.claim->JobPath();
        const std::string id = QueueFileJob(r.text, json ? (locus ? JP_LOCUS : JP_JSON) : JP_XML, locus, std::move(r.claim));
        Logger->Log("Job " + id + " added to queue (" + path +
                        (atStart ? ", from the last run)" : ", left by a server that has ended)"),
                    0, LL_WARNING);
        queued = true;
    }
    return queued;
}

void TRun::ReturnUntakenInputJobs() {
    std::vector<std::shared_ptr<TJob>> untaken;
    {
        auto queue = StaticData->IncomingLoadList().LockList();
        for (auto it = queue->begin(); it != queue->end();) {
            if ((*it)->hasInputClaim()) {
                untaken.push_back(std::move(*it));
                it = queue->erase(it);
            } else {
                ++it;
            }
        }
    }
    for (const std::shared_ptr<TJob>& job : untaken) {
        const std::shared_ptr<TInputClaim> claim = job->takeInputClaim();
        std::string error;
        if (!claim) continue;
        if ((job->Status.load() & jsInterrupted) != 0) {
            claim->Release();  // dropped on request, as a worker would have
        } else if (claim->IsPart()) {
            // A load of a CSV file: its file's lock file notes it, and the next start runs it.
            Logger->Log("Job " + job->getIdStr(JIF_SHORT) + " not started: its load of " + claim->JobPath() +
                            " runs at the next start",
                        0, LL_WARNING);
        } else if (const std::string done =
                       IO->GetProperties().OriginalDataFolder() + CompanionFileName(claim->JobPath(), ".done");
                   claim->Refusal().empty() ? claim->PutBack(job->getPayloadIn(), error)
                                            : claim->PutBackFile(done, error)) {
            // The done copy says "taken" to whoever reads the folder: a job that never ran has none.
            std::error_code gone;
            std::filesystem::remove(done, gone);
            Logger->Log("Job " + job->getIdStr(JIF_SHORT) + " not started: returned to the input folder as " +
                            claim->JobPath(),
                        0, LL_WARNING);
        } else {
            Logger->Log("Job " + job->getIdStr(JIF_SHORT) + " not started and not returned to the input folder (" +
                            error + "): it runs at the next start",
                        0, LL_ERROR);
        }
        StaticData->ASyncLoadList().Remove(job.get());
    }
}

void TRun::LogDroppedQueuedJobs() {
    // What no worker took is not run by this process: each job is named, so that a handle given out
    // (ASYNCOPTIMIZE) that RESULTS no longer answers has its line in the log.
    std::size_t dropped = 0;
    {
        auto queue = StaticData->IncomingLoadList().LockList();
        for (const std::shared_ptr<TJob>& job : *queue) {
            if (!job || (job->Status.load() & jsInterrupted) != 0) continue;
            ++dropped;
            const char* from = job->getCaller() == CALLER_TCP         ? "sent over TCP"
                               : job->getCaller() == CALLER_SQLSERVER ? "a database load"
                                                                      : "queued";
            Logger->Log("Job " + job->getIdStr(JIF_SHORT) + " (" + from + ") not started: dropped at the stop", 0,
                        LL_WARNING);
        }
    }
    if (dropped > 0) StopNotice(std::to_string(dropped) + " queued job(s) not started were dropped (named in the log)");
}

void TRun::SavePendingResultsAtStop() {
    if (PendingResults().Count() == 0) return;
    if (const std::size_t left = PendingResults().Retry(*Logger); left > 0)
        Logger->Log(std::to_string(left) + " result file(s) not written: their jobs run again at the next start", 0,
                    LL_ERROR);
    PendingResults().Clear();
}

bool TRun::QueueCSVJobs() {
    const int32_t limit = 5 * IO->GetProperties().NumberOfThreads();
    bool queued = false;
    TCSVJob csv;
    while (FileThread->getXML(csv)) {
        QueueFileJob(csv.xml, JP_XML, false, std::move(csv.claim), csv.file, csv.refusal, csv.source);
        queued = true;
        if (static_cast<int32_t>(StaticData->IncomingLoadList().Count()) > limit) break;
    }
    return queued;
}

void TRun::MinuteCheck(bool& rollOffPending, int& lastMinute) {
    TTrevaloIniProperties& p = IO->GetProperties();
    if (!Merging()) {
        bool forced = false;
        const bool zeroList = StaticData->IsFeatureCode("Brenn") &&
                              (StaticData->BrennCustomerList().Count() == 0 ||
                               StaticData->ProductList().Count() == 0 || StaticData->ContainerList().Count() == 0);
        // Said and forced once when a list is found empty, not every minute while it stays so (a
        // site without customers): the forced reload reads every file, and reading them again
        // every minute would give nothing new.
        if (zeroList && !FZeroListReported) {
            Logger->Log("Zero list size detected - FORCE RELOAD", 0, LL_ERROR);
            forced = true;
        }
        FZeroListReported = zeroList;
        // Under "BrennFeed" too: the file intake writes the merged updates into these files.
        const struct {
            const std::string& name;
            TDateTime recorded;
        } files[] = {
            {p.StaticDataFile(), p.StaticDataFileDateTime()},
            {p.StaticContainerFile(), p.StaticContainerFileDateTime()},
            {p.StaticCustomerFile(), p.StaticCustomerFileDateTime()},
            {p.StaticProductFile(), p.StaticProductFileDateTime()},
        };
        bool changed = false;
        for (const auto& f : files) {
            if (IO->StaticDataFileHasChanged(f.name, f.recorded)) {
                Logger->Log("Static data file " + f.name + " has changed on disk: reload NOW", 0, LL_WARNING);
                changed = true;
                break;
            }
        }
        // A forced reload names no file that did not change: it reads every file there is, as a
        // reload after a clear does (a reload of changed files alone would find nothing to read).
        if (forced && !changed) {
            Logger->Log("Static data reload forced (a master-data list is empty): every file is read again NOW", 0,
                        LL_WARNING);
            TCP->reloadEverything = true;
        }
        if (changed || forced) TCP->action = S_RELOAD;
    }
    if (SQLServer && SQLServer->isStaticDataChanged()) {
        Logger->Log("Static data has changed in database: reload of Static Data NOW", 0, LL_WARNING);
        FSQLReloadPending = true;
        TCP->action = S_RELOAD;
    }
    if (TCP) TCP->DropUnfetchedJobs(std::chrono::hours(p.UnfetchedJobHours()));
    if (PendingResults().Count() > 0) PendingResults().Retry(*Logger);
    const std::tm now = LocalNow();
    lastMinute = now.tm_min;
    Logger->Log("Thread Check completed", 0, LL_INFO);
    if (now.tm_min % 2 == 0) rollOffPending = ListHandler->RollOffTempProducts();
}

}  // namespace trv
