// A translation table for XML element and attribute names, filled from name=value lines.
//
// Only what the settings file access needs is declared here: a sink for the lines and the step that
// builds the table from them. The table itself and its look-ups complete this class later.
#pragma once

#include <string>

namespace trv {

class TXMLReMapper {
public:
    virtual ~TXMLReMapper() = default;
    // Drops every line.
    virtual void Clear() = 0;
    // One "name=value" line.
    virtual void Add(const std::string& nameValueLine) = 0;
    // Builds the table from the lines, in order; a later line with the same name wins.
    virtual void GenerateMappingStructure() = 0;
};

}  // namespace trv
