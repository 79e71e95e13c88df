// The pallet engine's overlap and free-distance check.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "foundation/shape_overlap.hpp"
#include "mpe/overlap_check.hpp"
#include "mpe_fixture.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

constexpr double X = 9999999.0;

// A 120 x 80 x 200 load with its checker; packages of box 10 x 10 x 10 unless told.
struct Checker {
    MpeModel m;
    tBoxInfo* box = nullptr;
    tConfigInfo* cfg = nullptr;
    tBuildLoad* load = nullptr;
    std::unique_ptr<tOverlapCheck> check;

    explicit Checker(double l = 10, double w = 10, double h = 10, double L = 120, double W = 80, double H = 200)
        : m(L, W, H) {
        box = &m.AddBox(l, w, h);
        cfg = &m.AddConfig(*box);
        load = &m.Make();
        check = std::make_unique<tOverlapCheck>(*load);
        load->SetOverlapCheck(check.get());
    }
    std::unique_ptr<tPackageInfo> Package() { return boxfix::MakeBlock(*box, *cfg, 1, 1, 1); }
};

struct Shift {
    bool result;
    bool found;
    double l, w, h;
};

// A 20-cube piece at the origin and a 10-cube box whose back lies 3 behind its front, whose left
// lies 4 left of its right and whose bottom lies 5 below its top.
TEST(ClearingShift, PlainBoxesPushedForwardRightOrUp) {
    struct Case {
        const char* name;
        double spaceLength, spaceWidth;  // the load space
        bool bottomOnly;
        int32_t overallMaxStack;
        bool layered;
        int32_t pieceZone;     // the load's zone is 0
        double maxStep;        // the pallet's layer height difference at the top
        Shift expected;
    };
    const Case cases[] = {
        {"room in front: forward 3", 120, 80, false, 999999, false, 0, X, {true, true, 3, 0, 0}},
        {"front full: right 4", 29, 80, false, 999999, false, 0, X, {true, true, 0, 4, 0}},
        {"front and side full: up 5", 29, 29, false, 999999, false, 0, X, {true, true, 0, 0, 5}},
        {"bottom-only: never up", 29, 29, true, 999999, false, 0, X, {true, false, X, X, X}},
        {"stack limit 1: never up", 29, 29, false, 1, false, 0, X, {true, false, X, X, X}},
        {"own zone: any step", 29, 29, false, 999999, false, 0, 5, {true, true, 0, 0, 5}},
        {"other zone: only below the step", 29, 29, false, 999999, false, 1, 5, {true, false, X, X, X}},
        {"other zone: step larger", 29, 29, false, 999999, false, 1, 5.1, {true, true, 0, 0, 5}},
        {"layered: up to the step", 29, 29, false, 999999, true, 1, 5, {true, true, 0, 0, 5}},
        {"layered: step too small", 29, 29, false, 999999, true, 0, 4.9, {true, false, X, X, X}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Checker r;
        r.load->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 20, 20, 20)->zoneIndex = k.pieceZone;
        r.load->LoadSpace.length = k.spaceLength;
        r.load->LoadSpace.width = k.spaceWidth;
        r.load->layered = k.layered;
        r.m.c->settings.overallmaxstack = k.overallMaxStack;
        r.m.c->settings.maxsupportheightdiffattop = 0;
        r.m.c->pallet.maxlayerheightdiffattop = k.maxStep;
        auto p = r.Package();
        if (k.bottomOnly) p->bottomTopOnly = kBottomOnlyBit;
        const T3DCoord at{17, 16, 15};
        double l = 7, w = 7, h = 7;
        bool found = !k.expected.found;
        EXPECT_EQ(r.check->FindClearingShift(*p, at, l, w, h, found), k.expected.result);
        EXPECT_EQ(found, k.expected.found);
        EXPECT_DOUBLE_EQ(l, k.expected.l);
        EXPECT_DOUBLE_EQ(w, k.expected.w);
        EXPECT_DOUBLE_EQ(h, k.expected.h);
        // The scratch shape is back where the search put it.
        EXPECT_DOUBLE_EQ(r.load->ScratchShape.crd.lcoord, 17);
        EXPECT_DOUBLE_EQ(r.load->ScratchShape.crd.wcoord, 16);
        EXPECT_DOUBLE_EQ(r.load->ScratchShape.crd.hcoord, 15);
        EXPECT_TRUE(r.check->PackageOverlaps(*p, at));
    }
}

TEST(ClearingShift, NothingPlacedOrNothingMet) {
    Checker r;
    auto p = r.Package();
    double l = 7, w = 7, h = 7;
    bool found = true;
    EXPECT_FALSE(r.check->FindClearingShift(*p, T3DCoord{17, 16, 15}, l, w, h, found));
    EXPECT_EQ(l, 0);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);
    EXPECT_FALSE(found);

    // A piece that the box only touches: found with a zero move, and no collision.
    r.load->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 20, 20, 20);
    EXPECT_FALSE(r.check->FindClearingShift(*p, T3DCoord{20, 0, 0}, l, w, h, found));
    EXPECT_TRUE(found);
    EXPECT_EQ(l + w + h, 0);
    EXPECT_FALSE(r.check->PackageOverlaps(*p, T3DCoord{20, 0, 0}));
}

// A push past one piece into the next one continues from the moved position.
TEST(ClearingShift, PushesAddUpOverPasses) {
    Checker r;
    r.load->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 20, 20, 20);
    r.load->AddFootprintPiece(T3DCoord{20, 0, 0}, 0, kNotRound, 20, 10, 20);
    auto p = r.Package();
    double l, w, h;
    bool found = false;
    EXPECT_TRUE(r.check->FindClearingShift(*p, T3DCoord{17, 0, 0}, l, w, h, found));
    EXPECT_TRUE(found);
    EXPECT_DOUBLE_EQ(l, 3);   // past the first piece ...
    EXPECT_DOUBLE_EQ(w, 10);  // ... then right of the second, nearer than its front
    EXPECT_DOUBLE_EQ(h, 0);
}

// Rolls are cylinders: a standing roll beside a box's corner clears it where its bounding box would
// not, and the placement's test reads the top shapes, the fit check's the footprint pieces.
TEST(OverlapTests, RollsAreCylindersAndTheListsDiffer) {
    Checker r(20, 20, 30);
    r.load->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 20, 20, 30);
    auto roll = r.Package();
    roll->rollAxis = diBottomTop;
    auto box = r.Package();
    const T3DCoord corner{18, 18, 0};  // the box reaches 2 into the piece on both axes
    EXPECT_FALSE(r.check->PackageOverlaps(*roll, corner));
    EXPECT_TRUE(r.check->PackageOverlaps(*box, corner));

    r.cfg->rollAxis = diBottomTop;
    EXPECT_FALSE(r.check->ConfigOverlapsTopShapes(*r.cfg, corner));
    r.cfg->rollAxis = kNotRound;
    EXPECT_TRUE(r.check->ConfigOverlapsTopShapes(*r.cfg, corner));
    r.load->TopShapes.clear();
    EXPECT_FALSE(r.check->ConfigOverlapsTopShapes(*r.cfg, corner));
    EXPECT_TRUE(r.check->PackageOverlaps(*box, corner));
}

TEST(FreeMoveTest, HeightClosedBelowStackLimitTen) {
    Checker r;
    r.load->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 20, 20, 20);
    auto p = r.Package();
    PlaceShape(*p, T3DCoord{0, 0, 15}, kNotRound, 0, r.load->ScratchShape);
    for (const int32_t limit : {9, 10}) {
        SCOPED_TRACE(limit);
        r.load->LoadSpace.stackLimit = limit;
        const tOverlapInfo sentinelPiece(T3DCoord{}, 0, kNotRound, 1, 1, 1);
        const tOverlapInfo* sentinel = &sentinelPiece;
        const tOverlapInfo* blocking = sentinel;
        const double d = r.check->FreeMove(diBackFront, diBottomTop, blocking);
        if (limit == 9) {
            EXPECT_EQ(d, X);
            EXPECT_EQ(blocking, sentinel);  // left as it was
        } else {
            EXPECT_DOUBLE_EQ(d, 5);
            EXPECT_EQ(blocking, r.load->TopShapes[0]);
        }
    }
    // A move that would leave the load space is no move.
    r.load->LoadSpace.stackLimit = 10;
    r.load->LoadSpace.height = 29;
    const tOverlapInfo* blocking = nullptr;
    EXPECT_EQ(r.check->FreeMove(diBackFront, diBottomTop, blocking), X);
}

// A standing roll P at length 0..20, width 20..40; shapes in front of it (centre further along the
// length) narrow the width through which it can be reached.
TEST(OpenInFrontTest, ShapesInFrontCloseTheWidth) {
    struct Q {
        double l, w, wide;
        double bottom = 0;
    };
    struct Case {
        const char* name;
        std::vector<Q> shapes;
        bool open;
    };
    const Case cases[] = {
        {"nothing in front", {}, true},
        {"right of it", {{30, 50, 30}}, true},
        {"from both sides, a gap left", {{30, 40, 40}, {30, 0, 20}, {30, 30, 20}}, true},
        {"from both sides, closed", {{30, 30, 50}, {30, 0, 35}}, false},
        {"closed exactly", {{30, 0, 30}, {30, 30, 50}}, false},
        {"behind it: ignored", {{-30, 30, 50}, {-30, 0, 35}}, true},
        {"above it: ignored", {{30, 30, 50, 30}, {30, 0, 35, 30}}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Checker r;
        tOverlapInfo& P = *r.load->AddFootprintPiece(T3DCoord{0, 20, 0}, 0, diBottomTop, 20, 20, 30);
        for (const Q& q : k.shapes) r.load->AddFootprintPiece(T3DCoord{q.l, q.w, q.bottom}, 0, kNotRound, 20, q.wide, 30);
        EXPECT_EQ(r.check->OpenInFront(diBottomTop, P), k.open);
        EXPECT_TRUE(r.check->OpenInFront(diBackFront, P));
    }
}

// Two lying rolls of radius 10 along the length, side by side on the floor with centres 20 apart;
// a third one dropped between them nests r·√3 above their centres (the mirror point below lies
// under the floor), since the straight move up onto two rolls is not taken.
TEST(RollPosition, NestsBetweenTwoRolls) {
    Checker r(100, 20, 20, 120, 40, 38);
    r.m.bd.onlyRolls = true;
    r.load->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, diBackFront, 100, 20, 20);
    r.load->AddFootprintPiece(T3DCoord{0, 20, 0}, 0, diBackFront, 100, 20, 20);
    r.load->LoadSpace.stackLimit = 999999;
    auto p = r.Package();
    p->rollAxis = diBackFront;
    double l, w, h;
    bool found = false;
    EXPECT_TRUE(r.check->FindClearingShift(*p, T3DCoord{0, 10, 0}, l, w, h, found));
    EXPECT_TRUE(found);
    EXPECT_DOUBLE_EQ(l, 0);
    EXPECT_NEAR(w, 0, 1e-9);
    EXPECT_NEAR(h, 10 * std::sqrt(3.0), 1e-9);
    EXPECT_DOUBLE_EQ(r.load->ScratchShape.crd.hcoord, 0);

    // No room for the nest under the roof: no place at all.
    r.load->LoadSpace.height = 37;
    r.m.c->height = 37;
    EXPECT_TRUE(r.check->FindClearingShift(*p, T3DCoord{0, 10, 0}, l, w, h, found));
    EXPECT_FALSE(found);
}

// The same two rolls under a roof 40 high, where no level fits over a nest: the third roll goes
// straight onto a crest (20 up, 10 to either side), which leaves the other crest free, not into
// the nest that takes both. Under a roof 60 high a level fits over the nest, and it stays.
TEST(RollPosition, CrestBeforeNestOnTheTopLevel) {
    for (const double roof : {40.0, 60.0}) {
        SCOPED_TRACE(roof);
        Checker r(100, 20, 20, 120, 40, roof);
        r.m.bd.onlyRolls = true;
        r.load->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, diBackFront, 100, 20, 20);
        r.load->AddFootprintPiece(T3DCoord{0, 20, 0}, 0, diBackFront, 100, 20, 20);
        r.load->LoadSpace.stackLimit = 999999;
        auto p = r.Package();
        p->rollAxis = diBackFront;
        double l, w, h;
        bool found = false;
        EXPECT_TRUE(r.check->FindClearingShift(*p, T3DCoord{0, 10, 0}, l, w, h, found));
        EXPECT_TRUE(found);
        EXPECT_DOUBLE_EQ(l, 0);
        if (roof < 50) {
            EXPECT_NEAR(std::fabs(w), 10, 1e-9);
            EXPECT_NEAR(h, 20, 1e-9);
        } else {
            EXPECT_NEAR(w, 0, 1e-9);
            EXPECT_NEAR(h, 10 * std::sqrt(3.0), 1e-9);
        }
    }
}

// In a job with rolls a box takes the two-step move: clear along one axis across the search axis,
// then back along the other as far as it is free.
TEST(RollPosition, BoxesTakeTheTwoStepMove) {
    Checker r(10, 10, 10);
    r.m.bd.rollsMixed = true;
    r.load->LoadSpace.stackLimit = 999999;
    r.load->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 20, 20, 20);
    auto p = r.Package();
    PlaceShape(*p, T3DCoord{15, 12, 0}, kNotRound, 0, r.load->ScratchShape);
    double l = 7, w = 7, h = 7;
    // About the height: forward by 5 beats right by 8; nothing is free backwards after either.
    EXPECT_TRUE(r.check->FindRollPosition(diBottomTop, *p, l, w, h));
    EXPECT_DOUBLE_EQ(l, 5);
    EXPECT_DOUBLE_EQ(w, 0);
    EXPECT_DOUBLE_EQ(h, 0);
    EXPECT_DOUBLE_EQ(r.load->ScratchShape.crd.lcoord, 15);
}

}  // namespace
}  // namespace trv::mpe
