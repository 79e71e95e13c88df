// The container engine's own container input (the container and its settings, lost spaces): applied
// to every thread's own model in thread order, echoed by thread 0. The rest of the settings and
// container input is the engines' shared one (engine/vexlo_facade.hpp).
#include <algorithm>
#include <stdexcept>

#include "cle/vexlo_cle.hpp"
#include "engine/vexlo_echo.hpp"
#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "model/opt_info.hpp"
#include "model/static_data.hpp"
#include "model/xml_container.hpp"
#include "model/xml_product.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {

namespace {

void EchoSettings(TCLELogger* log, const TXMLSettings& s, bool vantric) {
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
        "maxnumblocksperlc", s.maxnumblocksperlc);
    if (vantric) {
        e("minwidthgap", s.minwidthgap)("maxwidthgap", s.maxwidthgap)("minlengthgap", s.minlengthgap)(
            "maxlengthgap", s.maxlengthgap);
    }
    e("pinwheelspreferred", s.pinwheelspreferred)("pinwheelsnotallowed", s.pinwheelsnotallowed)(
         "braceunitsatback", s.braceunitsatback)("LCFullEnoughPercentage", s.LCFullEnoughPercentage)("useMPE", false)
        .End();
}

void EchoContainer(TCLELogger* log, int32_t cix, const TXMLContainer& c, const IStaticData* store) {
    TEcho e(log, "PutContainer...");
    if (!e) return;
    const TXMLPallet& p = c.pallet;
    e("containerid", c.containerid)("containerindex", cix)("typeindex", c.typeindex)("fulllength", c.depth)(
        "fullwidth", c.width)("fullheight", c.height)("highestplacecoordinate", c.highestplacecoordinate)(
        "numavailable", c.numavailable)("weightcapacity", c.maxweight)("frontview", c.irregularinfrontview)(
        "loadbottomtotop", c.bottomtotoploading)("compactinheight", c.partialloadonfloor)("sequence", c.sequence)(
        "layers", p.loadinlayers);
    if (p.loadinlayers) {
        e("spread", p.spreadblocks)("mixedlayers", p.mixedlayers)("fulllayersonly", p.fulllayersonly)(
            "minutilforlayers", p.minutilforlayers)("alternatelayers", p.fliplayers);
    }
    e("volumecappercentage", c.volumecapperc)("volumecappercentageiflast", c.volumecapperciffinal)(
        "minfillpercentage", c.minfillpercentage)("minfillishard", c.hardminfillpercentage)(
        "minvolumetoload", c.minvolumetoload)("minweighttoload", c.minweighttoload)("valuemax", c.maxtotalcost)(
        "doorlength", c.doorlength)("doorwidth", c.doorwidth)("doorheight", c.doorheight)(
        "maxlengthoverhang", p.maxlengthoverhang)("maxwidthoverhang", p.maxwidthoverhang)(
        "pmatching", CodesText(c.pmatching, ", "))("shippingcost", c.shippingcost);
    if (store != nullptr && store->IsFeatureCode("MORQUELL")) {
        e("dividerindex", c.dividerindex)("dividerthickness", c.dividerthickness);
    }
    const TXMLFlexidims& f = c.flexiDims;
    e("flexibledims", f.flexibledims);
    if (f.flexibledims) {
        e("minlength", f.minlength)("maxlength", f.maxlength)("minwidth", f.minwidth)("maxwidth", f.maxwidth)(
            "minheight", f.minheight)("maxheight", f.maxheight);
    }
    const std::string mode = LowerCase(p.palletloadingmode);
    e("flexzonevariationfactor", c.flexzonevariationfactor)("useonlyifrequired", c.useonlyifrequired)(
        "preferred", c.preferred)("loadingmode", p.palletloadingmode)("robotized", c.typeindex == 4 && mode == "robot")(
        "centerload", p.centerload);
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
        e("robotmaxrelativeheightcoord", c.robotmaxrelativeheightcoord);
    }
    if (c.typeindex == 4) {
        e("palletmaxspreadgap", p.palletmaxspreadgap)("palletminbridging", p.palletminbridgingsupport)(
            "palletmaxlayerheightdiff", p.maxlayerheightdiff)("palletmaxlayerheightdiffattop", p.maxlayerheightdiffattop);
    }
    e.End();
}

}  // namespace

void TVexlo_CLE::PutContainer(int32_t cix, const TXMLContainer& container, const TXMLSettings& setting) {
    BeginInput("PutContainer");
    RequireContainer("PutContainer", cix);
    for (int32_t t = 0; t < GetThreadCount(); ++t) {
        TContainerInfo& c = Model(t).cData->containers[static_cast<std::size_t>(cix)];
        c.PutContainer(cix, container);
        c.PutContainerSettings(cix, setting);
    }
    if (TCLELogger* log = Log0()) {
        EchoSettings(log, setting, Model(0).optInfo->featureset.Contains(ftrVantric));
        EchoContainer(log, cix, container, StaticData.get());
    }
}

void TVexlo_CLE::PutLostSpace(int32_t containerix, const TXMLLostSpace& lsdata) {
    BeginInput("PutLostSpace");
    RequireContainer("PutLostSpace", containerix);
    for (int32_t t = 0; t < GetThreadCount(); ++t)
        Model(t).cData->containers[static_cast<std::size_t>(containerix)].PutLostSpace(lsdata);
    TEcho(Log0(), "PutLostSpace...")("containerindex", containerix)("lengthcoord", lsdata.depthcrd)(
        "widthcoord", lsdata.widthcrd)("heightcoord", lsdata.heightcrd)("length", lsdata.depth)("width", lsdata.width)(
        "height", lsdata.height)("nostacking", lsdata.nostacking)
        .End();
}

}  // namespace trv::cle
