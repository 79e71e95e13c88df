// Member writers shared by the JSON result and message writers: "\"name\": value" with one blank
// after the colon, texts escaped, numbers with four decimals.
#pragma once

#include <charconv>
#include <cmath>
#include <cstdint>
#include <string>
#include <string_view>

#include "foundation/format.hpp"
#include "foundation/text.hpp"

namespace trv::json_out {

inline void AppendKey(std::string& out, std::string_view name) {
    out += '"';
    out += name;
    out += "\": ";
}

inline void AppendQuoted(std::string& out, std::string_view value) {
    out += '"';
    AppendJsonEscaped(value, out);
    out += '"';
}

inline void AppendInt(std::string& out, int64_t value) {
    char buf[24];
    const auto r = std::to_chars(buf, buf + sizeof buf, value);
    out.append(buf, r.ptr);
}

// "%0.4f"; a value that is not finite (a division by a zero size upstream) is written 0.0000,
// never "inf" or "nan", which no JSON reader takes; one that rounds to zero has no sign.
inline void AppendFixed4(std::string& out, double value) {
    if (!std::isfinite(value)) value = 0;
    char buf[400];
    const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, 4);
    out += WithoutSignOnZero(std::string_view(buf, static_cast<std::size_t>(r.ptr - buf)));
}

// The members of one object, joined by "," with no blank.
class TMembers {
public:
    TMembers(std::string& out, bool useInts) : FOut(out), FUseInts(useInts) {}

    void Text(std::string_view name, std::string_view value) {
        Next(name);
        AppendQuoted(FOut, value);
    }
    void Int(std::string_view name, int64_t value) {
        Next(name);
        AppendInt(FOut, value);
    }
    void Num(std::string_view name, double value) {
        Next(name);
        AppendFixed4(FOut, value);
    }
    void Bool(std::string_view name, bool value) {
        Next(name);
        if (FUseInts)
            FOut += value ? "-1" : "0";
        else
            FOut += value ? "true" : "false";
    }

private:
    void Next(std::string_view name) {
        if (!FFirst) FOut += ',';
        FFirst = false;
        AppendKey(FOut, name);
    }

    std::string& FOut;
    bool FUseInts;
    bool FFirst = true;
};

}  // namespace trv::json_out
