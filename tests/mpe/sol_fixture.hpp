// A pallet-engine per-container search over its own thread model with one container type, plus a
// helper that adds box types, so that the search's operations can be driven directly.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "model/opt_info.hpp"
#include "mpe/sol.hpp"
#include "mpe/zone_load.hpp"
#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/fixture.hpp"

namespace trv::mpe::test {

struct MpeSolModel {
    tSol sol{0, nullptr, nullptr};
    TContainerInfo* c = nullptr;

    explicit MpeSolModel(double L = 120, double W = 80, double H = 160, int32_t type = fixture::kPallet) {
        sol.Options->maxoverallruntime = 999999000;
        sol.Options->StartTimer();
        const auto cix = static_cast<int32_t>(sol.CData->containers.size());
        sol.CData->containers.emplace_back(*sol.Options);
        TContainerInfo& k = sol.CData->containers.back();
        k.PutContainer(cix, fixture::MakeContainer(L, W, H, type));
        k.PutContainerSettings(cix, TXMLSettings());
        k.usableVolume = k.volumeCapacity = k.cappedVolume = L * W * H;
        k.weightCapacity = 2000;
        k.availability = 1;
        // As the container set-up keeps them.
        k.origLength = k.savedLength = L;
        k.origWidth = k.savedWidth = W;
        k.origHeight = k.savedHeight = H;
        c = &k;
        sol.Container = c;
        sol.GData->gap = 1e-6;
    }

    void SetFeature(TFeature f) {
        sol.Options->featureset.Include(f);
        sol.Options->FeatureSetToFlags();
    }

    // A box type with one upright configuration and the remaining quantity given.
    tBoxInfo& Box(double l, double w, double h, int32_t remaining, double unitWeight = 10) {
        tBData& bd = *sol.BData;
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
};

}  // namespace trv::mpe::test
