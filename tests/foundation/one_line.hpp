// Shared helper of the process and end-to-end tests: a document sent as one line of the TCP protocol.
#pragma once

#include <algorithm>
#include <string>

namespace trv::test {

// Line ends dropped or turned into blanks.
inline std::string OneLine(std::string text) {
    std::erase(text, '\r');
    std::replace(text.begin(), text.end(), '\n', ' ');
    return text;
}

}  // namespace trv::test
