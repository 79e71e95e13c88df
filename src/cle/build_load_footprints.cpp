// The footprint pieces of a unit or block (one plain piece, or the outline of a structured top
// with its bars or posts), and the lowering of placed goods onto what lies below them.
#include "cle/build_load.hpp"
#include "engine/structured_top.hpp"
#include "engine/unit_rest.hpp"
#include "foundation/shape_overlap.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

uint8_t KindOf(const tConfigInfo& config) noexcept { return config.BottomOnly() ? kBottomOnlyBit : 0; }

}  // namespace

void tBuildLoad::AddFootprintPieces(const T3DBaseObject& source, const tConfigInfo& config, double heightOffset,
                                    bool lower, int32_t aZoneIndex, const T3DCoord& corner, bool topOnly,
                                    int32_t sequence, double weightBudget, const tBoxInfo* box, int32_t stackid,
                                    int32_t stackCode) {
    const uint8_t top = config.TopType();
    const auto common = [&](tOverlapInfo& p) {
        p.stackCode = stackCode;
        p.sequence = sequence;
        p.config = &config;
        p.stackid = stackid;
    };

    if (top == ttFull || top == ttTapered) {
        tOverlapInfo& p =
            AddFootprintPiece(corner, KindOf(config), config.rollAxis, source.length, source.width, source.height);
        common(p);
        p.weightBudget = weightBudget;
        p.stackIdOnly = topOnly;
        p.noOverhangOnTop = box != nullptr && box->noOverhangOnTop;
        p.sameFootprintOnly = box != nullptr && box->supportsSameFootprintOnly;
        p.sameGridOnly = box != nullptr && box->thirdFootprintFlag;
        p.zoneIndex = aZoneIndex;
        if (lower) LowerPiece(p);
        SetupFootprintPiece(p, true, true);
        return;
    }

    // Structured top: the outline carries nothing itself; its bars or posts do.
    const double h = config.height + heightOffset;
    const double L = config.length;
    const double W = config.width;
    const double Lw = config.EdgeAcrossWidth();
    const double Ll = config.EdgeAcrossLength();
    const bool twoBars = top == ttLengthBars || top == ttWidthBars;

    tOverlapInfo& outline = AddFootprintPiece(corner, KindOf(config), ShapeNotRound, L, W, h);
    common(outline);
    outline.zoneIndex = zoneIndex;
    outline.outline = true;
    outline.supportPieceCount = twoBars ? 2 : 4;
    outline.weightBudget = weightBudget;
    if (lower) LowerPiece(outline);
    SetupFootprintPiece(outline, true, true);

    tTopPart parts[4];
    const int32_t n = StructuredTopParts(top, L, W, Ll, Lw, parts);
    const double share = StructuredTopPartCapacity(top, weightBudget);
    // The outline may be moved by lowering: its parts follow it.
    const T3DCoord at = outline.crd;
    for (int32_t i = 0; i < n; ++i) {
        const tTopPart& d = parts[i];
        tOverlapInfo& p = AddFootprintPiece(T3DCoord{at.lcoord + d.l, at.wcoord + d.w, at.hcoord}, KindOf(config),
                                            ShapeNotRound, d.length, d.width, h);
        common(p);
        p.zoneIndex = zoneIndex;
        p.parentPiece = &outline;
        p.partPiece = true;
        p.weightBudget = share;
        // The sides that lie inside the unit (opposite the outer ones) are closed.
        if (d.outerA != kNoSide) p.sideOpen[d.outerA ^ 1] = false;
        if (d.outerB != kNoSide) p.sideOpen[d.outerB ^ 1] = false;
        SetupFootprintPiece(p, d.alongLength, d.alongWidth);
    }
}

void tBuildLoad::AddPiecesForBox(const tPackageInfo& package, int32_t i, const T3DCoord& place) {
    const tBoxinpack s = package.Slot(i);
    if (s.config == nullptr) return;
    const tConfigInfo& c = *s.config;
    AddFootprintPieces(c, c, 0, !boxData->sofasUsed, zoneIndex, place, package.TopOnly(), package.sequence,
                       package.supportedWeight, c.box, c.stackId, c.stackCode);
}

void tBuildLoad::AddPiecesForBlock(const tBlockInfo& block) {
    if (block.config == nullptr) return;
    const tConfigInfo& c = *block.config;
    const double below = block.numhigh > 1 ? block.numhigh - 1 : 0;
    // Units spread apart carry with their own footprints: one piece over the block would offer its
    // gaps as support to what is placed on it.
    ForEachCarryingRect(block, [&](const tRestRect& r) {
        const T3DBaseSpace column(r.x1 - r.x0, r.y1 - r.y0, block.height, T3DCoord{r.x0, r.y0, block.crd.hcoord});
        AddFootprintPieces(column, c, below * c.height, false, block.zoneIndex, column.crd, block.topOnly, block.batch,
                           c.maxSupportedWeight - below * c.stackWeight, block.box, block.stackid, block.packageKey);
    });
}

void tBuildLoad::LowerOntoSupport(t3DSpace& s) const noexcept {
    if (layerMode || container->floorVaries) return;
    if (container->pallet.loadinlayers && TolEqual(s.bottom(), space.bottom())) return;
    if (boxData->onlyRolls || rollsPending) return;
    double target = space.notGenerated ? space.bottom() : container->bottom();
    for (const auto& b : blocks)
        if (b->Below(s) && TolGreater(b->top(), target)) target = b->top();
    for (const auto& ls : container->lostSpaces)
        if (ls.Below(s) && TolGreater(ls.top(), target)) target = ls.top();
    if (TolGreater(target, 0)) s.MoveTo(target, diBottomTop);
}

void tBuildLoad::LowerPiece(tOverlapInfo& piece) const noexcept {
    LowerOntoSupport(piece);
    piece.pieceTop = piece.bottom() + piece.height;
}

bool tBuildLoad::FreeOfFootprints(const tPackageInfo& package, const T3DCoord& crd) {
    PlaceShape(package, crd, package.rollAxis, package.BottomOnly() ? kBottomOnlyBit : 0, probeShape);
    // Boxes among boxes: only pieces that share a floor cell with the package can overlap it.
    if (pieceIndex.Valid(footprintPieces.Count()) && !pieceIndex.AnyRound() && !IsRoundShape(probeShape)) {
        const t3DShape& s = probeShape;
        tPieceScan scan(pieceIndex, s.back(), s.front(), s.left(), s.right());
        for (int32_t k = scan.Next(); k >= 0; k = scan.Next()) {
            if (ShapesOverlap(s, *footprintPieces[k])) return false;
        }
        return true;
    }
    return !AnyShapeOverlaps(probeShape, footprintPieces);
}

}  // namespace trv::cle
