// Box data queries, resets and whole-run turns used by package creation and both builders.
#include <algorithm>

#include "foundation/numbers.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/space_data.hpp"

namespace trv {

void tBData::ResetActiveBoxes() {
    activeBoxes.clear();
    for (auto& b : boxes) activeBoxes.push_back(b.get());
}

void tBData::ClearPackages() {
    for (auto& b : boxes) b->largestBlock = 0;
    packages.clear();
}

tBatchInfo* tBData::FindBatch(int32_t sequence) const noexcept {
    for (const auto& b : batches) {
        if (b->sequence == sequence) return b.get();
    }
    return batches.empty() ? nullptr : batches.back().get();
}

void tBData::ResetPlacedCounts() noexcept {
    for (tBoxInfo* b : activeBoxes) b->placedCount = 0;
}

void tBData::ResetRemovedCounts() noexcept {
    for (auto& b : boxes) b->removedCount = 0;
}

void tBData::CopyRemaining(std::vector<int32_t>& out) const {
    out.assign(boxes.size(), 0);
    std::copy_n(counts.begin(), std::min(counts.size(), boxes.size()), out.begin());
}

void tBData::UpdateDimensionStats() noexcept { ComputeDimensionStats(counts, nullptr, true); }

bool tBData::HasMixedSequences() const noexcept {
    if (options == nullptr || !options->isVantric) return true;
    bool first = true;
    int32_t seq = 0;
    for (const tBoxInfo* b : activeBoxes) {
        if (b->optional || b->remaining <= 0) continue;
        if (first) {
            seq = b->sequence;
            first = false;
        } else if (b->sequence != seq) {
            return true;
        }
    }
    return false;
}

double tBData::UnstackableFloorArea(const t3DSpace& space) const noexcept {
    float sum = 0;
    for (const tBoxInfo* b : activeBoxes) {
        if (b->remaining < 1) continue;
        bool anyFits = false;
        bool stackable = false;
        double best = kUnlimitedValue;
        for (const auto& cp : b->configs) {
            const tConfigInfo& c = *cp;
            if (!ObjectFitsSpace(c, space)) continue;
            const bool unstackable = c.BottomOnly() || c.maxStack <= 1 || c.height + minHeight > space.height;
            if (!unstackable) {
                stackable = true;
                break;
            }
            // A configuration that fits only within the tolerance has no whole level in the
            // space (and one of no units holds nothing): it does not fit.
            const int64_t m = std::min<int64_t>(c.maxStack, Trunc64(space.height / c.height));
            if (m < 1 || c.units < 1) continue;
            anyFits = true;
            const double area = static_cast<double>(b->remaining) / c.units * c.length * c.width / m;
            best = std::min(best, area);
            if (c.rollAxis == diBottomTop) best *= 1.25;
        }
        if (anyFits && !stackable) sum += static_cast<float>(best);
    }
    return sum;
}

double tBData::TopOnlyArea(const t3DSpace& space) const noexcept {
    float sum = 0;
    for (const tBoxInfo* b : activeBoxes) {
        if (b->remaining < 1) continue;
        bool anyFits = false;
        bool other = false;
        double best = kUnlimitedValue;
        for (const auto& cp : b->configs) {
            const tConfigInfo& c = *cp;
            if (!ObjectFitsSpace(c, space)) continue;
            if (!c.TopOnly()) {
                other = true;
                break;
            }
            // No stack level or no units: nothing of this configuration can be placed.
            if (c.maxStack < 1 || c.units < 1) continue;
            anyFits = true;
            best = std::min(best, static_cast<double>(b->remaining) / c.units * c.length * c.width / c.maxStack);
        }
        if (anyFits && !other) sum += static_cast<float>(best);
    }
    return sum;
}

namespace {

// Length of the lengthwise rows in the mix of lengthwise (a) and crosswise (b) units that fills
// the extent best; the fewest lengthwise rows win a tie. Whole rows that fill the extent as well as
// any mix need no crosswise units, and their limit is the whole row: read literally, the tie rule
// limited them to the fewest rows of a tying mix (a square unit, whose turn is the same unit, to a
// single unit), so a layer of whole rows that fills the pallet exactly was scored as too long and
// a turned orientation that fits worse was preferred, leaving cartons off height-limited pallets.
double BestRowLimit(double extent, double a, double b, double across) noexcept {
    const int64_t rows = Trunc64(extent / a);
    const double whole = static_cast<double>(rows) * a;
    if (!TolLessEqual(a, across) || rows < 1) return whole;
    double best = 0;
    double limit = whole;
    for (int64_t k = 1; k <= rows; ++k) {
        const double used = k * a + static_cast<double>(Trunc64((extent - k * a) / b)) * b;
        if (TolGreater(used, best)) {
            best = used;
            limit = k * a;
        }
    }
    return TolGreater(best, whole) ? limit : whole;
}

}  // namespace

void tBData::ComputeRowLimits(double l, double w) noexcept {
    const bool simple = options != nullptr && (options->isTrasku || (!options->isMarnovi && boxTypeCount > 2));
    for (tBoxInfo* b : activeBoxes) {
        for (auto& cp : b->configs) {
            tConfigInfo& c = *cp;
            // A configuration without a footprint has no rows to limit.
            if (simple || !(c.length > 0) || !(c.width > 0)) {
                c.rowLengthLimit = l;
                c.rowWidthLimit = w;
                continue;
            }
            c.rowLengthLimit = BestRowLimit(l, c.length, c.width, w);
            c.rowWidthLimit = BestRowLimit(w, c.width, c.length, l);
        }
    }
}

bool tBData::AdvanceBoxPriority(tBoxInfo& box, const tSpaceData& space, bool reset, bool skipLayers,
                                int32_t n) noexcept {
    if (!reset && box.priorityLevel >= box.maxPriority) return false;
    const int32_t prev = reset ? -1 : box.priorityLevel;
    const bool strict = options != nullptr && options->configsequenceisstrict;
    if (strict) {
        if (reset) {
            int32_t lowest = kUnlimitedCount;
            bool found = false;
            for (const auto& c : box.configs) {
                if (c->units <= n && (!found || c->priority < lowest)) {
                    lowest = c->priority;
                    found = true;
                }
            }
            box.priorityLevel = lowest;
        }
        // The current level stays while one of its configurations is usable.
        for (const auto& c : box.configs) {
            if (c->units <= n && c->priority == box.priorityLevel) return false;
        }
    }
    int32_t next = kUnlimitedCount;
    for (const auto& c : box.configs) {
        if (c->units > n) continue;
        if (skipLayers && c->isPredefinedLayer) continue;
        if (!strict && !c->MatchesSpace(space)) continue;
        if (c->priority > prev && c->priority < next) next = c->priority;
    }
    box.priorityLevel = next;
    return next < kUnlimitedCount;
}

bool tBData::AdvancePriorities(const tSpaceData& space, std::span<const int32_t> countsByActive, bool reset,
                               bool skipLayers) noexcept {
    bool any = false;
    for (std::size_t i = 0; i < activeBoxes.size(); ++i) {
        const int32_t n = i < countsByActive.size() ? countsByActive[i] : 0;
        if (AdvanceBoxPriority(*activeBoxes[i], space, reset, skipLayers, n)) any = true;
    }
    return any;
}

void tBData::ComputeDimensionStats(std::span<const int32_t> countsByIndex, const tSpaceData* space,
                                   bool useRemaining) noexcept {
    minLength = minWidth = minHeight = kUnlimitedValue;
    maxLength = maxWidth = maxHeight = 0;
    auto lower = [](double& v, double x) {
        if (TolLess(x, v)) v = x;
    };
    auto raise = [](double& v, double x) {
        if (TolGreater(x, v)) v = x;
    };
    for (const tBoxInfo* b : activeBoxes) {
        int32_t c = 0;
        if (useRemaining) {
            c = b->remaining;
        } else if (b->index >= 0 && static_cast<std::size_t>(b->index) < countsByIndex.size()) {
            c = countsByIndex[static_cast<std::size_t>(b->index)];
        }
        if (c < 1) continue;
        const bool turnsToo = b->IsSofaOrComplex();
        for (const auto& cp : b->configs) {
            const tConfigInfo& k = *cp;
            if (k.units > c) continue;
            if (space != nullptr && !k.MatchesSpace(*space)) continue;
            lower(minLength, k.length);
            lower(minWidth, k.width);
            lower(minHeight, k.height);
            raise(maxLength, k.length);
            raise(maxWidth, k.width);
            raise(maxHeight, k.height);
            if (turnsToo) {
                lower(minLength, k.width);
                raise(maxLength, k.width);
                lower(minWidth, k.length);
                raise(maxWidth, k.length);
            }
        }
    }
}

void tBData::QuarterDims(const TContainerInfo& container) noexcept {
    zoneLengthNeed = container.length / 2;
    zoneWidthNeed = container.width / 2;
    const bool lengthwise = container.length >= container.width;
    auto raise = [](double& v, double x) {
        if (TolGreater(x, v)) v = x;
    };
    for (const tBoxInfo* b : activeBoxes) {
        if (b->remaining < 1 || b->configs.empty()) continue;
        const tConfigInfo& c = *b->configs.front();
        const double s = std::max(c.length, c.width);
        const double t = std::min(c.length, c.width);
        raise(zoneLengthNeed, lengthwise ? s : t);
        raise(zoneWidthNeed, lengthwise ? t : s);
    }
}

void tBData::Rotate90(const TContainerInfo& container) {
    for (tBoxInfo* b : activeBoxes) b->SwapLengthWidth();
    std::swap(minLength, minWidth);
    for (auto& f : fixedBoxes) TransposeSpace(container, *f);
    for (auto& s : shapes) std::swap(s.length, s.width);
}

}  // namespace trv
