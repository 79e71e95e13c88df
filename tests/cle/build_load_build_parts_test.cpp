// The construction's parts on small hand-made states: strategy draws, spot choice, the final
// choice and the sequence lookahead.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "cle/build_load.hpp"
#include "engine/choice_rules.hpp"
#include "fill_driver.hpp"
#include "foundation/features.hpp"

namespace trv::cle {

// Reaches the construction's private steps.
class tBuildLoadProbe {
public:
    // The first weight applies to the height, the other two to the floor directions. The smallest
    // weighted value wins, so a negative height weight favours high spots. The call may delete
    // spots from the load.
    static tSpotInfo* Nearest(tBuildLoad& b, tBuildLoad::tBuildCall& call, double a, double c, double d) {
        return b.NearestSpot(call, a, c, d);
    }
    // Takes two sets of weights: the first picks the current spot, the second picks the other one.
    // Both results are left in call.
    static void BestTwo(tBuildLoad& b, tBuildLoad::tBuildCall& call, double lA, double wA, double hA, double lB,
                        double wB, double hB) {
        b.BestTwoSpots(call, lA, wA, hA, lB, wB, hB);
    }
    static void CopyPackages(tBuildLoad& b) { b.CopyPackagesFromBoxData(); }
    static void Centre(tBuildLoad& b, tBuildLoad::tBuildCall& call, double lA, double wA, double hA, double lB,
                       double wB, double hB) {
        b.CentreSpots(call, lA, wA, hA, lB, wB, hB);
    }
};

namespace test {
namespace {

using tCall = tBuildLoad::tBuildCall;

// ---- strategy draws ----

// Replays the draws of a truck build on a copy of the walk.
TEST(BuildStrategy, DrawOrderOnATruck) {
    // The expected values are read from a copy of the random walk, so the order of the checks is
    // the order of the draws. Moving, adding or dropping one NextRandom shifts each value after
    // it.
    drive::tFillJob job;
    tBuildLoad& b = *job.load;
    b.searchCount1 = 5;
    for (bool loaded : {false, true}) {
        SCOPED_TRACE(loaded ? "loaded" : "empty");
        // An empty load takes the ratio 1.0 without a draw; only a loaded one uses up a number
        // here.
        b.effectiveVolume = loaded ? 1.0e6 : 0;
        // Copied anew in each pass, since the first DrawStrategy has already moved the load's own
        // walk on.
        TRandomWalk w = b.randomWalk;
        tCall call;
        b.DrawStrategy(call);
        EXPECT_DOUBLE_EQ(b.drawnRatio, loaded ? VolumeCapFactor(w.NextRandom()) : 1.0);
        // The margin of 1e-5 keeps a draw that lies almost on the bound from setting the switch.
        EXPECT_EQ(b.drawSwitchA, w.NextRandom() > 0.5 + 1e-5);
        EXPECT_EQ(b.drawSwitchB, w.NextRandom() < 0.5 - 1e-5);
        w.NextRandom();  // corner switch: drawn, never set without the corner rule
        EXPECT_FALSE(b.singleRowSwitch);
        EXPECT_EQ(call.wideFirst, w.NextRandom() > 0.5 + 1e-5);
        EXPECT_EQ(b.feasibilitySwitch, w.NextRandom() > 0.75 + 1e-5);
        EXPECT_EQ(b.drawSwitchC, w.NextRandom() > 0.5 + 1e-5);
        EXPECT_DOUBLE_EQ(b.drawnWeight, 50 * w.NextRandom());
        // One group: no group draw. Then one stacking draw per box type left.
        for (const auto& box : job.bd.boxes) {
            // Drawn once and kept, because the chain of comparisons needs the same number
            // throughout. A draw of 0.7 gives 0.6, one of 0.1 gives 1.0.
            const double r = w.NextRandom();
            const double want = r > 0.8 + 1e-5 ? 0.5 : r > 0.6 + 1e-5 ? 0.6 : r > 0.4 + 1e-5 ? 0.7 : r > 0.2 + 1e-5 ? 0.8 : 1.0;
            EXPECT_DOUBLE_EQ(box->stackingFactor, want);
        }
        // Index and step together show that DrawStrategy used as many numbers as the replay, with
        // none left over.
        EXPECT_EQ(w.randomIndex, b.randomWalk.randomIndex);
        EXPECT_EQ(w.randomStep, b.randomWalk.randomStep);
    }
}

TEST(BuildStrategy, PalletLayerSpaceDrawsFourWeightFactorsAfterTheSwitches) {
    drive::tFillJob job;
    tBuildLoad& b = *job.load;
    job.c->isPallet = true;
    b.space.layerLoading = true;
    // At 5 the feasibility switch was drawn; at 0 it is set outright, so the replay has one number
    // fewer.
    b.searchCount1 = 0;
    TRandomWalk w = b.randomWalk;
    tCall call;
    b.DrawStrategy(call);
    EXPECT_FALSE(b.drawSwitchA);  // a layer space draws no alternate switch
    EXPECT_EQ(b.drawSwitchB, w.NextRandom() < 0.5 - 1e-5);
    w.NextRandom();  // corner switch
    // For draws from 0 to 1 each factor lies between 0.9 and 1.1. The fourth is tripled and so
    // lies between 2.7 and 3.3.
    EXPECT_DOUBLE_EQ(b.scoreWeight1, 0.9 + 0.2 * w.NextRandom());
    EXPECT_DOUBLE_EQ(b.scoreWeight2, 0.9 + 0.2 * w.NextRandom());
    EXPECT_DOUBLE_EQ(b.scoreWeight3, 0.9 + 0.2 * w.NextRandom());
    EXPECT_DOUBLE_EQ(b.scoreWeight4, 3.0 * (0.9 + 0.2 * w.NextRandom()));
    EXPECT_EQ(call.wideFirst, w.NextRandom() > 0.5 + 1e-5);
    EXPECT_TRUE(b.feasibilitySwitch);  // early iterations check without a draw
    EXPECT_EQ(b.drawSwitchC, w.NextRandom() > 0.5 + 1e-5);
    EXPECT_DOUBLE_EQ(b.drawnWeight, 50 * w.NextRandom());
    for (const auto& box : job.bd.boxes) {
        // The factor is brought to whole tenths: a draw of 0.3 gives 0.58, then 5.8, then 6, and
        // so 0.6.
        EXPECT_DOUBLE_EQ(box->stackingFactor, static_cast<double>(RoundUp64((0.6 * w.NextRandom() + 0.4) * 10)) / 10);
    }
    EXPECT_EQ(w.randomIndex, b.randomWalk.randomIndex);
}

// The cap drops below 1 when weight asks for more containers than volume does. With a capacity of
// 100 the 162 units need 1.62 containers by weight, while their volume fits into one.
TEST(BuildStrategy, StackingBaseFollowsWeightAndSurvivesZeroCapacities) {
    struct tCase {
        const char* name;
        // A volume of -1 leaves the job's own capacity in place; 0 is a real value and is written
        // to the container.
        double volumeCap, weightCap;
        bool lowered;
    };
    // The mixed job's weight cannot bind in its container, so the model counts a unit as 1: 162
    // units in about 19.5 m3 of a 33 m3 container.
    const tCase cases[] = {{"roomy", -1, 28000, false},
                           {"weight needs two containers", -1, 100, true},
                           {"no volume capacity", 0, 100, false},
                           {"no weight capacity", -1, 0, false}};
    for (const tCase& c : cases) {
        SCOPED_TRACE(c.name);
        drive::tFillJob job;
        if (c.volumeCap >= 0) job.c->cappedVolume = c.volumeCap;
        job.c->weightCapacity = c.weightCap;
        tCall call;
        job.load->DrawStrategy(call);
        const double h = job.load->heightFractionCap;
        // Dividing by a capacity of 0 would give infinity or NaN, which the comparisons below
        // might not show clearly.
        EXPECT_TRUE(std::isfinite(h));
        if (c.lowered) {
            EXPECT_LT(h, 1.0);
            EXPECT_GT(h, 0.0);
        } else {
            EXPECT_DOUBLE_EQ(h, 1.0);
        }
    }
}

TEST(BuildStrategy, DecideLayerModeOnlyForOneBoxTypeOnALayeredPallet) {
    drive::tFillJob job;
    tBuildLoad& b = *job.load;
    const tBoxInfo& box = *job.bd.boxes[0];
    job.c->pallet.loadinlayers = true;
    // The decision rests on this count, so it is taken again whenever boxTarget changes.
    b.CountBoxTypesToLoad();
    b.DecideLayerMode();
    EXPECT_FALSE(b.singleTypePattern);  // three box types
    struct tCase {
        int32_t quantity;
        bool hzv;
        bool want;
    };
    // A 50 x 30 carton: 120 cover less than twice the 590 x 235 floor, 400 more.
    const bool sameHeights = box.mainConfig != nullptr && box.ConfigsMatchMainHeight();
    // Twice the floor is 2 x 590 x 235 = 277300. 120 cartons cover 120 x 50 x 30 = 180000 and fall
    // short; 400 cover 600000. With isHZV the small quantity is enough.
    const tCase cases[] = {{120, false, false}, {400, false, sameHeights}, {120, true, true}};
    for (const tCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.quantity << (c.hzv ? " hzv" : ""));
        // Zero targets for the other box types leave a single type to load.
        std::vector<int32_t> only(job.targets.size(), 0);
        only[0] = c.quantity;
        b.boxTarget = only;
        b.CountBoxTypesToLoad();
        job.options.isHZV = c.hzv;
        b.DecideLayerMode();
        EXPECT_EQ(b.singleTypePattern, c.want);
    }
    job.options.isHZV = false;
    job.c->pallet.loadinlayers = false;
    b.DecideLayerMode();
    EXPECT_FALSE(b.singleTypePattern);
}

// ---- spot choice ----

struct tSpotJob : drive::tFillJob {
    // The list owns the spot. The returned pointer is for comparing and goes stale once the
    // construction deletes that spot.
    tSpotInfo* Add(double l, double w, double h) {
        load->spots.Add(std::make_unique<tSpotInfo>(T3DCoord{l, w, h}, 100, 100, 100));
        return load->spots.Last();
    }
    // Reads the lowest bottom from the spots present, so it must follow the last Add. With no
    // spots the height stays at 9999999.
    tCall Call() {
        tCall call;
        call.minSpotHeight = 9999999;
        for (const auto& s : load->spots) call.minSpotHeight = std::min(call.minSpotHeight, s->bottom());
        return call;
    }
    tSpotJob() {
        while (!load->spots.IsEmpty()) load->DeleteSpot(0, true);
        // Opens the height band so wide that it shuts out no spot; a test of the band narrows it
        // again.
        c->robotMaxRelHeight = 9999999;
    }
};

TEST(BuildSpots, NearestSpotWeightsBandAndTwins) {
    {
        SCOPED_TRACE("a negative height weight prefers the higher spot");
        tSpotJob j;
        j.Add(0, 0, 0);
        tSpotInfo* high = j.Add(0, 0, 50);
        tCall call = j.Call();
        // The spots differ in height alone, so the weight of -2.5 decides between them.
        EXPECT_EQ(tBuildLoadProbe::Nearest(*j.load, call, -2.5, 1, 1.2), high);
    }
    {
        SCOPED_TRACE("band 0: only spots at the lowest height take part");
        tSpotJob j;
        tSpotInfo* low = j.Add(300, 0, 0);
        j.Add(0, 0, 40);
        // A band of 0 shuts out the spot at height 40. Without it that spot wins, since 40 counts
        // little at a weight of 0.1 against 300 along the length.
        j.c->robotMaxRelHeight = 0;
        tCall call = j.Call();
        EXPECT_EQ(tBuildLoadProbe::Nearest(*j.load, call, 0.1, 1, 1), low);
        j.c->robotMaxRelHeight = 9999999;
        EXPECT_NE(tBuildLoadProbe::Nearest(*j.load, call, 0.1, 1, 1), low);
    }
    {
        SCOPED_TRACE("a twin of the best leaves the active list");
        tSpotJob j;
        tSpotInfo* first = j.Add(10, 0, 0);
        j.Add(10, 0, 0);
        j.Add(200, 0, 0);
        tCall call = j.Call();
        EXPECT_EQ(tBuildLoadProbe::Nearest(*j.load, call, 1, 1, 1), first);
        // Three spots become two: the twin is deleted, while the spot at 200 stays although it
        // lost.
        EXPECT_EQ(j.load->spots.Count(), 2);
    }
    {
        SCOPED_TRACE("equal values are settled by a draw");
        tSpotJob j;
        // 100 along the length and 100 along the width weigh the same under equal weights, which
        // makes the tie.
        tSpotInfo* a = j.Add(100, 0, 0);
        tSpotInfo* b = j.Add(0, 100, 0);
        tCall call = j.Call();
        TRandomWalk w = j.load->randomWalk;
        w.NextRandom();  // the factor draw
        // A draw below one half moves the choice to the later spot; otherwise the first one found
        // stays.
        tSpotInfo* want = w.NextRandom() < 0.5 - 1e-5 ? b : a;
        EXPECT_EQ(tBuildLoadProbe::Nearest(*j.load, call, 1, 1, 1), want);
    }
}

TEST(BuildSpots, SecondSpotKeptDroppedOrPromoted) {
    {
        SCOPED_TRACE("corners not ordered: both stay");
        tSpotJob j;
        tSpotInfo* s1 = j.Add(0, 100, 0);
        tSpotInfo* s2 = j.Add(100, 0, 0);
        tCall call = j.Call();
        // The first weights count length double, so the spot at width 100 wins. The second weights
        // count width double, so the spot at length 100 comes out as the second. Each lies beyond
        // the other on one axis.
        tBuildLoadProbe::BestTwo(*j.load, call, 2, 1, 8, 1, 2, 8);
        EXPECT_EQ(call.current, s1);
        EXPECT_EQ(call.second, s2);
    }
    {
        SCOPED_TRACE("the best lies nowhere beyond the second: the second is dropped");
        tSpotJob j;
        tSpotInfo* s1 = j.Add(0, 0, 0);
        // Further out than the origin on both floor axes, so the best spot is beyond it on
        // neither.
        j.Add(100, 50, 0);
        tCall call = j.Call();
        tBuildLoadProbe::BestTwo(*j.load, call, 2, 1, 8, 1, 2, 8);
        EXPECT_EQ(call.current, s1);
        EXPECT_EQ(call.second, nullptr);
    }
    {
        SCOPED_TRACE("the second lies nowhere beyond the best: it becomes the current spot");
        tSpotJob j;
        // Puts the centre of the floor at 100, 100, exactly where the first spot stands.
        j.load->space.SetDims(200, 200, 200);
        j.load->space.crd = T3DCoord{0, 0, 0};
        j.Add(100, 100, 0);                 // the middle: best by distance to the centre
        tSpotInfo* corner = j.Add(0, 0, 0);  // kept as second by its second value
        tCall call = j.Call();
        tBuildLoadProbe::Centre(*j.load, call, 1, 1, 3, 1, 1, 8);
        // The corner was only the second choice, but the middle lies beyond it, so it moves up and
        // leaves the second place empty.
        EXPECT_EQ(call.current, corner);
        EXPECT_EQ(call.second, nullptr);
    }
    {
        SCOPED_TRACE("without the second-spot flag no second spot is named");
        tSpotJob j;
        // The spots and weights are those of the first case, so the missing second spot is due to
        // the flag alone.
        j.load->runSettings.secondSpot = false;
        j.Add(0, 100, 0);
        j.Add(100, 0, 0);
        tCall call = j.Call();
        tBuildLoadProbe::BestTwo(*j.load, call, 2, 1, 8, 1, 2, 8);
        EXPECT_EQ(call.second, nullptr);
    }
}

// ---- final choice ----

tBuildLoad::tCandidateList ListOf(std::vector<double> scores) {
    tBuildLoad::tCandidateList list;
    // Entries past the given scores get 9999999, the score of an unused entry. Package and spot
    // keep their defaults, so a test that compares boxes must fill them in.
    for (std::size_t k = 0; k < list.size(); ++k) list[k].score = k < scores.size() ? scores[k] : 9999999.0;
    return list;
}

TEST(BuildCandidates, FinalChoiceThinsAndTakesTheBestInIterationOne) {
    drive::tFillJob job;
    tBuildLoad& b = *job.load;
    tCall call;
    // In iteration 1 the choice is entry 0 and the random walk stays where it is; the copy below
    // proves the second part.
    b.searchCount1 = 1;
    call.list = ListOf({1, 2, 3, 4, 5});
    TRandomWalk w = b.randomWalk;
    EXPECT_EQ(b.ChooseCandidate(call), 0);
    EXPECT_EQ(w.randomIndex, b.randomWalk.randomIndex);  // no draw in iteration 1
    b.searchCount1 = 7;
    // Scores far below zero push every entry that is not negative out.
    call.list = ListOf({-200000, -150000, 0, 5, 9});
    // The returned index is not checked from here on; what counts is which entries the thinning
    // left in the list.
    b.ChooseCandidate(call);
    EXPECT_LT(call.list[1].score, 0);
    for (int k = 2; k < 5; ++k) EXPECT_GE(call.list[static_cast<std::size_t>(k)].score, 9999999.0) << k;
    // Entries above 1.5 x the best go.
    call.list = ListOf({10, 14, 16, 30});
    // The bound is 1.5 x 10 = 15, so 14 stays while 16 and 30 are pushed out.
    b.ChooseCandidate(call);
    EXPECT_DOUBLE_EQ(call.list[1].score, 14);
    EXPECT_GE(call.list[2].score, 9999999.0);
    EXPECT_GE(call.list[3].score, 9999999.0);
}

// Two candidates of box types 0 and 1 (upright units), given the same footprint.
struct tPairJob : drive::tFillJob {
    // Both pointers refer to packages held by the job. The members are initialised after the base
    // class, so the job is complete when they are looked up.
    tPackageInfo* a = SingleUnit(0);
    tPackageInfo* b = SingleUnit(1);
    tSpotInfo spot{T3DCoord{0, 0, 60}, 100, 100, 100};
    // The default footprint is the same for both boxes, so size decides nothing unless a test
    // passes its own. The candidate points at this job's spot and must not outlive the job.
    tBuildLoad::tCandidate Of(tPackageInfo* p, double score, double length = 80, double width = 60) {
        tBuildLoad::tCandidate c;
        c.package = p;
        c.spot = &spot;
        c.score = score;
        c.length = length;
        c.width = width;
        return c;
    }
    // One box fewer left than the target is what makes a type count as started. The name hides the
    // base class's Start without arguments.
    void Start(int32_t box) { load->boxRemaining[static_cast<std::size_t>(box)] = targets[static_cast<std::size_t>(box)] - 1; }
};

TEST(BuildCandidates, PreTestTieBreaks) {
    {
        SCOPED_TRACE("a box already started wins on a block, whatever the scores");
        tPairJob j;
        // The configuration below belongs to the other box, so the win comes from having been
        // started and not from matching it.
        j.spot.baseConfig = j.b->config;
        j.Start(0);
        double s = 50;
        EXPECT_TRUE(j.load->PreTest(j.Of(j.a, 50), s, j.Of(j.b, 10), j.spot));
        tPairJob k;
        k.spot.baseConfig = k.a->config;
        k.Start(1);
        s = 5;
        EXPECT_FALSE(k.load->PreTest(k.Of(k.a, 5), s, k.Of(k.b, 10), k.spot));
        // A beaten candidate gets 2 x 9999999 = 19999998 as its score, which is above even an
        // unused entry. PreTest writes it through the reference, so callers must not expect their
        // score to survive.
        EXPECT_DOUBLE_EQ(s, 19999998.0);
    }
    {
        SCOPED_TRACE("equal scores: the owner of the configuration below, then the box index");
        tPairJob j;
        j.spot.baseConfig = nullptr;
        // With baseConfig null the owner is read from sideConfig. Box 1 therefore wins although
        // box 0 has the lower index.
        j.spot.sideConfig = j.b->config;
        double s = 10;
        EXPECT_TRUE(j.load->PreTest(j.Of(j.b, 10), s, j.Of(j.a, 10), j.spot));
        EXPECT_FALSE(j.load->PreTest(j.Of(j.a, 10), s, j.Of(j.b, 10), j.spot));
        j.spot.sideConfig = nullptr;
        EXPECT_TRUE(j.load->PreTest(j.Of(j.a, 10), s, j.Of(j.b, 10), j.spot));
        EXPECT_FALSE(j.load->PreTest(j.Of(j.b, 10), s, j.Of(j.a, 10), j.spot));
        // Being started outranks the index order that held a moment ago.
        j.Start(1);
        EXPECT_TRUE(j.load->PreTest(j.Of(j.b, 10), s, j.Of(j.a, 10), j.spot));
    }
    {
        SCOPED_TRACE("a standing structured top slightly smaller than the entry's enters");
        tPairJob j;
        // 78 x 58 lies just inside 80 x 60, so the box with this top type wins with 500 against
        // 10. Asked the other way round, the larger footprint loses with the better score.
        j.a->box->topType = ttPerimeter;
        double s = 500;
        EXPECT_TRUE(j.load->PreTest(j.Of(j.a, 500, 78, 58), s, j.Of(j.b, 10, 80, 60), j.spot));
        s = 5;
        EXPECT_FALSE(j.load->PreTest(j.Of(j.b, 5, 80, 60), s, j.Of(j.a, 10, 78, 58), j.spot));
        EXPECT_DOUBLE_EQ(s, 19999998.0);
    }
    {
        SCOPED_TRACE("an empty entry or the same box: the score decides");
        tPairJob j;
        double s = 20;
        EXPECT_TRUE(j.load->PreTest(j.Of(j.a, 20), s, tBuildLoad::tCandidate(), j.spot));
        // For the same box an equal score is not enough; the entry already in the list stays.
        EXPECT_FALSE(j.load->PreTest(j.Of(j.a, 20), s, j.Of(j.a, 20), j.spot));
        // The assignment is intended: it sets s to 19 and passes s itself as the reference.
        EXPECT_TRUE(j.load->PreTest(j.Of(j.a, 19), s = 19, j.Of(j.a, 20), j.spot));
    }
}

TEST(BuildCandidates, InsertionPushesDownOrKeepsTheList) {
    tPairJob j;
    tBuildLoad::tCandidateList list = ListOf({10, 20, 30});
    for (auto& e : list) {
        // With the same box in each used entry, no tie-break applies and the scores alone decide.
        if (!e.Empty()) e.package = j.a;
    }
    tBuildLoad::tCandidate c = j.Of(j.a, 15);
    EXPECT_FALSE(j.load->InsertAt(list, 0, 4, c));  // not better than entry 0
    // The list goes from 10, 20, 30 to 10, 15, 20, 30.
    EXPECT_TRUE(j.load->InsertAt(list, 1, 4, c));   // better than entry 1: pushed in
    EXPECT_DOUBLE_EQ(list[1].score, 15);
    EXPECT_DOUBLE_EQ(list[2].score, 20);
    EXPECT_DOUBLE_EQ(list[3].score, 30);
    // Under the top-three rule the last entry used is 2: entry 2 falls out of the top three.
    tBuildLoad::tCandidate d = j.Of(j.a, 12);
    // 12 takes place 1 and 15 moves to place 2. The 20 that stood there is lost, because places
    // after the last allowed one are not touched.
    EXPECT_TRUE(j.load->InsertAt(list, 1, 2, d));
    EXPECT_DOUBLE_EQ(list[2].score, 15);
    EXPECT_DOUBLE_EQ(list[3].score, 30);
    // Equal scores of different boxes: the tie-break decides, replacing the entry in place.
    tBuildLoad::tCandidateList tie = ListOf({10, 20});
    tie[0].package = j.b;
    tie[1].package = j.b;
    tie[0].spot = tie[1].spot = &j.spot;
    tBuildLoad::tCandidate e = j.Of(j.a, 10);
    EXPECT_TRUE(j.load->InsertAt(tie, 0, 4, e));  // box 0 before box 1
    EXPECT_EQ(tie[0].package, j.a);
    // Had the entry been pushed down, its score of 10 would stand here.
    EXPECT_DOUBLE_EQ(tie[1].score, 20);
}

TEST(BuildCandidates, AnAloneConfigurationEndsThePassAsTheOnlyCandidate) {
    drive::tFillJob job;
    tBuildLoad& b = *job.load;
    for (const auto& box : job.bd.boxes) {
        // Set on each configuration, so whichever package is taken first ends the pass.
        for (const auto& c : box->configs) c->singleStageUse = true;
    }
    tCall call;
    // Prepares by hand what EvaluatePackages needs. The copy must come first, since the sequence
    // below is read from the load's first package.
    tBuildLoadProbe::CopyPackages(b);
    b.DrawStrategy(call);
    b.currentSequence = b.packages[0]->sequence;
    call.minSpotHeight = 0;
    call.current = b.spots[0];
    ASSERT_TRUE(b.EvaluatePackages(call));
    EXPECT_TRUE(call.stopPass);
    EXPECT_FALSE(call.list[0].Empty());
    for (int k = 1; k < 5; ++k) EXPECT_TRUE(call.list[static_cast<std::size_t>(k)].Empty()) << k;
}

// ---- sequence lookahead ----

struct tSeqJob : drive::tFillJob {
    tSeqJob() {
        // Box types of sequences 3, 1 and 2, in that list order.
        const int32_t seq[] = {3, 1, 2};
        // seq has three entries, so the job must not hold more than three box types.
        for (std::size_t i = 0; i < bd.boxes.size(); ++i) bd.boxes[i]->sequence = seq[i];
    }
};

TEST(BuildSequence, NextSequenceRules) {
    {
        SCOPED_TRACE("no boxes to load");
        tSeqJob j;
        std::fill(j.load->boxRemaining.begin(), j.load->boxRemaining.end(), 0);
        tCall call;
        // 999999 is the answer when nothing is left to load.
        EXPECT_EQ(j.load->NextSequence(call, -1), 999999);
    }
    {
        SCOPED_TRACE("the smallest sequence above the bound, staging off");
        tSeqJob j;
        tCall call;
        EXPECT_EQ(j.load->NextSequence(call, -1), 1);
        // Index 1 is the box type of sequence 1. Once it is used up, the next higher sequence
        // follows.
        j.load->boxRemaining[1] = 0;
        EXPECT_EQ(j.load->NextSequence(call, -1), 2);
    }
    {
        SCOPED_TRACE("lookahead: the last qualifying box in list order decides");
        tSeqJob j;
        j.options.maxseqlookahead = 5;
        // Batch numbers are the boxes' batches; all three share batch 1 in this job.
        tCall call;
        // Neither the lowest sequence, 1, nor the highest, 3, is returned.
        EXPECT_EQ(j.load->NextSequence(call, -1), 2);  // box 2 (sequence 2) is the last above 1
    }
    {
        SCOPED_TRACE("staging positions: passes add staged units until the positions are used");
        tSeqJob j;
        // Sequence 1 stages 30 units, sequence 2 12 more, sequence 3 120 more; the pass that
        // passes the positions still answers its own sequence.
        tCall call;
        // The staged units add up to 30, then 42, then 162. 35 positions are passed at sequence 2
        // and 150 at sequence 3; 1000 are never filled, so the last sequence stands. 0 turns
        // staging off.
        const int32_t cases[][2] = {{0, 1}, {20, 1}, {35, 2}, {150, 3}, {1000, 3}};
        for (const auto& c : cases) {
            j.options.numstagingpositions = c[0];
            EXPECT_EQ(j.load->NextSequence(call, -1), c[1]) << c[0];
        }
    }
    {
        SCOPED_TRACE("units per staging position of 0 count as 1");
        tSeqJob j;
        // Taken literally, 0 would mean a division by zero. Counted as 1, the sums are 30 and 42,
        // so 40 positions are passed at sequence 2.
        for (const auto& b : j.bd.boxes) b->unitsPerStagingPosition = 0;
        j.options.numstagingpositions = 40;
        tCall call;
        EXPECT_EQ(j.load->NextSequence(call, -1), 2);
    }
    {
        SCOPED_TRACE("inclusive bound only under the staged car features, and it ends");
        tSeqJob j;
        j.options.numstagingpositions = 1000;
        j.options.isTressunCarsResh = true;
        // At 30 units a pass, the 1000 positions are exceeded in pass 34 (1020). The loop ends
        // only because the sum keeps growing.
        tCall call;
        // Each pass takes sequence 1 again: the staged units grow until the positions are used.
        EXPECT_EQ(j.load->NextSequence(call, -1), 1);
    }
}

}  // namespace
}  // namespace test
}  // namespace trv::cle
