// What several benchmarks share: a fixed pseudo-random sequence, so every run measures the same
// job, the 1360 x 245 x 270 truck they load, and one engine thread's model around it.
#pragma once

#include <cstdint>

#include "cle/job_builder.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/container_set.hpp"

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
