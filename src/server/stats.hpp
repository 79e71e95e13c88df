// The server's running figures: per worker its thread id, state, job count and job durations; for
// the whole server the queue length, the TCP connections and a load factor. Workers write their own
// rows, the orchestrator and the TCP server the overview; the STATS command, the status page and
// the monitor read copies. Memory only.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <shared_mutex>
#include <string>
#include <vector>

#include "foundation/helpers.hpp"

namespace trv {

// Text forms of times and spans (days as TDateTime):
// "05-Mar-2024 14:03:09" (English month names).
std::string FormatStatsStartTime(TDateTime dt);
// Whole days, a blank, then "hh:nn:ss": "3 04:05:06".
std::string FormatStatsUpTime(TDateTime span);
// "h:nn:ss" (hours of the day, whole days not shown).
std::string FormatStatsSpan(TDateTime span);
// "hh:nn:ss".
std::string FormatStatsSpanLong(TDateTime span);

struct TOverviewStats {
    TDateTime StartTime = 0.0;  // local time the statistics were made
    TDateTime UpTime = 0.0;     // days; worked out by getUpTime
    int32_t QueueLength = 0;
    int32_t MaxQueueLength = 0;
    int32_t AveQueueLength = 0;  // running average: (previous + new) div 2
    int32_t ConnectionCount = 0;
    int32_t MaxConnections = 0;
    int32_t AveConnections = 0;  // running average: (previous + new) div 2, from the first count on
    double AveOptimizationTime = 0.0;  // days, the mean of the workers' averages
    int32_t LoadFactor = 0;            // queue length plus 0..9 for the share of busy workers

    void putQueueLength(int32_t l);
    void putConnectionCount(int32_t count);
    // Stores now − StartTime in UpTime and gives its text.
    std::string getUpTime();
    std::string getStartTime() const;
    int32_t getLoadFactor() const { return LoadFactor; }
};

struct TOptimizerStats {
    TDateTime MinTime = 0.0;  // days; 0 = no job yet
    TDateTime MaxTime = 0.0;  // days
    TDateTime AveTime = 0.0;  // days; running average (new + previous) / 2
    int32_t JobCount = 0;
    int32_t ThreadId = 0;             // the worker's operating-system thread id
    std::string Status = "waiting";   // "waiting", "parsing" or "busy"

    void Init();
    // Records one job duration (days).
    void putTime(TDateTime t);
    std::string getMinTime() const { return FormatStatsSpan(MinTime); }
    std::string getMaxTime() const { return FormatStatsSpan(MaxTime); }
    std::string getAveTimeAsString() const { return FormatStatsSpan(AveTime); }
    double getAveTimeAsDouble() const { return AveTime; }
};

class IStats {
public:
    virtual ~IStats() = default;
    virtual void GetOverviewStats(TOverviewStats& os) = 0;
    virtual void GetMainOptimizerStats(TOptimizerStats& os) = 0;
    // Appends a copy of every worker row, in worker order.
    virtual void GetOptimizerStats(std::vector<TOptimizerStats>& list) = 0;
    virtual int32_t GetOptimizerThreadCount() = 0;
    virtual void UpdateOverviewStats(int32_t queueLength, int32_t ccount) = 0;
    // The statistics document, one line. A worker's id is its operating-system thread id (what the
    // log lines name) with threadIds, else its number from 1: the thread ids are the host's, not
    // every peer's, business.
    virtual std::string getStatsAsXML(bool threadIds = true) = 0;
    // The mean job duration "hh:nn:ss" as of the last UpdateOverviewStats; takes no lock.
    virtual std::string getAveOptimizationTime() = 0;
    // Row operations; an index outside the rows is ignored.
    virtual void PutThreadId(int32_t tindex, int32_t id) = 0;
    virtual void PutThreadStatus(int32_t tindex, const std::string& st) = 0;
    virtual void IncJobCount(int32_t tindex, int32_t count) = 0;
    virtual void PutOptimizationTime(int32_t tindex, TDateTime t) = 0;
};

class TStats final : public IStats {
public:
    // One row per worker (a negative count gives none); the start time is now.
    explicit TStats(int32_t optimizerCount);

    void GetOverviewStats(TOverviewStats& os) override;
    void GetMainOptimizerStats(TOptimizerStats& os) override;
    void GetOptimizerStats(std::vector<TOptimizerStats>& list) override;
    int32_t GetOptimizerThreadCount() override;
    void UpdateOverviewStats(int32_t queueLength, int32_t ccount) override;
    std::string getStatsAsXML(bool threadIds = true) override;
    std::string getAveOptimizationTime() override;
    void PutThreadId(int32_t tindex, int32_t id) override;
    void PutThreadStatus(int32_t tindex, const std::string& st) override;
    void IncJobCount(int32_t tindex, int32_t count) override;
    void PutOptimizationTime(int32_t tindex, TDateTime t) override;

private:
    TOptimizerStats* Row(int32_t tindex);

    std::shared_mutex FLock;  // guards every record below
    const int32_t FOptimizerCount;
    TOverviewStats FOverviewStats;
    TOptimizerStats FMainOptimizerStats;  // reported, never updated
    std::vector<TOptimizerStats> FOptimizerStats;  // index = the worker's thread index
    std::atomic<double> FAveOptimizationTime{0.0};  // copy of the overview's, read without the lock
};

// The process-wide statistics, made on first use with Options.NumberOfThreads worker rows.
std::shared_ptr<IStats> GetStats();

// Test-only: replaces the process-wide statistics (nullptr: the next GetStats makes new ones).
void ResetStatsForTests(std::shared_ptr<IStats> replacement = nullptr);

}  // namespace trv
