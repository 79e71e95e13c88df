// Whole builds of the pallet engine's construction: what any build must leave (no overlap, every
// raised block carried, totals that are the sums over the blocks, no box type over its count),
// repetition of a variant, and the loop's stopping rules.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "cle/job_builder.hpp"
#include "foundation/features.hpp"
#include "model/opt_info.hpp"
#include "mpe/build_load.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/model_pipeline.hpp"
#include "packing/package_generation.hpp"
#include "packing/package_info.hpp"

namespace trv::mpe {
namespace {

using cle::test::tJobLine;

struct tSpaceCase {
    const char* name;
    double L, W, H;
    bool pallet;
    bool layers;
    uint8_t boxtype;  // 1: rolls
    std::vector<tJobLine> lines;
};

// One thread's model with a pallet-engine load over the whole container, reset as the search
// resets it before a build.
struct BuildModel {
    TXMLOptInfo options;
    TCData cdata{options};
    tGData gap;
    tBData bd{&options, &gap};
    TContainerInfo* c = nullptr;
    std::unique_ptr<tBuildLoad> load;
    std::vector<int32_t> targets;

    explicit BuildModel(const tSpaceCase& k) {
        TXMLContainer x;
        x.depth = k.L;
        x.width = k.W;
        x.height = k.H;
        x.typeindex = k.pallet ? 4 : 3;
        x.containertype = k.pallet ? "Pallet" : "Truck";
        x.numavailable = 1;
        x.maxweight = 100000;
        x.pmatching.Include(0);
        x.pallet.loadinlayers = k.layers;
        cdata.containers.emplace_back(options);
        TContainerInfo& ci = cdata.containers.back();
        ci.PutContainer(0, x);
        ci.PutContainerSettings(0, TXMLSettings());
        PutBoxLines(bd, k.lines, k.boxtype);
        PrepareThreadModel(cdata, bd);
        c = &cdata.containers.front();
        load = std::make_unique<tBuildLoad>(0, c, BuildOptions(), &options, &gap, &cdata, &bd);
        for (const auto& b : bd.boxes) targets.push_back(b->remaining);
    }

    void Reset() {
        tBuildLoad& L = *load;
        L.ResetLoad();
        L.LoadSpace.SetFromContainer(*c, false);
        L.LoadSpace.matching.Include(0);
        L.TargetCount = targets;
        L.Remaining = targets;
        L.ZoneFlag = 1;
        // The zone's counters belong to the search, which clears them before each build.
        L.ZoneVolume = L.ZoneWeight = 0;
        int32_t pairBonus = 0;
        CreatePackages(bd, targets, *c, L.LoadSpace, false, false, false, pairBonus);
    }
};

bool BoxesApart(const T3DBaseSpace& a, const T3DBaseSpace& b) {
    return TolLessEqual(a.front(), b.back()) || TolLessEqual(b.front(), a.back()) || TolLessEqual(a.right(), b.left()) ||
           TolLessEqual(b.right(), a.left()) || TolLessEqual(a.top(), b.bottom()) || TolLessEqual(b.top(), a.bottom());
}

// Rolls of one axis nest: their bounding boxes may overlap while the rolls stay apart. Units are
// compared one by one, rolls of a common axis by their circles.
bool Apart(const tBlockInfo& a, const tBlockInfo& b) {
    if (BoxesApart(a, b)) return true;
    const uint8_t axis = a.config->rollAxis;
    if (axis == kNotRound || b.config->rollAxis != axis) return false;
    auto unit = [](const tBlockInfo& k, int32_t i, int32_t j, int32_t h) {
        const tConfigInfo& c = *k.config;
        return t3DSpace(c.length, c.width, c.height,
                        T3DCoord{k.crd.lcoord + i * c.length, k.crd.wcoord + j * c.width, k.crd.hcoord + h * c.height});
    };
    auto centre = [axis](const t3DSpace& u, int32_t n) {
        const double m[3] = {(u.back() + u.front()) / 2, (u.left() + u.right()) / 2, (u.bottom() + u.top()) / 2};
        int32_t k = 0;
        for (int32_t d = 0; d < 3; ++d)
            if (d != axis && k++ == n) return m[d];
        return 0.0;
    };
    const double dia = axis == 0 ? a.config->width : a.config->length;
    for (int32_t i = 0; i < a.numl; ++i)
        for (int32_t j = 0; j < a.numw; ++j)
            for (int32_t h = 0; h < a.numh; ++h)
                for (int32_t x = 0; x < b.numl; ++x)
                    for (int32_t y = 0; y < b.numw; ++y)
                        for (int32_t z = 0; z < b.numh; ++z) {
                            const t3DSpace u = unit(a, i, j, h), v = unit(b, x, y, z);
                            if (BoxesApart(u, v)) continue;
                            const double d0 = centre(u, 0) - centre(v, 0), d1 = centre(u, 1) - centre(v, 1);
                            if (d0 * d0 + d1 * d1 < dia * dia - 1e-3) return false;
                        }
    return true;
}

// A block above the floor has a block whose top meets its bottom under its footprint.
bool Carried(const tBuildLoad& L, const tBlockInfo& b) {
    if (TolLessEqual(b.bottom(), L.container->crd.hcoord)) return true;
    for (const auto& o : L.blocks) {
        if (o.get() == &b || !TolEqual(o->top(), b.bottom())) continue;
        if (TolLess(o->back(), b.front()) && TolLess(b.back(), o->front()) && TolLess(o->left(), b.right()) &&
            TolLess(b.left(), o->right()))
            return true;
    }
    return false;
}

// Every block inside the container, none overlapping another, every raised one carried, totals the
// sums over the blocks, Remaining and placed units adding up to the targets.
void ExpectSound(const BuildModel& m) {
    const tBuildLoad& L = *m.load;
    const TContainerInfo& C = *m.c;
    int32_t boxes = 0;
    double weight = 0, volume = 0;
    std::vector<int32_t> placed(m.targets.size(), 0);
    for (int32_t i = 0; i < L.blocks.Count(); ++i) {
        const tBlockInfo& b = *L.blocks[i];
        SCOPED_TRACE("block " + std::to_string(i));
        EXPECT_TRUE(TolGreaterEqual(b.back(), C.back()) && TolLessEqual(b.front(), C.front()));
        EXPECT_TRUE(TolGreaterEqual(b.left(), C.left()) && TolLessEqual(b.right(), C.right()));
        EXPECT_TRUE(TolGreaterEqual(b.bottom(), C.bottom()) && TolLessEqual(b.top(), C.top()));
        for (int32_t j = i + 1; j < L.blocks.Count(); ++j) EXPECT_TRUE(Apart(b, *L.blocks[j])) << "overlaps " << j;
        EXPECT_TRUE(Carried(L, b));
        boxes += b.NumBoxes();
        weight += b.weight;
        ASSERT_NE(b.config, nullptr);
        volume += b.NumUnits() * b.config->volume;
        ASSERT_NE(b.box, nullptr);
        placed[static_cast<std::size_t>(b.box->index)] += b.NumUnits();
    }
    EXPECT_EQ(L.numboxes, boxes);
    EXPECT_NEAR(L.weight, weight, 1e-6 * (1 + weight));
    EXPECT_NEAR(L.volume, volume, 1e-6 * (1 + volume));
    for (std::size_t k = 0; k < placed.size(); ++k) {
        EXPECT_LE(placed[k], m.targets[k]) << "box " << k;
        EXPECT_EQ(L.Remaining[k] + placed[k], m.targets[k]) << "box " << k;
    }
}

struct tBlockKey {
    double l, w, h, L, W, H;
    int32_t box, units;
    bool operator==(const tBlockKey&) const = default;
};

std::vector<tBlockKey> Keys(const tBuildLoad& L) {
    std::vector<tBlockKey> keys;
    for (const auto& b : L.blocks)
        keys.push_back({b->crd.lcoord, b->crd.wcoord, b->crd.hcoord, b->length, b->width, b->height,
                        b->box != nullptr ? b->box->index : -1, b->NumUnits()});
    return keys;
}

const std::vector<tSpaceCase>& Spaces() {
    static const std::vector<tSpaceCase> cases = {
        {"LayeredPalletOneType", 120, 80, 150, true, true, 0, {{"A", 60, 40, 30, 30, 5}}},
        {"MixedPallet",
         120,
         80,
         160,
         true,
         false,
         0,
         {{"A", 14, 40, 30, 25, 8}, {"B", 8, 30, 20, 15, 5}, {"C", 10, 50, 40, 20, 6}, {"D", 8, 25, 25, 25, 3}}},
        {"Rolls", 240, 120, 120, false, false, 1, {{"R", 30, 30, 60, 40, 20}}},
        {"TruckSpace",
         600,
         240,
         260,
         false,
         false,
         0,
         {{"A", 40, 120, 80, 60, 30}, {"B", 60, 80, 60, 50, 20}, {"C", 30, 50, 40, 40, 10, 2}}},
    };
    return cases;
}

class MpeWholeBuild : public ::testing::TestWithParam<tSpaceCase> {};

TEST_P(MpeWholeBuild, LeavesASoundLoadAndRepeats) {
    const tSpaceCase& k = GetParam();
    BuildModel m(k);
    // Several rounds, so that draws and the later iterations' strategies come into play.
    for (int32_t round = 0; round < 4; ++round) {
        SCOPED_TRACE("round " + std::to_string(round));
        m.Reset();
        m.load->ZoneRound = round;
        const TRandomWalk start = m.load->RandomWalk;
        m.load->Build(-1);
        ExpectSound(m);
        EXPECT_GT(m.load->blocks.Count(), 0);
        EXPECT_TRUE(m.load->Packages.empty());
        const std::vector<tBlockKey> first = Keys(*m.load);

        m.Reset();
        m.load->ZoneRound = round;
        m.load->RandomWalk = start;
        m.load->Build(-1);
        EXPECT_EQ(Keys(*m.load), first) << "the same variant must repeat exactly";
    }
}

INSTANTIATE_TEST_SUITE_P(Spaces, MpeWholeBuild, ::testing::ValuesIn(Spaces()),
                         [](const ::testing::TestParamInfo<tSpaceCase>& info) { return std::string(info.param.name); });

// A package whose configuration must be placed last ends the candidate loop of its cycle: it is
// the only slot, so it is placed even where another box type would score better. Without the
// flag the better one comes first.
TEST(MpeBuild, PlaceLastPackageStopsTheCandidateLoop) {
    const tSpaceCase k{"Two", 120, 80, 150, true, false, 0, {{"Small", 4, 20, 20, 20, 5}, {"Big", 4, 60, 40, 50, 5}}};
    struct tCase {
        const char* name;
        bool placeLast;
        const char* first;  // box id of the first block
    };
    for (const tCase& c : {tCase{"flag on the small box", true, "Small"}, tCase{"no flag", false, "Big"}}) {
        SCOPED_TRACE(c.name);
        BuildModel m(k);
        for (auto& cfg : m.bd.boxes[0]->configs) cfg->singleStageUse = c.placeLast;
        m.Reset();
        m.load->ZoneRound = 0;  // always the best slot
        m.load->Build(-1);
        ASSERT_GT(m.load->blocks.Count(), 0);
        EXPECT_EQ(m.load->blocks[0]->box->id, c.first);
        ExpectSound(m);
    }
}

// A fixed sequence confines the build to the box types up to it; with every unit of those placed
// the build ends, and a sequence with nothing left places nothing.
TEST(MpeBuild, FixedSequenceConfinesTheBuild) {
    const tSpaceCase k{"Seq", 120, 80, 150, true, false, 0, {{"One", 6, 40, 30, 30, 5, 1}, {"Two", 6, 40, 30, 30, 5, 2}}};
    struct tCase {
        int32_t seq;
        int32_t one, two;  // units placed of each
    };
    for (const tCase& c : {tCase{1, 6, 0}, tCase{2, 6, 6}, tCase{0, 0, 0}}) {
        SCOPED_TRACE("sequence " + std::to_string(c.seq));
        BuildModel m(k);
        m.Reset();
        m.load->Build(c.seq);
        EXPECT_EQ(m.targets[0] - m.load->Remaining[0], c.one);
        EXPECT_EQ(m.targets[1] - m.load->Remaining[1], c.two);
        ExpectSound(m);
    }
}

// The customer hook between cycles runs only under its feature, and its stop flag ends the build
// before anything is placed.
TEST(MpeBuild, CustomerHookStopsTheBuild) {
    struct tCase {
        const char* name;
        bool feature;
        bool stop;
        bool placed;
    };
    for (const tCase& c : {tCase{"feature off: never asked", false, true, true},
                           tCase{"asked, goes on", true, false, true}, tCase{"asked, stops", true, true, false}}) {
        SCOPED_TRACE(c.name);
        BuildModel m(Spaces()[0]);
        if (c.feature) m.options.featureset.Include(ftrSelvorn);
        m.Reset();
        int32_t calls = 0;
        m.load->OnEvent = [&](tBuildLoad&) {
            ++calls;
            return c.stop;
        };
        m.load->Build(-1);
        EXPECT_EQ(m.load->blocks.Count() > 0, c.placed);
        if (!c.feature) {
            EXPECT_EQ(calls, 0);
        } else if (c.stop) {
            EXPECT_EQ(calls, 1);
        } else {
            EXPECT_GT(calls, 0);
        }
    }
}

}  // namespace
}  // namespace trv::mpe
