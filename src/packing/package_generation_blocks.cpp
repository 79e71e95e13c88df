// Package generation as a whole: set-up, the plain blocks of every box type and configuration,
// and the closing cost factors and sequence tags.
#include <algorithm>
#include <cmath>
#include <cstdint>
#include <limits>

#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "packing/package_creation.hpp"
#include "packing/package_generation.hpp"

namespace trv {

namespace package_gen {

namespace {

bool HasFeature(const tBData& data, TFeature f) noexcept {
    return data.options != nullptr && RunHasFeature(*data.options, f);
}

bool MakesPlainBlocks(TProdType t) noexcept {
    switch (t) {
        case ptBox:
        case ptRoll:
        case ptPallet:
        case ptComplex:
        case ptLiquid:
        case ptBulk:
            return true;
        default:
            return false;  // sofas, trapezoids and virtual products only come in their own packages
    }
}

// How many counts c = 1, 2, ... in a row (at most cap) satisfy base + c * step <= lim (within the
// tolerance): what counting up one by one would reach, without walking thousands of steps for a
// thin unit. The sum grows with c for a positive step, so the first failure ends the run.
int64_t FittingRun(double base, double step, double lim, int64_t cap) noexcept {
    if (cap <= 0) return 0;
    const auto fits = [&](int64_t c) { return TolLessEqual(base + static_cast<double>(c) * step, lim); };
    if (!fits(1)) return 0;
    if (!(step > 0)) return cap;  // nothing grows: every count fits
    int64_t k = std::clamp<int64_t>(Trunc64((lim - base) / step), 1, cap);
    while (k < cap && fits(k + 1)) ++k;
    while (k > 1 && !fits(k)) --k;
    return k;
}

int64_t Floor64(double v) noexcept { return Trunc64(std::floor(v)); }

// One fewer unit when the end units of a centred row would rest on the pallet by less than the
// required support share.
void PalletOverhangCorrection(int64_t& n, double overhang, double extent, double unit, double minSupport) noexcept {
    if (!TolGreater(overhang, 0) || n < 2) return;
    const double x = (extent - 2 * overhang - static_cast<double>(n - 2) * unit) / (2 * unit);
    if (TolGreater(minSupport, x)) --n;
}

struct tBounds {
    int64_t nl = 1;
    int64_t nw = 1;
    int64_t nh = 1;
};

tBounds BlockBounds(const tGenContext& g, const tBoxInfo& box, const tConfigInfo& c, int32_t count) {
    tBounds b;
    if (g.singleUnits || c.HasPartSpaces()) return b;

    const TContainerInfo& ct = g.container;
    const tSpaceData& sp = g.space;
    const double fracA = g.data.sizeFracA;
    const double fracW = g.data.sizeFracW;
    const double fracB = g.data.sizeFracB;
    const int64_t q = RoundUp64(static_cast<double>(count - box.loadedCount) / c.units);
    const int64_t q1 = std::max<int64_t>(q, 1);

    // Along the length.
    if (g.wallLoading || g.tressunCarsProg || c.TopType() == ttWidthBars || box.IsRoll()) {
        b.nl = 1;
    } else {
        double base = ct.length;
        if (!ct.isPallet && g.settings.loadproducttogether && g.data.activeBoxes.size() > 1) {
            // This box's share of the container length by volume. No usable volume: no share to
            // keep to, the whole length counts.
            const double share =
                SafeDiv(static_cast<double>(count) / c.units * c.volume * ct.length, ct.usableVolume, ct.length);
            base = std::min(std::max(share, 2 * g.settings.maxreach), ct.length);
        }
        base = std::min(base, sp.length);
        if (box.groupIndex != 0 && !ct.IsHighShape()) {
            b.nl = Floor64(base / c.length);
        } else {
            b.nl = Floor64(fracA * base / c.length);
        }
        PalletOverhangCorrection(b.nl, ct.pallet.maxlengthoverhang, ct.length, c.length, g.settings.minsupportrequired);
        b.nl = std::min(b.nl, q);
    }

    // Across the width.
    if (g.vantric || g.krelliv || c.TopType() == ttLengthBars || box.IsRoll()) {
        b.nw = 1;
    } else {
        b.nw = Floor64(std::min(sp.width, fracW * ct.WidthLessMargin()) / c.width);
        PalletOverhangCorrection(b.nw, ct.pallet.maxwidthoverhang, ct.width, c.width, g.settings.minsupportrequired);
        b.nw = std::min(b.nw, q);
    }

    // Up the height.
    const double room = std::min(sp.height, ct.height);
    int64_t nh;
    if (sp.layerLoading || (g.vantric && c.HasStackCode())) {
        nh = 1;
    } else if (c.TopOnly()) {
        nh = std::min(FittingRun(0, c.height, room, q1) + 1, q1);
    } else if (c.UsesNesting()) {
        // Where counting stops is capped at what the count allows anyway: the bound ends at most Q.
        nh = FittingRun(c.height, box.stackHeight + c.heightPadding, room, q1) + 1;
    } else if (ct.IsHighShape() && !c.IsUprightShaped() && ct.ProfileLevel()) {
        // As many levels as the count needs spread over the whole floor. Under a profile that
        // changes height the floor's parts hold different numbers of levels, so the column is
        // bounded by the room alone (below): spread so, 4 units 60 x 40 x 75 on a pallet 150 high
        // with a ceiling of 100 over its front half made no column of two in that footprint.
        const int64_t perL = std::min(q, Trunc64(sp.length / c.length));
        const int64_t perW = std::min(q, Trunc64(sp.width / c.width));
        int64_t k = perL * perW;
        if (k <= 0) {
            nh = 1;
        } else {
            k = std::min(k, q);
            const int64_t levels = q <= 0 ? 1 : std::max<int64_t>(1, (q + k - 1) / k);
            nh = std::min(FittingRun(0, c.height, room, levels) + 1, levels);
        }
    } else {
        const double lim = std::min(sp.height, fracB * ct.height);
        nh = std::max<int64_t>(1, std::min(FittingRun(0, c.height, lim, q1), q));
    }
    if (g.marnovi && c.bottomTopOnly == 0 && !c.IsUprightStructuredTop() && !c.UsesNesting() && ct.isPallet && q >= 4 &&
        c.stackQty == 1) {
        nh = std::max<int64_t>(q / 2, 1);
    }
    if (ct.robotLoaded) nh = std::min<int64_t>(nh, 2);
    nh = std::min<int64_t>(nh, c.maxStack);
    if (c.isPredefinedLayer) nh = 1;
    nh = std::min<int64_t>(nh, sp.stackLimit);
    // The bottom unit carries the ones above it. Jump near the answer first so that a tall stack
    // limit does not step down one by one; a single unit always stays.
    if (c.stackWeight > 0) {
        const double top = std::floor(c.maxSupportedWeight / c.stackWeight) + 2;
        if (top < static_cast<double>(nh)) nh = std::max<int64_t>(1, Trunc64(top));
    }
    while (nh > 1 && static_cast<double>(nh - 1) * c.stackWeight > c.maxSupportedWeight) --nh;
    b.nh = std::min(nh, q);

    if (box.pickQuantity > 0) {
        b.nl = std::min<int64_t>(b.nl, box.pickQuantity);
        b.nw = std::min<int64_t>(b.nw, box.pickQuantity);
        b.nh = std::min<int64_t>(b.nh, box.pickQuantity);
    }
    if (box.IsRoll()) {
        if (c.rollAxis == diBackFront) {
            b.nw = b.nh = 1;
        } else if (c.rollAxis == diLeftRight) {
            b.nl = b.nh = 1;
        } else {
            b.nl = b.nw = 1;
        }
    }
    if (b.nl == 0) b.nl = 1;
    if (b.nw == 0) b.nw = 1;
    if (b.nh == 0) b.nh = 1;
    if (!g.data.CanStackOn(c.stackCode, c.stackCode, 1, 1)) b.nh = 1;
    return b;
}

// Start of one count: 1, or for the axis that carries the pre-built stacks either whole stacks or
// the leftover units (which then make single rows or columns only).
int64_t StartCount(bool stackAxis, int64_t s, int64_t rem, bool fullStacksOnly, bool& all) noexcept {
    if (s == 1 || !stackAxis) return 1;
    all = fullStacksOnly || rem == 0;
    return all ? s : rem;
}

// Small counts one by one, large ones by doubling, always ending with the largest.
void EnumerateBlocks(tGenContext& g, tBoxInfo& box, tConfigInfo& c, int32_t count, const tBounds& bd) {
    const int64_t u = c.units;
    const int64_t s = c.stackQty;
    const int64_t cnt = count;
    const int64_t rem = (cnt % (s * u)) / u;
    const bool alongL = c.HeightAlongLength();
    const bool alongW = c.HeightAlongWidth();
    const bool upright = c.IsUpright();
    const int64_t t = c.TopOnly() ? c.maxStack : 8;
    const int64_t wideLimit = 50 / bd.nh;
    const bool stepOnes = bd.nh <= t || g.unstackableCrowd || g.topOnlyCrowd;

    bool all = (s == 1);
    int64_t nl = StartCount(alongL, s, rem, g.fullStacksOnly, all);
    while (nl <= bd.nl && nl * u <= cnt) {
        int64_t nw = StartCount(alongW, s, rem, g.fullStacksOnly, all);
        while (nw <= bd.nw && nl * nw * u <= cnt) {
            int64_t nh = StartCount(upright, s, rem, g.fullStacksOnly, all);
            bool last = false;
            while (nh <= bd.nh && nl * nw * nh * u <= cnt) {
                const int64_t e = nl * nw * nh;
                if (all || (e == rem && (nl * nw == 1 || nl * nh == 1 || nw * nh == 1))) {
                    TryAddPackage(g.data, box, c, static_cast<int32_t>(nl), static_cast<int32_t>(nw),
                                  static_cast<int32_t>(nh), g.container, g.rowsOnly, 0);
                }
                if (last) break;
                if (upright && s > 1) {
                    all = true;
                    nh = nh < s ? s : nh + s;
                } else if (nh < 4 || stepOnes) {
                    ++nh;
                } else if (2 * nh <= bd.nh) {
                    nh *= 2;
                } else {
                    // The last block of the column: the tallest allowed, made again when the
                    // doubling has just made it, or what the count leaves.
                    if (cnt >= nl * nw * bd.nh * u) {
                        nh = bd.nh;
                    } else {
                        const int64_t m = cnt / (nl * nw * u);
                        if (nh >= m) break;
                        nh = m;
                    }
                    last = true;
                }
            }
            if (nw == bd.nw) break;
            if (alongW && s > 1) {
                all = true;
                nw = nw < s ? s : nw + s;
            } else if (nw < 4 || bd.nw <= 8 || bd.nl * bd.nw < wideLimit) {
                ++nw;
            } else {
                nw = std::min(2 * nw, bd.nw);
            }
        }
        if (nl == bd.nl) break;
        if (alongL && s > 1) {
            all = true;
            nl = nl < s ? s : nl + s;
        } else if (bd.nl <= 8 || bd.nl * bd.nw < wideLimit) {
            ++nl;
        } else {
            nl = std::min(2 * nl, bd.nl);
        }
    }
}

bool ConfigAdmitted(const tGenContext& g, const tConfigInfo& c, int32_t count) noexcept {
    // A configuration without size, units or stack size cannot make a block.
    if (!(c.length > 0) || !(c.width > 0) || !(c.height > 0) || c.units < 1 || c.stackQty < 1) return false;
    if (!c.MatchesSpace(g.space) || count < c.units) return false;
    if (g.settings.productsuprightonly && c.orientation != 1 && c.orientation != 2) return false;
    // Only a layer of fixed height (its flag and height as the fit checks read them) holds the
    // units to one height; a layered space open upwards takes every height, one level at a time.
    if (g.space.layerLoading && g.space.zoneFlag1 &&
        TolGreater(std::fabs(c.height - g.space.initialHeight), 0.5 * g.settings.maxsupportheightdiff)) {
        return false;
    }
    if (!c.FitsThroughDoor(g.container)) return false;
    if (g.bramvel && !TolEqual(c.length, g.container.length)) return false;
    return true;
}

// Units one high (a maximum stack of 1) whose units left cover more than the space's floor in
// configuration c, where another configuration the space takes covers no more than the floor with
// them all: c's blocks would take the floor on which the smaller footprint loads every unit (lying
// flat where standing on end held all). Where no configuration holds them all, which units go
// where is the search's choice, and so it is where the goods left fill more than the space: a
// flat unit may carry the others, and the space is not the only one to take these units.
bool FloorBoundWiderFootprint(const tGenContext& g, const tBoxInfo& box, const tConfigInfo& c, int32_t count,
                              bool spaceHoldsAll) noexcept {
    if (!spaceHoldsAll || c.maxStack != 1) return false;
    const double floor = g.space.length * g.space.width;
    const double units = static_cast<double>(count) / c.units;
    if (!TolGreater(units * c.length * c.width, floor)) return false;
    for (const auto& op : box.configs) {
        const tConfigInfo& o = *op;
        if (&o == &c || o.units != c.units || o.maxStack != 1 || !ConfigAdmitted(g, o, count) ||
            !ObjectFitsSpace(o, g.space)) {
            continue;
        }
        if (TolLessEqual(units * o.length * o.width, floor)) return true;
    }
    return false;
}

}  // namespace

void AddBlocks(tGenContext& g) {
    double volumeLeft = 0;
    for (const tBoxInfo* box : g.data.activeBoxes) {
        const int32_t count = g.Count(*box);
        if (count < 1 || box->configs.empty() || !g.PassesZoneFilter(*box)) continue;
        const tConfigInfo& c = *box->configs.front();
        if (c.units > 0) volumeLeft += static_cast<double>(count) / c.units * c.DimsVolume();
    }
    const bool spaceHoldsAll = TolLessEqual(volumeLeft, g.space.DimsVolume());
    for (tBoxInfo* box : g.data.activeBoxes) {
        if (g.Stopped()) return;
        const int32_t count = g.Count(*box);
        if (count < 1) continue;
        if (!g.PassesZoneFilter(*box)) continue;
        if (!MakesPlainBlocks(box->productType)) continue;
        for (const auto& cp : box->configs) {
            tConfigInfo& c = *cp;
            if (!ConfigAdmitted(g, c, count) || FloorBoundWiderFootprint(g, *box, c, count, spaceHoldsAll)) continue;
            const tBounds bounds = BlockBounds(g, *box, c, count);
            EnumerateBlocks(g, *box, c, count, bounds);
        }
    }
}

}  // namespace package_gen

bool CreatePackages(tBData& data, std::span<const int32_t> counts, const TContainerInfo& container,
                    const tSpaceData& space, bool fullStacksOnly, bool singleUnits, bool rowsOnly,
                    int32_t& pairBonus, const std::atomic<bool>* quit, int64_t deadlineMs) {
    using namespace package_gen;
    tGenContext g{data, counts, container, space, container.settings};
    g.stop.Arm(quit, deadlineMs, 1);
    g.fullStacksOnly = fullStacksOnly;
    g.singleUnits = singleUnits;
    g.rowsOnly = rowsOnly;
    g.vantric = HasFeature(data, ftrVantric);
    g.krelliv = HasFeature(data, ftrKrelliv);
    g.bramvel = HasFeature(data, ftrBramvel);
    g.plosk = HasFeature(data, ftrPlosk);
    g.vortanPLC = HasFeature(data, ftrVortanPLC);
    g.wallLoading = HasFeature(data, ftrWallLoading);
    g.tressunCarsProg = HasFeature(data, ftrTressunCarsProg);
    g.marnovi = HasFeature(data, ftrMarnovi);
    g.pavroloUK = HasFeature(data, ftrPavroloUK);
    g.noTurnL = HasFeature(data, ftrNoTurnL);

    // Set-up.
    data.ClearPackages();
    ApplyUnitSpacing(data, container);
    pairBonus = 0;
    data.maxStackCount = 0;
    const double footprint = container.length * container.width;
    g.unstackableCrowd = data.UnstackableFloorArea(container) > 0.5 * footprint;
    g.topOnlyCrowd = data.TopOnlyArea(container) > 0.5 * footprint;
    if (container.cogLengthLimited) {
        data.sizeFracA = data.sizeFracW = 0.25f;
        data.sizeFracB = 1.0f;
    } else if (HasFeature(data, ftrFlexiZonesSeparated)) {
        data.sizeFracA = data.sizeFracW = 0.1f;
        data.sizeFracB = 1.0f;
    } else if (container.ProfileLevel() || data.fullBlocksUnderProfile) {
        // A block need not leave room to follow a profile that does not change.
        data.sizeFracA = data.sizeFracW = 1.0f;
        data.sizeFracB = 1.0f;
    } else {
        // Blocks are cut so that they can follow the profile, which changes along one axis only
        // (the width in a front view, else the length). Across it a block meets one height, and
        // a cut there only splits the rows a full width holds into parts of other patterns (a
        // ceiling dip compacted in length left 14 of 300 cartons out). In height the cut follows
        // nothing: each placement is judged against the room the profile leaves where it stands,
        // and lower blocks come with every column anyway. Cut to 80 % of the container, two
        // units 100 high never made a package in a truck 240 high, so their second tier had to
        // find a spot on the first and a floor or ceiling step left 5 of 150 out.
        data.sizeFracA = container.frontView ? 1.0f : 0.8f;
        data.sizeFracW = container.frontView && !container.isPallet ? 0.8f : 1.0f;
        data.sizeFracB = 1.0f;
    }

    AddBlocks(g);
    AddSequenceStacks(g, pairBonus);
    AddTwoBoxPackages(g);
    AddStructuredTopStacks(g);
    AddPinwheels(g);
    AddSofas(g);
    AddSofaPairs(g);
    if (g.stop.Seen()) return false;

    // Cost factors: how much dearer per volume a package is than the remaining boxes on average.
    double costSum = 0;
    double volSum = 0;
    for (const tBoxInfo* box : data.activeBoxes) {
        costSum += box->remaining * box->cost;
        volSum += box->UnitVolume() * box->remaining;
    }
    if (TolGreater(volSum, 0) && costSum != 0) {
        // Without remaining cost there is no average to compare with: the factors stay 1.
        const double avg = costSum / volSum;
        for (auto& p : data.packages) {
            if (TolGreater(p->volume, 0) && TolGreater(p->cost, 0)) p->costFactor = (p->cost / p->volume) / avg;
        }
    }

    // Each single pre-built stack gets a sequence of its own after the existing ones.
    if (g.vantric) {
        bool tagged = false;
        for (auto& p : data.packages) {
            if (p->slotCount == 1 && p->config != nullptr && p->config->stackQty > 1) {
                p->sequence = data.numSequences + 1;
                tagged = true;
            }
        }
        if (tagged) ++data.numSequences;
    }
    return true;
}

}  // namespace trv
