#include "engine/axle_loads.hpp"

#include <gtest/gtest.h>

#include <vector>

#include "engine/container_shape.hpp"
#include "model/opt_info.hpp"
#include "packing/config_info.hpp"
#include "packing/container_info.hpp"

namespace trv {
namespace {

// Axles at 100 (1000 kg) and 1200 (1500 kg): 2000 kg keep both only with their centre in 650..925.
TEST(AxleLoads, TheLeverRuleAndTheForwardRelief) {
    tAxleLever lever;
    ASSERT_TRUE(AxleLeverOf({{100, 1000}, {1200, 1500}}, lever));
    struct TRow {
        double weight, centre;
        bool within;   // where it stands
        bool ok;       // once moved forward as far as the first axle needs
        double shift;
    };
    const TRow rows[] = {
        {2000, 60, false, true, 590},    // at the back: forward to 650
        {2000, 650, true, true, 0},      // both limits met at the window's ends
        {2000, 925, true, true, 0},
        {2000, 800, true, true, 0},
        {2000, 1000, false, false, 0},   // too far forward: no backward relief
        {3000, 60, false, false, 773.333333333},  // over both limits together: nowhere
        {0, 60, true, true, 0},          // weightless goods load no axle
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(testing::Message() << r.weight << " kg at " << r.centre);
        EXPECT_EQ(AxleLoadsWithin(lever, r.weight, r.centre), r.within);
        const tAxleRelief relief = AxleReliefFor(lever, r.weight, r.centre);
        EXPECT_EQ(relief.ok, r.ok);
        EXPECT_NEAR(relief.shift, r.shift, 1e-6);
    }
    EXPECT_NEAR(RearAxleLoad(lever, 2000, 60), 2072.727272727, 1e-6);
    EXPECT_NEAR(FrontAxleLoad(lever, 2000, 60), -72.727272727, 1e-6);
}

// A single axle, or axles all at one place, carry the whole weight wherever it stands: no shift
// relieves them, and the margins alone place the load. Without axles there is nothing to hold.
TEST(AxleLoads, OneAxleCarriesTheWholeLoad) {
    tAxleLever lever;
    EXPECT_FALSE(AxleLeverOf({}, lever));
    struct TRow {
        const char* name;
        std::vector<tAxleLimit> axles;
        double most;  // what the axles carry together
    };
    const TRow rows[] = {
        {"one axle", {{1200, 4000}}, 4000},
        {"two at one place", {{1200, 4000}, {1200, 2500}}, 5000},
        {"three within the tolerance", {{1200, 4000}, {1200, 2500}, {1200.000001, 3000}}, 7500},
    };
    const tLengthMargins narrow{true, 0.5, 0.6, 1360};  // 680 .. 816
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        ASSERT_TRUE(AxleLeverOf(r.axles, lever));
        EXPECT_TRUE(lever.single);
        EXPECT_DOUBLE_EQ(lever.rearMax, r.most);
        for (const double centre : {60.0, 1200.0, 1350.0}) {
            SCOPED_TRACE(testing::Message() << "centre " << centre);
            EXPECT_DOUBLE_EQ(RearAxleLoad(lever, r.most, centre), r.most);
            EXPECT_DOUBLE_EQ(FrontAxleLoad(lever, r.most, centre), 0);
            EXPECT_TRUE(AxleLoadsWithin(lever, r.most, centre));
            EXPECT_FALSE(AxleLoadsWithin(lever, r.most + 1, centre));
            const tAxleRelief within = AxleReliefFor(lever, r.most, centre);
            EXPECT_TRUE(within.ok);
            EXPECT_EQ(within.shift, 0);
            EXPECT_FALSE(AxleReliefFor(lever, r.most + 1, centre).ok);
            EXPECT_FALSE(LengthShiftFor(&lever, tLengthMargins{}, r.most + 1, centre).ok);
            EXPECT_FALSE(LengthShiftFor(&lever, narrow, r.most + 1, centre).ok);
        }
        const tLengthShift alone = LengthShiftFor(&lever, tLengthMargins{}, r.most, 60);
        EXPECT_TRUE(alone.ok);
        EXPECT_EQ(alone.least, 0);
        EXPECT_EQ(alone.preferred, 0);
        const tLengthShift margins = LengthShiftFor(&lever, narrow, r.most, 60);
        EXPECT_TRUE(margins.ok);
        EXPECT_NEAR(margins.least, 620, 1e-6);
        EXPECT_NEAR(margins.preferred, 688, 1e-6);
    }
}

// Three or more axles are two groups split at the widest gap; a group stands at the mean place of
// its axles and carries its count times its smallest limit (its axles share alike). The order the
// axles come in does not matter.
TEST(AxleLoads, AxlesAsTwoGroups) {
    struct TRow {
        const char* name;
        std::vector<tAxleLimit> axles;
        tAxleLever lever;
    };
    const TRow rows[] = {
        {"two axles", {{100, 1000}, {1200, 1500}}, {100, 1200, 1000, 1500}},
        {"rear tandem", {{100, 3000}, {1200, 4500}, {1300, 99999}}, {100, 1250, 3000, 9000}},
        {"given from the front", {{1300, 99999}, {1200, 4500}, {100, 3000}}, {100, 1250, 3000, 9000}},
        {"twin steer", {{100, 2000}, {200, 2500}, {1200, 8000}}, {150, 1200, 4000, 8000}},
        {"tridem", {{100, 5000}, {1100, 3000}, {1200, 3000}, {1300, 2000}}, {100, 1200, 5000, 6000}},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        tAxleLever lever;
        ASSERT_TRUE(AxleLeverOf(r.axles, lever));
        EXPECT_DOUBLE_EQ(lever.rear, r.lever.rear);
        EXPECT_DOUBLE_EQ(lever.front, r.lever.front);
        EXPECT_DOUBLE_EQ(lever.rearMax, r.lever.rearMax);
        EXPECT_DOUBLE_EQ(lever.frontMax, r.lever.frontMax);
    }
}

// The axles and the centre-of-gravity margins together: one 2,000 kg load on axles at 100 (1,000)
// and 1,200 (1,500) needs its centre in 650..925; margins of the 1,360 length narrow or widen that.
TEST(AxleLoads, OneShiftForTheAxlesAndTheMargins) {
    tAxleLever lever;
    ASSERT_TRUE(AxleLeverOf({{100, 1000}, {1200, 1500}}, lever));
    struct TRow {
        const char* name;
        bool axles;
        tLengthMargins margins;
        double centre;
        bool ok;
        double least, preferred;
    };
    const tLengthMargins none{};
    const tLengthMargins wide{true, 0.01, 0.99, 1360};     // 13.6 .. 1346.4
    const tLengthMargins narrow{true, 0.5, 0.6, 1360};     // 680 .. 816
    const tLengthMargins past{true, 0.7, 0.8, 1360};       // 952 .. 1088: beyond the second axle's reach
    const TRow rows[] = {
        {"axles alone", true, none, 60, true, 590, 590},
        {"wide margins keep the axle shift", true, wide, 60, true, 590, 590},
        {"narrow margins move to their middle", true, narrow, 60, true, 620, 688},
        {"margins past the axles' window", true, past, 60, false, 0, 0},
        {"margins alone", false, narrow, 60, true, 620, 688},
        {"within both", true, narrow, 700, true, 0, 0},
        {"too far forward", true, none, 1000, false, 0, 0},
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(r.name);
        const tLengthShift s = LengthShiftFor(r.axles ? &lever : nullptr, r.margins, 2000, r.centre);
        EXPECT_EQ(s.ok, r.ok);
        if (!r.ok) continue;
        EXPECT_NEAR(s.least, r.least, 1e-6);
        EXPECT_NEAR(s.preferred, r.preferred, 1e-6);
        EXPECT_GE(s.most + 1e-9, s.preferred);
    }
}

// What a tidy step must keep of the axles: a load whose first axle one forward shift can relieve
// keeps its weight rule while it may be moved; one that may not (it holds fixed boxes) only while
// it keeps the axles where it stands, or a step that moved its goods back overloaded the first axle.
TEST(AxleLoads, AShiftRelievesOnlyALoadThatMayBeMoved) {
    TXMLOptInfo options;
    TContainerInfo C{options};
    C.hasAxleLimits = true;
    C.axleLimits = {{100, 1000}, {1200, 1500}};
    // One carton 100 long at the back wall.
    struct TBlock : T3DBaseSpace {
        TBlock() : T3DBaseSpace(100, 100, 100, T3DCoord{0, 0, 0}) {}
        const tConfigInfo* config = nullptr;
        int32_t UnitsAlong(uint8_t) const noexcept { return 1; }
    };
    const TBlock block;
    const std::vector<const TBlock*> blocks{&block};
    struct TRow {
        double centre;
        bool movable, weightOk;
    };
    const TRow rows[] = {
        {60, true, true},     // forward by 590 to 650, room enough ahead
        {60, false, false},   // the same load held where it stands
        {800, true, true},    // within both axles as it stands
        {800, false, true},
        {1000, true, false},  // no shift helps
    };
    for (const TRow& r : rows) {
        SCOPED_TRACE(testing::Message() << "centre " << r.centre << (r.movable ? " movable" : " fixed"));
        EXPECT_EQ(ShapeStateOf(C, blocks, 2000, r.centre, 100, false, 1360, r.movable).weightOk, r.weightOk);
    }
}

}  // namespace
}  // namespace trv
