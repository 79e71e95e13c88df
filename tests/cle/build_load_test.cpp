/*
 * Checks the state a tBuildLoad carries from one construction to the next: what a reset counts and
 * clears, what a copy takes over, how random draws advance, and how flags, block splits and quit
 * requests behave. LeftToLoad lists box types in the shared box data, and ResetLoad turns those
 * lists into totals and demand flags. CopyStateTo is tested on three linked footprint pieces from
 * AddLinkedPieces, since pointers between pieces must end up inside the target. Every test builds
 * its own LoadModel, but within a test several loads can share its container, options and box
 * data, so a change to the model reaches them too.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "cle/build_load.hpp"
#include "load_fixture.hpp"
#include "packing/progress.hpp"
#include "packing/random_table.hpp"

namespace trv::cle::test {
namespace {

// A box type that the box data lists as active with q units left.
tBoxInfo& LeftToLoad(LoadModel& m, double l, double w, double h, int32_t q, double unitWeight = 10) {
    tBoxInfo& b = m.AddBox(l, w, h);
    tConfigInfo& c = m.AddConfig(b, unitWeight);
    c.volume = l * w * h;
    b.remaining = q;
    // activeBoxes and counts grow together, so equal positions in the two lists belong to the same
    // box type. A type with q = 0 is listed as well.
    m.bd.activeBoxes.push_back(&b);
    m.bd.counts.push_back(q);
    return b;
}

// The state is dirtied first with values that differ from the expected ones, so a field that the
// reset skips shows up as a failure. The three box types cover a normal one, an optional one and
// one with nothing left.
TEST(BuildLoadReset, CountsWhatIsLeftAndStartsAFreshConstruction) {
    LoadModel m;
    tBoxInfo& a = LeftToLoad(m, 100, 100, 100, 3, 20);
    a.configs.front()->stackCode = 2;  // a stack-coded configuration
    tBoxInfo& opt = LeftToLoad(m, 50, 50, 50, 2, 5);
    opt.optional = true;
    LeftToLoad(m, 10, 10, 10, 0);
    tBuildLoad& b = m.MakeBuildLoad();
    b.boxTarget = {3, 2, 0};
    b.scoreWeight4 = 9;
    b.savedLastBlock = 7;
    b.minSeqA = -1;
    b.nothingPlaced = false;
    b.allRolls = false;
    // A spot, a piece and a block make the three containers non-empty, otherwise the zero counts
    // after the reset would prove nothing.
    b.AddSpot(T3DCoord{0, 0, 0}, true, 10, 10, 10, nullptr, false, 0);
    b.AddFootprintPiece(T3DCoord{}, 0, kNotRound, 10, 10, 10);
    m.AddBlock(a, *a.configs.front(), T3DCoord{0, 0, 0});

    b.ResetLoad();

    EXPECT_EQ(b.unitsToLoad, 5);
    EXPECT_DOUBLE_EQ(b.volumeToLoad, 3 * 1e6);  // the optional box type adds units only
    EXPECT_DOUBLE_EQ(b.weightToLoad, 60);
    // The stack code sits on a configuration of the first type, so its 3 units count and the 2
    // optional ones do not.
    EXPECT_EQ(b.unitsWithStackCode, 3);
    EXPECT_EQ(b.boxRemainingAtReset, (std::vector<int32_t>{3, 2, 0}));
    // The type with no units left is not counted here, yet it keeps its place as the 0 in
    // boxRemainingAtReset. The optional type does count.
    EXPECT_EQ(m.bd.boxTypeCount, 2);
    EXPECT_DOUBLE_EQ(b.scoreWeight4, 3.0);
    EXPECT_DOUBLE_EQ(b.scoreWeight1, 1.0);
    EXPECT_EQ(b.savedLastBlock, -1);
    EXPECT_EQ(b.minSeqA, 999999);
    EXPECT_TRUE(b.nothingPlaced);
    EXPECT_TRUE(b.allRolls);
    EXPECT_EQ(b.blocks.Count(), 0);
    EXPECT_EQ(b.spots.Count(), 0);
    EXPECT_EQ(b.footprintPieces.Count(), 0);
    EXPECT_TRUE(b.supportPieces.empty());
    // 0.75 x (2 x 1000 x 260 - 0): no box loads on the outside.
    EXPECT_DOUBLE_EQ(b.spareWallArea, 390000);
}

// Compares addresses before and after a reset to show that the freed objects are handed out again.
// Membership in the set is enough, as the order of reuse is not part of the rule.
TEST(BuildLoadReset, ReusesTheSpotsAndPiecesItFrees) {
    LoadModel m;
    tBuildLoad& b = m.MakeBuildLoad();
    std::set<const void*> before;
    for (int i = 0; i < 3; ++i) {
        before.insert(b.AddSpot(T3DCoord{10.0 * i, 0, 0}, true, 10, 10, 10, nullptr, false, 0));
        before.insert(&b.AddFootprintPiece(T3DCoord{10.0 * i, 0, 0}, 0, kNotRound, 10, 10, 10));
    }
    b.ResetLoad();
    for (int i = 0; i < 3; ++i) {
        // The corners differ in each round because AddSpot returns null when a spot already stands
        // at that corner, and null is not in the set.
        EXPECT_TRUE(before.count(b.AddSpot(T3DCoord{5.0 * i, 1, 0}, true, 1, 1, 1, nullptr, false, 0)));
        tOverlapInfo& p = b.AddFootprintPiece(T3DCoord{5.0 * i, 1, 0}, 0, kNotRound, 1, 2, 3);
        EXPECT_TRUE(before.count(&p));
        // A reused piece is what a new one would be.
        EXPECT_EQ(p.parentPiece, &p);
        // The new size must replace the old 10 x 10 x 10 one: the foot is 1 x 2 = 2, the top 0 + 3
        // = 3, and the right edge 1 + 2 = 3 from the width coordinate.
        EXPECT_DOUBLE_EQ(p.footArea, 2);
        EXPECT_DOUBLE_EQ(p.pieceTop, 3);
        EXPECT_DOUBLE_EQ(p.supportRect.right, 3);
    }
}

TEST(BuildLoadReset, LightLoadAndFloorDemand) {
    struct Case {
        const char* name;
        int32_t units;        // of a 100 x 100 x 100 box
        double unitWeight;
        bool bottomOnly;
        double weightCapacity;
        bool vantric;
        bool light;
        bool bigFloor;
    };
    // The container holds 1000 x 240 x 260 = 62.4e6, half its floor is 120000.
    const Case cases[] = {
        {"nothing left", 0, 10, false, 20000, false, true, false},
        {"nothing left, no weight capacity", 0, 10, false, 0, false, false, false},
        {"below 0.9 of the volume", 56, 10, false, 20000, false, true, false},
        {"above 0.9 of the volume", 57, 10, false, 20000, false, false, false},
        {"weight just below capacity", 10, 1999.99, false, 20000, false, true, false},
        {"weight at capacity", 10, 2000, false, 20000, false, false, false},
        {"ftrVantric: below 0.75, weight ignored", 46, 10, false, 0, true, true, false},
        {"ftrVantric: above 0.75", 47, 10, false, 0, true, false, false},
        // Unstackable units stand two high at most: 25 of them need 125000.
        {"unstackable over half the floor", 25, 10, true, 20000, false, true, true},
        {"unstackable under half the floor", 23, 10, true, 20000, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m;
        if (k.vantric) m.SetFeature(ftrVantric);
        m.c->weightCapacity = k.weightCapacity;
        m.bd.minHeight = 100;
        tBoxInfo& box = LeftToLoad(m, 100, 100, 100, k.units, k.unitWeight);
        // Must be set before ResetLoad, which derives the floor demand. Two high, 25 units need
        // 12.5 x 10000 = 125000 of floor, above the 120000 limit, while 23 need 115000.
        if (k.bottomOnly) box.configs.front()->bottomTopOnly = kBottomOnlyBit;
        tBuildLoad& b = m.MakeBuildLoad();
        b.ResetLoad();
        EXPECT_EQ(b.lightLoad, k.light);
        EXPECT_EQ(b.bigFloorDemand, k.bigFloor);
        // With nothing left the totals must be exactly zero, whichever way the light-load flag
        // falls.
        if (k.units == 0) {
            EXPECT_EQ(b.unitsToLoad, 0);
            EXPECT_EQ(b.volumeToLoad, 0);
            EXPECT_EQ(b.weightToLoad, 0);
        }
    }
}

// The same load is reset three times while the container's zones change, which shows that the flag
// is worked out afresh at each reset. The demand itself stays at 130000, above half the floor of
// 120000.
TEST(BuildLoadReset, TopOnlyDemandIsLeftOutForLayeredZoneLayouts) {
    LoadModel m;
    tBoxInfo& box = LeftToLoad(m, 100, 100, 100, 13);  // one high: 130000 of the 240000 floor
    box.configs.front()->bottomTopOnly = kTopOnlyBit;
    box.configs.front()->maxStack = 1;
    tBuildLoad& b = m.MakeBuildLoad();
    b.ResetLoad();
    EXPECT_TRUE(b.bigTopOnlyDemand);
    // One zone of kind 2 and two of kind 0 turn the flag off. Popping the last one later leaves
    // kinds 2 and 0, so it is the missing third zone that turns the flag on again.
    for (uint8_t kind : {2, 0, 0}) {
        m.c->zones.emplace_back(T3DCoord{}, 100, 100, 100);
        m.c->zones.back().kind = kind;
    }
    b.ResetLoad();
    EXPECT_FALSE(b.bigTopOnlyDemand);
    m.c->zones.pop_back();  // two zones are not enough
    b.ResetLoad();
    EXPECT_TRUE(b.bigTopOnlyDemand);
}

TEST(BuildLoadReset, OutsideFaceAreaIsSharedOverTheContainersNeeded) {
    LoadModel m;
    m.c->usableVolume = 1e5;
    tBoxInfo& side = LeftToLoad(m, 100, 10, 100, 3);  // 3e5 left: three containers
    side.loadOnOutside = true;
    boxfix::AddConfig(side, 10, 100, 50);  // faces 100 x 100 and 10 x 50: 5250 on average
    tBuildLoad& b = m.MakeBuildLoad();
    // The target of 4 differs from the 3 units left on purpose: the face area follows the target,
    // 4 x 5250 = 21000, while the number of containers follows the volume left, 3e5 / 1e5 = 3. The
    // share is therefore 7000.
    b.boxTarget = {4};
    EXPECT_DOUBLE_EQ(b.RemainingOutsideFaceArea(), 4 * 5250);
    EXPECT_DOUBLE_EQ(b.OutsideFaceAreaPerContainer(), 4 * 5250 / 3.0);
    // No usable volume: no containers to share over, and no division by zero.
    m.c->usableVolume = 0;
    EXPECT_EQ(b.OutsideFaceAreaPerContainer(), 0);
}

// Three pieces: P1 (an outline) rests on P0 and is the parent of P2.
void AddLinkedPieces(tBuildLoad& b) {
    // The order of these three calls matters, because the copy tests find the pieces again at
    // positions 0, 1 and 2. The references stay valid while pieces are added, since the list holds
    // pointers to them.
    tOverlapInfo& p0 = b.AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 100, 100, 50);
    tOverlapInfo& p1 = b.AddFootprintPiece(T3DCoord{0, 0, 50}, 0, kNotRound, 100, 100, 40);
    tOverlapInfo& p2 = b.AddFootprintPiece(T3DCoord{0, 0, 50}, 0, kNotRound, 20, 100, 40);
    p1.outline = true;
    p1.supportPieceCount = 1;
    // A fresh piece is its own parent, so this is the one parent link that leads to another piece.
    // Copied as a bare address it would still point into the source load.
    p2.parentPiece = &p1;
    // The support relation is stored at both ends, upward in piecesAbove and downward in
    // supportsBelow with its value, and a copy has to rebind both.
    p0.piecesAbove.push_back(&p1);
    p1.supportsBelow.emplace_back(&p0, 7.5);
    p0.areaAbove = 10000;
    p1.areaBelow = 10000;
    // Set apart from what the size gives, 100 x 100 = 10000 for the foot and 50 + 40 = 90 for the
    // top. A copy that recalculated these fields instead of copying them would fail.
    p1.footArea = 2500;
    p1.pieceTop = 95;
    p1.loadRatioCap = 0.5;
    p0.weightBudget = 300;
}

// Copies once without and once with the space, and in between alters the copy to prove that
// nothing is shared with the source.
TEST(BuildLoadCopy, CopiesDeeplyAndRebindsPiecesByPosition) {
    LoadModel m;
    tBoxInfo& box = LeftToLoad(m, 100, 100, 50, 4);
    tBuildLoad& src = m.MakeBuildLoad();
    m.AddBlock(box, *box.configs.front(), T3DCoord{0, 0, 0});
    m.AddBlock(box, *box.configs.front(), T3DCoord{0, 0, 50});
    src.drops.Add(std::make_unique<TDrop>(T3DCoord{5, 5, 5}, 1, 2, 3));
    AddLinkedPieces(src);
    src.boxTarget = {4};
    src.boxRemaining = {2};
    src.seqLimit = 3;
    src.currentSequence = 4;
    src.space.SetFromContainer(*m.c, false);
    src.layerMode = true;
    src.zoneCogLength = 12;
    // Moves the source's walk on by one draw, so that a walk copied by mistake would differ from
    // the one recorded for the target.
    src.NextRandom();

    tBuildLoad dst(0, m.c, tRunSettings(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
    dst.space.length = 77;
    dst.seqLimit = -1;
    dst.AddFootprintPiece(T3DCoord{}, 0, kNotRound, 1, 1, 1);  // pieces of the target go
    // Brings the target to six pieces against three in the source, so the copy must also drop the
    // surplus and not merely overwrite.
    for (int i = 0; i < 5; ++i) dst.AddFootprintPiece(T3DCoord{}, 0, kNotRound, 1, 1, 1);
    const TRandomWalk walk = dst.randomWalk;

    src.CopyStateTo(dst, false);

    ASSERT_EQ(dst.footprintPieces.Count(), 3);
    ASSERT_EQ(dst.supportPieces.size(), 3u);
    std::set<const tOverlapInfo*> own;
    for (int i = 0; i < 3; ++i) {
        own.insert(dst.footprintPieces[i]);
        EXPECT_EQ(dst.supportPieces[i], dst.footprintPieces[i]);
    }
    const tOverlapInfo& c0 = *dst.footprintPieces[0];
    const tOverlapInfo& c1 = *dst.footprintPieces[1];
    const tOverlapInfo& c2 = *dst.footprintPieces[2];
    // A piece that is its own parent must become its own parent in the copy, not keep the source
    // piece.
    EXPECT_EQ(c0.parentPiece, &c0);
    EXPECT_EQ(c2.parentPiece, &c1);
    ASSERT_EQ(c0.piecesAbove.size(), 1u);
    EXPECT_EQ(c0.piecesAbove[0], &c1);
    ASSERT_EQ(c1.supportsBelow.size(), 1u);
    EXPECT_EQ(c1.supportsBelow[0].piece, &c0);
    EXPECT_DOUBLE_EQ(c1.supportsBelow[0].value, 7.5);
    // Every field, also those a piece's own Assign leaves out.
    EXPECT_DOUBLE_EQ(c1.footArea, 2500);
    EXPECT_DOUBLE_EQ(c1.pieceTop, 95);
    EXPECT_DOUBLE_EQ(c1.loadRatioCap, 0.5);
    EXPECT_DOUBLE_EQ(c0.areaAbove, 10000);
    EXPECT_DOUBLE_EQ(c1.areaBelow, 10000);
    EXPECT_EQ(c1.supportPieceCount, 1);
    EXPECT_TRUE(c1.outline);
    EXPECT_DOUBLE_EQ(c0.weightBudget, 300);
    EXPECT_DOUBLE_EQ(c2.length, 20);
    EXPECT_DOUBLE_EQ(c2.bottom(), 50);

    EXPECT_EQ(dst.blocks.Count(), 2);
    EXPECT_NE(dst.blocks[0], src.blocks[0]);
    EXPECT_EQ(dst.drops.Count(), 1);
    EXPECT_EQ(dst.boxRemaining, (std::vector<int32_t>{2}));
    EXPECT_EQ(dst.numUnits, 2);
    EXPECT_TRUE(dst.layerMode);
    EXPECT_DOUBLE_EQ(dst.zoneCogLength, 12);
    // The two blocks have equal weight and fill heights 0 to 50 and 50 to 100, so their centres at
    // 25 and 75 average to 50.
    EXPECT_DOUBLE_EQ(dst.cogHeight, 50);  // recomputed on the copy
    // Without the space: the target's space and sequence marks stay, and so does its walk.
    EXPECT_DOUBLE_EQ(dst.space.length, 77);
    EXPECT_EQ(dst.seqLimit, -1);
    EXPECT_EQ(dst.randomWalk.randomIndex, walk.randomIndex);

    // Changing the copy leaves the source alone.
    dst.blocks[0]->MoveTo(500, diBackFront);
    dst.footprintPieces[1]->supportsBelow.clear();
    dst.footprintPieces[0]->weightBudget = 1;
    dst.boxRemaining[0] = 0;
    EXPECT_DOUBLE_EQ(src.blocks[0]->back(), 0);
    EXPECT_EQ(src.footprintPieces[1]->supportsBelow.size(), 1u);
    EXPECT_EQ(src.footprintPieces[1]->supportsBelow[0].piece, src.footprintPieces[0]);
    EXPECT_DOUBLE_EQ(src.footprintPieces[0]->weightBudget, 300);
    EXPECT_EQ(src.boxRemaining[0], 2);

    // The target was damaged above and is copied into again without a reset. This time the space
    // and the sequence marks, 77 and -1 until now, are taken over as well.
    src.CopyStateTo(dst, true);
    EXPECT_DOUBLE_EQ(dst.space.length, src.space.length);
    EXPECT_EQ(dst.seqLimit, 3);
    EXPECT_EQ(dst.currentSequence, 4);
}

// The reset between the two copies gives the target's pieces and block back for reuse. Addresses
// are compared as sets because the objects may return in another order, and the parent link must
// be right even then.
TEST(BuildLoadCopy, ACopyAgainReusesTheTargetsObjects) {
    LoadModel m;
    tBoxInfo& box = LeftToLoad(m, 100, 100, 50, 4);
    tBuildLoad& src = m.MakeBuildLoad();
    m.AddBlock(box, *box.configs.front(), T3DCoord{0, 0, 0});
    AddLinkedPieces(src);
    tBuildLoad dst(0, m.c, tRunSettings(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
    src.CopyStateTo(dst, true);
    std::vector<const void*> first;
    for (const auto& p : dst.footprintPieces) first.push_back(p.get());
    first.push_back(dst.blocks[0]);
    dst.ResetLoad();
    src.CopyStateTo(dst, true);
    std::vector<const void*> second;
    for (const auto& p : dst.footprintPieces) second.push_back(p.get());
    second.push_back(dst.blocks[0]);
    EXPECT_EQ(std::set<const void*>(first.begin(), first.end()), std::set<const void*>(second.begin(), second.end()));
    EXPECT_EQ(dst.footprintPieces[2]->parentPiece, dst.footprintPieces[1]);
}

TEST(BuildLoadCopy, RefusesItselfAndLoadsOfAnotherBoxCount) {
    LoadModel m;
    LeftToLoad(m, 100, 100, 50, 4);
    tBuildLoad& a = m.MakeBuildLoad();
    AddLinkedPieces(a);
    a.boxTarget = {4};
    // Copying onto itself must be refused before the target is cleared, as target and source are
    // the same lists. The checks below confirm that the pieces and both kinds of link survive.
    EXPECT_THROW(a.CopyStateTo(a, true), std::logic_error);
    // Nothing was freed or changed.
    ASSERT_EQ(a.footprintPieces.Count(), 3);
    EXPECT_EQ(a.footprintPieces[2]->parentPiece, a.footprintPieces[1]);
    EXPECT_EQ(a.footprintPieces[1]->supportsBelow[0].piece, a.footprintPieces[0]);

    // Adding a second box type gives the next load two targets against one in the first. The copy
    // is refused in both directions, and the marker values 5, 6 and 9 show that the refusal comes
    // before any write.
    LeftToLoad(m, 10, 10, 10, 1);
    tBuildLoad wider(0, m.c, tRunSettings(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
    wider.boxTarget = {5, 6};
    wider.numUnits = 9;
    EXPECT_THROW(a.CopyStateTo(wider, true), std::logic_error);
    EXPECT_THROW(wider.CopyStateTo(a, true), std::logic_error);
    EXPECT_EQ(wider.boxTarget, (std::vector<int32_t>{5, 6}));
    EXPECT_EQ(wider.numUnits, 9);
    EXPECT_EQ(a.boxTarget, (std::vector<int32_t>{4}));
}

// Pins down which table entries are drawn, since changing the start, the step or the number of
// draws would alter every later choice of a construction.
TEST(BuildLoadRandom, WalkStartsByThreadVariantAndStaysWithItsLoad) {
    LoadModel m;
    tBuildLoad& b = m.MakeBuildLoad();
    EXPECT_EQ(b.NextRandom(), RandomTable[1114]);
    EXPECT_EQ(b.NextRandom(), RandomTable[1117]);
    EXPECT_EQ(b.NextRandom(), RandomTable[1120]);
    const TRandomWalk before = b.randomWalk;
    // A negative limit answers 0 without a draw. A limit of 0 can only answer 0 too but still uses
    // one, moving the index by the step of 3, so the two cases are not interchangeable.
    EXPECT_EQ(b.RandomInt(-1), 0);
    EXPECT_EQ(b.randomWalk.randomIndex, before.randomIndex);
    EXPECT_EQ(b.RandomInt(0), 0);
    EXPECT_EQ(b.randomWalk.randomIndex, before.randomIndex + 3);
    for (int i = 0; i < 50; ++i) {
        const double v = b.RandomMultiple(0, 100, 25);
        EXPECT_TRUE(v == 0 || v == 25 || v == 50 || v == 75 || v == 100) << v;
    }
    const double r = b.RandomBetween(10, 20);
    EXPECT_GE(r, 10);
    EXPECT_LT(r, 20);

    // The variant is read when a load is constructed: the new load steps by 5, while the existing
    // one keeps its step of 3.
    m.fx.SetThreadVariant(2);
    tBuildLoad other(0, m.c, tRunSettings(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
    EXPECT_EQ(other.randomWalk.randomStep, 5);
    EXPECT_EQ(other.NextRandom(), RandomTable[1116]);
    b.CopyStateTo(other, true);
    // 1116 + 5 = 1121: the target goes on with its own walk although the copy included the space.
    EXPECT_EQ(other.NextRandom(), RandomTable[1121]);
}

TEST(BuildLoadFlags, RollsPendingFollowsTheTargets) {
    LoadModel m;
    tBoxInfo& roll = m.AddBox(100, 100, 100, ptRoll);
    m.AddBox(100, 100, 100);
    tBuildLoad& b = m.MakeBuildLoad();
    // Targets follow the order in which the box types were added, so position 0 is the roll. The 5
    // plain boxes must not make rolls pending.
    b.boxTarget = {0, 5};
    m.bd.hasRolls = true;
    b.UpdateRollsPending();
    EXPECT_FALSE(b.rollsPending);
    b.boxTarget = {1, 5};
    b.UpdateRollsPending();
    EXPECT_TRUE(b.rollsPending);
    m.bd.hasRolls = false;  // the job has no rolls: never pending
    b.UpdateRollsPending();
    EXPECT_FALSE(b.rollsPending);
    (void)roll;
}

// Saved values and working values are set to differ, so each check shows a real restore and not a
// field left untouched.
TEST(BuildLoadFlags, RestorePackageFlagsBringsBackTheSavedValues) {
    LoadModel m;
    tBuildLoad& b = m.MakeBuildLoad();
    tPackageInfo& p = m.bd.packages.Add(10, 10, 10, 1);
    p.origBottomTopOnly = kBottomOnlyBit;
    p.origSupportedWeight = 40;
    p.bottomTopOnly = 3;
    p.supportedWeight = kUnlimitedValue;
    // What a build changes besides: a size stretched for a candidate, the support state, the
    // stacking factor.
    p.length = 14;
    p.width = 12;
    p.supportCode = 3;
    p.factor = 0.5;
    b.RestorePackageFlags();
    EXPECT_EQ(p.bottomTopOnly, kBottomOnlyBit);
    EXPECT_DOUBLE_EQ(p.supportedWeight, 40);
    EXPECT_DOUBLE_EQ(p.length, 10);
    EXPECT_DOUBLE_EQ(p.width, 10);
    EXPECT_DOUBLE_EQ(p.height, 10);
    // The support code and the factor return to 4 and 1.0, replacing the 3 and 0.5 set above.
    EXPECT_EQ(p.supportCode, 4);
    EXPECT_DOUBLE_EQ(p.factor, 1.0);
}

TEST(BuildLoadFlags, SplitRecordsTheLastBlock) {
    LoadModel m;
    tBoxInfo& box = LeftToLoad(m, 100, 100, 50, 4);
    tBuildLoad& b = m.MakeBuildLoad();
    m.AddBlock(box, *box.configs.front(), T3DCoord{0, 0, 0}, 1, 1, 3);
    b.SplitBlocks(false, false, false);  // stack quantity 1: three blocks
    EXPECT_EQ(b.blocks.Count(), 3);
    // The index counts from zero, so the last of three blocks is 2. After a reset savedLastBlock
    // is -1 instead.
    EXPECT_EQ(b.savedLastBlock, 2);
    EXPECT_EQ(b.savedWeightBlock, 2);
}

TEST(BuildLoadQuit, QuitFlagIsReadWhileAnotherThreadSetsIt) {
    LoadModel m;
    tBuildLoad& b = m.MakeBuildLoad();
    EXPECT_FALSE(b.QuitRequested());  // no progress object
    TProgress progress(nullptr);
    b.progress = &progress;
    EXPECT_FALSE(b.QuitRequested());
    // Lets the main thread wait until the other one runs, so that its polling can overlap with the
    // write. The quitting flag is atomic, which makes this concurrent access well defined.
    std::atomic<bool> started{false};
    std::thread t([&] {
        started.store(true);
        progress.quitting.store(true);
    });
    while (!started.load()) std::this_thread::yield();
    // Polls while the other thread writes; the answer turns true once the write is seen.
    while (!b.QuitRequested()) std::this_thread::yield();
    // The thread uses started and progress by reference, so it must end before they go out of
    // scope. Destroying a std::thread that is still joinable would also terminate the program.
    t.join();
    // Reading the request does not clear it, so a later poll still gets true.
    EXPECT_TRUE(b.QuitRequested());
}

}  // namespace
}  // namespace trv::cle::test
