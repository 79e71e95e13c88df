// Finishing of pallets loaded in layers under the customer features, gripper and robot pallets,
// and the gathering of the single-container thread modes' results into thread 0.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "cle/block_info.hpp"
#include "cle/check_thread_func.hpp"
#include "cle/final_load.hpp"
#include "cle/opt.hpp"
#include "model/gripper_fixture.hpp"
#include "model/opt_info.hpp"
#include "model/xml_container.hpp"
#include "opt_stage.hpp"
#include "packing/box_data.hpp"
#include "packing/container_info.hpp"
#include "packing/container_set.hpp"
#include "packing/fixture.hpp"
#include "packing/model_pipeline.hpp"

namespace trv::cle {
namespace {

struct tPalletSpec {
    bool layers = true;
    bool spread = false;
    const char* mode = "Manual";
    double overhang = 0;
    bool singleUnit = false;
    bool realGripper = false;  // a side-file gripper (sizes in mm: everything ten times larger)
};

// One optimizer thread (not started) over a 120 x 80 pallet and cartons of 40 x 40 x 30 and
// 30 x 20 x 30; loads are put together block by block as a search would leave them.
struct PalletThread {
    std::string jobId = stage::UniqueJobId("pallet");
    TOpt o{nullptr, 0, "", nullptr, nullptr, nullptr, nullptr, 0};
    std::shared_ptr<fixture::TraceLines> trace = std::make_shared<fixture::TraceLines>();

    explicit PalletThread(const tPalletSpec& spec, const std::vector<TFeature>& features = {}) {
        TXMLOptInfo& opts = o.Options();
        opts.jobId = jobId;
        opts.threadmask = 1;
        const double f = spec.realGripper ? 10 : 1;
        if (spec.realGripper) {
            opts.gripper = testgripper::SideFileGripper();
            opts.gripper.frontLoadDirection = 255;
            opts.gripper.conveyorDirection = 255;
        }
        for (TFeature feature : features) opts.featureset.Include(feature);
        opts.FeatureSetToFlags();
        TCData& cd = o.Containers();
        TXMLContainer k;
        k.depth = 120 * f;
        k.width = 80 * f;
        k.height = 150 * f;
        k.typeindex = 4;
        k.containertype = "Pallet";
        k.numavailable = 3;
        k.maxweight = 1000;
        k.pmatching.Include(0);
        k.pallet.loadinlayers = spec.layers;
        k.pallet.spreadblocks = spec.spread;
        k.pallet.fliplayers = false;
        k.pallet.palletloadingmode = spec.mode;
        k.pallet.maxlengthoverhang = spec.overhang * f;
        k.pallet.maxwidthoverhang = spec.overhang * f;
        TXMLSettings st;
        st.singleunitblocks = spec.singleUnit;
        cd.containers.emplace_back(opts);
        cd.containers.back().PutContainer(0, k);
        cd.containers.back().PutContainerSettings(0, st);
        tBData& bd = o.Boxes();
        const double sizes[2][3] = {{40, 40, 30}, {30, 20, 30}};
        for (int32_t i = 0; i < 2; ++i) {
            TCLEBox b;
            b.productid = i == 0 ? "A" : "B";
            b.length = sizes[i][0] * f;
            b.width = sizes[i][1] * f;
            b.height = sizes[i][2] * f;
            b.weight = 5;
            b.stackcodeix = -1;
            b.stackindex = -1;
            b.cmatching.Include(0);
            b.ptl.productid = b.productid;
            b.ptl.quantity = 40;
            b.ptl.batch = 1;
            bd.PutBox(b, false);
        }
        PrepareThreadModel(cd, bd);
    }

    TContainerInfo& C() { return o.Containers().containers.at(0); }

    std::unique_ptr<TFinalLoad> NewLoad() {
        auto l = std::make_unique<TFinalLoad>(&o.Boxes(), false, &C(), &o.Options(), &o.GapData(), &o.Containers());
        l->tracer = trace;
        l->runSettings.logging = true;
        l->Prepare();
        return l;
    }

    // A block of box type t in its first configuration at (l, w, h): deep x wide units.
    static void Put(TFinalLoad& load, int32_t t, double l, double w, double h, int32_t deep, int32_t wide) {
        tBoxInfo& box = *load.boxData->boxes.at(static_cast<std::size_t>(t));
        const tConfigInfo& cfg = *box.configs.front();
        auto blk = std::make_unique<tBlockInfo>(T3DCoord{l, w, h}, deep * cfg.length, wide * cfg.width, cfg.height);
        blk->box = &box;
        blk->config = box.configs.front().get();
        blk->configIndex = 0;
        blk->numdeep = deep;
        blk->numwide = wide;
        blk->numhigh = 1;
        blk->weight = cfg.weight * deep * wide;
        load.numUnits += deep * wide;
        load.loadedWeight += blk->weight;
        load.loadedVolume += blk->DimsVolume();
        load.usedLength = std::max(load.usedLength, l + blk->length);
        load.usedWidth = std::max(load.usedWidth, w + blk->width);
        load.usedHeight = std::max(load.usedHeight, h + blk->height);
        load.blocks.Add(std::move(blk));
    }
};

// Layouts of the loaded pallet, 120 x 80; A is 40 x 40 x 30, B 30 x 20 x 30.
enum tLayout { kSixThenFour, kFiveThenFour, kSquare, kFewSmallThenOne, kTopAndFloor, kSixThenFourMm };

void Layout(TFinalLoad& k, tLayout layout) {
    switch (layout) {
        case kSixThenFour:  // a full layer of six A, then four
            PalletThread::Put(k, 0, 0, 0, 0, 3, 2);
            PalletThread::Put(k, 0, 0, 0, 30, 2, 2);
            break;
        case kFiveThenFour:
            PalletThread::Put(k, 0, 0, 0, 0, 3, 1);
            PalletThread::Put(k, 0, 0, 40, 0, 2, 1);
            PalletThread::Put(k, 0, 0, 0, 30, 2, 2);
            break;
        case kSquare:  // 80 x 80 in both layers
            PalletThread::Put(k, 0, 0, 0, 0, 2, 2);
            PalletThread::Put(k, 0, 0, 0, 30, 2, 2);
            break;
        case kFewSmallThenOne:  // five B cover less than 70 % of the deck
            PalletThread::Put(k, 1, 0, 0, 0, 2, 2);
            PalletThread::Put(k, 1, 60, 0, 0, 1, 1);
            PalletThread::Put(k, 1, 0, 0, 30, 1, 1);
            break;
        case kTopAndFloor:  // B on A at the back, B on the floor further in; listed top first
            PalletThread::Put(k, 1, 0, 0, 30, 1, 1);
            PalletThread::Put(k, 1, 40, 0, 0, 1, 1);
            PalletThread::Put(k, 0, 0, 0, 0, 1, 1);
            break;
        case kSixThenFourMm:  // kSixThenFour ten times larger
            PalletThread::Put(k, 0, 0, 0, 0, 3, 2);
            PalletThread::Put(k, 0, 0, 0, 300, 2, 2);
            break;
    }
}

int32_t CountLines(const std::vector<std::string>& lines, const std::string& start) {
    return static_cast<int32_t>(
        std::count_if(lines.begin(), lines.end(), [&](const std::string& l) { return l.rfind(start, 0) == 0; }));
}

bool AllSingleUnits(const TFinalLoad& load) {
    return std::all_of(load.blocks.begin(), load.blocks.end(), [](const auto& b) { return b->NumBoxes() == 1; });
}

// Pallets loaded in layers: ftrCorrith and ftrCompactPallet hand out single units, and ftrCorrith
// mirrors square loads in every layer, other loads only in layers of exactly five units, and no
// layer past the one where spreading stopped.
TEST(FinishPalletLayers, FeaturesSplitAndMirror) {
    struct tCase {
        const char* name;
        std::vector<TFeature> features;
        bool spread;
        bool singleUnitSetting;
        tLayout layout;
        bool singleUnits;     // every block one unit afterwards
        int32_t mirrorCalls;  // layers handed to the Corrith mirroring
    };
    const std::vector<tCase> cases = {
        {"plain layers stay merged", {}, false, false, kSixThenFour, false, 0},
        {"single-unit setting", {}, false, true, kSixThenFour, true, 0},
        {"Corrith, layers of six and four", {ftrCorrith}, false, false, kSixThenFour, true, 0},
        {"Corrith, a layer of five", {ftrCorrith}, false, false, kFiveThenFour, true, 1},
        {"Corrith, square load", {ftrCorrith}, false, false, kSquare, true, 2},
        {"Corrith, spreading stops at the first layer", {ftrCorrith}, true, false, kFewSmallThenOne, true, 0},
        {"Corrith, the same load without spreading", {ftrCorrith}, false, false, kFewSmallThenOne, true, 1},
        {"CompactPallet", {ftrCompactPallet}, false, false, kSixThenFour, true, 0},
        {"CompactPallet with spreading", {ftrCompactPallet}, true, false, kFiveThenFour, true, 0},
    };
    for (const tCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        tPalletSpec spec;
        spec.spread = tc.spread;
        spec.singleUnit = tc.singleUnitSetting;
        PalletThread th(spec, tc.features);
        auto kept = th.NewLoad();
        Layout(*kept, tc.layout);
        const int32_t units = kept->numUnits;
        th.o.FinishLoadedContainer(*kept);

        int32_t placed = 0;
        for (const auto& b : kept->blocks) placed += b->NumBoxes();
        EXPECT_EQ(placed, units);
        EXPECT_EQ(AllSingleUnits(*kept), tc.singleUnits);
        EXPECT_EQ(CountLines(th.trace->lines, "&&& Start Corrith mirroring"), tc.mirrorCalls);
        EXPECT_GE(kept->frequency, 1);
    }
}

// Gripper pallets: a plan that fails empties the load, which still stands for one container; the
// pallet's size is the same before and after, whether the pick planning worked or not.
TEST(FinishGripperPallet, FailedPlanEmptiesTheLoadAndThePalletKeepsItsSize) {
    struct tCase {
        const char* name;
        bool layers;
        bool realGripper;
        bool planned;
    };
    const std::vector<tCase> cases = {
        {"no layers, gripper that cannot pick", false, false, false},
        {"layers, gripper that cannot pick", true, false, false},
        {"no layers, side-file gripper", false, true, true},
        {"layers, side-file gripper", true, true, true},
    };
    for (const tCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        tPalletSpec spec;
        spec.layers = tc.layers;
        spec.mode = "mcsgripper";
        spec.overhang = 10;
        spec.realGripper = tc.realGripper;
        PalletThread th(spec);
        ASSERT_TRUE(th.C().gripperLoaded);
        const double length = th.C().length;
        const double width = th.C().width;
        auto kept = th.NewLoad();
        Layout(*kept, tc.realGripper ? kSixThenFourMm : kSixThenFour);
        th.o.FinishLoadedContainer(*kept);

        EXPECT_DOUBLE_EQ(th.C().length, length);
        EXPECT_DOUBLE_EQ(th.C().width, width);
        if (!tc.planned) {
            EXPECT_TRUE(kept->blocks.IsEmpty());
            EXPECT_EQ(kept->numUnits, 0);
            EXPECT_EQ(kept->frequency, 1);
            continue;
        }
        ASSERT_EQ(kept->blocks.Count(), 10);
        const auto pickups = static_cast<int32_t>(kept->gripperSolution->pickupList.size());
        EXPECT_GT(pickups, 0);
        // Every unit carries the pick that takes it.
        for (const auto& b : kept->blocks) {
            EXPECT_GE(b->layer, 0);
            EXPECT_LT(b->layer, pickups);
        }
    }
}

// A pallet loaded by a robot keeps the order its blocks were merged in (bottom first here); a
// manually loaded one gets the loading sequence from the back.
TEST(FinishRobotPallet, LoadingSequenceIsLeftToTheRobot) {
    struct tCase {
        const char* mode;
        std::vector<double> bottoms;  // of the blocks in their final order
        std::vector<double> backs;
    };
    const std::vector<tCase> cases = {
        {"robot", {0, 0, 30}, {0, 40, 0}},
        {"Manual", {0, 30, 0}, {0, 0, 40}},
    };
    for (const tCase& tc : cases) {
        SCOPED_TRACE(tc.mode);
        tPalletSpec spec;
        spec.layers = false;
        spec.mode = tc.mode;
        PalletThread th(spec);
        ASSERT_TRUE(th.C().isPallet);
        auto kept = th.NewLoad();
        Layout(*kept, kTopAndFloor);
        th.o.FinishLoadedContainer(*kept);
        std::vector<double> bottoms, backs;
        for (const auto& b : kept->blocks) {
            bottoms.push_back(b->bottom());
            backs.push_back(b->back());
        }
        EXPECT_EQ(bottoms, tc.bottoms);
        EXPECT_EQ(backs, tc.backs);
    }
}

// The first loaded container of every thread gathered into thread 0 in the single-container
// thread modes; threads without a complete load give theirs up, unless only one would be left.
TEST(CombineThreadResults, GathersCompleteFirstLoadsIntoThreadZero) {
    struct tCase {
        const char* name;
        int32_t threads;
        bool singleMode;
        std::vector<int32_t> allIn;               // per thread: 1 all in, 0 not, -1 no result
        std::vector<int32_t> expectedUnits;       // units of thread 0's loads afterwards, in order
    };
    // Thread i's load holds i + 2 units, so every load names its thread.
    const std::vector<tCase> cases = {
        {"not a single-container mode", 3, false, {1, 1, 1}, {2}},
        {"one thread", 1, true, {0}, {2}},
        {"all complete", 3, true, {1, 1, 1}, {2, 3, 4}},
        {"an incomplete one gives up its load", 3, true, {1, 0, 1}, {2, 4}},
        {"thread 0 incomplete", 3, true, {0, 1, 1}, {3, 4}},
        {"a thread without result", 3, true, {1, -1, 1}, {2, 4}},
        {"all incomplete: the last one stays", 3, true, {0, 0, 0}, {4}},
        {"empty lists count as given up", 4, true, {-1, 0, 0, 1}, {5}},
    };
    for (const tCase& tc : cases) {
        SCOPED_TRACE(tc.name);
        stage::Stage st(tc.threads, {stage::tTruck{}}, {{"A", 40, 50, 30, 30, 8}}, (1 << tc.threads) - 1);
        for (int32_t t = 0; t < tc.threads; ++t) {
            TOpt& o = *st.threads[static_cast<std::size_t>(t)];
            if (tc.singleMode) o.Options().threadmodes.Include(thmBestSingleLC);
            if (tc.allIn[static_cast<std::size_t>(t)] < 0) continue;
            auto l = std::make_unique<TFinalLoad>(&o.Boxes(), false, &o.Containers().containers.front(), &o.Options(),
                                                  &o.GapData(), &o.Containers());
            stage::FillWithUnits(*l, t + 2);
            l->allIn = tc.allIn[static_cast<std::size_t>(t)] == 1;
            o.resultLoads.Add(std::move(l));
        }
        st.check->CombineThreadResults();

        TOpt& first = *st.threads.front();
        std::vector<int32_t> units;
        for (int32_t i = 0; i < first.resultLoads.Count(); ++i) {
            const TFinalLoad& l = *first.resultLoads[i];
            units.push_back(l.numUnits);
            // Every gathered load lives in thread 0's model.
            EXPECT_EQ(l.container, &first.Containers().containers.front());
            for (const auto& b : l.blocks) EXPECT_EQ(b->box, first.Boxes().boxes.front().get());
        }
        EXPECT_EQ(units, tc.expectedUnits);
        if (tc.singleMode && tc.threads > 1) {
            for (int32_t t = 1; t < tc.threads; ++t)
                EXPECT_TRUE(st.threads[static_cast<std::size_t>(t)]->resultLoads.IsEmpty());
        }
    }
}

}  // namespace
}  // namespace trv::cle
