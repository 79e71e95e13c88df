// One engine thread's model for the pallet engine's records: a container, box data and a build load
// over them whose trace lines are kept, plus helpers that add box types, configurations and blocks.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <stdexcept>
#include <string>

#include "mpe/build_load.hpp"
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

    tBoxInfo& AddBox(double l, double w, double h, TProdType type = ptBox) {
        bd.boxes.push_back(boxfix::MakeBox(l, w, h, type));
        tBoxInfo& b = *bd.boxes.back();
        b.index = static_cast<int32_t>(bd.boxes.size() - 1);
        b.id = "P" + std::to_string(b.index);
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
        auto blk = std::make_unique<tBlockInfo>(at, nl * cfg.length, nw * cfg.width, nh * cfg.height);
        blk->box = &b;
        blk->config = &cfg;
        blk->numl = nl;
        blk->numw = nw;
        blk->numh = nh;
        blk->weight = cfg.weight * nl * nw * nh;
        load->numboxes += blk->NumBoxes();
        load->weight += blk->weight;
        load->volume += blk->NumUnits() * cfg.volume;
        load->effvolume += blk->NumUnits() * cfg.effVolume;
        tBlockInfo& ref = *blk;
        load->blocks.Add(std::move(blk));
        return ref;
    }

    tBlockInfo& Block(int32_t i) { return *load->blocks[i]; }

    // A finished load over the container and box types added so far (boxCounts sized to them).
    std::unique_ptr<TFinalLoad> final;
    TFinalLoad& MakeFinal() {
        final = std::make_unique<TFinalLoad>(&bd, false, c, &fx.options, &gap, &fx.cdata);
        final->CS = trace;
        final->ClearLoad();
        return *final;
    }
    // nl x nw x nh touching units of cfg at `at` in any load, with its totals counted.
    static tBlockInfo& AddBlockTo(tBaseLoad& into, tBoxInfo& b, const tConfigInfo& cfg, const T3DCoord& at,
                                  int32_t nl = 1, int32_t nw = 1, int32_t nh = 1) {
        auto blk = std::make_unique<tBlockInfo>(at, nl * cfg.length, nw * cfg.width, nh * cfg.height);
        blk->box = &b;
        blk->config = &cfg;
        blk->configix = -1;
        for (std::size_t i = 0; i < b.configs.size(); ++i)
            if (b.configs[i].get() == &cfg) blk->configix = static_cast<int32_t>(i);
        blk->numl = nl;
        blk->numw = nw;
        blk->numh = nh;
        blk->weight = cfg.weight * nl * nw * nh;
        into.numboxes += blk->NumBoxes();
        into.weight += blk->weight;
        into.volume += blk->NumUnits() * cfg.volume;
        into.effvolume += blk->NumUnits() * cfg.effVolume;
        tBlockInfo& ref = *blk;
        into.blocks.Add(std::move(blk));
        return ref;
    }
};

}  // namespace trv::mpe::test
