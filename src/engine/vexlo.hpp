// The engine interface: the one contract between the engine driver (TOptimizer) and an optimizing
// engine. Both engines implement it; the driver holds an engine only as std::shared_ptr<IVexlo>.
//
// One job stage is pushed in operation by operation, optimized by one call and read back:
//   1. InitData (creates the engine threads; every other operation works on them)
//   2. PutInterfaceSettings, PutGeneralSettings
//   3. InitContainers(n), then per cix = 0 .. n - 1: PutContainer and that container's
//      PutFloorPoint, PutHeightPoint, PutLostSpace, PutAxleLimit, PutLoadSpace
//   4. InitStacks before PutStackRule, InitCombiCodes before PutCombiRule, InitFixedBoxes(n)
//      before PutFixedBox with positions below n
//   5. per box PutBox; only when it answers true, the box type's PutConfig (each followed by its
//      PutConfigElement calls) or PutOrientation calls
//   6. Optimize, once
//   7. the result operations
//   8. ReleaseData; after it only InitData may follow (a job's next stage repeats 1-8)
//
// Every object passed in stays the caller's; the engine copies what it needs. The list GetLoad
// fills passes to the caller with its blocks, drops and gripper plans.
//
// Threads: every operation but InterruptRun runs on the one thread that drives the stage.
// InterruptRun may come from any thread at any time, also while ReleaseData runs or after it; it
// only sets stop flags and never waits.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/features.hpp"
#include "foundation/geometry_basics.hpp"
#include "model/cle_data.hpp"
#include "model/xml_container.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"
#include "packing/progress.hpp"

namespace trv {

class IBufferedLogger;
class TJob;
class TVolatileData;

// The engine version both engines report, in every state.
inline constexpr std::string_view kVexloVersion = "6.4.5.229";

// One loaded container per record, record i for the thread's result container i.
using TCLELoadingList = std::vector<TCLELoading>;

class IVexlo {
public:
    virtual ~IVexlo() = default;

    // ---- run ----
    // Prepares every thread's model, starts the threads and returns when all have ended (also
    // when a thread failed). Neither argument is read by the engines; the driver passes the
    // stage's date and no logger.
    virtual void Optimize(const std::string& datestr, IBufferedLogger* Logger) = 0;
    // Gathers the threads' results into thread 0 where the run's thread mode asks for it.
    virtual void CombineThreadResults() = 0;
    // Asks every engine thread to stop soon and returns at once. Harmless in every state.
    virtual void InterruptRun() noexcept = 0;

    // ---- results (after Optimize, before ReleaseData) ----
    virtual TPalletModeSet GetPalletMode() = 0;
    virtual TThreadModeSet GetThreadMode() = 0;
    // Replaces loadedcontainers with one record per result loaded container of thread t.
    virtual void GetLoad(int32_t t, TVolatileData& VolatileData, TCLELoadingList& loadedcontainers) = 0;
    virtual void GetNumBlocks(int32_t loadedcontainerindex, int32_t t, int32_t& numblocks) = 0;
    // Load zones of that result container's container type.
    virtual void GetNumPartitions(int32_t loadedcontainerindex, int32_t t, int32_t& numpartitions) = 0;
    // 0 when the engine has no threads.
    virtual void GetNumContainers(int32_t t, int32_t& numcontainers) = 0;
    // The thread whose result counts when the thread mode holds thmBestSingleLC or thmAllLCs.
    virtual TThreadIx BestThreadIndex() = 0;
    // The customer repack of thread threadIndex's first result container; an engine without one
    // does nothing.
    virtual void HZVPostProcess(int32_t threadIndex) = 0;

    // ---- input ----
    // Copies the options into every thread; optInfo is left holding the last thread's index.
    virtual void PutGeneralSettings(TXMLOptInfo& optInfo, const std::string& FeatureCode) = 0;
    virtual void InitContainers(int32_t numcontainers) = 0;
    // cix: 0 .. numcontainers - 1, in put order; out of range raises std::out_of_range.
    virtual void PutContainer(int32_t cix, const TXMLContainer& container, const TXMLSettings& setting) = 0;
    virtual void PutFloorPoint(int32_t containerix, const T3DCoord& fpcoords) = 0;
    virtual void PutHeightPoint(int32_t containerix, const T3DCoord& hpcoords) = 0;
    virtual void PutLostSpace(int32_t containerix, const TXMLLostSpace& lsdata) = 0;
    virtual void PutAxleLimit(int32_t containerix, const TXMLAxle& axlelimit) = 0;
    virtual void PutLoadSpace(int32_t containerix, const TXMLZone& spacedata) = 0;
    // A (numstacks + 1) x (numstacks + 1) matrix, every cell not allowed.
    virtual void InitStacks(int32_t numstacks) = 0;
    // At most 1024 codes are used.
    virtual void InitCombiCodes(int32_t numcodes, bool nonCombinable) = 0;
    // Adds a box type, or merges the box into an existing one; boxix receives its position. True
    // when a new box type was made. The engine may adjust the box it is given.
    virtual bool PutBox(int32_t& boxix, TCLEBox& box, const std::string& FeatureCode) = 0;
    virtual void PutOrientation(int32_t boxix, const TXMLOrientation& orientation) = 0;
    virtual void PutConfig(int32_t boxix, const TXMLConfig& config) = 0;
    // A part space of the configuration last put for box type boxix.
    virtual void PutConfigElement(int32_t boxix, double l, double w, double h, const T3DCoord& coords) = 0;
    // Stack code highindex may stand on stack code lowindex (both 0 .. numstacks; a code out of
    // range is logged and ignored); s only describes the rule for the log.
    virtual void PutStackRule(int32_t highindex, int32_t lowindex, const std::string& s) = 0;
    // Allows (or, nonCombinable, forbids) two combination codes together (1 .. 1024; a code out of
    // range is logged and ignored).
    virtual void PutCombiRule(int32_t highindex, int32_t lowindex, bool nonCombinable) = 0;
    virtual void InitFixedBoxes(int32_t numfixed) = 0;
    virtual void PutFixedBox(int32_t boxix, const TXMLFixedBox& fixedbox) = 0;
    // Sets the run's numeric precision from the parameters.
    virtual void PutInterfaceSettings(const std::string& LoadId, const TXMLParameters& ifsettings) = 0;

    // ---- life cycle ----
    // Creates the engine threads for the job (one per set bit of its thread mask) and answers how
    // many exist. The job must outlive the stage, up to ReleaseData. LoggingOn above 0 makes
    // thread 0 write an engine log into logDir.
    virtual int32_t InitData(TJob& Job, int32_t LoggingOn, const std::string& logDir) = 0;
    // Frees the engine threads and everything they own. Harmless in every state.
    virtual void ReleaseData() = 0;

    virtual std::string GetVersion() const = 0;
    // The engine's threads, as opaque addresses: only the engine knows their type.
    virtual std::vector<const void*> GetOptList() const = 0;
};

// Where an engine stands in the calling order.
enum class TVexloState : uint8_t {
    vsCreated,   // nothing exists; only InitData
    vsPrepared,  // InitData made the threads, each with an empty model
    vsLoaded,    // input operations have filled the models
    vsFinished,  // Optimize returned; the threads hold their results
    vsReleased,  // ReleaseData freed the threads; only InitData
};
std::string_view VexloStateName(TVexloState s) noexcept;

// What both engines share of the interface: the calling order, the version and the way an
// interrupt reaches the engine threads safely. An engine calls the guard of each operation first;
// an operation out of order raises std::logic_error naming it and the state, which the driver
// catches at its step, instead of reaching threads that do not exist.
class TVexloBase : public IVexlo {
public:
    std::string GetVersion() const final { return std::string(kVexloVersion); }
    // Sets every stop flag registered for the current stage.
    void InterruptRun() noexcept override;
    void HZVPostProcess(int32_t /*threadIndex*/) override {}

    TVexloState State() const noexcept { return FState.load(std::memory_order_acquire); }

protected:
    // InitData: from created or released to prepared. Raises while a stage is held.
    void BeginInitData();
    // An input operation: from prepared or loaded to loaded.
    void BeginInput(std::string_view op);
    // Optimize: from prepared or loaded to finished.
    void BeginOptimize();
    // A result operation: only once Optimize returned.
    void RequireFinished(std::string_view op) const;
    // An operation that needs the threads (prepared, loaded or finished).
    void RequireThreads(std::string_view op) const;
    // ReleaseData: drops the stop flags first, so an interrupt from now on touches nothing of the
    // threads about to be freed; then the state is released.
    void BeginRelease() noexcept;

    // Each engine thread's stop flag, registered as InitData creates the thread. The flag must
    // stay valid until BeginRelease.
    void RegisterStopFlag(std::atomic<bool>* flag);
    // The same for a search thread's progress: an interrupt stops its whole run, also over a
    // pending stop of its current loaded container.
    void RegisterStopFlag(TProgress* progress);

private:
    void Require(std::string_view op, std::initializer_list<TVexloState> allowed) const;

    std::atomic<TVexloState> FState{TVexloState::vsCreated};
    mutable std::mutex FStopLock;                // held only to read or change FStopFlags
    std::vector<std::atomic<bool>*> FStopFlags;  // guarded by FStopLock
    std::vector<TProgress*> FStopRuns;           // guarded by FStopLock
};

}  // namespace trv
