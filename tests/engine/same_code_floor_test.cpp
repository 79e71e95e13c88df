// The floor a same-code-only load keeps for the columns of codes with nothing on it yet.
#include <gtest/gtest.h>

#include <memory>
#include <set>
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

    void Add(int32_t code, int32_t units, int32_t placed, int32_t maxStack = 999) {
        auto b = std::make_unique<tBoxInfo>();
        b->index = static_cast<int32_t>(bd.boxes.size());
        b->stackCode = code;
        auto c = std::make_unique<tConfigInfo>();
        c->length = 60;
        c->width = 40;
        c->height = 30;
        c->units = 1;
        c->maxStack = maxStack;
        c->stackCode = code;
        b->configs.push_back(std::move(c));
        bd.activeBoxes.push_back(b.get());
        bd.boxes.push_back(std::move(b));
        target.push_back(units);
        left.push_back(units - placed);
    }
    bool Kept(int32_t code, double area, double floorArea, double freeFloor, std::set<int32_t> onFloor) const {
        return SameCodeFloorKept(
            bd, code, area, floorArea, freeFloor, 150.0, [this](const tBoxInfo& b) { return target[b.index]; },
            [this](const tBoxInfo& b) { return left[b.index]; },
            [&onFloor](int32_t c) { return onFloor.count(c) > 0; });
    }
};

TEST(SameCodeFloor, KeepsTheFloorOfACodeWithNothingOnItWhereTheFloorHoldsEveryCode) {
    struct Case {
        const char* name;
        bool sameCodeOnly;
        int32_t unitsA, unitsB, maxStack;
        double area, floorArea, freeFloor;
        std::set<int32_t> onFloor;
        bool kept;
    };
    const Case cases[] = {
        // 4 A and 4 B, a column of each on a floor 60 x 80.
        {"A two wide over the whole floor", true, 4, 4, 999, 4800, 4800, 4800, {}, false},
        {"A one column", true, 4, 4, 999, 2400, 4800, 4800, {}, true},
        {"second A column, B not yet on the floor", true, 4, 4, 999, 2400, 4800, 2400, {1}, false},
        {"second A column, B on the floor", true, 4, 4, 999, 2400, 4800, 2400, {1, 2}, true},
        {"codes may mix", false, 4, 4, 999, 4800, 4800, 4800, {}, true},
        // 12 of each need 3 columns each: the floor holds no code's columns whole, no rule.
        {"floor short for every code", true, 12, 12, 999, 4800, 4800, 4800, {}, true},
        // Two high at most: 4 B need two columns, 4800 of a floor 120 x 80.
        {"maxstack 2, A leaves B two columns", true, 4, 4, 2, 4800, 9600, 9600, {}, true},
        {"maxstack 2, A takes three columns", true, 4, 4, 2, 7200, 9600, 9600, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SameCodeLoad load;
        load.bd.stackSameCodeOnly = c.sameCodeOnly;
        load.Add(1, c.unitsA, 0, c.maxStack);
        load.Add(2, c.unitsB, 0, c.maxStack);
        EXPECT_EQ(load.Kept(1, c.area, c.floorArea, c.freeFloor, c.onFloor), c.kept);
    }
}

}  // namespace
}  // namespace trv
