// Rules a job gives, kept from XML and JSON alike and by both engines: jobs once answered with
// plainly wrong plans, through the real program, every answer judged by the independent checker.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class FormatFixtures : public PlanFixtures {
protected:
    // A JSON job's axles: a 2,000 kg unit between two axles (its centre anywhere in 666..901 keeps
    // both) among 60 cartons.
    // The same job under a ceiling of 120 (json-axles-ceiling.json) is left unjudged here: neither
    // engine holds that ceiling yet (open-faults.md); its JSON reading is the parity test's.
    void JudgeJsonAxles() { Judge({"json-axles.json", 0, 1, 50, true}); }

    // Selection rule 4 plans one container, which must take the whole load, though a truck and three
    // vans are offered and no one of them takes it: at most one container, a sound plan, and every
    // line with units left gives that reason, in XML and in JSON answers.
    void JudgeOneContainerRule() {
        for (const char* file : {"selection-rule-4-one-container.xml", "selection-rule-4-one-container.json"}) {
            SCOPED_TRACE(file);
            std::string block;
            TCheckResult result;
            Answer(file, block, result);
            if (HasFatalFailure()) return;
            TCheckJob job;
            std::string error;
            ASSERT_TRUE(ReadCheckJob(ReadFixture(file), job, error)) << error;
            const TCheckReport report = CheckPlan(job, result);
            for (const TViolation& v : report.violations) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
            EXPECT_LE(ContainersUsed(result), 1);
            ASSERT_FALSE(result.unloaded.empty()) << block;
            std::vector<std::string> reasons;
            if (test::IsJsonJob(ReadFixture(file))) {
                const nlohmann::json doc = nlohmann::json::parse(ResultDocument(block), nullptr, false);
                ASSERT_FALSE(doc.is_discarded()) << block;
                for (const nlohmann::json& line : doc["vexlo"]["unloadedproducts"]["unloadedproduct"])
                    reasons.push_back(line.value("diagnostics", std::string()));
            } else {
                reasons = AttributeValues(block, "diagnostics");
            }
            ASSERT_EQ(reasons.size(), result.unloaded.size()) << block;
            for (const std::string& reason : reasons) EXPECT_EQ(reason, "onecontainer ") << block;
        }
    }
};

TEST_F(FormatFixtures, ContainerEngine) {
    Start("");
    JudgeJsonAxles();
    JudgeOneContainerRule();
}

TEST_F(FormatFixtures, PalletEngine) {
    Start("MPE");
    JudgeJsonAxles();
    JudgeOneContainerRule();
}

}  // namespace
}  // namespace trv::plan_fixtures
