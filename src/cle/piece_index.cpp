/*
 * Lays out a load's pieces as bit tables, one bit per piece in list order, so that overlap scans
 * and support probes can pass over 64 pieces at a time. Build copies each piece's extents, marks
 * its cell runs per axis through MarkRun and marks its carrying region in a separate floor table.
 * PrevHolding reads only that floor table and does not test validity itself, so a Build must have
 * come first. Matches reads the live pieces again and compares them with the copies.
 */
#include "cle/piece_index.hpp"

#include <algorithm>
#include <bit>
#include <cmath>

namespace trv::cle {

namespace {

// Cells of about an eighth of the shorter floor side, at most 64 along either side.
constexpr int32_t kCellsShort = 8;
constexpr int32_t kMaxCells = 64;
// Height bands: most pieces lie wholly below or above a tested box.
constexpr int32_t kBandsH = 16;

// Marks piece bit (word `word`) in every cell from `from` on (starts) or up to `to` (ends).
void MarkRun(std::vector<uint64_t>& starts, std::vector<uint64_t>& ends, int32_t cells, int32_t words, int32_t c0,
             int32_t c1, int32_t word, uint64_t bit) noexcept {
    const auto W = static_cast<std::size_t>(words);
    // With 8 cells and a run of 2 to 4, starts is set in cells 2 to 7 and ends in cells 0 to 4. A
    // box over cells 5 to 6 finds the bit in starts at 6 but not in ends at 5, so the piece is not
    // met.
    for (int32_t c = c0; c < cells; ++c) starts[static_cast<std::size_t>(c) * W + static_cast<std::size_t>(word)] |= bit;
    for (int32_t c = 0; c <= c1; ++c) ends[static_cast<std::size_t>(c) * W + static_cast<std::size_t>(word)] |= bit;
}

}  // namespace

void tPieceIndex::Build(const TObjList<tOverlapInfo>& pieces, const std::vector<tOverlapInfo*>& support,
                        double length, double width, double height) {
    count_ = pieces.Count();
    bounds_.resize(static_cast<std::size_t>(count_));
    anyRound_ = false;
    const double shortSide = std::min(length, width);
    // A floor without area gets one cell and a scale of 0: every coordinate then maps to cell 0
    // and nothing is divided by zero.
    if (!(shortSide > 0)) {
        cellsL_ = cellsW_ = 1;
        scaleL_ = scaleW_ = 0;
    } else {
        // A 12000 x 2400 floor gives cells of 300, so 40 by 8. The scales come from the clamped
        // counts, so on a very long floor the 64 cells grow longer and still span it.
        const double cell = shortSide / kCellsShort;
        cellsL_ = std::clamp(static_cast<int32_t>(std::ceil(length / cell)), 1, kMaxCells);
        cellsW_ = std::clamp(static_cast<int32_t>(std::ceil(width / cell)), 1, kMaxCells);
        scaleL_ = cellsL_ / length;
        scaleW_ = cellsW_ / width;
    }
    if (height > 0) {
        cellsH_ = kBandsH;
        scaleH_ = cellsH_ / height;
    } else {
        cellsH_ = 1;
        scaleH_ = 0;
    }
    // Rounded up, so 65 pieces take 2 words; without pieces there are 0 words and the tables are
    // empty.
    words_ = (count_ + 63) / 64;
    const auto W = static_cast<std::size_t>(words_);
    startsL_.assign(static_cast<std::size_t>(cellsL_) * W, 0);
    endsL_.assign(startsL_.size(), 0);
    startsW_.assign(static_cast<std::size_t>(cellsW_) * W, 0);
    endsW_.assign(startsW_.size(), 0);
    startsH_.assign(static_cast<std::size_t>(cellsH_) * W, 0);
    endsH_.assign(startsH_.size(), 0);
    // The support list must hold the very same objects at the same positions, which the loop
    // checks by address. A mismatch turns off only the support probes; the overlap tables stay
    // usable.
    supportValid_ = support.size() == static_cast<std::size_t>(count_);
    supportBits_.assign(static_cast<std::size_t>(cellsL_) * static_cast<std::size_t>(cellsW_) * W, 0);
    supportRects_.resize(static_cast<std::size_t>(count_));
    lastNoOverhang_ = -1;
    for (int32_t i = 0; i < count_; ++i) {
        const tOverlapInfo& p = *pieces[i];
        supportValid_ = supportValid_ && support[static_cast<std::size_t>(i)] == &p;
        supportRects_[static_cast<std::size_t>(i)] = p.supportRect;
        if (p.noOverhangOnTop) lastNoOverhang_ = i;
        {
            // A point counts as held up to the tolerance beyond the region's far ends.
            constexpr double kMargin = 1e-3;
            const bool circle = p.roundAxis == diBottomTop;
            const double b0 = circle ? p.back() : p.supportRect.back;
            const double b1 = circle ? p.back() + p.length : p.supportRect.front;
            const double c0 = circle ? p.left() : p.supportRect.left;
            const double c1 = circle ? p.left() + p.length : p.supportRect.right;
            // Widened at both ends, because a point just outside the region can fall in the next
            // cell. With cells of 300 and a region ending at 299.9995, a probe at 300.0002 looks
            // in cell 1, which only the margin marks.
            const int32_t l0 = CellL(b0 - kMargin), l1 = CellL(b1 + kMargin);
            const int32_t w0 = CellW(c0 - kMargin), w1 = CellW(c1 + kMargin);
            const uint64_t bit = uint64_t{1} << (i % 64);
            for (int32_t l = l0; l <= l1; ++l)
                for (int32_t w = w0; w <= w1; ++w)
                    supportBits_[(static_cast<std::size_t>(l) * static_cast<std::size_t>(cellsW_) +
                                  static_cast<std::size_t>(w)) *
                                     static_cast<std::size_t>(words_) +
                                 static_cast<std::size_t>(i / 64)] |= bit;
        }
        bounds_[static_cast<std::size_t>(i)] = {p.back(),   p.front(), p.left(), p.right(),
                                                p.bottom(), p.top(),   p.length};
        anyRound_ = anyRound_ || p.roundAxis != ShapeNotRound;
        const tBounds& b = bounds_[static_cast<std::size_t>(i)];
        const int32_t l0 = CellL(b.back), l1 = CellL(b.front), w0 = CellW(b.left), w1 = CellW(b.right);
        // A floor run that is empty covers no cell: such a piece is never met. An upside-down
        // height run keeps to every band, as the floor scan alone would meet it.
        if (l0 > l1 || w0 > w1) continue;
        int32_t h0 = CellH(b.bottom), h1 = CellH(b.top);
        if (h0 > h1) {
            h0 = 0;
            h1 = cellsH_ - 1;
        }
        const uint64_t bit = uint64_t{1} << (i % 64);
        MarkRun(startsL_, endsL_, cellsL_, words_, l0, l1, i / 64, bit);
        MarkRun(startsW_, endsW_, cellsW_, words_, w0, w1, i / 64, bit);
        MarkRun(startsH_, endsH_, cellsH_, words_, h0, h1, i / 64, bit);
    }
    // Holds until Clear; a piece moved before then would still be tested by its old extents.
    valid_ = true;
}

int32_t tPieceIndex::PrevHolding(int32_t from, double l, double w) const noexcept {
    if (from >= count_) from = count_ - 1;
    if (from < 0) return -1;
    const uint64_t* cell =
        supportBits_.data() + (static_cast<std::size_t>(CellL(l)) * static_cast<std::size_t>(cellsW_) +
                               static_cast<std::size_t>(CellW(w))) *
                                  static_cast<std::size_t>(words_);
    for (int32_t word = from / 64; word >= 0; --word) {
        uint64_t m = cell[word];
        // For from = 70 this keeps bits 0 to 6 of word 1, pieces 64 to 70. Bit 63 needs no mask,
        // and its shift by 64 would be undefined.
        if (word == from / 64 && from % 64 != 63) m &= (uint64_t{1} << (from % 64 + 1)) - 1;
        // The highest set bit is the latest piece: bit 6 of word 1 has 57 leading zeros, giving 64
        // + 63 - 57 = 70.
        if (m != 0) return word * 64 + 63 - std::countl_zero(m);
    }
    return -1;
}

bool tPieceIndex::Matches(const TObjList<tOverlapInfo>& pieces) const noexcept {
    if (!valid_ || pieces.Count() != count_) return false;
    int32_t lastNoOverhang = -1;
    for (int32_t i = 0; i < count_; ++i) {
        const tOverlapInfo& p = *pieces[i];
        if (p.noOverhangOnTop) lastNoOverhang = i;
        const tBounds& b = bounds_[static_cast<std::size_t>(i)];
        // Exact comparison is right here, as Build stored what these same accessors returned.
        if (b.back != p.back() || b.front != p.front() || b.left != p.left() || b.right != p.right() ||
            b.bottom != p.bottom() || b.top != p.top() || b.length != p.length)
            return false;
        const tPieceRect& r = supportRects_[static_cast<std::size_t>(i)];
        if (r.back != p.supportRect.back || r.front != p.supportRect.front || r.left != p.supportRect.left ||
            r.right != p.supportRect.right)
            return false;
    }
    // Only the last such position is kept from the flags, so only that is compared.
    return lastNoOverhang == lastNoOverhang_;
}

}  // namespace trv::cle
