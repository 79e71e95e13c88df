// Pallet-pattern planners built by hand: a trailer, pallets left to place or already placed, and
// the check that a laid pattern is physically sound.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "blocks/pallet_pattern_model.hpp"
#include "foundation/geometry_basics.hpp"

namespace trv::palletfix {

struct TTrailer {
    double length = 13.6;
    double width = 2.45;
    double height = 2.7;
    double weightCap = 24000;
    double positionMax = 2000;
    double backHeight = 2.7;
    double minFront = 0;
};

// The planner with the constructor's axles (at 10% and 90%, no limits).
inline std::unique_ptr<TPalletOpt> MakePlanner(const TTrailer& t = {}) {
    return std::make_unique<TPalletOpt>(t.length, t.width, t.height, t.weightCap, 0, t.minFront, t.positionMax,
                                        t.backHeight);
}

// An unplaced pallet at the origin.
inline tPalletData& AddPallet(TPalletOpt& opt, double weight = 500, double msw = 1000, int32_t batch = 1,
                              double l = 1.2, double w = 0.8, double h = 1.0) {
    auto p = std::make_unique<tPalletData>(l, w, h, 0, 0, 0, weight, msw);
    p->batch = batch;
    tPalletData& ref = *p;
    opt.blockList.push_back(std::move(p));
    return ref;
}

inline void AddPallets(TPalletOpt& opt, int n, double weight = 500, double msw = 1000, int32_t batch = 1,
                       double l = 1.2, double w = 0.8, double h = 1.0) {
    for (int i = 0; i < n; ++i) AddPallet(opt, weight, msw, batch, l, w, h);
}

// A placed pallet at (back, left, bottom).
inline tPalletData& PutPallet(TPalletOpt& opt, double back, double left, double bottom, double weight = 500,
                              double msw = 1000, int32_t batch = 1, double l = 1.2, double w = 0.8, double h = 1.0) {
    tPalletData& p = AddPallet(opt, weight, msw, batch, l, w, h);
    p.crd = T3DCoord{back, left, bottom};
    p.placed = true;
    ++opt.numloaded;
    opt.loadedweight += weight;
    return p;
}

inline int CountPlaced(const TPalletOpt& opt) {
    int n = 0;
    for (int32_t i = 0; i < opt.PalletCount(); ++i) n += opt.Pallet(i).placed ? 1 : 0;
    return n;
}

inline int CountStacked(const TPalletOpt& opt) {
    int n = 0;
    for (int32_t i = 0; i < opt.PalletCount(); ++i)
        n += opt.Pallet(i).placed && TolGreater(opt.Pallet(i).bottom(), 0) ? 1 : 0;
    return n;
}

// Every placed pallet lies inside the trailer, overlaps no other one and stands on the floor or
// on another placed pallet; empty when so, else what is wrong.
inline std::string LayoutFault(const TPalletOpt& opt) {
    for (int32_t i = 0; i < opt.PalletCount(); ++i) {
        const tPalletData& p = opt.Pallet(i);
        if (!p.placed) continue;
        const std::string at = "pallet " + std::to_string(i);
        if (TolLess(p.back(), 0) || TolGreater(p.front(), opt.fullLength) || TolLess(p.left(), 0) ||
            TolGreater(p.right(), opt.fullWidth) || TolGreater(p.top(), opt.fullHeight))
            return at + " outside the trailer";
        bool carried = TolEqual(p.bottom(), 0);
        for (int32_t j = 0; j < opt.PalletCount(); ++j) {
            const tPalletData& q = opt.Pallet(j);
            if (j == i || !q.placed) continue;
            const bool foot = RangesOverlap(p.back(), p.front(), q.back(), q.front()) &&
                              RangesOverlap(p.left(), p.right(), q.left(), q.right());
            if (foot && RangesOverlap(p.bottom(), p.top(), q.bottom(), q.top()))
                return at + " overlaps pallet " + std::to_string(j);
            if (foot && TolEqual(q.top(), p.bottom())) carried = true;
        }
        if (!carried) return at + " hangs in the air";
    }
    return {};
}

}  // namespace trv::palletfix
