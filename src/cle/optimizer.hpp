// The engine driver: runs one engine (IVexlo) for the stages of one job. It feeds a prepared
// stage (TCLEData) into the engine in a fixed order, runs it, and writes the engine's loaded
// containers, blocks and drops back into the job's state (TVolatileData). Customer rules switched
// by feature codes apply while it feeds and while it reads.
//
// Owned by one optimizer worker, which per stage calls Optimize, then (job not interrupted)
// GetResults, and Finalize after every Optimize, interrupted or not. Should a Finalize be missed,
// the next Optimize and the destructor release the stage still held.
//
// Threads: everything runs on the owning worker thread except InterruptOptimizer, which any
// thread may call at any time (it only sets the engine's stop flags). Optimize links the job to
// this driver (TJob::putParentOptimizer) for the length of the engine run and unlinks it before
// it returns, so TJob::putInterrupt reaches the run while it lasts and never a driver that is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "engine/vexlo.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/cle_data.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"

namespace trv {

class TTrevaloIniProperties;
class tGripperFunctions;

// The process-wide services a driver works with; the first constructor takes the process's own.
struct TOptimizerServices {
    std::shared_ptr<IListHandler> ListHandler;
    std::shared_ptr<IBufferedLogger> Logger;
    std::shared_ptr<IStaticData> StaticData;
    // LogOptimizer, LogFolder, UseFrequency are read from it.
    std::shared_ptr<const TTrevaloIniProperties> Settings;
};

class TOptimizer final : public IJobInterruptTarget {
public:
    // asThread: the owner hands the engine over through setStructs. Otherwise the driver makes
    // its own: the pallet building engine when the feature code MPE or PARTIALLAYERS is set, else
    // the container loading engine, each from its installed factory (none installed: no engine,
    // and every stage ends with an error).
    explicit TOptimizer(bool asThread);
    TOptimizer(bool asThread, TOptimizerServices services);
    ~TOptimizer() override;
    TOptimizer(const TOptimizer&) = delete;
    TOptimizer& operator=(const TOptimizer&) = delete;

    // Binds the per-job state and the hand-over record (both reused for every job of the owner,
    // not owned); takes the engine when asThread.
    void setStructs(std::shared_ptr<IVexlo> vxoPtr, TVolatileData* volaPtr, TCLEData* CLEPtr);
    // Which engine the owner handed over ("CLE" or "MPE"), for the log; "CLE" until told.
    void setEngineKind(std::string kind) { FEngineKind = std::move(kind); }

    // Feeds stage stageIndex (from 1) and runs the engine. tryCount counts the attempts at the
    // same stage (1 for the first). Failures are logged; one in the feeding or the run, or a
    // missing engine, sets Job.hasError (the engine still runs on what was fed).
    void Optimize(TJob& Job, int32_t tryCount, int32_t stageIndex);
    // Reads the stage's result into the job's state; frees the stage's container copies at its
    // end. gripperSolution receives the gripper plan of each loaded container written from the
    // engine's result (null where the container has none).
    void GetResults(TXMLLoad& actualSolution, std::vector<std::unique_ptr<TXMLStage>>& stageList,
                    std::vector<std::shared_ptr<tGripperFunctions>>& gripperSolution, int32_t stageIndex);
    // Releases the engine's threads of the stage; does nothing when none are held.
    void Finalize();
    // Asks the running engine to stop; any thread, sets flags only.
    void InterruptOptimizer() override;
    // Frees the record's container copies after a failed preparation.
    void CleanUpBadJob(TCLEData& CLEData);

    // ---- shared routines ----
    // -1 for an empty text; else the text's position in the list, appended first when missing.
    static int32_t IndexOfOrAdd(TCodeList& list, std::string_view str);
    // The set of matching-code numbers (position in the stage's matching list + 1; 0 a blank
    // code) named in Value, split at every "~" (blanks belong to the names). Numbers above 255
    // are left out, though the name still joins the list. Without blankIsCode the set holds 0.
    void MatchingNamesToSet(std::string_view Value, bool blankIsCode, TByteSet& dst);
    bool StageTwoContainerHasZones() const;
    // The container-to-load line position of engine container index engineIndex; the last
    // position when none reaches it, -1 without positions.
    int32_t ContainerToLoadIndex(int32_t engineIndex, int32_t stage) const;
    // The line of the same product (master id), batch and group with the largest open quantity
    // (the first of equals), skip left out; line itself when none is open.
    TXMLPtL* BestOrderLineForBlock(TXMLPtL* line, const TXMLPtL* skip = nullptr) const;

    // Run precision 0.1 x 0.1^n (n the parameters' relevant decimals); set by setStructs.
    double Precision() const noexcept { return precision; }

private:
    // Feature codes the driver tests, read once per stage.
    struct TDriverCodes {
        bool Voske = false;  // VOSKELTL or VOSKENONLTL
        bool Brenn = false;
        bool BrennMasterId = false;
        bool OneCperP = false;  // 1CperP
        bool Gravimor = false;
        bool Locus = false;
        bool Morquell = false;
        bool Corrith = false;
        bool HZV = false;
        bool Belkano = false;
        bool Tumrak = false;
        bool NonCombinable = false;  // NEGCOMB or DORVANEMFG
        bool DEWNA = false;
        bool c007 = false;

        static TDriverCodes Read(const IStaticData& store);
    };

    // What the container step hands on to the box step.
    struct TFeedState {
        bool settingsFound = false;  // a settings set was found for the last container put
        TXMLSettings settings;       // that set, as adjusted for it
        bool zoneMatch = false;      // Brenn: a stage-2 zone named a first-stage container
    };

    // ---- feeding (one stage) ----
    void PutContainers(int32_t tryCount, int32_t stageIndex, TFeedState& feed);
    // Also finds the Brenn stage-2 master container and the position of the smallest container.
    int32_t CountContainers(int32_t stageIndex, TRecordRef<TXMLContainer>& stageTwoMaster, int32_t& smallest);
    void PutSpaces(int32_t base, const TXMLCtL& line, const TXMLContainer& c);
    // Says in the answer's warnings which rules the job gives container c (with its settings s)
    // the engine of this run does not hold: a rule only the other engine keeps, one no engine
    // keeps, or gripper loading without usable gripper settings.
    void WarnRulesNotHeld(const TXMLContainer& c, const TXMLSettings& s);
    // The same for the rules of the stage's load, stage, parameters, products and configurations
    // that no engine keeps.
    void WarnJobRulesNotHeld(int32_t stageIndex);
    void PutTubeCorners(int32_t base, const TXMLContainer& c);
    void PutStackRules();
    void PutBoxes(int32_t stageIndex, const TFeedState& feed);
    void PutConfigs(int32_t boxix, TCLEBox& box, const std::string& boxProductId, const TFeedState& feed);
    void PutOrientations(int32_t boxix, TCLEBox& box);
    void PutCombiCodes();
    void PutFixedBoxes();
    // What fb's line orders (quantity, or maxquantity when larger) when fb comes after that many
    // boxes fixed for the line, in the order the engines receive them; -1 when fb is one of them.
    int64_t LineOrderedPastFixedBox(const TXMLFixedBox& fb) const;

    // ---- reading ----
    struct TResultRun;  // the state of one result reading
    void ReadEngineContainer(TResultRun& run, int32_t i, TCLELoading& R);
    // A block of a box type merged from several lines may hold more units than its line has open:
    // it is cut so that each line is credited its own units.
    void ReadBlock(TResultRun& run, const TXMLBlock& B);
    void ReadLineBlock(TResultRun& run, const TXMLBlock& B);
    // The line a block is credited to, and how many of its units that line takes before it is full
    // (0: the block is not cut, as when it counts other than unit by unit).
    TXMLPtL* CreditedLine(const TXMLBlock& B) const;
    int64_t UnitsToCut(const TResultRun& run, const TXMLBlock& B) const;
    TRecordRef<TXMLProduct> Product(std::string_view productid) const;
    void AddLockedContainers(TResultRun& run);
    // Says in the log and the answer which of the stage's fixed boxes the plan does not hold where
    // the job fixes them, and why; counts the held ones on their containers (numfixed).
    void WarnFixedBoxesNotHeld(int32_t stageIndex);
    // Why the engine did not hold fixed box fb, the first reason that applies in the job's terms;
    // empty when none does.
    // The product-to-load line a fixed box's index names; null when it names none.
    const TXMLPtL* LineOfFixedBox(const TXMLFixedBox& fb) const;
    std::string FixedBoxRefusal(const TXMLFixedBox& fb, int32_t stageIndex);
    std::string FixedBoxStackingRefusal(const TXMLFixedBox& fb, const TXMLProduct& product, double covered);
    // Says in the log and the answer where the plan leaves the goods' centre of gravity outside a
    // container's margins, and which lines' units left off no place could take with the centre
    // within them (cog_warnings.hpp). After WarnFixedBoxesNotHeld, which counts the held boxes.
    void WarnCogMarginsNotKept(int32_t stageIndex);
    // Under container selection rule 4 (one container of one of several types) every line of the
    // stage with units left says so in its diagnostics.
    void MarkOneContainerRule(int32_t stageIndex);
    // Where groups are never split, every line of a group of the stage with units left says so in
    // its diagnostics.
    void MarkGroupsNeverSplit(int32_t stageIndex);
    void MakePrepackagedContainers(TResultRun& run);
    void WriteStageTotals(TResultRun& run, std::vector<std::unique_ptr<TXMLStage>>& stageList);
    void AnnotateBrennLine(TXMLPtL& line, const TXMLProduct& product, const TResultRun& run);

    std::shared_ptr<IVexlo> CurrentEngine() const;
    // The master data of the job being run: its own records over the store's.
    IListHandler& MasterData() const { return VolatileData && VolatileData->lh ? *VolatileData->lh : *ListHandler; }
    std::vector<std::unique_ptr<TXMLContainer>>* Containers() const;

    std::shared_ptr<IVexlo> vxo;  // the engine; changed and read under FVxoLock
    mutable std::mutex FVxoLock;  // guards vxo; InterruptOptimizer holds it only while it sets flags
    std::shared_ptr<IListHandler> ListHandler;
    std::shared_ptr<const TTrevaloIniProperties> IO;  // the settings object of the process's IIO
    std::shared_ptr<IBufferedLogger> Logger;
    TCLEData* CLEData = nullptr;            // the current stage's hand-over record; not owned
    TVolatileData* VolatileData = nullptr;  // the job's state; not owned
    std::shared_ptr<IStaticData> StaticData;
    bool threaded = false;        // the owner supplies the engine
    int64_t RunTime = 0;          // steady-clock ms when Optimize started; the stage run time counts from it
    double precision = 0.1;       // 0.1 x 0.1^n, n the parameters' relevant decimals
    bool NeedToDie = false;       // never read
    std::string FEngineKind;      // "CLE" or "MPE": the driver's own engine, or as the owner tells; empty: not told
    bool FStageHeld = false;      // InitData reached the engine and no Finalize followed yet
    bool FFeedFailed = false;     // part of the stage's input did not reach the engine
    TDriverCodes FCodes;          // read at the start of Optimize and of GetResults
    // The stage's run limit: the hand-over record's, within what the job's own limit has left.
    int64_t StageRunLimit(const TJob& job);
    std::string FJobRunId;        // the job whose stages this driver runs; its time limit spans them
    int64_t FJobRunStart = 0;     // steady-clock ms when that job's first stage started
};

}  // namespace trv
