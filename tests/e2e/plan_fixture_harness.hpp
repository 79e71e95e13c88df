// The harness of the plan fixtures: jobs once answered with plainly wrong plans, sent through the
// real program with the engine each table names and judged by the independent checker. Each test
// file of fixtures derives a suite of its own from `PlanFixtures`, so ctest runs them side by side.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "job_text.hpp"
#include "json_twin.hpp"
#include "plan_counts.hpp"
#include "plan_rules.hpp"
#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"

namespace trv::plan_fixtures {

using test::ContainersUsed;
using test::UnitsUnloaded;

inline constexpr auto kFixtureAnswerBound = std::chrono::seconds(600);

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
    void (*plan)(const TCheckResult&) = nullptr;  // the job's own rules on positions; null: none
    // The kind of violation (ViolationKindName) the job cannot be planned without, which the answer
    // must then say itself (`plan` judges its warning); null: none is let through.
    const char* allowed = nullptr;
};

// Whether the checker's violation v is the one the row lets through.
inline bool AllowedViolation(const TFixtureRow& row, const TViolation& v) {
    return row.allowed != nullptr && std::string(ViolationKindName(v.kind)) == row.allowed;
}

// Zone 1 (depth 0-300) takes the "F" goods, zone 2 (300-600) the "D" goods.
inline void ZonesHeld(const TCheckResult& result) {
    test::ExpectInAcceptingZones(result, {{0, 300, 0, 240, {"FROZ"}}, {300, 600, 0, 240, {"DRY"}}});
}

// The batch-2 line comes first in the job; batch 1 is loaded first all the same.
inline void BatchOrderHeld(const TCheckResult& result) { test::ExpectBatchOrder(result, {{"STOP1", 1}, {"STOP2", 2}}); }

// The pallet stands at 600/80, 120 long and 80 wide, as the job fixes it.
inline void FixedBoxHeld(const TCheckResult& result) { test::ExpectFixedPlaces(result, {{"EP", 600, 80, 0, 120, 80, 150}}); }

// The job's axle limits by container id, in document order.
struct TAxle {
    double position = 0, maxweight = 0;
};
// The value of every `name="..."` in text, in order (the name preceded by a space or a tag).
inline std::vector<std::string> AttributeValues(const std::string& text, const std::string& name) {
    std::vector<std::string> values;
    const std::string key = name + "=\"";
    for (std::size_t at = text.find(key); at != std::string::npos; at = text.find(key, at + 1)) {
        if (at == 0 || (text[at - 1] != ' ' && text[at - 1] != '<')) continue;
        const std::size_t from = at + key.size();
        values.push_back(text.substr(from, text.find('"', from) - from));
    }
    return values;
}

inline std::map<std::string, std::vector<TAxle>> JobAxles(const TCheckJob& job) {
    std::map<std::string, std::vector<TAxle>> axles;
    for (const TCheckAxle& a : job.axles) axles[a.containerid].push_back({a.depthcrd, a.maxweight});
    return axles;
}

// Every loaded container with two axle limits apart carries on each at most its limit: the weight of
// its blocks (units x the product's weight) shared by the lever rule, recomputed from the answer.
// Three or more axles are the checker's to judge (as two groups).
inline void ExpectAxlesWithinLimits(const TCheckJob& job, const TCheckResult& result) {
    const auto axles = JobAxles(job);
    for (const TCheckLoadedContainer& lc : result.containers) {
        const auto found = axles.find(lc.containerid);
        if (found == axles.end() || found->second.size() != 2) continue;
        const TAxle& a = found->second[0];
        const TAxle& b = found->second[1];
        double W = 0;
        double moment = 0;
        for (const TCheckBlock& k : result.blocks) {
            if (k.containerseqno != lc.seqno) continue;
            double unit = 0;
            for (const TCheckProduct& p : job.products)
                if (p.productid == k.productid) unit = p.weight;
            W += unit * k.quantity;
            moment += unit * k.quantity * (k.depthcoord + k.length / 2);
        }
        if (W <= 0) continue;
        const double c = moment / W;
        SCOPED_TRACE(testing::Message() << "container " << lc.seqno << ", " << W << " kg centred at " << c);
        EXPECT_LE(W * (b.position - c) / (b.position - a.position), a.maxweight + 0.5) << "first axle";
        EXPECT_LE(W * (c - a.position) / (b.position - a.position), b.maxweight + 0.5) << "second axle";
    }
}

inline std::string ReadFixture(const std::string& file) {
    return test::OneLine(test::ReadText(std::string(TRV_PLAN_FIXTURES) + "/" + file));
}

// One server per engine; the rows run one after the other on one connection.
class PlanFixtures : public ::testing::Test {
protected:
    void Start(const std::string& featureCode) {
        TServerStart start{TRV_TREVALO_EXE, scratch.root.string(), 1};
        start.featureCode = featureCode;
        serverFeatureCode = featureCode;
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

    // The checker's verdict and the row's own figures, whichever document the job went as.
    static void ExpectRowHolds(const TFixtureRow& row, const TCheckJob& job, const TCheckResult& result) {
        const TCheckReport report = CheckPlan(job, result);
        for (const TViolation& v : report.violations)
            if (!AllowedViolation(row, v)) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
        ExpectAxlesWithinLimits(job, result);
        if (row.shareJudged) {
            EXPECT_EQ(report.belowMinimum, 0);
        }
        if (row.unloaded >= 0) {
            EXPECT_EQ(UnitsUnloaded(result), row.unloaded);
        }
        if (row.maxContainers >= 0) {
            EXPECT_LE(ContainersUsed(result), row.maxContainers);
        }
        if (row.plan != nullptr) row.plan(result);
    }

    // threadmask: the load's search threads in place of the fixture's; empty: as the fixture says.
    void Judge(const TFixtureRow& row, const std::string& threadmask = "") {
        SCOPED_TRACE(row.file);
        // An XML or a JSON job; the JSON job is answered in JSON.
        std::string xml = ReadFixture(row.file);
        ASSERT_FALSE(xml.empty()) << "missing fixture";
        if (!threadmask.empty()) test::SetJobAttribute(xml, "load", "threadmask", threadmask);
        if (row.nonImproving > 0) {
            test::SetJobAttribute(xml, "setting", "maxruntime", "100000");
            test::SetJobAttribute(xml, "setting", "maxnonimproveiters", std::to_string(row.nonImproving));
        }
        if (row.answerWithin > 0) {
            test::SetJobAttribute(xml, "setting", "maxruntime", std::to_string(row.answerWithin));
            test::SetJobAttribute(xml, "load", "maxoverallruntime", "0");
        }
        TCheckJob job;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(xml, job, error)) << error;
        job.featureCode = serverFeatureCode;
        std::string block;
        const auto asked = std::chrono::steady_clock::now();
        ASSERT_TRUE(client->Ask("OPTIMIZE " + xml, block, kFixtureAnswerBound)) << "no answer";
        if (row.answerWithin > 0) {
            EXPECT_LT(std::chrono::steady_clock::now() - asked, std::chrono::seconds(row.answerWithin))
                << "the job's own time limit did not bound it";
        }
        TCheckResult result;
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << error << "\n" << block;
        ExpectRowHolds(row, job, result);
    }

    // The row's job sent as its JSON twin: the same checks on the JSON answer.
    void JudgeJsonTwin(const TFixtureRow& row) {
        SCOPED_TRACE(std::string(row.file) + " as JSON");
        std::string xml = ReadFixture(row.file);
        ASSERT_FALSE(xml.empty()) << "missing fixture";
        test::SetXmlAttribute(xml, "setting", "maxruntime", "100000");
        test::SetXmlAttribute(xml, "setting", "maxnonimproveiters", std::to_string(row.nonImproving));
        const std::string json = test::JsonTwinOfXmlJob(xml);
        ASSERT_FALSE(json.empty());
        TCheckJob job;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(xml, job, error)) << error;
        job.featureCode = serverFeatureCode;
        std::string block;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + json, block, kFixtureAnswerBound)) << "no answer";
        const std::string answer = ResultDocument(block);
        ASSERT_FALSE(answer.empty()) << "sent: " << json << "\nanswer: " << block;
        TCheckResult result;
        ASSERT_TRUE(ReadCheckResult(answer, result, error)) << error << "\n" << block;
        ExpectRowHolds(row, job, result);
    }

    // A job kept as JSON (it says what its XML twin cannot), bound by the row's iterations: the
    // checker judges the answer against the job read as XML.
    void JudgeJson(const TFixtureRow& row) {
        SCOPED_TRACE(row.file);
        nlohmann::json doc = nlohmann::json::parse(test::ReadText(std::string(TRV_PLAN_FIXTURES) + "/" + row.file),
                                                   nullptr, false);
        ASSERT_TRUE(doc.is_object()) << "missing or unreadable fixture";
        for (nlohmann::json& setting : doc["vexlo"]["settings"]["setting"]) {
            setting["maxruntime"] = 100000;
            setting["maxnonimproveiters"] = row.nonImproving;
        }
        const std::string json = doc.dump();
        TCheckJob job;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(json, job, error)) << error;
        job.featureCode = serverFeatureCode;
        std::string block;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + json, block, kFixtureAnswerBound)) << "no answer";
        TCheckResult result;
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << error << "\n" << block;
        ExpectRowHolds(row, job, result);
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

    // Every row, the XML job and its JSON twin, in the container engine and then in the pallet
    // engine, one server per engine.
    void JudgeInBothEngines(const std::vector<TFixtureRow>& rows) {
        for (const char* engine : {"", "MPE"}) {
            SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
            Start(engine);
            for (const TFixtureRow& row : rows) {
                Judge(row);
                JudgeJsonTwin(row);
            }
            TearDown();
        }
    }

    // Each row on a server of its own: what one job's master data leaves behind is not under test
    // here.
    void JudgeBoth(const std::vector<TFixtureRow>& rows, const std::string& featureCode) {
        for (const TFixtureRow& row : rows) {
            Start(featureCode);
            Judge(row);
            JudgeJsonTwin(row);
            TearDown();
        }
    }

    // One fixture's answer, the job bound by iterations so that it repeats on any machine.
    void Answer(const std::string& file, std::string& block, TCheckResult& result) {
        std::string xml = ReadFixture(file);
        ASSERT_FALSE(xml.empty()) << "missing fixture " << file;
        test::SetJobAttribute(xml, "setting", "maxruntime", "100000");
        test::SetJobAttribute(xml, "setting", "maxnonimproveiters", "50");
        ASSERT_TRUE(client->Ask("OPTIMIZE " + xml, block, kFixtureAnswerBound)) << "no answer to " << file;
        std::string error;
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << error << "\n" << block;
    }
    // A job naming container "TL" without the axles or zones an earlier job gave that id: planned as
    // when it came first (the same blocks), with no axle figures and no block in a zone.
    void JudgeCarried(const char* first, const char* second) {
        SCOPED_TRACE(testing::Message() << first << ", then " << second);
        std::string alone;
        TCheckResult aloneResult;
        Answer(second, alone, aloneResult);
        std::string ignored;
        TCheckResult firstResult;
        Answer(first, ignored, firstResult);
        std::string after;
        TCheckResult afterResult;
        Answer(second, after, afterResult);
        ASSERT_EQ(afterResult.blocks.size(), aloneResult.blocks.size()) << after;
        for (std::size_t i = 0; i < afterResult.blocks.size(); ++i) {
            const TCheckBlock& x = afterResult.blocks[i];
            const TCheckBlock& y = aloneResult.blocks[i];
            EXPECT_EQ(x.productid, y.productid);
            EXPECT_EQ(x.quantity, y.quantity);
            EXPECT_EQ(x.depthcoord, y.depthcoord) << "block " << i;
            EXPECT_EQ(x.widthcoord, y.widthcoord) << "block " << i;
            EXPECT_EQ(x.heightcoord, y.heightcoord) << "block " << i;
        }
        for (const char* figure : {"axle1weightperc", "axle2weightperc"})
            for (const std::string& v : AttributeValues(after, figure)) EXPECT_EQ(std::stod(v), 0) << figure;
        for (const std::string& v : AttributeValues(after, "zoneindex")) EXPECT_EQ(v, "-1");
    }

    test::TScratch scratch{"trv_e2e_plan_fixtures_"};
    TQualityServer server;
    std::unique_ptr<TLineClient> client;
    std::string serverFeatureCode;  // the checker judges the plans as the engines read the codes
};

}  // namespace trv::plan_fixtures
