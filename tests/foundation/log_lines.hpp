// Shared helper of the logger tests: a log file read back line by line.
#pragma once

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace trv::test {

inline std::vector<std::string> ReadLines(const std::filesystem::path& file) {
    std::vector<std::string> lines;
    std::ifstream in(file, std::ios::binary);
    for (std::string line; std::getline(in, line);) lines.push_back(line);
    return lines;
}

}  // namespace trv::test
