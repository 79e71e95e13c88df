// Jobs drawn from fixed seeds: a small linear congruential walk that gives the same numbers on
// every platform, and the job text's Boolean words.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

namespace trv::test {

class TSeededDraw {
public:
    // salt keeps the walks of different job kinds apart for equal seeds.
    TSeededDraw(uint32_t seed, uint32_t salt) : FState(seed * 2654435761u + salt) {}
    uint32_t Next() {
        FState = FState * 1664525u + 1013904223u;
        return FState >> 8;
    }
    // lo..hi inclusive.
    int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
    bool Chance(int32_t percent) { return Range(1, 100) <= percent; }

private:
    uint32_t FState;
};

inline const char* XmlBool(bool b) { return b ? "true" : "false"; }

// n seeds drawn afresh on every run, for property tests: each run tries jobs no run tried before. A
// failure names its seed; TRV_SEEDS="s1,s2,..." runs those seeds instead, to repeat it.
inline std::vector<uint32_t> FreshSeeds(int n) {
    std::vector<uint32_t> seeds;
    if (const char* given = std::getenv("TRV_SEEDS"); given != nullptr && *given != '\0') {
        const std::string s = given;
        for (std::size_t from = 0; from < s.size();) {
            const std::size_t comma = std::min(s.find(',', from), s.size());
            seeds.push_back(static_cast<uint32_t>(std::stoul(s.substr(from, comma - from))));
            from = comma + 1;
        }
        return seeds;
    }
    std::random_device device;
    for (int i = 0; i < n; ++i) seeds.push_back(device() % 1000000000u + 1);
    return seeds;
}

}  // namespace trv::test
