// The checker's judgement of the job's stack and combine codes on hand-made plans: the stack
// matrix between units and within a block, "stack same code only", the next stage's stack code of
// a first-stage load, the combinations of codes that may share a container, and straight stacks.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "check_fixture.hpp"

namespace trv {
namespace {

using namespace testing_quality;

// 10 x 10 x 5 units: HV of code HEAVY and combine code K1, LT of LIGHT and K2, K3 of combine code
// K3 only, NC of no code, UN of codes the job does not list. HEAVY may stand on HEAVY, LIGHT on
// HEAVY; K1 and K2 may share a container.
constexpr const char* kCodeProducts =
    R"(<product productid="HV" length="10" width="10" height="5" weight="1" stackcode="HEAVY" combinecode="K1"/>)"
    R"(<product productid="LT" length="10" width="10" height="5" weight="1" stackcode="LIGHT" combinecode="K2"/>)"
    R"(<product productid="K3" length="10" width="10" height="5" weight="1" combinecode="K3"/>)"
    R"(<product productid="NC" length="10" width="10" height="5" weight="1"/>)"
    R"(<product productid="UN" length="10" width="10" height="5" weight="1" stackcode="ODD" combinecode="K9"/>)";
constexpr const char* kCodeSections =
    R"(<stackcodes><stackcode seq="1" code="HEAVY"/><stackcode seq="2" code="LIGHT"/></stackcodes>)"
    R"(<stackmatrix><stack topcode="HEAVY" bottomcode="HEAVY"/><stack topcode="LIGHT" bottomcode="HEAVY"/></stackmatrix>)"
    R"(<combinecodes><combinecode seq="1" code="K1"/><combinecode seq="2" code="K2"/><combinecode seq="3" code="K3"/></combinecodes>)"
    R"(<combinations><combination firstcode="K1" secondcode="K2"/></combinations>)";
constexpr const char* kCodeIds[] = {"HV", "LT", "K3", "NC", "UN"};

// A block of nh units of product at (x, z), in container seqno.
TBlockSpec CodeBlock(const std::string& product, double x, double z, int nh = 1, int seqno = 1) {
    TBlockSpec b;
    b.product = product;
    for (int i = 0; i < 5; ++i)
        if (product == kCodeIds[i]) b.autoid = 4 + i;
    b.uh = 5;
    b.x = x;
    b.z = z;
    b.nh = nh;
    b.seqno = seqno;
    return b;
}

// These blocks alone, 20 of each product ordered, the rest reported unloaded.
TPlanSpec CodePlan(const std::vector<TBlockSpec>& blocks, const std::string& settings = {}) {
    TPlanSpec p;
    p.products = kCodeProducts;
    p.sections = kCodeSections;
    p.settingsExtra = settings;
    p.blocks = blocks;
    p.loaded = R"(<loadedcontainer seqno="1" containerid="C"/><loadedcontainer seqno="2" containerid="C"/>)";
    for (int i = 0; i < 5; ++i) {
        int loaded = 0;
        for (const TBlockSpec& b : blocks)
            if (b.autoid == 4 + i) loaded += b.nd * b.nw * b.nh;
        p.lines += "<producttoload autoid=\"" + std::to_string(4 + i) + "\" productid=\"" + kCodeIds[i] +
                   "\" quantity=\"20\"/>";
        p.unloaded.push_back({kCodeIds[i], 4 + i, 20 - loaded});
    }
    p.unloaded.push_back({"A", 1, 10});
    p.unloaded.push_back({"B", 2, 4});
    p.unloaded.push_back({"U", 3, 2});
    return p;
}

TEST(CodeRules, EachRuleKeptAndBroken) {
    const std::string sameCode = R"(stacksamecodeonly="true")";
    const std::string sameCombine = R"(combinesamecodeonly="true")";
    struct Case {
        const char* name;
        std::vector<TBlockSpec> blocks;
        std::string settings;
        const char* fault;  // nullptr: the plan keeps every rule; else its one line
    };
    const Case cases[] = {
        // The stack matrix: only the pairs it lists, by the codes' numbers.
        {"LIGHT on HEAVY, HEAVY on HEAVY", {CodeBlock("HV", 0, 0, 2), CodeBlock("LT", 0, 10)}, "", nullptr},
        {"HEAVY on LIGHT",
         {CodeBlock("LT", 0, 0), CodeBlock("HV", 0, 5)},
         "",
         "stacking: block 1 of container 1 (HV): stack code HEAVY stands on stack code LIGHT of block 0 of container 1 "
         "(LT), which the stack matrix does not allow"},
        {"LIGHT on LIGHT within a block",
         {CodeBlock("LT", 0, 0, 2)},
         "",
         "stacking: block 0 of container 1 (LT): stack code LIGHT stands on stack code LIGHT within the block, which "
         "the stack matrix does not allow"},
        {"a unit without a code, or of a code the job does not list, stands anywhere",
         {CodeBlock("LT", 0, 0), CodeBlock("NC", 0, 5), CodeBlock("LT", 0, 10), CodeBlock("UN", 0, 15),
          CodeBlock("UN", 0, 20)},
         "",
         nullptr},
        // Stack same code only: a unit on its own code alone, no code counting as one.
        {"same code only: its own code", {CodeBlock("HV", 0, 0, 2), CodeBlock("NC", 20, 0, 2)}, sameCode, nullptr},
        {"same code only: LIGHT on HEAVY",
         {CodeBlock("HV", 0, 0), CodeBlock("LT", 0, 5)},
         sameCode,
         "stacking: block 1 of container 1 (LT): stack code LIGHT stands on stack code HEAVY of block 0 of container 1 "
         "(HV), but the container stacks only the same code"},
        {"same code only: no code on HEAVY",
         {CodeBlock("HV", 0, 0), CodeBlock("NC", 0, 5)},
         sameCode,
         "stacking: block 1 of container 1 (NC): stack code none stands on stack code HEAVY of block 0 of container 1 "
         "(HV), but the container stacks only the same code"},
        // Combinations: listed pairs share a container, codes the job does not list share with any.
        {"K1 and K2 side by side", {CodeBlock("HV", 0, 0), CodeBlock("LT", 20, 0)}, "", nullptr},
        {"K1 and K3 side by side",
         {CodeBlock("HV", 0, 0), CodeBlock("K3", 20, 0)},
         "",
         "combination: block 0 of container 1 (HV) of combine code K1 and block 1 of container 1 (K3) of combine code "
         "K3 share a container the job does not let them share"},
        {"K1 and K3 in two containers", {CodeBlock("HV", 0, 0), CodeBlock("K3", 0, 0, 1, 2)}, "", nullptr},
        {"an unlisted code beside K3", {CodeBlock("UN", 0, 0), CodeBlock("K3", 20, 0), CodeBlock("NC", 40, 0)}, "",
         nullptr},
        {"combine same code only: K1 and K2",
         {CodeBlock("HV", 0, 0), CodeBlock("LT", 20, 0)},
         sameCombine,
         "combination: block 0 of container 1 (HV) of combine code K1 and block 1 of container 1 (LT) of combine code "
         "K2 share a container the job does not let them share"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const TCheckReport r = Check(CodePlan(c.blocks, c.settings));
        EXPECT_EQ(Lines(r), c.fault == nullptr ? std::string() : std::string(c.fault) + "\n");
    }
}

// "Straight stacks only": a block on another keeps the lower units' size and grid along both axes,
// the lower block's spreads counted.
TEST(CodeRules, StraightStacks) {
    const std::string straight = R"(straightstackonly="true")";
    const auto block = [](double x, double z, int nd, double spread = 0) {
        TBlockSpec b = CodeBlock("NC", x, z);
        b.nd = nd;
        b.lengthspread = spread;
        return b;
    };
    const std::string offGrid = "stacking: block 1 of container 1 (NC): stands on block 0 of container 1 (NC), but the "
                                "container stacks straight: a unit only on a unit of its footprint, on its grid\n";
    struct Case {
        const char* name;
        std::vector<TBlockSpec> blocks;
        std::string settings;
        std::string fault;
    };
    const Case cases[] = {
        {"two deep on two deep", {block(0, 0, 2), block(0, 5, 2)}, straight, ""},
        {"one on the second unit", {block(0, 0, 2), block(10, 5, 1)}, straight, ""},
        {"half a unit along", {block(0, 0, 2), block(5, 5, 1)}, straight, offGrid},
        {"half a unit along, stacks not straight", {block(0, 0, 2), block(5, 5, 1)}, "", ""},
        {"spread on spread", {block(0, 0, 2, 2), block(0, 5, 2, 2)}, straight, ""},
        {"close on spread", {block(0, 0, 2, 2), block(0, 5, 2)}, straight, offGrid},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(Lines(Check(CodePlan(c.blocks, c.settings))), c.fault);
    }
}

// Under the feature codes NEGCOMB and DORVANEMFG the engines read the job's combinations as the
// pairs that may not share a container, every other pair as allowed: K1 and K2 (listed) then may
// not, K1 and K3 may. Codes are whole words, case ignored.
TEST(CodeRules, CombinationsAsForbiddenPairsUnderTheirFeatureCodes) {
    struct Case {
        const char* featureCode;
        bool forbidden;  // the listed pairs are the forbidden ones
    };
    const Case cases[] = {
        {"", false},         {"MPE", false},         {"NEGCOMB", true},     {"mpe,negcomb", true},
        {"DorvaneMfg", true}, {"NEGCOMBX", false},   {"XNEGCOMB D&Q", false},
    };
    const std::string listedFault =
        "combination: block 0 of container 1 (HV) of combine code K1 and block 1 of container 1 (LT) of combine code "
        "K2 share a container the job does not let them share\n";
    const std::string unlistedFault =
        "combination: block 0 of container 1 (HV) of combine code K1 and block 1 of container 1 (K3) of combine code "
        "K3 share a container the job does not let them share\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.featureCode);
        for (const char* other : {"LT", "K3"}) {
            const TPlanSpec plan = CodePlan({CodeBlock("HV", 0, 0), CodeBlock(other, 20, 0), CodeBlock("NC", 40, 0)});
            TCheckJob job;
            TCheckResult result;
            std::string error;
            ASSERT_TRUE(ReadCheckJob(plan.JobXml(), job, error)) << error;
            ASSERT_TRUE(ReadCheckResult(plan.ResultXml(), result, error)) << error;
            job.featureCode = c.featureCode;
            const bool listed = std::string(other) == "LT";
            const std::string expected = listed == c.forbidden ? (listed ? listedFault : unlistedFault) : "";
            EXPECT_EQ(Lines(CheckPlan(job, result)), expected) << other;
        }
    }
}

// The loads of the first stage stand in the second with their container's next-stage code: two
// pallets of code LIGHT may not stand on each other, two of HEAVY may.
TEST(CodeRules, NextStageCodeOfAFirstStageLoad) {
    for (const char* code : {"HEAVY", "LIGHT", ""}) {
        SCOPED_TRACE(code);
        const std::string job =
            std::string(R"(<vexlo><settings><setting settingsid="S"/></settings><containers>)"
                        R"(<container containerid="P" type="Pallet" settingsid="S" depth="20" width="20" height="20" nextstagestackcode=")") +
            code +
            R"("/><container containerid="C" type="Truck" settingsid="S" depth="100" width="50" height="100"/></containers>)" +
            kCodeSections +
            R"(<products><product productid="NC" length="10" width="10" height="5" weight="1"/></products>)"
            R"(<loads><load loadid="L" numstages="2"/></loads><productstoload>)"
            R"(<producttoload autoid="1" stage="1" productid="NC" quantity="2"/></productstoload></vexlo>)";
        const auto unit = [](int seqno) {
            return R"(<block productid="NC" autoid="1" stage="1" containerseqno=")" + std::to_string(seqno) +
                   R"(" numdeep="1" numwide="1" numhigh="1" length="10" width="10" height="5" unitlength="10" unitwidth="10" unitheight="5" depthcoord="0" widthcoord="0" heightcoord="0" weight="1"/>)";
        };
        const auto pallet = [](int n, double z) {
            return R"(<block productid="L-stage2-)" + std::to_string(n) +
                   R"(" autoid="1" stage="2" containerseqno="1" numdeep="1" numwide="1" numhigh="1" length="20" width="20" height="20" unitlength="20" unitwidth="20" unitheight="20" depthcoord="0" widthcoord="0" heightcoord=")" +
                   std::to_string(z) + R"(" weight="1"/>)";
        };
        const std::string result =
            R"(<vexlo><loadedcontainers><loadedcontainer stage="1" seqno="1" containerid="P"/><loadedcontainer stage="1" seqno="2" containerid="P"/>)"
            R"(<loadedcontainer stage="2" seqno="1" containerid="C"/></loadedcontainers><blocks>)" +
            unit(1) + unit(2) + pallet(1, 0) + pallet(2, 20) + "</blocks></vexlo>";
        const TCheckReport r = Check(job, result);
        EXPECT_EQ(Lines(r), std::string(code) == "LIGHT"
                                ? "stacking: block 0 of container 1 of stage 2 (L-stage2-2): stack code LIGHT stands on stack "
                                  "code LIGHT of block 0 of container 1 of stage 2 (L-stage2-1), which the stack matrix does "
                                  "not allow\n"
                                : "");
    }
}

}  // namespace
}  // namespace trv
