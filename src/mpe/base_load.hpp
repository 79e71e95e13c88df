// One load of the pallet building engine: a container (pallet, truck or any other type) with the
// blocks placed in it and the running totals of what they hold. The base of the construction state
// and of the later zone and finished loads. A load belongs to one engine thread: it owns its
// blocks and scratch spaces and observes the thread's packing model.
#pragma once

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "engine/block_merge_index.hpp"
#include "engine/block_order.hpp"
#include "engine/sequence_keys.hpp"
#include "engine/kept_pool.hpp"
#include "foundation/engine_geometry.hpp"
#include "foundation/obj_list.hpp"
#include "mpe/block_info.hpp"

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

namespace trv::mpe {

// Options of one construction run, owned by the per-container search and copied whole by every
// load it hands them to.
struct BuildOptions {
    bool DebugTrace = false;     // the load's logging flag
    int32_t DebugLC = -1;        // the job's debug loaded container; -1 without a job
    int32_t DebugIter = -1;      // the job's debug iteration; -1 without a job
    T3DCoord DebugPoint{-1.0, 0, 0};
    bool FeatureCodeSwitch = false;
    bool SecondGroupSwitch = false;
    bool SecondSpotSwitch = false;
    // A layer band stands on the pieces whose top is its bottom (the layers below it); off, only
    // pieces reaching into the band carry. The second pass over a layered pallet sets it.
    bool BandOnLayersBelow = false;
};

class tBaseLoad {
public:
    // Create: stores the references, switches the trace facade by logging.
    tBaseLoad(int32_t aThreadIx, tBData* aBdat, TCData* aCdat, tGData* aGdat, TXMLOptInfo* aOptinfo,
              TContainerInfo* aContainer, bool logging);
    tBaseLoad(const tBaseLoad&) = delete;
    tBaseLoad& operator=(const tBaseLoad&) = delete;
    virtual ~tBaseLoad() = default;

    int32_t threadIx = 0;
    TCData* cdat = nullptr;             // not owned
    tBData* bdat = nullptr;             // not owned
    tGData* gdat = nullptr;             // not owned
    std::shared_ptr<IMyCodesite> CS;    // trace facade
    TXMLOptInfo* optinfo = nullptr;     // not owned
    BuildOptions buildOptions;
    TContainerInfo* container = nullptr;  // not owned
    bool singleboxlayers = false;
    uint8_t cornerpattern = 0;
    tGroupInfo* curgroup = nullptr;     // not owned
    bool layered = false;
    int32_t numboxes = 0;
    TObjList<tBlockInfo> blocks;
    double volume = 0;
    double effvolume = 0;
    double weight = 0;
    double value = 0;
    double qvalue = 0;
    bool multibatch = false;
    bool allloaded = false;
    double usedlength = 0;
    double usedwidth = 0;
    double usedheight = 0;
    double cogl = 0;
    double cogw = 0;
    double cogh = 0;
    double frontlayertop = 0;
    double backlayertop = 0;
    double frontlayerbase = 0;
    double backlayerbase = 0;
    t3DSpace scratch1;
    t3DSpace scratch2;
    // Polled by the merges and sorts of the block list: a stop ends them early with every merge
    // whole and the list in a partial order. Set by the owner for a load whose shape only
    // measures (never copied); nullptr: never stops.
    TStopPoll* stopPoll = nullptr;

    // Trace lines; a caller builds an unforced line only when Logging() says it is written.
    bool Logging() const noexcept { return buildOptions.DebugTrace; }
    void Log(std::string_view text, bool force = false) const;

    // Capacities of 0 give fractions of 0.
    double VolumeFraction() const noexcept;
    double VolumePercentage() const noexcept { return VolumeFraction() * 100; }
    double WeightFraction() const noexcept;
    double WeightPercentage() const noexcept { return WeightFraction() * 100; }
    double MixedFillFraction(double a, double w, double v) const noexcept;
    double MixedFill(double a) const noexcept { return MixedFillFraction(a, weight, volume); }

    // Totals, used extents, corner pattern and the block list back to empty.
    void Reset();
    void ComputeCentreOfGravity() noexcept;
    bool MinimumsReached() const noexcept;

    // Cuts blocks into their handling stacks (the filters restrict it to boxes without overhang on
    // top, weak tops, shaped tops).
    virtual void SplitBlocks(bool boxflag, bool batchflag, bool topflag);

    // target := deep copies of source (target's own blocks reused). With rebind every copy is
    // re-aimed at rebind's box of the same index and its equivalent configuration; a block that
    // has neither leaves target empty and throws std::logic_error.
    void CopyBlockList(TObjList<tBlockInfo>& target, const TObjList<tBlockInfo>& source, const tBData* rebind);

    // ---- loading order and merging ----
    int32_t CompareSequenceKeys(const tBlockInfo& a, const tBlockInfo& b) const noexcept;
    // The job's sequence rules as this load's settings switch them on.
    tSequenceRules SequenceRules() const noexcept;
    int32_t CompareZoneBatch(const tBlockInfo& a, const tBlockInfo& b) const noexcept;
    static int32_t CompareBySupport(const tBlockInfo& a, const tBlockInfo& b) noexcept;
    // dir: 0 back to front, 1 front to back, 2 left to right, 3 right to left, else bottom up.
    int32_t CompareLoadingSequence(const tBlockInfo& a, const tBlockInfo& b, bool zonedir, uint8_t dir) const noexcept;
    // Bounded bubble sorts; long lists are ordered by keys where that gives the same order
    // (engine/block_order.hpp).
    void SortBlocksBySupport();
    void SortLoadingSequence(uint8_t dir, bool byzone);
    // The orders' scratch and their reference switch (tests).
    tBlockOrder& BlockOrder() noexcept { return order_; }
    bool PlainForms() const noexcept { return order_.plainOnly; }
    void SwapAndMergeBlocks(uint8_t axis, double maxheight);
    void MergeAlongAxis(uint8_t axis, double maxextent);
    void MergeBlocks(bool widthfirst, bool limitlast);

protected:
    // A block for the list: a kept one when there is any.
    std::unique_ptr<tBlockInfo> NewBlock(const T3DCoord& crd, double l, double w, double h) {
        return blockPool_.Take(crd, l, w, h);
    }
    void FreeBlock(int32_t ix) { blockPool_.Keep(blocks.DeleteButKeep(ix)); }
    void FreeAllBlocks(TObjList<tBlockInfo>& list) {
        while (list.Count() > 0) blockPool_.Keep(list.DeleteButKeep(list.Count() - 1));
    }

    bool StopSeen() const noexcept;  // stopPoll has seen a stop (polls it)

private:
    tKeptPool<tBlockInfo> blockPool_;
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
    void MergeWindow(const tBlockInfo& a, uint8_t axis, double& lo, double& hi) const noexcept;
    // Removes the blocks marked in dead (by list position), keeping them; the others keep their order.
    void FreeMarked(const std::vector<uint8_t>& dead);
    // Does a take b in: SwapAndMergeBlocks' test (maxheight in height), MergeAlongAxis' (maxextent)?
    bool Joins(const tBlockInfo& a, const tBlockInfo& b, uint8_t axis, double maxheight, double& g) const noexcept;
    bool JoinsAlong(const tBlockInfo& a, const tBlockInfo& b, uint8_t axis, double maxextent, double& g) const noexcept;
    // May a grow along axis up to maxextent (MergeAlongAxis' tests of the block itself)?
    bool GrowsWithin(const tBlockInfo& a, uint8_t axis, double maxextent) const noexcept;
    void LoadingOrderKeys(uint8_t dir, bool byzone);
    bool QualifiesForExchange(const tBlockInfo& b) const noexcept;
    bool ExchangePass();
    bool LengthOrWidthNeighbour(const tBlockInfo& a, const tBlockInfo& b, uint8_t axis, double& gap) const noexcept;
    bool StandsOn(const tBlockInfo& a, const tBlockInfo& b, double maxheight) const noexcept;
};

}  // namespace trv::mpe
