// Points in time and spans as the original kept them: days since 1899-12-30, the time of day as
// the fraction (TDateTime, helpers.hpp).
#pragma once

#include <cstdint>
#include <string>

#include "foundation/helpers.hpp"

namespace trv {

struct TDateTimeParts {
    int64_t days = 0;  // whole days since 1899-12-30 (of a span: its whole days)
    int32_t year = 1899;
    int32_t month = 12;  // 1..12
    int32_t day = 30;    // 1..31
    int32_t hour = 0;
    int32_t minute = 0;
    int32_t second = 0;
    int32_t millisecond = 0;
};

// Seconds since 1970-01-01 (UTC) as a date-time.
TDateTime UnixSecondsToDateTime(double seconds);
// The current time in UTC, comparable with FileDateUtc.
TDateTime NowUtcDateTime();
// The current local time.
TDateTime NowLocalDateTime();
// A UTC time as local time (the offset in force at that time).
TDateTime UtcToLocalDateTime(TDateTime utc);

// Splits a time into calendar date and time of day, first rounded to the millisecond (half to
// even, as the original rounded).
TDateTimeParts DecodeDateTime(TDateTime dt);

// A job id: the UTC time to the millisecond (yyyymmddhhnnsszzz) and the counter in seven digits.
std::string JobIdNow(int32_t counter);

}  // namespace trv
