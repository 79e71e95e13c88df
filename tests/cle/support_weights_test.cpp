#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>

#include "cle/build_load.hpp"
#include "load_fixture.hpp"

namespace trv::cle::test {
namespace {

// The units of the bottom level, as the package generation marks them.
std::unique_ptr<tPackageInfo> MarkBottom(std::unique_ptr<tPackageInfo> p) {
    for (tBoxinpack& s : p->StoredSlots()) s.atBottom = s.offH == 0;
    return p;
}

// A construction state over a 1000 x 240 x 260 truck with one 100 x 80 x 50 box type, and plain
// pieces made by hand.
struct Stage {
    LoadModel m;
    tBoxInfo* box = nullptr;
    tConfigInfo* cfg = nullptr;
    tBuildLoad* b = nullptr;

    Stage() {
        box = &m.AddBox(100, 80, 50);
        cfg = &m.AddConfig(*box, 40);
        cfg->stackWeight = 40;
        b = &m.MakeBuildLoad();
        b->space.SetFromContainer(*m.c, false);
    }

    tOverlapInfo& Piece(const T3DCoord& at, double l = 100, double w = 80, double h = 50, double budget = 1000) {
        tOverlapInfo& p = b->AddFootprintPiece(at, 0, ShapeNotRound, l, w, h);
        p.weightBudget = budget;
        return p;
    }

    std::unique_ptr<tPackageInfo> Package(double weight = 40) {
        auto p = MarkBottom(boxfix::MakeBlock(*box, *cfg, 1, 1, 1));
        p->weight = weight;
        p->sequence = 1;
        return p;
    }
};

TEST(SupportExtents, OfAPackageFootprint) {
    struct Case {
        const char* name;
        double minSupport;
        double bottom;
        bool floorProfile;
        int below;  // 0 none, 1 a piece under the back half, 2 the same piece keeping its stack id to itself
        tPieceRect expected;
    };
    const Case cases[] = {
        {"near-full support asked: the package's own", 0.98, 50, false, 1, {100, 200, 0, 80}},
        {"at floor level: the whole floor", 0.75, 0, false, 1, {0, 1000, 0, 240}},
        {"no profile, nothing below: empty", 0.75, 50, false, 0, {200, 100, 80, 0}},
        {"floor profile, nothing below: the package's own", 0.75, 50, true, 0, {100, 200, 0, 80}},
        {"a piece under the back half", 0.75, 50, false, 1, {100, 150, 0, 80}},
        {"a piece of another stack id keeps to itself", 0.75, 50, false, 2, {200, 100, 80, 0}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Stage s;
        s.m.c->settings.minsupportrequired = k.minSupport;
        s.m.c->floorVaries = k.floorProfile;
        if (k.below != 0) {
            tOverlapInfo& p = s.Piece(T3DCoord{50, 0, 0});
            p.stackid = 4;
            p.stackIdOnly = k.below == 2;
        }
        const tPieceRect e = s.b->SupportExtents(T3DCoord{100, 0, k.bottom}, T3DCoord{200, 80, k.bottom + 50}, true,
                                                 true, 5);
        EXPECT_DOUBLE_EQ(e.back, k.expected.back);
        EXPECT_DOUBLE_EQ(e.front, k.expected.front);
        EXPECT_DOUBLE_EQ(e.left, k.expected.left);
        EXPECT_DOUBLE_EQ(e.right, k.expected.right);
    }
}

// A raised piece's carrying region is what the pieces below it carry, clipped to it.
TEST(SupportExtents, RegisteredPieceTakesTheRegionBelow) {
    Stage s;
    s.b->SetupFootprintPiece(s.Piece(T3DCoord{0, 0, 0}, 100, 80, 50), true, true);
    tOverlapInfo& up = s.Piece(T3DCoord{50, 0, 50}, 100, 80, 50);
    s.b->SetupFootprintPiece(up, true, true);
    EXPECT_DOUBLE_EQ(up.supportRect.back, 50);
    EXPECT_DOUBLE_EQ(up.supportRect.front, 100);
    EXPECT_DOUBLE_EQ(up.supportRect.left, 0);
    EXPECT_DOUBLE_EQ(up.supportRect.right, 80);
}

TEST(SupportWeightOk, StackRulesAndBudgets) {
    struct Case {
        const char* name;
        double bottom;
        double weight;
        bool limits;      // some configuration limits the weight on its top
        bool otherStack;  // the piece below keeps its stack id to itself, another one
        bool stable;      // ftrStablePallet
        bool crossing;    // the package lies across the piece
        bool twoPieces;   // the package stands half on each of two pieces
        bool ok;
    };
    const Case cases[] = {
        {"on the floor", 0, 5000, true, true, true, false, false, true},
        {"within the budget", 50, 900, true, false, false, false, false, true},
        {"over the budget", 50, 1100, true, false, false, false, false, false},
        {"over the budget, no limits in the job", 50, 1100, false, false, false, false, false, true},
        {"stack id kept to itself", 50, 10, true, true, false, false, false, false},
        {"stack id kept to itself, no limits", 50, 10, false, true, false, false, false, false},
        {"stable pallet, same longer side", 50, 10, true, false, true, false, false, false},
        {"stable pallet, crossing", 50, 10, true, false, true, true, false, true},
        {"half on each of two pieces", 50, 1900, true, false, false, false, true, true},
        {"half on each, over both", 50, 2100, true, false, false, false, true, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Stage s;
        s.m.bd.heavyStackRisk = k.limits;
        if (k.stable) s.m.SetFeature(ftrStablePallet);
        tOverlapInfo& p = s.Piece(T3DCoord{0, 0, 0});
        p.stackid = k.otherStack ? 8 : -1;
        p.stackIdOnly = k.otherStack;
        T3DCoord at{0, 0, k.bottom};
        auto pkg = s.Package(k.weight);
        if (k.twoPieces) {
            s.Piece(T3DCoord{100, 0, 0});
            at.lcoord = 50;
        }
        if (k.crossing) {
            pkg->length = 60;
            pkg->width = 80;
        }
        EXPECT_EQ(s.b->SupportWeightOk(*pkg, at), k.ok);
    }
}

// Rolls: a piece counted below whose carrying region lies behind the roll gives a supported length
// of 0; the roll's own length stands in rather than a division by it.
TEST(SupportWeightOk, RollsOverAZeroSupportedExtent) {
    Stage s;
    s.m.bd.onlyRolls = true;
    tOverlapInfo& outline = s.Piece(T3DCoord{0, 0, 0}, 200, 80, 50);
    outline.outline = true;
    outline.supportRect = tPieceRect{0, 90, 0, 80};
    tOverlapInfo& bar = s.Piece(T3DCoord{100, 0, 0}, 100, 80, 50, 1000);
    bar.parentPiece = &outline;
    outline.weightBudget = 1000;
    auto pkg = s.Package(100);
    EXPECT_TRUE(s.b->SupportWeightOk(*pkg, T3DCoord{100, 0, 50}));
    bar.weightBudget = 50;
    EXPECT_FALSE(s.b->SupportWeightOk(*pkg, T3DCoord{100, 0, 50}));
}

TEST(PieceIndex, PositionInTheList) {
    Stage s;
    tOverlapInfo& a = s.Piece(T3DCoord{0, 0, 0});
    tOverlapInfo& b = s.Piece(T3DCoord{100, 0, 0});
    tOverlapInfo stray(T3DCoord{}, 0, ShapeNotRound, 1, 1, 1);
    EXPECT_EQ(s.b->PieceIndex(&a), 0);
    EXPECT_EQ(s.b->PieceIndex(&b), 1);
    EXPECT_EQ(s.b->PieceIndex(&stray), -1);
}

// ---- supported-weight bookkeeping ----

void ExpectNoNaN(const tBuildLoad& b) {
    for (const auto& p : b.footprintPieces) {
        EXPECT_FALSE(std::isnan(p->weightBudget));
        EXPECT_FALSE(std::isnan(p->loadRatioCap));
    }
}

TEST(PieceWeights, FloorPlacementChangesNothing) {
    Stage s;
    s.m.bd.heavyStackRisk = true;
    s.Piece(T3DCoord{0, 0, 0});
    auto pkg = s.Package();
    s.b->pieceRefs.push_back(s.b->footprintPieces[0]);
    s.b->DistributePackageWeight(*pkg, T3DCoord{100, 0, 0});
    EXPECT_TRUE(s.b->pieceRefs.empty());
    EXPECT_DOUBLE_EQ(s.b->footprintPieces[0]->weightBudget, 1000);
}

// Two equal pieces on one floor piece; a column of two units stands half on each.
TEST(PieceWeights, HalfOnEachOfTwoPiecesAndOnDown) {
    for (const bool limits : {true, false}) {
        SCOPED_TRACE(limits);
        Stage s;
        s.m.bd.heavyStackRisk = limits;
        tOverlapInfo& floor = s.Piece(T3DCoord{0, 0, 0}, 200, 80, 50);
        tOverlapInfo& a = s.Piece(T3DCoord{0, 0, 50});
        tOverlapInfo& b = s.Piece(T3DCoord{100, 0, 50});
        s.b->PropagateSupportLimits();
        ASSERT_EQ(a.supportsBelow.size(), 1u);
        EXPECT_EQ(a.supportsBelow[0].piece, &floor);
        EXPECT_EQ(floor.piecesAbove.size(), 2u);

        auto column = MarkBottom(boxfix::MakeBlock(*s.box, *s.cfg, 1, 1, 2));
        s.b->DistributePackageWeight(*column, T3DCoord{50, 0, 100});
        const double each = limits ? 40 : 0;  // half of 2 x 40
        EXPECT_DOUBLE_EQ(a.weightBudget, 1000 - each);
        EXPECT_DOUBLE_EQ(b.weightBudget, 1000 - each);
        EXPECT_DOUBLE_EQ(floor.weightBudget, 1000 - 2 * each);
        for (const auto& p : s.b->footprintPieces) EXPECT_DOUBLE_EQ(p->pendingWeight, 0);
        if (limits) {
            EXPECT_EQ(s.b->pieceRefs.size(), 3u);
        }
        ExpectNoNaN(*s.b);
    }
}

// A shaped piece is charged as though the unit covered its whole footprint.
TEST(PieceWeights, ShapedPieceChargedItsWholeFootArea) {
    Stage s;
    s.m.bd.heavyStackRisk = true;
    tBoxInfo& tapered = s.m.AddBox(100, 80, 50);
    tapered.topType = ttTapered;
    tConfigInfo& tc = s.m.AddConfig(tapered);
    tOverlapInfo& shaped = s.Piece(T3DCoord{0, 0, 0});
    shaped.config = &tc;
    tOverlapInfo& plain = s.Piece(T3DCoord{100, 0, 0});
    s.cfg->stackWeight = 152;
    auto pkg = s.Package();
    s.b->DistributePackageWeight(*pkg, T3DCoord{90, 0, 50});
    // Shares 8000 (10 x 80 raised to 100 x 80) and 90 x 80 = 7200 of 15200.
    EXPECT_DOUBLE_EQ(shaped.weightBudget, 1000 - 80);
    EXPECT_DOUBLE_EQ(plain.weightBudget, 1000 - 72);
}

// A bar that bears nothing inside the unit's footprint takes no share and no budget turns NaN.
TEST(PieceWeights, NothingCarriedInsideTheFootprint) {
    Stage s;
    s.m.bd.heavyStackRisk = true;
    tOverlapInfo& p = s.Piece(T3DCoord{0, 0, 0});
    p.partPiece = true;
    p.supportRect = tPieceRect{0, 10, 0, 80};
    auto pkg = s.Package();
    s.b->DistributePackageWeight(*pkg, T3DCoord{50, 0, 50});
    EXPECT_DOUBLE_EQ(p.weightBudget, 1000);
    EXPECT_TRUE(s.b->pieceRefs.empty());
    ExpectNoNaN(*s.b);
}

// A unit on a corner-post unit: the posts are charged, the outline carries the sum, and after the
// limits are propagated the posts share the outline's budget equally and cap the unit on top.
TEST(PieceWeights, OutlinePartsShareItsBudget) {
    Stage s;
    s.m.bd.heavyStackRisk = true;
    tBoxInfo& posts = s.m.AddBox(100, 80, 50);
    posts.topType = ttCorners;
    posts.lengthEdgeThickness = 10;
    posts.widthEdgeThickness = 5;
    tConfigInfo& pc = s.m.AddConfig(posts);
    auto base = MarkBottom(boxfix::MakeBlock(posts, pc, 1, 1, 1));
    base->supportedWeight = 400;
    s.b->AddPiecesForBox(*base, 0, T3DCoord{0, 0, 0});
    s.b->PropagateSupportLimits();

    auto pkg = s.Package();
    pkg->supportedWeight = 5000;
    s.b->DistributePackageWeight(*pkg, T3DCoord{0, 0, 50});
    tOverlapInfo& outline = *s.b->footprintPieces[0];
    EXPECT_DOUBLE_EQ(outline.weightBudget, 400 - 40);
    s.b->AddPiecesForBox(*pkg, 0, T3DCoord{0, 0, 50});
    s.b->PropagateSupportLimits();
    for (int32_t i = 1; i <= 4; ++i) EXPECT_DOUBLE_EQ(s.b->footprintPieces[i]->weightBudget, 360.0 / 4);
    tOverlapInfo& top = *s.b->footprintPieces[5];
    EXPECT_EQ(top.supportsBelow.size(), 4u);
    EXPECT_DOUBLE_EQ(top.weightBudget, 360);
    EXPECT_TRUE(s.b->pieceRefs.empty());
    ExpectNoNaN(*s.b);
}

}  // namespace
}  // namespace trv::cle::test
