/*
 * Checks the server's statistics with fixed samples and exact expected values: running averages,
 * load factor, time texts and the XML document. Samples enter through the put, Put and Inc calls,
 * UpdateOverviewStats condenses them, and GetOverviewStats or the XML text hands the result out.
 * The last test uses the process-wide object instead of a local one, so it has to reset shared
 * state before and after its checks.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/io.hpp"
#include "model/io_fixture.hpp"
#include "server/stats.hpp"

namespace trv {
namespace {

// TDateTime values count days, so multiplying by this turns seconds into that unit.
constexpr double kSecond = 1.0 / 86400.0;

// The averages are whole numbers that move halfway towards a new sample, not true means: queue
// lengths 3 then 0 give 1, which is 1.5 cut off. The first queue sample counts in full, while the
// connection average starts from 0, so 4 gives 2 and a following 1 gives 1.
TEST(Stats, RunningAveragesOfQueueAndConnections) {
    TOverviewStats o;
    o.putQueueLength(3);
    EXPECT_EQ(o.AveQueueLength, 3);
    o.putQueueLength(0);
    EXPECT_EQ(o.AveQueueLength, 1);
    EXPECT_EQ(o.MaxQueueLength, 3);
    EXPECT_EQ(o.QueueLength, 0);
    o.putConnectionCount(4);
    EXPECT_EQ(o.AveConnections, 2);
    o.putConnectionCount(1);
    EXPECT_EQ(o.AveConnections, 1);
    EXPECT_EQ(o.MaxConnections, 4);
}

TEST(Stats, LoadFactorIsQueueLengthPlusBusyShare) {
    struct TCase {
        int32_t workers;
        int32_t busy;
        int32_t queue;
        int32_t loadFactor;
    };
    // The busy share is in tenths of the workers, cut to a whole number and at most 9: 2 of 4 busy
    // with 3 queued is 5 + 3 = 8, 3 of 4 is 7, 4 of 4 is 9 and not 10. Without workers the queue
    // alone counts.
    const TCase cases[] = {
        {4, 2, 3, 8}, {4, 0, 3, 3}, {4, 4, 0, 9}, {4, 3, 0, 7}, {5, 1, 0, 2}, {10, 1, 1, 2}, {0, 0, 2, 2},
    };
    for (const TCase& c : cases) {
        TStats stats(c.workers);
        for (int32_t i = 0; i < c.busy; ++i) stats.PutThreadStatus(i, "busy");
        // A worker that is "parsing" must not count as busy: with 3 of 4 busy it would raise the
        // expected 7 to 9.
        if (c.workers > c.busy) stats.PutThreadStatus(c.busy, "parsing");
        stats.UpdateOverviewStats(c.queue, 0);
        TOverviewStats o;
        stats.GetOverviewStats(o);
        EXPECT_EQ(o.getLoadFactor(), c.loadFactor) << c.workers << " workers, " << c.busy << " busy";
    }
}

TEST(Stats, JobDurations) {
    TOptimizerStats s;
    for (const double seconds : {10.0, 20.0, 40.0}) s.putTime(seconds * kSecond);
    EXPECT_EQ(s.getMinTime(), "0:00:10");
    EXPECT_EQ(s.getMaxTime(), "0:00:40");
    // Halving again: 10, then (10 + 20) / 2 = 15, then (15 + 40) / 2 = 27.5, where a plain mean
    // would give 23.3.
    EXPECT_NEAR(s.getAveTimeAsDouble() / kSecond, 27.5, 1e-6);

    TStats stats(2);
    stats.PutOptimizationTime(0, 10 * kSecond);
    stats.PutOptimizationTime(1, 30 * kSecond);
    stats.PutOptimizationTime(2, 1.0);  // no such worker: ignored
    // Averages over the workers: (10 + 30) / 2 = 20 s.
    stats.UpdateOverviewStats(0, 0);
    EXPECT_EQ(stats.getAveOptimizationTime(), "00:00:20");
}

TEST(Stats, TimeTexts) {
    const TDateTime day = 45356.0;  // 2024-03-05
    EXPECT_EQ(FormatStatsStartTime(day + (14 * 3600 + 3 * 60 + 9) * kSecond), "05-Mar-2024 14:03:09");
    // About 0.009 s before midnight: the fraction must be cut off, as rounding would show 1
    // January 2001.
    EXPECT_EQ(FormatStatsStartTime(36891.0 + 0.9999999), "31-Dec-2000 23:59:59");
    EXPECT_EQ(FormatStatsUpTime(3.0 + (4 * 3600 + 5 * 60 + 6) * kSecond), "3 04:05:06");
    EXPECT_EQ(FormatStatsUpTime(0.0), "0 00:00:00");
    EXPECT_EQ(FormatStatsSpan(1.5), "12:00:00");  // whole days are not shown
    EXPECT_EQ(FormatStatsSpan((9 * 3600 + 59 * 60 + 59) * kSecond), "9:59:59");
    EXPECT_EQ(FormatStatsSpanLong(65 * kSecond), "00:01:05");
}

// The document with its up time, which moves on while the test runs, taken out.
std::string WithoutStatsUpTime(const std::string& xml) {
    return test::WithoutValue(xml, " uptime=\"", "\"", "0 00:00:0");
}

TEST(Stats, DocumentOfAFreshServer) {
    TStats stats(2);
    TOverviewStats o;
    stats.GetOverviewStats(o);
    const std::string thread =
        "<thread id=\"0\" status=\"waiting\" jobcount=\"0\" minoptimizetime=\"0:00:00\" maxoptimizetime=\"0:00:00\" "
        "averageoptimizetime=\"0:00:00\" />";
    // The helper leaves "-" in place of the up time, and the start time is read back from the same
    // object, so the comparison does not depend on the clock.
    EXPECT_EQ(WithoutStatsUpTime(stats.getStatsAsXML()),
              "<trevalo><systemstatistics starttime=\"" + o.getStartTime() +
                  "\" uptime=\"-\" loadfactor=\"0\" connections=\"0\" maxconnections=\"0\" averageconnections=\"0\" "
                  "jobqueuelength=\"0\" maxjobqueuelength=\"0\" averagejobqueuelength=\"0\" />"
                  "<mainthreadstatistics status=\"waiting\" jobcount=\"0\" minoptimizetime=\"0:00:00\" "
                  "maxoptimizetime=\"0:00:00\" averageoptimizetime=\"0:00:00\" />"
                  "<threadstatistics threadcount=\"2\" /><threads>" +
                  thread + thread + "</threads></trevalo>");
}

TEST(Stats, NoWorkers) {
    TStats stats(0);
    // Index 0 is already out of range without workers, so this call and the next must change
    // nothing.
    stats.PutThreadStatus(0, "busy");
    stats.IncJobCount(0, 1);
    stats.UpdateOverviewStats(2, 1);
    TOverviewStats o;
    stats.GetOverviewStats(o);
    EXPECT_EQ(o.LoadFactor, 2);
    EXPECT_EQ(o.AveOptimizationTime, 0.0);
    EXPECT_EQ(stats.getAveOptimizationTime(), "00:00:00");
    EXPECT_EQ(stats.GetOptimizerThreadCount(), 0);
    EXPECT_NE(stats.getStatsAsXML().find("<threadstatistics threadcount=\"0\" /><threads></threads></trevalo>"),
              std::string::npos);
}

TEST(Stats, ProcessWideStatisticsHaveOneRowPerConfiguredWorker) {
    test::TLogCapture log;
    test::TServerFolders folders("[Options]\nNumberOfThreads=3");
    ResetIOForTests();
    GetIO(folders.Ini());
    // Comes after the settings are loaded, because the statistics built by the next GetStats take
    // their row count, 3, from them.
    ResetStatsForTests();
    EXPECT_EQ(GetStats()->GetOptimizerThreadCount(), 3);
    EXPECT_EQ(GetStats(), GetStats());
    // Undone while the test's folders still exist, so that later tests do not inherit three
    // workers.
    ResetStatsForTests();
    ResetIOForTests();
}

}  // namespace
}  // namespace trv
