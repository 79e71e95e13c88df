// Ceiling and floor profiles through the real program, in both engines: a ceiling lower than the
// container throughout plans as the lower container, a floor raised by one height as one that much
// lower, a floor stepping up to the roof at either end (or a lost space across the container there)
// as the shorter container, units stand on a sloping floor only where the floor under them rises by
// no more than the allowed step, and a line that has no such place says why. Every answer passes
// the independent checker.
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class ProfileFixtures : public PlanFixtures {
protected:
    void JudgeAll() {
        const std::vector<TFixtureRow> rows = {
            // A ceiling of 100 in a truck 240 high: the 150 a plain truck 100 high takes.
            {"ceiling-flat-lower-than-container.xml", 150, 1, 20, true},
            // A floor raised by 50 (cartons 60 x 40 x 40) and by 80 (cartons 50 x 30 x 25) in that
            // truck: the 270 and the 600 a plain truck 190 or 160 high takes.
            {"floor-raised-level.xml", 30, 1, 20, true},
            {"floor-raised-80-small-cartons.xml", 2400, 1, 20, true},
            // A floor stepping up to the roof from half the length, at the rear or the front: the
            // 450 cartons 50 x 30 x 25 the plain truck 300 long takes. A lost space across the
            // whole width and height of either half is the same wall.
            {"floor-wall-rear-half.xml", 50, 1, 20, true},
            {"floor-wall-front-half.xml", 50, 1, 20, true},
            {"lost-wall-front-half.xml", 50, 1, 20, true},
            {"lost-wall-rear-half.xml", 50, 1, 20, true},
            // A floor rising 60 over the length (the whole floor, or from half its length) with a
            // step of 10 allowed: a carton's base finds room on it everywhere.
            {"floor-slope-step-allowed.xml", 0, 1, 20, true},
            {"floor-rear-slope-step-allowed.xml", 0, 1, 20, true},
            // The same floor with no step allowed: the sloping half stays empty, soundly.
            {"floor-rear-slope-no-step.xml", -1, 1, 20, true},
            // A ceiling sloping from 150 to 130 over a 2,000 kg unit between two axles and a post,
            // the load compacted in length.
            {"axles-ceiling-slope-post-compact-length.xml", 0, 1, 20, true},
        };
        for (const TFixtureRow& row : rows) Judge(row);
        for (const std::size_t i : {0, 3, 4, 5, 6}) JudgeJsonTwin(rows[i]);
        // A step part way along the truck (cartons 60 x 40 x 40): a floor raised 120 from half the
        // length, and a ceiling dropping to 120 there. The full-height half takes the 180 of a
        // plain truck 300 long, the other the 90 of one 120 high: 270 of 300. A block that ends
        // at the step is as good as any.
        const std::vector<TFixtureRow> steps = {
            {"floor-raised-120-from-half-length.xml", 30, 1, 20, true},
            {"ceiling-step-down-at-half-length.xml", 30, 1, 20, true},
        };
        for (const TFixtureRow& row : steps) {
            Judge(row);
            JudgeJsonTwin(row);
        }
        // The same steps under mixed goods: 120 cartons 60 x 40 x 40 and 30 upright 80 x 60 x 100.
        // The tall units stand two high where the room takes two (a block of two, as the 80 % cut
        // of the container's height once kept them one high and a carton block took the room of
        // their second tier: 145 of 150, in front view 141), the cartons in the rest. A floor
        // raised 120 from half the length and one raised 100 over the right half in front view;
        // a floor raised 120 over the front half, where the first spot lay inside the floor with
        // the room of the whole height (144 of 150); a ceiling dropping to 120 at half the length,
        // and rising there from 120. The pallet engine leaves 2 cartons under the ceiling steps
        // (open-faults.md).
        const bool palletEngine = serverFeatureCode == "MPE";
        const std::vector<TFixtureRow> mixed = {
            {"floor-step-mixed-goods-two-tiers.xml", 0, 1, 20, true},
            {"floor-step-low-rear-mixed-goods.xml", 0, 1, 20, true},
            {"front-view-floor-step-mixed-goods.xml", 0, 1, 20, true},
            {"ceiling-step-mixed-goods-two-tiers.xml", palletEngine ? 2 : 0, 1, 20, true},
            {"ceiling-step-low-front-mixed-goods.xml", palletEngine ? 2 : 0, 1, 20, true},
        };
        for (const TFixtureRow& row : mixed) {
            Judge(row);
            JudgeJsonTwin(row);
        }
        // A floor in front view over the left 40 of a truck 240 wide (cartons 60 x 40 x 40): up to
        // the roof, a side wall, the 300 of the 200 beside it; raised 20, the 320 of the line. Its
        // mirror to the right once read the step as a slope from the left wall: 0 and 50 loaded.
        const std::vector<TFixtureRow> sides = {
            {"front-view-floor-wall-left.xml", 20, 1, 20, true},
            {"front-view-floor-wall-left.json", 20, 1, 20, true},
            {"front-view-floor-raised-left.xml", 0, 1, 20, true},
            // Zones loaded from other corners turn the frame, and a floor along the length comes
            // to run across the width, reversed: a floor raised 40 over the first 200 of the length under zones
            // from corners 3 and 4, and raised 40 from 200 to 400 under a zone from corner 4. All 340
            // cartons fit (the step once read as a slope: 160 and 220); the pallet engine leaves
            // one of the first at 20 tries.
            {"zones-from-corners-floor-raised-rear.xml", palletEngine ? 1 : 0, 1, 20, true},
            {"zone-from-corner-4-floor-raised-mid.xml", 0, 1, 20, true},
        };
        for (const TFixtureRow& row : sides) Judge(row);
        for (const std::size_t i : {2, 3, 4}) JudgeJsonTwin(sides[i]);
        // No step allowed: no part of the sloping floor is level enough, and the line says so: the
        // unit fits the container, so its reason is the floor, not its size. A rise of 6 over a
        // truck's length and of 2 over a pallet's is a slope all the same; the XML answer says it
        // in its warnings.
        JudgeUnloadedReason("floor-slope-no-level-place.json", "floor ");
        JudgeUnloadedReason("floor-slope-6-over-length-no-step.json", "floor ");
        for (const char* file : {"floor-slope-6-over-length-no-step.xml", "floor-slope-pallet-no-step.xml"}) {
            SCOPED_TRACE(file);
            std::string block;
            ASSERT_TRUE(client->Ask("OPTIMIZE " + ReadFixture(file), block, kFixtureAnswerBound)) << "no answer";
            EXPECT_NE(block.find("does not stand on a slope"), std::string::npos) << block;
        }
    }
};

TEST_F(ProfileFixtures, ContainerEngine) {
    Start("");
    JudgeAll();
}

TEST_F(ProfileFixtures, PalletEngine) {
    Start("MPE");
    JudgeAll();
}

}  // namespace
}  // namespace trv::plan_fixtures
