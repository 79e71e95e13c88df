#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <memory>

#include "cle/build_load.hpp"
#include "load_fixture.hpp"

namespace trv::cle::test {
namespace {

// A construction state over the whole 1000 x 240 x 260 container with one box type of
// 100 x 100 x 50 and a spot that the package fits exactly at (200, 0, 0).
struct ScoreModel : LoadModel {
    tBoxInfo& box;
    tConfigInfo& cfg;
    tBuildLoad& b;
    std::unique_ptr<tPackageInfo> pkg;
    tSpotInfo spot{T3DCoord{200, 0, 0}, 100, 100, 50};

    explicit ScoreModel(int32_t nl = 1, int32_t nw = 1, int32_t nh = 1)
        : box(AddBox(100, 100, 50)), cfg(AddConfig(box)), b(MakeBuildLoad()) {
        b.space.SetFromContainer(*c, false);
        bd.minLength = 50;
        bd.minWidth = 40;
        bd.minHeight = 30;
        bd.maxLength = 200;
        bd.maxWidth = 200;
        bd.maxHeight = 200;
        b.boxTarget = {100};
        b.boxRemaining = {100};
        Repack(nl, nw, nh);
    }

    void Repack(int32_t nl, int32_t nw, int32_t nh) {
        pkg = boxfix::MakeBlock(box, cfg, nl, nw, nh);
        pkg->volume = pkg->origVolume = pkg->DimsVolume();
        pkg->weight = 10.0 * nl * nw * nh;
        pkg->sequence = 0;
    }

    // The package at the spot's corner, or moved by (dl, dw, dh).
    t3DSpace At(double dl = 0, double dw = 0, double dh = 0) const {
        return t3DSpace(pkg->length, pkg->width, pkg->height,
                        T3DCoord{spot.crd.lcoord + dl, spot.crd.wcoord + dw, spot.crd.hcoord + dh});
    }
    double Score(const t3DSpace& cand, bool shifted = false) { return b.ScoreCandidate(*pkg, spot, cand, shifted); }
};

TEST(CandidateScore, AnExactFitScoresNothingAndMismatchesAreExchangedToTheCheapestTerm) {
    ScoreModel m;
    EXPECT_DOUBLE_EQ(m.Score(m.At()), 0);
    // A spot 10 longer: LM = 20 moves to the height term (weight 2 x w3 = 2).
    m.spot.length = 110;
    EXPECT_DOUBLE_EQ(m.Score(m.At()), 40);
    // Moving the candidate costs 6 x w4 x P (w4 = 3) on top.
    EXPECT_DOUBLE_EQ(m.Score(m.At(0, 5, 0)), 40 + 18 * 5);
    // Case B weights the same terms 5/5/6/6.
    m.b.drawSwitchB = true;
    EXPECT_DOUBLE_EQ(m.Score(m.At()), 120);
}

TEST(CandidateScore, SimpleLoadScoresByVolumeLeftAndDrawsOnlyForLongSearches) {
    ScoreModel m;
    m.SetFeature(ftrSimpleLoad);
    const double expected = m.c->VolumeCapacity() - m.pkg->volume;
    const TRandomWalk before = m.b.randomWalk;
    EXPECT_DOUBLE_EQ(m.Score(m.At()), expected);
    m.spot.length = 400;  // the spot does not matter
    EXPECT_DOUBLE_EQ(m.Score(m.At(50, 20, 0)), expected);
    TRandomWalk untouched = before;
    EXPECT_EQ(m.b.randomWalk.NextRandom(), untouched.NextRandom());

    m.c->settings.maxnonimproveiters = 500;
    const double s = m.Score(m.At());
    EXPECT_GE(s, expected);
    EXPECT_LE(s, 1.5 * expected);
}

TEST(CandidateScore, CappedStepsKeepTheScoreAtTheCapThroughLaterAdditions) {
    // Two capped penalties (+3499999.65, then x2 twice) pass the cap; the uncapped additions of the
    // top-only package and of the small room above come after, and the volume step caps again.
    ScoreModel m(2, 1, 1);
    m.spot.length = 200;
    m.cfg.maxStack = 3;
    m.cfg.bottomTopOnly = kTopOnlyBit;
    m.pkg->bottomTopOnly = kTopOnlyBit;
    m.b.bigFloorDemand = true;
    m.b.space.stackLimit = 1;
    m.bd.minHeight = 500;
    const double s = m.Score(m.At());
    EXPECT_DOUBLE_EQ(s, kScoreCap);

    double S = 0;
    CapScore(S, 9999998.0);
    EXPECT_EQ(S, 9999998.0);
    CapScore(S, 9999998.5);
    EXPECT_EQ(S, 9999998.0);
    CapScore(S, -5);
    EXPECT_EQ(S, -5);
}

TEST(CandidateScore, DewnaReplacesTheScoreByTheFront) {
    ScoreModel m;
    m.SetFeature(ftrDEWNA);
    m.spot.length = 300;  // a poor fit does not matter
    EXPECT_DOUBLE_EQ(m.Score(m.At()), 1.75 * 300);
}

TEST(CandidateScore, TheFirstPlacementOfASingleBoxTypeAlwaysDrawsThreeTimes) {
    for (int32_t variant : {0, 1, 2}) {
        SCOPED_TRACE(variant);
        ScoreModel m(8, 1, 1);  // 8 along a 1000 long space: over half of it
        m.fx.SetThreadVariant(variant);
        m.b.InitRandom();
        m.bd.currentBox = &m.box;
        TRandomWalk expected = m.b.randomWalk;
        m.Score(m.At());
        for (int k = 0; k < 3; ++k) expected.NextRandom();
        EXPECT_EQ(m.b.randomWalk.NextRandom(), expected.NextRandom());
    }
}

TEST(CandidateScore, WeightlessGoodsLeaveTheCentreOfGravityFactorNeutral) {
    struct Case {
        const char* name;
        double unitWeight;
        double avgUnitWeight;
        double back;  // of the candidate
        double factor;
    };
    const Case cases[] = {
        {"weightless job", 0, 0, 100, 1.0},
        {"weightless job in the middle", 0, 0, 400, 1.0},
        {"weightless package at the back, heavy average", 0, 10, 100, 0.8},
        {"heavy package in the middle", 30, 10, 400, 0.8},
        {"light package at the back", 5, 10, 100, 0.8},
        {"package of average weight", 10, 10, 400, 1.0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        ScoreModel m;
        m.spot.length = 110;  // a base score of 40
        m.spot.crd.lcoord = k.back;
        m.pkg->weight = k.unitWeight;
        m.pkg->units = 1;
        m.bd.avgUnitWeight = k.avgUnitWeight;
        m.c->cogLengthLimited = true;
        const double s = m.Score(m.At());
        EXPECT_FALSE(std::isnan(s));
        EXPECT_DOUBLE_EQ(s, 40 * k.factor);
    }
}

}  // namespace
}  // namespace trv::cle::test
