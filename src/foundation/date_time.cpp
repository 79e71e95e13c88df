/*
 * Turns the system clock into day counts and splits day counts into calendar parts. Local times
 * are the UTC value plus the zone offset looked up for that same moment. JobIdNow bypasses the day
 * count and formats the clock reading directly in UTC.
 */
#include "foundation/date_time.hpp"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>

#include "foundation/numbers.hpp"

namespace trv {

namespace {

constexpr double kUnixEpochDays = 25569.0;  // 1970-01-01
constexpr int64_t kMsPerDay = 86400000;

double UnixSecondsNow() {
    using namespace std::chrono;
    return duration<double>(system_clock::now().time_since_epoch()).count();
}

// Seconds east of UTC in force at that moment.
long LocalOffsetSeconds(double unixSeconds) {
    // A plain cast cuts toward zero; floor keeps times before 1970 in their own second, so -0.5
    // becomes -1 and not 0.
    const std::time_t t = static_cast<std::time_t>(std::floor(unixSeconds));
    std::tm local{};
    if (::localtime_r(&t, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}

}  // namespace

TDateTime UnixSecondsToDateTime(double seconds) { return kUnixEpochDays + seconds / 86400.0; }

TDateTime NowUtcDateTime() { return UnixSecondsToDateTime(UnixSecondsNow()); }

TDateTime NowLocalDateTime() {
    // One reading serves both the time and its offset, so the two cannot fall on different sides
    // of a clock change.
    const double s = UnixSecondsNow();
    return UnixSecondsToDateTime(s + double(LocalOffsetSeconds(s)));
}

TDateTime UtcToLocalDateTime(TDateTime utc) {
    const double s = (utc - kUnixEpochDays) * 86400.0;
    return utc + double(LocalOffsetSeconds(s)) / 86400.0;
}

TDateTimeParts DecodeDateTime(TDateTime dt) {
    using namespace std::chrono;
    const int64_t total = RoundHalfEven(dt * double(kMsPerDay));
    int64_t days = total / kMsPerDay;
    int64_t ms = total % kMsPerDay;
    // Division cuts toward zero, so times before the epoch need a borrowed day: -0.25 gives days 0
    // and ms -21600000, corrected to day -1 and 64800000, which is 1899-12-29 18:00.
    if (ms < 0) {
        ms += kMsPerDay;
        --days;
    }
    TDateTimeParts p;
    p.days = days;
    const year_month_day ymd{sys_days{year{1899} / December / 30} + std::chrono::days{days}};
    p.year = int32_t(int(ymd.year()));
    p.month = int32_t(unsigned(ymd.month()));
    p.day = int32_t(unsigned(ymd.day()));
    p.hour = int32_t(ms / 3600000);
    p.minute = int32_t(ms / 60000 % 60);
    p.second = int32_t(ms / 1000 % 60);
    p.millisecond = int32_t(ms % 1000);
    return p;
}

std::string JobIdNow(int32_t counter) {
    const auto now = std::chrono::system_clock::now();
    const std::time_t secs = std::chrono::system_clock::to_time_t(now);
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    std::tm utc{};
    gmtime_r(&secs, &utc);
    char id[64];
    // Seven digits is a minimum width: counter 42 becomes 0000042, while one above 9999999
    // lengthens the id.
    std::snprintf(id, sizeof id, "%04d%02d%02d%02d%02d%02d%03d%07d", utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday,
                  utc.tm_hour, utc.tm_min, utc.tm_sec, static_cast<int>(ms), counter);
    return id;
}

}  // namespace trv
