#include <gtest/gtest.h>

#include "../../bench/tcp_load.hpp"
#include "server/tcp_fixture.hpp"

namespace trv {
namespace {

// The load run of bench/tcp_load, small: every request gets its answer while the workers spin.
TEST(TcpLoad, EightClientsGetEveryAnswer) {
    TTCPIPOptions options = test::FastOptions();
    options.WaitTick = std::chrono::milliseconds(100);  // the server's own polling
    test::TTcpServer s("", options);
    load::TSpinWorkers workers(2, std::chrono::milliseconds(20));
    load::TLoadOptions load;
    load.clients = 8;
    load.requests = 25;
    // A guard against a hang, never a measure: a loaded machine may take long, and still answers.
    load.limit = std::chrono::seconds(240);
    const load::TLoadResult r = load::RunLoad(s.Port(), load);
    load::PrintLoad(r);
    EXPECT_FALSE(r.stoppedByLimit);
    EXPECT_EQ(r.Sent(), 200);
    EXPECT_EQ(r.Answered(), 200);
    EXPECT_EQ(r.status.answered, 104);
    EXPECT_EQ(workers.Done(), 96);
}

}  // namespace
}  // namespace trv
