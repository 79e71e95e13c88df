// A floor grid over a load's footprint pieces, so that the overlap tests of a construction pass
// visit only the pieces whose floor cells meet the tested shape's, still in list order: the first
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

#include "cle/overlap_info.hpp"
#include "foundation/obj_list.hpp"

namespace trv::cle {

class tPieceIndex {
  public:
    // A piece's extents, worked out as the piece's own accessors work them out.
    struct tBounds {
        double back, front, left, right, bottom, top, length;
    };

    // Indexes the pieces in list order over a floor of length x width (pieces beyond it count in
    // the border cells); support holds the same pieces in the same order (else the support probes
    // keep to their list).
    void Build(const TObjList<tOverlapInfo>& pieces, const std::vector<tOverlapInfo*>& support, double length,
               double width);
    void Clear() noexcept { valid_ = false; }
    bool Valid(int32_t pieceCount) const noexcept { return valid_ && pieceCount == count_; }
    // Some piece is round: the shape tests of round goods keep to the list.
    bool AnyRound() const noexcept { return anyRound_; }
    const tBounds& Bounds(int32_t i) const noexcept { return bounds_[static_cast<std::size_t>(i)]; }
    // The cells a floor rectangle [back, front] x [left, right] covers.
    struct tCells {
        int32_t l0, l1, w0, w1;
    };
    tCells Cells(double back, double front, double left, double right) const noexcept {
        return {CellL(back), CellL(front), CellW(left), CellW(right)};
    }
    int32_t Words() const noexcept { return words_; }
    // Bit i % 64 of word i / 64: piece i has a cell among cells.
    uint64_t Word(const tCells& cells, int32_t word) const noexcept {
        const auto W = static_cast<std::size_t>(words_);
        const auto rowStride = static_cast<std::size_t>(cellsW_) * W;
        const uint64_t* cell = bits_.data() + static_cast<std::size_t>(cells.l0) * rowStride +
                               static_cast<std::size_t>(cells.w0) * W + static_cast<std::size_t>(word);
        uint64_t m = 0;
        for (int32_t l = cells.l0; l <= cells.l1; ++l, cell += rowStride) {
            const uint64_t* c = cell;
            for (int32_t w = cells.w0; w <= cells.w1; ++w, c += W) m |= *c;
        }
        return m;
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
    // behind; coordinates beyond the floor fall in the border cells.
    int32_t CellL(double x) const noexcept {
        const double c = std::floor(x * scaleL_);
        if (!(c > 0)) return 0;
        return c >= cellsL_ - 1 ? cellsL_ - 1 : static_cast<int32_t>(c);
    }
    int32_t CellW(double y) const noexcept {
        const double c = std::floor(y * scaleW_);
        if (!(c > 0)) return 0;
        return c >= cellsW_ - 1 ? cellsW_ - 1 : static_cast<int32_t>(c);
    }

    bool valid_ = false;
    bool supportValid_ = false;
    bool anyRound_ = false;
    int32_t lastNoOverhang_ = -1;
    int32_t count_ = 0;
    int32_t cellsL_ = 1;
    int32_t cellsW_ = 1;
    int32_t words_ = 0;  // 64-bit words per cell
    double scaleL_ = 0;  // cells per unit of length
    double scaleW_ = 0;
    std::vector<tBounds> bounds_;
    std::vector<uint64_t> bits_;            // cell (l, w): words_ words at ((l * cellsW_) + w) * words_
    std::vector<uint64_t> supportBits_;     // the same over the carrying regions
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
        cells_ = index_.Cells(back, front, left, right);
        word_ = after / 64;
        const int32_t bit = after % 64;
        mask_ = bit == 63 ? 0 : index_.Word(cells_, word_) & (~uint64_t{0} << (bit + 1));
    }

  private:
    const tPieceIndex& index_;
    tPieceIndex::tCells cells_;
    int32_t word_ = 0;
    uint64_t mask_;
};

}  // namespace trv::cle
