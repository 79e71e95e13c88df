// Checks of a candidate package and of the whole load that the feasibility check, the score and
// the builder share: spreading, stack counts, bracing at the back, the door, the centre of gravity
// and axle loads, the layer area, sequences left, supports below, and packages nothing can stand on.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>

#include "cle/build_load.hpp"
#include "cle/package_units.hpp"
#include "engine/cog_margins.hpp"
#include "engine/axle_loads.hpp"
#include "engine/load_room.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

double tBuildLoad::SpreadAllowance(const tPackageInfo& package, bool alongLength) const noexcept {
    const tConfigInfo* c = package.config;
    if (c == nullptr) return 0;
    const int32_t n = alongLength ? package.nl : package.nw;
    const double g = container->pallet.palletmaxspreadgap;
    if (c->TopType() == ttTapered)
        return std::min(g, 2 * (alongLength ? c->TaperInsetLength() : c->TaperInsetWidth())) * (n - 1);
    return std::min((alongLength ? c->length : c->width) / 2, g * (n - 1));
}

bool tBuildLoad::MixedStackIds(const tPackageInfo& package) const noexcept {
    if (Homogeneous(package) || package.config == nullptr) return false;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack s = package.Slot(i);
        if (s.config != nullptr && s.config->stackId != package.config->stackId) return true;
    }
    return false;
}

int32_t tBuildLoad::UnitsOfStackOver(const tPackageInfo& package, const T3DCoord& corner,
                                     const tPlacedUnit& u) const noexcept {
    int32_t n = 0;
    tPlacedUnit v;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        if (PlaceUnit(package, corner, i, v) && v.config->stackId == u.config->stackId &&
            RectsOverlap(v.lo.lcoord, v.hi.lcoord, v.lo.wcoord, v.hi.wcoord, u.lo.lcoord, u.hi.lcoord, u.lo.wcoord,
                         u.hi.wcoord))
            ++n;
    }
    return std::max(n, 1);
}

bool tBuildLoad::KindCountsHoldBelow(const t3DSpace& base, int32_t stackId, int32_t units,
                                     int32_t depth) const noexcept {
    if (depth >= kMaxStackWalk) return true;
    for (const auto& x : blocks) {
        if (x->stackid != stackId || x->config == nullptr ||
            !x->DirectlyBelow(base, container->MaxHeightDiffBetween(*x, base)))
            continue;
        const int32_t n = x->numhigh + units;
        if (n > x->config->maxStack || !KindCountsHoldBelow(*x, stackId, n, depth + 1)) return false;
    }
    return true;
}

bool tBuildLoad::StackCountAllowed(const tPackageInfo& package, const t3DSpace& position) const noexcept {
    if (AtFloorLevel(position.bottom())) return true;
    // The room a block keeps for what may stand on it is not kept up when blocks are merged, split
    // or moved: where the count is limited, the stack below is counted where it stands.
    const auto roomFor = [&](int32_t stackId, const t3DSpace& base, int32_t units) {
        for (const auto& b : blocks) {
            if (b->stackid == stackId && b->DirectlyBelow(base, container->MaxHeightDiffBetween(*b, base)) &&
                b->extraHigh < units)
                return false;
        }
        return package.config == nullptr || package.config->maxStack >= kUnlimitedCount ||
               KindCountsHoldBelow(base, stackId, units, 0);
    };
    // A package of two products counts each bottom unit in its own stack.
    if (!MixedStackIds(package))
        return roomFor(package.config != nullptr ? package.config->stackId : -1, position, package.nh);
    tPlacedUnit u;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        if (!PlaceBottomUnit(package, position.crd, i, u)) continue;
        const t3DSpace unit(u.config->length, u.config->width, u.config->height, u.lo);
        if (!roomFor(u.config->stackId, unit, UnitsOfStackOver(package, position.crd, u))) return false;
    }
    return true;
}

int32_t tBuildLoad::KindHeightFrom(const tBlockInfo& b, int32_t depth) const noexcept {
    int32_t above = 0;
    if (depth < kMaxStackWalk) {
        for (const auto& x : blocks)
            if (x.get() != &b && x->stackid == b.stackid &&
                x->DirectlyAbove(b, container->MaxHeightDiffAt(false, x->bottom())))
                above = std::max(above, KindHeightFrom(*x, depth + 1));
    }
    return b.numhigh + above;
}

bool tBuildLoad::CarriesWhatStandsAbove(const tPackageInfo& package, const t3DSpace& position) const noexcept {
    const double mhd = container->MaxHeightDiffAt(false, position.top());
    // Most places have nothing over them.
    if (std::none_of(blocks.begin(), blocks.end(),
                     [&](const auto& b) { return b->config != nullptr && b->DirectlyAbove(position, mhd); }))
        return true;
    const bool mixed = MixedStackIds(package);
    tPlacedUnit u;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        if (!PlaceUnit(package, position.crd, i, u)) continue;
        const tConfigInfo& k = *u.config;
        const t3DSpace unit(k.length, k.width, k.height, u.lo);
        for (const auto& bp : blocks) {
            const tBlockInfo& b = *bp;
            if (b.config == nullptr || !b.DirectlyAbove(unit, mhd)) continue;
            if (!boxData->CanStackOn(b.config->stackCode, k.stackCode, package.sequence, b.batch)) return false;
            // The load network never charges a unit with what was there before it.
            if (k.HasMaxSupportedWeight()) return false;
            if (b.stackid != k.stackId) {
                if (k.TopOnly() || b.config->BottomOnly()) return false;
                continue;
            }
            // The units of its kind under the package, the package's own and those from b up make one stack.
            const int32_t units = (mixed ? UnitsOfStackOver(package, position.crd, u) : package.nh) + KindHeightFrom(b, 0);
            if (units > std::min(k.maxStack, b.config->maxStack)) return false;
            if ((!mixed || u.slot.atBottom) && !KindCountsHoldBelow(mixed ? unit : position, k.stackId, units, 0))
                return false;
        }
    }
    return true;
}

bool tBuildLoad::BracedAtBack(const tPackageInfo& package, const T3DCoord& position) noexcept {
    const TXMLSettings& st = container->settings;
    if (!st.braceunitsatback) return true;
    if (TolEqual(position.lcoord, container->back())) return true;
    if (package.productType == ptRoll && drawPreferLow) return true;
    if (st.seqseparatorthickness > 0 && TolEqual(position.lcoord, space.back())) return true;
    const double f = options->isYondal ? 0.5 : 0.25;
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack s = package.Slot(i);
        if (!s.firstInRow || s.config == nullptr) continue;
        T3DCoord at;
        package.BoxCoord(at, position, i);
        probePiece.Startup(s.config->length, s.config->width, s.config->height, at, kNotRound,
                           s.config->BottomOnly() ? kBottomOnlyBit : 0);
        const tOverlapInfo& p = probePiece;
        // The span runs from the lowest start to the highest end of the bracing blocks: two narrow
        // blocks at both edges brace the whole unit.
        double start = p.right();
        double end = p.left();
        for (const auto& b : blocks) {
            if (TolLessEqual(b->front(), p.back()) &&
                TolGreaterEqual(b->front(), p.back() - container->maxBracingDistance) &&
                TolGreaterEqual(b->top(), p.bottom() + f * p.height) &&
                RangesOverlap(b->left(), b->right(), p.left(), p.right()) &&
                RangesOverlap(b->bottom(), b->top(), p.bottom(), p.top())) {
                start = std::min(start, std::max(b->left(), p.left()));
                end = std::max(end, std::min(b->right(), p.right()));
            }
        }
        if (TolLess(end - start, p.width / 2)) return false;
    }
    return true;
}

bool tBuildLoad::PackageFitsThroughDoor(const tPackageInfo& package) const noexcept {
    // A laid-out block repeats one configuration in every slot: one answer serves them all.
    if (package.LaidOut() && package.slotCount > 0)
        return package.config == nullptr || package.config->FitsThroughDoor(*container);
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tConfigInfo* config = package.Slot(i).config;
        if (config != nullptr && !config->FitsThroughDoor(*container)) return false;
    }
    return true;
}

bool tBuildLoad::CogWithinLimits() noexcept {
    if (!container->cogLengthLimited && !container->cogWidthLimited) return true;
    ComputeCentreOfGravity();
    const TXMLSettings& st = container->settings;
    const double L0 = container->PreparedLength();
    const double W0 = container->PreparedWidth();
    // The margins are the container's own: a zone's turned or mirrored frame is read back to it.
    const double cl = container->OwnLengthAt(cogLength, cogWidth);
    const double cw = OwnWidthAt(*container, cogLength, cogWidth);
    return TolLessEqual(st.lengthcogbackmargin * L0, cl) && TolLessEqual(cl, st.lengthcogfrontmargin * L0) &&
           TolLessEqual(st.widthcogleftmargin * W0, cw) && TolLessEqual(cw, st.widthcogrightmargin * W0);
}

bool tBuildLoad::AxleLoadsWithinLimits() noexcept {
    tAxleLever lever;
    if (!container->hasAxleLimits || !AxleLeverOf(container->axleLimits, lever)) return true;
    ComputeCentreOfGravity();
    // Along the container's own length, where the axles lie, in whatever frame a zone turned it to.
    const double c = container->OwnLengthAt(cogLength, cogWidth);
    if (AxleLoadsWithin(lever, loadedWeight, c)) return true;
    if (!container->LengthAxisOwn()) return false;
    // Judged as the placements are (the candidate check's axle rule): the mark the last zone's
    // builds are cut back to judged the load where it stands, and cut off what the placements had
    // loaded counting on the move, a whole zone's units at a time.
    const tAxleRelief relief = AxleReliefFor(lever, loadedWeight, c);
    return relief.ok && !boxData->hasFixedBoxes && !TolGreater(relief.shift, RoomAhead());
}

double tBuildLoad::RoomAhead() const noexcept {
    return RoomAheadAlongLength(blocks, *container, container->savedLength,
                                [](const tBlockInfo& b) { return b.zoneIndex; });
}

bool tBuildLoad::LayerAreaReached() const noexcept {
    return TolGreaterEqual(curLayer.area,
                           space.length * space.width * std::max(1.0, container->pallet.minutilforlayers) / 100);
}

bool tBuildLoad::SeveralSequencesRemaining() const noexcept {
    bool found = false;
    int32_t sequence = 0;
    for (const auto& b : boxData->boxes) {
        if (PerBox(boxRemaining, *b) <= 0) continue;
        if (!found) {
            found = true;
            sequence = b->sequence;
        } else if (b->sequence != sequence) {
            return true;
        }
    }
    return false;
}

int32_t tBuildLoad::CountSupportsBelow(const t3DSpace& position) noexcept {
    probeSpace3.CopyFrom(position);
    const double d = container->MaxHeightDiffAt(false, position.bottom());
    int32_t n = 0;
    for (const auto& b : blocks) {
        if (b->DirectlyBelow(probeSpace3, d) && ++n == 2) break;
    }
    return n;
}

void tBuildLoad::MarkUnstackablePackages(std::span<tPackageInfo* const> list) const noexcept {
    const auto& boxes = boxData->boxes;
    const auto loading = std::count_if(boxes.begin(), boxes.end(), [this](const auto& b) { return PerBox(boxTarget, *b) >= 1; });
    if (loading == 1 || !container->lostSpaces.empty()) return;
    const TXMLSettings& st = container->settings;
    if (!st.stacksamecodeonly && !st.straightstackonly && !boxData->stackCodesUsed && !boxData->bottomOnlyBox) return;

    // What nothing carries first, then one pass over the packages: a pass per configuration walked a
    // list that grows with the square of the box types.
    unstackable_.clear();
    for (const auto& xp : boxes) {
        const tBoxInfo& X = *xp;
        if (PerBox(boxTarget, X) == 0) continue;
        const bool sameFootprint = st.straightstackonly || X.supportsSameFootprintOnly;
        for (const auto& cp : X.configs) {
            const tConfigInfo& C = *cp;
            if (C.TopOnly()) continue;
            bool carries = false;
            for (const auto& yp : boxes) {
                const tBoxInfo& Y = *yp;
                const int32_t t = PerBox(boxTarget, Y);
                if (t < 1 || (&Y == &X && t <= 1)) continue;
                for (const auto& dp : Y.configs) {
                    const tConfigInfo& D = *dp;
                    // A configuration's own further units are among its carriers: where only they
                    // may stand on it (its own code, its own footprint), marked as carried by
                    // nothing a short column of it took no more of its kind.
                    if ((&D != &C && &D == C.linkedConfig) || D.BottomOnly()) continue;
                    if (sameFootprint && !(TolEqual(D.length, C.length) && TolEqual(D.width, C.width))) continue;
                    if (!boxData->CanStackOn(D.stackCode, C.stackCode, Y.sequence, X.sequence)) continue;
                    if (!TolLessEqual(D.stackWeight, C.maxSupportedWeight) || !C.TopTypeAccepts(D)) continue;
                    carries = true;
                    break;
                }
                if (carries) break;
            }
            if (!carries) unstackable_.emplace_back(&C, &X);
        }
    }
    if (unstackable_.empty()) return;
    std::sort(unstackable_.begin(), unstackable_.end());
    for (const auto& p : list) {
        const std::pair<const tConfigInfo*, const tBoxInfo*> key(p->config, p->box);
        const auto at = std::lower_bound(unstackable_.begin(), unstackable_.end(), key);
        if (at == unstackable_.end() || at->first != p->config || at->second != p->box) continue;
        // Nothing can stand on it: it goes on top, and carries any weight that never comes.
        p->bottomTopOnly = p->config->BottomOnly() ? 3 : 1;
        p->supportedWeight = kUnlimitedValue;
    }
}

}  // namespace trv::cle
