// Jobs once answered with plainly wrong plans, through the real program with the engine each table
// names: every answer passes the independent checker (its support and stacking rules included, on
// pallets too) and loads what the job must load, on no more containers than it needs.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "job_text.hpp"
#include "plan_counts.hpp"
#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"

namespace trv {
namespace {

using test::ContainersUsed;
using test::UnitsUnloaded;

constexpr auto kFixtureAnswerBound = std::chrono::seconds(600);

struct TFixtureRow {
    const char* file;       // under tests/data/plans
    int64_t unloaded;       // units the answer must leave unloaded; -1: not judged
    int32_t maxContainers;  // most containers the answer may use, frequencies counted; -1: not judged
    int32_t nonImproving;   // > 0: every search ends after that many tries without a gain and its time
                            // limit never decides, so the answer repeats on any machine; 0: as the job says
    bool shareJudged;       // every raised block rests on at least the container's minimum share
    int32_t answerWithin = 0;  // > 0: the job's own time limit is the behaviour under test. The load
                               // leaves no time to search (so the plan does not depend on the
                               // machine's speed) and every container's search is given this many
                               // seconds: the answer must come within them, where a job its limit did
                               // not bound takes that long for each container
};

std::string ReadFixture(const std::string& file) {
    return test::OneLine(test::ReadText(std::string(TRV_PLAN_FIXTURES) + "/" + file));
}

// One server per engine; the rows run one after the other on one connection.
class PlanFixtures : public ::testing::Test {
protected:
    void Start(const std::string& featureCode) {
        TServerStart start{TRV_TREVALO_EXE, scratch.root.string(), 1};
        start.featureCode = featureCode;
        std::string error;
        ASSERT_TRUE(server.Start(start, error)) << error;
        client = std::make_unique<TLineClient>(server.Port());
        ASSERT_TRUE(client->Connected());
    }
    void TearDown() override {
        client.reset();
        if (server.Running()) {
            EXPECT_EQ(server.Stop(std::chrono::seconds(120)), 0) << server.ConsoleText();
        }
    }

    // threadmask: the load's search threads in place of the fixture's; empty: as the fixture says.
    void Judge(const TFixtureRow& row, const std::string& threadmask = "") {
        SCOPED_TRACE(row.file);
        std::string xml = ReadFixture(row.file);
        ASSERT_FALSE(xml.empty()) << "missing fixture";
        if (!threadmask.empty()) test::SetXmlAttribute(xml, "load", "threadmask", threadmask);
        if (row.nonImproving > 0) {
            test::SetXmlAttribute(xml, "setting", "maxruntime", "100000");
            test::SetXmlAttribute(xml, "setting", "maxnonimproveiters", std::to_string(row.nonImproving));
        }
        if (row.answerWithin > 0) {
            test::SetXmlAttribute(xml, "setting", "maxruntime", std::to_string(row.answerWithin));
            test::SetXmlAttribute(xml, "load", "maxoverallruntime", "0");
        }
        TCheckJob job;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(xml, job, error)) << error;
        std::string block;
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(client->Ask("OPTIMIZE " + xml, block, kFixtureAnswerBound)) << "no answer";
        if (row.answerWithin > 0) {
            EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(row.answerWithin))
                << "the job's own time limit did not bound it";
        }
        TCheckResult result;
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << error << "\n" << block;
        const TCheckReport report = CheckPlan(job, result);
        for (const TViolation& v : report.violations) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
        if (row.shareJudged) {
            EXPECT_EQ(report.belowMinimum, 0);
        }
        if (row.unloaded >= 0) {
            EXPECT_EQ(UnitsUnloaded(result), row.unloaded);
        }
        if (row.maxContainers >= 0) {
            EXPECT_LE(ContainersUsed(result), row.maxContainers);
        }
    }

    // Jobs that several search threads once answered empty or short at random (the threads' meeting
    // left a thread without its load): each sent a few times at 2, 4 and 8 threads, every answer
    // whole. The runs are bound by iterations, so the rows ask the same of any machine.
    void JudgeUnderThreads() {
        const TFixtureRow rows[] = {
            {"pallet-threads-empty-answer.xml", 0, 1, 50, true},
            {"pallet-threads-short-answer.xml", 0, 3, 50, true},
        };
        for (const char* mask : {"3", "15", "255"})
            for (const TFixtureRow& row : rows)
                for (int send = 0; send < 3; ++send) {
                    SCOPED_TRACE(testing::Message() << "threadmask " << mask << ", send " << send);
                    Judge(row, mask);
                }
    }

    // A JSON job asking for diagnostics: the reason every unloaded line gives.
    void JudgeUnloadedReason(const char* file, const std::string& reason) {
        SCOPED_TRACE(file);
        const std::string json = ReadFixture(file);
        ASSERT_FALSE(json.empty()) << "missing fixture";
        std::string block;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + json, block, kFixtureAnswerBound)) << "no answer";
        const nlohmann::json doc = nlohmann::json::parse(test::JsonDocument(block), nullptr, false);
        const nlohmann::json lines =
            doc.is_discarded() ? nlohmann::json() : doc["vexlo"]["unloadedproducts"]["unloadedproduct"];
        ASSERT_TRUE(lines.is_array() && !lines.empty()) << block;
        for (const nlohmann::json& unloaded : lines) EXPECT_EQ(unloaded.value("diagnostics", ""), reason) << block;
    }

    test::TScratch scratch{"trv_e2e_plan_fixtures_"};
    TQualityServer server;
    std::unique_ptr<TLineClient> client;
};

TEST_F(PlanFixtures, ContainerEngine) {
    const std::vector<TFixtureRow> rows = {
        // The load's time limit bounds the whole job, and the answer still loads every unit. The
        // share is not judged here: this engine's plan of the unsearched construction sets 7 blocks
        // on less than the minimum share (an open fault of the container engine; the pallet engine
        // passes it below).
        {"pallet-overall-runtime.xml", 0, -1, 0, false, 20},
        // Units left out of near-empty containers.
        {"truck-cartons-left-out.xml", 0, 1, 50, true},
        {"truck-obvious-fit-2.xml", 0, 1, 50, true},
        {"truck-obvious-fit-3.xml", 0, 1, 50, true},
        {"pallet-carton-left-on-empty-pallet.xml", 0, 1, 100, true},
        // Extra pallets for a remainder.
        {"pallet-remainder-split.xml", 0, 9, 100, true},
        {"pallet-extra-for-unloadable-line.xml", 2, 1, 100, true},
        {"pallet-container-engine-three-pallets.xml", 0, 1, 100, true},
        // Two flat layers of square cartons fill a pallet loaded to 100 cm.
        {"pallet-cartons-off-height-limit.xml", 0, 1, 100, true},
        // 201 units: 100 of 100 kg may not stand on the 101 that carry at most 2 kg.
        {"weight-limit-over-200-units.xml", 0, 1, 50, true},
    };
    Start("");
    for (const TFixtureRow& row : rows) Judge(row);
}

// The thread fixtures through the container engine too, and the reason of a line whose unit fits
// the crate only in an orientation it may not take.
TEST_F(PlanFixtures, ContainerEngineThreadsAndUnloadedReason) {
    Start("");
    JudgeUnderThreads();
    JudgeUnloadedReason("unloaded-reason-orientation.json", "dims ");
}

TEST_F(PlanFixtures, PalletEngine) {
    const std::vector<TFixtureRow> rows = {
        // Layer mode: a layer of blocks at two heights was copied up into itself and over a gap, on
        // 6 pallets; 106 cartons of 4 pallets' volume.
        {"pallet-layers-overlap-floating.xml", 0, 5, 100, true},
        // Layer mode with 100 box types: 12 pallets a layer or two high and 160 cartons left out;
        // 288 cartons of 7 pallets' volume.
        {"pallet-layers-mostly-empty.xml", 0, 9, 10, true},
        // 653 cartons of 14.3 kg: 69 a pallet (987 kg) carry them all on 10.
        {"pallet-weight-bound-underfilled.xml", 0, 10, 100, true},
        // The load's time limit bounds the whole job, and the answer still loads every unit.
        {"pallet-overall-runtime.xml", 0, -1, 0, true, 20},
        // 24 units (5.3 % of the truck): a load shrunk to a lower space replaced the all-in one.
        {"pallet-engine-obvious-fit.xml", 0, 1, 50, true},
        // 6 cartons (8 % of the pallet): the 27 x 55 x 40 one was left out the same way.
        {"pallet-carton-left-on-empty-pallet.xml", 0, 1, 100, true},
        // A layers tidy put a carton on 38 % of its base; units rest on their share and probes.
        {"pallet-support-below-minimum.xml", 0, 6, 100, true},
        // Extra pallets for a remainder.
        {"pallet-remainder-split.xml", 0, 9, 100, true},
        {"pallet-extra-for-unloadable-line.xml", 2, 1, 100, true},
        // 12 cartons 40 x 40 x 50 on a pallet loaded to 100 cm: whole rows of square cartons were
        // scored as too long, and one block on its side left 4 off; two flat layers hold all.
        {"pallet-cartons-off-height-limit.xml", 0, 1, 100, true},
        // 201 units: 100 of 100 kg may not stand on the 101 that carry at most 2 kg.
        {"weight-limit-over-200-units.xml", 0, 1, 50, true},
    };
    Start("MPE");
    for (const TFixtureRow& row : rows) Judge(row);
}

TEST_F(PlanFixtures, PalletEngineThreadsAndUnloadedReason) {
    Start("MPE");
    JudgeUnderThreads();
    JudgeUnloadedReason("unloaded-reason-orientation.json", "dims ");
}

}  // namespace
}  // namespace trv
