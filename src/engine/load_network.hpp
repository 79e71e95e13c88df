// The load network of a construction's footprint pieces, as both engines keep it when some
// configuration limits the weight on its top: each piece knows the pieces it rests on (with the
// contact areas) and those resting on it; the weight of every placed package is passed down
// through it, and every piece keeps the weight it may still carry.
#pragma once

#include <cstdint>
#include <vector>

#include "engine/overlap_info.hpp"
#include "foundation/obj_list.hpp"

namespace trv {

class TContainerInfo;
class tPackageInfo;

// How a shaped piece (a tapered or structured top, upright) takes its share of a unit standing on
// it: the container engine raises the overlap to the piece's bearing area, the pallet engine
// lowers it to that area.
enum class tShapedShare : uint8_t { RaiseToArea, LowerToArea };

// Works on a load's piece list (owned by the load, in creation order, the parts of a structured
// whole right after it) and its work list of pieces whose limits or weights are pending. Holds
// references only: made on the spot by each call site.
class tLoadNetwork {
public:
    tLoadNetwork(TObjList<tOverlapInfo>& pieces, std::vector<tOverlapInfo*>& refs) noexcept
        : pieces_(pieces), refs_(refs) {}

    // Adds piece to the work list unless it is there already.
    static void Queue(std::vector<tOverlapInfo*>& refs, tOverlapInfo* piece);

    // Shares columnWeight (the weight of one bottom unit with the units above it) out over the
    // pieces of shapes that carry inside start..end directly below it (within maxHeightDiff), in
    // proportion to their shares; the pieces' owners take it as pending weight. Nothing passes
    // when no piece carries inside the unit (a zero sum of shares).
    void ShareUnitWeight(const std::vector<tOverlapInfo*>& shapes, const T3DCoord& start, const T3DCoord& end,
                         double maxHeightDiff, double columnWeight, tShapedShare rule);
    // Would the bottom units of package, placed at position, charge a piece of shapes below it
    // beyond the weight it may still carry? The shares ShareUnitWeight takes unit by unit (each
    // unit's column weight over the pieces under that unit), counted without taking them: a unit
    // that overhangs one piece puts its whole weight on the pieces it does rest on. stackWeight:
    // a unit weighs its configuration's stackWeight, else its weight. below and charges are the
    // caller's scratch lists (they only grow); writes the pieces' supportShare.
    static bool UnitSharesFit(const std::vector<tOverlapInfo*>& shapes, const tPackageInfo& package,
                              const T3DCoord& position, double maxHeightDiff, tShapedShare rule, bool stackWeight,
                              std::vector<tOverlapInfo*>& below, std::vector<double>& charges);
    // Does weight put on the box start..end reach a weight limit: does a piece of shapes directly
    // below it limit its own load or stand (through others) on one that does? Where it does not,
    // the weight ends on the floor or on pieces without limits whatever way it goes down.
    static bool BearsOnLimit(const std::vector<tOverlapInfo*>& shapes, const T3DCoord& start, const T3DCoord& end,
                             double maxHeightDiff) noexcept;
    // Does a placed piece of shapes rest on the box start..end: its bottom at most maxHeightDiff
    // above the box's top, over part of the box's footprint? The network links a piece to what
    // lies below it when it is placed, never to what is put in under it later: a package slid in
    // under an overhang would carry a share of the piece above it that nothing charges to it.
    static bool UnderPlacedPiece(const std::vector<tOverlapInfo*>& shapes, const T3DCoord& start, const T3DCoord& end,
                                 double maxHeightDiff) noexcept;
    // Shares weight out over the pieces piece rests on, by contact area, and on down.
    void PassWeightDown(tOverlapInfo& piece, double weight);
    // Charges every pending weight to its piece (a structured whole: its parts were charged
    // already) and passes it on down.
    void PassPendingWeights();
    // Links the new pieces to the pieces they rest on, then recomputes the capacities and
    // pressure limits upward from the lowest piece on the work list until it is empty.
    void LinkNewPieces(const TContainerInfo& container);

private:
    TObjList<tOverlapInfo>& pieces_;
    std::vector<tOverlapInfo*>& refs_;

    int32_t IndexOf(const tOverlapInfo* piece) const noexcept;
};

}  // namespace trv
