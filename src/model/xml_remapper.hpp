// A translation table for XML element and attribute names, filled from name=value lines.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace trv {

class TXMLReMapper {
public:
    TXMLReMapper() = default;
    virtual ~TXMLReMapper() = default;

    // Drops every line (the table stays until it is generated again).
    virtual void Clear();
    // One "name=value" line.
    virtual void Add(const std::string& nameValueLine);
    // Builds the table from the lines, in order; a later line with the same name wins. A line
    // without "=" maps nothing. Names compare exactly.
    virtual void GenerateMappingStructure();

    // The table's name for "element:attribute", else the attribute unchanged.
    std::string ReMap(std::string_view element, std::string_view attribute) const;
    // The table's name for the element, else the element unchanged.
    std::string ReMap(std::string_view element) const;

    const std::vector<std::string>& Lines() const { return FLines; }

private:
    struct THash {
        using is_transparent = void;
        std::size_t operator()(std::string_view s) const noexcept { return std::hash<std::string_view>{}(s); }
    };
    std::vector<std::string> FLines;
    std::unordered_map<std::string, std::string, THash, std::equal_to<>> map;
};

}  // namespace trv
