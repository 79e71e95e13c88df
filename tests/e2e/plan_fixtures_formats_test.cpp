// Rules a job gives, kept from XML and JSON alike and by both engines: jobs once answered with
// plainly wrong plans, through the real program, every answer judged by the independent checker.
#include <filesystem>
#include <fstream>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class FormatFixtures : public PlanFixtures {
protected:
    // A JSON job's axles: a 2,000 kg unit between two axles (its centre anywhere in 666..901 keeps
    // both) among 60 cartons, and the same under a ceiling of 120; the load compacts in length (the
    // JSON default).
    void JudgeJsonAxles() {
        Judge({"json-axles.json", 0, 1, 50, true});
        Judge({"json-axles-ceiling.json", 0, 1, 50, true});
    }

    // A setting only the container loading engine keeps (the least gap across the width between
    // the units of a row): the pallet engine's answer says it was not held, the container engine's
    // answer keeps it and says nothing.
    void JudgeOneEngineRule(bool heldHere) {
        std::string text = ReadFixture("json-axles.json");
        test::SetJobAttribute(text, "setting", "maxruntime", "100000");
        test::SetJobAttribute(text, "setting", "maxnonimproveiters", "50");
        test::SetJobAttribute(text, "setting", "minwidthgap", "2");
        std::string block;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + text, block, kFixtureAnswerBound)) << "no answer";
        TCheckResult result;
        std::string error;
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << error << "\n" << block;
        if (heldHere) {
            EXPECT_TRUE(result.warnings.empty()) << block;
            return;
        }
        ASSERT_EQ(result.warnings.size(), 1u) << block;
        EXPECT_EQ(result.warnings[0],
                  "setting minwidthgap of container MJ is not held: the pallet building engine plans this job and "
                  "does not keep it (the container loading engine does)");
    }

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
    JudgeOneEngineRule(true);
}

TEST_F(FormatFixtures, PalletEngine) {
    Start("MPE");
    JudgeJsonAxles();
    JudgeOneContainerRule();
    JudgeOneEngineRule(false);
}

// A pallet loaded by the gripper (palletloadingmode "mcsgripper") is planned with the gripper
// settings the server read at its start (gripper.ini beside its settings file); without usable ones
// the answer says why its cartons are not loaded.
TEST_F(FormatFixtures, GripperPalletsWithTheServersGripperSettings) {
    // A gripper in the job's unit (cm): four forks 9 wide at a pitch of 3.5, the conveyor in the
    // front load direction.
    const char* gripperCm =
        "[Gripper]\nfrontLoadDirection=1\nconveyorDirection=1\nmaxSpread=125\nmaxReach=60\ndistToStop=62.5\n"
        "forkWidth=9\nforkPitch=3.5\nforkVerticalStroke=20\nforkMinPickupSideGap=2.5\nforkMinPickupTipGap=3\n"
        "forkMinDistance=1.5\nsingleForkMaxWidth=35\nclampLength=20\nminclamping=4\n";
    struct TCase {
        const char* gripperIni;  // null: none
        int64_t unloaded;
        const char* warning;     // what the answer's warning says; null: none
    };
    const TCase cases[] = {
        {gripperCm, 0, nullptr},
        {nullptr, 16, "no gripper settings were read"},
        // The side file's defaults: a conveyor against the front load direction.
        {"[Gripper]\n", 16, "conveyorDirection and frontLoadDirection differ"},
    };
    for (const char* engine : {"", "MPE"})
        for (const TCase& c : cases) {
            SCOPED_TRACE(testing::Message() << "engine " << engine << ", gripper.ini " << (c.gripperIni ? c.gripperIni : "none"));
            std::filesystem::remove(scratch.root / "gripper.ini");
            if (c.gripperIni != nullptr) std::ofstream(scratch.root / "gripper.ini") << c.gripperIni;
            Start(engine);
            if (HasFatalFailure()) return;
            std::string block;
            TCheckResult result;
            Answer("gripper-mode-empty.xml", block, result);
            TCheckJob job;
            std::string error;
            ASSERT_TRUE(ReadCheckJob(ReadFixture("gripper-mode-empty.xml"), job, error)) << error;
            for (const TViolation& v : CheckPlan(job, result).violations)
                ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
            EXPECT_EQ(UnitsUnloaded(result), c.unloaded) << block;
            if (c.warning == nullptr) {
                EXPECT_TRUE(result.warnings.empty()) << block;
            } else {
                ASSERT_EQ(result.warnings.size(), 1u) << block;
                EXPECT_NE(result.warnings[0].find("mcsgripper"), std::string::npos) << result.warnings[0];
                EXPECT_NE(result.warnings[0].find(c.warning), std::string::npos) << result.warnings[0];
            }
            TearDown();
        }
}

}  // namespace
}  // namespace trv::plan_fixtures
