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
    // Why the document has nowhere to go (a collection whose master-data file is not set, not a
    // JSON file or missing); empty when every part of it can be merged.
    virtual std::string UpdateTargetProblem(const std::string& Json) const {
        (void)Json;
        return {};
    }
};

}  // namespace trv
