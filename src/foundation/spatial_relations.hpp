// How two placed boxes stand to each other. Which side of the tolerance a touching or nearly
// touching pair falls on decides placements, so every bound below is deliberate: "a at most b" is
// TolLessEqual, "a at least b" TolGreaterEqual, "a exceeds b" TolGreater, "a equals b" TolEqual.
// Where a caller's margin is involved, the sum or difference with it is formed in double first.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/base_object.hpp"

namespace trv {

// The four vertical faces.
enum TSide : uint8_t {
    siBack,
    siRight,
    siFront,
    siLeft,
};

// The supporting top surface of an item, filled by the engines.
struct TPlatform {
    double back = 0.0;
    double front = 0.0;
    double left = 0.0;
    double right = 0.0;
    double realback = 0.0;
    double realfront = 0.0;
    double realleft = 0.0;
    double realright = 0.0;
    bool backinblock = false;
    bool frontinblock = false;
    bool leftinblock = false;
    bool rightinblock = false;
};

// Lower faces inclusive, upper faces exclusive, both shifted down by the tolerance.
inline bool T3DBaseSpace::ContainsPoint(const T3DCoord& c) const noexcept {
    return TolGreaterEqual(c.lcoord, back()) && TolGreater(front(), c.lcoord) &&
           TolGreaterEqual(c.wcoord, left()) && TolGreater(right(), c.wcoord) &&
           TolGreaterEqual(c.hcoord, bottom()) && TolGreater(top(), c.hcoord);
}

// Strictly inside the footprint; on the top face counts, on the bottom face does not.
inline bool T3DBaseSpace::CoordSupported(const T3DCoord& c) const noexcept {
    return TolGreater(front(), c.lcoord) && TolGreater(c.lcoord, back()) &&
           TolGreater(right(), c.wcoord) && TolGreater(c.wcoord, left()) &&
           TolLessEqual(c.hcoord, top()) && TolGreater(c.hcoord, bottom());
}

inline bool T3DBaseSpace::Behind(const T3DBaseSpace& o) const noexcept {
    return TolLessEqual(front(), o.back()) && WidthOverlap(o) && HeightOverlap(o);
}
inline bool T3DBaseSpace::InFrontOf(const T3DBaseSpace& o) const noexcept {
    return TolGreaterEqual(back(), o.front()) && WidthOverlap(o) && HeightOverlap(o);
}
inline bool T3DBaseSpace::LeftOf(const T3DBaseSpace& o) const noexcept {
    return TolLessEqual(right(), o.left()) && LengthOverlap(o) && HeightOverlap(o);
}
inline bool T3DBaseSpace::RightOf(const T3DBaseSpace& o) const noexcept {
    return TolGreaterEqual(left(), o.right()) && LengthOverlap(o) && HeightOverlap(o);
}
inline bool T3DBaseSpace::OnOutsideOf(const T3DBaseSpace& o, TSide side) const noexcept {
    switch (side) {
        case siBack: return Behind(o);
        case siRight: return RightOf(o);
        case siFront: return InFrontOf(o);
        case siLeft: return LeftOf(o);
    }
    return false;
}
inline bool T3DBaseSpace::DirectlyBehind(const T3DBaseSpace& o, double maxlengthdiff) const noexcept {
    const double f = front();
    return TolLessEqual(f, o.back()) && TolGreaterEqual(f, o.back() - maxlengthdiff) && WidthOverlap(o) &&
           HeightOverlap(o);
}
inline bool T3DBaseSpace::DirectlyLeftOf(const T3DBaseSpace& o, double maxwidthdiff) const noexcept {
    const double r = right();
    return TolLessEqual(r, o.left()) && TolGreaterEqual(r, o.left() - maxwidthdiff) && LengthOverlap(o) &&
           HeightOverlap(o);
}

// self may sink up to nesting into other.
inline bool T3DBaseSpace::Above(const T3DBaseSpace& o, double nesting) const noexcept {
    if (this == &o) return false;
    return TolGreaterEqual(bottom() + nesting, o.top()) && FootprintsOverlap(o);
}
// Same footprint, bottom exactly one nesting step above other's bottom (may overlap in height).
inline bool T3DBaseSpace::PreciselyAbove(const T3DBaseSpace& o, double nesting) const noexcept {
    if (this == &o) return false;
    return TolEqual(bottom() - nesting, o.bottom()) && TolEqual(back(), o.back()) && TolEqual(front(), o.front()) &&
           TolEqual(left(), o.left()) && TolEqual(right(), o.right());
}
inline bool T3DBaseSpace::Below(const T3DBaseSpace& o) const noexcept {
    if (this == &o) return false;
    return TolLessEqual(top(), o.bottom()) && FootprintsOverlap(o);
}
inline bool T3DBaseSpace::BelowOrNested(const T3DBaseSpace& o) const noexcept {
    return TolLessEqual(bottom(), o.bottom()) && FootprintsOverlap(o);
}
// An offset, not a range: self's bottom at other's top raised by maxheightdiff, within the tolerance.
inline bool T3DBaseSpace::OnTopOf(const T3DBaseSpace& o, double maxheightdiff) const noexcept {
    if (this == &o) return false;
    const double b = bottom();
    const double t = o.top();
    return TolGreaterEqual(b - maxheightdiff, t) && TolLessEqual(b, t + maxheightdiff) && FootprintsOverlap(o);
}
// A gap of at most maxheightdiff.
inline bool T3DBaseSpace::DirectlyAbove(const T3DBaseSpace& o, double maxheightdiff) const noexcept {
    const double b = bottom();
    const double t = o.top();
    return TolGreaterEqual(b, t) && TolLessEqual(b, t + maxheightdiff) && FootprintsOverlap(o);
}
inline bool T3DBaseSpace::DirectlyBelow(const T3DBaseSpace& o, double maxheightdiff) const noexcept {
    const double t = top();
    const double b = o.bottom();
    return TolLessEqual(t, b) && TolGreaterEqual(t, b - maxheightdiff) && FootprintsOverlap(o);
}
inline bool T3DBaseSpace::DirectlyBelow(const T3DCoord& startcoord, const T3DCoord& endcoord,
                                        double maxheightdiff) const noexcept {
    const double t = top();
    return TolLessEqual(t, startcoord.hcoord) && TolGreaterEqual(t, startcoord.hcoord - maxheightdiff) &&
           TolGreater(endcoord.lcoord, back()) && TolGreater(front(), startcoord.lcoord) &&
           TolGreater(endcoord.wcoord, left()) && TolGreater(right(), startcoord.wcoord);
}
inline bool T3DBaseSpace::DirectlyFullyBelow(const T3DBaseSpace& o, double maxheightdiff) const noexcept {
    const double t = top();
    const double b = o.bottom();
    return TolLessEqual(t, b) && TolGreaterEqual(t, b - maxheightdiff) && TolLessEqual(back(), o.back()) &&
           TolGreaterEqual(front(), o.front()) && TolLessEqual(left(), o.left()) &&
           TolGreaterEqual(right(), o.right());
}
inline bool T3DBaseSpace::Supports3DSpace(const T3DBaseSpace& o, double maxdiff) const noexcept {
    const double t = top();
    const double b = o.bottom();
    return TolLessEqual(t, b) && TolGreaterEqual(t, b - maxdiff) &&
           RectsOverlap(back(), front(), left(), right(), o.back(), o.front(), o.left(), o.right());
}

inline bool T3DBaseSpace::FullyContains(const T3DBaseSpace& in) const noexcept {
    return TolGreaterEqual(in.back(), back()) && TolLessEqual(in.front(), front()) &&
           TolGreaterEqual(in.left(), left()) && TolLessEqual(in.right(), right()) &&
           TolGreaterEqual(in.bottom(), bottom()) && TolLessEqual(in.top(), top());
}
inline bool T3DBaseSpace::Overlaps3DSpace(const T3DBaseSpace& o) const noexcept {
    return LengthOverlap(o) && WidthOverlap(o) && HeightOverlap(o);
}
inline double T3DBaseSpace::Overlapped3DVolume(const T3DBaseSpace& o) const noexcept {
    if (!Overlaps3DSpace(o)) return 0.0;
    return (std::min(front(), o.front()) - std::max(back(), o.back())) *
           (std::min(right(), o.right()) - std::max(left(), o.left())) *
           (std::min(top(), o.top()) - std::max(bottom(), o.bottom()));
}
inline bool T3DBaseSpace::OverlapsLengthWidth(const T3DBaseSpace& s) const noexcept {
    return RectsOverlap(back(), front(), left(), right(), s.back(), s.front(), s.left(), s.right());
}
inline bool T3DBaseSpace::OverlapsLengthHeight(const T3DBaseSpace& s) const noexcept {
    return RectsOverlap(back(), front(), bottom(), top(), s.back(), s.front(), s.bottom(), s.top());
}
inline bool T3DBaseSpace::OverlapsWidthHeight(const T3DBaseSpace& s) const noexcept {
    return RectsOverlap(left(), right(), bottom(), top(), s.left(), s.right(), s.bottom(), s.top());
}

// Touching in length counts as apart; in width only a real gap does, so width-touching pairs give
// a tiny area of either sign. Callers compare the area with the tolerance (TopviewOverlapping).
inline double T3DBaseSpace::TopviewOverlapArea(const T3DBaseSpace& o) const noexcept {
    if (!TolGreater(front(), o.back()) || !TolGreater(o.front(), back())) return 0.0;
    if (TolGreater(o.left(), right()) || TolGreater(left(), o.right())) return 0.0;
    return (std::min(front(), o.front()) - std::max(back(), o.back())) *
           (std::min(right(), o.right()) - std::max(left(), o.left()));
}
inline bool T3DBaseSpace::TopviewOverlapping(const T3DBaseSpace& o) const noexcept {
    return static_cast<long double>(TopviewOverlapArea(o)) > TolEps;
}
// No test and no clipping: only meaningful after a footprint test.
inline double T3DBaseSpace::TopviewOverlap(const TPlatform& support) const noexcept {
    return (std::min(front(), support.front) - std::max(back(), support.back)) *
           (std::min(right(), support.right) - std::max(left(), support.left));
}

}  // namespace trv
