// One container load of the container loading engine: the container type, the placed blocks and
// drops, and the running totals every acceptance test reads. The base of the construction state,
// of the search's candidate load and of the finished loaded container. A load belongs to one engine
// thread: it owns its blocks, drops and scratch spaces and observes everything else (container,
// box data, options) from that thread's packing model.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "cle/block_info.hpp"
#include "cle/block_list.hpp"
#include "cle/drop.hpp"
#include "engine/block_merge_index.hpp"
#include "engine/block_order.hpp"
#include "engine/sequence_keys.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/obj_list.hpp"

namespace trv {
class IMyCodesite;
class TCData;
class TContainerInfo;
class tBData;
class tGData;
class tGroupInfo;
class TStopPoll;
struct TXMLOptInfo;
}  // namespace trv

namespace trv::cle {

// Settings the search hands to every load it owns; copied whole with the load.
struct tRunSettings {
    bool logging = false;          // trace lines are written
    int32_t debugContainer = -1;   // -1: none
    int32_t debugIteration = -1;   // -1: none
    bool seqGroup2Active = false;  // the load's second sequence group restricts it as well
    bool secondSpot = true;        // the builder's spot choice may name a second spot to try
};

class tBaseLoad {
public:
    // Create: stores the references, switches the process-wide tracer by logging.
    tBaseLoad(int32_t aThreadIndex, bool logging, TContainerInfo* aContainer, TXMLOptInfo* aOptions,
              tGData* aGapData, TCData* aContainerSet, tBData* aBoxData);
    tBaseLoad(const tBaseLoad&) = delete;
    tBaseLoad& operator=(const tBaseLoad&) = delete;
    virtual ~tBaseLoad() = default;

    int32_t threadIndex = 0;              // the engine thread's index; 0 for a finished loaded container
    TCData* containerSet = nullptr;       // the thread's container set; not owned
    tBData* boxData = nullptr;            // the thread's box data; not owned
    tGData* gapData = nullptr;            // half-gap comparisons; not owned
    std::shared_ptr<IMyCodesite> tracer;  // where trace lines go
    TXMLOptInfo* options = nullptr;       // run options; not owned
    tRunSettings runSettings;             // filled by the owner or copied with the load
    TContainerInfo* container = nullptr;  // container type being loaded; not owned
    bool singleTypePattern = false;       // one box type to load in a one-type pattern
    uint8_t cornerPattern = 0;            // 0..4, pattern of the first layer's corner blocks
    tGroupInfo* currentGroup = nullptr;   // box group being loaded; nullptr: none
    bool layerMode = false;               // built zone by zone or layer by layer
    bool layerSpread = false;             // a finished pallet's layers may be spread (the pallet's layers flag)
    int32_t numUnits = 0;                 // units loaded
    tBlockList blocks;                    // placed blocks, in loading order once sorted
    TObjList<TDrop> drops;
    double loadedVolume = 0;              // sum of block volumes
    double effectiveVolume = 0;           // sum of units x effective unit volume
    double loadedWeight = 0;              // sum of block weights
    double loadedCost = 0;                // sum of units x box cost
    double loadedQValue = 0;              // sum of units x box q-value; the builder keeps it <= 1
    bool mixedSequences = false;          // the boxes still to load carry several sequence numbers
    bool sequenceComplete = false;        // no box of the current sequence is left
    bool allIn = false;                   // every unit this container had to take is loaded; cleared by a removal
    double usedLength = 0;                // largest block front
    double usedWidth = 0;                 // largest block right side
    double usedHeight = 0;                // largest block top
    double cogLength = 0;                 // centre of gravity from the container's back wall
    double cogWidth = 0;                  // from the left wall
    double cogHeight = 0;                 // from the floor
    t3DSpace probeSpace;                  // scratch space for support and overlap probes
    t3DSpace probeSpace2;
    // Polled by the merges and sorts of the block list, whose work grows with the square of the
    // blocks: a stop ends them early with every merge whole and the list in a partial order. Set
    // by the owner for a load whose shape only measures (never copied); nullptr: never stops.
    TStopPoll* stopPoll = nullptr;

    // Totals, used extents and the block list back to empty; drops, the centre of gravity and
    // mixedSequences stay.
    void Reset();

    // Fill against the container's capacities; a capacity of 0 gives a fraction of 0.
    double VolumeFraction() const noexcept;
    double VolumePercentage() const noexcept { return VolumeFraction() * 100; }
    double WeightFraction() const noexcept;
    double WeightPercentage() const noexcept { return WeightFraction() * 100; }
    // a x the volume fraction + (1 - a) x the weight fraction of the given volume and weight.
    double MixedFillFraction(double a, double weight, double volume) const noexcept;
    double MixedFill(double a) const noexcept { return MixedFillFraction(a, loadedWeight, loadedVolume); }

    // Weighted by block weight; the unit spacings are taken back off the length and width.
    void ComputeCentreOfGravity() noexcept;
    // The minimum fill by volume or weight, and the minimum volume and weight to load.
    bool MinimumsReached() const noexcept;

    // Deep copies; target's blocks are reused. With boxData (a copy into another thread's data)
    // every copy is re-aimed at that box data's box of the same index and its equivalent
    // configuration; a block that has neither leaves target empty and throws std::logic_error.
    static void CopyBlockList(tBlockList& target, const TObjList<tBlockInfo>& source, const tBData* aBoxData);
    static void CopyDropList(TObjList<TDrop>& target, const TObjList<TDrop>& source);

    // Length gap between the two zones of the pair (0, 1), (2, 3), ... that holds zoneIndex: the
    // odd zone's first back less the even zone's last front (reversed: the other way round).
    // 9999999 with no blocks in either zone.
    double GapInZonePair(int32_t zoneIndex, bool reversed) const noexcept;

    // Trace lines; Logging() tells whether an unforced line would be written, so callers skip
    // building it otherwise.
    bool Logging() const noexcept { return runSettings.logging; }
    void Log(std::string_view text, bool force = false) const;
    // A header and one line per block whose bottom is at least minHeight (exact).
    void LogAllBlocks(std::string_view label, bool detailed, double minHeight) const;

    // ---- block splitting and merging (block_merge.cpp) ----
    // Cuts blocks into stacks of their configuration's stack quantity; the filters restrict it to
    // boxes without overhang on top, boxes with a weak top, or boxes with a shaped top.
    virtual void SplitBlocks(bool onlyNoOverhangOnTop, bool onlyFlaggedBoxes, bool onlyShapedTops);
    // Split, exchange box types of equal blocks where the stronger or heavier belongs, then join
    // touching blocks of one kind along axis (0 length, 2 width, 4 height up to maxHeight).
    void SwapAndMergeBlocks(uint8_t axis, double maxHeight);
    // Grows blocks along axis up to maxExtent by taking in matching neighbours.
    void MergeAlongAxis(uint8_t axis, double maxExtent);
    // The fixed merge order; limitLast limits one step to the container's longest block in plans.
    void MergeBlocks(uint8_t firstAxis, bool limitLast);

    // ---- loading sequence (loading_sequence.cpp) ----
    // Comparators: 1 when A must come after B, -1 when it may stay before it, 0 no preference.
    int32_t CompareSequenceKeys(const tBlockInfo& A, const tBlockInfo& B) const noexcept;
    // The job's sequence rules as this load's settings switch them on.
    tSequenceRules SequenceRules(bool acrossGroups) const noexcept;
    int32_t CompareZoneBatch(const tBlockInfo& A, const tBlockInfo& B) const noexcept;
    static int32_t CompareBySupport(const tBlockInfo& A, const tBlockInfo& B) noexcept;
    // direction: 0 back to front, 1 front to back, 2 left to right, 3 right to left, 7 bottom,
    // left, back; anything else bottom up.
    int32_t CompareLoadingSequence(const tBlockInfo& A, const tBlockInfo& B, uint8_t direction, bool followZones,
                                   bool acrossGroups) const noexcept;
    // Bounded bubble sorts of blocks; hitting the pass limit is always logged. Long lists are
    // ordered by keys where that gives the same order (engine/block_order.hpp).
    void SortBlocksBySupport();
    void SortLoadingSequence(uint8_t direction, bool followZones, bool acrossGroups);
    // The orders' scratch and their reference switch (tests).
    tBlockOrder& BlockOrder() noexcept { return order_; }
    bool PlainForms() const noexcept { return order_.plainOnly; }

private:
    tBlockOrder order_;  // scratch of the sorts; never copied
    // Scratch of the merges and the split; never copied.
    tMergeIndex mergeIndex_;
    std::vector<tMergeKind> mergeKinds_;
    std::vector<uint8_t> mergeDead_;
    std::vector<std::unique_ptr<tBlockInfo>> reshapeScratch_;

    void FillOrderBoxes();
    // The merge loops' candidates looked up by kind, cross-section and start (engine/block_merge_index.hpp);
    // false: the plain loop runs (a short list, the plain forms asked for, cross-sections that chain).
    bool IndexMerges(uint8_t axis);
    void MergeWindow(const tBlockInfo& A, uint8_t axis, double& lo, double& hi) const noexcept;
    // Two raised blocks whose units' stack count binds stay apart beside each other: joined, what
    // stands on one would count as standing on the stack under the other, and the joined block
    // keeps the room of only one of them.
    bool SideMergeKeepsStackCounts(const tBlockInfo& A, uint8_t axis) const noexcept;
    // Does A take B in: SwapAndMergeBlocks' test (maxHeight in height), MergeAlongAxis' (maxExtent)?
    bool JoinsInPass(const tBlockInfo& A, const tBlockInfo& B, uint8_t axis, double maxHeight, double& g) const noexcept;
    bool JoinsAlong(const tBlockInfo& A, const tBlockInfo& B, uint8_t axis, double maxExtent, double& g) const noexcept;
    void LoadingOrderKeys(uint8_t direction, bool followZones, bool acrossGroups);
    bool QualifiesForExchange(const tBlockInfo& b) const noexcept;
    bool PreferExchange(const tBlockInfo& A, const tBlockInfo& B) const noexcept;
    void ExchangePasses();
    bool GrowsWithin(const tBlockInfo& A, uint8_t axis, double maxExtent) const noexcept;
    bool MergeGapAllowed(const tBlockInfo& A, double gap, bool alongLength, bool touchingAlways,
                         bool gapsAllowed) const noexcept;
    bool StacksOnForMerge(const tBlockInfo& A, const tBlockInfo& B, double maxHeight) const noexcept;
    bool StopSeen() const noexcept;  // stopPoll has seen a stop (polls it)
};

}  // namespace trv::cle
