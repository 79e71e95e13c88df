// A pallet-engine per-container search over its own thread model with one container type, plus a
// helper that adds box types, so that the search's operations can be driven directly.
#pragma once

#include <cstdint>
#include <memory>
#include <algorithm>
#include <string>
#include <string_view>

#include "engine/job_builder.hpp"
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
        return trv::test::AddPlainBox(*sol.BData, l, w, h, remaining, unitWeight);
    }

    // ---- candidate and best, as the zone search holds them ----
    std::shared_ptr<fixture::TraceLines> trace = std::make_shared<fixture::TraceLines>();

    // Empty candidate and best over the whole container (box types added first); the search's
    // trace on and captured.
    void StartLoads() {
        sol.BuildOpts.DebugTrace = true;
        sol.Trace = trace;
        sol.Candidate = sol.NewZoneLoad();
        sol.Best = sol.NewZoneLoad();
        for (tZoneLoad* z : {sol.Candidate.get(), sol.Best.get()}) {
            z->ResetLoad();
            z->LoadSpace.SetFromContainer(*c, false);
        }
    }

    // nl x nw x nh units of b's first configuration at `at`, in the search's zone and the load's
    // current layer, counted in every total the comparison reads.
    tBlockInfo& Put(tZoneLoad& z, tBoxInfo& b, const T3DCoord& at, int32_t nl = 1, int32_t nw = 1, int32_t nh = 1) {
        const tConfigInfo& cfg = *b.configs[0];
        auto blk = std::make_unique<tBlockInfo>(at, nl * cfg.length, nw * cfg.width, nh * cfg.height);
        blk->box = &b;
        blk->config = &cfg;
        blk->numl = nl;
        blk->numw = nw;
        blk->numh = nh;
        blk->weight = cfg.weight * nl * nw * nh;
        blk->zoneix = sol.ZoneIndex;
        blk->layerix = z.LayerNo;
        const int32_t n = blk->NumUnits();
        z.numboxes += blk->NumBoxes();
        z.weight += blk->weight;
        z.volume += n * cfg.volume;
        z.effvolume += n * cfg.effVolume;
        z.PlacedEffVolume += n * cfg.effVolume;
        z.ZoneUnits += n;
        z.ZoneVolume += n * cfg.volume;
        z.ZoneWeight += blk->weight;
        z.CurLayer.Units += n;
        z.CurLayer.Weight += blk->weight;
        z.NoPlacementYet = 0;
        const auto ix = static_cast<std::size_t>(b.index);
        if (ix < z.Remaining.size()) z.Remaining[ix] = std::max(0, z.Remaining[ix] - n);
        tBlockInfo& ref = *blk;
        z.blocks.Add(std::move(blk));
        z.RecomputeUsedExtents();
        return ref;
    }

    // Some trace line starts with text.
    bool Traced(std::string_view text) const {
        for (const std::string& l : trace->lines)
            if (l.rfind(text, 0) == 0) return true;
        return false;
    }
};

}  // namespace trv::mpe::test
