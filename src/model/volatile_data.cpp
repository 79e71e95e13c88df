/*
 * Keeps and queries the state of one optimizer job: owned product lines, container lines, loaded
 * containers and blocks, which refer to each other by ids and numbers, not by pointers. The
 * lookups scan a list from the front and hand out raw pointers or indexes into it, so a result
 * lasts only until its element is erased or, for an index, the list is reordered. GetCoreDataReady
 * takes back an earlier result before a stage is planned again and corrects the counters on the
 * lines. The reporting queries join blocks with their lines, and with master data read through lh,
 * into summaries and position labels.
 */
#include "model/volatile_data.hpp"

#include <algorithm>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "foundation/format.hpp"
#include "foundation/helpers.hpp"
#include "foundation/numbers.hpp"
#include "foundation/sort.hpp"
#include "model/job_master_data.hpp"

namespace trv {

namespace {

// The list keeps ownership of what is returned. Entries are dereferenced unchecked, so a list
// searched here must not hold empty pointers.
template <class T, class Pred>
T* FindFirst(const std::vector<std::unique_ptr<T>>& list, Pred pred) {
    for (const auto& item : list) {
        if (pred(*item)) return item.get();
    }
    return nullptr;
}

template <class T, class Pred>
int32_t IndexOfFirst(const std::vector<std::unique_ptr<T>>& list, Pred pred) {
    for (std::size_t i = 0; i < list.size(); ++i) {
        if (pred(*list[i])) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

// The height limit is strict: a single block of exactly 40 is not tall.
bool IsTallSingleBlockContainer(const TXMLLoadedContainer& lc) { return lc.numblocks == 1 && lc.maxheight > 40; }

TVolatileData::TVolatileData() : TVolatileData(GetBufferedLogger(), GetListHandler(), GetStaticData()) {}

TVolatileData::TVolatileData(std::shared_ptr<IBufferedLogger> logger, std::shared_ptr<IListHandler> listHandler,
                             std::shared_ptr<IStaticData> staticData)
    : Logger(std::move(logger)), StaticData(std::move(staticData)), FSharedLh(std::move(listHandler)) {
    // Tests the members, because the parameters have already been moved from. It has to come
    // before DropJobMasterData, which builds lh from two of these services.
    if (!Logger || !StaticData || !FSharedLh) throw std::invalid_argument("TVolatileData needs its services");
    DropJobMasterData();
}

// Replaces lh with a newly created facade. Whoever copied the old shared pointer keeps the old
// facade, with the previous job's data.
void TVolatileData::DropJobMasterData() { lh = CreateJobListHandler(FSharedLh, StaticData); }

TVolatileData::~TVolatileData() {
    // Waits until a reader inside isProductInLoad has left before the lines are freed.
    std::unique_lock lock(PtLLock);
    productsToLoadList.clear();
}

// ---- lookups ----

TXMLPtL* TVolatileData::getPackageToLoad(std::string_view PackageId, int32_t autoid) const {
    return FindFirst(productsToLoadList,
                     [&](const TXMLPtL& p) { return p.productid == PackageId && p.autoid == autoid; });
}

TXMLPtL* TVolatileData::getPackageToLoad(int32_t autoid) const {
    return FindFirst(productsToLoadList, [&](const TXMLPtL& p) { return p.autoid == autoid; });
}

TXMLPtL* TVolatileData::getStagePackageToLoad(int32_t stage, int32_t autoid) const {
    return FindFirst(productsToLoadList, [&](const TXMLPtL& p) { return p.stage == stage && p.autoid == autoid; });
}

TXMLPtL* TVolatileData::getPackageToLoadByGroupIndex(int32_t GroupIndex) const {
    return FindFirst(productsToLoadList, [&](const TXMLPtL& p) { return p.groupindex == GroupIndex && p.batch != 0; });
}

int32_t TVolatileData::getPackageToLoadIndex(std::string_view PackageId, int32_t autoid) const {
    return IndexOfFirst(productsToLoadList, [&](const TXMLPtL& p) {
        return p.productid == PackageId && (autoid == 0 || p.autoid == autoid);
    });
}

bool TVolatileData::getPtLForBlock(int32_t autoid, TXMLPtL*& ptl) const {
    // ptl is overwritten on failure too: it becomes nullptr, not what the caller had in it.
    ptl = getPackageToLoad(autoid);
    return ptl != nullptr;
}

bool TVolatileData::isProductInLoad(std::string_view id) const {
    // The answer is a bool, so no pointer into the list outlives the lock.
    std::shared_lock lock(PtLLock);
    return FindFirst(productsToLoadList, [&](const TXMLPtL& p) { return p.productid == id; }) != nullptr;
}

int32_t TVolatileData::getContainerToLoadIndex(std::string_view ContainerId) const {
    return IndexOfFirst(containersToLoadList, [&](const TXMLCtL& c) { return c.containerid == ContainerId; });
}

TXMLLoadedContainer* TVolatileData::getLoadedContainer(int32_t SeqNr) const {
    return FindFirst(loadedContainersList, [&](const TXMLLoadedContainer& lc) { return lc.seqno == SeqNr; });
}

int32_t TVolatileData::getLoadedContainerIndexBySeqNr(int32_t SeqNr) const {
    return IndexOfFirst(loadedContainersList, [&](const TXMLLoadedContainer& lc) { return lc.seqno == SeqNr; });
}

TXMLBlock* TVolatileData::getBlock(int32_t ContainerSeqNr, int32_t index) const {
    return FindFirst(loadedPackagesList,
                     [&](const TXMLBlock& b) { return b.containerseqno == ContainerSeqNr && b.block == index; });
}

TXMLBlock* TVolatileData::getBlockByAutoId(int32_t autoId) const {
    return FindFirst(loadedPackagesList, [&](const TXMLBlock& b) { return b.autoid == autoId; });
}

TXMLFixedBox* TVolatileData::getFixedBoxByProductId(std::string_view id) const {
    // Compares the box's own productid, not the map key. With several boxes of one product, the
    // one with the lowest key wins.
    for (const auto& [key, box] : fixedBoxList) {
        if (box && box->productid == id) return box.get();
    }
    return nullptr;
}

int32_t TVolatileData::countBlocks(int32_t ContainerSeqNr) const {
    int32_t n = 0;
    for (const auto& b : loadedPackagesList) {
        if (b->containerseqno == ContainerSeqNr) ++n;
    }
    return n;
}

int32_t TVolatileData::countLoadedContainers() const { return static_cast<int32_t>(loadedContainersList.size()); }

int32_t TVolatileData::GetNumLockedContainers(int32_t stageIndex) const {
    int32_t n = 0;
    for (const auto& lc : loadedContainersList) {
        if (lc->stage == stageIndex && lc->locked) ++n;
    }
    return n;
}

// ---- changes ----

void TVolatileData::addBlock(std::unique_ptr<TXMLBlock> block) {
    // An empty pointer is dropped, because the loops over this list dereference each entry without
    // a check.
    if (block) loadedPackagesList.push_back(std::move(block));
}

void TVolatileData::deleteBlocks() { loadedPackagesList.clear(); }

// Removes the blocks only: numloaded and quantity of their product lines stay as they were.
// GetCoreDataReady is the one that gives units back.
void TVolatileData::deleteBlocks(int32_t CntnrSeqNr) {
    std::erase_if(loadedPackagesList, [&](const auto& b) { return b->containerseqno == CntnrSeqNr; });
}

void TVolatileData::deleteLoadedContainers() { loadedContainersList.clear(); }

void TVolatileData::SortCtLListBySequence() {
    // Only the owning pointers move, so pointers to lines stay valid, but an index from
    // getContainerToLoadIndex obtained earlier may now name another line.
    SafeSort(containersToLoadList, [](const auto& a, const auto& b) { return a->sequence < b->sequence; });
}

void TVolatileData::WarnRuleNotHeld(std::string_view rule, std::string_view why) {
    std::string text(rule);
    text += " is not held: ";
    text += why;
    // The whole text is compared, so the same rule with a different reason is a new warning.
    if (std::find(warningList.begin(), warningList.end(), text) != warningList.end()) return;
    if (Logger) Logger->Log("WARNING: " + text, 0, LL_WARNING);
    warningList.push_back(std::move(text));
}

void TVolatileData::GetGripperReady() {
    // Plans may still be held by the engine that made them; dropping ours frees each once its
    // last holder lets go.
    gripperSolutionList.clear();
}

void TVolatileData::GetCoreDataReady(int32_t stageIndex, bool includeLocked) {
    // Full reset: loads and blocks of all stages go, not just those of stageIndex, so the counters
    // can be set outright instead of being corrected block by block.
    if (includeLocked) {
        deleteLoadedContainers();
        deleteBlocks();
        {
            std::unique_lock lock(PtLLock);
            // Runs from the back, so an erase shifts only entries already visited. The loops below
            // do the same.
            for (std::size_t i = productsToLoadList.size(); i-- > 0;) {
                TXMLPtL& p = *productsToLoadList[i];
                if (p.stage == stageIndex) {
                    productsToLoadList.erase(productsToLoadList.begin() + static_cast<std::ptrdiff_t>(i));
                } else {
                    p.numloaded = 0;
                    p.quantity = p.savedquantity;
                }
            }
        }
        for (const auto& c : containersToLoadList) c->numused = 0;
        return;
    }

    // Unlocked loads go whatever their stage, and each gives one use back to its container line. A
    // load whose container has no line (index -1) is just removed.
    for (std::size_t i = loadedContainersList.size(); i-- > 0;) {
        const TXMLLoadedContainer& lc = *loadedContainersList[i];
        if (lc.locked) continue;
        const int32_t ix = getContainerToLoadIndex(lc.containerid);
        if (ix >= 0) --containersToLoadList[static_cast<std::size_t>(ix)]->numused;
        loadedContainersList.erase(loadedContainersList.begin() + static_cast<std::ptrdiff_t>(i));
    }

    // Held to the end, as both loops below change product lines. The mutex is not recursive, so
    // isProductInLoad must not be called from here on.
    std::unique_lock lock(PtLLock);
    for (std::size_t i = loadedPackagesList.size(); i-- > 0;) {
        const TXMLBlock& b = *loadedPackagesList[i];
        // The block's own mark decides, not the lock of the load it lies in.
        if (b.keepinplace) continue;
        TXMLPtL* ptl = nullptr;
        if (getPtLForBlock(b.autoid, ptl)) {
            // Ties go to the even number: 2.5 gives 2 and 3.5 gives 4. A block of 4 on a line with
            // numloaded 4 and quantity 6 leaves 0 and 10.
            const int32_t units = RoundHalfEven32(b.quantity);
            ptl->numloaded -= units;
            ptl->quantity += units;
        }
        loadedPackagesList.erase(loadedPackagesList.begin() + static_cast<std::ptrdiff_t>(i));
    }
    // Comes after the blocks, whose units are booked back through a search by autoid alone; with
    // these lines already gone, that search could end at another stage's line.
    for (std::size_t i = productsToLoadList.size(); i-- > 0;) {
        if (productsToLoadList[i]->stage == stageIndex) {
            productsToLoadList.erase(productsToLoadList.begin() + static_cast<std::ptrdiff_t>(i));
        }
    }
}

// ---- queries ----

bool TVolatileData::EverythingGotLoaded(int32_t stageIndex) const {
    // A stage without lines counts as fully loaded. Quantity 10 with numloaded 8 leaves 2 and
    // gives false.
    for (const auto& p : productsToLoadList) {
        if (p->stage == stageIndex && p->quantity - p->numloaded > 0) {
            Logger->Log("Product not fully loaded: " + p->productid + " " + std::to_string(p->quantity) + "/" +
                        std::to_string(p->numloaded));
            return false;
        }
    }
    return true;
}

bool TVolatileData::EverythingIsZero(bool skip) const {
    // skip forces false without looking at the lines; otherwise an empty list gives true.
    if (skip) return false;
    for (const auto& p : productsToLoadList) {
        if (p->quantity > 0) return false;
    }
    return true;
}

void TVolatileData::calcLoadVolumeAndWeight(double& volume, double& weight) const {
    // The two sums arrive crossed on purpose: volume gets the weights and weight the volumes. The
    // callers were written against this order and read the fields that way; do not "fix" it here.
    volume = 0;
    weight = 0;
    for (const auto& p : productsToLoadList) {
        // Zero and negative quantities are left out, so they cannot lower the sums.
        if (p->quantity <= 0) continue;
        double v = 0;
        double w = 0;
        lh->TotalProductVolume(p->productid, p->quantity, v, w);
        volume += w;
        weight += v;
    }
}

TVolatileData::TLoadedProducts TVolatileData::getLoadedProducts() const {
    TLoadedProducts result;
    for (const auto& b : loadedPackagesList) {
        // Product A in container 3, block 2, stage 1 gives "A-3-2-1". Blocks that agree in all
        // four parts share one entry.
        std::string key = b->productid + "-" + std::to_string(b->containerseqno) + "-" + std::to_string(b->block) +
                          "-" + std::to_string(b->stage);
        // Fractions are cut per block, before adding: two blocks of 2.9 give 4, not 5.
        const int32_t qty = Trunc32(b->quantity);
        const auto found = result.find(key);
        if (found != result.end()) {
            // Only the quantity grows; description, sizes, colour and line data stay those of the
            // first block with this key.
            found->second.quantity += qty;
            continue;
        }
        TXMLloadedProduct lp;
        lp.productid = b->productid;
        lp.containerseqno = b->containerseqno;
        lp.quantity = qty;
        TRecordRef<TXMLProduct> product;
        // A product the master data no longer knows keeps an empty description and zero sizes.
        const bool known = lh->extractPackage(b->productid, product) && product;
        if (known) {
            lp.description = product->description;
            lp.length = product->length;
            lp.width = product->width;
            lp.height = product->height;
            lp.weight = product->weight;
        }
        try {
            lp.colour = ColourFromName(b->productid, known ? std::string_view(product->color) : std::string_view());
        } catch (const std::exception&) {
            // A colour text that cannot be read gives the colour of the name.
            lp.colour = ColourFromName(b->productid, {});
        }
        // The line is copied in, so the summary does not depend on the line staying in the list.
        if (const TXMLPtL* ptl = getPackageToLoad(b->autoid)) lp.ptl.Assign(*ptl);
        result.emplace(std::move(key), std::move(lp));
    }
    return result;
}

bool TVolatileData::Stage2ContainerHasZones() const {
    for (const auto& c : containersToLoadList) {
        if (c->stage != 2) continue;
        TRecordRef<TXMLContainer> master;
        // Lines whose container is unknown, or not deeper than 10, are passed over. The first one
        // that remains decides alone; later lines are not consulted.
        if (!lh->GetContainer(c->containerid, master) || !master || !(master->depth > 10)) continue;
        return lh->CountZones(c->containerid) > 0;
    }
    return false;
}

bool TVolatileData::isBramvel(int32_t stageIndex) const {
    if (!StaticData->IsFeatureCode("BRAMVEL")) return false;
    // Without a load there is no stage count to go by; only the second stage qualifies then.
    return (Solution && Solution->numstages == 1) || stageIndex == 2;
}

std::string TVolatileData::GetBulkPosition(const TXMLBlock& block) const {
    int32_t row = 0;
    int32_t position = 0;
    // Meant to differ from the first depth, so that the first counted block opens row 1.
    double lastDepth = -1;
    for (const auto& b : loadedPackagesList) {
        if (b->stage != 1) {
            // Rows follow list order, and depths are compared exactly. Depths 0, 0, 120 give
            // 01-01, 01-02, 02-01; a return to 0 would open row 3.
            if (b->depthcoord != lastDepth) {
                ++row;
                position = 1;
                lastDepth = b->depthcoord;
            } else {
                ++position;
            }
        }
        // Compares addresses, so block must be the object in the list. A copy never matches and
        // gets the position of the last counted block.
        if (b.get() == &block) break;
    }
    return FormatZeroPad(row, 2) + "-" + FormatZeroPad(position, 2);
}

std::string TVolatileData::GetBayPosition(const TXMLBlock& block) const {
    const TXMLLoadedContainer* lc =
        FindFirst(loadedContainersList, [](const TXMLLoadedContainer& c) { return c.stage == 2; });
    // Zones that exist are numbered from 001, so 000 means that no bay was found.
    if (!lc) return "000";
    int32_t lefts = 0;
    int32_t rights = 0;
    int32_t bay = 0;
    const int32_t zones = lh->CountZones(lc->containerid);
    for (int32_t z = 1; z <= zones; ++z) {
        TRecordRef<TXMLZone> zone;
        // A zone that cannot be read uses up no bay number.
        if (!lh->ExtractZone(lc->containerid, z, zone) || !zone) continue;
        // Each side counts for itself: left, left, right gives bays 1, 3, 2.
        if (zone->widthcrd < 1) {
            bay = 2 * ++lefts - 1;
        } else {
            bay = 2 * ++rights;
        }
        // The zone is matched by its sequence, not by z. Without a match, the bay of the last zone
        // read is returned.
        if (zone->sequence == block.zoneindex) break;
    }
    return FormatZeroPad(bay, 3);
}

void TVolatileData::Profile() const {
    // The counts cover all stages together.
    Logger->Log("Stages: " + std::to_string(StageList.size()));
    Logger->Log("CtL: " + std::to_string(containersToLoadList.size()));
    Logger->Log("PtL: " + std::to_string(productsToLoadList.size()));
    Logger->Log("LCs: " + std::to_string(loadedContainersList.size()));
    Logger->Log("Blocks: " + std::to_string(loadedPackagesList.size()));
    Logger->Log("Drops: " + std::to_string(dropList.size()));
}

}  // namespace trv
