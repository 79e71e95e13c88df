// A per-container search over its own thread model with one container type, plus helpers that add
// box types and make loads with placed blocks, so that the search's operations can be driven
// directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "cle/final_load.hpp"
#include "cle/job_builder.hpp"
#include "cle/sol.hpp"
#include "cle/zone_load.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/fixture.hpp"
#include "packing/progress.hpp"

namespace trv::cle::test {

struct SolModel {
    tSol sol{0, nullptr, nullptr};
    TContainerInfo* c = nullptr;

    explicit SolModel(double L = 1000, double W = 240, double H = 260, int32_t type = fixture::kTruck) {
        sol.optInfo->maxoverallruntime = 999999000;
        sol.optInfo->StartTimer();
        AddContainer(L, W, H, type);
        sol.container = c;
        sol.gData->gap = 1e-6;  // precision 0.001
    }

    TContainerInfo& AddContainer(double L, double W, double H, int32_t type = fixture::kTruck) {
        const auto cix = static_cast<int32_t>(sol.cData->containers.size());
        sol.cData->containers.emplace_back(*sol.optInfo);
        TContainerInfo& k = sol.cData->containers.back();
        k.PutContainer(cix, fixture::MakeContainer(L, W, H, type));
        k.PutContainerSettings(cix, TXMLSettings());
        k.usableVolume = k.volumeCapacity = k.cappedVolume = L * W * H;
        k.weightCapacity = 20000;
        k.availability = 1;
        c = &sol.cData->containers.front();
        sol.container = c;
        return k;
    }

    void SetFeature(TFeature f) {
        sol.optInfo->featureset.Include(f);
        sol.optInfo->FeatureSetToFlags();
    }

    // A box type with one upright configuration and the remaining quantity given.
    tBoxInfo& Box(double l, double w, double h, int32_t remaining, double unitWeight = 10) {
        return trv::test::AddPlainBox(*sol.bData, l, w, h, remaining, unitWeight);
    }

    // A zone load of the search's model; create it after the box types are added.
    std::unique_ptr<tZoneLoad> Load() const {
        auto z = std::make_unique<tZoneLoad>(0, c, tRunSettings(), sol.optInfo.get(), sol.gData.get(),
                                             sol.cData.get(), sol.bData.get());
        z->space.SetFromContainer(*c, false);
        return z;
    }

    // cur, best and scratch of a search in progress.
    void Start() {
        sol.cur = Load();
        sol.best = Load();
        sol.scratch = Load();
    }

    // A block of nl x nw x nh units of the box's configuration, counted as placed.
    static tBlockInfo& Place(tZoneLoad& z, tBoxInfo& b, const T3DCoord& at, int32_t nl = 1, int32_t nw = 1,
                             int32_t nh = 1, int32_t zone = 0) {
        const tConfigInfo& cfg = *b.configs[0];
        auto blk = std::make_unique<tBlockInfo>(at, nl * cfg.length, nw * cfg.width, nh * cfg.height);
        SetUnits(*blk, b, cfg, nl, nw, nh);
        blk->zoneIndex = zone;
        tBlockInfo& ref = *blk;
        z.blocks.Add(std::move(blk));
        const int32_t n = ref.NumBoxes();
        z.numUnits += n;
        z.loadedWeight += ref.weight;
        z.loadedVolume += ref.DimsVolume();
        z.effectiveVolume += ref.DimsVolume();
        const auto i = static_cast<std::size_t>(b.index);
        if (i < z.boxRemaining.size()) z.boxRemaining[i] -= n;
        if (zone == z.zoneIndex) {
            z.zoneUnits += n;
            z.zoneVolume += ref.DimsVolume();
            z.zoneWeight += ref.weight;
        }
        z.nothingPlaced = false;
        z.UpdateUsedExtents(ref);
        return ref;
    }

    static void Target(tZoneLoad& z, const tBoxInfo& b, int32_t t) {
        z.boxTarget[static_cast<std::size_t>(b.index)] = t;
        z.boxRemaining[static_cast<std::size_t>(b.index)] = t;
    }

    std::unique_ptr<TFinalLoad> Final() const {
        return std::make_unique<TFinalLoad>(sol.bData.get(), false, c, sol.optInfo.get(), sol.gData.get(),
                                            sol.cData.get());
    }
};

}  // namespace trv::cle::test
