// Rules a job gives its lines, through the real program in both engines, the XML jobs and their JSON
// twins, every answer judged by the independent checker: groups that are never split stay whole
// when their lines name several stops, groups whose goods go to different zones load whole, and a
// line's own maxstack holds beside the product's.
#include <map>
#include <string>
#include <vector>

#include "plan_fixture_harness.hpp"
#include "plan_rules.hpp"

namespace trv::plan_fixtures {
namespace {

// Each group (its keys, products or job lines, with the units ordered) is loaded whole or not at
// all, and at least one group is loaded: every group fits the truck alone. keyOf: a block's key.
template <class Key, class KeyOf>
void ExpectWholeOrNone(const TCheckResult& result, const std::vector<std::map<Key, double>>& groups, KeyOf keyOf) {
    std::map<Key, double> loaded;
    for (const TCheckBlock& b : result.blocks) loaded[keyOf(b)] += b.quantity;
    int wholeGroups = 0;
    for (const auto& group : groups) {
        bool all = true;
        bool none = true;
        for (const auto& [key, ordered] : group) {
            const auto at = loaded.find(key);
            const double n = at == loaded.end() ? 0 : at->second;
            all = all && n == ordered;
            none = none && n == 0;
        }
        EXPECT_TRUE(all || none) << "group of " << group.begin()->first << " split";
        if (all) ++wholeGroups;
    }
    EXPECT_GE(wholeGroups, 1);
}

// Groups by product.
void ExpectGroupsWhole(const TCheckResult& result, const std::vector<std::map<std::string, double>>& groups) {
    ExpectWholeOrNone(result, groups, [](const TCheckBlock& b) { return b.productid; });
}

// Groups by the job's lines (their autoid), where one product is ordered in several groups.
void ExpectLineGroupsWhole(const TCheckResult& result, const std::vector<std::map<int32_t, double>>& groups) {
    ExpectWholeOrNone(result, groups, [](const TCheckBlock& b) { return b.autoid; });
}

// Group 1: A (stop 1) and B (stop 2), 5 units; group 2: C, 5 units; the truck takes 8.
void TwoGroupsOfFive(const TCheckResult& result) {
    ExpectGroupsWhole(result, {{{"A", 3}, {"B", 2}}, {{"C", 5}}});
}

// Group 1: A, B and D on stops 1, 2 and 3, 5 units; group 2: C (stop 2), 4 units; the truck takes 8.
void GroupOverThreeStops(const TCheckResult& result) {
    ExpectGroupsWhole(result, {{{"A", 2}, {"B", 2}, {"D", 1}}, {{"C", 4}}});
}

class LineRuleFixtures : public PlanFixtures {
protected:
    // Every line the answer leaves unloaded says that its group is never split and did not fit
    // whole, in the XML answer and in the JSON twin's alike.
    void ExpectGroupReasons(const char* file) {
        SCOPED_TRACE(file);
        std::string xml = ReadFixture(file);
        ASSERT_FALSE(xml.empty()) << "missing fixture";
        test::SetJobAttribute(xml, "setting", "maxruntime", "100000");
        test::SetJobAttribute(xml, "setting", "maxnonimproveiters", "20");
        std::string block;
        ASSERT_TRUE(client->Ask("OPTIMIZE " + xml, block, kFixtureAnswerBound)) << "no answer";
        const auto count = [&block](const std::string& text) {
            int n = 0;
            for (std::size_t at = block.find(text); at != std::string::npos; at = block.find(text, at + 1)) ++n;
            return n;
        };
        EXPECT_GT(count("<unloadedproduct "), 0) << block;
        EXPECT_EQ(count("diagnostics=\"groupneversplit \""), count("<unloadedproduct ")) << block;

        ASSERT_TRUE(client->Ask("OPTIMIZE " + test::JsonTwinOfXmlJob(xml), block, kFixtureAnswerBound)) << "no answer";
        const nlohmann::json doc = nlohmann::json::parse(test::JsonDocument(block), nullptr, false);
        const nlohmann::json lines =
            doc.is_discarded() ? nlohmann::json() : doc["vexlo"]["unloadedproducts"]["unloadedproduct"];
        ASSERT_TRUE(lines.is_array() && !lines.empty()) << block;
        for (const nlohmann::json& line : lines) EXPECT_EQ(line.value("diagnostics", ""), "groupneversplit ") << block;
    }
};

TEST_F(LineRuleFixtures, GroupNeverSplitStaysWholeOverItsStops) {
    JudgeInBothEngines({
        {"groups-never-split-with-stops.xml", 5, 1, 50, true, 0, TwoGroupsOfFive},
        {"groups-never-split-three-stops.xml", -1, 1, 50, true, 0, GroupOverThreeStops},
    });
}

// A truck of 9 pallet places, one high; where zones are given, zone 1 takes 3 "F" places and zone
// 2 six "D" places. Groups never split: the group that fits whole is loaded, the larger one where
// either would fit alone, whatever zones and stops its lines name.
void ZoneTooSmallForOne(const TCheckResult& result) {
    // Group 1: 4 A (zone 1, 3 places); group 2: 5 B (zone 2).
    ExpectLineGroupsWhole(result, {{{1, 4}}, {{2, 5}}});
}
void GoodsOfTwoZonesTooMany(const TCheckResult& result) {
    // Group 1: 4 A (zone 1) and 3 B (zone 2); group 2: 5 B.
    ExpectLineGroupsWhole(result, {{{1, 4}, {2, 3}}, {{3, 5}}});
}
void LargerGroupOverTwoStops(const TCheckResult& result) {
    // Group 1: 3 A (stop 1) and 3 B (stop 2); group 2: 5 A (stop 1).
    ExpectLineGroupsWhole(result, {{{1, 3}, {2, 3}}, {{3, 5}}});
}
void LargerGroupOverThreeStops(const TCheckResult& result) {
    // Group 1: 2 A, 2 B and 2 A on stops 1, 2 and 3; group 2: 4 B (stop 1).
    ExpectLineGroupsWhole(result, {{{1, 2}, {2, 2}, {3, 2}}, {{4, 4}}});
}
void ZonesAndStops(const TCheckResult& result) {
    // Group 1: 2 A (zone 1, stop 1) and 4 B (zone 2, stop 2); group 2: 4 C (zone 2, stop 1).
    ExpectLineGroupsWhole(result, {{{1, 2}, {2, 4}}, {{3, 4}}});
}
void FixedBoxInTheGroupThatFits(const TCheckResult& result) {
    // Group 1: 5 A; group 2: 6 B, one of them fixed at (240, 160, 0): group 2 loads whole, its box held.
    ExpectLineGroupsWhole(result, {{{1, 5}}, {{2, 6}}});
    test::ExpectFixedPlaces(result, {{"B", 240, 160, 0, 120, 80, 100}});
}

// Group 1: 10 A; group 2: 200 C, more than the truck holds (180); the truck takes group 1 whole.
void TooLargeAfterOneThatFits(const TCheckResult& result) { ExpectLineGroupsWhole(result, {{{1, 10}}, {{2, 200}}}); }
// As above, with group 3: 30 A after the group that does not fit.
void TooLargeBetweenTwoThatFit(const TCheckResult& result) {
    ExpectLineGroupsWhole(result, {{{1, 10}}, {{2, 200}}, {{3, 30}}});
}
// Two such trucks: group 2 is 400 C where the two hold 360.
void TooLargeForTwoTrucks(const TCheckResult& result) { ExpectLineGroupsWhole(result, {{{1, 10}}, {{2, 400}}}); }
// Group 1: 10 A (zone 1), group 2: 10 B (zone 2), group 3: 200 A, more than zone 1 holds (180).
void TooLargeForItsZone(const TCheckResult& result) {
    ExpectLineGroupsWhole(result, {{{1, 10}}, {{2, 10}}, {{3, 200}}});
}

// A group too large for the room there is goes off whole, with its reason, and the groups that fit
// are loaded whole, wherever the search met the large one first: it took the room and was then
// taken out, leaving nothing, or the groups beside it were dropped with it.
TEST_F(LineRuleFixtures, GroupNeverSplitTooLargeLeavesTheOthersLoaded) {
    const std::vector<TFixtureRow> rows = {
        {"groups-never-split-too-large-after-one-that-fits.xml", 200, 1, 20, true, 0, TooLargeAfterOneThatFits},
        {"groups-never-split-too-large-between-two-that-fit.xml", 200, 1, 20, true, 0, TooLargeBetweenTwoThatFit},
        {"groups-never-split-too-large-for-two-trucks.xml", 400, 1, 20, true, 0, TooLargeForTwoTrucks},
        {"groups-never-split-zones-too-large-beside-two-that-fit.xml", 200, 1, 20, true, 0, TooLargeForItsZone},
    };
    JudgeInBothEngines(rows);
    for (const char* engine : {"", "MPE"}) {
        SCOPED_TRACE(*engine ? "pallet engine" : "container engine");
        Start(engine);
        for (const TFixtureRow& row : rows) ExpectGroupReasons(row.file);
        TearDown();
    }
}

// A zone's or a stop's part of a group is not the group: the loads judge it whole as the job gives
// it, and a group left out for another's split may load once that one is gone.
TEST_F(LineRuleFixtures, GroupNeverSplitLoadsTheGroupThatFitsWhole) {
    JudgeInBothEngines({
        {"groups-never-split-zone-too-small-for-one.xml", 4, 1, 20, true, 0, ZoneTooSmallForOne},
        {"groups-never-split-goods-of-two-zones-too-many.xml", 7, 1, 20, true, 0, GoodsOfTwoZonesTooMany},
        {"groups-never-split-larger-group-over-two-stops.xml", 5, 1, 20, true, 0, LargerGroupOverTwoStops},
        {"groups-never-split-larger-group-over-three-stops.xml", 4, 1, 20, true, 0, LargerGroupOverThreeStops},
        {"groups-never-split-zones-and-stops.xml", 4, 1, 20, true, 0, ZonesAndStops},
        {"groups-never-split-fixed-box-in-the-group-that-fits.xml", 5, 1, 20, true, 0, FixedBoxInTheGroupThatFits},
    });
}

// Zone 1 (depth 0-300) takes F and G, zone 2 (300-600) takes D and E; each zone has room for all.
// A group with goods in both zones does not keep the first zone waiting for goods only the second
// takes.
TEST_F(LineRuleFixtures, GroupsWithGoodsOfTwoZonesLoadWhole) {
    JudgeInBothEngines({
        // Group 1: F and D, group 2: G.
        {"groups-across-two-zones.xml", 0, 1, 50, true},
        // Group 1: F and D, group 2: G and E.
        {"groups-each-in-both-zones.xml", 0, 1, 50, true},
    });
}

// Units 60 x 40 x 40 in a truck one unit wide: the line's maxstack, not the product's, bounds the
// columns where it is the lower one.
TEST_F(LineRuleFixtures, LineMaxStackHolds) {
    JudgeInBothEngines({
        // Line maxstack 1, one floor place: 1 of 3.
        {"line-maxstack-one.xml", 2, 1, 50, true},
        // Line maxstack 2 under the product's 3, with line orientations 1 and 2, two floor places:
        // 4 of 6.
        {"line-maxstack-below-product-with-orientations.xml", 2, 1, 50, true},
    });
}

}  // namespace
}  // namespace trv::plan_fixtures
