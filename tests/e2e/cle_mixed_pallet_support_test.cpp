// Mixed pallets through the real program with the container loading engine: whatever the product
// mix and the pallet's finishing (centred, loaded in spread and flipped layers, with overhang),
// every raised unit rests on its share of its base and at its probe points, as the independent
// checker reads the answer, and every unit is loaded.
//
// The jobs are drawn from fixed seeds: 10 to 40 product types (1 to 3 for a pallet of few
// products in layers), sides of 10 to 60 cm, every orientation flag, 0.4 to 2.5 pallets of goods
// on up to six pallets. The searches are bounded by iterations so that every run repeats: a time
// limit that never decides, one search thread, few tries without a gain.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "plan_counts.hpp"
#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"
#include "seeded_draw.hpp"

namespace trv {
namespace {

constexpr auto kMixedPalletAnswerBound = std::chrono::seconds(240);

struct TPalletKind {
    const char* id;
    int32_t length, width, height;
};

constexpr TPalletKind kPallets[] = {{"EUR", 120, 80, 160}, {"IND", 120, 100, 180}, {"EUR2", 120, 80, 200}};

// How the pallet is finished: the container's own attributes.
struct TFinish {
    const char* name;
    const char* attributes;
    bool fewTypes;  // 1 to 3 product types instead of 10 to 40
};

constexpr TFinish kFinishes[] = {
    {"as built", "", false},
    {"centred", R"( centerload="true")", false},
    {"spread and flipped layers",
     R"( loadinlayers="true" spreadblocks="true" fliplayers="true" mixedlayers="true")", false},
    {"with overhang", R"( maxlengthoverhang="5" maxwidthoverhang="5")", false},
    {"few products in layers",
     R"( loadinlayers="true" spreadblocks="true" fliplayers="true" mixedlayers="true")", true},
};

struct TMixedJob {
    std::string xml;
    std::string name;
};

TMixedJob MakeMixedPalletJob(uint32_t seed) {
    test::TSeededDraw d(seed, 977u);
    const TPalletKind& k = kPallets[seed % std::size(kPallets)];
    const TFinish& f = kFinishes[(seed / std::size(kPallets)) % std::size(kFinishes)];
    struct TType {
        int32_t l, w, h, count;
        double weight;
        bool turnable, sideupok, endupok;
    };
    std::vector<TType> types(static_cast<std::size_t>(f.fewTypes ? d.Range(1, 3) : d.Range(10, 40)));
    double volume = 0;
    for (TType& t : types) {
        t = TType{d.Range(10, 60), d.Range(10, 60), d.Range(10, 50), 1, d.Range(5, 150) / 10.0,
                  d.Chance(90), d.Chance(40), d.Chance(30)};
        volume += static_cast<double>(t.l) * t.w * t.h;
    }
    // Units added one at a time until the goods take 0.4 to 2.5 pallets.
    const double target = static_cast<double>(k.length) * k.width * k.height * d.Range(40, 250) / 100.0;
    while (volume < target) {
        TType& t = types[static_cast<std::size_t>(d.Range(0, static_cast<int32_t>(types.size()) - 1))];
        ++t.count;
        volume += static_cast<double>(t.l) * t.w * t.h;
    }
    const std::string load = "M" + std::to_string(seed);
    std::string x = R"(<vexlo><settings><setting settingsid="S" maxruntime="100000" maxnonimproveiters="20"/>)"
                    R"(</settings><containers><container containerid=")" +
                    std::string(k.id) + R"(" type="Pallet" settingsid="S" depth=")" + std::to_string(k.length) +
                    R"(" width=")" + std::to_string(k.width) + R"(" height=")" + std::to_string(k.height) +
                    R"(" maxweight="1500")" + f.attributes + "/></containers><products>";
    for (std::size_t i = 0; i < types.size(); ++i) {
        const TType& t = types[i];
        char weight[32];
        std::snprintf(weight, sizeof weight, "%.1f", t.weight);
        x += R"(<product productid="P)" + std::to_string(i + 1) + R"(" length=")" + std::to_string(t.l) +
             R"(" width=")" + std::to_string(t.w) + R"(" height=")" + std::to_string(t.h) + R"(" weight=")" + weight +
             R"(" turnable=")" + test::XmlBool(t.turnable) + R"(" sideupok=")" + test::XmlBool(t.sideupok) + R"(" endupok=")" +
             test::XmlBool(t.endupok) + R"("/>)";
    }
    x += R"(</products><loads><load loadid=")" + load + R"(" numstages="1" threadmask="1"/></loads>)"
         R"(<containerstoload><containertoload loadid=")" + load + R"(" stage="1" containerid=")" + k.id +
         R"(" containernum="6" sequence="1"/></containerstoload><productstoload>)";
    for (std::size_t i = 0; i < types.size(); ++i)
        x += R"(<producttoload loadid=")" + load + R"(" stage="1" autoid=")" + std::to_string(i + 1) +
             R"(" productid="P)" + std::to_string(i + 1) + R"(" quantity=")" + std::to_string(types[i].count) + R"("/>)";
    return {x + "</productstoload></vexlo>",
            "seed " + std::to_string(seed) + " (" + k.id + ", " + f.name + ", " + std::to_string(types.size()) +
                " products)"};
}

TEST(ContainerEngineMixedPallets, EveryRaisedUnitRestsOnItsShareAndProbePoints) {
    test::TScratch scratch("trv_e2e_cle_mixed_pallets_");
    TQualityServer server;
    std::string error;
    ASSERT_TRUE(server.Start(TServerStart{TRV_TREVALO_EXE, scratch.root.string(), 1}, error)) << error;
    TLineClient client(server.Port());
    ASSERT_TRUE(client.Connected());

    // Seeds 1 to 20: every finish, each on two or more of the pallets.
    for (uint32_t seed = 1; seed <= 20; ++seed) {
        const TMixedJob j = MakeMixedPalletJob(seed);
        TCheckJob job;
        ASSERT_TRUE(ReadCheckJob(j.xml, job, error)) << j.name << ": " << error;
        std::string block;
        ASSERT_TRUE(client.Ask("OPTIMIZE " + j.xml, block, kMixedPalletAnswerBound)) << j.name << ": no answer";
        TCheckResult result;
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << j.name << ": " << error << "\n" << block;
        const TCheckReport report = CheckPlan(job, result);
        for (const TViolation& v : report.violations)
            ADD_FAILURE() << j.name << ": " << ViolationKindName(v.kind) << ": " << v.text;
        EXPECT_EQ(test::UnitsUnloaded(result), 0) << j.name;
        if (!report.violations.empty()) ADD_FAILURE() << j.xml;
    }
    EXPECT_EQ(server.Stop(std::chrono::seconds(60)), 0) << server.ConsoleText();
}

}  // namespace
}  // namespace trv
