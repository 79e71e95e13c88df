/*
 * Keeps the server's running figures in memory and turns them into text. Callers reach one shared
 * object through GetStats; the Put and Inc methods change single worker rows, and
 * UpdateOverviewStats folds those rows, the queue length and the connection count into the
 * overview. Overview averages and the load factor are therefore only as fresh as the last
 * UpdateOverviewStats call. One reader-writer lock covers the records, and readers work on copies,
 * so text is formatted without holding it.
 */
#include "server/stats.hpp"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <exception>
#include <mutex>

#include "foundation/date_time.hpp"
#include "model/io.hpp"

namespace trv {

namespace {

constexpr const char* kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                     "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

// Guards the shared pointer in StatsInstance, not the figures behind it, which have their own
// lock. As a function-local static it is built on first use, whatever the order of static
// initialisation.
std::mutex& StatsUnitLock() {
    static std::mutex m;
    return m;
}

// Returns a reference to the pointer itself, so hold StatsUnitLock for as long as it is used.
std::shared_ptr<IStats>& StatsInstance() {
    static std::shared_ptr<IStats> stats;
    return stats;
}

// The value goes in unescaped, so it must already be fit for a quoted attribute. The trailing
// blank separates it from the next attribute.
void Attribute(std::string& out, const char* name, const std::string& value) {
    out += name;
    out += "=\"";
    out += value;
    out += "\" ";
}

void Attribute(std::string& out, const char* name, int32_t value) { Attribute(out, name, std::to_string(value)); }

void TimesOf(std::string& out, const TOptimizerStats& s) {
    Attribute(out, "status", s.Status);
    Attribute(out, "jobcount", s.JobCount);
    Attribute(out, "minoptimizetime", s.getMinTime());
    Attribute(out, "maxoptimizetime", s.getMaxTime());
    Attribute(out, "averageoptimizetime", s.getAveTimeAsString());
}

}  // namespace

std::string FormatStatsStartTime(TDateTime dt) {
    const TDateTimeParts t = DecodeDateTime(dt);
    char s[48];
    std::snprintf(s, sizeof s, "%02d-%s-%04d %02d:%02d:%02d", t.day, kMonths[(t.month - 1) % 12], t.year, t.hour,
                  t.minute, t.second);
    return s;
}

// A negative span prints as its magnitude: -3.5 gives "3 12:00:00".
std::string FormatStatsUpTime(TDateTime span) {
    const TDateTimeParts t = DecodeDateTime(std::fabs(span));
    char s[48];
    std::snprintf(s, sizeof s, "%lld %02d:%02d:%02d", static_cast<long long>(t.days), t.hour, t.minute, t.second);
    return s;
}

// Whole days drop out: 1.25 days gives "6:00:00".
std::string FormatStatsSpan(TDateTime span) {
    const TDateTimeParts t = DecodeDateTime(std::fabs(span));
    char s[32];
    std::snprintf(s, sizeof s, "%d:%02d:%02d", t.hour, t.minute, t.second);
    return s;
}

std::string FormatStatsSpanLong(TDateTime span) {
    const TDateTimeParts t = DecodeDateTime(std::fabs(span));
    char s[32];
    std::snprintf(s, sizeof s, "%02d:%02d:%02d", t.hour, t.minute, t.second);
    return s;
}

void TOverviewStats::putQueueLength(int32_t l) {
    QueueLength = l;
    MaxQueueLength = std::max(MaxQueueLength, l);
    // Recent samples weigh most: lengths 4, 8, 1 give 4, 6, 3. An average that has fallen to 0
    // starts afresh from the next length instead of halving it.
    AveQueueLength = AveQueueLength <= 0 ? l : (AveQueueLength + l) / 2;
}

void TOverviewStats::putConnectionCount(int32_t count) {
    ConnectionCount = count;
    MaxConnections = std::max(MaxConnections, count);
    // Unlike the queue average this one is not seeded: a first count of 10 gives 5.
    AveConnections = (AveConnections + count) / 2;
}

std::string TOverviewStats::getUpTime() {
    UpTime = NowLocalDateTime() - StartTime;
    return FormatStatsUpTime(UpTime);
}

std::string TOverviewStats::getStartTime() const { return FormatStatsStartTime(StartTime); }

void TOptimizerStats::Init() { *this = TOptimizerStats{}; }

void TOptimizerStats::putTime(TDateTime t) {
    // 0 stands for "no job yet", so the first duration always replaces it.
    if (MinTime == 0.0 || t < MinTime) MinTime = t;
    if (t > MaxTime) MaxTime = t;
    AveTime = AveTime <= 0.0 ? t : (t + AveTime) / 2.0;
}

// FOptimizerCount is declared before FOptimizerStats and so initialised first; the vector's size
// relies on that order and on the clamp to 0.
TStats::TStats(int32_t optimizerCount)
    : FOptimizerCount(std::max(optimizerCount, 0)), FOptimizerStats(std::size_t(FOptimizerCount)) {
    FOverviewStats.StartTime = NowLocalDateTime();
}

// Call with FLock held, and use the pointer only under it. The vector is never resized after
// construction, so rows do not move.
TOptimizerStats* TStats::Row(int32_t tindex) {
    return tindex >= 0 && tindex < int32_t(FOptimizerStats.size()) ? &FOptimizerStats[std::size_t(tindex)] : nullptr;
}

void TStats::GetOverviewStats(TOverviewStats& os) {
    std::shared_lock lock(FLock);
    os = FOverviewStats;
}

void TStats::GetMainOptimizerStats(TOptimizerStats& os) {
    std::shared_lock lock(FLock);
    os = FMainOptimizerStats;
}

void TStats::GetOptimizerStats(std::vector<TOptimizerStats>& list) {
    std::shared_lock lock(FLock);
    list.insert(list.end(), FOptimizerStats.begin(), FOptimizerStats.end());
}

int32_t TStats::GetOptimizerThreadCount() {
    std::shared_lock lock(FLock);
    return int32_t(FOptimizerStats.size());
}

// Each call is one more sample for the running averages, so the STATUS and STATS commands shift
// them too.
void TStats::UpdateOverviewStats(int32_t queueLength, int32_t ccount) {
    std::unique_lock lock(FLock);
    TOverviewStats& o = FOverviewStats;
    o.putQueueLength(queueLength);
    o.putConnectionCount(ccount);
    double sum = 0.0;
    int32_t busy = FMainOptimizerStats.Status == "busy" ? 1 : 0;
    for (const TOptimizerStats& s : FOptimizerStats) {
        // A worker without a finished job adds 0 and lowers the mean: averages of 4 and 0 minutes
        // give 2.
        sum += s.AveTime;
        if (s.Status == "busy") ++busy;
    }
    // Without workers there is no average and no busy share: both are 0.
    const double workers = double(FOptimizerCount);
    o.AveOptimizationTime = FOptimizerCount > 0 ? sum / workers : 0.0;
    const double x = FOptimizerCount > 0 ? double(busy) / workers : 0.0;
    int32_t add = 0;
    // Tested from the highest share down, first match wins. With 2 of 4 workers busy x is 0.5 and
    // add is 5; a queue of 3 then gives a load factor of 8.
    if (x >= 0.9) add = 9;
    else if (x >= 0.75) add = 7;
    else if (x >= 0.5) add = 5;
    else if (x >= 0.2) add = 2;
    else if (x > 0.0) add = 1;
    o.LoadFactor = o.QueueLength + add;
    // Published separately so that getAveOptimizationTime need not wait for FLock.
    FAveOptimizationTime.store(o.AveOptimizationTime);
}

std::string TStats::getStatsAsXML(bool threadIds) {
    // Copies taken under the read lock; the text is built after it, so writers wait less.
    TOverviewStats o;
    TOptimizerStats mainStats;
    std::vector<TOptimizerStats> rows;
    {
        std::shared_lock lock(FLock);
        o = FOverviewStats;
        mainStats = FMainOptimizerStats;
        rows = FOptimizerStats;
    }
    std::string out;
    out.reserve(512 + 160 * rows.size());
    out += "<trevalo>";
    try {
        out += "<systemstatistics ";
        Attribute(out, "starttime", o.getStartTime());
        // Worked out on the local copy at this moment, so the shared record's UpTime is not
        // written.
        Attribute(out, "uptime", o.getUpTime());
        Attribute(out, "loadfactor", o.getLoadFactor());
        Attribute(out, "connections", o.ConnectionCount);
        Attribute(out, "maxconnections", o.MaxConnections);
        Attribute(out, "averageconnections", o.AveConnections);
        Attribute(out, "jobqueuelength", o.QueueLength);
        Attribute(out, "maxjobqueuelength", o.MaxQueueLength);
        Attribute(out, "averagejobqueuelength", o.AveQueueLength);
        out += "/><mainthreadstatistics ";
        TimesOf(out, mainStats);
        out += "/><threadstatistics ";
        Attribute(out, "threadcount", int32_t(rows.size()));
        out += "/>";
    } catch (const std::exception& e) {
        out = e.what();
    }
    out += "<threads>";
    int32_t number = 0;
    for (const TOptimizerStats& s : rows) {
        ++number;
        try {
            out += "<thread ";
            Attribute(out, "id", threadIds ? s.ThreadId : number);
            TimesOf(out, s);
            out += "/>";
        } catch (const std::exception& e) {
            out = e.what();
        }
    }
    out += "</threads></trevalo>";
    return out;
}

std::string TStats::getAveOptimizationTime() { return FormatStatsSpanLong(FAveOptimizationTime.load()); }

void TStats::PutThreadId(int32_t tindex, int32_t id) {
    std::unique_lock lock(FLock);
    if (TOptimizerStats* s = Row(tindex)) s->ThreadId = id;
}

// UpdateOverviewStats counts a worker as busy only when the text is exactly "busy".
void TStats::PutThreadStatus(int32_t tindex, const std::string& st) {
    std::unique_lock lock(FLock);
    if (TOptimizerStats* s = Row(tindex)) s->Status = st;
}

void TStats::IncJobCount(int32_t tindex, int32_t count) {
    std::unique_lock lock(FLock);
    if (TOptimizerStats* s = Row(tindex)) s->JobCount += count;
}

// Changes the row only; the overview's mean follows at the next UpdateOverviewStats.
void TStats::PutOptimizationTime(int32_t tindex, TDateTime t) {
    std::unique_lock lock(FLock);
    if (TOptimizerStats* s = Row(tindex)) s->putTime(t);
}

std::shared_ptr<IStats> GetStats() {
    std::lock_guard lock(StatsUnitLock());
    std::shared_ptr<IStats>& stats = StatsInstance();
    // Test and creation share one lock, so simultaneous first callers get the same object. The row
    // count is read here once and stays fixed for that object.
    if (!stats) stats = std::make_shared<TStats>(GetIO()->GetProperties().NumberOfThreads());
    return stats;
}

void ResetStatsForTests(std::shared_ptr<IStats> replacement) {
    // Declared before the lock, so it is destroyed after the unlock: if this was the last
    // reference, the old object's destructor runs outside the lock. Callers still holding the old
    // pointer keep using the old figures.
    std::shared_ptr<IStats> old;
    std::lock_guard lock(StatsUnitLock());
    old.swap(StatsInstance());
    StatsInstance() = std::move(replacement);
}

}  // namespace trv
