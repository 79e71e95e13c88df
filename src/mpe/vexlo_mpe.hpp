// The pallet building engine behind IVexlo. One stage: InitData creates the optimizer threads
// (mpe::TOpt) not started and sizes the job's barrier to them; every input operation is applied to
// each thread's own packing model, in thread order, and thread 0 echoes it into its engine log
// when it has one; Optimize prepares the models, starts the threads and waits until each one has
// given its completion signal (also one that failed); the result operations read a thread's
// finished loaded containers; ReleaseData frees the threads.
//
// What the engines share of this (the input fan-out and echo, the thread making, run and release,
// the result records) lives in engine/vexlo_*.hpp; this class adds the pallet engine's own
// container, lost-space, combination-code and box input, and its threads.
//
// Threads: every operation but InterruptRun runs on the driving worker thread. InterruptRun
// reaches the threads' stop flags through TVexloBase's registry, which ReleaseData empties before
// it frees a thread, so an interrupt during or after the release touches nothing that is gone.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "engine/vexlo_facade.hpp"

namespace trv {
class IStaticData;
class TJob;
class TThreadFunc;
class TThreadSync;
}  // namespace trv

namespace trv::mpe {

class TOpt;
template <class TThread>
class TCheckThreadFunc;

class TVexlo_MPE final : public TVexloFacade {
public:
    TVexlo_MPE();
    // Frees a stage still held (the driver normally releases it first).
    ~TVexlo_MPE() override;
    TVexlo_MPE(const TVexlo_MPE&) = delete;
    TVexlo_MPE& operator=(const TVexlo_MPE&) = delete;

    // ---- life cycle ----
    int32_t InitData(TJob& Job, int32_t LoggingOn, const std::string& logDir) override;
    std::vector<const void*> GetOptList() const override;  // the mpe::TOpt of each thread
    int32_t GetThreadCount() const noexcept { return static_cast<int32_t>(opt.size()); }

    // ---- the pallet engine's own input ----
    void PutContainer(int32_t cix, const TXMLContainer& container, const TXMLSettings& setting) override;
    void PutLostSpace(int32_t containerix, const TXMLLostSpace& lsdata) override;
    void InitCombiCodes(int32_t numcodes, bool nonCombinable) override;
    // A line that is not optional merges into the first box type, not optional either, of the same
    // master id, batch and group (the purchase order is not compared): false then, and boxix is
    // that box type's position.
    bool PutBox(int32_t& boxix, TCLEBox& box, const std::string& FeatureCode) override;

    // ---- run and results ----
    void Optimize(const std::string& datestr, IBufferedLogger* Logger) override;
    void CombineThreadResults() override;
    void GetLoad(int32_t t, TVolatileData& VolatileData, TCLELoadingList& loadedcontainers) override;
    TThreadIx BestThreadIndex() override;

    // Thread t's model (std::out_of_range for a thread that does not exist).
    TEngineModel Model(int32_t t) const;
    // Thread t (std::out_of_range for a thread that does not exist).
    TOpt& Thread(int32_t t) const;
    // Time this stage's threads spent waiting at the rendezvous, summed, in ns (0 without a
    // stage). Measurement only.
    int64_t RendezvousWaitNs() const noexcept;

protected:
    int32_t EngineThreadCount() const noexcept override { return GetThreadCount(); }
    TEngineModel EngineModel(int32_t t) const override { return Model(t); }
    // The first switch of the build options: on unless the feature code names a "VOSKE" transport;
    // the other two off.
    void ApplyFeatureCode(int32_t t, const std::string& FeatureCode) override;
    int32_t ResultLoadCount(int32_t t) const override;
    TResultShape ResultLoadShape(int32_t t, int32_t ix) const override;
    void FreeThreads() noexcept override;

private:
    // One optimizer thread, not started; raises when it cannot be made.
    std::unique_ptr<TOpt> MakeThread(TJob& job, int32_t index, int32_t logging, const std::string& logDir);

    std::vector<std::unique_ptr<TOpt>> opt;  // the engine threads, in thread-index order
    std::vector<TOpt*> FOptView;              // the same threads, as the shared objects see them
    std::shared_ptr<IStaticData> StaticData;
    std::unique_ptr<TThreadFunc> threadFunc;
    std::unique_ptr<TCheckThreadFunc<TOpt>> checkThreadFunc;
    std::shared_ptr<TThreadSync> FBarrier;  // the job's barrier, sized to the threads made
};

// A new pallet building engine; what the server installs as the pallet engine's factory.
std::shared_ptr<IVexlo> NewPalletEngine();

}  // namespace trv::mpe
