#include "blocks/block_combine_functions.hpp"

#include <cstddef>
#include <utility>

namespace trv {

namespace {

constexpr double kNoLimit = 9999999.0;

int32_t CountAlong(const TBlockData& b, TDirection axis) noexcept {
    switch (axis) {
        case diBackFront: return b.numdeep;
        case diLeftRight: return b.numwide;
        case diBottomTop: break;
    }
    return b.numhigh;
}

void AddToCount(TBlockData& b, TDirection axis, int32_t add) noexcept {
    switch (axis) {
        case diBackFront: b.numdeep += add; break;
        case diLeftRight: b.numwide += add; break;
        case diBottomTop: b.numhigh += add; break;
    }
}

void GrowAlong(TBlockData& b, TDirection axis, double add) noexcept {
    switch (axis) {
        case diBackFront: b.AddToLength(add); break;
        case diLeftRight: b.AddToWidth(add); break;
        case diBottomTop: b.AddToHeight(add); break;
    }
}

// The two axes other than axis, in length-width-height order.
void OtherAxes(TDirection axis, TDirection& first, TDirection& second) noexcept {
    first = axis == diBackFront ? diLeftRight : diBackFront;
    second = axis == diBottomTop ? diLeftRight : diBottomTop;
}

// -1, 0 or 1 with the tolerance.
int TolCompare(double a, double b) noexcept {
    if (TolLess(a, b)) return -1;
    if (TolGreater(a, b)) return 1;
    return 0;
}

TLoadDirection DirectionOfCode(int32_t code, TLoadDirection fallback) noexcept {
    switch (code) {
        case 1: return ldBackToFront;
        case -1: return ldFrontToBack;
        case 2: return ldLeftToRight;
        case -2: return ldRightToLeft;
        case 3:
        case 4:
        case -3:
        case -4: return ldBottomToTop;
        default: return fallback;
    }
}

// Negative when a is loaded before b.
int CompareForLoading(const TBlockData& a, const TBlockData& b, TLoadDirection direction) noexcept {
    if (TolEqual(a.back(), b.back()) && TolEqual(a.left(), b.left()) && TolEqual(a.bottom(), b.bottom())) return 0;
    if (a.zoneix != b.zoneix) return a.zoneix < b.zoneix ? -1 : 1;
    if (a.batch != b.batch) return a.batch < b.batch ? -1 : 1;
    // What carries goes first.
    if (TolLessEqual(a.top(), b.bottom()) && a.OverlapsLengthWidth(b)) return -1;
    if (TolLessEqual(b.top(), a.bottom()) && b.OverlapsLengthWidth(a)) return 1;
    int c = 0;
    switch (direction) {
        case ldBackToFront: c = TolCompare(a.back(), b.back()); break;
        case ldFrontToBack: c = TolCompare(b.front(), a.front()); break;
        case ldLeftToRight: c = TolCompare(a.left(), b.left()); break;
        case ldRightToLeft: c = TolCompare(b.right(), a.right()); break;
        case ldBottomToTop: c = TolCompare(a.bottom(), b.bottom()); break;
    }
    if (c != 0) return c;
    if (direction == ldBottomToTop) {
        c = TolCompare(a.back(), b.back());
        return c != 0 ? c : TolCompare(a.left(), b.left());
    }
    c = TolCompare(a.bottom(), b.bottom());
    if (c != 0) return c;
    const bool alongLength = direction == ldBackToFront || direction == ldFrontToBack;
    return alongLength ? TolCompare(a.left(), b.left()) : TolCompare(a.back(), b.back());
}

}  // namespace

TBlockCombineFunctions::TBlockCombineFunctions(int32_t) {}

TBlockCombineFunctions::~TBlockCombineFunctions() = default;

double TBlockCombineFunctions::Spacing(const TBlockData& a, TDirection axis) const noexcept {
    switch (axis) {
        case diBackFront: return setting.unitlengthmargin;
        case diLeftRight: return a.onesideclampspace + setting.unitwidthmargin;
        case diBottomTop: break;
    }
    return setting.unitheightmargin;
}

bool TBlockCombineFunctions::CanMerge(const TBlockData& a, const TBlockData& b, TDirection axis) const {
    // The product id as well: the engines' adapters leave box at 0 for every product.
    if (a.box != b.box || a.id != b.id || a.orientation != b.orientation || a.rotation != b.rotation ||
        a.config != b.config || a.zoneix != b.zoneix)
        return false;
    if (axis == diBackFront && (a.kind == ptRoll || b.kind == ptRoll)) return false;
    if (a.bundlequantity != 1) {
        const int32_t o = a.orientation;
        const bool bundleAxis = axis == diBackFront   ? (o == 3 || o == 6)
                                : axis == diLeftRight ? (o == 4 || o == 5)
                                                      : (o == 1 || o == 2);
        if (!bundleAxis || CountAlong(a, axis) + CountAlong(b, axis) > a.bundlequantity) return false;
    }
    // b starts where a ends, level with it on the other two axes and of the same cross-section.
    TDirection o1, o2;
    OtherAxes(axis, o1, o2);
    return TolEqual(b.MinExtent(axis), a.MaxExtent(axis) + Spacing(a, axis)) &&
           TolEqual(b.MinExtent(o1), a.MinExtent(o1)) && TolEqual(b.MinExtent(o2), a.MinExtent(o2)) &&
           TolEqual(b.Extent(o1), a.Extent(o1)) && TolEqual(b.Extent(o2), a.Extent(o2));
}

void TBlockCombineFunctions::JoinInto(TBlockData& a, TBlockData& b, TDirection axis) {
    GrowAlong(a, axis, Spacing(a, axis) + b.Extent(axis));
    AddToCount(a, axis, CountAlong(b, axis));
    a.weight += b.weight;
    a.quantity += b.quantity;
    if (axis == diBottomTop) {
        // The top is now b's: its areas, standing on a's bottom.
        a.blockboxes = std::move(b.blockboxes);
        for (auto& sb : a.blockboxes) {
            sb->crd.hcoord = a.crd.hcoord;
            sb->height = a.height;
        }
    } else {
        for (auto& sb : b.blockboxes) a.blockboxes.push_back(std::move(sb));
    }
}

void TBlockCombineFunctions::AddSingleNeighbours(TDirection axis) {
    SortForLoading(axis == diBackFront ? ldBackToFront : ldLeftToRight, true);
    for (size_t i = 0; i < blockList.size(); ++i) {
        TBlockData& a = *blockList[i];
        for (size_t j = i + 1; j < blockList.size();) {
            TBlockData& b = *blockList[j];
            if (CountAlong(b, axis) == 1 && CanMerge(a, b, axis)) {
                JoinInto(a, b, axis);
                blockList.erase(blockList.begin() + static_cast<std::ptrdiff_t>(j));
                j = i + 1;  // a grew: its next neighbour may stand earlier in the list
            } else {
                ++j;
            }
        }
    }
}

void TBlockCombineFunctions::MergeWholeBlocks(TDirection axis, double limit, bool exactFootprint) {
    for (size_t i = 0; i < blockList.size(); ++i) {
        for (size_t j = 0; j < blockList.size();) {
            TBlockData& a = *blockList[i];
            TBlockData& b = *blockList[j];
            const bool joins = j != i && CanMerge(a, b, axis) &&
                               TolLessEqual(a.Extent(axis) + b.Extent(axis), limit) &&
                               (!exactFootprint || (a.length == b.length && a.back() == b.back() && a.left() == b.left()));
            if (!joins) {
                ++j;
                continue;
            }
            JoinInto(a, b, axis);
            blockList.erase(blockList.begin() + static_cast<std::ptrdiff_t>(j));
            if (j < i) --i;
            j = 0;  // a is examined again
        }
    }
}

void TBlockCombineFunctions::SortForLoading(TLoadDirection direction, bool force) {
    if (blockList.size() < 2) return;
    if (!force) direction = DirectionOfCode(blockList.front()->loaddirection, direction);
    BubbleSort(
        blockList.begin(), blockList.end(),
        [direction](const auto& next, const auto& cur) { return CompareForLoading(*next, *cur, direction) < 0; },
        blockList.size() - 1);
}

void TBlockCombineFunctions::RecreateBlocksInList(bool samefootprintonly) {
    if (samefootprintonly) {
        MergeWholeBlocks(diBottomTop, kNoLimit, true);
        SortForLoading(ldBottomToTop, false);
        return;
    }
    const bool b = bottomToTopLoading;
    AddSingleNeighbours(b ? diBackFront : diLeftRight);
    MergeWholeBlocks(b ? diLeftRight : diBottomTop, kNoLimit, false);
    MergeWholeBlocks(b ? diBottomTop : diBackFront, setting.maxreach, false);
    SortForLoading(b ? ldBottomToTop : ldBackToFront, false);
}

}  // namespace trv
