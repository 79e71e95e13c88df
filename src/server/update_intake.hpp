// Where the UPDATE command hands incremental master-data documents: the file intake queues them
// and merges them into the static-data files on its own thread.
#pragma once

#include <string>

namespace trv {

class IUpdateIntake {
public:
    virtual ~IUpdateIntake() = default;
    // Queues one JSON update document; called from connection threads, returns at once.
    virtual void putUpdate(const std::string& Json) = 0;
};

}  // namespace trv
