/*
 * Pins down how TBigSet stores and combines sets of integers from 0 upwards. A size below 256 uses
 * a small form, a fixed field of 256 bits, and a larger size uses a byte array; adding an element
 * too big for the current form enlarges the set for good. The short tests fix one rule each, often
 * running the same steps in both forms. A long pseudo-random run then compares the class with a
 * simple model that keeps one flag per element.
 */
#include "foundation/big_set.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

namespace trv {
namespace {

using Elements = std::vector<int32_t>;

// Members above the size are allowed here. Make(10, {200}) still has size 10 but holds 200 in its
// field, which several tests below depend on.
TBigSet Make(int32_t size, std::initializer_list<int32_t> members) {
    TBigSet s(size);
    s.Add(members);
    return s;
}

TEST(BigSet, FormFollowsSizeAcrossThe256Boundary) {
    struct Case {
        int32_t size;
        int32_t bytes;  // 0 = small form
    };
    // The large form needs size / 8 + 1 bytes, because the size itself can be a member: 256 gives
    // 32 + 1 = 33, 300 gives 37 + 1 = 38 and 2000 gives 250 + 1 = 251.
    for (const Case& c : {Case{0, 0}, Case{10, 0}, Case{255, 0}, Case{256, 33}, Case{300, 38}, Case{2000, 251}}) {
        SCOPED_TRACE(c.size);
        TBigSet s(c.size);
        EXPECT_EQ(s.Size(), c.size);
        EXPECT_EQ(s.GetSizeInBits(), c.size);
        EXPECT_EQ(s.GetSizeInBytes(), c.bytes);
        EXPECT_TRUE(s.IsEmpty());
        // The top element of the range is a member like any other, in either form.
        s.Add(c.size);
        EXPECT_TRUE(s.Contains(c.size));
        EXPECT_EQ(s.Count(), 1);
        EXPECT_EQ(s.GetSizeInBytes(), c.bytes) << "adding within the range must not grow";
    }
}

TEST(BigSet, SmallSetGrowsIntoLargeKeepingMembers) {
    TBigSet s = Make(10, {3, 7});
    // 300 does not fit the 256-bit field, so the set changes form, and its size becomes exactly
    // the element added.
    s.Add(300);
    EXPECT_EQ(s.Size(), 300);
    EXPECT_EQ(s.GetSizeInBytes(), 38);
    EXPECT_EQ(s.GetElements(), (Elements{3, 7, 300}));
    EXPECT_EQ(s.Count(), 3);
    EXPECT_EQ(s.GetByte(0), (1 << 3) | (1 << 7));
    // Element e is bit e % 8 of byte e / 8. For 300 that is byte 37, bit 4, so the byte reads 16.
    EXPECT_EQ(s.GetByte(37), 1 << (300 % 8));
    // Bytes run from 0 to 37 here. An index past the end or below zero reads as 0.
    EXPECT_EQ(s.GetByte(38), 0);
    EXPECT_EQ(s.GetByte(-1), 0);

    s.Add(400);
    EXPECT_EQ(s.Size(), 400);
    EXPECT_EQ(s.GetSizeInBytes(), 51);
    EXPECT_EQ(s.GetElements(), (Elements{3, 7, 300, 400}));

    // Once large it stays large, even when emptied.
    s.Clear();
    EXPECT_TRUE(s.IsEmpty());
    EXPECT_EQ(s.GetSizeInBytes(), 51);
    EXPECT_FALSE(s.Contains(3));
}

TEST(BigSet, OutOfRangeElementsAreIgnoredOrFalse) {
    TBigSet large = Make(300, {1, 299});
    large.Add(-1);
    // Removing never changes the size, even for an element far above it, and a negative element is
    // ignored by both Add and Remove.
    large.Remove(-5);
    large.Remove(5000);
    EXPECT_EQ(large.GetElements(), (Elements{1, 299}));
    EXPECT_EQ(large.Size(), 300);
    EXPECT_FALSE(large.Contains(1000));
    EXPECT_FALSE(large.Contains(-1));

    TBigSet small = Make(10, {2});
    small.Add(200);  // within the 256-bit field: no growth
    EXPECT_EQ(small.GetSizeInBytes(), 0);
    EXPECT_TRUE(small.Contains(200));
    EXPECT_FALSE(small.Contains(256));
    EXPECT_FALSE(small.Contains(-3));
    // Count and GetElements look only up to the size.
    EXPECT_EQ(small.Count(), 1);
    EXPECT_EQ(small.GetElements(), (Elements{2}));

    // With a negative size no element lies in the range 0 to size, so nothing is counted or listed
    // whatever has been added.
    TBigSet negative(-4);
    negative.Add(1);
    EXPECT_EQ(negative.Count(), 0);
    EXPECT_TRUE(negative.GetElements().empty());
}

// Counting starts at element 0 but listing starts at 1, so the length of the list can be one less
// than the count.
TEST(BigSet, ElementZeroIsAMemberButNeverListed) {
    for (int32_t size : {10, 300}) {
        SCOPED_TRACE(size);
        TBigSet s(size);
        s.Add(0);
        EXPECT_TRUE(s.Contains(0));
        EXPECT_EQ(s.Count(), 1);
        EXPECT_FALSE(s.IsEmpty());
        EXPECT_TRUE(s.GetElements().empty());
        EXPECT_TRUE(s.ContainsOnly(0));
    }
}

TEST(BigSet, ArrayOperationsAndContainsOnly) {
    for (int32_t size : {20, 2000}) {
        SCOPED_TRACE(size);
        TBigSet s(size);
        s.Add({5});
        EXPECT_TRUE(s.ContainsOnly(5));
        s.Add({6, 9});
        EXPECT_FALSE(s.ContainsOnly(5));
        EXPECT_TRUE(s.Contains({5, 9}));
        EXPECT_FALSE(s.Contains({5, 7}));
        // Every set contains the empty list, as no element of it can be missing.
        EXPECT_TRUE(s.Contains(std::span<const int32_t>{}));
        // 11 was never a member; removing it along with the others has no effect.
        s.Remove({5, 9, 11});
        EXPECT_EQ(s.GetElements(), (Elements{6}));
    }
}

TEST(BigSet, InitialiseReplacesMembersAndSmallFormDoesNotGrow) {
    TBigSet small = Make(10, {1, 2});
    // Unlike Add, Initialise drops an element that the small field cannot hold, so 300 disappears
    // and the form stays small. A large set does grow, as the second half shows.
    small.Initialise({4, 300});
    EXPECT_EQ(small.GetSizeInBytes(), 0);
    EXPECT_EQ(small.GetElements(), (Elements{4}));

    TBigSet large = Make(300, {1, 2});
    large.Initialise({4, 500});
    EXPECT_EQ(large.Size(), 500);
    EXPECT_EQ(large.GetElements(), (Elements{4, 500}));
}

// Set algebra between sets of the same size, in both forms.
TEST(BigSet, SetOperationsInBothForms) {
    for (int32_t size : {10, 2000}) {
        SCOPED_TRACE(size);
        const TBigSet a = Make(size, {1, 2, 3});
        const TBigSet b = Make(size, {2, 3, 4});
        const TBigSet two = Make(size, {2});

        EXPECT_EQ(a.Subtract(two).GetElements(), (Elements{1, 3}));
        EXPECT_EQ(a.GetElements(), (Elements{1, 2, 3})) << "Subtract leaves its operands alone";
        const TBigSet common = a.Intersection(b);
        EXPECT_EQ(common.GetElements(), (Elements{2, 3}));
        EXPECT_EQ(common.Size(), size);

        EXPECT_TRUE(a.Contains(two));
        EXPECT_FALSE(two.Contains(a));
        EXPECT_TRUE(a.Equals(Make(size, {3, 2, 1})));
        EXPECT_FALSE(a.Equals(b));

        TBigSet c(size);
        c.Assign(b);
        EXPECT_TRUE(c.Equals(b));
        // Remove changes the set in place, whereas Subtract returns a new one: {2, 3, 4} without
        // {1, 2, 3} leaves {4}.
        c.Remove(a);
        EXPECT_EQ(c.GetElements(), (Elements{4}));
    }
}

TEST(BigSet, SmallEqualsComparesAllBitsNotJustTheCount) {
    TBigSet a = Make(10, {1});
    TBigSet b = Make(10, {1});
    // 200 and 201 lie above the size of 10, so both counts stay at 1 although the fields differ.
    a.Add(200);
    b.Add(201);
    EXPECT_EQ(a.Count(), b.Count());
    EXPECT_FALSE(a.Equals(b));
    // Removing a small set removes all its 256 bits.
    a.Remove(Make(10, {200}));
    EXPECT_FALSE(a.Contains(200));
}

// Sets that have grown to different sizes or forms must still combine safely and by membership.
TEST(BigSet, MixedFormsCombineByMembership) {
    const TBigSet small = Make(100, {1, 50, 99});
    const TBigSet large = Make(2000, {50, 99, 1500});

    const TBigSet common = small.Intersection(large);
    // The result takes the larger of the two sizes, although its members all lie below 100.
    EXPECT_EQ(common.Size(), 2000);
    EXPECT_EQ(common.GetElements(), (Elements{50, 99}));
    EXPECT_EQ(large.Intersection(small).GetElements(), (Elements{50, 99}));

    EXPECT_EQ(small.Subtract(large).GetElements(), (Elements{1}));
    EXPECT_EQ(large.Subtract(small).GetElements(), (Elements{1500}));
    EXPECT_FALSE(small.Contains(large));
    EXPECT_TRUE(large.Contains(Make(100, {50, 99})));
    EXPECT_FALSE(small.Equals(large));

    TBigSet grown = Make(100, {1, 50, 99});
    // Adding and removing 1500 leaves a large set with the members of the small one. Equality must
    // look at the members and not at size or form.
    grown.Add(1500);
    grown.Remove(1500);
    EXPECT_TRUE(grown.Equals(small));

    TBigSet copy(5);
    // Assign takes over size and form too, so a target of size 5 can receive a large set.
    copy.Assign(large);
    EXPECT_TRUE(copy.Equals(large));
    EXPECT_EQ(copy.Size(), 2000);
}

TEST(BigSet, CopiesAreIndependent) {
    TBigSet a = Make(300, {7});
    TBigSet b(a);
    b.Add(8);
    // 900 makes the copy grow, which must leave the size and members of the source untouched.
    b.Add(900);
    EXPECT_EQ(a.GetElements(), (Elements{7}));
    EXPECT_EQ(a.Size(), 300);
}

// A long mixed sequence of changes against the plainest reading of the rules (one flag per element):
// the counts and listings must agree at every step, in both forms and through growth.
TEST(BigSet, AgreesWithPlainModelThroughLongChangeSequences) {
    // Counts the flags 0 .. size as it goes, so that checking the count at every step costs
    // nothing; every listing recounts them.
    struct Model {
        int32_t size;
        // Turns false at the first growth and stays so, even after Clear, like the form of the
        // real set.
        bool small;
        std::vector<bool> bits;
        int32_t count = 0;
        // A small set has flags for all of 0 to 255 whatever its size: a start of 40 gives 256
        // flags, a start of 700 gives 701.
        explicit Model(int32_t n) : size(n), small(n < 256), bits(std::max<int32_t>(n, 255) + 1) {}
        int32_t Limit() const { return small ? 255 : size; }
        void Set(int32_t e, bool on) {
            // A flag above the size is stored but not counted, and setting a flag to the value it
            // already has changes nothing.
            if (bits[e] != on && e <= size) count += on ? 1 : -1;
            bits[e] = on;
        }
        void Add(int32_t e) {
            if (e < 0) return;
            if (e > Limit()) {
                bits.resize(e + 1);
                // Growth brings stored elements into the counted range. With size 10 and 200 set,
                // adding 300 makes 200 count as well, so these flags are added before the size
                // moves.
                for (int32_t x = size + 1; x <= e; ++x) count += bits[x];
                size = e;
                small = false;
            }
            // Runs after the size has been raised, otherwise the new element would not be counted.
            Set(e, true);
        }
        void Remove(int32_t e) {
            if (e >= 0 && e <= Limit()) Set(e, false);
        }
        void Clear() {
            std::fill(bits.begin(), bits.end(), false);
            count = 0;
        }
        int32_t Count() const { return count; }
        int32_t Recount() const {
            int32_t n = 0;
            for (int32_t e = 0; e <= std::min<int32_t>(size, static_cast<int32_t>(bits.size()) - 1); ++e) n += bits[e];
            return n;
        }
        Elements Listed() const {
            Elements out;
            for (int32_t e = 1; e <= size && e < static_cast<int32_t>(bits.size()); ++e)
                if (bits[e]) out.push_back(e);
            return out;
        }
    };

    // The fixed start value makes the sequence the same in every run, so a reported step can be
    // reached again.
    uint32_t seed = 12345;
    auto next = [&seed](uint32_t range) {
        seed = seed * 1103515245u + 12345u;
        // The lowest bits of such a generator repeat after short periods, so they are shifted out
        // before the range is applied.
        return static_cast<int32_t>((seed >> 8) % range);
    };
    for (int32_t start : {0, 40, 200, 255, 256, 700}) {
        SCOPED_TRACE(start);
        TBigSet s(start);
        Model m(start);
        for (int step = 0; step < 4000; ++step) {
            const int32_t op = next(100);
            // Reaches from -5 to a little past the size, for size 40 from -5 to 94, so that
            // ignored and uncounted elements occur too.
            const int32_t e = next(static_cast<uint32_t>(std::max(m.size, 1) + 60)) - 5;
            if (op < 50) {
                s.Add(e);
                m.Add(e);
            } else if (op < 90) {
                s.Remove(e);
                m.Remove(e);
            } else if (op < 92) {
                s.Clear();
                m.Clear();
            } else if (op < 96) {
                // Removing a set of the same size and form.
                TBigSet other(s.Size());
                Model o(m.size);
                for (int k = 0; k < 5; ++k) {
                    // Stays within the limit so that the other set does not grow and keeps the
                    // same form.
                    const int32_t x = next(static_cast<uint32_t>(m.Limit() + 1));
                    other.Add(x);
                    o.Add(x);
                }
                s.Remove(other);
                // Goes over all flags and not just those up to the size, because removing a small
                // set clears its whole field.
                for (int32_t x = 0; x < static_cast<int32_t>(o.bits.size()); ++x)
                    if (o.bits[x]) m.Remove(x);
            } else if (op < 98) {
                // Subtracting an empty set must give back the same set, including size, form and
                // any elements above the size.
                s = s.Subtract(TBigSet(s.Size()));
            } else {
                // Lies above the size, but a small set may still hold it without growing: size 40
                // gives 41 to 340, and growth starts at 256.
                const int32_t big = m.size + 1 + next(300);
                s.Add(big);
                m.Add(big);
            }
            ASSERT_EQ(s.Size(), m.size) << step;
            ASSERT_EQ(s.Count(), m.Count()) << step;
            ASSERT_EQ(s.IsEmpty(), m.Count() == 0) << step;
            // Membership is tested up to the limit of the form, not up to the size that bounds the
            // count.
            ASSERT_EQ(s.Contains(e), e >= 0 && e <= m.Limit() && m.bits[e]) << step;
            // Listing walks the whole range, so it is compared just now and then, while the cheap
            // checks run at every step.
            if (step % 97 == 0) {
                ASSERT_EQ(m.Count(), m.Recount()) << step;
                ASSERT_EQ(s.GetElements(), m.Listed()) << step;
            }
        }
        EXPECT_EQ(s.GetElements(), m.Listed());
        EXPECT_EQ(s.Intersection(s).Count(), m.Count());
    }
}

TEST(BigSet, SmallFieldCopy) {
    // 255 lies far above the size of 10, yet the copied field must include it, as it holds all 256
    // bits.
    const TBigSet s = Make(10, {0, 9, 255});
    const TByteSet bits = s.GetTheSmallSet();
    EXPECT_TRUE(bits.Contains(0) && bits.Contains(9) && bits.Contains(255));
    EXPECT_FALSE(bits.Contains(1));
}

}  // namespace
}  // namespace trv
