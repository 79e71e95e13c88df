// Text form of record fields, so that a record's defaults can be checked as one table of
// (field, value, expected) rows.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <sstream>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

namespace trv::records_test {

inline std::string Show(bool v) { return v ? "true" : "false"; }
inline std::string Show(const std::string& v) { return "\"" + v + "\""; }
inline std::string Show(const char* v) { return Show(std::string(v)); }
template <class T>
    requires std::is_arithmetic_v<T> && (!std::is_same_v<T, bool>)
std::string Show(T v) {
    std::ostringstream os;
    os.precision(17);
    if constexpr (std::is_floating_point_v<T>) {
        os << v;
    } else {
        os << static_cast<int64_t>(v);
    }
    return os.str();
}

struct Row {
    std::string_view field;
    std::string actual;
    std::string expected;
};

// One expectation per row, naming the field that differs.
inline void ExpectRows(std::string_view record, const std::vector<Row>& rows) {
    for (const auto& r : rows) {
        EXPECT_EQ(r.actual, r.expected) << record << "." << r.field;
    }
}

}  // namespace trv::records_test
