// One engine thread's model for the pallet engine's records: a container, box data and a build load
// over them whose trace lines are kept, plus helpers that add box types, configurations and blocks.
#pragma once

#include <cstdio>
#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "mpe/build_load.hpp"
#include "mpe/zone_load.hpp"
#include "mpe/final_load.hpp"
#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"
#include "packing/container_info.hpp"
#include "packing/fixture.hpp"
#include "packing/random_table.hpp"

namespace trv::mpe::test {

// Sets the walk so that its next draws fall below threshold where below says so and at or above
// it elsewhere: step 1 from the first table position that gives that pattern.
inline void ScriptDraws(TRandomWalk& walk, std::initializer_list<bool> below, double threshold) {
    const auto n = static_cast<int32_t>(below.size());
    for (int32_t start = 0; start + n <= kRandomTableLast; ++start) {
        int32_t i = start;
        bool fits = true;
        for (const bool b : below) fits = fits && (RandomTable[++i] < threshold) == b;
        if (fits) {
            walk.randomIndex = start;
            walk.randomStep = 1;
            walk.randomOffset = 0;
            return;
        }
    }
    throw std::logic_error("no such run of draws in the table");
}

struct MpeModel {
    fixture::PackingFixture fx;
    tGData gap;
    tBData bd{&fx.options, &gap};
    TContainerInfo* c = nullptr;
    std::unique_ptr<tBuildLoad> load;
    std::unique_ptr<TFinalLoad> finalLoad;  // made by MakeFinal
    std::shared_ptr<fixture::TraceLines> trace = std::make_shared<fixture::TraceLines>();

    explicit MpeModel(double L = 120, double W = 80, double H = 200) {
        c = &fx.Container(fx.AddContainer(fixture::MakeContainer(L, W, H)));
        c->volumeCapacity = c->cappedVolume = L * W * H;
        c->weightCapacity = 2000;
        bd.minLengthAtPrep = bd.minWidthAtPrep = 10;
        bd.minLength = bd.minWidth = bd.minHeight = 10;
    }

    // The build load over the box types added so far (its per-box arrays sized to them).
    tBuildLoad& Make(const BuildOptions& o = BuildOptions()) { return MakeAs<tBuildLoad>(o); }
    // The same with a load class derived from tBuildLoad (tests that watch its hooks).
    template <class Load>
    Load& MakeAs(const BuildOptions& o = BuildOptions()) {
        auto made = std::make_unique<Load>(0, c, o, &fx.options, &gap, &fx.cdata, &bd);
        Load& ref = *made;
        load = std::move(made);
        load->CS = trace;
        load->LoadSpace.SetFromContainer(*c, false);
        return ref;
    }

    // A finished load over the same model (its blocks added with AddBlockTo).
    TFinalLoad& MakeFinal() {
        finalLoad = std::make_unique<TFinalLoad>(&bd, false, c, &fx.options, &gap, &fx.cdata);
        finalLoad->CS = trace;
        return *finalLoad;
    }

    tBoxInfo& AddBox(double l, double w, double h, TProdType type = ptBox) {
        bd.boxes.push_back(boxfix::MakeBox(l, w, h, type));
        tBoxInfo& b = *bd.boxes.back();
        b.index = static_cast<int32_t>(bd.boxes.size() - 1);
        char id[16];  // formatted: "P" + to_string draws a false -Wrestrict from GCC 12
        std::snprintf(id, sizeof id, "P%d", b.index);
        b.id = id;
        b.numItems = 1;
        bd.numBoxTypes = static_cast<int32_t>(bd.boxes.size());
        return b;
    }

    tConfigInfo& AddConfig(tBoxInfo& b, double unitWeight = 10, uint8_t orientation = 1) {
        tConfigInfo& cfg = boxfix::AddConfig(b, b.length, b.width, b.height, orientation);
        cfg.weight = cfg.stackWeight = unitWeight;
        return cfg;
    }

    // nl x nw x nh touching units of cfg at `at`, appended with the load's totals counted.
    tBlockInfo& AddBlock(tBoxInfo& b, const tConfigInfo& cfg, const T3DCoord& at, int32_t nl = 1, int32_t nw = 1,
                         int32_t nh = 1) {
        return AddBlockTo(*load, b, cfg, at, nl, nw, nh);
    }
    // The same into any load of the model.
    tBlockInfo& AddBlockTo(tBaseLoad& target, tBoxInfo& b, const tConfigInfo& cfg, const T3DCoord& at,
                           int32_t nl = 1, int32_t nw = 1, int32_t nh = 1) {
        auto blk = std::make_unique<tBlockInfo>(at, nl * cfg.length, nw * cfg.width, nh * cfg.height);
        blk->box = &b;
        blk->config = &cfg;
        blk->numl = nl;
        blk->numw = nw;
        blk->numh = nh;
        blk->weight = cfg.weight * nl * nw * nh;
        target.numboxes += blk->NumBoxes();
        target.weight += blk->weight;
        target.volume += blk->NumUnits() * cfg.volume;
        target.effvolume += blk->NumUnits() * cfg.effVolume;
        tBlockInfo& ref = *blk;
        target.blocks.Add(std::move(blk));
        return ref;
    }

    tBlockInfo& Block(int32_t i) { return *load->blocks[i]; }

    // The zone load over the box types added so far.
    tZoneLoad& MakeZone(const BuildOptions& o = BuildOptions()) { return MakeAs<tZoneLoad>(o); }

    // A group (index 0: not a real group) and a batch of the box data; the box types joined to a
    // group with Join.
    tGroupInfo& AddGroup(int32_t index, int32_t sequence, bool treatAsSet) {
        bd.groups.push_back(std::make_unique<tGroupInfo>());
        tGroupInfo& g = *bd.groups.back();
        g.index = index;
        g.sequence = sequence;
        g.treatAsSet = treatAsSet;
        return g;
    }
    tBatchInfo& AddBatch(int32_t sequence) {
        bd.batches.push_back(std::make_unique<tBatchInfo>());
        bd.batches.back()->sequence = sequence;
        bd.numBatches = static_cast<int32_t>(bd.batches.size());
        return *bd.batches.back();
    }
    static void Join(tBoxInfo& b, tGroupInfo& g) {
        b.group = &g;
        b.groupIndex = g.index;
    }
    // Every box type added so far takes part in the remaining totals.
    void ActivateAll() {
        bd.activeBoxes.clear();
        for (auto& b : bd.boxes) bd.activeBoxes.push_back(b.get());
    }
    // The load's targets and units still to place := each box type's remaining quantity.
    void TargetsFromBoxes() {
        for (auto& b : bd.boxes) {
            const auto i = static_cast<std::size_t>(b->index);
            load->TargetCount[i] = load->Remaining[i] = b->remaining;
        }
    }
};

}  // namespace trv::mpe::test
