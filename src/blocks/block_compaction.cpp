// Compaction of a finished load and the exchange of like blocks by product frequency.
#include <algorithm>
#include <limits>
#include <map>

#include "blocks/block_move_functions.hpp"

namespace trv {

namespace {

constexpr double kNoGap = std::numeric_limits<double>::max();  // no neighbour on that side
constexpr double kStep = 0.1;                                  // one step of the complete mode
constexpr double kLeastGap = 0.001;                            // smaller gaps are left as they are

int ThreeWay(double a, double b) noexcept { return a < b ? -1 : (b < a ? 1 : 0); }

// Free distance from block's low side along axis (the back or the left) to the nearest block of
// its layer on that side that overlaps it on the two other axes; kNoGap when there is none.
double LowSideGap(const TBlockDataList& list, const TBlockData& block, TDirection axis) noexcept {
    const double lo = block.MinExtent(axis);
    double gap = kNoGap;
    for (const auto& o : list) {
        if (o.get() == &block || o->layerix != block.layerix) continue;
        const bool across =
            axis == diBackFront ? o->OverlapsWidthHeight(block) : o->OverlapsLengthHeight(block);
        if (TolLessEqual(o->MaxExtent(axis), lo) && across) gap = std::min(gap, lo - o->MaxExtent(axis));
    }
    return gap;
}

// Moves block by delta along axis and tells whether its corner really changed: a step below the
// coordinate's resolution must not count as progress, or a repeat-until-unchanged loop never ends.
bool StepBy(TBlockData& block, double delta, TDirection axis) {
    const double before = block.MinExtent(axis);
    block.MoveBy(delta, axis);
    return block.MinExtent(axis) != before;
}

}  // namespace

int CompareBackEdges(const TBlockData& a, const TBlockData& b) noexcept {
    return ThreeWay(a.back(), b.back());
}
int CompareLeftEdges(const TBlockData& a, const TBlockData& b) noexcept {
    return ThreeWay(a.left(), b.left());
}

double TBlockMoveFunctions::GapBehind(const TBlockData& block) const noexcept {
    const double back = block.back();
    if (TolLessEqual(back, 0)) return back;
    return LowSideGap(blockList, block, diBackFront);
}

double TBlockMoveFunctions::GapLeft(const TBlockData& block) const noexcept {
    if (TolLessEqual(block.left(), 0)) return 0;
    return LowSideGap(blockList, block, diLeftRight);
}

double TBlockMoveFunctions::RoomInFront(const TBlockData& block, double limit,
                                        bool& unobstructed) const noexcept {
    unobstructed = true;
    const double front = block.front();
    if (TolGreaterEqual(front, limit)) return 0;
    for (const auto& o : blockList) {
        if (o.get() == &block || o->layerix != block.layerix) continue;
        if (TolGreaterEqual(o->front(), block.back()) && o->OverlapsWidthHeight(block) &&
            TolGreaterEqual(o->back(), front)) {
            unobstructed = false;
            return 0;
        }
    }
    return limit - front;
}

double TBlockMoveFunctions::RoomToRight(const TBlockData& block, double limit,
                                        bool& unobstructed) const noexcept {
    unobstructed = true;
    const double right = block.right();
    if (TolGreaterEqual(right, limit)) return 0;
    double room = limit - right;
    for (const auto& o : blockList) {
        if (o.get() == &block || o->layerix != block.layerix) continue;
        if (!TolGreaterEqual(o->left(), right) || !o->OverlapsLengthHeight(block)) continue;
        const double gap = o->left() - right;
        if (TolGreater(room - gap, 0)) {
            unobstructed = false;
            room = gap;
        }
    }
    return room;
}

int32_t TBlockMoveFunctions::CompactBlocks(bool /*keeprobotseq*/, bool /*outsideonly*/, bool completely) {
    int32_t passes = 0;
    if (completely) {
        // Back and left in steps of at most 0.1: a step never takes a block past the wall or into
        // its neighbour, only up to them.
        const auto closeUp = [&](TDirection axis) {
            bool changed;
            do {
                ++passes;
                changed = false;
                for (const auto& b : blockList) {
                    const double pos = b->MinExtent(axis);
                    if (!(pos > 0)) continue;
                    const double gap = axis == diBackFront ? GapBehind(*b) : GapLeft(*b);
                    if (!TolGreater(gap - kStep, 0)) continue;
                    if (StepBy(*b, -std::min({kStep, gap, pos}), axis)) changed = true;
                }
            } while (changed);
        };
        closeUp(diLeftRight);
        closeUp(diBackFront);

        double maxRight = 0;
        double maxFront = 0;
        for (const auto& b : blockList) {
            maxRight = std::max(maxRight, b->right());
            maxFront = std::max(maxFront, b->front());
        }
        // Forward and right again, at most up to the compacted extent or the next block.
        const auto spreadOut = [&](TDirection axis, double limit) {
            bool changed;
            do {
                ++passes;
                changed = false;
                for (const auto& b : blockList) {
                    if (!(b->MinExtent(axis) > 0)) continue;
                    bool unobstructed;
                    const double room = axis == diBackFront ? RoomInFront(*b, limit, unobstructed)
                                                            : RoomToRight(*b, limit, unobstructed);
                    const double gap = axis == diBackFront ? GapBehind(*b) : GapLeft(*b);
                    if (!TolGreater(room - gap, 0) && !(unobstructed && room > 0)) continue;
                    const double step = std::min(kStep, room);
                    if (step > 0 && StepBy(*b, step, axis)) changed = true;
                }
            } while (changed);
        };
        spreadOut(diLeftRight, maxRight);
        spreadOut(diBackFront, maxFront);
        return passes;
    }

    // Plain mode: the shift both outer floor columns allow, repeated. Each block moves by at most
    // its own distance from the wall.
    const auto shiftLoad = [&](TDirection axis) {
        const bool alongLength = axis == diBackFront;
        for (;;) {
            ++passes;
            if (alongLength)
                SortBlocksBy(blockList, [](const TBlockData& a, const TBlockData& b) {
                    return CompareBackEdges(a, b) < 0;
                });
            else
                SortBlocksBy(blockList, [](const TBlockData& a, const TBlockData& b) {
                    return CompareLeftEdges(a, b) < 0;
                });
            double a = kNoGap;
            double c = kNoGap;
            bool foundA = false;
            bool foundC = false;
            for (const auto& b : blockList) {
                if (!TolEqual(b->bottom(), 0) || !(b->MinExtent(axis) > 0)) continue;
                const bool outerA = alongLength ? OutsideLeft(*b) : OutsideFront(*b);
                const bool outerC = alongLength ? OutsideRight(*b) : OutsideBack(*b);
                if (!outerA && !outerC) continue;
                const double g = alongLength ? GapBehind(*b) : GapLeft(*b);
                if (!TolGreater(g - kLeastGap, 0)) continue;
                if (outerA && g < a) {
                    a = g;
                    foundA = true;
                }
                if (outerC && g < c) {
                    c = g;
                    foundC = true;
                }
            }
            if (!foundA || !foundC) break;
            const double m = std::min(a, c);
            for (const auto& b : blockList) {
                const double pos = b->MinExtent(axis);
                if (!(pos > 0)) continue;
                const double gap = alongLength ? GapBehind(*b) : GapLeft(*b);
                b->MoveBy(-std::min({gap, m, pos}), axis);
            }
        }
    };
    shiftLoad(diBackFront);
    shiftLoad(diLeftRight);
    return passes;
}

int32_t TBlockMoveFunctions::SwapBlocksByFrequency() {
    if (blockList.size() < 2) return 0;
    const TBlockData& first = *blockList.front();
    bool sameSize = true;
    std::map<std::string, TBlockFrequency> counts;  // ordered, so a run repeats
    for (const auto& b : blockList) {
        const bool asFirst = b->length == first.length && b->width == first.width;
        const bool turned = b->length == first.width && b->width == first.length;
        if (!((asFirst || turned) && b->height == first.height)) sameSize = false;
        TBlockFrequency& f = counts[b->id];
        f.productId = b->id;
        ++f.quantity;
    }
    if (!sameSize) return 0;

    std::vector<int32_t> quantity;
    quantity.reserve(blockList.size());
    for (const auto& b : blockList) quantity.push_back(counts[b->id].quantity);

    // Each exchange moves a block of the more frequent product strictly lower, so the sum of
    // quantity x bottom falls every time and the loop ends.
    int32_t exchanges = 0;
    const size_t n = blockList.size();
    bool changed;
    do {
        changed = false;
        for (size_t i = 0; i < n && !changed; ++i) {
            TBlockData& bi = *blockList[i];
            for (size_t j = 0; j < n; ++j) {
                if (j == i) continue;
                TBlockData& bj = *blockList[j];
                if (bi.id == bj.id || quantity[i] <= quantity[j] || !TolGreater(bi.bottom(), bj.bottom()))
                    continue;
                // A turned pair would each keep its own footprint in the other's place and overlap
                // its new neighbours: only blocks of one footprint change places.
                if (bi.length != bj.length || bi.width != bj.width) continue;
                std::swap(bi.crd, bj.crd);
                std::swap(bi.layerix, bj.layerix);
                std::swap(bi.orientation, bj.orientation);
                ++exchanges;
                changed = true;
                break;
            }
        }
    } while (changed);
    return exchanges;
}

}  // namespace trv
