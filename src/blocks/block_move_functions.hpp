// The moving post-processor: centring the blocks of a finished load toward the middle of its
// footprint, compacting them and swapping like blocks by frequency. The layer, robot and gripper
// post-processors derive from it.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "blocks/block_combine_functions.hpp"

namespace trv {

class TBay;  // blocks/bay_swap.hpp

// One product's block count while blocks are swapped by frequency.
class TBlockFrequency {
public:
    std::string productId;  // a block's id
    int32_t quantity = 0;   // blocks of that product in the list
};

// Three-way orders of blocks by back edge and by left edge, exact: < 0, 0 or > 0.
int CompareBackEdges(const TBlockData& a, const TBlockData& b) noexcept;
int CompareLeftEdges(const TBlockData& a, const TBlockData& b) noexcept;

class TBlockMoveFunctions : public TBlockCombineFunctions {
public:
    TBlockMoveFunctions() : TBlockCombineFunctions(0) {}

    // Pulls the movable blocks toward the middle of the load in small steps, each only as far as
    // the neighbour toward the middle, the blocks it carries, its supports and the support check
    // allow, so the free space ends up at the outer edges. keeprobotseq: only moves that keep the
    // robot loading order. outsideonly: only blocks with nothing on their outer side. doAnyway: also
    // blocks above layer 0. Runs at least 10 and at most 250 passes and answers how many it ran.
    int32_t CenterBlocks(bool keeprobotseq, bool outsideonly, bool doAnyway);
    // Each floor block that has no neighbour beside it is centred across the width.
    void CenterBlocksInWidth();
    // Raised blocks that nothing touches at the front are moved along the length, alternately
    // toward the middle and to the back.
    void CenterBlocksInLength();

    // Closes the gaps of the load. Plain: the whole load moves back, then left, by the gap both
    // outer floor columns share, again and again; blockList ends sorted by left edge. Completely:
    // every block steps back and left by at most 0.1 while it has room, then the outermost blocks
    // step forward and right again up to the compacted extent. keeprobotseq and outsideonly are
    // kept for the callers and change nothing. Answers the passes run, for tests and benchmarks.
    int32_t CompactBlocks(bool keeprobotseq, bool outsideonly, bool completely);
    // When all blocks have one size (turned or not), exchanges the places of two equally sized
    // blocks of different products as long as a block of the product with more blocks lies higher
    // than one with fewer. Answers the exchanges made.
    int32_t SwapBlocksByFrequency();

    // From the last block to the first, marks for deletion every movable block that has other
    // blocks on all four sides.
    void MakeChimney();
    // Moves whole pallets between the bays of the two sides of a vehicle body so that each group
    // (groups: box number -> group id) stands on one side. Bays holds the two bay lists; their
    // empty flags change with the moves.
    void SwapBays(const std::map<int32_t, int32_t>& groups, std::vector<std::vector<TBay>>& Bays);

protected:
    // Free distance to the next block of the same layer behind the block: its back itself at the
    // back wall, the largest double when nothing of its layer lies behind it.
    double GapBehind(const TBlockData& block) const noexcept;
    // The same to the left: 0 at the left wall.
    double GapLeft(const TBlockData& block) const noexcept;
    // Distance from the front to limit; 0, with unobstructed false, when anything of the layer lies
    // in front of the block.
    double RoomInFront(const TBlockData& block, double limit, bool& unobstructed) const noexcept;
    // Distance from the right side to limit or to the nearest block of the layer on the right
    // (unobstructed false then).
    double RoomToRight(const TBlockData& block, double limit, bool& unobstructed) const noexcept;
};

}  // namespace trv
