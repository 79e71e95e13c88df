// What both engines' optimizer threads keep about one complete run of their loaded-container loop:
// the run totals, the judgement of a run against the best one, the reset of the box quantities
// between runs, and the leave-one-out step that ships a product in its own boxes for one run.
// The pieces bound to an engine's own finished-load type are templates in run_loads.hpp.
#pragma once

#include <cstdint>
#include <vector>

namespace trv {

class TCData;
class TContainerInfo;
class tBData;
class tBoxInfo;
struct TXMLOptInfo;
class tGData;

// Totals of one run (or of the best run) of an optimizer thread; copied whole.
struct tRunTotals {
    int32_t containers = 0;        // loaded containers, each counted as often as its repeat count
    double loadedVolume = 0;       // sum of repeat count x loaded volume
    double containerVolume = 0;    // sum of repeat count x the container type's volume
    int32_t units = 0;             // sum of repeat count x boxes in the loaded container
    double shippingCost = 0;       // sum of repeat count x the container type's cost
    double usedSpace = 0;          // sum of repeat count x container length x width x used height
    int32_t ownBoxCount = 0;       // shipments taken out of the containers into their own boxes
    double ownBoxVolume = 0;       // volume of those units
    int32_t ownBoxUnits = 0;       // units of those shipments

    bool operator==(const tRunTotals&) const = default;

    // The first six fields (what a run loads) to zero; the own-box fields stay.
    void ClearLoaded() noexcept;
    // The totals a thread starts with before its first run: every run beats them.
    static tRunTotals Unbeaten() noexcept;
};

// One loaded container as the totals see it.
struct tRunLoad {
    int32_t frequency = 0;
    const TContainerInfo* container = nullptr;
    double loadedVolume = 0;
    int32_t units = 0;
    double usedHeight = 0;
};

void AddToTotals(tRunTotals& totals, const tRunLoad& load) noexcept;
void SubtractFromTotals(tRunTotals& totals, const tRunLoad& load) noexcept;

// The run cur beats best: more volume loaded (own-box shipments counted), then fewer containers
// and shipments, fewer containers, less container volume, and less used space (flexi fit) or
// less cost.
bool RunIsBetter(const tRunTotals& cur, const tRunTotals& best, const tGData& g, bool flexiFit) noexcept;

// Every box type back to the quantity of the round (remaining, own boxes, allowed containers and
// optional flag as input; nothing allowed without a quantity) and every container type back to
// its input availability.
void ResetBoxesForRun(tBData& bd, TCData& cd);

// The run loaded units of a real group and left units of it: where groups are never split such a
// run is kept by no judgement (the group is dropped and the run repeated).
bool RunSplitsAGroup(const tBData& bd) noexcept;

// The run left units of a real group that one of its constructions took out again, held in part
// (groups never split). The room that group took may be what the other groups left out lacked.
bool RunCutOffAGroup(const tBData& bd) noexcept;

// Where groups are never split, after a run: the groups with units left get no units in the runs
// that follow (round quantity 0 for all their box types). After a run that split groups
// (onlySplit) only those are dropped, and after one that cut groups off (RunCutOffAGroup) only
// those: a group the run left out whole may fit once they are gone. True when a group was dropped.
bool DropGroupsLeftOver(tBData& bd, bool onlySplit) noexcept;

// A box type back to its input allowed containers and optional flag; the box data's optional flag
// follows.
void RestoreBoxInput(tBData& bd, tBoxInfo& b);
// The job cut into pieces run one after the other: the box quantities and container counts of the
// piece of sequence number seq (rule 8 runs as 3 there), or of the pieces' component po.
void PrepareSequencePiece(tBData& bd, TCData& cd, TXMLOptInfo& opts, int32_t seq);
void PreparePOPiece(tBData& bd, TCData& cd, int32_t po);

// The leave-one-out step of the rounds: per box type a flag "not to be left out (again)".
struct tLeaveOut {
    std::vector<uint8_t> tested;   // per box type
    int32_t testBox = -1;          // the box type left out of the run in progress; -1: none
    bool singleUnitRemoval = false;  // one unit at a time instead of the whole product

    // Every box type untested unless it can be shipped in its own box.
    void Start(const tBData& bd);
    // The left-out product did not help: back into the round, and neither it nor a box type of
    // the same id is tried again.
    void Restore(tBData& bd, tRunTotals& totals);
    // Chooses the largest untested product that can go in its own boxes and takes it out of the
    // next run; false when there is none. The chosen index is logged by the caller.
    bool Choose(tBData& bd, tRunTotals& totals);
};

}  // namespace trv
