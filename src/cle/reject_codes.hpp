// The reject codes of the candidate feasibility check and their trace texts. The construction loop
// writes the text of a rejected candidate's code into its trace.
#pragma once

#include <cstdint>
#include <string>

namespace trv::cle {

// The check stopped before its first test.
inline constexpr int32_t kRejectEarlyStop = -1;
// The unit would block, or be blocked by, a unit of another stop (or the door access rule).
inline constexpr int32_t kRejectStopOrder = 25;
// The axles (with the shift the load may still get) would carry more than their limits.
inline constexpr int32_t kRejectAxles = 32;

// The floor left would not hold the columns of a code with nothing on it yet (same-code stacking).
inline constexpr int32_t kRejectSameCodeFloor = 36;

// The trace text of a reject code; a code without a text of its own reads as its number.
std::string RejectCodeText(int32_t code);

}  // namespace trv::cle
