// A job stage for the engine driver (driver_stage.hpp) with a fake engine behind the driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "cle/optimizer.hpp"
#include "driver_stage.hpp"
#include "fake_engine.hpp"
#include "model/ini_properties.hpp"

namespace trv::test {

class DriverTest : public ::testing::Test, public TDriverStage {
protected:
    std::shared_ptr<TFakeEngine> engine = std::make_shared<TFakeEngine>();
    bool withSettings = true;  // a settings set S1 in the master data

    void SetUp() override {
        if (withSettings)
            BeginStage();
        else
            BeginStage(std::nullopt);
    }
    void TearDown() override {
        if (!FIniDir.empty()) std::filesystem::remove_all(FIniDir);
    }

    void Features(const std::string& codes) { js.store->SetFeatureCode(codes); }

    // The settings file's text (sections and keys as the server reads them).
    void Ini(const std::string& text) {
        FIniDir = std::filesystem::temp_directory_path() /
                  ("trv_driver_" + std::to_string(::getpid()) + "_" +
                   ::testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(FIniDir);
        const auto file = FIniDir / "trevalo.ini";
        std::ofstream(file) << text;
        FIni = std::make_shared<TTrevaloIniProperties>(file.string());
    }

    std::shared_ptr<const TTrevaloIniProperties> Settings() const { return FIni; }

    // A driver of its own on the fixture's engine, state and settings.
    std::unique_ptr<TOptimizer> NewDriver() {
        auto d = std::make_unique<TOptimizer>(true, TOptimizerServices{js.lh, js.logger, js.store, FIni});
        d->setStructs(engine, &js.vd, &cle);
        return d;
    }

    TOptimizer& Driver() {
        if (!FDriver) {
            if (!FIni) Ini("");
            FDriver = std::make_unique<TOptimizer>(true, TOptimizerServices{js.lh, js.logger, js.store, FIni});
            FDriver->setStructs(engine, &js.vd, &cle);
        }
        return *FDriver;
    }

    // A block of n x 1 x 1 units of the line at autoid, as the engine hands it back.
    static TXMLBlock EngineBlock(int32_t autoid, int32_t numdeep, double unit = 10, double at = 0) {
        TXMLBlock b;
        b.autoid = autoid;
        b.numdeep = numdeep;
        b.quantity = numdeep;
        b.unitlength = b.unitwidth = b.unitheight = unit;
        b.length = unit * numdeep;
        b.width = b.height = unit;
        b.depthcoord = at;
        b.heightcoord = 0;
        return b;
    }

    // Optimize, then GetResults and Finalize as the worker calls them.
    void RunStage(int32_t stageIndex = 1, int32_t tryCount = 1) {
        Driver().Optimize(job, tryCount, stageIndex);
        Driver().GetResults(*js.vd.Solution, js.vd.StageList, gripper, stageIndex);
        Driver().Finalize();
    }

    std::vector<std::string> Log() { return js.LogLines(); }
    static bool Has(const std::vector<std::string>& lines, const std::string& part) {
        return std::any_of(lines.begin(), lines.end(),
                           [&](const std::string& l) { return l.find(part) != std::string::npos; });
    }

    std::vector<std::shared_ptr<tGripperFunctions>> gripper;

private:
    std::filesystem::path FIniDir;
    std::shared_ptr<TTrevaloIniProperties> FIni;
    std::unique_ptr<TOptimizer> FDriver;
};

}  // namespace trv::test
