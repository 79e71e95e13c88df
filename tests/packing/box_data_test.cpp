/*
 * Checks the rules and bookkeeping that tBData keeps for box types: which codes may stand on or
 * combine with one another, how boxes fall into components, how they sort, and what a copy owns.
 * The rule tests size the data with InitStacks or InitCombiCodes before they put rules, since
 * rules put earlier are refused, and then ask for the verdict. The component tests build on the
 * combination sets, because boxes whose codes combine, directly or through other boxes, share one
 * number. The copy tests link boxes, configurations, batches, groups and packages and check that
 * the pointers of the copy lead into the copy.
 */
#include <gtest/gtest.h>
#include <pthread.h>

#include <string>
#include <utility>
#include <vector>

#include "box_fixture.hpp"
#include "foundation/buffered_logger.hpp"
#include "foundation/sort.hpp"
#include "packing/box_data.hpp"
#include "packing/package_creation.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;
using boxfix::MakeBox;

// Appends a box type that data.boxes owns and lists its raw pointer in activeBoxes as well. The
// box sits behind a unique_ptr, so the returned reference stays valid when later calls make the
// vector grow; tests hold two such references at once.
tBoxInfo& AddBox(tBData& data, int32_t combiCode = 0) {
    data.boxes.push_back(MakeBox(100, 80, 50));
    data.activeBoxes.push_back(data.boxes.back().get());
    data.boxes.back()->combiCode = combiCode;
    return *data.boxes.back();
}

// ---- stack rules -------------------------------------------------------------------------------

TEST(StackRules, CanStackOnDecidesInOrder) {
    // upper and lower are stack codes, seqA and seqB the sequences of the two units. The code
    // order lets a unit stand on an equal or higher code: 3 on 5 and 4 on 4 pass, 5 on 3 does not.
    // A code of 0 or below means no code, which fits anywhere unless isVantric is set; then 0 on 5
    // fails while 0 on 0 still passes.
    struct Case {
        const char* what;
        bool sameSequenceOnly, sameCodeOnly, vantric, rulesUsed;
        int32_t upper, lower, seqA, seqB;
        bool expected;
    };
    // The matrix allows 3 on 5 and 4 on 2 only.
    const Case cases[] = {
        {"code order: lower carries higher", false, false, false, false, 3, 5, 1, 1, true},
        {"code order: higher on lower", false, false, false, false, 5, 3, 1, 1, false},
        {"equal codes", false, false, false, false, 4, 4, 1, 1, true},
        {"no code on top", false, false, false, false, 0, 5, 1, 1, true},
        {"no code below", false, false, false, false, 5, -1, 1, 1, true},
        {"no code, feature set", false, false, true, false, 0, 5, 1, 1, false},
        {"no codes, feature set", false, false, true, false, 0, 0, 1, 1, true},
        {"other sequences", true, false, false, false, 3, 5, 1, 2, false},
        {"same sequences", true, false, false, false, 3, 5, 2, 2, true},
        {"same code only, differ", false, true, false, false, 3, 5, 1, 1, false},
        {"same code only, equal", false, true, false, true, 5, 5, 1, 1, true},
        {"rule allows", false, false, false, true, 3, 5, 1, 1, true},
        {"rule allows against the code order", false, false, false, true, 4, 2, 1, 1, true},
        {"no rule", false, false, false, true, 5, 3, 1, 1, false},
        {"no rule for equal codes", false, false, false, true, 4, 4, 1, 1, false},
        {"beyond the matrix: code order", false, false, false, true, 7, 40, 1, 1, true},
        {"beyond the matrix, reversed", false, false, false, true, 40, 7, 1, 1, false},
        {"far beyond", false, false, false, true, INT32_MAX, INT32_MAX, 1, 1, true},
    };
    for (const Case& c : cases) {
        // Options and data are built anew for each case, so no flag or rule carries over. The data
        // keeps only the address of the options, hence they are declared first and destroyed last.
        TXMLOptInfo options;
        options.isVantric = c.vantric;
        tBData data(&options, nullptr);
        // Six codes give a matrix over the codes 0 to 6. The pairs with 7, 40 or INT32_MAX
        // therefore have no cell and fall back to the code order, even with stackCodesUsed set.
        data.InitStacks(6);
        ASSERT_TRUE(data.PutStackRule(3, 5, "a on b"));
        ASSERT_TRUE(data.PutStackRule(4, 2, "c on d"));
        data.stackSameSequenceOnly = c.sameSequenceOnly;
        data.stackSameCodeOnly = c.sameCodeOnly;
        // With this flag a pair inside the matrix needs its own cell, equal codes included: 4 on 4
        // passes by code order but fails here. stackSameCodeOnly decides before the matrix does,
        // as 5 on 5 passes without a rule.
        data.stackCodesUsed = c.rulesUsed;
        EXPECT_EQ(data.CanStackOn(c.upper, c.lower, c.seqA, c.seqB), c.expected) << c.what;
    }
}

// A rule is refused, with false as the result, when there is no matrix yet or when either code
// lies outside it. A refused rule must leave the cells untouched.
TEST(StackRules, RulesOutsideTheMatrixAreSkipped) {
    tBData data(nullptr, nullptr);
    EXPECT_FALSE(data.PutStackRule(1, 1, "before the matrix exists"));
    data.InitStacks(3);
    // Three codes plus the code 0 make 4 x 4 = 16 cells, so 3 is the highest code a rule may name.
    EXPECT_EQ(data.stackRules.size(), 16u);
    EXPECT_TRUE(data.PutStackRule(3, 0, "edge"));
    EXPECT_FALSE(data.PutStackRule(4, 1, "too high"));
    // Each code needs its own bound. With four cells per upper code, 1 on -1 would come to 1 * 4 -
    // 1 = 3, a cell within the matrix that belongs to another pair.
    EXPECT_FALSE(data.PutStackRule(1, -1, "negative"));
    EXPECT_FALSE(data.PutStackRule(INT32_MAX, INT32_MAX, "far"));
    // The cells hold 0 or 1, so their sum counts the rules set. A sum of 1 shows that the three
    // refused rules wrote nothing.
    int set = 0;
    for (uint8_t cell : data.stackRules) set += cell;
    EXPECT_EQ(set, 1);
    ASSERT_NE(data.StackRuleCell(3, 0), nullptr);
    EXPECT_EQ(*data.StackRuleCell(3, 0), 1);
    // 0 * 4 + 4 = 4 also lies below 16, so a check of the flat index alone would return the cell
    // of 1 on 0 instead of null.
    EXPECT_EQ(data.StackRuleCell(0, 4), nullptr);

    data.InitStacks(-5);  // no codes: a matrix of the code 0 alone
    EXPECT_EQ(data.stackRules.size(), 1u);
    data.stackCodesUsed = true;
    EXPECT_TRUE(data.CanStackOn(1, 2, 1, 1));  // no cell: code order
}

// Two candidates of 20 kg each that may carry each other: the one that carries more weight goes
// first (below), so the other still finds a place on it; one that may not carry the other at all
// goes second whatever it carries.
TEST(StackRules, TieOfUnitsCarryingEachOtherGoesToTheStrongerCarrier) {
    // The tie is 1 when the first candidate goes first, -1 when the second does and 0 when nothing
    // separates them. Swapping the candidates must flip the sign, or a sort that uses the result
    // would have no consistent order.
    struct Case {
        const char* what;
        double carriesA, carriesB;
        int32_t tie;
    };
    // The weights are to be read against the 20 kg of each unit. With 25 against 9999999 both can
    // carry the other and b, the stronger, goes first, giving -1. With 15, a cannot carry b at all
    // and goes second, again -1. With 40 against 25 a is the stronger, giving 1.
    const Case cases[] = {
        {"a carries 25, b any weight", 25, 9999999, -1},
        {"a any weight, b carries 25", 9999999, 25, 1},
        {"both carry 25", 25, 25, 0},
        {"both any weight", 9999999, 9999999, 0},
        {"a carries 15: not b at all", 15, 9999999, -1},
        {"a carries 40, b 25", 40, 25, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXMLOptInfo options;
        tBData data(&options, nullptr);
        tBoxInfo& boxA = AddBox(data);
        tBoxInfo& boxB = AddBox(data);
        // Both candidates have the same size and weight, so only maxSupportedWeight can decide the
        // tie.
        tConfigInfo& ca = AddConfig(boxA, 60, 40, 30);
        tConfigInfo& cb = AddConfig(boxB, 60, 40, 30);
        ca.stackWeight = cb.stackWeight = 20;
        ca.maxSupportedWeight = c.carriesA;
        cb.maxSupportedWeight = c.carriesB;
        EXPECT_EQ(StackOrderOfTie(data, ca, 1, cb, 1), c.tie);
        EXPECT_EQ(StackOrderOfTie(data, cb, 1, ca, 1), -c.tie);
    }
}

// Chains through the matrix, whatever order the rules come in; the tie of two candidates neither
// of which may stand on the other goes to the one the other may come to stand above.
TEST(StackRules, ChainsDecideTheTieOfCodesThatCarryNeitherTheOther) {
    struct Case {
        const char* what;
        std::vector<std::pair<int32_t, int32_t>> rules;  // upper, lower
        int32_t a, b;                                    // the tie's first and second code
        bool aAboveB, bAboveA;
        int32_t tie;
    };
    // A rule pair reads upper on lower. In the first case 3 stands on 2 and 2 on 1, so 3 may come
    // to stand above 1; the tie of 3 and 1 goes to 1, the second candidate, hence -1. In the
    // fourth case both 3 and 1 stand on 2, which links neither above the other. Chains in both
    // directions cancel out to 0.
    const Case cases[] = {
        {"3 on 2 on 1, the upper pair first", {{3, 2}, {2, 1}}, 3, 1, true, false, -1},
        {"3 on 2 on 1, the lower pair first", {{2, 1}, {3, 2}}, 1, 3, false, true, 1},
        {"four codes, the middle pair last", {{4, 3}, {2, 1}, {3, 2}}, 4, 1, true, false, -1},
        {"no chain between 3 and 1", {{3, 2}, {1, 2}}, 3, 1, false, false, 0},
        {"a chain both ways", {{3, 2}, {2, 1}, {1, 4}, {4, 3}}, 3, 1, true, true, 0},
        {"direct rule: the chain does not decide", {{3, 1}, {3, 2}, {2, 1}}, 1, 3, false, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TXMLOptInfo options;
        tBData data(&options, nullptr);
        data.InitStacks(4);
        for (const auto& [upper, lower] : c.rules) ASSERT_TRUE(data.PutStackRule(upper, lower, "r"));
        data.stackCodesUsed = true;
        EXPECT_EQ(data.StackChainExists(c.a, c.b), c.aAboveB);
        EXPECT_EQ(data.StackChainExists(c.b, c.a), c.bAboveA);
        tBoxInfo& boxA = AddBox(data);
        tBoxInfo& boxB = AddBox(data);
        // Equal sizes leave the stack code as the only difference between the two candidates.
        tConfigInfo& ca = AddConfig(boxA, 100, 80, 50);
        tConfigInfo& cb = AddConfig(boxB, 100, 80, 50);
        ca.stackCode = c.a;
        cb.stackCode = c.b;
        EXPECT_EQ(StackOrderOfTie(data, ca, 1, cb, 1), c.tie);
        // Same codes only, or other sequences under the same-sequence rule: no chain counts.
        data.stackSameSequenceOnly = true;
        // StackChainExists is given no sequences, so it is StackOrderOfTie that must drop the
        // chain when the sequences, here 1 and 2, differ under this rule.
        EXPECT_EQ(StackOrderOfTie(data, ca, 1, cb, 2), 0);
        data.stackSameSequenceOnly = false;
        data.stackSameCodeOnly = true;
        // Under the same-code rule a chain over different codes can never be stacked, so the chain
        // query itself answers false in both directions, although the rules are still in the
        // matrix.
        EXPECT_FALSE(data.StackChainExists(c.a, c.b) || data.StackChainExists(c.b, c.a));
    }
}

// Collects what the model logs while it lives.
class CapturedLog {
public:
    // Installs logger_ and keeps the logger it replaces. This relies on logger_ being declared
    // before previous_: members are initialised in the order of their declaration, so with the two
    // swapped an unconstructed pointer would be passed on.
    CapturedLog() : previous_(SetBufferedLoggerForTest(logger_)) {}
    // Puts the former logger back, so that later tests do not log into this one's queue.
    ~CapturedLog() { SetBufferedLoggerForTest(previous_); }

    // Empties the queue in the order of logging. A second call returns only what was logged since
    // the first.
    std::vector<TLogMessage> Lines() {
        std::vector<TLogMessage> lines;
        while (auto m = logger_->Dequeue()) lines.push_back(std::move(*m));
        return lines;
    }

private:
    std::shared_ptr<TBufferedLogger> logger_ = std::make_shared<TBufferedLogger>();
    std::shared_ptr<IBufferedLogger> previous_;
};

TEST(StackRules, RulesAreLoggedOnceAndSkippedRulesWarned) {
    CapturedLog log;
    TXMLOptInfo first;
    TXMLOptInfo second;
    // The thread index is what silences the second data; it gets the same calls as the first,
    // whose options keep the default index.
    second.threadindex = 1;
    tBData thread0(&first, nullptr);
    tBData thread1(&second, nullptr);
    for (tBData* d : {&thread0, &thread1}) {
        d->InitStacks(6);
        d->PutStackRule(3, 5, "A/B");
        d->PutStackRule(7, 5, "C/B");
        d->InitCombiCodes(300, false);
        // The last argument of PutCombiRule forbids when true and allows when false, the opposite
        // sense of an "allowed" flag; the expected texts below show the same.
        d->PutCombiRule(280, 7, true);
        d->PutCombiRule(1025, 7, false);
    }
    const std::vector<TLogMessage> lines = log.Lines();
    std::vector<std::string> texts;
    int warnings = 0;
    for (const auto& m : lines) {
        texts.push_back(m.msg);
        if (m.level == LL_WARNING) ++warnings;
    }
    ASSERT_EQ(texts.size(), 10u);  // the second thread logs nothing
    EXPECT_EQ(texts[0], "InitStacks...");
    EXPECT_EQ(texts[1], "# stack codes 6");
    EXPECT_EQ(texts[2], "PutStackRule (allowed) A/B ... highindex 003 lowindex 005");
    // Only the part with the two codes is compared, as this is the rule whose upper code 7 lies
    // beyond the six codes of the matrix.
    EXPECT_NE(texts[3].find("highindex 007 lowindex 005"), std::string::npos);
    EXPECT_EQ(texts[5], "# combi codes 300");
    EXPECT_EQ(texts[7], "PutCombiRule (not allowed) .. highindex 280 lowindex 7");
    EXPECT_EQ(texts[8], "PutCombiRule (allowed) .. highindex 1025 lowindex 7");
    EXPECT_EQ(warnings, 2);  // the rule beyond the matrix and the code beyond 1024
    EXPECT_FALSE(thread1.CombinationAllowed(7, 280));
}

// ---- combination sets --------------------------------------------------------------------------

TEST(CombinationSets, ThreeHundredCodesAllowAndForbidSymmetrically) {
    tBData data(nullptr, nullptr);
    data.InitCombiCodes(300, false);
    EXPECT_EQ(data.numCombiCodes, 300);
    // The number of sets is fixed at kMaxCombiCodes, however many codes are in use. The set of a
    // code is found at code - 1, while the codes inside a set count from 1.
    ASSERT_EQ(data.combiSets.size(), static_cast<std::size_t>(kMaxCombiCodes));
    // Each code in use is a member of its own set from the start, even when nothing else combines.
    EXPECT_TRUE(data.combiSets[299].Contains(300));
    EXPECT_FALSE(data.CombinationAllowed(7, 280));
    EXPECT_TRUE(data.PutCombiRule(280, 7, false));
    EXPECT_TRUE(data.CombinationAllowed(7, 280));
    EXPECT_TRUE(data.CombinationAllowed(280, 7));
    EXPECT_TRUE(data.AllowCombination(299, 300));
    EXPECT_TRUE(data.CombinationAllowed(300, 299));
    EXPECT_FALSE(data.CombinationAllowed(299, 298));
    // Takes back the permission given to 299 and 300 above. Both directions must go, since the
    // pair is asked for either way round.
    EXPECT_TRUE(data.PutCombiRule(300, 299, true));
    EXPECT_FALSE(data.CombinationAllowed(299, 300));
    EXPECT_FALSE(data.CombinationAllowed(300, 299));
    EXPECT_TRUE(data.CombinationAllowed(300, 300));
}

// Forbidding a pair takes one code out of each of two sets. The counts fall from 300 to 299 for
// the codes 2 and 5 and stay at 300 for the rest, which would fail if a set were shared or cleared
// as a whole.
TEST(CombinationSets, ForbidAfterAllCombinableChangesOnlyThePair) {
    tBData data(nullptr, nullptr);
    data.InitCombiCodes(300, true);
    EXPECT_EQ(data.combiSets[1].Count(), 300);
    EXPECT_TRUE(data.ForbidCombination(2, 5));
    EXPECT_FALSE(data.combiSets[1].Contains(5));
    EXPECT_FALSE(data.combiSets[4].Contains(2));
    EXPECT_EQ(data.combiSets[1].Count(), 299);
    EXPECT_EQ(data.combiSets[4].Count(), 299);
    for (int32_t code = 1; code <= 300; ++code) {
        if (code == 2 || code == 5) continue;
        EXPECT_EQ(data.combiSets[static_cast<std::size_t>(code - 1)].Count(), 300) << code;
    }
    EXPECT_FALSE(data.CombinationAllowed(2, 5));
    EXPECT_TRUE(data.CombinationAllowed(2, 6));
    EXPECT_TRUE(data.CombinationAllowed(250, 300));
    EXPECT_TRUE(data.combiSets[300].IsEmpty());  // codes above those in use start empty
}

// The code count is held between 0 and kMaxCombiCodes: 5000 becomes 1024 and -3 becomes 0. Rules
// that name a code outside 1 to 1024 return false and change nothing.
TEST(CombinationSets, CodesAreCappedAndRulesOutOfRangeSkipped) {
    tBData data(nullptr, nullptr);
    EXPECT_FALSE(data.AllowCombination(1, 2));  // no sets yet
    EXPECT_FALSE(data.CombinationAllowed(1, 2));
    data.InitCombiCodes(5000, false);
    EXPECT_EQ(data.numCombiCodes, kMaxCombiCodes);
    EXPECT_TRUE(data.AllowCombination(1, 1024));
    EXPECT_TRUE(data.CombinationAllowed(1024, 1));
    struct Case {
        int32_t a, b;
    };
    // Code 0 is refused in a rule although it combines with everything when asked for, because it
    // stands for no code and has no set. INT32_MAX and -1 check that the range is tested before an
    // index is formed.
    for (const Case& c : {Case{0, 5}, Case{5, 0}, Case{1025, 3}, Case{3, 1025}, Case{-1, 2}, Case{INT32_MAX, 1}}) {
        EXPECT_FALSE(data.AllowCombination(c.a, c.b)) << c.a << " " << c.b;
        EXPECT_FALSE(data.ForbidCombination(c.a, c.b)) << c.a << " " << c.b;
    }
    EXPECT_FALSE(data.CombinationAllowed(3, 1025));
    // Out-of-range codes are tried on both sides, since either one could be used to pick the set.
    EXPECT_FALSE(data.CombinationAllowed(1025, 3));
    EXPECT_FALSE(data.CombinationAllowed(-4, 3));
    data.InitCombiCodes(-3, false);
    EXPECT_EQ(data.numCombiCodes, 0);
    EXPECT_FALSE(data.CombinationAllowed(1, 2));
}

TEST(CombinationSets, CombinationAllowedTable) {
    struct Case {
        bool sameCodeOnly;
        int32_t a, b;
        bool expected;
    };
    // Codes 6 and 8 combine; 7 combines with nothing else.
    const Case cases[] = {
        {false, 0, 7, true}, {false, 7, 0, true}, {false, 7, 7, true}, {false, 6, 8, true},
        {false, 6, 7, false}, {true, 0, 7, true}, {true, 7, 7, true}, {true, 6, 8, false},
        {true, 6, 7, false},
    };
    // Code 0 and equal codes pass whatever the flag says. combineSameCodeOnly then overrules the
    // sets: 6 with 8 is allowed by the rule and still fails once the flag is on.
    for (const Case& c : cases) {
        tBData data(nullptr, nullptr);
        data.InitCombiCodes(8, false);
        data.AllowCombination(6, 8);
        data.combineSameCodeOnly = c.sameCodeOnly;
        EXPECT_EQ(data.CombinationAllowed(c.a, c.b), c.expected) << c.sameCodeOnly << " " << c.a << " " << c.b;
    }
}

// ---- components --------------------------------------------------------------------------------

TEST(Components, NumberComponents) {
    // codes lists the boxes in order and po the component expected for each of them. A single
    // component covering all boxes is not numbered: its boxes get -1 and highest stays -1, the
    // same as for an empty list.
    struct Case {
        const char* what;
        std::vector<int32_t> codes;
        std::vector<std::pair<int32_t, int32_t>> allowed;
        bool allCombinable;
        std::vector<int32_t> po;
        int32_t highest;
    };
    // Numbers follow the first box of each component. For the codes 5, 1, 5, 2, 1 the first box
    // opens 0, the second opens 1, the third joins 0, the fourth opens 2 and the last joins 1. In
    // the chain case 1 and 3 do not combine themselves, but the later box of code 2 joins them, so
    // all three get -1.
    const Case cases[] = {
        {"all combinable", {1, 2, 3}, {}, true, {-1, -1, -1}, -1},
        {"2 apart, 3 and 4 together", {2, 3, 4}, {{3, 4}}, false, {0, 1, 1}, 1},
        {"code 0 links everything", {2, 0, 3}, {}, false, {-1, -1, -1}, -1},
        {"three apart", {1, 2, 3}, {}, false, {0, 1, 2}, 2},
        {"numbered in list order", {5, 1, 5, 2, 1}, {}, false, {0, 1, 0, 2, 1}, 2},
        {"a chain through a later box", {1, 3, 2}, {{1, 2}, {2, 3}}, false, {-1, -1, -1}, -1},
        {"no boxes", {}, {}, false, {}, -1},
    };
    for (const Case& c : cases) {
        tBData data(nullptr, nullptr);
        data.InitCombiCodes(5, c.allCombinable);
        for (auto [a, b] : c.allowed) data.AllowCombination(a, b);
        for (int32_t code : c.codes) AddBox(data, code);
        data.NumberComponents();
        std::vector<int32_t> po;
        for (const auto& b : data.boxes) po.push_back(b->po);
        EXPECT_EQ(po, c.po) << c.what;
        EXPECT_EQ(data.highestComponent, c.highest) << c.what;
    }
}

// Runs f on a thread with a small stack, so that a flood as deep as the box list would overflow.
void RunOnSmallStack(void (*f)(void*), void* arg) {
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 256 * 1024);
    // A thread's entry function takes a single pointer, so the function and its argument travel
    // together in this struct.
    struct Call {
        void (*f)(void*);
        void* arg;
    } call{f, arg};
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* p) -> void* {
                      auto* c = static_cast<Call*>(p);
                      c->f(c->arg);
                      return nullptr;
                  },
                  &call),
              0);
    // The new thread reads call from this function's stack frame, so the join has to come before
    // the return. It also makes the results ready for the caller to check.
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
}

TEST(Components, LongChainsNeedNoDeepRecursion) {
    // 1000 codes, each combining only with the next, put in reverse order: one component that a
    // recursive flood would walk 1000 levels deep; then 8000 box types of one code.
    tBData chain(nullptr, nullptr);
    chain.InitCombiCodes(1000, false);
    for (int32_t code = 1; code < 1000; ++code) chain.AllowCombination(code, code + 1);
    // In reverse order each box combines only with its direct neighbours in the list, so the
    // component comes together one box at a time.
    for (int32_t code = 1000; code >= 1; --code) AddBox(chain, code);
    tBData same(nullptr, nullptr);
    same.InitCombiCodes(2, false);
    for (int i = 0; i < 8000; ++i) AddBox(same, 1);
    // One box of another code keeps the list from being a single component; without it all numbers
    // would be -1 and say nothing about the 8000 boxes.
    AddBox(same, 2);

    // The data is built on the test's own thread, and only the numbering runs on the small stack.
    // The lambda captures nothing, as it has to convert to a plain function pointer.
    RunOnSmallStack([](void* p) { static_cast<tBData*>(p)->NumberComponents(); }, &chain);
    RunOnSmallStack([](void* p) { static_cast<tBData*>(p)->NumberComponents(); }, &same);
    EXPECT_EQ(chain.highestComponent, -1);
    for (const auto& b : chain.boxes) ASSERT_EQ(b->po, -1);
    EXPECT_EQ(same.highestComponent, 1);
    EXPECT_EQ(same.boxes.front()->po, 0);
    EXPECT_EQ(same.boxes[7999]->po, 0);
    EXPECT_EQ(same.boxes.back()->po, 1);
}

// ---- orders ------------------------------------------------------------------------------------

TEST(Orders, BoxesByVolumeThenQuantityThenId) {
    // Volume and quantity are set by hand, independent of the 1 x 1 x 1 size, so each sort key can
    // be varied alone.
    auto box = [](const char* id, double volume, int32_t quantity, int32_t stackIx = 0) {
        auto b = MakeBox(1, 1, 1);
        b->id = id;
        b->unitVolume = volume;
        b->quantity = quantity;
        b->stackIx = stackIx;
        return b;
    };
    std::vector<std::unique_ptr<tBoxInfo>> owned;
    owned.push_back(box("A9", 10, 5));
    owned.push_back(box("A10", 10, 5));
    owned.push_back(box("B", 10, 7));
    owned.push_back(box("C", 20, 1));
    owned.push_back(box("A10", 10, 5));
    std::vector<tBoxInfo*> list;
    for (auto& b : owned) list.push_back(b.get());
    // The comparison returns a negative, zero or positive number, while the sort wants a "goes
    // before" test, hence the < 0.
    SafeSort(list, [](const tBoxInfo* a, const tBoxInfo* b) { return tBData::CompareBoxesByVolume(*a, *b) < 0; });
    std::vector<std::string> ids;
    for (auto* b : list) ids.push_back(b->id);
    // C leads by volume 20, then B by its quantity of 7 against 5. The ids settle the rest as
    // plain text, not by number, so A10 comes before A9.
    EXPECT_EQ(ids, (std::vector<std::string>{"C", "B", "A10", "A10", "A9"}));
    EXPECT_EQ(list[2], owned[1].get());  // equal boxes keep their order
    EXPECT_EQ(tBData::CompareBoxesByVolume(*owned[1], *owned[4]), 0);

    // By stack code first: the larger of stackIx and the configurations' codes, descending.
    auto low = box("Z", 1, 1, 2);
    auto high = box("Y", 1, 1, 1);
    // The code 6 of the configuration outweighs the box's own stackIx of 1, so this box counts as
    // 6 and goes before the one with 2, though its stackIx is the smaller.
    AddConfig(*high, 1, 1, 1).stackCode = 6;
    EXPECT_EQ(tBData::CompareBoxesByStackCode(*high, *low), -1);
    EXPECT_EQ(tBData::CompareBoxesByStackCode(*low, *high), 1);
    EXPECT_EQ(tBData::CompareBoxesByStackCode(*owned[3], *owned[2]), -1);  // equal codes: by volume
}

TEST(Orders, PartSpacesAndBatches) {
    struct Case {
        t3DSpace a, b;
        int expected;
    };
    // The length coordinate of a diagonal space marks its far end, so the comparison has to use
    // 100 - 50 = 50. That puts it before the space at 60; the raw 100 would put it after.
    t3DSpace diagonal(50, 10, 10, 100, 0, 0);  // far corner at 100: starts at 50
    diagonal.diagonal = true;
    // Spaces compare by height, then length, then width coordinate, with tiny differences taken as
    // equal. In the first case 0 and 0.000005 are one level, so the length 20 against 10 gives 1.
    // In the third, 10 and 10.000001 are one length, so the width 30 against 20 decides.
    const Case cases[] = {
        {t3DSpace(10, 10, 10, 20, 0, 0), t3DSpace(10, 10, 10, 10, 0, 0.000005), 1},  // one level: by length
        {t3DSpace(10, 10, 10, 20, 0, 0), t3DSpace(10, 10, 10, 10, 0, 0.5), -1},     // lower level first
        {t3DSpace(10, 10, 10, 10, 30, 0), t3DSpace(10, 10, 10, 10.000001, 20, 0), 1},
        {t3DSpace(10, 10, 10, 10, 20, 0), t3DSpace(10, 10, 10, 10, 20, 0), 0},
        {diagonal, t3DSpace(10, 10, 10, 60, 0, 0), -1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(tBData::ComparePartSpaces(c.a, c.b), c.expected)
            << c.a.crd.lcoord << "/" << c.a.crd.hcoord << " vs " << c.b.crd.lcoord << "/" << c.b.crd.hcoord;
    }
    tBatchInfo x, y;
    x.sequenceAlt = 3;
    y.sequenceAlt = 1;
    EXPECT_EQ(tBData::CompareBatches(x, y), 1);
    EXPECT_EQ(tBData::CompareBatches(y, x), -1);
    EXPECT_EQ(tBData::CompareBatches(x, x), 0);
}

// ---- creation and copies -----------------------------------------------------------------------

TEST(BoxDataCopy, CreationDefaults) {
    TXMLOptInfo options;
    tGData gap;
    tBData data(&options, &gap);
    EXPECT_EQ(data.options, &options);
    EXPECT_EQ(data.gData, &gap);
    EXPECT_TRUE(data.allStandingRolls);
    EXPECT_TRUE(data.configsKeepBoxHeight);
    EXPECT_FALSE(data.stackCodesUsed);
    EXPECT_EQ(data.numSequences, -1);
    // The same value that NumberComponents leaves when all boxes form one component, so -1 alone
    // does not tell whether it has run.
    EXPECT_EQ(data.highestComponent, -1);
    EXPECT_EQ(data.minLength, kUnlimitedValue);
    EXPECT_EQ(data.smallestMinBoxDim, kUnlimitedValue);
    EXPECT_EQ(data.numCombiCodes, 0);
    EXPECT_TRUE(data.zoneFilter.IsEmpty());
}

TEST(BoxDataCopy, OnlyLivePackagesAndIndependentOfKeptStorage) {
    TXMLOptInfo options;
    tBData data(&options, nullptr);
    tBoxInfo& a = AddBox(data);
    tConfigInfo& ca = AddConfig(a, 100, 80, 50);
    // Three packages are added and cleared first, so that the list has held more than the one
    // package that is live when the copies are taken. Only that one may turn up in a copy.
    for (int32_t k = 1; k <= 3; ++k) data.packages.AddCopy(*boxfix::MakeBlock(a, ca, 1, 1, k));
    data.ClearPackages();
    data.packages.AddCopy(*boxfix::MakeBlock(a, ca, 2, 1, 1));

    // Into a box data with more packages of its own (kept for reuse after the copy).
    tBData target(&options, nullptr);
    tBoxInfo& t = AddBox(target);
    tConfigInfo& ct = AddConfig(t, 10, 10, 10);
    for (int32_t k = 1; k <= 3; ++k) target.packages.AddCopy(*boxfix::MakeBlock(t, ct, 1, 1, k));
    // Both ways of copying are covered: assignment into data that already holds boxes and
    // packages, and construction from scratch.
    target = data;
    const tBData copy(data);
    for (const tBData* d : {static_cast<const tBData*>(&target), &copy}) {
        ASSERT_EQ(d->packages.size(), 1u);
        const tPackageInfo& p = *d->packages[0];
        EXPECT_NE(&p, data.packages[0]);
        EXPECT_EQ(p.box, d->boxes[0].get());
        ASSERT_EQ(p.StoredSlots().size(), 2u);
        EXPECT_EQ(p.Slot(1).config, d->boxes[0]->configs[0].get());
        // The block is two units long, so its second slot starts one configuration length, 100,
        // along.
        EXPECT_EQ(p.Slot(1).offL, 100);
    }

    // The source's next list leaves both alone, and the other way round.
    data.packages[0]->StoredSlots()[1].offL = 7;
    data.ClearPackages();
    data.packages.AddCopy(*boxfix::MakeBlock(a, ca, 1, 1, 1));
    target.packages[0]->nl = 9;
    EXPECT_EQ(data.packages[0]->nl, 1);
    for (const tBData* d : {static_cast<const tBData*>(&target), &copy}) {
        ASSERT_EQ(d->packages.size(), 1u);
        EXPECT_EQ(d->packages[0]->Slot(1).offL, 100);
    }
    EXPECT_EQ(copy.packages[0]->nl, 2);
}

TEST(BoxDataCopy, ACopyOwnsEverythingItRefersTo) {
    TXMLOptInfo options;
    tBData data(&options, nullptr);
    data.InitStacks(3);
    data.PutStackRule(1, 2, "r");
    data.InitCombiCodes(4, false);
    tBoxInfo& a = AddBox(data, 1);
    tBoxInfo& b = AddBox(data, 2);
    tConfigInfo& ca = AddConfig(a, 100, 80, 50);
    tConfigInfo& cb = AddConfig(b, 100, 80, 50);
    // The link runs from the second box's configuration to the first box's, so a copy cannot
    // resolve it within one box; it has to find the matching configuration among all copied boxes.
    cb.linkedConfig = &ca;  // across box types
    data.batches.push_back(std::make_unique<tBatchInfo>());
    data.groups.push_back(std::make_unique<tGroupInfo>());
    a.batch = data.batches[0].get();
    a.group = a.groupAlt = data.groups[0].get();
    data.currentBox = &b;
    data.InitFixedBoxes(1);
    data.fixedBoxes[0]->box = &a;
    data.packages.AddCopy(*boxfix::MakeBlock(a, ca, 2, 1, 1));
    data.packages[0]->batch = a.batch;

    tBData copy(data);
    ASSERT_EQ(copy.boxes.size(), 2u);
    const tBoxInfo& a2 = *copy.boxes[0];
    const tBoxInfo& b2 = *copy.boxes[1];
    // The raw pointers must be redirected to the copied boxes. Left as they were, they would point
    // into the source and dangle once it is gone.
    EXPECT_EQ(copy.activeBoxes, (std::vector<tBoxInfo*>{copy.boxes[0].get(), copy.boxes[1].get()}));
    EXPECT_EQ(copy.currentBox, &b2);
    EXPECT_EQ(a2.batch, copy.batches[0].get());
    EXPECT_EQ(a2.group, copy.groups[0].get());
    EXPECT_EQ(a2.configs[0]->box, &a2);
    EXPECT_EQ(b2.configs[0]->linkedConfig, a2.configs[0].get());
    EXPECT_EQ(copy.fixedBoxes[0]->box, &a2);
    const tPackageInfo& p = *copy.packages[0];
    EXPECT_EQ(p.box, &a2);
    EXPECT_EQ(p.config, a2.configs[0].get());
    EXPECT_EQ(p.batch, copy.batches[0].get());
    EXPECT_EQ(p.Slot(1).config, a2.configs[0].get());
    EXPECT_EQ(copy.stackRules, data.stackRules);

    // Changing the copy leaves the source alone.
    copy.boxes[0]->configs[0]->length = 1;
    copy.AllowCombination(1, 2);
    // Resizes only the copy's matrix; the source must keep its (3 + 1) x (3 + 1) = 16 cells.
    copy.InitStacks(1);
    EXPECT_EQ(ca.length, 100);
    EXPECT_FALSE(data.CombinationAllowed(1, 2));
    EXPECT_EQ(data.stackRules.size(), 16u);

    // Assigning from a copy repeats the redirection a second time, and the permission for 1 and 2,
    // which only the copy was given, must come along.
    tBData assigned(nullptr, nullptr);
    assigned = copy;
    EXPECT_EQ(assigned.boxes[1]->configs[0]->linkedConfig, assigned.boxes[0]->configs[0].get());
    EXPECT_TRUE(assigned.CombinationAllowed(1, 2));
}

}  // namespace
}  // namespace trv
