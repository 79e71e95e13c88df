#include "packing/package_creation.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/package_info.hpp"
#include "packing/repeated_sum.hpp"

namespace trv {

namespace {

// Slot counts come from the generation's loops; a product beyond Int32 or a negative count gives no
// slots rather than a wrapped size.
int32_t SlotCountOf(int32_t nl, int32_t nw, int32_t nh) noexcept {
    const int64_t n = static_cast<int64_t>(nl) * nw * nh;
    return n > 0 && n <= INT32_MAX ? static_cast<int32_t>(n) : 0;
}

bool BlockNests(const tBoxInfo& box, const tConfigInfo& config) noexcept {
    return box.hasStackHeight && config.UsesNesting();
}


// A new package of nl x nw x nh slots, each kept as a record when keepSlots.
tPackageInfo& NewPackage(tBData& bd, bool singleBox, uint8_t productType, int32_t nl, int32_t nw, int32_t nh,
                         uint8_t bottomTopOnly, double length, double width, double height, double supportedWeight,
                         int32_t topStackCode, int32_t bottomStackCode, int32_t combiCode, bool loadOnOutside,
                         bool noOverhangOnTop, bool optional, uint8_t kind, bool keepSlots) {
    const int32_t slotCount = SlotCountOf(nl, nw, nh);
    tPackageInfo* p = &bd.packages.Add(length, width, height, keepSlots ? slotCount : 0);
    p->slotCount = slotCount;
    p->singleBox = singleBox;
    p->productType = productType;
    p->nl = nl;
    p->nw = nw;
    p->nh = nh;
    p->rollAxis = kNotRound;
    p->bottomTopOnly = bottomTopOnly;
    p->origBottomTopOnly = bottomTopOnly;
    p->supportedWeight = supportedWeight;
    p->origSupportedWeight = supportedWeight;
    p->topStackCode = topStackCode;
    p->bottomStackCode = bottomStackCode;
    p->combiCode = combiCode;
    p->loadOnOutside = loadOnOutside;
    p->noOverhangOnTop = noOverhangOnTop;
    p->optional = optional;
    p->kind = kind;
    p->factor = 1.0;
    p->matching.Clear();
    p->supportStartL = 0;
    p->supportStartW = 0;
    if (nh > bd.maxStackCount) bd.maxStackCount = nh;
    return *p;
}

// The support zone of one unit: its extent along and across the length as its rotation lays it,
// and how far in from each end its support must reach.
void UnitSupport(const tConfigInfo& config, int32_t rotation, const TContainerInfo& container, tBlockLayout& out) noexcept {
    const double f = std::min(config.SupportFactor(container), 0.99);
    const double overhang = container.settings.absmaxunitoverhang;
    const bool even = (rotation & 1) == 0;
    out.extentL = even ? config.length : config.width;
    out.extentW = even ? config.width : config.length;
    out.insetL = std::max(f * out.extentL, out.extentL - overhang);
    out.insetW = std::max(f * out.extentW, out.extentW - overhang);
}

// How many of the levels 0 .. nh - 1 of a block stand at the bottom: a prefix, since a level's
// offset grows with it.
int32_t BottomLevels(double stepH, int32_t nh) noexcept {
    if (nh < 1 || !TolEqual(0 * stepH, 0.0)) return 0;
    int32_t lo = 1;   // levels below lo stand at the bottom
    int32_t hi = nh;  // level hi does not, or is past the end
    while (lo < hi) {
        const int32_t mid = lo + (hi - lo) / 2;
        if (TolEqual(mid * stepH, 0.0)) {
            lo = mid + 1;
        } else {
            hi = mid;
        }
    }
    return lo;
}

// What filling every slot of a plain block one by one gives the package, worked out for the block
// as a whole: the same values, bit for bit, at a cost that does not grow with the block.
void LayOutBlock(tBData& bd, tPackageInfo& p, tBoxInfo& box, int32_t rotation, tConfigInfo& config, double stepH,
                 const TContainerInfo& container) {
    p.box = &box;
    p.rotation = rotation;
    p.config = &config;
    p.rollAxis = config.rollAxis;
    p.matching = config.matching;

    const int64_t n = p.slotCount;
    const int64_t perLevel = static_cast<int64_t>(p.nl) * p.nw;
    p.units = static_cast<int32_t>(std::clamp<int64_t>(n * config.units, INT32_MIN, INT32_MAX));

    // Units above the bottom of a box that nests add its step, and that share of their effective
    // volume; the slot order decides how bottom and upper units take turns in the sums.
    const int32_t bottom = BottomLevels(stepH, p.nh);
    const bool stepCounts = box.hasStackHeight && config.IsUpright() && bottom < p.nh;
    p.grossOrigVolume = RepeatedSum(0.0, config.effVolume, n);
    if (!stepCounts) {
        // Equal terms give equal sums.
        p.volume = config.volume == config.effVolume ? p.grossOrigVolume : RepeatedSum(0.0, config.volume, n);
        p.origVolume = p.grossOrigVolume;
    } else {
        const double upperOrig = SafeDiv(box.nestedVolumeStep, config.volume, 0.0) * config.effVolume;
        double vol = 0;
        double orig = 0;
        auto add = [&](int64_t bottomUnits, int64_t upperUnits) {
            vol = RepeatedSum(RepeatedSum(vol, config.volume, bottomUnits), box.nestedVolumeStep, upperUnits);
            orig = RepeatedSum(RepeatedSum(orig, config.effVolume, bottomUnits), upperOrig, upperUnits);
        };
        if (container.loadBottomToTop) {
            add(bottom * perLevel, (p.nh - bottom) * perLevel);
        } else {
            // Row by row; the rows are bounded by the container length, never by the count.
            for (int32_t l = 0; l < p.nl; ++l) {
                add(static_cast<int64_t>(bottom) * p.nw, static_cast<int64_t>(p.nh - bottom) * p.nw);
            }
        }
        p.volume = vol;
        p.origVolume = orig;
    }

    // The levels' offsets grow one way: the lowest and the highest are the extremes.
    p.topLayerBottom = std::max(std::max(p.topLayerBottom, 0 * stepH), (p.nh - 1) * stepH);

    p.weight = RepeatedSum(0.0, config.stackWeight, n);
    p.sequence = std::min(p.sequence, box.sequence);
    p.batch = box.batch;
    p.group = box.group;
    p.cost = RepeatedSum(0.0, BDataFeature(bd, ftrDolmeth) ? box.cost : config.units * box.cost, n);
    p.qvalue = RepeatedSum(0.0, config.units * box.qValue, n);
    p.notOnFloor = p.notOnFloor || (config.notOnFloor && bottom > 0);
    p.minUnitHeight = std::min(p.minUnitHeight, config.height);

    tBlockLayout layout;
    layout.levelsOutermost = container.loadBottomToTop;
    layout.unitL = config.length;
    layout.unitW = config.width;
    layout.stepH = stepH;
    UnitSupport(config, rotation, container, layout);
    p.SetBlockLayout(layout);

    // The support starts grow with the row and the column: the first and the last slot hold the
    // extremes.
    const tBoxinpack first = p.Slot(0);
    const tBoxinpack last = p.Slot(p.slotCount - 1);
    p.supportStartL = std::max(std::max(p.supportStartL, first.supportStartL), last.supportStartL);
    p.supportStartW = std::max(std::max(p.supportStartW, first.supportStartW), last.supportStartW);
}

}  // namespace

// Fixed boxes keep their unspaced dimensions beside the spaced ones. While the box still carries the
// spaced dimensions last set (or the same quarter-turned, as the box data's turn leaves them), the
// unspaced ones are the base; dimensions set anew since become the new base.
void SpaceFixedBox(tFixedboxInfo& f, double marginL, double marginW, double marginH) noexcept {
    if (f.spacingApplied && f.height == f.spacedHeight && f.length == f.spacedLength && f.width == f.spacedWidth) {
        // unchanged since the last spacing
    } else if (f.spacingApplied && f.height == f.spacedHeight && f.length == f.spacedWidth &&
               f.width == f.spacedLength) {
        std::swap(f.unspacedLength, f.unspacedWidth);
    } else {
        f.unspacedLength = f.length;
        f.unspacedWidth = f.width;
        f.unspacedHeight = f.height;
    }
    f.SetDims(f.unspacedLength + marginL, f.unspacedWidth + marginW, f.unspacedHeight + marginH);
    f.spacedLength = f.length;
    f.spacedWidth = f.width;
    f.spacedHeight = f.height;
    f.spacingApplied = true;
}

void AddPackage(tBData& bd, bool singleBox, uint8_t productType, int32_t nl, int32_t nw, int32_t nh,
                uint8_t bottomTopOnly, double length, double width, double height, double supportedWeight,
                int32_t topStackCode, int32_t bottomStackCode, int32_t combiCode, bool loadOnOutside,
                bool noOverhangOnTop, bool optional, uint8_t kind) {
    NewPackage(bd, singleBox, productType, nl, nw, nh, bottomTopOnly, length, width, height, supportedWeight,
               topStackCode, bottomStackCode, combiCode, loadOnOutside, noOverhangOnTop, optional, kind, true);
}

void SetPackageBox(tBData& bd, int32_t index, tBoxInfo& box, int32_t rotation, tConfigInfo& config, double offL,
                   double offW, double offH, bool firstInRow, const TContainerInfo& container) {
    if (bd.packages.empty()) return;
    tPackageInfo& p = *bd.packages.back();
    const std::span<tBoxinpack> slots = p.StoredSlots();
    if (index < 0 || index >= static_cast<int32_t>(slots.size())) return;
    tBoxinpack& s = slots[static_cast<std::size_t>(index)];
    s.box = &box;
    s.rotation = rotation;
    s.config = &config;
    s.offL = offL;
    s.offW = offW;
    s.offH = offH;

    if (index == 0) {
        p.box = &box;
        p.rotation = rotation;
        p.config = &config;
        p.rollAxis = config.rollAxis;
        p.matching = config.matching;
    } else {
        if (p.config != nullptr && config.stackId != p.config->stackId) {
            p.spreadAllowed = false;
            p.stackOnSame = false;
        }
        p.matching = p.matching.IsEmpty() ? config.matching : (p.matching & config.matching);
    }
    p.units += config.units;

    const bool onBottom = TolEqual(offH, 0.0);
    if (onBottom || !box.hasStackHeight || !config.IsUpright()) {
        p.volume += config.volume;
        p.origVolume += config.effVolume;
    } else {
        // A nested unit above the bottom one adds only its increment, and that share of its
        // effective volume; a configuration of no volume has no share to give.
        p.volume += box.nestedVolumeStep;
        p.origVolume += SafeDiv(box.nestedVolumeStep, config.volume, 0.0) * config.effVolume;
    }
    p.grossOrigVolume += config.effVolume;

    p.topLayerBottom = std::max(p.topLayerBottom, offH);
    // A configuration without length or width has no rows to count.
    s.indexL = Trunc32(SafeDiv(offL, config.length, 0.0));
    s.indexW = Trunc32(SafeDiv(offW, config.width, 0.0));
    s.firstInRow = firstInRow;
    s.atBottom = onBottom;

    p.weight += config.stackWeight;
    p.sequence = std::min(p.sequence, box.sequence);
    p.batch = box.batch;
    p.group = box.group;

    if (BDataFeature(bd, ftrDolmeth)) {
        p.cost += box.cost;
    } else {
        p.cost += config.units * box.cost;
    }
    p.qvalue += config.units * box.qValue;

    p.notOnFloor = p.notOnFloor || (config.notOnFloor && onBottom);
    p.minUnitHeight = std::min(p.minUnitHeight, config.height);

    tBlockLayout u;
    UnitSupport(config, rotation, container, u);
    s.supportStartL = offL + u.insetL;
    s.supportEndL = offL + u.extentL - u.insetL;
    s.supportStartW = offW + u.insetW;
    s.supportEndW = offW + u.extentW - u.insetW;
    p.supportStartL = std::max(p.supportStartL, s.supportStartL);
    p.supportStartW = std::max(p.supportStartW, s.supportStartW);
}

bool FitsDiagonally(const T3DBaseObject& obj, const T3DBaseObject& rect) noexcept {
    const double D = std::max(rect.length, rect.width);
    const double d = std::min(rect.length, rect.width);
    const double B = std::max(obj.length, obj.width);
    const double s = std::min({obj.length, obj.width, obj.height});
    if (B <= D) return s <= d;
    // The width taken by a B x s rectangle whose diagonal position spans exactly D; B > D keeps the
    // root's argument and the denominator positive.
    const double B2 = B * B;
    const double s2 = s * s;
    const double need = (std::sqrt(B2 + s2 - D * D) * (B2 - s2) + 2 * B * s * D) / (B2 + s2);
    return need <= d;
}

void TryAddPackage(tBData& bd, tBoxInfo& box, tConfigInfo& config, int32_t nl, int32_t nw, int32_t nh,
                   const TContainerInfo& container, bool rowsOnly, int32_t rotation) {
    if (nl < 1 || nw < 1 || nh < 1) return;
    const int64_t e = static_cast<int64_t>(nl) * nw * nh;
    const bool nests = BlockNests(box, config);

    if (config.bottomTopOnly != 0 && config.maxStack < nh) return;
    if (e > 1 && !container.WithinValueMax(static_cast<double>(e) * box.cost)) return;
    if (e > 1 && TolGreater(static_cast<double>(e) * box.qValue, 1.0)) return;
    if (box.maxNumPerContainer >= 1 && box.maxNumPerContainer < e) return;
    if (BDataFeature(bd, ftrMarnovi) && ((config.IsSomewhatTall() && nh > 1) || (config.IsCompact() && nh > 2) ||
                                         (box.topType == ttTapered && nh > 1))) {
        return;
    }
    if (container.isPallet && !(config.bottomTopOnly != 0 && config.maxStack > 1) && !config.UsesNesting() &&
        config.IsTall() && nh > 1) {
        return;
    }
    // Under same-code stacking a flat block of several units is no block, but units one high have no
    // other: single units turned this way and that left floor a flat block fills.
    if (container.settings.stacksamecodeonly && nh == 1 && static_cast<int64_t>(nl) * nw > 1 && config.maxStack != 1) {
        return;
    }
    if (box.pickQuantity >= 1 && box.pickQuantity < e) return;
    if (!BDataFeature(bd, ftrVantric) && !bd.singlePlainBoxType && nh > 1 && container.compactInHeight &&
        TolGreater(nh * config.height, container.height)) {
        if (!config.BottomOnly() && !config.TopOnly() && !box.IsRoll() && !nests) return;
    }
    if (rowsOnly && nl > 1 && nw > 1) return;
    if (box.IsRoll() && TolEqual(config.length, config.width) && (nl > 1 || nw > 1)) return;
    if (box.loadOnOutside && nw > 1) return;

    // The share of the container that one block may take along each axis.
    double fL = 1.0;
    if (nl != 1 && !container.isPallet) {
        fL = bd.sizeFracA;
        // Without usable volume the batch and group shares are unknown and do not lower the fraction.
        if (bd.mixedSequences && box.batch != nullptr && container.usableVolume > 0) {
            fL = std::min(fL, 1.1 * box.batch->volumeTotal / container.usableVolume);
        }
        if (box.group != nullptr && box.group->IsGroup() && container.usableVolume > 0) {
            fL = std::min(fL, 1.1 * box.group->volumeTarget / container.usableVolume);
        }
    }
    const double fW = nw == 1 ? 1.0 : static_cast<double>(bd.sizeFracW);
    const double fH = (nh == 1 || config.TopOnly() || nests) ? 1.0 : static_cast<double>(bd.sizeFracB);

    double length;
    double width;
    if (config.length > container.length && BDataFeature(bd, ftrDiagonallyOk) &&
        FitsDiagonally(config, container)) {
        length = 0.99 * container.length;
        width = 0.99 * container.width;
    } else {
        length = nl * config.length;
        width = (nw - 1) * config.clampSpace / 2 + nw * config.width;
    }
    const double height =
        nests ? (nh - 1) * (box.stackHeight + config.heightPadding) + config.height : nh * config.height;

    // A block that repeats a predefined unit load of the box is left to that configuration.
    if (e > 1) {
        for (const auto& other : box.configs) {
            const tConfigInfo& c = *other;
            if (&c == &config || c.units <= 1 || c.isPredefinedLayer) continue;
            if (e * config.units == c.units && TolEqual(c.length, length) && TolEqual(c.width, width) &&
                TolEqual(c.height, height)) {
                return;
            }
        }
    }
    if (!TolLessEqual(length, fL * container.length + config.lengthPadding)) return;
    if (!TolLessEqual(width, fW * container.WidthLessMargin() + config.widthPadding)) return;
    if (!TolLessEqual(height, fH * container.height + config.heightPadding)) return;

    box.largestBlock = static_cast<int32_t>(std::max<int64_t>(box.largestBlock, e));
    // Plain blocks make up most of a package list and can hold thousands of units: their slots are
    // worked out when asked for, never kept.
    tPackageInfo& p = NewPackage(bd, true, static_cast<uint8_t>(box.productType), nl, nw, nh, config.bottomTopOnly,
                                 length, width, height, config.maxSupportedWeight - (nh - 1) * config.stackWeight,
                                 config.stackCode, config.stackCode, box.combiCode, box.loadOnOutside,
                                 box.noOverhangOnTop, box.optional, kBlockKind, false);
    if (p.slotCount < 1) return;
    const double stepH = nests ? box.stackHeight + config.heightPadding : config.height;
    LayOutBlock(bd, p, box, rotation, config, stepH, container);
}

void ApplyUnitSpacing(tBData& bd, const TContainerInfo& container) {
    const TXMLSettings& s = container.settings;
    for (tBoxInfo* box : bd.activeBoxes) {
        const bool roll = box->IsRoll();
        for (auto& c : box->configs) {
            c->length = c->origLength + s.unitlengthmargin + c->lengthPadding;
            c->height = c->origHeight + s.unitheightmargin + c->heightPadding;
            // A round item gets the same spacing all round.
            c->width = roll ? c->origWidth + s.unitlengthmargin + c->lengthPadding
                            : c->origWidth + s.unitwidthmargin + c->widthPadding;
        }
    }
    for (auto& f : bd.fixedBoxes) {
        const bool roll = f->box != nullptr && f->box->IsRoll();
        SpaceFixedBox(*f, s.unitlengthmargin, roll ? s.unitlengthmargin : s.unitwidthmargin, s.unitheightmargin);
    }
    bd.UpdateDimensionStats();
    bd.minLengthAtPrep = bd.minLength;
    bd.minWidthAtPrep = bd.minWidth;
    bd.minUnitLength = bd.minLength;
    bd.maxUnitLength = bd.maxLength;
    bd.minUnitHeight = bd.minHeight;
    bd.maxUnitHeight = bd.maxHeight;
    bd.minFootprintSide = std::max(bd.minLength, bd.minWidth);
}

bool NoBoxMustGoBelow(const tBData& bd, const tConfigInfo& config, std::span<const int32_t> counts) noexcept {
    if (!BDataFeature(bd, ftrHZV)) return true;
    for (const tBoxInfo* box : bd.activeBoxes) {
        if (box->OwnsConfig(&config)) continue;
        const auto ix = static_cast<std::size_t>(box->index);
        const int32_t n = box->index >= 0 && ix < counts.size() ? counts[ix] : 0;
        int32_t code = 0;
        if (!box->StackCodeForUnits(n, code)) continue;
        if (!bd.CanStackOn(code, config.stackCode, 1, 1) && bd.CanStackOn(config.stackCode, code, 1, 1)) return false;
    }
    return true;
}

int32_t StackOrderOfTie(const tBData& bd, const tConfigInfo& a, int32_t seqA, const tConfigInfo& b,
                        int32_t seqB) noexcept {
    // Codes alone would put a unit that carries little below a heavy one, which then cannot stack.
    const auto standsOn = [&bd](const tConfigInfo& upper, int32_t seqU, const tConfigInfo& lower, int32_t seqL) {
        return bd.CanStackOn(upper.stackCode, lower.stackCode, seqU, seqL) &&
               TolLessEqual(upper.stackWeight, lower.maxSupportedWeight) && !upper.BottomOnly() && !lower.TopOnly();
    };
    const bool bOnA = standsOn(b, seqB, a, seqA);
    const bool aOnB = standsOn(a, seqA, b, seqB);
    if (bOnA != aOnB) return bOnA ? 1 : -1;
    // Each may carry the other: the one that carries more goes below, where the other's units may
    // still come to stand on it; the weaker one below ends the stack at its limit.
    if (bOnA) {
        if (TolGreater(a.maxSupportedWeight, b.maxSupportedWeight)) return 1;
        if (TolGreater(b.maxSupportedWeight, a.maxSupportedWeight)) return -1;
        return 0;
    }
    if (bd.stackSameSequenceOnly && seqA != seqB) return 0;
    // Neither on the other: the one the other may come to stand above through codes between them
    // goes first, else it ends under nothing of the job's matrix.
    const bool bAboveA = bd.StackChainExists(b.stackCode, a.stackCode);
    const bool aAboveB = bd.StackChainExists(a.stackCode, b.stackCode);
    if (bAboveA == aAboveB) return 0;
    return bAboveA ? 1 : -1;
}

int32_t MaxFitAnyContainer(const tBData& bd, const tBoxInfo& box, const TCData& containers) noexcept {
    const bool strict = bd.options != nullptr && bd.options->configsequenceisstrict;
    int32_t best = 0;
    for (const TContainerInfo& c : containers.containers) {
        // A unit without volume sets no volume bound: every container is worth the estimate.
        const int64_t bound =
            TolGreater(box.unitVolume, 0.0) ? Trunc64(c.usableVolume / box.unitVolume) : INT64_MAX;
        if (bound > best) {
            best = std::max(best, box.CapacityInSpace(box.remaining, strict, c.length, c.width, c.height));
        }
    }
    return best;
}

int32_t MinContainersNeeded(const tBData& bd) noexcept {
    if (!BDataFeature(bd, ftrCallomere)) return 0;
    int32_t n = 0;
    for (const tBoxInfo* box : bd.activeBoxes) {
        if (box->maxNumPerContainer == 1) n = std::max(n, box->remaining);
    }
    return n;
}

}  // namespace trv
