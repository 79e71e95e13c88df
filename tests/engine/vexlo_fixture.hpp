// The facade tests' fixture for either engine: a job whose id names its own barrier, the engine
// under test and the options handed to it, the engine log written into a folder of the test's own,
// and the box lines the engine is given, kept alive for the test. Each engine's tests add their
// containers and boxes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "../model/io_fixture.hpp"
#include "model/cle_data.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "model/xml_product.hpp"

namespace trv::test {

template <class TEngine>
class TVexloFixture : public ::testing::Test {
protected:
    // idPrefix starts every job id; logTag names the log folders.
    TVexloFixture(std::string idPrefix, std::string logTag)
        : FIdPrefix(std::move(idPrefix)), FLogTag(std::move(logTag)) {}

    TLogCapture log;
    TJob job{CALLER_TCP, JIF_LONG_NEW};
    TEngine e;
    TXMLOptInfo options;

    void SetUp() override {
        static std::atomic<int> n{0};
        job.putId(FIdPrefix + std::to_string(::getpid()) + "-" + std::to_string(n++), "127.0.0.1", 1);
    }
    void TearDown() override {
        e.ReleaseData();
        job.ResetForNextStage();
        if (!FLogDir.empty()) std::filesystem::remove_all(FLogDir);
    }

    // InitData for a job of the given thread mask; logging > 0 logs into LogDir().
    int32_t Init(int32_t mask, int32_t logging = 0) {
        job.putNumThreads(mask, 8);
        return e.InitData(job, logging, logging > 0 ? LogDir() + "/" : std::string());
    }
    std::string LogDir() {
        if (FLogDir.empty()) {
            FLogDir = std::filesystem::temp_directory_path() /
                      (FLogTag + "_" + std::to_string(::getpid()) + "_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
            std::filesystem::create_directories(FLogDir);
        }
        return FLogDir.string();
    }
    // Everything written into the log folder.
    std::string EngineLog() {
        std::string all;
        for (const auto& f : std::filesystem::directory_iterator(FLogDir)) {
            std::ifstream in(f.path());
            std::stringstream ss;
            ss << in.rdbuf();
            all += ss.str();
        }
        return all;
    }
    std::size_t LogFiles() const {
        std::size_t n = 0;
        for (const auto& f : std::filesystem::directory_iterator(FLogDir)) n += f.is_regular_file();
        return n;
    }
    // The keys of the nth echo under header in the engine log, in order: each line's text before
    // " : " (the whole text for a line without a value), up to the closing rule.
    std::vector<std::string> EchoKeys(const std::string& header, int32_t nth = 0) {
        std::vector<std::string> keys;
        std::istringstream in(EngineLog());
        bool inside = false;
        for (std::string line; std::getline(in, line);) {
            const std::size_t stamp = line.find(" - ");  // every line starts with its time
            const std::string text = stamp == std::string::npos ? line : line.substr(stamp + 3);
            if (!inside) {
                inside = text == header && nth-- == 0;
                continue;
            }
            if (text.starts_with("-----")) break;
            keys.push_back(text.substr(0, text.find(" : ")));
        }
        return keys;
    }
    // Whether run stands in keys as one unbroken run.
    static ::testing::AssertionResult HasRun(const std::vector<std::string>& keys,
                                             std::initializer_list<std::string> run) {
        if (std::search(keys.begin(), keys.end(), run.begin(), run.end()) != keys.end())
            return ::testing::AssertionSuccess();
        std::string all;
        for (const std::string& k : keys) all += k + ", ";
        return ::testing::AssertionFailure() << "the run starting " << *run.begin() << " is not in: " << all;
    }

    // Keeps a box line alive for the test: the engine refers to it until ReleaseData.
    TCLEBox& Keep(std::unique_ptr<TCLEBox> box) { return *FBoxes.emplace_back(std::move(box)); }
    // Box line b with its one upright orientation when it made a new box type; its box type's
    // position.
    int32_t PutLine(TCLEBox& b, const std::string& FeatureCode = "") {
        int32_t ix = -1;
        if (e.PutBox(ix, b, FeatureCode)) {
            TXMLOrientation o;
            o.orientationnum = 1;
            o.length = b.length;
            o.width = b.width;
            o.height = b.height;
            o.allowed = true;
            e.PutOrientation(ix, o);
        }
        return ix;
    }

private:
    std::string FIdPrefix, FLogTag;
    std::filesystem::path FLogDir;
    std::vector<std::unique_ptr<TCLEBox>> FBoxes;
};

}  // namespace trv::test
