// Spot choice, the five best candidates of a cycle and the draw of the pallet engine.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "engine/choice_rules.hpp"
#include "mpe_fixture.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

struct ChoiceModel : MpeModel {
    tBoxInfo* a;
    tConfigInfo* ca;
    tBoxInfo* b;
    tConfigInfo* cb;
    explicit ChoiceModel(double L = 120, double W = 80, double H = 200, const BuildOptions& o = BuildOptions())
        : MpeModel(L, W, H) {
        a = &AddBox(20, 20, 20);
        ca = &AddConfig(*a);
        b = &AddBox(20, 20, 30);
        cb = &AddConfig(*b);
        c->robotMaxRelHeight = 9999999.0;
        Make(o);
        load->lowestBottom = 0;
    }
    tBuildLoad& L() { return *load; }
    tSpotInfo* Spot(double l, double w, double h) { return L().AddSpot(T3DCoord{l, w, h}, true, 10, 10, 10, nullptr, false, 0); }
    int32_t IndexOf(const tSpotInfo* s) { return L().Spots.IndexOf(s); }
    // A single-unit package of box (nh units high) appended to the build's list; its index.
    int32_t Pkg(tBoxInfo& box, tConfigInfo& cfg, int32_t nh = 1) {
        tPackageInfo& p = bd.packages.Add(cfg.length, cfg.width, cfg.height * nh, 0);
        p.box = &box;
        p.config = &cfg;
        p.nl = p.nw = 1;
        p.nh = nh;
        p.singleBox = true;
        L().Packages.push_back(&p);
        return static_cast<int32_t>(L().Packages.size() - 1);
    }
    // What the candidate loop does with a fitted candidate: slots 0 .. 4 (0 .. 2 with three) until
    // one takes it.
    bool Offer(tSpotInfo* s, int32_t i, double score, bool three = false) {
        for (int32_t k = 0; k < kChoiceSlots; ++k) {
            if (score >= kEmptyChoiceScore) return false;
            if (three && k > 2) return false;
            if (L().InsertCandidate(s, i, k, score, three)) return true;
        }
        return false;
    }
    std::vector<double> Scores() {
        std::vector<double> v;
        for (const auto& s : L().Slots) v.push_back(s.score);
        return v;
    }
};

// ---- spot choice ----

TEST(MpeSpotChoice, PickSpotTakesTheLeastValueInTheBandAndDropsTwinsOfIt) {
    struct tCase {
        const char* name;
        double band;
        T3DCoord want;
    };
    const tCase cases[] = {
        {"every spot in the band", 9999999.0, {0, 0, 30}},
        {"band 0: only the lowest bottom competes", 0, {10, 0, 0}},
    };
    for (const tCase& k : cases) {
        SCOPED_TRACE(k.name);
        ChoiceModel m;
        m.c->robotMaxRelHeight = k.band;
        m.Spot(0, 40, 0);   // 40
        m.Spot(10, 0, 0);   // 10
        m.Spot(10, 0, 0);   // a twin of it
        m.Spot(0, 0, 30);   // 30 x 0.1 = 3
        m.L().PickSpot(1, 1, 0.1);
        ASSERT_NE(m.L().spot1, nullptr);
        EXPECT_FALSE(CoordsDiffer(m.L().spot1->crd, k.want));
        EXPECT_EQ(m.L().spot2, nullptr);
    }
    // A twin of the best corner goes; the others stay.
    ChoiceModel m;
    m.c->robotMaxRelHeight = 0;
    m.Spot(10, 0, 0);
    m.Spot(10, 0, 0);
    m.Spot(0, 40, 0);
    m.L().PickSpot(1, 1, 1);
    EXPECT_EQ(m.L().Spots.Count(), 2);
}

TEST(MpeSpotChoice, EqualValuesAreDecidedByTheWalk) {
    ChoiceModel m;
    tSpotInfo* first = m.Spot(10, 0, 0);
    tSpotInfo* second = m.Spot(0, 10, 0);
    for (int32_t round = 0; round < 12; ++round) {
        TRandomWalk w = m.L().RandomWalk;
        w.NextRandom();  // the factor m, drawn first
        const bool tie = w.NextRandom() < 0.5 - 1e-5;
        m.L().PickSpot(1, 1, 1);
        EXPECT_EQ(m.L().spot1, tie ? second : first) << round;
        EXPECT_EQ(m.L().NextRandom(), w.NextRandom()) << "two draws per choice";
    }
}

TEST(MpeSpotChoice, TwoSpots) {
    struct tCase {
        const char* name;
        bool secondSpot;
        std::array<double, 6> weights;
        std::vector<T3DCoord> spots;
        int32_t want1, want2;  // indexes into spots; -1: none
    };
    const tCase cases[] = {
        {"second spot by the second weights", true, {1, 1, 1, 1, 1, 8}, {{20, 0, 0}, {0, 30, 0}, {0, 25, 10}}, 0, 1},
        {"no second spot without the build option", false, {1, 1, 1, 1, 1, 8}, {{20, 0, 0}, {0, 30, 0}}, 0, -1},
        // (60, 0, 0) lies in line behind spot 1 and is not weighed at all.
        {"a spot in line behind spot 1 is passed", true, {1, 1, 1, -1, 1, 1}, {{20, 0, 0}, {60, 0, 0}, {0, 30, 0}}, 0, 2},
        {"spot 2 beyond spot 1 on every axis is dropped", true, {1, 1, 1, 1, 1, 1}, {{0, 0, 0}, {20, 20, 10}}, 0, -1},
        // Spot 2 at a corner nowhere beyond spot 1 becomes spot 1.
        {"spot 2 before spot 1 replaces it", true, {1, 1, -10, 1, 1, 1}, {{10, 10, 5}, {5, 5, 0}}, 1, -1},
    };
    for (const tCase& k : cases) {
        SCOPED_TRACE(k.name);
        BuildOptions o;
        o.SecondSpotSwitch = k.secondSpot;
        ChoiceModel m(120, 80, 200, o);
        std::vector<tSpotInfo*> spots;
        for (const T3DCoord& at : k.spots) spots.push_back(m.Spot(at.lcoord, at.wcoord, at.hcoord));
        const auto& w = k.weights;
        m.L().PickTwoSpots(w[0], w[1], w[2], w[3], w[4], w[5]);
        EXPECT_EQ(m.L().spot1, spots[static_cast<std::size_t>(k.want1)]);
        EXPECT_EQ(m.L().spot2, k.want2 < 0 ? nullptr : spots[static_cast<std::size_t>(k.want2)]);
        EXPECT_EQ(m.L().Spots.Count(), static_cast<int32_t>(k.spots.size())) << "never removes spots";
    }
}

TEST(MpeSpotChoice, CentredSpotsMeasureFromTheMiddleAndDrawNothing) {
    ChoiceModel m;  // load space 120 x 80: middle (60, 40)
    m.Spot(0, 0, 0);
    tSpotInfo* mid = m.Spot(50, 30, 0);
    m.Spot(100, 70, 0);
    TRandomWalk w = m.L().RandomWalk;
    m.L().PickCentredSpots(1, 1, 3, 1, 1, 8);
    EXPECT_EQ(m.L().spot1, mid);
    EXPECT_EQ(m.L().NextRandom(), w.NextRandom());
}

TEST(MpeSpotChoice, RulesByKindOfLoad) {
    struct tCase {
        const char* name;
        void (*setUp)(ChoiceModel&);
        std::vector<T3DCoord> spots;
        int32_t want;
        int32_t spotsLeft;
    };
    const tCase cases[] = {
        // Layered: the lowest level first (bottoms within the height difference of 5 count as
        // one level), then back + left; a twin of the best goes.
        {"layered", [](ChoiceModel& m) { m.L().layered = true; m.c->settings.maxsupportheightdiff = 5; },
         {{0, 0, 20}, {30, 0, 3}, {10, 10, 0}, {10, 10, 0}, {40, 40, 0}}, 2, 4},
        {"layered, a lower level wins", [](ChoiceModel& m) { m.L().layered = true; m.c->settings.maxsupportheightdiff = 5; },
         {{0, 0, 20}, {50, 50, 0}}, 1, 2},
        // Standing rolls prefer the higher spot.
        {"standing rolls", [](ChoiceModel& m) { m.bd.onlyRolls = true; m.bd.allStandingRolls = true; },
         {{0, 0, 0}, {0, 0, 10}}, 1, 2},
        // Rolls under the back-first switch: back, then bottom, then left.
        {"rolls, back first", [](ChoiceModel& m) { m.bd.onlyRolls = true; m.bd.allStandingRolls = false; m.L().BuildSwitchA = 1; },
         {{10, 0, 0}, {0, 20, 30}, {0, 20, 10}, {0, 5, 10}}, 3, 4},
        // A wide truck weighs the back by width / length when the build drew the wide switch.
        {"wide truck, wide switch", [](ChoiceModel& m) { m.L().wideSpotSwitch = true; }, {{10, 0, 0}, {0, 15, 0}}, 1, 2},
        {"wide truck, plain weights", [](ChoiceModel& m) { m.L().wideSpotSwitch = false; }, {{10, 0, 0}, {0, 15, 0}}, 0, 2},
        // A truck whose batch runs ahead of its target: back first, then the higher spot ...
        {"batch ahead", [](ChoiceModel& m) { m.L().multibatch = true; m.L().BuildValueA = 1; m.L().BuildValueB = 2; },
         {{0, 0, 0}, {0, 0, 10}, {5, 0, 0}}, 1, 3},
        // ... or, loading bottom to top, bottom first, then the farther spot.
        {"batch ahead, bottom to top",
         [](ChoiceModel& m) {
             m.L().multibatch = true;
             m.L().BuildValueA = 1;
             m.L().BuildValueB = 2;
             m.c->loadBottomToTop = true;
         },
         {{0, 0, 0}, {10, 0, 0}, {20, 0, 5}}, 1, 3},
        // Flexible dimensions: spots inside the used extents first, least back + left among them.
        {"flexible dimensions",
         [](ChoiceModel& m) {
             m.c->flexiDims.flexibledims = true;
             m.L().usedlength = m.L().usedwidth = m.L().usedheight = 40;
         },
         {{50, 0, 0}, {10, 10, 0}, {0, 5, 0}, {60, 0, 0}}, 2, 4},
        // A pallet loading one product at a time weighs two spots (2, 1, 8).
        {"pallet, product together",
         [](ChoiceModel& m) {
             m.c->isPallet = true;
             m.c->settings.loadproducttogether = true;
             m.L().LastBox = m.a;
         },
         {{10, 0, 0}, {0, 15, 0}, {0, 0, 3}}, 1, 3},
        // Marnovi pallets weigh the height by a draw below 1: (0, 0, 5) beats (10, 0, 0).
        {"Marnovi pallet", [](ChoiceModel& m) { m.c->isPallet = true; m.fx.options.isMarnovi = true; },
         {{10, 0, 0}, {0, 0, 5}}, 1, 2},
    };
    for (const tCase& k : cases) {
        SCOPED_TRACE(k.name);
        const bool wide = std::string(k.name).rfind("wide", 0) == 0;
        ChoiceModel m(wide ? 100 : 120, wide ? 200 : 80, 200);
        k.setUp(m);
        std::vector<tSpotInfo*> spots;
        for (const T3DCoord& at : k.spots) spots.push_back(m.Spot(at.lcoord, at.wcoord, at.hcoord));
        m.L().ChooseSpot();
        EXPECT_EQ(m.L().spot1, spots[static_cast<std::size_t>(k.want)]);
        EXPECT_EQ(m.L().spot2, nullptr);
        EXPECT_EQ(m.L().Spots.Count(), k.spotsLeft);
    }
}

// A long pallet with at most three units left is built from its middle early in the zone search,
// four times in five.
TEST(MpeSpotChoice, LastUnitsOfALongPalletGoToTheMiddle) {
    ChoiceModel m(120, 50, 200);
    m.c->isPallet = true;
    m.L().Remaining = {2, 1};
    tSpotInfo* corner = m.Spot(0, 0, 0);
    tSpotInfo* middle = m.Spot(50, 20, 0);
    int32_t centred = 0;
    for (int32_t round = 0; round < 20; ++round) {
        TRandomWalk w = m.L().RandomWalk;
        const bool toMiddle = w.NextRandom() < 0.8;
        m.L().ChooseSpot();
        EXPECT_EQ(m.L().spot1, toMiddle ? middle : corner) << round;
        centred += toMiddle ? 1 : 0;
    }
    EXPECT_GT(centred, 0);
    // Four units left: the corner rule.
    m.L().Remaining = {2, 2};
    for (int32_t round = 0; round < 5; ++round) {
        m.L().ChooseSpot();
        EXPECT_EQ(m.L().spot1, corner);
    }
}

TEST(MpeSpotChoice, EarlyCyclesOfATruckMayTakeAnyOfTheFirstFiveSpots) {
    ChoiceModel m;
    for (int32_t i = 0; i < 7; ++i) m.Spot(10.0 * i, 0, 0);
    int32_t randomTaken = 0;
    for (int32_t round = 0; round < 40; ++round) {
        TRandomWalk w = m.L().RandomWalk;
        const double r = w.NextRandom();
        m.L().ChooseSpot();
        if (r < 0.2 - 1e-5) {
            ++randomTaken;
            const int32_t k = w.RandomInt(4);
            EXPECT_EQ(m.L().spot1, m.L().Spots[k]) << round;
        } else {
            EXPECT_EQ(m.L().spot1, m.L().Spots[0]) << round;  // the two-spot rule: least back + left
        }
    }
    EXPECT_GT(randomTaken, 0);
    // Past three placed blocks the random take is off.
    for (int32_t i = 0; i < 4; ++i) m.AddBlock(*m.a, *m.ca, T3DCoord{0, 60, 20.0 * i});
    for (int32_t round = 0; round < 20; ++round) {
        m.L().ChooseSpot();
        EXPECT_EQ(m.L().spot1, m.L().Spots[0]) << round;
    }
}

// ---- the five slots ----

TEST(MpeSlots, InsertionKeepsTheOrderAndThreeStopsAtSlotTwo) {
    ChoiceModel m;
    m.L().ResetSlots();
    EXPECT_EQ(m.Scores(), (std::vector<double>{99999990, 99999991, 99999992, 99999993, 99999994}));
    tSpotInfo* s = m.Spot(0, 0, 0);
    for (const double sc : {30.0, 10.0, 50.0, 20.0, 40.0}) EXPECT_TRUE(m.Offer(s, m.Pkg(*m.a, *m.ca), sc));
    EXPECT_EQ(m.Scores(), (std::vector<double>{10, 20, 30, 40, 50}));
    EXPECT_EQ(m.L().Slots[0].pkg, 1);
    EXPECT_EQ(m.L().Slots[0].spot, s);
    // With three, an insertion shifts only up to slot 2: slots 3 and 4 stay.
    EXPECT_TRUE(m.Offer(s, m.Pkg(*m.a, *m.ca), 15, true));
    EXPECT_EQ(m.Scores(), (std::vector<double>{10, 15, 20, 40, 50}));
    EXPECT_FALSE(m.Offer(s, m.Pkg(*m.a, *m.ca), 25, true));
    // A score not below 9999999 never enters.
    EXPECT_FALSE(m.Offer(s, m.Pkg(*m.a, *m.ca), 9999999));
}

TEST(MpeSlots, ThreeSlotsOnlyWhileTheFirstSlotsHoldTheSameBox) {
    ChoiceModel m;
    m.bd.boxTypeCount = 2;
    m.L().ResetSlots();
    tSpotInfo* s = m.Spot(0, 0, 0);
    for (const double sc : {1.0, 2.0, 3.0, 4.0}) m.Offer(s, m.Pkg(*m.a, *m.ca), sc);
    const int32_t other = m.Pkg(*m.b, *m.cb);
    m.Offer(s, other, 5);
    const tPackageInfo& pa = *m.L().Packages[0];
    EXPECT_TRUE(m.L().ThreeSlotsOnly(pa));
    EXPECT_FALSE(m.L().ThreeSlotsOnly(*m.L().Packages[static_cast<std::size_t>(other)]));
    m.L().firstPlacement = false;
    EXPECT_FALSE(m.L().ThreeSlotsOnly(pa));
    m.L().firstPlacement = true;
    m.bd.boxTypeCount = 1;
    EXPECT_FALSE(m.L().ThreeSlotsOnly(pa));
}

TEST(MpeSlots, EqualScoresOfDifferentBoxes) {
    struct tCase {
        const char* name;
        bool slotHoldsA;    // the slot holds box a (index 0), the candidate is box b; else the reverse
        int spotConfig;     // 0: none, 1: the spot stands on box a, 2: on box b
        int partly;         // 0: neither box partly loaded, 1: a, 2: b
        bool candidateWins;
    };
    const tCase cases[] = {
        {"lower box index wins, holder keeps", true, 0, 0, false},
        {"lower box index wins, candidate takes", false, 0, 0, true},
        {"the box under the spot wins", true, 2, 0, true},
        {"partly loaded wins", true, 0, 2, true},
    };
    for (const tCase& k : cases) {
        SCOPED_TRACE(k.name);
        ChoiceModel m;
        m.L().TargetCount = {5, 5};
        m.L().Remaining = {k.partly == 1 ? 4 : 5, k.partly == 2 ? 4 : 5};
        tSpotInfo* s = m.Spot(0, 0, 0);
        s->backConfig = k.spotConfig == 1 ? m.ca : k.spotConfig == 2 ? m.cb : nullptr;
        m.L().ResetSlots();
        const int32_t holder = k.slotHoldsA ? m.Pkg(*m.a, *m.ca) : m.Pkg(*m.b, *m.cb);
        const int32_t cand = k.slotHoldsA ? m.Pkg(*m.b, *m.cb) : m.Pkg(*m.a, *m.ca);
        ASSERT_TRUE(m.Offer(s, holder, 10));
        ASSERT_TRUE(m.Offer(s, cand, 20));  // a worse one below
        double score = 10;
        // Counted as entered either way; only a winner writes, in place.
        EXPECT_TRUE(m.L().InsertCandidate(s, cand, 0, score, false));
        EXPECT_EQ(m.L().Slots[0].pkg, k.candidateWins ? cand : holder);
        EXPECT_DOUBLE_EQ(m.L().Slots[1].score, 20) << "nothing shifted";
        // The pre-test answers the same way.
        double pre = 10;
        m.L().Slots[0].pkg = holder;
        EXPECT_EQ(m.L().CandidatePreTest(s, cand, 0, pre), k.candidateWins);
    }
}

TEST(MpeSlots, PartlyLoadedBoxOnAConfiguredSpotBlocksTheOther) {
    ChoiceModel m;  // both boxes have a 20 x 20 footprint
    m.L().TargetCount = {5, 5};
    m.L().Remaining = {5, 3};
    tSpotInfo* s = m.Spot(0, 0, 0);
    s->baseConfig = m.ca;
    m.L().ResetSlots();
    const int32_t holder = m.Pkg(*m.b, *m.cb);
    const int32_t cand = m.Pkg(*m.a, *m.ca);
    ASSERT_TRUE(m.Offer(s, holder, 10));
    double score = 5;  // better, yet the holder's box is the one partly loaded
    EXPECT_FALSE(m.L().CandidatePreTest(s, cand, 0, score));
    EXPECT_DOUBLE_EQ(score, 19999998);
    score = 5;
    EXPECT_FALSE(m.L().InsertCandidate(s, cand, 0, score, false));
    EXPECT_DOUBLE_EQ(score, 19999998);
    EXPECT_EQ(m.L().Slots[0].pkg, holder);
    // Without a configuration below the spot the score decides.
    s->baseConfig = nullptr;
    score = 5;
    EXPECT_TRUE(m.L().CandidatePreTest(s, cand, 0, score));
    // An empty slot: only the score (slot 1 starts at 99999991).
    double worse = 99999992;
    EXPECT_FALSE(m.L().CandidatePreTest(s, cand, 1, worse));
}

TEST(MpeSlots, RollsOfOneBoxKeepTheTallerStack) {
    ChoiceModel m;
    m.a->productType = ptRoll;
    tSpotInfo* s = m.Spot(0, 0, 0);
    m.L().ResetSlots();
    const int32_t two = m.Pkg(*m.a, *m.ca, 2);
    ASSERT_TRUE(m.Offer(s, m.Pkg(*m.b, *m.cb), 30));
    ASSERT_TRUE(m.Offer(s, two, 10));
    // A better but lower stack of the same roll is pushed out of reach.
    double score = 5;
    EXPECT_FALSE(m.L().InsertCandidate(s, m.Pkg(*m.a, *m.ca, 1), 0, score, false));
    EXPECT_DOUBLE_EQ(score, 5 + 9999999.0);
    // A taller one replaces it in place, whatever its score.
    score = 12;
    const int32_t three = m.Pkg(*m.a, *m.ca, 3);
    EXPECT_TRUE(m.L().InsertCandidate(s, three, 0, score, false));
    EXPECT_EQ(m.L().Slots[0].pkg, three);
    EXPECT_DOUBLE_EQ(m.L().Slots[0].score, 12);
    EXPECT_DOUBLE_EQ(m.L().Slots[1].score, 30);
    // When every box is a roll, a lower stack that is not a single-box package counts as another
    // kind: a worse one is penalised on its way down the slots.
    m.bd.onlyRolls = true;
    const int32_t loose = m.Pkg(*m.a, *m.ca, 1);
    m.L().Packages[static_cast<std::size_t>(loose)]->singleBox = false;
    score = 40;
    EXPECT_FALSE(m.L().InsertCandidate(s, loose, 0, score, false));
    EXPECT_DOUBLE_EQ(score, 40 + 3333333.0);
}

TEST(MpeSlots, TrimmingTiers) {
    struct tCase {
        const char* name;
        std::array<double, 5> before;
        bool negativeTierSwitch;
        T3DCoord spot;
        int32_t boxTypes;
        std::array<double, 5> after;
    };
    constexpr double E = 9999999.0;
    const tCase cases[] = {
        {"a best below the high tier drops the high tier", {5, 7, 1000000, 2000000, 99999994}, false, {0, 0, 0}, 1,
         {5, 7, E, E, E}},
        {"a best in the high tier keeps the runners-up", {1000000, 2000000, 3000000, 99999993, 99999994}, false, {0, 0, 0}, 1,
         {1000000, 2000000, 3000000, 99999993, 99999994}},
        {"a negative best drops the runners-up from 0 up", {-200000, -150000, -0.000001, 5, 9}, false, {0, 0, 0}, 1,
         {-200000, -150000, E, E, E}},
        {"the negative tier switch keeps them", {-200000, -150000, 0, 5, 9}, true, {0, 0, 0}, 1, {-200000, -150000, 0, 5, 9}},
        {"a truck spot far in drops slots 3 and 4", {1, 2, 3, 4, 5}, false, {40, 0, 0}, 2, {1, 2, 3, E, E}},
        {"... only with several box types", {1, 2, 3, 4, 5}, false, {40, 0, 0}, 1, {1, 2, 3, 4, 5}},
    };
    for (const tCase& k : cases) {
        SCOPED_TRACE(k.name);
        ChoiceModel m;
        m.bd.NegativeTierSwitch = k.negativeTierSwitch;
        m.bd.boxTypeCount = k.boxTypes;
        m.L().spot1 = m.Spot(k.spot.lcoord, k.spot.wcoord, k.spot.hcoord);
        for (std::size_t i = 0; i < 5; ++i) m.L().Slots[i].score = k.before[i];
        m.L().TrimSlots();
        EXPECT_EQ(m.Scores(), std::vector<double>(k.after.begin(), k.after.end()));
    }
}

// Advances the load's walk until its next draw lies in [lo, hi); the draw stays unused.
void AdvanceTo(tBuildLoad& l, double lo, double hi) {
    for (int32_t i = 0; i < 10001; ++i) {
        TRandomWalk w = l.RandomWalk;
        const double r = w.NextRandom();
        if (r >= lo && r < hi) return;
        l.NextRandom();
    }
    FAIL() << "no draw in [" << lo << ", " << hi << ")";
}

TEST(MpeSlots, DrawSlot) {
    ChoiceModel m;
    tBuildLoad& l = m.L();
    auto set = [&](std::array<double, 5> s) {
        for (std::size_t i = 0; i < 5; ++i) l.Slots[i].score = s[i];
    };
    constexpr double E = 9999999.0;
    // Two equal slots: even chances, strict compares.
    l.ZoneRound = 3;
    set({7, 7, E, E, E});
    AdvanceTo(l, 0.0, 0.5);
    EXPECT_EQ(l.DrawSlot(), 1);
    AdvanceTo(l, 0.5, 1.0);
    EXPECT_EQ(l.DrawSlot(), 0);
    // Two different: a third.
    set({7, 8, E, E, E});
    AdvanceTo(l, 0.33, 0.5);
    EXPECT_EQ(l.DrawSlot(), 0);
    AdvanceTo(l, 0.0, 0.33);
    EXPECT_EQ(l.DrawSlot(), 1);
    // The box data's wide switch draws five slots evenly.
    set({1, 2, 3, 4, 5});
    AdvanceTo(l, 0.7, 0.8);
    EXPECT_EQ(l.DrawSlot(), 0);
    m.bd.WideDrawSwitch = true;
    AdvanceTo(l, 0.7, 0.8);
    EXPECT_EQ(l.DrawSlot(), 1);
    // In the zone's first round slot 0 is taken, and the draw is still made.
    l.ZoneRound = 0;
    AdvanceTo(l, 0.0, 0.06);
    TRandomWalk w = l.RandomWalk;
    EXPECT_EQ(l.DrawSlot(), 0);
    w.NextRandom();
    EXPECT_EQ(l.NextRandom(), w.NextRandom());
    // A slot emptied below a filled one is never placed: slot 0 is.
    l.ZoneRound = 3;
    set({10, E, 30, E, E});
    AdvanceTo(l, 0.15, 0.45);  // the table names slot 1 here
    EXPECT_EQ(l.DrawSlot(), 0);
    // An unusable slot 0 (the group-sequence rule) gives the first usable slot; none gives -1.
    set({19999998, 20, 30, E, E});
    AdvanceTo(l, 0.45, 1.0);
    EXPECT_EQ(l.DrawSlot(), 1);
    set({19999998, E, E, E, E});
    EXPECT_EQ(l.DrawSlot(), -1);
}

}  // namespace
}  // namespace trv::mpe
