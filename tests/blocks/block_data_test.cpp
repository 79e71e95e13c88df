/*
 * Checks the block record on its own: what its two constructors set, how turning, moving and
 * duplicating change it, and how it answers questions about neighbours, loading order and support.
 * A block owns a list of support areas with their own coordinates, so several tests compare the
 * block's corner with its areas' corners after an operation. MakeBlock takes the corner first and
 * then the sizes, and adds one area; the TBlockData constructor takes the sizes first and leaves
 * the list empty. The geometry queries run from tables whose numbers sit on either side of a
 * limit.
 */
#include <gtest/gtest.h>

#include "block_fixture.hpp"
#include "blocks/block_data.hpp"

namespace trv {
namespace {

using blockfix::MakeBlock;

// The -1 in pickup, zoneix and config matters because 0 is a usable index; the argument-free
// constructor differs here and leaves pickup and zoneix at 0.
TEST(BlockRecord, MainConstructorGivesOneUnitOfItsOwnSize) {
    const TBlockData b(120, 80, 50, 10, 20, 30);
    EXPECT_EQ(b.crd.lcoord, 10);
    EXPECT_EQ(b.crd.wcoord, 20);
    EXPECT_EQ(b.crd.hcoord, 30);
    EXPECT_FALSE(b.diagonal);
    EXPECT_EQ(b.unitlength, 120);
    EXPECT_EQ(b.unitwidth, 80);
    EXPECT_EQ(b.unitheight, 50);
    EXPECT_EQ(b.NumUnits(), 1);
    EXPECT_EQ(b.quantity, 1);
    EXPECT_EQ(b.pickup, -1);
    EXPECT_EQ(b.zoneix, -1);
    EXPECT_EQ(b.config, -1);
    EXPECT_EQ(b.orientation, 1);
    EXPECT_EQ(b.weight, 1.0);
    EXPECT_EQ(b.batch, 1);
    EXPECT_EQ(b.layerix, 1);
    EXPECT_EQ(b.bundlequantity, 1);
    EXPECT_EQ(b.kind, ptBox);
    EXPECT_TRUE(b.blockboxes.empty());
}

// The argument-free block has no support areas, yet moving, copying and freeing it are safe.
TEST(BlockRecord, ArgumentFreeBlockIsAllZeroAndUsable) {
    auto bare = std::make_unique<TBlockData>();
    // Length and height start at 1, not 0, while the unit counts and unit sizes stay 0, so the
    // unit count comes to 0 although the block has an extent.
    EXPECT_EQ(bare->length, 1);
    EXPECT_EQ(bare->height, 1);
    EXPECT_EQ(bare->orientation, 0);
    EXPECT_EQ(bare->weight, 0);
    EXPECT_EQ(bare->pickup, 0);
    EXPECT_EQ(bare->zoneix, 0);
    EXPECT_EQ(bare->NumUnits(), 0);
    EXPECT_EQ(bare->unitlength, 0);
    EXPECT_TRUE(bare->blockboxes.empty());

    bare->MoveBy(5, diBackFront);
    EXPECT_EQ(bare->crd.lcoord, 5);
    auto target = MakeBlock(0, 0, 0, 10, 10, 10);
    // The target came with one area of its own. Finding none afterwards shows that duplicating
    // replaces the list even when the source has nothing to give.
    bare->DuplicateInto(*target);
    EXPECT_TRUE(target->blockboxes.empty());
    const auto source = MakeBlock(0, 0, 0, 10, 10, 10);
    source->DuplicateInto(*bare);
    EXPECT_EQ(bare->blockboxes.size(), 1u);
    // Destroyed while source is still alive: the area it received is its own object, so freeing it
    // must leave the source's area alone.
    bare.reset();
}

TEST(BlockRecord, TurnPairsOrientationsAndTwiceRestores) {
    // Orientations turn within their pair: an odd number goes up by one, an even one goes down by
    // one.
    const int pairs[][2] = {{1, 2}, {2, 1}, {3, 4}, {4, 3}, {5, 6}, {6, 5}};
    for (const auto& p : pairs) {
        auto b = MakeBlock(7, 8, 9, 120, 80, 50);
        b->orientation = p[0];
        // Two units each way keep the record consistent through the turn: 2 x 60 = 120 by 2 x 40 =
        // 80 before, 2 x 40 = 80 by 2 x 60 = 120 after.
        b->unitlength = 60;
        b->unitwidth = 40;
        b->numdeep = 2;
        b->numwide = 2;
        b->Turn();
        EXPECT_EQ(b->orientation, p[1]);
        EXPECT_TRUE(b->turned);
        EXPECT_EQ(b->length, 80);
        EXPECT_EQ(b->width, 120);
        EXPECT_EQ(b->unitlength, 40);
        EXPECT_EQ(b->unitwidth, 60);
        // Nothing else turns with it.
        EXPECT_EQ(b->blockboxes[0]->length, 120);
        EXPECT_EQ(b->crd.lcoord, 7);
        // The flag toggles rather than being set, so turned tells whether the block now differs
        // from its starting position, not whether it was ever turned.
        b->Turn();
        EXPECT_EQ(b->orientation, p[0]);
        EXPECT_FALSE(b->turned);
        EXPECT_EQ(b->length, 120);
        EXPECT_EQ(b->unitwidth, 40);
    }
}

TEST(BlockRecord, MoveByCarriesSupportAreasChangeCoordDoesNot) {
    auto b = MakeBlock(10, 20, 30, 100, 50, 40);
    // A second area at the front end, 100 to 110 on a block spanning 10 to 110, shows that the
    // whole list moves and that areas keep their offset from the block.
    b->blockboxes.push_back(std::make_unique<tSupportBox>(10, 50, 40, T3DCoord{100, 20, 30}));
    b->MoveBy(5, diBackFront);
    b->MoveBy(-3, diLeftRight);
    EXPECT_EQ(b->back(), 15);
    EXPECT_EQ(b->left(), 17);
    for (const auto& sb : b->blockboxes) EXPECT_EQ(sb->left(), 17);
    EXPECT_EQ(b->blockboxes[0]->back(), 15);
    EXPECT_EQ(b->blockboxes[1]->back(), 105);
    // These setters write the block's corner alone. The areas stay at 15 and 17 while the block
    // goes to 0, so code that needs the two to agree has to use MoveBy or shift the areas itself.
    b->ChangeLengthCoord(0);
    b->ChangeWidthCoord(0);
    EXPECT_EQ(b->back(), 0);
    EXPECT_EQ(b->blockboxes[0]->back(), 15);
    EXPECT_EQ(b->blockboxes[0]->left(), 17);
}

TEST(BlockRecord, DuplicateCopiesBlockFieldsButNotSizeCornerOrTurnState) {
    auto src = MakeBlock(1, 2, 3, 100, 60, 40, 7.5);
    src->box = 4;
    src->id = "P-1";
    src->origblockindex = 9;
    src->autoid = 77;
    src->orientation = 4;
    src->isugly = true;
    src->istapered = true;
    src->issamefootprint = true;
    src->lengthedge = 3;
    src->widthedge = 2;
    src->weight = 55;
    src->fixed = true;
    src->batch = 6;
    src->layerix = 2;
    src->quantity = 12;
    // The counts multiply to the 12 units expected of the copy: 2 x 3 x 2. The bundle quantity of
    // 3 set below does not enter into it.
    src->numdeep = 2;
    src->numwide = 3;
    src->numhigh = 2;
    src->unitlength = 50;
    src->unitwidth = 20;
    src->unitheight = 20;
    src->zoneix = 1;
    src->frontspace = 11;
    src->movedback = src->movedfront = src->movedleft = src->movedright = true;
    src->pickup = 3;
    src->drop = 1;
    src->numitems = 4;
    src->stepdim = 10;
    src->markedfordelete = true;
    src->nestingdrop = 1.5;
    src->conveyorseq = 8;
    src->donotmove = true;
    src->use2forks = true;
    src->taperinglosslength = 0.5;
    src->taperinglosswidth = 0.25;
    src->donotsplitlayer = true;
    src->noturnpickuponly = true;
    src->numforks = 2;
    src->fork1x = 12;
    src->fork2x = 24;
    src->pruvelSeqgroup = 5;
    src->pruvelSeq = 6;
    src->origstackindex = 3;
    src->pckqty = 2;
    src->lowestheightcrdleft = 99;
    src->turnable = true;
    src->turned = true;
    src->visibleplatform.length = 5;
    src->kind = ptRoll;
    src->config = 2;
    src->rotation = 1;
    src->bundlequantity = 3;
    src->loaddirection = -2;
    src->onesideclampspace = 4;
    src->blocked = true;
    src->done = true;
    src->qrtr = 2;

    TBlockData dst(10, 20, 30, 40, 50, 60);
    // Two areas of its own beforehand, so that ending with exactly one proves replacement;
    // appending would give three.
    dst.blockboxes.push_back(std::make_unique<tSupportBox>(1, 1, 1, T3DCoord{}));
    dst.blockboxes.push_back(std::make_unique<tSupportBox>(1, 1, 1, T3DCoord{}));
    src->DuplicateInto(dst);

    // The receiver keeps its own size but takes over the unit sizes and counts. Here it stays 10
    // long while holding 2 units of 50, so a receiver of another size needs its dimensions set to
    // match.
    EXPECT_EQ(dst.length, 10);
    EXPECT_EQ(dst.crd.lcoord, 40);
    EXPECT_EQ(dst.crd.hcoord, 60);
    // The source holds 3, 99, true, true and 5 in these fields; the zeros and false values are the
    // receiver's own, left as they were.
    EXPECT_EQ(dst.origstackindex, 0);
    EXPECT_EQ(dst.lowestheightcrdleft, 0);
    EXPECT_FALSE(dst.turnable);
    EXPECT_FALSE(dst.turned);
    EXPECT_EQ(dst.visibleplatform.length, 0);

    EXPECT_EQ(dst.box, 4);
    EXPECT_EQ(dst.id, "P-1");
    EXPECT_EQ(dst.origblockindex, 9);
    EXPECT_EQ(dst.autoid, 77);
    EXPECT_EQ(dst.orientation, 4);
    EXPECT_TRUE(dst.isugly && dst.istapered && dst.issamefootprint);
    EXPECT_EQ(dst.lengthedge, 3);
    EXPECT_EQ(dst.widthedge, 2);
    EXPECT_EQ(dst.weight, 55);
    EXPECT_TRUE(dst.fixed);
    EXPECT_EQ(dst.batch, 6);
    EXPECT_EQ(dst.layerix, 2);
    EXPECT_EQ(dst.quantity, 12);
    EXPECT_EQ(dst.NumUnits(), 12);
    EXPECT_EQ(dst.unitlength, 50);
    EXPECT_EQ(dst.unitwidth, 20);
    EXPECT_EQ(dst.unitheight, 20);
    EXPECT_EQ(dst.zoneix, 1);
    EXPECT_EQ(dst.frontspace, 11);
    EXPECT_TRUE(dst.movedback && dst.movedfront && dst.movedleft && dst.movedright);
    EXPECT_EQ(dst.pickup, 3);
    EXPECT_EQ(dst.drop, 1);
    EXPECT_EQ(dst.numitems, 4);
    EXPECT_EQ(dst.stepdim, 10);
    EXPECT_TRUE(dst.markedfordelete);
    EXPECT_EQ(dst.nestingdrop, 1.5);
    EXPECT_EQ(dst.conveyorseq, 8);
    EXPECT_TRUE(dst.donotmove && dst.use2forks && dst.donotsplitlayer && dst.noturnpickuponly);
    EXPECT_EQ(dst.taperinglosslength, 0.5);
    EXPECT_EQ(dst.taperinglosswidth, 0.25);
    EXPECT_EQ(dst.numforks, 2);
    EXPECT_EQ(dst.fork1x, 12);
    EXPECT_EQ(dst.fork2x, 24);
    EXPECT_EQ(dst.pruvelSeqgroup, 5);
    EXPECT_EQ(dst.pruvelSeq, 6);
    EXPECT_EQ(dst.pckqty, 2);
    EXPECT_EQ(dst.kind, ptRoll);
    EXPECT_EQ(dst.config, 2);
    EXPECT_EQ(dst.rotation, 1);
    EXPECT_EQ(dst.bundlequantity, 3);
    EXPECT_EQ(dst.loaddirection, -2);
    EXPECT_EQ(dst.onesideclampspace, 4);
    EXPECT_TRUE(dst.blocked && dst.done);
    EXPECT_EQ(dst.qrtr, 2);

    // The support areas are the source's, in new objects.
    ASSERT_EQ(dst.blockboxes.size(), 1u);
    EXPECT_NE(dst.blockboxes[0].get(), src->blockboxes[0].get());
    EXPECT_EQ(dst.blockboxes[0]->length, 100);
    // Areas are copied with the source's coordinates: this one is at left 2 although the receiver
    // stands at left 50. A later MoveBy shifts both by the same distance and so keeps that
    // difference.
    EXPECT_EQ(dst.blockboxes[0]->crd.wcoord, 2);
    EXPECT_EQ(dst.blockboxes[0]->lengthbridgingsupport, 7.5);
    EXPECT_EQ(dst.blockboxes[0]->widthbridgingsupport, 7.5);
}

TEST(BlockRecord, SmallQueries) {
    auto b = MakeBlock(100, 0, 0, 100, 60, 40);
    b->numdeep = 2;
    b->unitlength = 45;
    b->zoneix = 2;
    // Spread is the length the units leave unfilled: 100 - 2 x 45 = 10. Across the width the
    // single unit fills the block, which gives 0.
    EXPECT_EQ(b->TotalLengthSpread(), 10);
    EXPECT_EQ(b->TotalWidthSpread(), 0);
    // Zone -1 as the argument matches a block of a real zone; other values have to equal the
    // block's own.
    EXPECT_TRUE(b->InZone(-1));
    EXPECT_TRUE(b->InZone(2));
    EXPECT_FALSE(b->InZone(0));
    EXPECT_TRUE(b->LongLeading());

    const auto behind = MakeBlock(0, 200, 0, 100, 60, 40);      // ends where b begins, far to the right
    const auto alongside = MakeBlock(150, 80, 0, 100, 60, 40);  // shares 50 of b's length
    const auto gapBehind = MakeBlock(0, 0, 0, 99.9, 60, 40);
    // The width plays no part: this block starts at 200 across, far beyond b's right side at 60,
    // and still counts because its front meets b's back at 100.
    EXPECT_TRUE(b->NextToFB(*behind));
    EXPECT_FALSE(b->NextTo(*behind));  // touching along the length is not beside
    // Beside means sharing a stretch of length, not touching: the two are 20 apart across the
    // width, from 60 to 80.
    EXPECT_TRUE(b->NextTo(*alongside));
    // A gap of 0.1 is already too wide to count as adjoining.
    EXPECT_FALSE(b->NextToFB(*gapBehind));
}

TEST(BlockRecord, ObstructsForRightAndItsReaches) {
    // The value a reach holds when its axis was not measured, large enough to lose any comparison
    // for the smallest reach.
    constexpr double kNone = 9999999.0;
    struct Case {
        const char* name;
        int32_t batch, otherBatch;
        double oBack, oLeft, oBottom;  // the other block, 100 x 100 x 100 like this one at the origin
        bool expected;
        double minl, minw, minh;
    };
    // A reach is this block's far side minus the other's near side, reported when the other starts
    // beyond this one's corner on that axis: starts of 20, 30 and 40 give 80, 70 and 60. Equal or
    // earlier starts leave the large value. Axes are taken as length, width, height, and the first
    // one that separates the blocks gives 0 and ends the check, so later axes stay unmeasured. A
    // later batch answers true before any axis is looked at.
    const Case cases[] = {
        {"later batch first, far apart", 2, 1, 5000, 5000, 0, true, kNone, kNone, kNone},
        {"other wholly in front", 1, 1, 100, 0, 0, false, 0, kNone, kNone},
        {"apart across the width", 1, 1, 40, 100, 0, false, 60, 0, kNone},
        {"same back, apart in height", 1, 1, 0, 30, 100, false, kNone, 70, 0},
        {"overlapping on every axis", 1, 1, 20, 30, 40, true, 80, 70, 60},
        {"other starts behind", 1, 1, -20, 0, 0, true, kNone, kNone, kNone},
    };
    for (const Case& c : cases) {
        auto me = MakeBlock(0, 0, 0, 100, 100, 100);
        auto other = MakeBlock(c.oBack, c.oLeft, c.oBottom, 100, 100, 100);
        me->batch = c.batch;
        other->batch = c.otherBatch;
        // Starting at -1, a value no case expects, shows that all three reaches are written even
        // when the answer comes early.
        double l = -1, w = -1, h = -1;
        EXPECT_EQ(me->ObstructsForRight(*other, l, w, h), c.expected) << c.name;
        EXPECT_DOUBLE_EQ(l, c.minl) << c.name;
        EXPECT_DOUBLE_EQ(w, c.minw) << c.name;
        EXPECT_DOUBLE_EQ(h, c.minh) << c.name;
    }
}

TEST(BlockRecord, TopSupportsSpaceWithBridging) {
    struct Case {
        const char* name;
        double areaBack, areaLength;  // the support area along the length; the full 100 across
        double bridging;              // length bridging of the area
        double spaceBack, spaceLength, spaceBottom;
        bool fromback;
        double maxheightdiff;
        bool expected;
    };
    // The block's top is at 50.
    const Case cases[] = {
        {"overlap 0.5 at the front edge, bridging 0.4", 99.5, 100, 0.4, 0, 100, 50, false, 0, true},
        {"overlap 0.5 at the front edge, bridging 0.6", 99.5, 100, 0.6, 0, 100, 50, false, 0, false},
        {"bridging beyond the space, covered whole", 0, 100, 500, 10, 20, 50, false, 0, true},
        {"ends inside the space: overlap is enough", 0, 10.5, 5, 10, 20, 50, false, 0, true},
        {"approached from the back, reaches 3 of 4", 0, 13, 4, 10, 20, 50, true, 0, false},
        {"approached from the back, reaches 4", 0, 14, 4, 10, 20, 50, true, 0, true},
        {"touching only", 0, 10, 0, 10, 20, 50, false, 0, false},
        {"space too high above", 0, 100, 0, 10, 20, 60, false, 5, false},
        {"space within the allowed step", 0, 100, 0, 10, 20, 55, false, 5, true},
        {"top cuts into the space", 0, 100, 0, 10, 20, 49, false, 5, false},
    };
    // An area that begins inside the space must overlap it by at least the bridging, capped at the
    // space's length: 0.5 passes for 0.4 and fails for 0.6, and 500 is met by covering all 20. An
    // area ending inside the space needs the bridging only when approached from the back;
    // otherwise any real overlap will do. The allowed height step works one way: a space 5 above
    // the top passes, one 1 below it fails.
    for (const Case& c : cases) {
        // The block is 200 long and lies under the space in every case, so the answer comes from
        // the support area and not from the block's own outline.
        TBlockData b(200, 100, 50, 0, 0, 0);
        auto sb = std::make_unique<tSupportBox>(c.areaLength, 100, 50, T3DCoord{c.areaBack, 0, 0});
        sb->lengthbridgingsupport = c.bridging;
        b.blockboxes.push_back(std::move(sb));
        // From 40 to 60 across, well within the area's 0 to 100, so the width cannot decide any of
        // these cases.
        const T3DBaseSpace space(c.spaceLength, 20, 10, c.spaceBack, 40, c.spaceBottom);
        EXPECT_EQ(b.TopSupportsSpace(space, c.fromback, true, c.maxheightdiff), c.expected) << c.name;
    }
}

// The width axis decides too, and the first area that carries both axes wins.
TEST(BlockRecord, TopSupportsSpaceNeedsOneAreaForBothAxes) {
    TBlockData b(100, 100, 50, 0, 0, 0);
    auto alongL = std::make_unique<tSupportBox>(100, 10, 50, T3DCoord{0, 0, 0});
    auto alongW = std::make_unique<tSupportBox>(10, 100, 50, T3DCoord{0, 0, 0});
    // Set before the move below empties alongL; afterwards the area is reached through
    // blockboxes[0].
    alongL->widthbridgingsupport = 8;
    b.blockboxes.push_back(std::move(alongL));
    const T3DBaseSpace nearLeft(20, 20, 10, 40, 5, 50);  // the first area reaches 5 of it across
    EXPECT_FALSE(b.TopSupportsSpace(nearLeft, true, true, 0));
    // The area spans 0 to 10 across and the space starts at 5, an overlap of 5. That fails a
    // bridging of 8 and just meets one of 5.
    b.blockboxes[0]->widthbridgingsupport = 5;
    EXPECT_TRUE(b.TopSupportsSpace(nearLeft, true, true, 0));
    // Back to 8 so that the first area fails again and the answer depends on the one added next.
    b.blockboxes[0]->widthbridgingsupport = 8;
    b.blockboxes.push_back(std::move(alongW));
    // Together the areas would satisfy both axes, the first along the length and the second across
    // the width, but support is not pieced together from two areas.
    EXPECT_FALSE(b.TopSupportsSpace(nearLeft, true, true, 0));  // the second area misses it along the length
    const T3DBaseSpace nearBack(5, 20, 10, 2, 40, 50);
    // The first area ends at 10 across and misses a space starting at 40, yet the search goes on:
    // the second spans 0 to 10 along the length, covers 2 to 7, and carries the full width.
    EXPECT_TRUE(b.TopSupportsSpace(nearBack, true, true, 0));
}

}  // namespace
}  // namespace trv
