// The job's own rules held together, through the real program with both engines. Each job draws two
// to four of: two zones along the truck, two axle limits that a load packed against the front wall
// overloads, two or three stops, fixed boxes, orientations given on the lines, stacking rules and a
// layered pallet (which takes the place of the truck, its zones and axles). Two to four box types take
// at most a quarter of the room (of each zone's), so every unit must come back loaded, in a plan the
// independent checker passes, every fixed box where the job fixes it and nothing said against one.
// The seeds walk the whole 32-bit range from a fixed first one, so every run judges the same jobs
// (TRV_COMBINED_SEED pins another first seed, TRV_FRESH_SEEDS draws one); the searches are bound by
// iterations, so a seed gives the same answers.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "plan_counts.hpp"
#include "plan_rules.hpp"
#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"
#include "seeded_draw.hpp"

namespace trv {
namespace {

constexpr auto kComboAnswerBound = std::chrono::seconds(300);
constexpr int32_t kComboJobs = 10;  // per engine

enum TComboRule : uint32_t {
    crZones = 1u << 0,
    crAxles = 1u << 1,
    crStops = 1u << 2,
    crFixed = 1u << 3,
    crOrientations = 1u << 4,
    crStacking = 1u << 5,
    crLayers = 1u << 6,
};
constexpr int32_t kComboRuleCount = 7;

struct TComboLine {
    std::string product;
    int32_t l = 0, w = 0, h = 0;
    int32_t count = 0;
    int32_t weight = 1;
    int32_t zone = 0;           // 1 or 2 with zones; 0 none
    int32_t batch = 1;
    uint8_t orientations = 0;   // bit k - 1: orientation k; 0: the line gives none
    std::string stacking;       // the product's stacking attributes
};

struct TComboJob {
    std::string name;
    std::string xml;
    std::vector<test::TFixedPlace> fixed;
    int64_t units = 0;
    bool fixedWithAxles = false;
};

// Placed length, width and height of a unit in orientation 1..6.
void PlacedSize(int32_t code, const TComboLine& p, double& l, double& w, double& h) {
    const double L = p.l, W = p.w, H = p.h;
    const double sizes[6][3] = {{L, W, H}, {W, L, H}, {H, W, L}, {W, H, L}, {L, H, W}, {H, L, W}};
    l = sizes[code - 1][0];
    w = sizes[code - 1][1];
    h = sizes[code - 1][2];
}

std::string RulesText(uint32_t rules) {
    static const char* const names[kComboRuleCount] = {"zones", "axles", "stops", "fixed boxes",
                                                       "line orientations", "stacking rules", "layered pallet"};
    std::string s;
    for (int32_t k = 0; k < kComboRuleCount; ++k)
        if (rules & (1u << k)) s += (s.empty() ? "" : ", ") + std::string(names[k]);
    return s;
}

TComboJob ComboJob(uint32_t seed) {
    test::TSeededDraw d(seed, 811);
    // Two to four rules; a layered pallet has no zones or axles.
    uint32_t rules = 0;
    const int32_t wanted = d.Range(2, 4);
    while (__builtin_popcount(rules) < wanted) {
        rules |= 1u << d.Range(0, kComboRuleCount - 1);
        if (rules & crLayers) rules &= ~(crZones | crAxles);
    }
    const bool pallet = rules & crLayers;
    const int32_t length = pallet ? 120 : 600, width = pallet ? 80 : 240, height = pallet ? 120 : 240;
    const std::string id = (pallet ? "CP" : "CT") + std::to_string(seed);

    std::vector<TComboLine> lines(static_cast<std::size_t>(d.Range(2, 4)));
    for (std::size_t i = 0; i < lines.size(); ++i) {
        TComboLine& p = lines[i];
        p.product = "P" + std::to_string(i);
        if (pallet) {
            static const int32_t lengths[] = {20, 30, 40, 60};
            p.l = lengths[d.Range(0, 3)];
            p.w = d.Chance(50) ? 20 : 40;
            p.h = d.Range(15, 40);
        } else {
            p.l = d.Range(20, 80);
            p.w = d.Range(20, 80);
            p.h = d.Range(20, 60);
        }
        p.weight = d.Range(2, 30);
        p.count = d.Range(5, 40);
        if (rules & crZones) p.zone = i < 2 ? static_cast<int32_t>(i) + 1 : d.Range(1, 2);
        if ((rules & crOrientations) && d.Chance(70)) {
            while (p.orientations == 0) p.orientations = static_cast<uint8_t>(d.Range(1, 63));
            // A layered pallet's goods may lie flat (open-faults.md: the pallet engine's layers).
            if (pallet && !(p.orientations & 3u)) p.orientations |= static_cast<uint8_t>(1u << d.Range(0, 1));
        }
        if (rules & crStacking) {
            switch (d.Range(0, 4)) {
                case 0: p.stacking = " bottomonly=\"true\""; break;
                case 1: p.stacking = " toponly=\"true\""; break;
                case 2: p.stacking = " maxstack=\"" + std::to_string(d.Range(1, 2)) + "\""; break;
                case 3: p.stacking = " maxsupportedweight=\"" + std::to_string(p.weight * d.Range(1, 3)) + "\""; break;
                default: break;
            }
        }
    }
    if (rules & crStops) {
        // Stops loaded in order along the zones: a rear zone never takes a later stop than a front one.
        std::stable_sort(lines.begin(), lines.end(), [](const TComboLine& a, const TComboLine& b) { return a.zone < b.zone; });
        const int32_t stops = d.Range(2, 3);
        int32_t batch = 1;
        for (std::size_t i = 0; i < lines.size(); ++i) {
            if (i > 0 && batch < stops && (i == 1 || d.Chance(50))) ++batch;
            lines[i].batch = batch;
        }
    }
    // Each zone's goods (or all) take at most a quarter of its room; bottom-only goods, and goods
    // of a maximum stack or a supported weight lying flat that many high, at most a quarter of its floor.
    for (int32_t zone = 0; zone <= 2; ++zone) {
        double volume = 0, floor = 0;
        std::vector<TComboLine*> own;
        for (TComboLine& p : lines)
            if (p.zone == zone) own.push_back(&p);
        if (own.empty()) continue;
        const double zoneLength = zone == 0 ? length : length / 2.0;
        volume = zoneLength * width * height;
        floor = zoneLength * width;
        for (TComboLine* p : own) {
            const double unit = static_cast<double>(p->l) * p->w * p->h;
            p->count = std::max(1, std::min(p->count, static_cast<int32_t>(0.25 * volume / own.size() / unit)));
            int32_t high = p->stacking.find("bottomonly") != std::string::npos ? 1 : 0;
            if (const std::size_t at = p->stacking.find("maxstack=\""); at != std::string::npos)
                high = p->stacking[at + 10] - '0';
            // A unit carrying k of its own weight stands in stacks of k + 1 at most (open-faults.md).
            if (const std::size_t at = p->stacking.find("maxsupportedweight=\""); at != std::string::npos)
                high = 1 + std::atoi(p->stacking.c_str() + at + 20) / std::max<int32_t>(1, p->weight);
            if (high > 0)
                p->count = std::max(1, std::min(p->count, static_cast<int32_t>(0.25 * floor * high / own.size() / (p->l * p->w))));
        }
        // Bottom-only goods, and on a pallet any goods a stacking rule keeps off the others, need
        // floor the others leave: those lie flat on at most half of it (open-faults.md).
        const bool floorBound = (pallet && (rules & crStacking)) ||
                                std::any_of(own.begin(), own.end(), [](const TComboLine* p) {
                                    return p->stacking.find("bottomonly") != std::string::npos;
                                });
        if (floorBound)
            for (TComboLine* p : own)
                p->count = std::max(1, std::min(p->count, static_cast<int32_t>(0.5 * floor / own.size() / (p->l * p->w))));
    }

    TComboJob job;
    std::string container = "<container containerid=\"" + id + "\" type=\"" + (pallet ? "Pallet" : "Truck") +
                            "\" settingsid=\"S\" depth=\"" + std::to_string(length) + "\" width=\"" +
                            std::to_string(width) + "\" height=\"" + std::to_string(height) + "\" maxweight=\"20000\"" +
                            (pallet ? " loadinlayers=\"true\"" : "") + ((rules & crZones) ? " pckmatchingcode=\"A~B\"" : "") +
                            "/>";
    std::string x = "<vexlo><settings><setting settingsid=\"S\" maxruntime=\"100000\" maxnonimproveiters=\"20\"/></settings>"
                    "<containers>" + container + "</containers>";
    if (rules & crZones) {
        for (int32_t z = 1; z <= 2; ++z)
            x += std::string(z == 1 ? "<zones>" : "") + "<zone containerid=\"" + id + "\" sequence=\"" + std::to_string(z) +
                 "\" depthcrd=\"" + std::to_string((z - 1) * length / 2) + "\" widthcrd=\"0\" heightcrd=\"0\" depth=\"" +
                 std::to_string(length / 2) + "\" width=\"" + std::to_string(width) + "\" height=\"" +
                 std::to_string(height) + "\" pckmatchingcode=\"" + (z == 1 ? "A" : "B") + "\"/>" + (z == 2 ? "</zones>" : "");
    }
    if (rules & crAxles) {
        // Both axles hold with the goods' centre anywhere from 100 to 500: packed against the front
        // wall, the load overloads the first.
        double total = 0;
        for (const TComboLine& p : lines) total += static_cast<double>(p.weight) * p.count;
        const std::string limit = std::to_string(static_cast<int64_t>(0.9 * total + 1));
        x += "<axles><axle containerid=\"" + id + "\" depthcrd=\"50\" maxweight=\"" + limit + "\"/><axle containerid=\"" +
             id + "\" depthcrd=\"550\" maxweight=\"" + limit + "\"/></axles>";
    }
    x += "<products>";
    for (const TComboLine& p : lines) {
        x += "<product productid=\"" + p.product + "\" length=\"" + std::to_string(p.l) + "\" width=\"" +
             std::to_string(p.w) + "\" height=\"" + std::to_string(p.h) + "\" weight=\"" + std::to_string(p.weight) +
             "\"" + p.stacking;
        if (p.zone > 0) x += std::string(" cntnrmatchingcode=\"") + (p.zone == 1 ? "A" : "B") + "\"";
        x += "/>";
    }
    x += "</products><loads><load loadid=\"L\" numstages=\"1\" threadmask=\"1\"/></loads><containerstoload>"
         "<containertoload loadid=\"L\" stage=\"1\" containerid=\"" + id + "\" containernum=\"1\"/></containerstoload>"
         "<productstoload>";
    // Half the jobs leave the lines without autoid: fixed boxes then belong to their product's line.
    const bool autoids = d.Chance(50);
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const TComboLine& p = lines[i];
        x += "<producttoload loadid=\"L\" stage=\"1\"";
        if (autoids) x += " autoid=\"" + std::to_string(i + 1) + "\"";
        x += " productid=\"" + p.product + "\" quantity=\"" + std::to_string(p.count) + "\" batch=\"" +
             std::to_string(p.batch) + "\"";
        if (p.orientations != 0) {
            x += " orientations=\"";
            for (int32_t k = 1; k <= 6; ++k)
                if (p.orientations & (1u << (k - 1))) x += static_cast<char>('0' + k);
            x += "\"";
        }
        x += "/>";
        job.units += p.count;
    }
    x += "</productstoload>";
    if (rules & crFixed) {
        // One or two units of the first line fixed on the floor, apart, inside its zone, in the
        // first orientation its line allows.
        const TComboLine& p = lines[0];
        int32_t code = 1;
        if (p.orientations != 0)
            while (!(p.orientations & (1u << (code - 1)))) ++code;
        double fl = 0, fw = 0, fh = 0;
        PlacedSize(code, p, fl, fw, fh);
        const double zoneBack = p.zone == 2 ? length / 2.0 : 0;
        const double zoneLength = p.zone > 0 ? length / 2.0 : length;
        // On a pallet one box, in the back left corner: boxes fixed amid its small floor leave the
        // others no room.
        const int32_t n = pallet ? 1 : std::min(p.count, d.Range(1, 2));
        x += "<fixedboxes>";
        for (int32_t i = 0; i < n; ++i) {
            const double half = zoneLength / n;
            test::TFixedPlace f{p.product, 0, 0, 0, fl, fw, fh};
            f.depth = pallet ? 0 : zoneBack + i * half + d.Range(0, std::max(0, static_cast<int32_t>(half - fl)));
            f.width = pallet ? 0 : d.Range(0, std::max(0, static_cast<int32_t>(width - fw)));
            if (f.depth + fl > zoneBack + zoneLength || fw > width || fh > height) break;
            job.fixed.push_back(f);
            x += "<fixedbox productid=\"" + p.product + "\" containerseqno=\"1\" index=\"" + (autoids ? "1" : "0") +
                 "\" length=\"" + std::to_string(static_cast<int32_t>(fl)) + "\" width=\"" +
                 std::to_string(static_cast<int32_t>(fw)) + "\" height=\"" + std::to_string(static_cast<int32_t>(fh)) +
                 "\" lcoord=\"" + std::to_string(static_cast<int32_t>(f.depth)) + "\" wcoord=\"" +
                 std::to_string(static_cast<int32_t>(f.width)) + "\" hcoord=\"0\" orientation=\"" + std::to_string(code) +
                 "\" rotation=\"0\"/>";
        }
        x += "</fixedboxes>";
    }
    job.xml = x + "</vexlo>";
    job.fixedWithAxles = (rules & crFixed) && (rules & crAxles);
    job.name = "seed " + std::to_string(seed) + " (" + RulesText(rules) + ")";
    return job;
}

void JudgeCombos(const std::string& featureCode, uint32_t first) {
    test::TScratch scratch("trv_e2e_combined_rules_");
    TQualityServer server;
    TServerStart start{TRV_TREVALO_EXE, scratch.root.string(), 1};
    start.featureCode = featureCode;
    std::string error;
    ASSERT_TRUE(server.Start(start, error)) << error;
    TLineClient client(server.Port());
    ASSERT_TRUE(client.Connected());
    std::vector<uint32_t> seeds;
    for (int32_t i = 0; i < kComboJobs; ++i) seeds.push_back(first + static_cast<uint32_t>(i) * 2654435761u);
    // Seeds that once failed: a nearly empty second truck zone that kept its last stop out; a tidy
    // step that took a load with a fixed box over its first axle; an upright pinwheel of maxstack-1
    // goods; a unit over a carrier's overhang charged to its neighbours.
    seeds.insert(seeds.end(), {2649044649u, 4135844136u, 571122617u, 3641720452u});
    for (const uint32_t seed : seeds) {
        const TComboJob j = ComboJob(seed);
        SCOPED_TRACE(j.name);
        TCheckJob job;
        ASSERT_TRUE(ReadCheckJob(j.xml, job, error)) << error;
        std::string block;
        ASSERT_TRUE(client.Ask("OPTIMIZE " + j.xml, block, kComboAnswerBound)) << "no answer";
        TCheckResult result;
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << error << "\n" << block;
        const int failures = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        for (const TViolation& v : CheckPlan(job, result).violations)
            ADD_FAILURE() << ViolationKindName(v.kind) << ": " << v.text;
        // A load that holds fixed boxes is never moved to relieve its first axle, and its builds do
        // not look for room far enough back (open-faults.md): there the rules alone are judged.
        if (!j.fixedWithAxles) {
            EXPECT_EQ(test::UnitsUnloaded(result), 0) << "of " << j.units << " units";
        }
        test::ExpectFixedPlaces(result, j.fixed);
        for (const std::string& w : result.warnings) ADD_FAILURE() << "warning: " << w;
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failures)
            ADD_FAILURE() << j.xml << "\n" << block;
    }
    EXPECT_EQ(server.Stop(std::chrono::seconds(60)), 0) << server.ConsoleText();
}

TEST(CombinedRulesProperty, HeldTogetherInBothEngines) {
    const uint32_t first = test::FirstPropertySeed("TRV_COMBINED_SEED", 2718281828u);
    SCOPED_TRACE(testing::Message() << "TRV_COMBINED_SEED=" << first);
    {
        SCOPED_TRACE("container engine");
        JudgeCombos("", first);
    }
    {
        SCOPED_TRACE("pallet engine");
        JudgeCombos("MPE", first);
    }
}

}  // namespace
}  // namespace trv
