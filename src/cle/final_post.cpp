// Whole-load post-processing of a finished container: the pallet base, raising, positioning for
// the centre of gravity and the axles, pallet coordinates, the quarters of a two-sided trailer and
// the turns into its gaps, interlocks and sequence groups.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "cle/final_load.hpp"
#include "engine/axle_loads.hpp"
#include "engine/cog_margins.hpp"
#include "engine/load_room.hpp"
#include "engine/final_load_rules.hpp"
#include "engine/container_shape.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/text.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"

namespace trv::cle {

namespace {

// Start value for searches for a minimum, and the distance handed over where none should restrict;
// it has to exceed every real coordinate.
constexpr double kNoLimit = 9999999.0;

// Tells ZonesIntoMargins which zone a block belongs to, for both axes.
int32_t ZoneOfBlock(const tBlockInfo& b) noexcept { return b.zoneIndex; }

bool TrolleyMode(const TContainerInfo& C) noexcept { return SameText(C.pallet.palletloadingmode, "Trolley"); }

}  // namespace

// Brings the container back to its prepared size, with the load shifted by half the difference so
// that it keeps its place relative to the middle. From a saved length of 1200 to a prepared 1160,
// the blocks move by -20 and the overhang allowance drops by 20.
void TFinalLoad::RestorePalletBase() {
    if (!options->isHZV) return;
    TContainerInfo& C = *container;
    const double inL = C.PreparedLength();
    const double inW = C.PreparedWidth();
    // After one run the saved sizes equal the prepared ones, so a second call changes nothing.
    if (TolEqual(C.savedLength, inL) && TolEqual(C.savedWidth, inW)) return;
    const double dl = (inL - C.savedLength) / 2;
    const double dw = (inW - C.savedWidth) / 2;
    for (auto& b : blocks) b->Move3DBy(dl, dw, 0);
    C.length = inL;
    // Reads savedLength, so it must come before the next line overwrites it; the width below
    // follows the same order.
    C.pallet.maxlengthoverhang -= (C.savedLength - inL) / 2;
    C.savedLength = inL;
    C.width = inW;
    C.pallet.maxwidthoverhang -= (C.savedWidth - inW) / 2;
    C.savedWidth = inW;
}

void TFinalLoad::RaiseBy(double h) { RaiseBlocksBy(blocks, usedHeight, h); }

bool TFinalLoad::MoveZoneBy(int32_t z, double d, TDirection direction) {
    if (!MovePartOfLoad(*this, d, direction, [z](const tBlockInfo& b) { return b.zoneIndex == z; })) return false;
    // Only part of the load has moved, so the centre cannot simply be shifted by d as in
    // MoveAllBy.
    ComputeCentreOfGravity();
    return true;
}

// The shape is checked for all blocks before the first one moves, so a refused move leaves the
// load untouched. The whole load moves by s, and its centre with it, which saves computing it
// again.
bool TFinalLoad::MoveAllBy(double s, TDirection direction) {
    if (!MoveKeepsShape(*container, blocks, s, direction)) return false;
    for (auto& b : blocks) b->MoveBy(s, direction);
    (direction == diBackFront ? cogLength : cogWidth) += s;
    return true;
}

// Centres the span from the lowest to the highest block edge: with an extent of 1200 and blocks
// from 0 to 1000 the shift is 100. The shift is then limited by how far floor units may stand out,
// forward by fwd and backward by bk.
void TFinalLoad::CenterAlong(bool alongLength) {
    const TContainerInfo& C = *container;
    const double P = alongLength ? C.pallet.maxlengthoverhang : C.pallet.maxwidthoverhang;
    const double extent = alongLength ? C.length : C.width;
    double lo = kNoLimit;
    double hi = 0;
    double fwd = kNoLimit;
    double bk = kNoLimit;
    for (const auto& b : blocks) {
        const double bLo = alongLength ? b->back() : b->left();
        const double bHi = alongLength ? b->front() : b->right();
        lo = std::min(lo, bLo);
        hi = std::max(hi, bHi);
        // Only blocks of a single part that stand on the container's floor limit the shift.
        if (b->partCount != 1 || !TolEqual(b->bottom(), C.bottom())) continue;
        // How far a floor unit may stand over the pallet's edge.
        const double o = (1 - b->config->SupportFactorOwn(C)) * (alongLength ? b->config->length : b->config->width);
        // The pallet's far edge lies P inside the extent. With extent 1300, P 50, a unit ending at
        // 1200 and o 80, e is 1250 and fwd becomes 80 + 50 = 130: the unit would then end at 1330,
        // just 80 past the edge.
        const double e = extent - P;
        if (TolGreater(bHi + fwd - e, o)) fwd = o + (e - bHi);
        if (TolGreater(P - (bLo - bk), o)) bk = o - (P - bLo);
    }
    // Without blocks lo would still hold its start value and the shift would be meaningless.
    if (blocks.IsEmpty()) return;
    double s = std::min(fwd, (extent - hi - lo) / 2);
    // Applied after the forward limit, so the backward limit decides should the two conflict.
    s = std::max(-bk, s);
    // Rounds toward zero: 12.7 becomes 12 and -12.7 becomes -12, so the move gets shorter, not
    // longer.
    if (C.gripperLoaded) s = std::trunc(s);
    if (TolGreater(std::fabs(s), 0)) MoveAllBy(s, alongLength ? diBackFront : diLeftRight);
}

// The two flags are independent; with both set each block is mirrored along both axes.
void TFinalLoad::MirrorFrame() {
    const TContainerInfo& C = *container;
    if (C.mirroredInWidth)
        for (auto& b : blocks) C.MirrorSpaceInside(*b, diLeftRight);
    if (C.mirroredInLength)
        for (auto& b : blocks) C.MirrorSpaceInside(*b, diBackFront);
    ComputeCentreOfGravity();
}

void TFinalLoad::PositionLoad() {
    // Needed first, since the margins are judged by the centre and a load taken over from the
    // search comes without one.
    ComputeCentreOfGravity();
    PositionInFrame();
    MirrorFrame();
}

// Hands the rule the room ahead of the blocks and MoveAllBy as its means of moving, whose answer
// tells whether the shape allowed the move.
void TFinalLoad::ShiftForAxles() {
    const TContainerInfo& C = *container;
    ShiftForAxlesAndMargins(
        C, loadedWeight, cogLength, true, C.savedLength,
        RoomAheadAlongLength(blocks, C, C.savedLength, [](const tBlockInfo& b) { return b.zoneIndex; }),
        [this](double d) { return MoveAllBy(d, diBackFront); });
}

// Settles the length first and then the width. Each axis gets at most one kind of treatment: axle
// shift, zone by zone, whole load into the margins, or plain centring.
void TFinalLoad::PositionInFrame() {
    TContainerInfo& C = *container;
    const TXMLOptInfo& O = *options;
    const tBData& bd = *boxData;
    const bool trolley = TrolleyMode(C);
    // Every move below shifts the whole load or a whole zone, which would carry fixed boxes along,
    // so such a load stays where it was built.
    if (bd.hasFixedBoxes || (O.isVashtol && trolley && bd.engineFlagA && bd.engineFlagB)) return;
    if (blocks.IsEmpty()) return;

    // R ends as the leftmost block edge and Q as the rightmost; blocks from 100 to 900 and from
    // 300 to 1100 give R 100 and Q 1100.
    double R = C.right();
    double Q = C.left();
    for (const auto& b : blocks) {
        if (TolLess(b->left(), R)) R = b->left();
        if (TolGreater(b->right(), Q)) Q = b->right();
    }
    const TXMLSettings& S = C.settings;
    const double baseL = C.savedLength;
    // A single axle carries the whole load wherever it stands: no move relieves it, so the load is
    // placed as without axles.
    tAxleLever lever;
    // The lever is filled in by AxleLeverOf, so it may be read below only where lengthAxles is
    // true.
    const bool lengthAxles = C.hasAxleLimits && AxleLeverOf(C.axleLimits, lever) && !lever.single;
    // A centre outside the margins is moved toward them beside a lost space or under a profile too:
    // every move keeps the load clear of the shape and what carries it (MoveAllBy, MoveZoneBy).
    const double W = C.width;
    // The margins are shares of the saved length: with 0.4 and 0.6 of 1000, a centre at 350 or 650
    // lies outside.
    const bool lengthOutside = C.cogLengthLimited && (TolLess(cogLength, S.lengthcogbackmargin * baseL) ||
                                                      TolGreater(cogLength, S.lengthcogfrontmargin * baseL));
    if (lengthAxles && !C.HasZones()) {
        // The axles and the margins were judged together with the shape at every placement: the
        // shift they need is made whatever lies in the container.
        ShiftForAxles();
    } else if (!C.LostSpaceInRange(0, 0, R, Q) || (O.isVashtol && Q - R < 600) || lengthOutside) {
        if ((!C.cogLengthLimited || ((C.ceilingVaries || C.floorVaries) && !C.frontView)) && !lengthOutside) {
            // Only containers with zones get here with axles; those without were handled by the
            // first branch.
            if (lengthAxles) {
                // As far as the placements counted on: no block leaves the container or its zone.
                const double s =
                    std::min(AxleReliefFor(lever, loadedWeight, cogLength).shift,
                             RoomAheadAlongLength(blocks, C, C.savedLength,
                                                  [](const tBlockInfo& b) { return b.zoneIndex; }));
                if (TolGreater(s, 0)) MoveAllBy(s, diBackFront);
            } else if (C.pallet.centerload && !RunHasFeature(O, ftrCompactPallet) &&
                       !(trolley && bd.engineFlagA)) {
                CenterAlong(true);
            }
        } else if (C.HasZones()) {
            // Zone by zone toward the margins, from either side: a zone built from another corner
            // or from the right may have put the centre beyond the front margin.
            ZonesIntoMargins(C, blocks, false, loadedWeight, cogLength, ZoneOfBlock, [this](int32_t z, double d) {
                return MoveZoneBy(z, d, diBackFront);
            });
        } else {
            MoveIntoMargins(false, S.lengthcogbackmargin * baseL, S.lengthcogfrontmargin * baseL, C.back(), baseL);
        }
    }

    // The rear edge of the load, for testing lost spaces only along the length it takes up.
    double lo = C.length;
    for (const auto& b : blocks)
        if (TolLess(b->back(), lo)) lo = b->back();
    const bool widthOutside = C.cogWidthLimited && (TolLess(cogWidth, S.widthcogleftmargin * W) ||
                                                    TolGreater(cogWidth, S.widthcogrightmargin * W));
    // A lost space along the load's length rules out a move across. Two cases go on regardless:
    // trolley loading with no lost space in the range from R to Q, and a centre outside the width
    // margins.
    if (C.LostSpaceInRange(lo, usedLength, 0, 0) && !(trolley && !C.LostSpaceInRange(0, 0, R, Q)) && !widthOutside)
        return;
    if (C.cogWidthLimited && C.HasZones()) {
        ZonesIntoMargins(C, blocks, true, loadedWeight, cogWidth, ZoneOfBlock, [this](int32_t z, double d) {
            return MoveZoneBy(z, d, diLeftRight);
        });
    } else if (C.cogWidthLimited) {
        MoveIntoMargins(true, S.widthcogleftmargin * W, S.widthcogrightmargin * W, C.left(), W);
    } else if (C.pallet.centerload || (O.isVashtol && !C.loadBottomToTop)) {
        CenterAlong(false);
    }
}

// Two moves are prepared, a preferred one to the middle and a shorter one onto the nearer margin.
// With margins 400 and 600, a centre at 350 gives 150 and 50, one at 650 gives -150 and -50. A
// centre between the margins is left alone.
void TFinalLoad::MoveIntoMargins(bool across, double low, double high, double nearWall, double farWall) {
    const TContainerInfo& C = *container;
    const TDirection axis = across ? diLeftRight : diBackFront;
    const double c = across ? cogWidth : cogLength;
    const double middle = (low + high) / 2;
    // How far the load may go before a block meets the wall it moves toward (across, the room the
    // container's floor leaves where the block stands).
    const auto bounded = [&](double s) {
        // Each block may shorten the move further: with room up to 1000 and a block ending at 960,
        // a move of 150 becomes 40. A block already at or past the wall brings it to zero or turns
        // its sign, and the checks after the call then give up.
        for (const auto& b : blocks) {
            if (s > 0) {
                const double room = across ? C.AvailableWidth(b->back(), b->bottom()) : farWall;
                const double farEnd = across ? b->right() : b->front();
                if (TolGreater(farEnd + s, room)) s = room - farEnd;
            } else {
                const double nearEnd = across ? b->left() : b->back();
                if (TolLess(nearEnd + s, nearWall)) s = nearWall - nearEnd;
            }
        }
        return s;
    };
    double preferred = 0;
    double least = 0;
    // A centre exactly on the low margin is still moved toward the middle, but least is then 0 and
    // there is no second try. One exactly on the high margin stays.
    if (!TolGreater(c, low) && TolGreater(middle - c, 0)) {
        preferred = bounded(middle - c);
        least = std::min(preferred, low - c);
        if (!TolGreater(preferred, 0)) return;
    } else if (TolGreater(c, high)) {
        // Beyond the front (right) margin: a load built in a turned or mirrored frame.
        preferred = bounded(middle - c);
        least = std::max(preferred, high - c);
        if (!TolLess(preferred, 0)) return;
    } else {
        return;
    }
    // The move to the middle may meet the shape (a lost space, a step) where the one onto the
    // nearer margin, which the placements counted on, does not.
    if (MoveAllBy(preferred, axis)) return;
    // Tried only where it is really shorter than the refused move; where the wall had cut both to
    // the same length, the answer would be the same.
    if (TolGreater(std::fabs(least), 0) && TolLess(std::fabs(least), std::fabs(preferred))) MoveAllBy(least, axis);
}

// A negative negLengthOverhang or negWidthOverhang replaces the allowed overhang and reverses the
// shift. With an overhang of 50, a block at 50 goes to 0 and a length of 1300 becomes 1200; with
// -20, blocks move up by 20 and 1160 becomes 1200. Nothing records the change, so a second call
// would shift again.
void TFinalLoad::ToPalletCoordinates() {
    TContainerInfo& C = *container;
    const double a = C.negLengthOverhang < 0 ? C.negLengthOverhang : C.pallet.maxlengthoverhang;
    const double c = C.negWidthOverhang < 0 ? C.negWidthOverhang : C.pallet.maxwidthoverhang;
    for (auto& b : blocks) b->Move3DBy(-a, -c, 0);
    C.length -= 2 * a;
    C.width -= 2 * c;
}

// Blocks are split first so that each piece is judged by its own middle. A block whose middle lies
// exactly on the container's middle stays.
void TFinalLoad::PushRearHalfBack(bool merge) {
    if (!options->isVantric) return;
    SplitBlocks(false, false, false);
    const double middle = container->crd.lcoord + container->length / 2;
    // BackLimit's result is taken as the new coordinate, not as a distance.
    for (auto& b : blocks)
        if (b->crd.lcoord + b->length / 2 < middle) b->crd.lcoord = BackLimit(*b);
    if (merge) SwapAndMergeBlocks(kAxisLength, kNoLimit);
}

// Builds four chains of touching blocks, each from an end wall toward the middle: zones 0 and 1 on
// the left from back and front, 2 and 3 on the right. A chain ends at the first gap. Blocks no
// chain reaches, or centred on the middle line, keep their zone index and end up behind the
// others.
void TFinalLoad::SortIntoQuarters() {
    const double mid = container->crd.wcoord + container->width / 2;
    const double containerFront = container->front();
    int32_t next = 0;
    for (int32_t zone = 0; zone < 4; ++zone) {
        const bool leftSide = zone < 2;
        const bool fromBack = zone % 2 == 0;
        double x = fromBack ? 0 : containerFront;
        for (;;) {
            int32_t cand = -1;
            for (int32_t j = next; j < blocks.Count(); ++j) {
                const tBlockInfo& b = *blocks[j];
                const bool side = leftSide ? TolLess(b.wMid(), mid) : TolGreater(b.wMid(), mid);
                const bool edge = fromBack ? TolEqual(b.back(), x) : TolEqual(b.front(), x);
                if (!side || !edge) continue;
                // Raised blocks go before the floor block at the same edge: taking the floor block
                // moves x on, and a block above it starting at the old x would no longer be found.
                if (cand < 0 || TolGreater(b.bottom(), 0)) cand = j;
            }
            if (cand < 0) break;
            blocks.Exchange(cand, next);
            tBlockInfo& taken = *blocks[next];
            taken.zoneIndex = zone;
            if (TolEqual(taken.bottom(), 0)) x = fromBack ? taken.front() : taken.back();
            ++next;
        }
    }
    // Puts each lower block back ahead of the one on top of it. With C on A and B next to A, the
    // chain gives C, A, B and this pass makes it A, C, B. TurnBlocksIntoGaps relies on the upper
    // block following directly.
    for (int32_t i = 1; i < blocks.Count(); ++i)
        if (blocks[i]->Below(*blocks[i - 1])) blocks.Exchange(i, i - 1);
}

// Turns floor blocks that are wider than long, so that they fill the gap between the rear and
// front halves, each side for itself. The rear half is pushed back first to gather the free length
// in the middle.
void TFinalLoad::TurnBlocksIntoGaps() {
    PushRearHalfBack(false);
    SortIntoQuarters();
    const TContainerInfo& C = *container;
    const double lMid = C.crd.lcoord + C.length / 2;
    const double wMid = C.crd.wcoord + C.width / 2;
    const double minGap = C.settings.minlengthgap;
    const int32_t n = blocks.Count();
    std::vector<uint8_t> rear(static_cast<std::size_t>(n), 0);
    // Fixed before any block is turned, so a block keeps its half when it moves. The flags go by
    // list position, so the order must not change from here on.
    for (int32_t i = 0; i < n; ++i) rear[static_cast<std::size_t>(i)] = blocks[i]->lMid() < lMid ? 1 : 0;
    auto isRear = [&rear](int32_t i) { return rear[static_cast<std::size_t>(i)] != 0; };
    auto onFloor = [](const tBlockInfo& b) { return TolEqual(b.bottom(), 0); };
    for (const bool leftSide : {true, false}) {
        auto onSide = [&](const tBlockInfo& b) {
            return leftSide ? TolLess(b.wMid(), wMid) : TolGreater(b.wMid(), wMid);
        };
        // Each turn leaves a block longer than wide, so it never qualifies again.
        for (int32_t round = 0; round < n; ++round) {
            // Only floor blocks of this side bound the gap. A side without any gives the whole
            // container length as gap but no candidate, and the loop ends.
            double e = 0;
            double f = C.length;
            for (int32_t i = 0; i < n; ++i) {
                const tBlockInfo& b = *blocks[i];
                if (!onSide(b) || !onFloor(b)) continue;
                if (isRear(i))
                    e = std::max(e, b.front());
                else
                    f = std::min(f, b.back());
            }
            const double gap = f - e;
            if (gap < minGap) break;
            int32_t cand = -1;
            double nearest = kNoLimit;
            for (int32_t i = 0; i < n; ++i) {
                const tBlockInfo& b = *blocks[i];
                if (!onSide(b) || !onFloor(b) || !TolGreater(b.width, b.length) || b.config->linkedConfig == nullptr)
                    continue;
                // Turning takes up width minus length of the gap, and what is left must still
                // exceed minGap. A block 600 long and 800 wide in a gap of 900 leaves 700.
                if (!(gap - (b.width - b.length) > minGap)) continue;
                // Among the blocks that fit, the one closest to the container's middle is turned
                // first.
                const double dist = std::fabs(b.lMid() - lMid);
                if (!(dist < nearest)) continue;
                // A block on top has to turn along with the lower one, so one without a linked
                // configuration rules both out.
                if (i + 1 < n && blocks[i + 1]->Above(b, 0) && blocks[i + 1]->config->linkedConfig == nullptr) continue;
                cand = i;
                nearest = dist;
            }
            if (cand < 0) break;
            tBlockInfo& b = *blocks[cand];
            const double d = b.width - b.length;
            const double candMid = b.lMid();
            if (isRear(cand)) {
                for (int32_t j = cand + 1; j < n; ++j)
                    if (onSide(*blocks[j]) && isRear(j)) blocks[j]->crd.lcoord = blocks[j]->back() + d;
            } else {
                for (int32_t j = cand; j < n; ++j)
                    if (onSide(*blocks[j]) && !(blocks[j]->lMid() < candMid) && !isRear(j)) blocks[j]->crd.lcoord -= d;
            }
            if (Logging()) Log("turning 111 " + std::to_string(cand));
            tBlockInfo* upper = cand + 1 < n && blocks[cand + 1]->Above(b, 0) ? blocks[cand + 1] : nullptr;
            for (tBlockInfo* t : {&b, upper}) {
                if (t == nullptr) continue;
                std::swap(t->length, t->width);
                t->TurnToPartner();
                // On the right side the outer edge has to stay: a block from 1240 to 2440 that
                // becomes 400 narrower must start at 1640 to end at 2440 again.
                if (!leftSide) t->crd.wcoord += d;
            }
        }
    }
}

void TFinalLoad::MakeInterlocks() { SplitBlocks(false, false, false); }

// Blocks of the same layer and box id share the list position of the first of them as key. Layers
// and ids 1A, 1B, 1A, 2A give the keys 0, 1, 0, 3, so keys need not be consecutive.
void TFinalLoad::NumberSequenceGroups() {
    const int32_t n = blocks.Count();
    std::vector<uint8_t> taken(static_cast<std::size_t>(n), 0);
    for (int32_t i = 0; i < n; ++i) blocks[i]->seqGroupKey = i;
    for (int32_t i = 0; i < n; ++i) {
        if (taken[static_cast<std::size_t>(i)]) continue;
        const tBlockInfo& b = *blocks[i];
        for (int32_t j = i + 1; j < n; ++j) {
            tBlockInfo& o = *blocks[j];
            // Compares ids and not box pointers, so different box types with the same id fall into
            // one group.
            if (taken[static_cast<std::size_t>(j)] || o.layer != b.layer || o.box->id != b.box->id) continue;
            taken[static_cast<std::size_t>(j)] = 1;
            o.seqGroupKey = b.seqGroupKey;
        }
    }
}

}  // namespace trv::cle
