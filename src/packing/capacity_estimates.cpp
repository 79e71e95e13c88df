/*
 * Estimates how much of a container's volume the remaining boxes will take once the space lost
 * between them is counted. One estimate works from how many units of each box type the container
 * can hold, the other from how badly each configuration's dimensions divide into the container's.
 * Both reset and then rewrite effUnitVolume on the active boxes, so that field reflects whichever
 * estimate ran last. The second also rewrites effVolume on configurations, and goes back to plain
 * volumes when the job passes its closing checks.
 */
#include "packing/capacity_estimates.hpp"

#include <algorithm>
#include <vector>

#include "foundation/engine_geometry.hpp"
#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "packing/container_info.hpp"
#include "packing/load_targets.hpp"
#include "packing/package_creation.hpp"

namespace trv {

namespace {

// Marks a configuration in effVolume between the two passes of EstimateEffectiveVolumes; the
// second pass replaces it with the plain volume, so it must stay far above any real volume.
constexpr double kDoesNotFit = 9999999.0;

// The estimate's count per box index; one per thread, grown once and reused, so the container choice
// allocates nothing per call.
std::vector<int32_t>& ScratchCounts(std::size_t n) {
    // The reference stays good only until the next call on the same thread, which zeroes the
    // counts; the vector never shrinks, so it can be longer than n.
    thread_local std::vector<int32_t> counts;
    counts.assign(std::max(n, counts.size()), 0);
    return counts;
}

// Does this divisor set a limit? One that is not above the tolerance does not.
bool Binds(double divisor) noexcept { return TolGreater(divisor, 0.0); }

// With either feature on, thread variant 0 estimates differently from the others: it skips the
// volume share in the first function and may drop the loss factors in the second.
bool VariantZeroRule(const tBData& bd) noexcept {
    return BDataFeature(bd, ftrVemmacor) || BDataFeature(bd, ftrQXW);
}

int ThreadVariantOf(const tBData& bd) { return bd.options != nullptr ? bd.options->ThreadVariant() : 0; }

}  // namespace

// The container volumes add up what this container can take of each allowed box type, the totals
// what all counted units need wherever they go. The special pair is for boxes whose container set
// holds at most two. With lastOnly, units count at their plain volume.
void EstimateContainerVolumes(tBData& bd, const TContainerInfo& container, int32_t ix, double& volForContainer,
                              double& specialVolForContainer, double& totalVolume, double& specialTotalVolume,
                              bool lastOnly) {
    volForContainer = 0;
    specialVolForContainer = 0;
    totalVolume = 0;
    specialTotalVolume = 0;
    int32_t s = 0;

    // Counts by box index; a box without a valid index (never put by the engine interface) counts 0.
    std::size_t size = bd.boxes.size();
    for (const tBoxInfo* b : bd.activeBoxes) size = std::max(size, static_cast<std::size_t>(std::max(b->index, 0)) + 1);
    std::vector<int32_t>& counts = ScratchCounts(size);
    auto count = [&counts](const tBoxInfo& b) noexcept { return b.index >= 0 ? counts[static_cast<std::size_t>(b.index)] : 0; };
    auto setCount = [&counts](const tBoxInfo& b, int32_t v) noexcept {
        if (b.index >= 0) counts[static_cast<std::size_t>(b.index)] = v;
    };

    const bool callomere = BDataFeature(bd, ftrCallomere);
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (!callomere && b->maxNumPerContainer > 0 && b->remaining >= b->maxNumPerContainer) {
            // A box limited per container that can fill its limit is all this container is estimated for.
            std::fill(counts.begin(), counts.end(), 0);
            // Boxes after this one keep the zero they started with, since the loop ends here. With
            // a limit of 10 and 12 remaining, the estimate covers 10 of this box and nothing else.
            setCount(*b, b->maxNumPerContainer);
            break;
        }
        setCount(*b, b->remaining);
        if (b->remaining >= 1 && BoxAllowedIn(*b, ix)) ++s;
    }

    // Box types of the same size in some orientation are estimated as one.
    if (!container.settings.neversplitboxes) {
        const std::size_t n = bd.activeBoxes.size();
        // The first type of a size takes over the counts of later ones: 30 and 20 become 50 and 0.
        // The emptied type is skipped below and keeps its plain unit volume, and s drops by one
        // because both had been counted.
        for (std::size_t i = 0; i < n; ++i) {
            tBoxInfo& bi = *bd.activeBoxes[i];
            if (!BoxAllowedIn(bi, ix) || count(bi) <= 0 || bi.index < 0) continue;
            for (std::size_t j = i + 1; j < n; ++j) {
                tBoxInfo& bj = *bd.activeBoxes[j];
                if (&bj == &bi || !BoxAllowedIn(bj, ix) || count(bj) <= 0 || !SameDimsRotated(bi, bj)) continue;
                setCount(bi, count(bi) + count(bj));
                setCount(bj, 0);
                --s;
            }
        }
    }

    const bool strict = bd.options != nullptr && bd.options->configsequenceisstrict;
    const double L = container.length;
    const double W = container.WidthLessMargin();
    const double H = container.height;
    const bool shareOnThisThread = !VariantZeroRule(bd) || ThreadVariantOf(bd) != 0;
    const bool belsingar = BDataFeature(bd, ftrBelsingar);

    for (tBoxInfo* b : bd.activeBoxes) {
        b->effUnitVolume = b->unitVolume;
        const int32_t n = count(*b);
        if (n == 0) continue;
        const double u = b->unitVolume;
        const bool candidate = BoxAllowedIn(*b, ix);
        const bool special = candidate && b->containerSet->Count() <= 2;

        if (b->configUnitIsPerc) {
            if (candidate) volForContainer += n * u;
            totalVolume += n * u;
            if (candidate) specialTotalVolume += n * u;
            continue;
        }

        // Block patterns that mix both orientations can beat plain rows. Four units around a
        // centre need a square of length + width, eight need longer + 2 * shorter. For a 120 x 80
        // footprint on 280 x 280, rows of one orientation give 2 x 3 = 6 a level, while the
        // pattern of eight just fits.
        int64_t best = 0;
        for (const auto& c : b->configs) {
            if (c->linkedConfig == nullptr || c->units > n) continue;
            const int64_t h = std::min<int64_t>(Trunc64(H / c->height), c->maxStack);
            const int64_t four = 4 * h * c->units;
            const int64_t eight = 8 * h * c->units;
            const double pinwheel = c->length + c->width;
            if (best < four && pinwheel <= L && pinwheel <= W) best = four;
            const double longer = std::max(c->length, c->width);
            const double shorter = std::min(c->length, c->width);
            const double wide = longer + 2 * shorter;
            if (best < eight && wide <= L && wide <= W) best = eight;
        }
        best = std::max<int64_t>(best, b->CapacityInSpace(n, strict, L, W, H));

        if (best > 0) {
            // The share is worked out before the weight, value and zone limits cut best, so it
            // reflects room alone. A usable volume of 60 with 40 units gives a share of 1.5; a
            // unit volume of 1.0 then becomes 0.8 * 1.5 + 0.2 * 1.0 = 1.4.
            if (s > 1 && shareOnThisThread) {
                const double share = container.usableVolume / static_cast<double>(best);
                b->effUnitVolume = TolGreater(u, share) ? share : 0.8 * share + 0.2 * u;
            }
            if (belsingar) b->effUnitVolume = std::min(b->effUnitVolume, 1.25 * u);

            if (HasMaxPerContainer(bd, *b)) best = std::min<int64_t>(best, b->maxNumPerContainer);
            const double unitWeight = b->UnitWeight();
            // Rounded down to whole units: a capacity of 1000 at 30 per unit allows 33. The check
            // on the divisor keeps weightless boxes from dividing by zero.
            if (Binds(unitWeight)) best = std::min(best, Trunc64(container.weightCapacity / unitWeight));
            if (TolGreater(b->qValue, 0)) best = std::min(best, Trunc64(1 / b->qValue));
            if (TolGreater(b->cost, 0)) best = std::min(best, Trunc64(container.valueMax / b->cost));
            const double unitVolume = b->UnitVolume();
            if (Binds(unitVolume)) best = std::min(best, Trunc64(container.cappedVolume / unitVolume));
            if (container.HasGivenZones()) {
                int64_t inZones = 0;
                for (const tZoneInfo& z : container.zones) {
                    inZones += b->CapacityInSpace(n, strict, z.length, z.width, z.height);
                }
                best = std::min(best, inZones);
            }
            // A container that cannot take maxPerContainer units of an unsplittable box counts as
            // taking none.
            if (container.settings.neversplitboxes && best < b->maxPerContainer) best = 0;

            // An effective volume below the plain one is not used here, though the total below
            // does use it.
            const double perUnit = (lastOnly || s == 1) ? u : std::max(u, b->effUnitVolume);
            const double fit = static_cast<double>(std::min<int64_t>(best, n)) * perUnit;
            if (candidate) volForContainer += fit;
            if (special) specialVolForContainer += fit;
        } else {
            b->effUnitVolume = u;
        }

        double r;
        if (lastOnly || s == 1) {
            r = n * u;
        } else {
            const double e = b->effUnitVolume;
            if (e < u) {
                r = n * e;
            } else if (n == 1) {
                r = u;
            } else {
                // Reached only when e is at least u. For 10 units with e 1.4 and u 1.0, the blend
                // gives 12.4 instead of 14.
                r = callomere ? (0.6 * e + 0.4 * u) * n : n * e;
            }
        }
        totalVolume += r;
        if (special) specialTotalVolume += r;
    }
}

// Inflates each configuration's volume by its loss along the three axes, then gives each box the
// lowest volume per unit among its configurations.
void EstimateEffectiveVolumes(tBData& bd, const TContainerInfo& container, double& effectiveTotal,
                              double& volumeTotal) {
    effectiveTotal = 0;
    volumeTotal = 0;
    double sum = 0;
    const double L = container.length;
    const double W = container.WidthLessMargin();
    const double H = container.height;
    const bool oneBoxType = bd.boxes.size() == 1;

    for (tBoxInfo* b : bd.activeBoxes) {
        b->effUnitVolume = b->unitVolume;
        if (b->remaining == 0) continue;
        sum += b->remaining * b->UnitVolume();

        bool handled = false;
        for (const auto& cp : b->configs) {
            tConfigInfo& c = *cp;
            if (c.units > b->remaining) continue;
            // A configuration without extent on some axis cannot be placed: treated as not fitting.
            const int64_t nl = c.length > 0 ? Trunc64(L / c.length) : 0;
            const int64_t nw = c.width > 0 ? Trunc64(W / c.width) : 0;
            const int64_t nh = c.height > 0 ? Trunc64(H / c.height) : 0;
            if (nl <= 0 || nw <= 0 || nh <= 0) {
                c.effVolume = kDoesNotFit;
                continue;
            }
            // The loss factors are single precision.
            const float fl = static_cast<float>(L / c.length / static_cast<double>(nl));
            // The factor is 1 when whole units fill the axis exactly and grows with the gap: 250
            // over a width of 100 holds 2, giving 2.5 / 2 = 1.25.
            const float fw = static_cast<float>(W / c.width / static_cast<double>(nw));
            float fh = 1.0f;
            if (bd.CanStackOn(c.stackCode, c.stackCode, 1, 1)) {
                fh = std::min(static_cast<float>(H / c.height / static_cast<double>(nh)), static_cast<float>(c.maxStack));
                // A configuration that cannot be stacked loses nothing in height (as with maxStack 1).
                if (fh < 1.0f) fh = 1.0f;
            }
            // With a single box type no loss is applied, so effUnitVolume stays at the unit volume
            // set above.
            if (oneBoxType) continue;
            const double p = static_cast<double>(fl) * fw * fh;
            const double m = std::max({fl, fw, fh});
            // Equals volume * (1 + (m - 1) / p), so no loss leaves the volume unchanged. Factors
            // 1.25, 1 and 1 give 1 - 0.8 + 1 = 1.2 times the volume.
            c.effVolume = c.volume * ((1 - 1 / p) + m / p);
            const double perUnit = SafeDiv(c.effVolume, c.units, c.effVolume);
            // The first configuration worked out replaces the plain unit volume even when it is
            // higher; later ones only lower it.
            if (!handled || TolLess(perUnit, b->effUnitVolume)) b->effUnitVolume = perUnit;
            handled = true;
        }

        for (const auto& cp : b->configs) {
            tConfigInfo& c = *cp;
            if (TolEqual(c.effVolume, kDoesNotFit)) {
                c.effVolume = c.volume;
                continue;
            }
            const double perUnit = SafeDiv(c.effVolume, c.units, c.effVolume);
            // Configurations sharing a cfIndex all come down to the lowest volume per unit in
            // their group, scaled back by their own units.
            for (const auto& op : b->configs) {
                tConfigInfo& o = *op;
                if (o.cfIndex != c.cfIndex) continue;
                if (TolGreater(SafeDiv(o.effVolume, o.units, o.effVolume), perUnit)) o.effVolume = perUnit * o.units;
            }
        }

        // Both totals are equal at this point; they part only if volumeTotal is replaced by the
        // plain sum below.
        effectiveTotal += b->remaining * b->effUnitVolume;
        volumeTotal += b->remaining * b->effUnitVolume;
    }

    if (bd.options != nullptr && bd.options->groupsplittingrule == 4) return;

    const tGData noGap;
    const tGData& gap = bd.gData != nullptr ? *bd.gData : noGap;
    const bool fitsOne = gap.LessByHalfGap(sum, container.cappedVolume);
    // Loss factors stay in force when the plain volume does not pass the capacity check, except
    // for thread variant 0 under the feature rule, which carries on to plain volumes regardless.
    if (!fitsOne && !(ThreadVariantOf(bd) == 0 && VariantZeroRule(bd))) return;
    if (container.lengthSplitZones && container.zones.size() != 2) return;
    // effectiveTotal keeps the value with losses, while the boxes and configurations return to
    // plain volumes.
    volumeTotal = sum;
    for (tBoxInfo* b : bd.activeBoxes) {
        b->effUnitVolume = b->unitVolume;
        for (auto& c : b->configs) c->effVolume = c->volume;
    }
}

}  // namespace trv
