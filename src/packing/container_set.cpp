// Container set of one engine thread: preparation once per run, and the queries and changes the
// container loop and the container choice make during the search.
#include "packing/container_set.hpp"

#include <algorithm>
#include <string>

namespace trv {

namespace {

bool CostFeature(const TXMLOptInfo& o) {
    return RunHasFeature(o, ftrSombrin) || RunHasFeature(o, ftrBelsingar) || RunHasFeature(o, ftrSorplin) ||
           RunHasFeature(o, ftrCrandivel) || RunHasFeature(o, ftrPalvenor);
}

}  // namespace

// The index sets have size 0 until Prepare sizes them, so containers must be filled and Prepare
// run before types are looked up in them.
TCData::TCData(TXMLOptInfo& opts) : trace(GetMyCodesite()), options(&opts) {}

// Each container holds its own options pointer, so rebinding the set alone would leave the
// containers on the previous options.
void TCData::BindOptions(TXMLOptInfo& opts) {
    options = &opts;
    for (auto& c : containers) c.options = &opts;
}

void TCData::Prepare(bool fixedBoxes) {
    const auto n = static_cast<int32_t>(containers.size());
    allTypes = TBigSet(n);
    currentTypes = TBigSet(n);
    extraTypes = TBigSet(n);
    costsInUse = false;
    hasAxleLimits = false;
    hasCOGLimits = false;
    hasUseOnlyIfRequired = false;
    hasPreferred = false;

    for (auto& c : containers) c.SetContainerData(!fixedBoxes);

    if (containers.size() == 1) options->containerselectionrule = 2;

    const int32_t variant = options->ThreadVariant();
    if (RunHasFeature(*options, ftrBazzick) && !containers.empty()) {
        // Each thread variant tries another weight limit, from 32 (variant 0) up to the largest
        // capacity (variant 3).
        double maxW = containers.front().weightCapacity;
        for (const auto& c : containers) maxW = std::max(maxW, c.weightCapacity);
        // With a largest capacity of 3032, variant 1 gives 1 * 3000 / 3 + 32 = 1032 and variant 2
        // gives 2032. Types at or below the limit keep their capacity.
        const double limit = variant * (maxW - 32) / 3 + 32;
        for (auto& c : containers)
            if (TolGreater(c.savedWeightCapacity, limit)) c.weightCapacity = limit;
    }

    for (auto& c : containers) {
        allTypes.Add(c.index);
        // Halving keeps at least one iteration: 5 becomes 2, and 1 stays 1 instead of falling to
        // 0.
        if (RunHasFeature(*options, ftrHZV) && (variant == 2 || variant == 3))
            c.settings.maxnonimproveiters = std::max(c.settings.maxnonimproveiters / 2, 1);
        // Must come before the cost test below: if every cost is zeroed, costsInUse stays false
        // and the usable volume takes the cost's place.
        if (RunHasFeature(*options, ftrCorrith)) c.cost = 0;
        if (TolGreater(c.cost, 0)) costsInUse = true;
        if (!c.axleLimits.empty()) hasAxleLimits = true;
        if (c.cogLengthLimited || c.cogWidthLimited) hasCOGLimits = true;
        // Keeps the input flag, because SetContainerCosts clears useOnlyIfRequired and later sets
        // it again from this mark.
        c.useOnlyIfRequiredMark = c.useOnlyIfRequired;
        if (c.useOnlyIfRequired) hasUseOnlyIfRequired = true;
        if (c.preferred) hasPreferred = true;
    }

    // Without costs the container choice minimises volume.
    if (!costsInUse)
        for (auto& c : containers) c.cost = c.usableVolume;

    currentTypes.Assign(allTypes);

    const bool neverSplit = std::any_of(containers.begin(), containers.end(),
                                        [](const TContainerInfo& c) { return c.settings.neversplitboxes; });
    if (neverSplit) {
        for (auto& c : containers) {
            c.settings.neversplitboxes = true;
            c.settings.keepitemsinonecontainer = true;
        }
    }
}

bool TCData::ContainerAllowed(const TBigSet& set, int32_t ix) const {
    if (containers.size() == 1) return true;
    return set.Contains(ix);
}

// Switches to rule 0 as soon as two allowed types differ in sequence: sequences 1, 1, 2 give rule
// 0, while 1, 1 leave the rule alone. The restore comes before the scan so that it cannot undo a 0
// set there.
void TCData::CheckContainerSequences(const TBigSet& allowed) {
    if (options->containerselectionrule == 6 || options->boxseqiscontainerseq || containers.size() == 1) return;
    if (options->containerselectionrule != 11) options->RestoreSelectionRule();

    bool haveFirst = false;
    int32_t firstSeq = 0;
    for (std::size_t i = 0; i < containers.size(); ++i) {
        if (!ContainerAllowed(allowed, static_cast<int32_t>(i))) continue;
        if (!haveFirst) {
            haveFirst = true;
            firstSeq = containers[i].sequence;
        } else if (containers[i].sequence != firstSeq) {
            options->containerselectionrule = 0;
            return;
        }
    }
}

// Replaces the caller's pointer with the first undivided type of equal dimensions; null or no
// match leaves it unchanged. The result points into containers, so it is invalid once that vector
// reallocates.
void TCData::FindSameSizeContainer(const TContainerInfo*& container) const {
    if (container == nullptr) return;
    for (const auto& c : containers) {
        if (c.dividerIndex == 0 && SameDims(c, *container)) {
            container = &c;
            return;
        }
    }
}

int32_t TCData::TotalAvailable() const noexcept {
    int64_t sum = 0;
    for (const auto& c : containers) sum += c.availableCount;
    return static_cast<int32_t>(std::clamp<int64_t>(sum, INT32_MIN, INT32_MAX));
}

// Rebuilds both the set and every availability from the input values, so calls with true and false
// can alternate without one pass eroding the next.
void TCData::SelectPreferred(bool preferred, TBigSet& set) {
    set.Clear();
    for (auto& c : containers) {
        if (c.preferred == preferred) {
            c.availability = c.inputAvailability;
            set.Add(c.index);
        } else {
            c.availability = 0;
        }
    }
}

void TCData::SetContainerCosts() {
    if (!CostFeature(*options)) return;
    const uint8_t rule = options->containerselectionrule;
    if (!costsInUse && (rule == 1 || rule == 3)) {
        costsInUse = true;
        hasUseOnlyIfRequired = false;
        double maxV = 0;
        for (const auto& c : containers) maxV = std::max(maxV, c.usableVolume);
        // Smaller types are cheaper; a use-only-if-required type is dearer than any mix of others.
        for (auto& c : containers) {
            // With volumes 10 and 40 the costs are 210 and 240. Each lies between 5 and 6 times
            // maxV, so one large container costs less than two small ones. A use-only-if-required
            // type of volume 10 costs 2210.
            c.cost = 5 * maxV + c.usableVolume;
            if (c.useOnlyIfRequired) {
                c.cost += 50 * maxV;
                c.useOnlyIfRequired = false;
            }
        }
        return;
    }
    if (costsInUse && (rule == 2 || rule == 7)) {
        costsInUse = false;
        // Undoes the flag change above from the marks taken in Prepare; the cost values themselves
        // stay as they are.
        for (auto& c : containers)
            if (c.useOnlyIfRequiredMark) c.useOnlyIfRequired = true;
        hasUseOnlyIfRequired = true;
    }
}

void TCData::Trace(std::string_view text) const {
    if (trace) trace->Pr(text);
}

}  // namespace trv
