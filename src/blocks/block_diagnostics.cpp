// Block-list operations that no engine step calls: overlap and containment diagnostics, free
// stretches along the length, the free room around a block, and marking chimney blocks.
#include <algorithm>
#include <limits>

#include "blocks/block_move_functions.hpp"
#include "foundation/format.hpp"

namespace trv {

// Stops at the first overlapping pair, logs it and hands out the position of the block being
// tested, not its partner's; -1 means no overlap was found. A specificblock of -1 tests the whole
// list, while a position outside the list matches no block and also gives -1.
void TBlockListFunctions::DetectOverlap(int32_t& overlapblockix, int32_t specificblock) const {
    overlapblockix = -1;
    const auto n = static_cast<int32_t>(blockList.size());
    for (int32_t i = 0; i < n; ++i) {
        if (specificblock != -1 && i != specificblock) continue;
        const TBlockData& a = *blockList[i];
        // Runs from 0 rather than from i + 1, because with a specificblock the partner may stand
        // earlier in the list.
        for (int32_t j = 0; j < n; ++j) {
            if (j == i) continue;
            const TBlockData& b = *blockList[j];
            if (!a.Overlaps3DSpace(b)) continue;
            overlapblockix = i;
            CSPr("block overlap: %d - %d | %.2f %.2f %.2f | %.2f %.2f %.2f | %s %s",
                 {std::to_string(i), std::to_string(j), FormatFixed(a.back(), 2), FormatFixed(a.left(), 2),
                  FormatFixed(a.bottom(), 2), FormatFixed(b.back(), 2), FormatFixed(b.left(), 2),
                  FormatFixed(b.bottom(), 2), a.id, b.id});
            return;
        }
    }
}

void TBlockListFunctions::FindGaps(std::vector<T3DBaseSpace>& gapsLeft,
                                   std::vector<T3DBaseSpace>& gapsRight) const {
    gapsLeft.emplace_back(fullLength, 0, 0, 0, 0, 0);
    for (const auto& bp : blockList) {
        const TBlockData& b = *bp;
        // The left edge alone picks the side, so a block that reaches across the middle cuts only
        // the left gaps. With a fullWidth of 240, a left edge at 100 goes left and one at 120 goes
        // right.
        std::vector<T3DBaseSpace>& gaps = TolLess(b.left(), fullWidth / 2) ? gapsLeft : gapsRight;
        const double bb = b.back();
        const double bf = b.front();
        for (size_t k = 0; k < gaps.size(); ++k) {
            T3DBaseSpace& g = gaps[k];
            const double gb = g.back();
            const double gf = g.front();
            // A block touching a gap within the tolerance does not cut it; it cuts the one it lies in.
            if (!RangesOverlap(gb, gf, bb, bf)) continue;
            if (TolGreater(bb, gb) && TolLess(bf, gf)) {
                // Split: the piece behind the block is appended, this gap resumes at its front.
                const T3DBaseSpace behind(bb - gb, g.width, g.height, gb, g.crd.wcoord, g.crd.hcoord);
                // The piece behind had to be taken before this moves the gap's back, and push_back
                // comes last because it may reallocate the vector and leave g dangling. Gap 0..100
                // with block 30..50 becomes 50..100, and 0..30 is appended.
                g.ExtendBackTo(bf);
                gaps.push_back(behind);
            } else if (TolLessEqual(bb, gb) && TolGreaterEqual(bf, gf)) {
                gaps.erase(gaps.begin() + static_cast<std::ptrdiff_t>(k));
            } else if (TolGreater(bb, gb)) {
                // The block starts inside the gap and covers its front end: gap 0..100 with block
                // 60..100 leaves 0..60.
                g.ExtendFrontTo(bb);
            } else {
                g.ExtendBackTo(bf);
            }
            // Leaving the loop here also keeps g from being used after the erase or push_back
            // above may have invalidated it.
            break;
        }
    }
}

void TBlockListFunctions::MaxMove(const TBlockData& block, double& left, double& right, double& front,
                                  double& back) const {
    // Stays at the largest double when no block has this one to its left. Otherwise the nearest
    // such neighbour counts: a right edge at 40 with neighbours starting at 55 and 70 gives 15.
    right = std::numeric_limits<double>::max();
    for (const auto& o : blockList)
        if (o.get() != &block && block.LeftOf(*o)) right = std::min(right, o->left() - block.right());
    if (OutsideFront(block)) front = 0;
    if (OutsideBack(block)) back = 0;
    if (OutsideLeft(block)) left = 0;
    // Comes after the scan so that it overrides the distance found there.
    if (OutsideRight(block)) right = 0;
}

// Appends "position - id" for each block that is not fully inside the space and answers whether
// there was one; entries already in badBlocks stay.
bool TBlockListFunctions::OutsideOf(std::vector<std::string>& badBlocks) const {
    const T3DBaseSpace space(fullLength, fullWidth, fullHeight, 0, 0, 0);
    bool any = false;
    for (size_t i = 0; i < blockList.size(); ++i) {
        if (space.FullyContains(*blockList[i])) continue;
        CSPr("block outside space: %d ", {std::to_string(i)});
        badBlocks.push_back(std::to_string(i) + " - " + blockList[i]->id);
        any = true;
    }
    return any;
}

void TBlockListFunctions::PrintAllBlocks() const {
    for (size_t i = 0; i < blockList.size(); ++i) {
        const TBlockData& b = *blockList[i];
        CSPr("Block %d | %.2f %.2f %.2f | %d %d | %s",
             {std::to_string(i), FormatFixed(b.back(), 2), FormatFixed(b.left(), 2),
              FormatFixed(b.bottom(), 2), std::to_string(b.numdeep), std::to_string(b.numwide), b.id});
    }
}

// Only sets the mark and leaves the list as it is, so positions stay valid. Fixed blocks, blocks
// that must not move and same-footprint products are passed over.
void TBlockMoveFunctions::MakeChimney() {
    for (size_t i = blockList.size(); i-- > 0;) {
        TBlockData& b = *blockList[i];
        if (b.fixed || b.donotmove || b.issamefootprint) continue;
        if (!OutsideBack(b) && !OutsideLeft(b) && !OutsideFront(b) && !OutsideRight(b))
            b.markedfordelete = true;
    }
}

}  // namespace trv
