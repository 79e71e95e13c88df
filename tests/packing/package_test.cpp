/*
 * Checks what a package answers about the units in it, and how a list of packages recycles its
 * storage. Slot(i) draws either on slots the package keeps itself or, for a block, on a layout
 * worked out from its counts, box and configuration; BoxOffsetL and BoxOffsetW then spread the
 * room by which the package exceeds its units. The list hands out packages by address, so its
 * tests compare pointers as well as contents. Many tests build a block with MakeBox, AddConfig and
 * MakeBlock and then change its fields directly, so the expected figures must follow from the
 * fields as they are at the call.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

#include "box_fixture.hpp"
#include "packing/package_info.hpp"
#include "packing/space_data.hpp"

namespace trv {
namespace {

using boxfix::AddConfig;
using boxfix::MakeBlock;
using boxfix::MakeBox;

TEST(Packages, CreationDefaults) {
    // Three different sizes, so that a default taken from the wrong one shows: minUnitHeight has
    // to be the 30 and origWidth the 20.
    tPackageInfo p(10, 20, 30);
    EXPECT_TRUE(p.spreadAllowed);
    EXPECT_EQ(p.sequence, 99999);
    EXPECT_EQ(p.minUnitHeight, 30);
    EXPECT_EQ(p.origWidth, 20);
    EXPECT_EQ(p.costFactor, 1.0);
    EXPECT_EQ(p.units, 0);
    EXPECT_EQ(p.rollAxis, kNotRound);
    EXPECT_FALSE(p.IsRoll());
    EXPECT_FALSE(p.IsCombination());
    p.kind = 2;
    EXPECT_TRUE(p.IsCombination());
}

TEST(PackageList, EraseKeepsTheOrderAndClearKeepsTheStorage) {
    tPackageList list;
    auto sequences = [&list] {
        std::vector<int32_t> out;
        for (const auto& p : list) out.push_back(p->sequence);
        return out;
    };
    // Five packages with sequence 10 are made and cleared first, so the adds below meet storage
    // that has already been used.
    for (int32_t k = 0; k < 5; ++k) list.Add(k, 1, 1, 1).sequence = 10;
    list.clear();
    EXPECT_TRUE(list.empty());
    // Four live packages and one kept behind them.
    for (int32_t k = 0; k < 4; ++k) list.Add(k, 1, 1, 1 + k).sequence = k;
    // Removes sequence 1 from 0, 1, 2, 3; the iterator returned stands on the package that moved
    // up, sequence 2.
    EXPECT_EQ((*list.erase(list.begin() + 1))->sequence, 2);
    EXPECT_EQ(sequences(), (std::vector<int32_t>{0, 2, 3}));
    // Position 2 is now the last one, so there is nothing to move up and the result is the end.
    const auto next = list.erase(list.begin() + 2);
    EXPECT_EQ(next, list.end());
    list.erase(list.begin());
    EXPECT_EQ(sequences(), (std::vector<int32_t>{2}));
    // The survivor was added with k = 2 and therefore 1 + 2 = 3 slots; they stayed with it through
    // the removals around it.
    EXPECT_EQ(list.back()->StoredSlots().size(), 3u);

    // Added again: each is new, and all are distinct.
    std::vector<const tPackageInfo*> seen;
    // Five packages were made so far and one is live, so six adds need at least two more. Used
    // ones carried sequences 0 to 3 or 10, so the defaults and the null configuration prove that
    // Add resets what it hands out.
    for (int32_t k = 0; k < 6; ++k) {
        tPackageInfo& p = list.Add(5, 6, 7, 2);
        EXPECT_EQ(p.sequence, 99999);
        EXPECT_EQ(p.length, 5);
        EXPECT_EQ(p.StoredSlots().size(), 2u);
        EXPECT_EQ(p.Slot(1).config, nullptr);
    }
    EXPECT_EQ(list.size(), 7u);
    for (const tPackageInfo* p : list) seen.push_back(p);
    std::sort(seen.begin(), seen.end());
    // After sorting, an address held twice would stand next to itself. Finding none means no two
    // positions share a package.
    EXPECT_EQ(std::adjacent_find(seen.begin(), seen.end()), seen.end());
    EXPECT_EQ(list.front()->sequence, 2);
}

// Removing many positions at once leaves the same list as erasing them one by one from the end,
// and keeps the removed packages for reuse.
TEST(PackageList, EraseAtMatchesErasingOneByOne) {
    // Positions run from high to low, so one erase does not shift those still to come: {5, 3, 1}
    // removes 5, 3 and 1. Taken upwards as 1, 3, 5, the single erases would remove 1, 4 and 7.
    const std::vector<std::vector<int32_t>> cases = {
        {}, {0}, {9}, {9, 8, 7}, {5, 3, 1}, {9, 0}, {8, 6, 4, 2, 0}, {9, 8, 7, 6, 5, 4, 3, 2, 1, 0}};
    for (const auto& positions : cases) {
        tPackageList one, all;
        for (tPackageList* l : {&one, &all})
            for (int32_t k = 0; k < 10; ++k) l->Add(k, 1, 1, 0).sequence = k;
        // The ten addresses are noted before anything is removed, to be compared after the refill.
        std::vector<const tPackageInfo*> made(all.begin(), all.end());
        for (const int32_t i : positions) one.erase(one.begin() + i);
        all.EraseAt(positions);
        auto sequences = [](const tPackageList& l) {
            std::vector<int32_t> out;
            for (const tPackageInfo* p : l) out.push_back(p->sequence);
            return out;
        };
        EXPECT_EQ(sequences(all), sequences(one)) << positions.size() << " removed";
        // Refilled to ten: the removed packages come back, nothing new is made.
        while (all.size() < 10) all.Add(0, 0, 0, 0);
        std::vector<const tPackageInfo*> now(all.begin(), all.end());
        // Sorted on both sides, since this test sets no rule for the order in which removed
        // packages come back, only that they are the same ten.
        std::sort(made.begin(), made.end());
        std::sort(now.begin(), now.end());
        EXPECT_EQ(now, made);
    }
}

// Packages are handed out by address (candidates, the construction's copies): growing the list
// across its chunks, moving it, and refilling it after clear must leave every package in place.
TEST(PackageList, PackagesStayInPlaceWhileTheListGrowsMovesAndRefills) {
    constexpr int32_t kCount = 700;  // several chunks
    tPackageList list;
    std::vector<const tPackageInfo*> at;
    for (int32_t k = 0; k < kCount; ++k) {
        // Slot counts cycle through 1 to 4, and every slot carries its package's number: package 6
        // has three slots with offL 6. A slot that ended up with a neighbour would show.
        tPackageInfo& p = list.Add(k, 1, 1, 1 + k % 4);
        p.sequence = k;
        for (tBoxinpack& s : p.StoredSlots()) s.offL = k;
        at.push_back(&p);
    }
    // An ASSERT inside the lambda leaves only the lambda, not the test, and works there because it
    // returns nothing.
    auto check = [&](const tPackageList& l) {
        ASSERT_EQ(l.size(), static_cast<std::size_t>(kCount));
        for (int32_t k = 0; k < kCount; ++k) {
            const tPackageInfo* p = l[static_cast<std::size_t>(k)];
            ASSERT_EQ(p, at[static_cast<std::size_t>(k)]) << k;
            EXPECT_EQ(p->sequence, k);
            ASSERT_EQ(p->StoredSlots().size(), static_cast<std::size_t>(1 + k % 4));
            for (const tBoxinpack& s : p->StoredSlots()) EXPECT_EQ(s.offL, k);
        }
    };
    check(list);
    tPackageList moved(std::move(list));
    check(moved);
    tPackageList assigned;
    // The target already holds a package when it is moved into; check() wants exactly kCount
    // packages at the old addresses, so that one must be gone from the list.
    assigned.Add(1, 1, 1, 3);
    assigned = std::move(moved);
    check(assigned);

    // A refill by copies reuses the same packages, in their order, and makes no new one.
    const tPackageInfo plain(9, 9, 9);
    tPackageInfo slotted(3, 3, 3);
    // Position k held 1 + k % 4 slots. Even positions drop from one or three to none, while odd
    // ones go from two up to three or from four down to three, so the refill meets growing and
    // shrinking.
    slotted.StoreSlots(3);
    assigned.clear();
    for (int32_t k = 0; k < kCount; ++k) {
        const tPackageInfo& p = assigned.AddCopy(k % 2 == 0 ? plain : slotted);
        // Position k must give back the very package it held before clear. The last position, 699,
        // is odd and so a copy of slotted, hence the length of 3 below.
        EXPECT_EQ(&p, at[static_cast<std::size_t>(k)]);
    }
    EXPECT_EQ(assigned.back()->length, 3);
    EXPECT_EQ(assigned.back()->StoredSlots().size(), 3u);
    EXPECT_EQ(assigned[2]->length, 9);
    EXPECT_TRUE(assigned[2]->StoredSlots().empty());
}

// A package's kept slots live inline up to a small count and on the heap beyond: a copy or a
// renewal between the two must carry exactly the slots of its source.
TEST(Packages, KeptSlotsFollowEveryCopyAndRenewal) {
    auto box = MakeBox(10, 10, 10);
    tConfigInfo& cfg = AddConfig(*box, 10, 10, 10);
    // Offsets count up from a base, 100 for the source and 200 for the target below, so a slot
    // left over from the target cannot pass for a copied one.
    auto filled = [&](int32_t n, double base) {
        tPackageInfo p(1, 1, 1);
        p.StoreSlots(n);
        for (int32_t i = 0; i < n; ++i) {
            tBoxinpack& s = p.StoredSlots()[static_cast<std::size_t>(i)];
            s.box = box.get();
            s.config = &cfg;
            s.offL = base + i;
        }
        return p;
    };
    auto expectSlots = [](const tPackageInfo& p, int32_t n, double base, const char* what) {
        ASSERT_EQ(p.StoredSlots().size(), static_cast<std::size_t>(n)) << what;
        for (int32_t i = 0; i < n; ++i) EXPECT_EQ(p.Slot(i).offL, base + i) << what << " slot " << i;
    };
    for (int32_t from : {0, 1, 2, 3, 5}) {
        for (int32_t to : {0, 1, 2, 4}) {
            SCOPED_TRACE(std::to_string(from) + " -> " + std::to_string(to));
            tPackageInfo source = filled(from, 100);
            tPackageInfo target = filled(to, 200);
            // The target already has slots of its own, so assignment must replace them in number
            // and content: going from 2 to 4 leaves the two of the source, with offsets 100 and
            // 101.
            target = source;
            const tPackageInfo built(source);
            // Overwriting the source after both copies are made would show through if a copy still
            // pointed at its slots.
            for (tBoxinpack& s : source.StoredSlots()) s.offL = -1;  // the copies own their slots
            expectSlots(target, from, 100, "assigned");
            expectSlots(built, from, 100, "constructed");
            // Renew gives exactly the number of slots asked for, each with a null configuration,
            // although the copied ones pointed at cfg.
            target.Renew(2, 2, 2, to);
            ASSERT_EQ(target.StoredSlots().size(), static_cast<std::size_t>(to));
            for (const tBoxinpack& s : target.StoredSlots()) EXPECT_EQ(s.config, nullptr);
        }
    }
    // A laid-out block keeps no slots, and a package made again from it keeps its own.
    tPackageInfo block = filled(4, 0);
    block.nl = block.nw = 2;
    block.nh = 1;
    block.slotCount = 4;
    block.box = box.get();
    block.config = &cfg;
    tBlockLayout layout;
    layout.unitL = layout.unitW = layout.stepH = 10;
    block.SetBlockLayout(layout);
    tPackageInfo copy = block;
    EXPECT_TRUE(copy.StoredSlots().empty());
    // Slot 3 is the last of two by two units of 10, so it starts at 10. The kept slot would have
    // answered 3.
    EXPECT_EQ(copy.Slot(3).offL, 10);
    // The copy turns from a laid-out block back into a package with kept slots; slot 2 must not
    // answer with the configuration of the old layout.
    copy.Renew(1, 1, 1, 3);
    EXPECT_EQ(copy.StoredSlots().size(), 3u);
    EXPECT_EQ(copy.Slot(2).config, nullptr);
}

TEST(Packages, ConfigWiderThanLong) {
    auto box = MakeBox(100, 100, 10);
    struct Case {
        double l, w;
        bool wider;
    };
    // A little wider is not enough: against a length of 100, widths of 101 and 102.0408164 still
    // say no and 103 says yes, so the limit lies a little over two per cent.
    for (const Case& c : {Case{100, 101, false}, Case{100, 103, true}, Case{100, 102.0408164, false}, Case{100, 80, false}}) {
        tConfigInfo& cfg = AddConfig(*box, c.l, c.w, 10);
        auto p = MakeBlock(*box, cfg, 1, 1, 1);
        EXPECT_EQ(p->ConfigWiderThanLong(), c.wider) << c.l << " x " << c.w;
    }
    // A package made from sizes alone has no configuration to compare; the answer is no.
    tPackageInfo none(1, 1, 1);
    EXPECT_FALSE(none.ConfigWiderThanLong());
}

TEST(Packages, NetFootprintArea) {
    auto box = MakeBox(100, 80, 10);
    tConfigInfo& c = AddConfig(*box, 100, 80, 10);
    auto two = MakeBlock(*box, c, 2, 1, 1);
    // Two units of 100 leave a gap of 50, of which only a quarter of a unit counts: 200 + 25 =
    // 225. The arguments come off afterwards: 225 - 5 = 220 and 80 - 4 = 76. At a length of 210
    // the gap of 10 is below that limit and counts in full.
    two->length = 250;
    EXPECT_DOUBLE_EQ(two->NetFootprintArea(0, 0), 225 * 80);  // two units with a quarter gap
    EXPECT_DOUBLE_EQ(two->NetFootprintArea(5, 4), 220 * 76);
    two->length = 210;
    EXPECT_DOUBLE_EQ(two->NetFootprintArea(0, 0), 210 * 80);
    auto one = MakeBlock(*box, c, 1, 1, 1);
    one->length = 130;
    one->width = 95;
    EXPECT_DOUBLE_EQ(one->NetFootprintArea(0, 0), 100 * 80);  // no gaps with one unit
    one->singleBox = false;  // a combination counts its whole extent
    // The extent of 130 x 95 counts before the arguments come off: 130 - 10 = 120 and 95 - 5 = 90.
    EXPECT_DOUBLE_EQ(one->NetFootprintArea(10, 5), 120 * 90);
}

TEST(Packages, BoxOffsetsShareTheStretch) {
    auto box = MakeBox(100, 80, 10);
    tConfigInfo& c = AddConfig(*box, 100, 80, 10);
    struct Case {
        double packageLength;
        double offsets[3];
    };
    // Three units of 100 need 300. A length of 360 leaves 60 for two gaps, 30 each, so the units
    // start at 0, 130 and 260. With 290 the shortfall is not shared out: the offsets stay at whole
    // units instead of closing up.
    const Case cases[] = {{360, {0, 130, 260}}, {300, {0, 100, 200}}, {290, {0, 100, 200}}};
    for (const Case& k : cases) {
        auto p = MakeBlock(*box, c, 3, 1, 1);
        p->length = k.packageLength;
        for (int i = 0; i < 3; ++i) EXPECT_DOUBLE_EQ(p->BoxOffsetL(i), k.offsets[i]) << k.packageLength << " slot " << i;
    }
    // Across the width the same with the columns.
    auto wide = MakeBlock(*box, c, 1, 2, 1);
    // Two columns of 80 need 160; the 40 left over falls into the single gap, so the second starts
    // at 80 + 40 = 120.
    wide->width = 200;
    EXPECT_DOUBLE_EQ(wide->BoxOffsetW(0), 0);
    EXPECT_DOUBLE_EQ(wide->BoxOffsetW(1), 120);
    EXPECT_DOUBLE_EQ(wide->BoxOffsetL(1), 0);  // one row: nothing to stretch
    // Without singleBox no stretch is added and the slot's own offset of 80 comes back.
    wide->singleBox = false;
    EXPECT_DOUBLE_EQ(wide->BoxOffsetW(1), 80);

    T3DCoord at;
    wide->singleBox = true;
    // The stretched offset is added to the corner given: 20 + 120 = 140 across the width. Length
    // and height stay at the corner, since the block has one row and one layer.
    wide->BoxCoord(at, T3DCoord{10, 20, 30}, 1);
    EXPECT_DOUBLE_EQ(at.lcoord, 10);
    EXPECT_DOUBLE_EQ(at.wcoord, 140);
    EXPECT_DOUBLE_EQ(at.hcoord, 30);
}

// A flat pinwheel laid out as the generator lays it (a, b turned, b, a round a centre), stretched
// along the length, the width or both: on each axis the slots off its near edge go to the far end,
// and no two units share any floor.
TEST(Packages, StretchedFlatPinwheelPushesTheFarSlotsOfEachAxis) {
    struct Case {
        double unitL, unitW;      // unit a; b is a turned
        double stretchL, stretchW;
    };
    const Case cases[] = {
        {31, 27, 15.5, 2}, {31, 27, 10, 0}, {31, 27, 0, 10}, {27, 31, 15.5, 2}, {100, 60, 10, 10},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(testing::Message() << k.unitL << " x " << k.unitW << " by " << k.stretchL << ", " << k.stretchW);
        auto box = MakeBox(k.unitL, k.unitW, 10);
        tConfigInfo& a = AddConfig(*box, k.unitL, k.unitW, 10);
        tConfigInfo& b = AddConfig(*box, k.unitW, k.unitL, 10, 2);
        const double L = k.unitL + k.unitW;
        tPackageInfo p(L + k.stretchL, L + k.stretchW, 10);
        p.singleBox = true;
        p.kind = 2;
        p.nl = 2;
        p.nw = 2;
        p.nh = 1;
        p.slotCount = 4;
        p.StoreSlots(4);
        // For 31 x 27 the square is 58 wide: a lies at (0, 0), b at (0, 27), b at (31, 0) and a at
        // (27, 31), leaving a 4 x 4 hole in the middle.
        tConfigInfo* cfg[4] = {&a, &b, &b, &a};
        const double offL[4] = {0, 0, a.length, b.length};
        const double offW[4] = {0, a.width, 0, b.width};
        for (int i = 0; i < 4; ++i) {
            tBoxinpack s;
            s.box = box.get();
            s.config = cfg[i];
            s.offL = offL[i];
            s.offW = offW[i];
            p.StoredSlots()[static_cast<std::size_t>(i)] = s;
        }
        T3DBaseSpace unit[4];
        for (int i = 0; i < 4; ++i) {
            // Any slot off the near edge takes the whole stretch: with 15.5, slot 2 goes from 31
            // to 46.5 and slot 3 from 27 to 42.5. Going by the middle of the package would not do,
            // since 27 lies before the middle of 58 and slot 3 would stay behind.
            EXPECT_DOUBLE_EQ(p.BoxOffsetL(i), offL[i] > 0 ? offL[i] + k.stretchL : 0) << "slot " << i;
            EXPECT_DOUBLE_EQ(p.BoxOffsetW(i), offW[i] > 0 ? offW[i] + k.stretchW : 0) << "slot " << i;
            unit[i] = T3DBaseSpace(cfg[i]->length, cfg[i]->width, 10, T3DCoord{p.BoxOffsetL(i), p.BoxOffsetW(i), 0});
            // The small allowance covers rounding in the sums; the far units end exactly at the
            // package's edge.
            EXPECT_LE(unit[i].front(), p.length + 1e-9) << "slot " << i;
            EXPECT_LE(unit[i].right(), p.width + 1e-9) << "slot " << i;
        }
        for (int i = 0; i < 4; ++i)
            for (int j = i + 1; j < 4; ++j) EXPECT_FALSE(unit[i].Overlaps3DSpace(unit[j])) << "slots " << i << ", " << j;
    }
}

TEST(Packages, FitsPickQuantity) {
    struct Case {
        int32_t pickQuantity, n, units;
        bool fits;
    };
    // With a pick quantity of 6, 4 + 2 = 6 fits and 4 + 3 = 7 does not, while 6 + 6 passes, ending
    // on the second multiple. A count of 7 fails even with no units to add. Quantities of 1 and 0
    // set no limit in these rows.
    const Case cases[] = {
        {6, 4, 2, true},  {6, 4, 3, false}, {6, 0, 5, true}, {6, 6, 6, true},
        {6, 7, 0, false}, {1, 7, 3, true},  {0, 5, 1, true},
    };
    for (const Case& c : cases) {
        auto box = MakeBox(1, 1, 1);
        box->pickQuantity = c.pickQuantity;
        tConfigInfo& cfg = AddConfig(*box, 1, 1, 1);
        auto p = MakeBlock(*box, cfg, 1, 1, 1);
        p->units = c.units;
        EXPECT_EQ(p->FitsPickQuantity(c.n), c.fits) << c.pickQuantity << " " << c.n << " " << c.units;
    }
}

TEST(Packages, AcceptsStackCount) {
    auto box = MakeBox(10, 10, 25);
    tConfigInfo& cfg = AddConfig(*box, 10, 10, 25);
    auto p = MakeBlock(*box, cfg, 1, 1, 4);
    ASSERT_EQ(p->height, 100);
    struct Case {
        int32_t n;
        double h;
        bool accepted;
    };
    // The block is four units of 25, so 100 high. It passes for a count of three only where the
    // height takes four units but not a fifth: 100 and 120 do, 99 is too low and 125 has room for
    // another. For its own count of four the height does not matter, not even 500 or 0.
    const Case cases[] = {{3, 120, true}, {3, 125, false}, {3, 100, true}, {3, 99, false}, {4, 500, true}, {4, 0, true}};
    for (const Case& c : cases) EXPECT_EQ(p->AcceptsStackCount(c.n, c.h), c.accepted) << c.n << " " << c.h;
    // Once the package is not a single box, even its own count is refused.
    p->singleBox = false;
    EXPECT_FALSE(p->AcceptsStackCount(4, 100));
}

TEST(Packages, SlotQueries) {
    auto box = MakeBox(10, 10, 25);
    // The configuration is 20 wide while the box is 10, so the width below shows that slot sizes
    // come from the configuration.
    tConfigInfo& cfg = AddConfig(*box, 10, 20, 25);
    auto p = MakeBlock(*box, cfg, 1, 1, 2);
    EXPECT_EQ(p->BoxCount(), 2);
    EXPECT_EQ(p->BoxLength(1), 10);
    EXPECT_EQ(p->BoxWidth(1), 20);
    // Slot 0 ends at 25 under a package height of 50, slot 1 at 50. Raising the package by
    // 0.000005 still counts as aligned, so the comparison allows for rounding.
    EXPECT_FALSE(p->BoxTopAligned(0));
    EXPECT_TRUE(p->BoxTopAligned(1));
    p->height = 50.000005;
    EXPECT_TRUE(p->BoxTopAligned(1));

    // The value 3 answers yes to both questions; the two do not exclude each other.
    p->bottomTopOnly = 3;
    EXPECT_TRUE(p->BottomOnly());
    EXPECT_TRUE(p->TopOnly());
    // Set on the box after the block was made, so the package must look these up through its box
    // when asked.
    box->productType = ptSofa;
    box->sofaSelfPair = true;
    EXPECT_TRUE(p->IsSofa());
    EXPECT_TRUE(p->BoxSelfPairFlag());

    tSpaceData space;
    space.matching.Include(4);
    // The space holds 4 and the package nothing yet, so they do not match; one member in common
    // settles it.
    EXPECT_FALSE(p->MatchesSpace(space));
    p->matching.Include(4);
    EXPECT_TRUE(p->MatchesSpace(space));
}

}  // namespace
}  // namespace trv
