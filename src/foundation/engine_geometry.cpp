/*
 * Makes plain copies of placed spaces and renders their extents or dimensions as text for the
 * engine log.
 */
#include "foundation/engine_geometry.hpp"

#include "foundation/format.hpp"

namespace trv {

void RenewSpaceCopy(const T3DBaseSpace& space, std::unique_ptr<t3DSpace>& copy) {
    // The new space is built before the old one is freed, so space may be the very object copy
    // holds. A derived class's extra data is not carried over.
    copy = std::make_unique<t3DSpace>(space.length, space.width, space.height, space.crd);
}

// The prefix is copied as text, never read as a format: a '%' in it cannot misread the arguments.
std::string SpaceExtentsText(const T3DBaseSpace& space, std::string_view prefix) {
    std::string s(prefix);
    s += ' ' + FormatFixed(space.back(), 2) + " - " + FormatFixed(space.front(), 2);
    s += " | " + FormatFixed(space.left(), 2) + " - " + FormatFixed(space.right(), 2);
    s += " | " + FormatFixed(space.bottom(), 2) + " - " + FormatFixed(space.top(), 2);
    return s;
}

std::string SpaceDimsText(const T3DBaseSpace& space, std::string_view prefix, int32_t index) {
    std::string s(prefix);
    // Only -1 means no index; other negative values are printed. Prefix "Box" with index 3 starts
    // "Box 3 | xyz:", with -1 "Box xyz:".
    if (index != -1) s += ' ' + std::to_string(index) + " |";
    s += " xyz: " + FormatFixed(space.crd.lcoord, 2) + ' ' + FormatFixed(space.crd.wcoord, 2) + ' ' +
         FormatFixed(space.crd.hcoord, 2);
    s += " | " + FormatFixed(space.length, 2) + " x " + FormatFixed(space.width, 2) + " x " +
         FormatFixed(space.height, 2);
    return s;
}

}  // namespace trv
