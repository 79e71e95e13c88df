/*
 * Checks the tolerant comparisons and the geometry built on them, then byte sets, product type
 * parsing and the owning list TObjList. The comparisons come first because the range, rectangle
 * and circle tests rest on the same rule: an overlap no larger than the tolerance of 1e-5 counts
 * as touching. They are tried on hand-picked pairs and then against reference formulas in long
 * double. The list tests use objects that log their own destruction, so each step can be checked
 * for what was freed, in what order, and what was handed back to the caller.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "foundation/geometry_basics.hpp"
#include "foundation/obj_list.hpp"
#include "foundation/prod_type.hpp"

namespace trv {
namespace {

// --- Tolerant compares: the boundary is where ports go wrong. ---

struct CompareCase {
    double a, b;
    // Expected result of each comparison. Values within the tolerance are equal, and then neither
    // strict comparison may hold while both inclusive ones do.
    bool equal, lessEqual, less, greater, greaterEqual;
};

TEST(TolerantCompare, BoundariesAroundTolerance) {
    const CompareCase cases[] = {
        // a, b, =, <=, <, >, >=
        {1000, 1000, true, true, false, false, true},
        {1000, 1000.00002, false, true, true, false, false},
        {1000, 1000.000005, true, true, false, false, true},
        {1000.000005, 1000, true, true, false, false, true},
        {1000.00002, 1000, false, false, false, true, true},
        {0, 9e-6, true, true, false, false, true},
        {0, 1.1e-5, false, true, true, false, false},
        {-1.1e-5, 0, false, true, true, false, false},
        {-5, 5, false, true, true, false, false},
        {5, -5, false, false, false, true, true},
    };
    // The trace names the pair, but std::to_string prints six decimals, so some values that differ
    // by less than that look alike in a failure message.
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.a) + " vs " + std::to_string(c.b));
        EXPECT_EQ(TolEqual(c.a, c.b), c.equal);
        EXPECT_EQ(TolLessEqual(c.a, c.b), c.lessEqual);
        EXPECT_EQ(TolLess(c.a, c.b), c.less);
        EXPECT_EQ(TolGreater(c.a, c.b), c.greater);
        EXPECT_EQ(TolGreaterEqual(c.a, c.b), c.greaterEqual);
    }
}

TEST(TolerantCompare, ToleranceIsTheExtendedConstant) {
    // The double nearest 1e-5 lies just above the extended 1e-5: a difference of exactly that
    // double is beyond the tolerance. A double-precision port gets this pair the other way round.
    const double d = 1e-5;
    // In each of these four checks the difference is d itself, so the result depends solely on
    // whether d is above or below the tolerance constant.
    EXPECT_FALSE(TolEqual(d, 0.0));
    EXPECT_TRUE(TolGreater(d, 0.0));
    EXPECT_TRUE(TolLess(0.0, d));
    EXPECT_FALSE(TolLessEqual(d, 0.0));
}

TEST(TolerantCompare, SameAsExtendedPrecisionEverywhere) {
    // The reference: every difference formed and compared in long double.
    const auto refEqual = [](double a, double b) { return std::fabs(static_cast<long double>(a) - b) <= 1e-5L; };
    // The plain a < b test settles ordered pairs first; the subtraction matters only when a is
    // equal to or above b.
    const auto refLessEqual = [](double a, double b) { return a < b || static_cast<long double>(a) - b <= 1e-5L; };
    const auto refLess = [](double a, double b) { return static_cast<long double>(b) - a > 1e-5L; };
    const auto refGreater = [](double a, double b) { return static_cast<long double>(a) - b > 1e-5L; };
    const auto refGreaterEqual = [](double a, double b) { return a > b || static_cast<long double>(b) - a <= 1e-5L; };

    // The magnitude of the base decides how coarse the doubles around it are. Near 1e9
    // neighbouring doubles are about 1.2e-7 apart, so a + 1e-5 is already rounded noticeably,
    // while around 0 the offsets survive almost exactly.
    const double bases[] = {0, 1e-7, 0.3, 1, 99.99, 1000, 2400.5, 1e6, 123456.789, 1e9, -1000, -0.5};
    // The offsets crowd the tolerance from both sides, with a few clearly inside or outside it as
    // a control.
    const double offsets[] = {1e-5, 1e-5 + 1e-15, 1e-5 - 1e-15, 1e-5 + 1e-11, 1e-5 - 1e-11, 1.0000001e-5,
                              0.9999999e-5, 2e-5, 5e-6, 0, 1e-3};
    // Counts the compared pairs so that an emptied table or a broken loop cannot pass unnoticed.
    int checked = 0;
    for (double b : bases) {
        for (double off : offsets) {
            for (double sign : {1.0, -1.0}) {
                double a = b + sign * off;
                // Walk a few ulps either side: the boundary falls between neighbouring doubles.
                for (int step = 0; step < 8; ++step) a = std::nextafter(a, -1e300);
                // The first loop went eight doubles down, so these sixteen steps run from eight
                // below the starting value to seven above it.
                for (int step = 0; step < 16; ++step, a = std::nextafter(a, 1e300)) {
                    // Both argument orders are tried, because the one-sided comparisons give
                    // different answers when swapped.
                    for (const auto& [x, y] : {std::pair{a, b}, std::pair{b, a}}) {
                        // An assertion that stops the test is used here, since one wrong constant
                        // would otherwise report thousands of failures.
                        ASSERT_EQ(TolEqual(x, y), refEqual(x, y)) << x << " " << y;
                        ASSERT_EQ(TolLessEqual(x, y), refLessEqual(x, y)) << x << " " << y;
                        ASSERT_EQ(TolLess(x, y), refLess(x, y)) << x << " " << y;
                        ASSERT_EQ(TolGreater(x, y), refGreater(x, y)) << x << " " << y;
                        ASSERT_EQ(TolGreaterEqual(x, y), refGreaterEqual(x, y)) << x << " " << y;
                        ++checked;
                    }
                }
            }
        }
    }
    // The full count is 12 bases * 11 offsets * 2 signs * 16 steps * 2 orders = 8448.
    EXPECT_GT(checked, 8000);
    const double inf = std::numeric_limits<double>::infinity();
    // Infinity minus infinity is NaN, so two equal infinities do not count as close. The last pair
    // differs by 2e308, which overflows a double, so an implementation that subtracts in double
    // must still give the answer of the reference.
    for (const auto& [x, y] : {std::pair{inf, inf}, std::pair{inf, 0.0}, std::pair{-inf, 5.0}, std::pair{1e308, -1e308}}) {
        EXPECT_EQ(TolEqual(x, y), refEqual(x, y));
        EXPECT_EQ(TolLessEqual(x, y), refLessEqual(x, y));
        EXPECT_EQ(TolGreater(x, y), refGreater(x, y));
        // The arguments are swapped so that this comparison sees the large value on its right-hand
        // side.
        EXPECT_EQ(TolGreaterEqual(y, x), refGreaterEqual(y, x));
    }
}

// Any comparison with NaN is false, so an implementation that returns the negation of the opposite
// comparison, such as "not greater" for "less or equal", would fail here.
TEST(TolerantCompare, NaNIsNeverCloseOrOrdered) {
    const double nan = std::nan("");
    EXPECT_FALSE(TolEqual(nan, 0));
    EXPECT_FALSE(TolLessEqual(nan, 0));
    EXPECT_FALSE(TolGreaterEqual(0, nan));
    EXPECT_FALSE(TolLess(0, nan));
    EXPECT_FALSE(TolGreater(nan, 0));
}

TEST(MarginCompare, FractionAndDistance) {
    // The allowed gap is a tenth of 100, which is 10: 91 is 9 away and passes, 89 is 11 away and
    // does not.
    EXPECT_TRUE(WithinFraction(91, 100, 0.1));
    EXPECT_FALSE(WithinFraction(89, 100, 0.1));
    EXPECT_FALSE(WithinFraction(100, 89, 0.1));  // symmetric
    EXPECT_TRUE(WithinFraction(90, 100, 0.1));   // the share itself is inside
    EXPECT_TRUE(WithinDistance(1, 3, 2.5));
    EXPECT_FALSE(WithinDistance(1, 3, 1.5));
    EXPECT_TRUE(WithinDistance(3, 1, 2));
    EXPECT_FALSE(WithinDistance(1, 1.000001, 0));  // no tolerance here
}

// --- Ranges, rectangles and circles ---

TEST(RangesOverlap, TouchingAndNearlyTouchingAreApart) {
    struct Case { double min1, max1, min2, max2; bool overlap; };
    // The shared length decides: 1 - 0.999995 is 0.000005 and below the tolerance, 1 - 0.99998 is
    // 0.00002 and above it.
    const Case cases[] = {
        {0, 1, 1, 2, false},          // touching
        {0, 1, 0.999995, 2, false},   // sharing less than the tolerance
        {0, 1, 0.99998, 2, true},     // sharing more
        {0, 1, 0.9, 2, true},
        {1, 2, 0, 1, false},          // touching, other order
        {0, 10, 2, 3, true},          // containment
        {0, 1, 5, 6, false},          // apart
        {0, 0, 0, 0, false},          // empty ranges never overlap
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.min1) + ".." + std::to_string(c.max1) + " / " + std::to_string(c.min2));
        EXPECT_EQ(RangesOverlap(c.min1, c.max1, c.min2, c.max2), c.overlap);
        // Overlap is mutual, so exchanging the two ranges must not change the answer.
        EXPECT_EQ(RangesOverlap(c.min2, c.max2, c.min1, c.max1), c.overlap);
    }
    // Each rectangle is passed as its x range followed by its y range, and both axes have to
    // overlap.
    EXPECT_TRUE(RectsOverlap(0, 2, 0, 2, 1, 3, 1, 3));
    EXPECT_FALSE(RectsOverlap(0, 2, 0, 2, 1, 3, 2, 3));  // touching in y only
}

TEST(PointsCloserThan, StrictByMoreThanTolerance) {
    // The points are exactly 5 apart (3, 4, 5). The limit must exceed that by more than the
    // tolerance, so 5.000005 is still not enough.
    EXPECT_TRUE(PointsCloserThan(0, 0, 3, 4, 5.0001));
    EXPECT_FALSE(PointsCloserThan(0, 0, 3, 4, 5));
    EXPECT_FALSE(PointsCloserThan(0, 0, 3, 4, 5.000005));
}

TEST(CircleOverlapsRect, CornerAndCentreLineCases) {
    // Extent of the rectangle tested against the circle, x range first.
    struct Case { double bx1, bx2, by1, by2; bool overlap; };
    // Circle of radius 1 about (1, 1), inscribed in 0..2 x 0..2.
    const Case cases[] = {
        {1.9, 3, 1.9, 3, false},   // corner 1.27 away
        {1.5, 3, 1.5, 3, true},    // corner 0.71 away
        {0.5, 3, 1.9, 3, true},    // spans the centre line x = 1
        {-1, 0.1, -1, 0.1, false}, // the lower-left corner region
        {-1, 0.5, -1, 0.5, true},
        {1.5, 3, -1, 0.5, true},   // beyond in x, before in y
        {-1, 0.1, 1.9, 3, false},  // before in x, beyond in y
        {2, 3, 0, 2, false},       // rectangles only touch
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.bx1) + "," + std::to_string(c.by1));
        EXPECT_EQ(CircleOverlapsRect(0, 2, 0, 2, c.bx1, c.bx2, c.by1, c.by2), c.overlap);
    }
    // Corner exactly on the circle: touching is not overlapping.
    EXPECT_FALSE(CircleOverlapsRect(0, 10, 0, 10, 8, 12, 9, 12));  // (8, 9) is 5 from (5, 5)
}

TEST(CirclesOverlap, DistanceAgainstRadiusSum) {
    // Diameter 10 at (0,0)..(10,10); the other circle moves along the diagonal.
    EXPECT_FALSE(CirclesOverlap(0, 10, 0, 10, 10, 20, 0, 10));     // touching
    // The bounding squares overlap, but the centres are 7.5 apart on both axes, about 10.6, which
    // is more than the radius sum of 10. At 6 and 6 the distance is about 8.5 and the circles do
    // overlap.
    EXPECT_FALSE(CirclesOverlap(0, 10, 0, 10, 7.5, 17.5, 7.5, 17.5));
    EXPECT_TRUE(CirclesOverlap(0, 10, 0, 10, 6, 16, 6, 16));
    EXPECT_TRUE(CirclesOverlap(0, 10, 0, 10, 9.9999, 19.9999, 0, 10));
    // The circles share only 0.000005 here, which is within the tolerance and counts as touching;
    // 0.0001 in the line above is a real overlap.
    EXPECT_FALSE(CirclesOverlap(0, 10, 0, 10, 9.999995, 19.999995, 0, 10));
    // Radii come from the x extent.
    EXPECT_TRUE(CirclesOverlap(0, 10, 4, 6, 9, 19, 4, 6));
}

TEST(Coords, AtMostAndDiffer) {
    const T3DCoord a{1, 2, 3};
    EXPECT_TRUE(CoordsAtMost(a, {1, 2, 3}));
    // Being above the other coordinate by less than the tolerance still counts as at most.
    EXPECT_TRUE(CoordsAtMost(a, {1 - 5e-6, 2, 3}));
    // One failing component is enough: length and width match, but the height is above by 0.00002.
    EXPECT_FALSE(CoordsAtMost(a, {1, 2, 3 - 2e-5}));
    EXPECT_TRUE(CoordsAtMost(a, {5, 5, 5}));
    // Small deviations in two components are not added up; each one is compared with the tolerance
    // on its own.
    EXPECT_FALSE(CoordsDiffer(a, {1 + 5e-6, 2 - 5e-6, 3}));
    EXPECT_TRUE(CoordsDiffer(a, {1, 2, 3.0001}));
    EXPECT_TRUE(CoordsDiffer(a, {1, 1.9999, 3}));
    T3DDim d;
    d.SetDims(1, 2, 3);
    EXPECT_EQ(d.length + d.width + d.height, 6);
}

TEST(ByteSet, MembersAndOutOfRangeValues) {
    TByteSet s;
    EXPECT_TRUE(s.IsEmpty());
    s.Include(0);
    // 0 and 255 are the ends of the range, and 63 and 64 lie on either side of a 64-bit boundary,
    // where an indexing slip would show.
    s.Include(63);
    s.Include(64);
    s.Include(255);
    s.Include(256);  // ignored
    s.Include(-1);   // ignored
    EXPECT_EQ(s.Count(), 4);
    EXPECT_TRUE(s.Contains(255));
    EXPECT_FALSE(s.Contains(256));
    EXPECT_FALSE(s.Contains(-1));
    EXPECT_FALSE(s.Contains(1));
    s.Exclude(63);
    EXPECT_FALSE(s.Contains(63));
    EXPECT_TRUE(s.Contains(64));
    TByteSet t;
    t.Include(64);
    EXPECT_EQ((s & t), t);
    // The set now holds 0, 64 and 255, and 64 is already a member, so the union still counts 3.
    EXPECT_EQ((s | t).Count(), 3);
}

TEST(Swap, IntAndBool) {
    int32_t a = 1, b = 2;
    SwapInt(a, b);
    EXPECT_EQ(a, 2);
    EXPECT_EQ(b, 1);
    bool x = true, y = false;
    SwapBool(x, y);
    EXPECT_FALSE(x);
    EXPECT_TRUE(y);
}

TEST(StrToProdType, WordsInAnyCase) {
    struct Case { const char* text; TProdType type; };
    // Cylinders are recognised by their first eight letters, so any text after "cylinder" is
    // accepted, while "Cylinde" is one letter short. The other words must match as a whole, and
    // whatever is not recognised becomes a box.
    const Case cases[] = {
        {"Box", ptBox}, {"BOX", ptBox}, {"", ptBox}, {"unknown", ptBox},
        {"roll", ptBox}, {"ROLL", ptBox}, {"Tube", ptBox},  // a single word is not a roll
        {"Cylinder/Roll/Tube", ptRoll}, {"cylinder/roll/tube", ptRoll},
        {"Cylinder", ptRoll}, {"CYLINDER lying", ptRoll}, {"cylinders", ptRoll},
        {"Cylinde", ptBox},
        {"sofa", ptSofa}, {"Pallet", ptPallet}, {"complex", ptComplex}, {"LIQUID", ptLiquid},
        {"Virtual", ptVirtual}, {"bulk", ptBulk}, {"Trapezoid", ptBox},
        {" Box", ptBox}, {"Bulk ", ptBox},  // no trimming: anything else is a box
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(StrToProdType(c.text), c.type);
    }
}

// --- TObjList: ownership is the point. ---

struct Tracked {
    // Keeps a reference to the log, which therefore has to outlive the object.
    explicit Tracked(std::vector<std::string>& log, std::string n) : log_(log), name(std::move(n)) {}
    // Runs once for each object freed, so the log shows both the set of freed objects and their
    // order.
    ~Tracked() { log_.push_back(name); }
    std::vector<std::string>& log_;
    std::string name;
};

class ObjListTest : public ::testing::Test {
protected:
    // Lives in the fixture, so it outlasts the lists and pointers local to a test body, whose
    // destructors still write to it.
    std::vector<std::string> destroyed;
    std::unique_ptr<Tracked> Make(const char* n) { return std::make_unique<Tracked>(destroyed, n); }
    // Joins the names in list order and shows a null entry as a dash, so one string comparison
    // checks both content and order.
    static std::string Names(const TObjList<Tracked>& l) {
        std::string s;
        for (const auto& p : l) s += p ? p->name : "-";
        return s;
    }
};

TEST_F(ObjListTest, ReverseOrders) {
    // Covers lengths 0, 1, 4 and 5, since an odd count leaves a middle element in place and an
    // even one does not.
    TObjList<Tracked> l;
    l.Reverse();
    EXPECT_EQ(l.Count(), 0);
    l.Add(Make("a"));
    l.Reverse();
    EXPECT_EQ(Names(l), "a");
    l.Add(Make("b"));
    l.Add(Make("c"));
    l.Add(Make("d"));
    l.Reverse();
    EXPECT_EQ(Names(l), "dcba");
    l.Add(Make("e"));
    l.Reverse();
    EXPECT_EQ(Names(l), "eabcd");
    // Reversing only moves the owned pointers; no object may be destroyed on the way.
    EXPECT_TRUE(destroyed.empty());
}

TEST_F(ObjListTest, DeleteFreesOrKeeps) {
    TObjList<Tracked> l;
    l.Add(Make("a"));
    l.Add(Make("b"));
    l.Add(Make("c"));
    // Ownership passes to the caller: the entry leaves the list, but the object lives as long as
    // this pointer does.
    auto kept = l.DeleteButKeep(1);
    EXPECT_TRUE(destroyed.empty());
    EXPECT_EQ(kept->name, "b");
    EXPECT_EQ(Names(l), "ac");
    // Index 0 is "a"; the remaining "c" moves down to that index and is the one replaced next.
    l.DeleteAndFree(0);
    EXPECT_EQ(destroyed, std::vector<std::string>{"a"});
    l.Put(0, Make("x"));  // the replaced object is owned, so it goes
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "c"}));
    l.Delete(0);
    EXPECT_EQ(destroyed.back(), "x");
    EXPECT_EQ(l.Count(), 0);
}

TEST_F(ObjListTest, ClearWithFreeSkipsNilEntriesFirstToLast) {
    TObjList<Tracked> l;
    l.Tag = 7;
    l.Add(Make("a"));
    l.Add(nullptr);
    l.Add(Make("b"));
    l.Add(nullptr);
    // A null entry takes up a position and counts like any other.
    EXPECT_EQ(l.Count(), 4);
    EXPECT_EQ(l.Get(1), nullptr);
    l.ClearWithFree();
    EXPECT_EQ(l.Count(), 0);
    // Null entries leave no trace in the log, and the real objects go from first to last.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"a", "b"}));
    EXPECT_EQ(l.Tag, 7);
}

TEST_F(ObjListTest, DestructionFreesAndFreeKeepingObjectsHandsBack) {
    std::vector<std::unique_ptr<Tracked>> back;
    {
        // The list is on the heap inside a scope, so it is gone before the log is read below.
        auto l = std::make_unique<TObjList<Tracked>>();
        l->Add(Make("a"));
        l->Add(Make("b"));
        l->Exchange(0, 1);
        EXPECT_EQ(Names(*l), "ba");
        // The lookup goes by the pointer, so it returns the position after the exchange.
        EXPECT_EQ(l->IndexOf(l->Get(1)), 1);
        // The objects move into the returned vector in list order, and the emptied list has
        // nothing left to free when it goes out of scope.
        back = l->FreeKeepingObjects();
        EXPECT_EQ(l->Count(), 0);
    }
    EXPECT_TRUE(destroyed.empty());
    ASSERT_EQ(back.size(), 2u);
    EXPECT_EQ(back[0]->name, "b");
    {
        TObjList<Tracked> l;
        l.Add(Make("c"));
        l.Insert(0, Make("d"));
        l.Add(nullptr);
    }
    // The log holds only this second list's objects, first to last; "a" and "b" are still owned by
    // the vector.
    EXPECT_EQ(destroyed, (std::vector<std::string>{"d", "c"}));
}

TEST_F(ObjListTest, BadIndexRaisesListError) {
    TObjList<Tracked> l;
    l.Add(Make("a"));
    EXPECT_THROW(l.Get(1), std::out_of_range);
    EXPECT_THROW(l.Get(-1), std::out_of_range);
    EXPECT_THROW(l.Delete(3), std::out_of_range);
    EXPECT_THROW(l.Exchange(0, 1), std::out_of_range);
    // With one entry, 1 is the position just past the end, so 2 would leave a hole.
    EXPECT_THROW(l.Insert(2, nullptr), std::out_of_range);
    // The failed calls must leave the list as it was.
    EXPECT_EQ(Names(l), "a");
}

}  // namespace
}  // namespace trv
