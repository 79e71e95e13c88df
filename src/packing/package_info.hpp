// A package: what the builders of both engines place as one unit, a block of nl x nw x nh units
// of one configuration or a small combination of units, with one slot record per unit.
// The per-slot queries run for every placement candidate: they are inline and allocate nothing.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"
#include "packing/box_info.hpp"
#include "packing/config_info.hpp"

namespace trv {

class tSpaceData;

// kind of a block, a two-unit stack or row, or a sofa pair; anything else is a combination.
constexpr uint8_t kBlockKind = 4;

// One unit slot of a package.
struct tBoxinpack {
    tBoxInfo* box = nullptr;          // not owned
    int32_t rotation = 0;
    tConfigInfo* config = nullptr;    // not owned
    double offL = 0;
    double offW = 0;
    double offH = 0;
    int32_t indexL = 0;
    int32_t indexW = 0;
    bool firstInRow = false;
    bool atBottom = false;
    double supportStartL = 0;
    double supportStartW = 0;
    double supportEndL = 0;
    double supportEndW = 0;
};

class tPackageInfo : public t3DObject {
public:
    tPackageInfo() = default;
    tPackageInfo(double l, double w, double h);

    // Makes this a new package of slotCount empty slots, as the constructor would, keeping only
    // the slot storage.
    void Renew(double l, double w, double h, int32_t slotCount);

    TByteSet matching;
    int32_t slotCount = 0;
    int32_t units = 0;
    int32_t nl = 0;
    int32_t nw = 0;
    int32_t nh = 0;
    bool singleBox = false;
    bool spreadAllowed = true;
    uint8_t productType = 0;
    uint8_t rollAxis = kNotRound;
    std::vector<tBoxinpack> slots;
    tBoxInfo* box = nullptr;
    int32_t rotation = 0;
    tConfigInfo* config = nullptr;
    int32_t sequence = 99999;
    tBatchInfo* batch = nullptr;
    tGroupInfo* group = nullptr;
    uint8_t bottomTopOnly = 0;
    uint8_t origBottomTopOnly = 0;
    bool notOnFloor = false;
    double supportStartL = 0;
    double supportStartW = 0;
    T3DCoord sofaPartA;  // offsets of a sofa's back part and seat parts within the package
    T3DCoord sofaPartB;
    T3DCoord sofaPartC;
    double volume = 0;
    double origVolume = 0;
    double grossOrigVolume = 0;
    double weight = 0;
    double factor = 1.0;
    double supportedWeight = 0;
    double origSupportedWeight = 0;
    std::array<double, 6> engineValues{};  // the builders' working values
    int32_t topStackCode = -1;
    int32_t bottomStackCode = -1;
    int32_t combiCode = 0;
    uint8_t kind = kBlockKind;
    bool noOverhangOnTop = false;
    bool loadOnOutside = false;
    bool optional = false;
    double cost = 0;
    double qvalue = 0;
    double costFactor = 1.0;
    bool sofaFacing = false;
    double origLength = 0;
    double origWidth = 0;
    double origHeight = 0;
    double minUnitHeight = 0;
    double topLayerBottom = 0;

    // A configuration at most 2 % wider than long still counts as long.
    bool ConfigWiderThanLong() const noexcept;
    double NetFootprintArea(double lengthMargin, double widthMargin) const noexcept;

    // Queries; i is a slot index 0 .. slotCount - 1.
    tBoxinpack Slot(int32_t i) const noexcept { return slots[static_cast<std::size_t>(i)]; }
    int32_t BoxCount() const noexcept { return nl * nw * nh; }
    bool IsSofa() const noexcept { return box != nullptr && box->productType == ptSofa; }
    bool BoxSelfPairFlag() const noexcept { return box != nullptr && box->sofaSelfPair; }
    bool BottomOnly() const noexcept { return bottomTopOnly == 2 || bottomTopOnly == 3; }
    bool TopOnly() const noexcept { return bottomTopOnly == 1 || bottomTopOnly == 3; }
    bool IsRoll() const noexcept { return rollAxis != kNotRound; }
    bool IsCombination() const noexcept { return kind != kBlockKind; }
    bool MatchesSpace(const tSpaceData& space) const noexcept;
    double BoxLength(int32_t i) const noexcept { return slots[i].config->length; }
    double BoxWidth(int32_t i) const noexcept { return slots[i].config->width; }
    bool BoxTopAligned(int32_t i) const noexcept;
    double BoxOffsetL(int32_t i) const noexcept;
    double BoxOffsetW(int32_t i) const noexcept;
    void BoxCoord(T3DCoord& crd, const T3DCoord& origin, int32_t i) const noexcept;
    bool FitsPickQuantity(int32_t n) const noexcept;
    bool AcceptsStackCount(int32_t n, double h) const noexcept;
};

// The package list of one thread. Package generation replaces the whole list once per container or
// zone search, so the packages of earlier generations are kept with their slot storage and handed
// out again: a generation allocates only where it makes more packages or bigger ones than any
// before it. Only the live packages (the first size()) are visible.
class tPackageList {
    using Storage = std::vector<std::unique_ptr<tPackageInfo>>;

public:
    // The list keeps ownership: entries are reached through const unique_ptrs only.
    using const_iterator = Storage::const_iterator;

    tPackageList() = default;
    // A copy re-points packages at the copy's own boxes: the box data copies package by package.
    tPackageList(const tPackageList&) = delete;
    tPackageList& operator=(const tPackageList&) = delete;
    tPackageList(tPackageList&&) noexcept = default;
    tPackageList& operator=(tPackageList&&) noexcept = default;

    std::size_t size() const noexcept { return live_; }
    bool empty() const noexcept { return live_ == 0; }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.begin() + static_cast<std::ptrdiff_t>(live_); }
    const std::unique_ptr<tPackageInfo>& operator[](std::size_t i) const noexcept { return items_[i]; }
    const std::unique_ptr<tPackageInfo>& front() const noexcept { return items_.front(); }
    const std::unique_ptr<tPackageInfo>& back() const noexcept { return items_[live_ - 1]; }

    // Empties the list; the packages stay for reuse.
    void clear() noexcept { live_ = 0; }
    // Appends a new package of slotCount empty slots.
    tPackageInfo& Add(double l, double w, double h, int32_t slotCount);
    // Appends a copy of p (its references still those of p).
    tPackageInfo& AddCopy(const tPackageInfo& p);
    void push_back(std::unique_ptr<tPackageInfo> p);
    // Removes the live package at pos, keeping the order of the others.
    const_iterator erase(const_iterator pos);

private:
    Storage items_;         // live packages first, then the kept ones
    std::size_t live_ = 0;
};

// ---- inline queries -----------------------------------------------------------------------------

inline bool tPackageInfo::BoxTopAligned(int32_t i) const noexcept {
    const tBoxinpack& s = slots[i];
    return TolEqual(s.offH, height - s.config->height);
}

// The builders may stretch a block beyond its units: the free length is shared out as equal gaps
// between the rows; a pinwheel's far slots are pushed to the far end.
inline double tPackageInfo::BoxOffsetL(int32_t i) const noexcept {
    const tBoxinpack& s = slots[i];
    if (!singleBox || nl <= 1) return s.offL;
    if (kind == kBlockKind) {
        const double x = (length - nl * s.config->length) / (nl - 1);
        return x > 0 ? s.offL + x * s.indexL : s.offL;
    }
    if ((i == 1 || i == 3) && slots.size() >= 2) {
        return s.offL + (length - slots[0].config->length - slots[1].config->length);
    }
    return s.offL;
}

inline double tPackageInfo::BoxOffsetW(int32_t i) const noexcept {
    const tBoxinpack& s = slots[i];
    if (!singleBox || nw <= 1) return s.offW;
    if (kind == kBlockKind) {
        const double x = (width - nw * s.config->width) / (nw - 1);
        return x > 0 ? s.offW + x * s.indexW : s.offW;
    }
    if ((i == 1 || i == 3) && slots.size() >= 2) {
        return s.offW + (width - slots[0].config->width - slots[1].config->width);
    }
    return s.offW;
}

inline void tPackageInfo::BoxCoord(T3DCoord& crd, const T3DCoord& origin, int32_t i) const noexcept {
    crd.lcoord = origin.lcoord + BoxOffsetL(i);
    crd.wcoord = origin.wcoord + BoxOffsetW(i);
    crd.hcoord = origin.hcoord + slots[i].offH;
}

inline bool tPackageInfo::FitsPickQuantity(int32_t n) const noexcept {
    if (box == nullptr || box->pickQuantity <= 1) return true;
    const int64_t p = box->pickQuantity;
    const int64_t s = static_cast<int64_t>(n) + units;
    return s < p || s % p == 0;
}

// A stack of n units may replace the package's own stack when the height it needs exceeds the
// package by less than one unit.
inline bool tPackageInfo::AcceptsStackCount(int32_t n, double h) const noexcept {
    if (!singleBox) return false;
    if (n == nh) return true;
    return height <= h && h - height < config->height;
}

}  // namespace trv
