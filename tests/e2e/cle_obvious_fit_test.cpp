// Jobs that obviously fit one container, through the real program with the container loading
// engine: whatever the box shapes, counts, allowed orientations and the kind of container, every
// unit must come back loaded in one container, also when the job offers three, in a plan the
// independent checker passes.
//
// The jobs are drawn from fixed seeds: 2 to 5 box types, 1 to 40 units each, sides from 20 cm to
// 90 cm (at most the container's smallest side), all orientation flags, together at most 15 % of
// the volume and of the payload, and kept only when the units stand in columns of their own type
// on the floor (a plan anyone can see). The searches are bounded by iterations so that every run
// repeats: a time limit that never decides, one search thread, and a non-improvement bound long
// enough to reach the search's shrinking of the load space (from its 40th iteration).
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"
#include "seeded_draw.hpp"

namespace trv {
namespace {

constexpr auto kFitAnswerBound = std::chrono::seconds(240);

struct TContainerKind {
    const char* id;
    const char* type;  // the job's container type text
    int32_t length, width, height;
    int32_t maxweight;
};

// A truck, a sea container, a box container and a pallet.
constexpr TContainerKind kKinds[] = {
    {"TRUCK", "Truck", 720, 245, 250, 9000},
    {"SEA20", "Rectangular", 587, 233, 220, 20000},
    {"CRATE", "Box", 200, 150, 140, 2000},
    {"EUR", "Pallet", 120, 80, 160, 1000},
};

// The jobs' own walk; its salt keeps the seeds' jobs as they were.
class TDraw : public test::TSeededDraw {
public:
    explicit TDraw(uint32_t seed) : TSeededDraw(seed, 12345u) {}
};

struct TBoxType {
    int32_t l, w, h;
    bool turnable, flatok, sideupok, endupok;
    int32_t count;
    double weight;  // kg per unit
};

struct TObviousJob {
    std::string xml;
    const TContainerKind* kind = nullptr;
    int64_t units = 0;
};

// Upright where it may lie flat, else on its side: an orientation the job always allows, with
// no turn.
void Standing(const TBoxType& b, int32_t& l, int32_t& w, int32_t& h) {
    l = b.l;
    w = b.flatok ? b.w : b.h;
    h = b.flatok ? b.h : b.w;
}

// What makes a job obvious: each type stacked in columns of its own as high as the container
// allows, every column standing on the floor, and the columns put in rows across the container's
// width, the rows one behind the other along its length. Nothing floats, nothing overhangs.
bool FitsInColumns(const std::vector<TBoxType>& boxes, const TContainerKind& k) {
    struct Column {
        int32_t l, w;
    };
    std::vector<Column> columns;
    for (const TBoxType& b : boxes) {
        int32_t l, w, h;
        Standing(b, l, w, h);
        if (l > k.length || w > k.width || h > k.height) return false;
        const int32_t perColumn = k.height / h;
        for (int32_t n = (b.count + perColumn - 1) / perColumn; n > 0; --n) columns.push_back({l, w});
    }
    std::sort(columns.begin(), columns.end(), [](const Column& x, const Column& y) { return x.l > y.l; });
    int32_t rowsDepth = 0, rowDepth = 0, rowWidth = k.width;  // no row open yet
    for (const Column& c : columns) {
        if (rowWidth + c.w > k.width) {
            rowsDepth += rowDepth;
            rowDepth = c.l;
            rowWidth = 0;
        }
        rowWidth += c.w;
    }
    return rowsDepth + rowDepth <= k.length;
}

TObviousJob MakeJob(uint32_t seed) {
    TDraw d(seed);
    const TContainerKind& k = kKinds[seed % std::size(kKinds)];
    const int32_t maxSide = std::min({90, k.length, k.width, k.height});
    const double volume = static_cast<double>(k.length) * k.width * k.height;
    std::vector<TBoxType> boxes;
    // Drawn again from where the walk stands until the job is obvious.
    for (;;) {
        boxes.assign(static_cast<std::size_t>(d.Range(2, 5)), TBoxType{});
        for (TBoxType& b : boxes) {
            b.l = d.Range(20, maxSide);
            b.w = d.Range(20, maxSide);
            b.h = d.Range(20, maxSide);
            b.turnable = d.Chance(80);
            b.flatok = true;
            b.sideupok = d.Chance(50);
            b.endupok = d.Chance(30);
            if (d.Chance(15)) {  // only on its side
                b.flatok = false;
                b.sideupok = true;
            }
            b.count = d.Range(1, 40);
        }
        // A share of the volume up to 15 %: the counts are cut down in proportion, never below one.
        const double budget = volume * 0.15 * d.Range(20, 100) / 100.0;
        double total = 0;
        for (const TBoxType& b : boxes) total += static_cast<double>(b.l) * b.w * b.h * b.count;
        if (total > budget)
            for (TBoxType& b : boxes) b.count = std::max(1, static_cast<int32_t>(b.count * budget / total));
        total = 0;
        for (const TBoxType& b : boxes) total += static_cast<double>(b.l) * b.w * b.h * b.count;
        if (total <= 0.15 * volume && FitsInColumns(boxes, k)) break;
    }
    TObviousJob job;
    job.kind = &k;
    for (const TBoxType& b : boxes) job.units += b.count;
    // At most 15 % of the payload.
    const double perUnit = 0.15 * k.maxweight / static_cast<double>(job.units);
    for (TBoxType& b : boxes) b.weight = perUnit * d.Range(30, 100) / 100.0;

    // Every other run of four jobs offers three containers: one must still take everything.
    const int32_t available = (seed / std::size(kKinds)) % 2 == 0 ? 1 : 3;
    const std::string load = "G" + std::to_string(seed);
    std::string x = "<vexlo><settings><setting settingsid=\"S\" maxruntime=\"100000\" maxnonimproveiters=\"50\"/>"
                    "</settings><containers><container containerid=\"" +
                    std::string(k.id) + "\" type=\"" + k.type + "\" settingsid=\"S\" depth=\"" +
                    std::to_string(k.length) + "\" width=\"" + std::to_string(k.width) + "\" height=\"" +
                    std::to_string(k.height) + "\" maxweight=\"" + std::to_string(k.maxweight) +
                    "\"/></containers><products>";
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const TBoxType& b = boxes[i];
        char weight[32];
        std::snprintf(weight, sizeof weight, "%.1f", b.weight);
        x += "<product productid=\"P" + std::to_string(i) + "\" length=\"" + std::to_string(b.l) + "\" width=\"" +
             std::to_string(b.w) + "\" height=\"" + std::to_string(b.h) + "\" weight=\"" + weight +
             "\" turnable=\"" + test::XmlBool(b.turnable) + "\" flatok=\"" + test::XmlBool(b.flatok) + "\" sideupok=\"" +
             test::XmlBool(b.sideupok) + "\" endupok=\"" + test::XmlBool(b.endupok) + "\"/>";
    }
    x += "</products><loads><load loadid=\"" + load + "\" numstages=\"1\" threadmask=\"1\"/></loads>"
         "<containerstoload><containertoload loadid=\"" + load + "\" stage=\"1\" containerid=\"" + k.id +
         "\" containernum=\"" + std::to_string(available) + "\" sequence=\"1\"/></containerstoload><productstoload>";
    for (std::size_t i = 0; i < boxes.size(); ++i)
        x += "<producttoload loadid=\"" + load + "\" stage=\"1\" autoid=\"" + std::to_string(i + 1) +
             "\" productid=\"P" + std::to_string(i) + "\" quantity=\"" + std::to_string(boxes[i].count) + "\"/>";
    job.xml = x + "</productstoload></vexlo>";
    return job;
}

TEST(ContainerEngineObviousFit, EveryUnitLoadedInOneContainer) {
    test::TScratch scratch("trv_e2e_cle_obvious_fit_");
    TQualityServer server;
    std::string error;
    ASSERT_TRUE(server.Start(TServerStart{TRV_TREVALO_EXE, scratch.root.string(), 1}, error)) << error;
    TLineClient client(server.Port());
    ASSERT_TRUE(client.Connected());

    // Seeds 1 to 120, thirty jobs of each kind of container. Every seed is judged; a job that fails is named with its whole text, to be sent again.
    for (uint32_t seed = 1; seed <= 120; ++seed) {
        const TObviousJob j = MakeJob(seed);
        const std::string name = "seed " + std::to_string(seed) + " (" + j.kind->type + ")";
        TCheckJob job;
        ASSERT_TRUE(ReadCheckJob(j.xml, job, error)) << name << ": " << error;
        std::string block;
        ASSERT_TRUE(client.Ask("OPTIMIZE " + j.xml, block, kFitAnswerBound)) << name << ": no answer";
        TCheckResult result;
        ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << name << ": " << error << "\n" << block;
        const TCheckReport report = CheckPlan(job, result);
        int64_t unloaded = 0;
        for (const TCheckUnloaded& u : result.unloaded) unloaded += u.quantity;
        int32_t used = 0;
        for (const TCheckLoadedContainer& c : result.containers) used += c.frequency;
        EXPECT_TRUE(report.violations.empty() && unloaded == 0 && used == 1)
            << name << ": " << unloaded << " of " << j.units << " units unloaded, " << used << " containers, "
            << report.violations.size() << " violations"
            << (report.violations.empty() ? std::string()
                                          : " (" + std::string(ViolationKindName(report.violations[0].kind)) +
                                                ": " + report.violations[0].text + ")")
            << "\n" << j.xml;
    }
    EXPECT_EQ(server.Stop(std::chrono::seconds(60)), 0) << server.ConsoleText();
}

}  // namespace
}  // namespace trv
