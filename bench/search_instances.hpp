// The generated single-container jobs the search and stage benchmarks plan, so that their figures
// compare: a 587 x 233 x 220 container and box types with sides of 25 to 115 whose quantities make
// 1.2 to 1.5 times the container volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "cle/job_builder.hpp"

namespace trv::bench::search {

// A small fixed linear congruential generator: the instances repeat on every platform.
struct Lcg {
    uint64_t state;
    uint32_t Next() {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        return static_cast<uint32_t>(state >> 33);
    }
    int32_t Between(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % uint32_t(hi - lo + 1)); }
};

constexpr double kL = 587, kW = 233, kH = 220;

// types box types "P0", "P1", ... of 5 kg each.
inline std::vector<cle::test::tJobLine> Generate(int32_t types, uint64_t seed) {
    Lcg r{seed};
    std::vector<cle::test::tJobLine> lines;
    for (int32_t i = 0; i < types; ++i) {
        const double l = r.Between(25, 115), w = r.Between(25, 115), h = r.Between(25, 115);
        std::string id = "P";
        id += std::to_string(i);
        lines.push_back({id, 0, l, w, h, 5});
    }
    const double target = (1.2 + 0.3 * (r.Next() % 1000) / 999.0) * kL * kW * kH;
    double volume = 0;
    // Round robin one unit at a time until the volume is reached.
    for (std::size_t i = 0; volume < target; i = (i + 1) % lines.size()) {
        lines[i].quantity += 1;
        volume += lines[i].length * lines[i].width * lines[i].height;
    }
    return lines;
}

}  // namespace trv::bench::search
