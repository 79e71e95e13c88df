#include "engine/search_support.hpp"

#include <algorithm>
#include <cmath>

#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_creation.hpp"

namespace trv {

double DrawWeightFor(double& fraction, double remainingVolume, double remainingWeight,
                     const tDrawWeightFigures& k) noexcept {
    if (k.minFillHard && k.minFillFraction > 0.8) return 1.0;
    if (fraction > 0.99999) fraction = k.rolls ? 0.65 : 0.9;
    if (fraction < 0.25) return 0.6;
    if (!std::isfinite(remainingVolume) || !std::isfinite(remainingWeight)) return 1.0;
    // Without a usable volume or a weight capacity the weight does not decide: the weighting stays 1.
    const double perContainer = fraction * k.usableVolume;
    if (perContainer <= 0 || k.weightCapacity <= 0) return 1.0;
    int64_t n = RoundUp64(remainingVolume / perContainer);
    if (n < 1) n = 1;
    const double e = remainingWeight / (static_cast<double>(n) * k.weightCapacity);
    if (e >= 1 - 0.00001) return 0.4;
    if (e > 0.97) return 0.6;
    if (e > 0.94) return 0.9;
    return 0.99;
}

double RaisedDrawWeight(double weight, bool minFillHard, bool minimumsReached) noexcept {
    return minFillHard && !minimumsReached ? std::min(1.0, 1.02 * weight) : weight;
}

double OptionalVolumeBudget(const tBData& bd, const tOptionalBudgetFigures& f) noexcept {
    double required = 0;
    double unit = 0;
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (!b->optional)
            required += b->unitVolume * b->remaining;
        else if (b->remaining >= 1)
            unit += b->unitVolume;
    }
    // Without a usable volume the optional share is its smallest band.
    const double x = SafeDiv(unit, f.usableVolume, 0);
    double r;
    if (f.bestFraction < 0.8)
        r = std::clamp(x, 0.05, 0.2);
    else if (f.bestFraction < 0.9)
        r = std::clamp(x, 0.03, 0.1);
    else if (f.bestFraction < 0.95)
        r = std::clamp(x, 0.02, 0.05);
    else
        r = 0.01;
    const int32_t m = f.maxNonImproveIters;
    // No non-improving iterations allowed: nothing beyond the required volume.
    if (m == 0)
        r = 0;
    else
        r = (static_cast<double>(m - f.itersSinceImprovement) * 0.9 / m + 0.1) * r;
    return std::max(0.0, f.loadedVolume - required + r * f.usableVolume);
}

void SizeFixedBoxes(tBData& bd, const TContainerInfo& K) {
    const TXMLSettings& s = K.settings;
    for (const auto& fp : bd.fixedBoxes) {
        tFixedboxInfo& f = *fp;
        const tBoxInfo* b = f.box;
        const bool roll = b != nullptr && b->IsRoll();
        const double mw = roll ? s.unitlengthmargin : s.unitwidthmargin;
        // Back to the size the unit spacing gives, then the spacing and padding once more; the
        // spaced record takes the grown size so that the next spacing starts from the same base.
        SpaceFixedBox(f, s.unitlengthmargin, mw, s.unitheightmargin);
        f.SetDims(f.length + s.unitlengthmargin + (b != nullptr ? b->lengthPadding : 0),
                  f.width + s.unitwidthmargin + (b != nullptr ? b->widthPadding : 0),
                  f.height + s.unitheightmargin + (b != nullptr ? b->heightPadding : 0));
        f.spacedLength = f.length;
        f.spacedWidth = f.width;
        f.spacedHeight = f.height;
    }
}

void RaiseQuantitiesToFixedBoxes(tBData& bd) {
    // The pre-placed count of a box type is what the job places of it, taken from the input: the
    // quantity is raised to it once, never again on later zones and rounds.
    for (const auto& f : bd.fixedBoxes) {
        if (f->box == nullptr) continue;
        tBoxInfo& b = *f->box;
        int32_t placed = 0;
        for (const auto& g : bd.fixedBoxes) placed += g->box == f->box ? 1 : 0;
        if (placed > b.quantity) {
            const int32_t diff = placed - b.quantity;
            bd.totalUnits += diff;
            b.quantity = placed;
            b.remaining += diff;
        }
    }
}

void AssignFixedBoxZones(tBData& bd, const TContainerInfo& K) noexcept {
    for (const auto& fp : bd.fixedBoxes) {
        tFixedboxInfo& f = *fp;
        f.zone = 0;
        if (!K.HasGivenZones()) continue;
        for (std::size_t z = 0; z < K.zones.size(); ++z) {
            const tZoneInfo& zone = K.zones[z];
            if (zone.generated || !zone.FullyContains(f)) continue;
            f.zone = static_cast<int32_t>(z);
            break;
        }
    }
}

bool FixedBoxesInZone(const tBData& bd, int32_t z) noexcept {
    for (const auto& f : bd.fixedBoxes)
        if (f->zone == z) return true;
    return false;
}

void MirrorFixedBox(tFixedboxInfo& f, const TContainerInfo& K, bool inWidth, bool inLength) noexcept {
    const bool turned = K.rotation % 2 != 0;
    const bool w = turned ? inLength : inWidth;
    const bool l = turned ? inWidth : inLength;
    if (w) f.crd.wcoord = K.width - (f.crd.wcoord + f.width);
    if (l) f.crd.lcoord = K.length - (f.crd.lcoord + f.length);
}

}  // namespace trv
