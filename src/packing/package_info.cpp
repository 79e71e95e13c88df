#include "packing/package_info.hpp"

#include <algorithm>
#include <utility>

#include "foundation/features.hpp"
#include "packing/space_data.hpp"

namespace trv {

tPackageInfo::tPackageInfo(double l, double w, double h)
    : t3DObject(l, w, h), origLength(l), origWidth(w), origHeight(h), minUnitHeight(h) {}

void tPackageInfo::Renew(double l, double w, double h, int32_t storedSlots) {
    std::vector<tBoxinpack> keep = std::move(slots_);
    *this = tPackageInfo(l, w, h);
    slots_ = std::move(keep);
    StoreSlots(storedSlots);
}

void tPackageInfo::StoreSlots(int32_t n) { slots_.assign(static_cast<std::size_t>(std::max(n, 0)), tBoxinpack{}); }

void tPackageInfo::SetBlockLayout(const tBlockLayout& layout) noexcept {
    slots_.clear();
    layout_ = layout;
    laidOut_ = true;
}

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

// ---- package list ---------------------------------------------------------------------------------

tPackageInfo& tPackageList::Add(double l, double w, double h, int32_t storedSlots) {
    if (live_ == items_.size()) {
        items_.push_back(std::make_unique<tPackageInfo>(l, w, h));
        items_.back()->StoreSlots(storedSlots);
    } else {
        items_[live_]->Renew(l, w, h, storedSlots);
    }
    return *items_[live_++];
}

tPackageInfo& tPackageList::AddCopy(const tPackageInfo& p) {
    if (live_ == items_.size()) {
        items_.push_back(std::make_unique<tPackageInfo>(p));
    } else {
        *items_[live_] = p;
    }
    return *items_[live_++];
}

void tPackageList::push_back(std::unique_ptr<tPackageInfo> p) {
    if (live_ == items_.size()) {
        items_.push_back(std::move(p));
    } else {
        items_[live_] = std::move(p);
    }
    ++live_;
}

tPackageList::const_iterator tPackageList::erase(const_iterator pos) {
    // The removed package moves behind the live ones, to be reused.
    const auto at = items_.begin() + (pos - items_.cbegin());
    std::rotate(at, at + 1, items_.begin() + static_cast<std::ptrdiff_t>(live_));
    --live_;
    return at;
}

}  // namespace trv
