// Boxes the job fixes beyond the plain cases: boxes of one product that the engines join into one
// block, more boxes fixed for a line than it orders, and boxes refused for a reason the answer names. Through the
// real program with each engine, from XML and as the JSON twin; the checker judges every answer.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures::fixed_more {
namespace {

class FixedBoxMoreFixtures : public PlanFixtures {
protected:
    void JudgeEveryRow();
};

int64_t UnitsLoaded(const TCheckResult& r) {
    int64_t n = 0;
    for (const TCheckBlock& b : r.blocks) n += int64_t{b.numdeep} * b.numwide * b.numhigh;
    return n;
}

// The line orders `ordered` units of K; the boxes past it are refused, each with a warning saying so,
// and never loaded on top of the order.
void OnlyWhatTheLineOrders(const TCheckResult& r, int64_t ordered, const std::vector<test::TFixedPlace>& held,
                           std::size_t refused) {
    EXPECT_EQ(UnitsLoaded(r), ordered);
    test::ExpectFixedPlaces(r, held);
    ASSERT_EQ(r.warnings.size(), refused);
    for (const std::string& w : r.warnings) {
        EXPECT_NE(w.find("fixed box of product K "), std::string::npos) << w;
        EXPECT_NE(w.find("is not held: its line orders " + std::to_string(ordered) + " units"), std::string::npos) << w;
        EXPECT_EQ(w.find("loaded freely"), std::string::npos) << w;
    }
}

// Three boxes for a line of 2.
void ThreeForTwo(const TCheckResult& r) {
    OnlyWhatTheLineOrders(r, 2, {{"K", 0, 0, 0, 60, 40, 40}, {"K", 300, 0, 0, 60, 40, 40}}, 1);
}
// Two boxes for a line of 1 that has no autoid: the box belongs to the product's first line.
void TwoForOne(const TCheckResult& r) { OnlyWhatTheLineOrders(r, 1, {{"K", 0, 0, 0, 60, 40, 40}}, 1); }

// Every place holds a unit of the product in the fixed size, whichever block it is part of (the
// checker compares numfixed with the boxes held); no warning but the `refused` ones.
void UnitsAt(const TCheckResult& r, const std::string& product, double l, double w, double h,
             const std::vector<std::vector<double>>& places, const std::vector<std::string>& refused = {}) {
    for (const std::vector<double>& at : places) {
        bool held = false;
        for (const TCheckBlock& b : r.blocks) {
            if (b.productid != product) continue;
            const double ul = b.length / std::max(1, b.numdeep), uw = b.width / std::max(1, b.numwide),
                         uh = b.height / std::max(1, b.numhigh);
            if (std::abs(ul - l) > test::kPlanTolerance || std::abs(uw - w) > test::kPlanTolerance ||
                std::abs(uh - h) > test::kPlanTolerance)
                continue;
            for (int i = 0; i < b.numdeep; ++i)
                for (int j = 0; j < b.numwide; ++j)
                    for (int k = 0; k < b.numhigh; ++k)
                        held = held || (std::abs(b.depthcoord + i * ul - at[0]) < test::kPlanTolerance &&
                                        std::abs(b.widthcoord + j * uw - at[1]) < test::kPlanTolerance &&
                                        std::abs(b.heightcoord + k * uh - at[2]) < test::kPlanTolerance);
        }
        EXPECT_TRUE(held) << product << " fixed at " << at[0] << "/" << at[1] << "/" << at[2] << " is not there";
    }
    ASSERT_EQ(r.warnings.size(), refused.size());
    for (std::size_t i = 0; i < refused.size(); ++i)
        EXPECT_NE(r.warnings[i].find(refused[i]), std::string::npos) << r.warnings[i];
}

void TwoHighSameLine(const TCheckResult& r) { UnitsAt(r, "K", 60, 40, 40, {{200, 0, 0}, {200, 0, 40}}); }
// The third of three 100 high reaches above the container (240 high): only it is refused.
void ThreeHigh(const TCheckResult& r) {
    UnitsAt(r, "EP", 120, 80, 100, {{300, 80, 0}, {300, 80, 100}},
            {"fixed box of product EP at 300.00/80.00/200.00 (120.00 x 80.00 x 100.00) is not held: it lies outside the container"});
}
void SideBySide(const TCheckResult& r) { UnitsAt(r, "K", 60, 40, 40, {{200, 0, 0}, {200, 40, 0}}); }

// The answer's only warning refuses the fixed box of `product` for `reason`, its unit loaded freely.
void ExpectRefusal(const TCheckResult& r, const std::string& product, const std::string& reason) {
    ASSERT_EQ(r.warnings.size(), 1u);
    const std::string& w = r.warnings.front();
    EXPECT_NE(w.find("fixed box of product " + product + " "), std::string::npos) << w;
    EXPECT_NE(w.find("is not held: " + reason + "; its unit is loaded freely"), std::string::npos) << w;
}

void StraddlesZones(const TCheckResult& r) { ExpectRefusal(r, "DR", "it lies within no single zone of the container"); }
void NotTurnable(const TCheckResult& r) { ExpectRefusal(r, "EP", "its product may not be turned"); }
void ForbiddenSide(const TCheckResult& r) { ExpectRefusal(r, "EP", "its product may not stand on that side"); }

const std::vector<TFixtureRow> kRows = {
    {"fixed-box-straddles-zones-refused.xml", 0, 1, 20, true, 0, StraddlesZones},
    {"fixed-box-turned-not-turnable-refused.xml", 0, 1, 20, true, 0, NotTurnable},
    {"fixed-box-side-up-forbidden-refused.xml", 0, 1, 20, true, 0, ForbiddenSide},
    {"fixed-box-end-up-forbidden-refused.xml", 0, 1, 20, true, 0, ForbiddenSide},
    {"fixed-box-on-fixed-box-same-line.xml", 0, 1, 20, true, 0, TwoHighSameLine},
    {"fixed-boxes-stacked-three-high.xml", 0, 1, 20, true, 0, ThreeHigh},
    {"fixed-boxes-side-by-side-same-line.xml", 0, 1, 20, true, 0, SideBySide},
    {"fixed-boxes-more-than-line-orders.xml", 0, 1, 20, true, 0, ThreeForTwo},
    {"fixed-boxes-more-than-line-orders-no-autoid.xml", 0, 1, 20, true, 0, TwoForOne},
};

void FixedBoxMoreFixtures::JudgeEveryRow() {
    for (const TFixtureRow& row : kRows) {
        Judge(row);
        JudgeJsonTwin(row);
    }
}

TEST_F(FixedBoxMoreFixtures, ContainerEngine) {
    Start("");
    JudgeEveryRow();
}

TEST_F(FixedBoxMoreFixtures, PalletEngine) {
    Start("MPE");
    JudgeEveryRow();
}

}  // namespace
}  // namespace trv::plan_fixtures::fixed_more
