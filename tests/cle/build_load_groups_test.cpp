#include <gtest/gtest.h>

#include <string>

#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "cle/build_load.hpp"
#include "load_fixture.hpp"
#include "packing/random_table.hpp"

namespace trv::cle::test {
namespace {

struct LeadBox {
    double length;
    double width;
    double weight;
    int32_t units;
};

// Box types as the lead-box choice sees them: active, in sequence 0, with their units to place.
tBuildLoad& WithBoxes(LoadModel& m, const std::vector<LeadBox>& boxes) {
    for (const LeadBox& x : boxes) {
        tBoxInfo& b = m.AddBox(x.length, x.width, 100);
        m.AddConfig(b, x.weight);
        m.bd.activeBoxes.push_back(&b);
    }
    tBuildLoad& load = m.MakeBuildLoad();
    int32_t i = 0;
    for (const LeadBox& x : boxes) load.boxRemaining[static_cast<std::size_t>(i++)] = x.units;
    return load;
}

TEST(BuildLoadGroups, PickLeadBox) {
    struct Case {
        const char* name;
        std::vector<LeadBox> boxes;  // the container is 240 wide and carries 250
        int32_t expected;                      // index of the box type; -1: none
    };
    const Case cases[] = {
        {"96 and 100 count together", {{96, 80, 1, 1}, {100, 80, 1, 2}}, 0},
        {"94 and 100 do not: the longest", {{94, 80, 1, 1}, {100, 80, 1, 2}}, 1},
        {"a unit over the weight is skipped, a lighter one fills", {{99, 80, 100, 3}, {100, 80, 40, 1}}, 0},
        {"nothing light enough fills: the longest", {{99, 80, 100, 3}, {100, 80, 60, 1}}, 1},
        {"equally long, none fills: the first", {{100, 80, 1, 1}, {100, 80, 1, 1}}, 0},
        {"nothing left", {{100, 80, 1, 0}}, -1},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        LoadModel m;
        m.c->weightCapacity = 250;
        tBuildLoad& b = WithBoxes(m, k.boxes);
        const tBoxInfo* lead = b.PickLeadBox();
        EXPECT_EQ(lead != nullptr ? lead->index : -1, k.expected);
    }
}

TEST(BuildLoadGroups, PickLeadBoxKeepsToTheSequenceAndGroup) {
    LoadModel m;
    tBuildLoad& b = WithBoxes(m, {{100, 80, 1, 3}, {120, 80, 1, 3}});
    tGroupInfo g;
    m.bd.boxes[1]->sequence = 2;
    b.currentSequence = 2;
    EXPECT_EQ(b.PickLeadBox(), m.bd.boxes[1].get());
    m.bd.boxes[0]->sequence = 2;
    m.bd.boxes[0]->group = &g;
    b.seqGroup = &g;
    EXPECT_EQ(b.PickLeadBox(), m.bd.boxes[0].get());
}

// Groups 1, 2 and 3 of one box type each, in sequences 5, 4 and 3.
struct GroupModel : LoadModel {
    tBuildLoad* b = nullptr;
    GroupModel() {
        for (int32_t g = 1; g <= 3; ++g) {
            bd.groups.push_back(std::make_unique<tGroupInfo>());
            bd.groups.back()->index = g;
            tBoxInfo& box = AddBox(100, 100, 100);
            AddConfig(box);
            box.groupIndex = g;
            box.group = bd.groups.back().get();
            box.sequence = 6 - g;
            bd.activeBoxes.push_back(&box);
        }
        b = &MakeBuildLoad();
        b->boxRemaining = {0, 4, 4};
    }
    tGroupInfo* Group(int32_t g) { return bd.groups[static_cast<std::size_t>(g - 1)].get(); }
};

TEST(BuildLoadGroups, GroupsInAscendingOrderWhenTheGroupIsTheSequence) {
    GroupModel m;
    m.fx.options.groupnumberisprimarysequence = true;
    m.b->ResetLoad();  // mixGroups off
    tGroupInfo* group = nullptr;
    m.b->ChooseNextGroup(group);
    EXPECT_EQ(group, m.Group(2));  // group 1 has nothing left
    EXPECT_EQ(m.b->nextSequence, 4);
    m.b->ChooseNextGroup(group);
    EXPECT_EQ(group, m.Group(3));
    m.b->ChooseNextGroup(group);
    EXPECT_EQ(group, nullptr);
    EXPECT_EQ(m.b->nextSequence, 999999);
    m.b->SetNextSequence(m.Group(1));
    EXPECT_EQ(m.b->nextSequence, 999999);

    m.fx.options.treatgroupsassets = true;  // groups mixed: no group order
    m.b->ResetLoad();
    group = m.Group(1);
    m.b->ChooseNextGroup(group);
    EXPECT_EQ(group, nullptr);
}

TEST(BuildLoadGroups, CorrithDrawsAGroupAndKeepsTheLastDraw) {
    GroupModel m;
    m.SetFeature(ftrCorrith);
    // No group has volume left: 25 draws, and the 25th group stays.
    TRandomWalk w;
    w.InitRandom(0);
    int32_t last = -1;
    for (int i = 0; i < 25; ++i) last = w.RandomInt(2);
    tGroupInfo* group = nullptr;
    m.b->ChooseNextGroup(group);
    EXPECT_EQ(group, m.Group(last + 1));
    EXPECT_EQ(m.b->randomWalk.randomIndex, w.randomIndex);

    // The first draw of a group with volume left ends the drawing.
    GroupModel n;
    n.SetFeature(ftrCorrith);
    for (auto& g : n.bd.groups) g->volumeTarget = 1;
    TRandomWalk v;
    v.InitRandom(0);
    const int32_t first = v.RandomInt(2);
    group = nullptr;
    n.b->ChooseNextGroup(group);
    EXPECT_EQ(group, n.Group(first + 1));
    EXPECT_EQ(n.b->randomWalk.randomIndex, v.randomIndex);
}

// Two stacked blocks of one size: A below, B on it.
struct StackModel : LoadModel {
    tBuildLoad& b;
    tBoxInfo& lowerBox;
    tBoxInfo& upperBox;
    tConfigInfo& lc;
    tConfigInfo& uc;
    tBlockInfo* A = nullptr;
    tBlockInfo* B = nullptr;

    StackModel(double lowerWeight, double upperWeight)
        : b(MakeBuildLoad()),
          lowerBox(AddBox(100, 100, 50)),
          upperBox(AddBox(100, 100, 50)),
          lc(AddConfig(lowerBox, lowerWeight)),
          uc(AddConfig(upperBox, upperWeight)) {
        lc.stackWeight = lowerWeight;
        uc.stackWeight = upperWeight;
        A = &AddBlock(lowerBox, lc, T3DCoord{0, 0, 0});
        B = &AddBlock(upperBox, uc, T3DCoord{0, 0, 50});
        bd.numBoxTypes = 1;  // keeps the box-type exchange of the merge out of the way
        A->placementNo = 1;
        B->placementNo = 2;
    }

    // Units rest on two probe points set in by the factor f, with no overhang limit.
    void ProbeBothPointsAt(double f) {
        c->minSupportFactor = f;
        c->settings.minsupportrequired = f;
        c->settings.absmaxunitoverhang = 1000;
    }
};

TEST(BuildLoadSwaps, TheHeavierBlockGoesDown) {
    StackModel m(10, 20);
    m.b.SwapStackedBlocks();
    ASSERT_EQ(m.b.blocks.Count(), 2);
    EXPECT_DOUBLE_EQ(m.B->bottom(), 0);
    EXPECT_DOUBLE_EQ(m.A->bottom(), 50);
    EXPECT_EQ(m.B->placementNo, 1);  // the places' marks stay with the places
    EXPECT_EQ(m.A->placementNo, 2);
}

TEST(BuildLoadSwaps, ATieIsSwappedOnceByBoxOrder) {
    StackModel m(10, 10);  // lower box first in the list: swapped, and not back again
    m.b.SwapStackedBlocks();
    EXPECT_DOUBLE_EQ(m.B->bottom(), 0);
    StackModel n(10, 10);
    std::swap(n.lowerBox.index, n.upperBox.index);  // lower box later in the list: left
    n.b.SwapStackedBlocks();
    EXPECT_DOUBLE_EQ(n.A->bottom(), 0);
}

TEST(BuildLoadSwaps, BlocksThatMustStayWhereTheyAre) {
    struct Case {
        const char* name;
        void (*change)(StackModel&);
    };
    const Case cases[] = {
        {"upper top-only", [](StackModel& m) { m.uc.bottomTopOnly = kTopOnlyBit; }},
        {"lower bottom-only", [](StackModel& m) { m.lc.bottomTopOnly = kBottomOnlyBit; }},
        {"upper fixed", [](StackModel& m) { m.B->fixed = true; }},
        {"lower fixed", [](StackModel& m) { m.A->fixed = true; }},
        {"another batch", [](StackModel& m) { m.B->batch = 1; }},
        {"another layer", [](StackModel& m) { m.B->layer = 1; }},
        {"another group", [](StackModel& m) { m.upperBox.groupIndex = 1; }},
        {"not on the floor", [](StackModel& m) { m.uc.notOnFloor = true; }},
        {"a structured top", [](StackModel& m) { m.upperBox.topType = ttPerimeter; }},
        {"a gap between them", [](StackModel& m) { m.B->MoveTo(51, diBottomTop); }},
        {"a third block inside their box", [](StackModel& m) {
             m.AddBlock(m.lowerBox, m.lc, T3DCoord{100, 0, 0}).SetDims(20, 20, 20);
             m.b.blocks.Last()->MoveToCoord(T3DCoord{50, 50, 40});
         }},
        {"more than 200 units loaded", [](StackModel& m) { m.b.numUnits = 201; }},
        {"loaded together", [](StackModel& m) { m.c->settings.loadproducttogether = true; }},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        StackModel m(10, 20);
        k.change(m);
        const double aBottom = m.A->bottom();
        const double bBottom = m.B->bottom();
        m.b.SwapStackedBlocks();
        EXPECT_DOUBLE_EQ(m.A->bottom(), aBottom);
        EXPECT_DOUBLE_EQ(m.B->bottom(), bBottom);
    }
}

TEST(BuildLoadSwaps, TheBlockGoingDownMustRestOnWhatCarriedTheOther) {
    // A on a carrier, B on A shifted 10 towards the front. B's front probe (at 85) needs a carrier
    // reaching that far; A's own probes (at 25 and 75) rest on either carrier. The blocks share one
    // stack id: a carrier with no room left for B keeps it up.
    for (const int32_t room : {10, 0})
    for (double carrierLength : {80.0, 90.0}) {
        SCOPED_TRACE(testing::Message() << carrierLength << ", room " << room);
        StackModel m(10, 20);
        m.ProbeBothPointsAt(0.75);
        tBoxInfo& carrier = m.AddBox(carrierLength, 100, 50);
        tConfigInfo& cc = m.AddConfig(carrier, 100);
        cc.stackWeight = 100;
        m.AddBlock(carrier, cc, T3DCoord{0, 0, 0}).extraHigh = room;
        m.A->MoveTo(50, diBottomTop);
        m.B->MoveToCoord(T3DCoord{10, 0, 100});
        m.b.SwapStackedBlocks();
        const bool swapped = carrierLength > 85 && room > 0;
        EXPECT_DOUBLE_EQ(m.B->bottom(), swapped ? 50 : 100);
        EXPECT_DOUBLE_EQ(m.A->bottom(), swapped ? 100 : 50);
    }
}

TEST(BuildLoadSwaps, WhatStoodOnTheUpperBlockMustRestOnTheSmallerOne) {
    // A, 80 long, carries B, 100 long and heavier; a light 40-long block C stands on B. Swapped, A
    // is the top C stands on: C's probes (at 10 and 30 from its back) must fall on A's 80.
    for (double cBack : {0.0, 60.0}) {
        SCOPED_TRACE(cBack);
        StackModel m(10, 20);
        m.ProbeBothPointsAt(0.75);
        m.lowerBox.length = m.lc.length = 80;
        m.A->SetDims(80, 100, 50);
        tBoxInfo& top = m.AddBox(40, 100, 50);
        tConfigInfo& tc = m.AddConfig(top, 5);
        tc.bottomTopOnly = kTopOnlyBit;
        tBlockInfo& C = m.AddBlock(top, tc, T3DCoord{cBack, 0, 100});
        m.b.SwapStackedBlocks();
        const bool swapped = cBack + 30 <= 80;
        EXPECT_DOUBLE_EQ(m.B->bottom(), swapped ? 0 : 50);
        EXPECT_DOUBLE_EQ(m.A->bottom(), swapped ? 50 : 0);
        EXPECT_DOUBLE_EQ(C.bottom(), 100);
    }
}

TEST(BuildLoadSwaps, TheBlockGoingUpMustRestOnTheOneGoingDown) {
    // A, 100 x 100, carries the heavier B, bSide square. Swapped, A stands on B: B carries three
    // quarters of A along each axis and A's probe points (25 and 75) either way, but at 80 x 80 only
    // 64 % of A's base, short of a pallet's minimum share.
    struct Case {
        bool pallet;
        double bSide;
        bool swapped;
    };
    for (const Case k : {Case{false, 80, true}, Case{true, 80, false}, Case{true, 90, true}}) {
        SCOPED_TRACE(std::string(k.pallet ? "pallet, B " : "truck, B ") + std::to_string(k.bSide));
        StackModel m(10, 20);
        m.ProbeBothPointsAt(0.75);
        m.c->isPallet = k.pallet;
        m.upperBox.length = m.uc.length = m.upperBox.width = m.uc.width = k.bSide;
        m.B->SetDims(k.bSide, k.bSide, 50);
        m.b.SwapStackedBlocks();
        EXPECT_DOUBLE_EQ(m.B->bottom(), k.swapped ? 0 : 50);
        EXPECT_DOUBLE_EQ(m.A->bottom(), k.swapped ? 50 : 0);
    }
}

TEST(BuildLoadSwaps, MoreThan200UnitsSkipEvenTheFinalMerge) {
    for (int32_t units : {3, 201}) {
        SCOPED_TRACE(units);
        StackModel m(20, 10);  // the heavier block is below already
        m.AddBlock(m.lowerBox, m.lc, T3DCoord{100, 0, 0});  // joins the lower block along the length
        m.b.numUnits = units;
        m.b.SwapStackedBlocks();
        EXPECT_EQ(m.b.blocks.Count(), units > 200 ? 3 : 2);
    }
}

TEST(BuildLoadSwaps, AThirdBlockOnTheUpperOneStopsOnlyShapedUnits) {
    for (bool shaped : {false, true}) {
        SCOPED_TRACE(shaped);
        StackModel m(10, 20);
        tBoxInfo& top = m.AddBox(100, 100, 50);
        tConfigInfo& tc = m.AddConfig(top, 5);
        tc.stackWeight = 5;
        tc.bottomTopOnly = kTopOnlyBit;  // stays where it is
        m.AddBlock(top, tc, T3DCoord{0, 0, 100});
        if (shaped) m.lowerBox.topType = ttTapered;
        m.b.SwapStackedBlocks();
        EXPECT_DOUBLE_EQ(m.B->bottom(), shaped ? 50 : 0);
    }
}

}  // namespace
}  // namespace trv::cle::test
