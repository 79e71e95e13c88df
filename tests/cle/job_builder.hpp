// How the engine tests and benchmarks put a job into one engine thread's model, as the engine
// facade puts it: a closed box container with its settings, box types given as lines, the model
// prepared as a thread prepares it, and an empty construction state over the whole container.
// Needs only the engine's own headers, so that bench/ can include it as well.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cle/block_info.hpp"
#include "cle/build_load.hpp"
#include "cle/zone_load.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"
#include "packing/package_generation.hpp"

namespace trv::cle::test {

struct tJobLine {
    std::string id;
    int32_t quantity;
    double length, width, height, weight;
    int32_t batch = 1;  // sequence number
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
        bd.PutBox(b, false);
    }
}

// The block holds nl x nw x nh units of the configuration and weighs what they weigh.
inline void SetUnits(tBlockInfo& blk, tBoxInfo& b, const tConfigInfo& cfg, int32_t nl, int32_t nw, int32_t nh) {
    blk.box = &b;
    blk.config = &cfg;
    blk.numdeep = nl;
    blk.numwide = nw;
    blk.numhigh = nh;
    blk.weight = cfg.weight * nl * nw * nh;
}

// One engine thread's model: run options, container set, box data, and a construction state over
// the first container with a target of every unit.
struct tThreadJob {
    TXMLOptInfo options;
    TCData cdata{options};
    tGData gap;
    tBData bd{&options, &gap};
    TContainerInfo* c = nullptr;
    std::unique_ptr<tZoneLoad> load;  // a search's candidate load: the construction state and its zone counters
    std::vector<int32_t> targets;     // by box index

    tThreadJob() = default;
    tThreadJob(const tThreadJob&) = delete;
    tThreadJob& operator=(const tThreadJob&) = delete;

    // Once the containers and box types are put: the model prepared as a thread prepares it.
    void Prepare() {
        PrepareThreadModel(cdata, bd);
        c = &cdata.containers.front();
        load = std::make_unique<tZoneLoad>(0, c, tRunSettings(), &options, &gap, &cdata, &bd);
        targets.clear();
        for (const auto& b : bd.boxes) targets.push_back(b->remaining);
    }

    // An empty load over the whole container, the packages made for the targets and the first
    // spots, as the search resets it before a build. The draw state goes on where it was.
    void Reset() {
        tBuildLoad& b = *load;
        b.ResetLoad();
        b.space.SetFromContainer(*c, false);
        b.space.matching.Include(0);
        b.zoneIndex = 0;
        // The reset leaves the zone's counters to the search, which clears them before each build.
        load->ResetZoneCounters();
        b.boxTarget = targets;
        b.boxRemaining = targets;
        int32_t pairBonus = 0;
        CreatePackages(bd, targets, *c, b.space, false, false, false, pairBonus);
        b.InitialSpots();
    }
};

}  // namespace trv::cle::test
