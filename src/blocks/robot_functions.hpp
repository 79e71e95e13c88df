// The loading order of a robot-loaded container: whether the blocks can be placed one after the
// other so that no block loaded later lies behind, left of or below one loaded earlier, with the
// batches in order except for what the robot cell's staging positions can buffer. An engine's robot
// pass creates one per check, fills it (block-in) and copies the resulting order back.
#pragma once

#include <cstdint>

#include "blocks/block_move_functions.hpp"

namespace trv {

class tRobotFunctions : public TBlockMoveFunctions {
public:
    double curCenter = 0;     // half the largest right edge of the blocks still to be sequenced
    double curTopHCoord = 0;  // highest bottom of the blocks still to be sequenced
    int32_t leftcnt = 0;      // kept for the callers; nothing reads them
    int32_t rightcnt = 0;

    // SequenceZone, then StagingOk. zone -1 = every block.
    bool SequenceOneRobotOk(int32_t curzoneix);
    // Rebuilds blockList into a robot loading order, filling the positions from the last one
    // back; the fixed prefix keeps its place. False when some position finds no block, with the
    // order then only partly rebuilt. Also sets every in-zone block's frontspace.
    bool SequenceZone(int32_t zn);
    // For no block do more later blocks of a lower batch follow than there are staging positions.
    bool StagingOk() const;
    // curCenter and curTopHCoord over the in-zone blocks at positions 0 to last.
    void FindCenterAndTop(int32_t last, int32_t zn);
    // Smaller is better for the position being filled: furthest to the front, highest, furthest right.
    double PlacePriority(const TBlockData& block) const noexcept;
    // Too far below the highest remaining block to be placed last.
    bool TooLow(const TBlockData& block) const noexcept;
    // No in-zone block at positions 0 to last stands in block's way, block's nesting drop taken
    // into account.
    bool CanGoLast(TBlockData& block, int32_t last, int32_t zn) const noexcept;
};

}  // namespace trv
