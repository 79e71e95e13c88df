// The one box type a layer of a layered load takes, as both engines draw it: among the box types
// whose units left cover the floor, those the stacking rules put first. A bottom-only type stands
// nowhere but on the floor and a top-only one carries nothing, so drawn as any other type they left
// units off: a raised first layer left the bottom-only units no place, a top-only layer under the
// roof's room for more left the other units none.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "engine/overlap_info.hpp"
#include "foundation/geometry_basics.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"

namespace trv {

// Whether the units of b left cover the floor with a layer of their own.
inline bool CoversFloor(const tBoxInfo& b, int32_t remaining, double floorArea) noexcept {
    return remaining >= 1 && TolGreaterEqual(b.length * b.width * remaining, floorArea);
}

// Whether any type can still make a layer of its own; remaining(b): the units of b left.
template <class TRemaining>
bool AnyTypeCoversFloor(const tBData& bd, TRemaining remaining, double floorArea) {
    for (const auto& b : bd.boxes)
        if (CoversFloor(*b, remaining(*b), floorArea)) return true;
    return false;
}

// The most a unit of x carries on its top, of its configurations.
inline double MostCarried(const tBoxInfo& x) noexcept {
    double holds = x.configs.empty() ? kUnlimitedValue : 0;
    for (const auto& c : x.configs) holds = std::max(holds, c->maxSupportedWeight);
    return holds;
}

// Whether a layer of x holds one layer of y on it: the codes, under straight stacks (straight) the
// footprint (either way turned: a layer lies either way), and the weight of y's units over x's
// footprint.
inline bool BearsLayerOf(const tBData& bd, const tBoxInfo& x, const tBoxInfo& y, bool straight = false) noexcept {
    const double a = y.length * y.width;
    if (!bd.CanStackOn(y.stackCode, x.stackCode, 1, 1) || a <= 0) return false;
    if (straight && !(TolEqual(std::min(x.length, x.width), std::min(y.length, y.width)) &&
                      TolEqual(std::max(x.length, x.width), std::max(y.length, y.width))))
        return false;
    return TolLessEqual(y.weight * x.length * x.width / a, MostCarried(x));
}

// Whether a layer of b over the whole floor leaves the other goods left a place: a type that may
// not stand on b (b top-only, the codes, another footprint under straight stacks, or units heavier
// than b carries) finds none above it
// unless it makes a layer of its own that b may stand on, below it (two top-only types each refuse
// the other's layer, two codes that stack only on their own code part no layers, and 3 heavy
// units under a light type's floor layer were left off); with the layers off it goes beside.
template <class TRemaining>
bool LayerLeavesOthersAPlace(const tBData& bd, const tBoxInfo& b, TRemaining remaining, double floorArea,
                             bool straight) {
    for (const auto& u : bd.boxes) {
        if (&*u == &b || remaining(*u) <= 0) continue;
        const bool standsOn = !b.topOnly && BearsLayerOf(bd, b, *u, straight);
        const bool carries = !u->topOnly && BearsLayerOf(bd, *u, b, straight);
        if (!standsOn && !(carries && CoversFloor(*u, remaining(*u), floorArea))) return false;
    }
    return true;
}

// Whether any type can still make a layer of its own that leaves the other goods a place; straight:
// the container's straight stacks.
template <class TRemaining>
bool AnyTypeMakesALayer(const tBData& bd, TRemaining remaining, double floorArea, bool straight) {
    for (const auto& b : bd.boxes)
        if (CoversFloor(*b, remaining(*b), floorArea) &&
            LayerLeavesOthersAPlace(bd, *b, remaining, floorArea, straight))
            return true;
    return false;
}

// Whether every configuration of b is top-only: a type that carries nothing (a weight limit of 0,
// turned into top-only configurations), while the type's own flag is the job's.
inline bool TopOnlyType(const tBoxInfo& b) noexcept {
    if (b.configs.empty()) return false;
    for (const auto& c : b.configs)
        if ((c->bottomTopOnly & kTopOnlyBit) == 0) return false;
    return true;
}

// 0: not a candidate. On the floor, or on a layer of its own kind, a bottom-only type comes first;
// elsewhere it is none (onFloor: the layer may hold it). A top-only type comes first in the last
// layer the height leaves (nothing of the smallest height left fits on a layer of it) and last
// anywhere else.
// configsTopOnly: a type whose configurations are all top-only ranks as top-only (the container
// engine: its weight order no longer sees the limit of 0, and such a layer took the floor).
inline int32_t LayerBoxRank(const tBoxInfo& b, int32_t remaining, double floorArea, bool onFloor, double spaceHeight,
                            double smallestHeight, bool configsTopOnly = false) noexcept {
    if (!CoversFloor(b, remaining, floorArea)) return 0;
    if (b.bottomOnly) return onFloor ? 4 : 0;
    if (b.topOnly || (configsTopOnly && TopOnlyType(b))) return TolLess(spaceHeight, b.height + smallestHeight) ? 3 : 1;
    return 2;
}

// Among types of one rank, the order stacking codes and weight limits ask for (higher goes first):
// a type that carries a type which cannot carry it goes below it, else that type's goods lose every
// place over it, and so below everything that type must carry in turn (BASE under MID under TOP:
// counted only one step, BASE and MID tied and MID on the floor left BASE no place); a type that
// may not stand on itself goes first by its layers left, since the others' layers must part them.
// carries(x, y): goods of y may stand on a layer of x and x holds the weight left above it. Every
// type carrying every other and itself gives all the same order.
template <class TBoxes, class TIn, class TCarries, class TLayers>
int32_t LayerOrderKey(const TBoxes& boxes, const tBoxInfo& x, TIn inRank, TCarries carries, TLayers layers) {
    // The types that must stand above x, over any number of steps.
    std::vector<const tBoxInfo*> above;
    std::vector<const tBoxInfo*> open{&x};
    while (!open.empty()) {
        const tBoxInfo& z = *open.back();
        open.pop_back();
        for (const auto& y : boxes) {
            const tBoxInfo* p = &*y;
            if (p == &x || !inRank(*p) || std::find(above.begin(), above.end(), p) != above.end()) continue;
            if (!carries(z, *p) || carries(*p, z)) continue;
            above.push_back(p);
            open.push_back(p);
        }
    }
    const auto below = static_cast<int32_t>(above.size());
    const int32_t parted = carries(x, x) ? 0 : std::min(layers(x), 1000);
    return below * 1001 + parted;
}

// What a layer of one type carries, for LayerOrderKey: the codes let y stand on x, and a unit of x
// holds its share (by its footprint on the floor) of the weight of everything else left to place,
// but no more than the layers the room above it still takes, each of the densest type left: the
// goods left may fill further containers, and a layer under the last the height leaves carries one
// layer whatever is left. remaining(b): the units of b still to place; room: the height from the
// layer's bottom to the top (0: unbounded); raised: the layer stands on another.
template <class TRemaining>
struct tLayerStack {
    const tBData& bd;
    double floorArea;
    TRemaining remaining;
    double room = 0;
    double smallestHeight = 0;
    bool raised = false;
    double weightLeft = 0;
    double densest = 0;
    // The weight per area of top view the columns under the layer still carry (SpareBelowPerArea).
    double spareBelow = kUnlimitedValue;

    tLayerStack(const tBData& data, double area, TRemaining left, double roomAbove = 0, double minHeight = 0,
                bool onLayer = false)
        : bd(data), floorArea(area), remaining(left), room(roomAbove), smallestHeight(minHeight), raised(onLayer) {
        for (const auto& b : bd.boxes) {
            const int32_t n = std::max(0, remaining(*b));
            weightLeft += n * b->weight;
            const double a = b->length * b->width;
            if (n > 0 && a > 0) densest = std::max(densest, b->weight / a);
        }
    }
    int32_t PerLayer(const tBoxInfo& b) const noexcept {
        const double a = b.length * b.width;
        return a > 0 ? std::max(1, static_cast<int32_t>(std::floor(floorArea / a + 1e-9))) : 1;
    }
    int32_t Layers(const tBoxInfo& b) const noexcept {
        const int32_t k = PerLayer(b);
        return (std::max(0, remaining(b)) + k - 1) / k;
    }
    double Holds(const tBoxInfo& x) const noexcept { return MostCarried(x); }
    // The most units of b one column takes, by its most lenient configuration (0: no limit).
    static int32_t StackCount(const tBoxInfo& b) noexcept {
        int32_t n = 0;
        for (const auto& c : b.configs) {
            if (c->maxStack < 1) return kUnlimitedCount;
            n = std::max(n, c->maxStack);
        }
        return n > 0 ? n : kUnlimitedCount;
    }
    // Whether the layers of b left, as many as the room above takes, stand on one another within
    // its stack count: beyond it the others' layers must part them.
    bool OwnLayersStack(const tBoxInfo& b) const noexcept {
        int32_t layers = Layers(b);
        if (room > 0 && b.height > 0)
            layers = std::min(layers, static_cast<int32_t>(std::floor(room / b.height + 1e-9)));
        return layers <= StackCount(b);
    }
    bool Carries(const tBoxInfo& x, const tBoxInfo& y) const noexcept {
        if (!bd.CanStackOn(y.stackCode, x.stackCode, 1, 1)) return false;
        if (&x == &y && !OwnLayersStack(x)) return false;
        const double own = std::min(std::max(0, remaining(x)), PerLayer(x)) * x.weight;
        double above = floorArea > 0 ? std::max(0.0, weightLeft - own) * x.length * x.width / floorArea : 0;
        if (room > 0 && smallestHeight > 0) {
            const double layers = std::max(0.0, std::floor((room - x.height) / smallestHeight + 1e-9));
            above = std::min(above, layers * densest * x.length * x.width);
        }
        return TolLessEqual(above, Holds(x));
    }
    // What the order reads as x carrying y: x holds the weight left above it, or, where neither
    // holds it all, x bears a layer of y and y none of x. Both held short, a heavy type that carries
    // a light one and a light one that carries nothing heavier tied, and a light floor drawn first
    // left the heavy goods no place at all.
    bool OrderCarries(const tBoxInfo& x, const tBoxInfo& y) const noexcept {
        return Carries(x, y) || (!Carries(y, x) && BearsLayerOf(bd, x, y) && !BearsLayerOf(bd, y, x));
    }
    // How the columns under the layer take a layer of x: 0, they do not carry its units; 1, they
    // carry them but are then left too little for any of the goods left that x itself bears, while
    // the room takes another layer; 2 otherwise. A layer that uses up what the floor carries shuts
    // out the goods left even where its own type carries them: a third layer of A of 20 kg over
    // two of A carrying 40 kg left no B a place, and a layer of B carrying 5 kg over B none of the
    // C of 2 kg that a layer of C leaves one more layer of C.
    int32_t BelowTier(const tBoxInfo& x) const noexcept {
        const double a = x.length * x.width;
        if (!(spareBelow < kUnlimitedValue) || a <= 0) return 2;
        const double spare = spareBelow * a;
        if (TolGreater(x.weight, spare)) return 0;
        if (x.topOnly || (room > 0 && TolLess(room - x.height, smallestHeight))) return 2;
        const double after = spare - x.weight;
        bool borne = false;
        for (const auto& u : bd.boxes) {
            const double ua = u->length * u->width;
            if (remaining(*u) - (&*u == &x ? PerLayer(x) : 0) <= 0 || ua <= 0 || !BearsLayerOf(bd, x, *u)) continue;
            if (TolLessEqual(u->weight * a / ua, after)) return 2;
            borne = true;
        }
        return borne ? 1 : 2;
    }
    // Among types of one order, a raised layer takes the one holding least per area: what carries
    // more is kept for the floors still to come, what carries little has its place up here.
    double Preference(const tBoxInfo& x) const noexcept {
        const double a = x.length * x.width;
        if (!raised || a <= 0) return 0;
        return -std::min(Holds(x), kUnlimitedValue) / a;
    }
};

// The least weight per area of top view that the pieces under a layer over start .. end (their tops
// within `tolerance` under start's height) still carry; kUnlimitedValue where none limits it.
template <class TPieces>
double SpareBelowPerArea(const TPieces& pieces, const T3DCoord& start, const T3DCoord& end, double tolerance) noexcept {
    double spare = kUnlimitedValue;
    for (const auto& q : pieces) {
        const tOverlapInfo& p = *q;
        const double a = p.length * p.width;
        if (p.outline || a <= 0 || !p.DirectlyBelow(start, end, tolerance)) continue;
        spare = std::min(spare, std::max(0.0, p.weightBudget) / a);
    }
    return spare;
}

// The box type a layer takes: one of those of the highest rank and, among them, of the highest
// LayerOrderKey and then the highest preference(b), the draw(n) giving which of the n (0 .. n - 1,
// each engine draws its own way); null when no type is a candidate.
template <class TBoxes, class TRank, class TCarries, class TLayers, class TDraw, class TPreference>
tBoxInfo* DrawLayerBox(const TBoxes& boxes, TRank rank, TCarries carries, TLayers layers, TDraw draw,
                       TPreference preference) {
    int32_t best = 0;
    for (const auto& b : boxes) best = std::max(best, rank(*b));
    if (best == 0) return nullptr;
    const auto inRank = [&](const tBoxInfo& b) { return rank(b) == best; };
    int32_t top = -1;
    double pref = 0;
    int32_t n = 0;
    for (const auto& b : boxes) {
        if (!inRank(*b)) continue;
        const int32_t k = LayerOrderKey(boxes, *b, inRank, carries, layers);
        const double q = preference(*b);
        if (k > top || (k == top && q > pref)) {
            top = k;
            pref = q;
            n = 0;
        }
        if (k == top && q == pref) ++n;
    }
    const int32_t pick = draw(n);
    int32_t j = 0;
    for (const auto& b : boxes)
        if (inRank(*b) && LayerOrderKey(boxes, *b, inRank, carries, layers) == top && preference(*b) == pref &&
            j++ == pick)
            return b.get();
    return nullptr;
}

template <class TBoxes, class TRank, class TCarries, class TLayers, class TDraw>
tBoxInfo* DrawLayerBox(const TBoxes& boxes, TRank rank, TCarries carries, TLayers layers, TDraw draw) {
    return DrawLayerBox(boxes, rank, carries, layers, draw, [](const tBoxInfo&) { return 0.0; });
}

// The draw by the order of stack: what its types carry, their layers left and what they hold.
template <class TBoxes, class TRank, class TRemaining, class TDraw>
tBoxInfo* DrawLayerBox(const TBoxes& boxes, TRank rank, const tLayerStack<TRemaining>& stack, TDraw draw) {
    const auto carries = [&stack](const tBoxInfo& x, const tBoxInfo& y) { return stack.OrderCarries(x, y); };
    const auto layers = [&stack](const tBoxInfo& b) { return stack.Layers(b); };
    // Within a rank, first the types the columns below take and that leave the goods left a place.
    const auto ranked = [&rank, &stack](const tBoxInfo& b) {
        const int32_t r = rank(b);
        return r > 0 ? r * 3 + stack.BelowTier(b) : 0;
    };
    // Types that cannot hold a layer of their own kind under the goods left are parted by the
    // others' layers: what they hold says nothing of the floors to come, so the search draws among
    // them (taking the weaker alone left a half-covered layer that nothing stood on).
    const auto preference = [&stack](const tBoxInfo& b) { return stack.Carries(b, b) ? stack.Preference(b) : 0.0; };
    return DrawLayerBox(boxes, ranked, carries, layers, draw, preference);
}

// The types a mixed layer of the drawn type `box` keeps out where the columns below leave its layer
// room for the goods left (BelowTier 2): those whose units would use that up (BelowTier 1). Mixed
// in, B of 5 kg carrying 5 kg took the layer over B beside C of 2 kg and left the C above it no
// place. Bits by box index (types from 64 on are never kept out).
template <class TBoxes, class TRemaining>
uint64_t KeptOutBySpareBelow(const TBoxes& boxes, const tBoxInfo& box, const tLayerStack<TRemaining>& stack) {
    uint64_t bits = 0;
    if (stack.BelowTier(box) != 2) return bits;
    for (const auto& b : boxes) {
        if (&*b == &box || b->index < 0 || b->index >= 64 || stack.remaining(*b) <= 0) continue;
        if (stack.BelowTier(*b) == 1) bits |= uint64_t{1} << b->index;
    }
    return bits;
}

// The types a mixed layer of the drawn type `box` keeps out, as bits by box index (types from 64 on
// are never kept out): those that must stand above it, on a raised layer those that carry as it
// does but hold more, kept for the floors still to come, and those that would use up what the
// columns below carry (KeptOutBySpareBelow). Judged as the layer starts, before its own units count
// as weight above it.
template <class TBoxes, class TRemaining>
uint64_t KeptOutOfMixedLayer(const TBoxes& boxes, const tBoxInfo& box, const tLayerStack<TRemaining>& stack) {
    uint64_t bits = KeptOutBySpareBelow(boxes, box, stack);
    for (const auto& b : boxes) {
        if (&*b == &box || b->index < 0 || b->index >= 64 || stack.remaining(*b) <= 0) continue;
        const bool carried = stack.Carries(box, *b);
        const bool carries = stack.Carries(*b, box);
        if ((carried && !carries) || (carried && carries && stack.Preference(*b) < stack.Preference(box)))
            bits |= uint64_t{1} << b->index;
    }
    return bits;
}

// The types a mixed layer of the drawn type `box` keeps out where its own layers left exceed its
// stack count: those that may part them, whose layers belong above it, where the grid of box's
// units on the floor length x width leaves less than one unit of theirs. Mixed into its first
// layer, they took the floor and the parted type's last layer had no place (A on the floor, B
// three high on it, and the fourth layer of B left off where B3 / A / B1 holds all); where box's
// grid leaves room, mixed in they fill it (35 x 35 cartons cover 77 % of 120 x 80). Bits by box
// index, as KeptOutOfMixedLayer.
template <class TBoxes, class TRemaining>
uint64_t KeptOutOfPartedLayer(const TBoxes& boxes, const tBoxInfo& box, const tLayerStack<TRemaining>& stack,
                              double length, double width) {
    uint64_t bits = 0;
    if (stack.Carries(box, box) || !(box.length > 0) || !(box.width > 0)) return bits;
    const auto grid = [&](double l, double w) {
        return std::floor(length / l + 1e-9) * std::floor(width / w + 1e-9);
    };
    const double left = length * width - std::max(grid(box.length, box.width), grid(box.width, box.length)) *
                                             box.length * box.width;
    for (const auto& b : boxes) {
        if (&*b == &box || b->index < 0 || b->index >= 64 || stack.remaining(*b) <= 0) continue;
        if (b->topOnly || b->bottomOnly || !TolLess(left, b->length * b->width)) continue;
        if (stack.Carries(box, *b) && stack.Carries(*b, box)) bits |= uint64_t{1} << b->index;
    }
    return bits;
}

inline bool KeptOut(uint64_t bits, const tBoxInfo& b) noexcept {
    return b.index >= 0 && b.index < 64 && (bits >> b.index & 1U) != 0;
}

// Whether the codes let box type b stand on every placed block whose top lies within `tolerance`
// under `bottom`, the layer below a layer starting there: drawn where it may not, a layer stays
// empty.
template <class TBlocks>
bool StandsOnLayerBelow(const tBData& bd, const TBlocks& blocks, const tBoxInfo& b, double bottom,
                        double tolerance) noexcept {
    for (int32_t i = blocks.Count() - 1; i >= 0; --i) {
        const auto& x = *blocks[i];
        if (!TolGreaterEqual(x.top(), bottom - tolerance) || TolGreater(x.top(), bottom)) continue;
        if (x.config != nullptr && !bd.CanStackOn(b.stackCode, x.config->stackCode, 1, 1)) return false;
    }
    return true;
}

// Whether the layer below a layer starting at `bottom` (the placed blocks whose tops lie within
// `tolerance` under it) is all of b's own stack ids: a bottom-only type may stand on it as on the
// floor. A bottom-only unit raised stands on its own kind alone; without its layer ranked there,
// the units its floor layer left over found no place (19 of 29 where 29 go).
template <class TBlocks>
bool OwnLayerBelow(const TBlocks& blocks, const tBoxInfo& b, double bottom, double tolerance) noexcept {
    bool any = false;
    for (int32_t i = blocks.Count() - 1; i >= 0; --i) {
        const auto& x = *blocks[i];
        if (!TolGreaterEqual(x.top(), bottom - tolerance) || TolGreater(x.top(), bottom)) continue;
        if (x.config == nullptr) return false;
        const bool own = std::any_of(b.configs.begin(), b.configs.end(),
                                     [&](const auto& c) { return c->stackId == x.config->stackId; });
        if (!own) return false;
        any = true;
    }
    return any;
}

// Whether the units of b left, too few to cover the floor, make a part layer the goods left can go
// on: it covers more than half the floor, and the other goods left fit by volume in the room over
// it. Such a part layer takes the floor first, else the others' layers take it and leave the
// bottom-only units none (4 units 50 x 35 under 8 others, 8 of 12). The zone over a part layer
// spans it alone, the floor beside it staying empty: over less than half the floor the layers built
// nothing on it (one such unit under 8 others, 1 of 9), and 3 under 25 others loaded 21 of 28
// where the others' layers alone load 25. remaining(x): the units of x left.
template <class TRemaining>
bool PartLayerCarries(const tBData& bd, const tBoxInfo& b, TRemaining remaining, double floorArea,
                      double room) noexcept {
    const double area = b.length * b.width * std::max(0, remaining(b));
    if (!TolGreater(2 * area, floorArea)) return false;
    double others = 0;
    for (const auto& u : bd.boxes)
        if (&*u != &b) others += std::max(0, remaining(*u)) * u->length * u->width * u->height;
    return TolLessEqual(others, area * (room - b.height));
}

// The rank of b for a layer starting at `bottom` (LayerBoxRank), 0 where its codes may not stand on
// the layer below; room: the height from `bottom` to the top.
template <class TBlocks, class TRemaining>
int32_t LayerRankAt(const tBData& bd, const TBlocks& blocks, const tBoxInfo& b, TRemaining remaining,
                    double floorArea, bool onFloor, double room, double bottom, double tolerance,
                    bool configsTopOnly = false) noexcept {
    if (b.bottomOnly && onFloor && PartLayerCarries(bd, b, remaining, floorArea, room)) return 4;
    const bool holds = onFloor || (b.bottomOnly && OwnLayerBelow(blocks, b, bottom, tolerance));
    const int32_t r = LayerBoxRank(b, remaining(b), floorArea, holds, room, bd.minHeight, configsTopOnly);
    return r > 0 && (onFloor || StandsOnLayerBelow(bd, blocks, b, bottom, tolerance)) ? r : 0;
}

}  // namespace trv
