// What an answer used and left: containers counted with their frequencies, units unloaded.
#pragma once

#include <cstdint>

#include "quality/check_documents.hpp"

namespace trv::test {

inline int32_t ContainersUsed(const TCheckResult& r) {
    int32_t n = 0;
    for (const TCheckLoadedContainer& c : r.containers) n += c.frequency;
    return n;
}

inline int64_t UnitsUnloaded(const TCheckResult& r) {
    int64_t n = 0;
    for (const TCheckUnloaded& u : r.unloaded) n += u.quantity;
    return n;
}

}  // namespace trv::test
