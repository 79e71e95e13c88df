// Footprint pieces of the pallet engine's load: the piece makers of units and blocks, the rebuild
// from the blocks, and the load network that tracks the weight every piece may still carry.
#include <algorithm>

#include "engine/load_network.hpp"
#include "engine/structured_top.hpp"
#include "engine/unit_rest.hpp"
#include "mpe/block_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {

namespace {
// Turns placed units and blocks into footprint pieces, the rectangles later cargo can stand on,
// and keeps their links and weight up to date. MakeUnitPieces and MakeBlockPieces work out
// position, height and capacity, then hand over to MakeFootprintPieces, which adds the pieces and
// sets their bounds. AddBlockPieces makes a block's pieces, links them and pushes the block's
// weight down, while DropBlockPieces cuts the links before it takes pieces out. The state lives in
// the load's FootprintPieces and PieceRefs; a tLoadNetwork is a short-lived worker built over
// those two lists.
constexpr double kEps = 1e-5;

uint8_t KindOf(const tConfigInfo& config) noexcept { return config.BottomOnly() ? kBottomOnlyBit : 0; }

// Overlap of [a0, a1] and [b0, b1].
double Overlap(double a0, double a1, double b0, double b1) noexcept { return std::min(a1, b1) - std::max(a0, b0); }

// The piece's corner lies inside the space (its far ends excluded): the piece was made for it.
bool CornerInside(const tOverlapInfo& p, const T3DBaseSpace& s) noexcept {
    // The near faces count as inside and the far faces do not, so a space from 0 to 100 takes a
    // corner at 0 but leaves one at 100, which belongs to the neighbour that starts there.
    return p.back() > s.back() - kEps && p.back() < s.front() - kEps && p.left() > s.left() - kEps &&
           p.left() < s.right() - kEps && p.bottom() > s.bottom() - kEps && p.bottom() < s.top() - kEps;
}

// Compares pointers, removes repeated entries too and keeps the order of the rest; a list without
// the item stays as it is.
template <class T>
void EraseAll(std::vector<T*>& list, const T* item) {
    list.erase(std::remove(list.begin(), list.end(), item), list.end());
}
}  // namespace

void tBuildLoad::MakeFootprintPieces(const T3DBaseObject& obj, const tConfigInfo& config, const tBoxInfo* box,
                                     double topLevel, bool toLayerTop, double extraHeight, bool settle, int32_t zoneix,
                                     const T3DCoord& crd, bool toponly, int32_t batch, double capacity, int32_t stackix,
                                     int32_t stackid) {
    const uint8_t t = config.TopType();
    // Shared by the single piece, the outline and its parts. It must run before a part gets its
    // own budget, because it writes the full capacity.
    const auto common = [&](tOverlapInfo& p) {
        p.weightBudget = capacity;
        p.stackCode = stackix;
        p.sequence = batch;
        p.zoneIndex = zoneix;
        p.config = &config;
        p.stackid = stackid;
    };
    if (t == ttFull || t == ttTapered) {
        tOverlapInfo& p = *AddFootprintPiece(crd, KindOf(config), config.rollAxis, obj.length, obj.width, obj.height);
        common(p);
        p.stackIdOnly = toponly;
        p.noOverhangOnTop = box != nullptr && box->noOverhangOnTop;
        p.sameFootprintOnly = box != nullptr && box->supportsSameFootprintOnly;
        p.toLayerTop = toLayerTop;
        if (settle) SettlePiece(p);
        // The height is counted from the settled level, so settling has to come first: with
        // topLevel 150 and a piece settled at 100, the height becomes 50.
        if (toLayerTop) p.height = topLevel - p.crd.hcoord;
        SetPieceBounds(p, true, true);
        return;
    }

    // Structured top: the whole carries nothing itself; its bars or posts do.
    const double h = config.height + extraHeight;
    // Uses the size of one unit, not that of obj; extraHeight adds the units below, so the outline
    // reaches from the bottom of the column to its top.
    tOverlapInfo& whole = *AddFootprintPiece(crd, KindOf(config), kNotRound, config.length, config.width, h);
    common(whole);
    // The outline flag makes SetPieceBounds stop before it works out a foot area, which is left to
    // the parts.
    whole.outline = true;
    whole.supportPieceCount = StructuredTopPartCount(t);
    if (settle) SettlePiece(whole);
    SetPieceBounds(whole, true, true);

    tTopPart parts[4];
    const int32_t n = StructuredTopParts(t, config.length, config.width, config.EdgeAcrossLength(),
                                         config.EdgeAcrossWidth(), parts);
    // Read after settling, so the parts take over the outline's final level and need no settling
    // of their own.
    const T3DCoord at = whole.crd;
    for (int32_t i = 0; i < n; ++i) {
        const tTopPart& d = parts[i];
        tOverlapInfo& p = *AddFootprintPiece(T3DCoord{at.lcoord + d.l, at.wcoord + d.w, at.hcoord}, KindOf(config),
                                             kNotRound, d.length, d.width, h);
        common(p);
        // Replaces the full capacity that common() has just written with the share of a single
        // part.
        p.weightBudget = StructuredTopPartCapacity(t, capacity);
        // The part keeps a plain pointer to the outline, so the outline must stay in place as long
        // as its parts do. DropBlockPieces relies on this link to remove them together.
        p.parentPiece = &whole;
        p.partPiece = true;
        p.toLayerTop = toLayerTop;
        if (toLayerTop) p.height = topLevel - p.crd.hcoord;
        // The outer sides of a bar or post give no room to bridge beyond it.
        for (const uint8_t side : {d.outerA, d.outerB}) {
            // A closed side makes ExtendSupportRect use a zero bridging margin there; other side
            // codes leave the flags alone.
            switch (side) {
                case kSideBack: p.openBack = false; break;
                case kSideFront: p.openFront = false; break;
                case kSideLeft: p.openLeft = false; break;
                case kSideRight: p.openRight = false; break;
                default: break;
            }
        }
        SetPieceBounds(p, d.alongLength, d.alongWidth);
    }
}

// The piece is settled onto the blocks below it, and no layer top is forced. A slot without a
// configuration makes no piece.
void tBuildLoad::MakeUnitPieces(const tPackageInfo& package, int32_t i, const T3DCoord& crd) {
    const tBoxinpack s = package.Slot(i);
    if (s.config == nullptr) return;
    const tConfigInfo& c = *s.config;
    MakeFootprintPieces(c, c, package.box, 0, false, 0, true, ZoneIndex, crd, package.TopOnly(), package.sequence,
                        package.supportedWeight, c.stackCode, c.stackId);
}

// One piece stands for a whole column of the block, from the block's bottom to its top, so the
// capacity and the structured height are both adjusted for the units under the top one.
void tBuildLoad::MakeBlockPieces(const tBlockInfo& block) {
    if (block.config == nullptr) return;
    const tConfigInfo& c = *block.config;
    const double below = block.numh > 1 ? block.numh - 1 : 0;
    const auto make = [&](double l0, double w0, double l, double w) {
        const T3DBaseSpace column(l, w, block.height, T3DCoord{l0, w0, block.crd.hcoord});
        // The lower units use up part of the limit: with numh 3, a limit of 100 and a stackWeight
        // of 20, below is 2 and the column can still take 60. The block already has its place, so
        // settle is false.
        MakeFootprintPieces(column, c, block.box, block.toph, block.layertopset, below * c.height, false, block.zoneix,
                            column.crd, block.toponly, block.batch, c.maxSupportedWeight - below * c.stackWeight,
                            block.stackix, block.stackid);
    };
    // Units spread apart carry with their own footprints: one piece over the block would offer its
    // gaps as support to what is placed on it. A unit that carries limited weight carries it alone,
    // as placement makes its pieces: one piece over several would let them share one unit's limit.
    const bool perUnit = c.HasMaxSupportedWeight();
    ForEachCarryingRect(block, [&](const tRestRect& r) {
        const double l = r.x1 - r.x0;
        const double w = r.y1 - r.y0;
        // The small tolerance keeps a quotient such as 2.999999 from being cut to 2, and a
        // rectangle shorter than a unit still gives one piece. A length of 100 with units of 30
        // gives 3 pieces of 33.3, so the rectangle is covered without a rest.
        const int32_t nl = perUnit && c.length > 0 ? std::max(1, static_cast<int32_t>(l / c.length + kEps)) : 1;
        const int32_t nw = perUnit && c.width > 0 ? std::max(1, static_cast<int32_t>(w / c.width + kEps)) : 1;
        for (int32_t i = 0; i < nl; ++i)
            for (int32_t j = 0; j < nw; ++j) make(r.x0 + i * (l / nl), r.y0 + j * (w / nw), l / nl, w / nw);
    });
}

void tBuildLoad::RebuildFootprintPieces(bool onlyInSpace) {
    // The pieces carry the history of every placement's weight: a rebuild would lose it.
    if (bdat->heavyStackRisk) return;
    ClearFootprintPieces();
    const T3DBaseSpace& s = LoadSpace;
    for (int32_t i = 0; i < blocks.Count(); ++i) {
        const tBlockInfo& b = *blocks[i];
        // Overlap is negative for a gap and zero for touching faces, so a block that merely
        // touches the space is left out. It must overlap along the length, width and height.
        if (onlyInSpace && !(Overlap(b.back(), b.front(), s.back(), s.front()) > kEps &&
                             Overlap(b.left(), b.right(), s.left(), s.right()) > kEps &&
                             Overlap(b.bottom(), b.top(), s.bottom(), s.top()) > kEps))
            continue;
        MakeBlockPieces(b);
    }
}

void tBuildLoad::DropBlockPieces(const T3DBaseSpace& removed) {
    // Runs backwards because entries are removed by index. Parts are added after their outline, so
    // they go first, while parentPiece still points to a listed piece.
    for (int32_t i = FootprintPieces.Count() - 1; i >= 0; --i) {
        tOverlapInfo* p = FootprintPieces[i];
        const tOverlapInfo* owner = p->parentPiece != nullptr ? p->parentPiece : p;
        // Testing the outline's corner as well takes along parts whose own corner lies outside the
        // removed space.
        if (!CornerInside(*p, removed) && !CornerInside(*owner, removed)) continue;
        for (const tBelowObox& b : p->supportsBelow) {
            EraseAll(b.piece->piecesAbove, p);
            // An empty list sets the area to exactly 0, so repeated subtraction leaves no rounding
            // remainder.
            b.piece->areaAbove = b.piece->piecesAbove.empty() ? 0 : b.piece->areaAbove - b.value;
        }
        for (tOverlapInfo* u : p->piecesAbove) {
            auto& below = u->supportsBelow;
            for (auto it = below.begin(); it != below.end();) {
                if (it->piece != p) {
                    ++it;
                    continue;
                }
                // The link is stored on both sides, so the pieces above must also give back the
                // area they rested on this one.
                u->areaBelow -= it->value;
                it = below.erase(it);
            }
            if (below.empty()) u->areaBelow = 0;
        }
        // These lists hold plain pointers and have to be cleared before the piece leaves
        // FootprintPieces, or they would still name a dropped piece.
        EraseAll(TopShapes, p);
        EraseAll(PieceRefs, p);
        EraseAll(OverlapList1, p);
        EraseAll(OverlapList2, p);
        EraseAll(OverlapList3, p);
        piecePool_.Keep(FootprintPieces.DeleteButKeep(i));
    }
}

void tBuildLoad::AddBlockPieces(const tBlockInfo& block) {
    // Remembers where the new pieces begin; the weight sharing below runs from here to the end of
    // the list.
    const int32_t first = FootprintPieces.Count();
    MakeBlockPieces(block);
    if (FootprintPieces.Count() == first) return;
    LinkNewPieces();
    // The block's units weigh on what it stands on like a placed package's: each carrying piece
    // passes down its share of the block's weight by its footprint.
    if (block.weight > 0) {
        const int32_t end = FootprintPieces.Count();
        double area = 0;
        for (int32_t i = first; i < end; ++i)
            if (!FootprintPieces[i]->partPiece) area += FootprintPieces[i]->length * FootprintPieces[i]->width;
        // Parts lie within their outline, so counting them would count the same ground twice. For
        // a block of weight 90 with pieces of area 1 and 2, the shares are 30 and 60. The area
        // test also prevents a division by zero.
        for (int32_t i = first; i < end && area > 0; ++i) {
            tOverlapInfo& p = *FootprintPieces[i];
            if (!p.partPiece) PushLoadDown(p, block.weight * (p.length * p.width) / area);
        }
    }
    LinkNewPieces();
}

// Shares the weight of a package placed at crd among the pieces under its bottom units. PieceRefs
// is emptied even for a package on the floor, which then passes nothing on.
void tBuildLoad::DistributeWeight(const tPackageInfo& package, const T3DCoord& crd) {
    PieceRefs.clear();
    if (IsFloorLevel(crd.hcoord)) return;
    const double d = container->MaxHeightDiffAt(false, crd.hcoord);
    tLoadNetwork network(FootprintPieces, PieceRefs);
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack s = package.Slot(i);
        if (!s.atBottom || s.config == nullptr) continue;
        T3DCoord start;
        package.BoxCoord(start, crd, i);
        const T3DCoord end{start.lcoord + s.config->length, start.wcoord + s.config->width,
                           start.hcoord + s.config->height};
        // A bottom unit brings the weight of its column: with nh 4 and a unit weight of 10, it
        // shares out 40. This is why slots not at the bottom are skipped above.
        network.ShareUnitWeight(TopShapes, start, end, d, package.nh * s.config->weight, tShapedShare::LowerToArea);
    }
    // Runs once after the loop, when the bottom units have all handed in their shares.
    network.PassPendingWeights();
}

void tBuildLoad::PushLoadDown(tOverlapInfo& piece, double weight) {
    tLoadNetwork(FootprintPieces, PieceRefs).PassWeightDown(piece, weight);
}

void tBuildLoad::LinkNewPieces() { tLoadNetwork(FootprintPieces, PieceRefs).LinkNewPieces(*container); }

}  // namespace trv::mpe
