/*
 * Exercises a job as the threads around it see it: its id texts, status bits, progress, payload
 * sizes, thread count and link to the driver that runs it. The status is a set of bits, changed by
 * replacing it whole or by clearing some bits and setting others, and a change wakes whoever waits
 * on it. An interrupt passes through the job to the linked driver only while the job is running.
 * The concurrent tests use atomics as gates, so that they reach the interleaving they want without
 * depending on sleeps.
 */
#include "model/job.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <future>
#include <stdexcept>
#include <string>
#include <thread>
#include <type_traits>

#include "foundation/thread_sync.hpp"

namespace trv {
namespace {

TEST(Job, CreatedQueuedWithDefaults) {
    TJob job(CALLER_SQLSERVER, JIF_LOCUS);
    EXPECT_EQ(job.Status.load(), jsQueued);
    EXPECT_EQ(job.getCaller(), CALLER_SQLSERVER);
    EXPECT_EQ(job.getIdFormat(), JIF_LOCUS);
    EXPECT_EQ(job.getDebugIter(), -1);
    EXPECT_EQ(job.getDebugLC(), -1);
    EXPECT_EQ(job.getNumThreads(), 1);
    EXPECT_FALSE(job.getUseCallback());
    EXPECT_FALSE(job.hasError.load());
    EXPECT_EQ(job.getParentOptimizer(), nullptr);
    // No id has been put yet, so the short form is empty rather than a row of zeros.
    EXPECT_EQ(job.getIdStr(JIF_SHORT), "");
    EXPECT_GT(job.getProcessId(), 0);
    EXPECT_GE(job.getAge(), 0);
}

TEST(Job, IdsInEveryForm) {
    TJob job(CALLER_TCP, JIF_LONG_NEW);
    job.putId("00000012", "127.0.0.1", 10101);
    EXPECT_EQ(job.getIdStr(JIF_SHORT), "00000012");
    EXPECT_EQ(job.getIdStr(JIF_LONG), "00000012|127.0.0.1:10101");
    EXPECT_EQ(job.getIdStr(JIF_LONG_NEW), "00000012-127.0.0.1-10101");
    EXPECT_EQ(job.getIdStr(JIF_LOCUS), "00000012-127.0.0.1-10101");
    // Without an argument the id comes in the format given to the constructor, here JIF_LONG_NEW.
    EXPECT_EQ(job.getId(), "00000012-127.0.0.1-10101");
    job.putId("7", "10.0.0.1", 80);
    // The port is padded to five digits, 80 becoming 00080, while the short id stays as it was
    // given: "7" is not widened.
    EXPECT_EQ(job.getIdStr(JIF_LONG), "7|10.0.0.1:00080");
    EXPECT_EQ(job.getId(), "7-10.0.0.1-00080");
    EXPECT_EQ(TJob::CreateId(12, 345, "127.0.0.1", 10101), "00000012-00000345-127.0.0.1-10101");
    // The minus sign comes on top of the eight digits, so a negative number makes the text one
    // character longer.
    EXPECT_EQ(TJob::CreateId(-5, 0, "h", 7), "-00000005-00000000-h-00007");
}

TEST(Job, StatusTextIsTheHighestBit) {
    struct Case {
        TJobStatus status;
        const char* text;
    };
    // The highest bit that has a text decides. 6 is 4 + 2 and reads as the 4, "Completed"; 34 is
    // 32 + 2, and as 32 has no text of its own, the 2 shows through as "In Progress". With no
    // known bit at all the answer is "Unknown".
    const Case cases[] = {
        {jsQueued, "Queued"},
        {jsInProgress, "In Progress"},
        {6, "Completed"},
        {34, "In Progress"},
        {32, "Unknown"},
        {0, "Unknown"},
        {8, "Not found"},
        {16 | 4, "Interrupted"},
        {jsCompleted, "Completed"},
    };
    TJob job(CALLER_TCP, JIF_SHORT);
    for (const auto& c : cases) {
        job.putStatus(c.status);
        EXPECT_EQ(job.getStatus(), c.text) << int(c.status);
    }
    // Taking the job: queued and in-progress cleared, in-progress set, other bits kept.
    job.putStatus(jsQueued | jsManual);
    // The first argument names the bits to clear and the second the bits to set, so jsManual,
    // named in neither, survives.
    job.UpdateStatus(jsQueued | jsInProgress, jsInProgress);
    EXPECT_EQ(job.Status.load(), jsInProgress | jsManual);
}

// The bits can only change through the setters, and each setter wakes a waiter that is already
// asleep: the wait's own bound is an hour, so a missed wake-up fails the test's guard.
template <class J>
concept StatusStorable = requires(J& job) { job.Status.store(jsCompleted); };
static_assert(!StatusStorable<TJob>);
// The doubled parentheses make decltype yield a reference to the member, so this tests the plain
// assignment job.Status = x, next to the store() call ruled out above.
static_assert(!std::is_assignable_v<decltype((std::declval<TJob&>().Status)), TJobStatus>);

TEST(Job, EveryStatusChangeWakesAWaiter) {
    struct TCase {
        const char* what;
        void (*change)(TJob&);
        TJobStatus after;
    };
    // Each change starts from a new, queued job. putStatus replaces the whole value, which is why
    // the last two cases end with exactly the bit they put and no jsQueued beside it.
    const TCase cases[] = {
        {"taken", [](TJob& j) { j.UpdateStatus(jsQueued, jsInProgress); }, jsInProgress},
        {"interrupted in the queue", [](TJob& j) { j.UpdateStatus(jsQueued, jsInterrupted); }, jsInterrupted},
        {"completed", [](TJob& j) { j.putStatus(jsCompleted); }, jsCompleted},
        {"manual", [](TJob& j) { j.putStatus(jsManual); }, jsManual},
    };
    for (const TCase& c : cases) {
        TJob job(CALLER_TCP, JIF_SHORT);
        std::atomic<bool> looked{false};
        // The stop test runs under the wait's lock: once it has run, the waiter is asleep or about
        // to be, and the change must reach it.
        auto waiter = std::async(std::launch::async, [&] {
            // The stop test answers false, so within the hour only a change away from jsQueued can
            // end this wait.
            return job.WaitForStatusChange(jsQueued, std::chrono::hours(1), [&] {
                looked = true;
                return false;
            });
        });
        while (!looked.load()) std::this_thread::yield();
        c.change(job);
        if (waiter.wait_for(std::chrono::seconds(20)) != std::future_status::ready) {
            ADD_FAILURE() << c.what << ": the waiter was not woken";
            // Leaving the test normally would hang: the destructor of a future from std::async
            // blocks until its thread ends, which could take the full hour. _Exit skips
            // destructors, and it need not flush the streams, so that is done first.
            std::fflush(nullptr);
            std::_Exit(1);
        }
        EXPECT_EQ(waiter.get(), c.after) << c.what;
    }
}

TEST(Job, ProgressAsXmlAttributes) {
    TJob job(CALLER_TCP, JIF_SHORT);
    job.Progress.containercnt = 3;
    job.Progress.containerix = 1;
    job.Progress.curiter = 120;
    job.Progress.maxiter = 1000;
    job.Progress.realsec = 4;
    job.Progress.maxsec = 60;
    job.Progress.numloaded = 250;
    job.Progress.bestvolumeperc = 87.5;
    job.Progress.bestweightperc = 0.1;
    // The text begins with a space so that it can follow an element name directly. Fractions
    // appear in short form, 0.1 and not a long binary expansion.
    EXPECT_EQ(job.getProgress(),
              " containercnt=\"3\" containerix=\"1\" curiter=\"120\" maxiter=\"1000\" realsec=\"4\""
              " maxsec=\"60\" numloaded=\"250\" bestvolumeperc=\"87.5\" bestweightperc=\"0.1\"");
}

TEST(Job, PayloadsAndTheirSizes) {
    TJob job(CALLER_TCP, JIF_SHORT);
    job.putPayloadIn("<vexlo/>", JP_XML);
    // Sizes are in bytes at two per UTF-16 unit: the 8 characters here give 16, and the 10 digits
    // below give 20.
    EXPECT_EQ(job.getSize(), 16);
    EXPECT_EQ(job.getPayloadType(), JP_XML);
    EXPECT_EQ(job.getPayloadIn(), "<vexlo/>");
    job.putPayloadOut("0123456789");
    EXPECT_EQ(job.getPayloadOutLength(), 20);
    // Sizes count UTF-16 units: "é" is one unit, a character outside the basic plane two.
    job.putPayloadOut("\xc3\xa9\xf0\x9f\x93\xa6");
    // One unit for the first character and two for the second make 3 units, so 6 bytes, although
    // the UTF-8 input also has 6 bytes only by coincidence.
    EXPECT_EQ(job.getPayloadOutLength(), 6);
}

TEST(Job, FlagsAndThreads) {
    TJob job(CALLER_MAIN_THREAD, JIF_SHORT);
    job.putSaveToFile(true, true);
    EXPECT_TRUE(job.getSaveToFile());
    EXPECT_TRUE(job.getDeleteAfterSaving());
    job.putDebugInfo(5, 2);
    EXPECT_EQ(job.getDebugIter(), 5);
    EXPECT_EQ(job.getDebugLC(), 2);
    job.putSiteId("site");
    job.putSolutionId("load1");
    EXPECT_EQ(job.getSiteId(), "site");
    EXPECT_EQ(job.getSolutionId(), "load1");
    job.putUseCallback(true);
    job.putSendToCustom(true);
    EXPECT_TRUE(job.getUseCallback());
    EXPECT_TRUE(job.getSendToCustom());
    struct Case {
        int32_t n, maxnum, expected;
    };
    // The first number is a bit mask, and the thread count is its number of set bits, capped by
    // the second number. 15 has four bits and 5 has two; 255 has eight but is capped at 3. Zero
    // and negative masks give 0.
    for (const Case c :
         {Case{15, 1000, 4}, Case{5, 1000, 2}, Case{255, 3, 3}, Case{0, 1000, 0}, Case{-1, 1000, 0}}) {
        job.putNumThreads(c.n, c.maxnum);
        EXPECT_EQ(job.getNumThreads(), c.expected) << c.n;
    }
}

TEST(Job, CpuTimeGrowsWithWork) {
    const int64_t before = TJob::getCPUTime();
    volatile double x = 0;
    // x is volatile so that the loop cannot be optimised away. The check below allows equality, as
    // the clock may be too coarse to show the work.
    for (int i = 0; i < 20000000; ++i) x = x + i * 0.5;
    EXPECT_GE(TJob::getCPUTime(), before);
    EXPECT_GE(before, 0);
}

// The count goes up before the throw, so a failing interrupt is still seen to have arrived.
struct TFakeDriver : IJobInterruptTarget {
    std::atomic<int> interrupts{0};
    bool fail = false;
    void InterruptOptimizer() override {
        ++interrupts;
        if (fail) throw std::runtime_error("run already ended");
    }
};

TEST(Job, InterruptReachesOnlyTheRunOfThisJob) {
    TFakeDriver driver;
    TJob job(CALLER_TCP, JIF_SHORT);
    job.putInterrupt();  // no driver: nothing
    job.putParentOptimizer(&driver);
    job.putInterrupt();  // still queued: nothing to stop
    EXPECT_EQ(driver.interrupts.load(), 0);

    job.UpdateStatus(jsQueued | jsInProgress, jsInProgress);
    job.putInterrupt();
    EXPECT_EQ(driver.interrupts.load(), 1);

    driver.fail = true;  // an error of the driver is swallowed
    EXPECT_NO_THROW(job.putInterrupt());
    EXPECT_EQ(driver.interrupts.load(), 2);
    driver.fail = false;

    // The run ends: the worker unlinks and its driver moves on to the next job.
    job.putParentOptimizer(nullptr);
    // The job is still in progress here; only the missing link keeps the interrupt from the
    // driver.
    job.putInterrupt();
    EXPECT_EQ(driver.interrupts.load(), 2);

    // A finished job never interrupts, even while still linked.
    TJob done(CALLER_TCP, JIF_SHORT);
    done.putParentOptimizer(&driver);
    done.putStatus(jsCompleted);
    done.putInterrupt();
    // The in-progress bit alone does not let an interrupt through: with the interrupted bit beside
    // it the job counts as finished.
    done.putStatus(jsInProgress | jsInterrupted);
    done.putInterrupt();
    EXPECT_EQ(driver.interrupts.load(), 2);
}

TEST(Job, UnlinkingWaitsForAnInterruptInFlight) {
    // After putParentOptimizer(nullptr) returns, no interrupt may still be running in the driver.
    struct TSlowDriver : IJobInterruptTarget {
        // inside is true only during the call, while entered stays true once set, so the test can
        // wait for the call to begin without missing it.
        std::atomic<bool> inside{false};
        std::atomic<bool> entered{false};
        std::atomic<bool> release{false};
        void InterruptOptimizer() override {
            inside = true;
            entered = true;
            while (!release.load()) std::this_thread::yield();
            inside = false;
        }
    } driver;
    TJob job(CALLER_TCP, JIF_SHORT);
    job.putStatus(jsInProgress);
    job.putParentOptimizer(&driver);
    std::thread tcp([&] { job.putInterrupt(); });
    while (!driver.entered.load()) std::this_thread::yield();
    // The release has to come from a third thread, since this one is about to block in
    // putParentOptimizer until the interrupt has left the driver. If unlinking did not wait,
    // inside could still be true at the check.
    std::thread releaser([&] { driver.release = true; });
    job.putParentOptimizer(nullptr);
    EXPECT_FALSE(driver.inside.load());
    tcp.join();
    releaser.join();
}

TEST(Job, FreeingAndNextStageEndTheBarrier) {
    auto job = std::make_unique<TJob>(CALLER_TCP, JIF_SHORT);
    job->putId("00000099", "127.0.0.1", 10101);
    auto sync = GetThreadSync(job->getId());
    // Moving to the next stage ends the synchronisation object kept under the job's id, so the
    // same id leads to a different one afterwards. Destroying the job does the same again.
    job->ResetForNextStage();
    auto next = GetThreadSync(job->getId());
    EXPECT_NE(next, sync);
    job.reset();
    EXPECT_NE(GetThreadSync("00000099-127.0.0.1-10101"), next);
    // The lookup above was made after the job was gone, so no destructor will end that entry, and
    // it is released by hand.
    ReleaseThreadSync("00000099-127.0.0.1-10101");
}

TEST(Job, StatusAndProgressReadWhileTheWorkerWrites) {
    TJob job(CALLER_TCP, JIF_SHORT);
    std::atomic<bool> stop{false};
    std::thread poller([&] {
        while (!stop.load()) {
            const std::string s = job.getStatus();
            EXPECT_FALSE(s.empty());
            EXPECT_EQ(job.getProgress().front(), ' ');
            // The text is not looked at; the call is there to overlap with putPayloadOut in the
            // writing thread.
            job.getPayloadOut();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        job.Progress.curiter = i;
        job.Progress.bestvolumeperc = i / 10.0;
        // The first pass takes the job. Later passes clear and set the same bit, and a reader must
        // not see a moment without a status in between.
        job.UpdateStatus(jsQueued | jsInProgress, jsInProgress);
        job.putPayloadOut(std::to_string(i));
    }
    job.UpdateStatus(jsInProgress, jsCompleted);
    stop.store(true);
    poller.join();
    EXPECT_EQ(job.getStatus(), "Completed");
}

}  // namespace
}  // namespace trv
