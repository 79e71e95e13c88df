// Shared helper of the pallet engine's tests: whether a random walk moved.
#pragma once

#include "packing/random_table.hpp"

namespace trv::mpe::test {

// True when both walks stand at the same place: no draw was taken between them.
inline bool SameWalk(const TRandomWalk& a, const TRandomWalk& b) {
    return a.randomIndex == b.randomIndex && a.randomStep == b.randomStep && a.randomOffset == b.randomOffset;
}

}  // namespace trv::mpe::test
