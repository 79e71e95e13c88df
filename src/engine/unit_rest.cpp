// The rest of a raised unit on footprint pieces and lost spaces.
#include "engine/unit_rest.hpp"

#include "engine/overlap_info.hpp"
#include "packing/box_data.hpp"

namespace trv {

bool RollMayLieOn(const tBData* rules, const tConfigInfo& upper, int32_t upperBatch, const tConfigInfo& lower,
                  int32_t lowerBatch) noexcept {
    return rules == nullptr || rules->CanStackOn(upper.stackCode, lower.stackCode, upperBatch, lowerBatch);
}

bool UnitRestsOnPieces(const std::vector<tOverlapInfo*>& pieces, const TContainerInfo& container, const T3DCoord& at,
                       double l, double w, double factor, bool twoProbes, bool lostSpaces) noexcept {
    // Filled by the offers below and judged only at the end; a unit on the floor needs none of
    // them.
    tUnitRest rest(container, at, l, w, factor, twoProbes);
    if (rest.OnFloor()) return true;
    // Only the top height is asked before a piece is offered; its footprint is not compared here,
    // so pieces beside the unit are offered too.
    for (const tOverlapInfo* P : pieces)
        if (!P->outline && rest.Carries(P->pieceTop)) rest.Offer(tRestRect{P->back(), P->left(), P->front(), P->right()});
    // Lost spaces count only on request; one marked noStacking is passed over whatever its top
    // height.
    if (lostSpaces)
        for (const tLostSpaceInfo& ls : container.lostSpaces)
            if (!ls.noStacking && rest.Carries(ls.top()))
                rest.Offer(tRestRect{ls.back(), ls.left(), ls.front(), ls.right()});
    return rest.Rests();
}

}  // namespace trv
