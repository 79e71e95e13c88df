/*
 * Checks where a load under construction opens, moves and drops spots: after a block is placed,
 * around a package, when spots are rebuilt from the blocks, and at lost spaces and zones of a
 * container without blocks. Each spot test builds a NewSpotModel, sets up spots, blocks or
 * container data, calls one tBuildLoad method and then looks spots up by their corner. The lookup
 * covers the active and the parked list alike, so a result does not depend on which of them holds
 * a spot. The last test is about batch volume and needs no spots.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "cle/build_load.hpp"
#include "load_fixture.hpp"

namespace trv::cle::test {
namespace {

// A construction state over the whole 1000 x 240 x 260 container; smallest box 50 x 40 x 30 and
// one box type of 100 x 100 x 50.
struct NewSpotModel : LoadModel {
    // Members are initialized in the order declared here, and cfg is made from box, so box must
    // stay ahead of cfg.
    tBuildLoad& b;
    tBoxInfo& box;
    tConfigInfo& cfg;

    NewSpotModel() : b(MakeBuildLoad()), box(AddBox(100, 100, 50)), cfg(AddConfig(box)) {
        b.space.SetFromContainer(*c, false);
        bd.minLength = 50;
        bd.minWidth = 40;
        bd.minHeight = 30;
        bd.maxLength = 100;
        bd.maxWidth = 100;
        // One entry per box type: all 100 units wanted are still to be loaded.
        b.boxTarget = {100};
        b.boxRemaining = {100};
    }

    // Returns the first spot at this corner, or null when neither list has one. The pointer refers
    // to the load's own spot, so look it up again after a call that changes the lists.
    tSpotInfo* Spot(const T3DCoord& at) const {
        for (const auto* list : {&b.spots, &b.parkedSpots}) {
            for (int32_t i = 0; i < list->Count(); ++i) {
                if (!CoordsDiffer((*list)[i]->crd, at)) return (*list)[i];
            }
        }
        return nullptr;
    }
    int32_t SpotCount() const { return b.spots.Count() + b.parkedSpots.Count(); }

    // Builds a package without adding it to the load; the caller owns it.
    std::unique_ptr<tPackageInfo> Package(int32_t nl = 1, int32_t nw = 1, int32_t nh = 1) {
        auto p = boxfix::MakeBlock(box, cfg, nl, nw, nh);
        p->volume = p->origVolume = p->DimsVolume();
        return p;
    }
};

TEST(NewSpotsAfterBlock, CoveredSpotsMoveToTheFrontOrSideOrGo) {
    NewSpotModel m;
    m.AddBlock(m.box, m.cfg, T3DCoord{100, 0, 0});  // 100 .. 200 along, 0 .. 100 across, 0 .. 50 high
    // The first two seeds lie on the block's back face, the third halfway along it, the fourth 100
    // beyond its front at 200, and the last 10 above its top.
    for (const T3DCoord& at : {T3DCoord{100, 0, 0}, T3DCoord{100, 50, 0}, T3DCoord{150, 0, 0}, T3DCoord{300, 0, 0},
                               T3DCoord{100, 0, 60}}) {
        ASSERT_NE(m.b.AddSpot(at, true, 50, 50, 50, nullptr, false, 0), nullptr);
    }
    // Set only after the seeding, so the 7 expected on the front spot has to come from
    // NewSpotsAfterBlock.
    m.b.currentBatch = 7;
    m.b.NewSpotsAfterBlock(m.Block(0));

    EXPECT_EQ(m.Spot(T3DCoord{100, 0, 0}), nullptr) << "the block's own corner";
    EXPECT_EQ(m.Spot(T3DCoord{100, 50, 0}), nullptr);
    const tSpotInfo* front = m.Spot(T3DCoord{200, 50, 0});
    ASSERT_NE(front, nullptr) << "copied to the block's front";
    EXPECT_EQ(front->backConfig, &m.cfg);
    EXPECT_EQ(front->batch, 7);
    EXPECT_EQ(m.Spot(T3DCoord{150, 0, 0}), nullptr);
    const tSpotInfo* side = m.Spot(T3DCoord{150, 100, 0});
    ASSERT_NE(side, nullptr) << "moved to the block's side";
    // A spot in front has the block at its back, one beside it has the block at its side, so the
    // two moves record the configuration in different fields.
    EXPECT_EQ(side->sideConfig, &m.cfg);
    EXPECT_NE(m.Spot(T3DCoord{300, 0, 0}), nullptr) << "in front of the block";
    EXPECT_NE(m.Spot(T3DCoord{100, 0, 60}), nullptr) << "above the block";
    // Five seeds leave four spots: the corner spot goes without a replacement, two are moved and
    // two stay. An extra spot at (200, 0, 0) would fail here.
    EXPECT_EQ(m.SpotCount(), 4);
}

TEST(NewSpotsAfterBlock, RollsAndShapedBlocksRepairNothing) {
    for (TProdType type : {ptRoll, ptSofa}) {
        SCOPED_TRACE(static_cast<int>(type));
        NewSpotModel m;
        m.box.productType = type;
        m.AddBlock(m.box, m.cfg, T3DCoord{100, 0, 0});
        // The seed sits on the block's own corner, where a plain box loses it in the test above.
        m.b.AddSpot(T3DCoord{100, 0, 0}, true, 50, 50, 50, nullptr, false, 0);
        m.b.NewSpotsAfterBlock(m.Block(0));
        EXPECT_NE(m.Spot(T3DCoord{100, 0, 0}), nullptr);
    }
}

TEST(AddSpotsAtPackage, OpensFrontSideAndTopSpots) {
    NewSpotModel m;
    auto p = m.Package();
    const T3DCoord at{0, 0, 0};
    m.b.AddSpotsAtPackage(*p, at, at, false, false);
    // The package is 100 x 100 x 50 at the origin, so each new spot lies one package dimension
    // away along a single axis.
    EXPECT_NE(m.Spot(T3DCoord{100, 0, 0}), nullptr);
    EXPECT_NE(m.Spot(T3DCoord{0, 100, 0}), nullptr);
    EXPECT_NE(m.Spot(T3DCoord{0, 0, 50}), nullptr);
}

TEST(AddSpotsAtPackage, NoTopSpotOverATopOnlyPackageOrAFullStack) {
    struct Case {
        const char* name;
        bool topOnly;
        int32_t stackLimit;
        bool topSpot;
    };
    const Case cases[] = {
        {"plain", false, 999999, true},
        {"top only", true, 999999, false},
        {"one unit high at a stack limit of 1", false, 1, false},
        {"one unit high at a stack limit of 2", false, 2, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NewSpotModel m;
        auto p = m.Package();
        if (k.topOnly) p->bottomTopOnly = kTopOnlyBit;
        // With one unit in place, a limit of 1 is already used up, while a limit of 2 leaves room
        // for one more on top.
        m.b.space.stackLimit = k.stackLimit;
        const T3DCoord at{0, 0, 0};
        m.b.AddSpotsAtPackage(*p, at, at, false, false);
        EXPECT_EQ(m.Spot(T3DCoord{0, 0, 50}) != nullptr, k.topSpot);
    }
}

TEST(AddSpotsAtPackage, StablePalletTopSpotsAreOblong) {
    NewSpotModel m;
    m.SetFeature(ftrStablePallet);
    auto p = m.Package();
    const T3DCoord at{0, 0, 0};
    m.b.AddSpotsAtPackage(*p, at, at, false, false);
    const tSpotInfo* top = m.Spot(T3DCoord{0, 0, 50});
    ASSERT_NE(top, nullptr);
    // Neither value equals the package's 100 x 100 top, so a spot that just copied the footprint
    // would fail.
    EXPECT_DOUBLE_EQ(top->length, 140);
    EXPECT_DOUBLE_EQ(top->width, 70);
}

TEST(AddSpotsAtPackage, WallLoadingAndTheSecondPalletPassOpenNoFrontSpot) {
    NewSpotModel m;
    m.SetFeature(ftrWallLoading);
    auto p = m.Package();
    const T3DCoord at{0, 0, 0};
    m.b.AddSpotsAtPackage(*p, at, at, false, false);
    // The same package at the same place opens this spot in OpensFrontSideAndTopSpots; only the
    // feature differs.
    EXPECT_EQ(m.Spot(T3DCoord{100, 0, 0}), nullptr);

    // A new model leaves wall loading out, so the last argument, true for the second pallet pass,
    // is the only change from the plain case.
    NewSpotModel n;
    auto q = n.Package();
    n.b.AddSpotsAtPackage(*q, at, at, false, true);
    EXPECT_EQ(n.Spot(T3DCoord{100, 0, 0}), nullptr);
    EXPECT_EQ(n.Spot(T3DCoord{0, 100, 0}), nullptr) << "no side spot either without the pallet features";
}

TEST(RecreateSpots, NoBlocksNoSpotsEvenWithFixedBoxes) {
    NewSpotModel m;
    m.bd.fixedBoxes.push_back(std::make_unique<tFixedboxInfo>());
    m.b.RecreateSpots(true);
    EXPECT_EQ(m.SpotCount(), 0);
}

TEST(RecreateSpots, ACornerTakenByALaterBlockGivesNoSpot) {
    for (bool frontBlockLast : {true, false}) {
        SCOPED_TRACE(frontBlockLast);
        NewSpotModel m;
        const T3DCoord back{0, 0, 0};
        const T3DCoord front{100, 0, 0};
        m.AddBlock(m.box, m.cfg, frontBlockLast ? back : front);
        m.AddBlock(m.box, m.cfg, frontBlockLast ? front : back);
        m.b.RecreateSpots(true);
        // The back block's front corner is (100, 0, 0), where the other block starts. Added
        // second, that block takes the corner; added first, it does not keep the spot from
        // opening.
        EXPECT_EQ(m.Spot(front) != nullptr, !frontBlockLast);
        EXPECT_NE(m.Spot(T3DCoord{0, 0, 50}), nullptr);   // tops
        EXPECT_NE(m.Spot(T3DCoord{100, 0, 50}), nullptr);
    }
}

TEST(RecreateSpots, DrawsOncePerBlockThatOpensFrontAndSideSpots) {
    NewSpotModel m;
    m.AddBlock(m.box, m.cfg, T3DCoord{0, 0, 0});
    m.AddBlock(m.box, m.cfg, T3DCoord{0, 100, 0});
    m.Block(1).layer = 3;  // a block of a former layer opens no front or side spot outside layer mode
    // The copy must be taken before the call. It is then advanced once for block 0; had block 1
    // drawn too, the two walks would be a step apart when compared.
    TRandomWalk expected = m.b.randomWalk;
    m.b.RecreateSpots(false);
    expected.NextRandom();
    EXPECT_EQ(m.b.randomWalk.NextRandom(), expected.NextRandom());
}

TEST(InitialSpots, LostSpacesGiveCornerSpotsAndTopsOnlyWhereStackingIsAllowed) {
    for (bool noStacking : {false, true}) {
        SCOPED_TRACE(noStacking);
        NewSpotModel m;
        tLostSpaceInfo lost(T3DDim{100, 100, 50}, T3DCoord{300, 0, 0});
        lost.noStacking = noStacking;
        m.c->lostSpaces.push_back(lost);
        m.b.InitialSpots();
        EXPECT_NE(m.Spot(T3DCoord{0, 0, 0}), nullptr);
        // The lost space starts at 300 and is 100 x 100 x 50, which puts its front at 400, its
        // side at 100 and its top at 50.
        EXPECT_NE(m.Spot(T3DCoord{400, 0, 0}), nullptr);
        EXPECT_NE(m.Spot(T3DCoord{300, 100, 0}), nullptr);
        EXPECT_EQ(m.Spot(T3DCoord{300, 0, 50}) != nullptr, !noStacking);
        EXPECT_EQ(m.Spot(T3DCoord{300, 0, 0}), nullptr);
    }
}

TEST(InitialSpots, OnlyOtherZonesTheJobGaveOpenCornerSpots) {
    struct Case {
        const char* name;
        bool generated;
        int32_t current;  // the load's zone index
        bool spots;
    };
    const Case cases[] = {
        {"a zone of the job", false, 0, true},
        {"a generated zone", true, 0, false},
        {"the current zone", false, 1, false},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        NewSpotModel m;
        m.c->zones.emplace_back(T3DCoord{0, 0, 0}, 300, 240, 260);
        // This zone covers 300 to 500 along and 0 to 120 across, hence the front corner (500, 0,
        // 0) and the side corner (300, 120, 0) looked up below.
        m.c->zones.emplace_back(T3DCoord{300, 0, 0}, 200, 120, 260);
        m.c->zones[1].generated = k.generated;
        m.b.zoneIndex = k.current;
        m.b.InitialSpots();
        EXPECT_EQ(m.Spot(T3DCoord{500, 0, 0}) != nullptr, k.spots);
        EXPECT_EQ(m.Spot(T3DCoord{300, 120, 0}) != nullptr, k.spots);
    }
}

TEST(BatchVolumeExceeded, OnlyWithAKnownBatchVolumeAndMixedSequences) {
    NewSpotModel m;
    m.b.batchVolume = 100;
    // The loaded volume stays above the batch volume throughout, so each false has another cause:
    // first mixedSequences is still off, at the end a batch volume of 0 counts as unknown.
    m.b.batchVolumeLoaded = 150;
    EXPECT_FALSE(m.b.BatchVolumeExceeded());
    m.b.mixedSequences = true;
    EXPECT_TRUE(m.b.BatchVolumeExceeded());
    m.b.batchVolume = 0;
    EXPECT_FALSE(m.b.BatchVolumeExceeded());
}

}  // namespace
}  // namespace trv::cle::test
