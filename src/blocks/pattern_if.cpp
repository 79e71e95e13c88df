/*
 * Plans pallet loads for one stage and writes the result back into the job. PlacePallets walks the
 * stage's container lines; for each, CreatePlanner builds a planner that is refilled for trailer
 * after trailer. LoadPallets turns every still open unit that qualifies into one pallet, the
 * planner lays them out, and StoreLoadedContainer keeps the laid ones as a loaded container with
 * its blocks. The rounds are linked by the product lines' numloaded: storing raises it, and the
 * next LoadPallets starts counting from it. AxleShares comes last for a stored trailer because it
 * needs the final total weight.
 */
#include "blocks/pattern_if.hpp"

#include <algorithm>
#include <cstdint>
#include <mutex>
#include <vector>

#include "foundation/numbers.hpp"

namespace trv {

namespace {

// Compared with a strict greater-than: an override of 0.0001 still falls back to the product's own
// value, 0.0002 replaces it.
constexpr double kOverrideFloor = 0.0001;  // an override at or below is none
// Position limit handed to the planner when the container has no first load space.
constexpr double kNoZonePositionMax = 1200.0;
// Lower bound for the back height taken from a zone, so a zone height of 0 still gives the planner
// 1.0.
constexpr double kLowestBackHeight = 1.0;

}  // namespace

TPatternIF::TPatternIF(TVolatileData& volatileData)
    : listHandler(volatileData.lh), StaticData(volatileData.StaticData), VolatileData(&volatileData) {}

TPatternIF::~TPatternIF() = default;

// The key is remembered even without a logger. The prefixes C, P and U keep a container, a product
// and a line number with the same text from silencing one another.
void TPatternIF::Warn(const std::string& key, const std::string& text) {
    if (!FWarned.insert(key).second) return;
    if (VolatileData->Logger) VolatileData->Logger->Log(text, 0, LL_WARNING);
}

// Reads master data only and changes nothing in the job, so the planner can be built before it is
// known whether any unit is left to load.
std::unique_ptr<TPalletOpt> TPatternIF::CreatePlanner(const TXMLCtL& line) const {
    TRecordRef<TXMLContainer> c;
    if (!listHandler->GetContainer(line.containerid, c) || !c) return nullptr;

    double positionMax = kNoZonePositionMax;
    double backHeight = c->height;
    TRecordRef<TXMLZone> zone;
    if (listHandler->GetFirstLoadSpace(c->containerid, zone) && zone) {
        positionMax = zone->weightlimit;
        // The back can't be higher than the container itself: a zone of 3.0 in a container of 2.7
        // gives 2.7.
        backHeight = std::min(zone->height, c->height);
        if (backHeight < kLowestBackHeight) backHeight = kLowestBackHeight;
    }
    // The front axle minimum is a percentage of the maximum load: 20 percent of 30000 is passed as
    // 6000.
    auto opt = std::make_unique<TPalletOpt>(c->depth, c->width, c->height, c->maxweight, c->tareweight,
                                            c->minfrontaxleweightperc / 100 * c->maxweight, positionMax, backHeight);

    // "D&QNEW" first: it wins when both codes are set.
    if (StaticData->IsFeatureCode("D&QNEW")) {
        // Under this code the planner works with two assumed axles at a tenth and nine tenths of
        // the depth, for example 1.36 and 12.24 for a depth of 13.6. The container's own axle
        // records are not read here, though AxleShares does use them for the reported percentages.
        opt->rearaxle.depthcrd = 0.1 * c->depth;
        opt->rearaxle.maxweight = 9999999.0;
        opt->frontaxle.depthcrd = 0.9 * c->depth;
        opt->frontaxle.maxweight = 9999999.0;
        // Replaces the minimum passed to the constructor above, so no front weight is demanded
        // under this code.
        opt->minFrontWeight = 0;
    } else if (StaticData->IsFeatureCode("D&Q") && listHandler->CountAxles(c->containerid) == 2) {
        // The real axles are taken over only when both records are found; otherwise the planner
        // keeps the axles it was constructed with.
        TRecordRef<TXMLAxle> a0;
        TRecordRef<TXMLAxle> a1;
        if (listHandler->ExtractAxleLimit(c->containerid, 0, a0) && a0 &&
            listHandler->ExtractAxleLimit(c->containerid, 1, a1) && a1) {
            opt->rearaxle.depthcrd = a0->depthcrd;
            opt->rearaxle.maxweight = a0->maxweight;
            opt->frontaxle.depthcrd = a1->depthcrd;
            opt->frontaxle.maxweight = a1->maxweight;
            // The rear axle must be the one with the smaller depth coordinate. Records stored as
            // 9.0 and 2.0 are exchanged, each limit moving with its position.
            if (opt->frontaxle.depthcrd < opt->rearaxle.depthcrd) SwapAxles(opt->rearaxle, opt->frontaxle);
        }
    }
    return opt;
}

void TPatternIF::PlacePallets(int32_t stage) {
    TVolatileData& vd = *VolatileData;
    // The once-only rule for warnings holds per call, so a second stage planned with the same
    // object warns again.
    FWarned.clear();
    FStage = stage;
    // Sort before the loop: ctlIndex is a position in the sorted list and StoreLoadedContainer
    // looks the line up by it again, so the list must not be reordered while trailers are planned.
    vd.SortCtLListBySequence();
    // New trailers are numbered after any loaded container the job holds already, so that
    // replacing a trailer's blocks never touches another's.
    int64_t highest = 0;
    for (const auto& lc : vd.loadedContainersList) highest = std::max<int64_t>(highest, lc->seqno);
    // Computed in 64 bits so that adding one can't overflow. If the largest number is already
    // taken, lcSeq stays there and the loop below plans nothing.
    int32_t lcSeq = static_cast<int32_t>(std::min<int64_t>(highest + 1, INT32_MAX));

    for (size_t ctlIndex = 0; ctlIndex < vd.containersToLoadList.size(); ++ctlIndex) {
        const TXMLCtL& line = *vd.containersToLoadList[ctlIndex];
        // Another stage's trailers are planned in their own run.
        if (line.stage != FStage) continue;
        std::unique_ptr<TPalletOpt> opt = CreatePlanner(line);
        if (!opt) {
            Warn("C" + line.containerid,
                 "Pallet patterns: container " + line.containerid + " is not in the master data, line skipped");
            continue;
        }
        // A job numbering its containers up to the largest number leaves none for more.
        for (int32_t planned = 0; planned < line.containernum && lcSeq < INT32_MAX && LoadPallets(*opt, lcSeq);
             ++planned) {
            opt->PalletsDalmorQuisten();
            StoreLoadedContainer(*opt, lcSeq, static_cast<int32_t>(ctlIndex));
            ++lcSeq;
        }
    }
    // The stage's ordered units, as the engines count them: loaded or not.
    if (FStage >= 1 && static_cast<size_t>(FStage) <= vd.StageList.size() && vd.StageList[size_t(FStage - 1)]) {
        // Summed in 64 bits and capped when stored. A negative quantity counts as 0, so lines of
        // 5, -2 and 3 give 8.
        int64_t total = 0;
        for (const auto& line : vd.productsToLoadList)
            if (line->stage == FStage) total += std::max(line->quantity, 0);
        vd.StageList[size_t(FStage - 1)]->totalunits = static_cast<int32_t>(std::min<int64_t>(total, INT32_MAX));
    }
}

bool TPatternIF::LoadPallets(TPalletOpt& opt, int32_t lcSeq) {
    TVolatileData& vd = *VolatileData;
    // The planner is reused for all trailers of a container line, so pallets of the previous round
    // must go first.
    opt.ClearList();
    const bool withFixedBoxes = !vd.fixedBoxList.empty();
    for (const auto& linePtr : vd.productsToLoadList) {
        const TXMLPtL& line = *linePtr;
        if (line.stage != FStage) continue;
        TRecordRef<TXMLProduct> product;
        if (!listHandler->extractPackage(line.productid, product) || !product) {
            Warn("P" + line.productid,
                 "Pallet patterns: product " + line.productid + " is not in the master data, line skipped");
            continue;
        }
        // The longer side always becomes the pallet's length, however the master data states it:
        // 0.8 by 1.2 is entered as length 1.2, width 0.8. Fixed boxes skip this and keep their own
        // depth and width.
        const double length = std::max(product->length, product->width);
        const double width = std::min(product->length, product->width);
        const double height = line.overrideheight > kOverrideFloor ? line.overrideheight : product->height;
        const double weight = line.overrideweight > kOverrideFloor ? line.overrideweight : product->weight;
        // A product marked top only gets a supportable weight of 0, whatever its master record
        // allows.
        const double msw = product->toponly ? 0 : product->maxsupportedweight;
        // With fixed boxes only the product's fixed box in this trailer is laid; a unit whose
        // product has none stays open rather than displace the fixed ones.
        const TXMLFixedBox* fb = withFixedBoxes ? vd.getFixedBoxByProductId(line.productid) : nullptr;
        if (withFixedBoxes && (!fb || fb->containerseqno != lcSeq)) continue;
        // One pallet per open unit: quantity 10 with 4 loaded makes 6. A fully loaded line adds
        // none, which is how the rounds come to an end.
        for (int32_t k = line.numloaded; k < line.quantity; ++k) {
            std::unique_ptr<tPalletData> p;
            if (fb) {
                p = std::make_unique<tPalletData>(fb->depth, fb->width, fb->height, fb->depthcrd, fb->widthcrd,
                                                  fb->heightcrd, product->weight, msw);
                // Marks the position as given. The clean-up in StoreLoadedContainer keeps placed
                // pallets even if the planner did not set done.
                p->placed = true;
            } else {
                p = std::make_unique<tPalletData>(length, width, height, 0, 0, 0, product->weight, msw);
            }
            // The line's autoid is the only way back from a pallet to its product line;
            // StoreLoadedContainer looks the line up by it.
            p->box = line.autoid;
            p->batch = line.batch;
            // Set after construction because the constructor received the product's weight; from
            // here on the override, if any, counts.
            p->weight = weight;
            opt.blockList.push_back(std::move(p));
        }
    }
    return !opt.blockList.empty();
}

void TPatternIF::StoreLoadedContainer(TPalletOpt& opt, int32_t lcSeq, int32_t ctlIndex) {
    TVolatileData& vd = *VolatileData;
    TXMLCtL& ctl = *vd.containersToLoadList[static_cast<size_t>(ctlIndex)];
    TRecordRef<TXMLContainer> c;
    if (!listHandler->GetContainer(ctl.containerid, c) || !c) {
        Warn("C" + ctl.containerid, "Pallet patterns: container " + ctl.containerid + " is not in the master data");
        opt.ClearList();
        return;
    }
    ++ctl.numused;

    auto record = std::make_unique<TXMLLoadedContainer>();
    record->loadid = vd.Solution ? vd.Solution->loadid : std::string();
    record->stage = FStage;
    record->seqno = lcSeq;
    record->containerid = ctl.containerid;
    record->loadedvalue = c->shippingcost;
    record->loadedweight = 0;
    record->frequency = 1;
    record->warningcode.clear();

    // Drops the pallets that found no place. Their units stay open, since numloaded is raised only
    // for pallets that remain. The cast relies on the list holding nothing but tPalletData, as
    // LoadPallets fills it.
    std::erase_if(opt.blockList, [](const auto& b) {
        const auto& p = static_cast<const tPalletData&>(*b);
        return !p.done && !p.placed;
    });
    // Nothing was laid, so no loaded container is added and no line changes.
    if (opt.blockList.empty()) return;

    // The reference stays valid after the move, because only the pointer changes hands and the
    // record itself stays where it is.
    TXMLLoadedContainer& lc = *record;
    vd.loadedContainersList.push_back(std::move(record));
    // Read below with the same index as opt.Pallet, so blockList must not be reordered or
    // shortened between ReadBlockList and the loop.
    std::vector<TXMLBlock*> made;
    BlocksIF = std::make_unique<TBlocksIF>(vd, lcSeq);
    BlocksIF->Stage = FStage;
    BlocksIF->ReadBlockList(opt.blockList, &made);
    BlocksIF.reset();
    // The recomputation counts the goods' value alone; a trailer's value is its shipping cost
    // plus the pallets' values.
    lc.loadedvalue = c->shippingcost;
    lc.numblocks = opt.PalletCount();

    const bool code007 = StaticData->IsFeatureCode("007");
    const std::string loadid = vd.Solution ? vd.Solution->loadid : std::string();
    std::set<std::string> products;
    double footprint = 0;
    double lMoment = 0;
    double wMoment = 0;
    double hMoment = 0;
    double axleMoment = 0;
    double maxL = 0;
    double maxW = 0;
    double maxH = 0;
    for (int32_t i = opt.PalletCount() - 1; i >= 0; --i) {
        const tPalletData& p = opt.Pallet(i);
        TXMLPtL* line = vd.getStagePackageToLoad(FStage, p.box);
        TRecordRef<TXMLProduct> product;
        if (!line || !listHandler->extractPackage(line->productid, product) || !product) {
            const std::string autoid = std::to_string(p.box);
            Warn(std::string("U").append(autoid), std::string("Pallet patterns: the product line of autoid ")
                                                      .append(autoid)
                                                      .append(" or its product is gone, its pallets are not counted"));
            continue;
        }
        const int32_t u = p.quantity;
        // The weight is chosen in three steps: the product's, replaced by the line's override,
        // replaced in turn by the weight of the pallet's configuration if that record exists.
        double unitWeight = line->overrideweight > kOverrideFloor ? line->overrideweight : product->weight;
        TRecordRef<TXMLConfig> config;
        if (p.config >= 0 && listHandler->extractConfig(product->productid, p.config, config) && config)
            unitWeight = config->weight;
        const double loadWeight = double(p.NumUnits()) * unitWeight;

        products.insert(product->productid);
        // The block this pallet became: its own, not the first one of its line.
        TXMLBlock& block = *made[static_cast<size_t>(i)];
        // Quantities kept in percent are divided for the block only: 250 becomes 2.5. The value
        // and numloaded go on using the undivided 250.
        const bool percent = product->configunitisperc || (code007 && product->foundationheight > 0.01);
        block.quantity = percent ? u / 100.0 : double(u);
        lc.loadedvalue += line->overridecost > 0 ? line->overridecost * u : u * product->cost;
        // Only pallets standing on the floor cover area; stacked ones would count the same spot
        // twice.
        if (p.bottom() == 0) footprint += p.length * p.width;
        // Moment about the container's origin, taken at the pallet's middle: length 1.2 at
        // coordinate 2.0 acts at 2.6, so 500 of weight adds 1300. Dividing the sum by the goods'
        // weight later gives the centre of gravity.
        lMoment += (p.length / 2 + p.crd.lcoord) * loadWeight;
        wMoment += (p.width / 2 + p.crd.wcoord) * loadWeight;
        hMoment += (p.height / 2 + p.crd.hcoord) * loadWeight;
        maxL = std::max(maxL, p.crd.lcoord + p.length);
        maxW = std::max(maxW, p.crd.wcoord + p.width);
        maxH = std::max(maxH, p.crd.hcoord + p.height);
        // The block's weight is its units' weight, as the engines give it.
        block.weight = loadWeight;
        block.stage = FStage;
        block.loadid = loadid;
        block.orderid = line->ponumber;
        block.containerseqno = lcSeq;
        block.productid = product->productid;
        block.layer = p.pickup;
        block.lowestheightcrdleft = 0;
        // Uses the block's own dimensions and counts, so it depends on ReadBlockList having filled
        // them.
        axleMoment += (block.length / 2 + block.depthcoord) * unitWeight * block.numdeep * block.numwide * block.numhigh;
        {
            // The lock covers just this update of the shared product line. The new value is what
            // makes the next LoadPallets leave these units out.
            std::unique_lock lock(vd.PtLLock);
            line->numloaded += u;
        }
    }

    // The unit and item counts are the recomputation's; loadedweight holds the goods.
    const double goods = lc.loadedweight;
    // A weightless load or a container without that dimension keeps the recomputed centre.
    if (goods != 0 && c->depth != 0) lc.lengthgravitycentreperc = lMoment / goods / c->depth * 100;
    if (goods != 0 && c->width != 0) lc.widthgravitycentreperc = wMoment / goods / c->width * 100;
    if (goods != 0 && c->height != 0) lc.heightgravitycentreperc = hMoment / goods / c->height * 100;
    // A container without floor: 0.
    lc.footprint = SafeDiv(footprint * 100, c->depth * c->width, 0);
    lc.maxlength = maxL;
    lc.maxwidth = maxW;
    lc.maxheight = maxH;
    lc.overalllength = maxL;
    lc.overallwidth = maxW;
    lc.overallheight = maxH;
    // Stages count from 1 and the list from 0; a stage outside the list, or an empty entry, simply
    // gets no totals. The sums are added to, so each stored trailer contributes once.
    if (FStage >= 1 && static_cast<size_t>(FStage) <= vd.StageList.size() && vd.StageList[size_t(FStage - 1)]) {
        TXMLStage& stage = *vd.StageList[size_t(FStage - 1)];
        stage.totalvolume += lc.frequency * lc.loadedvolume;
        stage.totalweight += lc.frequency * lc.loadedweight;
        stage.loadedunits += lc.frequency * lc.numunits;
    }
    lc.numproducts = static_cast<int32_t>(products.size());
    // Without volume or capacity: 0.
    lc.volumeutilization = SafeDiv(lc.loadedvolume * 100, c->depth * c->width * c->height, 0);
    lc.weightutilization = SafeDiv(lc.loadedweight * 100, c->maxweight, 0);
    // Must be set before AxleShares, which reads it as the weight to distribute.
    lc.totalweight = goods + c->tareweight;
    AxleShares(lc, axleMoment);
    opt.ClearList();
}

// Splits the total weight over two axles by the lever rule and stores each share as a percentage
// of that axle's limit. Both shares are 0 when there is no usable pair of axles.
void TPatternIF::AxleShares(TXMLLoadedContainer& lc, double axleMoment) const {
    double r = 0;
    double f = 0;
    double rmax = 0;
    double fmax = 0;
    bool two = false;
    const int32_t count = listHandler->CountAxles(lc.containerid);
    TRecordRef<TXMLAxle> a0;
    TRecordRef<TXMLAxle> a1;
    const bool has0 = count >= 1 && listHandler->ExtractAxleLimit(lc.containerid, 0, a0) && a0;
    const bool has1 = count >= 2 && listHandler->ExtractAxleLimit(lc.containerid, 1, a1) && a1;
    if (StaticData->IsFeatureCode("D&QNEW")) {
        if (has0) {
            // A rear axle at coordinate 0 is moved by a hair so that it passes the
            // greater-than-zero test below, which otherwise stands for a missing record.
            r = a0->depthcrd == 0 ? 1e-08 : a0->depthcrd;
            rmax = a0->maxweight;
        }
        if (has1) {
            f = a1->depthcrd;
            fmax = a1->maxweight;
        }
        two = r > 0 && f > 0;
    } else if (StaticData->IsFeatureCode("D&Q") && has0 && has1) {
        r = a0->depthcrd;
        rmax = a0->maxweight;
        f = a1->depthcrd;
        fmax = a1->maxweight;
        // Axle 1 is the one with the smaller coordinate; the limits must be swapped along with the
        // positions. The branch above does no such ordering.
        if (r > f) {
            std::swap(r, f);
            std::swap(rmax, fmax);
        }
        two = true;
    }
    const double w = lc.totalweight;
    // No second axle, no weight, no lever or no limit: 0.
    if (!two || w == 0 || f - r == 0) {
        lc.axle1weightperc = 0;
        lc.axle2weightperc = 0;
        return;
    }
    // Point where the load acts. With w 20000, x 4, r 2 and f 10, axle 1 carries 20000 * 6 / 8 =
    // 15000 and axle 2 carries 5000; limits of 20000 and 10000 give 75 and 50 percent.
    const double x = axleMoment / w;
    lc.axle1weightperc = SafeDiv(w * (f - x) / (f - r) * 100, rmax, 0);
    lc.axle2weightperc = SafeDiv(w * (x - r) / (f - r) * 100, fmax, 0);
}

}  // namespace trv
