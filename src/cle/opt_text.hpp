// printf-style text for the optimizer thread's trace and log lines.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

namespace trv::cle {

[[gnu::format(printf, 1, 2)]] inline std::string OptFmt(const char* format, ...) {
    char buf[512];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    if (n < 0) return {};
    // The count excludes the terminator, so at most 511 characters fit the buffer; longer text is
    // formatted again at full size.
    if (static_cast<std::size_t>(n) < sizeof buf) return std::string(buf, static_cast<std::size_t>(n));
    std::string out(static_cast<std::size_t>(n), '\0');
    // The first pass used up the argument list, so it must be started anew.
    va_start(args, format);
    std::vsnprintf(out.data(), out.size() + 1, format, args);
    va_end(args);
    return out;
}

}  // namespace trv::cle
