// A worker of the optimizer pool. The orchestrator creates the workers, lists them in the store's
// OptimizerThreadList, starts them and, at the end, terminates, waits for and frees them. A worker
// takes the first job of the incoming queue, parses it into its own job state, runs every stage
// through its engine driver, finishes each stage into a result text, delivers the result and
// records statistics. Other threads only read or set the three flags, so they are atomics.
//
// The job state, the hand-over record, the writers and the driver belong to the worker and are
// reused from job to job; what workers share (the job parser, the renderer, the report handler,
// the CSV exporter, the master data) is taken under its own lock.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "model/cle_data.hpp"
#include "model/job.hpp"
#include "model/volatile_data.hpp"
#include "server/server_parts.hpp"

namespace trv {

class IIO;
class IListHandler;
class IStaticData;
class IStats;
class ITRV5Parser;
class IExportCSV;
class TXML;

// One product-to-load line as NormalizeProductsToLoad sees it.
struct TNormalizedProduct {
    std::string id;     // product id
    int32_t index = 0;  // position in the products-to-load list
    int32_t auto_ = 0;  // auto id
};

// Capture group 1 of the first match of pattern in text (case ignored, multi-line, the dot
// matching line ends, blanks in the pattern ignored); empty when nothing matches or the match
// fails in any way.
std::string ExtractFirstGroup(std::string_view text, std::string_view pattern);

// What the answer says of each container of the stage that holds the most units a container is
// planned with while units of the stage are left: the plan alone cannot show why units that fit
// were left. None when no unit of the stage is left.
std::vector<std::string> FullContainerWarnings(const TVolatileData& vd, int32_t stage);

// Upper bounds of the worker's waits at the queue. A job queued, a park or unpark asked and the
// end each wake it at once; the bounds only keep the passes (and the hourly login) going.
struct TOptimizerThreadOptions {
    std::chrono::milliseconds idlePause{100};     // after a pass that found no job
    std::chrono::milliseconds parkedPause{2500};  // further, while parked
};

class TOptimizerThread;

// Every listed worker is without a job; every one answers its park. An empty list counts as
// idle and parked.
bool WorkersIdle(const std::vector<std::shared_ptr<TOptimizerThread>>& workers);
bool WorkersParked(const std::vector<std::shared_ptr<TOptimizerThread>>& workers);

class TOptimizerThread {
public:
    // Creates the thread suspended, parked (pleaseWait and nowWaiting set), with its services,
    // writers, job state and hand-over record. asMPE asks for the pallet building engine.
    TOptimizerThread(int32_t ThreadIndex, bool asMPE, TOptimizerThreadOptions options = {});
    ~TOptimizerThread();
    TOptimizerThread(const TOptimizerThread&) = delete;
    TOptimizerThread& operator=(const TOptimizerThread&) = delete;

    // Hands over the process-wide renderer, report handler and SQL Server job source (not owned;
    // any may be null). jsonPtr is not used. Called once, before Start.
    void putStructs(IJsonHandler* jsonPtr, IGFX* gfxPtr, IReportHandler* rhPtr, ISQLServer* sqlPtr = nullptr);

    void Start();
    // Asks the loop to end after the current pass; a job under way is finished first.
    void Terminate();
    // Sets pleaseWait and wakes the worker, so that it answers (nowWaiting) or takes jobs again now.
    void Park(bool parked);
    void WaitFor();
    bool Terminated() const { return FTerminated.load(); }
    // Set once the thread has left its loop (after Terminate and the job under way); wakes the
    // server's control waits.
    bool Ended() const { return FEnded.load(); }
    // Stops the engine run of the job under way, if any: the job ends its current search early and
    // is still finished and delivered with its best result. From any thread.
    void InterruptRunningJob();
    // The job under way; null while there is none. From any thread.
    std::shared_ptr<TJob> RunningJob();
    // Releases the engine driver; after WaitFor.
    void FreeOptimizer();

    // Writes the output of the finished job with that bare id (when it is in the asynchronous
    // list) to its result file or export; with deleteItToo the job then leaves the list.
    void SavePayloadToFile(const std::string& JobId, bool deleteItToo);

    int32_t ThreadId() const { return FThreadId; }

    // Set while the worker has no job: a synchronous CLEAR may then empty the store. Written by
    // the worker only; its changes wake the server's control waits.
    std::atomic<bool> GotoSleep{true};
    // Set by the orchestrator to park the worker before master data is reloaded.
    std::atomic<bool> pleaseWait{true};
    // The worker's answer to pleaseWait: it is parked and touches no master data. Written by the
    // worker only; parking wakes the server's control waits.
    std::atomic<bool> nowWaiting{true};

    // Test-only: the worker's job state, to look at after a job.
    TVolatileData& JobStateForTests() { return *VolatileData; }

private:
    friend struct TOptimizerThreadTestAccess;

    void Execute();
    void HourlyLogin(int& rememberedHour);
    void RunJob(const std::shared_ptr<TJob>& job);
    bool ParseJob(TJob& job);
    // A job of the SQL Server source: its load read from the tables, its result written back.
    bool LoadSQLJob(TJob& job);
    void WriteSQLResults(TJob& job);
    void PassThroughManualLoad(TJob& job, std::string& result);
    void RunStageRounds(TJob& job, std::string& result);
    void RunEngine(TJob& job, int32_t round, int32_t stage, bool& usable);
    // Lines of a stage outside 1..numstages: refused with their reason and named in the warnings;
    // their units, still ordered, are the total of none of the planned stages. Returns those units.
    int32_t MarkUnplannedStageLines(int32_t numstages);
    // The stage's FullContainerWarnings into the answer and the log.
    void NoteFullContainers(TJob& job, int32_t stage);
    void NextStageStep(TJob& job, int32_t stage, int32_t numstages);
    // why: what the job lacks, said in the answer and the log (which 1).
    void BadData(int32_t which, TJob& job, std::string& result, const std::string& why = {});
    // Whether the stage's answer lists lines refused for their values or of a stage not planned.
    bool HasListedLines(int32_t stage, int32_t numstages);
    // The answer of an input file refused unread (too large), in the words of the failure documents.
    void RefusedResult(TJob& job, const std::string& reason, std::string& result);
    std::string StageOneResultDocument(TJob& job);
    bool ResultIsJson(const TJob& job) const;

    // Stage finishing and delivery (stage_finishing.cpp).
    void FinishStage(TJob& job, std::string& result, int32_t stageIndex, bool secondRound);
    void EncodeStage(TJob& job, std::string& result, int32_t stageIndex);
    void PicturesAndReports(TJob& job, int32_t stageIndex, bool secondRound);
    void MarkUnloadedReasons();
    // Why the open units of each product line were not loaded, in the diagnostics' words; empty for
    // a line without open units or without a reason found. Indexed as the product lines.
    std::vector<std::string> UnloadedReasons();
    // sideZones: a unit fits a container only where it fits its side-wall zones (KeepToSideZones).
    std::vector<std::string> UnloadedReasons(bool sideZones);
    // The engines' side-wall zones of feature code "007" hold the job's units (see
    // KeepToSideZones): the job asks for nothing that keeps its containers whole.
    bool SideZonesLayout() const;
    // Names in the answer's warnings each unloaded line of the stage that fits no side-wall zone of
    // feature code "007" (while it may fit the container): nothing else says why.
    void WarnSideZonesTooNarrow(int32_t stageIndex);
    // Names in the answer's warnings each unloaded line of the stage that fits a container's walls
    // and ceiling but finds no floor there level enough to stand on (reason word "floor").
    void WarnFloorTooSteep(int32_t stageIndex);
    // Marks the job when units were left unloaded and, for an answer whose form has no place for
    // them (Locus order jobs, the fixed CSV export), names each line in the log with why.
    void ReportUnloaded(TJob& job, int32_t stageIndex);
    std::string GetResultBaseName(const TJob& job, bool short_) const;
    void DeliverJob(const std::shared_ptr<TJob>& job, std::string& result);
    void DeliverToCallback(const std::shared_ptr<TJob>& job);
    // documentTarget: the result document's file, once known (empty for the CSV exports).
    void SaveJobOutput(TJob& job, std::string& documentTarget);
    void ForwardToVoicePick(TJob& job, const std::string& output);

    void NormalizeProductsToLoad();
    void DisposeJobData();
    void DisposeBoxes();

    void LogMessage(const std::string& s, int32_t verbosity, TLogLevel level);
    void LogInfo(const std::string& s) { LogMessage(s, 4, LL_INFO); }
    // Waits at the queue for at most d, until there is a job to take, a park or unpark to answer,
    // or the end.
    void WaitAtQueue(std::chrono::milliseconds d);

    const int32_t threadIndex;
    int32_t FStagesToRun = 1;  // the job's stages that are planned: asked for and described
    const bool FAsMPE;
    const TOptimizerThreadOptions FOptions;
    std::unique_ptr<IOptimizerDriver> opt;  // made when the thread runs, freed when it ends
    std::unique_ptr<TXML> xmlEncoder;
    std::unique_ptr<IJsonHandler> jsonHandler;  // the worker's own
    std::shared_ptr<IExportCSV> ExportCSV;
    std::shared_ptr<ITRV5Parser> Parser5;
    std::shared_ptr<IIO> IO;
    std::shared_ptr<IListHandler> listHandler;
    std::shared_ptr<IBufferedLogger> Logger;
    IGFX* Graphics = nullptr;              // process-wide renderer; not owned
    std::unique_ptr<ITopView> TopView;     // null unless a top view is installed
    IReportHandler* ReportHandler = nullptr;  // process-wide report handler; not owned
    ISQLServer* SQLServer = nullptr;          // the SQL Server job source; not owned, may be null
    std::unique_ptr<TCLEData> CLEData;
    std::unique_ptr<TVolatileData> VolatileData;
    std::shared_ptr<IStaticData> StaticData;
    std::shared_ptr<IStats> Stats;
    std::vector<TNormalizedProduct> packageList;  // scratch of NormalizeProductsToLoad

    // The job's document while this worker runs it: the job itself keeps it only where another
    // thread reads it after the run ("Brenn").
    std::string FPayload;
    std::string FReadFault;  // why the job's document gave no job; empty when it did

    std::mutex FCurrentLock;
    std::shared_ptr<TJob> FCurrentJob;  // the job under way; guarded by FCurrentLock
    std::atomic<bool> FEnded{false};

    // The thread: created at once and held at the start gate until Start.
    std::mutex FGateLock;
    std::condition_variable FGate;
    bool FStarted = false;   // guarded by FGateLock
    bool FHasTid = false;    // guarded by FGateLock
    std::atomic<bool> FTerminated{false};
    std::atomic<int32_t> FThreadId{0};
    std::thread FThread;
};

}  // namespace trv
