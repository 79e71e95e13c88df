// The whole per-container search end to end: a job file read by the job parser, prepared for its
// stage and fed by the engine driver into the search's own thread model, the search made ready as
// the loaded-container loop makes it ready, and one loaded container searched, bound by its
// iterations. The finished load is checked by the independent plan checker against the job file
// and by its own sums.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/mpe/job_fixture.hpp"
#include "e2e/mpe/model_recorder.hpp"
#include "mpe/final_load.hpp"
#include "mpe/sol.hpp"
#include "mpe/sol_job.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"

namespace trv::mpe {
namespace {

// A job file and what its loaded container must show beyond soundness.
struct tJobCase {
    const char* jobFile;
    bool pallet;
    int32_t units;  // ordered units of the stage
};

void PrintTo(const tJobCase& k, std::ostream* os) { *os << k.jobFile; }

class BuildContainerFromJob : public test::JobFixture, public ::testing::WithParamInterface<tJobCase> {
protected:
    void SetUp() override {
        jobFile = GetParam().jobFile;
        tSol& s = sol;
        ReadJob(std::make_shared<trv::test::TModelRecorder>(trv::test::tModelParts{
            *s.Options, *s.CData, *s.GData, *s.BData, [&s] { PrepareThreadModel(*s.CData, *s.BData); }}));
        ASSERT_FALSE(HasFatalFailure());
        ASSERT_EQ(sol.CData->containers.size(), 1u);
        for (const auto& b : sol.BData->boxes) targets.push_back(b->remaining);
        // Bound by iterations: a time limit no time rule reaches, few iterations without a gain.
        TContainerInfo& c = sol.CData->containers.front();
        c.settings.maxruntime = 999000;
        c.settings.maxnonimproveiters = 6;
        sol.Options->StartTimer();
        result = test::ReadyForContainer(sol);
    }
    void TearDown() override {
        result.reset();
        JobFixture::TearDown();
    }

    // What stays unloaded of every box type once the result holds its blocks.
    std::vector<int32_t> Left() const {
        std::vector<int32_t> left = targets;
        for (const auto& b : result->blocks) {
            const auto ix = static_cast<std::size_t>(b->box->index);
            if (ix < left.size()) left[ix] -= b->NumUnits();
        }
        return left;
    }

    tSol sol{0, nullptr, nullptr};
    std::unique_ptr<TFinalLoad> result;
    std::vector<int32_t> targets;  // the stage's units by box index
};

TEST_P(BuildContainerFromJob, SearchedContainerIsSoundAndCounted) {
    const tJobCase& k = GetParam();
    int32_t ordered = 0;
    for (const int32_t n : targets) ordered += n;
    ASSERT_EQ(ordered, k.units);
    EXPECT_EQ(sol.Container->isPallet, k.pallet);
    const double L = sol.Container->length, W = sol.Container->width, H = sol.Container->height;

    sol.BuildContainer();

    ASSERT_GT(result->numboxes, 0) << "the search loaded nothing";
    EXPECT_GT(sol.IterationsInContainer, 0);
    EXPECT_LE(result->numboxes, k.units);
    EXPECT_EQ(result->container, sol.Container);
    ExpectSoundLoad(*result, *sol.BData, targets, Left());
    // The search books nothing: the thread's remaining units are what the stage ordered.
    for (const auto& b : sol.BData->boxes)
        EXPECT_EQ(b->remaining, targets[static_cast<std::size_t>(b->index)]) << b->id;
    // The container is given back as it was before the search.
    EXPECT_EQ(sol.Container->length, L);
    EXPECT_EQ(sol.Container->width, W);
    EXPECT_EQ(sol.Container->height, H);
    // The working loads live only during the search.
    EXPECT_EQ(sol.Candidate, nullptr);
    EXPECT_EQ(sol.Best, nullptr);
    EXPECT_EQ(sol.HeightBest, nullptr);
    EXPECT_EQ(sol.ZoneStarts.Count(), 0);
}

INSTANTIATE_TEST_SUITE_P(Jobs, BuildContainerFromJob,
                         ::testing::Values(tJobCase{"pallet_job.xml", true, 40}, tJobCase{"layer_job.xml", true, 300},
                                           tJobCase{"box_job.xml", false, 90}),
                         [](const ::testing::TestParamInfo<tJobCase>& info) {
                             const std::string f = info.param.jobFile;
                             return f == "pallet_job.xml" ? std::string("Pallet")
                                    : f == "layer_job.xml" ? std::string("LayeredPallet")
                                                           : std::string("BoxContainer");
                         });

}  // namespace
}  // namespace trv::mpe
