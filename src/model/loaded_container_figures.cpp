// The summary figures of a loaded container, recomputed from its blocks after a block list has
// replaced the engine's.
#include <algorithm>
#include <set>

#include "foundation/geometry_basics.hpp"
#include "foundation/helpers.hpp"
#include "foundation/numbers.hpp"
#include "model/volatile_data.hpp"

namespace trv {

void TVolatileData::CalcLoadedContainerData(int32_t ContainerSeqNr) {
    TXMLLoadedContainer* lc = getLoadedContainer(ContainerSeqNr);
    if (!lc) {
        Logger->Log("CalcLoadedContainerData: no loaded container " + std::to_string(ContainerSeqNr), 4, LL_ERROR);
        return;
    }
    TRecordRef<TXMLContainer> master;
    if (!lh->GetContainer(lc->containerid, master) || !master) {
        Logger->Log("CalcLoadedContainerData: unknown container " + lc->containerid, 4, LL_ERROR);
        return;
    }

    double units = 0;
    double items = 0;
    double volume = 0;
    double weight = 0;
    double value = 0;
    double depthMoment = 0;
    double widthMoment = 0;
    double heightMoment = 0;
    double maxDepth = 0;
    double maxWidth = 0;
    double maxHeight = 0;
    double minDepth = master->depth;
    double minWidth = master->width;
    std::set<int32_t> lines;
    int32_t numBlocks = 0;

    // Every block of the container counts, whatever its number: block numbers need not start at
    // 0 nor be unique.
    for (const auto& blockPtr : loadedPackagesList) {
        const TXMLBlock& b = *blockPtr;
        if (b.containerseqno != ContainerSeqNr) continue;
        ++numBlocks;

        // A product or configuration the master data no longer knows adds the block's space and
        // units but no weight, value or padding.
        TRecordRef<TXMLProduct> product;
        if (!lh->extractPackage(b.productid, product)) product.reset();
        const int32_t numitems = product ? product->numitems : 1;
        const bool percent = product && product->configunitisperc;
        double unitFactor = 1;
        double unitWeight = 0;
        if (b.configindex == -1) {
            unitFactor = numitems >= 1 ? numitems : 1;
            if (product) unitWeight = product->weight;
        } else {
            TRecordRef<TXMLConfig> config;
            if (lh->extractConfig(b.productid, b.configindex, config) && config) {
                unitFactor = numitems >= 1 ? double(config->numunits) * numitems : double(config->numunits);
                if (percent) unitFactor /= 100;
                unitWeight = config->weight;
            }
        }
        lines.insert(b.autoid);

        const int64_t q = RoundHalfEven(b.quantity);
        const double cells = double(b.numdeep) * b.numwide * b.numhigh;
        const double blockWeight = cells * unitWeight;

        depthMoment += (b.depthcoord + b.length / 2) * blockWeight;
        widthMoment += (b.widthcoord + b.width / 2) * blockWeight;
        heightMoment += (b.heightcoord + b.height / 2) * blockWeight;

        const double padL = product ? product->lengthextrapadding : 0;
        const double padW = product ? product->widthextrapadding : 0;
        const double padH = product ? product->heightextrapadding : 0;
        maxDepth = std::max(maxDepth, b.depthcoord + b.length + padL / 2);
        maxWidth = std::max(maxWidth, b.widthcoord + b.width + padW / 2);
        maxHeight = std::max(maxHeight, b.heightcoord + b.height + padH / 2);
        minDepth = std::min(minDepth, b.depthcoord);
        minWidth = std::min(minWidth, b.widthcoord);

        units += percent ? double(q) / 100 : double(q);
        items += cells * unitFactor;
        volume += b.length * b.width * b.height;
        weight += blockWeight;

        const TXMLPtL* ptl = getPackageToLoad(b.productid, b.autoid);
        if (ptl && ptl->overridecost > 0) {
            value += double(q) * ptl->overridecost;
        } else if (product && product->cost != 0) {
            value += double(q) * product->cost;
        }
    }

    // Master data with a zero volume, capacity or dimension gives 0 utilization and a centred
    // centre of gravity rather than an infinite or undefined figure.
    lc->volumeutilization = SafeDiv(100 * volume, master->volume, 0);
    lc->weightutilization = SafeDiv(100 * weight, master->maxweight, 0);
    lc->loadedvolume = volume;
    lc->loadedweight = weight;
    lc->numunits = static_cast<int32_t>(std::clamp<int64_t>(CeilValue(units), INT32_MIN, INT32_MAX));
    lc->loadeditems = static_cast<int32_t>(std::clamp<int64_t>(CeilValue(items), INT32_MIN, INT32_MAX));
    lc->numblocks = numBlocks;
    lc->numproducts = static_cast<int32_t>(lines.size());
    lc->loadedvalue = value < 0 ? 0 : value;

    const bool weighted = TolGreater(weight, 0);
    if (weighted) {
        const auto centre = [weight](double moment, double extent) {
            return extent == 0 ? 50.0 : moment / weight / extent * 100;
        };
        lc->lengthgravitycentreperc = centre(depthMoment, master->depth);
        lc->widthgravitycentreperc = centre(widthMoment, master->width);
        lc->heightgravitycentreperc = centre(heightMoment, master->height);
    } else {
        lc->lengthgravitycentreperc = 50;
        lc->widthgravitycentreperc = 50;
        lc->heightgravitycentreperc = 50;
    }
    lc->maxlength = maxDepth;
    lc->maxwidth = maxWidth;
    lc->maxheight = maxHeight;
    lc->overalllength = maxDepth - minDepth;
    lc->overallwidth = maxWidth - minWidth;
    lc->overallheight = maxHeight;

    const int32_t axles = lh->CountAxles(lc->containerid);
    if (!weighted) {
        // A weightless load leaves the axle figures as they were, except on three-axle containers.
        if (axles == 3) {
            lc->axle1weightperc = 0;
            lc->axle2weightperc = 0;
        }
        return;
    }
    TRecordRef<TXMLAxle> a0;
    TRecordRef<TXMLAxle> a1;
    // Only the first two axle limits count, whatever their number. With fewer than two there is no
    // lever to share the weight by: both figures are 0, as without axle limits.
    if (axles < 2 || !lh->ExtractAxleLimit(lc->containerid, 0, a0) || !a0 ||
        !lh->ExtractAxleLimit(lc->containerid, 1, a1) || !a1) {
        lc->axle1weightperc = 0;
        lc->axle2weightperc = 0;
        return;
    }
    const double p0 = a0->depthcrd;
    const double p1 = a1->depthcrd;
    const double cg = depthMoment / weight;
    // Two axles at one depth or an axle without a limit give 0 for the share concerned.
    const double spacing = p1 - p0;
    lc->axle1weightperc = SafeDiv(SafeDiv((p1 - cg) * 100, spacing, 0) * weight, a0->maxweight, 0);
    lc->axle2weightperc = SafeDiv(SafeDiv((cg - p0) * 100, spacing, 0) * weight, a1->maxweight, 0);
}

}  // namespace trv
