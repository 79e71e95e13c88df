/*
 * Checks how box types are built up: from input lines, from given orientations and configurations,
 * from generated orientation codes, from a bulk volume and from fixed placements. Each test builds
 * its own objects, but inside a test later checks often continue from the state the earlier ones
 * left. Input travels from a TCLEBox or TXML structure through a Put method, of a box or of
 * tBData, into the fields that are then compared. Order counts in tBData: a configuration must
 * exist before its elements, and InitFixedBoxes comes before PutFixedBox.
 */
#include <gtest/gtest.h>

#include <vector>

#include "box_fixture.hpp"
#include "model/cle_data.hpp"
#include "model/xml_load.hpp"
#include "model/xml_product.hpp"
#include "packing/box_data.hpp"
#include "packing/box_info.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;
using boxfix::FillCleBox;
using boxfix::MakeBox;

std::vector<int> Codes(const tBoxInfo& b) {
    std::vector<int> codes;
    for (const auto& c : b.configs) codes.push_back(c->orientation);
    return codes;
}

// ---- lines -----------------------------------------------------------------------------------

TEST(BoxPutBox, CopiesTheLineAndTheProduct) {
    TCLEBox in;
    FillCleBox(in, "P1", 7, 120, 80, 60);
    in.ptl.autoid = 42;
    in.ptl.batch = 3;
    in.ptl.groupindex = 2;
    in.stackcodeix = 4;
    in.stackindex = 9;
    in.combicode = 5;
    in.maxnumpercontainer = -3;
    in.PO = 11;
    in.masteridix = 6;
    in.boxtype = ptRoll;
    in.optional = true;
    tBoxInfo b;
    b.PutBox(in);
    EXPECT_EQ(b.id, "P1");
    EXPECT_EQ(b.autoId, 42);
    EXPECT_EQ(b.quantity, 7);
    EXPECT_EQ(b.origQuantity, 7);
    EXPECT_EQ(b.sequence, 3);
    EXPECT_FALSE(b.noSequence);
    EXPECT_EQ(b.groupIndex, 2);
    EXPECT_EQ(b.stackCode, 4);
    EXPECT_EQ(b.stackIndex, -1);  // a stack code replaces the stack index
    EXPECT_EQ(b.combiCode, 5);
    EXPECT_EQ(b.maxNumPerContainer, 0);
    EXPECT_EQ(b.po, 11);
    EXPECT_EQ(b.masterId, 6);
    EXPECT_EQ(b.productType, ptRoll);
    EXPECT_TRUE(b.optional);
    EXPECT_TRUE(b.optionalAlt);
    EXPECT_EQ(b.baseConfig.length, 120);
    EXPECT_EQ(b.baseConfig.height, 60);
    EXPECT_EQ(b.topLength, 120);  // a Full top covers the unit
    EXPECT_EQ(b.topWidth, 80);

    // FillCleBox sets stackcodeix to -1, so this line has no stack code and its stack index 9
    // survives.
    TCLEBox noCode;
    FillCleBox(noCode, "P2", 1);
    noCode.stackindex = 9;
    noCode.ptl.batch = 0;
    tBoxInfo c;
    c.PutBox(noCode);
    EXPECT_EQ(c.stackIndex, 9);
    EXPECT_TRUE(c.noSequence);
}

// A box nests only if the stack height is positive and lower than the unit by more than a small
// tolerance. Against the height of 50, 5 nests, while 49.999995 is only 0.000005 short and counts
// as equal.
TEST(BoxPutBox, NestingNeedsAStackHeightBelowTheUnit) {
    struct Case {
        double stackheight;
        bool nests;
        // PutBox writes to the line it reads: a stack height that does not nest is set to 0 there,
        // so the caller's input is changed after the call.
        double inputAfter;
    };
    const Case cases[] = {{5, true, 5}, {50, false, 0}, {49.999995, false, 0}, {0, false, 0}, {60, false, 0}};
    for (const Case& c : cases) {
        TCLEBox in;
        FillCleBox(in, "N", 1, 100, 80, 50);
        in.stackheight = c.stackheight;
        tBoxInfo b;
        b.PutBox(in);
        EXPECT_EQ(b.hasStackHeight, c.nests) << c.stackheight;
        EXPECT_EQ(b.stackHeight, c.nests ? c.stackheight : kUnlimitedValue) << c.stackheight;
        EXPECT_EQ(in.stackheight, c.inputAfter) << c.stackheight;
    }
}

// The expected thicknesses fit a deduction of 0.9 with a floor of 0.1: 2.0 becomes 1.1, and 0.5,
// which would turn negative, becomes 0.1. The type then decides which bars count at all: length
// bars keep only the length edge, width bars only the width edge, and full and tapered tops have
// neither.
TEST(BoxPutBox, TopSizeAndEdgeBarsByTopType) {
    struct Case {
        uint8_t topType;
        double lengthEdge, widthEdge;  // after reduction
        // Only the tapered top takes over the given 90 x 70; the other types here keep the unit's
        // 100 x 80.
        double topLength, topWidth;
    };
    // Input: top 90 x 70, thicknesses 0.5 along the length, 2.0 across; unit 100 x 80.
    const Case cases[] = {
        {ttFull, 0, 0, 100, 80},          {ttTapered, 0, 0, 90, 70},    {ttPerimeter, 0.1, 1.1, 100, 80},
        {ttLengthBars, 0.1, 0, 100, 80},  {ttWidthBars, 0, 1.1, 100, 80}, {ttCorners, 0.1, 1.1, 100, 80},
    };
    for (const Case& c : cases) {
        TCLEBox in;
        FillCleBox(in, "T", 1, 100, 80, 50);
        in.toptypecode = c.topType;
        in.toplength = 90;
        in.topwidth = 70;
        in.toplengthedgethickness = 0.5;
        in.topwidthedgethickness = 2.0;
        tBoxInfo b;
        b.PutBox(in);
        EXPECT_DOUBLE_EQ(b.lengthEdgeThickness, c.lengthEdge) << "top type " << int(c.topType);
        EXPECT_DOUBLE_EQ(b.widthEdgeThickness, c.widthEdge) << "top type " << int(c.topType);
        EXPECT_EQ(b.topLength, c.topLength) << "top type " << int(c.topType);
        EXPECT_EQ(b.topWidth, c.topWidth) << "top type " << int(c.topType);
    }
    // A LengthBars box ignores a width-edge thickness; 1.0 reduces to 0.1, 5.0 to 4.1.
    TCLEBox in;
    FillCleBox(in, "T", 1);
    in.toptypecode = ttLengthBars;
    in.toplengthedgethickness = 5.0;
    in.topwidthedgethickness = 3.0;
    tBoxInfo b;
    b.PutBox(in);
    EXPECT_DOUBLE_EQ(b.lengthEdgeThickness, 4.1);
    EXPECT_EQ(b.widthEdgeThickness, 0);
    // An unknown top type code reads as Full.
    in.toptypecode = 17;
    tBoxInfo u;
    u.PutBox(in);
    EXPECT_EQ(u.topType, ttFull);
}

// Quantities add up over the lines while the name follows the largest single line: 5 then 8 gives
// 13 under B, and a further 2 gives 15, still under B.
TEST(BoxLineMerging, LinesOfOneMasterProductMergeUnderTheFeatureCodes) {
    TXMLOptInfo options;
    tBData data(&options, nullptr);
    TCLEBox a, b;
    FillCleBox(a, "A", 5);
    a.ptl.autoid = 1;
    a.masteridix = 3;
    FillCleBox(b, "B", 8);
    b.ptl.autoid = 2;
    b.masteridix = 3;
    EXPECT_EQ(data.PutBox(a, true), 0);
    // The return value is the index of the box type that took the line, so a merged line gets 0
    // again and not 1.
    EXPECT_EQ(data.PutBox(b, true), 0);
    ASSERT_EQ(data.boxes.size(), 1u);
    ASSERT_EQ(data.activeBoxes.size(), 1u);
    const tBoxInfo& box = *data.boxes[0];
    EXPECT_EQ(box.quantity, 13);
    EXPECT_EQ(box.autoId, 2);  // the largest line names the box
    EXPECT_EQ(box.id, "B");
    EXPECT_EQ(box.largestLineQuantity, 8);
    EXPECT_TRUE(box.mergedLines);

    // A smaller third line adds its quantity but keeps the name.
    TCLEBox c;
    FillCleBox(c, "C", 2);
    c.ptl.autoid = 3;
    c.masteridix = 3;
    data.PutBox(c, true);
    EXPECT_EQ(box.quantity, 15);
    EXPECT_EQ(box.id, "B");
}

// Each row starts from two lines that would merge, changes one thing and counts the box types: 1
// means merged, 2 means kept apart. The first row changes nothing and proves that the starting
// pair does merge.
TEST(BoxLineMerging, WhatKeepsLinesApart) {
    struct Case {
        const char* what;
        bool mergeLines;
        void (*change)(TCLEBox&);
        std::size_t boxTypes;
    };
    const Case cases[] = {
        {"same master", true, [](TCLEBox&) {}, 1},
        {"feature codes not set", false, [](TCLEBox&) {}, 2},
        {"other master id", true, [](TCLEBox& b) { b.masteridix = 4; }, 2},
        {"other sequence", true, [](TCLEBox& b) { b.ptl.batch = 2; }, 2},
        {"other group", true, [](TCLEBox& b) { b.ptl.groupindex = 1; }, 2},
        {"other order", true, [](TCLEBox& b) { b.PO = 9; }, 2},
        {"optional line", true, [](TCLEBox& b) { b.optional = true; }, 2},
    };
    for (const Case& c : cases) {
        tBData data(nullptr, nullptr);
        TCLEBox first, second;
        FillCleBox(first, "A", 5);
        first.masteridix = 3;
        FillCleBox(second, "B", 8);
        second.masteridix = 3;
        // The change has to follow FillCleBox, which sets the batch to 1 and would undo the row
        // with the other sequence.
        c.change(second);
        data.PutBox(first, c.mergeLines);
        data.PutBox(second, c.mergeLines);
        EXPECT_EQ(data.boxes.size(), c.boxTypes) << c.what;
    }
    // A non-optional line never merges into an optional box type.
    tBData data(nullptr, nullptr);
    // The table adds the optional line second; here it comes first, so the rule is checked in both
    // orders.
    TCLEBox opt, plain;
    FillCleBox(opt, "A", 0);
    opt.optional = true;
    FillCleBox(plain, "B", 4);
    data.PutBox(opt, true);
    data.PutBox(plain, true);
    EXPECT_EQ(data.boxes.size(), 2u);
}

// ---- orientations and configurations -----------------------------------------------------------

TXMLOrientation Orientation(int32_t num, double l, double w, double h) {
    // The limits and the stack index are the same for each orientation made here, so two of them
    // differ only in code and dimensions until a test changes more. The matching set stays at its
    // default, which contains code 0.
    TXMLOrientation o;
    o.orientationnum = num;
    o.length = l;
    o.width = w;
    o.height = h;
    o.maxstack = 4;
    o.maxsupportedweight = 500;
    o.stackindex = 2;
    return o;
}

// Dimensions and limits come from the orientation, the padding from the box, and the matching set
// from the box only when the orientation has none.
TEST(BoxOrientations, PutOrientationFillsTheConfiguration) {
    auto box = MakeBox(100, 80, 50);
    box->lengthPadding = 1;
    box->widthPadding = 2;
    box->heightPadding = 3;
    box->matching.Include(7);
    box->configUnitIsPerc = true;
    // Code 5 lays the sides down as L H W. The box padding 1, 2, 3 is reordered the same way and
    // arrives as 1, 3, 2.
    TXMLOrientation o = Orientation(5, 100, 50, 80);
    o.cmatching.Clear();  // none of its own: takes the box's
    o.bottomonly = true;
    o.notonfloor = true;
    box->PutOrientation(o);
    ASSERT_EQ(box->configs.size(), 1u);
    const tConfigInfo& c = *box->configs[0];
    EXPECT_FALSE(box->configUnitIsPerc);
    EXPECT_EQ(c.orientation, 5);
    EXPECT_EQ(c.length, 100);
    EXPECT_EQ(c.width, 50);
    EXPECT_EQ(c.lengthPadding, 1);  // L H W
    EXPECT_EQ(c.widthPadding, 3);
    EXPECT_EQ(c.heightPadding, 2);
    EXPECT_EQ(c.bottomTopOnly, kBottomOnlyBit);
    EXPECT_TRUE(c.notOnFloor);
    EXPECT_EQ(c.maxStack, 4);
    EXPECT_EQ(c.maxSupportedWeight, 500);
    EXPECT_EQ(c.stackCode, 2);  // the box has no stack code
    EXPECT_TRUE(c.matching.Contains(7));
    EXPECT_EQ(c.rollAxis, kNotRound);
    EXPECT_FALSE(c.fromConfig);

    // With a stack code of its own the box keeps the orientation's stack index out.
    auto coded = MakeBox(100, 80, 50);
    coded->stackCode = 6;
    coded->PutOrientation(Orientation(1, 100, 80, 50));
    EXPECT_EQ(coded->configs[0]->stackCode, -1);
    EXPECT_TRUE(coded->configs[0]->matching.Contains(0));  // the orientation's own set
}

// The comparison allows a small difference: 100.000005 is taken for 100 and adds nothing. The
// percent flag is cleared even then, so that step must not depend on a configuration being added.
TEST(BoxOrientations, EqualOrientationAddsNothingButClearsPercentUnits) {
    auto box = MakeBox(100, 80, 50);
    box->PutOrientation(Orientation(1, 100, 80, 50));
    box->configUnitIsPerc = true;
    box->PutOrientation(Orientation(1, 100.000005, 80, 50));
    EXPECT_EQ(box->configs.size(), 1u);
    EXPECT_FALSE(box->configUnitIsPerc);

    // A stored "unlimited" for a maximum stack of 0 never matches another 0.
    TXMLOrientation zero = Orientation(1, 90, 80, 50);
    zero.maxstack = 0;
    box->PutOrientation(zero);
    box->PutOrientation(zero);
    EXPECT_EQ(box->configs.size(), 3u);
    EXPECT_EQ(box->configs[1]->maxStack, kUnlimitedCount);

    // A different supported weight, stack index or restriction is a new orientation.
    TXMLOrientation other = Orientation(1, 100, 80, 50);
    other.toponly = true;
    box->PutOrientation(other);
    EXPECT_EQ(box->configs.size(), 4u);

    // Rolls compare the code or its partner; sofas never deduplicate.
    auto roll = MakeBox(60, 60, 100, ptRoll);
    // All three have the same dimensions, so only the code decides. Code 2 is the partner of 1 and
    // is dropped; code 3 belongs to another pair and is added.
    roll->PutOrientation(Orientation(1, 60, 60, 100));
    roll->PutOrientation(Orientation(2, 60, 60, 100));
    roll->PutOrientation(Orientation(3, 60, 60, 100));
    EXPECT_EQ(Codes(*roll), (std::vector<int>{1, 3}));
    EXPECT_EQ(roll->configs[0]->rollAxis, diBottomTop);
    EXPECT_EQ(roll->configs[1]->rollAxis, diBackFront);
    auto sofa = MakeBox(200, 90, 80, ptSofa);
    sofa->PutOrientation(Orientation(1, 200, 90, 80));
    sofa->PutOrientation(Orientation(1, 200, 90, 80));
    EXPECT_EQ(sofa->configs.size(), 2u);
}

// Flat gives codes 1 and 2, standing on the end 3 and 4, lying on the side 5 and 6; the even code
// of each pair is the turned one and needs turnable. With the side not allowed, four
// configurations remain.
TEST(BoxConfigs, PutConfigAddsEveryAllowedOrientation) {
    auto box = MakeBox(100, 80, 50);
    TXMLConfig in;
    in.SetDims(120, 100, 90);
    in.flatok = true;
    in.turnable = true;
    in.onendok = true;
    in.onsideok = false;
    in.numunits = 6;
    in.configindex = 3;
    in.maxstack = 0;
    in.stackcodeindex = 5;
    in.stackid = 2;
    in.ispredefinedlayer = true;
    in.singlestageflag = true;
    in.weight = 300;
    in.cmatching.Include(4);
    box->PutConfig(in);
    EXPECT_EQ(Codes(*box), (std::vector<int>{1, 2, 3, 4}));
    const tConfigInfo& c2 = *box->configs[1];
    EXPECT_EQ(c2.length, 100);
    EXPECT_EQ(c2.width, 120);
    const tConfigInfo& c4 = *box->configs[3];
    EXPECT_EQ(c4.length, 100);  // W H L
    EXPECT_EQ(c4.width, 90);
    EXPECT_EQ(c4.height, 120);
    for (const auto& c : box->configs) {
        EXPECT_TRUE(c->fromConfig);
        EXPECT_EQ(c->units, 6);
        EXPECT_EQ(c->givenUnits, 6);
        EXPECT_EQ(c->cfIndex, 3);
        EXPECT_EQ(c->maxStack, kUnlimitedCount);
        EXPECT_EQ(c->stackCode, 5);
        EXPECT_EQ(c->stackId, 2);
        EXPECT_TRUE(c->isPredefinedLayer);
        EXPECT_TRUE(c->singleStageUse);
        EXPECT_EQ(c->weight, 300);
        EXPECT_TRUE(c->matching.Contains(4));
        // Turning changes the order of the sides but not their product, 1080000 for each code; the
        // whole numbers are exact in a double, so plain equality works.
        EXPECT_EQ(c->volume, 120.0 * 100 * 90);
    }
    // No duplicate test: the same configuration again is added again.
    box->PutConfig(in);
    EXPECT_EQ(box->configs.size(), 8u);
}

TEST(BoxConfigs, ConfigurationElementsGoToTheLastConfiguration) {
    tBData data(nullptr, nullptr);
    TCLEBox in;
    FillCleBox(in, "E", 1);
    data.PutBox(in, false);
    const t3DSpace part(10, 20, 30, 0, 0, 0);
    EXPECT_FALSE(data.PutConfigElement(0, part));  // no configuration yet
    // Flat and not turnable gives one configuration per call, so the two calls below fill
    // configs[0] and configs[1], and the parts must land in the second.
    TXMLConfig cfg;
    cfg.flatok = true;
    cfg.turnable = false;
    data.PutConfig(0, cfg);
    data.PutConfig(0, cfg);
    EXPECT_TRUE(data.PutConfigElement(0, part));
    EXPECT_TRUE(data.PutConfigElement(0, t3DSpace(5, 5, 5, 10, 0, 0)));
    EXPECT_FALSE(data.boxes[0]->configs[0]->HasPartSpaces());
    EXPECT_EQ(data.boxes[0]->configs[1]->partSpaces.size(), 2u);
    EXPECT_FALSE(data.PutConfigElement(3, part));  // no such box type
    // The box index is checked at both ends. Only index 0 exists, so 3, -1 and 1 are refused with
    // false.
    EXPECT_FALSE(data.PutOrientation(-1, TXMLOrientation{}));
    EXPECT_FALSE(data.PutConfig(1, cfg));
}

// The codes come in pairs: 1 and 2 flat, 3 and 4 on the end, 5 and 6 on the side. Turnable or
// having to turn admits the even ones, and having to turn also takes the odd ones away. A code
// whose dimensions are already there is left out, so equal sides shorten the list.
TEST(BoxGeneratedOrientations, CodesByPermission) {
    struct Case {
        const char* what;
        TProdType type;
        double l, w, h;
        bool flat, side, end, turn, mustTurn, uprightOnly;
        std::vector<int> codes;
    };
    // For the 60 x 60 x 100 roll, code 5 has the dimensions of 4 and code 6 those of 3. With end
    // and turning allowed, 3 and 4 therefore cover the side; without turning, 4 is missing and 5
    // adds a new position next to 3. Bulk has only code 1, and having to turn rules that out,
    // which leaves an empty list.
    const Case cases[] = {
        {"all, distinct sides", ptBox, 100, 80, 50, true, true, true, true, false, false, {1, 2, 3, 4, 5, 6}},
        {"upright only", ptBox, 100, 80, 50, true, true, true, true, false, true, {1, 2}},
        {"must turn", ptBox, 100, 80, 50, true, false, false, false, true, false, {2}},
        {"not turnable", ptBox, 100, 80, 50, true, true, true, false, false, false, {1, 3, 5}},
        // 10 x 10 x 20: code 2 equals 1, code 5 equals 4, code 6 equals 3.
        {"equal sides dropped", ptBox, 10, 10, 20, true, true, true, true, false, false, {1, 3, 4}},
        // Rolls never turn flat; standing on the end, they need not lie on the side.
        {"roll flat, end, side, turnable", ptRoll, 60, 60, 100, true, true, true, true, false, false, {1, 3, 4}},
        {"roll flat and side", ptRoll, 60, 60, 100, true, true, false, true, false, false, {1, 5, 6}},
        {"roll side, not turnable", ptRoll, 60, 60, 100, false, true, true, false, false, false, {3, 5}},
        {"bulk", ptBulk, 10, 20, 30, true, true, true, true, false, false, {1}},
        {"bulk that must turn", ptBulk, 10, 20, 30, true, true, true, true, true, false, {}},
    };
    for (const Case& c : cases) {
        auto box = MakeBox(c.l, c.w, c.h, c.type);
        box->flatOk = c.flat;
        box->sideUpOk = c.side;
        box->endUpOk = c.end;
        box->turnable = c.turn;
        box->mustTurn = c.mustTurn;
        box->CreateOrientations(c.uprightOnly, 1, 1);
        EXPECT_EQ(Codes(*box), c.codes) << c.what;
    }
}

TEST(BoxGeneratedOrientations, RollAxesLimitsAndSofaTable) {
    auto roll = MakeBox(60, 60, 100, ptRoll);
    roll->lengthPadding = 1;
    roll->widthPadding = 2;
    roll->heightPadding = 3;
    roll->maxStack = 0;
    roll->maxSupportedWeight = 700;
    roll->stackIndex = 8;
    roll->bottomOnly = true;
    // The arguments are upright only, the units per configuration and the priority; the limits,
    // the stack index and the bottom restriction come from the box.
    roll->CreateOrientations(false, 2, 7);
    ASSERT_EQ(Codes(*roll), (std::vector<int>{1, 3, 4}));
    // The axis follows the box height: upright in code 1, along the length in code 3, along the
    // width in code 4.
    EXPECT_EQ(roll->configs[0]->rollAxis, diBottomTop);
    EXPECT_EQ(roll->configs[1]->rollAxis, diBackFront);
    EXPECT_EQ(roll->configs[2]->rollAxis, diLeftRight);
    const tConfigInfo& c3 = *roll->configs[1];  // H W L
    EXPECT_EQ(c3.lengthPadding, 3);
    EXPECT_EQ(c3.widthPadding, 2);
    EXPECT_EQ(c3.heightPadding, 1);
    for (const auto& c : roll->configs) {
        EXPECT_EQ(c->units, 2);
        EXPECT_EQ(c->priority, 7);
        EXPECT_EQ(c->maxStack, kUnlimitedCount);
        EXPECT_EQ(c->maxSupportedWeight, 700);
        EXPECT_EQ(c->stackCode, 8);  // no stack code: the stack index
        EXPECT_EQ(c->bottomTopOnly, kBottomOnlyBit);
    }

    // Sofas: their own table, one permission per code, no deduplication.
    auto sofa = MakeBox(200, 90, 80, ptSofa);
    // Each flag stands for one code, in the order 1 flat, 2 upside down, 3 end, 4 right, 5 side, 6
    // front. Those switched off here, 3 and 5, are missing from the result.
    sofa->flatOk = true;
    sofa->upsideDown = true;
    sofa->endUpOk = false;
    sofa->onRight = true;
    sofa->sideUpOk = false;
    sofa->onFront = true;
    // Upright only is passed as true and codes 4 and 6 still appear, so that argument does not
    // restrict a sofa.
    sofa->CreateOrientations(true, 1, 1);
    EXPECT_EQ(Codes(*sofa), (std::vector<int>{1, 2, 4, 6}));
    EXPECT_EQ(sofa->configs[1]->length, 200);  // upside down keeps L W H
    EXPECT_EQ(sofa->configs[2]->length, 80);   // on its right: H W L
    EXPECT_EQ(sofa->configs[3]->width, 80);    // on its front: L H W

    // Whatever units and priority are asked for, sofa and complex units stay single, level 1.
    for (TProdType type : {ptSofa, ptComplex}) {
        // MakeBox leaves the box turnable, yet code 2 does not appear, because for these types it
        // depends on upsideDown.
        auto b = MakeBox(200, 90, 80, type);
        b->flatOk = true;
        b->upsideDown = false;
        b->endUpOk = false;
        b->onRight = true;
        b->sideUpOk = false;
        b->onFront = false;
        b->CreateOrientations(false, 4, 9);
        ASSERT_EQ(Codes(*b), (std::vector<int>{1, 4}));
        for (const auto& c : b->configs) {
            EXPECT_EQ(c->units, 1);
            EXPECT_EQ(c->priority, 1);
        }
    }
}

TEST(BoxGeneratedOrientations, VolumeConfiguration) {
    auto box = MakeBox(100, 80, 50);
    box->weight = 2.5;
    box->matching.Include(3);
    // The 1234 is the volume of all four units together, not of one, and it does not follow from
    // the dimensions: the working length is 0.01 while the original 100 is kept beside it. The
    // weight is 4 x 2.5 = 10.
    tConfigInfo* c = box->CreateVolumeConfig(4, 1234);
    EXPECT_EQ(c->length, 0.01);
    EXPECT_EQ(c->origLength, 100);
    EXPECT_EQ(c->volume, 1234);
    EXPECT_EQ(c->effVolume, 1234);
    EXPECT_EQ(c->weight, 10);
    EXPECT_EQ(c->maxStack, kUnlimitedCount);
    EXPECT_EQ(c->maxSupportedWeight, kUnlimitedValue);
    EXPECT_TRUE(c->matching.Contains(3));
}

TEST(BoxGeneratedOrientations, DimensionsFromVolume) {
    TXMLOptInfo options;
    TCData containers(options);
    containers.containers.emplace_back(options);
    containers.containers.emplace_back(options);
    TContainerInfo& c0 = containers.containers[0];
    c0.SetDims(1000, 250, 260);
    c0.matching.Include(1);
    TContainerInfo& c1 = containers.containers[1];
    c1.SetDims(500, 200, 200);
    c1.matching.Include(2);

    auto liquid = [] {
        auto b = MakeBox(1, 1, 1, ptLiquid);
        b->turnable = false;
        b->bulkVolume = 5000000;
        return b;
    };
    // Mode 2: one upright configuration per container footprint; {0} joins its container's set.
    auto box = liquid();
    box->matching.Include(0);
    // Mode 2, 9 units, priority 1. The 9 has no effect in this mode: each configuration holds one
    // unit.
    const tConfigInfo* base = box->DeriveDimsFromVolume(containers, 2, 9, 1);
    ASSERT_EQ(box->configs.size(), 2u);
    EXPECT_EQ(box->configs[0]->length, 1000);
    // The height is the volume over the floor: 5000000 / (1000 x 250) = 20 here and 5000000 / (500
    // x 200) = 50 for the second container.
    EXPECT_DOUBLE_EQ(box->configs[0]->height, 20);
    EXPECT_EQ(box->configs[0]->units, 1);
    EXPECT_TRUE(box->configs[0]->matching.Contains(1));
    EXPECT_FALSE(box->configs[0]->matching.Contains(2));
    EXPECT_DOUBLE_EQ(box->configs[1]->height, 50);
    EXPECT_TRUE(box->configs[1]->matching.Contains(2));
    EXPECT_EQ(base, &box->baseConfig);
    EXPECT_EQ(base->length, 500);  // the box keeps the last dimensions
    // Again: every footprint is already there.
    box->DeriveDimsFromVolume(containers, 2, 9, 1);
    EXPECT_EQ(box->configs.size(), 2u);

    // Any other mode: a cube of the volume in every orientation.
    auto cube = MakeBox(1, 1, 1, ptLiquid);
    cube->bulkVolume = 1000;
    cube->DeriveDimsFromVolume(containers, 3, 4, 2);
    ASSERT_FALSE(cube->configs.empty());
    EXPECT_DOUBLE_EQ(cube->configs[0]->length, 10);
    EXPECT_EQ(cube->configs[0]->units, 4);
    EXPECT_EQ(cube->configs[0]->priority, 2);

    // A container without floor defines no height and is skipped.
    c1.SetDims(0, 0, 200);
    auto skip = liquid();
    skip->DeriveDimsFromVolume(containers, 2, 1, 1);
    EXPECT_EQ(skip->configs.size(), 1u);

    // Under the feature every container's footprint is used and its matching joins every configuration.
    c1.SetDims(500, 200, 200);
    // The feature is set on the options the containers were built with, after they were built, and
    // the call below has to notice it.
    options.featureset.Include(ftrHulvane);
    auto hv = liquid();
    hv->DeriveDimsFromVolume(containers, 3, 6, 1);
    // Mode 3 made a cube above; with the feature it gives one footprint per container, and the 6
    // units are kept, unlike in mode 2.
    ASSERT_EQ(hv->configs.size(), 2u);
    EXPECT_EQ(hv->configs[0]->units, 6);
    EXPECT_TRUE(hv->configs[0]->matching.Contains(1));
    EXPECT_TRUE(hv->configs[0]->matching.Contains(2));
}

TEST(BoxConfigs, RemoveConfigKeepsTheMainAndLinksSound) {
    auto box = MakeBox(100, 80, 50);
    // The configurations are held by pointer, so a reference survives growth and removal elsewhere
    // in the list. It ends with its own configuration: layer, and later unitA, must not be read
    // after their removal.
    tConfigInfo& layer = AddConfig(*box, 200, 160, 50, 1, 4);
    tConfigInfo& unitA = AddConfig(*box, 100, 80, 50, 1);
    tConfigInfo& unitB = AddConfig(*box, 80, 100, 50, 2);
    layer.linkedConfig = &unitA;
    unitB.linkedConfig = &layer;
    box->mainConfig = &layer;

    box->RemoveConfig(&layer);  // the main gives way to its link
    EXPECT_EQ(box->mainConfig, &unitA);
    // The link to the removed layer has to be cleared, or unitB would point at a configuration
    // that no longer exists.
    EXPECT_EQ(unitB.linkedConfig, nullptr);
    EXPECT_EQ(box->configs.size(), 2u);

    unitA.linkedConfig = &unitA;  // a self-link leaves no main
    box->RemoveConfig(&unitA);
    EXPECT_EQ(box->mainConfig, &unitB);  // the first single unit takes over

    // It names the box as its owner but is not in the list; membership in the list decides.
    tConfigInfo foreign(box.get(), 1, 1, 1, false);
    box->RemoveConfig(&foreign);  // not the box's: nothing happens
    box->RemoveConfig(nullptr);
    EXPECT_EQ(box->configs.size(), 1u);
}

TEST(BoxConfigs, SwapLengthWidthTurnsEveryConfiguration) {
    auto box = MakeBox(100, 80, 50);
    box->lengthPadding = 1;
    // The lengths are 10 to 60 by code, so configs[2] starts as 30 x 5 and ends as 5 x 30.
    for (int code = 1; code <= 6; ++code) AddConfig(*box, 10.0 * code, 5, 1, static_cast<uint8_t>(code));
    box->SwapLengthWidth();
    // Each code changes to its partner in the pair, which keeps it in step with the swapped sides.
    EXPECT_EQ(Codes(*box), (std::vector<int>{2, 1, 4, 3, 6, 5}));
    EXPECT_EQ(box->configs[2]->length, 5);
    EXPECT_EQ(box->configs[2]->width, 30);
    EXPECT_EQ(box->configs[2]->origWidth, 30);
    EXPECT_EQ(box->baseConfig.length, 80);
    EXPECT_EQ(box->length, 100);  // the box itself stays
    EXPECT_EQ(box->lengthPadding, 1);
}

// The configurations are owned by the box and point back at it and at each other. A copy must own
// new ones and turn each of these pointers to its own objects, or it would refer to the source.
TEST(BoxCopy, ConfigurationsFollowTheCopy) {
    auto box = MakeBox(100, 80, 50);
    tConfigInfo& a = AddConfig(*box, 100, 80, 50);
    tConfigInfo& b = AddConfig(*box, 80, 100, 50, 2);
    b.linkedConfig = &a;
    box->mainConfig = &b;
    tBoxInfo copy(*box);
    ASSERT_EQ(copy.configs.size(), 2u);
    EXPECT_EQ(copy.configs[0]->box, &copy);
    EXPECT_EQ(copy.baseConfig.box, &copy);
    // The link is carried over by position: b linked to the first configuration, so the copy's
    // second links to the copy's first.
    EXPECT_EQ(copy.configs[1]->linkedConfig, copy.configs[0].get());
    EXPECT_EQ(copy.mainConfig, copy.configs[1].get());
    copy.configs[0]->length = 1;
    EXPECT_EQ(a.length, 100);
}

TEST(FixedBoxes, PutFixedBoxTakesThePlacement) {
    TXMLFixedBox in;
    in.depthcrd = 10;
    in.widthcrd = 20;
    in.heightcrd = 30;
    in.depth = 100;
    in.width = 80;
    in.height = 50;
    in.containerseqno = 2;
    in.index = 5;
    in.orientation = 3;
    in.rotation = 1;
    tBData data(nullptr, nullptr);
    // Creates the two entries that PutFixedBox can fill; they start with no original box, -1, and
    // orientation 1.
    data.InitFixedBoxes(2);
    ASSERT_EQ(data.fixedBoxes.size(), 2u);
    EXPECT_EQ(data.fixedBoxes[0]->origBoxIndex, -1);
    EXPECT_EQ(data.fixedBoxes[0]->orientation, 1);
    EXPECT_TRUE(data.PutFixedBox(1, in));
    const tFixedboxInfo& f = *data.fixedBoxes[1];
    EXPECT_EQ(f.crd.lcoord, 10);
    EXPECT_EQ(f.crd.hcoord, 30);
    EXPECT_EQ(f.length, 100);
    EXPECT_EQ(f.height, 50);
    EXPECT_EQ(f.containerSeqNo, 2);
    EXPECT_EQ(f.origBoxIndex, 5);
    EXPECT_EQ(f.orientation, 3);
    EXPECT_EQ(f.rotation, 1);
    // Only the index 5 is taken over; the pointer to a box type stays empty after this call.
    EXPECT_EQ(f.box, nullptr);
    EXPECT_FALSE(data.PutFixedBox(2, in));
    EXPECT_FALSE(data.PutFixedBox(-1, in));
    // A negative count leaves the two entries alone instead of clearing them.
    data.InitFixedBoxes(-4);
    EXPECT_EQ(data.fixedBoxes.size(), 2u);
}

}  // namespace
}  // namespace trv
