// Standing rolls whose floor a square grid fills, through the real program in each engine at the
// jobs' own few tries without a gain: every answer passes the independent checker (standing rolls
// as circles in plan) and loads every roll, where staggered rows take one or two fewer. Lying rolls
// nest in the grooves of the rolls below. Rolls whose length and width differ are judged as the
// boxes they are loaded as.
#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class RollFixtures : public PlanFixtures {
protected:
    // Each row in XML and as its JSON twin.
    template <std::size_t N>
    void JudgeWithTwins(const TFixtureRow (&rows)[N]) {
        for (const TFixtureRow& row : rows) {
            Judge(row);
            JudgeJsonTwin(row);
        }
    }

    void JudgeAll() {
        const TFixtureRow rows[] = {
            // 12 rolls 30 across in a truck 120 x 90: 4 x 3 square, 11 staggered.
            {"standing-rolls-square-grid.xml", 0, 1, 10, true},
            // 12 rolls 40 across on a pallet 120 x 80: 3 x 2 square, two levels.
            {"standing-rolls-square-grid-pallet.xml", 0, 1, 10, true},
            // 16 rolls 25 across in 100 x 100: 4 x 4 square, 14 staggered.
            {"standing-rolls-square-grid-25.xml", 0, 1, 10, true},
            // One high, the floor all there is: on a pallet a roll set back by its overhang
            // allowance was pushed round its neighbours into staggered rows.
            // 12 rolls 30 across on 120 x 90 (11 staggered).
            {"standing-rolls-square-grid-pallet-one-high-30.xml", 0, 1, 10, true},
            // 16 rolls 25 across on 100 x 100 (15 staggered).
            {"standing-rolls-square-grid-pallet-one-high-25.xml", 0, 1, 50, true},
            // 30 rolls 20 across on 120 x 100 (28 staggered).
            {"standing-rolls-square-grid-pallet-one-high-20.xml", 0, 1, 20, true},
        };
        for (const TFixtureRow& row : rows) Judge(row);
    }

    // Lying rolls in the grooves of the rolls below on a pallet, each job in XML and as its JSON twin
    // (the XML reader compacts a partial load in height by default, the JSON reader does not): every
    // roll loaded. A roll in a groove stands on two lines, on none of its base.
    void JudgeNested() {
        // 5 rolls 40 across and 120 long that may stand or lie, on 120 x 80 x 120: 6 stand, 2 + 1 + 2
        // lie (was none on the pallet engine, 2 from XML on the container engine).
        const TFixtureRow mayLie{"rolls-may-lie-nested-on-pallet.xml", 0, 1, 20, true};
        // 8 rolls 30 across that only lie, on 100 x 90 x 100: 3 + 2 + 3 (was none and 3).
        const TFixtureRow threeLevels{"lying-rolls-three-levels-pallet.xml", 0, 1, 20, true};
        Judge(mayLie);
        JudgeJsonTwin(mayLie);
        Judge(threeLevels);
        JudgeJsonTwin(threeLevels);
    }

    // 5 rolls 20 across and 80 long on 80 x 40 x 60 whose units stand one high (maxstack 1) or carry
    // 5 kg of their 20: the 2 on the floor, none in their groove (the container engine nested all
    // 5, the pallet engine loaded none), in XML and as JSON twins.
    void JudgeNoNesting() {
        for (const char* file : {"lying-rolls-maxstack-one-no-nesting.xml", "lying-rolls-weight-limit-no-nesting.xml"}) {
            const TFixtureRow row{file, 3, 1, 20, true};
            Judge(row);
            JudgeJsonTwin(row);
        }
    }

    // Lying rolls that may carry no roll in their groove (maxstack 1, or a supported weight below a
    // roll's), each on the floor beside the last: every roll loaded, in XML and as JSON twins. The
    // roll searches ranked a place on or between such rolls, which the support test refuses, over
    // the free floor beside them, and the candidate was lost (3 of 5, 2 of 5, 2 of 4, 4 of 6, 4 of 8).
    void JudgeFloorBesideUnstackable() {
        const TFixtureRow rows[] = {
            // 5 rolls 40 across and 240 long along a truck 200 wide.
            {"lying-rolls-maxstack-one-truck-floor.xml", 0, 1, 20, true},
            // 5 such rolls across a truck 200 deep and 240 wide.
            {"lying-rolls-across-maxstack-one-truck-floor.xml", 0, 1, 20, true},
            // 4 across a truck 160 deep whose rolls carry 10 kg of a roll's 50.
            {"lying-rolls-across-weight-limit-truck-floor.xml", 0, 1, 20, true},
            // 6 rolls 20 across and 120 long on two pallets 120 x 80, free and in layers (8).
            {"lying-rolls-maxstack-one-two-pallets.xml", 0, 2, 20, true},
            {"lying-rolls-maxstack-one-layered-pallets.xml", 0, 2, 20, true},
        };
        JudgeWithTwins(rows);
    }

    // Rolls that may stand or lie whose square grid, standing, fills the floor: every roll stands,
    // in XML and as JSON twins. Every construction laid the first roll down across the width, and
    // no standing roll found a place among lying ones (one left off).
    void JudgeFitStanding() {
        const TFixtureRow rows[] = {
            // 6 rolls 40 across and 80 high on a pallet 120 x 80 x 100: 3 x 2 standing, 5 lying.
            {"rolls-fit-standing-pallet-square.xml", 0, 1, 20, true},
            // 12 rolls 30 across and 90 high in a truck 120 x 90 x 100: 4 x 3 standing, 11 lying.
            {"rolls-fit-standing-truck-square.xml", 0, 1, 20, true},
        };
        JudgeWithTwins(rows);
    }

    // 16 rolls 40 across and 240 long lying in a truck 240 high, across it (120 deep, 240 wide) and
    // along it (240 deep, 120 wide): nested 3 + 2 rows against both walls, each roll on the floor
    // or in a groove (a roll was left leaning on one higher than its centre, floating; across the
    // truck the pallet engine loaded 6 and the container engine 10, never sliding a roll to the
    // front wall). Nested they hold 15, in straight columns of six 18: every roll loaded.
    void JudgeTrucks() {
        for (const char* file : {"lying-rolls-across-truck-nested.xml", "lying-rolls-along-truck-nested.xml"}) {
            const TFixtureRow row{file, 0, 1, 20, true};
            Judge(row);
            JudgeJsonTwin(row);
        }
    }

    // Lying rolls among cartons in a truck, in XML and as JSON twins: a roll off the floor and out of
    // a groove rests on the cartons' tops as a box does, at its probe points. A roll was left leaning
    // on one floor roll with its middle past the edge of a carton row (a third of its base carried),
    // or on a carton's edge.
    void JudgeOnTops() {
        for (const char* file :
             {"lying-roll-past-carton-row-edge.xml", "lying-roll-on-carton-edge.xml", "lying-rolls-among-cartons.xml"}) {
            const TFixtureRow row{file, -1, 1, 20, true};
            Judge(row);
            JudgeJsonTwin(row);
        }
    }

    // Lying rolls of one size straight on each other, each on the crest of the one below, which is
    // its top: both engines build the column (the pallet engine's roll search never took the place
    // straight on a roll: 1 of 2), and the stacking limits count it, as they count what stands on a
    // box. In XML and as JSON twins; the truck 300 x 40 x 80 holds one roll 40 across and 280 long
    // per level.
    void JudgeStraightStacks() {
        const TFixtureRow rows[] = {
            // 2 rolls, no limits.
            {"lying-rolls-straight-column-of-two.xml", 0, 1, 20, true},
            // 2 rolls of 20 kg that carry 25 kg, or stand two high.
            {"lying-rolls-straight-on-roll-weight-limit.xml", 0, 1, 20, true},
            {"lying-rolls-straight-column-maxstack-two.xml", 0, 1, 20, true},
            // Carrying 15 kg, or standing one high, a roll carries none: 1 of 2.
            {"lying-rolls-straight-on-roll-weight-limit-below.xml", 1, 1, 20, true},
            {"lying-rolls-straight-column-maxstack-one.xml", 1, 1, 20, true},
            // 4 such rolls carrying 25 kg in a truck 80 wide: 2 + 2 square (2 of 4 in both engines).
            {"lying-rolls-square-four-weight-limit.xml", 0, 1, 20, true},
        };
        JudgeWithTwins(rows);
    }

    // 6 rolls without limits in a truck 120 wide and 80 high: 3 + 3 square (5, nested 3 + 2), and
    // 6 rolls 90 long along a truck 100 x 120 x 85 (4 across, 5 nested along). The roll searches
    // never took the place straight on a roll as offered.
    void JudgeSquareSix() {
        const TFixtureRow rows[] = {
            {"lying-rolls-square-six-truck.xml", 0, 1, 20, true},
            {"lying-rolls-along-square-six-truck.xml", 0, 1, 20, true},
        };
        JudgeWithTwins(rows);
    }

    // Rolls that may stand or lie whose whole load fits on one axis: every roll loaded, in XML and as
    // JSON twins. The first roll's axis set the whole load: laid across a truck where along it they
    // lie side by side, stood one high where lying two high holds twice as many, laid down where
    // staggered rows of standing rolls fill the floor.
    void JudgeOneAxis(bool palletEngine) {
        const TFixtureRow rows[] = {
            // 3 rolls 40 across and 90 long in a truck 100 deep, 120 wide and 50 high: 3 along, 2 across.
            {"lying-rolls-along-truck-side-by-side.xml", 0, 1, 20, true},
            // The same on a pallet.
            {"lying-rolls-along-pallet-side-by-side.xml", 0, 1, 20, true},
            // 2 rolls 55 long in a truck 60 x 80 x 50: 2 along, 1 across.
            {"lying-rolls-along-short-truck-side-by-side.xml", 0, 1, 20, true},
            // 4 rolls 40 across and 55 long on a pallet 60 x 80 x 80: 2 along and two high, 2 standing.
            {"rolls-lying-two-high-half-pallet.xml", 0, 1, 20, true},
            // The same in layers, 80 and 85 high (the pallet engine nested the third roll between
            // the two below: 3 of 4).
            {"rolls-lying-two-high-layered-half-pallet.xml", 0, 1, 20, true},
            {"rolls-lying-two-high-layered-half-pallet-85.xml", 0, 1, 20, true},
            // 5 rolls 40 across and 90 high on a pallet 120 x 75 x 100: two staggered rows of 3 and 2
            // standing, 3 square, fewer lying.
            {"standing-rolls-staggered-rows-pallet.xml", 0, 1, 20, true},
            // Staggered rows that hold their last roll only at a pitch of one diameter, each row against
            // its wall (a roll nested between two rows 0.73 off its wall set the row drifting: the
            // container engine 8 of 9, the pallet engine 13 of 14).
            // 9 such rolls in a truck 200 x 75 x 100: rows of 5 and 4.
            {"standing-rolls-staggered-rows-truck.xml", 0, 1, 20, true},
            // 14 in a truck 200 x 113 x 100: rows of 5, 4 and 5.
            {"standing-rolls-three-staggered-rows-113-truck.xml", 0, 1, 20, true},
        };
        JudgeWithTwins(rows);
        // The container engine's further rows; the pallet engine's are open faults.
        const TFixtureRow container[] = {
            // 14 such rolls in a truck 200 x 110 x 100: three staggered rows of 5, 4 and 5, 10 square.
            {"standing-rolls-three-staggered-rows-truck.xml", 0, 1, 20, true},
        };
        if (!palletEngine) JudgeWithTwins(container);
    }

    // Lying rolls 40 across and 190 long in a truck two rolls wide (200 x 80 x 80): 2 A of maxstack 1
    // and one B without a limit. A carries nothing, so B goes on the floor beside one A and the other
    // A on B: every roll loaded, in XML and as JSON twins. The container engine laid the two A side
    // by side and left B no place (2 of 3); the pallet engine did so across the truck, where the
    // second A, offered on the first one's top and moved to the floor beside it, took B's place as
    // the box already started.
    void JudgeCarrierFloor() {
        const TFixtureRow rows[] = {
            {"lying-rolls-maxstack-one-carrier-floor-truck.xml", 0, 1, 20, true},
            // The same across a truck 80 deep and 200 wide.
            {"lying-rolls-across-maxstack-one-carrier-floor-truck.xml", 0, 1, 20, true},
            // The same with the product ids swapped: the one-high rolls B, the carrier A.
            {"lying-rolls-across-maxstack-one-carrier-ids-swapped-truck.xml", 0, 1, 20, true},
        };
        JudgeWithTwins(rows);
    }

    // Lying rolls straight on the crests of the rolls below where a nest between two of them takes
    // the place of two, each job in XML and as its JSON twin. A of maxstack 1 and B, 40 across and
    // 190 long, in a truck 80 high: 4 A and 2 B three lanes wide, B, B and A on the floor and an A on
    // each B (the pallet engine nested one A between the B: 4 of 6); 5 A and 3 B four lanes wide (6
    // of 8 for 7). Where the height holds one nested level more than straight ones (6 A and 2 B in a
    // truck 110 high: 3 + 2 + 3, straight 3 + 3), the nests stay.
    void JudgeCrestOverNest(bool palletEngine) {
        const TFixtureRow rows[] = {
            {"lying-rolls-maxstack-one-beside-carrier-pair-truck.xml", 1, 1, 20, true},
            {"lying-rolls-maxstack-one-beside-three-carriers-truck.xml", 1, 1, 20, true},
            {"lying-rolls-nested-three-levels-truck.xml", 0, 1, 20, true},
        };
        JudgeWithTwins(rows);
        // 6 rolls 40 across and 55 long on a pallet 60 x 120 x 80 in layers: 3 + 3 straight (the
        // pallet engine 5, nesting; the container engine's is an open fault).
        const TFixtureRow pallet[] = {
            {"rolls-lying-two-high-layered-pallet-120-wide.xml", 0, 1, 20, true},
        };
        if (palletEngine) JudgeWithTwins(pallet);
    }

    // Lying rolls beside cartons whose boxes overlap the rolls' where their circles clear the carton
    // (by 2 cm on pallets of cartons, rolls and standing rolls; touching under the overhang of a
    // carton layer in a truck): every unit loaded and no overlap. In XML and as JSON twins.
    void JudgeBesideCartons() {
        const TFixtureRow rows[] = {
            {"lying-roll-beside-raised-carton-pallets.xml", 0, 3, 20, true},
            {"lying-rolls-under-carton-overhang-truck.xml", 0, 1, 20, true},
            // 4 rolls 40 across and 80 long that may lie and 4 upright cubes of 40 on a pallet
            // 120 x 80 x 100, all loaded (the pallet engine laid rolls down beside the cubes: 7 of 8).
            {"rolls-laid-down-beside-cartons-pallet.xml", 0, 1, 20, true},
            // A carton 280 x 40 x 40 and 3 rolls 40 across and 280 long in a truck 300 x 120 x 120:
            // the carton and two rolls fill the floor's three lanes, the third on them (the container
            // engine sent a roll offered on the floor beside the carton 200 up and left 80 of the
            // floor's width empty: 3 of 4).
            {"lying-rolls-beside-carton-floor-lanes.xml", 0, 1, 20, true},
        };
        JudgeWithTwins(rows);
    }

    // Lying rolls 40 across and 100 long of two stack codes, X and Y, in a space 78 high: two on the
    // floor and a third only in their groove. A roll in a groove stands on the rolls below as on a
    // top, so their codes must let it: where the job's matrix (or the container's same-code-only
    // rule) keeps Y off X, one roll stays unloaded (the pallet engine nested it all the same), where
    // the matrix lets it, all three load. A chain of codes (C on B on A, never C on A) three levels
    // high loads whole. In XML and as JSON twins.
    void JudgeGrooveCodes() {
        const TFixtureRow rows[] = {
            {"lying-roll-groove-code-refused-truck.xml", 1, 1, 20, true},
            {"lying-roll-groove-code-refused-across-truck.xml", 1, 1, 20, true},
            {"lying-roll-groove-code-refused-pallet.xml", 1, 1, 20, true},
            {"lying-roll-groove-same-code-only-truck.xml", 1, 1, 20, true},
            {"lying-roll-groove-same-code-only-pallet.xml", 1, 1, 20, true},
            {"lying-roll-groove-code-allowed-truck.xml", 0, 1, 20, true},
            {"lying-rolls-code-chain-three-levels-truck.xml", 0, 1, 20, true},
        };
        JudgeWithTwins(rows);
    }

    // Rolls 40 x 40 x 40, as long as they are round, that may stand or lie: lying along the length,
    // across and standing have one size, so only the axis tells their configurations apart. Merged,
    // a block carried one axis into the answer and was nested by another (rolls overlapping and
    // floating in a truck, both engines). In trucks, among cartons, of two codes, and on pallets in
    // layers, where only the answer's orientation tells their axis; in XML and as JSON twins.
    void JudgeCubeRolls() {
        const TFixtureRow rows[] = {
            {"cube-rolls-truck.xml", -1, 1, 20, true},
            {"cube-rolls-two-codes-truck.xml", -1, 1, 20, true},
            {"cube-rolls-among-cartons-truck.xml", 0, 1, 20, true},
            {"cube-rolls-layered-pallet.xml", 0, 1, 20, true},
            {"cube-rolls-mixed-layers-two-pallets.xml", 0, 2, 20, true},
            // Lying across, nested along the length: sound, once read by the checker as standing
            // and overlapping.
            {"cube-rolls-layered-two-pallets.xml", 0, 2, 20, true},
        };
        JudgeWithTwins(rows);
    }

    // Rolls whose length differs from their width (a roll's diameter): no circle across any axis,
    // loaded as the boxes they fill. Each job in XML and as its JSON twin; every roll fits.
    void JudgeNotRound() {
        const TFixtureRow rows[] = {
            // 3 rolls 200 long end to end in a truck 600 long.
            {"lying-rolls-end-to-end.xml", 0, 1, 20, true},
            // One roll 200 long that fits only across a truck 50 deep and 600 wide.
            {"lying-roll-across-only.xml", 0, 1, 20, true},
            // 24 rolls 100 x 50 x 50 on the floor of a truck 50 high (were overlapping blocks).
            {"lying-rolls-one-layer-truck.xml", 0, 1, 20, true},
            // 3 rolls 200 long on end, one on the other in a column 600 high (were overlapping).
            {"rolls-on-end-column.xml", 0, 1, 20, true},
            // 12 rolls 100 long only on end: 3 x 2 on a pallet 120 x 80, two high.
            {"rolls-on-end-only-pallet.xml", 0, 1, 20, true},
            // 20 rolls 100 x 30 x 30 in a truck 56 high: one row of 4 across (were overlapping).
            {"lying-rolls-low-truck-one-row.xml", 0, 1, 20, true},
        };
        JudgeWithTwins(rows);
    }
};

TEST_F(RollFixtures, PalletEngine) {
    Start("MPE");
    JudgeAll();
}

TEST_F(RollFixtures, ContainerEngine) {
    Start("");
    JudgeAll();
}

TEST_F(RollFixtures, NestedPalletEngine) {
    Start("MPE");
    JudgeNested();
    JudgeNoNesting();
}

TEST_F(RollFixtures, NestedContainerEngine) {
    Start("");
    JudgeNested();
    JudgeNoNesting();
}

TEST_F(RollFixtures, TruckPalletEngine) {
    Start("MPE");
    JudgeTrucks();
}

TEST_F(RollFixtures, TruckContainerEngine) {
    Start("");
    JudgeTrucks();
}

TEST_F(RollFixtures, FloorBesideUnstackablePalletEngine) {
    Start("MPE");
    JudgeFloorBesideUnstackable();
}

TEST_F(RollFixtures, FloorBesideUnstackableContainerEngine) {
    Start("");
    JudgeFloorBesideUnstackable();
}

TEST_F(RollFixtures, FitStandingPalletEngine) {
    Start("MPE");
    JudgeFitStanding();
}

TEST_F(RollFixtures, FitStandingContainerEngine) {
    Start("");
    JudgeFitStanding();
}

TEST_F(RollFixtures, OnTopsPalletEngine) {
    Start("MPE");
    JudgeOnTops();
}

TEST_F(RollFixtures, OnTopsContainerEngine) {
    Start("");
    JudgeOnTops();
}

TEST_F(RollFixtures, NotRoundPalletEngine) {
    Start("MPE");
    JudgeNotRound();
}

TEST_F(RollFixtures, NotRoundContainerEngine) {
    Start("");
    JudgeNotRound();
}

TEST_F(RollFixtures, GrooveCodesPalletEngine) {
    Start("MPE");
    JudgeGrooveCodes();
    JudgeCubeRolls();
}

TEST_F(RollFixtures, GrooveCodesContainerEngine) {
    Start("");
    JudgeGrooveCodes();
    JudgeCubeRolls();
}

TEST_F(RollFixtures, OneAxisPalletEngine) {
    Start("MPE");
    JudgeOneAxis(true);
    JudgeCarrierFloor();
}

TEST_F(RollFixtures, OneAxisContainerEngine) {
    Start("");
    JudgeOneAxis(false);
    JudgeCarrierFloor();
}

TEST_F(RollFixtures, StraightStacksPalletEngine) {
    Start("MPE");
    JudgeCrestOverNest(true);
    JudgeStraightStacks();
    JudgeSquareSix();
    JudgeBesideCartons();
}

TEST_F(RollFixtures, StraightStacksContainerEngine) {
    Start("");
    JudgeCrestOverNest(false);
    JudgeStraightStacks();
    JudgeSquareSix();
    JudgeBesideCartons();
}

}  // namespace
}  // namespace trv::plan_fixtures
