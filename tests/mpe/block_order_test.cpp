// The pallet engine's loading order, merges and support count on long block lists: keyed, indexed
// or read from a grid where that gives the same result, checked against the plain bounded bubble
// sort, the plain merge loops and the whole-list support count on block lists from fixed seeds;
// and a stop that ends the merges of a measuring copy.
#include <gtest/gtest.h>

#include <atomic>
#include <cstdio>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "../engine/random_packing.hpp"
#include "foundation/stop_poll.hpp"
#include "engine/unit_rest.hpp"
#include "mpe_fixture.hpp"

namespace trv::mpe {
namespace {

namespace rp = ::trv::test;

// Box types by unit size (4) and group (2), upright configurations of the unit's size; a second
// load over the same model reshapes by the plain forms.
struct OrderModel : test::MpeModel {
    std::vector<tBoxInfo*> boxes;
    std::vector<tConfigInfo*> configs;
    std::unique_ptr<tBuildLoad> ref;

    explicit OrderModel(double scale = 1, double L = 600, double W = 240, double H = 260) : MpeModel(L, W, H) {
        const double l[] = {40, 30, 60, 20}, w[] = {30, 40, 20, 60}, h[] = {25, 20, 35, 30};
        for (int32_t g = 0; g < 2; ++g)
            for (int32_t u = 0; u < 4; ++u) {
                tBoxInfo& b = AddBox(l[u] * scale, w[u] * scale, h[u] * scale);
                b.groupIndex = g;
                boxes.push_back(&b);
                configs.push_back(&AddConfig(b, 10 + u));
            }
        Make();
        ref = std::make_unique<tBuildLoad>(0, c, BuildOptions(), &fx.options, &gap, &fx.cdata, &bd);
        ref->CS = std::make_shared<fixture::TraceLines>();
        ref->BlockOrder().plainOnly = true;
    }

    void Fill(tBaseLoad& into, const std::vector<rp::tRandomBlock>& list) {
        for (const rp::tRandomBlock& r : list) {
            const auto k = static_cast<std::size_t>(r.group * 4 + r.box);
            tBlockInfo& b = AddBlockTo(into, *boxes[k], *configs[k], T3DCoord{r.back, r.left, r.bottom}, r.nl, r.nw, r.nh);
            b.SetDims(r.length, r.width, r.height);
            b.zoneix = r.zone;
            b.batch = r.batch;
            b.layerix = r.layer;
            b.placeno = r.placementNo;
            b.fixed = r.fixed;
            b.conveyorseq = r.tag;
        }
    }
    void Fill(const std::vector<rp::tRandomBlock>& list) {
        Fill(*load, list);
        Fill(*ref, list);
    }
};

std::string Listing(const tBaseLoad& l) {
    std::string s;
    char buf[256];
    for (const auto& b : l.blocks) {
        std::snprintf(buf, sizeof buf, "%d %.17g %.17g %.17g %.17g %.17g %.17g %d %d %d %d %.17g\n", b->conveyorseq,
                      b->crd.lcoord, b->crd.wcoord, b->crd.hcoord, b->length, b->width, b->height, b->numl, b->numw,
                      b->numh, b->box != nullptr ? b->box->index : -1, b->weight);
        s += buf;
    }
    return s;
}

std::vector<std::string> Lines(const tBaseLoad& l) { return std::static_pointer_cast<fixture::TraceLines>(l.CS)->lines; }

TEST(MpeBlockOrder, LongListsSortAsTheBoundedBubbleSortDoes) {
    int32_t keyed = 0, fallBack = 0;
    for (uint64_t seed = 1; seed <= 20; ++seed) {
        rp::tPackingRandom r(seed);
        rp::tPackingDraw d;
        d.boxes = r.Int(1, 4);
        d.chain = seed % 7 == 0;
        d.keys = seed % 3 != 0;
        d.shuffle = seed % 4 != 0;
        const auto list = rp::RandomPacking(seed, d);
        for (int32_t k = 0; k < 3; ++k) {
            const auto dir = static_cast<uint8_t>(r.Int(0, 4));
            const bool byZone = r.Chance(40);
            OrderModel m;
            m.c->settings.loadproducttogether = r.Chance(10);
            m.fx.options.sequencemeanspriority = r.Chance(15);
            m.fx.options.usesequencewithingroups = r.Chance(15);
            m.c->pallet.palletsequenceonlyfordepalletizing = r.Chance(10);
            if (byZone) {
                for (int32_t z = 0; z < 2; ++z) {
                    m.c->zones.emplace_back(T3DCoord{z * 300.0, 0, 0}, 300, 240, 260);
                    m.c->zones.back().startCorner = static_cast<uint8_t>(r.Int(0, 3));
                    m.c->zones.back().fromRight = r.Chance(50);
                }
                m.c->autoZoned = false;
            }
            m.Fill(list);
            SCOPED_TRACE("seed " + std::to_string(seed) + " direction " + std::to_string(dir) + (byZone ? " zones" : ""));
            m.load->SortLoadingSequence(4, false);
            m.ref->SortLoadingSequence(4, false);
            m.load->SortLoadingSequence(dir, byZone);
            m.ref->SortLoadingSequence(dir, byZone);
            EXPECT_EQ(Listing(*m.load), Listing(*m.ref));
            EXPECT_EQ(Lines(*m.load), Lines(*m.ref));
            (m.load->BlockOrder().lastPath == tOrderPath::Keys ? keyed : fallBack) += 1;
        }
    }
    EXPECT_GT(keyed, 20);
    EXPECT_GT(fallBack, 2);
}

TEST(MpeBlockOrder, MergesOfLongListsJoinWhatThePlainLoopsJoin) {
    struct tStep {
        const char* name;
        void (*run)(tBaseLoad&);
    };
    const tStep steps[] = {
        {"MergeBlocks(width first)", [](tBaseLoad& l) { l.MergeBlocks(true, false); }},
        {"MergeBlocks(length first, limited)", [](tBaseLoad& l) { l.MergeBlocks(false, true); }},
        {"MergeBlocks(width first, limited)", [](tBaseLoad& l) { l.MergeBlocks(true, true); }},
        {"SwapAndMergeBlocks(4, 60)", [](tBaseLoad& l) { l.SwapAndMergeBlocks(kAxisHeight, 60); }},
        {"split, MergeAlongAxis(4, 80)",
         [](tBaseLoad& l) {
             l.SplitBlocks(false, false, false);
             l.MergeAlongAxis(kAxisHeight, 80);
         }},
    };
    int32_t merged = 0;
    for (uint64_t seed = 1; seed <= 10; ++seed) {
        rp::tPackingRandom r(seed + 100);
        rp::tPackingDraw d;
        d.boxes = r.Int(1, 3);
        d.keys = seed % 2 == 0;
        d.chain = seed == 7;
        const auto list = rp::RandomPacking(seed, d);
        for (const tStep& step : steps) {
            OrderModel m;
            m.c->settings.maxblocklengthinloadplans = 150;
            m.c->pallet.palletmaxspreadgap = seed % 3 == 0 ? 2 : 9999999;
            for (tConfigInfo* cfg : m.configs) cfg->stackQty = static_cast<int32_t>(1 + seed % 3);
            m.Fill(list);
            SCOPED_TRACE("seed " + std::to_string(seed) + " " + step.name);
            step.run(*m.load);
            step.run(*m.ref);
            EXPECT_EQ(Listing(*m.load), Listing(*m.ref));
            EXPECT_EQ(Lines(*m.load), Lines(*m.ref));
            // Joined: fewer blocks than the stacks the list splits into.
            tBuildLoad split(0, m.c, BuildOptions(), &m.fx.options, &m.gap, &m.fx.cdata, &m.bd);
            m.Fill(split, list);
            split.SplitBlocks(false, false, false);
            if (m.load->blocks.Count() < split.blocks.Count()) ++merged;
        }
    }
    EXPECT_GT(merged, 15);
}

// The support count reads, for each unit, only the blocks over it on a long list: the same count
// as reading every block, on pallets whose tiers stand column on column, straddle or have holes.
TEST(MpeUnitsBelowMinimumSupport, LongLoadsCountAsTheWholeListDoes) {
    int32_t short_ = 0;
    for (uint64_t seed = 1; seed <= 12; ++seed) {
        rp::tPackingDraw d;
        d.L = 120;
        d.W = 80;
        d.H = 160;
        d.scale = 0.2;
        d.tiers = 6;
        d.keys = false;
        d.noise = seed % 2 == 0;
        const auto list = rp::RandomPacking(seed, d);
        OrderModel m(0.2, 120, 80, 160);
        m.Fill(list);
        ASSERT_GE(m.load->blocks.Count(), 64);
        const int32_t fast = UnitsBelowMinimumSupport(*m.load);
        EXPECT_EQ(fast, UnitsBelowMinimumSupport(*m.ref)) << "seed " << seed;
        short_ += fast;
    }
    EXPECT_GT(short_, 0);  // straddling tiers and holes leave some units short
}

// A stop (the quit flag, or a deadline already over) ends the merges and sorts of a measuring
// copy at once: nothing is merged and the order stays as listed. An armed poll that never fires
// changes nothing.
TEST(MpeMerge, AStopEndsMergingAndSorting) {
    const auto run = [](TStopPoll* stop) {
        test::MpeModel m;
        tBoxInfo& box = m.AddBox(30, 20, 10);
        tConfigInfo& cfg = m.AddConfig(box);
        m.Make();
        // Listed top first, so the sort has work; all four merge into one column of two rows.
        m.AddBlock(box, cfg, T3DCoord{30, 0, 10});
        m.AddBlock(box, cfg, T3DCoord{30, 0, 0});
        m.AddBlock(box, cfg, T3DCoord{0, 0, 10});
        m.AddBlock(box, cfg, T3DCoord{0, 0, 0});
        m.load->stopPoll = stop;
        m.load->MergeBlocks(false, false);
        std::vector<double> v;
        for (const auto& b : m.load->blocks) v.insert(v.end(), {b->back(), b->bottom(), static_cast<double>(b->NumUnits())});
        return v;
    };
    const std::vector<double> plain = run(nullptr);
    ASSERT_EQ(plain.size(), 3u);  // one block of four units
    EXPECT_EQ(plain[2], 4);

    std::atomic<bool> quit{false};
    TStopPoll never(&quit, TStopPoll::kNoDeadline, 1);
    EXPECT_EQ(run(&never), plain);
    EXPECT_FALSE(never.Seen());

    for (const bool quitSet : {true, false}) {
        std::atomic<bool> flag{quitSet};
        TStopPoll stop(&flag, quitSet ? TStopPoll::kNoDeadline : 0, 1);
        EXPECT_EQ(run(&stop), (std::vector<double>{30, 10, 1, 30, 0, 1, 0, 10, 1, 0, 0, 1})) << quitSet;
        EXPECT_TRUE(stop.Seen());
        EXPECT_EQ(stop.TimedOut(), !quitSet);
    }
}

}  // namespace
}  // namespace trv::mpe
