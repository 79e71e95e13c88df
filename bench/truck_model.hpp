// What several benchmarks share: a fixed pseudo-random sequence, so every run measures the same
// job, the 1360 x 245 x 270 truck they load, and one engine thread's model around it.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "cle/job_builder.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"
#include "packing/package_info.hpp"

namespace trv::bench {

class Lcg {
public:
    explicit Lcg(uint32_t seed) : s_(seed) {}
    uint32_t Next() {
        s_ = s_ * 1664525u + 1013904223u;
        return s_ >> 8;
    }
    int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1)); }

private:
    uint32_t s_;
};

// Appends a closed container of the truck's kind to the container set, as the engine interface
// puts it.
inline void PutClosedContainer(TXMLOptInfo& options, TCData& cdata, double l, double w, double h, double maxWeight) {
    cle::test::PutBoxContainer(options, cdata, l, w, h, maxWeight);
}

// Appends box type i of one upright configuration l x w x h (weight as its unit and stacking
// weight) to the box data, active, with its one-unit package; rollAxis set makes it a lying roll.
// Returns the configuration for the caller's own settings.
inline tConfigInfo& AddCellBox(tBData& bd, std::vector<std::unique_ptr<tPackageInfo>>& packages, int32_t i, double l,
                               double w, double h, double weight, bool roll) {
    auto box = std::make_unique<tBoxInfo>();
    box->SetDims(l, w, h);
    box->index = i;
    box->configs.push_back(std::make_unique<tConfigInfo>(box.get(), l, w, h, false));
    tConfigInfo& cfg = *box->configs.back();
    cfg.orientation = 1;
    cfg.weight = cfg.stackWeight = weight;
    cfg.maxStack = 999999;
    if (roll) cfg.rollAxis = diBackFront;
    auto p = std::make_unique<tPackageInfo>(l, w, h);
    p->nl = p->nw = p->nh = 1;
    p->slotCount = 1;
    p->box = box.get();
    p->config = &cfg;
    p->weight = cfg.weight;
    p->rollAxis = cfg.rollAxis;
    p->StoreSlots(1);
    p->StoredSlots()[0].box = box.get();
    p->StoredSlots()[0].config = &cfg;
    p->StoredSlots()[0].atBottom = true;
    packages.push_back(std::move(p));
    bd.activeBoxes.push_back(box.get());
    bd.boxes.push_back(std::move(box));
    return cfg;
}

// Appends the truck to the container set.
inline void PutTruck(TXMLOptInfo& options, TCData& cdata) { PutClosedContainer(options, cdata, 1360, 245, 270, 24000); }

// One engine thread's model of a job on the truck: run options, container set and box data.
struct TruckThread {
    TXMLOptInfo options;
    TCData cdata{options};
    tGData gap;
    tBData bd{&options, &gap};
    TContainerInfo* c = nullptr;

    TruckThread() {
        PutTruck(options, cdata);
        c = &cdata.containers.back();
        c->volumeCapacity = c->cappedVolume = 1360.0 * 245 * 270;
    }
    TruckThread(const TruckThread&) = delete;
    TruckThread& operator=(const TruckThread&) = delete;
};

}  // namespace trv::bench
