// The container's own shape and axle rules on drawn jobs, through the real program with each engine:
// trucks with lost spaces (steps at either wall, wheel arches, a pillar, a side step), floor
// profiles (a raised deck, a step or a slope), ceiling profiles (a step, a slope, points that stop
// short), two or three axles with and without centre-of-gravity margins, and layered or free
// pallets with a post through them. Every answer must pass the independent checker (nothing in a
// lost space, a floor or above a ceiling, nothing floating, every axle within its limit, a carried
// unit on its probe points) and keep the margins; jobs without axles are at most a fifth full and
// must come back whole. The seeds walk the whole 32-bit range from a fixed first one (TRV_SHAPE_SEED
// pins another, TRV_FRESH_SEEDS draws one); every failure names its seed and its job. The searches are
// bounded by iterations, so a seed's answer repeats.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "quality/check_documents.hpp"
#include "quality/plan_checker.hpp"
#include "quality/server_session.hpp"
#include "scratch_folder.hpp"
#include "seeded_draw.hpp"

namespace trv {
namespace {

constexpr auto kShapeAnswerBound = std::chrono::seconds(240);

std::string N(double v) { return std::to_string(static_cast<int64_t>(v)); }

struct TShapeJob {
    std::string name;
    std::string xml;
    bool mustLoadAll = true;
    double cogBack = 0, cogFront = 100;  // per cent of the length
    double length = 0;
};

// A lost space at (l, w, h) of size (dl, dw, dh).
std::string Lost(double l, double w, double h, double dl, double dw, double dh, bool noStacking) {
    return "<lostspace containerid=\"K\" depthcrd=\"" + N(l) + "\" widthcrd=\"" + N(w) + "\" heightcrd=\"" + N(h) +
           "\" depth=\"" + N(dl) + "\" width=\"" + N(dw) + "\" height=\"" + N(dh) + "\" nostacking=\"" +
           test::XmlBool(noStacking) + "\"/>";
}

std::string Points(const char* tag, const std::vector<std::pair<double, double>>& points) {
    std::string s;
    for (const auto& [coord, height] : points)
        s += std::string("<") + tag + " containerid=\"K\" coord=\"" + N(coord) + "\" height=\"" + N(height) + "\"/>";
    return s;
}

// Cartons of 1 to 3 kinds, their volume at most `share` of `room`, their weight per unit given.
std::string Cartons(test::TSeededDraw& d, double room, double share, double weight, int32_t& units,
                    std::string& lines) {
    std::string products;
    const int32_t kinds = d.Range(1, 3);
    double left = room * share;
    units = 0;
    for (int32_t k = 0; k < kinds; ++k) {
        const int32_t l = d.Range(3, 8) * 10, w = d.Range(2, 6) * 10, h = d.Range(2, 5) * 10;
        const int32_t n = std::min(d.Range(5, 60), static_cast<int32_t>(left / kinds / (double(l) * w * h)));
        if (n < 1) continue;
        const std::string id = "P" + std::to_string(k);
        products += "<product productid=\"" + id + "\" length=\"" + std::to_string(l) + "\" width=\"" +
                    std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" weight=\"" + N(weight) + "\"/>";
        lines += "<producttoload loadid=\"L\" autoid=\"" + std::to_string(k + 1) + "\" productid=\"" + id +
                 "\" quantity=\"" + std::to_string(n) + "\"/>";
        units += n;
    }
    return products;
}

std::string Job(const std::string& setting, const std::string& container, const std::string& sections,
                const std::string& products, const std::string& lines) {
    return "<vexlo><settings><setting settingsid=\"S\" maxruntime=\"100000\" maxnonimproveiters=\"12\" " + setting +
           "/></settings><containers>" + container + "</containers>" + sections + "<products>" + products +
           "</products><loads><load loadid=\"L\" threadmask=\"1\"/></loads><containerstoload><containertoload "
           "loadid=\"L\" containerid=\"K\" containernum=\"1\"/></containerstoload><productstoload>" +
           lines + "</productstoload></vexlo>";
}

// A truck with a drawn shape, and axles on every second one.
TShapeJob TruckJob(uint32_t seed) {
    test::TSeededDraw d(seed, 83);
    TShapeJob job;
    const double L = d.Range(6, 13) * 100, W = 240, H = d.Range(23, 27) * 10;
    job.length = L;
    std::string lost, floor, ceiling, axles, setting;
    std::string what;
    const int32_t lostKind = d.Range(0, 5);
    const bool noStacking = d.Chance(25);
    switch (lostKind) {
        case 1:  // a step at the back wall, full width
            lost = Lost(0, 0, 0, d.Range(5, 15) * 10, W, d.Range(2, 5) * 10, noStacking);
            what += " step at the back";
            break;
        case 2:  // a step at the front wall
            lost = Lost(L - 120, 0, 0, 120, W, d.Range(2, 5) * 10, noStacking);
            what += " step at the front";
            break;
        case 3: {  // wheel arches at both sides
            const double at = d.Range(2, 6) * 100, h = d.Range(2, 4) * 10;
            lost = Lost(at, 0, 0, 100, 30, h, noStacking) + Lost(at, W - 30, 0, 100, 30, h, noStacking);
            what += " wheel arches";
            break;
        }
        case 4:  // a pillar
            lost = Lost(d.Range(1, 4) * 100, d.Range(4, 16) * 10, 0, 30, 30, H, true);
            what += " pillar";
            break;
        case 5:  // a side step along one wall
            lost = Lost(0, W - 50, 0, L, 50, d.Range(3, 6) * 10, noStacking);
            what += " side step";
            break;
        default: break;
    }
    switch (d.Range(0, 3)) {
        case 1: {  // a raised deck, stepping up at one depth or over a short ramp
            const double at = d.Range(3, static_cast<int32_t>(L / 100) - 1) * 100, h = d.Range(2, 5) * 10;
            const double ramp = d.Chance(50) ? 0 : d.Range(1, 20);
            floor = Points("floorheight", {{0, 0}, {at - ramp, 0}, {at, h}, {L, h}});
            what += " raised deck";
            break;
        }
        case 2: {  // a slope up toward the front; a unit stands on it within the allowed step
            floor = Points("floorheight", {{0, 0}, {L, d.Range(1, 3) * 10}});
            setting += " maxsupportheightdiff=\"5\"";
            what += " sloped floor";
            break;
        }
        default: break;
    }
    switch (d.Range(0, 3)) {
        case 1: {
            const double at = d.Range(2, static_cast<int32_t>(L / 100) - 1) * 100;
            const double low = H - d.Range(4, 10) * 10;
            ceiling = d.Chance(50) ? Points("ceilingheight", {{0, H}, {at, H}, {at, low}, {L, low}})
                                   : Points("ceilingheight", {{0, low}, {at, low}, {at, H}, {L, H}});
            what += " ceiling step";
            break;
        }
        case 2:
            ceiling = Points("ceilingheight", {{0, H}, {L, H - d.Range(4, 10) * 10}});
            what += " sloped ceiling";
            break;
        case 3:
            ceiling = Points("ceilingheight", {{0, H - d.Range(4, 8) * 10}, {d.Range(1, 3) * 100, H}});
            what += " ceiling points stop short";
            break;
        default: break;
    }
    const bool withAxles = seed % 2 == 0;
    const double unitWeight = d.Range(5, 40);
    std::string lines;
    int32_t units = 0;
    const std::string products = Cartons(d, L * W * (H - 100), withAxles ? 0.12 : 0.2, unitWeight, units, lines);
    if (withAxles) {
        job.mustLoadAll = false;
        // Limits that hold the goods' weight with its centre anywhere in [lo, hi].
        const double G = std::max(1.0, unitWeight * units);
        const double lo = L * d.Range(20, 45) / 100.0, hi = lo + L * d.Range(15, 30) / 100.0;
        const double a = L * d.Range(3, 12) / 100.0, b = L * d.Range(80, 92) / 100.0;
        std::vector<std::pair<double, double>> places;  // position, limit
        switch (d.Range(0, 2)) {
            case 0: {
                const double nearMax = G * (b - lo) / (b - a), farMax = G * (hi - a) / (b - a);
                places = {{a, nearMax}, {b, farMax}};
                what += " two axles";
                break;
            }
            case 1: {  // a rear tandem: the far group at b + 50, shared alike
                const double far = b + 50;
                const double nearMax = G * (far - lo) / (far - a), farMax = G * (hi - a) / (far - a) / 2;
                places = {{a, nearMax}, {b, farMax}, {b + 100, farMax * d.Range(100, 300) / 100.0}};
                what += " three axles";
                break;
            }
            default: {  // twin steer
                const double near = a + 50;
                const double nearMax = G * (b - lo) / (b - near) / 2, farMax = G * (hi - near) / (b - near);
                places = {{a, nearMax * d.Range(100, 200) / 100.0}, {a + 100, nearMax}, {b, farMax}};
                what += " twin steer";
                break;
            }
        }
        axles = "<axles>";
        for (const auto& [p, m] : places)
            axles += "<axle containerid=\"K\" depthcrd=\"" + N(p) + "\" maxweight=\"" + N(std::ceil(m)) + "\"/>";
        axles += "</axles>";
        if (d.Chance(50)) {
            job.cogBack = d.Range(1, static_cast<int32_t>(lo * 100 / L));
            job.cogFront = d.Range(static_cast<int32_t>(hi * 100 / L) + 1, 99);
            setting += " lengthcogbackmargin=\"" + N(job.cogBack) + "\" lengthcogfrontmargin=\"" + N(job.cogFront) + "\"";
            what += " and margins";
        }
    }
    const std::string container = "<container containerid=\"K\" type=\"Truck\" settingsid=\"S\" depth=\"" + N(L) +
                                  "\" width=\"" + N(W) + "\" height=\"" + N(H) + "\" maxweight=\"99999\"/>";
    std::string sections;
    if (!lost.empty()) sections += "<lostspaces>" + lost + "</lostspaces>";
    if (!floor.empty()) sections += "<floorheights>" + floor + "</floorheights>";
    if (!ceiling.empty()) sections += "<ceilingheights>" + ceiling + "</ceilingheights>";
    sections += axles;
    job.xml = Job(setting, container, sections, products, lines);
    job.name = "truck" + what + ", seed " + std::to_string(seed);
    return job;
}

// A pallet, in layers or not, with a post through it.
TShapeJob PalletJob(uint32_t seed) {
    test::TSeededDraw d(seed, 89);
    TShapeJob job;
    const double L = 120, W = 80, H = d.Range(12, 18) * 10;
    job.length = L;
    const double side = d.Range(2, 4) * 10;
    const std::string lost = Lost(d.Range(0, static_cast<int32_t>(L - side) / 10) * 10,
                                  d.Range(0, static_cast<int32_t>(W - side) / 10) * 10, 0, side, side, H, true);
    const bool layers = d.Chance(50);
    std::string lines;
    int32_t units = 0;
    const std::string products = Cartons(d, (L * W - side * side) * H, 0.2, d.Range(1, 5), units, lines);
    const std::string container = "<container containerid=\"K\" type=\"Pallet\" settingsid=\"S\" depth=\"" + N(L) +
                                  "\" width=\"" + N(W) + "\" height=\"" + N(H) + "\" maxweight=\"99999\" loadinlayers=\"" +
                                  test::XmlBool(layers) + "\" mixedlayers=\"" + test::XmlBool(layers) + "\"/>";
    job.xml = Job("", container, "<lostspaces>" + lost + "</lostspaces>", products, lines);
    job.name = std::string("pallet") + (layers ? " in layers" : "") + " with a post, seed " + std::to_string(seed);
    return job;
}

// The centre of the goods along the length within the margins, read from the answer.
void ExpectWithinMargins(const TShapeJob& j, const TCheckJob& job, const TCheckResult& result) {
    if (j.cogBack <= 0 && j.cogFront >= 100) return;
    double weight = 0, moment = 0;
    for (const TCheckBlock& b : result.blocks) {
        double unit = 0;
        for (const TCheckProduct& p : job.products)
            if (p.productid == b.productid) unit = p.weight;
        weight += unit * b.quantity;
        moment += unit * b.quantity * (b.depthcoord + b.length / 2);
    }
    if (weight <= 0) return;
    const double c = moment / weight / j.length * 100;
    EXPECT_GE(c, j.cogBack - 1e-6) << j.name;
    EXPECT_LE(c, j.cogFront + 1e-6) << j.name;
}

TEST(ShapeProperty, ShapesAndAxlesHeldInBothEnginesOnDrawnJobs) {
    const uint32_t first = test::FirstPropertySeed("TRV_SHAPE_SEED", 3141592653u);
    SCOPED_TRACE(testing::Message() << "TRV_SHAPE_SEED=" << first);
    std::vector<TShapeJob> jobs;
    for (uint32_t k = 0; k < 8; ++k) jobs.push_back(TruckJob(first + k * 2654435761u));
    for (uint32_t k = 0; k < 3; ++k) jobs.push_back(PalletJob(first + (8 + k) * 2654435761u));
    // Seeds that once failed: a move off a step or into a slope, a tidy step or a tower move that left
    // no shift for the axles, a probe point on an edge read in a mirrored container, a pallet
    // candidate adjusted into a post, stacks kept off a gently rising floor.
    for (const uint32_t seed : {850507882u, 1149162180u, 294738732u, 3674733736u, 1222470872u, 2621049548u,
                                208566646u, 633021058u, 2660829510u, 4077517735u})
        jobs.push_back(TruckJob(seed));
    for (const uint32_t seed : {2650674308u, 792752959u}) jobs.push_back(PalletJob(seed));
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        test::TScratch scratch("trv_e2e_shape_property_");
        TQualityServer server;
        TServerStart start{TRV_TREVALO_EXE, scratch.root.string(), 1};
        start.featureCode = engine;
        std::string error;
        ASSERT_TRUE(server.Start(start, error)) << error;
        TLineClient client(server.Port());
        ASSERT_TRUE(client.Connected());
        for (const TShapeJob& j : jobs) {
            TCheckJob job;
            ASSERT_TRUE(ReadCheckJob(j.xml, job, error)) << j.name << ": " << error;
            std::string block;
            ASSERT_TRUE(client.Ask("OPTIMIZE " + j.xml, block, kShapeAnswerBound)) << j.name << ": no answer";
            TCheckResult result;
            ASSERT_TRUE(ReadCheckResult(ResultDocument(block), result, error)) << j.name << ": " << error << "\n" << block;
            const TCheckReport report = CheckPlan(job, result);
            for (const TViolation& v : report.violations)
                ADD_FAILURE() << j.name << ": " << ViolationKindName(v.kind) << ": " << v.text << "\n" << j.xml;
            ExpectWithinMargins(j, job, result);
            if (j.mustLoadAll) {
                int64_t unloaded = 0;
                for (const TCheckUnloaded& u : result.unloaded) unloaded += u.quantity;
                EXPECT_EQ(unloaded, 0) << j.name << "\n" << j.xml;
            }
        }
        EXPECT_EQ(server.Stop(std::chrono::seconds(60)), 0) << server.ConsoleText();
    }
}

}  // namespace
}  // namespace trv
