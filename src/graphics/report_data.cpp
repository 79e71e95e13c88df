/*
 * Turns a computed load plan into the flat tables that reports read. FillReportDataSets tests the
 * required-data flags in a fixed order and calls a filler method for each one set; the method
 * empties its table and appends rows from the plan, looking up container, axle and product records
 * through the list handler. Several flags write the same table, so the order of the steps decides
 * which rows remain. Columns are addressed by name, so the names in the column lists and in the
 * filling code have to stay alike.
 */
#include "graphics/report_data.hpp"

#include <algorithm>
#include <array>
#include <cstdio>
#include <map>
#include <tuple>

#include "foundation/numbers.hpp"
#include "foundation/text.hpp"

namespace trv {

namespace {

using C = TReportColumn;
// Short names that let the column lists below read as tables. An entry is a name, a type and, for
// the two text types, a number; the numeric types go without it.
constexpr TColumnType T = TColumnType::ctText;
constexpr TColumnType T8 = TColumnType::ctText8;
constexpr TColumnType I = TColumnType::ctInt;
constexpr TColumnType F = TColumnType::ctFloat;

// The table gets one row at most, for the load itself.
std::vector<C> LoadsColumns() {
    return {{"LoadId", T, 64},   {"Notes", T, 256},     {"UserString1", T, 64},  {"UserString2", T, 64},
            {"Date", T, 32},     {"ShipDate", T, 32},   {"LinkCode", T8, 128},   {"CustomerId", T8, 128},
            // The job's own unit labels, for the reports' unit column.
            {"LengthUnit", T8, 32}, {"WeightUnit", T8, 32}, {"VolumeUnit", T8, 32}};
}

std::vector<C> StagesColumns() {
    return {{"LoadId", T, 20},      {"Stage", I},       {"TotalUnits", I},      {"TotalVolume", F},
            {"TotalWeight", F},     {"LoadedUnits", I}, {"LoadedValue", F},     {"TotalContainers", I},
            {"LoadedWeight", F}};
}

std::vector<C> PtLsColumns() {
    return {{"ProductId", T, 64}, {"NumLoaded", I}, {"Batch", I},           {"Length", F},
            {"Width", F},         {"Height", F},    {"Weight", F},          {"Quantity", I},
            {"Description", T, 64}, {"DeliveryAddress", T8, 128}};
}

// Serves both LCsDataSet and LCStage2DataSet, since Containers fills either one; a column added
// here appears in both.
std::vector<C> LCsColumns() {
    return {{"ContainerId", T, 64},
            {"SeqNo", I},
            {"LoadedVolume", F},
            {"Stage", I},
            {"LoadedWeight", F},
            {"WeightUtilization", F},
            {"NumUnits", I},
            {"MaxLength", F},
            {"MaxWidth", F},
            {"MaxHeight", F},
            {"VolumeUtilization", F},
            {"SCAC", T, 6},
            {"PhysicalID", T, 64},
            {"Axle1WeightPerc", F},
            {"Axle2WeightPerc", F},
            {"Axle3WeightPerc", F},
            {"LengthGravityCentrePerc", F},
            {"WidthGravityCentrePerc", F},
            {"HeightGravityCentrePerc", F},
            {"StartCoG", F},
            {"EndCoG", F},
            {"RealCoG", F},
            {"NumProducts", I},
            {"TotalWeight", F},
            {"ContainerLength", F},
            {"ContainerWidth", F},
            {"ContainerHeight", F},
            {"NumHandlingUnits", I},
            {"CUserString1", T, 64},
            {"CUserString2", T, 64}};
}

std::vector<C> LPColumns() {
    return {{"ProductId", T, 128}, {"ContainerSeqNo", I},  {"NumLoaded", I},       {"Color", I},
            {"Length", F},         {"Width", F},           {"Height", F},          {"Weight", F},
            {"Batch", I},          {"Description", T, 128}, {"NofItems", I},       {"PUserString1", T, 64},
            {"PONumber", T, 64},   {"Volume", F},          {"AutoId", I},          {"PUserString2", T, 64},
            {"LoadedWeight", F},   {"LoadedVolume", F},    {"PUserString3", T, 64}, {"PUserString4", T, 64},
            {"Orientation", I},    {"PUserString5", T, 64}, {"Stage", I},          {"DeliveryAddress", T8, 128}};
}

// Has to keep every column that Common, StandardRow and NumberedRow set, because the same row
// methods fill this table and the one described by LPColumns.
std::vector<C> LP2Columns() {
    return {{"Attribute1", T, 64},   {"Attribute2", T, 64},   {"Attribute3", T, 64},   {"Attribute4", T, 64},
            {"ProductId", T, 64},    {"ContainerSeqNo", I},   {"NumLoaded", I},        {"Color", I},
            {"Length", F},           {"Width", F},            {"Height", F},           {"Weight", F},
            {"Batch", I},            {"Description", T, 128}, {"NofItems", I},         {"PUserString1", T, 64},
            {"PONumber", T, 64},     {"Volume", F},           {"AutoId", I},           {"PUserString2", T, 64},
            {"LoadedWeight", F},     {"LoadedVolume", F},     {"PUserString3", T, 64}, {"PUserString4", T, 64},
            {"Orientation", I},      {"Category", T, 64},     {"SpecialStackingRule", T, 64},
            {"NetWeight", F},        {"PUserString5", T, 64}, {"Stage", I},            {"DeliveryAddress", T8, 128}};
}

// The constructor builds an index on ContainerSeqNo and ProductId, so these two columns have to
// stay.
std::vector<C> LPSplitColumns() {
    return {{"ProductId", T, 128}, {"ContainerSeqNo", I},    {"NumLoaded", I},        {"Color", I},
            {"Length", F},         {"Width", F},             {"Height", F},           {"Weight", F},
            {"Batch", I},          {"Description", T, 128},  {"NofItems", I},         {"PUserString1", T, 64},
            {"PONumber", T, 64},   {"PUserString2", T, 0},   {"PUserString3", T, 64}, {"PUserString4", T, 64},
            {"PUserString5", T, 64}};
}

// Three columns count units: Quantity for the block alone, RunningTotal up to and including this
// block, and QtyInThisContainer for the whole container.
std::vector<C> BlocksColumns() {
    return {{"ProductId", T, 64},  {"ContainerSeqNo", I},    {"Stage", I},      {"Block", I},
            {"NumDeep", I},        {"NumWide", I},           {"NumHigh", I},    {"Quantity", I},
            {"DepthCoord", F},     {"WidthCoord", F},        {"HeightCoord", F}, {"Description", T, 128},
            {"Batch", I},          {"UserText", T, 64},      {"Length", F},     {"Width", F},
            {"Height", F},         {"Weight", F},            {"QtyInThisContainer", I}, {"RunningTotal", I},
            {"Attribute4", T, 20}, {"AutoId", I}};
}

std::vector<C> CustomerColumns() {
    return {{"Name", T, 100},  {"Address1", T, 100}, {"Address2", T, 100}, {"Address3", T, 100},
            {"City", T, 64},   {"State", T, 64},     {"Country", T, 64},   {"Zip", T, 64},
            {"Phone", T, 64},  {"Fax", T, 64},       {"Contact", T, 100},  {"Notes", T, 240},
            {"Email", T, 100}, {"Www", T, 100}};
}

std::vector<C> OrderColumns() {
    return {{"LoadId", T, 64}, {"OrderId", T, 64}, {"CusOrdId", T, 64}, {"Sequence", I}, {"Message", T, 128},
            {"Customer", T, 64}};
}

// The 50 captions the system starts with; the rest of the 500 places stay empty.
const std::array<std::string, 501>& Captions() {
    // Built on the first call and shared from then on; the language makes this initialization safe
    // between threads.
    static const std::array<std::string, 501> table = [] {
        // One place more than the 500 captions, so that they can be counted from 1; place 0 stays
        // empty.
        std::array<std::string, 501> t{};
        // The position in this list is the caption's number, so a new caption goes at the end: one
        // put in the middle would renumber all after it. "Page" stands at both 16 and 26 and
        // neither can be dropped for the same reason.
        const char* first[] = {"Container",
                               "Total Loaded",
                               "Product",
                               "Volume",
                               "Weight",
                               "Totals",
                               "SCAC / Id",
                               "Load Dimensions",
                               "Seq.",
                               "Length",
                               "Width",
                               "Height",
                               "Description",
                               "Pick Report",
                               "Qty",
                               "Page",
                               "of",
                               "Load",
                               "Products",
                               "Units",
                               "Front",
                               "Back",
                               "Total # units",
                               "Left side",
                               "Right side",
                               "Page",
                               "Manifest: Name",
                               "Manifest: Address1",
                               "Manifest: Address2",
                               "Manifest: Address3",
                               "Manifest: City",
                               "Manifest: Country",
                               "Manifest: Zip",
                               "Manifest: Phone / Fax",
                               "Manifest for",
                               "To",
                               "Packing List",
                               "Date",
                               "Axle",
                               "Ship date",
                               "Dimensions",
                               "L x W x H",
                               "from back",
                               "from left",
                               "from floor",
                               "Loaded Container Overview for",
                               "unique",
                               "used",
                               "Loaded",
                               "Not Loaded"};
        // Shifts by one: "Container" lands at 1 and "Not Loaded" at 50.
        for (std::size_t i = 0; i < std::size(first); ++i) t[i + 1] = first[i];
        return t;
    }();
    return table;
}

// A Windows colour value as the swatch colour (24 bits, red in the lowest byte).
int32_t SwatchColour(int32_t colour) { return colour & 0xFFFFFF; }

// Works for the length of one fill. It holds references to the tables, the plan and the list
// handler, so it must not outlive them. Each filling method starts its table afresh, so a second
// call replaces the rows of the first and does not add to them.
class TFiller {
public:
    TFiller(TDataReports& d, const TVolatileData& v, IListHandler& l, bool numbered)
        : data(d), vd(v), lh(l), numberTheLPs(numbered) {}

    void Loads() {
        // Emptied before the test for a solution, so that without one no row of an earlier load
        // stays behind.
        TReportTable& t = Reset(data.LoadsDataSet);
        if (!vd.Solution) return;
        const TXMLLoad& s = *vd.Solution;
        const std::size_t r = t.Append();
        t.Set(r, "LoadId", s.loadid);
        t.Set(r, "Notes", s.notes);
        t.Set(r, "Date", s.date);
        t.Set(r, "ShipDate", s.shipdate);
        t.Set(r, "UserString1", s.userstring1);
        t.Set(r, "UserString2", s.userstring2);
        t.Set(r, "LinkCode", s.linkcode);
        t.Set(r, "LengthUnit", s.currentlengthunit);
        t.Set(r, "WeightUnit", s.currentweightunit);
        t.Set(r, "VolumeUnit", s.currentvolumeunit);
    }

    // With firstOnly the first entry is taken as the list stands, whatever its stage number; an
    // empty list gives an empty table.
    void Stages(bool firstOnly) {
        TReportTable& t = Reset(data.StagesDataSet);
        for (const auto& st : vd.StageList) {
            const std::size_t r = t.Append();
            t.Set(r, "LoadId", st->loadid);
            t.Set(r, "Stage", st->stage);
            t.Set(r, "TotalUnits", st->totalunits);
            t.Set(r, "TotalVolume", st->totalvolume);
            t.Set(r, "TotalWeight", st->totalweight);
            t.Set(r, "LoadedUnits", st->loadedunits);
            t.Set(r, "LoadedValue", 0.0);
            t.Set(r, "TotalContainers", 1);
            t.Set(r, "LoadedWeight", st->totalweight);
            if (firstOnly) break;
        }
    }

    // One row per list entry, in list order; entries with the same product id are not merged.
    void PtLs() {
        TReportTable& t = Reset(data.PtLsDataSet);
        for (const auto& p : vd.productsToLoadList) {
            const std::size_t r = t.Append();
            t.Set(r, "ProductId", p->productid);
            t.Set(r, "NumLoaded", p->numloaded);
        }
    }

    // The two partial picks split the list without overlap: upToStage1 takes stage 1 and anything
    // lower, aboveStage1 takes stage 2 and up.
    enum class TLcPick { all, upToStage1, aboveStage1 };

    // Fills whichever container table it is given. Figures from the plan are set first and those
    // that need master data last, so a failed lookup leaves later columns empty but keeps the row.
    void Containers(TReportTable& t, TLcPick pick, bool markLaterStages) {
        Reset(t);
        for (const auto& lcPtr : vd.loadedContainersList) {
            const TXMLLoadedContainer& lc = *lcPtr;
            if (pick == TLcPick::upToStage1 && lc.stage > 1) continue;
            if (pick == TLcPick::aboveStage1 && lc.stage <= 1) continue;
            const std::size_t r = t.Append();
            t.Set(r, "ContainerId", lc.containerid);
            t.Set(r, "SeqNo", lc.seqno);
            t.Set(r, "Stage", lc.stage);
            t.Set(r, "LoadedVolume", lc.loadedvolume);
            t.Set(r, "LoadedWeight", lc.loadedweight);
            t.Set(r, "TotalWeight", lc.totalweight);
            t.Set(r, "WeightUtilization", lc.weightutilization);
            t.Set(r, "VolumeUtilization", lc.volumeutilization);
            t.Set(r, "NumUnits", lc.numunits);
            t.Set(r, "MaxLength", lc.maxlength);
            t.Set(r, "MaxWidth", lc.maxwidth);
            t.Set(r, "MaxHeight", lc.maxheight);
            t.Set(r, "Axle1WeightPerc", lc.axle1weightperc);
            t.Set(r, "Axle2WeightPerc", lc.axle2weightperc);
            t.Set(r, "Axle3WeightPerc", lc.axle3weightperc);
            t.Set(r, "LengthGravityCentrePerc", lc.lengthgravitycentreperc);
            t.Set(r, "WidthGravityCentrePerc", lc.widthgravitycentreperc);
            t.Set(r, "HeightGravityCentrePerc", lc.heightgravitycentreperc);
            t.Set(r, "CUserString2", lc.cuserstring2);
            t.Set(r, "PhysicalID", lc.physicalid);
            // When marking, a container of any stage other than 1 shows "Z" in place of its own
            // text, and that includes stage 0.
            t.Set(r, "CUserString1", markLaterStages && lc.stage != 1 ? std::string("Z") : lc.cuserstring1);
            // A container the master data no longer knows keeps its dimensions and window empty.
            TRecordRef<TXMLContainer> c;
            if (!lh.GetContainer(lc.containerid, c) || !c) continue;
            t.Set(r, "SCAC", c->scac);
            // The container record's depth is what the reports call length.
            t.Set(r, "ContainerLength", c->depth);
            t.Set(r, "ContainerWidth", c->width);
            t.Set(r, "ContainerHeight", c->height);
            TRecordRef<TXMLAxle> a0, a1;
            // The window needs both axle limits, at index 0 and 1. With either missing, the three
            // centre of gravity columns stay empty while the dimensions above are kept.
            if (!lh.ExtractAxleLimit(lc.containerid, 0, a0) || !a0 || !lh.ExtractAxleLimit(lc.containerid, 1, a1) || !a1)
                continue;
            const double W = lc.loadedweight;
            // The window divides by the loaded weight: without weight there is no window to show.
            if (!(W > 0)) continue;
            const double d0 = a0->depthcrd, d1 = a1->depthcrd, w0 = a0->maxweight, w1 = a1->maxweight;
            const double L = lc.maxlength;
            // By the lever rule a load W centred at x puts W * (d1 - x) / (d1 - d0) on the first
            // axle. Keeping that within w0 gives the lowest x allowed. With d0 = 100, d1 = 500, w0
            // = 6000 and W = 10000 it is 500 - 400 * 0.6 = 260. A light load gives a negative
            // value, which is raised to 0.
            t.Set(r, "StartCoG", std::max(0.0, d1 - (d1 - d0) * w0 / W));
            // The same rule for the second axle gives the highest x allowed: with w1 = 8000 in the
            // example above, 100 + 400 * 0.8 = 420. It is capped at the container's maximum
            // length.
            t.Set(r, "EndCoG", std::min(L, d0 + (d1 - d0) * w1 / W));
            // Turns the percentage into a position on the same scale as the window: 55 percent of
            // a length of 600 is 330, which lies between 260 and 420.
            t.Set(r, "RealCoG", lc.lengthgravitycentreperc / 100 * L);
        }
    }

    // Makes product rows out of the plan's blocks. Without allStages it takes blocks up to stage 1
    // and fills both product tables alike; with it, it takes blocks of every stage, fills only the
    // first table and leaves the second as an earlier step made it.
    void LoadedProducts(bool allStages) {
        // The loaded-product tables are rebuilt empty (allStages: only the first one).
        Reset(data.LPDataSet);
        if (!allStages) Reset(data.LPDataSet2);
        // Fetched once and kept for the whole loop, because the record used below refers into it.
        const TVolatileData::TLoadedProducts records = vd.getLoadedProducts();
        int32_t counter = 0;
        const auto& blocks = vd.loadedPackagesList;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const TXMLBlock& b = *blocks[i];
            if (!allStages && b.stage > 1) continue;
            // The key joins product id, container number, block and stage with hyphens: product
            // "A1" in container 2, block 5, stage 1 is "A1-2-5-1". It has to be put together just
            // as the keys of getLoadedProducts are.
            const auto rec = records.find(b.productid + "-" + std::to_string(b.containerseqno) + "-" +
                                          std::to_string(b.block) + "-" + std::to_string(b.stage));
            if (rec == records.end()) continue;  // every block has its record; kept for safety
            const TXMLloadedProduct& lp = rec->second;
            if (numberTheLPs) {
                // In numbered mode a product gets a row for its first block only. The test looks
                // at the end of the stored ids, because they carry a number in front. It has to
                // come before the counter moves, or the numbers would have gaps.
                if (EndsSomeProductId(data.LPDataSet, b.productid)) continue;
                ++counter;
                char prefix[32];
                // At least two digits: 1 gives "01 - " and 100 gives "100 - ".
                std::snprintf(prefix, sizeof prefix, "%.2d - ", counter);
                NumberedRow(data.LPDataSet, prefix + b.productid, b, lp, allStages);
                // Uses the same prefix as the first table, so that a product has one number in
                // both.
                if (!allStages) NumberedRow(data.LPDataSet2, prefix + b.productid, b, lp, false);
            } else {
                StandardRow(data.LPDataSet, b, lp, allStages);
                if (!allStages) StandardRow(data.LPDataSet2, b, lp, false);
            }
        }
    }

    // The argument decides both which blocks get a row and which stage the row shows. kBlocksAll
    // shows every block as stage 1; kBlocksLaterStages leaves out stage 1 and shows the rest as
    // stage 2; any other value keeps each block's own stage.
    void Blocks(int which) {
        TReportTable& t = Reset(data.BlocksDataSet);
        const auto& blocks = vd.loadedPackagesList;
        std::map<int32_t, int32_t> perContainer;  // truncated quantities by container sequence number, all stages
        // A pass of its own, because the first row of a container already shows the container's
        // total. Blocks left out below are counted here all the same.
        for (const auto& b : blocks) perContainer[b->containerseqno] += Trunc32(b->quantity);
        int32_t previousSeq = 0;
        int32_t running = 0;
        for (std::size_t i = 0; i < blocks.size(); ++i) {
            const TXMLBlock& b = *blocks[i];
            int32_t stage = b.stage;
            if (which == kBlocksAll) {
                stage = 1;
            } else if (which == kBlocksLaterStages) {
                if (b.stage == 1) continue;
                stage = 2;
            }
            const int32_t qty = Trunc32(b.quantity);
            // Starts again whenever the container number changes: quantities 4 and 6 in container
            // 1, then 5 in container 2, give 4, 10, 5. This relies on the blocks of a container
            // standing together in the list. Blocks left out above do not count.
            running = b.containerseqno != previousSeq ? qty : running + qty;
            previousSeq = b.containerseqno;
            const std::size_t r = t.Append();
            // The block's index in loadedPackagesList, not the row number; the two differ once a
            // block has been left out.
            t.Row(r).tag = static_cast<int64_t>(i);
            t.Set(r, "ProductId", b.productid);
            t.Set(r, "ContainerSeqNo", b.containerseqno);
            t.Set(r, "Stage", stage);
            t.Set(r, "Block", b.block);
            t.Set(r, "AutoId", b.autoid);
            t.Set(r, "NumDeep", b.numdeep);
            t.Set(r, "NumWide", b.numwide);
            t.Set(r, "NumHigh", b.numhigh);
            t.Set(r, "Quantity", b.quantity);
            t.Set(r, "DepthCoord", b.depthcoord);
            t.Set(r, "WidthCoord", b.widthcoord);
            t.Set(r, "HeightCoord", b.heightcoord);
            t.Set(r, "Length", b.length);
            t.Set(r, "Width", b.width);
            t.Set(r, "Height", b.height);
            TRecordRef<TXMLProduct> m;
            // The weight of the whole block: 4 units of 12.5 give 50. A product the list handler
            // does not find leaves the cell empty.
            if (lh.extractPackage(b.productid, m) && m) t.Set(r, "Weight", m->weight * b.quantity);
            // The product id alone is not enough here; autoid picks the entry the block was loaded
            // from. Without such an entry the three texts and numbers below stay empty.
            if (const TXMLPtL* p = vd.getPackageToLoad(b.productid, b.autoid)) {
                t.Set(r, "Description", p->descr);
                t.Set(r, "Batch", p->batch);
                t.Set(r, "UserText", p->puserstring1);
            }
            t.Set(r, "RunningTotal", running);
            t.Set(r, "QtyInThisContainer", perContainer[b.containerseqno]);
        }
    }

    // Blocks tests for the first two values only; kBlocksOwnStage is the case that passes both
    // tests and leaves the stage unchanged.
    static constexpr int kBlocksAll = 0, kBlocksLaterStages = 1, kBlocksOwnStage = 2;

    TDataReports& data;

private:
    // Drops the filter along with the rows, so that one set for an earlier report does not carry
    // over to the new rows. Hands the table back for the caller to fill.
    static TReportTable& Reset(TReportTable& t) {
        t.RemoveFilter();
        t.Clear();
        return t;
    }

    static bool EndsSomeProductId(const TReportTable& t, const std::string& id) {
        const std::size_t c = t.Col("ProductId");
        for (std::size_t r = 0; r < t.RowCount(); ++r) {
            const auto* s = std::get_if<std::string>(&t.Row(r).values[c]);
            // The size is compared first because the subtraction is unsigned: a stored id shorter
            // than the one sought would wrap to a huge offset. A cell that holds no text never
            // matches.
            if (s && s->size() >= id.size() && s->compare(s->size() - id.size(), id.size(), id) == 0) return true;
        }
        return false;
    }

    // The columns that standard and numbered rows share. Sizes, weight and colour come from the
    // loaded-product record and only the stage from the block. The delivery address is set only
    // when the table is not filled for all stages.
    void Common(TReportTable& t, std::size_t r, const TXMLBlock& b, const TXMLloadedProduct& lp, bool allStages) {
        t.Set(r, "Stage", b.stage);
        t.Set(r, "Color", SwatchColour(lp.colour));
        t.Set(r, "Length", lp.length);
        t.Set(r, "Width", lp.width);
        t.Set(r, "Height", lp.height);
        t.Set(r, "Weight", lp.weight);
        t.Set(r, "PUserString1", lp.ptl.puserstring1);
        t.Set(r, "PUserString2", lp.ptl.puserstring2);
        t.Set(r, "PUserString3", lp.ptl.puserstring3);
        t.Set(r, "PUserString4", lp.ptl.puserstring4);
        t.Set(r, "PUserString5", lp.ptl.puserstring5);
        if (!allStages) t.Set(r, "DeliveryAddress", lp.ptl.address);
    }

    // Keeps one row per product, container and stage, and adds further blocks of the same three to
    // it. The search runs through the whole table for each block, so the work grows with blocks
    // times rows.
    void StandardRow(TReportTable& t, const TXMLBlock& b, const TXMLloadedProduct& lp, bool allStages) {
        const std::size_t cp = t.Col("ProductId"), cs = t.Col("ContainerSeqNo"), cg = t.Col("Stage");
        // The row count stands for "not found": no row has this index, and the test after the loop
        // relies on that.
        std::size_t r = t.RowCount();
        for (std::size_t k = 0; k < t.RowCount(); ++k) {
            const TReportRow& row = t.Row(k);
            const auto* id = std::get_if<std::string>(&row.values[cp]);
            const auto* seq = std::get_if<int32_t>(&row.values[cs]);
            const auto* st = std::get_if<int32_t>(&row.values[cg]);
            if (id && seq && st && *id == b.productid && *seq == lp.containerseqno && *st == b.stage) {
                r = k;
                break;
            }
        }
        if (r < t.RowCount()) {
            // Quantities add up, and the weight is worked out again from the new count: 10 units,
            // then 5 more, at a unit weight of 2 give 15 and 30.
            const int32_t n = t.AsInt(t.Row(r), "NumLoaded") + lp.quantity;
            t.Set(r, "NumLoaded", n);
            t.Set(r, "LoadedWeight", n * lp.weight);
        } else {
            r = t.Append();
            t.Set(r, "ProductId", b.productid);
            t.Set(r, "Description", lp.description);
            Common(t, r, b, lp, allStages);
            t.Set(r, "LoadedWeight", lp.quantity * lp.weight);
            t.Set(r, "NumLoaded", lp.quantity);
        }
        // Set for new and merged rows alike. A new row needs the container number here, or the
        // next block of the product would not find it. A merged row ends up with the batch of the
        // block added last.
        t.Set(r, "ContainerSeqNo", lp.containerseqno);
        t.Set(r, "Batch", lp.ptl.batch);
    }

    // Appends without looking for a row to merge with, since the caller has already passed over
    // products that have one. The id comes with its number in front.
    void NumberedRow(TReportTable& t, const std::string& id, const TXMLBlock& b, const TXMLloadedProduct& lp,
                     bool allStages) {
        const std::size_t r = t.Append();
        t.Set(r, "ProductId", id);
        t.Set(r, "ContainerSeqNo", b.containerseqno);
        t.Set(r, "NumLoaded", lp.quantity);
        t.Set(r, "Batch", lp.ptl.batch);
        Common(t, r, b, lp, allStages);
    }

    const TVolatileData& vd;
    IListHandler& lh;
    bool numberTheLPs;
};

}  // namespace

// Captions count from 1. Any other number, such as 0, -1 or 501, gives a lasting empty string, so
// the returned reference stays valid in every case.
const std::string& ReportCaption(int32_t index) {
    static const std::string none;
    return index >= 1 && index <= 500 ? Captions()[static_cast<std::size_t>(index)] : none;
}

// The names given to the tables are also the keys by which Table finds them, so a renamed table is
// no longer found under its old name. CustomDataSet starts without columns.
TDataReports::TDataReports()
    : LoadsDataSet("LoadsDataSet", LoadsColumns()),
      StagesDataSet("StagesDataSet", StagesColumns()),
      PtLsDataSet("PtLsDataSet", PtLsColumns()),
      LCsDataSet("LCsDataSet", LCsColumns()),
      LCStage2DataSet("LCStage2DataSet", LCsColumns()),
      LPDataSet("LPDataSet", LPColumns()),
      LPDataSet2("LPDataSet2", LP2Columns()),
      LPSplitDataSet("LPSplitDataSet", LPSplitColumns()),
      BlocksDataSet("BlocksDataSet", BlocksColumns()),
      CustomerDataSet("CustomerDataSet", CustomerColumns()),
      OrderDataSet("OrderDataSet", OrderColumns()),
      CustomDataSet("CustomDataSet", {}) {
    // The index is chosen by the name it was added under, so it has to be added first and both
    // strings have to agree.
    LCStage2DataSet.AddIndex("SeqNo", {"SeqNo"});
    LCStage2DataSet.SetIndexName("SeqNo");
    LPSplitDataSet.AddIndex("ContainerSeqNo;ProductId", {"ContainerSeqNo", "ProductId"});
    LPSplitDataSet.SetIndexName("ContainerSeqNo;ProductId");
}

// Accepts a table's own name, its data-source name or, for four tables, a short name:
// "LCsDataSet", "LCsDataSrc", "LCs" and "LCData" all give the same table. Upper and lower case
// count. An unknown name gives null; the table found still belongs to this object.
TReportTable* TDataReports::Table(std::string_view name) {
    // A table missing from this list cannot be found by its own or its data-source name, so a new
    // member has to be added here too.
    TReportTable* all[] = {&LoadsDataSet,   &StagesDataSet, &PtLsDataSet,     &LCsDataSet,      &LCStage2DataSet,
                           &LPDataSet,      &LPDataSet2,    &LPSplitDataSet,  &BlocksDataSet,   &CustomerDataSet,
                           &OrderDataSet,   &CustomDataSet};
    for (TReportTable* t : all) {
        if (t->Name() == name) return t;
        // The data-source name of a table: its name with "Src" for "Set" ("LPDataSet2": "LPDataSrc2").
        std::string src = t->Name();
        const std::size_t at = src.find("DataSet");
        if (at != std::string::npos) src.replace(at, 7, "DataSrc");
        if (src == name) return t;
    }
    if (name == "Loads" || name == "LoadData") return &LoadsDataSet;
    if (name == "LCs" || name == "LCData") return &LCsDataSet;
    if (name == "Blocks") return &BlocksDataSet;
    if (name == "LPData") return &LPDataSet;
    return nullptr;
}

// Only the tables whose flags are set are touched; the others keep the rows of an earlier call.
void FillReportDataSets(TDataReports& data, const TDataRequiredSet& req, const TVolatileData& vd,
                        IListHandler& listHandler, bool numberTheLPs) {
    TFiller f(data, vd, listHandler, numberTheLPs);
    using P = TFiller::TLcPick;
    if (req.Contains(DR_LOADS)) f.Loads();
    if (req.Contains(DR_STAGES_ALL)) f.Stages(false);
    // Runs after the step for all stages, so with both flags set only the first stage's row
    // remains.
    if (req.Contains(DR_STAGE1)) f.Stages(true);
    if (req.Contains(DR_PTLS)) f.PtLs();
    // Later steps win where two write one table.
    if (req.Contains(DR_LCS_S1S2)) f.Containers(data.LCsDataSet, P::all, true);
    // Rebuilds the table the step above may have filled, so with both flags set the later stages
    // and their "Z" marks are gone.
    if (req.Contains(DR_LCS_S1)) f.Containers(data.LCsDataSet, P::upToStage1, false);
    if (req.Contains(DR_LCS_S2)) {
        // This step fills only the second container table, but takes the filter off the first and
        // leaves its rows alone.
        data.LCsDataSet.RemoveFilter();
        f.Containers(data.LCStage2DataSet, P::aboveStage1, false);
    }
    // Both flags ask for the same rows, so one run serves them.
    if (req.Contains(DR_LPS) || req.Contains(DR_LPS_BRENN)) f.LoadedProducts(false);
    // Coming after the step above, this replaces LPDataSet with rows of all stages, while
    // LPDataSet2 keeps those up to stage 1.
    if (req.Contains(DR_LPS_S1S2)) f.LoadedProducts(true);
    // The three block steps share one table, so the last flag set wins: own stage before later
    // stages, and later stages before all.
    if (req.Contains(DR_BLOCKS)) f.Blocks(TFiller::kBlocksAll);
    if (req.Contains(DR_BLOCKS_S2)) f.Blocks(TFiller::kBlocksLaterStages);
    if (req.Contains(DR_BLOCKS_OWN_STAGE)) f.Blocks(TFiller::kBlocksOwnStage);
    // DR_CTLS, DR_LPS_SPLIT, DR_LPS_PICK, DR_LPS_TOTAL, DR_BLOCKS_LR, DR_CUSTOMER, DR_ALL_CUSTOMERS,
    // DR_ORDERS and DR_CUSTOM fill nothing.
}

}  // namespace trv
