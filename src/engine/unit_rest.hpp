// The rest of a raised unit (blocks/unit_rest.hpp) asked of a candidate over the footprint pieces,
// of a block a step would move, and of a whole finished load over its blocks, where spread units
// carry with their own footprints only, not with the gaps between them.
#pragma once

#include <algorithm>
#include <cmath>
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

class tBData;
class tOverlapInfo;

// Whether a roll of `upper` (its batch upperBatch) may lie in the groove of, or straight on, a roll
// of `lower` below it: it stands on that roll as on a top, so the stack codes (the job's matrix,
// same code only) and the same-sequence rule of `rules` hold as for any unit on a top. Null rules:
// none hold.
bool RollMayLieOn(const tBData* rules, const tConfigInfo& upper, int32_t upperBatch, const tConfigInfo& lower,
                  int32_t lowerBatch) noexcept;

// The unit rests on the pieces of `pieces` that are no outline, and, with `lostSpaces`, on the
// container's lost spaces that may be stood on.
bool UnitRestsOnPieces(const std::vector<tOverlapInfo*>& pieces, const TContainerInfo& container, const T3DCoord& at,
                       double l, double w, double factor, bool twoProbes, bool lostSpaces = false) noexcept;

// Calls f(rect) for each top-view rectangle of block b that carries: the whole block, or each
// column of units when its units are spread apart (a block longer or wider than its units laid side
// by side), the gaps between them carrying nothing.
template <class TBlock, class F>
void ForEachCarryingRect(const TBlock& b, F&& f) {
    constexpr double kEps = 1e-5;
    const int32_t numl = b.UnitsAlong(kAxisLength);
    const int32_t numw = b.UnitsAlong(kAxisWidth);
    const double cl = b.config != nullptr ? b.config->length : 0;
    const double cw = b.config != nullptr ? b.config->width : 0;
    const bool spreadL = numl > 1 && cl > 0 && b.length > numl * cl + kEps;
    const bool spreadW = numw > 1 && cw > 0 && b.width > numw * cw + kEps;
    if (!spreadL && !spreadW) {
        f(tRestRect{b.back(), b.left(), b.front(), b.right()});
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
            const double x = b.back() + i * stepL;
            const double y = b.left() + j * stepW;
            f(tRestRect{x, y, x + ul, y + uw});
        }
}

// Offers the top-view rectangles of block b that carry (ForEachCarryingRect), the block judged
// moved by (dl, dw).
template <class TBlock>
void OfferBlockCarriers(const TBlock& b, tUnitRest& rest, double dl = 0, double dw = 0) noexcept {
    ForEachCarryingRect(b, [&](const tRestRect& r) { rest.Offer(tRestRect{r.x0 + dl, r.y0 + dw, r.x1 + dl, r.y1 + dw}); });
}

// A bottom unit of a block: its back-left corner, its bottom, its length and width.
struct tUnitPlace {
    double x = 0, y = 0, z = 0, l = 0, w = 0;
    // The same unit where it stood: moved, turned or resized it is another.
    bool SamePlace(const tUnitPlace& o) const noexcept {
        constexpr double kEps = 1e-5;
        return std::abs(x - o.x) <= kEps && std::abs(y - o.y) <= kEps && std::abs(z - o.z) <= kEps &&
               std::abs(l - o.l) <= kEps && std::abs(w - o.w) <= kEps;
    }
};

// Calls onShort(place) for each bottom unit of block b, its bottom put at height h, that does not
// rest on what offer(rest) offers each unit's tUnitRest; each unit on its configuration's support
// factor (at most 0.99), two probes when the container's minimum support is above one half. A block
// laid another way than its configuration (a turned complex product) is judged by its own share per
// unit. (dl, dw): the block judged moved by that much. Answers how many were short.
template <class TBlock, class FOffer, class FShort>
int32_t VisitUnitsShortOfRest(const TBlock& b, double h, const TContainerInfo& container, double dl, double dw,
                              FOffer&& offer, FShort&& onShort) noexcept {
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
            const tUnitPlace u{b.back() + dl + i * stepL, b.left() + dw + j * stepW, h, cl, cw};
            tUnitRest rest(container, T3DCoord{u.x, u.y, h}, cl, cw, f, twoProbes);
            if (!rest.OnFloor()) {
                offer(rest);
                // A lost space that may be stood on carries as a block top does.
                for (const tLostSpaceInfo& ls : container.lostSpaces)
                    if (!ls.noStacking && rest.Carries(ls.top()))
                        rest.Offer(tRestRect{ls.back(), ls.left(), ls.front(), ls.right()});
            }
            if (!rest.Rests()) {
                ++short_;
                onShort(u);
            }
        }
    return short_;
}

// Bottom units of block b, its bottom put at height h, that do not rest on what offer(rest) offers
// (VisitUnitsShortOfRest).
template <class TBlock, class FOffer>
int32_t UnitsShortOfRest(const TBlock& b, double h, const TContainerInfo& container, double dl, double dw,
                         FOffer&& offer) noexcept {
    return VisitUnitsShortOfRest(b, h, container, dl, dw, offer, [](const tUnitPlace&) {});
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

// Whether a unit the job fixes may stand at `place` in a load of `blocks` (either engine's): inside
// the container and clear of its shape (no lost space, under the ceiling, on or above the floor),
// clear of every block, and resting there as any unit rests (on the floor, or on the blocks and lost
// spaces below it over its support factor and at its probe points); a bottom-only unit only on the
// floor. A box fixed in the air, in a lost space or on too little is not placed: its unit is loaded
// freely and the answer says why, as for a box outside the container.
template <class TBlocks>
bool FixedPlaceHolds(const TContainerInfo& K, const TBlocks& blocks, const T3DBaseSpace& place,
                     const tConfigInfo* config) noexcept {
    if (!K.FullyContains(place)) return false;
    // The shape holds a fixed box as it holds any unit: a box the job puts in a lost space, sunk into
    // a raised floor or through a lowered ceiling would take room the container does not have.
    if (K.HasShape() && !K.ShapeAdmits(place)) return false;
    for (const auto& bp : blocks)
        if (bp->Overlaps3DSpace(place)) return false;
    const double factor = std::min(config != nullptr ? config->SupportFactor(K) : K.settings.minsupportrequired, 0.99);
    tUnitRest rest(K, place.crd, place.length, place.width, factor, K.settings.minsupportrequired > 0.5);
    if (rest.OnFloor()) return true;
    if (config != nullptr && config->BottomOnly()) return false;
    for (const auto& bp : blocks)
        if (rest.Carries(bp->top())) OfferBlockCarriers(*bp, rest);
    for (const tLostSpaceInfo& ls : K.lostSpaces)
        if (!ls.noStacking && rest.Carries(ls.top())) rest.Offer(tRestRect{ls.back(), ls.left(), ls.front(), ls.right()});
    return rest.Rests();
}

// One unit as RestsInRollGroove reads a block: its size, corner, configuration and batch.
struct TUnitGridOne {
    double length = 0, width = 0, height = 0;
    T3DCoord crd{};
    const tConfigInfo* config = nullptr;
    int32_t batch = 0;  // the package's sequence, as a placed block's batch
    int32_t UnitsAlong(uint8_t) const noexcept { return 1; }
};

// Whether bottom unit u of block blk, a roll lying along the length or across, lies in the groove of
// lying rolls of the same axis: round units whose circles touch its own below its centre, one on
// each side of it (or under it), each reaching past the middle of its length. Such a roll stands on
// two lines, not on a top, so the share of its base says nothing of its rest. The container's side
// takes a side's place, as the rolls are slid against it (a pallet's edge as a truck's wall). Only
// rolls the unit may lie on by the stack rules of `rules` (RollMayLieOn) carry it.
template <class TBlocks, class TBlock>
bool RestsInRollGroove(const TBlocks& blocks, const TBlock& blk, const tUnitPlace& u, const TContainerInfo& container,
                       const tBData* rules) noexcept {
    // Nest places are computed exactly; written plans keep two decimals.
    constexpr double kTouch = 1e-3;
    constexpr double kEps = 1e-5;
    if (blk.config == nullptr) return false;
    const uint8_t axis = blk.config->rollAxis;
    if (axis != diBackFront && axis != diLeftRight) return false;
    const bool alongLength = axis == diBackFront;
    const int32_t nh = blk.UnitsAlong(kAxisHeight);
    if (nh < 1) return false;
    const double uh = blk.height / nh;
    const double acrossLen = alongLength ? u.w : u.l;
    const double r = std::min(acrossLen, uh) / 2;
    const double c = (alongLength ? u.y : u.x) + acrossLen / 2;
    const double z = u.z + uh / 2;
    const double middle = alongLength ? u.x + u.l / 2 : u.y + u.w / 2;
    const double across = alongLength ? container.width : container.length;
    bool low = c - r <= kTouch;
    bool high = c + r >= across - kTouch;
    for (const auto& qp : blocks) {
        const auto& q = *qp;
        if (q.config == nullptr || q.config->rollAxis != axis || q.bottom() >= z - kEps) continue;
        if (!RollMayLieOn(rules, *blk.config, blk.batch, *q.config, q.batch)) continue;
        // The stacking limits count what stands on a unit's top, which a nested roll does not touch:
        // rolls with a stack count or a weight limit carry no roll in their groove, only one lying
        // straight on their crest, which is their top. (99999 is the configurations' "no limit",
        // 999999 the products'.)
        const bool limited = q.config->maxStack < 99999 || q.config->HasMaxSupportedWeight();
        // A straight one only where the limits let it carry one such roll at all (the stacking
        // limits judge the rest).
        const double unitWeight = blk.config->weight / std::max(blk.config->units, 1);
        const bool carriesOne = q.config->maxStack >= 2 &&
                                (!q.config->HasMaxSupportedWeight() || unitWeight <= q.config->maxSupportedWeight + kEps);
        const int32_t nl = q.UnitsAlong(kAxisLength), nw = q.UnitsAlong(kAxisWidth), qh = q.UnitsAlong(kAxisHeight);
        if (nl < 1 || nw < 1 || qh < 1) continue;
        const double ul = q.length < nl * q.config->length - kEps ? q.length / nl : q.config->length;
        const double uw = q.width < nw * q.config->width - kEps ? q.width / nw : q.config->width;
        const double vh = q.height / qh;
        const double pl = nl > 1 ? (q.length - ul) / (nl - 1) : 0;
        const double pw = nw > 1 ? (q.width - uw) / (nw - 1) : 0;
        const double vr = std::min(alongLength ? uw : ul, vh) / 2;
        for (int32_t i = 0; i < nl; ++i)
            for (int32_t j = 0; j < nw; ++j) {
                const double x = q.back() + i * pl, y = q.left() + j * pw;
                const double a0 = alongLength ? x : y, a1 = a0 + (alongLength ? ul : uw);
                if (middle < a0 - kEps || middle > a1 + kEps) continue;
                const double vc = alongLength ? y + uw / 2 : x + ul / 2;
                for (int32_t k = 0; k < qh; ++k) {
                    const double vz = q.bottom() + k * vh + vh / 2;
                    if (vz >= z - kTouch) continue;
                    if (std::abs(std::hypot(c - vc, z - vz) - (r + vr)) > kTouch) continue;
                    if (limited && (!carriesOne || std::abs(c - vc) > kTouch)) continue;
                    low = low || vc <= c + kTouch;
                    high = high || vc >= c - kTouch;
                }
            }
        if (low && high) return true;
    }
    return low && high;
}

// Whether a lying roll of `config` placed as a package of nl x nw units at `corner` rests as a lying
// roll rests: each bottom unit on the floor (its profile within maxHD), on a flat top (a lost space
// that may be stood on, or a block that is no roll of its axis, its top within maxHD below the unit
// and under it) over its support factor and at its probe points as any unit (tUnitRest), or in the groove of the
// rolls below it (RestsInRollGroove, under the stack rules of `rules` for a package of sequence
// `batch`). A roll that only touches a roll on one side, or leans on one higher than its centre,
// does not rest: the search's nests, slides and pushes reach such places.
template <class TBlocks>
bool LyingRollRests(const TBlocks& blocks, const tConfigInfo& config, const T3DCoord& corner, int32_t nl,
                    int32_t nw, const TContainerInfo& container, double maxHD, const tBData* rules,
                    int32_t batch) noexcept {
    constexpr double kEps = 1e-5;
    const uint8_t axis = config.rollAxis;
    if (axis != diBackFront && axis != diLeftRight) return true;
    const double z = corner.hcoord;
    const double factor = std::min(config.SupportFactor(container), 0.99);
    const bool twoProbes = container.settings.minsupportrequired > 0.5;
    for (int32_t i = 0; i < std::max(nl, 1); ++i)
        for (int32_t j = 0; j < std::max(nw, 1); ++j) {
            const tUnitPlace u{corner.lcoord + i * config.length, corner.wcoord + j * config.width, z, config.length,
                               config.width};
            const auto under = [&](double back, double front, double left, double right, double top) {
                return top <= z + kEps && top >= z - maxHD - kEps && back < u.x + u.l - kEps && front > u.x + kEps &&
                       left < u.y + u.w - kEps && right > u.y + kEps;
            };
            if (z <= container.FloorUnder(u.x, u.x + u.l, u.y, u.y + u.w) + maxHD + kEps) continue;
            // On flat tops it rests as a box rests, on its share and at its probe points: the
            // lines at its ends say nothing of whether its middle hangs past a top's edge.
            tUnitRest rest(container, T3DCoord{u.x, u.y, z}, u.l, u.w, factor, twoProbes);
            bool flat = false;
            for (const tLostSpaceInfo& ls : container.lostSpaces)
                if (!ls.noStacking && under(ls.back(), ls.front(), ls.left(), ls.right(), ls.top())) {
                    flat = true;
                    rest.Offer(tRestRect{ls.back(), ls.left(), ls.front(), ls.right()});
                }
            for (const auto& qp : blocks) {
                const auto& q = *qp;
                if (q.config != nullptr && q.config->rollAxis == axis) continue;
                if (!under(q.back(), q.front(), q.left(), q.right(), q.top())) continue;
                flat = true;
                OfferBlockCarriers(q, rest);
            }
            if (flat && rest.Rests()) continue;
            const TUnitGridOne unit{u.l, u.w, config.height, T3DCoord{u.x, u.y, z}, &config, batch};
            if (!RestsInRollGroove(blocks, unit, u, container, rules)) return false;
        }
    return true;
}

// Loads of fewer blocks are read whole for every unit; longer ones look carriers up on a grid.
inline constexpr int32_t kRestGridFrom = 64;

// The box data whose stack rules hold in either engine's load.
template <class TLoad>
const tBData* StackRulesOfLoad(const TLoad& load) noexcept {
    if constexpr (requires { load.boxData; })
        return load.boxData;
    else
        return load.bdat;
}

// Calls onShort(block, place) for every bottom unit of the load's blocks (either engine's load) that
// does not rest on the other blocks, nor in the groove of the rolls below it; a load without
// container has none short. Only blocks over a unit's footprint with their top in its window can
// carry it: on a long list those are looked up on a grid and offered in list order, as reading the
// whole list offers them. Answers the count.
template <class TLoad, class FShort>
int32_t VisitUnitsShortOfRest(const TLoad& load, FShort&& onShort) {
    if (load.container == nullptr) return 0;
    const TContainerInfo& K = *load.container;
    const tBData* stackRules = StackRulesOfLoad(load);
    const int32_t count = load.blocks.Count();
    const bool plain = count < kRestGridFrom || load.PlainForms();
    constexpr double kEps = 1e-5;
    tSpaceGrid grid;
    std::vector<int32_t> near;
    if (!plain) {
        std::vector<tGridBox> boxes;
        boxes.reserve(static_cast<std::size_t>(count));
        tGridBox all{0, K.length, 0, K.width, 0, K.height};
        for (const auto& bp : load.blocks) {
            const tGridBox g = GridBoxOf(*bp);
            boxes.push_back(g);
            all.Enclose(g);
        }
        grid.Build(boxes, all);
    }
    int32_t short_ = 0;
    for (const auto& bp : load.blocks) {
        const auto& b = *bp;
        const auto offer = [&](tUnitRest& rest) {
            if (plain) {
                for (const auto& qp : load.blocks)
                    if (&*qp != &b && rest.Carries(qp->top())) OfferBlockCarriers(*qp, rest);
                return;
            }
            const tRestRect f = rest.Footprint();
            grid.Near(tGridBox{f.x0, f.x1, f.y0, f.y1, rest.LowestCarrier() - kEps, rest.Bottom() + kEps}, near);
            for (const int32_t q : near) {
                const auto& c = *load.blocks[q];
                if (&c != &b && rest.Carries(c.top())) OfferBlockCarriers(c, rest);
            }
        };
        VisitUnitsShortOfRest(b, b.bottom(), K, 0, 0, offer, [&](const tUnitPlace& u) {
            if (RestsInRollGroove(load.blocks, b, u, K, stackRules)) return;
            ++short_;
            onShort(b, u);
        });
    }
    return short_;
}

// The same count over a load's blocks.
template <class TLoad>
int32_t UnitsBelowMinimumSupport(const TLoad& load) {
    return VisitUnitsShortOfRest(load, [](const auto&, const tUnitPlace&) {});
}

// The places of the load's bottom units short of their rest, into `places` (cleared first).
template <class TLoad>
void UnitsShortOfRestAt(const TLoad& load, std::vector<tUnitPlace>& places) {
    places.clear();
    VisitUnitsShortOfRest(load, [&](const auto&, const tUnitPlace& u) { places.push_back(u); });
}

// Every place of `after` is one of `before`: a step that left these may keep what it did (a unit
// already short that it did not touch), one that left a unit short elsewhere may not.
inline bool NoNewUnitShort(const std::vector<tUnitPlace>& before, const std::vector<tUnitPlace>& after) noexcept {
    for (const tUnitPlace& a : after)
        if (std::none_of(before.begin(), before.end(), [&](const tUnitPlace& b) { return b.SamePlace(a); })) return false;
    return true;
}

// Scratch of the guards: the short units before and after a step; the lists only grow.
struct tRestGuardScratch {
    std::vector<tUnitPlace> before, after;
};

// Whether a block of `blocks` (pointer-likes to either engine's blocks) holds a unit of `box` that
// fills exactly l x w x h from (x, y, z): a block of one unit, or one unit of a row, stack or
// spread block.
template <class TBlocks, class TBox>
bool HoldsUnitAt(const TBlocks& blocks, const TBox* box, double x, double y, double z, double l, double w,
                 double h) noexcept {
    constexpr double kEps = 1e-5;
    // Some k in 0..n-1 with start + k x pitch at `at`.
    const auto hit = [](double start, double pitch, int32_t n, double at) {
        if (n < 1) return false;
        if (std::abs(at - start) <= kEps) return true;
        if (n == 1 || pitch <= kEps) return false;
        const double k = std::round((at - start) / pitch);
        return k >= 0 && k <= n - 1 && std::abs(start + k * pitch - at) <= kEps;
    };
    for (const auto& bp : blocks) {
        const auto& b = *bp;
        if (b.box != box || b.config == nullptr) continue;
        const int32_t nl = b.UnitsAlong(kAxisLength), nw = b.UnitsAlong(kAxisWidth), nh = b.UnitsAlong(kAxisHeight);
        if (nl < 1 || nw < 1 || nh < 1) continue;
        const double ul = b.length < nl * b.config->length - kEps ? b.length / nl : b.config->length;
        const double uw = b.width < nw * b.config->width - kEps ? b.width / nw : b.config->width;
        const double uh = b.height / nh;
        if (std::abs(ul - l) > kEps || std::abs(uw - w) > kEps || std::abs(uh - h) > kEps) continue;
        const double pl = nl > 1 ? (b.length - ul) / (nl - 1) : 0;
        const double pw = nw > 1 ? (b.width - uw) / (nw - 1) : 0;
        if (hit(b.back(), pl, nl, x) && hit(b.left(), pw, nw, y) && hit(b.bottom(), uh, nh, z)) return true;
    }
    return false;
}

// Whether bottom unit u of block b is the upper lying unit of an upright pinwheel, which stands on
// the pattern and not on its own share: four units of one box in the plane of one axis, an upright
// one (a) and a lying one (b) side by side, a lying one (u) on a and an upright one beside it on b,
// so that u spans the hole the four leave in their middle. The package places the four as one and
// probes its bottom units only; the pallet's pinwheel shape rule bounds what u overhangs.
template <class TBlocks, class TBlock>
bool CarriedByPinwheel(const TBlocks& blocks, const TBlock& blk, const tUnitPlace& u) noexcept {
    constexpr double kEps = 1e-5;
    const int32_t nh = blk.UnitsAlong(kAxisHeight);
    if (blk.config == nullptr || nh < 1) return false;
    const double aW = blk.height / nh;  // u's height: the upright units' width along the axis
    for (const bool alongLength : {true, false}) {
        const double aH = alongLength ? u.l : u.w;  // u's extent along the axis: the upright units' height
        if (!(aH > aW + kEps)) continue;
        const double lo = alongLength ? u.x : u.y;
        const double z0 = u.z - aH;
        // A unit e along the axis from `at`, at height z, h high, across the axis as u is.
        const auto unit = [&](double at, double z, double e, double h) {
            return alongLength ? HoldsUnitAt(blocks, blk.box, at, u.y, z, e, u.w, h)
                               : HoldsUnitAt(blocks, blk.box, u.x, at, z, u.l, e, h);
        };
        for (const bool mirrored : {false, true}) {
            const double a = mirrored ? lo + aH - aW : lo;  // the upright unit under u's carried end
            const double b = mirrored ? a - aH : a + aW;    // the lying unit beside it
            const double c = mirrored ? lo - aW : lo + aH;  // the upright unit beside u, on b
            if (unit(a, z0, aW, aH) && unit(b, z0, aH, aW) && unit(c, z0 + aW, aW, aH)) return true;
        }
    }
    return false;
}

// Bottom units short of their rest that no pattern carries, fixed blocks left out: what makes a
// finished load wrong.
template <class TLoad>
int32_t UnitsLeftShort(const TLoad& load) {
    int32_t n = 0;
    VisitUnitsShortOfRest(load, [&](const auto& b, const tUnitPlace& u) {
        if (!b.fixed && !CarriedByPinwheel(load.blocks, b, u)) ++n;
    });
    return n;
}

// Takes off every block with a bottom unit short of its rest that no pattern carries, through
// removeAt(list index), the engine's removal that keeps its totals; what then stands short on the
// blocks taken off goes in the next round, what still rests stays. A fixed block stays where the job
// fixes it. Answers the number of blocks taken off: their units are planned again or listed
// unloaded. doomed is the caller's scratch.
template <class TLoad, class FRemove>
int32_t TakeOffBlocksShortOfRest(TLoad& load, FRemove&& removeAt, std::vector<int32_t>& doomed) {
    int32_t taken = 0;
    for (;;) {
        doomed.clear();
        VisitUnitsShortOfRest(load, [&](const auto& b, const tUnitPlace& u) {
            if (b.fixed || CarriedByPinwheel(load.blocks, b, u)) return;
            for (int32_t i = 0; i < load.blocks.Count(); ++i)
                if (&*load.blocks[i] == &b) {
                    if (std::find(doomed.begin(), doomed.end(), i) == doomed.end()) doomed.push_back(i);
                    break;
                }
        });
        if (doomed.empty()) return taken;
        std::sort(doomed.begin(), doomed.end());
        for (auto it = doomed.rbegin(); it != doomed.rend(); ++it) removeAt(*it);
        taken += static_cast<int32_t>(doomed.size());
    }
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
