/*
 * Checks a container line first for its own count or refusal, then its stored container for sizes
 * and payload, and words the first obstacle it finds; an empty string means it found none.
 */
#include "formats/container_use.hpp"

#include <algorithm>
#include <iterator>
#include <utility>

#include "formats/number_text.hpp"

namespace trv {

std::string UnusableContainerLine(const TXMLCtL& line, std::size_t lineNo, const TXMLContainer* stored) {
    if (line.containernum <= 0 || !line.refused.empty())
        return "container line " + std::to_string(lineNo) + " (" + line.containerid + ") " +
               (line.refused.empty() ? "has containernum " + std::to_string(line.containernum)
                                     : "refused: " + line.refused) +
               ": no container of it is used (give 1 or more)";
    if (stored == nullptr) return {};
    const std::pair<const char*, double> sizes[] = {{"depth", stored->depth},
                                                    {"width", stored->width},
                                                    {"height", stored->height},
                                                    {"maxweight", stored->maxweight}};
    // Testing for "not above 0" catches a NaN as well. The search stops at the first bad value:
    // with width 0 and height -1 only the width is reported.
    const auto bad =
        std::find_if(std::begin(sizes), std::end(sizes), [](const auto& s) { return !(s.second > 0); });
    if (bad == std::end(sizes)) return {};
    return "container " + line.containerid + " has " + bad->first + " " + XMLCostText(bad->second) +
           ": it holds nothing, not used (depth, width, height and maxweight are above 0)";
}

}  // namespace trv
