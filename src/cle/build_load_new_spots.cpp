// Spots after a placement and spots made again: the spots a new block covers move to its front or
// side or go, a placed package opens its own front, side, top and seat spots, and when the load
// space changes the spots are rebuilt from the load space, zones, lost spaces and placed blocks.
// Every spot goes through AddSpot, which refuses, merges or parks it.
#include <algorithm>
#include <cstddef>
#include <string_view>

#include "cle/build_load.hpp"
#include "engine/container_shape.hpp"
#include "engine/unit_rest.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

// Compared whole and case-sensitively with the pallet's loading mode in InitialSpots, so another
// spelling counts as another mode.
constexpr std::string_view kTrolleyMode = "Trolley";

// Box types of this size call for the trolley's own start spots.
constexpr double kLargeBoxLength = 1300;
constexpr double kLargeBoxWidth = 600;

// One measure over its limit is enough, and the limits themselves do not count: 1200 by 650 is
// large through its width, 1300 by 600 is not. The boxes are judged by their own length and width,
// with no regard to how many are left to load.
bool LargeBoxesActive(const tBData& bd) noexcept {
    for (const tBoxInfo* b : bd.activeBoxes) {
        if (b->length > kLargeBoxLength || b->width > kLargeBoxWidth) return true;
    }
    return false;
}

// Spots over a box whose top is not ttFull get kind 1. A missing box counts as a full top and
// gives 0, so callers may pass a block's box pointer unchecked.
uint8_t SpotKind(const tBoxInfo* box) noexcept { return box != nullptr && box->topType != ttFull ? 1 : 0; }

}  // namespace

// ---- after a placement ----------------------------------------------------------------------------

void tBuildLoad::NewSpotsAfterBlock(const tBlockInfo& block) {
    // Shaped blocks and rolls leave the spots as they are.
    if (blocks.Count() == 0 || block.IsShaped() || (block.box != nullptr && block.box->IsRoll())) return;
    // Spots may lie up to this height difference below the block's bottom and still count as
    // covered by it.
    const double mhd = container->MaxHeightDiffAt(false, block.bottom());
    // A spot moved past these limits would have less room than the shortest or narrowest box
    // needs, so it is not moved there.
    const double frontLimit = space.front() - boxData->minLength;
    const double rightLimit = space.right() - boxData->minWidth;
    // Runs from the end because the body inserts at i + 1 and may remove entry i: the entries
    // still to be visited keep their index, and a fresh copy is not looked at again for the same
    // block.
    for (int32_t i = spots.Count() - 1; i >= 0; --i) {
        tSpotInfo& S = *spots[i];
        // A spot is covered when its corner lies in the block: the back and left faces count as
        // inside, the front and right faces do not. A spot moved to the front or right face is
        // therefore no longer covered by this block.
        const bool covered = TolLessEqual(block.back(), S.back()) && TolGreater(block.front(), S.back()) &&
                             TolLessEqual(block.left(), S.left()) && TolGreater(block.right(), S.left()) &&
                             TolGreaterEqual(S.bottom(), block.bottom() - mhd) && TolGreater(block.top(), S.bottom());
        if (!covered) continue;
        // One covered spot can become two. With a block from 0 to 100 in length and 0 to 80 in
        // width, a spot at (40, 30) gives a copy at (100, 30) and itself moves to (40, 80). A spot
        // at (0, 30) leaves just the copy, and one at (0, 0) goes without a successor.
        if (TolGreater(S.left(), block.left()) && TolLessEqual(block.front(), frontLimit)) {
            auto copy = NewSpot(S.crd, S.length, S.width, S.height);
            copy->sourceConfig = S.sourceConfig;
            copy->baseConfig = S.baseConfig;
            copy->sideConfig = S.sideConfig;
            copy->kind = S.kind;
            // The block now stands behind the copy, so it replaces the back neighbour while the
            // side neighbour is carried over. The original, moved to the right below, gets the
            // block as its side neighbour instead.
            copy->backConfig = block.config;
            copy->batch = currentBatch;
            copy->MoveTo(block.front(), diBackFront);
            spots.Insert(i + 1, std::move(copy));
        }
        // A spot neither moved aside stays inside the block: it goes, copied or not.
        if (TolGreater(S.back(), block.back()) && TolLessEqual(block.right(), rightLimit)) {
            S.MoveTo(block.right(), diLeftRight);
            S.sideConfig = block.config;
            S.batch = currentBatch;
        } else {
            // Safe for the loop only because the copy went in behind this entry; S still refers to
            // the spot at index i.
            RemoveSpot(&S, false, false);
        }
    }
}

// Blocks are taken in list order, each working on the list the previous one left. A spot moved to
// the front of one block and landing in a later block is moved on again by that one.
void tBuildLoad::NewSpotsAfterAllBlocks() {
    for (int32_t i = 0; i < blocks.Count(); ++i) NewSpotsAfterBlock(*blocks[i]);
}

// Picks the height for a front or side spot. The package's base height holds if something supports
// that point; otherwise the spot falls back to the height of the spot the package was placed on.
// Layer mode takes the old spot's height outright, and saved layers take the base height without a
// support test.
double tBuildLoad::SpotHeightAt(const T3DCoord& corner, const T3DCoord& spotCorner, double baseHeight) const noexcept {
    if (layerMode) return spotCorner.hcoord;
    if (!container->savedLayers && !PointSupported(T3DCoord{corner.lcoord, corner.wcoord, baseHeight})) {
        return spotCorner.hcoord;
    }
    return baseHeight;
}

void tBuildLoad::AddTopSpot(const T3DCoord& corner, bool noChecks, double l, double w, double h,
                            const tConfigInfo* config, uint8_t kind) {
    // AddSpot hands back null when it yields no spot, and then there is nothing to revive.
    if (tSpotInfo* s = AddSpot(corner, noChecks, l, w, h, config, true, kind)) ReviveParkedSpot(*s);
}

// Position is where the package stands, spotCorner the corner of the spot it was placed on; the
// two can differ. The front, side, top and seat parts each have their own conditions, and a second
// pass leaves out the front spot and, but for two options, the side spot.
void tBuildLoad::AddSpotsAtPackage(const tPackageInfo& package, const T3DCoord& position, const T3DCoord& spotCorner,
                                   bool noChecks, bool secondPass) {
    const TContainerInfo& C = *container;
    const tBData& bd = *boxData;
    const TXMLOptInfo& o = *options;
    const tConfigInfo& cfg = *package.config;
    const tBoxInfo& box = *package.box;
    const bool homogeneous = Homogeneous(package);
    if (o.isVantric && TolGreater(position.hcoord, 0)) return;

    // Under a varying floor the plan corner and base height come from the spot, while the top
    // height below is still counted from where the package stands.
    const T3DCoord base = C.floorVaries ? spotCorner : position;
    const uint8_t kind = SpotKind(&box);
    double h0 = package.height;
    // On a pallet, a mixed package takes the lower of its first two units as its height for spots
    // on top: units 300 and 250 high give 250. Taking the taller would put the top spot above the
    // lower unit.
    if (C.isPallet && !homogeneous && package.nh != 2 && package.slotCount >= 2) {
        const tBoxinpack u0 = package.Slot(0);
        const tBoxinpack u1 = package.Slot(1);
        if (u0.config != nullptr && u1.config != nullptr) h0 = std::min(u0.config->height, u1.config->height);
    }
    const double front = base.lcoord + package.length;
    const double right = base.wcoord + package.width;
    const double top = position.hcoord + h0;
    const double avail = C.AvailableWidth(position.lcoord, position.hcoord);
    // A package ending beyond this leaves less than the shortest box before the container's end.
    // Its side and top spots then run on to that end: with length 1200 and shortest box 300, a
    // package from 700 to 950 passes 900 and gives a length of 500, not 250.
    const double lengthEnd = C.length - bd.minLength;
    // The package's own height while the container's ceiling leaves room for one more box above.
    auto heightUpTo = [&](const T3DCoord& corner) {
        const double ceiling = C.CeilingHeightAt(corner.lcoord, corner.wcoord);
        return TolLessEqual(top, ceiling - bd.minHeight) ? package.height : ceiling - corner.hcoord;
    };

    if (!o.isWallLoading && !secondPass) {
        // The smaller of the two width coordinates is used, so a package shifted to the right of
        // its spot does not lose the strip in front of the gap.
        T3DCoord corner{position.lcoord + package.length, std::min(spotCorner.wcoord, position.wcoord), 0};
        corner.hcoord = SpotHeightAt(corner, spotCorner, base.hcoord);
        double L;
        const double spVol = space.DimsVolume();
        if (C.isPallet) {
            // On a pallet the front spot takes all the length up to the nearer of the load space's
            // front and the pallet's end.
            L = std::min(space.front(), C.length) - front;
        } else if (mixedSequences || TolLessEqual(savedEffectiveVolume, 0.6 * spVol)) {
            // An empty load space has no share to scale the length by.
            L = static_cast<double>(RoundHalfEven(SafeDiv(savedEffectiveVolume, spVol, 0.0) * C.length));
            // The length scaled by volume is first cut to what remains, then raised to the
            // shortest box, so the raise wins. A share of 0.25 in a container of 1200 gives 300
            // before these two steps.
            if (TolGreater(L, C.length - front)) L = C.length - front;
            L = std::max(L, bd.minLength);
        } else {
            L = std::min(space.front(), C.length) - front;
        }
        const double W = TolLessEqual(right, avail - bd.minWidth) ? package.width : avail - corner.wcoord;
        AddSpot(corner, noChecks, L, W, heightUpTo(corner), &cfg, false, 0);
    }

    const bool hzv = o.isHZV || o.isLomberk;
    // Boxes to be loaded on the outside open a side spot only when they stand at the left edge,
    // where the width coordinate is 0.
    if (!(box.loadOnOutside && TolGreater(base.wcoord, 0)) && !o.isVantric && (!secondPass || hzv)) {
        T3DCoord corner{std::min(position.lcoord, spotCorner.lcoord), position.wcoord + package.width, 0};
        corner.hcoord = SpotHeightAt(corner, spotCorner, base.hcoord);
        const double L = TolLessEqual(front, lengthEnd) ? package.length : C.length - corner.lcoord;
        const double W = std::min(space.right(), avail) - right;
        AddSpot(corner, noChecks, L, W, heightUpTo(corner), &cfg, false, 0);
    }

    if (!o.isVantric && !singleTypePattern && !layerMode && package.nh < space.stackLimit) {
        auto ceilingAbove = [&](const T3DCoord& corner) { return C.CeilingHeightAt(corner.lcoord, corner.wcoord) - top; };
        // Heights are set to 0 on both sides so that only a shift in plan counts as moved.
        const bool moved = CoordsDiffer(T3DCoord{position.lcoord, position.wcoord, 0},
                                        T3DCoord{spotCorner.lcoord, spotCorner.wcoord, 0});
        if ((!homogeneous || !box.noOverhangOnTop) && !package.TopOnly()) {
            T3DCoord corner{base.lcoord, base.wcoord, top};
            // When the package was shifted, the old spot's corner may lie off its top. The spot
            // then starts at the package's own corner.
            if (!PointSupported(corner)) corner = T3DCoord{position.lcoord, position.wcoord, top};
            const double dl = o.isStablePallet ? cfg.length : package.length;
            const double dw = o.isStablePallet ? cfg.width : package.width;
            double L = TolLessEqual(corner.lcoord + dl, lengthEnd) ? dl : C.length - corner.lcoord;
            double W = TolLessEqual(corner.wcoord + dw, avail - bd.minWidth)
                           ? dw
                           : C.AvailableWidth(corner.lcoord, top) - corner.wcoord;
            if (o.isStablePallet) {
                // An oblong spot, so that the next layer crosses this one.
                if (L <= W) {
                    // Length 300 by width 400 becomes 420 by 280, and 400 by 300 becomes 280 by
                    // 420: the shorter side grows past the longer one while the area stays nearly
                    // the same (0.98).
                    L *= 1.4;
                    W *= 0.7;
                } else {
                    L *= 0.7;
                    W *= 1.4;
                }
            }
            AddTopSpot(corner, noChecks, L, W, ceilingAbove(corner), &cfg, kind);
            // The top past a ceiling rise over the package, where the back of it lies under the low part.
            const double from = C.frontView ? corner.wcoord : corner.lcoord;
            // A spot that starts under a low ceiling is limited by it over its whole length. So
            // each rise at q gets a spot of its own, shortened by the part before it: starting at
            // 0 with length 600, a rise at 200 leaves 400.
            ForEachCeilingRiseOver(C, from, C.frontView ? corner.wcoord + dw : corner.lcoord + dl, top, bd.minHeight,
                                   [&](double q) {
                                       const T3DCoord at = C.frontView ? T3DCoord{corner.lcoord, q, top}
                                                                       : T3DCoord{q, corner.wcoord, top};
                                       const double Lq = C.frontView ? L : L - (q - from);
                                       const double Wq = C.frontView ? W - (q - from) : W;
                                       AddTopSpot(at, noChecks, Lq, Wq, ceilingAbove(at), &cfg, kind);
                                   });
            if (moved) {
                const T3DCoord at{position.lcoord, position.wcoord, top};
                const double L2 = TolLessEqual(front, lengthEnd) ? package.length : C.length - position.lcoord;
                const double W2 = TolLessEqual(right, avail - bd.minWidth) ? package.width : avail - position.wcoord;
                AddTopSpot(at, noChecks, L2, W2, ceilingAbove(at), &cfg, kind);
            }
        } else if (homogeneous && box.noOverhangOnTop) {
            // Where nothing may overhang, a spot is offered at each unit whose top is aligned, so
            // that boxes above can line up with single units. Each spot reaches to the package's
            // far end: offsets 0, 200 and 400 in a length of 600 give 600, 400 and 200.
            const bool offBase = CoordsDiffer(position, base);
            for (int32_t i = 0; i < package.slotCount; ++i) {
                if (!package.BoxTopAligned(i)) continue;
                const double offL = package.BoxOffsetL(i);
                const double offW = package.BoxOffsetW(i);
                auto unitSpot = [&](double l, double w) {
                    const T3DCoord corner{l, w, top};
                    const double L = TolGreater(front, lengthEnd) ? C.length - corner.lcoord : package.length - offL;
                    const double W = TolGreater(right, avail - bd.minWidth) ? avail - corner.wcoord : package.width - offW;
                    AddTopSpot(corner, noChecks, L, W, ceilingAbove(corner), &cfg, kind);
                };
                unitSpot(base.lcoord + offL, base.wcoord + offW);
                if (offBase) unitSpot(position.lcoord + offL, position.wcoord + offW);
            }
        }
        // A tapered top gets a further spot moved in by the taper insets. It goes through AddSpot
        // directly, so it does not revive a parked spot as AddTopSpot would.
        if (!package.TopOnly() && cfg.TopType() == ttTapered) {
            const T3DCoord corner{base.lcoord + cfg.TaperInsetLength(), base.wcoord + cfg.TaperInsetWidth(), top};
            const double L = TolLessEqual(front, lengthEnd) ? package.length : C.length - corner.lcoord;
            const double W = TolLessEqual(right, avail - bd.minWidth) ? package.width : avail - corner.wcoord;
            AddSpot(corner, noChecks, L, W, ceilingAbove(corner), &cfg, true, kind);
        }
    }

    if (package.IsSofa()) {
        const t3DObject* back = SofaPartShape(cfg, package.rotation, false);
        const t3DObject* seat = SofaPartShape(cfg, package.rotation, true);
        if (back != nullptr && seat != nullptr) {
            const T3DCoord corner{position.lcoord + package.sofaPartC.lcoord, position.wcoord + package.sofaPartC.wcoord,
                                  position.hcoord + package.sofaPartC.hcoord};
            // The room over the seat is as high as the back part rises above it: a back of 90 and
            // a seat of 40 leave 50.
            AddSpot(corner, noChecks, seat->length, seat->width, back->height - seat->height, &cfg, false, 0);
        }
    }
}

// ---- spots made again ------------------------------------------------------------------------------

void tBuildLoad::InitialSpots() {
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *options;
    // Both lists are emptied first; parked spots belong to the former load space and must not come
    // back into the new one.
    FreeAllSpots(spots);
    FreeAllSpots(parkedSpots);

    const T3DCoord c = space.crd;
    if (C.HasZones()) {
        AddSpot(c, true, space.length, space.width, space.height, nullptr, false, 0);
    } else if (C.floorVaries && TolGreater(C.FloorHeightAt(c.lcoord, c.wcoord), c.hcoord)) {
        // A floor raised at the corner: the spot stands on it, with the room over it. Inside the
        // floor, its room counted from the bottom, it drew blocks for a room the floor halves (a
        // floor raised 120 over the front half: 144 of 150 where all fit).
        const T3DCoord f{c.lcoord, c.wcoord, C.FloorHeightAt(c.lcoord, c.wcoord)};
        AddSpot(f, true, C.length, C.AvailableWidth(f.lcoord, f.hcoord), C.CeilingHeightAt(f.lcoord, f.wcoord) - f.hcoord,
                nullptr, false, 0);
    } else {
        AddSpot(c, true, C.length, C.AvailableWidth(c.lcoord, c.hcoord), C.CeilingHeightAt(c.lcoord, c.wcoord), nullptr,
                false, 0);
    }

    if (!C.savedLayers && !o.isWallLoading) {
        for (std::size_t z = 0; z < C.zones.size(); ++z) {
            const tZoneInfo& Z = C.zones[z];
            // The current zone is the load space itself, so its corners are not offered as
            // neighbours.
            if (static_cast<int32_t>(z) == zoneIndex || Z.generated) continue;
            AddSpot(T3DCoord{Z.front(), Z.left(), Z.bottom()}, false, space.front() - Z.front(), space.right() - Z.left(),
                    space.top() - Z.bottom(), nullptr, false, 0);
            AddSpot(T3DCoord{Z.back(), Z.right(), Z.bottom()}, false, space.front() - Z.back(), space.right() - Z.right(),
                    space.top() - Z.bottom(), nullptr, false, 0);
        }
    }

    if (o.isStablePallet && zoneIndex > 0 && static_cast<std::size_t>(zoneIndex) <= C.zones.size()) {
        const tZoneInfo& P = C.zones[static_cast<std::size_t>(zoneIndex) - 1];
        // Starts half the smallest box height below the top of the zone before this one: a top at
        // 1000 and a smallest height of 100 give 950.
        const T3DCoord corner{0, 0, P.top() - boxData->minHeight / 2};
        AddSpot(corner, false, space.front(), space.right(), space.top() - corner.hcoord, nullptr, false, 0);
    }

    const bool trolley = o.isVashtol && C.pallet.palletloadingmode == kTrolleyMode && LargeBoxesActive(*boxData);
    if (!o.isVantric && !trolley) {
        for (const tLostSpaceInfo& X : C.lostSpaces) {
            if (!X.Overlaps3DSpace(space)) continue;
            AddSpot(T3DCoord{X.front(), X.left(), X.bottom()}, false, space.front() - X.front(), space.right() - X.left(),
                    space.top() - X.bottom(), nullptr, false, 0);
            AddSpot(T3DCoord{X.back(), X.right(), X.bottom()}, false, space.front() - X.back(), space.right() - X.right(),
                    space.top() - X.bottom(), nullptr, false, 0);
            // A lost space that allows stacking also offers its top.
            if (!X.noStacking) {
                AddSpot(T3DCoord{X.back(), X.left(), X.top()}, false, space.front() - X.back(), space.right() - X.left(),
                        space.top() - X.top(), nullptr, false, 0);
            }
        }
        RecreateSpots(true);
    }

    const auto shapeCorner = [&](const T3DCoord& f) {
        AddSpot(f, false, space.front() - f.lcoord, space.right() - f.wcoord, space.top() - f.hcoord, nullptr, false, 0);
    };
    ForEachFloorCorner(C, space, shapeCorner);
    ForEachCeilingRiseCorner(C, space, boxData->minHeight, shapeCorner);
    // The order matters: all sources have added their spots by now, doubles go, then spots
    // starting at a lost space's own corner, and last the placed blocks push aside what they
    // cover. Spots added after that step could start inside a block.
    RemoveDuplicateSpots();
    for (const tLostSpaceInfo& X : C.lostSpaces) RemoveSpotsAt(X.crd);
    if (!C.savedLayers) NewSpotsAfterAllBlocks();
}

// A later block standing on this very corner would fill the spot at its start, so RecreateSpots
// does not offer it.
bool tBuildLoad::CornerTakenAfter(int32_t i, const T3DCoord& corner) const noexcept {
    for (int32_t j = i + 1; j < blocks.Count(); ++j) {
        if (!CoordsDiffer(blocks[j]->crd, corner)) return true;
    }
    return false;
}

// Offers spots around the placed blocks. With keep set, base spots and tops are offered in layer
// mode too; without it, layer mode offers the front and side spots of the current layer's blocks.
// Layers-first and stable pallets return early with spots of their own.
void tBuildLoad::RecreateSpots(bool keep) {
    if (blocks.Count() == 0) return;
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *options;
    SplitBlocks(true, false, false);

    if (!boxData->fixedBoxes.empty() && space.ContainsPoint(space.crd)) {
        const T3DCoord c = space.crd;
        AddSpot(c, true, space.front() - c.lcoord, space.right() - c.wcoord, space.top() - c.hcoord, nullptr, false, 0);
    }

    const double d = C.MaxHeightDiffAt(false, space.bottom());
    // Tops under this limit count as one low level, and m becomes the highest of them: with bottom
    // 0 and difference 10, tops of 8, 15 and 300 give 15. It stays 0 when no block qualifies.
    const double lowTops = space.bottom() + 2 * d;
    double m = 0;
    for (const auto& B : blocks) {
        if (B->TopviewOverlapping(space) && TolLess(B->top(), lowTops)) m = std::max(m, B->top());
    }
    auto baseSpot = [&](double h) {
        const T3DCoord p{0, 0, h};
        if (space.ContainsPoint(p)) AddSpot(p, true, space.front(), space.right(), space.top() - h, nullptr, false, 0);
    };
    if (keep && space.layerLoading) baseSpot(m);
    // Over a spread layer the corners the layer grows from miss the units below, which carry only
    // on their own footprints: a top spot over each unit of the layer the zone stands on.
    if (keep && C.savedLayers && C.pallet.spreadblocks) {
        for (const auto& B : blocks) {
            const double h = B->top();
            if (!B->TopviewOverlapping(space) || !TolEqual(h, space.bottom())) continue;
            ForEachCarryingRect(*B, [&](const tRestRect& r) {
                // The corner is clipped to the load space, and the far edges stay those of the
                // unit, so the spot does not reach over a gap.
                const T3DCoord c{std::max(space.back(), r.x0), std::max(space.left(), r.y0), h};
                if (space.ContainsPoint(c))
                    AddSpot(c, false, r.x1 - c.lcoord, r.y1 - c.wcoord, space.top() - h, B->config, true,
                            SpotKind(B->box));
            });
        }
    }

    if (keep && o.HasPalletMode(pmLayersFirst) && layerMode) {
        double m2 = 0;
        for (const auto& B : blocks) {
            // Looks just at low blocks that start in the back left quarter, since the base spot
            // starts at the corner (0, 0).
            if (TolLess(B->top(), lowTops) && B->back() < space.crd.lcoord + space.length / 2 &&
                B->left() < space.crd.wcoord + space.width / 2) {
                m2 = std::max(m2, B->top());
            }
        }
        baseSpot(m2);
        return;
    }

    if (o.isStablePallet) {
        double highest = 0;
        for (const auto& B : blocks) highest = std::max(highest, B->top());
        const double e = C.MaxHeightDiffAt(false, highest);
        for (const auto& Bp : blocks) {
            const tBlockInfo& B = *Bp;
            const bool origin = B.back() < 0.1 && B.left() < 0.1;
            // Apart from the block at the origin, only tops clearly below the highest one are
            // offered: with a highest top of 400 and a difference of 10, a top at 380 gets a spot
            // and one at 390 does not.
            if (!origin && !TolLess(B.top(), highest - e)) continue;
            const T3DCoord corner{B.back(), B.left(), B.top()};
            const uint8_t kind = SpotKind(B.box);
            if (origin) {
                // Turned, so that the layer above crosses the one below.
                const double l = B.config != nullptr ? B.config->width : B.width;
                const double w = B.config != nullptr ? B.config->length : B.length;
                AddSpot(corner, false, l, w, space.top() - B.top(), B.config, true, kind);
            } else {
                AddSpot(corner, false, space.front() - B.back(), space.right() - B.left(), space.top() - B.top(), B.config,
                        true, kind);
            }
        }
        return;
    }

    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& B = *blocks[i];
        // With saved layers, blocks numbered to another layer are passed over; blocks without a
        // layer number (below 1) still count.
        if (C.savedLayers && B.layer >= 1 && B.layer != layerNo) continue;
        if (!B.Overlaps3DSpace(space)) continue;
        const uint8_t kind = SpotKind(B.box);
        if ((!layerMode && B.layer < 1) || B.shortSpace || (layerMode && !keep && B.layer == layerNo)) {
            // A draw under 0.25 lets the front and side spots reach the top of the load space
            // instead of the block's own top. One draw serves both spots of the block, and moving
            // it out of this branch would shift the random sequence for all that follows.
            const bool tall = TolLess(NextRandom(), 0.25);
            const double T = tall ? space.top() : B.top();
            if (!o.isWallLoading) {
                const T3DCoord c{B.front(), std::max(space.left(), B.left()), std::max(space.bottom(), B.bottom())};
                if (!CornerTakenAfter(i, c)) {
                    AddSpot(c, false, space.front() - c.lcoord, B.right() - c.wcoord, T - c.hcoord, nullptr, false, kind);
                }
            }
            const T3DCoord c{std::max(space.back(), B.back()), B.right(), std::max(space.bottom(), B.bottom())};
            if (!CornerTakenAfter(i, c)) {
                AddSpot(c, false, B.front() - c.lcoord, space.right() - c.wcoord, T - c.hcoord, nullptr, false, kind);
            }
        }
        if (B.IsShaped() && B.config != nullptr && B.config->orientation == 1 && B.rotation == 1) {
            const t3DObject* R = SofaPartShape(*B.config, 1, false);
            const t3DObject* S = SofaPartShape(*B.config, 1, true);
            if (R != nullptr && S != nullptr) {
                // The seat lies in front of the back part for this one orientation and rotation,
                // so the corner moves forward by the back's length and up by the seat's height.
                const T3DCoord c{B.crd.lcoord + R->length, B.crd.wcoord, B.crd.hcoord + S->height};
                AddSpot(c, false, S->length, S->width, R->height - S->height, nullptr, false, 1);
            }
        }
        if (!singleTypePattern && (keep || !layerMode)) {
            // In layer loading the spots over all blocks share the level m, so small differences
            // in height do not split the next layer.
            const T3DCoord c{std::max(space.back(), B.back()), std::max(space.left(), B.left()),
                             space.layerLoading ? m : B.top()};
            if (!CornerTakenAfter(i, c)) {
                AddSpot(c, false, B.front() - c.lcoord, B.right() - c.wcoord, space.top() - c.hcoord, B.config, true, kind);
            }
            if (B.config != nullptr && B.config->TopType() == ttTapered) {
                const T3DCoord t{std::max(space.back(), B.back() + B.config->TaperInsetLength()),
                                 std::max(space.left(), B.left() + B.config->TaperInsetWidth()), B.top()};
                if (!CornerTakenAfter(i, t)) {
                    AddSpot(t, false, B.front() - t.lcoord, B.right() - t.wcoord, space.top() - B.top(), B.config, true,
                            kind);
                }
            }
        }
    }
}

bool tBuildLoad::BatchVolumeExceeded() const noexcept {
    // A batch volume of 0 means no limit, and without mixed sequences the limit does not apply. A
    // batch filled exactly to its volume does not count as exceeded.
    if (TolEqual(batchVolume, 0) || !mixedSequences) return false;
    return batchVolumeLoaded > batchVolume;
}

}  // namespace trv::cle
