// One pallet-engine optimizer thread over a small model of its own (pallet types, box types with
// one upright configuration), with the per-container search replaced by a deterministic stand-in
// that loads a row of units of the first box type with units left.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "foundation/big_set.hpp"
#include "model/opt_info.hpp"
#include "mpe/block_info.hpp"
#include "mpe/final_load.hpp"
#include "engine/job_builder.hpp"
#include "mpe/opt.hpp"
#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/fixture.hpp"

namespace trv::mpe::test {

struct OptModel {
    std::unique_ptr<TOpt> owned;
    TOpt& o;

    OptModel() : OptModel(std::make_unique<TOpt>(nullptr, 0, nullptr, nullptr, nullptr, nullptr, nullptr, "", 0)) {}
    explicit OptModel(std::unique_ptr<TOpt> thread) : owned(std::move(thread)), o(*owned) {
        TXMLOptInfo& opts = o.Options();
        opts.maxoverallruntime = 999999000;
        opts.StartTimer();
        o.GapData().gap = 1e-6;
    }

    TContainerInfo& Pallet(double L, double W, double H, int32_t available, double cost = 0, int32_t sequence = 0) {
        TCData& cd = o.Containers();
        const auto cix = static_cast<int32_t>(cd.containers.size());
        cd.containers.emplace_back(o.Options());
        TContainerInfo& k = cd.containers.back();
        k.PutContainer(cix, fixture::MakeContainer(L, W, H, fixture::kPallet));
        k.PutContainerSettings(cix, TXMLSettings());
        k.usableVolume = k.volumeCapacity = k.cappedVolume = k.cappedVolumeCopy = L * W * H;
        k.weightCapacity = 2000;
        k.availability = k.inputAvailability = k.availableCount = available;
        k.cost = cost;
        k.sequence = sequence;
        k.origLength = k.savedLength = L;
        k.origWidth = k.savedWidth = W;
        k.origHeight = k.savedHeight = H;
        return k;
    }

    tBoxInfo& Box(double l, double w, double h, int32_t quantity, double unitWeight = 10) {
        tBoxInfo& b = trv::test::AddPlainBox(o.Boxes(), l, w, h, quantity, unitWeight);
        b.origQuantity = b.roundQuantity = quantity;
        return b;
    }

    // Every box type allowed in every pallet type; the candidate set holds them all.
    void Ready() {
        TCData& cd = o.Containers();
        const auto n = static_cast<int32_t>(cd.containers.size());
        cd.allTypes = TBigSet(n);
        for (int32_t i = 0; i < n; ++i) cd.allTypes.Add(i);
        for (auto& b : o.Boxes().boxes) {
            b->containerSet = cd.allTypes;
            b->containerSetSaved = cd.allTypes;
        }
    }

    // The search stand-in: the hook decides how many units go into each container searched.
    std::function<int32_t(TOpt&)> unitsFor = [](TOpt&) { return 40; };
    OptModel(const OptModel&) = delete;
    OptModel& operator=(const OptModel&) = delete;
    std::vector<int32_t> searched;  // container type of every search, in order

    void UseStandIn() {
        o.SetSearchForTest([this](TOpt& t, TFinalLoad& load) {
            searched.push_back(t.sol->ContainerIx);
            FillWithUnits(load, unitsFor(t));
        });
    }

    // n units of the first box type with units left, as one row along the length.
    static void FillWithUnits(TFinalLoad& load, int32_t n) {
        load.ClearLoad();
        tBoxInfo* box = nullptr;
        int32_t left = 0;
        for (auto& b : load.bdat->boxes) {
            left += b->remaining;
            if (box == nullptr && b->remaining > 0 && !b->configs.empty()) box = b.get();
        }
        if (box == nullptr || n <= 0) return;
        n = std::min(n, box->remaining);
        const tConfigInfo& cfg = *box->configs.front();
        auto blk = std::make_unique<tBlockInfo>(T3DCoord{0, 0, 0}, n * cfg.length, cfg.width, cfg.height);
        blk->box = box;
        blk->config = &cfg;
        blk->numl = n;
        blk->numw = 1;
        blk->numh = 1;
        blk->weight = cfg.weight * n;
        load.numboxes = n;
        load.weight = blk->weight;
        load.volume = n * cfg.volume;
        load.usedlength = blk->length;
        load.usedwidth = blk->width;
        load.usedheight = blk->height;
        load.allloaded = n == left;
        load.blocks.Add(std::move(blk));
    }

    int32_t Loaded() const {
        int32_t n = 0;
        for (int32_t i = 0; i < o.curLCs.Count(); ++i) n += o.curLCs[i]->frequency * o.curLCs[i]->numboxes;
        return n;
    }
};

}  // namespace trv::mpe::test
