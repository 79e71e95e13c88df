// The input operations both engines share: applied to every thread's own model in thread order,
// echoed by thread 0.
#include "engine/vexlo_facade.hpp"

#include <algorithm>

#include <stdexcept>

#include "engine/vexlo_echo.hpp"
#include "engine/vexlo_input_echo.hpp"
#include "foundation/features.hpp"
#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv {

// Applies each input operation to the model of every engine thread and then lets thread 0 echo it
// into its log. An operation typically passes BeginInput, checks the index it addresses, loops
// over the threads and ends with a TEcho chain. The index checks read thread 0's lists only, so
// the container, box and fixed box lists must keep the same length in all threads. Containers must
// exist before their points, spaces and limits are put, and a box needs a configuration before its
// elements. The getters read finished results, while AddFeatureModes turns features in the options
// into run modes.
void AddFeatureModes(TXMLOptInfo& o) {
    if (o.featureset.Contains(ftrKettrival)) {
        o.threadmodes.Include(thmOneLCAllThreads);
        // Variant 3 matters only inside this branch; without ftrKettrival it adds no pallet mode.
        if (o.ThreadVariant() == 3) o.palletmodes.Include(pmPlatForms);
    }
    // Both features lead to the same mode, so having both changes nothing further. Together with
    // ftrKettrival the set ends up holding thmOneLCAllThreads as well as thmBestSingleLC.
    if (o.featureset.Contains(ftrHZV)) o.threadmodes.Include(thmBestSingleLC);
    if (o.featureset.Contains(ftrMarnovi)) o.threadmodes.Include(thmBestSingleLC);
}

// The thread count is tested first because EngineModel accepts only indices below it. Callers can
// therefore use the result without looking at the thread count themselves, as long as they handle
// null.
TCLELogger* TVexloFacade::EchoLog() const { return EngineThreadCount() == 0 ? nullptr : EngineModel(0).logger; }

// Callers run this before their thread loop, so a bad index throws while no thread has been
// changed. With 3 containers the indices 0 to 2 pass and 3 throws with "outside 0..2"; with no
// threads or no containers every index throws and the text ends in "0..-1".
void TVexloFacade::RequireContainer(std::string_view op, int32_t cix) const {
    // Every thread has the same container list; checking thread 0 keeps all threads unchanged.
    const int32_t n = EngineThreadCount() == 0 ? 0 : static_cast<int32_t>(EngineModel(0).cData->containers.size());
    if (cix < 0 || cix >= n) {
        throw std::out_of_range(std::string(op) + ": container index " + std::to_string(cix) + " outside 0.." +
                                std::to_string(n - 1));
    }
}

// The index is not checked here, so RequireContainer has to come first. The returned reference
// points into the thread's own model, not into the temporary TEngineModel, and so outlives this
// call; the const of the method does not protect the container from changes.
TContainerInfo& TVexloFacade::ThreadContainer(int32_t t, int32_t cix) const {
    return EngineModel(t).cData->containers[static_cast<std::size_t>(cix)];
}

// Works like RequireContainer, but on thread 0's box list. PutFixedBox does not use it, because
// its index addresses the separate list of fixed boxes.
void TVexloFacade::RequireBox(std::string_view op, int32_t boxix) const {
    const int32_t n = EngineThreadCount() == 0 ? 0 : static_cast<int32_t>(EngineModel(0).bData->boxes.size());
    if (boxix < 0 || boxix >= n) {
        throw std::out_of_range(std::string(op) + ": box index " + std::to_string(boxix) + " outside 0.." +
                                std::to_string(n - 1));
    }
}

TPalletModeSet TVexloFacade::GetPalletMode() {
    RequireFinished("GetPalletMode");
    return EngineModel(0).optInfo->palletmodes;
}

TThreadModeSet TVexloFacade::GetThreadMode() {
    RequireFinished("GetThreadMode");
    return EngineModel(0).optInfo->threadmodes;
}

// The order of the steps gives the edge cases their results: the output is zeroed first, so
// without threads the caller gets 0 instead of an exception, and only then is a finished run
// required.
void TVexloFacade::GetNumContainers(int32_t t, int32_t& numcontainers) {
    numcontainers = 0;
    if (EngineThreadCount() == 0) return;
    RequireFinished("GetNumContainers");
    // This call comes before EngineModel(t) because it raises std::out_of_range for a thread that
    // does not exist, whereas EngineModel expects a valid index.
    numcontainers = ResultLoadCount(t);
    // The echo goes to the log of the thread asked for, not through EchoLog. Only thread 0 can
    // have a log, so a query for another thread writes nothing.
    TEcho(EngineModel(t).logger, "GetNumContainers...")("numcontainers", numcontainers).End();
}

void TVexloFacade::GetNumBlocks(int32_t loadedcontainerindex, int32_t t, int32_t& numblocks) {
    RequireFinished("GetNumBlocks");
    // ResultLoadShape takes the thread first and the loaded container second, the reverse of this
    // method's parameters. Both are int32_t, so swapping them would still compile.
    numblocks = ResultLoadShape(t, loadedcontainerindex).blocks;
}

void TVexloFacade::GetNumPartitions(int32_t loadedcontainerindex, int32_t t, int32_t& numpartitions) {
    RequireFinished("GetNumPartitions");
    const TContainerInfo* c = ResultLoadShape(t, loadedcontainerindex).container;
    // A shape without a container type counts as having no zones.
    numpartitions = c ? static_cast<int32_t>(c->zones.size()) : 0;
}

void TVexloFacade::ReleaseData() {
    BeginRelease();
    FreeThreads();
}

void TVexloFacade::PutInterfaceSettings(const std::string& LoadId, const TXMLParameters& ifsettings) {
    BeginInput("PutInterfaceSettings");
    // The loop multiplies once per decimal on top of the starting 0.1: with 2 decimals precision
    // goes 0.1, 0.01, 0.001 and gap becomes 0.000001. A count of 0 or less skips the loop and
    // gives a gap of 0.01.
    double precision = 0.1;
    // Below about 1e-323 the factor no longer changes anything.
    for (int32_t k = 0; k < ifsettings.maxnumdecimals && precision > 0; ++k) precision *= 0.1;
    for (int32_t t = 0; t < EngineThreadCount(); ++t) EngineModel(t).gData->gap = precision * precision;
    if (TCLELogger* log = EchoLog()) {
        log->log("Load ID", LoadId);
        log->log("============");
        TEcho e(log, "PutInterfaceSettings...");
        e("numrelevantdecimals", ifsettings.maxnumdecimals).End();
    }
}

// Writes into the caller's optInfo as well: threadindex is set anew for each thread, so after a
// call with 4 threads the caller's object holds 3.
void TVexloFacade::PutGeneralSettings(TXMLOptInfo& optInfo, const std::string& FeatureCode) {
    BeginInput("PutGeneralSettings");
    for (int32_t t = 0; t < EngineThreadCount(); ++t) {
        const TEngineModel m = EngineModel(t);
        ApplyFeatureCode(t, FeatureCode);
        // Must be set before Assign, which carries it into the thread's options; set afterwards,
        // the thread would receive the index of the thread before it.
        optInfo.threadindex = static_cast<TThreadIx>(t);
        // The copy would also take the caller's job id, which the job preparation never sets:
        // the thread keeps the job's id it was created with, the name of the job's barrier, or
        // its rendezvous finds no barrier and never meets the others.
        const std::string jobId = m.optInfo->jobId;
        m.optInfo->Assign(optInfo);
        m.optInfo->jobId = jobId;
    }
    TEcho e(EchoLog(), "PutGeneralSettings...");
    // Leaving here without a log saves building the feature text, and it also keeps EngineModel(0)
    // from being called when there are no threads.
    if (!e) return;
    // The echo reads thread 0's stored options rather than the argument, so the log shows what the
    // assignment left in the model.
    const TXMLOptInfo& o = *EngineModel(0).optInfo;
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

// Appends to each thread's list rather than resizing it, so entries already there stay, and a
// count of 0 or less adds none. Adding the same number to every thread keeps the lists equally
// long, which RequireContainer relies on. Each container is constructed from its own thread's
// options, not from thread 0's.
void TVexloFacade::InitContainers(int32_t numcontainers) {
    BeginInput("InitContainers");
    for (int32_t t = 0; t < EngineThreadCount(); ++t) {
        const TEngineModel m = EngineModel(t);
        for (int32_t k = 0; k < numcontainers; ++k) m.cData->containers.emplace_back(*m.optInfo);
    }
    TEcho(EchoLog(), "InitContainers...")("numcontainers", numcontainers).End();
}

// Holds the common course of PutFloorPoint and PutHeightPoint, which differ only in the name and
// the member function they pass. The name op serves three times: for BeginInput, in the text of a
// range error and, with "..." added, as the header of the echo.
void TVexloFacade::PutPoint(std::string_view op, int32_t cix, const T3DCoord& p,
                            void (TContainerInfo::*put)(const T3DCoord&)) {
    BeginInput(op);
    RequireContainer(op, cix);
    for (int32_t t = 0; t < EngineThreadCount(); ++t) (ThreadContainer(t, cix).*put)(p);
    TEcho(EchoLog(), std::string(op) + "...")("containerindex", cix)("lengthcoord", p.lcoord)("widthcoord", p.wcoord)(
        "heightcoord", p.hcoord)
        .End();
}

void TVexloFacade::PutFloorPoint(int32_t containerix, const T3DCoord& fpcoords) {
    PutPoint("PutFloorPoint", containerix, fpcoords, &TContainerInfo::PutFloorPoint);
}

void TVexloFacade::PutHeightPoint(int32_t containerix, const T3DCoord& hpcoords) {
    PutPoint("PutHeightPoint", containerix, hpcoords, &TContainerInfo::PutHeightPoint);
}

void TVexloFacade::PutLoadSpace(int32_t containerix, const TXMLZone& z) {
    BeginInput("PutLoadSpace");
    RequireContainer("PutLoadSpace", containerix);
    for (int32_t t = 0; t < EngineThreadCount(); ++t)
        ThreadContainer(t, containerix).PutLoadSpace(z);
    // Some keys are derived rather than copied: singleboxonly is true when maxnumproducts is 1,
    // alignright is true when widthcrd is negative, and movable is the constant false. The code
    // set is written as a list, so codes 3 and 7 appear as "3 - 7". The header reads "PutZone...",
    // which differs from the operation's name.
    TEcho(EchoLog(), "PutZone...")("containerindex", containerix)("sequence", z.sequence)("lengthcoord", z.depthcrd)(
        "widthcoord", z.widthcrd)("heightcoord", z.heightcrd)("length", z.depth)("width", z.width)("height", z.height)(
        "loadstart", z.loadstart)("weightlimit", z.weightlimit)("pmatching", CodesText(z.pmatching, " - "))(
        "singleboxonly", z.maxnumproducts == 1)("minnumunits", z.minnumunits)("maxnumunits", z.maxnumunits)(
        "alignright", z.widthcrd < 0)("movable", false)("flexible", z.flexible)("maxstacknum", z.maxstacknum)(
        "minfillperc", z.minimumfillperc)
        .End();
}

// Checks under the name "PutContainer", so an error names the engine's operation and not this
// helper. Each container receives its data first and its settings second, both with the same
// index.
void TVexloFacade::PutContainerInThreads(int32_t cix, const TXMLContainer& container, const TXMLSettings& setting) {
    BeginInput("PutContainer");
    RequireContainer("PutContainer", cix);
    for (int32_t t = 0; t < EngineThreadCount(); ++t) {
        TContainerInfo& c = ThreadContainer(t, cix);
        c.PutContainer(cix, container);
        c.PutContainerSettings(cix, setting);
    }
}

// The returned echo has no closing line yet; the caller adds its own keys and must call End, since
// TEcho does not close itself when it is destroyed.
TEcho TVexloFacade::PutLostSpaceInThreads(int32_t containerix, const TXMLLostSpace& lsdata) {
    BeginInput("PutLostSpace");
    RequireContainer("PutLostSpace", containerix);
    for (int32_t t = 0; t < EngineThreadCount(); ++t)
        ThreadContainer(t, containerix).PutLostSpace(lsdata);
    TEcho e(EchoLog(), "PutLostSpace...");
    EchoLostSpace(e, containerix, lsdata);
    return e;
}

void TVexloFacade::PutAxleLimit(int32_t containerix, const TXMLAxle& axlelimit) {
    BeginInput("PutAxleLimit");
    RequireContainer("PutAxleLimit", containerix);
    for (int32_t t = 0; t < EngineThreadCount(); ++t)
        ThreadContainer(t, containerix).PutAxleLimit(axlelimit);
    TEcho(EchoLog(), "PutAxleLimit...")("containerindex", containerix)("depthcoord", axlelimit.depthcrd)(
        "maxweight", axlelimit.maxweight)
        .End();
}

namespace {

// Neither the index nor the pointer stored there is checked, so callers go through RequireBox
// first. That check looks at thread 0 only and covers the other threads because their box lists
// match.
tBoxInfo& BoxOf(const TEngineModel& m, int32_t boxix) { return *m.bData->boxes[static_cast<std::size_t>(boxix)]; }

}  // namespace

void TVexloFacade::InitStacks(int32_t numstacks) {
    BeginInput("InitStacks");
    for (int32_t t = 0; t < EngineThreadCount(); ++t) EngineModel(t).bData->InitStacks(numstacks);
    // The thread models receive the call for any count; only the echo is limited to positive
    // counts.
    if (numstacks > 0) TEcho(EchoLog(), "InitStacks...")("# stack codes", numstacks).End();
}

TEcho TVexloFacade::InitCombiCodesInThreads(int32_t numcodes, bool nonCombinable) {
    BeginInput("InitCombiCodes");
    for (int32_t t = 0; t < EngineThreadCount(); ++t) EngineModel(t).bData->InitCombiCodes(numcodes, nonCombinable);
    // A null log turns the returned echo into one that drops everything, so the engine can add its
    // keys and call End without testing numcodes again.
    TCLELogger* log = numcodes > 0 ? EchoLog() : nullptr;
    if (log) log->log(kEchoRule);
    return TEcho(log, "InitCombis...")("# combi codes", numcodes);
}

// The flag keeps the answer of the last thread, which stands for all because they hold the same
// rules. Without threads it stays false, but then there is no log and no line claims a skipped
// rule.
void TVexloFacade::PutStackRule(int32_t highindex, int32_t lowindex, const std::string& s) {
    BeginInput("PutStackRule");
    bool applied = false;
    for (int32_t t = 0; t < EngineThreadCount(); ++t)
        applied = EngineModel(t).bData->PutStackRule(highindex, lowindex, s);
    if (TCLELogger* log = EchoLog()) {
        std::string line = "PutStackRule (allowed) " + s + " ... highindex " + FormatZeroPad(highindex, 3) +
                           " lowindex " + FormatZeroPad(lowindex, 3);
        if (!applied) line += ": stack code outside the stack rules, rule skipped";
        log->log(line);
    }
}

void TVexloFacade::PutCombiRule(int32_t highindex, int32_t lowindex, bool nonCombinable) {
    BeginInput("PutCombiRule");
    // Codes outside 1 .. 1024 are refused (and logged) by the box data, in every thread alike.
    bool applied = false;
    for (int32_t t = 0; t < EngineThreadCount(); ++t)
        applied = EngineModel(t).bData->PutCombiRule(highindex, lowindex, nonCombinable);
    if (TCLELogger* log = EchoLog()) {
        std::string line = std::string(nonCombinable ? "PutCombiRule (not allowed)" : "PutCombiRule (allowed)") +
                           " .. highindex " + std::to_string(highindex) + " lowindex " + std::to_string(lowindex);
        if (!applied) line += ": combi code out of range, rule skipped";
        log->log(line);
    }
}

void TVexloFacade::PutOrientation(int32_t boxix, const TXMLOrientation& o) {
    BeginInput("PutOrientation");
    RequireBox("PutOrientation", boxix);
    for (int32_t t = 0; t < EngineThreadCount(); ++t) BoxOf(EngineModel(t), boxix).PutOrientation(o);
    TEcho(EchoLog(), "PutOrientation...")("boxindex", boxix)("origindex", o.orientationnum)("length", o.length)(
        "width", o.width)("height", o.height)("bottomonly", o.bottomonly)("toponly", o.toponly)("maxstack", o.maxstack)(
        "maxsupportedweight", o.maxsupportedweight)("stackindex", o.stackindex)("cmatching",
                                                                                CodesText(o.cmatching, " - "))
        .End();
}

void TVexloFacade::PutConfig(int32_t boxix, const TXMLConfig& c) {
    BeginInput("PutConfig");
    RequireBox("PutConfig", boxix);
    for (int32_t t = 0; t < EngineThreadCount(); ++t) BoxOf(EngineModel(t), boxix).PutConfig(c);
    TEcho e(EchoLog(), "PutConfig...");
    // Returns before the key list is put together, so the code set text is not built without a
    // log.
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

void TVexloFacade::PutConfigElement(int32_t boxix, double l, double w, double h, const T3DCoord& coords) {
    BeginInput("PutConfigElement");
    RequireBox("PutConfigElement", boxix);
    // Looking at thread 0 is enough and happens before the loop, so a box without a configuration
    // throws with no thread changed. PutConfig therefore has to come before the elements of a box.
    if (BoxOf(EngineModel(0), boxix).configs.empty()) {
        throw std::out_of_range("PutConfigElement: box type " + std::to_string(boxix) + " has no configuration");
    }
    const t3DSpace part(l, w, h, coords);
    for (int32_t t = 0; t < EngineThreadCount(); ++t) BoxOf(EngineModel(t), boxix).PutConfigElement(part);
}

void TVexloFacade::InitFixedBoxes(int32_t numfixed) {
    BeginInput("InitFixedBoxes");
    for (int32_t t = 0; t < EngineThreadCount(); ++t) EngineModel(t).bData->InitFixedBoxes(numfixed);
    // The thread count is tested here although EchoLog copes with having none: the argument below
    // reads EngineModel(0) and is evaluated even when the log is null.
    if (numfixed > 0 && EngineThreadCount() > 0) {
        TEcho(EchoLog(), "InitFixedBoxes...")("numfixed", static_cast<int32_t>(EngineModel(0).bData->fixedBoxes.size()))
            .End();
    }
}

// The index addresses the fixed boxes made by InitFixedBoxes, which must run first. The box types
// must also be present by now, because the search below looks through them.
void TVexloFacade::PutFixedBox(int32_t boxix, const TXMLFixedBox& f) {
    BeginInput("PutFixedBox");
    const int32_t n = EngineThreadCount() == 0 ? 0 : static_cast<int32_t>(EngineModel(0).bData->fixedBoxes.size());
    if (boxix < 0 || boxix >= n) {
        throw std::out_of_range("PutFixedBox: fixed box " + std::to_string(boxix) + " outside 0.." +
                                std::to_string(n - 1));
    }
    for (int32_t t = 0; t < EngineThreadCount(); ++t) {
        tBData& bd = *EngineModel(t).bData;
        // Stores the entry before the search, since a match found below corrects origBoxIndex in
        // that stored entry.
        bd.PutFixedBox(boxix, f);
        // Lines of one product joined into one box type leave it the autoid of one line: a box
        // fixed for another of them names the joined type, when the product has only one such.
        const auto named = [&](const auto& b) { return b->autoId == f.index; };
        if (std::any_of(bd.boxes.begin(), bd.boxes.end(), named)) continue;
        const tBoxInfo* joined = nullptr;
        int32_t count = 0;
        // Collects joined types of the same product. Suppose f.index is 12, no box has that autoId
        // and the product's only joined type has autoId 10: count is 1 and origBoxIndex becomes
        // 10. With two such types the choice would be ambiguous, so the entry stays as PutFixedBox
        // left it.
        for (const auto& b : bd.boxes)
            if (b->mergedLines && b->id == f.productid) {
                joined = b.get();
                ++count;
            }
        if (count == 1) bd.fixedBoxes[static_cast<std::size_t>(boxix)]->origBoxIndex = joined->autoId;
    }
    // The key origboxindex shows the index as it was passed in, even when the loop above replaced
    // it with that of a joined type.
    TEcho(EchoLog(), "PutFixedBox...")("fixedboxindex", boxix)("containerseqno", f.containerseqno)(
        "origboxindex", f.index)("orientation", f.orientation)("rotation", f.rotation)("lengthasplaced", f.depth)(
        "widthasplaced", f.width)("heightasplaced", f.height)("lengthcoord", f.depthcrd)("widthcoord", f.widthcrd)(
        "heightcoord", f.heightcrd)
        .End();
}

}  // namespace trv
