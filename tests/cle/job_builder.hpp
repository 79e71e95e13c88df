// How the container engine's tests and benchmarks put a job into one engine thread's model: the
// engine-neutral job (engine/job_builder.hpp) plus the container engine's blocks and an empty
// construction state over the whole container.
// Needs only the engine's own headers, so that bench/ can include it as well.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cle/block_info.hpp"
#include "cle/build_load.hpp"
#include "cle/zone_load.hpp"
#include "engine/job_builder.hpp"
#include "packing/package_generation.hpp"

namespace trv::cle::test {

using trv::test::PutBoxContainer;
using trv::test::PutBoxLines;
using trv::test::tJobLine;

// The block holds nl x nw x nh units of the configuration and weighs what they weigh.
inline void SetUnits(tBlockInfo& blk, tBoxInfo& b, const tConfigInfo& cfg, int32_t nl, int32_t nw, int32_t nh) {
    blk.box = &b;
    blk.config = &cfg;
    blk.numdeep = nl;
    blk.numwide = nw;
    blk.numhigh = nh;
    blk.weight = cfg.weight * nl * nw * nh;
}

// One engine thread's model with a construction state over the first container and a target of
// every unit.
struct tThreadJob : trv::test::tThreadModel {
    std::unique_ptr<tZoneLoad> load;  // a search's candidate load: the construction state and its zone counters
    std::vector<int32_t> targets;     // by box index

    // Once the containers and box types are put: the model prepared as a thread prepares it.
    void Prepare() {
        PrepareModel();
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
