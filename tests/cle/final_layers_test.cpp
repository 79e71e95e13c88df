#include <gtest/gtest.h>

#include <memory>

#include "cle/final_load.hpp"
#include "cle/load_fixture.hpp"
#include "model/opt_info.hpp"

namespace trv::cle {
namespace {

// A finished pallet load of L x W (no overhang) with one box type of 400 x 300 x 200.
struct PalletModel : test::FinalLoadModel {
    tBoxInfo* box = nullptr;
    tConfigInfo* cfg = nullptr;

    explicit PalletModel(double L = 1200, double W = 800) : FinalLoadModel(L, W, 1500) {
        c->isPallet = true;
        c->savedLength = L;
        c->savedWidth = W;
        c->savedHeight = 1500;
        c->pallet.spreadblocks = true;
        c->spreadGapL = c->spreadGapW = 1000;
        box = &AddBox(400, 300, 200);
        box->topLength = 400;
        box->topWidth = 300;
        cfg = &AddConfig(*box);
        bd.boxTypeCount = 1;
        MakeFinal();
        fl->layerMode = true;
        fl->layerSpread = true;
    }
    tBlockInfo& Put(const T3DCoord& at, int32_t nl = 1, int32_t nw = 1, tBoxInfo* b = nullptr,
                    tConfigInfo* cf = nullptr) {
        tConfigInfo& k = cf != nullptr ? *cf : *cfg;
        tBlockInfo& blk = PutBlock(b != nullptr ? *b : *box, k, at, nl * k.length, nw * k.width, k.height, nl, nw);
        blk.layer = 1;
        Cover(blk);
        return blk;
    }
};

TEST(NumberLayers, FlatLayersUnevenFirstLayerAndEmptyLoad) {
    {
        PalletModel m;
        for (double h : {0.0, 200.0})
            for (double l : {0.0, 400.0}) m.Put(T3DCoord{l, 0, h});
        bool flat = false;
        bool mixed = true;
        m.fl->NumberLayers(flat, mixed);
        EXPECT_EQ(m.fl->numlayers, 2);
        EXPECT_TRUE(flat);
        EXPECT_FALSE(mixed);
        EXPECT_EQ(m.fl->blocks[0]->layer, 1);
        EXPECT_EQ(m.fl->blocks[3]->layer, 2);
    }
    {
        // A taller block beside a flat one: the first layer's tops differ by 100, more than allowed.
        PalletModel m;
        tBoxInfo& tall = m.AddBox(400, 300, 300);
        tConfigInfo& tc = m.AddConfig(tall);
        m.Put(T3DCoord{0, 0, 0});
        m.Put(T3DCoord{400, 0, 0}, 1, 1, &tall, &tc);
        m.Put(T3DCoord{0, 0, 200});
        bool flat = true;
        bool mixed = false;
        m.fl->NumberLayers(flat, mixed);
        EXPECT_EQ(m.fl->numlayers, 1);
        EXPECT_FALSE(flat);
        EXPECT_TRUE(mixed);
        EXPECT_EQ(m.fl->blocks[2]->layer, 0);
    }
    {
        PalletModel m;
        bool flat = true;
        bool mixed = true;
        m.fl->NumberLayers(flat, mixed);
        EXPECT_EQ(m.fl->numlayers, 0);
        EXPECT_FALSE(flat);
        EXPECT_FALSE(mixed);
    }
}

TEST(LayerLimits, NeighboursAndPalletEdges) {
    PalletModel m;
    m.c->pallet.maxlengthoverhang = 20;
    tBlockInfo& a = m.Put(T3DCoord{100, 0, 0});
    tBlockInfo& b = m.Put(T3DCoord{600, 100, 0});
    tBlockInfo& up = m.Put(T3DCoord{0, 0, 200});
    up.layer = 2;
    EXPECT_DOUBLE_EQ(m.fl->BackLimit(a), 20);     // the pallet edge; the block above is another layer
    EXPECT_DOUBLE_EQ(m.fl->FrontLimit(a), 600);   // b's back
    EXPECT_DOUBLE_EQ(m.fl->BackLimit(b), 500);    // a's front
    EXPECT_DOUBLE_EQ(m.fl->FrontLimit(b), 1180);  // the pallet's front edge inside the overhang
    EXPECT_DOUBLE_EQ(m.fl->BackLimit(up), 0);     // already in the overhang: its own back
    EXPECT_DOUBLE_EQ(m.fl->LeftLimit(b), 0);
    EXPECT_DOUBLE_EQ(m.fl->RightLimit(b), 800);
    EXPECT_DOUBLE_EQ(m.fl->LayerHeight(1), 200);
    EXPECT_DOUBLE_EQ(m.fl->LayerHeight(5), 0);
}

TEST(SpreadLayerBlocks, SingleUnitMovesByTheSmallerOfSevenTenthsAndTheSpreadGap) {
    struct Case {
        double spreadGap;
        double topLength;
        double expectBack;
    };
    const Case cases[] = {
        {1000, 400, 210},  // 0.7 x the smaller side 300
        {100, 400, 100},   // the spread gap
        {100, 350, 50},    // the gap less the top inset
        {30, 350, 0},      // a gap below the inset moves nothing rather than backwards
    };
    for (const Case& c : cases) {
        PalletModel m;
        m.c->spreadGapL = c.spreadGap;
        m.box->topLength = c.topLength;
        tBlockInfo& b = m.Put(T3DCoord{0, 0, 0});
        m.fl->SpreadLayerBlocks(1);
        EXPECT_DOUBLE_EQ(b.back(), c.expectBack) << c.spreadGap << " " << c.topLength;
        EXPECT_DOUBLE_EQ(b.length, 400);
        EXPECT_LE(b.front(), m.fl->FrontLimit(b));
    }
}

// Units of a block never close up below their own size, however small the spread gap.
TEST(SpreadLayerBlocks, SeveralUnitsNeverShrinkBelowTheirUnits) {
    for (double gap : {0.0, 20.0, 1000.0}) {
        PalletModel m;
        m.c->spreadGapL = gap;
        m.box->topLength = 350;  // an inset of 50
        tBlockInfo& b = m.Put(T3DCoord{0, 0, 0}, 2, 1);
        m.fl->SpreadLayerBlocks(1);
        EXPECT_GE(b.length, 800 - 1e-9) << gap;
        EXPECT_LE(b.front(), 1200 + 1e-9) << gap;
        EXPECT_GE(b.back(), -1e-9) << gap;
    }
}

bool AnyTwoOverlap(const tBlockList& blocks) {
    for (int32_t i = 0; i < blocks.Count(); ++i)
        for (int32_t j = i + 1; j < blocks.Count(); ++j)
            if (blocks[i]->Overlaps3DSpace(*blocks[j])) return true;
    return false;
}

// A pinwheel of four single units (a, b turned, b, a round a centre), either hand, on pallets that
// leave room along one axis or both: each unit moves out toward the edges, none into another or
// over the pallet.
TEST(SpreadLayerBlocks, PinwheelLayerSpreadsApartWithoutOverlap) {
    struct Case {
        double L, W, unitL, unitW;
    };
    const Case cases[] = {{800, 600, 310, 270}, {800, 600, 270, 310}, {1200, 800, 400, 300}, {600, 600, 310, 270}};
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.unitL << " x " << k.unitW << " on " << k.L << " x " << k.W);
        PalletModel m(k.L, k.W);
        m.c->spreadGapL = m.c->spreadGapW = 150;
        m.box->length = m.cfg->length = m.box->topLength = k.unitL;
        m.box->width = m.cfg->width = m.box->topWidth = k.unitW;
        tConfigInfo& turned = m.AddConfig(*m.box, 10, 2);
        turned.length = k.unitW;
        turned.width = k.unitL;
        m.Put(T3DCoord{0, 0, 0});
        m.Put(T3DCoord{0, k.unitW, 0}, 1, 1, nullptr, &turned);
        m.Put(T3DCoord{k.unitL, 0, 0}, 1, 1, nullptr, &turned);
        m.Put(T3DCoord{k.unitW, k.unitL, 0});
        ASSERT_FALSE(AnyTwoOverlap(m.fl->blocks));
        m.fl->SpreadLayerBlocks(1);
        EXPECT_FALSE(AnyTwoOverlap(m.fl->blocks));
        double front = 0;
        for (const auto& b : m.fl->blocks) {
            EXPECT_GE(b->back(), -1e-9);
            EXPECT_GE(b->left(), -1e-9);
            EXPECT_LE(b->front(), k.L + 1e-9);
            EXPECT_LE(b->right(), k.W + 1e-9);
            front = std::max(front, b->front());
        }
        if (k.L > k.unitL + k.unitW) {
            EXPECT_GT(front, k.unitL + k.unitW);  // spread, not left as it stood
        }
    }
}

// Tops of one layer may differ within the allowed step, so a block numbered into the next layer can
// reach down into this layer's height: neither spreading nor centring the layer may run into it.
TEST(SpreadLayerBlocks, BlocksOfAnotherLayerInTheHeightStopTheMove) {
    {
        PalletModel m;
        tBlockInfo& a = m.Put(T3DCoord{0, 0, 0});
        tBlockInfo& up = m.Put(T3DCoord{600, 0, 150});
        up.layer = 2;
        m.fl->SpreadLayerBlocks(1);
        EXPECT_LE(a.front(), up.back() + 1e-9);
        EXPECT_FALSE(AnyTwoOverlap(m.fl->blocks));
    }
    {
        PalletModel m;
        m.Put(T3DCoord{0, 0, 0});
        m.Put(T3DCoord{0, 300, 0});
        tBlockInfo& up = m.Put(T3DCoord{500, 0, 150});
        up.layer = 2;
        m.fl->CenterLayerInLength(1);
        EXPECT_DOUBLE_EQ(m.fl->blocks[0]->front(), 500);  // up to the block in the way, not to the middle
        EXPECT_FALSE(AnyTwoOverlap(m.fl->blocks));
        m.fl->CenterLayerInWidth(1);  // nothing in the way across: centred
        EXPECT_DOUBLE_EQ(m.fl->blocks[0]->left(), 100);
    }
}

TEST(SpreadLayer, TooSmallALayerStopsUnlessVashtol) {
    for (bool vashtol : {false, true}) {
        PalletModel m(1000, 1000);
        if (vashtol) m.SetFeature(ftrVashtol);
        // 400 x 300 x 5 + 400 x 150 = 690000: 69 % of the pallet.
        for (int i = 0; i < 5; ++i) m.Put(T3DCoord{0, 150.0 * i, 0});
        m.Put(T3DCoord{400, 0, 0}).width = 150;
        bool stop = !vashtol;
        m.fl->SpreadLayer(1, stop);
        EXPECT_EQ(stop, !vashtol);
    }
}

TEST(MirrorLayer, InLengthFromZeroAndInWidth) {
    PalletModel m;
    tBlockInfo& a = m.Put(T3DCoord{0, 0, 0});
    tBlockInfo& b = m.Put(T3DCoord{0, 300, 0}, 2, 1);
    m.fl->usedLength = 900;
    m.fl->MirrorLayer(1, true);
    EXPECT_DOUBLE_EQ(a.back(), 500);
    EXPECT_DOUBLE_EQ(b.back(), 100);
    m.fl->usedWidth = 700;
    m.fl->MirrorLayer(1, false);
    EXPECT_DOUBLE_EQ(a.left(), 400);
    EXPECT_DOUBLE_EQ(b.left(), 100);
}

// The mirror in length adds 0.75 of the load's first length coordinate: a layer that starts off the
// back edge and reaches the front would be carried past the pallet; it ends at the front instead.
TEST(MirrorLayer, InLengthNeverPastTheContainer) {
    PalletModel m;
    tBlockInfo& a = m.Put(T3DCoord{100, 0, 0});
    tBlockInfo& b = m.Put(T3DCoord{700, 0, 0});
    m.fl->usedLength = 1100;
    m.fl->MirrorLayer(1, true);
    EXPECT_DOUBLE_EQ(a.back(), 775);  // 1100 - 500 + 175: inside, as it comes
    EXPECT_DOUBLE_EQ(b.back(), 175);
    m.fl->usedLength = 1200;
    a.crd.lcoord = 100;
    b.crd.lcoord = 700;
    m.fl->MirrorLayer(1, true);
    EXPECT_DOUBLE_EQ(a.front(), 1200);  // 875 .. 1275 back by 75
    EXPECT_DOUBLE_EQ(b.back(), 200);
}

TEST(ClassifyLayerCorners, SameFootprintBoxesAndLinkedConfigurations) {
    {
        PalletModel m;
        m.box->supportsSameFootprintOnly = true;
        m.Put(T3DCoord{0, 0, 0});
        int32_t pattern = 3;
        m.fl->ClassifyLayerCorners(1, pattern);
        EXPECT_EQ(pattern, 0);
    }
    {
        // One block of one length in every corner: no alternation of lengths, pattern 3.
        PalletModel m;
        for (double l : {0.0, 800.0})
            for (double w : {0.0, 500.0}) m.Put(T3DCoord{l, w, 0});
        int32_t pattern = -1;
        m.fl->ClassifyLayerCorners(1, pattern);
        EXPECT_EQ(pattern, 3);
        // An empty layer has no corners: the pattern stays.
        pattern = 7;
        m.fl->ClassifyLayerCorners(4, pattern);
        EXPECT_EQ(pattern, 7);
    }
}

TEST(CorrithMirrorLayer, QuarterTurnOnlyForSixBlocks) {
    for (int32_t count : {6, 7}) {
        PalletModel m(1200, 1200);
        tConfigInfo& turned = m.AddConfig(*m.box, 10, 2);
        turned.length = 300;
        turned.width = 400;
        m.cfg->linkedConfig = &turned;
        turned.linkedConfig = m.cfg;
        for (int32_t i = 0; i < count; ++i) {
            tBlockInfo& b = m.Put(T3DCoord{0, 0, 0}, 1, 1, nullptr, &turned);  // wider than long
            b.crd.wcoord = 400.0 * (i % 3);
            b.crd.lcoord = 300.0 * (i / 3);
        }
        m.fl->CorrithMirrorLayer(4, 1, false);
        int32_t turnedCount = 0;
        for (const auto& b : m.fl->blocks) turnedCount += b->config == m.cfg ? 1 : 0;
        EXPECT_EQ(turnedCount, count == 6 ? 6 : 0) << count;
        if (count == 6) {
            EXPECT_DOUBLE_EQ(m.fl->blocks[0]->length, 400);
            EXPECT_DOUBLE_EQ(m.fl->blocks[0]->width, 300);
        }
    }
}

}  // namespace
}  // namespace trv::cle
