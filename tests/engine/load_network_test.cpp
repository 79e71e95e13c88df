// The load network of footprint pieces shared by both engines' construction: weights passed down
// by share and by contact area, the shaped-piece rule of each engine, and the capacities and
// pressure limits recomputed upward.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <vector>

#include "engine/load_network.hpp"
#include "model/opt_info.hpp"
#include "packing/box_fixture.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"
#include "packing/package_info.hpp"

namespace trv {
namespace {

// A piece list over a container that allows no height difference between a top and a bottom.
struct Net {
    TXMLOptInfo options;
    TContainerInfo container{options};
    TObjList<tOverlapInfo> pieces;
    std::vector<tOverlapInfo*> refs;
    std::vector<tOverlapInfo*> shapes;

    Net() {
        container.savedHeight = 300;
        container.settings.maxsupportheightdiff = 0;
        container.settings.maxsupportheightdiffattop = 0;
    }
    tOverlapInfo& Add(const T3DCoord& at, double l, double w, double h, double capacity = 1000) {
        pieces.Add(std::make_unique<tOverlapInfo>(at, 0, kNotRound, l, w, h));
        tOverlapInfo& p = *pieces.Last();
        p.weightBudget = capacity;
        shapes.push_back(&p);
        return p;
    }
    tLoadNetwork Network() { return tLoadNetwork(pieces, refs); }
};

// A bottom piece carries two pieces whose support lies 3:1 under a unit standing across both; the
// unit's weight is shared 3:1 and then passed on whole to the bottom piece.
TEST(LoadNetwork, SharesThreeToOneAndPassesDownTheChain) {
    Net n;
    tOverlapInfo& base = n.Add(T3DCoord{0, 0, 0}, 100, 40, 10);
    tOverlapInfo& big = n.Add(T3DCoord{0, 0, 10}, 75, 40, 10);
    tOverlapInfo& small = n.Add(T3DCoord{75, 0, 10}, 25, 40, 10);
    n.Network().LinkNewPieces(n.container);
    ASSERT_EQ(big.supportsBelow.size(), 1u);
    EXPECT_DOUBLE_EQ(base.areaAbove, 100 * 40);

    n.Network().ShareUnitWeight(n.shapes, T3DCoord{0, 0, 20}, T3DCoord{100, 40, 30}, 0, 400,
                                tShapedShare::LowerToArea);
    n.Network().PassPendingWeights();
    EXPECT_DOUBLE_EQ(big.weightBudget, 1000 - 300);
    EXPECT_DOUBLE_EQ(small.weightBudget, 1000 - 100);
    EXPECT_DOUBLE_EQ(base.weightBudget, 1000 - 400);
    for (const auto& p : n.pieces) EXPECT_DOUBLE_EQ(p->pendingWeight, 0);

}

// From a linked piece on top, weight follows the contact areas down the chain.
TEST(LoadNetwork, PassesWeightDownByContactArea) {
    Net n;
    tOverlapInfo& base = n.Add(T3DCoord{0, 0, 0}, 100, 40, 10);
    tOverlapInfo& big = n.Add(T3DCoord{0, 0, 10}, 75, 40, 10);
    tOverlapInfo& small = n.Add(T3DCoord{75, 0, 10}, 25, 40, 10);
    tOverlapInfo& top = n.Add(T3DCoord{0, 0, 20}, 100, 40, 10);
    n.Network().LinkNewPieces(n.container);
    ASSERT_EQ(top.supportsBelow.size(), 2u);
    EXPECT_DOUBLE_EQ(top.areaBelow, 100 * 40);
    n.Network().PassWeightDown(top, 40);
    EXPECT_DOUBLE_EQ(big.weightBudget, 1000 - 30);
    EXPECT_DOUBLE_EQ(small.weightBudget, 1000 - 10);
    EXPECT_DOUBLE_EQ(base.weightBudget, 1000 - 40);
    EXPECT_DOUBLE_EQ(top.weightBudget, 1000);
}

// A bar of a structured top bears only on its carrying part.
TEST(LoadNetwork, NothingCarriesInsideTheUnitPassesNoWeight) {
    Net n;
    tOverlapInfo& below = n.Add(T3DCoord{0, 0, 0}, 100, 40, 10);
    below.partPiece = true;
    below.supportRect = tPieceRect{100, 0, 40, 0};  // no carrying part at all
    n.Network().ShareUnitWeight(n.shapes, T3DCoord{0, 0, 10}, T3DCoord{100, 40, 20}, 0, 400,
                                tShapedShare::RaiseToArea);
    n.Network().PassPendingWeights();
    EXPECT_DOUBLE_EQ(below.weightBudget, 1000);
    EXPECT_FALSE(std::isnan(below.weightBudget));
    EXPECT_TRUE(n.refs.empty());
}

// Piece A (0-60) overhangs what carries it by 10 (a unit may stand on 0-50 of it), B (60-100)
// does not. Weight put on A's overhang still rests on A, which passes it on to its own supports:
// a unit on 40-100 loads A by its 20 of contact and B by 40, whether shared as it is placed,
// judged before it is, or passed down from a piece linked on top.
TEST(LoadNetwork, PlainPieceTakesWeightOverItsOverhang) {
    Net n;
    tOverlapInfo& a = n.Add(T3DCoord{0, 0, 0}, 60, 40, 10);
    tOverlapInfo& b = n.Add(T3DCoord{60, 0, 0}, 40, 40, 10);
    a.supportRect = tPieceRect{0, 50, 0, 40};
    const T3DCoord start{40, 0, 10}, end{100, 40, 20};

    n.Network().ShareUnitWeight(n.shapes, start, end, 0, 60, tShapedShare::LowerToArea);
    EXPECT_DOUBLE_EQ(a.weightBudget, 1000 - 20);
    EXPECT_DOUBLE_EQ(b.weightBudget, 1000 - 40);

    // The same unit judged before it is placed: A may take 19 more, so 20 of it does not fit.
    a.weightBudget = 19;
    b.weightBudget = 1000;
    auto box = boxfix::MakeBox(60, 40, 10);
    tConfigInfo& cfg = boxfix::AddConfig(*box, 60, 40, 10);
    cfg.weight = cfg.stackWeight = 60;
    const auto package = boxfix::MakeBlock(*box, cfg, 1, 1, 1);
    package->StoredSlots()[0].atBottom = true;
    std::vector<tOverlapInfo*> below;
    std::vector<double> charges;
    EXPECT_FALSE(tLoadNetwork::UnitSharesFit(n.shapes, *package, start, 0, tShapedShare::LowerToArea, true, below,
                                             charges));
    a.weightBudget = 20;
    EXPECT_TRUE(tLoadNetwork::UnitSharesFit(n.shapes, *package, start, 0, tShapedShare::LowerToArea, true, below,
                                            charges));

    a.weightBudget = b.weightBudget = 1000;
    tOverlapInfo& top = n.Add(start, 60, 40, 10);
    n.Network().LinkNewPieces(n.container);
    ASSERT_EQ(top.supportsBelow.size(), 2u);
    EXPECT_DOUBLE_EQ(top.areaBelow, 60 * 40);
    EXPECT_DOUBLE_EQ(a.areaAbove, 20 * 40);
    n.Network().PassWeightDown(top, 60);
    EXPECT_DOUBLE_EQ(a.weightBudget, 1000 - 20);
    EXPECT_DOUBLE_EQ(b.weightBudget, 1000 - 40);
}

// A Perimeter unit 40 x 40 (side bars 40 x 15, back and front bars 5 x 10, each bearing a quarter
// of 1600): the pallet engine lowers a bar's share to its bearing area, the container engine raises it.
TEST(LoadNetwork, ShapedPieceShareByEngine) {
    struct Case {
        tShapedShare rule;
        double side, end;  // weight taken by a side bar and by a back or front bar
    };
    const Case cases[] = {
        {tShapedShare::LowerToArea, 90.0 * 400 / 900, 90.0 * 50 / 900},
        {tShapedShare::RaiseToArea, 90.0 * 600 / 2000, 90.0 * 400 / 2000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.rule));
        auto box = boxfix::MakeBox(40, 40, 30);
        box->topType = ttPerimeter;
        tConfigInfo& cfg = boxfix::AddConfig(*box, 40, 40, 30);
        Net n;
        const T3DCoord parts[] = {{0, 0, 0}, {0, 15, 0}, {0, 25, 0}, {35, 15, 0}};
        const double dims[][2] = {{40, 15}, {5, 10}, {40, 15}, {5, 10}};
        for (int i = 0; i < 4; ++i) {
            tOverlapInfo& p = n.Add(parts[i], dims[i][0], dims[i][1], 30, 100);
            p.config = &cfg;
            p.footArea = 400;
        }
        n.Network().ShareUnitWeight(n.shapes, T3DCoord{0, 0, 30}, T3DCoord{40, 40, 60}, 0, 90, c.rule);
        EXPECT_NEAR(n.pieces[0]->weightBudget, 100 - c.side, 1e-9);
        EXPECT_NEAR(n.pieces[2]->weightBudget, 100 - c.side, 1e-9);
        EXPECT_NEAR(n.pieces[1]->weightBudget, 100 - c.end, 1e-9);
        EXPECT_NEAR(n.pieces[3]->weightBudget, 100 - c.end, 1e-9);
    }
}

// A weak bottom piece limits what may still go on every piece above it, level by level.
TEST(LoadNetwork, CapacityLimitFlowsUpward) {
    Net n;
    tOverlapInfo& base = n.Add(T3DCoord{0, 0, 0}, 100, 40, 10, 100);
    tOverlapInfo& mid = n.Add(T3DCoord{0, 0, 10}, 100, 40, 10);
    tOverlapInfo& top = n.Add(T3DCoord{50, 0, 20}, 50, 40, 10);
    n.refs.push_back(&base);  // as a placement charging it leaves it
    n.Network().LinkNewPieces(n.container);
    EXPECT_DOUBLE_EQ(mid.loadRatioCap, 100.0 / 4000);
    EXPECT_DOUBLE_EQ(mid.weightBudget, 100);
    // The top piece covers half of the middle one, which lends it its whole remaining capacity.
    EXPECT_DOUBLE_EQ(top.loadRatioCap, 100.0 / 2000);
    EXPECT_DOUBLE_EQ(top.weightBudget, 100);
    EXPECT_TRUE(n.refs.empty());
}

// The parts of a structured whole share its capacity; a piece on two bars gets the pressure limit
// of a bar's half and its capacity from the area it rests on.
TEST(LoadNetwork, StructuredWholeSplitsItsCapacityOverItsParts) {
    Net n;
    tOverlapInfo& whole = n.Add(T3DCoord{0, 0, 0}, 100, 40, 10, 400);
    whole.outline = true;
    whole.supportPieceCount = 2;
    for (const double w : {0.0, 30.0}) {
        tOverlapInfo& bar = n.Add(T3DCoord{0, w, 0}, 100, 10, 10, 200);
        bar.partPiece = true;
        bar.parentPiece = &whole;
    }
    tOverlapInfo& up = n.Add(T3DCoord{0, 0, 10}, 100, 40, 10);
    n.Network().LinkNewPieces(n.container);
    ASSERT_EQ(up.supportsBelow.size(), 2u);
    EXPECT_TRUE(whole.supportsBelow.empty());
    EXPECT_DOUBLE_EQ(n.pieces[1]->weightBudget, 200);
    EXPECT_DOUBLE_EQ(up.loadRatioCap, 200.0 / 1000);
    EXPECT_DOUBLE_EQ(up.weightBudget, 400);

    // A unit on the upper piece: the weight reaches the bars and the whole.
    n.Network().PassWeightDown(up, 100);
    EXPECT_DOUBLE_EQ(n.pieces[1]->weightBudget, 150);
    EXPECT_DOUBLE_EQ(n.pieces[2]->weightBudget, 150);
    EXPECT_DOUBLE_EQ(whole.weightBudget, 300);
}

// Two units of 33 side by side, 34 long, over two pieces 32 long that carry 33 each: spread over
// the package the pieces take 33 each, but the second unit overhangs the second piece and puts all
// its weight on it (plus 2/34 of the first unit's).
TEST(LoadNetwork, UnitSharesCountTheUnitThatOverhangs) {
    struct Case {
        double budget;
        bool fits;
    };
    for (const Case& c : {Case{33, false}, Case{34.95, true}}) {
        SCOPED_TRACE(c.budget);
        auto box = boxfix::MakeBox(34, 40, 10);
        tConfigInfo& cfg = boxfix::AddConfig(*box, 34, 40, 10);
        cfg.weight = cfg.stackWeight = 33;
        auto package = boxfix::MakeBlock(*box, cfg, 2, 1, 1);
        for (int32_t i = 0; i < package->slotCount; ++i) package->StoredSlots()[i].atBottom = true;
        Net n;
        n.Add(T3DCoord{0, 0, 0}, 32, 40, 10, c.budget);
        n.Add(T3DCoord{32, 0, 0}, 32, 40, 10, c.budget);
        std::vector<tOverlapInfo*> below;
        std::vector<double> charges;
        EXPECT_EQ(tLoadNetwork::UnitSharesFit(n.shapes, *package, T3DCoord{0, 0, 10}, 0, tShapedShare::RaiseToArea,
                                              true, below, charges),
                  c.fits);
        ASSERT_EQ(charges.size(), 2u);
        EXPECT_NEAR(charges[0], 33.0 * 32 / 34, 1e-9);
        EXPECT_NEAR(charges[1], 33.0 * 2 / 34 + 33, 1e-9);
        // Nothing is charged yet.
        EXPECT_DOUBLE_EQ(n.pieces[1]->weightBudget, c.budget);
    }
}

// A box slid in under a placed piece would carry it: its top meets the piece's bottom (within the
// allowed step) over part of its footprint.
TEST(LoadNetwork, UnderPlacedPieceFindsWhatRestsOnTheBox) {
    struct Case {
        const char* name;
        T3DCoord start, end;
        double step;
        bool under;
    };
    const Case cases[] = {
        {"half under the overhang", {20, 0, 0}, {60, 40, 10}, 0, true},
        {"beside it, touching", {40, 0, 0}, {80, 40, 10}, 0, false},
        {"a gap of 1 above the box", {20, 0, 0}, {60, 40, 9}, 0, false},
        {"a gap of 1 within the step", {20, 0, 0}, {60, 40, 9}, 2, true},
        {"reaching into the piece", {20, 0, 0}, {60, 40, 11}, 0, false},
    };
    Net n;
    n.Add(T3DCoord{0, 0, 10}, 40, 40, 10);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(tLoadNetwork::UnderPlacedPiece(n.shapes, c.start, c.end, c.step), c.under);
    }
}

// Weight put on a box reaches a limit when something below it limits its load or stands, through
// others, on something that does; next to that, only unlimited pieces down to the floor.
TEST(LoadNetwork, BearsOnLimitFollowsTheStackDown) {
    auto box = boxfix::MakeBox(40, 40, 10);
    tConfigInfo& weak = boxfix::AddConfig(*box, 40, 40, 10);
    weak.maxSupportedWeight = 50;
    Net n;
    tOverlapInfo& limited = n.Add(T3DCoord{0, 0, 0}, 40, 40, 10);
    limited.config = &weak;
    n.Add(T3DCoord{40, 0, 0}, 40, 40, 10);
    tOverlapInfo& onLimited = n.Add(T3DCoord{0, 0, 10}, 40, 40, 10);
    tOverlapInfo& onFree = n.Add(T3DCoord{40, 0, 10}, 40, 40, 10);
    n.Network().LinkNewPieces(n.container);
    EXPECT_TRUE(limited.bearsOnLimit);
    EXPECT_TRUE(onLimited.bearsOnLimit);
    EXPECT_FALSE(onFree.bearsOnLimit);
    EXPECT_TRUE(tLoadNetwork::BearsOnLimit(n.shapes, T3DCoord{0, 0, 20}, T3DCoord{40, 40, 30}, 0));
    EXPECT_FALSE(tLoadNetwork::BearsOnLimit(n.shapes, T3DCoord{40, 0, 20}, T3DCoord{80, 40, 30}, 0));
    // Across both stacks: one of them reaches the limit.
    EXPECT_TRUE(tLoadNetwork::BearsOnLimit(n.shapes, T3DCoord{20, 0, 20}, T3DCoord{60, 40, 30}, 0));
    // On the floor nothing below limits anything.
    EXPECT_FALSE(tLoadNetwork::BearsOnLimit(n.shapes, T3DCoord{80, 0, 0}, T3DCoord{120, 40, 10}, 0));
}

}  // namespace
}  // namespace trv
