// Shared helpers of the XML reader tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "formats/xml_dump.hpp"
#include "formats/xml_reader.hpp"

namespace trv::testing_xml {

inline std::string DataPath(std::string_view name) { return std::string(TRV_TEST_DATA_DIR) + "/formats/" + std::string(name); }

inline std::string ReadFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// The dump of a document parsed with the job parser's first automatic number.
inline std::string DumpOf(std::string_view xml) {
    TOXMLParser parser;
    parser.Parse(xml, 2504);
    return DumpXMLSections(parser);
}

// True when the dump holds the line exactly.
inline bool HasLine(const std::string& dump, std::string_view line) {
    size_t pos = 0;
    while ((pos = dump.find(line, pos)) != std::string::npos) {
        const bool startsLine = pos == 0 || dump[pos - 1] == '\n';
        const size_t end = pos + line.size();
        if (startsLine && (end == dump.size() || dump[end] == '\n')) return true;
        pos = end;
    }
    return false;
}

}  // namespace trv::testing_xml
