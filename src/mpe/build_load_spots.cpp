// Spots of the pallet engine's construction: candidate corners with the free room beyond them,
// made at the start of a load space, around every placed package and from the placed blocks;
// merged when they share a corner, split or dropped when a block covers them, set aside and
// brought back between layers and zone spaces.
#include <algorithm>
#include <cmath>

#include "engine/container_shape.hpp"
#include "engine/unit_rest.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {

// Starting value for the searches below: as a minimum it loses to the first real coordinate, and
// negated it does the same for a maximum.
constexpr double kFar = 9999999.0;

// Footprint edges: Nl and Fl are the low and high ends along the length, Nw and Fw those along the
// width.
inline double Nl(const T3DBaseSpace& s) noexcept { return s.back(); }
inline double Fl(const T3DBaseSpace& s) noexcept { return s.front(); }
inline double Nw(const T3DBaseSpace& s) noexcept { return s.left(); }
inline double Fw(const T3DBaseSpace& s) noexcept { return s.right(); }

inline uint8_t ShapedTop(const tBoxInfo* box) noexcept { return box != nullptr && box->topType != ttFull ? 1 : 0; }

// The spot lies on a configuration whose box forbids overhang on its top.
inline bool OnNoOverhangTop(const tSpotInfo& s) noexcept {
    // A spot without a baseConfig, on the floor or beside goods, never counts as such a top.
    return s.baseConfig != nullptr && s.baseConfig->NoOverhangOnTop();
}

}  // namespace

// The least room a corner must leave to be worth a spot. While rolls are pending or only rolls are
// loaded, and rollloadingrule is 0, half a unit is enough: with a least length of 40, a corner 30
// short of the front end is then kept, since only 20 is asked for.
void tBuildLoad::MinRoom(double& l, double& w, double& h) const noexcept {
    l = bdat->minLength;
    w = bdat->minWidth;
    h = bdat->minHeight;
    if ((RollsPending != 0 || bdat->onlyRolls) && container->settings.rollloadingrule == 0) {
        l /= 2;
        w /= 2;
        h /= 2;
    }
}

// Returns the new spot, owned by Spots, or null when none was made: the corner is too high, leaves
// too little room, or already has a spot, which is then enlarged instead. With force the room
// tests and the search for an existing spot are both skipped, so forced calls can leave several
// spots on one corner.
tSpotInfo* tBuildLoad::AddSpot(const T3DCoord& corner, bool force, double length, double width, double height,
                               const tConfigInfo* source, bool onTop, uint8_t shapedTop) {
    const TContainerInfo& C = *container;
    // The height limit holds for forced spots too, and is compared without tolerance.
    if (corner.hcoord > C.highestPlaceCoord) return nullptr;
    double minL, minW, minH;
    MinRoom(minL, minW, minH);
    if (!force) {
        const tSpaceData& S = LoadSpace;
        // The corner must leave the least room inside both the load space and the container. With
        // a space top of 100 and a least height of 20, a corner at 80 passes and one at 85 does
        // not.
        const bool inHeight = TolGreaterEqual(corner.hcoord, S.bottom()) && TolLessEqual(corner.hcoord, S.top() - minH) &&
                              TolLessEqual(corner.hcoord, C.height - minH);
        const bool inLength = TolGreaterEqual(corner.lcoord, Nl(S)) && TolLessEqual(corner.lcoord, Fl(S) - minL);
        const bool inWidth = TolGreaterEqual(corner.wcoord, Nw(S)) && TolLessEqual(corner.wcoord, Fw(S) - minW);
        const bool inContainer = TolLessEqual(corner.lcoord, C.length - minL) && TolLessEqual(corner.wcoord, C.width - minW);
        if (!inHeight || !inLength || !inWidth || !inContainer) return nullptr;
        // A spot found here keeps its configurations, kind and batch; only its room can grow. The
        // null result also stops AddSpotsAroundPackage from reclaiming a saved spot for a corner
        // that is not new.
        for (const auto& s : Spots) {
            if (CoordsDiffer(s->crd, corner)) continue;
            // Only enlarges the spot already there.
            if (length > 1e-5) s->length = std::max(s->length, length);
            if (width > 1e-5) s->width = std::max(s->width, width);
            if (height > 1e-5) s->height = std::max(s->height, height);
            return nullptr;
        }
    }
    auto spot = NewSpot(corner, length, width, height);
    spot->sourceConfig = source;
    spot->kind = shapedTop;
    spot->batch = CurBatch;

    // Looks for the neighbours that Score compares with a candidate: the same configuration behind
    // the corner earns a factor of 0.8, beside it 0.9. Only blocks of this zone that span the
    // corner's height count.
    double side = kFar;
    double behind = kFar;
    for (const auto& b : blocks) {
        if (b->zoneix != ZoneIndex) continue;
        if (!(TolLessEqual(b->bottom(), corner.hcoord) && TolGreater(b->top(), corner.hcoord))) continue;
        // The block must reach the corner from the left. Of several, the one whose left edge is
        // nearest wins: for a corner at 50, a block from 20 to 50 (distance 30) beats one from 0
        // to 50 (distance 50).
        if (TolLessEqual(Nl(*b), corner.lcoord) && TolGreater(Fl(*b), corner.lcoord) && TolLess(Nw(*b), corner.wcoord) &&
            TolGreaterEqual(Fw(*b), corner.wcoord) && TolLess(corner.wcoord - Nw(*b), side)) {
            side = corner.wcoord - Nw(*b);
            spot->sideConfig = b->config;
        }
        // The same search along the length, for the block behind the corner.
        if (TolLessEqual(Nw(*b), corner.wcoord) && TolGreater(Fw(*b), corner.wcoord) && TolLess(Nl(*b), corner.lcoord) &&
            TolGreaterEqual(Fl(*b), corner.lcoord) && TolLess(corner.lcoord - Nl(*b), behind)) {
            behind = corner.lcoord - Nl(*b);
            spot->backConfig = b->config;
        }
    }
    // Only a spot on top of goods has a base; for one beside or in front of them the source stays
    // in sourceConfig alone.
    spot->baseConfig = onTop ? source : nullptr;
    // The move empties the local pointer, so the result is read back from the list.
    Spots.Add(std::move(spot));
    return Spots.Last();
}

// The spot changes lists and stays alive, so that ReclaimSavedSpot or ReloadSpots can bring it
// back. Later entries of Spots move down by one, so a caller's loop must run backwards or stay at
// the same index.
void tBuildLoad::SetSpotAside(int32_t index) { SavedSpots.Add(Spots.DeleteButKeep(index)); }

// Finds the spot by identity, not by its corner, and stops at the first hit; a pointer in neither
// list changes nothing.
void tBuildLoad::RemoveSpot(tSpotInfo* spot, bool alsoFromSaved) {
    if (alsoFromSaved) {
        for (int32_t i = 0; i < SavedSpots.Count(); ++i)
            if (SavedSpots[i] == spot) return FreeSpot(SavedSpots, i);
    }
    for (int32_t i = 0; i < Spots.Count(); ++i)
        if (Spots[i] == spot) return FreeSpot(Spots, i);
}

// Clears each active spot on the corner, which can be several after forced calls; saved spots
// there are left alone. The loop runs backwards because each removal shifts the entries behind it.
void tBuildLoad::RemoveSpotsAt(const T3DCoord& corner) {
    for (int32_t i = Spots.Count() - 1; i >= 0; --i)
        if (!CoordsDiffer(Spots[i]->crd, corner)) FreeSpot(Spots, i);
}

// Keeps the earliest spot of each corner and frees the later ones without taking over their room,
// unlike MergeDuplicateSpots. Corners A, B, A, A become A, B. The order in which spots were added
// therefore decides which one stays.
void tBuildLoad::RemoveDuplicateSpots() {
    for (int32_t i = Spots.Count() - 1; i > 0; --i) {
        for (int32_t j = 0; j < i; ++j) {
            if (!CoordsDiffer(Spots[j]->crd, Spots[i]->crd)) {
                FreeSpot(Spots, i);
                // Index i no longer names the spot just freed, so it must not be compared further.
                break;
            }
        }
    }
}

// The first spot on a corner takes the largest extent of each dimension and the others are set
// aside, not freed. Spots of 80 x 60 x 50 and 60 x 100 x 40 become one of 80 x 100 x 50. Spots on
// a no-overhang top take no part, as growing would let goods reach past their unit. Loads of rolls
// only are not merged.
void tBuildLoad::MergeDuplicateSpots() {
    if (bdat->onlyRolls) return;
    for (int32_t i = 0; i < Spots.Count(); ++i) {
        tSpotInfo& s = *Spots[i];
        if (OnNoOverhangTop(s)) continue;
        for (int32_t j = i + 1; j < Spots.Count();) {
            const tSpotInfo& t = *Spots[j];
            if (CoordsDiffer(s.crd, t.crd) || OnNoOverhangTop(t)) {
                ++j;
                continue;
            }
            s.length = std::max(s.length, t.length);
            s.width = std::max(s.width, t.width);
            s.height = std::max(s.height, t.height);
            SetSpotAside(j);  // the spot now at j is compared next
        }
    }
}

// Tests the corner alone; the spot's room may reach beyond the space. Low edges belong to the
// space and high edges do not, so a corner on the border of two adjoining spaces counts for just
// one of them.
bool tBuildLoad::CornerInSpace(const T3DBaseSpace& spot, const tSpaceData& space) noexcept {
    const T3DCoord c{spot.back(), spot.left(), spot.bottom()};
    return TolGreaterEqual(c.lcoord, space.back()) && TolLess(c.lcoord, space.front()) &&
           TolGreaterEqual(c.wcoord, space.left()) && TolLess(c.wcoord, space.right()) &&
           TolGreaterEqual(c.hcoord, space.bottom()) && TolLess(c.hcoord, space.top());
}

// Brings back at most one saved spot, the most recently saved that fits: same left edge, a height
// within the permitted difference, and a corner in the current space. The position along the
// length is not compared. At floor level nothing is brought back.
void tBuildLoad::ReclaimSavedSpot(const tSpotInfo& spot) {
    if (IsFloorLevel(spot.crd.hcoord)) return;
    const double g = container->MaxHeightDiffAt(false, spot.crd.hcoord);
    for (int32_t i = SavedSpots.Count() - 1; i >= 0; --i) {
        const tSpotInfo& s = *SavedSpots[i];
        if (TolEqual(Nw(s), Nw(spot)) && TolLessEqual(std::abs(s.crd.hcoord - spot.crd.hcoord), g) &&
            CornerInSpace(s, LoadSpace)) {
            Spots.Add(SavedSpots.DeleteButKeep(i));
            return;
        }
    }
}

// Fits the spots to the current load space in three steps: all go into the saved list, each is
// then dropped or returned, with its length renewed where it lies on the floor, and those with a
// corner outside the space are set aside again. Merging comes last, so that a spot outside the
// space cannot lend its room to one inside.
void tBuildLoad::ReloadSpots() {
    for (int32_t i = Spots.Count() - 1; i >= 0; --i) SetSpotAside(i);
    const bool special = optinfo->HasPalletMode(pmSpecialLayers);
    for (int32_t i = SavedSpots.Count() - 1; i >= 0; --i) {
        auto s = SavedSpots.DeleteButKeep(i);
        if (special) {
            // Spots well below the higher of the two layer tops are given up. With tops of 120 and
            // 100 and a permitted difference of 5, a spot at 110 goes and one at 116 stays. The
            // pool takes them, so they are in neither list afterwards.
            const double tops = RefLoad != nullptr ? std::max(RefLoad->frontlayertop, RefLoad->backlayertop) : 0.0;
            if (s->crd.hcoord < tops - container->pallet.maxlayerheightdiffattop) {
                spotPool_.Keep(std::move(s));
                continue;
            }
        } else if (IsFloorLevel(s->crd.hcoord)) {
            // A floor spot behind usedlength ends there; one at or past it runs to the front of
            // the space. With usedlength 300 and the front at 600, a corner at 200 gets a length
            // of 100 and a corner at 300 gets 300.
            if (TolGreaterEqual(s->crd.lcoord, usedlength))
                s->length = LoadSpace.front() - s->crd.lcoord;
            else
                s->length = usedlength - s->crd.lcoord;
        }
        Spots.Add(std::move(s));
    }
    for (int32_t i = Spots.Count() - 1; i >= 0; --i)
        if (!CornerInSpace(*Spots[i], LoadSpace)) SetSpotAside(i);
    MergeDuplicateSpots();
}

// True when the point is at or below the floor, is carried by a lost space, or lies over a
// footprint piece no higher than the permitted difference above its top. With a top of 100 and a
// difference of 3, a point at 103 is supported and one at 104 is not. A piece's edges do not
// count, so callers probe slightly inside the corner.
bool tBuildLoad::PointSupported(const T3DCoord& point) const noexcept {
    if (TolLessEqual(point.hcoord, container->FloorHeightAt(point.lcoord, point.wcoord))) return true;
    if (container->LostSpaceCarries(point)) return true;
    for (const auto& p : FootprintPieces) {
        if (TolGreater(point.lcoord, p->back()) && TolLess(point.lcoord, p->front()) && TolGreater(point.wcoord, p->left()) &&
            TolLess(point.wcoord, p->right()) && TolGreater(point.hcoord, p->bottom()) &&
            TolLessEqual(point.hcoord, p->top() + container->MaxHeightDiffAt(false, p->top())))
            return true;
    }
    return false;
}

// Moves spots whose corner a block now covers to the block's free sides. For a block from 0 to 100
// in length and 0 to 50 in width, a corner at (30, 20) yields a copy at (100, 20) and itself moves
// to (30, 50). A corner at (0, 20) leaves only the copy, and one at (0, 0) leaves nothing.
void tBuildLoad::SplitSpotsByBlock(const tBlockInfo& block) {
    if (blocks.Count() == 0 || block.IsShaped() || (block.box != nullptr && block.box->IsRoll())) return;
    double minL, minW, minH;
    MinRoom(minL, minW, minH);
    const double g = container->MaxHeightDiffAt(false, block.bottom());
    // Going backwards keeps the walk steady: a copy inserted at i + 1 is not visited again, and
    // freeing entry i shifts only entries already done.
    for (int32_t i = Spots.Count() - 1; i >= 0; --i) {
        tSpotInfo& s = *Spots[i];
        // The block's front, right and top edges do not cover, so spots standing right against it
        // or on top of it stay. Below its bottom the permitted height difference still counts as
        // covered.
        const bool covers = TolLessEqual(Nl(block), Nl(s)) && TolGreater(Fl(block), Nl(s)) &&
                            TolLessEqual(Nw(block), Nw(s)) && TolGreater(Fw(block), Nw(s)) &&
                            TolGreaterEqual(s.crd.hcoord, block.bottom() - g) && TolLess(s.crd.hcoord, block.top());
        if (!covers) continue;
        if (TolGreater(Nw(s), Nw(block)) && TolLess(Fl(block), Fl(LoadSpace) - minL)) {
            // The copy must be taken before the step below moves s sideways, as it keeps the old
            // position along the width. Its corner touches the block's front, so the block becomes
            // its backConfig.
            auto c = NewSpot(s.crd, s.length, s.width, s.height);
            c->sourceConfig = s.sourceConfig;
            c->baseConfig = s.baseConfig;
            c->sideConfig = s.sideConfig;
            c->kind = s.kind;
            c->backConfig = block.config;
            c->batch = CurBatch;
            c->crd.lcoord = Fl(block);
            Spots.Insert(i + 1, std::move(c));
        }
        // Past the block's right side there must still be the least width up to the end of the
        // space, else the spot is freed.
        if (TolGreater(Nl(s), Nl(block)) && TolLess(Fw(block), Fw(LoadSpace) - minW)) {
            s.crd.wcoord = Fw(block);
            s.sideConfig = block.config;
            s.batch = CurBatch;
        } else {
            FreeSpot(Spots, i);
        }
    }
}

// One pass in block order: a spot that one block moves is tested at its new corner against the
// blocks that follow.
void tBuildLoad::SplitSpotsByAllBlocks() {
    for (int32_t i = 0; i < blocks.Count(); ++i) SplitSpotsByBlock(*blocks[i]);
}

// Offers the free corners left by a package standing at corner: in front (unless sideOnly),
// beside, on top, and over a sofa's seat. refCorner may lie elsewhere: the front and side spots
// start at the lower of the two positions and take refCorner's height where nothing supports them.
void tBuildLoad::AddSpotsAroundPackage(const tPackageInfo& package, const T3DCoord& corner, const T3DCoord& refCorner,
                                       bool force, bool sideOnly) {
    const TContainerInfo& C = *container;
    const tConfigInfo* cfg = package.config;
    const uint8_t shapedTop = ShapedTop(package.box);
    double minL, minW, minH;
    MinRoom(minL, minW, minH);
    // A stacked package is one column of units of one kind: its top is the package's top. Only a
    // combination gets its first two entries' lower top.
    double h = package.height;
    const bool stacked = package.singleBox && !package.IsCombination();
    // Entries 40 and 30 high give h = 30, so top spots start on the lower one. Only h changes; the
    // front and side rooms go on using package.height.
    if (!stacked && package.nh != 2 && package.slotCount >= 2) {
        const tConfigInfo* c0 = package.Slot(0).config;
        const tConfigInfo* c1 = package.Slot(1).config;
        if (c0 != nullptr && c1 != nullptr) h = std::min(c0->height, c1->height);
    }
    const double fl = corner.lcoord + package.length;
    const double fw = corner.wcoord + package.width;
    const double ft = corner.hcoord + h;
    const double cL = C.length, cW = C.width, cH = C.height;
    const bool byLayers = C.pallet.loadinlayers;
    auto spotHeight = [&](const T3DCoord& at) {
        if (layered) return refCorner.hcoord;
        // Moved inwards by the gap, because PointSupported rejects a point exactly on a piece's
        // edge.
        const T3DCoord probe{at.lcoord + gdat->gap, at.wcoord + gdat->gap, corner.hcoord};
        return (!byLayers && !PointSupported(probe)) ? refCorner.hcoord : corner.hcoord;
    };
    auto frontSpot = [&](const T3DCoord& base, double len, double wid) {
        T3DCoord at{base.lcoord + len, std::min(base.wcoord, refCorner.wcoord), 0};
        at.hcoord = spotHeight(at);
        const double L = std::min(cL, Fl(LoadSpace)) - at.lcoord;
        // The spot is as wide as the package while another unit fits beside that strip; otherwise
        // it takes the remainder up to the wall. In a container 240 wide with a least width of 30,
        // a package from 160 to 220 passes the limit of 210, so its spot is 80 wide, not 60.
        // Height follows the same rule towards the ceiling.
        const double W = TolLessEqual(base.wcoord + wid, cW - minW) ? wid : cW - at.wcoord;
        const double H = TolLessEqual(ft, cH - minH) ? package.height : cH - at.hcoord;
        AddSpot(at, force, L, W, H, cfg, false, 0);
    };
    if (!sideOnly) frontSpot(corner, package.length, package.width);
    {
        // The mirror of the front spot: the width runs to the end of the space, and the length is
        // the package's unless too little would be left in front of it.
        T3DCoord at{std::min(corner.lcoord, refCorner.lcoord), fw, 0};
        at.hcoord = spotHeight(at);
        const double L = TolLessEqual(fl, cL - minL) ? package.length : cL - at.lcoord;
        const double W = std::min(cW, Fw(LoadSpace)) - fw;
        const double H = TolLessEqual(ft, cH - minH) ? package.height : cH - at.hcoord;
        AddSpot(at, force, L, W, H, cfg, false, 0);
    }
    // Top spots are made only while the package is below the space's stack limit, and not in
    // layered or single-box-layer builds.
    if (!singleboxlayers && !layered && package.nh < LoadSpace.stackLimit) {
        if (package.singleBox && !package.IsCombination() && package.box != nullptr && package.box->noOverhangOnTop) {
            // Units that allow nothing to hang over them: one top spot per stack, each no larger than its unit's
            // share of the package top.
            for (int32_t i = 0; i < package.slotCount; ++i) {
                if (!package.BoxTopAligned(i)) continue;
                T3DCoord at;
                package.BoxCoord(at, corner, i);
                // BoxCoord sets the unit's own position; the height is replaced by that of the
                // package top.
                at.hcoord = ft;
                // The room runs from the unit's offset to the package's far edge, or to the wall
                // where the rest would be too small. An offset of 40 in a package 120 long leaves
                // 80.
                const double L = TolGreater(fl, cL - minL) ? cL - at.lcoord : package.length - package.BoxOffsetL(i);
                const double W = TolGreater(fw, cW - minW) ? cW - at.wcoord : package.width - package.BoxOffsetW(i);
                AddSpot(at, force, L, W, cH - at.hcoord, cfg, true, shapedTop);
            }
        } else if (!package.TopOnly()) {
            const bool stable = optinfo->isStablePallet;
            const double al = stable && cfg != nullptr ? cfg->length : package.length;
            const double aw = stable && cfg != nullptr ? cfg->width : package.width;
            double L = TolLessEqual(corner.lcoord + al, cL - minL) ? al : cL - corner.lcoord;
            double W = TolLessEqual(corner.wcoord + aw, cW - minW) ? aw : cW - corner.wcoord;
            if (stable) {
                // An oblong spot, so that the layer above crosses this one.
                if (L <= W) {
                    // A room of 60 by 80 becomes 84 by 56. Equal sides are stretched along the
                    // length.
                    L *= 1.4;
                    W *= 0.7;
                } else {
                    L *= 0.7;
                    W *= 1.4;
                }
            }
            const T3DCoord top{corner.lcoord, corner.wcoord, ft};
            if (tSpotInfo* s = AddSpot(top, force, L, W, cH - ft, cfg, true, shapedTop)) ReclaimSavedSpot(*s);
            // The top past a ceiling rise over the package, where the back of it lies under the low part.
            const double from = C.frontView ? corner.wcoord : corner.lcoord;
            ForEachCeilingRiseOver(C, from, C.frontView ? fw : fl, ft, minH, [&](double q) {
                const T3DCoord at = C.frontView ? T3DCoord{corner.lcoord, q, ft} : T3DCoord{q, corner.wcoord, ft};
                // The room loses the part before the rise: for a package starting at 100 with a
                // room 120 long, a rise at 150 leaves 70.
                const double Lq = C.frontView ? L : L - (q - from);
                const double Wq = C.frontView ? W - (q - from) : W;
                if (tSpotInfo* s = AddSpot(at, force, Lq, Wq, cH - ft, cfg, true, shapedTop)) ReclaimSavedSpot(*s);
            });
            // A package standing away from refCorner gets its top offered once more at full
            // package size. Unforced, this only enlarges the spot just made on the same corner;
            // forced, it adds a second one.
            if (!TolEqual(corner.lcoord, refCorner.lcoord) || !TolEqual(corner.wcoord, refCorner.wcoord)) {
                const double L2 = TolLessEqual(corner.lcoord + package.length, cL - minL) ? package.length : cL - corner.lcoord;
                const double W2 = TolLessEqual(corner.wcoord + package.width, cW - minW) ? package.width : cW - corner.wcoord;
                if (tSpotInfo* s = AddSpot(top, force, L2, W2, cH - ft, cfg, true, shapedTop)) ReclaimSavedSpot(*s);
            }
        }
        // A tapered top gets a further spot, its corner moved in by the insets on both axes.
        if (!package.TopOnly() && cfg != nullptr && cfg->TopType() == ttTapered) {
            // The room is judged by the package's far edges, as beside and in front of it.
            const T3DCoord t{corner.lcoord + cfg->TaperInsetLength(), corner.wcoord + cfg->TaperInsetWidth(), ft};
            const double L = TolLessEqual(fl, cL - minL) ? package.length : cL - t.lcoord;
            const double W = TolLessEqual(fw, cW - minW) ? package.width : cW - t.wcoord;
            const double H = TolLessEqual(ft, cH - minH) ? package.height : cH - t.hcoord;
            AddSpot(t, force, L, W, H, cfg, true, shapedTop);
        }
    }
    if (package.IsSofa() && cfg != nullptr && bdat != nullptr) {
        // The seat of a complex product leaves room above it up to the top of the back rest.
        const int32_t r = std::clamp(package.rotation, 0, 3);
        // shapeIndex holds two entries per rotation, the back first and then the seat: rotation 2
        // reads entries 4 and 5. The clamp above keeps the index within eight entries, and an
        // index outside the shapes gives null and so no seat spot.
        const auto shape = [&](int32_t k) -> const t3DObject* {
            const int32_t ix = cfg->shapeIndex[static_cast<std::size_t>(2 * r + k)];
            return ix >= 0 && static_cast<std::size_t>(ix) < bdat->shapes.size() ? &bdat->shapes[static_cast<std::size_t>(ix)]
                                                                                 : nullptr;
        };
        const t3DObject* back = shape(0);
        const t3DObject* seat = shape(1);
        if (back != nullptr && seat != nullptr) {
            const T3DCoord at{corner.lcoord + package.sofaPartC.lcoord, corner.wcoord + package.sofaPartC.wcoord,
                              corner.hcoord + package.sofaPartC.hcoord};
            // A back 90 high over a seat 45 high leaves a room of 45.
            AddSpot(at, force, seat->length, seat->width, back->height - seat->height, cfg, false, 0);
        }
    }
}

// A spot whose room reaches to the far ends of the load space, with no source and no base
// configuration.
void tBuildLoad::AddSpaceSpot(const T3DCoord& corner, bool force) {
    AddSpot(corner, force, Fl(LoadSpace) - corner.lcoord, Fw(LoadSpace) - corner.wcoord, LoadSpace.top() - corner.hcoord,
            nullptr, false, 0);
}

// Builds the spot list of a load space afresh. The order matters: the space's own corner comes
// first, so RemoveDuplicateSpots keeps it over later spots there, and splitting by the blocks
// comes last, so that it sees the spots of every earlier step.
void tBuildLoad::InitSpots() {
    ClearSpots(Spots);
    ClearSpots(SavedSpots);
    const TContainerInfo& C = *container;
    const tSpaceData& S = LoadSpace;
    if (C.HasZones())
        AddSpot(S.crd, true, S.length, S.width, S.height, nullptr, false, 0);
    else
        AddSpot(S.crd, true, C.length, C.width, C.height, nullptr, false, 0);
    if (!C.pallet.loadinlayers) {
        // The front and right edges of the other zones are possible corners too. They are not
        // forced, so AddSpot discards those outside the current space.
        for (std::size_t z = 0; z < C.zones.size(); ++z) {
            if (static_cast<int32_t>(z) == ZoneIndex) continue;
            const tZoneInfo& Z = C.zones[z];
            AddSpaceSpot(T3DCoord{Fl(Z), Nw(Z), Z.bottom()}, false);
            AddSpaceSpot(T3DCoord{Nl(Z), Fw(Z), Z.bottom()}, false);
        }
    }
    if (optinfo->isStablePallet && ZoneIndex > 0 && static_cast<std::size_t>(ZoneIndex) <= C.zones.size()) {
        double minL, minW, minH;
        MinRoom(minL, minW, minH);
        // Half a least unit height below the top of the previous zone: a top of 100 and a least
        // height of 20 give 90. AddSpot's usual tests decide whether it is kept.
        AddSpaceSpot(T3DCoord{0, 0, C.zones[static_cast<std::size_t>(ZoneIndex - 1)].top() - minH / 2}, false);
    }
    AddShapeSpots();
    RecreateSpots(true);
    RemoveDuplicateSpots();
    if (!C.pallet.loadinlayers) SplitSpotsByAllBlocks();
}

// Adds the corners that the container's own shape creates: around and on lost spaces, at floor
// corners and at ceiling rises. The closing sweep goes over the whole list, so it also removes
// spots InitSpots made earlier.
void tBuildLoad::AddShapeSpots() {
    const TContainerInfo& C = *container;
    const tSpaceData& S = LoadSpace;
    double minL, minW, minH;
    MinRoom(minL, minW, minH);
    for (const tLostSpaceInfo& X : C.lostSpaces) {
        if (!X.Overlaps3DSpace(S)) continue;
        // A strip between the lost space and the space's wall too narrow for any unit is lost as
        // well: the room in front of (beside) the lost space begins at the wall, else one lane of
        // units is lost to a sliver.
        const double nearW = TolLess(X.left() - Nw(S), minW) ? Nw(S) : X.left();
        // With a least length of 30, a lost space starting 15 from the space's back leaves a strip
        // of no use and the spot starts at the back; one starting at 40 keeps its own edge.
        const double nearL = TolLess(X.back() - Nl(S), minL) ? Nl(S) : X.back();
        AddSpaceSpot(T3DCoord{X.front(), nearW, X.bottom()}, false);
        AddSpaceSpot(T3DCoord{nearL, X.right(), X.bottom()}, false);
        if (!X.noStacking) AddSpaceSpot(T3DCoord{X.back(), X.left(), X.top()}, false);
        // A lost space hanging above the floor: the floor in front of it and beside it is room too.
        const double floorFront = C.ProfileAlong(false, C.frontView ? X.left() : X.front(), false);
        const double floorRight = C.ProfileAlong(false, C.frontView ? X.right() : X.back(), false);
        // Where the lost space begins at floor level, the spots made above at its bottom already
        // serve, and no second one is needed.
        if (TolGreater(X.bottom(), floorFront)) AddSpaceSpot(T3DCoord{X.front(), nearW, floorFront}, false);
        if (TolGreater(X.bottom(), floorRight)) AddSpaceSpot(T3DCoord{nearL, X.right(), floorRight}, false);
    }
    ForEachFloorCorner(C, S, [this](const T3DCoord& c) { AddSpaceSpot(c, false); });
    ForEachCeilingRiseCorner(C, S, minH, [this](const T3DCoord& c) { AddSpaceSpot(c, false); });
    // A spot whose corner lies in a lost space takes nothing.
    for (int32_t i = Spots.Count() - 1; i >= 0; --i) {
        const T3DCoord& c = Spots[i]->crd;
        for (const tLostSpaceInfo& X : C.lostSpaces)
            if (TolGreaterEqual(c.lcoord, X.back()) && TolLess(c.lcoord, X.front()) && TolGreaterEqual(c.wcoord, X.left()) &&
                TolLess(c.wcoord, X.right()) && TolGreaterEqual(c.hcoord, X.bottom()) && TolLess(c.hcoord, X.top())) {
                // c refers into the freed spot, so the loop over the lost spaces has to end here.
                // Spots on a lost space's front, right or top edge do not count as inside and
                // survive.
                FreeSpot(Spots, i);
                break;
            }
    }
}

// Refuses a corner of block i on which a later block already stands. In quartered Kettrival loads
// with given zones, each zone but the last also keeps its spots within the length and width the
// zone needs.
bool tBuildLoad::BlockSpotAllowed(int32_t i, const T3DCoord& c) const noexcept {
    for (int32_t j = i + 1; j < blocks.Count(); ++j)
        if (!CoordsDiffer(blocks[j]->crd, c)) return false;
    const TXMLOptInfo& o = *optinfo;
    if (o.isKettrival && o.isQuarters && container->HasGivenZones() &&
        ZoneIndex != static_cast<int32_t>(container->zones.size()) - 1)
        return TolLessEqual(c.lcoord, bdat->zoneLengthNeed) && TolLessEqual(c.wcoord, bdat->zoneWidthNeed);
    return true;
}

// Adds the spots that follow from the placed blocks, without clearing those already there. Stable
// pallets and level layers-first loads leave early with their own small set; otherwise each block
// crossing the space gives spots in front, beside and on top, and layer customers get a further
// set per layer.
void tBuildLoad::RecreateSpots(bool withSpaceSpots) {
    if (blocks.Count() == 0) return;
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *optinfo;
    const tSpaceData& S = LoadSpace;
    SplitBlocks(true, false, false);

    // Forced, so it can double a spot already on the corner; InitSpots removes the later one
    // afterwards.
    if (bdat->hasFixedBoxes && S.ContainsPoint(S.crd)) AddSpaceSpot(S.crd, true);

    // The highest block top under or over the space's footprint, 0 when there is none. With
    // layerLoading it serves as the common height for top spots, in place of each block's own.
    double top = 0;
    for (const auto& b : blocks)
        if (b->TopviewOverlapping(S)) top = std::max(top, b->top());
    const bool ownCorner = S.layerLoading;
    if (withSpaceSpots && ownCorner) AddSpaceSpot(T3DCoord{S.crd.lcoord, S.crd.wcoord, top}, true);

    if (withSpaceSpots && o.HasPalletMode(pmLayersFirst) && layered) {
        // Only blocks that barely rise above the space's bottom and start in its back left quarter
        // count: with a bottom of 0 and a permitted difference of 5, tops below 10.
        const double lowTops = S.bottom() + 2 * C.MaxHeightDiffAt(false, S.bottom());
        double top2 = 0;
        for (const auto& b : blocks) {
            if (TolLess(b->top(), lowTops) && b->back() < S.crd.lcoord + S.length / 2 &&
                b->left() < S.crd.wcoord + S.width / 2)
                top2 = std::max(top2, b->top());
        }
        const T3DCoord p{0, 0, top2};
        if (S.ContainsPoint(p)) AddSpaceSpot(p, true);
        // When the reference load's two layer tops are level, the single blocks get no spots of
        // their own.
        if (RefLoad != nullptr && TolEqual(RefLoad->frontlayertop, RefLoad->backlayertop)) return;
    }

    if (o.isStablePallet) {
        double highest = 0;
        for (const auto& b : blocks) highest = std::max(highest, b->top());
        const double g = C.MaxHeightDiffAt(false, highest);
        for (const auto& b : blocks) {
            const bool origin = b->back() < 0.1 && b->left() < 0.1;
            // Away from the origin only blocks clearly below the highest top get a spot, so the
            // low places are filled: with a highest top of 120 and a difference of 5, a top at 110
            // does and one at 117 does not. The block at the origin gets one whatever its height.
            if (!origin && !TolLess(b->top(), highest - g)) continue;
            // A block hanging over the back or left edge has negative coordinates; its spot starts
            // at the edge.
            const T3DCoord c{std::max(b->back(), 0.0), std::max(b->left(), 0.0), b->top()};
            if (origin && b->config != nullptr)
                AddSpot(c, false, b->config->length, b->config->width, S.top() - b->top(), b->config, true,
                        ShapedTop(b->box));
            else
                AddSpot(c, false, Fl(S) - c.lcoord, Fw(S) - c.wcoord, S.top() - c.hcoord, b->config, true,
                        ShapedTop(b->box));
        }
        return;
    }

    const bool layerCustomer = C.pallet.loadinlayers && (o.isMarnovi || o.isDRoK);
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& X = *blocks[i];
        if (layerCustomer && X.layerix > 0) continue;
        // The block must share real volume with the space; touching a side is not enough.
        const bool crosses = TolGreater(X.front(), S.back()) && TolGreater(S.front(), X.back()) &&
                             TolGreater(X.right(), S.left()) && TolGreater(S.right(), X.left()) &&
                             TolGreater(X.top(), S.bottom()) && TolGreater(S.top(), X.bottom());
        if (!crosses) continue;
        const uint8_t shaped = ShapedTop(X.box);
        // A block starting below the space offers side room only from the space's bottom upwards.
        const double hb = std::max(X.bottom(), S.bottom());
        // Once a pallet's layers are over, the rest is loaded around them: a layer's blocks get
        // their spots in front and beside (the floor beside a part layer is reached only so). The
        // layers-first schemes keep their own zones for that.
        const bool freeAround = X.layerix == 0 || !o.HasPalletMode(pmLayersFirst);
        // In a layered build, regular blocks get front and side spots only when called without the
        // space spots, and then only those of the current layer; blocks of a short layer get them
        // regardless.
        if ((!layered && freeAround) || X.shortlayer || (layered && !withSpaceSpots && X.layerix == LayerNo)) {
            // The front spot keeps the block's width and runs to the front of the space; the side
            // spot keeps its length and runs to the right end. Starts are clipped to the space,
            // and the room is measured from the clipped corner.
            const T3DCoord f{Fl(X), std::max(Nw(X), Nw(S)), hb};
            if (BlockSpotAllowed(i, f)) AddSpot(f, false, Fl(S) - f.lcoord, Fw(X) - f.wcoord, X.top() - hb, nullptr, false, shaped);
            const T3DCoord s{std::max(Nl(X), Nl(S)), Fw(X), hb};
            if (BlockSpotAllowed(i, s)) AddSpot(s, false, Fl(X) - s.lcoord, Fw(S) - s.wcoord, X.top() - hb, nullptr, false, shaped);
        }
        if (X.box != nullptr && X.box->productType == ptSofa && X.config != nullptr && X.config->orientation == 1 &&
            X.rotation == 1 && X.config->partSpaces.size() >= 2) {
            const t3DSpace& p1 = X.config->partSpaces[0];
            const t3DSpace& p2 = X.config->partSpaces[1];
            // The room over the lower second part: it starts where the first part ends and fills
            // the height between the two, so parts 90 and 45 high give 45.
            const T3DCoord c{X.crd.lcoord + p1.length, X.crd.wcoord, X.crd.hcoord + p2.height};
            if (BlockSpotAllowed(i, c)) AddSpot(c, false, p2.length, p2.width, p1.height - p2.height, nullptr, false, 1);
        }
        if (!singleboxlayers && !(layered && !withSpaceSpots)) {
            const double h = (ownCorner && !X.shortlayer) ? top : X.toph;
            // A block of units spread apart carries only on its units: a top spot over each.
            ForEachCarryingRect(X, [&](const tRestRect& r) {
                // Clipped like the side spots: an area from 0 to 120 in a space starting at 80
                // gives a spot at 80 with a length of 40.
                const T3DCoord t{std::max(r.x0, Nl(S)), std::max(r.y0, Nw(S)), h};
                if (BlockSpotAllowed(i, t)) AddSpot(t, false, r.x1 - t.lcoord, r.y1 - t.wcoord, S.top() - h, X.config, true, shaped);
            });
        }
        if (!o.isKettrival && X.config != nullptr && X.config->TopType() == ttTapered) {
            const T3DCoord t{std::max(Nl(X) + X.config->TaperInsetLength(), Nl(S)),
                             std::max(Nw(X) + X.config->TaperInsetWidth(), Nw(S)), X.toph};
            if (BlockSpotAllowed(i, t))
                AddSpot(t, false, Fl(X) - t.lcoord, Fw(X) - t.wcoord, S.top() - X.toph, X.config, true, shaped);
        }
    }

    if (!layerCustomer) return;
    int32_t maxLayer = 0;
    for (const auto& b : blocks) maxLayer = std::max(maxLayer, b->layerix);
    // Treats each layer as one body: its bounding box gives a spot in front, one beside and one on
    // top, in place of the spots per block skipped above.
    for (int32_t layer = 0; layer <= maxLayer; ++layer) {
        double nl = kFar, nw = kFar, nb = kFar, fl = -kFar, fw = -kFar, ft = -kFar;
        bool any = false;
        for (const auto& b : blocks) {
            if (b->layerix != layer) continue;
            any = true;
            nl = std::min(nl, b->back());
            nw = std::min(nw, b->left());
            nb = std::min(nb, b->bottom());
            fl = std::max(fl, b->front());
            fw = std::max(fw, b->right());
            ft = std::max(ft, b->top());
        }
        // A layer number without blocks would leave the bounds at their huge starting values.
        if (!any) continue;
        // The layer counts as reaching at least half the container's length: one ending at 500 in
        // a container of 1200 is taken to 600, which also lengthens the side and top spots.
        if (o.isMarnovi) fl = std::max(fl, C.length / 2);
        AddSpot(T3DCoord{fl, nw, nb}, false, Fl(S) - fl, fw - nw, ft - nb, nullptr, false, 1);
        AddSpot(T3DCoord{nl, fw, nb}, false, fl - nl, Fw(S) - fw, ft - nb, nullptr, false, 1);
        // During a layered build the tops open up only while the newest block still belongs to an
        // earlier layer, that is, before the current layer has its first block.
        if (!layered || blocks.Last()->layerix < LayerNo)
            AddSpot(T3DCoord{nl, nw, ft}, false, fl - nl, fw - nw, S.top() - ft, nullptr, false, 1);
    }
}

}  // namespace trv::mpe
