// The container engine's result operations: the mode getters, the gathering of the threads'
// results into thread 0, the customer repack, and the hand-over of a thread's finished loaded
// containers as records with blocks and drops.
#include <stdexcept>

#include "cle/opt.hpp"
#include "cle/vexlo_cle.hpp"
#include "engine/vexlo_echo.hpp"
#include "cle/vexlo_cle_threads.hpp"
#include "engine/vexlo_results.hpp"
#include "foundation/format.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_load.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

// Without ftrKettrival, or with a single thread, the threads' results stay where they are.
// Otherwise the gathering takes two callbacks: one picks the loads that hold everything (allIn),
// the other supplies the copy.
void TVexlo_CLE::CombineThreadResults() {
    RequireFinished("CombineThreadResults");
    if (GetThreadCount() <= 1 || !Model(0).optInfo->featureset.Contains(ftrKettrival)) return;
    GatherFirstLoads(
        FOptView, [](const TFinalLoad& load) { return load.allIn; },
        [](const TFinalLoad& load) {
            // The clone keeps referring to the model of the thread it came from, which lives until
            // ReleaseData.
            std::unique_ptr<TFinalLoad> clone = load.Clone();
            clone->Rebind();
            return clone;
        });
}

// Repacks only the first result of the thread, in place; a thread without results is left as it
// is.
void TVexlo_CLE::HZVPostProcess(int32_t threadIndex) {
    RequireFinished("HZVPostProcess");
    TOpt& th = Thread(threadIndex);
    if (ResultCount(th) > 0) ResultAt(th, 0).CustomerRepack();
}

int32_t TVexlo_CLE::ResultLoadCount(int32_t t) const { return ResultCount(Thread(t)); }

// Gives the block count and the container pointer of one result; a position outside the result
// list raises std::out_of_range in ResultAt.
TVexloFacade::TResultShape TVexlo_CLE::ResultLoadShape(int32_t t, int32_t ix) const {
    const TFinalLoad& load = ResultAt(Thread(t), ix);
    return {load.blocks.Count(), load.container};
}

namespace {

// Starts from the figures both kinds of caller share and adds the counts, weight, zone and layer
// read from the container engine's block.
TResultBlockFigures FiguresOf(const tBlockInfo& b) {
    TResultBlockFigures f = CommonBlockFigures(b);
    f.numdeep = b.numdeep;
    f.numwide = b.numwide;
    f.numhigh = b.numhigh;
    f.weight = b.weight;
    f.zoneIndex = b.zoneIndex;
    f.layer = b.layer;
    return f;
}

// A drop without a box still becomes a record, with an empty product id. The l, w and h
// coordinates become depth, width and height coordinates.
std::unique_ptr<TXMLDrop> ConvertDrop(const TDrop& d) {
    auto x = std::make_unique<TXMLDrop>();
    x->productid = d.box ? d.box->id : std::string();
    x->length = d.length;
    x->width = d.width;
    x->height = d.height;
    x->depthcoord = d.crd.lcoord;
    x->widthcoord = d.crd.wcoord;
    x->heightcoord = d.crd.hcoord;
    x->side = d.startside;
    x->score = d.score;
    return x;
}

}  // namespace

// Makes the records of thread t's finished loads first, then, with ftrDEWNA, adds the thread's
// drops to the last record. The order matters because the drops need a record to hang on.
// VolatileData is not used.
void TVexlo_CLE::GetLoad(int32_t t, TVolatileData& /*VolatileData*/, TCLELoadingList& loadedcontainers) {
    RequireFinished("GetLoad");
    TOpt& th = Thread(t);
    TCLELogger* log = Model(t).logger;
    MakeResultRecords(
        th.resultLoads, log, false, loadedcontainers,
        [](const TFinalLoad& load) {
            TResultLoadFigures f;
            // A load without a container reports index 0 and leaves the gripper unset and robot
            // false.
            f.containerindex = load.container ? load.container->index : 0;
            f.units = load.numUnits;
            f.frequency = load.frequency;
            f.warnings = load.warnings;
            f.stability = load.stabilityindex;
            // The record figures only borrow the gripper solution; the load keeps owning it.
            if (load.container && load.container->gripperLoaded) f.gripper = load.gripperSolution.get();
            f.robot = load.container && load.container->robotLoaded;
            return f;
        },
        [](const TFinalLoad&, const tBlockInfo& b) { return FiguresOf(b); });
    // Thread 0's feature set decides here, whichever thread t is asked for.
    if (!Model(0).optInfo->featureset.Contains(ftrDEWNA)) return;
    const TObjList<TDrop>& drops = DropsOf(th);
    if (loadedcontainers.empty()) {
        if (drops.IsEmpty()) return;
        loadedcontainers.emplace_back();  // a record that holds only the drops
    }
    auto& list = loadedcontainers.back().dropTList;
    for (int32_t d = 0; d < drops.Count(); ++d) {
        // Empty positions are skipped but still counted by d: drops 0, null, 2 give two records,
        // logged with dropIndex 0 and 2.
        if (drops[d] == nullptr) continue;
        list.push_back(ConvertDrop(*drops[d]));
        const TXMLDrop& x = *list.back();
        // The record is already in the list at this point, so a missing log costs only the echo.
        if (log == nullptr) continue;
        TEcho e(log, "One Drop...");
        e("dropIndex", d)("prdid", x.productid);
        log->log(ThreeFigures("lwh", x.length, x.width, x.height));
        log->log(ThreeFigures("crd", x.depthcoord, x.widthcoord, x.heightcoord));
        e("startside", x.side)("score", x.score).End();
    }
}

}  // namespace trv::cle
