// Jobs drawn from fixed seeds: a small linear congruential walk that gives the same numbers on
// every platform, and the job text's Boolean words.
#pragma once

#include <cstdint>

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

}  // namespace trv::test
