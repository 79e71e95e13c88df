/*
 * Builds small pallet layouts by hand, runs one improving move of the planner on them and checks
 * where the pallets end up. A typical test places pallets through the fixture, has Prepare sort
 * them and work out stacks and centre of gravity, calls the move, then reads back placed flags,
 * coordinates, stack links and loaded weight. Moves may reorder the planner's lists, so tests keep
 * references to pallets and stacks taken beforehand; these stay good because the lists hold their
 * objects by pointer. LayoutFault judges geometry only, so load limits need the separate
 * CarryFault.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pallet_fixture.hpp"

namespace trv {
namespace {

using namespace palletfix;

// Ready for the moves: stacks identified, the centre of gravity and count set.
void Prepare(TPalletOpt& opt) {
    // The foot matches the fixture's default pallet of 1.2 x 0.8, so tests that come through here
    // place pallets of that footprint.
    opt.stackFootLength = 1.2;
    opt.stackFootWidth = 0.8;
    opt.SortPallets(TPalletOrder::Stack);
    opt.IdentifyStacks();
    // PutPallet keeps numloaded and loadedweight up to date but not bfcog, so the centre of
    // gravity has to be worked out once the pallets stand and before a move changes it.
    opt.CalcCog(opt.bfcog, opt.loadedweight);
}

TEST(PalletExchange, HeavierLeftOverPalletReplacesALighterOne) {
    struct TCase {
        int32_t kind;
        bool exchanged;
    };
    // The same 500 and 700 are tried with both kinds: 0 makes the exchange, while 2 must leave the
    // placed flags and the loaded weight as they were.
    for (const TCase c : {TCase{0, true}, TCase{2, false}}) {
        SCOPED_TRACE(c.kind);
        auto opt = MakePlanner();
        tPalletData& placed = PutPallet(*opt, 0, 0, 0, 500);
        tPalletData& left = AddPallet(*opt, 700);
        Prepare(*opt);
        opt->ExchangeWithUnplaced(c.kind);
        EXPECT_EQ(left.placed, c.exchanged);
        EXPECT_EQ(placed.placed, !c.exchanged);
        EXPECT_DOUBLE_EQ(opt->loadedweight, c.exchanged ? 700 : 500);
        if (c.exchanged) {
            // The newcomer takes over the list slot and the stack of the pallet it replaces, and
            // the stack's weight has to follow from 500 to 700.
            EXPECT_EQ(&opt->Pallet(0), &left);
            EXPECT_EQ(left.stack, opt->stackList[0].get());
            EXPECT_DOUBLE_EQ(opt->stackList[0]->weight, 700);
            EXPECT_DOUBLE_EQ(placed.crd.lcoord, 0);
        }
    }
}

TEST(PalletExchange, LastLeftOverPalletIsExaminedFirst) {
    struct TCase {
        const char* what;
        double first;
        double last;
        bool firstPlaced;
    };
    // An exchange needs a strictly heavier newcomer. With 700 and 600 left over, the 600 replaces
    // the 500 first and then gives way to the 700; with two of 700, the last one goes in and the
    // first is no heavier, so it stays out.
    for (const TCase c : {TCase{"the 600 takes the place, then the 700 replaces it", 700, 600, true},
                          TCase{"of two equal ones the last keeps it", 700, 700, false}}) {
        SCOPED_TRACE(c.what);
        auto opt = MakePlanner();
        PutPallet(*opt, 0, 0, 0, 500);
        tPalletData& first = AddPallet(*opt, c.first);
        tPalletData& last = AddPallet(*opt, c.last);
        Prepare(*opt);
        opt->ExchangeWithUnplaced(0);
        EXPECT_EQ(first.placed, c.firstPlaced);
        EXPECT_EQ(last.placed, !c.firstPlaced);
        EXPECT_EQ(CountPlaced(*opt), 1);
    }
}

TEST(PalletExchange, NewcomerThatRisesOverTheTopStaysOffTheBottom) {
    // A stack of three whose middle pallet is replaced by a newcomer that can carry neither
    // the top pallet nor stand on the bottom one: it rises over the top, which sinks into the
    // middle place, and the bottom pallet carries that one as before.
    auto opt = MakePlanner({.height = 4.0, .positionMax = 5000, .backHeight = 4.0});
    tPalletData& bottom = PutPallet(*opt, 0, 0, 0, 300, 500);
    tPalletData& middle = PutPallet(*opt, 0, 0, 1.0, 300, 1000);
    tPalletData& top = PutPallet(*opt, 0, 0, 2.0, 300, 1000);
    // At 600 it is over the bottom pallet's limit of 500, and its own limit of 100 is under the
    // top pallet's 300. The top pallet can bear 1000, which leaves room for the newcomer above it.
    tPalletData& newcomer = AddPallet(*opt, 600, 100);
    Prepare(*opt);
    // Both arguments are positions in the stack order made by Prepare: bottom 0, middle 1, top 2
    // and the unplaced newcomer last at 3.
    opt->ExchangePallet(3, 1);
    EXPECT_TRUE(newcomer.placed);
    EXPECT_FALSE(middle.placed);
    EXPECT_DOUBLE_EQ(bottom.bottom(), 0);
    EXPECT_DOUBLE_EQ(top.bottom(), 1.0);
    EXPECT_DOUBLE_EQ(newcomer.bottom(), 2.0);
    EXPECT_EQ(LayoutFault(*opt), "");
    // The three placed pallets weigh 900; the middle one takes 300 away and the newcomer brings
    // 600.
    EXPECT_DOUBLE_EQ(opt->loadedweight, 1200);
    EXPECT_EQ(newcomer.stack, bottom.stack);
}

// Empty when no placed pallet bears more than its msw: the pallets standing above it at its place.
std::string CarryFault(const TPalletOpt& opt) {
    for (int32_t i = 0; i < opt.PalletCount(); ++i) {
        const tPalletData& p = opt.Pallet(i);
        if (!p.placed) continue;
        double load = 0;
        for (int32_t j = 0; j < opt.PalletCount(); ++j) {
            const tPalletData& q = opt.Pallet(j);
            // The load is that of the whole column, not just of the pallet directly above: each
            // placed pallet at the same back and left whose bottom is at or over this top counts.
            // In a stack of 198, 675 and 400 the foot bears 1075 and the middle pallet 400.
            if (j != i && q.placed && TolEqual(q.back(), p.back()) && TolEqual(q.left(), p.left()) &&
                TolGreaterEqual(q.bottom(), p.top()))
                load += q.weight;
        }
        if (TolGreater(load, p.msw)) return "pallet of weight " + std::to_string(p.weight) + " overloaded";
    }
    return {};
}

// A pallet that takes the place of another at the foot of a stack goes under the pallet above
// when it may carry it, else on it with the rest of the stack on itself. A fragile newcomer thus
// ended up under the top of the stack.
TEST(PalletExchange, NewcomerNeverEndsUnderMoreThanItCarries) {
    auto opt = MakePlanner({.height = 3.5, .backHeight = 3.5});
    PutPallet(*opt, 0, 0, 0, 198, 5000);
    PutPallet(*opt, 0, 0, 1.0, 675, 1000);
    PutPallet(*opt, 0, 0, 2.0, 400, 1000);
    // It outweighs only the 198 at the foot. In that place it would bear 675 + 400 against an msw
    // of 100, and even directly under the top pallet it would bear 400, so the test expects it to
    // be left out.
    tPalletData& fragile = AddPallet(*opt, 335, 100);
    Prepare(*opt);
    opt->ExchangeWithUnplaced(0);
    EXPECT_EQ(CarryFault(*opt), "");
    EXPECT_EQ(LayoutFault(*opt), "");
    EXPECT_FALSE(fragile.placed);
}

// The same for two placed pallets changing places: the stack on the other place settles on the
// newcomer, which must bear what stays on it.
TEST(PalletSwap, NewcomerNeverEndsUnderMoreThanItCarries) {
    auto opt = MakePlanner({.height = 3.5, .backHeight = 3.5});
    PutPallet(*opt, 0, 0, 0, 127, 1000);
    tPalletData& fragile = PutPallet(*opt, 0, 0, 1.0, 569, 100);
    PutPallet(*opt, 1.2, 0, 0, 552, 1000);
    PutPallet(*opt, 1.2, 0, 1.0, 657, 1000);
    // Being of another batch, this pallet is no swap partner for the fragile one. The places of
    // the 552 and the 657 both lie under its 335, more than the 100 the fragile pallet carries, so
    // that one has to stay at back 0.
    PutPallet(*opt, 1.2, 0, 2.0, 335, 1000, 2);
    Prepare(*opt);
    opt->SwapPlacedPallets(2);
    EXPECT_EQ(CarryFault(*opt), "");
    EXPECT_EQ(LayoutFault(*opt), "");
    EXPECT_DOUBLE_EQ(fragile.back(), 0);
}

TEST(PalletSwap, HeavierPalletMovesForward) {
    auto opt = MakePlanner();
    tPalletData& heavy = PutPallet(*opt, 0, 0, 0, 900);
    tPalletData& light = PutPallet(*opt, 1.2, 0, 0, 300);
    Prepare(*opt);
    const double cogBefore = opt->bfcog;
    // The 900 goes 1.2 forward and the 300 goes 1.2 back, a net moment of 1.2 x 600. Over the
    // total weight of 1200 that shifts the centre of gravity by 0.6, which bfcog must show after
    // the real swap.
    EXPECT_NEAR(opt->CogAfterSwap(heavy, light), cogBefore + 1.2 * 600 / 1200, 1e-9);
    EXPECT_TRUE(opt->CanSwapPallets(heavy, light));
    opt->SwapPlacedPallets(2);
    EXPECT_DOUBLE_EQ(heavy.back(), 1.2);
    EXPECT_DOUBLE_EQ(light.back(), 0);
    // Stacks belong to places here: the heavy pallet leaves the first stack and must point to the
    // one at back 1.2.
    EXPECT_EQ(heavy.stack, opt->stackList[1].get());
    EXPECT_NEAR(opt->bfcog, cogBefore + 0.6, 1e-9);
}

TEST(PalletSwap, OtherBatchOrTooTallNeverSwaps) {
    auto opt = MakePlanner({.height = 2.7, .backHeight = 1.5});
    tPalletData& a = PutPallet(*opt, 0, 0, 0, 900, 1000, 1, 1.2, 0.8, 1.0);
    tPalletData& b = PutPallet(*opt, 1.2, 0, 0, 300, 1000, 2, 1.2, 0.8, 1.0);
    tPalletData& tall = PutPallet(*opt, 2.4, 0, 0, 300, 1000, 1, 1.2, 0.8, 2.0);
    Prepare(*opt);
    // Both pallets have the same size, and 900 against 300 is a pair that swaps when the batches
    // agree, so the batch alone refuses this one.
    EXPECT_FALSE(opt->CanSwapPallets(a, b));
    EXPECT_FALSE(opt->CanSwapPallets(a, tall));  // 2.0 at the back, limit 1.5
}

TEST(PalletAddOnTop, StackInsertModes) {
    struct TCase {
        const char* what;
        int32_t uBatch;
        double uWeight;
        double uMsw;
        int32_t mode;  // -1: none
    };
    // t (batch 2, 300, carries 400) stands on B (batch 1, 200, carries 700).
    for (const TCase c : {TCase{"on top", 2, 300, 0, 1}, TCase{"between", 1, 300, 400, 2},
                          TCase{"at the bottom", 1, 600, 600, 3}, TCase{"nowhere", 2, 500, 100, -1}}) {
        SCOPED_TRACE(c.what);
        auto opt = MakePlanner();
        PutPallet(*opt, 0, 0, 0, 200, 700, 1);
        tPalletData& t = PutPallet(*opt, 0, 0, 1.0, 300, 400, 2);
        tPalletData& u = AddPallet(*opt, c.uWeight, c.uMsw, c.uBatch);
        opt->SortPallets(TPalletOrder::Stack);
        int32_t mode = -1;
        // On top, t bears 300 of its 400 and B 600 of its 700. Between, u bears t's 300 and B
        // again 600. The 600 is too much for t, and with t it would put 900 on B, but at the foot
        // it bears 500 of its 600. The 500 is too heavy for t and, with t, for B, and its own 100
        // does not hold even t.
        const bool ok = opt->StackInsertMode(t, u, mode);
        EXPECT_EQ(ok ? mode : -1, c.mode);
    }
    // With t alone on the floor, going underneath is reported as mode 0, not as the 3 used when t
    // has a pallet below it.
    auto opt = MakePlanner();
    tPalletData& t = PutPallet(*opt, 0, 0, 0, 300, 0);
    tPalletData& u = AddPallet(*opt, 300, 400);
    int32_t mode = -1;
    EXPECT_TRUE(opt->StackInsertMode(t, u, mode));  // u carries t
    EXPECT_EQ(mode, 0);
}

TEST(PalletAddOnTop, PrefersTheFloorThenTheBack) {
    struct TCase {
        const char* what;
        std::vector<std::vector<double>> placed;  // back, left, bottom
        double wantBack;
        double wantLeft;
    };
    const std::vector<TCase> cases = {
        // Row 0 fully stacked, row 1 on the floor: the second row's floor beats the stacked tops.
        {"floor of row 1 before stacked row 0",
         {{0, 0, 0}, {0, 0, 0.8}, {0, 0.8, 0}, {0, 0.8, 0.8}, {0, 1.6, 0}, {0, 1.6, 0.8}, {1.2, 0, 0}, {1.2, 0.8, 0},
          {1.2, 1.6, 0}},
         1.2,
         0},
        // Row 0 with one stack, row 1 on the floor: among floor pallets the first row wins.
        {"floor of row 0 before floor of row 1",
         {{0, 0, 0}, {0, 0.8, 0}, {0, 1.6, 0}, {0, 1.6, 0.8}, {1.2, 0, 0}, {1.2, 0.8, 0}, {1.2, 1.6, 0}},
         0,
         0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.what);
        auto opt = MakePlanner();
        // At 0.8 high, three pallets make 2.4 and fit under 2.7. A stacked top is therefore a
        // possible place too, and the expected one is chosen by preference, not because the height
        // leaves no other.
        for (const auto& p : c.placed) PutPallet(*opt, p[0], p[1], p[2], 300, 1000, 1, 1.2, 0.8, 0.8);
        tPalletData& u = AddPallet(*opt, 300, 1000, 1, 1.2, 0.8, 0.8);
        opt->SortPallets(TPalletOrder::Stack);
        opt->CalcCog(opt->bfcog, opt->loadedweight);
        const int32_t before = opt->numloaded;
        EXPECT_TRUE(opt->AddOnTop());
        EXPECT_TRUE(u.placed);
        EXPECT_EQ(opt->numloaded, before + 1);
        EXPECT_DOUBLE_EQ(u.back(), c.wantBack);
        EXPECT_DOUBLE_EQ(u.left(), c.wantLeft);
        // The floor beyond the placed rows is still free, yet the pallet has to land on another
        // one.
        EXPECT_GT(u.bottom(), 0);
        EXPECT_EQ(LayoutFault(*opt), "");
        // Nothing in this test identifies the stacks, so the flag has to come from AddOnTop
        // itself.
        EXPECT_TRUE(opt->stacksinplace);
    }
}

TEST(PalletStackOrder, HeavierPalletOnAWeakOneChangesPlaces) {
    auto opt = MakePlanner();
    tPalletData& weak = PutPallet(*opt, 0, 0, 0, 300, 100, 1, 1.2, 0.8, 1.0);
    tPalletData& heavy = PutPallet(*opt, 0, 0, 1.0, 700, 400, 1, 1.2, 0.8, 1.2);
    opt->SortPallets(TPalletOrder::Stack);
    // The weak pallet bears 700 with a limit of 100, while the heavy one can bear the weak one's
    // 300 with its 400. After the change the weak pallet stands at 1.2, the height of the heavy
    // one, and the list order follows.
    opt->FixStackOrder();
    EXPECT_DOUBLE_EQ(heavy.bottom(), 0);
    EXPECT_DOUBLE_EQ(weak.bottom(), 1.2);
    EXPECT_EQ(&opt->Pallet(0), &heavy);
}

// Stacks of single pallets, one row after the other, three places a row.
std::unique_ptr<TPalletOpt> RowsOfStacks(const std::vector<std::vector<double>>& rowWeights, double width = 2.45) {
    auto opt = MakePlanner({.width = width});
    // Row r starts at 1.2 x r and place k at 0.8 x k, so the width passed in must hold the longest
    // row.
    for (size_t r = 0; r < rowWeights.size(); ++r)
        for (size_t k = 0; k < rowWeights[r].size(); ++k) PutPallet(*opt, 1.2 * double(r), 0.8 * double(k), 0, rowWeights[r][k]);
    Prepare(*opt);
    return opt;
}

double LeftOfWeight(const TPalletOpt& opt, double weight) {
    // The exact comparison works because weights are set from literals and not calculated. The
    // first match is returned, so the weights looked up must be unique in the layout; -1 cannot be
    // mistaken for a place inside the trailer.
    for (int32_t i = 0; i < opt.PalletCount(); ++i)
        if (opt.Pallet(i).weight == weight) return opt.Pallet(i).left();
    return -1;
}

TEST(PalletStackMoves, LeftRightBalance) {
    struct TCase {
        double right;
        bool rearranged;
    };
    for (const TCase c : {TCase{1050, false}, TCase{1200, true}}) {
        SCOPED_TRACE(c.right);
        auto opt = RowsOfStacks({{1000, 1100, c.right}, {100, 101, 102}});
        // With 1200 at the right the sides are 1100 and 1302, more than a tenth apart. Moving the
        // 1100 from the middle to the left and the 1000 to the middle makes it 1200 against 1302.
        opt->SwapLeftRightStacks2();
        // The sums run over every row: 1100 against 1152 stays within a tenth.
        if (c.right == 1050) {
            EXPECT_DOUBLE_EQ(LeftOfWeight(*opt, 1000), 0);
        } else {
            EXPECT_DOUBLE_EQ(LeftOfWeight(*opt, 1000), 0.8);
            EXPECT_DOUBLE_EQ(LeftOfWeight(*opt, 1100), 0);
        }
        EXPECT_EQ(LayoutFault(*opt), "");
    }
}

TEST(PalletStackMoves, SecondRowsMirrored) {
    struct TCase {
        const char* what;
        double width;
        std::vector<std::vector<double>> rows;
        double left101;
    };
    for (const TCase& c : {TCase{"rows of three", 2.45, {{100, 200, 300}, {101, 201, 301}}, 1.6},
                           TCase{"rows of two", 1.7, {{100, 200}, {101, 201}, {102, 202}}, 0}}) {
        SCOPED_TRACE(c.what);
        auto opt = RowsOfStacks(c.rows, c.width);
        // In rows of three, the second row is turned round, so its 101 goes from 0 to 1.6 while
        // the first row stays. Rows of two are left as they are.
        opt->SwapLeftRightStacks();
        EXPECT_DOUBLE_EQ(LeftOfWeight(*opt, 100), 0);
        EXPECT_DOUBLE_EQ(LeftOfWeight(*opt, 101), c.left101);
    }
}

TEST(PalletStackMoves, HighBraceToTheMiddle) {
    auto opt = MakePlanner();
    PutPallet(*opt, 0, 0, 0, 300);
    PutPallet(*opt, 0, 0, 1.0, 300);
    PutPallet(*opt, 0, 0.8, 0, 300);
    PutPallet(*opt, 0, 1.6, 0, 300);
    Prepare(*opt);
    opt->SwapHighStacksToCentre();
    EXPECT_DOUBLE_EQ(opt->stackList[1]->height, 2.0);
    // Counting the raised pallets keeps the check in the loop from passing just because no pallet
    // is off the floor.
    int onTop = 0;
    for (int32_t i = 0; i < opt->PalletCount(); ++i)
        if (opt->Pallet(i).bottom() > 0) {
            EXPECT_DOUBLE_EQ(opt->Pallet(i).left(), 0.8);
            ++onTop;
        }
    EXPECT_EQ(onTop, 1);
    EXPECT_EQ(LayoutFault(*opt), "");
}

TEST(PalletStackMoves, TallerStackGoesToTheBack) {
    auto opt = MakePlanner();
    for (int k = 0; k < 3; ++k) PutPallet(*opt, 0, 0.8 * k, 0, 300);
    for (int k = 0; k < 3; ++k) PutPallet(*opt, 1.2, 0.8 * k, 0, 300);
    PutPallet(*opt, 1.2, 0.8, 1.0, 250);
    Prepare(*opt);
    opt->DoStackSwapping();
    for (int32_t i = 0; i < opt->PalletCount(); ++i) {
        // The weight of 250 marks the upper pallet of the only double stack. Its left is not
        // checked, since any place in the back row will do.
        if (opt->Pallet(i).weight == 250) {
            EXPECT_DOUBLE_EQ(opt->Pallet(i).back(), 0);
        }
    }
    EXPECT_EQ(LayoutFault(*opt), "");
}

TEST(PalletStackMoves, SwapStacksRelinksNeighbours) {
    auto opt = MakePlanner();
    for (int r = 0; r < 3; ++r) PutPallet(*opt, 1.2 * r, 0, 0, 100.0 * (r + 1));
    Prepare(*opt);
    // These references follow the stack objects, not the list slots: after the swap, slot 0 holds
    // s1.
    tStack& s0 = *opt->stackList[0];
    tStack& s1 = *opt->stackList[1];
    tStack& s2 = *opt->stackList[2];
    ASSERT_EQ(s1.backStack, &s0);
    // Neighbours point at each other, so simply exchanging their links would make s0 its own back
    // stack and s1 its own front stack. The chain has to become s1, s0, s2, and s2, which does not
    // move, needs its back link changed too.
    opt->SwapStacks(s0, s1);  // neighbours
    EXPECT_DOUBLE_EQ(s1.crd.lcoord, 0);
    EXPECT_DOUBLE_EQ(s0.crd.lcoord, 1.2);
    EXPECT_EQ(s1.backStack, nullptr);
    EXPECT_EQ(s1.frontStack, &s0);
    EXPECT_EQ(s0.backStack, &s1);
    EXPECT_EQ(s0.frontStack, &s2);
    EXPECT_EQ(s2.backStack, &s0);
    EXPECT_EQ(opt->stackList[0].get(), &s1);
    EXPECT_DOUBLE_EQ(s1.pallets.front()->crd.lcoord, 0);
    EXPECT_DOUBLE_EQ(s1.pallets.front()->weight, 200);
}

TEST(PalletStackMoves, StackOrderInRowFollowsTheRowBehind) {
    auto opt = MakePlanner();
    // Row 0: a tall stack on the left; row 1: the tall stack in the middle.
    PutPallet(*opt, 0, 0, 0, 300);
    PutPallet(*opt, 0, 0, 1.0, 300);
    PutPallet(*opt, 0, 0.8, 0, 300);
    PutPallet(*opt, 1.2, 0, 0, 300);
    PutPallet(*opt, 1.2, 0.8, 0, 300);
    PutPallet(*opt, 1.2, 0.8, 1.0, 300);
    Prepare(*opt);
    opt->SwapStacksInRow();
    // Row 0 has two stacks, so index 2 is the first place of row 1.
    EXPECT_DOUBLE_EQ(opt->stackList[2]->height, 2.0);  // row 1 starts with the tall one
    EXPECT_EQ(LayoutFault(*opt), "");
}

TEST(PalletFinalPhase, RunsOnAnEmptyBestList) {
    auto opt = MakePlanner();
    AddPallets(*opt, 3);
    // The planner's own list gives way to the best list, so the three pallets are gone afterwards.
    // With no weight loaded, the centre of gravity must come out as 0 and not as the result of a
    // division by zero.
    opt->FinalPhase({});
    EXPECT_EQ(opt->PalletCount(), 0);
    EXPECT_EQ(opt->numloaded, 0);
    EXPECT_EQ(opt->bfcog, 0);
}

TEST(PalletFixedLayout, TwentySevenPalletsAtMost) {
    auto opt = MakePlanner({.length = 30});
    // All 28 together weigh 14000, well under the cap of 24000, so weight is not what keeps the
    // last one out.
    AddPallets(*opt, 28);
    tPalletData& first = opt->Pallet(0);
    tPalletData& beyond = opt->Pallet(27);
    opt->PalletsSturvani();
    EXPECT_EQ(CountPlaced(*opt), 27);
    EXPECT_FALSE(beyond.placed);
    EXPECT_DOUBLE_EQ(first.left(), 0.4);  // half its own width
    // A centred pallet, then pairs at the walls: the second pallet opens a row at the left.
    EXPECT_DOUBLE_EQ(opt->Pallet(1).back(), 1.2);
    EXPECT_DOUBLE_EQ(opt->Pallet(1).left(), 0);
    EXPECT_DOUBLE_EQ(opt->Pallet(2).left(), 0.8);

    // With fewer pallets than the pattern has places, filling has to stop at the end of the list.
    auto few = MakePlanner();
    AddPallets(*few, 5);
    few->PalletsSturvani();
    EXPECT_EQ(CountPlaced(*few), 5);
}

TEST(PalletFixedLayout, PlaceBesideMovesThePairToTheWall) {
    auto opt = MakePlanner();
    tPalletData& k = PutPallet(*opt, 2.4, 0.4, 0);
    // This pallet stays unplaced and holds index 1, so that the one placed from index 2 has
    // something to pass in the list.
    AddPallet(*opt);
    tPalletData& i = AddPallet(*opt);
    opt->PlaceBeside(2, 0);
    EXPECT_TRUE(i.placed);
    EXPECT_DOUBLE_EQ(k.left(), 0);
    EXPECT_DOUBLE_EQ(i.back(), 2.4);
    EXPECT_DOUBLE_EQ(i.left(), 0.8);
    // The new pallet moves up to directly behind its partner, ahead of the pallet that is still
    // unplaced.
    EXPECT_EQ(&opt->Pallet(1), &i);
}

}  // namespace
}  // namespace trv
