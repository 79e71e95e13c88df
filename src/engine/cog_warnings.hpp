// The answer's word on a finished plan's centre-of-gravity margins, for either engine's plan: a
// centre the plan leaves outside them (a fixed box the job placed can hold it there), and units left
// off that no place could take with the centre within them. Judged from the plan as written, so both
// engines, and jobs from either format, are told alike.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trv {

// The margins of one axis of a container: fractions of its size (the length from the back wall,
// the width from the left).
struct tCogAxis {
    bool limited = false;
    double low = 0;
    double high = 1;
    double size = 0;
};

// A finished load along one axis: its goods' weight and centre, and the least and most the centre
// reaches when the load may be moved as a whole within the container (both the centre when it may
// not, as a load holding fixed boxes).
struct tCogLoad {
    double weight = 0;
    double centre = 0;
    double least = 0;
    double most = 0;
};

// Units of one line left off: the weight of one, its least extent along the axis (the centre of a
// unit lies at least half of it from either end) and how many.
struct tCogUnits {
    double weight = 0;
    double extent = 0;
    int64_t count = 0;
};

// Whether centre c (from the axis's start) lies within the axis's margins, to the tolerance the
// plan checker allows.
bool CentreWithinMargins(const tCogAxis& axis, double c) noexcept;

// Whether the load with at least one unit of left[line] added (and any of the other units left,
// each anywhere along the axis) could have its centre within the margins. A bound: true wherever
// some placement might keep them, so false says that none does.
bool MarginsReachable(const tCogAxis& axis, const tCogLoad& load, const std::vector<tCogUnits>& left,
                      std::size_t line) noexcept;

// "along its length 40 to 60 %" for an axis.
std::string MarginsText(const tCogAxis& axis, bool across);

// The warning of a container whose goods' centre lies outside its margins on one axis.
// `container` names it ("container T #1"); `heldByFixedBoxes` when it holds fixed boxes, which stay
// where the job puts them, so the load is not moved toward the margins.
std::string CentreOutsideWarning(const std::string& container, const tCogAxis& axis, bool across, double centre,
                                 bool heldByFixedBoxes);

}  // namespace trv
