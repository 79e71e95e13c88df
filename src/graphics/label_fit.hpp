// The one rule for a label drawn on a unit's face in every picture and report.
#pragma once

#include <cairo.h>

#include <string>
#include <string_view>

namespace trv {

// The fewest characters a shortened label keeps; with fewer it says nothing and is left out.
inline constexpr std::size_t kMinLabelChars = 3;

// The label as it fits a face maxWidth x maxHeight pixels in cr's current font: whole when it fits;
// else its first characters (never cut inside a UTF-8 character) and "…", as many as fit; empty,
// to be left out, when not even kMinLabelChars of them fit or the text is higher than the face.
// Labels that overflow their face run into their neighbours' and none can be read.
std::string FitLabel(cairo_t* cr, std::string_view text, double maxWidth, double maxHeight);

}  // namespace trv
