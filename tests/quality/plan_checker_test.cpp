// The plan checker on hand-made results: one fault per case, each caught as its own kind; sound
// plans, touching blocks and faults within the tolerance pass.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <sstream>

#include "check_fixture.hpp"

namespace trv {
namespace {

using namespace testing_quality;
using K = TViolationKind;

constexpr const char* kRaisedFloor =
    R"(<floorheights><floorheight container="C" coord="0" height="0"/><floorheight container="C" coord="40" height="0"/>)"
    R"(<floorheight container="C" coord="40" height="5"/><floorheight container="C" coord="100" height="5"/></floorheights>)";

// A step 20 long and 10 wide at the front wall, 5 high.
constexpr const char* kStep =
    R"(<lostspaces><lostspace containerid="C" depth="20" width="10" height="5" depthcrd="80"/></lostspaces>)";

std::string Ceiling(double stepAt, double low) {
    return R"(<ceilingheights><ceilingheight containerid="C" coord="0" height="40"/><ceilingheight containerid="C" coord=")" +
           Dec(stepAt) + R"(" height="40"/><ceilingheight containerid="C" coord=")" + Dec(stepAt) + "\" height=\"" +
           Dec(low) + R"("/><ceilingheight containerid="C" coord="100" height=")" + Dec(low) + "\"/></ceilingheights>";
}

// Two units 5 apart at 60..85 along the length, and a cube on top of them at x.
std::function<void(TPlanSpec&)> SpreadUnitsWithBlockAt(double x) {
    return [x](TPlanSpec& p) {
        TBlockSpec spread;
        spread.nd = 2;
        spread.lengthspread = 5;
        spread.x = 60;
        TBlockSpec top;
        top.x = x;
        top.z = 10;
        p.blocks.push_back(spread);
        p.blocks.push_back(top);
        p.unloaded[0].quantity = 4;
    };
}

TEST(PlanChecker, SoundPlanPasses) {
    const TPlanSpec plan = SoundPlan();
    const TCheckReport r = Check(plan);
    EXPECT_TRUE(r.violations.empty()) << Lines(r);
    ASSERT_EQ(r.containers.size(), 1u);
    EXPECT_EQ(r.containers[0].blocks, 4);
    EXPECT_EQ(r.containers[0].units, 5);
    EXPECT_DOUBLE_EQ(r.containers[0].weight, 18);
    EXPECT_DOUBLE_EQ(r.OverallUtilisation(), 5.0);  // 10,000 of 200,000
    EXPECT_EQ(r.support, (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(r.belowFull + r.belowMinimum + r.unsupported, 0);
}

TEST(PlanChecker, EachFaultIsCaughtAsItsKind) {
    struct Case {
        const char* name;
        std::function<void(TPlanSpec&)> spoil;
        std::vector<K> expected;
    };
    const Case cases[] = {
        {"overlap by 0.01", [](TPlanSpec& p) { p.blocks[2].x = 19.99; }, {K::vkOverlap}},
        {"overlap within the tolerance", [](TPlanSpec& p) { p.blocks[2].x = 19.99995; }, {}},
        {"0.01 beyond the length", [](TPlanSpec& p) { p.blocks[3].x = 80.01; }, {K::vkOutside}},
        {"beyond the length within the tolerance", [](TPlanSpec& p) { p.blocks[3].x = 80.00005; }, {}},
        {"0.01 beyond the width", [](TPlanSpec& p) { p.blocks[2].y = 40.01; }, {K::vkOutside}},
        {"0.01 below the floor", [](TPlanSpec& p) { p.blocks[2].z = -0.01; }, {K::vkOutside}},
        {"0.01 above a lowered container", [](TPlanSpec& p) { p.ctlExtra = R"(overrideheight="19.99")"; },
         {K::vkOutside}},
        {"ceiling steps down inside a block",
         [](TPlanSpec& p) { p.sections = Ceiling(50, 9.99); }, {K::vkOutside}},
        {"ceiling steps down at a block's end", [](TPlanSpec& p) { p.sections = Ceiling(60, 9.99); }, {}},
        {"block on a raised floor",
         [](TPlanSpec& p) {
             p.sections = kRaisedFloor;
             p.blocks[3].z = 5;
         },
         {}},
        {"block sunk into a raised floor", [](TPlanSpec& p) { p.sections = kRaisedFloor; }, {K::vkOutside}},
        {"block in a lost space",
         [](TPlanSpec& p) {
             p.sections = R"(<lostspaces><lostspace containerid="C" depth="10" width="10" height="40" depthcrd="90"/></lostspaces>)";
             p.blocks[3].x = 75;
         },
         {K::vkOutside}},
        {"block on a lost space's top",
         [](TPlanSpec& p) {
             p.sections = kStep;
             p.blocks[1].x = 85;
             p.blocks[1].z = 5;
         },
         {}},
        {"block half on a lost space's top",
         [](TPlanSpec& p) {
             p.sections = kStep;
             p.blocks[1].x = 75;
             p.blocks[1].z = 5;
         },
         {K::vkSupport}},
        {"ceiling points end before the rear wall: the last height holds",
         [](TPlanSpec& p) {
             p.sections = R"(<ceilingheights><ceilingheight containerid="C" coord="0" height="40"/>)"
                          R"(<ceilingheight containerid="C" coord="31" height="9"/></ceilingheights>)";
         },
         {K::vkOutside}},
        {"floating block", [](TPlanSpec& p) { p.blocks[1].z = 10.5; }, {K::vkFloating}},
        {"half-supported block", [](TPlanSpec& p) { p.blocks[1].x = 15; }, {K::vkSupport}},
        {"block over the gap of spread units", SpreadUnitsWithBlockAt(67.5), {K::vkSupport}},
        {"block on one unit of spread units", SpreadUnitsWithBlockAt(75), {}},
        {"spread units either side of a pillar",
         [](TPlanSpec& p) {
             SpreadUnitsWithBlockAt(75)(p);
             p.sections = R"(<lostspaces><lostspace containerid="C" depth="5" width="10" height="40" depthcrd="70"/></lostspaces>)";
         },
         {}},
        {"one unit more than ordered",
         [](TPlanSpec& p) {
             p.blocks[2].nh = 5;
             p.unloaded[1].quantity = 0;
         },
         {K::vkQuantity}},
        {"unloaded figure one too high", [](TPlanSpec& p) { p.unloaded[0].quantity = 8; }, {K::vkQuantity}},
        {"fixed board turned",
         [](TPlanSpec& p) {
             p.blocks[2].orientation = 2;
             p.blocks[2].ul = 10;
             p.blocks[2].uw = 20;
         },
         {K::vkOrientation}},
        {"upright-only carton on its side",
         [](TPlanSpec& p) {
             p.blocks[3].orientation = 5;  // length, height, width: 30 x 10 x 20
             p.blocks[3].ul = 30;
             p.blocks[3].uw = 10;
             p.blocks[3].uh = 20;
         },
         {K::vkOrientation}},
        {"units not of the product's size", [](TPlanSpec& p) { p.blocks[2].uh = 6; }, {K::vkOrientation}},
        {"overweight", [](TPlanSpec& p) { p.maxweight = 17.9; }, {K::vkWeight}},
        {"block shorter than its units", [](TPlanSpec& p) { p.blocks[0].length = 19; }, {K::vkBlockShape}},
        {"block of no line", [](TPlanSpec& p) { p.blocks[2].autoid = 9; }, {K::vkReference, K::vkQuantity}},
        {"block of no loaded container", [](TPlanSpec& p) { p.blocks[3].seqno = 2; }, {K::vkReference}},
        {"container the job does not hold",
         [](TPlanSpec& p) { p.loaded = R"(<loadedcontainer seqno="1" containerid="X"/>)"; }, {K::vkReference}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlanSpec plan = SoundPlan();
        c.spoil(plan);
        const TCheckReport r = Check(plan);
        EXPECT_EQ(Kinds(r), c.expected) << Lines(r);
    }
}

TEST(PlanChecker, ViolationLinesNameTheFigures) {
    TPlanSpec plan = SoundPlan();
    plan.blocks[2].x = 19.99;
    plan.blocks[1].x = 15;
    plan.blocks[1].z = 10;
    const std::string overlap = Lines(Check(plan));
    EXPECT_NE(overlap.find("overlap: block 0 of container 1 (A) and block 2 of container 1 (B) share 0.01 x 10 x 5"),
              std::string::npos)
        << overlap;
    EXPECT_NE(overlap.find("support: block 1 of container 1 (A): 50 % of its bottom supported; nothing carries the "
                           "point (22.5, 7.5) of its unit at (15, 0), support factor 0.75"),
              std::string::npos)
        << overlap;

    // The blocks' own quantities are the result's figure; where they disagree with the units the
    // blocks hold, both are named.
    plan = SoundPlan();
    plan.blocks[0].quantity = 3;
    plan.unloaded[0].quantity = 6;
    const std::string quantity = Lines(Check(plan));
    EXPECT_EQ(quantity,
              "quantity: line 1 (A): ordered 10, 3 in the blocks, 6 reported unloaded; the blocks' own quantities "
              "give 4\n");
}

// A JSON answer writes its numbers with four decimals: seven units 10 long spread by a third make
// 78, written as 7 x 10 + 6 x 1.3333. Read from JSON that is the answer's rounding; from XML, which
// writes 12 digits, and from JSON where the block is off by more, it is a block of the wrong size.
TEST(PlanChecker, BlockSizesAreJudgedToTheDecimalsTheAnswerWrites) {
    TPlanSpec plan;
    TBlockSpec a;
    a.nd = 7;
    a.lengthspread = 1.3333;
    a.length = 78;
    plan.blocks = {a};
    plan.unloaded = {{"A", 1, 3}, {"B", 2, 4}, {"U", 3, 2}};
    const auto json = [](double length) {
        return R"({"vexlo":{"loadedcontainers":{"loadedcontainer":[{"seqno":1,"containerid":"C"}]},)"
               R"("blocks":{"block":[{"containerseqno":1,"block":0,"productid":"A","autoid":1,"configindex":-1,)"
               R"("orientationindex":1,"numdeep":7,"numwide":1,"numhigh":1,"quantity":7.0000,"length":)" +
               Dec(length) +
               R"(,"width":10.0000,"height":10.0000,"depthcoord":0.0000,"widthcoord":0.0000,"heightcoord":0.0000,)"
               R"("unitlength":10.0000,"unitwidth":10.0000,"unitheight":10.0000,"lengthspread":1.3333,)"
               R"("widthspread":0.0000}]},"unloadedproducts":{"unloadedproduct":[{"productid":"A","autoid":1,)"
               R"("quantity":3},{"productid":"B","autoid":2,"quantity":4},{"productid":"U","autoid":3,"quantity":2}]}}})";
    };
    EXPECT_EQ(Kinds(Check(plan)), std::vector<K>{K::vkBlockShape}) << Lines(Check(plan));
    const TCheckReport fromJson = Check(plan.JobXml(), json(78));
    EXPECT_TRUE(fromJson.violations.empty()) << Lines(fromJson);
    EXPECT_EQ(Kinds(Check(plan.JobXml(), json(78.01))), std::vector<K>{K::vkBlockShape});
}

TEST(PlanChecker, SupportFiguresCountEveryBlock) {
    TPlanSpec plan = SoundPlan();
    plan.blocks[1].x = 12.5;  // 75 %: below 100, not below the minimum
    TCheckReport r = Check(plan);
    EXPECT_TRUE(r.violations.empty()) << Lines(r);
    EXPECT_DOUBLE_EQ(r.support[1], 0.75);
    EXPECT_EQ(r.belowFull, 1);
    EXPECT_EQ(r.belowMinimum, 0);

    plan.blocks[1].x = 15;  // 50 %
    plan.blocks.push_back(plan.blocks[1]);
    plan.blocks.back().x = 60;  // nothing below
    plan.unloaded[0].quantity = 6;
    r = Check(plan);
    EXPECT_EQ(Kinds(r), (std::vector<K>{K::vkSupport, K::vkFloating})) << Lines(r);
    EXPECT_EQ(r.belowFull, 2);
    EXPECT_EQ(r.belowMinimum, 2);
    EXPECT_EQ(r.unsupported, 1);

    // A support lower than the bottom counts within the settings' allowed height difference.
    plan = SoundPlan();
    plan.blocks[1].z = 10.5;
    EXPECT_EQ(Kinds(Check(plan)), std::vector<K>{K::vkFloating});
    std::string job = plan.JobXml();
    job.replace(job.find("minsupportrequired"), 0, R"(maxsupportheightdiff="0.5" )");
    EXPECT_TRUE(Check(job, plan.ResultXml()).violations.empty());

    // The container's own set holds, not one without an id that comes first.
    plan = SoundPlan();
    plan.blocks[1].x = 15;  // 50 %
    job = plan.JobXml();
    job.replace(job.find("<setting "), 0, R"(<setting minsupportrequired="0.4"/>)");
    EXPECT_EQ(Kinds(Check(job, plan.ResultXml())), std::vector<K>{K::vkSupport});
}

// Raised units are placed by two diagonal probe points of each bottom unit, not by the share of
// their bottom: a block may rest on less than the minimum share, and a block at the minimum share
// may still have a unit whose probe point stands over nothing.
TEST(PlanChecker, SupportFollowsTheProbeRule) {
    struct Case {
        const char* name;
        std::function<void(TBlockSpec&)> place;  // the cube on top of the first block
        const char* settings;                    // attributes of the container's settings beside the id
        const char* product;                     // more attributes of the cube's product
        std::vector<K> expected;
        int belowMinimum;
    };
    const auto at = [](double x, double y) {
        return [x, y](TBlockSpec& b) {
            b.x = x;
            b.y = y;
        };
    };
    const Case cases[] = {
        // 7.5 x 7.5 of 10 x 10 rest on the block below; both probe points lie on it.
        {"56 % supported, probes carried", at(12.5, 2.5), "", "", {}, 1},
        {"product asks for more than the settings", at(12.5, 2.5), "", R"(minimumsupportfactor="0.8")",
         {K::vkSupport}, 1},
        {"overhang limited in absolute terms", at(12.5, 2.5), R"(absmaxunitoverhang="1")", "", {K::vkSupport}, 1},
        // 75 % of the block rests, but its second unit stands half over nothing.
        {"a unit of a wider block over nothing",
         [](TBlockSpec& b) {
             b.nd = 2;
             b.x = 5;
         },
         "", "", {K::vkSupport}, 0},
        {"the probe near the back over nothing", at(34, 0), "", "", {K::vkSupport}, 1},
        {"up to a minimum of one half only the first probe", at(14.8, 0), R"(minsupportrequired="0.4")", "", {}, 0},
        // The allowed step grows with the height: 0.2625 at 10.5 in a 40 high container.
        {"step growing to the top",
         [](TBlockSpec& b) { b.z = 10.5; },
         R"(maxsupportheightdiff="0" maxsupportheightdiffattop="1")", "", {K::vkFloating}, 1},
        {"step growing enough", [](TBlockSpec& b) { b.z = 10.5; }, R"(maxsupportheightdiffattop="2")", "", {}, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlanSpec plan = SoundPlan();
        c.place(plan.blocks[1]);
        plan.unloaded[0].quantity = 8 - plan.blocks[1].nd;
        std::string job = plan.JobXml();
        std::string settings = c.settings;
        if (settings.find("minsupportrequired") == std::string::npos) settings += R"( minsupportrequired="0.75")";
        const std::string given = R"(minsupportrequired="0.75")";
        job.replace(job.find(given), given.size(), settings);
        job.replace(job.find(R"(weight="5")"), 0, std::string(c.product) + " ");
        const TCheckReport r = Check(job, plan.ResultXml());
        EXPECT_EQ(Kinds(r), c.expected) << Lines(r);
        EXPECT_EQ(r.belowMinimum, c.belowMinimum);
    }
}

// A standing roll's round base is probed at nine tenths of the support factor, as the engines place
// it: 7 of its 10 cm on the block below hold it where a box's front probe misses. (The roll is 12
// high: a roll's axis is its side unlike the other two.)
TEST(PlanChecker, AStandingRollIsProbedAtNineTenthsOfItsFactor) {
    struct Case {
        const char* name;
        const char* product;
        double x;
        std::vector<K> expected;
    };
    const Case cases[] = {
        {"a box 7 of 10 on the block", "A", 13, {K::vkSupport}},
        {"a standing roll 7 of 10 on the block", "R", 13, {}},
        {"a standing roll 6 of 10 on the block", "R", 14, {K::vkSupport}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlanSpec plan = SoundPlan();
        plan.products = R"(<product productid="R" type="Cylinder/Roll/Tube" length="10" width="10" height="12" weight="5"/>)";
        plan.lines = R"(<producttoload autoid="4" productid="R" quantity="1"/>)";
        TBlockSpec& top = plan.blocks[1];
        top.x = c.x;
        top.product = c.product;
        if (std::string(c.product) == "R") {
            top.autoid = 4;
            top.uh = 12;
            plan.unloaded[0].quantity = 8;
        } else {
            plan.unloaded.push_back({"R", 4, 1});
        }
        const TCheckReport r = Check(plan.JobXml(), plan.ResultXml());
        EXPECT_EQ(Kinds(r), c.expected) << Lines(r);
    }
}

// Rolls of different axes are judged as cylinders, not as their boxes: a standing roll (10 across,
// 12 high) and a lying one whose boxes overlap share volume only where the round shapes do. In plan
// the standing roll's circle meets the corner of a lying roll's end (along the length or across);
// in section a standing roll raised on a box 14 high beside a lying roll 20 across stands above its
// widest: at 14 the lying roll reaches 9.17 from its centre line, so the standing roll's edge at
// 19.5 clears it where its box overlaps the lying roll's by 0.5, and at 19 does not.
TEST(PlanChecker, RollsOfDifferentAxesAreJudgedAsCylinders) {
    struct Case {
        const char* name;
        const char* lying;  // L along the length, W across, D 20 across along the length
        double lx, ly;      // the lying roll's corner
        double ry, rz;      // the standing roll's corner across and its bottom (x 10, or 0 in plan)
        std::vector<K> expected;
    };
    const Case cases[] = {
        {"touching a lying roll's end at its corner", "L", 8, 9, 0, 0, {}},
        {"a lying roll's end 1 nearer", "L", 8, 8, 0, 0, {K::vkOverlap}},
        {"touching the corner of a lying roll across", "W", 9, 8, 0, 0, {}},
        {"a lying roll across 1 nearer", "W", 8, 8, 0, 0, {K::vkOverlap}},
        {"raised beside a lying roll, above its widest", "D", 0, 0, 19.5, 14, {}},
        {"raised beside a lying roll, 0.5 nearer", "D", 0, 0, 19, 14, {K::vkOverlap}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlanSpec plan;
        plan.products =
            R"(<product productid="R" type="Cylinder/Roll/Tube" length="10" width="10" height="12" weight="5"/>)"
            R"(<product productid="L" type="Cylinder/Roll/Tube" length="30" width="10" height="10" weight="5"/>)"
            R"(<product productid="W" type="Cylinder/Roll/Tube" length="10" width="30" height="10" weight="5"/>)"
            R"(<product productid="D" type="Cylinder/Roll/Tube" length="30" width="20" height="20" weight="5"/>)"
            R"(<product productid="S" length="20" width="10" height="14" weight="5"/>)";
        const bool raised = c.rz > 0;
        plan.lines = std::string(R"(<producttoload autoid="4" productid="R" quantity="1"/><producttoload autoid="5" productid=")") +
                     c.lying + R"(" quantity="1"/><producttoload autoid="6" productid="S" quantity="1"/>)";
        plan.unloaded = {{"A", 1, 10}, {"B", 2, 4}, {"U", 3, 2}};
        if (!raised) plan.unloaded.push_back({"S", 6, 1});
        TBlockSpec roll;
        roll.product = "R";
        roll.autoid = 4;
        roll.uh = 12;
        roll.x = raised ? 10 : 0;
        roll.y = c.ry;
        roll.z = c.rz;
        TBlockSpec lying;
        lying.product = c.lying;
        lying.autoid = 5;
        const std::string kind = c.lying;
        lying.ul = kind == "W" ? 10 : 30;
        lying.uw = kind == "W" ? 30 : kind == "D" ? 20 : 10;
        lying.uh = kind == "D" ? 20 : 10;
        lying.x = c.lx;
        lying.y = c.ly;
        plan.blocks = {lying, roll};
        if (raised) {
            TBlockSpec box;
            box.product = "S";
            box.autoid = 6;
            box.ul = 20;
            box.uh = 14;
            box.x = 5;
            box.y = 20;
            plan.blocks.push_back(box);
        }
        const TCheckReport r = Check(plan.JobXml(), plan.ResultXml());
        EXPECT_EQ(Kinds(r), c.expected) << Lines(r);
    }
}

// A roll and a box whose boxes overlap are judged by the roll's round shape. A lying roll 20 across
// (along the length, or across) beside a pillar 17 high, under a carton 15 wide on the pillar that
// reaches 5 past it toward the roll: the carton's corner lies 7 above the roll's centre, so the carton's
// edge 7.14 from the centre line across touches the circle, and 9.75 clears it by 2, where the
// boxes overlap; 5.66 sinks the corner 1 into it. A standing roll 10 across meets a cube at its
// corner in plan likewise. As boxes every case overlaps.
TEST(PlanChecker, ARollBesideABoxIsJudgedByItsCircle) {
    struct Case {
        const char* name;
        char roll;     // D lying along the length, E lying across, R standing
        double apart;  // D, E: from the carton's edge to the roll's centre line; R: the cube's corner from its axis, both ways
        int overlaps;
    };
    const Case cases[] = {
        {"a lying roll clear of the carton's corner by 2", 'D', 9.75, 0},
        {"a lying roll touching the carton's corner", 'D', 7.14, 0},
        {"a lying roll with the carton's corner 1 inside", 'D', 5.66, 1},
        {"a roll lying across, clear by 2", 'E', 9.75, 0},
        {"a roll lying across, the corner 1 inside", 'E', 5.66, 1},
        {"a cube touching a standing roll in plan", 'R', 3.54, 0},
        {"a cube 1 inside a standing roll in plan", 'R', 2.83, 1},
    };
    for (const Case& c : cases) {
        for (const bool asBoxes : {false, true}) {
            SCOPED_TRACE(std::string(c.name) + (asBoxes ? ", as boxes" : ""));
            const std::string roll = asBoxes ? "" : R"(type="Cylinder/Roll/Tube" )";
            TPlanSpec plan;
            plan.products = R"(<product productid="D" )" + roll + R"(length="30" width="20" height="20" weight="5"/>)" +
                            R"(<product productid="E" )" + roll + R"(length="20" width="30" height="20" weight="5"/>)" +
                            R"(<product productid="R" )" + roll + R"(length="10" width="10" height="12" weight="5"/>)" +
                            R"(<product productid="P" length="30" width="10" height="17" weight="5"/>)"
                            R"(<product productid="Q" length="30" width="15" height="10" weight="5"/>)"
                            R"(<product productid="S" length="10" width="30" height="17" weight="5"/>)"
                            R"(<product productid="T" length="15" width="30" height="10" weight="5"/>)";
            plan.lines = std::string(R"(<producttoload autoid="4" productid=")") + c.roll +
                         R"(" quantity="1"/><producttoload autoid="5" productid="P" quantity="1"/>)"
                         R"(<producttoload autoid="6" productid="Q" quantity="1"/><producttoload autoid="7" productid="S" quantity="1"/>)"
                         R"(<producttoload autoid="8" productid="T" quantity="1"/>)";
            TBlockSpec r;
            r.product = std::string(1, c.roll);
            r.autoid = 4;
            if (c.roll == 'R') {
                r.uh = 12;
                TBlockSpec cube;  // A, 10 x 10 x 10
                cube.x = cube.y = 5 + c.apart;
                plan.blocks = {r, cube};
                plan.unloaded = {{"A", 1, 9}, {"B", 2, 4}, {"U", 3, 2}};
            } else {
                // The pillar and the carton from 0 across the roll's axis, the roll from 15 - 10 + apart.
                const bool along = c.roll == 'D';
                TBlockSpec pillar, carton;
                pillar.product = along ? "P" : "S";
                pillar.autoid = along ? 5 : 7;
                carton.product = along ? "Q" : "T";
                carton.autoid = along ? 6 : 8;
                (along ? pillar.uw : pillar.ul) = 10;
                (along ? pillar.ul : pillar.uw) = 30;
                pillar.uh = 17;
                (along ? carton.uw : carton.ul) = 15;
                (along ? carton.ul : carton.uw) = 30;
                carton.uh = 10;
                carton.z = 17;
                (along ? r.ul : r.uw) = 30;
                (along ? r.uw : r.ul) = 20;
                r.uh = 20;
                (along ? r.y : r.x) = 5 + c.apart;
                plan.blocks = {pillar, carton, r};
                plan.unloaded = {{"A", 1, 10}, {"B", 2, 4}, {"U", 3, 2}};
            }
            const TCheckReport report = Check(plan);
            EXPECT_EQ(report.Count(K::vkOverlap), asBoxes ? 1 : c.overlaps) << Lines(report);
        }
    }
}

// Four units of a 10 x 12 x 18 product turned against each other in the width-height plane (or
// the length-height plane), from x = 70: upright, lying beside it, lying on the upright one over
// the hole in the middle, upright on the lying one. The upper lying unit rests on 12 of its 18.
// uprightInRow: the lower upright unit is the last of a block of two uprights, as blocks are
// merged after the pattern was placed.
// across: 0, the pattern's units stand alone across its plane; 1, the bottom upright unit is one of
// a row of two across it (merged with a neighbour after the pattern was placed); 2, all four are.
TPlanSpec UprightPinwheel(bool alongLength, bool mirrored, bool withTopPartner, bool uprightInRow = false,
                          int across = 0) {
    TPlanSpec p;
    p.products = R"(<product productid="P" length="10" width="12" height="18" weight="1"/>)";
    const int units = 4 + (uprightInRow ? 1 : 0) + (across == 1 ? 1 : across == 2 ? 4 : 0);
    p.lines = R"(<producttoload autoid="4" productid="P" quantity=")" + std::to_string(units) + R"("/>)";
    p.unloaded = {{"A", 1, 10}, {"B", 2, 4}, {"U", 3, 2}};
    // Offsets across the plane of the pinwheel (along its axis), bottom, upright or lying.
    const struct {
        double at, z;
        bool upright;
    } slots[] = {{0, 0, true}, {12, 0, false}, {0, 18, false}, {18, 12, true}};
    for (const auto& s : slots) {
        if (!withTopPartner && s.z == 12) {
            p.unloaded.push_back({"P", 4, across == 2 ? 2 : 1});
            continue;
        }
        TBlockSpec b;
        b.product = "P";
        b.autoid = 4;
        const double e = s.upright ? 12 : 18;  // extent along the pinwheel's axis
        const bool row = uprightInRow && s.at == 0 && s.z == 0;
        // A row of two reaches one unit further away from the pattern.
        const double at = mirrored ? 30 - s.at - e : s.at - (row ? e : 0);
        b.orientation = alongLength ? (s.upright ? 2 : 6) : (s.upright ? 1 : 5);
        b.ul = alongLength ? e : 10;
        b.uw = alongLength ? 10 : e;
        b.uh = s.upright ? 18 : 12;
        (alongLength ? b.nd : b.nw) = row ? 2 : 1;
        if (across == 2 || (across == 1 && s.z == 0 && s.upright)) (alongLength ? b.nw : b.nd) = 2;
        // Room for the row inside the 100 x 50 container.
        const double shift = !uprightInRow ? 0 : alongLength ? (mirrored ? -12 : 0) : (mirrored ? 0 : 12);
        b.x = 70 + (alongLength ? at + shift : 0);
        b.y = alongLength ? 0 : at + shift;
        b.z = s.z;
        p.blocks.push_back(b);
    }
    return p;
}

TEST(PlanChecker, UprightPinwheelCarriesItsUpperUnit) {
    for (const bool along : {false, true})
        for (const bool mirrored : {false, true}) {
            SCOPED_TRACE(std::string(along ? "along" : "across") + (mirrored ? ", mirrored" : ""));
            EXPECT_EQ(Kinds(Check(UprightPinwheel(along, mirrored, true))), std::vector<K>{});
            EXPECT_EQ(Kinds(Check(UprightPinwheel(along, mirrored, true, true))), std::vector<K>{});
            // Rows across the pattern's plane: the upright unit merged with a neighbour, or all four.
            for (const int across : {1, 2}) {
                const TCheckReport r = Check(UprightPinwheel(along, mirrored, true, false, across));
                EXPECT_EQ(Kinds(r), std::vector<K>{}) << "rows across: " << across << "\n" << Lines(r);
                EXPECT_EQ(r.belowMinimum, 0) << "the upper lying units stand on the pattern";
            }
            // Without the unit that completes the pattern the lying unit is a block of its own.
            EXPECT_EQ(Kinds(Check(UprightPinwheel(along, mirrored, false))), std::vector<K>{K::vkSupport});
            EXPECT_EQ(Kinds(Check(UprightPinwheel(along, mirrored, false, false, 2))), std::vector<K>{K::vkSupport});
            EXPECT_EQ(Check(UprightPinwheel(along, mirrored, false, false, 2)).belowMinimum, 1);
        }
}

TEST(PlanChecker, FrequencyCountsEveryCopy) {
    TPlanSpec plan = SoundPlan();
    plan.loaded = R"(<loadedcontainer seqno="1" containerid="C" frequency="2"/>)";
    EXPECT_EQ(Kinds(Check(plan)), (std::vector<K>{K::vkQuantity, K::vkQuantity, K::vkQuantity}));
    plan.unloaded = {{"A", 1, 4}, {"B", 2, 2}};
    const TCheckReport r = Check(plan);
    EXPECT_TRUE(r.violations.empty()) << Lines(r);
    std::ostringstream out;
    WriteCheckReport(out, TCheckResult{}, r, false);
    EXPECT_NE(out.str().find("summary containers=1 blocks=4 units=10 utilisation=5 "), std::string::npos)
        << out.str();
}

TEST(PlanChecker, ConfigurationsAndGivenOrientationsDefineTheUnits) {
    TPlanSpec plan = SoundPlan();
    // A tray of six units, 30 x 20 x 10 of weight 12, which may lie flat or turned, never on end.
    plan.products = R"(<product productid="T" length="5" width="5" height="5" weight="1" useconfigs="true"/>)"
                    R"(<product productid="O" length="10" width="20" height="30" weight="1"/>)";
    plan.sections = R"(<configs><config productid="T" configindex="1" numunits="6" length="30" width="20" height="10" weight="12"/></configs>)"
                    R"(<orientations><orientation productid="O" orientationnum="1" length="10" width="20" height="30" allowed="false"/>)"
                    R"(<orientation productid="O" orientationnum="3" length="30" width="20" height="10" allowed="true"/></orientations>)";
    plan.lines = R"(<producttoload autoid="4" productid="T" quantity="12"/><producttoload autoid="5" productid="O" quantity="1"/>)";
    TBlockSpec tray;
    tray.product = "T";
    tray.autoid = 4;
    tray.config = 1;
    tray.orientation = 2;
    tray.ul = 20;
    tray.uw = 30;
    tray.nh = 2;
    tray.x = 60;
    TBlockSpec o;
    o.product = "O";
    o.autoid = 5;
    o.orientation = 3;
    o.ul = 30;
    o.uw = 20;
    o.x = 60;
    o.y = 30;
    plan.blocks.push_back(tray);
    plan.blocks.push_back(o);
    TCheckReport r = Check(plan);
    EXPECT_TRUE(r.violations.empty()) << Lines(r);
    EXPECT_EQ(r.containers[0].units, 5 + 12 + 1);
    EXPECT_DOUBLE_EQ(r.containers[0].weight, 18 + 24 + 1);

    plan.blocks[4].orientation = 3;  // on end: 10 x 20 x 30
    plan.blocks[4].ul = 10;
    plan.blocks[4].uw = 20;
    plan.blocks[4].uh = 15;
    plan.blocks[5].orientation = 1;  // given, but not allowed
    plan.blocks[5].ul = 10;
    plan.blocks[5].uh = 30;
    plan.blocks[5].config = 2;  // a configuration the product lacks
    r = Check(plan);
    EXPECT_EQ(Kinds(r), (std::vector<K>{K::vkOrientation, K::vkReference, K::vkQuantity})) << Lines(r);
    plan.blocks[5].config = -1;
    EXPECT_EQ(Kinds(Check(plan)), (std::vector<K>{K::vkOrientation, K::vkOrientation})) << Lines(Check(plan));
}

// A line's own orientations replace the product's: a rod 30 x 10 x 5 whose line allows only
// orientation 6 (on its side, turned: 5 x 30 x 10); the product's stacking rules stay.
TEST(PlanChecker, LineOrientationsReplaceTheProducts) {
    TPlanSpec plan = SoundPlan();
    plan.products = R"(<product productid="R" length="30" width="10" height="5" weight="1" maxstack="1"/>)";
    plan.lines = R"(<producttoload autoid="4" productid="R" quantity="2" orientations="6"/>)";
    TBlockSpec rod;
    rod.product = "R";
    rod.autoid = 4;
    rod.orientation = 6;
    rod.ul = 5;
    rod.uw = 30;
    rod.x = 60;
    plan.blocks.push_back(rod);
    plan.unloaded.push_back({"R", 4, 1});
    TCheckReport r = Check(plan);
    EXPECT_TRUE(r.violations.empty()) << Lines(r);

    struct Case {
        const char* name;
        int orientation;
        double ul, uw, uh;
        int nh;
        std::vector<K> expected;
    };
    const Case cases[] = {
        // Orientation 5 has the same flags as 6 but the line forbids it.
        {"on its side, not turned", 5, 30, 5, 10, 1, {K::vkOrientation}},
        // Lying flat: allowed by the product, not by the line.
        {"flat", 1, 30, 10, 5, 1, {K::vkOrientation}},
        // Two on one another: the product's maximum stack of 1 still holds.
        {"stacked", 6, 5, 30, 10, 2, {K::vkStacking}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TPlanSpec spoilt = plan;
        TBlockSpec& b = spoilt.blocks.back();
        b.orientation = c.orientation;
        b.ul = c.ul;
        b.uw = c.uw;
        b.uh = c.uh;
        b.nh = c.nh;
        if (c.nh == 2) spoilt.unloaded.pop_back();
        r = Check(spoilt);
        EXPECT_EQ(Kinds(r), c.expected) << Lines(r);
    }
}

TEST(PlanChecker, DenseSoundPlanPasses) {
    const auto plan = quality_fixture::MakeDensePlan(12, 6, 5);
    const TCheckReport r = Check(plan.job, plan.result);
    EXPECT_TRUE(r.violations.empty()) << Lines(r);
    EXPECT_EQ(r.containers[0].blocks, plan.blocks);
    EXPECT_NEAR(r.OverallUtilisation(), 100, 1e-9);
    EXPECT_EQ(r.belowFull, 0);
}

TEST(PlanChecker, DenseOverlapsAreFound) {
    // Every second block of the bottom layer pushed 0.01 into its neighbour behind it: one overlap
    // each, and a gap under the block above it.
    auto plan = quality_fixture::MakeDensePlan(4, 3, 2);
    TCheckResult result;
    TCheckJob job;
    std::string error;
    ASSERT_TRUE(ReadCheckJob(plan.job, job, error));
    ASSERT_TRUE(ReadCheckResult(plan.result, result, error));
    const double cx = 587.0 / 4;
    for (TCheckBlock& b : result.blocks)
        if (b.heightcoord == 0 && int(std::lround(b.depthcoord / cx)) % 2 == 1) b.depthcoord -= 0.01;
    const TCheckReport r = CheckPlan(job, result);
    EXPECT_EQ(r.Count(K::vkOverlap), 2 * 3);
    EXPECT_EQ(r.violations.size(), 6u) << Lines(r);
    EXPECT_EQ(r.belowFull, 6);
    EXPECT_EQ(r.belowMinimum, 0);
}

}  // namespace
}  // namespace trv
