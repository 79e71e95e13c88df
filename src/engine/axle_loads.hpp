// The share of a load's weight that each axle of a container carries, and the rule both engines
// judge a placement and relieve a finished load by: the container rests on its axle groups
// (foundation/axle_groups.hpp: two axles are two groups of one), the load's weight W at its centre
// c along the length is shared between them by the lever rule.
#pragma once

#include <vector>

namespace trv {

struct tAxleLimit;

// The two supports a container's weight is shared by: its near and its far axle group.
struct tAxleLever {
    double rear = 0;      // mean position of the near group along the length
    double front = 0;     // of the far group
    double rearMax = 0;   // the weight each group may carry
    double frontMax = 0;
    bool single = false;  // all axles at one place: the near group carries the whole load
};

// The axle groups of the limits; false without limits. Limits all at one place (a single axle) are
// one support with no lever: it carries the whole weight wherever the load stands, and no shift
// relieves it.
bool AxleLeverOf(const std::vector<tAxleLimit>& axles, tAxleLever& lever) noexcept;

// Weight on the near (far) group of weight W with its centre at c.
double RearAxleLoad(const tAxleLever& lever, double W, double c) noexcept;
double FrontAxleLoad(const tAxleLever& lever, double W, double c) noexcept;

// Both groups within their limits, the load standing where it is. No weight: true.
bool AxleLoadsWithin(const tAxleLever& lever, double W, double c) noexcept;

// A load that overloads the near group can still be moved forward as a whole: `shift` is how far
// its centre must move to bring that group down to its limit (0 when it is within), and `ok`
// whether the far group holds once it has. Whether the load has the room ahead is the caller's
// question.
struct tAxleRelief {
    bool ok = true;
    double shift = 0;
};
tAxleRelief AxleReliefFor(const tAxleLever& lever, double W, double c) noexcept;

// The forward shift of a whole load along the length that keeps both rules a container may give
// it: its axle groups (lever, when not null) and its centre-of-gravity margins (margins: the back
// and front margin as fractions of ref). `least` and `most` bound the shifts that keep both,
// `preferred` is the one a finished load is moved by (to the middle of the margins when the centre
// lies short of the back margin, as the margins' own rule moves it, else the least), and `ok` says
// whether any shift keeps both. Whether the load has the room ahead is the caller's question.
struct tLengthShift {
    bool ok = true;
    double least = 0;
    double most = 0;
    double preferred = 0;
};
struct tLengthMargins {
    bool on = false;
    double back = 0;   // fraction of ref
    double front = 1;
    double ref = 0;
};
tLengthShift LengthShiftFor(const tAxleLever* lever, const tLengthMargins& margins, double W, double c) noexcept;

}  // namespace trv
