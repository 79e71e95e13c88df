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

// The seeds a property test runs: its own fixed list, so that every run of the suite judges the
// same jobs. TRV_SEEDS="s1,s2,..." runs those seeds instead (to repeat a failure), and
// TRV_FRESH_SEEDS=n draws n seeds afresh (to hunt with jobs no run tried before); a failure names
// its seed either way.
inline std::vector<uint32_t> PropertySeeds(std::vector<uint32_t> fixed) {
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
    if (const char* fresh = std::getenv("TRV_FRESH_SEEDS"); fresh != nullptr && std::atoi(fresh) > 0) {
        std::random_device device;
        for (int i = 0; i < std::atoi(fresh); ++i) seeds.push_back(device() % 1000000000u + 1);
        return seeds;
    }
    return fixed;
}

// The first seed of a property test that walks on from one seed: `fixed` unless the variable named
// `pin` gives one (to repeat a run) or TRV_FRESH_SEEDS asks for a new one.
inline uint32_t FirstPropertySeed(const char* pin, uint32_t fixed) {
    if (const char* given = std::getenv(pin); given != nullptr && *given != '\0')
        return static_cast<uint32_t>(std::strtoul(given, nullptr, 10));
    if (const char* fresh = std::getenv("TRV_FRESH_SEEDS"); fresh != nullptr && std::atoi(fresh) > 0)
        return std::random_device{}();
    return fixed;
}

}  // namespace trv::test
