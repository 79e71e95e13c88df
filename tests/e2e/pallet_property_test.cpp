// Properties of pallet plans through the real program with each engine, over jobs drawn from a fixed
// list of seeds (TRV_FRESH_SEEDS draws new ones, TRV_SEEDS repeats a failure's): every answer passes the
// independent checker (support at the probe points, stacking rules, block weights), leaves no
// raised block on a pallet under the minimum share but the pattern-carried tops of pinwheels (trucks
// are held to the probe points alone), and loads every unit, on no more pallets than the job offers.
//
// - Cut by the job's time limit (1 to 3 s, searches that no count of tries ends): mixed pallets
//   loaded freely and in layers. What the search reached by the limit depends on the machine; the
//   properties do not: the job offers twice its volume bound and one more pallet, which a plan of
//   no search at all needs at most.
// - Layer mode, one product or several, with spread and flipped layers: units over the gaps of a
//   spread layer below. Bound by iterations.
// - Products that share a size but not a weight, on trucks and pallets: each block weighs its own
//   units. Bound by iterations.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "plan_fixture_harness.hpp"
#include "seeded_draw.hpp"

namespace trv {
namespace {

constexpr auto kPropertyAnswerBound = std::chrono::seconds(240);

enum class TPalletKind { free, layered, layeredOneProduct, sharedSizes };

struct TPropertyJob {
    std::string xml;
    std::string name;
    bool pallet = true;  // held to the minimum share; trucks keep the probe points alone
};

// maxOverall < 0: the job sets no time limit of its own, and every search ends after `tries` tries
// without a gain.
TPropertyJob MakePropertyJob(uint32_t seed, TPalletKind kind, int32_t maxOverall, int32_t tries) {
    test::TSeededDraw d(seed, 4099u + static_cast<uint32_t>(kind));
    struct TBase {
        const char* id;
        const char* type;
        int32_t length, width, height;
    };
    static constexpr TBase kBases[] = {{"EUR", "Pallet", 120, 80, 160},
                                       {"IND", "Pallet", 120, 100, 180},
                                       {"HALF", "Pallet", 80, 60, 120},
                                       {"TRUCK", "Truck", 600, 240, 240}};
    const bool truck = kind == TPalletKind::sharedSizes && d.Chance(50);
    const TBase& k = truck ? kBases[3] : kBases[d.Range(0, 2)];
    std::string attributes;
    if (kind == TPalletKind::layered || kind == TPalletKind::layeredOneProduct) {
        attributes = R"( loadinlayers="true")";
        attributes += std::string(R"( mixedlayers=")") + test::XmlBool(kind == TPalletKind::layered || d.Chance(50)) + "\"";
        if (d.Chance(60)) attributes += R"( spreadblocks="true")";
        if (d.Chance(50)) attributes += R"( fliplayers="true")";
    }
    struct TType {
        int32_t l, w, h, count;
        double weight;
        bool sideupok;
    };
    int32_t types = 1;
    switch (kind) {
        case TPalletKind::free: types = d.Range(5, 30); break;
        case TPalletKind::layered: types = d.Range(2, 6); break;
        case TPalletKind::layeredOneProduct: types = 1; break;
        case TPalletKind::sharedSizes: types = 2 * d.Range(1, 4); break;
    }
    std::vector<TType> t(static_cast<std::size_t>(types));
    double volume = 0;
    for (std::size_t i = 0; i < t.size(); ++i) {
        t[i] = TType{d.Range(15, 60), d.Range(15, 50), d.Range(10, 50), 1, d.Range(10, 300) / 10.0, d.Chance(40)};
        // Every second product takes the size of the one before, with a weight of its own.
        if (kind == TPalletKind::sharedSizes && i % 2 == 1) {
            t[i].l = t[i - 1].l;
            t[i].w = t[i - 1].w;
            t[i].h = t[i - 1].h;
            t[i].sideupok = t[i - 1].sideupok;
        }
        volume += static_cast<double>(t[i].l) * t[i].w * t[i].h;
    }
    const double space = static_cast<double>(k.length) * k.width * k.height;
    const double target = space * (truck ? d.Range(10, 30) : d.Range(40, 250)) / 100.0;
    while (volume < target) {
        TType& u = t[static_cast<std::size_t>(d.Range(0, types - 1))];
        ++u.count;
        volume += static_cast<double>(u.l) * u.w * u.h;
    }
    const int32_t bound = static_cast<int32_t>(std::ceil(volume / space));
    // Enough pallets that every unit has a place: each product alone on pallets of its own, as many a
    // pallet as its best grid takes (large units fill a small pallet's volume poorly).
    int32_t apart = 0;
    for (const TType& u : t) {
        const int32_t dims[3] = {u.l, u.w, u.h};
        int32_t best = 0;
        for (int32_t up = 0; up < 3; ++up) {
            if (!u.sideupok && up != 2) continue;
            const int32_t a = dims[(up + 1) % 3], b = dims[(up + 2) % 3], c = dims[up];
            const int32_t flat = std::max((k.length / a) * (k.width / b), (k.length / b) * (k.width / a));
            best = std::max(best, flat * (k.height / c));
        }
        apart += best > 0 ? (u.count + best - 1) / best : 0;
    }
    const std::string load = "P" + std::to_string(seed);
    const std::string limit = maxOverall >= 0 ? R"( maxoverallruntime=")" + std::to_string(maxOverall) + "\"" : "";
    std::string x = R"(<vexlo><settings><setting settingsid="S" maxruntime="100000" maxnonimproveiters=")" +
                    std::to_string(tries) + R"("/></settings><containers><container containerid=")" + k.id +
                    R"(" type=")" + k.type + R"(" settingsid="S" depth=")" + std::to_string(k.length) +
                    R"(" width=")" + std::to_string(k.width) + R"(" height=")" + std::to_string(k.height) +
                    R"(" maxweight="20000")" + attributes + "/></containers><products>";
    for (std::size_t i = 0; i < t.size(); ++i) {
        char weight[32];
        std::snprintf(weight, sizeof weight, "%.1f", t[i].weight);
        x += R"(<product productid="Q)" + std::to_string(i + 1) + R"(" length=")" + std::to_string(t[i].l) +
             R"(" width=")" + std::to_string(t[i].w) + R"(" height=")" + std::to_string(t[i].h) + R"(" weight=")" +
             weight + R"(" sideupok=")" + test::XmlBool(t[i].sideupok) + R"("/>)";
    }
    x += R"(</products><loads><load loadid=")" + load + R"(" numstages="1" threadmask="1")" + limit +
         R"(/></loads><containerstoload><containertoload loadid=")" + load + R"(" stage="1" containerid=")" + k.id +
         R"(" containernum=")" + std::to_string(std::max(2 * bound + 1, apart)) + R"(" sequence="1"/></containerstoload><productstoload>)";
    for (std::size_t i = 0; i < t.size(); ++i)
        x += R"(<producttoload loadid=")" + load + R"(" stage="1" autoid=")" + std::to_string(i + 1) +
             R"(" productid="Q)" + std::to_string(i + 1) + R"(" quantity=")" + std::to_string(t[i].count) + R"("/>)";
    return {x + "</productstoload></vexlo>", "seed " + std::to_string(seed) + " (" + k.id + attributes + ", " +
                                                 std::to_string(types) + " products, " + std::to_string(bound) +
                                                 " pallets' volume)",
            !truck};
}

// One server per engine, as the plan fixtures start it; the jobs one after the other.
class PalletProperties : public plan_fixtures::PlanFixtures {
protected:
    void JudgeProperty(const TPropertyJob& j) {
        SCOPED_TRACE(j.name);
        TCheckJob job;
        std::string error;
        ASSERT_TRUE(ReadCheckJob(j.xml, job, error)) << error;
        std::string block;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + j.xml, block, kPropertyAnswerBound)) << "no answer";
        TCheckResult result;
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << error << "\n" << block;
        const TCheckReport report = CheckPlan(job, result);
        for (const TViolation& v : report.violations) ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
        if (j.pallet) {
            EXPECT_EQ(report.belowMinimum, 0);
        }
        EXPECT_EQ(test::UnitsUnloaded(result), 0);
        if (!report.violations.empty() || (j.pallet && report.belowMinimum != 0) || test::UnitsUnloaded(result) != 0)
            ADD_FAILURE() << j.xml;
    }

    // Layered and free mixed pallets, the job's own limit of 1 to 3 s cutting the first pallet's search.
    void TimeCut() {
        for (const uint32_t seed : test::PropertySeeds({11, 23}))
            for (const TPalletKind kind : {TPalletKind::layered, TPalletKind::free})
                JudgeProperty(MakePropertyJob(seed, kind, 1 + static_cast<int32_t>(seed % 3), 1000000));
    }

    void LayerMode() {
        for (const uint32_t seed : test::PropertySeeds({31, 47, 59, 61, 73, 89, 25399299, 639816289}))
            for (const TPalletKind kind : {TPalletKind::layeredOneProduct, TPalletKind::layered})
                JudgeProperty(MakePropertyJob(seed, kind, -1, 20));
    }

    void SharedSizes() {
        for (const uint32_t seed : test::PropertySeeds({7, 19, 29, 43, 53, 67, 79, 97})) JudgeProperty(MakePropertyJob(seed, TPalletKind::sharedSizes, -1, 10));
    }

};

TEST_F(PalletProperties, ContainerEngineTimeCut) {
    Start("");
    TimeCut();
}

TEST_F(PalletProperties, PalletEngineTimeCut) {
    Start("MPE");
    TimeCut();
}

TEST_F(PalletProperties, ContainerEngineLayerMode) {
    Start("");
    LayerMode();
}

TEST_F(PalletProperties, PalletEngineLayerMode) {
    Start("MPE");
    LayerMode();
}

TEST_F(PalletProperties, ContainerEngineBlockWeights) {
    Start("");
    SharedSizes();
}

TEST_F(PalletProperties, PalletEngineBlockWeights) {
    Start("MPE");
    SharedSizes();
}

}  // namespace
}  // namespace trv
