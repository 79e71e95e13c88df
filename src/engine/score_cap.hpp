// Score values both engines' constructions share: the cap that keeps an adjusted score below the
// value that marks a rejected candidate, and the start scores of the list of best candidates.
#pragma once

#include <cstdint>

namespace trv {

// Highest score a capped adjustment may leave; 9999999 stands for a rejected candidate.
constexpr double kScoreCap = 9999998.0;

// S := x, but never above kScoreCap.
constexpr void CapScore(double& S, double x) noexcept { S = x <= kScoreCap ? x : kScoreCap; }

// Score of the empty entry k of the list of best candidates: above every real score, so the first
// candidates take the list over in order.
constexpr double StartScore(int32_t k) noexcept { return 99999990.0 + k; }

}  // namespace trv
