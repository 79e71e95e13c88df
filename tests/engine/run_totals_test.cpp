/*
 * Checks how the totals of two runs are compared, and how one product at a time is taken out of a
 * load and put back. The comparison table feeds hand-made totals to RunIsBetter. The leave-out
 * test passes one tRunTotals through its calls: after Start, a successful Choose enters the
 * product's own-box figures there, and Restore removes them before the next Choose.
 */
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "engine/run_totals.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "packing/box_data.hpp"
#include "packing/box_fixture.hpp"

namespace trv {
namespace {

tRunTotals Totals(double loaded, int32_t containers, double containerVolume, double cost, double space,
               int32_t ownBoxes = 0, double ownVolume = 0) {
    tRunTotals t;
    t.loadedVolume = loaded;
    t.containers = containers;
    t.containerVolume = containerVolume;
    t.shippingCost = cost;
    t.usedSpace = space;
    t.ownBoxCount = ownBoxes;
    t.ownBoxVolume = ownVolume;
    return t;
}

TEST(RunIsBetter, DecidesByTheFirstRuleThatDiffers) {
    tGData g;
    // Half of this, 0.005, is the volume tolerance: 100.004 against 100 ties, and that run then
    // loses with 4 containers against 3.
    g.gap = 0.01;
    const tRunTotals base = Totals(100, 3, 300, 50, 900);
    struct tCase {
        const char* name;
        tRunTotals cur;
        bool flexi;
        bool better;
    };
    // Several rows give worse values to the rules after the deciding one, which fixes the order:
    // volume including own boxes, containers plus own boxes, containers alone, container volume,
    // then cost, or used space under flexi. 2 containers and 2 own boxes make 4 against 3 and lose
    // despite less container volume.
    const std::vector<tCase> cases = {
        {"more volume wins over everything else", Totals(101, 9, 999, 99, 9999), false, true},
        {"less volume loses", Totals(99, 1, 1, 1, 1), false, false},
        {"volume within half the gap ties", Totals(100.004, 4, 300, 50, 900), false, false},
        {"own-box volume counts as loaded", Totals(90, 3, 300, 50, 900, 1, 11), false, true},
        {"fewer containers and shipments", Totals(100, 2, 400, 90, 990), false, true},
        {"a shipment counts like a container", Totals(100, 2, 200, 10, 10, 2, 0), false, false},
        {"same total, fewer containers", Totals(100, 2, 400, 90, 990, 1, 0), false, true},
        {"less container volume", Totals(100, 3, 299, 90, 990), false, true},
        {"cheaper wins the tie", Totals(100, 3, 300, 49, 990), false, true},
        {"cost within 1e-5 is no better", Totals(100, 3, 300, 50 - 1e-6, 1), false, false},
        {"flexi fit: less used space wins", Totals(100, 3, 300, 90, 899), true, true},
        {"flexi fit: cost no longer counts", Totals(100, 3, 300, 10, 900), true, false},
        {"a full tie keeps the best", base, false, false},
    };
    for (const auto& tc : cases) {
        SCOPED_TRACE(tc.name);
        EXPECT_EQ(RunIsBetter(tc.cur, base, g, tc.flexi), tc.better);
    }
}

TEST(RunTotals, UnbeatenTotalsLoseToAnyRunAndClearKeepsOwnBoxes) {
    tGData g;
    tRunTotals first = Totals(0, 0, 0, 0, 0);
    tRunTotals best = tRunTotals::Unbeaten();
    best.ClearLoaded();
    EXPECT_FALSE(RunIsBetter(first, best, g, false));  // equal empty runs tie
    tRunTotals t = Totals(5, 1, 2, 3, 4, 7, 8);
    // Totals does not set units or ownBoxUnits, so both get non-zero values here to show which one
    // ClearLoaded resets.
    t.units = 9;
    t.ownBoxUnits = 6;
    t.ClearLoaded();
    EXPECT_EQ(t.ownBoxCount, 7);
    EXPECT_EQ(t.ownBoxUnits, 6);
    EXPECT_EQ(t.units, 0);
    EXPECT_EQ(t.loadedVolume, 0);
}

// bd keeps pointers to opts and g, so they are declared first: built before it and destroyed after
// it.
struct LeaveOutModel {
    TXMLOptInfo opts;
    tGData g;
    tBData bd{&opts, &g};
    tBoxInfo& Add(const char* id, double edge, int32_t quantity, bool ownBox, int32_t ownBoxes) {
        bd.boxes.push_back(boxfix::MakeBox(edge, edge, edge));
        tBoxInfo& b = *bd.boxes.back();
        // The index must equal the position in bd.boxes, since the test uses testBox as that
        // position.
        b.index = static_cast<int32_t>(bd.boxes.size() - 1);
        b.id = id;
        b.unitVolume = edge * edge * edge;
        b.quantity = b.roundQuantity = b.remaining = quantity;
        b.loadableInOwnBox = ownBox;
        b.numOwnBoxes = ownBoxes;
        return b;
    }
};

// The largest own-box product goes first; when leaving it out did not help it comes back with
// its totals, and a product of the same id is not tried either.
TEST(LeaveOut, ChoosesTheLargestAndRestoresWhatItTook) {
    // Unit volumes are 1000, 8000, 27000 and 125. C is the largest but may not go in its own box,
    // so box 1 is chosen first.
    LeaveOutModel m;
    m.Add("A", 10, 4, true, 2);
    m.Add("B", 20, 3, true, 3);
    m.Add("C", 30, 5, false, 1);  // not shippable on its own
    m.Add("B", 5, 2, true, 1);    // same id as box 1
    tLeaveOut lo;
    lo.Start(m.bd);
    tRunTotals t;
    ASSERT_TRUE(lo.Choose(m.bd, t));
    EXPECT_EQ(lo.testBox, 1);
    EXPECT_EQ(m.bd.boxes[1]->roundQuantity, 0);
    EXPECT_EQ(t.ownBoxCount, 3);
    EXPECT_DOUBLE_EQ(t.ownBoxVolume, 3 * 8000.0);

    // Restore needs the same totals that Choose changed, to bring them back to zero.
    lo.Restore(m.bd, t);
    EXPECT_EQ(lo.testBox, -1);
    EXPECT_EQ(m.bd.boxes[1]->roundQuantity, 3);
    EXPECT_EQ(t.ownBoxCount, 0);
    EXPECT_DOUBLE_EQ(t.ownBoxVolume, 0);

    ASSERT_TRUE(lo.Choose(m.bd, t));
    EXPECT_EQ(lo.testBox, 0) << "box 3 shares the id of the restored product";
    lo.Restore(m.bd, t);
    // A and B have been tried, box 3 shares B's id and C is not eligible, so no candidate remains.
    EXPECT_FALSE(lo.Choose(m.bd, t));
}

}  // namespace
}  // namespace trv
