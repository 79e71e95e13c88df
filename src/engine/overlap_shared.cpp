#include "engine/overlap_shared.hpp"

#include <algorithm>
#include <cmath>

#include "packing/box_info.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"
#include "packing/random_table.hpp"

namespace trv {

bool FitsContainerProfile(const TContainerInfo& c, const T3DBaseSpace& shape, bool farCornerCeiling) noexcept {
    if (TolGreater(shape.front(), c.length)) return false;
    if (TolGreater(shape.right(), c.AvailableWidth(shape.back(), shape.bottom()))) return false;
    if (TolGreater(shape.top(), c.CeilingHeightAt(shape.back(), shape.left()))) return false;
    return !farCornerCeiling || TolLessEqual(shape.top(), c.CeilingHeightAt(shape.front(), shape.right()));
}

double CornerDistance(const tCornerDistanceRule& rule, const T3DCoord& origin, const T3DBaseSpace& shape,
                      TDirection axis, const TContainerInfo& container, const T3DBaseSpace& s) noexcept {
    if (rule.drawnMix) {
        double a = std::fabs(origin.wcoord - shape.left());
        if (!rule.coin) a = container.width - a;
        const double along = container.loadBottomToTop ? shape.crd.hcoord : shape.crd.lcoord;
        return a + rule.drawnWeight * along + std::fabs(origin.lcoord - shape.back());
    }
    switch (axis) {
        case diLeftRight: return std::hypot(shape.back() - s.back(), shape.bottom() - s.bottom());
        case diBackFront:
            return std::min(std::hypot(shape.left() - s.left(), shape.bottom() - s.bottom()),
                            std::hypot(shape.right() - s.right(), shape.bottom() - s.bottom()));
        case diBottomTop: {
            const double dl = (shape.back() - s.back()) * rule.lengthFactor;
            return std::min(std::hypot(dl, shape.left() - s.left()), std::hypot(dl, shape.right() - s.right()));
        }
    }
    return 9999999.0;
}

bool AcceptCandidate(double& c, double best, double shapeWidth, bool drawnMix, TRandomWalk& walk) noexcept {
    if (drawnMix) {
        if (TolGreater(best - shapeWidth / 4, c)) return true;
        if (TolGreater(best + shapeWidth / 4, c)) return TolGreater(0.25, walk.NextRandom());
        return false;
    }
    c *= walk.RandomBetween(0.8, 1.2);
    return TolGreater(best, c);
}

bool LaidDownThoughItStands(const tPackageInfo& package, double height) noexcept {
    if (package.box == nullptr || (package.rollAxis != diBackFront && package.rollAxis != diLeftRight)) return false;
    for (const auto& c : package.box->configs)
        if (c != nullptr && c->rollAxis == diBottomTop && TolLessEqual(c->height, height)) return true;
    return false;
}

uint8_t RollAxisOfConstruction(int64_t n) noexcept {
    if (n <= 0 || n % 4 != 0) return kNotRound;
    switch ((n / 4) % 3) {
        case 1: return diBackFront;
        case 2: return diLeftRight;
        default: return diBottomTop;
    }
}

bool OffConstructionRollAxis(const tPackageInfo& package, const TContainerInfo& container, int64_t n) noexcept {
    const uint8_t axis = RollAxisOfConstruction(n);
    if (axis == kNotRound || package.box == nullptr || !package.IsRoll() || package.rollAxis == axis) return false;
    for (const auto& c : package.box->configs)
        if (c != nullptr && c->rollAxis == axis && TolLessEqual(c->length, container.length) &&
            TolLessEqual(c->width, container.width) && TolLessEqual(c->height, container.height))
            return true;
    return false;
}

}  // namespace trv
