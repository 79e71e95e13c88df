// A per-container search made ready the way an optimizer thread makes it ready: its own thread
// model filled as the engine facade fills it (one container, box types given as lines, prepared as
// an engine thread prepares its model), then pointed at the container and at a new finished load
// for the result, as the loaded-container loop points it before every search. Needs no test
// framework: shared by the search tests, the end to end tests and the search benchmark.
#pragma once

#include <cstdint>
#include <memory>

#include "engine/job_builder.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "mpe/build_fixture.hpp"
#include "mpe/final_load.hpp"
#include "mpe/sol.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/load_targets.hpp"
#include "packing/model_pipeline.hpp"

namespace trv::mpe::test {

// What the loaded-container loop does before BuildContainer for the first loaded container, with
// container type ix chosen: a fresh finished load for it, which the search fills and the caller
// keeps.
inline std::unique_ptr<TFinalLoad> ReadyForContainer(tSol& sol, int32_t ix = 0) {
    sol.BData->UpdateDimensionStats();
    sol.IterationsInContainer = 0;
    sol.LCIndex = 0;
    sol.ContainerIx = ix;
    sol.Container = &sol.CData->containers[static_cast<std::size_t>(ix)];
    sol.ContainersAvailable = sol.CData->TotalAvailable();
    sol.ReplaceTest = false;
    auto load = std::make_unique<TFinalLoad>(sol.BData.get(), false, sol.Container, sol.Options.get(),
                                             sol.GData.get(), sol.CData.get());
    sol.LoadedContainer = load.get();
    sol.SetDrawWeight(TotalRemainingWeight(*sol.BData), TotalRemainingVolume(*sol.BData));
    return load;
}

// The limits of one search: the container's time limit (ms) and non-improvement limit. A time
// limit above 998,000 ms lets no time rule decide: the search is then bound by its iterations.
struct tSearchLimits {
    int32_t timeLimitMs = 999000;
    int32_t nonImprove = 4;
};

// One thread of a run with the given thread mask (its variant is the mask's first bit position):
// the options as the driver gives them, the space's container and lines put and prepared, the
// run's clock started, and the search ready for the container.
inline std::unique_ptr<TFinalLoad> PrepareSearchJob(tSol& sol, const tSpaceCase& k, const tSearchLimits& limits,
                                                    int32_t threadMask = 1, double maxWeight = 100000) {
    TXMLOptInfo& o = *sol.Options;
    o.threadmask = threadMask;
    o.threadindex = 0;
    o.maxoverallruntime = 999999000;
    TXMLSettings st;
    st.maxnonimproveiters = limits.nonImprove;
    TContainerInfo& c = PutSpaceContainer(o, *sol.CData, k, st, maxWeight);
    // The settings read small limits as seconds; the limit given here is already milliseconds.
    c.settings.maxruntime = limits.timeLimitMs;
    trv::test::PutBoxLines(*sol.BData, k.lines, k.boxtype);
    PrepareThreadModel(*sol.CData, *sol.BData);
    o.StartTimer();
    return ReadyForContainer(sol);
}

}  // namespace trv::mpe::test
