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
    // Parking waits for each worker's own turn, which a loaded machine may give late: the last
    // worker to park ends the pause at once, so only a hang meets the bound. A test that keeps a
    // worker busy through a reload on purpose sets short checks itself.
    o.lockChecks = 3;
    o.lockCheckInterval = 60s;
    o.startLogThread = false;
    return o;
}

}  // namespace trv::test
