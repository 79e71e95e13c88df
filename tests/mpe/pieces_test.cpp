// Footprint pieces of the pallet engine's load: lean tests and piece look-ups.
#include <gtest/gtest.h>

#include "mpe_fixture.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

// One block 40 x 40 x 50 at (0, 0, 0); a 20 x 20 x 30 space whose back-left corner is varied.
struct LeanCase {
    const char* name;
    T3DCoord spaceAt;
    double tolerance;  // the height tolerance at the top
    bool behind;
    bool left;
};

TEST(LeanOnNeighbour, BlockBehindOrLeft) {
    const LeanCase cases[] = {
        {"touching behind", {40, 10, 0}, 0, true, false},
        {"touching left", {10, 40, 0}, 0, false, true},
        {"gap within tolerance behind", {43, 10, 0}, 5, true, false},
        {"gap beyond tolerance", {46, 10, 0}, 5, false, false},
        {"not overlapping across", {40, 45, 0}, 0, false, false},
        {"block not above the space bottom by the tolerance", {40, 10, 46}, 5, false, false},
        {"block above the space bottom by more", {40, 10, 44}, 5, true, false},
        {"space at the container back never leans", {0, 40, 0}, 0, false, true},
        {"block front beyond the space back", {35, 10, 0}, 0, false, false},
    };
    for (const LeanCase& c : cases) {
        SCOPED_TRACE(c.name);
        MpeModel m;
        tBoxInfo& b = m.AddBox(40, 40, 50);
        tConfigInfo& cfg = m.AddConfig(b);
        tBuildLoad& load = m.Make();
        m.c->settings.maxsupportheightdiffattop = c.tolerance;
        m.AddBlock(b, cfg, T3DCoord{0, 0, 0});
        const t3DSpace space(20, 20, 30, c.spaceAt);
        EXPECT_EQ(load.HasBlockBehindToLean(space), c.behind);
        EXPECT_EQ(load.HasBlockLeftToLean(space), c.left);
    }
}

TEST(LeanOnNeighbour, BlockEntirelyAboveTheSpaceDoesNotCount) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(40, 40, 50);
    tConfigInfo& cfg = m.AddConfig(b);
    tBuildLoad& load = m.Make();
    m.AddBlock(b, cfg, T3DCoord{0, 0, 30});
    EXPECT_FALSE(load.HasBlockBehindToLean(t3DSpace(20, 20, 30, T3DCoord{40, 10, 0})));
    EXPECT_TRUE(load.HasBlockBehindToLean(t3DSpace(20, 20, 31, T3DCoord{40, 10, 0})));
}

TEST(LeanOnNeighbour, RobotFeaturesEachEnableIt) {
    for (TFeature f : {ftrKettrival, ftrMarnovi, ftrDRoK}) {
        MpeModel m;
        tBuildLoad& load = m.Make();
        EXPECT_FALSE(load.RobotSupportFeatures());
        m.fx.options.featureset.Include(f);
        EXPECT_TRUE(load.RobotSupportFeatures());
    }
}

TEST(FootprintPieceIndex, FindsPiecesInCreationOrder) {
    MpeModel m;
    tBuildLoad& load = m.Make();
    tOverlapInfo* a = load.AddFootprintPiece(T3DCoord{}, 0, kNotRound, 10, 10, 10);
    tOverlapInfo* b = load.AddFootprintPiece(T3DCoord{10, 0, 0}, 0, kNotRound, 10, 10, 10);
    EXPECT_EQ(load.PieceIndex(a), 0);
    EXPECT_EQ(load.PieceIndex(b), 1);
    EXPECT_EQ(load.PieceIndex(&load.ScratchOverlap), -1);
}

}  // namespace
}  // namespace trv::mpe
