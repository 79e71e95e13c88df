// The SQL Server job source: a database that submits loads as rows of its Control table and
// holds the master data, the input rows of each load and its result rows.
//
// The orchestrator creates the source (which connects, checks the tables and prepares the
// control statements), loads the master data through it and starts its polling thread; the
// thread claims submitted loads one at a time, queues them as jobs of CALLER_SQLSERVER and marks
// each load complete once its job is. The workers read a job's load with LoadVolatileData and
// write its result with WriteResultsToTables.
//
// Every thread that uses the database has a connection of its own: the polling thread the one
// made at creation (with the control statements, under the SQL mutex), every other thread one
// made on its first use. A lost connection is logged once, when the database goes away, and once
// when it is back; the polling thread opens it again after 1 s, doubling up to 60 s (also when the
// database was away at start); another thread's connection is opened again at its next use.
//
// No claimed load is left behind: a result that could not be written because the database went
// away is kept and written by the polling thread once it is back; a load that could not be read
// for that reason is given back (submitted again); a load that cannot run (no Loads row, no known
// container, stages the rows do not give whole, a failed run or result) is taken off the
// submitted loads without being marked complete. A claim is kept in the row itself: its JobId is
// the database's time when the claim was last refreshed, the job's counter and this server's tag
// (ServerTag). The polling thread refreshes its claims while it runs; a claim left unrefreshed for
// SQLServer.ClaimTimeout is one whose server has ended, and any server sharing the database gives
// it back, none a claim that is still refreshed.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <variant>
#include <vector>

#include "foundation/buffered_logger.hpp"
#include "foundation/thread_sync.hpp"
#include "model/io.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "server/server_parts.hpp"
#include "sql/odbc.hpp"
#include "sql/query_to_internal.hpp"
#include "sql/sql_dialect.hpp"

namespace trv {

// Pauses of the polling thread; the defaults are the server's, tests shorten them.
struct TSQLServerOptions {
    std::chrono::milliseconds idlePause{100};    // after a pass without work
    std::chrono::milliseconds firstRetry{1000};  // first reconnect after the connection was lost
    std::chrono::milliseconds maxRetry{60000};   // the doubling stops here
};

// The tag of a server on its database: seven letters and digits made from its host name, address
// and port.
std::string SqlServerTag(std::string_view host, std::string_view address, int32_t port);

class TSQLServer : public ISQLServer {
public:
    // Connects, checks the tables and prepares the control statements; never throws: a failure
    // sets the error condition. The thread waits for Start.
    TSQLServer(TJobList& AsyncLoadList, TJobList& IncomingLoadList, TSQLServerOptions options = {});
    ~TSQLServer() override;
    TSQLServer(const TSQLServer&) = delete;
    TSQLServer& operator=(const TSQLServer&) = delete;

    int32_t getErrorCondition() override { return ErrorCondition.load(); }
    bool LoadStaticData(bool alldata) override;
    bool isStaticDataChanged() override;
    bool LoadVolatileData(const std::string& LoadId, const std::string& FeatureCode,
                          TVolatileData& VolatileData) override;
    bool WriteResultsToTables(TVolatileData& VolatileData) override;
    // Copies the store's containers and products that the tables lack; false when a row failed.
    bool WriteStaticDataToTables();
    // Appends the job's container and product lines; false when a row failed.
    bool WriteVolatileDataToTables(TVolatileData& VolatileData);
    bool isBusy() override { return Busy.load() || LocalJobCount.load() > 0; }
    void Start() override;
    void Terminate() override;
    void WaitFor() override;

    // Claims one submitted load in one statement: the row is locked and names the job that will
    // run it (RowJobId of JobId). LoadId is the load's id, JobId the new job's bare id. On the
    // polling thread (or a test's).
    bool NewLoadAvailable(std::string& LoadId, std::string& JobId);
    bool NewLoadAvailable(std::string& LoadId) {
        std::string jobId;
        return NewLoadAvailable(LoadId, jobId);
    }
    void Lock() { Critical.Acquire(); }
    void Unlock() { Critical.Release(); }

    // Seven letters and digits that tell this server from every other on the database: made from
    // the host name, TCP.Address and TCP.Port, so a restart has the same tag.
    const std::string& ServerTag() const { return FServerTag; }
    // The part of a claimed row's JobId that names the job (its counter, "|" and the tag): the 17
    // characters before it are the claim's time stamp, renewed while the claim lives.
    std::string ClaimSuffix(const std::string& bareJobId) const;
    // The JobId a claimed row holds (32 characters): the time stamp (yyyymmddhhnnsszzz, UTC, the
    // database's clock) and ClaimSuffix.
    std::string RowJobId(const std::string& stamp, const std::string& bareJobId) const;
    // The file in which an earlier version of the server noted its claims; read once at start.
    const std::string& LegacyClaimsFile() const { return FLegacyClaims.path; }

private:
    // One parameter value of a result row.
    using TSqlValue = std::variant<std::string, int32_t, double, bool>;
    // A load's result as the rows it writes; kept whole while the database is away.
    struct TResultRows {
        std::string loadId;
        std::string notes;                               // the Loads note after the time it is written
        std::vector<std::vector<TSqlValue>> containers;  // LoadedContainers rows, in statement order
        std::vector<std::vector<TSqlValue>> blocks;      // Blocks rows, in statement order
        std::vector<std::vector<TSqlValue>> unloaded;    // Unloaded rows, in statement order
    };
    // How the row of a load whose job ended is left.
    enum class TLoadEnd : uint8_t {
        leComplete,  // marked complete (after its kept result, if any, is written)
        leFail,      // taken off the submitted loads, not complete; the reason goes into its Notes
        leRelease,   // submitted again: it could not be read while the database was away
        leLost,      // the claim was taken back meanwhile: the row is another's now
    };
    struct TEndedLoad {
        std::string loadId;
        std::string jobId;    // the job's long id
        std::string pattern;  // matches the row's JobId while this job has the claim
        TLoadEnd how = TLoadEnd::leComplete;
        std::string reason;                        // leFail
        std::shared_ptr<const TResultRows> rows;   // leComplete: the result kept while the database was away
    };
    // The claims an earlier version noted in a file of the input folder (load id -> JobId).
    struct TLegacyClaims {
        std::string path;
        std::map<std::string, std::string> claims;
    };

    void Execute();
    void Pass(bool& idle);
    void OpenPollingConnection();
    bool TableExists(const std::string& name);
    bool CheckTables();
    bool ClaimLoad(const std::string& LoadId, const std::string& RowId);
    void QueueJob(const std::string& LoadId, const std::string& JobId);
    bool CompleteOneJob();
    void ReconnectWhenDue();
    bool FirstStaticDataLoad();
    bool TakeBackStaleClaims();
    // Renews this server's claims and gives back every claim left unrefreshed for the claim
    // timeout; the first look names every claim it finds with its age. False when the database
    // is away.
    bool LookAtClaims();
    // The database's time in UTC as a claim's stamp (17 digits); throws TSqlError. Under Critical.
    std::string DatabaseStamp(std::chrono::system_clock::time_point* now = nullptr);
    // Gives back one load whose row still holds exactly rowId; false when the database is away.
    bool GiveBack(const std::string& LoadId, const std::string& rowId, bool& given);
    // The pattern of this server's claim on a load, empty when it holds none.
    std::string OwnClaimPattern(const std::string& LoadId);
    // Leaves the row of an ended load as its end says; false when the database is away (tried
    // again later).
    bool EndLoad(TEndedLoad& e);
    void EndAtStop();
    // The worker's note of how its load ended, taken by the completion scan.
    void NoteEnd(const std::string& LoadId, TLoadEnd how, std::string reason = {},
                 std::shared_ptr<const TResultRows> rows = nullptr);
    // Writes a result in one transaction (deletes, notes, rows); throws TSqlError after rolling back.
    // pattern: the server's claim the row must still hold (empty: no claim is checked); false,
    // nothing written, when it no longer does.
    bool WriteResultRows(TSqlConnection& c, const TResultRows& rows, const std::string& pattern);
    TResultRows ResultRowsOf(const TVolatileData& VolatileData) const;
    // Reads the rows of a load into the job state: its stages, their lines and boxes. False with
    // the reason when the rows do not make a load that can run.
    bool ReadLoadRows(TSqlConnection& c, const std::string& LoadId, TVolatileData& VolatileData,
                      std::string& reason);
    void ReadLegacyClaims();

    // The calling thread's own connection, opened on first use; throws TSqlError.
    TSqlConnection& ThreadConnection();
    void DropThreadConnection();
    // A database error on a connection: a lost one is dropped (the calling thread's) and the
    // loss logged once. True when the connection was lost.
    bool NoteError(const TSqlError& e, bool polling);
    void NoteBack();

    void ClearResults(TSqlConnection& c, const std::string& LoadId);
    bool InsertContainers(TSqlConnection& c);
    bool InsertProducts(TSqlConnection& c);
    void InsertFailed(const TSqlError& e, const char* rows);
    bool InsertContainersToLoad(TSqlConnection& c, TVolatileData& VolatileData);
    bool InsertProductsToLoad(TSqlConnection& c, TVolatileData& VolatileData);

    const TSQLServerOptions FOptions;
    TOpportunisticMutex Critical;  // the SQL mutex: the polling connection and its statements
    std::shared_ptr<IIO> io;
    std::shared_ptr<IBufferedLogger> logger;
    std::shared_ptr<IListHandler> ListHandler;
    std::shared_ptr<IStaticData> StaticData;
    std::unique_ptr<TQueryToInternal> QueryToInternal;
    TJobList& ASyncLoadList;     // not owned
    TJobList& IncomingLoadList;  // not owned
    TSqlLogin FLogin;

    // The polling thread's connection and the control statements; under Critical.
    std::unique_ptr<TSqlConnection> Connection;
    std::unique_ptr<TSqlQuery> ControlQuery, LockTestQuery, CompletionQuery;
    bool FPollingUp = false;  // polling thread only (and the constructor)
    std::chrono::milliseconds FRetry{0};
    std::chrono::steady_clock::time_point FNextTry{};
    std::deque<TEndedLoad> FEnded;  // ended loads whose row is still to be left so; polling thread only
    bool FTablesChecked = false;    // polling thread only (and the constructor)
    bool FTakeBackDue = true;       // the claims left by the last run are still to be given back; polling thread only
    TLegacyClaims FLegacyClaims;    // polling thread only (and the constructor)
    std::string FServerTag;         // set by the constructor
    std::chrono::seconds FClaimTimeout{60};  // SQLServer.ClaimTimeout
    std::chrono::steady_clock::time_point FNextClaimLook{};  // polling thread only
    bool FFirstClaimLook = true;                             // polling thread only
    // Claims found without a time stamp (an older form): load id -> the JobId seen and when it was
    // first seen so; polling thread only.
    std::map<std::string, std::pair<std::string, std::chrono::steady_clock::time_point>> FUnstamped;

    std::mutex FClaimsLock;
    std::map<std::string, std::string> FClaims;  // this server's claims: load id -> JobId pattern; guarded

    std::mutex FEndsLock;
    std::map<std::string, TEndedLoad> FEndNotes;  // by load id; guarded by FEndsLock

    int32_t JobCount = 0;  // under Critical
    // 0 none, 1 connecting, 2 connection set-up, 3 a table missing; set by the constructor, and by
    // the polling thread when the database was away at start (0 once connected, 3 for a missing table)
    std::atomic<int32_t> ErrorCondition{0};
    // True until master data was loaded whole from the database; the polling thread loads it
    // before it claims a load when the start could not.
    std::atomic<bool> FStaticPending{true};
    std::atomic<bool> FFirstLoadTried{false};  // the polling thread tried that load
    std::atomic<bool> FThreadRuns{false};      // the polling thread was started
    std::atomic<bool> Busy{true};
    std::atomic<int32_t> LocalJobCount{0};

    std::mutex FStampLock;
    TSqlTimestamp LastStaticDataChange;  // the database's time when the last master-data load began; guarded

    std::mutex FSessionsLock;
    std::map<std::thread::id, std::unique_ptr<TSqlConnection>> FSessions;  // guarded; each used by its thread
    std::mutex FStateLock;
    bool FDatabaseLost = false;  // guarded: the loss was logged and its return was not yet

    std::mutex FRunLock;
    std::condition_variable FRunWake;
    bool FStarted = false;  // guarded by FRunLock
    std::atomic<bool> FTerminated{false};
    std::thread FThread;
};

}  // namespace trv
