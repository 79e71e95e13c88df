#include "model/xml_load.hpp"

#include <ctime>
#include <utility>

#include "foundation/format.hpp"

namespace trv {

std::string TodayDateText() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (localtime_r(&now, &local) == nullptr) return "1970-01-01";
    return FormatZeroPad(local.tm_year + 1900, 4) + "-" + FormatZeroPad(local.tm_mon + 1, 2) + "-" +
           FormatZeroPad(local.tm_mday, 2);
}

void TXMLLoad::SetDefaults() {
    numstages = 1;
    notes = "Optimized by Ostrandi";
    date = TodayDateText();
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
    const auto keepIulcseqno = iulcseqno;
    *this = src;
    iulcseqno = keepIulcseqno;
}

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
    const std::string padded = " " + diagnostics;
    return padded.find(" " + std::string(word) + " ") != std::string::npos;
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

}  // namespace trv
