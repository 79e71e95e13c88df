// The answer's word on a finished plan's centre-of-gravity margins.
#include "engine/cog_warnings.hpp"

#include <algorithm>
#include <cstddef>

#include "foundation/format.hpp"

namespace trv {

namespace {

// The checker's tolerance on a centre, in the axis's own measure.
double CentreTolerance(const tCogAxis& axis) noexcept { return 1e-3 + 1e-6 * axis.size; }

// The centre's extreme toward the axis's start (lowest) or end: the load at its extreme, one unit
// of left[line] at its own, then every other unit left whose extreme lies beyond the centre so far
// (each such unit takes it further, one short of it never does), nearest the end first.
double CentreExtreme(const tCogAxis& axis, const tCogLoad& load, const std::vector<tCogUnits>& left, std::size_t line,
                     bool lowest) noexcept {
    const auto at = [&](const tCogUnits& u) { return lowest ? u.extent / 2 : axis.size - u.extent / 2; };
    double mass = std::max(load.weight, 0.0);
    double moment = mass * (lowest ? load.least : load.most);
    const tCogUnits& first = left[line];
    mass += first.weight;
    moment += first.weight * at(first);
    if (mass <= 0) return at(first);

    std::vector<std::size_t> order;
    order.reserve(left.size());
    for (std::size_t i = 0; i < left.size(); ++i) order.push_back(i);
    std::sort(order.begin(), order.end(), [&](std::size_t a, std::size_t b) {
        return lowest ? at(left[a]) < at(left[b]) : at(left[a]) > at(left[b]);
    });
    for (const std::size_t i : order) {
        const tCogUnits& u = left[i];
        const int64_t n = i == line ? u.count - 1 : u.count;
        if (n <= 0 || u.weight <= 0) continue;
        const double c = moment / mass;
        if (lowest ? at(u) >= c : at(u) <= c) break;
        mass += double(n) * u.weight;
        moment += double(n) * u.weight * at(u);
    }
    return moment / mass;
}

}  // namespace

bool CentreWithinMargins(const tCogAxis& axis, double c) noexcept {
    if (!axis.limited) return true;
    const double tol = CentreTolerance(axis);
    return c >= axis.low * axis.size - tol && c <= axis.high * axis.size + tol;
}

bool MarginsReachable(const tCogAxis& axis, const tCogLoad& load, const std::vector<tCogUnits>& left,
                      std::size_t line) noexcept {
    if (!axis.limited || line >= left.size() || left[line].count <= 0) return true;
    const double tol = CentreTolerance(axis);
    const double least = CentreExtreme(axis, load, left, line, true);
    const double most = CentreExtreme(axis, load, left, line, false);
    return least <= axis.high * axis.size + tol && most >= axis.low * axis.size - tol;
}

std::string MarginsText(const tCogAxis& axis, bool across) {
    return std::string(across ? "across its width " : "along its length ") + FormatFixed(axis.low * 100, 2) + " to " +
           FormatFixed(axis.high * 100, 2) + " %";
}

std::string CentreOutsideWarning(const std::string& container, const tCogAxis& axis, bool across, double centre,
                                 bool heldByFixedBoxes) {
    const double perc = axis.size > 0 ? centre / axis.size * 100 : 50;
    std::string text = "the centre-of-gravity margins of " + container + " are not kept: the goods' centre lies at " +
                       FormatFixed(perc, 2) + " % " + (across ? "across its width" : "along its length") +
                       ", outside the margins " + FormatFixed(axis.low * 100, 2) + " to " +
                       FormatFixed(axis.high * 100, 2) + " %";
    if (heldByFixedBoxes) text += "; the fixed boxes it holds stay where the job puts them, and the load is not moved";
    return text;
}

}  // namespace trv
