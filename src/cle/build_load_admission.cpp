// Questions the builder asks about a package before it tries it at any spot: may it still be
// loaded in this build at all, do the load space's and the job's container rules refuse it, has its
// priority level come, do its combination codes agree with what is loaded. Read-only except the
// one draw of the layer rule.
#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstddef>
#include <string_view>

#include "cle/build_load.hpp"
#include "engine/overlap_shared.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/load_targets.hpp"
#include "packing/package_creation.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

// ASCII case-insensitive search for a lower-case needle, without a lowered copy.
bool ContainsLower(std::string_view text, std::string_view lowerNeedle) noexcept {
    // A longer needle cannot occur. An empty needle matches any text, even an empty one, because
    // the inner loop ends at once with k equal to its length.
    if (lowerNeedle.size() > text.size()) return false;
    for (std::size_t i = 0; i + lowerNeedle.size() <= text.size(); ++i) {
        std::size_t k = 0;
        // The cast to unsigned char matters: std::tolower is undefined for a negative char, which
        // a letter outside ASCII would give where char is signed.
        while (k < lowerNeedle.size() &&
               std::tolower(static_cast<unsigned char>(text[i + k])) == static_cast<unsigned char>(lowerNeedle[k])) {
            ++k;
        }
        if (k == lowerNeedle.size()) return true;
    }
    return false;
}

constexpr std::string_view kPrundle = "prundle";

// Boxes of the product line that make the rest of the job wait, before other lines may follow.
constexpr int32_t kPrundleLimit = 11;

}  // namespace

// A package for which this holds is judged by its box and units fields alone; for the others the
// callers walk the slots.
bool tBuildLoad::Homogeneous(const tPackageInfo& package) noexcept {
    return package.singleBox && !package.IsCombination();
}

// Started means that the units left have dropped below the target count, so at least one has been
// taken.
bool tBuildLoad::BoxStarted(const tBoxInfo& box) const noexcept { return PerBox(boxRemaining, box) < PerBox(boxTarget, box); }

// A target of 0 or less switches the rule off, and so does one that the job's number of box types
// cannot exceed: with 5 types, a target of 5 is inactive and 4 is active. A light load drops the
// rule unless the setting keeps it.
bool tBuildLoad::DiffBoxTargetActive() const noexcept {
    const int32_t t = container->settings.targetnumdiffboxes;
    return (container->settings.usetargetinfinalcontainer || !lightLoad) && t > 0 && t < boxData->numBoxTypes;
}

// A limit that the data cannot exceed is treated as no limit: with highestComponent 2, a maximum
// of 3 is inactive and 2 is active.
bool tBuildLoad::POLimitActive() const noexcept {
    const int32_t m = container->settings.maxnumpospercontainer;
    return m > 0 && m < boxData->highestComponent + 1;
}

bool tBuildLoad::BoxOnPlacedBlock(const tBoxInfo* box) const noexcept {
    for (const auto& b : blocks) {
        if (b->box == box) return true;
    }
    return false;
}

// A type repeated inside the package counts as new at its first slot, and not even there if a
// placed block already holds it.
bool tBuildLoad::NewBoxTypeInPackage(const tPackageInfo& package, int32_t i) const noexcept {
    const tBoxInfo* b = package.Slot(i).box;
    for (int32_t j = 0; j < i; ++j) {
        if (package.Slot(j).box == b) return false;
    }
    return !BoxOnPlacedBlock(b);
}

// Reaching the target does not close the load: packages made wholly of types already on placed
// blocks still pass.
bool tBuildLoad::DiffBoxLimitReached(const tPackageInfo& package) const noexcept {
    if (!DiffBoxTargetActive() || blockCountA < targetNumDiffBoxes) return false;
    // One slot speaks for a homogeneous package; the min keeps a package with no slots from being
    // read at slot 0.
    const int32_t n = Homogeneous(package) ? std::min(package.slotCount, 1) : package.slotCount;
    for (int32_t i = 0; i < n; ++i) {
        if (NewBoxTypeInPackage(package, i)) return true;
    }
    return false;
}

// At the limit a package still passes when some placed block shares the po of its lead box.
bool tBuildLoad::POLimitReached(const tPackageInfo& package) const noexcept {
    if (!POLimitActive() || blockCountB < container->settings.maxnumpospercontainer) return false;
    for (const auto& b : blocks) {
        if (b->box != nullptr && b->box->po == package.box->po) return false;
    }
    return true;
}

// Target minus remaining is what the load already holds. With target 20, remaining 12 and a
// maximum of 10, 8 are loaded, so 2 more pass and 3 are refused.
bool tBuildLoad::CountsAllow(const tBoxInfo& box, int32_t boxes) const noexcept {
    if (boxes > PerBox(boxRemaining, box)) return false;
    return !HasMaxPerContainer(*boxData, box) ||
           PerBox(boxTarget, box) - PerBox(boxRemaining, box) + boxes <= box.maxNumPerContainer;
}

// Weighs the package against the totals of the whole load, without a spot, so a refusal here holds
// wherever the package would stand.
bool tBuildLoad::PackageUnusable(const tPackageInfo& package) const noexcept {
    const TContainerInfo& C = *container;
    if (!TolLessEqual(loadedWeight + package.weight, C.weightCapacity)) return true;
    if (!C.WithinValueMax(loadedCost + package.cost)) {
        // One single unit may break the value cap in a still empty load, unless the option forbids
        // it; otherwise a unit dearer than the cap could go into no load.
        if (options->neverexceedmaxvalue || numUnits != 0 || package.units != 1) return true;
    } else if (!options->sequencemixok && blocks.Count() > 0 && package.sequence != blocks[0]->box->sequence) {
        return true;
    }
    if (!TolLessEqual(loadedQValue + package.qvalue, 1)) return true;
    if (Homogeneous(package)) return !CountsAllow(*package.box, package.units);
    // Runs of consecutive units of one box type.
    int32_t i = 0;
    // The inner loop accepts slot i itself first, so i moves on by at least one per round and the
    // outer loop ends.
    while (i < package.slotCount) {
        const tBoxInfo* b = package.Slot(i).box;
        int32_t boxes = 0;
        for (; i < package.slotCount; ++i) {
            const tBoxinpack s = package.Slot(i);
            if (s.box != b) break;
            boxes += s.config != nullptr ? s.config->units : 0;
        }
        if (b != nullptr && !CountsAllow(*b, boxes)) return true;
    }
    return false;
}

// The volume room is measured against the drawn share of the capacity, the weight room against the
// full limit. With ratio 0.9, capacity 60, 30 loaded and descriptionValue1 at 4, a volume of 20
// still fits.
bool tBuildLoad::KeepTogetherRoom(double volume, double weight) const noexcept {
    const TContainerInfo& C = *container;
    return TolLessEqual(volume, drawnRatio * C.VolumeCapacity() - loadedVolume - descriptionValue1) &&
           TolLessEqual(weight, C.weightCapacity - loadedWeight - descriptionValue2);
}

// The first rule that objects ends the check. The order matters beyond speed: the layer rule takes
// a random number if the earlier rules let the package through, so moving rules around it changes
// the later draws of the build. The package must have a box and a config, as both are dereferenced
// up front.
bool tBuildLoad::PackageRefused(const tPackageInfo& package, const T3DCoord& spotCorner) noexcept {
    const TContainerInfo& C = *container;
    const TXMLSettings& st = C.settings;
    const TXMLOptInfo& o = *options;
    const tBoxInfo& box = *package.box;
    const tConfigInfo& cfg = *package.config;
    const bool homogeneous = Homogeneous(package);
    const bool hzv = o.isHZV || o.isLomberk;
    const int32_t remaining = PerBox(boxRemaining, box);

    // A square construction stands every roll that may stand.
    if (SquareRollConstruction(searchCount1) && LaidDownThoughItStands(package, C.height)) return true;
    if (OffConstructionRollAxis(package, C, searchCount1)) return true;
    // 1. the load space's weight and unit limits
    if (!TolLessEqual(zoneWeight + package.weight, space.weightLimit) || zoneUnits + package.units > space.maxUnits) {
        return true;
    }
    // 2. different box types and orders
    if (DiffBoxLimitReached(package) || POLimitReached(package)) return true;
    // 3. full stacks
    const int32_t q = cfg.stackQty;
    // With a stack quantity of 4 and 10 units left, a package 2 high is refused. With 4 left the
    // rule lets part stacks go, unless full stacks are demanded.
    if (q > 1 && homogeneous && (q < remaining || o.loadfullstacksonly)) {
        // The stack is counted along the axis on which the config's height lies, so a tipped stack
        // is full by its count in length or width.
        const bool full = (cfg.IsUpright() && package.nh >= q) || (cfg.HeightAlongLength() && package.nl >= q) ||
                          (cfg.HeightAlongWidth() && package.nw >= q);
        if (!full) return true;
    }
    // 4. matching codes
    if (!hzv && !package.MatchesSpace(space)) return true;
    // 5. the search's first box, the weight per length
    if (blocks.Count() == 0 && searchRef != nullptr && searchRef != &box) return true;
    // The limit depends on how far the package's front would reach, hence the corner plus its
    // length.
    if (!TolLessEqual(loadedWeight + package.weight, C.WeightLimitForLength(spotCorner.lcoord + package.length))) {
        return true;
    }
    // 6. predefined layers
    if (hzv) {
        // Outside predefined layers such a config is refused. Inside them nothing else is
        // accepted, and it must also wait while another box has to go below it.
        if (!layerMode || !predefinedLayers) {
            if (cfg.isPredefinedLayer) return true;
        } else if (!cfg.isPredefinedLayer || !NoBoxMustGoBelow(*boxData, cfg, boxRemaining)) {
            return true;
        }
    }
    // 7. layers
    if (layerMode) {
        if (!LayerCanBeFilled(package, spotCorner.hcoord)) return true;
        // The first package in an empty zone may be one unit high at most, so that a layer is
        // begun and not a stack.
        if (zoneUnits == 0 && package.nh > 1) return true;
        // About half of the checks ask several rows to leave a strip wide enough for a unit turned
        // the other way. In a space 120 long with a config 40 wide, two rows may take 80 at most.
        // The hzv test comes first so that no number is drawn for those jobs.
        if (!hzv && TolLess(NextRandom(), 0.5)) {
            if (package.nl >= 2 && !TolLessEqual(package.length, space.length - cfg.width)) return true;
            if (package.nw >= 2 && !TolLessEqual(package.width, space.width - cfg.length)) return true;
        }
    }
    // 8. room in front of a package wider than long
    if (RunHasFeature(o, ftrDXQ) && TolGreater(cfg.width, cfg.length)) {
        double end = C.front();
        // With a start load the free room ends where that load ends, not at the container's front.
        // Its zone length is available if it is a tBuildLoad; otherwise the general used length
        // serves.
        if (startLoad != nullptr) {
            const auto* start = dynamic_cast<const tBuildLoad*>(startLoad);
            end = start != nullptr ? start->zoneUsedLength : startLoad->usedLength;
        }
        if (TolLess(end - (spotCorner.lcoord + package.length), cfg.width)) return true;
    }
    // 9. stack-coded mixed stacks
    if (o.isVantric) {
        // Too few coded units would remain: with unitsWithStackCode 10, descriptionCount 4 and a
        // package of 2 slots of 4 units, 6 - 8 is below 0.
        bool refused = cfg.HasStackCode() && package.nh == 1 &&
                       (unitsWithStackCode - descriptionCount) - package.slotCount * cfg.units < 0;
        if (!descriptionChecked && st.loadproducttogether &&
            ((box.FirstConfigIsStack() && remaining == 1) || package.nh == 2)) {
            refused = false;
        }
        if (refused) return true;
        // Once lastPackage is set, what may follow is a mixed package led by that same box.
        if (lastPackage != nullptr && (homogeneous || &box != lastPackage)) return true;
        if (!homogeneous) {
            const tBoxInfo* second = package.slotCount > 1 ? package.Slot(1).box : nullptr;
            // The second box must have an odd number left, so that the mixed stack uses up its odd
            // unit.
            if (second == nullptr || PerBox(boxRemaining, *second) % 2 == 0) return true;
            if (box.FirstConfigIsStack() && remaining % 2 == 0) return true;
        }
    }
    // 10. one product line at a time
    if (st.loadproducttogether && !descriptionChecked && currentBox != nullptr) {
        if (box.masterId != currentBox->masterId) return true;
        if (!package.FitsPickQuantity(PerBox(boxRemainingAtReset, *currentBox))) return true;
    }
    // 11. wall loading keeps to its box type
    if (o.isWallLoading && currentBox != nullptr && currentBox != &box) return true;
    // 12. zone stack limits
    if (C.zones.size() > 1 && zoneIndex >= 0 && static_cast<std::size_t>(zoneIndex) < C.zones.size()) {
        // A limit of 3 in a space 240 high refuses configs taller than 80; limits of 4 and more
        // are not applied here.
        const int32_t m = C.zones[static_cast<std::size_t>(zoneIndex)].maxStack;
        // A stack limit below 1 is no limit to divide the height by.
        if (m >= 1 && m < 4 && TolGreater(cfg.height, space.height / m)) return true;
        // A package that must reach high up may not start a stack here.
        if (m > 1 && m < 4 && package.layerKind == 1 && AtFloorLevel(spotCorner.hcoord)) return true;
    }
    // 13. one box type per load space
    if (space.oneProductOnly && (!homogeneous || (firstBox != nullptr && firstBox != &box))) return true;
    // 14. sofa pairs
    if (package.IsSofa() && !homogeneous) {
        const tBoxInfo* second = package.slotCount > 1 ? package.Slot(1).box : nullptr;
        // A mixed sofa pair is accepted when one of its two types is down to its last unit;
        // otherwise each type can still pair with itself.
        if (remaining != 1 && (second == nullptr || PerBox(boxRemaining, *second) != 1)) return true;
    }
    // 15. room held back for box types kept in one container
    if (st.keepitemsinonecontainer && !keepTogetherWaived) {
        const bool strict = o.configsequenceisstrict;
        if (!homogeneous) {
            for (int32_t i = 0; i < package.slotCount; ++i) {
                const tBoxInfo* b = package.Slot(i).box;
                // A type already begun has no room held back for it any more.
                if (b == nullptr || BoxStarted(*b)) continue;
                int32_t n = b->MaxFitInContainer(C, b->remaining, strict);
                // Nothing fits: nothing to hold back (and no remainder to take).
                if (n <= 0) continue;
                // The room asked for is that of the remainder after full containers: 30 fit and 70
                // are left, so 70 % 30 = 10 units must find room.
                if (n < b->remaining) n = b->remaining % n;
                if (!KeepTogetherRoom(n * b->UnitVolume(), n * b->UnitWeight())) return true;
            }
        } else {
            if (st.neversplitboxes && box.removedCount >= 10) return true;
            if (!BoxStarted(box)) {
                // Taking at least the package's own units keeps n from being 0 in the modulo
                // below, even if MaxFitInContainer gives nothing.
                int32_t n = std::max(box.MaxFitInContainer(C, box.remaining, strict), package.units);
                if (n > 0 && n < box.remaining) n = box.remaining % n;
                // With 30 fitting, 70 left and a package of 4, the remainder 10 leaves 6 more
                // units to find room for besides the package itself. An even division gives 0 and
                // holds nothing back.
                n = std::max(0, n - package.units);
                if (n > 0 && !KeepTogetherRoom(n * box.UnitVolume() + package.volume,
                                               n * box.UnitWeight() + package.weight)) {
                    return true;
                }
            }
        }
    }
    // 16. smallest block
    const int32_t minUnits = st.minunitsperblock;
    // With a minimum of 4, a block of 3 is refused while 4 or more units are left; the last 3 may
    // still go in. A minimum above the largest block the type can form is not applied.
    if (minUnits > 1 && minUnits <= box.largestBlock && !package.IsSofa() && !o.isVantric) {
        const bool bigEnough = homogeneous && package.slotCount >= minUnits;
        if (!bigEnough && remaining >= minUnits) return true;
    }
    // 17. one product line first
    if (o.isVortanPLC && !ContainsLower(box.description, kPrundle)) {
        int32_t n = 0;
        for (const auto& b : blocks) {
            if (b->box != nullptr && ContainsLower(b->box->description, kPrundle)) n += b->NumBoxes();
        }
        // With 10 such boxes on the blocks other goods still pass; from the 11th on they are
        // refused.
        if (n >= kPrundleLimit) return true;
    }
    return false;
}

// Judged at the first package of a zone: once units stand there, or with predefined layers, the
// answer is yes at once.
bool tBuildLoad::LayerCanBeFilled(const tPackageInfo& package, double height) const noexcept {
    if (zoneUnits > 0 || predefinedLayers) return true;
    const TContainerInfo& C = *container;
    // The demanded cover is ten points below the setting: 85 asks for goods covering 75 percent of
    // the footprint.
    const double need = space.FootPrint() * (C.pallet.minutilforlayers - 10) / 100;
    if (TolGreaterEqual(package.box->FootPrint() * PerBox(boxRemaining, *package.box), need)) return true;
    if (space.oneProductOnly || !C.pallet.mixedlayers) return false;
    const double mhd = C.MaxHeightDiffAt(false, height);
    double sum = 0;
    // Types with a config of nearly the package's height add their area. The break after the first
    // such config keeps a type from being counted once per config.
    for (const tBoxInfo* b : boxData->activeBoxes) {
        const int32_t left = PerBox(boxRemaining, *b);
        if (left <= 0) continue;
        for (const auto& k : b->configs) {
            if (TolLessEqual(std::abs(k->height - package.height), mhd)) {
                sum += k->FootPrint() * left;
                break;
            }
        }
        if (TolGreaterEqual(sum, need)) return true;
    }
    return false;
}

// Each slot judged needs a box whose priority level has come up to its config's priority; one that
// lags holds back the whole package.
bool tBuildLoad::ConfigPriorityReached(const tPackageInfo& package) const noexcept {
    const int32_t n = Homogeneous(package) ? std::min(package.slotCount, 1) : package.slotCount;
    for (int32_t i = 0; i < n; ++i) {
        const tBoxinpack s = package.Slot(i);
        if (s.box != nullptr && s.config != nullptr && s.box->priorityLevel < s.config->priority) return false;
    }
    return true;
}

bool tBuildLoad::CombinationCodesAllowed(const tPackageInfo& package) const noexcept {
    // Code 0 combines with every code: no need to visit the blocks, which this runs for every
    // package at every placement.
    if (package.combiCode == 0) return true;
    // With a divider, goods in other zones do not matter, so blocks outside the current zone are
    // skipped.
    const bool zoneOnly = container->dividerIndex > 0;
    for (const auto& b : blocks) {
        if (zoneOnly && b->zoneIndex != zoneIndex) continue;
        if (b->box != nullptr && !boxData->CombinationAllowed(package.combiCode, b->box->combiCode)) return false;
    }
    return true;
}

// The measure is the unit count of the product's first config, or 1 without configs. Consecutive
// loading asks about the current box alone; otherwise any active type of the same masterId can
// carry the product on.
bool tBuildLoad::CurrentBoxCanContinue() const noexcept {
    if (currentBox == nullptr) return false;
    const int32_t first = currentBox->configs.empty() ? 1 : currentBox->configs.front()->units;
    if (container->settings.loadproductsconsecutively) return PerBox(boxRemaining, *currentBox) >= first;
    for (const tBoxInfo* b : boxData->activeBoxes) {
        if (b->masterId != currentBox->masterId) continue;
        const int32_t left = PerBox(boxRemaining, *b);
        // Besides enough units, the type must still be below its maximum per container and have a
        // config that suits what is left.
        if (left >= first && PerBox(boxTarget, *b) - left < b->maxPerContainer && BoxHasConfigFor(*b, left)) {
            return true;
        }
    }
    return false;
}

// A config holding more units than are left cannot be built, and one whose codes do not match the
// space would be refused at placement.
bool tBuildLoad::BoxHasConfigFor(const tBoxInfo& box, int32_t units) const noexcept {
    for (const auto& k : box.configs) {
        if (k->units <= units && k->MatchesSpace(space)) return true;
    }
    return false;
}

}  // namespace trv::cle
