// The value formats of attributes in result documents. Every number the result writers put into
// a document goes through here, so the documents agree on one text per value.
#pragma once

#include <cstdint>
#include <string>

namespace trv {

// "decimal": below 0.0001 (negatives included) "0.00"; otherwise the shortest text of the value
// rounded to 12 significant digits ("." separator, no grouping, no trailing zeros), scientific
// from 1e12. Not finite: "0.00".
std::string XMLDecimalText(double v);
// "cost": the same general format without the 0.0001 rule (0 is "0", negatives stay negative,
// scientific below 1e-5 and from 1e12). Not finite: "0".
std::string XMLCostText(double v);
// "rounded": the nearest integer, an exact half to the even neighbour.
std::string XMLRoundedText(double v);
// "flag".
inline const char* XMLFlagText(bool v) { return v ? "true" : "false"; }
// "integer".
std::string XMLIntegerText(int64_t v);

}  // namespace trv
