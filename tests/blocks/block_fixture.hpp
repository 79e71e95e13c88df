// Building blocks and block lists by hand for the block post-processing tests.
#pragma once

#include <memory>

#include "blocks/block_data.hpp"
#include "blocks/block_list_functions.hpp"

namespace trv::blockfix {

// A block of one unit at (back, left, bottom) with a flat top: one support area over its whole
// footprint with the given bridging in both axes.
inline std::unique_ptr<TBlockData> MakeBlock(double back, double left, double bottom, double l, double w, double h,
                                             double bridging = 0) {
    auto b = std::make_unique<TBlockData>(l, w, h, back, left, bottom);
    auto sb = std::make_unique<tSupportBox>(l, w, h, T3DCoord{back, left, bottom});
    sb->lengthbridgingsupport = bridging;
    sb->widthbridgingsupport = bridging;
    b->blockboxes.push_back(std::move(sb));
    return b;
}

// Appends such a block to the list and hands it back.
inline TBlockData& AddBlock(TBlockListFunctions& lst, double back, double left, double bottom, double l, double w,
                            double h, double bridging = 0) {
    lst.blockList.push_back(MakeBlock(back, left, bottom, l, w, h, bridging));
    return *lst.blockList.back();
}

}  // namespace trv::blockfix
