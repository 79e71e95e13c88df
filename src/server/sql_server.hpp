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
// when it is back; the polling thread opens it again after 1 s, doubling up to 60 s; another
// thread's connection is opened again at its next use.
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
#include <thread>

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

class TSQLServer : public ISQLServer {
public:
    // Connects, checks the tables and prepares the control statements; never throws: a failure
    // sets the error condition. The thread waits for Start.
    TSQLServer(TJobList& AsyncLoadList, TJobList& IncomingLoadList, TSQLServerOptions options = {});
    ~TSQLServer() override;
    TSQLServer(const TSQLServer&) = delete;
    TSQLServer& operator=(const TSQLServer&) = delete;

    int32_t getErrorCondition() override { return ErrorCondition; }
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

    // Claims one submitted load; LoadId is its id. On the polling thread (or a test's).
    bool NewLoadAvailable(std::string& LoadId);
    void Lock() { Critical.Acquire(); }
    void Unlock() { Critical.Release(); }

private:
    void Execute();
    void Pass(bool& idle);
    void OpenPollingConnection();
    bool TableExists(const std::string& name);
    bool CheckTables();
    std::string NextJobId();
    bool ClaimLoad(const std::string& LoadId);
    void LockLoad(const std::string& LoadId, const std::string& JobId);
    bool CompleteLoad(const std::string& LoadId);
    void QueueJob(const std::string& LoadId);
    bool CompleteOneJob();
    void ReconnectWhenDue();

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
    std::unique_ptr<TSqlQuery> ControlQuery, LockQuery, LockTestQuery, CompletionQuery;
    bool FPollingUp = false;  // polling thread only (and the constructor)
    std::chrono::milliseconds FRetry{0};
    std::chrono::steady_clock::time_point FNextTry{};
    std::deque<std::string> FPendingCompletions;  // loads whose completion failed; polling thread only

    int32_t JobCount = 0;  // under Critical
    int32_t ErrorCondition = 0;  // 0 none, 1 connecting, 2 connection set-up, 3 a table missing; set by the constructor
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
