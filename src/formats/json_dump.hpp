// A plain listing of every collection a JSON document yields, one "collection[i].key=value" line
// per field in table order, for the --dump-json command and the readers' golden tests.
#pragma once

#include <string>

#include "formats/json_parser.hpp"

namespace trv {

// Reads the collections in the JSON job handler's order (master data, then the job's own), then
// the earlier results. A product's derived orientations are listed as "productorientations".
// Structural faults of the document raise EJsonTypeError, as the readers do.
std::string DumpJsonSections(TJsonParser& parser, const TJsonDocument* json, bool inferOrientations = false);

}  // namespace trv
