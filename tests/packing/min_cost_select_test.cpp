#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "foundation/helpers.hpp"
#include "generation_fixture.hpp"
#include "packing/min_cost_select.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;

// Container types for one box type of 100 x 100 x 100 units: a type of length l holds l / 100.
class SelectFixture : public genfix::GenFixture {
public:
    TBigSet candidates{8};

    int32_t Type(double length, int32_t available = 10, double height = 100) {
        TXMLContainer c = fixture::MakeContainer(length, 100, height);
        c.pmatching.Include(0);
        c.numavailable = available;
        const int32_t ix = AddContainer(c);
        candidates.Add(ix);
        return ix;
    }

    // After the types: prepares them and adds the box type, allowed in every type.
    tBoxInfo& Units(int32_t remaining, double unitWeight = 0) {
        Prepare();
        tBoxInfo& b = Box(100, 100, 100, remaining);
        AddConfig(b, 100, 100, 100).weight = unitWeight;
        b.containerSet = TBigSet(8);
        for (std::size_t i = 0; i < cdata.containers.size(); ++i) b.containerSet->Add(static_cast<int32_t>(i));
        return b;
    }

    struct Answer {
        int32_t index;
        bool found;
        bool last;
    };

    Answer Select() {
        tMinCostSelect sel(cdata, data, candidates);
        Answer a{};
        a.index = sel.SelectContainer(a.last, a.found);
        order = sel.Order();
        return a;
    }

    std::vector<int32_t> order;
};

TEST(MinCostSelect, NoSearchWithOneOrNoTypeAvailable) {
    SelectFixture f;
    f.Type(1000, 0);
    f.Type(500, 3);
    f.Units(25);
    auto a = f.Select();
    EXPECT_EQ(a.index, 1);
    EXPECT_TRUE(a.found);
    EXPECT_FALSE(a.last);

    f.cdata.containers[1].availableCount = 0;
    a = f.Select();
    EXPECT_EQ(a.index, kNoContainerAvailable);
    EXPECT_FALSE(a.found);
    EXPECT_FALSE(a.last);
}

TEST(MinCostSelect, EqualRatesTrySmallerVolumeFirst) {
    SelectFixture f;
    f.Type(1000);
    f.Type(500);
    f.Units(5);
    const auto a = f.Select();
    // 1000 long: cost 10 for contribution 2; 500 long: cost 5 for contribution 1.
    EXPECT_EQ(f.order, (std::vector<int32_t>{1, 0}));
    EXPECT_EQ(a.index, 1);
    EXPECT_TRUE(a.found);
    EXPECT_TRUE(a.last);
    EXPECT_TRUE(f.cdata.currentTypes.Contains(1));
    EXPECT_FALSE(f.cdata.currentTypes.Contains(0));
}

TEST(MinCostSelect, LowerSequenceStaysAheadWithinTenPercent) {
    const struct {
        double firstCost;
        std::vector<int32_t> order;
        int32_t answer;
    } cases[] = {
        {105, {0, 1}, 1},  // 5 % dearer per contribution: the lower sequence stays first
        {115, {1, 0}, 1},  // 15 %: it moves behind
        {95, {0, 1}, 0},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.firstCost);
        SelectFixture f;
        f.Type(1000);
        f.Type(1000);
        f.Units(25);
        f.cdata.costsInUse = true;
        f.cdata.containers[0].sequence = 1;
        f.cdata.containers[0].cost = tc.firstCost;
        f.cdata.containers[1].sequence = 2;
        f.cdata.containers[1].cost = 100;
        const auto a = f.Select();
        EXPECT_EQ(f.order, tc.order);
        EXPECT_TRUE(a.found);
        EXPECT_EQ(a.index, tc.answer);  // three of the cheaper type
        EXPECT_FALSE(a.last);
    }
}

TEST(MinCostSelect, WeightCountsOnlyWhenSomethingWeighs) {
    const struct {
        const char* name;
        double unitWeight;
        double capacity;
        bool last;
    } cases[] = {
        {"nothing weighs", 0, 400, true},      // weight never limits
        {"carried at once", 100, 1000, true},  // 500 in one container
        {"two for the weight", 100, 400, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        SelectFixture f;
        f.Type(1000);
        f.Type(500);
        f.Units(5, tc.unitWeight);
        for (auto& c : f.cdata.containers) c.weightCapacity = tc.capacity;
        const auto a = f.Select();
        EXPECT_TRUE(a.found);
        EXPECT_EQ(a.last, tc.last);
    }
}

// A type that one container could fill is rated at most the thread's share of its volume; a type
// rated at exactly that share gets the correction of its band, not the next one.
TEST(MinCostSelect, ThreadShareCapKeepsTheCorrectionBand) {
    const struct {
        int32_t variant;
        float correction;
    } cases[] = {
        {1, 0.85f},  // 0.85 of the volume: not above 0.85
        {2, 1.0f},   // 0.7 of the volume: not above 0.7
        {3, 1.0f},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.variant);
        SelectFixture f;
        f.SetFeature(ftrCartonThreads);
        f.SetFeature(ftrNupri1);
        f.SetThreadVariant(tc.variant);
        ASSERT_EQ(f.options.ThreadVariant(), tc.variant);
        f.Type(1000);
        f.Type(500);
        f.Units(40);
        bool last = false;
        bool found = false;
        tMinCostSelect sel(f.cdata, f.data, f.candidates);
        sel.SelectContainer(last, found);
        for (const tCont& c : sel.Conts()) EXPECT_EQ(c.correction, tc.correction);
    }
}

using fixture::TraceLines;

TEST(MinCostSelect, WithCostsTheFourthTypeRepeatsUntilEverythingIsTaken) {
    SelectFixture f;
    f.Type(100, 20);       // one unit each
    f.Type(100, 20, 50);   // takes nothing, but makes the choice a search
    f.Units(8);
    f.cdata.costsInUse = true;
    f.cdata.containers[0].cost = 100;
    auto trace = std::make_shared<TraceLines>();
    f.cdata.trace = trace;
    const auto a = f.Select();
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.index, 0);
    EXPECT_FALSE(a.last);
    // Eight containers: four searched, four more of the fourth type; the best keeps five entries.
    EXPECT_EQ(trace->lines.back(), "== cost 800.00");
    EXPECT_EQ(std::count(trace->lines.begin(), trace->lines.end(), "sel 4 0"), 1);
}

TEST(MinCostSelect, TypeThatTakesNothingIsNeverChosen) {
    SelectFixture f;
    f.Type(1000, 10, 50);  // too low for the units
    f.Type(500);
    f.Units(5);
    auto a = f.Select();
    EXPECT_EQ(a.index, 1);
    EXPECT_TRUE(a.found);

    // Nothing fits anywhere: not found, and the answer 0 is no choice.
    f.cdata.containers[1].height = 50;
    a = f.Select();
    EXPECT_FALSE(a.found);
    EXPECT_EQ(a.index, 0);
    EXPECT_FALSE(a.last);
}

TEST(MinCostSelect, RetryWithAnyFirstTypeWhenTheAllowedOnesCannotStart) {
    SelectFixture f;
    f.Type(1000, 10, 50);  // the one the caller allows takes nothing
    f.Type(500);
    f.Units(5);
    f.candidates = TBigSet(8);
    f.candidates.Add(0);
    const auto a = f.Select();
    EXPECT_TRUE(a.found);
    EXPECT_EQ(a.index, 1);  // none of the combination is allowed: the type it holds most often
    EXPECT_TRUE(f.cdata.currentTypes.Contains(1));
}

// The units that go one per container need more containers than four: every combination is
// filled up with its fourth type to that count, and the cheapest fill wins.
TEST(MinCostSelect, LargeMinimumCountFillsUpWithTheFourthType) {
    SelectFixture f;
    f.Type(100, 20);      // one unit each
    f.Type(100, 20, 50);  // takes nothing
    f.Units(8);
    f.cdata.costsInUse = true;
    f.cdata.containers[0].cost = 100;
    auto trace = std::make_shared<TraceLines>();
    f.cdata.trace = trace;
    tMinCostSelect sel(f.cdata, f.data, f.candidates);
    sel.minCount = 100000;
    bool last = false;
    bool found = false;
    EXPECT_EQ(sel.SelectContainer(last, found), 0);
    EXPECT_TRUE(found);
    EXPECT_EQ(trace->lines.back(), "== cost 10000000.00");
}

// A type whose share of the volume is 1e-7 in single precision (a little more than 1e-7) still
// counts: its containers, ten million of them, complete the only combination there is.
TEST(MinCostSelect, ContributionJustAboveTheThresholdIsSearched) {
    SelectFixture f;
    f.Type(100, 1, 50);        // takes nothing
    f.Type(100, 10000000 - 1);  // one unit each
    f.Units(20000000);
    f.cdata.costsInUse = true;
    f.cdata.containers[1].cost = 1;
    bool last = false;
    bool found = false;
    tMinCostSelect sel(f.cdata, f.data, f.candidates);
    EXPECT_EQ(sel.SelectContainer(last, found), 1);
    EXPECT_TRUE(found);
    EXPECT_EQ(sel.Conts()[1].contribution, 1e-7f);
}

struct FillCase {
    const char* name;
    float vol, special, weight;
    double cost;
    float volStep, specialStep, weightStep;
    double costStep, bestCost;
    int32_t minCount;
};

void ExpectFillLikeOneByOne(const FillCase& c) {
    SCOPED_TRACE(c.name);
    double costA = c.cost;
    double costB = c.cost;
    int32_t countA = 4;
    int32_t countB = 4;
    const bool a = FillWithType(c.vol, c.special, c.weight, costA, c.volStep, c.specialStep, c.weightStep, c.costStep,
                                c.bestCost, c.minCount, countA);
    const bool b = FillWithTypeOneByOne(c.vol, c.special, c.weight, costB, c.volStep, c.specialStep, c.weightStep,
                                        c.costStep, c.bestCost, c.minCount, countB);
    ASSERT_EQ(a, b);
    if (!a) return;
    EXPECT_EQ(countA, countB);
    EXPECT_EQ(std::memcmp(&costA, &costB, sizeof costA), 0) << costA << " vs " << costB;
}

TEST(MinCostSelect, FillingUpAtOnceEndsWhereOneByOneDoes) {
    const double big = 8.98846567431158e307;
    const FillCase cases[] = {
        {"six more complete", 0.4f, 1, 1, 400, 0.1f, 0, 0, 100, big, 0},
        {"the minimum count beyond completion", 0.4f, 1, 1, 400, 0.1f, 0, 0, 100, big, 20000},
        {"the cost passes the best first", 0.1f, 1, 1, 400, 0.01f, 0, 0, 100, 2000, 0},
        {"the cost passes the best before the minimum count", 0.1f, 1, 1, 400, 0.3f, 0, 0, 100, 2000, 5000},
        {"shares of 1e-7", 0, 0.2f, 0.5f, 0, 1e-7f, 1e-7f, 0.3f, 0.25, big, 0},
        // The weight share no longer grows and no container costs anything: without the give-up
        // this would never end.
        {"a share that stops growing", 0.5f, 1, 0.5f, 0, 0.1f, 0, 1e-9f, 0, big, 0},
        {"stopped, but the minimum count first", 0.5f, 1, 0.5f, 0, 0.1f, 0, 1e-9f, 0, big, 7000},
        {"a share that never grows", 0.5f, 1, 0.5f, 10, 0.1f, 0, 0, 3, big, 0},
        {"complete at once", 1, 1, 1, 400, 0.1f, 0.1f, 0.1f, 100, big, 0},
        {"costs that sum with rounding", 0.01f, 0.5f, 0.9f, 1234.56, 0.013f, 0.07f, 0.01f, 1234.56, big, 9000},
        {"a cost that shrinks", 0.2f, 1, 1, 400, 0.1f, 0, 0, -3, 300, 0},
    };
    for (const FillCase& c : cases) ExpectFillLikeOneByOne(c);

    std::mt19937_64 rng(14);
    std::uniform_real_distribution<float> share(0, 1.2f);
    std::uniform_real_distribution<double> cost(0, 5000);
    std::uniform_int_distribution<int> tiny(0, 9);
    std::uniform_int_distribution<int32_t> minCount(0, 6000);
    for (int i = 0; i < 300; ++i) {
        auto step = [&]() { return tiny(rng) == 0 ? 1e-9f : share(rng) * (tiny(rng) < 3 ? 1e-4f : 0.05f); };
        const FillCase c{"random",       share(rng), share(rng), share(rng), cost(rng), step(), step(), step(),
                         cost(rng) / 10, cost(rng) * 200,     tiny(rng) < 5 ? 0 : minCount(rng)};
        ExpectFillLikeOneByOne(c);
    }
}

}  // namespace
}  // namespace trv
