// Placing a chosen package: the running counts and totals of the load, and the package recorded as
// placed blocks and footprint pieces (one block and one piece, one piece per column, or one block
// per unit). Also places the job's fixed boxes.
#include <algorithm>
#include <cstddef>

#include "cle/build_load.hpp"
#include "cle/overlap_check.hpp"
#include "engine/load_network.hpp"
#include "engine/place_rules.hpp"
#include "engine/stop_order.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

// Re-seating tests every unit against the placed pieces; beyond this many units of the job it no
// longer pays.
constexpr int32_t kReSeatUnitLimit = 100;

// Support code of a package the support check accepted without the pallet corner method.
constexpr int32_t kSupportedNormally = 4;

uint8_t BottomOnlyKind(bool bottomOnly) noexcept { return bottomOnly ? kBottomOnlyBit : 0; }

// Matches by address, so an equal configuration held elsewhere does not count. The result is -1
// when the configuration is not one of this box's own.
int32_t ConfigIndexOf(const tBoxInfo& box, const tConfigInfo* config) noexcept {
    for (std::size_t i = 0; i < box.configs.size(); ++i) {
        if (box.configs[i].get() == config) return static_cast<int32_t>(i);
    }
    return -1;
}

}  // namespace

// The room comes from the extraHigh values of the blocks below, so those must be set before
// anything is stacked on them. Both recording paths cap a new block's own extraHigh with this
// result.
int32_t tBuildLoad::StackLimitBelow(const tPackageInfo& package, const tBlockInfo& block) const noexcept {
    return StackRoomBelow(blocks, block, package.config->stackId, AtFloorLevel(block.bottom()), *container,
                          [](const tBlockInfo& b) { return b.extraHigh; });
}

// Fills what both recording paths share. It takes the box, rotation and configuration index from
// the package, and RecordUnit overwrites these three afterwards because a slot of a mixed package
// can hold another box. Sizes, weight, counts and extraHigh are left to the caller.
void tBuildLoad::FillBlock(tBlockInfo& block, const tPackageInfo& package, const tConfigInfo& config, bool fixed) const {
    block.box = package.box;
    block.rotation = package.rotation;
    block.config = &config;
    block.configIndex = ConfigIndexOf(*package.box, &config);
    block.topOnly = config.TopOnly();
    block.stackid = config.stackId;
    block.batch = currentBatch;
    block.packageKey = config.stackCode;
    if (layerMode) {
        block.layer = layerNo;
        // True when the load space is shorter than 95% of the container: with a container of 1200
        // the bound is 1140, so a space of 1100 sets it and one of 1150 does not.
        block.shortSpace = container->length * 0.95 > space.length;
    }
    block.zoneIndex = zoneIndex;
    block.lowestheightcrdleft = 0;
    block.placementNo = placementCount;
    block.fixed = fixed;
}

// Builds the block but does not put it in the block list: the caller owns it, may still lower it,
// and adds it afterwards. The return value tells whether the units nest.
bool tBuildLoad::AddBlockFromPackage(const tPackageInfo& package, bool fixed, std::unique_ptr<tBlockInfo>& block,
                                     const T3DCoord& crd, double length, double width) {
    const tConfigInfo& cfg = *package.config;
    block = blocks.NewBlock(crd, length, width, package.height);
    FillBlock(*block, package, cfg, fixed);
    block->packageKey2 = package.supportCode;
    block->numdeep = package.nl;
    block->numwide = package.nw;
    block->numhigh = package.nh;
    block->weight = package.weight;
    // The units that may still go on top: with maxStack 5, room for 3 on the blocks below and a
    // package 2 high, min(5, 3) - 2 leaves 1. Needs the block's coordinates, which NewBlock has
    // set.
    block->extraHigh = std::min(cfg.maxStack, StackLimitBelow(package, *block)) - package.nh;
    block->nested = package.nh > 1 && cfg.UsesNesting();
    return block->nested;
}

// True for a package of several slots, one unit high, that stands away from the spot's corner and
// lies before that corner on no axis. Going back to the corner can then only move units towards
// the origin.
bool tBuildLoad::PackageMoved(const tPackageInfo& package, const T3DCoord& position, const T3DCoord& spotCorner) const noexcept {
    if (package.slotCount == 1 || package.nh > 1 || !CoordsDiffer(position, spotCorner)) return false;
    return !(TolGreater(spotCorner.lcoord, position.lcoord) || TolGreater(spotCorner.wcoord, position.wcoord) ||
             TolGreater(spotCorner.hcoord, position.hcoord));
}

// Decides whether the units of a moved package may each try the spot's own corner. One failed
// condition is enough to keep them where the package stands. The answer also feeds
// PackageUnitWise, and the real test of each place is left to ReSeatFits.
bool tBuildLoad::PackageReSeats(const tPackageInfo& package, bool moved) const noexcept {
    const TContainerInfo& C = *container;
    const tConfigInfo& cfg = *package.config;
    if (!moved || package.IsCombination() || package.box->noOverhangOnTop) return false;
    // The space may not be taller than the stack limit can fill: height 240 over a unit height of
    // 50 gives 4 layers, so a maxStack of 3 refuses. A unit height of 0 gives 0 layers and passes.
    if (cfg.maxStack < Trunc32(SafeDiv(space.height, cfg.height, 0.0))) return false;
    if (boxData->topTypesUsed || package.IsSofa() || package.IsRoll() || space.startCorner != 0) return false;
    if (options->isWallLoading || C.settings.nocrossstacking || C.cogWidthLimited || C.OverhangAllowed()) return false;
    // The axles and the shift they need were judged with the package where the check put it.
    if (C.hasAxleLimits) return false;
    if (cfg.stackQty > 1 && Homogeneous(package)) return false;
    return boxData->totalUnits <= kReSeatUnitLimit;
}

// Chooses between one block per unit and RecordHomogeneous. The tests run in order and the first
// that applies decides, so moving one changes the outcome for packages that meet several. A
// combination comes first because its slots need blocks of their own in every case.
bool tBuildLoad::PackageUnitWise(const tPackageInfo& package, const T3DCoord& position, bool reSeat) const noexcept {
    const TContainerInfo& C = *container;
    const tConfigInfo& cfg = *package.config;
    const tBoxInfo& box = *package.box;
    const bool homogeneous = Homogeneous(package);
    if (package.IsCombination()) return true;
    if (package.slotCount == 1) return false;
    // Units that sink into each other stay one block: 3 units of 40 in a package 100 high give 120
    // > 100. Separate blocks at full unit height would not fit in the package's height.
    if (homogeneous && package.nh > 1 && TolGreater(package.nh * cfg.height, package.height)) return false;
    if (package.IsSofa()) return true;
    if (C.isPallet) return false;
    if (box.supportsSameFootprintOnly || box.thirdFootprintFlag || box.noOverhangOnTop || options->isWallLoading ||
        C.length / 10 > C.settings.absmaxunitunderhangontop) {
        return true;
    }
    if (box.boltedInPlace || (homogeneous && package.nh > 1)) return false;
    // Compares slot 1 with the package's lead box; later slots are not looked at.
    const bool secondDiffers = package.slotCount > 1 && package.Slot(1).box != &box;
    if (space.startCorner != 0) {
        if (options->isVantric) {
            // With a start corner set, the package is split once its front passes the back of the
            // middle gap.
            return C.middleGap.has_value() && TolGreater(position.lcoord + package.length, C.middleGap->back());
        }
        return secondDiffers;
    }
    if (package.IsRoll() || (cfg.stackQty > 1 && homogeneous) || C.settings.nocrossstacking || C.cogWidthLimited) {
        return secondDiffers;
    }
    if (C.OverhangAllowed()) return false;
    return reSeat || secondDiffers;
}

// Creates the piece and copies the package's stacking rules to it, but leaves the rectangles to
// SetupFootprintPiece. Callers first change height, position or unit counts and then run that
// set-up, since it reads the piece's final place.
tOverlapInfo& tBuildLoad::AddPackagePiece(const tPackageInfo& package, const T3DCoord& at, double length, double width,
                                          uint8_t kind, uint8_t roundAxis, double weightBudget) {
    const tConfigInfo& cfg = *package.config;
    const tBoxInfo& box = *package.box;
    tOverlapInfo& p = AddFootprintPiece(at, kind, roundAxis, length, width, package.height);
    p.stackCode = cfg.stackCode;
    p.stackIdOnly = package.TopOnly();
    p.noOverhangOnTop = box.noOverhangOnTop;
    p.sameFootprintOnly = box.supportsSameFootprintOnly;
    p.sameGridOnly = box.thirdFootprintFlag;
    p.sequence = package.sequence;
    p.zoneIndex = zoneIndex;
    p.config = &cfg;
    p.stackid = cfg.stackId;
    p.weightBudget = weightBudget;
    return p;
}

// Needs the normal support code and one of two cases: a stable pallet whose load space is lower
// than the container, or a gripper load in the lower 33% of the height. With a height of 150, that
// is a position below 49.5.
bool tBuildLoad::SpreadsOnPallet(const tPackageInfo& package, const T3DCoord& position) const noexcept {
    if (options->isHZV || options->isLomberk || package.supportCode != kSupportedNormally) return false;
    const TContainerInfo& C = *container;
    return (options->isStablePallet && TolGreater(C.height, space.height)) ||
           (C.gripperLoaded && C.height * 0.33 > position.hcoord);
}

bool tBuildLoad::ShiftedSupportOk(tPackageInfo& package, const T3DCoord& at) noexcept {
    // A rejected shift leaves the package as it was accepted where the builder put it.
    const int32_t code = package.supportCode;
    // On success the package keeps the support code it has after the check at the shifted place,
    // and the block made later copies it into packageKey2.
    if (SupportOk(package, at)) return true;
    package.supportCode = code;
    return false;
}

// Moves or stretches the package towards the pallet's far edges, changing at, length and width in
// place. The result holds just the moves of single columns, which still need a support check; a
// stretch of several columns is not reported. Length is handled first, so the width step already
// sees the shifted length coordinate.
T3DCoord tBuildLoad::PalletSpreadShift(const tPackageInfo& package, T3DCoord& at, double& length,
                                       double& width) const noexcept {
    T3DCoord noted{0, 0, 0};
    const TContainerInfo& C = *container;
    if (!C.isPallet || !C.pallet.spreadblocks) return noted;
    const tConfigInfo& cfg = *package.config;
    const double unsupported = 1 - cfg.SupportFactor(C);

    // One axis: coord is the position's coordinate on it, size the stretched extent, note the
    // move the support check must still accept.
    const auto spreadAlong = [&](bool alongLength, double& coord, double& size, double& note) {
        const double own = alongLength ? package.length : package.width;
        const double smallest = alongLength ? boxData->minLength : boxData->minWidth;
        const double start = alongLength ? space.back() : space.left();
        const double end = alongLength ? C.length : C.width;
        // Acts just on the last package before the far edge, where no other box fits behind it.
        // With end 120, smallest size 20, coordinate 60 and own size 50, the front at 110 lies
        // beyond 100, so the rest may be used up.
        if (!TolGreater(coord, start) || !TolGreater(coord + own, end - smallest)) return;
        const double palletEnd = alongLength ? C.PalletLength() : C.PalletWidth();
        const double gap = alongLength ? C.spreadGapL : C.spreadGapW;
        const double front = coord + own;
        const int32_t n = alongLength ? package.nl : package.nw;
        // Spread apart, an upright pinwheel's upper units would lose the pattern that carries them.
        if (n >= 2 && package.IsUprightPinwheel()) return;
        if (n < 2) {
            // A single column moves by the smallest of the pallet room left, the spread gap and
            // the share that may hang free. With 10 left, gap 5 and a unit of 50 at support factor
            // 0.75 (12.5), the move is 5.
            double f = std::min({palletEnd - front, gap, unsupported * (alongLength ? cfg.length : cfg.width)});
            if (!TolGreater(f, 0)) return;
            // The package's back probe must stay on what carries it.
            const T3DCoord far{at.lcoord + package.length, at.wcoord + package.width, at.hcoord + package.height};
            const tPieceRect ext = SupportExtents(at, far, alongLength, !alongLength, cfg.stackId);
            const double probe = alongLength ? package.supportStartL : package.supportStartW;
            // This reduces to the support's far edge minus the probe's present place. With
            // coordinate 60, probe offset 20 and support up to 83, the probe is at 80 and the move
            // is cut to 3.
            f = std::min(f, (alongLength ? ext.front : ext.right) + own - probe - front);
            if (!TolGreater(f, 0)) return;
            coord += f;
            note = f;
        } else if (TolGreater(coord, 0)) {
            // Several columns share the slack, one part before the first and one between each
            // pair. For 3 columns with gap 2 and 9 left, f is 6: the start moves by 2, the size
            // grows by 4, and the front ends 6 further on.
            const double f = std::min(n * gap, palletEnd - front);
            if (!TolGreater(f, 0)) return;
            coord += f / n;
            size = own + (n - 1) * f / n;
        } else {
            size = std::min(std::max(palletEnd - coord, own), own + (n - 1) * gap);
        }
    };
    spreadAlong(true, at.lcoord, length, noted.lcoord);
    spreadAlong(false, at.wcoord, width, noted.wcoord);
    return noted;
}

// Applies the spread and has reported moves checked. True also covers the case where nothing moved
// or columns were just stretched, so it means the place may be used, not that the package moved.
bool tBuildLoad::SpreadSupported(tPackageInfo& package, T3DCoord& at, double& length, double& width) noexcept {
    const T3DCoord before = at;
    const T3DCoord noted = PalletSpreadShift(package, at, length, width);
    if ((noted.lcoord == 0 && noted.wcoord == 0) || ShiftedSupportOk(package, at)) return true;
    // Only the checked moves go back; a stretch of several columns stays.
    if (noted.lcoord != 0) at.lcoord = before.lcoord;
    if (noted.wcoord != 0) at.wcoord = before.wcoord;
    return false;
}

// Closes the rest gap at the pallet edge for an upright package with a structured top. Both axes
// are checked as one move, so a refusal drops both, even if one alone would have passed.
bool tBuildLoad::StructuredTopEdgeShift(tPackageInfo& package, T3DCoord& place, T3DCoord& position) noexcept {
    const TContainerInfo& C = *container;
    const double f = EdgeTakeUpGap(package.nl == 1, boxData->minLength, C.length, C.PalletLength(), C.spreadGapL,
                                   place.lcoord + package.length);
    const double g = EdgeTakeUpGap(package.nw == 1, boxData->minWidth, C.width, C.PalletWidth(), C.spreadGapW,
                                   place.wcoord + package.width);
    if (f == 0 && g == 0) return false;
    const T3DCoord before = place;
    place.lcoord += f;
    place.wcoord += g;
    if (!ShiftedSupportOk(package, place)) {
        place = before;
        return false;
    }
    // The package position moves along with the unit. PlacePackage hands the same position to
    // RecordUnit for the later slots, so they take over the shift and the pattern stays together.
    position.lcoord += f;
    position.wcoord += g;
    ExtentsAfterShift(position, package.length, package.width, package.height);
    return true;
}

// The extents can grow but not shrink. The used height is left alone because these shifts run
// along length and width.
void tBuildLoad::ExtentsAfterShift(const T3DCoord& position, double length, double width, double height) noexcept {
    usedLength = std::max(usedLength, position.lcoord + length);
    usedWidth = std::max(usedWidth, position.wcoord + width);
    UpdateZoneUsedExtents(position, length, width, height);
}

// Tells whether the weight must be followed column by column. Without heavy stack risk it is false
// at once; otherwise a limit on the package's own configuration is enough, and just without one
// are the pieces below searched.
bool tBuildLoad::WeightGoesDownByUnit(const tPackageInfo& package, const T3DCoord& position) const noexcept {
    if (!boxData->heavyStackRisk) return false;
    if (package.config != nullptr && package.config->maxSupportedWeight < kUnlimitedValue) return true;
    const T3DCoord end{position.lcoord + package.length, position.wcoord + package.width,
                       position.hcoord + package.height};
    return tLoadNetwork::BearsOnLimit(supportPieces, position, end,
                                      container->MaxHeightDiffAt(false, position.hcoord));
}

// Records a package of equal units in two parts: the pieces that later support checks read, as
// one, one per column or two for a sofa, and then a single block. The pieces come first and use
// the position before the block's own spread changes it.
void tBuildLoad::RecordHomogeneous(tPackageInfo& package, T3DCoord& position, bool fixed) {
    const tConfigInfo& cfg = *package.config;
    const tBoxInfo& box = *package.box;
    const int32_t nl = package.nl;
    const int32_t nw = package.nw;
    // Fixed boxes stand where the job put them; sofas keep the height the check found.
    const bool lowers = !fixed && !boxData->sofasUsed;
    const bool spread = SpreadsOnPallet(package, position);
    // One piece per column is needed when units carry a limited weight, the stack limit ends below
    // the space height, the columns stand apart or the top is tapered. One piece over the whole
    // package would hide gaps: 3 units of 40 in a length of 130 leave 10 uncovered.
    const bool columns = cfg.HasMaxSupportedWeight() || WeightGoesDownByUnit(package, position) ||
                         cfg.maxStack < Trunc32(SafeDiv(space.height, cfg.height, 0.0)) ||
                         TolGreater(package.length, nl * cfg.length) || TolGreater(package.width, nw * cfg.width) ||
                         box.topType == ttTapered;

    if (package.IsSofa()) {
        const t3DObject* back = SofaPartShape(cfg, package.rotation, false);
        const t3DObject* seat = SofaPartShape(cfg, package.rotation, true);
        const T3DCoord offsets[2] = {package.sofaPartA, package.sofaPartB};
        const t3DObject* shapes[2] = {back, seat};
        for (int k = 0; k < 2; ++k) {
            // A shape the configuration does not give is skipped, so a sofa can end up with one
            // piece or none.
            if (shapes[k] == nullptr) continue;
            const T3DCoord at{position.lcoord + offsets[k].lcoord, position.wcoord + offsets[k].wcoord,
                              position.hcoord + offsets[k].hcoord};
            tOverlapInfo& p = AddPackagePiece(package, at, shapes[k]->length, shapes[k]->width,
                                              BottomOnlyKind(package.BottomOnly()), kNotRound, package.supportedWeight);
            // The part's own height replaces the package height before the set-up runs.
            p.height = shapes[k]->height;
            SetupFootprintPiece(p, true, true);
        }
    } else if (columns) {
        // What a column can still carry on its bottom unit: a limit of 500 with 3 units of 100 in
        // height leaves 500 - 2 * 100 = 300 for later packages.
        const double budget = cfg.maxSupportedWeight - (package.nh - 1) * cfg.stackWeight;
        for (int32_t j = 0; j < nl; ++j) {
            for (int32_t k = 0; k < nw; ++k) {
                // Spreads the columns evenly so that the last one ends at the package's edge:
                // length 130, unit 40 and 3 columns give offsets 0, 45 and 90. A single column
                // takes 0, which avoids dividing by zero.
                const double dl = nl > 1 ? j * (package.length - cfg.length) / (nl - 1) : 0;
                const double dw = nw > 1 ? k * (package.width - cfg.width) / (nw - 1) : 0;
                tOverlapInfo& p = AddPackagePiece(package, T3DCoord{position.lcoord + dl, position.wcoord + dw, position.hcoord},
                                                  cfg.length, cfg.width, BottomOnlyKind(cfg.BottomOnly()), package.rollAxis,
                                                  budget);
                // A side is open where no column of this package stands next to it; a lone column
                // is open on all four.
                p.sideOpen[kSideBack] = j == 0;
                p.sideOpen[kSideFront] = j == nl - 1;
                p.sideOpen[kSideLeft] = k == 0;
                p.sideOpen[kSideRight] = k == nw - 1;
                // Lowering comes before the set-up because the support and raised floor tests read
                // the piece's height.
                if (!container->isPallet && (spread || nl * nw == 1) && lowers) LowerPiece(p);
                SetupFootprintPiece(p, true, true);
            }
        }
    } else {
        T3DCoord at = position;
        double length = package.length;
        double width = package.width;
        // Works on copies, so the piece spreads while position keeps its value for the block's own
        // spread further down.
        if (spread) SpreadSupported(package, at, length, width);
        tOverlapInfo& p = AddPackagePiece(package, at, length, width, BottomOnlyKind(package.BottomOnly()),
                                          package.rollAxis, package.supportedWeight);
        p.unitsAlongL = nl;
        p.unitsAcrossW = nw;
        if (nl * nw == 1 && lowers) LowerPiece(p);
        SetupFootprintPiece(p, true, true);
    }

    double length = package.length;
    double width = package.width;
    // This time position itself moves, and the caller sees it. The extents from PlacePackage
    // covered the unspread package and are raised here.
    if (spread && SpreadSupported(package, position, length, width)) {
        ExtentsAfterShift(position, length, width, package.height);
    }
    std::unique_ptr<tBlockInfo> block;
    AddBlockFromPackage(package, fixed, block, position, length, width);
    // The block is lowered while still outside the block list, and its extents are taken at the
    // final height.
    if (lowers && (spread || nl * nw == 1)) LowerOntoSupport(*block);
    UpdateUsedExtents(*block);
    // The reference is taken before the move empties the pointer; ExpandIfComplex still needs the
    // block once the list owns it.
    tBlockInfo& placed = *block;
    blocks.Add(std::move(block));
    // A package spread on a pallet stays one block.
    if (!spread) ExpandIfComplex(placed, cfg);
}

// Each rotation has two neighbouring entries, the back at the even index and the seat at the odd
// one, so the seat at rotation 1 is entry 3. A rotation outside 0 to 3 is clamped, and an unused
// or out of range index gives null.
const t3DObject* tBuildLoad::SofaPartShape(const tConfigInfo& config, int32_t rotation, bool seat) const noexcept {
    const int32_t r = std::clamp(rotation, 0, 3);
    const int32_t ix = config.shapeIndex[static_cast<std::size_t>(2 * r + (seat ? 1 : 0))];
    if (ix < 0 || static_cast<std::size_t>(ix) >= boxData->shapes.size()) return nullptr;
    return &boxData->shapes[static_cast<std::size_t>(ix)];
}

// Replaces a block that has part spaces with blocks for its parts. The block must already be in
// the list, and callers may not touch it afterwards, since it is freed when parts were added.
void tBuildLoad::ExpandIfComplex(tBlockInfo& block, const tConfigInfo& config) {
    if (!config.HasPartSpaces() || config.isPredefinedLayer) return;
    const int32_t before = blocks.Count();
    block.ExpandComplexParts(blocks, *options, loadedVolume);
    // An unchanged count means no parts were made, so the whole block stays.
    if (blocks.Count() == before) return;
    blocks.FreeBlock(blocks.IndexOf(&block));
    // The pieces still describe the whole block, so they are made anew from the parts.
    RebuildFootprintPieces(true);
}

void tBuildLoad::RebuildFootprintPieces(bool onlyInSpace) {
    // Rebuilt pieces would lose the weight they carry.
    if (boxData->heavyStackRisk) return;
    // All pieces go, also those outside the load space. With onlyInSpace set, just blocks that
    // overlap the space get pieces again.
    ClearFootprintPieces();
    for (const auto& b : blocks) {
        if (!onlyInSpace || b->Overlaps3DSpace(space)) AddPiecesForBlock(*b);
    }
}

// Tests one unit at the spot's corner against walls, ceiling, floor and container shape, then stop
// order, round shapes and lost space. The floor is checked at two opposite corners of the unit. A
// refusal is harmless: RecordUnit then uses the place inside the package.
bool tBuildLoad::ReSeatFits(const tPackageInfo& package, const tConfigInfo& c, int32_t rotation,
                            const T3DCoord& r) {
    const TContainerInfo& C = *container;
    const double along = package.IsSofa() && rotation % 2 == 1 ? c.width : c.length;
    if (!TolLessEqual(r.lcoord + along, C.length) || !TolLessEqual(r.wcoord + c.width, C.AvailableWidth(r.lcoord, r.hcoord)) ||
        !TolLessEqual(r.hcoord + c.height, C.CeilingHeightAt(r.lcoord, r.wcoord)) ||
        !TolGreaterEqual(r.hcoord, C.FloorHeightAt(r.lcoord, r.wcoord)) ||
        !TolGreaterEqual(r.hcoord, C.FloorHeightAt(r.lcoord + c.length, r.wcoord + c.width)) ||
        !C.ShapeAdmits(t3DSpace(along, package.IsSofa() && rotation % 2 == 1 ? c.length : c.width, c.height, r))) {
        return false;
    }
    // The check judged the stop order where it put the package (moved, maybe, beside a fixed box
    // of an earlier stop): nearer the spot's corner, and lowered onto what is under it there
    // (RecordUnit), the unit may come under or behind a unit of an earlier stop.
    const TXMLOptInfo& o = *options;
    if (boxData->numBatches > 1 && !o.isTressunCarsResh && !o.isZZZ) {
        t3DSpace unit(along, package.IsSofa() && rotation % 2 == 1 ? c.length : c.width, c.height, r);
        if (!boxData->sofasUsed) LowerOntoSupport(unit);
        if (StopOrderBrokenAt(blocks, package.sequence, o.maxseqlookahead, StopPlaceOf(unit), StopDoorOf(C),
                              [this, &C](const tBlockInfo& b) { return StopZonesApart(C, b.zoneIndex, zoneIndex); }))
            return false;
    }
    // Without an overlap resolver nothing can show the place free: the unit keeps its place.
    if (overlapCheck == nullptr) return false;
    if (overlapCheck->RoundShapeOverlap(c, r) || overlapCheck->OverlapsLostSpace(c, r)) return false;
    return true;
}

// Books an accepted package into the load. Totals and counters come first, then the decision how
// to record it, then blocks and pieces, and last the values computed from the blocks. Steps 9 and
// 10 compare with the load so far, so they must stay ahead of the recording.
void tBuildLoad::PlacePackage(tPackageInfo& package, T3DCoord& position, bool fixed, const T3DCoord& spotCorner) {
    const TContainerInfo& C = *container;
    const TXMLOptInfo& o = *options;
    const TXMLSettings& st = C.settings;
    tBoxInfo& box = *package.box;
    const tConfigInfo& cfg = *package.config;
    const bool homogeneous = Homogeneous(package);
    const int32_t boxes = package.units;

    // 1. placement counter
    if (currentBox == nullptr) ++placementCount;

    // 2. the box type the build continues with
    if (!o.isVantric) {
        // Step 1 has already read the old value: while a type is being continued, its packages
        // share one placement number. A masterId of -1 ends the run, so the next package gets a
        // new number.
        currentBox = box.masterId != -1 ? &box : nullptr;
        lastPackage = nullptr;
    } else {
        // At most one box left counts as the end of the type: 5 remaining less a package of 4
        // leaves 1.
        const bool lastOfType = homogeneous && PerBox(boxRemaining, box) - boxes <= 1;
        const double sepBack = C.middleGap.has_value() ? C.middleGap->back() : kUnlimitedValue;
        currentBox = !lastOfType && package.nh < 2 && TolLessEqual(position.lcoord + package.length, sepBack) ? &box : nullptr;
        // Alternates: a mixed package with a stack code sets it, and the next package clears it
        // again.
        lastPackage = !homogeneous && cfg.HasStackCode() && lastPackage == nullptr ? &box : nullptr;
    }

    // 3. totals
    loadedVolume += package.volume;
    effectiveVolume += package.origVolume;
    effectiveVolume2 += package.grossOrigVolume;
    if (package.optional) {
        optionalVolume += package.volume;
        optionalWeight += package.weight;
    } else {
        requiredVolume += package.volume;
    }
    loadedWeight += package.weight;
    loadedCost += package.cost;
    loadedQValue += package.qvalue;
    if (firstBox == nullptr) firstBox = &box;
    nothingPlaced = false;
    zoneVolume += package.volume;
    batchVolumeLoaded += package.volume;
    pendingVolumeDone += package.volume;
    zoneWeight += package.weight;
    zoneUnits += boxes;

    // 4. used extents
    UpdateZoneUsedExtents(position, package.length, package.width, package.height);
    usedLength = std::max(usedLength, position.lcoord + package.length);
    usedWidth = std::max(usedWidth, position.wcoord + package.width);
    usedHeight = std::max(usedHeight, position.hcoord + package.height);

    // 5. supported weight
    if (boxData->heavyStackRisk) DistributePackageWeight(package, position);

    // 6. counters
    if (package.IsCombination()) ++searchCount5;
    if (cfg.HasStackCode() && package.nh == 1) descriptionCount -= package.slotCount * cfg.units;
    if (!package.loadOnOutside) sideAreaUsed += WallFaceArea(package, position);
    if (package.optional) optionalVolumeAlt += package.volume;
    allRolls = allRolls && package.IsRoll();

    // 7. current layer
    if (layerMode) {
        // A second box type clears the flag for the whole layer; returning to the first type does
        // not set it again.
        if (curLayer.box != nullptr && curLayer.box != &box) curLayer.singleBox = false;
        curLayer.box = &box;
        curLayer.maxPackageHeight = std::max(curLayer.maxPackageHeight, package.height);
        curLayer.minPackageHeight = std::min(curLayer.minPackageHeight, package.minUnitHeight);
        curLayer.grossArea += package.NetFootprintArea(st.unitlengthmargin, st.unitwidthmargin);
        curLayer.area += package.FootPrint(st.unitlengthmargin, st.unitwidthmargin);
        curLayer.packageSum += package.weight;
        curLayer.largestUnitFootprint = std::max(curLayer.largestUnitFootprint, cfg.FootPrint());
        curLayer.units += package.slotCount;
    }

    // 8. how the package is recorded
    const bool moved = PackageMoved(package, position, spotCorner);
    // Follows from moved and feeds unitWise. A package may be allowed to re-seat and still be
    // recorded whole, because PackageUnitWise can refuse earlier.
    const bool reSeat = PackageReSeats(package, moved);
    const bool unitWise = PackageUnitWise(package, position, reSeat);

    // 9. different box types and orders
    if (DiffBoxTargetActive()) {
        for (int32_t i = 0; i < package.slotCount; ++i) {
            if (!NewBoxTypeInPackage(package, i)) continue;
            ++blockCountA;
            // All slots hold the same box, so one new type is counted once and not per slot.
            if (homogeneous) break;
        }
    }
    if (POLimitActive()) {
        bool poLoaded = false;
        // Looks at the blocks already placed. Run after the recording, it would find this
        // package's own order and count nothing.
        for (const auto& b : blocks) poLoaded = poLoaded || (b->box != nullptr && b->box->po == box.po);
        if (!poLoaded) ++blockCountB;
    }

    // 10. sameness
    if (blocks.Count() > 0) {
        const tBlockInfo& first = *blocks[0];
        openSideSwitch = openSideSwitch && homogeneous && first.box == &box && first.config != nullptr &&
                         first.config->orientation == cfg.orientation;
    }

    // 11. per unit
    if (!homogeneous || reSeat || unitWise || st.keepitemsinonecontainer) {
        for (int32_t i = 0; i < package.slotCount; ++i) {
            const tBoxinpack s = package.Slot(i);
            if (s.box == nullptr || s.config == nullptr) continue;
            tBoxInfo& b = *s.box;
            const int32_t n = s.config->units;
            if (st.keepitemsinonecontainer) {
                if (!BoxStarted(b)) {
                    // The first unit of a type books everything of it that fits, and each placed
                    // unit takes its share off. With 10 fitting at volume 2, the first single unit
                    // leaves 20 - 2 = 18 still to come.
                    const int32_t fit = b.MaxFitInContainer(C, b.remaining, o.configsequenceisstrict);
                    descriptionValue1 += b.UnitVolume() * fit;
                    descriptionValue2 += b.UnitWeight() * fit;
                }
                descriptionValue1 -= b.UnitVolume() * n;
                descriptionValue2 -= b.UnitWeight() * n;
            }
            AddToPerBox(boxRemaining, b, -n);
            AddToPerBox(boxRemainingAtReset, b, n);
            // The condition is the exact opposite of the one in step 12, so a package is recorded
            // either by units or whole, never both. The loop may also run just for the counts.
            if (unitWise || !homogeneous) RecordUnit(package, i, position, spotCorner, fixed, reSeat);
            numUnits += n;
        }
    } else {
        AddToPerBox(boxRemaining, box, -boxes);
        // Called after the count went down, so it sees what is left once this package is placed.
        box.NextPriority(PerBox(boxRemaining, box));
        numUnits += boxes;
        AddToPerBox(boxRemainingAtReset, box, boxes);
    }

    // 12. a plain package: one block
    if (homogeneous && !unitWise) RecordHomogeneous(package, position, fixed);

    // 13. layer end
    if (layerMode && (AtFloorLevel(position.hcoord) || LayerAreaReached())) savedLastBlock = blocks.Count() - 1;

    // 14. closing
    if (boxData->heavyStackRisk) PropagateSupportLimits();
    // Both centres wait until the blocks exist: zoneWeight already includes this package, and
    // without its block the zone's centre would come out too near the back.
    ComputeCentreOfGravity();
    ComputeZoneCogLength();
    if (package.IsRoll() && drawPreferLow) {
        // The first count is what has been loaded so far: a target of 20 with 5 remaining gives
        // 15.
        box.RaiseMaxFit(cfg, PerBox(boxTarget, box) - PerBox(boxRemaining, box), C.height, C.width, C.length - usedLength);
    }
}

// Records slot i as a block one unit high with its own piece. The place comes from the package
// position, or from the spot's corner when re-seating is allowed and ReSeatFits accepts it.
// PlacePackage calls this in slot order, and slot 0 may shift position for the slots after it.
void tBuildLoad::RecordUnit(tPackageInfo& package, int32_t i, T3DCoord& position, const T3DCoord& spotCorner,
                            bool fixed, bool reSeat) {
    const tBoxinpack s = package.Slot(i);
    const tConfigInfo& c = *s.config;
    T3DCoord place;
    package.BoxCoord(place, position, i);
    if (reSeat) {
        T3DCoord r;
        package.BoxCoord(r, spotCorner, i);
        if (ReSeatFits(package, c, s.rotation, r)) place = r;
    }
    if (!package.IsSofa()) {
        if (i == 0 && package.supportCode == kSupportedNormally && package.config->IsUprightStructuredTop()) {
            StructuredTopEdgeShift(package, place, position);
        }
        AddPiecesForBox(package, i, place);
    } else {
        // One piece carries the whole sofa package.
        if (i == 0) {
            tOverlapInfo& p = AddPackagePiece(package, position, package.length, package.width,
                                              BottomOnlyKind(package.BottomOnly()), kNotRound, package.supportedWeight);
            SetupFootprintPiece(p, true, true);
        }
    }
    // A sofa unit turned by an odd rotation lies across, so its length and width change places.
    const bool turn = package.IsSofa() && s.rotation % 2 == 1;
    auto block = blocks.NewBlock(place, turn ? c.width : c.length, turn ? c.length : c.width, c.height);
    FillBlock(*block, package, c, fixed);
    // FillBlock took these from the package; here they are set to the slot's own box and rotation,
    // and the index is looked up in that box.
    block->box = s.box;
    block->rotation = s.rotation;
    block->configIndex = ConfigIndexOf(*s.box, &c);
    block->packageKey2 = package.supportCode;
    block->numdeep = block->numwide = block->numhigh = 1;
    // The unit weighs what it added to the package and the load totals: the real weight, also
    // where the model counts configuration weights in units.
    block->weight = c.stackWeight;
    // The block is one unit high, so one is taken off: maxStack 4 and room for 3 below leave 2 on
    // top.
    block->extraHigh = std::min(c.maxStack, StackLimitBelow(package, *block)) - 1;
    block->nested = package.nh > 1 && c.UsesNesting();
    if (!fixed && !boxData->sofasUsed) LowerOntoSupport(*block);
    UpdateUsedExtents(*block);
    tBlockInfo& placed = *block;
    blocks.Add(std::move(block));
    ExpandIfComplex(placed, c);
}

// Measures how far the zone is filled from its own origin, not the container's. A diagonal space
// with its corner at 300 and length 200 starts at 100, so a package at 150 with length 80 reaches
// 130.
void tBuildLoad::UpdateZoneUsedExtents(const T3DCoord& position, double length, double width, double height) noexcept {
    // A diagonal load space measures from its far corner.
    const double b = space.diagonal ? space.crd.lcoord - space.length : space.crd.lcoord;
    const double l = space.diagonal ? space.crd.wcoord - space.width : space.crd.wcoord;
    zoneUsedLength = std::max(zoneUsedLength, position.lcoord + length - b);
    zoneUsedWidth = std::max(zoneUsedWidth, position.wcoord + width - l);
    zoneUsedHeight = std::max(zoneUsedHeight, position.hcoord + height - space.crd.hcoord);
}

// Takes negative numbers too, which is how the remaining counts go down. A box whose index lies
// outside the vector is passed over without an error.
void tBuildLoad::AddToPerBox(std::vector<int32_t>& counts, const tBoxInfo& box, int32_t n) noexcept {
    if (box.index >= 0 && static_cast<std::size_t>(box.index) < counts.size()) counts[static_cast<std::size_t>(box.index)] += n;
}

}  // namespace trv::cle
