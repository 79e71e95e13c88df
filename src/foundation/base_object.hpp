// A box by its dimensions (T3DBaseObject) and a box placed at a corner (T3DBaseSpace): the base of
// every engine class with a size. The relations between two placed boxes are declared here and
// defined inline in spatial_relations.hpp, which this header pulls in at its end.
#pragma once

#include <algorithm>
#include <cstdint>

#include "foundation/geometry_basics.hpp"

namespace trv {

enum TDirection : uint8_t {
    diBackFront,  // length axis
    diLeftRight,  // width axis
    diBottomTop,  // height axis
};

// The fixed underlying type lets this enum be passed by value before its enumerators are known, as
// OnOutsideOf does. The full definition has to name the same type.
enum TSide : uint8_t;  // spatial_relations.hpp
struct TPlatform;      // spatial_relations.hpp

// Picks the coordinate that belongs to an axis, so that callers can run one piece of code over all
// three directions.
inline double CoordComponent(const T3DCoord& c, TDirection direction) noexcept {
    switch (direction) {
        case diBackFront: return c.lcoord;
        case diLeftRight: return c.wcoord;
        case diBottomTop: return c.hcoord;
    }
    // Reached when direction holds a value outside the three enumerators; the result is then zero
    // and not undefined.
    return 0.0;
}

// The dimensions are public and stored as given: no constructor or setter here checks for zero or
// negative values, so a caller that needs a real box has to ensure it.
class T3DBaseObject {
public:
    double length = 0.0;
    double width = 0.0;
    double height = 0.0;

    T3DBaseObject() = default;
    T3DBaseObject(double l, double w, double h) noexcept : length(l), width(w), height(h) {}
    // Copies and moves are spelled out because the declared destructor would otherwise suppress
    // the implicit moves, and declaring the moves alone would delete the copies.
    T3DBaseObject(const T3DBaseObject&) = default;
    T3DBaseObject& operator=(const T3DBaseObject&) = default;
    T3DBaseObject(T3DBaseObject&&) = default;
    T3DBaseObject& operator=(T3DBaseObject&&) = default;
    // Engine objects are owned through base pointers in lists; destruction must reach the real type.
    virtual ~T3DBaseObject() = default;

    void ChangeLength(double newlength) noexcept { length = newlength; }
    void ChangeWidth(double newwidth) noexcept { width = newwidth; }
    void ChangeHeight(double newheight) noexcept { height = newheight; }
    void SetDims(double newlength, double newwidth, double newheight) noexcept {
        ChangeLength(newlength);
        ChangeWidth(newwidth);
        ChangeHeight(newheight);
    }
    // A negative amount shrinks the box; nothing stops a dimension at zero.
    void AddToLength(double add) noexcept { length += add; }
    void AddToWidth(double add) noexcept { width += add; }
    void AddToHeight(double add) noexcept { height += add; }

    // Exact on purpose: a square footprint counts as longer than wide.
    bool LongerThanWide() const noexcept { return length >= width; }
    double FootPrint() const noexcept { return length * width; }
    // The footprint after taking a correction off each side: 120 by 80 with corrections 10 and 5
    // gives 110 * 75 = 8250.
    double FootPrint(double lcorr, double wcorr) const noexcept { return (length - lcorr) * (width - wcorr); }
    double DimsVolume() const noexcept { return length * width * height; }

    double Extent(TDirection direction) const noexcept {
        switch (direction) {
            case diBackFront: return length;
            case diLeftRight: return width;
            case diBottomTop: return height;
        }
        return 0.0;
    }

    // Takes startcoord as the back-left-bottom corner and returns the opposite one. Each component
    // is read before the same one is written, so both arguments may be the same object.
    void CalcEndCoord(const T3DCoord& startcoord, T3DCoord& endcoord) const noexcept {
        endcoord.lcoord = startcoord.lcoord + length;
        endcoord.wcoord = startcoord.wcoord + width;
        endcoord.hcoord = startcoord.hcoord + height;
    }

    // Taller than long and than wide, by more than the tolerance.
    bool IsHighShape() const noexcept { return TolGreater(height, length) && TolGreater(height, width); }
    // The high-shape test on what remains of the box beyond crd, taken as an offset inside it. A
    // box 100 long, 80 wide and 120 high is high by itself, but from an offset of 30 in height
    // alone the remaining 90 no longer exceeds the length, so the answer is false.
    bool IsHighShapeAsOf(const T3DCoord& crd) const noexcept {
        const double h = height - crd.hcoord;
        const double l = length - crd.lcoord;
        const double w = width - crd.wcoord;
        return TolGreater(h, l) && TolGreater(h, w);
    }

    double LargestDim() const noexcept { return std::max(length, std::max(width, height)); }
};

// A box with a position. Code that needs real faces should go through back() to top(), which take
// diagonal into account; crd read directly means a different corner depending on that flag.
class T3DBaseSpace : public T3DBaseObject {
public:
    T3DCoord crd;
    // False: crd is the back-left-bottom corner. True: crd.lcoord is the front and crd.wcoord the
    // right side; crd.hcoord is the bottom either way.
    bool diagonal = false;

    // A unit box at the origin.
    T3DBaseSpace() noexcept : T3DBaseObject(1.0, 1.0, 1.0) {}
    T3DBaseSpace(double l, double w, double h, double lc, double wc, double hc) noexcept
        : T3DBaseObject(l, w, h), crd{lc, wc, hc} {}
    T3DBaseSpace(double l, double w, double h, const T3DCoord& c) noexcept : T3DBaseObject(l, w, h), crd(c) {}
    T3DBaseSpace(const T3DDim& d, const T3DCoord& c) noexcept
        : T3DBaseObject(d.length, d.width, d.height), crd(c) {}
    // Takes just the three dimensions from obj3D, whatever its real type; diagonal starts false,
    // as with the other constructors that take a coordinate.
    T3DBaseSpace(const T3DBaseObject& obj3D, const T3DCoord& c) noexcept
        : T3DBaseObject(obj3D.length, obj3D.width, obj3D.height), crd(c) {}
    T3DBaseSpace(const T3DBaseSpace&) = default;
    T3DBaseSpace& operator=(const T3DBaseSpace&) = default;
    T3DBaseSpace(T3DBaseSpace&&) = default;
    T3DBaseSpace& operator=(T3DBaseSpace&&) = default;
    ~T3DBaseSpace() override = default;

    // Reuse for a new placement; diagonal stays as it is.
    void Startup(double l, double w, double h, const T3DCoord& c) noexcept {
        SetDims(l, w, h);
        crd = c;
    }
    void Startup(const T3DBaseObject& obj, const T3DCoord& c) noexcept {
        SetDims(obj.length, obj.width, obj.height);
        crd = c;
    }

    // Partial copies: crd and dimensions, never diagonal.
    void CopyFrom(const T3DBaseSpace& space) noexcept {
        crd = space.crd;
        SetDims(space.length, space.width, space.height);
    }
    void Assign(const T3DBaseSpace& src) noexcept { CopyFrom(src); }

    // Faces (diagonal-aware except bottom/top, which are always measured from crd.hcoord).
    double back() const noexcept { return diagonal ? crd.lcoord - length : crd.lcoord; }
    // With length 100 and crd.lcoord 300, the box spans 300 to 400 when diagonal is false and 200
    // to 300 when it is true.
    double front() const noexcept { return diagonal ? crd.lcoord : crd.lcoord + length; }
    double left() const noexcept { return diagonal ? crd.wcoord - width : crd.wcoord; }
    double right() const noexcept { return diagonal ? crd.wcoord : crd.wcoord + width; }
    double bottom() const noexcept { return crd.hcoord; }
    double top() const noexcept { return crd.hcoord + height; }
    // The writers set the coordinate itself, whatever diagonal says.
    void SetBack(double v) noexcept { crd.lcoord = v; }
    void SetLeft(double v) noexcept { crd.wcoord = v; }
    void SetBottom(double v) noexcept { crd.hcoord = v; }

    // The three midpoints add half a dimension to crd and do not look at diagonal; Center works
    // from the faces instead. The two agree while diagonal is false.
    double lMid() const noexcept { return crd.lcoord + length / 2; }
    double wMid() const noexcept { return crd.wcoord + width / 2; }
    double hMid() const noexcept { return crd.hcoord + height / 2; }

    // The lower face on an axis, diagonal-aware through the face readers. With MaxExtent it gives
    // the range a box occupies, so front() is at least back() as long as the length is not
    // negative.
    double MinExtent(TDirection direction) const noexcept {
        switch (direction) {
            case diBackFront: return back();
            case diLeftRight: return left();
            case diBottomTop: return bottom();
        }
        return 0.0;
    }
    double MaxExtent(TDirection direction) const noexcept {
        switch (direction) {
            case diBackFront: return front();
            case diLeftRight: return right();
            case diBottomTop: return top();
        }
        return 0.0;
    }
    double Center(TDirection direction) const noexcept {
        switch (direction) {
            case diBackFront: return (back() + front()) / 2;
            case diLeftRight: return (left() + right()) / 2;
            case diBottomTop: return (top() + bottom()) / 2;
        }
        return 0.0;
    }
    double MinDim() const noexcept { return std::min(length, std::min(width, height)); }
    double MaxDim() const noexcept { return std::max(length, std::max(width, height)); }

    // Overridden by classes that move dependent data along with the box.
    virtual void MoveBy(double move, TDirection direction) {
        // Only crd changes, so both faces on the axis shift by the same amount whichever corner
        // crd stands for.
        switch (direction) {
            case diBackFront: crd.lcoord += move; break;
            case diLeftRight: crd.wcoord += move; break;
            case diBottomTop: crd.hcoord += move; break;
        }
    }
    // Writes crd directly and does not go through the virtual MoveBy, so an override that carries
    // dependent data along is not run from here.
    void Move3DBy(double lmove, double wmove, double hmove) noexcept {
        crd.lcoord += lmove;
        crd.wcoord += wmove;
        crd.hcoord += hmove;
    }
    // Sets the coordinate itself, like the Set writers: on a diagonal space the value becomes the
    // front or right face. It does not call MoveBy either.
    void MoveTo(double newcrd, TDirection direction) noexcept {
        switch (direction) {
            case diBackFront: crd.lcoord = newcrd; break;
            case diLeftRight: crd.wcoord = newcrd; break;
            case diBottomTop: crd.hcoord = newcrd; break;
        }
    }
    void MoveToCoord(const T3DCoord& newcoord) noexcept { crd = newcoord; }
    void MoveToCoord(double lc, double wc, double hc) noexcept { crd = T3DCoord{lc, wc, hc}; }

    // Move one face to newcrd, keeping the opposite face.
    void ExtendBackTo(double newcrd) noexcept {
        // The length has to be computed first, because back() still reads the old crd. With crd at
        // the back corner, back 100 and length 50, moving to 80 gives length 50 + 100 - 80 = 70,
        // and the front stays at 150.
        length = length + back() - newcrd;
        crd.lcoord = newcrd;
    }
    // With crd at the back corner the corner stays put and the length alone changes: length 50 and
    // front 150 extended to 180 gives 80. A newcrd short of the front shrinks the box in the same
    // way.
    void ExtendFrontTo(double newcrd) noexcept { length = length + newcrd - front(); }
    void ExtendLeftTo(double newcrd) noexcept {
        // Same order as in ExtendBackTo: left() must be read before crd.wcoord is overwritten.
        width = width + left() - newcrd;
        crd.wcoord = newcrd;
    }
    void ExtendRightTo(double newcrd) noexcept { width = width + newcrd - right(); }

    // Reflects inspace across the middle of this space on a floor axis; height is never mirrored.
    void MirrorSpaceInside(T3DBaseSpace& inspace, TDirection direction) const noexcept {
        // The mirrored back is as far from this back as the old front was from this front. In a
        // space from 0 to 1000, a box from 100 to 300 gets 0 + 1000 - 300 = 700 and then spans 700
        // to 900. The value is written as a back corner, so inspace is expected to have diagonal
        // false.
        if (direction == diBackFront)
            inspace.crd.lcoord = back() + front() - inspace.front();
        else if (direction == diLeftRight)
            inspace.crd.wcoord = left() + right() - inspace.right();
    }

    // --- Relations to a point or another placed box (spatial_relations.hpp) ---
    inline bool ContainsPoint(const T3DCoord& c) const noexcept;
    inline bool CoordSupported(const T3DCoord& c) const noexcept;

    inline bool Behind(const T3DBaseSpace& otherblock) const noexcept;
    inline bool InFrontOf(const T3DBaseSpace& otherblock) const noexcept;
    inline bool LeftOf(const T3DBaseSpace& otherblock) const noexcept;
    inline bool RightOf(const T3DBaseSpace& otherblock) const noexcept;
    inline bool OnOutsideOf(const T3DBaseSpace& otherblock, TSide side) const noexcept;
    inline bool DirectlyBehind(const T3DBaseSpace& otherblock, double maxlengthdiff) const noexcept;
    inline bool DirectlyLeftOf(const T3DBaseSpace& otherblock, double maxwidthdiff) const noexcept;

    inline bool Above(const T3DBaseSpace& otherblock, double nesting) const noexcept;
    inline bool PreciselyAbove(const T3DBaseSpace& otherblock, double nesting) const noexcept;
    inline bool Below(const T3DBaseSpace& otherblock) const noexcept;
    inline bool BelowOrNested(const T3DBaseSpace& otherblock) const noexcept;
    inline bool OnTopOf(const T3DBaseSpace& otherblock, double maxheightdiff) const noexcept;
    inline bool DirectlyAbove(const T3DBaseSpace& otherblock, double maxheightdiff) const noexcept;
    inline bool DirectlyBelow(const T3DBaseSpace& otherblock, double maxheightdiff) const noexcept;
    inline bool DirectlyBelow(const T3DCoord& startcoord, const T3DCoord& endcoord,
                              double maxheightdiff) const noexcept;
    inline bool DirectlyFullyBelow(const T3DBaseSpace& otherblock, double maxheightdiff) const noexcept;
    inline bool Supports3DSpace(const T3DBaseSpace& otherspace, double maxdiff) const noexcept;

    inline bool FullyContains(const T3DBaseSpace& inspace) const noexcept;
    inline bool Overlaps3DSpace(const T3DBaseSpace& otherspace) const noexcept;
    inline double Overlapped3DVolume(const T3DBaseSpace& otherspace) const noexcept;
    inline bool OverlapsLengthWidth(const T3DBaseSpace& space) const noexcept;
    inline bool OverlapsLengthHeight(const T3DBaseSpace& space) const noexcept;
    inline bool OverlapsWidthHeight(const T3DBaseSpace& space) const noexcept;
    inline double TopviewOverlapArea(const T3DBaseSpace& otherspace) const noexcept;
    inline bool TopviewOverlapping(const T3DBaseSpace& otherspace) const noexcept;
    inline double TopviewOverlap(const TPlatform& support) const noexcept;

private:
    // Shared more than the tolerance on one axis; touching faces never overlap.
    bool LengthOverlap(const T3DBaseSpace& o) const noexcept { return RangesOverlap(back(), front(), o.back(), o.front()); }
    bool WidthOverlap(const T3DBaseSpace& o) const noexcept { return RangesOverlap(left(), right(), o.left(), o.right()); }
    bool HeightOverlap(const T3DBaseSpace& o) const noexcept { return RangesOverlap(bottom(), top(), o.bottom(), o.top()); }
    // Both floor axes must overlap: boxes side by side share a length range but no width, and so
    // do not count. Height plays no part.
    bool FootprintsOverlap(const T3DBaseSpace& o) const noexcept { return LengthOverlap(o) && WidthOverlap(o); }
};

}  // namespace trv

#include "foundation/spatial_relations.hpp"
