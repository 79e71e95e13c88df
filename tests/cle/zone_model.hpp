// One thread's box data and container set with a pick-zone matcher on them. Volumes are set
// directly: a container's usable volume and cap are its volume, and the utilisation estimate is 1,
// so a container takes exactly its volume.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "cle/pick_zones.hpp"
#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"
#include "packing/container_info.hpp"
#include "packing/fixture.hpp"

namespace trv::cle::test {

struct tZoneModel {
    fixture::PackingFixture fx;
    tGData gap;
    tBData bd{&fx.options, &gap};
    tZoneThing zt{&bd, &fx.cdata, &gap, &fx.options, false};

    tZoneModel() { zt.utilizationestimate = 1.0; }

    int32_t Container(double vol, int32_t avail = 9, int32_t seq = 0) {
        const int32_t cix = fx.AddContainer(fixture::MakeContainer(100, 100, 100));
        TContainerInfo& c = fx.Container(cix);
        c.usableVolume = c.cappedVolume = vol;
        c.availability = avail;
        c.sequence = seq;
        c.weightCapacity = 1e12;
        return cix;
    }

    // qty units of unitVol each, taken from the zones given; a box of length 500 fits no container.
    tBoxInfo& Box(double unitVol, int32_t qty, std::initializer_list<int> zones, double length = 1) {
        bd.boxes.push_back(boxfix::MakeBox(length, 1, 1));
        tBoxInfo& b = *bd.boxes.back();
        boxfix::AddConfig(b, length, 1, 1).volume = unitVol;
        b.index = static_cast<int32_t>(bd.boxes.size() - 1);
        b.quantity = b.roundQuantity = b.remaining = qty;
        for (int z : zones) {
            b.extraCodes.Include(z);
            if (!bd.pickZones.Contains(z)) {
                bd.pickZones.Include(z);
                ++bd.numPickZones;
            }
        }
        // The zone list is ascending, as the box preprocessing builds it.
        for (int z = 0; z < kMaxPickZones; ++z)
            if (b.extraCodes.Contains(z)) b.pickZoneList[static_cast<std::size_t>(b.pickZoneCount++)] = static_cast<uint8_t>(z);
        bd.ResetActiveBoxes();
        return b;
    }
};

}  // namespace trv::cle::test
