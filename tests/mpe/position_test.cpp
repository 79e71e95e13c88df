// Position tests of the pallet engine's fit check: stack limits, later blocks in front, the pallet
// base, under-hang, the position grid, structured tops, same footprints, stack room and bracing.
#include <gtest/gtest.h>

#include "foundation/features.hpp"
#include "support_fixture.hpp"

namespace trv::mpe {
namespace {

using test::SupportModel;

// The limit counts levels with the new package included: a block two high plus one makes 3 and
// breaks a limit of 2, while one high plus one makes 2 and passes. A limit that does not bind has
// to pass even over a block five high.
TEST(MpeStackLimitOkAt, CountsTheStacksUnderThePoint) {
    const struct {
        const char* name;
        int32_t limit;
        double minHeight;  // smallest configuration height at preprocessing
        int32_t blockHigh;
        double l;
        bool ok;
    } cases[] = {
        {"no limit: blocks never read", 9999, 20, 5, 20, true},
        {"limit the container cannot reach", 10, 20, 5, 20, true},
        {"two high plus one over a limit of 2", 2, 20, 2, 20, false},
        {"one high plus one within a limit of 2", 2, 20, 1, 20, true},
        {"point on the block's front edge", 2, 20, 2, 40, true},
        {"point just inside the front edge", 2, 20, 2, 39.9, false},
        {"no smallest height: no bound from the container", 2, 0, 2, 20, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        // Both values must be set before the call. With a smallest height of 20 a limit of 10 is
        // out of the container's reach and drops out; with 0 there is no such bound, so the limit
        // of 2 still has to be checked.
        s.m.bd.minHeightAtPrep = c.minHeight;
        s.L().LoadSpace.stackLimit = c.limit;
        s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0}, 1, 1, c.blockHigh);
        // Width 20 is the middle of the 40 wide block, so the length alone decides whether the
        // point lies over it: 39.9 is inside, while 40 is the front edge and counts as outside.
        EXPECT_EQ(s.L().StackLimitOkAt(s.Package(), c.l, 20), c.ok);
    }
}

// A block of batch 1 at (60, 0, 0) in front of a 40 x 40 package at the origin.
TEST(MpeHasLaterBlockInFront, OtherBoxTypesOfTheZoneUnlessExempt) {
    // Rows two to five each change one field of the first row, so a failure points at the rule
    // behind that field. The last row differs from the one before it by the group flag alone.
    const struct {
        const char* name;
        bool sameBox;
        int32_t zone;
        bool multibatch;
        int32_t curBatch;
        bool groupRestricted;
        bool expect;
    } cases[] = {
        {"another box type, earlier batch beyond the look-ahead", false, 0, true, 2, false, true},
        {"the same box type", true, 0, true, 2, false, false},
        {"another zone", false, 1, true, 2, false, false},
        {"batch within the look-ahead: exempt", false, 0, true, 1, false, false},
        {"one batch, no group rule: exempt", false, 0, false, 2, false, false},
        {"one batch, block outside the load's group", false, 0, false, 2, true, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        tBoxInfo& other = s.m.AddBox(40, 40, 20);
        tConfigInfo& otherCfg = s.m.AddConfig(other);
        // Either way the block stands at 60, which leaves 20 free ahead of the package's front at
        // 40, and it covers the same width. The two branches differ in box type, not in geometry.
        tBlockInfo& b = c.sameBox ? s.m.AddBlock(*s.box, *s.cfg, T3DCoord{60, 0, 0})
                                  : s.m.AddBlock(other, otherCfg, T3DCoord{60, 0, 0});
        b.zoneix = c.zone;
        // Batch 1 counts against a current batch of 2 but not against a current batch of 1, and
        // with multibatch off the same pair of 1 and 2 no longer counts by itself.
        b.batch = 1;
        tGroupInfo group;
        s.L().multibatch = c.multibatch;
        s.L().CurBatch = c.curBatch;
        s.L().GroupRestricted = c.groupRestricted ? 1 : 0;
        // The load gets the address of a local here, so the group has to stay alive until the
        // check below has run.
        s.L().GroupA = &group;
        EXPECT_EQ(s.L().HasLaterBlockInFront(s.Package(), T3DCoord{0, 0, 0}), c.expect);
    }
}

TEST(MpeHasLaterBlockInFront, NeverWhenLoadingBottomToTop) {
    SupportModel s;
    tBoxInfo& other = s.m.AddBox(40, 40, 20);
    s.m.AddBlock(other, s.m.AddConfig(other), T3DCoord{60, 0, 0});
    s.L().multibatch = true;
    s.L().CurBatch = 5;
    // The true answer comes first to prove that this set-up does hold a later block. The loading
    // direction is all that changes before the second call, so the false there can come from
    // nothing else.
    EXPECT_TRUE(s.L().HasLaterBlockInFront(s.Package(), T3DCoord{0, 0, 0}));
    s.m.c->loadBottomToTop = true;
    EXPECT_FALSE(s.L().HasLaterBlockInFront(s.Package(), T3DCoord{0, 0, 0}));
}

TEST(MpePalletBaseSupportOk, BottomBoxesOnTheBaseBySupportFactor) {
    // The counts in the names fit a base that starts at the overhang of 5: a package at -5 covers
    // -5 to 35, of which 5 to 35, or 30, is on the base. That is 75 % and passes; 29 of 40 is 72.5
    // % and fails, so the required share lies between.
    const struct {
        const char* name;
        double l, h;
        double overhang;
        bool ok;
    } cases[] = {
        {"on the base", 10, 0, 5, true},
        {"out by the overhang, 30 of 40 on the base", -5, 0, 5, true},
        {"29 of 40 on the base", -6, 0, 5, false},
        {"above the floor: not asked", -30, 20, 5, true},
        {"no overhang allowed, on the floor", -6, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        s.m.c->savedLength = 120;
        s.m.c->savedWidth = 80;
        // An overhang of 0 switches the test off rather than making it strict: the package at -6
        // that fails with 5 passes with 0.
        s.m.c->pallet.maxlengthoverhang = c.overhang;
        EXPECT_EQ(s.L().PalletBaseSupportOk(s.Package(), T3DCoord{c.l, 0, c.h}), c.ok);
    }
}

TEST(MpeUnderhangOk, NoToleranceAtTheSetting) {
    // The block below covers 0 to 40. A package at 5 covers 5 to 45 and leaves 5 of the block
    // uncovered behind, which equals the setting and passes; at 6 it leaves 6 and fails. Offsets
    // to the front and across the width are measured the same way.
    const struct {
        const char* name;
        double l, w;
        double setting;
        bool ok;
    } cases[] = {
        {"block below sticks out behind by exactly the setting", 5, 0, 5, true},
        {"by more", 6, 0, 5, false},
        {"sticks out at the front by exactly the setting", -5, 0, 5, true},
        {"sticks out on the left", 0, 6, 5, false},
        {"setting beyond the container length", 30, 30, 1000, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        s.m.c->settings.absmaxunitunderhangontop = c.setting;
        s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0});
        EXPECT_EQ(s.L().UnderhangOk(s.Package(), T3DCoord{c.l, c.w, 20}), c.ok);
    }
    // A fresh model with a setting of 0, where any offset over a block would be too much. The
    // package is 30 off the block's back but stands at height 0, so it has nothing below it to
    // compare with.
    SupportModel s;
    s.m.c->settings.absmaxunitunderhangontop = 0;
    s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0});
    EXPECT_TRUE(s.L().UnderhangOk(s.Package(), T3DCoord{30, 0, 0})) << "on the floor";
}

TEST(MpeSnapToBoxGrid, MovesOntoTheGridOfTheSameBoxBelow) {
    // Grid lines lie at the block's back plus multiples of the step of 10. Corner 13 is 13 ahead
    // of a block at 0 and goes up to 20; it is 12 behind a block at 25, the nearest line is 10
    // behind, and so it lands on 15.
    const struct {
        const char* name;
        double blockBack;
        double cornerL;
        double expectL;
    } cases[] = {
        {"ahead of the block: rounded up", 0, 13, 20},
        {"behind the block: rounded to nearest", 25, 13, 15},
        {"on the grid already", 0, 30, 30},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        s.box->minConfigUnits = 2;  // the grid applies
        s.box->positionStep = 10;
        s.m.AddBlock(*s.box, *s.cfg, T3DCoord{c.blockBack, 0, 0});
        // The corner is both input and result, so it cannot be const. Height 20 is the top of the
        // block, which makes that block the one the package rests on.
        T3DCoord corner{c.cornerL, 0, 20};
        EXPECT_TRUE(s.L().SnapToBoxGrid(s.Package(), corner));
        EXPECT_DOUBLE_EQ(corner.lcoord, c.expectL);
        EXPECT_DOUBLE_EQ(corner.wcoord, 0);
    }
}

TEST(MpeSnapToBoxGrid, SecondSnapOnOneAxisFails) {
    SupportModel s;
    s.box->minConfigUnits = 2;
    s.box->positionStep = 10;
    s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0});
    s.m.AddBlock(*s.box, *s.cfg, T3DCoord{45, 0, 0});
    // Snapped to 20 on the first block, the package's unit over the second is still 5 off.
    T3DCoord corner{13, 0, 20};
    // Two units along the length put the second one at 60 after the first snap, 15 past the block
    // at 45. No position suits both grids, since one asks for 0, 10, 20 and the other for 5, 15,
    // 25.
    EXPECT_FALSE(s.L().SnapToBoxGrid(s.Package(2, 1, 1), corner));
}

TEST(MpeSnapToBoxGrid, NoGridWithoutAPositiveStep) {
    SupportModel s;
    s.box->minConfigUnits = 2;
    s.box->positionStep = 0;
    s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0});
    T3DCoord corner{13, 0, 20};
    EXPECT_TRUE(s.L().SnapToBoxGrid(s.Package(), corner));
    EXPECT_DOUBLE_EQ(corner.lcoord, 13);
    // The corner is reused, still at 13 after the first call. The step is valid again, so this
    // time the unit count alone has to keep the grid off.
    s.box->positionStep = 10;
    s.box->minConfigUnits = 1;  // grid mode off
    EXPECT_TRUE(s.L().SnapToBoxGrid(s.Package(), corner));
    EXPECT_DOUBLE_EQ(corner.lcoord, 13);
}

// A 60 x 60 block at (-30, -30, 20) over one 40 x 40 unit at the origin whose stacking top is 22.
TEST(MpeAlignOnStructuredTop, SettlesAndSlidesOntoASingleStructuredTop) {
    // The block's centre is at 0 and the unit's at 20, so centring slides it by 20. Without
    // centring it stops when its front, -30 + 60 = 30, reaches the unit's front at 40, a slide of
    // 10. Bars allow the slide on one axis only.
    const struct {
        const char* name;
        uint8_t top;
        bool centre;
        double dl, dw;
    } cases[] = {
        {"corners, to the centre", ttCorners, true, 20, 20},
        {"corners, not past the front", ttCorners, false, 10, 10},
        {"width bars: along the length only", ttWidthBars, true, 20, 0},
        {"length bars: across only", ttLengthBars, true, 0, 20},
        {"perimeter wider than the opening: both", ttPerimeter, true, 20, 20},
        {"full top: settles only", ttFull, true, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        s.box->topType = c.top;
        // An edge of 5 on each side leaves an opening of 30 in the 40 wide unit. The 60 wide block
        // cannot drop into it, which is what lets the perimeter row slide on both axes.
        s.box->lengthEdgeThickness = s.box->widthEdgeThickness = 5;
        tBlockInfo& below = s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0});
        // The stacking top is set apart from the unit's height of 20, so a bottom of 22 shows that
        // the block settled on toph and not on the geometric top.
        below.toph = 22;
        t3DSpace block(60, 60, 20, T3DCoord{-30, -30, 20});
        s.L().AlignOnStructuredTop(block, c.centre);
        EXPECT_DOUBLE_EQ(block.bottom(), 22);
        EXPECT_DOUBLE_EQ(block.back(), -30 + c.dl);
        EXPECT_DOUBLE_EQ(block.left(), -30 + c.dw);
    }
}

TEST(MpeAlignOnStructuredTop, LayeredLoadsKeepTheHeight) {
    SupportModel s;
    tBlockInfo& below = s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0});
    below.toph = 22;
    s.L().layered = true;
    // The footprint matches the unit exactly, so no slide is involved. The bottom staying at 20
    // under a stacking top of 22 shows that layered loads skip the settling.
    t3DSpace block(40, 40, 20, T3DCoord{0, 0, 20});
    s.L().AlignOnStructuredTop(block, true);
    EXPECT_DOUBLE_EQ(block.bottom(), 20);
}

TEST(MpeSameFootprintBelow, SameSizeBackAndLeft) {
    SupportModel s;
    s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0});
    EXPECT_TRUE(s.L().SameFootprintBelow(t3DSpace(40, 40, 20, T3DCoord{0, 0, 20})));
    // One probe for each condition: the first is shifted by 1 with the right size, the second has
    // the right back and left but is 10 narrower. Either difference is enough to fail.
    EXPECT_FALSE(s.L().SameFootprintBelow(t3DSpace(40, 40, 20, T3DCoord{1, 0, 20})));
    EXPECT_FALSE(s.L().SameFootprintBelow(t3DSpace(40, 30, 20, T3DCoord{0, 0, 20})));
}

TEST(MpeStackRoomOk, SameStackBlocksBelowNeedRoom) {
    const struct {
        const char* name;
        int32_t room;
        int32_t packageHigh;
        int32_t blockStackId;
        bool turnedConfig;  // the block below has the box's other orientation
        bool marnovi;
        bool ok;
    } cases[] = {
        {"room for one, one on top", 1, 1, -1, false, false, true},
        {"no room", 0, 1, -1, false, false, false},
        {"room for one, two on top", 1, 2, -1, false, false, false},
        {"another stack id is not asked", 0, 1, 5, false, false, true},
        {"turned stack on a marnovi run: exempt", 0, 1, -1, true, true, true},
        {"turned stack otherwise: asked", 0, 1, -1, true, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        // The second configuration is added in every case, used or not, so the model stays the
        // same and only the block's choice of configuration varies.
        tConfigInfo& turned = s.m.AddConfig(*s.box, 10, 2);
        if (c.marnovi) s.m.fx.options.featureset.Include(ftrMarnovi);
        tBlockInfo& b = s.m.AddBlock(*s.box, c.turnedConfig ? turned : *s.cfg, T3DCoord{0, 0, 0});
        b.stackroom = c.room;
        b.stackid = c.blockStackId;
        const tPackageInfo p = s.Package(1, 1, c.packageHigh);
        // The space takes its height from the package, so two units on top make it 40 high. The
        // room is compared with the levels added: 2 levels over a room of 1 fail.
        EXPECT_EQ(s.L().StackRoomOk(p, t3DSpace(40, 40, p.height, T3DCoord{0, 0, 20})), c.ok);
    }
}

// A 40 x 40 x 20 package at (42, 0, 0) with a block behind it; bracing reach 5.
TEST(MpeBracedAtBack, BackRowBracedOverHalfItsWidth) {
    // The block behind ends at 40, so a package at 42 has a gap of 2, within the reach of 5, and
    // one at 46 has a gap of 6, beyond it. Bracing 20 of the 40 width is enough; 15 is not.
    const struct {
        const char* name;
        double behindWidth, behindHeight;
        double cornerL;
        bool ok;
    } cases[] = {
        {"braced across the whole width", 40, 20, 42, true},
        {"braced over exactly half", 20, 20, 42, true},
        {"braced over less than half", 15, 20, 42, false},
        {"block behind too far away", 40, 20, 46, false},
        {"block behind too low", 40, 4, 42, false},
        {"at the container back", 0, 0, 0, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SupportModel s;
        s.m.c->settings.braceunitsatback = true;
        s.m.c->maxBracingDistance = 5;
        // Being at the load space's back is an exemption of its own. Moving that back to -10 keeps
        // it from answering for the row at 0, which must pass as the container's back.
        s.L().LoadSpace.crd.lcoord = -10;  // the load space's back is not the package's
        if (c.behindWidth > 0) {
            tBoxInfo& back = s.m.AddBox(40, c.behindWidth, c.behindHeight);
            s.m.AddBlock(back, s.m.AddConfig(back), T3DCoord{0, 0, 0});
        }
        EXPECT_EQ(s.L().BracedAtBack(s.Package(), T3DCoord{c.cornerL, 0, 0}), c.ok);
    }
}

TEST(MpeBracedAtBack, ExemptionsOfTheLoad) {
    SupportModel s;
    s.m.c->settings.braceunitsatback = true;
    const tPackageInfo p = s.Package();
    // No block stands behind the package in this test, so each true below has to come from an
    // exemption and not from bracing.
    s.L().LoadSpace.crd.lcoord = 42;
    EXPECT_TRUE(s.L().BracedAtBack(p, T3DCoord{42, 0, 0})) << "at the load space back without a reference load";
    SupportModel r;
    // The reference load belongs to a second model, which must outlive the checks that follow.
    // With it set, standing at the load space's back no longer exempts the package.
    s.L().RefLoad = r.load;
    r.L().AllBoxesIn = 1;
    EXPECT_FALSE(s.L().BracedAtBack(p, T3DCoord{42, 0, 0}));
    s.L().BuildSwitchA = 1;
    EXPECT_TRUE(s.L().BracedAtBack(p, T3DCoord{42, 0, 0})) << "an ordinary package under switch A";
    // The switch goes back to 0 first, otherwise it would still exempt the package and the last
    // check would say nothing about the setting.
    s.L().BuildSwitchA = 0;
    s.m.c->settings.braceunitsatback = false;
    EXPECT_TRUE(s.L().BracedAtBack(p, T3DCoord{42, 0, 0}));
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

// A package whose configuration is missing answers every test without touching it.
TEST(MpePositionTests, PackageWithoutConfiguration) {
    test::SupportModel s;
    s.m.c->settings.braceunitsatback = true;
    // With the settings and block here a configured package would face real tests: an offset of 10
    // against an allowed 0, and an active grid. The passes below therefore come from the missing
    // configuration.
    s.m.c->settings.absmaxunitunderhangontop = 0;
    s.m.c->savedLength = 120;
    s.m.c->savedWidth = 80;
    s.m.c->pallet.maxlengthoverhang = 5;
    s.box->minConfigUnits = 2;
    s.m.AddBlock(*s.box, *s.cfg, T3DCoord{0, 0, 0}).stackroom = 1;
    tPackageInfo p = s.Package();
    // Only this package loses its configuration; the block below keeps the model's own.
    p.config = nullptr;
    // The answers differ by test: base support, bracing and support refuse such a package, while
    // under-hang, grid and stack room let it through. The same corner passes base support when a
    // configuration is present.
    EXPECT_FALSE(s.L().PalletBaseSupportOk(p, T3DCoord{10, 0, 0}));
    EXPECT_TRUE(s.L().UnderhangOk(p, T3DCoord{10, 0, 20}));
    T3DCoord corner{13, 0, 20};
    EXPECT_TRUE(s.L().SnapToBoxGrid(p, corner));
    EXPECT_DOUBLE_EQ(corner.lcoord, 13);
    EXPECT_FALSE(s.L().BracedAtBack(p, T3DCoord{50, 0, 0}));
    EXPECT_TRUE(s.L().StackRoomOk(p, t3DSpace(40, 40, 20, T3DCoord{0, 0, 20})));
    EXPECT_DOUBLE_EQ(s.L().SpreadAllowance(p, true), 0);
    const tSpotInfo spot(T3DCoord{10, 0, 0}, 40, 40, 200);
    t3DSpace block(40, 40, 20, T3DCoord{10, 0, 0});
    // The block is handed over for adjustment in place, so its unchanged back of 10 is the result
    // being tested.
    s.L().AdjustCandidate(p, spot, block);
    EXPECT_DOUBLE_EQ(block.back(), 10);
    // The package lies exactly over the block, where the footprint gives no reason to refuse it,
    // yet without a configuration it counts as unsupported.
    EXPECT_FALSE(s.L().SupportOk(p, T3DCoord{0, 0, 20}));
}

}  // namespace
}  // namespace trv::mpe
