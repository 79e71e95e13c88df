// Measures and capacity estimates of a box type.
#include <cmath>

#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"

namespace trv {

// Answers from a box type's configurations how many units fit a space, which configuration sizes
// are usable and whether two box types may count as one. On the capacity path MaxFitInContainer
// calls CapacityInSpace, which fills a core block per configuration and gives the leftover strips
// to CapacityInStrip; the result is then cut by volume, weight and remaining quantity. Lookups
// that return the first match depend on the order of configs. NextPriority and RaiseMaxFit change
// the box and only ever raise a value; the other methods leave it as it is.
void tBoxInfo::NextPriority(int32_t units) noexcept {
    if (units == 0) return;
    bool found = false;
    int32_t next = kUnlimitedCount;
    for (const auto& c : configs) {
        if (c->units <= units && c->priority >= priorityLevel && (!found || c->priority < next)) {
            next = c->priority;
            found = true;
        }
    }
    // With usable priorities 1, 4 and 7, level 2 moves to 4, while level 4 stays. If no
    // configuration qualifies, next is still kUnlimitedCount and the level jumps there.
    if (next > priorityLevel) priorityLevel = next;
}

double tBoxInfo::UnitVolume() const noexcept {
    if (configs.empty()) return unitVolume;
    // The main configuration is chosen among those of one unit, so its volume needs no division by
    // units.
    if (mainConfig != nullptr) return mainConfig->volume;
    const tConfigInfo& first = *configs.front();
    // A configuration of no units holds no volume per unit.
    return SafeDiv(first.volume, first.units, 0);
}

double tBoxInfo::UnitWeight() const noexcept {
    if (configs.empty()) return weight;
    if (mainConfig != nullptr) return mainConfig->weight;
    const tConfigInfo& first = *configs.front();
    return SafeDiv(first.weight, first.units, 0);
}

bool tBoxInfo::RemovalKeepsContainerCount(int32_t n) const noexcept {
    if (maxPerContainer == 0) return false;
    const double per = maxPerContainer;
    // With 25 remaining and 10 per container, removing 4 leaves 21 and still 3 containers, so
    // true; removing 5 leaves 20 and only 2, so false.
    return RoundUp(remaining / per) <= RoundUp((remaining - n) / per);
}

void tBoxInfo::RaiseMaxFit(const tConfigInfo& config, int32_t n, double l, double w, double h) noexcept {
    // Summed in 64 bits and clamped, because n plus the count may exceed the int32 range.
    const int64_t fit = static_cast<int64_t>(n) + config.CountInSpace(roundQuantity, l, w, h);
    maxPerContainer = static_cast<int32_t>(std::max<int64_t>(maxPerContainer, std::min<int64_t>(fit, INT32_MAX)));
}

int32_t tBoxInfo::MaxConfigUnits(int32_t n, bool use) const noexcept {
    // Callers read 0 as "no restriction on units"; it also results when no configuration has n
    // units or fewer.
    if (!use) return 0;
    int32_t best = 0;
    for (const auto& c : configs) {
        if (c->units <= n && c->units > best) best = c->units;
    }
    return best;
}

double tBoxInfo::MinHeightForUnits(int32_t n) const noexcept {
    double best = kUnlimitedValue;
    for (const auto& c : configs) {
        if (c->units == n && TolLess(c->height, best)) best = c->height;
    }
    // Stays kUnlimitedValue when no configuration holds exactly n units.
    return best;
}

bool tBoxInfo::LargestBundleMultiple(int32_t n, int32_t& m) const noexcept {
    m = 1;
    if (n < 1) return false;
    int64_t best = 0;
    for (const auto& c : configs) {
        // With bundles of 4, configurations of 3 and 5 units and n = 15, the products are 12 and
        // 20, so m becomes 12. On failure m is left at 1.
        const int64_t product = static_cast<int64_t>(bundleQuantity) * c->units;
        if (product <= n && product > best) best = product;
    }
    if (best <= 0) return false;
    m = static_cast<int32_t>(best);
    return true;
}

int32_t tBoxInfo::CapacityInStrip(int32_t n, bool use, double l, double w, double h) const noexcept {
    const int32_t g = MaxConfigUnits(n, use);
    const int32_t maxn = static_cast<int32_t>(std::min<int64_t>(10LL * n, INT32_MAX));
    double best = 0;
    for (const auto& c : configs) {
        if (c->units > n || (g != 0 && c->units != g)) continue;
        // Configurations are not mixed within a strip: the best single one counts.
        best = std::max(best, static_cast<double>(c->units) * c->CountInSpace(maxn, l, w, h));
    }
    return Trunc32(best);
}

int32_t tBoxInfo::CapacityInSpace(int32_t n, bool use, double l, double w, double h) const noexcept {
    const int32_t g = MaxConfigUnits(n, use);
    const int64_t maxn = 10LL * n;
    double best = 0;
    for (const auto& c : configs) {
        if (c->units > n || (g != 0 && c->units != g)) continue;
        const int64_t nl = std::min<int64_t>(Trunc64(l / c->length), maxn);
        const int64_t nw = std::min<int64_t>(Trunc64(w / c->width), maxn);
        const int64_t nh = std::min<int64_t>(c->StackCount(h), maxn);
        const double coreL = nl * c->length;
        const double coreW = nw * c->width;
        double estimate = static_cast<double>(nl) * nw * nh * c->units;
        // The three strips are disjoint, so no space is counted twice: the rest of the length over
        // full width and height, the rest of the width beside the core, and the space above the
        // core. For a 4 x 2 box in a 10 x 4 floor, the lengthwise core holds 2 x 2 units and the 2
        // x 4 strip takes one turned unit, 5 per level.
        estimate += CapacityInStrip(n, use, l - coreL, w, h);
        estimate += CapacityInStrip(n, use, coreL, w - coreW, h);
        estimate += CapacityInStrip(n, use, coreL, coreW, h - nh * c->height);
        best = std::max(best, estimate);
    }
    // Compared as a double first, so only a value below the cap is converted to an integer.
    return best < 1073741823.5 ? RoundUp(best) : 1073741823;
}

int32_t tBoxInfo::MaxFitInContainer(const TContainerInfo& container, int32_t n, bool use) const noexcept {
    // A last single unit is reported as fitting without any test of space, volume or weight.
    if (remaining == 1) return 1;
    double e = CapacityInSpace(n, use, container.length, container.WidthLessMargin(), container.height);
    // A unit without volume or weight sets no limit of that kind.
    const double unitVol = UnitVolume();
    if (unitVol > 0) {
        const double byVolume = container.cappedVolume / unitVol;
        // A capped volume of 50 and units of 12 give 4. The lower bound of 1 applies only when the
        // space estimate exceeded the limit; an estimate of 0 stays 0.
        if (e > byVolume) e = std::max(1.0, std::floor(byVolume));
    }
    const double unitWt = UnitWeight();
    if (unitWt > 0) {
        const double byWeight = container.weightCapacity / unitWt;
        if (e > byWeight) e = std::max(1.0, std::floor(byWeight));
    }
    return std::min(remaining, Trunc32(e));
}

int32_t tBoxInfo::UnitsPerFootprint(const T3DBaseObject& area) const noexcept {
    for (const auto& c : configs) {
        // The first composed configuration settles the answer by its own units, whatever the area.
        if (c->HasComposition()) return c->units;
    }
    const tConfigInfo* smallest = nullptr;
    for (const auto& c : configs) {
        if (c->units == 1 && (smallest == nullptr || c->FootPrint() < smallest->FootPrint())) smallest = c.get();
    }
    // A unit without footprint cannot be counted per area.
    if (smallest != nullptr) return RoundHalfEven32(SafeDiv(area.FootPrint() * 0.9, smallest->FootPrint(), 0));
    return RoundHalfEven32(SafeDiv(area.FootPrint() * 0.85, baseConfig.FootPrint(), 0));
}

const tConfigInfo* tBoxInfo::FindEquivalentConfig(const tConfigInfo* config) const {
    if (config == nullptr) return nullptr;
    for (const auto& c : configs) {
        if (c->SameAs(*config)) return c.get();
    }
    // The result may thus be a configuration that this box does not own; OwnsConfig tells the
    // difference.
    return config;
}

bool tBoxInfo::ConfigsMatchMainHeight() const {
    if (mainConfig == nullptr) return false;
    for (const auto& c : configs) {
        if (!TolEqual(c->height, mainConfig->height)) return false;
    }
    return true;
}

bool tBoxInfo::HasConfigWithFootprint(double a, double b) const {
    for (const auto& c : configs) {
        if ((TolEqual(c->length, a) && TolEqual(c->width, b)) || (TolEqual(c->length, b) && TolEqual(c->width, a))) {
            return true;
        }
    }
    return false;
}

bool tBoxInfo::HasConfigWithSide(double a, double b) const {
    for (const auto& c : configs) {
        // Compares width and height only, in either order; the length plays no part.
        if ((TolEqual(c->width, a) && TolEqual(c->height, b)) || (TolEqual(c->width, b) && TolEqual(c->height, a))) {
            return true;
        }
    }
    return false;
}

bool tBoxInfo::OwnsConfig(const tConfigInfo* config) const noexcept {
    if (config == nullptr) return false;
    for (const auto& c : configs) {
        // Identity of the object counts here, not equal contents as in FindEquivalentConfig.
        if (c.get() == config) return true;
    }
    return false;
}

bool tBoxInfo::StackCodeForUnits(int32_t n, int32_t& code) const noexcept {
    for (const auto& c : configs) {
        // The first match in list order wins, not the largest; code is untouched when the result
        // is false.
        if (c->units <= n && c->isPredefinedLayer) {
            code = c->stackCode;
            return true;
        }
    }
    return false;
}

bool tBoxInfo::FirstConfigIsStack() const noexcept {
    return !configs.empty() && configs.front()->stackQty > 1 && configs.front()->stackCode != -1;
}

bool tBoxInfo::HasStackCodeConfig() const noexcept {
    for (const auto& c : configs) {
        if (c->HasStackCode()) return true;
    }
    return false;
}

bool tBoxInfo::Equivalent(const tBoxInfo& other, bool exclude, double tolerance) const {
    // Comes before the exclude test, so a box type equals itself even when exclude is set.
    if (this == &other) return true;
    if (!TolEqual(unitVolume, other.unitVolume)) return false;
    if (!WithinFraction(weight, other.weight, other.IsRoll() ? 0.0 : tolerance)) return false;
    if (!WithinFraction(cost, other.cost, 0.1)) return false;
    if (productType != other.productType || sequence != other.sequence || groupIndex != other.groupIndex ||
        po != other.po || loadOnOutside != other.loadOnOutside || !(matching == other.matching) || exclude) {
        return false;
    }
    if (configs.size() != other.configs.size()) return false;
    // Compared position by position: the same configurations in another order do not count as
    // equivalent.
    for (std::size_t i = 0; i < configs.size(); ++i) {
        const tConfigInfo& a = *configs[i];
        const tConfigInfo& b = *other.configs[i];
        if (a.bottomTopOnly != 0) return false;
        if (!a.SameAs(b)) return false;
        // Two types that together could fill a multi-unit configuration stay apart: with 3 and 4
        // remaining, 8 units per configuration pass, but 7 do not.
        if (a.fromConfig && a.units > 1 && static_cast<int64_t>(remaining) + other.remaining >= a.units) return false;
        if (a.bottomTopOnly != b.bottomTopOnly) return false;
        // A stack count binds within one stack id: two stack ids merged under a count of 1 would
        // keep a unit of one off the other, which the rule allows.
        auto freeStack = [&](int32_t m) { return m >= kUnlimitedCount || (m == 1 && a.stackId == b.stackId); };
        if (!freeStack(a.maxStack) || !freeStack(b.maxStack)) return false;
    }
    if (productType == ptSofa && (!TolEqual(backDepth, other.backDepth) || !TolEqual(seatHeight, other.seatHeight))) {
        return false;
    }
    return noOverhangOnTop == other.noOverhangOnTop && noSequence == other.noSequence &&
           stackCode == other.stackCode && combiCode == other.combiCode && stackHeight == other.stackHeight &&
           qValue == other.qValue;
}

bool tBoxInfo::OnPositionGrid(double a1, double a2, double b1, double b2) const noexcept {
    // Without a positive step there is no grid to be off.
    if (!(positionStep > 0)) return true;
    // Tests distances, not absolute positions: with step 20 a distance of 60 is on the grid, while
    // 50 gives 2.5 steps and is off.
    auto onGrid = [&](double d) {
        const double q = std::fabs(d) / positionStep;
        return q - std::trunc(q) < 0.001;
    };
    return onGrid(a2 - a1) && onGrid(b2 - b1);
}

}  // namespace trv
