// A pallet job file end to end as far as the pallet engine reaches: read by the job parser,
// prepared for its stage, fed by the engine driver into one engine thread's model, and one pallet
// built there. The pallet is checked by the independent plan checker against the job file itself
// and by the load's own sums, and the same variant built again gives the same blocks bit for bit.
#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "e2e/mpe/job_fixture.hpp"
#include "e2e/mpe/model_recorder.hpp"
#include "mpe/build_fixture.hpp"
#include "mpe/final_load.hpp"
#include "mpe/zone_load.hpp"

namespace trv::mpe {
namespace {

// The job file read into the recorder's thread model, and a load over its first container.
class BuildFromJob : public test::JobFixture {
protected:
    void SetUp() override {
        ReadJob(std::make_shared<trv::test::TModelRecorder>(model));
        ASSERT_FALSE(HasFatalFailure());
        model.MakeLoad();
    }
    void TearDown() override {
        model.load.reset();
        JobFixture::TearDown();
    }

    // One pallet built from the given draw state in the given iteration of its zone.
    void BuildPallet(const TRandomWalk& walk, int32_t round) {
        model.Reset();
        model.load->ZoneRound = round;
        model.load->RandomWalk = walk;
        model.load->Build(-1);
    }

    // Inside, apart, carried, counted right by the load's own sums and by the plan checker on the
    // job file.
    void ExpectSound() { ExpectSound(*model.load); }
    // The same for any load holding the built pallet's blocks (what is left: the built load's).
    void ExpectSound(const tBaseLoad& L) { ExpectSoundLoad(L, model.bd, model.targets, model.load->Remaining); }

    test::tMpeThread model;
};

// The driver's feed reaches the model: the pallet with its layer setting, the four cartons with
// their quantities, in the order the driver puts them.
TEST_F(BuildFromJob, TheDriverFeedsOneThreadsModel) {
    ASSERT_EQ(model.cdata.containers.size(), 1u);
    EXPECT_TRUE(model.c->isPallet);
    EXPECT_DOUBLE_EQ(model.c->length, 120);
    EXPECT_DOUBLE_EQ(model.c->width, 80);
    ASSERT_EQ(model.bd.boxes.size(), 4u);
    const std::vector<int32_t> quantities = {14, 8, 10, 8};
    EXPECT_EQ(model.targets, quantities);
    const std::vector<std::string>& calls = recorder->calls;
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls.front(), "InitData");
    EXPECT_EQ(calls[1], "PutInterfaceSettings");
    EXPECT_EQ(calls[2], "PutGeneralSettings");
    EXPECT_EQ(calls.back(), "ReleaseData");
    EXPECT_EQ(calls[calls.size() - 2], "Optimize");
}

// Every iteration's pallet: inside, apart, carried, counted right, and the same again from the
// same draws.
TEST_F(BuildFromJob, OnePalletBuiltSoundAndRepeated) {
    for (int32_t round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const TRandomWalk start = model.load->RandomWalk;
        BuildPallet(start, round);
        ASSERT_GT(model.load->blocks.Count(), 0);
        ExpectSound();

        const std::vector<test::tBlockKey> first = test::Keys(*model.load);
        BuildPallet(start, round);
        EXPECT_EQ(test::Keys(*model.load), first) << "the same variant must repeat exactly";
    }
}

// What the search does after a build, on the built pallet: the repairs, then the layer copies;
// the pallet stays sound and the whole chain repeats exactly.
TEST_F(BuildFromJob, RepairedAndDuplicatedStaysSound) {
    for (int32_t round = 0; round < 3; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        const TRandomWalk start = model.load->RandomWalk;
        std::vector<test::tBlockKey> first;
        for (int32_t pass = 0; pass < 2; ++pass) {
            BuildPallet(start, round);
            tZoneLoad& z = model.Zone();
            z.RepairAfterBuild();
            z.DuplicateLayers(9999999.0);
            ExpectSound();
            if (pass == 0) first = test::Keys(z);
            else EXPECT_EQ(test::Keys(z), first) << "the same variant must repeat exactly";
        }
    }
}

// A layered pallet of one carton: its first layer built in a load space one layer high, repaired,
// and copied up to the top; the copies stand on the layer below, count their units, and the
// chain repeats exactly.
class BuildFromLayerJob : public BuildFromJob {
protected:
    BuildFromLayerJob() { jobFile = "layer_job.xml"; }

    void LayerCopiedToTheTop(std::initializer_list<int32_t> rounds) {
        for (const int32_t round : rounds) {
            SCOPED_TRACE("round " + std::to_string(round));
            const TRandomWalk start = model.load->RandomWalk;
            std::vector<test::tBlockKey> first;
            for (int32_t pass = 0; pass < 2; ++pass) {
                model.Reset();
                tZoneLoad& z = model.Zone();
                z.ZoneRound = round;
                z.RandomWalk = start;
                z.LoadSpace.height = 10;
                z.Build(-1);
                z.RepairAfterBuild();
                const int32_t layer = z.numboxes;
                ASSERT_GT(layer, 0);
                EXPECT_EQ(z.DuplicateLayers(9999999.0), 0);
                EXPECT_GT(z.numboxes, layer) << "no layer was copied";
                EXPECT_EQ(z.numboxes % layer, 0) << "copies are whole layers";
                ExpectSound();
                if (pass == 0) first = test::Keys(z);
                else EXPECT_EQ(test::Keys(z), first) << "the same variant must repeat exactly";
            }
        }
    }
};

TEST_F(BuildFromLayerJob, FirstLayerCopiedToTheTop) { LayerCopiedToTheTop({0, 1}); }

// In the third variant of the walk the first layer is not symmetric: mirrored inside the layer's
// extent, a copy would put a unit where the layer below carries two thirds of it, under the
// pallet's minimum support share.
TEST_F(BuildFromLayerJob, MirroredCopiesRestOnTheLayerBelow) { LayerCopiedToTheTop({0, 1, 2}); }

// When the pallet may carry every carton, the model counts a configuration's weight in units and
// keeps the real weight as its stacking weight; the copied layers still have to weigh what their
// blocks weigh.
class BuildFromLightLayerJob : public BuildFromLayerJob {
protected:
    BuildFromLightLayerJob() { jobFile = "layer_job_all_fit.xml"; }
};

TEST_F(BuildFromLightLayerJob, CopiesWeighWhatTheirBlocksWeigh) { LayerCopiedToTheTop({0, 1}); }

// A job file, the height of the first layer its pallet is built in (0: the whole pallet), and the
// iterations of its zone.
struct tFinishCase {
    const char* jobFile;
    double firstLayer;
    std::vector<int32_t> rounds;
};

void PrintTo(const tFinishCase& k, std::ostream* os) { *os << k.jobFile; }

// The built, repaired and duplicated pallet finished as the loaded-container loop finishes it:
// taken over by a finished load, counted, numbered into layers when the pallet loads in layers,
// its repeat count, stability index and warnings.
class FinishFromJob : public BuildFromJob, public ::testing::WithParamInterface<tFinishCase> {
protected:
    FinishFromJob() { jobFile = GetParam().jobFile; }

    // What the finishing produced, to compare two passes bit for bit.
    struct tFinished {
        std::vector<test::tBlockKey> keys;
        std::vector<int32_t> layers, boxCounts;
        int32_t numLayers, frequency;
        double stabilityIndex;
        std::string warnings;
        bool layered;
        bool operator==(const tFinished&) const = default;
    };

    tFinished Finish(const TRandomWalk& start, int32_t round) {
        model.Reset();
        tZoneLoad& z = model.Zone();
        z.ZoneRound = round;
        z.RandomWalk = start;
        if (GetParam().firstLayer > 0) z.LoadSpace.height = GetParam().firstLayer;
        z.Build(-1);
        z.RepairAfterBuild();
        z.DuplicateLayers(9999999.0);

        TFinalLoad fl(&model.bd, false, model.c, &model.options, &model.gap, &model.cdata);
        fl.CopyFromZoneLoad(z);
        fl.UpdateBoxCounts();
        bool layered = false;
        if (model.c->pallet.loadinlayers) fl.NumberLayers(layered);
        fl.frequency = fl.RepeatCount();
        fl.ComputeStabilityIndex();
        fl.BuildWarnings();

        ExpectSound(fl);
        EXPECT_EQ(fl.TotalBoxes(), fl.numboxes);
        // The finished counts are what the build booked: the units taken off each box type.
        EXPECT_EQ(fl.boxCounts.size(), model.targets.size());
        for (std::size_t k = 0; k < fl.boxCounts.size() && k < model.targets.size(); ++k)
            EXPECT_EQ(fl.boxCounts[k], model.targets[k] - z.Remaining[k]) << "box " << k;
        // Copies of the pallet never take more of a box type than is left of it.
        EXPECT_GE(fl.frequency, 1);
        if (fl.frequency > 1) {
            for (const auto& box : model.bd.boxes)
                EXPECT_LE(fl.frequency * fl.boxCounts[static_cast<std::size_t>(box->index)], box->remaining)
                    << box->id;
        }
        EXPECT_GT(fl.stabilityIndex, 0.0);
        EXPECT_LE(fl.stabilityIndex, 1.0);
        EXPECT_EQ(fl.warnings.rfind("Thread: ", 0), 0u) << fl.warnings;

        tFinished f{test::Keys(fl), {}, fl.boxCounts, fl.numLayers, fl.frequency, fl.stabilityIndex, fl.warnings, layered};
        for (const auto& b : fl.blocks) f.layers.push_back(b->layerix);
        return f;
    }
};

TEST_P(FinishFromJob, FinishedPalletStaysSoundAndRepeats) {
    for (const int32_t round : GetParam().rounds) {
        SCOPED_TRACE("round " + std::to_string(round));
        const TRandomWalk start = model.load->RandomWalk;
        const tFinished first = Finish(start, round);
        ASSERT_FALSE(first.keys.empty());
        if (GetParam().firstLayer > 0) {
            // Whole layers copied up: layered, every block in one of them, as many units in each.
            EXPECT_TRUE(first.layered);
            ASSERT_GT(first.numLayers, 1);
            std::vector<int32_t> units(static_cast<std::size_t>(first.numLayers) + 1, 0);
            for (std::size_t i = 0; i < first.layers.size(); ++i) {
                const int32_t layer = first.layers[i];
                ASSERT_GE(layer, 1);
                ASSERT_LE(layer, first.numLayers);
                units[static_cast<std::size_t>(layer)] += first.keys[i].units;
            }
            for (int32_t n = 2; n <= first.numLayers; ++n)
                EXPECT_EQ(units[static_cast<std::size_t>(n)], units[1]) << "layer " << n;
        }
        EXPECT_TRUE(Finish(start, round) == first) << "the same variant must finish exactly the same";
    }
}

INSTANTIATE_TEST_SUITE_P(Jobs, FinishFromJob,
                         ::testing::Values(tFinishCase{"pallet_job.xml", 0, {0, 1, 2}},
                                           tFinishCase{"layer_job.xml", 10, {0, 1, 2}}),
                         [](const ::testing::TestParamInfo<tFinishCase>& info) {
                             return info.param.firstLayer > 0 ? std::string("Layered") : std::string("Whole");
                         });

}  // namespace
}  // namespace trv::mpe
