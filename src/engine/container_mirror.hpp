// A container's zone frame mirrored across its width, as both engines' zone searches run a zone
// that starts from the right: the loads are mirrored by each engine, the container's fixed boxes,
// lost spaces and zones here. A second call mirrors back.
#pragma once

#include "foundation/geometry_basics.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv {

// Fixed boxes, lost spaces, zones and the height and floor profiles mirrored inside the container
// across the width; the centre-of-gravity margins stay the container's own (OwnWidthAt maps back).
inline void MirrorContainerInWidth(TContainerInfo& K, tBData& bd) noexcept {
    for (auto& f : bd.fixedBoxes)
        if (f != nullptr) K.MirrorSpaceInside(*f, diLeftRight);
    for (auto& ls : K.lostSpaces) K.MirrorSpaceInside(ls, diLeftRight);
    for (auto& z : K.zones) K.MirrorSpaceInside(z, diLeftRight);
    K.MirrorProfilesInWidth();
    K.frameMirrored = !K.frameMirrored;
    K.frameMirrorSum = K.left() + K.right();
}

}  // namespace trv
