/*
 * Turns a product's given sizes into placed sizes for an orientation code, and tests one placement
 * against containers, spaces and other placements. The orientation helpers depend only on the code
 * and sizes passed in; the methods read the configuration's own sizes, limits and matching set.
 * Where a method here reads the owning box type directly, it first allows for a null owner. Sizes
 * and weights are compared with tolerances, so near-equal placements can count as equal.
 */
#include "packing/config_info.hpp"

#include <algorithm>

#include "foundation/features.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"
#include "packing/space_data.hpp"

namespace trv {

// Code 3 places a 10 x 6 x 4 product as 4 x 6 x 10, standing on its given end. The orientation
// predicates in the header rely on this table: 3 and 6 put H along the length, 4 and 5 along the
// width.
TPlacedDims PlacedDims(int32_t code, double L, double W, double H) noexcept {
    switch (code) {
        case 2: return {W, L, H};
        case 3: return {H, W, L};
        case 4: return {W, H, L};
        case 5: return {L, H, W};
        case 6: return {H, L, W};
        default: return {L, W, H};
    }
}

// Two codes share each result, so sizes alone cannot tell 3 from 4; SameAs therefore compares the
// orientation itself for these products.
TPlacedDims SofaPlacedDims(int32_t code, double L, double W, double H) noexcept {
    switch (code) {
        case 3:
        case 4: return {H, W, L};
        case 5:
        case 6: return {L, H, W};
        default: return {L, W, H};
    }
}

// The axis follows the place where PlacedDims puts H, so the two switches must change together.
uint8_t RollAxisForCode(int32_t code) noexcept {
    switch (code) {
        case 1:
        case 2: return diBottomTop;
        case 4:
        case 5: return diLeftRight;
        case 3:
        case 6: return diBackFront;
        default: return kNotRound;
    }
}

// Each pair keeps H on the same placed axis and exchanges L and W. Applying it twice gives the
// code back.
int32_t PartnerOrientation(int32_t code) noexcept {
    switch (code) {
        case 1: return 2;
        case 2: return 1;
        case 3: return 6;
        case 6: return 3;
        case 4: return 5;
        case 5: return 4;
        default: return code;
    }
}

tConfigInfo::tConfigInfo(tBoxInfo* owner, double l, double w, double h, bool fromCfg)
    : t3DObject(l, w, h),
      box(owner),
      fromConfig(fromCfg),
      volume(l * w * h),
      origLength(l),
      origWidth(w),
      origHeight(h),
      effVolume(l * w * h) {}

bool tConfigInfo::MatchesContainer(const TContainerInfo& container) const noexcept {
    return SetsIntersect(matching, container.matching);
}

bool tConfigInfo::MatchesSpace(const tSpaceData& space) const noexcept {
    return SetsIntersect(matching, space.matching);
}

bool tConfigInfo::LinkedConfig(const tConfigInfo*& config, bool follow) const noexcept {
    if (linkedConfig == nullptr) return false;
    if (follow) config = linkedConfig;
    return true;
}

// Criteria apply in order: top size, supported weight, own weight. A lower supported weight within
// 1% still reaches the last one, so both directions can hold: with equal tops, 1000 beats 995 on
// supported weight, yet the 995 one wins in reverse if it is heavier.
bool tConfigInfo::PreferredOver(const tConfigInfo& other) const noexcept {
    const double mine = TopSupportSize();
    const double theirs = other.TopSupportSize();
    if (!WithinFraction(mine, theirs, 0.02)) return TolGreater(mine, theirs);
    if (TolGreater(maxSupportedWeight, other.maxSupportedWeight)) return true;
    if (!WithinFraction(maxSupportedWeight, other.maxSupportedWeight, 0.01)) return false;
    return TolGreater(weight, other.weight);
}

bool tConfigInfo::SameAs(const tConfigInfo& other) const noexcept {
    if (units != other.units) return false;
    if (!TolEqual(length, other.length) || !TolEqual(width, other.width) || !TolEqual(height, other.height)) {
        return false;
    }
    if (!WithinFraction(weight, other.weight, 0.03)) return false;
    if (!(matching == other.matching)) return false;
    if (priority != other.priority) return false;
    if (box != nullptr && box->IsSofaOrComplex() && orientation != other.orientation) return false;
    // A roll as long as it is round has one size lying along, lying across and standing: only its
    // axis tells them apart.
    if (rollAxis != other.rollAxis) return false;
    if (!WithinFraction(maxSupportedWeight, other.maxSupportedWeight, 0.03)) return false;
    return stackQty == other.stackQty && stackCode == other.stackCode && bottomTopOnly == other.bottomTopOnly &&
           maxStack == other.maxStack;
}

// The cap holds for each axis, not for the product: maxn 3 can still give 27. A 5 x 4 floor takes
// 2 x 2 units of size 2 x 2, times the stack count.
int32_t tConfigInfo::CountInSpace(int32_t maxn, double l, double w, double h) const noexcept {
    const double nl = static_cast<double>(std::min<int64_t>(Trunc64(l / length), maxn));
    const double nw = static_cast<double>(std::min<int64_t>(Trunc64(w / width), maxn));
    const double nh = static_cast<double>(std::min<int32_t>(StackCount(h), maxn));
    return Trunc32(nl * nw * nh);
}

bool tConfigInfo::FitsThroughDoor(const TContainerInfo& container) const noexcept {
    if (!TolLessEqual(origLength, container.doorLength) || !TolLessEqual(origWidth, container.doorWidth)) {
        return false;
    }
    if (container.options != nullptr && container.options->isVantric) return true;
    // A unit higher than its box type needs only the box height to pass: a 2.0 high unit of a 1.0
    // high box clears a 1.2 door.
    const double needed = box != nullptr ? std::min(origHeight, box->height) : origHeight;
    return TolGreaterEqual(container.doorHeight, needed);
}

namespace {

bool Vashtol(const TContainerInfo& container) noexcept {
    return container.options != nullptr && container.options->isVashtol;
}

}  // namespace

// Normally the strictest of the three factors wins; under isVashtol the box type's factor alone
// counts, which is 0 without an owner.
double tConfigInfo::SupportFactorOwn(const TContainerInfo& container) const noexcept {
    const double b = box != nullptr ? box->minSupportFactor : 0;
    double f = Vashtol(container) ? b : std::max({minSupportFactor, b, container.minSupportFactor});
    if (rollAxis == diBottomTop) f *= 0.9;
    return f;
}

// Differs from SupportFactorOwn only under isVashtol, where the container can lower the demand:
// box 0.8 and container 0.6 give 0.6 here but 0.8 there.
double tConfigInfo::SupportFactor(const TContainerInfo& container) const noexcept {
    const double b = box != nullptr ? box->minSupportFactor : 0;
    const double c = container.minSupportFactor;
    double f = Vashtol(container) ? std::min(b, c) : std::max({minSupportFactor, b, c});
    // A standing roll needs a tenth less support, so 0.8 becomes 0.72.
    if (rollAxis == diBottomTop) f *= 0.9;
    return f;
}

}  // namespace trv
