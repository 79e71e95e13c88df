// The key lists both engines' input echo shares.
#include "engine/vexlo_input_echo.hpp"

#include "foundation/helpers.hpp"
#include "model/cle_data.hpp"
#include "model/static_data.hpp"
#include "model/xml_container.hpp"
#include "packing/box_info.hpp"

namespace trv {

// Writes the key lists of the input echo into a TEcho that the caller has opened. The functions
// write no header and no closing line, so the caller picks the pieces, sets their order, may add
// keys of its own between them and finishes with End. PutLostSpaceInThreads uses EchoLostSpace in
// this way. Several lists vary in length: some keys appear only when a flag, a size or a feature
// code calls for them.
void EchoSettingsHead(TEcho& e, const TXMLSettings& s) {
    // Many keys are not spelled like the fields they show: minSupportFactor is minsupportrequired,
    // and COGbacklimitperc is lengthcogbackmargin. Look a log key up here before searching the
    // settings for it.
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
        "onesetpercontainer", s.onesetpercontainer)("combinesamecodeonly", s.combinesamecodeonly);
}

// Continues the settings on the same echo; since EchoSettingsHead leaves it open, other keys can
// be written between the two parts.
void EchoSettingsTail(TEcho& e, const TXMLSettings& s) {
    e("pinwheelspreferred", s.pinwheelspreferred)("pinwheelsnotallowed", s.pinwheelsnotallowed)(
        "braceunitsatback", s.braceunitsatback)("LCFullEnoughPercentage", s.LCFullEnoughPercentage);
}

// The separator affects only the pmatching line: codes 1 and 4 with "," give "1,4". The store may
// be null, which only drops the divider lines.
void EchoContainerBody(TEcho& e, const TXMLContainer& c, const IStaticData* store, std::string_view pmatchingSep) {
    const TXMLPallet& p = c.pallet;
    e("numavailable", c.numavailable)("weightcapacity", c.maxweight)("frontview", c.irregularinfrontview)(
        "loadbottomtotop", c.bottomtotoploading)("compactinheight", c.partialloadonfloor)("sequence", c.sequence)(
        "layers", p.loadinlayers);
    // The details of layer loading follow only when layers is true, so a reader of the log must
    // not expect the same number of lines for every container.
    if (p.loadinlayers) {
        e("spread", p.spreadblocks)("mixedlayers", p.mixedlayers)("fulllayersonly", p.fulllayersonly)(
            "minutilforlayers", p.minutilforlayers)("alternatelayers", p.fliplayers);
    }
    e("volumecappercentage", c.volumecapperc)("volumecappercentageiflast", c.volumecapperciffinal)(
        "minfillpercentage", c.minfillpercentage)("minfillishard", c.hardminfillpercentage)(
        "minvolumetoload", c.minvolumetoload)("minweighttoload", c.minweighttoload)("valuemax", c.maxtotalcost)(
        "doorlength", c.doorlength)("doorwidth", c.doorwidth)("doorheight", c.doorheight)(
        "maxlengthoverhang", p.maxlengthoverhang)("maxwidthoverhang", p.maxwidthoverhang)(
        "pmatching", CodesText(c.pmatching, pmatchingSep))("shippingcost", c.shippingcost);
    // The null test has to stand first, as the short circuit keeps IsFeatureCode from being called
    // without a store.
    if (store != nullptr && store->IsFeatureCode("MORQUELL")) {
        e("dividerindex", c.dividerindex)("dividerthickness", c.dividerthickness);
    }
}

void EchoFlexiDims(TEcho& e, const TXMLFlexidims& f) {
    e("flexibledims", f.flexibledims);
    // The six bounds are written only for flexible dimensions; otherwise the single flag line is
    // all there is.
    if (f.flexibledims) {
        e("minlength", f.minlength)("maxlength", f.maxlength)("minwidth", f.minwidth)("maxwidth", f.maxwidth)(
            "minheight", f.minheight)("maxheight", f.maxheight);
    }
}

// The first key is the constant true, so the decision that a gripper loads the container lies with
// the caller; calling this for another container would log a wrong statement.
void EchoGripper(TEcho& e, const IStaticData* store) {
    e("gripperrobotloaded", true);
    // A missing store and a store without gripper data end the same way: the list stops after its
    // first line.
    const auto g = store != nullptr ? store->GripperInfo() : nullptr;
    if (!g) return;
    e("maxSpread", g->maxSpread)("maxReach", g->maxReach)("distToStop", g->distToStop)("numForks", g->numForks)(
        "forkBaseWidth", g->forkBaseWidth)("forkWidth", g->forkWidth)("forkPitch", g->forkPitch)(
        "forkVerticalStroke", g->forkVerticalStroke)("forkMinPickupSideGap", g->forkMinPickupSideGap)(
        "forkMinPickupTipGap", g->forkMinPickupTipGap)("forkMinDistance", g->forkMinDistance)(
        "dropDirections", g->dropDirections)("singleForkMaxWeight", g->singleForkMaxWeight)(
        "singleForkMaxWidth", g->singleForkMaxWidth)("maxDropsPerPickup", g->maxDropsPerPickup)(
        "clampLength", g->clampLength)("minClamping", g->minclamping)(
        "maxUnusedForksAtStart", g->maxUnusedForksAtStart)("minPickupBracingFactor", g->minPickUpBracingFactor);
}

void EchoPalletRobot(TEcho& e, const TXMLPallet& p) {
    e("palletmaxspreadgap", p.palletmaxspreadgap)("palletminbridging", p.palletminbridgingsupport)(
        "palletmaxlayerheightdiff", p.maxlayerheightdiff)("palletmaxlayerheightdiffattop", p.maxlayerheightdiffattop);
}

// Writes the container index along with position and size, so the caller does not add that index
// itself.
void EchoLostSpace(TEcho& e, int32_t cix, const TXMLLostSpace& ls) {
    e("containerindex", cix)("lengthcoord", ls.depthcrd)("widthcoord", ls.widthcrd)("heightcoord", ls.heightcrd)(
        "length", ls.depth)("width", ls.width)("height", ls.height);
}

// boxindex is the position handed in by the caller, while the other identifiers come from the box
// data.
void EchoBoxHead(TEcho& e, const TCLEBox& box, int32_t boxix) {
    e("box", box.ptl.autoid)("boxindex", boxix)("id", box.productid)("masterid", box.masterid);
}

// Draws on two sources: numtobeloaded and boltedinplace come from the stored box b, the other
// values from the input box. The stored box must therefore be filled before this is called, or
// those two lines do not show the input's result.
void EchoBoxBody(TEcho& e, const TCLEBox& box, const tBoxInfo& b, const std::string& FeatureCode) {
    e("stackix", box.stackix)("PO", box.PO)("boxtype", int32_t{box.boxtype})("length", box.length)(
        "width", box.width)("height", box.height)("weight", box.weight)("nooverhangontop", box.nooverhangontop)(
        "stackcode", box.stackcode)("combicode", box.combicode)("numtobeloaded", b.quantity)(
        "sequence", box.ptl.batch)("groupindex", box.ptl.groupindex)("turnable", box.turnable)(
        "onbottomok", box.flatok)("onsideok", box.sideupok)("onendok", box.endupok)("bottomonly", box.bottomonly)(
        "toponly", box.toponly)("maxstack", box.maxstack)("maxsupportedweight", box.maxsupportedweight)(
        "stackindex", box.stackindex)("cost", box.cost)("qvalue", box.qvalue)("loadableinownbox",
                                                                                box.loadableinownbox);
    if (box.loadableinownbox) e("numownboxes", box.numownboxes);
    e("stackheight", box.stackheight);
    // Only box type 3 has these two depths and heights in the log.
    if (box.boxtype == 3) e("backdepth", box.backdepth)("seatheight", box.seatheight);
    e("loadonoutside", box.loadonoutside)("optional", box.optional)("cmatching", CodesText(box.cmatching, " - "))(
        "bundlequantity", box.bundlequantity)("lengthpaddingspace", box.lengthextrapadding)(
        "widthpaddingspace", box.widthextrapadding)("heightpaddingspace", box.heightextrapadding)(
        "boltedinplace", b.boltedInPlace)("maxnumpercontainer", box.maxnumpercontainer)(
        "minimumsupportfactor", box.minimumsupportfactor)("supportssamefootprintonly", box.supportssamefootprintonly);
    // This condition looks for the text within the FeatureCode passed in, unlike the divider keys,
    // which ask the store.
    if (ContainsText(FeatureCode, "HZV")) e("samefootprintifsamestack", box.samefootprintifsamestack);
    e("toptype", box.toptype);
    // The top size is logged only when both values are positive and at least one is smaller than
    // the box. For a box of 1200 by 800, a top of 1200 by 600 is written, while 1200 by 800 or 0
    // by 600 is not.
    if (box.toplength > 0 && box.topwidth > 0 && (box.toplength < box.length || box.topwidth < box.width))
        e("toplength", box.toplength)("topwidth", box.topwidth);
    // Tested apart from the top size, so the edge thicknesses can appear without toplength and
    // topwidth.
    if (box.toptypecode != 0)
        e("toplengthedgethickness", box.toplengthedgethickness)("topwidthedgethickness", box.topwidthedgethickness);
    // Written for every box as the last key of this part; the closing line is still the caller's
    // to write.
    e("pickquantity", box.pickquantity);
}

}  // namespace trv
