// Process-wide log queue and the one thread that writes it out. Every thread logs through
// GetBufferedLogger() and never touches a file: a caller only appends to the queue under a short
// lock; the log thread writes the daily file "<LogFolder>/Trevalo_yyyymmdd.log" and sends events
// to syslog.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

namespace trv {

enum TLogLevel : uint8_t { LL_INFO = 0, LL_WARNING = 1, LL_ERROR = 2, LL_FATAL = 3 };

// "I", "W", "E", "F".
char LogLevelLetter(TLogLevel level);

using TLogClock = std::chrono::system_clock;

struct TLogMessage {
    bool isEvent = false;  // true: for syslog, never for the file
    uint32_t id = 0;       // event id (events only)
    TLogClock::time_point logTime{};
    std::string msg;
    int32_t verbosity = 0;  // file lines: written only when at most the configured LoggingLevel
    TLogLevel level = LL_INFO;

    TLogMessage() = default;
    // A file line, stamped now.
    TLogMessage(std::string s, int32_t verbosity, TLogLevel level);
    // An event, stamped now; s2 is accepted and not kept.
    TLogMessage(uint32_t id, std::string s1, std::string_view s2);
};

class IBufferedLogger {
public:
    virtual ~IBufferedLogger() = default;
    // Oldest message, or nothing on an empty queue.
    virtual std::optional<TLogMessage> Dequeue() = 0;
    // Queued messages, read without the lock (may be momentarily stale).
    virtual int32_t getSize() const = 0;
    // Verbosity 4, LL_INFO.
    virtual void Log(std::string s) { Log(std::move(s), 4, LL_INFO); }
    virtual void Log(std::string s, int32_t verbosity, TLogLevel level) = 0;
    virtual void LogEvent(uint32_t id, std::string s1, std::string_view s2) = 0;
    virtual void ResetTime() = 0;
    // Called (outside the queue's lock) when a message goes into an empty queue, so that the
    // writer wakes for it; empty: nobody is told. A logger that keeps no queue ignores it.
    virtual void SetOnFirstQueued(std::function<void()> wake) { (void)wake; }
};

class TBufferedLogger final : public IBufferedLogger {
public:
    std::optional<TLogMessage> Dequeue() override;
    int32_t getSize() const override { return FSize.load(std::memory_order_acquire); }
    using IBufferedLogger::Log;
    void Log(std::string s, int32_t verbosity, TLogLevel level) override;
    void LogEvent(uint32_t id, std::string s1, std::string_view s2) override;
    void ResetTime() override;
    void SetOnFirstQueued(std::function<void()> wake) override;
    TLogClock::time_point LastTime() const;

private:
    void Enqueue(TLogMessage&& m);

    // The queue in two parts: producers append to Queue; the consumer takes the whole of it at once
    // into FTaken and hands it out from there, so the two sides meet on the lock once per batch.
    mutable std::mutex FLock;
    std::vector<TLogMessage> Queue;  // guarded by FLock
    std::mutex FTakeLock;
    std::vector<TLogMessage> FTaken;  // older than everything in Queue; guarded by FTakeLock
    size_t FTakenPos = 0;             // guarded by FTakeLock
    std::atomic<int32_t> FSize{0};
    std::atomic<TLogClock::rep> FLastTime{0};
    std::shared_ptr<const std::function<void()>> FWake;  // guarded by FLock
};

// The process-wide logger, created on first use.
std::shared_ptr<IBufferedLogger> GetBufferedLogger();

// Test-only: replaces the process-wide logger (nullptr: the next GetBufferedLogger creates a fresh
// one) and returns the previous one. Holders of the old logger keep using it.
std::shared_ptr<IBufferedLogger> SetBufferedLoggerForTest(std::shared_ptr<IBufferedLogger> replacement);

// What the log thread needs from the settings. The settings layer installs a provider at start-up;
// until then (or after an empty provider is set) LogFolder is ".", LoggingLevel 15, no events.
struct TLogSettings {
    std::string LogFolder;
    int LoggingLevel = 15;
    bool UseEventLogging = false;
};
void SetLogSettingsProvider(std::function<TLogSettings()> provider);

// "2026-12-13 09:05:03:045-W-abc" (local time of the message, no line end). Control characters of
// the text are written escaped ("\n", "\r", "\xNN"), so that one message is always one line.
std::string FormatLogLine(const TLogMessage& m);

// Appends log lines as FormatLogLine does, reusing the formatted date and time within one second.
class TLogLineFormatter {
public:
    void Append(std::string& out, const TLogMessage& m);

private:
    bool FHasPrefix = false;
    TLogClock::time_point FSecond{};
    char FPrefix[48] = {};
};
// <folder>/Trevalo_yyyymmdd.log for the local date of `when`.
std::filesystem::path LogFileName(const std::string& folder, TLogClock::time_point when);
// Opens a log file for writing (appending, or from its start), created with mode 0640; null with
// errno on failure.
std::FILE* OpenLogFileForWriting(const std::string& path, bool append);
// syslog priority of an event id: below 512 information, 512-767 warning, 768 and above error.
int EventPriority(uint32_t id);

// Test-only: receives what would go to syslog (priority, text); nullptr restores syslog.
void SetSyslogSinkForTest(std::function<void(int priority, const std::string& text)> sink);

struct TLogThreadOptions {
    std::function<TLogClock::time_point()> now;      // empty: the system clock
    std::chrono::milliseconds idleSleep{250};
};

// Drains the process-wide logger. Created suspended (Start runs it); the destructor asks it to end
// and waits, and the thread writes everything still queued before it ends.
class TLogThread {
public:
    explicit TLogThread(TLogThreadOptions options = {});
    ~TLogThread();
    TLogThread(const TLogThread&) = delete;
    TLogThread& operator=(const TLogThread&) = delete;

    void Start();
    void Terminate();
    void WaitFor();
    // Waits (at most `bound`) until everything queued before the call has been handled and the file
    // flushed. False when the bound ran out or the thread never ran.
    bool WaitUntilWritten(std::chrono::milliseconds bound);

private:
    void Execute();
    void DrainQueue();
    void IdleStep();
    bool OpenLogFile();
    void CloseLogFile();
    void WriteLine(const TLogMessage& m);
    void ReportEvent(const TLogMessage& m);
    TLogClock::time_point Now() const;

    const TLogThreadOptions FOptions;
    const std::shared_ptr<IBufferedLogger> FLogger;
    // A message queued wakes the thread: a line reaches the file as soon as it is logged, so a
    // process killed outright loses at most what it logged in its last moment.
    struct TWake {
        std::mutex lock;
        std::condition_variable changed;
        bool queued = false;  // guarded by lock
    };
    const std::shared_ptr<TWake> FWake = std::make_shared<TWake>();

    // Used only by the log thread (and by the constructor and destructor while it does not run).
    int32_t currentDay = 0;  // yyyymmdd of the open file's name
    bool doLogging = false;  // the file is open
    bool openFailureReported = false;
    std::FILE* logFile = nullptr;
    bool useEventLogger = false;
    int32_t verbosity = 15;  // LoggingLevel when the thread was created
    TLogLineFormatter FFormatter;
    std::string FLine;

    std::mutex FStateLock;
    std::condition_variable FStateChanged;
    bool FTerminated = false;   // guarded by FStateLock
    bool FFinished = false;     // guarded by FStateLock
    uint64_t FRequested = 0;    // WaitUntilWritten requests; guarded by FStateLock
    uint64_t FServed = 0;       // last request covered by a completed drain; guarded by FStateLock
    std::thread FThread;
    bool FStarted = false;  // owner's thread only
};

}  // namespace trv
