// Profiles the pallet engine once planned short of what fits, through the real program in both
// engines, every answer judged by the independent checker: a ceiling dip over part of the length,
// and a floor level to half its length and then rising (no step allowed, so the level half takes
// all it holds and the slope none), a well across the width between two raised sides, tall
// goods stacked past a ceiling dip, tall goods on the floor past a dip or a hanging lost space,
// layered pallets under a ceiling step, and zones built from another corner over a profile.
#include <initializer_list>
#include <vector>

#include "plan_fixture_harness.hpp"

namespace trv::plan_fixtures {
namespace {

class PalletProfileFixtures : public PlanFixtures {
protected:
    // Each job whole on one container at 20 tries, on one and four threads and as its JSON twin.
    void JudgeWhole(std::initializer_list<const char*> files) {
        for (const char* file : files) {
            SCOPED_TRACE(file);
            const TFixtureRow row{file, 0, 1, 20, true};
            Judge(row);
            Judge(row, "15");
            JudgeJsonTwin(row);
        }
    }

    // Each row in XML and as its JSON twin (which compacts in length).
    void JudgeAll() {
        // A ceiling of 90 from 250 to 350 in a truck 240 high: all 300 cartons.
        const TFixtureRow dip{"ceiling-dip-over-part-of-length.xml", 0, 1, 50, true};
        Judge(dip);
        JudgeJsonTwin(dip);
        // Level to 300, then rising to 30 at 600: the level half takes 180 (5 x 6 x 6 lying).
        const TFixtureRow rising{"floor-rear-slope-no-step.xml", 120, 1, 20, true};
        Judge(rising);
        JudgeJsonTwin(rising);
        // A ceiling of 120 from 200 to 400 over 120 cartons 60 x 40 x 40 and 30 upright 80 x 60 x 100:
        // the tall units' second tier stands on their first past the dip, where the top of the tier
        // reaching under the dip is the only spot; across the width in front view alike.
        for (const char* file :
             {"ceiling-dip-mixed-goods-tier-behind-dip.xml", "ceiling-dip-across-width-mixed-goods.xml"}) {
            SCOPED_TRACE(file);
            const TFixtureRow tier{file, 0, 1, 20, true};
            Judge(tier);
            JudgeJsonTwin(tier);
        }
        // Units taller than a ceiling dip and nothing low enough to stand under it: the floor where
        // the ceiling rises again is room of its own, with no goods in front to reach it from. A
        // dip by steps along the length (a truck 600 long takes 6 before and 6 behind; 300 long,
        // 1 and 1; a pallet), a sloped dip, a dip across the width in front view, and a lost space
        // hanging from the roof over the floor, along the length and across the width: all loaded.
        JudgeWhole({"tall-units-behind-ceiling-dip.xml", "tall-unit-behind-ceiling-dip-short-truck.xml",
                    "pallet-tall-unit-behind-ceiling-dip.xml", "tall-unit-behind-sloped-ceiling-dip.xml",
                    "tall-unit-beside-front-view-ceiling-dip.xml", "tall-unit-behind-hanging-lost-space.xml",
                    "tall-unit-beside-hanging-lost-space.xml"});
        // A pallet 80 wide in front view, a ceiling of 100 from 30 to 50 across it, cartons
        // 60 x 40 x 25: four levels of 2 x 2 under the dip, where blocks cut to part of the width
        // turned levels 3 x 1 (15 of 16; of 20 offered, 12). A step down to 100 at 40 across it: six
        // levels on the high side and four on the low, all 20 (16 with cut blocks).
        const TFixtureRow oneCarton{"pallet-front-view-ceiling-dip-one-carton.xml", 0, 1, 20, true};
        const TFixtureRow moreThanFit{"pallet-front-view-ceiling-dip-more-cartons-than-fit.xml", 4, 1, 20, true};
        const TFixtureRow step{"pallet-front-view-ceiling-step-cartons.xml", 0, 1, 20, true};
        for (const TFixtureRow& row : {oneCarton, moreThanFit, step}) {
            Judge(row);
            Judge(row, "15");
            JudgeJsonTwin(row);
        }
        // A layered pallet 120 x 80 x 100 under a ceiling of 75 over half its length, 13 cartons
        // 60 x 40 x 25: three layers of four under 75 and one more carton where the ceiling is 100
        // (flipped layers, the step at the front; plain layers, the step at the back). Built
        // freely, its first block stood two cartons turned three high and left a strip 20 wide
        // (10 of 13).
        JudgeWhole({"layered-flip-pallet-under-ceiling-step.xml", "layered-pallet-under-ceiling-step-low-at-back.xml"});
        // A pallet 120 x 80 x 150 under a ceiling of 100 from 60 deep, no layers: 4 TALL 60 x 40 x 75
        // upright and 8 cartons 60 x 40 x 25. Two TALL columns side by side at the back, two carton
        // columns four high in front. Columns bounded by the count spread over the whole floor came
        // one TALL high in that footprint, and the two-high column turned 40 x 60 left a strip 20
        // wide (10 of 12; cut to 80 % of the height, 9). The ceiling low over the back half instead
        // (9 of 12). The step across the width in front view loaded whole without the bound too: it
        // guards that the bound reads the profile in that view.
        JudgeWhole({"pallet-ceiling-step-tall-columns-mixed.xml", "pallet-front-step-tall-columns-mixed.xml",
                    "pallet-ceiling-step-low-back-tall-columns.xml"});
        // In front view a floor of 40 at both sides and a well of 120 between them, partial loads on
        // the floor refused: every carton, none over the unfilled well on the raised sides alone.
        JudgeWhole({"floor-well-across-width-no-partial-floor.xml", "floor-well-across-width-300-cartons.xml"});
        // A zone of the job's own built from another corner or from the right over a ceiling or a
        // floor step: the profile turns and mirrors with the zone's frame. Read as given, cartons
        // stood 25 over a ceiling of 75, 120 over one of 120, or sank into a raised floor. A pallet
        // 120 x 80 x 100 (14 cartons 60 x 40 x 25), in front view too (20), and a truck 600 x 240 x
        // 240 stepping at 300 (330 cartons 60 x 40 x 40, of which 270 fit under the ceiling and 300
        // over the floor).
        const TFixtureRow zoneFrames[] = {
            {"zone-from-far-corner-pallet-ceiling-step.xml", 0, 1, 20, true},
            {"zone-turned-pallet-floor-step.xml", 0, 1, 20, true},
            {"zone-turned-from-right-pallet-floor-step.xml", 0, 1, 20, true},
            {"zone-from-right-front-view-pallet-ceiling-step.xml", 0, 1, 20, true},
            {"zone-turned-front-view-pallet-floor-step.xml", 0, 1, 20, true},
            {"zone-from-far-corner-truck-ceiling-step.xml", 60, 1, 20, true},
            {"zone-from-far-corner-right-truck-floor-step.xml", 30, 1, 20, true},
        };
        for (const TFixtureRow& row : zoneFrames) {
            Judge(row);
            JudgeJsonTwin(row);
        }
        // A raised part of the floor where the build starts: the floor in front of the step is
        // floor too. A pallet 120 x 80 x 100 raised 25 over its first 60, with no zone, with a zone
        // in its own frame, from the far corner and, in front view, from the right (14 and 20
        // cartons 60 x 40 x 25); a pallet 120 x 100 x 130 raised 30 over its first 40 (28 cartons
        // 40 x 50 x 25). The candidate set back onto the raised part was lifted there and, shifted
        // clear of the load, hung at that height in front of the step: only the raised part was
        // loaded (6 of 14, 10 of 20, 17 of 28).
        JudgeWhole({"pallet-floor-raised-at-its-start.xml", "zone-pallet-floor-raised-at-its-start.xml",
                    "zone-from-far-corner-pallet-floor-step.xml", "zone-from-right-front-view-pallet-floor-step.xml",
                    "zone-pallet-floor-raised-short-step-small-cartons.xml"});
    }
};

TEST_F(PalletProfileFixtures, ContainerEngine) {
    Start("");
    JudgeAll();
}

TEST_F(PalletProfileFixtures, PalletEngine) {
    Start("MPE");
    JudgeAll();
}

}  // namespace
}  // namespace trv::plan_fixtures
