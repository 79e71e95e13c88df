// One engine thread's model with a single container type and a base load over it whose trace lines
// are kept, plus helpers that add box types, configurations and placed blocks.
#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "cle/base_load.hpp"
#include "cle/block_info.hpp"
#include "cle/build_load.hpp"
#include "cle/final_load.hpp"
#include "cle/job_builder.hpp"
#include "foundation/helpers.hpp"
#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"
#include "packing/container_info.hpp"
#include "packing/fixture.hpp"

namespace trv::cle::test {

using CapturingTracer = fixture::TraceLines;

// Every unit of a one-unit-high package of configuration c stands on the bottom, probed probe in
// from its corners; the package's probe offsets likewise.
inline void MarkBottomUnits(tPackageInfo& p, const tConfigInfo& c, double probe) {
    for (tBoxinpack& s : p.StoredSlots()) {
        s.atBottom = true;
        s.supportStartL = s.offL + probe;
        s.supportStartW = s.offW + probe;
        s.supportEndL = s.offL + c.length - probe;
        s.supportEndW = s.offW + c.width - probe;
    }
    p.supportStartL = probe;
    p.supportStartW = probe;
}

struct LoadModel {
    fixture::PackingFixture fx;
    tGData gap;
    tBData bd{&fx.options, &gap};
    TContainerInfo* c = nullptr;
    std::unique_ptr<tBaseLoad> load;
    tBuildLoad* build = nullptr;  // set by MakeBuildLoad; then the same object as load
    std::shared_ptr<CapturingTracer> trace = std::make_shared<CapturingTracer>();

    explicit LoadModel(double L = 1000, double W = 240, double H = 260) {
        c = &fx.Container(fx.AddContainer(fixture::MakeContainer(L, W, H)));
        c->volumeCapacity = c->cappedVolume = L * W * H;
        c->weightCapacity = 20000;
        bd.minLengthAtPrep = 10;
        bd.minWidthAtPrep = 10;
        load = std::make_unique<tBaseLoad>(0, false, c, &fx.options, &gap, &fx.cdata, &bd);
        load->tracer = trace;
    }

    void SetFeature(TFeature f) { fx.SetFeature(f); }

    // A construction state in place of the base load, its per-box arrays sized to the box types
    // added so far.
    tBuildLoad& MakeBuildLoad(const tRunSettings& settings = tRunSettings()) {
        auto b = std::make_unique<tBuildLoad>(0, c, settings, &fx.options, &gap, &fx.cdata, &bd);
        b->tracer = trace;
        build = b.get();
        load = std::move(b);
        return *build;
    }

    // A plain box type with index = its position; numItems 1 unless said.
    tBoxInfo& AddBox(double l, double w, double h, TProdType type = ptBox) {
        bd.boxes.push_back(boxfix::MakeBox(l, w, h, type));
        tBoxInfo& b = *bd.boxes.back();
        b.index = static_cast<int32_t>(bd.boxes.size() - 1);
        b.id = "P" + std::to_string(b.index);
        b.numItems = 1;
        bd.numBoxTypes = static_cast<int32_t>(bd.boxes.size());
        return b;
    }

    // An upright configuration of the box's own size, weight per unit as given.
    tConfigInfo& AddConfig(tBoxInfo& b, double unitWeight = 10, uint8_t orientation = 1) {
        tConfigInfo& cfg = boxfix::AddConfig(b, b.length, b.width, b.height, orientation);
        cfg.weight = cfg.stackWeight = unitWeight;
        return cfg;
    }

    // A block of nl x nw x nh units of the configuration, touching units, appended to the load.
    tBlockInfo& AddBlock(tBoxInfo& b, const tConfigInfo& cfg, const T3DCoord& at, int32_t nl = 1, int32_t nw = 1,
                         int32_t nh = 1) {
        auto blk = std::make_unique<tBlockInfo>(at, nl * cfg.length, nw * cfg.width, nh * cfg.height);
        SetUnits(*blk, b, cfg, nl, nw, nh);
        load->numUnits += nl * nw * nh;
        load->loadedWeight += blk->weight;
        load->loadedVolume += blk->DimsVolume();
        tBlockInfo& ref = *blk;
        load->blocks.Add(std::move(blk));
        return ref;
    }

    tBlockInfo& Block(int32_t i) { return *load->blocks[i]; }
};

// The model with a finished load over its container and box data.
struct FinalLoadModel : LoadModel {
    std::unique_ptr<TFinalLoad> fl;

    using LoadModel::LoadModel;

    // Once the container and the box types are set up: the finished load prepared over them.
    void MakeFinal() {
        fl = std::make_unique<TFinalLoad>(&bd, false, c, &fx.options, &gap, &fx.cdata);
        fl->tracer = trace;
        fl->Prepare();
    }

    // A block of l x w x h holding nl x nw x nh units of the configuration, appended to the finished
    // load with its weight counted; the load's other totals are the caller's.
    tBlockInfo& PutBlock(tBoxInfo& b, const tConfigInfo& cfg, const T3DCoord& at, double l, double w, double h,
                         int32_t nl = 1, int32_t nw = 1, int32_t nh = 1) {
        auto blk = fl->blocks.NewBlock(at, l, w, h);
        SetUnits(*blk, b, cfg, nl, nw, nh);
        fl->loadedWeight += blk->weight;
        tBlockInfo& ref = *blk;
        fl->blocks.Add(std::move(blk));
        return ref;
    }

    // The used length and width of the finished load reach over the block.
    void Cover(const tBlockInfo& blk) {
        fl->usedLength = std::max(fl->usedLength, blk.front());
        fl->usedWidth = std::max(fl->usedWidth, blk.right());
    }
};

}  // namespace trv::cle::test
