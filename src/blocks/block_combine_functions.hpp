// Rebuilding larger blocks from neighbouring blocks of one product after the blocks were moved.
// Every post-processor passes through this class; no engine step calls the rebuild itself.
#pragma once

#include <cstdint>

#include "blocks/block_list_functions.hpp"

namespace trv {

// The order in which a rebuilt list is loaded.
enum TLoadDirection : uint8_t {
    ldBackToFront,
    ldFrontToBack,
    ldLeftToRight,
    ldRightToLeft,
    ldBottomToTop,
};

class TBlockCombineFunctions : public TBlockListFunctions {
public:
    // id is not used; it is kept for the callers.
    explicit TBlockCombineFunctions(int32_t id = 0);
    ~TBlockCombineFunctions() override;

    // With samefootprintonly, stacks of one footprint become one block, bottom to top. Otherwise
    // single neighbours join along the length (bottom-to-top loading) or width, then whole blocks
    // along the width or height, then along the height or length up to setting.maxreach, and the
    // list is sorted for loading.
    void RecreateBlocksInList(bool samefootprintonly);

private:
    bool CanMerge(const TBlockData& a, const TBlockData& b, TDirection axis) const;
    double Spacing(const TBlockData& a, TDirection axis) const noexcept;
    void AddSingleNeighbours(TDirection axis);
    void MergeWholeBlocks(TDirection axis, double limit, bool exactFootprint);
    // b's units, weight, quantity and top areas go to a; b is left empty for the caller to drop.
    void JoinInto(TBlockData& a, TBlockData& b, TDirection axis);
    // At most count - 1 bubble passes. Unless forced, a first block with a load-direction code sorts
    // by that code instead.
    void SortForLoading(TLoadDirection direction, bool force);
};

}  // namespace trv
