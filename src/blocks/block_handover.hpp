// What both engines' block adapters share when they hand a load's blocks to a post-processing
// step and take them back: the list settings, one block's mapping with the support areas of its
// top, writing the steps' results back by origblockindex, the conveyor sort, the robot retries in
// mirrored frames, the gripper plan in four frames and the choice between them, and compaction.
// The engines keep their own block classes; the templates below read only the figures both have
// (corner, length, width, diagonal, markedfordelete, conveyorseq, lowestheightcrdleft).
// Called from one engine thread on its own load and its own function objects.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "blocks/block_list_functions.hpp"
#include "blocks/block_move_functions.hpp"
#include "blocks/gripper_functions.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/geometry_basics.hpp"
#include "foundation/obj_list.hpp"

namespace trv {

class TContainerInfo;
class tBData;
class tBoxInfo;
class tConfigInfo;
struct TXMLOptInfo;

// The figures of one engine block that block in copies; each engine fills it from its own block.
struct tHandoverBlock {
    T3DCoord nearCrd;                      // back, left, bottom corner (a far-corner block's converted)
    double length = 0;
    double width = 0;
    double height = 0;
    const tBoxInfo* box = nullptr;         // not owned; never null
    const tConfigInfo* config = nullptr;   // not owned; never null
    int32_t index = 0;                     // position in the load's block list
    int32_t layer = 0;
    int32_t zone = 0;
    bool fixed = false;
    bool nested = false;                   // the units nest: the drop is the box's nesting loss
    int32_t numl = 1;
    int32_t numw = 1;
    int32_t numh = 1;
    int32_t boxes = 1;                     // boxes in the block (units x boxes per unit)
    uint8_t topType = 0;                   // top type as placed
    bool wholeTopCarries = false;          // one support area over the whole top whatever the top type
    bool handlingFlags = false;            // copy the two gripper handling flags below
    bool donotsplitlayer = false;
    bool noturnpickuponly = false;
};

// Block in, first half: empties list and copies the container's and the run's settings into it.
// The list's block objects are kept for the blocks that follow (see tBlocksIn).
void FillListSettings(TBlockListFunctions& list, const TContainerInfo& container, const TXMLOptInfo& options,
                      const tBData& boxData, bool withGripper);

// Block in of one load: FillListSettings, then Add per block in block order, then Finish. The
// list's earlier block objects and their support areas are renewed in place rather than freed and
// made again, and those a smaller load leaves over are kept aside for a larger one, so a list
// copied into again and again allocates nothing once it has grown.
class tBlocksIn {
public:
    tBlocksIn(TBlockListFunctions& list, const TContainerInfo& container, const TXMLOptInfo& options,
              const tBData& boxData, bool withGripper);
    ~tBlocksIn() { Finish(); }
    tBlocksIn(const tBlocksIn&) = delete;
    tBlocksIn& operator=(const tBlocksIn&) = delete;

    void Add(const tHandoverBlock& b);
    // Sets the kept objects beyond the blocks added aside; the list then holds exactly those.
    void Finish();

private:
    TBlockListFunctions& list_;
    const TContainerInfo& container_;  // the units' support factors
    std::size_t used_ = 0;
    bool batchOne_ = false;      // every block gets batch 1
    double lessL_ = 0;           // unit spacings taken off for the gripper
    double lessW_ = 0;
    double minBridging_ = 0;     // the pallet's "palletminbridgingsupport"
    int32_t firstBatch_ = 0;
};

// The box data forbids moving blocks: only rolls, rolls among other products, or a structured top.
bool BlockMovesForbidden(const tBData& boxData) noexcept;

// What one gripper planning variant gave, for the choice between the four variants.
struct tGripperVariant {
    bool planned = false;     // every block went into a pickup
    std::size_t pickups = 0;  // pickups of the plan
    int32_t yshifts = 0;      // pickups whose forks stand at another depth than in their drop
};
// The variant to keep (0..3): among the planned ones the fewest pickups, then the fewest y-shifts,
// the earlier on a tie; 0 when none planned.
int32_t ChooseGripperVariant(const tGripperVariant (&variants)[4]) noexcept;

// The frames the robot and gripper steps try, in order: as is, mirrored in width, in length, both.
// { in width, in length }.
inline constexpr bool kMirrorFrames[4][2] = {{false, false}, {true, false}, {false, true}, {true, true}};

// The load's block a library block names, or nullptr (logged) for an index outside the list: a step
// that invented an index must not write into another block or past the list.
template <class Block>
Block* HandedBackBlock(TObjList<Block>& blocks, int32_t ix) {
    if (ix >= 0 && ix < blocks.Count()) return blocks[ix];
    GetBufferedLogger()->Log("Block post-processing handed back block " + std::to_string(ix) + " of a load of " +
                                 std::to_string(blocks.Count()) + " blocks; skipped",
                             0, LL_WARNING);
    return nullptr;
}

// Stable sort by ascending conveyorseq: the result of the neighbour-exchanging passes (they
// exchange only on a strictly smaller number), by insertion, which needs no buffer.
template <class Block>
void SortBlockListByConveyorSeq(TObjList<Block>& blocks) {
    auto& items = blocks.Items();
    for (std::size_t i = 1; i < items.size(); ++i) {
        auto moving = std::move(items[i]);
        std::size_t j = i;
        for (; j > 0 && moving->conveyorseq < items[j - 1]->conveyorseq; --j) items[j] = std::move(items[j - 1]);
        items[j] = std::move(moving);
    }
}

// Block out: each library block at list position i writes into the load's block origblockindex:
// a block marked for deletion only takes the mark; any other moves to its corner, takes length and
// width, turn(block) when the step turned it, the lowest bottom of the library blocks after it (its
// own top for the last) and conveyorseq i. Then the load is sorted by conveyorseq.
template <class Block, class Turn>
void WriteBlocksBack(TObjList<Block>& blocks, const TBlockListFunctions& list, Turn&& turn) {
    const TBlockDataList& L = list.blockList;
    const auto n = static_cast<int32_t>(L.size());
    // Smallest bottom after each position, walked from the end so the pass stays linear.
    double lowestAfter = 9999999.0;
    for (int32_t i = n - 1; i >= 0; --i) {
        const TBlockData& td = *L[static_cast<std::size_t>(i)];
        const double below = lowestAfter;
        if (TolLess(td.bottom(), lowestAfter)) lowestAfter = td.bottom();
        Block* b = HandedBackBlock(blocks, td.origblockindex);
        if (b == nullptr) continue;
        if (td.markedfordelete) {
            b->markedfordelete = true;
            continue;
        }
        b->markedfordelete = false;
        b->length = td.length;
        b->width = td.width;
        // A far-corner block keeps its kind of corner.
        if (b->diagonal)
            b->MoveToCoord(td.crd.lcoord + td.length, td.crd.wcoord + td.width, td.crd.hcoord);
        else
            b->MoveToCoord(td.crd);
        if (td.turned) turn(*b);
        b->lowestheightcrdleft = i == n - 1 ? b->top() : below;
        b->conveyorseq = i;
    }
    SortBlockListByConveyorSeq(blocks);
}

// The robot check in the four frames, stopping at the first that passes. frame(inWidth, inLength)
// mirrors the load (the same call mirrors it back); check() copies in and answers the step's
// verdict. Answers the verdict of the last frame tried.
template <class Frame, class Check>
bool RobotOkInSomeFrame(Frame&& frame, Check&& check) {
    bool ok = false;
    for (const auto& f : kMirrorFrames) {
        frame(f[0], f[1]);
        ok = check();
        frame(f[0], f[1]);
        if (ok) break;
    }
    return ok;
}

// The gripper plan in each of the four frames (copyIn(list) copies the mirrored load in for the
// gripper), each frame undone after its plan. success: some frame planned every block. Answers the
// frame to keep (ChooseGripperVariant).
template <class Frame, class CopyIn>
int32_t PlanPicksInFourFrames(tGripperFunctions (&plans)[4], bool& success, Frame&& frame, CopyIn&& copyIn) {
    tGripperVariant results[4];
    for (int32_t v = 0; v < 4; ++v) {
        frame(kMirrorFrames[v][0], kMirrorFrames[v][1]);
        copyIn(plans[v]);
        plans[v].FindPickups(results[v].planned);
        results[v].pickups = plans[v].pickupList.size();
        results[v].yshifts = plans[v].yshiftcnt;
        frame(kMirrorFrames[v][0], kMirrorFrames[v][1]);
    }
    success = results[0].planned || results[1].planned || results[2].planned || results[3].planned;
    return ChooseGripperVariant(results);
}

// Compaction: nothing when the box data forbids moves or there are no blocks; else copy in, close
// the gaps (completely: block by block), copy out.
template <class CopyIn, class CopyOut>
void CompactWithLibrary(const tBData& boxData, bool noBlocks, bool completely, CopyIn&& copyIn, CopyOut&& copyOut) {
    if (BlockMovesForbidden(boxData) || noBlocks) return;
    TBlockMoveFunctions moves;
    copyIn(moves);
    moves.CompactBlocks(false, false, completely);
    copyOut(moves);
}

}  // namespace trv
