/*
 * Lays out the bars or posts of a structured top as rectangles on the unit, and picks the axes
 * along which a block set on such a top slides.
 */
#include "engine/structured_top.hpp"

#include "engine/overlap_info.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv {

// Must match the number StructuredTopParts returns, since the capacity is divided by it: 100 over
// 4 parts gives 25 each.
int32_t StructuredTopPartCount(uint8_t topType) noexcept {
    switch (topType) {
        case ttLengthBars:
        case ttWidthBars: return 2;
        case ttPerimeter:
        case ttCorners: return 4;
        default: return 0;
    }
}

int32_t StructuredTopParts(uint8_t topType, double L, double W, double eL, double eW, tTopPart (&parts)[4]) noexcept {
    switch (topType) {
        case ttPerimeter:
            // Side bars over the whole length, back and front bars between them.
            parts[0] = {0, 0, L, eW, true, false, kSideLeft, kNoSide};
            // Leaves the corners to the side bars: with W = 80 and eW = 10 it runs from 10 to 70.
            parts[1] = {0, eW, eL, W - 2 * eW, false, true, kSideBack, kNoSide};
            parts[2] = {0, W - eW, L, eW, true, false, kSideRight, kNoSide};
            parts[3] = {L - eL, eW, eL, W - 2 * eW, false, true, kSideFront, kNoSide};
            return 4;
        case ttLengthBars:
            parts[0] = {0, 0, L, eW, true, false, kSideLeft, kNoSide};
            parts[1] = {0, W - eW, L, eW, true, false, kSideRight, kNoSide};
            return 2;
        case ttWidthBars:
            parts[0] = {0, 0, eL, W, false, true, kSideBack, kNoSide};
            parts[1] = {L - eL, 0, eL, W, false, true, kSideFront, kNoSide};
            return 2;
        case ttCorners:
            // The posts go round the unit, each one's outerB being the next one's outerA.
            parts[0] = {0, 0, eL, eW, false, false, kSideLeft, kSideBack};
            parts[1] = {0, W - eW, eL, eW, false, false, kSideBack, kSideRight};
            parts[2] = {L - eL, W - eW, eL, eW, false, false, kSideRight, kSideFront};
            parts[3] = {L - eL, 0, eL, eW, false, false, kSideFront, kSideLeft};
            return 4;
        default: return 0;
    }
}

tTopSlideAxes StructuredTopSlideAxes(const tConfigInfo& k, uint8_t topTypeAsPlaced, double length,
                                     double width) noexcept {
    tTopSlideAxes a;
    switch (topTypeAsPlaced) {
        case ttPerimeter:
            // Only where the block cannot drop between the bars.
            a.alongLength = TolGreater(width, k.width - 2 * k.EdgeAcrossWidth());
            // Each axis depends on the block's extent along the other: over an opening 100 long, a
            // block 110 long bridges the back and front bars and may slide across the width; one
            // of 90 may not.
            a.acrossWidth = TolGreater(length, k.length - 2 * k.EdgeAcrossLength());
            break;
        case ttWidthBars: a.alongLength = true; break;
        case ttCorners:
            a.alongLength = true;
            a.acrossWidth = true;
            break;
        // LengthBars lands here, as would a closed top.
        default: a.acrossWidth = true; break;
    }
    return a;
}

}  // namespace trv
