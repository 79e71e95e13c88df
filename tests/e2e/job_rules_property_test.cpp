// The job's own rules on where goods go, through the real program with the container loading
// engine, on jobs drawn from fixed seeds whose lines come in any order:
// - two zones along the length or across the width, each accepting its own goods (matching
//   codes): every unit stands wholly inside the zone that accepts it;
// - two or three batches in one container without zones, alike goods in different batches: the
//   lower batch is loaded first, so no unit of it stands on or before a unit of a later batch;
// - boxes the job fixes: each stands at its corner in the size the job gives.
// Every job fits easily (at most a quarter of its space), so every unit must come back loaded, in a
// plan the independent checker passes. The searches are bounded by iterations, so every run repeats;
// TRV_FRESH_SEEDS / TRV_SEEDS draw other jobs (seeded_draw.hpp).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "plan_rules.hpp"
#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"
#include "seeded_draw.hpp"

namespace trv {
namespace {

constexpr auto kRulesAnswerBound = std::chrono::seconds(240);
constexpr int32_t kRulesLength = 600, kRulesWidth = 240, kRulesHeight = 240;

// A small linear congruential walk: the same seed gives the same job on every platform.
class TRulesDraw {
public:
    explicit TRulesDraw(uint32_t seed) : FState(seed * 2654435761u + 97u) {}
    uint32_t Next() {
        FState = FState * 1664525u + 1013904223u;
        return FState >> 8;
    }
    int32_t Range(int32_t lo, int32_t hi) { return lo + static_cast<int32_t>(Next() % static_cast<uint32_t>(hi - lo + 1)); }

private:
    uint32_t FState;
};

struct TRulesLine {
    std::string product;
    int32_t l = 0, w = 0, h = 0;
    int32_t count = 0;
    int32_t zone = 0;   // 1 or 2: the zone whose code the product carries; 0: none
    int32_t batch = 0;  // 0: none
};

struct TRulesJob {
    std::string name;
    std::string xml;
    std::vector<test::TZoneRule> zones;  // empty: no zones
    std::map<std::string, int> batches;  // empty: one batch
    std::vector<test::TFixedPlace> fixed;
    int64_t units = 0;
};

// Each job names its own container: nothing of one job's container may reach the next.
std::string RulesHead(const std::string& id, const std::string& containerExtra) {
    return "<vexlo><settings><setting settingsid=\"S\" maxruntime=\"100000\" maxnonimproveiters=\"20\"/></settings>"
           "<containers><container containerid=\"" + id + "\" type=\"Truck\" settingsid=\"S\" depth=\"" +
           std::to_string(kRulesLength) + "\" width=\"" + std::to_string(kRulesWidth) + "\" height=\"" +
           std::to_string(kRulesHeight) + "\" maxweight=\"20000\"" + containerExtra + "/></containers>";
}

// Products and lines, the lines shuffled by the walk.
std::string RulesBody(const std::string& id, const std::vector<TRulesLine>& lines, TRulesDraw& d,
                      const std::string& fixedBoxes = "") {
    std::string x = "<products>";
    for (const TRulesLine& p : lines) {
        x += "<product productid=\"" + p.product + "\" length=\"" + std::to_string(p.l) + "\" width=\"" +
             std::to_string(p.w) + "\" height=\"" + std::to_string(p.h) + "\" weight=\"5\"";
        if (p.zone > 0) x += std::string(" cntnrmatchingcode=\"") + (p.zone == 1 ? "A" : "B") + "\"";
        x += "/>";
    }
    x += "</products><loads><load loadid=\"L\" numstages=\"1\" threadmask=\"1\"/></loads><containerstoload>"
         "<containertoload loadid=\"L\" stage=\"1\" containerid=\"" + id + "\" containernum=\"1\" sequence=\"1\"/>"
         "</containerstoload><productstoload>";
    std::vector<std::size_t> order(lines.size());
    for (std::size_t i = 0; i < order.size(); ++i) order[i] = i;
    for (std::size_t i = order.size(); i > 1; --i)
        std::swap(order[i - 1], order[static_cast<std::size_t>(d.Range(0, static_cast<int32_t>(i) - 1))]);
    int32_t autoid = 0;
    for (std::size_t i : order) {
        const TRulesLine& p = lines[i];
        x += "<producttoload loadid=\"L\" stage=\"1\" autoid=\"" + std::to_string(++autoid) + "\" productid=\"" +
             p.product + "\" quantity=\"" + std::to_string(p.count) + "\"";
        if (p.batch > 0) x += " batch=\"" + std::to_string(p.batch) + "\"";
        x += "/>";
    }
    return x + "</productstoload>" + fixedBoxes + "</vexlo>";
}

// Counts cut down until the lines take at most a quarter of the given volume.
void FitToQuarter(std::vector<TRulesLine>& lines, double volume) {
    for (TRulesLine& p : lines) {
        const double unit = static_cast<double>(p.l) * p.w * p.h;
        p.count = std::max(1, std::min(p.count, static_cast<int32_t>(0.25 * volume / lines.size() / unit)));
    }
}

std::vector<TRulesLine> DrawLines(TRulesDraw& d, int32_t n, int32_t maxSide) {
    std::vector<TRulesLine> lines(static_cast<std::size_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        TRulesLine& p = lines[static_cast<std::size_t>(i)];
        p.product = "P" + std::to_string(i);
        p.l = d.Range(20, maxSide);
        p.w = d.Range(20, maxSide);
        p.h = d.Range(20, 60);
        p.count = d.Range(5, 60);
    }
    return lines;
}

// Two zones split along the length (acrossWidth false) or across the width, codes "A" and "B".
TRulesJob ZoneJob(uint32_t seed, bool acrossWidth) {
    TRulesDraw d(seed);
    const int32_t split = acrossWidth ? d.Range(100, 140) : d.Range(240, 360);
    const int32_t first = acrossWidth ? kRulesWidth : kRulesLength;
    std::vector<TRulesLine> lines = DrawLines(d, d.Range(2, 4), acrossWidth ? 60 : 80);
    for (std::size_t i = 0; i < lines.size(); ++i) lines[i].zone = i < 2 ? static_cast<int32_t>(i) + 1 : d.Range(1, 2);
    TRulesJob job;
    test::TZoneRule z1{0, double(kRulesLength), 0, double(kRulesWidth), {}};
    test::TZoneRule z2 = z1;
    if (acrossWidth) {
        z1.right = split;
        z2.left = split;
    } else {
        z1.front = split;
        z2.back = split;
    }
    // Each zone's goods take at most a quarter of it.
    for (int32_t zone = 1; zone <= 2; ++zone) {
        std::vector<TRulesLine> own;
        for (const TRulesLine& p : lines)
            if (p.zone == zone) own.push_back(p);
        const int32_t extent = zone == 1 ? split : first - split;
        FitToQuarter(own, static_cast<double>(extent) * (acrossWidth ? kRulesLength : kRulesWidth) * kRulesHeight);
        for (const TRulesLine& o : own)
            for (TRulesLine& p : lines)
                if (p.product == o.product) p.count = o.count;
    }
    for (const TRulesLine& p : lines) (p.zone == 1 ? z1 : z2).products.push_back(p.product);
    job.zones = {z1, z2};
    const std::string id = (acrossWidth ? "ZW" : "ZL") + std::to_string(seed);
    auto zone = [&id](int32_t seq, const test::TZoneRule& z, const char* code) {
        return "<zone containerid=\"" + id + "\" sequence=\"" + std::to_string(seq) + "\" depthcrd=\"" +
               std::to_string(int(z.back)) + "\" widthcrd=\"" + std::to_string(int(z.left)) +
               "\" heightcrd=\"0\" depth=\"" + std::to_string(int(z.front - z.back)) + "\" width=\"" +
               std::to_string(int(z.right - z.left)) + "\" height=\"" + std::to_string(kRulesHeight) +
               "\" pckmatchingcode=\"" + code + "\"/>";
    };
    job.xml = RulesHead(id, " pckmatchingcode=\"A~B\"") + "<zones>" + zone(1, z1, "A") + zone(2, z2, "B") +
              "</zones>" + RulesBody(id, lines, d);
    for (const TRulesLine& p : lines) job.units += p.count;
    job.name = std::string(acrossWidth ? "zones across the width" : "zones along the length") + ", seed " +
               std::to_string(seed);
    return job;
}

// Two or three batches, no zones.
TRulesJob BatchJob(uint32_t seed) {
    TRulesDraw d(seed);
    std::vector<TRulesLine> lines = DrawLines(d, d.Range(2, 4), 80);
    // Stops often take the same goods: the first two lines (batches 1 and 2) alike, the others
    // now and then like the line before.
    for (std::size_t i = 1; i < lines.size(); ++i) {
        if (i > 1 && d.Range(0, 1) == 0) continue;
        lines[i].l = lines[i - 1].l;
        lines[i].w = lines[i - 1].w;
        lines[i].h = lines[i - 1].h;
    }
    const int32_t batches = d.Range(2, 3);
    for (std::size_t i = 0; i < lines.size(); ++i)
        lines[i].batch = i < 2 ? static_cast<int32_t>(i) + 1 : d.Range(1, batches);
    FitToQuarter(lines, double(kRulesLength) * kRulesWidth * kRulesHeight);
    TRulesJob job;
    for (const TRulesLine& p : lines) {
        job.batches[p.product] = p.batch;
        job.units += p.count;
    }
    const std::string id = "B" + std::to_string(seed);
    job.xml = RulesHead(id, "") + RulesBody(id, lines, d);
    job.name = "batches, seed " + std::to_string(seed);
    return job;
}

// One or two fixed units of a product (the rest of its line loaded freely) beside a second
// product; the second fixed unit, when there is one, turned.
TRulesJob FixedJob(uint32_t seed) {
    TRulesDraw d(seed);
    std::vector<TRulesLine> lines = DrawLines(d, 2, 80);
    FitToQuarter(lines, double(kRulesLength) * kRulesWidth * kRulesHeight);
    const TRulesLine& p = lines[0];
    TRulesJob job;
    std::string fixed = "<fixedboxes>";
    const int32_t n = std::min(p.count, d.Range(1, 2));
    for (int32_t i = 0; i < n; ++i) {
        test::TFixedPlace f{p.product, 0, 0, 0, double(p.l), double(p.w), double(p.h)};
        if (i == 1) std::swap(f.length, f.widthSize);
        // Apart from each other: the first in the back half, the second in the front half.
        f.depth = i == 0 ? d.Range(0, kRulesLength / 2 - 80) : d.Range(kRulesLength / 2, kRulesLength - 80);
        f.width = d.Range(0, kRulesWidth - 80);
        job.fixed.push_back(f);
        fixed += "<fixedbox productid=\"" + p.product + "\" containerseqno=\"1\" index=\"@\" length=\"" +
                 std::to_string(int(f.length)) + "\" width=\"" + std::to_string(int(f.widthSize)) + "\" height=\"" +
                 std::to_string(int(f.heightSize)) + "\" lcoord=\"" + std::to_string(int(f.depth)) + "\" wcoord=\"" +
                 std::to_string(int(f.width)) + "\" hcoord=\"0\" orientation=\"1\" rotation=\"" +
                 std::to_string(i) + "\"/>";
    }
    fixed += "</fixedboxes>";
    for (const TRulesLine& l : lines) job.units += l.count;
    const std::string id = "F" + std::to_string(seed);
    job.xml = RulesHead(id, "") + RulesBody(id, lines, d, fixed);
    // A fixed box names its line by the line's autoid, which the shuffle decided.
    const std::string key = "\" productid=\"" + p.product + "\"";
    const std::size_t at = job.xml.find(key);
    const std::size_t open = job.xml.rfind('"', at - 1);
    const std::string autoid = job.xml.substr(open + 1, at - open - 1);
    for (std::size_t i = job.xml.find("index=\"@\""); i != std::string::npos; i = job.xml.find("index=\"@\""))
        job.xml.replace(i, 9, "index=\"" + autoid + "\"");
    job.name = "fixed boxes, seed " + std::to_string(seed);
    return job;
}

TEST(JobRulesProperty, ZonesBatchesAndFixedBoxesHeldWhateverTheLineOrder) {
    test::TScratch scratch("trv_e2e_job_rules_");
    TQualityServer server;
    std::string error;
    ASSERT_TRUE(server.Start(TServerStart{TRV_TREVALO_EXE, scratch.root.string(), 1}, error)) << error;
    TLineClient client(server.Port());
    ASSERT_TRUE(client.Connected());

    std::vector<TRulesJob> jobs;
    for (const uint32_t seed : test::PropertySeeds({1, 2, 3, 4, 5, 6, 7, 8, 9, 10})) {
        jobs.push_back(ZoneJob(seed, false));
        jobs.push_back(ZoneJob(seed, true));
        jobs.push_back(BatchJob(seed));
        jobs.push_back(FixedJob(seed));
    }
    for (const TRulesJob& j : jobs) {
        TCheckJob job;
        ASSERT_TRUE(ReadCheckJob(j.xml, job, error)) << j.name << ": " << error;
        std::string block;
        ASSERT_TRUE(client.Ask("OPTIMIZE " + j.xml, block, kRulesAnswerBound)) << j.name << ": no answer";
        TCheckResult result;
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << j.name << ": " << error << "\n" << block;
        const TCheckReport report = CheckPlan(job, result);
        for (const TViolation& v : report.violations)
            ADD_FAILURE() << j.name << ": " << ViolationKindName(v.kind) << ": " << v.text << "\n" << j.xml;
        int64_t unloaded = 0;
        for (const TCheckUnloaded& u : result.unloaded) unloaded += u.quantity;
        EXPECT_EQ(unloaded, 0) << j.name << ": of " << j.units << " units\n" << j.xml;
        const int failures = ::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count();
        if (!j.zones.empty()) test::ExpectInAcceptingZones(result, j.zones, j.name);
        if (!j.batches.empty()) test::ExpectBatchOrder(result, j.batches, j.name);
        if (!j.fixed.empty()) test::ExpectFixedPlaces(result, j.fixed);
        if (::testing::UnitTest::GetInstance()->current_test_info()->result()->total_part_count() != failures)
            ADD_FAILURE() << j.xml << "\n" << block;
    }
    EXPECT_EQ(server.Stop(std::chrono::seconds(60)), 0) << server.ConsoleText();
}

}  // namespace
}  // namespace trv
