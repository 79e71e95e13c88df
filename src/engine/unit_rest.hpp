// The rest of a raised unit (blocks/unit_rest.hpp) asked of a candidate over the footprint pieces,
// of a block a step would move, and of a whole finished load over its blocks, where spread units
// carry with their own footprints only, not with the gaps between them.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "blocks/unit_rest.hpp"
#include "engine/block_rules.hpp"
#include "foundation/base_object.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/space_grid.hpp"
#include "packing/config_info.hpp"
#include "packing/container_info.hpp"

namespace trv {

class tOverlapInfo;

// The unit rests on the pieces of `pieces` that are no outline, and, with `lostSpaces`, on the
// container's lost spaces that may be stood on.
bool UnitRestsOnPieces(const std::vector<tOverlapInfo*>& pieces, const TContainerInfo& container, const T3DCoord& at,
                       double l, double w, double factor, bool twoProbes, bool lostSpaces = false) noexcept;

// Offers the top-view rectangles of block b that carry: the whole block, or each column of units
// when its units are spread apart (a block longer or wider than its units laid side by side).
template <class TBlock>
void OfferBlockCarriers(const TBlock& b, tUnitRest& rest, double dl = 0, double dw = 0) noexcept {
    constexpr double kEps = 1e-5;
    const int32_t numl = b.UnitsAlong(kAxisLength);
    const int32_t numw = b.UnitsAlong(kAxisWidth);
    const double cl = b.config != nullptr ? b.config->length : 0;
    const double cw = b.config != nullptr ? b.config->width : 0;
    const bool spreadL = numl > 1 && cl > 0 && b.length > numl * cl + kEps;
    const bool spreadW = numw > 1 && cw > 0 && b.width > numw * cw + kEps;
    if (!spreadL && !spreadW) {
        rest.Offer(tRestRect{b.back() + dl, b.left() + dw, b.front() + dl, b.right() + dw});
        return;
    }
    const int32_t nl = spreadL ? numl : 1;
    const int32_t nw = spreadW ? numw : 1;
    const double ul = spreadL ? cl : b.length;
    const double uw = spreadW ? cw : b.width;
    const double stepL = spreadL ? (b.length - cl) / (nl - 1) : 0;
    const double stepW = spreadW ? (b.width - cw) / (nw - 1) : 0;
    for (int32_t i = 0; i < nl; ++i)
        for (int32_t j = 0; j < nw; ++j) {
            const double x = b.back() + dl + i * stepL;
            const double y = b.left() + dw + j * stepW;
            rest.Offer(tRestRect{x, y, x + ul, y + uw});
        }
}

// Bottom units of block b, its bottom put at height h, that do not rest on what offer(rest) offers
// each unit's tUnitRest; each unit on its configuration's support factor (at most 0.99), two probes
// when the container's minimum support is above one half. A block laid another way than its
// configuration (a turned complex product) is judged by its own share per unit.
// (dl, dw): the block judged moved by that much.
template <class TBlock, class FOffer>
int32_t UnitsShortOfRest(const TBlock& b, double h, const TContainerInfo& container, double dl, double dw,
                         FOffer&& offer) noexcept {
    constexpr double kEps = 1e-5;
    const int32_t numl = b.UnitsAlong(kAxisLength);
    const int32_t numw = b.UnitsAlong(kAxisWidth);
    if (b.config == nullptr || numl < 1 || numw < 1) return 0;
    const bool twoProbes = container.settings.minsupportrequired > 0.5;
    const double cl = b.length < numl * b.config->length - kEps ? b.length / numl : b.config->length;
    const double cw = b.width < numw * b.config->width - kEps ? b.width / numw : b.config->width;
    const double f = std::min(b.config->SupportFactor(container), 0.99);
    const double stepL = numl > 1 ? (b.length - cl) / (numl - 1) : 0;
    const double stepW = numw > 1 ? (b.width - cw) / (numw - 1) : 0;
    int32_t short_ = 0;
    for (int32_t i = 0; i < numl; ++i)
        for (int32_t j = 0; j < numw; ++j) {
            tUnitRest rest(container, T3DCoord{b.back() + dl + i * stepL, b.left() + dw + j * stepW, h}, cl, cw, f,
                           twoProbes);
            if (!rest.OnFloor()) {
                offer(rest);
                // A lost space that may be stood on carries as a block top does.
                for (const tLostSpaceInfo& ls : container.lostSpaces)
                    if (!ls.noStacking && rest.Carries(ls.top()))
                        rest.Offer(tRestRect{ls.back(), ls.left(), ls.front(), ls.right()});
            }
            if (!rest.Rests()) ++short_;
        }
    return short_;
}

// Bottom units of the blocks that do not rest so on the other blocks. `blocks` holds pointer-likes
// to either engine's blocks.
template <class TBlocks>
int32_t UnitsBelowMinimumSupport(const TBlocks& blocks, const TContainerInfo& container) noexcept {
    int32_t short_ = 0;
    for (const auto& bp : blocks) {
        const auto& b = *bp;
        short_ += UnitsShortOfRest(b, b.bottom(), container, 0, 0, [&](tUnitRest& rest) {
            for (const auto& qp : blocks)
                if (&*qp != &b && rest.Carries(qp->top())) OfferBlockCarriers(*qp, rest);
        });
    }
    return short_;
}

// Loads of fewer blocks are read whole for every unit; longer ones look carriers up on a grid.
inline constexpr int32_t kRestGridFrom = 64;

// The same over a load's blocks (either engine's load); a load without container has none short.
// Only blocks over a unit's footprint with their top in its window can carry it: on a long list
// those are looked up on a grid and offered in list order, as reading the whole list offers them.
template <class TLoad>
int32_t UnitsBelowMinimumSupport(const TLoad& load) {
    if (load.container == nullptr) return 0;
    const TContainerInfo& K = *load.container;
    const int32_t count = load.blocks.Count();
    if (count < kRestGridFrom || load.PlainForms()) return UnitsBelowMinimumSupport(load.blocks, K);
    constexpr double kEps = 1e-5;
    std::vector<tGridBox> boxes;
    boxes.reserve(static_cast<std::size_t>(count));
    tGridBox all{0, K.length, 0, K.width, 0, K.height};
    for (const auto& bp : load.blocks) {
        const tGridBox g = GridBoxOf(*bp);
        boxes.push_back(g);
        all.back = std::min(all.back, g.back);
        all.front = std::max(all.front, g.front);
        all.left = std::min(all.left, g.left);
        all.right = std::max(all.right, g.right);
        all.bottom = std::min(all.bottom, g.bottom);
        all.top = std::max(all.top, g.top);
    }
    tSpaceGrid grid;
    grid.Build(boxes, all);
    std::vector<int32_t> near;
    int32_t short_ = 0;
    for (const auto& bp : load.blocks) {
        const auto& b = *bp;
        short_ += UnitsShortOfRest(b, b.bottom(), K, 0, 0, [&](tUnitRest& rest) {
            const tRestRect f = rest.Footprint();
            grid.Near(tGridBox{f.x0, f.x1, f.y0, f.y1, rest.LowestCarrier() - kEps, rest.Bottom() + kEps}, near);
            for (const int32_t q : near) {
                const auto& c = *load.blocks[q];
                if (&c != &b && rest.Carries(c.top())) OfferBlockCarriers(c, rest);
            }
        });
    }
    return short_;
}

// A candidate package's bottom units, read as the rules above read a placed block's.
struct TUnitGrid {
    double length = 0, width = 0, height = 0;
    T3DCoord crd{};  // back-left-bottom corner
    int32_t nl = 1, nw = 1;  // units along the length and across
    const tConfigInfo* config = nullptr;

    double back() const noexcept { return crd.lcoord; }
    double front() const noexcept { return crd.lcoord + length; }
    double left() const noexcept { return crd.wcoord; }
    double right() const noexcept { return crd.wcoord + width; }
    double bottom() const noexcept { return crd.hcoord; }
    double top() const noexcept { return crd.hcoord + height; }
    int32_t UnitsAlong(uint8_t axis) const noexcept { return axis == kAxisLength ? nl : axis == kAxisWidth ? nw : 1; }
};

// One block's (or the candidate's) share of UnitsShortOfRestMoved.
template <class TBlock, class TBlocks>
int32_t UnitsShortOfRestMovedOne(const TBlock& b, const TBlocks& blocks, const TUnitGrid* extra,
                                 const TContainerInfo& C, double dl, double dw) noexcept {
    constexpr double kEps = 1e-5;
    const double h = b.bottom();
    const double low = h - C.MaxHeightDiffAt(false, h) - kEps;
    // The container can carry the block's units here or there: a floor profile reaching the step,
    // or a lost space's top within it.
    const double back = std::min(b.back(), b.back() + dl), front = std::max(b.front(), b.front() + dl);
    const double left = std::min(b.left(), b.left() + dw), right = std::max(b.right(), b.right() + dw);
    bool touches = C.floorVaries && C.FloorUnder(back, front, left, right) >= low;
    for (const tLostSpaceInfo& ls : C.lostSpaces)
        touches = touches || (!ls.noStacking && ls.top() >= low && ls.top() <= h + kEps && ls.back() < front &&
                              back < ls.front() && ls.left() < right && left < ls.right());
    if (!touches) return 0;
    return UnitsShortOfRest(b, h, C, dl, dw, [&](tUnitRest& rest) {
        for (const auto& qp : blocks)
            if (static_cast<const void*>(&*qp) != static_cast<const void*>(&b) && rest.Carries(qp->top()))
                OfferBlockCarriers(*qp, rest, dl, dw);
        if (extra != nullptr && static_cast<const void*>(extra) != static_cast<const void*>(&b) &&
            rest.Carries(extra->top()))
            OfferBlockCarriers(*extra, rest, dl, dw);
    });
}


// Bottom units of `blocks` (and of the candidate `extra`, when given) short of their rest when the
// whole load is moved by (dl, dw) against the container: the blocks carry each other as they did,
// the floor (profile) and the lost spaces stay where they are. Only units that something of the
// container could carry at either place are judged (the others rest or not as before, wherever
// the load goes).
template <class TBlocks>
int32_t UnitsShortOfRestMoved(const TBlocks& blocks, const TUnitGrid* extra, const TContainerInfo& C, double dl,
                              double dw) noexcept {
    int32_t short_ = 0;
    for (const auto& bp : blocks) short_ += UnitsShortOfRestMovedOne(*bp, blocks, extra, C, dl, dw);
    if (extra != nullptr) short_ += UnitsShortOfRestMovedOne(*extra, blocks, extra, C, dl, dw);
    return short_;
}

}  // namespace trv
