// Orchestrator options with short passes, so that tests never wait long for its own polling.
#pragma once

#include <chrono>

#include "server/run.hpp"
#include "worker_fixture.hpp"

namespace trv::test {

inline TRunOptions FastRunOptions() {
    using namespace std::chrono_literals;
    TRunOptions o;
    o.tcp = FastOptions();
    o.worker = TOptimizerThreadOptions{1ms, 1ms};
    o.idlePass = 2ms;
    o.clearRetryPause = 2ms;
    o.lockChecks = 3;
    // A parked worker ends the pause at once; the length only counts when a job keeps one busy,
    // and it gives an idle worker on a loaded machine time to get its turn.
    o.lockCheckInterval = 1s;
    o.startLogThread = false;
    return o;
}

}  // namespace trv::test
