#include "packing/package_info.hpp"

#include <algorithm>

#include "foundation/features.hpp"
#include "packing/space_data.hpp"

namespace trv {

tPackageInfo::tPackageInfo(double l, double w, double h)
    : t3DObject(l, w, h), origLength(l), origWidth(w), origHeight(h), minUnitHeight(h) {}

bool tPackageInfo::ConfigWiderThanLong() const noexcept {
    return config != nullptr && TolGreater(0.98 * config->width, config->length);
}

double tPackageInfo::NetFootprintArea(double lengthMargin, double widthMargin) const noexcept {
    double l = length;
    double w = width;
    if (singleBox && config != nullptr) {
        // Spread units keep at most a quarter unit between them.
        const double ul = config->length;
        const double uw = config->width;
        l = std::min(length, nl * ul + 0.25 * (nl - 1) * ul);
        w = std::min(width, nw * uw + 0.25 * (nw - 1) * uw);
    }
    return (l - lengthMargin) * (w - widthMargin);
}

bool tPackageInfo::MatchesSpace(const tSpaceData& space) const noexcept { return SetsIntersect(matching, space.matching); }

}  // namespace trv
