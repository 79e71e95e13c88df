// Jobs whose units obviously fit one container come back with every unit loaded. Small jobs are
// generated from fixed seeds (pallets of three sizes, a truck and a box container; one to five box
// types of 1 to 40 units, every side size, the orientations each box type allows, together at most
// 15 % of the container and far below its payload, one container available), read by the job
// parser, prepared for their stage and run by the pallet engine through the engine driver, as the
// worker runs them. Every search is bound by its iterations (a time limit no rule reaches), so a
// job repeats exactly; the answer is checked by the independent plan checker on the job text.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/mpe/driver_run.hpp"
#include "cle/optimizer.hpp"
#include "formats/job_parser.hpp"
#include "foundation/buffered_logger.hpp"
#include "model/cle_data.hpp"
#include "model/job.hpp"
#include "model/list_handler.hpp"
#include "model/static_data.hpp"
#include "model/volatile_data.hpp"
#include "mpe/vexlo_mpe.hpp"
#include "quality/plan_checker.hpp"

namespace trv::mpe {
namespace {

// splitmix64: the same numbers on every library.
struct tDraw {
    uint64_t s;
    uint64_t Next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    bool Chance(int32_t percent) { return Range(1, 100) <= percent; }
};

struct tContainerKind {
    const char* id;
    const char* type;
    int32_t depth, width, height;
    int32_t minSide, maxSide;  // box sides drawn for it
};

constexpr tContainerKind kKinds[] = {
    {"EUR", "Pallet", 120, 80, 160, 12, 60},   {"IND", "Pallet", 120, 100, 180, 12, 70},
    {"HALF", "Pallet", 80, 60, 120, 10, 45},   {"TRUCK", "Truck", 720, 245, 250, 20, 90},
    {"CRATE", "Box", 300, 160, 150, 15, 70},
};

struct tGenerated {
    std::string xml;
    std::string summary;  // for the failure text
    int32_t units = 0;
};

// One job of seed `seed`: the box types' units take at most 15 % of the container's volume.
tGenerated Generate(uint64_t seed) {
    tDraw r{seed * 7919 + 17};
    const tContainerKind& k = kKinds[r.Range(0, static_cast<int32_t>(std::size(kKinds)) - 1)];
    const int32_t types = r.Range(1, 5);
    struct tType {
        int32_t l, w, h, count;
        double weight;
        bool turnable, flat, side, end;
    };
    std::vector<tType> t(static_cast<std::size_t>(types));
    double volume = 0;
    for (tType& b : t) {
        b.l = r.Range(k.minSide, k.maxSide);
        b.w = r.Range(k.minSide, k.maxSide);
        b.h = r.Range(k.minSide, k.maxSide);
        b.count = r.Range(1, 40);
        b.weight = r.Range(1, 200) / 10.0;
        b.turnable = r.Chance(80);
        b.flat = r.Chance(85);
        b.side = r.Chance(30);
        b.end = r.Chance(30);
        if (!b.flat && !b.side && !b.end) b.flat = true;
        volume += double(b.l) * b.w * b.h * b.count;
    }
    // Fewer units, largest count first, until the units take at most 15 %.
    const double bound = 0.15 * k.depth * k.width * k.height;
    while (volume > bound) {
        auto most = std::max_element(t.begin(), t.end(), [](const tType& a, const tType& b) { return a.count < b.count; });
        if (most->count <= 1) {
            volume -= double(most->l) * most->w * most->h;
            t.erase(most);
            continue;
        }
        --most->count;
        volume -= double(most->l) * most->w * most->h;
    }
    std::ostringstream x, s;
    const auto flag = [](bool v) { return v ? "true" : "false"; };
    x << "<vexlo><settings><setting settingsid=\"S\" maxruntime=\"999\" maxnonimproveiters=\"30\"/></settings>"
      << "<containers><container containerid=\"" << k.id << "\" type=\"" << k.type << "\" settingsid=\"S\" depth=\""
      << k.depth << "\" width=\"" << k.width << "\" height=\"" << k.height << "\" maxweight=\"20000\"/></containers>"
      << "<products>";
    s << k.id;
    tGenerated g;
    for (std::size_t i = 0; i < t.size(); ++i) {
        const tType& b = t[i];
        x << "<product productid=\"P" << i + 1 << "\" length=\"" << b.l << "\" width=\"" << b.w << "\" height=\""
          << b.h << "\" weight=\"" << b.weight << "\" turnable=\"" << flag(b.turnable) << "\" flatok=\""
          << flag(b.flat) << "\" sideupok=\"" << flag(b.side) << "\" endupok=\"" << flag(b.end) << "\"/>";
        s << " | " << b.count << " x " << b.l << "x" << b.w << "x" << b.h << (b.turnable ? " t" : "")
          << (b.flat ? " f" : "") << (b.side ? " s" : "") << (b.end ? " e" : "");
        g.units += b.count;
    }
    x << "</products><loads><load loadid=\"L\" numstages=\"1\" threadmask=\"1\"/></loads>"
      << "<stages><stage loadid=\"L\" stage=\"1\"/></stages><containerstoload><containertoload loadid=\"L\" "
      << "stage=\"1\" containerid=\"" << k.id << "\" containernum=\"1\" sequence=\"1\"/></containerstoload>"
      << "<productstoload>";
    for (std::size_t i = 0; i < t.size(); ++i)
        x << "<producttoload loadid=\"L\" stage=\"1\" autoid=\"" << i + 1 << "\" productid=\"P" << i + 1
          << "\" quantity=\"" << t[i].count << "\"/>";
    x << "</productstoload></vexlo>";
    g.xml = x.str();
    g.summary = s.str();
    return g;
}

class ObviousFit : public ::testing::Test {
protected:
    void TearDown() override { ResetStaticDataForTesting(); }

    // The job through the parser, the stage preparation, the driver and the pallet engine, as the
    // worker runs a stage; the result as the checker reads a result document.
    void Run(const std::string& text, TCheckResult& result) {
        ResetStaticDataForTesting();
        store = GetStaticData();
        store->SetFeatureCode("MPE");
        lh = CreateListHandler(store);
        auto parser = std::make_shared<TTRV5Parser>(logger, lh, store, nullptr);
        vd = std::make_unique<TVolatileData>(logger, lh, store);
        cle = std::make_unique<TCLEData>();
        parser->Lock();
        const bool parsed = parser->ParseVolatileData(text, *vd);
        const bool prepared = parsed && parser->prepareData(*vd, 1, *cle);
        parser->Unlock();
        ASSERT_TRUE(parsed && prepared);

        TJob job(CALLER_TCP, JIF_LONG_NEW);
        job.putNumThreads(vd->Solution->threadmask, 1000);
        TOptimizer driver(true, TOptimizerServices{lh, logger, store, nullptr});
        driver.setStructs(std::make_shared<TVexlo_MPE>(), vd.get(), cle.get());
        driver.Optimize(job, 1, 1);
        ASSERT_FALSE(job.hasError);
        std::vector<std::shared_ptr<tGripperFunctions>> gripper;
        driver.GetResults(*vd->Solution, vd->StageList, gripper, 1);
        driver.Finalize();

        ::trv::test::AppendCheckResult(*vd, result);
    }

    std::shared_ptr<TBufferedLogger> logger = std::make_shared<TBufferedLogger>();
    std::shared_ptr<IStaticData> store;
    std::shared_ptr<IListHandler> lh;
    std::unique_ptr<TVolatileData> vd;
    std::unique_ptr<TCLEData> cle;
};

TEST_F(ObviousFit, EveryUnitIsLoadedSoundly) {
    constexpr uint64_t kJobs = 120;
    for (uint64_t seed = 1; seed <= kJobs; ++seed) {
        const tGenerated g = Generate(seed);
        SCOPED_TRACE("seed " + std::to_string(seed) + ": " + g.summary);
        TCheckResult result;
        Run(g.xml, result);
        if (HasFatalFailure()) return;
        TCheckJob job;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(g.xml, job, error)) << error;
        const TCheckReport report = CheckPlan(job, result);
        for (const TViolation& v : report.violations) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
        int64_t loaded = 0;
        for (const TContainerFigures& c : report.containers) loaded += c.units;
        EXPECT_EQ(loaded, g.units) << g.xml;
        EXPECT_TRUE(result.unloaded.empty());
    }
}

}  // namespace
}  // namespace trv::mpe
