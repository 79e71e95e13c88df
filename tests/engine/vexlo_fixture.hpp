// The facade tests' fixture for either engine: a job whose id names its own barrier, the engine
// under test and the options handed to it, the engine log written into a folder of the test's own,
// and the box lines the engine is given, kept alive for the test. Each engine's tests add their
// containers and boxes.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "../model/io_fixture.hpp"
#include "engine/vexlo.hpp"
#include "foundation/features.hpp"
#include "model/cle_data.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "model/volatile_data.hpp"
#include "model/xml_container.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"
#include "packing/config_info.hpp"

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

    // Where an engine's keys stand in one of its echoes: the nth echo under header has run as one
    // unbroken run and ends with last.
    struct TEchoRun {
        const char* header;
        int32_t nth;
        std::initializer_list<std::string> run;
        const char* last;
    };
    void ExpectEchoRuns(std::initializer_list<TEchoRun> runs) {
        for (const TEchoRun& r : runs) {
            SCOPED_TRACE(std::string(r.header) + " " + *r.run.begin());
            const std::vector<std::string> keys = EchoKeys(r.header, r.nth);
            ASSERT_FALSE(keys.empty());
            EXPECT_TRUE(HasRun(keys, r.run));
            EXPECT_EQ(keys.back(), r.last);
        }
    }

    // A box line of one product: its sizes, a weight of 2, no stack code.
    static std::unique_ptr<TCLEBox> Line(const std::string& id, int32_t quantity, double length, double width,
                                         double height) {
        auto b = std::make_unique<TCLEBox>();
        b->productid = id;
        b->length = length;
        b->width = width;
        b->height = height;
        b->weight = 2;
        b->ptl.productid = id;
        b->ptl.quantity = quantity;
        b->stackcodeix = -1;
        return b;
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

    // The modes a run adds for a feature of the run (both engines alike): the job's thread mask,
    // of one thread whose variant is the position of its bit, and the modes after Optimize.
    struct TModeCase {
        TFeature feature;
        int32_t mask;
        bool platforms;
        bool oneLCAllThreads;
        bool bestSingle;
    };
    static constexpr TModeCase kModeCases[] = {
        {ftrKettrival, 0b1000, true, true, false},
        {ftrKettrival, 0b0001, false, true, false},
        {ftrHZV, 0b0001, false, false, true},
        {ftrMarnovi, 0b0001, false, false, true},
    };
    void ExpectModes(const TModeCase& c) {
        EXPECT_EQ(e.GetPalletMode().Contains(pmPlatForms), c.platforms);
        EXPECT_EQ(e.GetThreadMode().Contains(thmOneLCAllThreads), c.oneLCAllThreads);
        EXPECT_EQ(e.GetThreadMode().Contains(thmBestSingleLC), c.bestSingle);
    }

    // The result test both engines run on the hand-over of blocks: three blocks of 3 x 2 x 1 units
    // on one loaded container of thread 0, whose container type has a unit length spacing of 1 and
    // two zones put, the one put first (sequence 2) at position 1.
    struct THandedBlock {
        int32_t rotation;
        int32_t zone;  // the zone's position in the model; -1: none
        bool far;      // the block's back at 50 instead of 10
        double unitlength;
        double depthcoord;
    };
    // The two zones of that container type, 50 deep each, the second behind the first.
    static std::array<TXMLZone, 2> HandedZones(double width, double height) {
        std::array<TXMLZone, 2> z;
        z[0].sequence = 2;
        z[1].sequence = 1;
        z[1].depthcrd = 50;
        for (TXMLZone& one : z) {
            one.depth = 50;
            one.width = width;
            one.height = height;
        }
        return z;
    }
    static constexpr THandedBlock kHandedBlocks[] = {{0, -1, false, 10, 11}, {1, 0, false, 7, 11}, {3, 1, true, 7, 21}};
    // The blocks' unit configuration: 10 x 7 x 5 with a length padding of 2, 2 boxes a unit.
    static void SetHandedConfig(tConfigInfo& cf) {
        cf.origLength = 10;
        cf.origWidth = 7;
        cf.origHeight = 5;
        cf.lengthPadding = 2;
        cf.units = 2;
    }
    // The records of kHandedBlocks, each of the whole block's weight.
    static void ExpectHandedBlocks(const TCLELoading& r, double weight) {
        ASSERT_EQ(r.blockTList.size(), 3u);
        const int32_t zones[] = {-1, 1, 2};
        for (std::size_t i = 0; i < 3; ++i) {
            SCOPED_TRACE(i);
            const TXMLBlock& x = *r.blockTList[i];
            EXPECT_DOUBLE_EQ(x.quantity, 12);  // 3 x 2 x 1 units of 2 boxes
            EXPECT_DOUBLE_EQ(x.weight, weight);
            EXPECT_EQ(x.rotation, kHandedBlocks[i].rotation);
            EXPECT_DOUBLE_EQ(x.unitlength, kHandedBlocks[i].unitlength);
            EXPECT_DOUBLE_EQ(x.unitheight, 5);
            EXPECT_DOUBLE_EQ(x.length, 30 - 1 - 2);
            EXPECT_DOUBLE_EQ(x.depthcoord, kHandedBlocks[i].depthcoord);
            EXPECT_EQ(x.zoneindex, zones[i]);
            EXPECT_EQ(x.layer, 2);
        }
    }
    // The counts of the one loaded container of kHandedBlocks, and a loaded container or thread
    // that does not exist.
    void ExpectHandedCounts() {
        int32_t n = 0;
        e.GetNumBlocks(0, 0, n);
        EXPECT_EQ(n, 3);
        e.GetNumPartitions(0, 0, n);
        EXPECT_EQ(n, 2);
        EXPECT_THROW(e.GetNumBlocks(1, 0, n), std::out_of_range);
        TVolatileData vd;
        TCLELoadingList out;
        EXPECT_THROW(e.GetLoad(1, vd, out), std::out_of_range);
    }

private:
    std::string FIdPrefix, FLogTag;
    std::filesystem::path FLogDir;
    std::vector<std::unique_ptr<TCLEBox>> FBoxes;
};

}  // namespace trv::test
