#include "engine/load_network.hpp"

#include <algorithm>

#include "engine/piece_area.hpp"
#include "packing/container_info.hpp"

namespace trv {

void tLoadNetwork::Queue(std::vector<tOverlapInfo*>& refs, tOverlapInfo* piece) {
    if (std::find(refs.begin(), refs.end(), piece) == refs.end()) refs.push_back(piece);
}

int32_t tLoadNetwork::IndexOf(const tOverlapInfo* piece) const noexcept {
    for (int32_t i = 0; i < pieces_.Count(); ++i)
        if (pieces_[i] == piece) return i;
    return -1;
}

void tLoadNetwork::ShareUnitWeight(const std::vector<tOverlapInfo*>& shapes, const T3DCoord& start,
                                   const T3DCoord& end, double maxHeightDiff, double columnWeight,
                                   tShapedShare rule) {
    const auto n = shapes.size();
    double sum = 0;
    std::size_t first = n;
    for (std::size_t k = 0; k < n; ++k) {
        tOverlapInfo& q = *shapes[k];
        if (q.outline || !q.DirectlyBelow(start, end, maxHeightDiff)) continue;
        q.supportShare = PieceOverlapArea(q.supportRect, start, end);
        if (q.IsUprightShaped())
            q.supportShare = rule == tShapedShare::RaiseToArea ? std::max(q.supportShare, q.footArea)
                                                               : std::min(q.supportShare, q.footArea);
        sum += q.supportShare;
        if (first == n) first = k;
    }
    // Pieces that carry nothing inside the unit's footprint take no share of it.
    if (first == n || !TolGreater(sum, 0)) return;
    for (std::size_t k = first; k < n; ++k) {
        tOverlapInfo& q = *shapes[k];
        if (q.outline || !q.DirectlyBelow(start, end, maxHeightDiff)) continue;
        Queue(refs_, q.parentPiece);
        const double share = q.supportShare * columnWeight / sum;
        q.weightBudget -= share;
        q.parentPiece->pendingWeight += share;
    }
}

void tLoadNetwork::PassWeightDown(tOverlapInfo& piece, double weight) {
    for (const tBelowObox& e : piece.supportsBelow) {
        tOverlapInfo& s = *e.piece;
        if (s.outline) continue;
        Queue(refs_, s.parentPiece);
        const double share = piece.areaBelow > 0 ? weight * e.value / piece.areaBelow : 0;
        s.weightBudget -= share;
        s.parentPiece->pendingWeight += share;
    }
    PassPendingWeights();
}

void tLoadNetwork::PassPendingWeights() {
    for (const auto& p : pieces_) {
        if (!TolGreater(p->pendingWeight, 0)) continue;
        const double w = p->pendingWeight;
        // A bar or post was charged already; its whole is charged here.
        if (p->supportPieceCount > 0) p->weightBudget -= w;
        p->pendingWeight = 0;
        PassWeightDown(*p, w);
    }
}

void tLoadNetwork::LinkNewPieces(const TContainerInfo& container) {
    const int32_t n = pieces_.Count();
    for (int32_t i = 0; i < n; ++i) {
        tOverlapInfo& p = *pieces_[i];
        if (!p.newPiece) continue;
        p.newPiece = false;
        if (p.outline) Queue(refs_, &p);
        if (p.partPiece) continue;
        for (int32_t k = 0; k < n; ++k) {
            tOverlapInfo& below = *pieces_[k];
            if (&below == &p || below.outline) continue;
            if (!below.DirectlyBelow(p, container.MaxHeightDiffBetween(below, p))) continue;
            double area = PieceOverlapArea(below.supportRect, p.crd, T3DCoord{p.front(), p.right(), p.top()});
            if (!TolGreater(area, 0)) continue;
            if (below.IsUprightShaped()) area = std::max(area, below.footArea);
            p.supportsBelow.emplace_back(&below, area);
            p.areaBelow += area;
            below.piecesAbove.push_back(&p);
            below.areaAbove += area;
        }
    }

    while (!refs_.empty()) {
        auto lowest = refs_.begin();
        for (auto it = refs_.begin() + 1; it != refs_.end(); ++it)
            if (TolGreater((*lowest)->bottom(), (*it)->bottom())) lowest = it;
        tOverlapInfo& r = **lowest;
        refs_.erase(lowest);
        if (!r.supportsBelow.empty()) r.weightBudget = std::min(r.weightBudget, r.loadRatioCap * r.areaBelow);
        if (r.supportPieceCount == 0) {
            for (tOverlapInfo* a : r.piecesAbove) {
                Queue(refs_, a->parentPiece);
                a->loadRatioCap = std::min(a->loadRatioCap, r.weightBudget / r.areaAbove);
            }
            continue;
        }
        const int32_t ix = IndexOf(&r);
        const int32_t parts = r.supportPieceCount;
        for (int32_t k = ix + 1; ix >= 0 && k <= ix + parts && k < n; ++k) {
            tOverlapInfo& s = *pieces_[k];
            s.weightBudget = r.weightBudget / parts;
            const double perPiece = s.piecesAbove.empty() ? 0 : s.areaAbove / static_cast<double>(s.piecesAbove.size());
            for (tOverlapInfo* a : s.piecesAbove) {
                Queue(refs_, a->parentPiece);
                a->loadRatioCap = std::min(a->loadRatioCap, s.weightBudget / perPiece);
            }
        }
    }
}

}  // namespace trv
