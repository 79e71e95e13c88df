// Loading order: the comparators' rules one by one, and the bounded sorts with their limit lines.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "cle/base_load.hpp"
#include "load_fixture.hpp"

namespace trv::cle {
namespace {

using test::LoadModel;

// A block described by the fields that matter to a case; the rest defaults to 100 x 50 x 40 at the
// origin in zone 0. The cases use designated initializers, which must follow the order of
// declaration here, so moving a field can break them.
struct Blk {
    double back = 0, left = 0, bottom = 0, length = 100, width = 50, height = 40;
    int32_t placementNo = 0, layer = 0, zone = 0, batch = 0;
    bool fixed = false;
    bool otherGroup = false;
};

// Two box types of equal size that differ in groupIndex, so a comparison across them changes
// through the group and not through the dimensions.
struct SequenceModel : LoadModel {
    tBoxInfo* box;
    tBoxInfo* grouped;
    tConfigInfo* cfg;

    SequenceModel() {
        box = &AddBox(100, 50, 40);
        cfg = &AddConfig(*box);
        grouped = &AddBox(100, 50, 40);
        grouped->groupIndex = 1;
        AddConfig(*grouped);
    }

    // Builds a block without adding it to the load; the caller owns it. Size and position come
    // from s, not from the configuration, which is the first box's for both groups. The block
    // counts as a single unit whatever its size.
    std::unique_ptr<tBlockInfo> Make(const Blk& s) {
        auto b = std::make_unique<tBlockInfo>(T3DCoord{s.back, s.left, s.bottom}, s.length, s.width, s.height);
        b->box = s.otherGroup ? grouped : box;
        b->config = cfg;
        b->numdeep = b->numwide = b->numhigh = 1;
        b->placementNo = s.placementNo;
        b->layer = s.layer;
        b->zoneIndex = s.zone;
        b->batch = s.batch;
        b->fixed = s.fixed;
        return b;
    }
};

// Result 1 puts a after b, -1 puts a first, 0 states no preference. Many rows place the blocks so
// that the direction alone would decide the other way, and the rule named is what turns the
// answer.
TEST(LoadingSequence, CompareLoadingSequenceRules) {
    struct Case {
        const char* what;
        std::function<void(SequenceModel&)> setup;
        Blk a, b;
        uint8_t direction;
        bool followZones, acrossGroups;
        int32_t expected;
    };
    const auto together = [](SequenceModel& m) { m.c->settings.loadproducttogether = true; };
    const auto priority = [](SequenceModel& m) { m.fx.options.sequencemeanspriority = true; };
    const auto overSort = [](SequenceModel& m) { m.SetFeature(ftrOverSort); };
    const auto none = [](SequenceModel&) {};
    // Zone 0 spans the whole default container, and a block carries zone 0 unless its case says
    // otherwise, so it falls under this start corner.
    const auto zoneCorner1 = [](SequenceModel& m) {
        m.c->zones.emplace_back(T3DCoord{}, 1000, 240, 260);
        m.c->zones.back().startCorner = 1;
    };
    // With products together, placement 2 goes after 1 although direction 0 would put back 0
    // before back 500; without that setting the same pair gives -1. The supported block starts at
    // 40, the top of a 40 high block, and shares the length from 50 to 100 with it. Centres tie
    // where 25 + 50 / 2 equals 0 + 100 / 2. In direction 3 a right side of 50.000001 beats 50, so
    // no tolerance is applied there.
    const Case cases[] = {
        {"placement number before all else", together, {.placementNo = 2}, {.back = 500, .placementNo = 1}, 0, false, false, 1},
        {"placement number only with products together", none, {.placementNo = 2}, {.back = 500, .placementNo = 1}, 0, false, false, -1},
        {"lower layer first", none, {.layer = 2}, {.back = 500, .layer = 1}, 0, false, false, 1},
        {"layer 0 never decides", none, {.back = 500, .layer = 0}, {.layer = 1}, 0, false, false, 1},
        {"lower zone first", none, {.back = 500, .zone = 0}, {.zone = 1}, 0, false, false, -1},
        {"sequence as priority: no zone rule", priority, {.back = 500, .zone = 0}, {.zone = 1}, 0, false, false, 1},
        {"fixed boxes first", none, {}, {.back = 500, .fixed = true}, 0, false, false, 1},
        {"lower batch first", none, {.batch = 2}, {.back = 500, .batch = 1}, 0, false, false, 1},
        {"over-sort: no batch rule", overSort, {.batch = 2}, {.back = 500, .batch = 1}, 0, false, false, -1},
        {"a supported block after its support", none, {.bottom = 40}, {.back = 50}, 3, false, false, 1},
        {"a supporting block before", none, {.back = 50}, {.bottom = 40}, 0, false, false, -1},
        {"same corner: no preference", none, {.length = 300}, {.width = 10}, 0, false, false, 0},
        {"other groups: no preference", none, {.back = 500}, {.otherGroup = true}, 0, false, false, 0},
        {"across groups the direction decides", none, {.back = 500}, {.otherGroup = true}, 0, false, true, 1},
        {"0: smaller back first", none, {.back = 100}, {}, 0, false, false, 1},
        {"0: then smaller left", none, {.left = 50}, {}, 0, false, false, 1},
        {"0 across groups: equal length centres tie to -1", none, {.back = 25, .length = 50}, {.left = 100}, 0, false, true, -1},
        {"1: larger front first", none, {}, {.back = 200}, 1, false, false, 1},
        {"1: then larger left", none, {.left = 50}, {}, 1, false, false, -1},
        {"2: smaller left first", none, {.left = 100}, {.back = 300}, 2, false, false, 1},
        {"2: then smaller back", none, {}, {.back = 300}, 2, false, false, -1},
        {"3: larger right first, exactly", none, {.width = 50.000001}, {.back = 300}, 3, false, false, -1},
        {"3: exactly the other way", none, {.back = 300}, {.width = 50.000001}, 3, false, false, 1},
        {"3: equal right: larger back first", none, {.back = 300}, {}, 3, false, false, -1},
        {"7: smaller left before smaller back", none, {.left = 60}, {.back = 300}, 7, false, false, 1},
        {"4: smaller back before smaller left", none, {.left = 60}, {.back = 300}, 4, false, false, -1},
        {"follow zones, corner 1: right to left", zoneCorner1, {.left = 100}, {}, 0, true, false, -1},
        {"follow zones, corner 1: then back to front", zoneCorner1, {.back = 300}, {}, 0, true, false, 1},
        {"zone -1 keeps the normal direction", zoneCorner1, {.left = 100, .zone = -1}, {.zone = -1}, 0, true, false, 1},
        {"zone past the list keeps it too", zoneCorner1, {.left = 100, .zone = 5}, {.zone = 5}, 0, true, false, 1},
    };
    for (const auto& c : cases) {
        // A fresh model for each row, since setup changes options, features or zones that would
        // carry over to the next.
        SequenceModel m;
        c.setup(m);
        auto a = m.Make(c.a);
        auto b = m.Make(c.b);
        EXPECT_EQ(m.load->CompareLoadingSequence(*a, *b, c.direction, c.followZones, c.acrossGroups), c.expected)
            << c.what;
    }
}

TEST(LoadingSequence, ZoneBatchAndSupportComparators) {
    SequenceModel m;
    m.fx.options.sequencemeanspriority = true;
    auto a = m.Make({.zone = 1, .batch = 1});
    auto b = m.Make({.back = 500, .zone = 0, .batch = 2});
    // With sequencemeanspriority on, differing zones, batches and backs still leave these keys
    // equal.
    EXPECT_EQ(m.load->CompareSequenceKeys(*a, *b), 0);
    EXPECT_EQ(m.load->CompareZoneBatch(*a, *b), 1);
    // With the zones equal the batch decides: 1 before 2.
    b->zoneIndex = 1;
    EXPECT_EQ(m.load->CompareZoneBatch(*a, *b), -1);

    // By support: bottom, then left, then back, never 0.
    auto low = m.Make({.left = 100, .bottom = 0});
    auto high = m.Make({.back = 300, .bottom = 10});
    // The bottom is compared first: 0 goes before 10, although high lies further left.
    EXPECT_EQ(tBaseLoad::CompareBySupport(*high, *low), 1);
    auto onTop = m.Make({.left = 100, .bottom = 40});
    EXPECT_EQ(tBaseLoad::CompareBySupport(*low, *onTop), -1);
    EXPECT_EQ(tBaseLoad::CompareBySupport(*onTop, *low), 1);
    auto same = m.Make({.left = 100});
    // Two blocks at the same place give -1 in both orders, so -1 does not prove that the first
    // belongs before the second.
    EXPECT_EQ(tBaseLoad::CompareBySupport(*low, *same), -1);
    EXPECT_EQ(tBaseLoad::CompareBySupport(*same, *low), -1);
}

std::vector<double> Lefts(const tBaseLoad& load) {
    std::vector<double> v;
    for (const auto& b : load.blocks) v.push_back(b->left());
    return v;
}

TEST(LoadingSequence, SortsAndTheirPassLimits) {
    {
        SequenceModel m;
        for (double l : {150.0, 100.0, 50.0, 0.0}) m.load->blocks.Add(m.Make({.left = l}));
        m.load->SortBlocksBySupport();
        EXPECT_EQ(Lefts(*m.load), (std::vector<double>{0, 50, 100, 150}));
        // Three passes sort it and the limit is reached all the same.
        ASSERT_EQ(m.trace->lines.size(), 1u);
        EXPECT_EQ(m.trace->lines[0], "BUBBLE SORT LOOP B #################### 4 - 4");
        // The list is already in order, so a second sort adds no line and the count stays at 1.
        m.load->SortBlocksBySupport();
        EXPECT_EQ(m.trace->lines.size(), 1u);
    }
    {
        SequenceModel m;
        // One swap settles two blocks and no line is written, unlike the reversed list of four.
        for (double l : {50.0, 0.0}) m.load->blocks.Add(m.Make({.left = l}));
        m.load->SortBlocksBySupport();
        EXPECT_EQ(Lefts(*m.load), (std::vector<double>{0, 50}));
        EXPECT_TRUE(m.trace->lines.empty());
    }
    {
        // Up to count passes in loading order: a reversed list settles within them.
        SequenceModel m;
        // The same reversal of four that reaches the limit in SortBlocksBySupport.
        for (double back : {300.0, 200.0, 100.0, 0.0}) m.load->blocks.Add(m.Make({.back = back}));
        m.load->SortLoadingSequence(0, false, false);
        EXPECT_DOUBLE_EQ(m.load->blocks[0]->back(), 0);
        EXPECT_DOUBLE_EQ(m.load->blocks[3]->back(), 300);
        EXPECT_TRUE(m.trace->lines.empty());
    }
    {
        // Equal length centres tie to 1 both ways: the sort never settles and the limit ends it.
        SequenceModel m;
        // The centres are 0 + 50, 25 + 25 and 10 + 40, thus 50 for the three blocks, and their
        // left sides are equal too.
        m.load->blocks.Add(m.Make({.back = 0, .length = 100}));
        m.load->blocks.Add(m.Make({.back = 25, .length = 50}));
        m.load->blocks.Add(m.Make({.back = 10, .length = 80}));
        m.load->SortLoadingSequence(2, false, true);
        // Ends the test here if no line was written, as lines[0] below would read from an empty
        // list.
        ASSERT_EQ(m.trace->lines.size(), 1u);
        EXPECT_EQ(m.trace->lines[0], "BUBBLE SORT LOOP C #################### 3 - 4");
        // Ending a sort early may leave the order open but must not lose a block.
        EXPECT_EQ(m.load->blocks.Count(), 3);
    }
    {
        // Follow-zones order of blocks that belong to no zone.
        SequenceModel m;
        // The zone list is not empty, so it is the zone index of -1 that sends the blocks back to
        // direction 0, smaller back first.
        m.c->zones.emplace_back(T3DCoord{}, 1000, 240, 260);
        for (double back : {200.0, 0.0, 100.0}) m.load->blocks.Add(m.Make({.back = back, .zone = -1}));
        m.load->SortLoadingSequence(0, true, false);
        EXPECT_DOUBLE_EQ(m.load->blocks[0]->back(), 0);
        EXPECT_DOUBLE_EQ(m.load->blocks[2]->back(), 200);
    }
}

}  // namespace
}  // namespace trv::cle
