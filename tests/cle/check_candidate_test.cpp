/*
 * Pins down how CheckCandidate treats one package at one spot: whether it accepts, which reason
 * code it leaves, and where the candidate's corner ends up after shifts and lifts. A case starts
 * from a fresh CheckModel, whose defaults let a single unit on the floor pass, and changes just
 * what its rule needs. Package has to come before At, because At copies the package's size into
 * the candidate, and changes to the spot come after At, which rebuilds it. The random size limits
 * draw from the walk kept in the model, so tests that depend on a draw set or restore that walk
 * first.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <initializer_list>
#include <utility>
#include <memory>
#include <string>
#include <vector>

#include "cle/build_load.hpp"
#include "cle/reject_codes.hpp"
#include "load_fixture.hpp"
#include "packing/random_table.hpp"

namespace trv::cle::test {
namespace {

// A 1000 x 240 x 260 container, a 100 x 80 x 50 box type of 10 kg units and a construction state
// filling the whole container; the package is a block of nl x nw x nh units placed at a spot.
struct CheckModel : LoadModel {
    // Members initialise in the order declared: the configuration needs the box type, so it has to
    // stay below it.
    tBoxInfo& box = AddBox(100, 80, 50);
    tConfigInfo& cfg = AddConfig(box);
    tBuildLoad& b = MakeBuildLoad();
    std::unique_ptr<tPackageInfo> pkg;
    tSpotInfo spot{T3DCoord{}, 1000, 240, 260};
    t3DSpace cand;

    CheckModel() {
        // These repeat the container's own size, so a row that reads the saved or original
        // dimensions sees 1000 x 240 x 260, the same as the spot below.
        c->savedLength = c->origLength = 1000;
        c->savedWidth = c->origWidth = 240;
        c->savedHeight = 260;
        c->fullHeightLMin = c->fullHeightLMax = -10;  // no full-height region under a ceiling profile
        b.space.SetFromContainer(*c, false);
        // No stack limit by default; the last row of the reject table sets one to reach its
        // rejection.
        b.space.stackLimit = kUnlimitedCount;
        // Ten units cover the largest package built here, 9 x 1 x 1, so supply does not decide a
        // case.
        b.boxTarget = {10};
        b.boxRemaining = {10};
        // The smallest box is a little smaller than the real one (50 against 100 along the
        // length). Cases about strips too narrow for any box rely on it: 20 or 40 left over is
        // less than 50.
        bd.minLength = 50;
        bd.minWidth = 40;
        bd.minHeight = 50;
        Package(1, 1, 1);
    }

    // Replaces the package and fills in the fields the check reads. Whatever a row set on the old
    // package is lost, so changes to pkg belong after this call, and At must follow to give the
    // candidate the new size.
    void Package(int32_t nl, int32_t nw, int32_t nh) {
        pkg = boxfix::MakeBlock(box, cfg, nl, nw, nh);
        for (tBoxinpack& s : pkg->StoredSlots()) {
            // Only the lowest layer is marked as bottom; upper units rest on units of the same
            // package.
            s.atBottom = s.offH == 0;
            s.firstInRow = s.indexL == 0;
            // Support points lie 20 in from each side of the 100 x 80 unit: 20 and 80 along the
            // length, 20 and 60 across the width.
            s.supportStartL = s.offL + 20;
            s.supportStartW = s.offW + 20;
            s.supportEndL = s.offL + 80;
            s.supportEndW = s.offW + 60;
        }
        pkg->supportStartL = pkg->supportStartW = 20;
        pkg->volume = pkg->length * pkg->width * pkg->height;
        pkg->weight = 10.0 * nl * nw * nh;
    }

    // The spot runs from the corner to the container's far walls, whatever the package needs: at l
    // = 950 it is 50 long while the candidate is still 100.
    void At(double l, double w, double h) {
        spot = tSpotInfo(T3DCoord{l, w, h}, 1000 - l, 240 - w, 260 - h);
        cand = t3DSpace(pkg->length, pkg->width, pkg->height, T3DCoord{l, w, h});
    }

    // The candidate goes in as a member, so moves made by the check stay visible in cand
    // afterwards; the corner expectations read them there.
    bool Check(int32_t& reason) { return b.CheckCandidate(*pkg, spot, cand, shifted, reason); }
    bool shifted = false;

    // A placed top (block and piece) of the box type at (l, w, 0), 50 high.
    tBlockInfo& Below(double l, double w, int32_t nl = 1) {
        // A placed top exists twice, as a block of the load and as a footprint piece of the
        // construction. Both are needed with the same position and size, since different tests of
        // the check look at each.
        tBlockInfo& blk = AddBlock(box, cfg, T3DCoord{l, w, 0}, nl);
        blk.stackid = cfg.stackId;
        // Leaves room for stacking on top; the row for code 30 sets it to 0 to take that away.
        blk.extraHigh = 5;
        tOverlapInfo& p = b.AddFootprintPiece(T3DCoord{l, w, 0}, 0, kNotRound, blk.length, blk.width, 50);
        b.SetupFootprintPiece(p, false, false);
        return blk;
    }

    // Profile points at both side walls, one per (length, height).
    void Ceiling(std::initializer_list<std::pair<double, double>> pts) {
        // Both side walls get the same height, so the profile varies along the length but not
        // across the width.
        for (const auto& [l, h] : pts)
            for (double w : {0.0, 240.0}) c->heightPoints.emplace_back(T3DCoord{l, w, h});
        c->ceilingVaries = true;
    }
    void Floor(std::initializer_list<std::pair<double, double>> pts) {
        // As with the ceiling, the height is equal at both walls; a floor that slopes across the
        // width has to add its points by hand.
        for (const auto& [l, h] : pts)
            for (double w : {0.0, 240.0}) c->floorPoints.emplace_back(T3DCoord{l, w, h});
        c->floorVaries = true;
    }
    // The next draw of the walk: the first table value well below 0.25 (low) or well above it.
    void NextDraw(bool low) {
        // Starts at 1 so that the index set below, one before the entry found, is never negative.
        int32_t i = 1;
        while (low ? RandomTable[i] > 0.2 : RandomTable[i] < 0.3) ++i;
        // With a step of 1 from the entry before, the next draw lands on entry i.
        b.randomWalk.randomIndex = i - 1;
        b.randomWalk.randomStep = 1;
    }
};

// One case of a table. The setup works on a new model, so rows cannot affect each other and may
// stand in any order.
struct Row {
    const char* name;
    std::function<void(CheckModel&)> setup;  // builds the load and places the candidate (At)
    bool ok;
    int32_t reason;
    T3DCoord corner;  // the candidate's corner after the check
};

TEST(CheckCandidate, EveryRejectCode) {
    using M = CheckModel;
    // An accepted candidate carries code 34, and so does one turned down by the stack limit, so ok
    // and reason have to be compared together.
    const std::vector<Row> rows = {
        {"accepted on the floor", [](M& m) { m.At(0, 0, 0); }, true, 34, {0, 0, 0}},
        {"-1 several high at the origin of a stable pallet",
         [](M& m) {
             m.SetFeature(ftrStablePallet);
             m.Package(1, 1, 2);
             m.At(0, 0, 0);
         },
         false, -1, {0, 0, 0}},
        {"0 several high in a one-type pattern",
         [](M& m) {
             m.b.singleTypePattern = true;
             m.Package(1, 1, 2);
             m.At(100, 0, 0);
         },
         false, 0, {100, 0, 0}},
        {"1 outside the load space", [](M& m) { m.At(950, 0, 0); }, false, 1, {950, 0, 0}},
        {"1 the top unit's place exactly at the highest place passes",
         [](M& m) {
             // Two units of 50 put the upper one at height 50, equal to the limit: the comparison
             // must let equality pass.
             m.Package(1, 1, 2);
             m.pkg->topLayerBottom = 50;
             m.c->highestPlaceCoord = 50;
             m.At(100, 0, 0);
         },
         true, 34, {100, 0, 0}},
        {"1 the top unit's place above the highest place",
         [](M& m) {
             m.Package(1, 1, 2);
             m.pkg->topLayerBottom = 50;
             // A limit only 0.00001 lower already rejects, so any tolerance in that comparison has
             // to be smaller than this.
             m.c->highestPlaceCoord = 49.99999;
             m.At(100, 0, 0);
         },
         false, 1, {100, 0, 0}},
        {"1 another configuration than the first block's outside layer mode",
         [](M& m) {
             tBoxInfo& other = m.AddBox(60, 60, 60);
             // The other block stands at 500, clear of the candidate at 0 to 100, so what is
             // refused is the different configuration and not an overlap.
             m.AddBlock(other, m.AddConfig(other), T3DCoord{500, 0, 0});
             m.SetFeature(ftrCruvelin);
             m.At(0, 0, 0);
         },
         false, 1, {0, 0, 0}},
        {"2 the same in layer mode",
         [](M& m) {
             tBoxInfo& other = m.AddBox(60, 60, 60);
             m.AddBlock(other, m.AddConfig(other), T3DCoord{500, 0, 0});
             m.SetFeature(ftrCruvelin);
             // This is the only change from the row before, and it turns code 1 into code 2.
             m.b.layerMode = true;
             m.At(0, 0, 0);
         },
         false, 2, {0, 0, 0}},
        {"2 taller than the current layer allows",
         [](M& m) {
             m.b.layerMode = true;
             m.b.curLayer.minPackageHeight = m.b.curLayer.maxPackageHeight = 30;
             m.At(0, 0, 0);
         },
         false, 2, {0, 0, 0}},
        {"3 over the volume cap",
         [](M& m) {
             // Leaves 1000 under the cap for a package of 100 x 80 x 50 = 400,000.
             m.b.loadedVolume = m.c->cappedVolume - 1000;
             m.At(0, 0, 0);
         },
         false, 3, {0, 0, 0}},
        {"4 an exact fit of the load space passes",
         [](M& m) {
             // Volume already used plus the package's 400,000 equals the load space exactly; the
             // next row adds 1 and is rejected.
             m.b.zoneVolume = m.b.space.DimsVolume() - m.pkg->volume;
             m.At(0, 0, 0);
         },
         true, 34, {0, 0, 0}},
        {"4 over the load space's volume",
         [](M& m) {
             m.b.zoneVolume = m.b.space.DimsVolume() - m.pkg->volume + 1;
             m.At(0, 0, 0);
         },
         false, 4, {0, 0, 0}},
        {"5 one high while the box type starts as a stack",
         [](M& m) {
             m.SetFeature(ftrVantric);
             m.cfg.stackQty = 2;
             m.cfg.stackCode = 1;
             m.At(0, 0, 0);
         },
         false, 5, {0, 0, 0}},
        {"105 a stack-coded configuration one high",
         [](M& m) {
             m.SetFeature(ftrVantric);
             // With lightLoad on and stackQty left alone, the one-high package is refused with 105
             // instead of 5.
             m.b.lightLoad = true;
             m.cfg.stackCode = 1;
             m.At(0, 0, 0);
         },
         false, 105, {0, 0, 0}},
        {"107 (never 106) short of the separator space",
         [](M& m) {
             m.SetFeature(ftrVantric);
             m.b.lightLoad = true;
             // The gap covers 400 to 500. The 200 long package at 250 would end at 450, 50 inside
             // it.
             m.c->middleGap = t3DSpace(100, 240, 260, T3DCoord{400, 0, 0});
             m.Package(2, 1, 1);
             m.At(250, 0, 0);
         },
         false, 107, {250, 0, 0}},
        {"7 a long block at the back drawn out",
         [](M& m) {
             m.Package(2, 1, 1);
             m.pkg->factor = 0.1;
             // This row and the next differ only in the draw: a table value of at most 0.2 drops
             // the block, one of at least 0.3 keeps it.
             m.NextDraw(true);
             m.At(0, 0, 0);
         },
         false, 7, {0, 0, 0}},
        {"7 the same block kept by the draw",
         [](M& m) {
             m.Package(2, 1, 1);
             m.pkg->factor = 0.1;
             m.NextDraw(false);
             m.At(0, 0, 0);
         },
         true, 34, {0, 0, 0}},
        {"8 several high on a pallet built in layers",
         [](M& m) {
             m.c->isPallet = true;
             m.b.layerMode = true;
             m.Package(1, 1, 2);
             m.pkg->spreadAllowed = false;
             m.At(100, 0, 0);
         },
         false, 8, {100, 0, 0}},
        {"9 optional volume used up",
         [](M& m) {
             m.pkg->optional = true;
             // One unit of volume left to load against an optional package of 400,000.
             m.b.volumeToLoad = 1;
             m.At(0, 0, 0);
         },
         false, 9, {0, 0, 0}},
        {"10 bottom-only above the floor",
         [](M& m) {
             // Nothing stands below height 50 either, which alone would give 27, so code 10 also
             // shows that this rule is tested before support.
             m.pkg->bottomTopOnly = 2;
             m.At(0, 0, 50);
         },
         false, 10, {0, 0, 50}},
        {"11 not-on-floor on the floor",
         [](M& m) {
             m.pkg->notOnFloor = true;
             m.At(0, 0, 0);
         },
         false, 11, {0, 0, 0}},
        {"12 crossed on the configuration below",
         [](M& m) {
             // Length and width are swapped against the candidate's 100 x 80, which makes the two
             // footprints crossed.
             tBoxInfo& other = m.AddBox(80, 100, 50);
             m.c->settings.nocrossstacking = true;
             m.At(0, 0, 0);
             // Set after At, which would otherwise replace the spot and lose it.
             m.spot.baseConfig = &m.AddConfig(other);
         },
         false, 12, {0, 0, 0}},
        {"13 under a ceiling that rises nowhere",
         [](M& m) {
             // The package is 50 high and the ceiling is 40 along the whole length, so no move
             // forward can help.
             m.Ceiling({{0, 40}, {1000, 40}});
             m.At(0, 0, 0);
         },
         false, 13, {0, 0, 0}},
        {"13 moved forward under a ceiling rising to the front",
         [](M& m) {
             // The ceiling rises 220 over a length of 200, 1.1 per unit. The missing 10 of height
             // is gained after 10 / 1.1 = 200 / 22, about 9.09, which is the expected corner.
             m.Ceiling({{0, 40}, {200, 260}, {1000, 260}});
             m.At(0, 0, 0);
         },
         true, 34, {200.0 / 22, 0, 0}},
        {"14 moved forward off a floor step",
         [](M& m) {
             // The floor drops from 80 to 0 between 49.99 and 50, so the first place where the
             // package can stand on the floor is 50.
             m.Floor({{0, 80}, {49.99, 80}, {50, 0}, {1000, 0}});
             m.At(0, 0, 0);
         },
         true, 34, {50, 0, 0}},
        {"14 lifted onto a raised floor",
         [](M& m) {
             m.Floor({{0, 20}, {1000, 20}});
             m.At(0, 0, 0);
         },
         true, 34, {0, 0, 20}},
        {"14 several wide on a floor rising across the width",
         [](M& m) {
             m.c->frontView = true;
             // The floor falls from 30 at the left wall to 0 at 100 and is flat from there on. Two
             // units side by side cover 0 to 160 and so stand across both parts.
             for (double l : {0.0, 1000.0}) {
                 m.c->floorPoints.emplace_back(T3DCoord{l, 0, 30});
                 m.c->floorPoints.emplace_back(T3DCoord{l, 100, 0});
                 m.c->floorPoints.emplace_back(T3DCoord{l, 240, 0});
             }
             m.c->floorVaries = true;
             m.Package(1, 2, 1);
             m.At(0, 0, 0);
         },
         false, 14, {0, 0, 0}},
        {"15 past the floor's width",
         [](M& m) {
             m.b.rollsPending = true;  // the load-space test of code 1 is left to the later tests
             // The candidate would reach 200 + 80 = 280 on a floor 240 wide.
             m.At(0, 200, 0);
         },
         false, 15, {0, 200, 0}},
        {"16 too long for the pallet under ftrVashtol",
         [](M& m) {
             m.SetFeature(ftrVashtol);
             m.c->pallet.maxlengthoverhang = 500;
             m.At(600, 0, 0);
         },
         false, 16, {600, 0, 0}},
        {"17 a lost space that cannot be shifted away",
         [](M& m) {
             // The lost space covers the whole floor, so the shift past it ends at width 240,
             // beyond the last usable place. The expected corner shows that a rejected candidate
             // keeps that shift.
             m.c->lostSpaces.emplace_back(T3DDim{1000, 240, 30}, T3DCoord{0, 0, 0});
             m.c->lostSpaces.back().noStacking = true;
             m.At(0, 0, 0);
         },
         false, 17, {0, 240, 0}},
        {"18 overlapping placed goods under a ceiling profile (no shifting)",
         [](M& m) {
             // The ceiling is as high as the container and touches nothing; its presence alone
             // stops the shift that clears the same overlap in the next row.
             m.Ceiling({{0, 260}, {1000, 260}});
             m.Below(0, 0);
             m.At(50, 0, 0);
         },
         false, 18, {50, 0, 0}},
        {"18 shifted clear of placed goods",
         [](M& m) {
             // The block covers 0 to 100 and the candidate starts at 50, so it moves to the
             // block's front at 100.
             m.Below(0, 0);
             m.At(50, 0, 0);
         },
         true, 34, {100, 0, 0}},
        {"18 a shift with a direction that cannot be moved in is never applied",
         [](M& m) {
             m.SetFeature(ftrVashtol2);  // skips the load-space tests a far move would fail
             m.c->isPallet = true;
             m.pkg->spreadAllowed = false;
             m.Below(0, 0);
             m.At(0, 0, 0);
         },
         false, 18, {0, 0, 0}},
        {"19 past the used length while a sequence is kept",
         [](M& m) {
             m.c->settings.loadproducttogether = true;
             m.Package(2, 1, 1);
             m.At(0, 80, 0);
         },
         false, 19, {0, 80, 0}},
        {"21 past the container's front",
         [](M& m) {
             m.b.rollsPending = true;
             m.At(950, 0, 0);
         },
         false, 21, {950, 0, 0}},
        {"35 lifted above the highest place",
         [](M& m) {
             m.Floor({{0, 20}, {1000, 20}});
             // The candidate starts at height 0, below the limit of 10, and exceeds it only after
             // the lift to 20. The limit therefore has to be tested again once the floor has
             // raised it.
             m.c->highestPlaceCoord = 10;
             m.At(0, 0, 0);
         },
         false, 35, {0, 0, 20}},
        {"22 under a ceiling falling to the front",
         [](M& m) {
             // At its front, 100, the ceiling is 40 against a height of 50, and further forward it
             // stays that low, so moving cannot help.
             m.Ceiling({{0, 260}, {100, 40}, {1000, 40}});
             m.At(0, 0, 0);
         },
         false, 22, {0, 0, 0}},
        {"23 outside a smaller load space",
         [](M& m) {
             m.b.rollsPending = true;
             // 450 + 100 = 550 passes the load space's 500 but not the container's 1000, which
             // separates this code from 21.
             m.b.space.length = 500;
             m.At(450, 0, 0);
         },
         false, 23, {450, 0, 0}},
        {"24 on a block sticking out too far",
         [](M& m) {
             m.c->settings.absmaxunitunderhangontop = 10;
             // The block below is 200 long and the package 100, so 100 of it sticks out where 10
             // is allowed.
             m.Below(0, 0, 2);
             m.At(0, 0, 50);
         },
         false, 24, {0, 0, 50}},
        {"25 behind a block of an earlier batch",
         [](M& m) {
             tBoxInfo& other = m.AddBox(60, 60, 60);
             // The block starts at 300, in front of the candidate, which ends at 100.
             m.AddBlock(other, m.AddConfig(other), T3DCoord{300, 0, 0}).batch = -5;
             m.b.mixedSequences = true;
             m.At(0, 0, 0);
         },
         false, 25, {0, 0, 0}},
        {"26 a unit too far onto the front overhang of a pallet",
         [](M& m) {
             m.c->isPallet = true;
             m.c->minSupportFactor = 0.75;
             m.c->pallet.maxlengthoverhang = 50;
             m.pkg->spreadAllowed = false;
             m.At(900, 0, 0);
         },
         false, 26, {900, 0, 0}},
        {"27 nothing below", [](M& m) { m.At(0, 0, 50); }, false, 27, {0, 0, 50}},
        {"28 stacking rule: sequences kept apart",
         [](M& m) {
             m.bd.stackSameSequenceOnly = true;
             m.Below(0, 0);
             // The piece just added by Below is the first of a new model, hence index 0.
             m.b.footprintPieces[0]->sequence = 5;
             m.At(0, 0, 50);
         },
         false, 28, {0, 0, 50}},
        {"29 unbraced at the back",
         [](M& m) {
             m.c->settings.braceunitsatback = true;
             m.At(200, 0, 0);
         },
         false, 29, {200, 0, 0}},
        {"30 on a block without stack room",
         [](M& m) {
             // Apart from this room of 0, the setup is that of the accepted row that follows.
             m.Below(0, 0).extraHigh = 0;
             m.At(0, 0, 50);
         },
         false, 30, {0, 0, 50}},
        {"accepted on a block",
         [](M& m) {
             m.Below(0, 0);
             m.At(0, 0, 50);
         },
         true, 34, {0, 0, 50}},
        {"31 centre of gravity past the front limit",
         [](M& m) {
             m.b.feasibilitySwitch = true;
             m.c->cogLengthLimited = true;
             // The package covers 500 to 600; on an empty load its middle, 550, is the centre of
             // gravity, past a limit of 400.
             m.c->settings.lengthcogfrontmargin = 0.4;
             m.At(500, 0, 0);
         },
         false, 31, {500, 0, 0}},
        {"32 the second axle overloaded",
         [](M& m) {
             m.c->hasAxleLimits = true;
             // The package weighs 10 with its middle at 850, so the axle at 1000 carries 10 x 850
             // / 1000 = 8.5 against a limit of 1.
             m.c->axleLimits = {tAxleLimit{0, 9999999}, tAxleLimit{1000, 1}};
             m.At(800, 0, 0);
         },
         false, 32, {800, 0, 0}},
        {"34 over the load space's stack limit",
         [](M& m) {
             m.b.space.stackLimit = 1;
             m.Below(0, 0);
             m.At(0, 0, 50);
         },
         false, 34, {0, 0, 50}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CheckModel m;
        r.setup(m);
        // A value that is no reject code: a check that returned without setting the reason would
        // fail the comparison.
        int32_t reason = 999;
        EXPECT_EQ(m.Check(reason), r.ok);
        EXPECT_EQ(reason, r.reason);
        EXPECT_NEAR(m.cand.crd.lcoord, r.corner.lcoord, 1e-6);
        EXPECT_NEAR(m.cand.crd.wcoord, r.corner.wcoord, 1e-6);
        EXPECT_NEAR(m.cand.crd.hcoord, r.corner.hcoord, 1e-6);
    }
}

// Only the corner is compared here. The ok and reason columns are placeholders, and a row may well
// be rejected later in the check, after its position was adjusted.
TEST(CheckCandidate, PositionAdjustment) {
    using M = CheckModel;
    // Corners after the check. The support set-back along the length is half the unit's free share:
    // (1 - 0.75) x 0.5 x 100 = 12.5.
    const std::vector<Row> rows = {
        {"ftrHZV: a predefined layer is centred on the container",
         [](M& m) {
             m.SetFeature(ftrHZV);
             m.cfg.isPredefinedLayer = true;
             // Centred means (1000 - 100) / 2 = 450 along the length and (240 - 80) / 2 = 80
             // across the width, whatever the starting corner.
             m.At(300, 50, 0);
         },
         false, 0, {450, 80, 0}},
        {"ftrHZV: sticking out by less than a quarter is pulled back",
         [](M& m) {
             m.SetFeature(ftrHZV);
             // The front would be at 1020, 20 past the container and less than a quarter of 100,
             // so the package comes back to end flush at 1000.
             m.At(920, 0, 0);
         },
         false, 0, {900, 0, 0}},
        {"ftrHZV: by exactly a quarter it is set back by the free share only",
         [](M& m) {
             m.SetFeature(ftrHZV);
             // Here 25 stick out, exactly a quarter, so the full pull-back no longer applies and
             // the corner moves by 12.5 to 912.5.
             m.At(925, 0, 0);
         },
         false, 0, {912.5, 0, 0}},
        {"ftrHZV: a strip too narrow for any box is shared front and back",
         [](M& m) {
             m.SetFeature(ftrHZV);
             // After a 100 long package 20 remain, less than the smallest box length of 50, so 10
             // go to each end.
             m.b.space.length = 120;
             m.At(0, 0, 0);
         },
         false, 0, {10, 0, 0}},
        {"ftrVashtol: a full-length package goes forward on a trolley, within the overhang",
         [](M& m) {
             m.SetFeature(ftrVashtol);
             m.c->isPallet = true;
             m.c->pallet.palletloadingmode = "Trolley";
             m.c->pallet.maxlengthoverhang = 30;
             // Nine units are 900 long and leave 100, but the move forward stops at the allowed
             // overhang of 30.
             m.Package(9, 1, 1);
             m.At(0, 0, 0);
         },
         false, 0, {30, 0, 0}},
        {"a ceiling profile blocks the pallet-edge moves",
         [](M& m) {
             m.SetFeature(ftrVashtol);
             m.c->isPallet = true;
             m.c->pallet.palletloadingmode = "Trolley";
             m.c->pallet.maxlengthoverhang = 30;
             // The profile is at full height and limits nothing by itself; the setup is otherwise
             // that of the row above, and the corner stays at 0.
             m.Ceiling({{0, 260}, {1000, 260}});
             m.Package(9, 1, 1);
             m.At(0, 0, 0);
         },
         false, 0, {0, 0, 0}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        CheckModel m;
        r.setup(m);
        int32_t reason = 0;
        m.Check(reason);
        EXPECT_NEAR(m.cand.crd.lcoord, r.corner.lcoord, 1e-6);
        EXPECT_NEAR(m.cand.crd.wcoord, r.corner.wcoord, 1e-6);
        EXPECT_NEAR(m.cand.crd.hcoord, r.corner.hcoord, 1e-6);
    }
}

TEST(CheckCandidate, RejectCodeText) {
    // Codes without words of their own come back as the plain number, the negative one and 77
    // included.
    const std::pair<int32_t, const char*> texts[] = {
        {-1, "-1"}, {0, "0"}, {1, "too big - 1"}, {2, "outside layer - 2"}, {3, "over volcap - 3"},
        {4, "over cur volume - 4"}, {5, "5"}, {6, "6"}, {7, "block too large (rndm) - 7"}, {8, "8"},
        {9, "9"}, {10, "must be floor"}, {11, "not on floor"}, {12, "cross stacked"},
        {13, "too high for ceiling"}, {14, "too low for floor"}, {15, "too wide, no move up"}, {16, "16"},
        {17, "17"}, {18, "overlapping - 18"}, {19, "too far out - 19"}, {20, "existing spot - 20"},
        {21, "outside - 21"}, {22, "22"}, {23, "not fit in space - 23"}, {24, "24"}, {25, "25"},
        {26, "26"}, {27, "support not ok - 27"}, {28, "maxsuppwght or stack - 28"}, {29, "29"},
        {30, "maxstack - 30"}, {31, "cog - 31"}, {32, "32"}, {33, "33"}, {34, "34"}, {35, "wall fit - 35"},
        {105, "105"}, {106, "106"}, {107, "107"}, {108, "108"}, {77, "77"},
    };
    for (const auto& [code, text] : texts) EXPECT_EQ(RejectCodeText(code), text) << code;
}

TEST(CheckCandidate, WeightlessGoodsOnAnEmptyLoadUseTheirOwnMiddle) {
    // Front limit at 400: the middle (550) of a weightless package is past it; a NaN centre would
    // pass every limit.
    for (const double at : {0.0, 500.0}) {
        SCOPED_TRACE(at);
        CheckModel m;
        m.b.feasibilitySwitch = true;
        // The centre is a weighted mean, so without any weight it would be 0 / 0. Comparisons with
        // NaN are false, which is how a limit could be passed unnoticed.
        m.c->cogLengthLimited = true;
        m.c->settings.lengthcogfrontmargin = 0.4;
        m.c->hasAxleLimits = true;
        // Limits this high cannot reject anything; they make the axle test run on a total weight
        // of 0 as well.
        m.c->axleLimits = {tAxleLimit{0, 9999999}, tAxleLimit{1000, 9999999}};
        m.pkg->weight = 0;
        m.At(at, 0, 0);
        int32_t reason = 0;
        EXPECT_EQ(m.Check(reason), at == 0);
        EXPECT_EQ(reason, at == 0 ? 34 : 31);
    }
}

TEST(CheckCandidate, AxleTestOfTwoPlacesAndOfOne) {
    // Heavily loaded towards a first axle of 1 kg: with a lever the candidate fails on the second
    // axle; one limit, or two at one place, carry the whole weight, wherever it stands.
    struct Case {
        const char* name;
        std::vector<tAxleLimit> axles;
        bool ok;
    };
    // Two limits at one place have no distance between them, so sharing the weight by leverage
    // would divide by zero; they are handled like a single axle instead.
    const Case cases[] = {
        {"two axles", {tAxleLimit{0, 9999999}, tAxleLimit{1000, 1}}, false},
        {"one axle", {tAxleLimit{1000, 1}}, false},
        {"two at one place", {tAxleLimit{500, 1}, tAxleLimit{500, 1}}, false},
        {"one axle that carries it", {tAxleLimit{1000, 9999999}}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CheckModel m;
        m.c->hasAxleLimits = true;
        m.c->axleLimits = k.axles;
        m.At(800, 0, 0);
        int32_t reason = 0;
        EXPECT_EQ(m.Check(reason), k.ok);
        EXPECT_EQ(reason, k.ok ? 34 : 32);
    }
}

TEST(CheckCandidate, CentreTooFarBackMovesTheLoadForward) {
    // 100 kg loaded with its centre at 100. Back limit at 300 (code 31): the load would move 200
    // forward; axles at 0 (max 50) and 1000 (code 32): the first carries about 90 %, and the centre
    // would move 400 forward. Either is accepted while every placed block still fits the base.
    struct Case {
        const char* name;
        bool axles;         // else the centre limit
        double blockFront;  // the placed block's front
        bool ok;
        int32_t reason;
    };
    // The move is added to the block's front and compared with 1000: 700 + 200 = 900 and 500 + 400
    // = 900 fit, while 850 + 200 and 650 + 400 both give 1050.
    const Case cases[] = {
        {"centre: room to move", false, 700, true, 34},
        {"centre: a block would pass the base", false, 850, false, 31},
        {"axles: room to move", true, 500, true, 34},
        {"axles: a block would pass the base", true, 650, false, 32},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CheckModel m;
        // At width 100 the block is beside the candidate, which covers 0 to 80, so the two never
        // overlap.
        m.AddBlock(m.box, m.cfg, T3DCoord{k.blockFront - 100, 100, 0});
        // Weight and centre are set directly and do not follow from where the block stands; the
        // block serves only to limit how far the load can move.
        m.b.loadedWeight = 100;
        m.b.cogLength = 100;
        if (k.axles) {
            m.c->hasAxleLimits = true;
            // With the centre at 100 the first axle carries 100 x 0.9 = 90. To get down to 50 the
            // centre has to be at 500, a move of 400.
            m.c->axleLimits = {tAxleLimit{0, 50}, tAxleLimit{1000, 9999999}};
        } else {
            m.b.feasibilitySwitch = true;
            m.c->cogLengthLimited = true;
            m.c->settings.lengthcogbackmargin = 0.3;
        }
        // Nearly weightless, so the candidate hardly changes the centre and the figures above
        // hold.
        m.pkg->weight = 0.001;
        m.At(0, 0, 0);
        int32_t reason = 0;
        EXPECT_EQ(m.Check(reason), k.ok);
        EXPECT_EQ(reason, k.reason);
    }
}

TEST(CheckCandidate, SameWalkStateSameAnswer) {
    // The random size limits draw; from one walk state the answer repeats, and the walk moves on.
    CheckModel m;
    m.Package(2, 2, 2);
    m.pkg->factor = 0.1;
    // A copy of the whole walk, taken before the first draw; restoring just part of it would not
    // repeat the sequence.
    const TRandomWalk start = m.b.randomWalk;
    std::vector<bool> answers;
    for (int32_t i = 0; i < 20; ++i) {
        // Placed anew each time, because a check can move the candidate and the next answer must
        // depend on the walk alone.
        m.At(0, 0, 0);
        int32_t reason = 0;
        answers.push_back(m.Check(reason));
    }
    m.b.randomWalk = start;
    for (int32_t i = 0; i < 20; ++i) {
        m.At(0, 0, 0);
        int32_t reason = 0;
        EXPECT_EQ(m.Check(reason), answers[static_cast<std::size_t>(i)]) << i;
    }
    // Some draws reject and some keep the candidate.
    EXPECT_NE(std::count(answers.begin(), answers.end(), true), 0);
    // Without both answers among the twenty, the repeat would also succeed for a check that never
    // used the walk.
    EXPECT_NE(std::count(answers.begin(), answers.end(), false), 0);
}

TEST(CheckCandidate, SpreadPackageGrowsToTheLoadSpaceFront) {
    // A pallet built in layers with spreading: a two-unit package 40 short of the front, where no
    // box fits any more, takes the strip (at most its spread allowance).
    // An upright pinwheel's upper units stand on the pattern: spread apart they would lose it, so it
    // keeps its length.
    struct Case {
        const char* name;
        double spreadGap;
        double grown;
        uint8_t kind = kBlockKind;
    };
    // The package ends at 760 + 200 = 960. The 40 left are less than the smallest box length of
    // 50, so it grows to 240, or to 215 when the gap allows only 15.
    const Case cases[] = {{"to the front", 9999999, 240},
                          {"by the spread gap", 15, 215},
                          {"an upright pinwheel along the length", 9999999, 200, 3}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        CheckModel m;
        m.c->isPallet = true;
        m.c->pallet.loadinlayers = true;
        m.c->pallet.spreadblocks = true;
        m.c->pallet.palletmaxspreadgap = k.spreadGap;
        m.b.space.length = 1000;
        m.Package(2, 1, 1);
        m.pkg->kind = k.kind;
        m.At(760, 0, 0);
        m.spot.baseConfig = &m.cfg;  // standing on its own kind: no support set-back
        // Widens the 240 x 240 that At left at this corner, so the spot's own size does not limit
        // the growth.
        m.spot.length = m.spot.width = 1000;
        int32_t reason = 0;
        // The answer is not compared; the growth is read from the sizes.
        m.Check(reason);
        EXPECT_DOUBLE_EQ(m.cand.length, k.grown);
        // The check stretches the package itself along with the candidate, and the two lengths
        // have to stay equal.
        EXPECT_DOUBLE_EQ(m.pkg->length, k.grown);
        if (k.kind == kBlockKind) {
            EXPECT_DOUBLE_EQ(m.cand.back(), 760);
        }
    }
}

}  // namespace
}  // namespace trv::cle::test
