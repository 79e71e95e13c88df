/*
 * Exercises the logging path from the caller to the disk: Log and LogEvent put messages into a
 * process-wide queue, and a TLogThread drains it, filters lines by verbosity, writes them to a
 * daily file and hands events to syslog. The LogFormat tests call the formatting functions
 * directly, without a thread. The LoggerTest fixture swaps in its own logger, settings and syslog
 * sink, then takes them out again. Tests read the file only after WaitUntilWritten, after the
 * thread has ended, or by polling for the line, since writing happens on another thread.
 */
#include "foundation/buffered_logger.hpp"

#include <gtest/gtest.h>
#include <syslog.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "log_lines.hpp"

namespace trv {
namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

constexpr auto kBound = 20s;  // generous: only a broken logger runs into it

// Builds the instant from local calendar fields, because log lines and file names show local time;
// expected strings then hold in whichever time zone the tests run.
TLogClock::time_point LocalTimePoint(int y, int mo, int d, int h, int mi, int s, int ms) {
    std::tm tm{};
    tm.tm_year = y - 1900;
    tm.tm_mon = mo - 1;
    tm.tm_mday = d;
    tm.tm_hour = h;
    tm.tm_min = mi;
    tm.tm_sec = s;
    // -1 lets mktime work out whether daylight saving applies on that date.
    tm.tm_isdst = -1;
    // std::tm has no field for milliseconds, so they are added afterwards.
    return TLogClock::from_time_t(std::mktime(&tm)) + std::chrono::milliseconds(ms);
}

using test::ReadLines;

// Text after "<timestamp>-<letter>-".
std::string TextOf(const std::string& line) { return line.size() > 26 ? line.substr(26) : std::string(); }

// The prefix is 23 characters of timestamp plus 3 for the level, as in "-I-", hence the cut at 26.
// A file that does not exist yields an empty list, just like an empty file.
std::vector<std::string> Texts(const fs::path& file) {
    std::vector<std::string> out;
    for (const auto& l : ReadLines(file)) out.push_back(TextOf(l));
    return out;
}

// A fresh process-wide logger, a temp log folder and a captured syslog for each test.
class LoggerTest : public ::testing::Test {
protected:
    // The folder must exist and the fresh logger must be in place before a test starts its thread.
    // Tests that need another folder, level or event switch call UseSettings again.
    void SetUp() override {
        static std::atomic<int> seq{0};
        // The process id keeps parallel test runs apart, the counter keeps the tests of one run
        // apart.
        folder_ = fs::temp_directory_path() /
                  ("trv_logger_" + std::to_string(::getpid()) + "_" + std::to_string(seq++));
        // A process id can come round again, so leftovers under the same name are cleared first.
        fs::remove_all(folder_);
        fs::create_directories(folder_);
        previous_ = SetBufferedLoggerForTest(std::make_shared<TBufferedLogger>());
        UseSettings(folder_.string(), 15, false);
        // The sink can be called on the log thread while the test reads the list, hence the lock.
        // It holds this, so it must be removed before the fixture goes away.
        SetSyslogSinkForTest([this](int priority, const std::string& text) {
            std::lock_guard lock(syslogLock_);
            syslog_.emplace_back(priority, text);
        });
    }
    // Threads are locals of the test bodies and have ended by now, so nothing logs while the sink,
    // the settings and the logger are taken out and the folder is deleted.
    void TearDown() override {
        SetSyslogSinkForTest(nullptr);
        SetLogSettingsProvider(nullptr);
        SetBufferedLoggerForTest(previous_);
        fs::remove_all(folder_);
    }

    void UseSettings(std::string folder, int level, bool events) {
        // Captured by value, because the arguments are gone by the time the provider is asked.
        SetLogSettingsProvider([=] { return TLogSettings{folder, level, events}; });
    }
    // Returns a copy made under the lock, so the caller can inspect it while events may still
    // arrive.
    std::vector<std::pair<int, std::string>> Syslog() {
        std::lock_guard lock(syslogLock_);
        return syslog_;
    }
    // Goes by the real clock at the moment of the call; the day-change test computes its names
    // from its own clock instead.
    fs::path TodaysFile(const fs::path& folder) const { return LogFileName(folder.string(), TLogClock::now()); }

    fs::path folder_;
    std::shared_ptr<IBufferedLogger> previous_;
    std::mutex syslogLock_;
    std::vector<std::pair<int, std::string>> syslog_;
};

TEST(LogFormat, LineCarriesLocalTimeMillisecondsLevelLetterAndText) {
    // Single-digit hour, minute and second and a two-digit millisecond value show that each field
    // is padded with zeros.
    const auto t = LocalTimePoint(2026, 12, 13, 9, 5, 3, 45);
    struct Case {
        TLogLevel level;
        const char* line;
    };
    for (const Case& c : {Case{LL_INFO, "2026-12-13 09:05:03:045-I-abc"}, Case{LL_WARNING, "2026-12-13 09:05:03:045-W-abc"},
                          Case{LL_ERROR, "2026-12-13 09:05:03:045-E-abc"}, Case{LL_FATAL, "2026-12-13 09:05:03:045-F-abc"}}) {
        TLogMessage m("abc", 0, c.level);
        // Replaces the time of the message so that the expected line is fixed.
        m.logTime = t;
        EXPECT_EQ(FormatLogLine(m), c.line);
    }
    // Line breaks and other control characters from outside cannot forge a line.
    TLogMessage forged("job 7\r\n2026-12-13 09:05:03:045-E-forged\tline\x01\x7f", 0, LL_INFO);
    forged.logTime = t;
    // CR and LF turn into the visible pairs \r and \n; the other control characters become \x with
    // two uppercase hex digits, so a tab reads \x09 and the last byte \x7F.
    EXPECT_EQ(FormatLogLine(forged),
              "2026-12-13 09:05:03:045-I-job 7\\r\\n2026-12-13 09:05:03:045-E-forged\\x09line\\x01\\x7F");
    TLogMessage late("x y", 0, LL_INFO);
    late.logTime = LocalTimePoint(2027, 1, 2, 23, 59, 59, 900);
    EXPECT_EQ(FormatLogLine(late), "2027-01-02 23:59:59:900-I-x y");

    // The log thread's formatter reuses the date and time within a second; a sequence of lines
    // across seconds, midnight and back must come out as each line alone would.
    struct Step {
        TLogClock::time_point t;
        const char* line;
    };
    // The first two steps share a second and differ only in milliseconds, the third crosses into a
    // new year, and the fourth goes back in time. A cache that refreshed only for later times
    // would print the 2027 date there.
    const Step steps[] = {
        {LocalTimePoint(2026, 12, 31, 23, 59, 59, 0), "2026-12-31 23:59:59:000-I-s"},
        {LocalTimePoint(2026, 12, 31, 23, 59, 59, 999), "2026-12-31 23:59:59:999-I-s"},
        {LocalTimePoint(2027, 1, 1, 0, 0, 0, 1), "2027-01-01 00:00:00:001-I-s"},
        {LocalTimePoint(2026, 12, 31, 23, 59, 59, 5), "2026-12-31 23:59:59:005-I-s"},
    };
    // One formatter serves all steps, as the reused date and time live in it; a new one per step
    // could not show a stale value.
    TLogLineFormatter formatter;
    for (const Step& step : steps) {
        TLogMessage m("s", 0, LL_INFO);
        m.logTime = step.t;
        std::string out;
        formatter.Append(out, m);
        EXPECT_EQ(out, step.line);
    }
}

TEST(LogFormat, FileNameIsDailyUnderTheFolder) {
    // The last millisecond of the day still belongs to the 13th.
    const auto t = LocalTimePoint(2026, 12, 13, 23, 59, 59, 999);
    struct Case {
        const char* folder;
        const char* name;
    };
    // A trailing slash makes no difference, and an empty folder leaves the bare file name.
    for (const Case& c : {Case{"/var/log/trevalo", "/var/log/trevalo/Trevalo_20261213.log"},
                          Case{"/var/log/trevalo/", "/var/log/trevalo/Trevalo_20261213.log"},
                          Case{"logs", "logs/Trevalo_20261213.log"}, Case{"", "Trevalo_20261213.log"}}) {
        EXPECT_EQ(LogFileName(c.folder, t), fs::path(c.name)) << c.folder;
    }
    EXPECT_EQ(LogFileName("logs", LocalTimePoint(2027, 1, 1, 0, 0, 0, 0)), fs::path("logs/Trevalo_20270101.log"));
}

TEST(LogFormat, EventIdMapsToSyslogPriority) {
    struct Case {
        uint32_t id;
        int priority;
    };
    // The rows sit on the edges: up to 511 is information, 512 to 767 a warning, 768 and above an
    // error. The largest id would come out as -1 if it were treated as signed, and so land in the
    // lowest group.
    for (const Case& c : {Case{0, LOG_INFO}, Case{256, LOG_INFO}, Case{511, LOG_INFO}, Case{512, LOG_WARNING}, Case{600, LOG_WARNING},
                          Case{767, LOG_WARNING}, Case{768, LOG_ERR}, Case{0xFFFFFFFFu, LOG_ERR}})
        EXPECT_EQ(EventPriority(c.id), c.priority) << c.id;
}

// No log thread runs here, so nothing but the test itself takes messages out of the queue.
TEST_F(LoggerTest, QueueIsFirstInFirstOutAndEmptyDequeueIsSafe) {
    auto logger = GetBufferedLogger();
    EXPECT_FALSE(logger->Dequeue().has_value());
    logger->Log("one");
    logger->Log("two", 7, LL_ERROR);
    logger->LogEvent(600, "three", "dropped");
    EXPECT_EQ(logger->getSize(), 3);

    auto a = logger->Dequeue();
    ASSERT_TRUE(a);
    EXPECT_EQ(a->msg, "one");
    // Text alone gets verbosity 4 and level LL_INFO, which is why "alone" disappears in the filter
    // test once the level drops to 3.
    EXPECT_EQ(a->verbosity, 4);
    EXPECT_EQ(a->level, LL_INFO);
    EXPECT_FALSE(a->isEvent);
    auto b = logger->Dequeue();
    ASSERT_TRUE(b);
    EXPECT_EQ(b->verbosity, 7);
    EXPECT_EQ(b->level, LL_ERROR);
    auto c = logger->Dequeue();
    ASSERT_TRUE(c);
    EXPECT_TRUE(c->isEvent);
    EXPECT_EQ(c->id, 600u);
    // The event keeps its id and first text; the second text is not part of the message.
    EXPECT_EQ(c->msg, "three");
    EXPECT_EQ(logger->getSize(), 0);
    EXPECT_FALSE(logger->Dequeue().has_value());
}

// Which lines reach the file for a given LoggingLevel; events never do.
TEST_F(LoggerTest, VerbosityFilter) {
    struct Case {
        int level;
        std::vector<std::string> written;
    };
    // A line is written when its verbosity is at most the configured level. The severity plays no
    // part: at level 3 the LL_FATAL line v4 is dropped, at -1 the LL_ERROR line v0. v16 exceeds
    // even 15 and appears in no row.
    const std::vector<Case> cases = {
        {15, {"v-1", "v0", "v3", "alone", "v4", "v15"}},
        {4, {"v-1", "v0", "v3", "alone", "v4"}},
        {3, {"v-1", "v0", "v3"}},
        {0, {"v-1", "v0"}},
        {-1, {"v-1"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.level);
        // Each level writes to its own folder so the results do not mix; adding 10 keeps the names
        // free of a minus sign, -1 becoming "9".
        const fs::path sub = folder_ / std::to_string(c.level + 10);
        fs::create_directories(sub);
        UseSettings(sub.string(), c.level, false);
        {
            TLogThread thread;
            thread.Start();
            auto logger = GetBufferedLogger();
            logger->Log("v-1", -1, LL_WARNING);
            logger->Log("v0", 0, LL_ERROR);
            logger->Log("v3", 3, LL_INFO);
            logger->Log("alone");
            logger->LogEvent(256, "event", "");
            logger->Log("v4", 4, LL_FATAL);
            logger->Log("v15", 15, LL_INFO);
            logger->Log("v16", 16, LL_INFO);
            ASSERT_TRUE(thread.WaitUntilWritten(kBound));
            // Flushed while the thread still runs.
            EXPECT_EQ(Texts(TodaysFile(sub)), c.written);
        }
        // Read again after the thread is gone: shutting down must neither add nor repeat lines.
        EXPECT_EQ(Texts(TodaysFile(sub)), c.written);
    }
    // A line with text alone is tagged as information.
    int alone = 0;
    // Folder "25" belongs to the row with level 15.
    for (const auto& line : ReadLines(TodaysFile(folder_ / "25"))) {
        if (TextOf(line) != "alone") continue;
        ++alone;
        EXPECT_EQ(line.substr(23, 3), "-I-");
    }
    // Without this count the loop would pass even if the line were missing.
    EXPECT_EQ(alone, 1);
}

TEST_F(LoggerTest, EverythingQueuedBeforeTerminateIsWritten) {
    auto logger = GetBufferedLogger();
    {
        TLogThread thread;
        thread.Start();
        for (int i = 0; i < 1000; ++i) logger->Log("m" + std::to_string(i), 0, LL_INFO);
        // Terminate comes right after the last Log, so most likely with lines still queued; the
        // thread has to drain them before WaitFor returns.
        thread.Terminate();
        thread.WaitFor();
        // Checked inside the block, so the thread's destructor cannot be what emptied the queue.
        EXPECT_EQ(logger->getSize(), 0);
    }
    const auto texts = Texts(TodaysFile(folder_));
    ASSERT_EQ(texts.size(), 1000u);
    for (int i = 0; i < 1000; ++i) EXPECT_EQ(texts[i], "m" + std::to_string(i));
}

// A line reaches the file as soon as it is logged, not at the thread's next pause (here an hour):
// a process killed outright loses no more than what it logged in its last moment.
TEST_F(LoggerTest, ALineReachesTheFileWithoutWaitingForAPause) {
    auto logger = GetBufferedLogger();
    TLogThreadOptions options;
    // With an hour between pauses, a line that had to wait for the next one would miss the time
    // limit below.
    options.idleSleep = std::chrono::hours(1);
    TLogThread thread(options);
    thread.Start();
    const fs::path file = TodaysFile(folder_);
    for (const char* line : {"first", "second"}) {
        logger->Log(line, 0, LL_INFO);
        bool written = false;
        // Polls the file instead of calling WaitUntilWritten, so that Log alone has to bring about
        // the write. 3000 looks at 10 ms each allow about 30 seconds.
        for (int look = 0; look < 3000 && !written; ++look) {
            const auto texts = Texts(file);
            written = !texts.empty() && texts.back() == line;
            if (!written) std::this_thread::sleep_for(10ms);
        }
        EXPECT_TRUE(written) << line;
    }
    // Stopping must also cut the long pause short, or WaitFor would block for up to an hour.
    thread.Terminate();
    thread.WaitFor();
}

TEST_F(LoggerTest, ThreadNeverStartedStillWritesOutTheQueueWhenFreed) {
    auto logger = GetBufferedLogger();
    {
        // Destroying the thread object at the end of the block must write the queue, although
        // Start was never called.
        TLogThread thread;
        logger->Log("queued before start");
        EXPECT_FALSE(thread.WaitUntilWritten(1ms)) << "nothing writes before Start";
    }
    EXPECT_EQ(Texts(TodaysFile(folder_)), std::vector<std::string>{"queued before start"});
}

// Producers on several threads while the log thread drains: nothing lost, each producer's order kept,
// every line complete.
TEST_F(LoggerTest, ConcurrentProducersLoseNothing) {
    constexpr int kProducers = 6;
    constexpr int kEach = 500;
    auto logger = GetBufferedLogger();
    {
        // The empty first option leaves the clock at its default; the 1 ms pause lets draining and
        // idling alternate often while the producers run.
        TLogThread thread(TLogThreadOptions{{}, 1ms});
        thread.Start();
        std::vector<std::thread> producers;
        for (int p = 0; p < kProducers; ++p)
            producers.emplace_back([p, &logger] {
                for (int i = 0; i < kEach; ++i) logger->Log("p" + std::to_string(p) + ":" + std::to_string(i), 1, LL_WARNING);
            });
        // Joined before the block ends, so that all lines are queued when the thread object is
        // destroyed and writes out the rest.
        for (auto& t : producers) t.join();
    }
    // Holds the next number expected from each producer, starting at 0. Lines of different
    // producers may interleave freely; only the order within one is fixed.
    std::map<int, int> next;
    const auto lines = ReadLines(TodaysFile(folder_));
    ASSERT_EQ(lines.size(), size_t{kProducers} * kEach);
    for (const auto& line : lines) {
        ASSERT_EQ(line.substr(23, 3), "-W-") << line;
        const std::string text = TextOf(line);
        const auto colon = text.find(':');
        ASSERT_NE(colon, std::string::npos) << line;
        // For "p3:17" the text between the p and the colon gives producer 3, the rest gives number
        // 17.
        const int p = std::stoi(text.substr(1, colon - 1));
        EXPECT_EQ(std::stoi(text.substr(colon + 1)), next[p]++) << line;
    }
}

TEST_F(LoggerTest, EventsGoToSyslogOnlyWhenEnabledAndAreNeverFiltered) {
    auto logger = GetBufferedLogger();
    UseSettings(folder_.string(), -1, true);  // even a negative level lets events through
    {
        TLogThread thread;
        thread.Start();
        logger->LogEvent(256, "", "");
        logger->LogEvent(511, "info text", "ignored");
        logger->LogEvent(600, "careful", "");
        logger->LogEvent(768, "broken\nline", "");
        ASSERT_TRUE(thread.WaitUntilWritten(kBound));
    }
    // An empty text leaves just the bracketed id, the second text is absent, and a line break is
    // escaped as in the file.
    const std::vector<std::pair<int, std::string>> expected = {{LOG_INFO, "[256]"},
                                                               {LOG_INFO, "[511] info text"},
                                                               {LOG_WARNING, "[600] careful"},
                                                               {LOG_ERR, "[768] broken\\nline"}};
    EXPECT_EQ(Syslog(), expected);
    EXPECT_TRUE(Texts(TodaysFile(folder_)).empty()) << "events never reach the file";

    UseSettings(folder_.string(), 15, false);
    {
        TLogThread thread;
        thread.Start();
        logger->LogEvent(256, "quiet", "");
        ASSERT_TRUE(thread.WaitUntilWritten(kBound));
    }
    // The sink keeps collecting across both threads, so an unchanged count means that the second
    // run added nothing.
    EXPECT_EQ(Syslog().size(), expected.size()) << "with event logging off an event produces nothing";
    EXPECT_TRUE(Texts(TodaysFile(folder_)).empty());
}

// A log folder that cannot be used is reported once; the thread keeps retrying and resumes writing
// as soon as the file can be opened.
TEST_F(LoggerTest, UnopenableFileIsReportedOnceAndRetried) {
    // The folder is deliberately not created, so opening the file fails.
    const fs::path missing = folder_ / "not-yet";
    UseSettings(missing.string(), 15, false);
    auto logger = GetBufferedLogger();
    TLogThread thread(TLogThreadOptions{{}, 1ms});
    thread.Start();
    for (int i = 0; i < 5; ++i) {
        logger->Log("lost " + std::to_string(i));
        // Waiting after each line forces separate passes, so the single notice below stands for
        // several failures and not for one batch.
        ASSERT_TRUE(thread.WaitUntilWritten(kBound));
    }
    auto notices = Syslog();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].first, LOG_ERR);
    EXPECT_NE(notices[0].second.find(TodaysFile(missing).string()), std::string::npos) << notices[0].second;

    fs::create_directories(missing);
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    // The retry happens on the log thread at a time the test cannot know, so it loops until the
    // file appears; the deadline stops a thread that never recovers.
    while (!fs::exists(TodaysFile(missing)) && std::chrono::steady_clock::now() < deadline)
        ASSERT_TRUE(thread.WaitUntilWritten(kBound));  // each pass is followed by a retry
    ASSERT_TRUE(fs::exists(TodaysFile(missing)));
    logger->Log("back");
    ASSERT_TRUE(thread.WaitUntilWritten(kBound));
    // Lines logged during the outage are not kept for later: only the one logged after the file
    // opened is there.
    EXPECT_EQ(Texts(TodaysFile(missing)), std::vector<std::string>{"back"});
    EXPECT_EQ(Syslog().size(), 1u);
}

// At the first idle step of a new day the file is switched; a folder that fails on that day is
// retried too.
TEST_F(LoggerTest, DayChangeSwitchesFiles) {
    // Atomic because the log thread reads the clock while the test moves it. It is declared before
    // the thread and so outlives it, as the lambda below refers to it.
    std::atomic<TLogClock::rep> clock{LocalTimePoint(2026, 12, 13, 23, 59, 59, 900).time_since_epoch().count()};
    auto now = [&clock] { return TLogClock::time_point(TLogClock::duration(clock.load())); };
    const fs::path day1 = LogFileName(folder_.string(), now());
    auto logger = GetBufferedLogger();

    TLogThread thread(TLogThreadOptions{now, 1ms});
    thread.Start();
    logger->Log("before midnight");
    ASSERT_TRUE(thread.WaitUntilWritten(kBound));

    // Moves only 1.1 seconds ahead, yet across midnight.
    clock = LocalTimePoint(2026, 12, 14, 0, 0, 1, 0).time_since_epoch().count();
    const fs::path day2 = LogFileName(folder_.string(), now());
    ASSERT_NE(day1, day2);
    // Two completed passes guarantee an idle step in between that saw the new date.
    ASSERT_TRUE(thread.WaitUntilWritten(kBound));
    ASSERT_TRUE(thread.WaitUntilWritten(kBound));
    // Logged only after the switch. Without the two waits above, the line could be written before
    // an idle step and end up in the old day's file.
    logger->Log("after midnight");
    ASSERT_TRUE(thread.WaitUntilWritten(kBound));

    EXPECT_EQ(Texts(day1), std::vector<std::string>{"before midnight"});
    EXPECT_EQ(Texts(day2), std::vector<std::string>{"after midnight"});
}

TEST_F(LoggerTest, ReplacedLoggerIsFreshAndGetterIsStable) {
    auto a = GetBufferedLogger();
    EXPECT_EQ(a, GetBufferedLogger());
    a->Log("left behind");
    // Passing null returns the current logger and leaves none set, so the next GetBufferedLogger
    // has to create one.
    auto old = SetBufferedLoggerForTest(nullptr);
    EXPECT_EQ(old, a);
    auto b = GetBufferedLogger();
    EXPECT_NE(a, b);
    EXPECT_EQ(b->getSize(), 0);
    // The queued message stays with the old logger and is not carried over to the new one.
    EXPECT_EQ(a->getSize(), 1);
}

}  // namespace
}  // namespace trv
