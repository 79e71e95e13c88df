// A fixture stage through the engine driver on the container loading engine: the feeding reaches
// the engine threads, the run ends, the reading writes the stage record and the release frees the
// threads; an interrupt during the run returns promptly.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "cle/vexlo_cle.hpp"
#include "driver_fixture.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"

namespace trv::test {
namespace {

class CLEDriverTest : public DriverTest {
protected:
    std::shared_ptr<cle::TVexlo_CLE> cleEngine = std::make_shared<cle::TVexlo_CLE>();

    void SetUp() override {
        DriverTest::SetUp();
        static std::atomic<int> n{0};
        job.putId("20261214-cle-" + std::to_string(::getpid()) + "-" + std::to_string(n++), "127.0.0.1", 1);
        job.putNumThreads(0b11, 8);
        Container(1, "TRUCK", 200, 100, 100);
        Box(1, "P1", 4);
        Box(1, "P2", 2, 20, 10, 10, 5);
        Box(1, "P3", 1);
    }
    void TearDown() override {
        job.ResetForNextStage();
        DriverTest::TearDown();
    }
    std::unique_ptr<TOptimizer> CLEDriver() {
        if (!Settings()) Ini("");
        auto d = std::make_unique<TOptimizer>(true, TOptimizerServices{js.lh, js.logger, js.store, Settings()});
        d->setStructs(cleEngine, &js.vd, &cle);
        return d;
    }
};

TEST_F(CLEDriverTest, FixtureStageRunsThroughTheContainerEngine) {
    js.vd.Solution->loadid = "LOAD7";
    auto d = CLEDriver();
    d->Optimize(job, 1, 1);
    EXPECT_FALSE(job.hasError);
    ASSERT_EQ(cleEngine->GetThreadCount(), 2);
    for (int32_t t = 0; t < 2; ++t) {
        EXPECT_EQ(cleEngine->Model(t).cData->containers.size(), 1u);
        EXPECT_EQ(cleEngine->Model(t).bData->boxes.size(), 3u);
    }
    EXPECT_EQ(cleEngine->State(), TVexloState::vsFinished);
    d->GetResults(*js.vd.Solution, js.vd.StageList, gripper, 1);
    d->Finalize();
    EXPECT_EQ(cleEngine->State(), TVexloState::vsReleased);
    EXPECT_EQ(cleEngine->GetThreadCount(), 0);
    const TXMLStage& stage = *js.vd.StageList[0];
    EXPECT_EQ(stage.loadid, "LOAD7");
    EXPECT_EQ(stage.totalunits, 7);
    EXPECT_EQ(cle.cleContainers, nullptr);
}

TEST_F(CLEDriverTest, InterruptDuringTheRunReturnsPromptly) {
    auto d = CLEDriver();
    job.UpdateStatus(0, jsInProgress);
    std::atomic<bool> running{true};
    std::thread interrupter([&] {
        // Keeps interrupting until the run has returned: whichever moment it hits, the run ends.
        while (running.load()) {
            job.putInterrupt();
            std::this_thread::yield();
        }
    });
    d->Optimize(job, 1, 1);
    running = false;
    interrupter.join();
    d->Finalize();
    EXPECT_EQ(cleEngine->State(), TVexloState::vsReleased);
}

// A mixed job on a 20-ft truck that carries every unit, so the model counts weights in units:
// what the user reads must still be the real weights, and each loaded container must weigh what
// its blocks weigh.
class CLEMixedJobTest : public DriverTest {
protected:
    std::shared_ptr<cle::TVexlo_CLE> cleEngine = std::make_shared<cle::TVexlo_CLE>();

    void SetUp() override {
        TXMLSettings s;
        s.maxnonimproveiters = 2;
        BeginStage(s);
        static std::atomic<int> n{0};
        job.putId("20261215-mixed-" + std::to_string(::getpid()) + "-" + std::to_string(n++), "127.0.0.1", 1);
        job.putNumThreads(0b1, 8);
        Container(1, "TRUCK", 590, 235, 239).maxweight = 28000;
        Master("TRUCK").maxweight = 28000;
        // Nothing may overhang the small cartons: they are placed unit by unit.
        Box(1, "A", 60, 50, 30, 30, 8).nooverhangontop = true;
        Box(1, "B", 15, 80, 60, 50, 20);
        Box(1, "C", 6, 120, 80, 60, 35);
    }
    void TearDown() override {
        job.ResetForNextStage();
        DriverTest::TearDown();
    }
};

TEST_F(CLEMixedJobTest, LoadedWeightIsTheRealWeightOfItsBlocks) {
    TOptimizer d(true, TOptimizerServices{js.lh, js.logger, js.store, nullptr});
    d.setStructs(cleEngine, &js.vd, &cle);
    d.Optimize(job, 1, 1);
    ASSERT_FALSE(job.hasError);
    d.GetResults(*js.vd.Solution, js.vd.StageList, gripper, 1);
    d.Finalize();
    ASSERT_FALSE(js.vd.loadedContainersList.empty());
    double stageWeight = 0;
    for (const auto& lc : js.vd.loadedContainersList) {
        double blocks = 0;
        for (const auto& b : js.vd.loadedPackagesList) {
            if (b->containerseqno != lc->seqno) continue;
            blocks += b->weight;
            EXPECT_NEAR(b->weight, b->quantity * MasterProduct(b->productid).weight, 1e-6)
                << "block " << b->block << " of " << b->productid;
        }
        EXPECT_NEAR(lc->loadedweight, blocks, 1e-6) << "container " << lc->seqno;
        stageWeight += lc->loadedweight;
    }
    EXPECT_NEAR(js.vd.StageList[0]->totalweight, stageWeight, 1e-6);
}

}  // namespace
}  // namespace trv::test
