// The container engine's own box input: combination codes and box lines with their merging.
// Applied to every thread's own box data in thread order, echoed by thread 0. Stack rules,
// orientations, configurations and pre-placed boxes are the engines' shared input
// (engine/vexlo_facade.hpp).
#include <stdexcept>

#include "cle/vexlo_cle.hpp"
#include "engine/vexlo_echo.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "model/cle_data.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"
#include "packing/box_data.hpp"

namespace trv::cle {

namespace {

tBoxInfo& BoxOf(const TThreadModel& m, int32_t boxix) { return *m.bData->boxes[static_cast<std::size_t>(boxix)]; }

}  // namespace

void TVexlo_CLE::InitCombiCodes(int32_t numcodes, bool nonCombinable) {
    BeginInput("InitCombiCodes");
    for (int32_t t = 0; t < GetThreadCount(); ++t) Model(t).bData->InitCombiCodes(numcodes, nonCombinable);
    if (numcodes <= 0) return;
    if (TCLELogger* log = Log0()) {
        log->log(kEchoRule);
        TEcho(log, "InitCombis...")("# combi codes", numcodes)("# combi codes used",
                                                                std::min(numcodes, kMaxCombiCodes))
            .End();
    }
}

bool TVexlo_CLE::PutBox(int32_t& boxix, TCLEBox& box, const std::string& FeatureCode) {
    BeginInput("PutBox");
    boxix = opt.empty() ? 0 : static_cast<int32_t>(Model(0).bData->boxes.size());
    if (opt.empty()) return true;
    const bool mergeLines = ContainsAnyText(FeatureCode, {"HZV", "USE_MASTERID", "BrennMasterId"});
    const int32_t newIndex = boxix;
    for (int32_t t = 0; t < GetThreadCount(); ++t) {
        const int32_t ix = Model(t).bData->PutBox(box, mergeLines);
        if (t == 0) boxix = ix;
    }
    const bool created = boxix == newIndex;
    if (!created) combinedPtLs = true;
    // Counted once per line: the figure is the lines' quantity, not that times the threads.
    numProductsToLoad += box.ptl.quantity;

    TEcho e(Log0(), "PutBox...");
    if (!e) return created;
    const tBoxInfo& b = BoxOf(Model(0), boxix);
    e("box", box.ptl.autoid)("boxindex", boxix)("id", box.productid)("masterid", box.masterid)(
        "autoid", box.ptl.autoid)("stackix", box.stackix)("PO", box.PO)("boxtype", int32_t{box.boxtype})(
        "length", box.length)("width", box.width)("height", box.height)("weight", box.weight)(
        "nooverhangontop", box.nooverhangontop)("stackcode", box.stackcode)("combicode", box.combicode)(
        "numtobeloaded", b.quantity)("sequence", box.ptl.batch)("groupindex", box.ptl.groupindex)(
        "turnable", box.turnable)("onbottomok", box.flatok)("onsideok", box.sideupok)("onendok", box.endupok)(
        "bottomonly", box.bottomonly)("toponly", box.toponly)("maxstack", box.maxstack)(
        "maxsupportedweight", box.maxsupportedweight)("stackindex", box.stackindex)("cost", box.cost)(
        "qvalue", box.qvalue)("loadableinownbox", box.loadableinownbox);
    if (box.loadableinownbox) e("numownboxes", box.numownboxes);
    e("stackheight", box.stackheight);
    if (box.boxtype == 3) e("backdepth", box.backdepth)("seatheight", box.seatheight);
    e("loadonoutside", box.loadonoutside)("optional", box.optional)("cmatching", CodesText(box.cmatching, " - "))(
        "bundlequantity", box.bundlequantity)("lengthpaddingspace", box.lengthextrapadding)(
        "widthpaddingspace", box.widthextrapadding)("heightpaddingspace", box.heightextrapadding)(
        "boltedinplace", b.boltedInPlace)("maxnumpercontainer", box.maxnumpercontainer)(
        "minimumsupportfactor", box.minimumsupportfactor)("supportssamefootprintonly", box.supportssamefootprintonly);
    if (ContainsText(FeatureCode, "HZV")) e("samefootprintifsamestack", box.samefootprintifsamestack);
    e("toptype", box.toptype);
    if (box.toplength > 0 && box.topwidth > 0 && (box.toplength < box.length || box.topwidth < box.width))
        e("toplength", box.toplength)("topwidth", box.topwidth);
    if (box.toptypecode != 0)
        e("toplengthedgethickness", box.toplengthedgethickness)("topwidthedgethickness", box.topwidthedgethickness);
    e("pickquantity", box.pickquantity)("configunitisperc", box.configunitisperc)("Accumulated PtLs",
                                                                                  numProductsToLoad)
        .End();
    return created;
}

}  // namespace trv::cle
