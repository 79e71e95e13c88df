#include "server/sql_server.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>

#include "foundation/date_time.hpp"
#include "foundation/helpers.hpp"
#include "foundation/numbers.hpp"
#include "model/job.hpp"

namespace trv {

namespace {

constexpr const char* kRequiredTables[] = {"Control",          "Loads",           "Containers",       "Products",
                                           "ContainersToLoad", "ProductsToLoad", "LoadedContainers", "Blocks"};

std::string LocalDateTimeText() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

std::string TodayCompact() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return buf;
}

int64_t CountColumn(const TSqlQuery& q) {
    const TSqlField* f = q.Field("cnt");
    if (f == nullptr || f->isNull) return 0;
    if (f->kind == TSqlKind::skInt32 || f->kind == TSqlKind::skInt64) return f->i;
    return static_cast<int64_t>(f->d);
}

// Copies into a table the master-data records it does not hold yet, row by row: a row that fails
// is reported and the others still go in; a lost connection ends the copy.
template <class List, class Key, class Bind, class OnError>
bool InsertMissing(TSqlConnection& c, TSqlStatement existsStatement, TSqlStatement insertStatement,
                   const List& list, Key key, Bind bind, OnError onError) {
    const TSqlDialect d = c.Dialect();
    TSqlQuery exists(c), insert(c);
    exists.Prepare(SqlText(d, existsStatement));
    insert.Prepare(SqlText(d, insertStatement));
    bool all = true;
    for (const auto& rec : list) {
        try {
            exists.ClearParams();
            exists.AddText(key(*rec));
            exists.Execute();
            const bool found = exists.Next();
            exists.Close();
            if (found) continue;
            insert.ClearParams();
            bind(insert, *rec);
            insert.Execute();
        } catch (const TSqlError& e) {
            onError(e);
            all = false;
            if (e.ConnectionLost()) break;
        }
    }
    return all;
}

}  // namespace

TSQLServer::TSQLServer(TJobList& AsyncList, TJobList& IncomingList, TSQLServerOptions options)
    : FOptions(options), ASyncLoadList(AsyncList), IncomingLoadList(IncomingList) {
    FRetry = FOptions.firstRetry;
    io = GetIO();
    logger = GetBufferedLogger();
    ListHandler = GetListHandler();
    StaticData = GetStaticData();
    QueryToInternal = std::make_unique<TQueryToInternal>(logger, ListHandler, StaticData);
    const TTrevaloIniProperties& p = io->GetProperties();
    FLogin.driver = p.MSSQLServerDriver();
    FLogin.server = p.MSSQLServerServer();
    FLogin.port = p.MSSQLServerPort();
    FLogin.database = p.MSSQLServerDatabase();
    FLogin.username = p.MSSQLServerUsername();
    FLogin.password = p.MSSQLServerPassword();

    logger->Log("Create SQLServer Connection, using:");
    logger->Log("Server=" + FLogin.server + ", Port=" + std::to_string(FLogin.port) + ", Database=" + FLogin.database +
                ", Username=" + FLogin.username + ", Password=********");
    try {
        Connection = std::make_unique<TSqlConnection>();
        logger->Log("Done");
    } catch (const std::exception& e) {
        logger->Log(std::string("Error creating connection for SQLServer: ") + e.what(), 0, LL_FATAL);
        ErrorCondition = 2;
        return;
    }
    try {
        logger->Log("Connect to SQLServer database...");
        Connection->Open(FLogin);
        ControlQuery = std::make_unique<TSqlQuery>(*Connection);
        logger->Log("Done");
        logger->Log("Check tables...");
        if (CheckTables())
            logger->Log("Done: all required tables found");
        else
            ErrorCondition = 3;
        OpenPollingConnection();
    } catch (const std::exception& e) {
        logger->Log(std::string("Error connecting to SQLServer: ") + Connection->Masked(e.what()), 0, LL_FATAL);
        ErrorCondition = 1;
    }
    FThread = std::thread([this] { Execute(); });
}

TSQLServer::~TSQLServer() {
    Terminate();
    {
        std::lock_guard lock(FRunLock);
        FStarted = true;  // a thread never started leaves at once
    }
    FRunWake.notify_all();
    WaitFor();
    logger->Log("Closing SQLServer connections...");
    try {
        std::lock_guard lock(Critical);
        ControlQuery.reset();
        LockQuery.reset();
        LockTestQuery.reset();
        CompletionQuery.reset();
        Connection.reset();
    } catch (...) {
    }
    {
        std::lock_guard lock(FSessionsLock);
        FSessions.clear();
    }
    QueryToInternal.reset();
    logger->Log("Done");
}

// (Re)opens the polling connection when needed and prepares the control statements on it.
void TSQLServer::OpenPollingConnection() {
    std::lock_guard lock(Critical);
    if (!Connection->Connected()) Connection->Open(FLogin);
    if (!ControlQuery) ControlQuery = std::make_unique<TSqlQuery>(*Connection);
    const TSqlDialect d = Connection->Dialect();
    ControlQuery->Prepare(SqlText(d, TSqlStatement::ssControlScan));
    LockQuery = std::make_unique<TSqlQuery>(*Connection);
    LockQuery->Prepare(SqlText(d, TSqlStatement::ssLockLoad));
    LockTestQuery = std::make_unique<TSqlQuery>(*Connection);
    LockTestQuery->Prepare(SqlText(d, TSqlStatement::ssClaimLoad));
    CompletionQuery = std::make_unique<TSqlQuery>(*Connection);
    CompletionQuery->Prepare(SqlText(d, TSqlStatement::ssCompleteLoad));
    FPollingUp = true;
}

bool TSQLServer::TableExists(const std::string& name) {
    TSqlQuery q(*Connection);
    q.Prepare(SqlText(Connection->Dialect(), TSqlStatement::ssTableExists));
    q.AddText(name);
    q.Execute();
    return q.Next();
}

bool TSQLServer::CheckTables() {
    bool all = true;
    for (const char* table : kRequiredTables) {
        if (!TableExists(table)) {
            logger->Log(std::string("Table [") + table + "] missing from database", 0, LL_ERROR);
            all = false;
        }
    }
    return all;
}

// ---- the thread ----

void TSQLServer::Start() {
    {
        std::lock_guard lock(FRunLock);
        FStarted = true;
    }
    FRunWake.notify_all();
}

void TSQLServer::Terminate() {
    {
        std::lock_guard lock(FRunLock);
        FTerminated = true;
    }
    FRunWake.notify_all();
}

void TSQLServer::WaitFor() {
    {
        std::unique_lock lock(FRunLock);
        if (!FStarted) return;  // the destructor lets a thread never started go
    }
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TSQLServer::Execute() {
    {
        std::unique_lock lock(FRunLock);
        FRunWake.wait(lock, [this] { return FStarted; });
    }
    if (FTerminated.load()) return;
    logger->Log("SQLServer thread started", 0, LL_INFO);
    while (!FTerminated.load()) {
        bool idle = true;
        try {
            Pass(idle);
        } catch (const std::exception& e) {
            logger->Log(std::string("SQLServer pass failed: ") + e.what(), 0, LL_ERROR);
        }
        if (idle) {
            Busy = false;
            std::unique_lock lock(FRunLock);
            FRunWake.wait_for(lock, FOptions.idlePause, [this] { return FTerminated.load(); });
        }
    }
    logger->Log("SQLServer thread terminated", 0, LL_INFO);
}

void TSQLServer::Pass(bool& idle) {
    ReconnectWhenDue();
    if (FPollingUp && ASyncLoadList.Count() < 32) {
        std::string loadId;
        if (NewLoadAvailable(loadId)) {
            Busy = true;
            LocalJobCount += 1;
            QueueJob(loadId);
            idle = false;
        }
    }
    if (CompleteOneJob()) idle = false;
    // Completions that failed while the database was away are made once it is back.
    if (FPollingUp && !FPendingCompletions.empty()) {
        if (CompleteLoad(FPendingCompletions.front())) FPendingCompletions.pop_front();
    }
}

void TSQLServer::ReconnectWhenDue() {
    if (FPollingUp || ErrorCondition > 0) return;
    const auto now = std::chrono::steady_clock::now();
    if (now < FNextTry) return;
    try {
        {
            // The statements go before their connection.
            std::lock_guard lock(Critical);
            ControlQuery.reset();
            LockQuery.reset();
            LockTestQuery.reset();
            CompletionQuery.reset();
            Connection->Close();
        }
        OpenPollingConnection();
        FRetry = FOptions.firstRetry;
        NoteBack();
    } catch (const std::exception&) {
        // Still away: the loss was logged once; the next try comes later.
        FPollingUp = false;
        FNextTry = now + FRetry;
        FRetry = std::min(FRetry * 2, FOptions.maxRetry);
    }
}

void TSQLServer::QueueJob(const std::string& loadId) {
    const TTrevaloIniProperties& p = io->GetProperties();
    auto job = std::make_shared<TJob>(CALLER_SQLSERVER, JIF_LONG);
    job->putId(NextJobId(), p.Address(), p.Port());
    job->putNumThreads(1, 1000);
    LockLoad(loadId, job->getIdStr(JIF_LONG));
    job->putStatus(jsQueued);
    job->putSolutionId(loadId);
    job->putSaveToFile(false, false);
    logger->Log("New SQLServer Job: " + job->getIdStr(JIF_LONG));
    ASyncLoadList.Add(job);
    logger->Log("SQLServer locking incomingLoadList...");
    IncomingLoadList.Add(job);
    logger->Log("Job " + job->getSolutionId() + " id'd as " + job->getIdStr(JIF_LONG));
    logger->Log("SQLServer unlocking incomingLoadList");
}

// The first completed job of this source leaves the list under its lock; its row is marked
// afterwards, so that a slow database holds no one else's list.
bool TSQLServer::CompleteOneJob() {
    std::shared_ptr<TJob> done;
    {
        auto list = ASyncLoadList.LockList();
        const auto it = std::find_if(list->begin(), list->end(), [](const std::shared_ptr<TJob>& j) {
            return j->getCaller() == CALLER_SQLSERVER && (j->Status.load() & jsCompleted) != 0;
        });
        if (it == list->end()) return false;
        done = std::move(*it);
        list->erase(it);
    }
    const std::string loadId = done->getSolutionId();
    if (done->hasError.load()) {
        logger->Log("Load " + loadId + " was not completed (its data could not be read or its results written): it stays queued",
                    0, LL_ERROR);
    } else if (!FPollingUp || !CompleteLoad(loadId)) {
        FPendingCompletions.push_back(loadId);
    }
    LocalJobCount -= 1;
    return true;
}

bool TSQLServer::NewLoadAvailable(std::string& LoadId) {
    std::lock_guard lock(Critical);
    if (!FPollingUp) return false;
    bool found = false;
    try {
        ControlQuery->ClearParams();
        ControlQuery->Execute();
        if (ControlQuery->Next()) {
            int32_t ignored = 0;
            LoadId = SqlReadText(*ControlQuery, "LoadId", "", ignored);
            ControlQuery->Close();
            found = ClaimLoad(LoadId);
        }
        ControlQuery->Close();
    } catch (const TSqlError& e) {
        ControlQuery->Close();
        if (!NoteError(e, true)) logger->Log(std::string("Error during table scan: ") + e.what(), 0, LL_ERROR);
        return false;
    }
    return found;
}

bool TSQLServer::ClaimLoad(const std::string& LoadId) {
    try {
        LockTestQuery->ClearParams();
        LockTestQuery->AddText("LOCK").AddText(LoadId);
        return LockTestQuery->Execute() > 0;
    } catch (const TSqlError& e) {
        if (!NoteError(e, true)) logger->Log("Error locking load " + LoadId + ": " + e.what());
        return false;
    }
}

void TSQLServer::LockLoad(const std::string& LoadId, const std::string& JobId) {
    std::lock_guard lock(Critical);
    if (!FPollingUp) return;
    try {
        LockQuery->ClearParams();
        LockQuery->AddText(JobId).AddText(LoadId);
        LockQuery->Execute();
    } catch (const TSqlError& e) {
        if (!NoteError(e, true)) logger->Log("Error locking load " + LoadId + ": " + e.what());
    }
}

bool TSQLServer::CompleteLoad(const std::string& LoadId) {
    std::lock_guard lock(Critical);
    if (!FPollingUp) return false;
    try {
        CompletionQuery->ClearParams();
        CompletionQuery->AddText(LoadId);
        CompletionQuery->Execute();
        return true;
    } catch (const TSqlError& e) {
        if (NoteError(e, true)) return false;
        logger->Log("Error unlocking load " + LoadId + ": " + e.what());
        return true;  // the row is left as it is, as before
    }
}

std::string TSQLServer::NextJobId() {
    std::lock_guard lock(Critical);
    JobCount = static_cast<int32_t>(static_cast<uint32_t>(JobCount) + 1u);
    return JobIdNow(JobCount);
}

// ---- connections ----

TSqlConnection& TSQLServer::ThreadConnection() {
    TSqlConnection* c = nullptr;
    {
        std::lock_guard lock(FSessionsLock);
        auto& slot = FSessions[std::this_thread::get_id()];
        if (!slot) slot = std::make_unique<TSqlConnection>();
        c = slot.get();
    }
    if (c->Lost()) c->Close();  // its statements are gone by now
    if (!c->Connected()) {
        try {
            c->Open(FLogin);
        } catch (const TSqlError& e) {
            NoteError(e, false);
            throw;
        }
    }
    return *c;
}

void TSQLServer::DropThreadConnection() {
    std::lock_guard lock(FSessionsLock);
    const auto it = FSessions.find(std::this_thread::get_id());
    // Closed at the next use: statements on it may still be alive here.
    if (it != FSessions.end() && it->second) it->second->MarkLost();
}

bool TSQLServer::NoteError(const TSqlError& e, bool polling) {
    if (!e.ConnectionLost()) return false;
    if (polling) {
        FPollingUp = false;
        FRetry = FOptions.firstRetry;
        FNextTry = std::chrono::steady_clock::now() + FRetry;
        FRetry = std::min(FRetry * 2, FOptions.maxRetry);
    } else
        DropThreadConnection();
    std::lock_guard lock(FStateLock);
    if (!FDatabaseLost) {
        FDatabaseLost = true;
        logger->Log(std::string("SQLServer connection lost (") + e.what() + "): reconnecting", 0, LL_ERROR);
    }
    return true;
}

void TSQLServer::NoteBack() {
    std::lock_guard lock(FStateLock);
    if (FDatabaseLost) {
        FDatabaseLost = false;
        logger->Log("SQLServer connection restored", 0, LL_WARNING);
    }
}

// ---- master data ----

bool TSQLServer::LoadStaticData(bool alldata) {
    TSqlConnection& c = ThreadConnection();
    const TSqlDialect d = c.Dialect();
    try {
        TSqlQuery q(c);
        const auto run = [&](TSqlStatement s) {
            q.Prepare(SqlText(d, s));
            q.Execute();
        };
        if (alldata) {
            run(TSqlStatement::ssSelectSettings);
            int32_t n = 0;
            while (q.Next()) {
                QueryToInternal->ToSettings(q);
                ++n;
            }
            logger->Log("Loaded " + std::to_string(n) + " Settings");
        }
        if (!StaticData->IsFeatureCode("ZOLTUP")) {
            run(TSqlStatement::ssSelectContainers);
            int32_t n = 0;
            while (q.Next()) {
                QueryToInternal->ToContainer(q);
                ++n;
            }
            logger->Log("Loaded " + std::to_string(n) + " Containers");
            run(TSqlStatement::ssSelectZones);
            n = 0;
            while (q.Next()) {
                QueryToInternal->ToZone(q);
                ++n;
            }
            logger->Log("Loaded " + std::to_string(n) + " Zones");
        }
        // The database's clock, read before the products: a row changed while they are read is
        // found by the next change test.
        run(TSqlStatement::ssDatabaseNow);
        TSqlTimestamp started;
        if (q.Next()) {
            if (const TSqlField* f = q.Field("dbnow"); f != nullptr && !f->isNull) started = f->ts;
        }
        TSqlTimestamp since;
        {
            std::lock_guard lock(FStampLock);
            since = LastStaticDataChange;
        }
        q.Prepare(SqlText(d, alldata ? TSqlStatement::ssCountProducts : TSqlStatement::ssCountProductsSince));
        if (!alldata) q.AddTimestamp(since);
        q.Execute();
        const int64_t count = q.Next() ? CountColumn(q) : 0;
        q.Close();
        if (count > 0) {
            try {
                q.Prepare(SqlText(d, alldata ? TSqlStatement::ssSelectProducts : TSqlStatement::ssSelectProductsSince));
                q.ClearParams();
                if (!alldata) q.AddTimestamp(since);
                q.Execute();
                int64_t done = 0;
                const auto line = [&] {
                    logger->Log(LocalDateTimeText() + " Loaded " + std::to_string(done) + " of " + std::to_string(count) +
                                " Products - " + std::to_string(RoundHalfEven(static_cast<double>(done) * 100.0 /
                                                                              static_cast<double>(count))) +
                                "% (cached " + std::to_string(q.RowsRead()) + ")");
                };
                std::time_t lastSecond = std::time(nullptr);
                while (q.Next()) {
                    QueryToInternal->ToProduct(q);
                    ++done;
                    const std::time_t now = std::time(nullptr);
                    if (now != lastSecond) {
                        lastSecond = now;
                        line();
                    }
                }
                line();
                logger->Log("Loaded " + std::to_string(done) + " Products");
            } catch (const TSqlError& e) {
                if (e.ConnectionLost()) throw;
                logger->Log(e.what());
            }
        }
        q.ClearParams();
        run(TSqlStatement::ssSelectOrientations);
        int32_t n = 0;
        while (q.Next()) {
            QueryToInternal->ToOrientation(q);
            if (++n % 1000 == 0) logger->Log("Loaded " + std::to_string(n) + " of " + std::to_string(n));
        }
        logger->Log("Loaded " + std::to_string(n) + " Orientations");
        run(TSqlStatement::ssSelectConfigs);
        n = 0;
        while (q.Next()) {
            QueryToInternal->ToConfig(q);
            if (++n % 1000 == 0) logger->Log("Loaded " + std::to_string(n) + " of " + std::to_string(n));
        }
        std::lock_guard lock(FStampLock);
        LastStaticDataChange = started;
    } catch (const TSqlError& e) {
        NoteError(e, false);
        throw;
    }
    NoteBack();
    return true;
}

bool TSQLServer::isStaticDataChanged() {
    try {
        TSqlConnection& c = ThreadConnection();
        TSqlQuery q(c);
        q.Prepare(SqlText(c.Dialect(), TSqlStatement::ssCountProductsSince));
        {
            std::lock_guard lock(FStampLock);
            q.AddTimestamp(LastStaticDataChange);
        }
        q.Execute();
        const bool changed = q.Next() && CountColumn(q) > 0;
        NoteBack();
        return changed;
    } catch (const TSqlError& e) {
        // The loss is logged once; the minute check asks again.
        if (NoteError(e, false)) return false;
        throw;
    }
}

// ---- a job's tables ----

bool TSQLServer::LoadVolatileData(const std::string& LoadId, const std::string& /*FeatureCode*/,
                                  TVolatileData& VolatileData) {
    VolatileData.GetGripperReady();
    VolatileData.GetCoreDataReady(0, true);
    if (!VolatileData.Solution) VolatileData.Solution = std::make_unique<TXMLLoad>();
    TSqlConnection& c = ThreadConnection();
    const TSqlDialect d = c.Dialect();
    TSqlQuery q(c);
    try {
        q.Prepare(SqlText(d, TSqlStatement::ssSelectLoad));
        q.AddText(LoadId);
        q.Execute();
        // A load without its row cannot run: it is not turned into an empty job.
        if (!q.Next() || !QueryToInternal->ToLoad(q, *VolatileData.Solution)) {
            logger->Log("Error when reading the Load table for: " + LoadId);
            return false;
        }
        auto stage = std::make_unique<TXMLStage>();
        stage->loadid = VolatileData.Solution->loadid;
        stage->stage = 1;
        VolatileData.StageList.push_back(std::move(stage));
        VolatileData.Solution->date = TodayCompact();
    } catch (const TSqlError& e) {
        NoteError(e, false);
        logger->Log("Error when reading the Load table for: " + LoadId);
        return false;
    }
    try {
        q.Prepare(SqlText(d, TSqlStatement::ssSelectContainersToLoad));
        q.ClearParams();
        q.AddText(LoadId);
        q.Execute();
        while (q.Next()) {
            auto ctl = std::make_unique<TXMLCtL>();
            if (QueryToInternal->ToContainerToLoad(q, *ctl)) VolatileData.containersToLoadList.push_back(std::move(ctl));
        }
    } catch (const TSqlError& e) {
        NoteError(e, false);
        const std::string line = std::string("Error during parse of volatile data (CtL): ") + e.what();
        logger->Log(line);
        logger->Log(line, 0, LL_ERROR);
        return false;
    }
    try {
        q.Prepare(SqlText(d, TSqlStatement::ssSelectProductsToLoad));
        q.ClearParams();
        q.AddText(LoadId);
        q.Execute();
        while (q.Next()) {
            auto ptl = std::make_unique<TXMLPtL>();
            if (!QueryToInternal->ToPackageToLoad(q, *ptl)) continue;
            std::unique_lock lock(VolatileData.PtLLock);
            VolatileData.productsToLoadList.push_back(std::move(ptl));
        }
        q.Prepare(SqlText(d, TSqlStatement::ssSelectFixedBoxes));
        q.ClearParams();
        q.AddText(LoadId);
        q.Execute();
        while (q.Next()) {
            auto box = std::make_unique<TXMLFixedBox>();
            if (!QueryToInternal->ToFixedBox(q, *box)) continue;
            if (ListHandler->PackageExists(box->productid)) {
                const std::string key =
                    FixedBoxKey(box->productid, box->containerseqno, box->depthcrd, box->widthcrd, box->heightcrd);
                VolatileData.fixedBoxList[key] = std::move(box);
            } else {
                logger->Log("WARNING: fixed box does not refer to an existing package: " + box->productid, 1,
                            LL_WARNING);
            }
        }
    } catch (const TSqlError& e) {
        NoteError(e, false);
        throw;
    }
    return true;
}

void TSQLServer::ClearResults(TSqlConnection& c, const std::string& LoadId) {
    for (TSqlStatement s : {TSqlStatement::ssDeleteLoadedContainers, TSqlStatement::ssDeleteBlocks,
                            TSqlStatement::ssDeleteUnloaded}) {
        TSqlQuery q(c);
        q.Prepare(SqlText(c.Dialect(), s));
        q.AddText(LoadId);
        q.Execute();
    }
}

bool TSQLServer::WriteResultsToTables(TVolatileData& VolatileData) {
    if (!VolatileData.Solution) return false;
    const std::string lid = VolatileData.Solution->loadid;
    const bool jzn = StaticData->IsFeatureCode("JZN");
    const auto real = [jzn](double v) { return jzn ? std::trunc(v) : v; };
    TSqlConnection* c = nullptr;
    try {
        c = &ThreadConnection();
    } catch (const TSqlError& e) {
        logger->Log("Results of load " + lid + " not written: " + e.what(), 0, LL_ERROR);
        return false;
    }
    const TSqlDialect d = c->Dialect();
    try {
        c->BeginTransaction();
        ClearResults(*c, lid);
        {
            TSqlQuery q(*c);
            q.Prepare(SqlText(d, TSqlStatement::ssUpdateLoadNotes));
            q.AddText("Optimized by Vex-Lo Trevalo: " + LocalDateTimeText()).AddText(lid);
            if (q.Execute() > 0)
                logger->Log("LoadId " + lid + " found in Load table");
            else
                logger->Log("Entry in Loads table not found for LoadId \"" + lid + "\" ", 0, LL_ERROR);
        }
        {
            TSqlQuery q(*c);
            q.Prepare(SqlText(d, TSqlStatement::ssInsertLoadedContainer));
            for (const auto& lcPtr : VolatileData.loadedContainersList) {
                const TXMLLoadedContainer& lc = *lcPtr;
                logger->Log("About to Insert container sequence " + std::to_string(lc.seqno), 9, LL_INFO);
                q.ClearParams();
                q.AddText(lc.loadid).AddInt(lc.seqno).AddText(lc.containerid);
                q.AddDouble(real(lc.volumeutilization)).AddDouble(real(lc.weightutilization));
                q.AddDouble(real(lc.loadedvolume)).AddDouble(real(lc.loadedweight)).AddDouble(real(lc.loadedvalue));
                q.AddInt(lc.numproducts).AddInt(lc.numblocks).AddInt(lc.numfixed);
                q.AddDouble(real(lc.lengthgravitycentreperc))
                    .AddDouble(real(lc.widthgravitycentreperc))
                    .AddDouble(real(lc.heightgravitycentreperc));
                q.AddDouble(real(lc.maxlength)).AddDouble(real(lc.maxwidth)).AddDouble(real(lc.maxheight));
                q.AddDouble(real(lc.axle1weightperc)).AddDouble(real(lc.axle2weightperc));
                q.AddInt(lc.frequency).AddDouble(real(lc.totalweight)).AddBool(lc.locked);
                logger->Log("Post...");
                try {
                    q.Execute();
                } catch (const TSqlError& e) {
                    logger->Log(std::string("Error during insert into LoadedContainers table: ") + e.what(), 0, LL_ERROR);
                    throw;
                }
                logger->Log("...done");
            }
        }
        {
            TSqlQuery q(*c);
            q.Prepare(SqlText(d, TSqlStatement::ssInsertBlock));
            for (const auto& bPtr : VolatileData.loadedPackagesList) {
                const TXMLBlock& b = *bPtr;
                q.ClearParams();
                q.AddInt(b.autoid).AddInt(b.block).AddText(b.productid).AddText(b.loadid);
                // The block model holds no approach position of its own.
                q.AddDouble(0).AddDouble(0).AddDouble(0);
                q.AddInt(b.configindex).AddInt(b.containerseqno).AddInt(b.orientationindex).AddInt(b.rotation);
                q.AddDouble(real(b.depthcoord)).AddDouble(real(b.widthcoord)).AddDouble(real(b.heightcoord));
                q.AddDouble(real(b.length)).AddDouble(real(b.width)).AddDouble(real(b.height)).AddDouble(real(b.weight));
                q.AddInt(b.numdeep).AddInt(b.numwide).AddInt(b.numhigh);
                q.AddInt(static_cast<int32_t>(static_cast<int64_t>(b.numdeep) * b.numwide * b.numhigh));
                q.AddInt(0).AddInt(0);
                try {
                    q.Execute();
                } catch (const TSqlError& e) {
                    logger->Log(std::string("Error during update of Blocks table: ") + e.what(), 0, LL_ERROR);
                    throw;
                }
            }
        }
        c->Commit();
        return true;
    } catch (const TSqlError& e) {
        c->Rollback();
        NoteError(e, false);
        logger->Log("Results of load " + lid + " not written (" + e.what() + "): rolled back", 0, LL_ERROR);
        return false;
    }
}

// ---- copies into the tables ----

bool TSQLServer::WriteStaticDataToTables() {
    TSqlConnection& c = ThreadConnection();
    const bool containers = InsertContainers(c);
    const bool products = InsertProducts(c);
    return containers && products;
}

bool TSQLServer::InsertContainers(TSqlConnection& c) {
    const auto key = [](const TXMLContainer& ct) -> const std::string& { return ct.containerid; };
    const auto bind = [](TSqlQuery& insert, const TXMLContainer& ct) {
        insert.AddText(ct.containerid).AddDouble(ct.depth).AddDouble(ct.width).AddDouble(ct.height);
        insert.AddDouble(ct.maxweight).AddText(ct.settingsid).AddText(ct.containertype).AddDouble(ct.tareweight);
        insert.AddBool(ct.pallet.loadinlayers).AddBool(ct.pallet.spreadblocks).AddBool(ct.pallet.mixedlayers);
        insert.AddInt(RoundHalfEven32(ct.pallet.minutilforlayers)).AddBool(ct.pallet.fliplayers);
        insert.AddBool(ct.bottomtotoploading);
    };
    return InsertMissing(c, TSqlStatement::ssContainerExists, TSqlStatement::ssInsertContainer,
                         StaticData->ContainerList().Values(), key, bind, [this](const TSqlError& e) {
                             NoteError(e, false);
                             logger->Log(e.what());
                             logger->Log(e.what(), 0, LL_ERROR);
                         });
}

bool TSQLServer::InsertProducts(TSqlConnection& c) {
    const auto key = [](const TXMLProduct& p) -> const std::string& { return p.productid; };
    const auto bind = [](TSqlQuery& insert, const TXMLProduct& p) {
        insert.AddText(p.productid).AddDouble(p.length).AddDouble(p.width).AddDouble(p.height).AddDouble(p.weight);
        insert.AddBool(p.turnable).AddBool(p.flatok).AddBool(p.sideupok).AddBool(p.endupok);
        insert.AddBool(p.bottomonly).AddBool(p.toponly).AddInt(p.maxstack);
        insert.AddInt(ColourFromName(p.productid, p.color)).AddInt(p.numitems);
        insert.AddText(p.attribute1).AddText(p.attribute2).AddText(p.attribute3).AddText(p.attribute4);
        insert.AddText(p.type).AddText(p.stackcode).AddDouble(p.cost).AddBool(p.loadableinownbox);
        insert.AddBool(p.passthroughonly).AddDouble(p.stackheight).AddText(p.description);
        insert.AddText(p.cntnrmatchingcode).AddInt(p.stackindex).AddText(p.combinecode).AddInt(p.numlayers);
    };
    return InsertMissing(c, TSqlStatement::ssProductExists, TSqlStatement::ssInsertProduct,
                         StaticData->ProductList().Values(), key, bind, [this](const TSqlError& e) {
                             NoteError(e, false);
                             const std::string line =
                                 std::string("Error during insert of Product static data: ") + e.what();
                             logger->Log(line);
                             logger->Log(line, 0, LL_ERROR);
                         });
}

bool TSQLServer::WriteVolatileDataToTables(TVolatileData& VolatileData) {
    TSqlConnection& c = ThreadConnection();
    const bool ctl = InsertContainersToLoad(c, VolatileData);
    const bool ptl = InsertProductsToLoad(c, VolatileData);
    return ctl && ptl;
}

// A row that could not be inserted is logged and the rest go on.
void TSQLServer::InsertFailed(const TSqlError& e, const char* rows) {
    NoteError(e, false);
    const std::string line = std::string("Error during insert of ") + rows + ": " + e.what();
    logger->Log(line);
    logger->Log(line, 0, LL_ERROR);
}

bool TSQLServer::InsertContainersToLoad(TSqlConnection& c, TVolatileData& VolatileData) {
    TSqlQuery q(c);
    q.Prepare(SqlText(c.Dialect(), TSqlStatement::ssInsertContainerToLoad));
    bool all = true;
    for (const auto& ctl : VolatileData.containersToLoadList) {
        try {
            q.ClearParams();
            q.AddText(ctl->loadid).AddText(ctl->containerid).AddInt(ctl->autoid).AddInt(ctl->containernum);
            q.AddInt(1).AddInt(ctl->sequence);
            q.Execute();
        } catch (const TSqlError& e) {
            InsertFailed(e, "CtL");
            all = false;
        }
    }
    return all;
}

bool TSQLServer::InsertProductsToLoad(TSqlConnection& c, TVolatileData& VolatileData) {
    TSqlQuery q(c);
    q.Prepare(SqlText(c.Dialect(), TSqlStatement::ssInsertProductToLoad));
    bool all = true;
    std::shared_lock lock(VolatileData.PtLLock);
    for (const auto& p : VolatileData.productsToLoadList) {
        try {
            q.ClearParams();
            q.AddText(p->loadid).AddText(p->productid).AddInt(1).AddInt(p->batch).AddInt(p->groupindex);
            q.AddInt(p->autoid).AddInt(p->quantity).AddInt(p->maxstack).AddDouble(p->overrideweight);
            q.AddDouble(p->overrideheight);
            q.Execute();
        } catch (const TSqlError& e) {
            InsertFailed(e, "PtL");
            all = false;
        }
    }
    return all;
}

}  // namespace trv
