/*
 * Takes submitted loads from a SQL database, runs them as jobs of this server and writes the
 * outcome back into the same database. One polling thread loops through Pass: it reconnects when
 * due, claims a load by writing a job id into its row, puts the job on the two shared lists and
 * later ends the row the way the job ended. Threads that read loads and write results use
 * connections of their own and leave word in FEndNotes for the polling thread. A claim carries a
 * time stamp that is renewed while its server runs, so servers sharing the database can tell a
 * live claim from an abandoned one. The constructor connects and creates the thread, which does
 * nothing until Start.
 */
#include "server/sql_server.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>

#include <unistd.h>

#include "formats/job_caps.hpp"
#include "foundation/date_time.hpp"
#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "foundation/numbers.hpp"
#include "model/file_ops.hpp"
#include "model/job.hpp"

namespace trv {

namespace {

// CheckTables looks up these names one by one. A table added here becomes a condition for the
// source to run, so add only what no load can do without.
constexpr const char* kRequiredTables[] = {"Control",          "Loads",           "Containers",       "Products",
                                           "ContainersToLoad", "ProductsToLoad", "LoadedContainers", "Blocks"};

// Uses localtime_r with a local tm, because the polling thread and the threads writing results can
// both be in here at once and the plain localtime shares one static buffer.
std::string LocalDateTimeText() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    // The usual text takes 19 characters and the terminator. Six ints at their full width of 11
    // characters, five separators and the terminator would need 72, so the text is not cut.
    char buf[96];
    std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d", local.tm_year + 1900, local.tm_mon + 1,
                  local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buf;
}

// Gives the local date as yyyymmdd, for example 20240305 for 5 March 2024. ReadLoadRows stamps it
// on the solution, so a load read just after local midnight carries the new day.
std::string TodayCompact() {
    const std::time_t t = std::time(nullptr);
    std::tm local{};
    ::localtime_r(&t, &local);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%04d%02d%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
    return buf;
}

// A word of the claims file an earlier version wrote: "%XX" stands for one byte.
std::string FromClaimWord(std::string_view word) {
    // Returns -1 for a character that is no hex digit, so that the loop can tell a real escape
    // from a stray percent sign.
    const auto hex = [](char c) -> int {
        if (c >= '0' && c <= '9') return c - '0';
        if (c >= 'A' && c <= 'F') return c - 'A' + 10;
        if (c >= 'a' && c <= 'f') return c - 'a' + 10;
        return -1;
    };
    std::string out;
    for (std::size_t i = 0; i < word.size(); ++i) {
        // Needs two hex digits after the sign: "A%20B" gives 2 * 16 + 0 = 32, a space, and i skips
        // the two digits. A sign without them, as in "50%" or "%4" at the end, is copied as it
        // stands.
        if (word[i] == '%' && i + 2 < word.size() && hex(word[i + 1]) >= 0 && hex(word[i + 2]) >= 0) {
            out += static_cast<char>(hex(word[i + 1]) * 16 + hex(word[i + 2]));
            i += 2;
        } else {
            out += word[i];
        }
    }
    return out;
}

// A part of a file name: anything but letters, digits, "." and "-" becomes "_".
std::string FileNamePart(std::string_view text) {
    std::string out;
    for (const char ch : text) {
        // Tests plain ASCII ranges, so the result does not depend on the locale. It works byte by
        // byte: a letter of two UTF-8 bytes becomes two underscores, and "a:b" and "a b" both give
        // "a_b".
        const bool plain = (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') ||
                           ch == '.' || ch == '-';
        out += plain ? ch : '_';
    }
    return out;
}

std::string HostName() {
    // The buffer is zeroed and one byte shorter is offered, so the name stays terminated even when
    // the system cuts it. On failure the result is empty and the server tag rests on address and
    // port alone.
    char name[256] = {};
    if (::gethostname(name, sizeof name - 1) != 0) return {};
    return name;
}

// A claim's time stamp: the database's time in UTC as yyyymmddhhnnsszzz.
std::string ClaimStamp(const TSqlTimestamp& t) {
    char text[64];
    // The clamp and the remainders hold every field to its width, so the stamp has exactly 4 + 5 *
    // 2 + 3 = 17 characters whatever the database returned. RowJobId, ClaimStampSeconds and the
    // claim patterns all cut at that position. The fraction is in billionths of a second:
    // 123456789 gives "123".
    std::snprintf(text, sizeof text, "%04d%02u%02u%02u%02u%02u%03u", std::clamp(int(t.year), 0, 9999),
                  unsigned(t.month % 100u), unsigned(t.day % 100u), unsigned(t.hour % 100u), unsigned(t.minute % 100u),
                  unsigned(t.second % 100u), unsigned(t.fraction / 1000000u % 1000u));
    return text;
}

// Seconds since 1970 of a UTC time.
int64_t UtcSeconds(int year, int month, int day, int hour, int minute, int second) {
    // The calendar conversion needs a valid month, but a day past the end of the month runs on
    // into the next one. Dividing the days by one second gives a plain count: 2 January 1970,
    // 01:00:00 is 86400 + 3600 = 90000.
    const std::chrono::sys_days date{std::chrono::year(year) / std::chrono::month(unsigned(month)) /
                                     std::chrono::day(unsigned(day))};
    return date.time_since_epoch() / std::chrono::seconds(1) + (int64_t(hour) * 60 + minute) * 60 + second;
}

// The time of a claim's stamp (the first 17 characters of its JobId), in seconds since 1970;
// false when the JobId holds none (an older form of claim, or another program's).
bool ClaimStampSeconds(std::string_view jobId, int64_t& seconds) {
    // The result is written only on success; on false the caller's variable keeps its old value.
    if (jobId.size() < 17) return false;
    int v[6] = {};
    const int widths[6] = {4, 2, 2, 2, 2, 2};
    std::size_t at = 0;
    // The index "at" runs on across the six fields and stands at 14 after them.
    // "20240305140709123" gives 2024, 3, 5, 14, 7 and 9; the three digits left are milliseconds,
    // which must be digits but do not count towards the seconds.
    for (int i = 0; i < 6; ++i) {
        for (int k = 0; k < widths[i]; ++k, ++at) {
            if (jobId[at] < '0' || jobId[at] > '9') return false;
            v[i] = v[i] * 10 + (jobId[at] - '0');
        }
    }
    for (; at < 17; ++at)
        if (jobId[at] < '0' || jobId[at] > '9') return false;
    // Rejects digits that form no time, so that a foreign id made of 17 digits is not mistaken for
    // a stamp. Second 60 is let through for a leap second, and day 31 in a shorter month is left
    // to UtcSeconds, which carries it over.
    if (v[1] < 1 || v[1] > 12 || v[2] < 1 || v[2] > 31 || v[3] > 23 || v[4] > 59 || v[5] > 60) return false;
    seconds = UtcSeconds(v[0], v[1], v[2], v[3], v[4], v[5]);
    return true;
}

// Reads the "cnt" column of a count query that stands on a row. A missing or null column counts as
// 0, and a number that did not arrive as an integer is taken from the floating-point member.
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
            // Both statements are prepared once and run for each record, so the parameters of the
            // record before must go first; otherwise the new ones would be added behind them.
            exists.ClearParams();
            exists.AddText(key(*rec));
            exists.Execute();
            const bool found = exists.Next();
            // The lookup is closed before the insert runs on the same connection, since SQL Server
            // drivers by default allow one open result set per connection.
            exists.Close();
            // A record already in the table is left as it is there, even when the values in memory
            // differ.
            if (found) continue;
            insert.ClearParams();
            bind(insert, *rec);
            insert.Execute();
        } catch (const TSqlError& e) {
            // The callback comes before the test for a lost connection, so the row at which the
            // copy ended is reported too. One failed row is enough to make the result false.
            onError(e);
            all = false;
            if (e.ConnectionLost()) break;
        }
    }
    return all;
}

}  // namespace

// The tag depends on nothing but its three arguments, so a server keeps its tag over a restart as
// long as host name, address and port stay the same. ClaimSuffix ends each claim with it and
// counts on its seven characters.
std::string SqlServerTag(std::string_view host, std::string_view address, int32_t port) {
    // FNV-1a over the three, in base 36: 36^7 tags, so servers sharing a database do not meet.
    uint64_t h = 14695981039346656037ull;
    const auto mix = [&h](std::string_view text) {
        for (const char ch : text) {
            h ^= static_cast<unsigned char>(ch);
            h *= 1099511628211ull;
        }
    };
    mix(host);
    // The separators keep the pieces apart: without them host "ab" with address "c" would hash the
    // same as host "a" with address "bc".
    mix("|");
    mix(address);
    // Two pieces hash as their concatenation; joined, GCC 12 warns falsely (-Wrestrict).
    mix(":");
    mix(std::to_string(port));
    static constexpr char kDigits[] = "0123456789abcdefghijklmnopqrstuvwxyz";
    std::string tag(7, '0');
    // Takes the lowest base-36 digit first. The order does not matter, since the tag is compared
    // as text and not turned back into a number. Its characters are digits and small letters, so
    // it brings no wildcard into a claim pattern.
    for (char& ch : tag) {
        ch = kDigits[h % 36];
        h /= 36;
    }
    return tag;
}

// Everything the polling thread reads is set up here before the thread exists, so none of it needs
// a lock. ErrorCondition tells how far the start came: 0 is running, 1 is a failed connect that is
// tried again, 2 means the connection object could not be made and 3 that a required table is
// missing.
TSQLServer::TSQLServer(TJobList& AsyncList, TJobList& IncomingList, TSQLServerOptions options)
    : FOptions(options), ASyncLoadList(AsyncList), IncomingLoadList(IncomingList) {
    // Must be set before the connection attempt, since the handler of a failed attempt already
    // waits for this time and doubles it.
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
    FServerTag = SqlServerTag(HostName(), p.Address(), p.Port());
    FClaimTimeout = std::chrono::seconds(p.MSSQLServerClaimTimeout());
    // Address and port are part of the name, so that servers sharing one input folder each find
    // their own file.
    FLegacyClaims.path =
        p.InputFolder() + "TrevaloSQL_" + FileNamePart(p.Address()) + "_" + FormatZeroPad(p.Port(), 5) + ".claims";
    // Needs the path and the logger from above. The entries wait in memory until
    // TakeBackStaleClaims runs in the first pass that has a working connection.
    ReadLegacyClaims();

    logger->Log("Create SQLServer Connection, using:");
    // The password is shown as a fixed run of asterisks, so the log gives away neither its text
    // nor its length.
    logger->Log("Server=" + FLogin.server + ", Port=" + std::to_string(FLogin.port) + ", Database=" + FLogin.database +
                ", Username=" + FLogin.username + ", Password=********");
    try {
        Connection = std::make_unique<TSqlConnection>();
        logger->Log("Done");
    } catch (const std::exception& e) {
        logger->Log(std::string("Error creating connection for SQLServer: ") + e.what(), 0, LL_FATAL);
        // Leaves without creating the thread. WaitFor then finds nothing to join, so the
        // destructor works in this state as well.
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
        FTablesChecked = true;
        OpenPollingConnection();
    } catch (const std::exception& e) {
        logger->Log(std::string("Error connecting to SQLServer: ") + Connection->Masked(e.what()), 0, LL_FATAL);
        ErrorCondition = 1;
        // The polling thread tries again as after a later loss; the return is logged once.
        FPollingUp = false;
        // The wait doubles with each failed try up to the limit: with a first wait of 1 s and a
        // limit of 60 s the tries come after 1, 2, 4, 8, 16, 32, 60 and again 60 seconds.
        FNextTry = std::chrono::steady_clock::now() + FRetry;
        FRetry = std::min(FRetry * 2, FOptions.maxRetry);
        std::lock_guard lock(FStateLock);
        // Set so that NoteBack reports the return once the database answers; without it the first
        // success would pass unlogged.
        FDatabaseLost = true;
    }
    // Created last, when the members it uses are in place. Execute waits at its beginning until
    // FStarted is set.
    FThread = std::thread([this] { Execute(); });
}

TSQLServer::~TSQLServer() {
    // Ordered before FStarted is set, so that a thread that was never started wakes to find
    // FTerminated and leaves without a pass. FStarted must still be set, or WaitFor would return
    // without joining and destroying a joinable std::thread would end the program.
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
        // The statements are released before the connection they were prepared on. Exceptions are
        // swallowed below because none may leave a destructor.
        ControlQuery.reset();
        LockTestQuery.reset();
        CompletionQuery.reset();
        Connection.reset();
    } catch (...) {
    }
    {
        std::lock_guard lock(FSessionsLock);
        // Frees the connections that ThreadConnection handed out by reference, so no other thread
        // may still be working with one at this point.
        FSessions.clear();
    }
    QueryToInternal.reset();
    logger->Log("Done");
}

// (Re)opens the polling connection when needed and prepares the control statements on it.
void TSQLServer::OpenPollingConnection() {
    // Throws when opening or preparing fails. FPollingUp is set as the last step, so a connection
    // with only part of its statements ready is not used for polling. These three statements are
    // kept for the whole life of the connection, while the rarer ones are prepared where they are
    // needed.
    std::lock_guard lock(Critical);
    if (!Connection->Connected()) Connection->Open(FLogin);
    if (!ControlQuery) ControlQuery = std::make_unique<TSqlQuery>(*Connection);
    const TSqlDialect d = Connection->Dialect();
    ControlQuery->Prepare(SqlText(d, TSqlStatement::ssControlScan));
    LockTestQuery = std::make_unique<TSqlQuery>(*Connection);
    LockTestQuery->Prepare(SqlText(d, TSqlStatement::ssClaimLoad));
    CompletionQuery = std::make_unique<TSqlQuery>(*Connection);
    CompletionQuery->Prepare(SqlText(d, TSqlStatement::ssCompleteLoad));
    FPollingUp = true;
}

// Works on the polling connection without taking Critical itself: the constructor calls it before
// the thread exists, and ReconnectWhenDue holds the lock around the check.
bool TSQLServer::TableExists(const std::string& name) {
    TSqlQuery q(*Connection);
    q.Prepare(SqlText(Connection->Dialect(), TSqlStatement::ssTableExists));
    q.AddText(name);
    q.Execute();
    return q.Next();
}

// Goes on after a missing table, so that one check names all that are missing instead of one per
// attempt.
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
        // Set under the lock the thread waits with, so that the change cannot fall between its
        // test of the flag and its going to sleep.
        FStarted = true;
    }
    FRunWake.notify_all();
}

void TSQLServer::Terminate() {
    {
        std::lock_guard lock(FRunLock);
        // The flag is atomic, yet it is set under FRunLock: otherwise the thread could test it,
        // miss the change and then sleep through the notification for a whole idle pause.
        FTerminated = true;
    }
    FRunWake.notify_all();
}

void TSQLServer::WaitFor() {
    {
        std::unique_lock lock(FRunLock);
        // A thread still waiting for Start would never end, so joining it would block for good.
        // The lock is given up before the join, because the thread needs it for its idle wait.
        if (!FStarted) return;  // the destructor lets a thread never started go
    }
    // A thread cannot join itself, which std::thread would answer with an exception, so a call
    // from the polling thread returns at once.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TSQLServer::Execute() {
    {
        std::unique_lock lock(FRunLock);
        FRunWake.wait(lock, [this] { return FStarted; });
    }
    // Terminated before it began: nothing was claimed, so EndAtStop has nothing to give back.
    if (FTerminated.load()) return;
    // Tells isStaticDataChanged that this thread runs and will do the pending first load of the
    // master data itself.
    FThreadRuns = true;
    logger->Log("SQLServer thread started", 0, LL_INFO);
    while (!FTerminated.load()) {
        // Pass clears this when it got something done, and then the next pass follows without a
        // pause. Busy is taken back only in a pass that found nothing to do.
        bool idle = true;
        try {
            Pass(idle);
        } catch (const std::exception& e) {
            // An exception ends the pass but not the thread, since one that escaped a thread
            // function would end the whole program. The same holds for EndAtStop below.
            logger->Log(std::string("SQLServer pass failed: ") + e.what(), 0, LL_ERROR);
        }
        if (idle) {
            Busy = false;
            std::unique_lock lock(FRunLock);
            FRunWake.wait_for(lock, FOptions.idlePause, [this] { return FTerminated.load(); });
        }
    }
    try {
        EndAtStop();
    } catch (const std::exception& e) {
        logger->Log(std::string("SQLServer pass failed: ") + e.what(), 0, LL_ERROR);
    }
    logger->Log("SQLServer thread terminated", 0, LL_INFO);
}

// One round of the polling thread. It claims at most one new load, takes over at most one
// completed job and ends at most one row, so that none of the three can hold up the others. The
// last two do not depend on "ready", so completed jobs leave the list even while claims have to
// wait.
void TSQLServer::Pass(bool& idle) {
    ReconnectWhenDue();
    // Claims wait for the master data and for the claims the last run left behind.
    bool ready = FPollingUp && (FFirstLoadTried.load() || !FStaticPending.load() || FirstStaticDataLoad()) &&
                 (!FTakeBackDue || TakeBackStaleClaims());
    // Claims are renewed, and those no server renews given back, a sixth of the timeout apart:
    // the first look comes before the first claim.
    if (ready && std::chrono::steady_clock::now() >= FNextClaimLook) {
        // False means the connection was lost. FNextClaimLook then keeps its old value, so the
        // look is repeated at once after the reconnect and before any new claim.
        ready = LookAtClaims();
        if (ready)
            FNextClaimLook = std::chrono::steady_clock::now() +
                             std::max<std::chrono::steady_clock::duration>(std::chrono::seconds(1), FClaimTimeout / 6);
    }
    // Nothing is claimed while the list holds 32 jobs or more. The loads stay unclaimed in the
    // table, where another server can take them.
    if (ready && ASyncLoadList.Count() < 32) {
        std::string loadId, jobId;
        if (NewLoadAvailable(loadId, jobId)) {
            Busy = true;
            // Counts the jobs this source has under way. CompleteOneJob and EndAtStop take one off
            // for each job they remove, so every job queued here must leave by one of the two.
            LocalJobCount += 1;
            QueueJob(loadId, jobId);
            idle = false;
        }
    }
    if (CompleteOneJob()) idle = false;
    // Rows of ended loads that could not be left so while the database was away, in their order.
    if (FPollingUp && !FEnded.empty() && EndLoad(FEnded.front())) {
        // Removed only after EndLoad has settled it. A row that could not be ended because the
        // database went away stays at the front, and the ones behind it wait their turn.
        FEnded.pop_front();
        idle = false;
    }
}

void TSQLServer::ReconnectWhenDue() {
    // A connection that cannot be set up or a missing table ends the source; a database that is
    // away, also at start, is tried again.
    const int32_t condition = ErrorCondition.load();
    if (FPollingUp || (condition != 0 && condition != 1)) return;
    // Taken before the attempt, so the time a slow failing attempt needs already counts towards
    // the wait for the next one.
    const auto now = std::chrono::steady_clock::now();
    if (now < FNextTry) return;
    try {
        {
            // The statements go before their connection.
            std::lock_guard lock(Critical);
            ControlQuery.reset();
            LockTestQuery.reset();
            CompletionQuery.reset();
            Connection->Close();
        }
        OpenPollingConnection();
        // True only when the database was away in the constructor, which then never got to its own
        // check. A later reconnect does not look for the tables again.
        if (!FTablesChecked) {
            logger->Log("Check tables...");
            bool all = false;
            {
                std::lock_guard lock(Critical);
                all = CheckTables();
            }
            FTablesChecked = true;
            if (!all) {
                // With this value and FPollingUp off, the test at the top of this method returns
                // from now on, so no further attempt is made.
                ErrorCondition = 3;
                FPollingUp = false;
                logger->Log("SQLServer job source stopped: a required table is missing", 0, LL_ERROR);
                return;
            }
            logger->Log("Done: all required tables found");
        }
        ErrorCondition = 0;
        FRetry = FOptions.firstRetry;
        NoteBack();
    } catch (const std::exception&) {
        // Still away: the loss was logged once; the next try comes later.
        FPollingUp = false;
        FNextTry = now + FRetry;
        FRetry = std::min(FRetry * 2, FOptions.maxRetry);
    }
}

// Master data the start could not load whole (the database was away) is loaded before the first
// claim. True when the claims may begin.
bool TSQLServer::FirstStaticDataLoad() {
    logger->Log("Loading StaticData from SQLServer...");
    try {
        LoadStaticData(true);
    } catch (const TSqlError& e) {
        // LoadStaticData has already noted the loss for this thread's own connection; noting it
        // again as a polling error takes the polling connection down as well and sets the time of
        // the next try. FFirstLoadTried stays false, so the load is repeated after the reconnect.
        if (NoteError(e, true)) return false;  // tried again once the database is back
        logger->Log(std::string("Error loading StaticData from SQLServer: ") + e.what(), 0, LL_ERROR);
    } catch (const std::exception& e) {
        logger->Log(std::string("Error loading StaticData from SQLServer: ") + e.what(), 0, LL_ERROR);
    }
    // As at start, a load that failed otherwise leaves it to the change test and the reloads.
    FFirstLoadTried = true;
    return true;
}

// The claims an earlier version noted in its file are given back (submitted again) while the row
// still holds the noted id; claims in the rows themselves are left to LookAtClaims, which gives
// back only those no server renews. True when done.
bool TSQLServer::TakeBackStaleClaims() {
    // A copy, because the loop erases from the map it was made from. Each claim is erased once it
    // is dealt with, so after a lost connection the next call carries on with those that are left.
    std::vector<std::pair<std::string, std::string>> stale(FLegacyClaims.claims.begin(), FLegacyClaims.claims.end());
    for (const auto& [loadId, rowId] : stale) {
        bool given = false;
        if (!GiveBack(loadId, rowId, given)) return false;
        if (given)
            logger->Log("Load " + loadId + " was claimed by job " + rowId +
                            " of this server before it stopped: submitted again",
                        0, LL_WARNING);
        FLegacyClaims.claims.erase(loadId);
    }
    // The file goes only when every claim in it was dealt with. Should the server stop earlier,
    // they are read again at the next start, which does no harm because a row is given back only
    // while it still holds the noted id. A file that cannot be deleted is no error.
    if (!FLegacyClaims.path.empty() && std::filesystem::exists(FLegacyClaims.path)) {
        std::error_code ec;
        std::filesystem::remove(FLegacyClaims.path, ec);
    }
    FTakeBackDue = false;
    return true;
}

// Uses the database's clock and not this machine's, so that stamps from servers whose clocks
// differ can be compared. The caller must hold Critical, and a failing query throws. The time
// point handed out is in whole seconds, while the text keeps the milliseconds.
std::string TSQLServer::DatabaseStamp(std::chrono::system_clock::time_point* now) {
    TSqlQuery q(*Connection);
    q.Prepare(SqlText(Connection->Dialect(), TSqlStatement::ssDatabaseUtcNow));
    q.Execute();
    TSqlTimestamp t;
    if (q.Next()) {
        if (const TSqlField* f = q.Field("dbnow"); f != nullptr && !f->isNull) t = f->ts;
    }
    q.Close();
    if (now != nullptr)
        *now = std::chrono::system_clock::time_point(std::chrono::seconds(
            UtcSeconds(t.year, t.month, t.day, t.hour, t.minute, t.second)));
    return ClaimStamp(t);
}

bool TSQLServer::LookAtClaims() {
    std::lock_guard lock(Critical);
    // Claims left to other servers are logged in the first look only; otherwise every look would
    // repeat the same lines.
    const bool first = FFirstClaimLook;
    try {
        std::chrono::system_clock::time_point dbNow;
        const std::string stamp = DatabaseStamp(&dbNow);
        const int64_t nowSeconds = std::chrono::duration_cast<std::chrono::seconds>(dbNow.time_since_epoch()).count();
        std::map<std::string, std::string> own;
        {
            std::lock_guard claims(FClaimsLock);
            // Copied so that FClaimsLock is not held while the database works, as threads writing
            // results need that lock for their own claim.
            own = FClaims;
        }
        // This server's claims: renewed, so that no other server takes them back while it runs.
        const TSqlDialect d = Connection->Dialect();
        TSqlQuery renew(*Connection);
        renew.Prepare(SqlText(d, TSqlStatement::ssRefreshClaim));
        for (const auto& [loadId, pattern] : own) {
            renew.ClearParams();
            // The stored pattern starts with 17 placeholders, so cutting them off leaves the
            // suffix that names job and server. The row gets the new stamp before the same suffix,
            // and the pattern matches the old and the new value alike.
            renew.AddText(stamp + pattern.substr(17)).AddText(loadId).AddText(pattern);
            if (renew.Execute() > 0) continue;
            // Taken back by another server (it was not renewed in time) or changed by the client.
            logger->Log("Load " + loadId + " is no longer claimed by this server: its claim was taken back or its "
                            "row changed; its result is not written there",
                        0, LL_WARNING);
            std::lock_guard claims(FClaimsLock);
            FClaims.erase(loadId);
        }
        // Every other claim: left while its server renews it, given back once it has not for the
        // timeout (its server has ended, whichever server it was).
        std::vector<std::pair<std::string, std::string>> claimed;
        {
            TSqlQuery q(*Connection);
            q.Prepare(SqlText(d, TSqlStatement::ssSelectClaims));
            q.Execute();
            int32_t ignored = 0;
            while (q.Next())
                claimed.emplace_back(SqlReadText(q, "LoadId", "", ignored), SqlReadText(q, "JobId", "", ignored));
            q.Close();
        }
        const auto steadyNow = std::chrono::steady_clock::now();
        const int64_t timeout = FClaimTimeout.count();
        std::set<std::string> seen;
        for (const auto& [loadId, jobId] : claimed) {
            // Compares with the copy made above. A claim that was just found to be lost is
            // therefore passed over in this look and judged like any other in the next one.
            if (own.count(loadId) != 0) continue;
            seen.insert(loadId);
            int64_t stampSeconds = 0;
            int64_t age = -1;  // seconds; -1: not known
            bool dead = false;
            if (ClaimStampSeconds(jobId, stampSeconds)) {
                // Another server may renew its claim between the reading of the clock and the
                // reading of the rows, which would make the age negative; it counts as 0, and -1
                // keeps its meaning of unknown. With a timeout of 120 s, a stamp of 14:00:00 is
                // dead from 14:02:00 on.
                age = std::max<int64_t>(0, nowSeconds - stampSeconds);
                dead = age >= timeout;
            } else {
                // No time stamp: dead once this server has seen it unchanged for the timeout.
                auto& watched = FUnstamped[loadId];
                // An entry just created by the lookup has the zero time point, and a changed id
                // shows that somebody is still at work on the row. In both cases the wait starts
                // anew. It is measured with the steady clock, which a change of the system time
                // does not move.
                if (watched.first != jobId || watched.second == std::chrono::steady_clock::time_point{})
                    watched = {jobId, steadyNow};
                dead = steadyNow - watched.second >= FClaimTimeout;
            }
            const std::string ageText = age >= 0 ? "refreshed " + std::to_string(age) + " s ago" : "of unknown age";
            if (!dead) {
                if (first)
                    logger->Log("Load " + loadId + " is claimed by " + jobId + " (" + ageText +
                                    "): left to its server while it renews the claim; taken back once it has not for " +
                                    std::to_string(timeout) + " s (SQLServer.ClaimTimeout)",
                                0, LL_WARNING);
                continue;
            }
            bool given = false;
            TSqlQuery q(*Connection);
            q.Prepare(SqlText(d, TSqlStatement::ssReleaseLoad));
            // The id is passed exactly as it was read. If its server has renewed the claim since
            // then, the row holds another stamp, no row is changed and the claim stays where it
            // is.
            q.AddText(loadId).AddText(jobId);
            given = q.Execute() > 0;
            FUnstamped.erase(loadId);
            if (given)
                logger->Log("Load " + loadId + " was claimed by " + jobId + " (" + ageText +
                                "), not renewed for " + std::to_string(timeout) +
                                " s (SQLServer.ClaimTimeout): its server has ended; submitted again",
                            0, LL_WARNING);
        }
        // Drops the watch on loads that are no longer claimed, so the map does not grow, and a
        // later claim of the same load starts with a fresh wait.
        std::erase_if(FUnstamped, [&](const auto& w) { return seen.count(w.first) == 0; });
    } catch (const TSqlError& e) {
        // Only a lost connection makes the look fail. Any other error is logged and the look
        // counts as done, so new claims go on and the next look comes at its usual time.
        if (NoteError(e, true)) return false;
        logger->Log(std::string("Error looking at the claims of the loads: ") + e.what(), 0, LL_ERROR);
    }
    FFirstClaimLook = false;
    return true;
}

std::string TSQLServer::OwnClaimPattern(const std::string& LoadId) {
    std::lock_guard claims(FClaimsLock);
    const auto it = FClaims.find(LoadId);
    return it == FClaims.end() ? std::string() : it->second;
}

// False means only that the connection was lost and the call should be repeated. After any other
// error it returns true with "given" unchanged, so one row that cannot be released does not hold
// up the claims for good.
bool TSQLServer::GiveBack(const std::string& LoadId, const std::string& rowId, bool& given) {
    std::lock_guard lock(Critical);
    try {
        TSqlQuery q(*Connection);
        q.Prepare(SqlText(Connection->Dialect(), TSqlStatement::ssReleaseLoad));
        q.AddText(LoadId).AddText(rowId);
        given = q.Execute() > 0;
    } catch (const TSqlError& e) {
        if (NoteError(e, true)) return false;
        logger->Log("Error giving back load " + LoadId + ": " + e.what(), 0, LL_ERROR);
    }
    return true;
}

std::string TSQLServer::ClaimSuffix(const std::string& bareJobId) const {
    // The counter's last seven digits: 17 + 7 + 1 + 7, the 32 characters of the column.
    const std::size_t n = bareJobId.size();
    // Always 15 characters: "42" becomes "0000042", "1234567890" is cut to "4567890", then follow
    // "|" and the tag. The fixed length keeps the pattern aligned with the row.
    return (n >= 7 ? bareJobId.substr(n - 7) : std::string(7 - n, '0') + bareJobId) + "|" + FServerTag;
}

std::string TSQLServer::RowJobId(const std::string& stamp, const std::string& bareJobId) const {
    // Gives, for example, "20240305140709123" + "0000042" + "|" + the tag. The stamp in front lets
    // any server judge the age, and the part behind it tells whose claim it is.
    return stamp.substr(0, 17) + ClaimSuffix(bareJobId);
}

// Must run only after the row was claimed. The same job object goes on both lists:
// IncomingLoadList holds it until a worker takes it, and ASyncLoadList until CompleteOneJob finds
// it completed.
void TSQLServer::QueueJob(const std::string& loadId, const std::string& jobId) {
    const TTrevaloIniProperties& p = io->GetProperties();
    auto job = std::make_shared<TJob>(CALLER_SQLSERVER, JIF_LONG);
    job->putId(jobId, p.Address(), p.Port());
    job->putNumThreads(1, 1000);
    job->putStatus(jsQueued);
    job->putSolutionId(loadId);
    job->putSaveToFile(false, false);
    {
        // Any time stamp: the pattern matches the claim however often it is renewed.
        std::lock_guard claims(FClaimsLock);
        // Stored before the job reaches the lists, because from then on another thread may finish
        // it and ask for its pattern.
        FClaims[loadId] = std::string(17, '_') + ClaimSuffix(jobId);
    }
    logger->Log("New SQLServer Job: " + job->getIdStr(JIF_LONG));
    ASyncLoadList.Add(job);
    logger->Log("SQLServer locking incomingLoadList...");
    IncomingLoadList.Add(job);
    logger->Log("Job " + job->getSolutionId() + " id'd as " + job->getIdStr(JIF_LONG));
    logger->Log("SQLServer unlocking incomingLoadList");
}

// Called by the thread that runs the job, for the polling thread to act on. There is one note per
// load and a later one replaces it. It has to be left before the job is marked completed, since
// CompleteOneJob looks for it just once. The job id and the pattern are filled in there.
void TSQLServer::NoteEnd(const std::string& LoadId, TLoadEnd how, std::string reason,
                         std::shared_ptr<const TResultRows> rows) {
    TEndedLoad e;
    e.loadId = LoadId;
    e.how = how;
    e.reason = std::move(reason);
    e.rows = std::move(rows);
    std::lock_guard lock(FEndsLock);
    FEndNotes[LoadId] = std::move(e);
}

// The first completed job of this source leaves the list under its lock; its row is left as the
// job ended afterwards, so that a slow database holds no one else's list.
bool TSQLServer::CompleteOneJob() {
    std::shared_ptr<TJob> done;
    {
        auto list = ASyncLoadList.LockList();
        const auto it = std::find_if(list->begin(), list->end(), [](const std::shared_ptr<TJob>& j) {
            // Completed is one bit among the status flags, so it is masked out rather than
            // compared. Jobs from other callers may stand on the same list and are left alone.
            return j->getCaller() == CALLER_SQLSERVER && (j->Status.load() & jsCompleted) != 0;
        });
        if (it == list->end()) return false;
        done = std::move(*it);
        list->erase(it);
    }
    TEndedLoad e;
    e.loadId = done->getSolutionId();
    {
        std::lock_guard lock(FEndsLock);
        if (const auto it = FEndNotes.find(e.loadId); it != FEndNotes.end()) {
            // The note replaces the whole entry, which is why the job id and the pattern are set
            // only after this.
            e = std::move(it->second);
            FEndNotes.erase(it);
        }
    }
    e.jobId = done->getIdStr(JIF_LONG);
    e.pattern = std::string(17, '_') + ClaimSuffix(done->getIdStr(JIF_SHORT));
    // The job's error flag decides only where no note says otherwise. Kept rows mean that the job
    // did produce a result, which still has to be written.
    if (e.how == TLoadEnd::leComplete && !e.rows && done->hasError.load()) {
        e.how = TLoadEnd::leFail;
        e.reason = "its job " + e.jobId + " failed";
    }
    // Only queued here; EndLoad does the database work. That way a job leaves the list at once
    // even when the database is away, and the rows are ended in the order in which the jobs were
    // found.
    FEnded.push_back(std::move(e));
    LocalJobCount -= 1;
    return true;
}

// False means that the database is away and the entry must be kept for another try; true means it
// is settled, even if that took no more than a log line. The entry is changed along the way, so a
// second try goes on from where the first one stopped.
bool TSQLServer::EndLoad(TEndedLoad& e) {
    std::lock_guard lock(Critical);
    if (!FPollingUp) return false;
    try {
        if (e.rows) {
            try {
                if (WriteResultRows(*Connection, *e.rows, e.pattern)) {
                    logger->Log("Results of load " + e.loadId + " written now that the database is back", 0,
                                LL_WARNING);
                } else {
                    e.how = TLoadEnd::leLost;
                }
            } catch (const TSqlError& err) {
                // Passed to the outer handler, which returns false with the rows still in the
                // entry, so they are written at the next try. Any other error would only repeat
                // itself, so the load is turned into a failed one instead.
                if (err.ConnectionLost()) throw;
                e.how = TLoadEnd::leFail;
                e.reason = std::string("its result could not be written: ") + err.what();
                logger->Log("Results of load " + e.loadId + " not written (" + err.what() + "): rolled back", 0, LL_ERROR);
            }
            // Dropped as soon as they are dealt with: if the connection breaks in the step below,
            // the next try does only that step and does not write the results twice.
            e.rows.reset();
        }
        const TSqlDialect d = Connection->Dialect();
        switch (e.how) {
            case TLoadEnd::leComplete:
                try {
                    CompletionQuery->ClearParams();
                    CompletionQuery->AddText(e.loadId).AddText(e.pattern);
                    CompletionQuery->Execute();
                } catch (const TSqlError& err) {
                    if (err.ConnectionLost()) throw;
                    logger->Log("Error unlocking load " + e.loadId + ": " + err.what());
                }
                break;
            case TLoadEnd::leFail: {
                TSqlQuery q(*Connection);
                q.Prepare(SqlText(d, TSqlStatement::ssFailLoad));
                q.AddText(e.loadId).AddText(e.pattern);
                // The reason goes where the client reads the server's note of a load, unless the
                // row no longer holds this job.
                if (q.Execute() > 0) {
                    // The query object is used again for another statement, so the two parameters
                    // of the first one have to be cleared before new ones are added.
                    q.Prepare(SqlText(d, TSqlStatement::ssUpdateLoadNotes));
                    q.ClearParams();
                    // The limit of 255 covers the whole text, prefix and time included, so a long
                    // reason loses its end.
                    q.AddText(std::string(Utf8LeftBytes("Not optimized by Vex-Lo Trevalo: " + LocalDateTimeText() + ": " + e.reason, 255)))
                        .AddText(e.loadId);
                    q.Execute();
                }
                logger->Log("Load " + e.loadId + " not optimized (" + e.reason +
                                "): not marked complete, taken off the submitted loads",
                            0, LL_ERROR);
                break;
            }
            case TLoadEnd::leRelease: {
                TSqlQuery q(*Connection);
                q.Prepare(SqlText(d, TSqlStatement::ssReleaseOwnLoad));
                q.AddText(e.loadId).AddText(e.pattern);
                q.Execute();
                logger->Log("Load " + e.loadId + " could not be read while the database was away: submitted again", 0,
                            LL_WARNING);
                break;
            }
            case TLoadEnd::leLost:
                logger->Log("Load " + e.loadId + ": the result of job " + e.jobId +
                                " is not written: the load is no longer claimed by this server",
                            0, LL_WARNING);
                break;
        }
    } catch (const TSqlError& err) {
        if (NoteError(err, true)) return false;
        logger->Log("Error unlocking load " + e.loadId + ": " + err.what());
    }
    // The row is left as the job ended (or is another's): the claim is no longer renewed.
    std::lock_guard claims(FClaimsLock);
    // The pattern is compared because the load may have been submitted and claimed again in the
    // meantime. The map then holds the newer job's pattern, which has another counter in it and
    // must go on being renewed.
    if (const auto it = FClaims.find(e.loadId); it != FClaims.end() && it->second == e.pattern) FClaims.erase(it);
    return true;
}

// At the stop: jobs completed meanwhile are ended, jobs no worker took give their claim back. What
// the database does not take now (it is away) the next start gives back.
void TSQLServer::EndAtStop() {
    while (CompleteOneJob()) {
    }
    // Jobs still in the incoming list were not begun, so their loads can be released. A job that a
    // worker has already taken and not finished is not touched: its claim is simply no longer
    // renewed, and a look at the claims gives it back after the timeout.
    std::vector<std::shared_ptr<TJob>> untaken;
    {
        auto queue = IncomingLoadList.LockList();
        for (auto it = queue->begin(); it != queue->end();) {
            if ((*it)->getCaller() == CALLER_SQLSERVER) {
                untaken.push_back(std::move(*it));
                it = queue->erase(it);
            } else {
                ++it;
            }
        }
    }
    // Done after the incoming list is unlocked, so that this thread does not hold one list while
    // it waits for the other, and no list waits for the database.
    for (const auto& job : untaken) {
        ASyncLoadList.Remove(job.get());
        LocalJobCount -= 1;
        TEndedLoad e;
        e.loadId = job->getSolutionId();
        e.jobId = job->getIdStr(JIF_LONG);
        e.pattern = std::string(17, '_') + ClaimSuffix(job->getIdStr(JIF_SHORT));
        e.how = TLoadEnd::leRelease;
        FEnded.push_back(std::move(e));
    }
    while (FPollingUp && !FEnded.empty() && EndLoad(FEnded.front())) FEnded.pop_front();
    if (!FEnded.empty())
        logger->Log(std::to_string(FEnded.size()) +
                        " load(s) of this server stay claimed until it starts again: the database is away",
                    0, LL_WARNING);
}

// True only when a row was both found and claimed. The two output texts may be filled on false as
// well, so the caller has to go by the result. The job counter is raised through unsigned
// arithmetic, where passing the largest value wraps around instead of being undefined, and a
// number spent on a failed claim is not used again.
bool TSQLServer::NewLoadAvailable(std::string& LoadId, std::string& JobId) {
    std::lock_guard lock(Critical);
    if (!FPollingUp) return false;
    bool found = false;
    try {
        ControlQuery->ClearParams();
        ControlQuery->Execute();
        if (ControlQuery->Next()) {
            int32_t ignored = 0;
            LoadId = SqlReadText(*ControlQuery, "LoadId", "", ignored);
            // The scan is closed before the clock query and the claim run on the same connection.
            // Only its first row is used; the other loads wait for later passes.
            ControlQuery->Close();
            // The job's id is made first: the claim names it, so no moment passes in which the
            // row is locked without showing whose claim it is and how fresh it is.
            JobCount = static_cast<int32_t>(static_cast<uint32_t>(JobCount) + 1u);
            JobId = JobIdNow(JobCount);
            // False when another server took the row between the scan and the claim. That is no
            // error: the next pass scans again.
            found = ClaimLoad(LoadId, RowJobId(DatabaseStamp(), JobId));
        }
        ControlQuery->Close();
    } catch (const TSqlError& e) {
        ControlQuery->Close();
        if (!NoteError(e, true)) logger->Log(std::string("Error during table scan: ") + e.what(), 0, LL_ERROR);
        return false;
    }
    return found;
}

bool TSQLServer::ClaimLoad(const std::string& LoadId, const std::string& RowId) {
    try {
        LockTestQuery->ClearParams();
        // The new id comes first and the load second, the other way round from the statements that
        // end or release a load.
        LockTestQuery->AddText(RowId).AddText(LoadId);
        return LockTestQuery->Execute() > 0;
    } catch (const TSqlError& e) {
        if (!NoteError(e, true)) logger->Log("Error locking load " + LoadId + ": " + e.what());
        return false;
    }
}

// ---- the claims file of an earlier version ----

// One line a claim: the load id and the job's long id, each as one word; the row holds the first
// 32 characters of the id.
void TSQLServer::ReadLegacyClaims() {
    // A missing file makes the stream fail, so the loop does not run and there are no claims to
    // give back.
    std::ifstream in(FLegacyClaims.path, std::ios::binary);
    for (std::string line; std::getline(in, line);) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        std::string load, job;
        // Lines with fewer than two words are passed over, and when a load appears twice the later
        // line counts. The id is cut to what the row can hold, because GiveBack compares it with
        // the row.
        if (words >> load >> job) FLegacyClaims.claims[FromClaimWord(load)] = FromClaimWord(job).substr(0, 32);
    }
    if (!FLegacyClaims.claims.empty())
        logger->Log(std::to_string(FLegacyClaims.claims.size()) + " claim(s) of the last run found in " +
                        FLegacyClaims.path,
                    0, LL_WARNING);
}

// ---- connections ----

TSqlConnection& TSQLServer::ThreadConnection() {
    // Each thread gets a connection of its own, created at first use. The lock protects only the
    // map: the object is held by pointer, so its address stays valid when other threads add
    // theirs, and no other thread uses it.
    TSqlConnection* c = nullptr;
    {
        std::lock_guard lock(FSessionsLock);
        auto& slot = FSessions[std::this_thread::get_id()];
        if (!slot) slot = std::make_unique<TSqlConnection>();
        c = slot.get();
    }
    // A lost connection is closed here and not where the loss was noticed, so a caller must have
    // let go of its statements before it asks for the connection again.
    if (c->Lost()) c->Close();  // its statements are gone by now
    if (!c->Connected()) {
        try {
            c->Open(FLogin);
        } catch (const TSqlError& e) {
            // Noted here so that the loss is logged even if the caller only passes the exception
            // on. A second NoteError for the same loss adds no log line.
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

// Tells a lost connection (true) from a statement that failed for another reason (false), which
// the caller has to log itself. "polling" says which connection it was: the shared polling one,
// which then waits for ReconnectWhenDue, or the one of the calling thread, which is reopened at
// its next use.
bool TSQLServer::NoteError(const TSqlError& e, bool polling) {
    if (!e.ConnectionLost()) return false;
    if (polling) {
        FPollingUp = false;
        // A new loss starts again with the short wait. FNextTry uses it, and FRetry then already
        // holds the doubled wait for the try after that.
        FRetry = FOptions.firstRetry;
        FNextTry = std::chrono::steady_clock::now() + FRetry;
        FRetry = std::min(FRetry * 2, FOptions.maxRetry);
    } else
        DropThreadConnection();
    std::lock_guard lock(FStateLock);
    // The flag is shared by all connections, so the first thread to notice reports the loss and
    // the others stay silent until NoteBack clears it.
    if (!FDatabaseLost) {
        FDatabaseLost = true;
        logger->Log(std::string("SQLServer connection lost (") + e.what() + "): reconnecting", 0, LL_ERROR);
    }
    return true;
}

void TSQLServer::NoteBack() {
    // May be called after any success, from any thread; it logs only when a loss was reported
    // before.
    std::lock_guard lock(FStateLock);
    if (FDatabaseLost) {
        FDatabaseLost = false;
        logger->Log("SQLServer connection restored", 0, LL_WARNING);
    }
}

// ---- master data ----

bool TSQLServer::LoadStaticData(bool alldata) {
    // Until master data was loaded whole once, every load is whole.
    alldata = alldata || FStaticPending.load();
    // Runs on the connection of the calling thread, so a long load does not hold Critical and the
    // polling goes on meanwhile, unless the polling thread is itself the caller. Errors other than
    // those in the products part are thrown on, after a loss was noted.
    TSqlConnection& c = ThreadConnection();
    const TSqlDialect d = c.Dialect();
    try {
        TSqlQuery q(c);
        // Reuses the one query for statements without parameters. Whoever adds parameters to it
        // has to clear them before the next call.
        const auto run = [&](TSqlStatement s) {
            q.Prepare(SqlText(d, s));
            q.Execute();
        };
        // Settings are read only by a whole load; a reload after a change leaves them as they are
        // in memory.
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
            // Copied under its lock and used for both the count and the select, so both ask about
            // the same span of time.
            since = LastStaticDataChange;
        }
        q.Prepare(SqlText(d, alldata ? TSqlStatement::ssCountProducts : TSqlStatement::ssCountProductsSince));
        if (!alldata) q.AddTimestamp(since);
        q.Execute();
        // The count decides whether the products are read at all and serves as the total of the
        // progress lines. It is above zero wherever those divide by it: 250 of 1000 gives 25%.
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
                    // Compares whole seconds, so at most one progress line is written per second
                    // however fast the rows arrive; the final call after the loop reports the end
                    // state.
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
        // The time used for the products may still be bound to the query, and the statements from
        // here on take no parameters.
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
        // Stored only when everything was read. If the connection breaks before this, the old time
        // stays and the next change test finds the same rows again. The value is the clock from
        // before the products were read, not the time of the end.
        LastStaticDataChange = started;
    } catch (const TSqlError& e) {
        NoteError(e, false);
        throw;
    }
    // Only a whole load clears this. Until then, a call that asks for changes alone is widened to
    // a whole load at the top.
    if (alldata) FStaticPending = false;
    NoteBack();
    return true;
}

// Asks whether products changed since the stamp of the last load; it is the products count alone
// that decides. A lost connection reads as unchanged, while any other error is thrown to the
// caller.
bool TSQLServer::isStaticDataChanged() {
    // Master data the start could not load is the polling thread's first load.
    if (FStaticPending.load() && FThreadRuns.load() && !FFirstLoadTried.load()) return false;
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
    // Returns true when the load is ready to run. Every way out with false leaves a note first, so
    // that CompleteOneJob knows whether the row is to be released or failed.
    VolatileData.GetGripperReady();
    VolatileData.GetCoreDataReady(0, true);
    if (!VolatileData.Solution) VolatileData.Solution = std::make_unique<TXMLLoad>();
    {
        std::lock_guard lock(FEndsLock);
        // Removes what an earlier job for the same load may have left, so that it is not taken for
        // the outcome of this one.
        FEndNotes.erase(LoadId);
    }
    // A load not read because the database is away is submitted again once it is back; one that
    // cannot be read otherwise cannot run.
    const auto readFailed = [&](const TSqlError& e) {
        if (NoteError(e, false))
            NoteEnd(LoadId, TLoadEnd::leRelease);
        else
            NoteEnd(LoadId, TLoadEnd::leFail, std::string("its rows could not be read: ") + e.what());
    };
    TSqlConnection* conn = nullptr;
    try {
        conn = &ThreadConnection();
    } catch (const TSqlError& e) {
        readFailed(e);
        logger->Log("Error when reading the Load table for: " + LoadId);
        return false;
    }
    TSqlConnection& c = *conn;
    std::string reason;
    bool read = false;
    try {
        read = ReadLoadRows(c, LoadId, VolatileData, reason);
    } catch (const TSqlError& e) {
        readFailed(e);
        const std::string line = std::string("Error during parse of volatile data: ") + e.what();
        logger->Log(line);
        logger->Log(line, 0, LL_ERROR);
        return false;
    }
    if (!read) {
        // The rows were read but make no plan that can run. Reading them again would give the same
        // result, so the load is failed with its reason and not released.
        logger->Log("Load " + LoadId + " cannot run: " + reason, 0, LL_ERROR);
        NoteEnd(LoadId, TLoadEnd::leFail, reason);
        return false;
    }
    // The cap every job source has on ids and texts its answer repeats.
    const std::string over = OverlongJobText(VolatileData);
    if (!over.empty()) {
        logger->Log("Load " + LoadId + " refused: " + over, 0, LL_ERROR);
        NoteEnd(LoadId, TLoadEnd::leFail, "refused: " + over);
        return false;
    }
    return true;
}

bool TSQLServer::ReadLoadRows(TSqlConnection& c, const std::string& LoadId, TVolatileData& VolatileData,
                              std::string& reason) {
    // Returns false with a reason when the content of the rows is at fault, and throws when the
    // database is. The caller treats the two differently, so a new check here has to set "reason"
    // before it returns.
    const TSqlDialect d = c.Dialect();
    TSqlQuery q(c);
    // Every stage the rows give, each with its own row of Loads; the first also makes the load.
    q.Prepare(SqlText(d, TSqlStatement::ssSelectLoad));
    q.AddText(LoadId);
    q.Execute();
    std::vector<int32_t> numbers;
    while (q.Next()) {
        // The list of stage numbers is empty only at the first row, so the load itself is filled
        // once and the later rows add nothing but their stage.
        if (numbers.empty() && !QueryToInternal->ToLoad(q, *VolatileData.Solution)) {
            logger->Log("Error when reading the Load table for: " + LoadId);
            reason = "its Loads row could not be read";
            return false;
        }
        auto stage = std::make_unique<TXMLStage>();
        if (!QueryToInternal->ToStage(q, *stage)) {
            reason = "its Loads row could not be read";
            return false;
        }
        stage->loadid = VolatileData.Solution->loadid;
        numbers.push_back(stage->stage);
        VolatileData.StageList.push_back(std::move(stage));
    }
    q.Close();
    if (numbers.empty()) {
        logger->Log("Error when reading the Load table for: " + LoadId);
        reason = "it has no row in Loads";
        return false;
    }
    const auto stageList = [&numbers] {
        std::string text;
        for (const int32_t n : numbers) text += (text.empty() ? "" : ", ") + std::to_string(n);
        return text;
    };
    // Stages run from 1 on, one after the other: rows that give no such order cannot be planned.
    for (std::size_t i = 0; i < numbers.size(); ++i) {
        // Compares each number with its place in the order the rows came: 1, 2, 4 fails at the
        // third row, because 4 is not 3. A stage given twice or a start other than 1 fails the
        // same way. After this, a stage is valid exactly when it lies between 1 and the number of
        // rows.
        if (numbers[i] != int32_t(i) + 1) {
            reason = "its Loads rows give the stages " + stageList() + ": each stage from 1 on needs one row";
            return false;
        }
    }
    const int32_t stages = static_cast<int32_t>(numbers.size());
    VolatileData.Solution->numstages = stages;
    VolatileData.Solution->date = TodayCompact();
    const auto outside = [&](const char* table, const std::string& id, int32_t stage) {
        reason = std::string("a row of ") + table + " (" + id + ") is for stage " + std::to_string(stage) +
                 ", but the Loads rows give " + std::to_string(stages) + (stages == 1 ? " stage" : " stages");
    };

    q.Prepare(SqlText(d, TSqlStatement::ssSelectContainersToLoad));
    q.ClearParams();
    q.AddText(LoadId);
    q.Execute();
    while (q.Next()) {
        auto ctl = std::make_unique<TXMLCtL>();
        // A row the converter turns down is passed over, while a row for a stage that does not
        // exist fails the whole load.
        if (!QueryToInternal->ToContainerToLoad(q, *ctl)) continue;
        if (ctl->stage < 1 || ctl->stage > stages) {
            outside("ContainersToLoad", ctl->containerid, ctl->stage);
            return false;
        }
        VolatileData.containersToLoadList.push_back(std::move(ctl));
    }
    // Without a container it knows the load would come back complete with no rows at all.
    std::string unknown;
    bool known = false;
    for (const auto& ctl : VolatileData.containersToLoadList) {
        // A line that asks for zero containers counts as neither known nor unknown. If all lines
        // are like that, the reason is that there is no container to load.
        if (ctl->containernum == 0) continue;
        TRecordRef<TXMLContainer> container;
        if (ListHandler->GetContainer(ctl->containerid, container) && container)
            known = true;
        else
            unknown += (unknown.empty() ? "" : ", ") + ctl->containerid;
    }
    // One known container is enough for the load to run. The unknown ones are named only when none
    // is known.
    if (!known) {
        reason = unknown.empty() ? "it has no container to load" : "unknown container: " + unknown;
        return false;
    }

    q.Prepare(SqlText(d, TSqlStatement::ssSelectProductsToLoad));
    q.ClearParams();
    q.AddText(LoadId);
    q.Execute();
    while (q.Next()) {
        auto ptl = std::make_unique<TXMLPtL>();
        if (!QueryToInternal->ToPackageToLoad(q, *ptl)) continue;
        if (ptl->stage < 1 || ptl->stage > stages) {
            outside("ProductsToLoad", ptl->productid, ptl->stage);
            return false;
        }
        // Locked for each single row, so other threads that use the list do not wait for the
        // database between two rows.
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
        // A fixed box of an unknown product is left out with a warning, and the load still runs
        // without it.
        if (ListHandler->PackageExists(box->productid)) {
            const std::string key =
                FixedBoxKey(box->productid, box->containerseqno, box->depthcrd, box->widthcrd, box->heightcrd);
            // The key is made of product, container and position, so two rows for the same box in
            // the same place end up as one entry, and the later one stays.
            VolatileData.fixedBoxList[key] = std::move(box);
        } else {
            logger->Log("WARNING: fixed box does not refer to an existing package: " + box->productid, 1, LL_WARNING);
        }
    }
    return true;
}

// Removes the rows of an earlier run of the load, so that a repeated one does not leave both. It
// must run inside the transaction of WriteResultRows: if the new rows fail, the rollback brings
// the old ones back.
void TSQLServer::ClearResults(TSqlConnection& c, const std::string& LoadId) {
    for (TSqlStatement s : {TSqlStatement::ssDeleteLoadedContainers, TSqlStatement::ssDeleteBlocks,
                            TSqlStatement::ssDeleteUnloaded}) {
        TSqlQuery q(c);
        q.Prepare(SqlText(c.Dialect(), s));
        q.AddText(LoadId);
        q.Execute();
    }
}

TSQLServer::TResultRows TSQLServer::ResultRowsOf(const TVolatileData& VolatileData) const {
    // Copies all values out of the job's data, so that the rows can outlive it and be written
    // later by the polling thread. The caller must have made sure that Solution is set.
    TResultRows rows;
    rows.loadId = VolatileData.Solution->loadid;
    // What the tables have no columns for goes into the load's note, as far as it holds: that the
    // answer had warnings (said first, so that it survives the cut), then why lines stayed unloaded.
    if (const std::size_t n = VolatileData.warningList.size(); n > 0) {
        // Builds a text like "; 2 warnings: A; B; unloaded: P1 3 (too heavy), P2 1". It starts
        // with a separator because it is put straight behind the time in the load's note, where
        // the whole is cut to 255.
        rows.notes += "; " + std::to_string(n) + (n == 1 ? " warning: " : " warnings: ");
        for (std::size_t i = 0; i < n; ++i) rows.notes += (i > 0 ? "; " : "") + VolatileData.warningList[i];
    }
    {
        std::shared_lock lock(VolatileData.PtLLock);
        std::string unloaded;
        for (const auto& line : VolatileData.productsToLoadList) {
            if (!line->ListedUnloaded()) continue;
            // A refused line is reported with quantity 0, so that it still appears among the
            // unloaded ones.
            const int32_t quantity = line->refused ? 0 : line->quantity;
            // The column holds 50 characters, as the product ids the load's rows can give.
            rows.unloaded.push_back({rows.loadId, std::string(Utf8LeftBytes(line->productid, 50)), quantity});
            std::string why(TrimView(line->diagnostics));
            unloaded += (unloaded.empty() ? "" : ", ") + line->productid + " " + std::to_string(quantity) +
                        (why.empty() ? std::string() : " (" + why + ")");
        }
        if (!unloaded.empty()) rows.notes += "; unloaded: " + unloaded;
    }
    const bool jzn = StaticData->IsFeatureCode("JZN");
    // With this feature code the fractions are cut off and not rounded: 12.9 is stored as 12. The
    // value stays a double, so the binding is the same in both cases.
    const auto real = [jzn](double v) -> TSqlValue { return jzn ? std::trunc(v) : v; };
    for (const auto& lcPtr : VolatileData.loadedContainersList) {
        const TXMLLoadedContainer& lc = *lcPtr;
        // BindRow adds the values in this order, so it has to match the parameters of the insert
        // statement. The second value must stay an int32_t as well, since WriteResultRows takes it
        // out by that type for its log line and would throw on another.
        rows.containers.push_back({lc.loadid, lc.seqno, lc.containerid, real(lc.volumeutilization),
                                   real(lc.weightutilization), real(lc.loadedvolume), real(lc.loadedweight),
                                   real(lc.loadedvalue), lc.numproducts, lc.numblocks, lc.numfixed,
                                   real(lc.lengthgravitycentreperc), real(lc.widthgravitycentreperc),
                                   real(lc.heightgravitycentreperc), real(lc.maxlength), real(lc.maxwidth),
                                   real(lc.maxheight), real(lc.axle1weightperc), real(lc.axle2weightperc), lc.frequency,
                                   real(lc.totalweight), lc.locked});
    }
    for (const auto& bPtr : VolatileData.loadedPackagesList) {
        const TXMLBlock& b = *bPtr;
        // The block model holds no approach position of its own.
        rows.blocks.push_back({b.autoid, b.block, b.productid, b.loadid, 0.0, 0.0, 0.0, b.configindex,
                               b.containerseqno, b.orientationindex, b.rotation, real(b.depthcoord), real(b.widthcoord),
                               real(b.heightcoord), real(b.length), real(b.width), real(b.height), real(b.weight),
                               b.numdeep, b.numwide, b.numhigh,
                               static_cast<int32_t>(static_cast<int64_t>(b.numdeep) * b.numwide * b.numhigh), 0, 0});
    }
    return rows;
}

namespace {

// Picks the binding call by the type each value holds, so a whole number written as a double is
// also bound as a double. The last branch takes what is left, which is bool; a new type in the
// variant would need a branch of its own.
void BindRow(TSqlQuery& q, const std::vector<std::variant<std::string, int32_t, double, bool>>& row) {
    q.ClearParams();
    for (const auto& v : row) {
        std::visit(
            [&q](const auto& x) {
                using T = std::decay_t<decltype(x)>;
                if constexpr (std::is_same_v<T, std::string>)
                    q.AddText(x);
                else if constexpr (std::is_same_v<T, int32_t>)
                    q.AddInt(x);
                else if constexpr (std::is_same_v<T, double>)
                    q.AddDouble(x);
                else
                    q.AddBool(x);
            },
            v);
    }
}

}  // namespace

// Replaces all results of a load in one transaction, so readers see either the old rows or the
// complete new ones. It is used with a worker's own connection and, for kept results, with the
// polling connection. False means the claim no longer held and nothing was changed; errors are
// thrown after the rollback.
bool TSQLServer::WriteResultRows(TSqlConnection& c, const TResultRows& rows, const std::string& pattern) {
    const std::string& lid = rows.loadId;
    const TSqlDialect d = c.Dialect();
    try {
        c.BeginTransaction();
        ClearResults(c, lid);
        {
            TSqlQuery q(c);
            q.Prepare(SqlText(d, TSqlStatement::ssUpdateLoadNotes));
            q.AddText(std::string(Utf8LeftBytes("Optimized by Vex-Lo Trevalo: " + LocalDateTimeText() + rows.notes, 255)))
                .AddText(lid);
            // A missing row in Loads is logged, but does not by itself stop the results from being
            // written.
            if (q.Execute() > 0)
                logger->Log("LoadId " + lid + " found in Load table");
            else
                logger->Log("Entry in Loads table not found for LoadId \"" + lid + "\" ", 0, LL_ERROR);
        }
        {
            TSqlQuery q(c);
            q.Prepare(SqlText(d, TSqlStatement::ssInsertLoadedContainer));
            for (const auto& row : rows.containers) {
                logger->Log("About to Insert container sequence " + std::to_string(std::get<int32_t>(row[1])), 9,
                            LL_INFO);
                BindRow(q, row);
                logger->Log("Post...");
                try {
                    q.Execute();
                } catch (const TSqlError& e) {
                    // Logged here, where it is known which table failed, and thrown on, because
                    // the rollback is done in one place at the end.
                    logger->Log(std::string("Error during insert into LoadedContainers table: ") + e.what(), 0, LL_ERROR);
                    throw;
                }
                logger->Log("...done");
            }
        }
        {
            TSqlQuery q(c);
            q.Prepare(SqlText(d, TSqlStatement::ssInsertBlock));
            for (const auto& row : rows.blocks) {
                BindRow(q, row);
                try {
                    q.Execute();
                } catch (const TSqlError& e) {
                    logger->Log(std::string("Error during update of Blocks table: ") + e.what(), 0, LL_ERROR);
                    throw;
                }
            }
        }
        // The statement for unloaded lines is prepared only when there are some.
        if (!rows.unloaded.empty()) {
            TSqlQuery q(c);
            q.Prepare(SqlText(d, TSqlStatement::ssInsertUnloaded));
            for (const auto& row : rows.unloaded) {
                BindRow(q, row);
                try {
                    q.Execute();
                } catch (const TSqlError& e) {
                    logger->Log(std::string("Error during insert into Unloaded table: ") + e.what(), 0, LL_ERROR);
                    throw;
                }
            }
        }
        if (!pattern.empty()) {
            // Only while the row is still this server's claim. Looked at last, so that the row is
            // locked only for the commit (the polling thread renews it meanwhile).
            TSqlQuery q(c);
            q.Prepare(SqlText(d, TSqlStatement::ssHoldsClaim));
            q.AddText(lid).AddText(pattern);
            if (q.Execute() == 0) {
                c.Rollback();
                return false;
            }
        }
        c.Commit();
        return true;
    } catch (const TSqlError&) {
        c.Rollback();
        throw;
    }
}

bool TSQLServer::WriteResultsToTables(TVolatileData& VolatileData) {
    if (!VolatileData.Solution) return false;
    // Held by a shared pointer because NoteEnd may have to keep the rows after this call and the
    // job's data are gone.
    auto rows = std::make_shared<TResultRows>(ResultRowsOf(VolatileData));
    const std::string lid = rows->loadId;
    // A load this server claimed is written only while the claim is still its own.
    const std::string pattern = OwnClaimPattern(lid);
    try {
        if (WriteResultRows(ThreadConnection(), *rows, pattern)) return true;
        logger->Log("Results of load " + lid + " not written: the load is no longer claimed by this server", 0,
                    LL_WARNING);
        NoteEnd(lid, TLoadEnd::leLost);
        return false;
    } catch (const TSqlError& e) {
        // A result the database did not take because it went away is kept and written by the
        // polling thread once it is back, before the row is marked complete.
        if (NoteError(e, false)) {
            logger->Log("Results of load " + lid + " kept (" + e.what() + "): written when the database is back", 0,
                        LL_WARNING);
            NoteEnd(lid, TLoadEnd::leComplete, {}, std::move(rows));
            // Reports success although the rows are not in the tables yet. The polling thread
            // writes them through EndLoad and marks the load complete only after that.
            return true;
        }
        logger->Log("Results of load " + lid + " not written (" + e.what() + "): rolled back", 0, LL_ERROR);
        NoteEnd(lid, TLoadEnd::leFail, std::string("its result could not be written: ") + e.what());
        return false;
    }
}

// ---- copies into the tables ----

bool TSQLServer::WriteStaticDataToTables() {
    TSqlConnection& c = ThreadConnection();
    // Both copies are run before their results are joined, so products are still copied when a
    // container failed.
    const bool containers = InsertContainers(c);
    const bool products = InsertProducts(c);
    return containers && products;
}

bool TSQLServer::InsertContainers(TSqlConnection& c) {
    const auto key = [](const TXMLContainer& ct) -> const std::string& { return ct.containerid; };
    const auto bind = [](TSqlQuery& insert, const TXMLContainer& ct) {
        // The values follow the order of the parameters in the insert statement, so a new column
        // has to be added at the same place in both. The same goes for the products below.
        insert.AddText(ct.containerid).AddDouble(ct.depth).AddDouble(ct.width).AddDouble(ct.height);
        insert.AddDouble(ct.maxweight).AddText(ct.settingsid).AddText(ct.containertype).AddDouble(ct.tareweight);
        insert.AddBool(ct.pallet.loadinlayers).AddBool(ct.pallet.spreadblocks).AddBool(ct.pallet.mixedlayers);
        insert.AddInt(RoundHalfEven32(ct.pallet.minutilforlayers)).AddBool(ct.pallet.fliplayers);
        insert.AddBool(ct.bottomtotoploading);
    };
    return InsertMissing(c, TSqlStatement::ssContainerExists, TSqlStatement::ssInsertContainer,
                         StaticData->ContainerList().Values(), key, bind, [this](const TSqlError& e) {
                             // Marks this thread's connection as lost where that was the cause;
                             // InsertMissing ends its loop for the same error.
                             NoteError(e, false);
                             logger->Log(e.what());
                             logger->Log(e.what(), 0, LL_ERROR);
                         });
}

bool TSQLServer::InsertProducts(TSqlConnection& c) {
    const auto key = [](const TXMLProduct& p) -> const std::string& { return p.productid; };
    // The rows come from the product list in memory, and only products whose id the table does not
    // hold reach this binding.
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
    // Here too both inserts run before the results are joined, so a failure in the containers does
    // not keep the products out.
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
    // There is no transaction around the rows here: the ones that went in stay when a later one
    // fails, and the result then tells the caller that the set is not complete.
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
    // A shared lock is enough, since the list is only read. It is held over all inserts, so other
    // readers can go on while anything that changes the list waits until the last row is done.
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
