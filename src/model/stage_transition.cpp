// Moving a job from one stage to the next, and the Brenn check for first-stage loads whose
// utilizations lie too far apart.
#include <algorithm>
#include <chrono>
#include <map>
#include <mutex>
#include <utility>

#include "foundation/geometry_basics.hpp"
#include "foundation/payload.hpp"
#include "model/volatile_data.hpp"

namespace trv {

namespace {

// The Brenn container whose loads are measured across.
constexpr std::string_view kCrossedContainerId = "75001479";
// Rebalanced loads of this container are scaled less.
constexpr std::string_view kLowScaleContainerId = "75000860";

// The floor a container takes whatever it holds: a pallet's (type code 4) deck, its size less the
// overhang allowed at both ends and sides; a rigid box's or crate's own size. A flexible container
// takes the size its goods were given, which the load's extents already state.
std::pair<double, double> ContainerFloor(const TXMLContainer& c) {
    if (c.flexiDims.flexibledims) return {0, 0};
    if (ContainerTypeCode(c.containertype) == 4)
        return {c.depth - 2 * std::max(0.0, c.pallet.maxlengthoverhang),
                c.width - 2 * std::max(0.0, c.pallet.maxwidthoverhang)};
    return {c.depth, c.width};
}

// Whether the goods of a load give a top another unit may stand on: the units whose tops lie within
// the allowed step below the highest one cover at least the support share of the footprint. Goods
// that fill part of a pallet would carry a pallet set on them on a corner only.
bool TopCarries(const std::vector<std::unique_ptr<TXMLBlock>>& blocks, const TXMLLoadedContainer& lc,
                double footprint, double share, double step) {
    double top = 0;
    for (const auto& b : blocks)
        if (b->stage == lc.stage && b->containerseqno == lc.seqno) top = std::max(top, b->heightcoord + b->height);
    double area = 0;
    for (const auto& b : blocks) {
        if (b->stage != lc.stage || b->containerseqno != lc.seqno || b->heightcoord + b->height < top - step - 1e-5)
            continue;
        // Spread units leave gaps that carry nothing.
        area += b->numdeep * b->unitlength * (b->numwide * b->unitwidth);
    }
    return area >= share * footprint - 1e-5;
}

}  // namespace

TRecordRef<TXMLBrennCustomer> TVolatileData::LoadedContainerCustomer(const TXMLLoadedContainer& lc) const {
    // The load's own stage stands where a two-stage job has its first one.
    TRecordRef<TXMLBrennCustomer> result;
    for (const auto& b : loadedPackagesList) {
        if (b->stage != lc.stage || b->containerseqno != lc.seqno) continue;
        const TXMLPtL* ptl = FindLine(lc.stage, b->autoid, b->productid);
        if (!ptl) continue;
        TRecordRef<TXMLBrennCustomer> customer;
        if (lh->GetBrennCustomer(ptl->puserstring1, customer) && customer) result = customer;
    }
    return result;
}

int32_t TVolatileData::LoadedContainerMaxBatch(const TXMLLoadedContainer& lc) const {
    int32_t result = 1;
    for (const auto& b : loadedPackagesList) {
        if (b->stage != lc.stage || b->containerseqno != lc.seqno) continue;
        if (const TXMLPtL* ptl = FindLine(lc.stage, b->autoid, b->productid)) result = std::max(result, ptl->batch);
    }
    return result;
}

TRecordRef<TXMLProduct> TVolatileData::FirstBlockProduct(const TXMLLoadedContainer& lc) const {
    for (const auto& b : loadedPackagesList) {
        if (b->containerseqno != lc.seqno) continue;
        TRecordRef<TXMLProduct> product;
        if (lh->extractPackage(b->productid, product)) return product;
        return nullptr;
    }
    return nullptr;
}

const TXMLPtL* TVolatileData::FindLine(int32_t stage, int32_t autoid, std::string_view productid) const {
    for (const auto& p : productsToLoadList) {
        if (p->stage == stage && p->autoid == autoid && p->productid == productid) return p.get();
    }
    return nullptr;
}

void TVolatileData::CreateNextStage(int32_t fromStage) {
    if (StaticData->IsFeatureCode("FFF")) {
        TFacadeLock lock(*lh);
        deleteLoadedContainers();
        deleteBlocks();
        return;
    }
    const bool brenn = StaticData->IsFeatureCode("BRENN");
    const int32_t nextStage = fromStage + 1;

    const std::string loadId = Solution ? Solution->loadid : std::string();
    int32_t i = 0;
    for (const auto& lcPtr : loadedContainersList) {
        const TXMLLoadedContainer& lc = *lcPtr;
        // Loads of earlier stages have become items already.
        if (lc.stage != fromStage) continue;
        ++i;
        auto product = std::make_unique<TXMLProduct>();
        bool carries = true;
        TRecordRef<TXMLContainer> master;
        if (lh->GetContainer(lc.containerid, master) && master) {
            // A load takes at least its container's own floor: goods that fill part of a pallet or a
            // crate leave the rest of it taken all the same.
            const auto [floorLength, floorWidth] = ContainerFloor(*master);
            const double length = std::max({master->outsidelength, lc.maxlength, floorLength});
            const double width = std::max({master->outsidewidth, lc.maxwidth, floorWidth});
            if (brenn && lc.containerid == kCrossedContainerId) {
                product->width = length;
                product->length = width;
            } else {
                product->length = length;
                product->width = width;
            }
            if (!brenn) product->cntnrmatchingcode = master->pckmatchingcode;
            product->stackcode = master->nextstagestackcode;
            TRecordRef<TXMLStackCode> known;
            if (!product->stackcode.empty() && !lh->ExtractStackCode(product->stackcode, known)) {
                // An unknown code would leave the unit without one, free to carry anything.
                WarnRuleNotHeld("nextstagestackcode \"" + product->stackcode + "\" of container " + lc.containerid,
                                "it is no stack code of the job; stage " + std::to_string(nextStage) +
                                    " stacks its loads without it");
            }
            TRecordRef<TXMLSettings> settings;
            if (!lh->extractContainerSettings(master->settingsid, settings) || !settings) lh->getDefaultSettings(settings);
            double share = settings ? settings->minsupportrequired : 0.75;
            while (share > 1) share /= 100;  // as the engines read it: above 1 a percentage
            const double step = settings ? std::max(0.0, settings->maxsupportheightdiff) : 0;
            carries = TopCarries(loadedPackagesList, lc, length * width, share, step);
        } else {
            product->length = lc.maxlength;
            product->width = lc.maxwidth;
        }
        // The goods' top counts the pallet's deck already.
        product->height = lc.maxheight;
        product->productid = (loadId.empty() ? lc.loadid : loadId) + "-stage" + std::to_string(nextStage) + "-" +
                             std::to_string(i);
        product->deletewithload = true;
        product->lastused = std::chrono::system_clock::now();
        product->weight = lc.totalweight;
        product->netweight = lc.loadedweight;
        product->type = "Pallet";
        product->description = "Stage " + std::to_string(nextStage) + " pallet";
        product->numitems = lc.numunits;
        product->attribute1 = std::to_string(lc.numunits) + std::to_string(lc.numblocks) + std::to_string(lc.numproducts);
        product->attribute2 = lc.containerid;
        // A pallet turns on the floor as any unit does; the Brenn rules allow it only to long and wide ones.
        product->turnable = !brenn || (product->length > 41 && product->width > 30);
        product->mustturn = false;
        product->flatok = true;
        product->sideupok = false;
        product->endupok = false;
        product->upsidedown = false;
        product->onright = false;
        product->onfront = false;
        product->bottomonly = false;
        product->toponly = brenn || !carries;
        if (brenn) {
            product->maxstack = 1;
            const auto customer = LoadedContainerCustomer(lc);
            if (customer && customer->singleskuperpallet == "Y") {
                product->maxstack = 2;
                product->toponly = !carries;
            }
        } else {
            product->maxstack = 99999;
        }
        product->maxsupportedweight = 999999;
        product->stackindex = 0;
        if (const auto first = FirstBlockProduct(lc)) product->combinecode = first->combinecode;

        auto line = std::make_unique<TXMLPtL>();
        line->loadid = loadId;
        line->autoid = i;
        line->stage = nextStage;
        line->productid = product->productid;
        line->frompreviousstage = true;
        line->batch = LoadedContainerMaxBatch(lc);
        line->quantity = 1;
        line->savedquantity = 1;
        line->overridelength = product->length;
        line->overridewidth = product->width;
        line->overrideheight = product->height;
        line->overrideweight = product->weight;

        {
            TFacadeLock lock(*lh);
            lh->addProduct(std::move(product));
        }
        std::unique_lock lock(PtLLock);
        productsToLoadList.push_back(std::move(line));
    }

    if (!brenn) {
        // Units left over go on to the stage after the one just run, so that a third stage sees
        // what the second could not load. Lines of later stages wait for their own turn. Only now:
        // the batch of a load reads the lines of its stage, a line partly loaded on it included.
        std::unique_lock lock(PtLLock);
        for (const auto& p : productsToLoadList) {
            if (p->numloaded < p->quantity && p->stage <= fromStage) p->stage = nextStage;
        }
    }
}

bool TVolatileData::BrennRebalanceRequired(bool andMakeChanges) {
    if (Stage2ContainerHasZones()) return false;

    // Key order keeps the choice among several qualifying groups repeatable.
    std::map<std::string, TLCInfo> groups;
    for (const auto& lcPtr : loadedContainersList) {
        TXMLLoadedContainer& lc = *lcPtr;
        if (lc.stage != 1) continue;
        lc.locked = andMakeChanges;
        const TXMLBlock* first = nullptr;
        for (const auto& b : loadedPackagesList) {
            if (b->stage == 1 && b->containerseqno == lc.seqno) {
                first = b.get();
                break;
            }
        }
        if (!first) continue;
        const TXMLPtL* ptl = getPackageToLoad(first->autoid);
        if (!ptl) continue;
        TLCInfo& g = groups.try_emplace(ptl->puserstring1 + "+" + ptl->ponumber, ptl->puserstring1).first->second;
        if (IsTallSingleBlockContainer(lc)) continue;
        const double v = lc.volumeutilization;
        ++g.count;
        g.minVol = std::min(g.minVol, v);
        if (g.minVol == v) g.minSeq = lc.seqno;
        g.maxVol = std::max(g.maxVol, v);
        if (g.maxVol == v) g.maxSeq = lc.seqno;
        g.containerId = lc.containerid;
        g.totalVol += v;
    }

    bool result = false;
    for (auto& [key, g] : groups) {
        const double spread = g.maxVol - g.minVol;
        if (g.count <= 1 || !(spread > 50) || !(g.minVol < 30)) continue;
        int32_t found = 0;
        for (std::size_t k = loadedContainersList.size(); k-- > 0;) {
            TXMLLoadedContainer& lc = *loadedContainersList[k];
            if (lc.stage != 1 || (lc.seqno != g.minSeq && lc.seqno != g.maxSeq)) continue;
            result = true;
            lc.locked = false;
            if (!andMakeChanges) continue;
            if (g.containerId == kLowScaleContainerId) {
                g.scale = 1.2;
            } else {
                g.scale = spread > 60 ? 1.3 : 1.25;
            }
            // The target this gives the re-optimization (the group's mid utilization times the
            // scale) has no reader, so no container line keeps it; the group holds the scale.
            if (++found == 2) {
                Logger->Log("Rebalance candidates for " + (Solution ? Solution->loadid : std::string()) + " are " +
                            std::to_string(g.minSeq) + " and " + std::to_string(g.maxSeq) + " (" + g.id + ")");
                break;
            }
        }
        if (result) break;
    }

    if (result && andMakeChanges) {
        for (const auto& b : loadedPackagesList) b->keepinplace = false;
        int32_t k = 0;
        for (const auto& lcPtr : loadedContainersList) {
            TXMLLoadedContainer& lc = *lcPtr;
            if (lc.stage != 1 || !lc.locked) continue;
            ++k;
            for (const auto& b : loadedPackagesList) {
                // A block renumbered already belongs to an earlier load, even when its new number
                // equals this load's old one.
                if (b->stage == 1 && b->containerseqno == lc.seqno && !b->keepinplace) {
                    b->keepinplace = true;
                    b->containerseqno = k;
                }
            }
            lc.seqno = k;
        }
    }
    return result;
}

}  // namespace trv
