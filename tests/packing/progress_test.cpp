/*
 * Checks the progress object that a packing search uses to report figures and to carry stop
 * requests. Figures handed to TProgress go straight through to the Progress record of the job it
 * was built on, and the tests read them back there. The stop side is shared state between threads:
 * a stop is either for the current container only or for the whole run, and QuittingNotJustCurLC
 * tells the two apart. Sequential tests fix the results for given orders of calls, and the last
 * two run real threads against one object or one job.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "model/job.hpp"
#include "packing/progress.hpp"

namespace trv {
namespace {

// The 17 passed to Update as its fifth argument must not end up in numloaded, which keeps the 5
// set beforehand. Only UpdateLoaded moves it.
TEST(Progress, UpdateWritesSearchFiguresButNotLoadedUnits) {
    TJob job(CALLER_TCP, JIF_LONG_NEW);
    job.Progress.numloaded = 5;
    TProgress p(&job);
    p.Update(3, 100, 7, 60, 17, 81.5, 42.25);
    EXPECT_EQ(job.Progress.curiter, 3);
    EXPECT_EQ(job.Progress.maxiter, 100);
    EXPECT_EQ(job.Progress.realsec, 7);
    EXPECT_EQ(job.Progress.maxsec, 60);
    EXPECT_EQ(job.Progress.bestvolumeperc, 81.5);
    EXPECT_EQ(job.Progress.bestweightperc, 42.25);
    EXPECT_EQ(job.Progress.numloaded, 5);
    p.UpdateLoaded(17);
    EXPECT_EQ(job.Progress.numloaded, 17);
}

TEST(Progress, NegativeContainerCountLeavesContainerFields) {
    TJob job(CALLER_TCP, JIF_LONG_NEW);
    TProgress p(&job);
    p.UpdateCntnr(2, 1);
    // A negative count makes the call leave both fields alone, so the index 3 that comes with it
    // is not stored either and the record still reads 2 and 1.
    p.UpdateCntnr(-1, 3);
    EXPECT_EQ(job.Progress.containercnt, 2);
    EXPECT_EQ(job.Progress.containerix, 1);
    // Zero is a real count, so this call does write 0 and 4.
    p.UpdateCntnr(0, 4);
    EXPECT_EQ(job.Progress.containercnt, 0);
    EXPECT_EQ(job.Progress.containerix, 4);
}

TEST(Progress, WithoutJobEveryUpdateIsAccepted) {
    TProgress p(nullptr);
    p.Update(1, 2, 3, 4, 5, 6, 7);
    p.UpdateLoaded(1);
    p.UpdateCntnr(1, 1);
    p.Reset();
    p.NextLCReset(0);
    EXPECT_FALSE(p.quitting);
    EXPECT_FALSE(p.robotokfound);
    EXPECT_FALSE(p.quitIsCurLC);
    EXPECT_EQ(p.TotalTime, 0u);
}

TEST(Progress, QuittingNotJustCurLC) {
    struct Case {
        bool quitting, curLC, expected;
    };
    // The last row is the odd one: a current-container mark without quitting set is not a stop at
    // all, so it must answer false.
    const Case cases[] = {{false, false, false}, {true, false, true}, {true, true, false}, {false, true, false}};
    for (const Case& c : cases) {
        TProgress p(nullptr);
        p.quitting = c.quitting;
        p.quitIsCurLC = c.curLC;
        EXPECT_EQ(p.QuittingNotJustCurLC(), c.expected) << c.quitting << c.curLC;
    }
    TProgress p(nullptr);
    p.StopCurLC();
    EXPECT_TRUE(p.quitting);
    EXPECT_FALSE(p.QuittingNotJustCurLC());
    p.EndCurLCStop();
    EXPECT_FALSE(p.quitting);
    EXPECT_FALSE(p.quitIsCurLC);
}

// The stops in the orders they can come in: a stop of the whole run (an interrupt) stands against
// any later current-container stop and the end of one.
TEST(Progress, StopOfTheRunOutlastsCurrentContainerStops) {
    enum tOp { opCur, opRun, opEnd };
    struct tCase {
        std::vector<tOp> ops;
        bool quitting, wholeRun;
    };
    // The row with opCur, opRun, opEnd matters most: the run stop arrives while a container stop
    // is pending, and ending the container stop must not clear quitting with it.
    const tCase cases[] = {
        {{opCur}, true, false},
        {{opRun}, true, true},
        {{opCur, opEnd}, false, false},
        {{opCur, opRun}, true, true},
        {{opRun, opCur}, true, true},
        {{opCur, opRun, opEnd}, true, true},
        {{opRun, opCur, opEnd}, true, true},
        {{opEnd}, false, false},
    };
    for (const tCase& c : cases) {
        TProgress p(nullptr);
        std::string trace;
        for (tOp op : c.ops) {
            trace += op == opCur ? "cur " : op == opRun ? "run " : "end ";
            if (op == opCur) p.StopCurLC();
            if (op == opRun) p.StopRun();
            if (op == opEnd) p.EndCurLCStop();
        }
        EXPECT_EQ(p.quitting.load(), c.quitting) << trace;
        EXPECT_EQ(p.QuittingNotJustCurLC(), c.wholeRun) << trace;
    }
}

// A stop of the current loaded container, set and ended by another thread, must never read as a stop
// of the whole run.
TEST(Progress, CurrentContainerStopNeverReadsAsRunStop) {
    TProgress p(nullptr);
    std::atomic<bool> done{false};
    // If a reader could see quitting set before the current-container mark, or still set after the
    // mark was cleared, the loop below would count it as a run stop.
    std::thread other([&] {
        for (int i = 0; i < 20000; ++i) {
            p.StopCurLC();
            p.EndCurLCStop();
        }
        done = true;
    });
    int64_t wrong = 0;
    while (!done.load()) wrong += p.QuittingNotJustCurLC() ? 1 : 0;
    other.join();
    EXPECT_EQ(wrong, 0);
}

// Several search threads write one job's record while a reader polls it.
TEST(Progress, ThreadsWriteOneJobRecord) {
    TJob job(CALLER_TCP, JIF_LONG_NEW);
    std::atomic<bool> stop{false};
    std::thread reader([&] {
        while (!stop.load()) (void)job.getProgress();
    });
    std::thread writers[3];
    for (int t = 0; t < 3; ++t) {
        // The thread number is captured by value because the loop changes t while the threads run.
        // Each writer has its own TProgress, and only the job is shared.
        writers[t] = std::thread([&job, t] {
            TProgress p(&job);
            for (int i = 0; i < 2000; ++i) {
                p.Update(i, 2000, t, 60, 0, i / 20.0, t);
                p.UpdateLoaded(i);
                p.UpdateCntnr(t, i);
            }
        });
    }
    // The writers are joined before the reader is told to stop, so polling goes on for as long as
    // anything is written.
    for (auto& w : writers) w.join();
    stop = true;
    reader.join();
    // Whichever thread writes last, its final Update passed iteration 1999 of 2000, so these two
    // are certain. The seconds and the container count depend on the thread number and are not
    // checked.
    EXPECT_EQ(job.Progress.maxiter, 2000);
    EXPECT_EQ(job.Progress.curiter, 1999);
}

}  // namespace
}  // namespace trv
