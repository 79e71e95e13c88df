// How the engine tests and benchmarks put a job into one engine thread's model, as an engine
// facade puts it: a closed box container with its settings, box types given as lines, and the
// model prepared as a thread prepares it. Names neither engine, so both engines' tests and bench/
// include it; each engine adds its own construction state on top.
#pragma once

#include <cstdint>
#include <span>
#include <string>

#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "packing/box_fixture.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"

namespace trv::test {

struct tJobLine {
    std::string id;
    int32_t quantity;
    double length, width, height, weight;
    int32_t batch = 1;  // sequence number
    int32_t group = 0;  // group index; 0: none
};

// A closed box container (one available, pallet matching code 0) appended to the container set.
// The settings take small time limits as seconds, as a job's do.
inline TContainerInfo& PutBoxContainer(TXMLOptInfo& options, TCData& cdata, double L, double W, double H,
                                       double maxWeight, const TXMLSettings& settings = TXMLSettings()) {
    TXMLContainer k;
    k.depth = L;
    k.width = W;
    k.height = H;
    k.typeindex = 3;
    k.containertype = "Truck";
    k.numavailable = 1;
    k.maxweight = maxWeight;
    k.pmatching.Include(0);
    cdata.containers.emplace_back(options);
    TContainerInfo& c = cdata.containers.back();
    c.PutContainer(0, k);
    c.PutContainerSettings(0, settings);
    return c;
}

// One box type per line, in line order, fitting container matching code 0, without stack codes.
inline void PutBoxLines(tBData& bd, std::span<const tJobLine> lines, uint8_t boxtype = 0) {
    for (const tJobLine& line : lines) {
        TCLEBox b;
        b.boxtype = boxtype;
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
        b.ptl.batch = line.batch;
        b.ptl.groupindex = line.group;
        bd.PutBox(b, false);
    }
}

// A box type of l x w x h with one upright configuration and `remaining` units to load (also its
// quantity and its limit per container), appended to the box data and its active list.
inline tBoxInfo& AddPlainBox(tBData& bd, double l, double w, double h, int32_t remaining, double unitWeight) {
    bd.boxes.push_back(boxfix::MakeBox(l, w, h));
    tBoxInfo& b = *bd.boxes.back();
    b.index = static_cast<int32_t>(bd.boxes.size() - 1);
    b.id = "P" + std::to_string(b.index);
    b.numItems = 1;
    tConfigInfo& cfg = boxfix::AddConfig(b, l, w, h);
    cfg.weight = cfg.stackWeight = unitWeight;
    cfg.volume = cfg.effVolume = l * w * h;
    b.unitVolume = b.effUnitVolume = l * w * h;
    b.weight = unitWeight;
    b.quantity = b.remaining = remaining;
    b.maxPerContainer = remaining;
    bd.numBoxTypes = static_cast<int32_t>(bd.boxes.size());
    bd.totalUnits += remaining;
    bd.activeBoxes.push_back(&b);
    return b;
}

// One engine thread's model: run options, container set, box data; the first container once
// prepared.
struct tThreadModel {
    TXMLOptInfo options;
    TCData cdata{options};
    tGData gap;
    tBData bd{&options, &gap};
    TContainerInfo* c = nullptr;

    tThreadModel() = default;
    tThreadModel(const tThreadModel&) = delete;
    tThreadModel& operator=(const tThreadModel&) = delete;

    // Once the containers and box types are put: the model prepared as a thread prepares it.
    void PrepareModel() {
        PrepareThreadModel(cdata, bd);
        c = &cdata.containers.front();
    }
};

}  // namespace trv::test
