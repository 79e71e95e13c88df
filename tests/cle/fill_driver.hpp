// A job on a 20-ft container (inside 590 x 235 x 239) with three box types, prepared the way an
// engine thread prepares its model, and what fills one construction state of it: a grid of single
// units placed without a check (for loads of a given size), and the plain greedy fill.
// Shared by the engine tests and the placement benchmark.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cle/build_load.hpp"
#include "model/cle_data.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"
#include "packing/package_generation.hpp"
#include "packing/package_info.hpp"

namespace trv::cle::drive {

struct tLine {
    const char* id;
    int32_t quantity;
    double length, width, height, weight;
};

// Three cartons of a mixed job.
inline std::vector<tLine> MixedJob() {
    return {{"A", 120, 50, 30, 30, 8}, {"B", 30, 80, 60, 50, 20}, {"C", 12, 120, 80, 60, 35}};
}

struct tFillJob {
    TXMLOptInfo options;
    TCData cdata{options};
    tGData gap;
    tBData bd{&options, &gap};
    TContainerInfo* c = nullptr;
    std::unique_ptr<tBuildLoad> load;
    std::vector<int32_t> targets;  // by box index

    explicit tFillJob(const std::vector<tLine>& lines = MixedJob()) {
        TXMLContainer k;
        k.depth = 590;
        k.width = 235;
        k.height = 239;
        k.typeindex = 3;
        k.containertype = "Truck";
        k.numavailable = 1;
        k.maxweight = 28000;
        k.pmatching.Include(0);
        cdata.containers.emplace_back(options);
        cdata.containers.back().PutContainer(0, k);
        cdata.containers.back().PutContainerSettings(0, TXMLSettings());
        for (const tLine& line : lines) {
            TCLEBox b;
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
            b.ptl.batch = 1;
            bd.PutBox(b, false);
        }
        PrepareThreadModel(cdata, bd);
        c = &cdata.containers.front();
        load = std::make_unique<tBuildLoad>(0, c, tRunSettings(), &options, &gap, &cdata, &bd);
        for (const auto& b : bd.boxes) targets.push_back(b->remaining);
        Start();
    }
    tFillJob(const tFillJob&) = delete;
    tFillJob& operator=(const tFillJob&) = delete;

    // An empty load over the whole container, the packages made for it and the first spots.
    void Start() {
        tBuildLoad& b = *load;
        b.ResetLoad();
        b.space.SetFromContainer(*c, false);
        b.space.matching.Include(0);
        b.zoneIndex = 0;
        b.boxTarget = targets;
        b.boxRemaining = targets;
        int32_t pairBonus = 0;
        CreatePackages(bd, targets, *c, b.space, false, false, false, pairBonus);
        b.InitialSpots();
    }

    // The first package of one upright unit of box type ix.
    tPackageInfo* SingleUnit(int32_t ix) const {
        for (const auto& p : bd.packages) {
            if (p->slotCount == 1 && p->box == bd.boxes[static_cast<std::size_t>(ix)].get() && p->config->IsUpright()) {
                return p.get();
            }
        }
        return nullptr;
    }

    // n single units of box type ix in rows, columns and layers from the back-left corner, each
    // placed with its spot repair as the builder does; false when n do not fit.
    bool SeedGrid(int32_t n, int32_t ix = 0) {
        tBuildLoad& b = *load;
        tPackageInfo* p = SingleUnit(ix);
        if (p == nullptr) return false;
        const auto perRow = static_cast<int32_t>(b.space.length / p->length);
        const auto perLayer = perRow * static_cast<int32_t>(b.space.width / p->width);
        const auto layers = static_cast<int32_t>(b.space.height / p->height);
        if (perRow == 0 || perLayer == 0 || n > perLayer * layers) return false;
        for (int32_t i = 0; i < n; ++i) {
            const int32_t layer = i / perLayer;
            const int32_t inLayer = i % perLayer;
            T3DCoord at{(inLayer % perRow) * p->length, (inLayer / perRow) * p->width, layer * p->height};
            Place(*p, at, at, -1);
        }
        return true;
    }

    // PlacePackage with the spot repair of the builder; spotIx -1: no spot to delete.
    void Place(tPackageInfo& p, T3DCoord position, const T3DCoord& spotCorner, int32_t spotIx) {
        tBuildLoad& b = *load;
        b.PlacePackage(p, position, false, spotCorner);
        if (spotIx >= 0) b.DeleteSpot(spotIx, true);
        b.RemoveSpotsAt(spotCorner);
        b.NewSpotsAfterBlock(*b.blocks.Last());
        b.AddSpotsAtPackage(p, position, spotCorner, false, false);
    }
};

}  // namespace trv::cle::drive
