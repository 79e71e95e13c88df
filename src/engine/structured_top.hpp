// The layout of a structured top (a rim, two bars or four corner posts instead of a closed lid):
// where its bars or posts lie on the unit, in which order they follow the unit's whole footprint
// piece, and how the whole's capacity is split over them. Each engine marks the sides of a part
// its own way from the outer sides given here.
#pragma once

#include <cstdint>

#include "packing/config_info.hpp"

namespace trv {

// A side code of tPieceRect's order (kSideBack .. kSideRight), or none.
constexpr uint8_t kNoSide = 4;

// One bar or post, relative to the unit's back-left corner.
struct tTopPart {
    double l = 0, w = 0;            // offset from the unit's corner
    double length = 0, width = 0;
    bool alongLength = false;       // a bar along the length: its support grows along it
    bool alongWidth = false;        // a bar across the width
    uint8_t outerA = kNoSide;       // the part's sides on the unit's outer edge
    uint8_t outerB = kNoSide;
};

// Parts of the top type: 2 for LengthBars and WidthBars, 4 for Perimeter and Corners, 0 for a
// closed (Full or Tapered) top.
int32_t StructuredTopPartCount(uint8_t topType) noexcept;

// The parts of a unit length x width with a structured top, in the order they follow the whole:
// eL is the thickness of a bar across the width (measured along the length), eW that of a bar
// along the length. Returns their number (0 for a closed top, parts untouched).
int32_t StructuredTopParts(uint8_t topType, double length, double width, double eL, double eW,
                           tTopPart (&parts)[4]) noexcept;

// The share of the whole's capacity that each part carries.
inline double StructuredTopPartCapacity(uint8_t topType, double capacity) noexcept {
    const int32_t n = StructuredTopPartCount(topType);
    return n > 0 ? capacity / n : capacity;
}

// A block set on a single unit with a structured top slides toward the unit's middle along the
// axes where it could otherwise drop between the bars or posts.
struct tTopSlideAxes {
    bool alongLength = false;
    bool acrossWidth = false;
};
tTopSlideAxes StructuredTopSlideAxes(const tConfigInfo& unit, uint8_t topTypeAsPlaced, double length,
                                     double width) noexcept;

// Along one axis: the move that brings a block's centre toward the lower block's; never backward,
// and unless centreOnly never past the lower block's end.
inline double SlideTowardCentre(double lowerStart, double lowerExtent, double start, double extent,
                                bool centreOnly) noexcept {
    const double toCentre = (lowerStart + lowerExtent / 2) - (start + extent / 2);
    if (centreOnly) return toCentre > 0 ? toCentre : 0.0;
    const double toEnd = (lowerStart + lowerExtent) - (start + extent);
    const double d = toEnd < toCentre ? toEnd : toCentre;
    return d > 0 ? d : 0.0;
}

}  // namespace trv
