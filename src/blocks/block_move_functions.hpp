// The moving post-processor: centring the blocks of a finished load toward the middle of its
// footprint. The layer, robot and gripper post-processors derive from it.
#pragma once

#include <cstdint>

#include "blocks/block_combine_functions.hpp"

namespace trv {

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
};

}  // namespace trv
