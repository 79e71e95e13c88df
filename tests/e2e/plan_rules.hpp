// Assertions on where a plan puts units, for the job rules the independent checker does not judge
// here: zones that accept only some goods, loading order by batch, boxes the job fixes.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "quality/check_documents.hpp"

namespace trv::test {

constexpr double kPlanTolerance = 1e-3;

// A zone of the container and the products it accepts; along the length (depth) and the width.
struct TZoneRule {
    double back = 0, front = 0, left = 0, right = 0;
    std::vector<std::string> products;
};

inline bool Accepts(const TZoneRule& z, const std::string& product) {
    for (const std::string& p : z.products)
        if (p == product) return true;
    return false;
}

inline bool Inside(const TZoneRule& z, const TCheckBlock& b) {
    return b.depthcoord >= z.back - kPlanTolerance && b.depthcoord + b.length <= z.front + kPlanTolerance &&
           b.widthcoord >= z.left - kPlanTolerance && b.widthcoord + b.width <= z.right + kPlanTolerance;
}

// Every block stands wholly inside a zone that accepts its product.
inline void ExpectInAcceptingZones(const TCheckResult& result, const std::vector<TZoneRule>& zones,
                                   const std::string& name = "") {
    for (const TCheckBlock& b : result.blocks) {
        bool held = false;
        for (const TZoneRule& z : zones) held = held || (Accepts(z, b.productid) && Inside(z, b));
        EXPECT_TRUE(held) << name << ": " << b.productid << " at depth " << b.depthcoord << " width " << b.widthcoord
                          << " (" << b.length << " x " << b.width << ") stands outside every zone that accepts it";
    }
}

inline bool Apart(double a0, double a1, double b0, double b1) {
    return a1 <= b0 + kPlanTolerance || b1 <= a0 + kPlanTolerance;
}

// Loading order by batch: the lower batch goes in first. No unit of a lower batch stands on a unit
// of a higher one, nor nearer the door than one it faces (same width and height band).
inline void ExpectBatchOrder(const TCheckResult& result, const std::map<std::string, int>& batchOf,
                             const std::string& name = "") {
    for (const TCheckBlock& a : result.blocks) {
        for (const TCheckBlock& b : result.blocks) {
            if (a.containerseqno != b.containerseqno) continue;
            const auto ia = batchOf.find(a.productid);
            const auto ib = batchOf.find(b.productid);
            if (ia == batchOf.end() || ib == batchOf.end() || ia->second >= ib->second) continue;
            const bool footprintsMeet = !Apart(a.depthcoord, a.depthcoord + a.length, b.depthcoord,
                                               b.depthcoord + b.length) &&
                                        !Apart(a.widthcoord, a.widthcoord + a.width, b.widthcoord, b.widthcoord + b.width);
            EXPECT_FALSE(footprintsMeet && a.heightcoord >= b.heightcoord + b.height - kPlanTolerance)
                << name << ": batch " << ia->second << " (" << a.productid << ") at depth " << a.depthcoord
                << " height " << a.heightcoord << " stands on batch " << ib->second << " at depth " << b.depthcoord;
            const bool faces = !Apart(a.widthcoord, a.widthcoord + a.width, b.widthcoord, b.widthcoord + b.width) &&
                               !Apart(a.heightcoord, a.heightcoord + a.height, b.heightcoord, b.heightcoord + b.height);
            EXPECT_FALSE(faces && a.depthcoord >= b.depthcoord + b.length - kPlanTolerance)
                << name << ": batch " << ia->second << " (" << a.productid << ") at depth " << a.depthcoord
                << " stands before batch " << ib->second << " at depth " << b.depthcoord;
        }
    }
}

// A box the job fixes: one unit of the product at that corner, of that size as placed.
struct TFixedPlace {
    std::string product;
    double depth = 0, width = 0, height = 0;     // corner
    double length = 0, widthSize = 0, heightSize = 0;
};

// Any unit of a block may stand at the corner: the engines join a box fixed on or beside a box of
// its type into one block with it.
inline void ExpectFixedPlaces(const TCheckResult& result, const std::vector<TFixedPlace>& places) {
    const auto at = [](double corner, double start, double unit, int32_t n) {
        for (int32_t k = 0; k < std::max(1, n); ++k)
            if (std::abs(start + k * unit - corner) < kPlanTolerance) return true;
        return false;
    };
    for (const TFixedPlace& f : places) {
        bool held = false;
        for (const TCheckBlock& b : result.blocks) {
            if (b.productid != f.product) continue;
            const double ul = b.length / std::max(1, b.numdeep);
            const double uw = b.width / std::max(1, b.numwide);
            const double uh = b.height / std::max(1, b.numhigh);
            held = held || (std::abs(ul - f.length) < kPlanTolerance && std::abs(uw - f.widthSize) < kPlanTolerance &&
                            std::abs(uh - f.heightSize) < kPlanTolerance && at(f.depth, b.depthcoord, ul, b.numdeep) &&
                            at(f.width, b.widthcoord, uw, b.numwide) && at(f.height, b.heightcoord, uh, b.numhigh));
        }
        EXPECT_TRUE(held) << f.product << " fixed at " << f.depth << "/" << f.width << "/" << f.height << " ("
                          << f.length << " x " << f.widthSize << " x " << f.heightSize << ") is not there";
    }
}

}  // namespace trv::test
