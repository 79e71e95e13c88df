#include "cle/build_load.hpp"

namespace trv::cle {

void tBuildLoad::Build(int32_t /*value*/) {
    // not built yet
}

}  // namespace trv::cle
