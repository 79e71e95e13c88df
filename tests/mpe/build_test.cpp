// Whole builds of the pallet engine's construction: what any build must leave (no overlap, every
// raised block carried, totals that are the sums over the blocks, no box type over its count),
// repetition of a variant, and the loop's stopping rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "mpe/build_fixture.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {
namespace {

using test::Keys;
using test::tBlockKey;
using test::tJobLine;
using test::tSpaceCase;
using BuildModel = test::tMpeThread;

void ExpectSound(const BuildModel& m) {
    for (const std::string& fault : test::LoadFaults(m)) ADD_FAILURE() << fault;
}

const std::vector<tSpaceCase>& Spaces() {
    static const std::vector<tSpaceCase> cases = {
        {"LayeredPalletOneType", 120, 80, 150, true, true, 0, {{"A", 60, 40, 30, 30, 5}}},
        {"MixedPallet",
         120,
         80,
         160,
         true,
         false,
         0,
         {{"A", 14, 40, 30, 25, 8}, {"B", 8, 30, 20, 15, 5}, {"C", 10, 50, 40, 20, 6}, {"D", 8, 25, 25, 25, 3}}},
        {"Rolls", 240, 120, 120, false, false, 1, {{"R", 30, 30, 60, 40, 20}}},
        {"TruckSpace",
         600,
         240,
         260,
         false,
         false,
         0,
         {{"A", 40, 120, 80, 60, 30}, {"B", 60, 80, 60, 50, 20}, {"C", 30, 50, 40, 40, 10, 2}}},
    };
    return cases;
}

class MpeWholeBuild : public ::testing::TestWithParam<tSpaceCase> {};

TEST_P(MpeWholeBuild, LeavesASoundLoadAndRepeats) {
    const tSpaceCase& k = GetParam();
    BuildModel m(k);
    // Several rounds, so that draws and the later iterations' strategies come into play.
    for (int32_t round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        m.Reset();
        m.load->ZoneRound = round;
        const TRandomWalk start = m.load->RandomWalk;
        m.load->Build(-1);
        ExpectSound(m);
        EXPECT_GT(m.load->blocks.Count(), 0);
        EXPECT_TRUE(m.load->Packages.empty());
        const std::vector<tBlockKey> first = Keys(*m.load);

        m.Reset();
        m.load->ZoneRound = round;
        m.load->RandomWalk = start;
        m.load->Build(-1);
        EXPECT_EQ(Keys(*m.load), first) << "the same variant must repeat exactly";
    }
}

INSTANTIATE_TEST_SUITE_P(Spaces, MpeWholeBuild, ::testing::ValuesIn(Spaces()),
                         [](const ::testing::TestParamInfo<tSpaceCase>& info) { return std::string(info.param.name); });

// A package whose configuration must be placed last ends the candidate loop of its cycle: it is
// the only slot, so it is placed even where another box type would score better. Without the
// flag the better one comes first.
TEST(MpeBuild, PlaceLastPackageStopsTheCandidateLoop) {
    const tSpaceCase k{"Two", 120, 80, 150, true, false, 0, {{"Small", 4, 20, 20, 20, 5}, {"Big", 4, 60, 40, 50, 5}}};
    struct tCase {
        const char* name;
        bool placeLast;
        const char* first;  // box id of the first block
    };
    for (const tCase& c : {tCase{"flag on the small box", true, "Small"}, tCase{"no flag", false, "Big"}}) {
        SCOPED_TRACE(c.name);
        BuildModel m(k);
        for (auto& cfg : m.bd.boxes[0]->configs) cfg->singleStageUse = c.placeLast;
        m.Reset();
        m.load->ZoneRound = 0;  // always the best slot
        m.load->Build(-1);
        ASSERT_GT(m.load->blocks.Count(), 0);
        EXPECT_EQ(m.load->blocks[0]->box->id, c.first);
        ExpectSound(m);
    }
}

// A fixed sequence confines the build to the box types up to it; with every unit of those placed
// the build ends, and a sequence with nothing left places nothing.
TEST(MpeBuild, FixedSequenceConfinesTheBuild) {
    const tSpaceCase k{"Seq", 120, 80, 150, true, false, 0, {{"One", 6, 40, 30, 30, 5, 1}, {"Two", 6, 40, 30, 30, 5, 2}}};
    struct tCase {
        int32_t seq;
        int32_t one, two;  // units placed of each
    };
    for (const tCase& c : {tCase{1, 6, 0}, tCase{2, 6, 6}, tCase{0, 0, 0}}) {
        SCOPED_TRACE("sequence " + std::to_string(c.seq));
        BuildModel m(k);
        m.Reset();
        m.load->Build(c.seq);
        EXPECT_EQ(m.targets[0] - m.load->Remaining[0], c.one);
        EXPECT_EQ(m.targets[1] - m.load->Remaining[1], c.two);
        ExpectSound(m);
    }
}

// The customer hook between cycles runs only under its feature, and its stop flag ends the build
// before anything is placed.
TEST(MpeBuild, CustomerHookStopsTheBuild) {
    struct tCase {
        const char* name;
        bool feature;
        bool stop;
        bool placed;
    };
    for (const tCase& c : {tCase{"feature off: never asked", false, true, true},
                           tCase{"asked, goes on", true, false, true}, tCase{"asked, stops", true, true, false}}) {
        SCOPED_TRACE(c.name);
        BuildModel m(Spaces()[0]);
        if (c.feature) m.options.featureset.Include(ftrSelvorn);
        m.Reset();
        int32_t calls = 0;
        m.load->OnEvent = [&](tBuildLoad&) {
            ++calls;
            return c.stop;
        };
        m.load->Build(-1);
        EXPECT_EQ(m.load->blocks.Count() > 0, c.placed);
        if (!c.feature) {
            EXPECT_EQ(calls, 0);
        } else if (c.stop) {
            EXPECT_EQ(calls, 1);
        } else {
            EXPECT_GT(calls, 0);
        }
    }
}

}  // namespace
}  // namespace trv::mpe
