// Pallets loaded to a height limit with cartons that tile them in flat layers, through the real
// program with each engine, loaded freely and in layer mode (the pallet's "loadinlayers"): n whole
// layers of one carton, any orientation, on a pallet loaded to n carton heights (the units fill its
// volume exactly). Every unit must come back loaded on the one pallet, in a plan the independent
// checker passes with its support rule.
//
// The jobs are drawn from fixed seeds: a pallet of five sizes (as a pallet or a rectangular
// container), a carton whose length and width divide the pallet's (lengthwise or across), a height
// from 15 cm up to twice the carton's narrower side, one to three layers. The tall jobs draw cartons
// that stand tall in their layer instead (higher than twice their narrower side, up to three
// times, which the pallet rule keeps out of stacked packages): their layers can only be built one
// placement at a time, and every sub-row of one turn scores alike there; they are loaded in layer
// mode. The searches are bounded by iterations (a time limit that never decides, the default count
// of tries without a gain, one search thread), so every run repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "plan_counts.hpp"
#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"

namespace trv {
namespace {

constexpr auto kLayersAnswerBound = std::chrono::seconds(240);
constexpr uint32_t kLayerJobs = 40;
constexpr uint32_t kTallJobs = 40;

// splitmix64: the same numbers on every platform, and neighbouring seeds far apart.
class TLayerDraw {
public:
    explicit TLayerDraw(uint64_t seed) : FState(seed * 7919 + 31) {}
    uint64_t Next() {
        uint64_t z = (FState += 0x9e3779b97f4a7c15ULL);
        z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
        z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
        return z ^ (z >> 31);
    }
    int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint64_t>(hi - lo + 1)); }
    template <class T>
    const T& Pick(const std::vector<T>& v) {
        return v[static_cast<std::size_t>(Range(0, static_cast<int32_t>(v.size()) - 1))];
    }

private:
    uint64_t FState;
};

struct TLayerJob {
    std::string xml;
    std::string summary;  // for the failure text
    int64_t units = 0;
};

std::vector<int32_t> LayerSidesDividing(int32_t extent) {
    std::vector<int32_t> d;
    for (int32_t s = 15; s <= extent; ++s)
        if (extent % s == 0) d.push_back(s);
    return d;
}

// tall: the carton stands higher than twice its narrower side (up to three times, at most 90).
TLayerJob MakeLayerJob(uint32_t seed, bool layered, bool tall = false) {
    struct TPallet {
        int32_t length, width;
    };
    const std::vector<TPallet> pallets = {{120, 80}, {120, 100}, {80, 60}, {100, 100}, {120, 120}};
    TLayerDraw d(seed);
    const TPallet& p = d.Pick(pallets);
    int32_t l = 0, w = 0, h = 0, perLayer = 0;
    // Drawn again from where the walk stands until a layer holds at most 60 cartons.
    do {
        const bool across = d.Range(0, 1) == 1;  // the carton's length divides the pallet's width
        l = d.Pick(LayerSidesDividing(across ? p.width : p.length));
        w = d.Pick(LayerSidesDividing(across ? p.length : p.width));
        perLayer = (p.length / (across ? w : l)) * (p.width / (across ? l : w));
    } while (perLayer > 60 || (tall && 2 * std::min(l, w) >= 90));
    const int32_t narrow = std::min(l, w);
    h = tall ? d.Range(2 * narrow + 1, std::min(90, 3 * narrow)) : d.Range(15, std::min(60, 2 * narrow));
    int32_t layers = std::min(d.Range(1, 3), std::max(1, 150 / perLayer));
    while (tall && layers > 1 && layers * h > 200) --layers;
    const bool rectangular = d.Range(1, 4) == 1;

    TLayerJob job;
    job.units = static_cast<int64_t>(layers) * perLayer;
    const std::string height = std::to_string(layers * h);
    const std::string load = (tall ? "T" : "H") + std::to_string(seed);
    job.summary = std::to_string(p.length) + " x " + std::to_string(p.width) + " x " + height + " " +
                  (rectangular ? "Rectangular" : "Pallet") + ", " + std::to_string(job.units) + " x " +
                  std::to_string(l) + " x " + std::to_string(w) + " x " + std::to_string(h);
    job.xml = "<vexlo><settings><setting settingsid=\"S\" maxruntime=\"100000\"/></settings><containers>"
              "<container containerid=\"P\" type=\"" + std::string(rectangular ? "Rectangular" : "Pallet") +
              "\" settingsid=\"S\" depth=\"" + std::to_string(p.length) + "\" width=\"" + std::to_string(p.width) +
              "\" height=\"" + height + "\" maxweight=\"2000\"" + (layered ? " loadinlayers=\"true\"" : "") + "/></containers><products><product productid=\"C\" "
              "length=\"" + std::to_string(l) + "\" width=\"" + std::to_string(w) + "\" height=\"" +
              std::to_string(h) + "\" weight=\"8\"/></products><loads><load loadid=\"" + load +
              "\" numstages=\"1\" threadmask=\"1\"/></loads><containerstoload><containertoload loadid=\"" + load +
              "\" stage=\"1\" containerid=\"P\" containernum=\"1\" sequence=\"1\"/></containerstoload>"
              "<productstoload><producttoload loadid=\"" + load + "\" stage=\"1\" autoid=\"1\" productid=\"C\" "
              "quantity=\"" + std::to_string(job.units) + "\"/></productstoload></vexlo>";
    return job;
}

class HeightLimitedPallets : public ::testing::Test {
protected:
    void Run(const std::string& featureCode, bool layered, bool tall = false) {
        TServerStart start{TRV_TREVALO_EXE, scratch.root.string(), 1};
        start.featureCode = featureCode;
        std::string error;
        ASSERT_TRUE(server.Start(start, error)) << error;
        TLineClient client(server.Port());
        ASSERT_TRUE(client.Connected());
        for (uint32_t seed = 1; seed <= (tall ? kTallJobs : kLayerJobs); ++seed) {
            const TLayerJob j = MakeLayerJob(seed, layered, tall);
            SCOPED_TRACE("seed " + std::to_string(seed) + ": " + j.summary);
            TCheckJob job;
            ASSERT_TRUE(ReadCheckJob(j.xml, job, error)) << error;
            std::string block;
            ASSERT_TRUE(client.Ask("OPTIMIZE " + j.xml, block, kLayersAnswerBound)) << "no answer";
            TCheckResult result;
            ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << error << "\n" << block;
            const TCheckReport report = CheckPlan(job, result);
            for (const TViolation& v : report.violations) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
            EXPECT_EQ(report.belowMinimum, 0);
            EXPECT_EQ(test::UnitsUnloaded(result), 0) << j.xml;
            EXPECT_EQ(test::ContainersUsed(result), 1);
        }
        EXPECT_EQ(server.Stop(std::chrono::seconds(60)), 0) << server.ConsoleText();
    }

    test::TScratch scratch{"trv_e2e_height_limited_"};
    TQualityServer server;
};

TEST_F(HeightLimitedPallets, ContainerEngineLoadsEveryLayer) { Run("", false); }

TEST_F(HeightLimitedPallets, PalletEngineLoadsEveryLayer) { Run("MPE", false); }

TEST_F(HeightLimitedPallets, ContainerEngineLoadsEveryLayerInLayerMode) { Run("", true); }

TEST_F(HeightLimitedPallets, PalletEngineLoadsEveryLayerInLayerMode) { Run("MPE", true); }

// Tall cartons in layer mode only: loaded freely, a few of these seeds come back short in both
// engines (the design record's open faults).
TEST_F(HeightLimitedPallets, ContainerEngineLoadsEveryLayerOfTallCartonsInLayerMode) { Run("", true, true); }

TEST_F(HeightLimitedPallets, PalletEngineLoadsEveryLayerOfTallCartonsInLayerMode) { Run("MPE", true, true); }

}  // namespace
}  // namespace trv
