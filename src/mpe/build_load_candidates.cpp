// Whether a package may be tried at a spot at all: the load space's limits, the targets on box
// types and purchase orders, stack quantities, layer rules, the rule that keeps a box type in one
// container, single-box spaces, sofas and the smallest block. Runs for every package at every spot
// of every cycle: reads only, allocates nothing once the layer list has grown.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_creation.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {

// A per-box count; 0 for a box outside the arrays.
int32_t CountOf(const std::vector<int32_t>& counts, const tBoxInfo& box) noexcept {
    return box.index >= 0 && static_cast<std::size_t>(box.index) < counts.size()
               ? counts[static_cast<std::size_t>(box.index)]
               : 0;
}

// A package of one box type laid out as a plain block.
bool Stacked(const tPackageInfo& package) noexcept { return package.singleBox && !package.IsCombination(); }

// The package's configuration entries are its runs of unit slots of one box type: entry k starts at
// the slot this returns (slotCount after the last entry).
int32_t NextEntry(const tPackageInfo& package, int32_t slot) noexcept {
    const tBoxInfo* b = package.Slot(slot).box;
    int32_t i = slot + 1;
    while (i < package.slotCount && package.Slot(i).box == b) ++i;
    return i;
}

// The box type of the second entry; nullptr when the package holds one entry.
const tBoxInfo* SecondEntryBox(const tPackageInfo& package) noexcept {
    if (package.slotCount < 1) return nullptr;
    const int32_t i = NextEntry(package, 0);
    return i < package.slotCount ? package.Slot(i).box : nullptr;
}

// Units of the box type to hold back for one container: what one container takes of it, or the
// last container's share when the box type needs more than one.
int32_t KeepTogetherUnits(const tBoxInfo& box, const TContainerInfo& container, int32_t remaining, bool strict,
                          int32_t atLeast) noexcept {
    int32_t m = std::max(box.MaxFitInContainer(container, remaining, strict), atLeast);
    // Nothing fits: nothing to hold back (and no share to take).
    if (m <= 0) return 0;
    if (box.remaining > m) m = box.remaining % m;
    return m;
}

}  // namespace

bool tBuildLoad::BoxStarted(const tBoxInfo& box) const noexcept {
    return CountOf(Remaining, box) < CountOf(TargetCount, box);
}

bool tBuildLoad::DiffBoxLimitReached(const tPackageInfo& package) const noexcept {
    if (!DiffBoxTargetActive() || DiffBoxesUsed < DiffBoxTarget) return false;
    const int32_t last = Stacked(package) ? std::min(package.slotCount, 1) : package.slotCount;
    for (int32_t i = 0; i < last; i = NextEntry(package, i)) {
        const tBoxInfo* b = package.Slot(i).box;
        // The entries before this one hold other box types by construction of the runs, but a
        // box type can come back after another one.
        bool known = false;
        for (int32_t j = 0; j < i && !known; ++j) known = package.Slot(j).box == b;
        for (int32_t k = 0; k < blocks.Count() && !known; ++k) known = blocks[k]->box == b;
        if (!known) return true;
    }
    return false;
}

bool tBuildLoad::POLimitReached(const tPackageInfo& package) const noexcept {
    if (!POTargetActive() || POsUsed < container->settings.maxnumpospercontainer || package.box == nullptr) {
        return false;
    }
    for (int32_t k = 0; k < blocks.Count(); ++k) {
        const tBoxInfo* b = blocks[k]->box;
        if (b != nullptr && b->po == package.box->po) return false;
    }
    return true;
}

bool tBuildLoad::KeepTogetherAllows(const tPackageInfo& package) const noexcept {
    const TContainerInfo& C = *container;
    const bool strict = optinfo->configsequenceisstrict;
    const double roomVolume = BuildRatio * C.VolumeCapacity() - volume - ReservedVolume;
    const double roomWeight = C.weightCapacity - weight - ReservedWeight;
    if (Stacked(package)) {
        const tBoxInfo& box = *package.box;
        bool pass = !C.settings.neversplitboxes || box.removedCount < 10;
        if (!BoxStarted(box)) {
            const int32_t m = KeepTogetherUnits(box, C, CountOf(Remaining, box), strict, package.units);
            const int32_t rest = std::max(0, m - package.units);
            if (rest > 0) {
                pass = TolLessEqual(rest * box.UnitVolume() + package.volume, roomVolume) &&
                       TolLessEqual(rest * box.UnitWeight() + package.weight, roomWeight);
            }
        }
        return pass;
    }
    double v = 0;
    double w = 0;
    for (int32_t i = 0; i < package.slotCount; i = NextEntry(package, i)) {
        const tBoxInfo* b = package.Slot(i).box;
        if (b == nullptr || BoxStarted(*b)) continue;
        const int32_t n = KeepTogetherUnits(*b, C, CountOf(Remaining, *b), strict, 0);
        v += n * b->UnitVolume();
        w += n * b->UnitWeight();
    }
    return TolLessEqual(v, roomVolume) && TolLessEqual(w, roomWeight);
}

bool tBuildLoad::SkipPackage(const tPackageInfo& package, double spotHeight) {
    // A package without box or configuration cannot be placed.
    if (package.box == nullptr || package.config == nullptr) return true;
    const TContainerInfo& C = *container;
    const TXMLSettings& st = C.settings;
    const TXMLOptInfo& o = *optinfo;
    const tBoxInfo& box = *package.box;
    const tConfigInfo& cfg = *package.config;
    const bool stacked = Stacked(package);
    const int32_t remaining = CountOf(Remaining, box);
    const bool hzv = RunHasFeature(o, ftrHZV);
    const bool pruvel = RunHasFeature(o, ftrPruvel);

    // 1, 2. the load space's weight and unit limits
    if (!TolLessEqual(ZoneWeight + package.weight, LoadSpace.weightLimit)) return true;
    if (ZoneUnits + package.units > LoadSpace.maxUnits) return true;
    // 3. different box types and purchase orders
    if (DiffBoxLimitReached(package) || POLimitReached(package)) return true;
    // 4. whole stacks
    const int32_t q = cfg.stackQty;
    if (q > 1 && stacked && (remaining > q || o.loadfullstacksonly)) {
        const bool whole = (cfg.IsUpright() && package.nh >= q) || (cfg.HeightAlongLength() && package.nl >= q) ||
                           (cfg.HeightAlongWidth() && package.nw >= q);
        if (!whole) return true;
    }
    // 5. matching codes
    if (!RunHasFeature(o, ftrKettrival) && !hzv && !package.MatchesSpace(LoadSpace)) return true;
    // 6. the box the load must begin with
    if (blocks.Count() == 0 && FirstBox != nullptr && FirstBox != &box) return true;
    // 7. predefined layers
    if (hzv) {
        if (layered && BuildSwitchF) {
            if (!cfg.isPredefinedLayer || !NoBoxMustGoBelow(*bdat, cfg, Remaining)) return true;
        } else if (cfg.isPredefinedLayer) {
            return true;
        }
    }
    // 8. layers
    if (layered) {
        if (pruvel && cfg.stackCode <= 2) return true;
        if (!LayerCanBeFilled(package, spotHeight)) return true;
        if (ZoneUnits == 0 && package.nh != 1) return true;
        if (bdat->numBoxTypes > 1 && o.HasPalletMode(pmSpecialLayers) && box.layerStarts > 20) return true;
        if (!hzv && !o.secondgroupallowed && !pruvel && NextRandom() < 0.5) {
            if (package.nl > 1 && !TolGreaterEqual(LoadSpace.length - cfg.width, package.length)) return true;
            if (package.nw > 1 && !TolGreaterEqual(LoadSpace.width - cfg.length, package.width)) return true;
        }
    }
    // 9. one product at a time
    if (st.loadproducttogether && LastBox != nullptr) {
        if (box.masterId != LastBox->masterId) return true;
        if (!package.FitsPickQuantity(CountOf(PickedCount, *LastBox))) return true;
    }
    // 10. a single-box load space
    if (LoadSpace.oneProductOnly) {
        if (!stacked) return true;
        if (SingleSpaceBox != nullptr && SingleSpaceBox != &box) return true;
    }
    // 11. sofa pairs take the last unit of one of their box types
    if (package.IsSofa() && !stacked) {
        const tBoxInfo* second = SecondEntryBox(package);
        if (remaining != 1 && (second == nullptr || CountOf(Remaining, *second) != 1)) return true;
    }
    // 12. room held back for box types kept in one container
    if (st.keepitemsinonecontainer && !LowFill && !KeepTogetherAllows(package)) return true;
    // 13. smallest block
    const int32_t n = st.minunitsperblock;
    if (n > 1 && box.largestBlock >= n && !package.IsSofa()) {
        const bool bigEnough = stacked && package.BoxCount() >= n;
        if (!bigEnough && remaining >= n) return true;
    }
    return false;
}

bool tBuildLoad::LayerCanBeFilled(const tPackageInfo& package, double spotHeight) {
    if (ZoneUnits > 0 || BuildSwitchF) return true;
    if (package.box == nullptr || package.config == nullptr) return false;
    const TContainerInfo& C = *container;
    const double need = LoadSpace.FootPrint() * (C.pallet.minutilforlayers - 10) / 100;
    if (package.box->FootPrint() * CountOf(Remaining, *package.box) >= need) return true;
    if (LoadSpace.oneProductOnly || !C.pallet.mixedlayers) return false;
    const double g = C.MaxHeightDiffAt(false, spotHeight);
    if (bdat->configsKeepBoxHeight) return LayerFillByHeights(package, need, g);
    const double h = package.height;
    double sum = 0;
    for (const auto& b : bdat->boxes) {
        const int32_t left = CountOf(Remaining, *b);
        if (left <= 0) continue;
        for (const auto& k : b->configs) {
            if (k->height >= h - g && k->height <= h + g) {
                sum += k->FootPrint() * left;
                break;
            }
        }
        if (TolGreaterEqual(sum, need)) return true;
    }
    return false;
}

// Passes over the box types whose main configuration is about as high as the package's: each pass
// sums the remaining footprint of those within the allowed difference of the lowest height left,
// then drops the lowest height; the test fails once the lowest left is the package's height or
// above it.
bool tBuildLoad::LayerFillByHeights(const tPackageInfo& package, double need, double g) {
    const double c = package.config->height;
    const bool pruvel = RunHasFeature(*optinfo, ftrPruvel);
    layerFill_.clear();
    for (const auto& b : bdat->boxes) {
        if (CountOf(Remaining, *b) <= 0 || b->configs.empty()) continue;
        const tConfigInfo* mainCfg = b->mainConfig != nullptr ? b->mainConfig : b->configs.front().get();
        if (!TolLessEqual(std::abs(mainCfg->height - c), g)) continue;
        if (pruvel && b->configs.front()->stackCode <= 2) continue;
        layerFill_.push_back(tLayerFillEntry{b.get(), mainCfg->height});
    }
    while (!layerFill_.empty()) {
        double low = 9999999.0;
        for (const tLayerFillEntry& e : layerFill_) low = std::min(low, e.height);
        const double lim = low + g;
        double sum = 0;
        std::size_t kept = layerFill_.size();
        for (std::size_t i = layerFill_.size(); i-- > 0;) {
            const tLayerFillEntry e = layerFill_[i];
            if (e.height <= lim) {
                sum += e.box->FootPrint() * CountOf(Remaining, *e.box);
                if (TolGreaterEqual(sum, need)) return true;
            }
            if (TolEqual(e.height, low)) {
                // Dropped in place: the later entries move down one, in order.
                std::move(layerFill_.begin() + static_cast<std::ptrdiff_t>(i) + 1,
                          layerFill_.begin() + static_cast<std::ptrdiff_t>(kept),
                          layerFill_.begin() + static_cast<std::ptrdiff_t>(i));
                --kept;
            }
        }
        layerFill_.resize(kept);
        if (TolEqual(c, low) || layerFill_.empty() || TolGreater(low, c)) return false;
    }
    return false;
}

}  // namespace trv::mpe
