// A pallet-engine job file read as the worker reads a stage: through the job parser, the stage
// preparation and the engine driver into one engine thread's model (a recorder applies the
// driver's calls). What is built there is checked by the independent plan checker against the job
// file itself and by the load's own sums.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cle/optimizer.hpp"
#include "e2e/mpe/model_recorder.hpp"
#include "formats/job_parser.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/cle_data.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "mpe/base_load.hpp"
#include "mpe/block_info.hpp"
#include "mpe/build_fixture.hpp"
#include "packing/box_data.hpp"
#include "quality/plan_checker.hpp"

namespace trv::mpe::test {

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

class JobFixture : public ::testing::Test {
protected:
    void TearDown() override { ResetStaticDataForTesting(); }

    // The job file through the parser, the stage preparation and the driver into the recorder's
    // thread model, as the worker runs a stage. The caller asserts on HasFatalFailure.
    void ReadJob(const std::shared_ptr<trv::test::TModelRecorder>& modelRecorder) {
        text = ReadText(std::string(TRV_MPE_JOBS) + "/" + jobFile);
        ASSERT_FALSE(text.empty()) << jobFile;
        ResetStaticDataForTesting();
        store = GetStaticData();
        lh = CreateListHandler(store);
        auto parser = std::make_shared<TTRV5Parser>(logger, lh, store, nullptr);
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        parser->Lock();
        const bool parsed = parser->ParseVolatileData(text, *vd);
        const bool prepared = parsed && parser->prepareData(*vd, 1, cle);
        parser->Unlock();
        ASSERT_TRUE(parsed && prepared);
        ASSERT_EQ(vd->containersToLoadList.size(), 1u);
        containerId = vd->containersToLoadList.front()->containerid;

        recorder = modelRecorder;
        TJob job(CALLER_TCP, JIF_LONG_NEW);
        job.putNumThreads(vd->Solution->threadmask, 1000);
        TOptimizer driver(true, TOptimizerServices{lh, logger, store, nullptr});
        driver.setStructs(recorder, vd.get(), &cle);
        driver.Optimize(job, 1, 1);
        driver.Finalize();
        ASSERT_FALSE(job.hasError);
        ASSERT_TRUE(recorder->prepared);
    }

    // Inside, apart, carried, counted right by the load's own sums and by the plan checker on the
    // job file. targets: every unit of every box type by box index; left: what stays unloaded of
    // each.
    void ExpectSoundLoad(const tBaseLoad& L, const tBData& bd, const std::vector<int32_t>& targets,
                         const std::vector<int32_t>& left) {
        for (const std::string& fault : LoadFaults(L, targets, &left)) ADD_FAILURE() << fault;
        TCheckJob job;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(text, job, error)) << error;
        const TCheckReport report = CheckPlan(job, AsResult(L, bd, left));
        // The checker's probe points are the container engine's placing rule; this engine supports
        // a unit by the share of its footprint, which the checker's minimum share measures.
        for (const TViolation& v : report.violations)
            if (v.kind != TViolationKind::vkSupport) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
        EXPECT_EQ(report.belowMinimum, 0);
        ASSERT_EQ(report.containers.size(), 1u);
        EXPECT_EQ(report.containers[0].units, L.numboxes);
        EXPECT_NEAR(report.containers[0].weight, L.weight, 1e-6 * (1 + L.weight));
    }

    // A box type's autoid is the position of its line in the stage, as the driver reads it back.
    int32_t LineAutoId(const tBoxInfo& box) const {
        const auto& lines = vd->productsToLoadList;
        return box.autoId >= 0 && static_cast<std::size_t>(box.autoId) < lines.size()
                   ? lines[static_cast<std::size_t>(box.autoId)]->autoid
                   : -1;
    }

    // The load as a result document would list it: one loaded container, its blocks and what is
    // left of every line.
    TCheckResult AsResult(const tBaseLoad& L, const tBData& bd, const std::vector<int32_t>& left) const {
        TCheckResult r;
        r.containers.push_back(TCheckLoadedContainer{1, 1, containerId, 1});
        for (int32_t i = 0; i < L.blocks.Count(); ++i) {
            const tBlockInfo& b = *L.blocks[i];
            const tConfigInfo& cfg = *b.config;
            TCheckBlock k;
            k.containerseqno = 1;
            k.block = i + 1;
            k.productid = b.box->id;
            k.autoid = LineAutoId(*b.box);
            k.orientationindex = cfg.orientation;
            k.numdeep = b.numl;
            k.numwide = b.numw;
            k.numhigh = b.numh;
            k.quantity = b.NumUnits();
            k.length = b.length;
            k.width = b.width;
            k.height = b.height;
            k.depthcoord = b.crd.lcoord;
            k.widthcoord = b.crd.wcoord;
            k.heightcoord = b.crd.hcoord;
            k.unitlength = cfg.length;
            k.unitwidth = cfg.width;
            k.unitheight = cfg.height;
            if (b.numl > 1) k.lengthspread = (b.length - b.numl * cfg.length) / (b.numl - 1);
            if (b.numw > 1) k.widthspread = (b.width - b.numw * cfg.width) / (b.numw - 1);
            r.blocks.push_back(k);
        }
        for (const auto& box : bd.boxes) {
            const auto ix = static_cast<std::size_t>(box->index);
            const int32_t n = ix < left.size() ? left[ix] : 0;
            if (n > 0) r.unloaded.push_back(TCheckUnloaded{LineAutoId(*box), box->id, n});
        }
        return r;
    }

    std::string jobFile = "pallet_job.xml";
    std::string text;
    std::string containerId;
    std::shared_ptr<TBufferedLogger> logger = std::make_shared<TBufferedLogger>();
    std::shared_ptr<IStaticData> store;
    std::shared_ptr<IListHandler> lh;
    std::unique_ptr<TVolatileData> vd;
    TCLEData cle;
    std::shared_ptr<trv::test::TModelRecorder> recorder;
};

}  // namespace trv::mpe::test
