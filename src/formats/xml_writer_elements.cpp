// The attribute sets of the result document's elements, in the order they are written.
#include <string>

#include "formats/number_text.hpp"
#include "formats/xml_vocabulary.hpp"
#include "formats/xml_writer.hpp"
#include "model/xml_load.hpp"

namespace trv {

namespace {

// Sections that exist in both generations pass FFeatures.oldNames; a method that serves one
// generation passes a fixed true or false. The choice affects element names alone: attribute names
// are spelled out in the methods below, so renaming one means editing the method for that
// generation.
TXMLSectionNames Names(TXMLSection section, bool oldNames) {
    return XMLSectionNames(section, oldNames ? TXMLGeneration::xgOld : TXMLGeneration::xgNew);
}

// The match is on the exact text, so an empty code, "4" or "01" falls through to "None", while "0"
// stays "0". For example, a container with warningcode "2" gets divider "B".
const char* DividerText(std::string_view warningcode) {
    if (warningcode == "0") return "0";
    if (warningcode == "1") return "C";
    if (warningcode == "2") return "B";
    if (warningcode == "3") return "A";
    return "None";
}

}  // namespace

// ---- Runs of attributes that several elements share, in their order ----

void TXML::AddLoadTexts(const TXMLLoad& load) {
    // The runs work on the element most recently appended at the given level, so the caller must
    // have added its load element at level 1 first. These texts are written even when empty, so a
    // reader finds all five attributes on each load.
    SetAttribute(1, "notes", load.notes);
    SetAttribute(1, "date", load.date);
    SetAttribute(1, "shipdate", load.shipdate);
    SetAttribute(1, "userstring1", load.userstring1);
    SetAttribute(1, "userstring2", load.userstring2);
}

// AddLoad puts numstages and AddSolution puts stage between the texts and these options, which is
// why the two runs are separate methods. Merging them would change the attribute order of both
// elements.
void TXML::AddLoadOptions(const TXMLLoad& load) {
    SetAttribute(1, "customerid", load.customerid);
    SetFlag(1, "sequenceiscontainertype", load.sequenceiscontainertype);
    SetFlag(1, "loadproportionally", load.loadproportionally);
    SetInt(1, "numstagingpositions", load.numstagingpositions);
    SetInt(1, "containerselectionrule", load.containerselectionrule);
    SetFlag(1, "usesequenceovercontainers", load.usesequenceovercontainers);
    SetAttribute(1, "groupsplitting", load.groupsplitting);
}

void TXML::AddLoadUnits(const TXMLLoad& load) {
    // A unit that is not set leaves its attribute out, unlike the texts and options above, so an
    // absent attribute and an empty one do not mean the same thing in this element.
    if (!load.currentlengthunit.empty()) SetAttribute(1, "currentlengthunit", load.currentlengthunit);
    if (!load.currentweightunit.empty()) SetAttribute(1, "currentweightunit", load.currentweightunit);
    if (!load.currentvolumeunit.empty()) SetAttribute(1, "currentvolumeunit", load.currentvolumeunit);
}

void TXML::AddContainerUtilization(const TXMLLoadedContainer& lc) {
    SetDecimal(1, "volumeutilization", lc.volumeutilization);
    SetDecimal(1, "weightutilization", lc.weightutilization);
    SetDecimal(1, "loadedvolume", lc.loadedvolume);
    SetDecimal(1, "loadedweight", lc.loadedweight);
}

// Shared by the new and the old container element. The two differ in what stands before and after
// this run, so an attribute added here appears in both generations.
void TXML::AddContainerExtents(const TXMLLoadedContainer& lc) {
    SetDecimal(1, "lengthgravitycentreperc", lc.lengthgravitycentreperc);
    SetDecimal(1, "widthgravitycentreperc", lc.widthgravitycentreperc);
    SetDecimal(1, "heightgravitycentreperc", lc.heightgravitycentreperc);
    SetDecimal(1, "maxlength", lc.maxlength);
    SetDecimal(1, "maxwidth", lc.maxwidth);
    SetDecimal(1, "maxheight", lc.maxheight);
    SetDecimal(1, "overalllength", lc.overalllength);
    SetDecimal(1, "overallwidth", lc.overallwidth);
    SetDecimal(1, "overallheight", lc.overallheight);
}

void TXML::AddContainerValue(const TXMLLoadedContainer& lc) {
    SetInt(1, "frequency", lc.frequency);
    SetDecimal(1, "loadedvalue", lc.loadedvalue);
    SetDecimal(1, "totalweight", lc.totalweight);
    SetFlag(1, "locked", lc.locked);
    // These two are extra attributes for "007" and come from fields with other names: casespercar
    // is loadeditems and floorspaceutilization is footprint.
    if (FFeatures.f007) {
        SetInt(1, "casespercar", lc.loadeditems);
        SetDecimal(1, "floorspaceutilization", lc.footprint);
    }
}

void TXML::AddContainerWarning(const TXMLLoadedContainer& lc, std::string_view warningcode) {
    // The divider takes precedence: with both features on, no warningcode is written. It is
    // derived from lc.warningcode and not from the parameter, so the old element, which passes an
    // empty text, still gets its divider. With neither feature the method adds nothing.
    if (FFeatures.morquell)
        SetAttribute(1, "divider", DividerText(lc.warningcode));
    else if (FFeatures.f007)
        SetAttribute(1, "warningcode", warningcode);
}

// The level is a parameter because AddBlock can write at a level its caller picks, while
// AddBlockOld uses 1. It must equal the level of the AddElement call before it, or the values land
// on another element.
void TXML::AddBlockHeights(int level, const TXMLBlock& block) {
    SetDecimal(level, "depthcoord", block.depthcoord);
    SetDecimal(level, "height", block.height);
    SetDecimal(level, "heightcoord", block.heightcoord);
}

// Block attributes are split into heights, lengths and widths because both generations put
// different attributes between the runs, such as zoneindex and layer here or loadspaceindex there.
void TXML::AddBlockLengths(int level, const TXMLBlock& block) {
    SetDecimal(level, "length", block.length);
    SetDecimal(level, "lengthspread", block.lengthspread);
    SetInt(level, "numdeep", block.numdeep);
    SetInt(level, "numhigh", block.numhigh);
    SetInt(level, "numwide", block.numwide);
}

void TXML::AddBlockWidths(int level, const TXMLBlock& block) {
    SetDecimal(level, "width", block.width);
    SetDecimal(level, "widthcoord", block.widthcoord);
    SetDecimal(level, "widthspread", block.widthspread);
}

// ---- Elements ----

void TXML::AddSystemInformation(const std::string& JobId) {
    // Level 0 appends directly under the root, so NewDocument must have run before. The attributes
    // go on this element itself, as it has no list and items like the other sections.
    AddElement(0, kXMLSystemInformation);
    SetAttribute(0, "product", "Ostrandi Trevalo");
    SetAttribute(0, "version", versionNr);
    SetAttribute(0, "date", TodayDateText());
    SetAttribute(0, "fc", StaticData->GetFeatureCode());
    // Under "007" the job id is left out, so such a result cannot be matched to its job by this
    // element.
    if (!FFeatures.f007) SetAttribute(0, "jobid", JobId);
}

// Writes the load under the new names. vd.Solution is dereferenced without a test, so the caller
// must have made sure that the job has a load.
void TXML::AddLoad(const TVolatileData& vd, int64_t loadCount) {
    const TXMLLoad& load = *vd.Solution;
    const TXMLSectionNames names = Names(TXMLSection::xsLoads, false);
    // The list goes under the root, and the item then goes into the root's last child. Nothing may
    // be appended at level 0 between the two calls, or the item would end up inside that other
    // element. Each section in this file relies on the same order.
    AddElement(0, names.list);
    AddElement(1, names.item, "id", load.loadid);
    SetAttribute(1, "loadid", load.loadid);
    AddLoadTexts(load);
    SetInt(1, "numstages", static_cast<int64_t>(vd.StageList.size()));
    AddLoadOptions(load);
    // With "020" a count other than 1 marks the load as rejected, so 0 and 2 both do. With a count
    // of exactly 1, or without the feature, the attribute is absent rather than set to some
    // accepted value.
    if (FFeatures.f020 && loadCount != 1) SetAttribute(1, "status", "rejected");
    AddLoadUnits(load);
}

// The old counterpart of AddLoad. It folds the load and the totals of one stage into a single
// element, which is why it needs a stage and AddLoad does not.
void TXML::AddSolution(const TVolatileData& vd) {
    const TXMLLoad& load = *vd.Solution;
    // A job without a stage has nothing to report; the build ends as invalid data.
    if (vd.StageList.empty() || !vd.StageList.front()) throw std::runtime_error("the job has no stage");
    // Totals come from the first entry of the stage list, whatever its stage number, and the stage
    // attribute below is the fixed text "1". Later stages do not add to these totals.
    const TXMLStage& first = *vd.StageList.front();
    const TXMLSectionNames names = Names(TXMLSection::xsLoads, true);
    AddElement(0, names.list);
    AddElement(1, names.item, "id", load.loadid);
    SetAttribute(1, "solutionid", load.loadid);
    AddLoadTexts(load);
    SetAttribute(1, "stage", "1");
    AddLoadOptions(load);
    AddLoadUnits(load);
    // Two pairs of attributes carry the same numbers: nofpackages repeats totalunits and
    // nofloadedpackages repeats loadedunits. With 50 total and 45 loaded units the element shows
    // 50, 45, 45 and 50 in that order. Change a source in both places.
    SetInt(1, "nofpackages", first.totalunits);
    SetInt(1, "nofloadedpackages", first.loadedunits);
    SetDecimal(1, "totalvolume", first.totalvolume);
    SetDecimal(1, "totalweight", first.totalweight);
    SetInt(1, "loadedunits", first.loadedunits);
    SetInt(1, "totalunits", first.totalunits);
}

// The stage's totals, but the run options of the load.
void TXML::AddStage(const TXMLLoad& load, const TXMLStage& stage) {
    // The id is the load's, so all stage elements of one job share it; the stage attribute at the
    // end is what tells them apart.
    AddElement(1, Names(TXMLSection::xsStages, FFeatures.oldNames).item, "id", load.loadid);
    SetAttribute(1, "loadid", load.loadid);
    SetDecimal(1, "totalvolume", stage.totalvolume);
    SetDecimal(1, "totalweight", stage.totalweight);
    SetInt(1, "loadedunits", stage.loadedunits);
    SetInt(1, "totalunits", stage.totalunits);
    SetInt(1, "runtime", stage.runtime);
    SetInt(1, "numstagingpositions", load.numstagingpositions);
    SetInt(1, "containerselectionrule", load.containerselectionrule);
    SetFlag(1, "usesequenceovercontainers", load.usesequenceovercontainers);
    SetInt(1, "sequencemaxlookahead", load.sequencemaxlookahead);
    SetAttribute(1, "groupsplitting", load.groupsplitting);
    SetFlag(1, "treatgroupsassets", load.treatgroupsassets);
    SetInt(1, "stage", stage.stage);
}

void TXML::AddStages(const TVolatileData& vd) {
    // The list element is appended before the loop, so it is present even when there is no stage
    // to put in it. Empty entries of the stage list are skipped, as AddStage takes a reference.
    AddElement(0, Names(TXMLSection::xsStages, FFeatures.oldNames).list);
    for (const auto& stage : vd.StageList)
        if (stage) AddStage(*vd.Solution, *stage);
}

// Appends to whatever list was last added under the root, so the caller must open the
// containers-to-load list once before its first call and finish it before starting another
// section.
void TXML::AddContainerToLoad(const TXMLCtL& ctl) {
    AddElement(1, Names(TXMLSection::xsContainersToLoad, FFeatures.oldNames).item, "id", ctl.containerid);
    SetAttribute(1, "loadid", ctl.loadid);
    SetAttribute(1, "containerid", ctl.containerid);
    SetInt(1, "containernum", ctl.containernum);
    SetInt(1, "stage", ctl.stage);
    SetInt(1, "sequence", ctl.sequence);
    SetInt(1, "numused", ctl.numused);
}

void TXML::AddProductToLoad(const TVolatileData& vd, const TXMLPtL& ptl) {
    // Both generations echo the lines under the new names.
    AddElement(1, Names(TXMLSection::xsProductsToLoad, false).item, "id", ptl.productid);
    SetInt(1, "autoid", ptl.autoid);
    SetInt(1, "stage", ptl.stage);
    SetInt(1, "batch", ptl.batch);
    if (FFeatures.brenn) {
        // The description is replaced by the bulk position of the block that has this line's
        // autoid. A line for which no block is found keeps its own descr, so the attribute is
        // written either way.
        const TXMLBlock* block = vd.getBlockByAutoId(ptl.autoid);
        SetAttribute(1, "descr", block != nullptr ? vd.GetBulkPosition(*block) : ptl.descr);
        SetAttribute(1, "cntnrmatchingcode", ptl.cntnrmatchingcode);
    } else {
        SetAttribute(1, "descr", ptl.descr);
    }
    SetInt(1, "groupindex", ptl.groupindex);
    SetInt(1, "maxquantity", ptl.maxquantity);
    SetInt(1, "numloaded", ptl.numloaded);
    // Under "007" the three override sizes are dropped, but overrideweight below stays.
    if (!FFeatures.f007) {
        SetDecimal(1, "overridelength", ptl.overridelength);
        SetDecimal(1, "overridewidth", ptl.overridewidth);
        SetDecimal(1, "overrideheight", ptl.overrideheight);
    }
    SetDecimal(1, "overrideweight", ptl.overrideweight);
    SetInt(1, "originalqty", ptl.originalqty);
    // Exactly one of the two attributes is written. When both texts are empty the line still gets
    // an empty ponumber.
    if (!ptl.orderid.empty())
        SetAttribute(1, "orderid", ptl.orderid);
    else
        SetAttribute(1, "ponumber", ptl.ponumber);
    SetAttribute(1, "productid", ptl.productid);
    SetAttribute(1, "ptlrgb", ptl.ptlrgb);
    // Takes savedquantity because writing the result changes the open quantity of the lines. A
    // line with savedquantity 10 and quantity 3 shows 10 here and 3 in AddUnloadedProduct.
    SetInt(1, "quantity", ptl.savedquantity);
    SetAttribute(1, "loadid", ptl.loadid);
    SetInt(1, "totitems", ptl.totitems);
    SetDecimal(1, "totvolume", ptl.totvolume);
    SetDecimal(1, "totweight", ptl.totweight);
    // This array and kNames run in parallel, and the loop bound is written as 6; adding a text
    // means changing all three. The pointers avoid copying the strings.
    const std::string* userStrings[] = {&ptl.puserstring1, &ptl.puserstring2, &ptl.puserstring3,
                                        &ptl.puserstring4, &ptl.puserstring5, &ptl.puserstring6};
    static const char* const kNames[] = {"puserstring1", "puserstring2", "puserstring3",
                                         "puserstring4", "puserstring5", "puserstring6"};
    // Empty texts are left out one by one, so puserstring3 can appear without the first two.
    // Blocks written by AddBlock carry all six or none instead.
    for (int i = 0; i < 6; ++i)
        if (!userStrings[i]->empty()) SetAttribute(1, kNames[i], *userStrings[i]);
}

void TXML::AddLoadedContainer(const TXMLLoadedContainer& lc) {
    AddElement(1, Names(TXMLSection::xsLoadedContainers, false).item, "id", lc.containerid);
    SetAttribute(1, "loadid", lc.loadid);
    SetInt(1, "stage", lc.stage);
    SetInt(1, "seqno", lc.seqno);
    SetAttribute(1, "containerid", lc.containerid);
    AddContainerUtilization(lc);
    SetInt(1, "numproducts", lc.numproducts);
    AddContainerExtents(lc);
    SetInt(1, "numblocks", lc.numblocks);
    SetInt(1, "numunits", lc.numunits);
    SetDecimal(1, "axle1weightperc", lc.axle1weightperc);
    SetDecimal(1, "axle2weightperc", lc.axle2weightperc);
    // A third axle carries its share too; two-axle containers answer as they always did.
    if (MasterData().CountAxles(lc.containerid) >= 3) SetDecimal(1, "axle3weightperc", lc.axle3weightperc);
    SetInt(1, "numfixed", lc.numfixed);
    AddContainerValue(lc);
    // The free volume needs the container's master data, so a container that is not found gets no
    // unplannedcube. With a volume of 80 and a loadedvolume of 62.5 it is 17.5; the difference is
    // not clamped at zero.
    if (FFeatures.zoltup) {
        TRecordRef<TXMLContainer> container;
        if (MasterData().GetContainer(lc.containerid, container) && container)
            SetDecimal(1, "unplannedcube", container->volume - lc.loadedvolume);
    }
    if (FFeatures.containerUserStrings) {
        SetAttribute(1, "cuserstring1", lc.cuserstring1);
        SetAttribute(1, "cuserstring2", lc.cuserstring2);
        SetAttribute(1, "cuserstring3", lc.cuserstring3);
    }
    AddContainerWarning(lc, lc.warningcode);
}

// Same source as AddLoadedContainer with the older attribute names. It carries neither the stage
// nor the third axle share, so containers of different stages cannot be told apart by their
// attributes here.
void TXML::AddLoadedContainerOld(const TXMLLoadedContainer& lc) {
    AddElement(1, Names(TXMLSection::xsLoadedContainers, true).item, "id", lc.containerid);
    SetAttribute(1, "solutionid", lc.loadid);
    SetInt(1, "containerseqnr", lc.seqno);
    SetAttribute(1, "containerid", lc.containerid);
    AddContainerUtilization(lc);
    // The old names map onto other fields than they may suggest: numunits 40, numblocks 5 and
    // numproducts 3 come out as nofpackages 40, nofblocks 5 and nofdiffpackages 3.
    SetInt(1, "nofpackages", lc.numunits);
    AddContainerExtents(lc);
    SetInt(1, "nofblocks", lc.numblocks);
    SetInt(1, "nofdiffpackages", lc.numproducts);
    SetDecimal(1, "axle1weightperc", lc.axle1weightperc);
    SetDecimal(1, "axle2weightperc", lc.axle2weightperc);
    SetInt(1, "noffixed", lc.numfixed);
    AddContainerValue(lc);
    // The old names never carried the warning itself.
    AddContainerWarning(lc, "");
}

// All calls in here must use the same level, because each attribute goes to the element last
// appended at that level. The block supplies nearly everything; the product line is needed for its
// user strings, so the caller has to pass the line the block belongs to.
void TXML::AddBlock(int level, const TXMLBlock& block, const TXMLPtL& line) {
    AddElement(level, Names(TXMLSection::xsBlocks, false).item, "id", block.productid);
    SetInt(level, "autoid", block.autoid);
    SetInt(level, FFeatures.morquell ? "blockseq" : "block", block.block);
    SetInt(level, "stage", block.stage);
    SetInt(level, "configindex", block.configindex);
    SetInt(level, "containerseqno", block.containerseqno);
    AddBlockHeights(level, block);
    SetInt(level, "zoneindex", block.zoneindex);
    SetInt(level, "layer", block.layer);
    AddBlockLengths(level, block);
    SetDecimal(level, "unitlength", block.unitlength);
    SetDecimal(level, "unitwidth", block.unitwidth);
    SetDecimal(level, "unitheight", block.unitheight);
    // With the zoltup feature the number comes from the line's sixth user string; otherwise it is
    // the block's orderid. The old element writes that same orderid under the name orderid.
    SetAttribute(level, "ponumber", FFeatures.zoltup ? line.puserstring6 : block.orderid);
    SetInt(level, "orientationindex", block.orientationindex);
    SetAttribute(level, "productid", block.productid);
    SetDecimal(level, "quantity", block.quantity);
    SetInt(level, "rotation", block.rotation);
    SetAttribute(level, "loadid", block.loadid);
    SetDecimal(level, "weight", block.weight);
    AddBlockWidths(level, block);
    if (!FFeatures.f007) SetDecimal(level, "lowestheightcrdleft", block.lowestheightcrdleft);
    // Here empty texts are written too, so a reader with this feature on can count on all six
    // attributes.
    if (FFeatures.blockUserStrings) {
        SetAttribute(level, "puserstring1", line.puserstring1);
        SetAttribute(level, "puserstring2", line.puserstring2);
        SetAttribute(level, "puserstring3", line.puserstring3);
        SetAttribute(level, "puserstring4", line.puserstring4);
        SetAttribute(level, "puserstring5", line.puserstring5);
        SetAttribute(level, "puserstring6", line.puserstring6);
    }
}

// Writes at level 1 only, so old blocks are items of their own list. It takes no product line,
// hence no user strings, and zoneindex appears as loadspaceindex and productid as packageid.
void TXML::AddBlockOld(const TXMLBlock& block) {
    AddElement(1, Names(TXMLSection::xsBlocks, true).item, "id", block.productid);
    SetInt(1, "autoid", block.autoid);
    SetInt(1, FFeatures.morquell ? "blockseq" : "block", block.block);
    SetInt(1, "configindex", block.configindex);
    SetInt(1, "containerseqnr", block.containerseqno);
    AddBlockHeights(1, block);
    SetInt(1, "loadspaceindex", block.zoneindex);
    AddBlockLengths(1, block);
    SetAttribute(1, "orderid", block.orderid);
    SetInt(1, "orientationindex", block.orientationindex);
    SetAttribute(1, "packageid", block.productid);
    // The quantity passes through XMLRoundedText, whereas AddBlock uses SetDecimal, so the two
    // generations may show different text for the same value.
    SetAttribute(1, "quantity", XMLRoundedText(block.quantity));
    SetInt(1, "rotation", block.rotation);
    SetAttribute(1, "solutionid", block.loadid);
    AddBlockWidths(1, block);
}

// The values are written as given, one element per call; any summing of quantities over blocks has
// to be done by the caller. The names come from one fixed set for both generations.
void TXML::AddManifest(int32_t containerseqno, std::string_view productid, int64_t quantity,
                       std::string_view loadid) {
    AddElement(1, kXMLManifests.item, "id", productid);
    SetInt(1, "containerseqno", containerseqno);
    SetAttribute(1, "productid", productid);
    SetInt(1, "quantity", quantity);
    SetAttribute(1, "loadid", loadid);
}

// Reports the line's quantity as it stands at this moment, so it must run after the step that
// lowers the lines for their blocks.
void TXML::AddUnloadedProduct(const TXMLPtL& line) {
    AddElement(1, kXMLUnloadedProducts.item, "id", line.productid);
    SetInt(1, "autoid", line.autoid);
    SetAttribute(1, "loadid", line.loadid);
    SetInt(1, "quantity", line.quantity);
    // A line left by a rule of the job itself (refused, the one container of selection rule 4, or
    // a group never split that did not fit whole) says why: the reason words of the JSON answer.
    if (line.refused || line.HasReason(kOneContainerReason) || line.HasReason(kGroupNeverSplitReason) ||
        line.HasReason(kStageNotPlannedReason))
        SetAttribute(1, "diagnostics", line.diagnostics);
    TRecordRef<TXMLProduct> product;
    // A product without master data ends the element here. The line is still reported with its id
    // and quantity, but without sizes, cost and passthroughonly.
    if (!MasterData().extractPackage(line.productid, product) || !product) return;
    std::vector<TRecordRef<TXMLConfig>> configs;
    // A failed lookup counts as no configurations; clearing drops whatever the call may have left
    // in the list, and the product's own flag then decides.
    if (!MasterData().getAllConfigs(line.productid, configs)) configs.clear();
    bool passThrough = product->passthroughonly;
    for (const auto& config : configs) {
        // A configuration without units holds nothing, so it cannot make the line pass through.
        if (passThrough) break;
        // The test for units comes before the division and keeps it from dividing by zero. The
        // integer division gives 0 when the rest does not fill one configuration: 5 left with
        // numunits 12 gives 0 and makes the line pass through, while 24 gives 2 and does not.
        if (config && config->passthroughonly && config->numunits > 0 && line.quantity / config->numunits == 0)
            passThrough = true;
    }
    SetDecimal(1, "length", product->length);
    SetDecimal(1, "width", product->width);
    SetDecimal(1, "height", product->height);
    SetDecimal(1, "weight", product->weight);
    SetAttribute(1, "cost", XMLCostText(product->cost));
    SetFlag(1, "passthroughonly", passThrough);
}

}  // namespace trv
