// Life cycle, stop tests, trace and zone-load settings of the pallet engine's per-container search.
#include "mpe/sol.hpp"

#include <algorithm>

#include "engine/run_limit.hpp"
#include "foundation/helpers.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "mpe/block_adapter.hpp"
#include "mpe/final_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::mpe {

// A null job is allowed: the job id and the debug numbers then keep their defaults. Options and
// GData are made first because the container set and the box data are constructed from them.
tSol::tSol(int32_t aThreadIndex, TCLELogger* aLogger, TJob* job) : ThreadIndex(aThreadIndex), Logger(aLogger) {
    Options = std::make_unique<TXMLOptInfo>();
    if (job != nullptr) Options->jobId = job->getId();
    GData = std::make_unique<tGData>();
    CData = std::make_unique<TCData>(*Options);
    BData = std::make_unique<tBData>(Options.get(), GData.get());
    BData->fullBlocksUnderProfile = true;
    Trace = GetMyCodesite();
    Progress = std::make_unique<TProgress>(job);
    if (job != nullptr) {
        BuildOpts.DebugLC = job->getDebugLC();
        BuildOpts.DebugIter = job->getDebugIter();
    }
}

// The explicit resets are needed because members are otherwise destroyed in reverse order of
// declaration, which would free the options, box data and precision object before the loads
// declared above them.
tSol::~tSol() {
    // The loads observe the model: they go first.
    ZoneStarts.Clear();
    Pool.Clear();
    spareLoads_.clear();
    // Its target was an entry of ZoneStarts, already gone by now.
    StartLoad = nullptr;
    Candidate.reset();
    Best.reset();
    HeightBest.reset();
    MergeScratch.reset();
    ZoneStart.reset();
    SavedCandidate.reset();
    LayerRef.reset();
    Container = nullptr;
}

void tSol::Log(std::string_view text, bool forced) const {
    // Forcing overrides only the debug switch; without a trace object even a forced line is
    // dropped.
    if ((forced || BuildOpts.DebugTrace) && Trace != nullptr) Trace->Pr(text);
}

bool tSol::StopRequested(std::string_view /*label*/) const { return RunSearchStopRequested(*Progress, *Options); }

bool tSol::ZoneStopRequested(std::string_view label) const { return StopRequested(label); }

// RunTimeCap must not be negative, since it is the clamp's upper bound. With a cap of 3000, a
// container limit of 5000 gives 3000 and one of -5 gives 0.
int32_t tSol::TimeLimit() const noexcept {
    if (Container == nullptr) return RunTimeCap;
    // A negative limit leaves no time.
    return std::clamp(Container->settings.maxruntime, 0, RunTimeCap);
}

void tSol::SetupZoneLoad(tZoneLoad& load) const {
    load.container = Container;
    load.IterNo = IterationsInContainer;
    load.IterRef = LCIndex;
    load.NextGroup = nullptr;
    load.FirstBox = SplitBox;
    load.backside = false;
    const bool layers = Container != nullptr && Container->pallet.loadinlayers;
    load.frontopen = load.backopen = load.tlfront = load.tlback = layers;
    load.takeback = true;
    // Without a container the two height limits below keep the values the load already had.
    if (Container == nullptr) return;
    load.maxlayerstart =
        RunHasFeature(*Options, ftrPruvel) ? 0.6 * Container->height : Container->origHeight;
    const double footprint = Container->length * Container->width;
    // Without a footprint the remaining volume gives no height.
    const double byVolume = footprint > 0 ? RemainingVolume / footprint : 0;
    // With height 2400, footprint 1200 x 800 and remaining volume 960000000, the volume needs
    // 1000, which beats the third of 800; half that volume needs 500, so 800 holds.
    load.maxstacktop = std::max(Container->height / 3, byVolume);
}

// The load gets plain pointers into this object's model, so it must not outlive it.
std::unique_ptr<tZoneLoad> tSol::NewZoneLoad() const {
    auto z = std::make_unique<tZoneLoad>(ThreadIndex, Container, BuildOpts, Options.get(), GData.get(), CData.get(),
                                         BData.get());
    SetupZoneLoad(*z);
    return z;
}

}  // namespace trv::mpe
