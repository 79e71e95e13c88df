// The post-processor of layered pallet loads: spreading a layer over the deck, checking and
// improving it, closing up and mirroring towers at the top, lowering top blocks, and two customer
// steps (tower level swaps, pick-sequence groups). Blocks move only within the spread space, which
// the caller lends for the object's lifetime.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "blocks/block_move_functions.hpp"
#include "foundation/space_grid.hpp"

namespace trv {

class tLayersFunctions : public TBlockMoveFunctions {
public:
    T3DBaseSpace* spreadspace;       // lent by the caller, never null; CheckLayer raises its bottom
    std::vector<TBlockData*> bList;  // work lists of DoPruvelSeqGroups, observed; empty otherwise
    std::vector<TBlockData*> bList2;
    bool plainOnly = false;          // tests: every block read for every block (the reference)

    explicit tLayersFunctions(T3DBaseSpace& spreadsp) : spreadspace(&spreadsp) {}

    // Whether the layer covers at least 74 % of each of twelve windows of the spread space (eight
    // of half its length and width, four corner quarters), each shortened by palletmaxspreadgap.
    // Raises the spread space's bottom to the layer's top half-way up its lowest block, for good.
    bool CheckLayer(int32_t layerix);
    // On one side of the layer, exchanges the outermost block with the block just inside it when
    // the inner one makes the better edge and nothing else stands between them.
    void ImproveLayer(int32_t layerix, TSide side);
    // Shares the free room of the layer out as gaps between and inside its blocks, in 5 passes; a
    // spread that breaks a block's support is halved, and taken back when the half breaks it too.
    void SpreadTheLayer(int32_t layerix, bool withCSParam);
    // Numbers the blocks for picking: height bands (pruvelSeqgroup) and picks within a band
    // (pruvelSeq), the units of one package together.
    void DoPruvelSeqGroups();
    // Closes the units of blocks that nothing stands on, each shrinking toward the middle of the load.
    void UnspreadTopBlocks();
    // Mirrors a tower that stands wholly on one base block within its footprint when its weight
    // lies on the outer side of it. The pallet's overhang options are 0 for the call and restored.
    void FindMirrorTowers();
    // Orders towers of three blocks so that tapered and flat tops alternate, as far as each block
    // carries the one put on it. True when a tower changed.
    bool MarnoviTowers();
    // The highest top blocks cover at least 80 % of minutilforlayers of the floor.
    bool TopIsFlat();
    // Moves blocks that nothing stands on down onto the uncovered top of a lower block, centred,
    // turned where that makes them fit. True when a block moved.
    bool PlaceBlocksLower();

protected:
    // The deck's front and right lines, inside the overhang.
    double PalletFrontLine() const noexcept;
    double PalletRightLine() const noexcept;
    // How far space s could go back (left, forward, right) before meeting another block or the
    // end of the spread space and deck; s's own edge when it already reaches into the overhang.
    double BackLimit(const T3DBaseSpace& s) const noexcept;
    double FrontLimit(const T3DBaseSpace& s) const noexcept;
    double LeftLimit(const T3DBaseSpace& s) const noexcept;
    double RightLimit(const T3DBaseSpace& s) const noexcept;

    // Nothing of the list lies above the block.
    bool NothingAbove(const TBlockData& block) const noexcept;
    // Removes from the block's visible platform what the blocks above it cover, one cut per block.
    void CutVisiblePlatform(TBlockData& block) const noexcept;
    // y may stand on x.
    bool CanCarry(const TBlockData& x, const TBlockData& y) const noexcept;
    // y goes down to x's level and x onto y.
    static void SwapLevels(TBlockData& x, TBlockData& y) noexcept;

private:
    // While FindMirrorTowers and UnspreadTopBlocks work on a long list: the blocks on a grid, so
    // that the limits and the tests above a block read only the blocks near it, in list order.
    mutable std::unique_ptr<tSpaceGrid> near_;
    mutable std::vector<int32_t> nearList_;
    mutable std::vector<std::pair<double, int32_t>> hits_;  // the limits' candidates: face, list index
    std::vector<tGridBox> nearBoxes_;
    void FileBlocksNear();
    // The blocks that may meet q (every block without the grid), in list order, into nearList_.
    const std::vector<int32_t>& BlocksNear(const tGridBox& q) const;

    double LowLimit(const T3DBaseSpace& s, TDirection axis) const noexcept;
    double HighLimit(const T3DBaseSpace& s, TDirection axis) const noexcept;
    void SpreadAlong(TBlockData& b, TDirection axis, T3DBaseSpace& save);
    // probe becomes the free column over base: stretched along the length, then across the width,
    // each axis limited at base's own place. Height and bottom stay base's.
    void FreeColumn(const TBlockData& base, T3DBaseSpace& probe) const noexcept;
};

}  // namespace trv
