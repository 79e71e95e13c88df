// The share of a load's weight that each axle of a container carries, and the rule both engines
// judge a placement and relieve a finished load by: the container rests on its first two axle
// limits, the load's weight W at its centre c along the length is shared by the lever rule.
#pragma once

#include <vector>

namespace trv {

struct tAxleLimit;

// The two axles a container's weight is shared by.
struct tAxleLever {
    double rear = 0;      // position of the first axle limit along the length
    double front = 0;     // position of the second
    double rearMax = 0;   // the weight each may carry
    double frontMax = 0;
};

// The first two axle limits when they stand at two places. Fewer limits, or two at one place, give
// no lever: the weight has no share to limit (false).
bool AxleLeverOf(const std::vector<tAxleLimit>& axles, tAxleLever& lever) noexcept;

// Weight on the first (second) axle of weight W with its centre at c.
double RearAxleLoad(const tAxleLever& lever, double W, double c) noexcept;
double FrontAxleLoad(const tAxleLever& lever, double W, double c) noexcept;

// Both axles within their limits, the load standing where it is. No weight: true.
bool AxleLoadsWithin(const tAxleLever& lever, double W, double c) noexcept;

// A load that overloads the first axle can still be moved forward as a whole: `shift` is how far
// its centre must move to bring that axle down to its limit (0 when it is within), and `ok` whether
// the second axle holds once it has. Whether the load has the room ahead is the caller's question.
struct tAxleRelief {
    bool ok = true;
    double shift = 0;
};
tAxleRelief AxleReliefFor(const tAxleLever& lever, double W, double c) noexcept;

}  // namespace trv
