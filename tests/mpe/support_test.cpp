// Support of the pallet engine's candidates: corner strips, the inner square, bridging, lying rolls,
// the pallet adjustment and the supported weight of the pieces below.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/container_shape.hpp"
#include "engine/unit_rest.hpp"
#include "foundation/features.hpp"
#include "packing/box_data.hpp"
#include "support_fixture.hpp"

namespace trv::mpe {
namespace {

using test::SupportModel;

struct Rect {
    double back, left, length, width;
};

// A 40 x 40 unit at (0, 0, 20) over pieces 20 high; strips are 10 x 10 (support factor 0.75).
struct CornerCase {
    const char* name;
    std::vector<Rect> pieces;
    bool fourCornerMode;
    bool ok;
    int32_t code;
};

TEST(MpeSupportOk, CornersInnerSquareAndFourCornerMode) {
    const CornerCase cases[] = {
        {"one piece under the whole unit", {{0, 0, 40, 40}}, false, true, 4},
        // The back-right strip (0..10 x 30..40) is bare; the inner square 0..16 x 24..40 is
        // reached by the right piece from 10. (A bare front-right or back-left corner would leave
        // a probe point bare.)
        {"one corner short, inner square carried", {{0, 0, 40, 30}, {10, 30, 30, 10}}, false, true, 3},
        {"one corner short, four-corner mode", {{0, 0, 40, 30}, {10, 30, 30, 10}}, true, false, 4},
        {"one corner short, inner square bare", {{0, 0, 40, 24}, {16, 24, 24, 16}}, false, false, 3},
        {"two corners short", {{0, 0, 40, 20}}, false, false, 4},
        {"nothing below", {}, false, false, 4},
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        if (c.fourCornerMode) s.m.fx.options.palletmodes.Include(pmFourCornerSupport);
        for (const Rect& r : c.pieces) s.Piece(T3DCoord{r.back, r.left, 0}, r.length, r.width);
        tPackageInfo p = s.Package();
        p.supportCode = 0;
        EXPECT_EQ(s.L().SupportOk(p, T3DCoord{0, 0, 20}), c.ok);
        EXPECT_EQ(p.supportCode, c.code);
    }
}

// Every corner strip may touch a supporter while the unit rests on less than its minimum share
// (a quarter here), or a probe point (30, 30) and (10, 10) over a gap the bridging allows.
TEST(MpeSupportOk, UnitRestsOnItsMinimumShareAndProbePoints) {
    const CornerCase cases[] = {
        {"corners touched, 72 % carried", {{0, 0, 34, 34}}, false, false, 4},
        {"corners touched, 77 % carried", {{0, 0, 35, 35}}, false, true, 4},
        {"a gap under the front-right probe", {{0, 0, 29, 40}, {31, 0, 9, 40}}, false, false, 4},
        {"a gap between the probes", {{0, 0, 19, 40}, {21, 0, 19, 40}}, false, true, 4},
    };
    for (const CornerCase& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        s.m.c->pallet.palletmaxspreadgap = 5;
        // Probes a quarter in from the corners (no overhang limit); the package has its offset, so
        // the overhang shortcut does not answer.
        s.ProbesInside();
        for (const Rect& r : c.pieces) s.Piece(T3DCoord{r.back, r.left, 0}, r.length, r.width);
        tPackageInfo p = s.Package();
        p.supportStartL = 30;
        p.supportStartW = 30;
        EXPECT_EQ(s.L().SupportOk(p, T3DCoord{0, 0, 20}), c.ok);
    }
}

// A finished load counts the bottom units of its blocks that rest on less than their share, a
// spread block carrying with its units only.
TEST(MpeUnitsBelowMinimumSupport, CountsUnitsShortOfTheirShare) {
    struct Case {
        const char* name;
        double unitAt;  // back of a 40 x 40 unit on top
        bool spreadBelow;
        int32_t short_;
    };
    const Case cases[] = {
        {"on a closed block", 20, false, 0},
        {"half over the block's end", 60, false, 1},
        {"over the gap of a spread block", 20, true, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        tBlockInfo& below = s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0}, 2, 1, 1);
        if (c.spreadBelow) below.length = 100;  // units at 0 and 60
        s.m.AddBlock(*s.box, *s.cfg, T3DCoord{c.unitAt, 0, 20});
        EXPECT_EQ(UnitsBelowMinimumSupport(s.L()), c.short_);
    }
}

TEST(MpeSupportOk, FloorPredefinedLayerAndOverhangShortcut) {
    SupportModel s;
    tPackageInfo p = s.Package();
    p.supportCode = 0;
    EXPECT_TRUE(s.L().SupportOk(p, T3DCoord{0, 0, 0}));
    EXPECT_EQ(p.supportCode, 4) << "set before the floor test";

    s.cfg->isPredefinedLayer = true;
    p.supportCode = 0;
    EXPECT_TRUE(s.L().SupportOk(p, T3DCoord{0, 0, 20}));
    EXPECT_EQ(p.supportCode, 0) << "a predefined layer leaves the code alone";
    s.cfg->isPredefinedLayer = false;

    // No length offset and an overhang setting of the container length: nothing below needed.
    EXPECT_FALSE(s.L().SupportOk(p, T3DCoord{0, 0, 20}));
    s.m.c->settings.absmaxunitoverhang = s.m.c->length;
    EXPECT_TRUE(s.L().SupportOk(p, T3DCoord{0, 0, 20}));
    p.supportStartL = 1;
    EXPECT_FALSE(s.L().SupportOk(p, T3DCoord{0, 0, 20}));
}

TEST(MpeSupportOk, WithoutConfigurationNothingStands) {
    SupportModel s;
    s.Piece(T3DCoord{0, 0, 0}, 40, 40);
    tPackageInfo p = s.Package();
    p.config = nullptr;
    EXPECT_FALSE(s.L().SupportOk(p, T3DCoord{0, 0, 20}));
}

// A support factor of 1 is taken as 0.99: the front strips are 0.4 long (39.6..40).
TEST(MpeSupportOk, FullSupportFactorLeavesOnePercentStrips) {
    const struct {
        double pieceLength;
        bool ok;
    } cases[] = {{40, true}, {39.7, true}, {39.5, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pieceLength);
        SupportModel s;
        s.cfg->minSupportFactor = 1.0;
        s.ProbesInside();
        s.Piece(T3DCoord{0, 0, 0}, c.pieceLength, 40);
        tPackageInfo p = s.Package();
        p.supportStartL = 1;
        EXPECT_EQ(s.L().SupportOk(p, T3DCoord{0, 0, 20}), c.ok);
    }
}

TEST(MpeSupportOk, HzvNarrowsTheStripsOfLongUnits) {
    // 120 x 40: 120 x 135 / 401 > 40, so strips across the width are 5 wide instead of 10.
    for (const bool hzv : {false, true}) {
        SCOPED_TRACE(hzv);
        SupportModel s(120, 40, 20, 200, 80);
        if (hzv) s.m.fx.options.featureset.Include(ftrHZV);
        s.ProbesInside();
        s.Piece(T3DCoord{0, 0, 0}, 120, 34);
        tPackageInfo p = s.Package();
        p.supportStartL = 1;
        EXPECT_EQ(s.L().SupportOk(p, T3DCoord{0, 0, 20}), !hzv);
    }
}

// A top-only piece of another stack id under a strip refuses it even when a later piece carries it.
TEST(MpeSupportOk, TopOnlyPieceOfAnotherStack) {
    const struct {
        const char* name;
        bool topOnly;
        int32_t stackid;
        bool ok;
    } cases[] = {
        {"top-only, other stack id", true, 7, false},
        {"top-only, own stack id", true, -1, true},
        {"other stack id, not top-only", false, 7, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        tOverlapInfo& t = s.Piece(T3DCoord{0, 0, 0}, 5, 5);
        t.stackIdOnly = c.topOnly;
        t.stackid = c.stackid;
        s.Piece(T3DCoord{0, 0, 0}, 40, 40);
        tPackageInfo p = s.Package();
        EXPECT_EQ(s.L().SupportOk(p, T3DCoord{0, 0, 20}), c.ok);
    }
}

// Two units along; the second (40..80) rests on 82 % of its base and its probe points, but its
// back-right strip (40..50 x 30..40) is bare unless it leans (longer strips, 0.3 x L, reaching the
// piece from 51); four-corner mode forgives no corner.
TEST(MpeSupportOk, UnitsBehindOthersLeanOnRobotRuns) {
    for (const TFeature f : {ftrHZV, ftrKettrival, ftrDRoK, ftrMarnovi}) {
        SCOPED_TRACE(static_cast<int>(f));
        SupportModel s;
        s.m.fx.options.featureset.Include(f);
        s.m.fx.options.palletmodes.Include(pmFourCornerSupport);
        s.ProbesInside();
        s.Piece(T3DCoord{0, 0, 0}, 40, 40);
        s.Piece(T3DCoord{45, 0, 0}, 6, 25);
        s.Piece(T3DCoord{51, 0, 0}, 29, 40);
        tPackageInfo p = s.Package(2, 1, 1);
        p.supportStartL = 1;
        EXPECT_EQ(s.L().SupportOk(p, T3DCoord{0, 0, 20}), f != ftrHZV);
    }
}

// A unit at the front of a layer 0..120 long: its length strips grow to 0.45 x L (18), so a
// piece 91..109 in its middle carries its back-right (80..90 x 30..40) and front-left (110..120 x
// 0..10) corners, which the pieces beside it (80..91 x 0..30, 109..120 x 10..40) leave bare. It
// rests on 82 % of its base and on its probe points.
TEST(MpeSupportOk, StripsInTheLayersFrontPartGrowOnMarnoviRuns) {
    for (const bool marnovi : {false, true}) {
        SCOPED_TRACE(marnovi);
        SupportModel s;
        if (marnovi) s.m.fx.options.featureset.Include(ftrMarnovi);
        tBoxInfo& layerBox = s.m.AddBox(40, 80, 20);
        tConfigInfo& layerCfg = s.m.AddConfig(layerBox);
        for (const double l : {0.0, 40.0, 80.0}) {
            tBlockInfo& b = s.m.AddBlock(layerBox, layerCfg, T3DCoord{l, 0, 0});
            b.layerix = 1;
            b.layertopset = true;
        }
        s.ProbesInside();
        s.Piece(T3DCoord{91, 0, 0}, 18, 80);
        s.Piece(T3DCoord{80, 0, 0}, 11, 30);
        s.Piece(T3DCoord{109, 10, 0}, 11, 30);
        tPackageInfo p = s.Package();
        p.supportStartL = 1;
        EXPECT_EQ(s.L().SupportOk(p, T3DCoord{80, 0, 20}), marnovi);
    }
}

TEST(MpeLayerBelowExtent, TheWholeLayerOnMarnoviRuns) {
    SupportModel s;
    tBlockInfo& a = s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0});
    tBlockInfo& b = s.m.AddBlock(*s.box, *s.cfg, T3DCoord{40, 40, 0});
    a.layerix = b.layerix = 1;
    a.layertopset = true;
    const tPackageInfo p = s.Package();
    t3DSpace extent;
    EXPECT_FALSE(s.L().LayerBelowExtent(p, T3DCoord{0, 0, 20}, extent)) << "only on marnovi runs";
    s.m.fx.options.featureset.Include(ftrMarnovi);
    ASSERT_TRUE(s.L().LayerBelowExtent(p, T3DCoord{0, 0, 20}, extent));
    EXPECT_DOUBLE_EQ(extent.back(), 0);
    EXPECT_DOUBLE_EQ(extent.front(), 80);
    EXPECT_DOUBLE_EQ(extent.right(), 80);
    EXPECT_FALSE(s.L().LayerBelowExtent(p, T3DCoord{40, 40, 20}, extent)) << "the block below has no layer top";
    EXPECT_FALSE(s.L().LayerBelowExtent(p, T3DCoord{0, 0, 0}, extent)) << "floor level";
}

TEST(MpeStripSupported, NarrowedByHalfTheLeastBridging) {
    SupportModel s;
    s.m.c->pallet.palletminbridgingsupport = 4;
    s.Piece(T3DCoord{0, 0, 0}, 11, 11);
    const tPackageInfo p = s.Package();
    // The back-left strip 0..10 narrows to 2..10: a piece reaching to 11 carries it.
    EXPECT_TRUE(s.L().StripSupported(p, t3DSpace(10, 10, 20, T3DCoord{0, 0, 20}), true, true));
    // The strip 9..19 at the front side narrows to 9..17 and still meets the piece (up to 11).
    EXPECT_TRUE(s.L().StripSupported(p, t3DSpace(10, 10, 20, T3DCoord{9, 0, 20}), false, true));
    // The strip 10..20 at the back side narrows to 12..20: the piece ends at 11.
    EXPECT_FALSE(s.L().StripSupported(p, t3DSpace(10, 10, 20, T3DCoord{10, 0, 20}), true, true));
}

// A back-left strip 10 x 10 at (30, 0, 20) over a 40 x 40 piece whose carrying rectangle ends at 5.
TEST(MpeStripSupported, OwnBoxCoversWhereTheCarryingPartMisses) {
    const struct {
        const char* name;
        bool shapedTop;     // the piece's configuration is upright with a shaped top
        bool sameBoxGrid;   // ... of the package's box with its position grid on
        bool ok;
    } cases[] = {
        {"plain piece: its own box covers the strip", false, false, true},
        {"shaped top: only the carrying part counts", true, false, false},
        {"shaped top of the package's gridded box: its own box covers", true, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        tOverlapInfo& P = s.Piece(T3DCoord{0, 0, 0}, 40, 40);
        P.supportRect = tPieceRect{0, 5, 0, 40};
        if (c.shapedTop) {
            s.box->topType = ttCorners;
            P.config = s.cfg;
        }
        if (c.sameBoxGrid) s.box->minConfigUnits = 2;
        const tPackageInfo p = s.Package();
        EXPECT_EQ(s.L().StripSupported(p, t3DSpace(10, 10, 20, T3DCoord{30, 0, 20}), true, true), c.ok);
    }
}

TEST(MpeAlignedOnSameBoxBelow, OnTheGridOfTheFirstSameBoxBlock) {
    SupportModel s;
    s.box->minConfigUnits = 2;
    s.box->positionStep = 10;
    s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0});
    const tPackageInfo p = s.Package();
    EXPECT_TRUE(s.L().AlignedOnSameBoxBelow(p, t3DSpace(10, 10, 20, T3DCoord{20, 10, 20})));
    EXPECT_FALSE(s.L().AlignedOnSameBoxBelow(p, t3DSpace(10, 10, 20, T3DCoord{25, 10, 20})));
    EXPECT_FALSE(s.L().AlignedOnSameBoxBelow(p, t3DSpace(10, 10, 20, T3DCoord{20, 10, 0}))) << "floor level";
    s.box->minConfigUnits = 1;
    EXPECT_FALSE(s.L().AlignedOnSameBoxBelow(p, t3DSpace(10, 10, 20, T3DCoord{20, 10, 20}))) << "grid off";
}

// Two supports along the length under a 40-long unit at (0, 0, 20), full width.
struct BridgeCase {
    const char* name;
    Rect first, second;  // second is the newer piece (scanned first)
    bool secondToLayerTop;
    bool ok;
};

TEST(MpeBridgingOk, GapsBetweenSupports) {
    const BridgeCase cases[] = {
        {"gap open to the front", {0, 0, 30, 40}, {0, 0, 30, 40}, false, true},
        {"gap of exactly the largest spread gap", {0, 0, 15, 40}, {25, 0, 15, 40}, false, true},
        {"gap beyond the largest spread gap", {0, 0, 14, 40}, {25, 0, 15, 40}, false, false},
        // 0..3 then 12..40: the 3 behind the gap is below the least bridging (8), so the gap counts
        // from the box's back: 12 > (1 - 0.75) x 40.
        {"short end piece joins the gap", {0, 0, 3, 40}, {12, 0, 28, 40}, false, false},
        // Stretched to a layer top, only a quarter of the least bridging: the gap 3..12 stays.
        {"stretched piece keeps its end", {0, 0, 3, 40}, {12, 0, 28, 40}, true, true},
        {"short piece at the front joins the gap", {0, 0, 10, 40}, {36, 0, 4, 40}, false, false},
    };
    for (const BridgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        s.m.c->pallet.palletminbridgingsupport = 8;
        s.m.c->pallet.palletmaxspreadgap = 10;
        s.Piece(T3DCoord{c.first.back, c.first.left, 0}, c.first.length, c.first.width);
        tOverlapInfo& q = s.Piece(T3DCoord{c.second.back, c.second.left, 0}, c.second.length, c.second.width);
        q.toLayerTop = c.secondToLayerTop;
        const t3DSpace unit(40, 40, 20, T3DCoord{0, 0, 20});
        EXPECT_EQ(s.L().BridgingOk(unit, *s.cfg), c.ok);
    }
}

TEST(MpeBridgingOk, SplitPieceInsideTheGap) {
    // 0..10 and 30..40 leave 10..30 (20 > 10); a piece 18..22 inside splits it into 10..18 and
    // 22..30; the back part (8) remains and is bridged.
    SupportModel s;
    s.m.c->pallet.palletminbridgingsupport = 2;
    s.m.c->pallet.palletmaxspreadgap = 10;
    s.Piece(T3DCoord{0, 0, 0}, 10, 40);
    s.Piece(T3DCoord{30, 0, 0}, 10, 40);
    const t3DSpace unit(40, 40, 20, T3DCoord{0, 0, 20});
    EXPECT_FALSE(s.L().BridgingOk(unit, *s.cfg));
    s.Piece(T3DCoord{18, 0, 0}, 4, 40);
    EXPECT_TRUE(s.L().BridgingOk(unit, *s.cfg));
}

TEST(MpeLyingRollSupportOk, BothLinesCarried) {
    const struct {
        const char* name;
        std::vector<Rect> pieces;
        bool ok;
    } cases[] = {
        {"both lines", {{0, 0, 12, 40}, {28, 0, 12, 40}}, true},
        {"back line only", {{0, 0, 12, 40}}, false},
        {"line at a piece's end within the tolerance", {{0, 0, 10, 40}, {30, 0, 10, 40}}, true},
        {"line just beyond a piece", {{0, 0, 9.9, 40}, {30, 0, 10, 40}}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        for (const Rect& r : c.pieces) s.Piece(T3DCoord{r.back, r.left, 0}, r.length, r.width);
        tPackageInfo p = s.Package();
        p.rollAxis = 0;
        p.supportStartL = 10;  // lines at 10 and 30
        EXPECT_EQ(s.L().SupportOk(p, T3DCoord{0, 0, 20}), c.ok);
    }
}

TEST(MpeSameFootprintIfSameStackOk, SizeAndGridOfTheSameFootprintBelow) {
    SupportModel s;
    s.m.bd.footprintRulesUsed = true;
    tOverlapInfo& below = s.Piece(T3DCoord{0, 0, 0}, 80, 40);
    below.config = s.cfg;
    below.sameFootprintOnly = true;
    EXPECT_TRUE(s.L().SameFootprintIfSameStackOk(*s.cfg, T3DCoord{40, 0, 20}));
    EXPECT_FALSE(s.L().SameFootprintIfSameStackOk(*s.cfg, T3DCoord{20, 0, 20})) << "off the unit grid";
    tBoxInfo& other = s.m.AddBox(30, 40, 20);
    tConfigInfo& small = s.m.AddConfig(other);
    EXPECT_FALSE(s.L().SameFootprintIfSameStackOk(small, T3DCoord{0, 0, 20})) << "another footprint";
    s.m.bd.footprintRulesUsed = false;
    EXPECT_TRUE(s.L().SameFootprintIfSameStackOk(small, T3DCoord{0, 0, 20}));
}

TEST(MpeStandsOnSameTaperedUnit, NestsOnItsOwnConfiguration) {
    SupportModel s;
    s.box->topType = ttTapered;
    s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0});
    const tPackageInfo p = s.Package();
    EXPECT_TRUE(s.L().StandsOnSameTaperedUnit(p, T3DCoord{0, 0, 20}));
    EXPECT_FALSE(s.L().StandsOnSameTaperedUnit(p, T3DCoord{1, 0, 20}));
    EXPECT_FALSE(s.L().StandsOnSameTaperedUnit(s.Package(2, 1, 1), T3DCoord{0, 0, 20}));
    s.box->topType = ttFull;
    EXPECT_FALSE(s.L().StandsOnSameTaperedUnit(p, T3DCoord{0, 0, 20}));
}

// ---- spread allowance and the candidate adjustment ----

TEST(MpeSpreadAllowance, GapsCappedByLayoutAndTaper) {
    const struct {
        const char* name;
        int32_t nl, nw;
        uint8_t kind;
        uint8_t top;
        bool alongLength;
        double expect;
    } cases[] = {
        {"one unit", 1, 1, kBlockKind, ttFull, true, 0},
        {"three units along", 3, 1, kBlockKind, ttFull, true, 2 * 30},
        {"layout 3 along: half a unit", 3, 1, 3, ttFull, true, 20},
        {"layout 3 across: not capped", 1, 3, 3, ttFull, false, 60},
        {"layout 0 across: half a unit", 1, 3, 0, ttFull, false, 20},
        {"layout 0 along: not capped", 3, 1, 0, ttFull, true, 60},
        {"tapered: twice the inset", 3, 1, kBlockKind, ttTapered, true, 2 * 2 * 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        s.m.c->pallet.palletmaxspreadgap = 30;
        s.box->topType = c.top;
        s.box->topLength = 32;  // inset 4 each side
        s.box->topWidth = 32;
        tPackageInfo p = s.Package(c.nl, c.nw, 1);
        p.kind = c.kind;
        EXPECT_DOUBLE_EQ(s.L().SpreadAllowance(p, c.alongLength), c.expect);
    }
}

struct AdjustCase {
    const char* name;
    bool layered;
    double back;         // block back; the block is 40 long, the load space 0..120
    bool onBlock;        // the spot stands on a configuration as long as the block
    double expectBack;
};

TEST(MpeAdjustCandidate, PullBackPushOutAndOverhang) {
    const AdjustCase cases[] = {
        {"layered, out by exactly a quarter: stays", true, 90, true, 90},
        {"layered, out by less: pulled back", true, 89, true, 80},
        {"gap of exactly the smallest length: stays", false, 70, true, 70},
        {"gap below the smallest length: pushed to the end", false, 70.5, true, 80},
        {"no unit below: set back by the overhang allowed", false, 50, false, 45},
        {"set back never behind the load space", false, 2, false, 0},
    };
    for (const AdjustCase& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s(40, 40, 20, 120, 40);
        s.m.bd.minLength = 10;
        s.m.bd.minWidth = 10;
        s.m.c->origLength = 120;
        s.m.c->origWidth = 40;
        s.m.c->pallet.spreadblocks = true;
        s.L().layered = c.layered;
        tPackageInfo p = s.Package();
        tSpotInfo spot(T3DCoord{c.back, 0, 0}, 40, 40, 200);
        if (c.onBlock) spot.baseConfig = s.cfg;
        t3DSpace block(40, 40, 20, T3DCoord{c.back, 0, 0});
        s.L().AdjustCandidate(p, spot, block);
        EXPECT_DOUBLE_EQ(block.back(), c.expectBack);
        EXPECT_DOUBLE_EQ(block.left(), 0) << "the width fills the space";
    }
}

TEST(MpeAdjustCandidate, MarnoviSetsBackToTheMiddle) {
    for (const bool marnovi : {false, true}) {
        SCOPED_TRACE(marnovi);
        SupportModel s(40, 40, 20, 120, 40);
        s.m.bd.minLength = s.m.bd.minWidth = 10;
        if (marnovi) s.m.fx.options.featureset.Include(ftrMarnovi);
        tPackageInfo p = s.Package();
        const tSpotInfo spot(T3DCoord{60, 0, 0}, 40, 40, 200);
        t3DSpace block(40, 40, 20, T3DCoord{62, 0, 0});
        s.L().AdjustCandidate(p, spot, block);
        EXPECT_DOUBLE_EQ(block.back(), marnovi ? 60 : 57);
    }
}

TEST(MpeAdjustCandidate, StretchesSpreadPackagesOverTheRoomLeft) {
    SupportModel s(40, 20, 20, 120, 20);
    s.m.bd.minLength = 10;
    s.m.bd.minWidth = 10;
    s.m.c->origLength = 120;
    s.m.c->origWidth = 20;
    s.m.c->pallet.loadinlayers = true;
    s.m.c->pallet.spreadblocks = true;
    s.m.c->pallet.palletmaxspreadgap = 3;
    tPackageInfo p = s.Package(2, 1, 1);  // 80 long
    tSpotInfo spot(T3DCoord{35, 0, 0}, 80, 20, 200);
    spot.baseConfig = s.cfg;
    t3DSpace block(80, 20, 20, T3DCoord{35, 0, 0});
    s.L().AdjustCandidate(p, spot, block);
    // Gap 5 < 10: the two units spread apart by one gap (3), not the whole 5.
    EXPECT_DOUBLE_EQ(block.length, 83);
    EXPECT_DOUBLE_EQ(p.length, 83);
    EXPECT_DOUBLE_EQ(block.back(), 35);
    // An upright pinwheel's upper units stand on the pattern: it is moved whole, never stretched.
    tPackageInfo q = s.Package(2, 1, 1);
    q.kind = 3;
    t3DSpace moved(80, 20, 20, T3DCoord{35, 0, 0});
    s.L().AdjustCandidate(q, spot, moved);
    EXPECT_DOUBLE_EQ(moved.length, 80);
    EXPECT_DOUBLE_EQ(q.length, 80);
}

// ---- supported weight and stacking rules ----

TEST(MpeOverlapAreaInRect, ApartOnBothAxesIsNoArea) {
    const tPieceRect r{0, 100, 0, 80};
    EXPECT_DOUBLE_EQ(tBuildLoad::OverlapAreaInRect(r, T3DCoord{50, 40, 0}, T3DCoord{150, 120, 0}), 50 * 40);
    EXPECT_DOUBLE_EQ(tBuildLoad::OverlapAreaInRect(r, T3DCoord{300, 200, 0}, T3DCoord{400, 300, 0}), 0);
}

// Two pieces under a 40 x 40 package weighing 100, carrying 30 and 10 of its length.
TEST(MpeSupportedWeightOk, SharesByCarriedArea) {
    const struct {
        const char* name;
        bool limits;
        double budgetA, budgetB;
        bool ok;
    } cases[] = {
        {"exactly the shares", true, 75, 25, true},
        {"the smaller piece short", true, 75, 24, false},
        {"the larger piece short", true, 74.9, 25, false},
        {"limits off: budgets not read", false, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        s.m.bd.heavyStackRisk = c.limits;
        tOverlapInfo& a = s.Piece(T3DCoord{0, 0, 0}, 30, 40);
        tOverlapInfo& b = s.Piece(T3DCoord{30, 0, 0}, 10, 40);
        a.weightBudget = c.budgetA;
        b.weightBudget = c.budgetB;
        tPackageInfo p = s.Package();
        p.weight = 100;
        EXPECT_EQ(s.L().SupportedWeightOk(p, T3DCoord{0, 0, 20}), c.ok);
        if (c.limits) {
            EXPECT_DOUBLE_EQ(a.supportShare, 30 * 40);
            EXPECT_DOUBLE_EQ(b.supportShare, 10 * 40);
        }
    }
}

TEST(MpeSupportedWeightOk, StackIdOfTopOnlyPiecesAndCrossStacking) {
    const struct {
        const char* name;
        bool topOnly;
        int32_t stackid;
        bool stable;
        double pieceL, pieceW;
        bool ok;
    } cases[] = {
        {"top-only, own stack id", true, -1, false, 40, 30, true},
        {"top-only, other stack id", true, 3, false, 40, 30, false},
        {"stable pallet, same orientation", false, -1, true, 40, 30, false},
        {"stable pallet, crossed", false, -1, true, 30, 40, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s(40, 30);
        if (c.stable) s.m.fx.options.featureset.Include(ftrStablePallet);
        tOverlapInfo& piece = s.Piece(T3DCoord{0, 0, 0}, c.pieceL, c.pieceW);
        piece.stackIdOnly = c.topOnly;
        piece.stackid = c.stackid;
        piece.weightBudget = 1e6;
        tPackageInfo p = s.Package();
        EXPECT_EQ(s.L().SupportedWeightOk(p, T3DCoord{0, 0, 20}), c.ok);
    }
}

// Roll rules: the share divides by the support extent, which can come out empty or inverted.
TEST(MpeSupportedWeightOk, RollShareWithEmptyOrInvertedExtent) {
    const struct {
        const char* name;
        bool zeroExtent;  // else nothing reaches far enough: inverted
        double budget;
        bool ok;
    } cases[] = {
        {"inverted extent, budget of the whole weight", false, 100, true},
        {"inverted extent, budget short", false, 99, false},
        {"zero extent, budget of the whole weight", true, 100, true},
        {"zero extent, budget short", true, 99, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        s.m.bd.onlyRolls = true;
        tOverlapInfo& piece = s.Piece(T3DCoord{0, 0, 0}, 40, 40);
        piece.weightBudget = c.budget;
        tOverlapInfo& owner = s.Piece(T3DCoord{60, 0, 0}, 40, 40);
        if (c.zeroExtent) {
            // The piece counts, but its owner's carrying rectangle is a point.
            piece.parentPiece = &owner;
            owner.supportRect = tPieceRect{20, 20, 10, 10};
        } else {
            s.m.c->pallet.palletminbridgingsupport = 50;  // no piece reaches far enough
        }
        double wMax = 0, wMin = 0, lMax = 0, lMin = 0;
        s.L().SupportExtent(T3DCoord{0, 0, 20}, T3DCoord{40, 40, 40}, true, true, wMax, wMin, lMax, lMin, -1);
        EXPECT_LE(lMax - lMin, 0);
        tPackageInfo p = s.Package();
        p.weight = 100;
        p.rollAxis = 2;
        EXPECT_EQ(s.L().SupportedWeightOk(p, T3DCoord{0, 0, 20}), c.ok);
    }
}

TEST(MpeSupportedWeightOk, RollsOnRollsOfTheSameAxis) {
    SupportModel s;
    s.m.bd.onlyRolls = true;
    tOverlapInfo& piece = s.Piece(T3DCoord{0, 0, 0}, 40, 40);
    piece.roundAxis = 2;
    piece.weightBudget = 1e6;
    tPackageInfo p = s.Package();
    p.rollAxis = 2;
    EXPECT_TRUE(s.L().SupportedWeightOk(p, T3DCoord{0, 0, 20}));
    p.rollAxis = 0;
    EXPECT_FALSE(s.L().SupportedWeightOk(p, T3DCoord{0, 0, 20}));
}

TEST(MpeSupportExtent, OwnFootprintContainerOrThePiecesBelow) {
    SupportModel s;
    s.Piece(T3DCoord{0, 0, 0}, 30, 40);
    s.Piece(T3DCoord{50, 0, 0}, 30, 40);
    double wMax = 0, wMin = 0, lMax = 0, lMin = 0;
    s.L().SupportExtent(T3DCoord{20, 0, 20}, T3DCoord{60, 40, 40}, true, true, wMax, wMin, lMax, lMin, -1);
    EXPECT_DOUBLE_EQ(lMin, 20);
    EXPECT_DOUBLE_EQ(lMax, 60);
    s.L().SupportExtent(T3DCoord{20, 0, 0}, T3DCoord{60, 40, 20}, true, true, wMax, wMin, lMax, lMin, -1);
    EXPECT_DOUBLE_EQ(lMax, 120) << "at floor level the container's footprint";
    s.m.c->settings.minsupportrequired = 0.98;
    s.L().SupportExtent(T3DCoord{25, 0, 20}, T3DCoord{45, 40, 40}, true, true, wMax, wMin, lMax, lMin, -1);
    EXPECT_DOUBLE_EQ(lMin, 25);
    EXPECT_DOUBLE_EQ(lMax, 45);
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

// The guards of the block moves: a step is kept when every unit it leaves short was short where it
// stood before; a step that trades one short unit for another is undone. Units of 40 x 40 x 20 on
// two rows of two (0..80 along the length): one half over the first row's end, one on the second.
TEST(MpeRestRule, AStepMayNotTradeOneShortUnitForAnother) {
    struct Case {
        const char* name;
        double shortTo;  // where the step moves the unit that stands half over the first row's end
        double soundTo;  // where it moves the unit that stands on the second row
        bool kept;
    };
    const Case cases[] = {
        {"the short unit onto its row", 20, 0, true},
        {"the short unit further out", 70, 0, false},
        {"the short unit left, the other along its row", 60, 40, true},
        {"the short unit left, the other half off its row", 60, 60, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SupportModel s(40, 40, 20, 200, 80);
        s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0}, 2, 1, 1);
        s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 40, 0}, 2, 1, 1);
        tBlockInfo& shortUnit = s.m.AddBlock(*s.box, *s.cfg, T3DCoord{60, 0, 20});
        tBlockInfo& soundUnit = s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 40, 20});
        ASSERT_EQ(UnitsBelowMinimumSupport(s.L()), 1);
        std::vector<tSavedPlace> saved;
        const bool kept = KeepingSupportInPlace(s.L(), saved, [&] {
            shortUnit.crd.lcoord = c.shortTo;
            soundUnit.crd.lcoord = c.soundTo;
        });
        EXPECT_EQ(kept, c.kept);
        EXPECT_DOUBLE_EQ(shortUnit.crd.lcoord, c.kept ? c.shortTo : 60);
        EXPECT_DOUBLE_EQ(soundUnit.crd.lcoord, c.kept ? c.soundTo : 0);
    }
}

// The upper lying unit of an upright pinwheel stands on 25 of its 37 cm: carried by the pattern
// when the other three are there, as units of any block, and not when one is missing.
TEST(MpeRestRule, TheUpperLyingUnitOfAPinwheelStandsOnThePattern) {
    struct Case {
        const char* name;
        bool mirrored;
        bool uprightInARow;  // the upright unit below is one of two along the length
        bool besideMissing;  // no upright unit beside the top one
        bool carried;
    };
    const Case cases[] = {
        {"across the width", false, false, false, true},
        {"mirrored", true, false, false, true},
        {"the upright unit one of a row across the pattern", false, true, false, true},
        {"the upright unit beside it missing", false, false, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SupportModel s(30, 25, 37, 120, 80);
        tConfigInfo& lying = boxfix::AddConfig(*s.box, 30, 37, 25, 5);
        lying.minSupportFactor = 0.75;
        // In the width: the upright unit a (25 wide, 37 high), the lying b beside it (37 wide, 25
        // high), the lying u on a, the upright one on b beside u; mirrored, the other way round.
        const double a = c.mirrored ? 37 : 0, b = c.mirrored ? 0 : 25;
        const double u = c.mirrored ? 25 : 0, beside = c.mirrored ? 0 : 37;
        s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, a, 0}, c.uprightInARow ? 2 : 1, 1, 1);
        s.m.AddBlock(*s.box, lying, T3DCoord{0, b, 0});
        const tBlockInfo& top = s.m.AddBlock(*s.box, lying, T3DCoord{0, u, 37});
        if (!c.besideMissing) s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, beside, 25});
        EXPECT_EQ(UnitsBelowMinimumSupport(s.L()), 1) << "on its own share it is short";
        EXPECT_EQ(CarriedByPinwheel(s.L().blocks, top, tUnitPlace{0, u, 37, 30, 37}), c.carried);
        EXPECT_EQ(UnitsLeftShort(s.L()), c.carried ? 0 : 1);
    }
}

// A finished pallet takes off what stands short of its rest, then what that left short; the units
// go back to the box counts. A pinwheel's top and a fixed block stay.
TEST(MpeRestRule, AFinishedPalletTakesOffWhatStandsShort) {
    test::SupportModel s(40, 40, 20, 200, 80);
    TFinalLoad& f = s.m.MakeFinal();
    f.boxCounts.assign(1, 0);
    const auto add = [&](const T3DCoord& at, int32_t nl) -> tBlockInfo& {
        tBlockInfo& b = s.m.AddBlockTo(f, *s.box, *s.cfg, at, nl, 1, 1);
        f.boxCounts[0] += b.NumBoxes();
        return b;
    };
    add(T3DCoord{0, 0, 0}, 2);                 // the row, 0..80
    add(T3DCoord{60, 0, 20}, 1);               // half over its end
    add(T3DCoord{60, 0, 40}, 1);               // on that one: nothing left below once it goes
    add(T3DCoord{0, 0, 20}, 1);                // on the row: stays
    tBlockInfo& fixed = add(T3DCoord{100, 40, 20}, 1);  // floats, but the job fixes it there
    fixed.fixed = true;
    EXPECT_EQ(f.TakeOffUnitsShortOfRest(), 2);
    EXPECT_EQ(f.blocks.Count(), 3);
    EXPECT_EQ(f.boxCounts[0], 4);
    EXPECT_EQ(f.numboxes, 4);
    for (const auto& b : f.blocks) EXPECT_FALSE(TolEqual(b->crd.lcoord, 60));
}

// A roll lying along the length in the groove of two lying rolls stands on two lines, on none of
// its base: it rests there when a roll below touches it on each side of its centre, or on one side
// with the pallet's edge on the other. Rolls 120 long, 40 across, on a pallet 120 x 100.
TEST(MpeRestRule, ALyingRollRestsInTheGrooveOfTheRollsBelow) {
    const double nest = 20 * std::sqrt(3.0);  // the groove's depth below the top of two touching rolls
    struct Case {
        const char* name;
        std::vector<double> below;  // the floor rolls' left sides
        std::vector<double> groove;  // lying rolls on them, left side and bottom as pairs
        double left, bottom;        // the roll judged
        int32_t shortUnits;
    };
    const Case cases[] = {
        {"between two touching rolls", {0, 40}, {}, 20, nest, 0},
        {"against the edge on the roll of the groove", {0, 40}, {20, nest}, 0, 2 * nest, 0},
        {"beside one roll, away from the edge", {40}, {}, 20, nest, 1},
        {"over two rolls a gap apart, touching neither", {0, 46}, {}, 23, nest, 1},
        {"between two rolls apart, touching both", {0, 50}, {}, 25, std::sqrt(40.0 * 40 - 25 * 25), 0},
        {"on one roll, its centre beside the other", {0, 40}, {}, 30, std::sqrt(40.0 * 40 - 10 * 10), 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SupportModel s(120, 40, 40, 120, 100);
        s.cfg->rollAxis = diBackFront;
        for (const double y : c.below) s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, y, 0});
        for (std::size_t i = 0; i + 1 < c.groove.size(); i += 2)
            s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, c.groove[i], c.groove[i + 1]});
        s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, c.left, c.bottom});
        EXPECT_EQ(UnitsBelowMinimumSupport(s.L()), c.shortUnits);
        EXPECT_EQ(UnitsLeftShort(s.L()), c.shortUnits);
    }
}

// A lying roll placed off the floor rests on a flat top or in a groove, as the finished load judges
// it: the search's nests, slides and pushes offer places where it only touches one roll or leans on
// one higher than its centre. Rolls 120 long, 40 across, on a pallet 120 x 120.
TEST(MpeRestRule, APlacedLyingRollRestsInAGrooveOrOnAFlatTop) {
    const double nest = 20 * std::sqrt(3.0);
    struct Case {
        const char* name;
        std::vector<double> below;  // lying rolls as left side and bottom pairs
        bool oneHigh;               // the rolls below stand one high (maxstack 1)
        bool onBox;                 // a box 120 x 120 x 40 on the floor under it all
        double left, bottom;        // the roll placed
        bool rests;
    };
    // Leaning: a column of three at the edge (its top roll's centre at 100), floor rolls at 40 and 80
    // with one in their groove (its centre at 80, 54.64); the roll touches the column's top roll and
    // the nested one, its centre at 88.19, below the top roll's.
    const double leanLeft = 38.2165589061, leanBottom = 68.1892157172;
    const Case cases[] = {
        {"in the groove of two rolls", {0, 0, 40, 0}, false, false, 20, nest, true},
        {"against the edge on one roll", {0, 0}, false, false, 0, 40, true},
        {"leaning on a roll above its centre", {0, 0, 0, 40, 0, 80, 40, 0, 80, 0, 60, nest}, false, false,
         leanLeft, leanBottom, false},
        {"on one roll, away from the edge", {40, 0}, false, false, 20, nest, false},
        {"in the groove of rolls that stand one high", {0, 0, 40, 0}, true, false, 20, nest, false},
        // On the crest line, its top, of a roll that may carry one.
        {"straight on one roll, away from the edge", {40, 0}, false, false, 40, 40, true},
        {"straight on a roll that stands one high", {40, 0}, true, false, 40, 40, false},
        {"on one roll, its centre 1 past the crest", {40, 0}, false, false, 41, std::sqrt(40.0 * 40 - 1), false},
        {"on a flat top", {}, false, true, 40, 40, true},
        {"on the floor", {}, false, false, 40, 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SupportModel s(120, 40, 40, 120, 120);
        s.cfg->rollAxis = diBackFront;
        if (c.oneHigh) s.cfg->maxStack = 1;
        if (c.onBox) {
            tBoxInfo& plate = s.m.AddBox(120, 120, 40);
            s.m.AddBlock(plate, s.m.AddConfig(plate), T3DCoord{0, 0, 0});
        }
        for (std::size_t i = 0; i + 1 < c.below.size(); i += 2)
            s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, c.below[i], c.below[i + 1]});
        EXPECT_EQ(LyingRollRests(s.L().blocks, *s.cfg, T3DCoord{0, c.left, c.bottom}, 1, 1, *s.m.c, 0, &s.m.bd, 0),
                  c.rests);
    }
}

// A roll in the groove of two rolls, or straight on one, stands on them as on a top: the stack codes
// (the job's matrix, or the container's same-code-only rule) and the same-sequence rule hold as for
// any unit, placed (the support test of a candidate) and finished (the load's rest check) alike.
// Rolls 120 long and 40 across on a pallet 120 x 120: X (code 1) below, the roll judged of code 2
// (Y) or 1.
TEST(MpeRestRule, ARollInAGrooveKeepsTheStackRules) {
    const double nest = 20 * std::sqrt(3.0);
    struct Case {
        const char* name;
        bool yOnX;          // the matrix lets code 2 stand on code 1
        bool sameCodeOnly;  // the container stacks only the same code
        bool sameSequenceOnly;
        int32_t upperCode;  // of the roll judged
        int32_t upperBatch;
        bool straight;      // straight on the crest of one roll, not in the groove of two
        bool rests;
    };
    const Case cases[] = {
        {"Y in the groove of X, the matrix lets it", true, false, false, 2, 1, false, true},
        {"Y in the groove of X, the matrix does not", false, false, false, 2, 1, false, false},
        {"X in the groove of X, same code only", false, true, false, 1, 1, false, true},
        {"Y in the groove of X, same code only", true, true, false, 2, 1, false, false},
        {"Y straight on X, the matrix does not let it", false, false, false, 2, 1, true, false},
        {"X of another stop in the groove, same sequence only", false, false, true, 1, 2, false, false},
        {"X of the same stop in the groove, same sequence only", false, false, true, 1, 1, false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        test::SupportModel s(120, 40, 40, 120, 120);
        s.cfg->rollAxis = diBackFront;
        s.cfg->stackCode = 1;
        tConfigInfo upper = *s.cfg;
        upper.stackCode = c.upperCode;
        tBData& bd = s.m.bd;
        bd.InitStacks(2);
        bd.stackCodesUsed = true;
        const auto allow = [&](int32_t up, int32_t low) {
            tBData::SetStackRuleCell(bd.stackRules[static_cast<std::size_t>(up * bd.stackRuleSize + low)], 1);
        };
        allow(1, 1);
        allow(2, 2);
        if (c.yOnX) allow(2, 1);
        bd.UseContainerStackRules(c.sameCodeOnly, c.sameSequenceOnly);
        s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0}).batch = 1;
        s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 40, 0}).batch = 1;
        const T3DCoord at = c.straight ? T3DCoord{0, 0, 40} : T3DCoord{0, 20, nest};
        EXPECT_EQ(LyingRollRests(s.L().blocks, upper, at, 1, 1, *s.m.c, 0, &bd, c.upperBatch), c.rests) << "placed";
        // Straight on a crest the roll rests on a top, which the stacking checks judge as any.
        if (c.straight) continue;
        s.m.AddBlock(*s.box, upper, at).batch = c.upperBatch;
        EXPECT_EQ(UnitsLeftShort(s.L()), c.rests ? 0 : 1) << "finished";
    }
}

// Units spread apart carry only where they stand: the rebuilt pieces of a spread block leave its
// gap open, and a unit over the gap finds no rest there.
TEST(MpeRestRule, ASpreadBlockCarriesOnItsUnitsOnly) {
    test::SupportModel s(40, 40, 20, 200, 80);
    tBlockInfo& row = s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0}, 2, 1, 1);
    row.length = 100;  // units at 0 and 60, a gap of 20
    s.L().RebuildFootprintPieces(false);
    ASSERT_EQ(s.L().FootprintPieces.Count(), 2);
    EXPECT_DOUBLE_EQ(s.L().FootprintPieces[1]->crd.lcoord, 60);
    std::vector<tOverlapInfo*> pieces;
    for (int32_t i = 0; i < s.L().FootprintPieces.Count(); ++i) pieces.push_back(s.L().FootprintPieces[i]);
    const auto rests = [&](double at) {
        return UnitRestsOnPieces(pieces, *s.m.c, T3DCoord{at, 0, 20}, 40, 40, 0.75, true);
    };
    EXPECT_TRUE(rests(0));
    EXPECT_TRUE(rests(60));
    EXPECT_FALSE(rests(30)) << "half over the gap";
}

}  // namespace
}  // namespace trv::mpe
