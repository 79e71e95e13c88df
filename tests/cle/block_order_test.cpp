// The loading order and the merges of long block lists: keyed and indexed where that gives the
// same result, checked against the plain bounded bubble sort and the plain merge loops on block
// lists from fixed seeds (tiers standing column on column or straddling, the job's keys drawn in,
// coordinates off by less than the tolerance); and the order a list gets when the bubble sort
// would cost too much.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../engine/random_packing.hpp"
#include "cle/base_load.hpp"
#include "load_fixture.hpp"

namespace trv::cle {
namespace {

namespace rp = ::trv::test;  // the random packings
using test::LoadModel;
using rp::tPackingDraw;
using rp::tRandomBlock;

// Box types by unit size (4) and group (2); configurations upright, of the unit's size.
struct OrderModel : LoadModel {
    std::vector<tBoxInfo*> boxes;
    std::vector<tConfigInfo*> configs;
    std::unique_ptr<tBaseLoad> ref;  // the same blocks, reshaped by the plain forms

    OrderModel() : LoadModel(600, 240, 260) {
        const double l[] = {40, 30, 60, 20}, w[] = {30, 40, 20, 60}, h[] = {25, 20, 35, 30};
        for (int32_t g = 0; g < 2; ++g)
            for (int32_t u = 0; u < 4; ++u) {
                tBoxInfo& b = AddBox(l[u], w[u], h[u]);
                b.groupIndex = g;
                boxes.push_back(&b);
                configs.push_back(&AddConfig(b, 10 + u));
            }
        ref = std::make_unique<tBaseLoad>(0, false, c, &fx.options, &gap, &fx.cdata, &bd);
        ref->tracer = std::make_shared<test::CapturingTracer>();
        ref->BlockOrder().plainOnly = true;
    }

    void Fill(tBaseLoad& into, const std::vector<tRandomBlock>& list) {
        for (const tRandomBlock& r : list) {
            auto b = std::make_unique<tBlockInfo>(T3DCoord{r.back, r.left, r.bottom}, r.length, r.width, r.height);
            const auto k = static_cast<std::size_t>(r.group * 4 + r.box);
            test::SetUnits(*b, *boxes[k], *configs[k], r.nl, r.nw, r.nh);
            b->zoneIndex = r.zone;
            b->batch = r.batch;
            b->layer = r.layer;
            b->placementNo = r.placementNo;
            b->fixed = r.fixed;
            b->packageKey = r.tag;
            into.numUnits += b->NumUnits();
            into.blocks.Add(std::move(b));
        }
    }
    void Fill(const std::vector<tRandomBlock>& list) {
        Fill(*load, list);
        Fill(*ref, list);
    }
};

// The list as tags and exact geometry, to compare two loads block for block.
std::string Listing(const tBaseLoad& l) {
    std::string s;
    char buf[256];
    for (const auto& b : l.blocks) {
        std::snprintf(buf, sizeof buf, "%d %.17g %.17g %.17g %.17g %.17g %.17g %d %d %d %d\n", b->packageKey, b->crd.lcoord,
                      b->crd.wcoord, b->crd.hcoord, b->length, b->width, b->height, b->numdeep, b->numwide, b->numhigh,
                      b->box != nullptr ? b->box->index : -1);
        s += buf;
    }
    return s;
}

std::vector<std::string> Lines(const tBaseLoad& l) {
    return std::static_pointer_cast<test::CapturingTracer>(l.tracer)->lines;
}

struct tOrderCase {
    uint8_t direction;
    bool followZones;
    bool acrossGroups;
};

// Settings that change the comparison's rules, drawn per seed.
void DrawRules(OrderModel& m, rp::tPackingRandom& r) {
    m.c->settings.loadproducttogether = r.Chance(10);
    m.fx.options.sequencemeanspriority = r.Chance(15);
    m.fx.options.usesequencewithingroups = r.Chance(15);
    m.c->pallet.palletsequenceonlyfordepalletizing = r.Chance(10);
    if (r.Chance(15)) m.SetFeature(ftrOverSort);
    if (r.Chance(40)) {
        // Two zones along the length with drawn start corners.
        for (int32_t z = 0; z < 2; ++z) {
            m.c->zones.emplace_back(T3DCoord{z * 300.0, 0, 0}, 300, 240, 260);
            m.c->zones.back().startCorner = static_cast<uint8_t>(r.Int(0, 3));
            m.c->zones.back().fromRight = r.Chance(50);
        }
    }
}

TEST(BlockOrder, LongListsSortAsTheBoundedBubbleSortDoes) {
    const tOrderCase cases[] = {{0, false, false}, {0, true, false}, {0, false, true}, {1, false, false},
                                {2, false, false}, {2, false, true}, {3, false, false}, {3, true, false},
                                {4, false, false}, {4, true, false}, {7, false, false}};
    int32_t keyed = 0, fallBack = 0;
    for (uint64_t seed = 1; seed <= 24; ++seed) {
        rp::tPackingRandom r(seed);
        tPackingDraw d;
        d.boxes = r.Int(1, 4);
        d.chain = seed % 8 == 0;
        d.keys = seed % 3 != 0;
        d.shuffle = seed % 4 != 0;
        const auto list = rp::RandomPacking(seed, d);
        for (int32_t k = 0; k < 3; ++k) {
            const tOrderCase& c = cases[static_cast<std::size_t>(r.Int(0, static_cast<int32_t>(std::size(cases)) - 1))];
            OrderModel m;
            DrawRules(m, r);
            m.Fill(list);
            SCOPED_TRACE("seed " + std::to_string(seed) + " direction " + std::to_string(c.direction) +
                         (c.followZones ? " zones" : "") + (c.acrossGroups ? " across" : "") + ", " +
                         std::to_string(list.size()) + " blocks");
            // A sort by another direction first, as the merges do.
            m.load->SortLoadingSequence(4, false, false);
            m.ref->SortLoadingSequence(4, false, false);
            m.load->SortLoadingSequence(c.direction, c.followZones, c.acrossGroups);
            m.ref->SortLoadingSequence(c.direction, c.followZones, c.acrossGroups);
            EXPECT_EQ(Listing(*m.load), Listing(*m.ref));
            EXPECT_EQ(Lines(*m.load), Lines(*m.ref));
            (m.load->BlockOrder().lastPath == tOrderPath::Keys ? keyed : fallBack) += 1;
        }
    }
    // Both ways were taken: the keys where they order the list, the bubble sort elsewhere.
    EXPECT_GT(keyed, 30);
    EXPECT_GT(fallBack, 3);
}

TEST(BlockOrder, SupportOrderOfLongListsAndItsLimitLine) {
    for (uint64_t seed = 1; seed <= 8; ++seed) {
        tPackingDraw d;
        d.noise = seed % 2 == 0;
        auto list = rp::RandomPacking(seed, d);
        OrderModel m;
        m.Fill(list);
        SCOPED_TRACE("seed " + std::to_string(seed));
        m.load->SortBlocksBySupport();
        m.ref->SortBlocksBySupport();
        EXPECT_EQ(Listing(*m.load), Listing(*m.ref));
        EXPECT_EQ(Lines(*m.load), Lines(*m.ref));
        EXPECT_EQ(m.load->BlockOrder().lastPath, tOrderPath::Keys);
    }
    // The lowest block last of all: the bubble sort needs every pass it has and says so, though
    // the list ends in order.
    tPackingDraw d;
    d.shuffle = false;
    d.keys = false;
    auto list = rp::RandomPacking(3, d);
    list.back().bottom = -100;
    OrderModel m;
    m.Fill(list);
    m.load->SortBlocksBySupport();
    m.ref->SortBlocksBySupport();
    EXPECT_EQ(Listing(*m.load), Listing(*m.ref));
    ASSERT_EQ(Lines(*m.load).size(), 1u);
    EXPECT_EQ(Lines(*m.load), Lines(*m.ref));
}

// The merge loops with their candidates looked up join the same blocks in the same order as the
// plain loops, sorts and splits included; gaps of 1 to 3 between blocks merge where the rules let
// them.
TEST(BlockOrder, MergesOfLongListsJoinWhatThePlainLoopsJoin) {
    struct tStep {
        const char* name;
        void (*run)(tBaseLoad&);
    };
    const tStep steps[] = {
        {"MergeBlocks(0)", [](tBaseLoad& l) { l.MergeBlocks(kAxisLength, false); }},
        {"MergeBlocks(2, limited)", [](tBaseLoad& l) { l.MergeBlocks(kAxisWidth, true); }},
        {"SwapAndMergeBlocks(4, 60)", [](tBaseLoad& l) { l.SwapAndMergeBlocks(kAxisHeight, 60); }},
        {"split, MergeAlongAxis(4, 80)",
         [](tBaseLoad& l) {
             l.SplitBlocks(false, false, false);
             l.MergeAlongAxis(kAxisHeight, 80);
         }},
        {"split, MergeAlongAxis(2)",
         [](tBaseLoad& l) {
             l.SplitBlocks(false, false, false);
             l.MergeAlongAxis(kAxisWidth, 9999999);
         }},
    };
    int32_t merged = 0;
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        rp::tPackingRandom r(seed + 100);
        tPackingDraw d;
        d.boxes = r.Int(1, 3);
        d.keys = seed % 2 == 0;
        d.chain = seed == 7;
        const auto list = rp::RandomPacking(seed, d);
        for (const tStep& step : steps) {
            OrderModel m;
            m.c->settings.maxblocklengthinloadplans = 150;
            m.c->pallet.palletmaxspreadgap = seed % 3 == 0 ? 2 : 9999999;
            if (seed % 4 == 0) m.SetFeature(ftrVantric);
            for (tConfigInfo* cfg : m.configs) cfg->stackQty = static_cast<int32_t>(1 + seed % 3);
            m.Fill(list);
            SCOPED_TRACE("seed " + std::to_string(seed) + " " + step.name);
            step.run(*m.load);
            step.run(*m.ref);
            EXPECT_EQ(Listing(*m.load), Listing(*m.ref));
            EXPECT_EQ(Lines(*m.load), Lines(*m.ref));
            // Joined: fewer blocks than the stacks the list splits into.
            tBaseLoad split(0, false, m.c, &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
            m.Fill(split, list);
            split.SplitBlocks(false, false, false);
            if (m.load->blocks.Count() < split.blocks.Count()) ++merged;
        }
    }
    EXPECT_GT(merged, 15);
}

// Past the bubble sort's budget a list that the keys cannot order gets every block after the
// blocks below it, else the key order.
TEST(BlockOrder, BeyondTheBudgetEveryBlockFollowsWhatCarriesIt) {
    tPackingDraw d;
    d.keys = false;
    d.noise = false;
    int32_t checked = 0;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        const auto list = rp::RandomPacking(seed, d);
        OrderModel m;
        m.Fill(list);
        m.load->BlockOrder().bubbleBudget = 10;
        m.load->SortLoadingSequence(0, false, false);
        if (m.load->BlockOrder().lastPath != tOrderPath::Topological) continue;
        ++checked;
        const auto& bl = m.load->blocks;
        for (int32_t i = 0; i < bl.Count(); ++i)
            for (int32_t j = 0; j < i; ++j)
                EXPECT_FALSE(bl[i]->Supports3DSpace(*bl[j], 9999999)) << "seed " << seed << ": " << i << " carries " << j;
        // Blocks on the floor keep the key order among themselves.
        double back = -1;
        for (const auto& b : bl)
            if (b->bottom() == 0) {
                EXPECT_GE(b->back(), back);
                back = b->back();
            }
    }
    EXPECT_GT(checked, 3);
}

}  // namespace
}  // namespace trv::cle
