// The scratch folder of one end-to-end run; gone afterwards unless the test failed.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>

namespace trv::test {

struct TScratch {
    std::filesystem::path root;
    explicit TScratch(const std::string& prefix)
        : root(std::filesystem::temp_directory_path() / (prefix + std::to_string(::getpid()))) {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
        std::filesystem::create_directories(root, ec);
    }
    ~TScratch() {
        std::error_code ec;
        if (!::testing::Test::HasFailure()) std::filesystem::remove_all(root, ec);
    }
    TScratch(const TScratch&) = delete;
    TScratch& operator=(const TScratch&) = delete;
};

}  // namespace trv::test
