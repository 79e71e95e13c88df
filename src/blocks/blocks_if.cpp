/*
 * Writes a planned block list back as the result blocks of one loaded container, and assigns load
 * zones to the blocks of such a list. The constructor looks the container up by its 1-based
 * position and keeps what it finds for the methods. ReadBlockList lets WriteBlocks replace the old
 * blocks, then has the container's figures recalculated. The zone search changes only the list,
 * and WriteBlocks copies the zone index from there, so zones must be detected before the writing
 * to reach the result blocks.
 */
#include "blocks/blocks_if.hpp"

#include <string>

#include "foundation/helpers.hpp"
#include "foundation/numbers.hpp"

namespace trv {

TBlocksIF::TBlocksIF(TVolatileData& volatileData, int32_t LCIndex)
    : ContainerSeqNr(LCIndex),
      ListHandler(volatileData.lh),
      VolatileData(&volatileData),
      blocks(std::make_unique<TBlockListFunctions>()) {
    const auto count = static_cast<int32_t>(volatileData.loadedContainersList.size());
    // Positions count from 1, so with three containers LCIndex 3 reads element 2. An index out of
    // range returns here with LoadedContainer, Container and CSettings still at their defaults,
    // while ContainerSeqNr keeps the index.
    if (LCIndex < 1 || LCIndex > count) return;
    LoadedContainer = volatileData.loadedContainersList[static_cast<size_t>(LCIndex - 1)].get();
    if (!ListHandler) return;
    if (!ListHandler->GetContainer(LoadedContainer->containerid, Container)) Container.reset();
    ListHandler->extractContainerSettings(Container ? Container->settingsid : std::string(), CSettings);
}

TBlocksIF::~TBlocksIF() = default;

TProdType TBlocksIF::ProductType(std::string_view s) {
    if (s == "Box") return ptBox;
    if (s == "Cylinder/Roll/Tube") return ptRoll;
    if (s == "Sofa") return ptSofa;
    if (s == "Pallet") return ptPallet;
    if (s == "Trapezoid") return ptTrapezoid;
    if (s == "Complex") return ptComplex;
    return ptBox;
}

namespace {

constexpr double kNothingBelow = 99999999.9;

}  // namespace

void TBlocksIF::ReadBlockList(const TBlockDataList& blockList, std::vector<TXMLBlock*>* made) {
    // The figures follow the blocks however the writing ends.
    try {
        WriteBlocks(blockList, made);
    } catch (...) {
        VolatileData->CalcLoadedContainerData(ContainerSeqNr);
        throw;
    }
    VolatileData->CalcLoadedContainerData(ContainerSeqNr);
}

void TBlocksIF::WriteBlocks(const TBlockDataList& blockList, std::vector<TXMLBlock*>* made) {
    TVolatileData& vd = *VolatileData;
    if (made) made->clear();
    vd.deleteBlocks(ContainerSeqNr);

    // lowest[i]: the lowest bottom of the blocks after i, compared in single precision; among
    // bottoms equal in single precision the first one counts.
    const size_t n = blockList.size();
    std::vector<double> lowest(n, kNothingBelow);
    bool seen = false;
    double cur = kNothingBelow;
    // Storing cur before looking at block i keeps its own bottom out of its result. Bottoms 0, 50,
    // 20 give 20, 20 and, for the last entry, kNothingBelow.
    for (size_t i = n; i-- > 0;) {
        lowest[i] = cur;
        const double h = blockList[i]->crd.hcoord;
        // Walking backwards, the less-or-equal test lets an earlier block replace a later one of
        // equal bottom, so the earlier block's double value is stored.
        const bool lower = seen ? HalfTolLessEqual(static_cast<float>(h), static_cast<float>(cur))
                                : HalfTolLess(static_cast<float>(h), static_cast<float>(cur));
        if (lower) {
            cur = h;
            seen = true;
        }
    }

    for (size_t i = 0; i < n; ++i) {
        const TBlockData& b = *blockList[i];
        const TXMLPtL* line = Stage > 0 ? vd.getStagePackageToLoad(Stage, b.box) : vd.getPackageToLoad(b.box);
        auto xb = std::make_unique<TXMLBlock>();
        xb->loadid.clear();
        xb->containerseqno = ContainerSeqNr;
        xb->block = static_cast<int32_t>(i);
        xb->autoid = b.box;
        if (line) xb->productid = line->productid;
        xb->configindex = b.config;
        xb->orientationindex = b.orientation;
        xb->rotation = b.rotation;
        xb->length = b.length;
        xb->width = b.width;
        xb->height = b.height;
        // A block without units has no unit size: 0.
        xb->unitlength = SafeDiv(b.length, b.numdeep, 0);
        xb->unitwidth = SafeDiv(b.width, b.numwide, 0);
        xb->unitheight = SafeDiv(b.height, b.numhigh, 0);
        // Converting the first factor makes the whole product a double. 2 deep, 3 wide and 4 high
        // give 24, and a configuration of 6 units makes it 144; without a line or configuration it
        // stays 24.
        double quantity = double(b.numdeep) * b.numwide * b.numhigh;
        TRecordRef<TXMLConfig> config;
        if (ListHandler && line && ListHandler->extractConfig(line->productid, b.config, config) && config)
            quantity *= config->numunits;
        xb->quantity = quantity;
        xb->numdeep = b.numdeep;
        xb->numwide = b.numwide;
        xb->numhigh = b.numhigh;
        xb->depthcoord = b.crd.lcoord;
        xb->widthcoord = b.crd.wcoord;
        xb->heightcoord = b.crd.hcoord;
        xb->zoneindex = b.zoneix;
        xb->lengthspread = 0;
        xb->widthspread = 0;
        xb->lowestheightcrdleft = lowest[i];
        // The raw pointer has to be taken before the move, which leaves xb empty.
        if (made) made->push_back(xb.get());
        vd.addBlock(std::move(xb));
    }
}

void TBlocksIF::DetectBlockLoadSpaces(TBlockDataList& blockList) {
    for (auto& b : blockList) {
        // -1 also marks a block as still unclaimed for the zone loop below.
        b->zoneix = -1;
        b->loaddirection = 0;
    }
    if (!Container || !ListHandler) return;
    const int32_t zones = ListHandler->CountLoadSpaces(Container->containerid);
    for (int32_t z = 0; z < zones; ++z) {
        TRecordRef<TXMLZone> zone;
        if (!ListHandler->GetLoadSpace(Container->containerid, z, zone) || !zone) continue;
        // Half-open range: with zones 0 to 600 and 600 to 1200, a coordinate of 600 belongs to the
        // second, so adjoining zones do not both claim it.
        const auto in = [](double v, double start, double extent) {
            return HalfTolGreaterEqual(static_cast<float>(v), static_cast<float>(start)) &&
                   HalfTolLess(static_cast<float>(v), static_cast<float>(start + extent));
        };
        for (auto& b : blockList) {
            if (b->zoneix != -1) continue;
            if (in(b->back(), zone->depthcrd, zone->depth) && in(b->left(), zone->widthcrd, zone->width) &&
                in(b->bottom(), zone->heightcrd, zone->height)) {
                b->zoneix = z;
                b->loaddirection = zone->loadstart;
            }
        }
    }
}

}  // namespace trv
