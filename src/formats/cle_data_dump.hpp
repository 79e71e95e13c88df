// A plain listing of a prepared job stage (the engine input of TCLEData), one "name=value" line
// per field: the run options, the containers, the boxes with their line copies, and the six code
// lists. For the --prepare-job command and the preparation's golden tests.
#pragma once

#include <string>

#include "model/cle_data.hpp"

namespace trv {

std::string DumpCLEData(TCLEData& CLEData);

}  // namespace trv
