// Small helpers shared by the gripper planner's source files; not part of the library's interface.
#pragma once

#include <cstdint>

#include "blocks/block_data.hpp"

namespace trv::gripperplan {

// Directions are stored as bytes: -1 reads back as 255.
inline int8_t Direction(uint8_t stored) noexcept { return static_cast<int8_t>(stored); }

// Size of a block along the fork row and under the forks.
inline double RowSize(const TBlockData& b, bool rowAlongWidth) noexcept {
    return rowAlongWidth ? b.width : b.length;
}
inline double Depth(const TBlockData& b, bool rowAlongWidth) noexcept {
    return rowAlongWidth ? b.length : b.width;
}
// Where a block starts and ends along the fork row.
inline double RowStart(const TBlockData& b, bool rowAlongWidth) noexcept {
    return rowAlongWidth ? b.left() : b.back();
}
inline double RowEnd(const TBlockData& b, bool rowAlongWidth) noexcept {
    return rowAlongWidth ? b.right() : b.front();
}

// The gripper's row at a drop runs across the width.
constexpr int32_t kOrientAcross = 0;
constexpr int32_t kOrientAlong = 90;

}  // namespace trv::gripperplan
