// A worker of the optimizer pool. The orchestrator owns the workers and lists them in the store's
// OptimizerThreadList; other threads only read or set the flags below, so they are atomics.
#pragma once

#include <atomic>

namespace trv {

class TOptimizerThread {
public:
    // Set by the worker while it has no job: a synchronous CLEAR may then empty the store.
    std::atomic<bool> GotoSleep{false};
    // Set by the orchestrator to park the worker before master data is reloaded.
    std::atomic<bool> pleaseWait{false};
    // The worker's answer to pleaseWait: it is parked and touches no master data.
    std::atomic<bool> nowWaiting{false};
};

}  // namespace trv
