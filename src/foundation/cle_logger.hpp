// The trace file of one engine thread: one time-stamped line per call, flushed at once so that the
// file is complete even when the process ends abruptly. Both engines write it; an engine thread
// creates one only when its logging value is above 0, and only engine thread 0 ever does. A logger
// belongs to one engine thread object and takes no lock: the engine thread and the worker that
// drives it never write at the same time.
#pragma once

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/format.hpp"
#include "foundation/helpers.hpp"

namespace trv {

// "yyyy-mm-dd hh:nn:ss.zzz"; a time of exactly midnight prints the date alone.
std::string CLELogDateTimeText(TDateTime dt);

// A value as text: Booleans "True"/"False", integers in decimal, reals in general format with 15
// significant digits and ".".
template <class T>
    requires std::is_arithmetic_v<T>
std::string CLELogValueText(T v) {
    if constexpr (std::is_same_v<T, bool>) {
        return v ? "True" : "False";
    } else if constexpr (std::is_integral_v<T>) {
        return std::to_string(v);
    } else {
        return FormatGeneral(static_cast<double>(v));
    }
}

// <folder>/CLE_TRV5_<safe name>_hhnnsszzz.log, or <folder>/CLE_TRV5_hhnnsszzz.log without a name.
std::filesystem::path CLELogFileName(const std::string& folder, const std::string& filename, int32_t hour,
                                     int32_t minute, int32_t second, int32_t millisecond);

class TCLELogger {
public:
    // Logging is on when logToFile > 0, and then the file is opened at once: a file that cannot be
    // created throws std::runtime_error naming it (after one error line in the server log).
    TCLELogger(int32_t logToFile, const std::string& path, const std::string& filename);
    // When logging: the end time and "Closing log file", then the file is closed.
    ~TCLELogger();
    TCLELogger(const TCLELogger&) = delete;
    TCLELogger& operator=(const TCLELogger&) = delete;

    // Each writes "<date-time> - <text>" and flushes; nothing while logging is off. A closed file is
    // opened first, without a name part.
    void log(std::string_view s);
    template <class T>
        requires std::is_arithmetic_v<T>
    void log(T v) {
        if (doLogging) log(std::string_view(CLELogValueText(v)));
    }
    // "<date-time> - <s> : <v>".
    void log(std::string_view s, std::string_view v);
    template <class T>
        requires std::is_arithmetic_v<T>
    void log(std::string_view s, T v) {
        if (doLogging) log(s, std::string_view(CLELogValueText(v)));
    }
    // printf-style text; the format is checked where it is written.
    [[gnu::format(printf, 2, 3)]] void logf(const char* format, ...);

    // Creates the file (replacing one of that name) and writes the header; nothing when open.
    void OpenLogFile(const std::string& filename);

    bool doLogging = false;    // logToFile was above 0
    std::FILE* logfile = nullptr;
    bool fileopen = false;     // the file was created and is open
    std::string filepath;      // folder the file is created in
    std::filesystem::path fileName;  // the file opened; empty before

private:
    void WriteLine(std::string_view text);
    std::string line_;  // reused line buffer
};

}  // namespace trv
