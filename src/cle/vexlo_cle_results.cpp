// The container engine's result operations: the mode getters, the gathering of the threads'
// results into thread 0, the customer repack, and the hand-over of a thread's finished loaded
// containers as records with blocks and drops.
#include <stdexcept>

#include "cle/vexlo_cle.hpp"
#include "cle/vexlo_cle_echo.hpp"
#include "cle/vexlo_cle_threads.hpp"
#include "foundation/format.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_load.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

TPalletModeSet TVexlo_CLE::GetPalletMode() {
    RequireFinished("GetPalletMode");
    return Model(0).optInfo->palletmodes;
}

TThreadModeSet TVexlo_CLE::GetThreadMode() {
    RequireFinished("GetThreadMode");
    return Model(0).optInfo->threadmodes;
}

void TVexlo_CLE::CombineThreadResults() {
    RequireFinished("CombineThreadResults");
    const int32_t n = GetThreadCount();
    if (n <= 1 || !Model(0).optInfo->featureset.Contains(ftrKettrival)) return;
    // Threads whose first container did not take everything it had to drop out, from the last,
    // until one is left.
    int32_t remaining = n;
    for (int32_t k = n - 1; k >= 0; --k) {
        TOpt& th = Thread(k);
        if (ResultCount(th) == 0) {
            --remaining;
        } else if (!ResultAt(th, 0).allIn) {
            --remaining;
            ClearResults(th);
            if (remaining == 1) break;
        }
    }
    for (int32_t k = 1; k < n; ++k) {
        TOpt& th = Thread(k);
        if (ResultCount(th) == 0) continue;
        // The clone keeps referring to the model of the thread it came from, which lives until
        // ReleaseData.
        std::unique_ptr<TFinalLoad> clone = ResultAt(th, 0).Clone();
        ClearResults(th);
        clone->Rebind();
        AppendResult(Thread(0), std::move(clone));
    }
}

void TVexlo_CLE::HZVPostProcess(int32_t threadIndex) {
    RequireFinished("HZVPostProcess");
    TOpt& th = Thread(threadIndex);
    if (ResultCount(th) > 0) ResultAt(th, 0).CustomerRepack();
}

void TVexlo_CLE::GetNumContainers(int32_t t, int32_t& numcontainers) {
    numcontainers = 0;
    if (opt.empty()) return;
    RequireFinished("GetNumContainers");
    numcontainers = ResultCount(Thread(t));
    TEcho(Model(t).logger, "GetNumContainers...")("numcontainers", numcontainers).End();
}

void TVexlo_CLE::GetNumBlocks(int32_t loadedcontainerindex, int32_t t, int32_t& numblocks) {
    RequireFinished("GetNumBlocks");
    numblocks = ResultAt(Thread(t), loadedcontainerindex).blocks.Count();
}

void TVexlo_CLE::GetNumPartitions(int32_t loadedcontainerindex, int32_t t, int32_t& numpartitions) {
    RequireFinished("GetNumPartitions");
    const TFinalLoad& load = ResultAt(Thread(t), loadedcontainerindex);
    numpartitions = load.container ? static_cast<int32_t>(load.container->zones.size()) : 0;
}

namespace {

// The zone's position among the zones put for the container type, from 1; -1 for none.
int32_t ResultZoneIndex(const TContainerInfo* c, const tBlockInfo& b) {
    if (c == nullptr || c->zones.empty() || c->autoZoned || b.zoneIndex < 0 ||
        b.zoneIndex >= static_cast<int32_t>(c->zones.size()))
        return -1;
    const tZoneInfo& z = c->zones[static_cast<std::size_t>(b.zoneIndex)];
    return z.generated ? -1 : z.zoneIndex + 1;
}

std::unique_ptr<TXMLBlock> ConvertBlock(const tBlockInfo& b, const TContainerInfo* c) {
    auto x = std::make_unique<TXMLBlock>();
    const tConfigInfo* cf = b.config;
    const double lPad = cf ? cf->lengthPadding : 0, wPad = cf ? cf->widthPadding : 0, hPad = cf ? cf->heightPadding : 0;
    const double lSpace = c ? c->settings.unitlengthmargin : 0;
    const double wSpace = c ? c->settings.unitwidthmargin : 0;
    const double hSpace = c ? c->settings.unitheightmargin : 0;
    x->autoid = b.box ? b.box->autoId : 0;
    x->configindex = cf ? cf->cfIndex : 0;
    x->orientationindex = cf ? cf->orientation : 1;
    x->rotation = b.rotation;
    x->fixed = b.fixed;
    x->quantity = static_cast<double>(b.numdeep) * b.numwide * b.numhigh * (cf ? cf->units : 1);
    x->numdeep = b.numdeep;
    x->numwide = b.numwide;
    x->numhigh = b.numhigh;
    x->length = b.length - (lSpace + lPad);
    x->width = b.width - (wSpace + wPad);
    x->height = b.height - (hSpace + hPad);
    const bool odd = (b.rotation & 1) != 0;
    x->unitlength = cf ? (odd ? cf->origWidth : cf->origLength) : 0;
    x->unitwidth = cf ? (odd ? cf->origLength : cf->origWidth) : 0;
    x->unitheight = cf ? cf->origHeight : 0;
    x->depthcoord = b.back() + lPad / 2;
    x->widthcoord = b.left() + wPad / 2;
    x->heightcoord = b.crd.hcoord + hPad / 2;
    x->lowestheightcrdleft = b.lowestheightcrdleft;
    x->weight = b.weight;
    x->zoneindex = ResultZoneIndex(c, b);
    x->layer = b.layer;
    return x;
}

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

std::string Three(const char* label, double a, double b, double c) {
    return std::string(label) + " " + FormatFixed(a, 2) + " " + FormatFixed(b, 2) + " " + FormatFixed(c, 2);
}

void EchoLoad(TCLELogger* log, const TCLELoading& r) {
    if (log == nullptr) return;
    TEcho(log, "One Loaded Container...")("containerindex", r.containerindex)(
        "numblocks", static_cast<int32_t>(r.blockTList.size()))("frequency", r.frequency)("warnings", r.warnings)(
        "stabilityindex", r.stabilityindex)
        .End();
}

void EchoBlock(TCLELogger* log, int32_t ix, const TXMLBlock& x, bool robot) {
    if (log == nullptr) return;
    TEcho e(log, "One Loaded Block...");
    e("blockIndex", ix)("auto", x.autoid)("configindex", x.configindex)("orientationindex", x.orientationindex)(
        "rotation", x.rotation)("fixed", x.fixed)("unit count", x.quantity)("numdeep", x.numdeep)(
        "numwide", x.numwide)("numhigh", x.numhigh);
    log->log(Three("lwh", x.length, x.width, x.height));
    log->log(Three("crd", x.depthcoord, x.widthcoord, x.heightcoord));
    log->log("zoneix/layer " + std::to_string(x.zoneindex) + "/" + std::to_string(x.layer));
    e("lowestheightcrdleft", x.lowestheightcrdleft)("weight", x.weight);
    if (robot) e("lowestheightcrdleft", x.lowestheightcrdleft);
    e.End();
}

}  // namespace

void TVexlo_CLE::GetLoad(int32_t t, TVolatileData& /*VolatileData*/, TCLELoadingList& loadedcontainers) {
    RequireFinished("GetLoad");
    TOpt& th = Thread(t);
    TCLELogger* log = Model(t).logger;
    loadedcontainers.clear();
    const int32_t n = ResultCount(th);
    for (int32_t j = 0; j < n; ++j) {
        const TFinalLoad& load = ResultAt(th, j);
        TCLELoading& r = loadedcontainers.emplace_back();
        // Record j stays with result container j; an empty one carries only its container type.
        r.containerindex = load.container ? load.container->index : 0;
        if (load.numUnits <= 0) continue;
        r.frequency = load.frequency;
        r.SetWarnings(load.warnings);
        r.stabilityindex = load.stabilityindex;
        if (load.container && load.container->gripperLoaded && load.gripperSolution) {
            r.gripperSolution = std::make_shared<tGripperFunctions>();
            r.gripperSolution->Assign(*load.gripperSolution);
        }
        for (int32_t b = 0; b < load.blocks.Count(); ++b) r.blockTList.push_back(ConvertBlock(*load.blocks[b], load.container));
        EchoLoad(log, r);
        const bool robot = load.container && load.container->robotLoaded;
        for (std::size_t b = 0; b < r.blockTList.size(); ++b)
            EchoBlock(log, static_cast<int32_t>(b), *r.blockTList[b], robot);
    }
    if (!Model(0).optInfo->featureset.Contains(ftrDEWNA)) return;
    const TObjList<TDrop>& drops = DropsOf(th);
    if (loadedcontainers.empty()) {
        if (drops.IsEmpty()) return;
        loadedcontainers.emplace_back();  // a record that holds only the drops
    }
    auto& list = loadedcontainers.back().dropTList;
    for (int32_t d = 0; d < drops.Count(); ++d) {
        if (drops[d] == nullptr) continue;
        list.push_back(ConvertDrop(*drops[d]));
        const TXMLDrop& x = *list.back();
        if (log == nullptr) continue;
        TEcho e(log, "One Drop...");
        e("dropIndex", d)("prdid", x.productid);
        log->log(Three("lwh", x.length, x.width, x.height));
        log->log(Three("crd", x.depthcoord, x.widthcoord, x.heightcoord));
        e("startside", x.side)("score", x.score).End();
    }
}

}  // namespace trv::cle
