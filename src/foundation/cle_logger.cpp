/*
 * Writes an engine's trace file. The log forms all end in WriteLine, which stamps, writes and
 * flushes one line, and throws std::runtime_error when that fails. OpenLogFile and WriteLine call
 * each other: a write with no open file opens one, and opening writes its header through log. The
 * fileopen flag keeps that from looping.
 */
#include "foundation/cle_logger.hpp"

#include <cerrno>
#include <cstdarg>
#include <cstring>
#include <stdexcept>

#include "foundation/buffered_logger.hpp"
#include "foundation/date_time.hpp"

namespace trv {

namespace {

// Formatted locally: changing process-wide date formats from engine threads would race.
std::string NowText() { return CLELogDateTimeText(NowLocalDateTime()); }

}  // namespace

std::string CLELogDateTimeText(TDateTime dt) {
    const TDateTimeParts p = DecodeDateTime(dt);
    char buf[64];
    // The parts are already rounded to the millisecond, so 23:59:59.9996 also counts as midnight
    // and prints the next day's date alone.
    if (p.hour == 0 && p.minute == 0 && p.second == 0 && p.millisecond == 0) {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d", p.year, p.month, p.day);
    } else {
        std::snprintf(buf, sizeof buf, "%04d-%02d-%02d %02d:%02d:%02d.%03d", p.year, p.month, p.day, p.hour, p.minute,
                      p.second, p.millisecond);
    }
    return buf;
}

std::filesystem::path CLELogFileName(const std::string& folder, const std::string& filename, int32_t hour,
                                     int32_t minute, int32_t second, int32_t millisecond) {
    char stamp[32];
    std::snprintf(stamp, sizeof stamp, "%02d%02d%02d%03d", hour, minute, second, millisecond);
    std::string name = "CLE_TRV5_";
    if (!filename.empty()) name += SafeFileName(filename, "") + "_";
    name += stamp;
    name += ".log";
    return std::filesystem::path(folder) / name;
}

TCLELogger::TCLELogger(int32_t logToFile, const std::string& path, const std::string& filename)
    : doLogging(logToFile > 0), filepath(path) {
    if (doLogging) OpenLogFile(filename);
}

TCLELogger::~TCLELogger() {
    if (!doLogging || logfile == nullptr) return;
    try {
        log("End time: " + NowText());
        log("Closing log file");
    } catch (const std::exception&) {
        // a full disk must not end the process from a destructor
    }
    // Reached even when the closing lines could not be written, so the handle is released either
    // way.
    std::fclose(logfile);
    logfile = nullptr;
    fileopen = false;
    doLogging = false;  // never reopened
}

void TCLELogger::OpenLogFile(const std::string& filename) {
    if (fileopen) return;
    const TDateTimeParts now = DecodeDateTime(NowLocalDateTime());
    fileName = CLELogFileName(filepath, filename, now.hour, now.minute, now.second, now.millisecond);
    logfile = OpenLogFileForWriting(fileName.string(), false);
    if (logfile == nullptr) {
        const std::string msg = "Engine log file " + fileName.string() + " cannot be created: " + std::strerror(errno);
        // Verbosity 0 lets the line through at any LoggingLevel from 0 up.
        GetBufferedLogger()->Log(msg, 0, LL_ERROR);
        throw std::runtime_error(msg);
    }
    // Must be set before the header lines: WriteLine opens a file while this is false, so log
    // would call back here without end.
    fileopen = true;
    log("Opening Trevalo log file");
    log("CLE version: 6.4.5.229");
    log(NowText());
}

void TCLELogger::WriteLine(std::string_view text) {
    if (!fileopen) OpenLogFile("");
    line_ = NowText();
    line_ += " - ";
    line_ += text;
    line_ += '\n';
    // stdio buffers the bytes, so a full disk may show only at the flush; hence both results are
    // checked.
    if (std::fwrite(line_.data(), 1, line_.size(), logfile) != line_.size() || std::fflush(logfile) != 0)
        throw std::runtime_error("Engine log file " + fileName.string() + " cannot be written: " + std::strerror(errno));
}

void TCLELogger::log(std::string_view s) {
    if (doLogging) WriteLine(s);
}

void TCLELogger::log(std::string_view s, std::string_view v) {
    if (!doLogging) return;
    std::string text(s);
    text += " : ";
    text += v;
    WriteLine(text);
}

void TCLELogger::logf(const char* format, ...) {
    if (!doLogging) return;
    va_list args;
    va_start(args, format);
    va_list copy;
    // The measuring pass uses up its argument list, so it gets a copy and the second pass keeps
    // the original.
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    std::string text(n > 0 ? static_cast<std::size_t>(n) : 0, '\0');
    // The extra 1 is for the terminating null: for "abc" n is 3, and a limit of 3 would cut off
    // the c.
    if (n > 0) std::vsnprintf(text.data(), text.size() + 1, format, args);
    va_end(args);
    WriteLine(text);
}

}  // namespace trv
