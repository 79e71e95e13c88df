// Three small plan-quality jobs at a one-second limit through the real program, started on a free
// loopback port over scratch folders: every answer must be a result the independent checker passes
// without a single violation. No utilisation or time is asserted: those belong to the benchmark.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "quality/quality_run.hpp"
#include "scratch_folder.hpp"

namespace trv {
namespace {

namespace fs = std::filesystem;

std::string Lines(const std::vector<std::string>& lines) {
    std::string all;
    for (const std::string& l : lines) all += l + "\n";
    return all;
}

TEST(PlanQualityEndToEnd, SmallJobsComeBackAsSoundPlans) {
    test::TScratch scratch("trv_e2e_quality_");
    TQualityServer server;  // stopped, or killed, whichever way the test ends
    std::string error;
    ASSERT_TRUE(server.Start(TServerStart{TRV_TREVALO_EXE, scratch.root.string(), 1}, error)) << error;

    {
        TLineClient client(server.Port());
        ASSERT_TRUE(client.Connected());
        const TQualityOptions options{1, 1};
        for (const auto& [types, index] : {std::pair{3, 1}, std::pair{5, 2}, std::pair{8, 3}}) {
            const TQualityInstance job = MakeQualityInstance(types, index, options);
            SCOPED_TRACE(job.name);
            const TJobOutcome o = RunQualityJob(client, job, options.timeLimit, std::chrono::seconds(120));
            EXPECT_TRUE(o.readable) << Lines(o.violations);
            EXPECT_TRUE(o.violations.empty()) << Lines(o.violations) << "result: " << o.result;
            if (!o.answered) break;  // a late answer would be read as the next job's
        }
    }
    EXPECT_EQ(server.Stop(std::chrono::seconds(60)), 0) << server.ConsoleText();
    EXPECT_FALSE(server.Running());
}

}  // namespace
}  // namespace trv
