// Block lists as loads hold them, from fixed seeds, for comparing a fast reshaping step with its
// plain form: tiers of blocks over a container's floor, each tier on a grid of its own (so a tier
// either stands column on column on the one below or straddles its blocks), units of a few sizes
// so that neighbours can merge, the job's keys (groups, zones, batches, layers, placement numbers,
// fixed boxes) drawn in, coordinates sometimes off by less than the tolerance, and the list in a
// drawn order. Engine-neutral: each engine's test turns a tRandomBlock into its own block.
#pragma once

#include <algorithm>
#include <cstdint>
#include <vector>

namespace trv::test {

struct tRandomBlock {
    double back = 0, left = 0, bottom = 0, length = 0, width = 0, height = 0;
    int32_t nl = 1, nw = 1, nh = 1;  // units along each axis
    int32_t box = 0;                  // box type 0..boxes-1
    int32_t group = 0, zone = 0, batch = 0, layer = 0, placementNo = 0;
    bool fixed = false;
    int32_t tag = 0;  // position at creation
};

struct tPackingDraw {
    double L = 600, W = 240, H = 260;
    int32_t boxes = 2;        // box types drawn from
    int32_t tiers = 4;        // tiers at most
    bool keys = true;         // draw groups, zones, batches, layers, placement numbers, fixed boxes
    bool noise = true;        // some coordinates off by less than the tolerance
    bool chain = false;       // some coordinates chained by steps within the tolerance
    bool shuffle = true;      // a drawn order; else the order of making (tier by tier)
    double scale = 1;         // unit sizes times this (pallets: 0.25)
};

class tPackingRandom {
public:
    explicit tPackingRandom(uint64_t seed) : s_(seed * 0x9E3779B97F4A7C15ull + 1) {}
    uint64_t Next() {
        uint64_t z = (s_ += 0x9E3779B97F4A7C15ull);
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        return z ^ (z >> 31);
    }
    int32_t Int(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool Chance(int32_t percent) { return Int(1, 100) <= percent; }

private:
    uint64_t s_;
};

inline std::vector<tRandomBlock> RandomPacking(uint64_t seed, const tPackingDraw& d) {
    tPackingRandom r(seed);
    std::vector<tRandomBlock> out;
    // Unit sizes of the box types (times the scale): tiers of one type line up.
    const double unitL[] = {40, 30, 60, 20};
    const double unitW[] = {30, 40, 20, 60};
    const double unitH[] = {25, 20, 35, 30};
    double z = 0;
    int32_t placement = 0;
    const int32_t tiers = r.Int(1, d.tiers);
    for (int32_t t = 0; t < tiers; ++t) {
        const int32_t box = r.Int(0, d.boxes - 1) % 4;
        // Blocks of 1 to 3 units along the floor, 1 or 2 high; the tier's grid may start off the
        // one below (straddling it).
        const int32_t nl = r.Int(1, 3), nw = r.Int(1, 2), nh = r.Int(1, 2);
        const double l = unitL[box] * d.scale * nl, w = unitW[box] * d.scale * nw, h = unitH[box] * d.scale * nh;
        const double offL = r.Chance(30) ? unitL[box] * d.scale / 2 : 0;
        const double offW = r.Chance(20) ? unitW[box] * d.scale / 2 : 0;
        const int32_t gap = r.Chance(25) ? r.Int(1, 3) : 0;  // spread apart by a few cm
        if (z + h > d.H) break;
        for (double b = offL; b + l <= d.L; b += l + gap) {
            for (double a = offW; a + w <= d.W; a += w + gap) {
                if (t > 0 && r.Chance(8)) continue;  // a hole in a tier above the floor
                tRandomBlock k;
                k.back = b;
                k.left = a;
                k.bottom = z;
                k.length = l;
                k.width = w;
                k.height = h;
                k.nl = nl;
                k.nw = nw;
                k.nh = nh;
                k.box = box;
                if (d.keys) {
                    k.group = r.Chance(15) ? 1 : 0;
                    k.zone = b < d.L / 2 ? 0 : (r.Chance(80) ? 1 : 0);
                    k.batch = r.Chance(20) ? r.Int(1, 3) : 0;
                    k.layer = t + 1;
                    k.fixed = r.Chance(3);
                }
                k.placementNo = ++placement;
                if (d.noise && r.Chance(10)) k.back += (r.Chance(50) ? 1 : -1) * 3e-6;
                if (d.noise && r.Chance(10)) k.bottom += 2e-6;
                if (d.chain && r.Chance(30)) k.left += 7e-6 * r.Int(1, 3);
                k.tag = static_cast<int32_t>(out.size());
                out.push_back(k);
            }
        }
        z += h;
    }
    if (d.keys && r.Chance(30))
        for (auto& k : out) k.layer = 0;  // not built in layers
    if (d.shuffle) {
        for (std::size_t i = out.size(); i > 1; --i) std::swap(out[i - 1], out[static_cast<std::size_t>(r.Next() % i)]);
    }
    return out;
}

}  // namespace trv::test
