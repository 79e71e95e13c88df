// The pallet engine's construction state: reset, copies, the random draws, block removal and the
// small state operations.
#include <gtest/gtest.h>

#include <stdexcept>

#include "mpe_fixture.hpp"
#include "packing/random_table.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

// The walk advances by 3 before it reads, so a start at 1111 gives entry 1114 first. Two single
// draws plus the loop's 2961 make 2963 steps: 1111 + 3 x 2963 = 10000, the last index before the
// wrap.
TEST(MpeBuildLoad, DrawsWalkTheTableForVariantZero) {
    MpeModel m;
    m.AddBox(10, 10, 10);
    tBuildLoad& L = m.Make();
    EXPECT_EQ(L.RandomInt(-1), 0);  // no draw
    EXPECT_EQ(L.RandomWalk.randomIndex, 1111);
    EXPECT_EQ(L.NextRandom(), RandomTable[1114]);
    EXPECT_EQ(L.NextRandom(), RandomTable[1117]);
    for (int32_t k = 3; k < 2964; ++k) L.NextRandom();
    EXPECT_EQ(L.RandomWalk.randomIndex, 10000);
    EXPECT_EQ(L.NextRandom(), RandomTable[1]);  // the offset drops to 1
    EXPECT_EQ(L.NextRandom(), RandomTable[4]);
    EXPECT_EQ(L.RandomInt(0), 0);  // draws all the same
    EXPECT_EQ(L.RandomWalk.randomIndex, 7);
    // The index stands at 7 here, so the next draw reads entry 10. Taking the value from the table
    // first leaves that draw to RandomBetween, which scales it over the width 4 - 2.
    const double r = RandomTable[10];
    EXPECT_DOUBLE_EQ(L.RandomBetween(2, 4), 2 + r * 2);
}

TEST(MpeBuildLoad, ResetLoadStartsABuild) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 10, 10);
    b.remaining = 4;
    tConfigInfo& c = m.AddConfig(b, 2);
    tBoxInfo& opt = m.AddBox(10, 10, 10);
    opt.remaining = 3;
    opt.optional = true;
    m.AddConfig(opt, 2);
    tBuildLoad& L = m.Make();
    // A block, a spot, a footprint piece and a nonzero centre of gravity go in first; on a fresh
    // load the empty and zero checks below would prove little.
    m.AddBlock(b, c, T3DCoord{});
    L.AddSpot(T3DCoord{10, 0, 0}, true, 10, 10, 10, nullptr, false, 0);
    L.AddFootprintPiece(T3DCoord{}, 0, kNotRound, 10, 10, 10);
    L.cogl = 5;
    L.ResetLoad();
    EXPECT_EQ(L.blocks.Count(), 0);
    EXPECT_EQ(L.Spots.Count(), 0);
    EXPECT_EQ(L.FootprintPieces.Count(), 0);
    EXPECT_TRUE(L.TopShapes.empty());
    EXPECT_EQ(L.numboxes, 0);
    EXPECT_EQ(L.cogl, 0);
    // Units count optional boxes (4 + 3 = 7), while the volume on the next line leaves them out
    // and covers only the 4 required units.
    EXPECT_EQ(L.UnitsToLoad, 7);
    EXPECT_DOUBLE_EQ(L.VolumeToLoad, 4 * b.UnitVolume());
    EXPECT_EQ(L.AcceptCount, 999999);
    EXPECT_EQ(L.BlockMark1, -1);
    EXPECT_EQ(L.NoPlacementYet, 1);
    EXPECT_EQ(L.KindOneOnly, 1);
    EXPECT_DOUBLE_EQ(L.PosWeight4, 3.0);
    EXPECT_DOUBLE_EQ(L.CurLayer.MinConfigHeight, 9999999.0);
    EXPECT_EQ(L.CurLayer.SingleBox, 1);
    EXPECT_EQ(L.FinalContainer, 1);
}

TEST(MpeBuildLoad, RemovingTheOnlyBlockEmptiesTheLoad) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(10, 10, 10);
    b.cost = 2;
    tConfigInfo& c = m.AddConfig(b, 5);
    tBuildLoad& L = m.Make();
    tBlockInfo& blk = m.AddBlock(b, c, T3DCoord{0, 0, 0}, 2, 1, 1);
    // These totals are set to what a block of two units accounts for, such as a value of 2 x cost
    // 2 = 4. Removal has to subtract exactly these amounts to come back to zero.
    L.value = 4;
    L.PlacedVolume = L.volume;
    L.ZoneVolume = L.volume;
    L.ZoneUnits = 2;
    L.usedlength = 20;
    L.usedheight = 10;
    L.LastBox = &b;
    L.allloaded = true;
    // Nothing is left to load while both units stand on the pallet. Removing the block must return
    // them, giving 2, and also withdraw the all-loaded flag.
    L.Remaining[0] = 0;
    L.RemoveBlock(&blk);
    EXPECT_EQ(L.blocks.Count(), 0);
    EXPECT_EQ(L.LastBox, nullptr);
    EXPECT_EQ(L.Remaining[0], 2);
    EXPECT_EQ(L.numboxes, 0);
    EXPECT_DOUBLE_EQ(L.volume, 0);
    EXPECT_DOUBLE_EQ(L.weight, 0);
    EXPECT_DOUBLE_EQ(L.value, 0);
    EXPECT_DOUBLE_EQ(L.PlacedVolume, 0);
    EXPECT_DOUBLE_EQ(L.ZoneVolume, 0);
    EXPECT_EQ(L.ZoneUnits, 0);
    EXPECT_EQ(L.usedlength + L.usedwidth + L.usedheight, 0);
    EXPECT_FALSE(L.allloaded);
}

TEST(MpeBuildLoad, RemovalChoosesTheLastBlocksBoxWhileItHasUnits) {
    MpeModel m;
    tBoxInfo& a = m.AddBox(10, 10, 10);
    tBoxInfo& b = m.AddBox(10, 10, 10);
    tConfigInfo& ca = m.AddConfig(a);
    tConfigInfo& cb = m.AddConfig(b);
    tBuildLoad& L = m.Make();
    m.AddBlock(a, ca, T3DCoord{0, 0, 0});
    m.AddBlock(b, cb, T3DCoord{10, 0, 0});
    tBlockInfo& last = m.AddBlock(a, ca, T3DCoord{20, 0, 0});
    // Both conditions for LastBox depend on this: once the third block goes, the last one standing
    // is b's, and b still has 3 units to place.
    L.Remaining = {0, 3};
    L.RemoveBlock(&last);
    EXPECT_EQ(L.LastBox, &b);
    // The block at 10 now reaches furthest, so the used length shrinks from 30 to 10 + 10 = 20.
    EXPECT_DOUBLE_EQ(L.usedlength, 20);
    b.masterId = -1;  // belongs to no product
    // b's block still stands and b still has units, yet no last box is chosen, because a box
    // without a product cannot be the one to continue with.
    L.RemoveBlock(L.blocks[0]);
    EXPECT_EQ(L.LastBox, nullptr);
}

// A load with blocks, pieces that refer to each other and a load space of its own.
struct CopyModel : MpeModel {
    tBoxInfo* b;
    tConfigInfo* c;
    CopyModel() {
        b = &AddBox(10, 10, 10);
        c = &AddConfig(*b, 4);
        tBuildLoad& L = Make();
        AddBlock(*b, *c, T3DCoord{0, 0, 0});
        AddBlock(*b, *c, T3DCoord{0, 0, 10});
        L.TargetCount[0] = 9;
        L.Remaining[0] = 7;
        L.CurSeq = 3;
        L.LoadSpace.Startup(50, 40, 30, T3DCoord{5, 5, 0});
        L.CurLayer.Units = 6;
        tOverlapInfo* low = L.AddFootprintPiece(T3DCoord{0, 0, 0}, 0, kNotRound, 10, 10, 10);
        tOverlapInfo* high = L.AddFootprintPiece(T3DCoord{0, 0, 10}, 0, kNotRound, 10, 10, 10);
        // Several values differ from what the geometry gives, such as a top of 11 for a piece
        // ending at 10 and a foot area of 80 for a 10 x 10 base. A copy that recalculated them
        // instead of carrying them over would show.
        low->supportPieceCount = 2;
        low->loadRatioCap = 0.5;
        low->pieceTop = 11;
        low->footArea = 80;
        low->areaAbove = 100;
        high->areaBelow = 100;
        high->toLayerTop = true;
        high->openLeft = false;
        // The two pieces point at each other, so a copy has to redirect both directions; a pointer
        // left unchanged would still lead into the source load.
        low->piecesAbove.push_back(high);
        high->supportsBelow.emplace_back(low, 100);
        L.weight = 8;
    }
};

TEST(MpeBuildLoad, CopyToIsDeepAndIndependentOfItsSource) {
    CopyModel src;
    MpeModel other;
    // One box type here matches the source's single type. CopyTo throws when the per-box arrays
    // differ in length.
    other.AddBox(10, 10, 10);
    tBuildLoad& dest = other.Make();
    dest.LoadSpace.Startup(1, 1, 1, T3DCoord{});
    dest.CurSeq = 99;
    src.load->CopyTo(dest, false);
    // Without the space: the destination's load space and sequence values stay.
    EXPECT_DOUBLE_EQ(dest.LoadSpace.length, 1);
    EXPECT_EQ(dest.CurSeq, 99);
    ASSERT_EQ(dest.blocks.Count(), 2);
    EXPECT_NE(dest.blocks[0], src.load->blocks[0]);
    EXPECT_EQ(dest.TargetCount[0], 9);
    EXPECT_EQ(dest.Remaining[0], 7);
    EXPECT_EQ(dest.CurLayer.Units, 6);
    // Two equal blocks with centres at heights 5 and 15 balance at 10.
    EXPECT_DOUBLE_EQ(dest.cogh, 10);  // recomputed from the copied blocks
    ASSERT_EQ(dest.FootprintPieces.Count(), 2);
    tOverlapInfo& low = *dest.FootprintPieces[0];
    tOverlapInfo& high = *dest.FootprintPieces[1];
    // Pieces are copied whole, their references aimed at the copies.
    EXPECT_EQ(low.supportPieceCount, 2);
    EXPECT_DOUBLE_EQ(low.loadRatioCap, 0.5);
    EXPECT_DOUBLE_EQ(low.pieceTop, 11);
    EXPECT_DOUBLE_EQ(low.footArea, 80);
    EXPECT_DOUBLE_EQ(low.areaAbove, 100);
    EXPECT_DOUBLE_EQ(high.areaBelow, 100);
    EXPECT_TRUE(high.toLayerTop);
    EXPECT_FALSE(high.openLeft);
    ASSERT_EQ(low.piecesAbove.size(), 1u);
    EXPECT_EQ(low.piecesAbove[0], &high);
    ASSERT_EQ(high.supportsBelow.size(), 1u);
    EXPECT_EQ(high.supportsBelow[0].piece, &low);
    EXPECT_EQ(dest.TopShapes.size(), 2u);

    // The source changes; the copy does not.
    src.load->blocks[0]->crd.lcoord = 77;
    src.load->FootprintPieces[0]->areaAbove = 1;
    src.load->ResetLoad();
    EXPECT_DOUBLE_EQ(dest.blocks[0]->back(), 0);
    EXPECT_DOUBLE_EQ(low.areaAbove, 100);

    // The space and sequence are set again after the reset, so the second copy has known values to
    // bring over. The source has no blocks now, so the copy must also clear the two blocks and two
    // pieces the destination holds.
    src.load->LoadSpace.Startup(50, 40, 30, T3DCoord{5, 5, 0});
    src.load->CurSeq = 3;
    src.load->CopyTo(dest, true);
    EXPECT_DOUBLE_EQ(dest.LoadSpace.length, 50);
    EXPECT_EQ(dest.CurSeq, 3);
    EXPECT_EQ(dest.blocks.Count(), 0);
    EXPECT_EQ(dest.FootprintPieces.Count(), 0);
}

TEST(MpeBuildLoad, CopyToRefusesItselfAndArraysOfAnotherLength) {
    CopyModel src;
    EXPECT_THROW(src.load->CopyTo(*src.load, true), std::logic_error);
    // Both blocks survive, so the refusal comes before the destination is cleared; with source and
    // destination the same load, clearing first would destroy what is to be copied.
    EXPECT_EQ(src.load->blocks.Count(), 2);
    MpeModel other;
    tBuildLoad& dest = other.Make();  // no box types: arrays of length 0
    EXPECT_THROW(src.load->CopyTo(dest, true), std::logic_error);
    EXPECT_EQ(dest.blocks.Count(), 0);
}

TEST(MpeBuildLoad, MoveBlockWithFootprintCarriesItsPiece) {
    CopyModel m;
    tBuildLoad& L = *m.load;
    tOverlapInfo& high = *L.FootprintPieces[1];
    // The upper block moves 5 along the length. Its piece and that piece's support rectangle must
    // follow, 0..10 becoming 5..15, while the piece below stays at 0.
    L.MoveBlockWithFootprint(*L.blocks[1], diBackFront, 5);
    EXPECT_DOUBLE_EQ(L.blocks[1]->back(), 5);
    EXPECT_DOUBLE_EQ(high.back(), 5);
    EXPECT_DOUBLE_EQ(high.supportRect.back, 5);
    EXPECT_DOUBLE_EQ(high.supportRect.front, 15);
    EXPECT_DOUBLE_EQ(L.FootprintPieces[0]->back(), 0);
}

TEST(MpeBuildLoad, FloorLevelAndSingleBoxLayers) {
    MpeModel m;
    tBoxInfo& b = m.AddBox(30, 20, 10);
    b.remaining = 40;  // 40 x 600 = 24,000 >= 2 x 9,600
    m.AddConfig(b);
    tBuildLoad& L = m.Make();
    // The space starts at height 50, which separates the two meanings of floor: a generated zone
    // measures from the container floor at 0, a space of its own from its own base, within a small
    // tolerance.
    L.LoadSpace.Startup(120, 80, 100, T3DCoord{0, 0, 50});
    L.LoadSpace.notGenerated = false;  // a zone the engine made
    EXPECT_TRUE(L.IsFloorLevel(0));
    EXPECT_FALSE(L.IsFloorLevel(50));
    L.LoadSpace.notGenerated = true;  // a deck of its own
    EXPECT_TRUE(L.IsFloorLevel(50 + 1e-6));

    struct Case {
        const char* name;
        bool layers;
        int32_t remaining;
        double otherHeight;
        bool expected;
    };
    // Each row after the first breaks one condition. With 30 x 20 units, 20 of them cover 12,000,
    // short of two 120 x 80 layers at 19,200, while 40 cover 24,000.
    const Case cases[] = {
        {"layers of one box type", true, 40, 10, true},
        {"no pallet layers", false, 40, 10, false},
        {"fewer units than two layers", true, 20, 10, false},
        {"a configuration of another height", true, 40, 20, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        MpeModel n;
        n.c->pallet.loadinlayers = k.layers;
        tBoxInfo& d = n.AddBox(30, 20, 10);
        d.remaining = k.remaining;
        n.AddConfig(d);
        // A second configuration is added in every case; at height 10 it matches the first and
        // does no harm, at 20 it rules single-box layers out.
        boxfix::AddConfig(d, 30, 20, k.otherHeight);
        tBuildLoad& M = n.Make();
        M.TargetCount[0] = k.remaining;
        M.CountBoxTypesToLoad();
        M.SingleBoxLayersTest();
        EXPECT_EQ(M.singleboxlayers, k.expected);
    }
}

}  // namespace
}  // namespace trv::mpe
