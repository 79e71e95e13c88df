// A floor grid (with height bands) over a load's footprint pieces, so that the overlap tests of a
// construction pass visit only the pieces whose cells meet the tested shape's, in list order: the first
// overlapping piece, and every push that follows from it, stay what a scan of the whole list gives.
//
// It copies each piece's extents into one contiguous array (the tests read those, never the piece
// records) and is built at the start of a candidate pass, when no piece changes until the pass
// ends; outside a pass it is not valid and the tests scan the list itself.
#pragma once

#include <bit>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "engine/overlap_info.hpp"
#include "foundation/obj_list.hpp"

namespace trv::cle {

class tPieceIndex {
  public:
    // A piece's extents, worked out as the piece's own accessors work them out.
    struct tBounds {
        double back, front, left, right, bottom, top, length;
    };

    // Indexes the pieces in list order over a floor of length x width and up to height (pieces
    // beyond it count in the border cells; a height of 0 makes one band); support holds the same
    // pieces in the same order (else the support probes keep to their list).
    void Build(const TObjList<tOverlapInfo>& pieces, const std::vector<tOverlapInfo*>& support, double length,
               double width, double height = 0);
    void Clear() noexcept { valid_ = false; }
    bool Valid(int32_t pieceCount) const noexcept { return valid_ && pieceCount == count_; }
    // Some piece is round: the shape tests of round goods keep to the list.
    bool AnyRound() const noexcept { return anyRound_; }
    const tBounds& Bounds(int32_t i) const noexcept { return bounds_[static_cast<std::size_t>(i)]; }
    // The cells a box [back, front] x [left, right] x [bottom, top] covers, per axis.
    struct tCells {
        int32_t l0, l1, w0, w1, h0, h1;
    };
    // Every height band.
    tCells Cells(double back, double front, double left, double right) const noexcept {
        return {CellL(back), CellL(front), CellW(left), CellW(right), 0, cellsH_ - 1};
    }
    tCells Cells(double back, double front, double left, double right, double bottom, double top) const noexcept {
        return {CellL(back), CellL(front), CellW(left), CellW(right), CellH(bottom), CellH(top)};
    }
    int32_t Words() const noexcept { return words_; }
    // Bit i % 64 of word i / 64: piece i has a cell among cells. A piece's cells on each axis are
    // one run, so it shares a cell with the box when on every axis its run starts at or before the
    // box's last cell and ends at or after its first: six words, whatever the box's size.
    uint64_t Word(const tCells& cells, int32_t word) const noexcept {
        const auto W = static_cast<std::size_t>(words_);
        const auto at = [&](const std::vector<uint64_t>& v, int32_t cell) {
            return v[static_cast<std::size_t>(cell) * W + static_cast<std::size_t>(word)];
        };
        return at(startsL_, cells.l1) & at(endsL_, cells.l0) & at(startsW_, cells.w1) & at(endsW_, cells.w0) &
               at(startsH_, cells.h1) & at(endsH_, cells.h0);
    }
    // The support probes may use the index: true when Valid and the support list matched.
    bool SupportValid(std::size_t supportCount) const noexcept {
        return valid_ && supportValid_ && supportCount == static_cast<std::size_t>(count_);
    }
    // The last piece at or before from whose carrying region (its support rectangle, or its circle's
    // square for a standing roll) may hold the floor point (l, w); -1 when none. Every piece whose
    // region holds the point within the tolerance is among those met.
    int32_t PrevHolding(int32_t from, double l, double w) const noexcept;
    // The last piece that allows no overhang on top; -1 when none.
    int32_t LastNoOverhang() const noexcept { return lastNoOverhang_; }
    // The index still describes the pieces (a check for tests and debug builds).
    bool Matches(const TObjList<tOverlapInfo>& pieces) const noexcept;

  private:
    // Monotone in the coordinate, so a piece wholly before a rectangle never shares its cells from
    // behind; coordinates beyond the floor fall in the border cells. The cut of a positive value is
    // its floor (std::floor is a library call on the baseline instruction set).
    int32_t CellL(double x) const noexcept {
        const double c = x * scaleL_;
        if (!(c > 0)) return 0;
        return c >= cellsL_ - 1 ? cellsL_ - 1 : static_cast<int32_t>(c);
    }
    int32_t CellW(double y) const noexcept {
        const double c = y * scaleW_;
        if (!(c > 0)) return 0;
        return c >= cellsW_ - 1 ? cellsW_ - 1 : static_cast<int32_t>(c);
    }
    int32_t CellH(double z) const noexcept {
        const double c = z * scaleH_;
        if (!(c > 0)) return 0;
        return c >= cellsH_ - 1 ? cellsH_ - 1 : static_cast<int32_t>(c);
    }

    bool valid_ = false;
    bool supportValid_ = false;
    bool anyRound_ = false;
    int32_t lastNoOverhang_ = -1;
    int32_t count_ = 0;
    int32_t cellsL_ = 1;
    int32_t cellsW_ = 1;
    int32_t cellsH_ = 1;
    int32_t words_ = 0;  // 64-bit words per cell
    double scaleL_ = 0;  // cells per unit of length
    double scaleW_ = 0;
    double scaleH_ = 0;
    std::vector<tBounds> bounds_;
    // Per axis and cell c (words_ words at c * words_): the pieces whose run of cells starts at or
    // before c, and those whose run ends at or after c.
    std::vector<uint64_t> startsL_, endsL_, startsW_, endsW_, startsH_, endsH_;
    std::vector<uint64_t> supportBits_;     // cell (l, w): words_ words at ((l * cellsW_) + w) * words_, over the carrying regions
    std::vector<tPieceRect> supportRects_;  // the carrying rectangles as indexed (for Matches)
};

// The pieces, in list order, whose cells meet a floor rectangle; every piece that overlaps the
// rectangle on the floor by more than the tolerance is among them (a piece not met lies wholly
// before or beyond it). When the rectangle moves, Moved goes on after the piece just met against
// the new rectangle's cells.
class tPieceScan {
  public:
    tPieceScan(const tPieceIndex& index, double back, double front, double left, double right) noexcept
        : index_(index),
          cells_(index.Cells(back, front, left, right)),
          mask_(index.Words() > 0 ? index.Word(cells_, 0) : 0) {}
    // Only the pieces whose height bands meet [bottom, top] as well.
    tPieceScan(const tPieceIndex& index, double back, double front, double left, double right, double bottom,
               double top) noexcept
        : index_(index),
          cells_(index.Cells(back, front, left, right, bottom, top)),
          mask_(index.Words() > 0 ? index.Word(cells_, 0) : 0) {}
    // The next piece met; -1 when none is left.
    int32_t Next() noexcept {
        while (mask_ == 0) {
            if (++word_ >= index_.Words()) return -1;
            mask_ = index_.Word(cells_, word_);
        }
        const int32_t k = word_ * 64 + std::countr_zero(mask_);
        mask_ &= mask_ - 1;
        return k;
    }
    void Moved(int32_t after, double back, double front, double left, double right) noexcept {
        MovedTo(after, index_.Cells(back, front, left, right));
    }
    void Moved(int32_t after, double back, double front, double left, double right, double bottom,
               double top) noexcept {
        MovedTo(after, index_.Cells(back, front, left, right, bottom, top));
    }

  private:
    void MovedTo(int32_t after, const tPieceIndex::tCells& cells) noexcept {
        cells_ = cells;
        word_ = after / 64;
        const int32_t bit = after % 64;
        mask_ = bit == 63 ? 0 : index_.Word(cells_, word_) & (~uint64_t{0} << (bit + 1));
    }

    const tPieceIndex& index_;
    tPieceIndex::tCells cells_;
    int32_t word_ = 0;
    uint64_t mask_;
};

}  // namespace trv::cle
