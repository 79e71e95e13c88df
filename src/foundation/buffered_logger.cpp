/*
 * Takes log messages from any thread into a memory queue and has one writer thread put them into a
 * daily file or syslog. Enqueue appends under a short lock and wakes the writer when the queue was
 * empty; TLogThread::Execute then drains, flushes, pauses and checks for a new day, in that order.
 * Ordinary messages become file lines and events become syslog entries, both with control
 * characters escaped. The logger, the settings provider and the syslog sink are process-wide, each
 * behind its own mutex. Terminate must come before WaitFor, and the destructor sees to both.
 */
#include "foundation/buffered_logger.hpp"

#include <fcntl.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <ctime>
#include <utility>

namespace trv {

std::FILE* OpenLogFileForWriting(const std::string& path, bool append) {
    // Log lines can quote job data: readable by the owner and the group only.
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (append ? O_APPEND : O_TRUNC), 0640);
    if (fd < 0) return nullptr;
    std::FILE* f = ::fdopen(fd, append ? "a" : "wb");
    if (f == nullptr) {
        // close may overwrite errno, and OpenLogFile reads it to report why the file could not be
        // opened.
        const int error = errno;
        ::close(fd);
        errno = error;
    }
    return f;
}

namespace {

// The source name under which events and logging trouble appear in syslog.
constexpr const char* kEventSource = "TrevaloTCP";

// The mutexes and slots are function-local statics, so they are built at first use and work even
// when called during the static initialisation of another unit.
std::mutex& LoggerLock() {
    static std::mutex m;
    return m;
}
std::shared_ptr<IBufferedLogger>& LoggerSlot() {
    static std::shared_ptr<IBufferedLogger> logger;
    return logger;
}

std::mutex& SettingsLock() {
    static std::mutex m;
    return m;
}
std::function<TLogSettings()>& SettingsProvider() {
    static std::function<TLogSettings()> provider;
    return provider;
}

TLogSettings ReadLogSettings() {
    std::function<TLogSettings()> provider;
    {
        std::lock_guard lock(SettingsLock());
        // The provider is copied under the lock and called after its release, so a slow provider
        // holds up nobody and may itself call SetLogSettingsProvider.
        provider = SettingsProvider();
    }
    if (!provider) {
        TLogSettings s;
        s.LogFolder = ".";
        return s;
    }
    return provider();
}

std::mutex& SyslogSinkLock() {
    static std::mutex m;
    return m;
}
std::function<void(int, const std::string&)>& SyslogSink() {
    static std::function<void(int, const std::string&)> sink;
    return sink;
}

void EmitSyslog(int priority, const std::string& text) {
    {
        std::lock_guard lock(SyslogSinkLock());
        // The sink runs with the lock held: it must not call SetSyslogSinkForTest or cause another
        // syslog entry, or it would deadlock. In return, a replaced sink is no longer running once
        // the setter returns.
        if (const auto& sink = SyslogSink()) {
            sink(priority, text);
            return;
        }
    }
    // The text goes in as an argument and not as the format, so percent signs in a message are
    // printed as they are.
    syslog(LOG_DAEMON | priority, "%s", text.c_str());
}

std::tm LocalTime(TLogClock::time_point t) {
    const std::time_t secs = TLogClock::to_time_t(t);
    std::tm tm{};
    localtime_r(&secs, &tm);
    return tm;
}

// The local calendar day as one number: tm_year 100, tm_mon 0 and tm_mday 2 give 20000102. The
// same number names the file and tells IdleStep that the day has changed.
int32_t DateKey(TLogClock::time_point t) {
    const std::tm tm = LocalTime(t);
    return (tm.tm_year + 1900) * 10000 + (tm.tm_mon + 1) * 100 + tm.tm_mday;
}

// Milliseconds within the second, also for times before the epoch.
int MillisOf(TLogClock::time_point t) {
    // The remainder takes the sign of the count: -250 ms gives -250, which becomes 750 so that it
    // fits the second found by rounding down.
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t.time_since_epoch()).count() % 1000;
    return static_cast<int>(ms < 0 ? ms + 1000 : ms);
}

// Appends text with its control characters written out ("\n", "\r", "\xNN"): a message that
// carries a line break from outside (a job id, a payload fragment) cannot forge log lines.
void AppendEscaped(std::string& out, std::string_view text) {
    auto isControl = [](char ch) {
        // Without the cast, bytes from 0x80 up would be negative where char is signed and would
        // count as control characters; UTF-8 text passes through unchanged.
        const auto c = static_cast<unsigned char>(ch);
        return c < 0x20 || c == 0x7F;
    };
    // Start of the plain text not yet copied; whole runs are appended at once, and the last one
    // after the loop.
    std::size_t from = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (!isControl(text[i])) continue;
        out.append(text.substr(from, i - from));
        if (text[i] == '\n') {
            out += "\\n";
        } else if (text[i] == '\r') {
            out += "\\r";
        } else {
            char hex[5];
            std::snprintf(hex, sizeof hex, "\\x%02X", static_cast<unsigned>(static_cast<unsigned char>(text[i])));
            out += hex;
        }
        from = i + 1;
    }
    out.append(text.substr(from));
}

}  // namespace

char LogLevelLetter(TLogLevel level) {
    switch (level) {
        case LL_INFO: return 'I';
        case LL_WARNING: return 'W';
        case LL_ERROR: return 'E';
        case LL_FATAL: return 'F';
    }
    return '?';
}

TLogMessage::TLogMessage(std::string s, int32_t verbosity_, TLogLevel level_)
    : logTime(TLogClock::now()), msg(std::move(s)), verbosity(verbosity_), level(level_) {}

TLogMessage::TLogMessage(uint32_t id_, std::string s1, std::string_view /*s2*/)
    : isEvent(true), id(id_), logTime(TLogClock::now()), msg(std::move(s1)) {}

// ---- TBufferedLogger -------------------------------------------------------------------------

void TBufferedLogger::Enqueue(TLogMessage&& m) {
    // The callback is picked up under the lock but called after it, so it cannot hold up other
    // loggers. The shared pointer keeps it alive if SetOnFirstQueued replaces it meanwhile.
    std::shared_ptr<const std::function<void()>> wake;
    {
        std::lock_guard lock(FLock);
        // The message goes in before the size is raised, so a reader that sees a size above zero
        // finds a message to take. The size also includes messages already moved to FTaken but not
        // yet handed out.
        Queue.push_back(std::move(m));
        // Into an empty queue: the writer is told (once a batch, not once a line).
        if (FSize.fetch_add(1, std::memory_order_release) == 0) wake = FWake;
    }
    if (wake && *wake) (*wake)();
}

void TBufferedLogger::SetOnFirstQueued(std::function<void()> wake) {
    // An empty function is stored as null, which turns the wake off.
    auto shared = wake ? std::make_shared<const std::function<void()>>(std::move(wake)) : nullptr;
    std::lock_guard lock(FLock);
    FWake = std::move(shared);
}

std::optional<TLogMessage> TBufferedLogger::Dequeue() {
    // FTakeLock guards the batch being handed out and FLock the queue being filled. Loggers
    // therefore wait for no more than the swap, and the order is FTakeLock first.
    std::lock_guard take(FTakeLock);
    if (FTakenPos == FTaken.size()) {
        // Both vectors keep their capacity, so a steady flow allocates nothing here.
        FTaken.clear();
        FTakenPos = 0;
        {
            std::lock_guard lock(FLock);
            FTaken.swap(Queue);
        }
        if (FTaken.empty()) return std::nullopt;
    }
    std::optional<TLogMessage> m(std::move(FTaken[FTakenPos++]));
    FSize.fetch_sub(1, std::memory_order_release);
    return m;
}

void TBufferedLogger::Log(std::string s, int32_t verbosity, TLogLevel level) {
    // The message is built outside the lock: callers hold it only to append.
    Enqueue(TLogMessage(std::move(s), verbosity, level));
}

void TBufferedLogger::LogEvent(uint32_t id, std::string s1, std::string_view s2) {
    Enqueue(TLogMessage(id, std::move(s1), s2));
}

void TBufferedLogger::ResetTime() { FLastTime.store(TLogClock::now().time_since_epoch().count()); }

TLogClock::time_point TBufferedLogger::LastTime() const {
    return TLogClock::time_point(TLogClock::duration(FLastTime.load()));
}

std::shared_ptr<IBufferedLogger> GetBufferedLogger() {
    std::lock_guard lock(LoggerLock());
    auto& slot = LoggerSlot();
    if (!slot) slot = std::make_shared<TBufferedLogger>();
    return slot;
}

// Returns the previous logger so that a test can put it back. A TLogThread keeps the logger it
// fetched at construction and does not notice the exchange.
std::shared_ptr<IBufferedLogger> SetBufferedLoggerForTest(std::shared_ptr<IBufferedLogger> replacement) {
    std::lock_guard lock(LoggerLock());
    return std::exchange(LoggerSlot(), std::move(replacement));
}

void SetLogSettingsProvider(std::function<TLogSettings()> provider) {
    std::lock_guard lock(SettingsLock());
    SettingsProvider() = std::move(provider);
}

void SetSyslogSinkForTest(std::function<void(int priority, const std::string& text)> sink) {
    std::lock_guard lock(SyslogSinkLock());
    SyslogSink() = std::move(sink);
}

void TLogLineFormatter::Append(std::string& out, const TLogMessage& m) {
    const auto second = std::chrono::floor<std::chrono::seconds>(m.logTime);
    // The date and time up to the second change rarely between lines: format them once per second.
    if (!FHasPrefix || second != FSecond) {
        const std::tm tm = LocalTime(m.logTime);
        std::snprintf(FPrefix, sizeof FPrefix, "%d-%02d-%02d %02d:%02d:%02d:", tm.tm_year + 1900, tm.tm_mon + 1,
                      tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec);
        FSecond = second;
        FHasPrefix = true;
    }
    // For 42 ms and a warning this is "042-W-", placed directly after the cached prefix.
    char tail[16];
    std::snprintf(tail, sizeof tail, "%03d-%c-", MillisOf(m.logTime), LogLevelLetter(m.level));
    out += FPrefix;
    out += tail;
    AppendEscaped(out, m.msg);
}

std::string FormatLogLine(const TLogMessage& m) {
    std::string line;
    TLogLineFormatter().Append(line, m);
    return line;
}

std::filesystem::path LogFileName(const std::string& folder, TLogClock::time_point when) {
    char name[32];
    std::snprintf(name, sizeof name, "Trevalo_%08d.log", static_cast<int>(DateKey(when)));
    return std::filesystem::path(folder) / name;
}

// The id ranges decide the priority: 511 is still information, 512 to 767 are warnings, and 768
// and above are errors.
int EventPriority(uint32_t id) {
    if (id < 512) return LOG_INFO;
    if (id < 768) return LOG_WARNING;
    return LOG_ERR;
}

// ---- TLogThread ------------------------------------------------------------------------------

TLogThread::TLogThread(TLogThreadOptions options) : FOptions(std::move(options)), FLogger(GetBufferedLogger()) {
    const TLogSettings settings = ReadLogSettings();
    // The level is read once, here; the folder is read again at each opening of the file.
    verbosity = settings.LoggingLevel;
    currentDay = DateKey(Now());
    doLogging = OpenLogFile();
    if (settings.UseEventLogging) {
        // openlog may keep the pointer it is given, so the name has to be a constant that outlives
        // the thread object.
        openlog(kEventSource, LOG_PID, LOG_DAEMON);
        useEventLogger = true;
    }
}

TLogThread::~TLogThread() {
    // The stop flag must be set first: WaitFor would otherwise not return, and neither would
    // Execute when it runs on this thread.
    Terminate();
    if (FStarted) {
        WaitFor();
    } else {
        // Never started: still write out what is queued, as the running thread would have.
        Execute();
    }
    // Comes after the thread has ended, because the thread writes to logFile without a lock.
    CloseLogFile();
    if (useEventLogger) closelog();
}

TLogClock::time_point TLogThread::Now() const { return FOptions.now ? FOptions.now() : TLogClock::now(); }

void TLogThread::Start() {
    if (FStarted) return;
    FStarted = true;
    // The wake holds only its own state: a message logged after this thread has gone wakes nobody.
    FLogger->SetOnFirstQueued([wake = std::weak_ptr<TWake>(FWake)] {
        if (const auto w = wake.lock()) {
            {
                std::lock_guard lock(w->lock);
                // Set under the lock that the writer holds while testing it, so a wake cannot slip
                // in between the test and the wait.
                w->queued = true;
            }
            w->changed.notify_all();
        }
    });
    FThread = std::thread([this] { Execute(); });
}

void TLogThread::Terminate() {
    {
        std::lock_guard lock(FStateLock);
        FTerminated = true;
        FStateChanged.notify_all();
    }
    // The thread waits on its wake.
    {
        std::lock_guard lock(FWake->lock);
        FWake->queued = true;
    }
    FWake->changed.notify_all();
}

void TLogThread::WaitFor() {
    if (FThread.joinable()) FThread.join();
}

bool TLogThread::WaitUntilWritten(std::chrono::milliseconds bound) {
    std::unique_lock lock(FStateLock);
    if (FFinished) return FLogger->getSize() == 0;
    if (!FStarted) return false;
    // A ticket: the writer confirms it through FServed after a full drain and flush that began
    // later. Several waiting callers can be served by one pass.
    const uint64_t request = ++FRequested;
    {
        // FWake->lock is taken here inside FStateLock; Execute holds the two one at a time, so the
        // nesting cannot deadlock with it.
        std::lock_guard wake(FWake->lock);
        FWake->queued = true;
    }
    FWake->changed.notify_all();
    FStateChanged.wait_for(lock, bound, [&] { return FServed >= request || FFinished; });
    return FServed >= request || (FFinished && FLogger->getSize() == 0);
}

void TLogThread::Execute() {
    for (;;) {
        uint64_t request;
        {
            std::lock_guard lock(FStateLock);
            // Read before the drain, so whatever was queued before this request is covered by it.
            // Read afterwards, it could confirm a line that the drain had missed.
            request = FRequested;
        }
        DrainQueue();
        // The flush comes before FServed is raised, so a caller of WaitUntilWritten finds its
        // lines handed to the system and not still in the stdio buffer.
        if (doLogging) std::fflush(logFile);
        {
            std::lock_guard lock(FStateLock);
            FServed = request;
            FStateChanged.notify_all();
        }
        {
            // A message queued, a flush asked for or the stop ends the pause; the pause stays for
            // the day's change of file.
            std::unique_lock lock(FWake->lock);
            FWake->changed.wait_for(lock, FOptions.idleSleep,
                                    [&] { return FWake->queued || FLogger->getSize() > 0; });
            FWake->queued = false;
        }
        IdleStep();
        bool terminated;
        {
            std::lock_guard lock(FStateLock);
            terminated = FTerminated;
        }
        // A stop does not end the loop while messages remain; another round writes them first.
        if (terminated && FLogger->getSize() == 0) break;
    }
    std::lock_guard lock(FStateLock);
    FFinished = true;
    FStateChanged.notify_all();
}

void TLogThread::DrainQueue() {
    while (FLogger->getSize() > 0) {
        std::optional<TLogMessage> m = FLogger->Dequeue();
        // The size and the queue are read separately, so another reader may have taken the last
        // message in between.
        if (!m) break;
        if (m->isEvent)
            ReportEvent(*m);
        else
            WriteLine(*m);
    }
}

void TLogThread::IdleStep() {
    const int32_t today = DateKey(Now());
    // Stays on the open file while the day is the same. With no file open it goes on, so each
    // pause is followed by one new attempt.
    if (doLogging && today == currentDay) return;
    // A new day, or the file could not be opened before: try (again) under today's date.
    CloseLogFile();
    currentDay = today;
    doLogging = OpenLogFile();
}

bool TLogThread::OpenLogFile() {
    const std::filesystem::path name = LogFileName(ReadLogSettings().LogFolder, Now());
    logFile = OpenLogFileForWriting(name.string(), true);
    // Saved at once, since the calls that build and print the report may change errno.
    const int openError = errno;
    if (logFile != nullptr) {
        openFailureReported = false;
        return true;
    }
    // Say it once per outage; the idle steps keep retrying quietly.
    if (!openFailureReported) {
        openFailureReported = true;
        const std::string text =
            "Cannot open log file " + name.string() + ": " + std::strerror(openError) + "; file logging is off until it can be opened";
        std::fprintf(stderr, "trevalo: %s\n", text.c_str());
        // Sent straight to syslog and not through the logger, whose lines have no file to go to at
        // this point.
        EmitSyslog(LOG_ERR, text);
    }
    return false;
}

void TLogThread::CloseLogFile() {
    if (logFile != nullptr) std::fclose(logFile);
    logFile = nullptr;
    doLogging = false;
}

void TLogThread::WriteLine(const TLogMessage& m) {
    // A message passes when its verbosity is at most the configured level: with level 2, a message
    // of 2 is written and one of 3 is dropped.
    if (!doLogging || m.verbosity > verbosity) return;
    // clear keeps the capacity, so lines of usual length need no new allocation.
    FLine.clear();
    FFormatter.Append(FLine, m);
    FLine += '\n';
    std::fwrite(FLine.data(), 1, FLine.size(), logFile);
}

void TLogThread::ReportEvent(const TLogMessage& m) {
    if (!useEventLogger) return;
    // Appended piecewise: GCC 12 warns falsely (-Wrestrict) on operator+ chains here.
    std::string text;
    // Brackets, space and the up to ten digits of a 32-bit id take 13 characters, so 16 is enough
    // unless escaping lengthens the message.
    text.reserve(m.msg.size() + 16);
    text += '[';
    text += std::to_string(m.id);
    text += ']';
    if (!m.msg.empty()) {
        text += ' ';
        AppendEscaped(text, m.msg);
    }
    EmitSyslog(EventPriority(m.id), text);
}

}  // namespace trv
