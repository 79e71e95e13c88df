// Stacking rules hold in every plan of either engine, whatever the number of units. Jobs are drawn
// from a fixed list of seeds spread over the 32-bit range (TRV_FRESH_SEEDS draws new ones) and the three that once failed: a 600 x 240 x 240 container,
// two to four box types of 25 to 50 cm sides, the first light (1 to 5 kg) with a supported weight from its own weight to twice the heaviest type's,
// each other one of 10 to 60 kg with one rule or none (a supported weight, top-only, bottom-only, a
// maximum stack of 1 to 3), 80 to 190 units in all or 210 to 400, so that the units must stand on
// each other. Each job runs in-process through the job parser, the stage preparation
// and the engine driver with the container and with the pallet engine; every search is bound by
// its iterations (a time limit no rule reaches), so a run repeats exactly. The independent checker
// judges each answer, its stacking rules included.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/mpe/driver_run.hpp"
#include "e2e/seeded_draw.hpp"
#include "quality/plan_checker.hpp"

namespace trv {
namespace {

// splitmix64: the same numbers on every library.
struct TStackDraw {
    uint64_t s;
    uint64_t Next() {
        uint64_t z = (s += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
};

struct TStackJob {
    std::string xml;
    std::string summary;
    int32_t units = 0;
};

TStackJob StackJob(uint64_t seed, bool many) {
    TStackDraw r{seed * 104729 + (many ? 7 : 3)};
    const int32_t types = r.Range(2, 4);
    int32_t left = many ? r.Range(210, 400) : r.Range(80, 190);
    struct TType {
        int32_t l, w, h, count, weight, rule, value;
    };
    std::vector<TType> t(static_cast<size_t>(types));
    int32_t heaviest = 0;
    for (size_t i = 0; i < t.size(); ++i) {
        TType& b = t[i];
        b.l = r.Range(25, 50);
        b.w = r.Range(25, 50);
        b.h = r.Range(25, 50);
        b.count = i + 1 == t.size() ? left : r.Range(left / 4, left / 2);
        left -= b.count;
        // The first type is light and carries a limit; the others draw a rule or none.
        b.weight = i == 0 ? r.Range(1, 5) : r.Range(10, 60);
        heaviest = std::max(heaviest, b.weight);
        b.rule = i == 0 ? 1 : r.Range(0, 4);  // 0 none, 1 supported weight, 2 top-only, 3 bottom-only, 4 stack
        b.value = r.Range(1, 3);
    }
    // A limit of the first type's own weight up to twice the heaviest: some units may stand on it,
    // some never.
    for (TType& b : t)
        if (b.rule == 1) b.value = r.Range(t.front().weight, 2 * heaviest);
    std::ostringstream x, s;
    x << "<vexlo><settings><setting settingsid=\"S\" maxruntime=\"999\" maxnonimproveiters=\"10\"/></settings>"
      << "<containers><container containerid=\"BOX\" type=\"Rectangular\" settingsid=\"S\" depth=\"600\" "
      << "width=\"240\" height=\"240\" maxweight=\"30000\"/></containers><products>";
    TStackJob job;
    s << (many ? "many" : "few");
    for (size_t i = 0; i < t.size(); ++i) {
        const TType& b = t[i];
        x << "<product productid=\"P" << i + 1 << "\" length=\"" << b.l << "\" width=\"" << b.w << "\" height=\""
          << b.h << "\" weight=\"" << b.weight << "\"";
        s << " | " << b.count << " x " << b.l << "x" << b.w << "x" << b.h << " " << b.weight << " kg";
        switch (b.rule) {
            case 1:
                x << " maxsupportedweight=\"" << b.value << "\"";
                s << " carries " << b.value;
                break;
            case 2:
                x << " toponly=\"true\"";
                s << " top-only";
                break;
            case 3:
                x << " bottomonly=\"true\"";
                s << " bottom-only";
                break;
            case 4:
                x << " maxstack=\"" << b.value << "\"";
                s << " stack " << b.value;
                break;
            default: break;
        }
        x << "/>";
        job.units += b.count;
    }
    x << "</products><loads><load loadid=\"L\" numstages=\"1\" threadmask=\"1\"/></loads>"
      << "<stages><stage loadid=\"L\" stage=\"1\"/></stages><containerstoload><containertoload loadid=\"L\" "
      << "stage=\"1\" containerid=\"BOX\" containernum=\"1\" sequence=\"1\"/></containerstoload><productstoload>";
    for (size_t i = 0; i < t.size(); ++i)
        x << "<producttoload loadid=\"L\" stage=\"1\" autoid=\"" << i + 1 << "\" productid=\"P" << i + 1
          << "\" quantity=\"" << t[i].count << "\"/>";
    x << "</productstoload></vexlo>";
    job.xml = x.str();
    job.summary = s.str();
    return job;
}

// Both engines, few units and many, on each seed.
void JudgeStackingRules(const std::vector<uint64_t>& seeds) {
    for (const bool pallet : {false, true})
        for (const bool many : {false, true})
            for (const uint64_t seed : seeds) {
                const TStackJob g = StackJob(seed, many);
                SCOPED_TRACE(std::string(pallet ? "pallet" : "container") + " engine, seed " + std::to_string(seed) +
                             ", " + std::to_string(g.units) + " units: " + g.summary);
                TCheckResult result;
                std::string error;
                ASSERT_TRUE(test::RunJobInProcess(g.xml, pallet, result, error)) << error;
                TCheckJob job;
                ASSERT_TRUE(ReadCheckJob(g.xml, job, error)) << error;
                const TCheckReport report = CheckPlan(job, result);
                for (const TViolation& v : report.violations)
                    ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
                EXPECT_FALSE(result.blocks.empty());
            }
}

TEST(StackingRulesProperty, HoldInEveryPlanOfEitherEngineAtAnyCount) {
    std::vector<uint64_t> seeds;
    for (const uint32_t s : test::PropertySeeds({101, 211, 307, 65537, 1000003, 48271007, 777767777, 3000000019u})) seeds.push_back(s);
    JudgeStackingRules(seeds);
}

// Seed 1 broke weight limits in both engines once they were dropped above 200 units; 5 and 17 put
// units under an overhang and moved towers onto weak units in the pallet engine.
TEST(StackingRulesProperty, TheSeedsThatOnceFailedHold) { JudgeStackingRules({1, 5, 17}); }

}  // namespace
}  // namespace trv
