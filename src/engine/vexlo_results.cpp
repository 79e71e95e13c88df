// The result records both engines hand over, and their echo.
#include "engine/vexlo_results.hpp"

#include "engine/vexlo_echo.hpp"
#include "foundation/cle_logger.hpp"
#include "foundation/format.hpp"
#include "packing/container_info.hpp"

namespace trv {

// The argument is a position in c->zones, but the result comes from that entry's own zoneIndex, so
// the two can differ: position 3 holding zoneIndex 1 gives 2. A generated zone gives -1 even when
// the container type is not autoZoned.
int32_t ResultZoneIndex(const TContainerInfo* c, int32_t zoneIndex) {
    // The null and range tests stand before the indexing below; a block without a zone arrives
    // here as -1.
    if (c == nullptr || c->zones.empty() || c->autoZoned || zoneIndex < 0 ||
        zoneIndex >= static_cast<int32_t>(c->zones.size()))
        return -1;
    const tZoneInfo& z = c->zones[static_cast<std::size_t>(zoneIndex)];
    return z.generated ? -1 : z.zoneIndex + 1;
}

std::unique_ptr<TXMLBlock> MakeResultBlock(const TResultBlockFigures& b, const TContainerInfo* c) {
    auto x = std::make_unique<TXMLBlock>();
    // Without a container the spacing counts as 0, so only the padding comes off the sizes.
    const double lSpace = c ? c->settings.unitlengthmargin : 0;
    const double wSpace = c ? c->settings.unitwidthmargin : 0;
    const double hSpace = c ? c->settings.unitheightmargin : 0;
    x->autoid = b.autoid;
    x->configindex = b.configindex;
    x->orientationindex = b.orientation;
    x->rotation = b.rotation;
    x->fixed = b.fixed;
    // The cast on the first factor makes the whole product a double, so large counts cannot
    // overflow int32_t; 2 deep, 3 wide, 4 high with 5 boxes per unit give 120.
    x->quantity = static_cast<double>(b.numdeep) * b.numwide * b.numhigh * b.unitsPerConfig;
    x->numdeep = b.numdeep;
    x->numwide = b.numwide;
    x->numhigh = b.numhigh;
    // A placed length of 105 with spacing 2 and padding 3 is recorded as 100.
    x->length = b.length - (lSpace + b.lengthPad);
    x->width = b.width - (wSpace + b.widthPad);
    x->height = b.height - (hSpace + b.heightPad);
    // Rotations 1 and 3 exchange unit length and width, 0 and 2 keep them; the unit height is the
    // same either way.
    const bool odd = (b.rotation & 1) != 0;
    x->unitlength = odd ? b.unitWidth : b.unitLength;
    x->unitwidth = odd ? b.unitLength : b.unitWidth;
    x->unitheight = b.unitHeight;
    // Planned in the container's frame: a wall cut off at the front moves it along the length.
    x->depthcoord = b.back + b.lengthPad / 2 + (c ? c->lengthOffset : 0);
    // Only the padding shifts the corner, not the unit spacing: left 10 with padding 4 gives 12.
    x->widthcoord = b.left + b.widthPad / 2;
    x->heightcoord = b.bottom + b.heightPad / 2;
    x->lowestheightcrdleft = b.lowestheightcrdleft;
    x->weight = b.weight;
    x->zoneindex = ResultZoneIndex(c, b.zoneIndex);
    x->layer = b.layer;
    return x;
}

std::string ThreeFigures(const char* label, double a, double b, double c) {
    return std::string(label) + " " + FormatFixed(a, 2) + " " + FormatFixed(b, 2) + " " + FormatFixed(c, 2);
}

void EchoResultLoad(TCLELogger* log, const TCLELoading& r, bool stabilityTwoDecimals) {
    // MakeResultRecords passes its log on unchecked, so a null log has to end here.
    if (log == nullptr) return;
    TEcho e(log, "One Loaded Container...");
    e("containerindex", r.containerindex)("numblocks", static_cast<int32_t>(r.blockTList.size()))(
        "frequency", r.frequency)("warnings", r.warnings);
    // The two-decimal form goes straight to the log, before e is closed.
    if (stabilityTwoDecimals)
        log->log("stabilityindex : " + FormatFixed(r.stabilityindex, 2));
    else
        e("stabilityindex", r.stabilityindex);
    e.End();
}

void EchoResultBlock(TCLELogger* log, int32_t ix, const TXMLBlock& x, bool robot) {
    if (log == nullptr) return;
    TEcho e(log, "One Loaded Block...");
    e("blockIndex", ix)("auto", x.autoid)("configindex", x.configindex)("orientationindex", x.orientationindex)(
        "rotation", x.rotation)("fixed", x.fixed)("unit count", x.quantity)("numdeep", x.numdeep)(
        "numwide", x.numwide)("numhigh", x.numhigh);
    // Sizes 100, 50.5 and 20 read "lwh 100.00 50.50 20.00".
    log->log(ThreeFigures("lwh", x.length, x.width, x.height));
    log->log(ThreeFigures("crd", x.depthcoord, x.widthcoord, x.heightcoord));
    // A block without a reported zone shows -1 before the slash.
    log->log("zoneix/layer " + std::to_string(x.zoneindex) + "/" + std::to_string(x.layer));
    e("lowestheightcrdleft", x.lowestheightcrdleft)("weight", x.weight);
    if (robot) e("lowestheightcrdleft", x.lowestheightcrdleft);
    e.End();
}

}  // namespace trv
