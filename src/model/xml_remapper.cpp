/*
 * Collects name=value lines and turns them into the table both ReMap forms read; an added line
 * affects no lookup until GenerateMappingStructure runs.
 */
#include "model/xml_remapper.hpp"

namespace trv {

void TXMLReMapper::Clear() { FLines.clear(); }

void TXMLReMapper::Add(const std::string& nameValueLine) { FLines.push_back(nameValueLine); }

void TXMLReMapper::GenerateMappingStructure() {
    for (const std::string& line : FLines) {
        // Only the first '=' splits: "a=b=c" maps "a" to "b=c", and "a=" maps "a" to an empty
        // name.
        const std::size_t eq = line.find('=');
        if (eq == std::string::npos) continue;
        map.insert_or_assign(line.substr(0, eq), line.substr(eq + 1));
    }
}

std::string TXMLReMapper::ReMap(std::string_view element, std::string_view attribute) const {
    std::string key;
    key.reserve(element.size() + 1 + attribute.size());
    key.append(element).append(":").append(attribute);
    const auto it = map.find(key);
    return it == map.end() ? std::string(attribute) : it->second;
}

std::string TXMLReMapper::ReMap(std::string_view element) const {
    // The map's transparent hash and equality take the view directly, so no temporary string is
    // built.
    const auto it = map.find(element);
    return it == map.end() ? std::string(element) : it->second;
}

}  // namespace trv
