// Golden plans: iteration-bounded searches, constructions and one stage through the engine driver,
// whose every block is written at 17 significant digits and hashed. The fingerprints were taken
// from the engine before its construction was made faster; a change meant only to speed the
// engine up must leave every one of them as it is. None of the runs reads a clock that decides
// anything: the time limits are far beyond what the runs take.
//
// On a failure the test prints the plan's text in full (GOLDEN_PLANS_VERBOSE=1 prints it always),
// so two runs can be compared line by line.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cinttypes>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "../../bench/search_instances.hpp"
#include "../../bench/truck_model.hpp"
#include "cle/build_load.hpp"
#include "cle/final_load.hpp"
#include "cle/job_builder.hpp"
#include "cle/optimizer.hpp"
#include "cle/sol.hpp"
#include "cle/sol_job.hpp"
#include "cle/vexlo_cle.hpp"
#include "driver_stage.hpp"

namespace trv::cle {
namespace {

// A plan's text and a short summary of it.
struct tPlanText {
    std::string text;
    int32_t blocks = 0;
    int32_t units = 0;
    double volume = 0;

    void Add(const char* fmt, ...) __attribute__((format(printf, 2, 3))) {
        char buf[512];
        va_list ap;
        va_start(ap, fmt);
        std::vsnprintf(buf, sizeof buf, fmt, ap);
        va_end(ap);
        text += buf;
    }
    void Block(const tBlockInfo& b) {
        Add("%d %d %d %d %d %d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %d %d\n", b.box ? b.box->index : -1,
            b.configIndex, b.rotation, b.numdeep, b.numwide, b.numhigh, b.crd.lcoord, b.crd.wcoord,
            b.crd.hcoord, b.length, b.width, b.height, b.weight, b.zoneIndex, b.layer);
        ++blocks;
        units += b.NumBoxes();
        volume += b.length * b.width * b.height;
    }
    // FNV-1a, 64 bits.
    uint64_t Hash() const {
        uint64_t h = 14695981039346656037ULL;
        for (const unsigned char c : text) {
            h ^= c;
            h *= 1099511628211ULL;
        }
        return h;
    }
    std::string Summary() const {
        char buf[160];
        std::snprintf(buf, sizeof buf, "%016" PRIx64 " blocks %d units %d volume %.0f", Hash(), blocks, units,
                      volume);
        return buf;
    }
};

bool Verbose() {
    const char* v = std::getenv("GOLDEN_PLANS_VERBOSE");
    return v != nullptr && *v == '1';
}

void ExpectGolden(const std::string& label, const tPlanText& plan, const char* expected) {
    const std::string got = plan.Summary();
    if (Verbose()) std::printf("%s: %s\n%s", label.c_str(), got.c_str(), plan.text.c_str());
    EXPECT_EQ(got, expected) << label << "\n" << plan.text;
}

// One search with a time limit that never fires, ended by its non-improvement limit.
tPlanText Search(int32_t types, uint64_t seed, int32_t nonImprove, int32_t threadMask) {
    tSol sol{0, nullptr, nullptr};
    auto final =
        test::PrepareSearchJob(sol, bench::search::kL, bench::search::kW, bench::search::kH,
                               bench::search::Generate(types, seed), 999999000, nonImprove, threadMask);
    sol.Search();
    tPlanText p;
    p.Add("iterations %d\n", sol.iterationCount);
    for (int32_t i = 0; i < final->blocks.Count(); ++i) p.Block(*final->blocks[i]);
    return p;
}

struct tSearchCase {
    int32_t types;
    int32_t nonImprove;
    int32_t threadMask;
    const char* expected;
};

TEST(GoldenPlans, IterationBoundedSearches) {
    const tSearchCase cases[] = {
        {3, 30, 1, "edc4211e452a6ab9 blocks 114 units 114 volume 27850992"},
        {3, 30, 4, "07a892c532bf9323 blocks 114 units 114 volume 27818262"},
        {10, 12, 1, "93c222c6ec5eacc2 blocks 75 units 75 volume 28125330"},
        {10, 12, 8, "5b36ebd7c3351849 blocks 72 units 72 volume 28777530"},
        {50, 2, 1, "54c33cc51e5e836e blocks 83 units 83 volume 27229565"},
    };
    for (const tSearchCase& c : cases) {
        const uint64_t seed = 7919 + static_cast<uint64_t>(c.types);
        ExpectGolden("search " + std::to_string(c.types) + " types, mask " + std::to_string(c.threadMask),
                     Search(c.types, seed, c.nonImprove, c.threadMask), c.expected);
    }
}

// The construction benchmark's job on the truck: consecutive builds of one thread variant, each
// from the draw state the one before left.
struct tTruckJob : test::tThreadJob {
    tTruckJob(int32_t boxTypes, int32_t variant) {
        options.threadmask = 15;
        options.threadindex = static_cast<TThreadIx>(variant);
        bench::PutTruck(options, cdata);
        bench::Lcg rnd(12345);
        std::vector<test::tJobLine> lines;
        for (int32_t i = 0; i < boxTypes; ++i) {
            const double l = rnd.Range(20, 120);
            const double w = rnd.Range(20, 100);
            const double h = rnd.Range(15, 110);
            rnd.Range(0, 3);
            const double weight = rnd.Range(1, 40);
            const int32_t count = rnd.Range(1, std::max(2, 1200 / boxTypes));
            const int32_t nconfigs = rnd.Range(2, 6);
            for (int32_t k = 0; k < nconfigs; ++k) rnd.Range(2, 12);
            lines.push_back({"P" + std::to_string(i), count, l, w, h, weight});
        }
        test::PutBoxLines(bd, lines);
        Prepare();
    }
};

TEST(GoldenPlans, ConsecutiveConstructions) {
    struct tCase {
        int32_t types;
        int32_t variant;
        int32_t builds;
        const char* expected;
    };
    const tCase cases[] = {
        {10, 0, 2, "546a711bc476cb68 blocks 61 units 797 volume 167735276"},
        {10, 1, 2, "b634f197137e398f blocks 41 units 766 volume 164154565"},
        {10, 2, 2, "56ca3ee47443ea1d blocks 45 units 774 volume 162224522"},
        {10, 3, 2, "e0ea304c0da83888 blocks 90 units 901 volume 150436185"},
        {50, 2, 1, "c541c7d893dab366 blocks 68 units 370 volume 75858336"},
    };
    for (const tCase& c : cases) {
        tTruckJob job(c.types, c.variant);
        tPlanText p;
        for (int32_t k = 0; k < c.builds; ++k) {
            job.Reset();
            job.load->Build(-1);
            p.Add("build %d product runs %d\n", k, job.load->placementCount);
            for (int32_t i = 0; i < job.load->blocks.Count(); ++i) p.Block(*job.load->blocks[i]);
        }
        ExpectGolden("builds " + std::to_string(c.types) + " types, variant " + std::to_string(c.variant), p,
                     c.expected);
    }
}

// A stage through the engine driver with one engine thread, ended by the non-improvement limit.
TEST(GoldenPlans, StageThroughTheDriver) {
    trv::test::TDriverStage s;
    TXMLSettings st;
    st.maxnonimproveiters = 3;
    st.maxruntime = 100000;  // seconds: the iteration bound ends the search
    s.BeginStage(st);
    s.job.putId("golden-stage-" + std::to_string(::getpid()), "127.0.0.1", 1);
    s.job.putNumThreads(0b1, 8);
    s.Container(1, "TRUCK", 1360, 245, 270, 2).maxweight = 24000;
    s.Master("TRUCK").maxweight = 24000;
    bench::Lcg r(20261215u);
    for (int32_t i = 0; i < 10; ++i) {
        const double l = r.Range(40, 110), w = r.Range(40, 110), h = r.Range(40, 110);
        s.Box(1, "P" + std::to_string(i), r.Range(6, 14), l, w, h, r.Range(2, 30));
    }
    auto engine = std::make_shared<TVexlo_CLE>();
    TOptimizer driver(true, TOptimizerServices{s.js.lh, s.js.logger, s.js.store, nullptr});
    driver.setStructs(engine, &s.js.vd, &s.cle);
    driver.Optimize(s.job, 1, 1);
    ASSERT_FALSE(s.job.hasError);
    std::vector<std::shared_ptr<tGripperFunctions>> gripper;
    driver.GetResults(*s.js.vd.Solution, s.js.vd.StageList, gripper, 1);
    driver.Finalize();
    tPlanText p;
    for (const auto& lc : s.js.vd.loadedContainersList)
        p.Add("container %d units %d blocks %d\n", lc->seqno, lc->numunits, lc->numblocks);
    for (const auto& b : s.js.vd.loadedPackagesList) {
        p.Add("%d %d %s %d %d %d %d %.17g %d %d %d %.17g %.17g %.17g %.17g %.17g %.17g %.17g %d\n",
              b->containerseqno, b->block, b->productid.c_str(), b->orientationindex, b->rotation,
              b->configindex, b->zoneindex, b->quantity, b->numdeep, b->numwide, b->numhigh, b->length,
              b->width, b->height, b->depthcoord, b->widthcoord, b->heightcoord, b->weight, b->layer);
        ++p.blocks;
        p.units += static_cast<int32_t>(b->quantity);
        p.volume += b->length * b->width * b->height;
    }
    ExpectGolden("stage of 10 lines", p, "c3c3058f3ea8efc8 blocks 23 units 90 volume 41814692");
    s.job.ResetForNextStage();
}

}  // namespace
}  // namespace trv::cle
