// Life cycle, stop tests and trace of the per-container search.
#include "cle/sol.hpp"

#include "engine/run_limit.hpp"
#include "foundation/cle_logger.hpp"
#include "foundation/features.hpp"
#include "foundation/helpers.hpp"
#include "model/job.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/progress.hpp"

namespace trv::cle {

// The options and the precision object come first because the container set and the box data are
// built on them; bData is handed plain pointers to both. Without a job the job id and the debug
// container and iteration keep their defaults, and the progress writer gets a null job.
tSol::tSol(int32_t aThreadIndex, TCLELogger* aLogger, TJob* job) : threadIndex(aThreadIndex) {
    optInfo = std::make_unique<TXMLOptInfo>();
    if (job != nullptr) optInfo->jobId = job->getId();
    gData = std::make_unique<tGData>();
    cData = std::make_unique<TCData>(*optInfo);
    bData = std::make_unique<tBData>(optInfo.get(), gData.get());
    trace = GetMyCodesite();
    progress = std::make_unique<TProgress>(job);
    logger = aLogger;
    if (job != nullptr) {
        debugLC = job->getDebugLC();
        debugIter = job->getDebugIter();
    }
}

tSol::~tSol() {
    // The loads observe the model: they go first.
    pool.Clear();
    cur.reset();
    best.reset();
    scratch.reset();
    container = nullptr;
}

// force overrides only the traceOn switch; a missing trace facade still drops the line.
void tSol::Log(std::string_view text, bool force) const {
    if ((traceOn || force) && trace != nullptr) trace->Pr(text);
}

bool tSol::StopRequested(std::string_view /*label*/) const { return RunSearchStopRequested(*progress, *optInfo); }

bool tSol::IterationStopRequested(std::string_view label) const { return StopRequested(label) || ZoneCountStop(); }

bool tSol::ZoneCountStop() const {
    // The zone-count stop needs a positive lookahead: with none there is nothing to count against.
    if (!optInfo->eachseqmustbefinished || optInfo->maxseqlookahead <= 0 || container == nullptr) return false;
    // With a lookahead of 3 the stop fires at 3, 6, 9 zones, and at none too, since 0 % 3 is 0.
    return static_cast<int32_t>(container->zones.size()) % optInfo->maxseqlookahead == 0;
}

bool tSol::ZoneLoopStopRequested() const { return ZonesStopRequested(*progress) || ZoneCountStop(); }

bool tSol::Has(TFeature f) const noexcept { return RunHasFeature(*optInfo, f); }

// Volume and weight must both fit; a load equal to the limit within the tolerance still fits.
bool tSol::RemainingFitsToTheBrim(const tZoneLoad& load) noexcept {
    return TolLessEqual(load.volumeToLoad, load.container->cappedVolume) &&
           TolLessEqual(load.weightToLoad, load.container->weightCapacity);
}

tRunSettings tSol::RunSettings() const noexcept {
    tRunSettings r;
    r.logging = traceOn;
    r.debugContainer = debugLC;
    r.debugIteration = debugIter;
    return r;
}

// The load takes the container set at the time of the call and plain pointers to this search's
// options and data, so container must be set before and the load must be gone before they are.
// StoreInPool still links and resets it before use.
std::unique_ptr<tZoneLoad> tSol::NewLoad() const {
    auto z = std::make_unique<tZoneLoad>(threadIndex, container, RunSettings(), optInfo.get(), gData.get(),
                                         cData.get(), bData.get());
    z->callback = onGetFill;
    return z;
}

}  // namespace trv::cle
