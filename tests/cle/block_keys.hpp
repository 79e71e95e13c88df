// Shared helper of the construction tests: the blocks of a load as comparable keys, to tell two
// constructions apart.
#pragma once

#include <cstdint>
#include <vector>

#include "cle/block_info.hpp"

namespace trv::cle::test {

struct tBlockKey {
    double l, w, h, length, width, height;
    int32_t box, config, units;
    bool operator==(const tBlockKey&) const = default;
};

template <class L>
std::vector<tBlockKey> Keys(const L& load) {
    std::vector<tBlockKey> keys;
    for (int32_t i = 0; i < load.blocks.Count(); ++i) {
        const tBlockInfo& x = *load.blocks[i];
        keys.push_back({x.crd.lcoord, x.crd.wcoord, x.crd.hcoord, x.length, x.width, x.height, x.box->index,
                        x.config != nullptr ? x.config->cfIndex : -1, x.NumBoxes()});
    }
    return keys;
}

}  // namespace trv::cle::test
