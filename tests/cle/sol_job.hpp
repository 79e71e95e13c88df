// A search's own thread model filled as the engine facade fills it: one box container and box
// types given as lines, prepared the way an engine thread prepares its model, with the search
// pointed at the container and at a loaded container for its result. Shared by the search tests
// and the search benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cle/final_load.hpp"
#include "cle/sol.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"

namespace trv::cle::test {

struct tJobLine {
    std::string id;
    int32_t quantity;
    double length, width, height, weight;
};

// The time limit in ms and the non-improvement limit are the container's; threadMask selects the
// thread variant (bit position). Returns the loaded container the search fills.
inline std::unique_ptr<TFinalLoad> PrepareSearchJob(tSol& sol, double L, double W, double H,
                                                    const std::vector<tJobLine>& lines, int32_t timeLimitMs,
                                                    int32_t nonImprove, int32_t threadMask = 1) {
    TXMLOptInfo& o = *sol.optInfo;
    o.threadmask = threadMask;
    o.threadindex = 0;
    o.maxoverallruntime = 999999000;
    TXMLContainer k;
    k.depth = L;
    k.width = W;
    k.height = H;
    k.typeindex = 3;
    k.containertype = "Truck";
    k.numavailable = 1;
    k.maxweight = 28000;
    k.pmatching.Include(0);
    TXMLSettings st;
    st.maxruntime = timeLimitMs;
    st.maxnonimproveiters = nonImprove;
    sol.cData->containers.emplace_back(o);
    sol.cData->containers.back().PutContainer(0, k);
    sol.cData->containers.back().PutContainerSettings(0, st);
    for (const tJobLine& line : lines) {
        TCLEBox b;
        b.productid = line.id;
        b.length = line.length;
        b.width = line.width;
        b.height = line.height;
        b.weight = line.weight;
        b.stackcodeix = -1;
        b.stackindex = -1;
        b.cmatching.Include(0);
        b.ptl.productid = line.id;
        b.ptl.quantity = line.quantity;
        b.ptl.batch = 1;
        sol.bData->PutBox(b, false);
    }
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
