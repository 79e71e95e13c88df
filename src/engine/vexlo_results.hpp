// What both engine facades share of the result side: the result block records made from an
// engine's block, their echo and the echo of one loaded container, the rule that names a block's
// load zone, and the gathering of the threads' first loaded containers into thread 0.
#pragma once

#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "blocks/gripper_functions.hpp"
#include "engine/vexlo.hpp"
#include "model/cle_data.hpp"
#include "model/xml_load.hpp"

namespace trv {

class TCLELogger;
class TContainerInfo;

// One block of a finished loaded container, as the record needs it.
struct TResultBlockFigures {
    int32_t autoid = 0;
    int32_t configindex = 0;
    int32_t orientation = 1;
    int32_t rotation = 0;
    bool fixed = false;
    int32_t numdeep = 0, numwide = 0, numhigh = 0;
    int32_t unitsPerConfig = 1;  // boxes in one unit of the configuration
    double weight = 0;           // of the whole block
    double length = 0, width = 0, height = 0;           // as placed, spacing and padding included
    double lengthPad = 0, widthPad = 0, heightPad = 0;  // the configuration's padding
    double unitLength = 0, unitWidth = 0, unitHeight = 0;  // of the configuration, before any turn
    double back = 0, left = 0, bottom = 0;              // the block's back, left, bottom corner
    double lowestheightcrdleft = 0;
    int32_t zoneIndex = -1;  // position in the container type's zone list; -1: none
    int32_t layer = 0;
};

// The figures an engine's block gives alike in both engines: its box, configuration (the defaults
// without one), turn, sizes and corner. The engine adds the unit counts, weight, zone and layer.
template <class TBlock>
TResultBlockFigures CommonBlockFigures(const TBlock& b);

// Loaded container ix of a thread's finished loaded containers; std::out_of_range when there is none.
template <class TThread>
auto& ResultLoadAt(const TThread& thread, int32_t ix);

// The zone's position among the zones put for the container type, from 1; -1 when the block has
// none, the type has none or they were made automatically.
int32_t ResultZoneIndex(const TContainerInfo* c, int32_t zoneIndex);
// The record of one block: sizes less the container's unit spacing and the padding, the corner
// moved in by half the padding, unit length and width exchanged for an odd rotation.
std::unique_ptr<TXMLBlock> MakeResultBlock(const TResultBlockFigures& b, const TContainerInfo* c);

// The echo of one loaded container's record; the stability index as "stabilityindex : %.2f" when
// stabilityTwoDecimals, else as a value line.
void EchoResultLoad(TCLELogger* log, const TCLELoading& r, bool stabilityTwoDecimals);
// The echo of one block record; robot-loaded containers repeat lowestheightcrdleft.
void EchoResultBlock(TCLELogger* log, int32_t ix, const TXMLBlock& x, bool robot);
// "label a b c" with two decimals each.
std::string ThreeFigures(const char* label, double a, double b, double c);

// The records of one thread's finished loaded containers, one per loaded container (record j for
// loaded container j). A loaded container without units gets a record with its container index
// only. figuresOf(load) gives {containerindex, units, frequency, warnings, stability, gripper plan
// to copy or null, robot-loaded}; blockOf(load, block) the block's figures.
struct TResultLoadFigures {
    int32_t containerindex = 0;
    int32_t units = 0;
    int32_t frequency = 1;
    std::string warnings;
    double stability = 0;
    const tGripperFunctions* gripper = nullptr;  // copied into the record when set
    bool robot = false;
};
template <class TLoadList, class TLoadFigures, class TBlockFigures>
void MakeResultRecords(const TLoadList& loads, TCLELogger* log, bool stabilityTwoDecimals, TCLELoadingList& out,
                       TLoadFigures figuresOf, TBlockFigures blockOf);

// Gathers the first loaded containers of threads 1 .. n - 1 into thread 0 (threads[i] may be
// null: no such thread). First, from the last thread down, a thread whose first loaded container
// did not take everything it had to loses its result, until one thread with a result is left;
// then each thread that kept a result hands a clone of its first loaded container to thread 0 and
// is emptied. allIn(load); cloneIntoFirst(load) gives a copy bound to thread 0's model.
template <class TThread, class TAllIn, class TCloneIntoFirst>
void GatherFirstLoads(const std::vector<TThread*>& threads, TAllIn allIn, TCloneIntoFirst cloneIntoFirst);

// ---- templates ----

template <class TBlock>
TResultBlockFigures CommonBlockFigures(const TBlock& b) {
    TResultBlockFigures f;
    const auto* cf = b.config;
    f.autoid = b.box ? b.box->autoId : 0;
    f.configindex = cf ? cf->cfIndex : 0;
    f.orientation = cf ? cf->orientation : 1;
    f.rotation = b.rotation;
    f.fixed = b.fixed;
    f.unitsPerConfig = cf ? cf->units : 1;
    f.length = b.length;
    f.width = b.width;
    f.height = b.height;
    f.lengthPad = cf ? cf->lengthPadding : 0;
    f.widthPad = cf ? cf->widthPadding : 0;
    f.heightPad = cf ? cf->heightPadding : 0;
    f.unitLength = cf ? cf->origLength : 0;
    f.unitWidth = cf ? cf->origWidth : 0;
    f.unitHeight = cf ? cf->origHeight : 0;
    f.back = b.back();
    f.left = b.left();
    f.bottom = b.crd.hcoord;
    f.lowestheightcrdleft = b.lowestheightcrdleft;
    return f;
}

template <class TThread>
auto& ResultLoadAt(const TThread& thread, int32_t ix) {
    auto* load = ix >= 0 && ix < thread.resultLoads.Count() ? thread.resultLoads[ix] : nullptr;
    if (load == nullptr) throw std::out_of_range("result container " + std::to_string(ix) + " not found");
    return *load;
}

template <class TLoadList, class TLoadFigures, class TBlockFigures>
void MakeResultRecords(const TLoadList& loads, TCLELogger* log, bool stabilityTwoDecimals, TCLELoadingList& out,
                       TLoadFigures figuresOf, TBlockFigures blockOf) {
    out.clear();
    for (int32_t j = 0; j < loads.Count(); ++j) {
        const auto& load = *loads[j];
        const TResultLoadFigures f = figuresOf(load);
        TCLELoading& r = out.emplace_back();
        // Record j stays with loaded container j; an empty one carries only its container type.
        r.containerindex = f.containerindex;
        if (f.units <= 0) continue;
        r.frequency = f.frequency;
        r.SetWarnings(f.warnings);
        r.stabilityindex = f.stability;
        if (f.gripper != nullptr) {
            r.gripperSolution = std::make_shared<tGripperFunctions>();
            r.gripperSolution->Assign(*f.gripper);
        }
        for (int32_t b = 0; b < load.blocks.Count(); ++b)
            r.blockTList.push_back(MakeResultBlock(blockOf(load, *load.blocks[b]), load.container));
        EchoResultLoad(log, r, stabilityTwoDecimals);
        for (std::size_t b = 0; b < r.blockTList.size(); ++b)
            EchoResultBlock(log, static_cast<int32_t>(b), *r.blockTList[b], f.robot);
    }
}

template <class TThread, class TAllIn, class TCloneIntoFirst>
void GatherFirstLoads(const std::vector<TThread*>& threads, TAllIn allIn, TCloneIntoFirst cloneIntoFirst) {
    const int32_t n = static_cast<int32_t>(threads.size());
    if (n <= 1 || threads[0] == nullptr) return;
    auto results = [&](int32_t k) -> decltype(threads[0]->resultLoads)& { return threads[static_cast<std::size_t>(k)]->resultLoads; };
    int32_t remaining = n;
    for (int32_t k = n - 1; k >= 0; --k) {
        if (threads[static_cast<std::size_t>(k)] == nullptr || results(k).IsEmpty()) {
            --remaining;
        } else if (!allIn(*results(k).First())) {
            --remaining;
            results(k).ClearWithFree();
            if (remaining == 1) break;
        }
    }
    for (int32_t k = 1; k < n; ++k) {
        if (threads[static_cast<std::size_t>(k)] == nullptr || results(k).IsEmpty()) continue;
        auto clone = cloneIntoFirst(*results(k).First());
        results(k).ClearWithFree();
        results(0).Add(std::move(clone));
    }
}

}  // namespace trv
