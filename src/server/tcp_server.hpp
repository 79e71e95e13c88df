// The line-oriented TCP command server: one command per line, a job document inside its command
// line. It queues jobs for the optimizer workers in the store's two job lists, waits for a
// synchronous job and answers with its output, lets clients list, poll, fetch and interrupt
// asynchronous jobs, and leaves control requests for the orchestrator in `action`. Every connection
// has a thread of its own, since a synchronous wait may hold it for hours.
//
// The orchestrator creates the one instance, calls OpenConnection, reads and resets `action` in its
// loop and takes job ids from NextJob; destruction stops listening, ends every wait, closes every
// connection and joins its thread. The class also carries the outbound HTTP calls (http_replies.cpp).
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
#include <utility>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/helpers.hpp"
#include "foundation/thread_sync.hpp"

namespace trv {

class IIO;
class IListHandler;
class IStaticData;
class IStats;
class IUpdateIntake;
class TJob;
struct TTcpReply;

// The pending control request for the orchestrator.
enum TWhatToDo : uint8_t {
    S_NORMAL,
    S_SLEEP,
    S_RESUME,
    S_STATUS,
    S_CLEAR,
    S_CLEAR_ALL_JOBS,
    S_DIE,
    S_RELOAD,
    S_DUMP,
    S_TEST,
    S_INTERRUPT,
};

// The pending control request for the orchestrator. Commands and the orchestrator write it without
// a lock, the last writer wins, except that a pending S_DIE is replaced only by S_NORMAL: no later
// request cancels a stop. Every request written wakes the orchestrator's pause, so that it acts on
// the request at once.
class TPendingRequest {
public:
    TWhatToDo load() const noexcept { return FValue.load(); }
    void store(TWhatToDo w);
    TPendingRequest& operator=(TWhatToDo w) {
        store(w);
        return *this;
    }
    // The orchestrator's reset of a request it has taken; wakes nobody.
    bool compare_exchange_strong(TWhatToDo& expected, TWhatToDo desired) noexcept {
        return FValue.compare_exchange_strong(expected, desired);
    }

private:
    std::atomic<TWhatToDo> FValue{S_NORMAL};
};

// Bounds that tests shorten; the defaults are the server's own.
struct TTCPIPOptions {
    int32_t Port = -1;  // -1: TCP.Port; 0: a free port the system picks; else this port
    std::chrono::milliseconds WaitTick{100};  // one pass of a synchronous job's wait
    int32_t WaitLimit = 0;  // passes out of the queue before a 504; 0: 72,000, or 12,000 with "Brenn"
    std::chrono::milliseconds ClearTick{250};    // one pass of CLEAR's wait; a worker going idle ends it
    // How long teardown lets the answers under way go out, in all; an answer is never cut while its
    // peer takes its bytes within StopStall, until this is over.
    std::chrono::milliseconds StopGrace{20000};
    std::chrono::milliseconds StopStall{5000};    // at the stop: a send taking no byte this long is cut
    std::chrono::milliseconds ImagesWait{60000};  // how long an image request waits for the one being sent
    // While another image request waits, a piece of the image answer being sent that its peer has
    // not taken within this is given up: that connection closes and the turn goes on.
    std::chrono::milliseconds ImagesStall{10000};
    // How long RELOAD waits for the reload it asked for (parking the workers alone may take 61 s).
    std::chrono::milliseconds ReloadWait{180000};
};

// One image answer at a time. A flag under a mutex rather than a timed mutex: the answer hands
// its turn on from the stream that sends it, and the thread checker of our compiler does not see a
// timed lock being taken.
struct TTurnGate {
    std::mutex lock;
    std::condition_variable freed;
    bool taken = false;
    bool closed = false;  // the server stops: nobody waits any more
    int32_t waiting = 0;  // requests waiting for the turn
    // False when the turn did not come within wait, or the gate was closed.
    bool Take(std::chrono::milliseconds wait) {
        std::unique_lock l(lock);
        ++waiting;
        const bool got = freed.wait_for(l, wait, [this] { return closed || !taken; }) && !closed;
        --waiting;
        if (got) taken = true;
        return got;
    }
    void Give() {
        {
            std::lock_guard l(lock);
            taken = false;
        }
        freed.notify_one();
    }
    // Whether another request waits for the turn.
    bool Wanted() {
        std::lock_guard l(lock);
        return waiting > 0;
    }
    void Close() {
        {
            std::lock_guard l(lock);
            closed = true;
        }
        freed.notify_all();
    }
};

class TCPIP {
public:
    // Takes the process-wide services. fileThread receives UPDATE documents; null refuses them.
    explicit TCPIP(IUpdateIntake* fileThread, TTCPIPOptions options = {});
    ~TCPIP();
    TCPIP(const TCPIP&) = delete;
    TCPIP& operator=(const TCPIP&) = delete;

    // Listens on TCP.Port at TCP.Address (empty: every interface); a port of 0 falls back to
    // 10101. An address or port that cannot be bound is logged and false returned, with the address,
    // port and reason in failure when given; the owner decides whether the process goes on.
    bool OpenConnection(std::string* failure = nullptr);
    // The stop is taken: listening ends and new jobs are refused; open connections keep being
    // served, so answers under way still go out. Safe from any thread, more than once.
    void StopAccepting();
    // Completed or interrupted asynchronous jobs of TCP peers that nobody fetched within lifetime
    // are dropped, each with a warning; how many.
    int32_t DropUnfetchedJobs(std::chrono::milliseconds lifetime);
    // A new 24-digit job id: UTC date and time to the millisecond and a process-wide counter.
    std::string NextJob();
    // Jobs in the store's asynchronous list.
    int32_t getAsyncQueueSize();

    bool Active() const;
    // Set once a stop is taken (DIE, SHUTDOWN, StopAccepting): no new job is accepted.
    bool Closing() const;
    // The port listened on; 0 while not listening.
    uint16_t ListeningPort() const;
    // Connections open now.
    int32_t ConnectionCount() const;
    // The listener answers before the first master-data load has ended: until the owner says the
    // load is over, VALIDATE waits for it (or for the stop) rather than call a stored id unknown.
    void HoldMasterDataReaders();
    void MasterDataLoaded();
    // Commands waiting for that load now.
    int32_t MasterDataWaiters() const;
    // RELOAD answers with the outcome of the reload its request starts, once an owner that reloads
    // has said it reports them (ReportReloads; without one, a TCP server alone, RELOAD is answered
    // as the request is taken). The orchestrator takes the RELOAD requests asked so far as a reload
    // begins (ReloadsAsked) and tells their outcome when it ends (failure empty: every changed file
    // was read); ReloadAwaited: a RELOAD still waits.
    void ReportReloads();
    uint64_t ReloadsAsked() const;
    void ReloadEnded(uint64_t covered, const std::string& failure);
    bool ReloadAwaited() const;
    // Partial lines now past what a line may hold without a long-line turn.
    int32_t LongLineTurns() const;

    // The pending request for the orchestrator.
    TPendingRequest action;
    // Set when the master data in memory is cleared (or a reload is forced): the next reload reads
    // every source again, changed or not.
    std::atomic<bool> reloadEverything{false};

    // Outbound HTTP (http_replies.cpp); callable from any thread, none raises.
    // Logs in to a Locus site and keeps its token; status: "OK", the HTTP status text or a failure.
    static bool LocusLogin(const std::string& SiteId, std::string& status);
    // Posts the job's output, one part per "-==XYZZY==-" piece, to the site; true when the last
    // part posted was accepted or nothing was posted.
    static bool LocusReply(TJob& Job, const std::string& SiteId, IBufferedLogger& Logger);
    // Forwards the text after the job output's first "-==XYZZY==-" to VoicePick.
    static bool BrennVoicePickReply(TJob& Job, IBufferedLogger& Logger);
    // Test-only: the pause after a refused Locus post (500 ms).
    static void SetHttpRetryPauseForTests(std::chrono::milliseconds pause);
    // Test-only: the total time of one call (120 s) and the largest reply body kept (1 MB).
    static void SetHttpLimitsForTests(std::chrono::milliseconds total, std::size_t maxBody);

private:
    struct TImpl;
    struct TConnection;
    struct TCommandContext;
    using THandler = void (TCPIP::*)(TCommandContext&);
    struct TCommandEntry;
    static const TCommandEntry kCommands[];

    void ListenLoop();
    // Why a new connection is turned away (empty: it is served): TCP.MaxConnections open, its
    // address's TCP.MaxConnectionsPerAddress open, or only the places kept for the control hosts
    // left. A control host past them takes one of kControlReserve places that serve control
    // commands only (marked ControlOnly) while one is free. Under TImpl::Lock.
    std::string ConnectionRefusal(TConnection& conn);
    // The bound a new connection meets, empty when none. Under TImpl::Lock.
    std::string BoundMet(const TConnection& conn) const;
    // One connection of the address more, or fewer; under TImpl::Lock.
    void NoteOpen(const TConnection& conn);
    void ForgetOpen(const TConnection& conn);
    // Closes a connection turned away, with a warning at most once a minute.
    void RefuseConnection(TConnection& conn, const std::string& why);
    // Waits for a long-line turn of the connection's address (a partial line past the part any
    // line may hold freely); false once the server stops.
    bool TakeLongLine(const TConnection& conn);
    void GiveLongLine(const TConnection& conn);
    void ServeConnection(const std::shared_ptr<TConnection>& conn);
    // Dispatches one line to its handler and sends the answer; false when the connection ends.
    bool ServeLine(TConnection& conn, std::string& line, bool rfcCodes);
    // Sends bytes within the send time-out (at the stop, TTCPIPOptions::StopStall); false (the
    // connection is then given up) when the peer took none for that long or the connection failed.
    // contended: the answer holds a turn; while it says others wait, bytes not all taken within
    // TTCPIPOptions::ImagesStall are given up as well.
    bool SendWithin(TConnection& conn, std::string_view bytes, const std::function<bool()>* contended = nullptr);
    // Refuses a new job once the stop is taken: the peer hears the failure, nothing is queued.
    void RefuseJobWhenClosing(TCommandContext& c);
    // From DIE and SHUTDOWN: no further job is accepted (the orchestrator closes the listener).
    void RefuseNewJobs();
    void ReapConnections(bool all);
    // Sleeps for d unless the server stops meanwhile; false once it stops.
    bool PauseUnlessStopping(std::chrono::milliseconds d);
    void AwaitMasterData();
    // Asks the orchestrator for a reload and waits (within TTCPIPOptions::ReloadWait, or until the
    // stop) for the reload that covers the request: ended and its failure (empty: read), or not
    // ended, with why when the stop ended the wait (empty: the wait ran out).
    struct TReloadOutcome {
        bool ended = false;
        std::string failure;
    };
    TReloadOutcome AskReloadAndWait();
    // Lists or unlists a synchronous job whose handler waits for it; stopping wakes the listed.
    void ListWaitingJob(TJob& job, bool waiting);
    bool Stopping() const;

    void LogForContext(const TCommandContext& c, const std::string& msg, TLogLevel level = LL_INFO);
    int32_t QueuedCount();
    // A new job of the peer: it belongs to the peer's address.
    std::shared_ptr<TJob> MakeJob(const TCommandContext& c);
    // Whether the peer may look at or stop the job it named by given: a TCP job only by the handle
    // its sender was given, and from the address that sent it; the control hosts reach every job
    // by any of its ids. Every other job is "Not Found" to the peer.
    static bool MayReach(const TCommandContext& c, const TJob& job, std::string_view given);
    // The rule of MayReach, for what is known of a job: whether it is the peer's address's, and
    // whether the peer named it as its sender was told to.
    static bool Reaches(const TCommandContext& c, bool ofPeer, bool namedByHandle);
    // The ticket at the end of a handle a peer sent; empty when there is none.
    static std::string_view TicketOf(std::string_view given);
    // Whether the job is a TCP job of the peer's address (LISTJOBS lists these, without handles).
    static bool OfPeer(const TCommandContext& c, const TJob& job);
    // A job id a peer sent, for a log line: a handle without its secret part.
    static std::string LoggedId(std::string_view given);
    // Whether the queue takes no further job from this peer: 65 or more jobs wait, or the peer has
    // TCP.MaxQueuedPerPeer of them waiting. Then the answer is {"status":429}. Checked under
    // QueueGate (admit: the caller holds it).
    bool QueueRefuses(TCommandContext& c, const std::string& logPrefix, std::unique_lock<std::mutex>* admit = nullptr);
    static bool JobMatches(const TJob& job, const std::string& id);
    static std::string LengthPrefixed(const std::string& output);

    // tcp_commands_control.cpp
    void CommandStatus(TCommandContext& c);
    void CommandStats(TCommandContext& c);
    void CommandDie(TCommandContext& c);
    void CommandReload(TCommandContext& c);
    void CommandClear(TCommandContext& c);
    void CommandClearAllJobs(TCommandContext& c);
    void CommandAsyncClear(TCommandContext& c);
    void CommandSleep(TCommandContext& c);
    void CommandResume(TCommandContext& c);
    void CommandUpdate(TCommandContext& c);
    void CommandValidate(TCommandContext& c);
    // tcp_commands_files.cpp
    void CommandImages(TCommandContext& c);
    void CommandOneImage(TCommandContext& c);
    void CommandLogJson(TCommandContext& c);
    // Answers the pictures and reports of a job (or of one of its containers) as a zip archive in
    // Base64, made while it is sent; one such answer at a time.
    void SendImages(TCommandContext& c, const std::string& jobId, const std::string* container);
    // Whether the peer may have the pictures and reports named after the job id: the job's own peer
    // (by the job while it is listed, later by the note beside its pictures) and the control hosts.
    bool MayHaveImagesOf(const TCommandContext& c, const std::string& folder, const std::string& bareJobId,
                         std::string_view given);
    // tcp_commands_jobs.cpp
    void CommandOptimize(TCommandContext& c);
    void CommandAsyncOptimize(TCommandContext& c);
    void CommandFileAsyncOptimize(TCommandContext& c);
    void QueueAsyncJob(TCommandContext& c, std::size_t documentStart, bool toFile);
    void CommandProgress(TCommandContext& c);
    void CommandResults(TCommandContext& c);
    void CommandInterrupt(TCommandContext& c);
    void CommandListJobs(TCommandContext& c);
    // Waits for a queued synchronous job; the wait counts only passes the job spends out of the queue.
    // false: the client has gone (its connection reset or failed) before the job ended.
    bool WaitForJob(TCommandContext& c, TJob& job, int32_t limit);
    void ReplyToSyncJob(TCommandContext& c, TJob& job, bool brenn);
    void WriteResultFile(TCommandContext& c, TJob& job, const std::string& text);
    void ForwardToVoicePick(TCommandContext& c, TJob& job, const std::string& output);

    const TTCPIPOptions Options;
    TOpportunisticMutex Critical;  // around JobCount
    std::shared_ptr<IIO> IO;
    std::shared_ptr<IListHandler> listHandler;
    std::shared_ptr<IBufferedLogger> Logger;
    std::shared_ptr<IStaticData> StaticData;
    std::shared_ptr<IStats> Stats;
    IUpdateIntake* const fileThread;
    int32_t JobCount = 0;  // ids handed out; guarded by Critical
    const std::string versionString;  // the greeting's text; empty
    std::atomic<int32_t> optcount{0};  // the status element's usage; nothing counts it
    std::atomic<TDateTime> uptime{0.0};  // days since start, refreshed by STATUS
    const TDateTime startTime;  // local time of creation
    TTurnGate ImagesGate;  // taken by the image answer being sent
    std::mutex QueueGate;  // TCP jobs are checked against the caps and queued under it
    std::unique_ptr<TImpl> FImpl;
};

}  // namespace trv
