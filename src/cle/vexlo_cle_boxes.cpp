// The container engine's box input: stack rules, combination codes, box types with their
// orientations, configurations and part spaces, and pre-placed boxes. Applied to every thread's
// own box data in thread order, echoed by thread 0.
#include <stdexcept>

#include "cle/vexlo_cle.hpp"
#include "cle/vexlo_cle_echo.hpp"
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

void TVexlo_CLE::RequireBox(std::string_view op, int32_t boxix) const {
    const int32_t n = opt.empty() ? 0 : static_cast<int32_t>(Model(0).bData->boxes.size());
    if (boxix < 0 || boxix >= n) {
        throw std::out_of_range(std::string(op) + ": box index " + std::to_string(boxix) + " outside 0.." +
                                std::to_string(n - 1));
    }
}

void TVexlo_CLE::InitStacks(int32_t numstacks) {
    BeginInput("InitStacks");
    for (int32_t t = 0; t < GetThreadCount(); ++t) Model(t).bData->InitStacks(numstacks);
    if (numstacks > 0) TEcho(Log0(), "InitStacks...")("# stack codes", numstacks).End();
}

void TVexlo_CLE::PutStackRule(int32_t highindex, int32_t lowindex, const std::string& s) {
    BeginInput("PutStackRule");
    // The box data refuses (and logs) a code outside its matrix, in every thread alike.
    bool applied = false;
    for (int32_t t = 0; t < GetThreadCount(); ++t) applied = Model(t).bData->PutStackRule(highindex, lowindex, s);
    if (TCLELogger* log = Log0()) {
        std::string line = "PutStackRule (allowed) " + s + " ... highindex " + FormatZeroPad(highindex, 3) +
                           " lowindex " + FormatZeroPad(lowindex, 3);
        if (!applied) line += ": stack code outside the stack rules, rule skipped";
        log->log(line);
    }
}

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

void TVexlo_CLE::PutCombiRule(int32_t highindex, int32_t lowindex, bool nonCombinable) {
    BeginInput("PutCombiRule");
    // Codes outside 1 .. 1024 are refused (and logged) by the box data, in every thread alike.
    bool applied = false;
    for (int32_t t = 0; t < GetThreadCount(); ++t)
        applied = Model(t).bData->PutCombiRule(highindex, lowindex, nonCombinable);
    if (TCLELogger* log = Log0()) {
        std::string line = std::string(nonCombinable ? "PutCombiRule (not allowed)" : "PutCombiRule (allowed)") +
                           " .. highindex " + std::to_string(highindex) + " lowindex " + std::to_string(lowindex);
        if (!applied) line += ": combi code out of range, rule skipped";
        log->log(line);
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

void TVexlo_CLE::PutOrientation(int32_t boxix, const TXMLOrientation& o) {
    BeginInput("PutOrientation");
    RequireBox("PutOrientation", boxix);
    for (int32_t t = 0; t < GetThreadCount(); ++t) BoxOf(Model(t), boxix).PutOrientation(o);
    TEcho(Log0(), "PutOrientation...")("boxindex", boxix)("origindex", o.orientationnum)("length", o.length)(
        "width", o.width)("height", o.height)("bottomonly", o.bottomonly)("toponly", o.toponly)("maxstack", o.maxstack)(
        "maxsupportedweight", o.maxsupportedweight)("stackindex", o.stackindex)("cmatching",
                                                                                CodesText(o.cmatching, " - "))
        .End();
}

void TVexlo_CLE::PutConfig(int32_t boxix, const TXMLConfig& c) {
    BeginInput("PutConfig");
    RequireBox("PutConfig", boxix);
    for (int32_t t = 0; t < GetThreadCount(); ++t) BoxOf(Model(t), boxix).PutConfig(c);
    TEcho e(Log0(), "PutConfig...");
    if (!e) return;
    e("boxindex", boxix)("cfindex", c.configindex)("numunits", c.numunits)("priority", c.priority)(
        "length", c.length)("width", c.width)("height", c.height)(
        "weight", c.weight)("turnable", c.turnable)("flatok", c.flatok)("onsideok", c.onsideok)("onendok", c.onendok)(
        "bottomonly", c.bottomonly)("toponly", c.toponly)("notonfloor", c.notonfloor)("maxstack", c.maxstack)(
        "maxsupportedweight", c.maxsupportedweight)("stackcode", c.stackcode)("cmatching", CodesText(c.cmatching, " - "))(
        "stackqty", c.stackqty)("loadableinownbox", c.loadableinownbox)("stackid", c.stackid)(
        "mirroring", int32_t{c.mirroring})
        .End();
}

void TVexlo_CLE::PutConfigElement(int32_t boxix, double l, double w, double h, const T3DCoord& coords) {
    BeginInput("PutConfigElement");
    RequireBox("PutConfigElement", boxix);
    if (BoxOf(Model(0), boxix).configs.empty()) {
        throw std::out_of_range("PutConfigElement: box type " + std::to_string(boxix) + " has no configuration");
    }
    const t3DSpace part(l, w, h, coords);
    for (int32_t t = 0; t < GetThreadCount(); ++t) BoxOf(Model(t), boxix).PutConfigElement(part);
}

void TVexlo_CLE::InitFixedBoxes(int32_t numfixed) {
    BeginInput("InitFixedBoxes");
    for (int32_t t = 0; t < GetThreadCount(); ++t) Model(t).bData->InitFixedBoxes(numfixed);
    if (numfixed > 0 && !opt.empty())
        TEcho(Log0(), "InitFixedBoxes...")("numfixed", static_cast<int32_t>(Model(0).bData->fixedBoxes.size())).End();
}

void TVexlo_CLE::PutFixedBox(int32_t boxix, const TXMLFixedBox& f) {
    BeginInput("PutFixedBox");
    const int32_t n = opt.empty() ? 0 : static_cast<int32_t>(Model(0).bData->fixedBoxes.size());
    if (boxix < 0 || boxix >= n) {
        throw std::out_of_range("PutFixedBox: fixed box " + std::to_string(boxix) + " outside 0.." +
                                std::to_string(n - 1));
    }
    for (int32_t t = 0; t < GetThreadCount(); ++t) Model(t).bData->PutFixedBox(boxix, f);
    TEcho(Log0(), "PutFixedBox...")("fixedboxindex", boxix)("containerseqno", f.containerseqno)(
        "origboxindex", f.index)("orientation", f.orientation)("rotation", f.rotation)("lengthasplaced", f.depth)(
        "widthasplaced", f.width)("heightasplaced", f.height)("lengthcoord", f.depthcrd)("widthcoord", f.widthcrd)(
        "heightcoord", f.heightcrd)
        .End();
}

}  // namespace trv::cle
