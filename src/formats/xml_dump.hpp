// A plain listing of every section a parsed XML document yields, one "section[i].attribute=value"
// line per field in table order, for the --dump-xml command and the reader's golden tests.
#pragma once

#include <string>

#include "formats/xml_reader.hpp"

namespace trv {

// Asks for the sections in the job parser's order (so automatic numbers come out as in a job),
// then for the ones it does not read. Sections are named by their new-generation list element.
std::string DumpXMLSections(TOXMLParser& parser);

}  // namespace trv
