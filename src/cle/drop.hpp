// A drop: a package placed in the drop area of a load, kept beside the placed blocks with its box,
// the side it was dropped from and its score. Owned by the load's drop list.
#pragma once

#include <cstdint>

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"
#include "packing/box_info.hpp"

namespace trv::cle {

class TDrop : public t3DSpace {
public:
    TDrop(const T3DCoord& aCrd, double aLength, double aWidth, double aHeight)
        : t3DSpace(aLength, aWidth, aHeight, aCrd) {}

    tBoxInfo* box = nullptr;  // box type; not owned
    uint8_t startside = 0;    // side the package was dropped from: 1, 3 when mirrored in width
    double score = 0;         // score of the drop, lower is better

    // Everything a drop holds; the diagonal flag stays the drop's own.
    void Assign(const TDrop& src) noexcept {
        box = src.box;
        SetDims(src.length, src.width, src.height);
        crd = src.crd;
        startside = src.startside;
        score = src.score;
    }
};

}  // namespace trv::cle
