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
    o.lockCheckInterval = 1ms;
    o.startLogThread = false;
    return o;
}

}  // namespace trv::test
