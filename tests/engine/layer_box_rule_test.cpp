// The order the layer box draw of both engines gives layered pallets whose goods stacking codes or
// weight limits part.
#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "engine/layer_box_rule.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"

namespace trv {
namespace {

struct LayerDrawCase {
    const char* name;
    std::vector<std::pair<std::string, int32_t>> types;  // id, layers left
    std::vector<std::string> carries;                    // "xy": y may stand on a layer of x
    std::vector<std::string> drawable;                   // the types the draw may give
};

TEST(DrawLayerBox, FollowsWhatCarriesWhat) {
    const LayerDrawCase cases[] = {
        // Only C on D and D on C: the type with more layers parts the other's.
        {"alternating, more C", {{"D", 1}, {"C", 2}}, {"CD", "DC"}, {"C"}},
        {"alternating, as many of each", {{"D", 1}, {"C", 1}}, {"CD", "DC"}, {"D", "C"}},
        // Only C on S: the slab goes below.
        {"one-way", {{"C", 2}, {"S", 1}}, {"SC", "CC"}, {"S"}},
        // A carries nothing of what is left (its weight limit), B carries A and itself.
        {"weight-limited", {{"A", 1}, {"B", 2}}, {"BA", "BB"}, {"B"}},
        // Everything carries everything: the draw among all, as without rules.
        {"no rules", {{"A", 1}, {"B", 5}, {"C", 2}}, {"AA", "AB", "AC", "BA", "BB", "BC", "CA", "CB", "CC"},
         {"A", "B", "C"}},
        // A may stand on itself but parts nothing; B may not: B first by its layers.
        {"one self-carrying", {{"A", 1}, {"B", 2}}, {"AA", "AB", "BA"}, {"B"}},
        // TOP only on MID, MID only on BASE: the base of the chain first, whatever the list order.
        {"chain of three", {{"T", 1}, {"M", 1}, {"B", 1}}, {"MT", "BM"}, {"B"}},
    };
    for (const LayerDrawCase& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<tBoxInfo>> boxes;
        std::map<const tBoxInfo*, int32_t> layers;
        for (const auto& [id, n] : c.types) {
            boxes.push_back(std::make_unique<tBoxInfo>());
            boxes.back()->id = id;
            layers[boxes.back().get()] = n;
        }
        const auto carries = [&](const tBoxInfo& x, const tBoxInfo& y) {
            for (const std::string& p : c.carries)
                if (p == x.id + y.id) return true;
            return false;
        };
        const auto left = [&](const tBoxInfo& b) { return layers.at(&b); };
        const auto rank = [](const tBoxInfo&) { return 2; };
        std::vector<std::string> drawn;
        for (int32_t k = 0; k < static_cast<int32_t>(boxes.size()); ++k) {
            int32_t seen = 0;
            const tBoxInfo* b = DrawLayerBox(boxes, rank, carries, left, [&](int32_t n) {
                seen = n;
                return std::min(k, n - 1);
            });
            ASSERT_NE(b, nullptr);
            EXPECT_EQ(seen, static_cast<int32_t>(c.drawable.size()));
            if (k < seen) drawn.push_back(b->id);
        }
        EXPECT_EQ(drawn, c.drawable);
    }
}

TEST(DrawLayerBox, NoneWithoutACandidate) {
    std::vector<std::unique_ptr<tBoxInfo>> boxes;
    boxes.push_back(std::make_unique<tBoxInfo>());
    const auto none = [](const tBoxInfo&) { return 0; };
    const auto carries = [](const tBoxInfo&, const tBoxInfo&) { return true; };
    const auto left = [](const tBoxInfo&) { return 1; };
    EXPECT_EQ(DrawLayerBox(boxes, none, carries, left, [](int32_t) { return 0; }), nullptr);
}

// Two types of 40 x 40 x 30 cartons on a 120 x 80 floor (6 a layer): A of 10 kg holding `holds` kg,
// B of 2 kg holding anything; 12 of A and 6 of B left.
struct WeightLimitedPair {
    TXMLOptInfo opts;
    tGData g;
    tBData bd{&opts, &g};
    int32_t left[2] = {12, 6};

    explicit WeightLimitedPair(double holds, double holdsB = kUnlimitedValue) {
        Add("A", 10, holds);
        Add("B", 2, holdsB);
    }
    void Add(const char* id, double weight, double holds) {
        auto b = std::make_unique<tBoxInfo>();
        b->id = id;
        b->index = static_cast<int32_t>(bd.boxes.size());
        b->length = b->width = 40;
        b->height = 30;
        b->weight = weight;
        auto c = std::make_unique<tConfigInfo>();
        c->maxSupportedWeight = holds;
        b->configs.push_back(std::move(c));
        bd.boxes.push_back(std::move(b));
    }
    const tBoxInfo& A() const { return *bd.boxes[0]; }
    const tBoxInfo& B() const { return *bd.boxes[1]; }
    auto Stack(double room, bool raised) const {
        const auto remaining = [this](const tBoxInfo& b) { return left[b.index]; };
        return tLayerStack(bd, 120.0 * 80.0, remaining, room, 30.0, raised);
    }
};

// A layer over the whole floor keeps the layers on only where the goods left may stand on it or
// make a layer of their own: a top-only layer, or one the codes (or straight stacks) keep B off,
// under goods too few for a layer left them no place.
TEST(LayerLeavesOthersAPlace, TopOnlyLayerAndTheGoodsLeft) {
    struct Case {
        const char* name;
        bool aTopOnly, bTopOnly;
        int32_t aCode, bCode;  // stacking codes: the higher code may not stand on the lower
        int32_t a, b;          // units left of A and B, 6 a layer
        bool expected;
        bool sameCodeOnly = false;
        double bHolds = kUnlimitedValue;  // what a unit of B carries; A weighs 10 kg
        bool straight = false;            // straight stacks: a layer only on a layer of its footprint
        double bLength = 40;              // A is 40 x 40
    };
    const Case cases[] = {
        {"no rules", false, false, -1, -1, 12, 3, true},
        {"B too few for a layer of its own", true, false, -1, -1, 12, 3, false},
        {"both top-only, B too few", true, true, -1, -1, 12, 3, false},
        {"B makes a layer below A", true, false, -1, -1, 12, 6, true},
        {"both top-only, each makes a layer", true, true, -1, -1, 12, 6, false},
        {"nothing else left", true, false, -1, -1, 12, 0, true},
        {"neither covers the floor", false, false, -1, -1, 5, 3, false},
        {"codes keep B off A", false, false, 1, 2, 12, 3, false},
        {"codes let B on A", false, false, 2, 1, 12, 3, true},
        {"codes keep B off A, A stands on a layer of B", false, false, 1, 2, 12, 6, true},
        // Each code only on itself: a layer of either leaves the other none, above or below.
        {"same code only, a layer each", false, false, 1, 2, 12, 6, false, true},
        {"same code only, B too few", false, false, 1, 2, 12, 3, false, true},
        {"same code only, one code", false, false, 1, 1, 12, 3, true, true},
        // A weighs more than a B carries: a B layer leaves the few A no place.
        {"B carries less than an A weighs", false, false, -1, -1, 3, 12, false, false, 5},
        {"B carries an A", false, false, -1, -1, 3, 12, true, false, 10},
        // Straight stacks: B 50 x 40 stands on no layer of A, nor A on one of B.
        {"straight, one footprint", false, false, -1, -1, 12, 3, true, false, kUnlimitedValue, true},
        {"straight, B of another footprint", false, false, -1, -1, 12, 3, false, false, kUnlimitedValue, true, 50},
        {"straight, a layer each of two footprints", false, false, -1, -1, 12, 6, false, false, kUnlimitedValue, true,
         50},
        {"another footprint, stacks not straight", false, false, -1, -1, 12, 3, true, false, kUnlimitedValue, false,
         50},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeightLimitedPair pair(kUnlimitedValue, c.bHolds);
        pair.bd.boxes[0]->topOnly = c.aTopOnly;
        pair.bd.boxes[1]->topOnly = c.bTopOnly;
        pair.bd.boxes[0]->stackCode = c.aCode;
        pair.bd.boxes[1]->stackCode = c.bCode;
        pair.bd.stackSameCodeOnly = c.sameCodeOnly;
        pair.bd.boxes[1]->length = c.bLength;
        pair.left[0] = c.a;
        pair.left[1] = c.b;
        const auto remaining = [&pair](const tBoxInfo& b) { return pair.left[b.index]; };
        EXPECT_EQ(AnyTypeMakesALayer(pair.bd, remaining, 120.0 * 80.0, c.straight), c.expected);
    }
}

// Bottom-only goods too few to cover the floor take it first only where their part layer carries
// the goods left: more than half the floor, and room over it for the others' volume. Otherwise the
// others' layers are drawn and the floor beside the part layer is theirs.
TEST(PartLayerCarries, HalfTheFloorAndRoomForTheGoodsLeft) {
    struct Case {
        const char* name;
        int32_t a, b;  // units of A (40 x 40 x 30) and B (the same) left, on 120 x 80
        double room;
        bool expected;
    };
    const Case cases[] = {
        {"more than half, the others fit over it", 4, 6, 120, true},
        {"nothing else left", 4, 0, 120, true},
        {"exactly half", 3, 1, 120, false},
        {"a third", 2, 1, 120, false},
        {"the others exceed the room over it", 4, 13, 120, false},
        {"a lower pallet", 4, 6, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeightLimitedPair pair(kUnlimitedValue);
        pair.bd.boxes[0]->bottomOnly = true;
        pair.left[0] = c.a;
        pair.left[1] = c.b;
        const auto remaining = [&pair](const tBoxInfo& b) { return pair.left[b.index]; };
        EXPECT_EQ(PartLayerCarries(pair.bd, pair.A(), remaining, 120.0 * 80.0, c.room), c.expected);
    }
}

// The weight above a layer is what the room over it can take, not every unit of the job: on two
// pallets, a layer of cartons holding one carton carried nothing by the job's total, and the carrier
// type took both layers of the first pallet.
TEST(LayerStack, WeightAboveIsWhatTheRoomTakes) {
    const WeightLimitedPair pair(10);
    EXPECT_FALSE(pair.Stack(0, false).Carries(pair.A(), pair.A()));   // unbounded: 12 kg a unit above
    EXPECT_FALSE(pair.Stack(90, false).Carries(pair.A(), pair.A()));  // two layers over it
    EXPECT_TRUE(pair.Stack(60, true).Carries(pair.A(), pair.A()));    // one layer over it
    EXPECT_TRUE(pair.Stack(30, true).Carries(pair.A(), pair.B()));    // the last layer
    EXPECT_TRUE(pair.Stack(90, false).Carries(pair.B(), pair.A()));
}

// What a mixed layer keeps out: on the floor the goods that must stand above the carrier; on a
// raised layer whose goods carry alike, the type that holds more, kept for the floors to come.
TEST(LayerStack, MixedLayerKeepsOutWhatBelongsElsewhere) {
    struct Case {
        const char* name;
        double holds;
        double room;
        bool raised;
        const char* first;  // the type the order puts first
        const char* out;    // the type kept out, "" none
    };
    const Case cases[] = {
        {"light goods on the floor", 1, 60, false, "B", "A"},
        {"light goods on the last layer", 1, 30, true, "A", "B"},
        {"limited goods under two layers", 10, 90, false, "B", "A"},
        {"limited goods under one layer", 10, 60, true, "A", "B"},
        {"no limits on a raised layer", kUnlimitedValue, 60, true, "", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WeightLimitedPair pair(c.holds);
        const auto stack = pair.Stack(c.room, c.raised);
        const auto rank = [](const tBoxInfo&) { return 2; };
        int32_t tied = 0;
        const tBoxInfo* first = DrawLayerBox(pair.bd.boxes, rank, stack, [&](int32_t n) {
            tied = n;
            return 0;
        });
        ASSERT_NE(first, nullptr);
        if (*c.first != 0) {
            EXPECT_EQ(tied, 1);
            EXPECT_EQ(first->id, c.first);
        } else {
            EXPECT_EQ(tied, 2);
        }
        const uint64_t out = KeptOutOfMixedLayer(pair.bd.boxes, *first, stack);
        std::string kept;
        for (const auto& b : pair.bd.boxes)
            if (KeptOut(out, *b)) kept += b->id;
        EXPECT_EQ(kept, c.out);
    }
}

// A raised layer among types of one order: the type holding least per area goes first where they
// carry their own kind; where neither holds a layer of its own under the goods left, the draw stays
// open to both (the weaker taken alone left the rest of a tall pallet nothing to stand on), unless
// one of them bears a layer of the other and not the other way round.
TEST(LayerStack, RaisedLayerPrefersTheWeakerOnlyWhereBothCarry) {
    struct Case {
        const char* name;
        double holdsA, holdsB;
        int32_t tied;
        const char* first;  // with one tied, the type drawn
    };
    const Case cases[] = {
        {"both carry their own", 100, 200, 1, "A"},
        {"neither carries its own", 1, 2, 2, ""},
        // Neither holds the goods left, but A bears a layer of B and B none of A: A goes below.
        {"neither holds the rest, A bears B", 10, 1, 1, "A"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeightLimitedPair pair(c.holdsA, c.holdsB);
        pair.left[1] = 12;
        const auto stack = pair.Stack(90, true);
        const auto rank = [](const tBoxInfo&) { return 2; };
        int32_t tied = 0;
        const tBoxInfo* first = DrawLayerBox(pair.bd.boxes, rank, stack, [&](int32_t n) {
            tied = n;
            return 0;
        });
        ASSERT_NE(first, nullptr);
        EXPECT_EQ(tied, c.tied);
        if (c.tied == 1) {
            EXPECT_EQ(first->id, c.first);
        }
    }
}

// Goods whose layers left exceed their stack count are parted by the others' layers: they take the
// floor first, and a mixed layer of theirs keeps out the goods that may part them (A on the floor
// under three layers of B of stack count 3 left the fourth layer of B no place).
TEST(LayerStack, LayersBeyondTheStackCountGoFirst) {
    struct Case {
        const char* name;
        int32_t stackB;     // B's stack count, 0: none
        int32_t b;          // units of B left, 6 a layer; A has one layer
        double room;        // from the layer's bottom to the top, 0: unbounded
        const char* first;  // the type the order puts first, "" both
        const char* out;    // the types its mixed layer keeps out
        double sideB = 40;  // B's length and width
    };
    const Case cases[] = {
        {"four layers of stack count 3", 3, 24, 150, "B", "A"},
        {"four layers, unbounded room", 3, 24, 0, "B", "A"},
        {"the room takes three", 3, 24, 90, "", ""},
        {"three layers of stack count 3", 3, 18, 150, "", ""},
        {"two layers of one-high goods", 1, 12, 150, "B", "A"},
        {"no stack count", 0, 24, 150, "", ""},
        // 35 x 35 leave 2,250 of the floor, room for a unit of A: mixed in, A fills it.
        {"a grid that leaves room", 3, 24, 150, "B", "", 35},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WeightLimitedPair pair(kUnlimitedValue);
        pair.bd.boxes[1]->configs[0]->maxStack = c.stackB;
        pair.bd.boxes[1]->length = pair.bd.boxes[1]->width = c.sideB;
        pair.left[0] = 6;
        pair.left[1] = c.b;
        const auto stack = pair.Stack(c.room, false);
        const auto rank = [](const tBoxInfo&) { return 2; };
        int32_t tied = 0;
        const tBoxInfo* first = DrawLayerBox(pair.bd.boxes, rank, stack, [&](int32_t n) {
            tied = n;
            return n - 1;
        });
        ASSERT_NE(first, nullptr);
        if (*c.first != 0) {
            EXPECT_EQ(tied, 1);
            EXPECT_EQ(first->id, c.first);
        } else {
            EXPECT_EQ(tied, 2);
        }
        const uint64_t out = KeptOutOfPartedLayer(pair.bd.boxes, *first, stack, 120.0, 80.0);
        std::string kept;
        for (const auto& b : pair.bd.boxes)
            if (KeptOut(out, *b)) kept += b->id;
        EXPECT_EQ(kept, c.out);
    }
}

}  // namespace
}  // namespace trv
