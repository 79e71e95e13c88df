// Rules of the randomised construction that both engines apply alike: the draw over the best
// candidates of a cycle, the share of the volume cap a build may fill, and the spot that lies
// in line behind another on two axes (such a spot cannot beat it).
#pragma once

#include <array>
#include <cstdint>

#include "foundation/engine_geometry.hpp"

namespace trv {

constexpr int32_t kChoiceSlots = 5;
constexpr double kEmptyChoiceScore = 9999999.0;  // a slot scored at or above this is empty

// The slot index for draw r over the slot scores (lower is better), counted from the top filled
// slot; wide: the five-slot row takes the even bounds 0.2 .. 0.8. The answer may name a slot that
// is empty when an empty slot lies below a filled one: the caller decides what to take then.
int32_t ChoiceIndex(const std::array<double, kChoiceSlots>& scores, bool wide, double r) noexcept;

// The share of the volume cap a build may fill, for draw r: the first row whose threshold the
// draw stays below by more than 1e-5.
double VolumeCapFactor(double r) noexcept;

// spot lies at or beyond other on every axis and matches it on two of them (exact order tests,
// tolerant matches).
bool CornerBehindOnAxis(const T3DBaseSpace& spot, const T3DBaseSpace& other) noexcept;

}  // namespace trv
