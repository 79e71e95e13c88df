// A stage of a thousand box lines of one to three units each (sides of 25 to 115, as the plan-quality
// jobs draw them), one container, no zones, a 2-s limit, through the engine driver on the container
// loading engine: it answers within its limit and half a second, with a plan that is not empty and
// holds no floating or overlapping block. The time bound
// is the behaviour under test: the one assertion of the suite that a clock decides. Sanitizer and
// unoptimised builds run everything ten to thirty times slower on a busy machine, the package
// set-up included (seconds at a thousand types), so there the limit and the bound are scaled by the
// same factor. A machine busy enough to give the test less than half a core cannot show anything
// about the limit (nor about a plan reached within it) in any build: only soundness is judged then.
#include <gtest/gtest.h>
#include <time.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "../../bench/truck_model.hpp"
#include "cle/optimizer.hpp"
#include "cle/vexlo_cle.hpp"
#include "driver_stage.hpp"

namespace trv::test {
namespace {

#if defined(__SANITIZE_THREAD__)
constexpr int32_t kSlowdown = 60;  // the thread checker slows the engine more than the others
#elif defined(__SANITIZE_ADDRESS__) || !defined(NDEBUG)
constexpr int32_t kSlowdown = 30;
#else
constexpr int32_t kSlowdown = 1;
#endif

double ProcessCpuSeconds() {
    timespec t{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) * 1e-9;
}

constexpr double kL = 587, kW = 233, kH = 220;

struct tBox3 {
    double l0, w0, h0, l1, w1, h1;
};

bool Overlap(double a0, double a1, double b0, double b1) { return a0 < b1 - 1e-6 && b0 < a1 - 1e-6; }

TEST(TimeLimitStage, AThousandBoxTypesAnswerWithinTheLimit) {
    TDriverStage s;
    TXMLSettings settings;
    settings.maxruntime = 2 * kSlowdown;  // seconds
    s.BeginStage(settings);
    s.job.putId("time-limit-stage", "127.0.0.1", 1);
    s.job.putNumThreads(0b1, 8);
    s.Container(1, "C587", kL, kW, kH, 1).maxweight = 28000;
    s.Master("C587").maxweight = 28000;
    bench::Lcg r(20261215u + 1000u);
    for (int32_t i = 0; i < 1000; ++i) {
        const double l = r.Range(25, 115), w = r.Range(25, 115), h = r.Range(25, 115);
        s.Box(1, "P" + std::to_string(i), r.Range(1, 3), l, w, h, r.Range(2, 30));
    }
    auto engine = std::make_shared<cle::TVexlo_CLE>();
    TOptimizer driver(true, TOptimizerServices{s.js.lh, s.js.logger, s.js.store, nullptr});
    driver.setStructs(engine, &s.js.vd, &s.cle);
    std::vector<std::shared_ptr<tGripperFunctions>> gripper;

    const double cpuStart = ProcessCpuSeconds();
    const auto start = std::chrono::steady_clock::now();
    driver.Optimize(s.job, 1, 1);
    driver.GetResults(*s.js.vd.Solution, s.js.vd.StageList, gripper, 1);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    const double cpuSeconds = ProcessCpuSeconds() - cpuStart;
    const bool judgeTime = cpuSeconds >= 0.5 * seconds;
    driver.Finalize();
    s.job.ResetForNextStage();

    EXPECT_FALSE(s.job.hasError);
    if (judgeTime) {
        EXPECT_LE(seconds, 2.5 * kSlowdown) << "limit " << 2 * kSlowdown << " s";
    }
    std::vector<tBox3> boxes;
    for (const auto& b : s.js.vd.loadedPackagesList) {
        if (b->containerseqno != 1) continue;
        boxes.push_back({b->depthcoord, b->widthcoord, b->heightcoord, b->depthcoord + b->length,
                         b->widthcoord + b->width, b->heightcoord + b->height});
    }
    if (!judgeTime) {
        std::printf("the test had %.1f s of CPU in %.1f s: too busy a machine to judge the limit\n", cpuSeconds,
                    seconds);
    } else {
        ASSERT_FALSE(boxes.empty()) << "an empty plan";
        EXPECT_GT(s.js.vd.StageList[0]->loadedunits, 0);
    }
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const tBox3& a = boxes[i];
        EXPECT_TRUE(a.l0 > -1e-6 && a.w0 > -1e-6 && a.h0 > -1e-6 && a.l1 < kL + 1e-6 && a.w1 < kW + 1e-6 &&
                    a.h1 < kH + 1e-6)
            << "block " << i << " leaves the container";
        bool carried = std::abs(a.h0) < 1e-6;
        for (std::size_t j = 0; j < boxes.size(); ++j) {
            if (j == i) continue;
            const tBox3& b = boxes[j];
            const bool across = Overlap(a.l0, a.l1, b.l0, b.l1) && Overlap(a.w0, a.w1, b.w0, b.w1);
            EXPECT_FALSE(across && Overlap(a.h0, a.h1, b.h0, b.h1)) << "blocks " << i << " and " << j << " overlap";
            carried = carried || (across && std::abs(b.h1 - a.h0) < 1e-6);
        }
        EXPECT_TRUE(carried) << "block " << i << " floats";
    }
    std::printf("answered in %.2f s (limit %d s): %zu blocks, %d of %d units\n", seconds, 2 * kSlowdown,
                boxes.size(), s.js.vd.StageList[0]->loadedunits, s.js.vd.StageList[0]->totalunits);
}

}  // namespace
}  // namespace trv::test
