/*
 * Checks how a tZoneLoad stacks copies of its last layer, mirrors a layer and judges whether its
 * last zone is uniform. LayerModel puts a tZoneLoad in place of the base load of LoadModel, so the
 * inherited AddBlock fills the object under test. The usual order is limits and weights first,
 * then PutLayer, then the method under test; the result is read from the blocks, the remaining
 * counts and the used height.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <memory>

#include "cle/load_fixture.hpp"
#include "cle/zone_load.hpp"
#include "model/opt_info.hpp"

namespace trv::cle {
namespace {

using test::LoadModel;

// A layered pallet load of 1200 x 800 whose last layer is four 400 x 300 x 200 units.
struct LayerModel : LoadModel {
    tBoxInfo* box = nullptr;
    tConfigInfo* cfg = nullptr;
    tConfigInfo* other = nullptr;  // a second configuration, not linked to the first
    // Borrowed: load owns the object, so this dangles once load is replaced.
    tZoneLoad* zl = nullptr;

    // otherType: a second box type with units still to load.
    explicit LayerModel(double H = 1500, bool otherType = false) : LoadModel(1200, 800, H) {
        c->isPallet = true;
        box = &AddBox(400, 300, 200);
        if (otherType) AddBox(300, 200, 100);
        cfg = &AddConfig(*box, 10);
        cfg->maxStack = 999999;
        cfg->maxSupportedWeight = 99999;
        other = &AddConfig(*box, 10);
        other->maxStack = 999999;
        other->maxSupportedWeight = 99999;
        bd.boxTypeCount = 1;
        auto z = std::make_unique<tZoneLoad>(0, c, tRunSettings(), &fx.options, &gap, &fx.cdata, &bd);
        zl = z.get();
        load = std::move(z);
        zl->tracer = trace;
        zl->layerMode = true;
        zl->layerNo = 1;
        // Units still to load beyond those placed; PutLayer does not lower it. 1000 is far more
        // than the 24 units that six copies take below a height of 1500.
        zl->boxRemaining[0] = 1000;
        if (otherType) zl->boxRemaining[1] = 5;
    }
    // Places four single-unit blocks as a 2 x 2 layer on the floor, in the order 0/0, 0/300,
    // 400/0, 400/300. With mixed the fourth (k == 3) gets the unlinked configuration.
    void PutLayer(int32_t extraHigh = 10, bool mixed = false) {
        int32_t k = 0;
        for (double l : {0.0, 400.0})
            for (double w : {0.0, 300.0}) {
                tBlockInfo& b = AddBlock(*box, mixed && k == 3 ? *other : *cfg, T3DCoord{l, w, 0});
                b.layer = 1;
                b.extraHigh = extraHigh;
                ++k;
            }
        // AddBlock counts units, weight and volume but not the used extents, so they are set by
        // hand: 2 x 400, 2 x 300 and one unit high.
        zl->usedLength = 800;
        zl->usedWidth = 600;
        zl->usedHeight = 200;
    }
    // Blocks per layer number.
    std::map<int32_t, int32_t> Layers() const {
        std::map<int32_t, int32_t> out;
        for (const auto& b : zl->blocks) ++out[b->layer];
        return out;
    }
};

TEST(DuplicateLayers, CopiesAsFarAsHeightStackWeightAndCountsAllow) {
    struct Case {
        const char* name;
        double maxHeight;
        int32_t maxStack;
        double unitWeight;
        double maxSupported;
        int32_t extraHigh;
        int32_t remaining;
        int32_t layers;
    };
    // The expected layers include the original one. At 390 a second layer would reach 400; at 600
    // three layers of 200 fit exactly. With units of 40 the bottom one carries two more (80) but
    // not three (120 > 100). Eight units left make two copies of four.
    const Case cases[] = {
        {"within one layer of the limit", 390, 999999, 10, 99999, 10, 1000, 1},
        {"height for two more", 600, 999999, 10, 99999, 10, 1000, 3},
        {"maximum stack 3", 1500, 3, 10, 99999, 10, 1000, 3},
        {"3 x 40 > 100", 1500, 999999, 40, 100, 10, 1000, 3},
        {"one more unit allowed on top", 1500, 999999, 10, 99999, 1, 1000, 2},
        {"units for two more layers", 1500, 999999, 10, 99999, 10, 8, 3},
    };
    for (const Case& c : cases) {
        LayerModel m;
        m.cfg->maxStack = c.maxStack;
        // Set before PutLayer, because AddBlock adds the block's weight to loadedWeight as it
        // places it.
        m.cfg->weight = m.cfg->stackWeight = c.unitWeight;
        m.cfg->maxSupportedWeight = c.maxSupported;
        m.zl->boxRemaining[0] = c.remaining;
        m.PutLayer(c.extraHigh);
        const double weightBefore = m.zl->loadedWeight;
        m.zl->DuplicateLayers(c.maxHeight);
        const auto layers = m.Layers();
        EXPECT_EQ(static_cast<int32_t>(layers.size()), c.layers) << c.name;
        for (const auto& [layer, count] : layers) EXPECT_EQ(count, 4) << c.name << " layer " << layer;
        const int32_t copies = c.layers - 1;
        EXPECT_EQ(m.zl->boxRemaining[0], c.remaining - 4 * copies) << c.name;
        EXPECT_NEAR(m.zl->loadedWeight, weightBefore + copies * 4 * c.unitWeight, 1e-9) << c.name;
        EXPECT_NEAR(m.zl->usedHeight, 200.0 * c.layers, 1e-9) << c.name;
        EXPECT_EQ(m.zl->layerNo, c.layers) << c.name;
        for (const auto& b : m.zl->blocks) EXPECT_NEAR(b->bottom(), 200.0 * (b->layer - 1), 1e-9) << c.name;
    }
}

// The last units of the load, fewer than a layer, stand on the places of the layer's first blocks;
// while another type is left they wait for the construction.
TEST(DuplicateLayers, LastUnitsOfTheLoadCopiedOntoTheLayersPlaces) {
    for (const bool otherType : {false, true}) {
        SCOPED_TRACE(otherType ? "another type left" : "nothing else left");
        LayerModel m(1500, otherType);
        // Seven units make one full layer of four and leave three, too few for another.
        m.zl->boxRemaining[0] = 7;
        m.PutLayer();
        m.zl->DuplicateLayers(1500);
        const auto layers = m.Layers();
        if (otherType) {
            EXPECT_EQ(layers, (std::map<int32_t, int32_t>{{1, 4}, {2, 4}}));
            EXPECT_EQ(m.zl->boxRemaining[0], 3);
            continue;
        }
        // 4 + 4 + 3 = 11 units; the incomplete third layer still raises the used height to 600.
        EXPECT_EQ(layers, (std::map<int32_t, int32_t>{{1, 4}, {2, 4}, {3, 3}}));
        EXPECT_EQ(m.zl->boxRemaining[0], 0);
        EXPECT_EQ(m.zl->numUnits, 11);
        EXPECT_NEAR(m.zl->usedHeight, 600.0, 1e-9);
        for (const auto& top : m.zl->blocks) {
            if (top->layer != 3) continue;
            EXPECT_NEAR(top->bottom(), 400.0, 1e-9);
            // A unit of the third layer needs a block of the second at the same length and width
            // coordinates, or it would not stand in a column.
            const bool onTwin = std::any_of(m.zl->blocks.begin(), m.zl->blocks.end(), [&](const auto& b) {
                return b->layer == 2 && TolEqual(b->crd.lcoord, top->crd.lcoord) &&
                       TolEqual(b->crd.wcoord, top->crd.wcoord);
            });
            EXPECT_TRUE(onTwin) << top->crd.lcoord << " / " << top->crd.wcoord;
        }
    }
}

TEST(DuplicateLayers, CopiesCountTheRealWeightWhereTheModelCountsUnits) {
    LayerModel m;
    m.cfg->weight = 1;  // the containers carry every unit: weights count units
    m.cfg->stackWeight = 40;
    m.PutLayer();
    m.zl->loadedWeight = 0;
    // Replaces the weight of the placed blocks and rebuilds the total from zero, 160 for the
    // layer, so that both agree before the copying.
    for (const auto& b : m.zl->blocks) m.zl->loadedWeight += b->weight = 40;
    m.zl->DuplicateLayers(1500);
    double blocks = 0;
    for (const auto& b : m.zl->blocks) blocks += b->weight;
    // Seven layers of 200 fit below 1500, so 7 x 4 = 28 blocks. Copies weighed with the 1 of the
    // configuration would bring the total to 160 + 24 = 184 instead of 1120.
    EXPECT_EQ(m.zl->blocks.Count(), 28);
    EXPECT_NEAR(m.zl->loadedWeight, 28 * 40, 1e-9);
    EXPECT_NEAR(m.zl->loadedWeight, blocks, 1e-9);
}

TEST(DuplicateLayers, UnlinkedMixedLayerAndEmptyLoadStay) {
    {
        LayerModel m;
        m.PutLayer(10, true);
        m.zl->DuplicateLayers(1500);
        EXPECT_EQ(m.zl->blocks.Count(), 4);
        EXPECT_EQ(m.zl->boxRemaining[0], 1000);
    }
    {
        LayerModel m;
        m.zl->DuplicateLayers(1500);
        EXPECT_TRUE(m.zl->blocks.IsEmpty());
    }
}

TEST(ZoneMirrorLayer, LeavesALayerWithAnUnlinkedBlockWholeWithThePhasesUnchanged) {
    LayerModel m;
    m.cfg->linkedConfig = m.cfg;  // linked (to itself: a square footprint would be its own partner)
    m.PutLayer(10, true);         // the fourth block has the unlinked configuration
    m.zl->MirrorLayer(3, 1);
    EXPECT_EQ(m.zl->mirrorLengthPhase, 0);
    EXPECT_EQ(m.zl->mirrorWidthPhase, 0);
    // Not even the blocks before it move: half a mirrored layer lands on its other half.
    const double lefts[4] = {0, 300, 0, 300};
    for (int32_t i = 0; i < 4; ++i) EXPECT_DOUBLE_EQ(m.Block(i).left(), lefts[i]) << "block " << i;

    LayerModel n;
    n.cfg->linkedConfig = n.cfg;
    n.PutLayer(10, false);
    n.zl->MirrorLayer(1, 1);  // length phase 0: nothing moves, the phase turns
    EXPECT_DOUBLE_EQ(n.Block(0).back(), 0);
    EXPECT_EQ(n.zl->mirrorLengthPhase, 1);
    // The phase is now 1, so this call moves the blocks and turns the phase back.
    n.zl->MirrorLayer(1, 1);
    // Mirrored in the container length of 1200, not in the 800 used: 1200 - 0 - 400 = 800.
    EXPECT_DOUBLE_EQ(n.Block(0).back(), 800);
    EXPECT_EQ(n.Block(0).mirrorCode, 4);
    EXPECT_EQ(n.zl->mirrorLengthPhase, 0);
    n.zl->MirrorLayer(0, 1);
    EXPECT_EQ(n.zl->mirrorLengthPhase, 0);
}

TEST(LastZoneUniform, MixedBoxTypesOrBottomsInTheLastZone) {
    LayerModel m;
    tBoxInfo& second = m.AddBox(400, 300, 200);
    tConfigInfo& sc = m.AddConfig(second, 10);
    m.bd.boxTypeCount = 2;
    m.c->pallet.mixedlayers = true;
    m.PutLayer();
    EXPECT_TRUE(m.zl->LastZoneUniform());
    m.AddBlock(second, sc, T3DCoord{800, 0, 0});
    EXPECT_FALSE(m.zl->LastZoneUniform());
    // Block 4 goes back to the first box type, so that the next answer rests on its bottom.
    m.Block(4).box = m.box;
    m.c->pallet.palletstackingwithinlayersok = true;
    m.Block(4).crd.hcoord = 200;  // the same box type one level up
    EXPECT_FALSE(m.zl->LastZoneUniform());
    // Block 4 is still one level up; with both pallet options off the difference no longer counts.
    m.c->pallet.mixedlayers = false;
    m.c->pallet.palletstackingwithinlayersok = false;
    EXPECT_TRUE(m.zl->LastZoneUniform());
}

}  // namespace
}  // namespace trv::cle
