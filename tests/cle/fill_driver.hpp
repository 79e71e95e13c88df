// A job on a 20-ft container (inside 590 x 235 x 239) with three box types, prepared the way an
// engine thread prepares its model, and what fills one construction state of it: a grid of single
// units placed without a check (for loads of a given size), and the plain greedy fill.
// Shared by the engine tests and the placement benchmark.
#pragma once

#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cle/build_load.hpp"
#include "cle/job_builder.hpp"
#include "cle/zone_load.hpp"
#include "packing/box_data.hpp"
#include "packing/package_info.hpp"

namespace trv::cle::drive {

using tLine = test::tJobLine;

// Three cartons of a mixed job.
inline std::vector<tLine> MixedJob() {
    return {{"A", 120, 50, 30, 30, 8}, {"B", 30, 80, 60, 50, 20}, {"C", 12, 120, 80, 60, 35}};
}

struct tFillJob : test::tThreadJob {
    explicit tFillJob(const std::vector<tLine>& lines = MixedJob()) {
        test::PutBoxContainer(options, cdata, 590, 235, 239, 28000);
        test::PutBoxLines(bd, lines);
        Prepare();
        Start();
    }

    // An empty load over the whole container, the packages made for it and the first spots; the
    // random walk from its start, so that a job started again fills as it did.
    void Start() {
        load->InitRandom();
        Reset();
        AdvancePriorities(true);
    }

    // Every box type's configuration priority to its first (reset) or next level for the units
    // it has left; false when none moved on.
    bool AdvancePriorities(bool reset) {
        std::vector<int32_t> left;
        for (const tBoxInfo* box : bd.activeBoxes) left.push_back(load->boxRemaining[static_cast<std::size_t>(box->index)]);
        return bd.AdvancePriorities(load->space, left, reset, false);
    }

    // The first package of one upright unit of box type ix.
    tPackageInfo* SingleUnit(int32_t ix) const {
        for (const auto& p : bd.packages) {
            if (p->slotCount == 1 && p->box == bd.boxes[static_cast<std::size_t>(ix)].get() && p->config->IsUpright()) {
                return p;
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

    struct tFillStats {
        int32_t placements = 0;
        int64_t checked = 0;  // candidates that went through CheckCandidate
    };

    // The plain greedy fill: every package at every open spot, the best accepted candidate placed,
    // until no candidate is accepted at any priority or maxPlacements are made.
    tFillStats Fill(int32_t maxPlacements = 100000) {
        tBuildLoad& b = *load;
        tFillStats stats;
        while (stats.placements < maxPlacements) {
            tPackageInfo* best = nullptr;
            int32_t bestSpot = -1;
            double bestScore = std::numeric_limits<double>::infinity();
            t3DSpace bestCand;
            double bestLength = 0;
            double bestWidth = 0;
            int32_t bestSupport = 4;
            for (const auto& owned : bd.packages) {
                tPackageInfo& p = *owned;
                if (b.PackageUnusable(p) || !b.ConfigPriorityReached(p) || !b.CombinationCodesAllowed(p)) continue;
                for (int32_t s = 0; s < b.spots.Count(); ++s) {
                    const tSpotInfo& spot = *b.spots[s];
                    if (b.PackageRefused(p, spot.crd)) continue;
                    t3DSpace cand;
                    b.PositionAtSpot(p, spot, cand);
                    // The check is the costly part: only a candidate that could still win gets it.
                    if (!(b.ScoreCandidate(p, spot, cand, false) < bestScore)) continue;
                    // The check may stretch a spread package and writes its support code; each
                    // candidate starts from its own size, and the winner is placed with its own.
                    const double length = p.length;
                    const double width = p.width;
                    bool shifted = false;
                    int32_t reason = -1;
                    ++stats.checked;
                    const bool ok = b.CheckCandidate(p, spot, cand, shifted, reason);
                    if (ok) {
                        const double score = b.ScoreCandidate(p, spot, cand, shifted);
                        if (score < bestScore) {
                            bestScore = score;
                            best = &p;
                            bestSpot = s;
                            bestCand = cand;
                            bestLength = p.length;
                            bestWidth = p.width;
                            bestSupport = p.supportCode;
                        }
                    }
                    p.length = length;
                    p.width = width;
                }
            }
            if (best == nullptr) {
                // Nothing accepted at this priority: the next configurations may still fit.
                if (!AdvancePriorities(false)) break;
                continue;
            }
            const double length = best->length;
            const double width = best->width;
            best->length = bestLength;
            best->width = bestWidth;
            best->supportCode = bestSupport;
            const T3DCoord corner = b.spots[bestSpot]->crd;
            Place(*best, bestCand.crd, corner, bestSpot);
            best->length = length;
            best->width = width;
            ++stats.placements;
        }
        return stats;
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
