// The container engine's settings and container input: applied to every thread's own model in
// thread order, echoed by thread 0.
#include <algorithm>
#include <stdexcept>

#include "cle/vexlo_cle.hpp"
#include "cle/vexlo_cle_echo.hpp"
#include "foundation/helpers.hpp"
#include "foundation/text.hpp"
#include "model/opt_info.hpp"
#include "model/static_data.hpp"
#include "model/xml_container.hpp"
#include "model/xml_product.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {

void TVexlo_CLE::RequireContainer(std::string_view op, int32_t cix) const {
    // Every thread has the same container list; checking thread 0 keeps all threads unchanged.
    const int32_t n = opt.empty() ? 0 : static_cast<int32_t>(Model(0).cData->containers.size());
    if (cix < 0 || cix >= n) {
        throw std::out_of_range(std::string(op) + ": container index " + std::to_string(cix) + " outside 0.." +
                                std::to_string(n - 1));
    }
}

void TVexlo_CLE::PutInterfaceSettings(const std::string& LoadId, const TXMLParameters& ifsettings) {
    BeginInput("PutInterfaceSettings");
    double precision = 0.1;
    // Below about 1e-323 the factor no longer changes anything.
    for (int32_t k = 0; k < ifsettings.maxnumdecimals && precision > 0; ++k) precision *= 0.1;
    for (int32_t t = 0; t < GetThreadCount(); ++t) Model(t).gData->gap = precision * precision;
    if (TCLELogger* log = Log0()) {
        log->log("Load ID", LoadId);
        log->log("============");
        TEcho e(log, "PutInterfaceSettings...");
        e("numrelevantdecimals", ifsettings.maxnumdecimals).End();
    }
}

void TVexlo_CLE::PutGeneralSettings(TXMLOptInfo& optInfo, const std::string& FeatureCode) {
    BeginInput("PutGeneralSettings");
    const bool singleUnit = !ContainsText(FeatureCode, "VOSKELTL") && !ContainsText(FeatureCode, "VOSKENONLTL");
    for (int32_t t = 0; t < GetThreadCount(); ++t) {
        const TThreadModel m = Model(t);
        *m.singleUnitRemoval = singleUnit;
        optInfo.threadindex = static_cast<TThreadIx>(t);
        // The copy would also take the caller's job id, which the job preparation never sets:
        // the thread keeps the job's id it was created with, the name of the job's barrier, or
        // its rendezvous finds no barrier and never meets the others.
        const std::string jobId = m.optInfo->jobId;
        m.optInfo->Assign(optInfo);
        m.optInfo->jobId = jobId;
    }
    TEcho e(Log0(), "PutGeneralSettings...");
    if (!e) return;
    const TXMLOptInfo& o = *Model(0).optInfo;
    e("featureset", FeatureSetToStr(o.featureset))("threadmask", o.threadmask)(
        "containerselectionrule", int32_t{o.containerselectionrule})("eachseqmustbefinished", o.eachseqmustbefinished)(
        "maxseqlookahead", o.maxseqlookahead)("checkfeasibilityonly", o.checkfeasibilityonly)(
        "onecontainerperseqno", o.onecontainerperseqno)("boxseqiscontainerseq", o.boxseqiscontainerseq)(
        "groupsplittingrule", int32_t{o.groupsplittingrule})("numstagingpositions", o.numstagingpositions)(
        "treatgroupsassets", o.treatgroupsassets)("optimizeonvalue", o.optimizeonvalue)(
        "selectloadonvalue", o.selectloadonvalue)("loadfullstacksonly", o.loadfullstacksonly)(
        "sequencemeanspriority", o.sequencemeanspriority)("neverexceedmaxvalue", o.neverexceedmaxvalue)(
        "usesequencewithingroups", o.usesequencewithingroups)("groupnumberisprimarysequence",
                                                             o.groupnumberisprimarysequence)(
        "sequencemixok", o.sequencemixok)("configsequenceisstrict", o.configsequenceisstrict)(
        "everythingmustbeloaded", o.everythingmustbeloaded)("maxoverallruntime", o.maxoverallruntime)
        .End();
}

void TVexlo_CLE::InitContainers(int32_t numcontainers) {
    BeginInput("InitContainers");
    for (int32_t t = 0; t < GetThreadCount(); ++t) {
        const TThreadModel m = Model(t);
        for (int32_t k = 0; k < numcontainers; ++k) m.cData->containers.emplace_back(*m.optInfo);
    }
    TEcho(Log0(), "InitContainers...")("numcontainers", numcontainers).End();
}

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

namespace {

void EchoPoint(TCLELogger* log, std::string_view header, int32_t cix, const T3DCoord& p) {
    TEcho(log, header)("containerindex", cix)("lengthcoord", p.lcoord)("widthcoord", p.wcoord)("heightcoord", p.hcoord)
        .End();
}

}  // namespace

void TVexlo_CLE::PutFloorPoint(int32_t containerix, const T3DCoord& fpcoords) {
    BeginInput("PutFloorPoint");
    RequireContainer("PutFloorPoint", containerix);
    for (int32_t t = 0; t < GetThreadCount(); ++t)
        Model(t).cData->containers[static_cast<std::size_t>(containerix)].PutFloorPoint(fpcoords);
    EchoPoint(Log0(), "PutFloorPoint...", containerix, fpcoords);
}

void TVexlo_CLE::PutHeightPoint(int32_t containerix, const T3DCoord& hpcoords) {
    BeginInput("PutHeightPoint");
    RequireContainer("PutHeightPoint", containerix);
    for (int32_t t = 0; t < GetThreadCount(); ++t)
        Model(t).cData->containers[static_cast<std::size_t>(containerix)].PutHeightPoint(hpcoords);
    EchoPoint(Log0(), "PutHeightPoint...", containerix, hpcoords);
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

void TVexlo_CLE::PutLoadSpace(int32_t containerix, const TXMLZone& z) {
    BeginInput("PutLoadSpace");
    RequireContainer("PutLoadSpace", containerix);
    for (int32_t t = 0; t < GetThreadCount(); ++t)
        Model(t).cData->containers[static_cast<std::size_t>(containerix)].PutLoadSpace(z);
    TEcho(Log0(), "PutZone...")("containerindex", containerix)("sequence", z.sequence)("lengthcoord", z.depthcrd)(
        "widthcoord", z.widthcrd)("heightcoord", z.heightcrd)("length", z.depth)("width", z.width)("height", z.height)(
        "loadstart", z.loadstart)("weightlimit", z.weightlimit)("pmatching", CodesText(z.pmatching, " - "))(
        "singleboxonly", z.maxnumproducts == 1)("minnumunits", z.minnumunits)("maxnumunits", z.maxnumunits)(
        "alignright", z.widthcrd < 0)("movable", false)("flexible", z.flexible)("maxstacknum", z.maxstacknum)(
        "minfillperc", z.minimumfillperc)
        .End();
}

void TVexlo_CLE::PutAxleLimit(int32_t containerix, const TXMLAxle& axlelimit) {
    BeginInput("PutAxleLimit");
    RequireContainer("PutAxleLimit", containerix);
    for (int32_t t = 0; t < GetThreadCount(); ++t)
        Model(t).cData->containers[static_cast<std::size_t>(containerix)].PutAxleLimit(axlelimit);
    TEcho(Log0(), "PutAxleLimit...")("containerindex", containerix)("depthcoord", axlelimit.depthcrd)(
        "maxweight", axlelimit.maxweight)
        .End();
}

}  // namespace trv::cle
