// The pallet building engine through the real program: a server started with the pallet feature
// code answers a generated box-container job and a mixed pallet job, each on one and on three
// search threads, with results the independent checker passes (its support rule and the minimum
// share included); on one thread an iteration-bound pallet job repeats exactly.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>

#include "quality/check_documents.hpp"
#include "quality/instance_generator.hpp"
#include "quality/plan_checker.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"

namespace trv {
namespace {

constexpr auto kPalletAnswerBound = std::chrono::seconds(240);

// The job file as a client sends it: one line, the load's thread mask set to `mask`.
std::string PalletJob(int32_t mask) {
    std::ifstream in(std::string(TRV_MPE_JOBS) + "/pallet_iterations_job.xml", std::ios::binary);
    std::ostringstream all;
    all << in.rdbuf();
    std::string xml = all.str();
    for (char& c : xml)
        if (c == '\n' || c == '\r') c = ' ';
    const std::string one = "threadmask=\"1\"";
    const std::size_t at = xml.find(one);
    if (at != std::string::npos) xml.replace(at, one.size(), "threadmask=\"" + std::to_string(mask) + "\"");
    return xml;
}

// A box container bound by its iterations: a time limit that never decides.
std::string BoxJob(int32_t mask) {
    TQualityOptions options;
    options.timeLimit = 1000;
    options.threadMask = mask;
    options.maxNonImproving = 6;
    return MakeQualityInstance(3, 1, options).xml;
}

// Blocks and unloaded units of a result, one line each, in document order.
std::string PalletPlanText(const TCheckResult& r) {
    const auto g = [](double x) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%.17g", x);
        return std::string(buf);
    };
    std::string t;
    for (const TCheckBlock& b : r.blocks)
        t += "B " + std::to_string(b.containerseqno) + " " + b.productid + " " + std::to_string(b.autoid) + " c" +
             std::to_string(b.configindex) + " o" + std::to_string(b.orientationindex) + " " +
             std::to_string(b.numdeep) + "x" + std::to_string(b.numwide) + "x" + std::to_string(b.numhigh) + " q" +
             g(b.quantity) + " @" + g(b.depthcoord) + " " + g(b.widthcoord) + " " + g(b.heightcoord) + "\n";
    for (const TCheckUnloaded& u : r.unloaded)
        t += "U " + std::to_string(u.autoid) + " " + u.productid + " " + std::to_string(u.quantity) + "\n";
    return t;
}

class PalletEngineJobs : public ::testing::Test {
protected:
    void SetUp() override {
        TServerStart start{TRV_TREVALO_EXE, scratch.root.string(), 1};
        start.featureCode = "MPE";
        std::string error;
        ASSERT_TRUE(server.Start(start, error)) << error;
        // The workers build with the engine of the feature code the server read.
        ASSERT_NE(server.LogText().find("Feature code: MPE"), std::string::npos) << server.LogText();
        client = std::make_unique<TLineClient>(server.Port());
        ASSERT_TRUE(client->Connected());
    }
    void TearDown() override {
        client.reset();
        EXPECT_EQ(server.Stop(std::chrono::seconds(60)), 0) << server.ConsoleText();
    }

    // The answer to one job as the checker reads it; false (with a failure) when none came back.
    bool Answer(const std::string& xml, TCheckResult& result) {
        std::string block, error;
        if (!client->Ask("OPTIMIZE " + xml, block, kPalletAnswerBound)) {
            ADD_FAILURE() << "no answer";
            return false;
        }
        if (!ReadCheckResult(ResultDocument(block), result, error)) {
            ADD_FAILURE() << error << "\n" << block;
            return false;
        }
        return true;
    }

    // The log thread writes on its own: its file is read again until the text shows, within a
    // generous bound.
    bool LogShows(const std::string& text) const {
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (server.LogText().find(text) == std::string::npos) {
            if (std::chrono::steady_clock::now() >= until) return false;
            std::this_thread::sleep_for(std::chrono::milliseconds(50));
        }
        return true;
    }

    test::TScratch scratch{"trv_e2e_pallet_engine_"};
    TQualityServer server;
    std::unique_ptr<TLineClient> client;
};

TEST_F(PalletEngineJobs, EveryResultIsSound) {
    struct TCase {
        const char* name;
        std::string (*job)(int32_t mask);
        bool pallet;
    };
    const TCase jobs[] = {{"box container", BoxJob, false}, {"pallet", PalletJob, true}};
    for (const TCase& k : jobs)
        for (const int32_t mask : {1, 7}) {
            SCOPED_TRACE(std::string(k.name) + ", mask " + std::to_string(mask));
            const std::string xml = k.job(mask);
            TCheckJob job;
            std::string error;
            ASSERT_TRUE(ReadCheckJob(xml, job, error)) << error;
            TCheckResult result;
            if (!Answer(xml, result)) return;  // a late answer would be read as the next job's
            EXPECT_FALSE(result.blocks.empty());
            const TCheckReport report = CheckPlan(job, result);
            for (const TViolation& v : report.violations) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
            EXPECT_EQ(report.belowMinimum, 0);
        }
    // The worker names the engine it hands the jobs to.
    EXPECT_TRUE(LogShows("Entering MPE for Job "));
    EXPECT_EQ(server.LogText().find("Entering CLE for Job "), std::string::npos);
}

TEST_F(PalletEngineJobs, PalletJobOnOneThreadRepeats) {
    const std::string xml = PalletJob(1);
    TCheckResult first, second;
    ASSERT_TRUE(Answer(xml, first));
    ASSERT_TRUE(Answer(xml, second));
    EXPECT_FALSE(first.blocks.empty());
    EXPECT_EQ(PalletPlanText(second), PalletPlanText(first));
}

}  // namespace
}  // namespace trv
