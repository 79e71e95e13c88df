// The container loading engine behind IVexlo. One stage: InitData creates the engine threads
// (cle::TOpt) suspended; every input operation is applied to each thread's own packing model, in
// thread order, and thread 0 echoes it to its engine log when it has one; Optimize prepares the
// models, starts the threads and waits until each one has finished (or died); the result
// operations read a thread's finished loaded containers; ReleaseData frees the threads.
//
// Threads: every operation but InterruptRun runs on the driving worker thread. InterruptRun
// reaches the threads' stop flags through TVexloBase's registry, which ReleaseData empties before
// it frees a thread, so an interrupt during or after the release touches nothing that is gone.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cle/vexlo.hpp"
#include "engine/vexlo_facade.hpp"

namespace trv {
class IStaticData;
class TCData;
class TCLELogger;
class TJob;
class TProgress;
class TThreadFunc;
class TThreadSync;
class tBData;
class tGData;
struct TXMLOptInfo;
}  // namespace trv

namespace trv::cle {

class TOpt;
class TCheckThreadFunc;

// What one engine thread's input reaches, with the container engine's single-unit removal switch.
struct TThreadModel : TEngineModel {
    bool* singleUnitRemoval = nullptr;
};

class TVexlo_CLE final : public TVexloFacade {
public:
    TVexlo_CLE();
    // Frees a stage still held (the driver normally releases it first).
    ~TVexlo_CLE() override;
    TVexlo_CLE(const TVexlo_CLE&) = delete;
    TVexlo_CLE& operator=(const TVexlo_CLE&) = delete;

    // ---- life cycle ----
    int32_t InitData(TJob& Job, int32_t LoggingOn, const std::string& logDir) override;
    std::vector<const void*> GetOptList() const override;  // the cle::TOpt of each thread
    int32_t GetThreadCount() const noexcept { return static_cast<int32_t>(opt.size()); }

    // ---- settings and containers ----
    void PutContainer(int32_t cix, const TXMLContainer& container, const TXMLSettings& setting) override;
    void PutLostSpace(int32_t containerix, const TXMLLostSpace& lsdata) override;

    // ---- boxes and rules ----
    void InitCombiCodes(int32_t numcodes, bool nonCombinable) override;
    bool PutBox(int32_t& boxix, TCLEBox& box, const std::string& FeatureCode) override;

    // ---- run and results ----
    void Optimize(const std::string& datestr, IBufferedLogger* Logger) override;
    void CombineThreadResults() override;
    void GetLoad(int32_t t, TVolatileData& VolatileData, TCLELoadingList& loadedcontainers) override;
    TThreadIx BestThreadIndex() override;
    void HZVPostProcess(int32_t threadIndex) override;

    // Thread t's model (std::out_of_range for a thread that does not exist).
    TThreadModel Model(int32_t t) const;
    // Pick-line quantities put since the last Optimize, and whether PutBox merged a line.
    int32_t NumProductsToLoad() const noexcept { return numProductsToLoad; }
    bool CombinedPtLs() const noexcept { return combinedPtLs; }

private:
    TOpt& Thread(int32_t t) const;
    int32_t EngineThreadCount() const noexcept override { return GetThreadCount(); }
    TEngineModel EngineModel(int32_t t) const override;
    // The single-unit removal: on unless the feature code names a "VOSKE" transport.
    void ApplyFeatureCode(int32_t t, const std::string& FeatureCode) override;
    int32_t ResultLoadCount(int32_t t) const override;
    TResultShape ResultLoadShape(int32_t t, int32_t ix) const override;
    void FreeThreads() noexcept override;
    // One engine thread, created suspended; raises when it cannot be made.
    std::unique_ptr<TOpt> MakeThread(TJob& job, int32_t index, int32_t logging, const std::string& logDir);

    std::vector<std::unique_ptr<TOpt>> opt;  // the engine threads, in thread-index order
    std::vector<TOpt*> FOptView;              // the same threads, as the shared objects see them
    std::shared_ptr<IStaticData> StaticData;
    int32_t numProductsToLoad = 0;
    bool combinedPtLs = false;
    TJob* Job = nullptr;  // not owned; set from InitData to ReleaseData
    std::string version;
    std::unique_ptr<TThreadFunc> threadFunc;
    std::unique_ptr<TCheckThreadFunc> checkThreadFunc;
    std::shared_ptr<TThreadSync> FBarrier;  // the job's barrier, sized to the threads created
};

// A factory of the container loading engine; installed from the start.
TVexloFactory DefaultContainerEngineFactory();
// Installs the container loading engine again (after a test removed or replaced it).
void InstallContainerEngine();

}  // namespace trv::cle
