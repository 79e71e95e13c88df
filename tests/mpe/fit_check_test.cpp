// The pallet engine's fit check: the reject code of the test that fails, the moves it makes and
// the texts of the codes.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "mpe/overlap_check.hpp"
#include "mpe_fixture.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

// A 120 x 80 x 200 load (truck, or pallet) with its checker and a 10 x 10 x 10 box type.
struct Fit {
    MpeModel m;
    tBoxInfo* box = nullptr;
    tConfigInfo* cfg = nullptr;
    tBuildLoad* load = nullptr;
    std::unique_ptr<tOverlapCheck> check;
    std::unique_ptr<tPackageInfo> package;
    std::unique_ptr<tSpotInfo> spot;
    t3DSpace block{1, 1, 1, T3DCoord{}};

    explicit Fit(bool pallet = false) {
        m.c->isPallet = pallet;
        m.c->origLength = 120;
        m.c->origWidth = 80;
        box = &m.AddBox(10, 10, 10);
        cfg = &m.AddConfig(*box);
        cfg->stackId = 1;
        load = &m.Make();
        load->LoadSpace.stackLimit = 999999;
        check = std::make_unique<tOverlapCheck>(*load);
        load->SetOverlapCheck(check.get());
        Package(1, 1, 1);
        At(T3DCoord{0, 0, 0});
    }
    void Package(int32_t nl, int32_t nw, int32_t nh) {
        package = boxfix::MakeBlock(*box, *cfg, nl, nw, nh);
        package->volume = package->length * package->width * package->height;
        package->weight = cfg->weight * nl * nw * nh;
        package->origHeight = package->height;
        package->spreadAllowed = false;
    }
    void At(const T3DCoord& at) { spot = std::make_unique<tSpotInfo>(at, 120, 80, 200); }
    bool Run(int32_t& code) {
        block = t3DSpace(package->length, package->width, package->height, spot->crd);
        return load->FitCheck(*package, *spot, code, block);
    }
};

struct CodeCase {
    const char* name;
    bool pallet;
    std::function<void(Fit&)> setup;
    int32_t code;
};

TEST(FitCheckCodes, FirstFailingTestNamesTheCode) {
    const CodeCase cases[] = {
        {"corner rule: two high at the origin of a layered load", false,
         [](Fit& f) {
             f.load->layered = true;
             f.Package(1, 1, 2);
         },
         -1},
        {"fixed layer height: two high", false,
         [](Fit& f) {
             f.load->LoadSpace.zoneFlag1 = true;
             f.load->LoadSpace.initialHeight = 20;
             f.Package(1, 1, 2);
         },
         0},
        {"fixed layer height: height off the layer", false,
         [](Fit& f) {
             f.load->LoadSpace.zoneFlag1 = true;
             f.load->LoadSpace.initialHeight = 20;
         },
         0},
        {"single-box layers: two high", false,
         [](Fit& f) {
             f.load->singleboxlayers = true;
             f.Package(1, 1, 2);
         },
         0},
        {"outside the load space", false,
         [](Fit& f) {
             f.load->LoadSpace.length = 50;
             f.At(T3DCoord{45, 0, 0});
         },
         1},
        {"above the highest place coordinate", false,
         [](Fit& f) {
             f.m.c->highestPlaceCoord = 19;
             f.At(T3DCoord{0, 0, 20});
         },
         1},
        {"layer: top-only package low down", false,
         [](Fit& f) {
             f.load->layered = true;
             f.package->bottomTopOnly = kTopOnlyBit;
             f.At(T3DCoord{20, 0, 0});
         },
         2},
        {"layer: package higher than the layer band", false,
         [](Fit& f) {
             f.load->layered = true;
             f.load->CurLayer.Height = 5;
             f.load->CurLayer.MinConfigHeight = 5;
             f.At(T3DCoord{20, 0, 0});
         },
         2},
        {"container volume cap", false, [](Fit& f) { f.load->volume = f.m.c->cappedVolume; }, 3},
        {"the zone's space is full", false,
         [](Fit& f) { f.load->ZoneVolume = f.load->LoadSpace.DimsVolume(); }, 4},
        {"an empty load space", false,
         [](Fit& f) {
             f.load->RollsPending = 1;
             f.load->LoadSpace.height = 0;
         },
         4},
        {"pallet layer: two high", true,
         [](Fit& f) {
             f.load->layered = true;
             f.Package(1, 1, 2);
             f.load->CurLayer.Height = f.load->CurLayer.MinConfigHeight = 20;
             f.At(T3DCoord{20, 0, 0});
         },
         8},
        {"optional volume used up", false,
         [](Fit& f) {
             f.box->optional = true;
             f.load->VolumeToLoad = 100;
             f.load->TargetVolume = 500;
             f.load->PlacedVolumeOptional = 500;
         },
         9},
        {"bottom-only above the floor", false,
         [](Fit& f) {
             f.package->bottomTopOnly = kBottomOnlyBit;
             f.At(T3DCoord{0, 0, 10});
         },
         10},
        {"not-on-floor on the floor", false, [](Fit& f) { f.package->notOnFloor = true; }, 11},
        {"cross stacking on a turned unit", false,
         [](Fit& f) {
             f.m.c->settings.nocrossstacking = true;
             tConfigInfo& below = f.m.AddConfig(f.m.AddBox(5, 10, 10));
             f.At(T3DCoord{0, 0, 10});
             f.spot->baseConfig = &below;
         },
         12},
        {"wider than the container", false,
         [](Fit& f) {
             f.load->RollsPending = 1;
             f.At(T3DCoord{0, 75, 0});
         },
         15},
        {"overlapping with no way out", false,
         [](Fit& f) {
             f.load->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 20, 20, 20);
             f.m.c->settings.overallmaxstack = 1;
             f.load->LoadSpace.length = f.load->LoadSpace.width = 25;
         },
         18},
        {"loading order: beyond the used length", false,
         [](Fit& f) {
             f.load->multibatch = true;
             f.Package(2, 1, 1);
             f.At(T3DCoord{0, 10, 0});
         },
         19},
        {"past the container front", false,
         [](Fit& f) {
             f.load->RollsPending = 1;
             f.At(T3DCoord{115, 0, 0});
         },
         21},
        {"outside the load space after the moves", false,
         [](Fit& f) {
             f.load->RollsPending = 1;
             f.load->LoadSpace.length = 50;
             f.At(T3DCoord{45, 0, 0});
         },
         23},
        {"centre of gravity past the front limit", false,
         [](Fit& f) {
             f.load->BuildSwitchD = 1;
             f.m.c->settings.lengthcogfrontmargin = 0.5;
             f.At(T3DCoord{100, 0, 0});
         },
         31},
    };
    for (const CodeCase& k : cases) {
        SCOPED_TRACE(k.name);
        Fit f(k.pallet);
        k.setup(f);
        int32_t code = 99;
        EXPECT_FALSE(f.Run(code));
        EXPECT_EQ(code, k.code);
    }
}

// On the floor of an empty container every test passes; the last code entered is 34.
TEST(FitCheckCodes, FreeCandidatePassesEveryTest) {
    Fit f;
    int32_t code = 99;
    EXPECT_TRUE(f.Run(code));
    EXPECT_EQ(code, 34);
}

// The centre of gravity of weightless goods is the candidate's own middle: a weightless candidate
// past the front limit fails, one behind it passes (no division by a zero weight).
TEST(FitCheckCodes, WeightlessGoodsUseTheCandidatesMiddle) {
    for (const double at : {100.0, 20.0}) {
        SCOPED_TRACE(at);
        Fit f;
        f.load->BuildSwitchD = 1;
        f.m.c->settings.lengthcogfrontmargin = 0.5;
        f.package->weight = 0;
        f.load->weight = 0;
        f.At(T3DCoord{at, 0, 0});
        int32_t code = 99;
        EXPECT_EQ(f.Run(code), at < 50);
        EXPECT_EQ(code, at < 50 ? 34 : 31);
    }
}

// A unit no longer and no wider than the one below passes the cross-stacking test whatever the
// turns; a longer unit across the one below fails it.
TEST(FitCheckCodes, CrossStackingOnlyForLargerUnits) {
    struct Case {
        double belowL, belowW;
        bool rejected;
    };
    for (const Case& k : {Case{10, 10, false}, Case{12, 8, false}, Case{5, 10, true}, Case{10, 9, false}}) {
        Fit f;
        f.m.c->settings.nocrossstacking = true;
        tConfigInfo& below = f.m.AddConfig(f.m.AddBox(k.belowL, k.belowW, 10));
        f.At(T3DCoord{0, 0, 10});
        f.spot->baseConfig = &below;
        int32_t code = 99;
        f.Run(code);
        EXPECT_EQ(code == 12, k.rejected) << k.belowL << " x " << k.belowW;
    }
}

// On a pallet whose base lies inside an overhang, the first unit is moved onto the base by its
// support factor before the overlap test.
TEST(FitCheckMoves, PalletOverhangPullsTheUnitOntoTheBase) {
    Fit f(true);
    f.m.c->pallet.maxlengthoverhang = 8;
    f.m.c->settings.minsupportrequired = 0.75;
    int32_t code = 99;
    f.Run(code);
    // s x 10 - ((0 + 10) - 8) with the unit's support factor s
    const double s = f.cfg->SupportFactor(*f.m.c);
    ASSERT_GT(s, 0.2);
    EXPECT_DOUBLE_EQ(f.block.back(), s * 10 - 2);
}

// A box overlapping a placed block by 3 along the length is moved clear and then passes.
TEST(FitCheckMoves, OverlapShiftMovesTheBlock) {
    Fit f;
    f.load->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 20, 20, 20);
    f.At(T3DCoord{17, 0, 0});
    int32_t code = 99;
    f.Run(code);
    EXPECT_DOUBLE_EQ(f.block.back(), 20);
    EXPECT_GE(code, 19);
}

TEST(FitCheckHelpers, RejectReasonTexts) {
    struct Case {
        int32_t code;
        const char* text;
    };
    const Case cases[] = {{-1, "-1"},          {0, "0"},
                          {1, "too big - 1"},  {4, "over cur volume - 4"},
                          {5, "5"},            {7, "block too large (rndm) - 7"},
                          {10, "10"},          {15, "15"},
                          {18, "overlapping - 18"}, {19, "too far out - 19"},
                          {20, "existing spot - 20"}, {21, "outside - 21"},
                          {23, "not fit in space - 23"}, {24, "24"},
                          {27, "support not ok - 27"}, {28, "maxsuppwght or stack - 28"},
                          {30, "maxstack - 30"}, {31, "cog - 31"},
                          {34, "34"},          {35, "wall fit - 35"},
                          {36, "36"},          {-7, "-7"}};
    for (const Case& k : cases) {
        std::string text = "x";
        tBuildLoad::RejectReasonText(k.code, text);
        EXPECT_EQ(text, k.text) << k.code;
    }
}

TEST(FitCheckHelpers, OriginAndRaisedStandingRolls) {
    EXPECT_TRUE(tBuildLoad::IsAtOrigin(T3DCoord{0, 5e-6, 40}));
    EXPECT_FALSE(tBuildLoad::IsAtOrigin(T3DCoord{0, 1e-4, 0}));
    Fit f;
    f.package->rollAxis = diBottomTop;
    EXPECT_TRUE(f.load->IsRaisedStandingRoll(*f.package, t3DSpace(10, 10, 10, T3DCoord{0, 0, 10})));
    EXPECT_FALSE(f.load->IsRaisedStandingRoll(*f.package, t3DSpace(10, 10, 10, T3DCoord{0, 0, 0})));
    f.package->rollAxis = diBackFront;
    EXPECT_FALSE(f.load->IsRaisedStandingRoll(*f.package, t3DSpace(10, 10, 10, T3DCoord{0, 0, 10})));
    // Floor level of a raised load space on its floor.
    f.package->rollAxis = diBottomTop;
    f.load->LoadSpace.notGenerated = true;
    f.load->LoadSpace.crd.hcoord = 10;
    EXPECT_FALSE(f.load->IsRaisedStandingRoll(*f.package, t3DSpace(10, 10, 10, T3DCoord{0, 0, 10})));
}

// Without an attached checker the fit check still answers, with one of its own on the load.
TEST(FitCheckHelpers, IsFreeAtWithoutAttachedChecker) {
    Fit f;
    f.load->SetOverlapCheck(nullptr);
    f.load->AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 20, 20, 20);
    EXPECT_FALSE(f.load->IsFreeAt(*f.package, T3DCoord{10, 0, 0}));
    EXPECT_TRUE(f.load->IsFreeAt(*f.package, T3DCoord{20, 0, 0}));
}

}  // namespace
}  // namespace trv::mpe

namespace trv::mpe {
namespace {

// The axle rule of the pallet engine: a candidate whose weight puts the first axle over its limit
// stands only where the whole load can be moved forward far enough and the second axle then holds
// (code 32); the finished load is moved by as much. Axles at 20 (60 kg) and 100 of a 120 long load;
// a 100-kg candidate at the back wall, its centre at 5: the first axle carries 119 kg standing
// there, 60 once the centre is at 52.
TEST(MpeAxles, ACandidateStandsOnlyWhereBothAxlesCanBeKept) {
    struct Case {
        const char* name;
        double secondMax;
        bool blockAtTheFront;  // a 10-kg unit already at 110..120: nothing can move forward
        bool ok;
    };
    const Case cases[] = {
        {"moved forward, both kept", 100, false, true},
        {"the second axle over once moved", 30, false, false},
        {"no room ahead to move the load", 100, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Fit f;
        f.m.c->hasAxleLimits = true;
        f.m.c->axleLimits = {tAxleLimit{20, 60}, tAxleLimit{100, c.secondMax}};
        if (c.blockAtTheFront) {
            f.m.AddBlock(*f.box, *f.cfg, T3DCoord{110, 0, 0});
            f.load->ComputeCentreOfGravity();
        }
        f.package->weight = 100;
        int32_t code = 99;
        EXPECT_EQ(f.Run(code), c.ok);
        EXPECT_EQ(code, c.ok ? 34 : 32);
    }
}

TEST(MpeAxles, TheFinishedLoadMovesForwardUntilTheFirstAxleHolds) {
    struct Case {
        const char* name;
        double at;      // the back of a 10-long unit of 100 kg
        double second;  // the back of a second one; < 0: none
        double moved;   // how far the finished load moves
    };
    const Case cases[] = {
        {"over the first axle's limit: its centre to 52", 0, -1, 47},
        {"within the limits: stays", 50, -1, 0},
        // Centre 55, 112.5 kg on the first axle: 21 would bring it down, 10 is the room left.
        {"room for part of the move only: up to the front wall", 0, 100, 10},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m(120, 80, 200);
        m.c->hasAxleLimits = true;
        m.c->axleLimits = {tAxleLimit{20, 60}, tAxleLimit{100, 1000}};
        m.c->origLength = 120;
        tBoxInfo& box = m.AddBox(10, 10, 10);
        tConfigInfo& cfg = m.AddConfig(box, 100);
        m.Make();
        TFinalLoad& f = m.MakeFinal();
        m.AddBlockTo(f, box, cfg, T3DCoord{c.at, 0, 0});
        if (c.second >= 0) m.AddBlockTo(f, box, cfg, T3DCoord{c.second, 20, 0});
        f.AdjustCentreOfGravity();
        EXPECT_NEAR(f.blocks[0]->back(), c.at + c.moved, 1e-6);
    }
}

}  // namespace
}  // namespace trv::mpe
