/*
 * Spreads the weight of placed units over the pieces beneath them and works out what each piece
 * may still carry. Weight runs downward: shares come off weightBudget, are booked as pendingWeight
 * on the owners, and PassPendingWeights sends them on through supportsBelow. Limits run upward:
 * LinkNewPieces builds the links and then hands loadRatioCap from the supporting pieces to those
 * above. The two meet in the work list, where charged owners wait until LinkNewPieces empties it.
 * UnitSharesFit, BearsOnLimit and UnderPlacedPiece only test, leaving budgets and links alone.
 */
#include "engine/load_network.hpp"

#include <algorithm>

#include "engine/piece_area.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv {

void tLoadNetwork::Queue(std::vector<tOverlapInfo*>& refs, tOverlapInfo* piece) {
    // Holding a piece once at most lets a single erase in LinkNewPieces take it off the list; it
    // may be queued again later.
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
    // n stands for "none found yet". Two passes are needed because a share can be worked out only
    // once the sum over all carrying pieces is known.
    std::size_t first = n;
    for (std::size_t k = 0; k < n; ++k) {
        tOverlapInfo& q = *shapes[k];
        if (q.outline || !q.DirectlyBelow(start, end, maxHeightDiff)) continue;
        // supportShare carries the area over to the second pass. For an upright shaped piece with
        // overlap 4 and footArea 6, RaiseToArea makes it 6 and LowerToArea leaves 4.
        q.supportShare = PieceWeightArea(q, start, end);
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
        // Shares of 30 and 10 under a column of 80 charge 60 and 20.
        const double share = q.supportShare * columnWeight / sum;
        q.weightBudget -= share;
        // The piece itself is charged here, its owner only given the weight as pending.
        // PassPendingWeights deducts it from an owner that has parts; for one without parts it
        // just passes it on.
        q.parentPiece->pendingWeight += share;
    }
}

bool tLoadNetwork::UnitSharesFit(const std::vector<tOverlapInfo*>& shapes, const tPackageInfo& package,
                                 const T3DCoord& position, double maxHeightDiff, tShapedShare rule, bool stackWeight,
                                 std::vector<tOverlapInfo*>& below, std::vector<double>& charges) {
    const T3DCoord end{position.lcoord + package.length, position.wcoord + package.width,
                       position.hcoord + package.height};
    below.clear();
    for (tOverlapInfo* q : shapes)
        if (!q->outline && q->DirectlyBelow(position, end, maxHeightDiff)) below.push_back(q);
    // With no piece below the package there is no budget to exceed.
    if (below.empty()) return true;
    charges.assign(below.size(), 0.0);
    for (int32_t i = 0; i < package.slotCount; ++i) {
        const tBoxinpack s = package.Slot(i);
        if (!s.atBottom || s.config == nullptr) continue;
        T3DCoord start;
        package.BoxCoord(start, position, i);
        const T3DCoord unitEnd{start.lcoord + s.config->length, start.wcoord + s.config->width,
                               start.hcoord + s.config->height};
        double sum = 0;
        for (tOverlapInfo* q : below) {
            // The reset must come before the skip: the charging loop below runs over every piece
            // in below, and a share left from the previous unit would be charged again.
            q->supportShare = 0;
            if (!q->DirectlyBelow(start, unitEnd, maxHeightDiff)) continue;
            q->supportShare = PieceWeightArea(*q, start, unitEnd);
            if (q->IsUprightShaped())
                q->supportShare = rule == tShapedShare::RaiseToArea ? std::max(q->supportShare, q->footArea)
                                                                    : std::min(q->supportShare, q->footArea);
            sum += q->supportShare;
        }
        if (!TolGreater(sum, 0)) continue;
        // Only bottom units are visited, so the factor nh brings in the weight of the units
        // stacked above each.
        const double column = package.nh * (stackWeight ? s.config->stackWeight : s.config->weight);
        for (std::size_t k = 0; k < below.size(); ++k) charges[k] += below[k]->supportShare * column / sum;
    }
    // Compared only after all units are counted, since several may stand on one piece: two charges
    // of 30 each fit a budget of 50, but together they do not.
    for (std::size_t k = 0; k < below.size(); ++k)
        if (TolGreater(charges[k], below[k]->weightBudget)) return false;
    return true;
}

bool tLoadNetwork::BearsOnLimit(const std::vector<tOverlapInfo*>& shapes, const T3DCoord& start, const T3DCoord& end,
                                double maxHeightDiff) noexcept {
    // bearsOnLimit is set by LinkNewPieces and already covers the pieces further down, so looking
    // one level below is enough once the pieces are linked.
    for (const tOverlapInfo* q : shapes)
        if (q->bearsOnLimit && q->DirectlyBelow(start, end, maxHeightDiff)) return true;
    return false;
}

bool tLoadNetwork::UnderPlacedPiece(const std::vector<tOverlapInfo*>& shapes, const T3DCoord& start,
                                    const T3DCoord& end, double maxHeightDiff) noexcept {
    for (const tOverlapInfo* q : shapes) {
        const double b = q->bottom();
        // With the box's top at 100 and maxHeightDiff 5, bottoms from 100 to 105 count. Footprints
        // that merely touch at an edge do not.
        if (TolLessEqual(end.hcoord, b) && TolGreaterEqual(end.hcoord, b - maxHeightDiff) &&
            TolGreater(end.lcoord, q->back()) && TolGreater(q->front(), start.lcoord) &&
            TolGreater(end.wcoord, q->left()) && TolGreater(q->right(), start.wcoord))
            return true;
    }
    return false;
}

void tLoadNetwork::PassWeightDown(tOverlapInfo& piece, double weight) {
    for (const tBelowObox& e : piece.supportsBelow) {
        tOverlapInfo& s = *e.piece;
        if (s.outline) continue;
        Queue(refs_, s.parentPiece);
        // areaBelow is the sum of the linked areas, so the shares add up to weight: 90 over areas
        // 2 and 1 gives 60 and 30.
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
        // Must be cleared before the call: PassWeightDown comes back into this function, which
        // would otherwise find the same weight pending and pass it down again.
        p->pendingWeight = 0;
        PassWeightDown(*p, w);
    }
}

void tLoadNetwork::LinkNewPieces(const TContainerInfo& container) {
    const int32_t n = pieces_.Count();
    for (int32_t i = 0; i < n; ++i) {
        tOverlapInfo& p = *pieces_[i];
        // The flag makes sure a piece is linked once; a second run would add its areas again.
        // bearsOnLimit is read from supporting pieces and owners as it stands, so new ones must
        // come earlier in the list than the pieces that depend on them.
        if (!p.newPiece) continue;
        p.newPiece = false;
        p.bearsOnLimit = p.config != nullptr && p.config->maxSupportedWeight < kUnlimitedValue;
        if (p.outline) Queue(refs_, &p);
        if (p.partPiece) {
            // A bar or post stands where its whole stands.
            p.bearsOnLimit = p.bearsOnLimit || (p.parentPiece != nullptr && p.parentPiece->bearsOnLimit);
            continue;
        }
        for (int32_t k = 0; k < n; ++k) {
            tOverlapInfo& below = *pieces_[k];
            if (&below == &p || below.outline) continue;
            if (!below.DirectlyBelow(p, container.MaxHeightDiffBetween(below, p))) continue;
            double area = PieceWeightArea(below, p.crd, T3DCoord{p.front(), p.right(), p.top()});
            if (!TolGreater(area, 0)) continue;
            if (below.IsUprightShaped()) area = std::max(area, below.footArea);
            // The link is entered on both sides with the same positive area, so areaBelow and
            // areaAbove are above 0 wherever there are links to divide over.
            p.supportsBelow.emplace_back(&below, area);
            p.areaBelow += area;
            p.bearsOnLimit = p.bearsOnLimit || below.bearsOnLimit;
            below.piecesAbove.push_back(&p);
            below.areaAbove += area;
        }
    }

    // The lowest piece goes first, because its budget sets the caps of the pieces above, which are
    // queued in turn and should see the settled value.
    while (!refs_.empty()) {
        auto lowest = refs_.begin();
        for (auto it = refs_.begin() + 1; it != refs_.end(); ++it)
            if (TolGreater((*lowest)->bottom(), (*it)->bottom())) lowest = it;
        tOverlapInfo& r = **lowest;
        refs_.erase(lowest);
        // loadRatioCap is weight per area: a cap of 5 on an areaBelow of 12 holds the budget to
        // 60. The minimum can only lower it.
        if (!r.supportsBelow.empty()) r.weightBudget = std::min(r.weightBudget, r.loadRatioCap * r.areaBelow);
        if (r.supportPieceCount == 0) {
            for (tOverlapInfo* a : r.piecesAbove) {
                Queue(refs_, a->parentPiece);
                a->loadRatioCap = std::min(a->loadRatioCap, r.weightBudget / r.areaAbove);
            }
            continue;
        }
        // The parts stand right after their whole, at ix + 1 to ix + parts. An index of -1 keeps
        // the loop from running.
        const int32_t ix = IndexOf(&r);
        const int32_t parts = r.supportPieceCount;
        for (int32_t k = ix + 1; ix >= 0 && k <= ix + parts && k < n; ++k) {
            tOverlapInfo& s = *pieces_[k];
            // Each part gets an equal slice of the whole's budget, replacing its own: 120 over 4
            // parts is 30 each.
            s.weightBudget = r.weightBudget / parts;
            // The mean contact area of the pieces above: 12 over 3 pieces is 4, so a budget of 30
            // caps them at 7.5. It is 0 only when the loop below has nothing to divide for.
            const double perPiece = s.piecesAbove.empty() ? 0 : s.areaAbove / static_cast<double>(s.piecesAbove.size());
            for (tOverlapInfo* a : s.piecesAbove) {
                Queue(refs_, a->parentPiece);
                a->loadRatioCap = std::min(a->loadRatioCap, s.weightBudget / perPiece);
            }
        }
    }
}

}  // namespace trv
