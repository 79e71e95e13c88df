// The pallet engine's own input: the container with its settings, lost spaces, combination codes
// and box lines with their merging. Applied to every thread's own model in thread order, echoed by
// thread 0; the rest of the input is the engines' shared one (engine/vexlo_facade.hpp).
#include <algorithm>
#include <stdexcept>

#include "engine/vexlo_echo.hpp"
#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/static_data.hpp"
#include "model/xml_container.hpp"
#include "model/xml_product.hpp"
#include "mpe/vexlo_mpe.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::mpe {

namespace {

void EchoSettings(TCLELogger* log, const TXMLSettings& s) {
    TEcho e(log, "PutContainerSettings...");
    if (!e) return;
    e("maxoptimizationtime", s.maxruntime)("maxnonimproveiters", s.maxnonimproveiters)("maxreach", s.maxreach)(
        "loadingmargin", s.loadingmargin)("unitlengthspacing", s.unitlengthmargin)(
        "unitwidthspacing", s.unitwidthmargin)("unitheightspacing", s.unitheightmargin)(
        "minSupportFactor", s.minsupportrequired)("maxsupportheightdiff", s.maxsupportheightdiff)(
        "maxsupportheightdiffattop", s.maxsupportheightdiffattop)("targetnumdiffboxes", s.targetnumdiffboxes)(
        "minutildiffboxtarget", s.minutildiffboxtarget)("usetargetinfinalcontainer", s.usetargetinfinalcontainer)(
        "maxnumPOspercontainer", s.maxnumpospercontainer)("COGbacklimitperc", s.lengthcogbackmargin)(
        "COGfrontlimitperc", s.lengthcogfrontmargin)("COGleftlimitperc", s.widthcogleftmargin)(
        "COGrightlimitperc", s.widthcogrightmargin)("minunitsperblock", s.minunitsperblock)(
        "keepitemsinonecontainer", s.keepitemsinonecontainer)("loadProductTogether", s.loadproducttogether)(
        "seqseparatorthickness", s.seqseparatorthickness)("straightstackingonly", s.straightstackonly)(
        "overallmaxstack", s.overallmaxstack)("neversplitboxes", s.neversplitboxes)(
        "nocrossstacking", s.nocrossstacking)("loadProductsConsecutively", s.loadproductsconsecutively)(
        "stackSameCodeOnly", s.stacksamecodeonly)("stackSameSequenceOnly", s.stacksamesequenceonly)(
        "singleUnitBlocks", s.singleunitblocks)("rollloadingrule", int32_t{s.rollloadingrule})(
        "absmaxunitoverhang", s.absmaxunitoverhang)("absmaxunitunderhangontop", s.absmaxunitunderhangontop)(
        "onesetpercontainer", s.onesetpercontainer)("combinesamecodeonly", s.combinesamecodeonly)(
        "pinwheelspreferred", s.pinwheelspreferred)("pinwheelsnotallowed", s.pinwheelsnotallowed)(
        "braceunitsatback", s.braceunitsatback)("LCFullEnoughPercentage", s.LCFullEnoughPercentage)("useMPE", true)
        .End();
}

void EchoContainer(TCLELogger* log, int32_t cix, const TXMLContainer& c, const IStaticData* store) {
    TEcho e(log, "PutContainer...");
    if (!e) return;
    const TXMLPallet& p = c.pallet;
    e("containerindex", cix)("typeindex", c.typeindex)("fulllength", c.depth)("fullwidth", c.width)(
        "fullheight", c.height)("numavailable", c.numavailable)("weightcapacity", c.maxweight)(
        "frontview", c.irregularinfrontview)("loadbottomtotop", c.bottomtotoploading)(
        "compactinheight", c.partialloadonfloor)("sequence", c.sequence)("layers", p.loadinlayers);
    if (p.loadinlayers) {
        e("spread", p.spreadblocks)("mixedlayers", p.mixedlayers)("fulllayersonly", p.fulllayersonly)(
            "minutilforlayers", p.minutilforlayers)("alternatelayers", p.fliplayers);
    }
    e("volumecappercentage", c.volumecapperc)("volumecappercentageiflast", c.volumecapperciffinal)(
        "minfillpercentage", c.minfillpercentage)("minfillishard", c.hardminfillpercentage)(
        "minvolumetoload", c.minvolumetoload)("minweighttoload", c.minweighttoload)("valuemax", c.maxtotalcost)(
        "doorlength", c.doorlength)("doorwidth", c.doorwidth)("doorheight", c.doorheight)(
        "maxlengthoverhang", p.maxlengthoverhang)("maxwidthoverhang", p.maxwidthoverhang)(
        "pmatching", CodesText(c.pmatching, " - "))("shippingcost", c.shippingcost);
    if (store != nullptr && store->IsFeatureCode("MORQUELL")) {
        e("dividerindex", c.dividerindex)("dividerthickness", c.dividerthickness);
    }
    const TXMLFlexidims& f = c.flexiDims;
    e("maxBracingDistance", c.maxbulkheadaligndiff)("flexibledims", f.flexibledims);
    if (f.flexibledims) {
        e("minlength", f.minlength)("maxlength", f.maxlength)("minwidth", f.minwidth)("maxwidth", f.maxwidth)(
            "minheight", f.minheight)("maxheight", f.maxheight);
    }
    const std::string mode = LowerCase(p.palletloadingmode);
    e("flexzonevariationfactor", c.flexzonevariationfactor)("useonlyifrequired", c.useonlyifrequired)(
        "robotized", c.typeindex == 4 && mode == "robot")("centerload", p.centerload);
    if (mode == "mcsgripper") {
        e("gripperrobotloaded", true);
        if (const auto g = store != nullptr ? store->GripperInfo() : nullptr) {
            e("maxSpread", g->maxSpread)("maxReach", g->maxReach)("distToStop", g->distToStop)("numForks", g->numForks)(
                "forkBaseWidth", g->forkBaseWidth)("forkWidth", g->forkWidth)("forkPitch", g->forkPitch)(
                "forkVerticalStroke", g->forkVerticalStroke)("forkMinPickupSideGap", g->forkMinPickupSideGap)(
                "forkMinPickupTipGap", g->forkMinPickupTipGap)("forkMinDistance", g->forkMinDistance)(
                "dropDirections", g->dropDirections)("singleForkMaxWeight", g->singleForkMaxWeight)(
                "singleForkMaxWidth", g->singleForkMaxWidth)("maxDropsPerPickup", g->maxDropsPerPickup)(
                "clampLength", g->clampLength)("minClamping", g->minclamping)(
                "maxUnusedForksAtStart", g->maxUnusedForksAtStart)("minPickupBracingFactor", g->minPickUpBracingFactor);
        }
    }
    if (c.typeindex == 4) {
        e("robotmaxrelativeheightcoord", c.robotmaxrelativeheightcoord)("palletmaxspreadgap", p.palletmaxspreadgap)(
            "palletminbridging", p.palletminbridgingsupport)("palletmaxlayerheightdiff", p.maxlayerheightdiff)(
            "palletmaxlayerheightdiffattop", p.maxlayerheightdiffattop);
    }
    e.End();
}

}  // namespace

void TVexlo_MPE::PutContainer(int32_t cix, const TXMLContainer& container, const TXMLSettings& setting) {
    BeginInput("PutContainer");
    RequireContainer("PutContainer", cix);
    for (int32_t t = 0; t < GetThreadCount(); ++t) {
        TContainerInfo& c = Model(t).cData->containers[static_cast<std::size_t>(cix)];
        c.PutContainer(cix, container);
        c.PutContainerSettings(cix, setting);
    }
    if (TCLELogger* log = EchoLog()) {
        EchoSettings(log, setting);
        EchoContainer(log, cix, container, StaticData.get());
    }
}

void TVexlo_MPE::PutLostSpace(int32_t containerix, const TXMLLostSpace& lsdata) {
    BeginInput("PutLostSpace");
    RequireContainer("PutLostSpace", containerix);
    for (int32_t t = 0; t < GetThreadCount(); ++t)
        Model(t).cData->containers[static_cast<std::size_t>(containerix)].PutLostSpace(lsdata);
    TEcho(EchoLog(), "PutLostSpace...")("containerindex", containerix)("lengthcoord", lsdata.depthcrd)(
        "widthcoord", lsdata.widthcrd)("heightcoord", lsdata.heightcrd)("length", lsdata.depth)("width", lsdata.width)(
        "height", lsdata.height)
        .End();
}

void TVexlo_MPE::InitCombiCodes(int32_t numcodes, bool nonCombinable) {
    BeginInput("InitCombiCodes");
    for (int32_t t = 0; t < GetThreadCount(); ++t) Model(t).bData->InitCombiCodes(numcodes, nonCombinable);
    if (numcodes <= 0) return;
    if (TCLELogger* log = EchoLog()) {
        log->log(kEchoRule);
        TEcho(log, "InitCombis...")("# combi codes", numcodes).End();
    }
}

bool TVexlo_MPE::PutBox(int32_t& boxix, TCLEBox& box, const std::string& FeatureCode) {
    BeginInput("PutBox");
    // Without threads there is no box list to put into, as for every other input.
    boxix = 0;
    if (opt.empty()) return true;
    std::vector<std::unique_ptr<tBoxInfo>>& first = Model(0).bData->boxes;
    boxix = static_cast<int32_t>(first.size());
    bool merged = false;
    if (!box.optional) {
        // Lines of one product, batch and group make one box type; the purchase order may differ.
        for (std::size_t i = 0; i < first.size(); ++i) {
            const tBoxInfo& b = *first[i];
            if (!b.optional && b.masterId == box.masteridix && b.sequence == box.ptl.batch &&
                b.groupIndex == box.ptl.groupindex) {
                boxix = static_cast<int32_t>(i);
                merged = true;
                break;
            }
        }
    }
    for (int32_t t = 0; t < GetThreadCount(); ++t) {
        tBData& bd = *Model(t).bData;
        tBoxInfo* b = nullptr;
        if (merged) {
            b = bd.boxes[static_cast<std::size_t>(boxix)].get();
            b->mergedLines = true;
        } else {
            bd.boxes.push_back(std::make_unique<tBoxInfo>());
            b = bd.boxes.back().get();
            bd.activeBoxes.push_back(b);
        }
        b->PutBox(box);
        if (t != 0) continue;
        TEcho e(EchoLog(), "PutBox...");
        if (!e) continue;
        e("box", box.ptl.autoid)("boxindex", boxix)("id", box.productid)("masterid", box.masterid)(
            "stackix", box.stackix)("PO", box.PO)("boxtype", int32_t{box.boxtype})("length", box.length)(
            "width", box.width)("height", box.height)("weight", box.weight)("nooverhangontop", box.nooverhangontop)(
            "stackcode", box.stackcode)("combicode", box.combicode)("numtobeloaded", b->quantity)(
            "sequence", box.ptl.batch)("groupindex", box.ptl.groupindex)("turnable", box.turnable)(
            "onbottomok", box.flatok)("onsideok", box.sideupok)("onendok", box.endupok)("bottomonly", box.bottomonly)(
            "toponly", box.toponly)("maxstack", box.maxstack)("maxsupportedweight", box.maxsupportedweight)(
            "stackindex", box.stackindex)("cost", box.cost)("qvalue", box.qvalue)("loadableinownbox",
                                                                                    box.loadableinownbox);
        if (box.loadableinownbox) e("numownboxes", box.numownboxes);
        e("stackheight", box.stackheight);
        if (box.boxtype == 3) e("backdepth", box.backdepth)("seatheight", box.seatheight);
        e("loadonoutside", box.loadonoutside)("optional", box.optional)("cmatching", CodesText(box.cmatching, " - "))(
            "bundlequantity", box.bundlequantity)("lengthpaddingspace", box.lengthextrapadding)(
            "widthpaddingspace", box.widthextrapadding)("heightpaddingspace", box.heightextrapadding)(
            "boltedinplace", b->boltedInPlace)("maxnumpercontainer", box.maxnumpercontainer)(
            "minimumsupportfactor", box.minimumsupportfactor)("supportssamefootprintonly",
                                                              box.supportssamefootprintonly);
        if (ContainsText(FeatureCode, "HZV")) e("samefootprintifsamestack", box.samefootprintifsamestack);
        e("toptype", box.toptype);
        if (box.toplength > 0 && box.topwidth > 0 && (box.toplength < box.length || box.topwidth < box.width))
            e("toplength", box.toplength)("topwidth", box.topwidth);
        if (box.toptypecode != 0)
            e("toplengthedgethickness", box.toplengthedgethickness)("topwidthedgethickness",
                                                                    box.topwidthedgethickness);
        e("pickquantity", box.pickquantity).End();
    }
    return !merged;
}

}  // namespace trv::mpe
