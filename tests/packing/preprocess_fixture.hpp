// Test fixture for box preprocessing, container adaptation and automatic zones: one engine thread's
// run options, container set and box data, filled in code the way the engine interface fills them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "box_fixture.hpp"
#include "fixture.hpp"
#include "foundation/features.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/box_preprocess.hpp"
#include "packing/config_info.hpp"
#include "packing/model_pipeline.hpp"

namespace trv::prepfix {

// A container record open to matching code 0, the code of products without matching codes.
inline TXMLContainer Container(double l, double w, double h, int32_t type = fixture::kTruck) {
    TXMLContainer c = fixture::MakeContainer(l, w, h, type);
    c.pmatching.Include(0);
    return c;
}

class PrepFixture : public fixture::PackingFixture {
public:
    tGData gdata;
    tBData bdata{&options, &gdata};

    // A box type of q units of 10 weight each, standing upright only (it may be turned about the
    // vertical), without configurations yet; the engine interface would have put it like this.
    tBoxInfo& AddBox(double l, double w, double h, int32_t q, TProdType type = ptBox) {
        auto b = boxfix::MakeBox(l, w, h, type);
        b->id = "B" + std::to_string(bdata.boxes.size());
        b->sideUpOk = b->endUpOk = false;
        b->quantity = b->origQuantity = q;
        b->weight = 10;
        b->stackIndex = -1;
        b->matching.Include(0);
        b->sequence = 1;
        tBoxInfo& ref = *b;
        bdata.activeBoxes.push_back(b.get());
        bdata.boxes.push_back(std::move(b));
        return ref;
    }

    tBoxInfo& Box(std::size_t i) { return *bdata.boxes.at(i); }
    tConfigInfo& Config(std::size_t box, std::size_t c) { return *bdata.boxes.at(box)->configs.at(c); }

    // Prepare, then box preprocessing alone.
    void Process() {
        Prepare();
        ProcessBoxData(bdata, cdata);
    }

    // Prepare, box preprocessing and container adaptation.
    void ProcessAndAdapt() {
        Process();
        AdaptContainers(bdata, cdata);
    }

    std::string Dump(std::size_t box) { return DumpBox(Box(box)); }
};

}  // namespace trv::prepfix
