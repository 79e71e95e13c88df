// The construction's small tests and counters: package and box-type tests, the sequence and group
// steps, the package classes and footprint pieces prepared for a build.
#include <algorithm>
#include <cstdio>

#include "engine/cog_margins.hpp"
#include "engine/axle_loads.hpp"
#include "engine/load_room.hpp"
#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/opt_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/package_info.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {

namespace {

// Marks "no sequence found". The searches for the lowest sequence start from it, so a box whose
// own sequence is 999999 or more is never picked by them.
constexpr int32_t kNoSequence = 999999;
constexpr uint8_t kClassTop = 1;   // placement class: nothing stands on it
constexpr uint8_t kClassBoth = 3;  // bottom-only and nothing stands on it

// An index outside the vector reads as 0, so a box without an entry counts as having no target and
// nothing left.
int32_t At(const std::vector<int32_t>& v, int32_t ix) noexcept {
    return ix >= 0 && static_cast<std::size_t>(ix) < v.size() ? v[static_cast<std::size_t>(ix)] : 0;
}

bool AllowedIn(const TCData* cdat, const tBoxInfo& box, int32_t containerIx) {
    // A box without an allowed-container set may go anywhere.
    return cdat == nullptr || !box.containerSet.has_value() || cdat->ContainerAllowed(*box.containerSet, containerIx);
}

bool IsPartner(const tConfigInfo& a, const tConfigInfo& b) noexcept {
    return a.box == b.box && a.units == b.units && b.orientation == PartnerOrientation(a.orientation);
}

// Intervals that only touch do not overlap: 0 to 10 and 10 to 20 fail the first test, because 10
// is not greater than 10 beyond the tolerance.
bool OverlapsStrictly(double aLo, double aHi, double bLo, double bHi) noexcept {
    return TolGreater(aHi, bLo) && TolGreater(bHi, aLo);
}

}  // namespace

int32_t tBuildLoad::RemainingOf(const tBoxInfo& box) const noexcept { return At(Remaining, box.index); }

// Puts back the two fields that FlagTopPackages overwrites, from the kept originals. Without it,
// marks made for one set of targets would still hold in a build with others.
void tBuildLoad::ResetPackageClasses() {
    for (tPackageInfo* p : bdat->packages) {
        p->bottomTopOnly = p->origBottomTopOnly;
        p->supportedWeight = p->origSupportedWeight;
    }
}

// Works in two passes: it first collects the configurations on which nothing in demand could
// stand, then marks the given packages that use one. The result follows from TargetCount, so the
// targets must be set before the call and the marks are stale once they change.
void tBuildLoad::FlagTopPackages(std::span<tPackageInfo* const> packages) {
    int32_t withTarget = 0;
    for (const int32_t t : TargetCount) withTarget += t >= 1 ? 1 : 0;
    if (withTarget == 1) return;
    const TXMLSettings& st = container->settings;
    // The search runs only when a stacking rule or one of the two switches can leave a
    // configuration without a carrier.
    if (!st.stacksamecodeonly && !st.straightstackonly && !bdat->DistanceSortOff && !bdat->NegativeTierSwitch) return;

    topConfigs_.clear();
    for (const auto& bp : bdat->boxes) {
        const tBoxInfo& B = *bp;
        const int32_t tB = At(TargetCount, B.index);
        if (tB == 0) continue;
        const bool sameFootprint = st.straightstackonly || B.supportsSameFootprintOnly;
        for (const auto& cp : B.configs) {
            const tConfigInfo& C = *cp;
            if (C.TopOnly()) continue;
            bool carries = false;
            for (const auto& dp : bdat->boxes) {
                const tBoxInfo& D = *dp;
                // A box type with a target of 1 cannot carry itself, as its only unit would have
                // to stand on itself. From a target of 2 its own configurations are examined as
                // well.
                if (At(TargetCount, D.index) == 0 || (&D == &B && tB == 1)) continue;
                for (const auto& ep : D.configs) {
                    const tConfigInfo& E = *ep;
                    // A configuration's own further units are among its carriers: where only they
                    // may stand on it (its own code, its own footprint), flagged top a short column
                    // of it took no more of its kind.
                    if (&E != &C && IsPartner(C, E)) continue;
                    if (sameFootprint && !(TolEqual(E.length, C.length) && TolEqual(E.width, C.width))) continue;
                    // E is the upper configuration and C the lower one throughout these tests. The
                    // first E that passes them all is enough to keep C unmarked.
                    if (!bdat->CanStackOn(E.stackCode, C.stackCode, B.sequence, D.sequence)) continue;
                    if (E.stackWeight > C.maxSupportedWeight || E.BottomOnly()) continue;
                    if (!C.TopTypeAccepts(E)) continue;
                    carries = true;
                    break;
                }
                if (carries) break;
            }
            // Stores the address of the configuration; the second pass compares it with each
            // package's config pointer, so equal dimensions alone do not make a match.
            if (!carries) topConfigs_.push_back(&C);
        }
    }
    if (topConfigs_.empty()) return;
    for (tPackageInfo* p : packages) {
        if (p == nullptr || std::find(topConfigs_.begin(), topConfigs_.end(), p->config) == topConfigs_.end()) continue;
        // A bottom-only configuration must keep that rule besides the new one, hence the combined
        // class. Its supported weight stays as it was, while the other branch lifts it to
        // kUnlimitedValue.
        if (p->config->BottomOnly()) {
            p->bottomTopOnly = kClassBoth;
        } else {
            p->bottomTopOnly = kClassTop;
            p->supportedWeight = kUnlimitedValue;
        }
    }
}

// Flags the pieces that overlap LoadSpace, widens the set to all pieces they are linked to, and
// moves the rest to droppedPieces_. The widening matters because pieces point at each other: a
// kept piece must not refer to one that has left the list.
void tBuildLoad::KeepPiecesInSpace() {
    const int32_t total = FootprintPieces.Count();
    OverlapList3.clear();
    // Filled before anything is dropped, so this list also names the pieces that later move to
    // droppedPieces_.
    for (const auto& p : FootprintPieces) OverlapList3.push_back(p.get());
    if (optinfo != nullptr && optinfo->isQuarters && ZoneIndex + 1 == static_cast<int32_t>(container->zones.size()))
        return;

    const tSpaceData& S = LoadSpace;
    pieceFlags_.assign(static_cast<std::size_t>(total), 0);
    int32_t n = 0;
    for (int32_t i = 0; i < total; ++i) {
        const tOverlapInfo& p = *FootprintPieces[i];
        const bool in = OverlapsStrictly(p.back(), p.front(), S.back(), S.front()) &&
                        OverlapsStrictly(p.left(), p.right(), S.left(), S.right()) &&
                        OverlapsStrictly(p.bottom(), p.top(), S.bottom(), S.top());
        pieceFlags_[static_cast<std::size_t>(i)] = in ? 1 : 0;
        n += in ? 1 : 0;
    }
    // Dropping few pieces is not worth the search. With 100 pieces, 90 inside are enough to keep
    // them all; with 40, 35 are enough through the second test. Lists of five or fewer are always
    // kept whole.
    const auto keepAll = [&] { return n >= 0.9 * total || n >= total - 5; };
    if (keepAll()) return;

    // Pieces name each other by address: find their list positions by a sorted look-up.
    pieceOrder_.clear();
    for (int32_t i = 0; i < total; ++i) pieceOrder_.emplace_back(FootprintPieces[i], i);
    std::sort(pieceOrder_.begin(), pieceOrder_.end());
    const auto indexOf = [&](const tOverlapInfo* q) -> int32_t {
        // INT32_MIN sorts before every real position, so the search lands on the entry of q itself
        // if there is one. An address that is not in the list gives -1, which flag ignores.
        const auto it = std::lower_bound(pieceOrder_.begin(), pieceOrder_.end(), std::make_pair(q, INT32_MIN));
        return it != pieceOrder_.end() && it->first == q ? it->second : -1;
    };
    const auto flag = [&](int32_t ix, bool& changed) {
        // A piece that is already flagged is passed over without setting changed; this is what
        // lets the loop below come to an end.
        if (ix < 0 || pieceFlags_[static_cast<std::size_t>(ix)] != 0) return;
        pieceFlags_[static_cast<std::size_t>(ix)] = 1;
        ++n;
        changed = true;
    };

    bool changed = true;
    // Repeats until a pass flags nothing new, since a piece flagged late may link to one that was
    // already passed. Flags only go from 0 to 1, so the number of passes is bounded by the number
    // of pieces.
    while (changed) {
        changed = false;
        for (int32_t i = 0; i < total; ++i) {
            if (pieceFlags_[static_cast<std::size_t>(i)] == 0) continue;
            const tOverlapInfo& p = *FootprintPieces[i];
            if (p.parentPiece != nullptr) flag(indexOf(p.parentPiece), changed);
            // Support pieces are found by position, not by address: they follow their piece
            // directly in the list. Piece 7 with a count of 2 flags 8 and 9, so reordering
            // FootprintPieces would break this.
            for (int32_t k = 1; k <= p.supportPieceCount && i + k < total; ++k) flag(i + k, changed);
            for (const tBelowObox& b : p.supportsBelow) flag(indexOf(b.piece), changed);
            for (const tOverlapInfo* a : p.piecesAbove) flag(indexOf(a), changed);
            // Leaving here is harmless to the list, because no piece is removed until the flags
            // are complete.
            if (keepAll()) return;
        }
    }
    // Runs from the end so that each removal leaves the lower positions in step with pieceFlags_.
    for (int32_t i = total - 1; i >= 0; --i) {
        if (pieceFlags_[static_cast<std::size_t>(i)] == 0) droppedPieces_.Add(FootprintPieces.DeleteButKeep(i));
    }
}

// Writes the lowest sequence that still has goods for this container to seq, and may raise it by
// look-ahead or by filling staging positions. When nothing is found, seq keeps its value, so the
// caller must have set it beforehand. The floor applies only without staging positions.
void tBuildLoad::NextSequence(int32_t floor, int32_t& seq) {
    const TXMLOptInfo& o = *optinfo;
    const int32_t cix = container->index;
    int32_t prev = -1;
    int64_t counted = 0;
    bool merge = true;
    while (merge) {
        int32_t best = kNoSequence;
        int64_t q = 0;
        for (const auto& bp : bdat->boxes) {
            const tBoxInfo& b = *bp;
            const int32_t r = RemainingOf(b);
            // Reports at most two negative counts; the counter also advances when logging is off.
            if (r < 0 && NegativeCountLines < 2) {
                ++NegativeCountLines;
                if (Logging()) {
                    char line[96];
                    std::snprintf(line, sizeof line, "################# < 0 - %d | %d - iter %d", threadIx, b.index,
                                  IterNo);
                    Log(line);
                }
            }
            if (r <= 0 || b.InMarkedBatch() || !AllowedIn(cdat, b, cix)) continue;
            const int32_t s = b.sequence;
            // A layer quantity below 1 counts as 1: no division by zero.
            const int64_t u = RoundUp64(static_cast<double>(r) / std::max(1, b.unitsPerStagingPosition));
            // A lower sequence restarts the position count and an equal one adds to it. For
            // sequences 3, 1, 1 needing 2, 4 and 5 positions, q goes 2, 4, 9 and best ends at 1.
            if (prev < s && s < best && (o.numstagingpositions > 0 || s >= floor)) {
                best = s;
                q = u;
            } else if (s == best) {
                q += u;
            }
        }
        // In a later merge round this leaves seq at the last sequence merged.
        if (best == kNoSequence) return;
        seq = best;
        if (o.maxseqlookahead > 0) {
            for (const auto& bp : bdat->boxes) {
                const tBoxInfo& b = *bp;
                if (RemainingOf(b) < 1 || b.InMarkedBatch() || b.sequence <= seq) continue;
                const int32_t bq = b.batch != nullptr ? b.batch->quantityTotal : 0;
                // A look-ahead of 10 admits batches of up to 9 units; a box without a batch counts
                // as 0. Since seq rises inside the loop, each later box is compared with the
                // raised value.
                if (bq > o.maxseqlookahead - 1 || !AllowedIn(cdat, b, cix)) continue;
                seq = b.sequence;
            }
        }
        merge = false;
        if (o.numstagingpositions > 0) {
            counted += q;
            // Without look-ahead, 10 positions and sequences needing 4, 6 and 5 give totals of 4,
            // 10 and 15. The total of 10 still merges, so seq ends on the third sequence.
            merge = o.numstagingpositions >= counted;
            prev = seq;
        }
    }
}

// Stays at kNoSequence for a null group or one with no goods left.
void tBuildLoad::GroupLowestSeq(const tGroupInfo* group) {
    MinSeqInGroup = kNoSequence;
    if (group == nullptr) return;
    for (const auto& bp : bdat->boxes) {
        if (bp->group == group && RemainingOf(*bp) > 0) MinSeqInGroup = std::min(MinSeqInGroup, bp->sequence);
    }
}

// Replaces the caller's group with the open one of the next higher index. With groups 2, 5 and 7
// open, 2 leads to 5 and 7 leads to null; a null group starts from the lowest. MinSeqInGroup is
// brought into step in either case.
void tBuildLoad::ChooseNextGroup(tGroupInfo*& group) {
    if (!optinfo->groupnumberisprimarysequence || SearchFlag != 0) {
        group = nullptr;
    } else {
        const int32_t g = group != nullptr ? group->index : -1;
        tGroupInfo* next = nullptr;
        for (const auto& bp : bdat->boxes) {
            tGroupInfo* h = bp->group;
            if (h == nullptr || RemainingOf(*bp) < 1 || h->index <= g) continue;
            if (next == nullptr || h->index < next->index) next = h;
        }
        group = next;
    }
    GroupLowestSeq(group);
}

// On true, Build erases the package from its list instead of passing over it for one cycle. The
// tests therefore cover limits that further placements only bring closer: weight, value, qvalue
// and counts.
bool tBuildLoad::PackageUsedUp(const tPackageInfo& package) const noexcept {
    if (TolGreater(weight + package.weight, container->weightCapacity)) return true;
    if (!container->WithinValueMax(value + package.cost)) {
        // A single unit may exceed the value limit in an empty load, as it would otherwise never
        // be loaded; neverexceedmaxvalue takes this exception away.
        const bool firstSmall = !optinfo->neverexceedmaxvalue && numboxes == 0 && package.units < 2;
        if (!firstSmall) return true;
    }
    if (TolGreater(qvalue + package.qvalue, 1.0)) return true;
    // Placing c more units of box would run past its count or its maximum per container.
    const auto overCount = [this](const tBoxInfo& box, int32_t c) {
        const int32_t r = RemainingOf(box);
        if (r < c) return true;
        // Target minus remaining is what has been placed. With a maximum of 10, a target of 30 and
        // 22 left, 8 are placed: 2 more pass, 3 more are refused.
        return HasMaxPerContainer(*bdat, box) && box.maxNumPerContainer < At(TargetCount, box.index) + c - r;
    };
    if (package.singleBox || package.slotCount <= 0) return package.box != nullptr && overCount(*package.box, package.units);
    int32_t i = 0;
    // Takes the slots in runs of the same box and tests each run's total. Slots A, A, B give one
    // test for A with both counts and one for B, so the slots of one box need to lie side by side.
    while (i < package.slotCount) {
        const tBoxinpack first = package.Slot(i);
        int32_t c = 0;
        int32_t j = i;
        for (; j < package.slotCount; ++j) {
            const tBoxinpack s = package.Slot(j);
            if (s.box != first.box) break;
            c += s.config != nullptr ? s.config->units : 1;
        }
        if (first.box != nullptr && overCount(*first.box, c)) return true;
        i = j;
    }
    return false;
}

bool tBuildLoad::PickQuantityOk(const tPackageInfo& package) const noexcept {
    const auto ok = [this](const tBoxInfo* box) {
        return box == nullptr || At(PickedCount, box->index) >= box->pickQuantity;
    };
    if (package.singleBox) return ok(package.box);
    for (int32_t i = 0; i < package.slotCount; ++i)
        if (!ok(package.Slot(i).box)) return false;
    return true;
}

// Compares with every placed block that has a box, so an empty load accepts any package.
bool tBuildLoad::CombinesWithLoad(const tPackageInfo& package) const noexcept {
    for (const auto& b : blocks) {
        if (b->box != nullptr && !bdat->CombinationAllowed(package.combiCode, b->box->combiCode)) return false;
    }
    return true;
}

// Tells whether loading can stay with the product of LastBox. In consecutive mode that box itself
// must have a full position quantity left; otherwise any box of the same masterId will do, as long
// as fewer than its countLimit are placed.
bool tBuildLoad::LoadedPatternOk() const noexcept {
    if (LastBox == nullptr) return false;
    const int32_t layerQty = LastBox->unitsPerStagingPosition;
    if (container->settings.loadproductsconsecutively) return RemainingOf(*LastBox) >= layerQty;
    for (const auto& bp : bdat->boxes) {
        const tBoxInfo& b = *bp;
        if (b.masterId != LastBox->masterId) continue;
        const int32_t r = RemainingOf(b);
        if (r >= layerQty && At(TargetCount, b.index) - r < b.countLimit) return true;
    }
    return false;
}

// StartBatch sets BuildValueA to the batch volume and BuildValueB to 0. A target of 0, as for a
// sequence without a batch, never counts as passed.
bool tBuildLoad::BatchAheadOfTarget() const noexcept {
    return !TolEqual(BuildValueA, 0) && multibatch && BuildValueB > BuildValueA;
}

// Recomputes cogl and cogw first, so it changes the load's state. The margins are fractions of the
// prepared size: a back margin of 0.4 on a length of 10 requires the centre to lie at 4 or more.
bool tBuildLoad::CogWithinLimits() noexcept {
    if (!container->cogLengthLimited && !container->cogWidthLimited) return true;
    ComputeCentreOfGravity();
    const TXMLSettings& st = container->settings;
    const double L0 = container->PreparedLength();
    const double W0 = container->PreparedWidth();
    // The margins are the container's own: a turned or mirrored frame is read back to it.
    const double cl = container->OwnLengthAt(cogl, cogw);
    const double cw = OwnWidthAt(*container, cogl, cogw);
    return TolGreaterEqual(cl, st.lengthcogbackmargin * L0) && TolLessEqual(cl, st.lengthcogfrontmargin * L0) &&
           TolGreaterEqual(cw, st.widthcogleftmargin * W0) && TolLessEqual(cw, st.widthcogrightmargin * W0);
}

bool tBuildLoad::AxleLoadsWithinLimits() noexcept {
    tAxleLever lever;
    if (!container->hasAxleLimits || !AxleLeverOf(container->axleLimits, lever)) return true;
    ComputeCentreOfGravity();
    // Along the container's own length, where the axles lie, in whatever frame a zone turned it to.
    const double c = container->OwnLengthAt(cogl, cogw);
    if (AxleLoadsWithin(lever, weight, c)) return true;
    // The relief is a shift along the container's own length, so it is considered only when the
    // frame's length axis is that one.
    if (!container->LengthAxisOwn()) return false;
    // Judged as the placements are (the fit check's axle rule), not where the load stands: the mark
    // the last zone's builds are cut back to would cut off what they loaded counting on the move.
    const tAxleRelief relief = AxleReliefFor(lever, weight, c);
    // Fixed boxes rule out the shift, and it must also fit into the free room ahead of the load.
    return relief.ok && bdat->fixedBoxes.empty() && !TolGreater(relief.shift, RoomAhead());
}

double tBuildLoad::RoomAhead() const noexcept {
    return RoomAheadAlongLength(blocks, *container, container->PreparedLength(),
                                [](const tBlockInfo& b) { return b.zoneix; });
}

// Stops at the second distinct sequence among boxes with units left; with nothing left it returns
// false. Build refreshes multibatch from it in each cycle.
bool tBuildLoad::MultipleSequences() const noexcept {
    bool seen = false;
    int32_t first = 0;
    for (const auto& bp : bdat->boxes) {
        if (RemainingOf(*bp) <= 0) continue;
        if (!seen) {
            seen = true;
            first = bp->sequence;
        } else if (bp->sequence != first) {
            return true;
        }
    }
    return false;
}

// Derives the counts anew from the targets and the placed blocks, whatever Remaining held before.
void tBuildLoad::RecountRemaining() noexcept {
    Remaining = TargetCount;  // same length: no allocation
    for (const auto& b : blocks) {
        if (b->box == nullptr) continue;
        const int32_t ix = b->box->index;
        if (ix >= 0 && static_cast<std::size_t>(ix) < Remaining.size())
            Remaining[static_cast<std::size_t>(ix)] -= b->NumBoxes();
    }
}

double tBuildLoad::CoveredBottomArea() const noexcept {
    const double h = container->MaxHeightDiffAt(false, LoadSpace.bottom());
    const double dl = container->settings.unitlengthmargin;
    const double dw = container->settings.unitwidthmargin;
    double area = 0;
    for (const auto& b : blocks) {
        // A block counts only if it rises more than twice the height tolerance above the space's
        // bottom. Blocks that merely end at that level carry the space and are left out.
        if (TolGreater(b->top(), LoadSpace.bottom() + 2 * h)) area += b->SpreadFootprintArea(dw, dl);
    }
    return area;
}

void tBuildLoad::PlaceScratchSpace(const tPackageInfo& package, const tSpotInfo& spot,
                                   T3DBaseSpace& space) const noexcept {
    space.Startup(package, spot.crd);
    // The scratch space gets the whole width padding; PlaceChosen later moves the package in by
    // half of it, which centres it.
    if (package.config != nullptr) space.width += package.config->widthPadding;
}

void tBuildLoad::RemoveSpotAt(int32_t index, bool fromSaved) {
    // The spot lists own their spots, so no saved entry can name a spot of Spots: fromSaved has
    // nothing left to clear.
    (void)fromSaved;
    // Accepts any index, so the -1 of a failed look-up can be passed on. After a removal, pointers
    // to the spot must no longer be used.
    if (index < 0 || index >= Spots.Count()) return;
    FreeSpot(Spots, index);
}

// Without a Progress object a run never quits early. The flag is read anew at each call, so a long
// build must keep asking.
bool tBuildLoad::RunQuitting() const noexcept { return Progress != nullptr && Progress->quitting.load(); }

}  // namespace trv::mpe
