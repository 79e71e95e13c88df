// Box preprocessing of fixed boxes, combination codes, the reach default and the weight and
// stack-code simplifications.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "preprocess_fixture.hpp"

namespace trv {
namespace {

using prepfix::Container;
using prepfix::PrepFixture;
using prepfix::Step;

// Each case runs the whole preprocessing and compares the codes box by box, in the order the boxes
// were added. The boxes differ only in their code, so any change comes from the rules and the set
// of codes in use.
TEST(PreprocessSimplify, CombinationCodesAreCompacted) {
    struct Case {
        const char* what;
        int32_t numCodes;
        bool nonCombinable;
        // A pair is entered in one direction only, yet it holds for both orders. The "forbidden
        // pairs" case therefore describes the same relation as the allowed pairs before it: 1 and
        // 3 may not meet, and 2 goes with both.
        std::vector<std::pair<int32_t, int32_t>>
            rules;  // allowed pairs, or forbidden ones when nonCombinable
        std::vector<int32_t> boxCodes;
        std::vector<int32_t> expected;
        int32_t codesLeft;
    };
    // Two codes merge only if they combine with each other and treat the other codes in use alike.
    // Codes 3 and 7 do, so they share 1, and 8 becomes 2. In the first case 2 and 4 do not
    // combine, so they stay apart as 1 and 2. With a single code in use nothing is renumbered: 3
    // stays 3 and the count stays 4.
    const std::vector<Case> cases = {
        {"unused codes go", 5, false, {}, {2, 4}, {1, 2}, 2},
        {"two codes that combine are no codes", 2, false, {{1, 2}}, {1, 2}, {0, 0}, 0},
        {"code 0 in use keeps codes from becoming 0", 2, false, {{1, 2}}, {0, 1, 2}, {0, 1, 1}, 1},
        {"a code that combines with all becomes 0", 3, false, {{2, 1}, {2, 3}}, {1, 2, 3}, {1, 0, 2}, 2},
        {"the same from forbidden pairs", 3, true, {{1, 3}}, {1, 2, 3}, {1, 0, 2}, 2},
        {"codes with equal rules merge", 8, false, {{3, 7}}, {3, 7, 8}, {1, 1, 2}, 2},
        {"one code used", 4, false, {}, {3, 3}, {3, 3}, 4},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        f.bdata.InitCombiCodes(k.numCodes, k.nonCombinable);
        for (const auto& [a, b] : k.rules) f.bdata.PutCombiRule(a, b, k.nonCombinable);
        for (int32_t code : k.boxCodes) f.AddBox(40, 60, 30, 5).combiCode = code;
        f.Process();
        std::vector<int32_t> codes;
        for (const auto& b : f.bdata.boxes) codes.push_back(b->combiCode);
        EXPECT_EQ(codes, k.expected) << k.what;
        EXPECT_EQ(f.bdata.numCombiCodes, k.codesLeft) << k.what;
    }
}

// Codes 4 and 9 both combine with 8 and with no other foreign code, but not with each other, so
// they must not merge. Code 2 has no partner at all, which means no code combines with everything
// and none becomes 0.
TEST(PreprocessSimplify, CompactedCodesKeepTheirRules) {
    PrepFixture f;
    f.AddContainer(Container(1360, 245, 270));
    f.bdata.InitCombiCodes(9, false);
    f.bdata.PutCombiRule(4, 8, false);
    f.bdata.PutCombiRule(8, 9, false);
    for (int32_t code : {2, 4, 8, 9}) f.AddBox(40, 60, 30, 5).combiCode = code;
    f.Process();
    // 2, 4, 8, 9 become 1, 2, 3, 4, and keep their pairs: 4 with 8, 8 with 9.
    std::vector<int32_t> codes;
    for (const auto& b : f.bdata.boxes) codes.push_back(b->combiCode);
    EXPECT_EQ(codes, (std::vector<int32_t>{1, 2, 3, 4}));
    // Checks all sixteen ordered pairs, so a rule lost, added or kept in one direction only during
    // renumbering shows up. A code goes with itself although no rule was entered for that.
    for (int32_t a = 1; a <= 4; ++a) {
        for (int32_t b = 1; b <= 4; ++b) {
            const bool allowed = a == b || (a == 3 && (b == 2 || b == 4)) || (b == 3 && (a == 2 || a == 4));
            EXPECT_EQ(f.bdata.CombinationAllowed(a, b), allowed) << a << " " << b;
        }
    }
    EXPECT_EQ(f.bdata.numCombiCodes, 4);
}

// One container with the setting is enough to raise the flag for the whole box data. Without it,
// codes 2 and 4 would become 1 and 2 and the count would drop from 5 to 2, as in the first case of
// CombinationCodesAreCompacted.
TEST(PreprocessSimplify, CombinationCodesStayWhenOnlySameCodesCombine) {
    PrepFixture f;
    TXMLSettings s;
    s.combinesamecodeonly = true;
    f.AddContainer(Container(1360, 245, 270));
    f.AddContainer(Container(1360, 245, 270), s);
    f.bdata.InitCombiCodes(5, false);
    for (int32_t code : {2, 4}) f.AddBox(40, 60, 30, 5).combiCode = code;
    f.Process();
    EXPECT_TRUE(f.bdata.combineSameCodeOnly);
    EXPECT_EQ(f.Box(0).combiCode, 2);
    EXPECT_EQ(f.Box(1).combiCode, 4);
    EXPECT_EQ(f.bdata.numCombiCodes, 5);
}

TEST(PreprocessSimplify, FixedBoxesAreTiedToTheirBoxTypes) {
    PrepFixture f;
    f.AddContainer(Container(1360, 245, 270));
    // A fixed box names its line by the line's position, the box type's autoId.
    f.AddBox(40, 60, 30, 5).autoId = 10;
    f.AddBox(40, 60, 30, 5).autoId = 11;
    f.bdata.InitFixedBoxes(3);
    f.bdata.fixedBoxes[0]->origBoxIndex = 11;
    f.bdata.fixedBoxes[1]->origBoxIndex = 99;  // no such box type
    f.bdata.fixedBoxes[2]->origBoxIndex = 11;
    f.Process();
    // The entry naming 99 is removed, while both entries naming 11 remain and share one box type.
    // The size is asserted first because the loop below would also pass on an empty list.
    ASSERT_EQ(f.bdata.fixedBoxes.size(), 2u);
    for (const auto& fb : f.bdata.fixedBoxes) {
        EXPECT_EQ(fb->box, &f.Box(1));
        EXPECT_EQ(fb->origBoxIndex, 11);
    }
    EXPECT_FALSE(f.Box(0).hasFixedBox);
    EXPECT_TRUE(f.Box(1).hasFixedBox);
    EXPECT_TRUE(f.bdata.hasFixedBoxes);
}

TEST(PreprocessSimplify, AutomaticReachIsTheLongestConfiguration) {
    PrepFixture f;
    TXMLSettings automatic;
    automatic.maxreach = 9999998;
    f.AddContainer(Container(1360, 245, 270), automatic);
    f.AddContainer(Container(1360, 245, 270));  // 9999999: no reach limit
    f.AddBox(40, 60, 30, 5);
    f.AddBox(80, 20, 30, 5);
    f.Process();
    // The setting 9999998 is replaced by a length taken from the boxes: 80 from the second one,
    // where the first offers at most 60.
    EXPECT_DOUBLE_EQ(f.Container(0).settings.maxreach, 80);
    EXPECT_DOUBLE_EQ(f.Container(1).settings.maxreach, 9999999);
}

// The basic load is 10 units of weight 5, or 50 in total, far below a capacity of 1000. Weight
// then cannot limit the loading, so each unit counts as 1 and the capacity is raised out of reach.
// The other cases each add one thing that makes real weights matter, or lift it again.
TEST(PreprocessSimplify, WeightsThatCanNeverBindCountUnitsOnly) {
    struct Case {
        const char* what;
        std::function<void(PrepFixture&)> setUp;
        std::vector<double> capacities;  // after; each container started with 1000 or as set up
        bool unitsOnly;
    };
    const auto trucks = [](PrepFixture& f, double second) {
        TXMLContainer a = Container(1360, 245, 270);
        a.maxweight = 1000;
        TXMLContainer b = Container(1360, 245, 270);
        b.maxweight = second;
        f.AddContainer(a);
        f.AddContainer(b);
    };
    const std::vector<Case> cases = {
        {"light load", [&](PrepFixture& f) { trucks(f, 1000); }, {4999999.5, 4999999.5}, true},
        {"unlimited container keeps its capacity",
         [&](PrepFixture& f) { trucks(f, 9999999); },
         {4999999.5, 9999999},
         true},
        {"a minimum weight to load keeps every weight",
         [&](PrepFixture& f) {
             // Capacities are decided per container, but box weights for all of them together. The
             // container with the minimum keeps 1000 and the other one is raised, yet the boxes
             // keep their weight of 5.
             TXMLContainer a = Container(1360, 245, 270);
             a.maxweight = 1000;
             a.minweighttoload = 100;
             f.AddContainer(a);
             TXMLContainer b = Container(1360, 245, 270);
             b.maxweight = 1000;
             f.AddContainer(b);
         },
         {1000, 4999999.5},
         false},
        {"heavy load",
         [&](PrepFixture& f) {
             trucks(f, 1000);
             // 500 units of weight 5 make 2500, more than both trucks can carry together.
             f.Box(0).quantity = f.Box(0).origQuantity = 500;
         },
         {1000, 1000},
         false},
        {"axle limits",
         [&](PrepFixture& f) {
             trucks(f, 1000);
             f.PutAxleLimit(1, fixture::MakeAxle(300, 8000));
         },
         {1000, 1000},
         false},
        {"axle limits under the Corrith2 rule",
         [&](PrepFixture& f) {
             trucks(f, 1000);
             f.PutAxleLimit(1, fixture::MakeAxle(300, 8000));
             f.SetFeature(ftrCorrith2);
         },
         {4999999.5, 4999999.5},
         true},
        {"centre of gravity limits",
         [&](PrepFixture& f) {
             TXMLSettings s;
             s.lengthcogbackmargin = 10;
             TXMLContainer a = Container(1360, 245, 270);
             a.maxweight = 1000;
             f.AddContainer(a, s);
         },
         {1000},
         false},
        {"nesting",
         [&](PrepFixture& f) {
             trucks(f, 1000);
             f.Box(0).hasStackHeight = true;
             f.Box(0).stackHeight = 5;
         },
         {1000, 1000},
         false},
        {"Quorel",
         [&](PrepFixture& f) {
             trucks(f, 1000);
             f.SetFeature(ftrQuorel);
         },
         {1000, 1000},
         false},
        {"Trasku",
         [&](PrepFixture& f) {
             trucks(f, 1000);
             f.SetFeature(ftrTrasku);
         },
         {1000, 1000},
         false},
    };
    for (const Case& k : cases) {
        PrepFixture f;
        // The box has to exist before setUp runs, since some cases change Box(0).
        tBoxInfo& b = f.AddBox(40, 60, 30, 10);
        b.weight = 5;
        k.setUp(f);
        f.Process();
        std::vector<double> caps;
        for (const TContainerInfo& c : f.cdata.containers) {
            caps.push_back(c.weightCapacity);
            EXPECT_DOUBLE_EQ(c.savedWeightCapacity, c.weightCapacity) << k.what;
        }
        EXPECT_EQ(caps, k.capacities) << k.what;
        EXPECT_DOUBLE_EQ(b.weight, k.unitsOnly ? 1.0 : 5.0) << k.what;
        for (const auto& c : b.configs)
            EXPECT_DOUBLE_EQ(c->weight, k.unitsOnly ? c->units : 5.0 * c->units) << k.what;
    }
}

// The total load of 20 times 10 is only 200, well within the capacity of 1000. A single stack of
// all 20 would still put 190 on the lowest box, which bears 100, so the weights have to stay real.
TEST(PreprocessSimplify, HeavyStackRiskKeepsWeights) {
    PrepFixture f;
    TXMLContainer a = Container(1360, 245, 270);
    a.maxweight = 1000;
    f.AddContainer(a);
    tConfigInfo& c = boxfix::AddConfig(f.AddBox(10, 10, 10, 20), 10, 10, 10);
    c.maxSupportedWeight = 100;
    f.Process();
    EXPECT_TRUE(f.bdata.heavyStackRisk);
    EXPECT_DOUBLE_EQ(f.Container(0).weightCapacity, 1000);
    EXPECT_DOUBLE_EQ(c.weight, 10);
}

// Two codes give four ordered pairs, upper code first. With all four allowed the codes make no
// difference and both boxes end up with code 1. Leaving out one pair is enough to keep codes 1 and
// 2 as they were.
TEST(PreprocessSimplify, StackCodesThatForbidNothingAreDropped) {
    struct Case {
        std::vector<std::pair<int32_t, int32_t>> allowed;
        bool kept;
    };
    const std::vector<Case> cases = {
        {{{1, 1}, {1, 2}, {2, 1}, {2, 2}}, false}, {{{1, 1}, {1, 2}, {2, 2}}, true},  // 2 may not stand on 1
    };
    for (const Case& k : cases) {
        PrepFixture f;
        f.AddContainer(Container(1360, 245, 270));
        f.bdata.InitStacks(2);
        for (const auto& [hi, lo] : k.allowed) f.bdata.PutStackRule(hi, lo, "rule");
        f.AddBox(40, 60, 30, 5).stackCode = 1;
        f.AddBox(40, 60, 30, 5).stackCode = 2;
        f.Process();
        EXPECT_EQ(f.bdata.stackCodesUsed, k.kept);
        EXPECT_EQ(f.Config(1, 0).stackCode, k.kept ? 2 : 1);
        EXPECT_EQ(f.Config(0, 0).stackCode, 1);
    }
}

}  // namespace
}  // namespace trv
