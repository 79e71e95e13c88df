// Floor kept for the columns of codes that stand only on themselves (the container stacks only the
// same code, or the stack matrix lets a code stand on no other) and of footprints under straight
// stacks. There a unit stands on the floor or on its own code (its own footprint), so every such
// code (footprint) keeps the floor its columns need until they stand: a block of another spread over
// it (two wide where one column takes all its units) left every unit of that code out. Both engines
// ask this before a package goes onto the floor.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/space_data.hpp"

namespace trv {

// The levels a column of c holds in a space height high (maxStack and the height bound it), and the
// levels the height takes of units c high (heightLevels); 0 where c does not stand there.
inline int64_t ColumnLevels(const tConfigInfo& c, double height, int64_t* heightLevels = nullptr) noexcept {
    if (!(c.height > 0) || c.units < 1 || TolGreater(c.height, height)) return 0;
    const int64_t h = Trunc64(height / c.height + 1e-9);
    if (heightLevels != nullptr) *heightLevels = h;
    return std::max<int64_t>(0, std::min<int64_t>(c.maxStack, h));
}

// The column of b that takes least floor per unit in a space height high: its configuration, the
// levels a column of it holds and its footprint.
struct tSameCodeColumn {
    const tConfigInfo* config = nullptr;
    int64_t levels = 0;
    double area = 0;
};

// The volume n units take in columns of col.
inline double ColumnVolume(const tSameCodeColumn& col, int32_t n) noexcept {
    return col.area * col.config->height * static_cast<double>(n) / static_cast<double>(col.config->units);
}

inline tSameCodeColumn LeastFloorColumn(const tBoxInfo& b, double height) noexcept {
    tSameCodeColumn best;
    for (const auto& cp : b.configs) {
        const tConfigInfo& c = *cp;
        const int64_t m = ColumnLevels(c, height);
        if (m < 1) continue;
        const double perUnit = c.length * c.width / static_cast<double>(c.units * m);
        if (best.config == nullptr || perUnit < best.area / static_cast<double>(best.config->units * best.levels)) {
            best.config = &c;
            best.levels = m;
            best.area = c.length * c.width;
        }
    }
    return best;
}

// The least floor that n units of b take as whole columns of their own in a space height high; 0
// where no configuration stands in that height.
inline double ColumnsFloor(const tBoxInfo& b, int32_t n, double height) noexcept {
    double best = 0;
    for (const auto& cp : b.configs) {
        const tConfigInfo& c = *cp;
        const int64_t m = ColumnLevels(c, height);
        if (m < 1) continue;
        const double area = std::ceil(static_cast<double>(n) / static_cast<double>(c.units * m)) * c.length * c.width;
        if (best == 0 || area < best) best = area;
    }
    return best;
}

// The code whose columns b's units take (its configurations share it); -1: none stands.
inline int32_t ColumnCode(const tBoxInfo& b) noexcept {
    for (const auto& cp : b.configs)
        if (cp->units >= 1) return cp->stackCode;
    return -1;
}

// Whether units of codes upper and lower may stand one on the other either way (the same code
// always may).
inline bool CodesShareColumns(const tBData& bd, int32_t a, int32_t b) noexcept {
    return a == b || bd.CanStackOn(a, b, 0, 0) || bd.CanStackOn(b, a, 0, 0);
}

// The columns a box type's units share: where a unit stands only on its own code (only the same code
// stacks, or the stack rules let its code stand on no other code the load takes) its code, -1 for a
// type whose code stands on another; under straight stacks (a unit stands only on one of its
// footprint) its group of types, those where a configuration of one has the footprint of one of the
// other's (length and width as placed: turned configurations are two footprints) and their codes
// may stand one on the other, over any number of such steps. A group's key is its first box index.
// keys: by box index, -1 for a type the load does not take.
struct tColumnKeys {
    bool straight = false;
    const std::vector<int32_t>* keys = nullptr;

    int32_t Of(const tBoxInfo& b) const noexcept {
        const auto i = static_cast<std::size_t>(b.index);
        return b.index >= 0 && keys != nullptr && i < keys->size() ? (*keys)[i] : -1;
    }
    int32_t Of(const tConfigInfo& c) const noexcept { return c.box != nullptr ? Of(*c.box) : -1; }
    bool Any() const noexcept {
        return keys != nullptr && std::any_of(keys->begin(), keys->end(), [](int32_t k) { return k >= 0; });
    }
};

inline bool HasStandingUnits(const tBoxInfo& b) noexcept {
    return std::any_of(b.configs.begin(), b.configs.end(), [](const auto& c) { return c->units >= 1; });
}

// The codes of the active types of which count(b) is at least 1 and whose code stands only on
// itself among them, into keys (reused: no allocation once it has grown).
// One test for both sources of the rule: the container's same-code stacking and a stack matrix (or
// the codes' order) that lets a code stand on no other code the load takes.
template <class TCount>
tColumnKeys OwnCodeColumnKeys(const tBData& bd, TCount count, std::vector<int32_t>& keys) {
    keys.assign(bd.boxes.size(), -1);
    const auto slot = [&keys](const tBoxInfo& b) -> int32_t* {
        const auto i = static_cast<std::size_t>(b.index);
        return b.index >= 0 && i < keys.size() ? &keys[i] : nullptr;
    };
    if (!bd.stackSameCodeOnly && !bd.stackCodesUsed) return tColumnKeys{false, &keys};
    thread_local std::vector<int32_t> codes;
    codes.clear();
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (count(*b) < 1 || !HasStandingUnits(*b)) continue;
        if (const int32_t c = ColumnCode(*b); std::find(codes.begin(), codes.end(), c) == codes.end()) codes.push_back(c);
    }
    const auto ownOnly = [&](int32_t c) {
        if (c < 0) return false;
        if (bd.stackSameCodeOnly) return true;
        if (!bd.CanStackOn(c, c, 0, 0)) return false;
        return std::none_of(codes.begin(), codes.end(), [&](int32_t o) { return o != c && bd.CanStackOn(c, o, 0, 0); });
    };
    thread_local std::vector<int32_t> own;  // the codes that stand only on themselves
    own.clear();
    for (const int32_t c : codes)
        if (ownOnly(c)) own.push_back(c);
    for (const tBoxInfo* b : bd.activeBoxes) {
        int32_t* k = slot(*b);
        if (k == nullptr || count(*b) < 1 || !HasStandingUnits(*b)) continue;
        const int32_t c = ColumnCode(*b);
        if (std::find(own.begin(), own.end(), c) != own.end()) *k = c;
    }
    return tColumnKeys{false, &keys};
}

// The groups of straight stacks for the active types of which count(b) is at least 1, into groups
// (reused: no allocation once it has grown).
template <class TCount>
tColumnKeys FootprintColumnKeys(const tBData& bd, TCount count, std::vector<int32_t>& groups) {
    groups.assign(bd.boxes.size(), -1);
    const auto sameFootprint = [&bd](const tBoxInfo& a, const tBoxInfo& b) {
        if (!CodesShareColumns(bd, ColumnCode(a), ColumnCode(b))) return false;
        for (const auto& x : a.configs) {
            if (x->units < 1) continue;
            for (const auto& y : b.configs)
                if (y->units >= 1 && TolEqual(x->length, y->length) && TolEqual(x->width, y->width)) return true;
        }
        return false;
    };
    const auto slot = [&groups](const tBoxInfo& b) -> int32_t* {
        const auto i = static_cast<std::size_t>(b.index);
        return b.index >= 0 && i < groups.size() ? &groups[i] : nullptr;
    };
    for (const tBoxInfo* b : bd.activeBoxes)
        if (int32_t* g = slot(*b); g != nullptr && count(*b) >= 1 && HasStandingUnits(*b)) *g = b->index;
    // Each group takes its least key, passed on till no two types that share a footprint differ.
    for (bool changed = true; changed;) {
        changed = false;
        for (std::size_t i = 0; i < bd.activeBoxes.size(); ++i) {
            int32_t* a = slot(*bd.activeBoxes[i]);
            for (std::size_t j = i + 1; a != nullptr && *a >= 0 && j < bd.activeBoxes.size(); ++j) {
                int32_t* b = slot(*bd.activeBoxes[j]);
                if (b == nullptr || *b < 0 || *a == *b || !sameFootprint(*bd.activeBoxes[i], *bd.activeBoxes[j]))
                    continue;
                *a = *b = std::min(*a, *b);
                changed = true;
            }
        }
    }
    return tColumnKeys{true, &groups};
}

// The floor the units of one code (a key of keys) need as columns in a space height high; count(b) the
// units of b counted (0: none). Box types of one code share columns: a product of maxStack 1 stands between
// units of another of its code (one-high, other, one-high), so the code needs the fewer of its
// types' own columns and the floor its volume takes with every type's stack runs parted by one
// unit of another.
template <class TCount>
double CodeColumnsFloor(const tBData& bd, const tColumnKeys& keys, int32_t code, double height, TCount count) {
    double alone = 0;
    double volume = 0;
    double parted = 0;
    int32_t types = 0;
    for (const tBoxInfo* b : bd.activeBoxes) {
        const int32_t n = count(*b);
        if (n < 1 || keys.Of(*b) != code) continue;
        alone += ColumnsFloor(*b, n, height);
        const tSameCodeColumn col = LeastFloorColumn(*b, height);
        if (col.config == nullptr) continue;
        ++types;
        const tConfigInfo& cfg = *col.config;
        volume += ColumnVolume(col, n);
        // Runs of maxStack units parted by one unit of another type, in the levels the height takes.
        int64_t levels = 0;
        const int64_t run = ColumnLevels(cfg, height, &levels);
        const int64_t perColumn = run >= levels ? run : (levels / (run + 1)) * run + std::min(levels % (run + 1), run);
        parted = std::max(parted, std::ceil(static_cast<double>(n) / static_cast<double>(cfg.units * perColumn)) *
                                      col.area);
    }
    if (types < 2) return alone;
    return std::min(alone, std::max(parted, volume / height));
}

// Whether the floor falls short of a bound below the need of every type counted(b) (each type's own
// columns or its volume over the height, the fewer): it then holds no code's columns whole. Most
// loads of many types stop here, before the pairs of types.
template <class TTarget, class TCounted>
bool FloorShortOfEveryCode(const tBData& bd, double floorArea, double height, TTarget target, TCounted counted) {
    double least = 0;
    for (const tBoxInfo* b : bd.activeBoxes) {
        const int32_t t = target(*b);
        if (t < 1 || !counted(*b)) continue;
        const tSameCodeColumn col = LeastFloorColumn(*b, height);
        if (col.config == nullptr) continue;
        least += std::min(ColumnsFloor(*b, t, height), ColumnVolume(col, t) / height);
        if (TolGreater(least, floorArea)) return true;
    }
    return false;
}

// The most types counted for which the floor's columns are chosen where it does not hold them all;
// beyond, the units left out are the search's choice, as without the rule: the rule asks every
// code's floor of the placed blocks at each floor candidate, and a load of 40 types of 8 codes in a
// truck took more than ten times as long.
inline constexpr int32_t kMostTypesForChosenColumns = 16;

template <class TTarget, class TCounted>
bool FewTypesForChosenColumns(const tBData& bd, TTarget target, TCounted counted) {
    int32_t n = 0;
    for (const tBoxInfo* b : bd.activeBoxes)
        if (target(*b) >= 1 && counted(*b) && ++n > kMostTypesForChosenColumns) return false;
    return true;
}

// The units of each type whose columns the floor keeps where it does not hold every type's columns,
// into chosen (by box index, reused): whole columns by units per floor, the most first, while the
// floor holds them (a full column of 5 units 60 x 40 and one of 4 of 50 x 40 before the first's
// second column of 3, where the floor holds two). Where columns of several types carry alike and
// the floor holds not all of them, no type is preferred: they and the columns after them keep no
// floor, as without the rule. A type not counted(b) keeps its target (it takes no columns of its
// own), as does a type that stands nowhere in the height.
template <class TTarget, class TCounted>
void ChosenColumns(const tBData& bd, double floorArea, double height, TTarget target, TCounted counted,
                   std::vector<int32_t>& chosen) {
    struct tRun {
        double perArea = 0;  // units per floor
        double area = 0;     // of one column
        int64_t columns = 0;
        int64_t units = 0;   // of one column
        std::size_t box = 0;
    };
    thread_local std::vector<tRun> runs;
    runs.clear();
    chosen.assign(bd.boxes.size(), 0);
    for (const tBoxInfo* b : bd.activeBoxes) {
        const auto i = static_cast<std::size_t>(b->index);
        const int32_t t = target(*b);
        if (b->index < 0 || i >= chosen.size() || t < 1) continue;
        const tSameCodeColumn col = LeastFloorColumn(*b, height);
        if (!counted(*b) || col.config == nullptr || !(col.area > 0)) {
            chosen[i] = t;
            continue;
        }
        const int64_t perColumn = col.config->units * col.levels;
        const int64_t full = t / perColumn;
        const int64_t rest = t % perColumn;
        if (full > 0) runs.push_back({static_cast<double>(perColumn) / col.area, col.area, full, perColumn, i});
        if (rest > 0) runs.push_back({static_cast<double>(rest) / col.area, col.area, 1, rest, i});
    }
    const auto alike = [](double a, double b) { return std::abs(a - b) <= 1e-9 * std::max(a, b); };
    std::sort(runs.begin(), runs.end(), [&alike](const tRun& a, const tRun& b) {
        if (!alike(a.perArea, b.perArea)) return a.perArea > b.perArea;
        return a.box < b.box;
    });
    double free = floorArea;
    for (std::size_t i = 0; i < runs.size();) {
        std::size_t j = i;
        double area = 0;
        bool oneType = true;
        for (; j < runs.size() && alike(runs[j].perArea, runs[i].perArea); ++j) {
            area += runs[j].area * static_cast<double>(runs[j].columns);
            oneType = oneType && runs[j].box == runs[i].box;
        }
        if (!TolLessEqual(area, free) && !oneType) break;
        for (std::size_t k = i; k < j; ++k) {
            const tRun& r = runs[k];
            const int64_t fit = std::min(r.columns, static_cast<int64_t>(std::floor(free / r.area + 1e-9)));
            if (fit < 1) continue;
            chosen[r.box] += static_cast<int32_t>(fit * r.units);
            free -= static_cast<double>(fit) * r.area;
        }
        i = j;
    }
}

// Whether a package of code covering area of the floor keeps room for the columns of every other
// code, where the floor (floorArea, free of it freeFloor) holds the columns of every code's target
// together (by area). A code needs the floor of its target's columns less the floor it already
// covers, at most that of its units left; the package's own code takes no floor beyond its columns
// while another code still needs floor. Codes are keys (tColumnKeys); a package of no key (a code
// that stands on others) only leaves the others their floor. target(b), left(b): units of b the load
// is to take and has still to place; floorOf(code): the floor that code's placed units cover.
template <class TTarget, class TLeft, class TFloorOf>
bool FloorKeptForEveryCode(const tBData& bd, const tColumnKeys& keys, int32_t code, double area, double freeFloor,
                           double height, TTarget target, TLeft left, TFloorOf floorOf) {
    // Each code counted once, at its first active box type.
    const auto firstOfCode = [&](std::size_t i, int32_t c) {
        for (std::size_t j = 0; j < i; ++j)
            if (keys.Of(*bd.activeBoxes[j]) == c) return false;
        return true;
    };
    double others = 0;
    for (std::size_t i = 0; i < bd.activeBoxes.size(); ++i) {
        const int32_t c = keys.Of(*bd.activeBoxes[i]);
        if (c < 0 || c == code || !firstOfCode(i, c)) continue;
        const double need = std::min(CodeColumnsFloor(bd, keys, c, height, left),
                                     CodeColumnsFloor(bd, keys, c, height, target) - floorOf(c));
        if (TolGreater(need, 0)) others += need;
    }
    if (!(others > 0)) return true;
    if (TolGreater(others + area, freeFloor)) return false;
    if (code < 0 && !keys.straight) return true;
    // Beyond its own columns a code waits till the others' stand: where their columns just fit,
    // a third square of one code (its two columns standing) left the other's shared columns no
    // room to go wrong, and one unit stood off.
    return TolLessEqual(floorOf(code) + area, CodeColumnsFloor(bd, keys, code, height, target));
}

// Whether the floor (floorArea) holds the columns of every code's target together, by area.
template <class TTarget>
bool FloorHoldsEveryCode(const tBData& bd, const tColumnKeys& keys, double floorArea, double height, TTarget target) {
    const auto counted = [&keys](const tBoxInfo& b) { return keys.Of(b) >= 0; };
    if (FloorShortOfEveryCode(bd, floorArea, height, target, counted)) return false;
    double all = 0;
    for (std::size_t i = 0; i < bd.activeBoxes.size(); ++i) {
        const int32_t c = keys.Of(*bd.activeBoxes[i]);
        bool first = c >= 0;
        for (std::size_t j = 0; first && j < i; ++j) first = keys.Of(*bd.activeBoxes[j]) != c;
        if (!first) continue;
        all += CodeColumnsFloor(bd, keys, c, height, target);
        if (TolGreater(all, floorArea)) return false;
    }
    return true;
}

// Whether a package of code covering area of the floor keeps room for the columns every other code
// still needs (FloorKeptForEveryCode). Where the floor does not hold the columns of every code's
// target, the columns it keeps are those ChosenColumns picks (for loads of few types), and a type's
// units beyond them take no floor while a chosen column still needs it. Codes are keys (tColumnKeys: the codes that stand
// only on themselves, or under straight stacks the groups of types that share a footprint).
template <class TTarget, class TLeft, class TFloorOf>
bool SameCodeFloorKept(const tBData& bd, const tColumnKeys& keys, int32_t code, double area, double floorArea,
                       double freeFloor, double height, TTarget target, TLeft left, TFloorOf floorOf) {
    if (!keys.Any()) return true;
    if (FloorHoldsEveryCode(bd, keys, floorArea, height, target))
        return FloorKeptForEveryCode(bd, keys, code, area, freeFloor, height, target, left, floorOf);
    const auto counted = [&keys](const tBoxInfo& b) { return keys.Of(b) >= 0; };
    if (!FewTypesForChosenColumns(bd, target, counted)) return true;
    thread_local std::vector<int32_t> chosen;
    ChosenColumns(bd, floorArea, height, target, counted, chosen);
    const auto chosenOf = [](const tBoxInfo& b) {
        const auto i = static_cast<std::size_t>(b.index);
        return b.index >= 0 && i < chosen.size() ? chosen[i] : 0;
    };
    return FloorKeptForEveryCode(bd, keys, code, area, freeFloor, height, chosenOf, left, floorOf);
}

// SameCodeFloorKept for a candidate on the floor of space over the placed blocks.
template <class TBlocks, class TTarget, class TLeft>
bool SameCodeFloorKeptOn(const tBData& bd, const tColumnKeys& keys, const TBlocks& blocks, const tSpaceData& space,
                         const tConfigInfo& cfg, const T3DBaseSpace& candidate, double floorArea, double height,
                         TTarget target, TLeft left) {
    const auto floorPart = [&](const T3DBaseSpace& b) {
        const double l = std::min(b.crd.lcoord + b.length, space.crd.lcoord + space.length) -
                         std::max(b.crd.lcoord, space.crd.lcoord);
        const double w = std::min(b.crd.wcoord + b.width, space.crd.wcoord + space.width) -
                         std::max(b.crd.wcoord, space.crd.wcoord);
        return l > 0 && w > 0 ? l * w : 0.0;
    };
    double freeFloor = floorArea;
    for (const auto& b : blocks) {
        if (TolEqual(b->bottom(), space.bottom())) freeFloor -= floorPart(*b);
    }
    const auto floorOf = [&](int32_t code) {
        double a = 0;
        for (const auto& b : blocks) {
            if (b->config != nullptr && keys.Of(*b->config) == code && TolEqual(b->bottom(), space.bottom()))
                a += floorPart(*b);
        }
        return a;
    };
    return SameCodeFloorKept(bd, keys, keys.Of(cfg), floorPart(candidate), floorArea, freeFloor, height, target, left,
                             floorOf);
}

// The test for a candidate of configuration cfg in a load space over the placed blocks (pointers
// or owning pointers with box, config and position), where a code stands only on itself (only the
// same code stacks, or the stack rules say so) or, with straight (the container's straight stacks),
// only straight: only a candidate on the floor of a space that starts on the container's floor is
// asked. A layer zone is asked where its layers mix (layers of one type each are parted before the
// build, where no layer leaves the other codes a place); its columns rise above the layer, to the
// container's top (topFromFloor).
template <class TBlocks, class TTarget, class TLeft>
bool SameCodeFloorKeptIn(const tBData& bd, bool straight, const TBlocks& blocks, const tSpaceData& space,
                         const tConfigInfo& cfg, const T3DBaseSpace& candidate, TTarget target, TLeft left,
                         bool layersMix, double topFromFloor) {
    if ((!bd.stackSameCodeOnly && !bd.stackCodesUsed && !straight) || (space.layerLoading && !layersMix) ||
        !TolEqual(space.bottom(), 0) || !TolEqual(candidate.bottom(), space.bottom())) {
        return true;
    }
    const double height = space.layerLoading ? std::max(space.height, topFromFloor) : space.height;
    const double floorArea = space.length * space.width;
    thread_local std::vector<int32_t> keyList;
    tColumnKeys keys;
    if (straight) {
        // The groups of footprints are built only for the types whose columns the floor may keep:
        // where it holds no code's columns whole, those chosen type by type.
        thread_local std::vector<int32_t> chosen;
        const auto all = [](const tBoxInfo&) { return true; };
        if (FloorShortOfEveryCode(bd, floorArea, height, target, all)) {
            if (!FewTypesForChosenColumns(bd, target, all)) return true;
            ChosenColumns(bd, floorArea, height, target, all, chosen);
            const auto chosenOf = [](const tBoxInfo& b) {
                const auto i = static_cast<std::size_t>(b.index);
                return b.index >= 0 && i < chosen.size() ? chosen[i] : 0;
            };
            keys = FootprintColumnKeys(bd, chosenOf, keyList);
            if (!keys.Any()) return true;
            // A type without chosen columns has no group and waits for the floor like one beyond its columns.
            return SameCodeFloorKeptOn(bd, keys, blocks, space, cfg, candidate, floorArea, height, chosenOf, left);
        }
        keys = FootprintColumnKeys(bd, target, keyList);
    } else {
        keys = OwnCodeColumnKeys(bd, target, keyList);
    }
    if (!keys.Any()) return true;
    return SameCodeFloorKeptOn(bd, keys, blocks, space, cfg, candidate, floorArea, height, target, left);
}

}  // namespace trv
