#include "engine/axle_loads.hpp"

#include "foundation/geometry_basics.hpp"
#include "packing/container_info.hpp"

namespace trv {

bool AxleLeverOf(const std::vector<tAxleLimit>& axles, tAxleLever& lever) noexcept {
    if (axles.size() < 2 || TolEqual(axles[0].position, axles[1].position)) return false;
    lever = tAxleLever{axles[0].position, axles[1].position, axles[0].maxWeight, axles[1].maxWeight};
    return true;
}

double RearAxleLoad(const tAxleLever& lever, double W, double c) noexcept {
    return (lever.front - c) / (lever.front - lever.rear) * W;
}

double FrontAxleLoad(const tAxleLever& lever, double W, double c) noexcept {
    return (c - lever.rear) / (lever.front - lever.rear) * W;
}

bool AxleLoadsWithin(const tAxleLever& lever, double W, double c) noexcept {
    if (!(W > 0)) return true;
    return TolLessEqual(RearAxleLoad(lever, W, c), lever.rearMax) &&
           TolLessEqual(FrontAxleLoad(lever, W, c), lever.frontMax);
}

tAxleRelief AxleReliefFor(const tAxleLever& lever, double W, double c) noexcept {
    tAxleRelief r;
    if (!(W > 0)) return r;
    if (TolGreater(RearAxleLoad(lever, W, c), lever.rearMax)) {
        // The centre at which the first axle carries exactly its limit.
        const double s = lever.front - (lever.front - lever.rear) / W * lever.rearMax - c;
        if (TolGreater(s, 0)) r.shift = s;
    }
    r.ok = !TolGreater(FrontAxleLoad(lever, W, c + r.shift), lever.frontMax);
    return r;
}

}  // namespace trv
