// Layer zones of a layered pallet, copies of the top layer, mirrored and turned layers and the
// drawn sizes of flexible and growing load spaces.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "model/opt_info.hpp"
#include "mpe/zone_load.hpp"
#include "mpe_fixture.hpp"

namespace trv::mpe {
namespace {

using test::MpeModel;

double Overlap1(double a0, double a1, double b0, double b1) { return std::min(a1, b1) - std::max(a0, b0); }

// No two blocks share volume.
void ExpectNoOverlap(const tZoneLoad& L) {
    for (int32_t i = 0; i < L.blocks.Count(); ++i)
        for (int32_t j = i + 1; j < L.blocks.Count(); ++j) {
            const tBlockInfo& a = *L.blocks[i];
            const tBlockInfo& b = *L.blocks[j];
            const bool apart = Overlap1(a.back(), a.front(), b.back(), b.front()) <= 1e-5 ||
                               Overlap1(a.left(), a.right(), b.left(), b.right()) <= 1e-5 ||
                               Overlap1(a.bottom(), a.top(), b.bottom(), b.top()) <= 1e-5;
            EXPECT_TRUE(apart) << "blocks " << i << " and " << j;
        }
}

// Every block above the floor has its whole footprint on tops at its bottom.
void ExpectCarried(const tZoneLoad& L) {
    for (int32_t i = 0; i < L.blocks.Count(); ++i) {
        const tBlockInfo& a = *L.blocks[i];
        if (a.bottom() <= 1e-5) continue;
        double covered = 0;
        for (const auto& b : L.blocks) {
            if (std::abs(b->top() - a.bottom()) > 1e-5) continue;
            const double dl = Overlap1(a.back(), a.front(), b->back(), b->front());
            const double dw = Overlap1(a.left(), a.right(), b->left(), b->right());
            if (dl > 0 && dw > 0) covered += dl * dw;
        }
        EXPECT_NEAR(covered, a.length * a.width, 1e-6) << "block " << i << " at " << a.bottom();
    }
}

// Totals and counts are the sums over the blocks.
void ExpectZoneTotalsMatchBlocks(const tZoneLoad& L) {
    double vol = 0, wt = 0;
    int32_t boxes = 0;
    std::vector<int32_t> remaining = L.TargetCount;
    for (const auto& b : L.blocks) {
        vol += b->NumUnits() * b->config->volume;
        wt += b->weight;
        boxes += b->NumBoxes();
        remaining[static_cast<std::size_t>(b->box->index)] -= b->NumBoxes();
    }
    EXPECT_NEAR(L.volume, vol, 1e-6);
    EXPECT_NEAR(L.weight, wt, 1e-6);
    EXPECT_EQ(L.numboxes, boxes);
    EXPECT_EQ(L.ZoneUnits, boxes);
    EXPECT_EQ(L.Remaining, remaining);
}

// A pallet with one built layer of 40 x 20 x 20 units, both turns linked, filling 120 x 80 but
// not symmetric: 2 x 2 lengthwise at the back left, 2 turned units beside them, a 3 x 2 row on
// the right. start shifts the layer along the length; without laid the layer is left to the test
// (Add its blocks, then Laid).
struct LayerLoad {
    MpeModel m;
    tBoxInfo* a = nullptr;
    tConfigInfo* ca = nullptr;
    tConfigInfo* cb = nullptr;
    tZoneLoad* L = nullptr;

    explicit LayerLoad(double start = 0, double containerLength = 120, bool laid = true)
        : m(containerLength, 80, 100) {
        a = &m.AddBox(40, 20, 20);
        ca = &m.AddConfig(*a, 10);
        cb = &boxfix::AddConfig(*a, 20, 40, 20, 2);
        cb->weight = cb->stackWeight = 10;
        ca->linkedConfig = cb;
        cb->linkedConfig = ca;
        L = &m.MakeAs<tZoneLoad>();
        L->ResetLoad();
        L->TargetCount = {100};
        L->Remaining = {100};
        L->LayerNo = 1;
        if (!laid) return;
        Add(*ca, start + 0, 0, 2, 2);
        Add(*cb, start + 80, 0, 2, 1);
        Add(*ca, start + 0, 40, 3, 2);
        Laid();
    }

    void Laid() {
        L->usedheight = 20;
        L->RecomputeUsedExtents();
        L->RebuildFootprintPieces(false);
    }

    tBlockInfo& Add(tConfigInfo& cfg, double l, double w, int32_t nl, int32_t nw, double h = 0, int32_t layer = 1) {
        tBlockInfo& b = m.AddBlock(*a, cfg, T3DCoord{l, w, h}, nl, nw, 1);
        b.layerix = layer;
        b.stackroom = 10;
        L->Remaining[0] -= b.NumBoxes();
        L->ZoneUnits += b.NumBoxes();
        return b;
    }

    // Blocks of one layer number, in list order.
    std::vector<const tBlockInfo*> Layer(int32_t n) const {
        std::vector<const tBlockInfo*> out;
        for (const auto& b : L->blocks)
            if (b->layerix == n) out.push_back(b.get());
        return out;
    }
    int32_t Layers() const { return L->blocks.Count() / 3; }
};

TEST(DuplicateLayers, ResultCodes) {
    struct Case {
        const char* name;
        void (*setup)(LayerLoad&);
        int32_t code;
        bool copies;
    };
    const Case cases[] = {
        {"no blocks", [](LayerLoad& s) { s.L->blocks.Clear(); }, 1, false},
        {"full layers only, area not reached",
         [](LayerLoad& s) {
             s.m.c->pallet.fulllayersonly = true;
             s.L->CurLayer.FreeTopArea = 0;
         },
         2, false},
        {"limiting supported weights, two box types",
         [](LayerLoad& s) {
             s.m.bd.heavyStackRisk = true;
             s.m.AddConfig(s.m.AddBox(30, 30, 30));
         },
         3, false},
        {"stack rule refuses the configuration on itself",
         [](LayerLoad& s) {
             s.m.bd.stackCodesUsed = true;
             s.m.bd.stackRuleSize = 3;
             s.m.bd.stackRules.assign(9, 1);
             s.m.bd.stackRules[2 * 3 + 2] = 0;
             s.L->blocks.Last()->stackix = 2;
         },
         5, false},
        {"a third configuration in the top layer",
         [](LayerLoad& s) { s.L->blocks[0]->config = &boxfix::AddConfig(*s.a, 80, 40, 20); },
         0, false},
        {"plain", [](LayerLoad&) {}, 0, true},
    };
    for (const Case& c : cases) {
        LayerLoad s;
        c.setup(s);
        const int32_t before = s.L->blocks.Count();
        EXPECT_EQ(s.L->DuplicateLayers(100), c.code) << c.name;
        EXPECT_EQ(s.L->blocks.Count() > before, c.copies) << c.name;
    }
}

TEST(DuplicateLayers, LayerMixingBoxesIsNotCopied) {
    LayerLoad s;
    s.m.c->pallet.mixedlayers = true;
    tBoxInfo& other = s.m.AddBox(40, 20, 20);
    tConfigInfo& co = s.m.AddConfig(other);
    s.L->TargetCount = {100, 10};
    s.L->Remaining.push_back(10);
    s.m.bd.boxTypeCount = 2;
    tBlockInfo& b = s.m.AddBlock(other, co, T3DCoord{0, 0, 20});
    b.layerix = 1;
    EXPECT_EQ(s.L->DuplicateLayers(100), 4);
}

// A layer whose blocks stand at different heights (one on the floor, one on an earlier zone's
// block) is no level: raised by the top block's height its copies would float over gaps and run
// into the layer itself. It is left as it is, whichever of its blocks was placed last.
TEST(DuplicateLayers, LayerOfTwoLevelsIsNotCopied) {
    for (const bool raisedLast : {true, false}) {
        LayerLoad s(0, 120, false);
        s.Add(*s.ca, 0, 0, 2, 2, 0, 0);  // an earlier zone: 80 x 40 on the floor
        if (raisedLast) s.Add(*s.ca, 0, 40, 3, 2, 0);
        s.Add(*s.ca, 0, 0, 2, 2, 20);  // on the earlier block
        if (!raisedLast) s.Add(*s.ca, 0, 40, 3, 2, 0);
        s.Laid();
        s.L->usedheight = 40;
        ASSERT_EQ(s.L->DuplicateLayers(100), 0) << raisedLast;
        EXPECT_EQ(s.L->blocks.Count(), 3) << raisedLast;
        EXPECT_EQ(s.L->LayerNo, 1) << raisedLast;
        ExpectNoOverlap(*s.L);
        ExpectCarried(*s.L);
    }
}

// Copies stack while the height, the stacking rules and the load's limits allow.
TEST(DuplicateLayers, CopiesStopAtTheFirstLimit) {
    struct Case {
        const char* name;
        void (*setup)(LayerLoad&);
        double limit;
        int32_t copies;
    };
    const Case cases[] = {
        {"up to the container top", [](LayerLoad&) {}, 100, 4},
        {"up to the given limit", [](LayerLoad&) {}, 60, 2},
        {"configuration maxstack 3", [](LayerLoad& s) { s.ca->maxStack = 3; }, 100, 2},
        {"overall maxstack 2", [](LayerLoad& s) { s.m.c->settings.overallmaxstack = 2; }, 100, 1},
        {"stack room 2 on the top block", [](LayerLoad& s) { s.L->blocks.Last()->stackroom = 2; }, 100, 2},
        {"no stack room", [](LayerLoad& s) { s.L->blocks.Last()->stackroom = 0; }, 100, 0},
        {"units left for two layers",
         [](LayerLoad& s) {
             s.L->TargetCount = {42};
             s.L->Remaining = {30};
         },
         100, 2},
        {"maxnumpercontainer 30", [](LayerLoad& s) { s.a->maxNumPerContainer = 30; }, 100, 1},
        {"weight capacity 300", [](LayerLoad& s) { s.m.c->weightCapacity = 300; }, 100, 1},
        {"maximum supported weight 25", [](LayerLoad& s) { s.ca->maxSupportedWeight = 25; }, 100, 2},
        {"tallest configuration kept free", [](LayerLoad& s) { s.m.bd.maxUnitHeight = 30; }, 100, 2},
        {"tallest configuration of the layer's height", [](LayerLoad& s) { s.m.bd.maxUnitHeight = 20; }, 100, 4},
        {"upright only keeps nothing free",
         [](LayerLoad& s) {
             s.m.bd.maxUnitHeight = 30;
             s.m.c->settings.productsuprightonly = true;
         },
         100, 4},
        {"ftrHZV predefined layer without parts: the block stays, maxstack ignored",
         [](LayerLoad& s) {
             s.m.fx.options.featureset.Include(ftrHZV);
             s.ca->isPredefinedLayer = true;
             s.ca->maxStack = 2;
             s.m.bd.maxUnitHeight = 30;  // nothing kept free under ftrHZV
         },
         100, 4},
        {"ftrMarnovi ignores maxstack and room",
         [](LayerLoad& s) {
             s.m.fx.options.featureset.Include(ftrMarnovi);
             s.ca->maxStack = 2;
             s.L->blocks.Last()->stackroom = 1;
         },
         100, 4},
    };
    for (const Case& c : cases) {
        LayerLoad s;
        c.setup(s);
        ASSERT_EQ(s.L->DuplicateLayers(c.limit), 0) << c.name;
        EXPECT_EQ(s.Layers() - 1, c.copies) << c.name;
        EXPECT_EQ(s.L->LayerNo, 1 + c.copies) << c.name;
    }
}

TEST(DuplicateLayers, FirstCopyMirroredSecondNot) {
    LayerLoad s;
    ASSERT_EQ(s.L->DuplicateLayers(100), 0);
    ASSERT_EQ(s.Layers(), 5);
    const auto base = s.Layer(1);
    for (int32_t n = 2; n <= 5; ++n) {
        const auto copy = s.Layer(n);
        ASSERT_EQ(copy.size(), base.size());
        for (std::size_t j = 0; j < base.size(); ++j) {
            const tBlockInfo& o = *base[j];
            const tBlockInfo& c = *copy[j];
            EXPECT_DOUBLE_EQ(c.bottom(), 20.0 * (n - 1));
            EXPECT_DOUBLE_EQ(c.toph, c.top());
            EXPECT_EQ(c.config, o.config);
            if (n % 2 == 0) {
                EXPECT_DOUBLE_EQ(c.crd.lcoord, 120 - o.front()) << "layer " << n;
                EXPECT_DOUBLE_EQ(c.crd.wcoord, 80 - o.right()) << "layer " << n;
            } else {
                EXPECT_DOUBLE_EQ(c.crd.lcoord, o.crd.lcoord) << "layer " << n;
                EXPECT_DOUBLE_EQ(c.crd.wcoord, o.crd.wcoord) << "layer " << n;
            }
        }
    }
    // The originals give one stack room to each copy.
    EXPECT_EQ(base.front()->stackroom, 6);
    EXPECT_EQ(s.Layer(2).front()->stackroom, 9);
    EXPECT_DOUBLE_EQ(s.L->usedheight, 100);
    EXPECT_DOUBLE_EQ(s.L->UsedHeight, 100);
    EXPECT_EQ(s.L->BlockMark1, s.L->blocks.Count() - 1);
}

TEST(DuplicateLayers, CopiesAreCarriedDisjointAndCounted) {
    struct Case {
        double start;
        bool heavy;  // limiting supported weights: pieces are added, not rebuilt
    };
    for (const Case c : {Case{0, false}, Case{20, false}, Case{0, true}}) {
        LayerLoad s(c.start, 140);
        s.m.bd.heavyStackRisk = c.heavy;
        s.L->value = 0;
        s.a->cost = 2;
        ASSERT_EQ(s.L->DuplicateLayers(100), 0);
        EXPECT_DOUBLE_EQ(s.L->usedheight, 100);
        EXPECT_EQ(s.L->numboxes, 5 * 12);
        ExpectNoOverlap(*s.L);
        ExpectCarried(*s.L);
        ExpectZoneTotalsMatchBlocks(*s.L);
        EXPECT_DOUBLE_EQ(s.L->value, 4 * 12 * 2.0);
        EXPECT_DOUBLE_EQ(s.L->ZoneVolume, 4 * 12 * 40 * 20 * 20.0);
        // Pieces follow the copies: one per layer block (the merge of limiting supported weights
        // splits blocks into stacks but keeps their pieces).
        EXPECT_EQ(s.L->FootprintPieces.Count(), 5 * 3);
    }
}

// Where the model counts a configuration's weight in units, the real weight is its stacking
// weight, which is what placement gives a block: the copies add that to the totals and stop at the
// weight capacity on it.
TEST(DuplicateLayers, CopiesWeighTheirUnitsStackingWeight) {
    struct Case {
        const char* name;
        double unitWeight;  // the configurations' weight; their stacking weight stays 10
        double capacity;
        bool optional;
        int32_t copies;
    };
    const Case cases[] = {
        {"both fields equal", 10, 2000, false, 4},
        {"weight counts units", 1, 2000, false, 4},
        {"weight counts units, optional box", 1, 2000, true, 4},
        {"weight counts units, capacity for two layers", 1, 300, false, 1},
        {"both fields equal, capacity for two layers", 10, 300, false, 1},
    };
    for (const Case& c : cases) {
        LayerLoad s;
        s.ca->weight = s.cb->weight = c.unitWeight;
        s.a->optional = c.optional;
        s.m.c->weightCapacity = c.capacity;
        s.L->ZoneWeight = s.L->OptionalWeight = 0;
        ASSERT_EQ(s.L->DuplicateLayers(100), 0) << c.name;
        EXPECT_EQ(s.Layers() - 1, c.copies) << c.name;
        ExpectZoneTotalsMatchBlocks(*s.L);
        EXPECT_DOUBLE_EQ(s.L->weight, (c.copies + 1) * 12 * 10.0) << c.name;
        EXPECT_DOUBLE_EQ(s.L->ZoneWeight, c.copies * 12 * 10.0) << c.name;
        EXPECT_DOUBLE_EQ(s.L->OptionalWeight, c.optional ? c.copies * 12 * 10.0 : 0.0) << c.name;
    }
}

// A layer that leaves part of its extent empty, mirrored, can put a unit half over a gap: the copy
// is mirrored only when every unit keeps the support share its configuration demands, else it is
// laid straight on the layer below. Shifted: a 3 x 1 row over the full length, beside it a 2 x 1
// row at 20..100; mirrored, the long row's end units stand half on the short row.
TEST(DuplicateLayers, MirroredCopyOnlyWhereEveryUnitIsCarried) {
    struct Case {
        const char* name;
        bool shifted;
        double palletShare;
        double boxShare;
        bool mirrored;
    };
    const Case cases[] = {
        {"symmetric footprint, pallet demands 0.75", false, 0.75, 0, true},
        {"half carried, pallet demands 0.5", true, 0.5, 0, true},
        {"half carried, pallet demands 0.75", true, 0.75, 0, false},
        {"half carried, the box demands 0.75", true, 0, 0.75, false},
    };
    for (const Case& c : cases) {
        LayerLoad s(0, 120, !c.shifted);
        if (c.shifted) {
            s.Add(*s.ca, 0, 0, 3, 1);
            s.Add(*s.ca, 20, 20, 2, 1);
            s.Laid();
        }
        s.m.c->minSupportFactor = c.palletShare;
        s.a->minSupportFactor = c.boxShare;
        const int32_t per = s.L->blocks.Count();
        ASSERT_EQ(s.L->DuplicateLayers(100), 0) << c.name;
        ASSERT_EQ(s.L->blocks.Count(), 5 * per) << c.name;
        const double maxfront = 120;
        const double maxright = c.shifted ? 40 : 80;
        for (int32_t n = 2; n <= 5; ++n) {
            for (int32_t j = 0; j < per; ++j) {
                const tBlockInfo& o = *s.L->blocks[j];
                const tBlockInfo& k = *s.L->blocks[(n - 1) * per + j];
                const bool mirror = n % 2 == 0 && c.mirrored;
                EXPECT_DOUBLE_EQ(k.crd.lcoord, mirror ? maxfront - o.front() : o.crd.lcoord) << c.name << " layer " << n;
                EXPECT_DOUBLE_EQ(k.crd.wcoord, mirror ? maxright - o.right() : o.crd.wcoord) << c.name << " layer " << n;
                EXPECT_DOUBLE_EQ(k.bottom(), 20.0 * (n - 1));
            }
        }
        ExpectNoOverlap(*s.L);
        if (!c.mirrored) ExpectCarried(*s.L);
        ExpectZoneTotalsMatchBlocks(*s.L);
    }
}

// Under ftrHZV a predefined layer block is cut into its parts first; the parts are copied and every
// layer then takes its turn of the layer's mirror mode.
TEST(DuplicateLayers, HzvPredefinedLayerIsExpandedThenCopied) {
    MpeModel m{120, 80, 100};
    m.fx.options.featureset.Include(ftrHZV);
    tBoxInfo& a = m.AddBox(40, 20, 20);
    tConfigInfo& cb = boxfix::AddConfig(a, 20, 40, 20, 2);
    cb.weight = cb.stackWeight = 10;
    tConfigInfo& base = a.baseConfig;
    base.box = &a;
    base.volume = base.effVolume = 40 * 20 * 20;
    base.weight = base.stackWeight = 10;
    base.maxSupportedWeight = kUnlimitedValue;
    base.maxStack = 1;  // not read for expanded layers
    base.linkedConfig = &cb;
    tConfigInfo& layer = boxfix::AddConfig(a, 120, 20, 20, 1, 3);
    layer.isPredefinedLayer = true;
    layer.weight = 30;
    layer.mirroring = 1;
    layer.linkedConfig = &base;
    for (int32_t k = 0; k < 3; ++k) layer.partSpaces.emplace_back(40, 20, 20, T3DCoord{40.0 * k, 0, 0});
    tZoneLoad& L = m.MakeAs<tZoneLoad>();
    L.ResetLoad();
    L.TargetCount = {100};
    L.Remaining = {97};
    L.LayerNo = 1;
    L.ZoneUnits = 3;
    tBlockInfo& T = m.AddBlock(a, layer, T3DCoord{0, 0, 0});
    T.layerix = 1;
    T.stackroom = 10;

    ASSERT_EQ(L.DuplicateLayers(100), 0);
    ASSERT_EQ(L.blocks.Count(), 5 * 3);
    for (const auto& b : L.blocks) {
        EXPECT_EQ(b->config, &base);
        EXPECT_TRUE(b->ispart);
        EXPECT_EQ(b->stackroom, 0);
    }
    ExpectNoOverlap(L);
    ExpectCarried(L);
    ExpectZoneTotalsMatchBlocks(L);
    // Five layers through the length phase: it ends set after an odd count.
    EXPECT_EQ(L.mirrorlength, 1);
    EXPECT_EQ(L.blocks[3]->rotation, 4);  // layer 2 mirrored again
}

TEST(DuplicateLayers, LomberkMirrorsEveryOtherLayerByTheMirrorMode) {
    LayerLoad s;
    s.m.fx.options.featureset.Include(ftrLomberk);
    s.ca->mirroring = 2;  // in width
    ASSERT_EQ(s.L->DuplicateLayers(100), 0);
    // Layers 1..5 alternate the width phase: layers 2 and 4 are mirrored again in width.
    const auto base = s.Layer(1);
    const auto l2 = s.Layer(2);
    const auto l3 = s.Layer(3);
    EXPECT_DOUBLE_EQ(base.front()->crd.wcoord, 0);
    EXPECT_DOUBLE_EQ(l2.front()->crd.wcoord, 0);  // copy mirrored, then mirrored back
    EXPECT_EQ(l2.front()->rotation, 5);
    EXPECT_DOUBLE_EQ(l3.front()->crd.wcoord, 0);
    EXPECT_EQ(s.L->mirrorwidth, 1);
    ExpectNoOverlap(*s.L);
    ExpectCarried(*s.L);
}

TEST(MirrorLayer, LengthTwiceFirstKeepsSecondMirrors) {
    LayerLoad s;
    const std::vector<double> backs = {0, 80, 0};
    s.L->MirrorLayer(1, 1);
    for (std::size_t j = 0; j < 3; ++j) EXPECT_DOUBLE_EQ(s.L->blocks[static_cast<int32_t>(j)]->crd.lcoord, backs[j]);
    EXPECT_EQ(s.L->mirrorlength, 1);
    s.L->MirrorLayer(1, 1);
    for (std::size_t j = 0; j < 3; ++j) {
        const tBlockInfo& b = *s.L->blocks[static_cast<int32_t>(j)];
        EXPECT_DOUBLE_EQ(b.crd.lcoord, 120 - (backs[j] + b.length));
        EXPECT_EQ(b.rotation, 4);
    }
    EXPECT_EQ(s.L->mirrorlength, 0);
    ExpectNoOverlap(*s.L);
    // Each block's piece moved with it.
    for (const auto& b : s.L->blocks) {
        bool found = false;
        for (const auto& p : s.L->FootprintPieces)
            found = found || (std::abs(p->crd.lcoord - b->crd.lcoord) < 1e-9 && std::abs(p->crd.wcoord - b->crd.wcoord) < 1e-9);
        EXPECT_TRUE(found);
    }
}

TEST(MirrorLayer, KindsAndPhases) {
    struct Case {
        uint8_t kind;
        int32_t layer;
        bool linked;
        int32_t length, width, turns;  // phases after two calls
        bool moved;
    };
    const Case cases[] = {
        {0, 1, true, 0, 0, 0, false},  {2, 1, true, 0, 0, 0, true}, {3, 1, true, 0, 0, 0, true},
        {1, 7, true, 0, 0, 0, false},  // no block in that layer: nothing, phases kept
        {1, 1, false, 0, 0, 0, false},  // no linked configuration: nothing, phases kept
        {4, 1, true, 0, 0, 2, true},
    };
    for (const Case& c : cases) {
        LayerLoad s;
        if (!c.linked) s.ca->linkedConfig = nullptr;
        std::vector<T3DCoord> before;
        for (const auto& b : s.L->blocks) before.push_back(b->crd);
        s.L->MirrorLayer(c.kind, c.layer);
        s.L->MirrorLayer(c.kind, c.layer);
        bool moved = false;
        for (int32_t j = 0; j < 3; ++j) moved = moved || before[static_cast<std::size_t>(j)].lcoord != s.L->blocks[j]->crd.lcoord ||
                                 before[static_cast<std::size_t>(j)].wcoord != s.L->blocks[j]->crd.wcoord;
        EXPECT_EQ(moved, c.moved) << int(c.kind);
        EXPECT_EQ(s.L->mirrorlength, c.length) << int(c.kind);
        EXPECT_EQ(s.L->mirrorwidth, c.width) << int(c.kind);
        EXPECT_EQ(s.L->quarterturns, c.turns) << int(c.kind);
        if (c.moved && c.kind != 4) ExpectNoOverlap(*s.L);
    }
}

TEST(MirrorLayer, QuarterTurnKeepsTheLayerInsideItsSquare) {
    LayerLoad s;
    s.L->quarterturns = 1;
    s.L->MirrorLayer(4, 1);
    EXPECT_EQ(s.L->quarterturns, 2);
    const double M = std::max(s.L->usedlength, s.L->usedwidth);
    for (const auto& b : s.L->blocks) {
        EXPECT_GE(b->crd.lcoord, -1e-9);
        EXPECT_GE(b->crd.wcoord, -1e-9);
        EXPECT_LE(b->front(), M + 1e-9);
        EXPECT_LE(b->right(), M + 1e-9);
        // The units turn with the block.
        EXPECT_DOUBLE_EQ(b->length, b->numl * b->config->length);
        EXPECT_DOUBLE_EQ(b->width, b->numw * b->config->width);
    }
    // The first block (2 x 2 lengthwise at 0, 0) is now 2 x 2 turned units.
    const tBlockInfo& first = *s.L->blocks[0];
    EXPECT_EQ(first.config, s.cb);
    EXPECT_DOUBLE_EQ(first.crd.lcoord, 0);
    EXPECT_DOUBLE_EQ(first.crd.wcoord, 120 - 0 - 80);  // M less its old back and its new width
    ExpectNoOverlap(*s.L);
}

// A layered pallet whose first band (full length, 20 high) has just been built.
struct Bands {
    MpeModel m{120, 80, 200};
    tZoneLoad* L = nullptr;
    int32_t zonecount = 0;
    bool repeat = true;

    Bands() {
        m.c->pallet.loadinlayers = true;
        m.c->savedLayers = true;
        m.c->zones.emplace_back(T3DCoord{0, 0, 0}, 120, 80, 200);
        L = &m.MakeAs<tZoneLoad>();
        L->ResetLoad();
        L->LoadSpace.layerLoading = true;
        L->ZoneUnits = 12;
        L->UsedHeight = 20;
        L->usedheight = 20;
        L->CurLayer.Height = 20;
        L->CurLayer.MinConfigHeight = 20;
        L->HeightLimit = 200;
        L->maxlayerstart = 150;
        L->maxstacktop = 200;
        L->frontopen = L->backopen = true;
        L->takeback = false;
    }
    void Next(bool force = false) { L->NextLayerZone(force, zonecount, repeat); }
};

TEST(NextLayerZone, OpensTheNextBand) {
    Bands s;
    s.Next();
    EXPECT_FALSE(s.repeat);
    EXPECT_DOUBLE_EQ(s.L->frontlayertop, 20);
    EXPECT_DOUBLE_EQ(s.L->backlayertop, 20);
    EXPECT_DOUBLE_EQ(s.L->frontlayerbase, 20);
    ASSERT_EQ(s.m.c->zones.size(), 2u);
    const tZoneInfo& z = s.m.c->zones[1];
    EXPECT_TRUE(s.L->backside);
    EXPECT_DOUBLE_EQ(z.crd.hcoord, 20);
    EXPECT_DOUBLE_EQ(z.length, 120);
    EXPECT_DOUBLE_EQ(z.width, 80);
    EXPECT_DOUBLE_EQ(z.height, 180);
    EXPECT_EQ(z.startCorner, 2);
    EXPECT_TRUE(z.generated && z.temporary && z.zoneFlag1 && z.growHeight);
    EXPECT_EQ(z.sequence, 1);
    EXPECT_EQ(z.zoneIndex, 2);
    EXPECT_TRUE(s.m.c->pallet.loadinlayers);
}

// Stacks of different heights: the band goes on the side not just built, over the lower stack.
TEST(NextLayerZone, UnbalancedStacksPlaceTheBandOverTheLowerStack) {
    struct Case {
        const char* name;
        bool builtBack;  // the side just built (an empty zone: it closes)
        bool quarters;
        bool band;       // the load space is a layer band
        double ftop, fbase, btop, bbase;
        double blockBack, blockFront;  // a layered block reaching above 20
        double length, back, bottom;
        int32_t corner;
    };
    const Case cases[] = {
        {"back band up to the front stack", false, false, true, 60, 40, 20, 0, 70, 120, 70, 0, 20, 2},
        {"back band of exact quarters", false, true, true, 60, 40, 20, 0, 70, 120, 60, 0, 20, 2},
        {"front band from the back stack", true, false, true, 20, 0, 60, 40, 0, 50, 70, 50, 20, 0},
        {"front band of exact quarters", true, true, true, 20, 0, 60, 40, 0, 50, 60, 60, 20, 0},
        {"no layer band: usable length at the lower top", true, false, false, 20, 0, 60, 40, 0, 50, 110, 0, 20, 0},
    };
    for (const Case& c : cases) {
        Bands s;
        s.m.c->settings.loadingmargin = 10;
        s.m.c->pallet.maxlayerheightdiff = s.m.c->pallet.maxlayerheightdiffattop = 0;
        if (c.quarters) s.m.fx.options.palletmodes.Include(pmExactQuartersOnly);
        tBoxInfo& a = s.m.AddBox(10, 10, 40);
        tConfigInfo& ca = s.m.AddConfig(a);
        tBlockInfo& b = s.m.AddBlock(a, ca, T3DCoord{c.blockBack, 0, 20}, 1, 1, 1);
        b.SetDims(c.blockFront - c.blockBack, 80, 40);
        b.layerix = 1;
        s.L->ZoneUnits = 0;
        s.L->backside = c.builtBack;
        s.L->LoadSpace.layerLoading = c.band;
        s.L->frontlayertop = c.ftop;
        s.L->frontlayerbase = c.fbase;
        s.L->backlayertop = c.btop;
        s.L->backlayerbase = c.bbase;
        s.Next();
        ASSERT_EQ(s.m.c->zones.size(), 2u) << c.name;
        const tZoneInfo& z = s.m.c->zones[1];
        EXPECT_EQ(s.L->backside, !c.builtBack) << c.name;
        EXPECT_DOUBLE_EQ(z.length, c.length) << c.name;
        EXPECT_DOUBLE_EQ(z.crd.lcoord, c.back) << c.name;
        EXPECT_DOUBLE_EQ(z.crd.hcoord, c.bottom) << c.name;
        EXPECT_EQ(z.startCorner, c.corner) << c.name;
    }
}

TEST(NextLayerZone, EarlyEnds) {
    struct Case {
        const char* name;
        void (*setup)(Bands&);
        bool force;
        std::size_t zones;
        bool layers;
    };
    const Case cases[] = {
        {"not loaded in layers", [](Bands& s) { s.m.c->pallet.loadinlayers = false; }, false, 1, false},
        {"full band above the height limit", [](Bands& s) { s.L->HeightLimit = 10; }, false, 1, true},
        {"band start at maxlayerstart", [](Bands& s) { s.L->maxlayerstart = 20; }, false, 1, true},
        // With both stacks closed no band opens again: layer loading ends, so that the rest of the
        // pallet is loaded freely (kept on, the rest zone would take nothing but whole layers).
        {"both stacks closed, not forced",
         [](Bands& s) {
             s.L->ZoneUnits = 0;
             s.L->frontopen = s.L->backopen = false;
         },
         false, 1, false},
        {"the last open stack passes its limit",
         [](Bands& s) {
             s.L->backopen = false;
             s.L->maxstacktop = 10;
         },
         false, 1, false},
        {"both stacks closed, full layers only",
         [](Bands& s) {
             s.L->ZoneUnits = 0;
             s.L->frontopen = s.L->backopen = false;
             s.m.c->pallet.fulllayersonly = true;
         },
         false, 1, true},
        {"both stacks closed, layers first",
         [](Bands& s) {
             s.L->ZoneUnits = 0;
             s.L->frontopen = s.L->backopen = false;
             s.m.fx.options.palletmodes.Include(pmLayersFirst);
         },
         false, 1, true},
        {"both stacks closed, forced, nothing to take back",
         [](Bands& s) {
             s.L->ZoneUnits = 0;
             s.L->frontopen = s.L->backopen = false;
         },
         true, 1, false},
    };
    for (const Case& c : cases) {
        Bands s;
        c.setup(s);
        const double front = s.L->frontlayertop;
        s.Next(c.force);
        EXPECT_FALSE(s.repeat) << c.name;
        EXPECT_EQ(s.m.c->zones.size(), c.zones) << c.name;
        EXPECT_EQ(s.m.c->pallet.loadinlayers, c.layers) << c.name;
        if (std::string(c.name) == "not loaded in layers") {
            EXPECT_DOUBLE_EQ(s.L->frontlayertop, front);
        }
        if (std::string(c.name) == "full band above the height limit") {
            EXPECT_DOUBLE_EQ(s.L->frontlayertop, 20);
            EXPECT_DOUBLE_EQ(s.L->backlayertop, 20);
            EXPECT_DOUBLE_EQ(s.L->backlayerbase, 20);
        }
    }
}

TEST(NextLayerZone, TakeBacksGoTwoThenOne) {
    struct Case {
        int32_t zoneIndex;
        int32_t first, second;  // zones gone back
    };
    for (const Case c : {Case{3, 2, 1}, Case{1, 1, 1}}) {
        Bands s;
        for (int32_t k = 1; k <= 3; ++k) s.m.c->zones.emplace_back(T3DCoord{0, 0, 20.0 * k}, 60, 80, 200 - 20.0 * k);
        s.L->ZoneIndex = c.zoneIndex;
        s.zonecount = c.zoneIndex;
        s.L->ZoneUnits = 0;
        s.L->frontopen = s.L->backopen = false;
        s.L->takeback = true;
        s.L->frontlayertop = 40;
        s.L->backlayertop = 60;
        s.Next(true);
        EXPECT_EQ(s.L->tlcount, c.first);
        EXPECT_EQ(s.zonecount, c.zoneIndex - c.first);
        EXPECT_EQ(s.m.c->zones.size(), c.first == 2 ? 3u : 4u);
        EXPECT_FALSE(s.L->takeback);
        EXPECT_TRUE(s.L->frontopen && s.L->backopen);
        const tZoneInfo& z = s.m.c->zones[static_cast<std::size_t>(c.zoneIndex - c.first + 1)];
        EXPECT_TRUE(z.zoneFlag4);
        EXPECT_EQ(z.startCorner, 2);
        EXPECT_TRUE(s.L->backside);
        EXPECT_DOUBLE_EQ(z.crd.hcoord, 40);  // the front stack's top: it started at corner 0
        EXPECT_DOUBLE_EQ(z.crd.lcoord, 120 - z.length);
        EXPECT_FALSE(z.growLength || z.growWidth || z.growHeight);

        s.L->ZoneIndex = s.zonecount + 1;
        s.L->frontopen = s.L->backopen = false;
        s.L->takeback = true;
        const int32_t before = s.zonecount;
        const std::size_t zones = s.m.c->zones.size();
        s.Next(true);
        EXPECT_EQ(s.L->tlcount, c.second);
        EXPECT_EQ(s.zonecount, before - c.second);
        EXPECT_EQ(s.m.c->zones.size(), zones);
        EXPECT_FALSE(s.repeat);
    }
}

TEST(NextLayerZone, LayerBlocksStartAndEndAbove) {
    LayerLoad s;
    s.Add(*s.ca, 40, 0, 1, 1, 20, 2);  // 40..80, top 40
    s.Add(*s.ca, 0, 0, 1, 1, 20, 0);   // not layered
    EXPECT_DOUBLE_EQ(s.L->LayerBlocksStartAbove(20), 40);
    EXPECT_DOUBLE_EQ(s.L->LayerBlocksEndAbove(20), 80);
    EXPECT_DOUBLE_EQ(s.L->LayerBlocksStartAbove(40), 120);  // the top itself is not above
    EXPECT_DOUBLE_EQ(s.L->LayerBlocksEndAbove(40), 0);
    EXPECT_DOUBLE_EQ(s.L->LayerBlocksStartAbove(0), 0);
    EXPECT_DOUBLE_EQ(s.L->LayerBlocksEndAbove(0), 120);
}

// A flexible container 50..120 x 40..80 x 30..100 and a reference load.
struct Flexible {
    MpeModel m{120, 80, 100};
    tZoneLoad* L = nullptr;
    std::unique_ptr<tZoneLoad> ref;

    Flexible() {
        TXMLFlexidims& F = m.c->flexiDims;
        F.flexibledims = true;
        F.minlength = 50;
        F.maxlength = 120;
        F.minwidth = 40;
        F.maxwidth = 80;
        F.minheight = 30;
        F.maxheight = 100;
        m.c->settings.maxnonimproveiters = 60;
        L = &m.MakeAs<tZoneLoad>();
        ref = std::make_unique<tZoneLoad>(0, m.c, BuildOptions(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
        ref->volume = 200000;
        ref->usedlength = 100;
        ref->usedwidth = 60;
        ref->usedheight = 50;
        L->LoadSpace.SetDims(120, 80, 100);
    }
};

TEST(DrawFlexibleDims, FirstRoundTakesTheMaxima) {
    Flexible s;
    s.L->LoadSpace.SetDims(10, 10, 10);
    s.L->ZoneRound = 1;
    s.L->DrawFlexibleDims(*s.ref);
    EXPECT_DOUBLE_EQ(s.L->LoadSpace.length, 120);
    EXPECT_DOUBLE_EQ(s.L->LoadSpace.width, 80);
    EXPECT_DOUBLE_EQ(s.L->LoadSpace.height, 100);
}

TEST(DrawFlexibleDims, DrawsHoldTheReferenceWithinTheBounds) {
    for (const bool allIn : {false, true}) {
        for (int32_t start = 0; start < 40; ++start) {
            Flexible s;
            s.ref->allloaded = allIn;
            s.L->ZoneRound = 20;
            s.L->RandomWalk.randomIndex = 37 * start;
            s.L->DrawFlexibleDims(*s.ref);
            const tSpaceData& S = s.L->LoadSpace;
            EXPECT_GE(S.length, 50 - 1e-9);
            EXPECT_LE(S.length, 120 + 1e-9);
            EXPECT_GE(S.width, 40 - 1e-9);
            EXPECT_LE(S.width, 80 + 1e-9);
            EXPECT_GE(S.height, 30 - 1e-9);
            EXPECT_LE(S.height, 100 + 1e-9);
            EXPECT_GE(S.DimsVolume(), 200000 - 1e-5);
            if (allIn) {
                EXPECT_LT(S.DimsVolume(), 100.0 * 60 * 50);
            }
        }
    }
}

TEST(DrawFlexibleDims, SmallestFirstAndHopelessDraws) {
    Flexible s;
    // Early rounds try the smallest size when it already holds more than the reference.
    s.ref->volume = 1000;
    s.L->ZoneRound = 5;
    s.L->DrawFlexibleDims(*s.ref);
    EXPECT_DOUBLE_EQ(s.L->LoadSpace.length, 50);
    EXPECT_DOUBLE_EQ(s.L->LoadSpace.width, 40);
    EXPECT_DOUBLE_EQ(s.L->LoadSpace.height, 30);
    // Nothing holds the reference: the old size stays after the passes.
    s.ref->volume = 2e6;
    s.L->ZoneRound = 30;
    s.L->LoadSpace.SetDims(111, 77, 66);
    s.L->DrawFlexibleDims(*s.ref);
    EXPECT_DOUBLE_EQ(s.L->LoadSpace.length, 111);
    EXPECT_DOUBLE_EQ(s.L->LoadSpace.width, 77);
    EXPECT_DOUBLE_EQ(s.L->LoadSpace.height, 66);
}

TEST(DrawSpaceExtents, StaysInsideTheContainer) {
    for (const bool special : {false, true}) {
        for (const bool atFront : {false, true}) {
            for (int32_t start = 0; start < 60; ++start) {
                MpeModel m{120, 80, 100};
                m.c->settings.loadingmargin = 10;
                m.c->flexZoneVariation = 0.6;
                if (special) m.fx.options.palletmodes.Include(pmSpecialLayers);
                tZoneLoad& L = m.MakeAs<tZoneLoad>();
                tSpaceData& S = L.LoadSpace;
                S.crd = T3DCoord{atFront ? 70.0 : 20.0, 30, 25};
                S.SetDims(50, 50, 40);
                S.growLength = S.growWidth = S.growHeight = true;
                L.drawlstart = S.back();
                L.drawlength = S.length;
                L.drawwstart = S.left();
                L.drawwidth = S.width;
                L.drawheight = 90;
                L.RandomWalk.randomIndex = 53 * start;
                L.DrawSpaceExtents();
                EXPECT_LE(S.length, 120 - 10 + 1e-9);
                EXPECT_GE(S.length, 0);
                EXPECT_LE(S.width, 80 + 1e-9);
                EXPECT_GE(S.width, 0);
                EXPECT_LE(S.height, 100 - 25 + 1e-9);
                if (atFront) {
                    EXPECT_NEAR(S.front(), 120, 1e-9);  // grows at its back
                    EXPECT_NEAR(S.right(), 80, 1e-9);
                }
            }
        }
    }
}

TEST(AdvanceSpacePastBlocks, MovesTheStartUpToTheBlocks) {
    // A block 50 x 30 at (40, 0): front 90, right 30; largest configuration 50 long, 10 wide.
    struct Case {
        const char* name;
        bool lengthSplit;  // the automatic layout: always along the length
        bool beside;       // the previous zone lies beside the current one, else behind it
        double prevHeight;
        int32_t batches;
        double back, left;  // the load space's back and left afterwards
    };
    const Case cases[] = {
        {"automatic layout", true, true, 100, 1, 40, 40},
        {"zone behind", false, false, 100, 1, 40, 0},
        {"zone beside", false, true, 100, 1, 60, 20},
        {"zones of different heights", false, false, 90, 1, 60, 0},
        {"two batches", true, false, 100, 2, 60, 0},
    };
    for (const Case& c : cases) {
        MpeModel m{120, 80, 100};
        m.c->lengthSplitZones = c.lengthSplit;
        m.c->flexZoneChain = true;
        if (c.beside) {
            m.c->zones.emplace_back(T3DCoord{60, 0, 0}, 60, 40, c.prevHeight);
            m.c->zones.emplace_back(T3DCoord{60, 40, 0}, 60, 40, 100);
        } else {
            m.c->zones.emplace_back(T3DCoord{0, 0, 0}, 60, 80, c.prevHeight);
            m.c->zones.emplace_back(T3DCoord{60, 0, 0}, 60, 80, 100);
        }
        for (int32_t k = 0; k < c.batches; ++k) m.bd.batches.push_back(std::make_unique<tBatchInfo>());
        m.bd.maxLength = 50;
        m.bd.maxWidth = 10;
        tBoxInfo& a = m.AddBox(50, 30, 20);
        tConfigInfo& ca = m.AddConfig(a);
        tZoneLoad& L = m.MakeAs<tZoneLoad>();
        L.ZoneIndex = 1;
        L.LoadSpace.SetFromZone(*m.c, m.c->zones[1], false);
        const double front = L.LoadSpace.front();
        const double right = L.LoadSpace.right();
        m.AddBlock(a, ca, T3DCoord{40, 0, 0});
        L.AdvanceSpacePastBlocks();
        EXPECT_DOUBLE_EQ(L.LoadSpace.back(), c.back) << c.name;
        EXPECT_DOUBLE_EQ(L.LoadSpace.left(), c.left) << c.name;
        EXPECT_DOUBLE_EQ(L.LoadSpace.front(), front) << c.name;
        EXPECT_DOUBLE_EQ(L.LoadSpace.right(), right) << c.name;
    }
}

}  // namespace
}  // namespace trv::mpe
