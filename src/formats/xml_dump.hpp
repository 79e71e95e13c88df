// A plain listing of every section a parsed XML document yields, one "section[i].attribute=value"
// line per field in table order, for the --dump-xml command and the reader's golden tests.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "formats/xml_reader.hpp"

namespace trv {

// Asks for the sections in the job parser's order (so automatic numbers come out as in a job),
// then for the ones it does not read. Sections are named by their new-generation list element.
std::string DumpXMLSections(TOXMLParser& parser);

// Appends a text value of a listing; control characters are escaped so that it stays on one line.
void AppendDumpText(std::string& out, std::string_view s);

// Appends one record's fields as "section[i].attribute=value" lines, in table order; a field that
// several rows fill is listed once, under the first row's name. Made for the containers,
// products and product-to-load lines.
template <class T>
void DumpXMLRecord(std::string& out, std::string_view section, std::size_t i, T& rec);

}  // namespace trv
