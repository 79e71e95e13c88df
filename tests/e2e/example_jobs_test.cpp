// The example jobs of examples/jobs, as the README sends them: each through the real program with
// the engine its row names, on the example master data, every answer passed by the independent
// checker (JSON jobs and answers read as JSON, with their own defaults) and loading what the
// README says it loads. Every search is bound by its iterations: the harness lifts the time limits,
// so the answers do not depend on the machine.
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <string>

#include "job_text.hpp"
#include "json_job.hpp"
#include "plan_counts.hpp"
#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"

namespace trv {
namespace {

using test::ContainersUsed;
using test::IsJson;
using test::SetJsonMembers;
using test::UnitsUnloaded;

constexpr auto kExampleAnswerBound = std::chrono::seconds(600);
const std::string kExamples = TRV_EXAMPLES;

struct TExampleRow {
    const char* file;         // under examples/jobs
    const char* featureCode;  // the engine: "" the container loading engine, "MPE" the pallet building engine
    int64_t unloaded;         // units the answer leaves unloaded
    int32_t maxContainers;    // most containers the answer may use, frequencies counted
    const char* reason;       // JSON jobs asking for diagnostics: what every unloaded line says; else null
};

const TExampleRow kRows[] = {
    {"small_job.xml", "", 1, 1, nullptr},
    {"small_job.json", "", 1, 1, nullptr},
    {"truck_cartons.xml", "", 0, 1, nullptr},
    {"container_cartons.json", "", 2, 1, "dims"},
    {"pallet_cartons.xml", "MPE", 0, 4, nullptr},
};

// The job as the harness sends it: one line, every search bound by its iterations alone.
std::string BoundByIterations(const std::string& file) {
    std::string text = test::OneLine(test::ReadText(kExamples + "/jobs/" + file));
    if (IsJson(file)) {
        // Parsed in its own order: the members go out as the file has them.
        nlohmann::ordered_json doc = nlohmann::ordered_json::parse(text, nullptr, false);
        if (doc.is_discarded()) return {};
        SetJsonMembers(doc, "maxruntime", 100000);
        SetJsonMembers(doc, "maxoverallruntime", 100000);
        text = doc.dump();
    } else {
        test::SetXmlAttribute(text, "setting", "maxruntime", "100000");
        test::SetXmlAttribute(text, "load", "maxoverallruntime", "100000");
    }
    return text;
}

TEST(ExampleJobs, EveryJobHasARow) {
    std::set<std::string> files, rows;
    for (const auto& entry : std::filesystem::directory_iterator(kExamples + "/jobs"))
        if (entry.is_regular_file()) files.insert(entry.path().filename().string());
    for (const TExampleRow& row : kRows) rows.insert(row.file);
    EXPECT_EQ(files, rows);
}

// One server per engine on the example master data (its time limit lifted as the jobs' are); the
// rows run one after the other on one connection.
class ExampleJobsThroughTheServer : public ::testing::Test {
protected:
    void Start(const std::string& featureCode) {
        std::string master = test::ReadText(kExamples + "/data/master.xml");
        ASSERT_FALSE(master.empty());
        test::SetXmlAttribute(master, "setting", "maxruntime", "100000");
        const std::string masterFile = (scratch.root / "master.xml").string();
        std::ofstream(masterFile, std::ios::binary) << master;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(master, masterData, error)) << error;

        TServerStart start{TRV_TREVALO_EXE, scratch.root.string(), 1};
        start.featureCode = featureCode;
        start.staticDataFile = masterFile;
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

    void Judge(const TExampleRow& row) {
        SCOPED_TRACE(row.file);
        const std::string line = BoundByIterations(row.file);
        ASSERT_FALSE(line.empty()) << "missing example";
        TCheckJob job;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(line, job, error)) << error;
        // What the job names by id comes from the master data.
        job.containers.insert(job.containers.end(), masterData.containers.begin(), masterData.containers.end());
        job.settings.insert(job.settings.end(), masterData.settings.begin(), masterData.settings.end());
        job.products.insert(job.products.end(), masterData.products.begin(), masterData.products.end());

        std::string block;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + line, block, kExampleAnswerBound)) << "no answer";
        const std::string answer = ResultDocument(block);
        TCheckResult result;
        ASSERT_TRUE(ReadCheckResult(answer, result, error)) << error << "\n" << block;
        EXPECT_FALSE(result.blocks.empty());
        const TCheckReport report = CheckPlan(job, result);
        for (const TViolation& v : report.violations) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
        EXPECT_EQ(report.belowMinimum, 0);
        EXPECT_EQ(UnitsUnloaded(result), row.unloaded);
        EXPECT_LE(ContainersUsed(result), row.maxContainers);
        if (row.reason != nullptr) {
            const nlohmann::json doc = nlohmann::json::parse(test::JsonDocument(block), nullptr, false);
            const nlohmann::json lines = doc.is_discarded() ? nlohmann::json()
                                                            : doc["vexlo"]["unloadedproducts"]["unloadedproduct"];
            ASSERT_TRUE(lines.is_array()) << block;
            for (const nlohmann::json& unloaded : lines)
                EXPECT_NE(unloaded.value("diagnostics", std::string()).find(row.reason), std::string::npos)
                    << unloaded.dump();
        }
    }

    void JudgeRowsOf(const std::string& featureCode) {
        Start(featureCode);
        if (HasFatalFailure()) return;
        for (const TExampleRow& row : kRows)
            if (featureCode == row.featureCode) Judge(row);
    }

    test::TScratch scratch{"trv_e2e_example_jobs_"};
    TCheckJob masterData;
    TQualityServer server;
    std::unique_ptr<TLineClient> client;
};

TEST_F(ExampleJobsThroughTheServer, ContainerEngine) { JudgeRowsOf(""); }

TEST_F(ExampleJobsThroughTheServer, PalletEngine) { JudgeRowsOf("MPE"); }

}  // namespace
}  // namespace trv
