// Supported-weight bookkeeping: every placed package charges its weight to the pieces it stands
// on and on down the stacks; new pieces are linked to the pieces below them, and the budgets and
// load-ratio caps are recomputed upward from the lowest piece touched.
#include <algorithm>

#include "cle/build_load.hpp"
#include "engine/piece_area.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::cle {

namespace {

void Queue(std::vector<tOverlapInfo*>& refs, tOverlapInfo* piece) {
    if (std::find(refs.begin(), refs.end(), piece) == refs.end()) refs.push_back(piece);
}

}  // namespace

void tBuildLoad::DistributePackageWeight(const tPackageInfo& package, const T3DCoord& position) {
    pieceRefs.clear();
    if (!boxData->heavyStackRisk || AtFloorLevel(position.hcoord)) return;
    const double mhd = container->MaxHeightDiffAt(false, position.hcoord);
    const int32_t n = static_cast<int32_t>(supportPieces.size());
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack s = package.Slot(i);
        if (!s.atBottom || s.config == nullptr) continue;
        T3DCoord start;
        package.BoxCoord(start, position, i);
        const T3DCoord end{start.lcoord + s.config->length, start.wcoord + s.config->width,
                           start.hcoord + s.config->height};
        double sum = 0;
        int32_t first = -1;
        for (int32_t k = 0; k < n; ++k) {
            tOverlapInfo& q = *supportPieces[static_cast<std::size_t>(k)];
            if (q.outline || !q.DirectlyBelow(start, end, mhd)) continue;
            q.supportShare = PieceOverlapArea(q.supportRect, start, end);
            if (q.IsUprightShaped()) q.supportShare = std::max(q.supportShare, q.footArea);
            sum += q.supportShare;
            if (first < 0) first = k;
        }
        // Pieces that carry nothing inside the unit's footprint take no share of it.
        if (first < 0 || !TolGreater(sum, 0)) continue;
        const double column = package.nh * s.config->stackWeight;
        for (int32_t k = first; k < n; ++k) {
            tOverlapInfo& q = *supportPieces[static_cast<std::size_t>(k)];
            if (q.outline || !q.DirectlyBelow(start, end, mhd)) continue;
            Queue(pieceRefs, q.parentPiece);
            const double share = q.supportShare * column / sum;
            q.weightBudget -= share;
            q.parentPiece->pendingWeight += share;
        }
    }
    PassPendingWeights();
}

void tBuildLoad::PassWeightDown(tOverlapInfo& piece, double weight) {
    for (const tBelowObox& e : piece.supportsBelow) {
        tOverlapInfo& s = *e.piece;
        if (s.outline) continue;
        Queue(pieceRefs, s.parentPiece);
        const double share = piece.areaBelow > 0 ? weight * e.value / piece.areaBelow : 0;
        s.weightBudget -= share;
        s.parentPiece->pendingWeight += share;
    }
    PassPendingWeights();
}

void tBuildLoad::PassPendingWeights() {
    for (const auto& p : footprintPieces) {
        if (!TolGreater(p->pendingWeight, 0)) continue;
        const double w = p->pendingWeight;
        // A bar or post was charged already; its outline is charged here.
        if (p->supportPieceCount > 0) p->weightBudget -= w;
        p->pendingWeight = 0;
        PassWeightDown(*p, w);
    }
}

void tBuildLoad::PropagateSupportLimits() {
    const int32_t n = footprintPieces.Count();
    for (int32_t i = 0; i < n; ++i) {
        tOverlapInfo& p = *footprintPieces[i];
        if (!p.newPiece) continue;
        p.newPiece = false;
        if (p.outline) Queue(pieceRefs, &p);
        if (p.partPiece) continue;
        for (int32_t k = 0; k < n; ++k) {
            tOverlapInfo& below = *footprintPieces[k];
            if (&below == &p || below.outline) continue;
            if (!below.DirectlyBelow(p, container->MaxHeightDiffBetween(below, p))) continue;
            double area = PieceOverlapArea(below.supportRect, p.crd, T3DCoord{p.front(), p.right(), p.top()});
            if (!TolGreater(area, 0)) continue;
            if (below.IsUprightShaped()) area = std::max(area, below.footArea);
            p.supportsBelow.emplace_back(&below, area);
            p.areaBelow += area;
            below.piecesAbove.push_back(&p);
            below.areaAbove += area;
        }
    }

    while (!pieceRefs.empty()) {
        auto lowest = pieceRefs.begin();
        for (auto it = pieceRefs.begin() + 1; it != pieceRefs.end(); ++it)
            if (TolGreater((*lowest)->bottom(), (*it)->bottom())) lowest = it;
        tOverlapInfo& r = **lowest;
        pieceRefs.erase(lowest);
        if (!r.supportsBelow.empty()) r.weightBudget = std::min(r.weightBudget, r.loadRatioCap * r.areaBelow);
        if (r.supportPieceCount == 0) {
            for (tOverlapInfo* a : r.piecesAbove) {
                Queue(pieceRefs, a->parentPiece);
                a->loadRatioCap = std::min(a->loadRatioCap, r.weightBudget / r.areaAbove);
            }
            continue;
        }
        const int32_t ix = PieceIndex(&r);
        const int32_t parts = r.supportPieceCount;
        for (int32_t k = ix + 1; ix >= 0 && k <= ix + parts && k < n; ++k) {
            tOverlapInfo& s = *footprintPieces[k];
            s.weightBudget = r.weightBudget / parts;
            const double perPiece = s.piecesAbove.empty() ? 0 : s.areaAbove / static_cast<double>(s.piecesAbove.size());
            for (tOverlapInfo* a : s.piecesAbove) {
                Queue(pieceRefs, a->parentPiece);
                a->loadRatioCap = std::min(a->loadRatioCap, s.weightBudget / perPiece);
            }
        }
    }
}

}  // namespace trv::cle
