// A letter and a number as an id, appended piece by piece: GCC 12 turns an inlined
// "P" + std::to_string(n) into a copy it falsely warns may overlap (-Wrestrict) in Release builds.
#pragma once

#include <string>

namespace trv::bench {

inline std::string NumberedId(char prefix, long long n) {
    std::string id(1, prefix);
    id += std::to_string(n);
    return id;
}

}  // namespace trv::bench
