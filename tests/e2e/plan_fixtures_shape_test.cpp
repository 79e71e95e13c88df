// The container's own shape and rules through the real program, in both engines: steps and lost
// spaces, raised floors, ceiling steps and slopes, profiles that stop before the rear wall, three
// axles, and axles under centre-of-gravity margins. Every answer passes the independent checker
// (nothing inside a lost space, a floor or above a ceiling, nothing floating, every axle within its
// limit, the goods' centre within the margins) and loads every unit, the room on a step or a
// raised deck included.
#include <string>
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class ShapeFixtures : public PlanFixtures {
protected:
    void JudgeAll() {
        const std::vector<TFixtureRow> rows = {
            // A 30-cm step across the first 120 cm: 60 of the 330 stand on it.
            {"step-lost-space-front.xml", 0, 1, 50, true},
            // Two side lost spaces (wheel arches) 40 cm high.
            {"wheel-arches.xml", 0, 1, 50, true},
            // The rear 200 cm raised by 40 (a ramp of 1 cm), and a floor step at one depth.
            {"floor-raised-rear-deck.xml", 0, 1, 50, true},
            {"floor-step-two-points.xml", 0, 1, 50, true},
            // A ceiling step at one depth, a ceiling sloping down forward in two points, and ceiling
            // points that end at depth 121 of 600.
            {"ceiling-step-two-points.xml", 0, 1, 50, true},
            {"ceiling-slope-down-forward.xml", 0, 1, 50, true},
            {"ceiling-points-stop-short.xml", 0, 1, 50, true},
            // A 40 x 40 post through the middle of a layered pallet.
            {"pallet-post.xml", 0, 1, 100, true},
            // Three axles (the rear two a group), and two axles under margins of 1 % and 99 %.
            {"three-axles.xml", 0, 1, 50, true},
            {"axles-with-cog-margins.xml", 0, 1, 50, true},
        };
        for (const TFixtureRow& row : rows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
        // Lost spaces that leave a strip too narrow for any carton (60 x 40 x 40) at a wall: the
        // room in front of (beside) them begins at the wall. A lost space 120 long from width 1
        // across the front: the 288 the 480 behind it takes, six lanes, not five; one along the
        // left wall from depth 1, 80 wide: the 240 of ten rows, not nine. A wall before the front
        // fixed by a floor up to the roof (or a lost space, with two stops) that stays in the
        // frame because the job fixes a box at 480: the room between is loaded too.
        const std::vector<TFixtureRow> lost = {
            {"lost-space-front-from-width-1.xml", 12, 1, 20, true},
            {"lost-space-left-side-from-depth-1.xml", 10, 1, 20, true},
            {"fixed-box-behind-front-floor-wall.xml", 0, 1, 20, true},
            {"lost-wall-front-two-stops-fixed-box.xml", 0, 1, 20, true},
        };
        for (const TFixtureRow& row : lost) {
            Judge(row);
            JudgeJsonTwin(row);
        }
    }

    // Every axle of the loaded container carrying weight shows it: the answer's figure of each of
    // the container's axles, none 0, none above 100 %.
    void JudgeAxleFigures(const char* file, int axles) {
        SCOPED_TRACE(file);
        std::string block;
        TCheckResult result;
        Answer(file, block, result);
        for (int k = 1; k <= 3; ++k) {
            const auto figures = AttributeValues(block, "axle" + std::to_string(k) + "weightperc");
            if (k > axles) {
                EXPECT_TRUE(figures.empty()) << block;
                continue;
            }
            ASSERT_EQ(figures.size(), 1u) << block;
            EXPECT_GT(std::stod(figures.front()), 0) << "axle " << k;
            EXPECT_LE(std::stod(figures.front()), 100 + 1e-6) << "axle " << k;
        }
    }

    // A truck on a single axle of 4,000 kg carries the whole load on it: 4 of the 6 units of 1,000 kg,
    // wherever they stand, from XML and JSON alike, and the answer's figure says the axle is full.
    void JudgeSingleAxle() {
        const TFixtureRow row{"single-axle.xml", 2, 1, 50, true};
        Judge(row);
        JudgeJsonTwin(row);
        std::string block;
        TCheckResult result;
        Answer(row.file, block, result);
        const auto figures = AttributeValues(block, "axle1weightperc");
        ASSERT_EQ(figures.size(), 1u) << block;
        EXPECT_NEAR(std::stod(figures.front()), 100, 1e-6);
        std::string xml = ReadFixture(row.file);
        test::SetXmlAttribute(xml, "setting", "maxruntime", "100000");
        test::SetXmlAttribute(xml, "setting", "maxnonimproveiters", "50");
        std::string answer;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + test::JsonTwinOfXmlJob(xml), answer, kFixtureAnswerBound));
        const nlohmann::json doc = nlohmann::json::parse(ResultDocument(answer), nullptr, false);
        ASSERT_FALSE(doc.is_discarded()) << answer;
        const nlohmann::json& loaded = doc["vexlo"]["loadedcontainers"]["loadedcontainer"];
        ASSERT_TRUE(loaded.is_array() && loaded.size() == 1) << answer;
        EXPECT_NEAR(loaded[0].value("axle1weightperc", -1.0), 100, 1e-6) << answer;
    }
};

TEST_F(ShapeFixtures, ContainerEngine) {
    Start("");
    JudgeAll();
    JudgeAxleFigures("three-axles.xml", 3);
    JudgeAxleFigures("axles-with-cog-margins.xml", 2);
    JudgeSingleAxle();
}

TEST_F(ShapeFixtures, PalletEngine) {
    Start("MPE");
    JudgeAll();
    JudgeAxleFigures("three-axles.xml", 3);
    JudgeAxleFigures("axles-with-cog-margins.xml", 2);
    JudgeSingleAxle();
}

// A zone built from another corner or from the right turns or mirrors the frame the zone is
// built in; the axles stay where they lie along the truck's own length. A truck 1360 long with
// axles at 200 and 1100, 5 units of 800 kg and 40 of 10 kg, one zone over the truck or over its
// rear part (700 to 1360): every plan holds both axles, in both engines, from XML and JSON. The
// axle at 200 may carry 20,000 kg where a frame read unturned put the weight on it. A unit the
// axles refuse is tried further from the zone's start along the truck, across a quarter-turned
// frame: all 45 load from corner 3. From the rear part's back end 43 load (open-faults.md).
TEST_F(ShapeFixtures, AxlesInZonesFromEveryCorner) {
    JudgeInBothEngines({
        {"zone-axles-from-corner-2.xml", 0, 1, 20, true},
        {"zone-axles-from-corner-2-rear-part.xml", -1, 1, 20, true},
        {"zone-axles-from-corner-1-rear-part.xml", 0, 1, 20, true},
        {"zone-axles-from-corner-3.xml", 0, 1, 20, true},
        {"zone-axles-from-right-corner-1-rear-part.xml", -1, 1, 20, true},
        {"zone-axles-from-right-corner-3-rear-part.xml", 0, 1, 20, true},
    });
}

// Centre-of-gravity margins of 40 to 60 % of the length and 30 to 70 % of the width over a truck
// 1360 x 245, 5 units of 800 kg and 40 of 10 kg, one zone over the truck from each corner and from
// the right: every plan loads all and keeps the margins, in both engines, from XML and JSON. Uneven
// margins (20 to 45 %, 55 to 90 %) would show a margin mirrored with the frame. With axles at 200
// and 1100 too, one zone over the truck from corner 3 and one over 300 to 1160 from corner 1: a
// unit raised in the turned or mirrored frame is probed at the job's corners, so none stands with
// a probe point over a hole once the plan is back in the job's frame.
TEST_F(ShapeFixtures, CogMarginsInZonesFromEveryCorner) {
    JudgeInBothEngines({
        {"zone-cog-margins-from-corner-0.xml", 0, 1, 20, true},
        {"zone-cog-margins-from-corner-1.xml", 0, 1, 20, true},
        {"zone-cog-margins-from-corner-2.xml", 0, 1, 20, true},
        {"zone-cog-margins-from-corner-3.xml", 0, 1, 20, true},
        {"zone-cog-margins-from-right-corner-0.xml", 0, 1, 20, true},
        {"zone-cog-margins-from-right-corner-1.xml", 0, 1, 20, true},
        {"zone-cog-margins-from-right-corner-2.xml", 0, 1, 20, true},
        {"zone-cog-margins-from-right-corner-3.xml", 0, 1, 20, true},
        {"zone-cog-margins-uneven-from-corner-2.xml", 0, 1, 20, true},
        {"zone-cog-margins-uneven-from-right-corner-0.xml", 0, 1, 20, true},
        {"zone-cog-margins-uneven-from-right-corner-3.xml", 0, 1, 20, true},
        {"zone-cog-margins-uneven-from-corner-1.xml", 0, 1, 20, true},
        {"zone-cog-margins-axles-from-corner-3.xml", 0, 1, 20, true},
        {"zone-cog-margins-axles-mid-part-from-corner-1.xml", 0, 1, 20, true},
    });
}

// Centre-of-gravity margins where the finished load's move meets the container's shape or a step
// of the build moves weight after the placements judged it: every plan loads all and keeps the
// margins, in both engines, from XML and JSON. On a pallet 120 x 80, 3 cartons of 30 kg and 6 of
// 2 kg under margins of 10 to 30 % of the length (with width margins, and with a lost space at the
// front right corner): the container engine's exchange of boxes, centring or tower step took the
// heavy ones to the middle. Trucks with a lost space across the front end, one along the right
// wall, a raised floor at the front, one zone beside a lost wall from the right at corner 3 and one
// from corner 2 ahead of a lost space: the final move was not made beside the lost space or under
// the profile, or stopped where the move to the margins' middle met the shape.
TEST_F(ShapeFixtures, CogMarginsBesideTheShape) {
    JudgeInBothEngines({
        {"cle-cog-length-margins-pallet.xml", 0, 1, 20, true},
        {"cle-cog-uneven-margins-pallet.xml", 0, 1, 20, true},
        {"pallet-cog-length-margins-lost-space-front.xml", 0, 1, 20, true},
        {"cle-cog-margins-lost-space-rear-no-zone.xml", 0, 1, 20, true},
        {"truck-cog-margins-lost-space-front-end.xml", 0, 1, 20, true},
        {"truck-cog-width-margins-lost-space-right-wall.xml", 0, 1, 20, true},
        {"truck-cog-margins-floor-step.xml", 0, 1, 10, true},
        {"cog-margins-lost-wall-zone-from-right-corner-3.xml", 0, 1, 20, true},
        {"cle-cog-margins-lost-space-drawn-2.xml", 0, 1, 20, true},
    });
}

// A layered pallet whose layers are spread and flipped, under margins of 10 to 30 % of the length
// (120 x 80, 3 or 4 cartons of 30 kg and 6 of 2 kg): each layer is a zone of its own, and the
// finished load's move toward the margins took the spread second layer back onto a carton another
// zone had set beside it, two cartons in one place. Every plan keeps its units apart, in both
// engines, from XML and JSON, and with 3 heavy cartons loads all. The margins themselves are not
// judged here, nor the load of the 4 (one carton is left off): on layered pallets they are still
// missed (open-faults.md).
TEST_F(ShapeFixtures, ZoneMovesUnderMarginsKeepUnitsApart) {
    JudgeInBothEngines({
        {"layered-pallet-spread-flip-cog-margins-zone-move.xml", 0, -1, 20, true, 0, nullptr, "balance"},
        {"layered-pallet-spread-flip-cog-margins-zone-move-four-heavy.xml", -1, -1, 20, true, 0, nullptr, "balance"},
    });
}

// Zones built one after another, each from its own corner or side, under margins of 35 to 65 % (40
// to 60 % along the truck with axles): the goods of a zone built earlier stand where its build put
// them, and the finished load moves every zone within its bounds: a candidate is judged by what all
// those moves can reach, not by the move of the zone being built alone. Heavy goods in the front
// half, light ones in the rear (600 x 240, coded zones 0 to 300 and 300 to 600): 30 of 60 loaded,
// the rear zone's goods left off, and the centre at 33 % in the container engine; three coded
// zones over a truck 1360 long with axles: 43 of 46, the centre at 27 to 33 %; three zones of
// heavy, middle and light goods from corner 3 and from the right: 38 or 40 of 70, the centre at
// 33 to 35 % against 35 in one engine or the other. Every plan loads all and keeps the margins, in
// both engines, from XML and JSON.
TEST_F(ShapeFixtures, CogMarginsOverZonesBuiltOneAfterAnother) {
    JudgeInBothEngines({
        {"zones-heavy-front-light-rear-cog-margins-from-corner-1.xml", 0, 1, 20, true},
        {"zones-heavy-front-light-rear-cog-margins-from-right-corners-0-1.xml", 0, 1, 20, true},
        {"zones-coded-two-cog-margins-from-corners-0-1.xml", 0, 1, 20, true},
        {"zones-coded-three-cog-margins-axles-from-right.xml", 0, 1, 20, true},
        {"zones-three-cog-margins-from-corner-3.xml", 0, 1, 20, true},
        {"zones-three-cog-margins-from-corner-3-right-2.xml", 0, 1, 20, true},
        {"zones-three-cog-margins-from-right-corner-3-corner-2.xml", 0, 1, 20, true},
    });
    // The three coded zones written as JSON by hand, and from corners 0, 1 and 2 (the container
    // engine's middle zone, built in a quarter-turned frame, stood two cartons with a probe of the
    // job's frame over a hole).
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        JudgeJson({"zones-coded-three-cog-margins-axles-from-right.json", 0, 1, 20, true});
        Judge({"zones-coded-three-cog-margins-axles.xml", 0, 1, 20, true});
        TearDown();
    }
}

// The answer's warning that says so, or a failure naming the warnings it has.
void ExpectWarning(const TCheckResult& r, const std::vector<std::string>& parts) {
    for (const std::string& w : r.warnings) {
        bool all = true;
        for (const std::string& part : parts) all = all && w.find(part) != std::string::npos;
        if (all) return;
    }
    std::string said;
    for (const std::string& w : r.warnings) said += "\n  " + w;
    ADD_FAILURE() << "no warning says: " << testing::PrintToString(parts) << "; the answer's:" << said;
}

// The units of `product` the answer leaves off, each said to be left for the margins.
void LeftOffForTheMargins(const TCheckResult& r, const std::string& product, const std::string& line,
                          const std::string& margins) {
    int64_t off = 0;
    for (const TCheckUnloaded& u : r.unloaded)
        if (u.productid == product) off += u.quantity;
    if (off == 0) return;
    ExpectWarning(r, {std::to_string(off) + (off == 1 ? " unit" : " units") + " of product " + product + " (line " + line +
                          ")",
                      "not loaded: the centre-of-gravity margins cannot be kept with", margins});
}

// A fixed box of 2,000 kg at the front of a truck 1360 long, margins 40 to 60 % of the length: the
// goods' centre lies past them, and the 200 kg of cartons cannot bring it back.
void FixedBoxBreaksLength(const TCheckResult& r) {
    test::ExpectFixedPlaces(r, {{"H", 1240, 0, 0, 120, 100, 100}});
    ExpectWarning(r, {"the centre-of-gravity margins of container T #1 are not kept", "along its length, outside the margins 40.00 to 60.00 %",
                      "the fixed boxes it holds stay where the job puts them"});
    LeftOffForTheMargins(r, "C", "2", "along its length 40.00 to 60.00 %");
}
// One unit of 2,000 kg, 100 wide or more, under margins of 10 to 20 % of a width of 245: its centre
// lies at 50 at the least, 20.41 %.
void Unbalanceable(const TCheckResult& r) {
    EXPECT_TRUE(r.blocks.empty());
    ExpectWarning(r, {"1 unit of product H (line 1) is not loaded: the centre-of-gravity margins cannot be kept with it",
                      "across its width 10.00 to 20.00 %"});
}
// A fixed box of 1,000 kg at the left wall under margins of 40 to 60 % of the width: 200 kg of
// cartons at the right wall bring the centre to 29 % at most.
void FixedBoxBreaksWidth(const TCheckResult& r) {
    test::ExpectFixedPlaces(r, {{"H", 240, 0, 0, 120, 80, 100}});
    ExpectWarning(r, {"the centre-of-gravity margins of container T #1 are not kept", "across its width, outside the margins 40.00 to 60.00 %"});
    LeftOffForTheMargins(r, "C", "2", "across its width 40.00 to 60.00 %");
}

// Margins no plan can keep (a fixed box past them, a unit that cannot be balanced) are said in the
// answer's warnings, with the units they leave off, in both engines, from XML and JSON. The
// checker still reports the broken margin: it is true.
TEST_F(ShapeFixtures, CogMarginsNotKeptAreSaid) {
    const std::vector<TFixtureRow> rows = {
        {"cog-margins-fixed-box-breaks-them-warned.xml", -1, 1, 20, true, 0, FixedBoxBreaksLength, "balance"},
        {"cog-margins-fixed-box-breaks-width-warned.xml", -1, 1, 20, true, 0, FixedBoxBreaksWidth, "balance"},
        {"cog-margins-unbalanceable-warned.xml", 1, 1, 20, true, 0, Unbalanceable},
    };
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        for (const TFixtureRow& row : rows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
        JudgeJson({"cog-margins-unbalanceable-warned.json", 1, 1, 20, true, 0, Unbalanceable});
        TearDown();
    }
}

// The pallet engine stood units inside the step and the raised floor at every thread count.
TEST_F(ShapeFixtures, PalletEngineThreads) {
    Start("MPE");
    for (const TFixtureRow& row : {TFixtureRow{"step-lost-space-front.xml", 0, 1, 20, true},
                                   TFixtureRow{"floor-raised-rear-deck.xml", 0, 1, 20, true}})
        for (const char* mask : {"3", "255"}) {
            SCOPED_TRACE(testing::Message() << "threadmask " << mask);
            Judge(row, mask);
        }
}

}  // namespace
}  // namespace trv::plan_fixtures
