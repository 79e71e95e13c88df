// One engine thread's run options, a single container type (index 0) and the box data over them:
// the common ground of the tests that work on box types without the full preprocessing.
#pragma once

#include <cstdint>

#include "box_fixture.hpp"
#include "fixture.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"

namespace trv::boxfix {

struct BoxDataModel {
    fixture::PackingFixture fx;
    tGData gap;
    tBData bd{&fx.options, &gap};
    TContainerInfo* c = nullptr;

    BoxDataModel(double L, double W, double H) {
        c = &fx.Container(fx.AddContainer(fixture::MakeContainer(L, W, H)));
        c->usableVolume = L * W * H;
        c->cappedVolume = L * W * H;
    }

    // A box type l x w x h with remaining (and quantity) units, appended to the run and active.
    tBoxInfo& AppendBox(double l, double w, double h, int32_t remaining, TProdType type = ptBox) {
        bd.boxes.push_back(MakeBox(l, w, h, type));
        tBoxInfo& b = *bd.boxes.back();
        b.index = static_cast<int32_t>(bd.boxes.size() - 1);
        b.remaining = remaining;
        b.quantity = remaining;
        b.unitVolume = l * w * h;
        bd.activeBoxes.push_back(&b);
        return b;
    }
};

}  // namespace trv::boxfix
