// The summary figures of a loaded container, recomputed from its blocks after a block list has
// replaced the engine's.
#include <algorithm>
#include <iterator>
#include <set>
#include <vector>

#include "foundation/axle_groups.hpp"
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
    double floorArea = 0;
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
        if (TolEqual(b.heightcoord, 0)) floorArea += b.length * b.width;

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
    // The floor figure follows the blocks as well: left as the engine's, it described the old plan.
    lc->footprint = SafeDiv(100 * floorArea, master->depth * master->width, 0);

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
    // The axles share the weight as two groups (foundation/axle_groups.hpp), two axles by the plain
    // lever rule; a single axle (or all at one depth) carries the whole weight. The answer names
    // three axles at most, in the order the job gives them.
    std::vector<TXMLAxle> list;
    TRecordRef<TXMLAxle> axle;
    for (int32_t k = 0; k < axles && lh->ExtractAxleLimit(lc->containerid, k, axle) && axle; ++k) list.push_back(*axle);
    TAxleGroups g;
    const bool lever = AxleGroupsOf(
        list.size(), [&list](std::size_t i) { return list[i].depthcrd; },
        [&list](std::size_t i) { return list[i].maxweight; }, g);
    const double cg = depthMoment / weight;
    double* figures[] = {&lc->axle1weightperc, &lc->axle2weightperc, &lc->axle3weightperc};
    for (std::size_t k = 0; k < std::size(figures); ++k) {
        // An axle without a limit gives 0 for its share.
        if (k < list.size() && lever)
            *figures[k] = SafeDiv(g.AxleLoad(list[k].depthcrd, weight, cg) * 100, list[k].maxweight, 0);
        else if (k < 2 || lever)
            *figures[k] = 0;
    }
}

}  // namespace trv
