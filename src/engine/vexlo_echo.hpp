// The engines' echo of their input into thread 0's engine log: a header line, one
// "key : value" line per value and a closing line of dashes. Without a log nothing is built.
#pragma once

#include <string>
#include <string_view>
#include <type_traits>

#include "foundation/cle_logger.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

inline constexpr std::string_view kEchoRule = "----------------------------------------";

class TEcho {
public:
    TEcho(TCLELogger* log, std::string_view header) : FLog(log) {
        if (FLog) FLog->log(header);
    }
    explicit operator bool() const noexcept { return FLog != nullptr; }

    TEcho& operator()(std::string_view key, std::string_view value) {
        if (FLog) FLog->log(key, value);
        return *this;
    }
    TEcho& operator()(std::string_view key, const std::string& value) { return (*this)(key, std::string_view(value)); }
    TEcho& operator()(std::string_view key, const char* value) { return (*this)(key, std::string_view(value)); }
    template <class T>
        requires std::is_arithmetic_v<T>
    TEcho& operator()(std::string_view key, T value) {
        if (FLog) FLog->log(key, value);
        return *this;
    }
    void End() {
        if (FLog) FLog->log(kEchoRule);
    }

private:
    TCLELogger* FLog;
};

// The members 0..255 of a code set in ascending order, joined by sep.
inline std::string CodesText(const TByteSet& codes, std::string_view sep) {
    std::string s;
    for (int c = 0; c <= 255; ++c) {
        if (!codes.Contains(c)) continue;
        if (!s.empty()) s += sep;
        s += std::to_string(c);
    }
    return s;
}

}  // namespace trv
