// Shared helpers of the reader and writer tests: the sample files under the test data folder.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

namespace trv::testing_files {

inline std::string DataPath(std::string_view name) {
    return std::string(TRV_TEST_DATA_DIR) + "/formats/" + std::string(name);
}

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

}  // namespace trv::testing_files
