// The orchestrator: creating it builds the whole server in a fixed order (log thread, file intake,
// TCP command server, services, renderer and report handler, SQL Server source, worker pool,
// statistics, status page); its thread turns new input files into queued jobs, acts on the
// control requests the TCP commands leave in TCP->action, reloads master data whose files
// changed and rolls temporary products off; destroying it tears the server down in a fixed
// order, logging every step.
//
// The owner creates it, calls Start, waits until it has ended (DIE, or Terminate from the owner)
// and destroys it on the same thread.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <thread>

#include "foundation/buffered_logger.hpp"
#include "foundation/helpers.hpp"
#include "server/file_thread.hpp"
#include "server/optimizer_thread.hpp"
#include "server/server_parts.hpp"
#include "server/tcp_server.hpp"

namespace trv {

class IExportCSV;
class IIO;
class IListHandler;
class IStaticData;
class IStats;
class TInputClaim;
class TTRVWebServer;

// The exit code of a process whose stop ran into the bound for interrupted jobs: jobs under way
// were cut, not delivered (an orderly stop ends with 0, a failed start with 1, bad settings with 2).
inline constexpr int kExitStopCutJobs = 3;

// Bounds the tests shorten; the defaults are the server's own. Each pause ends early on what the
// loop waits for: a request written, the workers idle or parked, a job taken from a full queue.
struct TRunOptions {
    TTCPIPOptions tcp;
    TOptimizerThreadOptions worker;
    TFileThreadOptions fileThread;
    std::chrono::milliseconds idlePass{500};          // pause after a pass that queued nothing
    std::chrono::milliseconds clearRetryPause{1000};  // after a clear found the workers busy
    int32_t lockChecks = 61;                          // looks at the workers while parking them
    std::chrono::milliseconds lockCheckInterval{1000};
    // How long a stop lets running jobs go on before their engines are interrupted; below 0: the
    // setting Options.StopGrace (seconds).
    std::chrono::milliseconds stopGrace{-1};
    // How long after the grace the interrupted jobs may take to deliver; a worker still busy then
    // (a step that cannot be interrupted) no longer holds the stop: stuckStop runs.
    std::chrono::milliseconds stopInterruptBound{30000};
    // What that stop does; empty: the TCP server answers what it can (a client waiting for a cut
    // job hears 504), the log is written out and the process ends at once with kExitStopCutJobs,
    // the running jobs undelivered (an input-folder job keeps its lock file and runs again at the
    // next start). Tests set one that frees the stuck worker.
    std::function<void()> stuckStop;
    // Told (besides the log) what the stop waits for and how long, on the thread that destroys the
    // run: the console of a server started by hand, the monitor's screen.
    std::function<void(const std::string&)> stopNotice;
    // Off in tests that read the process logger's queue themselves.
    bool startLogThread = true;
};

class TRun {
public:
    explicit TRun(TRunOptions options = {});
    ~TRun();
    TRun(const TRun&) = delete;
    TRun& operator=(const TRun&) = delete;

    // Raises std::runtime_error (and starts nothing) when the building found the server unable to
    // run: its TCP listener, or its status page when that is on, could not be opened.
    void Start();
    // Why the server cannot run; empty when it can.
    const std::string& StartError() const { return FStartError; }
    // Ends the loop after its current pass; the stop is taken (the TCP listener closes, no new job
    // is accepted).
    void Terminate();
    bool IsTerminated() const { return FTerminated.load(); }
    // Set once the loop has returned.
    bool Finished() const { return FFinished.load(); }
    void WaitFor();

    // The TCP command server; its action field carries control requests to the loop.
    std::unique_ptr<TCPIP> TCP;

private:
    friend struct TRunTestAccess;

    void Execute();
    void Pass(bool& quit, bool& rollOffPending, int& lastMinute);
    void ActOnRequest(bool& quit, uint64_t requestsSeen);
    // The stop is taken: the TCP listener closes and new jobs are refused.
    void StopTakingWork();
    // Lets the workers finish the jobs under way for the grace period, then interrupts their
    // engines until each has delivered; no worker takes a further job.
    void StopWorkersWithinGrace();
    // A line of the stop: logged as a warning and told to the owner's stopNotice.
    void StopNotice(const std::string& text);
    // Workers outlasted the interrupt bound: said, then stuckStop (or the process ends).
    void EndStuckStop();
    // Whether a reload would load anything: a master-data file newer than loaded, or a side file.
    bool ReloadHasWork() const;
    // A master-data file is newer than when it was loaded.
    bool MasterDataFileChanged() const;
    // Files newer than loaded; all: every file there is. What made a file read load nothing, one
    // line per such file (the start check's lines).
    std::vector<std::string> ReloadStaticDataFiles(bool all = false);
    bool ReloadStaticDataFile(const std::string& fileName, TDateTime recorded);
    void LoadBrennSideFiles();
    void UnlockOptimizers();
    bool LockOptimizers();
    void ClearStaticData();
    // Reports the incoming queue's length; false (the queue full) at InputQueueLimit jobs.
    bool RoomForInputJob();
    int32_t InputQueueLimit() const;  // two jobs per worker
    bool QueueCSVJobs();
    bool QueueXMLFileJob();
    bool QueueJsonFileJob();
    // With "SIMPLECSV" the input folder takes CSV files only, without it no CSV file: a job file
    // of the kind not taken is named once while it stays, so that it does not wait unseen.
    void ReportJobFilesLeftUnderCSV(bool csvIntake);
    // Queues a job of the input folder; its bare id. claim: the job file's lock (or a CSV load's
    // part of its file's), kept until the job is delivered (it names the input file and tells
    // whether it was refused unread); a CSV job names its refusal and source itself (source
    // empty: the input file's name).
    std::string QueueFileJob(const std::string& text, TPayloadType kind, bool callback,
                             std::shared_ptr<TInputClaim> claim = nullptr, const std::string& inputFile = {},
                             const std::string& refusal = {}, const std::string& source = {});
    // No input file is claimed while the output folder takes no writes (said once a minute).
    bool OutputTakesWrites();
    // The jobs of the input folder that a process which has ended left undelivered: at start
    // this server's own, on every scan those of a server sharing the folder (as many as the
    // incoming queue has room for). True when one was queued.
    bool QueueRecoveredInputJobs(bool atStart = true);
    // At the stop: every input-folder job not yet taken goes back to the input folder.
    void ReturnUntakenInputJobs();
    // Names in the log, and counts in the stop messages, each queued job no worker took.
    void LogDroppedQueuedJobs();
    // At the stop, after the workers: one more try at the result files still unwritten.
    void SavePendingResultsAtStop();
    void MinuteCheck(bool& rollOffPending, int& lastMinute);
    bool Merging() const;
    // Sleeps for at most d; the end, or done() holding, ends it sooner. done() reads atomics
    // only: it is looked at under the server signal's lock.
    void Pause(std::chrono::steady_clock::duration d, const std::function<bool()>& done = {});
    // The pause after a pass that queued nothing, for the requests and takes counted before it.
    void IdlePause(uint64_t requestsSeen, uint64_t takenSeen);
    // A request written since the loop read the count.
    bool NewRequest(uint64_t requestsSeen) const;

    const TRunOptions FOptions;
    std::unique_ptr<TTRVWebServer> TRVWebServer;
    std::unique_ptr<ISQLServer> SQLServer;
    std::shared_ptr<IExportCSV> ExportCSV;
    std::shared_ptr<IIO> IO;
    std::shared_ptr<IListHandler> ListHandler;
    std::shared_ptr<IBufferedLogger> Logger;
    std::shared_ptr<IStaticData> StaticData;
    std::shared_ptr<IStats> Stats;
    std::unique_ptr<IFileThread> FileThread;
    std::unique_ptr<IGFX> Graphics;
    std::unique_ptr<IReportHandler> ReportHandler;
    std::unique_ptr<TLogThread> LogThread;

    std::string FStartError;  // set while building: the server cannot run
    bool FFileThreadStarted = false;
    bool FSQLServerStarted = false;
    // The minute check found master data changed in the database: the next reload reads it.
    std::atomic<bool> FSQLReloadPending{false};
    bool FQueueFull = false;  // the last look for input found the incoming queue full
    std::set<std::string> FLeftUnderCSV;  // job files named by ReportJobFilesLeftUnderCSV, still there
    uint64_t FBurstsSeen = 0;  // the file intake's ended update bursts already acted on
    bool FZeroListReported = false;  // "Brenn": an empty master-data list was reported and not refilled since
    std::chrono::steady_clock::time_point FOutputRefusedLogged{};  // when the last refusal was said
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FFinished{false};
    std::thread FThread;
};

}  // namespace trv
