/*
 * Sets a job header's defaults, copies product-to-load lines and blocks while leaving chosen
 * fields alone, records why a line stays unloaded, and cuts a block in two by units. Reasons share
 * one diagnostics string in which a blank ends each word; Refuse and AddReason write that form,
 * and HasReason depends on it to match whole words.
 */
#include "model/xml_load.hpp"

#include <ctime>
#include <utility>

#include "foundation/format.hpp"

namespace trv {

std::string TodayDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return "1970-01-01";
    // tm_year counts from 1900 and tm_mon from 0, so 125 and 0 give "2025-01".
    return FormatZeroPad(local.tm_year + 1900, 4) + "-" + FormatZeroPad(local.tm_mon + 1, 2) + "-" +
           FormatZeroPad(local.tm_mday, 2);
}

void TXMLLoad::SetDefaults() {
    numstages = 1;
    notes = "Optimized by Ostrandi";
    date = TodayDateText();
    // Copied rather than asked for again, so both dates agree even when midnight passes in
    // between.
    shipdate = date;
    customerid.clear();
    numstagingpositions = 0;
    usesequenceovercontainers = false;
    sequencemaxlookahead = 0;
    treatgroupsassets = false;
    optimizeloadedvalue = false;
    loadfullstacksonly = false;
    loadproportionally = false;
    sequencemeanspriority = false;
    threadmask = 1;
    maxoverallruntime = 999999;
    containerselectionrule = 3;
}

void TXMLPtL::Assign(const TXMLPtL& src) {
    if (this == &src) return;
    // The whole record is assigned and this one value put back, so a field added to the struct
    // later is copied unless it is saved here too.
    const auto keepIulcseqno = iulcseqno;
    *this = src;
    iulcseqno = keepIulcseqno;
}

// Key "quantity" appends "bad_quantity ". With the quantity at 0, the refused flag is what still
// makes ListedUnloaded report the line.
void TXMLPtL::Refuse(std::string_view key) {
    quantity = 0;
    savedquantity = 0;
    maxquantity = 0;
    diagnostics += "bad_";
    diagnostics += key;
    diagnostics += ' ';
    refused = true;
}

bool TXMLPtL::HasReason(std::string_view word) const {
    // Whole words only: "dims" is not found inside "xdims ".
    // Built piece by piece: " " + text draws a false -Wrestrict from GCC 12.
    std::string padded(1, ' ');
    padded += diagnostics;
    std::string key(1, ' ');
    key += word;
    key += ' ';
    return padded.find(key) != std::string::npos;
}

void TXMLPtL::AddReason(std::string_view word) {
    if (HasReason(word)) return;
    diagnostics += word;
    diagnostics += ' ';
}

void TXMLBlock::Assign(const TXMLBlock& src, bool geometryOnly) {
    if (this == &src) return;
    if (!geometryOnly) {
        auto keepPalletid = std::move(palletid);
        const auto keepKeepinplace = keepinplace;
        *this = src;
        palletid = std::move(keepPalletid);
        keepinplace = keepKeepinplace;
        return;
    }
    // This path names its fields one by one, so a new placement field must be added here by hand.
    // The counts and weight change while quantity keeps its old value.
    orientationindex = src.orientationindex;
    rotation = src.rotation;
    configindex = src.configindex;
    zoneindex = src.zoneindex;
    numdeep = src.numdeep;
    numwide = src.numwide;
    numhigh = src.numhigh;
    length = src.length;
    width = src.width;
    height = src.height;
    unitlength = src.unitlength;
    unitwidth = src.unitwidth;
    unitheight = src.unitheight;
    depthcoord = src.depthcoord;
    widthcoord = src.widthcoord;
    heightcoord = src.heightcoord;
    lowestheightcrdleft = src.lowestheightcrdleft;
    layer = src.layer;
    weight = src.weight;
}

namespace {

// The step from one unit to the next along an axis: the unit and its share of the spread.
double UnitStep(double extent, double unit, int32_t count) { return count > 1 ? (extent - unit) / (count - 1) : unit; }

}  // namespace

void SplitBlockUnits(const TXMLBlock& block, int64_t units, std::vector<TXMLBlock>& head, std::vector<TXMLBlock>& tail) {
    const int64_t nd = block.numdeep, nw = block.numwide, nh = block.numhigh;
    const int64_t total = nd * nw * nh;
    // A zero count makes total 0 and returns here, which keeps the divisors slab and nh below from
    // being zero.
    if (units >= total || total <= 0) {
        head.push_back(block);
        return;
    }
    if (units <= 0) {
        tail.push_back(block);
        return;
    }
    // Gaps are spread evenly: three units of 10 in a length of 32 step by (32 - 10) / 2 = 11, so
    // two of them measure 10 + 11 = 21.
    const double stepL = UnitStep(block.length, block.unitlength, block.numdeep);
    const double stepW = UnitStep(block.width, block.unitwidth, block.numwide);
    const double stepH = UnitStep(block.height, block.unitheight, block.numhigh);
    // The units from (d, w, h) on, dd deep, ww wide and hh high.
    const auto part = [&](std::vector<TXMLBlock>& to, int64_t d, int64_t w, int64_t h, int64_t dd, int64_t ww,
                          int64_t hh) {
        // Callers pass zero extents freely; such pieces are dropped here.
        if (dd <= 0 || ww <= 0 || hh <= 0) return;
        TXMLBlock& b = to.emplace_back(block);
        b.numdeep = static_cast<int32_t>(dd);
        b.numwide = static_cast<int32_t>(ww);
        b.numhigh = static_cast<int32_t>(hh);
        b.depthcoord = block.depthcoord + double(d) * stepL;
        b.widthcoord = block.widthcoord + double(w) * stepW;
        b.heightcoord = block.heightcoord + double(h) * stepH;
        b.length = block.unitlength + double(dd - 1) * stepL;
        b.width = block.unitwidth + double(ww - 1) * stepW;
        b.height = block.unitheight + double(hh - 1) * stepH;
        const double share = double(dd * ww * hh) / double(total);
        b.weight = block.weight * share;
        b.quantity = block.quantity * share;
    };
    // Units fill a column upwards, then the depth, then the width. For 3 deep, 2 wide, 2 high and
    // 3 units: slab 6, rows 0, columns 1, rest 1. Head gets 2 + 1 units, tail 1 + 2 + 6, together
    // 12.
    const int64_t slab = nd * nh;  // the units of one row of columns across the depth
    const int64_t rows = units / slab;
    const int64_t columns = (units % slab) / nh;
    const int64_t rest = units % nh;
    part(head, 0, 0, 0, nd, rows, nh);
    part(head, 0, rows, 0, columns, 1, nh);
    part(head, columns, rows, 0, 1, 1, rest);
    // The upper part of the column that head fills only up to rest.
    part(tail, columns, rows, rest, rest > 0 ? 1 : 0, 1, nh - rest);
    const int64_t nextColumn = columns + (rest > 0 ? 1 : 0);
    const bool rowStarted = units % slab > 0;
    if (rowStarted) part(tail, nextColumn, rows, 0, nd - nextColumn, 1, nh);
    const int64_t nextRow = rows + (rowStarted ? 1 : 0);
    part(tail, 0, nextRow, 0, nd, nw - nextRow, nh);
}

}  // namespace trv
