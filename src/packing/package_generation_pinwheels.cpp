// Packages of four units of one box turned against each other (pinwheels), and sofa packages:
// one sofa in its allowed headings, and two sofas whose seats interlock.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "packing/package_creation.hpp"
#include "packing/package_generation.hpp"

namespace trv {

// Gives the layout a quarter turn: a unit's width coordinate becomes its length coordinate, and
// the gap behind it along the old length becomes its width coordinate. firstLength and
// secondLength are the units' lengths before the turn. In a layout 133 long, a unit 90 long at
// length 43 lands at width 133 - 43 - 90 = 0. Heights stay as they are.
void TurnPairLayout(tPairLayout& layout, double firstLength, double secondLength) noexcept {
    // Must be read before the swap, since both units are mirrored within the length the layout had
    // before turning.
    const double oldLength = layout.length;
    std::swap(layout.length, layout.width);
    const auto turn = [oldLength](T3DCoord& at, double unitLength) {
        const double l = at.lcoord;
        at.lcoord = at.wcoord;
        at.wcoord = oldLength - l - unitLength;
    };
    turn(layout.first, firstLength);
    turn(layout.second, secondLength);
}

namespace package_gen {

namespace {

// A pinwheel needs units that are not too slim in the two dimensions that turn against each other;
// pallets ask for squarer ones.
bool PinwheelShapeOk(const tGenContext& g, double x, double y) noexcept {
    // The shorter side must be at least half the longer, and on a pallet at least two thirds. A
    // 100 by 60 unit passes in a container (50 <= 60) but not on a pallet, where 66.7 is needed.
    const double lo = std::min(x, y);
    const double hi = std::max(x, y);
    if (g.container.isPallet && !(lo >= 2.0 / 3.0 * hi)) return false;
    return hi * 0.5 <= lo;
}

// An upright pinwheel stands two units high, each of a and b on the other: both must take one of
// their kind on them (stack count, stacking codes, supported weight), as a block two high must.
bool UprightPinwheelStacks(const tGenContext& g, const tConfigInfo& a, const tConfigInfo& b) noexcept {
    // All four units come from one box, so one sequence serves for the lower and the upper unit; a
    // configuration without a box counts as sequence 0. The checks run both ways because one
    // column has b on a and the other has a on b.
    const int32_t seq = a.box != nullptr ? a.box->sequence : 0;
    return g.space.stackLimit > 1 && a.maxStack > 1 && b.maxStack > 1 && g.data.CanStackOn(a.stackCode, b.stackCode, seq, seq) &&
           g.data.CanStackOn(b.stackCode, a.stackCode, seq, seq) && TolLessEqual(a.stackWeight, b.maxSupportedWeight) &&
           TolLessEqual(b.stackWeight, a.maxSupportedWeight);
}

// The plane in which the units turn: flat is length by width in one layer, across is width by
// height, along is length by height. The last two are two units high.
enum class tPinwheel { flat, across, along };

// Builds one package of four from two configurations of the same box, with a in slots 0 and 3 and
// b in slots 1 and 2, so that equal ones lie diagonally opposite. The caller has already checked
// orientation, space, shape and stacking; nothing is tested again here.
void AddPinwheel(tGenContext& g, tBoxInfo& box, tConfigInfo& a, tConfigInfo& b, tPinwheel variant) {
    double length = 0;
    double width = 0;
    double height = 0;
    int32_t nl = 1;
    int32_t nw = 1;
    int32_t nh = 1;
    uint8_t kind = 0;
    // Along the two turning axes the package measures a plus b; the third size is taken from a
    // alone, so b must agree with a there. The counts nl, nw and nh say along which axes two units
    // meet.
    switch (variant) {
        case tPinwheel::flat:
            length = a.length + b.length;
            width = a.width + b.width;
            height = a.height;
            nl = 2;
            nw = 2;
            kind = 2;
            break;
        case tPinwheel::across:
            length = a.length;
            width = a.width + b.width;
            height = a.height + b.height;
            nw = 2;
            nh = 2;
            kind = 0;
            break;
        case tPinwheel::along:
            length = a.length + b.length;
            width = a.width;
            height = a.height + b.height;
            nl = 2;
            nh = 2;
            kind = 3;
            break;
    }
    // Upright, each lower unit already carries an upper one: what stands on the package may weigh
    // only what is left.
    const double supported = nh > 1 && (a.HasMaxSupportedWeight() || b.HasMaxSupportedWeight())
                                 ? std::min(a.maxSupportedWeight - b.stackWeight, b.maxSupportedWeight - a.stackWeight)
                                 : a.maxSupportedWeight;
    // The package has to exist before its slots are filled. Its own stack code is a's for both top
    // and bottom, which fits because the upright variants have b and a carrying each other.
    AddPackage(g.data, true, box.productType, nl, nw, nh, a.bottomTopOnly, length, width, height, supported,
               a.stackCode, a.stackCode, box.combiCode, box.loadOnOutside, box.noOverhangOnTop, box.optional, kind);
    const TContainerInfo& ct = g.container;
    switch (variant) {
        case tPinwheel::flat:
            // Four units round the centre; a unit that is not square leaves a hole in the middle.
            SetPackageBox(g.data, 0, box, 0, a, 0, 0, 0, true, ct);
            // With a 120 by 80 and b 80 by 120 the package is 200 by 200: b goes to (0, 80) and
            // (120, 0), the last a to (80, 120), and a 40 by 40 hole stays in the middle.
            SetPackageBox(g.data, 1, box, 0, b, 0, a.width, 0, true, ct);
            SetPackageBox(g.data, 2, box, 0, b, a.length, 0, 0, false, ct);
            SetPackageBox(g.data, 3, box, 0, a, b.length, b.width, 0, false, ct);
            break;
        case tPinwheel::across:
            SetPackageBox(g.data, 0, box, 0, a, 0, 0, 0, true, ct);
            SetPackageBox(g.data, 1, box, 0, b, 0, a.width, 0, true, ct);
            // The upper units start at different heights, each directly on the unit below. With a
            // 60 wide and 100 high and b 100 wide and 60 high, this b lies at height 100 and the
            // last a stands at width 100, height 60; both end at 160.
            SetPackageBox(g.data, 2, box, 0, b, 0, 0, a.height, true, ct);
            SetPackageBox(g.data, 3, box, 0, a, 0, b.width, b.height, true, ct);
            break;
        case tPinwheel::along:
            SetPackageBox(g.data, 0, box, 0, a, 0, 0, 0, true, ct);
            SetPackageBox(g.data, 1, box, 0, b, a.length, 0, 0, true, ct);
            // The same arrangement as across, with length in the place of width: b lies on the
            // first a, and the last a stands on the second unit, pushed along by b.length.
            SetPackageBox(g.data, 2, box, 0, b, 0, 0, a.height, true, ct);
            SetPackageBox(g.data, 3, box, 0, a, b.length, 0, b.height, true, ct);
            break;
    }
}

// The part shape of a sofa configuration at position k of its shape indexes; none when the
// index leads nowhere.
const t3DObject& SofaShape(const tBData& data, const tConfigInfo& c, std::size_t k) noexcept {
    // Static, so that the reference returned for a negative index or one past the end stays valid
    // after the call.
    static const t3DObject kNone{};
    const int32_t ix = c.shapeIndex[k];
    if (ix < 0 || static_cast<std::size_t>(ix) >= data.shapes.size()) return kNone;
    return data.shapes[static_cast<std::size_t>(ix)];
}

// Headings a sofa may take alone; one placed by the job may take any.
bool SofaHeadingAllowed(int32_t heading, uint8_t orientation, bool hasFixedBox) noexcept {
    if (hasFixedBox) return true;
    // Orientation 2 has no heading of its own here: unless the job fixes the box, such a
    // configuration is used only as the partner of orientation 1 in a pair.
    switch (orientation) {
        case 1:
        case 3:
        case 5:
        case 6:
            return heading == 0 || heading == 1;
        case 4:
            return heading == 1;
        default:
            return false;
    }
}

// Where the back part (A) and the two seat parts (B, C) lie in a package of one sofa.
void SetSofaParts(tPackageInfo& p, const tBData& data, const tConfigInfo& c, int32_t heading) {
    // Index 0 leads to the back's shape and index 4 to the seat's. Both seat parts are placed with
    // this one seat shape.
    const t3DObject& back = SofaShape(data, c, 0);
    const t3DObject& seat = SofaShape(data, c, 4);
    T3DCoord a{0, 0, 0};
    T3DCoord b{0, 0, 0};
    T3DCoord s{0, 0, 0};
    // Positions are first worked out for heading 0. In orientations 1 to 4 the seat parts start
    // where the back's width ends; in 5 the back lies beneath them, and in 6 it lies on top at
    // seat height.
    switch (c.orientation) {
        case 1:
            b = {0, back.width, 0};
            s = {0, back.width, seat.height};
            break;
        case 2:
            b = {0, back.width, c.height - seat.height};
            s = {0, back.width, 0};
            break;
        case 3:
            b = {0, back.width, 0};
            s = {seat.length, back.width, 0};
            break;
        case 4:
            b = {c.length - seat.length, back.width, 0};
            s = b;
            break;
        case 5:
            b = {0, 0, back.height};
            s = {0, seat.width, back.height};
            break;
        case 6:
            a = {0, 0, seat.height};
            s = {0, seat.width, 0};
            break;
        default:
            break;
    }
    if (heading == 1) {
        a = {a.wcoord, c.length - a.lcoord - back.length, a.hcoord};
        b = {b.wcoord, c.length - b.lcoord - seat.length, b.hcoord};
        s = {s.wcoord, s.lcoord, s.hcoord};
    }
    p.sofaPartA = a;
    p.sofaPartB = b;
    p.sofaPartC = s;
}

// Adds the package for one finished layout, first belonging to n and second to o. The two sofas
// always head opposite ways: 0 and 2 as the layout stands, 1 and 3 once it has been turned.
void AddSofaPairPackage(tGenContext& g, tBoxInfo& n, tConfigInfo& u, tBoxInfo& o, tConfigInfo& c,
                        const tPairLayout& lay, bool turned) {
    const bool same = &n == &o;
    AddPackage(g.data, same, 0, turned ? 2 : 1, turned ? 1 : 2, 1, u.bottomTopOnly, lay.length, lay.width, lay.height,
               u.maxSupportedWeight, u.stackCode, u.stackCode, n.combiCode, false, n.noOverhangOnTop, n.optional,
               kBlockKind);
    const int32_t rotN = turned ? 1 : 0;
    const int32_t rotO = turned ? 3 : 2;
    // For orientation 4 the straight layouts put second at length 0 and may move first further
    // along, so o takes slot 0 there. Each unit keeps its own coordinates and rotation whichever
    // slot it gets.
    if (u.orientation == 4) {
        SetPackageBox(g.data, 0, o, rotO, c, lay.second.lcoord, lay.second.wcoord, lay.second.hcoord, true, g.container);
        SetPackageBox(g.data, 1, n, rotN, u, lay.first.lcoord, lay.first.wcoord, lay.first.hcoord, true, g.container);
    } else {
        SetPackageBox(g.data, 0, n, rotN, u, lay.first.lcoord, lay.first.wcoord, lay.first.hcoord, true, g.container);
        SetPackageBox(g.data, 1, o, rotO, c, lay.second.lcoord, lay.second.wcoord, lay.second.hcoord, true, g.container);
    }
    // Records that two units of this one box can form a pair. AddSofaPairs clears the flag before
    // it tries the box's partners.
    if (same) n.sofaSelfPair = true;
}

// The layout as it stands and turned a quarter, each where it fits the space.
void AddSofaPairLayout(tGenContext& g, tBoxInfo& n, tConfigInfo& u, tBoxInfo& o, tConfigInfo& c,
                       const tPairLayout& lay, bool straight, bool turn) {
    const TContainerInfo& ct = g.container;
    const tSpaceData& sp = g.space;
    if (straight && TolLessEqual(lay.length, std::min(ct.length, sp.length)) &&
        TolLessEqual(lay.width, std::min(ct.width, sp.width))) {
        AddSofaPairPackage(g, n, u, o, c, lay, false);
    }
    // The sizes are compared crosswise before turning: the layout's length must fit the width and
    // its width the length. The turn then works on a copy with the units' unturned lengths, as
    // TurnPairLayout expects.
    if (turn && TolLessEqual(lay.length, std::min(ct.width, sp.width)) &&
        TolLessEqual(lay.width, std::min(ct.length, sp.length))) {
        tPairLayout turned = lay;
        TurnPairLayout(turned, u.length, c.length);
        AddSofaPairPackage(g, n, u, o, c, turned, true);
    }
}

// Orientation 1 pairs with 2 in this order only. Nothing is lost, because AddSofaPairs visits the
// boxes in both roles and meets 2 with 1 again as 1 with 2.
bool SofaOrientationsPair(uint8_t a, uint8_t b) noexcept {
    return (a == 1 && b == 2) || (a == 3 && b == 3) || (a == 4 && b == 4);
}

}  // namespace

// Tries ordered pairs of different configurations of a box with at least four units left. The
// orientations of a and b settle the variant: 1 with 2 is flat, 1 with 5 across, 2 with 6 along,
// so a pair yields at most one pinwheel.
void AddPinwheels(tGenContext& g) {
    if (g.settings.pinwheelsnotallowed || g.tressunCarsProg || g.vantric || g.wallLoading) return;
    const tSpaceData& sp = g.space;
    const bool pallet = g.container.isPallet;
    for (tBoxInfo* bp : g.data.activeBoxes) {
        if (g.Stopped()) return;
        tBoxInfo& box = *bp;
        if (g.Count(box) < 4 || (box.productType != ptBox && box.productType != ptPallet)) continue;
        if (box.HasStructuredTop() || box.configs.size() < 2) continue;
        for (const auto& ap : box.configs) {
            tConfigInfo& a = *ap;
            if (a.units > 1 || !a.MatchesSpace(sp)) continue;
            for (const auto& bq : box.configs) {
                tConfigInfo& b = *bq;
                if (&b == &a || b.units > 1 || !b.MatchesSpace(sp)) continue;
                const bool door = a.FitsThroughDoor(g.container);
                if (a.orientation == 1 && b.orientation == 2 && TolLessEqual(a.length + b.length, sp.length) &&
                    TolLessEqual(a.width + b.width, sp.width) && PinwheelShapeOk(g, a.length, a.width) && door) {
                    AddPinwheel(g, box, a, b, tPinwheel::flat);
                }
                // Off a pallet, an upright pinwheel must also take up at least half the width of
                // the space, a.height standing in for the width of the turned unit. In a space 240
                // wide, a unit 70 high and 40 wide gives 110, less than 120, and is passed over.
                if (a.orientation == 1 && b.orientation == 5 && TolLessEqual(a.height + b.height, sp.height) &&
                    TolLessEqual(a.width + b.width, sp.width) && PinwheelShapeOk(g, a.height, a.width) && door &&
                    (pallet || 0.5 * sp.width <= a.height + a.width) && UprightPinwheelStacks(g, a, b)) {
                    AddPinwheel(g, box, a, b, tPinwheel::across);
                }
                // The counterpart along the length, so the half-filled rule is measured against
                // the space's length.
                if (a.orientation == 2 && b.orientation == 6 && TolLessEqual(a.height + b.height, sp.height) &&
                    TolLessEqual(a.length + b.length, sp.length) && PinwheelShapeOk(g, a.height, a.length) && door &&
                    (pallet || 0.5 * sp.length <= a.height + a.length) && UprightPinwheelStacks(g, a, b)) {
                    AddPinwheel(g, box, a, b, tPinwheel::along);
                }
            }
        }
    }
}

void AddSofas(tGenContext& g) {
    if (g.noTurnL) return;
    const TContainerInfo& ct = g.container;
    const tSpaceData& sp = g.space;
    for (tBoxInfo* bp : g.data.activeBoxes) {
        tBoxInfo& box = *bp;
        if (box.productType != ptSofa) continue;
        for (const auto& cp : box.configs) {
            tConfigInfo& c = *cp;
            if (!c.MatchesSpace(sp) || !TolLessEqual(c.height, std::min(ct.height, sp.height))) continue;
            for (int32_t heading = 0; heading < 4; ++heading) {
                if (!SofaHeadingAllowed(heading, c.orientation, box.hasFixedBox)) continue;
                const double length = heading == 0 ? c.length : c.width;
                const double width = heading == 0 ? c.width : c.length;
                if (!TolLessEqual(length, std::min(ct.length, sp.length)) ||
                    !TolLessEqual(width, std::min(ct.WidthLessMargin(), sp.width))) {
                    continue;
                }
                AddPackage(g.data, true, ptSofa, 1, 1, 1, c.bottomTopOnly, length, width, c.height,
                           c.maxSupportedWeight, c.stackCode, c.stackCode, box.combiCode, false, box.noOverhangOnTop,
                           box.optional, kBlockKind);
                SetPackageBox(g.data, 0, box, heading, c, 0, 0, 0, true, ct);
                // Relies on the package just added being the last in the list, so nothing may add
                // another in between.
                SetSofaParts(*g.data.packages.back(), g.data, c, heading);
            }
        }
    }
}

void AddSofaPairs(tGenContext& g) {
    auto& act = g.data.activeBoxes;
    for (tBoxInfo* np : act) {
        if (g.Stopped()) return;
        tBoxInfo& n = *np;
        if (n.productType != ptSofa) continue;
        n.sofaSelfPair = false;
        for (tBoxInfo* op : act) {
            tBoxInfo& o = *op;
            if (o.productType != ptSofa) continue;
            const bool same = &n == &o;
            // A sofa pairs with its own kind only if a second unit is there to take.
            if (same && g.Count(n) == 1) continue;
            if (!same && (n.optional || o.optional || g.settings.neversplitboxes)) continue;
            if (!g.PairValueOk(n, o)) continue;
            const double sN = n.seatHeight;
            const double sO = o.seatHeight;
            const double dN = n.backDepth;
            const double dO = o.backDepth;
            for (const auto& up : n.configs) {
                tConfigInfo& u = *up;
                if (!u.MatchesSpace(g.space)) continue;
                for (const auto& cp : o.configs) {
                    tConfigInfo& c = *cp;
                    if (!c.MatchesSpace(g.space) || !SofaOrientationsPair(u.orientation, c.orientation) ||
                        !SetsIntersect(u.matching, c.matching)) {
                        continue;
                    }
                    const bool upright = u.orientation == 1;
                    const bool fourth = u.orientation == 4;

                    // Seats facing each other.
                    if (!g.noTurnL) {
                        bool ok;
                        tPairLayout lay;
                        if (upright) {
                            // c lies upside down over u, so the rise of each back above its seat
                            // must agree within 5 % of c's. With u 90 high and seat 45, c 88 high
                            // and seat 42, the rises are 45 and 46: accepted. The height becomes
                            // max(90 + 42, 88 + 45) = 133 and c starts at 133 - 88 = 45, on u's
                            // seat.
                            ok = TolLessEqual(c.length, u.length) &&
                                 TolLessEqual(std::fabs((u.height - sN) - (c.height - sO)), 0.05 * (c.height - sO)) &&
                                 TolLessEqual(c.width, 0.5 * dO + u.width);
                            lay.length = std::max(u.length, c.length);
                            lay.width = std::max({u.width, c.width, dN + dO});
                            lay.height = std::max(u.height + sO, c.height + sN);
                            lay.second = {0, lay.width - c.width, lay.height - c.height};
                        } else {
                            // Here the heights are the sizes that must match. For orientation 4 c
                            // may not be the higher one, for orientation 3 not the lower. With u
                            // 100 high, c must be above 90 and up to 100 in the first case, from
                            // 100 to below 110 in the second.
                            ok = fourth ? TolLessEqual(c.height, u.height) && TolLessEqual(0.6 * u.height, c.height)
                                        : TolLessEqual(u.height, c.height) && TolLessEqual(0.6 * c.height, u.height);
                            ok = ok && TolGreater(0.1 * u.height, std::fabs(u.height - c.height));
                            lay.length = std::max(u.length + sO, c.length + sN);
                            lay.width = std::max({u.width, c.width, dN + dO});
                            lay.height = std::max(u.height, c.height);
                            // Orientation 4 shifts u to the far end of the length and leaves c at
                            // 0; orientation 3 shifts c instead.
                            if (fourth) {
                                lay.first = {lay.length - u.length, 0, 0};
                                lay.second = {0, lay.width - c.width, 0};
                            } else {
                                lay.second = {lay.length - c.length, lay.width - c.width, 0};
                            }
                        }
                        if (ok) AddSofaPairLayout(g, n, u, o, c, lay, true, true);
                    }

                    // Side by side, back to back in depth.
                    if (!upright || TolLessEqual(sO, sN)) {
                        tPairLayout lay;
                        if (upright) {
                            lay.length = std::max(u.length, c.length);
                            // Each sofa's seat reaches up to the other's back, so the width is one
                            // sofa's full width plus the other's back depth.
                            lay.width = std::max(u.width + dO, c.width + dN);
                            lay.height = std::max({u.height, c.height, sN + sO});
                            // c, upside down, is raised only if its seat would otherwise cut into
                            // u's. With sN 45, sO 42 and c 80 high, its seat begins 38 above its
                            // base, so it is lifted by 7; at 88 high it begins at 46 and c stays
                            // on the floor.
                            lay.second = {0, lay.width - c.width, std::max(sN - (c.height - sO), 0.0)};
                        } else {
                            lay.length = std::max({u.length, c.length, sN + sO});
                            lay.width = std::max(u.width + dO, c.width + dN);
                            lay.height = std::max(u.height, c.height);
                            if (fourth) {
                                lay.first = {std::max(sN + sO - u.length, 0.0), 0, 0};
                                lay.second = {0, lay.width - c.width, 0};
                            } else {
                                lay.second = {lay.length - c.length, lay.width - c.width, 0};
                            }
                        }
                        // Without turning, the straight layout is still offered here, whereas the
                        // facing one above is left out altogether.
                        AddSofaPairLayout(g, n, u, o, c, lay, true, !g.noTurnL);
                    }
                }
            }
        }
    }
}

}  // namespace package_gen

}  // namespace trv
