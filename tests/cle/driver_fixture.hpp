// A job stage for the engine driver: master data in a fresh store, the per-job state, the
// hand-over record as the job preparation leaves it, and a fake engine behind the driver.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "../model/job_state_fixture.hpp"
#include "cle/optimizer.hpp"
#include "fake_engine.hpp"
#include "model/ini_properties.hpp"

namespace trv::test {

class DriverTest : public ::testing::Test {
protected:
    TJobState js;
    TCLEData cle;
    std::shared_ptr<TFakeEngine> engine = std::make_shared<TFakeEngine>();
    TJob job{CALLER_TCP, JIF_LONG_NEW};
    bool withSettings = true;  // a settings set S1 in the master data

    void SetUp() override {
        js.vd.StageList.push_back(std::make_unique<TXMLStage>());
        js.vd.StageList.push_back(std::make_unique<TXMLStage>());
        cle.preparedContainers = std::make_unique<std::vector<std::unique_ptr<TXMLContainer>>>();
        cle.cleContainers = cle.preparedContainers.get();
        cle.optInfo.specialstackcodeseq = -1;
        if (!withSettings) return;
        auto s = std::make_unique<TXMLSettings>();
        s->settingsid = "S1";
        js.lh->addContainerSettings(std::move(s));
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

    // The stage's container copies again, after a reading freed them.
    void RestoreContainers() {
        if (cle.cleContainers) return;
        cle.preparedContainers = std::make_unique<std::vector<std::unique_ptr<TXMLContainer>>>();
        cle.cleContainers = cle.preparedContainers.get();
        for (const auto& line : js.vd.containersToLoadList) {
            TRecordRef<TXMLContainer> m;
            auto c = std::make_unique<TXMLContainer>();
            if (js.lh->GetContainer(line->containerid, m)) *c = *m;
            c->numavailable = 1;
            cle.cleContainers->push_back(std::move(c));
        }
    }

    TOptimizer& Driver() {
        if (!FDriver) {
            if (!FIni) Ini("");
            FDriver = std::make_unique<TOptimizer>(true, TOptimizerServices{js.lh, js.logger, js.store, FIni});
            FDriver->setStructs(engine, &js.vd, &cle);
        }
        return *FDriver;
    }

    // One container of the job: its master record, its stage copy and its container-to-load line.
    TXMLContainer& Container(int32_t stage, const std::string& id, double depth = 100, double width = 50,
                             double height = 40, int32_t numavailable = 1) {
        TRecordRef<TXMLContainer> existing;
        if (!js.lh->GetContainer(id, existing)) {
            auto m = std::make_unique<TXMLContainer>();
            m->containerid = id;
            m->settingsid = "S1";
            m->depth = depth;
            m->width = width;
            m->height = height;
            m->maxweight = 1000;
            js.lh->addContainer(std::move(m));
        }
        auto c = std::make_unique<TXMLContainer>();
        c->containerid = id;
        c->settingsid = "S1";
        c->depth = depth;
        c->width = width;
        c->height = height;
        c->maxweight = 1000;
        c->numavailable = numavailable;
        TXMLCtL& line = js.ContainerLine(stage, id);
        line.containernum = 1;
        cle.cleContainers->push_back(std::move(c));
        return *cle.cleContainers->back();
    }
    // The master record behind a container (changes reach later reads).
    TXMLContainer& Master(const std::string& id) {
        TRecordRef<TXMLContainer> m;
        js.lh->GetContainer(id, m);
        return const_cast<TXMLContainer&>(*m);
    }

    // A product in the master data and its line and box of the stage.
    TCLEBox& Box(int32_t stage, const std::string& productid, int32_t quantity, double l = 10, double w = 10,
                 double h = 10, double weight = 2) {
        TRecordRef<TXMLProduct> existing;
        if (!js.lh->extractPackage(productid, existing)) {
            auto p = std::make_unique<TXMLProduct>();
            p->productid = productid;
            p->length = l;
            p->width = w;
            p->height = h;
            p->weight = weight;
            p->numitems = 1;
            js.lh->addProduct(std::move(p));
        }
        const int32_t autoid = static_cast<int32_t>(js.vd.productsToLoadList.size());
        TXMLPtL& line = js.Line(stage, autoid, productid, quantity);
        TRecordRef<TXMLProduct> p;
        js.lh->extractPackage(productid, p);
        cle.cleBoxes.push_back(std::make_unique<TCLEBox>(*p, line));
        cle.cleBoxes.back()->stackcodeix = -1;
        return *cle.cleBoxes.back();
    }
    TXMLProduct& MasterProduct(const std::string& id) {
        TRecordRef<TXMLProduct> p;
        js.lh->extractPackage(id, p);
        return const_cast<TXMLProduct&>(*p);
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
