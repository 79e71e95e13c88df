/*
 * Runs single decisions of one optimizer thread: which container type comes next, whether a
 * finished load can move to another type, when equal loads merge, and how the boxes of a layer are
 * counted. OneThread builds a job with the given trucks and makes them candidates; the tests then
 * change the options, the loop state or the solution and call one TOpt method. ReplaceFixture adds
 * a finished load and a search function that counts its calls, whereas the rebuild test runs the
 * real search.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "cle/opt.hpp"
#include "cle/sol.hpp"
#include "model/opt_info.hpp"
#include "model/xml_product.hpp"
#include "opt_stage.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv::cle {
namespace {

// One optimizer thread (not started, no rendezvous) over a job with the given trucks.
struct OneThread {
    std::string jobId = stage::UniqueJobId("choice");
    TOpt o{nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, 0};

    // After BuildModel has filled the job, the loop state is set by hand: no type is closed and
    // each one is a candidate. The default job is 100 cartons of 50 x 30 x 30 with weight 8.
    explicit OneThread(const std::vector<stage::tTruck>& trucks,
                       const std::vector<stage::tCarton>& cartons = {{"A", 100, 50, 30, 30, 8}},
                       const std::function<void(tBData&)>& beforePrepare = {}) {
        stage::BuildModel(o, jobId, 0, 1, trucks, cartons, beforePrepare);
        const int32_t nk = static_cast<int32_t>(trucks.size());
        o.loop.closed.assign(static_cast<std::size_t>(nk), 0);
        o.loop.candidates = TBigSet(nk);
        for (int32_t i = 0; i < nk; ++i) o.loop.candidates.Add(i);
    }
    TContainerInfo& C(int32_t i) { return o.Containers().containers.at(static_cast<std::size_t>(i)); }
};

struct tType {
    // Written to both the capped and the usable volume, so a rule sees the same figure whichever
    // it reads.
    double cap;
    int32_t sequence = 0;
    double cost = 0;
};

struct tChoiceCase {
    const char* name;
    uint8_t rule;
    std::vector<tType> types;
    std::vector<int32_t> candidates;  // the candidate set
    std::vector<int32_t> closed;
    double remaining = 0;  // remaining volume of the pass
    int32_t expected;      // kNoContainerIndex: nothing chosen
    bool final;
    uint8_t ruleAfter;
};

TEST(NextContainerFound, ChoosesByTheRule) {
    const int32_t none = kNoContainerIndex;
    // Types are numbered by position. Rule 4 with 150 left skips the cap of 100 and takes 200 as
    // nearer than 300, though the candidate set holds type 0 alone. Rule 8 with 150 left cannot
    // use the cheapest type (100) and takes the cap of 400 among those of cost 3; with 1000 left
    // nothing holds the rest, and 200 wins over 300. Rule 0 breaks its tie at sequence 2 by the
    // volume of 300, where rule 6 takes the first.
    const std::vector<tChoiceCase> cases = {
        {"9: largest cap among the allowed", 9, {{100}, {300}, {200}}, {0, 2}, {}, 0, 2, false, 9},
        {"9: closed types are not chosen", 9, {{100}, {300}, {200}}, {0, 1, 2}, {1}, 0, 2, false, 9},
        {"0: lowest sequence, candidate set ignored, larger volume at equal sequence",
         0, {{100, 5}, {300, 2}, {200, 2}}, {0}, {}, 0, 1, true, 0},
        {"0: a sequence of 9999 is never first", 0, {{100, 9999}}, {0}, {}, 0, none, true, 0},
        {"6: lowest sequence below 999, first one at a tie", 6, {{100, 5}, {300, 3}, {200, 3}}, {0, 1, 2}, {}, 0, 1, false, 6},
        {"6: nothing below 999", 6, {{100, 999}}, {0}, {}, 0, none, false, 6},
        {"4: nearest cap that holds the rest", 4, {{100}, {300}, {200}}, {0}, {}, 150, 2, false, 4},
        {"4: the rest fits nowhere", 4, {{100}, {300}, {200}}, {0, 1, 2}, {}, 400, none, false, 4},
        {"8: cheapest that holds the rest, larger cap at equal cost",
         8, {{100, 0, 1}, {300, 0, 3}, {200, 0, 3}, {400, 0, 3}}, {0, 1, 2, 3}, {}, 150, 3, false, 8},
        {"8: none holds the rest: cheapest, smaller cap at equal cost",
         8, {{100, 0, 5}, {300, 0, 3}, {200, 0, 3}}, {0, 1, 2}, {}, 1000, 2, false, 8},
        {"11: closest fit is the last type: rule 2 with that type only",
         11, {{100}, {300}, {200}}, {0, 1, 2}, {}, 150, 2, false, 2},
        {"11: nothing fits: the last type still", 11, {{100}, {300}, {200}}, {0, 1, 2}, {}, 900, 2, false, 2},
        {"2: largest cap", 2, {{100}, {300}, {200}}, {0, 1, 2}, {}, 0, 1, true, 2},
        {"no open allowed type", 2, {{100}, {300}}, {1}, {1}, 0, none, false, 2},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        std::vector<stage::tTruck> trucks(tc.types.size());
        OneThread th(trucks);
        for (std::size_t i = 0; i < tc.types.size(); ++i) {
            TContainerInfo& c = th.C(static_cast<int32_t>(i));
            c.cappedVolume = c.usableVolume = tc.types[i].cap;
            c.sequence = tc.types[i].sequence;
            c.cost = tc.types[i].cost;
        }
        th.o.Options().containerselectionrule = tc.rule;
        TBigSet cand(static_cast<int32_t>(tc.types.size()));
        for (int32_t i : tc.candidates) cand.Add(i);
        for (int32_t i : tc.closed) th.o.loop.closed[static_cast<std::size_t>(i)] = 1;
        th.o.loop.remainingVolume = tc.remaining;
        // Not a container index, so a call that reports success without setting it fails the check
        // below.
        int32_t ci = -7;
        bool fellBack = true;
        const bool found = th.o.NextContainerFound(cand, ci, fellBack);
        EXPECT_EQ(found, tc.expected != none);
        if (tc.expected != none) {
            EXPECT_EQ(ci, tc.expected);
            EXPECT_EQ(th.o.loop.final, tc.final);
        }
        EXPECT_EQ(th.o.Options().containerselectionrule, tc.ruleAfter);
        // The rule 11 cases have three types, so the last is index 2. The call narrows the
        // caller's set to it and marks it preferred, which leaves rule 2 a single candidate.
        if (tc.rule == 11) {
            EXPECT_TRUE(cand.ContainsOnly(2));
            EXPECT_TRUE(th.C(2).preferred);
        }
    }
}

// Rule 1 on the first attempt of a pass: when one container takes less than the largest capacity,
// the run turns to rule 2 and chooses again.
TEST(NextContainerFound, Rule1RetriesWithRule2WhenOneContainerTakesAll) {
    // 100 cartons of 50 x 30 x 30 make 4,500,000, well below the 300 x 235 x 239 = 16,849,500 of
    // the second truck. After the turn to rule 2 the first truck wins as the largest.
    OneThread th({stage::tTruck{}, stage::tTruck{300, 235, 239, 5}});
    th.o.Options().containerselectionrule = 1;
    int32_t ci = 0;
    bool fellBack = false;
    ASSERT_TRUE(th.o.NextContainerFound(th.o.loop.candidates, ci, fellBack));
    EXPECT_EQ(th.o.Options().containerselectionrule, 2);
    EXPECT_EQ(ci, 0);
    EXPECT_FALSE(fellBack);
}

// A load of four cartons in a row (200 x 30 x 30) searched in the large truck.
struct ReplaceFixture {
    OneThread th;
    std::unique_ptr<TFinalLoad> load;
    int searches = 0;
    // Units the replaced search puts into the load: 4 gives the whole row again, fewer make a
    // failed search.
    int32_t placeInSearch = 4;

    explicit ReplaceFixture(const std::vector<stage::tTruck>& trucks) : th(trucks) {
        TOpt& o = th.o;
        o.Options().containerselectionrule = 2;
        load = std::make_unique<TFinalLoad>(&o.Boxes(), false, &th.C(0), &o.Options(), &o.GapData(), &o.Containers());
        stage::FillWithUnits(*load, 4);
        o.sol->finalLoad = load.get();
        o.sol->container = &th.C(0);
        // The function captures this, so the fixture must not be copied or moved once built.
        o.SetSearchForTest([this](TOpt&, TFinalLoad& l) {
            ++searches;
            stage::FillWithUnits(l, placeInSearch);
        });
    }
};

TEST(TryReplaceContainer, UnrotatedFitMovesWithoutSearch) {
    // The row fits both smaller trucks as it stands. The 400 long truck beats the large one and
    // the 300 long truck beats that, so type 2 remains.
    ReplaceFixture f({stage::tTruck{}, stage::tTruck{400, 235, 239}, stage::tTruck{300, 235, 239}});
    int32_t other = -1;
    ASSERT_TRUE(f.th.o.TryReplaceContainer(0, other));
    EXPECT_EQ(other, 2) << "the last type that beats its predecessor";
    EXPECT_EQ(f.searches, 0);
}

TEST(TryReplaceContainer, RotatedFitMovesOnlyWhenTheSearchPlacesEverything) {
    for (int32_t placed : {4, 3}) {
        SCOPED_TRACE(placed);
        // Too short for the row, wide enough for it across.
        ReplaceFixture f({stage::tTruck{}, stage::tTruck{100, 235, 239}});
        f.placeInSearch = placed;
        int32_t other = -1;
        EXPECT_EQ(f.th.o.TryReplaceContainer(0, other), placed == 4);
        EXPECT_EQ(f.searches, 1);
        EXPECT_EQ(f.th.o.sol->container, &f.th.C(placed == 4 ? 1 : 0));
        // With three placed, the search has already overwritten the load, so four units here show
        // that it was put back.
        EXPECT_EQ(f.load->numUnits, 4) << "a failed test leaves the load as it was";
    }
}

// The rebuild is the real search, in the other type, of the load's own boxes: a row searched in a
// long low truck fits a short wide one only turned, so it moves there only after the rebuild loads
// the whole row again; a configuration of two boxes counts as two.
TEST(TryReplaceContainer, RebuildSearchesTheLoadsBoxesInTheOtherType) {
    for (const int32_t perConfig : {1, 2}) {
        SCOPED_TRACE(perConfig);
        // The row is 4 x 30 = 120 long: within 130 in the first truck, beyond 30 in the second,
        // but within its width of 125 when turned. The second truck is also the smaller, 37,500
        // against 39,000.
        OneThread th({stage::tTruck{130, 30, 10}, stage::tTruck{30, 125, 10}}, {{"P", 4, 30, 20, 10, 5}},
                     [perConfig](tBData& bd) {
                         if (perConfig == 1) return;
                         // Two cartons end to end: 2 x 30 = 60 long and 2 x 5 = 10 in weight, so
                         // two such configurations make the same row of 120.
                         TXMLConfig two;
                         two.configindex = 1;
                         two.numunits = 2;
                         two.length = 60;
                         two.width = 20;
                         two.height = 10;
                         two.weight = 10;
                         two.cmatching.Include(0);
                         bd.boxes[0]->PutConfig(two);
                     });
        TOpt& o = th.o;
        tSol& s = *o.sol;
        o.Options().containerselectionrule = 2;
        for (TContainerInfo& c : o.Containers().containers) {
            c.settings.maxruntime = 999000;  // bound by iterations: no time limit decides
            c.settings.maxnonimproveiters = 4;
        }
        s.gData->gap = 1e-8;
        // No container loop runs here, so the fields that point the solver at truck 0 are set by
        // hand before Search.
        s.container = &th.C(0);
        s.containerIndex = 0;
        s.containersAvailable = o.Containers().TotalAvailable();
        auto load = std::make_unique<TFinalLoad>(&o.Boxes(), false, s.container, &o.Options(), &o.GapData(),
                                                 &o.Containers());
        load->Prepare();
        s.finalLoad = load.get();
        s.Search();
        // Without the full row in the first truck the replacement below would prove nothing.
        ASSERT_EQ(load->numUnits, 4);
        ASSERT_GT(load->usedLength, 30.0) << "the row does not fit the wide truck as it stands";

        int32_t other = -1;
        EXPECT_TRUE(o.TryReplaceContainer(0, other));
        EXPECT_EQ(other, 1);
        EXPECT_EQ(s.container, &th.C(1));
        // Counted in units, so two configurations of two give 4 as well.
        EXPECT_EQ(load->numUnits, 4);
        for (const auto& b : load->blocks) {
            // The second truck ends at 30 in length and 125 in width; the small margin allows for
            // rounding.
            EXPECT_LE(b->front(), 30.0 + 1e-5);
            EXPECT_LE(b->right(), 125.0 + 1e-5);
        }
        // load is declared after th and is destroyed first, so the solver must not keep its
        // address.
        s.finalLoad = nullptr;
    }
}

TEST(TryReplaceContainer, SingleContainerTypeIsNeverReplaced) {
    ReplaceFixture f({stage::tTruck{}});
    int32_t other = -1;
    EXPECT_FALSE(f.th.o.TryReplaceContainer(0, other));
    EXPECT_EQ(f.searches, 0);
}

// Identical loads merge while the container type's availability allows; under ftrXYZZY equal box
// counts suffice.
TEST(MergeIdenticalLoads, MergesOnlyIdenticalLoadsWithinAvailability) {
    struct tCase {
        const char* name;
        int32_t available;
        bool xyzzy;
        int32_t secondUnits;     // units of the second load's block
        int32_t secondBlocks;    // the second load split into this many blocks
        int32_t expectedEntries;
    };
    // With one container available, two identical loads stay two entries, as a merged entry would
    // need two containers. Three units differ from four in the count; four units in two blocks
    // match in count but not in layout.
    const std::vector<tCase> cases = {
        {"identical, room for two", 2, false, 4, 1, 1},
        {"identical, only one available", 1, false, 4, 1, 2},
        {"other count", 3, false, 3, 1, 2},
        {"same counts, other layout", 3, false, 4, 2, 2},
        {"same counts, other layout, ftrXYZZY", 3, true, 4, 2, 1},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        OneThread th({stage::tTruck{}});
        TOpt& o = th.o;
        th.C(0).inputAvailability = tc.available;
        if (tc.xyzzy) o.Options().featureset.Include(ftrXYZZY);
        // Boxes are counted last, after filling and splitting, so that the counts belong to the
        // finished layout.
        auto make = [&](int32_t units, int32_t blocks) {
            auto l = std::make_unique<TFinalLoad>(&o.Boxes(), false, &th.C(0), &o.Options(), &o.GapData(), &o.Containers());
            stage::FillWithUnits(*l, units);
            if (blocks == 2) l->SplitBlocks(false, false, false);
            l->CountBoxes();
            return l;
        };
        auto first = make(4, 1);
        o.MergeIdenticalLoads(first);
        auto second = make(tc.secondUnits, tc.secondBlocks);
        o.MergeIdenticalLoads(second);
        EXPECT_EQ(o.currentLoads.Count(), tc.expectedEntries);
        if (tc.expectedEntries == 1) {
            EXPECT_EQ(o.currentLoads.First()->frequency, 2);
        }
    }
}

TEST(BoxesInLayer, SumsTheBoxesOfOneLayer) {
    OneThread th({stage::tTruck{}});
    TOpt& o = th.o;
    TFinalLoad l(&o.Boxes(), false, &th.C(0), &o.Options(), &o.GapData(), &o.Containers());
    stage::FillWithUnits(l, 5);
    // Block 0 holds the five units, so the sum of 5 counts units and not blocks, and layer 1 is
    // left with none.
    l.blocks[0]->layer = 2;
    EXPECT_EQ(TOpt::BoxesInLayer(l, 2), 5);
    EXPECT_EQ(TOpt::BoxesInLayer(l, 1), 0);
}

}  // namespace
}  // namespace trv::cle
