/*
 * Exercises a pallet planner in two ways: through the whole search, PalletsDalmorQuisten, and
 * through single steps such as the axle window, the choice of a pallet or the rearrangement of the
 * last rows. Each test makes a planner, adds pallets either unplaced or at given coordinates, runs
 * the step and reads the result back by list index. The search and SortPallets can reorder the
 * list, so after them an index need not be the order in which pallets were added. An empty string
 * from LayoutFault stands for a sound pattern, and most search tests end with that check beside
 * the count of placed pallets.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "pallet_fixture.hpp"

namespace trv {
namespace {

using namespace palletfix;

// 1.2 x 0.8 pallets of 500 on a 13.6 x 2.45 trailer.
TEST(PalletSearch, RowsStackingNeedAndPasses) {
    // On the floor 13.6 / 1.2 gives 11 rows and 2.45 / 0.8 gives 3 in a row, so 33 pallets need no
    // stacking. With 40, seven are left over, and the expected 9 equals those seven rounded up to
    // whole rows of three.
    struct TCase {
        int pallets;
        int numtostack;
        int mainloopcnt;  // the count that ends the loop is included
    };
    for (const TCase c : {TCase{33, 0, 3}, TCase{40, 9, 6}}) {
        SCOPED_TRACE(c.pallets);
        auto opt = MakePlanner();
        AddPallets(*opt, c.pallets);
        opt->PalletsDalmorQuisten();
        EXPECT_EQ(opt->maxnumrows, 11);
        EXPECT_EQ(opt->maxnuminrow, 3);
        EXPECT_EQ(opt->numtostack, c.numtostack);
        EXPECT_EQ(opt->mainloopcnt, c.mainloopcnt);
        EXPECT_EQ(CountPlaced(*opt), c.pallets);
        EXPECT_EQ(LayoutFault(*opt), "");
        if (c.numtostack == 0) {
            EXPECT_EQ(CountStacked(*opt), 0);
        }
        // After the search the two flags must agree for every pallet, so none is finished without
        // a place or placed without being finished.
        for (int32_t i = 0; i < opt->PalletCount(); ++i) {
            EXPECT_EQ(opt->Pallet(i).done, opt->Pallet(i).placed);
        }
    }
}

// Two crosswise pallets take 2.4 of the 2.45 width and only 0.8 of the length, where a lengthwise
// row takes 1.2. Four make two such rows ending at 1.6 instead of 2.4. Three fill one lengthwise
// row ending at 1.2, while crosswise they would need a second row and end at 1.6, so they stay
// lengthwise.
TEST(PalletSearch, TwoOrFourPalletsStartCrosswise) {
    struct TCase {
        int pallets;
        bool crosswise;
    };
    for (const TCase c : {TCase{2, true}, TCase{3, false}, TCase{4, true}}) {
        SCOPED_TRACE(c.pallets);
        auto opt = MakePlanner();
        AddPallets(*opt, c.pallets);
        opt->PalletsDalmorQuisten();
        EXPECT_EQ(CountPlaced(*opt), c.pallets);
        EXPECT_EQ(LayoutFault(*opt), "");
        // Length runs along the trailer and width across it, so a pallet wider than it is long has
        // been turned crosswise.
        const tPalletData& first = opt->Pallet(0);
        EXPECT_DOUBLE_EQ(first.back(), 0);
        EXPECT_EQ(first.width > first.length, c.crosswise);
    }
}

TEST(PalletSearch, BatchAboveTheBoundIsNeverPlaced) {
    auto opt = MakePlanner();
    // The arguments after the planner are weight, carrying capacity and batch. This pallet would
    // fit by weight and size; its batch number alone keeps it out, while the three of batch 2 go
    // in.
    AddPallet(*opt, 500, 1000, 10001);
    AddPallets(*opt, 3, 500, 1000, 2);
    opt->PalletsDalmorQuisten();
    ASSERT_EQ(opt->PalletCount(), 4);  // the search hands back copies of its best pass
    // The pallets are told apart by batch and not by index, because the search may hand them back
    // in another order.
    for (int32_t i = 0; i < 4; ++i) {
        const tPalletData& p = opt->Pallet(i);
        EXPECT_EQ(p.placed, p.batch != 10001);
        EXPECT_EQ(p.done, p.placed);
    }
}

TEST(PalletSearch, HeavierPalletOfABatchEndsUnderneath) {
    // One row of three places, six pallets: the second layer is needed.
    auto opt = MakePlanner({.length = 1.2});
    // The weights run from 100 to 600 and no two are equal, so every wrongly ordered stack shows
    // up in the comparison below.
    for (int i = 1; i <= 6; ++i) AddPallet(*opt, 100.0 * i);
    opt->PalletsDalmorQuisten();
    ASSERT_EQ(CountPlaced(*opt), 6);
    EXPECT_EQ(LayoutFault(*opt), "");
    // The list is put in stack order before PalletBelow is asked, as the neighbours in a stack are
    // looked up in the sorted list.
    opt->SortPallets(TPalletOrder::Stack);
    for (int32_t i = 0; i < opt->PalletCount(); ++i) {
        const tPalletData& p = opt->Pallet(i);
        if (const tPalletData* below = opt->PalletBelow(p)) {
            EXPECT_LE(p.weight, below->weight) << "pallet " << i;
        }
    }
}

TEST(PalletSearch, NoRowsNoPasses) {
    struct TCase {
        const char* what;
        double length;
        double width;
    };
    // The first pallet would fit if turned, with 1.2 across 2.45, yet no pass is expected: the row
    // is counted with the pallet lengthwise. A zero length or width likewise gives no rows, and
    // the search must end at once with its counters at zero.
    for (const TCase c : {TCase{"wider than the trailer", 1.2, 3.0}, TCase{"no length", 0.0, 0.8},
                          TCase{"no width", 1.2, 0.0}}) {
        SCOPED_TRACE(c.what);
        auto opt = MakePlanner();
        AddPallets(*opt, 5, 500, 1000, 1, c.length, c.width);
        opt->PalletsDalmorQuisten();
        EXPECT_EQ(opt->mainloopcnt, 0);
        EXPECT_EQ(opt->numtostack, 0);
        EXPECT_EQ(CountPlaced(*opt), 0);
    }
}

TEST(PalletSearch, CrosswiseRowsKeepToANarrowTrailer) {
    // Crosswise, a 1.2 x 0.8 pallet takes 1.2 of the 2.2 width: one a row.
    auto opt = MakePlanner({.width = 2.2});
    AddPallets(*opt, 4);
    opt->PalletsDalmorQuisten();
    EXPECT_EQ(CountPlaced(*opt), 4);
    EXPECT_EQ(LayoutFault(*opt), "");
}

// The pallets here already have a place when the search starts. It may reorder them in the list
// but must not move them.
TEST(PalletSearch, FixedPalletsStayWhereTheyAre) {
    auto opt = MakePlanner();
    // The pallet further forward is added first, so the indexes below show the sort: the one at
    // 2.0 was added second and is read back as number 0.
    PutPallet(*opt, 5.0, 1.0, 0);
    PutPallet(*opt, 2.0, 0.0, 0);
    opt->PalletsDalmorQuisten();
    EXPECT_DOUBLE_EQ(opt->Pallet(0).back(), 2.0);  // floor-first order
    EXPECT_DOUBLE_EQ(opt->Pallet(1).back(), 5.0);
    EXPECT_DOUBLE_EQ(opt->Pallet(1).left(), 1.0);
}

// HeightFits takes the top of a stack and its back coordinate. At the very back the lower limit of
// 2.0 holds, so 2.1 fails there, while a stack starting at 1.2 may use the full 2.7.
TEST(PalletChecks, LimitsAndStacking) {
    auto opt = MakePlanner({.height = 2.7, .backHeight = 2.0});
    EXPECT_TRUE(opt->HeightFits(2.0, 0.000005));
    EXPECT_FALSE(opt->HeightFits(2.1, 0));
    EXPECT_TRUE(opt->HeightFits(2.7, 1.2));

    // The last two arguments are the weight and the weight the pallet can carry, so light weighs
    // 300 and carries 0, and strong weighs 800 and carries 1000.
    tPalletData light(1.2, 0.8, 1, 0, 0, 0, 300, 0);  // carries nothing
    tPalletData strong(1.2, 0.8, 1, 0, 0, 0, 800, 1000);
    struct TCase {
        int32_t lightBatch;
        int32_t strongBatch;
        double extra;
        bool ok;
    };
    // CanStack settles which of the two goes on top, by batch and by what each can carry, whatever
    // the order of the arguments. The extra weight is added to the upper pallet: 300 + 700.000005
    // passes the limit of 1000 within tolerance, 300 + 700.1 does not.
    for (const TCase c : {TCase{1, 1, 0, true},          // light on strong
                          TCase{2, 1, 0, true},          // the higher batch goes on top: light
                          TCase{1, 2, 0, false},         // strong would have to go on light
                          TCase{1, 1, 700.000005, true},  // 1000 within tolerance
                          TCase{1, 1, 700.1, false}}) {
        light.batch = c.lightBatch;
        strong.batch = c.strongBatch;
        EXPECT_EQ(opt->CanStack(&light, &strong, c.extra), c.ok) << c.lightBatch << " " << c.strongBatch << " " << c.extra;
    }
    // With no upper pallet there is nothing to compare, so even an absurd extra weight is accepted
    // on a pallet that carries nothing.
    EXPECT_TRUE(opt->CanStack(nullptr, &light, 1e9));
}

// Batch comes before weight: 400 of batch 1 is chosen although batch 2 has a pallet of 100.
TEST(PalletChecks, ChoosePalletPrefersLowBatchThenLighter) {
    auto opt = MakePlanner();
    AddPallet(*opt, 600, 1000, 1);
    AddPallet(*opt, 400, 1000, 1);
    AddPallet(*opt, 100, 1000, 2);
    EXPECT_DOUBLE_EQ(opt->ChoosePallet(T3DCoord{})->weight, 400);
    opt->weightCap = 500;  // 600 no longer fits; the bound still keeps batch 2 out
    EXPECT_DOUBLE_EQ(opt->ChoosePallet(T3DCoord{})->weight, 400);
    // Both pallets of batch 1 are now too heavy. The 100 of batch 2 would fit under 300, but it
    // may not overtake batch 1, so there is no choice at all.
    opt->weightCap = 300;
    EXPECT_EQ(opt->ChoosePallet(T3DCoord{}), nullptr);
}

TEST(PalletAxles, CogAndWindowWithoutWeightOrLever) {
    auto opt = MakePlanner();
    // The outputs start at -1 so that a zero read afterwards was really written by the call.
    double cog = -1;
    double w = -1;
    opt->CalcCog(cog, w);  // nothing placed
    EXPECT_EQ(cog, 0);
    EXPECT_EQ(w, 0);
    PutPallet(*opt, 3.0, 0, 0, 0);  // weightless
    opt->CalcCog(cog, w);
    EXPECT_EQ(cog, 0);

    struct TCase {
        const char* what;
        double weight;
        double rear;
        double front;
    };
    // Without a positive weight, or with the rear axle not behind the front one, no share per axle
    // can be worked out. The window is then the whole trailer, 0 to 13.6, and the load passes,
    // although 1000 on axles limited to 10 would otherwise fail.
    for (const TCase c : {TCase{"no weight", 0, 1.36, 12.24}, TCase{"negative weight", -5, 1.36, 12.24},
                          TCase{"axles at one place", 1000, 5.0, 5.0}, TCase{"axles reversed", 1000, 9.0, 2.0}}) {
        SCOPED_TRACE(c.what);
        opt->rearaxle = TXMLAxle{"", c.rear, 10};
        opt->frontaxle = TXMLAxle{"", c.front, 10};
        double lo = -1;
        double hi = -1;
        EXPECT_TRUE(opt->AxleWindow(c.weight, 3.0, lo, hi));
        EXPECT_EQ(lo, 0);
        EXPECT_EQ(hi, 13.6);
    }
}

TEST(PalletAxles, WindowOfALoad) {
    auto opt = MakePlanner();
    opt->rearaxle = TXMLAxle{"", 1.36, 1000};
    opt->frontaxle = TXMLAxle{"", 12.24, 99999};
    double lo = 0;
    double hi = 0;
    // The rear axle bears 1500 * (12.24 - x) / 10.88 for a centre of gravity at x. Holding that to
    // 1000 needs x of at least about 4.99, so a load at 0.6 fails and one at 6.0, with about 860
    // on the rear, passes.
    EXPECT_FALSE(opt->AxleWindow(1500, 0.6, lo, hi));
    EXPECT_NEAR(lo, 12.24 - 10.88 * 1000 / 1500, 1e-9);
    // The front limit of 99999 would allow a centre far beyond the trailer, so the upper edge is
    // cut to the trailer's length.
    EXPECT_DOUBLE_EQ(hi, 13.6);
    EXPECT_TRUE(opt->AxleLoadsOk(1500, 6.0));
}

TEST(PalletAxles, FrontWeightTest) {
    struct TCase {
        double minFront;
        bool ok;
    };
    // 1500 at 0.6 between the axles at 1.36 and 12.24: the tested share is 1500 * 11.64 / 10.88.
    for (const TCase c : {TCase{0, true}, TCase{1000, true}, TCase{1700, false}}) {
        auto opt = MakePlanner({.length = 13.6, .minFront = c.minFront});
        // Three pallets side by side, each 1.2 long from the back wall, put the centre of gravity
        // at 0.6. The share comes to about 1604.8, which passes a minimum of 1000 and misses 1700;
        // a minimum of 0 demands nothing.
        for (int k = 0; k < 3; ++k) PutPallet(*opt, 0, 0.8 * k, 0);
        EXPECT_EQ(opt->FrontWeightOk(), c.ok) << c.minFront;
    }
}

TEST(PalletAxles, ShiftLoadForwardToTheMiddleOfTheWindow) {
    auto opt = MakePlanner();
    opt->rearaxle = TXMLAxle{"", 1.36, 1000};
    opt->frontaxle = TXMLAxle{"", 12.24, 99999};
    for (int k = 0; k < 3; ++k) PutPallet(*opt, 0, 0.8 * k, 0);
    AddPallet(*opt);  // unplaced pallets move along
    // Called with false, it reports that nothing moved and the pallets must keep their places. The
    // same load is then moved by the call with true.
    EXPECT_FALSE(opt->ShiftLoadForward(false));
    EXPECT_DOUBLE_EQ(opt->Pallet(0).back(), 0);

    const double lo = 12.24 - 10.88 * 1000 / 1500;
    // The window runs from about 4.99 to 13.6 with its middle at about 9.29, so a centre at 0.6
    // has to move by about 8.69. The second term is the free length in front of the row, 12.4,
    // which the shift may not exceed; here it doesn't bind.
    const double shift = std::min((lo + 13.6) / 2 - 0.6, 13.6 - 1.2);
    EXPECT_TRUE(opt->ShiftLoadForward(true));
    for (int32_t i = 0; i < opt->PalletCount(); ++i) EXPECT_NEAR(opt->Pallet(i).back(), shift, 1e-9);
    // The centre of gravity kept in the planner must move with the pallets, or later axle checks
    // would go by the old place.
    EXPECT_NEAR(opt->bfcog, 0.6 + shift, 1e-9);
}

TEST(PalletAxles, SearchMovesABackHeavyLoadForward) {
    auto opt = MakePlanner();
    opt->rearaxle = TXMLAxle{"", 1.36, 1000};
    opt->frontaxle = TXMLAxle{"", 12.24, 99999};
    AddPallets(*opt, 3);
    opt->PalletsDalmorQuisten();
    ASSERT_EQ(CountPlaced(*opt), 3);
    double cog = 0;
    double w = 0;
    opt->CalcCog(cog, w);
    EXPECT_TRUE(opt->AxleLoadsOk(w, cog));
    // A lengthwise row has its centre 0.6 ahead of its back, and the window begins near 4.99, so
    // the row has to start at about 4.39 or beyond. The bound of 4.0 tells that from a row left at
    // the back wall.
    EXPECT_GT(opt->Pallet(0).back(), 4.0);
    EXPECT_EQ(LayoutFault(*opt), "");
}

// The last rows, as the pass leaves them in floor-first order with numloaded pallets placed.
TEST(PalletLastRows, Rearrangements) {
    struct TPlace {
        double back;
        double left;
        double bottom;
    };
    struct TCase {
        const char* what;
        double trailerWidth;
        std::vector<TPlace> before;
        std::vector<TPlace> after;  // per list index; empty: unchanged
        double palletLength = 1.2;  // 0.8 wide
    };
    // Turning saves length: a lengthwise row of three with one behind it ends at 2.4, two
    // crosswise pairs end at 1.6. In the stacked case the pallet from left 1.6 is lifted onto its
    // neighbour, which moves to 1.2, leaving two stacks of two. In the last case a pair needs 2 *
    // 1.25 = 2.5 of a 2.42 width, so nothing may move.
    const std::vector<TCase> cases = {
        {"two lengthwise become two crosswise", 2.45, {{0, 0, 0}, {0, 0.8, 0}}, {{0, 0, 0}, {0, 1.2, 0}}},
        {"a row of three and one become two crosswise rows",
         2.45,
         {{0, 0, 0}, {0, 0.8, 0}, {0, 1.6, 0}, {1.2, 0, 0}},
         {{0, 0, 0}, {0, 1.2, 0}, {0.8, 0, 0}, {0.8, 1.2, 0}}},
        {"a stacked last pallet: the row turns into two stacks",
         2.45,
         {{0, 0, 0}, {0, 0.8, 0}, {0, 1.6, 0}, {0, 0, 1.0}},
         {{0, 0, 0}, {0, 1.2, 0}, {0, 1.2, 1.0}, {0, 0, 1.0}}},
        {"two pallets only: cases needing four leave the rows", 2.45, {{0, 0, 0}, {1.2, 0, 0}}, {}},
        {"crosswise pairs would stand out of a narrow trailer",
         2.42,
         {{0, 0, 0}, {0, 0.8, 0}, {0, 1.6, 0}, {1.25, 0, 0}},
         {},
         1.25},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto opt = MakePlanner({.width = c.trailerWidth});
        // The places are put in already in floor-first order, because RearrangeLastRows is called
        // directly here, without the search before it.
        for (const TPlace& p : c.before) PutPallet(*opt, p.back, p.left, p.bottom, 500, 1000, 1, c.palletLength);
        opt->RearrangeLastRows();
        const std::vector<TPlace>& want = c.after.empty() ? c.before : c.after;
        ASSERT_EQ(opt->PalletCount(), static_cast<int32_t>(want.size()));
        for (size_t i = 0; i < want.size(); ++i) {
            const tPalletData& p = opt->Pallet(static_cast<int32_t>(i));
            EXPECT_NEAR(p.back(), want[i].back, 1e-9) << i;
            EXPECT_NEAR(p.left(), want[i].left, 1e-9) << i;
            EXPECT_NEAR(p.bottom(), want[i].bottom, 1e-9) << i;
            // Every moved layout lies crosswise; an unchanged one as it was.
            EXPECT_DOUBLE_EQ(p.length, c.after.empty() ? c.palletLength : 0.8) << i;
        }
        EXPECT_EQ(LayoutFault(*opt), "");
    }
}

TEST(PalletLastRows, StackingOnlyWhatTheLowerPalletCarries) {
    // A row of three with one on its first pallet: the middle pallet would carry the right one,
    // but it carries nothing.
    auto opt = MakePlanner();
    PutPallet(*opt, 0, 0, 0);
    // The 0 is what this pallet can carry. With 1000 in its place this would be the stacked case
    // of the table above, where the right pallet ends on top of the middle one.
    PutPallet(*opt, 0, 0.8, 0, 500, 0);
    PutPallet(*opt, 0, 1.6, 0);
    PutPallet(*opt, 0, 0, 1.0);
    opt->RearrangeLastRows();
    EXPECT_DOUBLE_EQ(opt->Pallet(2).left(), 1.6);
    EXPECT_DOUBLE_EQ(opt->Pallet(2).bottom(), 0);
}

}  // namespace
}  // namespace trv

namespace trv {
namespace {

// One line of a load table: weight, weight it can carry, batch and height in tenths, so 9 stands
// for 0.9.
struct TLoadPallet {
    double weight;
    double msw;
    int32_t batch;
    int tenthsHigh;
};

// Fills a new planner with unplaced 1.2 x 0.8 pallets in table order. The caller still has to run
// the search.
std::unique_ptr<TPalletOpt> LoadTrailer(const TTrailer& t, const std::vector<TLoadPallet>& pallets) {
    auto opt = MakePlanner(t);
    for (const TLoadPallet& p : pallets) AddPallet(*opt, p.weight, p.msw, p.batch, 1.2, 0.8, 0.1 * p.tenthsHigh);
    return opt;
}

// Light enough for the exchanges during the placement: the second one sorted nothing, its stacks
// were read in placement order, and pallets were lowered into each other.
TEST(PalletSearch, ExchangesWithinAPassKeepPalletsApart) {
    // The floor of 4.8 x 2.45 holds twelve pallets at most, so at least seven of the nineteen must
    // go on others. All together weigh 6870, far below the cap of 27000, so weight is no reason to
    // leave one behind.
    auto opt = LoadTrailer({.length = 4.8, .weightCap = 27000, .positionMax = 1700},
                    {{368, 1000, 2, 9},  {558, 100, 1, 10},  {263, 1000, 2, 8},  {288, 1000, 1, 8},
                     {497, 1000, 1, 8},  {315, 1000, 1, 9},  {150, 1000, 1, 13}, {215, 1000, 1, 8},
                     {184, 1000, 2, 8},  {281, 1000, 2, 10}, {301, 1000, 1, 12}, {539, 1000, 1, 10},
                     {395, 100, 1, 9},   {330, 1000, 1, 13}, {220, 100, 2, 12},  {547, 1000, 1, 13},
                     {460, 100, 2, 12},  {405, 100, 1, 8},   {554, 1000, 1, 8}});
    opt->PalletsDalmorQuisten();
    EXPECT_EQ(CountPlaced(*opt), 19);
    EXPECT_EQ(LayoutFault(*opt), "");
}

// A pallet an exchange took back out of the crosswise rows at the end, chosen again there, was
// turned back lengthwise.
TEST(PalletSearch, PalletChosenAgainForACrosswiseRowLiesCrosswise) {
    // On 2.2 a lengthwise row holds two pallets and a crosswise row only one, and at the back wall
    // stacks end at 1.6. The number placed is left open; the test is about the pattern being
    // sound.
    auto opt = LoadTrailer({.width = 2.2, .weightCap = 37000, .positionMax = 1300, .backHeight = 1.6},
                    {{129, 1000, 2, 12}, {371, 1000, 2, 9},  {364, 1000, 1, 8},  {243, 100, 1, 9},
                     {332, 1000, 1, 12}, {420, 1000, 2, 8},  {246, 1000, 1, 12}, {403, 100, 1, 8},
                     {285, 1000, 1, 13}, {118, 1000, 2, 11}, {164, 1000, 1, 12}, {579, 1000, 2, 11},
                     {566, 1000, 1, 11}, {276, 1000, 2, 8},  {254, 100, 2, 10},  {100, 1000, 1, 8},
                     {120, 1000, 1, 8},  {171, 1000, 1, 13}, {478, 1000, 2, 8},  {161, 1000, 2, 13},
                     {577, 1000, 2, 11}, {141, 1000, 1, 11}, {314, 1000, 2, 13}, {557, 1000, 2, 12},
                     {408, 100, 2, 12},  {423, 1000, 2, 11}});
    opt->PalletsDalmorQuisten();
    EXPECT_EQ(LayoutFault(*opt), "");
}

// The second layer of a row goes on the pallets of that row. A crosswise row of pallets 1.0 wide
// holds as many as a lengthwise one on 2.45, and 0.8 pallets fill a 2.4 trailer exactly with three:
// the pallet one row back was taken from a count that assumed otherwise, and the layer was laid
// into the row below.
TEST(PalletSearch, SecondLayerStandsOnTheRowBelow) {
    struct Case {
        TTrailer trailer;
        double palletWidth;
        int count;
    };
    // The floor holds six of the ten wide pallets and nine of the twelve narrow ones, so a second
    // layer is needed both times.
    const Case cases[] = {
        {{.length = 3.2, .width = 2.45}, 1.0, 10},
        {{.length = 3.6, .width = 2.4}, 0.8, 12},
    };
    // Neighbouring heights differ, so a pallet laid on the wrong one gets a wrong bottom and
    // either floats or sinks in.
    const double heights[] = {1.1, 0.9, 1.0, 0.8, 1.2, 0.9, 1.0, 1.1, 0.9, 1.0, 0.8, 1.2};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.palletWidth);
        auto opt = MakePlanner(c.trailer);
        for (int i = 0; i < c.count; ++i) AddPallet(*opt, 300 + 20 * i, 1000, 1, 1.2, c.palletWidth, heights[i]);
        opt->PalletsDalmorQuisten();
        EXPECT_EQ(CountPlaced(*opt), c.count);
        EXPECT_EQ(LayoutFault(*opt), "");
    }
}

// Mixed loads on trailers of several lengths and widths: whatever the moves do, the pattern stays
// sound and within the trailer's weight, height and position limits.
TEST(PalletSearch, MixedLoadsStaySound) {
    // The seed is fixed and the generator is written out here, so the same thirty loads come up on
    // every platform. Each draw moves the seed on: adding, dropping or reordering a call to next
    // changes all later loads.
    uint64_t seed = 12345;
    const auto next = [&seed](int lo, int hi) {
        // The product is meant to wrap; overflow is well defined for an unsigned 64-bit number.
        seed = seed * 6364136223846793005ull + 1442695040888963407ull;
        // The upper bits are used because the low bits of such a generator repeat after short
        // periods. Both lo and hi can come up.
        return lo + static_cast<int>((seed >> 33) % static_cast<uint64_t>(hi - lo + 1));
    };
    for (int run = 0; run < 30; ++run) {
        SCOPED_TRACE(run);
        TTrailer t;
        // The lengths run from 4.8 to 13.2 in steps of one pallet length, and the optional 0.4
        // leaves a remainder that no lengthwise row fills.
        t.length = 4.8 + 1.2 * next(0, 7);
        t.length += 0.4 * next(0, 1);
        t.width = next(0, 3) == 0 ? 2.2 : 2.45;
        t.weightCap = 1000.0 * next(10, 40);
        t.positionMax = 100.0 * next(8, 20);
        t.backHeight = next(0, 1) == 0 ? 2.7 : 1.6;
        std::vector<TLoadPallet> pallets(static_cast<size_t>(next(5, 80)));
        for (TLoadPallet& p : pallets) {
            p.weight = next(100, 600);
            p.msw = next(0, 4) == 0 ? 100 : 1000;
            p.batch = next(1, 2);
            p.tenthsHigh = next(8, 13);
        }
        auto opt = LoadTrailer(t, pallets);
        opt->PalletsDalmorQuisten();
        // A bad pattern ends the test here, as the stack checks below would say little about it;
        // the trace names the run.
        ASSERT_EQ(LayoutFault(*opt), "");
        double cog = 0;
        double w = 0;
        opt->CalcCog(cog, w);
        EXPECT_LE(w, t.weightCap + 1e-5);
        // StackTop, PalletAbove and StackWeight are asked only after this sort, and i counts in
        // the new order.
        opt->SortPallets(TPalletOrder::Stack);
        for (int32_t i = 0; i < opt->PalletCount(); ++i) {
            const tPalletData& p = opt->Pallet(i);
            // Each stack is checked once, from its floor pallet; pallets higher up and unplaced
            // ones are passed over.
            if (!p.placed || p.bottom() > 1e-5) continue;
            EXPECT_TRUE(opt->HeightFits(opt->StackTop(p), p.back())) << i;
            // A single pallet weighs 600 at most and the lowest position limit drawn is 800, so
            // only a stack can come up against the limit.
            if (opt->PalletAbove(p)) {
                EXPECT_LE(opt->StackWeight(p), t.positionMax + 1e-5) << i;
            }
        }
    }
}

}  // namespace
}  // namespace trv
