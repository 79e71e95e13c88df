// Shared helpers of the XML reader tests.
#pragma once

#include <fstream>
#include <iterator>
#include <string>
#include <string_view>

#include "data_files.hpp"
#include "formats/xml_dump.hpp"
#include "formats/xml_reader.hpp"

namespace trv::testing_xml {

using testing_files::DataPath;
using testing_files::ReadFile;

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
