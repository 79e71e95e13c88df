// The base of every block post-processor: the blocks of one loaded container or pallet with
// private copies of the options the steps consult, and the list-wide tests the steps share.
// An engine thread creates one per step, its adapter fills it (block-in), one step runs and the
// adapter reads the blocks back (block-out). Nothing in it is shared between threads.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "blocks/block_data.hpp"
#include "foundation/features.hpp"
#include "foundation/helpers.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"

namespace trv {

class TBlockListFunctions {
public:
    TBlockDataList blockList;             // the load in loading order; block-out numbers the engine blocks by it
    std::shared_ptr<IMyCodesite> CS;      // tracer; writes nothing in this build
    bool bottomToTopLoading = false;      // the container is loaded from bottom to top
    double fullLength = 0;                // load space
    double fullWidth = 0;
    double fullHeight = 0;                // > 0 for a real container; the support step blends over it
    T3DCoord fullCrd;                     // origin of the load space
    double maxSpread = 0;                 // largest gap when blocks are spread apart
    double maxBraceDist = 0;              // largest bracing distance
    TXMLSettings setting;                 // the container's settings; unit spacings 0
    TXMLPallet pallet;                    // the container's pallet options
    TXMLGripper gripper;                  // gripper parameters, filled for the gripper step only
    double maxHcoordDiff = 0;             // how far below the highest remaining block a robot may still place
    int32_t threadIx = 0;                 // engine thread
    bool wehavegripper = false;           // loaded by a gripper robot: centring moves whole units
    TFeatureSet features;                 // the job's feature set
    TPalletModeSet palletmodes;           // the job's pallet modes
    bool multibatch = false;              // the blocks carry more than one batch number
    double smallestldim = 0;              // smallest box length of the job
    double smallestwdim = 0;              // smallest box width of the job
    int32_t numstagingpositions = 0;      // staging positions of the robot cell

    TBlockListFunctions();
    TBlockListFunctions(const TBlockListFunctions&) = delete;
    TBlockListFunctions& operator=(const TBlockListFunctions&) = delete;
    virtual ~TBlockListFunctions();

    void CSPr(std::string_view str) const;
    // doCSanyway is kept for the callers; the tracer decides alone.
    void CSPr(std::string_view str, const std::vector<std::string>& args, bool doCSanyway = false) const;

    void ClearList() { blockList.clear(); }
    // target becomes deep copies of source's blocks (corner, size and DuplicateInto), in order.
    static void CopyBlockList(TBlockDataList& target, const TBlockDataList& source);
    // Exchanges the corners only.
    static void SwapBlockCoords(TBlockData& block1, TBlockData& block2) noexcept;

    // No other block lies on that side of block (overlapping it on the two other axes).
    bool OutsideOnSide(const TBlockData& block, TSide side) const noexcept;
    bool OutsideBack(const TBlockData& block) const noexcept { return OutsideOnSide(block, siBack); }
    bool OutsideFront(const TBlockData& block) const noexcept { return OutsideOnSide(block, siFront); }
    bool OutsideLeft(const TBlockData& block) const noexcept { return OutsideOnSide(block, siLeft); }
    bool OutsideRight(const TBlockData& block) const noexcept { return OutsideOnSide(block, siRight); }

    // Allowed step between a supporting top and what it carries at height curhcrd: the floor value
    // blended linearly into the top value over fullHeight.
    double MaxSupportHeightDiff(double curhcrd) const noexcept;
    // Every block standing on block still passes the support check.
    bool StillSupportingOk(const TBlockData& block) const;
    // The same after block moved away from formerPlace: the blocks that stood on it there are
    // checked too, so a block the move slid out from under is not left unsupported.
    bool StillSupportingOk(const TBlockData& block, const T3DBaseSpace& formerPlace) const;
    // With block shifted by (lshift, wshift), no block loaded later lies behind, left of or below
    // one loaded earlier. block keeps its place.
    bool RobotSeqStillOk(const TBlockData& block, double lshift, double wshift) const noexcept;
    // Would block, shifted by (lshift, wshift), stand safely: every unit carried at its four corners,
    // or at three with the quarter at the fourth resting on something. block keeps its place.
    bool SupportedOk2(const TBlockData& block, double lshift, double wshift) const;

    // One corner piece of the unusable floor of an upright tube container: the rectangle between
    // the circle's point at angle (degrees, from the back towards the right) and the floor corner at
    // length 0 and the far width. The job driver puts copies in all four corners.
    static bool GetLostSpaceForTube(const TXMLContainer& container, double angle, TXMLLostSpace& lostSpace);

    // Diagnostics and helpers that no engine step calls.
    // The first block (only specificblock unless it is -1) that overlaps another one on all three
    // axes, traced; -1 when none does.
    void DetectOverlap(int32_t& overlapblockix, int32_t specificblock) const;
    // Free stretches along the length: gapsLeft gets one gap over the whole length, then every
    // block left of the middle line cuts the gaps of gapsLeft and every other one those of
    // gapsRight (which starts as the caller filled it). Only back and length of a gap mean anything.
    void FindGaps(std::vector<T3DBaseSpace>& gapsLeft, std::vector<T3DBaseSpace>& gapsRight) const;
    // right: the free distance to the nearest block on the block's right. Each of the four becomes
    // 0 when nothing lies on that side; left, front and back are otherwise the caller's values.
    void MaxMove(const TBlockData& block, double& left, double& right, double& front, double& back) const;
    // Blocks not wholly inside the load space at the origin, one "position - id" line each; true
    // when there is one.
    bool OutsideOf(std::vector<std::string>& badBlocks) const;
    // One trace line per block.
    void PrintAllBlocks() const;

private:
    mutable std::vector<const TBlockData*> FSupporters;  // scratch of SupportedOk2, grows only
    // Records a block-in let go when its load had fewer blocks than the list; its next copy renews
    // them before making new ones. No step sees them.
    TBlockDataList FSpareBlocks;
    friend class tBlocksIn;
};

}  // namespace trv
