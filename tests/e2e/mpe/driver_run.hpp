// One XML job in-process as a worker runs its first stage: the job parser, the stage preparation,
// the engine driver and the container or the pallet engine; the result as the plan checker reads a
// result document. Shared by the in-process property tests and the benchmarks that drive whole
// jobs. Each run resets the master-data store, so runs never share state.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cle/optimizer.hpp"
#include "cle/vexlo_cle.hpp"
#include "formats/job_parser.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/cle_data.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "mpe/vexlo_mpe.hpp"
#include "quality/check_documents.hpp"

namespace trv::test {

// The stage-1 containers, blocks and unloaded lines of a planned job, as the checker reads them.
inline void AppendCheckResult(const TVolatileData& vd, TCheckResult& result) {
    for (const auto& lc : vd.loadedContainersList)
        result.containers.push_back(TCheckLoadedContainer{1, lc->seqno, lc->containerid, lc->frequency});
    for (const auto& b : vd.loadedPackagesList) {
        TCheckBlock k;
        k.containerseqno = b->containerseqno;
        k.block = b->block;
        k.productid = b->productid;
        k.autoid = b->autoid;
        k.configindex = b->configindex;
        k.orientationindex = b->orientationindex;
        k.numdeep = b->numdeep;
        k.numwide = b->numwide;
        k.numhigh = b->numhigh;
        k.quantity = b->quantity;
        k.length = b->length;
        k.width = b->width;
        k.height = b->height;
        k.depthcoord = b->depthcoord;
        k.widthcoord = b->widthcoord;
        k.heightcoord = b->heightcoord;
        k.unitlength = b->unitlength;
        k.unitwidth = b->unitwidth;
        k.unitheight = b->unitheight;
        k.lengthspread = b->lengthspread;
        k.widthspread = b->widthspread;
        result.blocks.push_back(k);
    }
    for (const auto& line : vd.productsToLoadList)
        if (line->quantity > line->numloaded)
            result.unloaded.push_back(TCheckUnloaded{line->autoid, line->productid, line->quantity - line->numloaded});
}

// false with a reason when the job could not be parsed, prepared or run. `adjust` may change the
// prepared stage before the engine sees it; `inspect` sees the engine once its run has ended.
inline bool RunJobInProcess(const std::string& text, bool palletEngine, TCheckResult& result, std::string& error,
                            const std::function<void(TCLEData&)>& adjust = {},
                            const std::function<void(IVexlo&)>& inspect = {}) {
    ResetStaticDataForTesting();
    auto logger = std::make_shared<TBufferedLogger>();
    std::shared_ptr<IStaticData> store = GetStaticData();
    store->SetFeatureCode(palletEngine ? "MPE" : "");
    std::shared_ptr<IListHandler> lh = CreateListHandler(store);
    auto parser = std::make_shared<TTRV5Parser>(logger, lh, store, nullptr);
    auto vd = std::make_unique<TVolatileData>(logger, lh, store);
    auto cle = std::make_unique<TCLEData>();
    parser->Lock();
    const bool parsed = parser->ParseVolatileData(text, *vd);
    const bool prepared = parsed && parser->prepareData(*vd, 1, *cle);
    parser->Unlock();
    if (!prepared) {
        error = parsed ? "the stage could not be prepared" : "the job could not be parsed";
        ResetStaticDataForTesting();
        return false;
    }
    if (adjust) adjust(*cle);

    TJob job(CALLER_TCP, JIF_LONG_NEW);
    job.putNumThreads(vd->Solution->threadmask, 1000);
    {
        TOptimizer driver(true, TOptimizerServices{lh, logger, store, nullptr});
        std::shared_ptr<IVexlo> engine;
        if (palletEngine)
            engine = std::make_shared<mpe::TVexlo_MPE>();
        else
            engine = std::make_shared<cle::TVexlo_CLE>();
        driver.setStructs(engine, vd.get(), cle.get());
        driver.Optimize(job, 1, 1);
        if (job.hasError) {
            error = "the engine reported an error";
            driver.Finalize();
            ResetStaticDataForTesting();
            return false;
        }
        if (inspect) inspect(*engine);
        std::vector<std::shared_ptr<tGripperFunctions>> gripper;
        driver.GetResults(*vd->Solution, vd->StageList, gripper, 1);
        driver.Finalize();
    }

    result = {};
    AppendCheckResult(*vd, result);
    vd.reset();
    ResetStaticDataForTesting();
    return true;
}

}  // namespace trv::test
