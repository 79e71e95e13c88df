// The floor grid of footprint pieces must never lose a piece the whole-list scans would find: every
// piece that overlaps a rectangle on the floor (by the tolerance) is met, in list order, also for
// pieces that touch, hang over the floor's border or differ from the rectangle by less than the
// tolerance; a point held by a support region is found from the last piece down.
#include "cle/piece_index.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "engine/overlap_info.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/obj_list.hpp"

namespace trv::cle {
namespace {

struct tRng {
    uint64_t s;
    double Next() {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<double>(s >> 11) / 9007199254740992.0;
    }
};

// Pieces with coordinates on a coarse step (so that faces meet exactly) and a few nudged by less
// than the tolerance; some lie partly beyond the 300 x 100 floor.
struct tPieces {
    TObjList<tOverlapInfo> list;
    std::vector<tOverlapInfo*> support;

    explicit tPieces(uint64_t seed, int32_t n) {
        tRng r{seed};
        for (int32_t i = 0; i < n; ++i) {
            const double l = 10 * static_cast<int32_t>(r.Next() * 32) - 10 +
                             (r.Next() < 0.2 ? (r.Next() < 0.5 ? 4e-6 : -4e-6) : 0);
            const double w = 10 * static_cast<int32_t>(r.Next() * 11) - 5;
            const double h = 10 * static_cast<int32_t>(r.Next() * 5);
            const double L = 10 + 10 * static_cast<int32_t>(r.Next() * 6);
            const double W = 10 + 10 * static_cast<int32_t>(r.Next() * 4);
            list.Add(std::make_unique<tOverlapInfo>(T3DCoord{l, w, h}, 0, ShapeNotRound, L, W, 10));
            tOverlapInfo& p = *list.Get(list.Count() - 1);
            // A carrying region wider than the piece, as supported extents make it.
            if (r.Next() < 0.3) p.supportRect.front += 15;
            p.noOverhangOnTop = r.Next() < 0.1;
            support.push_back(&p);
        }
    }
};

TEST(PieceIndex, MeetsEveryPieceOverlappingARectangleInListOrder) {
    for (const int32_t n : {0, 1, 63, 64, 65, 300}) {
        tPieces pieces(static_cast<uint64_t>(n) + 7, n);
        tPieceIndex index;
        index.Build(pieces.list, pieces.support, 300, 100);
        ASSERT_TRUE(index.Valid(n));
        ASSERT_TRUE(index.SupportValid(static_cast<std::size_t>(n)));
        tRng r{99};
        for (int32_t q = 0; q < 400; ++q) {
            const double b = 10 * static_cast<int32_t>(r.Next() * 34) - 20 + (r.Next() < 0.3 ? -6e-6 : 0);
            const double f = b + 10 + 10 * static_cast<int32_t>(r.Next() * 8);
            const double left = 10 * static_cast<int32_t>(r.Next() * 12) - 10;
            const double right =
                left + 10 + 10 * static_cast<int32_t>(r.Next() * 5) + (r.Next() < 0.3 ? 6e-6 : 0);
            std::vector<int32_t> met;
            tPieceScan scan(index, b, f, left, right);
            for (int32_t k = scan.Next(); k >= 0; k = scan.Next()) met.push_back(k);
            for (std::size_t j = 1; j < met.size(); ++j) ASSERT_LT(met[j - 1], met[j]);
            for (int32_t i = 0; i < n; ++i) {
                const tOverlapInfo& p = *pieces.list.Get(i);
                if (!RangesOverlap(b, f, p.back(), p.front()) ||
                    !RangesOverlap(left, right, p.left(), p.right()))
                    continue;
                EXPECT_TRUE(std::find(met.begin(), met.end(), i) != met.end())
                    << n << " pieces, piece " << i << ", query " << q;
            }
        }
    }
}

// With height bands, a box is met by every piece that overlaps it on all three axes, also where
// faces meet in height or pieces stand above the indexed height; a moved box goes on after the
// piece just passed.
TEST(PieceIndex, MeetsEveryPieceOverlappingABoxInListOrder) {
    // A move goes on after a piece met, so every list here has one.
    for (const int32_t n : {1, 64, 65, 300}) {
        tPieces pieces(static_cast<uint64_t>(n) + 13, n);
        tPieceIndex index;
        index.Build(pieces.list, pieces.support, 300, 100, 40);
        tRng r{17};
        for (int32_t q = 0; q < 400; ++q) {
            auto box = [&r](double (&v)[6]) {
                v[0] = 10 * static_cast<int32_t>(r.Next() * 34) - 20 + (r.Next() < 0.3 ? -6e-6 : 0);
                v[1] = v[0] + 10 + 10 * static_cast<int32_t>(r.Next() * 8);
                v[2] = 10 * static_cast<int32_t>(r.Next() * 12) - 10;
                v[3] = v[2] + 10 + 10 * static_cast<int32_t>(r.Next() * 5);
                v[4] = 10 * static_cast<int32_t>(r.Next() * 6) - 10 + (r.Next() < 0.3 ? 6e-6 : 0);
                v[5] = v[4] + 5 + 5 * static_cast<int32_t>(r.Next() * 4) + (r.Next() < 0.3 ? -6e-6 : 0);
            };
            double a[6], m[6];
            box(a);
            box(m);
            const auto after = static_cast<int32_t>(r.Next() * n);
            std::vector<int32_t> met, metMoved;
            tPieceScan scan(index, a[0], a[1], a[2], a[3], a[4], a[5]);
            for (int32_t k = scan.Next(); k >= 0; k = scan.Next()) met.push_back(k);
            tPieceScan moved(index, a[0], a[1], a[2], a[3], a[4], a[5]);
            moved.Moved(after, m[0], m[1], m[2], m[3], m[4], m[5]);
            for (int32_t k = moved.Next(); k >= 0; k = moved.Next()) metMoved.push_back(k);
            for (std::size_t j = 1; j < met.size(); ++j) ASSERT_LT(met[j - 1], met[j]);
            for (const int32_t k : metMoved) ASSERT_GT(k, after);
            auto overlaps = [](const tOverlapInfo& p, const double (&v)[6]) {
                return RangesOverlap(v[0], v[1], p.back(), p.front()) &&
                       RangesOverlap(v[2], v[3], p.left(), p.right()) &&
                       RangesOverlap(v[4], v[5], p.bottom(), p.top());
            };
            for (int32_t i = 0; i < n; ++i) {
                const tOverlapInfo& p = *pieces.list.Get(i);
                if (overlaps(p, a)) {
                    EXPECT_TRUE(std::find(met.begin(), met.end(), i) != met.end())
                        << n << " pieces, piece " << i << ", query " << q;
                }
                if (i > after && overlaps(p, m)) {
                    EXPECT_TRUE(std::find(metMoved.begin(), metMoved.end(), i) != metMoved.end())
                        << n << " pieces, piece " << i << ", moved query " << q;
                }
            }
        }
    }
}

TEST(PieceIndex, ARectangleThatMovesIsScannedOnFromThePieceJustPassed) {
    tPieces pieces(3, 130);
    tPieceIndex index;
    index.Build(pieces.list, pieces.support, 300, 100);
    // Move after piece 70 to the far corner: the pieces after 70 that overlap there are met, the
    // earlier ones never again.
    tPieceScan scan(index, 0, 40, 0, 40);
    scan.Moved(70, 250, 300, 60, 100);
    std::vector<int32_t> met;
    for (int32_t k = scan.Next(); k >= 0; k = scan.Next()) met.push_back(k);
    for (int32_t i = 0; i < 130; ++i) {
        const tOverlapInfo& p = *pieces.list.Get(i);
        const bool overlaps =
            RangesOverlap(250, 300, p.back(), p.front()) && RangesOverlap(60, 100, p.left(), p.right());
        const bool found = std::find(met.begin(), met.end(), i) != met.end();
        if (i <= 70) {
            EXPECT_FALSE(found) << i;
        } else if (overlaps) {
            EXPECT_TRUE(found) << i;
        }
    }
}

TEST(PieceIndex, FindsTheLastSupportRegionHoldingAPoint) {
    tPieces pieces(11, 200);
    tPieceIndex index;
    index.Build(pieces.list, pieces.support, 300, 100);
    tRng r{5};
    for (int32_t q = 0; q < 500; ++q) {
        // Points on region borders and just beyond them, where the tolerance decides.
        const T3DCoord pt{10 * static_cast<int32_t>(r.Next() * 31) + (r.Next() < 0.5 ? 5e-6 : 0),
                          5 * static_cast<int32_t>(r.Next() * 21) + (r.Next() < 0.5 ? 5e-6 : 0), 0};
        std::vector<int32_t> met;
        for (int32_t k = index.PrevHolding(199, pt.lcoord, pt.wcoord); k >= 0;
             k = index.PrevHolding(k - 1, pt.lcoord, pt.wcoord))
            met.push_back(k);
        for (std::size_t j = 1; j < met.size(); ++j) ASSERT_GT(met[j - 1], met[j]);
        for (int32_t i = 0; i < 200; ++i) {
            if (!pieces.list.Get(i)->SupportContainsPoint(pt)) continue;
            EXPECT_TRUE(std::find(met.begin(), met.end(), i) != met.end())
                << "piece " << i << ", query " << q;
        }
    }
}

// A region that ends just short of a cell boundary still holds a point just beyond it, within the
// tolerance (the 300 x 100 floor has cells of 12.5: 100 is a boundary).
TEST(PieceIndex, ARegionHoldsAPointWithinTheToleranceAcrossACellBoundary) {
    TObjList<tOverlapInfo> list;
    std::vector<tOverlapInfo*> support;
    list.Add(std::make_unique<tOverlapInfo>(T3DCoord{50, 20, 0}, 0, ShapeNotRound, 50 - 4e-6, 25 - 4e-6, 10));
    list.Add(std::make_unique<tOverlapInfo>(T3DCoord{200, 60, 0}, 0, ShapeNotRound, 20, 20, 10));
    support = {list.Get(0), list.Get(1)};
    tPieceIndex index;
    index.Build(list, support, 300, 100);
    for (const T3DCoord& pt : {T3DCoord{100 + 5e-6, 30, 0}, T3DCoord{60, 45 + 5e-6, 0}}) {
        ASSERT_TRUE(list.Get(0)->SupportContainsPoint(pt));
        EXPECT_EQ(index.PrevHolding(1, pt.lcoord, pt.wcoord), 0) << pt.lcoord << " " << pt.wcoord;
    }
}

TEST(PieceIndex, NoLongerMatchesOncePieceOrListChanges) {
    tPieces pieces(21, 40);
    tPieceIndex index;
    index.Build(pieces.list, pieces.support, 300, 100);
    EXPECT_TRUE(index.Matches(pieces.list));
    pieces.list.Get(7)->crd.lcoord += 1;
    EXPECT_FALSE(index.Matches(pieces.list));
    pieces.list.Get(7)->crd.lcoord -= 1;
    pieces.list.Get(9)->supportRect.right += 1;
    EXPECT_FALSE(index.Matches(pieces.list));
    pieces.list.Get(9)->supportRect.right -= 1;
    pieces.list.Add(std::make_unique<tOverlapInfo>(T3DCoord{0, 0, 0}, 0, ShapeNotRound, 10, 10, 10));
    EXPECT_FALSE(index.Matches(pieces.list));
    EXPECT_FALSE(index.Valid(pieces.list.Count()));
    // A support list that is not the same pieces keeps the probes on their own scan.
    pieces.support.pop_back();
    index.Build(pieces.list, pieces.support, 300, 100);
    EXPECT_TRUE(index.Valid(pieces.list.Count()));
    EXPECT_FALSE(index.SupportValid(pieces.support.size()));
    index.Clear();
    EXPECT_FALSE(index.Valid(pieces.list.Count()));
}

}  // namespace
}  // namespace trv::cle
