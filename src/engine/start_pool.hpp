// Sizes of the pool of stored start points that both engines' per-container searches keep.
#pragma once

#include <cstdint>

namespace trv {

// Entries before an append: ordinary runs, and the cooperative single-container thread modes.
inline constexpr int32_t kStartPoolLimit = 10;
inline constexpr int32_t kStartPoolLimitSingleLC = 3;

}  // namespace trv
