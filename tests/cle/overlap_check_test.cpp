/*
 * Checks how a package that collides with placed pieces or lost spaces is shifted clear of them,
 * and the smaller geometric questions behind that decision. Each test builds a truck and a
 * construction state, adds pieces by hand and asks the resolver for a shift, a clearance or a
 * verdict. Ties and rankings draw from the random walk kept in the construction state, so tests
 * copy that walk to predict a draw or put it back to repeat one. The space, settings and pieces
 * are changed after the resolver is built, which works because it refers to the live state.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "cle/build_load.hpp"
#include "cle/overlap_check.hpp"
#include "foundation/shape_overlap.hpp"
#include "load_fixture.hpp"

namespace trv::cle::test {
namespace {

// A construction state over a 1000 x 240 x 260 truck with its resolver.
struct Resolver {
    // Declared first and so destroyed last: box, cfg and b are obtained from it, and the resolver
    // in check works on b.
    LoadModel m;
    tBoxInfo* box = nullptr;
    tConfigInfo* cfg = nullptr;
    tBuildLoad* b = nullptr;
    std::unique_ptr<tOverlapCheck> check;

    explicit Resolver(double l = 100, double w = 80, double h = 50) {
        box = &m.AddBox(l, w, h);
        cfg = &m.AddConfig(*box);
        b = &m.MakeBuildLoad();
        // The load space is filled from the container before the resolver is made and registered
        // with the construction state, which gets a plain pointer while check keeps the ownership.
        b->space.SetFromContainer(*m.c, false);
        check = std::make_unique<tOverlapCheck>(*b);
        b->SetOverlapCheck(check.get());
    }

    // A block of one unit in each direction, so its outer size is that of the box.
    std::unique_ptr<tPackageInfo> Package() { return boxfix::MakeBlock(*box, *cfg, 1, 1, 1); }
};

TEST(OverlapCheck, BoxShifts) {
    struct Case {
        const char* name;
        T3DCoord at;
        double spaceLength, spaceWidth;
        bool noStacking;  // overallmaxstack 1
        bool pallet;
        bool lyingRoll;   // the package is round about the length in a job without rolls
        bool result;
        bool moved;
        tShift shift;
    };
    constexpr double X = kImpossibleShift;
    // The placed piece ends at 100, so a package at 90 needs 10 forward and reaches 200. A space
    // 190 long rules that out; across takes 80 and reaches 160, which a width of 150 rules out
    // too; up takes 50, unless stacking is limited to one.
    const Case cases[] = {
        {"touching faces: no shift", {100, 0, 0}, 1000, 240, false, false, false, false, true, {0, 0, 0}},
        {"overlap of 10: forward", {90, 0, 0}, 1000, 240, false, false, false, true, true, {10, 0, 0}},
        {"front full: across", {90, 0, 0}, 190, 240, true, false, false, true, true, {0, 80, 0}},
        {"front and side full: up", {90, 0, 0}, 190, 150, false, false, false, true, true, {0, 0, 50}},
        {"nothing possible", {90, 0, 0}, 190, 150, true, false, false, true, false, {X, X, X}},
        {"truck: the roll's own axis is tried", {90, 0, 0}, 1000, 240, false, false, true, true, true, {10, 0, 0}},
        {"pallet: one direction only", {90, 0, 0}, 1000, 240, false, true, true, true, false, {X, X, X}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Resolver r;
        r.b->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, ShapeNotRound, 100, 80, 50);
        r.b->space.length = k.spaceLength;
        r.b->space.width = k.spaceWidth;
        if (k.noStacking) r.m.c->settings.overallmaxstack = 1;
        r.m.c->isPallet = k.pallet;
        auto p = r.Package();
        // The package becomes round while the placed piece stays a box. In a truck the forward
        // move of 10 is still found, but on a pallet the same position has no possible shift.
        if (k.lyingRoll) p->rollAxis = diBackFront;
        tShift s;
        bool moved = false;
        EXPECT_EQ(r.check->FindShift(*p, k.at, s, moved), k.result);
        EXPECT_EQ(moved, k.moved);
        EXPECT_DOUBLE_EQ(s.dl, k.shift.dl);
        EXPECT_DOUBLE_EQ(s.dw, k.shift.dw);
        EXPECT_DOUBLE_EQ(s.dh, k.shift.dh);
        // The cases differ in the length coordinate alone, so overlap comes down to starting
        // before 100. The two functions must give opposite answers.
        EXPECT_EQ(r.check->FootprintOverlap(*p, k.at), k.at.lcoord < 100);
        EXPECT_EQ(r.b->FreeOfFootprints(*p, k.at), k.at.lcoord >= 100);
    }
}

// With nothing placed there is nothing to resolve: the result is false and the shift is reset from
// 5 to zero, but moved keeps the value the caller gave it.
TEST(OverlapCheck, NoPiecesNoShift) {
    Resolver r;
    auto p = r.Package();
    tShift s{5, 5, 5};
    bool moved = true;
    EXPECT_FALSE(r.check->FindShift(*p, T3DCoord{0, 0, 0}, s, moved));
    EXPECT_TRUE(moved);  // left as it was
    EXPECT_TRUE(s.IsZero());
}

// A 100 x 80 x 50 package against one lost space of the container.
TEST(OverlapCheck, LostSpaceShifts) {
    struct Case {
        const char* name;
        bool lost;
        T3DDim dims;
        bool noStacking;
        bool vantric;
        T3DCoord at;
        bool result;
        tShift shift;
    };
    // The lost space fills the whole width, 100 long and 30 high. From 20 the ways out are 80
    // forward or 30 up, so up wins; if nothing may stand on the space, forward remains. With
    // ftrVantric the overlap is reported with a zero shift.
    const Case cases[] = {
        {"no lost spaces", false, {}, false, false, {20, 0, 0}, false, {0, 0, 0}},
        {"clear: no shift", true, {100, 240, 30}, false, false, {100, 0, 0}, false, {0, 0, 0}},
        {"the width blocked, up is shortest", true, {100, 240, 30}, false, false, {20, 0, 0}, true, {0, 0, 30}},
        {"never up over a no-stacking space", true, {100, 240, 30}, true, false, {20, 0, 0}, true, {80, 0, 0}},
        {"reported unshifted", true, {100, 240, 30}, false, true, {20, 0, 0}, true, {0, 0, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Resolver r;
        if (k.lost) {
            r.m.c->lostSpaces.emplace_back(k.dims, T3DCoord{0, 0, 0});
            r.m.c->lostSpaces.back().noStacking = k.noStacking;
        }
        if (k.vantric) r.m.SetFeature(ftrVantric);
        auto p = r.Package();
        // Starts away from zero, so the cases without a shift prove that the function resets it.
        tShift s{7, 7, 7};
        // True means here that a lost space is hit. FindShift differs: it also returns true for
        // faces that merely touch a placed piece.
        EXPECT_EQ(r.check->LostSpaceShift(*p, k.at, s), k.result);
        EXPECT_DOUBLE_EQ(s.dl, k.shift.dl);
        EXPECT_DOUBLE_EQ(s.dw, k.shift.dw);
        EXPECT_DOUBLE_EQ(s.dh, k.shift.dh);
        EXPECT_EQ(r.check->OverlapsLostSpace(*p, k.at), k.lost && k.at.lcoord < 100);
    }
}

// Equal moves along the length and across: one draw decides, the same walk state the same way.
TEST(OverlapCheck, LostSpaceTieDrawsOnce) {
    Resolver r;
    // From (50, 50) the package clears the space by 50 forward or 50 across. The space is 300 high
    // in a truck of 260, so going up is no way out.
    r.m.c->lostSpaces.emplace_back(T3DDim{100, 100, 300}, T3DCoord{0, 0, 0});
    auto p = r.Package();
    for (int i = 0; i < 6; ++i) {
        // A copy, so the draw can be foreseen without advancing the walk the resolver uses. Equal
        // indexes afterwards show that exactly one number was drawn.
        TRandomWalk walk = r.b->randomWalk;
        const double draw = walk.NextRandom();
        tShift s;
        ASSERT_TRUE(r.check->LostSpaceShift(*p, T3DCoord{50, 50, 0}, s));
        EXPECT_EQ(r.b->randomWalk.randomIndex, walk.randomIndex);
        if (draw >= 0.5 - 1e-5)
            EXPECT_DOUBLE_EQ(s.dl, 50);
        else
            EXPECT_DOUBLE_EQ(s.dw, 50);
        // One of the two moves is 50 and the other zero; a diagonal shift would give 100.
        EXPECT_DOUBLE_EQ(s.dl + s.dw, 50);
    }
}

// Rolls lying along the length, 100 across, side by side on the floor; a third one dropped
// between them settles in the hollow, touching both.
TEST(OverlapCheck, RollSettlesInTheHollow) {
    Resolver r(120, 100, 100);
    r.m.bd.onlyRolls = true;
    r.m.c->settings.rollloadingrule = 1;
    r.b->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, diBackFront, 120, 100, 100);
    r.b->AddFootprintPiece(T3DCoord{0, 100, 0}, 0, diBackFront, 120, 100, 100);
    auto p = r.Package();
    p->rollAxis = diBackFront;
    const TRandomWalk start = r.b->randomWalk;
    tShift first;
    bool moved = false;
    EXPECT_TRUE(r.check->FindShift(*p, T3DCoord{0, 50, 0}, first, moved));
    EXPECT_TRUE(moved);
    EXPECT_NEAR(first.dl, 0, 1e-9);
    EXPECT_NEAR(first.dw, 0, 1e-9);
    // The third roll's centre lies 50 sideways from both others and must be 100 away from each,
    // two radii, so it rises by the root of 100 * 100 - 50 * 50, about 86.6.
    EXPECT_NEAR(first.dh, std::sqrt(100.0 * 100 - 50 * 50), 1e-9);
    TRandomWalk once = start;
    once.NextRandom();
    EXPECT_EQ(r.b->randomWalk.randomIndex, once.randomIndex);

    // Put back to the state before the first call: the same draw must lead to exactly the same
    // shift, hence the comparison without tolerance.
    r.b->randomWalk = start;
    tShift again;
    r.check->FindShift(*p, T3DCoord{0, 50, 0}, again, moved);
    EXPECT_EQ(again.dl, first.dl);
    EXPECT_EQ(again.dw, first.dw);
    EXPECT_EQ(again.dh, first.dh);
}

// Standing rolls: wherever the ranking sends the third roll, it stands clear of the others inside
// the load space, and the same walk state sends it to the same place.
TEST(OverlapCheck, StandingRollMovesClearOfTheOthers) {
    for (const bool rule : {false, true}) {
        SCOPED_TRACE(rule);
        Resolver r(100, 100, 150);
        r.m.bd.onlyRolls = true;
        r.m.c->settings.rollloadingrule = rule ? 1 : 0;
        r.b->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, diBottomTop, 100, 100, 150);
        r.b->AddFootprintPiece(T3DCoord{0, 100, 0}, 0, diBottomTop, 100, 100, 150);
        auto p = r.Package();
        p->rollAxis = diBottomTop;
        // The walk moves on from one round to the next, so the five rounds rank the positions with
        // different draws, while each round is itself run twice from the same state.
        for (int i = 0; i < 5; ++i) {
            const TRandomWalk start = r.b->randomWalk;
            tShift s;
            bool moved = false;
            EXPECT_TRUE(r.check->FindShift(*p, T3DCoord{20, 50, 0}, s, moved));
            ASSERT_TRUE(moved);
            ASSERT_TRUE(s.Possible());
            // The shape is placed at the start position plus the shift, to be tested for overlap
            // and fit independently of the resolver.
            t3DShape at(100, 100, 150, T3DCoord{20 + s.dl, 50 + s.dw, s.dh}, diBottomTop, 0);
            EXPECT_FALSE(AnyShapeOverlaps(at, r.b->supportPieces));
            EXPECT_TRUE(r.b->space.FullyContains(at));
            const TRandomWalk after = r.b->randomWalk;
            r.b->randomWalk = start;
            tShift again;
            r.check->FindShift(*p, T3DCoord{20, 50, 0}, again, moved);
            EXPECT_EQ(again.dl, s.dl);
            EXPECT_EQ(again.dw, s.dw);
            EXPECT_EQ(again.dh, s.dh);
            EXPECT_EQ(r.b->randomWalk.randomIndex, after.randomIndex);
        }
    }
}

TEST(OverlapCheck, WithinContainerProfile) {
    struct Case {
        const char* name;
        T3DCoord at;
        bool ok;
    };
    // The package measures 100 x 80 x 50, so the last positions that fit are 1000 - 100, 240 - 80
    // and 260 - 50. Touching the walls is allowed, and one unit more in any direction is not.
    const Case cases[] = {
        {"inside", {900, 160, 210}, true},
        {"past the front", {901, 0, 0}, false},
        {"past the side", {0, 161, 0}, false},
        {"past the ceiling", {0, 0, 211}, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Resolver r;
        t3DSpace s(100, 80, 50, k.at);
        EXPECT_EQ(r.check->WithinContainerProfile(s), k.ok);
    }
}

// Standing rolls 100 across: one placed ahead of the candidate position, at the left.
TEST(OverlapCheck, StandingRollOrderAndNeighbours) {
    Resolver r(100, 100, 150);
    tOverlapInfo& ahead = r.b->AddFootprintPiece(T3DCoord{300, 0, 0}, 0, diBottomTop, 100, 100, 150);
    // The order key of the roll already standing further ahead. A standing roll behind it with key
    // 3 is refused, while 2.9 counts as 2 and passes; the shape that is not round is not held to
    // this order.
    ahead.sequence = 2;
    t3DShape right(100, 100, 150, T3DCoord{200, 120, 0}, diBottomTop, 0);
    t3DShape lying(100, 100, 150, T3DCoord{200, 120, 0}, ShapeNotRound, 0);
    EXPECT_FALSE(r.check->StandingRollOrderOk(right, 3));
    EXPECT_TRUE(r.check->StandingRollOrderOk(right, 2.9));  // the order key counts whole
    EXPECT_TRUE(r.check->StandingRollOrderOk(lying, 3));

    // The roll ahead covers the width from 0 to 100 and leaves 140 of 240 open, enough for a roll
    // of 100. The second one ahead reaches 200, leaving 40, and the upright neighbour is then
    // refused.
    tOverlapInfo& behind = r.b->AddFootprintPiece(T3DCoord{200, 60, 0}, 0, diBottomTop, 100, 100, 150);
    EXPECT_TRUE(r.check->AllowedNeighbour(diBackFront, behind));
    EXPECT_TRUE(r.check->AllowedNeighbour(diBottomTop, behind));
    // A second roll ahead closes the width left open beside the first.
    r.b->AddFootprintPiece(T3DCoord{300, 100, 0}, 0, diBottomTop, 100, 100, 150);
    EXPECT_FALSE(r.check->AllowedNeighbour(diBottomTop, behind));
}

// Ranking roll positions with the quarter-width margin: better by more than a quarter wins
// outright, within a quarter a draw below 0.25 decides, worse never.
TEST(OverlapCheck, IsBetterWithTheQuarterMargin) {
    Resolver r;
    t3DSpace s(100, 80, 50, T3DCoord{});
    // Lower is better. 50 beats 80 by 30 and wins without a draw, 150 loses without one, and 75 is
    // within the margin, so there the draw decides.
    double p = 50;
    TRandomWalk before = r.b->randomWalk;
    EXPECT_TRUE(r.check->IsBetter(p, 80, s));
    EXPECT_EQ(r.b->randomWalk.randomIndex, before.randomIndex);
    p = 150;
    EXPECT_FALSE(r.check->IsBetter(p, 80, s));
    EXPECT_EQ(r.b->randomWalk.randomIndex, before.randomIndex);
    for (int i = 0; i < 8; ++i) {
        TRandomWalk w = r.b->randomWalk;
        // The copied walk foresees the draw, and the small tolerance matches the strict comparison
        // in the resolver.
        const bool expected = w.NextRandom() < 0.25 - 1e-5;
        p = 75;
        EXPECT_EQ(r.check->IsBetter(p, 80, s), expected);
        EXPECT_EQ(r.b->randomWalk.randomIndex, w.randomIndex);
    }
    // Without the margin the candidate is scaled by a draw between 0.8 and 1.2.
    r.b->drawSwitchC = false;
    p = 50;
    // The draw changes p itself, which is passed by reference: 50 ends between 40 and 60, below
    // 100 whatever is drawn.
    EXPECT_TRUE(r.check->IsBetter(p, 100, s));
    EXPECT_GE(p, 40);
    EXPECT_LE(p, 60);
}

TEST(OverlapCheck, ClearanceAlongTheMoveAxis) {
    Resolver r;
    r.b->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, ShapeNotRound, 100, 80, 50);
    t3DShape s(100, 80, 50, T3DCoord{60, 40, 0}, ShapeNotRound, 0);
    // Filled by Clearance with the piece that limits the move, and set back to null when none lies
    // in its path.
    const tOverlapInfo* blocker = nullptr;
    EXPECT_DOUBLE_EQ(r.check->Clearance(diBottomTop, diBackFront, blocker, s), 40);
    EXPECT_EQ(blocker, r.b->footprintPieces[0]);
    EXPECT_DOUBLE_EQ(r.check->Clearance(diBottomTop, diLeftRight, blocker, s), 40);
    r.b->space.length = 150;  // the move would leave the load space
    // Clearing the piece means moving from 60 to 100 and so reaching 200, past the shortened space
    // of 150.
    EXPECT_DOUBLE_EQ(r.check->Clearance(diBottomTop, diBackFront, blocker, s), kImpossibleShift);
    r.b->space.stackLimit = 9;  // few units high: no move upward
    EXPECT_DOUBLE_EQ(r.check->Clearance(diBackFront, diBottomTop, blocker, s), kImpossibleShift);
    // A piece behind on the move axis pulls the shape back against it.
    t3DShape ahead(100, 80, 50, T3DCoord{500, 0, 0}, ShapeNotRound, 0);
    // The shape at 500 is drawn back until it touches the piece's far face at 100, hence a
    // negative distance.
    EXPECT_DOUBLE_EQ(r.check->Clearance(diBottomTop, diBackFront, blocker, ahead), -400);
    // It starts at width 100, past the piece's edge at 80, so the piece is not in its way along
    // the length.
    t3DShape beside(100, 80, 50, T3DCoord{0, 100, 0}, ShapeNotRound, 0);
    EXPECT_DOUBLE_EQ(r.check->Clearance(diBottomTop, diBackFront, blocker, beside), 0);
    EXPECT_EQ(blocker, nullptr);
}

TEST(OverlapCheck, RoundShapeOverlap) {
    Resolver r(100, 100, 100);
    r.b->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, diBottomTop, 100, 100, 100);
    // The round axis is set on the configuration because this check takes the configuration and a
    // position, not a package.
    r.cfg->rollAxis = diBottomTop;
    // Bounding boxes overlap at the corner, the circles do not.
    EXPECT_FALSE(r.check->RoundShapeOverlap(*r.cfg, T3DCoord{80, 80, 0}));
    // Both circles have radius 50, so they overlap when the centres are less than 100 apart. At
    // (80, 80) the distance is about 113, at (60, 0) it is 60.
    EXPECT_TRUE(r.check->RoundShapeOverlap(*r.cfg, T3DCoord{60, 0, 0}));
}

}  // namespace
}  // namespace trv::cle::test
