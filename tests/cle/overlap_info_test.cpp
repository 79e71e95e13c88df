// Footprint pieces, the records below them and the current layer.
#include <gtest/gtest.h>

#include "cle/cur_layer.hpp"
#include "engine/overlap_info.hpp"
#include "load_fixture.hpp"

namespace trv::cle {
namespace {

using test::LoadModel;

// A new piece is its own parent and has no configuration, no neighbours and all sides open. Code
// that walks these links can rely on that state before any placement fills them in.
TEST(OverlapInfo, CreationValues) {
    const tOverlapInfo p(T3DCoord{10, 20, 30}, 1, ShapeNotRound, 100, 50, 40);
    EXPECT_EQ(p.kind, 1);
    EXPECT_EQ(p.roundAxis, ShapeNotRound);
    EXPECT_EQ(p.parentPiece, &p);
    EXPECT_EQ(p.config, nullptr);
    EXPECT_EQ(p.supportPieceCount, 0);
    // 100 x 50 gives 5000. The top checked next is the third coordinate plus the height, 30 + 40 =
    // 70.
    EXPECT_DOUBLE_EQ(p.footArea, 5000);
    EXPECT_DOUBLE_EQ(p.pieceTop, 70);
    EXPECT_DOUBLE_EQ(p.loadRatioCap, 9999999.0);
    EXPECT_TRUE(p.valid);
    EXPECT_TRUE(p.newPiece);
    EXPECT_EQ(p.unitsAlongL, 1);
    EXPECT_EQ(p.unitsAcrossW, 1);
    EXPECT_EQ(p.areaAbove + p.areaBelow, 0);
    for (bool open : p.sideOpen) EXPECT_TRUE(open);
    // Both rectangles start as the whole footprint in absolute coordinates: 10 to 10 + 100 along
    // the length and 20 to 20 + 50 across the width.
    for (const tPieceRect& r : {p.supportRect, p.footRect}) {
        EXPECT_DOUBLE_EQ(r.back, 10);
        EXPECT_DOUBLE_EQ(r.front, 110);
        EXPECT_DOUBLE_EQ(r.left, 20);
        EXPECT_DOUBLE_EQ(r.right, 70);
    }
    EXPECT_TRUE(p.piecesAbove.empty());
    EXPECT_TRUE(p.supportsBelow.empty());
}

TEST(OverlapInfo, AssignCopiesTagsAndRectanglesOnly) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& cfg = m.AddConfig(box);
    tOverlapInfo src(T3DCoord{0, 0, 0}, 0, ShapeNotRound, 100, 50, 40);
    tOverlapInfo below(T3DCoord{0, 0, 0}, 0, ShapeNotRound, 100, 50, 40);
    src.stackCode = 3;
    src.outline = src.partPiece = src.sameGridOnly = true;
    src.config = &cfg;
    src.stackid = 7;
    src.weightBudget = 55;
    src.supportPieceCount = 4;
    src.areaAbove = src.areaBelow = 9;
    // Area, top, cap and validity are moved off their creation values, so a copy that wrongly took
    // them would show in dst.
    src.footArea = 1;
    src.pieceTop = 2;
    src.loadRatioCap = 3;
    src.valid = false;
    // The order is back, front, left, right, which the checks of right = 4 and back = 5 below
    // depend on.
    src.supportRect = {1, 2, 3, 4};
    src.footRect = {5, 6, 7, 8};
    src.sideOpen[kSideFront] = false;
    src.unitsAlongL = 2;
    src.unitsAcrossW = 3;
    src.zoneIndex = 4;
    src.sequence = 5;
    src.piecesAbove.push_back(&below);
    src.supportsBelow.emplace_back(&below, 12.5);

    // Position and size differ from src, so dst must keep its own: 60 x 60 = 3600 for the area and
    // 0 + 60 for the top.
    tOverlapInfo dst(T3DCoord{200, 0, 0}, 0, ShapeNotRound, 60, 60, 60);
    dst.Assign(src);
    EXPECT_EQ(dst.stackCode, 3);
    EXPECT_TRUE(dst.outline && dst.partPiece && dst.sameGridOnly);
    EXPECT_FALSE(dst.stackIdOnly);
    EXPECT_EQ(dst.config, &cfg);
    EXPECT_EQ(dst.stackid, 7);
    EXPECT_DOUBLE_EQ(dst.weightBudget, 55);
    EXPECT_EQ(dst.parentPiece, &src);  // not re-aimed: the load copy does that
    EXPECT_DOUBLE_EQ(dst.supportRect.right, 4);
    EXPECT_DOUBLE_EQ(dst.footRect.back, 5);
    EXPECT_FALSE(dst.sideOpen[kSideFront]);
    EXPECT_EQ(dst.unitsAcrossW, 3);
    EXPECT_EQ(dst.sequence, 5);
    // Left as created.
    EXPECT_DOUBLE_EQ(dst.crd.lcoord, 200);
    EXPECT_DOUBLE_EQ(dst.length, 60);
    EXPECT_EQ(dst.supportPieceCount, 0);
    EXPECT_DOUBLE_EQ(dst.areaAbove, 0);
    EXPECT_DOUBLE_EQ(dst.footArea, 3600);
    EXPECT_DOUBLE_EQ(dst.pieceTop, 60);
    EXPECT_DOUBLE_EQ(dst.loadRatioCap, 9999999.0);
    EXPECT_TRUE(dst.valid);
    EXPECT_TRUE(dst.piecesAbove.empty());
    EXPECT_TRUE(dst.supportsBelow.empty());
    // The source keeps its own support links; Assign neither moves nor clears them.
    EXPECT_EQ(src.supportsBelow.front().piece, &below);
}

TEST(OverlapInfo, SupportContainsPoint) {
    tOverlapInfo p(T3DCoord{0, 0, 0}, 0, ShapeNotRound, 100, 50, 40);
    p.supportRect = {10, 90, 5, 45};
    // The back and left edges are outside, the front and right edges inside, so a point on an edge
    // shared by two adjoining rectangles counts for one of them only. A small tolerance applies:
    // 10.000005 still counts as on the back edge, 10.00002 is past it.
    struct Case {
        double l, w;
        bool inside;
    } cases[] = {
        {50, 25, true},      {10, 25, false},        {10.00002, 25, true}, {90, 25, true},
        {90.00002, 25, false}, {50, 5, false},        {50, 45, true},       {50, 45.00002, false},
        {10.000005, 25, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(p.SupportContainsPoint(T3DCoord{c.l, c.w, 0}), c.inside) << c.l << ", " << c.w;

    // A standing roll carries inside its circle, whatever its rectangles say.
    tOverlapInfo roll(T3DCoord{100, 100, 0}, 0, diBottomTop, 60, 60, 80);
    // With empty rectangles a rectangle test would refuse the points below, so a true result can
    // only come from the circle with centre (130, 130) and radius 30.
    roll.supportRect = {0, 0, 0, 0};
    EXPECT_TRUE(roll.SupportContainsPoint(T3DCoord{130, 130, 0}));
    // 29.9 from the centre is inside; 160 is exactly 30 away, and the rim itself does not carry.
    // The corner point is about 41 away.
    EXPECT_TRUE(roll.SupportContainsPoint(T3DCoord{159.9, 130, 0}));
    EXPECT_FALSE(roll.SupportContainsPoint(T3DCoord{160, 130, 0}));
    EXPECT_FALSE(roll.SupportContainsPoint(T3DCoord{101, 101, 0}));  // a corner of the square
}

TEST(OverlapInfo, ConfigurationQueries) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    tConfigInfo& upright = m.AddConfig(box);
    tConfigInfo& onSide = m.AddConfig(box, 10, 3);
    tOverlapInfo p(T3DCoord{}, 0, ShapeNotRound, 100, 50, 40);
    // Without a configuration both queries answer false.
    EXPECT_FALSE(p.IsUprightShaped());
    EXPECT_FALSE(p.IsUprightStructuredTop());
    p.config = &upright;
    // The top type is changed after the configuration was made, so the queries must read it from
    // the box at call time.
    box.topType = ttTapered;
    EXPECT_TRUE(p.IsUprightShaped());
    EXPECT_FALSE(p.IsUprightStructuredTop());
    box.topType = ttCorners;
    EXPECT_TRUE(p.IsUprightStructuredTop());
    // The box still has its corner top, so only the other configuration can turn the answer to
    // false.
    p.config = &onSide;
    EXPECT_FALSE(p.IsUprightShaped());
}

TEST(CurLayer, InitAndAssign) {
    LoadModel m;
    tBoxInfo& box = m.AddBox(100, 50, 40);
    TCurLayer layer;
    layer.box = &box;
    layer.minPackageHeight = 40;
    layer.maxPackageHeight = 80;
    layer.area = layer.grossArea = layer.packageSum = layer.largestUnitFootprint = layer.reserved = 1;
    layer.singleBox = false;
    layer.units = 6;
    TCurLayer copy;
    copy.Assign(layer);
    EXPECT_EQ(copy.box, &box);
    EXPECT_DOUBLE_EQ(copy.maxPackageHeight, 80);
    EXPECT_FALSE(copy.singleBox);
    EXPECT_EQ(copy.units, 6);
    // Resetting the source comes after the checks on the copy.
    layer.Init();
    EXPECT_EQ(layer.box, nullptr);
    // The minimum restarts far above the maximum, so a first height compared with both would
    // replace both.
    EXPECT_DOUBLE_EQ(layer.minPackageHeight, 9999999.0);
    // One sum covers six fields: without the reset it would be 80 + 5 x 1 = 85.
    EXPECT_DOUBLE_EQ(layer.maxPackageHeight + layer.area + layer.grossArea + layer.packageSum +
                         layer.largestUnitFootprint + layer.reserved,
                     0);
    EXPECT_TRUE(layer.singleBox);
    EXPECT_EQ(layer.units, 0);
}

}  // namespace
}  // namespace trv::cle
