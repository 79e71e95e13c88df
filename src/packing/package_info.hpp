// A package: what the builders of both engines place as one unit, a block of nl x nw x nh units
// of one configuration or a small combination of units, with one slot per unit.
// The per-slot queries run for every placement candidate: they are inline and allocate nothing.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <vector>

#include "foundation/engine_geometry.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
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

// How the units of a plain block lie. A block keeps no record per unit, so that its cost does not
// grow with its size: slot i follows from its row l, column w and level h, whose order is given
// here, and from the unit size and support zone as they were when the block was made.
struct tBlockLayout {
    bool levelsOutermost = false;  // slot order h, w, l (l innermost; bottom-to-top loading),
                                   // otherwise l, h, w (w innermost)
    double unitL = 0;              // offset between rows: the configuration length at creation
    double unitW = 0;              // between columns: the configuration width at creation
    double stepH = 0;              // between levels: the configuration height, or the nesting step
    double extentL = 0;            // the unit's extent along the length as its rotation lays it
    double extentW = 0;            // and across
    double insetL = 0;             // support inset of one unit along the length
    double insetW = 0;             // and across
};

class tPackageInfo : public t3DObject {
public:
    tPackageInfo() = default;
    tPackageInfo(double l, double w, double h);

    // Makes this a new package of storedSlots empty kept slots, as the constructor would, keeping
    // only the slot storage.
    void Renew(double l, double w, double h, int32_t storedSlots);

    TByteSet matching;
    int32_t slotCount = 0;  // nl x nw x nh
    int32_t units = 0;
    int32_t nl = 0;
    int32_t nw = 0;
    int32_t nh = 0;
    bool singleBox = false;
    bool spreadAllowed = true;
    bool stackOnSame = true;  // every unit has one stack id: raised, a bottom-only one stands on its own
    uint8_t productType = 0;
    uint8_t rollAxis = kNotRound;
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
    // Read and written by the engines' constructions (supportCode by both engines' support
    // checks, the others by the container loading engine's only); package creation leaves them at
    // these values.
    int32_t supportCode = 4;    // 4: supported normally, 3: a pallet unit accepted with one corner short
    uint8_t layerKind = 0;      // 1: a package that must reach 0.8 of the height in layer mode
    uint8_t shapeCode = 0;      // 1: probe standing rolls below by shape when the low strategy is drawn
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

    // Puts back what a construction changes while it works on the package (the size it stretches
    // for a candidate, the support state, the stacking factor, the marks of a package nothing can
    // stand on): the package is again as it was made.
    void ResetBuildState() noexcept {
        SetDims(origLength, origWidth, origHeight);
        bottomTopOnly = origBottomTopOnly;
        supportedWeight = origSupportedWeight;
        supportCode = 4;
        factor = 1.0;
    }

    // A configuration at most 2 % wider than long still counts as long.
    bool ConfigWiderThanLong() const noexcept;
    double NetFootprintArea(double lengthMargin, double widthMargin) const noexcept;

    // Unit slot i, 0 .. slotCount - 1, by value: the way to read a package's units. A package
    // filled slot by slot keeps its slots; a plain block works slot i out on each call.
    tBoxinpack Slot(int32_t i) const noexcept;
    // The kept slots of a package filled slot by slot; empty for a plain block.
    std::span<tBoxinpack> StoredSlots() noexcept { return {SlotData(), static_cast<std::size_t>(storedSlots_)}; }
    std::span<const tBoxinpack> StoredSlots() const noexcept {
        return {SlotData(), static_cast<std::size_t>(storedSlots_)};
    }
    // Replaces the kept slots by n empty ones.
    void StoreSlots(int32_t n);
    // Makes this package a plain block laid out as given: from now on its slots are worked out.
    void SetBlockLayout(const tBlockLayout& layout) noexcept;
    // A plain block laid out by SetBlockLayout: every slot has the package's box and configuration.
    bool LaidOut() const noexcept { return laidOut_; }

    // Queries; i is a slot index 0 .. slotCount - 1.
    int32_t BoxCount() const noexcept { return nl * nw * nh; }
    bool IsSofa() const noexcept { return box != nullptr && box->productType == ptSofa; }
    bool BoxSelfPairFlag() const noexcept { return box != nullptr && box->sofaSelfPair; }
    bool BottomOnly() const noexcept { return bottomTopOnly == 2 || bottomTopOnly == 3; }
    bool TopOnly() const noexcept { return bottomTopOnly == 1 || bottomTopOnly == 3; }
    bool IsRoll() const noexcept { return rollAxis != kNotRound; }
    bool IsCombination() const noexcept { return kind != kBlockKind; }
    // A pinwheel turned upright (across the width or along the length): its upper units stand on
    // the pattern, so its units may not be spread apart.
    bool IsUprightPinwheel() const noexcept { return kind == 0 || kind == 3; }
    bool MatchesSpace(const tSpaceData& space) const noexcept;
    double BoxLength(int32_t i) const noexcept { return ConfigOf(i)->length; }
    double BoxWidth(int32_t i) const noexcept { return ConfigOf(i)->width; }
    bool BoxTopAligned(int32_t i) const noexcept;
    double BoxOffsetL(int32_t i) const noexcept;
    double BoxOffsetW(int32_t i) const noexcept;
    void BoxCoord(T3DCoord& crd, const T3DCoord& origin, int32_t i) const noexcept;
    bool FitsPickQuantity(int32_t n) const noexcept;
    bool AcceptsStackCount(int32_t n, double h) const noexcept;

private:
    // Row, column and level of slot i of a laid-out block.
    void CellOf(int32_t i, int32_t& l, int32_t& w, int32_t& h) const noexcept;
    const tConfigInfo* ConfigOf(int32_t i) const noexcept { return laidOut_ ? config : SlotData()[i].config; }
    // A two-unit combination, the bulk of a large list, keeps its slots inline: no heap block each.
    static constexpr int32_t kInlineSlots = 2;
    tBoxinpack* SlotData() noexcept { return storedSlots_ <= kInlineSlots ? inlineSlots_.data() : moreSlots_.data(); }
    const tBoxinpack* SlotData() const noexcept {
        return storedSlots_ <= kInlineSlots ? inlineSlots_.data() : moreSlots_.data();
    }
    // A slot's offset and row (or column) index: the index is worked out from the offset, as a
    // slot filled by itself gets it.
    static double CellOffset(int32_t k, double unit, int32_t& index) noexcept {
        const double off = k * unit;
        index = Trunc32(SafeDiv(off, unit, 0.0));
        return off;
    }
    // Slot i's offset and index along the length, or across.
    double Off(int32_t i, bool across, int32_t& index) const noexcept;
    double OffH(int32_t i) const noexcept;
    double BoxOffset(int32_t i, bool across) const noexcept;

    // Kept slots; none for a laid-out block. Beyond kInlineSlots they live in moreSlots_, whose
    // storage is kept when the package is made again.
    std::array<tBoxinpack, kInlineSlots> inlineSlots_{};
    std::vector<tBoxinpack> moreSlots_;
    int32_t storedSlots_ = 0;
    tBlockLayout layout_;
    bool laidOut_ = false;
};

// The package list of one thread. Package generation replaces the whole list once per container or
// zone search, and each construction copies it, so the packages of earlier fills are kept with their
// slot storage and handed out again: a fill allocates only where it makes more packages or bigger
// ones than any before it. Packages are made in large chunks, never one heap block each (a list of
// a thousand box types holds hundreds of thousands), and never move: a package's address stays
// valid while the list grows, and until a later fill reuses it. Only the live packages (the first
// size()) are visible.
class tPackageList {
public:
    using const_iterator = std::vector<tPackageInfo*>::const_iterator;

    tPackageList() = default;
    // A copy re-points packages at the copy's own boxes: the box data copies package by package.
    tPackageList(const tPackageList&) = delete;
    tPackageList& operator=(const tPackageList&) = delete;
    tPackageList(tPackageList&& other) noexcept { Swap(other); }
    tPackageList& operator=(tPackageList&& other) noexcept {
        tPackageList gone;
        gone.Swap(other);
        Swap(gone);
        return *this;
    }
    ~tPackageList();

    std::size_t size() const noexcept { return live_; }
    bool empty() const noexcept { return live_ == 0; }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.begin() + static_cast<std::ptrdiff_t>(live_); }
    tPackageInfo* operator[](std::size_t i) const noexcept { return items_[i]; }
    tPackageInfo* front() const noexcept { return items_.front(); }
    tPackageInfo* back() const noexcept { return items_[live_ - 1]; }
    std::span<tPackageInfo* const> Items() const noexcept { return {items_.data(), live_}; }

    // Empties the list; the packages stay for reuse.
    void clear() noexcept { live_ = 0; }
    // Appends a new package of storedSlots empty kept slots.
    tPackageInfo& Add(double l, double w, double h, int32_t storedSlots);
    // Appends a copy of p (its references still those of p).
    tPackageInfo& AddCopy(const tPackageInfo& p);
    // Removes the live package at pos, keeping the order of the others.
    const_iterator erase(const_iterator pos);
    // Removes the live packages at the given positions, each named once, in descending order, and
    // keeps the order of the others: one pass over the list, where an erase each would shift its
    // rest every time.
    void EraseAt(std::span<const int32_t> positions);

private:
    struct tChunkFree {
        void operator()(std::byte* p) const noexcept;
    };
    // Room for one more package, not yet constructed.
    void* NewRoom();
    void Swap(tPackageList& other) noexcept;

    std::vector<tPackageInfo*> items_;    // live packages first, then the kept ones
    std::vector<tPackageInfo*> removed_;  // scratch of EraseAt
    std::size_t live_ = 0;
    std::vector<std::unique_ptr<std::byte, tChunkFree>> chunks_;  // raw storage of items_
    std::size_t lastChunkSize_ = 0;                                    // capacity of chunks_.back()
    std::size_t lastChunkUsed_ = 0;
};

// Packages of a list by reference, in an order of their own: a construction works on the box
// data's packages through one and takes some out as it goes, without copying them. Its storage
// is kept: filling it again allocates nothing once it has held as many.
class tPackageRefs {
public:
    using const_iterator = std::vector<tPackageInfo*>::const_iterator;

    tPackageRefs() = default;
    tPackageRefs(const tPackageRefs&) = delete;
    tPackageRefs& operator=(const tPackageRefs&) = delete;

    std::size_t size() const noexcept { return items_.size(); }
    bool empty() const noexcept { return items_.empty(); }
    const_iterator begin() const noexcept { return items_.begin(); }
    const_iterator end() const noexcept { return items_.end(); }
    tPackageInfo* operator[](std::size_t i) const noexcept { return items_[i]; }
    std::span<tPackageInfo* const> Items() const noexcept { return items_; }

    void clear() noexcept { items_.clear(); }
    void reserve(std::size_t n) { items_.reserve(n); }
    void push_back(tPackageInfo* p) { items_.push_back(p); }
    // Removes the packages at the given positions, each named once, in descending order, and keeps
    // the order of the others, in one pass.
    void EraseAt(std::span<const int32_t> positions) noexcept;

private:
    std::vector<tPackageInfo*> items_;
};

// ---- inline queries -----------------------------------------------------------------------------

inline void tPackageInfo::CellOf(int32_t i, int32_t& l, int32_t& w, int32_t& h) const noexcept {
    if (layout_.levelsOutermost) {
        l = i % nl;
        const int32_t t = i / nl;
        w = t % nw;
        h = t / nw;
    } else {
        w = i % nw;
        const int32_t t = i / nw;
        h = t % nh;
        l = t / nh;
    }
}

inline double tPackageInfo::Off(int32_t i, bool across, int32_t& index) const noexcept {
    if (!laidOut_) {
        const tBoxinpack& s = SlotData()[i];
        index = across ? s.indexW : s.indexL;
        return across ? s.offW : s.offL;
    }
    int32_t l, w, h;
    CellOf(i, l, w, h);
    return across ? CellOffset(w, layout_.unitW, index) : CellOffset(l, layout_.unitL, index);
}

inline double tPackageInfo::OffH(int32_t i) const noexcept {
    if (!laidOut_) return SlotData()[i].offH;
    int32_t l, w, h;
    CellOf(i, l, w, h);
    return h * layout_.stepH;
}

inline tBoxinpack tPackageInfo::Slot(int32_t i) const noexcept {
    if (!laidOut_) return SlotData()[i];
    int32_t l, w, h;
    CellOf(i, l, w, h);
    tBoxinpack s;
    s.box = box;
    s.rotation = rotation;
    s.config = config;
    s.offL = CellOffset(l, layout_.unitL, s.indexL);
    s.offW = CellOffset(w, layout_.unitW, s.indexW);
    s.offH = h * layout_.stepH;
    s.firstInRow = l == 0;
    s.atBottom = TolEqual(s.offH, 0.0);
    s.supportStartL = s.offL + layout_.insetL;
    s.supportEndL = s.offL + layout_.extentL - layout_.insetL;
    s.supportStartW = s.offW + layout_.insetW;
    s.supportEndW = s.offW + layout_.extentW - layout_.insetW;
    return s;
}

inline bool tPackageInfo::BoxTopAligned(int32_t i) const noexcept {
    return TolEqual(OffH(i), height - ConfigOf(i)->height);
}

// The builders may stretch a block beyond its units: the free length (or width) is shared out as
// equal gaps between the rows (or columns); a pinwheel's far slots on that axis (those not at its
// near edge) are pushed to the far end. Which slots are far differs between the axes of a flat
// pinwheel, so pushing one fixed pair on both would move a unit into its neighbour.
inline double tPackageInfo::BoxOffset(int32_t i, bool across) const noexcept {
    int32_t index = 0;
    const double off = Off(i, across, index);
    const int32_t n = across ? nw : nl;
    if (!singleBox || n <= 1) return off;
    const double extent = across ? width : length;
    auto unit = [across](const tConfigInfo* c) { return across ? c->width : c->length; };
    if (kind == kBlockKind) {
        const double x = (extent - n * unit(ConfigOf(i))) / (n - 1);
        return x > 0 ? off + x * index : off;
    }
    if (TolGreater(off, 0) && storedSlots_ >= 2) {
        return off + (extent - unit(SlotData()[0].config) - unit(SlotData()[1].config));
    }
    return off;
}

inline double tPackageInfo::BoxOffsetL(int32_t i) const noexcept { return BoxOffset(i, false); }

inline double tPackageInfo::BoxOffsetW(int32_t i) const noexcept { return BoxOffset(i, true); }

inline void tPackageInfo::BoxCoord(T3DCoord& crd, const T3DCoord& origin, int32_t i) const noexcept {
    crd.lcoord = origin.lcoord + BoxOffsetL(i);
    crd.wcoord = origin.wcoord + BoxOffsetW(i);
    crd.hcoord = origin.hcoord + OffH(i);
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
