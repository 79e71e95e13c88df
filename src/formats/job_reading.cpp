/*
 * Moves parsed records out of their section lists into a job's facade or its TVolatileData, adds
 * default lines and stages, and reduces product lines by what is already loaded. The records are
 * handed over by unique_ptr, and the functions that take a section list leave it reset. Order
 * matters for two of them: AddStages needs the load in place to build its default stage, and
 * LowerLinesByLoadedBlocks needs product lines, loaded containers and blocks all filled in.
 */
#include "formats/job_reading.hpp"

#include <algorithm>
#include <limits>
#include <mutex>
#include <string>
#include <unordered_map>

#include "foundation/numbers.hpp"

namespace trv {

bool StoredProductsFirst(bool fromLoad, IIO* io) {
    return fromLoad && io != nullptr && io->GetProperties().StaticDataHasPrecedence();
}

void StoreProducts(IListHandler& lh, std::optional<std::vector<std::unique_ptr<TXMLProduct>>>& products,
                   bool storedFirst) {
    StoreSection(lh, products, [&](std::unique_ptr<TXMLProduct> r) {
        // Runs under the facade lock that StoreSection holds, so no other holder of it can add the
        // product between this test and the add. A record passed over is freed on return.
        if (storedFirst && lh.PackageExists(r->productid)) return;
        lh.addProduct(std::move(r));
    });
}

std::unique_ptr<TXMLCtL> NewContainerLine(const TXMLLoad& load, std::string_view containerId) {
    auto line = std::make_unique<TXMLCtL>();
    line->loadid = load.loadid;
    line->stage = 1;
    line->containerid = containerId;
    line->containernum = 99999;
    line->sequence = 1;
    return line;
}

void AddStoredContainerLines(const TXMLLoad& load, TVolatileData& VolatileData) {
    for (const auto& container : VolatileData.lh->Containers())
        VolatileData.containersToLoadList.push_back(NewContainerLine(load, container->containerid));
}

void AddStages(std::optional<std::vector<std::unique_ptr<TXMLStage>>>& stages, TVolatileData& VolatileData) {
    // Remembered before the list is reset, since the default below depends on it. Without stages
    // and without a load nothing is added.
    const bool any = stages && !stages->empty();
    if (any)
        for (auto& s : *stages) VolatileData.StageList.push_back(std::move(s));
    stages.reset();
    if (any || !VolatileData.Solution) return;
    auto stage = std::make_unique<TXMLStage>();
    stage->loadid = VolatileData.Solution->loadid;
    stage->stage = 1;
    VolatileData.StageList.push_back(std::move(stage));
}

void StoreFixedBoxes(std::optional<std::vector<std::unique_ptr<TXMLFixedBox>>>& boxes, TVolatileData& VolatileData) {
    if (!boxes) return;
    for (auto& fb : *boxes) {
        std::string key = FixedBoxKey(fb->productid, fb->containerseqno, fb->depthcrd, fb->widthcrd, fb->heightcrd);
        VolatileData.fixedBoxList[std::move(key)] = std::move(fb);
    }
    boxes.reset();
}

// The line's open quantity less the units of a block times its container's frequency, in 64
// bits, never below 0.
int32_t LoweredQuantity(int32_t quantity, double blockQuantity, int32_t frequency) {
    // Adding 0.4999 makes the rounding almost a rounding up: 2.3 becomes 2.7999 and counts as 3
    // units, while 2.00005 stays 2. With quantity 10 and frequency 3, those 3 units take 9 and
    // leave 1.
    const int64_t units = RoundHalfEven(blockQuantity + 0.4999);
    int64_t taken = 0;
    // A product too large for 64 bits is pinned to the limit that matches its sign, so the
    // subtraction still goes the right way.
    if (__builtin_mul_overflow(units, static_cast<int64_t>(frequency), &taken))
        taken = (units < 0) != (frequency < 0) ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    int64_t open = 0;
    if (__builtin_sub_overflow(static_cast<int64_t>(quantity), taken, &open))
        open = taken > 0 ? 0 : std::numeric_limits<int64_t>::max();
    // The upper bound matters when a negative block quantity or frequency raises the result; it
    // keeps the cast from wrapping.
    return static_cast<int32_t>(std::clamp<int64_t>(open, 0, std::numeric_limits<int32_t>::max()));
}

void LowerLinesByLoadedBlocks(TVolatileData& VolatileData) {
    // Lines by product id and autoid (the first of a kind), containers by sequence number (the
    // first of a number): one walk of the blocks.
    std::unordered_map<std::string, TXMLPtL*> lineOf;
    // Kept to the end, because lineOf holds raw pointers to lines owned by the list.
    std::unique_lock lock(VolatileData.PtLLock);
    lineOf.reserve(VolatileData.productsToLoadList.size());
    std::string key;
    const auto keyOf = [&key](std::string_view productId, int32_t autoid) -> const std::string& {
        key.assign(productId);
        // The separator keeps pairs apart that would otherwise read alike: "A1" with 2 and "A"
        // with 12 would both give "A12".
        key += '\x1f';
        key += std::to_string(autoid);
        return key;
    };
    for (const auto& line : VolatileData.productsToLoadList) lineOf.emplace(keyOf(line->productid, line->autoid), line.get());
    std::unordered_map<int32_t, int32_t> frequencyOf;
    for (const auto& lc : VolatileData.loadedContainersList) frequencyOf.emplace(lc->seqno, lc->frequency);
    for (const auto& b : VolatileData.loadedPackagesList) {
        const auto line = lineOf.find(keyOf(b->productid, b->autoid));
        const auto f = frequencyOf.find(b->containerseqno);
        if (line == lineOf.end() || f == frequencyOf.end()) continue;
        // Works on the already lowered value, so several blocks of a line add up: 10 less 3 and 3
        // leaves 4. For the same reason a second call on the same state would subtract everything
        // again.
        line->second->quantity = LoweredQuantity(line->second->quantity, b->quantity, f->second);
    }
}

}  // namespace trv
