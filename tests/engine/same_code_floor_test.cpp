// The floor a same-code-only or straight-stack load keeps for the columns each code (footprint) still
// needs.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "engine/same_code_floor.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"

namespace trv {
namespace {

// Cartons 60 x 40 x 30 that stay flat, one box type per code, in a space 150 high: a column holds
// five (or maxStack) of them on 2400 of the floor.
struct SameCodeLoad {
    TXMLOptInfo opts;
    tGData g;
    tBData bd{&opts, &g};
    std::vector<int32_t> target;
    std::vector<int32_t> left;

    // A type of one configuration per footprint (length, width), 30 high.
    void Add(int32_t code, int32_t units, int32_t placed, int32_t maxStack = 999,
             const std::vector<std::pair<double, double>>& footprints = {{60, 40}}) {
        auto b = std::make_unique<tBoxInfo>();
        b->index = static_cast<int32_t>(bd.boxes.size());
        b->stackCode = code;
        for (const auto& [length, width] : footprints) {
            auto c = std::make_unique<tConfigInfo>();
            c->box = b.get();
            c->length = length;
            c->width = width;
            c->height = 30;
            c->units = 1;
            c->maxStack = maxStack;
            c->stackCode = code;
            b->configs.push_back(std::move(c));
        }
        bd.activeBoxes.push_back(b.get());
        bd.boxes.push_back(std::move(b));
        target.push_back(units);
        left.push_back(units - placed);
    }
    tColumnKeys StraightKeys() {
        return FootprintColumnKeys(bd, [this](const tBoxInfo& b) { return target[b.index]; }, groups);
    }
    tColumnKeys CodeKeys() {
        return OwnCodeColumnKeys(bd, [this](const tBoxInfo& b) { return target[b.index]; }, groups);
    }
    std::vector<int32_t> groups;
    // floorOf: the floor each code's placed units cover; without keys the codes that stand only on
    // themselves.
    bool Kept(int32_t code, double area, double floorArea, double freeFloor, std::map<int32_t, double> floorOf,
              std::optional<tColumnKeys> keys = std::nullopt) {
        if (!keys) keys = CodeKeys();
        return SameCodeFloorKept(
            bd, *keys, code, area, floorArea, freeFloor, 150.0,
            [this](const tBoxInfo& b) { return target[b.index]; },
            [this](const tBoxInfo& b) { return left[b.index]; },
            [&floorOf](int32_t c) { return floorOf.count(c) > 0 ? floorOf.at(c) : 0.0; });
    }
};

TEST(SameCodeFloor, KeepsTheFloorEachCodesColumnsStillNeedWhereTheFloorHoldsEveryCode) {
    struct Case {
        const char* name;
        bool sameCodeOnly;
        int32_t unitsA, unitsB, placedB, maxStack;
        double area, floorArea, freeFloor;
        std::map<int32_t, double> floorOf;
        bool kept;
    };
    const Case cases[] = {
        // 4 A and 4 B, a column of each on a floor 60 x 80.
        {"A two wide over the whole floor", true, 4, 4, 0, 999, 4800, 4800, 4800, {}, false},
        {"A one column", true, 4, 4, 0, 999, 2400, 4800, 4800, {}, true},
        {"second A column, B not yet on the floor", true, 4, 4, 0, 999, 2400, 4800, 2400, {{1, 2400}}, false},
        {"second A column, B's column stands", true, 4, 4, 1, 999, 2400, 4800, 0, {{1, 2400}, {2, 2400}}, true},
        {"codes may mix", false, 4, 4, 0, 999, 4800, 4800, 4800, {}, true},
        // 12 of each need 3 columns each: the floor holds no code's columns whole, no rule.
        {"floor short for every code", true, 12, 12, 0, 999, 4800, 4800, 4800, {}, true},
        // Two high at most: 4 B need two columns, 4800 of a floor 120 x 80.
        {"maxstack 2, A leaves B two columns", true, 4, 4, 0, 2, 4800, 9600, 9600, {}, true},
        {"maxstack 2, A takes three columns", true, 4, 4, 0, 2, 7200, 9600, 9600, {}, false},
        // B stands on one square and needs a second: A's third column would take it.
        {"maxstack 2, B's second column still to come", true, 4, 4, 2, 2, 2400, 9600, 2400, {{1, 4800}, {2, 2400}},
         false},
        {"maxstack 2, both B columns stand", true, 4, 4, 4, 2, 2400, 9600, 2400, {{1, 4800}, {2, 4800}}, true},
        // A floor of five squares leaves room for a third A column and B's two, but A's own two
        // stand: it waits till B's stand too.
        {"A beyond its own columns while B's still to come", true, 4, 4, 0, 2, 2400, 12000, 7200, {{1, 4800}}, false},
        {"A beyond its own columns once B's stand", true, 4, 4, 4, 2, 2400, 12000, 2400, {{1, 4800}, {2, 4800}}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SameCodeLoad load;
        load.bd.stackSameCodeOnly = c.sameCodeOnly;
        load.Add(1, c.unitsA, 0, c.maxStack);
        load.Add(2, c.unitsB, c.placedB, c.maxStack);
        EXPECT_EQ(load.Kept(1, c.area, c.floorArea, c.freeFloor, c.floorOf), c.kept);
    }
}

// Types of one code share its columns: 6 M of maxstack 1 and 3 O of code 1 stand as M, O, M runs
// in two columns five high, so with 6 P of code 2 (two columns) the floor 120 x 80 holds every
// code, and P may not take the floor code 1 needs.
TEST(SameCodeFloor, TypesOfOneCodeShareItsColumns) {
    struct Case {
        const char* name;
        int32_t unitsO, placedP;
        double coveredP;
        bool kept;
    };
    const Case cases[] = {
        {"P's third column takes code 1's floor", 3, 4, 4800, false},
        {"P's second column leaves code 1 two", 3, 2, 2400, true},
        // Without O no unit parts the M: six columns, more than the floor, no rule.
        {"M alone exceeds the floor", 0, 4, 4800, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SameCodeLoad load;
        load.bd.stackSameCodeOnly = true;
        load.Add(1, 6, 0, 1);
        load.Add(1, c.unitsO, 0);
        load.Add(2, 6, c.placedP);
        EXPECT_EQ(load.Kept(2, 2400, 9600, 9600 - c.coveredP, {{2, c.coveredP}}), c.kept);
    }
}

// Under straight stacks types share columns where a configuration of one has the footprint of one of
// the other's, over any number of steps; a turned configuration is another footprint.
TEST(SameCodeFloor, StraightStacksGroupTheTypesThatShareAFootprint) {
    using TFootprints = std::vector<std::pair<double, double>>;
    struct Case {
        const char* name;
        std::vector<TFootprints> types;
        std::vector<int32_t> codes, units;
        bool sameCodeOnly;
        std::vector<int32_t> groups;
    };
    const Case cases[] = {
        {"turned is another footprint", {{{60, 40}}, {{40, 60}}}, {1, 1}, {4, 4}, false, {0, 1}},
        {"a turnable type meets the turned one", {{{60, 40}, {40, 60}}, {{40, 60}}, {{50, 40}}}, {1, 1, 1}, {4, 4, 4},
         false, {0, 0, 2}},
        {"two steps", {{{60, 40}}, {{50, 40}, {40, 50}}, {{60, 40}, {40, 50}}}, {1, 1, 1}, {4, 4, 4}, false,
         {0, 0, 0}},
        {"stacks only on its code: codes part one footprint", {{{60, 40}}, {{60, 40}}}, {1, 2}, {4, 4}, true, {0, 1}},
        {"stacks only on its code: one code", {{{60, 40}}, {{60, 40}}}, {1, 1}, {4, 4}, true, {0, 0}},
        // A type the load does not take links none.
        {"nothing to load", {{{60, 40}}, {{60, 40}, {40, 60}}, {{40, 60}}}, {1, 1, 1}, {4, 0, 4}, false, {0, -1, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SameCodeLoad load;
        load.bd.stackSameCodeOnly = c.sameCodeOnly;
        for (std::size_t i = 0; i < c.types.size(); ++i) load.Add(c.codes[i], c.units[i], 0, 999, c.types[i]);
        const tColumnKeys keys = load.StraightKeys();
        for (std::size_t i = 0; i < c.types.size(); ++i) EXPECT_EQ(keys.Of(*load.bd.boxes[i]), c.groups[i]) << i;
    }
}

// 10 units 60 x 40 and 10 of 50 x 40 under straight stacks, five high, on a floor 120 x 80: a
// column pair of each holds all, so the first may not take the whole floor. Grouped by footprint,
// 6 + 3 units of two products 60 x 40 share two columns (three counted apart: no rule), and the
// floor still holds the 50 x 40 units' two.
TEST(SameCodeFloor, StraightStacksKeepEachFootprintsColumns) {
    struct Case {
        const char* name;
        std::vector<std::pair<double, double>> other;
        std::vector<int32_t> units;
        double area;
        bool kept;
    };
    const Case cases[] = {
        {"first product over the whole floor", {{50, 40}}, {10, 10}, 9600, false},
        {"first product's column pair", {{50, 40}}, {10, 10}, 4800, true},
        {"one footprint shared, whole floor", {{60, 40}}, {6, 3, 10}, 9600, false},
        {"one footprint shared, its two columns", {{60, 40}}, {6, 3, 10}, 4800, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SameCodeLoad load;
        load.Add(0, c.units[0], 0);
        if (c.units.size() == 3) load.Add(0, c.units[1], 0, 999, c.other);
        load.Add(0, c.units.back(), 0, 999, {{50, 40}});
        const tColumnKeys keys = load.StraightKeys();
        EXPECT_EQ(load.Kept(keys.Of(*load.bd.boxes[0]), c.area, 9600, 9600, {}, keys), c.kept);
        // Without straight stacks nothing is kept.
        EXPECT_TRUE(load.Kept(0, c.area, 9600, 9600, {}));
    }
}

// Which codes keep the floor of their columns: one test fed by the container's same-code stacking
// and by a stack matrix (codes 1 to 3, [upper][lower] allowed pairs) that lets a code stand on no
// other code the load takes. A type without a code stands on every code and every code on it.
TEST(SameCodeFloor, CodesThatStandOnlyOnThemselves) {
    struct Case {
        const char* name;
        bool sameCodeOnly;
        std::vector<std::pair<int32_t, int32_t>> matrix;  // upper, lower
        std::vector<int32_t> codes, units;
        std::vector<int32_t> keys;
    };
    const Case cases[] = {
        {"same code only", true, {}, {1, 2}, {4, 4}, {1, 2}},
        {"matrix: each on itself", false, {{1, 1}, {2, 2}}, {1, 2}, {4, 4}, {1, 2}},
        {"matrix: 2 may stand on 1", false, {{1, 1}, {2, 2}, {2, 1}}, {1, 2}, {4, 4}, {1, -1}},
        {"matrix: 1 not even on itself", false, {{2, 2}}, {1, 2}, {4, 4}, {-1, 2}},
        // 2 may stand on 3, but the load takes no 3.
        {"matrix: the other code not loaded", false, {{1, 1}, {2, 2}, {2, 3}}, {1, 2, 3}, {4, 4, 0}, {1, 2, -1}},
        {"matrix: a type without a code", false, {{1, 1}, {2, 2}}, {1, 2, 0}, {4, 4, 4}, {-1, -1, -1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SameCodeLoad load;
        load.bd.stackSameCodeOnly = c.sameCodeOnly;
        if (!c.matrix.empty()) {
            load.bd.stackCodesUsed = true;
            load.bd.stackRuleSize = 4;
            load.bd.stackRules.assign(16, 0);
            for (const auto& [upper, lower] : c.matrix) load.bd.stackRules[static_cast<std::size_t>(upper * 4 + lower)] = 1;
        }
        for (std::size_t i = 0; i < c.codes.size(); ++i) load.Add(c.codes[i], c.units[i], 0);
        const tColumnKeys keys = load.CodeKeys();
        for (std::size_t i = 0; i < c.codes.size(); ++i) EXPECT_EQ(keys.Of(*load.bd.boxes[i]), c.keys[i]) << i;
    }
}

// Where the floor holds not every code's columns it keeps whole columns by units per floor: 8 A
// 60 x 40 and 4 B 50 x 40, five high, on 60 x 80: a column of 5 A and B's 4, not A's second of 3.
// Columns of two codes that carry alike (B 50 x 48) and do not all fit keep no floor.
TEST(SameCodeFloor, FloorTooSmallKeepsTheColumnsThatCarryMost) {
    struct Case {
        const char* name;
        int32_t unitsA, unitsB;
        double floorArea;
        std::vector<int32_t> chosen;
        double widthB = 40;
    };
    const Case cases[] = {
        {"a column each", 8, 4, 4800, {5, 4}},
        {"two A columns and B's", 10, 4, 7200, {10, 4}},
        {"floor for one column only", 8, 4, 2400, {5, 0}},
        {"B's two columns carry more", 10, 10, 4800, {0, 10}},
        {"columns alike, not all fit", 10, 10, 4800, {0, 0}, 48},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SameCodeLoad load;
        load.bd.stackSameCodeOnly = true;
        load.Add(1, c.unitsA, 0);
        load.Add(2, c.unitsB, 0, 999, {{50, c.widthB}});
        std::vector<int32_t> chosen;
        ChosenColumns(
            load.bd, c.floorArea, 150.0, [&load](const tBoxInfo& b) { return load.target[b.index]; },
            [](const tBoxInfo&) { return true; }, chosen);
        EXPECT_EQ(chosen, c.chosen);
    }
    // A laid two wide over the floor of 60 x 80 leaves B's column no floor; A's first column does,
    // and A's second waits while B's is still to stand.
    SameCodeLoad load;
    load.bd.stackSameCodeOnly = true;
    load.Add(1, 8, 0);
    load.Add(2, 4, 0, 999, {{50, 40}});
    EXPECT_FALSE(load.Kept(1, 4800, 4800, 4800, {}));
    EXPECT_TRUE(load.Kept(1, 2400, 4800, 4800, {}));
    EXPECT_FALSE(load.Kept(1, 2400, 4800, 2400, {{1, 2400}}));
    EXPECT_TRUE(load.Kept(2, 2000, 4800, 2400, {{1, 2400}}));
}

}  // namespace
}  // namespace trv
