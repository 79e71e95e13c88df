// A search's own thread model filled as the engine facade fills it: one box container and box
// types given as lines, prepared the way an engine thread prepares its model, with the search
// pointed at the container and at a loaded container for its result. Shared by the search tests
// and the search benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cle/final_load.hpp"
#include "cle/job_builder.hpp"
#include "cle/sol.hpp"
#include "model/opt_info.hpp"
#include "packing/container_info.hpp"
#include "packing/model_pipeline.hpp"

namespace trv::cle::test {

// The time limit in ms and the non-improvement limit are the container's; threadMask selects the
// thread variant (bit position). Returns the loaded container the search fills.
inline std::unique_ptr<TFinalLoad> PrepareSearchJob(tSol& sol, double L, double W, double H,
                                                    const std::vector<tJobLine>& lines, int32_t timeLimitMs,
                                                    int32_t nonImprove, int32_t threadMask = 1) {
    TXMLOptInfo& o = *sol.optInfo;
    o.threadmask = threadMask;
    o.threadindex = 0;
    o.maxoverallruntime = 999999000;
    TXMLSettings st;
    st.maxnonimproveiters = nonImprove;
    TContainerInfo& k = PutBoxContainer(o, *sol.cData, L, W, H, 28000, st);
    // The settings read small limits as seconds; the limit given here is already milliseconds.
    k.settings.maxruntime = timeLimitMs;
    PutBoxLines(*sol.bData, lines);
    PrepareThreadModel(*sol.cData, *sol.bData);
    sol.gData->gap = 1e-8;  // precision 0.0001
    sol.container = &sol.cData->containers.front();
    sol.containerIndex = 0;
    sol.containersAvailable = 1;
    auto final = std::make_unique<TFinalLoad>(sol.bData.get(), false, sol.container, sol.optInfo.get(),
                                              sol.gData.get(), sol.cData.get());
    sol.finalLoad = final.get();
    o.StartTimer();
    return final;
}

}  // namespace trv::cle::test
