// How a container's axles carry a load, whatever their number. The axles are split at the widest
// gap between neighbours (along the length) into a near and a far group; each group is one support
// at the mean place of its axles, and the load's weight W at its centre c is shared between the two
// by the lever rule. Within a group the axles share their group's load equally (a load-sharing
// suspension), so a group may carry its number of axles times the smallest limit among them. Two
// axles are two groups of one: the plain lever rule. Axles all at one place (a single axle) are one
// group with no lever: it carries the whole load wherever its centre lies.
#pragma once

#include <cstddef>
#include <cstdint>

#include "foundation/geometry_basics.hpp"

namespace trv {

struct TAxleGroups {
    double nearPlace = 0;  // mean length coordinate of the near group's axles
    double farPlace = 0;   // of the far group's
    double nearMax = 0;    // the most each group may carry
    double farMax = 0;
    int32_t nearCount = 0;  // axles in each group
    int32_t farCount = 0;   // 0: one group, no lever
    double split = 0;  // axles at or before this length coordinate are the near group

    bool OneGroup() const noexcept { return farCount == 0; }
    bool Near(double position) const noexcept { return TolLessEqual(position, split); }
    double NearLoad(double W, double c) const noexcept {
        return OneGroup() ? W : (farPlace - c) / (farPlace - nearPlace) * W;
    }
    double FarLoad(double W, double c) const noexcept {
        return OneGroup() ? 0 : (c - nearPlace) / (farPlace - nearPlace) * W;
    }
    // The weight one axle at `position` carries.
    double AxleLoad(double position, double W, double c) const noexcept {
        return Near(position) ? NearLoad(W, c) / nearCount : FarLoad(W, c) / farCount;
    }
};

// The groups of axles[0..n) read through place(i) and limit(i); false when there are no axles. Axles
// all at one place give one group (OneGroup). No allocation: the calls come with every candidate.
template <class Place, class Limit>
bool AxleGroupsOf(std::size_t n, Place place, Limit limit, TAxleGroups& g) noexcept {
    // The widest gap from an axle to the next one behind it; the first such axle on a tie.
    double gap = 0;
    bool found = false;
    for (std::size_t i = 0; i < n; ++i) {
        double next = 0;
        bool any = false;
        for (std::size_t j = 0; j < n; ++j)
            if (TolGreater(place(j), place(i)) && (!any || place(j) < next)) {
                next = place(j);
                any = true;
            }
        if (!any) continue;
        const double d = next - place(i);
        if (!found || d > gap || (d == gap && place(i) < g.split)) {
            gap = d;
            g.split = place(i);
            found = true;
        }
    }
    if (n == 0) return false;
    if (!found) {
        // One place: every axle is near, and the split lies past the last of them.
        g.split = place(0);
        for (std::size_t i = 1; i < n; ++i) g.split = place(i) > g.split ? place(i) : g.split;
    }
    double nearSum = 0;
    double farSum = 0;
    g.nearCount = 0;
    g.farCount = 0;
    for (std::size_t i = 0; i < n; ++i) {
        const bool nearOne = g.Near(place(i));
        int32_t& count = nearOne ? g.nearCount : g.farCount;
        double& least = nearOne ? g.nearMax : g.farMax;
        if (count == 0 || limit(i) < least) least = limit(i);
        (nearOne ? nearSum : farSum) += place(i);
        ++count;
    }
    g.nearPlace = nearSum / g.nearCount;
    g.farPlace = g.farCount > 0 ? farSum / g.farCount : g.nearPlace;
    g.nearMax *= g.nearCount;
    g.farMax *= g.farCount;
    return true;
}

}  // namespace trv
