// The engines' base geometry classes and the placement operations beyond the pairwise relations:
// fit and same-size tests, quarter turns and width mirroring, face moves, corner directions, grid
// snapping, matching neighbours and log texts. Free functions, the object worked on first.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "foundation/base_object.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

// Base of the engines' box types, configurations and packages.
class t3DObject : public T3DBaseObject {
public:
    using T3DBaseObject::T3DBaseObject;
    t3DObject() = default;
};

// Base of the engines' placed spaces: containers, zones, blocks, drops, corner spots.
class t3DSpace : public T3DBaseSpace {
public:
    using T3DBaseSpace::T3DBaseSpace;
    t3DSpace() = default;
};

// roundAxis value of a plain box.
inline constexpr uint8_t ShapeNotRound = 4;

// A placed item that may be a cylinder about one axis (roundAxis 0 to 2, the TDirection ordinal).
class t3DShape : public t3DSpace {
public:
    uint8_t kind = 0;  // carried for the engines
    uint8_t roundAxis = ShapeNotRound;

    t3DShape() = default;
    t3DShape(double l, double w, double h, const T3DCoord& c, uint8_t aRoundAxis, uint8_t aKind) noexcept
        : t3DSpace(l, w, h, c), kind(aKind), roundAxis(aRoundAxis) {}

    using T3DBaseSpace::Startup;
    // Reuse for a new placement; diagonal stays as it is.
    void Startup(double l, double w, double h, const T3DCoord& c, uint8_t aRoundAxis, uint8_t aKind) noexcept {
        T3DBaseSpace::Startup(l, w, h, c);
        roundAxis = aRoundAxis;
        kind = aKind;
    }
};

// --- Fit and size tests (no rotation unless named) ---

inline bool ObjectFitsSpace(const T3DBaseObject& obj, const T3DBaseSpace& space) noexcept {
    return TolLessEqual(obj.length, space.length) && TolLessEqual(obj.width, space.width) &&
           TolLessEqual(obj.height, space.height);
}

inline bool SameDims(const T3DBaseSpace& space, const T3DBaseObject& obj) noexcept {
    return TolEqual(space.length, obj.length) && TolEqual(space.width, obj.width) &&
           TolEqual(space.height, obj.height);
}

inline bool SameDimsRotated(const T3DBaseObject& a, const T3DBaseObject& b) noexcept {
    const auto same = [&a](double l, double w, double h) {
        return TolEqual(a.length, l) && TolEqual(a.width, w) && TolEqual(a.height, h);
    };
    return same(b.length, b.width, b.height) || same(b.width, b.length, b.height) ||
           same(b.length, b.height, b.width) || same(b.height, b.length, b.width) ||
           same(b.height, b.width, b.length) || same(b.width, b.height, b.length);
}

// --- Quarter turn of the floor plan (the right side comes to the back) and width mirroring ---

inline void TransposeSpace(const T3DBaseObject& container, T3DBaseSpace& space) noexcept {
    const double oldL = space.crd.lcoord;
    space.crd.lcoord = container.width - (space.crd.wcoord + space.width);
    space.crd.wcoord = oldL;
    const double oldLength = space.length;
    space.length = space.width;
    space.width = oldLength;
}

inline void TransposeRect(const T3DBaseObject& container, double& lmin, double& lmax, double& wmin,
                          double& wmax) noexcept {
    const double oldLmin = lmin, oldLmax = lmax;
    lmin = container.width - wmax;
    lmax = container.width - wmin;
    wmin = oldLmin;
    wmax = oldLmax;
}

inline void TransposePoint(const T3DBaseObject& container, double& l, double& w) noexcept {
    const double oldL = l;
    l = container.width - w;
    w = oldL;
}

inline void MirrorRangeInWidth(const T3DBaseObject& container, double& lo, double& hi) noexcept {
    const double oldLo = lo;
    lo = container.width - hi;
    hi = container.width - oldLo;
}

// --- Changing a space in place ---

inline void SetLCoord(T3DBaseSpace& space, double value) noexcept { space.crd.lcoord = value; }
inline void SetWCoord(T3DBaseSpace& space, double value) noexcept { space.crd.wcoord = value; }

inline void GrowBackBy(T3DBaseSpace& space, double d) noexcept {
    space.length += d;
    space.crd.lcoord -= d;
}
inline void GrowLeftBy(T3DBaseSpace& space, double d) noexcept {
    space.width += d;
    space.crd.wcoord -= d;
}
inline void ShrinkLeftBy(T3DBaseSpace& space, double d) noexcept {
    space.width -= d;
    space.crd.wcoord += d;
}

// Through the virtual MoveBy, so classes that drag dependent data along keep doing so.
inline void MoveMinTo(T3DBaseSpace& space, TDirection direction, double& shift, double pos) {
    shift = pos - space.MinExtent(direction);
    space.MoveBy(shift, direction);
}
inline void MoveMaxTo(T3DBaseSpace& space, TDirection direction, double& shift, double pos) {
    shift = pos - space.MaxExtent(direction);
    space.MoveBy(shift, direction);
}

// Replaces copy (whatever it held) by a fresh space with space's dimensions and corner.
void RenewSpaceCopy(const T3DBaseSpace& space, std::unique_ptr<t3DSpace>& copy);

// --- Direction and grid tests ---

// Along which axis the point continues from the corner space.crd: 0 forward in length on the same
// width and height, 2 straight above, 1 rightward at the same height; false when none.
inline bool CornerDirection(const T3DBaseSpace& space, const T3DCoord& crd, uint8_t& direction,
                            double maxheightdiff) noexcept {
    direction = 4;
    const bool heightsClose = TolLessEqual(space.crd.hcoord, crd.hcoord + maxheightdiff) &&
                              TolGreaterEqual(space.crd.hcoord, crd.hcoord - maxheightdiff);
    const bool sameW = TolEqual(crd.wcoord, space.crd.wcoord);
    if (!TolEqual(crd.lcoord, space.crd.lcoord)) {
        if (sameW && heightsClose && TolGreater(crd.lcoord, space.crd.lcoord)) direction = 0;
    } else if (sameW && TolGreater(crd.hcoord, space.crd.hcoord)) {
        direction = 2;
    } else if (heightsClose && TolGreater(crd.wcoord, space.crd.wcoord)) {
        direction = 1;
    }
    return direction != 4;
}

// The candidate-spot variant: either sign along length or width, any height when straight above.
inline bool SpotCornerDirection(const T3DBaseSpace& spot, const T3DCoord& crd, uint8_t& direction,
                                double maxheightdiff) noexcept {
    direction = 4;
    const bool heightsClose = TolLessEqual(spot.crd.hcoord, crd.hcoord + maxheightdiff) &&
                              TolGreaterEqual(spot.crd.hcoord, crd.hcoord - maxheightdiff);
    const bool sameW = TolEqual(crd.wcoord, spot.crd.wcoord);
    if (!TolEqual(crd.lcoord, spot.crd.lcoord)) {
        if (sameW && heightsClose) direction = 0;
    } else if (sameW) {
        direction = 2;
    } else if (heightsClose) {
        direction = 1;
    }
    return direction != 4;
}

// Is pos a whole number of steps from the space's back (left) face, with a whole step still inside?
inline bool OnGridInSpace(const T3DBaseSpace& space, bool alongWidth, double pos, double step) noexcept {
    const double start = alongWidth ? space.left() : space.back();
    const double end = alongWidth ? space.right() : space.front();
    if (TolEqual(pos, start)) return true;
    // A zero step has no grid beyond the start (the original divided by zero here).
    if (step == 0.0) return false;
    if (TolGreaterEqual(pos, start) && TolLessEqual(pos + step, end)) {
        const double u = (pos - start) / step;
        const double n = std::nearbyint(u);  // ties to even
        return std::fabs(static_cast<long double>(u) - n) <= TolEps;
    }
    return false;
}

// Is other a neighbour of self in the direction kind names, with the same cross-section on the
// contact side? kind 0 behind (any distance), 1 in front touching, 2 left (any distance),
// 3 right touching, 4 and above below touching. gap is the distance for kinds 0 and 2.
inline bool MatchingNeighbour(const T3DBaseSpace& self, const T3DBaseSpace& other, uint8_t kind,
                              double& gap) noexcept {
    gap = 0.0;
    switch (kind) {
        case 0:
            if (TolLessEqual(other.front(), self.back()) && TolEqual(self.left(), other.left()) &&
                TolEqual(self.right(), other.right()) && TolEqual(self.bottom(), other.bottom()) &&
                TolEqual(self.top(), other.top())) {
                gap = self.back() - other.front();
                return true;
            }
            return false;
        case 1:
            return TolEqual(self.front(), other.back()) && TolEqual(self.left(), other.left()) &&
                   TolEqual(self.right(), other.right()) && TolEqual(self.bottom(), other.bottom()) &&
                   TolEqual(self.top(), other.top());
        case 2:
            if (TolLessEqual(other.right(), self.left()) && TolEqual(self.back(), other.back()) &&
                TolEqual(self.front(), other.front()) && TolEqual(self.bottom(), other.bottom()) &&
                TolEqual(self.top(), other.top())) {
                gap = self.left() - other.right();
                return true;
            }
            return false;
        case 3:
            return TolEqual(self.right(), other.left()) && TolEqual(self.back(), other.back()) &&
                   TolEqual(self.front(), other.front()) && TolEqual(self.bottom(), other.bottom()) &&
                   TolEqual(self.top(), other.top());
        default:
            return TolEqual(self.bottom(), other.top()) && TolEqual(self.back(), other.back()) &&
                   TolEqual(self.front(), other.front()) && TolEqual(self.left(), other.left()) &&
                   TolEqual(self.right(), other.right());
    }
}

// --- Measures ---

// Sort key of a candidate corner spot.
inline double SpotCornerSum(const T3DBaseSpace& spot) noexcept { return spot.back() + spot.left() + spot.bottom(); }

// Not clipped: negative when the footprints are apart on one axis.
inline double FootprintOverlapArea(const T3DBaseSpace& a, const T3DBaseSpace& b) noexcept {
    return (std::min(a.right(), b.right()) - std::max(a.left(), b.left())) *
           (std::min(a.front(), b.front()) - std::max(a.back(), b.back()));
}

// --- Texts for the engine log ---

// prefix + " back - front | left - right | bottom - top", two decimals each.
std::string SpaceExtentsText(const T3DBaseSpace& space, std::string_view prefix);
// prefix + [" index |"] + " xyz: l w h | length x width x height"; index -1 leaves the index out.
std::string SpaceDimsText(const T3DBaseSpace& space, std::string_view prefix, int32_t index);

}  // namespace trv
