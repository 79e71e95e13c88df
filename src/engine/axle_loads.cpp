/*
 * Shares a load's weight between two axle supports by the lever rule and turns their limits into
 * bounds on where the load's centre may lie. AxleLeverOf has to fill the lever first. The shares
 * divide by front minus rear, so a single support is tested before any of them is computed.
 */
#include "engine/axle_loads.hpp"

#include <algorithm>
#include <limits>

#include "foundation/axle_groups.hpp"
#include "foundation/geometry_basics.hpp"
#include "packing/container_info.hpp"

namespace trv {

bool AxleLeverOf(const std::vector<tAxleLimit>& axles, tAxleLever& lever) noexcept {
    TAxleGroups g;
    if (!AxleGroupsOf(
            axles.size(), [&axles](std::size_t i) { return axles[i].position; },
            [&axles](std::size_t i) { return axles[i].maxWeight; }, g))
        return false;
    lever = tAxleLever{g.nearPlace, g.farPlace, g.nearMax, g.farMax, g.OneGroup()};
    return true;
}

double RearAxleLoad(const tAxleLever& lever, double W, double c) noexcept {
    if (lever.single) return W;
    // With supports at 2 and 10, a weight of 800 centred at 4 puts 6/8 of it, 600, on the near
    // group and 200 on the far one.
    return (lever.front - c) / (lever.front - lever.rear) * W;
}

double FrontAxleLoad(const tAxleLever& lever, double W, double c) noexcept {
    if (lever.single) return 0;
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
    if (lever.single) {
        r.ok = !TolGreater(W, lever.rearMax);
        return r;
    }
    if (TolGreater(RearAxleLoad(lever, W, c), lever.rearMax)) {
        // The centre at which the first axle carries exactly its limit.
        const double s = lever.front - (lever.front - lever.rear) / W * lever.rearMax - c;
        // For supports at 2 and 10, weight 800, near limit 500 and centre 4, the limit is met at
        // centre 5, so the shift is 1.
        if (TolGreater(s, 0)) r.shift = s;
    }
    // Judged at the shifted centre, because moving forward adds to the far group what it takes off
    // the near one.
    r.ok = !TolGreater(FrontAxleLoad(lever, W, c + r.shift), lever.frontMax);
    return r;
}

tLengthShift LengthShiftFor(const tAxleLever* lever, const tLengthMargins& margins, double W, double c) noexcept {
    tLengthShift r;
    r.most = std::numeric_limits<double>::infinity();
    double cogPreferred = 0;
    if (margins.on) {
        const double low = margins.back * margins.ref;
        r.least = std::max(r.least, low - c);
        r.most = std::min(r.most, margins.front * margins.ref - c);
        // Margins 0.4 and 0.6 of 1000 with the centre at 300 bound the shift to 100 through 300
        // and prefer 200, the middle.
        if (TolLess(c, low)) cogPreferred = (margins.back + margins.front) / 2 * margins.ref - c;
    }
    bool overloaded = false;
    if (lever != nullptr && lever->single && W > 0) {
        overloaded = TolGreater(W, lever->rearMax);
    } else if (lever != nullptr && W > 0) {
        const double span = lever->front - lever->rear;
        // The centres at which the near (far) group carries exactly its limit.
        r.least = std::max(r.least, lever->front - span * lever->rearMax / W - c);
        r.most = std::min(r.most, lever->rear + span * lever->frontMax / W - c);
    }
    // A negative upper bound means the load already stands too far forward, which no forward shift
    // can cure.
    r.ok = !overloaded && !TolGreater(r.least, r.most) && !TolLess(r.most, 0);
    r.least = std::max(r.least, 0.0);
    if (!TolGreater(r.least, 0)) r.least = 0;
    // The upper bound is raised to least because std::clamp needs ordered bounds even when no
    // shift keeps both rules.
    r.preferred = std::clamp(std::max(cogPreferred, r.least), r.least, std::max(r.least, r.most));
    return r;
}

}  // namespace trv
