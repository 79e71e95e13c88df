// Whether a container line of a job offers a container the engines can load. The stage
// preparation leaves a line that does not out, with this reason in the answer's warnings; the
// reasons of unloaded lines (diagnostics) read the same test.
#pragma once

#include <cstddef>
#include <string>

#include "model/xml_container.hpp"
#include "model/xml_load.hpp"

namespace trv {

// Why the line offers no container that can be loaded: its containernum is 0 or below, it was
// refused as read, or its stored container has a depth, width, height or maxweight not above 0.
// Empty when it can be used. lineNo counts the job's container lines from 1; stored is the stored
// container, null when the id is unknown (which is not judged here).
std::string UnusableContainerLine(const TXMLCtL& line, std::size_t lineNo, const TXMLContainer* stored);

}  // namespace trv
