// The checker's stacking rules on hand-made plans: each rule kept and broken, the weight a unit
// carries counted through what stands between, shared by area, and within its own column.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "check_fixture.hpp"

namespace trv {
namespace {

using namespace testing_quality;

// Stacking products of 10 x 10 x 5 (weight 1 unless named): L carries at most 6, T is top-only,
// F bottom-only, M stacks at most 2 high, Z carries nothing; H is 20 x 10 x 5 of weight 10; K is
// loaded in a configuration of two units (20 x 10 x 5, weight 4) that carries at most 5.
constexpr const char* kStackProducts =
    R"(<product productid="L" length="10" width="10" height="5" weight="1" maxsupportedweight="6"/>)"
    R"(<product productid="T" length="10" width="10" height="5" weight="1" toponly="true"/>)"
    R"(<product productid="F" length="10" width="10" height="5" weight="1" bottomonly="true"/>)"
    R"(<product productid="M" length="10" width="10" height="5" weight="1" maxstack="2"/>)"
    R"(<product productid="Z" length="10" width="10" height="5" weight="1" maxsupportedweight="0"/>)"
    R"(<product productid="H" length="20" width="10" height="5" weight="10"/>)"
    R"(<product productid="K" length="10" width="10" height="5" weight="2" useconfigs="true"/>)";
constexpr const char* kStackConfigs =
    R"(<configs><config productid="K" configindex="1" numunits="2" length="20" width="10" height="5" weight="4" maxsupportedweight="5"/></configs>)";

struct TStackLine {
    const char* product;
    int autoid;
    int ordered;
    int perUnit;  // product units per block unit
};
constexpr TStackLine kStackLines[] = {{"A", 1, 10, 1}, {"B", 2, 4, 1}, {"U", 3, 2, 1},  {"L", 4, 20, 1},
                                      {"T", 5, 20, 1}, {"F", 6, 20, 1}, {"M", 7, 20, 1}, {"Z", 8, 20, 1},
                                      {"H", 9, 20, 1}, {"K", 10, 20, 2}};

// A block of `product` (10 x 10 x 5 units, H and K 20 long, A 10 high) nd x nh at (x, z), across
// from the back-left corner at y 0.
TBlockSpec StackBlock(const std::string& product, double x, double z, int nh = 1, int nd = 1) {
    TBlockSpec b;
    b.product = product;
    for (const TStackLine& l : kStackLines)
        if (product == l.product) b.autoid = l.autoid;
    b.ul = product == "H" || product == "K" ? 20 : 10;
    b.uh = product == "A" ? 10 : 5;
    b.config = product == "K" ? 1 : -1;
    b.x = x;
    b.z = z;
    b.nh = nh;
    b.nd = nd;
    return b;
}

// The plan of these blocks alone, with everything else reported unloaded.
TPlanSpec StackPlan(const std::vector<TBlockSpec>& blocks) {
    TPlanSpec p;
    p.products = kStackProducts;
    p.sections = kStackConfigs;
    for (const TStackLine& l : kStackLines)
        if (l.autoid > 3)
            p.lines += "<producttoload autoid=\"" + std::to_string(l.autoid) + "\" productid=\"" + l.product +
                       "\" quantity=\"" + std::to_string(l.ordered) + "\"/>";
    p.blocks = blocks;
    std::map<int, int> loaded;
    for (const TBlockSpec& b : blocks) loaded[b.autoid] += b.nd * b.nw * b.nh;
    for (const TStackLine& l : kStackLines) {
        const int left = l.ordered - loaded[l.autoid] * l.perUnit;
        if (left > 0) p.unloaded.push_back({l.product, l.autoid, left});
    }
    return p;
}

TEST(StackingRules, EachRuleKeptAndBroken) {
    struct Case {
        const char* name;
        std::vector<TBlockSpec> blocks;
        const char* fault;  // nullptr: the plan keeps every rule; else the one stacking line's text
    };
    const Case cases[] = {
        // Supported weight: what stands on a unit, directly or through others, and its own column.
        {"a cube of 5 on a unit that carries 6", {StackBlock("L", 0, 0), StackBlock("A", 0, 5)}, nullptr},
        {"two cubes of 5 on it",
         {StackBlock("L", 0, 0), StackBlock("A", 0, 5, 2)},
         "block 0 of container 1 (L): a unit carries 10 from above, maximum supported weight 6"},
        {"the second cube on the first",
         {StackBlock("L", 0, 0), StackBlock("A", 0, 5), StackBlock("A", 0, 15)},
         "block 0 of container 1 (L): a unit carries 10 from above, maximum supported weight 6"},
        {"seven of its own in one block", {StackBlock("L", 0, 0, 7)}, nullptr},
        {"eight of its own in one block",
         {StackBlock("L", 0, 0, 8)},
         "block 0 of container 1 (L): a unit carries 7 from above, maximum supported weight 6"},
        {"five of its own on a block of three",
         {StackBlock("L", 0, 0, 3), StackBlock("L", 0, 15, 5)},
         "block 0 of container 1 (L): a unit carries 7 from above, maximum supported weight 6"},
        {"10 across two units", {StackBlock("L", 0, 0, 1, 2), StackBlock("H", 0, 5)}, nullptr},
        {"20 across two units",
         {StackBlock("L", 0, 0, 1, 2), StackBlock("H", 0, 5, 2)},
         "block 0 of container 1 (L): a unit carries 10 from above, maximum supported weight 6"},
        {"20 across a weak unit and a cube: half on each",
         {StackBlock("L", 0, 0, 2), StackBlock("A", 10, 0), StackBlock("H", 0, 10, 2)},
         "block 0 of container 1 (L): a unit carries 11 from above, maximum supported weight 6"},
        {"a configuration's own limit kept", {StackBlock("K", 0, 0), StackBlock("A", 0, 5)}, nullptr},
        {"a configuration's own limit broken",
         {StackBlock("K", 0, 0), StackBlock("A", 0, 5), StackBlock("A", 10, 5)},
         "block 0 of container 1 (K): a unit carries 10 from above, maximum supported weight 5"},
        // Top-only: only units of its own kind on it.
        {"top-only under its own kind", {StackBlock("T", 0, 0, 3), StackBlock("T", 0, 15)}, nullptr},
        {"top-only under a cube",
         {StackBlock("T", 0, 0), StackBlock("A", 0, 5)},
         "block 0 of container 1 (T): top-only, but block 1 of container 1 (A) stands on it"},
        {"carries nothing: top-only", {StackBlock("Z", 0, 0), StackBlock("Z", 10, 0)}, nullptr},
        {"carries nothing, a cube on it",
         {StackBlock("Z", 0, 0), StackBlock("A", 0, 5)},
         "block 0 of container 1 (Z): top-only, but block 1 of container 1 (A) stands on it"},
        {"carries nothing, its own kind on it",
         {StackBlock("Z", 0, 0, 2)},
         "block 0 of container 1 (Z): 2 units of its kind stand one upon another from it, maximum stack 1"},
        // Bottom-only: on the floor or on its own kind.
        {"bottom-only on the floor and on its own kind",
         {StackBlock("F", 0, 0, 2), StackBlock("F", 0, 10)},
         nullptr},
        {"bottom-only on a cube",
         {StackBlock("A", 0, 0), StackBlock("F", 0, 10)},
         "block 1 of container 1 (F): bottom-only, but it stands on block 0 of container 1 (A)"},
        // Maximum stack: units of one kind one upon another, counted over blocks.
        {"two high", {StackBlock("M", 0, 0, 2)}, nullptr},
        {"a third on a block of two",
         {StackBlock("M", 0, 0, 2), StackBlock("M", 0, 10)},
         "block 0 of container 1 (M): 3 units of its kind stand one upon another from it, maximum stack 2"},
        {"another kind between breaks the stack",
         {StackBlock("M", 0, 0, 2), StackBlock("A", 0, 10), StackBlock("M", 0, 20, 2)},
         nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCheckReport r = Check(StackPlan(c.blocks));
        if (c.fault == nullptr) {
            EXPECT_TRUE(r.violations.empty()) << Lines(r);
        } else {
            EXPECT_EQ(Lines(r), std::string("stacking: ") + c.fault + "\n");
        }
    }
}

// A plan's stacking faults are found in a container beside a sound one: the rules are judged per
// container, and a block resting on another container's block at the same place is no contact.
TEST(StackingRules, JudgedPerContainer) {
    TBlockSpec cube = StackBlock("A", 0, 5, 2);
    cube.seqno = 2;
    TPlanSpec plan = StackPlan({StackBlock("L", 0, 0), cube, StackBlock("A", 0, 0)});
    plan.blocks[2].seqno = 2;
    plan.blocks[1].z = 10;
    plan.loaded = R"(<loadedcontainer seqno="1" containerid="C"/><loadedcontainer seqno="2" containerid="C"/>)";
    TCheckReport r = Check(plan);
    EXPECT_TRUE(r.violations.empty()) << Lines(r);
    plan.blocks[0].seqno = 2;
    plan.blocks[0].x = 20;
    plan.blocks[2].seqno = 1;
    plan.blocks[1].z = 5;
    plan.blocks[1].x = 20;
    plan.blocks[1].seqno = 2;
    r = Check(plan);
    EXPECT_EQ(Lines(r), "stacking: block 0 of container 2 (L): a unit carries 10 from above, maximum supported "
                        "weight 6\n");
}

}  // namespace
}  // namespace trv
