// The layer being built when a load is built in layers: what the placement has put into it so far.
// Owned by the construction state, initialised by its reset and at the start of every layer, and
// copied with the load.
#pragma once

#include <cstdint>

#include "packing/box_info.hpp"
#include "packing/config_info.hpp"

namespace trv::cle {

class TCurLayer {
public:
    tBoxInfo* box = nullptr;                  // box type of the layer's first package; nullptr: empty
    double reserved = 0;                      // kept and copied only
    double minPackageHeight = kUnlimitedValue;  // smallest stacked package height; 9999999 when empty
    double maxPackageHeight = 0;              // largest package height
    double area = 0;                          // package footprints less the unit spacings
    double grossArea = 0;                     // package footprints with the spacings
    double packageSum = 0;                    // sum of the placed packages' size figures
    bool singleBox = true;                    // every package of the layer is of box
    double largestUnitFootprint = 0;          // largest configuration footprint in the layer
    int32_t units = 0;                        // units placed in the layer

    // An empty layer.
    void Init() noexcept { *this = TCurLayer(); }
    // Copies every field.
    void Assign(const TCurLayer& src) noexcept { *this = src; }
};

}  // namespace trv::cle
