// Placing a chosen package in the pallet engine's load: the running totals of the load, the zone
// and the layer, the package as one block or one block per unit, the footprint pieces it leaves,
// the take-up to the pallet or container edge, and the centres of gravity.
#include <algorithm>
#include <cstddef>

#include "engine/load_network.hpp"
#include "engine/place_rules.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/numbers.hpp"
#include "model/opt_info.hpp"
#include "mpe/build_load.hpp"
#include "mpe/overlap_check.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {

// PlacePackage books a chosen package into the load in numbered steps: it raises the totals first,
// then updates the layer, decides between one block per unit and one block for the whole package,
// and adds footprint pieces and blocks. The other methods serve those steps by filling pieces and
// blocks, shifting corners towards an edge, raising the used extents or splitting complex blocks.
// The order matters, because several steps read counters and the block list as they stood before
// the package, while the centres of gravity need them complete. The package's corner is passed by
// reference and may come back moved.
constexpr double kEps = 1e-5;
constexpr int32_t kUnlimitedRoom = 999999;
// The support code a package must have before any take-up towards an edge is tried, both for
// single units and for whole packages.
constexpr int32_t kSupportedNormally = 4;
// Above this many units left, trying each unit at the spot's own corner no longer pays.
constexpr int32_t kSpotTrialUnitLimit = 100;

uint8_t BottomOnlyKind(bool bottomOnly) noexcept { return bottomOnly ? kBottomOnlyBit : 0; }

// Compares addresses, not contents, so an equal copy of a configuration is not found and gives -1.
int32_t ConfigIndexOf(const tBoxInfo& box, const tConfigInfo* config) noexcept {
    for (std::size_t i = 0; i < box.configs.size(); ++i)
        if (box.configs[i].get() == config) return static_cast<int32_t>(i);
    return -1;
}

// A plain block of one box type, whose units may stand apart.
bool Spread(const tPackageInfo& p) noexcept { return p.singleBox && !p.IsCombination(); }

// The ordinary package kind; the other one is the complex product with its part spaces.
bool KindOne(const tPackageInfo& p) noexcept { return !p.IsSofa(); }

// An index outside the vector, including a negative one, is ignored, so a box without a counter
// slot changes nothing.
void AddAt(std::vector<int32_t>& v, int32_t ix, int32_t d) noexcept {
    if (ix >= 0 && static_cast<std::size_t>(ix) < v.size()) v[static_cast<std::size_t>(ix)] += d;
}

}  // namespace

// The block needs its final corner before this call, since its bottom decides the floor case. It
// is not in the block list yet, so it cannot limit itself. A package without a configuration gets
// the unlimited value.
int32_t tBuildLoad::FindStackRoom(const tPackageInfo& p, const tBlockInfo& block) const noexcept {
    if (p.config == nullptr) return kUnlimitedRoom;
    return StackRoomBelow(blocks, block, p.config->stackId, IsFloorLevel(block.bottom()), *container,
                          [](const tBlockInfo& b) { return b.stackroom; });
}

void tBuildLoad::RaiseUsedExtents(const tBlockInfo& block) noexcept {
    usedlength = std::max(usedlength, block.front());
    usedwidth = std::max(usedwidth, block.right());
    usedheight = std::max(usedheight, block.top());
}

// FreeTopArea must already include the package being placed. The percentage is at least 1, so a
// setting of 0 does not make an empty layer count as full. With a footprint of 9600 and a setting
// of 80, the area is reached at 7680.
bool tBuildLoad::LayerAreaReached() const noexcept {
    const double f = std::max(1.0, container->pallet.minutilforlayers);
    return TolGreaterEqual(CurLayer.FreeTopArea, LoadSpace.FootPrint() * f / 100);
}

// Averages the middles of the zone's blocks along the length, weighted by block weight, and takes
// off half the unit margin. Blocks 0 to 40 of weight 10 and 40 to 80 of weight 30 give (200 +
// 1800) / 40 = 50, less 1 for a margin of 2. A weightless zone gives 0, which also avoids the
// division.
void tBuildLoad::ZoneCog() noexcept {
    CogSum = 0;
    if (TolEqual(ZoneWeight, 0)) return;
    double sum = 0;
    for (const auto& b : blocks) {
        // The stored corner, diagonal or not.
        if (b->zoneix == ZoneIndex) sum += (b->crd.lcoord + b->length / 2) * b->weight;
    }
    CogSum = sum / ZoneWeight - container->settings.unitlengthmargin / 2;
}

// Takes everything except place, size, kind, round axis and capacity from the package and its
// configuration, so p.config must be set. Callers may overwrite fields of the returned piece
// afterwards, as the complex product does with its stack code.
tOverlapInfo* tBuildLoad::AddPackagePiece(const tPackageInfo& p, const T3DCoord& at, double l, double w, double h,
                                          uint8_t kind, uint8_t roundAxis, double capacity) {
    const tConfigInfo& c = *p.config;
    tOverlapInfo* piece = AddFootprintPiece(at, kind, roundAxis, l, w, h);
    piece->weightBudget = capacity;
    piece->stackCode = c.stackCode;
    piece->stackIdOnly = p.TopOnly();
    piece->noOverhangOnTop = p.noOverhangOnTop;
    piece->sequence = p.sequence;
    piece->zoneIndex = ZoneIndex;
    piece->config = &c;
    piece->stackid = c.stackId;
    return piece;
}

// Expects a block that already has its corner and size, because the stack room is looked up from
// its bottom. A null box is allowed and leaves the configuration index at -1. Size, weight, unit
// counts and toph stay with the caller.
void tBuildLoad::FillBlockFields(tBlockInfo& block, const tPackageInfo& p, tBoxInfo* box, const tConfigInfo& c,
                                 int32_t rotation, bool fixed, int32_t units) {
    block.box = box;
    block.rotation = rotation;
    block.fixed = fixed;
    block.configix = box != nullptr ? ConfigIndexOf(*box, &c) : -1;
    block.config = &c;
    block.toponly = c.TopOnly();
    block.stackid = c.stackId;
    block.batch = CurBatch;
    block.stackix = c.stackCode;
    if (layered) {
        block.layerix = LayerNo;
        // A space shorter than 95 percent of the container makes the layer short: for a container
        // of 100, a space of 94 does and one of 95 does not.
        block.shortlayer = 0.95 * container->length > LoadSpace.length;
    }
    block.zoneix = ZoneIndex;
    if (layered && optinfo->isMarnovi) {
        block.stackroom = c.maxStack;
        block.layertopset = true;  // the caller sets toph to the layer's top
    } else {
        // The room left above this block is the tighter of its own stack limit and the room below,
        // less the units it holds itself. A limit of 5 on a block with room 3, placed 2 high,
        // leaves 1. StackRoomOk later compares this value with the next package's height in units.
        block.stackroom = std::min(c.maxStack, FindStackRoom(p, block)) - units;
    }
    block.supportcode = p.supportCode;
    block.placeno = PlaceCount;
}

// Width comes before length in these parameters, while NewBlock takes length first; swapping the
// two would turn the block without any compile error. The block is returned through the pointer
// and still has to be added to the load.
void tBuildLoad::MakeBlock(const tPackageInfo& p, bool fixed, std::unique_ptr<tBlockInfo>& block, const T3DCoord& X,
                           double width, double length) {
    const tConfigInfo& c = *p.config;
    block = NewBlock(X, length, width, p.height);
    FillBlockFields(*block, p, p.box, c, p.rotation, fixed, p.nh);
    if (layered && optinfo->isMarnovi) block->toph = X.hcoord + CurLayer.Height;
    block->numl = p.nl;
    block->numw = p.nw;
    block->numh = p.nh;
    block->weight = p.weight;
    block->nested = p.nh > 1 && c.UsesNesting();
}

// Needed after a take-up, because PlacePackage raised the totals from the corner before the move.
// The lower-case extents are absolute coordinates, the capitalised ones are measured from the
// start of the load space. Values only grow.
void tBuildLoad::RaiseForPackageAt(const tPackageInfo& p, const T3DCoord& at) noexcept {
    if (TolGreater(at.lcoord + p.length, usedlength)) usedlength = at.lcoord + p.length;
    if (TolGreater(at.wcoord + p.width, usedwidth)) usedwidth = at.wcoord + p.width;
    const double l = at.lcoord + p.length - LoadSpace.back();
    const double w = at.wcoord + p.width - LoadSpace.left();
    if (TolGreater(l, UsedLength)) UsedLength = l;
    if (TolGreater(w, UsedWidth)) UsedWidth = w;
}

// Shifts the unit corner K and the package corner X by the same gap. K is moved first and tested;
// if the support check refuses, K is put back and X was never touched. Moving X matters because
// the corners of later units are computed from it.
bool tBuildLoad::UnitEdgeTakeUp(tPackageInfo& p, T3DCoord& K, T3DCoord& X) {
    const TContainerInfo& C = *container;
    const double gl = EdgeTakeUpGap(p.nl == 1, bdat->minLengthAtPrep, C.length, C.PalletLength(), C.spreadGapL,
                                    K.lcoord + p.length);
    const double gw = EdgeTakeUpGap(p.nw == 1, bdat->minWidthAtPrep, C.width, C.PalletWidth(), C.spreadGapW,
                                    K.wcoord + p.width);
    if (gl == 0 && gw == 0) return false;
    K.lcoord += gl;
    K.wcoord += gw;
    if (!SupportOk(p, K)) {
        K.lcoord -= gl;
        K.wcoord -= gw;
        return false;
    }
    X.lcoord += gl;
    X.wcoord += gw;
    RaiseForPackageAt(p, X);
    return true;
}

// Works on each axis in turn and changes corner and size in place. Outside spreading pallets it
// returns true with nothing changed, so true does not mean that something moved.
bool tBuildLoad::SpreadTakeUp(tPackageInfo& p, T3DCoord& corner, double& length, double& width) {
    const TContainerInfo& C = *container;
    if (!C.isPallet || !C.pallet.spreadblocks) return true;
    const tConfigInfo& c = *p.config;
    bool taken = false;
    double movedL = 0, movedW = 0;
    const auto axis = [&](bool alongLength) {
        double& coord = alongLength ? corner.lcoord : corner.wcoord;
        double& size = alongLength ? length : width;
        double& moved = alongLength ? movedL : movedW;
        const double own = alongLength ? p.length : p.width;
        const double start = alongLength ? LoadSpace.back() : LoadSpace.left();
        const double end = alongLength ? C.length : C.width;
        const double smallest = alongLength ? bdat->minLengthAtPrep : bdat->minWidthAtPrep;
        // Take-up applies only to a package that does not begin at the start of the space and
        // leaves less than the smallest unit behind it. With an end of 100 and a smallest unit of
        // 20, the package must reach past 80; otherwise that room could still hold a unit.
        if (!TolGreater(coord, start) || !TolGreater(coord + own, end - smallest)) return;
        const double palletEnd = alongLength ? C.PalletLength() : C.PalletWidth();
        const double gap = alongLength ? C.spreadGapL : C.spreadGapW;
        const int32_t n = alongLength ? p.nl : p.nw;
        const double e = coord + own;
        // Spread apart, an upright pinwheel's upper units would lose the pattern that carries them.
        if (n > 1 && p.IsUprightPinwheel()) return;
        if (n > 1 && TolGreater(coord, 0)) {
            // The gap is shared out evenly, one part before each unit. Three units with a spread
            // gap of 2 and 9 of room give g = 6: the corner moves by 2 and the size grows by 4, so
            // the far edge ends exactly 6 further on. With only 3 of room the parts shrink to 1.
            const double g = std::min(palletEnd - e, n * gap);
            if (!TolGreater(g, 0)) return;
            coord += g / n;
            moved += g / n;
            size = (n - 1) * g / n + own;
        } else if (n > 1) {
            size = std::min(std::max(palletEnd - coord, own), (n - 1) * gap + own);
        } else {
            double g = std::min(palletEnd - e, gap);
            // A lone unit may leave its support only by the share it does not need. A unit of 40
            // with a support factor of 0.8 can move at most 8.
            g = std::min(g, (1 - c.SupportFactor(C)) * (alongLength ? c.length : c.width));
            if (!TolGreater(g, 0)) return;
            const T3DCoord far{corner.lcoord + p.length, corner.wcoord + p.width, corner.hcoord + p.height};
            const double limit = SupportFrontLimit(corner, far, alongLength, c.stackId);
            const double offset = alongLength ? p.supportStartL : p.supportStartW;
            // As e is coord + own, this comes down to limit - coord - offset: after the move the
            // package's support start must not lie beyond the front limit of what carries it.
            g = std::min(g, limit + own - offset - e);
            if (!TolGreater(g, 0)) return;
            taken = true;
            coord += g;
            moved += g;
        }
    };
    axis(true);
    axis(false);
    // Only the move of a lone unit asks for the support check, but a refusal undoes the shift on
    // both axes, including one that came from spreading several units.
    if (taken && !SupportOk(p, corner)) {
        // The stretched length and width stay.
        corner.lcoord -= movedL;
        corner.wcoord -= movedW;
        return false;
    }
    return true;
}

// The block must already be in the block list, as it is found there by address and released once
// its parts have replaced it. The caller's reference must not be used after this call. If no parts
// were added, the block stays as it is.
void tBuildLoad::ExpandIfComplex(tBlockInfo& block) {
    const tConfigInfo* c = block.config;
    if (c == nullptr || !c->HasPartSpaces() || c->isPredefinedLayer) return;
    const int32_t before = blocks.Count();
    block.ExpandComplexParts(blocks, *container, volume);
    if (blocks.Count() == before) return;
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        if (blocks[i] == &block) {
            FreeBlock(i);
            break;
        }
    }
    // The existing pieces describe the whole block, so they are rebuilt to match the parts.
    RebuildFootprintPieces(true);
}

// True when the load has to be followed down unit by unit: either this configuration has its own
// weight limit, or the package rests on something that has one. Without heavy stack risk the
// question is skipped.
bool tBuildLoad::WeightGoesDownByUnit(const tPackageInfo& p, const T3DCoord& at) const noexcept {
    if (!bdat->heavyStackRisk) return false;
    if (p.config != nullptr && p.config->maxSupportedWeight < kUnlimitedValue) return true;
    const T3DCoord end{at.lcoord + p.length, at.wcoord + p.width, at.hcoord + p.height};
    return tLoadNetwork::BearsOnLimit(TopShapes, at, end, container->MaxHeightDiffAt(false, at.hcoord));
}

// X is the corner the package is placed at and can be shifted here by a take-up. A package without
// box or configuration is left out entirely, before any total changes.
void tBuildLoad::PlacePackage(tPackageInfo& p, T3DCoord& X, bool fixed, const T3DCoord& R) {
    if (p.box == nullptr || p.config == nullptr) return;
    const TContainerInfo& C = *container;
    const TXMLSettings& st = C.settings;
    const TXMLOptInfo& o = *optinfo;
    tBoxInfo& b = *p.box;
    const tConfigInfo& c = *p.config;
    const tSpaceData& LS = LoadSpace;
    const bool spread = Spread(p);
    const int32_t count = p.BoxCount();

    // 1. Totals.
    if (LastBox == nullptr) ++PlaceCount;
    LastBox = b.masterId != -1 ? &b : nullptr;
    volume += p.volume;
    effvolume += p.origVolume;
    PlacedEffVolume += p.grossOrigVolume;
    if (p.optional) {
        OptionalVolume += p.volume;
        OptionalWeight += p.weight;
    } else {
        PlacedVolume += p.volume;
    }
    weight += p.weight;
    value += p.cost;
    qvalue += p.qvalue;
    if (SingleSpaceBox == nullptr) SingleSpaceBox = &b;
    // Counts the box once per zone, on the zone's first package. It must stay ahead of the
    // ZoneUnits increase below, or the test would never hold.
    if (layered && ZoneUnits == 0) ++b.placedCount;
    NoPlacementYet = 0;
    BuildValueB += p.volume;
    ZoneVolume += p.volume;
    ZoneWeight += p.weight;
    ZoneUnits += p.units;
    UsedLength = std::max(UsedLength, X.lcoord + p.length - LS.back());
    UsedWidth = std::max(UsedWidth, X.wcoord + p.width - LS.left());
    UsedHeight = std::max(UsedHeight, X.hcoord + p.height - LS.bottom());
    if (TolGreater(X.lcoord + p.length, usedlength)) usedlength = X.lcoord + p.length;
    if (TolGreater(X.wcoord + p.width, usedwidth)) usedwidth = X.wcoord + p.width;
    if (TolGreater(X.hcoord + p.height, usedheight)) usedheight = X.hcoord + p.height;

    // 2. Weight through the pieces, counters.
    if (bdat->heavyStackRisk) DistributeWeight(p, X);
    if (p.IsCombination()) ++PlacementSteps;
    if (p.optional) PlacedVolumeOptional += p.volume;
    // A one-way switch: a single complex product sets it to 0, and no later package brings it
    // back.
    KindOneOnly = KindOneOnly != 0 && KindOne(p) ? 1 : 0;

    // 3. The layer.
    const double ls = st.unitlengthmargin;
    const double ws = st.unitwidthmargin;
    if (layered) {
        // Where no draw named the layer's type (mixed layers) its first unit does: the layer holds
        // one type until a unit of another comes, or a package of two types.
        if (!p.singleBox || (CurLayer.Units > 0 && CurLayer.Box != &b)) CurLayer.SingleBox = 0;
        CurLayer.Box = &b;
        // A taller package lifts the layer's top, so blocks placed earlier in the layer need their
        // toph raised too. Blocks made later in this call read the new layer height directly.
        if (TolGreater(p.height, CurLayer.Height)) {
            CurLayer.Height = p.height;
            if (o.isMarnovi) {
                for (const auto& blk : blocks)
                    if (blk->layerix == LayerNo) blk->toph = X.hcoord + CurLayer.Height;
            }
        }
        if (TolLess(p.origHeight, CurLayer.MinConfigHeight)) CurLayer.MinConfigHeight = p.origHeight;
        // LayerAreaReached compares this sum in step 12, so the package has to be counted here
        // first.
        CurLayer.FreeTopArea += p.NetFootprintArea(ls, ws);
        CurLayer.NetFootprint += p.FootPrint(ls, ws);
        CurLayer.Weight += p.weight;
        CurLayer.MaxUnitFootprint = std::max(CurLayer.MaxUnitFootprint, c.length * c.width);
        CurLayer.Units += count;
    }

    // 4. Path switches.
    const bool f = count == 1 || !CoordsDiffer(X, R) || TolGreater(R.lcoord, X.lcoord) ||
                   TolGreater(R.wcoord, X.wcoord) || TolGreater(R.hcoord, X.hcoord);
    // How many units fit on top of each other in the space: a height of 100 with units of 30 gives
    // 3, so a stack limit of 2 is a real restriction. A configuration without height gives 0,
    // which no stack limit from 0 up falls below.
    const int32_t fullStack = c.height > 0 ? Trunc32(LS.height / c.height) : 0;
    // With axles the units keep the place the fit check judged the weight distribution at.
    const bool keepApart = f || p.nh > 1 || p.IsCombination() || p.noOverhangOnTop || c.maxStack < fullStack ||
                           bdat->topTypesUsed || p.IsSofa() || KindOne(p) || LS.startCorner != 0 ||
                           st.nocrossstacking || C.cogWidthLimited || C.OverhangAllowed() || (c.stackQty > 1 && spread) ||
                           C.hasAxleLimits;
    const bool trySpot = !keepApart && bdat->totalUnits <= kSpotTrialUnitLimit;
    const auto mixed = [&] {
        if (count <= 1) return false;
        const tConfigInfo* second = p.Slot(1).config;
        return second != nullptr && second->box != nullptr && b.index != second->box->index;
    };
    // The first matching case decides, so the order is part of the rule. A combination is always
    // split, while a single unit or a same-type package stacked more than one high stays whole
    // even in a container. On a pallet, a flat same-type package of 3 by 2 becomes one block of
    // six units.
    bool perUnit;
    if (p.IsCombination()) perUnit = true;
    else if (count == 1 || p.nh > 1) perUnit = false;
    else if (p.IsSofa()) perUnit = true;
    else if (C.isPallet) perUnit = false;
    else if (b.supportsSameFootprintOnly || b.noOverhangOnTop || C.length / 10 > st.absmaxunitunderhangontop)
        perUnit = true;
    else if (b.boltedInPlace) perUnit = false;
    else if (LS.startCorner != 0) perUnit = mixed();
    else if (KindOne(p) || (c.stackQty > 1 && spread) || st.nocrossstacking || C.cogWidthLimited) perUnit = mixed();
    else if (C.OverhangAllowed()) perUnit = false;
    else if (trySpot) perUnit = true;
    else perUnit = mixed();

    // 5. Different boxes and purchase orders, before the package's own blocks exist.
    if (DiffBoxTargetActive()) {
        // A spread package holds one box type, so looking at its first slot is enough.
        const int32_t n = spread ? std::min(count, 1) : count;
        for (int32_t i = 0; i < n; ++i) {
            const tBoxInfo* bi = p.Slot(i).box;
            if (bi == nullptr) continue;
            bool seen = false;
            // Also looks back through the package itself, so a new type that fills two slots is
            // counted once: A, B, A adds 2, not 3.
            for (int32_t k = 0; k < i && !seen; ++k) seen = p.Slot(k).box == bi;
            for (const auto& blk : blocks) seen = seen || blk->box == bi;
            if (!seen) ++DiffBoxesUsed;
        }
    }
    if (POTargetActive()) {
        bool seen = false;
        for (const auto& blk : blocks) seen = seen || (blk->box != nullptr && blk->box->po == b.po);
        if (!seen) ++POsUsed;
    }

    // 6. Strategy switches that hold while every package continues the first block's pattern.
    if (blocks.Count() > 0) {
        // Both switches stay 0 once dropped. The package has no block in the list yet, so the
        // first one placed skips the test instead of being compared with itself.
        const tBlockInfo& first = *blocks[0];
        BuildSwitchC = BuildSwitchC != 0 && spread && &b == first.box && first.config != nullptr &&
                               c.orientation == first.config->orientation
                           ? 1
                           : 0;
        BuildSwitchB = BuildSwitchB != 0 && p.nl == 1 && IsFloorLevel(X.lcoord) ? 1 : 0;
    }

    // 7. One unit at a time.
    const bool keepTogether = st.keepitemsinonecontainer;
    // With keepTogether alone, this loop only updates the counters and the reservation; the pieces
    // and the block of the whole package then come from step 9. That is why the block-making part
    // inside has its own condition.
    if (!spread || trySpot || perUnit || keepTogether) {
        for (int32_t i = 0; i < count; ++i) {
            const tBoxinpack slot = p.Slot(i);
            tBoxInfo* bi = slot.box != nullptr ? slot.box : &b;
            const tConfigInfo& ci = slot.config != nullptr ? *slot.config : c;
            const int32_t ri = slot.rotation;
            const int32_t ui = ci.units;
            if (keepTogether) {
                // On a box's first unit, room is reserved for all units that can go into this
                // container, and each placed unit releases its share. Ten units that fit, placed
                // two at a time, leave eight reserved, then six. This must come before Remaining
                // is lowered, because BoxStarted compares Remaining with the target.
                if (!BoxStarted(*bi)) {
                    const int32_t k = bi->MaxFitInContainer(C, RemainingOf(*bi), o.configsequenceisstrict);
                    ReservedVolume += bi->UnitVolume() * k;
                    ReservedWeight += bi->UnitWeight() * k;
                }
                ReservedVolume -= bi->UnitVolume() * ui;
                ReservedWeight -= bi->UnitWeight() * ui;
            }
            AddAt(Remaining, bi->index, -ui);
            AddAt(PickedCount, bi->index, ui);

            // An odd rotation of a complex product swaps length and width; other packages use the
            // configuration's sizes as they are.
            const bool turned = p.IsSofa() && ri % 2 == 1;
            const double cl = turned ? ci.width : ci.length;
            const double cw = turned ? ci.length : ci.width;
            T3DCoord K{};
            bool kept = false;
            if (trySpot) {
                p.BoxCoord(K, R, i);
                kept = TolLessEqual(K.lcoord + cl, C.length) && TolLessEqual(K.wcoord + cw, C.width) &&
                       TolLessEqual(K.hcoord + ci.height, C.height) &&
                       TolGreaterEqual(K.hcoord, C.FloorHeightAt(K.lcoord, K.wcoord)) &&
                       TolGreaterEqual(K.hcoord, C.FloorHeightAt(K.lcoord + ci.length, K.wcoord + ci.width)) &&
                       C.ShapeAdmits(t3DSpace(cl, cw, ci.height, K)) && !UnitOverlapsTopShapes(ci, K);
            }
            if (perUnit || !spread) {
                if (!kept) p.BoxCoord(K, X, i);
                if (!p.IsSofa()) {
                    // Only the first unit tries the take-up. It moves X as well, so the corners
                    // computed from X for the remaining units follow the same shift.
                    if (i == 0 && p.supportCode == kSupportedNormally && c.IsUprightStructuredTop())
                        UnitEdgeTakeUp(p, K, X);
                    MakeUnitPieces(p, i, K);
                } else if (i == 0) {
                    // A complex product gets one piece for its whole extent, on the first unit
                    // only; further ones would cover the same area again.
                    tOverlapInfo* piece = AddPackagePiece(p, X, p.length, p.width, p.height,
                                                          BottomOnlyKind(p.BottomOnly()), kNotRound, p.supportedWeight);
                    piece->stackCode = ci.stackCode;
                    piece->noOverhangOnTop = bi->noOverhangOnTop;
                    piece->sameFootprintOnly = bi->supportsSameFootprintOnly;
                    SetPieceBounds(*piece, true, true);
                }
                std::unique_ptr<tBlockInfo> block = NewBlock(K, cl, cw, ci.height);
                FillBlockFields(*block, p, bi, ci, ri, fixed, 1);
                if (layered && o.isMarnovi) block->toph = LS.bottom() + CurLayer.Height;
                block->numl = block->numw = block->numh = 1;
                block->weight = ci.stackWeight;
                block->nested = p.nh > 1 && ci.UsesNesting();
                // Settling can move the block, so toph and the used extents are taken from it
                // afterwards.
                if (!fixed && !bdat->sofasUsed) SettleOnBlocks(*block);
                if (!layered) block->toph = block->bottom() + block->height;
                RaiseUsedExtents(*block);
                // The reference is taken before the pointer is moved into the list, because the
                // unique_ptr is empty after that.
                tBlockInfo& placed = *block;
                blocks.Add(std::move(block));
                ExpandIfComplex(placed);
            }
            numboxes += ui;
        }
    } else {
        // 8. The whole package at once.
        AddAt(Remaining, b.index, -p.units);
        // The remaining count must already be lowered, since the next priority is chosen from what
        // is left.
        b.NextPriority(RemainingOf(b));
        numboxes += p.units;
        AddAt(PickedCount, b.index, p.units);
    }

    if (spread && !perUnit) {
        // 9. Pieces of the whole package.
        const bool s = !o.isHZV && p.supportCode == kSupportedNormally &&
                       ((o.isStablePallet && TolGreater(C.height, LS.height)) ||
                        (C.gripperLoaded && X.hcoord < 0.33 * C.height));
        // One piece per column is needed when columns differ in what they can carry or do not
        // touch. Two units of 40 in a package length of 82 have a gap between them that a single
        // piece would show as solid top.
        const bool gaps = c.HasMaxSupportedWeight() || WeightGoesDownByUnit(p, X) || c.maxStack < fullStack ||
                          TolGreater(p.length, p.nl * c.length) || TolGreater(p.width, p.nw * c.width) ||
                          b.topType == ttTapered;
        if (p.IsSofa()) {
            const T3DCoord offsets[2] = {p.sofaPartA, p.sofaPartB};
            const int32_t r = std::clamp(p.rotation, 0, 3);
            for (int32_t k = 0; k < 2; ++k) {
                // Each rotation owns two consecutive entries, so rotation 1 reads entries 2 and 3.
                // A part whose index lies outside the shape list gets no piece.
                const int32_t ix = c.shapeIndex[static_cast<std::size_t>(2 * r + k)];
                if (ix < 0 || static_cast<std::size_t>(ix) >= bdat->shapes.size()) continue;
                const t3DObject& part = bdat->shapes[static_cast<std::size_t>(ix)];
                const T3DCoord at{X.lcoord + offsets[k].lcoord, X.wcoord + offsets[k].wcoord,
                                  X.hcoord + offsets[k].hcoord};
                tOverlapInfo* piece = AddPackagePiece(p, at, part.length, part.width, part.height,
                                                      BottomOnlyKind(p.BottomOnly()), kNotRound, p.supportedWeight);
                SetPieceBounds(*piece, true, true);
            }
        } else if (gaps) {
            // What the bottom unit can still carry once the units above it in the same package are
            // taken off: a limit of 100, three high at 20 each, leaves 60.
            const double capacity = c.maxSupportedWeight - (p.nh - 1) * c.stackWeight;
            for (int32_t j = 1; j <= p.nl; ++j) {
                for (int32_t k = 1; k <= p.nw; ++k) {
                    // Places the columns evenly so the last one ends at the package's edge. Three
                    // units of 30 in a length of 100 start at 0, 35 and 70. The test on j also
                    // prevents a division by zero when there is only one column.
                    const double dl = j > 1 ? (j - 1) * (p.length - c.length) / (p.nl - 1) : 0;
                    const double dw = k > 1 ? (k - 1) * (p.width - c.width) / (p.nw - 1) : 0;
                    tOverlapInfo* piece = AddPackagePiece(p, T3DCoord{X.lcoord + dl, X.wcoord + dw, X.hcoord}, c.length,
                                                          c.width, p.height, BottomOnlyKind(c.BottomOnly()),
                                                          p.rollAxis, capacity);
                    piece->openFront = j == 1;
                    piece->openBack = j == p.nl;
                    piece->openRight = k == 1;
                    piece->openLeft = k == p.nw;
                    piece->sameFootprintOnly = b.supportsSameFootprintOnly;
                    SetPieceBounds(*piece, true, true);
                }
            }
        } else {
            // The take-up for the piece works on a copy. The block below starts again from X, so
            // the shift is not applied twice.
            T3DCoord M = X;
            double l = p.length;
            double w = p.width;
            if (s) SpreadTakeUp(p, M, l, w);
            tOverlapInfo* piece = AddPackagePiece(p, M, l, w, p.height, BottomOnlyKind(p.BottomOnly()), p.rollAxis,
                                                  p.supportedWeight);
            piece->unitsAlongL = p.nl;
            piece->unitsAcrossW = p.nw;
            piece->sameFootprintOnly = b.supportsSameFootprintOnly;
            // Only a lone unit settles; a group has to keep its common corner.
            if (p.nl * p.nw == 1 && !fixed && !bdat->sofasUsed) SettlePiece(*piece);
            SetPieceBounds(*piece, true, true);
        }

        // 10, 11. The block of the whole package.
        double l = p.length;
        double w = p.width;
        // The totals are raised for the moved corner with the package's own size; the extra length
        // or width of a stretched block is added by RaiseUsedExtents.
        if (s && SpreadTakeUp(p, X, l, w)) RaiseForPackageAt(p, X);
        std::unique_ptr<tBlockInfo> block;
        MakeBlock(p, fixed, block, X, w, l);
        if (!fixed && !bdat->sofasUsed && (s || p.nl * p.nw == 1)) SettleOnBlocks(*block);
        if (!layered) block->toph = block->bottom() + block->height;
        RaiseUsedExtents(*block);
        tBlockInfo& placed = *block;
        blocks.Add(std::move(block));
        // A stretched block stays one block.
        if (!s) ExpandIfComplex(placed);
    }

    // 12. The layer's first block or its area reached marks the block count.
    if (layered && (IsFloorLevel(X.hcoord) || LayerAreaReached())) BlockMark1 = blocks.Count() - 1;
    // 13, 14.
    if (bdat->heavyStackRisk) LinkNewPieces();
    ComputeCentreOfGravity();
    // Needs the new blocks in the list, because ZoneWeight already contains this package; without
    // them the centre would come out too low.
    ZoneCog();
}

double tBuildLoad::SupportFrontLimit(const T3DCoord& corner, const T3DCoord& far, bool alongLength,
                                     int32_t stackid) const {
    double wMax = 0, wMin = 0, lMax = 0, lMin = 0;
    SupportExtent(corner, far, true, true, wMax, wMin, lMax, lMin, stackid);
    return alongLength ? lMax : wMax;
}

bool tBuildLoad::UnitOverlapsTopShapes(const tConfigInfo& config, const T3DCoord& crd) {
    // Without an attached checker a local one does the same on this load.
    tOverlapCheck local(*this);
    tOverlapCheck& check = OverlapCheck != nullptr ? *OverlapCheck : local;
    return check.ConfigOverlapsTopShapes(config, crd);
}

}  // namespace trv::mpe
