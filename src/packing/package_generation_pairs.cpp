// Packages of two single units: one standing on the other (two-sequence stacks, the general
// two-high stack, a box on a structured top) or two side by side, across or along.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "packing/package_creation.hpp"
#include "packing/package_generation.hpp"

namespace trv::package_gen {

namespace {

struct tUnitAt {
    tBoxInfo* box;
    tConfigInfo* config;
    double offL;
    double offW;
};

// Upper on lower as one package, the lower unit in slot 0. Both units start a row of their own.
void AddStack(tGenContext& g, const tBoxInfo& first, const tUnitAt& lower, const tUnitAt& upper, uint8_t bottomTopOnly,
              int32_t combiCode) {
    const tConfigInfo& y = *lower.config;
    const tConfigInfo& x = *upper.config;
    AddPackage(g.data, false, first.productType, 1, 1, 2, bottomTopOnly, std::max(x.length, y.length),
               std::max(x.width, y.width), x.height + y.height,
               std::min(x.maxSupportedWeight, y.maxSupportedWeight - x.stackWeight), x.stackCode, y.stackCode, combiCode,
               lower.box->loadOnOutside || upper.box->loadOnOutside, false, false, kBlockKind);
    SetPackageBox(g.data, 0, *lower.box, 0, *lower.config, lower.offL, lower.offW, 0, true, g.container);
    SetPackageBox(g.data, 1, *upper.box, 0, *upper.config, upper.offL, upper.offW, y.height, true, g.container);
}

// May u (of box N) stand on c (of box O)?
bool StacksOn(const tGenContext& g, const tBoxInfo& n, const tConfigInfo& u, const tBoxInfo& o,
              const tConfigInfo& c) noexcept {
    return g.data.CanStackOn(u.stackCode, c.stackCode, o.sequence, n.sequence) && u.stackWeight <= c.maxSupportedWeight &&
           (u.stackId == c.stackId || (!u.BottomOnly() && !c.TopOnly()));
}

bool IsBoxRollOrPallet(TProdType t) noexcept { return t == ptBox || t == ptRoll || t == ptPallet; }

// A unit that could not build a full-height stack of its own is worth pairing.
bool NeedsStackPartner(const tGenContext& g, const tConfigInfo& c) noexcept {
    if (g.marnovi) return true;
    if (!(c.height > 0)) return false;
    return Trunc64(g.container.height / c.height) < c.maxStack;
}

// The one that is smaller along an axis is centred on or under the other.
double Centred(double mine, double other) noexcept { return std::max((other - mine) / 2, 0.0); }

// Two units of nearly one height side by side: too different heights pair only when both go on
// top only, or when nothing will stand on them anyway.
bool SideBySideHeightsOk(const tGenContext& g, const tConfigInfo& u, const tConfigInfo& c, bool noStacking) noexcept {
    if (WithinDistance(u.height, c.height, g.settings.maxsupportheightdiff)) return true;
    if (u.TopOnly() && c.TopOnly() && WithinFraction(c.height, u.height, 0.2)) return true;
    return noStacking;
}

void AddSideBySide(tGenContext& g, tBoxInfo& n, tConfigInfo& u, tBoxInfo& o, tConfigInfo& c, bool across) {
    const uint8_t bto = u.bottomTopOnly != 0 ? u.bottomTopOnly : c.bottomTopOnly;
    const double length = across ? std::max(u.length, c.length) : u.length + c.length;
    const double width = across ? u.clampSpace / 2 + u.width + c.width : std::max(u.width, c.width);
    AddPackage(g.data, false, n.productType, across ? 1 : 2, across ? 2 : 1, 1, bto, length, width,
               std::max(u.height, c.height), std::min(u.maxSupportedWeight, c.maxSupportedWeight),
               std::min(u.stackCode, c.stackCode), std::max(u.stackCode, c.stackCode), n.combiCode, false, false, false,
               kBlockKind);
    SetPackageBox(g.data, 0, n, 0, u, 0, 0, 0, true, g.container);
    if (across) {
        SetPackageBox(g.data, 1, o, 0, c, 0, u.width, 0, true, g.container);
    } else {
        SetPackageBox(g.data, 1, o, 0, c, u.length, 0, 0, false, g.container);
    }
}

bool TwoBoxBoxOk(const tGenContext& g, const tBoxInfo& b, int32_t count, bool together) noexcept {
    return g.PassesZoneFilter(b) && !(together && count > 1) && !b.optional && !b.noOverhangOnTop &&
           !b.hasStackHeight && !b.thirdFootprintFlag && b.pickQuantity <= 1;
}

}  // namespace

void AddSequenceStacks(tGenContext& g, int32_t& pairBonus) {
    if (!g.vantric) return;
    auto& act = g.data.activeBoxes;
    auto& pk = g.data.packages;
    const std::size_t k0 = pk.size();

    for (std::size_t i = 0; i < act.size(); ++i) {
        if (g.Stopped()) break;
        tBoxInfo& n = *act[i];
        const int32_t cn = g.Count(n);
        if (cn == 0 || !IsBoxRollOrPallet(n.productType) || n.noOverhangOnTop || n.optional) continue;
        for (std::size_t j = i + 1; j < act.size(); ++j) {
            tBoxInfo& o = *act[j];
            const int32_t co = g.Count(o);
            if (co <= 0 || o.optional || o.noOverhangOnTop || o.groupIndex != n.groupIndex ||
                o.productType != n.productType || !g.PairValueOk(n, o)) {
                continue;
            }
            for (const auto& up : n.configs) {
                tConfigInfo& u = *up;
                // An even count is made of whole pre-built stacks: no unit of one is left to pair.
                if (!u.MatchesSpace(g.space) || (u.stackQty > 1 && IsEven(static_cast<uint8_t>(cn))) ||
                    !u.FitsThroughDoor(g.container)) {
                    continue;
                }
                for (const auto& cp : o.configs) {
                    tConfigInfo& c = *cp;
                    if (!SetsIntersect(c.matching, u.matching) || !c.MatchesSpace(g.space)) continue;
                    if (!TolLessEqual(u.height + c.height, g.container.height)) continue;
                    if (c.stackQty > 1 && IsEven(static_cast<uint8_t>(co))) continue;
                    if (BottomTopConflict(u, c)) continue;
                    if (!StraightStackOk(g, n.boltedInPlace, o.supportsSameFootprintOnly, u, c)) continue;
                    if (!c.FitsThroughDoor(g.container)) continue;
                    if (TolGreaterEqual(u.length, u.width) != TolGreaterEqual(c.length, c.width)) continue;
                    if (StacksOn(g, n, u, o, c)) {
                        AddStack(g, n, {&o, &c, 0, 0}, {&n, &u, 0, 0}, u.TopOnly() ? u.bottomTopOnly : c.bottomTopOnly,
                                 n.combiCode);
                    } else if (g.data.CanStackOn(c.stackCode, u.stackCode, n.sequence, o.sequence) &&
                               c.stackWeight <= u.maxSupportedWeight &&
                               (u.stackId == c.stackId || (!u.TopOnly() && !c.BottomOnly()))) {
                        AddStack(g, n, {&n, &u, 0, 0}, {&o, &c, 0, 0},
                                 u.BottomOnly() ? u.bottomTopOnly : c.bottomTopOnly, o.combiCode);
                    }
                }
            }
        }
    }

    // A stack on a single unit of an earlier sequence comes too late; a unit that tops an odd
    // pre-built stack is not offered on single units besides.
    for (std::ptrdiff_t idx = static_cast<std::ptrdiff_t>(pk.size()) - 1; idx >= static_cast<std::ptrdiff_t>(k0); --idx) {
        const tPackageInfo& p = *pk[static_cast<std::size_t>(idx)];
        if (p.Slot(0).config->stackQty < 2) {
            if (p.Slot(0).box->sequence < g.data.numSequences) pk.erase(pk.begin() + idx);
            continue;
        }
        const tBoxInfo* b0 = p.Slot(0).box;
        const tBoxInfo* b1 = p.Slot(1).box;
        std::ptrdiff_t q = static_cast<std::ptrdiff_t>(k0);
        while (q < static_cast<std::ptrdiff_t>(pk.size())) {
            const tPackageInfo& other = *pk[static_cast<std::size_t>(q)];
            if (q != idx && (other.Slot(1).box == b0 || other.Slot(1).box == b1) &&
                other.Slot(0).config->stackQty == 1) {
                pk.erase(pk.begin() + q);
                if (q < idx) --idx;
            } else {
                ++q;
            }
        }
    }

    // Each box that tops an odd pre-built stack earns the bonus once.
    pairBonus = 0;
    for (tBoxInfo* b : act) b->visited = IsEven(static_cast<uint8_t>(g.Count(*b))) || !b->FirstConfigIsStack();
    for (std::size_t k = k0; k < pk.size(); ++k) {
        const tPackageInfo& p = *pk[k];
        if (p.config->stackQty != 1) continue;
        tBoxInfo* upper = p.Slot(1).box;
        if (!upper->visited) {
            upper->visited = true;
            pairBonus += 50;
        }
    }
}

void AddTwoBoxPackages(tGenContext& g) {
    if (g.vantric || g.krelliv || g.bramvel || g.plosk || g.vortanPLC) return;
    if (g.data.stackCodesUsed || g.data.severalCombiCodes) return;
    const TXMLPallet& pallet = g.container.pallet;
    if (pallet.loadinlayers && !pallet.mixedlayers) return;
    if (g.settings.targetnumdiffboxes != 0 || g.settings.maxnumpospercontainer != 0) return;
    const bool together = g.settings.loadproducttogether || g.settings.neversplitboxes;
    auto& act = g.data.activeBoxes;
    const std::size_t nb = act.size();

    // Every box meets every later one: what depends on one box or one configuration alone is
    // decided once per call. The scratch lists only ever grow, so repeated calls allocate nothing.
    // The sizes and codes of the configurations sit side by side, so that the many pairs that
    // cannot make a package are passed over without visiting the configurations themselves.
    struct tKey {
        double length;
        double width;
        double height;
        int32_t stackCode;
        bool palletized;
        bool ok;
    };
    thread_local std::vector<uint8_t> boxOk;
    thread_local std::vector<uint8_t> partner;
    thread_local std::vector<std::size_t> firstConfig;
    thread_local std::vector<uint32_t> boxOfKey;
    thread_local std::vector<tConfigInfo*> configOfKey;
    thread_local std::vector<tKey> keys;
    thread_local std::vector<uint32_t> byLength;
    thread_local std::vector<uint32_t> byWidth;
    thread_local std::vector<uint64_t> near;
    boxOk.assign(nb, 0);
    partner.assign(nb, 0);
    firstConfig.assign(nb + 1, 0);
    for (std::size_t i = 0; i < nb; ++i) firstConfig[i + 1] = firstConfig[i] + act[i]->configs.size();
    const std::size_t nk = firstConfig[nb];
    keys.assign(nk, tKey{});
    boxOfKey.resize(nk);
    configOfKey.resize(nk);
    byLength.clear();
    byWidth.clear();
    for (std::size_t i = 0; i < nb; ++i) {
        const tBoxInfo& b = *act[i];
        for (std::size_t k = firstConfig[i]; k < firstConfig[i + 1]; ++k) {
            boxOfKey[k] = static_cast<uint32_t>(i);
            configOfKey[k] = b.configs[k - firstConfig[i]].get();
        }
        const int32_t count = g.Count(b);
        if (count == 0 || b.productType > ptPallet || !TwoBoxBoxOk(g, b, count, together)) continue;
        boxOk[i] = 1;
        for (std::size_t k = 0; k < b.configs.size(); ++k) {
            const tConfigInfo& c = *b.configs[k];
            tKey& key = keys[firstConfig[i] + k];
            key = {c.length, c.width, c.height, c.stackCode, c.palletized,
                   c.MatchesSpace(g.space) && c.stackQty <= 1 && count >= c.units && NeedsStackPartner(g, c) &&
                       c.FitsThroughDoor(g.container)};
            // A package needs its two units alike in length or in width (two of the three sizes):
            // each list, in size order, gives the configurations alike in that size as one run.
            // A size that is not a number is alike in nothing.
            if (!key.ok) continue;
            if (!std::isnan(c.length)) byLength.push_back(static_cast<uint32_t>(firstConfig[i] + k));
            if (!std::isnan(c.width)) byWidth.push_back(static_cast<uint32_t>(firstConfig[i] + k));
        }
    }
    const tKey* const key = keys.data();
    std::sort(byLength.begin(), byLength.end(),
              [key](uint32_t a, uint32_t b) { return key[a].length < key[b].length; });
    std::sort(byWidth.begin(), byWidth.end(), [key](uint32_t a, uint32_t b) { return key[a].width < key[b].width; });
    near.assign(nk / 64 + 1, 0);
    uint64_t* const nearBits = near.data();

    // Marks the configurations of boxes from firstKey on whose size (as size() reads it) is within
    // 5 % of v: the run of the sorted list where WithinFraction holds, since both of its
    // comparisons move one way along the list.
    const auto markAlike = [&](const std::vector<uint32_t>& sorted, auto size, double v, std::size_t firstKey) {
        constexpr double kFrac = 1.0 - 0.05;  // as WithinFraction(a, v, 0.05) reads it
        auto lo = std::partition_point(sorted.begin(), sorted.end(),
                                       [&](uint32_t k) { return !(kFrac * v <= size(key[k])); });
        for (auto it = lo; it != sorted.end() && kFrac * size(key[*it]) <= v; ++it) {
            if (*it >= firstKey) nearBits[*it >> 6] |= uint64_t{1} << (*it & 63);
        }
    };
    const auto lengthOf = [](const tKey& k) { return k.length; };
    const auto widthOf = [](const tKey& k) { return k.width; };

    const std::size_t* const first = firstConfig.data();
    for (std::size_t i = 0; i + 1 < nb; ++i) {
        if (g.Stopped()) return;
        tBoxInfo& n = *act[i];
        if (!boxOk[i] || g.Count(n) < 1) continue;
        bool anyPartner = false;
        for (std::size_t j = i + 1; j < nb; ++j) {
            const tBoxInfo& o = *act[j];
            partner[j] = boxOk[j] && o.sequence == n.sequence && o.groupIndex == n.groupIndex &&
                         o.productType == n.productType && o.boltedInPlace == n.boltedInPlace &&
                         o.supportsSameFootprintOnly == n.supportsSameFootprintOnly && g.PairValueOk(n, o);
            anyPartner = anyPartner || partner[j] != 0;
        }
        if (!anyPartner) continue;
        const std::size_t laterKeys = first[i + 1];
        for (std::size_t ku = 0; ku < n.configs.size(); ++ku) {
            const tKey& uk = key[first[i] + ku];
            if (!uk.ok) continue;
            tConfigInfo& u = *n.configs[ku];
            // Only the later boxes' configurations alike in length or width can make a package;
            // they are met in the order of the boxes and of their configurations.
            markAlike(byLength, lengthOf, uk.length, laterKeys);
            markAlike(byWidth, widthOf, uk.width, laterKeys);
            for (std::size_t w = laterKeys >> 6; w < near.size(); ++w) {
                // The configurations of one word are asked for together: their records lie far
                // apart, and waiting for each in turn would cost more than the tests made here.
                for (uint64_t bits = nearBits[w]; bits != 0; bits &= bits - 1) {
                    const tConfigInfo* c = configOfKey[(w << 6) + static_cast<std::size_t>(__builtin_ctzll(bits))];
                    __builtin_prefetch(c);
                    __builtin_prefetch(&c->matching);
                }
                while (nearBits[w] != 0) {
                    const std::size_t kIx = (w << 6) + static_cast<std::size_t>(__builtin_ctzll(nearBits[w]));
                    nearBits[w] &= nearBits[w] - 1;
                    const tKey& ck = key[kIx];
                    const std::size_t j = boxOfKey[kIx];
                    if (!partner[j] || ck.palletized != uk.palletized || ck.stackCode != uk.stackCode) continue;
                    // Each package needs two of the three sizes alike.
                    const bool sameLength = WithinFraction(ck.length, uk.length, 0.05);
                    const bool sameWidth = WithinFraction(ck.width, uk.width, 0.05);
                    const bool sameHeight = WithinFraction(ck.height, uk.height, 0.05);
                    if (!(sameLength && sameWidth) && !(sameHeight && (sameLength || sameWidth))) continue;

                    tBoxInfo& o = *act[j];
                    tConfigInfo& c = *configOfKey[kIx];
                    if (!SetsIntersect(c.matching, u.matching) || BottomTopConflict(u, c)) continue;
                    if (!StraightStackOk(g, n.boltedInPlace, n.supportsSameFootprintOnly, u, c)) continue;

                    // Two high.
                    if (!pallet.loadinlayers && g.space.stackLimit > 1 && sameLength && sameWidth &&
                        TolLessEqual(u.height + c.height, g.container.height) && !g.pavroloUK &&
                        (!g.wallLoading || TolEqual(u.height, c.height))) {
                        const bool lowerC = c.CanCarry(u);
                        const bool lowerU = u.CanCarry(c);
                        if (lowerC && (!lowerU || c.PreferredOver(u))) {
                            AddStack(g, n, {&o, &c, Centred(c.length, u.length), Centred(c.width, u.width)},
                                     {&n, &u, Centred(u.length, c.length), Centred(u.width, c.width)},
                                     u.TopOnly() ? u.bottomTopOnly : c.bottomTopOnly, n.combiCode);
                        } else if (lowerU) {
                            AddStack(g, n, {&n, &u, Centred(u.length, c.length), Centred(u.width, c.width)},
                                     {&o, &c, Centred(c.length, u.length), Centred(c.width, u.width)},
                                     u.BottomOnly() ? u.bottomTopOnly : c.bottomTopOnly, o.combiCode);
                        }
                    }

                    const bool outside = n.loadOnOutside || o.loadOnOutside;
                    // Side by side across the width.
                    if (!n.IsRoll() && !outside && sameLength && sameHeight &&
                        SideBySideHeightsOk(g, u, c, g.space.stackLimit == 1) &&
                        (!TolGreater(u.clampSpace, 0) || TolEqual(u.clampSpace, c.clampSpace))) {
                        AddSideBySide(g, n, u, o, c, true);
                    }
                    // One behind the other along the length.
                    if (!n.IsRoll() && !g.wallLoading && !g.tressunCarsProg && !outside && sameWidth && sameHeight &&
                        SideBySideHeightsOk(g, u, c, g.space.stackLimit == 1 && !g.container.HasZones())) {
                        AddSideBySide(g, n, u, o, c, false);
                    }
                }
            }
        }
    }
}

void AddStructuredTopStacks(tGenContext& g) {
    tBData& data = g.data;
    if (!data.topTypesUsed || data.stackCodesUsed || data.severalCombiCodes) return;
    if (g.settings.loadproducttogether || g.settings.neversplitboxes) return;
    const TXMLPallet& pallet = g.container.pallet;
    if (pallet.loadinlayers && !pallet.palletstackingwithinlayersok) return;
    const double m = g.settings.minsupportrequired;
    const double f = 1 - (1 - m) / 2;
    auto& act = data.activeBoxes;

    for (tBoxInfo* np : act) {
        if (g.Stopped()) return;
        tBoxInfo& n = *np;
        const int32_t cn = g.Count(n);
        if (cn == 0 || n.productType > ptPallet || n.noOverhangOnTop || n.hasStackHeight || n.optional) continue;
        for (const auto& up : n.configs) {
            tConfigInfo& u = *up;
            if (!u.IsUprightStructuredTop() || !u.MatchesSpace(g.space) || u.stackQty > 1 || cn < u.units ||
                !u.FitsThroughDoor(g.container)) {
                continue;
            }
            uint8_t t = n.topType;
            if (u.orientation == 2) {
                if (t == ttLengthBars) {
                    t = ttWidthBars;
                } else if (t == ttWidthBars) {
                    t = ttLengthBars;
                }
            }
            // With more than one unit left the box carries its own kind only.
            const std::size_t others = cn > 1 ? 1 : act.size();
            for (std::size_t j = 0; j < others; ++j) {
                tBoxInfo& o = cn > 1 ? n : *act[j];
                const int32_t co = g.Count(o);
                if (co == 0 || o.optional || o.noOverhangOnTop || o.hasStackHeight) continue;
                if (o.sequence != n.sequence || o.groupIndex != n.groupIndex || o.productType != n.productType ||
                    o.boltedInPlace != n.boltedInPlace || o.supportsSameFootprintOnly != n.supportsSameFootprintOnly ||
                    !g.PairValueOk(n, o)) {
                    continue;
                }
                for (const auto& cp : o.configs) {
                    tConfigInfo& c = *cp;
                    if (!SetsIntersect(c.matching, u.matching) || !c.MatchesSpace(g.space) || c.stackQty > 1) continue;
                    if (c.palletized != u.palletized || c.stackCode != u.stackCode || co < c.units) continue;
                    // Two units of one box type need the units for both.
                    if (&o == &n && static_cast<int64_t>(cn) < static_cast<int64_t>(u.units) + c.units) continue;
                    if (BottomTopConflict(u, c)) continue;
                    if (!StraightStackOk(g, n.boltedInPlace, n.supportsSameFootprintOnly, u, c)) continue;
                    if (!c.FitsThroughDoor(g.container)) continue;

                    // The upper unit must rest on what the top offers.
                    if (!(f * c.length <= u.length) || !(f * c.width <= u.width)) continue;
                    bool rests = true;
                    switch (t) {
                        case ttPerimeter:
                        case ttCorners:
                            rests = c.length >= u.length && c.width >= u.width;
                            break;
                        case ttWidthBars:
                            rests = c.length >= u.length && m * u.width <= c.width;
                            break;
                        case ttLengthBars:
                            rests = TolLessEqual(u.width, c.width) && TolLessEqual(m * u.length, c.length);
                            break;
                        default:
                            break;
                    }
                    if (!rests) continue;

                    if (!TolLessEqual(u.height + c.height, g.space.height)) continue;
                    if (u.stackCode < c.stackCode || c.stackWeight > u.maxSupportedWeight) continue;
                    if (u.stackId != c.stackId && (u.TopOnly() || c.BottomOnly())) continue;

                    const double lowL = TolGreaterEqual(u.length, c.length) ? 0 : (c.length - u.length) / 2;
                    const double lowW = TolGreaterEqual(u.width, c.width) ? 0 : (c.width - u.width) / 2;
                    const double upL = TolGreaterEqual(c.length, u.length) ? 0 : (u.length - c.length) / 2;
                    const double upW = TolGreaterEqual(c.width, u.width) ? 0 : (u.width - c.width) / 2;
                    AddStack(g, n, {&n, &u, lowL, lowW}, {&o, &c, upL, upW},
                             u.BottomOnly() ? u.bottomTopOnly : c.bottomTopOnly, o.combiCode);
                }
            }
        }
    }
}

}  // namespace trv::package_gen
